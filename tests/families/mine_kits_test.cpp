// Mine kits, bombs and the mine detector: what each is (numbers typed
// here), a mine laid only on a free cell with the kit's item code, the
// charges one cell ahead along the heading, the neutron bomb's clouds and
// their drawn delays, the detector's scan cut to the battlefield and the
// defuse roll at its boundaries.
#include "families/warrior/mine_kits.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "families/warrior/equipment.h"
#include "support/equip_fixture.h"

namespace {

// The registration test walks these rows: ExpectEquipClass compares the whole row with the
// registered class, and the weight is checked again through the warrior's load.
const EquipValues kCharges[] = {
    {406, "CModAPMineKit", "AP Mine Kit", 0, 100, 10, 32, 10, 10, 0, 0, 1, 0, 10},
    {407, "CModAVMineKit", "AV Mine Kit", 0, 60, 20, 32, 3, 3, 0, 0, 1, 0, 20},
    {423, "CModIncendMineKit", "Inferno Mine", 6, 50, 15, 32, 1, 1, 0, 0, 1, 0, 50},
    {424, "CModNukeMineKit", "Nuke Mine", 3, 250, 20, 32, 1, 1, 0, 0, 1, 0, 250},
    {425, "CModFloatMineKit", "Floating Mine", 0, 80, 15, 32, 2, 2, 0, 0, 1, 0, 40},
    {428, "CModTimeBomb", "Time Bomb", 2, 500, 15, 32, 1, 1, 0, 1, 0, 0, 500},
    {429, "CModTimeNuke", "Neutron Bomb", 3, 1000, 25, 32, 1, 1, 0, 1, 0, 0, 1000},
};

// Placed-item code and start sound of each kit; whether it lets go of its
// target.
struct MineValues {
    // id is the module type to carry. sound and code are expected back in the launch's sound and
    // trailColour fields, so the item code travels to the drop in a field named for something
    // else.
    int id, code, sound;
    bool dropsTarget;
};
// Types 428 and 429 are left out because they do not drop an item: each launches a blast and a
// charge, which their own tests check.
const MineValues kMines[] = {
    {406, 37, 89, true}, {407, 38, 90, true}, {423, 39, 4, false}, {424, 40, 4, false}, {425, 41, 4, false},
};

constexpr int kDetector = 405;
constexpr int kTimeBomb = 428;
constexpr int kNeutronBomb = 429;
// The item LayMine puts on the map for the defuse tests. It is separate from the codes 37 to 41
// that the kits themselves drop.
constexpr int kMineItem = 60;

// Flattens a launch into 22 numbers so that one comparison covers every field listed and a failure
// prints them all. The expected lists below depend on this order: sound is at index 10,
// trailColour at 12, radius at 14, life at 16, delay at 17 and the four damage values from 18.
std::vector<int> Args(const EffectLaunch& e)
{
    std::vector<int> v = {e.sourceX, e.sourceY, e.targetX, e.targetY, e.kind,   e.art,    e.followId,
                          e.owner,   e.flags,   e.drawMode, e.sound,  e.colour, e.trailColour, e.length,
                          e.radius,  e.speed,   e.life,     e.delay};
    v.insert(v.end(), e.damage, e.damage + 4);
    return v;
}

// The shared generator's step, as the game defines it.
uint32_t NextState(uint32_t s) { return (s * 3877 + 29573) & 0xFFFFF; }

// The state whose next state is `next`.
uint32_t StateBefore(uint32_t next)
{
    // An inverse exists because 3877 is odd. The guess 1 is already right modulo 4, and each round
    // doubles the number of correct low bits, so five rounds give more than the 20 needed. The
    // arithmetic relies on unsigned wraparound.
    uint32_t inverse = 1;   // 3877^-1 modulo 2^20 by Newton's iteration
    for (int i = 0; i < 5; ++i) inverse *= 2 - 3877 * inverse;
    // For a next below 29573, such as 0, the subtraction wraps around. The result is still right,
    // because 2^20 divides 2^32 and the mask keeps just the low 20 bits.
    return ((next - 29573) * inverse) & 0xFFFFF;
}

class MineKitsTest : public EquipFixture {
protected:
    static constexpr int kNow = kEquipNow;

