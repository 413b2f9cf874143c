// Building pictures, drawn from above and a little from the south.
//
// A building is a scene of solids standing on the ground: boxes, cylinders,
// gable and hip roofs, domes, cones and flat-topped capsules, each with a
// material for its top and one for its walls, and flat decals on them
// (windows, doors, signs, stripes).  The solids are sampled into a height
// field (the highest solid of each spot and the one under its base, so that
// eaves overhang walls); every screen sample then walks down its line of
// sight, which runs south as it falls, until it meets a top or a south
// wall.  Light comes from the upper left; solids cast shadows on each other
// and a dithered shadow on the ground, and the silhouette is outlined in
// near-black so that it reads on any ground.  Frame k of a building may add
// parts that move or glow (flags, dishes, lights, signs); smoke and flames
// are painted over the picture.  Everything is arithmetic on fixed inputs,
// so every run writes the same bytes.
#include "tools/building_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/canvas.h"
#include "tools/parallel.h"

namespace datagen {

namespace {

using namespace pal;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRise = 0.75;     // screen pixels a unit of height rises
constexpr int kGrid = 2;           // height-field cells per pixel
constexpr int kOutlineColour = kGrey + 1;
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kLoop = 0xFFFFFFFEu;   // every frame but the rest frame

// A stable value in [0, 1) for integer coordinates.
double Hash(int x, int y, int seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / 16777216.0;
}

int Floor(double v) { return static_cast<int>(std::floor(v)); }

// ---------------------------------------------------------------- scene --

enum class Pat { Plain, Brick, Planks, Logs, Concrete, Metal, Shingles, Thatch, Stone, Noise, Tiles, Awning };

struct Mat {
    int ramp = kGrey;
    int level = 8;
    Pat pat = Pat::Plain;
    bool glow = false;   // lit from within: no shading, no shadow
};

Mat M(int ramp, int level, Pat pat = Pat::Plain) { return Mat{ramp, level, pat, false}; }
Mat Glow(int ramp, int level) { return Mat{ramp, level, Pat::Plain, true}; }

enum class Form { Box, Cyl, GableX, GableY, Hip, Dome, Cone, Seg };
enum class Face { Top, Wall };

struct Solid {
    Form form;
    double x0, y0, x1, y1;   // plan: the rectangle; Cyl, Dome, Cone: centre x0, y0; Seg: its ends
    double r;                // radius; Hip: the roof's slope
    double base, z0, z1;     // bottom; the top (z1), or the eaves (z0) and the ridge (z1) of a roof
    Mat top, wall;
};

enum class DecalKind { Rect, Round, Window };

struct Decal {
    int solid;
    Face face;
    double u0, v0, u1, v1;   // top: x and y; wall: x and height
    DecalKind kind;
    Mat mat;
    uint32_t frames;         // the frames that show it (bit k: frame k)
};

class Scene {
public:
    Scene(int size, int frame) : size(size), frame(frame) {}

    int Add(const Solid& s)
    {
        solids.push_back(s);
        return static_cast<int>(solids.size()) - 1;
    }
    int Box(double x0, double y0, double x1, double y1, double base, double top, Mat topMat, Mat wallMat)
    {
        return Add({Form::Box, x0, y0, x1, y1, 0, base, top, top, topMat, wallMat});
    }
    int Cyl(double cx, double cy, double r, double base, double top, Mat topMat, Mat wallMat)
    {
        return Add({Form::Cyl, cx, cy, cx, cy, r, base, top, top, topMat, wallMat});
    }
    // Ridge along x (the slopes face north and south).
    int GableX(double x0, double y0, double x1, double y1, double eaves, double ridge, Mat roof, Mat edge)
    {
        return Add({Form::GableX, x0, y0, x1, y1, 0, eaves - 1.5, eaves, ridge, roof, edge});
    }
    // Ridge along y (the triangular gable faces south).
    int GableY(double x0, double y0, double x1, double y1, double eaves, double ridge, Mat roof, Mat gable)
    {
        return Add({Form::GableY, x0, y0, x1, y1, 0, eaves - 1.5, eaves, ridge, roof, gable});
    }
    int Hip(double x0, double y0, double x1, double y1, double eaves, double ridge, double slope, Mat roof,
            Mat edge)
    {
        return Add({Form::Hip, x0, y0, x1, y1, slope, eaves - 1.5, eaves, ridge, roof, edge});
    }
    int Dome(double cx, double cy, double r, double base, double top, Mat m)
    {
        return Add({Form::Dome, cx, cy, cx, cy, r, base, base, top, m, m});
    }
    int Cone(double cx, double cy, double r, double base, double top, Mat m)
    {
        return Add({Form::Cone, cx, cy, cx, cy, r, base, base, top, m, m});
    }
    int Seg(double ax, double ay, double bx, double by, double r, double base, double top, Mat topMat,
            Mat wallMat)
    {
        return Add({Form::Seg, ax, ay, bx, by, r, base, top, top, topMat, wallMat});
    }

    void Paint(int solid, Face face, double u0, double v0, double u1, double v1, Mat m, uint32_t frames = kAll,
               DecalKind kind = DecalKind::Rect)
    {
        decals.push_back({solid, face, u0, v0, u1, v1, kind, m, frames});
    }
    // A window on the south wall: frame, glass, and yellow light in `lit` frames.
    void Window(int solid, double x0, double z0, double x1, double z1, uint32_t lit = 0)
    {
        decals.push_back({solid, Face::Wall, x0, z0, x1, z1, DecalKind::Window, M(kCyan, 6), kAll});
        if (lit) decals.push_back({solid, Face::Wall, x0 + 1, z0 + 1, x1 - 1, z1 - 1, DecalKind::Rect,
                                   Glow(kYellow, 12), lit});
    }
    void Windows(int solid, double x0, double x1, int count, double width, double z0, double z1, uint32_t lit = 0)
    {
        for (int i = 0; i < count; ++i) {
            const double c = count == 1 ? (x0 + x1) / 2 : x0 + (x1 - x0) * i / (count - 1);
            Window(solid, c - width / 2, z0, c + width / 2, z1, (lit >> (i % 4)) & 1 ? kLoop : 0);
        }
    }
    bool Shows(uint32_t frames) const { return ((frames >> std::min(frame, 31)) & 1) != 0; }
    void Over(std::function<void(Canvas&)> f) { overlays.push_back(std::move(f)); }

    // Screen position of a world point.
    int Sx(double x) const { return static_cast<int>(std::lround(x + size / 2.0)); }
    int Sy(double y, double z) const { return static_cast<int>(std::lround(y - kRise * z + size / 2.0)); }

    int size;
    int frame;
    std::vector<Solid> solids;
    std::vector<Decal> decals;
    std::vector<std::function<void(Canvas&)>> overlays;
};

// ------------------------------------------------------------ geometry --

bool HeightOf(const Solid& s, double x, double y, double* h)
{
    switch (s.form) {
    case Form::Box:
        if (x < s.x0 || x > s.x1 || y < s.y0 || y > s.y1) return false;
        *h = s.z1;
        return true;
    case Form::GableX:
    case Form::GableY: {
        if (x < s.x0 || x > s.x1 || y < s.y0 || y > s.y1) return false;
        const bool alongX = s.form == Form::GableX;
        const double c = alongX ? (s.y0 + s.y1) / 2 : (s.x0 + s.x1) / 2;
        const double hw = alongX ? (s.y1 - s.y0) / 2 : (s.x1 - s.x0) / 2;
        const double d = std::fabs((alongX ? y : x) - c) / hw;
        *h = s.z0 + (s.z1 - s.z0) * (1 - d);
        return true;
    }
    case Form::Hip: {
        if (x < s.x0 || x > s.x1 || y < s.y0 || y > s.y1) return false;
        const double edge = std::min({x - s.x0, s.x1 - x, y - s.y0, s.y1 - y});
        *h = std::min(s.z1, s.z0 + s.r * edge);
        return true;
    }
    case Form::Cyl:
    case Form::Dome:
    case Form::Cone: {
        const double d = std::hypot(x - s.x0, y - s.y0);
        if (d > s.r) return false;
        if (s.form == Form::Cyl) *h = s.z1;
        else if (s.form == Form::Dome) *h = s.z0 + (s.z1 - s.z0) * std::sqrt(std::max(0.0, 1 - (d / s.r) * (d / s.r)));
        else *h = s.z0 + (s.z1 - s.z0) * (1 - d / s.r);
        return true;
    }
    case Form::Seg: {
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / len2, 0.0, 1.0) : 0;
        if (std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy)) > s.r) return false;
        *h = s.z1;
        return true;
    }
    }
    return false;
}

void Bounds(const Solid& s, double* x0, double* y0, double* x1, double* y1)
{
    switch (s.form) {
    case Form::Cyl:
    case Form::Dome:
    case Form::Cone:
        *x0 = s.x0 - s.r;
        *x1 = s.x0 + s.r;
        *y0 = s.y0 - s.r;
        *y1 = s.y0 + s.r;
        return;
    case Form::Seg:
        *x0 = std::min(s.x0, s.x1) - s.r;
        *x1 = std::max(s.x0, s.x1) + s.r;
        *y0 = std::min(s.y0, s.y1) - s.r;
        *y1 = std::max(s.y0, s.y1) + s.r;
        return;
    default:
        *x0 = s.x0;
        *y0 = s.y0;
        *x1 = s.x1;
        *y1 = s.y1;
    }
}

struct Vec {
    double x, y, z;
};

Vec Normalised(Vec v)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? Vec{v.x / l, v.y / l, v.z / l} : Vec{0, 0, 1};
}

Vec TopNormal(const Solid& s, double x, double y)
{
    double h = 0, hx0, hx1, hy0, hy1;
    HeightOf(s, x, y, &h);
    constexpr double e = 0.35;
    if (!HeightOf(s, x - e, y, &hx0)) hx0 = h;
    if (!HeightOf(s, x + e, y, &hx1)) hx1 = h;
    if (!HeightOf(s, x, y - e, &hy0)) hy0 = h;
    if (!HeightOf(s, x, y + e, &hy1)) hy1 = h;
    return Normalised({-(hx1 - hx0) / (2 * e), -(hy1 - hy0) / (2 * e), 1});
}

Vec WallNormal(const Solid& s, double x, double y)
{
    switch (s.form) {
    case Form::Cyl:
    case Form::Dome:
    case Form::Cone: return Normalised({x - s.x0, y - s.y0, 0});
    case Form::Seg: {
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / len2, 0.0, 1.0) : 0;
        return Normalised({x - (s.x0 + t * dx), y - (s.y0 + t * dy), 0});
    }
    default: return {0, 1, 0};
    }
}

// -------------------------------------------------------------- patterns --

// The level change a material's pattern makes at a point of a face.
int PatternDelta(const Solid& s, const Mat& m, Face face, double x, double y, double z)
{
    switch (m.pat) {
    case Pat::Plain: return 0;
    case Pat::Noise: return Hash(Floor(x), Floor(y + z * 3), 7) < 0.25 ? -1 : 0;
    case Pat::Brick: {
        if (face == Face::Top) return Hash(Floor(x / 2), Floor(y / 2), 3) < 0.3 ? -1 : 0;
        const int row = Floor(z / 2.5);
        const double along = x + (row & 1) * 3;
        if (z - row * 2.5 < 0.7 || along - Floor(along / 6) * 6 < 0.9) return 3;
        return Hash(Floor(along / 6), row, 5) < 0.35 ? -1 : 0;
    }
    case Pat::Planks: {
        const double v = face == Face::Wall ? z : y;
        const int row = Floor(v / 3);
        if (v - row * 3 < 0.7) return -3;
        return Hash(row, Floor((x + row * 7) / 11), 9) < 0.3 ? -1 : 0;
    }
    case Pat::Logs: {
        if (face == Face::Top) return Hash(Floor(x / 3), Floor(y / 3), 11) < 0.3 ? -1 : 0;
        const double phase = z / 3.2 - Floor(z / 3.2);
        if (phase < 0.15) return -4;
        return static_cast<int>(std::lround(2 * std::sin(phase * kPi))) - 1;
    }
    case Pat::Concrete: {
        if (face == Face::Top) {
            const double gx = x - s.x0, gy = y - s.y0;
            if (gx - Floor(gx / 16) * 16 < 0.6 || gy - Floor(gy / 16) * 16 < 0.6) return -2;
            return Hash(Floor(x / 2), Floor(y / 2), 13) < 0.2 ? -1 : 0;
        }
        if (z - Floor(z / 8) * 8 < 0.6) return -2;
        return Hash(Floor(x / 2), Floor(z / 2), 17) < 0.2 ? -1 : 0;
    }
    case Pat::Metal: return (Floor(x / 2) & 1) ? -1 : 1;
    case Pat::Shingles: {
        // Rows across the slope, every other one shifted half a shingle.
        const bool alongX = s.form != Form::GableY;
        const double across = alongX ? y : x, along = alongX ? x : y;
        const int row = Floor(across / 3);
        const double shifted = along + (row & 1) * 2;
        if (across - row * 3 < 0.6) return -1;
        if (shifted - Floor(shifted / 4) * 4 < 0.5) return -1;
        return Hash(Floor(shifted / 4), row, 19) < 0.25 ? 1 : 0;
    }
    case Pat::Thatch: {
        const bool alongX = s.form != Form::GableY;
        const double along = alongX ? x : y;
        const double h = Hash(Floor(along), Floor((alongX ? y : x) / 3), 23);
        return h < 0.25 ? -2 : (h > 0.8 ? 1 : 0);
    }
    case Pat::Stone: {
        const double v = face == Face::Wall ? z : y;
        const int row = Floor(v / 4);
        const double along = x + Hash(row, 0, 29) * 8;
        if (v - row * 4 < 0.7 || along - Floor(along / 7) * 7 < 0.8) return -3;
        return static_cast<int>(std::lround(Hash(Floor(along / 7), row, 31) * 2)) - 1;
    }
    case Pat::Tiles: {
        const double v = face == Face::Wall ? z : y;
        return (x - Floor(x / 4) * 4 < 0.6 || v - Floor(v / 4) * 4 < 0.6) ? -2 : 0;
    }
    case Pat::Awning: return (Floor(x / 4) & 1) ? 0 : -100;   // -100: the awning's white stripe
    }
    return 0;
}

