#include "modules/module_catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/module.h"
#include "support/module_fakes.h"
#include "support/temp_dir.h"
#include "units/unit.h"

namespace {

struct Listed {
    int id;
    const char* className;
    const char* displayName;
};

// Every module class: catalogue id, class name as files store it, display name.
constexpr Listed kListed[] = {
    {1, "CModSedan", "Sedan"},
    {2, "CModSimpleVan", "Van"},
    {3, "CModRallyPickup", "Rally Pickup"},
    {4, "CModHardenedGunPlace", "Hardpoint"},
    {5, "CModTripodGunPlace", "Tripod"},
    {6, "CModHog1", "Wolf Bike"},
    {7, "CModHogSideCar", "Sidecar"},
    {8, "CModGyro", "Gyro"},
    {9, "CModTrike", "Trike"},
    {10, "CModBikerHero", "Triker Boss"},
    {11, "CModSuperBike", "Sonic-9 Cycle"},
    {12, "CModSportyCar", "Squad Car"},
    {13, "CModAssaultVan", "Assault Van"},
    {14, "CModAntiMine", "AntiMine"},
    {15, "CModEnfHeroVan", "Assault Van"},
    {16, "CModPacer", "Pacer"},
    {17, "CModRV", "Motorhome"},
    {18, "CModDozer", "Bulldozer"},
    {20, "CModMonsterTruck", "Monster Truck"},
    {21, "CModBipedDino", "Raptor Rider"},
    {22, "CMod4LegDino", "Trikos"},
    {23, "CModFlyingDino", "Dactyl Rider"},
    {24, "CMod4LegLargeDino", "Dino Queen"},
    {25, "CModBugCar", "Bug Car"},
    {26, "CModSemiCab", "Semi Cab"},
    {27, "CModLuxoCar", "Luxury Car"},
    {28, "CModHearse", "Hearse"},
    {29, "CModBipedalWalker", "Bipedal Walker"},
    {30, "CModArmoredCar", "Armored Car"},
    {31, "CModCyTank", "Tank"},
    {32, "CMod6LegWalker", "Ant Walker"},
    {33, "CModTruckBuilding", "Truck"},
    {34, "CModTruckDelivery", "Truck"},
    {100, "CModHvyMGTurret", "Hvy MG Turret"},
    {101, "CModHvyMGTurretDual", "Dual MG Turret"},
    {102, "CModHvyMG", "Hvy MG"},
    {103, "CModHvyMGEX", "MG Explosive"},
    {104, "CModHvyMGDu", "Dual Hvy MG"},
    {105, "CModMinigunTurret", "Minigun Turret"},
    {106, "CModMinigunTurretHD", "HD Minigun Turret"},
    {107, "CModMinigun", "Minigun"},
    {108, "CModGrenadeTurret", "Grenade Turret"},
    {109, "CModShotgunTurret", "Shotgun Turret"},
    {110, "CModGrenade", "Grenade Launcher"},
    {111, "CModMissileTurret", "Missile Turret"},
    {112, "CModMissileIncTurret", "Fire Missile Turret"},
    {113, "CModMissile", "Missile Launcher"},
    {114, "CModMissileInc", "Flame Missile"},
    {116, "CModFlamethrower", "Flamethrower"},
    {117, "CModFlamethrowerDu", "Dual Flamethrower"},
    {118, "CModCannon50Turret", "50mm Gun Turret"},
    {119, "CModCannon75Turret", "75mm Gun Turret"},
    {120, "CModCannon125Turret", "125mm Howitzer"},
    {121, "CModAPMine", "AP Mine Layer"},
    {122, "CModAVMine", "AV Mine Layer"},
    {123, "CModBarrierDropper", "Barrier Dropper"},
    {124, "CModGlueDropper", "Glue Dropper"},
    {125, "CModFlameDropper", "Fire Dropper"},
    {126, "CModSmokeDropper", "Smoke Dropper"},
    {128, "CModZerrifaxTurret", "Zerrifax Turret"},
    {129, "CModOilDropper", "Oil Dropper"},
    {131, "CModSeekerMissileTurret", "Seeker Turret"},
    {132, "CModSeekerMissileFF", "Seeker Missile"},
    {133, "CModEnfLaserTurret", "Laser Turret"},
    {134, "CModEnfLaserTurretHvy", "Hvy Laser Turret"},
    {138, "CModFlamethrowerTurret", "Flamethrower Turret"},
    {139, "CMod55Drum", "Flame Drum"},
    {140, "CModCrossbowTurret", "Crossbow Turret"},
    {141, "CModCatapult", "Catapult"},
    {143, "CModToxicGasDropper", "Toxic Gas Dropper"},
    {144, "CModToxicGasTurret", "Toxic Gas Turret"},
    {147, "CModCybLaserTurret", "Laser Turret"},
    {148, "CCModCybLaserTurretHvy", "Hvy Laser Turret"},
    {200, "CModPlasmetArmor", "Plasmet Armor"},
    {201, "CModReflecArmor", "Reflec Armor"},
    {202, "CModCrysteelArmor", "Crysteel Armor"},
    {203, "CModDiamondweaveArmor", "DiaWeave Armor"},
    {204, "CModStripallArmor", "Strip Armor"},
    {205, "CModMechBackup", "Backup Systems"},
    {206, "CModLightSuspension", "Light Suspension"},
    {207, "CModHeavySuspension", "Heavy Suspension"},
    {208, "CModSuperPowerPlant", "Supercharger"},
    {209, "CModPowerCaps", "Power Caps"},
    {210, "CModSensors", "Sensors"},
    {211, "CModExtraPowerCells", "Power Cells"},
    {212, "CModSensorTurret", "Sensor Turret"},
    {213, "CModVehForceField", "Force Shield"},
    {214, "CModVehStealthField", "Stealth Field"},
    {215, "CModVehAmmo", "Ammo"},
    {300, "CModCivilianShotgunner", "Hothead\r\nShotgun"},
    {301, "CModCivilianHandgun", "Crackshot\r\nHandgun"},
    {302, "CModCivilianMachinegun", "Survivalist\r\nSMG"},
    {303, "CModCivilianChainsaw", "Logger\r\nChainsaw"},
    {304, "CModCivilianLobbyist", "Lobbyist\r\nBribe"},
    {305, "CModCivilianHero1", "Luther\r\nDual SMG"},
    {306, "CModCivilianHero2", "Valeria\r\nDual Flamers"},
    {307, "CModCivilianHero3", "Curtis\r\nDual 9mm"},
    {308, "CModCivilianHero4", "Umma\r\nMissile Launcher"},
    {309, "CModGenericCivilian", "Generic Guy"},
    {310, "CModBikerHandgun", "Ol' Lady\r\nHandgun"},
    {311, "CModBikerShotgun", "Grease Monkey\r\nShotgun"},
    {312, "CModBikerMachineGun", "Bad Girl\r\nSubmachinegun"},
    {313, "CModBikerFlamer", "Pyro Jack\r\nFlamethrower"},
    {314, "CModBikerBazooka", "Boom Chick\r\nBazooka"},
    {315, "CModBiker2Shotguns", "Boss\r\nTwo Shotguns"},
    {316, "CModEnforcerLasPistol", "Recon\r\nLaser Pistol"},
    {317, "CModEnforcerLasRifle", "Merc\r\nLaser Rifle"},
    {318, "CModEnforcerStunCannon", "Shocker\r\nStun Cannon"},
    {319, "CModEnforcerMissile", "Stinger\r\nMissile Launcher"},
    {320, "CModEnforcerAGLasPistol", "Trooper\r\nLaser Pistol"},
    {321, "CModEnforcerZerrifax", "Captain\r\nZerrifax Rifle"},
    {322, "CModWhiteTrashBubba", "Bubba\r\nShotgun"},
    {323, "CModWhiteTrashRifle", "Half-Pint\r\nAssault Rifle"},
    {324, "CModWhiteTrashFlamer", "Mama's Boy\r\nFlamethrower"},
    {325, "CModWhiteTrashBazooka", "Granny\r\nBazooka"},
    {326, "CModWhiteTrashPrumo", "Prumo\r\nGuitar Rifle"},
    {327, "CModAmazonCrossbow", "Ball Buster\r\nCrossbow"},
    {328, "CModAmazonSword", "Humiliator\r\nSword"},
    {329, "CModAmazonArrow", "Liberator\r\nCompound Bow"},
    {330, "CModAmazonStaff", "Justifier\r\nCrystal Staff"},
    {331, "CModAmazonHero", "Queen\r\nSeeker Arrows"},
    {332, "CModDeathCPowerSaw", "Ripper\r\nPower Saw"},
    {333, "CModDeathCMGun", "Splatter Punk\r\nMachinegun"},
    {334, "CModDeathCFlamer", "Flame Master\r\nFlamethrower"},
    {335, "CModDeathCAutoGun", "Doombringer\r\nAuto-gun"},
    {336, "CModDeathCMissile", "Hell Sender\r\nMissile Launcher"},
    {337, "CModDeathCGasser", "Gas Master\r\nToxic Sprayer"},
    {338, "CModDeathCHero", "Death Master\r\nGrenade Launcher"},
    {339, "CModCyborgSword", "Steel Madonna\r\nEnergy sword"},
    {340, "CModCyborgArmGun", "Gunner\r\nMachinegun Arm"},
    {341, "CModCyborgAutoGun", "Cyber Punk\r\nAuto-gun"},
    {342, "CModCyborgCannon", "Terminus-9\r\nFusion Cannon"},
    {343, "CModCyborgDualMinis", "Lieutenant\r\nDual Miniguns"},
    {344, "CModExplodaPig", "Exploda-Pig"},
    {400, "CModFragGrenade", "Frag Grenade"},
    {401, "CModHEGrenade", "HE Grenade"},
    {402, "CModSmokeGrenade", "Smoke Grenade"},
    {403, "CModAmmo", "Ammo"},
    {404, "CModPowerCell", "Power Cell"},
    {405, "CModMineDefuse", "Mine Detector"},
    {406, "CModAPMineKit", "AP Mine Kit"},
    {407, "CModAVMineKit", "AV Mine Kit"},
    {408, "CModSensorKit", "Sensor Kit"},
    {409, "CModBuildKit", "Build Kit"},
    {411, "CModVehRepair", "Vehicle Repair Kit"},
    {412, "CModArmorVest", "Armor Vest"},
    {413, "CModDuraweave", "Duraweave Armor"},
    {415, "CModSubdermal", "Dermal Armor"},
    {416, "CModDurasheath", "Durasheath Armor"},
    {417, "CModStunGrenade", "Freeze Grenade"},
    {418, "CModGrowGrenade", "Growth Grenade"},
    {419, "CModToxicGrenade", "Toxic Grenade"},
    {420, "CModFlameGrenade", "Fire Grenade"},
    {423, "CModIncendMineKit", "Inferno Mine"},
    {424, "CModNukeMineKit", "Nuke Mine"},
    {425, "CModFloatMineKit", "Floating Mine"},
    {426, "CModBribeKit", "Bribe"},
    {428, "CModTimeBomb", "Time Bomb"},
    {429, "CModTimeNuke", "Neutron Bomb"},
    {433, "CModAntiToxin", "Anti-Toxin"},
    {434, "CModMedKit", "Medical Kit"},
    {435, "CModAutoHeal", "Auto heal"},
    {436, "CModPerForceField", "Personal shield"},
    {437, "CModPerStealthField", "Stealth Field"},
    {439, "CModNeuralEnhancer", "Neural Enhancer"},
    {440, "CModNetGrenade", "Net"},
    {441, "CModHerbalMeds", "Tiger root"},
    {442, "CModMentalTough", "Dinoskin Talisman"},
    {443, "CModTalismanStealth", "Ghostwalk Amulet"},
    {444, "CModPersuasion", "Persuasion"},
};

constexpr int kHoles[] = {19, 115, 127, 130, 135, 136, 137, 142, 145, 146,
                          410, 414, 421, 422, 427, 430, 431, 432, 438};

class ModuleCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { g_moduleCatalog.Fill(); }
    ScopedModuleServices services;
};

