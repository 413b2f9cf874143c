// The Cyborg, Amazon, Death Cult and civilian warrior kinds through the
// module registry: what each kind gives a warrior, the effects each
// trigger launches (every value typed here, not read from the kinds'
// tables), the melee strikes, the power weapons, the volleys and the
// deaths that leave something behind.
#include "families/warrior/kinds_cyborg_amazon_cult_civilian.h"
#include "families/warrior/kits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kind_fire.h"

namespace {

// One row per kind, looked up by id. The registration test checks each row as a whole, and other
// tests take single numbers from it, above all the weapon range: the 288 in row 340 becomes an
// expected shot range of 304 once the 16 for a unit target is added. The third number from the end
// is the full magazine. It is -1 for weapons that count no rounds, such as the four blades and the
// cannon 342, which pays from power.
const KindValues kCyborgAmazonCultCivilianKinds[] = {
    {339, "CModCyborgSword", "CWFSWORD.FLC", 4, 0, 1, 0, 50, 130, 80, 2000, 30, 5, 32, 1000, 35, 35, 30, 30, 2000, -1, 0, 0},
    {340, "CModCyborgArmGun", "CWMSPY.FLC", 4, 0, 0, 0, 50, 130, 80, 2000, 26, 5, 288, 600, 30, 30, 25, 30, 2500, 50, 2, 1},
    {341, "CModCyborgAutoGun", "CWMAGUN.FLC", 4, 0, 0, 0, 50, 130, 90, 2000, 26, 5, 288, 1500, 30, 30, 25, 30, 3000, 40, 6, 1},
    {342, "CModCyborgCannon", "CWMCANON.FLC", 4, 0, 0, 0, 50, 130, 90, 2000, 26, 6, 384, 2000, 30, 30, 25, 30, 3500, -1, 0, 1},
    {343, "CModCyborgDualMinis", "CWMHERO.FLC", 4, 1, 0, 0, 110, 160, 100, 5000, 30, 7, 288, 500, 65, 60, 55, 65, -12000, 50, 4, 1},
    {327, "CModAmazonCrossbow", "AWCROSS.FLC", 5, 0, 1, 0, 36, 100, 70, 1000, 28, 6, 384, 2500, 20, 15, 0, 0, 1500, 20, 4, 1},
    {328, "CModAmazonSword", "AWSWORD.FLC", 5, 0, 1, 0, 36, 100, 70, 1000, 28, 5, 32, 1000, 20, 15, 0, 0, 1250, -1, 0, 0},
    {329, "CModAmazonArrow", "AWARROW.FLC", 5, 0, 1, 0, 36, 100, 70, 1000, 28, 6, 352, 2000, 20, 15, 0, 0, 2000, 25, 5, 1},
    {330, "CModAmazonStaff", "AWSTAFF.FLC", 5, 0, 1, 0, 36, 100, 70, 1000, 28, 5, 192, 3000, 20, 15, 0, 0, 2500, 30, 10, 1},
    {331, "CModAmazonHero", "AWHERO.FLC", 5, 1, 1, 0, 100, 120, 70, 1000, 30, 7, 384, 2000, 60, 60, 50, 50, -10000, 30, 12, 1},
    {332, "CModDeathCPowerSaw", "DWUSAW.FLC", 3, 0, 0, 0, 28, 100, 70, 1000, 26, 5, 32, 1000, 20, 10, 30, 100, 1000, -1, 0, 0},
    {333, "CModDeathCMGun", "DWUMGUN.FLC", 3, 0, 0, 0, 28, 100, 70, 1000, 24, 5, 288, 600, 10, 10, 30, 100, 1250, 50, 2, 1},
    {334, "CModDeathCFlamer", "DWUFLAME.FLC", 3, 0, 0, 0, 28, 100, 75, 1000, 22, 5, 160, 2500, 10, 10, 30, 100, 2200, 18, 7, 1},
    {337, "CModDeathCGasser", "DWUFLAME.FLC", 3, 0, 0, 0, 28, 100, 75, 1000, 22, 5, 160, 3000, 10, 10, 30, 100, 3000, 25, 10, 1},
    {335, "CModDeathCAutoGun", "DWUAGUN.FLC", 3, 0, 0, 0, 28, 100, 80, 1000, 22, 6, 288, 1500, 10, 10, 30, 100, 2500, 40, 6, 1},
    {336, "CModDeathCMissile", "DWUMISSI.FLC", 3, 0, 0, 0, 28, 100, 80, 1000, 22, 6, 448, 5000, 10, 10, 30, 100, 2500, 4, 200, 1},
    {338, "CModDeathCHero", "DWUHERO.FLC", 3, 1, 0, 0, 100, 120, 70, 5000, 26, 7, 192, 1500, 65, 60, 60, 100, -10000, 30, 10, 1},
    {300, "CModCivilianShotgunner", "GWMSGUN.flc", 0, 0, 0, 0, 25, 110, 80, 500, 24, 5, 224, 1500, 0, 0, 0, 0, -750, 24, 4, 1},
    {301, "CModCivilianHandgun", "GWFHGUN.flc", 0, 0, 1, 0, 22, 80, 60, 500, 26, 5, 224, 1000, 0, 0, 0, 0, -650, 20, 2, 1},
    {302, "CModCivilianMachinegun", "GWFMGUN.flc", 0, 0, 1, 0, 22, 80, 60, 500, 26, 5, 288, 600, 0, 0, 0, 0, -850, 50, 2, 1},
    {303, "CModCivilianChainsaw", "GWMCHAIN.flc", 0, 0, 0, 0, 25, 110, 80, 500, 24, 5, 32, 1000, 0, 0, 0, 0, -500, -1, 0, 0},
    {304, "CModCivilianLobbyist", "GWMBRIBE.flc", 0, 0, 0, 0, 25, 110, 80, 500, 24, 5, 32, 1000, 0, 0, 0, 0, -1500, 2, 500, 0},
    {305, "CModCivilianHero1", "GWMHERO1.FLC", 0, 1, 0, 0, 100, 150, 95, 2500, 26, 7, 288, 750, 50, 50, 40, 40, -10000, 50, 6, 1},
    {306, "CModCivilianHero2", "GWFHERO2.FLC", 0, 1, 1, 0, 100, 140, 95, 2500, 26, 7, 160, 2500, 50, 50, 40, 40, -15000, 20, 15, 1},
    {307, "CModCivilianHero3", "GWMHERO3.FLC", 0, 1, 0, 0, 100, 150, 95, 2500, 26, 7, 224, 1000, 50, 50, 40, 40, -7500, 30, 4, 1},
    {308, "CModCivilianHero4", "GWMHERO4.FLC", 0, 1, 1, 0, 100, 140, 95, 2500, 26, 7, 480, 2500, 50, 50, 40, 40, -10000, 10, 100, 1},
    {309, "CModGenericCivilian", "genman.flc", 0, 0, 0, 0, 25, 120, 80, 500, 22, 5, 224, 1000, 0, 0, 0, 0, -500, 24, 4, 1},
};

// Every trigger's hit and shot; the volleys launch both twice.
const FireValues kCyborgAmazonCultCivilianFire[] = {
    {340, {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1100, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 64, C1, C2, 3, 1, 400, 5000, 100, 8, 5, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {341, {5, 2, 0, U, 0, 0, -1, 0, 0, 0, 16, 0, 2000, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 46, C1, C2, 4, 2, 440, 5000, 100, 8, 18, 0, 0, 0, -1}, {250, 250, 180}, {180, 120, 0}},
    {342, {5, 10, 0, U, 16, 12, 22, 0, 0, 0, 15, 0, 2000, 6000, 0, 0, 10, 0},
     {24, R, 3, 0, H, U, 0, 0, 79, C1, C2, 16, 1, 500, 6000, 0, 8, 0, 10, 0, 0, -1}, {180, 255, 128}, {60, 128, 0}},
    {343, {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C1, C2, 2, 2, 450, 5000, D, 6, 5, 0, 0, 0, -1}, {250, 250, 0}, {255, 200, 0}},
    {327, {5, 8, 0, U, 0, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {16, R, 5, 57, H, U, 0, 0, 114, 0, 0, 0, 10, 270, 5000, 0, 10, 12, 0, 0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {329, {5, 14, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 1500, 8000, 0, 0, 1, 0},
     {24, R, 5, 58, H, U, 2, 0, 114, 0, 0, 0, 10, 260, 8000, F, 10, 0, 0, 9, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {330, {5, 8, 0, U, 16, 12, -1, 0, 0, 0, 15, 0, 2000, 6000, 0, 0, 20, 0},
     {16, R, 4, 0, H, U, 0, 0, 119, C1, C2, 3, 1, 300, 6000, 200, 12, 0, 0, 10, 0, -1}, {0, 200, 255}, {0, 100, 120}},
    {331, {5, 21, 0, 0, 16, 0, 29, 0, 0, 0, 31, 0, 1500, 12000, 0, 10, 15, 0},
     {24, R, 5, 58, H, U, 10, 0, 101, 0, 0, 0, 12, 270, 12000, 250, 10, 0, 0, 0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {333, {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 58, C1, C2, 3, 1, 400, 5000, 100, 6, 4, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {334, {5, 15, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 3000, 6000, 0, 0, 2, 0},
     {48, R, 7, 35, H, U, 0, 8, 70, 0, 0, 10, 4, 250, 6000, F, 8, 0, 0, 20, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {337, {5, 26, 0, U, 32, 12, -1, 0, 0, 0, 31, 0, 5000, 8000, 0, 0, 0, 3},
     {48, R, 7, 65, H, U, 0, 12, 73, 0, 0, 8, 5, 250, 8000, G, 8, 0, 0, 0, 20, -1}, {0, 0, 0}, {0, 0, 0}},
    {335, {5, 2, 0, U, 0, 0, -1, 0, 0, 0, 16, 0, 2000, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 46, C1, C2, 3, 2, 440, 5000, 100, 8, 18, 0, 0, 0, -1}, {250, 250, 180}, {180, 120, 0}},
    {336, {5, 20, 0, U, 16, 0, 34, 0, 0, 0, 15, 0, 2100, 8000, 0, 10, 0, 0},
     {60, R, 6, 29, H, U, 0, 0, 91, 0, 0, 6, 10, 300, 8000, D, V, 20, 10, 0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {338, {5, 21, 0, U, 2064, 0, 20, 0, 0, 0, 31, 0, 2100, 10000, 15, 15, 0, 0},
     {24, R, 5, 38, H, U, 130, 0, 56, 0, 0, 0, 5, 200, 10000, 200, 8, 0, 0, 0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {300, {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 4, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 41, C1, C2, 3, 1, 400, 5000, 100, 6, 9, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {301, {5, 0, 0, U, 0, 0, -1, 0, 0, 0, 8, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 53, C1, C2, 3, 1, 450, 5000, 250, 10, 5, 0, 0, 0, -1}, {255, 255, 0}, {255, 0, 0}},
    {302, {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C1, C2, 3, 1, 400, 5000, 100, 6, 4, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {309, {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 43, C1, C2, 3, 1, 400, 5000, 100, 6, 9, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {305, {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C1, C2, 3, 1, 400, 5000, D, 6, 5, 0, 0, 0, -1}, {250, 250, 0}, {200, 0, 0}},
    {306, {5, 15, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 3000, 6000, 0, 0, 2, 0},
     {48, R, 7, 35, H, U, 0, 8, 70, 0, 0, 10, 4, 250, 6000, D, 8, 0, 0, 25, 0, -1}, {0, 0, 0}, {0, 0, 0}},
    {307, {5, 0, 0, U, 0, 0, -1, 0, 0, 0, 8, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 39, C1, C2, 3, 1, 450, 5000, D, 12, 7, 0, 0, 0, -1}, {255, 255, 0}, {255, 0, 0}},
    {308, {5, 20, 0, U, 16, 0, 34, 0, 0, 0, 31, 0, 2100, 8000, 0, 25, 0, 0},
     {60, R, 6, 29, H, U, 10, 0, 91, 0, 0, 6, 10, 350, 8000, 200, V, 25, 10, 0, 0, -1}, {0, 0, 0}, {0, 0, 0}},
};

// The fire rows hold only the id, so the firing and aiming tests come here for the range and the
// class name that belong to it.
const KindValues& CyborgAmazonCultCivilianValues(int id) { return FindKind(kCyborgAmazonCultCivilianKinds, id); }

// The generator draws of one trigger and the start delay of each shot,
// worked out from the typed generator.
struct Trigger {
    // Holds the bound passed to each random call, in call order, not the number drawn. Two draws
    // of Random(5) are recorded as {5, 5}.
    std::vector<int> draws;
    // The length matters as much as the values: the firing test takes it as the number of hits and
    // shots that one trigger must launch.
    std::vector<int> delays;   // per shot, where the delay is chosen per shot
};

// Replays the random calls of one trigger on a private generator with the same seed. The replay
// agrees with the game only if it draws in the same order and with the same bounds, so a draw
// added to a kind's trigger has to be added here at the same place.
Trigger ExpectedTrigger(int id, uint32_t seed)
{
    Generator g{seed};
    switch (id) {
    // Both delays are fixed, so the draws show up only as two bounds of 5 in the recorded list.
    case 343: g.Random(5), g.Random(5); return {{5, 5}, {100, 300}};   // the second bullet's offset draws
    // The entries follow launch order, not time order: the missile launched first waits 700 and
    // the second only 200.
    case 336: return {{}, {700, 200}};
    case 305: return {{}, {100, 300}};
    case 307: return {{}, {250, 450}};
    case 306: {
        // The first draw must be taken before the second to keep the generator in step. The first
        // delay falls in 100 to 199 and the second in 300 to 399, so the two bursts keep their
        // order whatever is drawn.
        const int first = 100 + g.Random(100);
        return {{100, 100}, {first, 300 + g.Random(100)}};
    }
    // One draw puts the single delay between 200 and 299. The fire rows mark its place with F
    // instead of a number.
    case 329:
    case 334: return {{100}, {200 + g.Random(100)}};
    case 337: return {{100}, {100 + g.Random(100)}};
    // A single shot without draws. The 0 is only there to make the list one long, because the fire
    // rows of these kinds have their delay written in as a number.
    default: return {{}, {0}};
    }
}

// Gives every test below the real kinds in the registry, on top of the shared fixture's units,
// clock and recorded services.
class OtherTribeKindsTest : public KindsFixture {
protected:
    void SetUp() override
    {
        // Has to come first. The base registers test kinds of its own, and the two calls after it
        // are there to replace them, so with the order reversed the test kinds would win.
        KindsFixture::SetUp();
        // Over the fixture's own test kinds.
        RegisterCyborgAmazonCultKinds();
        // The tables above mix civilians with the other three tribes, so a loop over them needs
        // both registrations.
        RegisterCivilianKinds();
    }
};

TEST_F(OtherTribeKindsTest, EachKindIsRegisteredAndGivesItsWarriorItsNumbers)
{
    // Runs over the whole table, so a row added there is checked without any change here.
    for (const KindValues& k : kCyborgAmazonCultCivilianKinds) ExpectKindNumbers(k);
}

// Fires each kind once at an enemy and compares everything the trigger recorded: the random draws,
// the hits, the shots, where they start and end, and what the weapon spent. The melee kinds and
// the Lobbyist have no fire row and get tests of their own.
TEST_F(OtherTribeKindsTest, EachKindFiresItsHitsAndShots)
{
    for (const FireValues& f : kCyborgAmazonCultCivilianFire) {
        const KindValues& k = CyborgAmazonCultCivilianValues(f.id);
        SCOPED_TRACE(k.className);
        // The seed 4321 must be the one given to ExpectedTrigger, and the time 20000 the one given
        // to ExpectTriggerSpent, or the expected values describe a different trigger.
        const Fired fired = FireAtEnemy(f.id, 4321, 20000);
        ASSERT_NE(fired.w, nullptr);
        CWarrior* enemy = fired.enemy;
        CWarrior* w = fired.w;
        const int powerBefore = fired.powerBefore;
        const int countBefore = fired.countBefore;

        const Trigger t = ExpectedTrigger(f.id, 4321);
        const size_t shots = t.delays.size();
        // Comparing bounds catches an extra, dropped or swapped random call even where the
        // launched values happen to agree.
        EXPECT_EQ(services->draws, t.draws);
        // These two stop the test on a wrong count, because the loop below indexes both lists up
        // to that count.
        ASSERT_EQ(services->launches.size(), shots);
        ASSERT_EQ(services->launchesEx.size(), shots);
        for (size_t i = 0; i < shots; ++i) {
            SCOPED_TRACE(i);
            // Hit, then shot: ids 1, 2 for the first, 3, 4 for the second.
            const int hitId = static_cast<int>(2 * i + 1);
            // Everything in a row that depends on the launch. For kind 340 the range is 288 + 16 =
            // 304, the hit id 1 and the accuracy 4. Kind 308 gets 480 + 16 = 496 and, as the
            // comparison adds 2 * 1, an accuracy of 6. The second pair of a volley has hit id 3,
            // since the shot between them took 2.
            const PerShot p{5, k.range + 16, hitId, f.head, f.trail, 0, 4 + 2 * (f.id == 308), t.delays[i]};
            EXPECT_EQ(HitList(services->launches[i]), Fill(f.hit, p));
            EXPECT_EQ(ShotList(services->launchesEx[i]), Fill(f.shot, p));
            // The hit is placed on the enemy itself. Checking x at the source and y at the target
            // covers both ends with two lines.
            EXPECT_EQ(services->launches[i].sourceX, enemy->pos.x);
            EXPECT_EQ(services->launches[i].targetY, enemy->pos.y);
            // Every shot leaves the muzzle.
            EXPECT_EQ(services->launchesEx[i].sourceX, w->pos.x);
            EXPECT_EQ(services->launchesEx[i].sourceY, w->pos.y - 4);
            // The shot keeps the warrior's own target pair, -2 and 9, where the hit above already
            // has the enemy's map position.
            EXPECT_EQ(services->launchesEx[i].targetX, -2);
            EXPECT_EQ(services->launchesEx[i].targetY, 9);
        }
        ExpectTriggerSpent(*w, k, powerBefore, countBefore, 100, 20000);   // the cannon's 100
    }
}

// A blade launches one hit and no shot, spends no rounds, and still has to wait its interval. Each
// case also ends with a trigger that has no target, to show that a refusal leaves no trace.
TEST_F(OtherTribeKindsTest, MeleeKindsStrikeTheTargetCell)
{
    const struct {
        int id;
        int sound;   // the first of the Amazon sword's two
        int delay;
        // The four places are the last four of the recorded hit. The Cyborg sword does its 15 in
        // the third place, while the other three blades use the first.
        int damage[4];
    } cases[] = {{339, 118, 200, {0, 0, 15, 0}},
                 {328, 81, 500, {15, 0, 0, 0}},
                 {332, 111, 200, {18, 0, 0, 0}},
                 {303, 108, 500, {12, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case starts with an empty unit table and empty records, so the counts below belong
        // to one stroke only.
        g_unitTable.ClearAll();
        ClearRecords();
        CWarrior* enemy = EnemyWarrior();
        CWarrior* w = Shooter(c.id, MapPoint{-2, 9});
        const int powerBefore = w->power;
        // Seeded right before the trigger, so that nothing drawn while the units were set up can
        // shift the sound.
        g_randomSeed = 99;
        ASSERT_EQ(w->modules[0].Fire(*w, 0, 20000), 1);
        const bool amazon = c.id == 328;
        Generator g{99};
        // The generator is stepped only for the Amazon sword, which picks 81 or 82. The other
        // blades have one sound and must draw nothing, as the next check requires.
        const int sound = c.sound + (amazon ? g.Random(2) : 0);
        EXPECT_EQ(services->draws, amazon ? std::vector<int>{2} : std::vector<int>{});
        ASSERT_EQ(services->launches.size(), 1u);
        EXPECT_TRUE(services->launchesEx.empty());
        EXPECT_EQ(HitList(services->launches[0]),
                  (std::vector<int>{0, 0, 0, 5, 2048, 0, sound, 0, 0, 0, 2, 0, 50, c.delay, c.damage[0], c.damage[1],
                                    c.damage[2], c.damage[3]}));
        EXPECT_EQ(services->launches[0].sourceX, enemy->pos.x);
        EXPECT_EQ(services->launches[0].targetY, enemy->pos.y);
        // Shots left are never spent; only the Cyborg sword pays, from power.
        EXPECT_EQ(w->modules[0].count, -1);
        EXPECT_EQ(w->power, powerBefore - (c.id == 339 ? 5 : 0));
        // Fired at 20000 with an interval of 1000, the blade is ready again at 21000.
        EXPECT_EQ(w->modules[0].time, 21000);
        // A count of -1 means there is no magazine to fill, so AddCount refuses and leaves the -1
        // as it is.
        EXPECT_EQ(w->modules[0].AddCount(), 0);
        EXPECT_EQ(w->modules[0].count, -1);
        // No target: nothing struck, nothing drawn.
        ClearRecords();
        // An x of -1 stands for no target. The trigger at 30000 is well past the 21000 above, so
        // the refusal comes from the target and not from the interval.
        w->target = MapPoint{-1, 0};
        EXPECT_EQ(w->modules[0].Fire(*w, 0, 30000), 0);
        EXPECT_TRUE(services->launches.empty());
        EXPECT_TRUE(services->draws.empty());
    }
}

// Checks that the choice between the two sounds is really a spread and not one sound with a rare
// exception.
TEST_F(OtherTribeKindsTest, TheAmazonSwordSoundsEitherOfItsTwo)
{
    int heard[2] = {};
    EnemyWarrior();
    CWarrior* w = Shooter(328, MapPoint{-2, 9});
    for (int i = 0; i < 200; ++i) {
        services->launches.clear();
        // Steps of 2000 exceed the sword's interval of 1000, so every stroke goes through.
        // Clearing the launches first keeps index 0 on the current stroke.
        ASSERT_EQ(w->modules[0].Fire(*w, 0, 20000 + 2000 * i), 1);
        const int sound = services->launches[0].sound;
        // Must stop the test on another sound, because the next line uses the difference from 81
        // as an index into two counters.
        ASSERT_TRUE(sound == 81 || sound == 82) << sound;
        ++heard[sound - 81];
    }
    // An even choice gives about 100 of 200 each, with a deviation near 7, so a bound of 60 fails
    // on a lopsided choice but practically never by chance.
    EXPECT_GT(heard[0], 60);
    EXPECT_GT(heard[1], 60);
}

// Drains the two power weapons through their own triggers, then checks that power alone, without
// any reload, brings them back.
TEST_F(OtherTribeKindsTest, CyborgPowerWeaponsRunDryAndRearmWithPower)
{
    const struct {
        int id;
        int power;
        std::vector<int> left;   // power after each stroke or shot
    } cases[] = {{339, 7, {2, 0}}, {342, 150, {50, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_unitTable.ClearAll();
        EnemyWarrior();
        CWarrior* w = Shooter(c.id, MapPoint{-2, 9});
        CModule& m = w->modules[0];
        // Replaces the full pack that Shooter's warrior starts with, so that two triggers are
        // enough to empty it.
        w->power = c.power;
        int now = 20000;
        std::vector<int> left;
        // The limit of 10 ends the loop if a trigger stops taking power. Steps of 5000 are longer
        // than either weapon's interval, so only the empty pack can end it earlier.
        while (left.size() < 10 && m.Fire(*w, 0, now) == 1) {
            left.push_back(w->power);
            now += 5000;
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(m.active, 0);
        EXPECT_EQ(m.count, 0);
        const std::string name = c.id == 339 ? "Energy sword" : "Fusion Cannon";
        EXPECT_EQ(Behaviour(c.id).StatusText(m, *w), name + " 0.0kW");
        // No ammunition to take; with power again it arms and fires.
        EXPECT_EQ(m.AddCount(), 0);
        EXPECT_EQ(m.count, -1);
        w->power = 1000;
        // Activate is handed no time, unlike Fire, so the test clock is first moved to where the
        // loop stopped.
        SetClock(now);
        EXPECT_EQ(m.Activate(*w), 1);
        EXPECT_EQ(m.Fire(*w, 0, now + 1), 1);
    }
}

// Losing power outside a trigger is a different case from firing the pack empty: Update marks the
// cannon empty with count 0 but keeps it armed, so it can fire again as soon as power returns.
TEST_F(OtherTribeKindsTest, AnEmptyCyborgPackLeavesTheWeaponArmed)
{
    EnemyWarrior();
    CWarrior* w = Shooter(342, MapPoint{-2, 9});
    CModule& m = w->modules[0];
    w->power = 0;
    m.Update(*w, 20000, 0.1f);
    EXPECT_EQ(m.active, 1);
    EXPECT_EQ(m.count, 0);
    // Refused while empty, and still not disarmed by the refusal.
    EXPECT_EQ(m.Fire(*w, 0, 20000), 0);
    EXPECT_EQ(m.active, 1);
    w->power = 500;
    // Update is what notices the new power and puts the count back to -1. The trigger after it
    // works at the same time 20000, so the refused one cost no interval.
    m.Update(*w, 20000, 0.1f);
    EXPECT_EQ(m.count, -1);
    EXPECT_EQ(m.Fire(*w, 0, 20000), 1);
}

// Covers the five kinds for which ExpectedTrigger lists two delays. With one round left they must
// still launch both pairs, then be empty and disarmed.
TEST_F(OtherTribeKindsTest, VolleysSpendOneRoundForBothShots)
{
    for (int id : {343, 336, 305, 306, 307}) {
        SCOPED_TRACE(id);
        g_unitTable.ClearAll();
        ClearRecords();
        EnemyWarrior();
        CWarrior* w = Shooter(id, MapPoint{-2, 9});
        CModule& m = w->modules[0];
        m.count = 1;
        ASSERT_EQ(m.Fire(*w, 0, 20000), 1);
        EXPECT_EQ(services->launches.size(), 2u);
        EXPECT_EQ(services->launchesEx.size(), 2u);
        EXPECT_EQ(m.count, 0);
        EXPECT_EQ(m.active, 0);
        // At 40000 even the longest interval here, the 5000 of kind 336, has passed, so the
        // refusal can only come from the empty weapon.
        EXPECT_EQ(m.Fire(*w, 0, 40000), 0);
    }
}

// Accuracy depends on what is aimed at: vehicles get the larger number, and a bare map point is
// treated like a warrior. The step is not the same for both kinds, 4 to 10 for 336 and 6 to 11 for
// 308.
TEST_F(OtherTribeKindsTest, MissilesAimByTargetClass)
{
    const struct {
        int id;
        Target target;
        int accuracy;
    } cases[] = {{336, kWarrior, 4}, {336, kVehicle, 10}, {336, kPoint, 4},
                 {308, kWarrior, 6}, {308, kVehicle, 11}, {308, kPoint, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.target);
        CWarrior* w = ShooterAmongTargets(c.id, c.target);
        ASSERT_EQ(w->modules[0].Fire(*w, 0, 20000), 1);
        // Without this the loop would pass on an empty list. Looping also covers both missiles of
        // 336.
        ASSERT_FALSE(services->launchesEx.empty());
        for (const EffectLaunchEx& e : services->launchesEx) {
            EXPECT_EQ(e.accuracy, c.accuracy);
            // Kind 336 reaches 448 at a map point and 464 at a unit.
            EXPECT_EQ(e.range, CyborgAmazonCultCivilianValues(c.id).range + (c.target == kPoint ? 0 : 16));
        }
    }
}

// Calls the death handler directly for kinds that blow up, leave a gas cloud or just fall. Every
// case must end in the dying animation with one cry and no random draw.
TEST_F(OtherTribeKindsTest, DeathsLeaveTheirBlastCloudOrNothing)
{
    const std::vector<int> blast{5, 3, 0, 0, 2064, 0, 38, 0, 0, 0, 15, 0, 2100, 1000, 0, 5, 0, 0};
    const std::vector<int> lieutenant{5, 21, 0, 0, 2064, 0, 37, 0, 0, 0, 15, 0, 2100, 1000, 0, 5, 0, 0};
    const std::vector<int> cloud{5, 26, 0, 5, 32, 12, -1, 0, 0, 0, 15, 0, 5000, 1500, 0, 0, 0, 3};
    const struct {
        int id;
        std::vector<int> effect;   // empty: none
        // Added to the clock at death. The kinds that leave an effect are held for 2500, giving
        // 32500, and the two that leave nothing for 10000, giving 40000.
        int hold;                  // the kind's time after death
    } cases[] = {{339, blast, 2500}, {340, blast, 2500}, {341, blast, 2500}, {342, blast, 2500},
                 {343, lieutenant, 2500}, {337, cloud, 2500}, {327, {}, 10000}, {305, {}, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_unitTable.ClearAll();
        ClearRecords();
        CWarrior* w = PutWarrior(5, 1, c.id, 10, 10);
        SetClock(30000);
        w->modules[0].OnDestroyed(*w);
        ASSERT_EQ(services->launches.size(), c.effect.empty() ? 0u : 1u);
        if (!c.effect.empty()) {
            EXPECT_EQ(HitList(services->launches[0]), c.effect);
            EXPECT_EQ(services->launches[0].sourceX, w->pos.x);
            EXPECT_EQ(services->launches[0].targetY, w->pos.y);
        }
        EXPECT_TRUE(services->draws.empty());
        EXPECT_EQ(w->modules[0].time, 30000 + c.hold);
        EXPECT_EQ(w->animation_state, WARRIOR_ANIM_DYING);
        EXPECT_EQ(services->sounds.size(), 1u);   // the death cry
    }
}

// Works out the number of fires from the number of draws alone, once for an empty tank and once
// for a full one of 18.
TEST_F(OtherTribeKindsTest, TheCultFlamerSpillsOnlyWhatItHasLeft)
{
    for (int left : {0, 18}) {
        SCOPED_TRACE(left);
        ClearRecords();
        g_unitTable.ClearAll();
        CWarrior* w = PutWarrior(5, 1, 334, 10, 10);
        w->modules[0].count = left;
        g_randomSeed = 777;
        w->modules[0].OnDestroyed(*w);
        // One Random(10) per charge left, four more for each fire.
        Generator g{777};
        size_t draws = 0;
        for (int i = 0; i < left; ++i) {
            ++draws;
            if (g.Random(10) == 1) {
                draws += 4;
                // The four values are thrown away because positions and times are not compared
                // here. Only the generator's steps count, to keep the next Random(10) in line with
                // the game.
                for (int k = 0; k < 4; ++k) g.Next();
            }
        }
        EXPECT_EQ(services->draws.size(), draws);
        // Each fire adds four draws to the one per charge. With 18 charges and two fires there are
        // 26 draws, and (26 - 18) / 4 gives the two back.
        EXPECT_EQ(services->launches.size(), (draws - left) / 4);
        EXPECT_EQ(w->modules[0].time, services->clock + 2500);
    }
}

// A made-up bribe to see the Lobbyist hand its trigger over.
int g_bribes = 0;
// Sets the module's time itself, so the test can tell from the 21000 that the bribe, and not the
// Lobbyist's trigger, decides when it may act again.
int CountingBribe(CModule& m, CWarrior&, int now)
{
    ++g_bribes;
    m.time = now + 1000;
    return 1;
}

// The bribe is a function bound from outside. The test swaps it for none, then for the counting
// one, and expects the trigger to pass on both the call and its result.
TEST_F(OtherTribeKindsTest, TheLobbyistBribesThroughTheBoundBribe)
{
    EnemyWarrior();
    CWarrior* w = Shooter(304, MapPoint{-2, 9});
    CModule& m = w->modules[0];
    EXPECT_EQ(m.GetReloadCost(), 500);
    // Without a bribe bound it does not act.
    SetLobbyistBribe(nullptr);
    EXPECT_EQ(m.Fire(*w, 0, 20000), 0);
    EXPECT_TRUE(services->launches.empty());
    SetLobbyistBribe(CountingBribe);
    g_bribes = 0;
    EXPECT_EQ(m.Fire(*w, 7, 20000), 1);
    EXPECT_EQ(g_bribes, 1);
    EXPECT_EQ(m.time, 21000);
    // The binding is not part of the fixture, so it would outlast this test. Putting the real
    // bribe back keeps later tests independent of the order they run in.
    SetLobbyistBribe(RunLobbyistBribe);
    // Its two charges come back one at a time.
    m.count = 0;
    EXPECT_EQ(m.AddCount(), 1);
    EXPECT_EQ(m.AddCount(), 1);
    EXPECT_EQ(m.AddCount(), 0);
    EXPECT_EQ(m.count, 2);
}

}  // namespace
