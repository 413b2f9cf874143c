// The main view and the minimap over the grid: their rectangles, scrolling,
// redraw marks in screen coordinates, and the local player's knowledge of the
// battlefield (shroud, fog, their edge codes and the sight circles).

#include "battlefield/view.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <vector>

#include "battlefield/move_cost.h"
#include "engine/palette.h"
#include "platform/display.h"

namespace {

// v limited to lo..hi; an empty range (hi < lo) gives lo.  Every clamp of a
// scroll position or origin can meet an empty range: a view or minimap wider
// than a small battlefield.
int ClampRange(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

MapDrawContextFn g_drawContextProvider = nullptr;
MapUnitLayer g_defaultUnitLayer;
MapUnitLayer* g_unitLayer = &g_defaultUnitLayer;
MapEffectLayer* g_effectLayer = nullptr;  // null: the game's
MapUnitLayer* g_gameUnitLayer = nullptr;
MapEffectLayer* g_gameEffectLayer = nullptr;

// The unit table and the effect list lie above the ground; a program that
// never installed the game's layers has a wiring fault.
[[noreturn]] void LayerNotInstalled(const char* which)
{
    std::fprintf(stderr, "battlefield: the shell never installed the game's %s layer (InstallGameMapLayers)\n", which);
    std::abort();
}

MapUnitLayer& GameUnitLayer()
{
    if (!g_gameUnitLayer) LayerNotInstalled("unit");
    return *g_gameUnitLayer;
}

MapEffectLayer& GameEffectLayer()
{
    if (!g_gameEffectLayer) LayerNotInstalled("effect");
    return *g_gameEffectLayer;
}
MapScrollTarget g_scrollTarget;

}  // namespace

// ---------------------------------------------------------------- interfaces

void SetMapDrawContextProvider(MapDrawContextFn fn) { g_drawContextProvider = fn; }

MapDrawContext GetMapDrawContext()
{
    return g_drawContextProvider ? g_drawContextProvider() : MapDrawContext{};
}

void MapUnitLayer::ClearMarks() { GameUnitLayer().ClearMarks(); }
void MapUnitLayer::Draw(int unitId) { GameUnitLayer().Draw(unitId); }
void MapUnitLayer::LayOutLabels() { GameUnitLayer().LayOutLabels(); }
void MapUnitLayer::DrawLabels() { GameUnitLayer().DrawLabels(); }
void MapUnitLayer::DrawLocalPath() { GameUnitLayer().DrawLocalPath(); }
bool MapUnitLayer::IsVisibleTo(int unitId, int player) const { return GameUnitLayer().IsVisibleTo(unitId, player); }
void MapUnitLayer::RevealTo(int unitId, int player) { GameUnitLayer().RevealTo(unitId, player); }
bool MapUnitLayer::IsStealthed(int unitId) const { return GameUnitLayer().IsStealthed(unitId); }
bool MapUnitLayer::IsSelected(int unitId) const { return GameUnitLayer().IsSelected(unitId); }
int MapUnitLayer::Owner(int unitId) const { return GameUnitLayer().Owner(unitId); }
int MapUnitLayer::Footprint(int unitId) const { return GameUnitLayer().Footprint(unitId); }
uint16_t MapUnitLayer::PlayerColour(int player) const { return GameUnitLayer().PlayerColour(player); }
MapPoint MapUnitLayer::Cell(int unitId) const { return GameUnitLayer().Cell(unitId); }
bool MapUnitLayer::IsAirborne(int unitId) const { return GameUnitLayer().IsAirborne(unitId); }
int MapUnitLayer::ViewRange(int unitId) const { return GameUnitLayer().ViewRange(unitId); }

void SetMapUnitLayer(MapUnitLayer* layer) { g_unitLayer = layer ? layer : &g_defaultUnitLayer; }
// The default layer answers by the game's; handing out the game's own saves
// a call per question (the default still stops the program without one).
MapUnitLayer& GetMapUnitLayer()
{
    return g_unitLayer == &g_defaultUnitLayer && g_gameUnitLayer ? *g_gameUnitLayer : *g_unitLayer;
}

void SetMapEffectLayer(MapEffectLayer* layer) { g_effectLayer = layer; }
MapEffectLayer& GetMapEffectLayer() { return g_effectLayer ? *g_effectLayer : GameEffectLayer(); }

void InstallGameMapLayers(MapUnitLayer* units, MapEffectLayer* effects)
{
    g_gameUnitLayer = units;
    g_gameEffectLayer = effects;
}

void SetMapScrollTarget(const MapScrollTarget& target) { g_scrollTarget = target; }
const MapScrollTarget& GetMapScrollTarget() { return g_scrollTarget; }

// ---------------------------------------------------------------- rectangles

void CMap::SetViewRect(const MapRect& r)
{
    m_viewLeft = ClampRange(r.left, 0, kScreenWidth - 1);
    m_viewTop = ClampRange(r.top, 0, kScreenHeight - 1);
    m_viewCols = ClampRange((r.right - m_viewLeft + 1) >> kCellShift, 0, m_width);
    m_viewRows = ClampRange((r.bottom - m_viewTop + 1) >> kCellShift, 0, m_height);
}

MapRect CMap::GetViewRect() const
{
    return MapRect{m_viewLeft, m_viewTop, m_viewLeft + m_viewCols * kCellPixels,
                   m_viewTop + m_viewRows * kCellPixels};
}

// The minimap shows the view in its centre while the battlefield allows.
static void UpdateMinimapOrigin(CMap& m)
{
    m.m_miniOriginX = ClampRange(m.m_viewCols / 2 + m.m_scrollX - m.m_miniWidth / 2, 0, m.m_width - m.m_miniWidth);
    m.m_miniOriginY = ClampRange(m.m_viewRows / 2 + m.m_scrollY - m.m_miniHeight / 2, 0, m.m_height - m.m_miniHeight);
}

void CMap::SetMinimapRect(const MapRect& r)
{
    m_miniLeft = ClampRange(r.left, 0, kScreenWidth - 1);
    m_miniTop = ClampRange(r.top, 0, kScreenHeight - 1);
    int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    if (w > m_width) {
        m_miniLeft += (w - m_width) / 2;
        w = m_width;
    }
    if (h > m_height) {
        m_miniTop += (h - m_height) / 2;
        h = m_height;
    }
    m_miniWidth = std::max(w, 0);
    m_miniHeight = std::max(h, 0);
    UpdateMinimapOrigin(*this);
}

// Right and bottom inclusive, as SetMinimapRect takes them, so that setting
// the rectangle from itself (after a battlefield is loaded) keeps its size.
MapRect CMap::GetMinimapRect() const
{
    return MapRect{m_miniLeft, m_miniTop, m_miniLeft + m_miniWidth - 1, m_miniTop + m_miniHeight - 1};
}

static bool InsideMinimap(const CMap& m, int sx, int sy)
{
    return sx >= m.m_miniLeft && sy >= m.m_miniTop && sx < m.m_miniLeft + m.m_miniWidth &&
           sy < m.m_miniTop + m.m_miniHeight;
}

MapPoint CMap::MinimapToMapPoint(int sx, int sy) const
{
    if (!InsideMinimap(*this, sx, sy)) return MapPoint{-1, 0};
    return MapPoint{((sx + m_miniOriginX - m_miniLeft) << kCellShift) | 16,
                    ((sy + m_miniOriginY - m_miniTop) << kCellShift) | 16};
}

int CMap::CenterOnMinimapPoint(int sx, int sy)
{
    if (!InsideMinimap(*this, sx, sy)) return 0;
    ScrollTo(m_miniOriginX + sx - m_viewCols / 2 - m_miniLeft, m_miniOriginY + sy - m_viewRows / 2 - m_miniTop);
    return 1;
}

// ---------------------------------------------------------------- scrolling

// Marks every visible cell for redraw in both frames.
static void MarkWholeView(CMap& m)
{
    const int x1 = std::min(m.m_scrollX + m.m_viewCols, kMapMaxCells);
    const int y1 = std::min(m.m_scrollY + m.m_viewRows, kMapMaxCells);
    for (int x = m.m_scrollX; x < x1; ++x)
        for (int y = m.m_scrollY; y < y1; ++y) m.m_cellFlags[MapIndex(x, y)] |= CELL_REDRAW_BOTH;
}

int CMap::ScrollTo(int x, int y)
{
    if (m_width == 0) return 0;
    m_scrollX = ClampRange(x, 0, m_width - m_viewCols);
    m_scrollY = ClampRange(y, 0, m_height - m_viewRows);
    m_scrollXPx = m_scrollX * kCellPixels;
    m_scrollYPx = m_scrollY * kCellPixels;
    UpdateMinimapOrigin(*this);
    MarkWholeView(*this);
    return 1;
}

void CMap::ReapplyScroll() { ScrollTo(m_scrollX, m_scrollY); }

int CMap::ScrollBy(int dx, int dy)
{
    if (m_width == 0) return 0;
    const MapScrollTarget& target = g_scrollTarget;
    if (target.beforeScroll) target.beforeScroll();

    const int newX = ClampRange(m_scrollX + dx, 0, m_width - m_viewCols);
    const int newY = ClampRange(m_scrollY + dy, 0, m_height - m_viewRows);
    const bool xMoves = newX != m_scrollX, yMoves = newY != m_scrollY;
    if (!xMoves && !yMoves) return 1;
    if (dx != 0 && dy != 0) return ScrollTo(newX, newY);

    // One axis: d cells along it; the picture moves by d * 32 pixels the
    // other way and only the strip coming into sight is drawn again.
    const int d = xMoves ? newX - m_scrollX : newY - m_scrollY;
    if (xMoves) {
        m_scrollX = newX;
        m_scrollXPx = newX * kCellPixels;
    } else {
        m_scrollY = newY;
        m_scrollYPx = newY * kCellPixels;
    }
    UpdateMinimapOrigin(*this);

    const int span = xMoves ? m_viewCols : m_viewRows;   // cells along the axis
    const int ad = d < 0 ? -d : d;
    const MapRect view = GetViewRect();
    if (ad >= span || !target.back || (target.pageFlipping && !target.front)) {
        // Nothing of the old picture stays in sight, or there is nowhere to
        // move it: the whole view is drawn again.
        MarkWholeView(*this);
        return 1;
    }

    // Screen rectangles (right and bottom exclusive): src keeps its pixels
    // and is moved to dst; the strip is the leading edge.
    const int shift = ad * kCellPixels;
    plat::Rect src{view.left, view.top, view.right, view.bottom};
    plat::Rect dst = src;
    MapRect strip{view.left, view.top, view.right - 1, view.bottom - 1};
    int& srcLo = xMoves ? src.left : src.top;
    int& srcHi = xMoves ? src.right : src.bottom;
    int& dstLo = xMoves ? dst.left : dst.top;
    int& dstHi = xMoves ? dst.right : dst.bottom;
    int& stripLo = xMoves ? strip.left : strip.top;
    int& stripHi = xMoves ? strip.right : strip.bottom;
    if (d > 0) {  // scrolling right or down: the picture moves left or up
        srcLo += shift;
        dstHi -= shift;
        stripLo = stripHi + 1 - shift;
    } else {
        srcHi -= shift;
        dstLo += shift;
        stripHi = stripLo + shift - 1;
    }
    InvalidateViewRect(strip, CELL_REDRAW_BOTH);

    // The copies need both rectangles on the surfaces.
    const auto fits = [](const plat::Rect& r, const plat::Surface* s) {
        return r.left >= 0 && r.top >= 0 && r.right <= s->Width() && r.bottom <= s->Height();
    };
    if (!fits(src, target.back) || !fits(dst, target.back)) {
        MarkWholeView(*this);
        return 1;
    }

    if (target.pageFlipping) {
        if (target.back->Blt(&dst, target.front, &src, plat::DDBLT_WAIT) != plat::DD_OK) {
            MarkWholeView(*this);
            return 1;
        }
        if (target.present) target.present();
        // The front surface now shows the moved picture; give the back
        // buffer the same view.
        plat::Rect whole{view.left, view.top, view.right, view.bottom};
        if (!fits(whole, target.front) ||
            target.back->Blt(&whole, target.front, &whole, plat::DDBLT_WAIT) != plat::DD_OK)
            MarkWholeView(*this);
    } else {
        if (target.back->Blt(&dst, target.back, &src, 0) != plat::DD_OK) {
            MarkWholeView(*this);
            return 1;
        }
        // Present the moved cells without painting them again: the bit that
        // the next frame's tile pass does not read.
        InvalidateViewRect(MapRect{dst.left, dst.top, dst.right - 1, dst.bottom - 1},
                           CELL_REDRAW_BOTH - m_redrawMask);
    }
    return 1;
}

// ---------------------------------------------------------------- redraw marks

static MapRect ScreenToMapPixels(const CMap& m, const MapRect& r)
{
    const int ox = m.m_scrollXPx - m.m_viewLeft, oy = m.m_scrollYPx - m.m_viewTop;
    return MapRect{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy};
}

void CMap::InvalidateViewRect(const MapRect& screenRect, int mask)
{
    InvalidateRect(ScreenToMapPixels(*this, screenRect), mask);
}

int CMap::ViewRectHasFlags(const MapRect& screenRect, int mask) const
{
    return RectHasFlags(ScreenToMapPixels(*this, screenRect), mask);
}

// ---------------------------------------------------------------- shroud and fog

int MapCornerCode(const CMap& map, int x, int y, int bit)
{
    const int w1 = map.m_width - 1, h1 = map.m_height - 1;
    const auto has = [&](int cx, int cy) {
        return (map.m_cellFlags[MapIndex(ClampRange(cx, 0, w1), ClampRange(cy, 0, h1))] & bit) != 0;
    };
    if (!(map.m_cellFlags[MapIndex(x, y)] & bit)) return 0;
    const bool up = has(x, y - 1), down = has(x, y + 1), left = has(x - 1, y), right = has(x + 1, y);
    int code = 0;
    if (up && left && has(x - 1, y - 1)) code |= 1;
    if (up && right && has(x + 1, y - 1)) code |= 2;
    if (down && left && has(x - 1, y + 1)) code |= 4;
    if (down && right && has(x + 1, y + 1)) code |= 8;
    return code;
}

namespace {

// The battlefield's rows 0..63 and 64..127 as bits.
struct BattlefieldRows {
    uint64_t bits[2];
    explicit BattlefieldRows(int height)
        : bits{height >= 64 ? ~uint64_t{0} : (uint64_t{1} << height) - 1,
               height >= 128 ? ~uint64_t{0} : height > 64 ? (uint64_t{1} << (height - 64)) - 1 : 0}
    {
    }
};

// Sixteen bits to sixteen bytes: 0xff where the bit is set.
__m128i BytesOfBits(unsigned bits)
{
    const __m128i bitOfByte = _mm_set1_epi64x(0x8040201008040201ll);
    const __m128i spread = _mm_set_epi64x(static_cast<long long>(0x0101010101010101ull * (bits >> 8 & 0xff)),
                                          static_cast<long long>(0x0101010101010101ull * (bits & 0xff)));
    return _mm_cmpeq_epi8(_mm_and_si128(spread, bitOfByte), bitOfByte);
}

// Sixteen bytes to sixteen bits: set where the byte is not zero.
unsigned BitsOfNonZeroBytes(__m128i bytes)
{
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) & 0xffff;
}

// The battlefield's columns as the edge pass reads them: every coordinate
// held to the battlefield, one column and one row beyond it on each side.
// Padded column k holds column k - 1, byte j row j - 1.  A column is copied
// the first time it is asked for, which is before the pass writes it.
class HeldColumns {
public:
    explicit HeldColumns(const CMap& map)
        : m_map(map),
          m_w1(std::clamp(map.m_width - 1, 0, kMapMaxCells - 1)),
          m_h1(std::clamp(map.m_height - 1, 0, kMapMaxCells - 1))
    {
    }
    const uint8_t* operator()(int k)
    {
        const int column = ClampRange(k - 1, 0, m_w1);
        uint8_t* p = m_columns[column];
        if (!(m_filled[column >> 6] >> (column & 63) & 1)) {
            m_filled[column >> 6] |= uint64_t{1} << (column & 63);
            const uint8_t* source = &m_map.m_cellFlags[MapIndex(column, 0)];
            p[0] = source[0];
            std::memcpy(p + 1, source, static_cast<size_t>(m_h1) + 1);
            std::memset(p + m_h1 + 2, source[m_h1], static_cast<size_t>(kSide - (m_h1 + 2)));
        }
        return p;
    }

private:
    static constexpr int kSide = kMapMaxCells + 16;
    const CMap& m_map;
    const int m_w1, m_h1;
    uint64_t m_filled[2] = {};
    alignas(16) uint8_t m_columns[kMapMaxCells][kSide];
};

// The edge pass over the cells of `rows` (a bit each) among rows
// y0 .. y0 + 15 of column x, sixteen at a time: a cell's corner codes for
// fog and shroud come from its own hidden bits and those of its eight
// neighbours as `held` gives them; a hidden cell with no hidden corner
// becomes visible, and a cell whose codes change is drawn again.  The cells
// read are those before the pass (a cell the pass uncovers lies in no fully
// hidden 2 x 2 block, so no other cell's codes depend on it).
void EdgePassBlock(CMap& map, HeldColumns& held, int x, int y0, unsigned rows)
{
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const uint8_t* const left = held(x) + y0;
    const uint8_t* const centre = held(x + 1) + y0;
    const uint8_t* const right = held(x + 2) + y0;
    const __m128i up = load(centre), down = load(centre + 2), l = load(left + 1), r = load(right + 1);
    const __m128i c1 = _mm_and_si128(_mm_and_si128(up, l), load(left));
    const __m128i c2 = _mm_and_si128(_mm_and_si128(up, r), load(right));
    const __m128i c4 = _mm_and_si128(_mm_and_si128(down, l), load(left + 2));
    const __m128i c8 = _mm_and_si128(_mm_and_si128(down, r), load(right + 2));
    const __m128i fogBit = _mm_set1_epi8(CELL_FOG), shroudBit = _mm_set1_epi8(CELL_SHROUD);
    // Bytes never carry into each other: each value shifted fits its byte.
    const auto part = [&](__m128i bit, int shift1, int shift2, int shift4, int shift8) {
        return _mm_or_si128(
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(c1, bit), shift1), _mm_slli_epi16(_mm_and_si128(c2, bit), shift2)),
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(c4, bit), shift4), _mm_slli_epi16(_mm_and_si128(c8, bit), shift8)));
    };
    // Fog corners in bits 0..3, shroud corners in bits 4..7.
    const __m128i fogCorners = part(fogBit, 0, 1, 2, 3), shroudCorners = part(shroudBit, 3, 4, 5, 6);
    uint8_t* const flagsAt = &map.m_cellFlags[MapIndex(x, y0)];
    uint8_t* const edgesAt = &map.m_edges[MapIndex(x, y0)];
    const __m128i self = load(flagsAt), oldEdges = load(edgesAt), zero = _mm_setzero_si128();
    const __m128i fog = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(self, fogBit), zero), fogCorners);
    const __m128i shroud = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(self, shroudBit), zero), shroudCorners);
    const __m128i codes = _mm_or_si128(fog, shroud);
    const __m128i cleared =
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(fog, zero), fogBit), _mm_and_si128(_mm_cmpeq_epi8(shroud, zero), shroudBit));
    const __m128i redraw = _mm_andnot_si128(_mm_cmpeq_epi8(codes, oldEdges), _mm_set1_epi8(CELL_REDRAW_BOTH));
    const __m128i flags = _mm_or_si128(_mm_andnot_si128(cleared, self), redraw);
    // Only the cells asked for.
    const __m128i asked = BytesOfBits(rows);
    const auto choose = [&](__m128i fresh, __m128i old) {
        return _mm_or_si128(_mm_and_si128(asked, fresh), _mm_andnot_si128(asked, old));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(flagsAt), choose(flags, self));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(edgesAt), choose(codes, oldEdges));
}

}  // namespace

