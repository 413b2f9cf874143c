// Vehicle armour: one behaviour over the rows below.
#include "families/vehicle_armour.h"

#include <algorithm>

#include "families/chassis.h"
#include "modules/module_catalog.h"
#include "modules/vehicle_fields.h"
#include "units/unit.h"

namespace {

// Ids of the regular armours, which exclude one another.
constexpr int kFirstRegularArmour = 200;
constexpr int kLastRegularArmour = 203;
// Taken once from the maximum at strip armour install and never given back: 100 becomes 80.
constexpr int kStripHealthLoss = 20;

// clang-format off
constexpr ArmourRow kArmours[] = {
    {200, "CModPlasmetArmor",      250,  10, {15, 15, 10, 10}, false},
    {201, "CModReflecArmor",       750,   5, {0, 0, 50, 50}, false},
    {202, "CModCrysteelArmor",     500,  25, {25, 25, 10, 10}, false},
    {203, "CModDiamondweaveArmor", 1500, 15, {35, 35, 20, 20}, false},
    {204, "CModStripallArmor",     50,  -15, {-75, -75, -75, -75}, true},
};
// clang-format on

const ArmourBehaviour kBehaviours[] = {
    ArmourBehaviour(kArmours[0]), ArmourBehaviour(kArmours[1]), ArmourBehaviour(kArmours[2]),
    ArmourBehaviour(kArmours[3]), ArmourBehaviour(kArmours[4]),
};

// Skips the module itself by address, so `self` must be the element inside the vehicle's own slot
// array; a copy would count as another armour. Id 204 lies outside the range, so strip armour is
// never a conflict here.
bool OtherSlotHasRegularArmour(VehicleFields& v, const CModule& self)
{
    const CModule* slots = v.ModuleSlots();
    for (int i = 0; i < kModuleSlots; ++i)
        if (&slots[i] != &self && slots[i].id >= kFirstRegularArmour && slots[i].id <= kLastRegularArmour)
            return true;
    return false;
}

// Install passes sign 1 and removal -1 with the same row, so the two cancel out as long as no byte
// reaches 0 or 255 on the way.
void AddResistances(VehicleFields& v, const int* values, int sign)
{
    for (int k = 0; k < 4; ++k)
        AddClampedByte(v.Resistances()[k], sign * values[k]);
}

}  // namespace

const ArmourRow* ArmourRows(int* count)
{
    if (count) *count = static_cast<int>(std::size(kArmours));
    return kArmours;
}

const ArmourBehaviour* ArmourOf(const CModule& m) { return dynamic_cast<const ArmourBehaviour*>(&m.Behaviour()); }

int ArmourBehaviour::Install(CModule& m, CUnit& unit, int on) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!v)
        return 0;
    if (m_row.strip) {
        if (!on)
            return 1;   // what the strip armour took stays taken
        // A regular armour may follow the strip armour but never precede
        // it: a unit that holds both when it is rebuilt fitted this first.
        if (on != kModuleRefit && OtherSlotHasRegularArmour(*v, m))
            return 0;
        // The subtraction runs in int and is floored before the cast: 15 - 20 gives 0, where a
        // bare cast would wrap to 251.
        unit.health_max = static_cast<uint8_t>(std::max(unit.health_max - kStripHealthLoss, 0));
        // The row's weight is already negative, so adding it lightens the vehicle: a load of 40
        // becomes 25.
        AddClampedByte(v->Load(), m_row.weight);
        AddResistances(*v, m_row.resist, 1);
        return 1;
    }
    // Removal keeps this sign and skips every check below.
    int sign = -1;
    if (on) {
        // An exact fit passes: load 90 plus weight 10 on capacity 100 is accepted.
        if (v->Load() + m_row.weight > v->Capacity())
            return 0;
        if (unit.clan_id == 0)
            unit.clan_id = static_cast<uint8_t>(std::clamp(GetClan(m), 0, 6));
        // A refit gets no exemption here, unlike the strip branch.
        if (OtherSlotHasRegularArmour(*v, m))
            return 0;
        sign = 1;
    }
    AddClampedByte(v->Load(), sign * m_row.weight);
    AddResistances(*v, m_row.resist, sign);
    return 1;
}

int ArmourBehaviour::DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const
{
    return DrawChassisStatusText(m, box, g_moduleCatalog.Entry(m.id).name);
}

void RegisterArmourModules()
{
    // The binding keeps pointers into kBehaviours, whose static storage outlives registration.
    for (const ArmourBehaviour& b : kBehaviours)
        BindModuleBehaviour(b.Row().className, &b, -1, 0);
}
