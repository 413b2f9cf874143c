#include "tools/effect_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/flic_writer.h"
#include "tools/canvas.h"

namespace datagen {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Frames = std::vector<Canvas>;

// ------------------------------------------------------------ helpers --

uint32_t Hash(int x, int y, int z, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du ^
                 static_cast<uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double Unit(uint32_t h) { return static_cast<double>(h & 0xFFFF) / 65535.0; }

double Smooth(double t) { return t * t * (3 - 2 * t); }

int Wrap(int v, int period) { return period > 0 ? ((v % period) + period) % period : v; }

// Value noise in [0, 1]; the third axis repeats after `period` steps (0: no
// repeat), so looping animations close without a jump.
double Noise(double x, double y, double t, int period, uint32_t seed)
{
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y)),
              it = static_cast<int>(std::floor(t));
    const double fx = Smooth(x - ix), fy = Smooth(y - iy), ft = Smooth(t - it);
    double v[2];
    for (int k = 0; k < 2; ++k) {
        const int tz = Wrap(it + k, period);
        const double a = Unit(Hash(ix, iy, tz, seed)), b = Unit(Hash(ix + 1, iy, tz, seed));
        const double c = Unit(Hash(ix, iy + 1, tz, seed)), d = Unit(Hash(ix + 1, iy + 1, tz, seed));
        v[k] = (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    }
    return v[0] + (v[1] - v[0]) * ft;
}

// Two octaves.
double Fbm(double x, double y, double t, int period, uint32_t seed)
{
    return Noise(x, y, t, period, seed) * 0.65 + Noise(x * 2.1, y * 2.1, t, period, seed + 7) * 0.35;
}

uint8_t Idx(int ramp, double level)
{
    const int l = std::clamp(static_cast<int>(std::lround(level)), 0, pal::kRamp - 1);
    return static_cast<uint8_t>(ramp + l);
}

// Fire colours from the coolest red to white; heat 0..1.
uint8_t FireColour(double heat)
{
    static const uint8_t kFire[] = {
        static_cast<uint8_t>(pal::kRed + 5),     static_cast<uint8_t>(pal::kRed + 8),
        static_cast<uint8_t>(pal::kOrange + 7),  static_cast<uint8_t>(pal::kOrange + 9),
        static_cast<uint8_t>(pal::kOrange + 11), static_cast<uint8_t>(pal::kOrange + 13),
        static_cast<uint8_t>(pal::kYellow + 11), static_cast<uint8_t>(pal::kYellow + 13),
        static_cast<uint8_t>(pal::kYellow + 15), static_cast<uint8_t>(pal::kWhite)};
    const int n = static_cast<int>(sizeof kFire);
    const int i = std::clamp(static_cast<int>(heat * n), 0, n - 1);
    return kFire[i];
}

// Frame 0's top-left pixel is the transparent key; the loader reads it there.
void Key(Canvas& c) { c.Put(0, 0, pal::kKey); }

// One keyed frame for each step k of a direction's animation: `draw(c, k)`
// paints the frame on an empty canvas.
template <typename Draw>
Frames EachFrame(const EffectArtFile& f, Draw draw)
{
    Frames frames;
    for (int k = 0; k < f.framesPerDirection; ++k) {
        Canvas c(f.width, f.height);
        draw(c, k);
        Key(c);
        frames.push_back(std::move(c));
    }
    return frames;
}

// Draws a shape given in coordinates along (u) and across (v) a heading:
// `shape` returns a colour index or 0.  Four samples a pixel; a pixel takes
// the most common colour of its samples when at least two are covered.
void RenderRotated(Canvas& c, double angle, const std::function<int(double, double)>& shape)
{
    const double cx = c.width() / 2.0, cy = c.height() / 2.0;
    const double ca = std::cos(angle), sa = std::sin(angle);
    static const double kSub[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            int colours[4];
            int covered = 0;
            for (const auto& s : kSub) {
                const double dx = x + s[0] - cx, dy = y + s[1] - cy;
                const double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
                const int col = shape(u, v);
                if (col > 0) colours[covered++] = col;
            }
            if (covered < 2) continue;
            int best = colours[0], bestCount = 0;
            for (int i = 0; i < covered; ++i) {
                int n = 0;
                for (int j = 0; j < covered; ++j) n += colours[j] == colours[i];
                if (n > bestCount) {
                    bestCount = n;
                    best = colours[i];
                }
            }
            c.Put(x, y, static_cast<uint8_t>(best));
        }
}

// Heading of stored direction d: north, then clockwise in 15 degree steps.
double DirectionAngle(int d) { return (d * 15.0 - 90.0) * kPi / 180.0; }

double SegmentDistance(double u, double v, double u0, double v0, double u1, double v1)
{
    const double du = u1 - u0, dv = v1 - v0;
    const double len2 = du * du + dv * dv;
    double t = len2 > 0 ? ((u - u0) * du + (v - v0) * dv) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double pu = u0 + t * du - u, pv = v0 + t * dv - v;
    return std::sqrt(pu * pu + pv * pv);
}

// ----------------------------------------------------------- blasts --

struct BlastStyle {
    bool ground = false;     // dust and thrown dirt instead of a clean sky burst
    bool napalm = false;     // burns longer, little smoke
    bool ring = false;       // shock ring in the first frames
    bool flash = false;      // white flash filling the first frames
    int debris = 0;          // thrown pieces
    uint32_t seed = 1;
};

Frames Blast(const EffectArtFile& f, const BlastStyle& s)
{
    const int n = f.framesPerDirection;
    const double cx = f.width / 2.0, cy = f.height / 2.0;
    const double maxR = std::min(f.width, f.height) / 2.0 - 1.5;
    const double freq = 5.0 / maxR;
    return EachFrame(f, [&](Canvas& c, int k) {
        const double p = n > 1 ? k / (n - 1.0) : 0.0;
        const double grow = 1 - std::pow(1 - std::min(1.0, p * 2.4), 2);
        const double R = maxR * (0.3 + 0.6 * grow + 0.1 * p);
        const double heatScale = s.napalm ? std::clamp(1.4 - p * 1.25, 0.0, 1.3) : std::clamp(1.3 - p * 1.8, 0.0, 1.3);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double dist = std::sqrt(dx * dx + dy * dy);
                if (dist > maxR) continue;
                const double d = dist / R;
                const double nv = Fbm(x * freq, y * freq, k * 0.8, 0, s.seed);
                // The ragged rim calms down near the frame's edge, so the
                // cloud rounds off inside the frame instead of being cut.
                const double room = std::clamp((maxR - dist) / (0.35 * maxR), 0.0, 1.0);
                const double edge = d + (nv - 0.5) * 0.7 * room;
                if (edge >= 1) continue;
                // The cloud tears apart from its rim inwards.
                if (p > 0.45 && nv < (p - 0.45) * 1.8 * (0.6 + 0.6 * d)) continue;
                const double swirl = Noise(x * freq * 1.5, y * freq * 1.5, k * 1.3, 0, s.seed + 3);
                double heat = (1 - edge) * 1.5 * heatScale + (swirl - 0.5) * 0.55 + (nv - 0.5) * 0.35;
                // The first instants of a great blast: a white-hot, boiling core.
                if (s.flash) heat += std::max(0.0, 1 - p * 5) * (1.2 - d) * (0.7 + swirl * 0.6);
                if (heat > 0.2) {
                    // Even the hottest core boils: finer turbulence caps its
                    // glow, so white shows only in streaks among yellow.
                    const double boil = 0.48 + 0.55 * Noise(x * freq * 3.2, y * freq * 3.2, k * 1.7, 0, s.seed + 11);
                    c.Put(x, y, FireColour(std::min((heat - 0.2) / 1.1, boil)));
                    continue;
                }
                // Smoke, lit from the upper left.
                const double shade = 0.45 + 0.35 * (-dx - dy) / (R * 1.4) + (nv - 0.5) * 0.7 + (s.napalm ? -0.1 : 0);
                if (s.ground && ((x + y + k) % 3 == 0))
                    c.Put(x, y, Idx(pal::kBrown, 3 + shade * 7));
                else
                    c.Put(x, y, Idx(pal::kGrey, 3 + shade * 8));
            }
        if (s.ring && k >= 1 && k <= 4) {
            const int rr = static_cast<int>(maxR * (0.4 + 0.13 * k));
            for (int a = 0; a < 360; a += 2) {
                const int x = static_cast<int>(std::lround(cx + rr * std::cos(a * kPi / 180)));
                const int y = static_cast<int>(std::lround(cy + rr * std::sin(a * kPi / 180)));
                if ((a / 2 + k) % 3) c.Put(x, y, Idx(pal::kGrey, 14 - k * 2));
            }
        }
        // Thrown pieces: dirt and stones on the ground, sparks in the air.
        for (int i = 0; i < s.debris; ++i) {
            const double a = Unit(Hash(i, 0, 0, s.seed + 99)) * 2 * kPi;
            const double v = 0.55 + 0.5 * Unit(Hash(i, 1, 0, s.seed + 99));
            const double dist = maxR * v * std::min(1.0, 0.15 + p * 1.3);
            if (p > 0.85) break;
            const int x = static_cast<int>(cx + std::cos(a) * dist), y = static_cast<int>(cy + std::sin(a) * dist - maxR * 0.25 * std::sin(p * kPi));
            if (std::hypot(x + 1.5 - cx, y + 0.5 - cy) > maxR) continue;   // flown out of the picture
            if (std::hypot(x - cx, y - cy) < R * 0.85 && p < 0.5) continue;   // hidden in the fireball
            if (s.ground) {
                c.Put(x, y, static_cast<uint8_t>(pal::kBrown + 3 + i % 4));
                if (i % 3 == 0) c.Put(x + 1, y, static_cast<uint8_t>(pal::kBrown + 2));
            } else {
                const int tx = static_cast<int>(cx + std::cos(a) * dist * 0.8), ty = static_cast<int>(cy + std::sin(a) * dist * 0.8);
                c.Line(tx, ty, x, y, static_cast<uint8_t>(pal::kYellow + (p < 0.4 ? 13 : 9)));
            }
        }
    });
}

