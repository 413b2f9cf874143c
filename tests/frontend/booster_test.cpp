// The booster screen driven through its buttons: the sample pack into a
// temporary data folder (destinations, clips listed by their modules, the
// line order, the same tree after a second installation), the order of the
// source folders, the retry question, hostile, unreadable and unwritable
// entries, a pack with more clips than the play list holds and the clips'
// loop.
#include "setup_fixture.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "battlefield/map.h"
#include "engine/datafile.h"
#include "frontend/booster.h"
#include "modules/module_catalog.h"
#include "platform/msgbox.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string bytes;
};

// A pack "<folder>/<file>" of the entries, in this order.
void WritePack(const std::string& folder, const std::vector<Entry>& entries, const std::string& file = "boost01.dta")
{
    fs::create_directories(folder);
    Datafile pack;
    ASSERT_GE(pack.Open(folder + "/" + file, "w+b"), 0);
    for (const Entry& e : entries) ASSERT_GT(pack.AddData(e.name.c_str(), 0, int(e.bytes.size()), e.bytes.data(), 0, 0), 0);
    pack.Close(0);
}

// Every file under `root` by its path relative to it, with its bytes.
std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(root)) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        files[fs::relative(f.path(), root).string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

class BoosterTest : public SetupFixture {
protected:
    BoosterTest()
    {
        g_moduleCatalog.Fill();
        plat::ClearMessageBoxLog();
        plat::ClearMessageBoxAnswers();
    }
    ~BoosterTest() override
    {
        SetBoosterSourceFolders({});
        plat::ClearMessageBoxAnswers();
        // Clips are installed read-only; the temporary folder must go.
        for (const auto& f : fs::recursive_directory_iterator(dir.path()))
            if (f.is_regular_file()) plat::SetReadOnly(f.path().string(), false);
    }

    CBoosterDialog* Screen() { return dynamic_cast<CBoosterDialog*>(ui::Dialog::Active()); }
    bool Opened() { return Screen() && Screen()->Skin().m_finished == 1; }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        auto* list = dynamic_cast<ui::ListBoxControl*>(Screen()->Item(kBoosterList));
        for (int i = 0; i < list->Count(); ++i) out.push_back(list->GetText(i));
        return out;
    }
    // Opens the screen, presses install `presses` times (keeping the lines
    // of each), lets `then` look at the open screen, confirms.
    std::vector<std::vector<std::string>> Install(int presses = 1, const std::function<void(UiDriver&)>& then = {})
    {
        std::vector<std::vector<std::string>> lines;
        UiDriver d;
        d.Until([this] { return Opened(); }, 5000, "the booster screen");
        for (int i = 0; i < presses; ++i) d.Click(kBoosterInstall).Do([&] { lines.push_back(Lines()); });
        if (then) then(d);
        d.Click(kBoosterConfirm);
        EXPECT_EQ(Screens().Run(screen::kBoosterDialog), 1);
        return lines;
    }
    std::string Data(const std::string& relative) const { return dir.Join(relative); }
    // The bytes of a battlefield the battle document wrote, on the named
    // terrain set (none of which this data folder holds).
    std::string Battlefield(const std::string& name, const std::string& terrainSet = "")
    {
        WriteBattlefield("made", name, 2, [&] {
            GetPlayer(1).controller = kControllerHuman;
            GetPlayer(2).controller = kControllerAiFirst;
            g_map.m_setName = terrainSet;
        });
        std::string bytes = dir.ReadFile("made/" + name + ".BFD");
        fs::remove(dir.Join("made/" + name + ".BFD"));
        // As at the main menu: no battlefield, no terrain set.
        g_map.m_setName.clear();
        return bytes;
    }
    // The bytes of a design file of the unit.
    static std::string Design(const CUnit& unit)
    {
        TempDir other;
        DesignFolderScope made(other.path());
        if (!SaveUnitFile("D", "D", unit)) return {};
        std::vector<uint8_t> bytes;
        plat::ReadWholeFile(other.Join(std::string("Units/D") + UnitDesignExtension(unit)), bytes);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST(BoosterEntries, TheExtensionDecidesTheFolderWhateverItsCase)
{
    using K = BoosterEntryKind;
    const std::pair<const char*, K> cases[] = {
        {"Desert.BFD", K::Battlefield}, {"desert.bfd", K::Battlefield}, {"SAND.TER", K::Battlefield},
        {"x.Map", K::Battlefield},      {"Jeep.UNV", K::Design},        {"Grunt.unw", K::Design},
        {"Hut.UnB", K::Design},         {"GCVANT.AVI", K::Clip},        {"clip.avi", K::Clip},
        {"readme.txt", K::Other},       {"BFD", K::Other},              {"x.BFDX", K::Other},
        {"x.avi.txt", K::Other},        {"", K::Other},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(BoosterEntryKindOf(name), kind) << name;
}

TEST(BoosterEntries, CommandLineSwitchNamesTheFolderAndIsNoTestSwitch)
{
    CommandLineInfo info = ParseCommandLine({"--booster"});
    EXPECT_TRUE(info.booster);
    EXPECT_EQ(info.boosterFolder, "");
    info = ParseCommandLine({"--booster=/media/me/My-Trip"});
    EXPECT_TRUE(info.booster);
    EXPECT_EQ(info.boosterFolder, "/media/me/My-Trip");
    EXPECT_FALSE(info.testMode);
    EXPECT_TRUE(ParseCommandLine({"--booster=/x", "-t"}).testMode);
    EXPECT_FALSE(ParseCommandLine({"Battle.bfd"}).booster);
    EXPECT_NE(CommandLineHelp().find("--booster"), std::string::npos);
}

// The pack the data generator writes, installed twice into an empty data
// folder: where each entry lands, the clips listed by their modules' names,
// the lines in pack order, and the second installation leaves the same tree.
TEST_F(BoosterTest, SamplePackInstallsWhereItBelongs)
{
    const std::string sample = std::string(GRIMVAST_DATA_DIR) + "/Booster";
    if (!fs::exists(sample + "/boost01.dta")) GTEST_SKIP() << "the data set was not generated in this build";
    SetBoosterSourceFolders({sample});
    clips["gcvant.avi"] = {3, 40, 30, 20};
    clips["gcpickup.avi"] = {3, 40, 30, 20};
    std::map<std::string, std::string> afterFirst;
    std::vector<std::string> playList;
    auto lines = Install(1, [&](UiDriver& d) {
        d.Wait(1000).Do([&] { playList = Screen()->PlayList(); });
    });
    const std::vector<std::string> after = {"loading...",       "Scrap Yard.BFD",       "Red Mesa.BFD", "Road Warden.UNV",
                                            "Scrap Hauler.UNV", "Street Sweeper.UNV", "Van",          "Rally Pickup",
                                            "Complete"};
    ASSERT_EQ(lines[0].size(), after.size() + 1);
    // A temporary folder lies on no named volume, or on the system's own.
    const size_t sn = lines[0][0].rfind(" SN:");
    EXPECT_TRUE(lines[0][0] == "Booster:boost01.dta" ||
                (sn != std::string::npos && sn > 0 && lines[0][0].find_first_not_of("0123456789abcdef", sn + 4) == std::string::npos))
        << lines[0][0];
    EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 1, lines[0].end()), after);

    const auto tree = Tree(dir.path());
    // Clips where the module catalogue looks for movies.
    for (const char* file : {"Maps/Scrap Yard.BFD", "Maps/Red Mesa.BFD", "Units/Road Warden.UNV", "Units/Scrap Hauler.UNV",
                             "Units/Street Sweeper.UNV", "Units/Art/GCVANT.AVI", "Units/Art/GCPICKUP.AVI"})
        EXPECT_TRUE(tree.count(file)) << file;
    EXPECT_TRUE(plat::IsReadOnly(Data("Units/Art/GCVANT.AVI")));
    EXPECT_TRUE(plat::IsReadOnly(Data("Units/Art/GCPICKUP.AVI")));
    EXPECT_EQ(playList, (std::vector<std::string>{dir.path() + "\\Units\\Art\\GCVANT.AVI",
                                                  dir.path() + "\\Units\\Art\\GCPICKUP.AVI"}));
    // The clips took turns in the movie window.
    std::vector<std::string> played;
    for (const std::string& name : opened)
        if (name == "gcvant.avi" || name == "gcpickup.avi") played.push_back(name);
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + 3),
              (std::vector<std::string>{"gcvant.avi", "gcpickup.avi", "gcvant.avi"}));
    EXPECT_TRUE(plat::MessageBoxLog().empty());

    // Installed again: the same lines and the same files.
    EXPECT_EQ(Install(), lines);
    EXPECT_EQ(Tree(dir.path()), tree);
    // The designs read back as units.
    DesignFolderScope designs(dir.path());
    for (const char* name : {"Road Warden", "Scrap Hauler", "Street Sweeper"}) {
        std::unique_ptr<CUnit> unit(LoadUnitFromFile(name));
        EXPECT_NE(unit, nullptr) << name;
    }
}