// A cell's corner codes read only its own hidden bits and those of its eight
// neighbours, each coordinate held to the battlefield (so the battlefield's
// last column and row are read by every cell beyond them as well).  A cell
// the pass uncovers lies in no fully hidden 2 x 2 block, so it takes no
// part in any other cell's codes: the pass gives every cell the codes of the
// hidden bits it started from, in whatever order the cells are taken, and a
// second pass over the same bits changes nothing.  So a cell whose own and
// neighbours' hidden bits are those the last pass started from, and whose
// codes were not changed from outside, comes out as it did then: the same
// codes, and the same hidden bits cleared.  Only the cells around a change
// are worked out again; the fog of a periodic pass, cleared afresh each time
// around the same units, changes nothing.
void CMap::UpdateShroudEdges()
{
    constexpr uint8_t kHidden = CELL_FOG | CELL_SHROUD;
    if (m_width <= 0 || m_height <= 0 || m_width > kMapMaxCells || m_height > kMapMaxCells ||
        m_edgePassWidth != m_width || m_edgePassHeight != m_height) {
        std::memcpy(m_edgePassFlags, m_cellFlags, sizeof m_edgePassFlags);
        auto held = std::make_unique<HeldColumns>(*this);
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y0 = 0; y0 < kMapMaxCells; y0 += 16) EdgePassBlock(*this, *held, x, y0, 0xffff);
    } else {
        const int w1 = m_width - 1, h1 = m_height - 1;
        // Rows as 128 bits, a column's word 0 rows 0..63, word 1 rows 64..127.
        struct Rows {
            uint64_t lo = 0, hi = 0;
            bool Any() const { return (lo | hi) != 0; }
            Rows operator|(Rows o) const { return {lo | o.lo, hi | o.hi}; }
            Rows operator&(Rows o) const { return {lo & o.lo, hi & o.hi}; }
            Rows operator~() const { return {~lo, ~hi}; }
            Rows Down() const { return {lo << 1, hi << 1 | lo >> 63}; }  // row y to y + 1
            Rows Up() const { return {lo >> 1 | hi << 63, hi >> 1}; }    // row y to y - 1
            bool Has(int y) const { return ((y < 64 ? lo : hi) >> (y & 63) & 1) != 0; }
        };
        const BattlefieldRows rowsOfField(m_height);
        const Rows field{rowsOfField.bits[0], rowsOfField.bits[1]}, beyondField = ~field;
        // Cells to work out again: a cell whose hidden bits changed, with its
        // eight neighbours (the last row and column of the battlefield are
        // read by every cell beyond them as well; a cell beyond the
        // battlefield is read by itself alone), and a cell whose codes were
        // changed from outside.
        Rows marks[kMapMaxCells];
        const __m128i hidden = _mm_set1_epi8(static_cast<char>(kHidden));
        const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const auto changedRows = [&](const uint8_t* now, const uint8_t* before, __m128i mask) {
            Rows rows;
            for (int block = 0; block < kMapMaxCells / 16; ++block) {
                const __m128i diff = _mm_and_si128(_mm_xor_si128(load(now + 16 * block), load(before + 16 * block)), mask);
                (block < 4 ? rows.lo : rows.hi) |= uint64_t{BitsOfNonZeroBytes(diff)} << (16 * (block % 4));
            }
            return rows;
        };
        bool any = false;
        for (int x = 0; x < kMapMaxCells; ++x) {
            const int column = MapIndex(x, 0);
            const Rows hiddenChanged = changedRows(&m_cellFlags[column], &m_edgePassFlags[column], hidden);
            const Rows codesChanged = changedRows(&m_edges[column], &m_edgePassCodes[column], _mm_set1_epi8(-1));
            if (!hiddenChanged.Any() && !codesChanged.Any()) continue;
            any = true;
            if (x > w1) {
                marks[x] = marks[x] | hiddenChanged | codesChanged;
                continue;
            }
            const Rows inField = hiddenChanged & field;
            Rows around = inField | inField.Down() | inField.Up();
            if (inField.Has(h1)) around = around | beyondField;
            marks[x] = marks[x] | around | (hiddenChanged & beyondField) | codesChanged;
            if (x > 0) marks[x - 1] = marks[x - 1] | around;
            for (int right = x + 1; right <= (x == w1 ? kMapMaxCells - 1 : x + 1); ++right)
                marks[right] = marks[right] | around;
        }
        if (!any) {
            // Nothing to work out again: the hidden bits and the codes are
            // those the last pass started from and left.  The cells clear
            // what the last pass cleared in them, and what they held of it
            // is what the next pass clears (as the steps below give).
            for (int i = 0; i < kMapPlaneSize; ++i) {
                const uint8_t cleared = m_edgePassCleared[i], flags = m_cellFlags[i];
                m_cellFlags[i] = static_cast<uint8_t>(flags & ~cleared);
                m_edgePassCleared[i] = static_cast<uint8_t>(flags & cleared & kHidden);
            }
            return;
        }
        std::memcpy(m_edgePassFlags, m_cellFlags, sizeof m_edgePassFlags);
        // The cells left alone clear what the last pass cleared in them.
        const auto marked = [&](int x, int y0) {
            return static_cast<unsigned>((y0 < 64 ? marks[x].lo : marks[x].hi) >> (y0 & 63)) & 0xffff;
        };
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y0 = 0; y0 < kMapMaxCells; y0 += 16)
                if (const unsigned rows = marked(x, y0)) {
                    auto* at = reinterpret_cast<__m128i*>(&m_edgePassCleared[MapIndex(x, y0)]);
                    _mm_storeu_si128(at, _mm_andnot_si128(BytesOfBits(rows), _mm_loadu_si128(at)));
                }
        for (int i = 0; i < kMapPlaneSize; ++i) m_cellFlags[i] &= static_cast<uint8_t>(~m_edgePassCleared[i]);
        auto held = std::make_unique<HeldColumns>(*this);
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y0 = 0; y0 < kMapMaxCells; y0 += 16)
                if (const unsigned rows = marked(x, y0)) EdgePassBlock(*this, *held, x, y0, rows);
    }
    for (int i = 0; i < kMapPlaneSize; ++i)
        m_edgePassCleared[i] = static_cast<uint8_t>(m_edgePassFlags[i] & ~m_cellFlags[i] & kHidden);
    std::memcpy(m_edgePassCodes, m_edges, sizeof m_edgePassCodes);
    m_edgePassWidth = m_width;
    m_edgePassHeight = m_height;
}

