#include "units/unit_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine/gamemath.h"
#include "shell/control_panel.h"
#include "shell/game_view.h"
#include "engine/packed_message.h"
#include "platform/files.h"
#include "shell/game_message.h"
#include "design_fixture.h"
#include "units/computer_player.h"

namespace {

class UnitCatalogTest : public DesignFixture {
protected:
    void SetUp() override
    {
        DesignFixture::SetUp();
        hooks.localPlayer = 1;
        hooks.factions[1] = 2;   // Biker
        hooks.controllers[1] = 1;
    }

    // The designs the catalogue tests read.
    void SaveStockForTests()
    {
        ASSERT_EQ(SaveUnitFile("Car", "Car", *Vehicle({kSedan, kHvyMGTurret})), 1);          // tribe 0
        ASSERT_EQ(SaveUnitFile("Trike", "Trike", *Vehicle({kTrike, kHvyMGTurret})), 1);      // Biker
        ASSERT_EQ(SaveUnitFile("Boss Trike", "Boss Trike", *Vehicle({kBikerHeroChassis})), 1);   // earns: < 0
        ASSERT_EQ(SaveUnitFile("Gun Post", "Gun Post", *Vehicle({kTripodGunPlace, kHvyMGTurret})), 1);
        ASSERT_EQ(SaveUnitFile("Rider", "Rider", *Warrior({kBikerShotgun, kFragGrenade})), 1);   // Biker
        ASSERT_EQ(SaveUnitFile("Trooper", "Trooper", *Warrior({kEnforcerLasRifle})), 1);          // Enforcer
        ASSERT_EQ(SaveUnitFile("Base", "Base", *Headquarters()), 1);
        // Left out: no modules (no health), and a design in a tribe folder.
        ASSERT_EQ(SaveUnitFile("Hulk", "Hulk", CVehicle()), 1);
        ASSERT_EQ(SaveUnitFile("Biker\\Attack00", "Attack00", *Vehicle({kTrike})), 1);
        // A lower-case extension is kept as found.
        ASSERT_EQ(SaveUnitFile("Scout", "Scout", *Warrior({kBikerShotgun})), 1);
        std::filesystem::rename(dir.path() + "/Units/Scout.UNW", dir.path() + "/Units/scout.unw");
        plat::ClearPathCache();
    }
    int CostOf(const std::string& name)
    {
        std::unique_ptr<CUnit> u(LoadUnitFromFile(name));
        return u ? u->GetCost() : 0;
    }
    static const UnitCatalogEntry* Entry(const std::string& name)
    {
        for (const UnitCatalogEntry& e : g_unitCatalog.Entries())
            if (e.name == name) return &e;
        return nullptr;
    }
    // A network battle whose player records are kept in `records` when sent.
    std::vector<std::vector<uint8_t>> records;
    void PlayNetworkBattle()
    {
        hooks.network = true;
        g_gameMode = kModeHost;
        SetPlayerMessageSender([this](const uint8_t* m, size_t n, int) {
            records.emplace_back(m, m + n);
            return 1;
        });
    }
    static int CountUnits()
    {
        int n = 0;
        for (int id = 1; id < UnitTable::kSlots; ++id) n += g_unitTable.GetSlot(id) != nullptr;
        return n;
    }
};

// The top level only, unbuildable designs left out, sorted by |cost| with
// each design's own tribe and cost, extensions as found.
TEST_F(UnitCatalogTest, BuildListsBuildableTopLevelDesignsByAbsoluteCost)
{
    SaveStockForTests();
    // A design the player's technology does not allow.
    GetPlayer(1).technology[kEnforcerLasRifle / 8] &= static_cast<uint8_t>(~(1u << (kEnforcerLasRifle % 8)));
    g_unitCatalog.SetPurchaseReady(0);
    g_unitCatalog.Build();
    EXPECT_EQ(g_unitCatalog.PurchaseReady(), 1);
    EXPECT_EQ(g_skipModuleArt, 1);   // as the fixture left it

    std::vector<std::string> names;
    for (const UnitCatalogEntry& e : g_unitCatalog.Entries()) names.push_back(e.name);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Base", "Boss Trike", "Car", "Gun Post", "Rider", "Trike", "scout"}));
    for (size_t i = 1; i < g_unitCatalog.Entries().size(); ++i)
        EXPECT_LE(std::abs(g_unitCatalog.Entries()[i - 1].cost), std::abs(g_unitCatalog.Entries()[i].cost));

    const struct {
        const char* name;
        const char* extension;
        int tribe;
    } expected[] = {
        {"Car", ".UNV", 0}, {"Trike", ".UNV", 2}, {"Boss Trike", ".UNV", 2}, {"Gun Post", ".UNV", 0},
        {"Rider", ".UNW", 2}, {"scout", ".unw", 2}, {"Base", ".UNB", 2},
    };
    for (const auto& x : expected) {
        SCOPED_TRACE(x.name);
        const UnitCatalogEntry* e = Entry(x.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->extension, x.extension);
        EXPECT_EQ(e->tribe, x.tribe);
        EXPECT_EQ(e->cost, CostOf(x.name));
    }
    EXPECT_LT(Entry("Boss Trike")->cost, 0);
    EXPECT_EQ(Entry("Base")->cost, 50000);

    g_unitCatalog.Clear();
    EXPECT_TRUE(g_unitCatalog.Entries().empty());
}

// Pages of the build list: extension in any case, the faction's warriors,
// vehicles of the faction or of none, nothing free outside the editor.
TEST_F(UnitCatalogTest, FillBuildListPagesThroughWhatTheLocalPlayerMayBuy)
{
    SaveStockForTests();
    g_unitCatalog.Build();
    auto line = [](const std::string& name, int cost) { return name + "\t" + std::to_string(std::abs(cost) / 10); };

    g_unitCatalog.SetPreviewUnit(new CVehicle);
    BuildListLines lines;
    lines.fill("stale");
    EXPECT_EQ(g_unitCatalog.FillBuildList(".unv", 0, lines), 1);
    EXPECT_EQ(g_unitCatalog.PreviewUnit(), nullptr);
    std::vector<std::string> vehicles(lines.begin(), lines.begin() + 3);
    std::sort(vehicles.begin(), vehicles.end());
    EXPECT_EQ(vehicles, (std::vector<std::string>{line("Car", CostOf("Car")), line("Gun Post", CostOf("Gun Post")),
                                                  line("Trike", CostOf("Trike"))}));
    for (int i = 3; i < kBuildListLines; ++i) EXPECT_EQ(lines[i], "") << i;

    // The warriors of the Biker faction only (not the Enforcer trooper).
    EXPECT_EQ(g_unitCatalog.FillBuildList(".UNW", 0, lines), 1);
    std::vector<std::string> warriors(lines.begin(), lines.begin() + 2);
    std::sort(warriors.begin(), warriors.end());
    EXPECT_EQ(warriors, (std::vector<std::string>{line("Rider", CostOf("Rider")), line("scout", CostOf("scout"))}));
    EXPECT_EQ(lines[2], "");

    // Skipping: the page start exists while the matches cover the skip count.
    EXPECT_EQ(g_unitCatalog.FillBuildList(".UNV", 2, lines), 1);
    EXPECT_NE(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(g_unitCatalog.FillBuildList(".UNV", 3, lines), 1);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(g_unitCatalog.FillBuildList(".UNV", 4, lines), 0);

    // Another faction sees the vehicles of no tribe only.
    hooks.factions[1] = 1;
    EXPECT_EQ(g_unitCatalog.FillBuildList(".UNV", 0, lines), 1);
    EXPECT_NE(lines[1], "");
    EXPECT_EQ(lines[2], "");

    // The editor lists designs that earn as well.
    hooks.factions[1] = 2;
    g_appState = kStateEditor;
    EXPECT_EQ(g_unitCatalog.FillBuildList(".UNV", 0, lines), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line("Boss Trike", CostOf("Boss Trike"))), lines.end());
}

// The panel's buy list shows the catalogue's lines of the chosen tab in the
// buy buttons, and its preview loads the design.
TEST_F(UnitCatalogTest, ThePanelsBuyListAndPreviewReadTheCatalogue)
{
    SaveStockForTests();
    g_unitCatalog.Build();
    GameViewServices view;
    const auto captions = [&](int first, int count) {
        std::vector<std::string> c;
        for (int i = 0; i < count; ++i) c.push_back(view.Button(52 + first + i).caption);
        std::sort(c.begin(), c.end());
        return c;
    };
    EXPECT_EQ(view.FillBuyList(0, 0), 3);   // vehicles
    EXPECT_EQ(captions(0, 3), (std::vector<std::string>{"Car\t" + std::to_string(CostOf("Car") / 10),
                                                        "Gun Post\t" + std::to_string(CostOf("Gun Post") / 10),
                                                        "Trike\t" + std::to_string(CostOf("Trike") / 10)}));
    EXPECT_EQ(view.Button(55).caption, "");
    EXPECT_EQ(view.FillBuyList(1, 0), 2);   // warriors of the faction
    EXPECT_EQ(view.Button(54).caption, "");
    EXPECT_EQ(view.FillBuyList(0, 4), 0) << "past the end";
    EXPECT_EQ(view.Button(52).caption, "");

    ControlPanelServices panel;
    const std::unique_ptr<CUnit> preview = panel.LoadPreviewUnit("Trike");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetCost(), CostOf("Trike"));
    EXPECT_EQ(panel.LoadPreviewUnit("No Such Design"), nullptr);
}

