/*
 * Turns a table of armour rows into module behaviours that change a warrior's carried load and
 * four resistances. Registration builds one shared set of behaviours, binds the base class
 * directly and binds a table row only if its id and class name agree with the registered class.
 * From then on Install does the work, reading the constants from its row and the changing state
 * from the module and warrior passed in, so one behaviour object can serve many warriors.
 */
#include "families/warrior/personal_armour.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string_view>

#include "modules/module_catalog.h"
#include "families/warrior/equipment.h"
#include "units/warrior.h"

namespace {

struct ArmourRow {
    const char* className;
    int id;
    int clan;
    int price;
    int weight;      // kg
    int resist[4];   // impact, explosive, energy or fire, toxin (percent)
};

// className and id must both match the registered module class, or the row is skipped at
// registration.
const ArmourRow kArmours[] = {
    {"CModArmorVest", 412, 0, 100, 10, {20, 15, 0, 0}},
    {"CModDuraweave", 413, 0, 450, 15, {25, 25, 25, 15}},
    {"CModSubdermal", 415, 1, 250, 5, {15, 10, 10, 10}},
    {"CModDurasheath", 416, 4, 750, 20, {30, 30, 25, 30}},
    {"CModMentalTough", 442, 5, 300, 1, {20, 20, 20, 20}},
};

// The body armours: a warrior wears one of them at most.
constexpr int kFirstBodyArmour = 412;
constexpr int kLastBodyArmour = 416;

bool IsBodyArmour(int id) { return id >= kFirstBodyArmour && id <= kLastBodyArmour; }

// The zero weight and resistances let the base class go through Install without changing the
// warrior's values.
const ArmourRow kPlainArmour{"CModulePerArmor", -1, 0, 0, 0, {}};

class ArmourBehaviour : public ModuleBehaviour {
public:
    // Keeps a reference, so the row must outlive the behaviour; both row sources here are
    // namespace constants.
    explicit ArmourBehaviour(const ArmourRow& row) : m_row(row) {}

    const ArmourRow& Row() const { return m_row; }

    // on = 1: refused when too heavy, when another slot holds the same
    // armour, or, for a body armour, any body armour; an unset time
    // becomes now.  Then the
    // weight and the resistances go on (on = 1) or come off (on = 0).
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w) return 0;
        if (on) {
            // A load exactly at capacity is accepted: 15 kg on a load of 30 with capacity 45
            // passes. The refusals come before the load and resistances change, so a refused
            // armour leaves them untouched.
            if (m_row.weight + w->load_kg > w->capacity_kg) return 0;
            for (const CModule& other : w->modules) {
                // The module may already sit in the warrior's own list, where it would otherwise
                // match its own id and be refused.
                if (&other == &m) continue;
                if (other.id == m.id || (IsBodyArmour(m.id) && IsBodyArmour(other.id))) return 0;
            }
            // A warrior whose last_time is not yet positive gets a fresh time even if the module
            // already had one.
            if (m.time <= 0 || w->last_time <= 0) m.time = GetModuleServices().GameClock();
        }
        const int sign = on ? 1 : -1;
        // The sum is made as int and clamped before narrowing, so it cannot wrap round: 5 - 10
        // gives 0, not 251.
        w->load_kg = static_cast<uint8_t>(std::clamp(w->load_kg + sign * m_row.weight, 0, 255));
        for (int k = 0; k < 4; ++k)
            w->resist[k] = static_cast<uint8_t>(std::clamp(w->resist[k] + sign * m_row.resist[k], 0, 255));
        return 1;
    }
    int Activate(CModule&, CUnit&) const override { return 0; }
    int Deactivate(CModule&, CUnit&) const override { return 0; }
    int DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const override
    {
        DrawModuleStatusBox(m, box);
        return DrawModuleStatusText(m, box, g_moduleCatalog.Entry(m.id).GetName());
    }
    int AddCount(CModule&) const override { return 0; }
    int GetPrice(const CModule&) const override { return m_row.price; }
    int GetClan(const CModule&) const override { return m_row.clan; }

private:
    const ArmourRow& m_row;
};

struct Behaviours {
    ArmourBehaviour base{kPlainArmour};
    std::array<std::unique_ptr<ArmourBehaviour>, std::size(kArmours)> armours;
    Behaviours()
    {
        for (size_t i = 0; i < armours.size(); ++i) armours[i] = std::make_unique<ArmourBehaviour>(kArmours[i]);
    }
};

const Behaviours& TheBehaviours()
{
    // Built on the first call and kept until the program ends, because registration hands out the
    // addresses of these objects.
    static const Behaviours behaviours;
    return behaviours;
}

}  // namespace

void RegisterPersonalArmour()
{
    const Behaviours& b = TheBehaviours();
    BindModuleBehaviour("CModulePerArmor", &b.base, -1);
    for (const auto& a : b.armours) {
        const ArmourRow& row = a->Row();
        const ModuleClass* mc = ModuleClassOfType(row.id);
        if (mc && std::string_view(mc->name) == row.className) BindModuleBehaviour(row.className, a.get(), -1, 0);
    }
}
