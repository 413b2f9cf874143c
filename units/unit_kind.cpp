// The kind tests by class record; apart from unit.cpp, which may not see the
// derived classes' headers.
#include "units/building.h"
#include "units/unit.h"
#include "units/vehicle.h"
#include "units/warrior.h"

bool IsUnitOfKind(const CUnit* unit, UnitKind kind)
{
    if (!unit) return false;
    static const CRuntimeClass* const records[] = {RUNTIME_CLASS(CWarrior), RUNTIME_CLASS(CVehicle),
                                                   RUNTIME_CLASS(CBuilding)};
    static const char* const names[] = {"CWarrior", "CVehicle", "CBuilding"};
    const CRuntimeClass* want = records[static_cast<int>(kind)];
    bool known = false;
    for (const CRuntimeClass* c = unit->GetRuntimeClass(); c; c = c->m_pBaseClass) {
        if (c == want) return true;
        known = known || c == records[0] || c == records[1] || c == records[2];
    }
    return !known && IsUnitOfClass(unit, names[static_cast<int>(kind)]);
}
