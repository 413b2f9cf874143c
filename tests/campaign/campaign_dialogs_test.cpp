// The campaign's set-up screen from the main menu's campaign button, and
// the five-slot save and load pop-ups, on fake clips over a temporary data
// directory.
#include <SDL.h>
#include <strings.h>

#include <memory>

#include "campaign/campaign.h"
#include "campaign/campaign_dialogs.h"
#include "campaign/campaign_events.h"
#include "campaign/campaign_screen.h"
#include "campaign/tech_shop.h"
#include "frontend/main_menu.h"
#include "frontend/setup_fixture.h"
#include "modules/module_catalog.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "support/disk_failure.h"

namespace {

// Plays scripted input into the campaign's set-up, save, load, shop and event dialogs and checks
// what they leave behind. A test first queues steps on a UiDriver, then calls Screens().Run or a
// map button, which returns once the dialog has closed; the steps run in between. Queuing must
// therefore come first, and the locals that steps capture by reference must live until that call
// returns. Results are read from globals such as g_campaign, g_appState and the player table, and
// from files in the temporary directory. Because those globals outlast a test, the destructor puts
// several of them back.
class CampaignDialogsTest : public SetupFixture {
protected:
    CampaignDialogsTest()
    {
        RegisterCampaignScreens();
        for (const char* panel : {"pd14lnb", "pd13rnb", "pd13lnb", "pd12bsb", "pd25lnb"})
            clips[std::string(panel) + ".avi"] = {4, 40, 30, 20};
        // Saved campaigns go in Save and stock campaigns one level up in Maps/Campaign; the set-up
        // screen lists both and tells them apart by folder.
        plat::CreateDirectory(dir.Join("Maps/Campaign/Save"));
        g_localPlayer = 0;
        GetPlayer(0).SetFaction(0);
        // A fixed clock gives the same reading on every call. The lambda captures nothing, so it
        // holds no reference to the fixture.
        CCampaign::SetClock([] { return 400000; });
    }
    ~CampaignDialogsTest() override
    {
        CCampaign::SetClock(nullptr);
        g_campaign.DeleteLiftedUnits();
        // Tests that start a campaign leave kStateEnterCampaign and kModeCampaign behind.
        // AStockCampaignThatCannotBeReadStartsNothing expects the main menu state without setting
        // it, so a leftover value would make it fail.
        g_appState = kStateMainMenu;
        g_gameMode = kModeSingle;
    }

    template <typename T>
    static T* Active()
    {
        // The cast gives null both when no dialog is open and when another kind is in front, so
        // Active<T>() also answers "is this the dialog now?". Steps that dereference it need an
        // earlier wait or check.
        return dynamic_cast<T*>(ui::Dialog::Active());
    }
    static bool SkinOpen()
    {
        auto* skinned = dynamic_cast<CSkinDialog*>(ui::Dialog::Active());
        // The null test must come first, since a dialog without a skin fails the cast. Steps wait
        // for this before the first click, so that no click lands while the panels are still
        // opening.
        return skinned && skinned->Skin().m_finished == 1;
    }
    static ui::ListBoxControl* List(int id)
    {
        // Needs an open dialog, and gives null if the item is not a list box. Rows() dereferences
        // the result unchecked, so pass only ids of list boxes.
        return dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(id));
    }
    static std::vector<std::string> Rows(int id)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < List(id)->Count(); ++i) rows.push_back(List(id)->GetText(i));
        return rows;
    }

    // A small campaign in g_campaign whose zone files are stand-ins, so
    // that it can be saved.
    void SmallCampaign(int difficulty)
    {
        CCampaign& c = g_campaign;
        c.zoneCount = 16;
        // Columns times rows must agree with zoneCount: 4 x 4 = 16.
        c.columns = c.rows = 4;
        c.tribeCount = 3;
        c.localSide = 1;
        c.difficulty = difficulty;
        // No zone is entered yet. Tests of the map shop and of events set currentZone to 5
        // themselves.
        c.currentZone = -1;
        // Must match the "Camp" handed to Save and Load, and the names Camp03.BFD and Camp05.BFD
        // that tests write out by hand.
        c.prefix = "Camp";
        // Runs over all kCampaignZones and not just the 16 in use, so nothing from an earlier test
        // stays in the spare zones.
        for (int z = 0; z < kCampaignZones; ++z) {
            c.zones[z] = CampaignZone{};
            // Owners go round 0 to 3, so zone 5 belongs to side 1, the local side, and zone 6 to
            // side 2 (5 % 4 = 1, 6 % 4 = 2). The event tests build on these two zones.
            c.zones[z].owner = z % 4;
            c.zones[z].battlefield = z + 1;
        }
        // Saving needs a file for the zones in use; with Camp03.BFD deleted, the save in
        // SavingANewNameOverASlotReplacesItOnlyOnceWritten fails.
        for (int z = 0; z < c.zoneCount; ++z) dir.WriteFile("Maps/Campaign/Save/" + c.ZoneEntryName(z), "zone");
    }
    void WriteSaves(int n)
    {
        // The content is no real campaign, which is enough for lists that show names. Files from
        // an earlier call are not removed, so within one test the counts have to rise, as 0, 2, 7
        // do in SaveOffersFiveSlots.
        for (int i = 0; i < n; ++i) dir.WriteFile("Maps/Campaign/Save/Run" + std::to_string(i) + ".CMP", "x");
    }
    bool Exists(const std::string& relative) const { return plat::FileExists(dir.path() + "\\" + relative); }
};