TEST_F(ModuleCatalogTest, EveryIdMapsToItsClassAndNameAndBack)
{
    std::set<int> listed;
    for (const Listed& l : kListed) {
        listed.insert(l.id);
        const CModule& proto = g_moduleCatalog.Prototype(l.id);
        EXPECT_STREQ(proto.ClassName(), l.className) << l.id;
        EXPECT_EQ(proto.id, l.id) << l.className;
        EXPECT_EQ(g_moduleCatalog.Entry(l.id).GetName(), l.displayName) << l.id;
        EXPECT_FALSE(g_moduleCatalog.Entry(l.id).description.empty()) << l.id;
        EXPECT_FALSE(g_moduleCatalog.Entry(l.id).movieName.empty()) << l.id;
        const ModuleClass* mc = FindModuleClass(l.className);
        ASSERT_NE(mc, nullptr) << l.className;
        EXPECT_EQ(mc->typeId, l.id);
        EXPECT_EQ(&g_moduleCatalog.Prototype(mc->typeId), &mc->prototype);
    }
    EXPECT_EQ(listed.size(), 170u);
    // No class outside the list holds an id.
    for (int id = 1; id < kModuleTypeCount; ++id)
        if (!listed.count(id)) {
            EXPECT_EQ(&g_moduleCatalog.Prototype(id), &g_defaultModule) << id;
        }
}

