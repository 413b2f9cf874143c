#include "modules/vehicle_fields.h"

#include "units/building.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/warrior.h"

// The game's unit classes are matched by their class records first: the
// modules ask on every update, and a cross-cast is slow.  Any other class
// (a stand-in) is asked by its C++ type.
VehicleFields* AsVehicle(CUnit& unit)
{
    const CRuntimeClass* cls = unit.GetRuntimeClass();
    if (cls == RUNTIME_CLASS(CVehicle)) return static_cast<CVehicle*>(&unit);
    if (cls == RUNTIME_CLASS(CWarrior) || cls->IsDerivedFrom(RUNTIME_CLASS(CBuilding))) return nullptr;
    return dynamic_cast<VehicleFields*>(&unit);
}

BuildingSite* AsBuildingSite(CUnit& unit)
{
    const CRuntimeClass* cls = unit.GetRuntimeClass();
    if (cls == RUNTIME_CLASS(CBuilding)) return static_cast<CBuilding*>(&unit);
    if (cls == RUNTIME_CLASS(CVehicle) || cls == RUNTIME_CLASS(CWarrior)) return nullptr;
    return dynamic_cast<BuildingSite*>(&unit);
}
