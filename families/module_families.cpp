#include "families/module_families.h"

#include "families/chassis.h"
#include "families/droppers.h"
#include "modules/module.h"
#include "families/turrets.h"
#include "families/vehicle_addons.h"
#include "families/vehicle_armour.h"
#include "families/warrior/kinds_cyborg_amazon_cult_civilian.h"
#include "families/warrior/equipment.h"
#include "families/warrior/kinds_enforcer_biker_trash.h"
#include "families/warrior/kits.h"
#include "families/warrior/mine_kits.h"
#include "families/warrior/personal_armour.h"
#include "families/warrior/personal_devices.h"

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