TEST_F(BoosterTest, OtherEntriesStayInThePackAndUnsafeNamesAreRefused)
{
    WritePack(dir.Join("stick"), {{"readme.txt", "hello"},
                                  {"..\\escape.BFD", "x"},
                                  {"../escape.UNV", "x"},
                                  {"Maps\\deep.MAP", "x"},
                                  {"Ridge.MAP", "ridge"},
                                  {"..avi", "x"},
                                  {"setup.exe", "x"}});
    SetBoosterSourceFolders({dir.Join("stick")});
    const auto lines = Install();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 1, lines[0].end()),
              (std::vector<std::string>{"loading...", "..\\escape.BFD: not installed (not a plain file name)",
                                        "../escape.UNV: not installed (not a plain file name)",
                                        "Maps\\deep.MAP: not installed (not a plain file name)", "Ridge.MAP",
                                        "..avi: not installed (not a plain file name)", "Complete"}));
    std::map<std::string, std::string> expected = {{"Maps/Ridge.MAP", "ridge"}};
    for (const auto& [path, bytes] : Tree(dir.path())) {
        const bool outsideThePack = path.rfind("stick/", 0) != 0;
        if (outsideThePack && path.rfind("config/", 0) != 0 && path.rfind("tmp/", 0) != 0) {
            EXPECT_EQ(expected[path], bytes) << path;
        }
    }
    EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "escape.BFD"));
    EXPECT_FALSE(fs::exists(dir.Join("escape.UNV")));
}

