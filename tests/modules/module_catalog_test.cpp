/*
 * Checks the global module catalogue against a table written out by hand, and the search for the
 * movie file of an entry. After Fill, Prototype gives the module for an id and Entry its texts and
 * movie name. LocateArt looks for the movie below the data directory and then below the media
 * directory, and leaves the outcome in artFound and artLocal, on which the path from GetArtPath
 * depends. The catalogue is shared by all tests here, so the fixture calls Fill before each one.
 */
#include "modules/module_catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/module.h"
#include "support/module_fakes.h"
#include "support/temp_dir.h"
#include "units/unit.h"

namespace {

// One expected row of the catalogue. The rows do not come from the registry, so a changed id,
// spelling or movie name shows up as a failure. A new module class needs a row here and a higher
// count than 170 in the first test; if its id fills a gap, that id also has to leave kHoles.
struct Listed {
    int id;
    // Compared exactly, since archives store this name: id 148 is spelled with a double C, and a
    // record without it does not read.
    const char* className;
    // Not a key: "Assault Van" stands for both 13 and 15, and "Truck" for 33 and 34. Many names
    // from 300 on contain a "\r\n" that splits them over two lines and is part of the comparison.
    const char* displayName;
    // A bare file name, compared with its case, so the lower-case name of id 344 has to stay that
    // way. Several ids share a clip, such as 121 and 406 with GEMINEAP.AVI.
    const char* movieName;
};

// Every module class: catalogue id, class name as files store it, display
// name, movie file in the art folder.
constexpr Listed kListed[] = {
    {1, "CModSedan", "Sedan", "GCSEDAN.AVI"},
    {2, "CModSimpleVan", "Van", "GCVANT.AVI"},
    {3, "CModRallyPickup", "Rally Pickup", "GCPICKUP.AVI"},
    {4, "CModHardenedGunPlace", "Hardpoint", "GCHMOUNT.AVI"},
    {5, "CModTripodGunPlace", "Tripod", "GCSMOUNT.AVI"},
    {6, "CModHog1", "Wolf Bike", "BCHOG.AVI"},
    {7, "CModHogSideCar", "Sidecar", "BCSIDE.AVI"},
    {8, "CModGyro", "Gyro", "BCGYRO.AVI"},
    {9, "CModTrike", "Trike", "BCTRIKE.AVI"},
    {10, "CModBikerHero", "Triker Boss", "BCHERO.AVI"},
    {11, "CModSuperBike", "Sonic-9 Cycle", "ECRSBIKE.AVI"},
    {12, "CModSportyCar", "Squad Car", "ECSQUAD.AVI"},
    {13, "CModAssaultVan", "Assault Van", "ECAAVAN.AVI"},
    {14, "CModAntiMine", "AntiMine", "ECAMINE.AVI"},
    {15, "CModEnfHeroVan", "Assault Van", "ECHERO.AVI"},
    {16, "CModPacer", "Pacer", "WCPACER.AVI"},
    {17, "CModRV", "Motorhome", "WCRV.AVI"},
    {18, "CModDozer", "Bulldozer", "WCAMINE.AVI"},
    {20, "CModMonsterTruck", "Monster Truck", "WCMTRUCK.AVI"},
    {21, "CModBipedDino", "Raptor Rider", "AC2DINO.AVI"},
    {22, "CMod4LegDino", "Trikos", "AC4DINO.AVI"},
    {23, "CModFlyingDino", "Dactyl Rider", "ACFDINO.AVI"},
    {24, "CMod4LegLargeDino", "Dino Queen", "ACLDINO.AVI"},
    {25, "CModBugCar", "Bug Car", "DCBUGCAR.AVI"},
    {26, "CModSemiCab", "Semi Cab", "DCSEMI.AVI"},
    {27, "CModLuxoCar", "Luxury Car", "DCLXCAR.AVI"},
    {28, "CModHearse", "Hearse", "DCHEARS.AVI"},
    {29, "CModBipedalWalker", "Bipedal Walker", "CC2WALK.AVI"},
    {30, "CModArmoredCar", "Armored Car", "CCARMCAR.AVI"},
    {31, "CModCyTank", "Tank", "CCTANK.AVI"},
    {32, "CMod6LegWalker", "Ant Walker", "CC6WALK.AVI"},
    {33, "CModTruckBuilding", "Truck", "NONE.AVI"},
    {34, "CModTruckDelivery", "Truck", "NONE.AVI"},
    {100, "CModHvyMGTurret", "Hvy MG Turret", "GTHVYMG.AVI"},
    {101, "CModHvyMGTurretDual", "Dual MG Turret", "GTHVYMGE.AVI"},
    {102, "CModHvyMG", "Hvy MG", "GEHVYMGF.AVI"},
    {103, "CModHvyMGEX", "MG Explosive", "GEHVYMGE.AVI"},
    {104, "CModHvyMGDu", "Dual Hvy MG", "GEHVYMGD.AVI"},
    {105, "CModMinigunTurret", "Minigun Turret", "GTMINIG.AVI"},
    {106, "CModMinigunTurretHD", "HD Minigun Turret", "GTMINIGH.AVI"},
    {107, "CModMinigun", "Minigun", "GEMINIGF.AVI"},
    {108, "CModGrenadeTurret", "Grenade Turret", "GTGREND.AVI"},
    {109, "CModShotgunTurret", "Shotgun Turret", "GTSHOTGN.AVI"},
    {110, "CModGrenade", "Grenade Launcher", "GEGRENDF.AVI"},
    {111, "CModMissileTurret", "Missile Turret", "GTMISSL.AVI"},
    {112, "CModMissileIncTurret", "Fire Missile Turret", "GTMISSLI.AVI"},
    {113, "CModMissile", "Missile Launcher", "GEMISSLF.AVI"},
    {114, "CModMissileInc", "Flame Missile", "GEMISSIF.AVI"},
    {116, "CModFlamethrower", "Flamethrower", "GEFLAMF.AVI"},
    {117, "CModFlamethrowerDu", "Dual Flamethrower", "GEFLAMD.AVI"},
    {118, "CModCannon50Turret", "50mm Gun Turret", "GTCANN50.AVI"},
    {119, "CModCannon75Turret", "75mm Gun Turret", "GTCANN75.AVI"},
    {120, "CModCannon125Turret", "125mm Howitzer", "GTART125.AVI"},
    {121, "CModAPMine", "AP Mine Layer", "GEMINEAP.AVI"},
    {122, "CModAVMine", "AV Mine Layer", "GEMINEAV.AVI"},
    {123, "CModBarrierDropper", "Barrier Dropper", "GEDRPBAR.AVI"},
    {124, "CModGlueDropper", "Glue Dropper", "GEDRPGLU.AVI"},
    {125, "CModFlameDropper", "Fire Dropper", "GEDRPFLM.AVI"},
    {126, "CModSmokeDropper", "Smoke Dropper", "GEDRPSMK.AVI"},
    {128, "CModZerrifaxTurret", "Zerrifax Turret", "GTZERFAX.AVI"},
    {129, "CModOilDropper", "Oil Dropper", "GEDRPOIL.AVI"},
    {131, "CModSeekerMissileTurret", "Seeker Turret", "ETSMISS.AVI"},
    {132, "CModSeekerMissileFF", "Seeker Missile", "EESMISS.AVI"},
    {133, "CModEnfLaserTurret", "Laser Turret", "ETLASER.AVI"},
    {134, "CModEnfLaserTurretHvy", "Hvy Laser Turret", "ETLASERH.AVI"},
    {138, "CModFlamethrowerTurret", "Flamethrower Turret", "WTFLAME.AVI"},
    {139, "CMod55Drum", "Flame Drum", "WE55DRUM.AVI"},
    {140, "CModCrossbowTurret", "Crossbow Turret", "ATCROSS.AVI"},
    {141, "CModCatapult", "Catapult", "AECAT.AVI"},
    {143, "CModToxicGasDropper", "Toxic Gas Dropper", "DETOXIC.AVI"},
    {144, "CModToxicGasTurret", "Toxic Gas Turret", "DTTOXIC.AVI"},
    {147, "CModCybLaserTurret", "Laser Turret", "CTLASER.AVI"},
    {148, "CCModCybLaserTurretHvy", "Hvy Laser Turret", "CTHLASER.AVI"},
    {200, "CModPlasmetArmor", "Plasmet Armor", "GMARMPLS.AVI"},
    {201, "CModReflecArmor", "Reflec Armor", "GMARMREF.AVI"},
    {202, "CModCrysteelArmor", "Crysteel Armor", "GMARMCRY.AVI"},
    {203, "CModDiamondweaveArmor", "DiaWeave Armor", "GMARMDIA.AVI"},
    {204, "CModStripallArmor", "Strip Armor", "GMARMSTR.AVI"},
    {205, "CModMechBackup", "Backup Systems", "GMMECHAN.AVI"},
    {206, "CModLightSuspension", "Light Suspension", "GMSUSLHT.AVI"},
    {207, "CModHeavySuspension", "Heavy Suspension", "GMSUSHVY.AVI"},
    {208, "CModSuperPowerPlant", "Supercharger", "GMSPOWER.AVI"},
    {209, "CModPowerCaps", "Power Caps", "GMCPOWER.AVI"},
    {210, "CModSensors", "Sensors", "GMSENSOR.AVI"},
    {211, "CModExtraPowerCells", "Power Cells", "GMEPOWER.AVI"},
    {212, "CModSensorTurret", "Sensor Turret", "GTRADAR.AVI"},
    {213, "CModVehForceField", "Force Shield", "EMSHIELD.AVI"},
    {214, "CModVehStealthField", "Stealth Field", "DEINVIS.AVI"},
    {215, "CModVehAmmo", "Ammo", "GEAMMO1.AVI"},
    {300, "CModCivilianShotgunner", "Hothead\r\nShotgun", "GWMSGUN.AVI"},
    {301, "CModCivilianHandgun", "Crackshot\r\nHandgun", "GWFHGUN.AVI"},
    {302, "CModCivilianMachinegun", "Survivalist\r\nSMG", "GWFMGUN.AVI"},
    {303, "CModCivilianChainsaw", "Logger\r\nChainsaw", "GWMCHAIN.AVI"},
    {304, "CModCivilianLobbyist", "Lobbyist\r\nBribe", "GWMBRIBE.AVI"},
    {305, "CModCivilianHero1", "Luther\r\nDual SMG", "GWMHERO1.AVI"},
    {306, "CModCivilianHero2", "Valeria\r\nDual Flamers", "GWFHERO2.AVI"},
    {307, "CModCivilianHero3", "Curtis\r\nDual 9mm", "GWMHERO3.AVI"},
    {308, "CModCivilianHero4", "Umma\r\nMissile Launcher", "GWMHERO4.AVI"},
    {309, "CModGenericCivilian", "Generic Guy", "STOCK.AVI"},
    {310, "CModBikerHandgun", "Ol' Lady\r\nHandgun", "BWFHGUN.AVI"},
    {311, "CModBikerShotgun", "Grease Monkey\r\nShotgun", "BWMSGUN.AVI"},
    {312, "CModBikerMachineGun", "Bad Girl\r\nSubmachinegun", "BWFMGUN.AVI"},
    {313, "CModBikerFlamer", "Pyro Jack\r\nFlamethrower", "BWMFLAM.AVI"},
    {314, "CModBikerBazooka", "Boom Chick\r\nBazooka", "BWFBAZOK.AVI"},
    {315, "CModBiker2Shotguns", "Boss\r\nTwo Shotguns", "BWMHERO.AVI"},
    {316, "CModEnforcerLasPistol", "Recon\r\nLaser Pistol", "EWFLASER.AVI"},
    {317, "CModEnforcerLasRifle", "Merc\r\nLaser Rifle", "EWMLASER.AVI"},
    {318, "CModEnforcerStunCannon", "Shocker\r\nStun Cannon", "EWFSTUN.AVI"},
    {319, "CModEnforcerMissile", "Stinger\r\nMissile Launcher", "EWMMISS.AVI"},
    {320, "CModEnforcerAGLasPistol", "Trooper\r\nLaser Pistol", "EWMGRAV.AVI"},
    {321, "CModEnforcerZerrifax", "Captain\r\nZerrifax Rifle", "EWHERO.AVI"},
    {322, "CModWhiteTrashBubba", "Bubba\r\nShotgun", "WWMBUBBA.AVI"},
    {323, "CModWhiteTrashRifle", "Half-Pint\r\nAssault Rifle", "WWFRIFLE.AVI"},
    {324, "CModWhiteTrashFlamer", "Mama's Boy\r\nFlamethrower", "WWMFLAME.AVI"},
    {325, "CModWhiteTrashBazooka", "Granny\r\nBazooka", "WWFBAZOK.AVI"},
    {326, "CModWhiteTrashPrumo", "Prumo\r\nGuitar Rifle", "WWMPRUMO.AVI"},
    {327, "CModAmazonCrossbow", "Ball Buster\r\nCrossbow", "AWCROSS.AVI"},
    {328, "CModAmazonSword", "Humiliator\r\nSword", "AWSWORD.AVI"},
    {329, "CModAmazonArrow", "Liberator\r\nCompound Bow", "AWARROW.AVI"},
    {330, "CModAmazonStaff", "Justifier\r\nCrystal Staff", "AWSTAFF.AVI"},
    {331, "CModAmazonHero", "Queen\r\nSeeker Arrows", "AWHERO.AVI"},
    {332, "CModDeathCPowerSaw", "Ripper\r\nPower Saw", "DWUSAW.AVI"},
    {333, "CModDeathCMGun", "Splatter Punk\r\nMachinegun", "DWUMGUN.AVI"},
    {334, "CModDeathCFlamer", "Flame Master\r\nFlamethrower", "DWUFLAME.AVI"},
    {335, "CModDeathCAutoGun", "Doombringer\r\nAuto-gun", "DWUAGUN.AVI"},
    {336, "CModDeathCMissile", "Hell Sender\r\nMissile Launcher", "DWUMISSI.AVI"},
    {337, "CModDeathCGasser", "Gas Master\r\nToxic Sprayer", "DWUTOXIC.AVI"},
    {338, "CModDeathCHero", "Death Master\r\nGrenade Launcher", "DWUHERO.AVI"},
    {339, "CModCyborgSword", "Steel Madonna\r\nEnergy sword", "CWFSWORD.AVI"},
    {340, "CModCyborgArmGun", "Gunner\r\nMachinegun Arm", "CWMSPY.AVI"},
    {341, "CModCyborgAutoGun", "Cyber Punk\r\nAuto-gun", "CWMAGUN.AVI"},
    {342, "CModCyborgCannon", "Terminus-9\r\nFusion Cannon", "CWMCANON.AVI"},
    {343, "CModCyborgDualMinis", "Lieutenant\r\nDual Miniguns", "CWMHERO.AVI"},
    {344, "CModExplodaPig", "Exploda-Pig", "seekrpig.avi"},
    {400, "CModFragGrenade", "Frag Grenade", "GEGRENFR.AVI"},
    {401, "CModHEGrenade", "HE Grenade", "GEGRENHX.AVI"},
    {402, "CModSmokeGrenade", "Smoke Grenade", "GEGRENSM.AVI"},
    {403, "CModAmmo", "Ammo", "GEAMMO1.AVI"},
    {404, "CModPowerCell", "Power Cell", "GEPOWER.AVI"},
    {405, "CModMineDefuse", "Mine Detector", "GEMINEDT.AVI"},
    {406, "CModAPMineKit", "AP Mine Kit", "GEMINEAP.AVI"},
    {407, "CModAVMineKit", "AV Mine Kit", "GEMINEAV.AVI"},
    {408, "CModSensorKit", "Sensor Kit", "GESENSOR.AVI"},
    {409, "CModBuildKit", "Build Kit", "GECONST.AVI"},
    {411, "CModVehRepair", "Vehicle Repair Kit", "BEREPAIR.AVI"},
    {412, "CModArmorVest", "Armor Vest", "GEARMVST.AVI"},
    {413, "CModDuraweave", "Duraweave Armor", "GEARMDW.AVI"},
    {415, "CModSubdermal", "Dermal Armor", "EEARMSD.AVI"},
    {416, "CModDurasheath", "Durasheath Armor", "CESHIELD.AVI"},
    {417, "CModStunGrenade", "Freeze Grenade", "EEGRENFZ.AVI"},
    {418, "CModGrowGrenade", "Growth Grenade", "AEGROW.AVI"},
    {419, "CModToxicGrenade", "Toxic Grenade", "DETOXIN.AVI"},
    {420, "CModFlameGrenade", "Fire Grenade", "WEMOLOTV.AVI"},
    {423, "CModIncendMineKit", "Inferno Mine", "WEIMINE.AVI"},
    {424, "CModNukeMineKit", "Nuke Mine", "DEMNUKE.AVI"},
    {425, "CModFloatMineKit", "Floating Mine", "GEMINEFL.AVI"},
    {426, "CModBribeKit", "Bribe", "BEBRIBE.AVI"},
    {428, "CModTimeBomb", "Time Bomb", "SEDEMO.AVI"},
    {429, "CModTimeNuke", "Neutron Bomb", "DEDNUKE.AVI"},
    {433, "CModAntiToxin", "Anti-Toxin", "GEANTITX.AVI"},
    {434, "CModMedKit", "Medical Kit", "GEMEDKIT.AVI"},
    {435, "CModAutoHeal", "Auto heal", "EEAUTOHL.AVI"},
    {436, "CModPerForceField", "Personal shield", "EESHIELD.AVI"},
    {437, "CModPerStealthField", "Stealth Field", "DEINVISW.AVI"},
    {439, "CModNeuralEnhancer", "Neural Enhancer", "SENURAL.AVI"},
    {440, "CModNetGrenade", "Net", "AENET.AVI"},
    {441, "CModHerbalMeds", "Tiger root", "AEHERB.AVI"},
    {442, "CModMentalTough", "Dinoskin Talisman", "AEMENTL.AVI"},
    {443, "CModTalismanStealth", "Ghostwalk Amulet", "AEINVIS.AVI"},
    {444, "CModPersuasion", "Persuasion", "AECHARM.AVI"},
};

// The table covers the ranges 1-34, 100-148, 200-215, 300-344 and 400-444, and these 19 ids are
// the ones missing inside them. The wide gaps between the ranges, such as 35-99, are not listed
// here; the loop at the end of the first test covers them.
constexpr int kHoles[] = {19, 115, 127, 130, 135, 136, 137, 142, 145, 146,
                          410, 414, 421, 422, 427, 430, 431, 432, 438};

// Refills the global catalogue before each test, so names and prototypes changed by an earlier
// test do not carry over.
class ModuleCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { g_moduleCatalog.Fill(); }
    ScopedModuleServices services;
};

