// Turrets and fixed weapons: one behaviour over the rows below.
#include "families/turrets.h"

#include <algorithm>
#include <deque>
#include <string>

#include "engine/anim_pix.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "engine/strings.h"
#include "families/chassis.h"
#include "modules/module_catalog.h"
#include "modules/module_services.h"
#include "modules/vehicle_fields.h"
#include "units/unit.h"

namespace {

// A vehicle whose mount byte holds this value refuses any turret in Install. Rows must not use it
// as their mountValue, or an active turret would mark its own vehicle as unable to take one.
constexpr uint8_t kNoTurretMount = 255;
// Floor for the launch distance of rows with a nonzero offsetFootprints. A unit of footprint 8
// with a factor of 3 gives 24, which Fire raises to 32.
constexpr int kMinimumLaunchOffset = 32;
// Least reach added for a live target when a row has extendRange, so tiny units still lengthen the
// shot's range by this much.
constexpr int kMinimumTargetReach = 16;
// An energy turret, once armed, fires after this long.
constexpr int kEnergyArmingMs = 500;
// Upper bound when Fire writes power back. The lower bound of 0 in the same clamp is the one that
// matters when a shot costs more than is left.
constexpr int kMaxPower = 999999999;
// Turret pictures: mirrored, played once, frame 0 at rest (13 stored
// directions, frames shared among them).
constexpr int kTurretArtFlags = ANIM_MIRROR_X | ANIM_ONCE | ANIM_REST_FRAME;

// Hits.
constexpr GunHit kTracerHit{0, 0x40, 0, -1, 2, 15, 2500, 5000, {0, 0, 0, 0}};
// Shared by the four laser turrets, so a change here alters the light and heavy models of both
// clans at once. Their differing damage sits in the rows.
constexpr GunHit kLaserHit{10, 0, 12, -1, 0, 15, 2500, 5000, {0, 0, 0, 0}};
// Used as the fire of burning chains in both turret rows that have one. The fixed incendiary
// missile spells out its own values, so an edit here does not reach it.
constexpr GunHit kBurningPatch{16, 0x820, 8, -1, 0, 31, 6000, 15000, {0, 0, 2, 0}};
// Shared by the seeker turret and the fixed seeker launcher. Both rows also set hitOwnerless, so
// these hits are launched with owner 0.
constexpr GunHit kSeekerHit{21, 0x10, 0, 20, 0, 31, 2500, 12000, {0, 25, 0, 0}};
constexpr GunHit kFixedTracerHit{0, 0x40, 0, -1, 2, 15, 2500, 8000, {0, 0, 0, 0}};
// Shared by the single and double fixed flamethrowers. The flamethrower turret carries its own
// literal, so it must be edited separately to stay in step.
constexpr GunHit kFixedFlameHit{15, 0x860, 8, -1, 1, 15, 4000, 10000, {0, 0, 2, 0}};

// Black, for rows whose projectile has an art number. Fire still converts it and passes it on like
// any other colour.
constexpr GunRgb kNone{0, 0, 0};
constexpr GunRgb kPaleYellow{255, 255, 128};
constexpr GunRgb kYellow{255, 255, 0};
constexpr GunRgb kAmber{255, 200, 0};
constexpr GunRgb kRust{200, 100, 0};
constexpr GunRgb kOrange{255, 120, 0};

// Sized like a row's barrel list, but only the first three entries are filled and the rows copy
// just those. A row using it must keep shots at 3, or Fire would launch from entries that were
// left at their defaults.
constexpr GunBarrel kSeekerSalvo[5] = {{102, 100, 0, -10}, {102, 300, 0, 0}, {102, 500, 0, 10}};

// clang-format off
const GunRow kTurrets[] = {
    {.id = 100, .className = "CModHvyMGTurret", .turret = true, .artName = "GTHVYMG.FLC", .clan = 0, .price = 1000, .weight = 30, .range = 320, .interval = 600, .magazine = 250, .reloadCost = 2, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = kPaleYellow, .tail = kAmber, .trail = 3, .radius = 1, .speed = 450, .life = 5000, .accuracy = 6, .damage = {5, 0, 0, 0},
     .shots = 1, .barrel = {{63, 0, 0, 0}}, .hit = kTracerHit},
    {.id = 101, .className = "CModHvyMGTurretDual", .turret = true, .artName = "GTHVYMGE.FLC", .clan = 6, .price = 2000, .weight = 35, .range = 320, .interval = 600, .magazine = 125, .reloadCost = 4, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = kPaleYellow, .tail = kRust, .trail = 3, .radius = 1, .speed = 450, .life = 8000, .accuracy = 6, .damage = {5, 0, 0, 0},
     .shots = 2, .barrel = {{63, 0, 0, 3}, {-1, 100, 0, -3}}, .offsetAim = true, .hit = {0, 0x40, 0, -1, 2, 15, 2500, 8000, {0, 0, 0, 0}}},
    {.id = 105, .className = "CModMinigunTurret", .turret = true, .artName = "GTMINIG.FLC", .clan = 0, .price = 1500, .weight = 45, .range = 384, .interval = 500, .magazine = 240, .reloadCost = 3, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = kPaleYellow, .tail = kAmber, .trail = 3, .radius = 1, .speed = 450, .life = 5000, .accuracy = 6, .damage = {5, 0, 0, 0},
     .shots = 1, .barrel = {{64, 0, 0, 0}}, .hit = kTracerHit},
    {.id = 106, .className = "CModMinigunTurretHD", .turret = true, .artName = "GTMINIGH.FLC", .clan = 0, .price = 1750, .weight = 50, .range = 384, .interval = 550, .magazine = 180, .reloadCost = 4, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = kYellow, .tail = kAmber, .trail = 3, .radius = 1, .speed = 450, .life = 5000, .accuracy = 6, .damage = {6, 0, 0, 0},
     .shots = 1, .barrel = {{66, 0, 0, 0}}, .hit = kTracerHit},
    {.id = 109, .className = "CModShotgunTurret", .turret = true, .artName = "GTSHOTGN.FLC", .clan = 0, .price = 1250, .weight = 50, .range = 320, .interval = 1500, .magazine = 30, .reloadCost = 10, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = {255, 200, 120}, .tail = kOrange, .trail = 5, .radius = 1, .speed = 450, .life = 6000, .accuracy = 8, .damage = {6, 0, 0, 0},
     .shots = 5, .barrel = {{43, 100, 0, 0}, {-1, 150, 0, 0}, {-1, 200, 0, 0}, {-1, 250, 0, 0}, {-1, 300, 0, 0}}, .hit = {0, 0, 0, -1, 0, 15, 2500, 6000, {0, 0, 0, 0}}},
    {.id = 108, .className = "CModGrenadeTurret", .turret = true, .artName = "GTGREND.FLC", .clan = 0, .price = 1800, .weight = 50, .range = 224, .interval = 1500, .magazine = 30, .reloadCost = 10, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 0, .heightSteps = 2, .kind = 5, .art = 38, .flags = 0x82, .head = kNone, .tail = kNone, .trail = 0, .radius = 4, .speed = 200, .life = 10000, .accuracy = 6, .damage = {0, 0, 0, 0},
     .shots = 1, .barrel = {{56, 100, 0, 0}}, .hit = {21, 0x810, 0, 20, 0, 31, 2500, 10000, {15, 15, 0, 0}}},
    {.id = 111, .className = "CModMissileTurret", .turret = true, .artName = "GTMISSL.FLC", .clan = 0, .price = 6000, .weight = 70, .range = 512, .interval = 5000, .magazine = 9, .reloadCost = 200, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 6, .art = 31, .head = kNone, .tail = kNone, .trail = 6, .radius = 12, .speed = 300, .life = 8000, .accuracy = 6, .accuracyMachine = 10, .damage = {50, 50, 0, 0},
     .shots = 1, .barrel = {{105, 50, 0, 0}}, .hit = {4, 0x10, 0, 25, 0, 31, 2500, 10000, {0, 25, 0, 0}}},
    {.id = 112, .className = "CModMissileIncTurret", .turret = true, .artName = "GTMISSL.FLC", .clan = 0, .price = 9000, .weight = 85, .range = 448, .interval = 5000, .magazine = 6, .reloadCost = 200, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 6, .art = 31, .head = kNone, .tail = kNone, .trail = 6, .radius = 12, .speed = 300, .life = 10000, .accuracy = 6, .accuracyMachine = 10, .damage = {0, 25, 25, 0},
     .shots = 1, .barrel = {{92, 0, 0, 0}}, .hit = {4, 0x10, 0, 25, 0, 63, 2000, 10000, {0, 25, 0, 0}}, .chain = GunChain::Burning, .fire = kBurningPatch},
    {.id = 118, .className = "CModCannon50Turret", .turret = true, .artName = "GTCANN50.FLC", .clan = 0, .price = 3250, .weight = 60, .range = 512, .interval = 2500, .magazine = 50, .reloadCost = 10, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 2, .head = kYellow, .tail = kOrange, .trail = 4, .radius = 2, .speed = 440, .life = 7000, .accuracy = 8, .accuracyMachine = 10, .damage = {10, 10, 0, 0},
     .shots = 1, .barrel = {{42, 0, 0, 0}}, .hit = {2, 0x10, 0, 21, 0, 13, 2500, 7000, {0, 10, 0, 0}}},
    {.id = 119, .className = "CModCannon75Turret", .turret = true, .artName = "GTCANN75.FLC", .clan = 0, .price = 4500, .weight = 70, .range = 576, .interval = 3500, .magazine = 40, .reloadCost = 15, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 2, .head = kYellow, .tail = kOrange, .trail = 5, .radius = 2, .speed = 440, .life = 7000, .accuracy = 6, .accuracyMachine = 8, .damage = {15, 15, 0, 0},
     .shots = 1, .barrel = {{50, 0, 0, 0}}, .hit = {4, 0x10, 0, 22, 0, 15, 2500, 7000, {0, 15, 0, 0}}},
    {.id = 120, .className = "CModCannon125Turret", .turret = true, .artName = "GTART125.FLC", .clan = 0, .price = 6500, .weight = 100, .range = 640, .interval = 4000, .magazine = 60, .reloadCost = 25, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 2, .head = {255, 220, 0}, .tail = {240, 80, 0}, .trail = 6, .radius = 2, .speed = 375, .life = 10000, .accuracy = 6, .accuracyMachine = 8, .damage = {30, 20, 0, 0},
     .shots = 1, .barrel = {{45, 0, 0, 0}}, .hit = {4, 0x10, 0, 22, 0, 31, 2500, 10000, {0, 20, 0, 0}}},
    {.id = 128, .className = "CModZerrifaxTurret", .turret = true, .artName = "GTZERFAX.FLC", .clan = 0, .price = 7500, .weight = 65, .range = 448, .interval = 5000, .magazine = -1, .reloadCost = 0, .mountValue = 128, .energyCost = 1000,
     .extendRange = true, .offsetFootprints = 2, .heightSteps = 1, .heightExtra = 4, .kind = 4, .head = {64, 255, 64}, .tail = {0, 160, 0}, .trail = 3, .radius = 1, .speed = 600, .life = 6000, .accuracy = 12, .damage = {0, 100, 50, 0},
     .shots = 1, .barrel = {{120, 100, 0, 0}}, .hit = {10, 0x10, 12, -1, 0, 15, 2500, 6000, {0, 0, 50, 0}}},
    {.id = 138, .className = "CModFlamethrowerTurret", .turret = true, .artName = "WTFLAME.flc", .clan = 6, .price = 1000, .weight = 55, .range = 192, .interval = 3000, .magazine = 30, .reloadCost = 15, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 4, .heightSteps = 2, .kind = 7, .art = 35, .mode = 8, .head = kNone, .tail = kNone, .trail = 9, .radius = 6, .speed = 250, .life = 8000, .accuracy = 10, .damage = {0, 0, 25, 0},
     .shots = 1, .barrel = {{71, 100, 100, 0}}, .hit = {15, 0x860, 8, -1, 1, 15, 4000, 10000, {0, 0, 2, 0}}},
    {.id = 139, .className = "CMod55Drum", .turret = true, .artName = "WE55DRUM.flc", .clan = 6, .price = 2500, .weight = 70, .range = 384, .interval = 4500, .magazine = 12, .reloadCost = 100, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 0, .heightSteps = 2, .kind = 5, .art = 56, .flags = 2, .head = kNone, .tail = kNone, .trail = 0, .radius = 4, .speed = 200, .life = 25000, .accuracy = 6, .damage = {0, 0, 40, 0},
     .shots = 1, .barrel = {{117, 100, 0, 0}}, .hit = {16, 0x820, 8, 25, 0, 31, 6000, 25000, {0, 0, 2, 0}}},
    {.id = 133, .className = "CModEnfLaserTurret", .turret = true, .artName = "ETLASER.FLC", .clan = 1, .price = 3000, .weight = 40, .range = 480, .interval = 2000, .magazine = -1, .reloadCost = 0, .mountValue = 128, .energyCost = 250,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .heightExtra = 8, .kind = 3, .head = {128, 255, 255}, .tail = {0, 128, 128}, .trail = 15, .radius = 1, .speed = 600, .life = 5000, .accuracy = 10, .damage = {0, 0, 25, 0},
     .shots = 1, .barrel = {{79, 0, 0, 0}}, .hit = kLaserHit},
    {.id = 134, .className = "CModEnfLaserTurretHvy", .turret = true, .artName = "ETLASERH.FLC", .clan = 1, .price = 4000, .weight = 50, .range = 480, .interval = 3000, .magazine = -1, .reloadCost = 0, .mountValue = 128, .energyCost = 500,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .heightExtra = 8, .kind = 3, .head = {128, 255, 255}, .tail = {0, 128, 128}, .trail = 20, .radius = 1, .speed = 600, .life = 5000, .accuracy = 10, .damage = {0, 0, 50, 0},
     .shots = 1, .barrel = {{80, 0, 0, 0}}, .hit = kLaserHit},
    {.id = 147, .className = "CModCybLaserTurret", .turret = true, .artName = "CTLASER.FLC", .clan = 4, .price = 4000, .weight = 40, .range = 576, .interval = 2500, .magazine = -1, .reloadCost = 0, .mountValue = 128, .energyCost = 300,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .heightExtra = 8, .kind = 3, .head = {128, 255, 128}, .tail = {0, 128, 0}, .trail = 15, .radius = 1, .speed = 600, .life = 5000, .accuracy = 12, .damage = {0, 0, 30, 0},
     .shots = 1, .barrel = {{79, 0, 0, 0}}, .hit = kLaserHit},
    {.id = 148, .className = "CCModCybLaserTurretHvy", .turret = true, .artName = "CTHLASER.FLC", .clan = 4, .price = 6000, .weight = 50, .range = 576, .interval = 3500, .magazine = -1, .reloadCost = 0, .mountValue = 128, .energyCost = 600,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .heightExtra = 8, .kind = 3, .head = {128, 255, 128}, .tail = {0, 128, 0}, .trail = 20, .radius = 1, .speed = 600, .life = 5000, .accuracy = 12, .damage = {0, 0, 60, 0},
     .shots = 1, .barrel = {{80, 0, 0, 0}}, .hit = kLaserHit},
    {.id = 140, .className = "CModCrossbowTurret", .turret = true, .artName = "ATCROSS.FLC", .clan = 5, .price = 800, .weight = 60, .range = 448, .interval = 2000, .magazine = 50, .reloadCost = 5, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 5, .art = 59, .head = {64, 64, 64}, .tail = {64, 64, 64}, .trail = 3, .radius = 1, .speed = 250, .life = 5000, .accuracy = 8, .damage = {20, 0, 0, 0},
     .shots = 1, .barrel = {{115, 0, 0, 0}}, .hit = {8, 0, 0, -1, 0, 15, 1500, 5000, {0, 0, 0, 0}}},
    {.id = 141, .className = "CModCatapult", .turret = true, .artName = "AECAT.FLC", .clan = 5, .price = 2500, .weight = 75, .range = 384, .interval = 4500, .magazine = 18, .reloadCost = 100, .mountValue = 0,
     .extendRange = true, .offsetFootprints = 2, .heightSteps = 2, .kind = 5, .art = 61, .flags = 2, .mode = 8, .head = kNone, .tail = kNone, .trail = 0, .radius = 4, .speed = 180, .life = 15000, .accuracy = 6, .damage = {0, 0, 0, 0},
     .shots = 1, .barrel = {{117, 200, 0, 0}}, .hit = {4, 0x810, 0, 25, 0, 31, 2000, 15000, {0, 0, 40, 0}}, .chain = GunChain::Burning, .fire = kBurningPatch},
    {.id = 131, .className = "CModSeekerMissileTurret", .turret = true, .artName = "ETSMISS.FLC", .clan = 1, .price = 7500, .weight = 75, .range = 576, .interval = 5000, .magazine = 6, .reloadCost = 200, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 6, .art = 30, .flags = 10, .head = kNone, .tail = kNone, .trail = 6, .radius = 12, .speed = 250, .life = 12000, .accuracy = 8, .damage = {25, 0, 0, 0},
     .shots = 3, .barrel = {kSeekerSalvo[0], kSeekerSalvo[1], kSeekerSalvo[2]}, .offsetHit = true, .hitOwnerless = true, .hit = kSeekerHit},
    {.id = 144, .className = "CModToxicGasTurret", .turret = true, .artName = "DTTOXIC.flc", .clan = 3, .price = 1500, .weight = 65, .range = 192, .interval = 3000, .magazine = 30, .reloadCost = 20, .mountValue = 128,
     .extendRange = true, .offsetFootprints = 4, .heightSteps = 2, .kind = 7, .art = 65, .mode = 12, .head = kNone, .tail = kNone, .trail = 8, .radius = 5, .speed = 250, .life = 8000, .accuracy = 10, .damage = {0, 0, 0, 10},
     .shots = 1, .barrel = {{74, 100, 0, 0}}, .hit = {26, 0x820, 12, -1, 0, 31, 10000, 10000, {0, 0, 0, 3}}},
};

// Same row type as the turrets, with turret false, so Install, Fire and Disarm leave the mount and
// turret picture alone. Fields left out take the defaults of GunRow, which is why mountValue is
// absent. The four machine guns set flashArt, as there is no turret picture to animate when they
// fire.
const GunRow kFixedWeapons[] = {
    {.id = 102, .className = "CModHvyMG", .turret = false, .artName = "", .clan = 0, .price = 750, .weight = 20, .range = 320, .interval = 600, .magazine = 250, .reloadCost = 2,
     .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = kYellow, .tail = kRust, .trail = 3, .radius = 1, .speed = 450, .life = 8000, .accuracy = 6, .damage = {5, 0, 0, 0},
     .shots = 1, .barrel = {{-1, 0, 0, 0}}, .hit = kFixedTracerHit, .flashArt = 39, .flashSound = 63},
    {.id = 103, .className = "CModHvyMGEX", .turret = false, .artName = "", .clan = 0, .price = 875, .weight = 25, .range = 320, .interval = 750, .magazine = 200, .reloadCost = 3,
     .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = kYellow, .tail = kRust, .trail = 3, .radius = 1, .speed = 450, .life = 5000, .accuracy = 6, .damage = {0, 6, 0, 0},
     .shots = 1, .barrel = {{-1, 0, 0, 0}}, .hit = {2, 0, 0, -1, 2, 15, 2500, 5000, {0, 0, 0, 0}}, .flashArt = 39, .flashSound = 67},
    {.id = 104, .className = "CModHvyMGDu", .turret = false, .artName = "", .clan = 0, .price = 1100, .weight = 30, .range = 320, .interval = 650, .magazine = 250, .reloadCost = 4,
     .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = kPaleYellow, .tail = kRust, .trail = 3, .radius = 1, .speed = 450, .life = 8000, .accuracy = 6, .damage = {5, 0, 0, 0},
     .shots = 2, .barrel = {{-1, 0, 0, 10}, {-1, 100, 0, -10}}, .hit = kFixedTracerHit, .flashArt = 40, .flashSound = 63},
    {.id = 107, .className = "CModMinigun", .turret = false, .artName = "", .clan = 0, .price = 1350, .weight = 30, .range = 384, .interval = 500, .magazine = 240, .reloadCost = 3,
     .offsetFootprints = 3, .heightSteps = 1, .kind = 1, .head = kPaleYellow, .tail = kRust, .trail = 3, .radius = 1, .speed = 450, .life = 5000, .accuracy = 6, .damage = {5, 0, 0, 0},
     .shots = 1, .barrel = {{-1, 0, 0, 0}}, .hit = {0, 0x40, 0, -1, 2, 15, 2500, 5000, {0, 0, 0, 0}}, .flashArt = 39, .flashSound = 64},
    {.id = 110, .className = "CModGrenade", .turret = false, .artName = "", .clan = 0, .price = 1350, .weight = 30, .range = 224, .interval = 1500, .magazine = 40, .reloadCost = 10,
     .offsetFootprints = 1, .heightSteps = 2, .kind = 5, .art = 38, .flags = 130, .head = kNone, .tail = kNone, .trail = 0, .radius = 4, .speed = 200, .life = 10000, .accuracy = 6, .damage = {0, 0, 0, 0},
     .shots = 1, .barrel = {{56, 100, 0, 0}}, .hit = {21, 2064, 0, 20, 0, 31, 2500, 10000, {15, 15, 0, 0}}},
    {.id = 113, .className = "CModMissile", .turret = false, .artName = "", .clan = 0, .price = 5000, .weight = 55, .range = 512, .interval = 5000, .magazine = 8, .reloadCost = 200,
     .offsetFootprints = 3, .heightSteps = 1, .kind = 6, .art = 31, .head = kNone, .tail = kNone, .trail = 6, .radius = 12, .speed = 300, .life = 10000, .accuracy = 6, .accuracyMachine = 10, .damage = {50, 50, 0, 0},
     .shots = 1, .barrel = {{105, 0, 0, 0}}, .hit = {4, 16, 0, 25, 0, 31, 2500, 10000, {0, 25, 0, 0}}},
    {.id = 114, .className = "CModMissileInc", .turret = false, .artName = "", .clan = 0, .price = 7500, .weight = 65, .range = 448, .interval = 5000, .magazine = 6, .reloadCost = 200,
     .offsetFootprints = 3, .heightSteps = 1, .kind = 6, .art = 31, .head = kNone, .tail = kNone, .trail = 6, .radius = 12, .speed = 300, .life = 10000, .accuracy = 6, .accuracyMachine = 10, .damage = {0, 25, 25, 0},
     .shots = 1, .barrel = {{92, 0, 0, 0}}, .hit = {4, 16, 0, 25, 0, 63, 2000, 10000, {0, 25, 0, 0}}, .chain = GunChain::Burning, .fire = {16, 2080, 8, -1, 0, 31, 6000, 15000, {0, 0, 2, 0}}},
    {.id = 116, .className = "CModFlamethrower", .turret = false, .artName = "", .clan = 0, .price = 1000, .weight = 30, .range = 160, .interval = 3000, .magazine = 30, .reloadCost = 15,
     .offsetFootprints = 4, .heightSteps = 0, .kind = 7, .art = 35, .mode = 8, .head = kNone, .tail = kNone, .trail = 9, .radius = 6, .speed = 250, .life = 10000, .accuracy = 10, .damage = {0, 0, 25, 0},
     .shots = 1, .barrel = {{71, 0, 50, 0}}, .hit = kFixedFlameHit},
    {.id = 117, .className = "CModFlamethrowerDu", .turret = false, .artName = "", .clan = 0, .price = 2500, .weight = 45, .range = 160, .interval = 5000, .magazine = 20, .reloadCost = 40,
     .offsetFootprints = 4, .heightSteps = 0, .kind = 7, .art = 35, .mode = 8, .head = kNone, .tail = kNone, .trail = 9, .radius = 6, .speed = 250, .life = 10000, .accuracy = 10, .damage = {0, 0, 25, 0},
     .shots = 2, .barrel = {{-1, 200, 100, 10}, {71, 0, 50, -10}}, .offsetAim = true, .hit = kFixedFlameHit},
    {.id = 132, .className = "CModSeekerMissileFF", .turret = false, .artName = "", .clan = 1, .price = 6000, .weight = 55, .range = 512, .interval = 5000, .magazine = 5, .reloadCost = 200,
     .extendRange = true, .offsetFootprints = 3, .heightSteps = 1, .kind = 6, .art = 30, .flags = 10, .head = kNone, .tail = kNone, .trail = 6, .radius = 12, .speed = 250, .life = 12000, .accuracy = 8, .damage = {25, 0, 0, 0},
     .ownHeading = true, .shots = 3, .barrel = {kSeekerSalvo[0], kSeekerSalvo[1], kSeekerSalvo[2]}, .offsetHit = true, .hitOwnerless = true, .hit = kSeekerHit},
};
// clang-format on

constexpr int kTurretCount = static_cast<int>(sizeof kTurrets / sizeof kTurrets[0]);
// Taken from the array itself, so adding a row needs no second edit. RegisterGunModules walks the
// same array.
constexpr int kFixedCount = static_cast<int>(sizeof kFixedWeapons / sizeof kFixedWeapons[0]);

// Owns one behaviour object per row for the life of the program. BindModuleBehaviour is handed raw
// pointers to these objects, so entries must not be erased or moved.
std::deque<GunBehaviour>& Behaviours()
{
    // A deque keeps references to existing elements valid when it grows at the end. A vector could
    // relocate them while registering and leave the earlier pointers dangling. Being local to the
    // function, it is built on first use, whatever the order of static initialisation elsewhere.
    static std::deque<GunBehaviour> behaviours;
    return behaviours;
}

// Turret pictures by catalogue id (one per class, even where two classes
// share a file).
CAnimPix& PictureOf(int typeId)
{
    // Static storage gives each picture a fixed address, which matters because Install hands that
    // address to the vehicle. An id outside the table is clamped to the first or last slot rather
    // than reading past the array.
    static CAnimPix pictures[kModuleTypeCount];
    return pictures[std::clamp(typeId, 0, kModuleTypeCount - 1)];
}

// Tells whether a slot other than self's already carries a turret. Slots are compared by address,
// not by id, so a second turret of the same type in another slot still counts.
bool OtherSlotHasTurret(VehicleFields& v, const CModule& self)
{
    const CModule* slots = v.ModuleSlots();
    // Id 0 marks an empty slot and is tested first, so IsTurretModule is not asked about the
    // behaviour of a slot with nothing in it.
    for (int i = 0; i < kModuleSlots; ++i)
        if (&slots[i] != &self && slots[i].id != 0 && IsTurretModule(slots[i]))
            return true;
    return false;
}

// Turns a hit description into a launch request at the given point. Nothing is launched here: Fire
// passes the result on and keeps the returned id so that effects can be linked through followId.
EffectLaunch HitLaunch(const GunHit& h, MapPoint at, int owner, int followId)
{
    // StandingEffect fills in the position, art and owner, so it has to come first. The
    // assignments below then override its other settings with the row's.
    EffectLaunch e = StandingEffect(at, h.art, owner);
    e.followId = followId;
    e.flags = h.flags;
    e.drawMode = h.mode;
    e.sound = h.sound;
    e.length = h.trail;
    e.radius = h.radius;
    e.life = h.life;
    e.delay = h.delay;
    std::copy(std::begin(h.damage), std::end(h.damage), e.damage);
    return e;
}

// Gives the map shift of a barrel that sits offsetY away from the centre line. The point (0,
// offsetY) is turned about the origin by the unit's heading, so paired barrels with 3 and -3 stay
// on opposite sides whichever way the unit faces.
MapPoint BarrelOffset(int offsetY, int heading)
{
    int x = 0, y = offsetY;
    if (offsetY != 0)
        RotatePointFixed(&x, &y, 0, 0, heading);
    return {x, y};
}

}  // namespace