TEST_F(CampaignDialogsTest, CampaignButtonSetsUpANewCampaignOfTheChosenSize)
{
    // Set before the menu opens, so the set-up screen has to take its starting positions from
    // g_campaign: 4 tribes show as row 1 of the box, as 8 tribes later are row 5.
    g_campaign.tribeCount = 4;
    g_campaign.difficulty = 6;
    g_appState = kStateMainMenu;
    UiDriver d;
    d.Until([] { return Active<CMainMenuDialog>() && Active<CMainMenuDialog>()->Skin().m_finished; }, 3000, "menu")
        .Click(kMenuCampaign)
        .Until([] { return Active<CCampaignDialog>() && SkinOpen(); }, 3000, "set-up")
        .Do([] {
            CCampaignDialog* setup = Active<CCampaignDialog>();
            EXPECT_EQ(dynamic_cast<ui::ComboBoxControl*>(setup->Item(kSetupTribes))->GetCurSel(), 1) << "4 tribes";
            EXPECT_EQ(dynamic_cast<ui::ComboBoxControl*>(setup->Item(kSetupSize))->GetCurSel(), 1) << "medium";
            EXPECT_EQ(dynamic_cast<ui::SliderControl*>(setup->Item(kSetupDifficulty))->GetPos(), 6);
            // The confirm item's clip is held while the choice is incomplete. It takes two choices
            // to free it: "new campaign" alone still leaves it held, as the next check shows.
            EXPECT_EQ(setup->Skin().m_held[setup->ConfirmItem()], 1) << "nothing chosen yet";
        })
        .Click(kSetupNewCampaign)
        .Until([] { return ui::Dialog::Active()->Item(kSetupTribeList)->IsVisible(); }, 3000, "tribe panel")
        .Do([] {
            CCampaignDialog* setup = Active<CCampaignDialog>();
            EXPECT_EQ(setup->Skin().m_held[setup->ConfirmItem()], 1) << "new, but no tribe";
        })
        .ClickRow(kSetupTribeList, 2)
        .Until([] { return ui::Dialog::Active()->Item(kSetupConfirm)->IsVisible(); }, 3000, "confirm")
        .Do([] {
            CCampaignDialog* setup = Active<CCampaignDialog>();
            // Changed after the confirm button has appeared, so the sizes must be read when it is
            // clicked and not when the tribe was picked.
            dynamic_cast<ui::ComboBoxControl*>(setup->Item(kSetupTribes))->SetCurSel(5);   // "8"
            dynamic_cast<ui::ComboBoxControl*>(setup->Item(kSetupSize))->SetCurSel(2);     // "large"
        })
        .Click(kSetupConfirm);
    Screens().Run(screen::kMainMenuDialog);
    // Zero pending steps proves that the whole script ran. Without this check, a dialog that
    // closed early would skip the expectations inside the steps and the test could still pass.
    EXPECT_EQ(d.Pending(), 0u);
    EXPECT_EQ(g_campaign.zoneCount, 25);
    EXPECT_EQ(g_campaign.columns, 5);
    EXPECT_EQ(g_campaign.rows, 5);
    EXPECT_EQ(g_campaign.tribeCount, 8);
    EXPECT_EQ(g_campaign.difficulty, 6);
    // List rows count from 0 and the factions here from 1, so the click on row 2 gives faction 3.
    EXPECT_EQ(g_campaign.sides[g_campaign.localSide].faction, 3) << "the third tribe of the list";
    EXPECT_EQ(g_appState, kStateEnterCampaign);
    EXPECT_EQ(g_gameMode, kModeCampaign);
}