namespace {

// The midpoint walk shared by the sight circle and the spotting circle.
// outline(x, y) is called for every outline point, sweep(row, x0, x1) for
// every interior row, coordinates already limited to the battlefield.
template <typename Outline, typename Sweep>
void WalkSightCircle(int w1, int h1, int cx, int cy, int radius, Outline outline, Sweep sweep)
{
    const auto cxl = [&](int v) { return ClampRange(v, 0, w1); };
    const auto cyl = [&](int v) { return ClampRange(v, 0, h1); };
    int dx = 0, dy = radius, e = 2 - 2 * radius, span = 0;
    // The walk lowers dy at least every 2 * radius + 2 steps; the bound only
    // guards against a mistake.
    for (int guard = 0; guard < 8 * radius + 16; ++guard) {
        outline(cxl(cx + dx), cyl(cy + dy));
        outline(cxl(cx - dx), cyl(cy + dy));
        if (dy > 0) {
            outline(cxl(cx + dx), cyl(cy - dy));
            outline(cxl(cx - dx), cyl(cy - dy));
        }
        const int dyOld = dy;
        const auto diagonal = [&] {
            e += 2 * dx - 2 * dy + 6;
            --dy;
            span = dx;
            ++dx;
        };
        if (e < 0) {
            if (2 * (e + dy) - 1 >= 0) {
                diagonal();
            } else {
                e += 2 * dx + 3;
                span = dx;
                ++dx;
            }
        } else if (e == 0 || 2 * e - 2 * dx - 1 < 0) {
            diagonal();
        } else {
            e += 3 - 2 * dy;
            --dy;
        }
        if (dy < dyOld && dyOld != radius) {
            const int x0 = cxl(cx - span), x1 = cxl(cx + span);
            sweep(cyl(cy + dyOld), x0, x1);
            if (dyOld != 0) sweep(cyl(cy - dyOld), x0, x1);
        }
        if (dy < 0) break;
    }
}

// The unit half of a swept cell: a ground unit that the viewer sees and an
// airborne unit over the cell become visible to the viewer's player.
void SpotCell(const CMap& m, MapUnitLayer& units, int x, int y, int viewerId, int player)
{
    const int i = MapIndex(x, y);
    if (int ground = m.m_groundUnits[i]) {
        if (!units.IsVisibleTo(ground, player) && m.LineOfSightUnits(viewerId, ground)) units.RevealTo(ground, player);
    }
    if (int air = m.m_airUnits[i]) units.RevealTo(air, player);
}

// The cells of a sight circle of one radius around (radius, radius) on a
// battlefield large enough that nothing is held to its edges.  Rows and
// columns count from the circle's top-left corner (offset + radius).
constexpr int kShapeMaxRadius = 31;   // a column of the circle fits 64 bits
constexpr int kShapeSide = 2 * kShapeMaxRadius + 1;
struct SightShape {
    // Every swept row is a run through the centre column, narrower (or as
    // wide) the farther the row lies from the centre.  Only then is a circle
    // held to the battlefield its swept cells on the battlefield, and the
    // held outline point of a swept cell off the battlefield a swept cell.
    bool convex = true;
    // The swept rows of each column, as bits: their fog and shroud are
    // cleared.
    uint64_t swept[kShapeSide] = {};
    // The outline rows of each column that are not swept, as bits: their
    // shroud is cleared.
    uint64_t outlined[kShapeSide] = {};
    // The outline rows of each column that are swept, as bits: in smoke
    // their shroud alone is cleared.
    uint64_t outlinedSwept[kShapeSide] = {};
    // The outline points that are not swept and those that are, as offsets
    // from the centre.
    std::vector<MapPoint> outlineOnly, outlineSwept;
};

const SightShape& ShapeOfRadius(int radius)
{
    static std::unique_ptr<SightShape> shapes[kShapeMaxRadius + 1];
    std::unique_ptr<SightShape>& slot = shapes[radius];
    if (slot) return *slot;
    slot = std::make_unique<SightShape>();
    SightShape& shape = *slot;
    // The walk runs around (margin + radius, margin + radius) on a
    // battlefield too large to hold it anywhere; a point outside the shape's
    // square (it never lies there) would only make the shape unusable.
    constexpr int kMargin = 2;
    const int side = 2 * radius + 1, o = kMargin + radius;
    int rowSpan[kShapeSide];
    std::fill(rowSpan, rowSpan + side, -1);
    std::vector<MapPoint> outline;
    const auto inSquare = [&](int px, int py) {
        return std::abs(px - o) <= radius && std::abs(py - o) <= radius;
    };
    WalkSightCircle(
        side + 2 * kMargin, side + 2 * kMargin, o, o, radius,
        [&](int px, int py) {
            if (!inSquare(px, py)) shape.convex = false;
            else outline.push_back(MapPoint{px - kMargin, py - kMargin});
        },
        [&](int row, int x0, int x1) {
            if (!inSquare(x0, row) || !inSquare(x1, row) || x1 - o != o - x0) {
                shape.convex = false;
                return;
            }
            row -= kMargin;
            rowSpan[row] = std::max(rowSpan[row], x1 - o);
            for (int px = x0 - kMargin; px <= x1 - kMargin; ++px) shape.swept[px] |= uint64_t{1} << row;
        });
    if (rowSpan[radius] < 0) shape.convex = false;
    for (const int step : {-1, 1}) {
        bool ended = false;
        for (int d = 1, previous = rowSpan[radius]; d <= radius; ++d) {
            const int span = rowSpan[radius + step * d];
            if (span < 0) ended = true;
            else if (ended || span > previous) shape.convex = false;
            else previous = span;
        }
    }
    for (const MapPoint& p : outline) {
        const bool swept = (shape.swept[p.x] >> p.y & 1) != 0;
        uint64_t* const rows = swept ? shape.outlinedSwept : shape.outlined;
        if (!(rows[p.x] >> p.y & 1))
            (swept ? shape.outlineSwept : shape.outlineOnly).push_back(MapPoint{p.x - radius, p.y - radius});
        rows[p.x] |= uint64_t{1} << p.y;
    }
    return shape;
}

}  // namespace

