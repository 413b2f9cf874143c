#include "shell/game_app.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "engine/draw16.h"
#include "engine/music.h"
#include "engine/sound_manager.h"
#include "engine/strings.h"
#include "modules/module_catalog.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/keys.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/battle_net_client.h"
#include "shell/game_doc.h"
#include "shell/game_view.h"
#include "shell/main_frame.h"
#include "shell/player_files.h"
#include "shell/screens.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_catalog.h"

int g_appState = kStateDisplay;
int g_gameMode = kModeSingle;
int g_testMode = 0;
std::string g_callsign;
int g_menuSound = -1;

namespace {

CGameApp* s_app = nullptr;

}  // namespace

// ---- GUIDs and the command line -----------------------------------------

bool ParseBracedGuid(std::string_view text, GUID& out)
{
    out = GUID{};
    // The stored text may be up to 255 characters; only the exact braced
    // form is handed to the GUID parser.
    static const char layout[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != sizeof layout - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool ok = layout[i] == 'X' ? std::isxdigit(static_cast<unsigned char>(text[i])) != 0
                                         : text[i] == layout[i];
        if (!ok)
            return false;
    }
    return TextToGuid(std::string(text).c_str(), out) == 0;
}

int ServiceProviderKind(std::string_view commGuid)
{
    if (commGuid == "{685BC400-9D2C-11CF-A9CD-00AA006886E3}")
        return 3;   // IPX
    if (commGuid == "{36E95EE0-8577-11CF-960C-0080C7534E82}")
        return 0;   // TCP/IP
    if (commGuid == "{44EAA760-CB68-11CF-9C4E-00A0C905425E}")
        return 1;   // modem
    if (commGuid == "{0F1D6860-88D9-11CF-9C4E-00A0C905425E}")
        return 2;   // serial
    return 3;
}

int TurnIntervalForKind(int kind)
{
    return kind == 0 ? 200 : kind == 1 ? 120 : 100;
}

std::string CommandLineHelp()
{
    return "usage: grimvast [-T] [--booster[=DIR]] [--lobby-host | --lobby-join=ADDRESS] [BATTLE.BFD]\n"
           "  -T                 test mode: a menu bar instead of the start-up movies and menus\n"
           "  --booster[=DIR]    open the booster installation before the main menu; it looks for\n"
           "                     boost*.dta in DIR (else the settings' [Paths] Booster folder),\n"
           "                     then on the removable media mounted for this user; the sample\n"
           "                     pack is in " + plat::ProgramDirectory() + "/data/Booster\n"
           "  --lobby-host       host a network battle as a lobby launch\n"
           "  --lobby-join=ADDR  join the network battle at ADDR as a lobby launch\n"
           "  BATTLE.BFD         a battle file read at start-up (the game stops when it cannot be\n"
           "                     read); the main menu still comes first, and the battles played\n"
           "                     are chosen on its screens, not this file\n"
           "  --help, -h         this text\n"
           "Settings: " + plat::ConfigDirectoryPath() +
           "/Grimvast.ini ($GRIMVAST_CONFIG_DIR, else $XDG_CONFIG_HOME/grimvast, else ~/.config/grimvast)\n"
           "Saved battles, designs, battlefields, campaigns, the roster and boosters: " + plat::PlayerDirectory() +
           " ($GRIMVAST_PLAYER_DIR, else $XDG_DATA_HOME/grimvast, else ~/.local/share/grimvast)\n";
}

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args)
{
    static const std::string boosterPrefix = "--booster=";
    CommandLineInfo info;
    info.args = args;
    std::string line;
    for (const std::string& arg : args) {
        // A folder named for the booster is no switch, whatever its letters.
        const bool boosterFolder = arg.compare(0, boosterPrefix.size(), boosterPrefix) == 0;
        line += (line.empty() ? "" : " ") + (boosterFolder ? boosterPrefix : arg);
    }
    // The switch may stand anywhere, in either case; the arguments
    // themselves keep their case.
    info.testMode = ToUpperAscii(line).find("-T") != std::string::npos;
    for (const std::string& arg : args) {
        static const std::string joinPrefix = "--lobby-join=";
        if (arg == "--lobby-host") {
            info.lobby.host = true;
        } else if (arg.compare(0, joinPrefix.size(), joinPrefix) == 0) {
            info.lobby.join = true;
            info.lobby.address = arg.substr(joinPrefix.size());
        } else if (arg == "--booster") {
            info.booster = true;
        } else if (arg.compare(0, boosterPrefix.size(), boosterPrefix) == 0) {
            info.booster = true;
            info.boosterFolder = arg.substr(boosterPrefix.size());
        } else if (!arg.empty() && arg[0] != '-' && info.fileName.empty()) {
            info.fileName = arg;
        }
    }
    return info;
}

