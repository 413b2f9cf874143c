// Kits acting on other units: what each kit is (numbers typed here), the
// bribe of the kit and of the Lobbyist (a unit taken over, a building
// refused, a bribe item dropped, an impassable empty cell that counts as
// acted), who hears or reads about it, the goals a take-over can reach,
// persuasion by sex, the build kit's repair and wall pieces, and the
// vehicle repair kit.
#include "families/warrior/kits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battlefield/terrain_set.h"
#include "families/warrior/equipment.h"
#include "families/warrior/kinds_cyborg_amazon_cult_civilian.h"
#include "support/equip_fixture.h"
#include "units/building.h"

namespace {

// Persuasion is never spent: there is nothing to refill, so no refill price.
const EquipValues kKits[] = {
    {426, "CModBribeKit", "Bribe", 2, 1000, 2, 32, 2, 2, 0, 0, 1, 0, 500},
    {444, "CModPersuasion", "Persuasion", 5, 350, 2, 48, -1, -1, 0, 1, 0, 0, 0},
    {409, "CModBuildKit", "Build Kit", 0, 300, 25, 32, 6, 6, 0, 0, 1, 0, 50},
    {411, "CModVehRepair", "Vehicle Repair Kit", 0, 500, 15, 32, 2, 2, 0, 0, 1, 0, 250},
};

// These repeat the first column of kKits; the tests hand them to Carry to put a kit on a warrior.
constexpr int kBribeKit = 426;
constexpr int kPersuasion = 444;
constexpr int kBuildKit = 409;
constexpr int kVehicleRepair = 411;
// A warrior kind for PutWarrior, not something carried: the Lobbyist bribes with the module of his
// own slot 0.
constexpr int kLobbyist = 304;

constexpr int kVictim = 9;   // player 2

class KitsTest : public EquipFixture {
protected:
    static constexpr int kNow = kEquipNow;