// A smoke puff that grows, drifts up and thins out (played once): one soft
// cloud whose outline and inside churn with turbulence, lit from the upper
// left, its thin parts dithered so the ground shows through.
Frames Puff(const EffectArtFile& f, bool ground, uint32_t seed)
{
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int n = f.framesPerDirection;
    const double maxR = std::min(f.width, f.height) / 2.0 - 1;
    const double freq = 3.0 / maxR;
    return EachFrame(f, [&](Canvas& c, int k) {
        const double p = n > 1 ? k / (n - 1.0) : 0.0;
        const double r = maxR * (0.5 + 0.42 * std::sqrt(p));
        const double cx = f.width / 2.0, cy = f.height / 2.0 - p * maxR * 0.1;
        for (int y = 1; y < f.height - 1; ++y)
            for (int x = 1; x < f.width - 1; ++x) {
                const double fx = x * freq, fy = y * freq, t = k * 0.35;
                // The outline is pushed about by turbulence, not drawn as circles.
                const double wx = (Fbm(fx, fy, t, 0, seed) - 0.5) * r * 0.55;
                const double wy = (Fbm(fx + 17, fy + 17, t, 0, seed + 1) - 0.5) * r * 0.55;
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double d = std::hypot(dx + wx, dy + wy) / r;
                const double dist = std::hypot(x + 0.5 - f.width / 2.0, y + 0.5 - f.height / 2.0);
                const double inner = Fbm(fx * 1.6, fy * 1.6, t, 0, seed + 2);
                double density = (1 - d) * 2.2 + (inner - 0.5) * 0.9 - p * 0.9;
                density = std::min(density, (maxR - dist) * 0.5);   // thins out before the frame's edge
                if (density <= 0) continue;
                if (density < 0.6 && density * 26 <= kBayer[y & 3][x & 3]) continue;
                // Light from the upper left: brighter where the cloud bulges that way.
                const double light = 0.45 + 0.5 * (-dx - dy) / (r * 1.5) + 0.15 * std::min(1.0, density) +
                                     (inner - Fbm(fx * 1.6 + 0.3, fy * 1.6 + 0.3, t, 0, seed + 2)) * 1.2;
                const double level = 5 + std::clamp(light, 0.0, 1.0) * 8 - p * 2;
                if (ground && (x * 7 + y * 3 + k) % 5 < 2)
                    c.Put(x, y, Idx(pal::kBrown, level - 1));
                else
                    c.Put(x, y, Idx(pal::kGrey, level + (ground ? 0 : 1)));
            }
    });
}

// Billows rising in a loop: smoke columns, steam clouds.
Frames Column(const EffectArtFile& f, int ramp, double low, double high, uint32_t seed)
{
    const int n = f.framesPerDirection;
    const int puffs = 4;
    const double rmin = f.width * 0.14, rmax = f.width * 0.42;
    return EachFrame(f, [&](Canvas& c, int k) {
        // Oldest first, so the younger (lower) puffs are drawn over them.
        for (int i = puffs - 1; i >= 0; --i) {
            const double ph = std::fmod((i + static_cast<double>(k) / n) / puffs, 1.0);
            const double r = rmin + (rmax - rmin) * ph;
            const double px = f.width / 2.0 + std::sin(ph * 2 * kPi) * f.width * 0.06;
            const double py = f.height - rmin - 1 - ph * (f.height - rmin - rmax - 2);
            for (int y = static_cast<int>(py - r) - 1; y <= static_cast<int>(py + r) + 1; ++y)
                for (int x = static_cast<int>(px - r) - 1; x <= static_cast<int>(px + r) + 1; ++x) {
                    const double dx = x + 0.5 - px, dy = y + 0.5 - py;
                    const double nv = Fbm(dx * 0.3 + 50, dy * 0.3 + 50, 0, 0, seed);
                    if (x < 1 || y < 1 || x > f.width - 2 || y > f.height - 2) continue;
                    if (std::hypot(dx, dy) / r + nv * 0.5 >= 1) continue;
                    if (nv < (ph - 0.55) * 2.2) continue;   // fades near the top
                    const double shade = 0.5 + 0.4 * (-dx - dy) / (r * 1.5) + (nv - 0.5) * 0.6;
                    c.Put(x, y, Idx(ramp, low + (high - low) * std::clamp(shade, 0.0, 1.0)));
                }
        }
    });
}

