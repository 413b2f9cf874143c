// Effect drawing and dirty rectangles.
//
// An effect is drawn at its head point (its position on screen, raised by
// altitude / 8) with a trail of copies stepping back along its heading,
// `radius` pixels apart: pixel trails, thick lines, lightning bolts and
// animations.  The rectangle it covered is kept in map pixels so that the
// next move marks exactly the cells to redraw.  Drawing never changes the
// simulation: lightning saves and restores the shared random generator.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "effects/effect.h"
#include "battlefield/view.h"
#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/gamemath.h"
#include "engine/pix.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

// Walk::Run steps through an effect's shape once for both users: CEffect::Draw runs it with pixels
// on and the view offset added, CEffect::UpdateDirtyRect with pixels off and no offset.
// UpdateDirtyRect marks the old and new rectangles for redraw, and Draw skips an effect whose
// rectangle touches no marked cell. EFFECT_DRAWN stops a second drawing until the flag is cleared,
// which the renderer requests through EffectLayer.
constexpr int kBlendMode = 12;
constexpr int kLightningPoints = 25;
constexpr int kDefaultLineLength = 64;

// A growing inclusive rectangle.
struct Box {
    // The inverted limits let the first Add set all four edges, and keep right below left while
    // nothing has been added, which is what Empty tests.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    void Add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    void Add(const PixRect& r)
    {
        if (r.right < r.left || r.bottom < r.top) return;
        Add(r.left, r.top);
        Add(r.right, r.bottom);
    }
    bool Empty() const { return right < left; }
};

void Pixel(int x, int y, uint16_t colour, bool blend, int size = 1)
{
    if (blend)
        CDraw16::BlendFillRect(x, y, size, size, colour);
    else
        CDraw16::FillRect(x, y, size, size, colour);
}

void Line(int x1, int y1, int x2, int y2, uint16_t colour, bool blend)
{
    // The surface test comes first, so ClipLine is not called without a surface; a false result
    // from it means there is nothing to draw.
    if (!g_drawState.surface || !CDraw16::ClipLine(x1, y1, x2, y2)) return;
    if (blend)
        CDraw16::BlendLine(x1, y1, x2, y2, colour);
    else
        CDraw16::DrawLine(x1, y1, x2, y2, colour);
}

}  // namespace

// The geometry both drawing and the dirty rectangle walk: the head point,
// the trail step and, with `draw`, the pixels themselves.  (ox, oy) turns map
// pixels into the coordinates drawn in (the screen for drawing, 0 for the
// dirty rectangle).  Returns the covered box (empty for kinds that draw
// nothing).
namespace {

struct Walk {
    // Not const, because Run stores a default length in a kind 3 effect that has none, even when
    // only the box is wanted.
    CEffect& e;
    int ox, oy;
    bool draw;
    int time;    // game time the animations are shown at

