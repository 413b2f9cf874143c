/*
 * Builds the stock unit designs from tables of module numbers and stores them as design files.
 * BuildStockDesigns walks the tribe table: each module list goes through MakeUnit, which picks the
 * unit class, fits the modules and checks the result. The three computer series are then sorted by
 * price and numbered, while the human designs take their names from the module catalogue and the
 * buildings are created by class name. WriteStockDesigns opens the design folder scope first, then
 * saves and records what was built. The faction names and the catalogue have to be loaded before
 * names are made, which PrepareTables does once.
 */
#include "tools/stock_designs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "engine/archive.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "tools/data_set_claim.h"
#include "units/roster.h"
#include "units/unit.h"
#include "units/unit_design.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace datagen {
namespace {

// Module types by name, for the tables below.
enum : int {
    // Chassis.
    Sedan = 1, Van = 2, Pickup = 3, Hardpoint = 4, Tripod = 5,
    // The enum is unscoped over int, so these names go straight into a list of module numbers
    // without a cast.
    WolfBike = 6, Sidecar = 7, Gyro = 8, Trike = 9,
    Cycle = 11, SquadCar = 12, AssaultVan = 13, AntiMine = 14,
    Pacer = 16, Motorhome = 17, Dozer = 18,
    Raptor = 21, Trikos = 22, Dactyl = 23,
    BugCar = 25, SemiCab = 26, LuxuryCar = 27,
    Walker = 29, ArmoredCar = 30, Tank = 31,
    // Turrets.
    MgTurret = 100, DualMgTurret = 101, MinigunTurret = 105, HdMinigunTurret = 106, GrenadeTurret = 108,
    ShotgunTurret = 109, MissileTurret = 111, Gun50 = 118, Gun75 = 119, Howitzer = 120,
    SeekerTurret = 131, LaserTurret = 133, HeavyLaserTurret = 134, FlameTurret = 138, FlameDrum = 139,
    CrossbowTurret = 140, Catapult = 141, GasTurret = 144, CyborgLaser = 147, CyborgHeavyLaser = 148,
    // Fixed weapons.
    Mg = 102, DualMg = 104,
    // Droppers and mine layers.
    ApMine = 121, AvMine = 122, OilDropper = 129, GasDropper = 143,
    // Armour and add-ons.
    Plasmet = 200, Crysteel = 202, DiaWeave = 203, LightSuspension = 206, Supercharger = 208, Sensors = 210,
    // VehicleStealth (214) is a different module from the StealthField (437) that warriors carry;
    // the switching on in MakeUnit looks for StealthField alone.
    SensorTurret = 212, ForceShield = 213, VehicleStealth = 214, Ammo = 215,
    // Warrior kinds.
    CivShotgun = 300, CivHandgun = 301, CivSmg = 302, CivChainsaw = 303,
    // Warrior kinds start at 300, and both MakeUnit and HumanName tell a warrior from a vehicle by
    // that bound. A chassis numbered 300 or more would be built as a warrior.
    BikerHandgun = 310, BikerShotgun = 311, BikerSmg = 312, BikerFlamer = 313, BikerBazooka = 314,
    EnfLaserPistol = 316, EnfLaserRifle = 317, EnfStunCannon = 318, EnfMissile = 319, EnfGravPistol = 320,
    TrashBubba = 322, TrashRifle = 323, TrashFlamer = 324, TrashBazooka = 325,
    AmaCrossbow = 327, AmaSword = 328, AmaArrow = 329, AmaStaff = 330,
    CultSaw = 332, CultMg = 333, CultFlamer = 334, CultAutoGun = 335, CultMissile = 336, CultGasser = 337,
    CybSword = 339, CybArmGun = 340, CybAutoGun = 341, CybCannon = 342,
    ExplodaPig = 344,
    // Carried equipment.
    FragGrenade = 400, HeGrenade = 401, PowerCell = 404, StunGrenade = 417, ToxicGrenade = 419,
    // Carried equipment also lies above 300, so it must never stand first in a list: {MedKit}
    // would pass the warrior test with 434 although it names no warrior kind.
    FlameGrenade = 420, MedKit = 434, AutoHeal = 435, NetGrenade = 440,
    // Mines, bombs, armour, devices and drugs.
    MineDetector = 405, ApMineKit = 406, AvMineKit = 407, SensorKit = 408, ArmorVest = 412, Duraweave = 413, Subdermal = 415,
    Durasheath = 416, IncendMineKit = 423, NukeMineKit = 424, FloatMineKit = 425, TimeBomb = 428, TimeNuke = 429, AntiToxin = 433,
    Shield = 436, StealthField = 437, NeuralEnhancer = 439, TigerRoot = 441, Talisman = 442, Amulet = 443,
};

using Modules = std::vector<int>;

// A tribe's three series for the computer players; each is sorted by
// price when written, so the order here does not matter (the last three
// attackers and nine scouts cost more than the ones before them, which
// keeps the numbers of those).
struct TribeSeries {
    // Index into g_factionNames, which gives the folder of the three series and the prefix of the
    // human designs. Tribe 0 has a folder like the others but adds no prefix.
    int tribe;
    // The position after sorting becomes the file number, so adding, removing or repricing an
    // entry can shift the numbers of the dearer ones.
    std::vector<Modules> attack;   // 15, armed and mobile
    // Gun places start with Tripod (5) or Hardpoint (4), numbers below 300, so they are built as
    // vehicles like the mobile designs.
    std::vector<Modules> defend;   // 10, sturdy warriors and gun places
    // The same modules may appear in several lists, as {Cycle, Mg} does for tribe 1, because the
    // folder and stem keep the names apart.
    std::vector<Modules> scout;    // 15, quick and light
    // Not sorted and not numbered: these keep their table order and are named from their modules,
    // so two entries that differ only in modules the name leaves out would collide.
    std::vector<Modules> humans;   // the tribe's part of the human build list
};

// Hands out the one shared table. It is built on the first call and stays alive until the program
// ends, so callers may hold the reference.
const std::vector<TribeSeries>& Series()
{
    // Each entry is filled by position: tribe, attack, defend, scout, humans. The four lists have
    // the same type, so swapping two of them still compiles and simply stores the designs under
    // the wrong names. The order of the tribes here is also the order in which their designs are
    // written.
    static const std::vector<TribeSeries> series = {
        {0,
         {{CivHandgun}, {CivShotgun}, {CivSmg}, {CivChainsaw, MedKit, ArmorVest}, {CivSmg, FragGrenade, SensorKit}, {CivShotgun, HeGrenade},
          {Sedan, MgTurret}, {Pickup, MinigunTurret}, {Sedan, ShotgunTurret, Mg}, {Van, Gun50}, {Pickup, GrenadeTurret, Mg, Plasmet},
          {Van, Gun75, Plasmet, Ammo}, {Van, Gun75, Crysteel, Supercharger}, {Van, MissileTurret, Plasmet, Ammo},
          {Van, MissileTurret, Plasmet, Supercharger}},
         {{CivHandgun, MedKit, FloatMineKit}, {CivShotgun, FragGrenade, ApMineKit}, {CivSmg, MedKit, AntiToxin}, {Tripod, MgTurret}, {Tripod, MinigunTurret},
          {Hardpoint, ShotgunTurret}, {Hardpoint, Gun50}, {Hardpoint, Gun75}, {Van, HdMinigunTurret, ApMine}, {Hardpoint, Howitzer}},
         {{CivHandgun}, {CivSmg}, {Sedan}, {Sedan, Mg, LightSuspension}, {Pickup, Sensors}, {Pickup, MgTurret, Sensors},
          {Pickup, MgTurret, Sensors, LightSuspension}, {Pickup, MgTurret, Sensors, Supercharger}, {Pickup, MinigunTurret, Sensors},
          {Pickup, MinigunTurret, Sensors, LightSuspension}, {Pickup, ShotgunTurret, Sensors, Supercharger}, {Van, Sensors, LightSuspension},
          {Pickup, MinigunTurret, Sensors, Supercharger}, {Van, MgTurret, Sensors}, {Van, SensorTurret, Sensors}},
         {{Sedan, MgTurret}, {Van, MinigunTurret}, {Pickup, ShotgunTurret, Mg}, {Van, MissileTurret}, {Tripod, MgTurret},
          {Hardpoint, Gun50}, {Van, SensorTurret, Sensors}, {Pickup, ApMine, Plasmet}, {Van, Gun50, Crysteel, Ammo}}},
        {1,
         {{EnfLaserPistol}, {EnfLaserRifle}, {EnfGravPistol}, {EnfStunCannon}, {EnfLaserRifle, PowerCell, Subdermal}, {EnfMissile},
          {EnfLaserPistol, StunGrenade, AutoHeal}, {Cycle, Mg}, {SquadCar, LaserTurret}, {SquadCar, MgTurret, Mg},
          {AssaultVan, HeavyLaserTurret, ForceShield}, {AssaultVan, SeekerTurret}, {AssaultVan, HeavyLaserTurret, ForceShield, Ammo},
          {AssaultVan, HeavyLaserTurret, ForceShield, Plasmet}, {AssaultVan, MissileTurret, ForceShield}},
         {{EnfLaserPistol, PowerCell}, {EnfLaserRifle, AutoHeal, Shield}, {EnfStunCannon, StunGrenade}, {EnfMissile, PowerCell, Subdermal},
          {Tripod, LaserTurret}, {Hardpoint, HeavyLaserTurret}, {Hardpoint, SeekerTurret}, {AssaultVan, LaserTurret, Mg},
          {AntiMine, DualMg, ApMine}, {Hardpoint, Howitzer}},
         {{EnfLaserPistol}, {EnfGravPistol}, {Cycle}, {Cycle, Mg}, {SquadCar, Sensors}, {SquadCar, LaserTurret, Sensors},
          {SquadCar, LaserTurret, Sensors, Supercharger}, {AssaultVan, Sensors, LightSuspension}, {AssaultVan, Sensors, Supercharger},
          {AssaultVan, MgTurret, Sensors}, {AssaultVan, MgTurret, Sensors, Supercharger}, {AssaultVan, MinigunTurret, Sensors},
          {AssaultVan, SensorTurret, Sensors}, {AssaultVan, LaserTurret, Sensors}, {AssaultVan, LaserTurret, Sensors, Supercharger}},
         {{EnfLaserPistol}, {EnfLaserRifle, PowerCell, Shield}, {EnfStunCannon}, {EnfMissile}, {EnfGravPistol}, {Cycle, Mg},
          {SquadCar, LaserTurret}, {AssaultVan, HeavyLaserTurret, ForceShield}, {AntiMine, DualMg}}},
        {2,
         {{BikerHandgun}, {BikerShotgun}, {BikerSmg, NeuralEnhancer}, {BikerFlamer}, {BikerShotgun, FragGrenade, TimeBomb}, {BikerBazooka}, {WolfBike},
          {Sidecar}, {Trike, MgTurret}, {Trike, MinigunTurret, Supercharger}, {Pickup, MinigunTurret}, {Pickup, Gun50, Plasmet, Ammo},
          {Pickup, Gun50, Plasmet, Ammo, Supercharger}, {Pickup, Gun75, Plasmet, Supercharger}, {Pickup, MissileTurret, Plasmet}},
         {{BikerHandgun, MedKit}, {BikerShotgun, MedKit}, {BikerSmg, FragGrenade, ApMineKit}, {BikerFlamer, MedKit},
          {BikerBazooka, HeGrenade}, {Tripod, MgTurret}, {Pickup, ShotgunTurret, ApMine}, {Hardpoint, MinigunTurret},
          {Hardpoint, Gun50}, {Hardpoint, Gun75}},
         {{BikerHandgun}, {WolfBike}, {BikerSmg}, {Sidecar}, {Trike, Sensors}, {Gyro},
          {Trike, Sensors, Supercharger, LightSuspension}, {Pickup, MgTurret, Sensors}, {Trike, MgTurret, Sensors}, {Gyro, Sensors},
          {Pickup, MinigunTurret, Sensors, LightSuspension}, {Trike, MgTurret, Sensors, Supercharger}, {Gyro, Sensors, Supercharger},
          {Gyro, Mg, Sensors}, {Gyro, Mg, Sensors, Supercharger}},
         {{BikerHandgun}, {BikerShotgun, ApMineKit, TimeBomb}, {BikerSmg, NeuralEnhancer}, {BikerFlamer}, {BikerBazooka, FragGrenade}, {WolfBike}, {Sidecar},
          {Gyro}, {Trike, MinigunTurret, Supercharger}, {Pickup, OilDropper}}},
        {3,
         {{CultSaw, StealthField}, {CultMg}, {CultFlamer}, {CultAutoGun}, {CultGasser}, {CultMg, ToxicGrenade, StealthField}, {CultMissile},
          {BugCar, MgTurret}, {LuxuryCar, GasTurret}, {LuxuryCar, MinigunTurret, VehicleStealth}, {SemiCab, Gun50, Plasmet, Ammo}, {SemiCab, Gun75},
          {SemiCab, Gun75, Ammo}, {SemiCab, Gun75, Plasmet}, {SemiCab, MissileTurret, Plasmet}},
         {{CultMg, MedKit, NukeMineKit}, {CultAutoGun, MedKit}, {CultFlamer, ToxicGrenade}, {CultMissile, MedKit}, {Tripod, GasTurret},
          {Tripod, MgTurret}, {Hardpoint, HdMinigunTurret}, {Hardpoint, Gun50}, {SemiCab, ShotgunTurret, ApMine},
          {Hardpoint, Howitzer}},
         {{CultSaw}, {CultMg}, {BugCar}, {BugCar, Mg}, {LuxuryCar, Sensors}, {LuxuryCar, MgTurret, Sensors},
          {LuxuryCar, MgTurret, Sensors, LightSuspension}, {LuxuryCar, MgTurret, Sensors, Supercharger}, {LuxuryCar, GasTurret, Sensors},
          {LuxuryCar, MinigunTurret, Sensors}, {LuxuryCar, GasTurret, Sensors, Supercharger}, {LuxuryCar, MinigunTurret, Sensors, Supercharger},
          {LuxuryCar, SensorTurret, Sensors}, {LuxuryCar, Sensors, VehicleStealth}, {LuxuryCar, MgTurret, Sensors, VehicleStealth}},
         {{CultSaw, TimeNuke}, {CultMg, StealthField}, {CultFlamer}, {CultAutoGun}, {CultMissile}, {CultGasser, ToxicGrenade}, {LuxuryCar, GasTurret},
          {LuxuryCar, MinigunTurret, VehicleStealth}, {SemiCab, Gun75}, {BugCar, GasDropper}}},
        {4,
         {{CybSword}, {CybArmGun}, {CybAutoGun}, {CybCannon}, {CybArmGun, FragGrenade, Durasheath}, {CybAutoGun, PowerCell, MineDetector},
          {Walker, MgTurret}, {Walker, CyborgLaser}, {ArmoredCar, MinigunTurret, Mg}, {ArmoredCar, CyborgHeavyLaser},
          {Tank, CyborgLaser, DiaWeave, Ammo}, {Tank, CyborgHeavyLaser, DualMg}, {Tank, CyborgHeavyLaser, DiaWeave, Ammo},
          {Tank, CyborgHeavyLaser, DualMg, DiaWeave}, {Tank, CyborgHeavyLaser, DiaWeave, ForceShield}},
         {{CybSword, MedKit, Durasheath}, {CybArmGun, MedKit, AvMineKit}, {CybAutoGun, FragGrenade}, {CybCannon, MedKit, Duraweave}, {Tripod, CyborgLaser},
          {Hardpoint, CyborgHeavyLaser}, {Hardpoint, Gun75}, {ArmoredCar, Gun50, AvMine}, {Tank, Gun75}, {Hardpoint, Howitzer}},
         {{CybSword}, {CybArmGun}, {Walker}, {Walker, Mg}, {ArmoredCar, Sensors}, {ArmoredCar, MgTurret, Sensors},
          {ArmoredCar, MgTurret, Sensors, LightSuspension}, {ArmoredCar, MgTurret, Sensors, Supercharger}, {ArmoredCar, MinigunTurret, Sensors},
          {ArmoredCar, MgTurret, Mg, Sensors}, {ArmoredCar, MinigunTurret, Sensors, Supercharger}, {ArmoredCar, SensorTurret, Sensors},
          {ArmoredCar, CyborgLaser, Sensors}, {ArmoredCar, CyborgLaser, Sensors, Supercharger}, {ArmoredCar, CyborgHeavyLaser, Sensors}},
         {{CybSword}, {CybArmGun, Durasheath}, {CybAutoGun, MineDetector}, {CybCannon, FragGrenade}, {Walker, CyborgLaser},
          {ArmoredCar, CyborgHeavyLaser}, {Tank, Gun75, Plasmet, Ammo}}},
        {5,
         {{AmaSword}, {AmaCrossbow}, {AmaArrow}, {AmaStaff}, {AmaCrossbow, NetGrenade, Talisman}, {AmaArrow, NetGrenade, TigerRoot}, {Raptor},
          {Trikos, CrossbowTurret}, {Trikos, MgTurret}, {Trikos, MinigunTurret}, {Trikos, Catapult}, {Trikos, Gun50, Plasmet},
          {Trikos, Gun75, Ammo}, {Trikos, Gun75, Plasmet, Supercharger}, {Trikos, MissileTurret, Plasmet}},
         {{AmaCrossbow, MedKit, Talisman}, {AmaSword, MedKit, TigerRoot}, {AmaArrow, NetGrenade}, {AmaStaff, MedKit}, {Tripod, CrossbowTurret},
          {Tripod, Catapult}, {Hardpoint, CrossbowTurret}, {Hardpoint, Gun50}, {Trikos, MinigunTurret, ApMine}, {Hardpoint, Gun75}},
         {{AmaSword}, {AmaArrow}, {Raptor}, {Dactyl}, {Trikos, Sensors}, {Trikos, CrossbowTurret, Sensors},
          {Trikos, Catapult, Sensors, Supercharger}, {Trikos, Gun50, Sensors}, {Dactyl, Sensors}, {Trikos, Gun50, Sensors, Supercharger},
          {Dactyl, Sensors, Supercharger}, {Dactyl, Mg, Sensors}, {Dactyl, Mg, Sensors, Supercharger}, {Trikos, MissileTurret, Sensors},
          {Trikos, MissileTurret, Sensors, Supercharger}},
         {{AmaSword, Talisman, TigerRoot}, {AmaCrossbow}, {AmaArrow, NetGrenade}, {AmaStaff, Amulet}, {Raptor}, {Dactyl}, {Trikos, CrossbowTurret},
          {Trikos, Catapult, Plasmet}}},
        {6,
         {{TrashBubba}, {TrashRifle}, {TrashFlamer}, {ExplodaPig}, {TrashRifle, FlameGrenade, ArmorVest}, {TrashBazooka}, {TrashBazooka, FlameGrenade, IncendMineKit},
          {Pacer, MgTurret}, {Motorhome, FlameTurret}, {Motorhome, DualMgTurret, Plasmet, Ammo}, {Motorhome, FlameDrum}, {Motorhome, Gun75},
          {Motorhome, Gun75, Supercharger}, {Motorhome, MissileTurret}, {Motorhome, MissileTurret, Supercharger}},
         {{TrashBubba, MedKit, ArmorVest, IncendMineKit}, {TrashRifle, FlameGrenade}, {TrashFlamer, FlameGrenade}, {TrashBazooka, MedKit},
          {Tripod, DualMgTurret}, {Tripod, FlameTurret}, {Hardpoint, FlameDrum}, {Hardpoint, Gun50},
          {Dozer, DualMg, ApMine}, {Hardpoint, Gun75}},
         {{TrashRifle}, {TrashBubba}, {Pacer}, {Pacer, Mg, Sensors}, {Motorhome, Sensors}, {Motorhome, DualMgTurret, Sensors},
          {Motorhome, HdMinigunTurret, Sensors, Plasmet}, {Motorhome, HdMinigunTurret, Sensors, Supercharger},
          {Motorhome, MinigunTurret, Sensors, Supercharger, Plasmet}, {Motorhome, DualMgTurret, Sensors, Plasmet},
          {Motorhome, SensorTurret, Sensors, Plasmet}, {Motorhome, DualMgTurret, Sensors, Supercharger},
          {Motorhome, HdMinigunTurret, Sensors, Plasmet, Supercharger}, {Motorhome, DualMgTurret, Sensors, Plasmet, Supercharger},
          {Motorhome, SensorTurret, Sensors, Plasmet, Supercharger}},
         {{TrashBubba, ArmorVest}, {TrashRifle}, {TrashFlamer, FlameGrenade}, {TrashBazooka, IncendMineKit}, {ExplodaPig},
          {Pacer, MgTurret, LightSuspension}, {Motorhome, DualMgTurret}, {Motorhome, FlameDrum}}},
    };
    return series;
}

}  // namespace