// Flames on a base line, flickering in a loop.
void Flames(Canvas& c, int x0, int x1, int baseY, int height, int k, int n, uint32_t seed)
{
    const double cx = (x0 + x1) / 2.0, half = (x1 - x0) / 2.0;
    for (int y = std::max(0, baseY - height); y <= baseY; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double rx = (x + 0.5 - cx) / half;
            if (std::abs(rx) >= 1) continue;
            const double hmax = height * std::pow(1 - rx * rx, 0.6);
            const double yr = (baseY - y) / std::max(hmax, 1.0);
            const double nv = Fbm(x * 0.3, y * 0.25 + k * 0.4, k * 1.0, n, seed);
            const double heat = 1.05 - yr + (nv - 0.5) * (0.5 + yr) - std::abs(rx) * 0.35;
            if (heat <= 0.04) continue;
            c.Put(x, y, FireColour(heat * 1.05));
        }
    // Glowing embers along the base.
    for (int x = x0 + 1; x < x1; ++x)
        if (Unit(Hash(x, k, 3, seed)) < 0.4) c.Put(x, baseY, static_cast<uint8_t>(pal::kRed + 6 + static_cast<int>(Unit(Hash(x, k, 4, seed)) * 4)));
}

Frames Fire(const EffectArtFile& f, uint32_t seed)
{
    const int n = f.framesPerDirection;
    return EachFrame(f, [&](Canvas& c, int k) {
        Flames(c, 1, f.width - 2, f.height - 3, f.height - 4, k, n, seed);
    });
}

Frames Drum(const EffectArtFile& f)
{
    const int n = f.framesPerDirection;
    return EachFrame(f, [&](Canvas& c, int k) {
        const int bx0 = f.width / 2 - 6, bx1 = f.width / 2 + 5, by0 = f.height - 12, by1 = f.height - 2;
        for (int x = bx0; x <= bx1; ++x) {
            const double l = 1 - std::abs(x - (bx0 + 3.5)) / 8.0;
            c.Line(x, by0, x, by1, Idx(pal::kRed, 3 + l * 7));
        }
        c.Line(bx0, by0 + 3, bx1, by0 + 3, static_cast<uint8_t>(pal::kGrey + 5));
        c.Line(bx0, by1 - 3, bx1, by1 - 3, static_cast<uint8_t>(pal::kGrey + 5));
        for (int x = bx0; x <= bx1; ++x) c.Put(x, by0, static_cast<uint8_t>(pal::kGrey + 9));
        Flames(c, bx0 - 1, bx1 + 1, by0 - 1, by0 - 2, k, n, 77);
    });
}

// A drifting cloud of gas whose outline and texture churn in a loop.
Frames Gas(const EffectArtFile& f, int ramp, int ramp2, uint32_t seed)
{
    const int n = f.framesPerDirection;
    const double cx = f.width / 2.0, cy = f.height / 2.0, R = f.width / 2.0 - 2;
    return EachFrame(f, [&](Canvas& c, int k) {
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double a = std::atan2(dy, dx);
                const double rim = R * (0.72 + 0.28 * Noise(std::cos(a) * 2 + 3, std::sin(a) * 2 + 3, k * 0.5, n / 2, seed));
                const double d = std::hypot(dx, dy) / rim;
                if (d >= 1) continue;
                const double nv = Fbm(x * 0.22, y * 0.22, k * 0.5, n / 2, seed + 5);
                if (nv < 0.25 + d * 0.3) continue;   // wisps, thinner towards the rim
                const double level = 5 + (nv - 0.25) * 14 - d * 3;
                c.Put(x, y, (x * 7 + y * 3 + k) % 5 == 0 ? Idx(ramp2, level) : Idx(ramp, level));
            }
    });
}

// -------------------------------------------------- small round things --

Frames GroundHit(const EffectArtFile& f)
{
    const int n = f.framesPerDirection;
    const int cx = f.width / 2, cy = f.height / 2;
    return EachFrame(f, [&](Canvas& c, int k) {
        const double p = k / (n - 1.0);
        const int r = 1 + static_cast<int>(p * 5);
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                const double d = std::hypot(x - cx, y - cy) / (r + 0.5);
                if (d >= 1 || Unit(Hash(x, y, k, 11)) < p * 0.7) continue;
                c.Put(x, y, (x + y) % 2 ? Idx(pal::kBrown, 9 - d * 4 - p * 3) : Idx(pal::kGrey, 9 - d * 3 - p * 2));
            }
        for (int i = 0; i < 5 && p < 0.9; ++i) {
            const double a = i * 2 * kPi / 5 + 0.4;
            const double dist = 2 + p * 6;
            c.Put(cx + static_cast<int>(std::cos(a) * dist), cy + static_cast<int>(std::sin(a) * dist - std::sin(p * kPi) * 2),
                  static_cast<uint8_t>(pal::kBrown + 4));
        }
        if (k == 0) {
            c.Put(cx, cy, pal::kWhite);
            c.Put(cx + 1, cy, static_cast<uint8_t>(pal::kYellow + 13));
            c.Put(cx, cy - 1, static_cast<uint8_t>(pal::kYellow + 13));
        }
    });
}

Frames MetalHit(const EffectArtFile& f)
{
    const int n = f.framesPerDirection;
    const int cx = f.width / 2, cy = f.height / 2;
    return EachFrame(f, [&](Canvas& c, int k) {
        const double p = k / (n - 1.0);
        for (int i = 0; i < 7; ++i) {
            const double a = Unit(Hash(i, 0, 0, 21)) * 2 * kPi;
            const double len = 2 + Unit(Hash(i, 1, 0, 21)) * 3.0;
            const double d0 = len * p, d1 = len * std::min(1.0, p + 0.35);
            c.Line(cx + static_cast<int>(std::cos(a) * d0), cy + static_cast<int>(std::sin(a) * d0 + p * p * 2),
                   cx + static_cast<int>(std::cos(a) * d1), cy + static_cast<int>(std::sin(a) * d1 + p * p * 2),
                   static_cast<uint8_t>(p < 0.5 ? pal::kYellow + 14 : pal::kOrange + 11));
        }
        if (k < 2) {
            c.Disc(cx, cy, 2 - k, static_cast<uint8_t>(pal::kYellow + 14));
            c.Put(cx, cy, pal::kWhite);
        }
    });
}

