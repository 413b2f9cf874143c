// Service buildings and businesses: their tables, the depot, hospital and
// mine at work, the businesses' payments and captures, and a recruit that
// comes the same way on every peer.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battlefield/map.h"
#include "engine/gamemath.h"
#include "shell/game_doc.h"
#include "support/warrior_fixture.h"
#include "units/business.h"
#include "units/headquarters.h"
#include "units/roster.h"
#include "units/service_building.h"
#include "design_fixture.h"

namespace {

// ---------------------------------------------------------------- tables

struct ServiceRow {
    // Serves two ends in the table test: it is the key handed to CreateServiceBuilding and the
    // runtime class name the result must report.
    const char* className;
    const char* art;
    const char* firstLine;
    int cost, footprint, view, health;
    int armour[4];
    int warriors, vehicles;
};
// Costs are compared with their sign, so the cabin's -10000 must stay negative. The two last
// columns hold at half health or more.
const ServiceRow kServiceRows[] = {
    {"CSupply", "GB0SUPLY.flc", "Supply Depot", 15000, 63, 5, 200, {75, 75, 80, 80}, 4, 4},
    {"CCabin", "GB0CABIN.flc", "Hunting Cabin", -10000, 47, 8, 180, {60, 60, 40, 50}, 6, 0},
    {"CHospital", "GB0HOSPT.flc", "Field Hospital", 15000, 63, 4, 200, {75, 75, 70, 80}, 3, 0},
    {"CBunker", "GB0BUNKR.flc", "Concrete Bunker", 15000, 63, 8, 250, {90, 85, 80, 80}, 6, 0},
    {"CSensorArray", "GB0SENSR.flc", "Sensor Array", 10000, 47, 25, 150, {75, 75, 75, 75}, 1, 0},
    {"CSpySatUplink", "GB0SPYST.flc", "Spy Satellite Uplink", 50000, 47, 3, 150, {75, 75, 75, 75}, 1, 0},
    {"CNanoMine", "GB0NMINE.flc", "Mine", 30000, 63, 4, 200, {75, 75, 75, 75}, 1, 0},
};

// Has fewer columns than ServiceRow, because footprint 63, view range 4 and vehicle capacity 0 are
// the same for all businesses and stand as constants in the test.
struct BusinessRow {
    const char* className;
    const char* art;
    const char* firstLine;
    // In each row the income is the absolute cost divided by 500, for example 15000 / 500 = 30 for
    // the casino and 7500 / 500 = 15 for the diner.
    int cost, income, health;
    int armour[4];
    int warriors;
};
const BusinessRow kBusinessRows[] = {
    {"CCasino", "GB0CASINO.FLC", "Casino", -15000, 30, 200, {35, 25, 25, 80}, 4},
    {"CTourist", "GB0TOURIST.FLC", "Tourist Trap", -8000, 16, 150, {40, 30, 30, 80}, 2},
    {"CDiner", "GB0DINER.FLC", "Diner", -7500, 15, 175, {45, 25, 25, 80}, 3},
    {"CTavern", "GB0TAVERN.FLC", "Tavern", -9000, 18, 225, {35, 35, 35, 80}, 4},
    {"CMotel", "GB0MOTEL.FLC", "Motel", -10000, 20, 225, {45, 35, 35, 80}, 6},
    {"CJunkyard", "GB0JUNK.FLC", "Junkyard", -5000, 10, 200, {45, 35, 35, 80}, 3},
};

// A text without a carriage return comes back whole, since find() then yields npos and substr()
// runs to the end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\r')); }

TEST(ServiceBuildingTable, EveryClassHasItsValuesAndHoldsNobodyBelowHalfHealth)
{
    for (const ServiceRow& row : kServiceRows) {
        SCOPED_TRACE(row.className);
        std::unique_ptr<CBuilding> b = CreateServiceBuilding(row.className);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->GetRuntimeClass()->m_lpszClassName, row.className);
        EXPECT_EQ(b->GetArtName(), row.art);
        EXPECT_EQ(FirstLine(b->GetDescription()), row.firstLine);
        EXPECT_EQ(b->GetCost(), row.cost);
        EXPECT_EQ(b->footprint, row.footprint);
        EXPECT_EQ(b->view_range, row.view);
        EXPECT_EQ(b->health_max, row.health);
        EXPECT_EQ(b->health_curr, row.health);
        EXPECT_EQ(b->clan_id, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(b->armour[k], row.armour[k]) << k;
        EXPECT_EQ(b->GetWarriorCapacity(), row.warriors);
        EXPECT_EQ(b->GetVehicleCapacity(), row.vehicles);
        // This figure is not what one payment brings: the mine test below sees 100 credits arrive
        // in a second.
        EXPECT_EQ(b->GetIncome(), std::string(row.className) == "CNanoMine" ? 500 : 0);
        // Exactly half still counts as fit: the depot at 100 of 200 keeps its 4 and 4 places, and
        // at 99 both capacities drop to 0.
        b->health_curr = static_cast<uint8_t>(row.health / 2);
        EXPECT_EQ(b->GetWarriorCapacity(), row.warriors);
        b->health_curr = static_cast<uint8_t>(row.health / 2 - 1);
        EXPECT_EQ(b->GetWarriorCapacity(), 0);
        EXPECT_EQ(b->GetVehicleCapacity(), 0);
    }
    // A name the factory does not handle gives null, even when it is the base class of what it
    // makes.
    EXPECT_EQ(CreateServiceBuilding("CBuilding"), nullptr);
}

TEST(BusinessTable, EveryClassHasItsValuesAndIncome)
{
    for (const BusinessRow& row : kBusinessRows) {
        SCOPED_TRACE(row.className);
        std::unique_ptr<CBuilding> b = CreateBusiness(row.className);
        ASSERT_NE(b, nullptr);
        // GetBusinessIncome is reached through the business type. The cast is unchecked, so it
        // relies on CreateBusiness making nothing but CBusinessBuilding objects.
        auto* business = static_cast<CBusinessBuilding*>(b.get());
        EXPECT_STREQ(b->GetRuntimeClass()->m_lpszClassName, row.className);
        EXPECT_EQ(b->GetArtName(), row.art);
        EXPECT_EQ(FirstLine(b->GetDescription()), row.firstLine);
        EXPECT_EQ(b->GetCost(), row.cost);
        EXPECT_EQ(business->GetBusinessIncome(), row.income);
        EXPECT_EQ(b->GetIncome(), row.income);
        EXPECT_EQ(b->health_max, row.health);
        EXPECT_EQ(b->footprint, 63);
        EXPECT_EQ(b->view_range, 4);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(b->armour[k], row.armour[k]) << k;
        EXPECT_EQ(b->GetWarriorCapacity(), row.warriors);
        EXPECT_EQ(b->GetVehicleCapacity(), 0);
    }
    // Each business has art of its own.
    std::unique_ptr<CBuilding> a = CreateBusiness("CCasino"), b = CreateBusiness("CCasino");
    EXPECT_NE(a->art, b->art);
    // Assigning is where a plain memberwise copy would leave both buildings pointing at one art
    // object, so the pointers are compared again afterwards.
    b->Assign(*a);
    EXPECT_NE(a->art, b->art);
}

// ---------------------------------------------------------------- at work

class ServiceBuildingTest : public WarriorFixture {
protected:
    void SetUp() override
    {
        WarriorFixture::SetUp();
        // The tests give their units to players 1 and 2, so neither of them is the local player
        // here.
        g_localPlayer = 0;
    }
    // Makes a building with the given factory and puts it on the map at a cell, ready for Run. The
    // unique_ptr is released because the building must outlive this call in g_unitTable. The name
    // must be one the factory knows, as the result is used without a null check.
    template <typename Make>
    static CBuilding* Put(Make make, const char* className, int id, int player, int cx, int cy)
    {
        CBuilding* b = make(className).release();
        b->player_id = static_cast<uint8_t>(player);
        g_unitTable.PutUnitAt(id, b);
        b->SetPos(cx * kCellPixels, cy * kCellPixels);
        // Timed steps count from last_time, so starting it at the present clock makes the first
        // period a full one. A casino placed now pays after 5000 ms, not at its first update.
        b->last_time = s_clock;
        return b;
    }
    static CBuilding* PutService(const char* cls, int id, int player, int cx, int cy)
    {
        return Put(CreateServiceBuilding, cls, id, player, cx, cy);
    }
    static CBuilding* PutBusiness(const char* cls, int id, int player, int cx, int cy)
    {
        return Put(CreateBusiness, cls, id, player, cx, cy);
    }
    // Updates this one building in fixed steps, moving the clock first so that the fixture's clock
    // and the time passed to Update agree. The clock runs on between calls: 4900 ms and then 100
    // ms make one period of 5000 ms. A time that is no multiple of the step is rounded up, so 250
    // ms at step 100 runs 300.
    void Run(CBuilding* b, int ms, int step = 100)
    {
        for (int t = 0; t < ms; t += step) {
            SetClock(s_clock + step);
            b->Update(s_clock);
        }
    }
};

TEST_F(ServiceBuildingTest, ASupplyDepotIsFullWithFourWarriors)
{
    CBuilding* depot = PutService("CSupply", 10, 1, 10, 10);
    for (int i = 0; i < 5; ++i) PutWarrior(20 + i, 1, kTestShotgun, 14, 8 + i);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(depot->Enter(20 + i), 1) << i;
    // The fifth warrior is turned away with 0, and the count below shows that the refusal
    // disturbed none of the four inside.
    EXPECT_EQ(depot->Enter(24), 0);
    EXPECT_EQ(depot->CountOccupants(), 4);
}

TEST_F(ServiceBuildingTest, AHospitalHealsTheWoundedAndSendsTheHealthyOut)
{
    CBuilding* hospital = PutService("CHospital", 10, 1, 10, 10);
    GetPlayer(1).credits = 100;
    CWarrior* wounded = PutWarrior(20, 1, kTestShotgun, 14, 10);
    CWarrior* healthy = PutWarrior(21, 1, kTestShotgun, 14, 12);
    // Ten points short of full leaves room for a whole heal of 3, so the top of the health range
    // does not cut it.
    wounded->health_curr = static_cast<uint8_t>(wounded->health_max - 10);
    // The wounded warrior has to enter first: the healthy one stays for this step because a heal
    // came before its turn.
    ASSERT_EQ(hospital->Enter(20), 1);
    ASSERT_EQ(hospital->Enter(21), 1);
    // Read after entering, so that the difference checked below holds just what the healing step
    // adds.
    const int lastTime = wounded->last_time;
    Run(hospital, 900);
    // +3 health for 15 credits, 1 s added to the warrior's clock; the healthy
    // one stays, since someone was healed before it in the step.
    EXPECT_EQ(wounded->health_curr, wounded->health_max - 7);
    EXPECT_EQ(wounded->last_time, lastTime + 1000);
    EXPECT_EQ(GetPlayer(1).credits, 85);
    EXPECT_TRUE(healthy->IsAboard());
    // Once the first is well, nobody is healed in the step: both go out.
    wounded->health_curr = wounded->health_max;
    Run(hospital, 900);
    EXPECT_FALSE(wounded->IsAboard());
    EXPECT_FALSE(healthy->IsAboard());
    EXPECT_EQ(hospital->CountOccupants(), 0);
    // Still 85 from the first step, so a step that heals nobody charges nothing.
    EXPECT_EQ(GetPlayer(1).credits, 85);
}

TEST_F(ServiceBuildingTest, AMineCountsItsMineralsPaysThemOutAndIsTappedOut)
{
    CBuilding* mine = PutService("CNanoMine", 10, 1, 10, 10);
    // Positions are in pixels; shifting right by 5 divides by 32 and gives the cell around which
    // the mine looks for minerals.
    const MapPoint c{mine->pos.x >> 5, mine->pos.y >> 5};
    g_map.m_items[MapIndex(c.x - 1, c.y)] = 130;
    g_map.m_items[MapIndex(c.x + 1, c.y + 1)] = 131;
    g_map.m_items[MapIndex(c.x, c.y - 1)] = 132;
    g_map.m_items[MapIndex(c.x + 2, c.y)] = 132;   // outside the three by three cells
    GetPlayer(1).credits = 0;
    Run(mine, 100);
    // 15000 + 30000 + 45000 for the items, 45000 once.
    EXPECT_EQ(mine->reserve, 135000);
    // The bracket shows a tenth of the reserve, 135000 / 10 = 13500.
    EXPECT_EQ(FirstLine(mine->GetDescription()), "Mine [13500]");
    Run(mine, 1000);
    EXPECT_EQ(GetPlayer(1).credits, 100);
    // What the player gains leaves the reserve, 100 for 100.
    EXPECT_EQ(mine->reserve, 135000 - 100);
    // The last tenth of the reserve taps it out.
    mine->reserve = 10;
    Run(mine, 100);
    EXPECT_EQ(mine->reserve, 0);
    // 200 is the mine's full health, so this is 50 + 3 = 53, the same value the mine without
    // minerals ends with.
    EXPECT_EQ(mine->health_curr, 200 / 4 + 3);
    EXPECT_EQ(g_map.m_items[MapIndex(c.x - 1, c.y)], 0);
    EXPECT_EQ(g_map.m_items[MapIndex(c.x + 1, c.y + 1)], 0);
    EXPECT_EQ(g_map.m_items[MapIndex(c.x, c.y - 1)], 0);
    // The item two columns away was not counted, so tapping out must leave it in place while the
    // three counted cells are cleared.
    EXPECT_EQ(g_map.m_items[MapIndex(c.x + 2, c.y)], 132);
    EXPECT_EQ(FirstLine(mine->GetDescription()), "Mine");
    const int credits = GetPlayer(1).credits;
    Run(mine, 1000);
    // With its cells cleared, a mine that counted again would get the small reserve of 10 given to
    // a mine without minerals and pay once more. Unchanged credits and a reserve of 0 show that it
    // does not.
    EXPECT_EQ(GetPlayer(1).credits, credits);
    EXPECT_EQ(mine->reserve, 0);
}

TEST_F(ServiceBuildingTest, AMineWithoutMineralsPaysOnceAndOneAtTheFieldsEdgeStaysInside)
{
    CBuilding* mine = PutService("CNanoMine", 10, 1, 10, 10);
    GetPlayer(1).credits = 0;
    Run(mine, 100);
    EXPECT_EQ(mine->reserve, 10);
    // The last 10 credits come at the second update, 200 ms after placing, without waiting for a
    // whole second.
    Run(mine, 100);
    EXPECT_EQ(GetPlayer(1).credits, 10);
    EXPECT_EQ(mine->reserve, 0);
    EXPECT_EQ(mine->health_curr, 53);

    // At the last column and row of the planes only cells inside are read.
    CBuilding* edge = PutService("CNanoMine", 11, 1, 10, 10);
    // Cell 127 is the last index, so of the three by three cells only the four with column and row
    // 126 or 127 exist. The item at (126, 126) is one of them.
    edge->pos = MapPoint{127 * kCellPixels + 16, 127 * kCellPixels + 16};
    g_map.m_items[MapIndex(126, 126)] = 131;
    Run(edge, 100);
    // Item 131 brings 30000 and the single bonus 45000. Any other sum would mean that a cell
    // beyond the edge had been counted.
    EXPECT_EQ(edge->reserve, 30000 + 45000);
}

TEST_F(ServiceBuildingTest, ACasinoPaysThirtyEveryFiveSecondsAboveHalfHealth)
{
    CBuilding* casino = PutBusiness("CCasino", 10, 1, 10, 10);
    GetPlayer(1).credits = 0;
    Run(casino, 4900);
    EXPECT_EQ(GetPlayer(1).credits, 0);
    Run(casino, 100);
    EXPECT_EQ(GetPlayer(1).credits, 30);
    Run(casino, 5000);
    EXPECT_EQ(GetPlayer(1).credits, 60);
    // Exactly half health (and too few credits to repair): no payment.
    casino->health_curr = 100;
    // Five credits cannot pay for a repair, which would lift the health above half and start the
    // payments again.
    GetPlayer(1).credits = 5;
    // Two whole payment periods go by, so a payment that was merely late would show as well.
    Run(casino, 10000);
    EXPECT_EQ(GetPlayer(1).credits, 5);
    EXPECT_EQ(casino->health_curr, 100);
    // The two limits differ at exactly half health: 100 of 200 still gives room for warriors but
    // brings no income.
    EXPECT_EQ(casino->GetWarriorCapacity(), 4);
}

TEST_F(ServiceBuildingTest, CapturingACasinoTakesAQuarterOfItsCostAtMostHalfTheCredits)
{
    struct Case {
        int oldCredits, moved;
    };
    // A quarter of the casino's 15000 is 3750. With 10000 credits half is 5000, so the full 3750
    // moves; with 2000 half is 1000, and that is the limit.
    for (const Case& c : {Case{10000, 3750}, Case{2000, 1000}}) {
        SCOPED_TRACE(c.oldCredits);
        CBuilding* casino = PutBusiness("CCasino", 10, 1, 10, 10);
        GetPlayer(1).credits = c.oldCredits;
        GetPlayer(2).credits = 0;
        PutWarrior(20, 2, kTestShotgun, 14, 10);
        // The capture happens inside Enter: when a warrior of player 2 goes in, the owner and both
        // balances have changed by the time it returns.
        ASSERT_EQ(casino->Enter(20), 1);
        EXPECT_EQ(casino->player_id, 2);
        EXPECT_EQ(GetPlayer(1).credits, c.oldCredits - c.moved);
        EXPECT_EQ(GetPlayer(2).credits, c.moved);
        // The next case uses ids 10 and 20 again, so the table has to be emptied first.
        g_unitTable.ClearAll();
    }
}

// ---------------------------------------------------------------- recruits and peers

// The shared generator as the game draws from it: x = (x * 3877 + 29573)
// & 0xFFFFF, a value in [0, n) being (x * n) >> 20.
int Draw(uint32_t* x, int n)
{
    *x = (*x * 3877u + 29573u) & 0xFFFFFu;
    // The product is formed in 64 bits, so a large n cannot overflow it. For x = 524288, half the
    // range, n = 3 gives 1, as 1.5 is cut down.
    return static_cast<int>((static_cast<uint64_t>(*x) * static_cast<uint64_t>(n)) >> 20);
}

// A seed whose next draws are the self-repair's random(10), the recruit's
// random(1000) = 1, then random(3) = kind and random(2) = number.
uint32_t RecruitSeed(int kind, int number)
{
    // The generator keeps 20 bits of state, so this loop tries every distinct state and returns
    // the lowest seed that fits.
    for (uint32_t s = 0; s < 0x100000u; ++s) {
        uint32_t x = s;
        // The value is of no interest, but the draw must be made, since it moves the generator on
        // to the state the recruit's draws start from.
        Draw(&x, 10);
        if (Draw(&x, 1000) != 1) continue;
        if (Draw(&x, 3) != kind) continue;
        if (Draw(&x, 2) == number) return s;
    }
    // ADD_FAILURE marks the test as failed and goes on, which suits a function that must return a
    // value; the fatal assertions need a void function.
    ADD_FAILURE() << "no seed";
    return 0;
}

class RecruitTest : public DesignFixture {
protected:
    void SetUp() override
    {
        DesignFixture::SetUp();
        // The name must match the folder created below, where the recruit's design is saved.
        g_factionNames[0] = "General";
        // The lambda captures nothing, so it can read the fixture's clock only because that member
        // is static.
        SetEffectClockProvider([] { return EffectClock{clock, 0.001f}; });
        std::filesystem::create_directories(std::filesystem::path(dir.path()) / "Units" / "General");
        ASSERT_EQ(SaveUnitFile("General\\Attack00", "Attack00", *Warrior({kBikerShotgun})), 1);
    }
    void TearDown() override
    {
        SetEffectClockProvider(nullptr);
        DesignFixture::TearDown();
    }
    // A casino of player 1 (credits 20000) at cell (12, 12), his HQ at
    // (4, 4) and an uplink of his being built at (20, 20).
    void SetUpBattle()
    {
        // The peers test calls this twice, and the ids 1 to 3 must be free again each time.
        g_unitTable.ClearAll();
        for (int p = 1; p < kPlayerCount; ++p) ResetPlayer(p);
        hooks.controllers[1] = kControllerHuman;
        GetPlayer(1).credits = 20000;
        // Everything starts covered, so that a cell found open later must have been uncovered
        // during the run.
        std::memset(g_map.m_cellFlags, CELL_SHROUD, sizeof g_map.m_cellFlags);
        g_gameDoc.flags = 0x10;
        clock = 1000;
        services->clock = clock;
        // Both peers must start from the same seed, or their draws and then their units would
        // differ.
        g_randomSeed = 21;
        // With no headquarters income, player 1's credits change through the casino and the
        // recruit's price alone.
        g_gameDoc.income = 0;
        // The HQ's service steps (each draws for its self-repair) fall half a
        // second away from the casino's payments.
        PutHeadquarters(1, 1, 4, 4)->last_time = clock - 500;
        casino = CreateBusiness("CCasino").release();
        casino->player_id = 1;
        g_unitTable.PutUnitAt(2, casino);
        casino->SetPos(12 * kCellPixels, 12 * kCellPixels);
        casino->last_time = clock;
        uplink = CreateServiceBuilding("CSpySatUplink").release();
        uplink->player_id = 1;
        g_unitTable.PutUnitAt(3, uplink);
        uplink->SetPos(20 * kCellPixels, 20 * kCellPixels);
        uplink->SetUnderConstruction(1);
        uplink->last_time = clock;
    }
    // Runs the battle's update pass every 20 ms for `ms`.
    void Run(int ms)
    {
        // Both clocks are moved before the update, since the effect clock reads one and the
        // services hold the other.
        for (int t = 0; t < ms; t += 20) {
            clock += 20;
            services->clock = clock;
            g_unitTable.UpdateAll(clock);
        }
    }
    // Every unit's stored record, the players' credits and the battle's flags.
    static std::vector<uint8_t> SharedState()
    {
        // The slot id goes before each record, so the same unit in another slot gives different
        // bytes. Cell flags are left out, because what is uncovered differs from peer to peer.
        std::vector<uint8_t> out;
        for (int id = 1; id < UnitTable::kSlots; ++id) {
            CUnit* u = g_unitTable.GetSlot(id);
            if (!u) continue;
            out.push_back(static_cast<uint8_t>(id));
            std::vector<uint8_t> rec = StoreUnitDesign(*u);
            out.insert(out.end(), rec.begin(), rec.end());
        }
        for (int p = 0; p < kPlayerCount; ++p)
            for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(GetPlayer(p).credits >> shift));
        out.push_back(static_cast<uint8_t>(g_gameDoc.flags));
        return out;
    }

