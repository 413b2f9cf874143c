// Drawing of warriors, vehicles and buildings on the battlefield (see
// units/unit_draw.h).

#include "units/unit_draw.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "modules/module_catalog.h"
#include "platform/text.h"
#include "units/building.h"
#include "units/player.h"
#include "units/unit_at_pixel.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"
#include "units/warrior_animation.h"

namespace {

constexpr int kShadowMode = 11;
constexpr int kStealthOwnMode = 12;
constexpr int kDelayedMode = 7;
constexpr int kSpritePreviewTime = 664;   // the warriors' preview pose
constexpr uint32_t kLabelAlly = 0xFFFFFF;
constexpr uint32_t kLabelOther = 0x00FFFF;

UnitDrawContextFn g_contextProvider = nullptr;

UnitDrawContext DefaultContext()
{
    UnitDrawContext c;
    const UnitHooks& hooks = GetUnitHooks();
    c.localPlayer = hooks.LocalPlayer();
    hooks.FillDrawContext(c);
    return c;
}

// Draws a frame of `anim` (mode and mirror flags from the animation) and
// adds what it covered; nothing without art or frames.
void DrawFrame(CAnimPix* anim, const uint16_t* table, int mode, int angle, int64_t time, int x, int y,
               DrawBox* box)
{
    if (!anim || !table || anim->FrameCount() <= 0) return;
    int flags = mode;
    const uint32_t at = static_cast<uint32_t>(std::clamp<int64_t>(time, 0, INT32_MAX));
    CPix* pix = anim->GetFrame(&flags, angle, at, 100);
    if (!pix || pix->IsEmpty()) return;
    pix->Draw(x, y, table, flags);
    PixRect r;
    pix->GetScreenRect(&r, x, y, flags);
    if (r.right >= r.left && r.bottom >= r.top) box->Add(r.left, r.top, r.right, r.bottom);
}

// The frame's rectangle in map pixels at map point (x, y); empty box
// without art.
void AddFrameArea(CAnimPix* anim, int angle, int64_t time, int x, int y, DrawBox* box)
{
    if (!anim || anim->FrameCount() <= 0) return;
    int flags = 0;
    const uint32_t at = static_cast<uint32_t>(std::clamp<int64_t>(time, 0, INT32_MAX));
    CPix* pix = anim->GetFrame(&flags, angle, at, 100);
    if (!pix || pix->IsEmpty()) return;
    PixRect r;
    pix->GetScreenRect(&r, x, y, flags);
    if (r.right >= r.left && r.bottom >= r.top) box->Add(r.left, r.top, r.right, r.bottom);
}

// The sprite's draw mode: the argument, the unit's own draw flags when set,
// the owner's view of a cloaked unit, and the tint of a delayed one.
int SpriteMode(const CUnit& u, int mode, int local)
{
    int m = mode;
    if (u.draw_flags) m = u.draw_flags;
    if (u.IsStealthed() && u.player_id == local) m = kStealthOwnMode;
    if (u.IsDelayed()) {
        m = kDelayedMode;
        g_pixTint = u.delay_word;
    }
    return m;
}

bool Hovered(const CUnit& u) { return (u.flags & UNIT_HOVERED) != 0; }

void HealthBar(int x, int y, int width, int health, int max, int highStep, int lowStep, DrawBox* box)
{
    const UnitMarkColours c = GetUnitMarkColours();
    CDraw16::FrameRect(x, y, width + 2, 4, c.frame);
    const int w = HealthBarFill(health, max, width);
    const uint16_t colour = w >= highStep ? c.selection : (w >= lowStep ? c.warning : c.danger);
    CDraw16::FillRect(x + 1, y + 1, w, 2, colour);
    box->Add(x, y, x + width + 1, y + 3);
}

void ArmedBox(int x, int y, bool armed, DrawBox* box)
{
    const UnitMarkColours c = GetUnitMarkColours();
    CDraw16::FrameRect(x + 6, y - 15, 4, 4, c.frame);
    CDraw16::FillRect(x + 7, y - 14, 2, 2, armed ? c.armed : c.unarmed);
    box->Add(x + 6, y - 15, x + 9, y - 12);
}

uint32_t LabelColour(const CUnit& u, int local)
{
    return GetPlayer(local).IsAlliedWith(u.player_id) ? kLabelAlly : kLabelOther;
}

// One label: the text, its colour and where it is anchored (plat::TA_*
// alignment at screen point x, y).
struct WantedLabel {
    std::string text;
    uint32_t colour;
    int x, y;
    unsigned align;
};

// The labels of a warrior or vehicle at screen point (x, y): the hovered
// unit's owner name above and its kind below; a selected own unit's group
// number and reaction letter.
std::vector<WantedLabel> ModularLabels(const CUnit& u, int local, int x, int y, int above, int below)
{
    std::vector<WantedLabel> out;
    const bool own = u.player_id == local;
    if (Hovered(u)) {
        const uint32_t colour = LabelColour(u, local);
        if (u.player_id != 0)
            out.push_back({GetPlayer(u.player_id).GetName(), colour, x, y - above, plat::TA_CENTER | plat::TA_BOTTOM});
        std::string kind;
        if (const CModule* slots = IsUnitOfKind(&u, UnitKind::Warrior)   ? static_cast<const CWarrior&>(u).modules
                                   : IsUnitOfKind(&u, UnitKind::Vehicle) ? static_cast<const CVehicle&>(u).modules
                                                                   : nullptr)
            kind = FirstLine(g_moduleCatalog.Entry(slots[0].id).GetName());
        if (!kind.empty()) out.push_back({kind, colour, x, y + below, plat::TA_CENTER | plat::TA_TOP});
    }
    if (u.IsSelected() && own) {
        if (u.group != 0) {
            char digit[8];
            std::snprintf(digit, sizeof digit, "%1d", u.group % 10);
            out.push_back({digit, kLabelAlly, x - 14, y + 14, plat::TA_CENTER | plat::TA_TOP});
        }
        const char* letter = ReactionLetter(u.reaction_mode);
        if (*letter) out.push_back({letter, kLabelAlly, x + 13, y + 14, plat::TA_CENTER | plat::TA_TOP});
    }
    return out;
}

// A building's labels at screen point (x, y): the hovered building's owner
// name above and its description below; a selected own building's group.
std::vector<WantedLabel> BuildingLabels(const CBuilding& b, int local, int x, int y)
{
    std::vector<WantedLabel> out;
    const int f = b.footprint;
    if (Hovered(b)) {
        const uint32_t colour = LabelColour(b, local);
        if (b.player_id != 0)
            out.push_back({GetPlayer(b.player_id).GetName(), colour, x, y - f, plat::TA_CENTER | plat::TA_BOTTOM});
        out.push_back({FirstLine(b.GetDescription()), colour, x, y + f, plat::TA_CENTER | plat::TA_TOP});
    }
    if (b.IsSelected() && b.player_id == local && b.group != 0) {
        char digit[8];
        std::snprintf(digit, sizeof digit, "%1d", b.group % 10);
        out.push_back({digit, kLabelAlly, x - f + 2, y + f - 2, plat::TA_LEFT | plat::TA_BOTTOM});
    }
    return out;
}

// The label offsets of warriors (20 above and below) and vehicles (32, 24).
struct LabelReach {
    int above, below;
};
constexpr LabelReach kWarriorLabels{20, 20}, kVehicleLabels{32, 24};

// The screen point a unit's labels are anchored to; false for a unit that
// stands nowhere or shows none.
bool LabelAnchor(const CUnit& u, MapPoint* at)
{
    const MapPoint origin = MapToScreenPoint(0, 0);
    if (IsUnitOfKind(&u, UnitKind::Building)) {
        if (u.pos.x < 0) return false;
        *at = MapPoint{u.pos.x + origin.x, u.pos.y + origin.y};
        return true;
    }
    if (!IsUnitOfKind(&u, UnitKind::Warrior) && !IsUnitOfKind(&u, UnitKind::Vehicle)) return false;
    const MapPoint p = u.ResolvePoint(u.pos.x, u.pos.y);
    if (p.x < 0) return false;
    *at = MapPoint{p.x + origin.x, p.y + origin.y - u.GetHeight()};
    return true;
}

// The labels a unit shows at screen point `at`.
std::vector<WantedLabel> LabelsOf(const CUnit& u, int local, MapPoint at)
{
    if (IsUnitOfKind(&u, UnitKind::Building)) return BuildingLabels(static_cast<const CBuilding&>(u), local, at.x, at.y);
    const LabelReach reach = IsUnitOfKind(&u, UnitKind::Warrior) ? kWarriorLabels : kVehicleLabels;
    return ModularLabels(u, local, at.x, at.y, reach.above, reach.below);
}

// A label placed for this frame: inclusive screen box, and the same box in
// map pixels (which a scroll leaves as it is).
struct PlacedLabel {
    int unit = 0;
    int index = 0;   // the label's place among its unit's labels
    std::string text;
    uint32_t colour = 0;
    plat::Font* font = nullptr;
    DrawBox box;
    MapRect mapBox;
};

// The layout of this frame, by unit id and then each unit's label order.
std::vector<PlacedLabel> g_labelLayout;
// The labels the units drawn this frame asked for, written after them.
std::vector<PlacedLabel> g_labelQueue;

// The i-th label a unit asked for, not yet given its place.
PlacedLabel Unplaced(int unit, size_t i, const WantedLabel& wanted, plat::Font* font)
{
    PlacedLabel l;
    l.unit = unit;
    l.index = static_cast<int>(i);
    l.text = wanted.text;
    l.colour = wanted.colour;
    l.font = font;
    return l;
}

bool SameLabel(const PlacedLabel& a, const PlacedLabel& b)
{
    return a.index == b.index && a.text == b.text && a.colour == b.colour && a.mapBox.left == b.mapBox.left &&
           a.mapBox.top == b.mapBox.top && a.mapBox.right == b.mapBox.right && a.mapBox.bottom == b.mapBox.bottom;
}

// The inclusive screen box the text covers when anchored as `label` says;
// empty without a font or text.
DrawBox LabelBox(plat::Font* font, const WantedLabel& label)
{
    DrawBox box;
    if (!font || label.text.empty()) return box;
    uint16_t pixel = 0;
    plat::DC dc(&pixel, 1, 1, 2, plat::SurfacePixelFormat{});
    dc.SelectFont(font);
    const plat::TextSize size = dc.GetTextExtent(label.text);
    if (size.cx <= 0 || size.cy <= 0) return box;
    int x = label.x, y = label.y;
    if ((label.align & plat::TA_CENTER) == plat::TA_CENTER)
        x -= size.cx / 2;
    else if (label.align & plat::TA_RIGHT)
        x -= size.cx;
    if (label.align & plat::TA_BOTTOM) y -= size.cy;
    box.Add(x, y, x + size.cx - 1, y + size.cy - 1);
    return box;
}

bool Overlap(const DrawBox& a, const DrawBox& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

DrawBox Moved(DrawBox b, int dx, int dy)
{
    b.left += dx, b.right += dx, b.top += dy, b.bottom += dy;
    return b;
}

const DrawBox* FirstOverlap(const DrawBox& b, const std::vector<PlacedLabel>& placed)
{
    for (const PlacedLabel& p : placed)
        if (Overlap(b, p.box)) return &p.box;
    return nullptr;
}

// Where a label goes: moved inside the view, then up past every label
// placed before it that it would cover; where the view's top stops it,
// down past them instead; where neither has room, where it wanted to be.
DrawBox PlaceLabel(DrawBox want, const DrawBox& view, const std::vector<PlacedLabel>& placed)
{
    const int dx = want.left < view.left ? view.left - want.left : std::min(0, view.right - want.right);
    const int dy = want.top < view.top ? view.top - want.top : std::min(0, view.bottom - want.bottom);
    want = Moved(want, dx, dy);
    for (DrawBox b = want; b.top >= view.top;) {
        const DrawBox* hit = FirstOverlap(b, placed);
        if (!hit) return b;
        b = Moved(b, 0, hit->top - 1 - b.bottom);
    }
    for (DrawBox b = want; b.bottom <= view.bottom;) {
        const DrawBox* hit = FirstOverlap(b, placed);
        if (!hit) return b;
        b = Moved(b, 0, hit->bottom + 1 - b.top);
    }
    return want;
}

// Queues the unit's labels (where this frame's layout put them, else where
// they are anchored) and adds what they will cover to the unit's box.
void Labels(const CUnit& u, const UnitDrawContext& ctx, DrawBox* box)
{
    MapPoint at;
    if (!ctx.labelFont || !LabelAnchor(u, &at)) return;
    const std::vector<WantedLabel> wanted = LabelsOf(u, ctx.localPlayer, at);
    const MapPoint origin = MapToScreenPoint(0, 0);
    for (size_t i = 0; i < wanted.size(); ++i) {
        PlacedLabel l = Unplaced(u.id, i, wanted[i], ctx.labelFont);
        const auto laid = std::find_if(g_labelLayout.begin(), g_labelLayout.end(), [&](const PlacedLabel& p) {
            return p.unit == l.unit && p.index == l.index && p.text == l.text;
        });
        l.box = laid != g_labelLayout.end() ? laid->box : LabelBox(ctx.labelFont, wanted[i]);
        if (l.box.Empty()) continue;
        l.mapBox = l.box.ToMap(origin);
        box->Add(l.box);
        g_labelQueue.push_back(std::move(l));
    }
}

bool LabelsShown(const CUnit& u, int local)
{
    return Hovered(u) ||
           (u.IsSelected() && u.player_id == local && (u.group != 0 || *ReactionLetter(u.reaction_mode)));
}

// The zero rectangle is a unit never drawn.
bool IsSet(const MapRect& r) { return r.left || r.top || r.right || r.bottom; }

// The area to look at for redraw bits: the rectangle last drawn, or the
// given one before the unit was ever drawn.
MapRect DirtyProbe(const CUnit& u, const MapRect& fallback)
{
    return IsSet(u.screen_rect) ? u.screen_rect : fallback;
}

void MarkRedraw(const MapRect& r)
{
    if (IsSet(r)) g_map.InvalidateRect(r, CELL_REDRAW_BOTH);
}

}  // namespace

// ---------------------------------------------------------------- shared

void SetUnitDrawContextProvider(UnitDrawContextFn fn) { g_contextProvider = fn; }

UnitDrawContext GetUnitDrawContext() { return g_contextProvider ? g_contextProvider() : DefaultContext(); }

UnitMarkColours GetUnitMarkColours()
{
    return UnitMarkColours{g_colorGreen, g_colorYellow, g_colorRed, g_colorBlack,
                           g_colorOrange, g_colorGreen, g_colorRed, g_colorGrey};
}

MapPoint MapToScreenPoint(int x, int y)
{
    return MapPoint{x + g_map.m_viewLeft - g_map.m_scrollXPx, y + g_map.m_viewTop - g_map.m_scrollYPx};
}

int ScaledFill(int value, int max, int width)
{
    if (max <= 0) return value > 0 ? width : 0;
    const long long w = static_cast<long long>(value) * width / max;
    return static_cast<int>(std::clamp<long long>(w, 0, width));
}

int HealthBarFill(int health, int max, int width) { return std::max(1, ScaledFill(health, max, width)); }

const char* ReactionLetter(int reaction)
{
    switch (reaction) {
    case REACT_HOLD: return "H";
    case REACT_SCOUT: return "S";
    case REACT_REACT: return "R";
    case REACT_PATROL: return "P";
    default: return "";
    }
}

void DrawBox::Add(int x, int y) { Add(x, y, x, y); }

void DrawBox::Add(int l, int t, int r, int b)
{
    if (r < l || b < t) return;
    if (Empty()) {
        left = l, top = t, right = r, bottom = b;
        return;
    }
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
}

void DrawBox::Add(const DrawBox& o)
{
    if (!o.Empty()) Add(o.left, o.top, o.right, o.bottom);
}

MapRect DrawBox::ToMap(MapPoint origin) const
{
    if (Empty()) return MapRect{};
    return MapRect{left - origin.x, top - origin.y, right - origin.x, bottom - origin.y};
}

DrawBox DrawUnitLabel(plat::Font* font, int x, int y, const std::string& text, uint32_t colour, unsigned align)
{
    DrawBox box;
    if (!font || text.empty() || !g_drawState.surface) return box;
    const int left = std::max(g_drawState.clipLeft, 0), top = std::max(g_drawState.clipTop, 0);
    const int right = std::min(g_drawState.clipRight, g_drawState.width - 1);
    const int bottom = std::min(g_drawState.clipBottom, g_drawState.height - 1);
    if (right < left || bottom < top) return box;
    plat::SurfacePixelFormat format;
    format.redMask = g_pixelFormat.red.mask;
    format.greenMask = g_pixelFormat.green.mask;
    format.blueMask = g_pixelFormat.blue.mask;
    // A device context over the clip rectangle alone keeps the text inside it.
    uint16_t* origin = g_drawState.surface + static_cast<ptrdiff_t>(top) * g_drawState.pitch + left;
    plat::DC dc(origin, right - left + 1, bottom - top + 1, g_drawState.pitch * 2, format);
    dc.SelectFont(font);
    dc.SetBkMode(plat::TRANSPARENT);
    dc.SetTextColor(colour);
    dc.SetTextAlign(align);
    dc.TextOut(x - left, y - top, text);
    const plat::TextSize size = dc.GetTextExtent(text);
    int bx = x, by = y;
    if ((align & plat::TA_CENTER) == plat::TA_CENTER)
        bx -= size.cx / 2;
    else if (align & plat::TA_RIGHT)
        bx -= size.cx;
    if ((align & plat::TA_BASELINE) == plat::TA_BASELINE)
        by -= size.cy;
    else if (align & plat::TA_BOTTOM)
        by -= size.cy;
    box.Add(bx, by, bx + size.cx, by + size.cy);
    return box;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

void LayOutUnitLabels()
{
    g_labelQueue.clear();
    const UnitDrawContext ctx = GetUnitDrawContext();
    const MapRect v = g_map.GetViewRect();
    DrawBox view;
    view.Add(v.left, v.top, v.right - 1, v.bottom - 1);
    const MapPoint origin = MapToScreenPoint(0, 0);
    std::vector<PlacedLabel> next;
    for (int id = 1; ctx.labelFont && !view.Empty() && id < UnitTable::kSlots; ++id) {
        const CUnit* u = g_unitTable.GetSlot(id);
        if (!u || u->IsAboard() || (!ctx.editor && !u->IsVisibleTo(ctx.localPlayer))) continue;
        // A unit outside the view shows none of its labels.
        MapPoint at;
        if (!LabelAnchor(*u, &at) || at.x < view.left || at.x > view.right || at.y < view.top || at.y > view.bottom)
            continue;
        const std::vector<WantedLabel> wanted = LabelsOf(*u, ctx.localPlayer, at);
        for (size_t i = 0; i < wanted.size(); ++i) {
            PlacedLabel l = Unplaced(id, i, wanted[i], ctx.labelFont);
            const DrawBox want = LabelBox(ctx.labelFont, wanted[i]);
            if (want.Empty()) continue;
            l.box = PlaceLabel(want, view, next);
            l.mapBox = l.box.ToMap(origin);
            next.push_back(std::move(l));
        }
    }
    // A unit whose labels moved, came or went is drawn again, and the cells
    // they covered or will cover with it.
    const std::vector<PlacedLabel>& old = g_labelLayout;
    size_t i = 0, j = 0;
    while (i < old.size() || j < next.size()) {
        const int id = std::min(i < old.size() ? old[i].unit : INT32_MAX, j < next.size() ? next[j].unit : INT32_MAX);
        size_t i1 = i, j1 = j;
        while (i1 < old.size() && old[i1].unit == id) ++i1;
        while (j1 < next.size() && next[j1].unit == id) ++j1;
        if (i1 - i != j1 - j || !std::equal(old.begin() + i, old.begin() + i1, next.begin() + j, SameLabel)) {
            for (size_t k = i; k < i1; ++k) MarkRedraw(old[k].mapBox);
            for (size_t k = j; k < j1; ++k) MarkRedraw(next[k].mapBox);
            if (const CUnit* u = g_unitTable.GetSlot(id)) MarkRedraw(u->screen_rect);
        }
        i = i1;
        j = j1;
    }
    g_labelLayout = std::move(next);
}

std::vector<DrawBox> DrawUnitLabels()
{
    std::vector<DrawBox> drawn;
    for (const PlacedLabel& l : g_labelQueue) {
        if (DrawUnitLabel(l.font, l.box.left, l.box.top, l.text, l.colour, plat::TA_LEFT | plat::TA_TOP).Empty())
            continue;
        drawn.push_back(l.box);
    }
    g_labelQueue.clear();
    return drawn;
}

DrawBox DrawRankChevrons(int x, int y, uint32_t flags, uint16_t colour)
{
    DrawBox box;
    const int n = static_cast<int>((flags & UNIT_RANK_MASK) >> 11);
    for (int i = 0; i < n; ++i) {
        const int cy = y + 4 * i;
        CDraw16::DrawClippedLine(x - 2, cy, x, cy + 2, colour);
        CDraw16::DrawClippedLine(x, cy + 2, x + 2, cy, colour);
        box.Add(x - 2, cy, x + 2, cy + 2);
    }
    return box;
}

DrawBox DrawPlaceRow(int x, int y, int n, int filled, uint16_t frame, uint16_t fill, uint16_t empty)
{
    DrawBox box;
    if (n <= 0) return box;
    const int left = x - 2 * n;
    CDraw16::FillRect(left, y, 4 * n + 1, 5, frame);
    for (int i = 0; i < n; ++i) CDraw16::FillRect(left + 1 + 4 * i, y + 1, 3, 3, i < filled ? fill : empty);
    box.Add(left, y, left + 4 * n, y + 4);
    return box;
}

int DrawWaypointMarkers(const CUnit& unit, const uint16_t* list)
{
    if (!g_drawState.surface) return 0;
    const uint16_t colour = PlayerColor(unit.player_id);
    const MapPoint origin = MapToScreenPoint(0, 0);
    int drawn = 0;
    const auto marker = [&](MapPoint p) {
        if (p.x < 0) return;
        CDraw16::DrawCircle(p.x + origin.x, p.y + origin.y, 5, colour, -1);
        CDraw16::DrawCircle(p.x + origin.x, p.y + origin.y, 2, -1, colour);
        g_map.InvalidateRect(MapRect{p.x - 5, p.y - 5, p.x + 5, p.y + 5}, CELL_REDRAW_BOTH);
        drawn = 1;
    };
    const auto resolve = [&](int x, int y) -> MapPoint {
        if (x == -2) return unit.ResolvePoint(x, y);
        if (x < 0 || y <= 0) return MapPoint{-1, 0};   // none, or a soft point
        return unit.SnapPoint(x, y);
    };
    for (int i = 0; list && i < kWaypointCount; ++i) {
        if ((list[i] & 0xFF) == 0xFF) continue;
        const MapPoint w = UnpackCellPoint(list[i]);
        marker(resolve(w.x, w.y));
    }
    marker(resolve(unit.dest.x, unit.dest.y));
    return drawn;
}

// ---------------------------------------------------------------- warriors and vehicles

namespace {

// Where the marks of warriors and vehicles differ.
struct ModularLook {
    int circleDrop;    // the selection circle's centre below the screen point
    int circleRadius;
    int barRise;       // the health bar's frame top above the screen point
    int barWidth;      // the fill's full width (the frame is 2 wider)
    int barHigh, barLow;   // fill widths from which the bar is the selection / warning colour
};

// The drawing warriors and vehicles share: once a frame over marked cells;
// the selection circle, the sprite (`art(mode, x, y, box)`), health bar,
// armed box and chevrons, what only the class draws (`extra(x, y, box)`),
// the labels; the screen rectangle becomes what was painted.
template <typename Art, typename Extra>
int DrawModularUnit(CUnit& u, int mode, const ModularLook& look, const MapRect& area, Art art, Extra extra)
{
    if (u.IsDrawn()) return 0;
    const MapPoint p = u.ResolvePoint(u.pos.x, u.pos.y);
    if (p.x < 0) return 0;
    if (!g_map.RectHasFlags(DirtyProbe(u, area), CELL_REDRAW_BOTH)) return 0;
    const UnitDrawContext ctx = GetUnitDrawContext();
    const UnitMarkColours colours = GetUnitMarkColours();
    const MapPoint origin = MapToScreenPoint(0, 0);
    const int x = p.x + origin.x, y = p.y + origin.y - u.GetHeight();
    DrawBox box;
    box.Add(x, y);
    const bool own = u.player_id == ctx.localPlayer;
    const bool selOwn = u.IsSelected() && own;
    if (selOwn) {
        const int cy = y + look.circleDrop, r = look.circleRadius;
        CDraw16::DrawCircle(x, cy, r, colours.selection, -1);
        box.Add(x - r, cy - r, x + r, cy + r);
    }
    art(SpriteMode(u, mode, ctx.localPlayer), x, y, &box);
    if (selOwn || Hovered(u)) {
        HealthBar(x - look.barWidth / 2 - 1, y - look.barRise, look.barWidth, u.health_curr, u.health_max, look.barHigh,
                  look.barLow, &box);
        if (own && ctx.battle) ArmedBox(x, y, u.HasWeapon() != 0, &box);
        box.Add(DrawRankChevrons(x - 8, y - 15, u.flags, colours.rank));
    }
    extra(x, y, &box);
    Labels(u, ctx, &box);
    u.CUnit::Draw(mode);
    u.screen_rect = box.ToMap(origin);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- warrior

namespace {

int WarriorFlightHeight(const CWarrior& w) { return w.move_mode == MOVE_FLIGHT ? static_cast<int>(w.speed / 8) : 0; }

// The warrior's whole area at its position in map pixels (art, marks and
// labels as they would be drawn now).
MapRect WarriorArea(const CWarrior& w, int local)
{
    const MapPoint p = w.ResolvePoint(w.pos.x, w.pos.y);
    const int x = p.x, y = p.y - w.GetHeight();
    DrawBox box;
    box.Add(x - 16, y - 24, x + 16, y + 16);
    const int h = WarriorFlightHeight(w);
    const int64_t t = WarriorFrameTime(w.animation_state, w.animation_counter);
    AddFrameArea(w.art, w.heading, t, x, y - h, &box);
    if (h) AddFrameArea(w.art, w.heading, t, x, y + h, &box);
    const bool selOwn = w.IsSelected() && w.player_id == local;
    if (selOwn || Hovered(w)) box.Add(x - 11, y - 20, x + 11, y + 20);
    if (selOwn) box.Add(box.left - 10, box.top, box.right + 10, box.bottom);
    if (LabelsShown(w, local)) box.Add(x - 15, y - 32, x + 15, y + 15);
    return MapRect{box.left, box.top, box.right, box.bottom};
}

}  // namespace

int CWarrior::Draw(int mode)
{
    const ModularLook look{10, 10, 20, 20, 5, 2};
    return DrawModularUnit(*this, mode, look, WarriorArea(*this, GetUnitDrawContext().localPlayer),
                           [this](int m, int x, int y, DrawBox* box) {
                               const int64_t t = WarriorFrameTime(animation_state, animation_counter);
                               if (move_mode == MOVE_FLIGHT) {
                                   const int h = WarriorFlightHeight(*this);
                                   DrawFrame(art, ColourTable(), kShadowMode, heading, t, x, y + h, box);
                                   DrawFrame(art, ColourTable(), m, heading, t, x, y - h, box);
                               } else {
                                   DrawFrame(art, ColourTable(), m, heading, t, x, y, box);
                               }
                           },
                           [](int, int, DrawBox*) {});
}

MapRect CWarrior::DrawSprite(int x, int y, int heading_, int time)
{
    DrawBox box;
    DrawFrame(art, ColourTable(), 0, heading_, static_cast<int64_t>(time) + kSpritePreviewTime, x, y, &box);
    return box.Empty() ? MapRect{} : MapRect{box.left, box.top, box.right, box.bottom};
}

void CWarrior::DrawPath() { DrawWaypointMarkers(*this, waypoints); }

void CWarrior::Invalidate()
{
    MarkRedraw(screen_rect);
    if (ResolvePoint(pos.x, pos.y).x < 0) return;
    screen_rect = WarriorArea(*this, GetUnitDrawContext().localPlayer);
    MarkRedraw(screen_rect);
}

// ---------------------------------------------------------------- vehicle

namespace {

int VehicleFlightHeight(const CVehicle& v)
{
    if (v.move_mode != MOVE_FLIGHT) return 0;
    if (v.speed >= kAirborneSpeed) return 32;
    return std::max(0, static_cast<int>(v.speed) - 32) / 2;
}

// Chassis, then turret (a flyer: turret first, then chassis) at (x, y).
void VehicleArt(CVehicle& v, int mode, int x, int y, DrawBox* box)
{
    const auto chassis = [&] { DrawFrame(v.chassis_art, v.ChassisColours(), mode, v.heading, v.chassis_counter, x, y, box); };
    const auto turret = [&] { DrawFrame(v.turret_art, v.TurretColours(), mode, v.turret_heading, v.turret_counter, x, y, box); };
    if (v.move_mode == MOVE_FLIGHT) {
        turret();
        chassis();
    } else {
        chassis();
        turret();
    }
}

int SelectionRadius(const CVehicle& v) { return v.footprint == 0 ? 16 : 24; }

MapRect VehicleArea(const CVehicle& v, int local)
{
    const MapPoint p = v.ResolvePoint(v.pos.x, v.pos.y);
    const int x = p.x, y = p.y - v.GetHeight();
    DrawBox box;
    const int r = std::max<int>(v.footprint, 16) + 8;
    box.Add(x - r, y - r, x + r, y + r);
    const int h = VehicleFlightHeight(v);
    for (int dy : {-h, h}) {
        AddFrameArea(v.chassis_art, v.heading, v.chassis_counter, x, y + dy, &box);
        AddFrameArea(v.turret_art, v.turret_heading, v.turret_counter, x, y + dy, &box);
    }
    const bool selOwn = v.IsSelected() && v.player_id == local;
    if (selOwn || Hovered(v) || v.carry_counter) {
        const int rad = SelectionRadius(v);
        box.Add(x - std::max(rad, 17), y - 32, x + std::max(rad, 17), y + rad);
    }
    if (LabelsShown(v, local)) box.Add(x - 15, y - 44, x + 15, y + 24);
    return MapRect{box.left, box.top, box.right, box.bottom};
}

}  // namespace

int CVehicle::Draw(int mode)
{
    const int r = SelectionRadius(*this);
    const ModularLook look{0, r, 32, 32, 8, 4};
    return DrawModularUnit(*this, mode, look, VehicleArea(*this, GetUnitDrawContext().localPlayer),
                           [this](int m, int x, int y, DrawBox* box) {
                               if (move_mode == MOVE_FLIGHT) {
                                   const int h = VehicleFlightHeight(*this);
                                   VehicleArt(*this, kShadowMode, x, y + h, box);
                                   VehicleArt(*this, m, x, y - h, box);
                               } else {
                                   VehicleArt(*this, m, x, y, box);
                               }
                           },
                           [this](int x, int y, DrawBox* box) {
                               const int room = PassengerRoom();
                               if (room <= 0 || (!Hovered(*this) && carry_counter == 0)) return;
                               const UnitMarkColours c = GetUnitMarkColours();
                               box->Add(DrawPlaceRow(x, y - 27, std::min(room, kBuildingPlaces), carry_counter,
                                                     c.frame, PlayerColor(player_id), c.emptyPlace));
                           });
}

MapRect CVehicle::DrawSprite(int x, int y, int heading_, int time)
{
    DrawBox box;
    DrawFrame(chassis_art, ChassisColours(), 0, heading_, time, x, y, &box);
    DrawFrame(turret_art, TurretColours(), 0, heading_, time, x, y, &box);
    return box.Empty() ? MapRect{} : MapRect{box.left, box.top, box.right, box.bottom};
}

void CVehicle::DrawPath() { DrawWaypointMarkers(*this, waypoints); }

void CVehicle::Invalidate()
{
    MarkRedraw(screen_rect);
    if (ResolvePoint(pos.x, pos.y).x < 0) return;
    screen_rect = VehicleArea(*this, GetUnitDrawContext().localPlayer);
    MarkRedraw(screen_rect);
}

// ---------------------------------------------------------------- building

namespace {

// Frame time of the building's art: the animation clock above half health,
// else the rest frame.
int64_t BuildingFrameTime(const CBuilding& b, int animTime)
{
    return 2 * b.health_curr > b.health_max ? animTime : 0;
}

int BuildingFrameIndex(CBuilding& b, int animTime)
{
    if (!b.art || b.art->FrameCount() <= 0) return -1;
    return b.art->SelectFrame(nullptr, 0, static_cast<uint32_t>(std::max<int64_t>(0, BuildingFrameTime(b, animTime))), 100);
}

// Occupants aboard, read without touching the places (drawing runs on one
// machine only and must leave the simulation as it is).
int OccupiedPlaces(const CBuilding& b)
{
    int n = 0;
    for (int16_t o : b.occupants) {
        const CUnit* u = o > 0 ? g_unitTable.GetSlot(o) : nullptr;
        n += u && u->IsAboard();
    }
    return n;
}

bool MarksShown(const CBuilding& b, int local)
{
    return (b.IsSelected() && b.player_id == local) || Hovered(b);
}

}  // namespace

int CBuilding::Draw(int mode)
{
    if (IsDrawn() || pos.x == -2 || pos.x < 0) return 0;
    const UnitDrawContext ctx = GetUnitDrawContext();
    if (!g_map.RectHasFlags(DirtyProbe(*this, FootprintRect()), CELL_REDRAW_BOTH)) return 0;
    const MapPoint origin = MapToScreenPoint(0, 0);
    const int x = pos.x + origin.x, y = pos.y + origin.y;
    const int f = footprint;
    DrawBox box;
    box.Add(x, y);
    const bool own = player_id == ctx.localPlayer;
    const bool selOwn = IsSelected() && own;
    if (selOwn) {
        const MapPoint base = GetUnitHooks().BasePosition(player_id);
        const bool isBase = base.x >= 0 && UnitAtPixel(base.x, base.y) == id;
        CDraw16::FrameRect(x - f, y - f / 2, 2 * f, f + f / 2, isBase ? g_colorWhite : g_colorGreen);
        box.Add(x - f, y - f / 2, x + f - 1, y + f - 1);
    }
    DrawFrame(art, ColourTable(), SpriteMode(*this, mode, ctx.localPlayer), 0, BuildingFrameTime(*this, ctx.animTime),
              x, y, &box);
    if ((selOwn && health_curr > 1) || Hovered(*this)) {
        CDraw16::FillRect(x - f / 2, y - f + 10, f + 1, 4, g_colorBlack);
        const int m = ScaledFill(health_curr, health_max, f - 1);
        const uint16_t colour = m < f / 4 ? g_colorRed : (m < f / 2 ? g_colorYellow : g_colorGreen);
        CDraw16::FillRect(x - f / 2 + 1, y - f + 11, m, 2, colour);
        box.Add(x - f / 2, y - f + 10, x - f / 2 + f, y - f + 13);
        const int n = std::min(GetWarriorCapacity(), kBuildingPlaces);
        if (n > 0)
            box.Add(DrawPlaceRow(x, y - f + 15, n, OccupiedPlaces(*this), g_colorBlack, PlayerColor(player_id), g_colorGrey));
    }
    Labels(*this, ctx, &box);
    CUnit::Draw(mode);
    screen_rect = box.ToMap(origin);
    return 1;
}

MapRect CBuilding::DrawSprite(int x, int y, int /*heading*/, int time)
{
    DrawBox box;
    DrawFrame(art, ColourTable(), 0, 0, time, x, y, &box);
    return box.Empty() ? MapRect{} : MapRect{box.left, box.top, box.right, box.bottom};
}

void CBuilding::Invalidate()
{
    if (pos.x >= 0 && !IsAboard()) g_map.PlaceUnitRect(FootprintRect(), id);
    if (pos.x < 0) {
        MarkRedraw(screen_rect);
        screen_rect = MapRect{};
        m_drawKey = ~0u;
        return;
    }
    const UnitDrawContext ctx = GetUnitDrawContext();
    const int f = footprint;
    DrawBox box;
    box.Add(pos.x, pos.y);
    const bool selOwn = IsSelected() && player_id == ctx.localPlayer;
    if (selOwn) box.Add(pos.x - f, pos.y - f, pos.x + f, pos.y + f);
    const int frame = BuildingFrameIndex(*this, ctx.animTime);
    if (frame >= 0) {
        last_frame = frame;
        AddFrameArea(art, 0, BuildingFrameTime(*this, ctx.animTime), pos.x, pos.y, &box);
    }
    if (MarksShown(*this, ctx.localPlayer)) box.Add(pos.x - f, pos.y - f - 8, pos.x + f, pos.y + f);
    const MapRect next{box.left, box.top, box.right, box.bottom};
    // What the picture shows; an update that changes none of it and keeps the
    // area asks for no redraw (buildings are invalidated every step).
    uint32_t key = static_cast<uint32_t>(frame + 1);
    key = key * 31 + (flags & (UNIT_SELECTED | UNIT_HOVERED | UNIT_DELAYED | UNIT_RANK_MASK));
    key = key * 31 + health_curr;
    key = key * 31 + health_max;
    // The places in use as stored: counting through Occupant would drop ids
    // whose units are not loaded yet while a battle is being read.
    for (int16_t o : occupants) key = key * 31 + static_cast<uint32_t>(o != 0);
    key = key * 31 + group;
    key = key * 31 + player_id;
    key = key * 31 + draw_flags;
    const MapRect& old = screen_rect;
    const bool sameArea = old.left <= next.left && old.top <= next.top && old.right >= next.right &&
                          old.bottom >= next.bottom;
    if (key == m_drawKey && sameArea) return;
    m_drawKey = key;
    MarkRedraw(screen_rect);
    screen_rect = next;
    MarkRedraw(screen_rect);
}
