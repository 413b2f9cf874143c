// Computer players: the script interpreter and its think timing, the
// searches, and the five orders on small battlefields (purchases come from a
// recording stand-in that places the bought units at the buyer's base).
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/seed_for_draws.h"
#include "support/warrior_fixture.h"
#include "units/unit_fixture.h"
#include "shell/game_doc.h"
#include "units/building.h"
#include "units/computer_player.h"
#include "units/headquarters.h"
#include "units/roster.h"
#include "units/vehicle.h"

namespace {

// A building class of the given name (the service buildings, the mine).
class NamedBuilding : public CBuilding {
public:
    explicit NamedBuilding(const CRuntimeClass* cls) : m_class(cls) {}
    const CRuntimeClass* GetRuntimeClass() const override { return m_class; }
    int GetVehicleCapacity() const override { return vehicleRoom; }
    int GetWarriorCapacity() const override { return warriorRoom; }
    int vehicleRoom = 2;
    int warriorRoom = 2;

private:
    const CRuntimeClass* m_class;
};
const CRuntimeClass kSupplyClass = {"CSupply", (int)sizeof(NamedBuilding), 0, nullptr, RUNTIME_CLASS(CBuilding), nullptr};
const CRuntimeClass kHospitalClass = {"CHospital", (int)sizeof(NamedBuilding), 0, nullptr, RUNTIME_CLASS(CBuilding), nullptr};
const CRuntimeClass kNanoMineClass = {"CNanoMine", (int)sizeof(NamedBuilding), 0, nullptr, RUNTIME_CLASS(CBuilding), nullptr};

constexpr int kMapCells = 48;

class ComputerPlayerTest : public WarriorFixture {
protected:
    struct Purchase {
        std::string name;
        int player;
        int id;
    };
    std::vector<Purchase> purchases;
    // What a purchase of `name` places at the buyer's base (null: nothing).
    std::function<CUnit*(const std::string& name)> make;

    void SetUp() override
    {
        WarriorFixture::SetUp();
        LoadAsciiMap(OpenField(kMapCells, kMapCells));
        SetBattlePlayerCount(2);
        g_factionNames[1] = "Enforcer";
        g_factionNames[2] = "Biker";
        g_gameDoc.flags = 0;
        g_gameDoc.speedFactor = 0.001f;
        g_gameDoc.startTime = g_gameDoc.lastEvaluation = 0;
        for (int p = 1; p <= 2; ++p) {
            GetPlayer(p).SetName(p == 1 ? "Red" : "Blue");
            GetPlayer(p).faction = p;
            GetPlayer(p).SetAIType(2);
        }
        make = [this](const std::string&) { return Armed(new CWarrior); };
        SetComputerPlayerPurchase([this](const std::string& name, int player) {
            CUnit* u = make(name);
            int id = 0;
            if (u) {
                u->player_id = static_cast<uint8_t>(player);
                id = g_unitTable.AddUnit(u);
                MapPoint at{};
                FindFreeCellNear(*u, GetPlayer(player).base_x, GetPlayer(player).base_y, &at);
                if (id) u->SetPos(at.x, at.y);
            }
            purchases.push_back(Purchase{name, player, id});
            return id;
        });
    }
    void TearDown() override
    {
        SetComputerPlayerPurchase(nullptr);
        SetBattlePlayerCount(8);
        g_gameDoc.flags = kDocComputerPlayers;
        for (int p = 1; p <= 2; ++p) ResetPlayer(p);
        WarriorFixture::TearDown();
    }

    // A warrior of the test kind with its weapon armed.
    static CUnit* Armed(CWarrior* w)
    {
        w->AddModule(kTestShotgun);
        w->Recalculate();
        w->modules[0].Activate(*w);
        return w;
    }
    // An armed unit that keeps the destination it is given as it is (a
    // warrior would turn it into a route).
    static CUnit* Soldier()
    {
        auto* u = new ProbeUnit(&kTestWarriorClass);
        u->weaponRange = 100;
        u->move_mode = MOVE_FOOT;
        u->health_max = u->health_curr = 10;
        return u;
    }
    // A vehicle that remembers the points it was sent to and told to set
    // its load down at (the vehicle itself may choose a place nearby).
    struct OrderedVehicle : CVehicle {
        MapPoint sentTo{-1, 0};
        MapPoint aimedAt{-1, 0};
        int SetDest(int x, int y, int flag) override
        {
            sentTo = MapPoint{x, y};
            return CVehicle::SetDest(x, y, flag);
        }
        int SetTarget(int x, int y) override
        {
            aimedAt = MapPoint{x, y};
            return CVehicle::SetTarget(x, y);
        }
    };
    // A vehicle whose first slot holds module `chassis`, able to drive.
    static OrderedVehicle* Vehicle(int chassis)
    {
        auto* v = new OrderedVehicle;
        v->modules[0].id = chassis;
        v->move_mode = MOVE_TWO_WHEEL;
        v->footprint = 16;
        v->health_max = v->health_curr = 100;
        return v;
    }
    // Player p's HQ with its base on cell (cx, cy).
    static CBuilding* PutBase(int id, int p, int cx, int cy)
    {
        CBuilding* hq = CreateHQForTribe(p).release();
        hq->player_id = static_cast<uint8_t>(p);
        g_unitTable.PutUnitAt(id, hq);
        hq->SetPos(cx * kCellPixels, cy * kCellPixels);
        GetPlayer(p).base_x = hq->pos.x;
        GetPlayer(p).base_y = hq->pos.y;
        return hq;
    }
    template <typename T>
    static T* Put(int id, T* u, int p, int cx, int cy)
    {
        u->player_id = static_cast<uint8_t>(p);
        g_unitTable.PutUnitAt(id, u);
        u->SetPos(cx * kCellPixels + 16, cy * kCellPixels + 16);
        return u;
    }
    // One think of player p at `now`, the interval since the last one passed.
    static void Think(int p, int now)
    {
        GetPlayer(p).last_think = now - GetPlayer(p).think_interval - 1;
        GetPlayer(p).RunAI(now, p);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Purchase& p : purchases) names.push_back(p.name);
        return names;
    }
};

