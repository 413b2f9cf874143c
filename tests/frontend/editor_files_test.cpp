// The battlefield editor's file commands and dialogs: the names a
// battlefield saves under, the lock question, the remembered last file,
// the clamps of the new-battlefield and scenario dialogs, and the players
// dialog's abort leaving every player record as it was.
#include "setup_fixture.h"

#include <filesystem>

#include "battlefield/terrain_set.h"
#include "frontend/editor_dialogs.h"
#include "frontend/editor_files.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "engine/datafile.h"
#include "engine/palette.h"
#include "frontend/battle_setup.h"
#include "units/building.h"
#include "units/headquarters.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

std::vector<uint8_t> StoredPlayers()
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        for (CPlayer& p : g_playerTable) p.Serialize(ar);
    }
    return {file.GetBuffer(), file.GetBuffer() + file.GetLength()};
}

class EditorFilesTest : public SetupFixture {
protected:
    EditorFilesTest()
    {
        plat::CreateDirectory(dir.Join("Maps"));
        LoadAsciiMap(R"(
            ........
            ........
        )");
        g_gameDoc.briefing = "Hold the pass.";
        plat::ClearMessageBoxLog();
    }
    // Players 1..n are open places for human players, the rest computer.
    void OpenPlaces(int open, int players)
    {
        g_gameDoc.players = players;
        SetBattlePlayerCount(players);
        for (int p = 1; p <= players; ++p) {
            GetPlayer(p).controller = p <= open ? kControllerHuman : kControllerAiFirst;
            GetPlayer(p).SetName(p <= open ? "" : "Crow");
        }
    }
    bool MapFile(const std::string& name) const { return std::filesystem::exists(dir.Join("Maps/" + name)); }
    std::string LastFile() const { return EditorLastFile(); }
};

TEST(EditorSaveName, BracketedNumberFollowsTheOpenPlaces)
{
    struct Case {
        const char* chosen;
        int open;
        const char* title;
        const char* file;
    } cases[] = {
        {"Canyon", 3, "Canyon", "[3] Canyon.bfd"},
        {"[3] Canyon", 1, "Canyon", "Canyon.bfd"},      // the old number goes
        {"[3] Canyon.bfd", 2, "Canyon", "[2] Canyon.bfd"},
        {"[3] Canyon.BFD", 0, "Canyon", "Canyon.BFD"},  // the chosen extension stays
        {"a]b]  Ridge", 1, "Ridge", "Ridge.bfd"},       // up to the last bracket
        {"Canyon.map", 1, "Canyon.map", "Canyon.map.bfd"},
    };
    for (const Case& c : cases) {
        const BattlefieldSaveName name = MakeBattlefieldSaveName(c.chosen, c.open);
        EXPECT_EQ(name.title, c.title) << c.chosen;
        EXPECT_EQ(name.file, c.file) << c.chosen;
    }
    // Nothing may leave the battlefield folder, and a name must remain.
    for (const char* bad : {"../Canyon", "..", "a/b", "a\\b", "c:x", "[3]", "[2]  ", "", ".bfd", "x/..]Canyon/"})
        EXPECT_TRUE(MakeBattlefieldSaveName(bad, 3).file.empty()) << bad;
}

TEST_F(EditorFilesTest, SaveWritesTheBracketedFileAndRemembersIt)
{
    OpenPlaces(3, 4);
    g_editorChanged = 1;
    EXPECT_EQ(EditorSaveAs("Canyon"), EditorFileResult::Written);
    EXPECT_TRUE(MapFile("[3] Canyon.bfd"));
    EXPECT_EQ(g_gameDoc.name, "Canyon");
    EXPECT_EQ(g_editorChanged, 0);
    EXPECT_EQ(LastFile(), dir.Join("Maps/[3] Canyon.bfd"));

    // Saved again under its file's name with one open place: the plain name.
    OpenPlaces(1, 4);
    EXPECT_EQ(EditorSaveAs("[3] Canyon"), EditorFileResult::Written);
    EXPECT_TRUE(MapFile("Canyon.bfd"));
    EXPECT_EQ(g_gameDoc.name, "Canyon");

    // What was saved opens again, and becomes the last file.
    g_gameDoc.ResetForNewGame();
    EXPECT_EQ(EditorOpen("[3] Canyon.bfd"), EditorFileResult::Loaded);
    EXPECT_EQ(g_gameDoc.briefing, "Hold the pass.");
    EXPECT_EQ(LastFile(), dir.Join("Maps/[3] Canyon.bfd"));
    EXPECT_EQ(g_localPlayer, 1) << "the open place becomes the local player";
}