    // Goals live in the flags of the global player table, so they are wiped before each test. A
    // goal left over from an earlier test could set the reached bit 0x100 where none is expected.
    void SetUp() override
    {
        EquipFixture::SetUp();
        RegisterCivilianKinds();
        RegisterKitEquipment();
        for (int p = 1; p < kPlayerCount; ++p) g_playerTable[p].flags = 0;
    }
    // A Biker shotgunner (male, tribe 2) of player 1 at (10, 10).
    CWarrior* User(int kind = 311) { return PutWarrior(kUser, 1, kind, 10, 10); }
    CWarrior* Victim(int kind = 311, int cx = 12, int cy = 10) { return PutWarrior(kVictim, 2, kind, cx, cy); }
    // The new building goes into the unit table and no test deletes it, so the returned pointer is
    // good only until the next ClearAll. Health is kept in one byte: a value above 255 would be
    // cut off by the cast.
    static CBuilding* Building(int id, int player, int healthMax, int health, int cx, int cy)
    {
        auto* b = new CBuilding;
        b->player_id = static_cast<uint8_t>(player);
        b->health_max = static_cast<uint8_t>(healthMax);
        b->health_curr = static_cast<uint8_t>(health);
        g_unitTable.PutUnitAt(id, b);
        b->SetPos(cx * kCellPixels + 16, cy * kCellPixels + 16);
        b->last_time = s_clock;
        return b;
    }
    // The clan matters to the vehicle repair kit: clan 1 is repaired, clan 5 is refused.
    static TestVehicle* Vehicle(int id, int player, int clan, int healthMax, int health, int cx, int cy)
    {
        auto* v = new TestVehicle;
        v->player_id = static_cast<uint8_t>(player);
        v->clan_id = static_cast<uint8_t>(clan);
        v->health_max = static_cast<uint8_t>(healthMax);
        v->health_curr = static_cast<uint8_t>(health);
        g_unitTable.PutUnitAt(id, v);
        v->SetPos(cx * kCellPixels + 16, cy * kCellPixels + 16);
        return v;
    }
    // Keeps the order of playing and leaves out volume and pan, for tests that only ask which
    // sounds came.
    std::vector<int> SoundIds() const
    {
        std::vector<int> ids;
        for (const PlayedSound& s : services->sounds) ids.push_back(s.id);
        return ids;
    }
};

TEST_F(KitsTest, EachKitIsRegisteredWithItsNumbers)
{
    for (const EquipValues& k : kKits) {
        SCOPED_TRACE(k.className);
        ExpectEquipClass(k);

        // Each round places its warrior under the same unit number, so the table is emptied first.
        g_unitTable.ClearAll();
        CWarrior* w = User();
        const int load = w->load_kg;
        const int slot = Carry(w, k.id);
        // Slot 0 belongs to the warrior's kind, so a carried kit has to land in slot 1 or later.
        // The load must then grow by exactly the kit's weight, 25 for the build kit.
        ASSERT_GE(slot, 1);
        EXPECT_EQ(w->load_kg, load + k.weight);
        EXPECT_EQ(w->GetWeaponRange(), k.range);
        // Disarming clears the range (the build and repair kits too).
        EXPECT_EQ(w->modules[slot].Deactivate(*w), 1);
        EXPECT_EQ(w->GetWeaponRange(), 0);
    }
}

// The bribe kit and the Lobbyist bribe alike; they differ in the mode they
// accept and the time after which they are ready again.
struct Briber {
    const char* what;
    bool lobbyist;
};
const Briber kBribers[] = {{"bribe kit", false}, {"Lobbyist", true}};

TEST_F(KitsTest, ABribeTakesAnEnemyWarriorOverUntilTheChargesAreSpent)
{
    for (const Briber& b : kBribers) {
        SCOPED_TRACE(b.what);
        g_unitTable.ClearAll();
        CWarrior* w = User(b.lobbyist ? kLobbyist : 311);
        // The Lobbyist's bribe sits in slot 0, the kit in a later slot. From here on both are
        // driven through the same CModule calls, and m stands for either.
        const int slot = b.lobbyist ? 0 : Carry(w, kBribeKit);
        CModule& m = w->modules[slot];
        ASSERT_EQ(m.count, 2);
        CWarrior* victim = Victim();
        // Gives the victim something to lose: the take-over must also clear its old target, or it
        // would go on aiming at what is now its own side.
        victim->target = w->pos;
        // A target with x = -2 names a unit, with its number in y; x = -1 means no target.
        // Otherwise the pair is a point on the map.
        w->target = MapPoint{-2, kVictim};

        EXPECT_EQ(m.Fire(*w, 1, kNow), 1);
        EXPECT_EQ(victim->player_id, 1);
        EXPECT_EQ(victim->target.x, -1);
        EXPECT_EQ(m.count, 1);
        EXPECT_EQ(m.active, 1);
        EXPECT_EQ(w->animation_state, WARRIOR_ANIM_THROW);
        EXPECT_EQ(w->animation_counter, 1);
        // The kit holds the kind back 1500 ms and is ready after 1000; the
        // Lobbyist is the kind, so its own 1000 is what stays.
        EXPECT_EQ(m.time, kNow + 1000);
        EXPECT_EQ(w->modules[0].time, b.lobbyist ? kNow + 1000 : kNow + 1500);
        EXPECT_TRUE(services->launches.empty());

        // Not ready before its time; then a second victim empties it.
        CWarrior* second = PutWarrior(8, 3, 311, 10, 12);
        w->target = MapPoint{-2, 8};
        // The ready time itself is still too early: +1000 is refused, +1001 accepted. The kit
        // fires then although slot 0 is held until +1500, so only the module's own time counts
        // here.
        EXPECT_EQ(m.Fire(*w, 1, kNow + 1000), 0);
        EXPECT_EQ(m.Fire(*w, 1, kNow + 1001), 1);
        EXPECT_EQ(second->player_id, 1);
        EXPECT_EQ(m.count, 0);
        EXPECT_EQ(m.active, 0);
        // Long past either waiting time, so the refusal comes from the empty, disarmed module.
        EXPECT_EQ(m.Fire(*w, 1, kNow + 5000), 0);
    }
}

TEST_F(KitsTest, OnlyTheBribeKitAsksForAUseMode)
{
    for (const Briber& b : kBribers) {
        SCOPED_TRACE(b.what);
        g_unitTable.ClearAll();
        CWarrior* w = User(b.lobbyist ? kLobbyist : 311);
        const int slot = b.lobbyist ? 0 : Carry(w, kBribeKit);
        CWarrior* victim = Victim();
        w->target = MapPoint{-2, kVictim};
        // The second argument of Fire is the use mode. In mode 2 the kit returns 0 and the victim
        // stays with player 2, while the Lobbyist bribes just as he does in mode 1.
        EXPECT_EQ(w->modules[slot].Fire(*w, 2, kNow), b.lobbyist ? 1 : 0);
        EXPECT_EQ(victim->player_id, b.lobbyist ? 1 : 2);
    }
}

TEST_F(KitsTest, ABribeRefusesABuildingDropsAnItemOnOpenGroundAndActsOnAnImpassableCell)
{
    struct Case {
        const char* what;
        bool building;
        int cx;   // the target cell (13: the wall)
        int fired, countAfter;
        bool dropped;
    };
    // The result does not tell whether a charge was used. On open ground Fire returns 0 yet drops
    // the item and goes from 2 charges to 1; at the empty wall cell it returns 1 but spends and
    // drops nothing. A caller must not count charges by the result.
    const Case cases[] = {
        {"a building", true, 12, 0, 2, false},
        {"open ground", false, 12, 0, 1, true},
        {"an empty wall cell", false, 13, 1, 2, false},
    };
    for (const Briber& b : kBribers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(b.what) + " at " + c.what);
            // A row of the field text is 24 characters and a line break, so index 25 * 10 + 13 is
            // column 13 of row 10. The wall is there in all three cases; only the last one aims at
            // it.
            LoadAsciiMap(OpenField(24, 24).replace(25 * 10 + 13, 1, "#"));
            services->launches.clear();
            services->sounds.clear();
            CWarrior* w = User(b.lobbyist ? kLobbyist : 311);
            const int slot = b.lobbyist ? 0 : Carry(w, kBribeKit);
            CModule& m = w->modules[slot];
            // Kept so that the rows without a drop can show that neither ready time moves, not
            // even at the wall cell, where Fire returns 1.
            const int timeBefore = m.time;
            const int kindTimeBefore = w->modules[0].time;
            if (c.building) {
                CBuilding* target = Building(kVictim, 2, 100, 100, c.cx, 10);
                w->target = MapPoint{-2, kVictim};
                EXPECT_EQ(m.Fire(*w, 1, kNow), c.fired);
                EXPECT_EQ(target->player_id, 2);
            } else {
                w->target = CellCentre(c.cx, 10);
                EXPECT_EQ(m.Fire(*w, 1, kNow), c.fired);
            }
            EXPECT_EQ(m.count, c.countAfter);
            EXPECT_EQ(m.active, 1);
            if (c.dropped) {
                ASSERT_EQ(services->launches.size(), 1u);
                const EffectLaunch& e = services->launches[0];
                // The ninth value is the item put down, 33 for a bribe. The flag value 1024 is the
                // one that mines and barriers are launched with too.
                EXPECT_EQ(HitList(e),
                          (std::vector<int>{0, 0, 0, kUser, 1024, 0, 4, 0, 33, 0, 0, 0, 250, 250, 0, 0, 0, 0}));
                EXPECT_EQ(e.sourceX, 12 * 32 + 16);
                EXPECT_EQ(e.targetY, 10 * 32 + 16);
                // Dropping the item kneels where a take-over throws, but both cost the same
                // waiting times.
                EXPECT_EQ(w->animation_state, WARRIOR_ANIM_KNEEL);
                EXPECT_EQ(m.time, kNow + 1000);
                EXPECT_EQ(w->modules[0].time, b.lobbyist ? kNow + 1000 : kNow + 1500);
            } else {
                EXPECT_TRUE(services->launches.empty());
                EXPECT_EQ(m.time, timeBefore);
                EXPECT_EQ(w->modules[0].time, kindTimeBefore);
            }
            g_unitTable.ClearAll();
        }
    }
}

