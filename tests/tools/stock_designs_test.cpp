// The stock designs: the computer players' series are complete, ascending in
// price and fit for their roles, every design loads back buildable, the
// human build list reaches the catalogue while the tribe folders stay out,
// and writing is repeatable byte for byte.
#include "tools/stock_designs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/palette.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "support/ground_providers.h"
#include "support/module_fakes.h"
#include "support/temp_dir.h"
#include "units/building.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/warrior.h"

namespace {

namespace fs = std::filesystem;

// Tribe folders as the computer players name them.
const char* const kTribeFolders[] = {"General", "Enforcer", "Biker", "Death Cult", "Cyborg", "Amazon", "Trailer Trash"};
// A zone battle's raider draws its attackers and scouts by a number of
// random(K + 1) with K = 12 + random(3): every number from 0 to 14 must name
// a design.  The computer players' defenders run from 0 to 9.
constexpr int kAttackDesigns = 15, kDefendDesigns = 10, kScoutDesigns = 15;

class StockDesigns : public ::testing::Test {
protected:
    TestBattleClock clock;   // the designs are written and read with no main frame
    TempDir dir;
    FakeModuleServices* services = nullptr;

    void SetUp() override
    {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        for (int p = 1; p < kPlayerCount; ++p) ResetPlayer(p);
        g_archiveVersion = 1;
        ASSERT_TRUE(datagen::WriteStockDesigns(dir.path()));
        auto fake = std::make_unique<FakeModuleServices>();
        services = fake.get();
        services->dataDir = dir.path();
        SetModuleServices(std::move(fake));
        g_skipModuleArt = 1;
    }
    void TearDown() override
    {
        g_skipModuleArt = 0;
        g_unitCatalog.Clear();
        SetModuleServices(nullptr);
    }
    static std::string Numbered(const std::string& folder, const char* stem, int n)
    {
        char buf[12];   // any int
        std::snprintf(buf, sizeof buf, "%02d", n);
        return folder + "\\" + stem + buf;
    }
    std::unique_ptr<CUnit> Load(const std::string& name)
    {
        std::unique_ptr<CUnit> u(LoadUnitFromFile(name));
        if (u) u->SetPlayer(1);
        return u;
    }
};

// Every series of every tribe folder: all numbers there, ascending in
// price, each buildable and of the folder's tribe or none; attackers armed and mobile, defenders armed, scouts mobile.
TEST_F(StockDesigns, ComputerPlayersFindTheirSeriesInEveryTribeFolder)
{
    const struct {
        const char* stem;
        int count;
        bool armed, mobile;
    } series[] = {{"Attack", kAttackDesigns, true, true}, {"Defend", kDefendDesigns, true, false},
                  {"Scout", kScoutDesigns, false, true}};
    for (int tribe = 0; tribe < kFactionCount; ++tribe) {
        for (const auto& s : series) {
            int previous = 0;
            for (int n = 0; n < s.count; ++n) {
                const std::string name = Numbered(kTribeFolders[tribe], s.stem, n);
                SCOPED_TRACE(name);
                std::unique_ptr<CUnit> u = Load(name);
                ASSERT_NE(u, nullptr);
                EXPECT_EQ(u->IsBuildable(), 1);
                // Civilians are hired, not built: their designs cost a negative
                // price, which a purchase charges as its absolute value.
                EXPECT_NE(u->GetCost(), 0);
                EXPECT_GE(std::abs(u->GetCost()), previous);
                previous = std::abs(u->GetCost());
                EXPECT_TRUE(u->clan_id == tribe || u->clan_id == 0) << int(u->clan_id);
                if (s.armed) {
                    EXPECT_GT(u->GetWeaponRange(), 0);
                }
                if (s.mobile) {
                    EXPECT_NE(u->GetMoveMode(), MOVE_NONE);
                }
            }
            EXPECT_EQ(Load(Numbered(kTribeFolders[tribe], s.stem, s.count)), nullptr) << "one design too many";
        }
        // The cheapest attackers are what a computer player with no credits buys.
        EXPECT_LE(std::abs(Load(Numbered(kTribeFolders[tribe], "Attack", 0))->GetCost()), 2000);
    }
}

// Every design of the set loads back as it was made and is buildable; the
// catalogue over the set holds the top-level designs only, warriors of every
// tribe and vehicles of every tribe and of none.
TEST_F(StockDesigns, EveryDesignLoadsAndTheCatalogueHoldsTheHumanBuildList)
{
    int failures = -1;
    const std::vector<datagen::StockDesign> designs = datagen::BuildStockDesigns(&failures);
    EXPECT_EQ(failures, 0);
    std::map<std::string, int> topLevel;   // name -> cost
    for (const datagen::StockDesign& d : designs) {
        SCOPED_TRACE(d.name);
        std::unique_ptr<CUnit> u = Load(d.name);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->GetRuntimeClass(), d.unit->GetRuntimeClass());
        EXPECT_EQ(u->GetCost(), d.unit->GetCost());
        EXPECT_NE(u->GetCost(), 0);
        EXPECT_EQ(u->IsBuildable(), IsUnitOfClass(u.get(), "CBuilding") ? (static_cast<CBuilding*>(u.get())->art != nullptr) : 1);
        if (d.name.find('\\') != std::string::npos) continue;
        // The human build list: what a player buys from the panel costs something.
        if (!IsUnitOfClass(u.get(), "CBuilding")) {
            EXPECT_GT(u->GetCost(), 0);
        }
        topLevel[d.name] = u->GetCost();
    }