TEST_F(ModuleCatalogTest, HolesAndIdsOutsideGiveTheDefaultModule)
{
    CUnit unit;
    for (int id : kHoles) {
        EXPECT_EQ(&g_moduleCatalog.Prototype(id), &g_defaultModule) << id;
        const CModuleInfo& entry = g_moduleCatalog.Entry(id);
        EXPECT_TRUE(entry.name.empty() && entry.description.empty() && entry.movieName.empty()) << id;
        EXPECT_EQ(g_moduleCatalog.Entry(id).LocateArt(), 0) << id;
        EXPECT_EQ(g_moduleCatalog.Prototype(id).Install(unit, 1), 0) << id;
    }
    for (int id : {-1, 500, 512, 100000, -100000}) {
        EXPECT_EQ(&g_moduleCatalog.Prototype(id), &g_defaultModule) << id;
        EXPECT_EQ(&g_moduleCatalog.Entry(id), &g_moduleCatalog.entries[0]) << id;
    }
    const CModuleInfo& empty = g_moduleCatalog.Entry(0);
    EXPECT_EQ(empty.artFound, 1);
    EXPECT_EQ(empty.movieName, "EMPTY.AVI");
    EXPECT_TRUE(empty.name.empty());
}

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
    void SetUp() override
    {
        ModuleCatalogTest::SetUp();
        services->dataDir = dir.Join("data");
        services->mediaDir = dir.Join("media");
    }
    TempDir dir;
};

