// Fuzz target for a service building record on its own (see building_fuzz.h
// for the checks).  The first byte picks the class.
#include "fuzz/building_fuzz.h"
#include "units/service_building.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kClasses[] = {"CSupply",      "CCabin",        "CHospital", "CBunker",
                                           "CSensorArray", "CSpySatUplink", "CNanoMine"};
    return fuzz::RunRecord(
        [](uint8_t pick) -> std::unique_ptr<CUnit> { return CreateServiceBuilding(kClasses[pick % 7]); }, data,
        size);
}