// Warriors and mobile vehicles are set down next to the base; buildings and
// immobile vehicles arrive inside a new delivery truck that carries them at
// (-2, truck id).  The credits pay |cost|.
TEST_F(UnitCatalogTest, PurchasesArriveNextToTheBaseOrInATruck)
{
    SaveStockForTests();
    g_unitCatalog.Build();
    CBuilding* hq = PutHeadquarters(1, 1, 8, 8);
    GetPlayer(1).credits = 500000;

    const struct {
        const char* design;
        int truckType;   // 0: no truck
        const char* carriedClass;
    } cases[] = {
        {"Rider", 0, "CWarrior"},
        {"Car", 0, "CVehicle"},
        {"Base", 33, "CBuilding"},
        {"Gun Post", 34, "CVehicle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        const int before = GetPlayer(1).credits;
        const int id = BuyUnit(c.design, 1);
        ASSERT_NE(id, 0);
        CUnit* got = g_unitTable.GetSlot(id);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->player_id, 1);
        EXPECT_EQ(GetPlayer(1).credits, before - std::abs(CostOf(c.design)));
        // Within a few cells of the headquarters, on the battlefield.
        EXPECT_GE(got->pos.x, 0);
        EXPECT_LE(std::abs(got->pos.x - hq->pos.x), 5 * kCellPixels);
        EXPECT_LE(std::abs(got->pos.y - hq->pos.y), 5 * kCellPixels);
        if (c.truckType == 0) {
            EXPECT_TRUE(IsUnitOfClass(got, c.carriedClass));
            continue;
        }
        auto* truck = dynamic_cast<CVehicle*>(got);
        ASSERT_NE(truck, nullptr);
        EXPECT_EQ(truck->modules[0].id, c.truckType);
        CUnit* carried = g_unitTable.GetSlot(truck->GetCarryCount());
        ASSERT_NE(carried, nullptr);
        EXPECT_TRUE(IsUnitOfClass(carried, c.carriedClass));
        EXPECT_EQ(carried->pos.x, -2);
        EXPECT_EQ(carried->pos.y, id);
        EXPECT_TRUE(carried->IsAboard());
        EXPECT_EQ(carried->player_id, 1);
        if (c.truckType == 34) {
            EXPECT_EQ(carried->vis_flags, 0);
            EXPECT_EQ(carried->reaction_mode, REACT_REACT);
        }
    }
}