TEST_F(EditorFilesTest, HostileNamesWriteNothingAndKeepTheLastFile)
{
    SetEditorLastFile(dir.path() + "\\Maps\\Earlier.bfd");
    const std::string earlier = LastFile();
    g_editorChanged = 1;
    for (const char* bad : {"../Escape", "..\\Escape", "sub/Escape"}) {
        EXPECT_EQ(EditorSaveAs(bad), EditorFileResult::Refused) << bad;
        EXPECT_EQ(EditorOpen(bad), EditorFileResult::Refused) << bad;
    }
    EXPECT_TRUE(LogHas("Invalid file name."));
    EXPECT_FALSE(std::filesystem::exists(dir.Join("Escape.bfd")));
    EXPECT_EQ(LastFile(), earlier);
    EXPECT_EQ(g_editorChanged, 1);
}

// The last file is kept as the system names it, in the player's folder
// where the game wrote it (no backslashes, no path into the data set), so
// that an install that moves still reopens it; a value of an earlier
// version naming a data folder that is gone finds the file of that name
// among this install's battlefields.
TEST_F(EditorFilesTest, TheLastFileIsAPathOfThePlayersFolderThatOutlivesAMove)
{
    const std::string ini = app.GetIniPath();
    const auto stored = [&] { return plat::GetPrivateProfileString("MapEditor", "LastFile", "", ini); };
    const std::string install = dir.path() + "\\install\\data", moved = dir.path() + "\\moved\\data";
    std::filesystem::create_directories(dir.Join("install/data/Maps"));
    std::filesystem::create_directories(dir.Join("moved/data/Maps"));
    const std::string player = dir.PlayerDir();
    plat::SetPlayerLayer(install, player);
    SetSkinDirectories(install, install);
    OpenPlaces(1, 2);
    ASSERT_EQ(EditorSaveAs("Tiny Town"), EditorFileResult::Written);
    EXPECT_EQ(stored(), player + "/Maps/Tiny Town.bfd");
    EXPECT_TRUE(std::filesystem::exists(player + "/Maps/Tiny Town.bfd"));
    EXPECT_EQ(LastFile(), install + "\\Maps\\Tiny Town.bfd");
    g_gameDoc.ResetForNewGame();
    EXPECT_EQ(EditorLoadBattlefield(LastFile(), "Tiny Town"), EditorFileResult::Loaded);
    EXPECT_EQ(g_gameDoc.briefing, "Hold the pass.");

    // The game moved: its new data folder over the same player's folder.
    plat::SetPlayerLayer(moved, player);
    SetSkinDirectories(moved, moved);
    EXPECT_EQ(LastFile(), moved + "\\Maps\\Tiny Town.bfd");
    g_gameDoc.ResetForNewGame();
    EXPECT_EQ(EditorLoadBattlefield(LastFile(), "Tiny Town"), EditorFileResult::Loaded);
    EXPECT_EQ(g_gameDoc.briefing, "Hold the pass.");

    // An earlier version's value: the file's path in a data folder, with
    // backslashes.  Still there: taken as it is; gone: the file of its name.
    plat::SetPlayerLayer("", "");
    dir.WriteFile("install/data/Maps/Old Town.bfd", "x");
    plat::WritePrivateProfileString("MapEditor", "LastFile", (install + "\\Maps\\Old Town.bfd").c_str(), ini);
    EXPECT_EQ(LastFile(), install + "\\Maps\\Old Town.bfd");
    plat::WritePrivateProfileString("MapEditor", "LastFile", (dir.path() + "\\gone\\data\\Maps\\Old Town.bfd").c_str(), ini);
    EXPECT_EQ(LastFile(), moved + "\\Maps\\Old Town.bfd");
    SetSkinDirectories(dir.path(), dir.path());
}

TEST_F(EditorFilesTest, LockedBattlefieldAsksBeforeSavingAndCannotBeOpened)
{
    g_gameDoc.flags |= kDocScenarioLocked;
    for (int answer : {plat::IDNO, plat::IDCANCEL}) {
        plat::PushMessageBoxAnswer(answer);
        EXPECT_EQ(EditorSaveAs("Vault"), EditorFileResult::Declined);
        EXPECT_FALSE(MapFile("Vault.bfd"));
    }
    EXPECT_TRUE(LogHas("Are you sure you wish to lock this battlefield?"));

    plat::PushMessageBoxAnswer(plat::IDYES);
    EXPECT_EQ(EditorSaveAs("Vault"), EditorFileResult::Written);
    EXPECT_TRUE(MapFile("Vault.bfd"));

    // A save from any command (here the keep-changes question's) asks too.
    plat::ClearMessageBoxLog();
    g_editorChanged = 1;
    plat::PushMessageBoxAnswer(plat::IDYES);   // keep the changes
    plat::PushMessageBoxAnswer(plat::IDNO);    // but not locked
    EditorKeepChanges([] { return EditorSaveAs("Vault") == EditorFileResult::Written ? 1 : 0; });
    EXPECT_TRUE(LogHas("Save current battlefield?"));
    EXPECT_TRUE(LogHas("Are you sure you wish to lock this battlefield?"));

    plat::ClearMessageBoxLog();
    g_gameDoc.flags &= uint16_t(~kDocScenarioLocked);
    EXPECT_EQ(EditorOpen("Vault"), EditorFileResult::Locked);
    EXPECT_TRUE(LogHas("This scenario is locked.  It cannot be modified."));
    EXPECT_EQ(g_editorChanged, 0);
}