// ---- the program's services ---------------------------------------------

namespace {

class DefaultAppServices : public AppServices {
public:
    int InitDisplay() override { return g_mainFrame ? g_mainFrame->InitDisplay() : 0; }
    std::string DisplayFailureReason() override
    {
        return g_mainFrame ? g_mainFrame->DisplayError() : std::string("the main window does not exist");
    }
    void TickPaused() override { if (g_mainFrame) g_mainFrame->TickPaused(); }
    void TickBattle() override { if (g_mainFrame) g_mainFrame->TickBattle(); }
    void TickResultScreen() override { if (g_mainFrame) g_mainFrame->TickResultScreen(); }
    void TickEditor() override { if (g_mainFrame) g_mainFrame->TickEditor(); }
    void TickCampaign() override { if (g_mainFrame) g_mainFrame->TickCampaign(); }
    void SetGameRunning(int on) override { if (g_mainFrame) g_mainFrame->SetGameRunning(on); }
    void LoadPanel(int on) override { if (g_mainFrame) g_mainFrame->LoadPanel(on); }
    void ClearMessageText() override { if (g_mainFrame) g_mainFrame->ClearMessageText(); }
    void SetCursorIndex(int index) override { if (g_mainFrame) g_mainFrame->m_cursorIndex = index; }
    void InvalidateView() override
    {
        if (g_mainFrame)
            g_mainFrame->RenderFrame(nullptr);
    }
    void ShowMouseCursor(bool show) override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }

    void OpenSoundBank(const std::string& path) override { g_soundManager.OpenBank(path); }
    int InitSound() override { return g_soundManager.Init(nullptr, 1, 1, 1); }
    int PlaySound(int id, int loop, int volume, int frequency, int pan) override
    {
        return g_soundManager.Play(id, loop, volume, frequency, pan);
    }
    void StopSound(int handle) override { g_soundManager.Stop(handle); }
    void ReleaseSound() override { g_soundManager.Release(); }
    void SetMasterVolume(int v) override { g_soundManager.SetMasterVolume(v); }
    void SetStreamVolume(int v) override { g_soundManager.SetStreamVolume(v); }
    void StartMusic() override { g_musicChooser.Start(); }
    void StopMusic() override { g_musicChooser.Stop(); }

    void SetLocalPlayer(int player) override { g_localPlayer = player; }
    bool SaveRoster() override { return g_playerRoster.Save(); }
    // The lobby switches host a session or join one; a failed connection
    // closes the main window, as a failed lobby launch does.
    int StartFromLobby() override
    {
        CGameApp* app = GameApp();
        if (!app || !app->CommandLine().lobby.Requested()) return 0;
        const LobbyRequest& lobby = app->CommandLine().lobby;
        if (!g_netSession.StartFromLobby(lobby.host, lobby.address, g_callsign)) {
            app->CloseMainWindow();
            return 0;
        }
        g_gameMode = lobby.host ? kModeHost : kModeJoin;
        return 1;
    }
    bool IsLobbyHost() override { return g_netSession.IsHost(); }
    void BuildUnitCatalog() override { g_unitCatalog.Build(); }
    // An empty battle; the module classes' pictures are loaded again by the next one.
    void ResetDocumentForNewGame() override { g_gameDoc.ResetForNewGame(); }
    // Faction names and rank titles, then the module catalogue: prototypes,
    // names and descriptions, then its movies.
    void LoadNameTables() override
    {
        LoadFactionNames();
        LoadRankTitles();
        g_moduleCatalog.Fill();
        g_moduleCatalog.LocateAllArt();
    }
};

const StringTableEntries kAppStrings{
    {kMsgDisplayFailed, "Display Failed - Creating the SDL display: %1"},
    {kMsgCannotLoadFile, "Cannot load necessary file: %1."},
};