// Credits: exactly enough leaves 0, too few refuses (nothing added), a
// balance above the top is brought back to 999999.
TEST_F(UnitCatalogTest, CreditsAreChargedWithinTheirBounds)
{
    SaveStockForTests();
    g_unitCatalog.Build();
    PutHeadquarters(1, 1, 8, 8);
    const int car = std::abs(CostOf("Car"));

    GetPlayer(1).credits = car - 1;
    EXPECT_EQ(BuyUnit("Car", 1), 0);
    EXPECT_EQ(CountUnits(), 1);
    EXPECT_EQ(GetPlayer(1).credits, car - 1);

    GetPlayer(1).credits = car;
    EXPECT_NE(BuyUnit("Car", 1), 0);
    EXPECT_EQ(GetPlayer(1).credits, 0);

    GetPlayer(1).credits = 1200000;
    EXPECT_NE(BuyUnit("Car", 1), 0);
    EXPECT_EQ(GetPlayer(1).credits, 999999);

    // A design that earns is bought at its absolute cost.
    GetPlayer(1).credits = 100000;
    EXPECT_NE(BuyUnit("Boss Trike", 1), 0);
    EXPECT_EQ(GetPlayer(1).credits, 100000 - std::abs(CostOf("Boss Trike")));
}

// Refusals: no headquarters (outside the editor), a missing design, a
// human's purchase before the catalogue is ready.  In the editor a building
// is set down directly, without headquarters.
TEST_F(UnitCatalogTest, RefusalsAndTheEditor)
{
    SaveStockForTests();
    g_unitCatalog.Build();
    GetPlayer(1).credits = 200000;
    EXPECT_EQ(BuyUnit("Car", 1), 0);
    EXPECT_EQ(CountUnits(), 0);

    PutHeadquarters(1, 1, 8, 8);
    EXPECT_EQ(BuyUnit("No Such Design", 1), 0);
    g_unitCatalog.SetPurchaseReady(0);
    EXPECT_EQ(BuyUnit("Car", 1), 0);
    EXPECT_EQ(GetPlayer(1).credits, 200000);
    g_unitCatalog.SetPurchaseReady(1);

    g_unitTable.ClearAll();
    GetPlayer(2).credits = 200000;
    GetPlayer(2).base_x = 20 * kCellPixels;
    GetPlayer(2).base_y = 20 * kCellPixels;
    g_appState = kStateEditor;
    const int id = BuyUnit("Base", 2);
    ASSERT_NE(id, 0);
    CUnit* base = g_unitTable.GetSlot(id);
    EXPECT_TRUE(IsUnitOfClass(base, "CBuilding"));
    EXPECT_GE(base->pos.x, 0);
    EXPECT_FALSE(base->IsAboard());
    EXPECT_EQ(GetPlayer(2).credits, 150000);
    EXPECT_EQ(CountUnits(), 1);
}

