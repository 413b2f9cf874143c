// Effects: everything on the battlefield that is not a unit and lives for a
// while (bullets, missiles, grenades, explosions, smoke, fire, beams, mines,
// markers).  Each is one CEffect owned by the global list g_effectList, whose
// 512 slots are the effect ids:
//   slot 0        placeholder returned for empty or out-of-range lookups
//   slots 1..255  low effects, entered in the grid's low effect plane
//   slot 256      placeholder that keeps the low range within a byte
//   slots 257..511 high effects, entered in the high effect plane as id - 256
// An effect covers the square position +- radius (map pixels) in its plane.
//
// Positions are map pixels; x = -1 means "not placed", x = -2 means "bound to
// the unit whose id is y".  Times are milliseconds of the game clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battlefield/battle_clock.h"
#include "battlefield/map.h"
#include "engine/archive.h"
#include "units/unit_at_pixel.h"

class CAnimPix;
class MapEffectLayer;

// Effect flag bits (CEffect::flags).
enum : uint16_t {
    EFFECT_DRAWN = 0x0001,            // drawn in the current frame
    EFFECT_ELEVATED = 0x0002,         // flies above terrain and units on the way
    EFFECT_CONCEALS = 0x0004,         // hides units in its low-plane cells (smoke)
    EFFECT_BOUND = 0x0008,            // sits on / homes on a unit
    EFFECT_ACTS_AT_START = 0x0010,    // arrival action when it starts, not when it ends
    EFFECT_PERIODIC = 0x0020,         // applies its hits every 500 ms
    EFFECT_TRAIL_FROM_START = 0x0040, // trail copies never show art times before the start
    EFFECT_LOB = 0x0080,              // ballistic arc (altitude and climb)
    EFFECT_INCENDIARY = 0x0100,       // sets burnable items alight, advances burning ones
    EFFECT_STUN = 0x0200,             // stuns the first unit hit instead of damaging
    EFFECT_DROP_ITEM = 0x0400,        // writes a terrain item (low byte of trail_colour)
    EFFECT_GROUND_ONLY = 0x0800,      // never hits airborne units
    EFFECT_BLOCKS = 0x1000,           // its low-plane cells cannot be entered
    EFFECT_OWNER_ONLY = 0x2000,       // drawn only for the player numbered `owner`
};

constexpr int kEffectSlots = 512;
constexpr int kEffectHighBase = 256;     // slot of the second placeholder
constexpr int kEffectLowFirst = 1;
constexpr int kEffectLowLast = 255;
constexpr int kEffectHighFirst = 257;
constexpr int kEffectHighLast = 511;
constexpr int kEffectArtTypes = 256;     // art cache entries
constexpr int kEffectMessageType = 6;    // network message carrying one effect
constexpr size_t kEffectMessageHeader = 14;

class CEffect : public CObject {
    DECLARE_SERIAL(CEffect)
public:
    CEffect();
    ~CEffect() override = default;
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // ---- The effect record ----
    int id = 0;             // slot in g_effectList; 0 for the placeholders
    int start_time = 0;     // begins to act; inert and invisible before
    int step_time = 0;      // advanced up to here; == start_time until the first step
    int end_time = -1;      // -1: no fixed end
    int tick_time = 0;      // first step and last periodic area pass
    float fx = -1.0f;       // exact position in map pixels
    float fy = 0.0f;
    int x = -1;             // position: -1 not placed, -2 bound to unit y
    int y = 0;
    int target_x = -1;      // target point, or (-2, unit id); -1 = none
    int target_y = 0;
    float speed = 0.0f;     // pixels per ms of game time before the speed factor
    uint16_t flags = 0;     // EFFECT_* bits
    uint16_t altitude = 0;  // drawn altitude / 8 pixels higher
    uint8_t draw_mode = 0;  // art draw mode (12 half-transparent, 8 fires)
    uint8_t heading = 0;    // 256 steps, 0 = +x, increasing towards +y
    uint8_t radius = 1;     // half side of the covered square; trail spacing
    uint8_t kind = 0;       // how it is drawn: 1..7, 0 invisible
    uint8_t length = 0;     // trail length in steps
    int8_t climb = 0;       // vertical speed of a lob, altitude units per 100 ms
    uint16_t art = 0;       // art type (index into the art cache)
    uint16_t follow_id = 0; // follow-up effect started on arrival; 0 = none
    int owner = 0;          // launching unit (never hit); player for owner-only effects
    uint16_t colour = 0;       // head colour (16-bit pixel); yellow at construction
    uint16_t trail_colour = 0; // trail colour; red at construction; item to drop
    int16_t sound = -1;     // sound id played at the start; -1 = none
    uint8_t damage[4] = {}; // impact, explosive, energy or fire, toxin
    MapRect dirty_rect;     // map-pixel rectangle covered when last drawn

    // ---- Placement ----
    // Moves the effect to (x, y) (map pixels, or (-2, unit id)).  0 and no
    // change when the resolved point lies outside the battlefield; otherwise
    // takes its square out of the effect plane, stores the point, and (when
    // started) enters the square at the new place; 1.
    int SetPosition(int px, int py);
    // Sets the target (map pixels, or (-2, unit id) for bound effects).  0
    // when the point lies outside the battlefield (target left at none).
    int SetTarget(int px, int py);
    // The position resolved through the bound unit for x = -2.
    MapPoint GetWorldPos() const;
    // The covered square (resolved position +- radius) in map pixels.
    MapRect Square() const;
    MapRect SquareAt(int px, int py) const;
    bool HasStarted() const;  // start_time < game time
    // Takes the effect's square out of its effect plane, wherever it was
    // entered (for a bound effect around its last placed position and around
    // its carrier's present one).
    void RemoveSquare();
    // Enters the square around the resolved position (placed effects only).
    void EnterSquare();

