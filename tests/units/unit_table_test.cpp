// The unit table: id blocks, lookups, the high-water mark, removal and kills,
// the update pass with units added and removed on the way, the periodic pass
// (its random draws, visibility and target scans), counts, headquarters and
// groups.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unit_fixture.h"
#include "shell/game_app.h"
#include "units/unit_at_pixel.h"

namespace {

using UnitTableTest = UnitFixture;

// A unit that notes its deletion.
class CountedUnit : public TestUnit {
public:
    explicit CountedUnit(int* deaths, int player = 1) : m_deaths(deaths) { player_id = static_cast<uint8_t>(player); }
    ~CountedUnit() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// ---------------------------------------------------------------- ids

TEST_F(UnitTableTest, IdBlocksPerPlayerCount)
{
    struct Case {
        int players, player, first, last;
    } cases[] = {
        {1, 1, 1, 254},   {2, 1, 1, 128},    {2, 2, 129, 254},  {3, 1, 1, 85},
        {3, 2, 86, 170},  {3, 3, 171, 254},  {8, 1, 1, 32},     {8, 2, 33, 64},
        {8, 8, 225, 254},
        // Counts outside 1..8 are bounded: 0 as 1, 12 as 8.
        {0, 1, 1, 254},   {12, 8, 225, 254},
    };
    for (const Case& c : cases) {
        hooks.playerCount = c.players;
        std::vector<int> ids;
        int deaths = 0;
        for (int id; (id = g_unitTable.AddUnit(new CountedUnit(&deaths, c.player))) != 0;) ids.push_back(id);
        const std::string what = std::to_string(c.players) + " players, player " + std::to_string(c.player);
        ASSERT_FALSE(ids.empty()) << what;
        EXPECT_EQ(ids.front(), c.first) << what;
        EXPECT_EQ(ids.back(), c.last) << what;
        EXPECT_EQ(static_cast<int>(ids.size()), c.last - c.first + 1) << what;
        // The unit offered to the full block was deleted.
        EXPECT_EQ(deaths, 1) << what;
        EXPECT_EQ(g_unitTable.GetHighestId(), c.last) << what;
        g_unitTable.ClearAll();
    }
}

TEST_F(UnitTableTest, AddUnitTakesTheFirstFreeIdAndTheClock)
{
    hooks.playerCount = 2;
    s_clock = 4321;
    int deaths = 0;
    EXPECT_EQ(g_unitTable.AddUnit(new CountedUnit(&deaths, 2)), 129);
    EXPECT_EQ(g_unitTable.AddUnit(new CountedUnit(&deaths, 2)), 130);
    g_unitTable.RemoveUnit(129);
    EXPECT_EQ(g_unitTable.AddUnit(new CountedUnit(&deaths, 2)), 129);
    EXPECT_EQ(g_unitTable.GetUnit(129)->last_time, 4321);
    EXPECT_EQ(g_unitTable.GetUnit(129)->id, 129);
    // Player 0 and players beyond the battle's count own no block.
    EXPECT_EQ(g_unitTable.AddUnit(new CountedUnit(&deaths, 0)), 0);
    EXPECT_EQ(g_unitTable.AddUnit(new CountedUnit(&deaths, 3)), 0);
    EXPECT_EQ(deaths, 3);  // the one removed and the two refused
    EXPECT_EQ(g_unitTable.AddUnit(nullptr), 0);
    g_unitTable.ClearAll();
}

TEST_F(UnitTableTest, LookupsAndTheHighWaterMark)
{
    LoadAsciiMap(kOpen8x6);
    for (int id : {3, 7, 9, 12}) PlaceTestUnit({.id = id, .cell = {id % 8, id % 6}});
    const CUnit* fallback = g_unitTable.GetUnit(0);
    EXPECT_EQ(fallback->id, 0);
    EXPECT_EQ(g_unitTable.GetUnit(-5), fallback);
    EXPECT_EQ(g_unitTable.GetUnit(300), g_unitTable.GetUnit(12));
    EXPECT_EQ(g_unitTable.GetUnit(8), fallback);
    EXPECT_EQ(g_unitTable.GetSlot(8), nullptr);
    EXPECT_EQ(g_unitTable.GetSlot(300), nullptr);

    struct Step {
        int remove, result, highest;
    } steps[] = {
        {7, 1, 12},   // below the mark: unchanged
        {7, 0, 12},   // already empty
        {12, 1, 9},   // the highest: the mark drops to the next unit
        {3, 1, 9},
        {9, 1, 0},
        {0, 0, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(g_unitTable.RemoveUnit(s.remove), s.result) << "remove " << s.remove;
        EXPECT_EQ(g_unitTable.GetHighestId(), s.highest) << "remove " << s.remove;
    }
}

TEST_F(UnitTableTest, ClearingForTheNextBattleGivesANewFallbackUnit)
{
    // What a battle wrote into the unit a look-up falls back to (here
    // through a missing id) is gone once the table is cleared for the next.
    CUnit* fallback = g_unitTable.GetUnit(8);
    ASSERT_EQ(fallback->id, 0);
    fallback->health_curr = 7;
    fallback->flags |= UNIT_SELECTED;
    fallback->last_time = 5000;
    g_unitTable.ClearAll();
    const CUnit* fresh = g_unitTable.GetUnit(0);
    const CUnit made;
    EXPECT_EQ(fresh->id, 0);
    EXPECT_EQ(fresh->health_curr, made.health_curr);
    EXPECT_EQ(fresh->flags, made.flags);
    EXPECT_EQ(fresh->last_time, made.last_time);
}

TEST_F(UnitTableTest, PutAndRemoveKeepTheGridInStep)
{
    LoadAsciiMap(kOpen8x6);
    TestUnit* u = PlaceTestUnit({.id = 4, .cell = {2, 2}, .footprint = 20});
    for (MapPoint c : {MapPoint{1, 1}, MapPoint{3, 3}}) EXPECT_EQ(g_map.GetGroundUnit(c.x, c.y), 4);
    // A replacement at the same id clears the old footprint first.
    PlaceTestUnit({.id = 4, .cell = {6, 4}});
    EXPECT_EQ(g_map.GetGroundUnit(1, 1), 0);
    EXPECT_EQ(g_map.GetGroundUnit(6, 4), 4);
    (void)u;

    // A stored position off the battlefield takes the unit off it.
    auto* off = new TestUnit;
    off->pos = MapPoint{8 * 32 + 5, 40};
    g_unitTable.PutUnitAt(5, off);
    EXPECT_EQ(off->pos, (MapPoint{-1, 0}));
    g_unitTable.RemoveUnit(5);

    // An aboard unit has no footprint to remove; a cell still naming it (a
    // unit carried as cargo stands on its carrier's cell) is cleared with
    // it, and so are cells a unit of a footprint no class gives left behind
    // as it moved.  Other units' cells stay.
    TestUnit* rider = PlaceTestUnit({.id = 6, .cell = {0, 0}});
    rider->SetAboard(1);
    g_map.PlaceUnit(3, 4, 6);
    g_unitTable.RemoveUnit(6);
    EXPECT_EQ(g_map.GetGroundUnit(0, 0), 0);
    EXPECT_EQ(g_map.GetGroundUnit(3, 4), 0);
    EXPECT_EQ(g_map.GetGroundUnit(6, 4), 4);
    TestUnit* wide = PlaceTestUnit({.id = 7, .cell = {2, 2}, .footprint = 24});
    g_map.PlaceUnit(5, 1, 7);     // where it stood before
    g_map.m_airUnits[MapIndex(5, 2)] = 7;
    (void)wide;
    g_unitTable.RemoveUnit(7);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 6; ++y) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(g_map.GetGroundUnit(x, y), x == 6 && y == 4 ? 4 : 0);
            EXPECT_EQ(g_map.GetAirUnit(x, y), 0);
        }
}

// A unit of a loaded battle comes back as it was stored and leaves the grid,
// loaded with it, as it is: a footprint that shares a cell with another
// unit's marks does not take that cell, a carried unit keeps its carrier
// reference although the carrier comes later, and a position off the
// battlefield is still taken off it.
TEST_F(UnitTableTest, RestoredUnitsLeaveTheLoadedGridAsItIs)
{
    LoadAsciiMap(kOpen8x6);
    // The grid as loaded: unit 3's mark on a cell unit 2's footprint covers.
    g_map.PlaceUnit(2, 2, 3);
    auto* standing = new TestUnit;
    standing->footprint = 20;
    standing->pos = MapPoint{2 * 32 + 16, 2 * 32 + 16};
    standing->fpos = MapPointF{80.75f, 80.25f};
    standing->cell = MapPoint{2, 2};
    standing->move_rate = 37;
    EXPECT_EQ(g_unitTable.RestoreUnitAt(2, standing), 2);
    EXPECT_EQ(g_map.GetGroundUnit(2, 2), 3);
    EXPECT_EQ(g_map.GetGroundUnit(1, 1), 0) << "nothing placed";
    EXPECT_EQ(standing->fpos.x, 80.75f);
    EXPECT_EQ(standing->fpos.y, 80.25f);
    EXPECT_EQ(standing->move_rate, 37);
    EXPECT_EQ(standing->id, 2);

    auto* rider = new TestUnit;
    rider->pos = MapPoint{-2, 9};
    g_unitTable.RestoreUnitAt(4, rider);
    EXPECT_EQ(rider->pos, (MapPoint{-2, 9}));
    EXPECT_EQ(g_unitTable.GetHighestId(), 4);

    auto* off = new TestUnit;
    off->pos = MapPoint{8 * 32 + 5, 40};
    g_unitTable.RestoreUnitAt(5, off);
    EXPECT_EQ(off->pos, (MapPoint{-1, 0}));
    EXPECT_EQ(g_unitTable.RestoreUnitAt(256, new TestUnit), 0);
}

TEST_F(UnitTableTest, KillUnitLetsGoOfTheCurrentUnit)
{
    LoadAsciiMap(kOpen8x6);
    hooks.localPlayer = 2;
    hooks.currentUnits[2] = 3;
    PlaceTestUnit({.id = 3, .cell = {1, 1}, .player = 2});
    PlaceTestUnit({.id = 4, .cell = {2, 1}, .player = 2});
    EXPECT_EQ(g_unitTable.KillUnit(4), 1);
    EXPECT_EQ(hooks.currentUnits[2], 3);
    EXPECT_EQ(hooks.panelRefreshes, 0);
    EXPECT_EQ(g_unitTable.KillUnit(3), 1);
    EXPECT_EQ(hooks.currentUnits[2], 0);
    EXPECT_EQ(hooks.panelRefreshes, 1);
    EXPECT_EQ(g_unitTable.KillUnit(3), 0);
}

// Takes only `share` percent of every hit.
class ArmouredUnit : public TestUnit {
public:
    using TestUnit::TestUnit;
    int share = 100;
    int hits = 0;
    void TakeDamage(uint32_t damage, int attacker) override
    {
        ++hits;
        uint32_t reduced = 0;
        for (int k = 0; k < 4; ++k) reduced |= ((damage >> (8 * k) & 0xFF) * share / 100) << (8 * k);
        TestUnit::TakeDamage(reduced, attacker);
    }
};

TEST_F(UnitTableTest, KillAllOfPlayerEndsEvenForUnitsThatResistEverything)
{
    LoadAsciiMap(kOpen8x6);
    auto place = [](int id, int player, int share, int health) {
        ArmouredUnit* u = PlaceTestUnitOf<ArmouredUnit>({.id = id, .cell = {id, 1}, .player = player});
        u->share = share;
        u->health_curr = static_cast<uint8_t>(health);
        return u;
    };
    ArmouredUnit* plain = place(1, 2, 100, 200);
    ArmouredUnit* tough = place(2, 2, 5, 255);  // 4 x 12 a hit: six hits
    place(3, 2, 0, 50);                          // takes nothing
    ArmouredUnit* other = place(4, 1, 100, 50);
    g_unitTable.KillAllOfPlayer(2);
    EXPECT_EQ(plain->health_curr, 0);
    EXPECT_EQ(plain->hits, 1);
    EXPECT_EQ(tough->health_curr, 0);
    EXPECT_EQ(tough->hits, 6);
    EXPECT_EQ(g_unitTable.GetSlot(3), nullptr);  // removed after its hits
    EXPECT_EQ(other->health_curr, 50);
    EXPECT_EQ(g_unitTable.GetSlot(1), plain);    // the dead stay until their update says so
}

// ---------------------------------------------------------------- update pass

// A unit whose update runs a scripted action and answers `keep`.
// The action may delete the unit itself: it runs from a copy, and nothing
// of the unit is read after it.
class ScriptedUnit : public TestUnit {
public:
    using TestUnit::TestUnit;
    std::vector<int>* log = nullptr;
    int keep = 1;
    std::function<void()> action;
    int Update(int /*now*/) override
    {
        log->push_back(id);
        const int answer = keep;
        if (const std::function<void()> act = action) act();
        return answer;
    }
};

TEST_F(UnitTableTest, UpdateAllSeesUnitsAddedAndRemovedOnTheWay)
{
    LoadAsciiMap(kOpen8x6);
    std::vector<int> log;
    auto place = [&](int id) {
        ScriptedUnit* u = PlaceTestUnitOf<ScriptedUnit>({.id = id, .cell = {id % 8, 1}});
        u->log = &log;
        return u;
    };
    place(1)->action = [&] { place(9)->action = [&] { place(12); }; };  // a recruit, who brings another
    place(2)->action = [&] { g_unitTable.RemoveUnit(5); };              // a carrier takes unit 5 aboard
    place(5);
    place(6)->keep = 0;                                                  // done: removed
    ScriptedUnit* quitter = place(7);
    quitter->keep = 0;
    quitter->action = [&] { g_unitTable.PutUnitAt(7, new TestUnit); };  // replaced during its own update
    g_unitTable.UpdateAll(100);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 6, 7, 9, 12}));
    EXPECT_EQ(g_unitTable.GetSlot(6), nullptr);
    EXPECT_NE(g_unitTable.GetSlot(7), nullptr);  // the replacement stays
    EXPECT_EQ(g_unitTable.GetHighestId(), 12);
}