// ------------------------------------------------------------- renderer --

struct Cell {
    float h = -1;       // height of the highest solid; -1: ground
    float base = 0;     // its bottom
    float underH = -1;  // the highest solid under that bottom
    int16_t top = -1, under = -1;
};

class Renderer {
public:
    explicit Renderer(const Scene& scene) : m_s(scene)
    {
        m_half = scene.size / 2.0;
        m_w = scene.size * kGrid;
        m_h = (scene.size + 80) * kGrid;   // tall parts near the south edge reach back into the frame
        m_cells.assign(static_cast<size_t>(m_w) * static_cast<size_t>(m_h), Cell{});
        for (size_t i = 0; i < scene.solids.size(); ++i) Rasterise(static_cast<int>(i));
        CastShadows();
    }

    Canvas Render() const
    {
        const int size = m_s.size;
        Canvas c(size, size);
        for (int py = 1; py < size - 1; ++py)
            for (int px = 1; px < size - 1; ++px) {
                int colours[4];
                int covered = 0;
                for (int k = 0; k < 4; ++k) {
                    const double sx = px + 0.25 + 0.5 * (k & 1) - m_half;
                    const double sy = py + 0.25 + 0.5 * (k >> 1) - m_half;
                    const int col = Sample(sx, sy);
                    if (col > 0) colours[covered++] = col;
                }
                if (covered < 2) continue;
                c.Put(px, py, static_cast<uint8_t>(MostCommonColour(colours, covered)));
            }
        // Outline, then the dithered shadow on the open ground.
        Canvas out = c;
        for (int y = 1; y < size - 1; ++y)
            for (int x = 1; x < size - 1; ++x) {
                if (c.At(x, y) != 0) continue;
                if (c.At(x - 1, y) || c.At(x + 1, y) || c.At(x, y - 1) || c.At(x, y + 1)) {
                    out.Put(x, y, kOutlineColour);
                    continue;
                }
                if (((x + y) & 1) == 0 && Shadowed({x + 0.5 - m_half, y + 0.5 - m_half, 0.05}))
                    out.Put(x, y, static_cast<uint8_t>(kGrey));
            }
        for (const auto& f : m_s.overlays) f(out);
        // Keep the border clear: the loader keys on the top-left pixel.
        for (int i = 0; i < size; ++i) {
            out.Put(i, 0, 0);
            out.Put(i, size - 1, 0);
            out.Put(0, i, 0);
            out.Put(size - 1, i, 0);
        }
        return out;
    }

private:
    const Cell* CellAt(double x, double y) const
    {
        const int gx = Floor((x + m_half) * kGrid), gy = Floor((y + m_half) * kGrid);
        if (gx < 0 || gy < 0 || gx >= m_w || gy >= m_h) return nullptr;
        return &m_cells[static_cast<size_t>(gy) * static_cast<size_t>(m_w) + static_cast<size_t>(gx)];
    }

    void Rasterise(int index)
    {
        const Solid& s = m_s.solids[static_cast<size_t>(index)];
        double x0, y0, x1, y1;
        Bounds(s, &x0, &y0, &x1, &y1);
        const int gx0 = std::max(0, Floor((x0 + m_half) * kGrid)), gx1 = std::min(m_w - 1, Floor((x1 + m_half) * kGrid));
        const int gy0 = std::max(0, Floor((y0 + m_half) * kGrid)), gy1 = std::min(m_h - 1, Floor((y1 + m_half) * kGrid));
        for (int gy = gy0; gy <= gy1; ++gy)
            for (int gx = gx0; gx <= gx1; ++gx) {
                const double x = (gx + 0.5) / kGrid - m_half, y = (gy + 0.5) / kGrid - m_half;
                double h;
                if (!HeightOf(s, x, y, &h)) continue;
                Cell& c = m_cells[static_cast<size_t>(gy) * static_cast<size_t>(m_w) + static_cast<size_t>(gx)];
                if (h > c.h) {
                    // The old top stays as the one under the new solid when it
                    // starts below the new one's bottom (a wall under its eaves).
                    if (c.top >= 0 && c.base < s.base) {
                        c.underH = static_cast<float>(std::min<double>(c.h, s.base));
                        c.under = c.top;
                    } else if (c.underH > s.base) {
                        c.underH = static_cast<float>(s.base);
                    }
                    c.h = static_cast<float>(h);
                    c.base = static_cast<float>(s.base);
                    c.top = static_cast<int16_t>(index);
                } else if (s.base < c.base && std::min<double>(h, c.base) > c.underH) {
                    c.underH = static_cast<float>(std::min<double>(h, c.base));
                    c.under = static_cast<int16_t>(index);
                }
            }
    }

    // The solid the point lies in, or -1; *h its height there.
    int Inside(double x, double y, double z, double* h) const
    {
        const Cell* c = CellAt(x, y);
        if (!c) return -1;
        if (c->top >= 0 && z <= c->h && z >= c->base - 0.01) {
            *h = c->h;
            return c->top;
        }
        if (c->under >= 0 && z <= c->underH) {
            *h = c->underH;
            return c->under;
        }
        return -1;
    }

    // The shadow height of every cell: a point there lies in shadow below
    // it.  Worked out row by row from the light's side: the cell towards
    // the light (a row up, part of a column left) passes on its own height
    // or shadow height, less the rise of the light over that distance.
    void CastShadows()
    {
        m_shadow.assign(m_cells.size(), 0.0f);
        const Vec l = Light();
        const double shiftX = l.x / -l.y;                  // cells left per row up
        const double rise = l.z / -l.y / kGrid;            // height gained per row up
        for (int gy = 1; gy < m_h; ++gy)
            for (int gx = 0; gx < m_w; ++gx) {
                const double qx = gx + shiftX;
                const int ix = Floor(qx);
                const double f = qx - ix;
                auto from = [&](int x) -> double {
                    if (x < 0 || x >= m_w) return 0;
                    const size_t i = static_cast<size_t>(gy - 1) * static_cast<size_t>(m_w) + static_cast<size_t>(x);
                    return std::max<double>(m_cells[i].h, m_shadow[i]);
                };
                const double v = from(ix) * (1 - f) + from(ix + 1) * f - rise;
                m_shadow[static_cast<size_t>(gy) * static_cast<size_t>(m_w) + static_cast<size_t>(gx)] =
                    static_cast<float>(std::max(0.0, v));
            }
        m_columnTop.assign(static_cast<size_t>(m_w), 0.0);
        for (int gy = 0; gy < m_h; ++gy)
            for (int gx = 0; gx < m_w; ++gx) {
                double& t = m_columnTop[static_cast<size_t>(gx)];
                t = std::max<double>(t, m_cells[static_cast<size_t>(gy) * static_cast<size_t>(m_w) + static_cast<size_t>(gx)].h);
            }
    }

    static Vec Light()
    {
        static const Vec l = Normalised({-0.55, -0.75, 1.0});
        return l;
    }

    bool Shadowed(Vec p) const
    {
        const int gx = Floor((p.x + m_half) * kGrid), gy = Floor((p.y + m_half) * kGrid);
        if (gx < 0 || gy < 0 || gx >= m_w || gy >= m_h) return false;
        return p.z < m_shadow[static_cast<size_t>(gy) * static_cast<size_t>(m_w) + static_cast<size_t>(gx)] - 0.3;
    }

    int Sample(double sx, double sy) const
    {
        // Coarse steps down the line of sight, then fine ones over the last.
        constexpr double coarse = 1.0, fine = 0.25;
        const int gx = Floor((sx + m_half) * kGrid);
        if (gx < 0 || gx >= m_w) return 0;
        const double top = m_columnTop[static_cast<size_t>(gx)];
        if (top < 0) return 0;
        for (double z = std::ceil(top) + coarse; z >= -coarse; z -= coarse) {
            const double zc = std::max(z, 0.0);
            double h;
            if (Inside(sx, sy + kRise * zc, zc, &h) < 0) continue;
            for (double zf = zc + coarse - fine; zf >= zc - 1e-9; zf -= fine) {
                const double y = sy + kRise * zf;
                const int hit = Inside(sx, y, zf, &h);
                if (hit < 0) continue;
                const Solid& s = m_s.solids[static_cast<size_t>(hit)];
                if (h < zf + fine + 1e-9) return Shade(hit, s, Face::Top, {sx, sy + kRise * h, h});
                return Shade(hit, s, Face::Wall, {sx, y, zf});
            }
            if (z <= 0) break;
        }
        return 0;
    }

    int Shade(int index, const Solid& s, Face face, Vec p) const
    {
        Mat m = face == Face::Top ? s.top : s.wall;
        DecalKind kind = DecalKind::Rect;
        double du = 0, dv = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        const double u = p.x, v = face == Face::Top ? p.y : p.z;
        for (auto it = m_s.decals.rbegin(); it != m_s.decals.rend(); ++it) {
            if (it->solid != index || it->face != face || !m_s.Shows(it->frames)) continue;
            if (u < it->u0 || u > it->u1 || v < it->v0 || v > it->v1) continue;
            if (it->kind == DecalKind::Round) {
                const double cu = (it->u0 + it->u1) / 2, cv = (it->v0 + it->v1) / 2;
                const double ru = (it->u1 - it->u0) / 2, rv = (it->v1 - it->v0) / 2;
                if (((u - cu) / ru) * ((u - cu) / ru) + ((v - cv) / rv) * ((v - cv) / rv) > 1) continue;
            }
            m = it->mat;
            kind = it->kind;
            u0 = it->u0;
            v0 = it->v0;
            u1 = it->u1;
            v1 = it->v1;
            du = u - u0;
            dv = v - v0;
            break;
        }
        int level = m.level;
        int ramp = m.ramp;
        if (kind == DecalKind::Window) {
            // Dark frame, glass lighter towards the top with a glint.
            if (du < 0.9 || u1 - u < 0.9 || dv < 0.9 || v1 - v < 0.9) return kGrey + 3;
            const double t = (v - v0) / std::max(0.1, v1 - v0);
            level = 4 + static_cast<int>(t * 5);
            if (std::fabs((u - u0) - (v - v0) * 0.8 - 1.5) < 0.6) level += 4;
            return kCyan + std::clamp(level, 0, 15);
        }
        if (m.glow) return ramp + std::clamp(level, 0, 15);
        const int pattern = PatternDelta(s, m, face, p.x, p.y, p.z);
        if (pattern == -100) {   // the light stripe of an awning
            ramp = kGrey;
            level = 14;
        } else {
            level += pattern;
        }
        const Vec n = face == Face::Top ? TopNormal(s, p.x, p.y) : WallNormal(s, p.x, p.y);
        const Vec l = Light();
        const double lit = n.x * l.x + n.y * l.y + n.z * l.z;
        level += static_cast<int>(std::lround((lit - l.z) * 2.4));
        // Faces turned from the light are dark already; the others may lie
        // in the shadow of something else.
        if (lit > 0.05 && Shadowed({p.x + n.x * 0.6, p.y + n.y * 0.6, p.z + n.z * 0.6 + 0.05})) level -= 3;
        return ramp + std::clamp(level, 0, 15);
    }

    const Scene& m_s;
    double m_half = 0;
    int m_w = 0, m_h = 0;
    std::vector<Cell> m_cells;
    std::vector<float> m_shadow;
    std::vector<double> m_columnTop;
};

