// The two ways an effect enters the battlefield: Launch (low slots, placed
// where it is told) and LaunchEx (high slots, aimed: scatter, range limit,
// muzzle offset, lob, heading).
//
// LaunchEx draws exactly two values of the shared random generator whenever
// it gets as far as aiming; Launch draws none.  Every peer of a network battle
// must launch the same effects in the same order.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "effects/effect.h"
#include "battlefield/terrain_set.h"
#include "engine/anim_pix.h"
#include "engine/gamemath.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

constexpr uint32_t kRankMask = 0x1800;  // unit flag bits of the veteran rank

int ClampInt(int64_t v, int lo, int hi)
{
    return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}

// Life value L in game milliseconds: L / (F x 1000), truncated.  Computed in
// single precision, so that the default factor 0.001 gives exactly L.
int LifeToGameTime(int life)
{
    // A factor of 0 (or a tiny one) would give no end in any int: the
    // result is kept within a billion milliseconds either way.
    constexpr float kLimit = 1.0e9f;
    const float t = static_cast<float>(life) / (EffectSpeedFactor() * 1000.0f);
    if (!(t > -kLimit && t < kLimit)) return t > 0 ? static_cast<int>(kLimit) : 0;
    return static_cast<int>(t);
}

// The owner unit: the default unit for an empty or out-of-range id.
const CUnit& OwnerUnit(int id)
{
    if (id < 1 || id > g_unitTable.GetHighestId()) return *g_unitTable.GetUnit(0);
    return *g_unitTable.GetUnit(id);
}

bool HighGroundAt(int px, int py)
{
    const int tile = g_map.GetTile(px >> kCellShift, py >> kCellShift);
    if (tile < 0 || tile >= kTerrainTileCount) return false;
    int info = g_terrainSet.m_tiles[tile].m_info;
    if (info >= kTerrainInfoCount) info = 0;
    return (g_terrainSet.m_infos[info].m_flags & TERRAIN_HIGH_GROUND) != 0;
}

unsigned Distance(int64_t dx, int64_t dy)
{
    const int64_t sq = dx * dx + dy * dy;
    return ISqrt(sq > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<unsigned>(sq));
}

// The fields both launchers set from their arguments.
void SetCommonFields(CEffect* e, int kind, int art, int followId, int owner, int drawMode, int sound,
                     int colour, int trailColour, int length, int radius, int speed, int start,
                     int d0, int d1, int d2, int d3)
{
    e->kind = static_cast<uint8_t>(kind);
    e->draw_mode = static_cast<uint8_t>(drawMode);
    e->colour = static_cast<uint16_t>(colour);
    e->trail_colour = static_cast<uint16_t>(trailColour);
    e->length = static_cast<uint8_t>(length);
    e->radius = static_cast<uint8_t>(radius);
    e->speed = static_cast<float>(speed);
    e->art = static_cast<uint16_t>(art);
    e->follow_id = static_cast<uint16_t>(followId);
    e->sound = static_cast<int16_t>(sound);
    e->owner = owner;
    e->damage[0] = static_cast<uint8_t>(d0);
    e->damage[1] = static_cast<uint8_t>(d1);
    e->damage[2] = static_cast<uint8_t>(d2);
    e->damage[3] = static_cast<uint8_t>(d3);
    e->start_time = start;
    e->step_time = start;
}

}  // namespace

int CEffectList::Launch(CEffect* effect, int sourceX, int sourceY, int targetX, int targetY, int kind,
                        int artType, int followId, int owner, int flags, int drawMode, int sound,
                        int colour, int trailColour, int length, int radius, int speed, int life,
                        int delay, int damageImpact, int damageExplosive, int damageEnergy,
                        int damageToxin)
{
    if (!effect) return 0;
    if (sourceX == -1) {
        delete effect;
        return 0;
    }
    const MapPoint source = g_unitTable.GetUnit(0)->ResolvePoint(sourceX, sourceY);
    const int slot = AddLow(effect);
    if (slot == 0) return 0;

    const int now = EffectGameTime();
    SetCommonFields(effect, kind, artType, followId, owner, drawMode, sound, colour, trailColour,
                    length, radius, speed, now + delay, damageImpact, damageExplosive,
                    damageEnergy, damageToxin);
    effect->flags |= static_cast<uint16_t>(flags);

    int t = LifeToGameTime(life);
    if (kind == 5 && t > 0) {
        const int run = ArtRunTime(artType);
        if (run >= 0) t = run;
    }
    effect->end_time = t > 0 ? effect->start_time + t : -1;

    int px = sourceX, py = sourceY;
    if (sourceX >= 0 && (effect->flags & EFFECT_BOUND) && targetX == sourceX && targetY == sourceY) {
        px = -2;
        py = UnitAtPixel(sourceX, sourceY);
    }
    if (!effect->SetPosition(px, py)) {
        // Off the field, or bound to no unit: it could never act.
        Remove(slot);
        return 0;
    }
    effect->SetTarget(targetX, targetY);

    effect->heading = 0;
    if (targetX >= 0 && source.x >= 0)
        effect->heading = static_cast<uint8_t>(Angle256(targetY - source.y, targetX - source.x));
    return slot;
}

