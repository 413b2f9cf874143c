// Fuzz target for a business record on its own (see building_fuzz.h for the
// checks).  The first byte picks the class.
#include "fuzz/building_fuzz.h"
#include "units/business.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kClasses[] = {"CCasino", "CTourist", "CDiner", "CTavern", "CMotel", "CJunkyard"};
    return fuzz::RunRecord([](uint8_t pick) -> std::unique_ptr<CUnit> { return CreateBusiness(kClasses[pick % 6]); },
                           data, size);
}
