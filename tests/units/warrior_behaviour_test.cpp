/*
 * Tests warriors by stepping a simulated clock and checking what it leaves in units, map cells,
 * player scores and the random seed. The fixture places warriors under fixed ids and installs
 * hooks that answer for players and bases. Short tests call a warrior's methods directly, while
 * longer ones go through Run, which advances the clock, optionally the effects, then the unit
 * table. Kill outcomes depend on the shared generator, so those tests choose the seed before the
 * blow that draws from it. Unit, player, effect and module tables are global, so table-driven
 * cases clear or restore what they changed.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "effects/effect.h"
#include "support/seed_for_draws.h"
#include "support/warrior_fixture.h"
#include "units/player.h"
#include "units/warrior.h"

namespace {

constexpr int kEnforcerHero = 321;   // the Captain

struct BehaviourHooks : UnitHooks {
    // Stays 0 in these tests, whose warriors belong to players 1 and 2, so neither side is the
    // local player.
    int local = 0;
    std::map<int, int> controllers;
    std::map<int, MapPoint> bases;
    int LocalPlayer() const override { return local; }
    int Controller(int p) const override
    {
        // Players without an entry fall back to controller 1, and in BasePosition to x = -1, so a
        // test fills in only the players it cares about.
        auto it = controllers.find(p);
        return it == controllers.end() ? 1 : it->second;
    }
    MapPoint BasePosition(int p) const override
    {
        auto it = bases.find(p);
        return it == bases.end() ? MapPoint{-1, 0} : it->second;
    }
};

class WarriorBehaviourTest : public WarriorFixture {
protected:
    BehaviourHooks hooks;
    void SetUp() override
    {
        WarriorFixture::SetUp();
        // The hooks are registered by address, so the object has to outlive the calls made through
        // it; as a fixture member it lasts for the whole test body.
        SetUnitHooks(&hooks);
    }
    // Runs the table's update pass every 20 ms up to `until` (effects first
    // when `effects`), calling `each` after every step.
    template <typename Each>
    void Run(int until, Each each, bool effects = false)
    {
        // `until` is an absolute clock time, not a duration. The start is read from s_clock once,
        // so a second Run would carry on from where the first stopped. The callback ends the run
        // by returning false.
        for (int now = s_clock + 20; now <= until; now += 20) {
            SetClock(now);
            // Effects go first so that a shot landing in this step has already done its damage
            // when the units update.
            if (effects) g_effectList.UpdateAll(now);
            g_unitTable.UpdateAll(now);
            if (!each(now)) return;
        }
    }
    // The cells of the battlefield that hold the unit id in the ground plane.
    static std::vector<MapPoint> CellsHolding(int id)
    {
        // Scans the whole map instead of looking up the unit's own cell, so a stale entry left
        // behind by a move shows up as a second cell and a lost registration as an empty list.
        std::vector<MapPoint> cells;
        for (int x = 0; x < g_map.GetWidth(); ++x)
            for (int y = 0; y < g_map.GetHeight(); ++y)
                if (g_map.GetGroundUnit(x, y) == id) cells.push_back(MapPoint{x, y});
        return cells;
    }
    // A seed from which the death of a unit (one draw for the kill voice,
    // then the kill roll in 0..25) rolls `roll`.
    static uint32_t SeedRolling(int roll)
    {
        // Tries seeds in rising order and returns the first that fits; 0 means none was found. Two
        // steps are taken because the kill roll is the second draw after the seed is set.
        for (uint32_t s = 1; s < 0x100000; ++s) {
            const uint32_t roll1 = NextSeed(NextSeed(s));
            // Scales a 20-bit value to 0..25 by multiplying by 26 and dropping 20 bits. A roll of
            // 25, for instance, needs a value of at least 1008247.
            if (static_cast<int>((static_cast<int64_t>(roll1) * 26) >> 20) == roll) return s;
        }
        return 0;
    }
    // One step of the generator, kept to 20 bits by the mask. It has to match the step that
    // advances g_randomSeed, or the seeds found here would give other rolls.
    static uint32_t NextSeed(uint32_t s) { return (s * 3877u + 29573u) & 0xFFFFFu; }
};

TEST_F(WarriorBehaviourTest, FallingBehindSimulatesAtMostOneSecond)
{
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, 3, 3);
    // last_time is set by hand to fake the backlog: the call at 6000 is 5000 ms behind but
    // consumes only 900 of them.
    w->last_time = 1000;
    EXPECT_EQ(w->Update(6000), 1);
    EXPECT_EQ(w->last_time, 1900);   // nine slices; the last 100 ms wait for the next call
    w->last_time = 1000;
    // A gap of 30 ms is shorter than a full 100 ms slice, yet is still simulated and moves
    // last_time right up to the call time.
    EXPECT_EQ(w->Update(1030), 1);
    EXPECT_EQ(w->last_time, 1030);   // at least one slice
    w->last_time = 5000;
    EXPECT_EQ(w->Update(4000), 1);   // delayed: nothing
    EXPECT_EQ(w->last_time, 5000);
}

TEST_F(WarriorBehaviourTest, WalksAroundAWallKeepingItsCellRegistered)
{
    const AsciiMap map = LoadAsciiMap(R"(
        ........
        .S.#....
        ...#.G..
        ...#....
        ........
    )");
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, map.start.x, map.start.y);
    // Destinations are pixels, so a cell is turned into its centre: the goal at cell (5, 2)
    // becomes (176, 80).
    ASSERT_EQ(w->SetDest(map.goal.x * 32 + 16, map.goal.y * 32 + 16, 1), 1);
    std::vector<MapPoint> trace;
    bool arrived = false;
    Run(200000, [&](int) {
        const std::vector<MapPoint> held = CellsHolding(5);
        EXPECT_EQ(held.size(), 1u);
        // Leaves before held[0] is read, which would be out of range if the warrior had lost its
        // cell.
        if (held.size() != 1) return false;
        EXPECT_TRUE(SamePoint(held[0], w->cell));
        // Ties three records together at each step: the map's entry, the warrior's own cell and
        // the cell computed from its pixel position. A move that updates one later than the others
        // fails here.
        EXPECT_TRUE(SamePoint(w->PixelToCell(w->pos.x, w->pos.y), w->cell));
        // Several steps pass within one cell, so only changes of cell are recorded.
        if (trace.empty() || !SamePoint(trace.back(), w->cell)) trace.push_back(w->cell);
        // A destination x of -1 marks that no move is left.
        arrived = w->dest.x == -1;
        return !arrived;
    });
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(SamePoint(w->cell, map.goal));
    // The wall fills column 3 in rows 1 to 3, so the expected way leads over its top through (2,
    // 0), (3, 0) and (4, 0).
    EXPECT_EQ(DrawRoute(map, trace), JoinRows(PictureRows(R"(
        ..***...
        .S*#**..
        ...#.G..
        ...#....
        ........
    )")));
}

TEST_F(WarriorBehaviourTest, APatrolCyclesThroughItsPointsForEver)
{
    const AsciiMap map = LoadAsciiMap(R"(
        ........
        .S...A..
        ........
        .....B..
        ........
    )");
    CWarrior* w = PutWarrior(5, 1, kTestShotgun, map.start.x, map.start.y);
    w->reaction_mode = REACT_PATROL;
    const MapPoint a = map.Find('A'), b = map.Find('B');
    // Only A and B are queued. The starting cell is still expected in the cycle, because the
    // patrol returns to where it began.
    ASSERT_EQ(w->QueueMove(a.x * 32 + 16, a.y * 32 + 16), 1);
    ASSERT_EQ(w->QueueMove(b.x * 32 + 16, b.y * 32 + 16), 1);
    // The order of the cells entered among S, A and B.
    std::string visits;
    // Starts as the current cell, so the initial stand on S is not counted as a visit.
    MapPoint last = w->cell;
    Run(400000, [&](int) {
        if (!SamePoint(w->cell, last)) {
            last = w->cell;
            if (SamePoint(last, a)) visits += 'A';
            if (SamePoint(last, b)) visits += 'B';
            if (SamePoint(last, map.start)) visits += 'S';
        }
        // Nine visits are three full rounds. A patrol that stalled would run into the time limit
        // and leave a shorter string.
        return visits.size() < 9;
    });
    EXPECT_EQ(visits, "ABSABSABS");
    EXPECT_EQ(w->reaction_mode, REACT_PATROL);
}

TEST_F(WarriorBehaviourTest, APanelClickArmsTheSameSlotOfEverySelectedWarriorOfTheKind)
{
    CWarrior* a = PutWarrior(5, 1, kTestShotgun, 3, 3, false);
    CWarrior* b = PutWarrior(6, 1, kTestShotgun, 4, 3, false);
    CWarrior* other = PutWarrior(7, 1, kTestHandgun, 5, 3, false);
    CWarrior* unselected = PutWarrior(8, 1, kTestShotgun, 6, 3, false);
    CWarrior* enemy = PutWarrior(9, 2, kTestShotgun, 7, 3, false);
    // The enemy is selected too, so its weapon staying off shows that ownership counts as well as
    // selection. The fourth shotgun of the set is left unselected to test the opposite case.
    for (CWarrior* w : {a, b, other, enemy}) w->SetSelected(1);
    a->UsePanelItem(0, 1);
    EXPECT_EQ(a->modules[0].active, 1);
    EXPECT_EQ(b->modules[0].active, 1);
    // Arming has to refresh the derived numbers as well as the flag: 96 pixels are three cells of
    // 32.
    EXPECT_EQ(b->weapon_range, 96);
    EXPECT_EQ(other->modules[0].active, 0);
    EXPECT_EQ(unselected->modules[0].active, 0);
    EXPECT_EQ(enemy->modules[0].active, 0);
    a->UsePanelItem(0, 0);
    EXPECT_EQ(a->modules[0].active, 0);
    EXPECT_EQ(b->modules[0].active, 0);
}

TEST_F(WarriorBehaviourTest, ReactionsToDamage)
{
    const struct {
        const char* what;
        int reaction;
        bool moving, allied, fired, hidden;
        bool firesBack;
        int reactionAfter;
    } cases[] = {
        {"normal, standing", REACT_NORMAL, false, false, false, false, true, REACT_NORMAL},
        {"normal, moving", REACT_NORMAL, true, false, false, false, false, REACT_NORMAL},
        {"hold, moving", REACT_HOLD, true, false, false, false, true, REACT_HOLD},
        {"patrol", REACT_PATROL, true, false, false, false, true, REACT_REACT},
        {"react", REACT_REACT, false, false, false, false, true, REACT_REACT},
        {"hit by an ally", REACT_NORMAL, false, true, false, false, false, REACT_NORMAL},
        {"fired this slice", REACT_NORMAL, false, false, true, false, false, REACT_NORMAL},
        {"attacker unseen", REACT_NORMAL, false, false, false, true, false, REACT_NORMAL},
    };
    for (const auto& c : cases) {
        g_unitTable.ClearAll();
        ResetPlayer(1);
        ResetPlayer(2);
        CWarrior* a = PutWarrior(5, 1, kTestShotgun, 3, 3);
        CWarrior* b = PutWarrior(9, 2, kTestShotgun, 5, 3);
        // The victim is made visible in every case, while the attacker is hidden in just one, so a
        // missing reaction there comes from the victim's side not seeing its attacker.
        a->RevealTo(2);
        if (!c.hidden) b->RevealTo(1);
        if (c.allied) {
            // Each mask has one bit per player number, and the alliance is set in both directions.
            g_playerTable[1].alliance_mask |= 1u << 2;
            g_playerTable[2].alliance_mask |= 1u << 1;
        }
        a->reaction_mode = static_cast<uint8_t>(c.reaction);
        // Writing the destination directly makes the warrior count as moving without planning a
        // route.
        if (c.moving) a->dest = MapPoint{600, 600};
        if (c.fired) a->flags |= WARRIOR_FIRED;
        a->TakeDamage(1, 9);
        EXPECT_EQ(a->health_curr, 39) << c.what;
        EXPECT_EQ(a->IsAttacking() != 0, c.firesBack) << c.what;
        if (c.firesBack) {
            // An x of -2 marks the target as a unit, whose id is then in y; other targets are
            // positions.
            EXPECT_TRUE(SamePoint(a->target, (MapPoint{-2, 9}))) << c.what;
        }
        EXPECT_EQ(a->reaction_mode, c.reactionAfter) << c.what;
    }
}

TEST_F(WarriorBehaviourTest, AScoutThatIsHitHeadsHome)
{
    hooks.bases[1] = MapPoint{40, 40};
    CWarrior* a = PutWarrior(5, 1, kTestShotgun, 6, 6);
    CWarrior* b = PutWarrior(9, 2, kTestShotgun, 8, 6);
    b->RevealTo(1);
    a->reaction_mode = REACT_SCOUT;
    a->TakeDamage(1, 9);
    EXPECT_EQ(a->reaction_mode, REACT_NORMAL);
    EXPECT_FALSE(a->IsAttacking());
    // The current leg ends where the warrior stands, and the way home is the next waypoint. The
    // base at pixel 40 lies in cell 1, whose centre is 1 * 32 + 16 = 48.
    EXPECT_TRUE(SamePoint(a->dest, a->pos));
    EXPECT_TRUE(SamePoint(a->PeekWaypoint(), (MapPoint{48, 48})));
}

TEST_F(WarriorBehaviourTest, KillsScoreAndTheRollPromotes)
{
    const struct {
        int roll;
        uint32_t rankBefore, rankAfter;
        // A kill is worth 1 point, and a promotion adds 5, 10 or 20 for the first, second and
        // third rank: the last row is 1000 + 1 + 20.
        int pointsAfter;     // the killer's owner, from 1000
    } cases[] = {
        {24, 0, 0, 1001},
        {25, 0, 0x800, 1006},
        {25, 0x800, 0x1000, 1011},
        {25, 0x1000, 0x1800, 1021},
    };
    for (const auto& c : cases) {
        g_unitTable.ClearAll();
        ResetPlayer(1);
        ResetPlayer(2);
        g_playerTable[1].score = g_playerTable[1].kill_points = 1000;
        g_playerTable[2].score = g_playerTable[2].kill_points = 1000;
        CWarrior* killer = PutWarrior(5, 1, kTestShotgun, 3, 3);
        CWarrior* victim = PutWarrior(9, 2, kTestShotgun, 5, 3);
        killer->flags |= c.rankBefore;
        killer->Recalculate();
        // Set after both warriors are placed, since SeedRolling counts its two draws from here; a
        // draw slipped in before the blow would shift the roll.
        g_randomSeed = SeedRolling(c.roll);
        victim->TakeDamage(200, 5);
        EXPECT_EQ(victim->health_curr, 0);
        EXPECT_EQ(victim->animation_state, WARRIOR_ANIM_DYING);
        EXPECT_EQ(killer->flags & UNIT_RANK_MASK, c.rankAfter) << "roll " << c.roll;
        EXPECT_EQ(g_playerTable[1].score, c.pointsAfter);
        EXPECT_EQ(g_playerTable[1].kill_points, c.pointsAfter);
        EXPECT_EQ(g_playerTable[1].stats[1], 1);   // warriors killed
        EXPECT_EQ(g_playerTable[2].score, 999);
        EXPECT_EQ(g_playerTable[2].stats[4], 1);   // warriors lost
        // The promotion shows in the killer's numbers.
        const int bonus[4] = {0, 5, 10, 15};
        // The rank sits in bits 11 and 12, so shifting by 11 gives 0 to 3: 0x1800 becomes 3 and
        // the maximum health 55.
        EXPECT_EQ(killer->health_max, 40 + bonus[c.rankAfter >> 11]);
        // Dead: no second death.
        victim->TakeDamage(200, 5);
        EXPECT_EQ(g_playerTable[2].stats[4], 1);
    }
}

TEST_F(WarriorBehaviourTest, TopRankKillersBecomeTheirTribesHero)
{
    const struct {
        const char* what;
        int kind;
        std::vector<int> heroes;   // acceptable hero kinds; empty: none can be fitted
        bool heroRefuses;          // the tribe's hero kind refuses to be fitted
    } cases[] = {
        {"male biker", kTestShotgun, {kTestBikerHero}, false},
        {"female biker", kTestHandgun, {kTestCivHero2, kTestCivHero4}, false},
        {"male enforcer", kTestLaser, {kEnforcerHero}, false},
        {"male enforcer (hero kind not fitted)", kTestLaser, {}, true},
    };
    // Fetched before the loop changes the binding, so that it can be put back for the other cases
    // and at the end.
    const ModuleBehaviour* captain = ModuleClassOfType(kEnforcerHero)->behaviour;
    for (const auto& c : cases) {
        // The plain module's behaviour refuses every Install.
        BindModuleBehaviour("CModEnforcerZerrifax", c.heroRefuses ? nullptr : captain, -1);
        g_unitTable.ClearAll();
        ResetPlayer(1);
        ResetPlayer(2);
        CWarrior* killer = PutWarrior(5, 1, c.kind, 3, 3);
        CWarrior* victim = PutWarrior(9, 2, kTestShotgun, 5, 3);
        // Starts at the highest rank, so the next successful roll has no rank left to give and
        // must turn the killer into a hero.
        killer->flags |= 0x1800;
        killer->Recalculate();
        const int healthBefore = killer->health_max;
        g_randomSeed = SeedRolling(25);
        victim->TakeDamage(200, 5);
        if (c.heroes.empty()) {
            // The old kind and rank stay.
            EXPECT_EQ(killer->modules[0].id, c.kind) << c.what;
            EXPECT_EQ(killer->flags & UNIT_RANK_MASK, 0x1800u);
            EXPECT_FALSE(killer->IsHero());
            EXPECT_EQ(killer->health_max, healthBefore);
            // Only the kill itself scores; the 50 points for becoming a hero, seen in the 51
            // below, are not paid when the change is refused.
            EXPECT_EQ(g_playerTable[1].score, 1);
            continue;
        }
        EXPECT_NE(std::find(c.heroes.begin(), c.heroes.end(), killer->modules[0].id), c.heroes.end()) << c.what;
        EXPECT_TRUE(killer->IsHero()) << c.what;
        EXPECT_EQ(killer->flags & UNIT_RANK_MASK, 0u);
        EXPECT_EQ(killer->health_max, 100);
        EXPECT_EQ(g_playerTable[1].score, 51);
        // A new hero carries its hero module in slot 0 and nothing in the others.
        for (int i = 1; i < kModuleSlots; ++i) EXPECT_EQ(killer->modules[i].id, 0);
    }
    // The binding is global and would otherwise leak into later tests. The loop uses EXPECT
    // checks, which do not leave the function, so this line is reached even after a failure.
    BindModuleBehaviour("CModEnforcerZerrifax", captain, -1);
}

TEST_F(WarriorBehaviourTest, AHeroVictimCostsAHundredAndDoublesTheRoll)
{
    g_playerTable[2].score = g_playerTable[2].kill_points = 150;
    CWarrior* killer = PutWarrior(5, 1, kTestShotgun, 3, 3);
    CWarrior* victim = PutWarrior(9, 2, kTestBikerHero, 5, 3);
    ASSERT_TRUE(victim->IsHero());
    g_randomSeed = SeedRolling(13);   // 13 doubled is 26: promotes
    // The largest 32-bit damage has to count as a fatal hit, not wrap round or act as a small or
    // negative amount.
    victim->TakeDamage(0xFFFFFFFF, 5);
    EXPECT_EQ(g_playerTable[2].score, 50);
    // From zero, 100 for the hero plus 5 for the first promotion.
    EXPECT_EQ(g_playerTable[1].score, 105);
    EXPECT_EQ(killer->flags & UNIT_RANK_MASK, 0x800u);
}

TEST_F(WarriorBehaviourTest, DuelToTheDeath)
{
    // Real effects carry the shots; everything else is the warriors' own.
    class EffectServices : public WarriorServices {
    public:
        // The qualified call goes straight to the ModuleServices version and skips any override in
        // WarriorServices, so launched shots become effects that Run can update.
        int LaunchEffect(const EffectLaunch& e) override { return ModuleServices::LaunchEffect(e); }
        int LaunchEffectEx(const EffectLaunchEx& e) override { return ModuleServices::LaunchEffectEx(e); }
    };
    auto fake = std::make_unique<EffectServices>();
    // Taken before the move, after which `fake` is empty. The pointer gives access only; ownership
    // passes on to SetModuleServices.
    services = fake.get();
    services->clock = s_clock;
    SetModuleServices(std::move(fake));
    g_effectList.Reset();
    g_playerTable[1].score = g_playerTable[2].score = 100;
    g_randomSeed = 4242;

    CWarrior* a = PutWarrior(5, 1, kTestShotgun, 3, 3);
    CWarrior* b = PutWarrior(9, 2, kTestShotgun, 6, 3);
    b->flags |= 0x1800;   // a veteran: 55 health, 25 % impact resistance
    // With health at 0, Recalculate fills it up to the new maximum, which the assertion below
    // confirms; the veteran would otherwise start without its rank's extra health.
    b->health_curr = 0;
    b->Recalculate();
    ASSERT_EQ(b->health_curr, 55);
    a->RevealTo(2);
    b->RevealTo(1);
    // Only this side is ordered to attack. The other must answer through its reaction to damage,
    // which needs the attacker to be visible, hence the two RevealTo calls.
    a->SetAttacking(1);
    a->SetTarget(-2, 9);

    std::vector<int> aHealth{a->health_curr}, bHealth{b->health_curr};
    bool bFiredBack = false, sawDying = false;
    int removedAt = 0, diedAt = 0;
    Run(120000, [&](int now) {
        // Looked up again in each step, because a warrior leaves the table when its corpse is
        // removed and the pointers from the setup must not be used after that.
        CUnit* left = g_unitTable.GetSlot(5);
        CUnit* right = g_unitTable.GetSlot(9);
        if (right && static_cast<CWarrior*>(right)->IsAttacking()) bFiredBack = true;
        for (CUnit* u : {left, right}) {
            if (!u) continue;
            auto* w = static_cast<CWarrior*>(u);
            std::vector<int>& h = u == left ? aHealth : bHealth;
            // Keeps one entry per change of health, so each list reads as the sequence of hits.
            if (w->health_curr != h.back()) h.push_back(w->health_curr);
            if (w->animation_state == WARRIOR_ANIM_DYING) {
                sawDying = true;
                // Zero stands for not yet dead, so only the first dying step is kept.
                if (!diedAt) diedAt = now;
                EXPECT_EQ(w->health_curr, 0);
            }
        }
        if (!left || !right) {
            removedAt = now;
            return false;
        }
        return true;
    }, true);
    ASSERT_NE(removedAt, 0) << "nobody died";
    EXPECT_TRUE(bFiredBack);
    EXPECT_TRUE(sawDying);
    // The dying animation runs about 830 ms before the corpse is taken away.
    EXPECT_GE(removedAt - diedAt, 800);
    EXPECT_LE(removedAt - diedAt, 1000);
    // Each hit on the veteran takes 9 less 25 % (2), on the recruit 9 less
    // 10 % (nothing); the veteran, hit first, wins with 20 left.
    EXPECT_EQ(aHealth, (std::vector<int>{40, 31, 22, 13, 4, 0}));
    EXPECT_EQ(bHealth, (std::vector<int>{55, 48, 41, 34, 27, 20}));
    ASSERT_EQ(g_unitTable.GetSlot(5), nullptr);
    ASSERT_NE(g_unitTable.GetSlot(9), nullptr);
    EXPECT_EQ(g_playerTable[1].score, 99);
    EXPECT_EQ(g_playerTable[2].score, 101);
    EXPECT_EQ(g_playerTable[2].stats[1], 1);
    EXPECT_EQ(g_playerTable[1].stats[4], 1);
    EXPECT_EQ(CellsHolding(5).size(), 0u);
    // The effect list is global, so shots still under way are dropped here and do not reach the
    // next test.
    g_effectList.Reset();
}

// A standing warrior's slice draws twice: r of the standing check (r x 20
// >> 20 equal to 1 re-registers it on its cell) and rand(50) of the
// look-around (2 turns the heading by 4).
TEST_F(WarriorBehaviourTest, AStandingSliceDrawsTheCheckThenTheLookAround)
{
    struct Case {
        int check, look;
        bool reRegistered, turned;
    } cases[] = {{1, 0, true, false}, {0, 2, false, true}, {2, 2, false, true},
                 {1, 2, true, true},  {19, 1, false, false}, {0, 3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.check << " " << c.look);
        g_unitTable.ClearAll();
        CWarrior* w = PutWarrior(20, 1, kTestShotgun, 5, 5);
        w->heading = 10;
        const MapPoint c0 = w->cell;
        // Wipes the entry behind the warrior's back; finding the id there again proves that the
        // check wrote it.
        g_map.m_groundUnits[MapIndex(c0.x, c0.y)] = 0;   // lost from its cell
        g_randomSeed = SeedForDraws({{20, c.check}, {50, c.look}});
        const uint32_t start = g_randomSeed;
        SetClock(s_clock + 20);
        w->Update(s_clock);
        EXPECT_EQ(g_map.GetGroundUnit(c0.x, c0.y) == 20, c.reRegistered);
        EXPECT_EQ(w->heading, c.turned ? 14 : 10);
        EXPECT_EQ(g_randomSeed, RandomSuccessor(RandomSuccessor(start)));   // two draws, no more
    }
}

// A move without a plan waits rand(8) x 50 ms before it starts.
TEST_F(WarriorBehaviourTest, AnUnplannedMoveWaitsItsStartDelay)
{
    for (int draw : {0, 1, 7}) {
        g_unitTable.ClearAll();
        CWarrior* w = PutWarrior(20, 1, kTestShotgun, 5, 5);
        const int before = w->last_time;
        g_randomSeed = SeedForDraws({{8, draw}});
        w->SetDest(12 * kCellPixels, 5 * kCellPixels, 0);
        // The delay is made by pushing last_time ahead, since Update does nothing while the clock
        // is behind it. A draw of 7 gives 350 ms.
        EXPECT_EQ(w->last_time, before + draw * 50) << draw;
    }
}

// The draws of a short scripted fight, step by step: a shotgun duel in
// which every standing check, look-around, shot spread, damage and kill
// takes its draws in a fixed order.  Any draw added, dropped or moved shows
// as a changed count in some step.
TEST_F(WarriorBehaviourTest, TheDrawsOfAShortFightFollowAFixedTrace)
{
    class EffectServices : public WarriorServices {
    public:
        int LaunchEffect(const EffectLaunch& e) override { return ModuleServices::LaunchEffect(e); }
        int LaunchEffectEx(const EffectLaunchEx& e) override { return ModuleServices::LaunchEffectEx(e); }
    };
    auto fake = std::make_unique<EffectServices>();
    services = fake.get();
    services->clock = s_clock;
    SetModuleServices(std::move(fake));
    g_effectList.Reset();
    g_playerTable[1].score = g_playerTable[2].score = 100;
    g_randomSeed = 4242;
    CWarrior* a = PutWarrior(5, 1, kTestShotgun, 3, 3);
    CWarrior* b = PutWarrior(9, 2, kTestShotgun, 6, 3);
    // Taken after both warriors are placed, so their setup is left out of the count; a draw made
    // by the orders below would fall into step 0.
    uint32_t lastSeed = g_randomSeed;
    a->RevealTo(2);
    b->RevealTo(1);
    a->SetAttacking(1);
    a->SetTarget(-2, 9);
    // Draws per 20 ms step until the fight is over: the steps that draw
    // other than 2, as "step:draws" (more than 9 as '+').
    std::string trace;
    int step = 0, after = -1;
    Run(s_clock + 60000, [&](int) {
        uint32_t x = lastSeed;
        int n = 0;
        // Counts draws by stepping a copy of the old seed until it meets the current one. The
        // limit of 10 keeps the search short when the seed has moved far.
        while (x != g_randomSeed && n < 10) {
            x = RandomSuccessor(x);
            ++n;
        }
        if (n != 2) trace += std::to_string(step) + ":" + (n < 10 ? static_cast<char>('0' + n) : '+') + " ";
        lastSeed = g_randomSeed;
        ++step;
        // Once a warrior is gone, nine more steps are traced, since the counter drops from 10
        // already in this step. That catches draws made just after the removal.
        if (after < 0 && (!g_unitTable.GetSlot(5) || !g_unitTable.GetSlot(9))) after = 10;
        return after < 0 || --after > 0;
    }, true);
    // After the opening, the extra draws form two series, 15, 66, 117, 168, 219 and 51, 102, 153,
    // 204. Each repeats every 51 steps, which is 1020 ms.
    EXPECT_EQ(trace,
              "0:5 1:3 2:3 3:3 4:3 5:3 6:3 7:3 8:3 9:3 10:3 11:3 12:3 13:3 14:3 15:4 51:4 66:4 102:4 117:4 "
              "153:4 168:4 204:4 219:3 ");
}

}  // namespace