// Settings-file access for the application's own file.
std::string IniString(const std::string& ini, const char* section, const char* key, const std::string& def)
{
    return plat::GetPrivateProfileString(section, key, def, ini);
}
bool IniWrite(const std::string& ini, const char* section, const char* key, const std::string& value)
{
    return plat::WritePrivateProfileString(section, key, value.c_str(), ini);
}

// The faction name of player p (0: the local player) from the player
// records and the faction names; "" for nobody.
std::string PlayerFactionName(int p)
{
    const int who = p == 0 ? g_localPlayer : p;
    if (who < 1 || who > 8) return std::string();
    const int faction = GetPlayer(who).faction;
    return faction >= 0 && faction < kFactionCount ? g_factionNames[faction] : std::string();
}

std::function<std::string(int)>& FactionNameSource()
{
    static std::function<std::string(int)> source = PlayerFactionName;
    return source;
}

}  // namespace

std::unique_ptr<AppServices> MakeDefaultAppServices()
{
    return std::make_unique<DefaultAppServices>();
}

CGameApp* GameApp()
{
    return s_app;
}

void SetFactionNameSource(std::function<std::string(int player)> source)
{
    FactionNameSource() = source ? std::move(source) : PlayerFactionName;
}

// ---- the application object ---------------------------------------------

CGameApp::CGameApp() : m_services(MakeDefaultAppServices())
{
    g_testMode = 0;
    m_stateBeforePause = 0;
    g_appState = kStateDisplay;
    g_gameMode = kModeSingle;
    g_menuSound = -1;
    g_callsign.clear();
    g_options = COptions{};
    s_app = this;
    SetProgramDir(plat::ProgramDirectory());
    SetCloseMainWindowHandler([this] { CloseMainWindow(); });
    SetTerrainWaitCursorHandler([](int delta) {
        if (CGameApp* app = GameApp()) app->DoWaitCursor(delta);
    });
    g_netSession.SetClient(&g_battleNetClient);
    CMusicChooser::Hooks music;
    music.mediaDirectory = [this] { return m_mediaDir; };
    music.localFaction = [] { return FactionNameSource()(0); };
    music.playerFaction = [](int player) { return FactionNameSource()(player); };
    g_musicChooser.SetHooks(std::move(music));
}

CGameApp::~CGameApp()
{
    // The exit work belongs to main's orderly shutdown; here only what
    // must not outlive the object is released.
    g_arrowCursor.Clear();
    g_waitCursor.Clear();
    ReleaseFrame();
    if (m_layered) plat::SetPlayerLayer("", "");
    if (s_app == this) {
        s_app = nullptr;
        SetCloseMainWindowHandler(nullptr);
        SetTerrainWaitCursorHandler(nullptr);
        g_netSession.SetClient(nullptr);
        g_musicChooser.SetHooks({});
        plat::SetEventHook(nullptr);
        plat::SetCloseHandler(nullptr);
    }
}

void CGameApp::SetServices(std::unique_ptr<AppServices> services)
{
    m_services = services ? std::move(services) : MakeDefaultAppServices();
}

void CGameApp::SetProgramDir(const std::string& dir)
{
    m_programDir = dir;
    m_dataDir = dir + "\\data";
    m_mediaDir = m_dataDir;
}

std::string CGameApp::GetIniPath() const
{
    return plat::ConfigDirectory() + "/" + m_appName + ".ini";
}

std::string CGameApp::ReadCommGuid() const
{
    return IniString(GetIniPath(), "Multiplayer", "CommGUID", "");
}

void CGameApp::WriteCommGuid(const GUID& guid)
{
    IniWrite(GetIniPath(), "Multiplayer", "CommGUID", GuidToString(guid));
}

std::string CGameApp::ReadJoinAddress() const
{
    return IniString(GetIniPath(), "Multiplayer", "JoinAddress", "");
}

void CGameApp::WriteJoinAddress(const std::string& address)
{
    IniWrite(GetIniPath(), "Multiplayer", "JoinAddress", address);
}

bool CGameApp::SaveCallsign()
{
    return IniWrite(GetIniPath(), "Player", "Callsign", g_callsign);
}