// -------------------------------------------------------- painted parts --

// A 3 x 5 pixel font for signs.
const char* Glyph(char ch)
{
    switch (ch) {
    case 'A': return "010101111101101";
    case 'B': return "110101110101110";
    case 'C': return "011100100100011";
    case 'D': return "110101101101110";
    case 'E': return "111100110100111";
    case 'F': return "111100110100100";
    case 'G': return "011100101101011";
    case 'H': return "101101111101101";
    case 'I': return "111010010010111";
    case 'J': return "001001001101010";
    case 'K': return "101101110101101";
    case 'L': return "100100100100111";
    case 'M': return "101111111101101";
    case 'N': return "110101101101101";
    case 'O': return "010101101101010";
    case 'P': return "110101110100100";
    case 'R': return "110101110101101";
    case 'S': return "011100010001110";
    case 'T': return "111010010010010";
    case 'U': return "101101101101111";
    case 'V': return "101101101101010";
    case 'X': return "101101010101101";
    case 'Y': return "101101010010010";
    case '$': return "011110010011110";
    case '*': return "000010111010000";
    default: return "000000000000000";
    }
}

// Text centred on the screen point (cx, top), with a dark backing.
void SignText(Canvas& c, const std::string& text, int cx, int top, uint8_t colour, int backing = -1)
{
    const int w = static_cast<int>(text.size()) * 4 - 1;
    const int x0 = cx - w / 2;
    if (backing >= 0) c.Rect(x0 - 1, top - 1, x0 + w, top + 5, static_cast<uint8_t>(backing));
    for (size_t i = 0; i < text.size(); ++i) {
        const char* g = Glyph(text[i]);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (g[y * 3 + x] == '1') c.Put(x0 + static_cast<int>(i) * 4 + x, top + y, colour);
    }
}

// A column of smoke rising from a screen point, drifting with the frame.
void Smoke(Canvas& c, int x, int y, int frame, int frames, int puffs = 4)
{
    if (frame == 0) return;
    for (int i = 0; i < puffs; ++i) {
        const double t = (i + static_cast<double>(frame - 1) / std::max(1, frames - 1)) / puffs;
        const int px = x + static_cast<int>(std::lround(t * 9 + std::sin(t * 7) * 1.5));
        const int py = y - static_cast<int>(std::lround(t * 22));
        const int r = 1 + static_cast<int>(t * 4);
        const int level = 12 - static_cast<int>(t * 6);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                if (dx * dx + dy * dy > r * r + r) continue;
                // Thinner at the top: fewer pixels set.
                if (t > 0.5 && ((px + dx + py + dy) & 1)) continue;
                const int shade = level - (dx + dy > 0 ? 2 : 0);
                c.Put(px + dx, py + dy, static_cast<uint8_t>(kGrey + std::clamp(shade, 2, 15)));
            }
    }
}

// A flickering flame at a screen point.
void Flame(Canvas& c, int x, int y, int frame, int seed, int height = 6)
{
    const int h = frame == 0 ? 0 : height - 1 + static_cast<int>(Hash(frame, seed, 41) * 3);
    for (int dy = 0; dy < h; ++dy) {
        const double t = static_cast<double>(dy) / h;
        const int half = static_cast<int>(std::lround((1 - t) * 2.2));
        const int sway = static_cast<int>(std::lround(std::sin(frame * 1.7 + seed + t * 3) * t * 1.5));
        for (int dx = -half; dx <= half; ++dx) {
            const int level = std::abs(dx) == half && half > 0 ? 9 : (t < 0.4 ? 14 : 12);
            c.Put(x + dx + sway, y - dy, static_cast<uint8_t>((t > 0.55 ? kOrange : kYellow) + level));
        }
    }
}

// A flag on a pole, waving with the frame: the pole as a solid, the cloth
// as narrow strips whose heights follow a travelling wave.
void Flag(Scene& sc, double x, double y, double poleTop, double width, double height, Mat cloth)
{
    sc.Cyl(x, y, 0.9, 0, poleTop, M(kGrey, 13), M(kGrey, 11));
    sc.Cyl(x, y, 1.3, poleTop, poleTop + 1.2, M(kYellow, 12), M(kYellow, 10));
    const int strips = static_cast<int>(width / 1.5);
    for (int i = 0; i < strips; ++i) {
        const double sx = x + 1 + i * 1.5;
        const double wave = sc.frame == 0 ? -0.25 * i : std::sin(sc.frame * kPi / 4 - i * 0.7) * (0.4 + i * 0.12);
        const double top = poleTop - 0.5 + wave;
        const double dy = sc.frame == 0 ? 0 : std::cos(sc.frame * kPi / 4 - i * 0.7) * 0.6;
        Mat m = cloth;
        m.level += (i & 1) ? 0 : 1;
        if (sc.frame != 0 && std::sin(sc.frame * kPi / 4 - i * 0.7) < -0.3) m.level -= 2;
        sc.Box(sx, y - 0.6 + dy, sx + 1.5, y + 0.6 + dy, top - height, top, m, m);
    }
}

// Blinking light on top of something: a small glowing dome in `on` frames.
void Beacon(Scene& sc, double x, double y, double z, int ramp, uint32_t on)
{
    sc.Dome(x, y, 1.6, z, z + 1.6, sc.Shows(on) ? Glow(ramp, 14) : M(ramp, 5));
}

// A dish on a post turned to `angle` (radians, 0 = east), seen as an oval
// bowl with its feed.
void Dish(Scene& sc, double x, double y, double z, double r, double angle)
{
    sc.Cyl(x, y, 1.2, 0, z, M(kSteel, 10), M(kSteel, 8));
    const double ca = std::cos(angle), sa = std::sin(angle);
    // The bowl: a flat capsule across the facing direction, its rim on the far side.
    sc.Seg(x - sa * r, y + ca * r * 0.8, x + sa * r, y - ca * r * 0.8, r * 0.45, z, z + 2, M(kGrey, 13), M(kGrey, 10));
    sc.Seg(x + ca * 1.5, y + sa * 1.5, x + ca * r * 0.9, y + sa * r * 0.9, 0.6, z + 2, z + 4, M(kSteel, 9),
           M(kSteel, 7));
    sc.Dome(x + ca * r * 0.9, y + sa * r * 0.9, 1.1, z + 3, z + 5, M(kSteel, 12));
}

// A concrete or dirt pad under the building.
int Pad(Scene& sc, double x0, double y0, double x1, double y1, Mat m)
{
    return sc.Box(x0, y0, x1, y1, 0, 1, m, M(m.ramp, m.level - 3));
}

// A crate (wood) at a point.
void Crate(Scene& sc, double x, double y, double s, double base = 0)
{
    const int i = sc.Box(x - s, y - s, x + s, y + s, base, base + s * 1.6, M(kBrown, 10, Pat::Planks), M(kBrown, 8));
    sc.Paint(i, Face::Wall, x - s + 0.5, base + 0.5, x + s - 0.5, base + s * 1.6 - 0.5, M(kBrown, 7));
    sc.Paint(i, Face::Wall, x - s + 1.2, base + 1.2, x + s - 1.2, base + s * 1.6 - 1.2, M(kBrown, 9, Pat::Planks));
}

void Barrel(Scene& sc, double x, double y, int ramp, double r = 2.2)
{
    const int i = sc.Cyl(x, y, r, 0, r * 2.6, M(ramp, 9), M(ramp, 8));
    sc.Paint(i, Face::Top, x - r * 0.45, y - r * 0.45, x + r * 0.45, y + r * 0.45, M(ramp, 6), kAll, DecalKind::Round);
    sc.Paint(i, Face::Wall, x - r, r * 0.8, x + r, r * 1.1, M(kGrey, 4));
    sc.Paint(i, Face::Wall, x - r, r * 1.8, x + r, r * 2.1, M(kGrey, 4));
}

void Tree(Scene& sc, double x, double y, double r, int ramp = kGreen)
{
    sc.Cyl(x, y, 1.2, 0, r, M(kBrown, 6), M(kBrown, 5));
    sc.Dome(x, y, r, r * 0.6, r * 1.7, M(ramp, 7, Pat::Noise));
}

// ------------------------------------------------------------ buildings --

using Builder = void (*)(Scene&);

struct Building {
    BuildingArtFile file;
    Builder build;
};

// Civilian HQ: a brick town hall with a white portico, a clock and a flag.
void CivilianHQ(Scene& sc)
{
    Pad(sc, -58, -40, 58, 58, M(kGrey, 9, Pat::Concrete));
    const int hall = sc.Box(-46, -30, 46, 28, 1, 22, M(kRed, 6), M(kRed, 6, Pat::Brick));
    sc.GableX(-49, -33, 49, 31, 21.5, 36, M(kOrange, 7, Pat::Shingles), M(kOrange, 4));
    sc.Windows(hall, -40, -26, 2, 5, 6, 15, 0b01);
    sc.Windows(hall, 26, 40, 2, 5, 6, 15, 0b10);
    // The portico: steps, columns, the pediment with its clock.
    sc.Box(-22, 40, 22, 50, 1, 2, M(kGrey, 12), M(kGrey, 9));
    sc.Box(-22, 44, 22, 50, 1, 1.5, M(kGrey, 12), M(kGrey, 9));
    sc.Box(-24, 28, 24, 40, 1, 3, M(kGrey, 12, Pat::Tiles), M(kGrey, 10));
    for (double x : {-20.0, -9.0, 9.0, 20.0}) sc.Cyl(x, 38, 2.3, 3, 19, M(kGrey, 14), M(kGrey, 13));
    const int door = sc.Box(-5, 27, 5, 29, 3, 13, M(kBrown, 6), M(kBrown, 6, Pat::Planks));
    sc.Paint(door, Face::Wall, -0.3, 3, 0.3, 13, M(kBrown, 3));
    const int ped = sc.GableY(-26, 26, 26, 42, 19.5, 28, M(kOrange, 8, Pat::Shingles), M(kGrey, 13));
    sc.Paint(ped, Face::Wall, -26, 18, 26, 20, M(kGrey, 11));
    sc.Paint(ped, Face::Wall, -3.5, 20.5, 3.5, 26, M(kGrey, 15), kAll, DecalKind::Round);
    sc.Paint(ped, Face::Wall, -0.4, 23.2, 0.4, 25.5, M(kGrey, 2));
    sc.Paint(ped, Face::Wall, -0.4, 23.2, 2.2, 23.9, M(kGrey, 2));
    // Owner's banners between the windows.
    for (double x : {-33.0, 33.0}) {
        sc.Paint(hall, Face::Wall, x - 2.5, 5, x + 2.5, 19, M(kMagenta, 7));
        sc.Paint(hall, Face::Wall, x - 2.5, 5, x + 2.5, 6.5, M(kYellow, 11));
    }
    sc.Box(-48, 30.5, 48, 31.5, 20.5, 21.5, M(kMagenta, 9), M(kMagenta, 7));
    Flag(sc, 46, 46, 38, 13, 7, M(kMagenta, 8));
    Tree(sc, -48, 45, 6);
    sc.Box(-38, 40, -28, 43, 1, 3, M(kBrown, 9, Pat::Planks), M(kBrown, 6));
}