// Goes from id to prototype and entry, then from class name back to the id, so a class registered
// under a wrong id fails in at least one direction.
TEST_F(ModuleCatalogTest, EveryIdMapsToItsClassAndNameAndBack)
{
    std::set<int> listed;
    for (const Listed& l : kListed) {
        listed.insert(l.id);
        const CModule& proto = g_moduleCatalog.Prototype(l.id);
        EXPECT_STREQ(proto.ClassName(), l.className) << l.id;
        EXPECT_EQ(proto.id, l.id) << l.className;
        EXPECT_EQ(g_moduleCatalog.Entry(l.id).GetName(), l.displayName) << l.id;
        // The table has no descriptions, so only their presence is checked.
        EXPECT_FALSE(g_moduleCatalog.Entry(l.id).description.empty()) << l.id;
        EXPECT_EQ(g_moduleCatalog.Entry(l.id).movieName, l.movieName) << l.id;
        const ModuleClass* mc = FindModuleClass(l.className);
        ASSERT_NE(mc, nullptr) << l.className;
        EXPECT_EQ(mc->typeId, l.id);
        // Compares addresses, not contents: the catalogue has to hand out the class's own
        // prototype and not a copy.
        EXPECT_EQ(&g_moduleCatalog.Prototype(mc->typeId), &mc->prototype);
    }
    // The set folds repeated ids, so this counts distinct ones: 33 + 40 + 16 + 45 + 36 over the
    // five ranges of the table.
    EXPECT_EQ(listed.size(), 170u);
    // No class outside the list holds an id.
    for (int id = 1; id < kModuleTypeCount; ++id)
        if (!listed.count(id)) {
            EXPECT_EQ(&g_moduleCatalog.Prototype(id), &g_defaultModule) << id;
        }
}

