// Buildings and headquarters: entering and capture, damage through armour
// and occupants, construction and smoke, the HQ service step per tribe,
// vehicles sent out of Biker and Cyborg HQs, placing a player's HQ, and
// what happens to occupants when the building goes.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/archive_bytes.h"
#include "support/test_vehicle.h"
#include "support/warrior_fixture.h"
#include "shell/game_doc.h"
#include "units/building.h"
#include "units/business.h"
#include "units/headquarters.h"
#include "units/unit_at_pixel.h"
#include "units/unit_orders.h"

namespace {

class BuildingTest : public WarriorFixture {
protected:
    void SetUp() override
    {
        WarriorFixture::SetUp();
        g_localPlayer = 0;
        g_gameDoc.income = 0;
        for (int p = 1; p < kPlayerCount; ++p) g_playerTable[p].flags = 0;
    }
    void TearDown() override
    {
        g_localPlayer = 0;
        g_gameDoc.income = 0;
        WarriorFixture::TearDown();
    }
    // The HQ of `tribe` for `player` on the corner of cell (cx, cy).
    static CBuilding* PutHQ(int id, int tribe, int player, int cx, int cy)
    {
        CBuilding* hq = CreateHQForTribe(tribe).release();
        hq->player_id = static_cast<uint8_t>(player);
        g_unitTable.PutUnitAt(id, hq);
        hq->SetPos(cx * kCellPixels, cy * kCellPixels);
        hq->last_time = s_clock;
        return hq;
    }
    // A bare building of player 1 at id 10, on the corner of cell (10, 10).
    static CBuilding* PutBuilding(int healthMax, int health)
    {
        auto* b = new CBuilding;
        b->player_id = 1;
        b->health_max = static_cast<uint8_t>(healthMax);
        b->health_curr = static_cast<uint8_t>(health);
        g_unitTable.PutUnitAt(10, b);
        b->SetPos(320, 320);
        b->last_time = s_clock;
        return b;
    }
    // A warrior inside the building.
    static CWarrior* PutInside(CBuilding* b, int id, int player, int clan = 2)
    {
        CWarrior* w = PutWarrior(id, player, kTestShotgun, b->pos.x / kCellPixels + 3, b->pos.y / kCellPixels);
        w->clan_id = static_cast<uint8_t>(clan);
        EXPECT_EQ(b->Enter(id), 1);
        return w;
    }
    // A step of game time on the building, in 100 ms updates.
    void Run(CBuilding* b, int ms)
    {
        for (int t = 0; t < ms; t += 100) {
            SetClock(s_clock + 100);
            b->Update(s_clock);
        }
    }
};

// Every unit class made by its stored name answers for its building side
// as the C++ class does: the buildings (headquarters, businesses, service
// buildings) and nothing else.
TEST_F(BuildingTest, EveryUnitClassKnowsItsBuildingSide)
{
    const struct {
        const char* name;
        bool building;
    } classes[] = {
        {"CUnit", false},        {"CWarrior", false},     {"CVehicle", false},    {"CBuilding", true},
        {"CGeneralHQ", true},    {"CEnforcerHQ", true},   {"CBikerHQ", true},     {"CDeathCultHQ", true},
        {"CCyborgHQ", true},     {"CAmazonHQ", true},     {"CWhiteTrashHQ", true}, {"CCasino", true},
        {"CTourist", true},      {"CDiner", true},        {"CTavern", true},      {"CMotel", true},
        {"CJunkyard", true},     {"CSupply", true},       {"CCabin", true},       {"CHospital", true},
        {"CBunker", true},       {"CSensorArray", true},  {"CSpySatUplink", true}, {"CNanoMine", true},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        const CRuntimeClass* cls = CRuntimeClass::FromName(c.name);
        ASSERT_NE(cls, nullptr);
        std::unique_ptr<CObject> object(cls->CreateObject());
        auto* unit = dynamic_cast<CUnit*>(object.get());
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(AsBuilding(unit), dynamic_cast<CBuilding*>(unit));
        EXPECT_EQ(AsBuilding(unit) != nullptr, c.building);
    }
    EXPECT_EQ(AsBuilding(nullptr), nullptr);
}

// ---------------------------------------------------------------- entering and capture

// A building's picture is read from the data folder, with the building
// loader's options, when it gets its owner.
TEST_F(BuildingTest, PictureIsReadFromTheDataFolder)
{
    services->dataDir = "D";
    std::unique_ptr<CBuilding> casino = CreateBusiness("CCasino");
    ASSERT_NE(casino, nullptr);
    casino->SetPlayer(2);
    ASSERT_EQ(services->animationLoads.size(), 1u);
    EXPECT_EQ(services->animationLoads[0].path, "D\\Units\\Art\\GB0CASINO.FLC");
    EXPECT_EQ(services->animationLoads[0].directions, 0);
    EXPECT_EQ(services->animationLoads[0].framesPerDirection, 0);
    EXPECT_EQ(services->animationLoads[0].flags, 40);
}

TEST_F(BuildingTest, CaptureMovesOwnerPointsCreditsAndIsAnnounced)
{
    CBuilding* hq = PutHQ(10, 1, 1, 10, 10);
    g_playerTable[1].credits = 10000;
    g_playerTable[1].score = g_playerTable[1].kill_points = 3000;
    g_playerTable[2].credits = 100;
    const int oldRank = g_playerTable[1].GetRankIndex();
    g_localPlayer = 2;
    CWarrior* w = PutWarrior(20, 2, kTestShotgun, 12, 10);

    ASSERT_EQ(hq->Enter(20), 1);
    EXPECT_EQ(hq->player_id, 2);
    EXPECT_TRUE(w->IsAboard());
    EXPECT_EQ(hq->occupants[0], 20);
    // An HQ is taken twice over: 250 per rank index lost, (rank + 1) x 250 won.
    EXPECT_EQ(g_playerTable[1].score, std::max(0, 3000 - 2 * oldRank * 250));
    EXPECT_EQ(g_playerTable[2].score, 500);
    EXPECT_EQ(g_playerTable[2].kill_points, 500);
    EXPECT_EQ(g_playerTable[1].stats[5], 1);
    // Half the old owner's credits, at most the HQ's cost.
    EXPECT_EQ(g_playerTable[1].credits, 5000);
    EXPECT_EQ(g_playerTable[2].credits, 5100);
    EXPECT_EQ(services->messages, (std::vector<std::string>{"[500 credits acquired.]", "[Building captured.]"}));
    ASSERT_EQ(services->sounds.size(), 1u);
    EXPECT_EQ(services->sounds[0].id, 123);
    EXPECT_EQ(services->sounds[0].volume, -1000);

    // A second enemy is refused while the first is inside.
    g_localPlayer = 3;
    PutWarrior(21, 3, kTestShotgun, 12, 12);
    EXPECT_EQ(hq->Enter(21), 0);
    EXPECT_EQ(hq->player_id, 2);
    EXPECT_EQ(services->messages.back(), "[Warrior cannot enter occupied building.]");
    EXPECT_EQ(services->sounds.back().id, 138);
}

// The capture points come from the ranks before the capture, also in the
// headquarters' second round when the first has moved a rank across its
// threshold (rank 1 above 1000 points, rank 2 above 2000).
TEST_F(BuildingTest, CapturePointsUseTheRanksBeforeTheCapture)
{
    const struct {
        const char* name;
        bool headquarters;
        int oldScore, newScore;
        int oldAfter, newAfter;
    } cases[] = {
        // Rank 2 loses 500 a round, rank 0 wins 250 a round.
        {"HQ: both ranks change in the first round", true, 2100, 900, 1100, 1400},
        {"HQ: no rank changes", true, 3000, 0, 2000, 500},
        {"a plain building takes one round", false, 2100, 900, 1600, 1150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBuilding* b = c.headquarters ? PutHQ(10, 1, 1, 10, 10) : PutBuilding(100, 100);
        g_playerTable[1].score = g_playerTable[1].kill_points = c.oldScore;
        g_playerTable[2].score = g_playerTable[2].kill_points = c.newScore;
        PutWarrior(20, 2, kTestShotgun, 13, 10);
        ASSERT_EQ(b->Enter(20), 1);
        EXPECT_EQ(g_playerTable[1].score, c.oldAfter);
        EXPECT_EQ(g_playerTable[1].kill_points, c.oldAfter);
        EXPECT_EQ(g_playerTable[2].score, c.newAfter);
        EXPECT_EQ(g_playerTable[2].kill_points, c.newAfter);
        g_unitTable.ClearAll();
    }
}

TEST_F(BuildingTest, TheLoserOfACaptureHearsItAndLosesTheBattleWithNothingLeft)
{
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    g_localPlayer = 1;
    PutWarrior(20, 2, kTestShotgun, 12, 10);
    ASSERT_EQ(hq->Enter(20), 1);
    EXPECT_EQ(services->messages, (std::vector<std::string>{"[Building lost!]"}));
    EXPECT_EQ(services->sounds.at(0).id, 122);
    // Player 1 had nothing else: its battle ends 2 s later.
    EXPECT_EQ(g_gameDoc.timeLimit, 2000);
}

TEST_F(BuildingTest, EntryNeedsHalfHealth)
{
    struct Case {
        int health;   // of 250
        int result;
    } cases[] = {{250, 1}, {125, 1}, {124, 0}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        // An HQ's capacity is 0 below half health: refused without a word.
        g_unitTable.ClearAll();
        services->messages.clear();
        services->sounds.clear();
        g_localPlayer = 1;
        CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
        hq->health_curr = static_cast<uint8_t>(c.health);
        PutWarrior(20, 1, kTestShotgun, 12, 10);
        EXPECT_EQ(hq->Enter(20), c.result);
        EXPECT_TRUE(services->messages.empty());

        // A building without such a capacity test says why.
        g_unitTable.ClearAll();
        CBuilding* b = PutBuilding(250, c.health);
        PutWarrior(20, 1, kTestShotgun, 12, 10);
        EXPECT_EQ(b->Enter(20), c.result);
        if (!c.result) {
            EXPECT_EQ(services->messages, (std::vector<std::string>{"[Warrior cannot enter damaged building.]"}));
            ASSERT_EQ(services->sounds.size(), 1u);
            EXPECT_EQ(services->sounds[0].id, 125);
        }
    }
}

TEST_F(BuildingTest, AWarriorSentIntoABuildingEntersIt)
{
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    CWarrior* w = PutWarrior(20, 1, kTestShotgun, 13, 10);
    w->SetDest(hq->pos.x, hq->pos.y, 0);
    for (int t = 0; t < 600 && !w->IsAboard(); ++t) {
        SetClock(s_clock + 100);
        w->Update(s_clock);
    }
    EXPECT_TRUE(w->IsAboard());
    EXPECT_EQ(hq->occupants[0], 20);
}

// A player sends a warrior into its own headquarters with a move order on
// the building: from every side, whichever of the building's cells is
// clicked, the warrior walks up and goes in, and its slices end there (no
// further random draws in that update).
TEST_F(BuildingTest, AWarriorOrderedOntoItsHQEntersFromEverySide)
{
    struct Side {
        const char* name;
        int cx, cy;   // the warrior's cell; the HQ stands on the corner of cell (10, 10)
    } sides[] = {
        {"west", 5, 10}, {"east", 15, 10}, {"north", 10, 5}, {"south", 10, 15},
        {"north-west", 6, 6}, {"south-east", 14, 14}, {"north-east", 14, 6}, {"south-west", 6, 14},
    };
    for (const Side& side : sides) {
        for (int click = 0; click < 4; ++click) {
            SCOPED_TRACE(testing::Message() << side.name << ", clicked cell " << click);
            g_unitTable.ClearAll();
            CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
            CWarrior* w = PutWarrior(20, 1, kTestShotgun, side.cx, side.cy);
            // One of the building's own cells, as the pointer found it.
            const MapPoint at{hq->pos.x - 32 + 32 * (click % 2) + 5, hq->pos.y - 32 + 32 * (click / 2) + 7};
            ASSERT_EQ(UnitAtPixel(at.x, at.y), 10);
            // As a click orders the selected units.
            w->SetSelected(true);
            ExecMove(0, at.x, at.y, 1);
            for (int t = 0; t < 300 && !w->IsAboard(); ++t) {
                SetClock(s_clock + 100);
                w->Update(s_clock);
            }
            ASSERT_TRUE(w->IsAboard());
            EXPECT_EQ(hq->occupants[0], 20);
        }
    }
}

// A warrior sent to take an empty enemy building finds it occupied when it
// arrives: the building refuses it and tells its player why.
TEST_F(BuildingTest, ABuildingOccupiedOnTheWayRefusesWithItsMessage)
{
    CBuilding* hq = PutHQ(10, 0, 2, 10, 10);
    g_localPlayer = 1;
    CWarrior* w = PutWarrior(20, 1, kTestShotgun, 16, 10);
    hq->RevealToAll();   // in sight: the order goes for the building itself
    w->SetSelected(true);
    ExecMove(0, hq->pos.x + 5, hq->pos.y + 5, 1);
    EXPECT_FALSE(w->IsAttacking()) << "sent to walk in, not to shoot";
    SetClock(s_clock + 100);
    w->Update(s_clock);
    PutInside(hq, 21, 2);
    services->sounds.clear();
    services->messages.clear();
    for (int t = 0; t < 300 && w->IsMoving(); ++t) {
        SetClock(s_clock + 100);
        w->Update(s_clock);
    }
    EXPECT_FALSE(w->IsAboard());
    EXPECT_EQ(hq->player_id, 2);
    ASSERT_EQ(services->sounds.size(), 1u);
    EXPECT_EQ(services->sounds[0].id, 138);
    EXPECT_EQ(services->messages, std::vector<std::string>{"[Warrior cannot enter occupied building.]"});
}

TEST_F(BuildingTest, CapacitiesAndPlaces)
{
    // A General HQ holds four warriors and no vehicle.
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    for (int i = 0; i < 4; ++i) PutInside(hq, 20 + i, 1);
    PutWarrior(30, 1, kTestShotgun, 14, 14);
    EXPECT_EQ(hq->Enter(30), 0);
    auto* car = new TestVehicle;
    car->player_id = 1;
    g_unitTable.PutUnitAt(31, car);
    g_unitTable.ClearAll();

    // A bare building holds twelve, never a thirteenth.
    CBuilding* b = PutBuilding(100, 100);
    for (int i = 0; i < 12; ++i) {
        PutWarrior(20 + i, 1, kTestShotgun, 2 + i, 2);
        ASSERT_EQ(b->Enter(20 + i), 1);
    }
    PutWarrior(40, 1, kTestShotgun, 2, 20);
    EXPECT_EQ(b->Enter(40), 0);
    EXPECT_EQ(b->CountOccupants(), 12);
}

TEST_F(BuildingTest, BikerHQNeedsRoomUnderBothLimits)
{
    CBuilding* hq = PutHQ(10, 2, 1, 10, 10);
    for (int i = 0; i < 2; ++i) {
        auto* car = new TestVehicle;
        car->player_id = 1;
        g_unitTable.PutUnitAt(40 + i, car);
        car->SetPos(400 + 64 * i, 480);
        ASSERT_EQ(hq->Enter(40 + i), 1);
    }
    PutWarrior(20, 1, kTestShotgun, 14, 14);
    EXPECT_EQ(hq->Enter(20), 0);   // two vehicles: full
    EXPECT_EQ(hq->GetVehicleCapacity(), 2);
    hq->health_curr = 124;
    EXPECT_EQ(hq->GetWarriorCapacity(), 0);
    EXPECT_EQ(hq->GetVehicleCapacity(), 0);
}

// Biker and Cyborg HQs take anyone only while both the vehicle and the
// warrior count are below their limits; the others take no vehicle.
TEST_F(BuildingTest, HQRoomForVehiclesAndWarriorsTogether)
{
    struct Case {
        int tribe, vehicles, warriors;
        bool vehicleEnters;
        bool accepted;
    } cases[] = {
        {2, 0, 5, false, true}, {2, 0, 6, false, false}, {2, 0, 5, true, true},  {2, 0, 6, true, false},
        {2, 1, 0, true, true},  {2, 2, 0, false, false}, {4, 0, 3, false, true}, {4, 0, 4, true, false},
        {4, 1, 0, false, false}, {4, 0, 3, true, true},  {1, 0, 3, false, true}, {1, 0, 4, false, false},
        {1, 0, 0, true, false}, {3, 0, 5, false, true},  {3, 0, 6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tribe " << c.tribe << " " << c.vehicles << "/" << c.warriors);
        g_unitTable.ClearAll();
        CBuilding* hq = PutHQ(10, c.tribe, 1, 10, 10);
        int id = 20;
        const auto vehicle = [&] {
            auto* car = new TestVehicle;
            car->player_id = 1;
            g_unitTable.PutUnitAt(id, car);
            car->SetPos(400 + 40 * (id - 20), 480);
            return id++;
        };
        const auto warrior = [&] {
            PutWarrior(id, 1, kTestShotgun, 2 + (id - 20), 20);
            return id++;
        };
        for (int i = 0; i < c.vehicles; ++i) ASSERT_EQ(hq->Enter(vehicle()), 1);
        for (int i = 0; i < c.warriors; ++i) ASSERT_EQ(hq->Enter(warrior()), 1);
        EXPECT_EQ(hq->Enter(c.vehicleEnters ? vehicle() : warrior()), c.accepted ? 1 : 0);
    }
}

// A vehicle in a Biker HQ stays while someone before it was serviced in
// the same step.
TEST_F(BuildingTest, AVehicleStaysInAStepThatServicedSomeoneBeforeIt)
{
    CBuilding* hq = PutHQ(10, 2, 1, 10, 10);
    CWarrior* w = PutWarrior(20, 1, kTestShotgun, 14, 10);
    ASSERT_EQ(hq->Enter(20), 1);
    w->power_max = 5000;
    w->power = 0;
    auto* car = new TestVehicle;
    car->player_id = 1;
    car->health_max = car->health_curr = 100;
    g_unitTable.PutUnitAt(40, car);
    car->SetPos(400, 480);
    ASSERT_EQ(hq->Enter(40), 1);
    g_playerTable[1].credits = 1000;
    g_randomSeed = 5;
    Run(hq, 1000);
    EXPECT_EQ(w->power, 100);
    EXPECT_TRUE(car->IsAboard());
    // The next step serves the warrior again: the vehicle still stays.
    Run(hq, 1000);
    EXPECT_TRUE(car->IsAboard());
    w->power = w->power_max;
    Run(hq, 1000);
    EXPECT_FALSE(car->IsAboard());
}

// ---------------------------------------------------------------- damage

TEST_F(BuildingTest, DamageThroughArmourAndHalving)
{
    // General HQ: 60 % armour in every kind, four warrior places.
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    const size_t before = services->draws.size();
    // 50 impact, 1 explosive, 0 energy, 100 toxin.
    hq->TakeDamage(50u | 1u << 8 | 0u << 16 | 100u << 24, 0);
    const std::vector<int> drawn(services->draws.begin() + static_cast<long>(before), services->draws.end());
    EXPECT_EQ(drawn, (std::vector<int>{4, 100}));
    // 50 -> 20 -> 10; 1 -> 1 -> 1; the toxin never reaches the building.
    EXPECT_EQ(hq->health_curr, 250 - 11);
}

TEST_F(BuildingTest, AnOccupantInTheChosenPlaceTakesTheFullReducedDamage)
{
    // A bare building with capacity 0 always picks place 0.
    CBuilding* b = PutBuilding(200, 200);
    b->armour[0] = 50;
    CWarrior* w = PutWarrior(20, 1, kTestShotgun, 13, 10);
    ASSERT_EQ(b->Enter(20), 1);
    w->resist[0] = 0;
    w->health_max = w->health_curr = 100;
    b->TakeDamage(40, 0);
    EXPECT_EQ(w->health_curr, 80);    // 40 less 50 % armour
    EXPECT_EQ(b->health_curr, 190);   // that halved
}

TEST_F(BuildingTest, BelowHalfHealthEveryoneComesOut)
{
    CBuilding* hq = PutHQ(10, 3, 1, 10, 10);
    std::vector<CWarrior*> inside;
    for (int i = 0; i < 3; ++i) inside.push_back(PutInside(hq, 20 + i, 1));
    hq->health_curr = 126;
    hq->TakeDamage(50, 0);   // 75 % armour: 12, halved 6
    EXPECT_EQ(hq->health_curr, 120);
    EXPECT_EQ(hq->CountOccupants(), 0);
    for (CWarrior* w : inside) {
        EXPECT_FALSE(w->IsAboard());
        EXPECT_GE(w->pos.x, 0);
    }
}

TEST_F(BuildingTest, DestructionScoresKillsTheOccupantsAndLaunchesBlasts)
{
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    PutInside(hq, 20, 1);
    PutWarrior(30, 2, kTestShotgun, 20, 20);
    g_playerTable[1].score = g_playerTable[1].kill_points = 1000;
    g_localPlayer = 2;
    hq->health_curr = 1;
    hq->TakeDamage(5, 30);   // 2 after armour: the occupant lives, the HQ falls
    EXPECT_EQ(hq->health_curr, 0);
    EXPECT_EQ(g_playerTable[1].score, 700);
    EXPECT_EQ(g_playerTable[2].score, 300);
    EXPECT_EQ(g_playerTable[2].stats[2], 1);
    EXPECT_EQ(g_playerTable[1].stats[5], 1);
    EXPECT_EQ(services->messages.back(), "[HQ destroyed.]");
    // The occupant died with it and left the table: player 1 has nothing.
    EXPECT_EQ(g_unitTable.GetSlot(20), nullptr);
    EXPECT_EQ(g_unitTable.CountLiveUnits(1), 0);
    // One to three wandering blasts (art 7, 500 ms apart) and the large one.
    ASSERT_GE(services->launches.size(), 2u);
    ASSERT_LE(services->launches.size(), 4u);
    const EffectLaunch& last = services->launches.back();
    EXPECT_EQ(last.art, 22);
    EXPECT_EQ(last.radius, 63);
    EXPECT_EQ(last.sound, 35);
    EXPECT_EQ(last.sourceX, hq->pos.x);
    for (size_t i = 0; i + 1 < services->launches.size(); ++i) {
        EXPECT_EQ(services->launches[i].art, 7);
        EXPECT_EQ(services->launches[i].delay, static_cast<int>(i) * 500);
        EXPECT_EQ(services->launches[i].life, 2500);
        EXPECT_EQ(services->launches[i].damage[0], 5);
        EXPECT_EQ(services->launches[i].damage[3], 0);
    }
    EXPECT_EQ(hq->Update(s_clock), 0);
}

// ---------------------------------------------------------------- construction and smoke

TEST_F(BuildingTest, ConstructionGrowsTwoATenthOfASecond)
{
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    hq->SetUnderConstruction(1);
    EXPECT_EQ(hq->health_curr, 1);
    Run(hq, 1000);
    EXPECT_EQ(hq->health_curr, 21);
    EXPECT_TRUE(hq->IsUnderConstruction());
    Run(hq, 20000);
    EXPECT_EQ(hq->health_curr, 250);
    EXPECT_FALSE(hq->IsUnderConstruction());
    // A finished HQ becomes its owner's base.
    EXPECT_EQ(g_playerTable[1].base_x, hq->pos.x);
    EXPECT_EQ(g_playerTable[1].base_y, hq->pos.y);
}

TEST_F(BuildingTest, SmokeArtByQuarterOfHealth)
{
    struct Case {
        int health;   // of 200
        int art, drawMode, radius, life;
    } cases[] = {
        {199, 17, 12, 31, 5000}, {150, 17, 12, 31, 5000}, {100, 18, 12, 31, 5000},
        {50, 19, 12, 31, 5000},  {49, 16, 8, 63, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        g_unitTable.ClearAll();
        services->launches.clear();
        CBuilding* b = PutBuilding(200, c.health);
        Run(b, 100);
        ASSERT_EQ(services->launches.size(), 1u);
        const EffectLaunch& e = services->launches[0];
        EXPECT_EQ(e.art, c.art);
        EXPECT_EQ(e.drawMode, c.drawMode);
        EXPECT_EQ(e.radius, c.radius);
        EXPECT_EQ(e.life, c.life);
        EXPECT_EQ(e.sourceY, 320 - 32);
        EXPECT_EQ(e.kind, 5);
    }
}

// ---------------------------------------------------------------- the service step

TEST_F(BuildingTest, ServiceStepPerTribe)
{
    // A warrior inside with no power and (for a heal) 10 health missing; the
    // owner has 1000 credits, the battle's HQ income is 7.
    struct Case {
        int tribe;
        int clan;        // of the warrior
        int power;       // gained
        int healed;      // health gained
        int credits;     // after the step
        int lateMs;      // added to the warrior's clock by the heal
        int sound;
    } cases[] = {
        {0, 2, 50, 0, 1000 + 7 - 25, 0, 17},
        {1, 2, 100, 0, 1000 + 7 - 50, 0, 17},
        {2, 2, 100, 0, 1000 + 7 - 50, 0, 17},
        {3, 3, 100, 0, 1000 + 7 - 50, 0, 17},
        {4, 4, 100, 2, 1000 + 7 - 10 - 50, 1000, 98},
        {4, 2, 100, 0, 1000 + 7 - 50, 0, 17},
        {5, 5, 100, 2, 1000 + 7 - 10 - 50, 250, 76},
        {5, 4, 100, 0, 1000 + 7 - 50, 0, 17},
        {6, 6, 50, 0, 1000 + 7 - 25, 0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tribe " << c.tribe << " clan " << c.clan);
        g_unitTable.ClearAll();
        services->sounds.clear();
        g_gameDoc.income = 7;
        g_localPlayer = 1;
        g_playerTable[1].credits = 1000;
        g_randomSeed = 5;   // random(10) is not 1: no self-repair
        CBuilding* hq = PutHQ(10, c.tribe, 1, 10, 10);
        hq->health_curr = 250;
        CWarrior* w = PutInside(hq, 20, 1, c.clan);
        w->power = 0;
        w->modules[0].count = w->modules[0].GetMaxCount();   // nothing to rearm
        w->health_curr = static_cast<uint8_t>(w->health_max - 10);
        const int health = w->health_curr;
        const int clock = w->last_time;
        Run(hq, 1000);
        EXPECT_EQ(w->power, c.power);
        EXPECT_EQ(w->health_curr, health + c.healed);
        EXPECT_EQ(w->last_time, clock + c.lateMs);
        EXPECT_EQ(g_playerTable[1].credits, c.credits);
        ASSERT_EQ(services->sounds.size(), 1u);
        EXPECT_EQ(services->sounds[0].id, c.sound);
    }
}

TEST_F(BuildingTest, ServicesNeedCreditsAboveTheirThresholds)
{
    CBuilding* hq = PutHQ(10, 5, 1, 10, 10);
    CWarrior* w = PutInside(hq, 20, 1, 5);
    w->power = 0;
    w->modules[0].count = w->modules[0].GetMaxCount();
    w->health_curr = static_cast<uint8_t>(w->health_max - 10);
    g_playerTable[1].credits = 10;   // a heal needs more than 10, power more than 50
    g_randomSeed = 5;
    Run(hq, 1000);
    EXPECT_EQ(w->power, 0);
    EXPECT_EQ(w->health_curr, w->health_max - 10);
    EXPECT_EQ(g_playerTable[1].credits, 10);
}

TEST_F(BuildingTest, RearmingBuysRoundsWhileCreditsLast)
{
    CBuilding* hq = PutHQ(10, 1, 1, 10, 10);
    CWarrior* w = PutInside(hq, 20, 1);
    w->power = w->power_max;
    const int max = w->modules[0].GetMaxCount();
    const int price = w->modules[0].GetReloadCost();
    ASSERT_GT(max, 3);
    ASSERT_LE(price, 25);
    w->modules[0].count = max - 3;
    g_playerTable[1].credits = 1000;
    g_localPlayer = 1;
    g_randomSeed = 5;
    Run(hq, 1000);
    EXPECT_EQ(w->modules[0].count, max);
    EXPECT_EQ(g_playerTable[1].credits, 1000 - 3 * price);
    ASSERT_EQ(services->sounds.size(), 1u);
    EXPECT_EQ(services->sounds[0].id, 97);
}

TEST_F(BuildingTest, BikerAndCyborgHQsSendOutAVehicleThatNeedsNothing)
{
    for (int tribe : {2, 4}) {
        SCOPED_TRACE(tribe);
        g_unitTable.ClearAll();
        CBuilding* hq = PutHQ(10, tribe, 1, 10, 10);
        auto* car = new TestVehicle;
        car->player_id = 1;
        car->health_max = car->health_curr = 100;
        g_unitTable.PutUnitAt(40, car);
        car->SetPos(400, 480);
        ASSERT_EQ(hq->Enter(40), 1);
        g_playerTable[1].credits = 1000;
        g_randomSeed = 5;
        Run(hq, 1000);
        EXPECT_FALSE(car->IsAboard());
        EXPECT_EQ(hq->CountOccupants(), 0);
    }
    // Other tribes take no vehicle at all.
    g_unitTable.ClearAll();
    CBuilding* hq = PutHQ(10, 1, 1, 10, 10);
    auto* car = new TestVehicle;
    car->player_id = 1;
    g_unitTable.PutUnitAt(40, car);
    EXPECT_EQ(hq->Enter(40), 0);
}

TEST_F(BuildingTest, IncomeDefaultsToNothing)
{
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    g_playerTable[1].credits = 100;
    g_randomSeed = 5;
    Run(hq, 3000);
    EXPECT_EQ(g_playerTable[1].credits, 100);
}

// ---------------------------------------------------------------- exit orders and mends

TEST_F(BuildingTest, ExitOrdersSendTheOccupantOut)
{
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    CWarrior* w = PutInside(hq, 20, 1);
    EXPECT_EQ(hq->SetDest(640, 640, 0), 1);
    EXPECT_EQ(hq->IsMoving(), 0);
    Run(hq, 100);
    EXPECT_FALSE(w->IsAboard());
    EXPECT_EQ(hq->dest.x, -1);
    EXPECT_NE(w->GetDest().x, -1);
}

TEST_F(BuildingTest, APendingExitWithNobodyInsideChangesNothing)
{
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    g_unitTable.GetUnit(0)->dest = MapPoint{-1, 0};
    hq->SetDest(640, 640, 0);
    Run(hq, 100);
    EXPECT_EQ(hq->dest.x, -1);
    EXPECT_EQ(g_unitTable.GetUnit(0)->dest.x, -1);
}

TEST_F(BuildingTest, EjectingStopsWhenNobodyCanLeave)
{
    // A map with no free cell: nobody can come out, and the loop ends.
    LoadAsciiMap("####\n####\n####\n####\n");
    auto* b = new CBuilding;
    b->player_id = 1;
    b->health_max = b->health_curr = 100;
    g_unitTable.PutUnitAt(10, b);
    b->pos = MapPoint{64, 64};
    auto* u = new TestUnit;
    u->player_id = 1;
    u->health_curr = 10;
    g_unitTable.PutUnitAt(20, u);
    u->SetAboard(1);
    u->pos = MapPoint{64, 64};
    b->occupants[0] = 20;
    g_localPlayer = 1;
    b->EjectAll();
    EXPECT_EQ(b->CountOccupants(), 1);
    EXPECT_EQ(services->sounds.back().id, 13);
    // Asked for by its id, the occupant that cannot leave is no success.
    EXPECT_EQ(b->Eject(20), 0);
    EXPECT_EQ(b->occupants[0], 20);
}

TEST_F(BuildingTest, AStaleOccupantIdIsNoOccupant)
{
    CBuilding* hq = PutHQ(10, 0, 1, 10, 10);
    PutInside(hq, 20, 1);
    g_unitTable.RemoveUnit(20);
    PutWarrior(20, 1, kTestShotgun, 2, 2);   // a stranger gets the id
    EXPECT_EQ(hq->CountOccupants(), 0);
    EXPECT_EQ(hq->occupants[0], 0);
}

// ---------------------------------------------------------------- storage

// A building on the battlefield is never aboard: one stored flagged aboard and naming itself
// as its occupant came back off the grid, ejected itself (going on the grid
// at its stored point, then moving to its snapped one) and left its first
// footprint behind when it went.
TEST_F(BuildingTest, AStoredBuildingIsNeverAboard)
{
    CBuilding stored;
    stored.player_id = 1;
    stored.health_max = stored.health_curr = 40;
    stored.pos = MapPoint{332, 332};
    stored.flags = UNIT_ABOARD;
    stored.occupants[0] = 10;   // the id it is given
    auto* b = new CBuilding;
    ASSERT_TRUE(LoadBytes(StoreBytes(stored), *b));
    EXPECT_FALSE(b->IsAboard());
    g_unitTable.PutUnitAt(10, b);
    EXPECT_EQ(g_map.m_groundUnits[MapIndex(12, 12)], 10);
    b->EjectAll();
    g_unitTable.RemoveUnit(10);
    for (int i = 0; i < kMapPlaneSize; ++i) ASSERT_NE(g_map.m_groundUnits[i], 10) << "cell " << i;
}

// A building on its way on a delivery truck stands at the truck and stays
// aboard through a save and a load.
TEST_F(BuildingTest, ABuildingOnItsDeliveryTruckStaysAboard)
{
    CBuilding stored;
    stored.player_id = 1;
    stored.health_max = stored.health_curr = 40;
    stored.pos = MapPoint{-2, 11};
    stored.flags = UNIT_ABOARD;
    CBuilding back;
    ASSERT_TRUE(LoadBytes(StoreBytes(stored), back));
    EXPECT_TRUE(back.IsAboard());
    EXPECT_EQ(back.pos.x, -2);
    EXPECT_EQ(back.pos.y, 11);
}

TEST_F(BuildingTest, StoredFieldsFollowTheUnitRecord)
{
    CBuilding* hq = PutHQ(10, 4, 1, 10, 10);
    hq->reserve = 0x01020304;
    hq->occupants[0] = 0x0105;
    hq->occupants[11] = 7;
    const std::vector<uint8_t> a = ArchiveBytes([&](CArchive& ar) { hq->CUnit::Serialize(ar); });
    const std::vector<uint8_t> b = StoreBytes(*hq);
    ASSERT_EQ(b.size(), a.size() + 32);
    const std::vector<uint8_t> tail(b.begin() + static_cast<long>(a.size()), b.end());
    const std::vector<uint8_t> golden = {
        0x04, 0x03, 0x02, 0x01,                                   // reserve
        0x05, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // occupants 0..7
        0, 0, 0, 0, 0, 0, 0x07, 0x00,                             // occupants 8..11
        80, 80, 80, 80,                                           // Cyborg HQ armour
    };
    EXPECT_EQ(tail, golden);
}

// ---------------------------------------------------------------- placing a player's HQ

TEST_F(BuildingTest, PlacePlayerHQ)
{
    g_playerTable[1].faction = 2;
    g_playerTable[1].base_x = 325;
    g_playerTable[1].base_y = 330;
    EXPECT_EQ(PlacePlayerHQ(1, 1), 1);
    const int id = g_unitTable.FindPlayerHQ(1);
    ASSERT_NE(id, 0);
    CUnit* hq = nullptr;
    for (int i = 1; i < UnitTable::kSlots; ++i)
        if (CUnit* u = g_unitTable.GetSlot(i); u && u->IsHQ()) hq = u;
    ASSERT_NE(hq, nullptr);
    EXPECT_TRUE(IsUnitOfClass(hq, "CBuilding"));
    EXPECT_STREQ(hq->GetRuntimeClass()->m_lpszClassName, "CBikerHQ");
    EXPECT_EQ(hq->player_id, 1);
    EXPECT_EQ(hq->health_curr, 1);   // under construction
    EXPECT_EQ(hq->pos.x % 32, 0);
    EXPECT_EQ(g_playerTable[1].base_x, hq->pos.x);
    // A second HQ is refused; a player without a base gets none.
    EXPECT_EQ(PlacePlayerHQ(1, 0), 0);
    g_playerTable[2].base_x = -1;
    EXPECT_EQ(PlacePlayerHQ(2, 0), 0);
    // A tribe without an HQ adds nothing but succeeds.
    g_playerTable[3].faction = 9;
    g_playerTable[3].base_x = 200;
    EXPECT_EQ(PlacePlayerHQ(3, 0), 1);
}

struct SendingHooks : UnitHooks {
    bool network = true;
    bool sendWorks = true;
    std::vector<int> sent;
    bool IsNetworkGame() const override { return network; }
    bool SendUnit(int id) override
    {
        sent.push_back(id);
        return sendWorks;
    }
};

TEST_F(BuildingTest, PlacePlayerHQInANetworkBattleSendsTheHQ)
{
    for (bool works : {true, false}) {
        SCOPED_TRACE(works);
        g_unitTable.ClearAll();
        SendingHooks hooks;
        hooks.sendWorks = works;
        SetUnitHooks(&hooks);
        g_playerTable[1].faction = 1;
        g_playerTable[1].base_x = 320;
        g_playerTable[1].base_y = 320;
        EXPECT_EQ(PlacePlayerHQ(1, 0), works ? 1 : 0);
        EXPECT_EQ(hooks.sent.size(), 1u);
        // The local copy is gone either way: it comes back through the turn.
        EXPECT_EQ(g_unitTable.GetHighestId(), 0);
        SetUnitHooks(nullptr);
    }
}

TEST_F(BuildingTest, PlacePlayerHQFailsCleanlyWhenTheBlockIsFull)
{
    SetBattlePlayerCount(8);
    for (int id = 1; id <= 32; ++id) PutWarrior(id, 1, kTestShotgun, id % 20, 1 + id / 20);
    g_playerTable[1].faction = 0;
    g_playerTable[1].base_x = 320;
    g_playerTable[1].base_y = 320;
    EXPECT_EQ(PlacePlayerHQ(1, 0), 0);
    EXPECT_EQ(g_playerTable[1].base_x, 320);
}

TEST_F(BuildingTest, CreateHQForTribeNamesEachClass)
{
    const char* names[] = {"CGeneralHQ",  "CEnforcerHQ", "CBikerHQ",     "CDeathCultHQ",
                           "CCyborgHQ",   "CAmazonHQ",   "CWhiteTrashHQ"};
    for (int t = 0; t < 7; ++t) {
        auto hq = CreateHQForTribe(t);
        ASSERT_NE(hq, nullptr);
        EXPECT_STREQ(hq->GetRuntimeClass()->m_lpszClassName, names[t]);
        EXPECT_EQ(hq->IsHQ(), 1);
        EXPECT_EQ(hq->GetCost(), 50000);
        EXPECT_EQ(hq->clan_id, t);
    }
    EXPECT_EQ(CreateHQForTribe(7), nullptr);
    EXPECT_EQ(CreateHQForTribe(-1), nullptr);
    EXPECT_EQ(CreateHQForTribe(6)->GetViewRange(), 8);
    EXPECT_EQ(CreateHQForTribe(6)->GetWarriorCapacity(), 5);
}

// Every tribe's HQ with its view, armour and room, as its row of the table.
TEST_F(BuildingTest, EveryHQHasItsTribesValues)
{
    struct Row {
        int view;
        int armour[4];
        int warriors, vehicles;
    } rows[] = {
        {12, {60, 60, 60, 60}, 4, 0},   // General
        {12, {80, 80, 70, 70}, 4, 0},   // Enforcer
        {12, {75, 75, 80, 70}, 6, 2},   // Biker
        {12, {75, 75, 80, 80}, 6, 0},   // Death Cult
        {12, {80, 80, 80, 80}, 4, 1},   // Cyborg
        {12, {80, 75, 80, 70}, 6, 0},   // Amazon
        {8, {75, 75, 70, 70}, 5, 0},    // Trailer Trash
    };
    for (int t = 0; t < 7; ++t) {
        auto hq = CreateHQForTribe(t);
        ASSERT_NE(hq, nullptr);
        const Row& r = rows[t];
        EXPECT_EQ(hq->footprint, 63) << t;
        EXPECT_EQ(hq->GetViewRange(), r.view) << t;
        EXPECT_EQ(hq->health_max, 250) << t;
        EXPECT_EQ(hq->health_curr, 250) << t;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(hq->armour[k], r.armour[k]) << t << " kind " << k;
        // Room at half health (integer halving), none below.
        hq->health_curr = 125;
        EXPECT_EQ(hq->GetWarriorCapacity(), r.warriors) << t;
        EXPECT_EQ(hq->GetVehicleCapacity(), r.vehicles) << t;
        hq->health_curr = 124;
        EXPECT_EQ(hq->GetWarriorCapacity(), 0) << t;
        EXPECT_EQ(hq->GetVehicleCapacity(), 0) << t;
    }
}

// Each damage byte is reduced by its armour percentage (never below 0),
// then halved when above 1; the toxin byte never reaches the building.
TEST_F(BuildingTest, DamageBytesThroughArmourAndHalvingTable)
{
    struct Case {
        int armour;
        int impact, explosive, energy, toxin;
        int loss;
    } cases[] = {
        {0, 1, 0, 0, 0, 1},   {0, 2, 0, 0, 0, 1},    {0, 3, 0, 0, 0, 1},    {0, 4, 0, 0, 0, 2},
        {0, 0, 5, 0, 0, 2},   {0, 0, 0, 9, 0, 4},    {0, 0, 0, 0, 200, 0},  {0, 1, 1, 1, 1, 3},
        {0, 99, 0, 0, 0, 49}, {50, 4, 0, 0, 0, 1},   {50, 3, 0, 0, 0, 1},   {50, 1, 0, 0, 0, 1},
        {99, 99, 0, 0, 0, 1}, {100, 200, 0, 0, 0, 0}, {75, 40, 40, 40, 0, 15},
    };
    for (const Case& c : cases) {
        CBuilding* b = PutBuilding(250, 250);
        for (int k = 0; k < 4; ++k) b->armour[k] = static_cast<uint8_t>(c.armour);
        const uint32_t damage = static_cast<uint32_t>(c.impact) | static_cast<uint32_t>(c.explosive) << 8 |
                                static_cast<uint32_t>(c.energy) << 16 | static_cast<uint32_t>(c.toxin) << 24;
        b->TakeDamage(damage, 0);
        EXPECT_EQ(250 - b->health_curr, c.loss)
            << c.armour << ": " << c.impact << " " << c.explosive << " " << c.energy << " " << c.toxin;
        g_unitTable.ClearAll();
    }
}

// A destroyed HQ costs its owner 300 on score and kill points, any other
// building 50 (neither below 0); a killer of another, non-neutral player
// gains as much.
TEST_F(BuildingTest, DestructionPointsByKindOfBuilding)
{
    struct Case {
        bool hq;
        int ownerScore;
        int killerOwner;
        int ownerAfter, killerAfter;
    } cases[] = {
        {true, 1000, 2, 700, 1300}, {false, 1000, 2, 950, 1050}, {false, 30, 2, 0, 1050},
        {true, 299, 2, 0, 1300},    {false, 1000, 1, 950, 950},  {false, 1000, 0, 950, -1},
    };
    for (const Case& c : cases) {
        g_unitTable.ClearAll();
        for (int p = 0; p < 3; ++p) {
            g_playerTable[p].score = g_playerTable[p].kill_points = 1000;
            g_playerTable[p].stats[2] = g_playerTable[p].stats[5] = 0;
        }
        g_playerTable[1].score = g_playerTable[1].kill_points = c.ownerScore;
        CBuilding* b = c.hq ? PutHQ(10, 0, 1, 10, 10) : PutBuilding(100, 100);
        PutWarrior(30, c.killerOwner, kTestShotgun, 20, 20);
        PutWarrior(31, 1, kTestShotgun, 24, 20);   // the owner plays on
        for (int k = 0; k < 4; ++k) b->armour[k] = 0;
        b->health_curr = 1;
        b->TakeDamage(5, 30);
        ASSERT_EQ(b->health_curr, 0);
        const bool scores = c.killerOwner != 0 && c.killerOwner != 1;
        EXPECT_EQ(g_playerTable[1].score, c.ownerAfter) << c.hq << " " << c.ownerScore << " " << c.killerOwner;
        EXPECT_EQ(g_playerTable[1].kill_points, c.ownerAfter);
        if (scores) {
            EXPECT_EQ(g_playerTable[c.killerOwner].score, c.killerAfter) << c.hq << " " << c.killerOwner;
            EXPECT_EQ(g_playerTable[c.killerOwner].kill_points, c.killerAfter);
            EXPECT_EQ(g_playerTable[c.killerOwner].stats[2], 1);
        } else {
            EXPECT_EQ(g_playerTable[1].stats[2], 0);   // nobody gains
        }
        EXPECT_EQ(g_playerTable[1].stats[5], 1);
    }
}

}  // namespace