TEST_F(EditorFilesTest, MissingBattlefieldNamesItsTitle)
{
    EXPECT_EQ(EditorOpen("Nowhere"), EditorFileResult::Failed);
    EXPECT_TRUE(LogHas("Cannot load necessary file: Nowhere."));
}

TEST_F(EditorFilesTest, PickerListsTheBattlefieldsAndAsksBeforeReplacing)
{
    OpenPlaces(1, 2);
    ASSERT_EQ(EditorSaveAs("Canyon"), EditorFileResult::Written);
    const auto written = std::filesystem::last_write_time(dir.Join("Maps/Canyon.bfd"));
    g_gameDoc.name = "Canyon";
    std::vector<std::string> listed;
    std::string offered;
    UiDriver drive;
    drive.Until([] { return dynamic_cast<CBattlefieldFileDialog*>(ui::Dialog::Active()) != nullptr; }, 1000, "the picker")
        .Do([&] {
            auto* list = dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(kBfList));
            for (int i = 0; i < list->Count(); ++i) listed.push_back(list->GetText(i));
            offered = ui::Dialog::Active()->Item(kBfName)->Text();
            plat::PushMessageBoxAnswer(plat::IDNO);
        })
        .Click(kBfConfirm)
        .Wait(50)
        .Do([&] {
            EXPECT_NE(dynamic_cast<CBattlefieldFileDialog*>(ui::Dialog::Active()), nullptr) << "declined: the picker stays";
            EXPECT_TRUE(LogHas("Canyon.bfd already exists."));
            ui::Dialog::Active()->Item(kBfName)->SetText("Mesa");
        })
        .Click(kBfConfirm);
    EXPECT_EQ(EditorSaveCommand(), 1);
    EXPECT_EQ(listed, std::vector<std::string>{"Canyon"});
    EXPECT_EQ(offered, "Canyon");
    EXPECT_TRUE(MapFile("Mesa.bfd"));
    EXPECT_EQ(std::filesystem::last_write_time(dir.Join("Maps/Canyon.bfd")), written);
}

TEST(EditorClamps, SizesAndTimeLimits)
{
    for (auto [typed, cells] : {std::pair{200, 125}, {10, 64}, {64, 64}, {96, 96}, {125, 125}, {-5, 64}})
        EXPECT_EQ(ClampBattlefieldSize(typed), cells) << typed;
    for (auto [typed, minutes] : {std::pair{0, 5}, {120, 99}, {5, 5}, {30, 30}, {99, 99}, {-1, 5}})
        EXPECT_EQ(ClampTimeLimitMinutes(typed), minutes) << typed;
    EXPECT_STREQ(TerrainSetName(0), "SAND");
    EXPECT_STREQ(TerrainSetName(1), "URBN");
    EXPECT_STREQ(TerrainSetName(2), "NUKE");
    EXPECT_STREQ(TerrainSetName(3), "TMPR");
}

TEST_F(EditorFilesTest, ScenarioStoresClampedValuesAndMovesCredits)
{
    g_gameDoc.players = 2;
    g_gameDoc.startingCredits = 1000;
    GetPlayer(1).controller = kControllerHuman;
    GetPlayer(1).credits = 1500;
    GetPlayer(2).controller = kControllerAiFirst;
    GetPlayer(2).SetName("Crow");
    GetPlayer(2).credits = 400;

    ScenarioInput in;
    in.briefing = "Cross the river.";
    in.postText = "Well done.";
    in.author = "Field office";
    in.minutes = 0;
    in.credits = 300;   // 3000
    in.income = 70;     // stored doubled, at most 100
    in.players = 9;
    in.locked = true;
    ApplyScenario(in);
    EXPECT_EQ(g_gameDoc.timeLimit, 5 * 60000);
    EXPECT_EQ(g_gameDoc.startingCredits, 3000);
    EXPECT_EQ(g_gameDoc.income, 100);
    EXPECT_EQ(g_gameDoc.players, 8);
    EXPECT_TRUE(g_gameDoc.flags & kDocScenarioLocked);
    EXPECT_EQ(g_gameDoc.briefing, "Cross the river.");
    EXPECT_EQ(g_gameDoc.postText, "Well done.");
    EXPECT_EQ(GetPlayer(1).credits, 3500) << "moved by the difference";
    EXPECT_EQ(GetPlayer(2).credits, 2400);
    // New places become computer players with the starting credits and a
    // name of their tribe's.
    EXPECT_EQ(GetPlayer(5).controller, kControllerAiFirst);
    EXPECT_EQ(GetPlayer(5).credits, 3000);
    EXPECT_FALSE(GetPlayer(5).GetName().empty());
    EXPECT_EQ(GetPlayer(5).base_x, 320 + 192 * 4);

    in.minutes = 120;
    in.credits = 100000;   // beyond 250000 once multiplied
    in.players = 1;
    in.locked = false;
    ApplyScenario(in);
    EXPECT_EQ(g_gameDoc.timeLimit, 99 * 60000);
    EXPECT_EQ(g_gameDoc.startingCredits, 250000);
    EXPECT_EQ(g_gameDoc.players, 2);
    EXPECT_FALSE(g_gameDoc.flags & kDocScenarioLocked);
    EXPECT_EQ(GetPlayer(5).controller, kControllerNone) << "beyond the player count: reset";
    EXPECT_EQ(GetPlayer(5).credits, 250000);
}

