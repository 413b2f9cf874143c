// Start-up and exit against the settings file, the command line, the
// stored CommGUID and the settings-file functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fake_services.h"
#include "engine/music.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "shell/screens.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

std::string Ini(const TempDir& dir)
{
    return dir.ConfigDir() + "/Grimvast.ini";
}

// One run of the program's start-up and exit work, with a font in place.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.WriteFile("prog/data/UI/Gamefont.ttf", ReadHostFile(FontPath()));
    }
    static std::string FontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
    static std::string ReadHostFile(const std::string& path)
    {
        std::string bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.append(buffer, n);
            std::fclose(f);
        }
        return bytes;
    }
    std::unique_ptr<CGameApp> Start(std::vector<std::string> args = {})
    {
        auto app = std::make_unique<CGameApp>();
        app->SetProgramDir(dir.Join("prog"));
        app->SetServices(std::make_unique<RecordingServices>(&log));
        EXPECT_TRUE(app->InitInstance(args));
        return app;
    }

    TempDir dir;
    HeadlessPlatform platform;
    std::vector<std::string> log;
};

TEST_F(StartUpTest, FirstRunWritesDefaultsAndSecondRunReadsThemBack)
{
    {
        auto app = Start();
        EXPECT_FALSE(app->IsClosing()) << "the font was found";
        EXPECT_EQ(app->GetAltBaseDir(), app->GetBaseDir());
        app->ExitWork();
    }
    const std::string ini = Ini(dir);
    const std::string programDir = dir.Join("prog");
    EXPECT_EQ(ProfileString(ini, "Paths", "Game_HD", "?"), programDir);
    // As the system names the folder: no backslashes.
    EXPECT_EQ(ProfileString(ini, "Paths", "Data_HD", "?"), dir.Join("prog/data"));
    EXPECT_EQ(ProfileString(ini, "Player", "Callsign", "?"), "");
    EXPECT_EQ(ProfileInt(ini, "Options", "GameSpeed", -1), 4);
    EXPECT_EQ(ProfileInt(ini, "Options", "AnimCursors", -1), 1);

    // The user moves the media directory and names himself; foreign lines stay.
    const std::string media = dir.Join("media");
    dir.WriteFile("media/readme.txt", "movies");
    WriteProfileString(ini, "Paths", "Data_HD", media);
    WriteProfileString(ini, "Player", "Callsign", "Raven");
    std::string text = dir.ReadFile("config/Grimvast.ini");
    dir.WriteFile("config/Grimvast.ini", "; written by hand\r\n" + text + "[Recent File List]\r\nFile1=a.bfd\r\n");

    auto app = Start();
    EXPECT_EQ(app->GetAltBaseDir(), media);
    EXPECT_EQ(app->GetBaseDir(), programDir + "\\data");
    EXPECT_EQ(g_callsign, "Raven");

    // The exit work writes changed options and the callsign.
    g_callsign = "Crow";
    g_options.m_gameSpeed = 6;
    g_options.m_soundVolume = 3;
    app->ExitWork();
    EXPECT_EQ(ProfileString(ini, "Player", "Callsign", "?"), "Crow");
    EXPECT_EQ(ProfileInt(ini, "Options", "GameSpeed", -1), 6);
    EXPECT_EQ(ProfileInt(ini, "Options", "SoundVol", -1), 3);
    EXPECT_EQ(ProfileString(ini, "Paths", "Data_HD", "?"), media);
    text = dir.ReadFile("config/Grimvast.ini");
    EXPECT_NE(text.find("; written by hand"), std::string::npos);
    EXPECT_NE(text.find("File1=a.bfd"), std::string::npos);
}

// A media folder that no longer exists (the game moved) gives way to the
// program's own data folder, and the settings say so from then on.  A
// value an earlier version wrote with backslashes still names its folder.
TEST_F(StartUpTest, AMediaFolderThatIsGoneFallsBackToTheProgramsData)
{
    Start()->ExitWork();
    const std::string ini = Ini(dir);
    WriteProfileString(ini, "Paths", "Data_HD", dir.Join("gone/build/data"));
    auto app = Start();
    EXPECT_EQ(app->GetAltBaseDir(), app->GetBaseDir());
    EXPECT_EQ(ProfileString(ini, "Paths", "Data_HD", "?"), dir.Join("prog/data"));
    app->ExitWork();

    WriteProfileString(ini, "Paths", "Data_HD", dir.Join("prog") + "\\data");
    auto again = Start();
    EXPECT_EQ(again->GetAltBaseDir(), dir.Join("prog") + "\\data");
    EXPECT_EQ(ProfileString(ini, "Paths", "Data_HD", "?"), dir.Join("prog") + "\\data");
    again->ExitWork();
}