void CGameApp::CloseMainWindow()
{
    // The loop ends after the current step; the state machine stops at once.
    m_closing = true;
    plat::PostQuit(0);
}

void CGameApp::ReadSettings()
{
    const std::string ini = GetIniPath();
    // Directories and the settings; an empty Game_HD marks the first run.
    if (!IniString(ini, "Paths", "Game_HD", "").empty()) {
        m_mediaDir = plat::GetPrivateProfileString("Paths", "Data_HD", m_dataDir, ini, 128);
        // A media folder that is gone (the game was moved or built anew
        // elsewhere) would fail every movie and sound: the program's own
        // data folder stands in and is remembered.
        if (!plat::IsDirectory(m_mediaDir)) {
            m_mediaDir = m_dataDir;
            IniWrite(ini, "Paths", "Data_HD", plat::ResolvePath(m_mediaDir));
        }
        g_callsign = IniString(ini, "Player", "Callsign", "");
        const std::string commGuid = ReadCommGuid();
        if (commGuid.size() > 1) {
            // Only a well-formed braced GUID is taken; the interval follows
            // the text either way.
            ParseBracedGuid(commGuid, m_providerGuid);
            m_turnInterval = TurnIntervalForKind(ServiceProviderKind(commGuid));
        }
    } else {
        // Written as the system names the folder, so that any program reads it.
        IniWrite(ini, "Paths", "Data_HD", plat::ResolvePath(m_mediaDir));
        g_callsign.clear();
        SaveCallsign();
    }
    IniWrite(ini, "Paths", "Game_HD", m_programDir);
}

bool CGameApp::InitInstance(const std::vector<std::string>& args)
{
    ReadSettings();
    g_options.Load();
    m_settingsRead = true;
    // The data set is only read; what the game writes goes to the player's folder.
    InstallPlayerFolder(m_dataDir, plat::PlayerDirectory());
    m_layered = true;

    // The game font, then the four fonts.
    m_fontFile = m_dataDir + "\\UI\\" + "Gamefont.ttf";
    const std::string fontHostPath = plat::ResolvePath(m_fontFile);
    m_fontAdded = plat::AddFontResource(fontHostPath) > 0;
    if (!m_fontAdded)
        FatalMessage(kMsgCannotLoadFile, fontHostPath.c_str());
    const std::string fileName = m_fontFile.substr(m_fontFile.find_last_of("\\/") + 1);
    m_fontFace = fileName.substr(0, fileName.find('.'));
    CreateFonts();

    m_commandLine = ParseCommandLine(args);
    if (m_commandLine.testMode)
        g_testMode = 1;
    if (m_commandLine.lobby.Requested())
        std::fprintf(stderr, "lobby: %s requested%s%s\n", m_commandLine.lobby.host ? "host" : "join",
                     m_commandLine.lobby.address.empty() ? "" : " at ", m_commandLine.lobby.address.c_str());

    if (!g_mainFrame) {
        new CMainFrame();   // reached through g_mainFrame; deleted at shutdown
        m_ownsFrame = true;
    }

    m_services->LoadNameTables();
    // A battle file named on the command line is opened as the document.
    if (!m_commandLine.fileName.empty() && !g_gameDoc.OnOpenDocument(m_commandLine.fileName)) {
        MessageBoxPrintf("%s", g_gameDoc.LastError().c_str());
        std::fprintf(stderr, "%s\n", g_gameDoc.LastError().c_str());
        return false;
    }
    return true;
}

void CGameApp::CreateFonts()
{
    FreeFonts();
    // FreeFonts also forgets the added file; add it again when it was there.
    if (m_fontAdded)
        plat::AddFontResource(plat::ResolvePath(m_fontFile));
    m_boldFont = plat::CreateFont(-16, 0, plat::FW_BOLD, false, false, false, "Arial");
    m_gameFont = plat::CreateFont(-14, 0, plat::FW_NORMAL, false, false, false, m_fontFace);
    m_smallFont = plat::CreateFont(-10, 0, plat::FW_NORMAL, false, false, false, "Small Fonts");
    m_tinyFont = plat::CreateFont(-7, 0, plat::FW_NORMAL, false, false, false, "Small Fonts");
}