    // The mine classes are registered after the fixture's own set-up and before the test body,
    // since the tests look modules up by type number.
    void SetUp() override
    {
        EquipFixture::SetUp();
        RegisterMineEquipment();
    }
    // A Biker shotgunner (40 kg free) of player 1 at cell (10, 10).
    CWarrior* User() { return PutWarrior(kUser, 1, 311, 10, 10); }
    // Puts a unit of player 2 in the middle of a cell: the added 16 is half a 32-pixel cell, so
    // column 11 gives x = 368, the point a warrior aiming at that cell has as its target.
    static TestVehicle* Vehicle(int id, int cx, int cy)
    {
        auto* v = new TestVehicle;
        v->player_id = 2;
        v->health_max = v->health_curr = 50;
        v->footprint = 12;
        g_unitTable.PutUnitAt(id, v);
        v->SetPos(cx * kCellPixels + 16, cy * kCellPixels + 16);
        return v;
    }
    // A mine of trigger kind 1 on the cell, hidden from this machine.
    static void LayMine(int cx, int cy)
    {
        // This changes the item's entry in the shared terrain set, so it applies to every cell
        // holding item 60. The hidden state is kept twice, in the item's kind and in the cell's
        // flags, and both are set here.
        g_terrainSet.m_items[kMineItem].m_kind = 1 | ITEM_HIDDEN;
        g_map.SetItem(cx, cy, kMineItem, 0);
        g_map.m_cellFlags[MapIndex(cx, cy)] |= CELL_ITEM_HIDDEN;
    }
};

TEST_F(MineKitsTest, EachKitAndChargeIsRegisteredWithItsNumbers)
{
    for (const EquipValues& k : kCharges) {
        SCOPED_TRACE(k.className);
        ExpectEquipClass(k);
        // Each row starts with a fresh warrior under the same unit id, so load and armed state
        // cannot carry over from the previous kit.
        g_unitTable.ClearAll();
        CWarrior* w = User();
        const int load = w->load_kg;
        const int slot = Carry(w, k.id);
        // Slot 0 holds the warrior's own kind, whose time the firing tests read, so a carried
        // module has to land in slot 1 or later.
        ASSERT_GE(slot, 1);
        EXPECT_EQ(w->load_kg, load + k.weight);
        EXPECT_EQ(w->GetWeaponRange(), 32);
        ASSERT_EQ(w->RemoveModule(slot), 1);
        EXPECT_EQ(w->load_kg, load);
    }

    // The detector is a plain module: 10 kg, 400 credits, never reloaded.
    const ModuleClass* mc = ModuleClassOfType(kDetector);
    ASSERT_NE(mc, nullptr);
    EXPECT_STREQ(mc->name, "CModMineDefuse");
    EXPECT_FALSE(mc->prototype.IsKindOf("CModuleWarriorEquip"));
    // A count of -1 goes with the maximum of -1, the reload cost of 0 and AddCount returning 0
    // below: the detector has no stock to use up or refill.
    EXPECT_EQ(mc->prototype.count, -1);
    EXPECT_EQ(mc->prototype.active, 0);
    CModule proto = g_moduleCatalog.Prototype(kDetector);
    EXPECT_EQ(g_moduleCatalog.Entry(kDetector).GetName(), "Mine Detector");
    EXPECT_EQ(proto.GetPrice(), 400);
    EXPECT_EQ(proto.GetClan(), 0);
    EXPECT_EQ(proto.GetMaxCount(), -1);
    EXPECT_EQ(proto.GetReloadCost(), 0);
    EXPECT_EQ(proto.AddCount(), 0);
    EXPECT_EQ(proto.IsUsableItem(), 1);
    EXPECT_EQ(proto.IsWeapon(), 0);
    g_unitTable.ClearAll();
    CWarrior* w = User();
    const int load = w->load_kg;
    const int slot = Carry(w, kDetector);
    ASSERT_GE(slot, 1);
    EXPECT_EQ(w->load_kg, load + 10);
    EXPECT_EQ(w->GetWeaponRange(), 32);
    // Disarming leaves a range of 0, not the shotgun's: arming the detector had replaced the
    // warrior's own weapon, and disarming does not bring it back.
    EXPECT_EQ(w->modules[slot].Deactivate(*w), 1);
    EXPECT_EQ(w->GetWeaponRange(), 0);
}

TEST_F(MineKitsTest, AKitLaysItsMineOnAFreePassableCellOnly)
{
    for (const MineValues& k : kMines) {
        SCOPED_TRACE(k.id);
        g_unitTable.ClearAll();
        services->launches.clear();
        CWarrior* w = User();
        const int slot = Carry(w, k.id);
        CModule& m = w->modules[slot];
        const int start = m.count;

        // A vehicle on the target cell: nothing laid, nothing spent.
        Vehicle(9, 11, 10);
        w->target = CellCentre(11, 10);
        // A refusal must not start a wait either: the successful shot further down uses the same
        // kNow and would fail if this one had held the kit or the warrior back.
        EXPECT_EQ(m.Fire(*w, 1, kNow), 0);
        EXPECT_EQ(m.count, start);
        EXPECT_TRUE(services->launches.empty());

        // A wall cell: refused too.
        g_map.SetItem(12, 11, kAsciiWallItem, 0);
        w->target = CellCentre(12, 11);
        EXPECT_EQ(m.Fire(*w, 1, kNow), 0);
        EXPECT_TRUE(services->launches.empty());

        // Open ground: the kit's item is dropped there.
        const MapPoint at = CellCentre(10, 11);
        w->target = at;
        // Set by hand so that clearing it can be seen. Kits 406 and 407 drop both the target and
        // the chase, while the other three keep both.
        w->flags |= UNIT_CHASING;
        ASSERT_EQ(m.Fire(*w, 0, kNow), 1);
        ASSERT_EQ(services->launches.size(), 1u);
        // Source and target are the same point, so the item appears in place. The damage values
        // are all 0 and the user is recorded as owner.
        const std::vector<int> drop = {at.x, at.y, at.x, at.y, 0, 0, 0, kUser, 1024, 0, k.sound, 0, k.code, 0,
                                       0,    0,    250,  250,  0, 0, 0, 0};
        EXPECT_EQ(Args(services->launches[0]), drop);
        EXPECT_EQ(m.count, start - 1);
        EXPECT_EQ(m.time, kNow + 1000);
        // Laying holds back two things: the kit for 1000 and the warrior's kind in slot 0 for
        // 1500. The longer wait decides when the next shot can go.
        EXPECT_EQ(w->modules[0].time, kNow + 1500);
        EXPECT_EQ(w->animation_state, WARRIOR_ANIM_KNEEL);
        EXPECT_EQ(w->animation_counter, 1);
        EXPECT_EQ(w->target.x, k.dropsTarget ? -1 : at.x);
        EXPECT_EQ((w->flags & UNIT_CHASING) == 0, k.dropsTarget);
        // Kits 406 and 407 have cleared the target, so it is set again. Otherwise the refusal
        // below could come from the missing target and not from the wait, which for slot 0 runs
        // until kNow + 1500.
        w->target = at;
        EXPECT_EQ(m.Fire(*w, 1, kNow + 1000), 0);   // not ready yet
    }
}

TEST_F(MineKitsTest, TheLastMineDisarmsTheKitAndTheCountStaysAtZero)
{
    CWarrior* w = User();
    CModule& m = w->modules[Carry(w, 406)];
    m.count = 1;
    w->target = CellCentre(10, 12);
    ASSERT_EQ(m.Fire(*w, 1, kNow), 1);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(w->GetWeaponRange(), 0);
    w->target = CellCentre(10, 13);
    // At kNow + 5000 both waits are over and the new cell is free, so the refusal comes from the
    // empty, disarmed kit. The count must not drop to -1, the value the detector uses for having
    // no count.
    EXPECT_EQ(m.Fire(*w, 1, kNow + 5000), 0);
    EXPECT_EQ(m.count, 0);
}

TEST_F(MineKitsTest, ATimeBombGoesOneCellAheadAlongTheHeadingWhateverTheTarget)
{
    struct Case {
        int heading;
        MapPoint at;
    };
    // From the centre of cell (10, 10): 32 pixels rotated by the heading,
    // snapped to a cell centre.
    const Case cases[] = {{0, {368, 336}}, {64, {336, 368}}, {128, {304, 336}}, {32, {368, 368}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        g_unitTable.ClearAll();
        services->launches.clear();
        CWarrior* w = User();
        CModule& m = w->modules[Carry(w, kTimeBomb)];
        w->heading = static_cast<uint8_t>(c.heading);
        // The target must exist, because a bomb without one is refused, but this cell lies away
        // from all four expected points, so a bomb placed by target would be noticed.
        w->target = CellCentre(20, 3);
        // Fixes the id given to the first launch, so the test can prove that the charge, launched
        // second, carries the blast's id 40 in followId. The blast therefore has to be launched
        // first.
        services->nextEffectId = 40;
        ASSERT_EQ(m.Fire(*w, 1, kNow), 1);
        ASSERT_EQ(services->launches.size(), 2u);
        const MapPoint p = c.at;
        // The blast has owner 0 and waits 60000 before it starts. The charge below names the user
        // as owner and does no damage itself.
        const std::vector<int> blast = {p.x, p.y, p.x, p.y, 5, 22, 0, 0, 16, 0, 20, 0, 0, 0,
                                        63,  0,   2000, 60000, 150, 250, 150, 0};
        const std::vector<int> charge = {p.x, p.y, p.x, p.y, 5, 54, 40, kUser, 4096, 0, 0, 0, 0, 0,
                                         7,   0,   21000, 300, 0, 0, 0, 0};
        EXPECT_EQ(Args(services->launches[0]), blast);
        EXPECT_EQ(Args(services->launches[1]), charge);
        EXPECT_EQ(m.count, 0);
        EXPECT_EQ(m.active, 0);
        EXPECT_EQ(w->target.x, -1);
        EXPECT_EQ(w->modules[0].time, kNow + 1500);
    }

    // Without a target nothing happens.
    g_unitTable.ClearAll();
    services->launches.clear();
    CWarrior* w = User();
    CModule& m = w->modules[Carry(w, kTimeBomb)];
    EXPECT_EQ(m.Fire(*w, 1, kNow), 0);
    EXPECT_EQ(m.count, 1);
    EXPECT_TRUE(services->launches.empty());
}

TEST_F(MineKitsTest, TheNeutronBombsCloudsDriftToTheDiagonalsWithDrawnDelaysInOrder)
{
    CWarrior* w = User();
    CModule& m = w->modules[Carry(w, kNeutronBomb)];
    w->target = CellCentre(3, 3);
    g_randomSeed = 777;
    // Draws made while setting up are discarded, so the list compared later holds just those made
    // by this shot.
    services->draws.clear();
    ASSERT_EQ(m.Fire(*w, 1, kNow), 1);

    const MapPoint p{368, 336};   // heading 0: the cell east of (10, 10)
    ASSERT_EQ(services->launches.size(), 2u);
    EXPECT_EQ(Args(services->launches[0]),
              (std::vector<int>{p.x, p.y, p.x, p.y, 5, 22, 0, 0, 16, 0, 36, 0, 0, 0, 63, 0, 1500, 20000, 250, 250, 250,
                                250}));
    EXPECT_EQ(Args(services->launches[1]),
              (std::vector<int>{p.x, p.y, p.x, p.y, 5, 55, 0, kUser, 4096, 0, 0, 0, 0, 0, 7, 0, 21000, 300, 0, 0, 0, 0}));

    // One draw out of 100 for each cloud, and nothing else may use the generator during the shot,
    // or the replay below would fall out of step.
    EXPECT_EQ(services->draws, (std::vector<int>{100, 100, 100, 100}));
    ASSERT_EQ(services->launchesEx.size(), 4u);
    // The order matters as much as the directions: cloud i gets the i-th draw, so launching the
    // same four in another order would give them the wrong delays.
    const int dirs[4][2] = {{128, 128}, {-128, 128}, {128, -128}, {-128, -128}};
    uint32_t s = 777;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        s = NextState(s);
        // Scales the 20-bit state to 0 to 99. From seed 777 the first state is 944850, and
        // 94485000 >> 20 is 90, so the first cloud's delay is 20090.
        const int draw = static_cast<int>((s * 100) >> 20);
        const EffectLaunchEx& c = services->launchesEx[static_cast<size_t>(i)];
        EXPECT_EQ(c.sourceX, p.x);
        EXPECT_EQ(c.sourceY, p.y);
        EXPECT_EQ(c.targetX, p.x + dirs[i][0]);
        EXPECT_EQ(c.targetY, p.y + dirs[i][1]);
        const std::vector<int> got = {c.offset, c.range, c.kind, c.art, c.followId, c.owner, c.flags,
                                      c.drawMode, c.sound, c.colour, c.trailColour, c.length, c.radius, c.speed,
                                      c.life, c.delay, c.accuracy, c.damage[0], c.damage[1], c.damage[2], c.damage[3],
                                      c.heading};
        // The delay starts from 20000, the blast's own delay, so no cloud comes before the blast
        // and the latest possible is 20099.
        const std::vector<int> want = {32, 300, 5, 26, 0, 0, 34, 12, -1, 0, 0, 0, 15, 7, 20000, 20000 + draw, 3,
                                       0,  0,   0, 3,  -1};
        EXPECT_EQ(got, want);
    }
}

TEST_F(MineKitsTest, TheDetectorShowsHiddenMinesAroundItOnceASecondOnlyInsideTheBattlefield)
{
    // In the corner cell the scan would reach from -2 to 2 on both axes. Cut to the map it covers
    // 0 to 2, nine cells, and row and column 3 are marked hidden as well to show where it stops.
    CWarrior* w = PutWarrior(kUser, 1, 311, 0, 0);
    CModule& m = w->modules[Carry(w, kDetector)];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) g_map.m_cellFlags[MapIndex(x, y)] = CELL_ITEM_HIDDEN;
    g_map.m_cellFlags[MapIndex(20, 20)] = CELL_ITEM_HIDDEN;