TEST_F(CampaignDialogsTest, WithoutACallsignTheSetUpAsksForOneAndNamesThePlayersSide)
{
    // The callsign screen answers with `given` each time it is opened.
    for (const std::string given : {"Newcomer", ""}) {
        // Cleared in each round, because the first round leaves "Newcomer" behind and the set-up
        // would then have no reason to ask.
        g_callsign.clear();
        // A marker: if it is still there after the run, no campaign was made over the old one.
        g_campaign.sides[1].SetName("Before");
        int asked = 0;
        // The handler refers to locals of the loop body, so it is registered afresh in each round
        // and taken out after the loop. It returns 1 in both rounds, so the set-up can tell a
        // missing name only from g_callsign, not from the result.
        Screens().Register(screen::kCallsignDialog, [&](const ScreenCall&) {
            ++asked;
            g_callsign = given;
            return 1;
        });
        UiDriver d;
        d.Until([] { return Active<CCampaignDialog>() && SkinOpen(); }, 3000, "set-up")
            .Click(kSetupNewCampaign)
            .Until([] { return ui::Dialog::Active()->Item(kSetupTribeList)->IsVisible(); }, 3000, "tribe panel")
            .ClickRow(kSetupTribeList, 1)
            .Until([] { return ui::Dialog::Active()->Item(kSetupConfirm)->IsVisible(); }, 3000, "confirm")
            .Click(kSetupConfirm);
        if (given.empty()) {
            // Still no name: nothing starts, the set-up stays.
            d.Do([] { EXPECT_TRUE(Active<CCampaignDialog>()); }).Click(kSetupAbort);
        }
        const int result = Screens().Run(screen::kCampaignSetupDialog);
        EXPECT_EQ(d.Pending(), 0u) << "'" << given << "'";
        if (given.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(asked, 2) << "asked on opening and on confirming";
            EXPECT_EQ(g_campaign.sides[1].GetName(), "Before") << "no campaign was made";
        } else {
            EXPECT_EQ(result, 1);
            // The name given on opening is still there on confirming, so there is no second
            // question.
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(g_campaign.sides[g_campaign.localSide].GetName(), "Newcomer");
            // The name has to reach both the campaign's side and the player table entry with the
            // same index.
            EXPECT_EQ(GetPlayer(g_campaign.localSide).GetName(), "Newcomer");
        }
    }
    Screens().Unregister(screen::kCallsignDialog);
}

TEST_F(CampaignDialogsTest, ChoosingASavedCampaignOpensConfirmAndLoadsIt)
{
    SmallCampaign(7);
    // Save takes the path without an extension and adds ".CMP" itself; Load, used further down, is
    // given the full file name.
    ASSERT_EQ(g_campaign.Save(dir.path() + "\\Maps\\Campaign\\Save\\Mine", "Camp"), 1);
    // Changed in memory after saving, so the 7 expected at the end can come only from the file.
    g_campaign.difficulty = 2;
    // Listed although its content is unreadable: the list goes by file names, and a bad file shows
    // up only when it is loaded.
    dir.WriteFile("Maps/Campaign/Stock.CMP", "not a campaign");
    UiDriver d;
    d.Until([] { return Active<CCampaignDialog>() && SkinOpen(); }, 3000, "set-up")
        .Do([] {
            EXPECT_EQ(Rows(kSetupCampaignList), (std::vector<std::string>{"Mine", "Stock"}));
            EXPECT_EQ(List(kSetupCampaignList)->GetItemData(0), 1u) << "saved";
            EXPECT_EQ(List(kSetupCampaignList)->GetItemData(1), 0u) << "stock";
        })
        .ClickRow(kSetupCampaignList, 0)
        .Until([] { return ui::Dialog::Active()->Item(kSetupConfirm)->IsVisible(); }, 3000, "confirm")
        .Click(kSetupConfirm);
    EXPECT_EQ(Screens().Run(screen::kCampaignSetupDialog), 1);
    EXPECT_EQ(g_campaign.difficulty, 7) << "read from the file";
    EXPECT_EQ(g_appState, kStateEnterCampaign);
    EXPECT_EQ(g_gameMode, kModeCampaign);
}

TEST_F(CampaignDialogsTest, AStockCampaignThatCannotBeReadStartsNothing)
{
    SmallCampaign(5);
    // The whole stored image is compared afterwards, so a failed load that changed even one field
    // of the running campaign would be noticed.
    const std::vector<uint8_t> before = g_campaign.StoreImage();
    dir.WriteFile("Maps/Campaign/Broken.CMP", "not a campaign");
    UiDriver d;
    d.Until([] { return Active<CCampaignDialog>() && SkinOpen(); }, 3000, "set-up")
        .ClickRow(kSetupCampaignList, 0)
        .Until([] { return ui::Dialog::Active()->Item(kSetupConfirm)->IsVisible(); }, 3000, "confirm")
        .Click(kSetupConfirm)
        .Wait(50)
        .Do([&] {
            EXPECT_TRUE(Active<CCampaignDialog>()) << "the set-up stays";
            EXPECT_TRUE(LogHas("Game Not Found"));
        })
        .Click(kSetupAbort);
    EXPECT_EQ(Screens().Run(screen::kCampaignSetupDialog), 0);
    EXPECT_EQ(g_campaign.StoreImage(), before);
    EXPECT_EQ(g_appState, kStateMainMenu);
}