// The count pointer may be null when the caller wants just the rows. The array is static, so the
// returned pointer stays valid and must not be freed.
const GunRow* TurretRows(int* count)
{
    if (count) *count = kTurretCount;
    return kTurrets;
}

// Same contract as TurretRows: an optional count, and a pointer into static data that the caller
// does not own.
const GunRow* FixedWeaponRows(int* count)
{
    if (count) *count = kFixedCount;
    return kFixedWeapons;
}

// Yields null when the module's behaviour belongs to another family, so callers must test the
// result before asking for its row.
const GunBehaviour* GunOf(const CModule& m) { return dynamic_cast<const GunBehaviour*>(&m.Behaviour()); }

// For guns of this family the row decides, even when its answer is false. Other modules are judged
// by their class, which lets OtherSlotHasTurret notice turrets that are not in these tables.
bool IsTurretModule(const CModule& m)
{
    if (const GunBehaviour* g = GunOf(m))
        return g->Row().turret;
    return m.IsKindOf("CModuleTurret");
}

CAnimPix& TurretPicture(int typeId) { return PictureOf(typeId); }

// Fits the module when on is nonzero and removes it when on is 0. Returns 1 on success and 0 when
// the unit is not a vehicle or the fit is refused. The load is added as the last step, so a
// refusal never leaves weight behind.
int GunBehaviour::Install(CModule& m, CUnit& unit, int on) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!v)
        return 0;
    // Removal undoes what fitting did: picture, mount and weight. It must be paired with an
    // earlier successful fit, since the weight is subtracted without checking that it was ever
    // added.
    if (!on) {
        if (m_row.turret) {
            v->SetTurretArt(nullptr);
            v->TurretMount() = 0;
        }
        v->TurretCounter() = 0;
        AddClampedByte(v->Load(), -m_row.weight);
        return 1;
    }
    if (m_row.turret) {
        // A vehicle takes one turret at most, because it has a single picture, mount byte and
        // animation counter. The slots are searched as well as the picture pointer, since a turret
        // whose picture failed to load leaves that pointer unset.
        if (v->TurretArt() || v->TurretMount() == kNoTurretMount || OtherSlotHasTurret(*v, m))
            return 0;
    } else if (unit.move_mode == MOVE_NONE) {
        // Fixed weapons are refused on units that cannot move. Turrets are not held to this.
        return 0;
    }
    // A unit without a clan takes the weapon's, limited to 0 to 6. A unit that already has one
    // keeps it, so mixed equipment does not change sides.
    if (unit.clan_id == 0)
        unit.clan_id = static_cast<uint8_t>(std::clamp(m_row.clan, 0, 6));
    // An exact fit is allowed: load 70 plus weight 30 passes at capacity 100, while weight 31 is
    // refused.
    if (v->Load() + m_row.weight > v->Capacity())
        return 0;
    if (m_row.turret) {
        CAnimPix& picture = PictureOf(m_row.id);
        // A failed load does not stop the fit. The turret then works without a picture, as the
        // pointer is set only on success.
        if (LoadChassisPicture(picture, m_row.artName, kTurretArtFlags))
            v->SetTurretArt(&picture);
    }
    // m.time is the moment the weapon is next due. An unset module or unit clock starts from the
    // present time, so no stale due time is carried in.
    if (m.time < 1 || unit.last_time < 1)
        m.time = GetModuleServices().GameClock();
    // A module that arrives already active, with rounds or a negative count, gets its range and
    // mount restored here. Activate would not do it, because it turns away modules that are
    // active.
    if (m.count != 0 && m.active == 1) {
        unit.SetWeaponRange(m_row.range);
        if (m_row.turret)
            v->TurretMount() = static_cast<uint8_t>(m_row.mountValue);
    }
    // Trims a count above what this module may hold. Smaller counts are left as they are, so a
    // part-used magazine is not refilled by fitting it.
    if (GetMaxCount(m) < m.count)
        m.count = GetMaxCount(m);
    AddClampedByte(v->Load(), m_row.weight);
    return 1;
}