    Box Run()
    {
        Box box;
        const MapPoint p = e.GetWorldPos();
        // Altitude shifts only the picture, not the map position: altitude 80 draws the head 10
        // pixels higher.
        const int hx = p.x + ox, hy = p.y + oy - e.altitude / 8;
        float sx = 0.0f, sy = 0.0f;
        if (e.length != 0) {
            sx = -static_cast<float>(e.radius);
            RotatePointFloat(&sx, &sy, e.heading);
        }
        // The step is multiplied before it is truncated, so rounding does not build up along the
        // trail: a step of 2.5 gives offsets 2, 5 and 7. With a zero step every n lands on the
        // head.
        auto trail = [&](int n, int* tx, int* ty) {
            *tx = hx + static_cast<int>(sx * static_cast<float>(n));
            *ty = hy + static_cast<int>(sy * static_cast<float>(n));
        };
        const bool blend = e.draw_mode == kBlendMode;
        // Added before the switch, so lightning without a target or an animation without frames
        // still returns a one-pixel box rather than an empty one.
        box.Add(hx, hy);
        switch (e.kind) {
        case 1:
        case 2: {
            const int size = e.kind;
            // Runs from the far end inwards, so that nearer copies, and finally the head, are
            // painted over the farther ones.
            for (int n = e.length; n >= 1; --n) {
                int tx, ty;
                trail(n, &tx, &ty);
                if (draw) Pixel(tx, ty, e.trail_colour, blend, size);
                box.Add(tx, ty);
                // Box edges are inclusive: a 2-pixel square at x = 10 covers 10 to 11, hence size
                // - 1.
                box.Add(tx + size - 1, ty + size - 1);
            }
            if (draw) Pixel(hx, hy, e.colour, blend, size);
            box.Add(hx + size - 1, hy + size - 1);
            break;
        }
        case 3: {
            // The step was left at zero above because length was 0, so it has to be computed here
            // once the default is stored.
            if (e.length == 0) {
                e.length = kDefaultLineLength;
                sx = -static_cast<float>(e.radius);
                sy = 0.0f;
                RotatePointFloat(&sx, &sy, e.heading);
            }
            int tx, ty;
            trail(e.length, &tx, &ty);
            if (draw) {
                // The outer lines lie one pixel beside the middle one, across
                // the line's major axis.
                const bool alongX = std::abs(tx - hx) >= std::abs(ty - hy);
                const int ax = alongX ? 0 : 1, ay = alongX ? 1 : 0;
                Line(hx - ax, hy - ay, tx - ax, ty - ay, e.trail_colour, blend);
                Line(hx + ax, hy + ay, tx + ax, ty + ay, e.trail_colour, blend);
                Line(hx, hy, tx, ty, e.colour, blend);
            }
            box.Add(tx, ty);
            // One extra pixel on every side covers the outer lines whichever axis they were
            // shifted along.
            box.Add(std::min(hx, tx) - 1, std::min(hy, ty) - 1);
            box.Add(std::max(hx, tx) + 1, std::max(hy, ty) + 1);
            break;
        }
        case 4: {
            const MapPoint t = DefaultUnit().ResolvePoint(e.target_x, e.target_y);
            const int tx = t.x + ox, ty = t.y + oy;
            // Validity is tested on the map coordinate t.x; tx includes the view offset and can be
            // negative for a valid target.
            if (draw && t.x >= 0) {
                const RandomSeedGuard keep;
                MapPoint pts[kLightningPoints];
                // Here length is the number of separate bolts, not of trail copies. Each bolt
                // takes 46 random numbers, two for each of its 23 inner points.
                for (int k = 0; k < e.length; ++k) {
                    pts[0] = MapPoint{hx, hy};
                    pts[kLightningPoints - 1] = MapPoint{tx, ty};
                    MakeLightning(pts, 0, kLightningPoints - 1);
                    for (int i = 0; i + 1 < kLightningPoints; ++i) {
                        Line(pts[i].x + 1, pts[i].y + 1, pts[i + 1].x - 1, pts[i + 1].y - 1, e.trail_colour, false);
                        Line(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, e.colour, false);
                    }
                }
            }
            if (t.x >= 0) {
                // The box-only run builds no bolt, so a quarter of the longer span allows for the
                // sideways swing: a 200 by 80 span grows by 50 on each side.
                const int grow = std::max(std::abs(tx - hx), std::abs(ty - hy)) >> 2;
                box.Add(std::min(hx, tx) - grow, std::min(hy, ty) - grow);
                box.Add(std::max(hx, tx) + grow, std::max(hy, ty) + grow);
            }
            break;
        }
        case 5:
        case 6:
        case 7: {
            CAnimPix* anim = g_effectList.GetArt(e.art);
            if (!anim || anim->FrameCount() <= 0) break;
            const int64_t frameTime = anim->FrameDelay();
            const int64_t t0 = static_cast<int64_t>(time) - e.start_time;
            const uint16_t* table = anim->ColourTable();
            auto frame = [&](int n, int mode, int64_t t) {
                int tx, ty;
                trail(n, &tx, &ty);
                // GetFrame receives the flags by address, so each frame starts from its own copy,
                // and Draw and GetScreenRect both use the value left there.
                int drawFlags = mode;
                // A time before the start is shown as time 0.
                const uint32_t at = static_cast<uint32_t>(std::clamp<int64_t>(t, 0, UINT32_MAX));
                CPix* pix = anim->GetFrame(&drawFlags, e.heading, at, 100);
                if (!pix || pix->IsEmpty()) return;
                if (draw) pix->Draw(tx, ty, table, drawFlags);
                PixRect r;
                pix->GetScreenRect(&r, tx, ty, drawFlags);
                box.Add(r);
            };
            if (e.kind == 6) {
                // Trail copies are always blended and lie half a frame apart in time, the farthest
                // being the latest: with a 100 ms delay, copy 4 shows t0 + 200. The head stays at
                // time 0.
                for (int n = e.length; n >= 1; --n) frame(n, kBlendMode, n * frameTime / 2 + t0);
                frame(0, e.draw_mode, 0);
            } else if (e.length != 0) {
                // Copies are a whole frame apart here and the head, n = 0, runs with the clock.
                for (int n = e.length; n >= 0; --n) frame(n, e.draw_mode, n * frameTime + t0);
            } else {
                frame(0, e.draw_mode, t0);
            }
            break;
        }
        default:
            return Box{};
        }
        return box;
    }

