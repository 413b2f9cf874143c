// Personal armour, devices and drugs: what each is (numbers typed here), the
// armour exclusions and the clamped steps of the resistances, one device of
// a kind per warrior, the stealth field and the shield living on the
// warrior's power (and the field's count coming back in its step, not in
// its status line), the shield's effect and what its end takes with it, the
// drugs' caps and wear-off, and the armed shield's and anti-toxin's values
// kept through a rebuild of the warrior.
#include "families/warrior/personal_armour.h"
#include "families/warrior/personal_devices.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "effects/effect.h"
#include "families/warrior/equipment.h"
#include "support/equip_fixture.h"

namespace {

// The four resist entries run parallel to CWarrior::resist[0..3]; they are what the armour adds to
// those values while it is worn, not totals.
struct ArmourValues {
    int id;
    const char* className;
    const char* name;
    int clan, price, weight;
    int resist[4];
};
const ArmourValues kArmours[] = {
    {412, "CModArmorVest", "Armor Vest", 0, 100, 10, {20, 15, 0, 0}},
    {413, "CModDuraweave", "Duraweave Armor", 0, 450, 15, {25, 25, 25, 15}},
    {415, "CModSubdermal", "Dermal Armor", 1, 250, 5, {15, 10, 10, 10}},
    {416, "CModDurasheath", "Durasheath Armor", 4, 750, 20, {30, 30, 25, 30}},
    {442, "CModMentalTough", "Dinoskin Talisman", 5, 300, 1, {20, 20, 20, 20}},
};

// Items without a pack have no refill price.
const EquipValues kDevices[] = {
    {408, "CModSensorKit", "Sensor Kit", 0, 250, 1, 0, -1, -1, 1, 0, 0, 0, 0},
    {437, "CModPerStealthField", "Stealth Field", 3, 500, 20, 0, -1, -1, 0, 0, 0, 0, 0},
    {443, "CModTalismanStealth", "Ghostwalk Amulet", 5, 500, 1, 0, 120, 120, 0, 0, 0, 0, 4},
    {436, "CModPerForceField", "Personal shield", 1, 1500, 20, 0, -1, -1, 0, 0, 0, 0, 0},
    {439, "CModNeuralEnhancer", "Neural Enhancer", 2, 100, 1, 0, 1, 1, 0, 0, 0, 0, 100},
    {441, "CModHerbalMeds", "Tiger root", 5, 60, 1, 0, 4, 4, 0, 0, 0, 0, 15},
    {433, "CModAntiToxin", "Anti-Toxin", 0, 30, 2, 0, 1, 1, 0, 0, 0, 0, 30},
};

// Unscoped with int beneath, so an id can be passed as it is to AddModule and Carry, which are
// also given the plain int ids of the tables above.
enum : int {
    kVest = 412, kDuraweave = 413, kDurasheath = 416, kTalisman = 442,
    kSensorKit = 408, kStealthField = 437, kAmulet = 443, kShield = 436,
    kNeuralEnhancer = 439, kTigerRoot = 441, kAntiToxin = 433,
};

class PersonalEquipmentTest : public EquipFixture {
protected:
    // Activate takes no time argument, yet the tests expect times such as kNow + 120000 after it.
    // This constant must therefore stay equal to the moment at which the fixture's clock starts.
    static constexpr int kNow = kEquipNow;

