/*
 * Draws three wasteland maps, eight pulsing arrows and a battle flash by computation alone and
 * writes them under UI, with PNG contact sheets on request. Every random choice goes back to a
 * fixed seed: value noise from hashed lattice points shapes the ground, and a small generator
 * inside MapPicture places rivers, towns and ruins. A map is painted from back to front (ground,
 * rivers, roads, ruins, grid) because later pixels replace earlier ones. The writer at the end
 * needs its folder first, then tries each file even after another has failed.
 */
#include "tools/campaign_map_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/pcx_writer.h"
#include "tools/canvas.h"

namespace datagen {

namespace {

using Frames = std::vector<Canvas>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kArrowSide = 32;
constexpr int kArrowFrames = 8;
constexpr int kMarkerSide = 40;
constexpr int kMarkerFrames = 8;

// A hash of a lattice point and a seed, 0..1.
double Lattice(int x, int y, uint32_t seed)
{
    // Negative coordinates are fine: the casts and products wrap modulo 2^32, as unsigned
    // arithmetic is defined to, so a point hashes alike on every run.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<double>(h & 0xFFFF) / 65535.0;
}

// Smooth value noise of a few octaves, 0..1.
double Noise(double x, double y, uint32_t seed)
{
    // Five octaves, each half as strong and twice as fine as the one before, the first with
    // lattice points 96 pixels apart. Dividing by the summed weight, 1.9375, keeps the result in
    // 0..1.
    double sum = 0, weight = 0, amplitude = 1, scale = 1.0 / 96.0;
    for (int octave = 0; octave < 5; ++octave) {
        const double fx = x * scale, fy = y * scale;
        // floor, unlike a plain cast, keeps tx and ty in 0..1 left of zero too, where a river may
        // drift.
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        const double tx = fx - ix, ty = fy - iy;
        // This curve is flat at both ends, so the blend shows no creases along the lattice lines.
        const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
        // With one seed for all octaves each would be the same pattern shrunk towards the origin.
        const uint32_t s = seed + static_cast<uint32_t>(octave) * 101u;
        const double a = Lattice(ix, iy, s), b = Lattice(ix + 1, iy, s);
        const double c = Lattice(ix, iy + 1, s), d = Lattice(ix + 1, iy + 1, s);
        sum += amplitude * ((a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy);
        weight += amplitude;
        amplitude *= 0.5;
        scale *= 2;
    }
    return sum / weight;
}

// An ordered dither threshold, 0..15.
int Bayer(int x, int y)
{
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return kBayer[y & 3][x & 3];
}

// A wasteland seen from high above: dust plains, scrub, rock, dry river
// beds and the ruins of roads and towns, with the zone grid drawn faintly
// over it.
Canvas MapPicture(int columns, int rows, uint32_t seed)
{
    Canvas c(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double height = Noise(x, y, seed);
            const double moisture = Noise(x + 1000, y + 700, seed + 17);
            // 16 shades a ramp: the height picks a ramp and a shade, the
            // dither softens the steps.
            const int level = static_cast<int>(height * 40.0) + (Bayer(x, y) > 7 ? 1 : 0);
            int colour = 0;
            // Basins are tested first, so moisture has no say below 0.34. Each branch shifts level
            // into the wanted part of its ramp and the clamp holds it there: height 0.31 gives
            // level 12 and shade 6, or 13 and shade 7 where the dither adds one.
            if (height < 0.34) {
                colour = pal::kBrown + std::clamp(level - 6, 2, 7);        // dry basins
            } else if (moisture > 0.58 && height < 0.6) {
                colour = pal::kOlive + std::clamp(level - 12, 3, 9);       // scrub
            } else if (height > 0.66) {
                colour = pal::kGrey + std::clamp(level - 18, 5, 12);       // rock
            } else {
                // The plains reach their brightest shade, 11, at level 19, near height 0.475, and
                // stay there up to the rock.
                colour = pal::kBrown + std::clamp(level - 8, 5, 11);       // dust plains
            }
            c.Put(x, y, static_cast<uint8_t>(colour));
        }
    // Dry river beds wandering down the map.
    uint32_t s = seed * 7919u + 1u;
    // A linear congruential generator; its lowest bits repeat quickly, so they are shifted out.
    // River starts, towns and ruins all draw from this one sequence, so an added or moved call
    // changes everything placed after it.
    const auto next = [&s](uint32_t n) {
        s = s * 1103515245u + 12345u;
        return (s >> 8) % n;
    };
    for (int river = 0; river < 2; ++river) {
        double x = 80.0 + next(480);
        for (int y = 0; y < kHeight; y += 2) {
            // The noise moves the river at most 3 pixels sideways a step, and because neighbouring
            // samples are close it bends instead of jittering. The river's number in the seed
            // gives the two different courses.
            x += (Noise(x, y, seed + 31 + static_cast<uint32_t>(river)) - 0.5) * 6.0;
            c.ThickLine(static_cast<int>(x), y, static_cast<int>(x), y + 2, 3, static_cast<uint8_t>(pal::kSteel + 4));
        }
    }
    // Broken roads between a few ruined towns.
    std::vector<std::array<int, 2>> towns;
    // A braced list is evaluated from left to right, so x is drawn before y with any compiler.
    for (int t = 0; t < 7; ++t) towns.push_back({40 + static_cast<int>(next(560)), 40 + static_cast<int>(next(400))});
    for (size_t t = 1; t < towns.size(); ++t) {
        const auto& a = towns[t - 1];
        const auto& b = towns[t];
        // One step per pixel along the longer axis leaves no holes in the road. Two towns on the
        // same spot give 0 steps, hence the max(steps, 1) in the divisions below.
        const int steps = std::max(std::abs(b[0] - a[0]), std::abs(b[1] - a[1]));
        for (int i = 0; i <= steps; ++i) {
            // Drops steps 36..44 of every 45.
            if ((i / 9) % 5 == 4) continue;   // gaps where the road is gone
            const int x = a[0] + (b[0] - a[0]) * i / std::max(steps, 1);
            const int y = a[1] + (b[1] - a[1]) * i / std::max(steps, 1);
            c.Put(x, y, static_cast<uint8_t>(pal::kGrey + 3));
            c.Put(x + 1, y, static_cast<uint8_t>(pal::kGrey + 4));
        }
    }
    for (const auto& t : towns)
        for (int k = 0; k < 9; ++k) {
            const int x = t[0] + static_cast<int>(next(25)) - 12, y = t[1] + static_cast<int>(next(25)) - 12;
            const int w = 3 + static_cast<int>(next(5)), h = 3 + static_cast<int>(next(5));
            c.Rect(x, y, x + w, y + h, static_cast<uint8_t>(pal::kGrey + 7 + static_cast<int>(next(4))));
            c.Put(x + w, y + h, static_cast<uint8_t>(pal::kGrey + 1));
        }
    // The zone grid: a dark line with a light one beside it.
    const int zw = kWidth / columns, zh = kHeight / rows;
    // The outer edge is left to the frame below. The three map sizes divide 640 x 480 evenly, 5 x
    // 4 into zones of 128 x 120, so no strip is left over at the right or bottom.
    for (int col = 1; col < columns; ++col) {
        c.Line(col * zw - 1, 0, col * zw - 1, kHeight - 1, static_cast<uint8_t>(pal::kGrey + 1));
        c.Line(col * zw, 0, col * zw, kHeight - 1, static_cast<uint8_t>(pal::kGrey + 9));
    }
    for (int row = 1; row < rows; ++row) {
        c.Line(0, row * zh - 1, kWidth - 1, row * zh - 1, static_cast<uint8_t>(pal::kGrey + 1));
        c.Line(0, row * zh, kWidth - 1, row * zh, static_cast<uint8_t>(pal::kGrey + 9));
    }
    c.Frame(0, 0, kWidth - 1, kHeight - 1, static_cast<uint8_t>(pal::kGrey + 1));
    return c;
}

// A chevron arrow pointing up, pulsing forward and back; turned for the
// other directions.  Colour 0 around it is transparent.
Frames Arrow(int direction, int ramp)
{
    // direction is 0 up, 1 down, 2 left, 3 right, the order of the file names in
    // WriteCampaignMapArt.
    Frames frames;
    for (int f = 0; f < kArrowFrames; ++f) {
        Canvas up(kArrowSide, kArrowSide);
        // One sine period over the eight frames: shift runs 0, 2, 3, 2, 0, -2, -3, -2, so the loop
        // closes without a jump. The tip then lies in rows 1..7 and the tail's edge at 32 at the
        // most, just inside the picture.
        const int shift = static_cast<int>(std::lround(3.0 * std::sin(f * 2.0 * 3.14159265358979 / kArrowFrames)));
        const int tip = 4 - shift;
        const std::vector<std::array<int, 2>> head = {{16, tip}, {29, tip + 13}, {21, tip + 13}, {21, tip + 25},
                                                       {11, tip + 25}, {11, tip + 13}, {3, tip + 13}};
        // A nearly black shape with a smaller coloured one over it leaves an outline. It takes the
        // darkest grey, not index 0, which would be see-through.
        up.Polygon(head, static_cast<uint8_t>(pal::kGrey + 0));
        std::vector<std::array<int, 2>> inner = {{16, tip + 3}, {25, tip + 12}, {19, tip + 12}, {19, tip + 23},
                                                 {13, tip + 23}, {13, tip + 12}, {7, tip + 12}};
        up.Polygon(inner, static_cast<uint8_t>(ramp + 9 + (f % 4 == 0 ? 4 : 2)));
        up.Line(16, tip + 4, 22, tip + 10, static_cast<uint8_t>(ramp + 15));
        Canvas turned(kArrowSide, kArrowSide);
        for (int y = 0; y < kArrowSide; ++y)
            for (int x = 0; x < kArrowSide; ++x) {
                // Looks up a source pixel for each target pixel, so no target is missed. A tip at
                // (16, 4) goes to (16, 27) for down, (4, 16) for left and (27, 16) for right.
                int sx = x, sy = y;
                switch (direction) {
                case 1: sx = x, sy = kArrowSide - 1 - y; break;        // down
                case 2: sx = y, sy = x; break;                          // left
                case 3: sx = y, sy = kArrowSide - 1 - x; break;         // right
                default: break;
                }
                turned.Put(x, y, up.At(sx, sy));
            }
        frames.push_back(std::move(turned));
    }
    return frames;
}

// Crossed blades over a flash that flares and fades.
Frames BattleMarker()
{
    Frames frames;
    const int mid = kMarkerSide / 2;
    for (int f = 0; f < kMarkerFrames; ++f) {
        Canvas c(kMarkerSide, kMarkerSide);
        // The radius runs 6, 9, 12, 15, 18, 15, 12, 9 and so returns to its start. At 18, plus one
        // for the line's thickness, a ray from the middle at 20 ends at 39, the last pixel.
        const int r = 6 + (f < kMarkerFrames / 2 ? f : kMarkerFrames - f) * 3;
        for (int k = 0; k < 12; ++k) {
            const double a = k * 2.0 * 3.14159265358979 / 12 + f * 0.2;
            const int len = k % 2 ? r : r * 2 / 3;
            c.ThickLine(mid, mid, mid + static_cast<int>(std::lround(std::cos(a) * len)),
                        mid + static_cast<int>(std::lround(std::sin(a) * len)), 2, static_cast<uint8_t>(pal::kOrange + 8 + k % 4));
        }
        c.Disc(mid, mid, r / 2, static_cast<uint8_t>(pal::kYellow + 12));
        // Wide dark strokes under thin bright ones give each blade a dark edge.
        c.ThickLine(8, 8, 31, 31, 3, static_cast<uint8_t>(pal::kGrey + 1));
        c.ThickLine(31, 8, 8, 31, 3, static_cast<uint8_t>(pal::kGrey + 1));
        c.ThickLine(9, 9, 30, 30, 1, static_cast<uint8_t>(pal::kSteel + 14));
        c.ThickLine(30, 9, 9, 30, 1, static_cast<uint8_t>(pal::kSteel + 14));
        c.Put(0, 0, 0);
        frames.push_back(std::move(c));
    }
    return frames;
}

}  // namespace

bool WriteCampaignMapArt(const std::string& dataDir, const std::string& sheetDir)
{
    const std::string ui = dataDir + "/UI";
    if (!MakeDataFolder(ui)) return false;
    bool ok = true;
    struct Size {
        const char* name;
        int columns, rows;
    };
    constexpr Size kSizes[3] = {{"cm_sml1.PCX", 4, 4}, {"cm_med1.PCX", 5, 4}, {"cm_lrg1.PCX", 5, 5}};
    std::vector<Canvas> maps;
    for (int i = 0; i < 3; ++i) {
        // Seeds 4100..4102, one per size, give each size its own landscape.
        maps.push_back(MapPicture(kSizes[i].columns, kSizes[i].rows, 4100u + static_cast<uint32_t>(i)));
        const Canvas& m = maps.back();
        if (!WritePcxFile(ui + "/" + kSizes[i].name, m.width(), m.height(), m.data(), m.width(), GamePalette().data())) {
            std::fprintf(stderr, "gvdatagen: cannot write %s/%s\n", ui.c_str(), kSizes[i].name);
            ok = false;
        }
    }
    constexpr const char* kMove[4] = {"MVUP.FLC", "MVDOWN.FLC", "MVLEFT.FLC", "MVRIGHT.FLC"};
    constexpr const char* kAttack[4] = {"ATUP.FLC", "ATDOWN.FLC", "ATLEFT.FLC", "ATRIGHT.FLC"};
    // Move and attack arrows alternate here, so with eight columns the icon sheet shows the arrows
    // in its first row and the marker's eight frames in its second.
    std::vector<Frames> arrows;
    for (int d = 0; d < 4; ++d) {
        arrows.push_back(Arrow(d, pal::kGreen));
        // The write stands left of &&; the other way round, an earlier failure would skip it.
        ok = WriteFlcFile(ui + "/" + kMove[d], arrows.back(), 80) && ok;
        arrows.push_back(Arrow(d, pal::kRed));
        ok = WriteFlcFile(ui + "/" + kAttack[d], arrows.back(), 80) && ok;
    }
    const Frames marker = BattleMarker();
    ok = WriteFlcFile(ui + "/CM_BATTLE.FLC", marker, 90) && ok;

    if (!sheetDir.empty()) {
        std::vector<SheetItem> items;
        for (const Canvas& m : maps) items.push_back({&m, &GamePalette()});
        ok = WriteContactSheet(sheetDir + "/campaign_maps.png", items, 3) && ok;
        std::vector<Canvas> small;
        for (const Frames& a : arrows) small.push_back(OnGround(a[0]));
        for (const Canvas& f : marker) small.push_back(OnGround(f));
        // The items hold pointers, so small must be complete first: a later push_back could move
        // its canvases and leave the pointers dangling.
        std::vector<SheetItem> icons;
        for (const Canvas& s : small) icons.push_back({&s, &GamePalette()});
        ok = WriteContactSheet(sheetDir + "/campaign_map_icons.png", icons, 8) && ok;
    }
    return ok;
}

}  // namespace datagen
