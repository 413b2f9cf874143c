// The effect record and the effect list: slots, placement in the effect
// planes, the saved form, the battle file's effect section and the network
// effect message.

#include "effects/effect.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "battlefield/move_cost.h"
#include "engine/anim_pix.h"
#include "engine/lz.h"
#include "engine/palette.h"
#include "units/unit.h"
#include "units/unit_table.h"

IMPLEMENT_SERIAL(CEffect, CObject, 0)

CEffectList g_effectList;

namespace {

// Largest unpacked body of an effect message: one effect record with its
// class name and the leading version is about a hundred bytes.
constexpr uint32_t kMaxEffectMessageData = 4096;

// Positions further out than this are no map pixels (the grid has at most
// 128 x 32 = 4096 per side); a stored float beyond it is treated as unplaced.
constexpr float kMaxStoredCoordinate = 1.0e6f;

const CUnit& DefaultUnit() { return *g_unitTable.GetUnit(0); }

}  // namespace

bool IsOnField(const MapPoint& p)
{
    return p.x >= 0 && p.y >= 0 && p.x < g_map.GetWidth() * kCellPixels &&
           p.y < g_map.GetHeight() * kCellPixels;
}

namespace {

// Two's-complement addition without signed overflow, for times read from
// files (a stored relative time plus the clock may wrap; it must not trap).
int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// a - b the same way: negating b itself would overflow for the smallest
// value, which a time read from a file may be.
int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int Channel8(uint16_t pixel, const PixelChannel& c)
{
    return static_cast<int>(((pixel & c.mask) >> c.shift) << c.precision) & 255;
}

// 16-bit pixel to 0x00BBGGRR (red in the low byte).
int32_t WidenColour(uint16_t pixel)
{
    const PixelFormat& f = g_pixelFormat;
    return Channel8(pixel, f.red) | (Channel8(pixel, f.green) << 8) | (Channel8(pixel, f.blue) << 16);
}

uint16_t NarrowColour(int32_t rgb)
{
    return MakePixel16(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
}

int EffectFlagsOfSlot(int slot) { return g_effectList.Get(slot)->flags; }

uint32_t ReadU32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// ---------------------------------------------------------------- CEffect

CEffect::CEffect()
{
    colour = MakePixel16(255, 255, 0);
    trail_colour = MakePixel16(255, 0, 0);
}

bool CEffect::HasStarted() const { return start_time < EffectGameTime(); }

MapPoint CEffect::GetWorldPos() const { return DefaultUnit().ResolvePoint(x, y); }

MapRect CEffect::SquareAt(int px, int py) const
{
    return MapRect{px - radius, py - radius, px + radius, py + radius};
}

MapRect CEffect::Square() const
{
    const MapPoint p = GetWorldPos();
    return SquareAt(p.x, p.y);
}

void CEffect::RemoveSquare()
{
    if (x >= 0) {
        g_map.RemoveEffectRect(SquareAt(x, y), id);
    } else if (x == -2) {
        // A bound effect was entered around the carrier's position as it was
        // last placed (fx, fy); the carrier may have moved since.
        g_map.RemoveEffectRect(SquareAt(static_cast<int>(fx), static_cast<int>(fy)), id);
        const MapPoint p = GetWorldPos();
        if (p.x >= 0) g_map.RemoveEffectRect(SquareAt(p.x, p.y), id);
    }
}

void CEffect::EnterSquare()
{
    const MapPoint p = GetWorldPos();
    if (p.x >= 0) g_map.PlaceEffectRect(SquareAt(p.x, p.y), id);
}

int CEffect::SetPosition(int px, int py)
{
    const MapPoint p = DefaultUnit().ResolvePoint(px, py);
    if (!IsOnField(p)) return 0;
    RemoveSquare();
    if (px == -2) {
        x = -2;
        y = py;
    } else {
        x = p.x;
        y = p.y;
    }
    fx = static_cast<float>(p.x);
    fy = static_cast<float>(p.y);
    if (HasStarted()) {
        g_map.PlaceEffectRect(SquareAt(p.x, p.y), id);
        UpdateDirtyRect();
    }
    return 1;
}

int CEffect::SetTarget(int px, int py)
{
    target_x = -1;
    target_y = 0;
    if (px == -2 && (flags & EFFECT_BOUND)) {
        target_x = -2;
        target_y = py;
        return 1;
    }
    const MapPoint p = DefaultUnit().ResolvePoint(px, py);
    if (!IsOnField(p)) return 0;
    target_x = p.x;
    target_y = p.y;
    if (flags & EFFECT_BOUND) {
        const int unit = UnitAtPixel(p.x, p.y);
        if (unit != 0) {
            target_x = -2;
            target_y = unit;
        }
    }
    return 1;
}

namespace {

// The climb is stored as a 32-bit word of which loading reads the low byte.
// A periodic effect part-way between two area passes keeps the time since
// its last pass (1..500 ms, as a step leaves it) in the bits above, so that
// a loaded fire or gas cloud goes on hitting at the times it would have;
// with no gap (or a word sign-extended from the climb) the pass is due
// 500 ms after the last step, as the plain record says.
constexpr int32_t kMaxPeriodicGap = 500;

int32_t ClimbWord(const CEffect& e)
{
    const int32_t gap = WrapSub(e.step_time, e.tick_time);
    if (!(e.flags & EFFECT_PERIODIC) || gap <= 0 || gap > kMaxPeriodicGap) return static_cast<int32_t>(e.climb);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(e.climb)) | static_cast<uint32_t>(gap) << 8);
}

int32_t PeriodicGapOf(int32_t climbWord, uint16_t flags)
{
    const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(climbWord) >> 8);
    return (flags & EFFECT_PERIODIC) && high >= 1 && high <= kMaxPeriodicGap ? high : 0;
}

}  // namespace

