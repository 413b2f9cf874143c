#include "modules/vehicle_fields.h"

#include "units/unit.h"

VehicleFields* AsVehicle(CUnit& unit) { return dynamic_cast<VehicleFields*>(&unit); }

BuildingSite* AsBuildingSite(CUnit& unit) { return dynamic_cast<BuildingSite*>(&unit); }
