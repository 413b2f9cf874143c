// Effect flight, arrival, hits and the effect art cache.
//
// Every simulation step advances each effect in sub-steps of at most 100 ms
// (at most one second per call): homing and turning, straight or lobbed
// motion, blocking by sight-blocking terrain and enemy units, stopping on
// overshoot or close to the target.  An arriving effect starts its follow-up
// and applies its hits to the units, terrain items and burnable ground under
// its square.  Random values are drawn from the shared generator exactly
// where stated in the comments, since every network peer runs the same
// simulation.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "effects/effect.h"
#include "battlefield/terrain_set.h"
#include "battlefield/view.h"
#include "engine/anim_pix.h"
#include "engine/gamemath.h"
#include "engine/sound_manager.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

constexpr int kSubStepMs = 100;
constexpr int kMaxStepMs = 1000;
constexpr int kStopDistance = 5;       // a projectile this close on both axes has arrived
constexpr int kTurnStep = 4;           // heading steps a homing effect turns per sub-step
constexpr int kPeriodMs = 500;         // hits of periodic effects
constexpr int kStunWindowMs = 1500;    // a unit this far from the effect's clock is already stunned
constexpr int kWideRadius = 15;        // from this radius on an effect hits every unit in its square

// Art cache: file, mode flags and stored directions by art type; types not
// listed load the fallback.
using ArtEntry = EffectArtEntry;

const ArtEntry kFallbackArt = {"cen0hitm.flc", 16, 0};

const ArtEntry kArtTable[] = {
    {nullptr, 0, 0},
    {"cen0hitg.flc", 16, 0},  {"cen0aexp.flc", 16, 0},  {"cen0gexp.flc", 16, 0},   {"cen1aexp.flc", 16, 0},
    {"cen1gexp.flc", 16, 0},  {"cen2aexp.flc", 16, 0},  {"cen2gexp.flc", 16, 0},   {"cen0asmk.flc", 16, 0},
    {"cen0gsmk.flc", 16, 0},  {"cen1asmk.flc", 16, 0},  {"cen1gsmk.flc", 16, 0},   {"cen2asmk.flc", 16, 0},
    {"cen2gsmk.flc", 16, 0},  {"cen0fire.flc", 8, 0},   {"cen1fire.flc", 8, 0},    {"cen2fire.flc", 8, 0},
    {"cen0smok.flc", 8, 0},   {"cen1smok.flc", 8, 0},   {"cen2smok.flc", 8, 0},    {"cen0fexp.flc", 16, 0},
    {"cen1fexp.flc", 16, 0},  {"cen2fexp.flc", 16, 0},  {"cen0scld.flc", 8, 0},    {"cen1scld.flc", 8, 0},
    {"cen2scld.flc", 8, 0},   {"cen1tgas.flc", 8, 0},   {"cen1ggas.flc", 8, 0},    {"cen1sgas.flc", 8, 0},
    {"cen0miss.flc", 17, 13}, {"cen1miss.flc", 17, 13}, {"cen2miss.flc", 17, 13},  {"cen0rckt.flc", 17, 13},
    {"cen1rckt.flc", 17, 13}, {"cen2rckt.flc", 17, 13}, {"cen0flmt.flc", 17, 13},  {"cen0shrp.flc", 8, 0},
    {"cen0shrt.flc", 8, 0},   {"cen0gren.flc", 8, 0},   {"cen0gun1.flc", 17, 13},  {"cen0gun2.flc", 17, 13},
    {"cen0blad.flc", 9, 13},  {"cen0fmn1.flc", 8, 0},   {"cen0fmn2.flc", 8, 0},    {"cen1tran.flc", 8, 0},
    {"cen1yelb.flc", 8, 0},   {"cen1redb.flc", 8, 0},   {"cen1whtb.flc", 8, 0},    {"cen1grnb.flc", 8, 0},
    {"cen1redx.flc", 16, 0},  {"cen1yelx.flc", 16, 0},  {"cen1grnx.flc", 16, 0},   {"cen0forc.flc", 8, 0},
    {"cen1forc.flc", 8, 0},   {"CEN0TBOM.FLC", 16, 0},  {"CEN0TNUK.FLC", 16, 0},   {"cen0drum.flc", 8, 0},
    {"cen0bolt.flc", 9, 13},  {"cen0fbolt.flc", 9, 13}, {"cen0lbolt.flc", 9, 13},  {"cen0carw.flc", 9, 13},
    {"cen0frbl.flc", 9, 13},  {"cen0guts.flc", 8, 0},   {"cen0fnet.flc", 8, 0},    {"cen0net.flc", 8, 0},
    {"cen0gast.flc", 17, 13},
};
constexpr int kArtTableSize = static_cast<int>(sizeof kArtTable / sizeof kArtTable[0]);
static_assert(kArtTableSize == kEffectArtNamed + 1);