void CGameApp::FreeFonts()
{
    if (m_fontAdded && !m_fontFile.empty())
        plat::RemoveFontResource(plat::ResolvePath(m_fontFile));
    for (plat::Font** font : {&m_boldFont, &m_gameFont, &m_smallFont, &m_tinyFont}) {
        if (*font)
            plat::DeleteFont(*font);
        *font = nullptr;
    }
}

void CGameApp::ExitWork()
{
    if (m_exitDone)
        return;
    m_exitDone = true;
    // A network battle left by closing the window: the others hear the
    // goodbye now, while everything it needs still exists.
    g_netSession.Close();
    // Only settings that were read are written back: an exit before start-up
    // read the file must not replace the player's values with defaults.
    if (m_settingsRead) {
        errno = 0;
        const bool optionsSaved = g_options.Save();
        if (!SaveCallsign() || !optionsSaved) {
            // The window is gone: the terminal is where this can be read.
            const int error = errno;
            std::fprintf(stderr, "%s: the settings could not be saved to %s: %s\n", kMessageCaption,
                         GetIniPath().c_str(), error ? std::strerror(error) : "the file cannot be written");
        }
    }
    // The restart snapshot and whatever else this game kept for itself.
    plat::RemoveInstanceTempDirectory();
    FreeFonts();
    m_fontAdded = false;
    g_arrowCursor.Clear();
    g_waitCursor.Clear();
    m_menuBar.reset();
    ReleaseFrame();
    // The drawing context's row table outlives every surface; free it last.
    CDraw16::FreeRowTable();
}

void CGameApp::ReleaseFrame()
{
    if (m_ownsFrame)
        delete g_mainFrame;
    m_ownsFrame = false;
}

void CGameApp::DoWaitCursor(int delta)
{
    static SDL_Cursor* saved = nullptr;
    m_waitNesting += delta;
    if (m_waitNesting <= 0) {
        m_waitNesting = 0;
        if (saved && SDL_WasInit(SDL_INIT_VIDEO))
            SDL_SetCursor(saved);
        saved = nullptr;
        return;
    }
    if (delta > 0 && m_waitNesting == 1 && SDL_WasInit(SDL_INIT_VIDEO))
        saved = SDL_GetCursor();
    g_waitCursor.Show(plat::GetTickCount());
}

// ---- the state machine --------------------------------------------------

void CGameApp::StopMenuSound()
{
    if (g_menuSound >= 0) {
        m_services->StopSound(g_menuSound);
        g_menuSound = -1;
    }
}

int CGameApp::RunScreen(std::string_view name)
{
    const int result = Screens().Run(name);
    if (result == kScreenFailed) {
        m_retryPending = true;
        m_retryAt = plat::GetTickCount() + kScreenRetryMs;
    }
    return result;
}

bool CGameApp::WaitingToRetry()
{
    if (!m_retryPending)
        return false;
    const int32_t left = int32_t(m_retryAt - plat::GetTickCount());
    if (left <= 0) {
        m_retryPending = false;
        return false;
    }
    plat::SleepMs(uint32_t(std::min(left, 20)));
    return true;
}