TEST_F(StartUpTest, ExitWithoutStartUpLeavesTheSettingsAlone)
{
    dir.WriteFile("config/Grimvast.ini", "[Player]\nCallsign=Raven\n[Options]\nGameSpeed=6\n");
    const std::string before = dir.ReadFile("config/Grimvast.ini");
    CGameApp app;
    app.SetServices(std::make_unique<RecordingServices>(&log));
    app.ExitWork();
    EXPECT_EQ(dir.ReadFile("config/Grimvast.ini"), before);
}

// Settings that cannot be saved at exit are reported on standard error,
// naming the file and the system's reason.
TEST_F(StartUpTest, UnwritableSettingsAreReportedAtExit)
{
    auto app = Start();
    // The settings directory's place taken by a file: nothing can be written
    // there, whoever runs the test.
    std::filesystem::remove_all(dir.ConfigDir());
    dir.WriteFile("config", std::string("a file, not a directory"));
    testing::internal::CaptureStderr();
    app->ExitWork();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the settings could not be saved to " + Ini(dir)), std::string::npos) << err;
    EXPECT_NE(err.find(std::strerror(ENOTDIR)), std::string::npos) << err;
}

// The music chooser looks for its tracks in the media directory the settings
// name.
TEST_F(StartUpTest, MusicLooksInTheMediaDirectory)
{
    dir.WriteFile("config/Grimvast.ini", "[Paths]\nGame_HD=x\nData_HD=" + dir.Join("media") + "\n");
    dir.WriteFile("media/Music/readme.txt", "tracks");
    auto app = Start();
    ASSERT_TRUE(g_musicChooser.GetHooks().mediaDirectory);
    EXPECT_EQ(g_musicChooser.GetHooks().mediaDirectory(), dir.Join("media"));
    app->ExitWork();
}

TEST_F(StartUpTest, MissingFontIsFatalButStartUpFinishes)
{
    dir.WriteFile("prog/data/UI/Gamefont.ttf", "not a font");
    auto app = Start();
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    // The file as the system writes its path.
    EXPECT_EQ(plat::MessageBoxLog()[0], "Cannot load necessary file: " + dir.Join("prog") + "/data/UI/Gamefont.ttf.");
    EXPECT_TRUE(app->IsClosing());
    EXPECT_FALSE(app->OnIdle(0));
    EXPECT_EQ(app->FontFace(), "Gamefont");
    EXPECT_NE(app->m_gameFont, nullptr);
    app->ExitWork();
}

// A network session still open when the game closes (the window closed in
// a network battle) is closed by the exit work: its goodbye goes out while
// the program still runs.
TEST_F(StartUpTest, ExitClosesTheNetworkSession)
{
    auto app = Start();
    ASSERT_EQ(g_netSession.Create(plat::NetProvider::Loopback), plat::kNetOk);
    ASSERT_EQ(g_netSession.HostSession("field", 2), plat::kNetOk);
    app->ExitWork();
    EXPECT_FALSE(g_netSession.HasSession());
}

TEST_F(StartUpTest, FontsFrameAndNameTablesAreSetUp)
{
    auto app = Start();
    EXPECT_NE(app->m_boldFont, nullptr);
    EXPECT_NE(app->m_smallFont, nullptr);
    EXPECT_NE(app->m_tinyFont, nullptr);
    EXPECT_NE(g_mainFrame, nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "LoadNameTables"), log.end());
    app->ExitWork();
    EXPECT_EQ(app->m_gameFont, nullptr);
    EXPECT_EQ(g_mainFrame, nullptr);
    app->ExitWork();   // a second call changes nothing
}