TEST_F(EditorFilesTest, PlayersDialogAbortRestoresEveryRecordAndConfirmKeepsTheChanges)
{
    OpenPlaces(1, 3);
    GetPlayer(2).faction = 2;
    GetPlayer(2).credits = 7000;
    g_localPlayer = 1;
    const std::vector<uint8_t> before = StoredPlayers();

    auto edit = [](CPlayersDialog& d) {
        auto combo = [&](int id, int sel) {
            dynamic_cast<ui::ComboBoxControl*>(d.Item(id))->SetCurSel(sel);
            d.OnCommand(id, ui::kCbnSelChange);
        };
        combo(kPlPlayer, 1);   // player 2
        combo(kPlTribe, 4);
        combo(kPlType, 4);
        d.Item(kPlCredits)->SetText("123");
        dynamic_cast<ui::ButtonControl*>(d.Item(kPlAllies[2]))->SetCheck(true);
        combo(kPlColour, 9);
        combo(kPlPlayer, 0);   // back to player 1: player 2 is stored
        combo(kPlType, 0);
    };
    {
        CPlayersDialog d;
        UiDriver drive;
        drive.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the dialog")
            .Do([&] {
                edit(d);
                EXPECT_NE(StoredPlayers(), before) << "the changes reach the table at once";
                d.OnCommand(ui::IDCANCEL, 0);
            });
        EXPECT_EQ(d.RunModal(), ui::IDCANCEL);
    }
    EXPECT_EQ(StoredPlayers(), before);

    {
        CPlayersDialog d;
        UiDriver drive;
        drive.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the dialog")
            .Do([&] {
                edit(d);
                d.OnCommand(ui::IDOK, 0);
            });
        EXPECT_EQ(d.RunModal(), ui::IDOK);
    }
    EXPECT_EQ(GetPlayer(2).faction, 4);
    EXPECT_EQ(GetPlayer(2).controller, 4);
    EXPECT_EQ(GetPlayer(2).credits, 1230);
    EXPECT_TRUE(GetPlayer(2).IsAlliedWith(3));
    EXPECT_TRUE(GetPlayer(2).IsAlliedWith(2)) << "always its own ally";
    EXPECT_EQ(GetPlayer(1).controller, kControllerNone);
    EXPECT_EQ(g_editorChanged, 1);
}

TEST_F(EditorFilesTest, NewBattlefieldDialogClampsTheSizeAndGenerates)
{
    // Whatever the generator lays is open ground here.
    for (CTerrainTile& t : g_terrainSet.m_tiles) t.m_info = g_terrainSet.m_tiles[kAsciiGroundTile].m_info;
    std::string mesaLabel;
    {
        CNewBattlefieldDialog d;
        UiDriver drive;
        drive.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the dialog")
            .Do([&] {
                auto* sets = dynamic_cast<ui::ComboBoxControl*>(d.Item(kNbTerrainSet));
                EXPECT_EQ(sets->GetText(sets->GetCurSel()), "Desert");
                auto* width = dynamic_cast<ui::ComboBoxControl*>(d.Item(kNbWidth));
                EXPECT_EQ(width->Text(), "96");
                sets->SetCurSel(1);
                d.OnCommand(kNbTerrainSet, ui::kCbnSelChange);
                mesaLabel = d.Item(kNbMesaLabel)->Text();
                width->SetText("200");
                d.Item(kNbHeight)->SetText("10");
                auto* rocks = dynamic_cast<ui::ComboBoxControl*>(d.Item(kNbRocks));
                rocks->SetCurSel(4);
                d.OnCommand(ui::IDOK, 0);
            });
        EXPECT_EQ(d.RunModal(), ui::IDOK);
    }
    EXPECT_EQ(mesaLabel, "buildings:");
    EXPECT_EQ(g_map.GetWidth(), 125);
    EXPECT_EQ(g_map.GetHeight(), 64);
    EXPECT_EQ(g_map.GetSetName(), "URBN");
    EXPECT_EQ(g_gameDoc.name, "Default");
    EXPECT_EQ(g_localPlayer, 1);
    EXPECT_EQ(g_editorChanged, 1);
    // The second entry of every list but the rocks', chosen as the last.
    EXPECT_EQ(g_editorGenerator, (GeneratorSettings{1, 4, 1, 5, 10, 10, 2, 4, 32}));
    EXPECT_EQ(GetPlayer(1).controller, kControllerHuman);
    EXPECT_EQ(GetPlayer(2).controller, kControllerAiFirst);
    EXPECT_EQ(GetPlayer(3).controller, kControllerNone);
    auto hqOf = [](int p) -> const CUnit* {
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == p && u->IsHQ()) return u;
        return nullptr;
    };
    for (int p : {1, 2}) {
        const CUnit* hq = hqOf(p);
        ASSERT_NE(hq, nullptr) << p;
        EXPECT_EQ(GetPlayer(p).base_x, hq->pos.x) << "the base follows the headquarters";
        EXPECT_EQ(GetPlayer(p).base_y, hq->pos.y);
    }
    EXPECT_EQ(hqOf(3), nullptr);

    // The remembered selections come back on the next opening.
    int rocks = -1;
    {
        CNewBattlefieldDialog d;
        UiDriver drive;
        drive.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the dialog").Do([&] {
            rocks = dynamic_cast<ui::ComboBoxControl*>(d.Item(kNbRocks))->GetCurSel();
            d.OnCommand(ui::IDCANCEL, 0);
        });
        EXPECT_EQ(d.RunModal(), ui::IDCANCEL);
    }
    EXPECT_EQ(rocks, 4);
}