const CUnit& DefaultUnit() { return *g_unitTable.GetUnit(0); }

// The unit of an id, or null for 0, out-of-range or empty ids.
CUnit* UnitById(int id)
{
    if (id < 1 || id > g_unitTable.GetHighestId()) return nullptr;
    CUnit* u = g_unitTable.GetUnit(id);
    return (u && u->id == id) ? u : nullptr;
}

int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

const CTerrainInfo& InfoOf(int index)
{
    return g_terrainSet.m_infos[index >= 0 && index < kTerrainInfoCount ? index : 0];
}

const CTerrainItemTile& ItemTile(int item) { return g_terrainSet.m_items[item & 255]; }

const CTerrainInfo& TileInfo(int x, int y)
{
    const int tile = g_map.GetTile(x, y);
    return InfoOf(tile >= 0 && tile < kTerrainTileCount ? g_terrainSet.m_tiles[tile].m_info : 0);
}

// Sight-blocking terrain: the cell's own tile or its item.
bool CellBlocksSight(int cx, int cy)
{
    if (TileInfo(cx, cy).m_flags & TERRAIN_BLOCKS_SIGHT) return true;
    const int item = g_map.GetItem(cx, cy);
    return item != 0 && (InfoOf(ItemTile(item).m_info).m_flags & TERRAIN_BLOCKS_SIGHT);
}

// Setting an item: the chain marks are cleared first.
void PutItem(int cx, int cy, int item)
{
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.SetItem(cx, cy, item, 1);
}

bool IsBurningStage(int item)
{
    return (item >= 67 && item <= 71) || (item >= 79 && item <= 83) || (item >= 91 && item <= 95);
}

bool IsFireArt(int art) { return art >= 14 && art <= 16; }

int LocalPlayer() { return GetMapDrawContext().localPlayer; }

}  // namespace

// ---------------------------------------------------------------- flight