// A unit of the modules, or null (with a line on stderr) when one of them
// does not install.  The first module decides the class: a warrior kind
// makes a warrior, a chassis a vehicle.  With `armDevices` a stealth field
// comes switched on: computer players never switch one on themselves.
std::unique_ptr<CUnit> MakeUnit(const Modules& modules, const std::string& name, bool armDevices)
{
    // The empty test comes first so that modules[0] is not read from an empty list. An empty list
    // therefore takes the vehicle branch, fits nothing and is left to the buildable check.
    const bool warrior = !modules.empty() && modules[0] >= 300;
    std::unique_ptr<CUnit> unit;
    // Points into the unit's own slot array and owns nothing; it is valid as long as the unit is.
    CModule* slots = nullptr;
    if (warrior) {
        // The slot array is reached through the concrete class, so the typed pointer is kept
        // beside the owning one. The owner takes the object at once, which lets the early returns
        // below free it.
        auto* w = new CWarrior;
        unit.reset(w);
        slots = w->modules;
    } else {
        auto* v = new CVehicle;
        unit.reset(v);
        slots = v->modules;
    }
    // Modules go in one by one in list order, chassis or warrior kind first. A result of 0 means
    // refusal, and one refusal gives up the whole design instead of leaving a unit with a part
    // missing; the returned null also destroys the half-filled unit.
    for (int type : modules) {
        if (AddModuleToSlots(*unit, slots, type) == 0) {
            std::fprintf(stderr, "gvdatagen: stock design %s: module %d does not fit\n", name.c_str(), type);
            return nullptr;
        }
    }
    // Comes after the last module, so that the derived values and the buildable check below rest
    // on the complete set.
    unit->Recalculate();
    // Searches all slots because the field's place depends on what else the list holds. The
    // attacker {CultSaw, StealthField} gets it switched on, while the human design {CultMg,
    // StealthField} is made without armDevices and keeps it off.
    for (int i = 0; armDevices && warrior && i < kModuleSlots; ++i)
        if (slots[i].id == StealthField) slots[i].Activate(*unit);
    // Tested last, on the finished unit: modules that each fit can still add up to something that
    // may not be built.
    if (!unit->IsBuildable()) {
        std::fprintf(stderr, "gvdatagen: stock design %s is not buildable\n", name.c_str());
        return nullptr;
    }
    return unit;
}