// ---- failures that must not lose the battlefield ----------------------------------------

// A save that cannot be written keeps the battlefield changed and says why,
// naming the file; the new and open commands do not go on after a Yes to
// "Save current battlefield?" that saved nothing.
TEST_F(EditorFilesTest, AFailedSaveKeepsTheChangeAndStopsTheCommandThatAskedForIt)
{
    OpenPlaces(1, 2);
    g_gameDoc.name = "Field";
    g_editorChanged = 1;
    SetEditorLastFile(dir.path() + "\\Maps\\Earlier.bfd");
    const std::string earlier = LastFile();
    plat::RedirectFilesBesideForTests("/dev/full");
    EXPECT_EQ(EditorSaveAs("Field"), EditorFileResult::Failed);
    plat::RedirectFilesBesideForTests(nullptr);
    EXPECT_EQ(g_editorChanged, 1);
    EXPECT_TRUE(LogHas("Field.bfd: the battlefield was not saved (No space left on device)"));
    EXPECT_FALSE(LogHas("Invalid file name."));
    EXPECT_FALSE(LogHas("Datafile")) << "one message, not the archive's own";
    EXPECT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_EQ(LastFile(), earlier);
    EXPECT_FALSE(MapFile("Field.bfd"));

    enum Command { kNew, kOpen };
    enum Save { kNoSave, kAborted, kFull, kWritten };
    struct Case {
        const char* what;
        Command command;
        int answer;
        Save save;
        bool goesOn;
    } cases[] = {
        {"new, not saved", kNew, plat::IDNO, kNoSave, true},
        {"new, picker aborted", kNew, plat::IDYES, kAborted, false},
        {"new, disk full", kNew, plat::IDYES, kFull, false},
        {"open, disk full", kOpen, plat::IDYES, kFull, false},
        {"open, saved", kOpen, plat::IDYES, kWritten, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_appState = kStateEditor;
        g_editorChanged = 1;
        plat::ClearMessageBoxLog();
        plat::PushMessageBoxAnswer(c.answer);
        if (c.save == kFull) plat::RedirectFilesBesideForTests("/dev/full");
        bool wentOn = false;
        UiDriver d;
        if (c.save != kNoSave)
            d.Until([] { return dynamic_cast<CBattlefieldFileDialog*>(ui::Dialog::Active()) != nullptr; }, 1000,
                    "the save picker")
                .Click(c.save == kAborted ? kBfAbort : kBfConfirm);
        d.Until(
             [&] {
                 ui::Dialog* next = ui::Dialog::Active();
                 return c.command == kNew ? dynamic_cast<CNewBattlefieldDialog*>(next) != nullptr
                                          : next && next->Template().caption == "Open battlefield";
             },
             1000, "the command's dialog")
            .Do([&] {
                wentOn = true;
                ui::Dialog::Active()->OnCommand(c.command == kNew ? int(ui::IDCANCEL) : int(kBfAbort), 0);
            });
        if (c.command == kNew)
            EditorNewCommand();
        else
            EditorOpenCommand();
        plat::RedirectFilesBesideForTests(nullptr);
        EXPECT_EQ(wentOn, c.goesOn);
        EXPECT_EQ(g_editorChanged, c.goesOn ? int(c.save == kWritten ? 0 : 1) : 1);
        EXPECT_EQ(g_map.GetWidth(), 8) << "the battlefield is still there";
        EXPECT_FALSE(LogHas("Invalid file name."));
    }
}

// What an open that fails leaves: a file that cannot be read leaves the
// battlefield, its title and its changes; one that opens without a
// battlefield in it leaves none, and the open command starts a new one.
TEST_F(EditorFilesTest, AFailedOpenKeepsTheBattlefieldOrStartsANewOne)
{
    const std::string maps = EditorMapsFolder();
    // An archive whose battle does not read.
    {
        Datafile df;
        ASSERT_GE(df.Open(maps + "Broken.bfd", "w+b"), 0);
        const uint8_t image[] = {1, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9};
        ASSERT_GT(df.AddData("BROKEN", 0, sizeof image, image, 0, 0), 0);
        ASSERT_TRUE(df.Close(1));
    }
    // A battle without a grid.
    {
        g_map.m_width = g_map.m_height = 0;
        ASSERT_EQ(g_gameDoc.SaveBattlefield(maps + "Empty.bfd", "Empty"), 1);
    }
    ASSERT_TRUE(plat::WriteFileAtomic(maps + "Garbage.bfd", "not an archive", 14));

    struct Case {
        const char* chosen;
        EditorFileResult result;
        bool kept;
    } cases[] = {
        {"Missing", EditorFileResult::Failed, true},
        {"Garbage", EditorFileResult::Failed, true},
        {"Broken", EditorFileResult::Damaged, false},
        {"Empty", EditorFileResult::Damaged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        LoadAsciiMap(R"(
            ........
            ........
        )");
        g_gameDoc.name = "Field";
        g_editorChanged = 1;
        plat::ClearMessageBoxLog();
        EXPECT_EQ(EditorOpen(c.chosen), c.result);
        EXPECT_TRUE(LogHas(std::string("Cannot load necessary file: ") + c.chosen));
        EXPECT_FALSE(LogHas("Datafile")) << "one message, not the archive's own";
        EXPECT_EQ(plat::MessageBoxLog().size(), 1u);
        if (c.kept) {
            EXPECT_EQ(g_map.GetWidth(), 8);
            EXPECT_EQ(g_gameDoc.name, "Field") << "the next save does not offer the failed file's name";
            EXPECT_EQ(g_editorChanged, 1);
        }
    }

    // Through the command: a new battlefield instead, never a battlefield
    // without cells.
    g_editorChanged = 0;
    bool fresh = false;
    UiDriver d;
    d.Until([] { return dynamic_cast<CBattlefieldFileDialog*>(ui::Dialog::Active()) != nullptr; }, 1000, "the picker")
        .Do([] { ui::Dialog::Active()->Item(kBfName)->SetText("Broken"); })
        .Click(kBfConfirm)
        .Until([] { return dynamic_cast<CNewBattlefieldDialog*>(ui::Dialog::Active()) != nullptr; }, 1000,
               "a new battlefield")
        .Do([&] { fresh = true; })
        .Click(ui::IDOK)
        .Until([] { return dynamic_cast<CScenarioDialog*>(ui::Dialog::Active()) != nullptr; }, 1000, "the scenario")
        .Click(kScConfirm);
    for (CTerrainTile& t : g_terrainSet.m_tiles) t.m_info = g_terrainSet.m_tiles[kAsciiGroundTile].m_info;
    EditorOpenCommand();
    EXPECT_TRUE(fresh);
    EXPECT_GE(g_map.GetWidth(), 64);
    EXPECT_EQ(g_gameDoc.name, "Default");
}

TEST_F(EditorFilesTest, AReopenedBattlefieldKeepsTheCaseOfItsName)
{
    OpenPlaces(1, 2);
    ASSERT_EQ(EditorSaveAs("Newcomer Hill"), EditorFileResult::Written);
    g_gameDoc.ResetForNewGame();
    ASSERT_EQ(EditorOpen("Newcomer Hill"), EditorFileResult::Loaded);
    EXPECT_EQ(g_gameDoc.name, "Newcomer Hill");
}

// ---- a battlefield of three players with headquarters -------------------------------------

class EditorBattlefieldTest : public EditorFilesTest {
protected:
    EditorBattlefieldTest()
    {
        LoadAsciiMap(R"(
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
        )");
        OpenPlaces(1, 3);
        for (int p = 1; p <= 3; ++p) {
            GetPlayer(p).base_x = 3 * 32 + 16 + 192 * (p - 1);
            GetPlayer(p).base_y = 3 * 32 + 16;
            GetPlayer(p).SetFaction(p);
            EXPECT_EQ(PlacePlayerHQ(p, 0), 1) << p;
        }
        RecordHqPositions();
        g_localPlayer = 1;
    }
    // Runs the dialog; `edit` works its controls as a player would.
    int Run(const std::function<void(CPlayersDialog&)>& edit, int end)
    {
        CPlayersDialog d;
        UiDriver drive;
        drive.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the players").Do([&] {
            edit(d);
            d.OnCommand(end, 0);
        });
        return d.RunModal();
    }
    static void Choose(CPlayersDialog& d, int id, int line)
    {
        dynamic_cast<ui::ComboBoxControl*>(d.Item(id))->SetCurSel(line);
        d.OnCommand(id, ui::kCbnSelChange);
    }
    static std::string HqClass(int p)
    {
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == p && u->IsHQ())
                return u->GetRuntimeClass()->m_lpszClassName;
        return "";
    }
    static std::string TribeHqClass(int tribe) { return CreateHQForTribe(tribe)->GetRuntimeClass()->m_lpszClassName; }
};

