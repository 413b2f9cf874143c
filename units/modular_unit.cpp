// The packed route list and the owner colour table shared by warriors and
// vehicles.
#include "units/modular_unit.h"

#include <algorithm>
#include <cstdlib>

#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "engine/anim_pix.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "engine/sound_manager.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_at_pixel.h"
#include "units/unit_table.h"
#include "units/warrior_player.h"

namespace {

// The x byte 0xFF marks the entry as empty. Read as a signed byte it is -1, so EntryPoint turns an
// empty entry into (-1, 0), the same "no point" value that an immobile unit gets.
constexpr uint16_t kEmpty = 0x00FF;
constexpr int kMineSoundId = 156;
constexpr int kFirstMineKind = 1, kLastMineKind = 5;
constexpr int kMaxQueued = 4;   // ordinary points kept behind the destination

// ---- The packed waypoint entries ----
int EntryX(uint16_t w) { return w & 0xFF; }
int EntryY(uint16_t w) { return w >> 8; }
bool IsEmptyEntry(uint16_t w) { return EntryX(w) == 0xFF; }
// Bit 7 of the x byte sets references apart from cells, so a cell column has to stay at 127 or
// below. The empty entry passes this test too, which is why callers that care about it ask
// IsEmptyEntry first.
bool IsReferenceEntry(uint16_t w) { return (EntryX(w) & 0x80) != 0; }
// A soft cell point; a unit reference is never soft, whatever its id.
bool IsSoftEntry(uint16_t w) { return !IsReferenceEntry(w) && (EntryY(w) & 0x80) != 0; }
// Unit references count as ordinary here: only empty and soft entries may be pushed aside.
bool IsOrdinaryEntry(uint16_t w) { return !IsEmptyEntry(w) && !IsSoftEntry(w); }

// An entry as a point: a reference (or the empty entry) raw, a cell point
// as its cell's centre, soft points with a negative y (row 0 too).
MapPoint EntryPoint(uint16_t w)
{
    // The sign extension gives back the negative x: 0xFE becomes -2 with the unit id in y, and
    // 0xFF becomes -1.
    if (IsReferenceEntry(w)) return MapPoint{static_cast<int8_t>(EntryX(w)), EntryY(w)};
    const int x = EntryX(w) * kCellPixels + kCellPixels / 2;
    const int y = (EntryY(w) & 0x7F) * kCellPixels + kCellPixels / 2;
    return MapPoint{x, IsSoftEntry(w) ? -y : y};
}

}  // namespace

void ClearWaypointList(uint16_t* list) { std::fill(list, list + kWaypointCount, kEmpty); }

int QueueUnitMove(CUnit& unit, uint16_t* list, int x, int y)
{
    if (unit.move_mode == MOVE_NONE || x == -1) return 0;
    // With nothing to head for, the point becomes the destination itself and the list stays
    // untouched.
    if (unit.dest.x == -1) return unit.SetDest(x, y, 0);
    const uint16_t packed = PackCellPoint(x, y);
    int ordinary = 0;
    for (int i = 0; i < kWaypointCount; ++i) {
        uint16_t& w = list[i];
        // The whole packed value is compared, so a soft and an ordinary entry for the same cell
        // are not duplicates.
        if (w == packed) return 0;
        if (IsEmptyEntry(w)) {
            w = packed;
            return 1;
        }
        // Soft entries do not use up the limit. The fourth ordinary entry ends the search at once,
        // even if empty places follow it.
        if (!IsSoftEntry(w) && ++ordinary >= kMaxQueued) return 0;
    }
    return 0;
}

