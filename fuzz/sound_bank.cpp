// Fuzz target: the sound bank as a file on disk (a Datafile of WAVE
// entries): opened by the sound manager on the headless audio device, and
// every entry it lists played, which decodes the entry into its master
// buffer.  Plays answer a handle or one of the two failure codes.
#include <cstdint>
#include <cstdlib>

#include "engine/sound_manager.h"
#include "fuzz_files.h"
#include "platform/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchDir scratch("sound_bank");
    static const bool ready = [] {
        plat::SetAudioBackend(plat::AudioBackend::Headless);
        return true;
    }();
    (void)ready;
    const std::string path = scratch.Write("MAIN.SND", data, size);
    CSoundManager manager;
    const int count = manager.OpenBank(path);
    if (!manager.Init(nullptr, 1, 1, 1))
        return 0;
    if (count <= 0 && manager.IsReady())
        std::abort();
    const int plays = count < 0 ? 0 : (count < 40 ? count : 40);
    for (int id = 0; id < plays; ++id) {
        const int handle = manager.Play(id, id & 1, -100 * id, id & 2 ? 11025 : 0, id & 4 ? -500 : 0);
        if (handle < -2 || handle == 0)
            std::abort();
    }
    if (manager.GetDevice())
        manager.GetDevice()->MixHeadless(512);
    manager.Release();
    return 0;
}
