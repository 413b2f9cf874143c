// The warrior record: fields, storage, module slots, Recalculate, art and
// owner colours, waypoints, design checks.
#include "units/warrior.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "battlefield/terrain_set.h"
#include "engine/anim_pix.h"
#include "engine/palette.h"
#include "modules/module_catalog.h"
#include "units/player.h"
#include "units/unit_table.h"
#include "units/warrior_player.h"
#include "units/modular_unit.h"

IMPLEMENT_SERIAL(CWarrior, CUnit, 0)

namespace {

}  // namespace

// ---------------------------------------------------------------- record

CWarrior::CWarrior()
{
    for (CModule& m : modules) m = g_moduleCatalog.Prototype(0);
    Reset();
}

CWarrior::~CWarrior() = default;

void CWarrior::Reset()
{
    CUnit::Reset();
    footprint = 0;
    animation_state = 0;
    heading = 0;
    animation_counter = 0;
    speed = 0.0f;
    ClearWaypoints();
    weapon_range = 0;
    capacity_kg = load_kg = 0;
    power = power_max = 0;
    std::memset(resist, 0, sizeof resist);
}

void CWarrior::Serialize(CArchive& ar)
{
    CUnit::Serialize(ar);
    if (ar.IsStoring()) {
        for (const CModule& m : modules) WriteModule(ar, m);
        ar << animation_state << heading << capacity_kg << load_kg;
        ar << animation_counter << power << power_max << weapon_range;
        ar << speed;
        for (uint8_t r : resist) ar << r;
        SerializeWaypoints(ar, waypoints);
        return;
    }
    if (g_archiveVersion != 1) return;
    for (CModule& m : modules) ReadModule(ar, m);
    ar >> animation_state >> heading >> capacity_kg >> load_kg;
    ar >> animation_counter >> power >> power_max >> weapon_range;
    ar >> speed;
    for (uint8_t& r : resist) ar >> r;
    SerializeWaypoints(ar, waypoints);
    if (!(speed >= 0.0f && speed < 1.0e6f)) speed = 0.0f;   // not finite or absurd in a stored record
    // Recalculate rebuilds what the modules add by installing them again and
    // gives the warrior its art; it would also refill an empty power pack,
    // cut power gathered above the capacity, reset the kind's rounds, ready
    // times and animation row, and give a tribe-less warrior carrying a
    // tribe's kit that tribe.  A record a battle stored (IsBattleRecord)
    // comes back with every value it was stored with, so the battle goes on
    // exactly (but no item with more than its pack); a fresh design (health
    // 0) gets full health from its modules, and a record whose module was
    // refused keeps what the others add.
    const CModule stored[kModuleSlots] = {modules[0], modules[1], modules[2], modules[3], modules[4], modules[5]};
    const StoredFields common = KeepStoredFields();
    const uint8_t storedAnimation = animation_state;
    const int32_t storedPower = power, storedPowerMax = power_max, storedRange = weapon_range;
    const uint8_t storedCapacity = capacity_kg, storedLoad = load_kg;
    uint8_t storedResist[sizeof resist];
    std::memcpy(storedResist, resist, sizeof resist);
    const int storedHealth = health_curr;
    Recalculate();
    if (!IsBattleRecord(*this, storedHealth, stored, modules)) return;
    PutBackStoredFields(common);
    animation_state = storedAnimation;
    power = storedPower;
    power_max = storedPowerMax;
    weapon_range = storedRange;
    capacity_kg = storedCapacity;
    load_kg = storedLoad;
    std::memcpy(resist, storedResist, sizeof resist);
    PutBackStoredModules(modules, stored);
}

void CWarrior::Assign(const CUnit& src)
{
    if (IsUnitOfKind(&src, UnitKind::Warrior)) CopyFrom(static_cast<const CWarrior&>(src));
}