// localPlayer says whose machine this is. The bribe succeeds on all three; only the sound and the
// message depend on it.
TEST_F(KitsTest, OnlyTheBribersPlayerHearsItAndOnlyTheVictimsPlayerReadsIt)
{
    struct Case {
        const char* what;
        int local;
        std::vector<PlayedSound> sounds;
        std::vector<std::string> messages;
    };
    // The Biker's voice 152 + 18 x (tribe 2 - 1) = 170 at (336, 336):
    // pan (16 x 500) / 640 = 12, v (96 x 500) / 480 = 100, 1000 quieter.
    const Case cases[] = {
        {"the briber's machine", 1, {{170, -32000, -1112, -32000, 60}}, {}},
        {"the victim's machine", 2, {}, {"[Unit bribed!]"}},
        {"a third machine", 3, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        services->sounds.clear();
        services->messages.clear();
        services->localPlayer = c.local;
        CWarrior* w = User();
        const int slot = Carry(w, kBribeKit);
        Victim();
        w->target = MapPoint{-2, kVictim};
        ASSERT_EQ(w->modules[slot].Fire(*w, 1, kNow), 1);
        // The volume -1112 is the three parts together, -(12 + 100 + 1000). It holds only for a
        // user in cell (10, 10), whose centre is 10 x 32 + 16 = 336.
        EXPECT_EQ(services->sounds, c.sounds);
        EXPECT_EQ(services->messages, c.messages);
    }
}

TEST_F(KitsTest, ATakeOverReachesTheGoalItCompletes)
{
    struct Case {
        const char* what;
        // Goal bits of the player who takes the unit: 0x2 for all units, 0x4 for all buildings,
        // 0x8 for all heroes. Reaching one sets 0x100.
        uint32_t goals;
        bool otherEnemy;   // a plain enemy warrior of player 3 stays
        bool heroVictim;
        bool reached;
    };
    // What was taken decides which goal is looked at. A plain warrior does not reach the hero goal
    // although no enemy hero stands, nor the building goal although there is no enemy building.
    // Once the last hero is taken, the plain enemy still standing does not matter.
    const Case cases[] = {
        {"no goals", 0, false, false, false},
        {"all units, the last one taken", 0x2, false, false, true},
        {"all units, one left", 0x2, true, false, false},
        {"all heroes, the last hero taken", 0x8, true, true, true},
        {"all heroes, a plain warrior taken", 0x8, true, false, false},
        {"all buildings, a warrior taken", 0x4, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        g_playerTable[1].flags = c.goals;
        CWarrior* w = User();
        const int slot = Carry(w, kBribeKit);
        CWarrior* victim = Victim(c.heroVictim ? kTestBikerHero : 311);
        // Checks the case itself: unless the one kind counts as a hero and the other does not, the
        // hero rows would prove nothing.
        ASSERT_EQ(victim->IsHero(), c.heroVictim ? 1 : 0);
        if (c.otherEnemy) PutWarrior(8, 3, 311, 5, 5);
        w->target = MapPoint{-2, kVictim};
        ASSERT_EQ(w->modules[slot].Fire(*w, 1, kNow), 1);
        EXPECT_EQ((g_playerTable[1].flags & 0x100) != 0, c.reached);
        // Reaching a goal only adds 0x100; the goal bits must stay as they were set.
        EXPECT_EQ(g_playerTable[1].flags & ~0x100u, c.goals);
    }
}

TEST_F(KitsTest, PersuasionTakesOnlyAUnitOfThePersuadersOwnSex)
{
    struct Case {
        const char* what;
        bool femalePersuader;
        char victim;   // 'm' male warrior, 'f' female warrior, 'v' vehicle, 'b' building, 'o' own warrior
        int fired;
    };
    // A vehicle has no sex of its own but goes with the males: the male persuader takes it, the
    // female one is refused. A unit of his own side is refused even though the sex matches.
    const Case cases[] = {
        {"female at a male warrior", true, 'm', 0},   {"female at a female warrior", true, 'f', 1},
        {"male at a male warrior", false, 'm', 1},    {"male at a female warrior", false, 'f', 0},
        {"male at a vehicle", false, 'v', 1},         {"male at a building", false, 'b', 1},
        {"female at a vehicle", true, 'v', 0},        {"male at his own side", false, 'o', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        // The building goal is set in each row, so the rows that take a warrior or a vehicle also
        // show that those do not reach it.
        g_playerTable[1].flags = 0x4;
        CWarrior* w = User(c.femalePersuader ? kTestHandgun : 311);
        ASSERT_EQ(w->IsFemale(), c.femalePersuader ? 1 : 0);
        const int slot = Carry(w, kPersuasion);
        CUnit* victim = nullptr;
        switch (c.victim) {
        case 'm': victim = Victim(); break;
        case 'f': victim = Victim(kTestHandgun); break;
        case 'v': victim = Vehicle(kVictim, 2, 1, 50, 50, 12, 10); break;
        case 'b': victim = Building(kVictim, 2, 100, 100, 12, 10); break;
        default: victim = PutWarrior(kVictim, 1, 311, 12, 10); break;
        }
        // Read before Fire can change it, because the row with his own warrior starts from player
        // 1 and the others from player 2.
        const int owner = victim->player_id;
        // Far beyond the 48-pixel range: persuasion does not measure it.
        victim->SetPos(20 * kCellPixels + 16, 20 * kCellPixels + 16);
        w->target = MapPoint{-2, kVictim};
        CModule& m = w->modules[slot];
        EXPECT_EQ(m.Fire(*w, 1, kNow), c.fired);
        EXPECT_EQ(victim->player_id, c.fired ? 1 : owner);
        EXPECT_EQ(m.count, -1);   // never spent
        if (c.fired) {
            // Persuasion itself waits 3000 but holds slot 0 for only 1500, so the warrior's own
            // weapon is ready again first.
            EXPECT_EQ(m.time, kNow + 3000);
            EXPECT_EQ(w->modules[0].time, kNow + 1500);
            EXPECT_EQ(w->animation_state, WARRIOR_ANIM_THROW);
            // Taking the last enemy building reaches that goal.
            EXPECT_EQ((g_playerTable[1].flags & 0x100) != 0, c.victim == 'b');
        }
    }
}

TEST_F(KitsTest, APersuadedUnitsPlayerReadsThatItWasCaptured)
{
    services->localPlayer = 2;
    CWarrior* w = User();
    const int slot = Carry(w, kPersuasion);
    Victim();
    w->target = MapPoint{-2, kVictim};
    // Mode 0 works as well as mode 1 does in the test above: persuasion, unlike the bribe kit, is
    // not held to a single mode.
    ASSERT_EQ(w->modules[slot].Fire(*w, 0, kNow), 1);
    EXPECT_EQ(services->messages, (std::vector<std::string>{"[Unit captured!]"}));
    EXPECT_TRUE(services->sounds.empty());
}

// Giving up happens in Update, not in Fire. An attacker whose persuasion cannot work on the target
// loses target and attack order and goes back to his own weapon; with a unit of his own sex he
// stays on it.
TEST_F(KitsTest, APersuaderLetsGoOfAnAttackedUnitOfTheOtherSex)
{
    struct Case {
        const char* what;
        int victimKind;
        bool released;
    };
    const Case cases[] = {{"the other sex", kTestHandgun, true}, {"the same sex", 311, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        CWarrior* w = User();
        const int slot = Carry(w, kPersuasion);
        Victim(c.victimKind);
        w->target = MapPoint{-2, kVictim};
        w->flags |= UNIT_ATTACKING | UNIT_CHASING;
        CModule& m = w->modules[slot];

        m.time = kNow + 100;   // not ready: nothing yet
        // The sex is not looked at before the module is ready: Update returns 1 and the target
        // stays, even where it will be let go a moment later.
        EXPECT_EQ(m.Update(*w, kNow, 0.1f), 1);
        EXPECT_EQ(w->target.y, kVictim);

        m.time = 0;
        // 0 in both cases, so the result alone does not tell whether the target was let go;
        // target.x does.
        EXPECT_EQ(m.Update(*w, kNow, 0.1f), 0);
        EXPECT_EQ(w->target.x, c.released ? -1 : -2);
        EXPECT_EQ(w->IsAttacking(), c.released ? 0 : 1);
        // The shotgun takes over from the persuasion it had to give up.
        EXPECT_EQ(w->modules[0].active, c.released ? 1 : 0);
        EXPECT_EQ(m.active, c.released ? 0 : 1);
    }
}

// A single Fire call goes on in steps of 10 until the building is whole or the uses run out, so it
// may cost several uses at once.
TEST_F(KitsTest, ABuildKitRepairsABuildingTenAUseUpToItsMaximum)
{
    struct Case {
        const char* what;
        int max, health, uses;
        int healthAfter, usesAfter;
        std::vector<int> sounds;
        bool targetKept;
    };
    // 75 goes to 85, 95 and 100 for three uses, the last of them for 5 points. 55 goes to 65 and
    // 75, then the kit is empty, sound 5 plays and the target is kept. 248 + 10 = 258 would not
    // fit the health byte, so the result has to be capped at 250. A whole building costs no use,
    // yet Fire returns 1.
    const Case cases[] = {
        {"25 below, six uses", 100, 75, 6, 100, 3, {}, false},
        {"45 below, two uses", 100, 55, 2, 75, 0, {5}, true},
        {"2 below 250", 250, 248, 6, 250, 5, {}, false},
        {"at its maximum", 100, 100, 6, 100, 6, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_unitTable.ClearAll();
        services->sounds.clear();
        CWarrior* w = User();
        const int slot = Carry(w, kBuildKit);
        CModule& m = w->modules[slot];
        m.count = c.uses;
        CBuilding* b = Building(kVictim, 1, c.max, c.health, 12, 10);
        w->target = MapPoint{-2, kVictim};
        EXPECT_EQ(m.Fire(*w, 1, kNow), 1);
        EXPECT_EQ(b->health_curr, c.healthAfter);
        EXPECT_EQ(m.count, c.usesAfter);
        EXPECT_EQ(m.active, c.usesAfter > 0 ? 1 : 0);
        EXPECT_EQ(SoundIds(), c.sounds);
        EXPECT_EQ(w->target.x, c.targetKept ? -2 : -1);
        EXPECT_EQ(w->animation_state, WARRIOR_ANIM_KNEEL);
        // The wait is the same whether three uses were spent or none.
        EXPECT_EQ(m.time, kNow + 1500);
        EXPECT_EQ(w->modules[0].time, kNow + 1500);
        EXPECT_TRUE(services->launches.empty());
    }
}

TEST_F(KitsTest, ABuildKitSetsWallPiecesDownAndReplacesTheSecondSetOfWalls)
{
    // Item 20 is a wall piece of the second set (items 17..32): a piece of
    // the first set takes its place although the wall cannot be walked
    // through; '#' is any other impassable item, '~' water.
    struct Case {
        const char* what;
        char cell;
        int fired;
        int code;   // the dropped item, 0 none
    };
    // Open ground gets item 17, the first piece of the second set, while a wall of that set is
    // exchanged for item 1. In the other rows nothing is put down.
    const Case cases[] = {
        {"open ground", '.', 1, 17},
        {"a wall of the second set", 'd', 1, 1},
        {"another impassable item", '#', 0, 0},
        {"water", '~', 0, 0},
        {"a warrior", 'w', 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string field = OpenField(24, 24);
        // '#' and '~' are written into the field text. The 'd' wall is set by item number only
        // after the load, which would otherwise overwrite it.
        if (c.cell == '#' || c.cell == '~') field.replace(25 * 10 + 13, 1, std::string(1, c.cell));
        LoadAsciiMap(field);
        if (c.cell == 'd') {
            // Makes item 20 as impassable as an ordinary wall, so this row passes only through the
            // exception for the second set.
            g_terrainSet.m_items[20].m_info = g_terrainSet.m_items[kAsciiWallItem].m_info;
            g_map.m_items[MapIndex(13, 10)] = 20;
        }
        services->launches.clear();
        CWarrior* w = User();
        const int slot = Carry(w, kBuildKit);
        CModule& m = w->modules[slot];
        if (c.cell == 'w') Victim(311, 13, 10);
        // Aimed at the cell and not at a unit number, so Fire has to find out for itself that a
        // warrior stands there.
        w->target = CellCentre(13, 10);
        w->flags |= UNIT_CHASING;
        EXPECT_EQ(m.Fire(*w, 1, kNow), c.fired);
        // It stops unless a unit stands there (only buildings concern it).
        EXPECT_EQ(w->target.x, c.cell == 'w' ? 13 * 32 + 16 : -1);
        // A use is spent only when a piece goes down: 6 becomes 5.
        EXPECT_EQ(m.count, c.code ? 5 : 6);
        if (c.code) {
            ASSERT_EQ(services->launches.size(), 1u);
            EXPECT_EQ(HitList(services->launches[0]),
                      (std::vector<int>{0, 0, 0, kUser, 1024, 0, 5, 0, c.code, 0, 0, 0, 250, 250, 0, 0, 0, 0}));
            EXPECT_EQ(m.time, kNow + 1500);
            EXPECT_EQ(w->modules[0].time, kNow + 1500);
        } else {
            EXPECT_TRUE(services->launches.empty());
        }
        g_unitTable.ClearAll();
    }
}

TEST_F(KitsTest, ABuildKitLeavesUnitsOtherThanBuildingsAlone)
{
    CWarrior* w = User();
    const int slot = Carry(w, kBuildKit);
    // A damaged vehicle of the user's own side, so neither owner nor health explains the refusal;
    // only the kind of unit does.
    TestVehicle* v = Vehicle(kVictim, 1, 1, 100, 50, 12, 10);
    w->target = MapPoint{-2, kVictim};
    EXPECT_EQ(w->modules[slot].Fire(*w, 1, kNow), 0);
    EXPECT_EQ(v->health_curr, 50);
    EXPECT_EQ(w->modules[slot].count, 6);
    EXPECT_EQ(w->target.x, -2);
}

TEST_F(KitsTest, ARepairKitAdds100ToAVehicleAndEndsAtExactlyItsMaximum)
{
    services->localPlayer = 1;
    CWarrior* w = User();
    const int slot = Carry(w, kVehicleRepair);
    CModule& m = w->modules[slot];
    TestVehicle* v = Vehicle(kVictim, 1, 1, 200, 50, 12, 10);
    w->target = MapPoint{-2, kVictim};

    // One use adds 100 in a single step and does not repeat as the build kit does: 50 becomes 150,
    // and the rest needs a second call.
    EXPECT_EQ(m.Fire(*w, 1, kNow), 1);
    EXPECT_EQ(v->health_curr, 150);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(SoundIds(), std::vector<int>{98});
    EXPECT_EQ(w->target.x, -2);   // still at work
    EXPECT_EQ(w->animation_state, WARRIOR_ANIM_KNEEL);
    EXPECT_EQ(m.time, kNow + 1500);
    EXPECT_EQ(w->modules[0].time, kNow + 1500);

    // 150 + 100 is past 200: exactly 200, the Biker's voice 148 + 18, done.
    services->sounds.clear();
    // +1501 is the first moment after the ready time of +1500. This use is also the second of two,
    // so the kit ends empty and disarmed in the same call that finishes the vehicle.
    EXPECT_EQ(m.Fire(*w, 1, kNow + 1501), 1);
    EXPECT_EQ(v->health_curr, 200);
    EXPECT_EQ(SoundIds(), std::vector<int>{166});
    // As loud as the bribe's voice, because the user again speaks from cell (10, 10).
    EXPECT_EQ(services->sounds[0].volume, -1112);
    EXPECT_EQ(w->target.x, -1);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.active, 0);
}

TEST_F(KitsTest, ARepairKitDropsItselfBesideWhatItCannotRepair)
{
    struct Case {
        const char* what;
        char unit;    // 'a' Amazon vehicle, 'w' warrior, '-' nothing
        bool wall;    // the target cell is impassable
        int fired;
    };
    // Here a drop makes Fire return 1 and the wall 0, just the other way round from the bribe, so
    // the results of the two kits cannot be read alike.
    const Case cases[] = {
        {"an Amazon vehicle", 'a', false, 1},
        {"a warrior", 'w', false, 1},
        {"open ground", '-', false, 1},
        {"a wall", '-', true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadAsciiMap(c.wall ? OpenField(24, 24).replace(25 * 10 + 12, 1, "#") : OpenField(24, 24));
        services->launches.clear();
        services->localPlayer = 0;
        CWarrior* w = User();
        const int slot = Carry(w, kVehicleRepair);
        CModule& m = w->modules[slot];
        CUnit* other = nullptr;
        // Damaged and on the user's own side, so the clan, 5, is what stands against a repair.
        if (c.unit == 'a') other = Vehicle(kVictim, 1, 5, 200, 50, 12, 10);
        if (c.unit == 'w') other = Victim();
        const int health = other ? other->health_curr : 0;
        // The target is a point in all four rows, so the kit must look up what stands in the cell.
        w->target = CellCentre(12, 10);
        EXPECT_EQ(m.Fire(*w, 1, kNow), c.fired);
        if (other) {
            EXPECT_EQ(other->health_curr, health);
        }
        EXPECT_EQ(m.count, c.fired ? 1 : 2);
        if (c.fired) {
            ASSERT_EQ(services->launches.size(), 1u);
            // Item 52 is the repair kit itself lying on the ground, and it costs a use like a
            // repair.
            EXPECT_EQ(HitList(services->launches[0]),
                      (std::vector<int>{0, 0, 0, kUser, 1024, 0, 5, 0, 52, 0, 0, 0, 250, 250, 0, 0, 0, 0}));
            EXPECT_EQ(m.time, kNow + 1500);
            // A drop holds slot 0 for 1000 and a repair for 1500, while the kit's own wait is 1500
            // after either.
            EXPECT_EQ(w->modules[0].time, kNow + 1000);
        }
        // The next row places its units under the same numbers again, so the table must be empty
        // by then.
        g_unitTable.ClearAll();
    }
}

}  // namespace