void CMap::FogAgain()
{
    // Without a branch, so that the loop runs many cells at a time.
    for (uint8_t& f : m_cellFlags) f = static_cast<uint8_t>(f | (~f & CELL_FOG) * (CELL_FOG | CELL_REDRAW_BOTH));
}

void CMap::BeginSightPass(std::span<const int> unsettledUnits, bool fogAgain)
{
    m_sightPass = m_width > 0 && m_height > 0 && m_width <= kMapMaxCells && m_height <= kMapMaxCells;
    if (!m_sightPass) {
        if (fogAgain) FogAgain();
        return;
    }
    m_sightFogAgain = fogAgain;
    std::memset(m_sightClearHidden, 0, sizeof m_sightClearHidden);
    std::memset(m_sightClearShroud, 0, sizeof m_sightClearShroud);
    m_sightClearColumns[0] = m_sightClearColumns[1] = m_sightClearColumns[2] = 0;
    std::memset(m_sightUnsettled, 0, sizeof m_sightUnsettled);
    m_sightAnyUnsettled = false;
    for (const int id : unsettledUnits)
        if (id >= 1 && id <= 255) m_sightUnsettled[id] = m_sightAnyUnsettled = true;
    m_sightNoteAgain = false;
    NoteSightCells();
}

void CMap::NoteSightCells()
{
    m_sightEmptyConceals = (LowEffectFlagsOfSlot(0) & kEffectConcealsFlag) != 0;
    std::memset(m_sightSeen, 0, sizeof m_sightSeen);
    std::memset(m_sightRevealed, 0, sizeof m_sightRevealed);
    std::memset(m_sightUnits, 0, sizeof m_sightUnits);
    m_sightPendingReady = 0;
    std::memset(m_sightSmoke, 0, sizeof m_sightSmoke);
    std::memset(m_sightUnsettledCells, 0, sizeof m_sightUnsettledCells);
    std::memset(m_sightSmokeColumns, 0, sizeof m_sightSmokeColumns);
    const BattlefieldRows field(m_height);
    const uint64_t* const rows = field.bits;
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (int x = 0; x < m_width; ++x) {
        const int column = MapIndex(x, 0);
        // Sixteen cells at a time, a bit each: whether the cell is not empty.
        for (int block = 0; block < kMapMaxCells / 16; ++block) {
            const int i = column + 16 * block;
            const unsigned unitBits = BitsOfNonZeroBytes(_mm_or_si128(load(&m_groundUnits[i]), load(&m_airUnits[i])));
            const unsigned effectBits = BitsOfNonZeroBytes(load(&m_lowEffects[i]));
            const int word = 1 + block / 4, shift = 16 * (block % 4);
            m_sightUnits[x][word] |= uint64_t{unitBits} << shift;
            for (unsigned bits = effectBits; bits; bits &= bits - 1) {
                const int k = std::countr_zero(bits);
                if (LowEffectFlagsOfSlot(m_lowEffects[i + k]) & kEffectConcealsFlag)
                    m_sightSmoke[x][word] |= uint64_t{1} << (shift + k);
            }
            if (m_sightAnyUnsettled)
                for (unsigned bits = unitBits; bits; bits &= bits - 1) {
                    const int k = std::countr_zero(bits);
                    if (m_sightUnsettled[m_groundUnits[i + k]]) m_sightUnsettledCells[x][word] |= uint64_t{1} << (shift + k);
                }
        }
        for (int half = 0; half < 2; ++half) {
            m_sightUnits[x][1 + half] &= rows[half];
            m_sightSmoke[x][1 + half] &= rows[half];
            m_sightUnsettledCells[x][1 + half] &= rows[half];
        }
        if (m_sightSmoke[x][1] | m_sightSmoke[x][2]) m_sightSmokeColumns[x >> 6] |= uint64_t{1} << (x & 63);
    }
}

