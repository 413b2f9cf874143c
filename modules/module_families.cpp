#include "modules/chassis.h"
#include "modules/droppers.h"
#include "modules/module.h"
#include "modules/turrets.h"
#include "modules/vehicle_addons.h"
#include "modules/vehicle_armour.h"
#include "modules/warrior/kinds_cyborg_amazon_cult_civilian.h"
#include "modules/warrior/equipment.h"
#include "modules/warrior/kinds_enforcer_biker_trash.h"
#include "modules/warrior/kits.h"
#include "modules/warrior/mine_kits.h"
#include "modules/warrior/personal_armour.h"
#include "modules/warrior/personal_devices.h"

// Each family of module classes binds its behaviour here, one call per
// family.  Classes of families not listed keep the plain module's
// behaviour (their Install refuses, so they cannot be fitted yet).
void RegisterModuleFamilies()
{
    RegisterChassisModules();
    RegisterGunModules();
    RegisterArmourModules();
    RegisterAddOnModules();
    RegisterDropperModules();
    RegisterEnforcerBikerTrashKinds();
    RegisterCyborgAmazonCultKinds();
    RegisterCivilianKinds();
    RegisterConsumableEquipment();
    RegisterKitEquipment();
    RegisterMineEquipment();
    RegisterPersonalArmour();
    RegisterPersonalDevices();
}