TEST_F(BoosterTest, TheFirstFolderHoldingAPackWins)
{
    WritePack(dir.Join("first"), {{"First.MAP", "1"}});
    WritePack(dir.Join("second"), {{"Second.MAP", "2"}});
    fs::create_directories(dir.Join("empty"));
    struct Case {
        std::vector<std::string> folders;
        const char* installed;
    } cases[] = {
        {{"first", "second"}, "First.MAP"},
        {{"second", "first"}, "Second.MAP"},
        {{"empty", "missing", "second", "first"}, "Second.MAP"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> folders;
        for (const std::string& f : c.folders) folders.push_back(dir.Join(f));
        SetBoosterSourceFolders(folders);
        BoosterPack pack;
        ASSERT_TRUE(FindBoosterPack(folders, pack));
        EXPECT_EQ(pack.folder, dir.Join(c.installed[0] == 'F' ? "first" : "second"));
        const auto lines = Install();
        ASSERT_GE(lines[0].size(), 3u);
        EXPECT_EQ(lines[0][2], c.installed);
    }
    // Any name of the pattern, in name order.
    WritePack(dir.Join("named"), {{"B.BFD", "b"}}, "BOOSTb.DTA");
    WritePack(dir.Join("named"), {{"A.BFD", "a"}}, "boostA.dta");
    BoosterPack pack;
    ASSERT_TRUE(FindBoosterPack({dir.Join("named")}, pack));
    EXPECT_EQ(pack.fileName, "boostA.dta");
}

// With no pack anywhere the question comes back on every retry; cancel
// leaves the screen as it was.
TEST_F(BoosterTest, NoPackAsksAgainUntilCancelled)
{
    fs::create_directories(dir.Join("empty"));
    SetBoosterSourceFolders({dir.Join("empty")});
    plat::PushMessageBoxAnswer(plat::IDRETRY);
    plat::PushMessageBoxAnswer(plat::IDRETRY);
    plat::PushMessageBoxAnswer(plat::IDCANCEL);
    int held[2] = {};
    const auto lines = Install(1, [&](UiDriver& d) {
        d.Do([&] {
            held[0] = Screen()->Skin().m_held[1];
            held[1] = Screen()->Skin().m_held[2];
        });
    });
    const std::string question = "File not found.  Insert the removable medium holding the booster pack.";
    EXPECT_EQ(plat::MessageBoxLog(), (std::vector<std::string>{question, question, question}));
    EXPECT_TRUE(lines[0].empty());
    EXPECT_EQ(held[0], 1);
    EXPECT_EQ(held[1], 1);
}

TEST_F(BoosterTest, MoreClipsThanThePlayListHoldsAreInstalledAndElevenPlayInALoop)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "C%02d.avi", i);
        entries.push_back({name, std::string("clip ") + name});
        std::string lower = name;
        lower[0] = 'c';
        clips[lower] = {2, 40, 30, 20};
    }
    WritePack(dir.Join("stick"), entries);
    SetBoosterSourceFolders({dir.Join("stick")});
    std::vector<std::string> playList;
    Install(1, [&](UiDriver& d) {
        d.Wait(4000).Do([&] { playList = Screen()->PlayList(); });
    });
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Units/Art/C%02d.avi", i);
        EXPECT_TRUE(fs::exists(Data(name))) << name;
    }
    ASSERT_EQ(playList.size(), size_t(kBoosterPlayListSize));
    EXPECT_EQ(playList.back(), dir.path() + "\\Units\\Art\\C10.avi");
    std::vector<std::string> played;
    for (const std::string& name : opened)
        if (name[0] == 'c' && name.size() == 7) played.push_back(name);
    ASSERT_GE(played.size(), 13u);
    for (int i = 0; i < 13; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "c%02d.avi", i % 11);
        EXPECT_EQ(played[size_t(i)], name) << i;
    }
}