// Makes this the vehicle's armed weapon and starts its first wait. Returns 1 only when it becomes
// active through this call; an empty or already active module gives 0.
int GunBehaviour::Activate(CModule& m, CUnit& unit) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!v || m.count == 0 || m.active)
        return 0;
    const bool energy = m_row.energyCost > 0;
    // Arming an energy weapon needs the full cost of a shot, stricter than Fire, which goes ahead
    // with any power left. With a cost of 1000, a vehicle holding 999 cannot arm it. Magazine
    // weapons need a positive count.
    if (energy ? v->Power() >= m_row.energyCost : m.count > 0) {
        // The other weapons are stood down before the range and mount are written. Disarming a gun
        // sets the unit's range to 0 and clears the mount, so doing this later would wipe the
        // values set below.
        DeactivateWeaponModules(unit, v->ModuleSlots());
        unit.SetWeaponRange(m_row.range);
        if (m_row.turret)
            v->TurretMount() = static_cast<uint8_t>(m_row.mountValue);
        m.active = 1;
        // The first shot is not immediate. An energy weapon waits 500 ms, while a magazine weapon
        // waits its whole interval, so the missile turret needs 5000 ms before it can fire.
        m.time = GetModuleServices().GameClock() + (energy ? kEnergyArmingMs : m_row.interval);
    } else {
        v->TurretCounter() = 0;
        m.active = 0;
    }
    return m.active == 1 ? 1 : 0;
}