TEST_F(LocateArtTest, DataDirectoryFirstThenMedia)
{
    struct Case {
        const char* movie;
        const char* dataFile;    // written under data/, or null
        const char* mediaFile;   // written under media/, or null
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
    g_moduleCatalog.LocateAllArt();
    for (const Case& c : cases) {
        CModuleInfo info;
        info.movieName = c.movie;
        EXPECT_EQ(info.LocateArt(), c.found) << c.movie;
        EXPECT_EQ(info.artFound, c.found) << c.movie;
        EXPECT_EQ(info.artLocal, c.local) << c.movie;
        const std::string root = c.local ? services->dataDir : services->mediaDir;
        EXPECT_EQ(info.GetArtPath(), root + "\\Units\\Art\\" + c.movie);
    }
    EXPECT_EQ(g_moduleCatalog.Entry(1).artLocal, 1);
    EXPECT_EQ(g_moduleCatalog.Entry(2).artFound, 1);
    EXPECT_EQ(g_moduleCatalog.Entry(2).artLocal, 0);
    EXPECT_EQ(g_moduleCatalog.Entry(4).artFound, 0);
    EXPECT_EQ(g_moduleCatalog.Entry(344).artFound, 1);
    // Entry 0 counts as found only while the empty clip exists.
    EXPECT_EQ(g_moduleCatalog.Entry(0).artFound, 0);
}

TEST_F(LocateArtTest, AllArtCoversIdsUpTo444)
{
    dir.WriteFile("media/Units/Art/EMPTY.AVI", "clip");
    dir.WriteFile("data/Units/Art/AECHARM.AVI", "clip");
    dir.WriteFile("data/Units/Art/EXTRA.AVI", "clip");
    g_moduleCatalog.entries[445].movieName = "EXTRA.AVI";
    g_moduleCatalog.LocateAllArt();
    EXPECT_EQ(g_moduleCatalog.Entry(0).artFound, 1);
    EXPECT_EQ(g_moduleCatalog.Entry(0).artLocal, 0);
    EXPECT_EQ(g_moduleCatalog.Entry(444).artFound, 1);
    EXPECT_EQ(g_moduleCatalog.entries[445].artFound, 0);
    g_moduleCatalog.entries[445] = CModuleInfo();
}

TEST_F(ModuleCatalogTest, FillAgainStartsOver)
{
    g_moduleCatalog.entries[1].name = "changed";
    g_moduleCatalog.prototypes[19] = &g_moduleCatalog.Prototype(1);
    g_moduleCatalog.Fill();
    EXPECT_EQ(g_moduleCatalog.Entry(1).name, "Sedan");
    EXPECT_EQ(&g_moduleCatalog.Prototype(19), &g_defaultModule);
}

}  // namespace
