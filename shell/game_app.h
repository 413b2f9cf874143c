// The application object: start-up (directories, the settings file, the
// options, the game fonts, the command line), the application state machine
// stepped once per idle pass, and the exit work.
//
// main() builds one CGameApp, calls InitInstance, runs the idle loop and
// finally ExitWork (options and callsign saved, fonts freed), so that the
// exit work happens in an orderly shutdown and never in a static destructor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/messages.h"
#include "shell/cursor_file.h"
#include "shell/options.h"

#include "platform/menu_bar.h"

union SDL_Event;

namespace plat {
class Font;
}
class CGameView;

// Application state and game mode, read and set all over the program.
extern int g_appState;   // 0..17, starts 1
extern int g_gameMode;   // 0 single player, 1 network join, 2 network host, 3 campaign
extern int g_testMode;   // 1 when the command line holds "-T"
extern std::string g_callsign;
extern int g_menuSound;  // handle of the looping main-menu sound, -1 when none

enum AppState : int {
    kStatePaused = 0, kStateDisplay = 1, kStateIdle = 2, kStateIntro = 3, kStateMainMenu = 4,
    kStateVehicleDesign = 5, kStateWarriorDesign = 6, kStateBattleStart = 7, kStateBattle = 8,
    kStateResult = 9, kStateLeaveBattle = 10, kStateEnterEditor = 11, kStateEditor = 12,
    kStateLeaveEditor = 13, kStateEnterCampaign = 14, kStateCampaign = 15, kStateLeaveCampaign = 16,
    kStateExit = 17,
};
enum GameMode : int { kModeSingle = 0, kModeJoin = 1, kModeHost = 2, kModeCampaign = 3 };

// String-table ids of the messages the application shows.
enum : unsigned { kMsgDisplayFailed = 61204, kMsgCannotLoadFile = 61205 };

// Test-menu commands.
enum : int { kCmdAppAbout = 57664, kCmdEditCopy = 57634, kCmdFileNew = 57600, kCmdFileOpen = 57601,
             kCmdGameStart = 32771, kCmdSignOnMovie = 32780, kCmdPlaySounds = 32781,
             kCmdAppExit = 57665 };

// Only the 38-character braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// of hexadecimal digits is accepted; anything else leaves `out` zeroed.
bool ParseBracedGuid(std::string_view text, GUID& out);
// The provider kind of a CommGUID text (3 IPX, 0 TCP/IP, 1 modem, 2 serial;
// anything else 3) and the turn interval in ms it selects.
int ServiceProviderKind(std::string_view commGuid);
int TurnIntervalForKind(int kind);

// Stand-in for a lobby launch: "--lobby-host" or "--lobby-join=ADDRESS".
struct LobbyRequest {
    bool host = false;
    bool join = false;
    std::string address;
    bool Requested() const { return host || join; }
};

// The command line as the program saw it.  Arguments keep their case; the
// test switch is looked for in an upper-cased copy of the whole line.
struct CommandLineInfo {
    std::vector<std::string> args;   // without the program name
    bool testMode = false;
    LobbyRequest lobby;
    std::string fileName;            // a document named on the command line
    // "--booster" or "--booster=DIR": the booster screen opens before the
    // main menu, in place of the start-up movies, looking for a pack in DIR
    // first.
    bool booster = false;
    std::string boosterFolder;
};
// What --help prints, with the folders of the settings, the player's files
// and the sample booster pack.
std::string CommandLineHelp();
CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