// Common path for Deactivate and for Fire when power or rounds run out. The early return matters:
// range and mount belong to the vehicle, and an idle module must not clear what another active
// weapon has set there.
int GunBehaviour::Disarm(CModule& m, CUnit& unit, VehicleFields& v) const
{
    if (!m.active)
        return 0;
    unit.SetWeaponRange(0);
    if (m_row.turret)
        v.TurretMount() = 0;
    v.TurretCounter() = 0;
    m.active = 0;
    return 1;
}

// Returns 1 only if the module was active. A unit that is not a vehicle has nothing to stand down
// and gives 0.
int GunBehaviour::Deactivate(CModule& m, CUnit& unit) const
{
    VehicleFields* v = AsVehicle(unit);
    return v ? Disarm(m, unit, *v) : 0;
}

// Runs the firing animation of turrets and does nothing for fixed weapons. It always returns 1.
// Firing itself is left to Fire, so this can be called every tick.
int GunBehaviour::Update(CModule& m, CUnit& unit, int now, float dt) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!m_row.turret || !v)
        return 1;
    int32_t& counter = v->TurretCounter();
    // While the weapon waits for its next shot, a counter above 0 is advanced. It stays at 0
    // during the arming wait, since only Fire sets it to 1, so the turret rests until it has
    // fired. Once the shot is due or the module is inactive, the counter returns to the rest
    // frame.
    if (m.active && m.time > now) {
        if (counter > 0)
            AdvanceAnimationCounter(counter, static_cast<double>(dt) * 1000.0);
    } else {
        counter = 0;
    }
    return 1;
}