// A glowing ball that pulses.
Frames Orb(const EffectArtFile& f, int ramp, bool white)
{
    const int n = f.framesPerDirection;
    const double cx = f.width / 2.0, cy = f.height / 2.0;
    return EachFrame(f, [&](Canvas& c, int k) {
        const double R = (f.width / 2.0 - 1) * (0.8 + 0.15 * std::sin(k * 2 * kPi / n));
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / R;
                if (d >= 1) continue;
                if (d > 0.7 && (x + y + k) % 2) continue;   // a soft halo
                const double level = 15 - d * 11;
                c.Put(x, y, d < 0.25 ? pal::kWhite : white ? Idx(pal::kGrey, level + 1) : Idx(ramp, level));
            }
    });
}

// An energy burst: a flash and an expanding ring (played once).
Frames Burst(const EffectArtFile& f, int ramp, uint32_t seed)
{
    const int n = f.framesPerDirection;
    const double cx = f.width / 2.0, cy = f.height / 2.0, maxR = f.width / 2.0 - 1.5;
    return EachFrame(f, [&](Canvas& c, int k) {
        const double p = k / (n - 1.0);
        const double ringR = maxR * (0.2 + 0.8 * p), core = maxR * 0.4 * (1 - p);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const double nv = Noise(x * 0.4, y * 0.4, k, 0, seed);
                if (std::abs(d - ringR) < 1.3 - p * 0.5 && nv > p * 0.6)
                    c.Put(x, y, Idx(ramp, 15 - p * 8));
                else if (d < core)
                    c.Put(x, y, d < core * 0.5 ? pal::kWhite : Idx(ramp, 13));
            }
        for (int i = 0; i < 8 && p < 0.8; ++i) {
            const double a = (i + Unit(Hash(i, 0, 0, seed))) * 2 * kPi / 8;
            const double dd = ringR * (0.6 + 0.5 * Unit(Hash(i, 1, 0, seed)));
            c.Put(static_cast<int>(cx + std::cos(a) * dd), static_cast<int>(cy + std::sin(a) * dd), pal::kWhite);
        }
    });
}

// A shimmering dome around a unit.
Frames ForceField(const EffectArtFile& f, int ramp, int ramp2)
{
    const int n = f.framesPerDirection;
    const double cx = f.width / 2.0, cy = f.height / 2.0, R = f.width / 2.0 - 1.5;
    return EachFrame(f, [&](Canvas& c, int k) {
        const double phase = k * 2 * kPi / n;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double d = std::hypot(dx, dy);
                if (d >= R) continue;
                const double a = std::atan2(dy, dx);
                const double glow = 0.5 + 0.5 * std::cos(a * 3 - phase);
                if (d > R - 1.6) {
                    c.Put(x, y, Idx(ramp, 9 + glow * 6));
                    continue;
                }
                // Cells of a honeycomb, lit in a slow wave.
                const double hx = dx / 5.0, hy = dy / 4.3;
                const double row = std::floor(hy);
                const double col = hx + (static_cast<int>(row) & 1) * 0.5;
                const bool edge = std::abs(col - std::round(col)) < 0.09 || std::abs(hy - std::round(hy)) < 0.12;
                const double wave = 0.5 + 0.5 * std::sin(d * 0.5 - phase);
                if (edge && (x + y) % 2 == 0 && wave > 0.35) c.Put(x, y, Idx(ramp2, 7 + wave * 7));
            }
    });
}

// Columns of light and rising sparks (a unit being copied or beamed).
Frames Shimmer(const EffectArtFile& f)
{
    const int n = f.framesPerDirection;
    return EachFrame(f, [&](Canvas& c, int k) {
        for (int x = 4; x < f.width - 4; ++x) {
            const double w = 0.5 + 0.5 * std::sin(x * 0.9 + k * 2 * kPi / n);
            const double edge = 1 - std::abs(x - f.width / 2.0) / (f.width / 2.0 - 4);
            if (w * edge < 0.3) continue;
            for (int y = 3; y < f.height - 3; ++y)
                if ((y + x + k) % 2 == 0) c.Put(x, y, Idx(pal::kCyan, 6 + w * edge * 9));
        }
        for (int i = 0; i < 12; ++i) {
            const double ph = std::fmod(Unit(Hash(i, 0, 0, 44)) + static_cast<double>(k) / n, 1.0);
            const int x = 4 + static_cast<int>(Unit(Hash(i, 1, 0, 44)) * (f.width - 8));
            const int y = f.height - 4 - static_cast<int>(ph * (f.height - 8));
            c.Put(x, y, pal::kWhite);
            c.Put(x, y + 1, static_cast<uint8_t>(pal::kCyan + 13));
        }
    });
}

Frames Shrapnel(const EffectArtFile& f)
{
    return EachFrame(f, [&](Canvas& c, int k) {
        RenderRotated(c, k * kPi / 4 + 0.3, [](double u, double v) {
            if (u < -3.2 || u > 3.6 || std::abs(v) > 2.0 - (u > 0 ? u * 0.3 : -u * 0.2)) return 0;
            if (u > 2.2) return pal::kOrange + 12;
            return v < 0 ? pal::kSteel + 12 : pal::kSteel + 7;
        });
    });
}

Frames Pellet(const EffectArtFile& f)
{
    return EachFrame(f, [&](Canvas& c, int k) {
        const int cx = f.width / 2, cy = f.height / 2;
        c.Disc(cx, cy, 2, static_cast<uint8_t>(pal::kOrange + (k ? 10 : 12)));
        c.Rect(cx - 1, cy - 1, cx, cy, static_cast<uint8_t>(pal::kYellow + 14));
        c.Put(cx - 1, cy - 1, pal::kWhite);
    });
}

Frames Grenade(const EffectArtFile& f)
{
    return EachFrame(f, [&](Canvas& c, int k) {
        RenderRotated(c, k * 2 * kPi / f.framesPerDirection, [](double u, double v) {
            if ((u * u) / 12.0 + (v * v) / 6.5 < 1) {
                if (u > 2.6) return pal::kSteel + 9;                  // the fuse cap
                if (std::abs(u + 0.5) < 0.45) return pal::kOlive + 4;  // the groove
                return v < -0.6 ? pal::kOlive + 11 : pal::kOlive + 7;
            }
            if (u > 1.0 && u < 4.0 && v > 2.2 && v < 3.0) return pal::kSteel + 12;   // the lever
            return 0;
        });
    });
}