// After a walk that may have revealed an unsettled unit: what the cells
// hold, and what the pass knows of the units, may have changed.
void CMap::NoteSightCellsAgainIfAsked()
{
    if (!m_sightNoteAgain) return;
    m_sightNoteAgain = false;
    if (m_sightPass) NoteSightCells();
}

void CMap::EndSightPass()
{
    if (m_sightPass) ApplySightClears();
    m_sightPass = false;
}

// The fog put back and the bits cleared are the same whichever comes
// first, but for the fog before a clearing: a cell's fog is put back, then
// the bits the circles cleared are taken out of it, and a cell that lost a
// bit is drawn again.  Sixteen rows a block.
void CMap::ApplySightClears()
{
    const bool fogAgain = m_sightFogAgain;
    if (!fogAgain && (m_sightClearColumns[0] | m_sightClearColumns[1]) == 0) return;
    m_sightFogAgain = false;
    const BattlefieldRows field(m_height);
    const __m128i zero = _mm_setzero_si128(), fog = _mm_set1_epi8(CELL_FOG);
    const __m128i fogAndRedraw = _mm_set1_epi8(CELL_FOG | CELL_REDRAW_BOTH), redraw = _mm_set1_epi8(CELL_REDRAW_BOTH);
    const __m128i hiddenBits = _mm_set1_epi8(CELL_FOG | CELL_SHROUD), shroud = _mm_set1_epi8(CELL_SHROUD);
    for (int x = 0; x < kMapMaxCells; ++x) {
        const bool marked = (m_sightClearColumns[x >> 6] >> (x & 63) & 1) != 0;
        if (!fogAgain && !marked) continue;
        uint64_t hidden[2] = {}, shroudOnly[2] = {};
        if (marked) {
            for (int half = 0; half < 2; ++half) {
                hidden[half] = m_sightClearHidden[x][1 + half] & field.bits[half];
                shroudOnly[half] = m_sightClearShroud[x][1 + half] & field.bits[half];
            }
            std::memset(m_sightClearHidden[x], 0, sizeof m_sightClearHidden[x]);
            std::memset(m_sightClearShroud[x], 0, sizeof m_sightClearShroud[x]);
        }
        uint8_t* column = &m_cellFlags[MapIndex(x, 0)];
        for (int block = 0; block < kMapMaxCells / 16; ++block) {
            const int shift = 16 * (block % 4);
            const unsigned hiddenRows = static_cast<unsigned>(hidden[block / 4] >> shift) & 0xffff;
            const unsigned shroudRows = static_cast<unsigned>(shroudOnly[block / 4] >> shift) & 0xffff;
            if (!fogAgain && (hiddenRows | shroudRows) == 0) continue;
            __m128i* at = reinterpret_cast<__m128i*>(column + 16 * block);
            __m128i f = _mm_loadu_si128(at);
            if (fogAgain) f = _mm_or_si128(f, _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(f, fog), zero), fogAndRedraw));
            if (hiddenRows | shroudRows) {
                // Most blocks lie wholly inside the circles or wholly outside.
                __m128i clear = hiddenRows == 0xffff ? hiddenBits : _mm_and_si128(BytesOfBits(hiddenRows), hiddenBits);
                if (shroudRows) clear = _mm_or_si128(clear, _mm_and_si128(BytesOfBits(shroudRows), shroud));
                const __m128i cleared = _mm_and_si128(f, clear);
                f = _mm_or_si128(_mm_andnot_si128(cleared, f), _mm_andnot_si128(_mm_cmpeq_epi8(cleared, zero), redraw));
            }
            _mm_storeu_si128(at, f);
        }
    }
    m_sightClearColumns[0] = m_sightClearColumns[1] = m_sightClearColumns[2] = 0;
}