// Launches the hits first, then the shots that lead to them, then an optional flash, and finally
// charges for the volley and sets the next due time. Returns 0 with nothing launched or spent when
// a check fails, and 1 once the volley is away.
int GunBehaviour::Fire(CModule& m, CUnit& unit, int mode, int now) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!v || (mode != 0 && mode != 1) || m.active != 1 || m.count == 0 || !ModuleReadyToFire(m, now))
        return 0;
    const bool energy = m_row.energyCost > 0;
    // One point of power is enough here. A shot costing 250 still goes off with 40 left, and the
    // charge below then stops at 0 and disarms the weapon.
    if (energy && v->Power() < 1)
        return 0;
    // The held target may be coded rather than a plain position: x of -2 means that y names a
    // unit. ResolvePoint turns it into map coordinates, and x of -1 in the result means there is
    // nothing to aim at. Both forms are needed further down.
    const MapPoint held = unit.GetTarget();
    const MapPoint aim = unit.ResolvePoint(held.x, held.y);
    if (aim.x == -1)
        return 0;
    ModuleServices& services = GetModuleServices();
    // The bound of 5 matches the local arrays and the barrel list, so a larger value in a row
    // cannot run past them. At least one shot is launched.
    const int shots = std::clamp(m_row.shots, 1, 5);
    const int heading = unit.GetHeading();

    // Hits, one per shot (a burning chain: the fire, then the explosion
    // that starts it).
    int hitIds[5] = {};
    // Kept for the second loop, where rows with offsetAim send each shot to the same shifted point
    // as its hit.
    MapPoint aims[5];
    for (int i = 0; i < shots; ++i) {
        const MapPoint off = BarrelOffset(m_row.barrel[i].offsetY, heading);
        // Either flag shifts the hits, but only offsetAim also shifts where the shots go. The dual
        // machine gun thus fires two parallel lines, while the seekers all go for the held target
        // and just their hits are spread.
        const bool moved = m_row.offsetAim || m_row.offsetHit;
        aims[i] = moved ? MapPoint{aim.x + off.x, aim.y + off.y} : aim;
        int followId = 0;
        // The fire is launched before the explosion because the explosion needs its id. The links
        // then run from shot to explosion to fire.
        if (m_row.chain == GunChain::Burning)
            followId = services.LaunchEffect(HitLaunch(m_row.fire, aims[i], unit.id, 0));
        // With hitOwnerless the hit carries owner 0, while the shot that leads to it still names
        // the firing unit.
        hitIds[i] = services.LaunchEffect(HitLaunch(m_row.hit, aims[i], m_row.hitOwnerless ? 0 : unit.id, followId));
    }

    // The unit's current range is the base, which Activate took from the row. With extendRange a
    // live target adds its footprint, at least 16: range 320 becomes 336 against a footprint of 10
    // and 344 against 24. Aiming at bare ground adds nothing.
    int range = unit.GetWeaponRange();
    if (m_row.extendRange)
        if (const int targetId = IsLiveUnit(held.x, held.y))
            if (const CUnit* target = services.UnitInSlot(targetId))
                range += std::max<int>(target->footprint, kMinimumTargetReach);
    // A factor of 0 means launching from the centre and skips the minimum of 32. Otherwise a
    // footprint of 16 with a factor of 3 gives 48.
    const int offset = m_row.offsetFootprints > 0
                           ? std::max(m_row.offsetFootprints * unit.footprint, kMinimumLaunchOffset)
                           : 0;
    MapPoint muzzle = unit.ResolvePoint(unit.pos.x, unit.pos.y);
    // Subtracting from y lifts the launch point up the map. For a laser turret on a unit of height
    // 20, one step plus 8 extra gives 28.
    muzzle.y -= m_row.heightSteps * unit.GetHeight() + m_row.heightExtra;
    int accuracy = m_row.accuracy;
    // Some rows have a second accuracy for targets that are units but not warriors. The 75 cannon
    // uses 8 against those and 6 against warriors or a point on the ground. Rows that leave
    // accuracyMachine at 0 use one value throughout.
    if (m_row.accuracyMachine > 0 && held.x == -2 && !IsUnitOfKind(services.UnitInSlot(held.y), UnitKind::Warrior))
        accuracy = m_row.accuracyMachine;

    for (int i = 0; i < shots; ++i) {
        const GunBarrel& b = m_row.barrel[i];
        const MapPoint off = BarrelOffset(b.offsetY, heading);
        EffectLaunchEx shot;
        shot.sourceX = muzzle.x + off.x;
        shot.sourceY = muzzle.y + off.y;
        // Without offsetAim the target is passed on in its held form, so a reference to a unit is
        // not flattened into the spot where it stood. With offsetAim it is a fixed map point.
        const MapPoint to = m_row.offsetAim ? aims[i] : held;
        shot.targetX = to.x;
        shot.targetY = to.y;
        shot.offset = offset;
        shot.range = range;
        shot.kind = m_row.kind;
        shot.art = m_row.art;
        // Ties this shot to the hit launched for the same barrel, which is why all the hits had to
        // exist before this loop.
        shot.followId = hitIds[i];
        shot.owner = unit.id;
        shot.flags = m_row.flags;
        shot.drawMode = m_row.mode;
        shot.sound = b.sound;
        shot.colour = MakePixel16(m_row.head.r, m_row.head.g, m_row.head.b);
        shot.trailColour = MakePixel16(m_row.tail.r, m_row.tail.g, m_row.tail.b);
        shot.length = m_row.trail;
        shot.radius = m_row.radius;
        shot.speed = m_row.speed;
        shot.life = m_row.life;
        // Barrels fire in sequence through their delays, and a spread adds a random part to that.
        // Without spread no random number is drawn.
        shot.delay = b.delay + (b.spread > 0 ? services.Random(b.spread) : 0);
        shot.accuracy = accuracy;
        std::copy(std::begin(m_row.damage), std::end(m_row.damage), shot.damage);
        // Rows without ownHeading pass -1 in place of the unit's heading. Only the fixed seeker
        // launcher sets the flag.
        shot.heading = m_row.ownHeading ? heading : -1;
        services.LaunchEffectEx(shot);
    }

    // One flash per volley, even for the two-barrelled machine gun.
    if (m_row.flashArt != 0) {
        EffectLaunch flash = StandingEffect(aim, m_row.flashArt, unit.id);
        // Overwrites the position from StandingEffect with a unit reference, using the same -2
        // code as held targets, so the flash belongs to the firing unit rather than to the aim
        // point.
        flash.sourceX = -2;
        flash.sourceY = unit.id;
        flash.flags = 8;
        flash.sound = m_row.flashSound;
        flash.radius = 15;
        flash.life = 2000;
        flash.delay = 0;
        services.LaunchEffect(flash);
    }

    if (energy) {
        // The cost may exceed what is left, so the result is held at 0 rather than going negative.
        v->Power() = std::clamp(v->Power() - m_row.energyCost, 0, kMaxPower);
        if (v->Power() < 1)
            Disarm(m, unit, *v);
    } else {
        // A volley uses one round however many shots it launches, so the shotgun turret's five
        // pellets take its count from 30 to 29. At 0 the weapon is disarmed and Activate refuses
        // it until it has rounds again.
        m.count = std::clamp(m.count - 1, 0, 255);
        if (m.count < 1)
            Disarm(m, unit, *v);
    }
    // Starts the animation that Update advances. It has to follow the block above, since Disarm
    // sets the counter back to 0.
    if (m_row.turret)
        v->TurretCounter() = 1;
    // Counted from this shot and not from the earlier due time, so a weapon that sat ready for a
    // while does not fire a burst to catch up.
    m.time = now + m_row.interval;
    return 1;
}