bool CEffect::Update(int now)
{
    // Inert until the clock has passed the start; an effect stepped exactly
    // at its start time would otherwise take its first step twice.
    if (now <= start_time || x == -1) return true;
    if (end_time != -1 && now > end_time) {
        if (!(flags & EFFECT_ACTS_AT_START)) Arrive(now);
        UpdateDirtyRect();
        return false;
    }
    // Times read from a file may lie anywhere in the int range: the
    // differences and sums below are taken in 64 bits.
    if ((flags & EFFECT_PERIODIC) && static_cast<int64_t>(now) - tick_time > kPeriodMs) {
        tick_time = now;
        ApplyHits();
    }
    if (step_time == start_time) {
        tick_time = step_time = now;
        if (sound >= 0) {
            const MapPoint p = GetWorldPos();
            const MapSoundPlace place = MapSoundPlaceAt(p.x, p.y);
            g_soundManager.Play(sound, -32000, place.attenuation, -32000, place.pan);
        }
        if (flags & EFFECT_ACTS_AT_START) Arrive(now);
    }
    if (now > static_cast<int64_t>(step_time) + kMaxStepMs) now = step_time + kMaxStepMs;

    const float factor = EffectSpeedFactor();
    while (step_time < now) {
        const int end = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(step_time) + kSubStepMs, now));
        const float m = factor * static_cast<float>(end - step_time);
        step_time = end;

        // a. Target and homing.
        const MapPoint t = DefaultUnit().ResolvePoint(target_x, target_y);
        if (flags & EFFECT_BOUND) {
            if (t.x == -1) {
                end_time = now;
                UpdateDirtyRect();
                return false;
            }
            const MapPoint here = GetWorldPos();
            const int want = ApproxAngle256(t.y - here.y, t.x - here.x);
            const int d = ((want - heading + 128) & 255) - 128;
            if (std::abs(d) <= kTurnStep)
                heading = static_cast<uint8_t>(want);
            else
                heading = static_cast<uint8_t>(heading + (d > 0 ? kTurnStep : -kTurnStep));
        } else {
            target_x = t.x;
            target_y = t.y;
        }

        // b. Motion.
        bool moved = false;
        if (x >= 0 && speed > 0.0f && target_x != -1) {
            float vx = speed * m, vy = 0.0f;
            RotatePointFloat(&vx, &vy, heading);
            fx += vx;
            fy += vy;
            // Nothing flies off the battlefield: an effect about to leave it
            // stops at its last place inside.  Tested on the floats, before
            // they are truncated: a huge speed read from a file would
            // otherwise give no pixel at all (nor does a NaN).
            const bool leaving = !(fx >= 0.0f && fy >= 0.0f &&
                                   fx < static_cast<float>(g_map.GetWidth() * kCellPixels) &&
                                   fy < static_cast<float>(g_map.GetHeight() * kCellPixels));
            if (leaving) {
                fx = static_cast<float>(x);
                fy = static_cast<float>(y);
            }
            int nx = static_cast<int>(fx), ny = static_cast<int>(fy);
            if (altitude != 0) {
                altitude = static_cast<uint16_t>(std::clamp(altitude + climb, 0, 32767));
                climb = static_cast<int8_t>(std::max(climb - 1, -127));
            }
            // c. A new pixel: blocked, overshot or arrived?
            if (leaving || nx != x || ny != y) {
                if (leaving) {
                    nx = x;
                    ny = y;
                }
                moved = true;
                g_map.RemoveEffectRect(SquareAt(x, y), id);
                bool blocked = false;
                if (!(flags & EFFECT_ELEVATED)) {
                    const int cx = x >> kCellShift, cy = y >> kCellShift;
                    if (CellBlocksSight(cx, cy)) {
                        blocked = true;
                    } else {
                        const int unit = UnitAtPixel(x, y);
                        if (unit != 0) {
                            const CUnit* u = g_unitTable.GetUnit(unit);
                            const CUnit* o = g_unitTable.GetUnit(owner);
                            blocked = u && o && u->player_id != o->player_id;
                        }
                    }
                }
                bool flying = false;
                if (!blocked && !leaving) {
                    const int rx = t.x - nx, ry = t.y - ny;
                    const bool close = std::abs(rx) <= kStopDistance && std::abs(ry) <= kStopDistance;
                    const bool onX = rx != 0 && Sign(vx) != 0 && (rx > 0) == (vx > 0.0f);
                    const bool onY = ry != 0 && Sign(vy) != 0 && (ry > 0) == (vy > 0.0f);
                    flying = !close && (onX || onY);
                }
                if (!flying) {
                    speed = 0.0f;
                    if (end_time != -1) end_time = now;
                    target_x = x;
                    target_y = y;
                }
                x = nx;
                y = ny;
                g_map.PlaceEffectRect(SquareAt(x, y), id);
            }
        }

        // d. Carried by a unit.
        if (x == -2) {
            const MapPoint p = DefaultUnit().ResolvePoint(-2, y);
            if (p.x < 0) {
                end_time = now;
                UpdateDirtyRect();
                return false;
            }
            const int oldX = static_cast<int>(fx), oldY = static_cast<int>(fy);
            if (oldX != p.x || oldY != p.y) {
                g_map.RemoveEffectRect(SquareAt(oldX, oldY), id);
                g_map.PlaceEffectRect(SquareAt(p.x, p.y), id);
                fx = static_cast<float>(p.x);
                fy = static_cast<float>(p.y);
                moved = true;
            }
        }

        // e. A standing effect keeps its square in the plane.
        if (!moved && x != -1) {
            const MapPoint p = GetWorldPos();
            if (p.x >= 0 && EffectAtPixel(p.x, p.y) != id) EnterSquare();
        }
    }
    UpdateDirtyRect();
    return true;
}