TEST_F(CampaignDialogsTest, SaveOffersFiveSlots)
{
    struct Case {
        int saved;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {0, {"Empty", "Empty", "Empty", "Empty", "Empty"}},
        {2, {"Run0", "Run1", "Empty", "Empty", "Empty"}},
    };
    for (const Case& c : cases) {
        // Adds to the files of the round before: the second round turns an empty folder into Run0
        // and Run1.
        WriteSaves(c.saved);
        UiDriver d;
        d.Wait(20).Do([&] {
            std::vector<std::string> rows = Rows(kCampSaveList);
            EXPECT_EQ(rows.size(), 5u);
            // Saved ones first, in the order the file search gives them.
            std::vector<std::string> names = CampaignNamesIn(CampaignSaveFolder());
            for (size_t i = 0; i < names.size() && i < 5; ++i) EXPECT_EQ(rows[i], names[i]);
            // Both lists are sorted because the file search may give Run1 before Run0. The
            // unsorted check above has already tied the order to that of the search.
            std::sort(rows.begin(), rows.end());
            std::vector<std::string> expected = c.rows;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(rows, expected) << c.saved;
            // The name field starts with the text of the first slot, which is "Empty" when there
            // are no saves.
            EXPECT_EQ(ui::Dialog::Active()->Item(kCampSaveName)->Text(), List(kCampSaveList)->GetText(0));
        })
            .Click(kCampSaveAbort);
        EXPECT_EQ(Screens().Run(screen::kSaveCampaignDialog), 0);
    }
    WriteSaves(7);
    UiDriver d;
    d.Wait(20).Do([] {
        const std::vector<std::string> names = CampaignNamesIn(CampaignSaveFolder());
        // A failed ASSERT here leaves only this step, so the abort click still follows and closes
        // the pop-up. It also guards begin() + 5 below.
        ASSERT_EQ(names.size(), 7u);
        EXPECT_EQ(Rows(kCampSaveList), std::vector<std::string>(names.begin(), names.begin() + 5)) << "the first five";
    })
        .Click(kCampSaveAbort);
    Screens().Run(screen::kSaveCampaignDialog);
}

TEST_F(CampaignDialogsTest, SavingANewNameOverASlotReplacesItOnlyOnceWritten)
{
    SmallCampaign(3);
    // Slot 0 is selected on opening, so a new name typed there concerns Run0.
    WriteSaves(1);   // Run0 in slot 0
    // An impossible name: nothing written, nothing deleted, the pop-up stays.
    UiDriver bad;
    bad.Wait(20)
        .Do([] { ui::Dialog::Active()->Item(kCampSaveName)->SetText("a\\..\\b"); })
        .Click(kCampSaveSave)
        .Wait(20)
        .Do([&] {
            EXPECT_TRUE(Active<CSaveCampaignDialog>());
            EXPECT_TRUE(LogHas("Invalid file name."));
        })
        // A campaign whose zone file is gone cannot be written: the old slot stays.
        .Do([&] {
            // Takes away zone 3's file, so that the save fails after a valid name was given. Run0
            // must outlive the attempt, which means the old campaign may be deleted only after the
            // new one is written.
            plat::DeleteFile(dir.path() + "\\Maps\\Campaign\\Save\\Camp03.BFD");
            ui::Dialog::Active()->Item(kCampSaveName)->SetText("Fresh");
        })
        .Click(kCampSaveSave)
        .Wait(20)
        .Do([&] {
            EXPECT_TRUE(Active<CSaveCampaignDialog>());
            EXPECT_TRUE(Exists("Maps\\Campaign\\Save\\Run0.CMP"));
            EXPECT_FALSE(Exists("Maps\\Campaign\\Save\\Fresh.CMP"));
            // Put back so that the third attempt, in the same pop-up, can succeed.
            dir.WriteFile("Maps/Campaign/Save/Camp03.BFD", "zone");
        })
        .Do([] { plat::PushMessageBoxAnswer(plat::IDYES); })
        .Click(kCampSaveSave);
    EXPECT_EQ(Screens().Run(screen::kSaveCampaignDialog), 1);
    EXPECT_TRUE(LogHas("Replace the saved campaign \"Run0\"?"));
    EXPECT_TRUE(Exists("Maps\\Campaign\\Save\\Fresh.CMP"));
    EXPECT_FALSE(Exists("Maps\\Campaign\\Save\\Run0.CMP")) << "the slot's old campaign is replaced";

    // Over an "Empty" slot nothing is deleted.
    UiDriver empty;
    // Only Fresh is left by now, so row 1 is an "Empty" slot and no answer needs to be queued.
    empty.Wait(20)
        .ClickRow(kCampSaveList, 1)
        .Do([] { ui::Dialog::Active()->Item(kCampSaveName)->SetText("Other"); })
        .Click(kCampSaveSave);
    EXPECT_EQ(Screens().Run(screen::kSaveCampaignDialog), 1);
    EXPECT_TRUE(Exists("Maps\\Campaign\\Save\\Fresh.CMP"));
    EXPECT_TRUE(Exists("Maps\\Campaign\\Save\\Other.CMP"));
}