    // The base fixture is set up first and the two registrations follow; after that the tests can
    // find the classes by type id and put them on a warrior.
    void SetUp() override
    {
        EquipFixture::SetUp();
        RegisterPersonalArmour();
        RegisterPersonalDevices();
    }
    void TearDown() override
    {
        // The effect list is global and the shield test leaves effects in it. Without the reset
        // they would still be there for the next test.
        g_effectList.Reset();
        EquipFixture::TearDown();
    }
    // A Biker shotgunner of player 1 at cell (10, 10) with room for 100 kg
    // and power 1000.
    CWarrior* User()
    {
        // Capacity is set relative to the load the warrior already has, so its own gear does not
        // eat into the 100 kg. The sum goes into a byte, so that load must stay at 155 or less.
        CWarrior* w = PutWarrior(kUser, 1, 311, 10, 10);
        w->capacity_kg = static_cast<uint8_t>(w->load_kg + 100);
        w->power = w->power_max = 1000;
        return w;
    }
    // Returns a reference into the warrior's own slot array, so changes to it are changes to the
    // warrior. An ASSERT cannot be used in a function that returns a value; a failed Carry is
    // recorded and slot 1 is used, which keeps the index inside the array.
    static CModule& Slot(CWarrior* w, int item, bool arm)
    {
        const int slot = Carry(w, item, arm);
        EXPECT_GE(slot, 1);
        return w->modules[slot < 1 ? 1 : slot];
    }
    static std::vector<int> Resist(const CWarrior* w) { return {w->resist[0], w->resist[1], w->resist[2], w->resist[3]}; }
    // Writes the bytes directly, without the clamped steps the modules use. The list needs at
    // least four entries, as it is indexed without a size check.
    static void SetResist(CWarrior* w, std::vector<int> r)
    {
        for (int k = 0; k < 4; ++k) w->resist[k] = static_cast<uint8_t>(r[static_cast<size_t>(k)]);
    }
};

// ---------------------------------------------------------------- armour

TEST_F(PersonalEquipmentTest, EachArmourAddsItsWeightAndResistancesWhileWorn)
{
    for (const ArmourValues& a : kArmours) {
        SCOPED_TRACE(a.className);
        const ModuleClass* mc = ModuleClassOfType(a.id);
        ASSERT_NE(mc, nullptr);
        EXPECT_STREQ(mc->name, a.className);
        EXPECT_TRUE(mc->prototype.IsKindOf("CModulePerArmor"));
        EXPECT_FALSE(mc->prototype.IsKindOf("CModuleWarriorEquip"));
        // A count of -1 goes with having no charges at all: the maximum is -1 too, AddCount adds
        // nothing and a refill costs 0.
        EXPECT_EQ(mc->prototype.count, -1);
        EXPECT_EQ(mc->prototype.active, 0);
        CModule proto = g_moduleCatalog.Prototype(a.id);
        EXPECT_EQ(g_moduleCatalog.Entry(a.id).GetName(), a.name);
        EXPECT_EQ(proto.GetPrice(), a.price);
        EXPECT_EQ(proto.GetClan(), a.clan);
        EXPECT_EQ(proto.GetMaxCount(), -1);
        EXPECT_EQ(proto.AddCount(), 0);
        EXPECT_EQ(proto.GetReloadCost(), 0);

        // User puts its warrior under the same id in the same cell in each round, so the table is
        // emptied first.
        g_unitTable.ClearAll();
        CWarrior* w = User();
        // Four different starting values make a swapped resistance visible. With the Armor Vest
        // they become 30, 35, 30 and 40, and removing it has to give exactly these back.
        SetResist(w, {10, 20, 30, 40});
        const int load = w->load_kg;
        CModule& m = Slot(w, a.id, false);
        EXPECT_EQ(w->load_kg, load + a.weight);
        EXPECT_EQ(Resist(w), (std::vector<int>{10 + a.resist[0], 20 + a.resist[1], 30 + a.resist[2], 40 + a.resist[3]}));
        EXPECT_EQ(m.Activate(*w), 0);   // never armed
        EXPECT_EQ(m.active, 0);
        // 1250 is the cost of this warrior with its standard gear; the item adds its full price,
        // so the vest makes it 1350.
        EXPECT_EQ(w->GetCost(), 1250 + a.price);
        // Slot handed back a reference, so the slot number RemoveModule wants is recovered as the
        // distance from the start of the array.
        ASSERT_EQ(w->RemoveModule(static_cast<int>(&m - w->modules)), 1);
        EXPECT_EQ(w->load_kg, load);
        EXPECT_EQ(Resist(w), (std::vector<int>{10, 20, 30, 40}));
    }
}

TEST_F(PersonalEquipmentTest, OneBodyArmourAtMostButTheTalismanGoesOverIt)
{
    CWarrior* w = User();
    ASSERT_EQ(w->AddModule(kDurasheath), 1);
    const int load = w->load_kg;
    EXPECT_EQ(w->AddModule(kVest), 0);
    EXPECT_EQ(w->AddModule(kDuraweave), 0);
    // A refused armour must not leave its weight behind: the load is the same after both failed
    // attempts.
    EXPECT_EQ(w->load_kg, load);
    EXPECT_EQ(w->AddModule(kTalisman), 1);
    EXPECT_EQ(w->AddModule(kTalisman), 0);   // one of each
    EXPECT_EQ(w->load_kg, load + 1);

    // Too heavy for the free capacity.
    CWarrior* bare = PutWarrior(6, 1, 311, 12, 12);
    // 19 kg free is one less than the Durasheath's 20, while the Duraweave's 15 fits. This warrior
    // wears no armour yet, so the refusal can come only from the weight.
    bare->capacity_kg = static_cast<uint8_t>(bare->load_kg + 19);
    EXPECT_EQ(bare->AddModule(kDurasheath), 0);
    EXPECT_EQ(bare->AddModule(kDuraweave), 1);

    // A rebuild keeps the pair (the slots' own copies pass the test).
    const std::vector<int> before = Resist(w);
    w->Recalculate();
    EXPECT_EQ(Resist(w), before);
    EXPECT_EQ(w->modules[1].id, kDurasheath);
    EXPECT_EQ(w->modules[2].id, kTalisman);
}

TEST_F(PersonalEquipmentTest, ResistanceStepsAreClampedBothWays)
{
    CWarrior* w = User();
    SetResist(w, {245, 10, 0, 255});
    const int slot = Carry(w, kDurasheath, false);
    // Adding 30, 30, 25, 30 would give 275, 40, 25, 285; the first and the last stop at 255.
    EXPECT_EQ(Resist(w), (std::vector<int>{255, 40, 25, 255}));
    ASSERT_EQ(w->RemoveModule(slot), 1);
    // Removal subtracts the full step from the clamped value and does not remember what was cut
    // off: 255 - 30 = 225, where the warrior began with 245 and 255. Values that never reached the
    // limit return exactly.
    EXPECT_EQ(Resist(w), (std::vector<int>{225, 10, 0, 225}));
}

// ---------------------------------------------------------------- devices

TEST_F(PersonalEquipmentTest, EachDeviceAndDrugIsRegisteredWithItsNumbers)
{
    for (const EquipValues& k : kDevices) {
        SCOPED_TRACE(k.className);
        ExpectEquipClass(k);
        g_unitTable.ClearAll();
        CWarrior* w = User();
        // A known range set beforehand, so that a device writing its own range over it would show
        // in the check after Activate.
        w->SetWeaponRange(96);
        const int load = w->load_kg;
        const int slot = Carry(w, k.id, false);
        ASSERT_GE(slot, 1);
        EXPECT_EQ(w->load_kg, load + k.weight);
        EXPECT_EQ(w->GetCost(), 1250 + k.price);
        // Range 0: arming leaves the warrior's weapon alone.
        w->modules[slot].Activate(*w);
        EXPECT_EQ(w->GetWeaponRange(), 96);
        EXPECT_EQ(w->modules[0].active, 1);
    }
}

TEST_F(PersonalEquipmentTest, ADeviceIsCarriedOnceAndTheSensorKitWidensTheView)
{
    for (int id : {kSensorKit, kStealthField, kAmulet, kShield}) {
        SCOPED_TRACE(id);
        g_unitTable.ClearAll();
        CWarrior* w = User();
        ASSERT_EQ(w->AddModule(id), 1);
        EXPECT_EQ(w->AddModule(id), 0);
    }
    // Drugs are not unique.
    g_unitTable.ClearAll();
    CWarrior* w = User();
    EXPECT_EQ(w->AddModule(kTigerRoot), 1);
    EXPECT_EQ(w->AddModule(kTigerRoot), 1);

    g_unitTable.ClearAll();
    w = User();
    const int view = w->view_range;
    const int slot = Carry(w, kSensorKit, false);
    EXPECT_EQ(w->view_range, view + 2);
    // Carry was asked not to arm it, yet the kit is active: it switches itself on when it is
    // taken, and its view bonus counts from then.
    EXPECT_EQ(w->modules[slot].active, 1);
    EXPECT_EQ(w->modules[slot].Deactivate(*w), 1);   // cannot be switched off
    EXPECT_EQ(w->modules[slot].active, 1);
    // The rebuild must count the bonus once. Adding it on top of the present value would give view
    // + 4.
    w->Recalculate();
    EXPECT_EQ(w->view_range, view + 2);
    ASSERT_EQ(w->RemoveModule(slot), 1);
    EXPECT_EQ(w->view_range, view);
}

TEST_F(PersonalEquipmentTest, AStealthFieldPays10PowerASecondAndSwitchesOffWhenItRunsOut)
{
    CWarrior* w = User();
    CModule& m = Slot(w, kStealthField, true);
    EXPECT_EQ(m.Update(*w, kNow, 0.02f), 1);
    EXPECT_TRUE(w->IsStealthed());
    EXPECT_EQ(w->power, 990);
    // The first step pays at once and sets the next payment 1000 ms ahead. A payment falls due
    // only when the time is past that mark, so the step at exactly kNow + 1000 costs nothing and
    // the one at 1001 does.
    EXPECT_EQ(m.time, kNow + 1000);
    m.Update(*w, kNow + 1000, 0.02f);
    EXPECT_EQ(w->power, 990);
    m.Update(*w, kNow + 1001, 0.02f);
    EXPECT_EQ(w->power, 980);

    // 5 power left: it spends 10 down to 0, and is off the next step.
    w->power = 5;
    // The last payment at 1001 moved the mark to 2001, so 2002 is the first moment past it.
    // Spending 10 out of 5 stops at 0 and does not go below.
    m.Update(*w, kNow + 2002, 0.02f);
    EXPECT_EQ(w->power, 0);
    EXPECT_TRUE(w->IsStealthed());
    // Only 20 ms later, long before another payment is due: the empty power is noticed in any
    // step. The field then sets its count to 0, which keeps Activate from arming it again.
    m.Update(*w, kNow + 2022, 0.02f);
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(m.count, 0);
    EXPECT_FALSE(w->IsStealthed());
    EXPECT_EQ(m.Activate(*w), 0);

    // Its status line leaves the count alone; the step brings it back once
    // the warrior has power again.
    w->power = 1000;
    plat::Rect box{0, 0, 179, 20};
    m.DrawStatus(*w, box);
    EXPECT_EQ(m.count, 0);
    // The step restores the count to -1 but does not arm the field, hence the result 0; it takes a
    // separate Activate to switch it on again.
    EXPECT_EQ(m.Update(*w, kNow + 2042, 0.02f), 0);
    EXPECT_EQ(m.count, -1);
    EXPECT_EQ(m.Activate(*w), 1);
    EXPECT_EQ(m.Deactivate(*w), 1);
    EXPECT_FALSE(w->IsStealthed());
}

TEST_F(PersonalEquipmentTest, TheStealthSoundIsHeardOnlyByTheOwner)
{
    CWarrior* w = User();
    CModule& m = Slot(w, kStealthField, true);
    // The warrior belongs to player 1, so with player 2 at the screen the first payment passes in
    // silence. The second step is taken at kNow + 1001, when the next payment is due.
    services->localPlayer = 2;
    m.Update(*w, kNow, 0.02f);
    EXPECT_TRUE(services->sounds.empty());
    services->localPlayer = 1;
    services->scroll = MapPoint{100, 50};
    services->origin = MapPoint{0, 20};
    m.Update(*w, kNow + 1001, 0.02f);
    ASSERT_EQ(services->sounds.size(), 1u);
    // At the warrior's place on the screen, 1000 quieter than there.
    const int sx = w->pos.x - 100, sy = w->pos.y - 50 + 20;
    // Both distances are measured from the screen centre (320, 240) and scaled to 500 per screen
    // width or height. A warrior 64 pixels right of the centre has a pan of 50, which is sent as
    // 250 and lowers the volume by 50.
    const int pan = ((sx - 320) * 500) / 640, v = ((sy - 240) * 500) / 480;
    const PlayedSound& got = services->sounds[0];
    EXPECT_EQ(got.id, 17);
    EXPECT_EQ(got.volume, -(std::abs(pan) + std::abs(v)) - 1000);
    EXPECT_EQ(got.frequency, -32000);
    EXPECT_EQ(got.pan, pan * 5);
}

TEST_F(PersonalEquipmentTest, TheAmuletSpendsAChargeASecondUnlessTheWarriorIsKeptVisible)
{
    CWarrior* w = User();
    CModule& m = Slot(w, kAmulet, true);
    // The mark must lie strictly before the step's time for a charge to be spent, so it is put one
    // millisecond back.
    m.time = kNow - 1;
    EXPECT_EQ(m.Update(*w, kNow, 0.02f), 1);
    EXPECT_TRUE(w->IsStealthed());
    EXPECT_EQ(m.count, 119);
    EXPECT_EQ(m.time, kNow + 1000);
    // The game clock and the time passed to Update are moved together, so the result does not hang
    // on which of the two the amulet looks at.
    SetClock(kNow + 500);
    EXPECT_EQ(m.Update(*w, kNow + 500, 0.02f), 0);
    EXPECT_EQ(m.count, 119);

    // Kept visible: shown again, nothing spent.
    SetClock(kNow + 1001);
    w->flags |= UNIT_KEPT_VISIBLE;
    EXPECT_EQ(m.Update(*w, kNow + 1001, 0.02f), 1);
    EXPECT_FALSE(w->IsStealthed());
    EXPECT_EQ(m.count, 119);

    const auto& b = static_cast<const EquipBehaviour&>(m.Behaviour());
    // 119 of 120 charges are 99.17 percent, and the line shows the whole part. The cast above it
    // holds only for modules whose behaviour derives from EquipBehaviour.
    EXPECT_EQ(b.StatusText(m), "Ghostwalk Amulet [99%]");
}

TEST_F(PersonalEquipmentTest, TheShieldRaisesTheResistancesWithItsEffectAndItsEndTakesANetAlong)
{
    CWarrior* w = User();
    SetResist(w, {10, 10, 200, 0});
    CModule& m = Slot(w, kShield, false);
    services->nextEffectId = 30;
    ASSERT_EQ(m.Activate(*w), 1);
    // The shield's steps are 80, 50, 80 and 80: 10 becomes 90, 10 becomes 60, 200 would be 280 and
    // is held at 255, and 0 becomes 80.
    EXPECT_EQ(Resist(w), (std::vector<int>{90, 60, 255, 80}));
    ASSERT_EQ(services->launches.size(), 1u);
    const EffectLaunch& e = services->launches[0];
    const std::vector<int> got = {e.sourceX, e.sourceY, e.targetX, e.targetY, e.kind,   e.art,   e.followId,
                                  e.owner,   e.flags,   e.drawMode, e.sound,  e.colour, e.trailColour, e.length,
                                  e.radius,  e.speed,   e.life,     e.delay,  e.damage[0], e.damage[1], e.damage[2],
                                  e.damage[3]};
    // An x of -2 says that y holds a unit's id instead of a coordinate, so the effect starts and
    // ends at the warrior itself and goes where it goes.
    EXPECT_EQ(got, (std::vector<int>{-2, kUser, -2, kUser, 5, 52, 0, kUser, 8, 12, 17, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m.Activate(*w), 1);   // already up: nothing more
    EXPECT_EQ(services->launches.size(), 1u);

    // 25 power every 500 ms.
    m.time = kNow - 1;
    m.Update(*w, kNow, 0.02f);
    EXPECT_EQ(w->power, 975);
    m.Update(*w, kNow + 400, 0.02f);
    EXPECT_EQ(w->power, 975);

    // A net on the warrior and an effect elsewhere.
    auto* net = new CEffect;
    net->x = -2;
    net->y = kUser;
    net->start_time = kNow - 300;
    const int netSlot = g_effectList.AddLow(net);
    auto* other = new CEffect;
    other->x = -2;
    other->y = kUser + 1;
    other->start_time = kNow - 300;
    const int otherSlot = g_effectList.AddLow(other);
    ASSERT_GT(netSlot, 0);
    ASSERT_GT(otherSlot, 0);

    EXPECT_EQ(m.Deactivate(*w), 1);
    // The net's end is set to 10 ms after its start at kNow - 300, a moment already past. The
    // other effect hangs on a different unit id and keeps its end of -1.
    EXPECT_EQ(g_effectList.Get(netSlot)->end_time, kNow - 290);
    EXPECT_EQ(g_effectList.Get(otherSlot)->end_time, -1);
    // The third resistance was cut at 255 on the way up, so taking 80 off leaves 175 and not the
    // 200 it had. The second Deactivate returns 0 and must not subtract again.
    EXPECT_EQ(Resist(w), (std::vector<int>{10, 10, 175, 0}));
    EXPECT_EQ(m.Deactivate(*w), 0);
}

TEST_F(PersonalEquipmentTest, TheShieldNeedsPowerAndStaysOffAboard)
{
    CWarrior* w = User();
    CModule& m = Slot(w, kShield, false);
    w->power = 0;
    EXPECT_EQ(m.Activate(*w), 0);
    w->power = 1000;
    w->flags |= UNIT_ABOARD;
    EXPECT_EQ(m.Activate(*w), 0);
    w->flags &= ~UNIT_ABOARD;
    const std::vector<int> base = Resist(w);
    ASSERT_EQ(m.Activate(*w), 1);

    // Boarding switches it off with count 0; outside again the count is back.
    w->flags |= UNIT_ABOARD;
    m.Update(*w, kNow, 0.02f);
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(m.count, 0);
    // The step that switches the shield off also has to take its resistances back; otherwise each
    // ride would leave the warrior stronger than before.
    EXPECT_EQ(Resist(w), base);
    w->flags &= ~UNIT_ABOARD;
    m.Update(*w, kNow + 20, 0.02f);
    EXPECT_EQ(m.count, -1);
    EXPECT_EQ(m.Activate(*w), 1);
}

TEST_F(PersonalEquipmentTest, ARebuildKeepsWhatAnArmedShieldOrAntiToxinGives)
{
    CWarrior* w = User();
    const std::vector<int> base = Resist(w);
    CModule& shield = Slot(w, kShield, true);
    CModule& antiToxin = Slot(w, kAntiToxin, true);
    // Both items are up here, the shield's four steps and the anti-toxin's on the last resistance.
    // A rebuild that dropped them or added them twice would fail against this copy.
    const std::vector<int> up = Resist(w);
    ASSERT_NE(up, base);

    w->Recalculate();
    EXPECT_EQ(Resist(w), up);
    EXPECT_EQ(shield.active, 1);
    EXPECT_EQ(antiToxin.active, 1);

    // Switched off after the rebuild, the warrior is back where it was.
    shield.Deactivate(*w);
    antiToxin.Deactivate(*w);
    EXPECT_EQ(Resist(w), base);
}

TEST_F(PersonalEquipmentTest, TheNeuralEnhancerBoostsForTwoMinutesThenWearsOff)
{
    CWarrior* w = User();
    w->health_max = 100;
    w->health_curr = 50;
    CModule& m = Slot(w, kNeuralEnhancer, false);
    ASSERT_EQ(m.Activate(*w), 1);
    EXPECT_EQ(w->health_curr, 60);
    // The only dose is spent on arming, while the module stays active until its time. Activate
    // therefore returns 0 from here on, although the effect is still running.
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.time, kNow + 120000);
    EXPECT_EQ(m.Activate(*w), 0);

    w->speed = 0.0f;
    EXPECT_EQ(m.Update(*w, kNow, 0.02f), 1);
    EXPECT_EQ(w->speed, 0.0f);   // standing stays standing
    w->speed = 0.52f;
    m.Update(*w, kNow, 0.02f);
    EXPECT_EQ(w->speed, 0.9f);

    // Worn off when the game time reaches its time, not a step before.
    SetClock(kNow + 119999);
    m.Update(*w, kNow + 119999, 0.02f);
    EXPECT_EQ(m.active, 1);
    EXPECT_EQ(w->health_curr, 60);
    // Worn off: -10, then energy and toxin damage through the resistances.
    SetResist(w, {0, 0, 50, 100});
    SetClock(kNow + 120000);
    m.Update(*w, kNow + 120000, 0.02f);
    EXPECT_EQ(m.active, 0);
    // From 60 the end of the boost takes 10, and the damage that gets through the resistances
    // another 10, which leaves 40.
    EXPECT_EQ(w->health_curr, 40);
    EXPECT_EQ(m.Deactivate(*w), 0);

    // Taking it on again leaves it unarmed.
    m.active = 1;
    w->Recalculate();
    EXPECT_EQ(m.active, 0);
}

TEST_F(PersonalEquipmentTest, TigerRootHealsUpToTwiceTheMaximumAndNeverStaysArmed)
{
    struct Case {
        int health, maximum, healed;
        bool sound;   // 76, only for a warrior below its maximum
    };
    // A dose heals 20. 250 would be 270 and stops at 255, the most the byte holds; 90 stops at
    // 100, twice its maximum of 50; 30, 100 and 99 get the full 20. A warrior exactly at its
    // maximum is healed without the sound.
    const Case cases[] = {{250, 200, 255, false}, {90, 50, 100, false}, {30, 100, 50, true},
                          {100, 100, 120, false},  {99, 100, 119, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        g_unitTable.ClearAll();
        services->sounds.clear();
        CWarrior* w = User();
        w->health_max = static_cast<uint8_t>(c.maximum);
        w->health_curr = static_cast<uint8_t>(c.health);
        CModule& m = Slot(w, kTigerRoot, false);
        // The result is 0 although the dose was taken: it tells that the module is not armed. The
        // count going from 4 to 3 shows that the dose was used.
        EXPECT_EQ(m.Activate(*w), 0);
        EXPECT_EQ(w->health_curr, c.healed);
        EXPECT_EQ(m.active, 0);
        EXPECT_EQ(m.count, 3);
        EXPECT_EQ(m.time, kNow + 2000);
        ASSERT_EQ(services->sounds.size(), c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(services->sounds[0].id, 76);
        }
    }
    // The last dose; then nothing.
    CWarrior* w = PutWarrior(6, 1, 311, 12, 12);
    CModule& m = Slot(w, kTigerRoot, false);
    m.count = 1;
    w->health_curr = 1;
    m.Activate(*w);
    EXPECT_EQ(m.count, 0);
    const int health = w->health_curr;
    m.Activate(*w);
    EXPECT_EQ(w->health_curr, health);
}

TEST_F(PersonalEquipmentTest, AnAntiToxinProtectsForSevenMinutes)
{
    CWarrior* w = User();
    w->resist[3] = 200;
    CModule& m = Slot(w, kAntiToxin, false);
    ASSERT_EQ(m.Activate(*w), 1);
    // The step is 100, so 200 is held at 255. Wearing off takes the whole 100 away again and
    // leaves 155, which is 45 below the start.
    EXPECT_EQ(w->resist[3], 255);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.time, kNow + 420000);

    SetClock(kNow + 420000);
    m.Update(*w, kNow + 420000, 0.02f);
    EXPECT_EQ(m.active, 1);
    // Unlike the Neural Enhancer, which ends when its time is reached, this one lasts through that
    // millisecond and ends in the next.
    SetClock(kNow + 420001);
    m.Update(*w, kNow + 420001, 0.02f);
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(w->resist[3], 155);
    EXPECT_EQ(m.Activate(*w), 0);   // used up
}

}  // namespace