// Shows the catalogue name, followed by the rounds left when there are some, as in a name with
// [250] after it. Energy weapons have a magazine of -1, so they show the name alone.
int GunBehaviour::DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const
{
    std::string text = g_moduleCatalog.Entry(m.id).name;
    if (m.count >= 1)
        text = FormatString("%s  [%d]", text.c_str(), m.count);
    return DrawChassisStatusText(m, box, text);
}

// Energy weapons draw on the vehicle's power and hold no rounds, so there is nothing to add and
// the answer is 0. Magazine weapons use the common rule of the base class.
int GunBehaviour::AddCount(CModule& m) const
{
    if (m_row.energyCost > 0)
        return 0;
    return ModuleBehaviour::AddCount(m);
}

// Empties the picture shared by every turret of this type, not one module's own copy. The picture
// object itself stays in place, so pointers held by vehicles do not dangle. Fixed weapons have no
// picture to release.
void GunBehaviour::ReleaseArt(const CModule&) const
{
    if (m_row.turret)
        PictureOf(m_row.id).Empty();
}

// Creates and binds a behaviour for each row of both tables. Meant to run once, before gun modules
// are used: a second call would append another full set of behaviours, as nothing clears the
// earlier ones.
void RegisterGunModules()
{
    // The behaviour is stored first and its address taken from the deque, so the catalogue gets
    // the lasting object and not a temporary. The class name is the key, so it must match the
    // catalogue's spelling exactly, and the magazine size goes along with it.
    auto bind = [](const GunRow& row) {
        Behaviours().emplace_back(row);
        BindModuleBehaviour(row.className, &Behaviours().back(), row.magazine);
    };
    for (const GunRow& row : kTurrets) bind(row);
    for (const GunRow& row : kFixedWeapons) bind(row);
}