// Saving with a slot's campaign selected: under the slot's own name (as it
// is written or in other letters) the file is written over without a
// question; under the name of another saved campaign that one is written
// over only after "Yes" to it; a new name asks about the slot, and only
// "Yes" deletes the slot's campaign.  On a full disk or a read-only folder
// nothing is written and nothing deleted, and one message names the file
// and says why.
TEST_F(CampaignDialogsTest, SavingOverASlotAsksBeforeDeletingAnotherCampaign)
{
    // The two questions differ because "No" means different things. For the slot's campaign, "No"
    // still saves and keeps both; for another campaign of the typed name, "No" calls the save off.
    const std::string run0 = "Replace the saved campaign \"Run0\"?\nNo keeps it beside the new save.";
    const std::string run1 = "Replace the saved campaign \"Run1\"?";
    // The answers are used up in order, one for each question. run0Kept and run1Kept say whether
    // the file exists afterwards, not whether it is unchanged: saving "Run0" over itself keeps the
    // file with new content. The questions leave out the disk message, which the loop adds.
    struct Case {
        const char* name;
        std::vector<int> answers;
        Disk disk;
        bool closes;
        bool written;                    // the typed name's file holds the new campaign
        bool run0Kept, run1Kept;
        std::vector<std::string> questions;
    };
    // For example, "Run1" with Yes, Yes asks about Run1 first and Run0 second, then writes Run1
    // and deletes Run0. With Yes, Cancel neither file changes, so nothing may be written before
    // the last answer. On a full disk even a "Yes" to the slot leaves Run0 in place.
    const Case cases[] = {
        {"Run0", {}, Disk::Fine, true, true, true, true, {}},
        {"RUN0", {}, Disk::Fine, true, true, true, true, {}},
        {"Fresh", {plat::IDYES}, Disk::Fine, true, true, false, true, {run0}},
        {"Fresh", {plat::IDNO}, Disk::Fine, true, true, true, true, {run0}},
        {"Fresh", {plat::IDCANCEL}, Disk::Fine, false, false, true, true, {run0}},
        {"Run1", {plat::IDYES, plat::IDYES}, Disk::Fine, true, true, false, true, {run1, run0}},
        {"run1", {plat::IDYES, plat::IDNO}, Disk::Fine, true, true, true, true, {run1, run0}},
        {"Run1", {plat::IDYES, plat::IDCANCEL}, Disk::Fine, false, false, true, true, {run1, run0}},
        {"Run1", {plat::IDNO}, Disk::Fine, false, false, true, true, {run1}},
        {"Fresh", {plat::IDYES}, Disk::Full, false, false, true, true, {run0}},
        {"Run0", {}, Disk::Full, false, false, true, true, {}},
        {"Run1", {plat::IDYES, plat::IDYES}, Disk::Full, false, false, true, true, {run1, run0}},
        {"Fresh", {plat::IDYES}, Disk::ReadOnly, false, false, true, true, {run0}},
        {"Run0", {}, Disk::ReadOnly, false, false, true, true, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.answers.size()) + " answers, " + DiskName(k.disk));
        SmallCampaign(3);
        // Fresh may be left from the round before; Run0 and Run1 are deleted at the end of each
        // round.
        plat::DeleteFile(dir.path() + "\\Maps\\Campaign\\Save\\Fresh.CMP");
        ASSERT_EQ(g_campaign.Save(dir.path() + "\\Maps\\Campaign\\Save\\Run0", "Camp"), 1);
        ASSERT_EQ(g_campaign.Save(dir.path() + "\\Maps\\Campaign\\Save\\Run1", "Camp"), 1);
        const std::string old0 = dir.ReadFile("Maps/Campaign/Save/Run0.CMP");
        const std::string old1 = dir.ReadFile("Maps/Campaign/Save/Run1.CMP");
        // The old files hold difficulty 3, so the 6 read back later shows that the typed name's
        // file is the new save.
        g_campaign.difficulty = 6;   // what the new save holds
        plat::ClearMessageBoxLog();
        // Unused answers would shift those of the next round, and the log is compared as a whole,
        // so both start empty.
        plat::ClearMessageBoxAnswers();
        for (int answer : k.answers) plat::PushMessageBoxAnswer(answer);
        std::unique_ptr<DiskScope> disk;
        UiDriver d;
        d.Wait(20)
            .Do([&] {
                ASSERT_EQ(List(kCampSaveList)->GetText(0), "Run0");
                ui::Dialog::Active()->Item(kCampSaveName)->SetText(k.name);
                // The disk fails only from here on: the old saves are already written and the list
                // is filled. The pointer lives outside the step so that the failure lasts through
                // the click on save, until the reset after Run.
                disk = std::make_unique<DiskScope>(k.disk);
            })
            .Click(kCampSaveSave);
        // Aborting gives the result 0, while a completed save closes the pop-up by itself with 1.
        if (!k.closes) {
            d.Wait(20).Do([] { EXPECT_TRUE(Active<CSaveCampaignDialog>()) << "still open"; }).Click(kCampSaveAbort);
        }
        EXPECT_EQ(Screens().Run(screen::kSaveCampaignDialog), k.closes ? 1 : 0);
        disk.reset();
        std::vector<std::string> shown = k.questions;
        const std::string target = plat::WritePath(dir.path() + "\\Maps\\Campaign\\Save\\" + k.name + ".CMP");
        // The failure message comes after the questions, since the write is tried only once they
        // are answered.
        if (k.disk != Disk::Fine) shown.push_back(target + ": the campaign was not saved (" + DiskReason(k.disk) + ").");
        EXPECT_EQ(plat::MessageBoxLog(), shown);
        EXPECT_EQ(Exists("Maps\\Campaign\\Save\\Run0.CMP"), k.run0Kept);
        EXPECT_EQ(Exists("Maps\\Campaign\\Save\\Run1.CMP"), k.run1Kept);
        if (k.written) {
            CCampaign loaded;
            // Loaded into a separate campaign, because g_campaign holds difficulty 6 whether or
            // not the file was written.
            ASSERT_EQ(loaded.Load(dir.path() + "\\Maps\\Campaign\\Save\\" + k.name + ".CMP", "Camp"), 1);
            EXPECT_EQ(loaded.difficulty, 6);
        } else {
            EXPECT_FALSE(Exists("Maps\\Campaign\\Save\\Fresh.CMP"));
        }
        // Compares the bytes of a file that should be untouched and leaves out the one written
        // over. The comparison ignores case: for "run1" with Yes, No, Run1 holds the new save and
        // is skipped, while Run0 must equal old0.
        if (k.run1Kept && (!k.written || strcasecmp(k.name, "Run1") != 0)) {
            EXPECT_EQ(dir.ReadFile("Maps/Campaign/Save/Run1.CMP"), old1) << "left whole";
        }
        if (k.run0Kept && (!k.written || strcasecmp(k.name, "Run0") != 0)) {
            EXPECT_EQ(dir.ReadFile("Maps/Campaign/Save/Run0.CMP"), old0) << "left whole";
        }
        plat::DeleteFile(dir.path() + "\\Maps\\Campaign\\Save\\Run0.CMP");
        plat::DeleteFile(dir.path() + "\\Maps\\Campaign\\Save\\Run1.CMP");
    }
}

