// Fuzz target for a headquarters record on its own (see building_fuzz.h for
// the checks).  The first byte picks the tribe's headquarters.
#include "fuzz/building_fuzz.h"
#include "units/headquarters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::RunRecord([](uint8_t pick) -> std::unique_ptr<CUnit> { return CreateHQForTribe(pick % 7); },
                           data, size);
}