// Purchases read the designs the catalogue keeps, the tribe folders' ones
// included: with the designs folder gone after the catalogue was built, the
// computer players' purchases still arrive and are charged, and one beyond
// the credits is refused.  A design saved afterwards is bought as saved,
// and one saved again at another cost is charged the new cost.
TEST_F(UnitCatalogTest, PurchasesReadTheKeptDesignsAndSeeLaterSaves)
{
    SaveStockForTests();
    g_unitCatalog.Build();
    PutHeadquarters(1, 3, 8, 8);
    hooks.controllers[3] = kControllerAiFirst;
    hooks.factions[3] = 2;
    const int car = std::abs(CostOf("Car"));
    const int trike = std::abs(CostOf("Biker\\Attack00"));
    ASSERT_GT(car, 0);
    ASSERT_GT(trike, 0);
    std::filesystem::remove_all(dir.path() + "/Units");
    plat::ClearPathCache();
    ASSERT_EQ(LoadUnitFromFile("Car"), nullptr);

    GetPlayer(3).credits = car + trike;
    const struct {
        const char* design;
        const char* cls;
    } bought[] = {{"Car", "CVehicle"}, {"biker/ATTACK00", "CVehicle"}};
    for (const auto& b : bought) {
        SCOPED_TRACE(b.design);
        CUnit* unit = g_unitTable.GetSlot(BuyUnitForComputer(b.design, 3));
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(IsUnitOfClass(unit, b.cls));
        EXPECT_EQ(unit->player_id, 3);
    }
    EXPECT_EQ(GetPlayer(3).credits, 0);
    EXPECT_EQ(BuyUnitForComputer("Rider", 3), 0);
    EXPECT_EQ(BuyUnitForComputer("No Such Design", 3), 0);

    // Saved while the battle runs: a new design, and "Car" on a dearer chassis.
    ASSERT_EQ(SaveUnitFile("Late", "Late", *Warrior({kBikerShotgun})), 1);
    ASSERT_EQ(SaveUnitFile("Car", "Car", *Vehicle({kTrike, kHvyMGTurret})), 1);
    const int late = std::abs(CostOf("Late"));
    const int dearCar = std::abs(CostOf("Car"));
    ASSERT_NE(dearCar, car);
    std::filesystem::remove_all(dir.path() + "/Units");
    plat::ClearPathCache();
    GetPlayer(3).credits = late + dearCar;
    CUnit* unit = g_unitTable.GetSlot(BuyUnitForComputer("Late", 3));
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(IsUnitOfClass(unit, "CWarrior"));
    EXPECT_EQ(GetPlayer(3).credits, dearCar);
    GetPlayer(3).credits = dearCar - 1;
    EXPECT_EQ(BuyUnitForComputer("Car", 3), 0);
    GetPlayer(3).credits = dearCar;
    EXPECT_NE(BuyUnitForComputer("Car", 3), 0);
    EXPECT_EQ(GetPlayer(3).credits, 0);
}