    // Update returns 0 after a scan, 1 while it waits and 0 again when disarmed, so the result
    // alone does not tell a scan from an idle detector. The cell flags have to be checked too.
    EXPECT_EQ(m.Update(*w, kNow, 0.02f), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const int flags = g_map.GetCellFlags(x, y);
            EXPECT_EQ(flags, x <= 2 && y <= 2 ? CELL_REDRAW_BOTH : CELL_ITEM_HIDDEN);
        }
    EXPECT_EQ(g_map.GetCellFlags(20, 20), CELL_ITEM_HIDDEN);
    EXPECT_EQ(m.time, kNow + 1000);

    // Waiting for the next scan; unarmed it does nothing.
    g_map.m_cellFlags[MapIndex(1, 1)] = CELL_ITEM_HIDDEN;
    // One tick before the next scan is due at kNow + 1000. The cell hidden again just above must
    // stay hidden.
    EXPECT_EQ(m.Update(*w, kNow + 999, 0.02f), 1);
    EXPECT_EQ(g_map.GetCellFlags(1, 1), CELL_ITEM_HIDDEN);
    ASSERT_EQ(m.Deactivate(*w), 1);
    // The wait is long over by kNow + 5000, so being disarmed is all that stops this scan.
    EXPECT_EQ(m.Update(*w, kNow + 5000, 0.02f), 0);
    EXPECT_EQ(g_map.GetCellFlags(1, 1), CELL_ITEM_HIDDEN);
}