// Enforcer HQ: an armoured precinct of concrete and steel with a roof
// helipad, a radar mast and a searchlight tower.
void EnforcerHQ(Scene& sc)
{
    Pad(sc, -60, -44, 60, 58, M(kSteel, 7, Pat::Concrete));
    const int main = sc.Box(-48, -34, 30, 30, 1, 24, M(kSteel, 9, Pat::Concrete), M(kSteel, 8, Pat::Concrete));
    sc.Box(-48, -34, 30, -32, 24, 26, M(kSteel, 11), M(kSteel, 8));
    sc.Box(-48, 28, 30, 30, 24, 26, M(kSteel, 11), M(kSteel, 8));
    sc.Box(-48, -34, -46, 30, 24, 26, M(kSteel, 11), M(kSteel, 8));
    sc.Box(28, -34, 30, 30, 24, 26, M(kSteel, 11), M(kSteel, 8));
    // Helipad on the roof.
    const int pad = sc.Box(-38, -24, -4, 14, 24, 24.6, M(kGrey, 6), M(kGrey, 5));
    sc.Paint(pad, Face::Top, -34, -20, -8, 10, M(kYellow, 11), kAll, DecalKind::Round);
    sc.Paint(pad, Face::Top, -32, -18, -10, 8, M(kGrey, 6), kAll, DecalKind::Round);
    sc.Paint(pad, Face::Top, -26, -12, -23.5, 2, M(kGrey, 14));
    sc.Paint(pad, Face::Top, -18.5, -12, -16, 2, M(kGrey, 14));
    sc.Paint(pad, Face::Top, -23.5, -6.2, -18.5, -3.8, M(kGrey, 14));
    // Slit windows and the armoured gate.
    for (int i = 0; i < 5; ++i) {
        const double x = -44 + i * 8;
        sc.Paint(main, Face::Wall, x, 14, x + 5, 16.5, M(kGrey, 2));
        sc.Paint(main, Face::Wall, x + 1, 14.6, x + 4, 15.9, Glow(kYellow, 11), 0b10101010u << (i & 1));
    }
    sc.Paint(main, Face::Wall, -48, 19, 30, 22, M(kMagenta, 7));
    sc.Paint(main, Face::Wall, 6, 1, 26, 12, M(kSteel, 5, Pat::Metal));
    sc.Paint(main, Face::Wall, 6, 11, 26, 12, M(kYellow, 10));
    // Side block with the radio mast.
    const int side = sc.Box(30, -20, 52, 24, 1, 16, M(kSteel, 10, Pat::Concrete), M(kSteel, 7, Pat::Concrete));
    sc.Windows(side, 35, 47, 2, 5, 7, 12, 0b11);
    sc.Box(34, -14, 46, -4, 16, 19, M(kGrey, 8, Pat::Metal), M(kGrey, 6));
    sc.Cyl(46, 12, 1.1, 16, 40, M(kGrey, 12), M(kGrey, 10));
    for (int i = 0; i < 3; ++i) sc.Box(43, 11.5, 49, 12.5, 24 + i * 5, 24.8 + i * 5, M(kGrey, 11), M(kGrey, 9));
    Beacon(sc, 46, 12, 40, kRed, 0b01010100);
    // Searchlight tower at the gate.
    sc.Box(-58, 34, -48, 44, 1, 30, M(kSteel, 9), M(kSteel, 7, Pat::Metal));
    sc.Box(-60, 32, -46, 46, 30, 32, M(kSteel, 11), M(kSteel, 8));
    const double a = sc.frame == 0 ? kPi / 4 : sc.frame * kPi / 4;
    sc.Cyl(-53, 39, 2.5, 32, 35, M(kGrey, 12), M(kGrey, 9));
    sc.Seg(-53, 39, -53 + std::cos(a) * 4, 39 + std::sin(a) * 4, 1.4, 33, 35.5,
           sc.frame == 0 ? M(kGrey, 10) : Glow(kYellow, 15), M(kGrey, 8));
    // Sandbags and barriers.
    for (int i = 0; i < 6; ++i) sc.Seg(-40 + i * 6, 47, -35.5 + i * 6, 47, 2, 0, 3, M(kBrown, 10), M(kBrown, 7));
    for (int i = 0; i < 3; ++i) {
        const int b = sc.Box(8 + i * 9, 42, 15 + i * 9, 45, 0, 4, M(kGrey, 12), M(kGrey, 11));
        sc.Paint(b, Face::Wall, 8 + i * 9, 1, 11 + i * 9, 3, M(kRed, 9));
    }
    Flag(sc, 52, 40, 34, 12, 7, M(kMagenta, 8));
}

// Biker HQ: a roadhouse of boards and corrugated iron with a garage, a
// neon sign, oil drums and a bike on its stand.
void BikerHQ(Scene& sc)
{
    Pad(sc, -60, -36, 60, 58, M(kBrown, 6, Pat::Noise));
    const int bar = sc.Box(-50, -26, 12, 26, 1, 18, M(kBrown, 8), M(kBrown, 8, Pat::Planks));
    sc.GableX(-53, -29, 15, 29, 17.5, 29, M(kSteel, 7, Pat::Metal), M(kSteel, 5));
    sc.Windows(bar, -44, -28, 2, 6, 6, 12, 0b11);
    const int door = sc.Box(-18, 25, -8, 27, 1, 13, M(kBrown, 5), M(kBrown, 4, Pat::Planks));
    sc.Paint(door, Face::Wall, -13.3, 1, -12.7, 13, M(kBrown, 2));
    // Porch roof on posts, and the sign over it.
    sc.Box(-52, 26, 12, 36, 12, 13.5, M(kSteel, 6, Pat::Metal), M(kSteel, 4));
    for (double x : {-50.0, -30.0, -4.0, 10.0}) sc.Cyl(x, 35, 1, 1, 12, M(kBrown, 9), M(kBrown, 7));
    // The garage: corrugated shed with two roller doors.
    const int garage = sc.Box(12, -30, 56, 30, 1, 22, M(kGrey, 9, Pat::Metal), M(kGrey, 8, Pat::Metal));
    sc.Hip(10, -32, 58, 32, 21.5, 28, 0.5, M(kGrey, 8, Pat::Metal), M(kGrey, 6));
    for (double x : {16.0, 36.0}) {
        sc.Paint(garage, Face::Wall, x, 1, x + 16, 16, M(kSteel, 6, Pat::Planks));
        sc.Paint(garage, Face::Wall, x, 15, x + 16, 16, M(kYellow, 10));
    }
    sc.Paint(garage, Face::Wall, 12, 18, 56, 21, M(kMagenta, 7));
    // Neon sign on the porch roof.
    const int sign = sc.Box(-42, 31, -6, 32.5, 13.5, 22, M(kGrey, 4), M(kGrey, 3));
    sc.Paint(sign, Face::Wall, -42, 13.5, -6, 22, M(kMagenta, 6));
    const bool on = sc.Shows(0b01101110);
    const int sx = sc.Sx(-24), sy = sc.Sy(32.5, 20.5);
    sc.Over([=](Canvas& c) { SignText(c, "BAR", sx, sy, static_cast<uint8_t>(on ? kYellow + 15 : kYellow + 5)); });
    // Oil drums, a fire barrel and a parked bike.
    Barrel(sc, -55, 40, kRed);
    Barrel(sc, -50, 44, kOlive);
    Barrel(sc, -56, 46, kRed);
    Barrel(sc, 40, 44, kGrey, 2.6);
    const int fx = sc.Sx(40), fy = sc.Sy(44, 6.6);
    const int f = sc.frame;
    sc.Over([=](Canvas& c) { Flame(c, fx, fy, f, 3, 5); });
    sc.Seg(16, 46, 28, 46, 1.2, 0, 3, M(kGrey, 4), M(kGrey, 3));
    sc.Seg(18, 46, 26, 46, 1.6, 2, 5, M(kMagenta, 9), M(kMagenta, 6));
    sc.Seg(26, 44, 26, 48, 0.6, 5, 6, M(kSteel, 13), M(kSteel, 10));
}

// Death Cult HQ: a stepped temple of dark stone with a skull over the
// door, bone-white pillars and braziers burning at its corners.
void DeathCultHQ(Scene& sc)
{
    Pad(sc, -60, -46, 60, 58, M(kGrey, 4, Pat::Stone));
    sc.Box(-54, -38, 54, 40, 1, 8, M(kGrey, 5, Pat::Stone), M(kGrey, 5, Pat::Stone));
    sc.Box(-44, -32, 44, 30, 8, 16, M(kGrey, 6, Pat::Stone), M(kGrey, 6, Pat::Stone));
    sc.Box(-34, -26, 34, 20, 16, 24, M(kGrey, 7, Pat::Stone), M(kGrey, 7, Pat::Stone));
    const int shrine = sc.Box(-20, -20, 20, 10, 24, 34, M(kGrey, 6), M(kGrey, 8, Pat::Stone));
    sc.Hip(-22, -22, 22, 12, 34, 44, 0.7, M(kRed, 4, Pat::Tiles), M(kRed, 3));
    // Stairs up the south face.
    for (int i = 0; i < 6; ++i)
        sc.Box(-9, 40 + i * -3.3, 9, 44 + i * -3.3, 1, 2.5 + i * 4, M(kGrey, 9), M(kGrey, 6));
    // The skull over the shrine door.
    sc.Paint(shrine, Face::Wall, -5, 24, 5, 31, M(kGrey, 2));
    sc.Paint(shrine, Face::Wall, -4, 26, 4, 33.5, M(kYellow, 13), kAll, DecalKind::Round);
    sc.Paint(shrine, Face::Wall, -2.8, 29, -0.6, 31.2, sc.Shows(kLoop) ? Glow(kRed, 13) : M(kGrey, 1),
             kAll, DecalKind::Round);
    sc.Paint(shrine, Face::Wall, 0.6, 29, 2.8, 31.2, sc.Shows(kLoop) ? Glow(kRed, 13) : M(kGrey, 1), kAll,
             DecalKind::Round);
    sc.Paint(shrine, Face::Wall, -2, 26, 2, 27, M(kGrey, 2));
    // Owner's banners down the terraces.
    for (double x : {-28.0, 22.0}) {
        const int b = sc.Box(x, 19.5, x + 6, 20.5, 9, 23, M(kMagenta, 8), M(kMagenta, 7));
        (void)b;
    }
    // Bone pillars and braziers.
    for (double x : {-50.0, 46.0}) {
        sc.Cyl(x + 2, 44, 2.2, 0, 14, M(kYellow, 13), M(kFlesh, 12));
        sc.Cyl(x + 2, 44, 3, 14, 16, M(kGrey, 4), M(kGrey, 3));
    }
    const int f = sc.frame;
    const int ax = sc.Sx(-48), bx = sc.Sx(48), fy = sc.Sy(44, 16);
    sc.Over([=](Canvas& c) {
        Flame(c, ax, fy, f, 1, 8);
        Flame(c, bx, fy, f, 2, 8);
    });
    for (double x : {-40.0, 40.0}) sc.Cone(x, -40, 4, 0, 10, M(kGrey, 5));
}

// Cyborg HQ: a steel factory dome with pipes, a stack and glowing red
// vents, an antenna turning on its roof.
void CyborgHQ(Scene& sc)
{
    Pad(sc, -60, -44, 60, 58, M(kSteel, 6, Pat::Tiles));
    const int hall = sc.Box(-52, -20, 52, 30, 1, 14, M(kSteel, 8, Pat::Metal), M(kSteel, 7, Pat::Metal));
    sc.Dome(-6, 2, 30, 10, 38, M(kSteel, 9));
    sc.Cyl(-6, 2, 31, 10, 12, M(kSteel, 11), M(kSteel, 6));
    // Glowing vents round the hall and the main gate.
    for (int i = 0; i < 6; ++i) {
        const double x = -48 + i * 17;
        sc.Paint(hall, Face::Wall, x, 6, x + 8, 9, M(kGrey, 2));
        sc.Paint(hall, Face::Wall, x + 1, 6.6, x + 7, 8.4, sc.Shows((i + sc.frame) % 3 == 0 ? kLoop : 0) ? Glow(kRed, 14) : Glow(kRed, 9));
    }
    sc.Paint(hall, Face::Wall, -14, 1, 2, 13, M(kSteel, 4, Pat::Metal));
    sc.Paint(hall, Face::Wall, -14, 12, 2, 14, M(kMagenta, 8));
    sc.Paint(hall, Face::Wall, -52, 12, -16, 14, M(kMagenta, 7));
    sc.Paint(hall, Face::Wall, 4, 12, 52, 14, M(kMagenta, 7));
    // Pipes, tanks and the stack.
    sc.Seg(30, -30, 30, 22, 2.2, 14, 18, M(kGrey, 10), M(kGrey, 8));
    sc.Seg(-50, -8, -30, -8, 2, 14, 18, M(kGrey, 10), M(kGrey, 8));
    sc.Cyl(44, -28, 8, 1, 22, M(kSteel, 10), M(kSteel, 8, Pat::Metal));
    sc.Dome(44, -28, 8, 22, 26, M(kSteel, 11));
    sc.Cyl(-44, -18, 5, 1, 40, M(kGrey, 6), M(kGrey, 7, Pat::Tiles));
    sc.Cyl(-44, -18, 5.6, 38, 40, M(kRed, 7), M(kRed, 6));
    const int sx = sc.Sx(-44), sy = sc.Sy(-18, 40);
    const int f = sc.frame;
    sc.Over([=](Canvas& c) { Smoke(c, sx, sy, f, 9, 3); });
    // The antenna on the dome.
    const double a = sc.frame == 0 ? 0 : sc.frame * kPi / 4;
    sc.Cyl(-6, 2, 1.4, 37, 42, M(kGrey, 12), M(kGrey, 9));
    sc.Seg(-6 - std::cos(a) * 7, 2 - std::sin(a) * 5, -6 + std::cos(a) * 7, 2 + std::sin(a) * 5, 1, 42, 43.5,
           M(kGrey, 13), M(kGrey, 9));
    Beacon(sc, -6, 2, 43.5, kRed, 0b10101010);
    // Loading ramp with warning stripes.
    const int ramp = sc.Box(-20, 30, 8, 44, 0, 1.5, M(kGrey, 8), M(kGrey, 6));
    for (int i = 0; i < 7; ++i) sc.Paint(ramp, Face::Top, -20 + i * 4, 42, -18 + i * 4, 44, M(kYellow, 11));
    for (double x : {-48.0, 40.0}) sc.Box(x, 36, x + 8, 44, 0, 6, M(kSteel, 10, Pat::Metal), M(kSteel, 7, Pat::Metal));
}

