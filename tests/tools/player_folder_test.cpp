// A read-only copy of the generated data set layered over a player's folder,
// as start-up layers them: a battle saved and loaded through the pop-ups, a
// design saved on the vehicle screen and bought in the battle, a
// battlefield saved in the editor and played, a campaign set up, saved and
// loaded through its pop-ups, the roster saved and the sample booster
// installed.  Every file lands in the player's folder, the data set keeps
// every byte, and each is read back from where it landed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "campaign/campaign.h"
#include "campaign/campaign_dialogs.h"
#include "frontend/booster.h"
#include "frontend/design_screens.h"
#include "frontend/editor_dialogs.h"
#include "frontend/editor_files.h"
#include "frontend/save_load.h"
#include "frontend/setup_fixture.h"
#include "modules/module_catalog.h"
#include "shell/player_files.h"
#include "support/data_files.h"
#include "support/editor_battlefield.h"
#include "tools/battle_runner.h"
#include "units/unit.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/unit_table.h"
#include "units/vehicle.h"

namespace {

namespace fs = std::filesystem;

// The copy of the data set and the player's folder lie side by side in one temporary directory, so
// a test can tell by path which of the two a file landed in. The tests change process-wide state
// (the player layer, the campaign, the catalogue), which the destructor puts back for whichever
// test comes next.
class PlayerFolderTest : public SetupFixture {
protected:
    PlayerFolderTest() { RegisterCampaignScreens(); }
    // Runs before the base class is torn down, while the temporary directory still exists. It also
    // runs after a skip or a failed ASSERT, so nothing here may rely on the test having got to its
    // end.
    ~PlayerFolderTest() override
    {
        plat::SetPlayerLayer("", "");
        SetBoosterSourceFolders({});
        g_campaign.DeleteLiftedUnits();
        g_unitCatalog.Clear();
        g_appState = kStateMainMenu;
        g_gameMode = kModeSingle;
        // The copy is read-only; the temporary folder must go.
        std::error_code ec;
        // The error_code forms keep this from throwing out of a destructor. After a skipped test
        // there is no copy, so the iterator sets ec and the loop body never runs.
        for (auto it = fs::recursive_directory_iterator(Data(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
        // The walk visits what lies below the root but not the root itself, which needs its write
        // bit back too before its entries can be removed.
        fs::permissions(Data(), fs::perms::owner_write, fs::perm_options::add, ec);
    }

    std::string Data() const { return dir.Join("data"); }
    std::string Mine(const std::string& relative) const { return dir.PlayerDir() + "/" + relative; }

    // What the steps read: the stock battlefields and terrain sets, the
    // campaign's stock battlefields, the designs, the sample booster.
    void CopyDataSet()
    {
        const fs::path from(kDataDir), to(Data());
        for (const auto& f : fs::recursive_directory_iterator(from)) {
            const fs::path rel = fs::relative(f.path(), from);
            const std::string top = rel.begin()->string();
            // rfind(prefix, 0) gives 0 just when the path starts with the prefix, so
            // "Units/Art/X.AVI" is left out while "Units/X.UNV" is taken. With saved campaigns and
            // unit art missing from the copy, the files looked for there later must come from the
            // steps of the test.
            const bool wanted = (top == "Maps" && rel.generic_string().rfind("Maps/Campaign/Save", 0) != 0) ||
                                (top == "Units" && rel.generic_string().rfind("Units/Art", 0) != 0) ||
                                top == "Booster" || rel.generic_string() == "UI/grid140.pcx";
            if (!wanted || !f.is_regular_file()) continue;
            // Directories are skipped as entries, so each file makes its own parents. A folder
            // without wanted files does not appear in the copy.
            fs::create_directories((to / rel).parent_path());
            fs::copy_file(f.path(), to / rel);
        }
        // Write permission goes only after the last file is copied, since a read-only directory
        // would take no new ones. Directories lose it as well as files, which stops the creation
        // of files and not just their overwriting.
        for (auto it = fs::recursive_directory_iterator(to); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::remove);
    }
    // Full path to whole content for each regular file. Comparing two of these maps shows an
    // added, a removed or a changed file alike; an added empty directory would not show.
    std::map<std::string, std::string> DataSetBytes() const
    {
        std::map<std::string, std::string> files;
        for (const auto& f : fs::recursive_directory_iterator(Data())) {
            if (!f.is_regular_file()) continue;
            std::ifstream in(f.path(), std::ios::binary);
            files[f.path().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    }
    // Null while no dialog is open or the active one is of another type, which lets the driver's
    // steps poll it until the wanted pop-up is there.
    template <typename T>
    static T* Active()
    {
        return dynamic_cast<T*>(ui::Dialog::Active());
    }
    // The first row with exactly this text, or -1 when there is none or the control is no list
    // box. A dialog must be active.
    static int RowOf(int listId, const std::string& text)
    {
        auto* list = dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(listId));
        for (int i = 0; list && i < list->Count(); ++i)
            if (list->GetText(i) == text) return i;
        return -1;
    }
};

TEST_F(PlayerFolderTest, NothingTheGameWritesTouchesTheDataSet)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    CopyDataSet();
    // Taken before the player's folder is layered in, so that the comparison at the end covers
    // every later step.
    const auto before = DataSetBytes();
    const std::string data = Data();
    plat::ClearMessageBoxLog();
    InstallPlayerFolder(data, dir.PlayerDir());
    SetSkinDirectories(data, data);
    HeadlessBattle battle(data);
    SetSkinSoundPlayer([](int, int, int, int, int) { return 0; });
    // Listed before anything is saved, as the count to measure the editor's new battlefield
    // against.
    const std::vector<std::string> stock = EditorBattlefieldNames();
    ASSERT_FALSE(stock.empty());

    // A battle saved and loaded through the pop-ups.
    std::string error;
    ASSERT_TRUE(battle.Load(data + "/Maps/" + stock[0] + ".BFD", &error)) << error;
    // The steps are queued first and play while Run below keeps the pop-up open, so their lambdas
    // may use the active dialog.
    UiDriver save;
    save.Until([] { return Active<CSaveGameDialog>() != nullptr; }, 1000, "the save pop-up")
        .Do([] { ui::Dialog::Active()->Item(kSaveName)->SetText(""); })
        .Click(kSaveName)
        .Type("Evening")
        .Click(kSaveButton);
    EXPECT_EQ(Screens().Run(screen::kSaveGameDialog), 1);
    EXPECT_TRUE(fs::exists(Mine("Maps/Save/Evening.BFD")));
    // Drops the battle in memory, so that the name checked after loading has to come from the
    // saved file.
    g_gameDoc.ResetForNewGame();
    UiDriver load;
    load.Until([] { return Active<CLoadGameDialog>() != nullptr; }, 1000, "the load pop-up")
        .Do([] { ASSERT_GE(RowOf(kLoadList, "Evening"), 0); })
        .Do([] { dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(kLoadList))->SetCurSel(RowOf(kLoadList, "Evening")); })
        .Click(kLoadButton);
    EXPECT_EQ(Screens().Run(screen::kLoadGameDialog), 1);
    EXPECT_EQ(g_gameDoc.name, "EVENING");
    EXPECT_GT(g_map.GetWidth(), 0);

    // A design saved on the vehicle screen and bought in that battle.
    for (int id = 1; id < CModuleCatalog::kLocatedIds; ++id) {
        CModuleInfo& entry = g_moduleCatalog.Entry(id);
        entry.artFound = entry.artLocal = entry.movieName.empty() ? 0 : 1;
        if (!entry.movieName.empty()) {
            std::string lower = entry.movieName;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            clips[lower] = {6, 80, 50, 20};
        }
    }
    for (const char* panel : {"pd25ltb", "pd25rtb", "pd11bsb"}) clips[std::string(panel) + ".avi"] = {4, 40, 30, 20};
    const int local = g_localPlayer;
    g_localPlayer = 0;
    g_playerTable[0].Init();
    std::string design;
    // This variable does not hide the namespace used in screen::kBoosterDialog below: a name
    // before :: is looked up among namespaces, types and templates only.
    UiDriver screen;
    const auto active = [] { return dynamic_cast<CDesignDialog*>(ui::Dialog::Active()); };
    screen.Until([&] { return active() && active()->Skin().m_finished == 1 && active()->ShownModule() != 0; }, 5000,
                 "the vehicle screen")
        .ClickRow(kDsAvailable, 0)
        .Click(kDsAdd)
        .Wait(100)
        .ClickRow(kDsAvailable, 0)
        .Click(kDsAdd)
        .Until([&] { return active()->Item(kDsSave)->IsVisible(); }, 2000, "the save panel")
        .Do([&] { design = active()->Item(kDsDesignCombo)->Text(); })
        .Click(kDsSave)
        .Wait(100)
        .Click(kDsAbort);
    {
        CVehicleDesignDialog dialog;
        EXPECT_EQ(dialog.RunModal(), 1);
    }
    ASSERT_FALSE(design.empty());
    EXPECT_TRUE(fs::exists(Mine("Units/" + design + ".UNV")));
    g_localPlayer = local;
    g_appState = kStateBattle;
    CPlayer& buyer = GetPlayer(1);
    buyer.credits = 500000;
    // Built after the design was saved, so that the catalogue can take it in before the purchase.
    g_unitCatalog.Build();
    const int units = g_unitTable.CountLiveUnits(1);
    const int bought = BuyUnit(design, 1);
    ASSERT_GT(bought, 0) << design;
    EXPECT_EQ(g_unitTable.CountLiveUnits(1), units + 1);
    EXPECT_EQ(g_unitTable.GetSlot(bought)->player_id, 1);

    // A design of a stock name stands in for the stock one; deleting it on
    // the design screen brings the stock one back, which itself cannot be
    // deleted.
    std::string stockDesign;
    // Reads the copy directly and not through the layer, so only a stock design can be picked.
    // Which one is left to the directory order; any will do.
    for (const auto& f : fs::directory_iterator(data + "/Units"))
        if (f.path().extension() == ".UNV") stockDesign = f.path().stem().string();
    ASSERT_FALSE(stockDesign.empty());
    const std::string stockBytes = dir.ReadFile("data/Units/" + stockDesign + ".UNV");
    {
        // A vehicle with a single module, so that its file differs from the stock design whose
        // name it takes.
        CVehicle mine;
        ASSERT_NE(mine.AddModule(1), 0);
        ASSERT_EQ(SaveUnitFile(stockDesign, stockDesign, mine), 1);
    }
    const std::string mineBytes = dir.ReadFile("player/Units/" + stockDesign + ".UNV");
    ASSERT_FALSE(mineBytes.empty());
    EXPECT_NE(mineBytes, stockBytes);
    const std::vector<std::string> names = DesignFileNames(DesignKind::Vehicle);
    EXPECT_EQ(std::count(names.begin(), names.end(), stockDesign), 1);
    EXPECT_TRUE(DeleteDesign(DesignKind::Vehicle, stockDesign));
    EXPECT_FALSE(fs::exists(Mine("Units/" + stockDesign + ".UNV")));
    std::vector<uint8_t> read;
    // Asks by the data set's path through the platform layer. With the player's file deleted, the
    // same path must give the stock bytes again.
    ASSERT_TRUE(plat::ReadWholeFile(data + "\\Units\\" + stockDesign + ".UNV", read));
    EXPECT_EQ(std::string(read.begin(), read.end()), stockBytes);
    EXPECT_FALSE(DeleteDesign(DesignKind::Vehicle, stockDesign));

    // A battlefield saved in the editor, listed once beside the stock ones
    // and played.
    MakeEditorBattlefield("Made in the editor.");
    ASSERT_EQ(EditorSaveAs("Made Here"), EditorFileResult::Written);
    EXPECT_TRUE(fs::exists(Mine("Maps/Made Here.bfd")));
    std::vector<std::string> listed = EditorBattlefieldNames();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Made Here"), 1);
    // One more than at the start: Evening went to Maps/Save and does not count here.
    EXPECT_EQ(listed.size(), stock.size() + 1);
    g_appState = kStateMainMenu;
    // The path names the data set, but the file exists only in the player's folder, so this loads
    // only if the layer redirects reads.
    ASSERT_TRUE(battle.Load(data + "/Maps/Made Here.bfd", &error)) << error;
    EXPECT_EQ(g_gameDoc.briefing, "Made in the editor.");
    ASSERT_TRUE(battle.SetUpWithIdleSide(1, 1, kControllerAiFirst));
    battle.Run(500);
    EXPECT_GT(g_unitTable.CountLiveUnits(2), 0);

    // A campaign set up, saved and loaded through its pop-ups.
    g_appState = kStateMainMenu;
    g_campaign.tribeCount = 3;
    g_campaign.zoneCount = 16;
    g_campaign.difficulty = 3;
    CCampaign::SetClock([] { return 400000; });
    g_campaign.NewCampaign();
    EXPECT_TRUE(fs::exists(Mine("Maps/Campaign/Save/" + g_campaign.ZoneEntryName(0))));
    const std::vector<uint8_t> campaign = g_campaign.StoreImage();
    UiDriver campaignSave;
    campaignSave.Wait(20)
        .Do([] { ui::Dialog::Active()->Item(kCampSaveName)->SetText("Long War"); })
        .Click(kCampSaveSave);
    EXPECT_EQ(Screens().Run(screen::kSaveCampaignDialog), 1);
    EXPECT_TRUE(fs::exists(Mine("Maps/Campaign/Save/Long War.CMP")));
    // A value other than the saved 3, so that the check after loading cannot pass on what was left
    // in memory.
    g_campaign.difficulty = 9;
    UiDriver campaignLoad;
    campaignLoad.Wait(20)
        .Do([] { dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(kLcList))->SetCurSel(RowOf(kLcList, "Long War")); })
        .Click(kLcLoad);
    EXPECT_EQ(Screens().Run(screen::kLoadCampaignDialog), 1);
    EXPECT_EQ(g_campaign.difficulty, 3);
    CCampaign::SetClock(nullptr);

    // The roster.
    g_playerRoster.Load(data, "Tester");
    ASSERT_TRUE(g_playerRoster.Save());
    EXPECT_TRUE(fs::exists(Mine("players/recent.dta")));

    // The sample booster, its clips where the catalogue finds them.
    SetBoosterSourceFolders({data + "/Booster"});
    std::vector<std::string> lines;
    UiDriver booster;
    booster.Until([] { return Active<CBoosterDialog>() && Active<CBoosterDialog>()->Skin().m_finished == 1; }, 5000,
                  "the booster screen")
        .Click(kBoosterInstall)
        .Do([&] {
            // The lines are copied out before the confirm click, while the list still exists.
            auto* list = dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(kBoosterList));
            for (int i = 0; i < list->Count(); ++i) lines.push_back(list->GetText(i));
        })
        .Click(kBoosterConfirm);
    EXPECT_EQ(Screens().Run(screen::kBoosterDialog), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Complete");
    for (const char* file : {"Maps/Scrap Yard.BFD", "Units/Road Warden.UNV", "Units/Art/GCVANT.AVI"})
        EXPECT_TRUE(fs::exists(Mine(file))) << file;
    // Looks the art up anew, replacing the flags set by hand for the vehicle screen, now that the
    // booster has brought a real clip.
    g_moduleCatalog.LocateAllArt();
    EXPECT_EQ(plat::ResolvePath(g_moduleCatalog.Entry(2).GetArtPath()), Mine("Units/Art/GCVANT.AVI"));

    SetSkinSoundPlayer(nullptr);
    EXPECT_EQ(DataSetBytes(), before);
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty log.
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << plat::MessageBoxLog().front();
}

}  // namespace