    // The saved form with times relative to the game clock; loads only at
    // archive version 1.
    void Serialize(CArchive& ar) override;

    // ---- Flight, hits and drawing ----
    // Advances the effect to `now`; false when it has ended and must be
    // removed from the list.
    bool Update(int now);
    // The arrival action: starts the follow-up effect and applies hits.
    void Arrive(int now);
    // Applies the effect to its square; 1 when anything was hit or changed.
    int ApplyHits();
    // Marks the cells under the old and the new drawn rectangle for redraw.
    void UpdateDirtyRect();
    // Draws into the locked back buffer; 1 when drawn.
    int Draw(int now);
};

// Midpoint displacement of the polyline points[first..last] (lightning);
// draws two values of the shared random generator per split point.
void MakeLightning(MapPoint* points, int first, int last);

class CEffectList {
public:
    CEffectList();
    ~CEffectList();
    CEffectList(const CEffectList&) = delete;
    CEffectList& operator=(const CEffectList&) = delete;

    // The effect in the slot (clamped to 0..511); slot 0's placeholder when
    // the slot is empty.  Never null.
    CEffect* Get(int slot) const;
    // The effect in the slot, or null (no placeholder); null out of range.
    CEffect* Find(int slot) const;
    // Stores the effect in the first free slot of 1..255 (AddLow) or
    // 257..511 (AddHigh) and sets its id; returns the slot.  With no free
    // slot the effect is deleted and 0 returned.
    int AddLow(CEffect* effect);
    int AddHigh(CEffect* effect);
    // Replaces whatever slot `slot` holds with the effect and re-places it at
    // the point its position resolves to (an effect bound to a unit is then
    // placed where the unit stands, no longer bound).  A slot outside 0..511, or a map-pixel position
    // off the battlefield (outside the placeholder slots), deletes the
    // effect; a target off the battlefield becomes none.  Returns the slot
    // used, or -1 when refused.
    int Put(int slot, CEffect* effect);
    // Takes the effect's square out of the effect plane and deletes it; 1,
    // or 0 for an empty slot.
    int Remove(int slot);
    // Removes every effect, creates fresh placeholders and empties the art
    // cache.
    void Reset();
    // Advances every effect (slots 1..511 ascending) and removes those that
    // have ended.
    void UpdateAll(int now);
    void ClearDrawnFlags();

    // The battle file's effect section: the number of filled slots, then per
    // filled slot its number and the effect as an archived object.  Loading
    // resets the list first; a malformed section (an effect that Put refuses
    // included) fails the archive (effects read before the fault stay in the
    // list).
    void SerializeSection(CArchive& ar);
    // Network message type 6: one effect for slot `slot` (1..511 but not
    // the placeholder slot 256).  1 when stored, 0 for a malformed message
    // or another slot (nothing stored).
    int ReceiveEffect(int slot, const uint8_t* message, size_t length);

    // The cached animation of an art type (0..255), loaded on first use.
    CAnimPix* GetArt(int type);
    // Loads the animations of art types 0..kEffectArtNamed not loaded yet,
    // so that a battle's steps never wait for a file when an effect first
    // appears (its run time comes from its art).
    void LoadArt();

    // Starts an effect in a low slot; returns its id, 0 when nothing was
    // launched (the effect is then deleted).
    int Launch(CEffect* effect, int sourceX, int sourceY, int targetX, int targetY, int kind,
               int art, int followId, int owner, int flags, int drawMode, int sound, int colour,
               int trailColour, int length, int radius, int speed, int life, int delay,
               int damageImpact, int damageExplosive, int damageEnergy, int damageToxin);
    // Starts an aimed effect in a high slot: scatter by accuracy and the
    // owner's rank, range limit, muzzle offset, lob, heading (-1 = towards
    // the target).  Draws exactly two random values when it launches.
    int LaunchEx(CEffect* effect, int sourceX, int sourceY, int targetX, int targetY, int offset,
                 int range, int kind, int art, int followId, int owner, int flags, int drawMode,
                 int sound, int colour, int trailColour, int length, int radius, int speed,
                 int life, int delay, int accuracy, int damageImpact, int damageExplosive,
                 int damageEnergy, int damageToxin, int heading);

    CEffect* slots[kEffectSlots] = {};
    CAnimPix* art[kEffectArtTypes] = {};

private:
    void FreeArt();
    // Takes the effect out of the plane, deletes it and empties the slot
    // (placeholders included); false for an empty or out-of-range slot.
    bool Empty(int slot);
    // Frames x frame time of the art type when its art exists, has frames
    // and plays once; -1 otherwise.
    int ArtRunTime(int artType);
};

// The map pixel lies on the battlefield (0 <= x < width x 32, likewise y).
bool IsOnField(const MapPoint& p);

extern CEffectList g_effectList;

// What the art cache loads for an art type: the file under "\Effects\", its
// play mode (8 loops, 16 plays once, +1 mirrored) and stored directions (0
// or 13).  Types without art of their own get the fallback animation.
struct EffectArtEntry {
    const char* file;
    int mode;
    int directions;
};
const EffectArtEntry& EffectArtFor(int type);
// The art types with art of their own are 1..kEffectArtNamed.
constexpr int kEffectArtNamed = 65;

// The renderer's view of the effects: clears the drawn flags and draws an
// effect by slot at the game clock (install with SetMapEffectLayer).
MapEffectLayer& EffectDrawLayer();