bool CGameApp::OnIdle(long)
{
    // After a fatal message or the exit state nothing more runs.
    if (m_closing)
        return false;
    if (WaitingToRetry())
        return true;

    AppServices& s = *m_services;
    switch (g_appState) {
    case kStatePaused:
        s.TickPaused();
        break;
    case kStateDisplay:
        if (!s.InitDisplay()) {
            // A set-up step that failed fatally has said so already: one
            // fatal box is enough.
            if (!m_closing)
                FatalMessage(kMsgDisplayFailed, s.DisplayFailureReason().c_str());
            return false;
        }
        g_appState = kStateIntro;
        break;
    case kStateIdle:
        break;
    case kStateIntro:
        StepIntro();
        break;
    case kStateMainMenu: {
        if (m_commandLine.booster && !m_boosterShown) {
            // Asked for on the command line: once, before the first menu.
            m_boosterShown = true;
            RunScreen(screen::kBoosterDialog);
            break;
        }
        // While the menu cannot open, its loop keeps playing rather than
        // restarting on every attempt.
        const bool retrying = m_menuFailed && g_menuSound >= 0;
        if (!retrying) {
            StopMenuSound();
            g_menuSound = s.PlaySound(18, 1, -1500, -32000, -32000);
        }
        m_menuFailed = RunScreen(screen::kMainMenuDialog) == kScreenFailed;
        break;
    }
    case kStateVehicleDesign:
    case kStateWarriorDesign:
        s.SetLocalPlayer(0);
        Screens().Run(g_appState == kStateVehicleDesign ? screen::kVehicleDesignDialog
                                                        : screen::kWarriorDesignDialog);
        g_appState = kStateMainMenu;
        break;
    case kStateBattleStart:
        StepBattleStart();
        break;
    case kStateBattle:
        s.TickBattle();
        break;
    case kStateResult:
        s.TickResultScreen();
        break;
    case kStateLeaveBattle:
        s.StopMusic();
        s.SetGameRunning(0);
        g_appState = g_gameMode == kModeCampaign ? kStateEnterCampaign : kStateMainMenu;
        s.InvalidateView();
        break;
    case kStateEnterEditor:
        // Without an editor in this version there is nothing to enter.
        if (!Screens().Has(screen::kMapEditorInit)) {
            g_appState = kStateMainMenu;
            break;
        }
        StopMenuSound();
        s.SetLocalPlayer(0);
        g_appState = kStateEditor;
        Screens().Run(screen::kMapEditorInit);
        StartFrameScreen();
        break;
    case kStateEditor:
        s.TickEditor();
        break;
    case kStateLeaveEditor:
        s.SetGameRunning(0);
        Screens().Run(screen::kMapEditorRestoreOptions);
        g_appState = kStateMainMenu;
        s.InvalidateView();
        break;
    case kStateEnterCampaign:
        StopMenuSound();
        g_appState = kStateCampaign;
        Screens().Run(screen::kCampaignEnterScreen);
        StartFrameScreen();
        break;
    case kStateCampaign:
        s.TickCampaign();
        break;
    case kStateLeaveCampaign:
        s.StopMusic();
        s.SetGameRunning(0);
        g_appState = g_gameMode == kModeCampaign ? kStateBattleStart : kStateMainMenu;
        s.InvalidateView();
        break;
    case kStateExit:
        // The credits and the close happen even when the roster cannot be saved.
        s.SaveRoster();
        s.ReleaseSound();
        s.ShowMouseCursor(false);
        Screens().RunMovie("Credits.AVI");
        s.ShowMouseCursor(true);
        CloseMainWindow();
        break;
    default:
        break;
    }
    return true;
}

void CGameApp::StartFrameScreen()
{
    // The editor and the campaign map run in the main frame like a battle:
    // clock and panel on, arrow cursor, no old message lines.
    AppServices& s = *m_services;
    s.SetGameRunning(1);
    s.LoadPanel(1);
    s.SetCursorIndex(7);
    s.ClearMessageText();
}

void CGameApp::StepIntro()
{
    AppServices& s = *m_services;
    if (g_testMode) {
        g_appState = kStateIdle;
    } else if (m_commandLine.booster && !m_boosterShown) {
        // The booster installation asked for on the command line opens at
        // once, not after the start-up movies have played for their length.
        g_appState = kStateMainMenu;
    } else {
        s.ShowMouseCursor(false);
        Screens().RunMovie("Logo1.avi");
        Screens().RunMovie("Logo2.avi");
        Screens().RunMovie("Title.avi", 1);
        g_appState = kStateMainMenu;
        s.ShowMouseCursor(true);
    }
    s.OpenSoundBank(m_dataDir + "\\" + "MAIN" + ".SND");
    // A sound manager that cannot start says so itself; the game goes on
    // without sound.
    s.InitSound();
    g_options.Load();
    g_options.LoadCursors();
    if (s.StartFromLobby()) {
        s.BuildUnitCatalog();
        s.ResetDocumentForNewGame();
        // These screens set the next state themselves.
        Screens().Run(s.IsLobbyHost() ? screen::kHostBattleDialog : screen::kJoinBattleDialog);
    }
}