// A saved battlefield carries none of the editing's view: every unit hidden
// from the local player, none selected, no player with a current unit.
TEST_F(EditorBattlefieldTest, SavingClearsTheEditorsViewOfTheUnits)
{
    g_unitTable.RevealAllToLocal();
    std::vector<int> ids;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (CUnit* u = g_unitTable.GetSlot(id)) {
            ids.push_back(id);
            u->SetSelected(1);
            GetPlayer(u->player_id).current_unit = id;
        }
    ASSERT_EQ(ids.size(), 3u);
    ASSERT_NE(g_unitTable.GetSlot(ids[0])->vis_flags & 1, 0);
    ASSERT_EQ(EditorSaveAs("Outpost"), EditorFileResult::Written);
    for (int id : ids) {
        const CUnit* u = g_unitTable.GetSlot(id);
        EXPECT_EQ(u->vis_flags & 1, 0) << id << ": hidden from player 1";
        if (u->player_id == 1) {
            EXPECT_FALSE(u->IsSelected()) << id;
        }
    }
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(GetPlayer(p).current_unit, 0) << p;
    g_gameDoc.ResetForNewGame();
    ASSERT_EQ(EditorOpen("Outpost"), EditorFileResult::Loaded);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(GetPlayer(p).current_unit, 0) << p << " as saved";
}

