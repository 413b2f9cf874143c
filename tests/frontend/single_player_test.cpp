// The single-player set-up screen and the briefing pop-up on battlefields
// written by the battle document into a temporary data directory.
#include "setup_fixture.h"

#include <SDL.h>

#include "frontend/battle_setup.h"
#include "frontend/single_player.h"
#include "platform/files.h"

namespace {

// Drives the set-up dialog and the briefing pop-up with scripted input and checks what they leave
// in the game's globals. A typical test writes battlefields, queues its steps on a UiDriver and
// then enters the modal loop, where the steps run; the closures store what they see in locals that
// the expectations read afterwards. Active() gives null while no dialog of this class is in front,
// so the polling helpers test it first, while ListEntries() does not and must run only once
// Opened() has held. The document, the player table, g_localPlayer, g_gameMode and g_appState are
// shared by the dialogs and the tests.
class SinglePlayerTest : public SetupFixture {
protected:
    CSinglePlayerDialog* Active() { return dynamic_cast<CSinglePlayerDialog*>(ui::Dialog::Active()); }
    bool Opened()
    {
        CSinglePlayerDialog* d = Active();
        return d && d->Skin().m_finished == 1;
    }
    std::vector<std::pair<std::string, uint32_t>> ListEntries()
    {
        std::vector<std::pair<std::string, uint32_t>> out;
        auto* list = dynamic_cast<ui::ListBoxControl*>(Active()->Item(kSpBattlefieldList));
        for (int i = 0; i < list->Count(); ++i) out.push_back({list->GetText(i), list->GetItemData(i)});
        return out;
    }
    bool ConfirmOpen() { return Active() && Active()->Item(kSpConfirm)->IsVisible(); }
    bool TribesOpen() { return Active() && Active()->Item(kSpTribeList)->IsVisible(); }

    // Players 1 and 2 open (2 with a tribe of its own), 3 a named computer player.
    void ThreeSlots(const std::string& name)
    {
        WriteBattlefield("Maps", name, 3, [] {
            GetPlayer(1).controller = kControllerHuman;
            GetPlayer(2).controller = kControllerHuman;
            GetPlayer(2).SetFaction(5);
            GetPlayer(3).SetAIType(3);
            GetPlayer(3).SetName("Raider");
            GetPlayer(3).SetFaction(2);
        });
    }
};

// The item data, not the text, decides whether an entry is a save. With data 1 the mark and all
// blanks after it go, and only the mark's own bracket ends it, so "(SAVE) Ridge) Pass" keeps
// "Ridge) Pass". With data 0 even a battlefield really called "(SAVE) Stock" keeps its whole name
// and is looked for directly in Maps.
TEST(BattlefieldEntryPath, SavedEntriesLoseTheirMarkOthersStayAsTheyAre)
{
    struct Case {
        const char* text;
        unsigned data;
        const char* path;
        const char* name;
    } cases[] = {
        {"(SAVE) Evening", 1, "D\\Maps\\Save\\Evening.BFD", "Evening"},
        {"(SAVE)   Spaced", 1, "D\\Maps\\Save\\Spaced.BFD", "Spaced"},
        {"(SAVE) Ridge) Pass", 1, "D\\Maps\\Save\\Ridge) Pass.BFD", "Ridge) Pass"},
        {"Ridge) Pass", 0, "D\\Maps\\Ridge) Pass.BFD", "Ridge) Pass"},
        {"(SAVE) Stock", 0, "D\\Maps\\(SAVE) Stock.BFD", "(SAVE) Stock"},
        {"[2] Duel", 0, "D\\Maps\\[2] Duel.BFD", "[2] Duel"},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(BattlefieldEntryPath("D", c.text, c.data, &name), c.path) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
    }
}

TEST_F(SinglePlayerTest, ListsSavedAndStockBattlefieldsAndLoadsTheChosenOne)
{
    WriteBattlefield("Maps", "Desert", 2, [] { GetPlayer(1).controller = kControllerHuman; }, "Desert briefing");
    WriteBattlefield("Maps", "Ridge) Pass", 2, [] { GetPlayer(1).controller = kControllerHuman; }, "Ridge briefing");
    WriteBattlefield("Maps/Save", "Evening", 2, [] { GetPlayer(1).controller = kControllerHuman; }, "Saved briefing");
    std::vector<std::pair<std::string, uint32_t>> listed;
    std::string briefings[3];
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the set-up screen")
        .Do([&] { listed = ListEntries(); });
    // This loop only queues the clicks; they run inside RunModal below. The last closure therefore
    // takes row by value, as the loop variable is gone by then, while briefings outlives the
    // dialog and can be taken by reference.
    for (int row = 0; row < 3; ++row)
        d.ClickRow(kSpBattlefieldList, row).Wait(300).Do([&, row] { briefings[row] = Active()->Item(kSpBriefing)->Text(); });
    d.Click(kSpAbort);
    CSinglePlayerDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 0);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, uint32_t>>{
                          {"(SAVE) Evening", 1}, {"Desert", 0}, {"Ridge) Pass", 0}}));
    EXPECT_EQ(briefings[0], "Saved briefing");
    EXPECT_EQ(briefings[1], "Desert briefing");
    EXPECT_EQ(briefings[2], "Ridge briefing");
    // Aborting does not undo the loading: the document still holds the last battlefield clicked,
    // its name in upper case.
    EXPECT_EQ(g_gameDoc.name, "RIDGE) PASS");
    EXPECT_EQ(g_appState, kStateMainMenu);
}