int CEffectList::LaunchEx(CEffect* effect, int sourceX, int sourceY, int targetX, int targetY,
                          int offset, int range, int kind, int artType, int followId, int owner,
                          int flags, int drawMode, int sound, int colour, int trailColour,
                          int length, int radius, int speed, int life, int delay, int accuracy,
                          int damageImpact, int damageExplosive, int damageEnergy, int damageToxin,
                          int heading)
{
    if (!effect) return 0;
    if (sourceX == -1 || targetX == -1) {
        delete effect;
        return 0;
    }
    const int slot = AddHigh(effect);
    if (slot == 0) return 0;

    const MapPoint source = g_unitTable.GetUnit(0)->ResolvePoint(sourceX, sourceY);
    const int sx = source.x, sy = source.y;
    const CUnit& ownerUnit = OwnerUnit(owner);

    // Shots from the air, from high ground or from aboard a carrier, and
    // shots at high ground, pass over whatever is on the way.
    const MapPoint aimed = ownerUnit.ResolvePoint(targetX, targetY);
    bool elevated = ownerUnit.IsAirborne() || HighGroundAt(sx, sy) || ownerUnit.IsAboard() ||
                    (IsOnField(aimed) && HighGroundAt(aimed.x, aimed.y));

    const int now = EffectGameTime();
    SetCommonFields(effect, kind, artType, followId, owner, drawMode, sound, colour, trailColour,
                    length, radius, speed, now + delay, damageImpact, damageExplosive,
                    damageEnergy, damageToxin);
    effect->flags |= static_cast<uint16_t>(flags | (elevated ? EFFECT_ELEVATED : 0));
    if (life < 1) effect->end_time = -1;

    // Aim: scatter by the distance over the accuracy, which the owner's rank
    // improves.
    int64_t tx = aimed.x, ty = aimed.y;
    switch (ownerUnit.flags & kRankMask) {
    case 0x0800: accuracy += 1; break;
    case 0x1000: accuracy += 2; break;
    case 0x1800: accuracy += 3; break;
    default: break;
    }
    if (accuracy < 1) accuracy = 1;
    const int64_t dx = std::llabs(tx - sx);
    const int64_t dy = std::llabs(ty - sy);
    const int64_t spread = std::max(dx, dy) / accuracy;
    const int64_t r1 = RandomNext();
    tx += ((spread * r1) >> 20) - (spread >> 1);
    const int64_t r2 = RandomNext();
    ty += ((spread * r2) >> 20) - (spread >> 1);
    int ax = ClampInt(tx, 0, std::max(0, g_map.GetWidth() * kCellPixels - 1));
    int ay = ClampInt(ty, 0, std::max(0, g_map.GetHeight() * kCellPixels - 1));
    const int aimHeading = Angle256(ay - sy, ax - sx);

    // Range limit, measured on the distance before scatter.
    if (static_cast<int64_t>(Distance(dx, dy)) > range) {
        ax = sx + range;
        ay = sy;
        RotatePointFixed(&ax, &ay, sx, sy, aimHeading);
    }
    const int dist = static_cast<int>(Distance(static_cast<int64_t>(ax) - sx, static_cast<int64_t>(ay) - sy));

    int chosenX = ax, chosenY = ay;
    if (targetX == -2 && (effect->flags & EFFECT_BOUND)) {
        chosenX = -2;
        chosenY = targetY;
    } else if (effect->flags & EFFECT_LOB) {
        // A lob climbs in proportion to its flight time; a shot that does not
        // move gets no arc.
        const int64_t c = speed != 0 ? (static_cast<int64_t>(dist) - offset) * 24 / speed : 0;
        effect->climb = static_cast<int8_t>(ClampInt(c, -127, 127));
        effect->altitude = 1;
    }
    effect->SetTarget(chosenX, chosenY);

    effect->heading = static_cast<uint8_t>(heading == -1 ? aimHeading : ClampInt(heading, 0, 255));

    if (life > 0) {
        int64_t l = life;
        if (speed != 0 && !(effect->flags & EFFECT_BOUND))
            l = std::min<int64_t>(l, static_cast<int64_t>(dist) * 1000 / speed);
        int t = LifeToGameTime(static_cast<int>(l));
        if (kind == 5) {
            const int run = ArtRunTime(artType);
            if (run >= 0) t = std::min(t, run);
        }
        effect->end_time = effect->start_time + t;
    }

    int startX = sx + offset, startY = sy;
    RotatePointFixed(&startX, &startY, sx, sy, effect->heading);
    if (sx < 0 || !effect->SetPosition(startX, startY)) {
        // No source (a carrier that is gone) or a muzzle off the field: the
        // shot could never fly or hit.
        Remove(slot);
        return 0;
    }
    return slot;
}