// The scan: the 5 x 5 cells around the warrior, once its time is not
// later than now.
TEST_F(MineKitsTest, TheDetectorScansTwoCellsEachWayOnceItsTimeHasCome)
{
    CWarrior* w = User();   // at cell (10, 10)
    CModule& m = w->modules[Carry(w, kDetector)];
    // Hides a 9 x 9 block, two cells more on each side than the scan reaches, so a scan that is
    // too wide shows up as well as one that is too narrow.
    auto hideAll = [] {
        for (int y = 6; y <= 14; ++y)
            for (int x = 6; x <= 14; ++x) g_map.m_cellFlags[MapIndex(x, y)] = CELL_ITEM_HIDDEN;
    };
    hideAll();
    m.time = kNow + 1;
    EXPECT_EQ(m.Update(*w, kNow, 0.02f), 1);
    EXPECT_EQ(g_map.GetCellFlags(10, 10), CELL_ITEM_HIDDEN);
    // The boundary is inclusive: a time equal to now scans, while one tick later, as above, still
    // waits.
    m.time = kNow;
    EXPECT_EQ(m.Update(*w, kNow, 0.02f), 0);
    EXPECT_EQ(m.time, kNow + 1000);
    for (int y = 6; y <= 14; ++y)
        for (int x = 6; x <= 14; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool inside = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            EXPECT_EQ(g_map.GetCellFlags(x, y), inside ? CELL_REDRAW_BOTH : CELL_ITEM_HIDDEN);
        }
}