int PushUnitWaypoint(CUnit& unit, uint16_t* list, int x, int y)
{
    if (unit.move_mode == MOVE_NONE) return 0;
    MapPoint* dest = &unit.dest;
    // The sign of y is ignored, so a soft and an ordinary point at the same place count as equal.
    if (x == dest->x && std::abs(y) == std::abs(dest->y)) return 1;
    // Working from the back, the last empty or soft entry takes what stands before it and leaves a
    // hole, which then travels to the front: [A, S, B, empty] becomes [empty, A, S, B]. In a list
    // with no empty entry, the last soft one is overwritten instead.
    for (int i = kWaypointCount - 1; i >= 1; --i) {
        if (IsEmptyEntry(list[i]) || IsSoftEntry(list[i])) {
            list[i] = list[i - 1];
            list[i - 1] = kEmpty;
        }
    }
    // One hole anywhere always reaches entry 0, so an ordinary entry here means that nothing was
    // shifted and the refusal leaves the list as it was.
    if (IsOrdinaryEntry(list[0])) return 0;
    list[0] = PackCellPoint(dest->x, dest->y);
    *dest = MapPoint{x, y};
    return 1;
}

MapPoint PeekUnitWaypoint(const CUnit& unit, const uint16_t* list)
{
    if (unit.move_mode == MOVE_NONE) return MapPoint{-1, 0};
    return EntryPoint(list[0]);
}

MapPoint PopUnitWaypoint(const CUnit& unit, uint16_t* list)
{
    if (unit.move_mode == MOVE_NONE) return MapPoint{-1, 0};
    const MapPoint p = EntryPoint(list[0]);
    // Everything moves one place forward and the last place is emptied, so popping an empty list
    // is harmless and yields (-1, 0).
    std::copy(list + 1, list + kWaypointCount, list);
    list[kWaypointCount - 1] = kEmpty;
    return p;
}

void FillWaypointPattern(uint16_t* list, const int8_t* pattern, int x, int y)
{
    if (!pattern) return;
    // The lower bound of 0 keeps the clamp ranges valid even when the map has no width or height.
    const int maxX = std::max(g_map.GetWidth() - 1, 0), maxY = std::max(g_map.GetHeight() - 1, 0);
    for (int i = 0; i < kWaypointCount; ++i) {
        // Pixel 100 with offset 3 gives column 100 / 32 + 3 = 6. The cap of 127 keeps bit 7 of
        // both bytes clear, so a pattern entry can never read as a reference or a soft point.
        const int cx = std::clamp(x / kCellPixels + pattern[2 * i], 0, std::min(maxX, 127));
        const int cy = std::clamp(y / kCellPixels + pattern[2 * i + 1], 0, std::min(maxY, 127));
        list[i] = static_cast<uint16_t>(cx | cy << 8);
    }
}

void SerializeWaypoints(CArchive& ar, uint16_t* list)
{
    for (int i = 0; i < kWaypointCount; ++i) {
        if (ar.IsStoring()) {
            // Writing single bytes keeps the stored form independent of the machine's byte order.
            ar << static_cast<uint8_t>(EntryX(list[i])) << static_cast<uint8_t>(EntryY(list[i]));
        } else {
            uint8_t x = 0, y = 0;
            ar >> x >> y;
            list[i] = static_cast<uint16_t>(x | y << 8);
        }
    }
}

std::unique_ptr<std::array<uint16_t, 256>> OwnerColourTable(const CAnimPix* anim, int player)
{
    if (!anim || !anim->Palette()) return nullptr;
    return OwnerColourTable(*anim->Palette(), player);
}

int ViewRangeOnCell(int viewRange, MapPoint cell)
{
    const int tile = g_map.GetTile(cell.x, cell.y);
    if (cell.x < 0 || tile < 0 || tile >= kTerrainTileCount) return viewRange;
    int info = g_terrainSet.m_tiles[tile].m_info;
    // A tile whose info number lies beyond the table is treated as having info 0.
    if (info >= kTerrainInfoCount) info = 0;
    if (g_terrainSet.m_infos[info].m_flags & TERRAIN_HIGH_GROUND) return static_cast<uint8_t>(viewRange + viewRange / 2);
    return viewRange;
}

uint32_t ReduceByResistances(uint32_t damage, const uint8_t* resist)
{
    uint32_t reduced = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = static_cast<int>(damage >> (8 * i) & 0xFF);
        // The division rounds the cut down: 50 damage at 30 percent loses 15 and leaves 35, while
        // 3 damage loses nothing. A resistance of 100 or more leaves 0, and since no byte grows,
        // none spills into its neighbour.
        const int cut = resist[i] * d / 100;
        reduced |= static_cast<uint32_t>(cut < d ? d - cut : 0) << (8 * i);
    }
    return reduced;
}