// Covers two kinds of id without a module. A hole has a blank entry of its own, while an id
// outside the catalogue is mapped to entry 0. Both give the default module itself, so a caller
// gets a usable reference for either kind.
TEST_F(ModuleCatalogTest, HolesAndIdsOutsideGiveTheDefaultModule)
{
    CUnit unit;
    for (int id : kHoles) {
        EXPECT_EQ(&g_moduleCatalog.Prototype(id), &g_defaultModule) << id;
        const CModuleInfo& entry = g_moduleCatalog.Entry(id);
        EXPECT_TRUE(entry.name.empty() && entry.description.empty() && entry.movieName.empty()) << id;
        // A blank movie name counts as not found, and Install of the default module returns 0, so
        // both calls can be made on a hole.
        EXPECT_EQ(g_moduleCatalog.Entry(id).LocateArt(), 0) << id;
        EXPECT_EQ(g_moduleCatalog.Prototype(id).Install(unit, 1), 0) << id;
    }
    // These lie on both sides of the valid range; a negative id must not reach the arrays as an
    // index.
    for (int id : {-1, 500, 512, 100000, -100000}) {
        EXPECT_EQ(&g_moduleCatalog.Prototype(id), &g_defaultModule) << id;
        EXPECT_EQ(&g_moduleCatalog.Entry(id), &g_moduleCatalog.entries[0]) << id;
    }
    // Unlike a hole, entry 0 has a movie name and is marked as found straight after Fill, before
    // any search. LocateAllArt later replaces that mark with the result of looking for the clip.
    const CModuleInfo& empty = g_moduleCatalog.Entry(0);
    EXPECT_EQ(empty.artFound, 1);
    EXPECT_EQ(empty.movieName, "EMPTY.AVI");
    EXPECT_TRUE(empty.name.empty());
}