    g_localPlayer = 1;
    g_unitCatalog.Build();
    std::map<std::string, int> listed;
    int warriorsOf[kFactionCount] = {}, vehiclesOf[kFactionCount] = {};
    for (const UnitCatalogEntry& e : g_unitCatalog.Entries()) {
        listed[e.name] = e.cost;
        if (e.extension == ".UNW") ++warriorsOf[e.tribe];
        if (e.extension == ".UNV") ++vehiclesOf[e.tribe];
    }
    g_localPlayer = 0;
    EXPECT_EQ(listed, topLevel);
    for (int tribe = 1; tribe < kFactionCount; ++tribe) {
        EXPECT_GE(warriorsOf[tribe], 4) << tribe;
        EXPECT_GE(vehiclesOf[tribe], 3) << tribe;
    }
    EXPECT_GE(vehiclesOf[0], 4);
}

// The warriors carry every mine kit, bomb, armour, device and drug somewhere
// in the set, and a computer player's stealth field comes switched on (it
// has no step that switches one on) while a human's does not.
TEST_F(StockDesigns, WarriorsCarryEveryPieceOfWarriorEquipment)
{
    const std::vector<datagen::StockDesign> designs = datagen::BuildStockDesigns();
    std::map<int, int> carried;
    int computerFields = 0, humanFields = 0;
    for (const datagen::StockDesign& d : designs) {
        const auto* w = dynamic_cast<const CWarrior*>(d.unit.get());
        if (!w) continue;
        for (int i = 1; i < kModuleSlots; ++i) {
            ++carried[w->modules[i].id];
            if (w->modules[i].id != 437) continue;
            const bool computer = d.name.find('\\') != std::string::npos;
            EXPECT_EQ(w->modules[i].active, computer ? 1 : 0) << d.name;
            ++(computer ? computerFields : humanFields);
        }
    }
    for (int id : {405, 406, 407, 408, 412, 413, 415, 416, 423, 424, 425, 428, 429, 433, 436, 437, 439, 441, 442, 443})
        EXPECT_GT(carried[id], 0) << id;
    EXPECT_GT(computerFields, 0);
    EXPECT_GT(humanFields, 0);
}

// The same program writes the same bytes, also over the designs it wrote
// before.
TEST_F(StockDesigns, WritingIsRepeatable)
{
    TempDir again;
    ASSERT_TRUE(datagen::WriteStockDesigns(again.path()));
    ASSERT_TRUE(datagen::WriteStockDesigns(again.path()));

    auto files = [](const std::string& root) {
        std::map<std::string, std::vector<char>> all;
        for (const auto& f : fs::recursive_directory_iterator(root + "/Units")) {
            if (!f.is_regular_file()) continue;
            std::ifstream in(f.path(), std::ios::binary);
            all[fs::relative(f.path(), root).string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return all;
    };
    const auto first = files(dir.path()), second = files(again.path());
    EXPECT_GT(first.size(), 7u * (kAttackDesigns + kDefendDesigns + kScoutDesigns));
    EXPECT_TRUE(first == second);
}

}  // namespace