void CGameApp::StepBattleStart()
{
    AppServices& s = *m_services;
    StopMenuSound();
    s.ClearMessageText();
    bool begin = false;
    switch (g_gameMode) {
    case kModeJoin:
    case kModeHost: {
        // Only a waiting room that ended with success starts the battle; one
        // that could not open is tried again.
        const int result = RunScreen(screen::kStartBattleDialog);
        begin = result != 0 && result != kScreenFailed;
        break;
    }
    case kModeSingle:
        Screens().Run(screen::kBriefingDialog);   // its answer does not matter
        begin = true;
        break;
    case kModeCampaign:
        begin = true;
        break;
    default:
        break;
    }
    if (!begin)
        return;
    s.SetGameRunning(1);
    s.LoadPanel(1);
    g_appState = kStateBattle;
    s.StartMusic();
}

std::vector<plat::Menu> CGameApp::TestMenus()
{
    return {
        {"File", {{"New", kCmdFileNew}, {"Open...", kCmdFileOpen}, {"", 0}, {"Exit", kCmdAppExit}}},
        {"Edit", {{"Copy", kCmdEditCopy}}},
        {"Help", {{"About Grimvast...", kCmdAppAbout}}},
        {"Game", {{"Game Start", kCmdGameStart}, {"Sign On Movie", kCmdSignOnMovie}}},
        {"Test", {{"Play Sounds", kCmdPlaySounds}}},
    };
}

void CGameApp::InstallLoopHandlers()
{
    if (g_testMode && !m_menuBar)
        m_menuBar = std::make_unique<plat::MenuBar>(TestMenus());
    if (!m_view)
        m_view = std::make_unique<CGameView>();
    plat::SetEventHook([this](const SDL_Event& event) { OnEvent(event); });
    plat::SetCloseHandler([this] { CloseMainWindow(); });
}

void CGameApp::DrawMenuBar()
{
    if (!m_menuBar || !g_mainFrame || !g_mainFrame->PrimarySurface())
        return;
    plat::Display* display = plat::Display::Current();
    if (plat::Surface* band = display ? display->BandSurface() : nullptr)
        m_menuBar->Draw(band, g_mainFrame->PrimarySurface());
    else
        m_menuBar->Draw(g_mainFrame->PrimarySurface());
}

bool CGameApp::MenuBarEvent(const SDL_Event& event, int* command)
{
    // The bar counts from the top of its strip, which sits above the picture.
    SDL_Event e = event;
    const plat::Display* display = plat::Display::Current();
    const int band = display ? display->TopBand() : 0;
    if (e.type == SDL_MOUSEMOTION)
        e.motion.y += band;
    else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
        e.button.y += band;
    return m_menuBar->HandleEvent(e, command);
}

void CGameApp::OnEvent(const SDL_Event& event)
{
    // The window is asked for its cursor whenever the mouse moves or
    // clicks over it, menu bar or not.
    const bool cursorMessage = event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                               event.type == SDL_MOUSEBUTTONUP ||
                               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_ENTER);
    if (cursorMessage && g_mainFrame)
        g_mainFrame->OnSetCursor();

    int command = 0;
    if (m_menuBar && MenuBarEvent(event, &command)) {
        if (command)
            OnMenuCommand(command);
        return;
    }
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        m_keyMods = event.key.keysym.mod;
        m_keyModsKnown = true;
        OnKeyEvent(event);
        break;
    case SDL_TEXTINPUT:
        OnKeyEvent(event);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouseEvent(event);
        break;
    default:
        break;
    }
}

unsigned CGameApp::MouseFlags(uint32_t buttons) const
{
    const uint16_t mods = m_keyModsKnown ? m_keyMods : static_cast<uint16_t>(SDL_GetModState());
    unsigned flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= kMouseLeft;
    if (buttons & SDL_BUTTON_RMASK) flags |= kMouseRight;
    if (mods & KMOD_SHIFT) flags |= kMouseShift;
    if (mods & KMOD_CTRL) flags |= kMouseCtrl;
    return flags;
}