    static inline int clock = 1000;
    // Raw pointers into g_unitTable, set anew by each SetUpBattle; they must not be deleted here.
    CBuilding* casino = nullptr;
    CBuilding* uplink = nullptr;
};

TEST_F(RecruitTest, ASeededRecruitIsBoughtForTheOwnerAndWalksToTheBusiness)
{
    SetUpBattle();
    // Stops one 20 ms step before the casino's payment at 5000 ms. The seed is then set directly
    // before that step, as any draw in between would shift the sequence RecruitSeed searched for.
    Run(4980);
    g_randomSeed = static_cast<int>(RecruitSeed(0, 0));
    Run(20);
    // The casino's 30 and the recruit's price.
    const int price = std::abs(Warrior({kBikerShotgun})->GetCost());
    EXPECT_EQ(GetPlayer(1).credits, 20000 + 30 - price);
    CUnit* recruit = nullptr;
    // Ids 1 to 3 are the headquarters, the casino and the uplink, so the search for the newcomer
    // starts at 4.
    for (int id = 4; id < UnitTable::kSlots && !recruit; ++id)
        if (CUnit* u = g_unitTable.GetSlot(id); u && IsUnitOfClass(u, "CWarrior")) recruit = u;
    ASSERT_NE(recruit, nullptr);
    EXPECT_EQ(recruit->player_id, 1);
    EXPECT_TRUE(recruit->IsMoving());
    EXPECT_TRUE(hooks.unitMessages.empty());
    // It walks to the business and goes in.
    Run(15000);
    EXPECT_TRUE(recruit->IsAboard());
    EXPECT_EQ(casino->occupants[0], recruit->id);
}