TEST_F(SinglePlayerTest, ConfirmSetsUpTheSidesAndWritesASnapshotThatLoadsBack)
{
    ThreeSlots("Ford");
    // Both flags start at the value that fails the test, so a step that never runs cannot pass
    // unnoticed.
    bool tribesOpened = false, confirmBeforeTribe = true;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the set-up screen")
        .ClickRow(kSpBattlefieldList, 0)
        .Until([&] { return TribesOpen(); }, 2000, "the tribe panel")
        .Do([&] {
            tribesOpened = true;
            // Read while the tribe panel is up and before a tribe is clicked: confirm has to stay
            // hidden until then.
            confirmBeforeTribe = ConfirmOpen();
        })
        .ClickRow(kSpTribeList, 0)
        .Until([&] { return ConfirmOpen(); }, 2000, "the confirm panel")
        .Click(kSpConfirm);
    CSinglePlayerDialog dialog;
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_TRUE(tribesOpened);
    EXPECT_FALSE(confirmBeforeTribe);
    EXPECT_EQ(g_appState, kStateBattleStart);
    EXPECT_EQ(g_gameMode, kModeSingle);
    // Places 1 and 2 are both open and the player may get either, so the checks below follow the
    // place drawn. The copy is also needed to set g_localPlayer again after the document is reset.
    const int local = g_localPlayer;
    ASSERT_TRUE(local == 1 || local == 2);
    const CPlayer& me = GetPlayer(local);
    EXPECT_EQ(me.GetName(), "Tester");
    EXPECT_EQ(me.controller, kControllerHuman);
    EXPECT_TRUE(me.flags & kPlayerProtected);
    // The click on row 0 gives tribe 1 to a player in place 1, which had none of its own; in place
    // 2 the battlefield's tribe 5 wins over the click.
    EXPECT_EQ(me.faction, local == 2 ? 5 : 1);   // a fixed tribe stays
    // The open place the player did not get must have become a computer player, and place 3 must
    // stay the one it was. With the player in place 1, for example, place 2 keeps tribe 5 and
    // takes one of the three names for tribe 5.
    for (int p = 1; p <= 3; ++p) {
        if (p == local) continue;
        const CPlayer& other = GetPlayer(p);
        EXPECT_GE(other.controller, kControllerAiFirst) << p;
        if (p == 3) {
            EXPECT_EQ(other.GetName(), "Raider");
            continue;
        }
        if (p == 2) EXPECT_EQ(other.faction, 5);
        bool matches = false;
        for (int k = 0; k < 3; ++k) matches = matches || other.GetName() == ComputerPlayerName(other.faction, k);
        EXPECT_TRUE(matches) << other.GetName() << " for tribe " << other.faction;
    }
    EXPECT_EQ(CountOpenSlots(), 0);
    // A battle loaded from a file starts its clocks afresh; so does the one here.
    g_gameDoc.ResetBattleTimes();
    const std::vector<uint8_t> image = g_gameDoc.StoreImage();
    // The document is emptied between the two images, so that the second can match the first only
    // through what the snapshot brings back.
    g_gameDoc.ResetForNewGame();
    g_localPlayer = local;
    ASSERT_EQ(g_gameDoc.LoadRestartSnapshot(), 1);
    // The snapshot's entry names the reloaded battle.
    EXPECT_EQ(g_gameDoc.name, "RESTART");
    // The first image was taken under the battlefield's own name, so that name is put back before
    // the second is stored; otherwise the name alone could make them differ.
    g_gameDoc.name = "FORD";
    const std::vector<uint8_t> again = g_gameDoc.StoreImage();
    // The sizes must agree before the loop, which indexes the second image by the length of the
    // first. The loop then reports every differing byte with its offset instead of stopping at the
    // first.
    ASSERT_EQ(again.size(), image.size());
    for (size_t i = 0; i < image.size(); ++i)
        if (again[i] != image[i]) ADD_FAILURE() << "byte " << i << ": " << int(image[i]) << " -> " << int(again[i]);
    EXPECT_NE(plat::ResolvePath(CGameDoc::RestartSnapshotPath()).find(dir.Join("tmp")), std::string::npos);
}