namespace {

// The first line of a module's display name ("Grease Monkey" of
// "Grease Monkey\r\nShotgun").
std::string ShortName(int type)
{
    // Cutting at either "\r" or "\n" handles both kinds of line ending, and a name of one line is
    // returned whole. The result becomes part of a file name, where a line break must not end up.
    std::string n = g_moduleCatalog.Entry(type).GetName();
    const size_t cut = n.find_first_of("\r\n");
    return cut == std::string::npos ? n : n.substr(0, cut);
}

// "<tribe> <first module>" and, for a vehicle, " <its weapon>".
std::string HumanName(int tribe, const Modules& modules)
{
    // Needs a list that is not empty and the faction names already loaded. For tribe 1, {SquadCar,
    // LaserTurret} gives the faction name, the short name of module 12 and that of module 133; for
    // tribe 0 the text starts directly with the chassis.
    std::string name = (tribe == 0 ? std::string() : g_factionNames[tribe] + " ") + ShortName(modules[0]);
    // Only the second module is added, so it should be the one that tells the vehicle apart: {Van,
    // Gun50, Crysteel, Ammo} is named after the van and the gun alone. Warriors never show what
    // they carry, so a tribe can list each warrior kind just once among its human designs.
    if (modules[0] < 300 && modules.size() > 1) name += " " + ShortName(modules[1]);
    return name;
}

// Loads what the names are made from. BuildStockDesigns calls it before it first reads
// g_factionNames or the catalogue.
void PrepareTables()
{
    // The initialiser of a local static runs once, so later calls neither load the names nor fill
    // the catalogue again.
    static const bool ready = [] {
        LoadFactionNames();
        g_moduleCatalog.Fill();
        return true;
    }();
    (void)ready;
}

}  // namespace