TEST_F(RecruitTest, TwoPeersStayIdenticalThroughARecruitAndAnUplink)
{
    // The same turns on the owner's machine and on another player's.
    hooks.network = true;
    std::vector<uint8_t> states[2];
    uint8_t ownerView = 0, otherView = 0;
    for (int peer = 0; peer < 2; ++peer) {
        // The local player is the one thing that differs between the two passes, so any difference
        // in the shared state comes from code that depends on who is local.
        hooks.localPlayer = peer == 0 ? 1 : 2;
        SetUpBattle();
        Run(4980);
        g_randomSeed = static_cast<int>(RecruitSeed(0, 0));
        Run(20);
        Run(20000);   // the uplink is finished
        states[peer] = SharedState();
        (peer == 0 ? ownerView : otherView) = g_map.m_cellFlags[MapIndex(30, 30)];
    }
    EXPECT_EQ(states[0], states[1]);
    EXPECT_TRUE(hooks.unitMessages.empty()) << "a recruit travels in no message";
    EXPECT_EQ(g_gameDoc.flags & 0x10, 0x10) << "the battle's shroud setting is shared";
    // Only what each player sees differs: the owner's view is uncovered.
    EXPECT_EQ(ownerView & CELL_SHROUD, 0);
    EXPECT_EQ(otherView & CELL_SHROUD, CELL_SHROUD);
}

}  // namespace

