/*
 * Gives warrior-carried items their common handling, driven by the numbers in an EquipTraits
 * record, and holds the steps that concrete items share. Installing moves the item's weight into
 * or out of the warrior's load, and arming sets the weapon range. A concrete item's Fire checks
 * the timers, launches its effects, then starts the body action and spends from the count. Two
 * timers gate use: the item's own time and that of slot 0, which StartAction pushes forward.
 */
#include "modules/warrior/equipment.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "battlefield/map.h"
#include "modules/module_catalog.h"
#include "modules/warrior/warrior_kind.h"
#include "units/unit.h"
#include "units/warrior.h"

namespace {

const EquipTraits kPlainEquip{};

constexpr int kPlacedItemFlags = 1024;
constexpr int kDropLifeMs = 250;
constexpr int kDropDelayMs = 250;

// Adds in int before narrowing, so a byte field stops at its ends instead of wrapping: 5 with -10
// gives 0, 250 with 10 gives 255.
uint8_t AddClamped(uint8_t field, int delta)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(field) + delta, 0, 255));
}

}  // namespace

EquipBehaviour::EquipBehaviour() : m_traits(&kPlainEquip) {}

CWarrior* EquipWarrior(CUnit& unit)
{
    return IsUnitOfKind(&unit, UnitKind::Warrior) ? static_cast<CWarrior*>(&unit) : nullptr;
}

// ---------------------------------------------------------------- install and arming

int EquipBehaviour::Install(CModule& m, CUnit& unit, int on) const
{
    CWarrior* w = EquipWarrior(unit);
    if (!w) return 0;
    const EquipTraits& s = *m_traits;
    if (on) {
        if (w->clan_id == 0) w->clan_id = static_cast<uint8_t>(std::clamp(s.clan, 0, kMaxClan));
        // An overweight item is refused before the load changes: with a capacity of 100, weight 10
        // fits on a load of 90 but not on 95.
        if (s.weight + w->load_kg > w->capacity_kg) return 0;
        // An item without a range leaves the warrior's weapon range alone.
        if (m.count != 0 && m.active && s.range != 0) w->SetWeaponRange(s.range);
        if (s.pack < m.count) m.count = s.pack;
        if (m.time <= 0 || w->last_time <= 0) m.time = GetModuleServices().GameClock();
    }
    w->load_kg = AddClamped(w->load_kg, on ? s.weight : -s.weight);
    return 1;
}

int EquipBehaviour::Activate(CModule& m, CUnit& unit) const
{
    CWarrior* w = EquipWarrior(unit);
    if (!w || m.count == 0 || m.active) return 0;
    if (m.time > GetModuleServices().GameClock()) return 0;
    const EquipTraits& s = *m_traits;
    if (s.range != 0 && (s.weapon || s.usable)) {
        // The other weapons are disarmed first because an item's Deactivate resets the weapon
        // range to 0, which would wipe out a range set earlier.
        DeactivateWeaponModules(*w, w->modules);
        w->SetWeaponRange(s.range);
    }
    m.active = 1;
    return 1;
}

int EquipBehaviour::Deactivate(CModule& m, CUnit& unit) const
{
    CWarrior* w = EquipWarrior(unit);
    if (!w || !m.active) return 0;
    if (m_traits->range != 0) w->SetWeaponRange(0);
    m.active = 0;
    return 1;
}

int EquipBehaviour::Update(CModule& m, CUnit&, int now, float) const { return m.active && m.time > now; }

int EquipBehaviour::GetReloadCost(const CModule&) const
{
    // Price of one unit, rounded down: 250 over a pack of 3 costs 83. A pack of 0 costs nothing,
    // which also avoids dividing by zero.
    return m_traits->pack > 0 ? m_traits->price / m_traits->pack : 0;
}

// ---------------------------------------------------------------- status line

std::string EquipBehaviour::StatusText(const CModule& m) const
{
    const std::string name = g_moduleCatalog.Entry(m.id).GetName();
    if (m.count < 0) return name;
    char text[160];
    std::snprintf(text, sizeof text, "%s  [%d]", name.c_str(), m.count);
    return text;
}

int EquipBehaviour::DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const
{
    DrawModuleStatusBox(m, box);
    return DrawModuleStatusText(m, box, StatusText(m));
}

// ---------------------------------------------------------------- shared steps

bool EquipBehaviour::ReadyToUse(const CModule& m, int mode, int now)
{
    return (mode == 0 || mode == 1) && m.active && m.count != 0 && m.time < now;
}

bool EquipBehaviour::KindReady(const CWarrior& w, int now) { return w.modules[0].time < now; }

void EquipBehaviour::SpendOne(CModule& m, CWarrior& w) const
{
    m.count = std::clamp(m.count - 1, 0, 255);
    if (m.count < 1) Deactivate(m, w);
}

void EquipBehaviour::StartAction(CWarrior& w, int state, int now, int holdMs)
{
    w.animation_counter = 1;
    if (state == WARRIOR_ANIM_THROW)
        WarriorKindBehaviour::SetAnimState13(w);
    else
        WarriorKindBehaviour::SetAnimState18(w);
    w.modules[0].time = now + holdMs;
}

// The target is gone afterwards, so a caller resolves the point it needs first, as
// SupplyBehaviour::Fire does.
void EquipBehaviour::DropTarget(CWarrior& w)
{
    if (w.flags & UNIT_CHASING) w.StopAndClearRoute();
    w.ClearTarget();
}

bool IsPassableCell(int x, int y)
{
    // Division truncates towards zero, so without this test a slightly negative pixel would count
    // as cell 0.
    if (x < 0 || y < 0) return false;
    return GetModuleServices().IsCellPassable(x / kCellPixels, y / kCellPixels);
}

int LaunchSupplyDrop(const CWarrior& w, MapPoint at, SupplyDrop drop)
{
    EffectLaunch e;
    e.sourceX = e.targetX = at.x;
    e.sourceY = e.targetY = at.y;
    e.owner = w.id;
    e.flags = kPlacedItemFlags;
    e.sound = drop.sound;
    e.trailColour = drop.code;
    e.life = kDropLifeMs;
    e.delay = kDropDelayMs;
    return GetModuleServices().LaunchEffect(e);
}

void BindEquipment(const EquipBehaviour& b)
{
    const EquipTraits& s = b.Traits();
    const ModuleClass* mc = ModuleClassOfType(s.id);
    // An item whose id and class name disagree with the module list stays unbound.
    if (!mc || std::string_view(mc->name) != s.className) return;
    BindModuleBehaviour(s.className, &b, s.start, s.armed ? 1 : 0);
}