// A circle within a sight pass, on the battlefield: the cells holding a unit
// are spotted, and the hidden bits cleared a column at a time (but for the
// swept cells in smoke, whose shroud goes only where the outline passes).
// The cells and bits are those of the walk, held to the battlefield:
// spotting and clearing come out the same whatever the order and however
// often a cell is taken.  False when the circle must take the walk.
bool CMap::SightCircleByColumns(int x, int y, int radius, int unitId, bool reveal)
{
    if (!m_sightPass || this != &g_map || radius > kShapeMaxRadius || (reveal && m_sightEmptyConceals)) return false;
    const int w1 = m_width - 1, h1 = m_height - 1;
    if (x < 0 || y < 0 || x > w1 || y > h1) return false;
    const SightShape& shape = ShapeOfRadius(radius);
    if (!shape.convex) return false;
    const int left = x - radius, top = y - radius, side = 2 * radius + 1;
    const int c0 = std::max(0, -left), c1 = std::min(side - 1, w1 - left);

    MapUnitLayer& units = GetMapUnitLayer();
    const int player = units.Owner(unitId);
    // What the pass has learnt of a unit is kept for the player's bit (none
    // for a player outside 1..8, whose every cell asks again): a unit seen
    // stays seen through the pass, and revealing it again changes nothing.
    const uint8_t bit = player >= 1 && player <= 8 ? static_cast<uint8_t>(1u << (player - 1)) : 0;
    // The cells to ask about: for a player in 1..8 those still pending, a
    // cell dropping out once its units are seen and revealed.
    uint64_t(*const pending)[4] = bit ? m_sightPending[std::countr_zero(bit)] : m_sightUnits;
    if (bit && !(m_sightPendingReady & bit)) {
        std::memcpy(pending, m_sightUnits, sizeof m_sightUnits[0] * static_cast<size_t>(m_width));
        m_sightPendingReady |= bit;
    }
    // Spots the units of cell i; true when nothing is left to ask there.
    const auto spot = [&](int i) {
        bool settled = true;
        if (const int ground = m_groundUnits[i]; ground && !(m_sightSeen[ground] & bit)) {
            if (units.IsVisibleTo(ground, player)) {
                m_sightSeen[ground] |= bit;
            } else if (LineOfSightUnits(unitId, ground)) {
                units.RevealTo(ground, player);
                m_sightSeen[ground] |= bit;
                m_sightRevealed[ground] |= bit;
            } else {
                settled = false;
            }
        }
        if (const int air = m_airUnits[i]; air && !(m_sightRevealed[air] & bit)) {
            units.RevealTo(air, player);
            m_sightSeen[air] |= bit;
            m_sightRevealed[air] |= bit;
        }
        return settled && bit;
    };
    // The circle's rows as bits of the column words (rows -64..-1, 0..63,
    // 64..127, 128..191): row r of the circle is bit top + 64 + r, in
    // words `word` and `word` + 1.
    const int word = (top + 64) >> 6, shift = (top + 64) & 63;
    struct Placed {
        uint64_t lo, hi;
    };
    const auto place = [&](uint64_t rows) { return Placed{rows << shift, shift ? rows >> (64 - shift) : 0}; };
    // The cells of a column word's bits; the bits of those that settled.
    const auto spotWord = [&](int column, int w, uint64_t bits) {
        const int base = MapIndex(column, 64 * (w - 1));
        uint64_t settled = 0;
        for (; bits; bits &= bits - 1)
            if (spot(base + std::countr_zero(bits))) settled |= bits & -bits;
        return settled;
    };
    // Columns left + c0 .. left + c1 (at most 63 of them), a bit each from
    // the first: those of the circle on the battlefield.
    const uint64_t columns = (c1 - c0 == 63 ? ~uint64_t{0} : (uint64_t{1} << (c1 - c0 + 1)) - 1);
    const int firstColumn = left + c0, firstWord = firstColumn >> 6, firstBit = firstColumn & 63;
    const auto fromFirstColumn = [&](const uint64_t* bits) {
        return (bits[firstWord] >> firstBit | (firstBit ? bits[firstWord + 1] << (64 - firstBit) : 0)) & columns;
    };
    const bool smokeNear = reveal && fromFirstColumn(m_sightSmokeColumns) != 0;
    // A circle that may reveal an unsettled unit takes the walk.
    if (m_sightAnyUnsettled)
        for (int c = c0; c <= c1; ++c) {
            const Placed swept = place(shape.swept[c]);
            const uint64_t* const cells = m_sightUnsettledCells[left + c];
            for (int w = word; w <= word + 1; ++w)
                for (uint64_t bits = cells[w] & (w == word ? swept.lo : swept.hi); bits; bits &= bits - 1) {
                    const int ground = m_groundUnits[MapIndex(left + c, 64 * (w - 1)) + std::countr_zero(bits)];
                    if (!(m_sightSeen[ground] & bit) && !units.IsVisibleTo(ground, player)) {
                        m_sightNoteAgain = true;
                        return false;
                    }
                }
        }
    // Column by column: the units spotted and, for a circle that reveals,
    // the bits to clear noted.  Those wait for the end of the pass or the
    // next walk (rows above and below the battlefield are dropped there).
    for (int c = c0; c <= c1; ++c) {
        const int column = left + c;
        const Placed swept = place(shape.swept[c]);
        uint64_t* const cells = pending[column];
        if (const uint64_t bits = cells[word] & swept.lo) cells[word] &= ~spotWord(column, word, bits);
        if (const uint64_t bits = cells[word + 1] & swept.hi) cells[word + 1] &= ~spotWord(column, word + 1, bits);
        if (!reveal) continue;
        uint64_t* const hidden = m_sightClearHidden[column];
        uint64_t* const shroud = m_sightClearShroud[column];
        if (!smokeNear) {
            hidden[word] |= swept.lo;
            hidden[word + 1] |= swept.hi;
            if (shape.outlined[c]) {
                const Placed outlined = place(shape.outlined[c]);
                shroud[word] |= outlined.lo;
                shroud[word + 1] |= outlined.hi;
            }
        } else {
            // A swept cell in smoke keeps its fog and shroud, but for the
            // shroud of an outline point.
            const uint64_t smokeLo = m_sightSmoke[column][word] & swept.lo;
            const uint64_t smokeHi = m_sightSmoke[column][word + 1] & swept.hi;
            hidden[word] |= swept.lo & ~smokeLo;
            hidden[word + 1] |= swept.hi & ~smokeHi;
            const Placed outlined = place(shape.outlined[c]), outlinedSwept = place(shape.outlinedSwept[c]);
            shroud[word] |= outlined.lo | (outlinedSwept.lo & smokeLo);
            shroud[word + 1] |= outlined.hi | (outlinedSwept.hi & smokeHi);
        }
    }
    if (!reveal) return true;
    const auto markColumn = [&](int column) { m_sightClearColumns[column >> 6] |= uint64_t{1} << (column & 63); };
    m_sightClearColumns[firstWord] |= columns << firstBit;
    if (firstBit) m_sightClearColumns[firstWord + 1] |= columns >> (64 - firstBit);
    // An outline point off the battlefield is held to it (and clears only
    // the shroud) like a point of the walk.  A swept point is held to a
    // swept cell, whose shroud goes with its fog but in smoke.
    if (left < 0 || top < 0 || x + radius > w1 || y + radius > h1) {
        const auto hold = [&](const std::vector<MapPoint>& points) {
            for (const MapPoint& p : points) {
                const int px = x + p.x, py = y + p.y;
                if (px >= 0 && py >= 0 && px <= w1 && py <= h1) continue;
                const int hx = ClampRange(px, 0, w1), hy = ClampRange(py, 0, h1);
                m_sightClearShroud[hx][1 + (hy >> 6)] |= uint64_t{1} << (hy & 63);
                markColumn(hx);
            }
        };
        hold(shape.outlineOnly);
        if (smokeNear) hold(shape.outlineSwept);
    }
    return true;
}

