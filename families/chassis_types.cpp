// The chassis classes of the "CModuleChassis" family: one row each, with
// how each bursts when its vehicle is destroyed.
#include "families/chassis.h"

#include <iterator>

namespace {

using K = ChassisKind;

// Death variants.
constexpr ChassisDeath kBase{};
// Designated initialisers name only what differs from the defaults in ChassisDeath, so changing a
// default there changes every variant that leaves the field out. This one keeps impact 0, speed
// 200 and delay 250.
constexpr ChassisDeath kFour37{.pieces = 4, .randomArt = true};
// With randomArt each piece takes a third draw after its two offsets, so three pieces use nine
// draws of the shared generator. Changing pieces or randomArt shifts the draws that follow, so
// every peer must run with the same values.
constexpr ChassisDeath kThree37Hard{.pieces = 3, .randomArt = true, .impact = 10};
// The art is fixed at the default 36 here, so no piece draws between 36 and 37.
constexpr ChassisDeath kThreeHard{.pieces = 3, .impact = 10};
constexpr ChassisDeath kFourHard{.pieces = 4, .impact = 10};
// The pieces fly slower and start sooner than by default: speed 150 instead of 200, after 100 ms
// instead of 250.
constexpr ChassisDeath kHardpoint{.pieces = 3, .impact = 10, .debrisSpeed = 150, .debrisDelay = 100};
constexpr ChassisDeath kMotorhome{.pieces = 4, .randomArt = true, .impact = 10};
// Impact 15 per piece is the highest in this table; the other variants deal 10 or 0.
constexpr ChassisDeath kMonster{.pieces = 3, .randomArt = true, .impact = 15};
// debrisArt counts only because randomArt stays false; turning that on would give art 36 or 37 in
// place of 62. The blast picture is replaced too, while its sound stays 22.
constexpr ChassisDeath kRaptor{.pieces = 3, .debrisArt = 62, .blastArt = 13};
constexpr ChassisDeath kBeast{.pieces = 4, .debrisArt = 62};
// Two pieces is the smallest burst in this table.
constexpr ChassisDeath kBug{.pieces = 2, .randomArt = true};
// A truck's blast deals its damage at the start.
constexpr ChassisDeath kTruck{.pieces = 4, .randomArt = true, .blastFlags = 0x10};

// id, class, picture, tribe, price, hero, female, move mode, turn rate,
// footprint, health, capacity, weight, power capacity, view, turret mount,
// truck, engine power, top speed, resistances (impact, explosive, energy,
// toxin), passengers, behaviour, death.
constexpr ChassisRow kChassis[] = {
    {1, "CModSedan", "GCSEDAN.FLC", 0, 6000, 0, 0, 2, 160, 16, 180, 120, 50, 8000, 6, 1, 0, 5000, 70, {25, 25, 20, 10}, 3, K::Plain, kBase},
    {2, "CModSimpleVan", "GCVANT.FLC", 0, 10000, 0, 0, 2, 150, 16, 210, 170, 75, 10000, 7, 1, 0, 4500, 60, {25, 25, 20, 10}, 6, K::Plain, kFour37},
    {3, "CModRallyPickup", "GCPICKUP.FLC", 0, 8500, 0, 0, 6, 160, 16, 170, 145, 65, 7500, 7, 1, 0, 5000, 65, {25, 25, 20, 10}, 2, K::Plain, kThree37Hard},
    {4, "CModHardenedGunPlace", "GCHMOUNT.FLC", 0, 5000, 0, 0, 255, 0, 16, 250, 140, 20, 15000, 8, 1, 0, 0, 0, {35, 30, 30, 40}, 0, K::GunPlace, kHardpoint},
    {5, "CModTripodGunPlace", "GCSMOUNT.FLC", 0, 2500, 0, 0, 255, 0, 16, 200, 140, 20, 10000, 8, 1, 0, 0, 0, {15, 15, 15, 30}, 0, K::GunPlace, kThreeHard},
    {9, "CModTrike", "BCTRIKE.FLC", 2, 9000, 0, 0, 2, 220, 16, 150, 90, 45, 6000, 6, 1, 0, 3000, 70, {20, 20, 15, 10}, 0, K::Plain, kBase},
    {10, "CModBikerHero", "BCHERO.FLC", 2, -20000, 1, 0, 2, 220, 16, 190, 95, 40, 6000, 8, 1, 0, 3500, 85, {75, 75, 65, 50}, 0, K::Plain, kBase},
    {11, "CModSuperBike", "ECRSBIKE.FLC", 1, 9000, 0, 0, 2, 240, 0, 150, 70, 30, 7500, 7, 1, 0, 3000, 95, {25, 25, 15, 15}, 1, K::Plain, kBase},
    {12, "CModSportyCar", "ECSQUAD.FLC", 1, 11000, 0, 0, 2, 170, 16, 180, 100, 50, 7500, 7, 1, 0, 4500, 90, {30, 30, 20, 15}, 3, K::Plain, kBase},
    {13, "CModAssaultVan", "ECAAVAN.FLC", 1, 20000, 0, 0, 6, 140, 16, 220, 170, 80, 10000, 7, 1, 0, 4500, 60, {35, 35, 25, 25}, 5, K::Plain, kBase},
    {14, "CModAntiMine", "ECAMINE.FLC", 1, 15000, 0, 0, 6, 130, 16, 250, 170, 120, 10000, 5, 0, 0, 5000, 40, {40, 40, 40, 30}, 2, K::Plain, kBase},
    {15, "CModEnfHeroVan", "ECHERO.flc", 1, -25000, 1, 0, 6, 150, 16, 240, 160, 80, 12000, 8, 1, 0, 5500, 65, {80, 70, 75, 75}, 5, K::Plain, kBase},
    {16, "CModPacer", "WCPACER.flc", 6, 5000, 0, 0, 2, 170, 16, 140, 100, 50, 3500, 6, 1, 0, 3500, 60, {25, 25, 20, 10}, 2, K::Plain, kBase},
    {17, "CModRV", "WCRV.flc", 6, 15000, 0, 0, 2, 130, 16, 250, 200, 130, 10000, 7, 1, 0, 4500, 50, {25, 25, 20, 10}, 8, K::Plain, kMotorhome},
    {18, "CModDozer", "WCAMINE.FLC", 6, 12000, 0, 0, 6, 130, 16, 250, 170, 120, 10000, 5, 0, 0, 5000, 40, {40, 40, 40, 25}, 1, K::Plain, kBase},
    {20, "CModMonsterTruck", "WCMTRUCK.flc", 6, -20000, 1, 0, 6, 170, 16, 250, 170, 80, 10000, 8, 1, 0, 6000, 60, {60, 60, 45, 45}, 2, K::Plain, kMonster},
    {21, "CModBipedDino", "AC2DINO.FLC", 5, 4500, 0, 1, 3, 250, 16, 130, 130, 100, 7500, 6, 0, 0, 6000, 65, {15, 15, 10, 5}, 0, K::RaptorRider, kRaptor},
    {22, "CMod4LegDino", "AC4DINO.FLC", 5, 8500, 0, 1, 3, 160, 16, 200, 185, 100, 5000, 7, 1, 0, 6000, 55, {25, 25, 20, 10}, 0, K::Plain, kBeast},
    {24, "CMod4LegLargeDino", "ACLDINO.FLC", 5, -25000, 1, 1, 3, 170, 16, 240, 200, 110, 9000, 8, 1, 0, 6500, 60, {65, 65, 50, 60}, 0, K::Plain, kBeast},
    {25, "CModBugCar", "DCBUGCAR.FLC", 3, 5000, 0, 0, 2, 160, 16, 160, 110, 70, 5000, 6, 1, 0, 3500, 55, {25, 25, 15, 100}, 2, K::Plain, kBug},
    {26, "CModSemiCab", "DCSEMI.FLC", 3, 11000, 0, 0, 2, 140, 16, 200, 180, 100, 8000, 7, 1, 0, 4000, 55, {35, 35, 25, 100}, 1, K::Plain, kFour37},
    {27, "CModLuxoCar", "DCLXCAR.FLC", 3, 9000, 0, 0, 2, 150, 16, 170, 165, 90, 10000, 7, 1, 0, 4000, 60, {25, 25, 15, 100}, 3, K::Plain, kFour37},
    {28, "CModHearse", "DCHEARS.FLC", 3, -40000, 0, 0, 2, 160, 16, 240, 155, 80, 10000, 8, 1, 0, 4500, 65, {65, 65, 55, 100}, 4, K::Plain, kFour37},
    {29, "CModBipedalWalker", "CC2WALK.FLC", 4, 10000, 0, 0, 3, 230, 16, 180, 110, 65, 6000, 6, 1, 0, 4000, 65, {30, 30, 25, 25}, 1, K::Plain, kThreeHard},
    {30, "CModArmoredCar", "CCARMCAR.FLC", 4, 15000, 0, 0, 2, 130, 16, 240, 155, 65, 10000, 6, 1, 0, 5000, 55, {35, 35, 25, 25}, 3, K::Plain, kThree37Hard},
    {31, "CModCyTank", "CCTANK.FLC", 4, 25000, 0, 0, 1, 180, 16, 250, 200, 100, 12000, 6, 1, 0, 5000, 45, {45, 45, 40, 40}, 2, K::Plain, kFourHard},
    {32, "CMod6LegWalker", "CC6WALK.FLC", 4, -30000, 1, 0, 3, 170, 16, 250, 200, 100, 15000, 8, 1, 0, 5500, 50, {70, 60, 50, 65}, 2, K::Plain, kFourHard},
    {33, "CModTruckBuilding", "GCCTRUCK.FLC", 0, -10000, 0, 0, 2, 130, 16, 250, 250, 250, 20000, 5, 0, 1, 8000, 35, {40, 30, 30, 20}, 0, K::Truck, kTruck},
    {34, "CModTruckDelivery", "GCDTRUCK.FLC", 0, -10000, 0, 0, 2, 130, 16, 250, 250, 250, 20000, 5, 0, 1, 8000, 35, {40, 30, 30, 20}, 0, K::Truck, kTruck},
};

}  // namespace

// Hands out the table itself, not a copy. It is constant data that lives as long as the program,
// so callers may keep the pointer and must not free it.
const ChassisRow* ChassisRows(int* count)
{
    // A caller that needs only the rows may pass null. The size comes from the array, so a new row
    // needs no count changed here.
    if (count)
        *count = static_cast<int>(std::size(kChassis));
    return kChassis;
}

// Classes are bound by className, so that text must match the registry's name for the class. Each
// behaviour keeps a reference to its row, which is why the rows must be static data and not
// temporaries. Call this once: ChassisBehaviourFor makes a new behaviour at every call.
void RegisterChassisModules()
{
    // A chassis never runs out: count -1.
    for (const ChassisRow& row : kChassis)
        BindModuleBehaviour(row.className, &ChassisBehaviourFor(row), -1);
    // Ids 6, 7, 8 and 23 have no row above and are bound here from their own table. Their counts
    // differ as well: the two bikes get magazines of 50 and 100, the two flyers -1.
    RegisterOwnChassisModules();
}