// Amazon HQ: thatched round huts in a palisade, a carved totem and torches.
void AmazonHQ(Scene& sc)
{
    Pad(sc, -60, -48, 60, 58, M(kOlive, 6, Pat::Noise));
    // Palisade of sharpened posts along the back and the sides.
    for (int i = 0; i < 30; ++i) {
        const double x = -58 + i * 4;
        sc.Cone(x, -44, 2.1, 13, 16, M(kBrown, 9));
        sc.Cyl(x, -44, 2, 0, 13, M(kBrown, 8), M(kBrown, 8, Pat::Logs));
    }
    for (int i = 0; i < 11; ++i)
        for (double x : {-58.0, 58.0}) {
            const double y = -40 + i * 4;
            sc.Cone(x, y, 2.1, 12, 15, M(kBrown, 9));
            sc.Cyl(x, y, 2, 0, 12, M(kBrown, 8), M(kBrown, 7));
        }
    // Great hut and two small ones.
    auto hut = [&](double x, double y, double r, double wall, double roof) {
        const int w = sc.Cyl(x, y, r, 0, wall, M(kBrown, 8), M(kBrown, 9, Pat::Logs));
        sc.Cone(x, y, r + 3, wall - 1, wall + roof, M(kBrown, 11, Pat::Thatch));
        sc.Paint(w, Face::Wall, x - 3, 0, x + 3, wall - 2, M(kBrown, 2));
        sc.Cone(x, y, 2, wall + roof - 2, wall + roof + 3, M(kMagenta, 8));
    };
    hut(-8, -14, 24, 12, 22);
    hut(-42, 18, 11, 8, 12);
    hut(36, 14, 12, 8, 13);
    // The totem with the owner's paint.
    const int totem = sc.Cyl(20, 40, 3, 0, 26, M(kBrown, 11), M(kBrown, 9, Pat::Logs));
    for (int i = 0; i < 3; ++i) sc.Paint(totem, Face::Wall, 17, 4 + i * 7, 23, 7 + i * 7, M(kMagenta, 7 + i));
    sc.Paint(totem, Face::Wall, 18, 21, 19.5, 22.5, M(kYellow, 14));
    sc.Paint(totem, Face::Wall, 20.5, 21, 22, 22.5, M(kYellow, 14));
    sc.Seg(12, 40, 28, 40, 1.2, 18, 20, M(kBrown, 10), M(kBrown, 8));
    // Fire pit with smoke, torches by the gate.
    sc.Cyl(-12, 42, 5, 0, 1.5, M(kGrey, 3), M(kGrey, 7, Pat::Stone));
    const int f = sc.frame;
    const int px = sc.Sx(-12), py = sc.Sy(42, 1.5);
    for (double x : {-28.0, 4.0}) sc.Cyl(x, 50, 1, 0, 12, M(kBrown, 8), M(kBrown, 6));
    const int t1 = sc.Sx(-28), t2 = sc.Sx(4), ty = sc.Sy(50, 12);
    sc.Over([=](Canvas& c) {
        Flame(c, px, py, f, 5, 7);
        Smoke(c, px, py - 7, f, 9, 3);
        Flame(c, t1, ty, f, 6, 5);
        Flame(c, t2, ty, f, 7, 5);
    });
    Tree(sc, 46, -22, 7, kOlive);
    Tree(sc, -44, -22, 6, kGreen);
}

// Trailer Trash HQ: a mobile home on blocks with an awning in the owner's
// colours, a satellite dish, a grill and a plastic flamingo.
void TrailerTrashHQ(Scene& sc)
{
    Pad(sc, -60, -30, 60, 58, M(kOlive, 7, Pat::Noise));
    const int home = sc.Box(-52, -20, 40, 16, 3, 20, M(kGrey, 13), M(kGrey, 13, Pat::Metal));
    sc.Hip(-53, -21, 41, 17, 20, 23, 0.8, M(kGrey, 11, Pat::Metal), M(kGrey, 9));
    sc.Paint(home, Face::Wall, -52, 9, 40, 11.5, M(kMagenta, 8));
    sc.Paint(home, Face::Wall, -52, 3, 40, 4.5, M(kGrey, 6));
    sc.Windows(home, -44, -20, 3, 6, 11, 16, 0b101);
    sc.Window(home, 20, 11, 32, 16, kLoop);
    const uint32_t tv = sc.frame & 1 ? kAll : 0;
    sc.Paint(home, Face::Wall, 22, 12, 26, 15, Glow(kCyan, 13), tv);
    sc.Paint(home, Face::Wall, -10, 4, -2, 17, M(kBrown, 8));
    sc.Paint(home, Face::Wall, -9, 12, -3, 16, M(kCyan, 7));
    for (double x : {-46.0, -20.0, 10.0, 34.0}) sc.Box(x - 2, 14, x + 2, 17, 0, 3, M(kGrey, 8), M(kGrey, 6, Pat::Brick));
    // Awning with owner's stripes, on poles, and the steps.
    sc.Box(-30, 16, 12, 32, 15, 16.5, M(kMagenta, 8, Pat::Awning), M(kMagenta, 6, Pat::Awning));
    for (double x : {-29.0, 11.0}) sc.Cyl(x, 31, 0.8, 0, 15, M(kGrey, 12), M(kGrey, 10));
    sc.Box(-11, 16, -1, 20, 0, 2, M(kGrey, 10), M(kGrey, 7));
    // Satellite dish on the roof.
    Dish(sc, 28, -10, 23, 7, -kPi * 0.75);
    // Grill with smoke, lawn chairs, flamingo, tyre.
    sc.Cyl(30, 40, 3.5, 4, 7, M(kGrey, 3), M(kGrey, 4));
    sc.Cyl(30, 40, 0.7, 0, 4, M(kGrey, 8), M(kGrey, 6));
    const int f = sc.frame;
    const int gx = sc.Sx(30), gy = sc.Sy(40, 7);
    sc.Over([=](Canvas& c) { Smoke(c, gx, gy, f, 9, 4); });
    for (double x : {-22.0, -12.0}) {
        sc.Box(x - 3, 38, x + 3, 44, 2, 3, M(kGreen, 11), M(kGreen, 8));
        sc.Box(x - 3, 36, x + 3, 38, 2, 7, M(kGreen, 11), M(kGreen, 9));
    }
    sc.Cyl(-44, 46, 0.5, 0, 6, M(kGrey, 9), M(kGrey, 8));
    sc.Dome(-44, 46, 2.4, 6, 9, M(kRed, 12));
    sc.Seg(-44, 46, -42, 42, 0.7, 9, 13, M(kRed, 12), M(kRed, 11));
    sc.Cyl(48, 26, 5, 0, 2.5, M(kGrey, 3), M(kGrey, 3));
    sc.Cyl(48, 26, 2, 0, 2.6, M(kOlive, 6), M(kOlive, 6));
    Barrel(sc, 52, 44, kSteel);
}

// Supply depot: a warehouse with a loading bay, fuel tanks, crates and a
// turning warning light.
void SupplyDepot(Scene& sc)
{
    Pad(sc, -60, -44, 60, 58, M(kGrey, 8, Pat::Concrete));
    const int shed = sc.Box(-50, -30, 22, 24, 1, 22, M(kSteel, 8, Pat::Metal), M(kSteel, 8, Pat::Metal));
    sc.GableX(-52, -32, 24, 26, 21.5, 32, M(kSteel, 7, Pat::Metal), M(kSteel, 5));
    for (double x : {-44.0, -14.0}) {
        sc.Paint(shed, Face::Wall, x, 1, x + 22, 16, M(kGrey, 5, Pat::Planks));
        sc.Paint(shed, Face::Wall, x, 15, x + 22, 16.5, M(kYellow, 10));
    }
    sc.Paint(shed, Face::Wall, -50, 18, 22, 21, M(kMagenta, 7));
    // Dock in front and the fuel tanks.
    const int dock = sc.Box(-48, 24, 20, 34, 0, 5, M(kGrey, 10, Pat::Concrete), M(kGrey, 7));
    for (int i = 0; i < 9; ++i) sc.Paint(dock, Face::Wall, -48 + i * 8, 0.5, -45 + i * 8, 4.5, M(kYellow, 11));
    for (double y : {-24.0, 2.0}) {
        const int tank = sc.Cyl(42, y, 11, 1, 18, M(kGrey, 12), M(kGrey, 11));
        sc.Paint(tank, Face::Top, 39, y - 3, 45, y + 3, M(kGrey, 8), kAll, DecalKind::Round);
        sc.Paint(tank, Face::Wall, 31, 10, 53, 13, M(kMagenta, 8));
        sc.Paint(tank, Face::Wall, 31, 3, 53, 4, M(kRed, 8));
    }
    sc.Seg(31, 20, 31, -24, 1.2, 1, 4, M(kGrey, 10), M(kGrey, 8));
    Crate(sc, -52, 42, 4);
    Crate(sc, -43, 44, 4);
    Crate(sc, -48, 41, 3.5, 6.4);
    Crate(sc, 0, 44, 4.5);
    Barrel(sc, 16, 44, kRed);
    Barrel(sc, 21, 47, kRed);
    Barrel(sc, 26, 44, kOlive);
    // Turning beacon on the ridge.
    const bool lit = sc.Shows(kLoop);
    sc.Cyl(-14, -3, 2, 31, 33, M(kGrey, 8), M(kGrey, 6));
    sc.Dome(-14, -3, 2, 33, 35.5, lit ? Glow(kOrange, 11) : M(kOrange, 6));
    if (lit) {
        const double a = sc.frame * kPi / 4;
        sc.Seg(-14, -3, -14 + std::cos(a) * 3.2, -3 + std::sin(a) * 3.2, 1, 34.5, 35.8, Glow(kYellow, 15), Glow(kYellow, 14));
    }
}

// Hunting cabin: a log cabin with a stone chimney, a woodpile and smoke.
void Cabin(Scene& sc)
{
    Pad(sc, -44, -28, 44, 42, M(kBrown, 6, Pat::Noise));
    const int cabin = sc.Box(-34, -18, 30, 20, 1, 15, M(kBrown, 8), M(kBrown, 8, Pat::Logs));
    sc.GableX(-37, -22, 33, 24, 14.5, 27, M(kBrown, 5, Pat::Shingles), M(kBrown, 4));
    sc.Windows(cabin, -26, 18, 2, 6, 6, 11, 0b11);
    const int door = sc.Box(-5, 19, 4, 21, 1, 12, M(kBrown, 5), M(kBrown, 5, Pat::Planks));
    sc.Paint(door, Face::Wall, 2, 6, 3, 7, M(kYellow, 12));
    // Owner's pennant over the door, antlers.
    sc.Box(-8, 22.5, 7, 23.5, 12, 14.5, M(kMagenta, 8), M(kMagenta, 7));
    sc.Seg(-3, 24, -6, 23, 0.5, 15, 16, M(kYellow, 13), M(kYellow, 12));
    sc.Seg(2, 24, 5, 23, 0.5, 15, 16, M(kYellow, 13), M(kYellow, 12));
    const int chimney = sc.Box(20, -12, 27, -4, 1, 30, M(kGrey, 4), M(kGrey, 7, Pat::Stone));
    (void)chimney;
    const int f = sc.frame;
    const int cx = sc.Sx(23.5), cy = sc.Sy(-8, 30);
    sc.Over([=](Canvas& c) { Smoke(c, cx, cy, f, 9, 4); });
    // Woodpile and chopping block, ammunition boxes.
    for (int i = 0; i < 4; ++i) sc.Seg(-40, 24 + i * 3, -28, 24 + i * 3, 1.5, 0, 3 + (i & 1), M(kBrown, 10), M(kBrown, 7, Pat::Logs));
    sc.Cyl(20, 32, 3, 0, 4, M(kBrown, 11), M(kBrown, 7, Pat::Logs));
    sc.Box(26, 27, 36, 33, 0, 4, M(kOlive, 8), M(kOlive, 6));
    sc.Box(27, 27, 35, 33, 4, 5, M(kOlive, 9), M(kOlive, 7));
    Tree(sc, 38, -14, 7, kGreen);
}