TEST_F(StartUpTest, StoredCommGuidSetsTheTurnInterval)
{
    struct Case {
        const char* text;
        int interval;
        bool parsed;
    };
    const Case cases[] = {
        {"{36E95EE0-8577-11CF-960C-0080C7534E82}", 200, true},    // TCP/IP
        {"{44EAA760-CB68-11CF-9C4E-00A0C905425E}", 120, true},    // modem
        {"{0F1D6860-88D9-11CF-9C4E-00A0C905425E}", 100, true},    // serial
        {"{685BC400-9D2C-11CF-A9CD-00AA006886E3}", 100, true},    // IPX
        {"{36e95ee0-8577-11cf-960c-0080c7534e82}", 100, true},    // compared exactly: other
        {"36E95EE0-8577-11CF-960C-0080C7534E82", 100, false},     // no braces
        {"{36E95EE0-8577-11CF-960C-0080C7534E82}trailing", 100, false},
        {"{36E95EE0X8577-11CF-960C-0080C7534E82}", 100, false},
        {"{ZZE95EE0-8577-11CF-960C-0080C7534E82}", 100, false},
        {"x", 0, false},                                          // one character: ignored
    };
    // A first run, so that the next ones read the settings.
    Start()->ExitWork();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteProfileString(Ini(dir), "Multiplayer", "CommGUID", c.text);
        auto app = Start();
        EXPECT_EQ(app->TurnIntervalFromSettings(), c.interval);
        EXPECT_EQ(app->ProviderGuidFromSettings() != GUID{}, c.parsed);
        app->ExitWork();
    }
    const std::string long255(255, '{');
    WriteProfileString(Ini(dir), "Multiplayer", "CommGUID", long255);
    auto app = Start();
    EXPECT_TRUE(app->ProviderGuidFromSettings() == GUID{});
    app->ExitWork();
}

TEST_F(StartUpTest, CommGuidRoundTrip)
{
    auto app = Start();
    GUID guid;
    ASSERT_TRUE(ParseBracedGuid("{36E95EE0-8577-11CF-960C-0080C7534E82}", guid));
    EXPECT_EQ(guid.Data1, 0x36E95EE0u);
    EXPECT_EQ(guid.Data4[0], 0x96);
    app->WriteCommGuid(guid);
    EXPECT_EQ(app->ReadCommGuid(), "{36E95EE0-8577-11CF-960C-0080C7534E82}");
    app->ExitWork();
}

TEST(CommandLineTest, TestSwitchAnywhereInEitherCaseAndArgumentsKeepTheirCase)
{
    struct Case {
        std::vector<std::string> args;
        bool test;
    };
    const Case cases[] = {
        {{"-t"}, true},
        {{"-T"}, true},
        {{"x-tY"}, true},
        {{"Maps\\My-Trip.bfd"}, true},   // inside a file name too
        {{"Battle.bfd"}, false},
        {{}, false},
        {{"-x", "t"}, false},
    };
    for (const Case& c : cases) {
        const CommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.testMode, c.test) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(info.args, c.args);
    }
    const CommandLineInfo info = ParseCommandLine({"-t", "Maps\\Desert.bfd"});
    EXPECT_EQ(info.fileName, "Maps\\Desert.bfd");
}

TEST(CommandLineTest, LobbySwitchesAreRecorded)
{
    CommandLineInfo info = ParseCommandLine({"--lobby-host"});
    EXPECT_TRUE(info.lobby.host);
    EXPECT_FALSE(info.lobby.join);
    info = ParseCommandLine({"--lobby-join=192.168.1.4:4711"});
    EXPECT_TRUE(info.lobby.join);
    EXPECT_EQ(info.lobby.address, "192.168.1.4:4711");
    EXPECT_FALSE(ParseCommandLine({"Battle.bfd"}).lobby.Requested());
}

TEST_F(StartUpTest, TestModeFromTheCommandLine)
{
    auto app = Start({"-t"});
    EXPECT_EQ(g_testMode, 1);
    app->ExitWork();
    EXPECT_EQ(ParseCommandLine({"Desert.bfd"}).fileName, "Desert.bfd");
    EXPECT_FALSE(ParseCommandLine({"Desert.bfd"}).testMode);
}