// Pairs the name a building is stored under with the class it is created from. The class name is
// looked up as text at run time, so a misspelt one is not caught by the compiler; the building is
// then just left out.
const std::vector<StockBuilding>& StockBuildings()
{
    static const std::vector<StockBuilding> buildings = {
        {"Mine", "CNanoMine"},         {"Supply Building", "CSupply"},   {"Field Hospital", "CHospital"},
        {"Bunker", "CBunker"},         {"Hunting Cabin", "CCabin"},      {"Sensor Array", "CSensorArray"},
        {"Spy Satellite Uplink", "CSpySatUplink"},
        {"Casino", "CCasino"},         {"Tourist Trap", "CTourist"},     {"Diner", "CDiner"},
        {"Tavern", "CTavern"},         {"Motel", "CMotel"},              {"Junkyard", "CJunkyard"},
    };
    return buildings;
}

// Returns units owned by the list. Order: for each tribe its attack, defend and scout series, then
// its human designs, and after all tribes the buildings.
std::vector<StockDesign> BuildStockDesigns(int* failures)
{
    // Counted locally because the caller may pass null; the total is handed over at the end.
    int failed = 0;
    PrepareTables();
    // A global switch, set while the units are made and put back before returning. There is no
    // early return in between, and one added later would have to restore it too.
    const int savedSkip = g_skipModuleArt;
    g_skipModuleArt = 1;
    std::vector<StockDesign> out;
    // Makes one numbered series. It collects the units without names first, because the number is
    // known only after sorting, then names them and moves them to the output.
    auto series = [&out, &failed](const std::string& folder, const char* stem, const std::vector<Modules>& list) {
        std::vector<StockDesign> made;
        for (const Modules& m : list) {
            // The name passed here serves only the error messages, so a refused design is reported
            // by folder and stem without a number.
            std::unique_ptr<CUnit> unit = MakeUnit(m, folder + "\\" + stem, true);
            // A refused design leaves no gap: with one of 15 attackers missing, the rest become 00
            // to 13 and the top number is absent. The failure count is what makes this visible to
            // the caller.
            if (unit) made.push_back({std::string(), std::move(unit)});
            else ++failed;
        }
        // The sort is stable so that designs of equal price keep their table order and get the
        // same numbers on every run. Prices are compared by size, ignoring the sign.
        std::stable_sort(made.begin(), made.end(), [](const StockDesign& a, const StockDesign& b) {
            return std::abs(a.unit->GetCost()) < std::abs(b.unit->GetCost());
        });
        char number[8];
        for (size_t i = 0; i < made.size(); ++i) {
            // Two digits with a leading zero, counted from 0: the fourth cheapest attacker has i =
            // 3 and becomes "Attack03".
            std::snprintf(number, sizeof number, "%02d", static_cast<int>(i));
            made[i].name = folder + "\\" + stem + number;
            out.push_back(std::move(made[i]));
        }
    };
    // Shared by all tribes, since the human designs lie together at the top level and a name from
    // one tribe could overwrite that of another.
    std::set<std::string> humanNames;
    for (const TribeSeries& t : Series()) {
        const std::string folder = g_factionNames[t.tribe];
        series(folder, "Attack", t.attack);
        series(folder, "Defend", t.defend);
        series(folder, "Scout", t.scout);
        for (const Modules& m : t.humans) {
            const std::string name = HumanName(t.tribe, m);
            // armDevices stays at its default of false here, so a player receives stealth fields
            // switched off.
            std::unique_ptr<CUnit> unit = MakeUnit(m, name);
            // The name is entered even when the unit could not be made, so a second entry of that
            // name is refused in either case. Dropping the unit sends it to the else branch below,
            // where each entry counts as one failure at most, even if it both fails to build and
            // repeats a name.
            if (!humanNames.insert(name).second) {
                std::fprintf(stderr, "gvdatagen: stock design %s named twice\n", name.c_str());
                unit.reset();
            }
            if (unit) out.push_back({name, std::move(unit)});
            else ++failed;
        }
    }
    // Buildings come last and are skipped without raising the failure count, so a program without
    // one of the classes still succeeds.
    for (const StockBuilding& b : StockBuildings()) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(b.className);
        if (!cls) continue;   // a building class this program does not have yet
        // Held by a base pointer until its type is known; an object that turns out not to be a
        // CUnit is deleted at the end of the pass.
        std::unique_ptr<CObject> obj(cls->CreateObject());
        if (auto* unit = dynamic_cast<CUnit*>(obj.get())) {
            // Ownership moves from the base pointer to the CUnit pointer. Without the release both
            // would delete the same object.
            obj.release();
            out.push_back({b.name, std::unique_ptr<CUnit>(unit)});
        }
    }
    g_skipModuleArt = savedSkip;
    if (failures) *failures = failed;
    return out;
}

