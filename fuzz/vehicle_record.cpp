// Fuzz target for a vehicle record on its own, as a battle file, a design or
// a unit message holds it after the class name (see building_fuzz.h for the
// checks).  The first byte is ignored.
#include "fuzz/building_fuzz.h"
#include "units/vehicle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::RunRecord([](uint8_t) { return std::unique_ptr<CUnit>(new CVehicle); }, data, size);
}