void CWarrior::CopyFrom(const CWarrior& src)
{
    if (&src == this) return;
    CUnit::Assign(src);
    std::copy(std::begin(src.modules), std::end(src.modules), std::begin(modules));
    art = src.art;
    m_colours = src.m_colours ? std::make_unique<std::array<uint16_t, 256>>(*src.m_colours) : nullptr;
    animation_counter = src.animation_counter;
    heading = src.heading;
    speed = src.speed;
    std::copy(std::begin(src.waypoints), std::end(src.waypoints), std::begin(waypoints));
    weapon_range = src.weapon_range;
    capacity_kg = src.capacity_kg;
    load_kg = src.load_kg;
    power = src.power;
    power_max = src.power_max;
    std::memcpy(resist, src.resist, sizeof resist);
}

// ---------------------------------------------------------------- modules

int CWarrior::AddModule(int type) { return AddModuleToSlots(*this, modules, type); }

int CWarrior::RemoveModule(int n) { return RemoveModuleFromSlot(*this, modules, n); }

void CWarrior::Recalculate()
{
    // Again from nothing after a refused module was removed: its removal
    // may have taken off what the others added (an item too heavy to carry
    // its weight).  Each round empties a slot or is the last.
    do {
        health_max = 0;
        draw_flags = 0;
        view_range = 0;
        clan_id = 0;
        footprint = 0;
        weapon_range = 0;
        capacity_kg = load_kg = 0;
        power_max = 0;
        SetArt(nullptr);
        std::memset(resist, 0, sizeof resist);
    } while (ReinstallModules(*this, modules) != 0);

    static constexpr RankBonus kBonus = {{0, 5, 10, 15}, {0, 5, 10, 15}, {0, 0, 1, 2}};
    AddRankBonus(*this, kBonus, resist);
    if (power == 0) power = power_max;
}

void CWarrior::SetArt(CAnimPix* anim)
{
    art = anim;
    m_colours = OwnerColourTable(anim, player_id);
}

int CWarrior::ArmRangedEquipment()
{
    for (int i = 1; i < kModuleSlots; ++i) {
        CModule& m = modules[i];
        if (!m.IsWeapon() || !m.IsRanged() || m.active) continue;
        m.Activate(*this);
        if (weapon_range > kMeleeRange) return 1;
        m.Deactivate(*this);
    }
    return 0;
}

void CWarrior::SetPlayer(int p)
{
    player_id = static_cast<uint8_t>(std::clamp(p, 0, kPlayerCount - 1));
    Recalculate();
}

// ---------------------------------------------------------------- waypoints

void CWarrior::ClearWaypoints() { ClearWaypointList(waypoints); }

int CWarrior::QueueMove(int x, int y) { return QueueUnitMove(*this, waypoints, x, y); }

int CWarrior::AddWaypoint(int x, int y) { return PushUnitWaypoint(*this, waypoints, x, y); }

MapPoint CWarrior::PeekWaypoint() const { return PeekUnitWaypoint(*this, waypoints); }

MapPoint CWarrior::NextWaypoint() { return PopUnitWaypoint(*this, waypoints); }

void CWarrior::SetWaypointPattern(const int8_t* pattern, int x, int y)
{
    FillWaypointPattern(waypoints, pattern, x, y);
}

MapPoint CWarrior::SnapPoint(int x, int y) const
{
    if (x < 0) return MapPoint{x, y};
    const int cy = (std::abs(y) & ~(kCellPixels - 1)) + kCellPixels / 2;
    return MapPoint{(x & ~(kCellPixels - 1)) + kCellPixels / 2, y < 0 ? -cy : cy};
}

// ---------------------------------------------------------------- values

int CWarrior::IsBuildable() const { return SlotsBuildable(modules, player_id, health_max, load_kg, capacity_kg); }

int CWarrior::GetViewRange() const { return ViewRangeOnCell(view_range, cell); }

void CWarrior::GetResistances(uint32_t* out) const { *out = PackResistances(resist); }

int CWarrior::GetCost() const { return ModulesCost(modules); }

std::string CWarrior::GetDescription() const { return SlotsDescription(modules); }