void CEffect::Serialize(CArchive& ar)
{
    const int32_t now = EffectGameTime();
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(id);
        ar << WrapSub(start_time, now);
        ar << WrapSub(step_time, now);
        ar << (end_time == -1 ? int32_t(-1) : WrapSub(end_time, now));
        ar << fx << fy;
        ar << static_cast<int32_t>(target_x) << static_cast<int32_t>(target_y);
        ar << speed;
        ar << static_cast<uint16_t>(ar.IsComparing() ? flags & ~EFFECT_DRAWN : flags) << heading << radius << kind
           << length << draw_mode;
        // Colours are in the screen's format, which differs between
        // machines: the comparison leaves them out.
        if (ar.IsComparing()) ar << int32_t{0} << int32_t{0};
        else ar << WidenColour(colour) << WidenColour(trail_colour);
        ar << static_cast<uint16_t>(sound) << altitude;
        ar << ClimbWord(*this);
        for (uint8_t d : damage) ar << d;
        ar << art << follow_id;
        ar << static_cast<int32_t>(owner);
        return;
    }
    if (g_archiveVersion != 1) return;
    int32_t i32 = 0, start = 0, step = 0, end = 0, tx = 0, ty = 0, rgb = 0, trailRgb = 0;
    uint16_t snd = 0;
    ar >> i32;
    id = i32;
    ar >> start >> step >> end;
    ar >> fx >> fy;
    ar >> tx >> ty;
    target_x = tx;
    target_y = ty;
    ar >> speed;
    ar >> flags >> heading >> radius >> kind >> length >> draw_mode;
    ar >> rgb >> trailRgb;
    ar >> snd >> altitude;
    int32_t climbWord = 0;
    ar >> climbWord;
    climb = static_cast<int8_t>(climbWord & 0xFF);
    for (uint8_t& d : damage) ar >> d;
    ar >> art >> follow_id;
    ar >> i32;
    owner = i32;

    start_time = WrapAdd(start, now);
    step_time = WrapAdd(step, now);
    end_time = end == -1 ? -1 : WrapAdd(end, now);
    tick_time = WrapSub(step_time, PeriodicGapOf(climbWord, flags));
    sound = static_cast<int16_t>(snd);
    colour = NarrowColour(rgb);
    trail_colour = NarrowColour(trailRgb);
    if (!std::isfinite(speed)) speed = 0.0f;
    // The integer position is rebuilt from the float one; a float that is no
    // map pixel leaves the effect unplaced.
    if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > kMaxStoredCoordinate ||
        std::fabs(fy) > kMaxStoredCoordinate) {
        fx = -1.0f;
        fy = 0.0f;
    }
    x = static_cast<int>(fx);
    y = static_cast<int>(fy);
    if (x < 0 && x != -1) {
        // Stored positions are pixels or "unplaced"; anything else is junk.
        x = -1;
        y = 0;
        fx = -1.0f;
        fy = 0.0f;
    }
    if ((flags & EFFECT_BOUND) && x >= 0) {
        const int unit = UnitAtPixel(x, y);
        if (unit != 0) {
            x = -2;
            y = unit;
        }
    }
    dirty_rect = MapRect{};
}