Frames Mine(const EffectArtFile& f, bool spiked)
{
    return EachFrame(f, [&](Canvas& c, int k) {
        const int bob = (k % 4 == 1 || k % 4 == 2) ? 1 : 0;
        const double cx = f.width / 2.0, cy = f.height / 2.0 + bob - 0.5;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double d = std::hypot(dx, dy);
                if (spiked) {
                    if (d < 4.6) c.Put(x, y, Idx(pal::kSteel, 10 - (dx + dy) * 0.9 - d * 0.4));
                } else if (d < 6) {
                    c.Put(x, y, d > 5 ? static_cast<uint8_t>(pal::kOlive + 3) : Idx(pal::kOlive, 9 - (dx + dy) * 0.6));
                } else if (d < 7 && std::abs(std::sin(std::atan2(dy, dx) * 4)) < 0.3) {
                    c.Put(x, y, static_cast<uint8_t>(pal::kSteel + 6));
                }
            }
        if (spiked)
            for (int i = 0; i < 8; ++i) {
                const double a = i * kPi / 4 + k * 0.1;
                c.Line(static_cast<int>(cx + std::cos(a) * 4.5), static_cast<int>(cy + std::sin(a) * 4.5),
                       static_cast<int>(cx + std::cos(a) * 6.2), static_cast<int>(cy + std::sin(a) * 6.2), static_cast<uint8_t>(pal::kSteel + 8));
            }
        const bool lit = k % 4 < 2;
        const int light = spiked ? pal::kRed : pal::kGreen;
        c.Put(static_cast<int>(cx) - 1, static_cast<int>(cy) - 1, static_cast<uint8_t>(light + (lit ? 15 : 6)));
        if (lit) c.Put(static_cast<int>(cx), static_cast<int>(cy) - 1, static_cast<uint8_t>(light + 12));
    });
}

Frames Blood(const EffectArtFile& f)
{
    const double cx = f.width / 2.0, cy = f.height / 2.0;
    return EachFrame(f, [&](Canvas& c, int k) {
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double nv = Fbm(x * 0.25, y * 0.25, 0, 0, 62);
                const double d = std::hypot(dx, dy * 1.3) / (f.width * 0.36) + (nv - 0.5) * 0.9;
                if (d >= 1) continue;
                double level = 4 + (1 - d) * 5 - (dx + dy) * 0.05;
                const double glint = std::sin((dx - dy) * 0.7 + k * kPi / 2);
                if (glint > 0.93 && d < 0.6) level = 11;
                c.Put(x, y, Idx(pal::kRed, level));
            }
        // Droplets and scraps around the pool.
        for (int i = 0; i < 9; ++i) {
            const double a = Unit(Hash(i, 0, 0, 63)) * 2 * kPi;
            const double dist = f.width * (0.3 + 0.15 * Unit(Hash(i, 1, 0, 63)));
            const int x = static_cast<int>(cx + std::cos(a) * dist), y = static_cast<int>(cy + std::sin(a) * dist);
            c.Put(x, y, static_cast<uint8_t>(i % 3 == 0 ? pal::kFlesh + 7 : pal::kRed + 6));
        }
    });
}

// A square net: knots and cords, turned by `angle`, sagging by `sag`.
void Net(Canvas& c, double angle, double half, double sag)
{
    const double cx = c.width() / 2.0, cy = c.height() / 2.0;
    const double ca = std::cos(angle), sa = std::sin(angle);
    auto at = [&](double u, double v) {
        const double s = sag * std::sin((u + half) / (2 * half) * kPi) * std::sin((v + half) / (2 * half) * kPi);
        return std::array<int, 2>{static_cast<int>(std::lround(cx + u * ca - v * sa + s)), static_cast<int>(std::lround(cy + u * sa + v * ca + s))};
    };
    const int cords = 5;
    for (int i = 0; i < cords; ++i) {
        const double t = -half + 2 * half * i / (cords - 1);
        for (int j = 0; j + 1 < cords; ++j) {
            const double t0 = -half + 2 * half * j / (cords - 1), t1 = -half + 2 * half * (j + 1) / (cords - 1);
            auto a = at(t, t0), b = at(t, t1), d = at(t0, t), e = at(t1, t);
            c.Line(a[0], a[1], b[0], b[1], static_cast<uint8_t>(pal::kBrown + 11));
            c.Line(d[0], d[1], e[0], e[1], static_cast<uint8_t>(pal::kBrown + 10));
        }
    }
    for (double u : {-half, half})
        for (double v : {-half, half}) {
            auto p = at(u, v);
            c.Disc(p[0], p[1], 1, static_cast<uint8_t>(pal::kSteel + 9));
        }
}

Frames FlyingNet(const EffectArtFile& f)
{
    return EachFrame(f, [&](Canvas& c, int k) {
        Net(c, k * kPi / 8, f.width * 0.27, 0);
    });
}

Frames GroundNet(const EffectArtFile& f)
{
    return EachFrame(f, [&](Canvas& c, int k) {
        Net(c, 0.2, f.width * 0.32, 1.2 * std::sin(k * 2 * kPi / f.framesPerDirection));
    });
}

// ---------------------------------------------------------- projectiles --

using Shape = std::function<int(double u, double v, int frame)>;

// 13 directions, each with every frame of `shape`.
Frames Directional(const EffectArtFile& f, const Shape& shape)
{
    Frames frames;
    for (int d = 0; d < f.directions; ++d)
        for (int k = 0; k < f.framesPerDirection; ++k) {
            Canvas c(f.width, f.height);
            RenderRotated(c, DirectionAngle(d), [&](double u, double v) { return shape(u, v, k); });
            Key(c);
            frames.push_back(std::move(c));
        }
    return frames;
}

// A smoke puff of the trail: later frames are older, larger and thinner.
int TrailPuff(double u, double v, int stage, int stages, double maxR, int ramp, uint32_t seed)
{
    const double p = stages > 1 ? (stage - 1.0) / (stages - 2.0) : 1.0;
    const double r = 1.2 + maxR * std::sqrt(p);
    const double d = std::hypot(u, v) / r;
    const double nv = Noise(u * 0.6 + 20, v * 0.6 + 20, stage, 0, seed);
    if (d + (nv - 0.5) * 0.5 >= 1) return 0;
    if (nv < p * 0.55) return 0;
    if (stage == 1 && d < 0.5) return pal::kOrange + 11;   // still glowing
    return Idx(ramp, 12 - p * 4 - d * 3 - v * 0.25);
}

