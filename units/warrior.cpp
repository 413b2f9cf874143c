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

IMPLEMENT_SERIAL(CWarrior, CUnit, 0)

namespace {


uint8_t AddCapped(uint8_t field, int delta) { return static_cast<uint8_t>(std::min(field + delta, 255)); }

// ---- The packed waypoint entries ----
int EntryX(uint16_t w) { return w & 0xFF; }
int EntryY(uint16_t w) { return w >> 8; }
bool IsEmptyEntry(uint16_t w) { return EntryX(w) == 0xFF; }
bool IsReferenceEntry(uint16_t w) { return (EntryX(w) & 0x80) != 0; }
// A soft cell point; a unit reference is never soft, whatever its id.
bool IsSoftEntry(uint16_t w) { return !IsReferenceEntry(w) && (EntryY(w) & 0x80) != 0; }
bool IsOrdinaryEntry(uint16_t w) { return !IsEmptyEntry(w) && !IsSoftEntry(w); }

// An entry as a point: a reference (or the empty entry) raw, a cell point
// as its cell's centre, soft points with a negative y (row 0 too).
MapPoint EntryPoint(uint16_t w)
{
    if (IsReferenceEntry(w)) return MapPoint{static_cast<int8_t>(EntryX(w)), EntryY(w)};
    const int x = EntryX(w) * kCellPixels + kCellPixels / 2;
    const int y = (EntryY(w) & 0x7F) * kCellPixels + kCellPixels / 2;
    return MapPoint{x, IsSoftEntry(w) ? -y : y};
}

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
        for (uint16_t w : waypoints) ar << static_cast<uint8_t>(EntryX(w)) << static_cast<uint8_t>(EntryY(w));
        return;
    }
    if (g_archiveVersion != 1) return;
    for (CModule& m : modules) ReadModule(ar, m);
    ar >> animation_state >> heading >> capacity_kg >> load_kg;
    ar >> animation_counter >> power >> power_max >> weapon_range;
    ar >> speed;
    for (uint8_t& r : resist) ar >> r;
    for (uint16_t& w : waypoints) {
        uint8_t x = 0, y = 0;
        ar >> x >> y;
        w = static_cast<uint16_t>(x | y << 8);
    }
    if (!(speed >= 0.0f && speed < 1.0e6f)) speed = 0.0f;   // not finite or absurd in a stored record
    Recalculate();
}

void CWarrior::Assign(const CUnit& src)
{
    if (IsUnitOfClass(&src, "CWarrior")) CopyFrom(static_cast<const CWarrior&>(src));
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

    ReinstallModules(*this, modules);

    static constexpr int kHealthBonus[4] = {0, 5, 10, 15};
    static constexpr int kResistBonus[4] = {0, 5, 10, 15};
    static constexpr int kViewBonus[4] = {0, 0, 1, 2};
    const int rank = static_cast<int>((flags & UNIT_RANK_MASK) >> 11);
    health_max = AddCapped(health_max, kHealthBonus[rank]);
    for (uint8_t& r : resist) r = AddCapped(r, kResistBonus[rank]);
    view_range = AddCapped(view_range, kViewBonus[rank]);

    if (health_curr == 0) health_curr = health_max;
    if (power == 0) power = power_max;
}

