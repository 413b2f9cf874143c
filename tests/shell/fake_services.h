// Recording stand-ins for what the application object calls outside the
// shell, and short forms of the settings-file calls, for the shell's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "shell/game_app.h"

// Every call that leaves an entry writes to one list through Add, so the order of entries is the
// order of calls across display, sound, panels and ticks. Results come from the public fields,
// which a test sets beforehand or from a callback.
class RecordingServices : public AppServices {
public:
    // Borrowed from the test and used without a null check; the list must outlive this object.
    std::vector<std::string>* log;
    int displayResult = 1;
    std::string displayReason;                    // what a failed display says
    std::function<void()> onInitDisplay;          // runs inside InitDisplay
    int soundResult = 1;
    int lobby = 0;
    bool lobbyHost = false;
    // Handles run 100, 101, 102 and so on, so a StopSound entry can be matched to the PlaySound
    // call that returned its handle.
    int nextHandle = 100;
    // Called by the frame ticks, so that tests can move the state on.
    std::function<void(const char*)> onTick;

    explicit RecordingServices(std::vector<std::string>* sink) : log(sink) {}

    void Add(std::string text) { log->push_back(std::move(text)); }
    void Tick(const char* name)
    {
        // The entry goes in before the callback runs, so whatever the callback causes to be logged
        // follows the tick that caused it.
        Add(name);
        if (onTick)
            onTick(name);
    }

    int InitDisplay() override
    {
        Add("InitDisplay");
        // Runs after the entry and before displayResult is read, so the callback can still change
        // the result of this very call.
        if (onInitDisplay)
            onInitDisplay();
        return displayResult;
    }
    std::string DisplayFailureReason() override { return displayReason; }
    void TickPaused() override { Tick("TickPaused"); }
    void TickBattle() override { Tick("TickBattle"); }
    void TickResultScreen() override { Tick("TickResultScreen"); }
    void TickEditor() override { Tick("TickEditor"); }
    void TickCampaign() override { Tick("TickCampaign"); }
    void SetGameRunning(int on) override { Add("SetGameRunning(" + std::to_string(on) + ")"); }
    void LoadPanel(int on) override { Add("LoadPanel(" + std::to_string(on) + ")"); }
    void ClearMessageText() override { Add("ClearMessageText"); }
    void SetCursorIndex(int index) override { Add("SetCursorIndex(" + std::to_string(index) + ")"); }
    void InvalidateView() override { Add("InvalidateView"); }
    void ShowMouseCursor(bool show) override { Add(show ? "ShowCursor" : "HideCursor"); }
    void OpenSoundBank(const std::string& path) override { Add("OpenSoundBank(" + path + ")"); }
    int InitSound() override { Add("InitSound"); return soundResult; }
    int PlaySound(int id, int loop, int volume, int frequency, int pan) override
    {
        // All five arguments go in, in parameter order and without spaces: PlaySound(16, 0, 100,
        // 0, 0) is logged as "PlaySound(16,0,100,0,0)".
        Add("PlaySound(" + std::to_string(id) + "," + std::to_string(loop) + "," + std::to_string(volume) + "," +
            std::to_string(frequency) + "," + std::to_string(pan) + ")");
        return nextHandle++;
    }
    void StopSound(int handle) override { Add("StopSound(" + std::to_string(handle) + ")"); }
    void ReleaseSound() override { Add("ReleaseSound"); }
    void SetMasterVolume(int v) override { Add("SetMasterVolume(" + std::to_string(v) + ")"); }
    void SetStreamVolume(int v) override { Add("SetStreamVolume(" + std::to_string(v) + ")"); }
    void StartMusic() override { Add("StartMusic"); }
    void StopMusic() override { Add("StopMusic"); }
    void SetLocalPlayer(int player) override { Add("SetLocalPlayer(" + std::to_string(player) + ")"); }
    bool SaveRoster() override { Add("SaveRoster"); return true; }
    int StartFromLobby() override { Add("StartFromLobby"); return lobby; }
    bool IsLobbyHost() override { return lobbyHost; }
    void BuildUnitCatalog() override { Add("BuildUnitCatalog"); }
    void ResetDocumentForNewGame() override { Add("ResetDocumentForNewGame"); }
    void LoadNameTables() override { Add("LoadNameTables"); }
};

// The settings file comes first in these short forms and last in the platform calls, so the
// arguments are reordered here. The default is what a caller supplies for the platform's lookup.
inline std::string ProfileString(const std::string& ini, const char* section, const char* key, const char* def)
{
    return plat::GetPrivateProfileString(section, key, def, ini);
}
inline int ProfileInt(const std::string& ini, const char* section, const char* key, int def)
{
    return plat::GetPrivateProfileInt(section, key, def, ini);
}
inline bool WriteProfileString(const std::string& ini, const char* section, const char* key, const std::string& value)
{
    // c_str() is never null, so an empty value reaches the platform call as an empty string and
    // not as a null pointer.
    return plat::WritePrivateProfileString(section, key, value.c_str(), ini);
}