// ---------------------------------------------------------------- arrival

void CEffect::Arrive(int now)
{
    // A follow-up is another live effect; a stale id (empty slot) or the
    // effect itself is no follow-up.
    CEffect* follow = follow_id != 0 ? g_effectList.Find(follow_id) : nullptr;
    if (follow == this || (follow && follow->id == 0)) follow = nullptr;
    if (follow) {
        const int64_t life = follow->end_time != -1 ? static_cast<int64_t>(follow->end_time) - follow->start_time : 0;
        follow->start_time = follow->step_time = now;
        if (follow->end_time != -1)
            follow->end_time = static_cast<int>(std::clamp<int64_t>(now + life, INT32_MIN, INT32_MAX));
        // The impact goes where this effect stopped: it was aimed at the
        // target point, so it moves by the distance between the two.
        if (target_x >= 0 && x >= 0 && follow->x >= 0) {
            const int dx = x - follow->x, dy = y - follow->y;
            follow->SetPosition(follow->x + dx, follow->y + dy);
            if (follow->target_x >= 0) {
                follow->target_x += dx;
                follow->target_y += dy;
            }
        }
        follow->heading = heading;
    }
    const int hit = ApplyHits();
    if (follow) {
        // Air art of an explosion or smoke pair becomes the ground art.
        if (!hit && follow->art >= 2 && follow->art <= 12 && follow->art % 2 == 0) ++follow->art;
        follow->UpdateDirtyRect();
    }
    follow_id = 0;
}

// ---------------------------------------------------------------- hits

namespace {

// Stuns u with the effect: delays it by S seconds and tints it.
void Stun(CUnit& u, int sum, int stepTime, uint16_t colour)
{
    if (sum < 1) return;
    if (std::llabs(static_cast<int64_t>(u.last_time) - stepTime) >= kStunWindowMs) return;
    u.SetDelay(1, sum * 1000);
    u.delay_word = colour;
}

bool CellOnField(int x, int y) { return x < g_map.GetWidth() && y < g_map.GetHeight(); }

// Fire spreads from a burning cell to the flammable items around it.  The
// block is clipped to the planes, not to the battlefield: cells beyond the
// battlefield draw their numbers like any other (every peer's sequence
// depends on it) but catch no fire.
void SpreadFire(int cx, int cy, int art, int radius)
{
    const int x0 = std::max(cx - 1, 0), x1 = std::min(cx + 1, kMapMaxCells - 1);
    const int y0 = std::max(cy - 1, 0), y1 = std::min(cy + 1, kMapMaxCells - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const CTerrainItemTile& tile = ItemTile(g_map.GetItem(x, y));
            if (!(tile.m_kind & 0x10) || g_map.GetLowEffect(x, y) != 0) continue;
            const int r = static_cast<int>((int64_t(RandomNext()) * 80) >> 20);
            if (r < tile.m_triggerValue) continue;
            const int fireArt = 14 + static_cast<int>((int64_t(RandomNext()) * 2) >> 20);
            const uint32_t r2 = RandomNext();
            const int life = (tile.m_triggerValue < 10 ? 8000 : 3000) + static_cast<int>((int64_t(r2) * 3) >> 20) * 1000;
            const int delay = static_cast<int>((int64_t(r2) * 8) >> 20) * 50;
            if (!CellOnField(x, y)) continue;
            const int centreX = x * kCellPixels + 16, centreY = y * kCellPixels + 16;
            g_effectList.Launch(new CEffect, centreX, centreY, centreX, centreY, 5, fireArt, 0, 0,
                                EFFECT_GROUND_ONLY | EFFECT_PERIODIC, 8, -1, 0, 0, 0, radius, 0, life, delay, 0,
                                0, art - 13, 0);
        }
}

}  // namespace