// The roster record is found by the callsign "Tester", the name the player has in these tests.
// Score and biography come over from it, while the kill points of 9 must not: the player starts
// the battle with 0.
TEST_F(SinglePlayerTest, KnownCallsignBringsItsRosterRecord)
{
    ThreeSlots("Ford");
    CPlayer known;
    known.SetName("Tester");
    known.score = 4321;
    known.kill_points = 9;
    known.biography = "From the north.";
    known.color = PackColour16(0x00FF00);
    g_playerRoster.Add(known);
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the set-up screen")
        .ClickRow(kSpBattlefieldList, 0)
        .Wait(200)
        .Do([] { GetPlayer(g_localPlayer).SetFaction(4); })
        .ClickRow(kSpTribeList, 3)
        .Until([&] { return ConfirmOpen(); }, 2000, "the confirm panel")
        .Click(kSpConfirm);
    CSinglePlayerDialog dialog;
    ASSERT_EQ(dialog.RunModal(), 1);
    const CPlayer& me = GetPlayer(g_localPlayer);
    EXPECT_EQ(me.score, 4321);
    EXPECT_EQ(me.kill_points, 0);
    EXPECT_EQ(me.biography, "From the north.");
}

TEST_F(SinglePlayerTest, NoOpenPlaceKeepsConfirmHeld)
{
    WriteBattlefield("Maps", "Closed", 2, [] {
        // Both places go to computer players, which leaves none for the person at the screen.
        for (int p = 1; p <= 2; ++p) {
            GetPlayer(p).SetAIType(2);
            GetPlayer(p).SetName("Bot" + std::to_string(p));
            GetPlayer(p).SetFaction(p);
        }
    });
    bool confirmShown = true;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the set-up screen")
        .ClickRow(kSpBattlefieldList, 0)
        .ClickRow(kSpTribeList, 0)
        .Wait(500)
        .Do([&] { confirmShown = ConfirmOpen() || !Active()->Skin().m_held[Active()->ConfirmItem()]; })
        .Click(kSpAbort);
    CSinglePlayerDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 0);
    EXPECT_FALSE(confirmShown);
}

// The save carries kDocSettingsStored and players with names and tribes, so the confirm panel
// comes up without a tribe click. The tribe panel is looked at in that same moment, and the saved
// names and tribes must survive the start.
TEST_F(SinglePlayerTest, SavedBattleInProgressStartsAsItIs)
{
    WriteBattlefield("Maps/Save", "Midway", 2, [] {
        g_gameDoc.flags |= kDocSettingsStored;
        GetPlayer(1).controller = kControllerHuman;
        GetPlayer(1).SetName("Tester");
        GetPlayer(1).SetFaction(3);
        GetPlayer(2).SetAIType(2);
        GetPlayer(2).SetName("Bot");
        GetPlayer(2).SetFaction(4);
    });
    // The last battle of this run was a hosted network battle.
    g_gameMode = kModeHost;
    bool tribes = true;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the set-up screen")
        .ClickRow(kSpBattlefieldList, 0)
        .Until([&] { return ConfirmOpen(); }, 2000, "the confirm panel")
        .Do([&] { tribes = TribesOpen(); })
        .Click(kSpConfirm);
    CSinglePlayerDialog dialog;
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_FALSE(tribes);
    EXPECT_EQ(g_appState, kStateBattleStart);
    EXPECT_EQ(g_gameMode, kModeSingle) << "a single battle, whatever came before";
    EXPECT_EQ(GetPlayer(2).GetName(), "Bot");
    EXPECT_EQ(GetPlayer(1).faction, 3);
}

// The lines come from the flags of the local player, here player 2. Four flags are set but only
// three lines are expected, as kPlayerProtected has none; the lines fill the controls from the
// first, and the two left over stay empty.
TEST_F(SinglePlayerTest, BriefingShowsTextAuthorAndTheLocalVictoryLines)
{
    g_gameDoc.briefing = "Take the bridge.";
    g_gameDoc.author = "Ops";
    g_localPlayer = 2;
    GetPlayer(2).flags = kPlayerProtected | 0x02 | 0x10 | 0x20;
    std::vector<std::string> lines;
    std::string text, author;
    UiDriver d;
    d.Until([] { return dynamic_cast<CBriefingDialog*>(ui::Dialog::Active()) != nullptr; }, 1000, "the briefing")
        .Do([&] {
            // Texts and window position are read inside the step because the pop-up is open only
            // while Run is in its loop.
            ui::Dialog* b = ui::Dialog::Active();
            text = b->Item(kBriefingText)->Text();
            author = b->Item(kBriefingAuthor)->Text();
            for (int id = kBriefingFirstLine; id <= kBriefingLastLine; ++id) lines.push_back(b->Item(id)->Text());
            EXPECT_EQ(b->WindowRect().left, 141);
            EXPECT_EQ(b->WindowRect().Width(), 362);
        })
        .Click(kBriefingContinue);
    EXPECT_EQ(Screens().Run(screen::kBriefingDialog), 0);
    EXPECT_EQ(text, "Take the bridge.");
    EXPECT_EQ(author, "Author: Ops");
    EXPECT_EQ(lines, (std::vector<std::string>{"Kill All Enemy Units", "Survive Until Time Is Up",
                                                "Double Starting Credits", "", ""}));
}

}  // namespace