// An abort leaves the battlefield exactly as it was, the headquarters of a
// player whose tribe was changed included; a confirm gives that player a
// headquarters of its new tribe.
TEST_F(EditorBattlefieldTest, AbortLeavesTheBattlefieldAsItWasHeadquartersIncluded)
{
    ASSERT_EQ(HqClass(2), TribeHqClass(2));
    const std::vector<uint8_t> before = g_gameDoc.StoreComparisonImage();
    const auto edit = [](CPlayersDialog& d) {
        Choose(d, kPlPlayer, 1);   // player 2
        Choose(d, kPlTribe, 5);
        Choose(d, kPlColour, 8);
        Choose(d, kPlPlayer, 2);   // player 3: player 2 is stored
        Choose(d, kPlTribe, 6);
    };
    EXPECT_EQ(Run(edit, ui::IDCANCEL), ui::IDCANCEL);
    EXPECT_EQ(g_gameDoc.StoreComparisonImage(), before);
    EXPECT_EQ(HqClass(2), TribeHqClass(2));

    EXPECT_EQ(Run(edit, ui::IDOK), ui::IDOK);
    EXPECT_EQ(GetPlayer(2).faction, 5);
    EXPECT_EQ(HqClass(2), TribeHqClass(5));
    EXPECT_EQ(HqClass(3), TribeHqClass(6));
    EXPECT_EQ(HqClass(1), TribeHqClass(1)) << "a player not shown keeps its headquarters";
    EXPECT_EQ(g_editorChanged, 1);
}