// Failure does not stop the work: the remaining designs are still stored, and the result tells
// whether everything went through.
bool WriteStockDesigns(const std::string& dataDir)
{
    // The only use of dataDir in this function, so the saving and the UnitDesignFolder call below
    // depend on this object. It has to exist before the first save and live until the return.
    DesignFolderScope folder(dataDir);
    int failed = 0;
    std::vector<StockDesign> designs = BuildStockDesigns(&failed);
    bool ok = failed == 0;
    for (const StockDesign& d : designs) {
        // The entry name is the part after the last backslash: "Biker\Attack03" is stored with the
        // entry "Attack03", and "Field Hospital", which has none, uses its full name.
        const size_t slash = d.name.rfind('\\');
        const std::string entry = slash == std::string::npos ? d.name : d.name.substr(slash + 1);
        if (!SaveUnitFile(d.name, entry, *d.unit)) {
            std::fprintf(stderr, "gvdatagen: cannot store the design %s\n", d.name.c_str());
            ok = false;
        } else {
            // The call stands left of the && so that the file is recorded even after an earlier
            // design has failed. No separator is put between folder and name, and the extension
            // depends on the unit, so the path must be built from the same design that was just
            // saved.
            ok = RecordWrittenFile(UnitDesignFolder() + d.name + UnitDesignExtension(*d.unit)) && ok;
        }
    }
    return ok;
}

}  // namespace datagen
