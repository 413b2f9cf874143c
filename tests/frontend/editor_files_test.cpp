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
    EXPECT_EQ(LastFile(), dir.path() + "\\Maps\\[3] Canyon.bfd");

    // Saved again under its file's name with one open place: the plain name.
    OpenPlaces(1, 4);
    EXPECT_EQ(EditorSaveAs("[3] Canyon"), EditorFileResult::Written);
    EXPECT_TRUE(MapFile("Canyon.bfd"));
    EXPECT_EQ(g_gameDoc.name, "Canyon");

    // What was saved opens again, and becomes the last file.
    g_gameDoc.ResetForNewGame();
    EXPECT_EQ(EditorOpen("[3] Canyon.bfd"), EditorFileResult::Loaded);
    EXPECT_EQ(g_gameDoc.briefing, "Hold the pass.");
    EXPECT_EQ(LastFile(), dir.path() + "\\Maps\\[3] Canyon.bfd");
    EXPECT_EQ(g_localPlayer, 1) << "the open place becomes the local player";
}

TEST_F(EditorFilesTest, HostileNamesWriteNothingAndKeepTheLastFile)
{
    SetEditorLastFile("earlier");
    g_editorChanged = 1;
    for (const char* bad : {"../Escape", "..\\Escape", "sub/Escape"}) {
        EXPECT_EQ(EditorSaveAs(bad), EditorFileResult::Refused) << bad;
        EXPECT_EQ(EditorOpen(bad), EditorFileResult::Refused) << bad;
    }
    EXPECT_TRUE(LogHas("Invalid file name."));
    EXPECT_FALSE(std::filesystem::exists(dir.Join("Escape.bfd")));
    EXPECT_EQ(LastFile(), "earlier");
    EXPECT_EQ(g_editorChanged, 1);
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

}  // namespace