void CMap::RevealCircle(int x, int y, int radius, int unitId)
{
    if (radius < 1 || m_width == 0 || m_height == 0) return;
    if (SightCircleByColumns(x, y, radius, unitId, true)) return;
    // The walk reads and clears the cells as the circles before it left them.
    if (m_sightPass) ApplySightClears();
    MapUnitLayer& units = GetMapUnitLayer();
    const int player = units.Owner(unitId);
    // Most cells hold no effect: the empty slot's flags are asked once.
    const int emptyFlags = LowEffectFlagsOfSlot(0);
    WalkSightCircle(
        m_width - 1, m_height - 1, x, y, radius,
        [&](int px, int py) {
            uint8_t& f = m_cellFlags[MapIndex(px, py)];
            if (f & CELL_SHROUD) f = static_cast<uint8_t>((f & ~CELL_SHROUD) | CELL_REDRAW_BOTH);
        },
        [&](int row, int x0, int x1) {
            for (int cx = x0; cx <= x1; ++cx) {
                SpotCell(*this, units, cx, row, unitId, player);
                const int slot = g_map.GetLowEffect(cx, row);
                if ((slot ? LowEffectFlagsOfSlot(slot) : emptyFlags) & kEffectConcealsFlag) continue;  // smoke
                uint8_t& f = m_cellFlags[MapIndex(cx, row)];
                if (f & (CELL_FOG | CELL_SHROUD))
                    f = static_cast<uint8_t>((f & ~(CELL_FOG | CELL_SHROUD)) | CELL_REDRAW_BOTH);
            }
        });
    NoteSightCellsAgainIfAsked();
}