// ---- The interpreter --------------------------------------------------------

// D9 with 90,000 credits buys a defender at every run, which shows which
// thinks ran it; X is no order.
TEST_F(ComputerPlayerTest, ScriptPairsRunInTurnFromTheSecondAndWrapWithinTheScript)
{
    struct Case {
        const char* script;
        int storedPosition;
        const char* bought;   // per think: 'Y' bought, '.' not
    } cases[] = {
        {"D9", 0, "YYYY"},      // one pair: runs at every think
        {"X1D9", 0, "Y.Y."},    // the second pair runs first
        {"D9X", 0, "YYYY"},     // a last letter without digit is never read
        {"X1D9", 57, ".Y.Y"},   // a stored position past the end starts over
        {"X1D9", -7, ".Y.Y"},
        {"D", 0, "...."},       // shorter than a pair
        {" ", 0, "...."},       // a human's script
    };
    PutBase(1, 1, 8, 8);
    for (const Case& c : cases) {
        CPlayer& p = GetPlayer(1);
        p.script = c.script;
        p.script_pos = c.storedPosition;
        p.credits = 90000;
        std::string got;
        for (int i = 0; i < 4; ++i) {
            const size_t before = purchases.size();
            Think(1, 10000 * (i + 1));
            got += purchases.size() > before ? 'Y' : '.';
            for (int id = 2; id <= g_unitTable.GetHighestId(); ++id) g_unitTable.RemoveUnit(id);
        }
        EXPECT_EQ(got, c.bought) << c.script << " from " << c.storedPosition;
    }
}

TEST_F(ComputerPlayerTest, ThinkWaitsForTheIntervalAtTheBattleSpeed)
{
    PutBase(1, 1, 8, 8);
    CPlayer& p = GetPlayer(1);
    p.script = "D9";
    p.credits = 90000;
    struct Case {
        float speedFactor;
        int elapsed;
        bool thinks;
    } cases[] = {{0.001f, 2990, false}, {0.001f, 3010, true}, {0.002f, 1490, false}, {0.002f, 1510, true},
                 {0.0005f, 5990, false}, {0.0005f, 6010, true}, {0.001f, -5000, false}};
    for (const Case& c : cases) {
        g_gameDoc.speedFactor = c.speedFactor;
        p.last_think = 100000;
        const size_t before = purchases.size();
        p.RunAI(100000 + c.elapsed, 1);
        EXPECT_EQ(purchases.size() > before, c.thinks) << c.speedFactor << " " << c.elapsed;
        EXPECT_EQ(p.last_think, c.thinks ? 100000 + c.elapsed : 100000);
    }
}

TEST_F(ComputerPlayerTest, ThinkLeavesTheSharedGeneratorAsItFoundIt)
{
    PutBase(1, 1, 8, 8);
    PutBase(200, 2, 40, 40)->RevealTo(1);
    CPlayer& p = GetPlayer(1);
    p.script = "A?D?E?S?R?";
    p.credits = 60000;
    g_gameDoc.flags = kDocShroud;
    for (int i = 0; i < 20; ++i) {
        g_randomSeed = 1234 + i;
        Think(1, 5000 * (i + 1));
        EXPECT_EQ(g_randomSeed, 1234u + i) << i;
    }
    EXPECT_FALSE(purchases.empty());
}

TEST_F(ComputerPlayerTest, OnlyNamedComputerPlayersThink)
{
    PutBase(1, 1, 8, 8);
    PutBase(200, 2, 40, 40);
    for (int p = 1; p <= 3; ++p) {
        GetPlayer(p).script = "D9";
        GetPlayer(p).credits = 90000;
        GetPlayer(p).last_think = 0;
    }
    GetPlayer(2).controller = kControllerHuman;   // a human
    GetPlayer(3).controller = 2;                  // no name: an empty place
    RunComputerPlayers(5000);
    ASSERT_FALSE(purchases.empty());
    for (const Purchase& b : purchases) EXPECT_EQ(b.player, 1);
}

// ---- Searches ---------------------------------------------------------------