// A clip left read-only by the last installation is replaced, and stays
// read-only; a clip that will not play is said once and skipped.
TEST_F(BoosterTest, ReadOnlyClipsAreReplacedAndBrokenClipsSkipped)
{
    WritePack(dir.Join("one"), {{"GCVANT.AVI", "first"}, {"broken.avi", "x"}});
    WritePack(dir.Join("two"), {{"GCVANT.AVI", "second"}});
    clips["gcvant.avi"] = {2, 40, 30, 20};
    SetBoosterSourceFolders({dir.Join("one")});
    Install(1, [](UiDriver& d) { d.Wait(2000); });
    EXPECT_EQ(dir.ReadFile("Units/Art/GCVANT.AVI"), "first");
    EXPECT_TRUE(plat::IsReadOnly(Data("Units/Art/GCVANT.AVI")));
    int brokenOpens = 0;
    for (const std::string& name : opened) brokenOpens += name == "broken.avi";
    EXPECT_EQ(brokenOpens, 1);

    SetBoosterSourceFolders({dir.Join("two")});
    const auto lines = Install();
    EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 1, lines[0].end()),
              (std::vector<std::string>{"loading...", "Van", "Complete"}));
    EXPECT_EQ(dir.ReadFile("Units/Art/GCVANT.AVI"), "second");
    EXPECT_TRUE(plat::IsReadOnly(Data("Units/Art/GCVANT.AVI")));
    EXPECT_FALSE(fs::exists(Data("Units/Art/GCVANT.AVI.new")));
}

// Entries that cannot be written each get their line; the others install.
// The battlefield is read before it is installed, and the battle document
// is left as it was, its terrain set not looked for.
TEST_F(BoosterTest, EveryFailedEntryIsListed)
{
    const std::string hill = Battlefield("Hill", "HILL");
    plat::ClearMessageBoxLog();
    WritePack(dir.Join("stick"), {{"Hill.BFD", hill}, {"Jeep.UNV", "jeep"}, {"GCVANT.AVI", "clip"}});
    dir.WriteFile("Units", "a file where the folder belongs");
    SetBoosterSourceFolders({dir.Join("stick")});
    const auto lines = Install();
    ASSERT_EQ(lines[0].size(), 6u);
    EXPECT_EQ(lines[0][2], "Hill.BFD");
    EXPECT_EQ(lines[0][3].rfind("Jeep.UNV: not installed (cannot be written to ", 0), 0u) << lines[0][3];
    EXPECT_EQ(lines[0][4].rfind("GCVANT.AVI: not installed (cannot be written to ", 0), 0u) << lines[0][4];
    EXPECT_EQ(lines[0][5], "Complete");
    EXPECT_EQ(dir.ReadFile("Maps/Hill.BFD"), hill);
    EXPECT_EQ(g_map.GetWidth(), 0);
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << plat::MessageBoxLog().front();
}

