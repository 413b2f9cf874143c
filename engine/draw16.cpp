// Drawing context over a locked 16-bit surface.
#include "engine/draw16.h"

#include <algorithm>
#include <limits>
#include <new>

#include "engine/palette.h"

// Draws solid and blended lines, rectangles, circles and polygons straight into the 16-bit pixels
// of a locked surface. Lock stores the pixel pointer in g_drawState, and SetSurface builds the row
// table and opens the clip rectangle to the full surface. The shapes then read that shared state
// until Unlock clears the pointer, after which they draw nothing. Most shapes are cut into clipped
// spans or lines that end in LineWith, which applies a pixel operation given as a template
// argument. DrawText is apart from this: it works through a device context and never touches the
// shared state.
DrawState g_drawState;

namespace {

// ---------------------------------------------------------------- pixels

inline uint16_t* PixelAt(int x, int y)
{
    return g_drawState.surface + g_drawState.rowOffsets[y] + x;
}

struct SolidOp {
    uint16_t colour;
    void operator()(uint16_t* p) const { *p = colour; }
};

// The channel average of the colour and the pixel, per g_pixelFormat's masks.
struct BlendOp {
    uint32_t colour;
    uint32_t rm, gm, bm;
    explicit BlendOp(uint16_t c)
        : colour(c), rm(g_pixelFormat.red.mask), gm(g_pixelFormat.green.mask), bm(g_pixelFormat.blue.mask)
    {
    }
    void operator()(uint16_t* p) const
    {
        // The sums are made in 32 bits so the top channel's carry survives the shift, and the mask
        // afterwards drops the half that would fall into the channel below. In a channel with mask
        // 0x1F, 31 over 10 gives 41 >> 1 = 20.
        const uint32_t d = *p;
        *p = static_cast<uint16_t>(((((colour & rm) + (d & rm)) >> 1) & rm) |
                                   ((((colour & gm) + (d & gm)) >> 1) & gm) |
                                   ((((colour & bm) + (d & bm)) >> 1) & bm));
    }
};

// BlendOp over a run of `n` pixels, many at a time: per channel the
// average of a and b is (a & b) + ((a ^ b) >> 1), the bit of a ^ b that
// the shift would move into the channel below taken out first.  Every
// channel's average fits in the channel, so the three add without carries.
void BlendSpan(uint16_t* __restrict p, int n, uint16_t colour)
{
    const PixelFormat& f = g_pixelFormat;
    const uint32_t all = f.red.mask | f.green.mask | f.blue.mask;
    // A mask bit stays only when the bit below it belongs to the same channel, so each channel
    // loses its lowest bit: 0x1F & 0x3E = 0x1E.
    const uint32_t upper = (f.red.mask & (f.red.mask << 1)) | (f.green.mask & (f.green.mask << 1)) |
                           (f.blue.mask & (f.blue.mask << 1));
    const uint16_t both = static_cast<uint16_t>(colour & all);
    const uint16_t odd = static_cast<uint16_t>(colour & upper);
    const uint16_t high = static_cast<uint16_t>(upper);
    for (int i = 0; i < n; ++i) {
        const uint16_t d = p[i];
        // With mask 0x1F, 31 over 10: the common bits are 10, the differing bits 21 become 20
        // without the lowest and 10 after the shift, and 10 + 10 = 20, the same as BlendOp gives.
        p[i] = static_cast<uint16_t>((both & d) + ((odd ^ (d & high)) >> 1));
    }
}

// Does no clipping, so both ends must already lie on the surface. Both end pixels are drawn and
// the operation runs once on each pixel, which matters for BlendOp because a second pass would
// average again.
template <typename Op>
void LineWith(int x1, int y1, int x2, int y2, const Op& op)
{
    if (!g_drawState.surface) return;
    const int pitch = g_drawState.pitch;
    if (y1 == y2) {
        uint16_t* p = PixelAt(std::min(x1, x2), y1);
        for (int n = std::abs(x2 - x1); n >= 0; --n) op(p++);
        return;
    }
    if (x1 == x2) {
        uint16_t* p = PixelAt(x1, std::min(y1, y2));
        for (int n = std::abs(y2 - y1); n >= 0; --n, p += pitch) op(p);
        return;
    }
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
    int x = x1, y = y1;
    // The longer axis advances on each step, and the sign of the error tells when the other
    // follows. From (0,0) to (4,2) the error starts at 0, giving (0,0), (1,1), (2,1), (3,2),
    // (4,2). An error of exactly 0 also steps, so the same line drawn from its other end may take
    // different pixels.
    if (2 * dy < 2 * dx) {
        int error = 2 * dy - dx;
        while (x != x2) {
            op(PixelAt(x, y));
            if (error < 0) {
                error += 2 * dy;
            } else {
                error += 2 * dy - 2 * dx;
                y += sy;
            }
            x += sx;
        }
    } else {
        int error = 2 * dx - dy;
        while (y != y2) {
            op(PixelAt(x, y));
            if (error >= 0) {
                x += sx;
                error += 2 * dx - 2 * dy;
            } else {
                error += 2 * dx;
            }
            y += sy;
        }
    }
    // Both loops stop before the end point, so it is drawn here, exactly once.
    op(PixelAt(x, y));
}

// A horizontal span xa..xb (inclusive, either order) on row y, clipped;
// the same pixels a clipped line would give, for any coordinate range.
template <typename Op>
void SpanWith(int64_t xa, int64_t xb, int64_t y, const Op& op)
{
    // The ends arrive as 64-bit values so that callers can pass sums such as x + width - 1
    // unchecked. They are narrowed to int only after they have been brought inside the clip
    // rectangle.
    const DrawState& s = g_drawState;
    if (y < s.clipTop || y > s.clipBottom) return;
    if (xa > xb) std::swap(xa, xb);
    xa = std::max<int64_t>(xa, s.clipLeft);
    xb = std::min<int64_t>(xb, s.clipRight);
    if (xa > xb) return;
    LineWith(static_cast<int>(xa), static_cast<int>(y), static_cast<int>(xb), static_cast<int>(y), op);
}

// Coordinates beyond this are pulled in before clipping; it is far outside
// any surface, and lines along one axis keep their pixels.
constexpr int64_t kCoordLimit = int64_t{1} << 30;

int ClampCoord(int64_t v) { return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

template <typename Op>
void ClippedLineWith(int x1, int y1, int x2, int y2, const Op& op)
{
    if (CDraw16::ClipLine(x1, y1, x2, y2)) LineWith(x1, y1, x2, y2, op);
}

template <typename Op>
void RectWith(int x, int y, int width, int height, const Op& op)
{
    if (width <= 0 || height <= 0 || !g_drawState.surface) return;
    // Rows outside the clip rectangle would all be rejected: skip them.
    const int64_t first = std::max<int64_t>(y, g_drawState.clipTop);
    // The sum is 64-bit because y + height can exceed an int. With y = -5, height 20 and the clip
    // top at 0, rows 0 to 14 remain, so a huge height costs no more than the visible rows.
    const int64_t last = std::min<int64_t>(int64_t{y} + height - 1, g_drawState.clipBottom);
    for (int64_t row = first; row <= last; ++row) SpanWith(x, int64_t{x} + width - 1, row, op);
}

// ---------------------------------------------------------------- polygon

struct Edge {
    int64_t x;     // 19.13 fixed point
    int64_t step;  // per row, same unit
    // Serves as the edge's identity: RemoveEdge looks it up when the lower vertex is reached.
    int first;     // index of the edge's first vertex (edge first -> first + 1)
};

// Scratch state shared by the polygon functions and valid only during one fill, so two fills must
// not overlap. The vertex pointer borrows the caller's array of x, y pairs.
int s_polyCount = 0;
int s_polySorted[kMaxPolygonVertices];
const int* s_polyVertices = nullptr;
Edge s_activeEdges[kMaxPolygonVertices];
int s_activeCount = 0;

inline int VX(int i) { return s_polyVertices[2 * i]; }
inline int VY(int i) { return s_polyVertices[2 * i + 1]; }

// Shell sort with gaps 1, 4, 13, 40 ...
template <typename T, typename Key>
void ShellSort(T* items, int count, Key key)
{
    // For 30 items the gap grows 1, 4, 13 and stops, since 13 is not below 10. Integer division
    // then leads back through 4 and 1 to 0, so the last pass always has gap 1 and leaves the items
    // in order.
    int gap = 1;
    while (gap < count / 3) gap = 3 * gap + 1;
    for (; gap >= 1; gap /= 3) {
        for (int i = gap; i < count; ++i) {
            T item = items[i];
            int j = i;
            while (j >= gap && key(items[j - gap]) > key(item)) {
                items[j] = items[j - gap];
                j -= gap;
            }
            items[j] = item;
        }
    }
}

void RemoveEdge(int first)
{
    for (int i = 0; i < s_activeCount; ++i) {
        if (s_activeEdges[i].first == first) {
            // The last edge fills the hole. This breaks the order by x, which FillActiveRow
            // restores before it pairs the edges.
            s_activeEdges[i] = s_activeEdges[--s_activeCount];
            return;
        }
    }
}

void InsertEdge(int first, int upper, int lower, int row)
{
    if (s_activeCount >= kMaxPolygonVertices) return;
    const int64_t x0 = VX(upper), y0 = VY(upper), x1 = VX(lower), y1 = VY(lower);
    // The caller passes the end with the smaller y as upper, so the divisor is above zero. From
    // (10,0) to (13,4) the step is 3 * 8192 / 4 = 6144, and an edge taken at row 2 starts at 81920
    // + 12288 = 94208, which is x = 11.5.
    const int64_t step = ((x1 - x0) * 8192) / (y1 - y0);
    // Wide arithmetic: an edge taken at a row beyond its lower end (both ends
    // above the clip rectangle) is removed again at once, but its start must
    // not overflow.
    const __int128 x = static_cast<__int128>(x0) * 8192 + static_cast<__int128>(step) * (row - y0);
    constexpr int64_t lim = std::numeric_limits<int64_t>::max() / 4;
    s_activeEdges[s_activeCount++] = Edge{static_cast<int64_t>(std::clamp<__int128>(x, -lim, lim)), step, first};
}

template <typename Op>
void FillActiveRow(int row, const Op& op)
{
    // Sorted crossings are paired first with second, third with fourth, so the inside follows the
    // even-odd rule, also where the outline crosses itself.
    ShellSort(s_activeEdges, s_activeCount, [](const Edge& e) { return e.x; });
    const DrawState& s = g_drawState;
    for (int i = 0; i + 1 < s_activeCount; i += 2) {
        // The left crossing is excluded and the right one included: 10.5 and 14.2 fill pixels 11
        // to 14. Neighbouring pairs that share a crossing thus neither overlap nor leave a gap.
        // The left limit is one below the clip edge because 1 is added again below.
        const int64_t left = std::max<int64_t>(s_activeEdges[i].x >> 13, int64_t{s.clipLeft} - 1);
        const int64_t right = std::min<int64_t>(s_activeEdges[i + 1].x >> 13, s.clipRight);
        if (left < right) SpanWith(left + 1, right, row, op);
    }
}

template <typename Op>
void FillPolygonWith(const Op& op)
{
    const int count = s_polyCount;
    for (int i = 0; i < count; ++i) s_polySorted[i] = i;
    ShellSort(s_polySorted, count, [](int i) { return VY(i); });
    const DrawState& s = g_drawState;
    // Starting at most one row above the clip rectangle avoids walking through hidden rows.
    // Vertices further up are all taken in the first pass, and InsertEdge moves their edges down
    // to that row.
    const int64_t firstRow = std::max<int64_t>(VY(s_polySorted[0]), int64_t{s.clipTop} - 1);
    const int64_t lastRow = std::min<int64_t>(VY(s_polySorted[count - 1]), int64_t{s.clipBottom} + 1);
    s_activeCount = 0;
    int taken = 0;
    for (int64_t row = firstRow; row < lastRow; ++row) {
        // Vertices come in ascending y, so an edge is inserted at its upper end before its lower
        // end removes it, even when both are taken in the same pass.
        while (taken < count && VY(s_polySorted[taken]) <= row) {
            const int v = s_polySorted[taken++];
            const int prev = v == 0 ? count - 1 : v - 1;
            const int next = v == count - 1 ? 0 : v + 1;
            // Edge prev -> v, then edge v -> next.
            const int ends[2] = {prev, next};
            const int ids[2] = {prev, v};
            for (int k = 0; k < 2; ++k) {
                const int other = ends[k];
                // A vertex between a higher and a lower neighbour swaps one edge for the next; a
                // peak adds two and a valley removes two. Horizontal edges match neither test and
                // are never inserted, which also keeps the division in InsertEdge valid.
                if (VY(other) < VY(v)) RemoveEdge(ids[k]);
                else if (VY(other) > VY(v)) InsertEdge(ids[k], v, other, static_cast<int>(row));
            }
        }
        FillActiveRow(static_cast<int>(row), op);
        // Moves the crossings on to the next row, so this must follow the fill.
        for (int i = 0; i < s_activeCount; ++i) s_activeEdges[i].x += s_activeEdges[i].step;
    }
    // The loop leaves out the last row, whose vertices are not taken, so the edges ending there
    // are still active and the bottom row gets filled. A polygon of a single row has no active
    // edges here and fills nothing.
    if (firstRow <= lastRow) FillActiveRow(static_cast<int>(lastRow), op);
}

}  // namespace

// ---------------------------------------------------------------- CDraw16

int CDraw16::Lock(plat::Surface* surface)
{
    // Returns 1 with the surface locked, or 0 with it not left locked, so Unlock belongs only to a
    // successful call.
    if (!surface) return 0;
    plat::SurfaceDesc desc;
    int result;
    // Waits by asking again for as long as the surface is busy with an earlier drawing operation.
    do {
        result = surface->Lock(&desc, plat::DDLOCK_NOSYSLOCK);
    } while (result == plat::DDERR_WASSTILLDRAWING);
    if (result == plat::DDERR_SURFACELOST) {
        // The surface is restored, but this call still fails; the caller has to lock again before
        // it can draw.
        surface->Restore();
        return 0;
    }
    if (result != plat::DD_OK) return 0;
    if (desc.format.bitCount != 16) {
        surface->Unlock();
        return 0;
    }
    g_drawState.surface = static_cast<uint16_t*>(desc.memory);
    // The platform gives the pitch in bytes while the row table counts 16-bit pixels: 1280 bytes
    // become 640.
    if (!SetSurface(desc.width, desc.height, desc.pitch / 2)) {
        g_drawState.surface = nullptr;
        surface->Unlock();
        return 0;
    }
    return 1;
}

int CDraw16::Unlock(plat::Surface* surface)
{
    // Cleared first, even for a null surface, so that later drawing calls do nothing instead of
    // writing to memory that is no longer locked. The row table stays for the next Lock.
    g_drawState.surface = nullptr;
    if (!surface) return plat::DDERR_INVALIDPARAMS;
    return surface->Unlock();
}

int CDraw16::SetSurface(int width, int height, int pitch)
{
    DrawState& s = g_drawState;
    // Row offsets are ints: a surface whose last row starts beyond that range
    // cannot be addressed.
    if (width < 1 || height < 1 || pitch < width || int64_t{height - 1} * pitch > INT32_MAX) return 0;
    // The table depends only on the dimensions, so repeated locks of surfaces with the same size
    // and pitch reuse it.
    if (!s.rowOffsets || width != s.width || height != s.height || pitch != s.pitch) {
        delete[] s.rowOffsets;
        s.rowOffsets = new (std::nothrow) int[static_cast<size_t>(height)];
        if (!s.rowOffsets) {
            s.width = s.height = s.pitch = 0;
            return 0;
        }
        for (int y = 0; y < height; ++y) s.rowOffsets[y] = y * pitch;
        s.width = width;
        s.height = height;
        s.pitch = pitch;
    }
    // Reset on every successful call, reused table or not, so a smaller clip rectangle must be set
    // again after each Lock.
    s.clipLeft = 0;
    s.clipTop = 0;
    s.clipRight = width - 1;
    s.clipBottom = height - 1;
    return 1;
}

void CDraw16::FreeRowTable()
{
    // Belongs after Unlock: the shapes that test only the surface pointer would otherwise index a
    // null table. The next SetSurface builds a new one.
    delete[] g_drawState.rowOffsets;
    g_drawState.rowOffsets = nullptr;
    g_drawState.width = g_drawState.height = g_drawState.pitch = 0;
}

int CDraw16::ClipLine(int& x1, int& y1, int& x2, int& y2)
{
    // Cohen-Sutherland clipping. The outcode has one bit for each side an end lies beyond: 1 left,
    // 2 right, 8 above, 4 below. The arguments change only when part of the line is visible; on 0
    // they keep their values.
    const DrawState& s = g_drawState;
    auto outcode = [&](int64_t x, int64_t y) {
        int c = 0;
        if (x < s.clipLeft) c |= 1;
        else if (x > s.clipRight) c |= 2;
        if (y < s.clipTop) c |= 8;
        else if (y > s.clipBottom) c |= 4;
        return c;
    };
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    int c1 = outcode(ax, ay), c2 = outcode(bx, by);
    // A shared bit means both ends lie beyond the same side, so no part can be visible.
    if (c1 & c2) return 0;
    // Each pass puts one end point on an edge; four passes always suffice.
    for (int pass = 0; (c1 | c2) != 0; ++pass) {
        if ((c1 & c2) || pass > 8) return 0;
        const int c = c1 ? c1 : c2;
        // The other coordinate in 17.15 fixed point from the first end point
        // towards the second, 64-bit: the shifted difference would overflow
        // 32 bits for coordinates beyond 65535.
        auto along = [](int64_t from, int64_t to, int64_t fromOther, int64_t toOther, int64_t e) {
            // Adding 0x4000 rounds to the nearest pixel. For (-10,0) to (10,20) cut at x = 0 the
            // fraction is (10 << 15) / 20 = 16384, and 16384 * 20 + 16384 shifted down gives y =
            // 10. The divisor cannot be zero, since the ends are never both beyond the side being
            // cut.
            return fromOther + (((((e - from) << 15) / (to - from)) * (toOther - fromOther) + 0x4000) >> 15);
        };
        int64_t x, y;
        if (c & 4) {
            y = s.clipBottom;
            x = along(ay, by, ax, bx, y);
        } else if (c & 8) {
            y = s.clipTop;
            x = along(ay, by, ax, bx, y);
        } else if (c & 1) {
            x = s.clipLeft;
            y = along(ax, bx, ay, by, x);
        } else {
            x = s.clipRight;
            y = along(ax, bx, ay, by, x);
        }
        // The code c is not zero here, so it equals c1 only when the first end was the one picked.
        if (c == c1) {
            ax = x;
            ay = y;
            c1 = outcode(ax, ay);
        } else {
            bx = x;
            by = y;
            c2 = outcode(bx, by);
        }
    }
    x1 = static_cast<int>(ax);
    y1 = static_cast<int>(ay);
    x2 = static_cast<int>(bx);
    y2 = static_cast<int>(by);
    return 1;
}

// Unclipped: the ends must already be on the surface, for instance after ClipLine. DrawClippedLine
// does both.
void CDraw16::DrawLine(int x1, int y1, int x2, int y2, uint16_t colour) { LineWith(x1, y1, x2, y2, SolidOp{colour}); }

void CDraw16::BlendLine(int x1, int y1, int x2, int y2, uint16_t colour) { LineWith(x1, y1, x2, y2, BlendOp(colour)); }

bool CDraw16::DrawClippedLine(int x1, int y1, int x2, int y2, uint16_t colour)
{
    if (!ClipLine(x1, y1, x2, y2)) return false;
    DrawLine(x1, y1, x2, y2, colour);
    return true;
}

void CDraw16::PutPixel(int x, int y, uint16_t colour)
{
    const DrawState& s = g_drawState;
    // Tested against the whole surface and not the clip rectangle, so this can draw where the
    // other shapes are cut off.
    if (!s.surface || x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    *PixelAt(x, y) = colour;
}

void CDraw16::FillRect(int x, int y, int width, int height, uint16_t colour)
{
    RectWith(x, y, width, height, SolidOp{colour});
}

void CDraw16::BlendFillRect(int x, int y, int width, int height, uint16_t colour)
{
    const DrawState& s = g_drawState;
    if (width <= 0 || height <= 0 || !s.surface) return;
    // Clipped once here so that BlendSpan can take each row as one run, instead of passing pixel
    // by pixel through RectWith. The colours come out the same as with BlendOp.
    const int64_t left = std::max<int64_t>(x, s.clipLeft);
    const int64_t right = std::min<int64_t>(int64_t{x} + width - 1, s.clipRight);
    const int64_t top = std::max<int64_t>(y, s.clipTop);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + height - 1, s.clipBottom);
    if (left > right || top > bottom) return;
    const int n = static_cast<int>(right - left + 1);
    for (int64_t row = top; row <= bottom; ++row)
        BlendSpan(PixelAt(static_cast<int>(left), static_cast<int>(row)), n, colour);
}

void CDraw16::FrameRect(int x, int y, int width, int height, uint16_t colour)
{
    if (width <= 0 || height <= 0 || !g_drawState.surface) return;
    // With x = 5 and width 10 the right column is 14. The sum may not fit an int, so it is limited
    // before narrowing.
    const int right = ClampCoord(int64_t{x} + width - 1);
    const int bottom = ClampCoord(int64_t{y} + height - 1);
    const SolidOp op{colour};
    // The corners belong to two lines each and are written twice, which is harmless for a solid
    // colour but would average twice with BlendOp.
    ClippedLineWith(x, y, right, y, op);
    ClippedLineWith(x, bottom, right, bottom, op);
    ClippedLineWith(x, y, x, bottom, op);
    ClippedLineWith(right, y, right, bottom, op);
}

void CDraw16::DrawCircle(int centreX, int centreY, int radius, int outline, int fill)
{
    const DrawState& s = g_drawState;
    // Both colours are ints so that -1 can mean none, while 0xFFFF remains an ordinary colour.
    if (radius < 1 || !s.surface) return;
    const int64_t cx = centreX, cy = centreY, r = radius;
    // A circle wholly outside the clip rectangle draws nothing.
    if (cx + r < s.clipLeft || cx - r > s.clipRight || cy + r < s.clipTop || cy - r > s.clipBottom) return;

    if (fill != -1) {
        const SolidOp op{static_cast<uint16_t>(fill)};
        // The delta is (x+1)² + (y-1)² - r², the error of the diagonal step. At the top, x = 0 and
        // y = r, that is 2 * (1 - r).
        int64_t x = 0, y = r, delta = 2 * (1 - r), h = 0;
        // Called just before y changes, so each row is filled once; the middle row has no mirror
        // image and is skipped by the y > 0 test.
        auto span = [&] {
            SpanWith(cx - h, cx + h, cy + y, op);
            if (y > 0) SpanWith(cx - h, cx + h, cy - y, op);
        };
        while (y >= 0) {
            bool horizontal = false, vertical = false;
            // A negative delta puts the diagonal pixel inside the circle, so the choice is between
            // it and the horizontal one, by the smaller error. A positive delta weighs the
            // diagonal against the vertical in the same way, and zero takes the diagonal.
            if (delta < 0) horizontal = 2 * (delta + y) - 1 <= 0;
            else if (delta > 0) vertical = 2 * (delta - x) - 1 > 0;
            if (horizontal) {
                h = x;
                ++x;
                delta += 2 * x + 1;
            } else if (vertical) {
                span();
                --y;
                delta += 1 - 2 * y;
            } else {
                // Only horizontal and diagonal steps update h, so in a row left by a vertical step
                // the span ends one pixel short of x, inside the outline.
                h = x;
                span();
                ++x;
                --y;
                delta += 2 * (x - y) + 2;
            }
        }
    }
    if (outline != -1) {
        const uint16_t colour = static_cast<uint16_t>(outline);
        auto plot = [&](int64_t px, int64_t py) {
            if (px >= s.clipLeft && px <= s.clipRight && py >= s.clipTop && py <= s.clipBottom)
                *PixelAt(static_cast<int>(px), static_cast<int>(py)) = colour;
        };
        int64_t x = 0, y = r, delta = 2 * (1 - r);
        // Takes the same steps as the fill but plots before each one. Radius 2 visits (0,2),
        // (1,2), (2,1) and (2,0), mirrored into all four quadrants, with each pixel clipped on its
        // own.
        while (y >= 0) {
            plot(cx + x, cy + y);
            plot(cx - x, cy + y);
            if (y > 0) {
                plot(cx + x, cy - y);
                plot(cx - x, cy - y);
            }
            bool horizontal = false, vertical = false;
            if (delta < 0) horizontal = 2 * (delta + y) - 1 <= 0;
            else if (delta > 0) vertical = 2 * (delta - x) - 1 > 0;
            if (horizontal) {
                ++x;
                delta += 2 * x + 1;
            } else if (vertical) {
                --y;
                delta += 1 - 2 * y;
            } else {
                ++x;
                --y;
                delta += 2 * (x - y) + 2;
            }
        }
    }
}

int CDraw16::FillPolygon(int count, const int* vertices, int outline, int fill)
{
    if (count < 1 || !vertices) return 1;
    int result = 1;
    if (fill != -1 && g_drawState.surface) {
        if (count > kMaxPolygonVertices) {
            // Only the fill is refused; the outline needs no tables and is still drawn below.
            result = 0;  // the vertex tables hold no more
        } else {
            s_polyCount = count;
            s_polyVertices = vertices;
            FillPolygonWith(SolidOp{static_cast<uint16_t>(fill)});
            s_polyVertices = nullptr;
        }
    }
    // Drawn after the fill so that it covers the fill's edge pixels. The last vertex connects back
    // to the first, and a single vertex gives one pixel.
    if (outline != -1 && g_drawState.surface) {
        const SolidOp op{static_cast<uint16_t>(outline)};
        for (int i = 0; i < count; ++i) {
            const int j = i + 1 < count ? i + 1 : 0;
            ClippedLineWith(vertices[2 * i], vertices[2 * i + 1], vertices[2 * j], vertices[2 * j + 1], op);
        }
    }
    return result;
}

int CDraw16::DrawText(plat::DC* dc, plat::Font* font, int x, int y, const std::string& text, uint32_t colour,
                      int transparent, uint32_t bkColour, unsigned align)
{
    if (!dc) return 0;
    // Without a font the current one is noted, so the restore at the end changes nothing.
    plat::Font* previous = font ? dc->SelectFont(font) : dc->SelectedFont();
    if (transparent) {
        dc->SetBkMode(plat::TRANSPARENT);
    } else {
        dc->SetBkMode(plat::OPAQUE);
        dc->SetBkColor(bkColour);
    }
    dc->SetTextColor(colour);
    dc->SetTextAlign(align);
    // Measured after the font is selected, since the extent depends on it.
    const int width = dc->GetTextExtent(text).cx;
    dc->TextOut(x, y, text);
    // Only the font is put back; the background mode, text colour and alignment stay set on the
    // device context.
    dc->SelectFont(previous);
    return width;
}

plat::Font* CreateGameFont(const std::string& faceName, int height, bool bold, bool italic, bool underline)
{
    return plat::CreateFont(height, 0, bold ? plat::FW_BOLD : plat::FW_NORMAL, italic, underline, false, faceName);
}