// Everything the application object calls outside the shell's own files:
// the main frame, the sound manager and music, the roster, the lobby and
// the name tables.  The default forwards to the program's global objects;
// tests install recording fakes.
class AppServices {
public:
    virtual ~AppServices() = default;
    // Main frame.
    virtual int InitDisplay() = 0;
    // Why the last InitDisplay failed, in the system's words (SDL's error).
    virtual std::string DisplayFailureReason() = 0;
    virtual void TickPaused() = 0;
    virtual void TickBattle() = 0;
    virtual void TickResultScreen() = 0;
    virtual void TickEditor() = 0;
    virtual void TickCampaign() = 0;
    virtual void SetGameRunning(int on) = 0;
    virtual void LoadPanel(int on) = 0;
    virtual void ClearMessageText() = 0;
    virtual void SetCursorIndex(int index) = 0;
    virtual void InvalidateView() = 0;
    virtual void ShowMouseCursor(bool show) = 0;
    // Sound and music.
    virtual void OpenSoundBank(const std::string& path) = 0;
    virtual int InitSound() = 0;
    virtual int PlaySound(int id, int loop, int volume, int frequency, int pan) = 0;
    virtual void StopSound(int handle) = 0;
    virtual void ReleaseSound() = 0;
    virtual void SetMasterVolume(int v) = 0;
    virtual void SetStreamVolume(int v) = 0;
    virtual void StartMusic() = 0;
    virtual void StopMusic() = 0;
    // Players, units, document, network.
    virtual void SetLocalPlayer(int player) = 0;
    virtual bool SaveRoster() = 0;
    virtual int StartFromLobby() = 0;   // 1 when launched by a lobby
    virtual bool IsLobbyHost() = 0;
    virtual void BuildUnitCatalog() = 0;
    virtual void ResetDocumentForNewGame() = 0;
    virtual void LoadNameTables() = 0;   // faction names, rank titles, module catalogue
};

// Where the music chooser takes faction names from: the faction of player
// 1..8, or of the local player for 0; "" for a player without one.  The
// default reads the player records and the faction names; null restores it.
void SetFactionNameSource(std::function<std::string(int player)> source);

// The services of the real program.
std::unique_ptr<AppServices> MakeDefaultAppServices();

class CGameApp {
public:
    CGameApp();
    ~CGameApp();
    CGameApp(const CGameApp&) = delete;
    CGameApp& operator=(const CGameApp&) = delete;

    // Replaces the outside services (tests).  Null restores the default.
    void SetServices(std::unique_ptr<AppServices> services);
    AppServices& Services() { return *m_services; }

    // Start-up.  args exclude the program name.  False ends the program.
    bool InitInstance(const std::vector<std::string>& args);
    // The start-up part that reads the settings file: the media directory,
    // the callsign and the service-provider GUID and turn interval (first
    // run: the defaults are written), then Game_HD.
    void ReadSettings();
    // One step of the state machine; false when the program should end.
    bool OnIdle(long count);
    // The exit code: non-zero once a fatal message was shown.
    int ExitInstance() { return FatalMessageShown() ? 1 : 0; }
    // Saves the options and the callsign, frees the fonts and cursors,
    // closes the main frame and frees the drawing context's row table.
    // Called once by main after the loop ends (and safe to call again).
    void ExitWork();

    // The message loop: input events first (the test mode's menu bar takes
    // its own), then, with no events waiting, one idle step after which the
    // picture is presented.  Runs until the main window closes; returns the
    // exit code.
    int Run();
    // One step of that loop; false once the loop is over.
    bool PumpOnce();

    // The test menu's commands.
    void OnMenuCommand(int id);
    // The test mode's menu bar (null outside test mode or before the loop).
    plat::MenuBar* MenuBar() const { return m_menuBar.get(); }
    // File, Edit, Help, Game and Test.
    static std::vector<plat::Menu> TestMenus();

    std::string GetBaseDir() const { return m_dataDir; }
    std::string GetAltBaseDir() const { return m_mediaDir; }
    std::string GetProgramDir() const { return m_programDir; }
    std::string GetIniPath() const;
    std::string ReadCommGuid() const;
    void WriteCommGuid(const GUID& guid);
    // The address the join screen last found a session at ("" none).
    std::string ReadJoinAddress() const;
    void WriteJoinAddress(const std::string& address);
    // False when the settings file could not be written.
    bool SaveCallsign();
    // Asks the main window to close; from then on the state machine stops.
    void CloseMainWindow();
    bool IsClosing() const { return m_closing; }
    void FreeFonts();
    void DoWaitCursor(int delta);