// A battlefield, terrain set or design that its own reader cannot read
// never replaces what is there: each is refused with its reason, the good
// files stay byte for byte, nothing is left beside them, and an
// installation that installed nothing does not say "Complete".
TEST_F(BoosterTest, UnreadableEntriesReplaceNothing)
{
    CWarrior warrior;
    warrior.AddModule(311);
    CVehicle vehicle;
    vehicle.AddModule(1);
    const std::string goodWarrior = Design(warrior), goodVehicle = Design(vehicle), hill = Battlefield("Hill");
    ASSERT_FALSE(goodWarrior.empty());
    ASSERT_FALSE(goodVehicle.empty());
    dir.WriteFile("Units/Jeep.UNW", goodWarrior);
    dir.WriteFile("Units/Car.UNV", goodVehicle);
    dir.WriteFile("Maps/Hill.BFD", hill);
    dir.WriteFile("Maps/SAND.TER", "the terrain set that was there");
    // A design file whose entry is no unit: a warrior's file cut short.
    const std::string cut = goodWarrior.substr(0, goodWarrior.size() / 2);
    WritePack(dir.Join("stick"), {{"Jeep.UNW", "garbage"},
                                  {"Car.UNV", goodWarrior},
                                  {"Hill.BFD", "not a battle"},
                                  {"Ridge.BFD", hill.substr(0, hill.size() - 40)},
                                  {"SAND.TER", "not a terrain set"},
                                  {"Tank.UNV", cut}});
    SetBoosterSourceFolders({dir.Join("stick")});
    const auto before = Tree(dir.path());
    const auto lines = Install();
    ASSERT_EQ(lines[0].size(), 9u);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"Jeep.UNW", "not a design the game can read"},
        {"Car.UNV", "not a vehicle design"},
        {"Hill.BFD", "not a battlefield the game can read"},
        {"Ridge.BFD", "not a battlefield the game can read"},
        {"SAND.TER", "not a terrain set the game can read"},
        {"Tank.UNV", "not a design the game can read"},
    };
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(lines[0][2 + i].rfind(refused[i].first + ": not installed (" + refused[i].second, 0), 0u)
            << lines[0][2 + i];
    EXPECT_EQ(lines[0][8], "Nothing installed");
    auto after = Tree(dir.path());
    for (auto it = after.begin(); it != after.end();)
        it = it->first.rfind("stick/", 0) == 0 || it->first.rfind("config/", 0) == 0 ? after.erase(it) : std::next(it);
    auto expected = before;
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.rfind("stick/", 0) == 0 || it->first.rfind("config/", 0) == 0 ? expected.erase(it) : std::next(it);
    EXPECT_EQ(after, expected);
    // The battle document was only read from.
    EXPECT_EQ(g_map.GetWidth(), 0);
}

// Into a folder that takes nothing (a full disk), every entry is refused
// with the reason and the installation says so instead of "Complete".
TEST_F(BoosterTest, AFullFolderInstallsNothingAndSaysSo)
{
    WritePack(dir.Join("stick"), {{"Ridge.MAP", "ridge"}, {"GCVANT.AVI", "clip"}});
    SetBoosterSourceFolders({dir.Join("stick")});
    plat::RedirectFilesBesideForTests("/dev/full");
    const auto lines = Install();
    plat::RedirectFilesBesideForTests(nullptr);
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_EQ(lines[0][2].rfind("Ridge.MAP: not installed (cannot be written to ", 0), 0u) << lines[0][2];
    EXPECT_NE(lines[0][2].find("No space left on device"), std::string::npos) << lines[0][2];
    EXPECT_EQ(lines[0][3].rfind("GCVANT.AVI: not installed (cannot be written to ", 0), 0u) << lines[0][3];
    EXPECT_EQ(lines[0][4], "Nothing installed");
    EXPECT_FALSE(fs::exists(Data("Maps/Ridge.MAP")));
    EXPECT_FALSE(fs::exists(Data("Units/Art/GCVANT.AVI")));
}