uint32_t PackResistances(const uint8_t* resist)
{
    // Each byte is widened before the shift, so a last resistance of 128 or more does not run into
    // the sign bit of an int.
    return static_cast<uint32_t>(resist[0]) | static_cast<uint32_t>(resist[1]) << 8 |
           static_cast<uint32_t>(resist[2]) << 16 | static_cast<uint32_t>(resist[3]) << 24;
}

void AddRankBonus(CUnit& unit, const RankBonus& bonus, uint8_t* resist)
{
    const auto add = [](uint8_t field, int delta) { return static_cast<uint8_t>(std::min(field + delta, 255)); };
    // The two rank bits come down to an index: 0x800 gives 1, 0x1000 gives 2 and 0x1800 gives 3.
    const int rank = static_cast<int>((unit.flags & UNIT_RANK_MASK) >> 11);
    unit.health_max = add(unit.health_max, bonus.health[rank]);
    for (int i = 0; i < 4; ++i) resist[i] = add(resist[i], bonus.resist[rank]);
    unit.view_range = add(unit.view_range, bonus.view[rank]);
    // This has to follow the raise of the maximum, so that a fresh unit starts with the bonus
    // included.
    if (unit.health_curr == 0) unit.health_curr = unit.health_max;
}

// Only id and class are compared, so a different round or item count does not make a record count
// as changed.
bool IsBattleRecord(const CUnit& unit, int storedHealth, const CModule* stored, const CModule* slots)
{
    for (int i = 0; i < kModuleSlots; ++i)
        if (slots[i].id != stored[i].id || slots[i].cls != stored[i].cls) return false;
    return storedHealth > 0 || unit.id != 0;
}

void PutBackStoredModules(CModule* slots, const CModule* stored)
{
    for (int i = 0; i < kModuleSlots; ++i) {
        // The installed count is read before the slot is overwritten. With 20 installed, a stored
        // 35 comes back as 20 and a stored 5 stays 5.
        const int32_t most = slots[i].count;
        slots[i] = stored[i];
        if (most >= 0 && slots[i].count > most) slots[i].count = most;
    }
}

int SlotsBuildable(const CModule* slots, int player, int healthMax, int load, int capacity)
{
    // A load equal to the capacity is still accepted.
    if (healthMax == 0 || load > capacity) return 0;
    for (int i = 0; i < kModuleSlots; ++i)
        if (slots[i].id != 0 && !OwnerHasTechnology(player, slots[i].id)) return 0;
    return 1;
}

std::string SlotsDescription(const CModule* slots)
{
    std::string out;
    for (int i = 0; i < kModuleSlots; ++i) {
        if (slots[i].id == 0) continue;
        out += g_moduleCatalog.Entry(slots[i].id).GetName();
        out += "\r\n";
    }
    return out;
}

// A draw of 0 waits 50 ms and a draw of 3 waits (15 + 5) x 10 = 200 ms.
int RouteWait(int n) { return (RandomInt(n) * 5 + 5) * 10; }

// Only the owner's record is asked, so the answer may differ when the two players are swapped.
bool IsAllyOf(int owner, int other) { return owner == other || GetPlayer(owner).IsAlliedWith(other); }