// A stock campaign from the set-up's list: the local side it stores is the
// player's seat and takes the callsign, its tribe stays the file's.
TEST_F(CampaignDialogsTest, AStockCampaignSeatsThePlayer)
{
    SmallCampaign(2);
    g_campaign.sides[1].Init();
    g_campaign.sides[1].faction = 5;
    g_campaign.sides[1].SetName("");
    ASSERT_EQ(g_campaign.Save(dir.path() + "\\Maps\\Campaign\\Small", "Camp"), 1);
    // Altered after saving, so the final name can come neither from memory nor from the file, only
    // from the callsign.
    g_campaign.sides[1].SetName("Someone");
    g_callsign = "Marauder";
    UiDriver d;
    d.Until([] { return Active<CCampaignDialog>() && SkinOpen(); }, 3000, "set-up")
        .Do([] {
            EXPECT_EQ(Rows(kSetupCampaignList), std::vector<std::string>{"Small"});
            EXPECT_EQ(List(kSetupCampaignList)->GetItemData(0), 0u) << "stock";
        })
        .ClickRow(kSetupCampaignList, 0)
        .Until([] { return ui::Dialog::Active()->Item(kSetupConfirm)->IsVisible(); }, 3000, "confirm")
        .Do([] { EXPECT_FALSE(ui::Dialog::Active()->Item(kSetupTribeList)->IsVisible()) << "the file's tribe"; })
        .Click(kSetupConfirm);
    EXPECT_EQ(Screens().Run(screen::kCampaignSetupDialog), 1);
    EXPECT_EQ(g_campaign.sides[1].GetName(), "Marauder");
    EXPECT_EQ(g_campaign.sides[1].faction, 5);
    EXPECT_EQ(g_playerTable[1].GetName(), "Marauder");
    // The fixture starts with seat 0, so the 1 must have come from the loaded campaign's local
    // side.
    EXPECT_EQ(g_localPlayer, 1);
    EXPECT_EQ(g_appState, kStateEnterCampaign);
}

TEST_F(CampaignDialogsTest, AFailedLoadSaysSoAndKeepsTheRunningCampaign)
{
    SmallCampaign(8);
    ASSERT_EQ(g_campaign.Save(dir.path() + "\\Maps\\Campaign\\Save\\Good", "Camp"), 1);
    dir.WriteFile("Maps/Campaign/Save/Bad.CMP", "garbage");
    g_campaign.difficulty = 1;
    const std::vector<uint8_t> running = g_campaign.StoreImage();
    const std::vector<std::string> names = CampaignNamesIn(CampaignSaveFolder());
    // The search order is not fixed, so the row of Bad is looked up. With two files the other row
    // is 1 - bad.
    const int bad = names[0] == "Bad" ? 0 : 1;
    UiDriver d;
    d.Wait(20)
        .ClickRow(kLcList, bad)
        .Click(kLcLoad)
        .Wait(20)
        .Do([&] {
            EXPECT_TRUE(LogHas("Game Not Found"));
            EXPECT_TRUE(Active<CLoadCampaignDialog>()) << "still open";
            // The failed load must leave the running campaign as it was, including the difficulty
            // of 1 set above; the second try then loads 8 from Good.
            EXPECT_EQ(g_campaign.StoreImage(), running);
        })
        .ClickRow(kLcList, 1 - bad)
        .Click(kLcLoad);
    EXPECT_EQ(Screens().Run(screen::kLoadCampaignDialog), 1);
    EXPECT_EQ(g_campaign.difficulty, 8);
}