// Missiles and rockets: frame 0 is the body with its exhaust, the other
// frames the puffs its trail leaves.
Frames Missile(const EffectArtFile& f, double length, double width, int tipRamp, bool fins, int smokeRamp, uint32_t seed)
{
    const double half = length / 2;
    const double maxPuff = f.width / 2.0 - 2.5;
    return Directional(f, [=](double u, double v, int k) -> int {
        if (k > 0) return TrailPuff(u, v, k, f.framesPerDirection, maxPuff, smokeRamp, seed);
        const double w = width / 2;
        const double tail = -half;
        const double noseStart = half - width;
        if (u >= noseStart && u <= half) {
            const double r = w * (half - u) / width;
            if (std::abs(v) <= r + 0.2) return Idx(tipRamp, v < 0 ? 11 : 8);
        }
        if (u >= tail && u < noseStart && std::abs(v) <= w) return Idx(pal::kSteel, v < -w * 0.3 ? 13 : v > w * 0.4 ? 7 : 10);
        if (fins && u >= tail && u <= tail + 2.5 && std::abs(v) <= w + 1.8) return pal::kSteel + 5;
        if (u < tail && u >= tail - 5) {
            const double t = (tail - u) / 5;
            if (std::abs(v) <= w * (1 - t) + 0.3) return t < 0.35 ? pal::kWhite : FireColour(0.8 - t * 0.6);
        }
        return 0;
    });
}

// Frame 0 is the shot: a tongue of flame streaming back from a rounded,
// roaring front.  The other frames are the burning gobs it leaves behind,
// swelling, cooling and turning to smoke.
Frames Flamer(const EffectArtFile& f)
{
    const int n = f.framesPerDirection;
    return Directional(f, [=](double u, double v, int k) -> int {
        if (k == 0) {
            const double t = (u + 10.0) / 19.0;   // 0 at the tail, 1 at the front
            if (t < 0 || t > 1) return 0;
            double w = 1.2 + 3.6 * t;
            if (t > 0.72) w *= std::sqrt(std::max(0.0, 1 - std::pow((t - 0.72) / 0.28, 2)));
            // Streaks run along the flame: noise stretched in its direction.
            const double nv = Noise(u * 0.35 + 5, v * 0.9 + 5, 0, 0, 36);
            const double edge = std::abs(v) / std::max(w, 0.3) + (nv - 0.5) * 0.55;
            if (edge >= 1) return 0;
            const double heat = (1 - edge) * 1.25 + t * 0.15 + (nv - 0.5) * 0.35;
            return heat < 0.15 ? Idx(pal::kRed, 7 + nv * 3) : FireColour(std::min(1.0, heat));
        }
        const double p = (k - 1.0) / (n - 2.0);
        const double a = 3 + p * 5, b = 2.5 + p * 3.5;
        const double e = std::hypot(u / a, v / b);
        const double nv = Noise(u * 0.5 + 10, v * 0.5 + 10, k, 0, 35);
        const double edge = e + (nv - 0.5) * 0.6;
        if (edge >= 1) return 0;
        if (p > 0.6 && nv < (p - 0.6) * 1.8) return 0;
        const double heat = (1 - edge) * (1.4 - p * 1.3) + (nv - 0.5) * 0.4;
        if (heat > 0.12) return FireColour(heat);
        return Idx(pal::kGrey, 4 + nv * 4);
    });
}

Frames Tracer(const EffectArtFile& f, double thickness, double length)
{
    const int n = f.framesPerDirection;
    return Directional(f, [=](double u, double v, int k) -> int {
        const double fade = static_cast<double>(k) / n;
        const double len = length * (1 - fade * 0.5);
        if (u > 1.5 || u < -len || std::abs(v) > thickness * (u > -1 ? 1.0 : 0.75)) return 0;
        if (u > -1.2) return k == 0 ? pal::kWhite : Idx(pal::kYellow, 14 - k * 2);
        const double t = (-u) / len;
        return FireColour(0.75 - t * 0.55 - fade * 0.3);
    });
}

Frames Blade(const EffectArtFile& f)
{
    return Directional(f, [](double u, double v, int k) -> int {
        const double d = std::hypot(u, v);
        const double a = std::atan2(v, u) + k * kPi / 12;
        const double teeth = 5.2 + 0.9 * std::max(0.0, std::sin(a * 6));
        if (d < 1.2) return pal::kSteel + 4;
        if (d < teeth) return Idx(pal::kSteel, 13 - d * 0.6 + std::sin(a * 2) * 1.5);
        // A blur of the spin behind it.
        if (u < -2 && d < 7 && std::abs(v) < 4 && (static_cast<int>(std::floor(u * 2 + v)) & 1)) return pal::kSteel + 6;
        return 0;
    });
}

Frames Bolt(const EffectArtFile& f, int outer, int inner, uint32_t seed)
{
    return Directional(f, [=](double u, double v, int k) -> int {
        const double flick = Noise(u * 0.8 + 5, v * 0.8 + 5, k, 4, seed);
        const double e = std::hypot(u / (6.5 + flick), v / 3.2);
        if (e < 0.35) return pal::kWhite;
        if (e < 0.65) return inner;
        if (e < 1.0) return outer;
        // A fading tail.
        if (u < 0 && u > -10 && std::abs(v) < 1.8 * (1 + u / 10) && flick > 0.3) return outer - 3;
        return 0;
    });
}

Frames Electric(const EffectArtFile& f)
{
    return Directional(f, [](double u, double v, int k) -> int {
        if (std::hypot(u / 3.5, v / 2.2) < 1) return std::hypot(u, v) < 1.2 ? pal::kWhite : pal::kPurple + 14;
        for (int arc = 0; arc < 3; ++arc) {
            double pu = -9, pv = 0;
            for (int s = 1; s <= 5; ++s) {
                const double nu = -9 + s * 3.2;
                const double nv = s == 5 ? 0 : (Unit(Hash(arc, s, k, 59)) - 0.5) * 6;
                if (SegmentDistance(u, v, pu, pv, nu, nv) < 0.55) return arc == 0 ? pal::kWhite : pal::kPurple + 12;
                pu = nu;
                pv = nv;
            }
        }
        return 0;
    });
}

Frames Arrow(const EffectArtFile& f)
{
    return Directional(f, [](double u, double v, int k) -> int {
        if (u >= 5 && u <= 9 && std::abs(v) <= (9 - u) * 0.45 + 0.1) return v < 0 ? pal::kSteel + 14 : pal::kSteel + 9;
        if (u >= -8 && u < 5 && std::abs(v) <= 0.5) return pal::kBrown + 11;
        const double flutter = k ? 0.4 : 0;
        if (u >= -8 && u <= -5 && std::abs(v) > 0.5 && std::abs(v) <= 2.0 + flutter - (u + 8) * 0.3) return pal::kRed + 10;
        return 0;
    });
}

Frames Fireball(const EffectArtFile& f)
{
    return Directional(f, [](double u, double v, int k) -> int {
        const double nv = Noise(u * 0.7 + 30, v * 0.7 + 30, k, 4, 61);
        const double d = std::hypot(u - 2, v);
        if (d < 4.2 + (nv - 0.5)) return FireColour(1.0 - d * 0.15);
        // The flame streaming behind.
        if (u < 2 && u > -9) {
            const double w = 4.0 * (1 + (u - 2) / 11);
            if (std::abs(v) < w * (0.7 + nv * 0.5)) return FireColour(0.65 + (u - 2) * 0.05 + (nv - 0.5) * 0.3);
        }
        return 0;
    });
}