TEST_F(ComputerPlayerTest, EnemyTargetIsTheNearestBuildingThenVehicleThenWarrior)
{
    TestUnit* self = PlaceTestUnit({1, {10, 10}, 1, MOVE_FOOT, 0, &kTestWarriorClass});
    const auto put = [](int id, int cx, int cy, int p, const CRuntimeClass* cls) {
        TestUnit* u = PlaceTestUnit({id, {cx, cy}, p, MOVE_FOOT, 0, cls});
        u->RevealToAll();
        return u;
    };
    put(150, 11, 10, 2, &kTestWarriorClass);
    put(151, 12, 10, 2, &kTestVehicleClass);
    EXPECT_EQ(NearestEnemyTarget(*self), 151);   // a vehicle before a nearer warrior
    put(152, 30, 30, 2, &kTestBuildingClass);
    EXPECT_EQ(NearestEnemyTarget(*self), 152);   // a building before both
    // Ties keep the lower id; allies, the unseen and the cloaked do not count.
    put(153, 30, 30, 2, &kTestBuildingClass);
    EXPECT_EQ(NearestEnemyTarget(*self), 152);
    put(154, 20, 20, 3, &kTestBuildingClass);
    g_playerTable[1].alliance_mask |= 1u << 3;
    TestUnit* hidden = put(155, 19, 19, 2, &kTestBuildingClass);
    hidden->HideFromAll();
    put(156, 18, 18, 2, &kTestBuildingClass)->draw_flags = kStealthDrawFlags;
    EXPECT_EQ(NearestEnemyTarget(*self), 152);
    // Units off the map (aboard) are not measured from their stand-in point.
    TestUnit* aboard = put(157, 10, 11, 2, &kTestBuildingClass);
    aboard->SetPos(-1, 0);
    EXPECT_EQ(NearestEnemyTarget(*self), 152);
    // Nothing hostile in sight: 0.
    for (int id = 150; id <= 157; ++id) g_unitTable.RemoveUnit(id);
    EXPECT_EQ(NearestEnemyTarget(*self), 0);

    // Own units of a class: the unit itself counts.
    put(160, 10, 12, 1, &kTestWarriorClass);
    EXPECT_EQ(NearestOwnUnitOfClass(*self, "CWarrior"), 1);
    EXPECT_EQ(NearestOwnUnitOfClass(*self, "CVehicle"), 0);
}