    // Overrides the program directory (tests); the data directory follows.
    void SetProgramDir(const std::string& dir);

    const CommandLineInfo& CommandLine() const { return m_commandLine; }
    // What start-up derived from the stored CommGUID for the network session.
    const GUID& ProviderGuidFromSettings() const { return m_providerGuid; }
    int TurnIntervalFromSettings() const { return m_turnInterval; }
    const std::string& FontFile() const { return m_fontFile; }
    const std::string& FontFace() const { return m_fontFace; }
    plat::Font* BoldFont() const { return m_boldFont; }
    plat::Font* GameFont() const { return m_gameFont; }
    plat::Font* SmallFont() const { return m_smallFont; }
    plat::Font* TinyFont() const { return m_tinyFont; }

    // Cursors loaded by COptions::LoadCursors.
    SystemCursor g_arrowCursor;
    SystemCursor g_waitCursor;
    int m_stateBeforePause = 0;
    // Fonts: bold ("Arial" 16, 700), game font (14, 400), small ("Small
    // Fonts" 10), tiny ("Small Fonts" 7).
    plat::Font* m_boldFont = nullptr;
    plat::Font* m_gameFont = nullptr;
    plat::Font* m_smallFont = nullptr;
    plat::Font* m_tinyFont = nullptr;

    // A screen that did not open is tried again only after this long, and
    // the idle pass sleeps meanwhile instead of spinning.
    static constexpr uint32_t kScreenRetryMs = 250;

private:
    void StepIntro();
    void StepBattleStart();
    void StartFrameScreen();
    void StopMenuSound();
    // Runs a modal screen; on failure to open, holds off the next attempt.
    int RunScreen(std::string_view name);
    bool WaitingToRetry();
    void CreateFonts();
    void InstallLoopHandlers();
    bool IdlePass(long count);
    // The test menu bar: drawn on its strip above the picture when the
    // display has one, else over the picture's top rows; its events are in
    // the bar's own coordinates.
    void DrawMenuBar();
    bool MenuBarEvent(const SDL_Event& event, int* command);
    void OnEvent(const SDL_Event& event);
    // Key presses, characters and releases go to the view as key messages
    // (platform/keys.h).
    void OnKeyEvent(const SDL_Event& event);
    // Mouse buttons and moves go to the view with the buttons held and the
    // Shift and Ctrl keys as they were when the event happened.
    void OnMouseEvent(const SDL_Event& event);
    unsigned MouseFlags(uint32_t buttons) const;
    // The host's screen saver and monitor power-down follow the frame's
    // answer to those system commands.
    void ApplySystemCommands();
    void ReleaseFrame();

    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<plat::MenuBar> m_menuBar;
    std::string m_appName = "Grimvast";
    int m_waitNesting = 0;
    std::string m_fontFile;
    std::string m_fontFace;
    bool m_fontAdded = false;
    std::string m_programDir;
    std::string m_dataDir;
    std::string m_mediaDir;
    CommandLineInfo m_commandLine;
    GUID m_providerGuid;
    int m_turnInterval = 0;   // 0: the session keeps its own
    bool m_closing = false;
    bool m_exitDone = false;
    bool m_settingsRead = false;   // start-up read the callsign and the options
    bool m_layered = false;        // start-up layered the data directory over the player's folder
    uint32_t m_retryAt = 0;   // tick count before which a failed screen is not retried
    bool m_retryPending = false;
    bool m_menuFailed = false;   // the main menu did not open on the last pass
    bool m_boosterShown = false;   // the booster screen asked for by --booster has run
    bool m_ownsFrame = false;
    std::unique_ptr<CGameView> m_view;
    uint16_t m_keyMods = 0;        // SDL modifier state as of the last key event
    bool m_keyModsKnown = false;
};

// The running application (null outside main and tests).
CGameApp* GameApp();
