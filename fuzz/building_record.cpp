// Fuzz target for a plain building record on its own (see building_fuzz.h
// for the checks).  The first byte is ignored.
#include "fuzz/building_fuzz.h"
#include "units/building.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::RunRecord([](uint8_t) { return std::unique_ptr<CUnit>(new CBuilding); }, data, size);
}