void UncoverItemsAround(const CUnit& unit)
{
    bool mine = false;
    for (int cx = unit.cell.x - 1; cx <= unit.cell.x + 1; ++cx)
        for (int cy = unit.cell.y - 1; cy <= unit.cell.y + 1; ++cy) {
            // The bounds test comes first because a unit at the map's edge has neighbours outside
            // it. Items already in the open are skipped, so they raise no further warning.
            if (!g_map.IsInside(cx, cy) || !(g_map.GetCellFlags(cx, cy) & CELL_ITEM_HIDDEN)) continue;
            g_map.m_cellFlags[MapIndex(cx, cy)] =
                static_cast<uint8_t>((g_map.GetCellFlags(cx, cy) & ~CELL_ITEM_HIDDEN) | CELL_REDRAW_BOTH);
            const int kind = g_terrainSet.m_items[g_map.GetItem(cx, cy)].Kind();
            if (kind >= kFirstMineKind && kind <= kLastMineKind) mine = true;
        }
    // The sound waits until all nine cells are done, so several mines give one warning.
    if (!mine) return;
    const MapSoundPlace place = MapSoundPlaceAt(unit.pos.x, unit.pos.y);
    g_soundManager.Play(kMineSoundId, CSoundManager::kDefault, place.attenuation, CSoundManager::kDefault, place.pan);
}

int EnemyInWeaponRange(const CUnit& unit, int x, int y)
{
    const MapPoint r = unit.ResolvePoint(x, y);
    if (r.x < 0 || r.y < 0 || r.x >= g_map.GetWidth() * kCellPixels || r.y >= g_map.GetHeight() * kCellPixels) return 0;
    const int otherId = UnitAtPixel(r.x, r.y);
    const CUnit* other = g_unitTable.GetSlot(otherId);
    // An empty pixel ends here through the null slot.
    if (!other || otherId == unit.id || !other->IsVisibleTo(unit.player_id) || other->IsStealthed()) return 0;
    const int64_t range = unit.GetWeaponRange();
    const int64_t dx = other->pos.x - unit.pos.x, dy = other->pos.y - unit.pos.y;
    // Squares are compared in 64 bits to avoid a root and an overflow. The distance runs to the
    // other unit's position, not to the point asked about; at range 100, an offset of (60, 80) is
    // exactly 100 and already out of reach.
    if (range * range <= dx * dx + dy * dy) return 0;
    return IsAllyOf(unit.player_id, other->player_id) ? 0 : 1;
}

bool PursueTarget(CUnit& unit)
{
    // The target is copied first and written back last, so it survives whatever the calls in
    // between do to it. When no destination results, neither the bits nor the target are set here.
    const MapPoint t = unit.target;
    unit.SetDest(t.x, t.y, 1);
    if (unit.dest.x == -1) return false;
    unit.SetMoveBit7(1);
    unit.SetAttacking(1);
    unit.target = t;
    return true;
}

bool AttackOrderLapsed(const CUnit& unit)
{
    if (!unit.HasWeapon()) return true;
    const MapPoint t = unit.target;
    // An x of -2 means that y holds a unit id. A victim no longer in the table does not count as
    // lapsed here.
    if (t.x == -2) {
        const CUnit* victim = g_unitTable.GetSlot(t.y);
        return victim && IsAllyOf(unit.player_id, victim->player_id);
    }
    if (t.x < 0) return false;
    // A soft target has a negative y, so its sign is dropped before the cell is looked up.
    const MapPoint c = unit.PixelToCell(t.x, std::abs(t.y));
    const int item = g_map.GetItem(c.x, c.y);
    return item != 0 && g_terrainSet.m_items[item].m_triggerValue == kNoTriggerValue;
}

void HoldOwnPlace(CUnit& unit, bool clearRoute)
{
    unit.Stop();
    if (clearRoute) unit.ClearWaypoints();
    const MapPoint p = unit.SnapPoint(unit.pos.x, unit.pos.y);
    // The qualified name calls the base class version directly, past any override in the unit's
    // own class.
    unit.CUnit::SetDest(p.x, p.y, 0);
}

MapPoint MoveGoal(CUnit& unit)
{
    MapPoint t = unit.dest;
    if (t.x == -2) {
        if (IsLiveUnit(-2, t.y)) {
            t = g_unitTable.GetSlot(t.y)->pos;
        } else {
            // Only x marks the loss; y still holds the old unit id, so callers must test x before
            // using the point. The local copy keeps this result whatever the stop does to the
            // destination.
            t.x = -1;
            unit.StopAndClearRoute();
        }
    }
    if (t.x >= 0 && t.y < 0) t.y = -t.y;
    return t;
}