// Field hospital: a white building with a red cross on the roof, an
// ambulance bay and a blinking light.
void Hospital(Scene& sc)
{
    Pad(sc, -60, -40, 60, 58, M(kGrey, 10, Pat::Concrete));
    const int ward = sc.Box(-50, -30, 34, 24, 1, 18, M(kGrey, 14), M(kGrey, 14));
    const int roof = sc.Box(-51, -31, 35, 25, 18, 19.5, M(kGrey, 12, Pat::Tiles), M(kGrey, 10));
    sc.Paint(roof, Face::Top, -22, -22, 6, 14, M(kGrey, 15));
    sc.Paint(roof, Face::Top, -12, -18, -4, 10, M(kRed, 10));
    sc.Paint(roof, Face::Top, -18, -8, 2, 0, M(kRed, 10));
    sc.Windows(ward, -44, -24, 3, 5, 7, 13, 0b001);
    sc.Windows(ward, 10, 28, 3, 5, 7, 13, 0b010);
    sc.Paint(ward, Face::Wall, -50, 15, 34, 17, M(kMagenta, 8));
    // Entrance with its canopy.
    sc.Paint(ward, Face::Wall, -14, 1, 2, 11, M(kCyan, 6));
    sc.Paint(ward, Face::Wall, -6.3, 1, -5.7, 11, M(kGrey, 6));
    sc.Box(-18, 24, 6, 36, 11, 12.5, M(kGrey, 13), M(kRed, 9));
    for (double x : {-17.0, 5.0}) sc.Cyl(x, 35, 0.9, 1, 11, M(kGrey, 12), M(kGrey, 10));
    // Tent wing, and an ambulance under way.
    sc.GableY(36, -24, 58, 20, 6, 16, M(kOlive, 9, Pat::Planks), M(kOlive, 7));
    const int tentEnd = sc.Box(36, 19, 58, 20, 0, 6, M(kOlive, 8), M(kOlive, 7));
    sc.Paint(tentEnd, Face::Wall, 44, 0, 50, 6, M(kOlive, 3));
    const int van = sc.Box(-46, 36, -30, 46, 1, 9, M(kGrey, 14), M(kGrey, 13));
    sc.Paint(van, Face::Top, -42, 38, -36, 44, M(kRed, 10));
    sc.Paint(van, Face::Wall, -46, 4, -30, 5.5, M(kRed, 10));
    sc.Box(-30, 37, -25, 45, 1, 6, M(kGrey, 13), M(kCyan, 8));
    Beacon(sc, -40, 40, 9, kRed, 0b01010100);
    Beacon(sc, -36, 40, 9, kBlue, 0b10101000);
    // The blinking tower light.
    sc.Cyl(28, -20, 1, 19.5, 30, M(kGrey, 11), M(kGrey, 9));
    Beacon(sc, 28, -20, 30, kRed, 0b00110110);
}

// Concrete bunker: a low pillbox behind sandbags with gun slits, a
// radio mast and camouflage paint.
void Bunker(Scene& sc)
{
    Pad(sc, -58, -40, 58, 56, M(kOlive, 5, Pat::Noise));
    const int body = sc.Hip(-42, -28, 42, 32, 14, 22, 0.45, M(kGrey, 9, Pat::Concrete), M(kGrey, 8));
    const int walls = sc.Box(-40, -26, 40, 30, 1, 14.2, M(kGrey, 9), M(kGrey, 8, Pat::Concrete));
    (void)body;
    for (int i = 0; i < 4; ++i) {
        const double x = -34 + i * 20;
        sc.Paint(walls, Face::Wall, x, 7, x + 10, 10, M(kGrey, 1));
        sc.Paint(walls, Face::Wall, x + 1, 7.6, x + 9, 9.4, Glow(kYellow, 12), (0b10010010u << i) & kLoop);
    }
    sc.Paint(walls, Face::Wall, -40, 2, 40, 4, M(kMagenta, 7));
    Flag(sc, -48, 36, 28, 10, 6, M(kMagenta, 8));
    // Camouflage blotches on the roof.
    for (int i = 0; i < 9; ++i) {
        const double x = -34 + Hash(i, 1, 51) * 60, y = -20 + Hash(i, 2, 51) * 40;
        sc.Paint(body, Face::Top, x, y, x + 8 + Hash(i, 3, 51) * 8, y + 6 + Hash(i, 4, 51) * 6,
                 M(i & 1 ? kOlive : kBrown, 7), kAll, DecalKind::Round);
    }
    // Entrance trench with steps, sandbag walls.
    sc.Box(-8, 30, 8, 42, 0, 1.2, M(kGrey, 4), M(kGrey, 3));
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i) {
            for (double side : {-1.0, 1.0}) {
                const double x = side * (14 + i * 5);
                sc.Seg(x - 2, 44 - row * 0.5, x + 2, 44 - row * 0.5, 2.1, row * 2.2, 2.6 + row * 2.2, M(kBrown, 10),
                       M(kBrown, 8));
            }
        }
    sc.Cyl(30, -16, 0.8, 20, 40, M(kGrey, 11), M(kGrey, 9));
    Beacon(sc, 30, -16, 40, kRed, 0b01000100);
    sc.Seg(-28, -10, -20, -10, 1.6, 18, 21, M(kGrey, 7), M(kGrey, 5));
    sc.Cyl(-30, -10, 3, 17, 22, M(kGrey, 6), M(kGrey, 5));
}

// Sensor array: a radar dish turning on a lattice mast over an equipment hut.
void SensorArray(Scene& sc)
{
    Pad(sc, -44, -30, 44, 42, M(kGrey, 9, Pat::Concrete));
    const int hut = sc.Box(-36, -6, 4, 26, 1, 13, M(kSteel, 9, Pat::Metal), M(kSteel, 8, Pat::Metal));
    sc.Paint(hut, Face::Wall, -30, 1, -22, 11, M(kSteel, 5));
    sc.Windows(hut, -14, -2, 2, 4, 5, 9, 0b11);
    sc.Paint(hut, Face::Wall, -36, 10.5, 4, 12.5, M(kMagenta, 7));
    sc.Box(-30, 2, -20, 12, 13, 16, M(kGrey, 8, Pat::Metal), M(kGrey, 6));
    // The lattice mast: four legs, braces, a platform and the antenna.
    for (double dx : {-4.0, 4.0})
        for (double dy : {-4.0, 4.0}) sc.Cyl(22 + dx, 6 + dy, 0.8, 0, 26, M(kGrey, 11), M(kGrey, 9));
    for (int i = 0; i < 4; ++i) {
        const double z = 5 + i * 6;
        sc.Box(18, 9.6, 26, 10.4, z, z + 0.8, M(kGrey, 10), M(kGrey, 8));
    }
    sc.Box(16, 0, 28, 12, 26, 28, M(kGrey, 10, Pat::Metal), M(kGrey, 7));
    const double a = sc.frame == 0 ? kPi * 0.1 : (sc.frame - 1) * kPi / 4;
    const double ca = std::cos(a), sa = std::sin(a);
    sc.Cyl(22, 6, 1.6, 28, 31, M(kGrey, 9), M(kGrey, 7));
    sc.Seg(22 - ca * 15, 6 - sa * 9, 22 + ca * 15, 6 + sa * 9, 1.8, 31, 37, M(kGrey, 13), M(kGrey, 11));
    sc.Seg(22 - ca * 13, 6 - sa * 8, 22 + ca * 13, 6 + sa * 8, 0.8, 37, 38, M(kMagenta, 9), M(kMagenta, 7));
    sc.Seg(22, 6, 22 - sa * 4, 6 + ca * 3, 0.7, 31, 34, M(kSteel, 12), M(kSteel, 9));
        sc.Cyl(32, 30, 4, 0, 6, M(kGrey, 7), M(kGrey, 6));
    Beacon(sc, 32, 30, 6, kGreen, 0b10101010);
}

// Spy satellite uplink: a large dish tipped to the sky, a control cabin
// and an antenna sending its signal.
void Uplink(Scene& sc)
{
    Pad(sc, -44, -30, 44, 42, M(kSteel, 8, Pat::Concrete));
    const int cab = sc.Box(-38, 8, -6, 30, 1, 12, M(kGrey, 11), M(kGrey, 12));
    sc.Windows(cab, -32, -12, 2, 6, 5, 10, 0b11);
    sc.Paint(cab, Face::Wall, -38, 10, -6, 11.5, M(kMagenta, 8));
    // The big dish on its pedestal.
    sc.Cyl(12, -2, 6, 1, 10, M(kGrey, 10), M(kGrey, 8, Pat::Concrete));
    sc.Cyl(12, -2, 2.2, 10, 16, M(kGrey, 8), M(kGrey, 7));
    const int bowl = sc.Dome(12, -6, 19, 16, 22, M(kGrey, 14));
    sc.Paint(bowl, Face::Top, -1, -19, 25, 7, M(kGrey, 12), kAll, DecalKind::Round);
    sc.Paint(bowl, Face::Top, 4, -14, 20, 2, M(kGrey, 11), kAll, DecalKind::Round);
    sc.Paint(bowl, Face::Top, -7, -25, 31, 13, M(kMagenta, 8), kAll, DecalKind::Round);
    sc.Paint(bowl, Face::Top, -5, -23, 29, 11, M(kGrey, 14), kAll, DecalKind::Round);
    for (double a : {0.5, 2.6, 4.7}) sc.Seg(12 + std::cos(a) * 15, -6 + std::sin(a) * 15, 12, -6, 0.5, 22, 28, M(kGrey, 9), M(kGrey, 8));
    sc.Dome(12, -6, 2, 28, 31, M(kGrey, 12));
    // The antenna and the signal rings rising from it.
    sc.Cyl(-30, -16, 0.9, 0, 34, M(kGrey, 11), M(kGrey, 9));
    Beacon(sc, -30, -16, 34, kCyan, kLoop);
    const int ax = sc.Sx(-30), ay = sc.Sy(-16, 36);
    const int f = sc.frame;
    sc.Over([=](Canvas& c) {
        if (f == 0) return;
        const int r = 2 + ((f - 1) % 4) * 3;
        for (int i = -r; i <= r; ++i) {
            const int dy = static_cast<int>(std::lround(std::sqrt(std::max(0, r * r - i * i)) * 0.5));
            c.Put(ax + i, ay - dy, static_cast<uint8_t>(kCyan + 14 - (f - 1) % 4 * 2));
        }
    });
}

// Nano mine: a headframe with a turning wheel over the shaft, an ore bin,
// a conveyor and a pile of glittering ore.
void NanoMine(Scene& sc)
{
    Pad(sc, -60, -44, 60, 58, M(kBrown, 5, Pat::Noise));
    const int house = sc.Box(-50, -16, -6, 26, 1, 16, M(kGrey, 9), M(kSteel, 8, Pat::Metal));
    sc.GableX(-52, -18, -4, 28, 15.5, 24, M(kSteel, 6, Pat::Metal), M(kSteel, 4));
    sc.Windows(house, -44, -14, 3, 5, 6, 11, 0b110);
    sc.Paint(house, Face::Wall, -50, 1, -6, 3, M(kMagenta, 8));
    // Headframe: two legs and a brace, the wheel on top.
    sc.Seg(14, -30, 14, 8, 1.3, 0, 42, M(kGrey, 9), M(kGrey, 8));
    sc.Seg(34, -30, 34, 8, 1.3, 0, 42, M(kGrey, 9), M(kGrey, 8));
    sc.Seg(14, -12, 34, -12, 1.3, 40, 42, M(kGrey, 10), M(kGrey, 8));
    const int wheel = sc.Box(20, -13, 28, -11, 30, 44, M(kGrey, 8), M(kGrey, 4));
    const double a = sc.frame == 0 ? 0 : sc.frame * kPi / 8;
    for (int i = 0; i < 3; ++i) {
        const double t = a + i * kPi / 3;
        const double z = 37 + std::sin(t) * 6, x = 24 + std::cos(t) * 3.8;
        sc.Paint(wheel, Face::Wall, x - 0.5, z - 0.5, x + 0.5, z + 0.5, M(kGrey, 12));
        sc.Paint(wheel, Face::Wall, 48 - x - 0.5, 74 - z - 0.5, 48 - x + 0.5, 74 - z + 0.5, M(kGrey, 12));
    }
    sc.Paint(wheel, Face::Wall, 23.3, 36.3, 24.7, 37.7, M(kMagenta, 9));
    sc.Box(16, -4, 32, 10, 0, 4, M(kGrey, 3), M(kGrey, 6, Pat::Concrete));
    // Ore bin, conveyor and the ore pile.
    const int bin = sc.Box(40, -10, 56, 12, 8, 20, M(kSteel, 5), M(kSteel, 8, Pat::Metal));
    sc.Paint(bin, Face::Wall, 40, 15, 56, 18, M(kMagenta, 8));
    for (double x : {41.0, 55.0}) sc.Cyl(x, 11, 0.9, 0, 8, M(kGrey, 10), M(kGrey, 8));
    sc.Seg(30, 4, 42, 4, 2, 14, 16, M(kGrey, 6, Pat::Metal), M(kGrey, 5));
    const int pile = sc.Cone(44, 36, 13, 0, 10, M(kCyan, 7, Pat::Noise));
    for (int i = 0; i < 8; ++i) {
        const double x = 36 + Hash(i, 7, 61) * 16, y = 30 + Hash(i, 8, 61) * 12;
        const bool glint = ((i + sc.frame) % 4) == 0 && sc.frame > 0;
        sc.Paint(pile, Face::Top, x, y, x + 1.5, y + 1.5, glint ? Glow(kCyan, 15) : M(kCyan, 11));
    }
    // A cart on rails.
    sc.Seg(-20, 42, 20, 42, 0.4, 0, 0.8, M(kSteel, 10), M(kSteel, 8));
    sc.Seg(-20, 46, 20, 46, 0.4, 0, 0.8, M(kSteel, 10), M(kSteel, 8));
    const double cart = sc.frame == 0 ? -6 : std::sin(sc.frame * kPi / 4 + 0.4) * 8;
    sc.Box(cart - 5, 40, cart + 5, 48, 1, 6, M(kCyan, 9, Pat::Noise), M(kBrown, 6, Pat::Planks));
    Beacon(sc, 24, -12, 44, kYellow, 0b10101010);
}