// ---------------------------------------------------------------- every game speed

// Every timed step of a building comes at every game speed: 20 s of 20 ms
// steps at speeds 2 to 6 (speed factor speed / 4000).  A headquarters earns
// its income of 10 a game second, a casino 30 every five game seconds, and a
// hospital heals 3 health for 15 credits every 0.9 game seconds (10 s).
class BuildingSpeedTest : public ServiceBuildingTest {
protected:
    // Static so that the clock provider's lambda can read it without a capture; the test changes
    // it for each speed.
    static inline float s_factor = 0.001f;
    void SetUp() override
    {
        ServiceBuildingTest::SetUp();
        SetEffectClockProvider([] { return EffectClock{s_clock, s_factor}; });
    }
    void TearDown() override
    {
        // The income is a global that the headquarters case raises to 10, so it is put back for
        // the tests that follow.
        g_gameDoc.income = 0;
        ServiceBuildingTest::TearDown();
    }
};

// Steps of 20 ms round each period up to the next multiple of 20. At speed 3 a game second is
// 1333.3 ms and becomes 1340, so 20000 ms hold 14 payments of 10, or 140. The casino's 6666.7 ms
// become 6680 and fit twice, giving 60.
TEST_F(BuildingSpeedTest, EveryTimedStepComesAtEverySpeed)
{
    struct Case {
        int speed;
        int hq;        // credits after 20 s
        int casino;    // credits after 20 s
        int hospital;  // credits spent in 10 s
    } cases[] = {
        // steps of 2000, 10000 and 1800 ms
        {2, 100, 60, 75},
        // 1340, 6680 and 1200 ms
        {3, 140, 60, 120},
        // 1000, 5000 and 900 ms
        {4, 200, 120, 165},
        // 800, 4000 and 720 ms
        {5, 250, 150, 195},
        // 680, 3340 and 600 ms
        {6, 290, 150, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        // Speed 4 gives 0.001, where one game second lasts 1000 ms; speed 2 gives 0.0005 and 2000
        // ms.
        s_factor = static_cast<float>(c.speed) / 1000.0f / 4.0f;

        // Each building is measured alone under id 10, so the one before has to go first.
        g_unitTable.ClearAll();
        g_gameDoc.income = 10;
        g_randomSeed = 5;
        // The lambda ignores the class name and merely fits CreateHQForTribe to the factory form
        // that Put expects.
        CBuilding* hq = Put([](const char*) { return CreateHQForTribe(0); }, "", 10, 1, 10, 10);
        GetPlayer(1).credits = 0;
        Run(hq, 20000, 20);
        EXPECT_EQ(GetPlayer(1).credits, c.hq);

        g_unitTable.ClearAll();
        g_gameDoc.income = 0;
        CBuilding* casino = PutBusiness("CCasino", 10, 1, 10, 10);
        GetPlayer(1).credits = 0;
        Run(casino, 20000, 20);
        EXPECT_EQ(GetPlayer(1).credits, c.casino);

        g_unitTable.ClearAll();
        CBuilding* hospital = PutService("CHospital", 10, 1, 10, 10);
        CWarrior* wounded = PutWarrior(20, 1, kTestShotgun, 14, 10);
        // The most heals come at speed 6: 10000 / 600 gives 16, and 1 + 16 * 3 = 49 stays below
        // 100. The warrior is therefore not sent out as healthy before the time is up.
        wounded->health_max = 100;   // room for every heal of the 10 s
        wounded->health_curr = 1;
        ASSERT_EQ(hospital->Enter(20), 1);
        GetPlayer(1).credits = 1000;
        Run(hospital, 10000, 20);
        EXPECT_EQ(1000 - GetPlayer(1).credits, c.hospital);
    }
}
