// The vehicle and warrior design screens over real modules and a temporary
// design folder: names, files, statistics, the save panel, the preview,
// and a design built with the mouse that a battle then offers.
#include "setup_fixture.h"

#include <SDL.h>

#include <filesystem>
#include <memory>

#include "frontend/design_screens.h"
#include "frontend/settings_screens.h"
#include "modules/module_catalog.h"
#include "modules/module_services.h"
#include "support/disk_failure.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

// Module services over a data folder; module art is loaded only when asked.
class FolderServices : public ModuleServices {
public:
    // Read at each call rather than cached, so a test that assigns dataDir later redirects both
    // folders without installing a new service.
    std::string DataDir() override { return dataDir; }
    std::string MediaDir() override { return dataDir; }
    // While loadArt is false the && stops before the base loader is called, so the caller is told
    // there is no animation and this override opens no file.
    bool LoadAnimation(CAnimPix& anim, const std::string& path, int directions, int frames, int flags) override
    {
        return loadArt && ModuleServices::LoadAnimation(anim, path, directions, frames, flags);
    }
    std::string dataDir;
    bool loadArt = false;
};

// Catalogue ids the tests use.
enum : int {
    // The ids lie in the class ranges checked further down: the Sedan in vehicle class 0 (1 to
    // 32), both turrets in vehicle class 1 (100 to 149), and the three warrior kinds in warrior
    // class 0 (300 to 344).
    kSedan = 1,            // General, price 6000
    kHvyMGTurret = 100,    // any tribe, price 1000
    kMinigunTurret = 105,  // any tribe
    kBikerHero = 315,      // Boss: a unique kind (negative price)
    kBikerShotgun = 311,   // Biker kind
    kRecon = 316,          // Enforcer kind, price 2000
};

TEST(DesignNames, TypedTextBecomesAFileNameOrNothing)
{
    // An empty name means the text was refused. The ending is dropped whatever its case, but other
    // dots stay, as in "Mk.2 Tank". A separator or colon refuses the whole text instead of being
    // cut out: "../x" does not become "x".
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"Recon1", "Recon1"},
        {"Recon1.unw", "Recon1"},
        {"Tank.UNV", "Tank"},
        {"Mk.2 Tank", "Mk.2 Tank"},
        {"../x", ""},
        {"..", ""},
        {"a/b", ""},
        {"a\\b", ""},
        {"C:x", ""},
        {"", ""},
        {"   ", ""},
        {".UNV", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DesignNameFromText(c.text), c.name) << c.text;
}

TEST(DesignNames, DefaultNameTakesTheFirstFreeNumberWhateverTheCase)
{
    EXPECT_EQ(DefaultDesignName("Recon", {}), "Recon1");
    EXPECT_EQ(DefaultDesignName("Recon", {"Recon1"}), "Recon2");
    // Taken numbers are matched without case, so 1 and 2 are gone; 4 is taken too, but the gap at
    // 3 is used rather than one above the highest.
    EXPECT_EQ(DefaultDesignName("Recon", {"RECON1", "recon2", "Recon4"}), "Recon3");
    // Numbers are counted per stem, so Recon1 does not push Sedan on to 2.
    EXPECT_EQ(DefaultDesignName("Sedan", {"Recon1"}), "Sedan1");
    std::vector<std::string> all;
    // The numbering ends at 10000. With Gyro1 to Gyro10000 all taken the answer is Gyro10000,
    // which is itself in the list, so at this limit the result is not a free name.
    for (int n = 1; n <= 10000; ++n) all.push_back("Gyro" + std::to_string(n));
    EXPECT_EQ(DefaultDesignName("Gyro", all), "Gyro10000");
}

TEST(DesignScreen, SaveOpensOnlyForAChangedCompleteNamedDesignOnceOpen)
{
    // The four conditions are packed into bits 0 to 3, so the loop walks all 16 combinations. Only
    // 15, binary 1111, may open the button; 7, for example, is everything but an opened screen and
    // must not.
    for (int bits = 0; bits < 16; ++bits) {
        const bool changed = bits & 1, buildable = bits & 2, named = bits & 4, opened = bits & 8;
        EXPECT_EQ(SaveButtonOpens(changed, buildable, named, opened), bits == 15) << bits;
    }
}

TEST(DesignScreen, PreviewAngleTurnsInStepsOfFourAndWraps)
{
    int angle = 0;
    // Each step feeds the next, so ASSERT stops at the first wrong angle. The 63 calls reach 4 *
    // 63 = 252, and the 64th gives 0 instead of 256, making a full turn 64 steps.
    for (int tick = 1; tick < 64; ++tick) {
        angle = NextPreviewAngle(angle);
        ASSERT_EQ(angle, 4 * tick);
    }
    EXPECT_EQ(angle, 252);
    EXPECT_EQ(NextPreviewAngle(angle), 0);
}