// --------------------------------------------------------- the table --

struct Maker {
    EffectArtFile info;
    std::function<Frames(const EffectArtFile&)> make;
};

const std::vector<Maker>& Makers()
{
    static const std::vector<Maker> makers = [] {
        std::vector<Maker> m;
        auto blast = [](bool ground, int debris, uint32_t seed, bool napalm = false, bool ring = false, bool flash = false) {
            return [=](const EffectArtFile& f) {
                BlastStyle s;
                s.ground = ground;
                s.debris = debris;
                s.seed = seed;
                s.napalm = napalm;
                s.ring = ring;
                s.flash = flash;
                return Blast(f, s);
            };
        };
        auto puff = [](bool ground, uint32_t seed) { return [=](const EffectArtFile& f) { return Puff(f, ground, seed); }; };
        auto fire = [](uint32_t seed) { return [=](const EffectArtFile& f) { return Fire(f, seed); }; };
        auto column = [](int ramp, double low, double high, uint32_t seed) {
            return [=](const EffectArtFile& f) { return Column(f, ramp, low, high, seed); };
        };
        auto gas = [](int ramp, int ramp2, uint32_t seed) { return [=](const EffectArtFile& f) { return Gas(f, ramp, ramp2, seed); }; };
        auto orb = [](int ramp, bool white) { return [=](const EffectArtFile& f) { return Orb(f, ramp, white); }; };
        auto burst = [](int ramp, uint32_t seed) { return [=](const EffectArtFile& f) { return Burst(f, ramp, seed); }; };
        auto missile = [](double length, double width, int tip, bool fins, int smoke, uint32_t seed) {
            return [=](const EffectArtFile& f) { return Missile(f, length, width, tip, fins, smoke, seed); };
        };
        auto bolt = [](int outer, int inner, uint32_t seed) { return [=](const EffectArtFile& f) { return Bolt(f, outer, inner, seed); }; };

        // Hits, explosions in the air (a) and on the ground (g), small to large.
        m.push_back({{"cen0hitg.flc", 0, 16, 6, 16, 16, 50}, GroundHit});
        m.push_back({{"cen0aexp.flc", 0, 16, 8, 32, 32, 70}, blast(false, 6, 2)});
        m.push_back({{"cen0gexp.flc", 0, 16, 8, 32, 32, 70}, blast(true, 10, 3)});
        m.push_back({{"cen1aexp.flc", 0, 16, 10, 48, 48, 70}, blast(false, 8, 4)});
        m.push_back({{"cen1gexp.flc", 0, 16, 10, 48, 48, 70}, blast(true, 16, 5)});
        m.push_back({{"cen2aexp.flc", 0, 16, 12, 80, 80, 75}, blast(false, 12, 6, false, true)});
        m.push_back({{"cen2gexp.flc", 0, 16, 12, 80, 80, 75}, blast(true, 26, 7, false, true)});
        // Smoke puffs left by explosions.
        m.push_back({{"cen0asmk.flc", 0, 16, 10, 24, 24, 100}, puff(false, 8)});
        m.push_back({{"cen0gsmk.flc", 0, 16, 10, 24, 24, 100}, puff(true, 9)});
        m.push_back({{"cen1asmk.flc", 0, 16, 10, 40, 40, 100}, puff(false, 10)});
        m.push_back({{"cen1gsmk.flc", 0, 16, 10, 40, 40, 100}, puff(true, 11)});
        m.push_back({{"cen2asmk.flc", 0, 16, 12, 64, 64, 100}, puff(false, 12)});
        m.push_back({{"cen2gsmk.flc", 0, 16, 12, 64, 64, 100}, puff(true, 13)});
        // Fires and smoke columns (loops).
        m.push_back({{"cen0fire.flc", 0, 8, 8, 24, 32, 70}, fire(14)});
        m.push_back({{"cen1fire.flc", 0, 8, 8, 40, 48, 70}, fire(15)});
        m.push_back({{"cen2fire.flc", 0, 8, 8, 64, 72, 70}, fire(16)});
        m.push_back({{"cen0smok.flc", 0, 8, 8, 24, 40, 120}, column(pal::kGrey, 3, 10, 17)});
        m.push_back({{"cen1smok.flc", 0, 8, 8, 40, 56, 120}, column(pal::kGrey, 3, 10, 18)});
        m.push_back({{"cen2smok.flc", 0, 8, 8, 64, 88, 120}, column(pal::kGrey, 2, 9, 19)});
        // Fire blasts (incendiary), small to large.
        m.push_back({{"cen0fexp.flc", 0, 16, 10, 40, 40, 70}, blast(false, 6, 20, true)});
        m.push_back({{"cen1fexp.flc", 0, 16, 10, 64, 64, 70}, blast(true, 12, 21, true)});
        m.push_back({{"cen2fexp.flc", 0, 16, 10, 96, 96, 70}, blast(true, 20, 22, true, true)});
        // Scalding steam clouds (loops).
        m.push_back({{"cen0scld.flc", 0, 8, 8, 32, 32, 110}, column(pal::kGrey, 9, 15, 23)});
        m.push_back({{"cen1scld.flc", 0, 8, 8, 48, 48, 110}, column(pal::kGrey, 9, 15, 24)});
        m.push_back({{"cen2scld.flc", 0, 8, 8, 64, 64, 110}, column(pal::kCyan, 10, 15, 25)});
        // Gas clouds: toxic, choking, stunning.
        m.push_back({{"cen1tgas.flc", 0, 8, 8, 48, 48, 120}, gas(pal::kGreen, pal::kOlive, 26)});
        m.push_back({{"cen1ggas.flc", 0, 8, 8, 48, 48, 120}, gas(pal::kOlive, pal::kYellow, 27)});
        m.push_back({{"cen1sgas.flc", 0, 8, 8, 48, 48, 120}, gas(pal::kPurple, pal::kBlue, 28)});
        // Missiles and rockets: the body, then the puffs of the smoke trail.
        m.push_back({{"cen0miss.flc", 13, 17, 8, 24, 24, 60}, missile(10, 3, pal::kGrey, true, pal::kGrey, 29)});
        m.push_back({{"cen1miss.flc", 13, 17, 8, 32, 32, 60}, missile(14, 4, pal::kRed, true, pal::kGrey, 30)});
        m.push_back({{"cen2miss.flc", 13, 17, 8, 40, 40, 60}, missile(18, 5, pal::kYellow, true, pal::kGrey, 31)});
        m.push_back({{"cen0rckt.flc", 13, 17, 8, 20, 20, 60}, missile(7, 2, pal::kOlive, false, pal::kGrey, 32)});
        m.push_back({{"cen1rckt.flc", 13, 17, 8, 28, 28, 60}, missile(10, 3, pal::kOlive, true, pal::kGrey, 33)});
        m.push_back({{"cen2rckt.flc", 13, 17, 8, 36, 36, 60}, missile(13, 4, pal::kRed, true, pal::kBrown, 34)});
        m.push_back({{"cen0flmt.flc", 13, 17, 8, 24, 24, 50}, Flamer});
        // Small flying things.
        m.push_back({{"cen0shrp.flc", 0, 8, 4, 10, 10, 60}, Shrapnel});
        m.push_back({{"cen0shrt.flc", 0, 8, 2, 8, 8, 60}, Pellet});
        m.push_back({{"cen0gren.flc", 0, 8, 8, 12, 12, 60}, Grenade});
        m.push_back({{"cen0gun1.flc", 13, 17, 4, 16, 16, 40}, [](const EffectArtFile& f) { return Tracer(f, 0.6, 6); }});
        m.push_back({{"cen0gun2.flc", 13, 17, 4, 20, 20, 40}, [](const EffectArtFile& f) { return Tracer(f, 1.0, 8); }});
        m.push_back({{"cen0blad.flc", 13, 9, 4, 16, 16, 50}, Blade});
        m.push_back({{"cen0fmn1.flc", 0, 8, 8, 16, 16, 100}, [](const EffectArtFile& f) { return Mine(f, true); }});
        m.push_back({{"cen0fmn2.flc", 0, 8, 8, 16, 16, 100}, [](const EffectArtFile& f) { return Mine(f, false); }});
        m.push_back({{"cen1tran.flc", 0, 8, 8, 40, 40, 70}, Shimmer});
        // Glowing balls and energy bursts.
        m.push_back({{"cen1yelb.flc", 0, 8, 6, 20, 20, 80}, orb(pal::kYellow, false)});
        m.push_back({{"cen1redb.flc", 0, 8, 6, 20, 20, 80}, orb(pal::kRed, false)});
        m.push_back({{"cen1whtb.flc", 0, 8, 6, 20, 20, 80}, orb(pal::kGrey, true)});
        m.push_back({{"cen1grnb.flc", 0, 8, 6, 20, 20, 80}, orb(pal::kGreen, false)});
        m.push_back({{"cen1redx.flc", 0, 16, 8, 40, 40, 60}, burst(pal::kRed, 49)});
        m.push_back({{"cen1yelx.flc", 0, 16, 8, 40, 40, 60}, burst(pal::kYellow, 50)});
        m.push_back({{"cen1grnx.flc", 0, 16, 8, 40, 40, 60}, burst(pal::kGreen, 51)});
        // Force fields.
        m.push_back({{"cen0forc.flc", 0, 8, 8, 40, 40, 80}, [](const EffectArtFile& f) { return ForceField(f, pal::kCyan, pal::kCyan); }});
        m.push_back({{"cen1forc.flc", 0, 8, 8, 56, 56, 80}, [](const EffectArtFile& f) { return ForceField(f, pal::kBlue, pal::kPurple); }});
        // The two great blasts.
        m.push_back({{"CEN0TBOM.FLC", 0, 16, 14, 112, 112, 80}, blast(true, 40, 54, false, true, true)});
        m.push_back({{"CEN0TNUK.FLC", 0, 16, 16, 160, 160, 100}, blast(true, 60, 55, true, true, true)});
        m.push_back({{"cen0drum.flc", 0, 8, 8, 24, 32, 80}, Drum});
        // Bolts and other projectiles that keep their look in flight.
        m.push_back({{"cen0bolt.flc", 13, 9, 4, 24, 24, 50}, bolt(pal::kBlue + 10, pal::kCyan + 14, 57)});
        m.push_back({{"cen0fbolt.flc", 13, 9, 4, 24, 24, 50}, bolt(pal::kOrange + 10, pal::kYellow + 14, 58)});
        m.push_back({{"cen0lbolt.flc", 13, 9, 4, 24, 24, 50}, Electric});
        m.push_back({{"cen0carw.flc", 13, 9, 2, 20, 20, 100}, Arrow});
        m.push_back({{"cen0frbl.flc", 13, 9, 4, 24, 24, 60}, Fireball});
        m.push_back({{"cen0guts.flc", 0, 8, 4, 24, 24, 150}, Blood});
        m.push_back({{"cen0fnet.flc", 0, 8, 4, 24, 24, 70}, FlyingNet});
        m.push_back({{"cen0net.flc", 0, 8, 4, 32, 32, 150}, GroundNet});
        m.push_back({{"cen0gast.flc", 13, 17, 8, 24, 24, 60}, missile(8, 3, pal::kOlive, false, pal::kGreen, 65)});
        // Everything else: a spark on metal.
        m.push_back({{"cen0hitm.flc", 0, 16, 6, 16, 16, 40}, MetalHit});
        return m;
    }();
    return makers;
}

}  // namespace

