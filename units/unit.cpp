/*
 * Holds the state shared by the units on the battlefield and the rules that change it: placement,
 * destinations, targets, damage, and saving or comparing the record. A point is either plain
 * pixels, -1 for none, or -2 with a unit id, and ResolvePoint turns these into pixels before the
 * map is asked. SetPos keeps the map planes in step with the position, and the ring scans read
 * those planes and pass what they find to SetTarget, SetDest or QueueMove. TakeDamage ends in the
 * goal and battle-end hooks. Random draws and their order are shared by the peers, so a changed
 * scan order or a skipped draw alters the battle.
 */
#include "units/unit.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "battlefield/battle_clock.h"
#include "battlefield/view.h"
#include "engine/gamemath.h"
#include "engine/sound_manager.h"
#include "units/player.h"
#include "units/unit_at_pixel.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"

IMPLEMENT_SERIAL(CUnit, CObject, 0)

namespace {

constexpr int kKillVoice = 146;            // the attacker's voice after a kill
constexpr int kVoiceFemaleLast = 157;      // female voices exist up to this base
constexpr int kKillVoiceVolume = -1000;
constexpr int kBattleEndDelayMs = 2000;    // the local player lost his last unit
constexpr int kComputerController = 2;     // controllers from here on are computer players
constexpr uint32_t kGoalUnits = 0x2, kGoalBuildings = 0x4, kGoalHeroes = 0x8, kGoalReached = 0x100;

// Terrain items a computer player's unit walks to when it finds them in its
// scan: for every unit, for warriors only, for vehicles only.
constexpr int kPickupsAny[] = {43, 51, 54, 55};
constexpr int kPickupsWarrior[] = {50, 53};
constexpr int kPickupsVehicle[] = {49, 52, 60};
// One cell in ten (a draw of 1 in 0..9) is looked at for pick-ups and buildings.
// The smallest and largest of the lists' items.
constexpr int kFirstPickup = std::min({std::ranges::min(kPickupsAny), std::ranges::min(kPickupsWarrior),
                                       std::ranges::min(kPickupsVehicle)});
// With kFirstPickup this bounds the lists at 43 and 60, so that a scan can drop most other items
// with one range test before it searches the lists.
constexpr int kLastPickup = std::max({std::ranges::max(kPickupsAny), std::ranges::max(kPickupsWarrior),
                                      std::ranges::max(kPickupsVehicle)});
constexpr int kPickupDrawRange = 10;
constexpr int kPickupDraw = 1;

int GameClock() { return EffectGameTime(); }

// a + b with the wrap of 32-bit arithmetic (stored times may lie anywhere).
int32_t WrapAdd(int32_t a, int32_t b)
{
    // The sum is made in unsigned arithmetic because signed overflow is undefined: 2147483647 + 1
    // comes out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool OnMap(int x, int y)
{
    // Takes pixels, not cells. A soft point with its negative y fails here, so such points go
    // through ResolvePoint first.
    return x >= 0 && y >= 0 && x < g_map.GetWidth() * kCellPixels && y < g_map.GetHeight() * kCellPixels;
}

// Player `other` counts as an ally of `owner` (own units always do).
bool IsAlly(int owner, int other)
{
    // Reads the alliance from the owner's side only. The owner test comes first, so own units
    // count whatever the alliance mask says.
    return owner == other || GetPlayer(owner).IsAlliedWith(other);
}

// The unit in the exact table slot, or null (no clamping, no default unit).
CUnit* SlotUnit(int id) { return g_unitTable.GetSlot(id); }

template <size_t N>
bool Contains(const int (&list)[N], int v)
{
    return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

bool IsPickup(int item)
{
    return Contains(kPickupsAny, item) || Contains(kPickupsWarrior, item) || Contains(kPickupsVehicle, item);
}

// The unit over the cell: the air plane first, then the ground plane.
int UnitOnCell(int cx, int cy)
{
    // A cell can hold one unit in each plane; a flyer hides the ground unit below it from the
    // scans.
    const int air = g_map.GetAirUnit(cx, cy);
    return air ? air : g_map.GetGroundUnit(cx, cy);
}

void Feed(uint16_t* crc, const void* data, unsigned n)
{
    Crc16Update(crc, static_cast<const unsigned char*>(data), n);
}

void Feed32(uint16_t* crc, uint32_t v)
{
    // The byte order is fixed by the shifts, lowest byte first, so the checksum does not depend on
    // the processor: 0x01020304 is fed as 04 03 02 01.
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Feed(crc, b, 4);
}

void FeedFloat(uint16_t* crc, float f)
{
    uint32_t bits = 0;
    // The raw bits are hashed, not a rounded value, so even the smallest drift between peers
    // shows; 0.0 and -0.0 differ too.
    std::memcpy(&bits, &f, 4);
    Feed32(crc, bits);
}

// 12 and the stealth value both count as 0, so a difference in these looks alone is not reported
// as a lost sync.
int DrawFlagsForSync(int f) { return (f == 12 || f == kStealthDrawFlags) ? 0 : f; }

}  // namespace

// ---------------------------------------------------------------- record

void CUnit::Reset()
{
    id = 0;
    last_time = 0;
    fpos = MapPointF{};
    // An x of -1 is the "none" mark that the point code tests for; the y beside it carries no
    // meaning.
    pos = dest = target = cell = MapPoint{-1, 0};
    screen_rect = MapRect{};
    flags = 0;
    delay_word = 0;
    // With no health the record is not live: IsLiveUnit refuses it and TakeDamage returns at once.
    draw_flags = clan_id = player_id = health_max = health_curr = footprint = 0;
    move_mode = MOVE_NONE;
    move_rate = 100;
    view_range = group = reaction_mode = vis_flags = carry_counter = reroute_count = 0;
    reserved[0] = reserved[1] = reserved[2] = 0;
}

// Copies field by field, the id and screen rectangle included. A new field must be added here and
// in Reset, and in the storing and comparing code if it is to be saved or checked.
void CUnit::Assign(const CUnit& src)
{
    id = src.id;
    last_time = src.last_time;
    fpos = src.fpos;
    pos = src.pos;
    dest = src.dest;
    target = src.target;
    cell = src.cell;
    screen_rect = src.screen_rect;
    flags = src.flags;
    delay_word = src.delay_word;
    draw_flags = src.draw_flags;
    clan_id = src.clan_id;
    player_id = src.player_id;
    health_max = src.health_max;
    health_curr = src.health_curr;
    footprint = src.footprint;
    move_mode = src.move_mode;
    move_rate = src.move_rate;
    view_range = src.view_range;
    group = src.group;
    reaction_mode = src.reaction_mode;
    vis_flags = src.vis_flags;
    carry_counter = src.carry_counter;
    reroute_count = src.reroute_count;
    std::memcpy(reserved, src.reserved, sizeof reserved);
}

namespace {

// The bytes after flags, in stored order.
std::array<uint8_t*, 17> StoredBytes(CUnit& u)
{
    // This order is the stored format: Serialize writes and reads through it, and the 17 entries
    // match the array size. Moving an entry would make existing records load into the wrong
    // fields.
    return {&u.draw_flags, &u.clan_id,       &u.player_id,     &u.health_max,  &u.health_curr, &u.footprint,
            &u.move_mode,  &u.move_rate,     &u.view_range,    &u.group,       &u.reaction_mode,
            &u.vis_flags,  &u.carry_counter, &u.reroute_count, &u.reserved[0], &u.reserved[1], &u.reserved[2]};
}

}  // namespace

// Takes a copy of the flags and the 17 stored bytes only. The id, times, points and delay_word are
// not kept, so PutBackStoredFields leaves them as they are at that moment.
CUnit::StoredFields CUnit::KeepStoredFields() const
{
    StoredFields kept;
    kept.flags = flags;
    // The cast only serves to reuse the pointer list; the bytes are read and never written here.
    const auto bytes = StoredBytes(const_cast<CUnit&>(*this));
    for (size_t i = 0; i < bytes.size(); ++i) kept.bytes[i] = *bytes[i];
    return kept;
}

void CUnit::PutBackStoredFields(const StoredFields& kept)
{
    flags = kept.flags;
    const auto bytes = StoredBytes(*this);
    for (size_t i = 0; i < bytes.size(); ++i) *bytes[i] = kept.bytes[i];
}

// One field order serves three uses: comparing peers, saving and loading. A change to the order on
// one side must be made on the other.
void CUnit::Serialize(CArchive& ar)
{
    const int32_t now = GameClock();
    const auto bytes = StoredBytes(*this);
    MapPoint* const points[] = {&pos, &dest, &target, &cell};
    if (ar.IsStoring()) {
        // The time is stored relative to the clock so that it keeps its distance when loaded under
        // another clock: 5000 saved at 4800 is written as 200 and becomes 300 when read at 100.
        ar << static_cast<int32_t>(id) << WrapAdd(last_time, -now);
        ar << fpos.x << fpos.y;
        for (const MapPoint* p : points) ar << static_cast<int32_t>(p->x) << static_cast<int32_t>(p->y);
        if (ar.IsComparing()) {
            // What this machine drew and hovers over is its own.
            ar << delay_word << (flags & ~static_cast<uint32_t>(UNIT_DRAWN | UNIT_HOVERED));
            for (const uint8_t* b : bytes) ar << (b == &draw_flags ? static_cast<uint8_t>(DrawFlagsForSync(*b)) : *b);
            return;
        }
        ar << delay_word << flags;
        for (const uint8_t* b : bytes) ar << *b;
        return;
    }
    // A record of another archive version is not read at all, and the fields keep the values they
    // had.
    if (g_archiveVersion != 1) return;
    int32_t i32 = 0, time = 0;
    ar >> i32 >> time;
    id = i32;
    last_time = WrapAdd(time, now);
    ar >> fpos.x >> fpos.y;
    for (MapPoint* p : points) {
        int32_t x = 0, y = 0;
        ar >> x >> y;
        *p = MapPoint{x, y};
    }
    ar >> delay_word >> flags;
    for (uint8_t* b : bytes) ar >> *b;
    // The screen rectangle is not part of the record, so it starts out empty after loading.
    screen_rect = MapRect{};
    // Stored records come from files and peers: keep the owner an index of
    // the player table, the tribe one of the six and the footprint within
    // what any unit class uses.
    player_id = std::min<uint8_t>(player_id, kPlayerCount - 1);
    // An out-of-range tribe becomes 0, no tribe, instead of being clamped to the last one, unlike
    // the player above.
    if (clan_id > kMaxClan) clan_id = 0;
    footprint = std::min<uint8_t>(footprint, kMaxLoadedFootprint);
    // Needs pos to have been read already: a NaN or infinite fraction is replaced by the
    // whole-pixel position, so that movement does not go on from an unusable number.
    if (!std::isfinite(fpos.x) || !std::isfinite(fpos.y)) fpos = MapPointF{static_cast<float>(pos.x), static_cast<float>(pos.y)};
}

// ---------------------------------------------------------------- position

MapPoint CUnit::PixelToCell(int x, int y) const
{
    // The shift rounds down and the result is then clamped, so a pixel outside the map yields the
    // nearest edge cell and the result can serve as a map index.
    auto clampCell = [](int v, int size) {
        v >>= kCellShift;
        if (v > size - 1) v = size - 1;
        return v < 0 ? 0 : v;
    };
    return MapPoint{clampCell(x, g_map.GetWidth()), clampCell(y, g_map.GetHeight())};
}

// Reduces the point forms to plain pixels with y at or above 0, or to (-1, 0) for none. A
// reference to a dead or missing unit is also none.
MapPoint CUnit::ResolvePoint(int x, int y) const
{
    if (x == -1) return MapPoint{-1, 0};
    if (x == -2) {
        if (!IsLiveUnit(-2, y)) return MapPoint{-1, 0};
        // The referenced unit may itself be aboard another, its pos then being (-2, carrier),
        // which is why the next line follows one more step.
        MapPoint p = SlotUnit(y)->pos;
        if (p.x == -2) p = IsLiveUnit(-2, p.y) ? SlotUnit(p.y)->pos : MapPoint{-1, 0};
        // Two hops at most: a reference still left (a chain of carriers),
        // like a unit off the map, is "none".
        if (p.x < 0) return MapPoint{-1, 0};
        x = p.x;
        y = p.y;
    }
    // A soft point loses its sign: (320, -64) becomes (320, 64). INT_MIN has no positive
    // counterpart, so it becomes INT_MAX, which OnMap then refuses.
    if (x >= 0 && y < 0) y = (y == INT_MIN) ? INT_MAX : -y;
    return MapPoint{x, y};
}

// Moves the unit and its entry in the map planes together. Writing pos directly would leave the
// old cells occupied by this id.
int CUnit::SetPos(int x, int y)
{
    const MapPoint r = ResolvePoint(x, y);
    // A point off the map is refused before anything changes. None is accepted, and takes the unit
    // off the map.
    if (r.x != -1 && !OnMap(r.x, r.y)) return 0;
    if (pos.x >= 0) {
        // The old footprint must be removed and redrawn while pos still holds the old place;
        // resolving first drops a soft point's negative y.
        pos = ResolvePoint(pos.x, pos.y);
        Invalidate();
        g_map.RemoveUnitRect(FootprintRect(), id);
    }
    pos = r;
    fpos = MapPointF{static_cast<float>(r.x), static_cast<float>(r.y)};
    cell = PixelToCell(r.x, r.y);
    // A unit off the map or aboard a carrier has a position but takes no cells, so it blocks
    // nobody.
    if (r.x < 0 || IsAboard()) return 1;
    g_map.PlaceUnitRect(FootprintRect(), id);
    Invalidate();
    return 1;
}

int CUnit::CanOccupy(int x, int y) const
{
    const MapPoint r = ResolvePoint(x, y);
    const MapPoint s = SnapPoint(r.x, r.y);
    if (!OnMap(s.x, s.y)) return 0;
    // The footprint is a half width: 16 around (100, 100) gives 84 to 116 both ways.
    const MapRect rect{s.x - footprint, s.y - footprint, s.x + footprint, s.y + footprint};
    // A flyer is tested as if on foot, so the question is whether it could stand on that ground,
    // not whether it could pass over it. The unit's own id goes along with the test.
    const int mode = move_mode == MOVE_FLIGHT ? static_cast<int>(MOVE_FOOT) : static_cast<int>(move_mode);
    return g_map.IsUnitRectFree(rect, mode, id) > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- destination and target

int CUnit::SeenUnitAt(int x, int y) const
{
    // Answers from the point of view of this unit's owner: the unit itself, units not revealed to
    // him and stealthed ones count as nobody.
    const int other = UnitAtPixel(x, y);
    if (other == 0 || other == id) return 0;
    const CUnit* u = SlotUnit(other);
    if (!u || !u->IsVisibleTo(player_id) || u->IsStealthed()) return 0;
    return other;
}

int CUnit::SetDest(int x, int y, int /*flag*/)
{
    // Cleared before the checks, so a refused order also cancels the previous destination.
    dest = MapPoint{-1, 0};
    if (move_mode == MOVE_NONE) return 0;
    // A reference to a live unit is replaced by its present place. If that unit is aboard another,
    // its x is negative and the next check refuses the order.
    if (IsLiveUnit(x, y)) {
        const MapPoint p = SlotUnit(y)->pos;
        x = p.x;
        y = p.y;
    }
    // INT_MIN is tested first because its absolute value overflows. A negative y passes if its
    // size is on the map, which lets soft points through.
    if (x < 0 || x >= g_map.GetWidth() * kCellPixels || y == INT_MIN || std::abs(y) >= g_map.GetHeight() * kCellPixels)
        return 0;
    dest = MapPoint{x, y};
    flags &= ~static_cast<uint32_t>(UNIT_CHASING | UNIT_MOVE_BIT8 | UNIT_MOVE_BIT9);
    reroute_count = 0;
    // A soft point (negative y) lies on the cell of (x, -y).
    const int otherId = UnitAtPixel(x, std::abs(y));
    if (otherId == 0 || otherId == id) return 1;
    const CUnit* other = SlotUnit(otherId);
    if (!other || !other->IsVisibleTo(player_id)) return 1;
    // The destination becomes a reference, so it follows the other unit as it moves instead of
    // keeping the pixel that was clicked.
    dest = MapPoint{-2, otherId};
    // Only a visible, unstealthed enemy turns the move into an attack. An ally, or a revealed but
    // stealthed enemy, is merely walked to.
    if (!other->IsStealthed() && !IsAlly(player_id, other->player_id)) {
        SetMoveBit7(1);
        SetAttacking(1);
        SetTarget(x, y);
    }
    return 1;
}

int CUnit::IsMoving() const
{
    return dest.x != -1 && move_mode != MOVE_NONE && !IsDelayed();
}

bool CUnit::RoutesAsVehicle() const
{
    return IsUnitOfKind(this, UnitKind::Vehicle);
}

bool CUnit::WillHaveLeft(int blockerId) const
{
    const CUnit* blocker = g_unitTable.GetUnit(blockerId);
    // The blocker is expected to clear the way only if it belongs to the same owner, is on the
    // move and has not had to reroute since its last SetDest, which resets that count.
    return blocker->player_id == player_id && blocker->IsMoving() && blocker->reroute_count == 0 &&
           !(blocker->flags & UNIT_KEPT_VISIBLE);
}

bool CUnit::CanRunOver(int blockerId) const
{
    const CUnit* blocker = g_unitTable.GetUnit(blockerId);
    return IsUnitOfKind(blocker, UnitKind::Warrior) && !GetPlayer(player_id).IsAlliedWith(blocker->player_id);
}

void CUnit::ClearDest()
{
    Stop();
    // Setting x alone is enough, since the destination tests look at x.
    dest.x = -1;
}

void CUnit::StopHere()
{
    Stop();
    const MapPoint p = SnapPoint(pos.x, pos.y);
    // The unit's own snapped place becomes the destination, so it still counts as moving until it
    // has settled there. SetDest ignores the unit itself at that point and keeps it a plain point.
    SetDest(p.x, p.y, 0);
}

void CUnit::StopAndClearRoute()
{
    Stop();
    // The difference from StopHere: the queued waypoints go too, so the unit does not set off
    // again for the next one.
    ClearWaypoints();
    const MapPoint p = SnapPoint(pos.x, pos.y);
    SetDest(p.x, p.y, 0);
}

int CUnit::IsEnemyAt(int x, int y) const
{
    const MapPoint r = ResolvePoint(x, y);
    if (!OnMap(r.x, r.y)) return 0;
    const int other = SeenUnitAt(r.x, r.y);
    // The unit is looked up again without a null test because SeenUnitAt only returns ids whose
    // slot is filled.
    return other && !IsAlly(player_id, SlotUnit(other)->player_id) ? 1 : 0;
}

// Returns 1 only when a visible unit was found there. On 0 the target may still be set, as a plain
// ground point; only a point off the map leaves it at none.
int CUnit::SetTarget(int x, int y)
{
    target = MapPoint{-1, 0};
    const MapPoint r = ResolvePoint(x, y);
    if (!OnMap(r.x, r.y)) return 0;
    target = r;
    if (const int other = SeenUnitAt(r.x, r.y)) {
        target = MapPoint{-2, other};
        return 1;
    }
    return 0;
}

void CUnit::ClearTarget()
{
    SetAttacking(0);
    target = MapPoint{-1, 0};
}

// ---------------------------------------------------------------- target scans

int CUnit::AttackableAt(int cx, int cy) const
{
    const int otherId = UnitOnCell(cx, cy);
    if (otherId == 0 || otherId == id) return 0;
    const CUnit* other = SlotUnit(otherId);
    // Buildings are left out, so a scan does not open fire on them, and so are delayed units. An
    // explicit SetDest or SetTarget does not have these two limits.
    if (!other || IsAlly(player_id, other->player_id) || !other->IsVisibleTo(player_id) || other->IsStealthed() ||
        other->IsDelayed() || IsUnitOfKind(other, UnitKind::Building))
        return 0;
    return otherId;
}

int CUnit::AttackAtCell(int cx, int cy)
{
    const int other = AttackableAt(cx, cy);
    if (!other) return 0;
    SetAttacking(1);
    // Passed as a reference, which SetTarget resolves to a pixel and looks up once more before it
    // stores the target.
    SetTarget(-2, other);
    return 1;
}

// Tests the cells ring by ring outwards and stops at the first one the test accepts, so the
// nearest ring wins. For tests that draw random numbers the cell order is part of the shared
// state.
template <typename CellTest>
int CUnit::ScanRings(CellTest test)
{
    if (cell.x < 0) return 0;
    // The weapon range is in pixels and the view range in cells. The larger one counts: a view of
    // 5 with a weapon reaching 7 cells scans 7 rings.
    const int weaponCells = GetWeaponRange() / kCellPixels;
    const int rings = view_range < weaponCells ? weaponCells : view_range;
    const int maxX = g_map.GetWidth() - 1, maxY = g_map.GetHeight() - 1;
    // Wide, since a cell read from a stored record may lie anywhere.
    const auto clampTo = [](int64_t v, int hi) { return v < 0 ? 0 : (v > hi ? hi : static_cast<int>(v)); };
    for (int r = 1; r <= rings; ++r) {
        // At the map edge the rings are pressed flat rather than cut off, so edge cells are tested
        // again in later rings. From column 0 the left side stays at 0 and even covers the unit's
        // own cell, which the id test in AttackableAt rejects.
        const int left = clampTo(int64_t{cell.x} - r, maxX), right = clampTo(int64_t{cell.x} + r, maxX);
        const int top = clampTo(int64_t{cell.y} - r, maxY), bottom = clampTo(int64_t{cell.y} + r, maxY);
        for (int y = top; y <= bottom; ++y)
            if (test(left, y)) return 1;
        for (int y = top; y <= bottom; ++y)
            if (test(right, y)) return 1;
        // The corners were covered by the two sides, so the top and bottom rows leave them out.
        for (int x = left + 1; x < right; ++x) {
            if (test(x, top)) return 1;
            if (test(x, bottom)) return 1;
        }
    }
    return 0;
}

// The plain scan: it only looks for enemies and uses no random draws.
int CUnit::ScanForTarget()
{
    return ScanRings([this](int x, int y) { return AttackAtCell(x, y); });
}

int CUnit::ScanForTarget2()
{
    // Most cells are empty and hold no pick-up: their test ends after its
    // one draw, whose value decides nothing.  Such draws are only counted,
    // and the generator is advanced past them in one step before any value
    // is read; an empty cell with a pick-up draws in a local; every other
    // cell gets the full test with the generator stored back first.  So the
    // draws are exactly those of AttackAtCellEx cell by cell.
    uint32_t seed = g_randomSeed;
    uint32_t pending = 0;
    // The rings are clamped to the battlefield, which lies inside the
    // planes: the cells are read without bounds checks.
    const auto* air = g_map.m_airUnits;
    const auto* ground = g_map.m_groundUnits;
    const auto* items = g_map.m_items;
    const int hit = ScanRings([&](int x, int y) {
        const int i = MapIndex(x, y);
        // The OR is zero only if both planes are empty, which checks the two with one comparison.
        if ((air[i] | ground[i]) == 0) {
            const int item = items[i];
            // The unsigned difference checks both ends at once: item 42 gives -1, which turns into
            // a huge number and fails, while item 60 gives 17 and passes. IsPickup then sorts out
            // the gaps in between.
            if (static_cast<unsigned>(item - kFirstPickup) > static_cast<unsigned>(kLastPickup - kFirstPickup) ||
                !IsPickup(item)) {
                ++pending;
                return 0;
            }
            // The draws counted so far must be stepped over first, because the value of the next
            // one matters here.
            seed = RandomAdvance(seed, pending);
            pending = 0;
            const uint32_t next = RandomSuccessor(seed);
            // On a miss the draw is used up and the cell is done. On a hit the seed is left before
            // the draw, so that AttackAtCellEx below makes the same draw itself and gets the same
            // value.
            if (RandomScaled(next, kPickupDrawRange) != kPickupDraw) {
                seed = next;
                return 0;
            }
        } else {
            seed = RandomAdvance(seed, pending);
            pending = 0;
        }
        // AttackAtCellEx draws from the global generator, so the local seed is handed over before
        // the call and fetched again after it.
        g_randomSeed = seed;
        const int result = AttackAtCellEx(x, y);
        seed = g_randomSeed;
        return result;
    });
    // Draws counted since the last real one still have to be made good, or the next user of the
    // generator would get different numbers than a cell-by-cell scan leaves behind.
    g_randomSeed = RandomAdvance(seed, pending);
    return hit;
}

// Returns 1 only for an attack. An order to fetch an item or enter a building returns 0, so the
// scan goes on, and a later cell can still bring an enemy or another order.
int CUnit::AttackAtCellEx(int cx, int cy)
{
    if (AttackableAt(cx, cy)) return AttackAtCell(cx, cy);
    // Each cell without an attackable unit costs exactly one draw, made before any other test.
    // ScanForTarget2 counts on this when it skips empty cells.
    if (RandomInt(kPickupDrawRange) != kPickupDraw) return 0;
    const int otherId = UnitOnCell(cx, cy);
    if (otherId == 0) {
        // A unit told to hold leaves its post for items only if it has no weapon.
        if (reaction_mode == REACT_HOLD && HasWeapon()) return 0;
        const int item = g_map.GetItem(cx, cy);
        if (Contains(kPickupsAny, item) || (Contains(kPickupsWarrior, item) && IsUnitOfKind(this, UnitKind::Warrior)) ||
            (Contains(kPickupsVehicle, item) && IsUnitOfKind(this, UnitKind::Vehicle)))
            QueueMove(cx * kCellPixels, cy * kCellPixels);
        return 0;
    }
    if (reaction_mode == REACT_HOLD || reaction_mode == REACT_PATROL) return 0;
    const CUnit* building = SlotUnit(otherId);
    if (!building || !IsUnitOfKind(this, UnitKind::Warrior) || !IsUnitOfKind(building, UnitKind::Building)) return 0;
    if (building->player_id == player_id) {
        // Looked up once and kept, since this runs for many cells in a scan.
        static const CRuntimeClass* const supply = CRuntimeClass::FromName("CSupply");
        static const CRuntimeClass* const hospital = CRuntimeClass::FromName("CHospital");
        if (IsUnitOfClass(building, supply) || IsUnitOfClass(building, hospital)) return 0;
        const UnitHooks& hooks = GetUnitHooks();
        // Own buildings are filled to about half: with room for 5 the limit is 3, so 3 occupants
        // still let another in and 4 do not.
        if ((hooks.WarriorCapacity(otherId) + 1) / 2 < hooks.OccupantCount(otherId)) return 0;
    }
    if (CanEnter(otherId)) SetDest(cx * kCellPixels, cy * kCellPixels, 0);
    return 0;
}

// Finds the nearest ring with a cell that has this item and no ground unit, and gives its pixel
// position, or (-1, 0) if there is none. A flyer above the cell does not matter.
void CUnit::FindInRange(MapPoint* out, int code, int rings) const
{
    // Wide, since a cell read from a stored record may lie anywhere.
    const auto hit = [&](int64_t x, int64_t y) {
        // The limits are checked in 64 bits before the cast, so a far-off cell cannot wrap round
        // into the map.
        if (x < 0 || y < 0 || x >= kMapMaxCells || y >= kMapMaxCells) return false;
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        if (!g_map.IsInside(cx, cy) || g_map.GetItem(cx, cy) != code || g_map.GetGroundUnit(cx, cy) != 0)
            return false;
        *out = MapPoint{cx * kCellPixels, cy * kCellPixels};
        return true;
    };
    // The upper end is exclusive: 5 searches rings 1 to 4. Unlike ScanRings, cells beyond the edge
    // are skipped, not clamped.
    for (int r = 1; r < rings; ++r) {
        const int64_t left = int64_t{cell.x} - r, right = int64_t{cell.x} + r;
        const int64_t top = int64_t{cell.y} - r, bottom = int64_t{cell.y} + r;
        for (int64_t y = top; y <= bottom; ++y)
            if (hit(left, y)) return;
        for (int64_t y = top; y <= bottom; ++y)
            if (hit(right, y)) return;
        for (int64_t x = left + 1; x < right; ++x)
            if (hit(x, top)) return;
        for (int64_t x = left + 1; x < right; ++x)
            if (hit(x, bottom)) return;
    }
    *out = MapPoint{-1, 0};
}

// ---------------------------------------------------------------- damage

namespace {
// One watcher for the whole program; setting another replaces it, and an empty one turns the
// notice off.
UnitHitWatch s_hitWatch;
}  // namespace

void SetUnitHitWatch(UnitHitWatch watch) { s_hitWatch = std::move(watch); }

void CUnit::TakeDamage(uint32_t damage, int attacker)
{
    // A dead unit takes no more damage, so the effects of a death below happen once.
    if (health_curr == 0) return;
    // The damage word packs four amounts of 0 to 255, which are added up: 0x0A000502 is 2 + 5 + 0
    // + 10 = 17.
    const int sum = static_cast<int>(damage & 0xFF) + static_cast<int>((damage >> 8) & 0xFF) +
                    static_cast<int>((damage >> 16) & 0xFF) + static_cast<int>(damage >> 24);
    // A stale attacker id names nobody: only the exact slot counts.
    const CUnit* by = attacker > 0 ? SlotUnit(attacker) : nullptr;
    // Called before the health changes, and only for hits from another player's unit.
    if (s_hitWatch && by && by->player_id != player_id) s_hitWatch(*this, *by);
    if (by) RevealTo(by->player_id);
    // Damage equal to the health is deadly: 17 against 18 leaves 1, 17 against 17 goes on to the
    // death below.
    if (sum < health_curr) {
        health_curr = static_cast<uint8_t>(health_curr - sum);
        return;
    }
    // Set before the counts further down, so that this unit is already dead when they are taken.
    health_curr = 0;

    UnitHooks& hooks = GetUnitHooks();
    const int owner = player_id;
    const int killer = by ? by->player_id : 0;
    // A computer player whose unit is killed by an ally ends the alliance, and both masks are
    // changed so that neither side goes on treating the other as a friend.
    if (by && killer != owner && hooks.Controller(owner) >= kComputerController &&
        GetPlayer(owner).IsAlliedWith(killer)) {
        GetPlayer(owner).alliance_mask &= ~(1u << killer);
        GetPlayer(killer).alliance_mask &= ~(1u << owner);
    }

    // Drawn for each death, before the test for the local player, which differs between machines.
    // Moving it inside the condition would let the peers' generators drift apart.
    const uint32_t draw = RandomNext();
    // Bits 18 and 19 of the draw must equal 1, one chance in four. The attacker must have more
    // than 2 health left to speak.
    if (((draw >> 18) & 3) == 1 && by && !IsUnitOfKind(this, UnitKind::Building) && killer == hooks.LocalPlayer() &&
        by->health_curr > 2) {
        const int voice = by->VoiceSound(kKillVoice);
        if (voice >= 0) {
            const MapSoundPlace place = MapSoundPlaceAt(by->pos.x, by->pos.y);
            g_soundManager.Play(voice, CSoundManager::kDefault, kKillVoiceVolume + place.attenuation,
                                CSoundManager::kDefault, place.pan);
        }
    }

    // Without a known attacker the killer is 0 and no goal is checked.
    if (killer >= 1 && killer < kPlayerCount) {
        const uint32_t goals = hooks.GoalFlags(killer);
        if (goals & (kGoalUnits | kGoalBuildings | kGoalHeroes)) {
            int buildings = 0, heroes = 0;
            const int enemies = g_unitTable.CountEnemyUnits(killer, &buildings, &heroes);
            // The building and hero goals also ask what has just died. Otherwise a player whose
            // enemies had no buildings to begin with would reach that goal by killing a warrior.
            if (((goals & kGoalUnits) && enemies == 0) ||
                ((goals & kGoalBuildings) && buildings == 0 && IsUnitOfKind(this, UnitKind::Building)) ||
                ((goals & kGoalHeroes) && heroes == 0 && IsHero()))
                hooks.SetGoalFlags(killer, goals | kGoalReached);
        }
    }

    // The owner has lost his last unit: the local player's battle ends after a delay, and a
    // computer player's controller is set to 0. For another human player nothing is done here.
    if (g_unitTable.CountLiveUnits(owner) == 0) {
        if (owner == hooks.LocalPlayer())
            hooks.EndBattleAfter(GameClock(), kBattleEndDelayMs);
        else if (hooks.Controller(owner) >= kComputerController)
            hooks.SetController(owner, 0);
    }
}

// ---------------------------------------------------------------- drawing, owner, state bits

int CUnit::Draw(int /*mode*/)
{
    // Returns 1 for the first call only, until the bit is cleared again, so a unit covering
    // several cells is drawn once.
    if (flags & UNIT_DRAWN) return 0;
    flags |= UNIT_DRAWN;
    return 1;
}

void CUnit::SetPlayer(int p)
{
    // Clamped to 0 to 8: -3 becomes 0 and 12 becomes 8.
    player_id = static_cast<uint8_t>(p < 0 ? 0 : (p > 7 ? 8 : p));
}

void CUnit::Select(int on)
{
    // In a network game the selection goes out as a message and the bit is left untouched here;
    // SetSelected is what changes it.
    if (GetUnitHooks().IsNetworkGame()) {
        GetUnitHooks().SendSelect(id, on);
        return;
    }
    SetSelected(on);
}

void CUnit::SetSelected(int on)
{
    // Nothing is redrawn when the state stays the same.
    if (IsSelected() == (on != 0)) return;
    SetBit(UNIT_SELECTED, on);
    Invalidate();
}

void CUnit::SetHovered(int on)
{
    SetBit(UNIT_HOVERED, on);
    Invalidate();
}

void CUnit::SetAboard(int on)
{
    SetBit(UNIT_ABOARD, on);
    Invalidate();
}

int CUnit::IsVisibleTo(int p) const
{
    if (p == player_id) return 1;
    // Player p owns bit p - 1, so player 3 is bit 2. Player 0 has no bit and sees only his own
    // units.
    return p >= 1 && p <= 8 && (vis_flags >> (p - 1) & 1) ? 1 : 0;
}

void CUnit::RevealTo(int p)
{
    // Checked before the shift, as only players 1 to 8 have a bit in the byte.
    if (p < 1 || p > 8) return;
    vis_flags = static_cast<uint8_t>(vis_flags | 1u << (p - 1));
    Invalidate();
}

void CUnit::HideFrom(int p)
{
    if (p < 1 || p > 8) return;
    vis_flags = static_cast<uint8_t>(vis_flags & ~(1u << (p - 1)));
    Invalidate();
}

void CUnit::RevealToAll()
{
    vis_flags = 255;
    Invalidate();
}

void CUnit::HideFromAll()
{
    vis_flags = 0;
    Invalidate();
}

void CUnit::SetCarryCount(int n)
{
    // Clamped rather than cut to a byte, so 256 stays at 255 instead of turning into 0.
    carry_counter = static_cast<uint8_t>(std::clamp(n, 0, 255));
}

void CUnit::SetDelay(int on, int ms)
{
    if (on) {
        flags |= UNIT_DELAYED;
        // The time is pushed forward from its old value, so repeated calls add up. Switching the
        // delay off clears the bit but does not take the time back.
        last_time = WrapAdd(last_time, ms);
    } else {
        flags &= ~static_cast<uint32_t>(UNIT_DELAYED);
    }
    Invalidate();
}

void CUnit::SetStealthed(int on)
{
    // Overwrites the whole byte: ending stealth also drops any other draw flag.
    draw_flags = static_cast<uint8_t>(on ? kStealthDrawFlags : 0);
    Invalidate();
}

void CUnit::SetGroup(int g)
{
    // The cut to a byte comes first, so -1 turns into 255 and ends up as 9, like any number from 9
    // to 255.
    const uint8_t b = static_cast<uint8_t>(g);
    group = b > 8 ? 9 : b;
}

int CUnit::VoiceSound(int base) const
{
    if (id == 0 || !GetUnitHooks().VoicesOn()) return -1;
    int v = base;
    // The female voice is the sound right after the male one; above the last base that has such a
    // pair the number is left alone.
    if (base <= kVoiceFemaleLast && IsFemale()) ++v;
    if (clan_id) {
        // Tribe 1 uses the base set and each further one lies a stride higher, so tribe 3 adds two
        // strides. Without a tribe the owner's faction chooses the set, at most kMaxClan strides
        // up.
        v += kVoiceClanStride * (clan_id - 1);
    } else {
        const int faction = GetUnitHooks().Faction(player_id);
        if (faction >= 1) v += kVoiceClanStride * std::min(faction - 1, kMaxClan);
    }
    return v;
}

// ---------------------------------------------------------------- lockstep diagnostics

void CUnit::SyncChecksum(uint16_t* crc) const
{
    Feed32(crc, static_cast<uint32_t>(id));
    // Hashed relative to the clock, as in Serialize, so peers whose clocks started apart still
    // agree.
    Feed32(crc, static_cast<uint32_t>(WrapAdd(last_time, -GameClock())));
    FeedFloat(crc, fpos.x);
    FeedFloat(crc, fpos.y);
    for (const MapPoint* p : {&pos, &dest, &target, &cell}) {
        Feed32(crc, static_cast<uint32_t>(p->x));
        Feed32(crc, static_cast<uint32_t>(p->y));
    }
    Feed32(crc, flags & ~static_cast<uint32_t>(UNIT_DRAWN | UNIT_HOVERED));
    Feed32(crc, static_cast<uint32_t>(DrawFlagsForSync(draw_flags)));
    // The order of the bytes affects the result. The group, delay_word and the reserved bytes are
    // not hashed, so a difference in those goes unnoticed here.
    const uint8_t eight[] = {clan_id, player_id, health_max, health_curr, footprint, move_mode, move_rate, view_range};
    Feed(crc, eight, sizeof eight);
    const uint8_t four[] = {reaction_mode, vis_flags, carry_counter, reroute_count};
    Feed(crc, four, sizeof four);
}

// Names the fields behind a checksum mismatch, one line each with this unit's value first. Returns
// an empty string when nothing it compares differs.
std::string CUnit::SyncDiff(const CUnit& o) const
{
    std::string out;
    char line[96];
    const auto add = [&](bool differs, const char* format, auto... values) {
        if (!differs) return;
        std::snprintf(line, sizeof line, format, values...);
        out += line;
        out += '\n';
    };
    const auto same = [](MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; };
    // Fractions are compared exactly but printed in thousandths: 12.5 shows as 12500, and a
    // smaller difference can print two equal numbers.
    const auto milli = [](float f) { return static_cast<int>(std::lround(static_cast<double>(f) * 1000.0)); };
    const uint32_t mask = ~static_cast<uint32_t>(UNIT_DRAWN | UNIT_HOVERED);
    // If either side has one of the stealth looks, the draw flags are not compared at all.
    const bool stealthy = draw_flags == 12 || draw_flags == kStealthDrawFlags || o.draw_flags == 12 ||
                          o.draw_flags == kStealthDrawFlags;
    add(id != o.id, "id %d %d", id, o.id);
    add(last_time != o.last_time, "last_time %d %d", last_time, o.last_time);
    add(fpos.x != o.fpos.x || fpos.y != o.fpos.y, "fpos %d,%d %d,%d", milli(fpos.x), milli(fpos.y), milli(o.fpos.x),
        milli(o.fpos.y));
    add(!same(pos, o.pos), "pos %05d,%05d %05d,%05d", pos.x, pos.y, o.pos.x, o.pos.y);
    add(!same(target, o.target), "target %05d,%05d %05d,%05d", target.x, target.y, o.target.x, o.target.y);
    add(!same(dest, o.dest), "dest %05d,%05d %05d,%05d", dest.x, dest.y, o.dest.x, o.dest.y);
    add(!same(cell, o.cell), "cell %03d,%03d %03d,%03d", cell.x, cell.y, o.cell.x, o.cell.y);
    add((flags & mask) != (o.flags & mask), "flags %04x %04x", flags, o.flags);
    add(!stealthy && draw_flags != o.draw_flags, "draw flags %04x %04x", draw_flags, o.draw_flags);
    static constexpr struct {
        const char* name;
        uint8_t CUnit::*field;
    } kBytes[] = {{"clan id", &CUnit::clan_id},         {"player id", &CUnit::player_id},
                  {"health_max", &CUnit::health_max},   {"health_curr", &CUnit::health_curr},
                  {"footprint", &CUnit::footprint},     {"move_mode", &CUnit::move_mode},
                  {"move_rate", &CUnit::move_rate},     {"view_range", &CUnit::view_range},
                  {"reaction_mode", &CUnit::reaction_mode}, {"vis_flags", &CUnit::vis_flags},
                  {"carry_counter", &CUnit::carry_counter}, {"reroute_count", &CUnit::reroute_count}};
    for (const auto& b : kBytes) add(this->*b.field != o.*b.field, "%s %d %d", b.name, this->*b.field, o.*b.field);
    add(!out.empty(), "End of differences for unit %d", id);
    return out;
}

// ---------------------------------------------------------------- free functions

int IsLiveUnit(int x, int y)
{
    // Returns the id itself as the "yes" value, and 0 for a plain point, an empty slot or a unit
    // without health.
    if (x != -2) return 0;
    const CUnit* u = g_unitTable.GetSlot(y);
    return (u && u->health_curr > 0) ? y : 0;
}

CUnit* ReadUnit(CArchive& ar)
{
    return static_cast<CUnit*>(ar.ReadObject(RUNTIME_CLASS(CUnit)));
}

// Packs a point into one word for cells: column in the low byte, row in the high byte with its top
// bit marking a soft point. The place within the cell is lost, and rows from 0 to 127 fit.
uint16_t PackCellPoint(int x, int y)
{
    // The special forms keep x and y as raw bytes: (-2, 17) becomes 0x11FE. Only an id up to 255
    // survives.
    if (x < 0) return static_cast<uint16_t>((x & 0xFF) | (y & 0xFF) << 8);
    const int high = ((y < 0 ? -(y / kCellPixels) : y / kCellPixels) & 0x7F) | (y < 0 ? 0x80 : 0);
    return static_cast<uint16_t>(((x / kCellPixels) & 0xFF) | high << 8);
}

MapPoint UnpackCellPoint(uint16_t word)
{
    const int low = word & 0xFF, high = word >> 8;
    // A set top bit in the low byte means a negative x, so 0x11FE gives (-2, 17) back. Columns
    // therefore have to stay below 128.
    if (low & 0x80) return MapPoint{static_cast<int8_t>(low), high};
    const int y = (high & 0x7F) * kCellPixels;
    return MapPoint{low * kCellPixels, (high & 0x80) ? -y : y};
}

int FindFreeCellNear(const CUnit& unit, int x, int y, MapPoint* out)
{
    const int w = g_map.GetWidth(), h = g_map.GetHeight();
    const int cx = x >> kCellShift, cy = y >> kCellShift;
    const auto fits = [&](int px, int py) {
        // The outermost row and column on each side are never offered.
        return px > 0 && px < w - 1 && py > 0 && py < h - 1 && unit.CanOccupy(px * kCellPixels, py * kCellPixels);
    };
    // Starts at ring 1, so the given cell itself is not tried. The size is limited by the map
    // width: 64 cells allow rings up to 31.
    for (int r = 1; 2 * r + 1 <= w; ++r) {
        // Clockwise from the ring's upper left corner: top, right, bottom, left.
        const int steps = 2 * r;
        const MapPoint legs[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        int px = cx - r, py = cy - r;
        for (const MapPoint& d : legs) {
            // Each leg stops one short of the next corner, where the next leg begins, so no cell
            // is tried twice: ring 1 has 4 legs of 2 steps, 8 cells.
            for (int i = 0; i < steps; ++i, px += d.x, py += d.y) {
                if (fits(px, py)) {
                    *out = MapPoint{px * kCellPixels, py * kCellPixels};
                    return 1;
                }
            }
        }
    }
    *out = MapPoint{0, 0};
    return 0;
}

bool IsUnitOfClass(const CUnit* unit, const char* className)
{
    if (!unit) return false;
    // Walks up the base classes, so a unit also matches the name of any class it derives from.
    for (const CRuntimeClass* c = unit->GetRuntimeClass(); c; c = c->m_pBaseClass)
        if (c->m_lpszClassName && std::strcmp(c->m_lpszClassName, className) == 0) return true;
    return false;
}

bool IsUnitOfClass(const CUnit* unit, const CRuntimeClass* cls)
{
    if (!unit || !cls) return false;
    for (const CRuntimeClass* c = unit->GetRuntimeClass(); c; c = c->m_pBaseClass) {
        if (c == cls) return true;
        // A class without a create function is matched by name as well, so it is recognised even
        // if its descriptor is not the same object as cls.
        if (!c->m_pfnCreateObject && c->m_lpszClassName && std::strcmp(c->m_lpszClassName, cls->m_lpszClassName) == 0)
            return true;
    }
    return false;
}