// What a stored player gets from the controls: credits ten times the box
// up to 250000, "kill all" when no goal is ticked, no name for a human or
// empty place, the typed name for a computer player, and a name of the
// string table when its tribe changes.
TEST_F(EditorBattlefieldTest, StoringAPlayerFollowsTheControls)
{
    const std::set<std::string> bikerNames{"Iron Crows", "Road Drifters", "Nomads"};
    struct Case {
        const char* what;
        int type;          // the type list's line
        int tribe;         // -1: unchanged
        const char* name;  // typed
        const char* credits;
        std::vector<int> goals;   // boxes ticked
        std::set<std::string> names;   // the name it may get
        int expectedCredits;
        uint32_t expectedGoals;
    } cases[] = {
        {"computer, typed name", 2, -1, "Crows Nest", "123", {}, {"Crows Nest"}, 1230, 0x2},
        {"credit cap", 3, -1, "Crows Nest", "99999", {kPlSurvive}, {"Crows Nest"}, 250000, 0x10},
        {"no negative credits", 2, -1, "Crows Nest", "-5", {kPlKillAll, kPlDoubleCredits}, {"Crows Nest"}, 0, 0x22},
        {"tribe changed", 2, 2, "Crows Nest", "10", {kPlAllBuildings, kPlKillHeroes}, bikerNames, 100, 0xC},
        {"human", 1, -1, "Crows Nest", "10", {}, {""}, 100, 0x2},
        {"no player", 0, -1, "Crows Nest", "10", {kPlKillHeroes}, {""}, 100, 0x8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetPlayer(3).SetFaction(3);
        GetPlayer(3).SetAIType(kControllerAiFirst);
        GetPlayer(3).SetName("Old Name");
        // As a player would: the boxes filled in, then the type and the
        // tribe chosen (each choice stores the player and shows it again).
        const auto edit = [&](CPlayersDialog& d) {
            Choose(d, kPlPlayer, 2);
            d.Item(kPlName)->SetText(c.name);
            d.Item(kPlCredits)->SetText(c.credits);
            const int boxes[] = {kPlKillAll, kPlAllBuildings, kPlKillHeroes, kPlSurvive, kPlDoubleCredits};
            for (int box : boxes)
                dynamic_cast<ui::ButtonControl*>(d.Item(box))
                    ->SetCheck(std::find(c.goals.begin(), c.goals.end(), box) != c.goals.end());
            Choose(d, kPlType, c.type);
            if (c.tribe >= 0) Choose(d, kPlTribe, c.tribe);
        };
        EXPECT_EQ(Run(edit, ui::IDOK), ui::IDOK);
        const CPlayer& p = GetPlayer(3);
        EXPECT_EQ(p.controller, c.type);
        EXPECT_TRUE(c.names.count(p.GetName())) << p.GetName();
        EXPECT_EQ(p.credits, c.expectedCredits);
        EXPECT_EQ(p.flags & 0x3Eu, c.expectedGoals);
    }
}

// The colour list shows its colours as swatches: the box the player's
// colour, the open list the eleven colours in order.
TEST_F(EditorBattlefieldTest, TheColourListShowsColours)
{
    const uint32_t colours[11] = {0xC8C8C8, 0xFF0000, 0xFFA000, 0xFFFF00, 0x00FF00, 0x00FFA0,
                                  0x00FFFF, 0x00A0FF, 0x0000FF, 0xA000FF, 0xFF00A0};
    GetPlayer(1).color = MakePixel16(255, 160, 0);
    std::vector<uint32_t> box, rows;
    const auto edit = [&](CPlayersDialog& d) {
        auto* list = dynamic_cast<ui::ComboBoxControl*>(d.Item(kPlColour));
        const plat::Rect r = list->WindowRect();
        ui::RepaintStack(true);
        box.push_back(screen.Pixel(r.left + 8, (r.top + r.bottom) / 2));
        list->OnLButtonDown(r.right - 5, r.top + 3, false);
        ASSERT_TRUE(list->Dropped());
        ui::RepaintStack(true);
        const plat::Rect open = list->DropRect();
        for (int i = 0; i < 8; ++i) rows.push_back(screen.Pixel((open.left + open.right) / 2, open.top + 1 + 16 * i + 8));
    };
    Run(edit, ui::IDCANCEL);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0], Shown565(0xFFA000));
    // The list opens with the chosen colour in view, from the first line.
    ASSERT_EQ(rows.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[size_t(i)], Shown565(colours[i])) << i;
}

// Players the scenario adds take the colours of their places and, as
// computer players, a name of the string table for their tribe.
TEST_F(EditorBattlefieldTest, NewPlayersOfTheScenarioTakeTheirPlacesColoursAndTableNames)
{
    OpenPlaces(1, 2);
    GetPlayer(1).color = MakePixel16(255, 0, 0);
    GetPlayer(2).color = MakePixel16(255, 160, 0);
    for (int p = 3; p <= 5; ++p) ResetPlayer(p);
    GetPlayer(4).faction = 2;
    ScenarioInput in;
    in.players = 5;
    ApplyScenario(in);
    struct Expect {
        int player;
        uint16_t colour;
        std::set<std::string> names;
    } expected[] = {
        {3, MakePixel16(255, 255, 0), {"Civilian"}},
        {4, MakePixel16(0, 255, 0), {"Iron Crows", "Road Drifters", "Nomads"}},
        {5, MakePixel16(0, 255, 160), {"Civilian"}},
    };
    for (const Expect& e : expected) {
        const CPlayer& p = GetPlayer(e.player);
        EXPECT_EQ(p.color, e.colour) << e.player;
        EXPECT_EQ(p.controller, kControllerAiFirst) << e.player;
        EXPECT_TRUE(e.names.count(p.GetName())) << e.player << " " << p.GetName();
    }
}

TEST(ComputerPlayerNames, ComeFromTheStringTableByTribe)
{
    const char* const names[3][6] = {
        {"The Law", "Iron Crows", "Purifiers", "Z-113", "Earth Mothers", "Good 'Ol Boys"},
        {"Wardens", "Road Drifters", "Doomsayers", "Steel Zombies", "Gaia's Children", "Rednecks"},
        {"Order Keepers", "Nomads", "Ash Bringers", "Clockworkers", "Sisters of Life", "Survivalists"},
    };
    for (int k = 0; k < 3; ++k)
        for (int tribe = 1; tribe <= 6; ++tribe) EXPECT_EQ(ComputerPlayerName(tribe, k), names[k][tribe - 1]);
    EXPECT_EQ(ComputerPlayerName(0, 0), "Civilian");
}

}  // namespace