TEST_F(ComputerPlayerTest, CodeCellSearchTakesTheNearestFreeMineralCellInRowOrder)
{
    // Minerals at 'm', a unit standing on one at 'u'; the search from (5, 5).
    const char* picture[] = {
        "..........",
        ".m........",
        "..........",
        ".......m..",
        "..........",
        "...u.....m",
        "..........",
        ".....m....",
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            if (picture[y][x] == 'm' || picture[y][x] == 'u') g_map.m_items[MapIndex(x, y)] = 130 + (x % 3);
    PlaceTestUnit({1, {3, 5}, 1});
    // (7, 3) and (5, 7) and (3, 5) lie at squared distance 8, 4, 4: (3, 5)
    // is taken, so (5, 7) is the nearest free one.
    EXPECT_EQ(FindCodeCellNear(5, 5, 130, 132, 4), (MapPoint{5 * 32, 7 * 32}));
    EXPECT_EQ(FindCodeCellNear(5, 5, 130, 132, 1), (MapPoint{-1, 0}));
    EXPECT_EQ(FindCodeCellNear(0, 0, 130, 132, 1), (MapPoint{32, 32}));   // clamped at the corner
    EXPECT_EQ(FindCodeCellNear(9, 1, 131, 131, 2), (MapPoint{7 * 32, 3 * 32}));   // 7 % 3 == 1
    // Ties: the first in row order.
    g_map.m_items[MapIndex(5, 3)] = 130;
    EXPECT_EQ(FindCodeCellNear(5, 5, 130, 132, 4), (MapPoint{5 * 32, 3 * 32}));
}

TEST_F(ComputerPlayerTest, StepTowardAndRandomOffset)
{
    struct Case {
        MapPoint from, to;
        int distance;
        MapPoint want;
    } cases[] = {
        {{0, 0}, {100, 50}, 10, {10, 5}},
        {{0, 0}, {50, -100}, 10, {5, -10}},
        {{100, 100}, {0, 100}, 640, {-540, 100}},   // no stop at the target
        {{0, 0}, {30, 30}, 6, {6, 6}},              // a tie moves along x
        {{0, 0}, {-7, 3}, 4, {-4, 1}},              // truncated toward zero
        {{5, 5}, {5, 5}, 10, {5, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(StepToward(c.from, c.to, c.distance), c.want) << c.from << c.to;

    // One draw of the generator x -> (x * 3877 + 29573) & 0xFFFFF; the top
    // 8 of its 20 bits are the direction.
    for (uint32_t seed : {0u, 21u, 777u, 0xABCDEu}) {
        g_randomSeed = seed;
        const MapPoint p = RandomOffset(MapPoint{1000, 1000}, 320);
        EXPECT_EQ(g_randomSeed, (seed * 3877u + 29573u) & 0xFFFFFu);
        const int direction = static_cast<int>(g_randomSeed >> 12);
        EXPECT_NEAR(p.x, 1000 + 320 * std::cos(direction * 6.2831853 / 256), 5.0) << seed;
        EXPECT_NEAR(p.y, 1000 + 320 * std::sin(direction * 6.2831853 / 256), 5.0) << seed;
    }
}

// ---- Orders -----------------------------------------------------------------

// A computer player with 50,000 credits and "A9" buys its attack designs,
// gathers them short of the nearest enemy building and, once enough are
// committed, sends them after it.
TEST_F(ComputerPlayerTest, AttackBuysCommitsAndHeadsForTheNearestEnemyBuilding)
{
    PutBase(1, 1, 6, 6);
    CBuilding* enemy = PutBase(200, 2, 40, 40);
    enemy->RevealTo(1);
    make = [](const std::string&) { return Soldier(); };
    CPlayer& p = GetPlayer(1);
    p.script = "A9";
    p.credits = 50000;
    int now = 0;
    bool sent = false;
    for (int think = 0; think < 40 && !sent; ++think) {
        Think(1, now += 4000);
        for (int id = 2; id <= 128; ++id)
            if (CUnit* u = g_unitTable.GetSlot(id); u && u->dest == (MapPoint{-2, 200})) sent = true;
    }
    ASSERT_TRUE(sent);
    // force = random 0..2 + 50,000 / 7,500 - 1: designs 00 to 07 of the tribe.
    ASSERT_FALSE(purchases.empty());
    for (const Purchase& b : purchases) {
        ASSERT_EQ(b.name.substr(0, 15), "Enforcer\\Attack") << b.name;
        EXPECT_LE(std::stoi(b.name.substr(15)), 7) << b.name;
    }
    // Every bought unit is committed and pursues the building.
    int bought = 0;
    for (int id = 2; id <= 128; ++id)
        if (CUnit* u = g_unitTable.GetSlot(id)) {
            ++bought;
            EXPECT_EQ(u->GetReaction(), REACT_REACT);
            EXPECT_EQ(u->dest, (MapPoint{-2, 200})) << id;
        }
    EXPECT_GE(bought, 18);   // twice the weight before the attack goes
    EXPECT_EQ(p.committed, 0);
}

TEST_F(ComputerPlayerTest, AttackGathersNearTheTargetOrAroundABaseWithNoUnitOnIt)
{
    CBuilding* enemy = PutBase(200, 2, 40, 40);
    enemy->RevealTo(1);
    make = [](const std::string&) { return Soldier(); };
    CPlayer& p = GetPlayer(1);
    p.credits = 60000;
    const auto gatherPoints = [&] {
        std::vector<MapPoint> points;
        for (int i = 0; i < 30; ++i) {
            p.committed = 0;
            p.AIAttack(19, 1);
        }
        for (int id = 1; id <= 128; ++id)
            if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == 1 && !AsBuilding(u)) points.push_back(u->dest);
        return points;
    };
    // Gathered 2 or 3 cells around the point 640 pixels short of the target
    // on the way to the base.
    PutBase(1, 1, 4, 40);
    const MapPoint stepped = StepToward(enemy->pos, MapPoint{p.base_x, p.base_y}, 640);
    for (const MapPoint& d : gatherPoints()) {
        EXPECT_LE(std::abs(d.x - stepped.x), 4 * 32) << d;
        EXPECT_LE(std::abs(d.y - stepped.y), 4 * 32) << d;
    }
    // No unit on the base cell: no search runs, so the units gather 8 to 11
    // cells around the base.
    g_unitTable.ClearAll();
    enemy = PutBase(200, 2, 40, 40);
    enemy->RevealTo(1);
    p.base_x = 20 * 32;
    p.base_y = 20 * 32;
    const std::vector<MapPoint> around = gatherPoints();
    ASSERT_FALSE(around.empty());
    for (const MapPoint& d : around) {
        const double r = std::hypot(d.x - p.base_x, d.y - p.base_y);
        EXPECT_GE(r, 6 * 32) << d;
        EXPECT_LE(r, 14 * 32) << d;   // the spread, then the next free cell
    }
}

TEST_F(ComputerPlayerTest, EconomySendsAMineTruckToTheMinerals)
{
    PutBase(1, 1, 6, 6);
    for (int x = 20; x < 24; ++x)
        for (int y = 8; y < 12; ++y) g_map.m_items[MapIndex(x, y)] = 131;
    make = [](const std::string& name) -> CUnit* { return name == "Mine" ? Vehicle(kBuildingTruckModule) : nullptr; };
    CPlayer& p = GetPlayer(1);
    p.script = "E9";
    p.credits = 20000;
    int now = 0;
    for (int think = 0; think < 10 && purchases.empty(); ++think) Think(1, now += 4000);
    ASSERT_EQ(Names(), std::vector<std::string>{"Mine"});
    auto* truck = dynamic_cast<OrderedVehicle*>(g_unitTable.GetSlot(purchases[0].id));
    ASSERT_NE(truck, nullptr);
    EXPECT_TRUE(truck->IsAttacking());
    EXPECT_EQ(truck->aimedAt, truck->sentTo);
    // A free place for a building next to the mineral cell.
    const auto nearMinerals = [](MapPoint p) {
        return p.x >= 17 * 32 && p.x <= 27 * 32 && p.y >= 5 * 32 && p.y <= 15 * 32;
    };
    EXPECT_TRUE(nearMinerals(truck->sentTo)) << truck->sentTo;
    // A truck standing idle elsewhere is sent to the minerals as well.
    OrderedVehicle* idle = Put(5, Vehicle(kBuildingTruckModule), 1, 30, 30);
    p.AIBuildNanoMine(14, 1);
    EXPECT_TRUE(idle->IsAttacking());
    EXPECT_TRUE(nearMinerals(idle->sentTo)) << idle->sentTo;
}

TEST_F(ComputerPlayerTest, EconomyStopsAtOneHundredThousandCreditsAndBelowTenThousand)
{
    PutBase(1, 1, 6, 6);
    g_map.m_items[MapIndex(10, 10)] = 130;
    make = [](const std::string&) -> CUnit* { return Vehicle(kBuildingTruckModule); };
    for (int credits : {100000, 250000, 9999, 0}) {
        GetPlayer(1).credits = credits;
        const uint32_t seed = g_randomSeed;
        for (int i = 0; i < 30; ++i) GetPlayer(1).AIBuildNanoMine(9, 1);
        EXPECT_TRUE(purchases.empty()) << credits;
        if (credits >= 100000) {
            EXPECT_EQ(g_randomSeed, seed) << credits;   // stops before any draw
        }
    }
    // Working mines lower the weight: four of them silence a weight of 8.
    GetPlayer(1).credits = 30000;
    for (int i = 0; i < 4; ++i) {
        auto* mine = new NamedBuilding(&kNanoMineClass);
        mine->health_max = mine->health_curr = 100;
        Put(20 + i, mine, 1, 30 + 4 * i, 30);
    }
    for (int i = 0; i < 30; ++i) GetPlayer(1).AIBuildNanoMine(8, 1);
    EXPECT_TRUE(purchases.empty());
}

TEST_F(ComputerPlayerTest, DefendBuysGuardsAndOneVehicleEndsTheTries)
{
    PutBase(1, 1, 20, 20);
    CPlayer& p = GetPlayer(1);
    p.credits = 90000;
    for (int i = 0; i < 10; ++i) p.AIDefend(9, 1);
    ASSERT_FALSE(purchases.empty());
    for (const Purchase& b : purchases) EXPECT_EQ(b.name.substr(0, 15), "Enforcer\\Defend") << b.name;
    for (int id = 2; id <= 128; ++id)
        if (CUnit* u = g_unitTable.GetSlot(id)) {
            ASSERT_GE(u->dest.x, 0) << id;   // sent to a guard point around the base
            EXPECT_LE(std::hypot(u->dest.x - p.base_x, u->dest.y - p.base_y), 14 * 32) << id;
        }
    // Vehicles: one purchase per order.
    g_unitTable.ClearAll();
    PutBase(1, 1, 20, 20);
    purchases.clear();
    make = [](const std::string&) -> CUnit* { return Vehicle(12); };
    for (int i = 0; i < 10; ++i) {
        const size_t before = purchases.size();
        p.AIDefend(9, 1);
        EXPECT_LE(purchases.size() - before, 1u);
    }
    // Enough defenders: nothing bought.
    purchases.clear();
    for (int i = 0; i < 18; ++i) Put(30 + i, Vehicle(12), 1, 2 + i, 40)->SetReaction(REACT_HOLD);
    for (int i = 0; i < 10; ++i) p.AIDefend(9, 1);
    EXPECT_TRUE(purchases.empty());
}

TEST_F(ComputerPlayerTest, ScoutZeroesItsOwnDigitWhenNothingIsLeftToFind)
{
    PutBase(1, 1, 6, 6);
    CPlayer& p = GetPlayer(1);
    p.script = "A0S5D0";
    p.script_pos = 0;
    p.credits = 0;
    g_gameDoc.flags = kDocShroud;
    // The enemy base is seen and no enemy building is in sight.
    GetPlayer(2).base_x = 40 * 32;
    GetPlayer(2).base_y = 40 * 32;
    Put(200, Armed(new CWarrior), 2, 40, 40)->RevealTo(1);
    GetPlayer(2).base_x = g_unitTable.GetSlot(200)->pos.x;
    GetPlayer(2).base_y = g_unitTable.GetSlot(200)->pos.y;
    Think(1, 10000);
    EXPECT_EQ(p.script, "A0S0D0");
    // Without the shroud the order does nothing at all.
    p.script = "A0S5";
    p.script_pos = 0;
    g_gameDoc.flags = 0;
    Think(1, 20000);
    EXPECT_EQ(p.script, "A0S5");
    // An unseen enemy base is the goal: an idle scout goes exploring and
    // the digit stays.
    g_gameDoc.flags = kDocShroud;
    g_unitTable.GetSlot(200)->HideFromAll();
    CUnit* scout = Put(5, Armed(new CWarrior), 1, 10, 10);
    scout->SetReaction(REACT_SCOUT);
    p.script_pos = 0;
    Think(1, 30000);
    EXPECT_EQ(p.script, "A0S5");
    EXPECT_GE(scout->dest.x, 0);
}

TEST_F(ComputerPlayerTest, ResupplySendsDamagedUnitsToTheNearestServiceBuilding)
{
    PutBase(1, 1, 6, 6);
    CPlayer& p = GetPlayer(1);
    auto* depot = Put(10, new NamedBuilding(&kSupplyClass), 1, 30, 30);
    depot->SetPos(30 * 32, 30 * 32);
    OrderedVehicle* hurt = Put(3, Vehicle(12), 1, 12, 12);
    hurt->health_curr = 40;   // below half
    OrderedVehicle* fine = Put(4, Vehicle(12), 1, 14, 12);
    fine->SetWeaponRange(100);
    hurt->SetWeaponRange(100);
    CUnit* wounded = Put(5, Armed(new CWarrior), 1, 16, 12);
    wounded->health_curr = 1;
    for (int i = 0; i < 5; ++i) p.AIResupply(9, 1);
    EXPECT_EQ(hurt->sentTo, depot->pos);
    EXPECT_LT(fine->sentTo.x, 0);
    // No hospital: bought with the chance w / 50, its truck sent near the
    // warrior to set it down.
    make = [](const std::string&) -> CUnit* { return Vehicle(kBuildingTruckModule); };
    for (int i = 0; i < 60 && purchases.empty(); ++i) p.AIResupply(9, 1);
    ASSERT_EQ(Names(), std::vector<std::string>{"Field Hospital"});
    auto* truck = dynamic_cast<OrderedVehicle*>(g_unitTable.GetSlot(purchases[0].id));
    ASSERT_NE(truck, nullptr);
    EXPECT_TRUE(truck->IsAttacking());
    EXPECT_EQ(truck->aimedAt, truck->sentTo);
    EXPECT_LE(std::abs(truck->sentTo.x - wounded->pos.x), 9 * 32);
    EXPECT_LE(std::abs(truck->sentTo.y - wounded->pos.y), 9 * 32);
}

// ---- The orders' numbers at their boundaries ----------------------------------
// Each case sets the generator so that the order's first draws come out as
// listed; the credits and weights sit on either side of each boundary.

// Attack: force = random 0..2 + credits / 7,500 - 1; the order goes on when
// a random 0..19 is not above the weight; the design bought is
// "Attack%02d" of a random 0..force.
TEST_F(ComputerPlayerTest, AttackForceAndChanceAtTheirBoundaries)
{
    struct Case {
        int credits, weight, forceDraw, chanceDraw;
        const char* bought;   // nullptr: nothing
    } cases[] = {
        {0, 5, 2, 5, "Enforcer\\Attack01"},
        {0, 5, 2, 6, nullptr},                      // above the weight: stop
        {0, 0, 2, 0, nullptr},                      // weight 0: twice it is always reached
        {0, 1, 2, 1, "Enforcer\\Attack01"},
        {0, 1, 2, 2, nullptr},
        {0, 9, 1, 0, nullptr},                      // force 0 buys nothing
        {7499, 9, 1, 0, nullptr},
        {7500, 9, 1, 0, "Enforcer\\Attack01"},
        {7500, 9, 2, 0, "Enforcer\\Attack02"},
        {14999, 9, 2, 0, "Enforcer\\Attack02"},
        {15000, 9, 2, 0, "Enforcer\\Attack03"},
        {75000, 9, 0, 0, "Enforcer\\Attack09"},
    };
    make = [](const std::string&) { return Soldier(); };
    for (const Case& c : cases) {
        g_unitTable.ClearAll();
        purchases.clear();
        PutBase(1, 1, 20, 20);
        CPlayer& p = GetPlayer(1);
        p.credits = c.credits;
        p.committed = 0;
        const int force = c.forceDraw + c.credits / 7500 - 1;
        // The design number is drawn as high as it goes.
        g_randomSeed = SeedForDraws({{3, c.forceDraw}, {20, c.chanceDraw}, {force + 1, force}});
        p.AIAttack(c.weight, 1);
        if (c.bought) {
            ASSERT_FALSE(purchases.empty()) << c.credits << " " << c.weight;
            EXPECT_EQ(purchases[0].name, c.bought) << c.credits << " " << c.weight;
        } else {
            EXPECT_TRUE(purchases.empty()) << c.credits << " " << c.weight << " " << Names().size();
        }
    }
}

// With no force to buy, a unit standing by joins the attack when a random
// 0..19 is below the weight; the attack waits for twice the weight.
TEST_F(ComputerPlayerTest, AttackRecruitsWithTheChanceOfTheWeightInTwenty)
{
    struct Case {
        int weight, joinDraw;
        bool joins;
    } cases[] = {{5, 4, true}, {5, 5, false}, {1, 0, true}, {1, 1, false}, {9, 8, true}, {9, 9, false}};
    for (const Case& c : cases) {
        g_unitTable.ClearAll();
        PutBase(1, 1, 20, 20);
        CUnit* u = Put(5, Soldier(), 1, 10, 10);
        GetPlayer(1).credits = 0;
        g_randomSeed = SeedForDraws({{3, 0}, {20, 0}, {20, c.joinDraw}});
        GetPlayer(1).AIAttack(c.weight, 1);
        EXPECT_EQ(u->GetReaction(), c.joins ? REACT_REACT : REACT_NORMAL) << c.weight << " " << c.joinDraw;
        EXPECT_EQ(GetPlayer(1).committed, c.joins ? 1 : 0);
    }
    // Committed units in reaction 3 count; at twice the weight with a target
    // in sight the attack goes.
    struct Go {
        int weight, committedUnits;
        bool goes;
    } goes[] = {{2, 4, true}, {2, 3, false}, {3, 6, true}, {3, 5, false}};
    make = [](const std::string&) -> CUnit* { return nullptr; };   // nothing to buy
    for (const Go& c : goes) {
        g_unitTable.ClearAll();
        PutBase(1, 1, 6, 6);
        PutBase(200, 2, 40, 40)->RevealTo(1);
        std::vector<CUnit*> units;
        for (int i = 0; i < c.committedUnits; ++i) {
            units.push_back(Put(5 + i, Soldier(), 1, 10 + i, 10));
            units.back()->SetReaction(REACT_REACT);
        }
        GetPlayer(1).credits = 0;
        // The first order counts, the second sends them when enough are in.
        g_randomSeed = SeedForDraws({{3, 2}, {20, 0}});
        GetPlayer(1).AIAttack(c.weight, 1);
        g_randomSeed = SeedForDraws({{3, 2}, {20, 0}});
        GetPlayer(1).AIAttack(c.weight, 1);
        EXPECT_EQ(units[0]->dest == (MapPoint{-2, 200}), c.goes) << c.weight << " " << c.committedUnits;
    }
}

// Defend: force = random 0..2 + credits / 10,000 - 1; it buys when force is
// above 0 and there are fewer than twice the weight of defenders.
TEST_F(ComputerPlayerTest, DefendForceAndDefenderCountAtTheirBoundaries)
{
    struct Case {
        int credits, forceDraw, weight, standing;
        const char* bought;
    } cases[] = {
        {19999, 0, 5, 0, nullptr},
        {20000, 0, 5, 0, "Enforcer\\Defend01"},
        {0, 2, 5, 0, "Enforcer\\Defend01"},
        {9999, 2, 5, 0, "Enforcer\\Defend01"},
        {10000, 2, 5, 0, "Enforcer\\Defend02"},
        {90000, 2, 5, 0, "Enforcer\\Defend10"},
        {10000, 2, 3, 5, "Enforcer\\Defend02"},   // five of six defenders
        {10000, 2, 3, 6, nullptr},
    };
    for (const Case& c : cases) {
        g_unitTable.ClearAll();
        purchases.clear();
        PutBase(1, 1, 20, 20);
        // The base building itself stands by (reaction 0) and counts.
        for (int i = 1; i < c.standing; ++i) Put(30 + i, Soldier(), 1, 2 + i, 40);
        GetPlayer(1).credits = c.credits;
        const int force = c.forceDraw + c.credits / 10000 - 1;
        g_randomSeed = SeedForDraws({{3, c.forceDraw}, {3, 0}, {std::max(force, 0) + 1, std::max(force, 0)}});
        GetPlayer(1).AIDefend(c.weight, 1);
        if (c.bought) {
            ASSERT_FALSE(purchases.empty()) << c.credits << " " << c.standing;
            EXPECT_EQ(purchases[0].name, c.bought) << c.credits << " " << c.standing;
        } else {
            EXPECT_TRUE(purchases.empty()) << c.credits << " " << c.standing;
        }
    }
}

// A bought guard takes a point (random 0..4 + 6) cells from the base toward
// the map's centre, spread by (random 0..2 + 3) cells, when a random 0..2
// is 1; else (random 0..3 + 8) cells around the base.
TEST_F(ComputerPlayerTest, DefendGuardPointsLieAtTheirDistances)
{
    struct Case {
        int toward;   // the 0..2 draw
        int steps;    // the distance draw (0..4 toward, 0..3 around)
        int spread;   // the 0..2 draw toward; unused around
        int wantDx;   // cells from the base along x, the offset pointing along +x
    } cases[] = {
        {1, 0, 0, 6 + 3}, {1, 4, 0, 10 + 3}, {1, 0, 2, 6 + 5}, {1, 2, 1, 8 + 4},
        {0, 0, 0, 8},     {2, 3, 0, 11},
    };
    make = [](const std::string&) { return Soldier(); };
    for (const Case& c : cases) {
        g_unitTable.ClearAll();
        purchases.clear();
        // The base on the row of the centre: the step toward it is along x.
        PutBase(1, 1, 6, kMapCells / 2);
        GetPlayer(1).credits = 0;
        std::initializer_list<Draw> toward = {{3, 2}, {3, 0}, {2, 0}, {3, 1}, {5, c.steps}, {3, c.spread}, {0, 0}};
        std::initializer_list<Draw> around = {{3, 2}, {3, 0}, {2, 0}, {3, c.toward}, {4, c.steps}, {0, 0}};
        g_randomSeed = SeedForDraws(c.toward == 1 ? toward : around);
        GetPlayer(1).AIDefend(5, 1);
        ASSERT_EQ(purchases.size(), 1u);
        CUnit* u = g_unitTable.GetSlot(purchases[0].id);
        ASSERT_NE(u, nullptr);
        MapPoint want{};
        FindFreeCellNear(*u, GetPlayer(1).base_x + c.wantDx * kCellPixels, GetPlayer(1).base_y, &want);
        EXPECT_EQ(u->dest, want) << c.toward << " " << c.steps << " " << c.spread;
    }
}

// Economy: an idle mine truck searches its minerals within w + level + 10
// cells, the base within w + level + 20, level being 10 + credits / -10,000;
// the base search runs when a random 0..14 is not above t + level + w, with
// t = (10 - minutes) / 5.
TEST_F(ComputerPlayerTest, EconomySearchRadiiAndChanceAtTheirBoundaries)
{
    make = [](const std::string&) -> CUnit* { return Vehicle(kBuildingTruckModule); };
    struct Truck {
        int credits, weight, distance;
        bool found;
    } trucks[] = {
        {10000, 3, 22, true}, {10000, 3, 23, false},   // level 9
        {50000, 2, 17, true}, {50000, 2, 18, false},   // level 5
        {89999, 1, 13, true}, {90000, 1, 12, true},    // level 2, then 1
        {90000, 1, 13, false},
    };
    for (const Truck& c : trucks) {
        g_unitTable.ClearAll();
        LoadAsciiMap(OpenField(kMapCells, kMapCells));
        PutBase(1, 1, 4, 40);
        OrderedVehicle* truck = Put(5, Vehicle(kBuildingTruckModule), 1, 4, 4);
        g_map.m_items[MapIndex(4 + c.distance, 4)] = 132;
        GetPlayer(1).credits = c.credits;
        g_randomSeed = SeedForDraws({{15, c.weight - 1}});
        GetPlayer(1).AIBuildNanoMine(c.weight, 1);
        EXPECT_EQ(truck->IsAttacking(), c.found) << c.credits << " " << c.distance;
    }
    // The order runs when a random 0..14 is below the weight.
    for (int draw : {2, 3}) {
        g_unitTable.ClearAll();
        OrderedVehicle* truck = Put(5, Vehicle(kBuildingTruckModule), 1, 4, 4);
        g_map.m_items[MapIndex(6, 4)] = 130;
        GetPlayer(1).credits = 10000;
        g_randomSeed = SeedForDraws({{15, draw}});
        GetPlayer(1).AIBuildNanoMine(3, 1);
        EXPECT_EQ(truck->IsAttacking(), draw < 3) << draw;
    }
    struct Base {
        int credits, weight, minutes, distance, draw;
        bool buys;
    } bases[] = {
        {80000, 1, 0, 23, 5, true},    // level 2, t 2: up to 5
        {80000, 1, 0, 23, 6, false},
        {80000, 1, 0, 24, 0, false},   // beyond w + level + 20
        {80000, 1, 5, 23, 4, true},    // t 1
        {80000, 1, 5, 23, 5, false},
        {80000, 1, 14, 23, 3, true},   // t 0
        {80000, 1, 14, 23, 4, false},
        {80000, 1, 15, 23, 2, true},   // t -1
        {80000, 1, 15, 23, 3, false},
        {20000, 4, 0, 32, 14, true},   // level 8
        {10000, 4, 0, 33, 0, true},    // level 9: 33 cells
        {10000, 4, 0, 34, 0, false},
        {9999, 4, 0, 30, 0, false},    // level 10: no base search
    };
    for (const Base& c : bases) {
        g_unitTable.ClearAll();
        purchases.clear();
        LoadAsciiMap(OpenField(kMapCells, kMapCells));
        PutBase(1, 1, 4, 4);
        g_map.m_items[MapIndex(4 + c.distance, 4)] = 131;
        GetPlayer(1).credits = c.credits;
        g_gameDoc.startTime = 1000;
        g_gameDoc.lastEvaluation = 1000 + c.minutes * 60000 + 59999;
        g_randomSeed = SeedForDraws({{15, 0}, {15, c.draw}});
        GetPlayer(1).AIBuildNanoMine(c.weight, 1);
        EXPECT_EQ(Names(), c.buys ? std::vector<std::string>{"Mine"} : std::vector<std::string>{})
            << c.credits << " " << c.minutes << " " << c.distance << " " << c.draw;
    }
}

// Scouts: up to the weight, plus one each for a map higher or wider than 95
// cells, are sent out; the budget for new scouts is credits / 15,000.
TEST_F(ComputerPlayerTest, ScoutCountAndBudgetAtTheirBoundaries)
{
    struct Case {
        int width, height, weight, sent;
    } cases[] = {{48, 48, 2, 2}, {95, 95, 2, 2}, {96, 48, 2, 3}, {48, 96, 2, 3}, {96, 96, 2, 4}, {96, 96, 1, 3}};
    g_gameDoc.flags = kDocShroud;
    for (const Case& c : cases) {
        g_unitTable.ClearAll();
        LoadAsciiMap(OpenField(c.width, c.height));
        PutBase(1, 1, 4, 4);
        PutBase(200, 2, c.width - 6, c.height - 6);   // unseen: the goal
        std::vector<CUnit*> scouts;
        for (int i = 0; i < 6; ++i) {
            scouts.push_back(Put(5 + i, Soldier(), 1, 8 + i, 8));
            scouts.back()->SetReaction(REACT_SCOUT);
        }
        GetPlayer(1).credits = 0;
        GetPlayer(1).AIScout(c.weight, 1);
        int sent = 0;
        for (CUnit* u : scouts) sent += u->dest.x >= 0 ? 1 : 0;
        EXPECT_EQ(sent, c.sent) << c.width << "x" << c.height << " " << c.weight;
    }
    struct Buy {
        int credits;
        const char* bought;
    } buys[] = {{14999, nullptr}, {15000, "Biker\\Scout01"}, {29999, "Biker\\Scout01"}, {30000, "Biker\\Scout02"},
                {150000, "Biker\\Scout10"}};
    LoadAsciiMap(OpenField(kMapCells, kMapCells));
    for (const Buy& c : buys) {
        g_unitTable.ClearAll();
        purchases.clear();
        PutBase(1, 2, 4, 4);
        PutBase(200, 1, 40, 40);
        GetPlayer(2).credits = c.credits;
        const int budget = c.credits / 15000;
        g_randomSeed = SeedForDraws({{budget + 1, budget}});
        GetPlayer(2).AIScout(3, 2);
        EXPECT_EQ(Names(), c.bought ? std::vector<std::string>{c.bought} : std::vector<std::string>{}) << c.credits;
    }
}

// Resupply buys a service building with the chance w / 50 and sends its
// truck (random 0..10) x 32 - 160 pixels from the unit on each axis.
TEST_F(ComputerPlayerTest, ResupplyChanceAndTruckOffsetAtTheirBoundaries)
{
    make = [](const std::string&) -> CUnit* { return Vehicle(kBuildingTruckModule); };
    struct Case {
        int weight, chanceDraw, dx, dy;
        bool buys;
    } cases[] = {
        {9, 8, 0, 10, true}, {9, 9, 0, 0, false}, {1, 0, 10, 0, true}, {1, 1, 5, 5, false}, {5, 4, 5, 5, true},
    };
    for (const Case& c : cases) {
        g_unitTable.ClearAll();
        purchases.clear();
        PutBase(1, 1, 4, 4);
        // The last id of the block, so that every start reaches it.
        CUnit* wounded = Put(UnitTable::kSlots / 2, Armed(new CWarrior), 1, 24, 24);
        wounded->health_curr = 1;
        g_randomSeed = SeedForDraws({{UnitTable::kSlots / 2, 0}, {50, c.chanceDraw}, {11, c.dx}, {11, c.dy}});
        GetPlayer(1).AIResupply(c.weight, 1);
        if (!c.buys) {
            EXPECT_TRUE(purchases.empty()) << c.weight << " " << c.chanceDraw;
            continue;
        }
        ASSERT_EQ(Names(), std::vector<std::string>{"Field Hospital"});
        auto* truck = dynamic_cast<OrderedVehicle*>(g_unitTable.GetSlot(purchases[0].id));
        ASSERT_NE(truck, nullptr);
        MapPoint want{};
        FindFreeCellNear(*truck, wounded->pos.x + c.dx * 32 - 160, wounded->pos.y + c.dy * 32 - 160, &want);
        EXPECT_EQ(truck->sentTo, want) << c.dx << " " << c.dy;
    }
}

}  // namespace