// A pack that does not open says so with its path, copies nothing and
// plays nothing.
TEST_F(BoosterTest, APackThatDoesNotOpenCopiesNothing)
{
    dir.WriteFile("stick/boost01.dta", "not a pack");
    SetBoosterSourceFolders({dir.Join("stick")});
    const auto lines = Install();
    EXPECT_EQ(lines[0].size(), 1u);
    EXPECT_TRUE(LogHas("Cannot load necessary file: " + dir.Join("stick/boost01.dta") + "."));
    EXPECT_FALSE(fs::exists(Data("Maps")));
    EXPECT_FALSE(fs::exists(Data("Units")));
}

// A clip the pack brings is found by the module catalogue at once: the
// module's movie is the installed clip.
TEST_F(BoosterTest, TheCatalogueFindsTheClipsItBrings)
{
    DesignFolderScope services(dir.path());
    g_moduleCatalog.LocateAllArt();
    ASSERT_EQ(g_moduleCatalog.Entry(2).artFound, 0);
    WritePack(dir.Join("stick"), {{"GCVANT.AVI", "clip"}});
    SetBoosterSourceFolders({dir.Join("stick")});
    const auto lines = Install();
    EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 1, lines[0].end()),
              (std::vector<std::string>{"loading...", "Van", "Complete"}));
    EXPECT_EQ(g_moduleCatalog.Entry(2).artFound, 1);
    EXPECT_EQ(plat::ResolvePath(g_moduleCatalog.Entry(2).GetArtPath()), dir.Join("Units/Art/GCVANT.AVI"));
}

// A design that arrives is kept for purchases at once, and one installed
// over a kept design replaces it.
TEST_F(BoosterTest, InstalledDesignsReachTheCataloguesKeptDesigns)
{
    TempDir other;
    std::string jeep, grunt;
    {
        DesignFolderScope made(other.path());
        CVehicle v;
        v.AddModule(1);
        ASSERT_EQ(SaveUnitFile("Jeep", "Jeep", v), 1);
        CWarrior w;
        w.AddModule(311);
        ASSERT_EQ(SaveUnitFile("Grunt", "Grunt", w), 1);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(plat::ReadWholeFile(other.Join("Units/Jeep.UNV"), bytes));
        jeep.assign(bytes.begin(), bytes.end());
        ASSERT_TRUE(plat::ReadWholeFile(other.Join("Units/Grunt.UNW"), bytes));
        grunt.assign(bytes.begin(), bytes.end());
    }
    DesignFolderScope services(dir.path());
    // "Jeep" is kept already, with other bytes than the pack's.
    dir.WriteFile("Units/Jeep.UNV", grunt);
    plat::ClearPathCache();
    g_unitCatalog.LoadDesigns();
    EXPECT_EQ(g_unitCatalog.FindDesign("Grunt"), nullptr);
    const StoredDesign* before = g_unitCatalog.FindDesign("Jeep");
    ASSERT_NE(before, nullptr);
    const std::vector<uint8_t> oldBytes = before->bytes;

    WritePack(dir.Join("stick"), {{"Jeep.UNV", jeep}, {"Grunt.UNW", grunt}});
    SetBoosterSourceFolders({dir.Join("stick")});
    Install();
    const StoredDesign* got = g_unitCatalog.FindDesign("Grunt");
    ASSERT_NE(got, nullptr);
    std::unique_ptr<CUnit> unit(ReadUnitDesign(got->bytes.data(), got->bytes.size()));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(got->cost, std::abs(unit->GetCost()));
    got = g_unitCatalog.FindDesign("Jeep");
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got->bytes, oldBytes);
    unit.reset(ReadUnitDesign(got->bytes.data(), got->bytes.size()));
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(IsUnitOfClass(unit.get(), "CVehicle"));
    g_unitCatalog.Clear();
}

}  // namespace