void CMap::SpotUnitsInCircle(int x, int y, int radius, int unitId)
{
    if (radius < 1 || m_width == 0 || m_height == 0) return;
    if (SightCircleByColumns(x, y, radius, unitId, false)) return;
    // What a revealed unit sets off finds the cells as the circles before
    // it left them.
    if (m_sightPass) ApplySightClears();
    MapUnitLayer& units = GetMapUnitLayer();
    const int player = units.Owner(unitId);
    WalkSightCircle(
        m_width - 1, m_height - 1, x, y, radius, [](int, int) {},
        [&](int row, int x0, int x1) {
            for (int cx = x0; cx <= x1; ++cx) SpotCell(*this, units, cx, row, unitId, player);
        });
    NoteSightCellsAgainIfAsked();
}

MapSoundPlace MapSoundPlaceAt(int x, int y)
{
    const CMap& m = g_map;
    const int dx = (x + m.m_viewLeft - m.m_scrollXPx - kScreenWidth / 2) * 500 / kScreenWidth;
    const int dy = (y + m.m_viewTop - m.m_scrollYPx - kScreenHeight / 2) * 500 / kScreenHeight;
    return MapSoundPlace{-(std::abs(dx) + std::abs(dy)), dx * 5};
}

// ---------------------------------------------------------------- input

MapPoint EdgeScrollDirection(int x, int y)
{
    const auto dir = [](int v, int high) { return v <= 1 ? -1 : (v > high ? 1 : 0); };
    return MapPoint{dir(x, kScreenWidth - 3), dir(y, kScreenHeight - 3)};
}

namespace {
MapPoint g_edgeDirection{0, 0};
}

void MapPointerMoved(int x, int y, bool leftDrag, bool allowed)
{
    g_edgeDirection = leftDrag ? MapPoint{0, 0} : EdgeScrollDirection(x, y);
    if ((g_edgeDirection.x || g_edgeDirection.y) && allowed) g_map.ScrollBy(g_edgeDirection.x, g_edgeDirection.y);
}

void MapScrollTick(bool allowed)
{
    if (!allowed) return;
    if (g_edgeDirection.x)
        g_map.ScrollBy(g_edgeDirection.x, g_edgeDirection.y);
    else if (g_edgeDirection.y)
        g_map.ScrollBy(0, g_edgeDirection.y);
}

MapPoint MapEdgeScrollDirection() { return g_edgeDirection; }

int ScrollMapForKey(int virtualKey)
{
    switch (virtualKey) {
    case kKeyLeft: g_map.ScrollBy(-1, 0); return 1;
    case kKeyUp: g_map.ScrollBy(0, -1); return 1;
    case kKeyRight: g_map.ScrollBy(1, 0); return 1;
    case kKeyDown: g_map.ScrollBy(0, 1); return 1;
    default: return 0;
    }
}