// Ids 215 and 403 are different modules with the same name and the same clip; of their texts only
// the description differs. Neither name nor movie can therefore identify an entry.
TEST_F(ModuleCatalogTest, SharedTextsAndMovies)
{
    EXPECT_EQ(g_moduleCatalog.Entry(215).name, "Ammo");
    EXPECT_EQ(g_moduleCatalog.Entry(403).name, "Ammo");
    EXPECT_EQ(g_moduleCatalog.Entry(215).movieName, "GEAMMO1.AVI");
    EXPECT_EQ(g_moduleCatalog.Entry(403).movieName, "GEAMMO1.AVI");
    EXPECT_NE(g_moduleCatalog.Entry(215).description, g_moduleCatalog.Entry(403).description);
    EXPECT_EQ(g_moduleCatalog.Entry(33).movieName, "NONE.AVI");
    EXPECT_EQ(g_moduleCatalog.Entry(34).movieName, "NONE.AVI");
    EXPECT_EQ(g_moduleCatalog.Entry(1).movieName, "GCSEDAN.AVI");
    EXPECT_EQ(g_moduleCatalog.Entry(344).movieName, "seekrpig.avi");
    EXPECT_EQ(g_moduleCatalog.Entry(148).movieName, "CTHLASER.AVI");
}