// ---------------------------------------------------------------- CEffectList

CEffectList::CEffectList()
{
    slots[0] = new CEffect;
    slots[kEffectHighBase] = new CEffect;
    if (this == &g_effectList) SetEffectFlagsProvider(&EffectFlagsOfSlot);
}

CEffectList::~CEffectList()
{
    if (this == &g_effectList) SetEffectFlagsProvider(nullptr);
    for (CEffect*& e : slots) {
        delete e;
        e = nullptr;
    }
    FreeArt();
}

void CEffectList::FreeArt()
{
    for (CAnimPix*& a : art) {
        delete a;
        a = nullptr;
    }
}

CEffect* CEffectList::Get(int slot) const
{
    if (slot < 0) slot = 0;
    if (slot > kEffectSlots - 1) slot = kEffectSlots - 1;
    CEffect* e = slots[slot];
    return e ? e : slots[0];
}

CEffect* CEffectList::Find(int slot) const
{
    if (slot < 0 || slot >= kEffectSlots) return nullptr;
    return slots[slot];
}

static int AddInRange(CEffect** slots, CEffect* effect, int first, int last)
{
    if (!effect) return 0;
    for (int i = first; i <= last; ++i) {
        if (!slots[i]) {
            slots[i] = effect;
            effect->id = i;
            return i;
        }
    }
    delete effect;
    return 0;
}

int CEffectList::AddLow(CEffect* effect) { return AddInRange(slots, effect, kEffectLowFirst, kEffectLowLast); }

int CEffectList::AddHigh(CEffect* effect)
{
    return AddInRange(slots, effect, kEffectHighFirst, kEffectHighLast);
}

bool CEffectList::Empty(int slot)
{
    if (slot < 0 || slot >= kEffectSlots || !slots[slot]) return false;
    CEffect* e = slots[slot];
    e->RemoveSquare();
    slots[slot] = nullptr;
    delete e;
    return true;
}

int CEffectList::Put(int slot, CEffect* effect)
{
    if (slot < 0 || slot >= kEffectSlots || !effect) {
        delete effect;
        return -1;
    }
    if (slots[slot] == effect) return slot;
    // A placed effect off the battlefield could never act nor end (launches
    // refuse such effects as well).
    if (slot != 0 && slot != kEffectHighBase && effect->x >= 0 &&
        !IsOnField(DefaultUnit().ResolvePoint(effect->x, effect->y))) {
        delete effect;
        return -1;
    }
    // A target is a point on the battlefield, a unit (-2, id) or none, as
    // SetTarget makes it; anything else (from a file or a message) is none,
    // so that flight and drawing never measure towards far-away junk.
    if (effect->target_x != -2 && effect->target_x != -1 &&
        !IsOnField(DefaultUnit().ResolvePoint(effect->target_x, effect->target_y))) {
        effect->target_x = -1;
        effect->target_y = 0;
    }
    Empty(slot);
    slots[slot] = effect;
    // The placeholders keep id 0, as freshly made ones have, so that a battle
    // saved again after loading is the same file.
    effect->id = slot == kEffectHighBase ? 0 : slot;
    // Re-placed at the point it resolves to: an effect that was bound to a
    // unit stays where that unit stands now, no longer bound.
    if (slot != 0) {
        const MapPoint p = effect->GetWorldPos();
        const float exactX = effect->fx, exactY = effect->fy;
        const bool placed = effect->x >= 0;
        effect->SetPosition(p.x, p.y);
        // An effect in flight keeps its exact position between two pixels.
        if (placed && effect->x == p.x && effect->y == p.y && static_cast<int>(exactX) == p.x &&
            static_cast<int>(exactY) == p.y) {
            effect->fx = exactX;
            effect->fy = exactY;
        }
    }
    return slot;
}

int CEffectList::Remove(int slot)
{
    if (!Empty(slot)) return 0;
    // The placeholders are never missing: lookups of empty slots return
    // slot 0's.
    if (slot == 0 || slot == kEffectHighBase) slots[slot] = new CEffect;
    return 1;
}