TEST_F(CampaignDialogsTest, TheShopSellsTheChosenTechnologyAndTakesItOffTheList)
{
    g_moduleCatalog.Fill();
    for (const char* panel : {"pd25ltb", "pd25rtb", "pd11bsb"}) clips[std::string(panel) + ".avi"] = {4, 40, 30, 20};
    g_localPlayer = 1;
    CPlayer& me = GetPlayer(1);
    me.Init();
    me.SetFaction(2);
    // With no technology owned, what the shop sells is not cut short by earlier purchases, and the
    // bit checked after buying cannot have been set before.
    std::fill(std::begin(me.technology), std::end(me.technology), 0);
    me.credits = 999999;
    int first = 0, listed = 0;
    UiDriver d;
    // Selected() is 0 while no line is chosen. The shop picks its first entry by itself, so the
    // wait ends without a click.
    d.Until([] { return Active<CBuyTechDialog>() && Active<CBuyTechDialog>()->Selected() != 0; }, 5000, "first entry")
        .Do([&] {
            first = Active<CBuyTechDialog>()->Selected();
            listed = List(kTsList)->Count();
            EXPECT_EQ(first, int(List(kTsList)->GetItemData(0)));
        })
        .Click(kTsBuy)
        .Wait(20)
        .Do([&] {
            EXPECT_EQ(List(kTsList)->Count(), listed - 1);
            EXPECT_EQ(me.credits, 999999 - TechnologyPrice(first));
            // Technologies are kept as one bit each, eight to an element: number 13 would be
            // element 1, bit 5.
            EXPECT_TRUE(me.technology[first >> 3] >> (first & 7) & 1);
            EXPECT_EQ(Active<CBuyTechDialog>()->Selected(), 0);
            EXPECT_EQ(sounds.back().id, 0);
            // The screen shows a tenth of the stored credits, cut to a whole number: 999999 would
            // read 99999.
            EXPECT_EQ(ui::Dialog::Active()->Item(kTsCredits)->Text(), std::to_string(me.credits / 10));
        })
        .Click(kTsBuy)   // nothing chosen
        .Wait(20)
        .Do([&] { EXPECT_EQ(sounds.back().id, 13); })
        .Click(kTsExit);
    EXPECT_EQ(Screens().Run(screen::kBuyTechDialog), 0);
    EXPECT_EQ(d.Pending(), 0u);
}

// The shop opened by the campaign map's "buy tech" in an own zone: after a
// line of one category is chosen and the category is switched, the pane
// and the purchase follow the line the list highlights; the price comes out
// of the zone's treasury, and a treasury of exactly the price is enough.
TEST_F(CampaignDialogsTest, TheShopFromTheMapBuysTheHighlightedLineWithTheZonesCredits)
{
    g_moduleCatalog.Fill();
    for (const char* panel : {"pd25ltb", "pd25rtb", "pd11bsb"}) clips[std::string(panel) + ".avi"] = {4, 40, 30, 20};
    SmallCampaign(4);
    CCampaign& c = g_campaign;
    CPlayer& side = c.sides[c.localSide];
    side.Init();
    side.SetFaction(2);
    std::fill(std::begin(side.technology), std::end(side.technology), 0);
    c.CopySidesOut();
    const std::vector<int> chassis = OfferedTechnologies(side, 0, 2), weapons = OfferedTechnologies(side, 1, 2);
    ASSERT_GE(chassis.size(), 2u);
    ASSERT_GE(weapons.size(), 2u);
    const int chosen = chassis[1], shown = weapons[1];
    // If the prices were equal, the treasury and the cost text could not show which of the two was
    // charged.
    ASSERT_NE(TechnologyPrice(chosen), TechnologyPrice(shown));
    c.currentZone = 5;
    c.zones[5].owner = c.localSide;
    // Exactly the price, the limit case: the purchase must be allowed and leave 0.
    c.zones[5].treasury = TechnologyPrice(shown);
    // A lambda and not a stored pointer, because the dialog does not exist yet when the steps are
    // queued.
    auto shop = [] { return Active<CBuyTechDialog>(); };
    auto category = [] { return dynamic_cast<ui::ComboBoxControl*>(ui::Dialog::Active()->Item(kTsCategory)); };
    UiDriver d;
    d.Until([&] { return shop() && shop()->Selected() != 0; }, 5000, "the shop's first line")
        .ClickRow(kTsList, 1)
        .Wait(20)
        .Do([&] { EXPECT_EQ(shop()->Selected(), chosen); })
        .Click(kTsCategory)
        .Wait(20)
        .Do([&] {
            ASSERT_TRUE(category()->Dropped());
            const plat::Rect weapon = category()->RowRect(1);
            // A click in the middle of the row, as a player would make it, sends the change of
            // category through the dialog's own handling. The click is posted, hence the wait
            // before the next checks.
            PostClick((weapon.left + weapon.right) / 2, (weapon.top + weapon.bottom) / 2);
        })
        .Wait(20)
        .Do([&] {
            ASSERT_EQ(category()->GetCurSel(), 1);
            EXPECT_EQ(List(kTsList)->GetCurSel(), 1);
            // Row 1 stays highlighted while the list is refilled, so the pane must move from
            // chassis[1] to weapons[1] and not keep the technology chosen earlier.
            EXPECT_EQ(shop()->Selected(), shown) << "the pane shows the highlighted line";
            EXPECT_EQ(ui::Dialog::Active()->Item(kTsCost)->Text(),
                      "cost: " + std::to_string(TechnologyPrice(shown) / 10));
            EXPECT_EQ(ui::Dialog::Active()->Item(kTsDescription)->Text(), g_moduleCatalog.Entry(shown).description);
        })
        .Click(kTsBuy)
        .Wait(20)
        .Do([&] {
            EXPECT_EQ(sounds.back().id, 0) << "credits equal to the price buy it";
            EXPECT_EQ(ui::Dialog::Active()->Item(kTsCredits)->Text(), "0");
            EXPECT_EQ(shop()->Selected(), 0);
        })
        .Click(kTsExit);
    CampaignMapScreen map(c);
    // Returns when the shop is left; the zone's treasury is checked after that.
    map.RunButton(campmap::kBtnBuyTech);
    EXPECT_EQ(d.Pending(), 0u);
    EXPECT_EQ(c.zones[5].treasury, 0) << "the price is taken from the zone's treasury";
    EXPECT_TRUE(side.technology[shown >> 3] >> (shown & 7) & 1);
    // The line chosen before the switch must not have been bought along with the other or in its
    // place.
    EXPECT_FALSE(side.technology[chosen >> 3] >> (chosen & 7) & 1);
}