// Casino: a glittering hall with a marquee of chasing lights, a big sign
// and palm trees.
void Casino(Scene& sc)
{
    Pad(sc, -60, -44, 60, 58, M(kGrey, 11, Pat::Tiles));
    const int hall = sc.Box(-50, -34, 50, 22, 1, 26, M(kRed, 5), M(kRed, 5));
    sc.Box(-52, -36, 52, 24, 26, 28, M(kRed, 6, Pat::Tiles), M(kYellow, 9));
    sc.Box(-52, -36, 52, -34, 28, 30, M(kYellow, 11), M(kYellow, 8));
    sc.Box(-52, 22, 52, 24, 28, 30, M(kYellow, 11), M(kYellow, 8));
    sc.Dome(0, -8, 22, 28, 40, M(kYellow, 9));
    sc.Cone(0, -8, 3, 39, 46, M(kYellow, 12));
    sc.Windows(hall, -44, -22, 3, 4, 14, 22, 0b111);
    sc.Windows(hall, 22, 44, 3, 4, 14, 22, 0b111);
    // Marquee over the doors: chasing bulbs.
    const int marquee = sc.Box(-26, 22, 26, 34, 12, 16, M(kMagenta, 8), M(kMagenta, 6));
    for (double x : {-24.0, 24.0}) sc.Cyl(x, 32, 1.2, 1, 12, M(kYellow, 12), M(kYellow, 10));
    for (int i = 0; i < 26; ++i) {
        const double x = -25 + i * 2;
        const bool on = sc.frame > 0 && (i + sc.frame) % 3 == 0;
        sc.Paint(marquee, Face::Wall, x, 14.4, x + 1, 15.4, on ? Glow(kYellow, 15) : M(kYellow, 7));
        sc.Paint(marquee, Face::Wall, x, 12.4, x + 1, 13.4, (sc.frame > 0 && (i + sc.frame) % 3 == 1) ? Glow(kYellow, 15) : M(kYellow, 7));
    }
    sc.Paint(hall, Face::Wall, -18, 1, 18, 11, M(kCyan, 5));
    for (int i = 0; i < 4; ++i) sc.Paint(hall, Face::Wall, -18 + i * 9, 1, -17.4 + i * 9, 11, M(kYellow, 11));
    // The tall sign with its name.
    sc.Cyl(-40, 36, 1.4, 0, 30, M(kGrey, 10), M(kGrey, 8));
    const int sign = sc.Box(-50, 35, -30, 37, 30, 44, M(kRed, 8), M(kRed, 8));
    sc.Paint(sign, Face::Wall, -50, 30, -30, 44, M(kGrey, 2));
    const int f = sc.frame;
    const int sx = sc.Sx(-40), sy = sc.Sy(37, 42);
    sc.Over([=](Canvas& c) {
        SignText(c, "CASINO", sx, sy, static_cast<uint8_t>(f > 0 && f % 2 ? kYellow + 15 : kRed + 13));
        SignText(c, "$$$", sx, sy + 6, static_cast<uint8_t>(f > 0 && f % 2 == 0 ? kGreen + 14 : kYellow + 10));
    });
    for (double x : {36.0, 52.0}) {
        sc.Cyl(x, 42, 1.2, 0, 20, M(kBrown, 9), M(kBrown, 8));
        for (int k = 0; k < 5; ++k) {
            const double t = k * 2 * kPi / 5 + 0.3;
            sc.Seg(x, 42, x + std::cos(t) * 8, 42 + std::sin(t) * 6, 1.6, 18, 20, M(kGreen, 9), M(kGreen, 6));
        }
    }
}

// Tourist trap: a gift shop under a giant dinosaur, a billboard and a
// flashing sign.
void TouristTrap(Scene& sc)
{
    Pad(sc, -60, -40, 60, 58, M(kYellow, 6, Pat::Noise));
    const int shop = sc.Box(-54, -4, 0, 30, 1, 14, M(kOrange, 8), M(kOrange, 9, Pat::Planks));
    sc.GableX(-56, -6, 2, 32, 13.5, 21, M(kRed, 6, Pat::Shingles), M(kRed, 4));
    sc.Windows(shop, -48, -8, 3, 7, 4, 10, 0b111);
    sc.Box(-56, 30, 2, 38, 9, 10.5, M(kMagenta, 8, Pat::Awning), M(kMagenta, 6, Pat::Awning));
    // The dinosaur: body, tail, long neck and head.
    const Mat skin = M(kGreen, 8, Pat::Noise);
    for (double x : {12.0, 30.0})
        for (double y : {-4.0, 10.0}) sc.Cyl(x, y, 3.2, 0, 14, skin, M(kGreen, 7));
    sc.Dome(22, 3, 16, 10, 26, skin);
    sc.Seg(34, 6, 56, 16, 3.5, 8, 16, skin, M(kGreen, 7));
    sc.Seg(12, -2, 4, -22, 3.5, 22, 38, skin, M(kGreen, 7));
    const int head = sc.Box(-2, -30, 10, -20, 34, 42, skin, M(kGreen, 8));
    sc.Paint(head, Face::Wall, 0, 38, 3, 40, M(kGrey, 15));
    sc.Paint(head, Face::Wall, 0.8, 38.5, 2, 39.5, M(kGrey, 1));
    sc.Paint(head, Face::Wall, -2, 34, 10, 35, M(kGrey, 14));
    for (int i = 0; i < 5; ++i) sc.Cone(14 + i * 5, 3, 2.5, 24 - std::abs(i - 2) * 1.5, 29 - std::abs(i - 2) * 1.5, M(kMagenta, 8));
    // Billboard and sign.
    for (double x : {-44.0, -24.0}) sc.Cyl(x, 46, 1, 0, 10, M(kBrown, 8), M(kBrown, 7));
    const int board = sc.Box(-50, 45, -18, 47, 10, 22, M(kGrey, 12), M(kGrey, 14));
    sc.Paint(board, Face::Wall, -49, 11, -19, 21, M(kBlue, 9));
    sc.Paint(board, Face::Wall, -49, 11, -19, 13, M(kGreen, 7));
    const int f = sc.frame;
    const int bx = sc.Sx(-34), by = sc.Sy(47, 20);
    sc.Over([=](Canvas& c) {
        SignText(c, "GIFTS", bx, by, static_cast<uint8_t>(f == 0 ? kGrey + 9 : ((f / 2) % 2 == 0 ? kYellow + 15 : kGrey + 15)));
        if (f > 0 && f % 2) SignText(c, "*", bx + 12, by + 6, static_cast<uint8_t>(kYellow + 15));
    });
    Barrel(sc, 6, 44, kBlue, 2);
    Tree(sc, 46, -26, 7, kOlive);
}

// Diner: a chrome railroad car diner with a neon sign and parked cars.
void Diner(Scene& sc)
{
    Pad(sc, -60, -40, 60, 58, M(kGrey, 6, Pat::Noise));
    const int car = sc.Box(-48, -18, 40, 18, 1, 16, M(kGrey, 13), M(kSteel, 12, Pat::Metal));
    const int roof = sc.GableX(-49, -20, 41, 20, 15, 21, M(kSteel, 12), M(kSteel, 9));
    (void)roof;
    sc.Paint(car, Face::Wall, -48, 4, 40, 6, M(kMagenta, 8));
    sc.Paint(car, Face::Wall, -48, 12, 40, 13, M(kMagenta, 8));
    for (int i = 0; i < 8; ++i) sc.Window(car, -44 + i * 10, 6.8, -37 + i * 10, 11.5, (i % 3 == 1) ? kLoop : 0);
    const int vestibule = sc.Box(-12, 18, 4, 26, 1, 14, M(kSteel, 11), M(kSteel, 10, Pat::Metal));
    sc.Paint(vestibule, Face::Wall, -8, 1, 0, 11, M(kCyan, 6));
    // Neon sign on a pole.
    sc.Cyl(30, 34, 1, 0, 24, M(kGrey, 11), M(kGrey, 9));
    const int sign = sc.Box(22, 33, 38, 35, 22, 32, M(kGrey, 3), M(kGrey, 3));
    (void)sign;
    const int f = sc.frame;
    const int sx = sc.Sx(30), sy = sc.Sy(35, 30);
    sc.Over([=](Canvas& c) {
        SignText(c, "EAT", sx, sy, static_cast<uint8_t>(f == 0 ? kRed + 6 : (f % 4 == 3 ? kRed + 8 : kRed + 15)));
        c.Line(sx - 6, sy + 7, sx + 6, sy + 7, static_cast<uint8_t>(f > 0 && f % 2 ? kCyan + 15 : kCyan + 7));
    });
    // Two parked cars.
    for (int i = 0; i < 2; ++i) {
        const double x = -44 + i * 22;
        sc.Box(x, 36, x + 14, 44, 1, 5, M(i ? kBlue : kRed, 9), M(i ? kBlue : kRed, 7));
        sc.Box(x + 3, 37, x + 10, 43, 5, 8, M(i ? kBlue : kRed, 11), M(kCyan, 8));
    }
    Barrel(sc, 48, 22, kGreen, 2.2);
}

// Tavern: a two-storey timber inn with a hanging sign, lanterns and a
// smoking chimney.
void Tavern(Scene& sc)
{
    Pad(sc, -60, -40, 60, 58, M(kBrown, 7, Pat::Noise));
    const int inn = sc.Box(-46, -26, 42, 26, 1, 26, M(kBrown, 8), M(kBrown, 9, Pat::Planks));
    sc.GableX(-49, -30, 45, 30, 25.5, 40, M(kBrown, 5, Pat::Shingles), M(kBrown, 3));
    sc.Paint(inn, Face::Wall, -46, 1, 42, 10, M(kGrey, 7, Pat::Stone));
    sc.Windows(inn, -40, -20, 2, 6, 3, 8, 0b11);
    sc.Windows(inn, 18, 36, 2, 6, 3, 8, 0b11);
    sc.Windows(inn, -40, 36, 5, 6, 15, 21, 0b0101);
    sc.Paint(inn, Face::Wall, -46, 12, 42, 13.5, M(kMagenta, 7));
    const int door = sc.Box(-8, 25, 6, 28, 1, 11, M(kBrown, 4), M(kBrown, 5, Pat::Planks));
    sc.Paint(door, Face::Wall, -1.3, 1, -0.7, 11, M(kBrown, 2));
    // Sign on its bracket with a tankard.
    sc.Seg(10, 28, 20, 28, 0.5, 17, 18, M(kGrey, 4), M(kGrey, 3));
    const int sign = sc.Box(12, 27.5, 20, 28.5, 10, 16.5, M(kMagenta, 8), M(kMagenta, 8));
    sc.Paint(sign, Face::Wall, 14.5, 11, 17.5, 15, M(kYellow, 12));
    sc.Paint(sign, Face::Wall, 15, 14, 17, 15, M(kGrey, 15));
    // Chimney and lanterns.
    sc.Box(28, -18, 36, -10, 1, 44, M(kGrey, 3), M(kGrey, 7, Pat::Stone));
    const int f = sc.frame;
    const int cx = sc.Sx(32), cy = sc.Sy(-14, 44);
    sc.Over([=](Canvas& c) { Smoke(c, cx, cy, f, 9, 4); });
    for (double x : {-14.0, 10.0}) {
        const bool lit = sc.frame > 0 && Hash(sc.frame, static_cast<int>(x), 71) > 0.25;
        sc.Box(x - 1.2, 27, x + 1.2, 29, 12, 15, lit ? Glow(kYellow, 14) : M(kYellow, 6), lit ? Glow(kOrange, 13) : M(kYellow, 5));
    }
    // Hitching rail, water trough, barrels.
    sc.Seg(-44, 40, -20, 40, 0.7, 5, 6.5, M(kBrown, 10), M(kBrown, 8));
    for (double x : {-44.0, -20.0}) sc.Cyl(x, 40, 0.9, 0, 6, M(kBrown, 9), M(kBrown, 7));
    const int trough = sc.Box(-40, 44, -26, 48, 0, 3, M(kBlue, 7), M(kBrown, 8, Pat::Planks));
    sc.Paint(trough, Face::Top, -40, 44, -26, 44.8, M(kBrown, 9));
    Barrel(sc, 30, 40, kBrown);
    Barrel(sc, 36, 44, kBrown);
    Barrel(sc, 40, 38, kBrown);
}