void CGameApp::OnMouseEvent(const SDL_Event& event)
{
    if (!m_view)
        return;
    // The renderer's logical size has already put the points into the
    // 640 x 480 screen, whatever the window's scale.
    if (event.type == SDL_MOUSEMOTION) {
        m_view->OnMouseMove(MouseFlags(event.motion.state), event.motion.x, event.motion.y);
        return;
    }
    const SDL_MouseButtonEvent& b = event.button;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    const uint32_t mask = SDL_BUTTON(b.button);
    held = down ? (held | mask) : (held & ~mask);
    const unsigned flags = MouseFlags(held);
    if (b.button == SDL_BUTTON_LEFT) {
        if (!down)
            m_view->OnLButtonUp(flags, b.x, b.y);
        else if (b.clicks >= 2 && b.clicks % 2 == 0)
            m_view->OnLButtonDblClk(flags, b.x, b.y);
        else
            m_view->OnLButtonDown(flags, b.x, b.y);
    } else if (b.button == SDL_BUTTON_RIGHT) {
        if (down)
            m_view->OnRButtonDown(flags, b.x, b.y);
        else
            m_view->OnRButtonUp(flags, b.x, b.y);
    }
    // A press holds the mouse until its release, even outside the window.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_CaptureMouse(held & (SDL_BUTTON_LMASK | SDL_BUTTON_RMASK) ? SDL_TRUE : SDL_FALSE);
}

void CGameApp::OnKeyEvent(const SDL_Event& event)
{
    for (const plat::KeyMessage& k : plat::TranslateKeyEvent(event)) {
        if (!m_view) {
            // Paused, the map stands still.
            if (k.kind == plat::KeyMessageKind::Down && g_appState != kStatePaused)
                ScrollMapForKey(k.code);
            continue;
        }
        switch (k.kind) {
        case plat::KeyMessageKind::Down: m_view->OnKeyDown(k.code); break;
        case plat::KeyMessageKind::Char: m_view->OnChar(k.code); break;
        case plat::KeyMessageKind::Up: m_view->OnKeyUp(k.code, k.mods); break;
        }
    }
}

void CGameApp::ApplySystemCommands()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    const bool swallowed = CMainFrame::OnSysCommand(kSysCommandScreenSave) &&
                           CMainFrame::OnSysCommand(kSysCommandMonitorPower);
    if (swallowed == (SDL_IsScreenSaverEnabled() == SDL_TRUE)) {
        if (swallowed)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
}

bool CGameApp::IdlePass(long count)
{
    if (m_closing) {
        plat::PostQuit(0);
        return false;
    }
    bool more = true;
    if (m_menuBar && m_menuBar->IsOpen()) {
        // A pulled-down menu is modal: the game waits until it closes.
        more = false;
    } else if (!OnIdle(count)) {
        if (m_closing)
            plat::PostQuit(0);
        return false;
    } else if (g_appState == kStateIdle) {
        // Nothing runs in the idle state but the menu bar: wait for input.
        more = false;
    }
    if (plat::Display* display = plat::Display::Current()) {
        ApplySystemCommands();
        DrawMenuBar();
        display->Present();
    }
    // The ticks poll their cadences against the clock: rather than spin
    // until the next step or frame is due, sleep until then or until input
    // arrives.
    if (more && !m_closing && g_mainFrame && !(m_menuBar && m_menuBar->IsOpen()))
        plat::WaitForEventOrTimeout(g_mainFrame->MsUntilNextTick(g_appState, int(plat::GetTickCount())));
    return more && !m_closing;
}

bool CGameApp::PumpOnce()
{
    InstallLoopHandlers();
    return plat::RunAppStep([this](long count) { return IdlePass(count); });
}

int CGameApp::Run()
{
    InstallLoopHandlers();
    return plat::RunAppLoop([this](long count) { return IdlePass(count); });
}

void CGameApp::OnMenuCommand(int id)
{
    // The chosen item's menu has closed: put back what it covered before a
    // screen is drawn over the rest of the picture.
    DrawMenuBar();
    switch (id) {
    case kCmdGameStart:
        Screens().Run(screen::kMainMenuDialog);
        break;
    case kCmdSignOnMovie:
        Screens().RunMovie("Title.avi", 1);
        break;
    case kCmdPlaySounds:
        Screens().Run(screen::kSoundTestDialog);
        break;
    case kCmdAppAbout:
        plat::MessageBox("Grimvast", "About Grimvast", plat::MB_OK | plat::MB_ICONINFORMATION);
        break;
    case kCmdAppExit:
        CloseMainWindow();
        break;
    default:
        // "Copy" does nothing; "New" and "Open..." belong to the battle
        // document, which opens its files itself.
        break;
    }
}