TEST_F(CampaignDialogsTest, TheEventDialogTellsTheNewsAndSavesTheZone)
{
    SmallCampaign(4);
    g_campaign.currentZone = 5;
    g_campaign.zones[5].owner = g_campaign.localSide;
    g_campaign.zones[5].treasury = 50000;
    g_campaign.pendingEvent = kEventGold;
    // Replaces the plain text that SmallCampaign wrote with a real battlefield, since the event
    // has to load and change the zone.
    WriteBattlefield("Maps/Campaign/Save", "Camp05.BFD", 2, [] {});
    const std::string before = dir.ReadFile("Maps/Campaign/Save/Camp05.BFD");
    UiDriver d;
    d.Wait(20)
        .Do([] {
            EXPECT_EQ(ui::Dialog::Active()->Item(kEvPicture)->Text(), "CM_EVENT02");
            EXPECT_NE(ui::Dialog::Active()->Item(kEvText)->Text().find("crates of gold"), std::string::npos);
            EXPECT_FALSE(ui::Dialog::Active()->Item(kEvAccept)->IsVisible()) << "no offer";
        })
        .Click(kEvExit);
    EXPECT_EQ(Screens().Run(screen::kCampaignEventDialog), 0);
    // -1 stands for no pending event, so the same news is not told twice.
    EXPECT_EQ(g_campaign.pendingEvent, -1);
    EXPECT_NE(dir.ReadFile("Maps/Campaign/Save/Camp05.BFD"), before) << "the crates are in the zone's file";
}

// News in an own zone under attack: the zone is saved with its news and
// the attack still waits for its battle; no attacker comes with the news.
TEST_F(CampaignDialogsTest, AnEventInAZoneUnderAttackBringsNoAttacker)
{
    SmallCampaign(4);
    g_campaign.currentZone = 5;
    g_campaign.zones[5].owner = g_campaign.localSide;
    // Side 2 is already attacking zone 5 and also owns zone 6 with a full treasury, so an attacker
    // brought by the event would have something to draw on. An unchanged 80000 shows that none
    // was.
    g_campaign.zones[5].attacker = 2;
    g_campaign.zones[6].owner = 2;
    g_campaign.zones[6].treasury = 80000;
    g_campaign.sides[2].Init();
    g_campaign.sides[2].faction = 4;
    g_campaign.sides[2].controller = 3;
    g_campaign.pendingEvent = kEventGold;
    WriteBattlefield("Maps/Campaign/Save", "Camp05.BFD", 2, [] {});
    UiDriver d;
    d.Wait(20).Click(kEvExit);
    EXPECT_EQ(Screens().Run(screen::kCampaignEventDialog), 0);
    EXPECT_EQ(g_campaign.zones[5].attacker, 2);
    EXPECT_EQ(g_campaign.zones[6].treasury, 80000) << "nothing levied";
    // Reads the saved zone back into the game's tables, so the units checked below are those in
    // the file and not leftovers in memory.
    ASSERT_EQ(g_gameDoc.LoadBattlefield(dir.path() + "\\Maps\\Campaign\\Save\\Camp05.BFD", "x"), 1);
    // Ids start at 1 and the highest is included; slots in between may be empty and give null.
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (const CUnit* u = g_unitTable.GetSlot(id)) {
            EXPECT_NE(u->player_id, 1) << "a unit of the attacker's place";
        }
}

}  // namespace