// A truck that finds no id leaves nothing behind and charges nothing.
TEST_F(UnitCatalogTest, ABuildingWhoseTruckGetsNoIdIsRemovedUncharged)
{
    SaveStockForTests();
    g_unitCatalog.Build();
    PutHeadquarters(1, 1, 8, 8);
    GetPlayer(1).credits = 100000;
    // Player 1's block is 1..32 with eight players; leave only id 32 free.
    for (int id = 2; id <= 31; ++id) {
        auto* filler = new CUnit;
        filler->player_id = 1;
        g_unitTable.PutUnitAt(id, filler);
    }
    EXPECT_EQ(BuyUnit("Base", 1), 0);
    EXPECT_EQ(g_unitTable.GetSlot(32), nullptr);
    EXPECT_EQ(GetPlayer(1).credits, 100000);
    // A unit without a truck still fits.
    EXPECT_EQ(BuyUnit("Rider", 1), 32);
}

// In a network battle a human's purchase travels: the record with the new
// credits and the units are sent and taken back here; the next purchase
// waits until a unit of his has come back.
TEST_F(UnitCatalogTest, ANetworkPurchaseWaitsForItsUnitMessage)
{
    SaveStockForTests();
    g_unitCatalog.Build();
    PutHeadquarters(1, 1, 8, 8);
    GetPlayer(1).credits = 100000;
    PlayNetworkBattle();

    const int truckId = BuyUnit("Base", 1);
    ASSERT_NE(truckId, 0);
    EXPECT_EQ(CountUnits(), 1);                    // both sent units taken back
    EXPECT_EQ(GetPlayer(1).credits, 100000);       // until the record executes
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(hooks.unitMessages.size(), 2u);      // the building, then its truck
    EXPECT_EQ(PackedMessageArgument(hooks.unitMessages[1].data(), hooks.unitMessages[1].size()), truckId);
    EXPECT_EQ(g_unitCatalog.PurchaseReady(), 0);
    EXPECT_EQ(BuyUnit("Rider", 1), 0);
    EXPECT_EQ(hooks.unitMessages.size(), 2u);

    // The turn executes: the units come back and the next purchase may go.
    ASSERT_TRUE(GetPlayer(1).LoadFromMessage(records[0].data(), records[0].size()));
    EXPECT_EQ(GetPlayer(1).credits, 50000);
    for (const auto& m : hooks.unitMessages) ASSERT_EQ(ReceiveUnitMessage(m.data(), m.size()), 1);
    EXPECT_EQ(g_unitCatalog.PurchaseReady(), 1);
    auto* truck = dynamic_cast<CVehicle*>(g_unitTable.GetSlot(truckId));
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(g_unitTable.GetSlot(truck->GetCarryCount())->pos.y, truckId);
    EXPECT_NE(BuyUnit("Rider", 1), 0);
}