// The base does not follow from the id range or the class name: CModSensorTurret has id 212, among
// the armor and power modules, yet derives from CModuleTurret, and CModHog1 sits directly on
// CModule where CModSedan has CModuleChassis. Only the nearest base is compared, not the whole
// chain.
TEST_F(ModuleCatalogTest, RecordedBaseClasses)
{
    struct Case {
        const char* className;
        const char* base;
    };
    const Case cases[] = {
        {"CModSedan", "CModuleChassis"},          {"CModHog1", "CModule"},
        {"CModFlyingDino", "CModule"},            {"CModTruckDelivery", "CModuleChassis"},
        {"CModHvyMGTurret", "CModuleTurret"},     {"CModSeekerMissileTurret", "CModuleTurret"},
        {"CModSeekerMissileFF", "CModuleWeapon"}, {"CModToxicGasDropper", "CModuleWeapon"},
        {"CModPlasmetArmor", "CModuleVehArmor"},  {"CModSensorTurret", "CModuleTurret"},
        {"CModVehAmmo", "CModule"},               {"CModExplodaPig", "CModuleWarriorGeneric"},
        {"CModMineDefuse", "CModule"},            {"CModMentalTough", "CModulePerArmor"},
        {"CModPersuasion", "CModuleWarriorEquip"},
    };
    for (const Case& c : cases) {
        const ModuleClass* mc = FindModuleClass(c.className);
        ASSERT_NE(mc, nullptr) << c.className;
        ASSERT_NE(mc->base, nullptr);
        EXPECT_STREQ(mc->base->name, c.base) << c.className;
    }
}