// ---------------------------------------------------------------- periodic pass

// An armed unit that counts its scans.
class ScanCounter : public TestUnit {
public:
    explicit ScanCounter(const CRuntimeClass* cls = nullptr) : TestUnit(cls) {}
    int playerScans = 0, computerScans = 0;
    int armed = 32;
    int ScanForTarget() override { return ++playerScans, 0; }
    int ScanForTarget2() override { return ++computerScans, 0; }
    int GetWeaponRange() const override { return armed; }
};

TEST_F(UnitTableTest, TurnPassDrawsOncePerOccupiedSlotAndRestoresTheGenerator)
{
    LoadAsciiMap(kOpen8x6);
    hooks.documentFlags = 0x10;
    const std::vector<int> ids = {2, 3, 5, 11, 12, 13, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};
    std::vector<ScanCounter*> units;
    for (int id : ids) units.push_back(PlaceTestUnitOf<ScanCounter>({.id = id, .cell = {id % 8, id % 6}}));
    // Units that never scan draw all the same.
    for (int i : {1, 4, 9}) units[i]->armed = 0;
    units[6]->SetAttacking(1);
    for (uint32_t start : {21u, 4242u, 999999u}) {
        g_randomSeed = start;
        for (ScanCounter* u : units) u->playerScans = 0;
        g_unitTable.TurnPass();
        EXPECT_EQ(g_randomSeed, start);
        // One draw per occupied slot in id order; a draw of 1 in 0..2 scans.
        uint32_t seed = start;
        for (ScanCounter* u : units) {
            seed = NextSeed(seed);
            const int draw = static_cast<int>((static_cast<uint64_t>(seed) * 3) >> 20);
            const bool idle = u->armed != 0 && !u->IsAttacking();
            EXPECT_EQ(u->playerScans, draw == 1 && idle ? 1 : 0) << "unit " << u->id << " from seed " << start;
        }
    }
}

