// Carried consumables through the module registry: what each item is
// (every number typed here, not read from the items' table), the grenades'
// bursts and throws with their range limit and the halved net and freeze
// against vehicles, the ammunition pack and the power cell given, dropped or
// refused, the medical kit, and the auto heal that fires once and leaves an
// empty slot.
#include "modules/warrior/equipment.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/equip_fixture.h"

namespace {

// Checks carried consumables by putting a warrior on a fixture map, adding an item to a slot after
// its own weapon in slot 0, then firing or updating that slot and reading what changed. Effects
// and sounds are not played but collected in lists on the shared services object, and units live
// in the global unit table, so tests that loop over rows clear the state they reuse to keep one
// row from leaking into the next. A target is a map point, or x = -2 with a unit id in y, or x =
// -1 for none. The tables hold plain expected numbers, with markers for values known only at run
// time.
const EquipValues kItems[] = {
    {440, "CModNetGrenade", "Net", 5, 250, 5, 160, 5, 5, 0, 1, 0, 1, 50},
    {400, "CModFragGrenade", "Frag Grenade", 0, 120, 6, 128, 6, 6, 0, 1, 0, 1, 20},
    {401, "CModHEGrenade", "HE Grenade", 0, 180, 9, 128, 3, 3, 0, 1, 0, 1, 60},
    {402, "CModSmokeGrenade", "Smoke Grenade", 0, 60, 6, 128, 6, 6, 0, 1, 0, 1, 10},
    {417, "CModStunGrenade", "Freeze Grenade", 1, 250, 5, 160, 3, 3, 0, 1, 0, 1, 83},
    {418, "CModGrowGrenade", "Growth Grenade", 5, 60, 6, 160, 6, 6, 0, 1, 0, 1, 10},
    {419, "CModToxicGrenade", "Toxic Grenade", 3, 120, 10, 160, 3, 3, 0, 1, 0, 1, 40},
    {420, "CModFlameGrenade", "Fire Grenade", 6, 60, 10, 160, 3, 3, 0, 1, 0, 1, 20},
    {403, "CModAmmo", "Ammo", 0, 200, 10, 32, 200, 200, 0, 0, 1, 0, 1},
    {404, "CModPowerCell", "Power Cell", 0, 200, 5, 32, 1, 1, 0, 0, 1, 0, 200},
    {434, "CModMedKit", "Medical Kit", 0, 120, 5, 32, 6, 6, 0, 0, 1, 0, 20},
    {435, "CModAutoHeal", "Auto heal", 1, 500, 10, 0, 1, 1, 1, 0, 0, 0, 500},
};

// Placeholders in the effect lists, filled per throw.
constexpr int U = -1001;   // the warrior's id
constexpr int R = -1002;   // the range limit
constexpr int H = -1003;   // the burst's id
constexpr int F = -1004;   // the frost colour, RGB (0, 128, 128)
constexpr int X = -1005;   // the point or unit the burst sits on (x)

// The throw list shared by seven of the eight grenades. They differ only in the burst they carry,
// whose id replaces H; the net has its own list because its throw also does damage on impact.
const std::vector<int> kLobbed = {16, R, 5, 38, H, U, 130, 0, -1, 0, 0, 0, 4, 200, 5000, 300, 6, 0, 0, 0, 0, -1};

// Burst (launch arguments 6..23) and throw (6..27) of each grenade thrown at
// an enemy warrior.
struct ThrowValues {
    // The item id placed in the slot, also used to name the failing row and to pick out the net,
    // which lands differently.
    int id;
    // Has 18 values. The freeze grenade's last value, 32, is the damage[3] that is halved against
    // a vehicle in a later test.
    std::vector<int> burst;
    // Has 22 values. The net's 32 is its damage[0] on impact, which is likewise halved against a
    // vehicle.
    std::vector<int> toss;
};

const ThrowValues kThrows[] = {
    {400, {5, 20, 0, U, 2064, 0, 20, 0, 0, 0, 15, 0, 2100, 5000, 20, 0, 0, 0}, kLobbed},
    {401, {5, 21, 0, U, 2064, 0, 22, 0, 0, 0, 31, 0, 2100, 5000, 15, 15, 0, 0}, kLobbed},
    {402, {5, 25, 0, U, 4, 12, -1, 0, 0, 0, 63, 0, 45000, 5000, 0, 0, 0, 0}, kLobbed},
    {417, {5, 28, 0, U, 544, 12, 27, F, F, 0, 37, 0, 6000, 5000, 0, 0, 0, 32}, kLobbed},
    {418, {5, 27, 0, U, 256, 12, 27, 0, 0, 0, 47, 0, 4000, 5000, 0, 0, 0, 1}, kLobbed},
    {419, {5, 26, 0, U, 32, 12, 27, 0, 0, 0, 35, 0, 20000, 6000, 0, 0, 0, 3}, kLobbed},
    {420, {5, 16, 0, U, 2080, 8, 37, 0, 0, 0, 31, 0, 4000, 6000, 0, 0, 3, 0}, kLobbed},
    {440, {5, 64, 0, U, 8, 0, -1, 0, 0, 0, 31, 0, 32000, 8000, 0, 0, 0, 0},
     {16, R, 5, 63, H, U, 522, 0, 88, 0, 0, 0, 31, 200, 8000, 300, 10, 32, 0, 0, 0, -1}},
};

// Takes the list by value, so the shared tables keep their markers for the next row. A burst list
// contains neither R nor H, which is why its caller can pass 0 for both.
std::vector<int> Fill(std::vector<int> list, int unit, int range, int burst)
{
    // The markers lie near -1000, well away from real entries such as -1, so an ordinary value is
    // not replaced by mistake. The frost colour packs green 128 >> 2 = 32 into bits 5 and up and
    // blue 128 >> 3 = 16 below it: 1024 | 16 = 1040, with red 0.
    for (int& v : list) {
        if (v == U) v = unit;
        else if (v == R) v = range;
        else if (v == H) v = burst;
        else if (v == F) v = (128 >> 2) << 5 | (128 >> 3);   // 5-6-5
    }
    return list;
}

// Unit table ids, not player numbers. They turn up again as the y of a unit target and as the
// owner in the effect lists.
constexpr int kThrower = 5;
constexpr int kEnemy = 9;

class ConsumablesTest : public EquipFixture {
protected:
    // A Biker shotgunner (capacity 130 kg, body 90 kg) of player 1 at cell
    // (10, 10).
    CWarrior* Thrower() { return PutWarrior(kThrower, 1, 311, 10, 10); }
    // Four cells to the right of the thrower, which is 4 x 32 = 128 pixels, and owned by another
    // player.
    CWarrior* EnemyWarrior() { return PutWarrior(kEnemy, 2, 311, 14, 10); }
    // Puts a vehicle into the unit table under the given id and at the centre of its cell. The
    // footprint matters to the range tests, since a target's size lengthens a throw. Power is left
    // to the test that needs it.
    TestVehicle* Vehicle(int id, int player, int footprint, int cx, int cy)
    {
        auto* v = new TestVehicle;
        v->player_id = static_cast<uint8_t>(player);
        v->health_max = v->health_curr = 50;
        v->footprint = static_cast<uint8_t>(footprint);
        g_unitTable.PutUnitAt(id, v);
        v->SetPos(cx * kCellPixels + 16, cy * kCellPixels + 16);
        return v;
    }
};

// Adds and removes each item on a fresh warrior, so load and cost are compared with the same
// starting point in each row.
TEST_F(ConsumablesTest, EachItemIsRegisteredWithItsNumbers)
{
    for (const EquipValues& k : kItems) {
        SCOPED_TRACE(k.className);
        ExpectEquipClass(k);

        // Weight on the load, and off again; range while armed.
        g_unitTable.ClearAll();
        CWarrior* w = Thrower();
        const int load = w->load_kg;
        // Passing false leaves the item unarmed; without it Carry also arms the item, as later
        // tests rely on. The slot must be at least 1 because slot 0 holds the warrior's own
        // weapon.
        const int slot = Carry(w, k.id, false);
        ASSERT_GE(slot, 1);
        EXPECT_EQ(w->load_kg, load + k.weight);
        EXPECT_EQ(w->GetCost(), 1250 + k.price);
        // The auto heal is armed as soon as it is carried and cannot be switched off, so the
        // arming round trip is left out for it.
        if (!k.armed) {
            EXPECT_EQ(w->modules[slot].Activate(*w), 1);
            EXPECT_EQ(w->GetWeaponRange(), k.range);
            EXPECT_EQ(w->modules[slot].Deactivate(*w), 1);
        }
        // The weight must come off exactly as it went on. A difference here would build up each
        // time an item is used up or dropped.
        ASSERT_EQ(w->RemoveModule(slot), 1);
        EXPECT_EQ(w->load_kg, load);
    }
}

TEST_F(ConsumablesTest, AnItemThatDoesNotFitIsRefusedButATribelessWarriorTakesItsTribe)
{
    // Capacity 130 less body 90 leaves 40 kg. Four toxic grenades of 10 kg fill it to the last
    // kilogram, so an exact fit is accepted, while the net would make 135.
    CWarrior* w = Thrower();   // 40 kg free
    ASSERT_GE(Carry(w, 419, false), 1);   // 10 kg each
    ASSERT_GE(Carry(w, 419, false), 1);
    ASSERT_GE(Carry(w, 419, false), 1);
    ASSERT_GE(Carry(w, 419, false), 1);
    EXPECT_EQ(w->load_kg, 130);
    EXPECT_EQ(w->AddModule(440), 0);   // 5 kg more does not fit
    EXPECT_EQ(w->load_kg, 130);
    // Two tribes were offered, 3 by the toxic grenades and 5 by the net, and neither replaces the
    // one the warrior already had.
    EXPECT_EQ(w->clan_id, 2);          // the kind's tribe stays

    // A warrior made without a kind has no tribe yet, so the first tribal item sets it. The
    // capacity is given by hand so that the 5 kg net fits.
    CWarrior bare;
    bare.capacity_kg = 20;
    EXPECT_EQ(bare.AddModule(440), 1);
    EXPECT_EQ(bare.clan_id, 5);
}

// The burst has to be launched first because the throw carries its effect id. The test runs
// through FireModules, so it also covers the choice of the armed slot and the delays set on both
// slots.
TEST_F(ConsumablesTest, EachGrenadeLaunchesItsBurstThenAThrowCarryingIt)
{
    for (const ThrowValues& t : kThrows) {
        SCOPED_TRACE(t.id);
        g_unitTable.ClearAll();
        services->launches.clear();
        services->launchesEx.clear();
        CWarrior* w = Thrower();
        CWarrior* enemy = EnemyWarrior();
        const int slot = Carry(w, t.id);
        ASSERT_GE(slot, 1);
        // Read before firing, while the grenade is still armed. The throw is expected to reach 16
        // pixels further, the least a unit target adds: a frag grenade gets 128 + 16 = 144.
        const int range = w->GetWeaponRange();
        w->target = MapPoint{-2, kEnemy};
        const int count = w->modules[slot].count;

        ASSERT_EQ(w->FireModules(1), 1);
        // Exactly one launch of each sort is required before the lists are indexed; with an empty
        // list the references below would point at nothing.
        ASSERT_EQ(services->launches.size(), 1u);
        ASSERT_EQ(services->launchesEx.size(), 1u);
        const EffectLaunch& burst = services->launches[0];
        const EffectLaunchEx& toss = services->launchesEx[0];
        // Each launch takes the next id, so after two launches the burst's id is two below the
        // counter and the throw's is one below.
        const int burstId = services->nextEffectId - 2;
        EXPECT_EQ(HitList(burst), Fill(t.burst, kThrower, 0, 0));
        EXPECT_EQ(ShotList(toss), Fill(t.toss, kThrower, range + 16, burstId));
        // The burst lies on the enemy's point, the net on the enemy itself.
        const MapPoint at = t.id == 440 ? MapPoint{-2, kEnemy} : enemy->pos;
        // For the net these are -2 and the enemy's id rather than pixels, so it is tied to the
        // unit and not to the spot where the unit stood.
        EXPECT_EQ(burst.sourceX, at.x);
        EXPECT_EQ(burst.sourceY, at.y);
        EXPECT_EQ(burst.targetX, at.x);
        EXPECT_EQ(burst.targetY, at.y);
        // Thrown from 4 pixels above the thrower at the enemy as a unit.
        EXPECT_EQ(toss.sourceX, w->pos.x);
        EXPECT_EQ(toss.sourceY, w->pos.y - 4);
        EXPECT_EQ(toss.targetX, -2);
        EXPECT_EQ(toss.targetY, kEnemy);

        EXPECT_EQ(w->modules[slot].count, count - 1);
        // The grenade waits 3000 after a throw at time 5000 and the own weapon 1500, so the
        // warrior can shoot again before it can throw again.
        EXPECT_EQ(w->modules[slot].time, 5000 + 3000);
        EXPECT_EQ(w->modules[0].time, 5000 + 1500);
        EXPECT_EQ(w->animation_state, WARRIOR_ANIM_THROW);
        EXPECT_EQ(w->animation_counter, 1);
        EXPECT_EQ(w->FireModules(1), 0);   // not ready again yet
    }
}

// The bonus is the larger of the footprint and 16: footprint 8 still gives 128 + 16 = 144, while
// 24 gives 152. A bare point has no size and adds nothing.
TEST_F(ConsumablesTest, ThrowRangeIsTheWeaponRangePlusTheTargetsSizeOfAtLeast16)
{
    struct Case {
        const char* what;
        int footprint;   // -1: a point on open ground
        int bonus;
    };
    const Case cases[] = {{"open ground", -1, 0}, {"footprint 8", 8, 16}, {"footprint 16", 16, 16},
                          {"footprint 24", 24, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        services->launchesEx.clear();
        CWarrior* w = Thrower();
        const int slot = Carry(w, 400);
        ASSERT_GE(slot, 1);
        ASSERT_EQ(w->GetWeaponRange(), 128);
        // The value -1 picks the branch that aims at a cell centre; the other rows aim at a
        // vehicle by id, which is how its footprint comes into play.
        if (c.footprint < 0) {
            w->target = CellCentre(13, 10);
        } else {
            Vehicle(kEnemy, 2, c.footprint, 14, 12);
            w->target = MapPoint{-2, kEnemy};
        }
        ASSERT_EQ(w->modules[slot].Fire(*w, 1, 5000), 1);
        ASSERT_EQ(services->launchesEx.size(), 1u);
        EXPECT_EQ(services->launchesEx[0].range, 128 + c.bonus);
    }
}

// The two items halve different numbers. The net halves both the life of its burst (32000 to
// 16000) and its impact (32 to 16), while the freeze keeps its life of 6000 and halves only its
// toxin (32 to 16).
TEST_F(ConsumablesTest, NetAndFreezeHoldHalfAsMuchAgainstAVehicle)
{
    struct Case {
        int id;
        bool vehicle;
        int burstLife, burstToxin, impact;
    };
    const Case cases[] = {
        {440, false, 32000, 0, 32}, {440, true, 16000, 0, 16},
        {417, false, 6000, 32, 0},  {417, true, 6000, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.vehicle ? " at a vehicle" : " at a warrior"));
        g_unitTable.ClearAll();
        services->launches.clear();
        services->launchesEx.clear();
        CWarrior* w = Thrower();
        const int slot = Carry(w, c.id);
        if (c.vehicle) Vehicle(kEnemy, 2, 16, 14, 12);
        else EnemyWarrior();
        w->target = MapPoint{-2, kEnemy};
        // Fire is called on the slot itself with a fixed time, which bypasses the warrior's own
        // choice of weapon.
        ASSERT_EQ(w->modules[slot].Fire(*w, 1, 5000), 1);
        EXPECT_EQ(services->launches[0].life, c.burstLife);
        EXPECT_EQ(services->launches[0].damage[3], c.burstToxin);
        EXPECT_EQ(services->launchesEx[0].damage[0], c.impact);
    }
}

TEST_F(ConsumablesTest, TheLastGrenadeDisarmsAndAGrenadeNeedsModeTargetAndTime)
{
    CWarrior* w = Thrower();
    EnemyWarrior();
    const int slot = Carry(w, 401);   // three HE grenades
    // A reference to the slot, not a copy, so what Fire changes is seen through it and the time
    // and count set here take effect.
    CModule& g = w->modules[slot];
    w->target = MapPoint{-1, 0};
    EXPECT_EQ(g.Fire(*w, 1, 5000), 0);   // no target
    w->target = MapPoint{-2, kEnemy};
    EXPECT_EQ(g.Fire(*w, 2, 5000), 0);   // not a use mode
    g.time = 5000;
    EXPECT_EQ(g.Fire(*w, 1, 5000), 0);   // ready only after its time
    // None of the three refusals may have launched anything, not even a burst without its throw.
    EXPECT_TRUE(services->launches.empty());
    // The time check is strict: with the slot's time at 5000, firing at 5000 fails and at 5001
    // works. Each throw then sets a delay of 3000, so 9000 is past 8001 and 13000 is past 12000.
    // Mode 0 is accepted here as well as mode 1.
    for (int now : {5001, 9000, 13000}) {
        ASSERT_EQ(g.Fire(*w, 0, now), 1) << now;
    }
    EXPECT_EQ(g.count, 0);
    EXPECT_EQ(g.active, 0);
    EXPECT_EQ(w->GetWeaponRange(), 0);
    EXPECT_EQ(g.Fire(*w, 1, 20000), 0);
    // A refill gives one back and no more than the pack.
    g.count = 2;
    EXPECT_EQ(g.AddCount(), 1);
    EXPECT_EQ(g.AddCount(), 0);
    EXPECT_EQ(g.count, 3);
}

// A target already marked as delayed needs no second net. Update then tries to hand over to
// another weapon, and gives the target up only when none can be armed.
TEST_F(ConsumablesTest, ANetLetsGoOfATargetAlreadyHeldWhenNoOtherWeaponCanBeArmed)
{
    CWarrior* w = Thrower();
    CWarrior* enemy = EnemyWarrior();
    const int slot = Carry(w, 440);
    w->target = MapPoint{-2, kEnemy};
    w->flags |= UNIT_CHASING;
    // Stands for an enemy already caught; together with the warrior chasing it, this is the state
    // the net's Update reacts to.
    enemy->flags |= UNIT_DELAYED;

    // While the net is not ready yet nothing changes.
    w->modules[slot].time = 6000;
    EXPECT_EQ(w->modules[slot].Update(*w, 5000, 0.1f), 1);
    EXPECT_EQ(w->target.y, kEnemy);

    // The shotgun can be armed: it takes over and the target stays.
    w->modules[slot].time = 0;
    EXPECT_EQ(w->modules[slot].Update(*w, 5000, 0.1f), 0);
    EXPECT_EQ(w->target.y, kEnemy);
    EXPECT_EQ(w->modules[0].active, 1);

    // With the shotgun empty only the net itself is armed again: the target
    // goes, the net stays ready for the next one.
    w->modules[0].Deactivate(*w);
    w->modules[0].count = 0;
    // The step before handed arming to the shotgun, so the net is armed again by hand to repeat
    // the decision with an empty weapon.
    w->modules[slot].Activate(*w);
    EXPECT_EQ(w->modules[slot].Update(*w, 5000, 0.1f), 0);
    EXPECT_EQ(w->target.x, -1);
    EXPECT_EQ(w->modules[slot].active, 1);
}

// Covers both refusals and the drop. In all three the pack ends disarmed and the target is
// cleared, so the warrior does not keep trying; only the count tells whether the pack was lost.
TEST_F(ConsumablesTest, AnAmmunitionPackIsOnlyGivenOrDroppedWhenFull)
{
    // The thrower belongs to player 1, so the refusal sound is expected to be heard.
    services->localPlayer = 1;
    struct Case {
        const char* what;
        int count;
        bool onWall;
        int fired;
        int countAfter, activeAfter;
        std::vector<int> sounds;
        int drops;
    };
    const Case cases[] = {
        {"199 of 200 rounds", 199, false, 0, 199, 0, {16}, 0},
        {"full, on open ground", 200, false, 1, 0, 0, {}, 1},   // the drop's own sound
        {"full, at a wall", 200, true, 0, 200, 0, {16}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A map row takes 25 characters, 24 cells and a line break, so row 10, column 13 is at 25
        // x 10 + 13 = 263.
        LoadAsciiMap(OpenField(24, 24).replace(25 * 10 + 13, 1, "#"));   // a wall at (13, 10)
        services->launches.clear();
        services->sounds.clear();
        CWarrior* w = Thrower();
        const int slot = Carry(w, 403);
        w->modules[slot].count = c.count;
        w->target = CellCentre(c.onWall ? 13 : 12, 10);
        EXPECT_EQ(w->modules[slot].Fire(*w, 1, 5000), c.fired);
        EXPECT_EQ(w->modules[slot].count, c.countAfter);
        EXPECT_EQ(w->modules[slot].active, c.activeAfter);
        EXPECT_EQ(w->target.x, -1);
        std::vector<int> played;
        for (const PlayedSound& s : services->sounds) played.push_back(s.id);
        EXPECT_EQ(played, c.sounds);
        ASSERT_EQ(static_cast<int>(services->launches.size()), c.drops);
        if (c.drops) {
            const EffectLaunch& e = services->launches[0];
            EXPECT_EQ(HitList(e),
                      (std::vector<int>{0, 0, 0, kThrower, 1024, 0, 5, 0, 55, 0, 0, 0, 250, 250, 0, 0, 0, 0}));
            // Cell 12 centres at x = 12 x 32 + 16 = 400, and cell 10 at y = 336. The effect starts
            // and ends on the chosen ground, not at the warrior.
            EXPECT_EQ(e.sourceX, 12 * 32 + 16);
            EXPECT_EQ(e.targetY, 10 * 32 + 16);
            EXPECT_EQ(w->animation_state, WARRIOR_ANIM_KNEEL);
            // Dropping a pack holds up both slots by 1000, unlike a grenade throw with its 3000
            // and 1500.
            EXPECT_EQ(w->modules[0].time, 6000);
            EXPECT_EQ(w->modules[slot].time, 6000);
        }
        g_unitTable.ClearAll();
    }
}

TEST_F(ConsumablesTest, ARefusedPackIsHeardOnlyByItsOwnPlayer)
{
    // The same refusal as above, but the thrower belongs to player 1 and the listener is player 2,
    // so the only difference is who would hear it.
    services->localPlayer = 2;
    CWarrior* w = Thrower();
    const int slot = Carry(w, 403);
    w->modules[slot].count = 199;
    w->target = CellCentre(12, 10);
    EXPECT_EQ(w->modules[slot].Fire(*w, 1, 5000), 0);
    EXPECT_TRUE(services->sounds.empty());
}

TEST_F(ConsumablesTest, AFullPackReloadsTheUnitOnTheCellOrStaysFullWhenNothingIsTaken)
{
    CWarrior* w = Thrower();
    CWarrior* mate = PutWarrior(7, 1, 311, 12, 10);
    const int slot = Carry(w, 403);
    w->target = mate->pos;
    // The expected sound depends on where the unit lies in the view, so the view is pinned to the
    // map's corner.
    services->scroll = MapPoint{0, 0};
    services->origin = MapPoint{0, 0};

    // Nothing missing: the pack stays full and armed.
    EXPECT_EQ(w->modules[slot].Fire(*w, 1, 5000), 0);
    EXPECT_EQ(w->modules[slot].count, 200);
    EXPECT_EQ(w->modules[slot].active, 1);
    EXPECT_TRUE(services->sounds.empty());

    // Ten shots missing: they are reloaded and the whole pack is spent.
    mate->modules[0].count = 14;
    w->target = mate->pos;
    EXPECT_EQ(w->modules[slot].Fire(*w, 1, 5000), 0);
    EXPECT_EQ(mate->modules[0].count, 24);
    EXPECT_EQ(w->modules[slot].count, 0);
    EXPECT_EQ(w->modules[slot].active, 0);
    // Sound 97 at (400, 336): pan (80 x 500) / 640 = 62, v (96 x 500) / 480 = 100.
    ASSERT_EQ(services->sounds.size(), 1u);
    // The 80 and 96 are distances from the middle of a 640 by 480 view: 400 - 320 and 336 - 240.
    // Whole-number division cuts 62.5 to 62.
    EXPECT_EQ(services->sounds[0], (PlayedSound{97, -32000, -162, -32000, 310}));
}

TEST_F(ConsumablesTest, AmmunitionTopsUpTheOwnWeaponOneShotAStep)
{
    CWarrior* w = Thrower();
    // Not armed on purpose: a carried pack feeds the own weapon from Update without being
    // selected.
    const int slot = Carry(w, 403, false);
    w->modules[0].count = 22;   // two short; each shot costs 4 rounds
    w->modules[slot].count = 7;
    w->modules[slot].Update(*w, 5000, 0.1f);
    EXPECT_EQ(w->modules[0].count, 23);
    EXPECT_EQ(w->modules[slot].count, 0);   // 3 left is less than a shot
    // The emptied pack has nothing more to give, so the weapon stays one shot short.
    EXPECT_EQ(w->modules[slot].Update(*w, 5100, 0.1f), 0);
    EXPECT_EQ(w->modules[0].count, 23);
}

// The pack pays a shot while the cost (4 rounds) is not above its count;
// what is left below a shot is dropped and the pack disarmed.
TEST_F(ConsumablesTest, AmmunitionPaysAShotWhileItsCountReachesTheCost)
{
    struct Case {
        int count;
        int weaponAfter, countAfter;
        bool armedAfter;
    } cases[] = {{4, 23, 0, false}, {3, 22, 3, true}, {8, 23, 4, true}, {9, 23, 5, true}, {7, 23, 0, false}};
    // One shot is paid per step although the weapon lacks two, so 9 leaves 5 and not 1. The
    // remainder is dropped only after a payment: 7 pays 4 and loses the last 3, but a pack that
    // starts at 3 pays nothing and keeps them, still armed.
    for (const Case& c : cases) {
        CWarrior* w = Thrower();
        const int slot = Carry(w, 403, false);
        w->modules[0].count = 22;
        w->modules[slot].count = c.count;
        w->modules[slot].Activate(*w);
        w->modules[slot].Update(*w, 5000, 0.1f);
        EXPECT_EQ(w->modules[0].count, c.weaponAfter) << c.count;
        EXPECT_EQ(w->modules[slot].count, c.countAfter) << c.count;
        EXPECT_EQ(w->modules[slot].active != 0, c.armedAfter) << c.count;
        g_unitTable.ClearAll();
    }
}

TEST_F(ConsumablesTest, APowerCellRechargesItsWarriorOrTheUnitItIsGivenTo)
{
    CWarrior* w = PutWarrior(kThrower, 1, 317, 10, 10);   // a laser rifle, 1500 power
    const int slot = Carry(w, 404, false);
    // A cell gives 1000 and is used only when all of it fits. At 600 of 1500 it would be partly
    // wasted, so it is kept; at 400 there is room for 1100.
    w->power = 600;   // 900 room: not enough
    w->modules[slot].Update(*w, 5000, 0.1f);
    EXPECT_EQ(w->power, 600);
    EXPECT_EQ(w->modules[slot].count, 1);
    w->power = 400;
    w->modules[slot].Update(*w, 5000, 0.1f);
    EXPECT_EQ(w->power, 1400);
    EXPECT_EQ(w->modules[slot].count, 0);

    // Handed to a vehicle with room for it.
    TestVehicle* v = Vehicle(8, 1, 16, 12, 10);
    v->powerCapacity = 5000;
    v->power = 3000;
    // Puts the spent cell back so the same slot can be used for the handover. The target below is
    // a position, so the vehicle has to be found from the place it stands on.
    w->modules[slot].count = 1;
    w->modules[slot].Activate(*w);
    w->target = v->pos;
    EXPECT_EQ(w->modules[slot].Fire(*w, 1, 5000), 0);
    EXPECT_EQ(v->power, 4000);
    EXPECT_EQ(w->modules[slot].count, 0);
    EXPECT_EQ(w->modules[slot].active, 0);
}

// A kit heals the smaller of 100 and what is missing: 50 of 200 becomes 150, and 18 of 38 becomes
// 38. One use is taken either way, but none when nothing is missing.
TEST_F(ConsumablesTest, AMedicalKitHealsUpTo100AndIsNotSpentOnAWarriorAtFullHealth)
{
    struct Case {
        const char* what;
        int max, health;
        int fired, healthAfter, countAfter;
    };
    const Case cases[] = {
        {"at full health", 38, 38, 0, 38, 6},
        {"150 below its maximum", 200, 50, 1, 150, 5},
        {"20 below its maximum", 38, 18, 1, 38, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        services->sounds.clear();
        CWarrior* w = Thrower();
        CWarrior* patient = PutWarrior(7, 1, 311, 12, 10);
        // Health is stored in 8 bits, so values in the table must not go above 255.
        patient->health_max = static_cast<uint8_t>(c.max);
        patient->health_curr = static_cast<uint8_t>(c.health);
        const int slot = Carry(w, 434);
        w->target = MapPoint{-2, 7};
        EXPECT_EQ(w->modules[slot].Fire(*w, 1, 5000), c.fired);
        EXPECT_EQ(patient->health_curr, c.healthAfter);
        EXPECT_EQ(w->modules[slot].count, c.countAfter);
        // A kit aimed at a warrior must not fall to the ground, even when that warrior needs no
        // healing; a drop would show up as a launch.
        EXPECT_TRUE(services->launches.empty());
        if (c.fired) {
            ASSERT_EQ(services->sounds.size(), 1u);
            EXPECT_EQ(services->sounds[0].id, 76);
            EXPECT_EQ(w->animation_state, WARRIOR_ANIM_KNEEL);
            EXPECT_EQ(w->modules[slot].time, 8000);
            EXPECT_EQ(w->modules[0].time, 6000);
        }
    }
}

TEST_F(ConsumablesTest, AMedicalKitWithNobodyToHealIsDroppedOnPassableGround)
{
    LoadAsciiMap(OpenField(24, 24).replace(25 * 10 + 13, 1, "#"));
    CWarrior* w = Thrower();
    Vehicle(8, 2, 16, 12, 12);   // not a warrior, not an Amazon
    const int slot = Carry(w, 434);
    // Impassable ground refuses the drop, so all six uses remain. Aiming at the vehicle then falls
    // back to a drop, which costs one.
    w->target = CellCentre(13, 10);   // the wall
    EXPECT_EQ(w->modules[slot].Fire(*w, 1, 5000), 0);
    EXPECT_EQ(w->modules[slot].count, 6);
    w->target = MapPoint{-2, 8};
    EXPECT_EQ(w->modules[slot].Fire(*w, 1, 5000), 1);
    ASSERT_EQ(services->launches.size(), 1u);
    EXPECT_EQ(services->launches[0].trailColour, 50);
    EXPECT_EQ(services->launches[0].flags, 1024);
    EXPECT_EQ(w->modules[slot].count, 5);
}

TEST_F(ConsumablesTest, AutoHealFiresOnceBelowHealth10AndLeavesAnEmptySlot)
{
    CWarrior* w = Thrower();
    const int load = w->load_kg;
    const int slot = Carry(w, 435, false);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(w->modules[slot].active, 1);
    // Deactivate reports 1 although it changes nothing, so callers cannot take that result as
    // proof that the item is off.
    EXPECT_EQ(w->modules[slot].Deactivate(*w), 1);   // cannot be switched off
    EXPECT_EQ(w->modules[slot].active, 1);
    EXPECT_EQ(w->load_kg, load + 10);
    EXPECT_EQ(w->GetCost(), 1250 + 500);

    // The limit is strict: 10 does not set it off and 9 does. The warrior's own Update is used
    // because it is what runs the slots during play.
    w->health_curr = 10;
    w->Update(w->last_time + 100);
    EXPECT_EQ(w->health_curr, 10);
    EXPECT_EQ(w->modules[slot].id, 435);

    w->health_curr = 9;
    w->Update(w->last_time + 100);
    EXPECT_EQ(w->health_curr, w->health_max);
    // The slot is turned back into a plain empty module instead of being left with a count of 0,
    // so its weight goes with it.
    EXPECT_EQ(w->modules[slot].id, 0);
    EXPECT_STREQ(w->modules[slot].ClassName(), "CModule");
    EXPECT_EQ(w->load_kg, load);

    // Nothing of it comes back: not its weight, not its price, no second heal.
    w->Recalculate();
    EXPECT_EQ(w->load_kg, load);
    EXPECT_EQ(w->GetCost(), 1250);
    w->health_curr = 5;
    w->Update(w->last_time + 100);
    EXPECT_EQ(w->health_curr, 5);
}

// Health 0 is below the limit of 10 too, so it needs its own exclusion; the item stays unused.
TEST_F(ConsumablesTest, AutoHealDoesNotBringADeadWarriorBack)
{
    CWarrior* w = Thrower();
    const int slot = Carry(w, 435, false);
    w->health_curr = 0;
    EXPECT_EQ(w->modules[slot].Update(*w, 5000, 0.1f), 0);
    EXPECT_EQ(w->health_curr, 0);
    EXPECT_EQ(w->modules[slot].count, 1);
}

TEST_F(ConsumablesTest, StatusLinesShowTheCountOrTheShareOfThePack)
{
    struct Case {
        int id, count;
        const char* text;
    };
    // A count of -1 leaves the bracket out, while 0 still shows it. The share is rounded down, so
    // 199 of 200 reads 99% and only a full pack shows 100%.
    const Case cases[] = {
        {400, 6, "Frag Grenade  [6]"}, {400, 0, "Frag Grenade  [0]"}, {400, -1, "Frag Grenade"},
        {403, 199, "Ammo [99%]"},      {404, 1, "Power Cell [100%]"}, {434, 3, "Medical Kit  [3]"},
    };
    for (const Case& c : cases) {
        // Works on a local module, so setting the count does not alter the catalogue's prototype.
        CModule m = g_moduleCatalog.Prototype(c.id);
        m.count = c.count;
        // The cast is unchecked and holds only for ids whose behaviour is an EquipBehaviour, so
        // rows added here must be items of that sort.
        const auto& b = static_cast<const EquipBehaviour&>(m.Behaviour());
        EXPECT_EQ(b.StatusText(m), c.text);
    }
}

}  // namespace