void CWarrior::SetArt(CAnimPix* anim)
{
    art = nullptr;
    m_colours.reset();
    art = anim;
    if (!anim || !anim->Palette()) return;
    m_colours = OwnerColourTable(*anim->Palette(), player_id);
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

void CWarrior::UsePanelItem(int n, int on)
{
    if (n < 0 || n >= kModuleSlots) return;
    const auto use = [n, on](CWarrior& w) {
        if (on) w.modules[n].Activate(w);
        else w.modules[n].Deactivate(w);
    };
    use(*this);
    for (int i = 1; i <= g_unitTable.GetHighestId(); ++i) {
        CUnit* u = g_unitTable.GetSlot(i);
        if (!u || u == this || !u->IsSelected() || !IsUnitOfClass(u, "CWarrior") || u->player_id != player_id)
            continue;
        CWarrior& other = static_cast<CWarrior&>(*u);
        if (other.modules[0].id == modules[0].id) use(other);
    }
}

// ---------------------------------------------------------------- waypoints

void CWarrior::ClearWaypoints()
{
    for (uint16_t& w : waypoints) w = kWaypointEmpty;
}

int CWarrior::QueueMove(int x, int y)
{
    if (move_mode == MOVE_NONE || x == -1) return 0;
    if (dest.x == -1) return SetDest(x, y, 0);
    const uint16_t packed = PackCellPoint(x, y);
    int ordinary = 0;
    for (uint16_t& w : waypoints) {
        if (w == packed) return 0;
        if (IsEmptyEntry(w)) {
            w = packed;
            return 1;
        }
        if (!IsSoftEntry(w) && ++ordinary >= kMaxQueuedPoints) return 0;
    }
    return 0;
}

int CWarrior::AddWaypoint(int x, int y)
{
    if (move_mode == MOVE_NONE) return 0;
    if (x == dest.x && std::abs(y) == std::abs(dest.y)) return 1;
    for (int i = kWarriorWaypoints - 1; i >= 1; --i) {
        if (IsEmptyEntry(waypoints[i]) || IsSoftEntry(waypoints[i])) {
            waypoints[i] = waypoints[i - 1];
            waypoints[i - 1] = kWaypointEmpty;
        }
    }
    if (IsOrdinaryEntry(waypoints[0])) return 0;
    waypoints[0] = PackCellPoint(dest.x, dest.y);
    dest = MapPoint{x, y};
    return 1;
}

MapPoint CWarrior::PeekWaypoint() const
{
    if (move_mode == MOVE_NONE) return MapPoint{-1, 0};
    return EntryPoint(waypoints[0]);
}

MapPoint CWarrior::NextWaypoint()
{
    if (move_mode == MOVE_NONE) return MapPoint{-1, 0};
    const MapPoint p = EntryPoint(waypoints[0]);
    std::copy(std::begin(waypoints) + 1, std::end(waypoints), std::begin(waypoints));
    waypoints[kWarriorWaypoints - 1] = kWaypointEmpty;
    return p;
}

void CWarrior::SetWaypointPattern(const int8_t* pattern, int x, int y)
{
    if (!pattern) return;
    const int maxX = std::max(g_map.GetWidth() - 1, 0), maxY = std::max(g_map.GetHeight() - 1, 0);
    for (int i = 0; i < kWarriorWaypoints; ++i) {
        const int cx = std::clamp(x / kCellPixels + pattern[2 * i], 0, std::min(maxX, 127));
        const int cy = std::clamp(y / kCellPixels + pattern[2 * i + 1], 0, std::min(maxY, 127));
        waypoints[i] = static_cast<uint16_t>(cx | cy << 8);
    }
}

MapPoint CWarrior::SnapPoint(int x, int y) const
{
    if (x < 0) return MapPoint{x, y};
    const int cy = (std::abs(y) & ~(kCellPixels - 1)) + kCellPixels / 2;
    return MapPoint{(x & ~(kCellPixels - 1)) + kCellPixels / 2, y < 0 ? -cy : cy};
}

// ---------------------------------------------------------------- values

int CWarrior::IsBuildable() const
{
    if (health_max == 0 || load_kg > capacity_kg) return 0;
    for (const CModule& m : modules)
        if (m.id != 0 && !OwnerHasTechnology(player_id, m.id)) return 0;
    return 1;
}

int CWarrior::GetViewRange() const
{
    const int tile = g_map.GetTile(cell.x, cell.y);
    if (cell.x < 0 || tile < 0 || tile >= kTerrainTileCount) return view_range;
    int info = g_terrainSet.m_tiles[tile].m_info;
    if (info >= kTerrainInfoCount) info = 0;
    if (g_terrainSet.m_infos[info].m_flags & TERRAIN_HIGH_GROUND)
        return static_cast<uint8_t>(view_range + view_range / 2);
    return view_range;
}

void CWarrior::GetResistances(uint32_t* out) const
{
    *out = static_cast<uint32_t>(resist[0]) | static_cast<uint32_t>(resist[1]) << 8 |
           static_cast<uint32_t>(resist[2]) << 16 | static_cast<uint32_t>(resist[3]) << 24;
}

int CWarrior::GetCost() const { return ModulesCost(modules); }

std::string CWarrior::GetDescription() const
{
    std::string out;
    for (const CModule& m : modules) {
        if (m.id == 0) continue;
        out += g_moduleCatalog.Entry(m.id).GetName();
        out += "\r\n";
    }
    return out;
}

void CWarrior::Invalidate()
{
    if (pos.x < 0) return;
    g_map.InvalidateRect(MapRect{pos.x - 16, pos.y - 24, pos.x + 16, pos.y + 16}, CELL_REDRAW_BOTH);
}