// Motel: a long row of rooms with doors, a pool and a "VACANCY" sign.
void Motel(Scene& sc)
{
    Pad(sc, -60, -42, 60, 58, M(kGrey, 9, Pat::Concrete));
    const int row = sc.Box(-56, -32, 38, -4, 1, 18, M(kGrey, 12), M(kFlesh, 10));
    sc.Hip(-58, -34, 40, -2, 17.5, 24, 0.5, M(kRed, 6, Pat::Shingles), M(kRed, 4));
    for (int i = 0; i < 8; ++i) {
        const double x = -52 + i * 11.5;
        sc.Paint(row, Face::Wall, x, 1, x + 4, 11, M(kMagenta, 7 + (i & 1)));
        sc.Paint(row, Face::Wall, x + 3, 5.5, x + 3.6, 6.3, M(kYellow, 13));
        sc.Window(row, x + 5.5, 5, x + 9.5, 10, (i % 3 == 0) ? kLoop : 0);
    }
    // The office with its sign.
    const int office = sc.Box(38, -32, 56, 4, 1, 15, M(kGrey, 12), M(kCyan, 7));
    sc.Hip(37, -33, 57, 5, 14.5, 20, 0.5, M(kRed, 6, Pat::Shingles), M(kRed, 4));
    sc.Paint(office, Face::Wall, 40, 4, 54, 12, M(kCyan, 8));
    sc.Cyl(50, 28, 1.2, 0, 26, M(kGrey, 10), M(kGrey, 8));
    const int sign = sc.Box(38, 27, 60, 29, 26, 40, M(kGrey, 3), M(kGrey, 3));
    (void)sign;
    const int f = sc.frame;
    const int sx = sc.Sx(49), sy = sc.Sy(29, 38.5);
    sc.Over([=](Canvas& c) {
        SignText(c, "MOTEL", sx, sy, static_cast<uint8_t>(f == 0 ? kRed + 7 : kRed + 14));
        SignText(c, "VACANCY", sx, sy + 7, static_cast<uint8_t>(f > 0 && f % 4 < 2 ? kGreen + 15 : kGreen + 4));
    });
    // Pool with its deck and loungers.
    const int pool = sc.Box(-40, 18, 10, 42, 0, 1.5, M(kGrey, 13), M(kGrey, 10));
    sc.Paint(pool, Face::Top, -36, 22, 6, 38, M(kCyan, 8));
    sc.Paint(pool, Face::Top, -34, 24 + (f % 4), 4, 25 + (f % 4), M(kCyan, 11));
    sc.Paint(pool, Face::Top, -30, 31 - (f % 3), -8, 32 - (f % 3), M(kCyan, 10));
    for (double x : {-52.0, -48.0}) sc.Box(x, 24, x + 2.5, 34, 1, 2.5, M(kMagenta, 10), M(kMagenta, 8));
    sc.Box(18, 36, 30, 44, 1, 5, M(kGreen, 9), M(kGreen, 7));
    sc.Box(21, 37, 28, 43, 5, 8, M(kGreen, 11), M(kCyan, 8));
}

// Junkyard: a fenced yard of wrecked cars with a crane swinging its magnet.
void Junkyard(Scene& sc)
{
    Pad(sc, -60, -46, 60, 58, M(kBrown, 5, Pat::Noise));
    // Fence of corrugated sheets, gate at the front.
    sc.Box(-58, -46, 58, -44, 0, 12, M(kGrey, 8), M(kSteel, 7, Pat::Metal));
    sc.Box(-58, -44, -56, 50, 0, 12, M(kGrey, 8), M(kSteel, 7, Pat::Metal));
    sc.Box(56, -44, 58, 50, 0, 12, M(kGrey, 8), M(kSteel, 7, Pat::Metal));
    const int left = sc.Box(-58, 48, -14, 50, 0, 12, M(kGrey, 8), M(kSteel, 7, Pat::Metal));
    const int right = sc.Box(14, 48, 58, 50, 0, 12, M(kGrey, 8), M(kSteel, 7, Pat::Metal));
    sc.Paint(left, Face::Wall, -58, 8, -14, 10, M(kMagenta, 7));
    sc.Paint(right, Face::Wall, 14, 8, 58, 10, M(kMagenta, 7));
    const int sign = sc.Box(-14, 48.5, 14, 49.5, 12, 19, M(kGrey, 3), M(kGrey, 3));
    (void)sign;
    for (double x : {-14.0, 14.0}) sc.Cyl(x, 49, 1, 0, 19, M(kGrey, 9), M(kGrey, 7));
    const int sx = sc.Sx(0), sy = sc.Sy(49.5, 18);
    sc.Over([=](Canvas& c) { SignText(c, "JUNK", sx, sy, static_cast<uint8_t>(kYellow + 13)); });
    // Stacks of wrecks.
    const int colours[] = {kRed, kBlue, kOlive, kOrange, kSteel, kGreen, kBrown};
    int n = 0;
    for (int stack = 0; stack < 6; ++stack) {
        const double x = -46 + (stack % 3) * 32, y = -34 + (stack / 3) * 34;
        for (int level = 0; level < 2 + stack % 2; ++level) {
            const int col = colours[(n++) % 7];
            const double dx = Hash(stack, level, 81) * 4 - 2;
            const int wreck = sc.Box(x + dx - 10, y - 5, x + dx + 10, y + 5, level * 5, level * 5 + 4.8, M(col, 7, Pat::Noise), M(col, 6));
            sc.Paint(wreck, Face::Wall, x + dx - 6, level * 5 + 2, x + dx + 2, level * 5 + 4, M(kCyan, 4));
        }
    }
    // Tyres and the office shack.
    for (int i = 0; i < 4; ++i) {
        sc.Cyl(36 + (i & 1) * 6, 30 + (i / 2) * 6, 3, 0, 2.5, M(kGrey, 3), M(kGrey, 3));
        sc.Cyl(36 + (i & 1) * 6, 30 + (i / 2) * 6, 1.3, 0, 2.6, M(kBrown, 5), M(kBrown, 5));
    }
    const int shack = sc.Box(-52, 22, -32, 40, 0, 12, M(kSteel, 8, Pat::Metal), M(kBrown, 7, Pat::Planks));
    sc.Window(shack, -48, 5, -42, 9, kLoop);
    // The crane: base, mast, jib swinging with its magnet.
    sc.Box(4, 8, 18, 22, 0, 6, M(kYellow, 9), M(kYellow, 7));
    sc.Cyl(11, 15, 2.2, 6, 30, M(kYellow, 11), M(kYellow, 9));
    const double a = sc.frame == 0 ? -0.6 : -0.6 + std::sin(sc.frame * kPi / 4) * 0.7;
    const double jx = 11 + std::cos(a + kPi) * 28, jy = 15 + std::sin(a + kPi) * 20;
    sc.Seg(11, 15, jx, jy, 1.2, 29, 31, M(kYellow, 12), M(kYellow, 9));
    sc.Seg(11, 15, 11 - (jx - 11) * 0.25, 15 - (jy - 15) * 0.25, 2.2, 28, 31, M(kGrey, 7), M(kGrey, 5));
    sc.Cyl(jx, jy, 0.35, 18, 29, M(kGrey, 4), M(kGrey, 4));
    sc.Cyl(jx, jy, 3.2, 16, 18, M(kGrey, 5), M(kGrey, 4));
}

const std::vector<Building>& Buildings()
{
    static const std::vector<Building> list = {
        {{"GB0HQ.flc", 128, 9, 150}, CivilianHQ},
        {{"EB0HQ.flc", 128, 9, 150}, EnforcerHQ},
        {{"BB0HQ.flc", 128, 9, 150}, BikerHQ},
        {{"DB0HQ.flc", 128, 9, 120}, DeathCultHQ},
        {{"CB0HQ.flc", 128, 9, 150}, CyborgHQ},
        {{"AB0HQ.flc", 128, 9, 120}, AmazonHQ},
        {{"WB0HQ.flc", 128, 9, 150}, TrailerTrashHQ},
        {{"GB0SUPLY.flc", 128, 9, 150}, SupplyDepot},
        {{"GB0CABIN.flc", 96, 9, 150}, Cabin},
        {{"GB0HOSPT.flc", 128, 9, 150}, Hospital},
        {{"GB0BUNKR.flc", 128, 9, 150}, Bunker},
        {{"GB0SENSR.flc", 96, 9, 120}, SensorArray},
        {{"GB0SPYST.flc", 96, 9, 150}, Uplink},
        {{"GB0NMINE.flc", 128, 9, 120}, NanoMine},
        {{"GB0CASINO.FLC", 128, 9, 150}, Casino},
        {{"GB0TOURIST.FLC", 128, 9, 150}, TouristTrap},
        {{"GB0DINER.FLC", 128, 9, 150}, Diner},
        {{"GB0TAVERN.FLC", 128, 9, 150}, Tavern},
        {{"GB0MOTEL.FLC", 128, 9, 150}, Motel},
        {{"GB0JUNK.FLC", 128, 9, 150}, Junkyard},
    };
    return list;
}

Canvas RenderBuilding(const Building& b, int frame)
{
    Scene scene(b.file.size, frame);
    b.build(scene);
    return Renderer(scene).Render();
}

Palette OwnerRamp(int ramp)
{
    Palette p = GamePalette();
    for (int i = 0; i < kRamp; ++i) p.Set(kMagenta + i, GamePalette().Get(ramp + i));
    return p;
}

}  // namespace

std::vector<BuildingArtFile> BuildingArtFiles()
{
    std::vector<BuildingArtFile> files;
    for (const Building& b : Buildings()) files.push_back(b.file);
    return files;
}

bool WriteBuildingArt(const std::string& dataDir, const std::string& sheetDir)
{
    return WriteBuildingArtPart(dataDir, sheetDir, 0, 1);
}

bool WriteBuildingArtPart(const std::string& dataDir, const std::string& sheetDir, int part, int parts)
{
    const std::string dir = dataDir + "/Units/Art";
    if (!MakeDataFolder(dir)) return false;
    bool ok = true;
    // Sheet rows: the rest frame in magenta and two owners' colours, then
    // the loop in the first owner's colour.
    std::vector<Canvas> sheet;
    std::vector<int> owners;
    int columns = 0;
    for (const Building& b : Buildings()) columns = std::max(columns, b.file.frames + 2);
    for (size_t i = 0; i < Buildings().size(); ++i) {
        if (!OwnsPart(i, part, parts, sheetDir)) continue;
        const Building& b = Buildings()[i];
        std::vector<Canvas> frames;
        for (int k = 0; k < b.file.frames; ++k) frames.push_back(RenderBuilding(b, k));
        ok = WriteFlcFile(dir + "/" + b.file.file, frames, b.file.delayMs) && ok;
        if (sheetDir.empty()) continue;
        for (int o = 0; o < 3; ++o) {
            sheet.push_back(OnGround(frames[0]));
            owners.push_back(o);
        }
        for (int k = 1; k < b.file.frames; ++k) {
            sheet.push_back(OnGround(frames[static_cast<size_t>(k)]));
            owners.push_back(1);
        }
        while (sheet.size() % static_cast<size_t>(columns) != 0) {
            sheet.push_back(Canvas(1, 1));
            owners.push_back(0);
        }
    }
    if (!sheetDir.empty() && part == 0) {
        std::error_code ec;
        std::filesystem::create_directories(sheetDir, ec);
        const Palette palettes[] = {GamePalette(), OwnerRamp(kBlue), OwnerRamp(kOrange)};
        std::vector<SheetItem> items;
        for (size_t i = 0; i < sheet.size(); ++i) items.push_back({&sheet[i], &palettes[owners[i]]});
        if (!WriteContactSheet(sheetDir + "/buildings.png", items, columns)) {
            std::fprintf(stderr, "gvdatagen: cannot write %s/buildings.png\n", sheetDir.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace datagen