// A battle file named on the command line is opened at start-up; one that
// cannot be read ends start-up with a message naming it.
TEST_F(StartUpTest, ABattleFileOnTheCommandLineIsOpened)
{
    plat::ClearMessageBoxLog();
    auto app = std::make_unique<CGameApp>();
    app->SetProgramDir(dir.Join("prog"));
    app->SetServices(std::make_unique<RecordingServices>(&log));
    EXPECT_FALSE(app->InitInstance({dir.Join("Nowhere.bfd")}));
    ASSERT_FALSE(plat::MessageBoxLog().empty());
    EXPECT_NE(plat::MessageBoxLog().back().find("Nowhere.bfd"), std::string::npos) << plat::MessageBoxLog().back();
    app->ExitWork();
}

// Start-up layers the data set over the player's folder: files of the data
// directory are written into the player's folder, what an earlier version
// saved into the data set is copied there first, and the layering ends
// with the application.
TEST_F(StartUpTest, StartUpLayersTheDataSetOverThePlayersFolder)
{
    dir.WriteFile("prog/data/stock-files.txt", "grimvast stock files 1\n");
    dir.WriteFile("prog/data/Maps/Save/Older.BFD", "an older save");
    {
        auto app = Start();
        EXPECT_EQ(plat::LayerDataSet(), dir.Join("prog/data"));
        EXPECT_EQ(plat::LayerPlayerFolder(), dir.PlayerDir());
        EXPECT_EQ(dir.ReadFile("player/Maps/Save/Older.BFD"), "an older save");
        const std::string save = app->GetBaseDir() + "\\Maps\\Save\\New.BFD";
        ASSERT_TRUE(plat::WriteFileAtomic(save, "new", 3));
        EXPECT_EQ(dir.ReadFile("player/Maps/Save/New.BFD"), "new");
        EXPECT_FALSE(std::filesystem::exists(dir.Join("prog/data/Maps/Save/New.BFD")));
        app->ExitWork();
    }
    EXPECT_EQ(plat::LayerDataSet(), "");
}

// --help names the settings file and the player's folder in a line each,
// as this start-up would take them, and the sample booster pack.
TEST(CommandLineTest, HelpSaysWhereTheSettingsAndThePlayersFilesAreKept)
{
    TempDir dir;
    const std::string help = CommandLineHelp();
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < help.size(); start = end + 1) {
        end = help.find('\n', start);
        if (end == std::string::npos) end = help.size();
        lines.push_back(help.substr(start, end - start));
    }
    auto lineWith = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(lineWith("Settings: " + dir.ConfigDir() + "/Grimvast.ini"), 1) << help;
    EXPECT_EQ(lineWith(dir.PlayerDir() + " ($GRIMVAST_PLAYER_DIR"), 1) << help;
    EXPECT_EQ(lineWith(plat::ProgramDirectory() + "/data/Booster"), 1) << help;
    // Asking creates neither folder.
    EXPECT_FALSE(std::filesystem::exists(dir.PlayerDir()));
}

// The booster installation asked for on the command line opens at once,
// without the start-up movies before it, then the main menu; without the
// switch the movies play first.
TEST_F(StartUpTest, TheBoosterAskedForOpensWithoutTheStartUpMovies)
{
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> shown;
    } cases[] = {
        {{"--booster=/media/stick"}, {"CBoosterDialog", "CMainMenuDialog"}},
        {{}, {"CMovieDialog Logo1.avi", "CMovieDialog Logo2.avi", "CMovieDialog Title.avi", "CMainMenuDialog",
              "CMainMenuDialog"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        Screens().Clear();
        for (std::string_view name : {screen::kMovieDialog, screen::kBoosterDialog, screen::kMainMenuDialog})
            Screens().Register(name, [&shown, name](const ScreenCall& call) {
                shown.push_back(std::string(name) + (call.movieName.empty() ? "" : " " + call.movieName));
                return 1;
            });
        auto app = Start(c.args);
        g_appState = kStateIntro;
        for (int pass = 0; pass < 3; ++pass) app->OnIdle(pass);
        EXPECT_EQ(shown, c.shown);
        app->ExitWork();
    }
    Screens().Clear();
}

}  // namespace