const std::vector<EffectArtFile>& EffectArtFiles()
{
    static const std::vector<EffectArtFile> files = [] {
        std::vector<EffectArtFile> v;
        for (const Maker& m : Makers()) v.push_back(m.info);
        return v;
    }();
    return files;
}

bool WriteEffectArt(const std::string& dataDir, const std::string& sheetDir)
{
    const std::string dir = dataDir + "/Effects";
    if (!MakeDataFolder(dir)) return false;
    std::error_code ec;
    bool ok = true;
    std::vector<Canvas> small, medium, large, directional;
    for (const Maker& m : Makers()) {
        const Frames frames = m.make(m.info);
        ok = WriteFlcFile(dir + "/" + m.info.file, frames, m.info.delayMs) && ok;
        if (sheetDir.empty()) continue;
        if (m.info.directions > 0) {
            AddDirectionalRow(directional, frames, m.info.directions, m.info.framesPerDirection, 20);
            continue;
        }
        std::vector<Canvas>& group = m.info.width <= 24 ? small : m.info.width <= 64 ? medium : large;
        const int columns = m.info.width <= 24 ? 16 : m.info.width <= 64 ? 12 : 8;
        for (const Canvas& c : frames) group.push_back(OnGround(c));
        for (int k = static_cast<int>(frames.size()) % columns; k != 0 && k < columns; ++k) group.push_back(Canvas(1, 1));
    }
    if (!sheetDir.empty()) {
        std::filesystem::create_directories(sheetDir, ec);
        auto sheet = [&](const char* name, const std::vector<Canvas>& canvases, int columns) {
            std::vector<SheetItem> items;
            for (const Canvas& c : canvases) items.push_back({&c, &GamePalette()});
            if (!items.empty()) WriteContactSheet(sheetDir + "/" + name, items, columns);
        };
        sheet("effects-small.png", small, 16);
        sheet("effects-medium.png", medium, 12);
        sheet("effects-large.png", large, 8);
        sheet("effects-directional.png", directional, 20);
    }
    return ok;
}

}  // namespace datagen