// Carrying it takes 10 kg of room; arming it waits until its time is no
// longer in the future.
TEST_F(MineKitsTest, TheDetectorNeedsTenKilogramsOfRoomAndArmsOnceItsTimeHasCome)
{
    struct Case {
        int room;   // capacity left
        int taken;
    };
    // Exactly 10 kg of room is enough. With 9 the module is refused and the load stays as it was.
    const Case cases[] = {{10, 1}, {9, 0}, {40, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        g_unitTable.ClearAll();
        CWarrior* w = User();
        const int load = w->load_kg;
        w->capacity_kg = static_cast<uint8_t>(load + c.room);
        EXPECT_EQ(w->AddModule(kDetector), c.taken);
        EXPECT_EQ(w->load_kg, c.taken ? load + 10 : load);
    }
    g_unitTable.ClearAll();
    CWarrior* w = User();
    CModule& m = w->modules[Carry(w, kDetector, false)];
    const int range = w->GetWeaponRange();
    // The last argument of Carry left the detector unarmed, so this is the range of the warrior's
    // own weapon. It must differ from 32, or the range checks below could not tell which of the
    // two is armed.
    ASSERT_NE(range, 32);
    m.time = kNow + 1;
    EXPECT_EQ(m.Activate(*w), 0);
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(w->GetWeaponRange(), range) << "the warrior's own weapon stays";
    m.time = kNow;
    EXPECT_EQ(m.Activate(*w), 1);
    EXPECT_EQ(w->GetWeaponRange(), 32);
}

TEST_F(MineKitsTest, ADefuseSetsTheMineOffOnOneDrawInTenAndRemovesItOtherwise)
{
    // The next state s sets the mine off when (10 s) >> 20 is 1: s from
    // 104858 to 209715.
    struct Case {
        uint32_t next;
        bool goesOff;
        int local;   // the sound of a removal is for its owner's machine
    };
    // Both edges of the range: 10 x 104857 is 1048570, just under 2^20, giving 0, and 104858 gives
    // 1. 10 x 209715 is 2097150, still 1, and 209716 gives 2. The last two rows repeat one removal
    // on the owner's machine and on player 2's.
    const Case cases[] = {
        {104857, false, 1}, {104858, true, 1}, {209715, true, 1}, {209716, false, 1}, {0, false, 1}, {0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.next << " on player " << c.local << "'s machine");
        g_unitTable.ClearAll();
        services->launches.clear();
        services->sounds.clear();
        services->localPlayer = c.local;
        CWarrior* w = User();
        CModule& m = w->modules[Carry(w, kDetector)];
        LayMine(11, 10);
        w->target = CellCentre(11, 10);
        // Set right before the shot, after all the set-up, so that the defuse roll is the next
        // draw and lands exactly on the chosen state.
        g_randomSeed = StateBefore(c.next);
        ASSERT_EQ(m.Fire(*w, 1, kNow), 1);
        if (c.goesOff) {
            EXPECT_FALSE(services->launches.empty());   // the blast
            EXPECT_TRUE(services->sounds.empty());
        } else {
            // A removal takes exactly one draw. This is checked only here and not for a mine that
            // goes off.
            EXPECT_EQ(g_randomSeed, c.next);
            EXPECT_TRUE(services->launches.empty());
            ASSERT_EQ(services->sounds.size(), c.local == 1 ? 1u : 0u);
            if (c.local == 1) {
                EXPECT_EQ(services->sounds[0].id, 5);
            }
        }
        // Either way the cell ends up empty and the same waits apply. Slot 0 is held for 1000
        // here, not the 1500 of laying a mine.
        EXPECT_EQ(g_map.GetItem(11, 10), 0);
        EXPECT_EQ(m.time, kNow + 1000);
        EXPECT_EQ(w->modules[0].time, kNow + 1000);
        EXPECT_EQ(w->animation_state, WARRIOR_ANIM_KNEEL);
    }
}

TEST_F(MineKitsTest, ADefuseOnACellWithoutAMineSucceedsAndTouchesNothing)
{
    CWarrior* w = User();
    CModule& m = w->modules[Carry(w, kDetector)];
    w->target = CellCentre(11, 10);
    // The seed and both times are saved because the shot returns 1 although there is nothing to
    // defuse: success must not mean that a roll was made or a wait begun, and the target is kept
    // too.
    const uint32_t seed = g_randomSeed;
    const int kindTime = w->modules[0].time;
    const int time = m.time;
    EXPECT_EQ(m.Fire(*w, 1, kNow), 1);
    EXPECT_EQ(g_randomSeed, seed);
    EXPECT_EQ(m.time, time);
    EXPECT_EQ(w->modules[0].time, kindTime);
    EXPECT_EQ(w->target.x, CellCentre(11, 10).x);

    // Refused without a target, unarmed, or while the kind is held back.
    w->target = MapPoint{-1, 0};
    EXPECT_EQ(m.Fire(*w, 1, kNow), 0);
    w->target = CellCentre(11, 10);
    // A slot 0 time equal to now still refuses, so it has to be in the past. The detector's own
    // time is looser: scanning and arming accept one equal to now.
    w->modules[0].time = kNow;
    EXPECT_EQ(m.Fire(*w, 1, kNow), 0);
    // The wait is lifted and the target is valid, so the next refusal is due to the argument 2
    // alone; the kits above fire with 0 and 1.
    w->modules[0].time = 0;
    EXPECT_EQ(m.Fire(*w, 2, kNow), 0);
    m.Deactivate(*w);
    EXPECT_EQ(m.Fire(*w, 1, kNow), 0);
}

}  // namespace