// Two peers of one network battle: the human at peer A buys while the two
// computer players buy on both peers in the same turn.  The human's
// purchase in flight on A must not stop A's computer players, or the peers
// part ways.
TEST_F(UnitCatalogTest, PeersStayIdenticalWhileAHumanAndTheComputerPlayersBuy)
{
    SaveStockForTests();
    PlayNetworkBattle();

    // Everything both peers share after the turn, as bytes.
    auto state = [] {
        std::vector<uint8_t> all;
        for (int id = 1; id < UnitTable::kSlots; ++id) {
            all.push_back(static_cast<uint8_t>(id));
            if (CUnit* u = g_unitTable.GetSlot(id)) {
                const std::vector<uint8_t> b = StoreUnitDesign(*u);
                all.insert(all.end(), b.begin(), b.end());
            }
        }
        for (int p = 1; p <= 4; ++p) {
            const std::vector<uint8_t> b = StoreObjectToBytes(&GetPlayer(p));
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    };
    auto runPeer = [&](int local, bool humanBuys, std::vector<std::vector<uint8_t>>* turn) {
        g_unitTable.ClearAll();
        for (int p = 1; p <= 4; ++p) {
            ResetPlayer(p);
            GetPlayer(p).credits = 100000;
            hooks.controllers[p] = p <= 2 ? 1 : 2;
            hooks.factions[p] = 2;
        }
        PutHeadquarters(1, 1, 6, 6);
        PutHeadquarters(33, 2, 25, 6);
        PutHeadquarters(65, 3, 6, 25);
        PutHeadquarters(97, 4, 25, 25);
        hooks.localPlayer = local;
        g_unitCatalog.Build();
        if (humanBuys) {
            records.clear();
            hooks.unitMessages.clear();
            EXPECT_NE(BuyUnit("Base", local), 0);
            EXPECT_EQ(g_unitCatalog.PurchaseReady(), 0);
            *turn = records;
            turn->insert(turn->end(), hooks.unitMessages.begin(), hooks.unitMessages.end());
        }
        // The periodic pass: the computer players think on every peer.
        EXPECT_NE(BuyUnit("Car", 3), 0);
        EXPECT_NE(BuyUnit("Gun Post", 4), 0);
        EXPECT_NE(BuyUnit("Rider", 3), 0);
        // The turn's messages execute.
        for (const auto& m : *turn) {
            if (m[0] == kGmPlayerRecord) {
                EXPECT_TRUE(GetPlayer(PackedMessageArgument(m.data(), m.size())).LoadFromMessage(m.data(), m.size()));
            } else {
                EXPECT_EQ(ReceiveUnitMessage(m.data(), m.size()), 1);
            }
        }
        return state();
    };

    std::vector<std::vector<uint8_t>> turn;
    const std::vector<uint8_t> peerA = runPeer(1, true, &turn);
    EXPECT_EQ(g_unitCatalog.PurchaseReady(), 1);
    const int unitsA = CountUnits();
    ASSERT_EQ(turn.size(), 3u);
    const std::vector<uint8_t> peerB = runPeer(2, false, &turn);
    EXPECT_EQ(CountUnits(), unitsA);
    EXPECT_EQ(unitsA, 4 + 2 + 1 + 2 + 1);   // headquarters, the human's base and truck, car, gun post and truck, rider
    EXPECT_TRUE(peerA == peerB);
}

}  // namespace