    static const CUnit& DefaultUnit() { return *g_unitTable.GetUnit(0); }
};

int LocalPlayer() { return GetMapDrawContext().localPlayer; }

MapRect ToMapRect(const Box& b, int ox, int oy)
{
    // Takes off the offset that Run added: with ox = -300, screen x 20 becomes map x 320.
    return MapRect{b.left - ox, b.top - oy, b.right - ox, b.bottom - oy};
}

}  // namespace

int CEffect::Draw(int now)
{
    // Both launchers set step_time equal to start_time, so an effect stays invisible until its
    // first simulation step moves step_time on.
    if ((flags & EFFECT_DRAWN) || start_time >= step_time || x == -1) return 0;
    if ((flags & EFFECT_OWNER_ONLY) && owner != LocalPlayer()) return 0;
    if (!g_map.RectHasFlags(dirty_rect, CELL_REDRAW_BOTH)) return 0;
    const int ox = g_map.m_viewLeft - g_map.m_scrollXPx, oy = g_map.m_viewTop - g_map.m_scrollYPx;
    if (kind == 0 || kind > 7) {
        flags |= EFFECT_DRAWN;
        return 0;
    }
    Walk walk{*this, ox, oy, true, now};
    const Box box = walk.Run();
    // Keeps the box actually drawn at `now`, which for an animation can differ from the one
    // computed at step_time, so the next update erases the right area.
    if (!box.Empty()) dirty_rect = ToMapRect(box, ox, oy);
    flags |= EFFECT_DRAWN;
    return 1;
}

void CEffect::UpdateDirtyRect()
{
    if (start_time >= step_time || x == -1) return;
    // The old rectangle must be marked before it is overwritten below, or the picture at the
    // previous place would remain.
    g_map.InvalidateRect(dirty_rect, CELL_REDRAW_BOTH);
    if (kind == 0 || kind > 7) return;
    Walk walk{*this, 0, 0, false, step_time};
    const Box box = walk.Run();
    if (box.Empty()) return;
    dirty_rect = ToMapRect(box, 0, 0);
    g_map.InvalidateRect(dirty_rect, CELL_REDRAW_BOTH);
}

// ---------------------------------------------------------------- renderer hook

namespace {

class EffectLayer : public MapEffectLayer {
public:
    void ClearDrawnFlags() override { g_effectList.ClearDrawnFlags(); }
    void Draw(int slot) override
    {
        CEffect* e = g_effectList.Find(slot);
        if (e && e->id != 0) e->Draw(EffectGameTime());
    }
};

}  // namespace

MapEffectLayer& EffectDrawLayer()
{
    static EffectLayer layer;
    return layer;
}
