// Fuzz target: the settings file as start-up reads it: the directories, the
// callsign and the braced service-provider GUID the application takes from
// it, then the ten options.  Whatever the file holds, the options end in
// their ranges and the turn interval is one the provider table gives.
#include <cstdint>
#include <cstdlib>

#include "fuzz_files.h"
#include "shell/game_app.h"
#include "shell/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchDir scratch("settings");
    static const bool ready = [] {
        ::setenv("GRIMVAST_CONFIG_DIR", scratch.Join("config").c_str(), 1);
        return true;
    }();
    (void)ready;
    CGameApp app;
    scratch.Write("config/Grimvast.ini", data, size);
    app.ReadSettings();
    const int interval = app.TurnIntervalFromSettings();   // 0: none taken
    if (interval != 0 && interval != 100 && interval != 120 && interval != 200)
        std::abort();
    COptions options;
    options.Load(app.GetIniPath());
    if (options.m_soundVolume < 0 || options.m_soundVolume > 10 || options.m_musicVolume < 0 ||
        options.m_musicVolume > 10 || options.m_gameSpeed < 2 || options.m_gameSpeed > 6)
        std::abort();
    return 0;
}