// Movies under "\Units\Art\" of the data and the media directory.
class LocateArtTest : public ModuleCatalogTest {
protected:
    // Calls the base SetUp itself, because the override replaces it and the catalogue would
    // otherwise not be refilled. Both directories then point into the temporary folder, so the
    // search sees the clips the test has written there.
    void SetUp() override
    {
        ModuleCatalogTest::SetUp();
        services->dataDir = dir.Join("data");
        services->mediaDir = dir.Join("media");
    }
    // googletest builds a new fixture object for each test, so each one has its own TempDir.
    TempDir dir;
};

// Data wins over media, and names match without regard to case: GCVANT.AVI is found as
// units/art/gcvant.avi, and GCPICKUP.AVI, present in both places, is reported as local. The files
// are written before the search because it looks at the disk when called.
TEST_F(LocateArtTest, DataDirectoryFirstThenMedia)
{
    struct Case {
        const char* movie;
        const char* dataFile;    // written under data/, or null
        const char* mediaFile;   // written under media/, or null
        // local is 1 for the data directory and 0 for media, but also 0 when nothing was found, so
        // it has a meaning only together with found.
        int found, local;
    };
    const Case cases[] = {
        {"GCSEDAN.AVI", "Units/Art/GCSEDAN.AVI", nullptr, 1, 1},
        {"GCVANT.AVI", nullptr, "units/art/gcvant.avi", 1, 0},
        {"GCPICKUP.AVI", "Units/Art/GcPickup.avi", "units/art/GCPICKUP.AVI", 1, 1},
        {"GCHMOUNT.AVI", nullptr, nullptr, 0, 0},
        {"seekrpig.avi", "Units/Art/SEEKRPIG.AVI", nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        if (c.dataFile)
            dir.WriteFile(std::string("data/") + c.dataFile, "clip");
        if (c.mediaFile)
            dir.WriteFile(std::string("media/") + c.mediaFile, "clip");
    }
    // Sets the flags of the catalogue's own entries, which are checked after the loop. The loop
    // works on fresh CModuleInfo objects, so its results depend on the movie name alone.
    g_moduleCatalog.LocateAllArt();
    for (const Case& c : cases) {
        CModuleInfo info;
        info.movieName = c.movie;
        EXPECT_EQ(info.LocateArt(), c.found) << c.movie;
        EXPECT_EQ(info.artFound, c.found) << c.movie;
        EXPECT_EQ(info.artLocal, c.local) << c.movie;
        // The path uses the entry's spelling, not that of the file on disk, and says nothing about
        // existence: GCHMOUNT.AVI is in neither directory and still gets a path below media. Only
        // artFound tells whether there is a clip.
        const std::string root = c.local ? services->dataDir : services->mediaDir;
        EXPECT_EQ(info.GetArtPath(), root + "\\Units\\Art\\" + c.movie);
    }
    // Ids 1, 2, 4 and 344 are the entries behind four of the cases: clip in data, in media, in
    // neither, and in data under another case.
    EXPECT_EQ(g_moduleCatalog.Entry(1).artLocal, 1);
    EXPECT_EQ(g_moduleCatalog.Entry(2).artFound, 1);
    EXPECT_EQ(g_moduleCatalog.Entry(2).artLocal, 0);
    EXPECT_EQ(g_moduleCatalog.Entry(4).artFound, 0);
    EXPECT_EQ(g_moduleCatalog.Entry(344).artFound, 1);
    // Entry 0 counts as found only while the empty clip exists.
    EXPECT_EQ(g_moduleCatalog.Entry(0).artFound, 0);
}

// Pins the last id that LocateAllArt visits. AECHARM.AVI belongs to 444 and is found; entry 445 is
// given a movie whose file exists as well, yet its artFound stays 0 because the search does not
// reach it.
TEST_F(LocateArtTest, AllArtCoversIdsUpTo444)
{
    dir.WriteFile("media/Units/Art/EMPTY.AVI", "clip");
    dir.WriteFile("data/Units/Art/AECHARM.AVI", "clip");
    dir.WriteFile("data/Units/Art/EXTRA.AVI", "clip");
    // Written straight into the array, as no class has id 445.
    g_moduleCatalog.entries[445].movieName = "EXTRA.AVI";
    g_moduleCatalog.LocateAllArt();
    EXPECT_EQ(g_moduleCatalog.Entry(0).artFound, 1);
    // EMPTY.AVI was written below media only, so it is found but not local.
    EXPECT_EQ(g_moduleCatalog.Entry(0).artLocal, 0);
    EXPECT_EQ(g_moduleCatalog.Entry(444).artFound, 1);
    EXPECT_EQ(g_moduleCatalog.entries[445].artFound, 0);
    // The catalogue outlives the test, so the added entry is blanked again instead of being left
    // for later tests.
    g_moduleCatalog.entries[445] = CModuleInfo();
}

// The fixture relies on this: a second Fill must undo changes to a used entry and also to a hole,
// which would be missed if it wrote only the ids that have a class.
TEST_F(ModuleCatalogTest, FillAgainStartsOver)
{
    g_moduleCatalog.entries[1].name = "changed";
    // Makes hole 19 hand out the sedan's prototype, so the last check fails unless Fill resets ids
    // without a class.
    g_moduleCatalog.prototypes[19] = &g_moduleCatalog.Prototype(1);
    g_moduleCatalog.Fill();
    EXPECT_EQ(g_moduleCatalog.Entry(1).name, "Sedan");
    EXPECT_EQ(&g_moduleCatalog.Prototype(19), &g_defaultModule);
}

}  // namespace