TEST(DesignScreen, ModuleClassesCoverTheirIdRanges)
{
    // Both ends of a range are inclusive.
    const struct {
        DesignKind kind;
        int moduleClass, first, last;
    } cases[] = {
        {DesignKind::Vehicle, 0, 1, 32},    {DesignKind::Vehicle, 1, 100, 149}, {DesignKind::Vehicle, 2, 200, 215},
        {DesignKind::Warrior, 0, 300, 344}, {DesignKind::Warrior, 1, 400, 444},
    };
    for (const auto& c : cases) {
        const ModuleIdRange r = ModuleClassRange(c.kind, c.moduleClass);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
    // Warriors have no class 2. An empty range is expressed by first being above last, so a loop
    // from first to last runs zero times.
    EXPECT_GT(ModuleClassRange(DesignKind::Warrior, 2).first, ModuleClassRange(DesignKind::Warrior, 2).last);
}

// Shared ground for the dialog tests: module services over the temporary folder, a freshly filled
// module catalogue, and a cleared player 0 and unit catalogue. The helpers work on whichever
// dialog is active, so those that touch controls belong inside UiDriver steps, which run while
// RunModal is going.
class DesignScreenTest : public SetupFixture {
protected:
    DesignScreenTest()
    {
        auto folder = std::make_unique<FolderServices>();
        // Ownership moves into SetModuleServices below, so the raw pointer is taken first; through
        // it a test can still change dataDir and loadArt.
        services = folder.get();
        // Set before the services are installed, so no lookup can see an empty folder name.
        services->dataDir = dir.path();
        SetModuleServices(std::move(folder));
        g_moduleCatalog.Fill();
        // Every module with a movie is offered, its clip served by the fake.
        for (int id = 1; id < CModuleCatalog::kLocatedIds; ++id) {
            CModuleInfo& entry = g_moduleCatalog.Entry(id);
            // Overwrites whatever Fill() put there, so what the screens offer depends on the movie
            // name alone and not on art files present on the machine.
            entry.artFound = entry.artLocal = entry.movieName.empty() ? 0 : 1;
            if (entry.artFound) clips[Lower(entry.movieName)] = {6, 80, 50, 20};
        }
        for (const char* panel : {"pd25ltb", "pd25rtb", "pd11bsb"}) clips[std::string(panel) + ".avi"] = {4, 40, 30, 20};
        // Drops any tribe an earlier test gave player 0. The warrior screen test relies on
        // starting without one.
        g_playerTable[0].Init();
        g_localPlayer = 0;
        g_unitCatalog.Clear();
        // Some tests compare the whole log or count its entries, so messages from earlier tests
        // must be gone.
        plat::ClearMessageBoxLog();
    }
    // Undoes the constructor's changes to global state. The catalogue is filled again while these
    // services are still installed, and the services go last.
    ~DesignScreenTest() override
    {
        g_unitCatalog.Clear();
        g_playerTable[0].Init();
        g_moduleCatalog.Fill();
        SetModuleServices(nullptr);
    }
    static std::string Lower(std::string s)
    {
        // std::tolower is undefined for negative values, which a plain char may hold, hence the
        // cast to unsigned char first.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    // The file name must carry its ending: .UNW for a warrior, .UNV for a vehicle.
    std::string DesignPath(const std::string& file) const { return dir.path() + "/Units/" + file; }
    // AddModule returns 0 on refusal. The check is EXPECT because gtest's ASSERT macros need a
    // void function, so a refused kind is reported and the warrior is still returned.
    static std::unique_ptr<CWarrior> Warrior(int kind)
    {
        auto w = std::make_unique<CWarrior>();
        EXPECT_NE(w->AddModule(kind), 0);
        w->Recalculate();
        return w;
    }
    // Modules go in one by one in the listed order, and callers put the chassis first.
    // Recalculate() comes after the last one so that the figures cover the finished set.
    static std::unique_ptr<CVehicle> Vehicle(std::initializer_list<int> types)
    {
        auto v = std::make_unique<CVehicle>();
        for (int t : types) EXPECT_NE(v->AddModule(t), 0) << t;
        v->Recalculate();
        return v;
    }
    // Null when no dialog is up or when another kind of dialog is on top, such as the callsign
    // screen. Text, ListOf and AddModule do not check for this, so wait for Opened() before using
    // them.
    CDesignDialog* Active() { return dynamic_cast<CDesignDialog*>(ui::Dialog::Active()); }
    bool Opened()
    {
        CDesignDialog* d = Active();
        // Being on top is not enough: the skin must also have finished, and the screen must be
        // showing a module.
        return d && d->Skin().m_finished == 1 && d->ShownModule() != 0;
    }
    std::string Text(int id) { return Active()->Item(id)->Text(); }
    ui::ListBoxControl* ListOf(int id) { return dynamic_cast<ui::ListBoxControl*>(Active()->Item(id)); }
    // Rows are matched by the module id kept as item data, not by their text. The -1 for a missing
    // row is also used directly by tests to show that a module is not offered.
    int RowOf(int listId, int moduleId)
    {
        ui::ListBoxControl* list = ListOf(listId);
        for (int i = 0; i < list->Count(); ++i)
            if (int(list->GetItemData(i)) == moduleId) return i;
        return -1;
    }
    // Selects the available module and adds it, as a click on "^add mod" does.
    void AddModule(int moduleId)
    {
        const int row = RowOf(kDsAvailable, moduleId);
        // A failed ASSERT leaves this helper only, not the step that called it, so the steps after
        // it still run.
        ASSERT_GE(row, 0) << "module " << moduleId << " not offered";
        // Add() takes no argument and works on the list's selection, so the row has to be chosen
        // first.
        ListOf(kDsAvailable)->SetCurSel(row);
        Active()->Add();
    }
    // Sound 13 is the one these tests take as a refusal. The list keeps earlier sounds, so a test
    // clears it just before the action it wants to judge.
    bool HeardError() const
    {
        return std::any_of(sounds.begin(), sounds.end(), [](const PlayedSound& s) { return s.id == 13; });
    }

    // Not owned here; the installed services object belongs to SetModuleServices.
    FolderServices* services = nullptr;
};

TEST_F(DesignScreenTest, SaveListLoadAndDeleteRoundTripThroughTheFiles)
{
    GetPlayer(0).SetFaction(1);
    ASSERT_EQ(SaveUnitFile("Recon1", "Recon1", *Warrior(kRecon)), 1);
    ASSERT_EQ(SaveUnitFile("Boss", "Boss", *Warrior(kBikerHero)), 1);       // unique: negative cost
    ASSERT_EQ(SaveUnitFile("Greaser", "Greaser", *Warrior(kBikerShotgun)), 1);   // another tribe
    // The two kinds have different file endings, so this does not overwrite the warrior saved as
    // Recon1.
    ASSERT_EQ(SaveUnitFile("Recon1", "Recon1", *Vehicle({kSedan})), 1);     // a vehicle of that name
    // Three warrior files exist at this point, but the list leaves out Boss for its negative cost
    // and Greaser for its tribe.
    EXPECT_EQ(ListedDesigns(DesignKind::Warrior), std::vector<std::string>{"Recon1"});
    EXPECT_EQ(ListedDesigns(DesignKind::Vehicle), std::vector<std::string>{"Recon1"});
    // No file changes here; the same folder lists differently because the filter follows the
    // player's current tribe.
    GetPlayer(0).SetFaction(2);
    EXPECT_EQ(ListedDesigns(DesignKind::Warrior), std::vector<std::string>{"Greaser"});

    // A file outside the design folder is out of reach of a typed name.
    std::filesystem::create_directories(dir.path() + "/Units");
    // The copy makes "../x" lead to a real file, so the refusal below cannot be explained by there
    // being nothing to delete.
    std::filesystem::copy_file(DesignPath("Recon1.UNW"), dir.path() + "/x.UNW");
    EXPECT_FALSE(DeleteDesign(DesignKind::Warrior, "../x"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/x.UNW"));
    EXPECT_FALSE(DeleteDesign(DesignKind::Warrior, "Nobody"));

    // Looked up without regard to case, the extension the screen's own.
    EXPECT_TRUE(DeleteDesign(DesignKind::Warrior, "recon1"));
    EXPECT_FALSE(std::filesystem::exists(DesignPath("Recon1.UNW")));
    EXPECT_TRUE(std::filesystem::exists(DesignPath("Recon1.UNV")));
    // Boss and Greaser remain. Unlike ListedDesigns, this counts files without the tribe and cost
    // filters, which would leave one of them for tribe 2.
    EXPECT_EQ(DesignFileNames(DesignKind::Warrior).size(), 2u);
}

TEST_F(DesignScreenTest, StatisticsOfAVehicleAndAWarrior)
{
    const DesignStatistics v = UnitStatistics(*Vehicle({kSedan, kHvyMGTurret}));
    // Copied into vectors so that one comparison covers all rows and a failure prints both lists
    // whole.
    const std::vector<std::string> vehicleLabels(std::begin(v.labels), std::end(v.labels));
    const std::vector<std::string> vehicleValues(std::begin(v.values), std::end(v.values));
    EXPECT_EQ(vehicleLabels, (std::vector<std::string>{"structure:", "power:", "capacity:", "mass:", "movement:",
                                                       "sight:", "armor:"}));
    EXPECT_EQ(vehicleValues, (std::vector<std::string>{"180", "8.0 Kw", "400 kilo", "800 kilo", "two-wheel drive",
                                                       "96 meters", "25I, 25E, 20H, 10R"}));
    EXPECT_EQ(v.costLabel, "total cost:");
    // Costs are shown at a tenth of the catalogue price: (6000 + 1000) / 10 = 700.
    EXPECT_EQ(v.cost, "700");

    const DesignStatistics w = UnitStatistics(*Warrior(kRecon));
    const std::vector<std::string> warriorValues(std::begin(w.values), std::end(w.values));
    // The first row is the one whose label differs from the vehicle's "structure:"; the warrior
    // still fills seven values.
    EXPECT_EQ(w.labels[0], "health:");
    EXPECT_EQ(warriorValues, (std::vector<std::string>{"32", "1.5 Kw", "25 kilo", "70 kilo", "foot", "80 meters",
                                                       "20I, 20E, 20H, 15R"}));
    EXPECT_EQ(w.cost, "200");

    // A unique design shows what it costs, not a negative figure.
    EXPECT_EQ(UnitStatistics(*Warrior(kBikerHero)).cost.find('-'), std::string::npos);
}

TEST_F(DesignScreenTest, FirstWarriorKindNamesTheDesignAndASaveWithoutNameIsRefused)
{
    // Takes the first number, so the name proposed for a new Recon must be Recon2.
    ASSERT_EQ(SaveUnitFile("Recon1", "Recon1", *Warrior(kRecon)), 1);
    std::string named, classAfterAdd, saveShown, nameAfterClear;
    // The chain below only queues steps; they run inside dialog.RunModal(). Everything captured by
    // reference must therefore be declared before that call and outlive it, and results are
    // checked after it returns.
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the warrior screen")
        .Do([&] {
            EXPECT_EQ(GetPlayer(0).faction, 1) << "a warrior screen without tribe takes the Enforcer";
            EXPECT_EQ(RowOf(kDsAvailable, kBikerHero), -1) << "unique kinds are not offered";
            EXPECT_EQ(RowOf(kDsAvailable, kBikerShotgun), -1) << "other tribes' kinds are not offered";
            AddModule(kRecon);
            named = Text(kDsDesignCombo);
            EXPECT_EQ(Text(kDsFirstModule), "Recon\nLaser Pistol");
            // Adding a kind from class 0 moves the screen on to class 1, the modules a warrior can
            // take next.
            EXPECT_EQ(Active()->ModuleClass(), 1);
            EXPECT_EQ(Text(kDsStatValue0), "32");
        })
        .Until([&] { return Active()->Item(kDsSave)->IsVisible(); }, 2000, "the save panel")
        .Do([&] {
            // No name: nothing is written and the player is told.
            Active()->Item(kDsDesignCombo)->SetText("");
            Active()->Save();
            EXPECT_TRUE(LogHas("Invalid file name."));
            // Only the file written at the top of the test is there, so the nameless save left
            // nothing behind.
            EXPECT_EQ(DesignFileNames(DesignKind::Warrior), std::vector<std::string>{"Recon1"});
            // Read after the refused save. A missing name clears the screen, unlike a failed
            // write, after which the design stays.
            nameAfterClear = Text(kDsFirstModule);
        })
        .Click(kDsAbort);
    CWarriorDesignDialog dialog;
    // RunModal returns 1 when the screen is left through kDsAbort, so this also shows that the
    // queued steps reached their end.
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(named, "Recon2");
    EXPECT_EQ(nameAfterClear, "") << "the screen starts a new design after a save";
}

TEST_F(DesignScreenTest, RemovingDownToNothingReturnsToTheFirstClassAndAChassisStartsANewDesign)
{
    ASSERT_EQ(SaveUnitFile("Patrol", "Patrol", *Vehicle({kSedan, kHvyMGTurret})), 1);
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
        .Do([&] {
            auto* combo = dynamic_cast<ui::ComboBoxControl*>(Active()->Item(kDsDesignCombo));
            ASSERT_EQ(combo->Count(), 1);
            // LoadChosen() takes no argument, so both the selected row and the combo's text are
            // set to the design before the call.
            combo->SetCurSel(0);
            combo->SetText(combo->GetText(0));
            Active()->LoadChosen();
            EXPECT_EQ(Text(kDsFirstModule), "Sedan");
            // The chassis has its own field, kDsFirstModule, and is not a row here. The single row
            // is the turret.
            EXPECT_EQ(ListOf(kDsUnitModules)->Count(), 1);
            EXPECT_EQ(Text(kDsTotalCost), "700");
            // A chassis picked while the loaded design shows starts afresh.
            AddModule(kSedan);
            // The new design gets a default name of its own, so saving it would not replace
            // Patrol.
            EXPECT_EQ(Text(kDsDesignCombo), "Sedan1");
            EXPECT_EQ(ListOf(kDsUnitModules)->Count(), 0);
            EXPECT_EQ(Active()->ModuleClass(), 1);
            AddModule(kHvyMGTurret);
            // A second turret does not fit: the family's refusal is heard.
            sounds.clear();
            AddModule(kMinigunTurret);
            EXPECT_TRUE(HeardError());
            // The refused turret left the first one in place, which is also the row removed next.
            ASSERT_EQ(ListOf(kDsUnitModules)->Count(), 1);
            ListOf(kDsUnitModules)->SetCurSel(0);
            Active()->Remove();
            EXPECT_EQ(ListOf(kDsUnitModules)->Count(), 0);
            EXPECT_EQ(Active()->ModuleClass(), 1) << "the chassis stays";
            // Without the turret's 1000 the price is 6000, shown as 600.
            EXPECT_EQ(Text(kDsTotalCost), "600");
            Active()->Clear();
            // Clear() drops the chassis too, which Remove() above did not, so the screen goes back
            // to class 0 and the name and figures empty.
            EXPECT_EQ(Active()->ModuleClass(), 0);
            EXPECT_EQ(Text(kDsDesignCombo), "");
            EXPECT_EQ(Text(kDsStatValue0), "");
        })
        .Click(kDsAbort);
    CVehicleDesignDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
}

TEST_F(DesignScreenTest, DeleteRemovesTheNamedDesignAndRefusesOtherNames)
{
    ASSERT_EQ(SaveUnitFile("Patrol", "Patrol", *Vehicle({kSedan, kHvyMGTurret})), 1);
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
        .Do([&] {
            sounds.clear();
            // The name must be refused as a whole. If its path were merely cut off, "Patrol" would
            // remain and the design would be deleted.
            Active()->Item(kDsDesignCombo)->SetText("../Patrol");
            Active()->DeleteNamed();
            EXPECT_TRUE(HeardError());
            EXPECT_TRUE(std::filesystem::exists(DesignPath("Patrol.UNV")));
            sounds.clear();
            // Differs from the file only in case, so it must find Patrol.UNV.
            Active()->Item(kDsDesignCombo)->SetText("PATROL");
            Active()->DeleteNamed();
            EXPECT_FALSE(HeardError());
            EXPECT_FALSE(std::filesystem::exists(DesignPath("Patrol.UNV")));
            // The list is refilled by the deletion itself, without reopening the screen.
            EXPECT_EQ(dynamic_cast<ui::ComboBoxControl*>(Active()->Item(kDsDesignCombo))->Count(), 0);
        })
        .Click(kDsAbort);
    CVehicleDesignDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
}

// Built with the mouse: a chassis and a turret, saved, the screen left;
// the catalogue of the next battle offers the design.
TEST_F(DesignScreenTest, AVehicleBuiltWithTheMouseIsInTheBuildListOfABattle)
{
    // Starts as true, the failing value, so the check at the end also catches a step that did not
    // run.
    bool saveBeforeChange = true;
    std::string name;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
        .Do([&] {
            saveBeforeChange = Active()->Item(kDsSave)->IsVisible();
            // ClickRow works by position, so row 0 has to be proved to be the Sedan before it is
            // clicked. After the chassis is added the list holds turrets, and the same check is
            // made again.
            ASSERT_EQ(RowOf(kDsAvailable, kSedan), 0);
        })
        .ClickRow(kDsAvailable, 0)
        .Click(kDsAdd)
        .Wait(100)
        .Do([&] { ASSERT_EQ(RowOf(kDsAvailable, kHvyMGTurret), 0); })
        .ClickRow(kDsAvailable, 0)
        .Click(kDsAdd)
        .Until([&] { return Active()->Item(kDsSave)->IsVisible(); }, 2000, "the save panel")
        .Do([&] { name = Text(kDsDesignCombo); })
        .Click(kDsSave)
        .Wait(100)
        .Click(kDsAbort);
    CVehicleDesignDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_FALSE(saveBeforeChange);
    EXPECT_EQ(name, "Sedan1");
    // ASSERT, because the battle part below has nothing to find without the file.
    ASSERT_TRUE(std::filesystem::exists(DesignPath("Sedan1.UNV")));

    // The state is set before Build(), so the catalogue is built as for a battle, with the dialog
    // already closed and the design known from its file alone.
    g_appState = kStateBattle;
    g_unitCatalog.Build();
    BuildListLines lines;
    g_unitCatalog.FillBuildList(".UNV", 0, lines);
    // A build line is the design's name, a tab and its shown cost, the same 700 the statistics
    // give for a Sedan with this turret.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sedan1\t700"), lines.end());
    EXPECT_NE(g_unitCatalog.FindDesign("Sedan1"), nullptr);
}

TEST_F(DesignScreenTest, TheMainMenuOpensBothScreens)
{
    // Checks that both ids are registered; neither screen is opened here.
    EXPECT_TRUE(Screens().Has(screen::kVehicleDesignDialog));
    EXPECT_TRUE(Screens().Has(screen::kWarriorDesignDialog));
}

// With the generated art, the preview turns the unit every 50 ms; nothing
// else on the screen changes meanwhile.
TEST_F(DesignScreenTest, ThePreviewRedrawsOnlyItsOwnControl)
{
    if (!std::filesystem::exists(std::string(GRIMVAST_DATA_DIR) + "/Units/Art/GCSEDAN.FLC"))
        GTEST_SKIP() << "no generated data";
    // Both settings are needed: the folder says where the clips are, and loadArt lets the base
    // loader read them.
    services->dataDir = GRIMVAST_DATA_DIR;
    services->loadArt = true;
    int changedInside = 0, changedOutside = 0;
    std::vector<uint32_t> before;
    plat::Rect preview;
    // Copies the 640 by 480 screen row by row, so pixel (x, y) sits at index y * 640 + x, the
    // index used when the two pictures are compared.
    auto grab = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) pixels.push_back(screen.Pixel(x, y));
        return pixels;
    };
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
        .Do([&] {
            AddModule(kSedan);
            preview = Active()->Item(kDsPreview)->WindowRect();
        })
        .Wait(200)
        .Do([&] { before = grab(); })
        .Wait(120)
        .Do([&] {
            // The two pictures are 120 ms apart, longer than two turns of 50 ms, so the unit has
            // had time to move.
            const std::vector<uint32_t> after = grab();
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    if (before[size_t(y * 640 + x)] == after[size_t(y * 640 + x)]) continue;
                    // The right and bottom edges are exclusive, so a changed pixel on them counts
                    // as outside.
                    const bool inside = x >= preview.left && x < preview.right && y >= preview.top && y < preview.bottom;
                    (inside ? changedInside : changedOutside)++;
                }
        })
        .Click(kDsAbort);
    CVehicleDesignDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
    // Without this check a frozen screen would pass, since nothing outside the preview would have
    // changed either.
    EXPECT_GT(changedInside, 0);
    EXPECT_EQ(changedOutside, 0);
}

// ---- the screens' own handling ---------------------------------------------------------

// The tribe list: with the local player's place 0 (the screens' own), the
// seven tribes with his selected; with a place of a battle, his tribe only.
// Only place 0 may change the tribe.
TEST_F(DesignScreenTest, TheTribeListOffersSevenTribesOnlyOutsideABattlePlace)
{
    // The position in this list is the tribe number: Enforcer is 1, Biker 2, Cyborg 4.
    const std::vector<std::string> seven{"General", "Enforcer", "Biker", "Death Cult",
                                         "Cyborg",  "Amazon",   "Trailer Trash"};
    struct Case {
        int local, tribe;
        std::vector<std::string> lines;
        int selected;
        int tribeAfterChoosingLine1;
    } cases[] = {
        {0, 3, seven, 3, 1},
        {2, 4, {"Cyborg"}, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        g_localPlayer = c.local;
        GetPlayer(c.local).SetFaction(c.tribe);
        std::vector<std::string> lines;
        // -1 is no valid row or tribe, so a step that did not run shows up in the comparisons.
        int selected = -1, data = -1;
        UiDriver d;
        d.Until([&] { return Active() && Active()->Skin().m_finished == 1; }, 5000, "the vehicle screen")
            .Do([&] {
                auto* tribes = dynamic_cast<ui::ComboBoxControl*>(Active()->Item(kDsTribeCombo));
                for (int i = 0; i < tribes->Count(); ++i) lines.push_back(tribes->GetText(i));
                selected = tribes->GetCurSel();
                // The tribe is read from the item data because row and tribe can differ: for
                // player 2 the row is 0 and the data 4.
                data = int(tribes->GetItemData(selected));
                // A one-line list has no row 1, so its selection is left alone, but the change
                // notification is still sent to show that the handler keeps the tribe.
                if (tribes->Count() > 1) tribes->SetCurSel(1);
                Active()->OnCommand(kDsTribeCombo, ui::kCbnSelChange);
            })
            .Click(kDsAbort);
        CVehicleDesignDialog dialog;
        EXPECT_EQ(dialog.RunModal(), 1);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(data, c.tribe);
        EXPECT_EQ(GetPlayer(c.local).faction, c.tribeAfterChoosingLine1);
    }
    g_localPlayer = 0;
}

// Without a callsign the callsign screen comes first, before the design
// screen has begun; with one it does not come at all.
TEST_F(DesignScreenTest, TheCallsignScreenComesFirstWhenThereIsNoCallsign)
{
    for (const char* callsign : {"", "Tester"}) {
        SCOPED_TRACE(callsign);
        g_callsign = callsign;
        bool askedFirst = false, asked = false;
        UiDriver d;
        // Waits for any dialog at all, so that the first one to appear is caught and examined
        // before anything is clicked.
        d.Until([] { return ui::Dialog::Active() != nullptr; }, 5000, "a screen").Do([&] {
            asked = dynamic_cast<CCallsignDialog*>(ui::Dialog::Active()) != nullptr;
            // The front of the stack is the dialog opened first, so the design screen is looked
            // for beneath the callsign screen.
            auto* design = dynamic_cast<CDesignDialog*>(ui::Dialog::Stack().front());
            // An unfinished skin together with an empty class list shows that the design screen
            // has not yet set itself up.
            askedFirst = asked && design && design->Skin().m_finished == 0 &&
                         dynamic_cast<ui::ComboBoxControl*>(design->Item(kDsClassCombo))->Count() == 0;
        });
        // These steps are queued only for the empty callsign; with "Tester" no callsign screen
        // comes and the wait would run out.
        if (*callsign == 0)
            d.Until(
                 [] {
                     auto* screen = dynamic_cast<CCallsignDialog*>(ui::Dialog::Active());
                     return screen && screen->Skin().m_finished == 1;
                 },
                 5000, "the callsign screen")
                .Type("Newcomer")
                .Until(
                    [] {
                        // The active dialog may be null, so it is checked before its item is asked
                        // for. The confirm control becomes visible some time after the typing,
                        // hence the wait.
                        ui::Window* confirm = ui::Dialog::Active() ? ui::Dialog::Active()->Item(kCsConfirm) : nullptr;
                        return confirm && confirm->IsVisible();
                    },
                    2000, "its confirm")
                .Click(kCsConfirm);
        d.Until([&] { return Opened(); }, 5000, "the vehicle screen").Click(kDsAbort);
        CVehicleDesignDialog dialog;
        EXPECT_EQ(dialog.RunModal(), 1);
        EXPECT_EQ(asked, *callsign == 0);
        EXPECT_EQ(askedFirst, *callsign == 0);
        EXPECT_EQ(g_callsign, *callsign ? callsign : "Newcomer");
    }
}

// The changed flag: set by adding, cleared by loading a design and by
// saving one.
TEST_F(DesignScreenTest, LoadingAndSavingClearTheChangedFlag)
{
    ASSERT_EQ(SaveUnitFile("Patrol", "Patrol", *Vehicle({kSedan, kHvyMGTurret})), 1);
    std::vector<int> changed;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
        .Do([&] {
            // Five readings are taken: 0 at opening, 1 after adding a chassis, 0 after loading
            // Patrol, 1 after adding again, 0 after saving.
            changed.push_back(Active()->Changed());
            AddModule(kSedan);
            changed.push_back(Active()->Changed());
            auto* combo = dynamic_cast<ui::ComboBoxControl*>(Active()->Item(kDsDesignCombo));
            // Patrol is the one design on disk, so the last row is that design. The notification
            // on the next line is what makes the screen load it.
            combo->SetCurSel(combo->Count() - 1);
            Active()->OnCommand(kDsDesignCombo, ui::kCbnSelChange);
            changed.push_back(Active()->Changed());
            EXPECT_EQ(Text(kDsFirstModule), "Sedan");
            // No row is chosen here, so Add() works on whatever the available list has selected
            // after the load.
            Active()->Add();
            changed.push_back(Active()->Changed());
            Active()->Save();
            changed.push_back(Active()->Changed());
        })
        .Click(kDsAbort);
    CVehicleDesignDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(changed, (std::vector<int>{0, 1, 0, 1, 0}));
}

// A design that cannot be written (a full disk, a folder that may not be
// written) stays on the screen with its name, its modules and its changed
// flag, the design of that name on disk stays as it was, and one message
// names the file and says why.
TEST_F(DesignScreenTest, ADesignThatCannotBeSavedStaysOnTheScreen)
{
    ASSERT_EQ(SaveUnitFile("Patrol", "Patrol", *Vehicle({kSedan})), 1);
    // Patrol on disk is a bare Sedan while the screen will hold a Sedan with a turret, so even a
    // partial overwrite would show in the byte comparison at the end.
    const std::string before = dir.ReadFile("Units/Patrol.UNV");
    for (const Disk disk : {Disk::Full, Disk::ReadOnly}) {
        SCOPED_TRACE(DiskName(disk));
        plat::ClearMessageBoxLog();
        int changed = -1;
        std::string name, first;
        int modules = -1;
        // Held by pointer so that the failure can begin in one step and end in another, covering
        // the click on save and little else.
        std::unique_ptr<DiskScope> failing;
        UiDriver d;
        d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
            .Do([&] {
                AddModule(kSedan);
                AddModule(kHvyMGTurret);
                Active()->Item(kDsDesignCombo)->SetText("Patrol");
                // The new text is followed by the edit notification, as typing would do, so the
                // screen learns of the name.
                Active()->OnCommand(kDsDesignCombo, ui::kCbnEditChange);
            })
            .Until([&] { return Active()->Item(kDsSave)->IsVisible(); }, 2000, "the save panel")
            .Do([&] { failing = std::make_unique<DiskScope>(disk); })
            .Click(kDsSave)
            .Do([&] {
                // Ended first, so that the rest of the session works on a normal disk again.
                failing.reset();
                changed = Active()->Changed();
                name = Text(kDsDesignCombo);
                first = Text(kDsFirstModule);
                modules = ListOf(kDsUnitModules)->Count();
            })
            .Click(kDsAbort);
        CVehicleDesignDialog dialog;
        EXPECT_EQ(dialog.RunModal(), 1);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(name, "Patrol");
        EXPECT_EQ(first, "Sedan");
        EXPECT_EQ(modules, 1) << "the turret";
        // The whole log is compared, so a second message would fail the test as much as a wrong
        // text.
        EXPECT_EQ(plat::MessageBoxLog(), std::vector<std::string>{plat::WritePath(UnitDesignFolder() + "Patrol.UNV") +
                                                                  ": the design was not saved (" + DiskReason(disk) +
                                                                  ")."});
        EXPECT_EQ(dir.ReadFile("Units/Patrol.UNV"), before);
    }
}

// A damaged design file is told about once, whatever refills the list,
// is listed, and a design saved under its name replaces it.
TEST_F(DesignScreenTest, ADamagedDesignFileIsToldOnceListedAndReplacedByASave)
{
    ASSERT_EQ(SaveUnitFile("Patrol", "Patrol", *Vehicle({kSedan, kHvyMGTurret})), 1);
    // 12 is the length of the text without its terminator. The ending makes it a vehicle design by
    // name, though its content is none.
    ASSERT_TRUE(plat::WriteFileAtomic(UnitDesignFolder() + "Wreck.UNV", "not a design", 12));
    std::vector<std::string> listed;
    size_t toldAtOpening = 0;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
        .Wait(200)
        .Do([&] {
            // Taken before the refills below, so the message is known to come from opening the
            // screen; the final count of 1 then shows that they added none.
            toldAtOpening = plat::MessageBoxLog().size();
            auto* combo = dynamic_cast<ui::ComboBoxControl*>(Active()->Item(kDsDesignCombo));
            for (int i = 0; i < combo->Count(); ++i) listed.push_back(combo->GetText(i));
            // Refills: a load of the damaged one, a tribe choice, a save over it.
            combo->SetCurSel(int(std::find(listed.begin(), listed.end(), "Wreck") - listed.begin()));
            Active()->OnCommand(kDsDesignCombo, ui::kCbnSelChange);
            Active()->OnCommand(kDsTribeCombo, ui::kCbnSelChange);
            AddModule(kSedan);
            // Written in lower case on purpose: the save must still land on Wreck.UNV, which is
            // loaded by that name at the end.
            Active()->Item(kDsDesignCombo)->SetText("wreck");
            Active()->Save();
        })
        .Wait(200)
        .Click(kDsAbort);
    CVehicleDesignDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(toldAtOpening, 1u);
    EXPECT_TRUE(LogHas("Wreck.UNV"));
    EXPECT_FALSE(LogHas("Datafile")) << "not the archive's own boxes";
    EXPECT_EQ(plat::MessageBoxLog().size(), 1u) << "told once";
    // Sorted first, so the test does not depend on the order in which the folder is read.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Patrol", "Wreck"}));
    // LoadUnitFromFile hands over a raw pointer, and the unique_ptr takes charge of freeing it.
    const std::unique_ptr<CUnit> replaced(LoadUnitFromFile("Wreck"));
    ASSERT_NE(replaced, nullptr) << "the save replaced the damaged file";
    EXPECT_TRUE(IsUnitOfKind(replaced.get(), UnitKind::Vehicle));
}

// While a list is open over its neighbours, the screen makes room: the
// class list hides the available modules, the design list empties the
// statistics; both come back when the list closes.
TEST_F(DesignScreenTest, OpenListsHideWhatTheyLieOver)
{
    ASSERT_EQ(SaveUnitFile("Patrol", "Patrol", *Vehicle({kSedan, kHvyMGTurret})), 1);
    // Passes events straight to the dialog, so their effect can be checked on the next line
    // without waiting for the queue. SDL_Event is a union, so only the member that matches the
    // type is filled in.
    const auto send = [](ui::Dialog* dialog, uint32_t type, int x, int y, SDL_Keycode key = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_KEYDOWN) {
            e.key.keysym.sym = key;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        dialog->HandleEvent(e);
    };
    const auto open = [&](int id) {
        const plat::Rect r = Active()->Item(id)->WindowRect();
        // Five pixels in from the right edge, at half height, lies on the combo's arrow. Press and
        // release are both sent to make a full click.
        send(Active(), SDL_MOUSEBUTTONDOWN, r.right - 5, (r.top + r.bottom) / 2);
        send(Active(), SDL_MOUSEBUTTONUP, r.right - 5, (r.top + r.bottom) / 2);
        return dynamic_cast<ui::ComboBoxControl*>(Active()->Item(id))->Dropped();
    };
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
        .Do([&] {
            // A unit must be present, or the statistics would be empty before the design list
            // opens and prove nothing.
            AddModule(kSedan);
            ASSERT_NE(Text(kDsStatValue0), "");
            ASSERT_TRUE(open(kDsClassCombo));
            EXPECT_FALSE(Active()->Item(kDsAvailable)->IsVisible());
            // Escape closes the open list and leaves the dialog running, as the checks that follow
            // need.
            send(Active(), SDL_KEYDOWN, 0, 0, SDLK_ESCAPE);
            EXPECT_TRUE(Active()->Item(kDsAvailable)->IsVisible());
            ASSERT_TRUE(open(kDsDesignCombo));
            EXPECT_EQ(Text(kDsStatValue0), "");
            // The design list is closed with Return instead of Escape, and the figures must be
            // filled again after it.
            send(Active(), SDL_KEYDOWN, 0, 0, SDLK_RETURN);
            EXPECT_NE(Text(kDsStatValue0), "");
        })
        .Click(kDsAbort);
    CVehicleDesignDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
}

// The name list holds more designs than its eight rows: it gets a scroll
// bar whose arrow brings the rest into view, and a name too long for the
// list ends in "..." inside it.
TEST_F(DesignScreenTest, TheNameListScrollsAndCutsLongNames)
{
    const std::string longName = "Desert Patrol Sedan of the Second Company";
    // Nine short names and the long one make ten rows. With eight in view, the first row shown can
    // be at most 10 - 8 = 2.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(SaveUnitFile("Patrol" + std::to_string(i), "Patrol" + std::to_string(i), *Vehicle({kSedan})), 1);
    ASSERT_EQ(SaveUnitFile(longName, longName, *Vehicle({kSedan})), 1);
    auto names = [&] { return dynamic_cast<ui::ComboBoxControl*>(Active()->Item(kDsDesignCombo)); };
    // Reports whether the long name is among the rows in view. If so, the two rightmost pixel
    // columns of its row must be black, which text running up to the bar would break.
    auto longNameInView = [&] {
        bool seen = false;
        for (int i = names()->TopIndex(); i < names()->TopIndex() + ui::ComboBoxControl::kVisibleItems; ++i) {
            if (names()->GetText(i) != longName) continue;
            seen = true;
            const plat::Rect r = names()->RowRect(i);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.right - 2; x < r.right; ++x)
                    EXPECT_EQ(screen.Pixel(x, y), 0u) << "the long name reaches the bar at " << x << "," << y;
        }
        return seen;
    };
    plat::Rect list;
    bool seen = false;
    UiDriver d;
    d.Until([&] { return Opened(); }, 5000, "the vehicle screen")
        .Do([&] {
            ASSERT_EQ(names()->Count(), 10);
            const plat::Rect box = names()->WindowRect();
            // The list's rectangle is taken before it opens and gives the place of the scroll
            // arrow for the later clicks.
            list = names()->DropRect();
            PostClick(box.right - 5, (box.top + box.bottom) / 2);
        })
        .Wait(40)
        .Do([&] {
            EXPECT_TRUE(names()->Dropped());
            EXPECT_TRUE(names()->HasScrollBar());
            EXPECT_EQ(names()->TopIndex(), 0);
            // Where the long name is sorted is left open: rows 0 to 7 are seen now and rows 2 to 9
            // after scrolling, so one of the two looks must find it.
            seen = longNameInView();
            // Six pixels in from the lower right corner is the down arrow. Each click moves one
            // row, so two clicks take the first row shown from 0 to 2.
            PostClick(list.right - 6, list.bottom - 6);
            PostClick(list.right - 6, list.bottom - 6);
        })
        .Wait(60)
        .Do([&] {
            EXPECT_EQ(names()->TopIndex(), 2) << "the down arrow brings the last rows into view";
            EXPECT_TRUE(names()->Dropped());
            seen = longNameInView() || seen;
            EXPECT_TRUE(seen);
            // These steps are queued from within a running step. Escape comes first to close the
            // open list, so that the click reaches kDsAbort.
            d.Key(SDLK_ESCAPE).Click(kDsAbort);
        });
    CVehicleDesignDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 1);
}

}  // namespace