void CEffectList::Reset()
{
    for (int i = 0; i < kEffectSlots; ++i) Empty(i);
    slots[0] = new CEffect;
    slots[kEffectHighBase] = new CEffect;
    FreeArt();
}

void CEffectList::UpdateAll(int now)
{
    for (int i = 1; i < kEffectSlots; ++i) {
        CEffect* e = slots[i];
        if (e && !e->Update(now)) Remove(i);
    }
}

void CEffectList::ClearDrawnFlags()
{
    for (CEffect* e : slots)
        if (e) e->flags &= static_cast<uint16_t>(~EFFECT_DRAWN);
}

void CEffectList::SerializeSection(CArchive& ar)
{
    if (ar.IsStoring()) {
        int32_t count = 0;
        for (CEffect* e : slots)
            if (e) ++count;
        ar << count;
        for (int i = 0; i < kEffectSlots; ++i) {
            if (!slots[i]) continue;
            ar << static_cast<int32_t>(i);
            ar.WriteObject(slots[i]);
        }
        return;
    }
    Reset();
    int32_t count = 0;
    ar >> count;
    if (ar.Failed() || count < 0 || count > kEffectSlots) {
        ar.SetFailed();
        return;
    }
    // An archive may refer back to an object it has already handed over;
    // each effect may be owned by one slot only.
    // A slot named twice would delete an effect the archive still knows.
    std::unordered_set<const CObject*> taken;
    bool seen[kEffectSlots] = {};
    for (int32_t n = 0; n < count; ++n) {
        int32_t slot = 0;
        ar >> slot;
        const bool slotOk = slot >= 0 && slot < kEffectSlots && !seen[slot];
        CObject* obj = slotOk ? ar.ReadObject(RUNTIME_CLASS(CEffect)) : nullptr;
        if (ar.Failed() || !obj || !slotOk || taken.count(obj)) {
            if (obj && !taken.count(obj)) delete obj;
            ar.SetFailed();
            return;
        }
        taken.insert(obj);
        seen[slot] = true;
        if (Put(slot, static_cast<CEffect*>(obj)) < 0) {
            ar.SetFailed();
            return;
        }
    }
}

int CEffectList::ReceiveEffect(int slot, const uint8_t* message, size_t length)
{
    if (!message || length < kEffectMessageHeader) return 0;
    // The placeholders are never replaced from the network: every lookup of
    // an empty slot returns slot 0's.
    if (slot <= 0 || slot >= kEffectSlots || slot == kEffectHighBase) return 0;
    const uint32_t stored = ReadU32(message + 6);
    const uint32_t unpacked = ReadU32(message + 10);
    if (stored > length - kEffectMessageHeader) return 0;
    if (unpacked == 0 || unpacked > kMaxEffectMessageData) return 0;
    const uint8_t* data = message + kEffectMessageHeader;

    std::vector<uint8_t> buffer;
    if (stored == unpacked) {
        buffer.assign(data, data + stored);
    } else {
        buffer.resize(unpacked + 2);
        if (LzDecompress(data, buffer.data(), stored, buffer.size()) != static_cast<int64_t>(unpacked))
            return 0;
        buffer.resize(unpacked);
    }

    CMemFile file(1024);
    file.Attach(buffer.data(), buffer.size());
    CEffect* effect = nullptr;
    {
        CArchive ar(&file, CArchive::load);
        int32_t version = 0;
        ar >> version;
        if (!ar.Failed()) {
            g_archiveVersion = version;
            // Another version could not be read: nothing of the effect would
            // be filled in, so nothing is stored.
            if (version == 1) {
                CObject* obj = ar.ReadObject(RUNTIME_CLASS(CEffect));
                if (obj && !ar.Failed())
                    effect = static_cast<CEffect*>(obj);
                else
                    delete obj;
            }
        }
    }
    file.Detach();
    if (!effect) return 0;
    return Put(slot, effect) >= 0 ? 1 : 0;
}

int CEffectList::ArtRunTime(int artType)
{
    const CAnimPix* a = GetArt(artType);
    if (!a || a->FrameCount() <= 0 || !(a->Flags() & ANIM_ONCE)) return -1;
    return a->FrameCount() * a->FrameDelay();
}