// A seed whose first draw in 0..2 is 1.
uint32_t SeedScanning()
{
    for (uint32_t s = 1;; ++s)
        if ((static_cast<uint64_t>(NextSeed(s)) * 3) >> 20 == 1) return s;
}

TEST_F(UnitTableTest, WhoScansInTheTurnPass)
{
    struct Case {
        const char* what;
        int controller;
        bool building, attacking, moving;
        int reaction, weapon;
        int playerScans, computerScans;
    } cases[] = {
        {"idle armed unit", 1, false, false, false, 0, 32, 1, 0},
        {"computer player's unit", 2, false, false, false, 0, 32, 0, 1},
        {"no player", 0, false, false, false, 0, 32, 1, 0},
        {"building", 1, true, false, false, 0, 32, 0, 0},
        {"attacking", 1, false, true, false, 0, 32, 0, 0},
        {"moving", 1, false, false, true, 0, 32, 0, 0},
        {"moving on patrol", 1, false, false, true, REACT_PATROL, 32, 1, 0},
        {"scout", 1, false, false, false, REACT_SCOUT, 32, 0, 0},
        {"unarmed", 1, false, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LoadAsciiMap(kOpen8x6);
        hooks.documentFlags = 0x10;
        hooks.controllers[1] = c.controller;
        ScanCounter* u = PlaceTestUnitOf<ScanCounter>(
            {.id = 1, .cell = {2, 2}, .cls = c.building ? &kTestBuildingClass : nullptr});
        u->SetAttacking(c.attacking);
        if (c.moving) u->dest = MapPoint{200, 100};
        u->reaction_mode = static_cast<uint8_t>(c.reaction);
        u->armed = c.weapon;
        g_randomSeed = SeedScanning();
        g_unitTable.TurnPass();
        EXPECT_EQ(u->playerScans, c.playerScans) << c.what;
        EXPECT_EQ(u->computerScans, c.computerScans) << c.what;
        g_unitTable.ClearAll();
    }
}

TEST_F(UnitTableTest, TurnPassWithFogHidesMobileUnitsThenLooksAgain)
{
    AsciiMap map = LoadAsciiMap(R"(
        ..........
        .L.e......
        ..........
        .........f
        .B.k......
    )");
    hooks.documentFlags = 0x20;
    hooks.localPlayer = 1;
    PlaceTestUnit({.id = 1, .cell = map.Find('L'), .player = 1})->view_range = 3;
    TestUnit* nearEnemy = PlaceTestUnit({.id = 2, .cell = map.Find('e'), .player = 2});
    TestUnit* farEnemy = PlaceTestUnit({.id = 3, .cell = map.Find('f'), .player = 2});
    TestUnit* building = PlaceTestUnit({.id = 4, .cell = map.Find('B'), .player = 2, .cls = &kTestBuildingClass});
    TestUnit* kept = PlaceTestUnit({.id = 5, .cell = map.Find('k'), .player = 2});
    kept->flags |= UNIT_KEPT_VISIBLE;
    for (TestUnit* u : {nearEnemy, farEnemy, building, kept}) u->vis_flags = 0x03;

    g_unitTable.TurnPass();
    EXPECT_EQ(nearEnemy->vis_flags, 0x01);  // hidden, then seen by player 1's unit
    EXPECT_EQ(farEnemy->vis_flags, 0x00);
    EXPECT_EQ(building->vis_flags, 0x03);
    EXPECT_EQ(kept->vis_flags, 0x03);
    // Fog over everything, cleared again within the sight circle.
    EXPECT_EQ(g_map.m_cellFlags[MapIndex(9, 4)] & 0x19, 0x19);
    EXPECT_EQ(g_map.m_cellFlags[MapIndex(2, 1)] & CELL_FOG, 0);
}

TEST_F(UnitTableTest, TurnPassWithoutShroudOrFogFollowsSmoke)
{
    LoadAsciiMap(kOpen8x6);
    TestUnit* inSmoke = PlaceTestUnit({.id = 1, .cell = {2, 2}, .player = 1});
    TestUnit* inTheOpen = PlaceTestUnit({.id = 2, .cell = {5, 2}, .player = 2});
    TestUnit* aboard = PlaceTestUnit({.id = 3, .cell = {2, 2}, .player = 2});
    aboard->SetAboard(1);
    inSmoke->vis_flags = 0x0F;
    aboard->vis_flags = 0x02;
    auto* smoke = new CEffect;
    smoke->flags = EFFECT_CONCEALS;
    const int slot = g_effectList.AddLow(smoke);
    ASSERT_GT(slot, 0);
    g_map.m_lowEffects[MapIndex(2, 2)] = static_cast<uint8_t>(slot);
    g_unitTable.TurnPass();
    EXPECT_EQ(inSmoke->vis_flags, 0);
    EXPECT_EQ(inTheOpen->vis_flags, 255);
    EXPECT_EQ(aboard->vis_flags, 0x02);
    g_effectList.Reset();
}

// ---------------------------------------------------------------- counts, headquarters, groups

TEST_F(UnitTableTest, Counts)
{
    LoadAsciiMap(kOpen8x6);
    Ally(1, 3);
    auto place = [](int id, int player, const CRuntimeClass* cls) {
        return PlaceTestUnit({.id = id, .cell = {id % 8, id / 8}, .player = player, .cls = cls});
    };
    place(1, 1, &kTestVehicleClass)->SetSelected(1);
    place(2, 1, &kTestVehicleClass);
    place(3, 1, &kTestWarriorClass)->SetSelected(1);
    place(4, 1, &kTestBuildingClass);
    place(5, 1, &kTestWarriorClass)->health_curr = 0;  // dead: not counted
    place(6, 2, &kTestBuildingClass);
    place(7, 2, &kTestWarriorClass)->SetHero(1);
    place(8, 3, &kTestWarriorClass);                    // player 1's ally
    place(9, 0, nullptr);

    int v = -1, sv = -1, w = -1, sw = -1, b = -1, income = -1;
    EXPECT_EQ(g_unitTable.CountByKind(1, &v, &sv, &w, &sw, &b, &income), 4);
    EXPECT_EQ((std::vector<int>{v, sv, w, sw, b, income}), (std::vector<int>{2, 1, 1, 1, 1, 0}));
    EXPECT_EQ(g_unitTable.CountByKind(0, &v, nullptr, &w, nullptr, &b, nullptr), 8);
    EXPECT_EQ((std::vector<int>{v, w, b}), (std::vector<int>{2, 3, 2}));

    EXPECT_EQ(g_unitTable.CountLiveUnits(1), 4);
    EXPECT_EQ(g_unitTable.CountLiveUnits(2), 2);
    int buildings = -1, heroes = -1;
    // Player 1's enemies: player 2's two and the neutral unit; player 3 is allied.
    EXPECT_EQ(g_unitTable.CountEnemyUnits(1, &buildings, &heroes), 3);
    EXPECT_EQ(buildings, 1);
    EXPECT_EQ(heroes, 1);
}

class HQUnit : public TestUnit {
public:
    using TestUnit::TestUnit;
    int IsHQ() const override { return 1; }
};

struct MovingBaseHooks : RecordingHooks {
    MapPoint base{-1, 0};
    std::vector<std::pair<MapPoint, int>> moves;
    MapPoint BasePosition(int) const override { return base; }
    bool MoveBase(int, MapPoint to, int faction) override
    {
        moves.emplace_back(to, faction);
        return true;
    }
};

TEST_F(UnitTableTest, FindPlayerHQ)
{
    struct Case {
        const char* what;
        MapPoint hqCell;  // x -1: none on the map
        MapPoint base;
        int result;
        bool moved;
    } cases[] = {
        {"at the base", {3, 2}, {112, 80}, 1, false},
        {"elsewhere", {3, 2}, {16, 16}, 1, true},
        // One coordinate in common still moves the base: the headquarters
        // is found, never reported missing.
        {"same column, other row", {3, 2}, {112, 16}, 1, true},
        {"same row, other column", {3, 2}, {16, 80}, 1, true},
        {"none", {-1, 0}, {112, 80}, 0, false},
    };
    for (const Case& c : cases) {
        LoadAsciiMap(kOpen8x6);
        MovingBaseHooks moving;
        moving.base = c.base;
        SetUnitHooks(&moving);
        PlaceTestUnit({.id = 1, .cell = {1, 1}, .player = 2});  // not a headquarters
        PlaceTestUnitOf<HQUnit>({.id = 2, .cell = {5, 5}, .player = 3});  // someone else's
        if (c.hqCell.x >= 0) PlaceTestUnitOf<HQUnit>({.id = 3, .cell = c.hqCell, .player = 2})->clan_id = 4;
        EXPECT_EQ(g_unitTable.FindPlayerHQ(2), c.result) << c.what;
        ASSERT_EQ(moving.moves.size(), c.moved ? 1u : 0u) << c.what;
        if (c.moved) {
            EXPECT_EQ(moving.moves[0].first, (MapPoint{112, 80})) << c.what;
            EXPECT_EQ(moving.moves[0].second, 4) << c.what;
            EXPECT_EQ(moving.panelRefreshes, 1) << c.what;
        }
        g_unitTable.ClearAll();
        SetUnitHooks(&hooks);
    }
}

TEST_F(UnitTableTest, DefaultHooksWorkOnThePlayerRecords)
{
    const std::vector<CPlayer> savedPlayers(std::begin(g_playerTable), std::end(g_playerTable));
    const int savedLocal = g_localPlayer, savedMode = g_gameMode;
    SetUnitHooks(nullptr);
    LoadAsciiMap(kOpen8x6);
    g_localPlayer = 2;
    CPlayer& two = GetPlayer(2);
    CPlayer& three = GetPlayer(3);

    // The local player's current unit is let go of when it is killed.
    two.current_unit = 3;
    PlaceTestUnit({.id = 3, .cell = {1, 1}, .player = 2});
    g_unitTable.KillUnit(3);
    EXPECT_EQ(two.current_unit, 0);

    // A headquarters away from the base moves it and sets the faction; in a
    // network battle only the message may change the record.
    PlaceTestUnitOf<HQUnit>({.id = 4, .cell = {3, 2}, .player = 2})->clan_id = 5;
    two.base_x = 16;
    two.base_y = 16;
    g_gameMode = kModeHost;
    EXPECT_EQ(g_unitTable.FindPlayerHQ(2), 1);
    EXPECT_EQ(two.base_x, 16);
    EXPECT_EQ(two.faction, 0);
    g_gameMode = kModeSingle;
    EXPECT_EQ(g_unitTable.FindPlayerHQ(2), 1);
    EXPECT_EQ((MapPoint{two.base_x, two.base_y}), (MapPoint{112, 80}));
    EXPECT_EQ(two.faction, 5);

    // A computer player's last unit: its controller becomes none; the killer
    // with the goal "every enemy unit" reaches it.
    three.SetAIType(4);
    two.flags = kPlayerGoalUnits;
    TestUnit* last = PlaceTestUnit({.id = 5, .cell = {6, 4}, .player = 3});
    last->TakeDamage(0xFFFFFFFFu, 4);
    EXPECT_EQ(three.controller, kControllerNone);
    EXPECT_EQ(two.flags, kPlayerGoalUnits | kPlayerGoalReached);

    g_unitTable.ClearAll();
    std::copy(savedPlayers.begin(), savedPlayers.end(), std::begin(g_playerTable));
    g_localPlayer = savedLocal;
    g_gameMode = savedMode;
}

TEST_F(UnitTableTest, GroupsOfTheLocalPlayer)
{
    LoadAsciiMap(kOpen8x6);
    hooks.localPlayer = 1;
    std::vector<TestUnit*> u;
    for (int id = 1; id <= 5; ++id) u.push_back(PlaceTestUnit({.id = id, .cell = {id, 1}, .player = id == 5 ? 2 : 1}));
    u[0]->SetSelected(1);
    u[1]->SetSelected(1);
    u[2]->SetGroup(3);   // unselected member: leaves
    u[4]->SetSelected(1);  // another player's: untouched
    g_unitTable.AssignGroup(3);
    EXPECT_EQ((std::vector<int>{u[0]->GetGroup(), u[1]->GetGroup(), u[2]->GetGroup(), u[3]->GetGroup(),
                                u[4]->GetGroup()}),
              (std::vector<int>{3, 3, 0, 0, 0}));

    u[0]->SetSelected(0);
    u[1]->SetSelected(0);
    u[3]->SetSelected(1);
    g_unitTable.SelectGroup(3);
    EXPECT_EQ((std::vector<int>{u[0]->IsSelected(), u[1]->IsSelected(), u[2]->IsSelected(), u[3]->IsSelected(),
                                u[4]->IsSelected()}),
              (std::vector<int>{1, 1, 0, 0, 1}));
    EXPECT_EQ(hooks.currentUnits[1], 2);
}

TEST_F(UnitTableTest, UnitAtPixelAndScreen)
{
    LoadAsciiMap(kOpen8x6);
    PlaceTestUnit({.id = 1, .cell = {2, 1}});
    PlaceTestUnit({.id = 2, .cell = {4, 1}, .moveMode = MOVE_FLIGHT, .speed = 100.0f});
    PlaceTestUnit({.id = 3, .cell = {4, 1}});
    PlaceTestUnit({.id = 4, .cell = {7, 5}});
    struct Case {
        MapPoint pixel;
        int id;
    } cases[] = {
        {{70, 40}, 1}, {{140, 40}, 3},  // ground before air
        {{10, 10}, 0}, {{900, 900}, 4},  // clamped to the last cell
        {{-50, -50}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(UnitAtPixel(c.pixel.x, c.pixel.y), c.id) << c.pixel;
    g_unitTable.RemoveUnit(3);
    EXPECT_EQ(UnitAtPixel(140, 40), 2);
    g_map.m_scrollXPx = 64;
    g_map.m_scrollYPx = 32;
    EXPECT_EQ(UnitAtScreen(6, 8), 1);
    g_map.m_scrollXPx = g_map.m_scrollYPx = 0;
}

}  // namespace