int CEffect::ApplyHits()
{
    const int sum = damage[0] + damage[1] + damage[2] + damage[3];
    if (sum == 0 && !(flags & (EFFECT_INCENDIARY | EFFECT_STUN | EFFECT_DROP_ITEM))) return 0;
    // The cells under the resolved position: a unit-bound effect hits where
    // its unit stands.
    const MapPoint pos = GetWorldPos();
    if (pos.x < 0) return 0;

    // Crater under an exploding animation.
    const int pcx = pos.x >> kCellShift, pcy = pos.y >> kCellShift;
    if (kind == 5 && g_map.GetItem(pcx, pcy) == 0) {
        const int h = static_cast<int>((int64_t(RandomNext()) * 6) >> 20);
        const int e = static_cast<int>((int64_t(RandomNext()) * 2) >> 20);
        const int size = (art >= 20 && art <= 22) ? art - 20 : (art >= 3 && art <= 7) ? art - 3 : 0;
        if (size > 0 && h <= 3) {
            static const int kBase[4][2] = {{102, 106}, {114, 118}, {97, 101}, {109, 113}};
            PutItem(pcx, pcy, std::min(size + e + kBase[h][0], kBase[h][1]));
        }
    }

    const uint32_t packed = uint32_t(damage[0]) | (uint32_t(damage[1]) << 8) | (uint32_t(damage[2]) << 16) |
                            (uint32_t(damage[3]) << 24);
    const CUnit* ownerUnit = UnitById(owner);
    const int ownerPlayer = ownerUnit ? ownerUnit->player_id : 0;
    // The square's cells run to the edge of the planes: a cell beyond the
    // battlefield draws the same random numbers as one inside (so that the
    // shared sequence does not depend on where the edge lies) but nothing is
    // hit, changed or set off there.
    const MapRect cells = g_map.ToCellRect(SquareAt(pos.x, pos.y));
    int result = 0;
    int last = 0;

    // Hits one unit; true when the pass ends here.
    auto hitUnit = [&](int unitId) -> bool {
        CUnit* u = UnitById(unitId);
        if (!u) return false;
        if (flags & EFFECT_STUN) {
            Stun(*u, sum, step_time, colour);
            result = 1;
            return true;
        }
        u->TakeDamage(packed, owner);
        last = unitId;
        result = 1;
        return radius < kWideRadius;
    };

    for (int cy = cells.top; cy <= cells.bottom; ++cy) {
        for (int cx = cells.left; cx <= cells.right; ++cx) {
            const bool onField = CellOnField(cx, cy);
            const int ground = onField ? g_map.GetGroundUnit(cx, cy) : 0;
            const int item = g_map.GetItem(cx, cy);
            // a. Dropped items (mines, markers).
            if (onField && (flags & EFFECT_DROP_ITEM) && !(owner != 0 && ground == owner)) {
                const int dropped = trail_colour & 0xFF;
                PutItem(cx, cy, dropped);
                if (ownerPlayer != LocalPlayer() && (ItemTile(dropped).m_kind & ITEM_HIDDEN))
                    g_map.m_cellFlags[MapIndex(cx, cy)] |= CELL_ITEM_HIDDEN;
            }
            // b, c. The ground unit, else the air unit.
            if (ground != 0 && ground != last && ground != owner) {
                if (hitUnit(ground)) return result;
            } else if (onField && !(flags & EFFECT_GROUND_ONLY)) {
                const int air = g_map.GetAirUnit(cx, cy);
                if (air != 0 && air != last && air != owner && hitUnit(air)) return result;
            }
            // d. The terrain item.
            if (item != 0 && !(flags & EFFECT_DROP_ITEM)) {
                const uint32_t r = RandomNext();
                const CTerrainItemTile& tile = ItemTile(item);
                const int hardness = tile.m_triggerValue;
                const bool destroyed =
                    hardness != 255 && (hardness == 0 || static_cast<int>((int64_t(r) * 300) >> 20) < sum * 100 / hardness);
                if (destroyed) {
                    if (onField && tile.Kind() <= 6) g_terrainSet.m_items[item].Trigger(cx, cy, 0);
                    int replacement = tile.m_replacement;
                    if (art == 35) art = 15;
                    if (IsFireArt(art)) {
                        if (replacement == 0) {
                            const uint32_t r1 = RandomNext(), r2 = RandomNext();
                            const int step = static_cast<int>((int64_t(r2) * 2) >> 20);
                            if (((int64_t(r1) * 2) >> 20) == 1)
                                replacement = std::min(art + step + 88, 106);
                            else
                                replacement = std::min(art + step + 100, 118);
                        }
                        SpreadFire(cx, cy, art, radius);
                    }
                    if (onField) {
                        PutItem(cx, cy, replacement);
                        result = 1;
                    }
                    if (radius < 16) return result;
                }
            }
            // e. Incendiary: burning items burn on, bare passable ground catches fire.
            if (flags & EFFECT_INCENDIARY) {
                if (IsBurningStage(item)) {
                    if (onField) {
                        PutItem(cx, cy, item + 1);
                        result = 1;
                    }
                } else if ((item == 0 || (flags & EFFECT_DROP_ITEM)) && (!onField || g_map.GetGroundUnit(cx, cy) == 0)) {
                    const int present = g_map.GetItem(cx, cy);
                    if (InfoOf(ItemTile(present).m_info).m_cost[0] != 0 && TileInfo(cx, cy).m_cost[0] != 0) {
                        const uint32_t r1 = RandomNext(), r2 = RandomNext();
                        const int k = static_cast<int>((int64_t(r1) * 3) >> 20);
                        const int which = static_cast<int>((int64_t(r2) * 4) >> 20);
                        if (which != 0 && onField) {
                            PutItem(cx, cy, (which == 1 ? 67 : which == 2 ? 79 : 91) + k);
                            result = 1;
                        }
                    }
                }
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------- art cache

const EffectArtEntry& EffectArtFor(int type)
{
    return (type >= 1 && type < kArtTableSize) ? kArtTable[type] : kFallbackArt;
}

CAnimPix* CEffectList::GetArt(int type)
{
    if (type < 0 || type >= kEffectArtTypes) type = 0;
    if (art[type]) return art[type];
    const EffectArtEntry& entry = EffectArtFor(type);
    auto* anim = new CAnimPix;
    art[type] = anim;
    // A file that cannot be read leaves an animation without frames: the
    // effect then draws nothing and otherwise behaves normally.
    anim->LoadFlc(GetTerrainDataDirectory() + "\\Effects\\" + entry.file, entry.directions, 0, entry.mode, true,
                  true);
    return anim;
}

void CEffectList::LoadArt()
{
    for (int type = 0; type <= kEffectArtNamed; ++type) GetArt(type);
}

// ---------------------------------------------------------------- lightning

void MakeLightning(MapPoint* points, int first, int last)
{
    int a = first;
    const int b = last;
    while (std::abs(b - a) > 1) {
        const MapPoint& pa = points[a];
        const MapPoint& pb = points[b];
        const int d = std::max(std::abs(pa.x - pb.x), std::abs(pa.y - pb.y)) >> 2;
        const uint32_t r1 = RandomNext(), r2 = RandomNext();
        const int m = a + (b - a) / 2;
        points[m].x = ((pa.x + pb.x) >> 1) + static_cast<int>((int64_t(d) * r1) >> 20) - (d >> 1);
        points[m].y = ((pa.y + pb.y) >> 1) + static_cast<int>((int64_t(d) * r2) >> 20) - (d >> 1);
        MakeLightning(points, a, m);
        a = m;
    }
}
