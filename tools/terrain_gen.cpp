// The default terrain sets: palettes, tile sheets, item sheets, Desc.TXT and
// the shared gradients, built into .TER files with the game's builder.
//
// Tile sheet (Base.PCX): 20 rows of 28 tiles of 32 x 32, one row per tile
// group, each row 14 pairs of 64 x 32.  Groups 14..19 are full terrains
// (variants 1..7 common, 8..14 rarer; group 18 variants 11..14 are road pieces
// with a direction); groups 0..7 and 9, 11 are transitions whose variant is
// the corner mask (1 upper left, 2 upper right, 4 lower left, 8 lower right)
// of the corners that belong to the group's first terrain; 8 and 10 are the
// tops of the tall mesa edges 9 and 11 (colour 0 left clear); 12 and 13 are
// the stamp pieces (ramps into mesas, bridge sides).
//
// Every terrain's texture repeats with the pair's size, and a transition's
// border depends along a pair's edge only on that edge's two corners, so any
// two pairs that agree on their shared corners join without a seam.

#include "tools/terrain_gen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "battlefield/terrain_set.h"
#include "engine/pcx_writer.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "tools/canvas.h"
#include "tools/data_set_claim.h"

namespace datagen {

// Same names in the same order as kThemes, so an index means the same set in both tables; keep
// them in step.
const char* const kTerrainSetNames[4] = {"SAND", "URBN", "NUKE", "TMPR"};

namespace {

constexpr int kCell = 32;
constexpr int kPairW = 64;
constexpr int kSheetCols = 28;
constexpr int kSheetRows = 20;
constexpr int kItemCols = 12;
constexpr int kItemRows = 12;  // items 1..144
constexpr int kKey = 255;      // (255, 0, 255): transparent in the item palette
// MesaLower and MesaTop both build on this lift: the top tile shows the part of the raised roof
// that leaves the lower tile's cell.
constexpr int kTallLift = 12;  // how far a mesa's top is drawn above its footprint
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- randomness

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c = 0, uint32_t d = 0)
{
    // Each argument has its own odd multiplier, so exchanging two of them gives another value. The
    // result depends on the arguments alone, which lets pixels be computed in any order and again
    // later with the same outcome.
    uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ c * 0xcb1ab31fu ^ d * 0x165667b1u ^ 0x5bd1e995u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

double HashUnit(uint32_t a, uint32_t b, uint32_t c = 0, uint32_t d = 0)
{
    return Hash(a, b, c, d) / 4294967296.0;
}

// A stateful generator for details drawn in sequence; an added or removed draw shifts everything
// that follows it in the same object.
class Rng {
public:
    // Setting the lowest bit keeps the state from being zero, where a xorshift generator would
    // stay for ever.
    explicit Rng(uint32_t seed) : m_s(Hash(seed, 0x1234567u) | 1u) {}
    uint32_t Next()
    {
        m_s ^= m_s << 13;
        m_s ^= m_s >> 17;
        m_s ^= m_s << 5;
        return m_s;
    }
    int Int(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    // Both ends are included: Range(1, 3) can give 1, 2 or 3.
    int Range(int lo, int hi) { return lo + Int(hi - lo + 1); }
    // Uses the upper 24 bits, so the result stays below 1.
    double Unit() { return (Next() >> 8) / 16777216.0; }

private:
    uint32_t m_s;
};

// Eases between 0 and 1 with no slope at either end, so interpolated noise shows no creases at
// cell borders. A quarter gives about 0.16.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise over the pair (64 x 32) that repeats with the pair's size.
// cw must divide 64 and ch divide 32.  Each `variant` has its own.
double PairNoise(uint32_t seed, int x, int y, int cw, int ch, int variant = 0)
{
    // Number of lattice cells across and down the pair. The remainders taken in at() make the
    // lattice wrap: with cw 16 a pixel at x = 60 lies in column 3, and its right neighbour is
    // column 4 % 4 = 0, the one the next pair starts with.
    const int gx = kPairW / cw, gy = kCell / ch;
    const int x0 = x / cw, y0 = y / ch;
    // Half a pixel is added to measure from pixel centres; with a cell one pixel wide the fraction
    // is 0.5 throughout.
    const double fx = Smooth((x % cw + 0.5) / cw), fy = Smooth((y % ch + 0.5) / ch);
    auto at = [&](int i, int j) {
        return HashUnit(seed, static_cast<uint32_t>(i % gx), static_cast<uint32_t>(j % gy), static_cast<uint32_t>(variant));
    };
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

// Smooth noise in -1..1 over any area (not repeating).
double FreeNoise(uint32_t seed, double x, double y, double cell)
{
    const double gx = x / cell, gy = y / cell;
    // floor rather than a plain cast keeps the fraction within 0..1 for negative coordinates too.
    const int x0 = static_cast<int>(std::floor(gx)), y0 = static_cast<int>(std::floor(gy));
    const double fx = Smooth(gx - x0), fy = Smooth(gy - y0);
    auto at = [&](int i, int j) { return HashUnit(seed, static_cast<uint32_t>(i + 1000), static_cast<uint32_t>(j + 1000)); };
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return (a + (b - a) * fy) * 2 - 1;
}

// ---------------------------------------------------------------- themes

// Palette: 16 ramps of 15 shades from index 1, then a few fixed colours.
constexpr int kRampLen = 15;
// The order must match the ramps array in MakePalette. The first six stand for groups 14 to 19, so
// a terrain number 0..5 can be passed to Shade directly as its ramp.
enum RampId {
    R_T14, R_T15, R_T16, R_T17, R_T18, R_T19, R_CLIFF, R_MARK,
    R_STONE, R_WOOD, R_LEAF, R_RED, R_FIRE, R_METAL, R_ORE, R_LEAF2,
};
constexpr int kWhite = 241;
constexpr int kNearBlack = 242;
constexpr int kGold = 243;

// Index 0 is skipped, as it means clear in mesa tops. Ramp 0 level 0 gives 1 and ramp 15 level 14
// gives 240, just below kWhite. The level is clamped, so callers may add or subtract shades
// without running into the next ramp.
int Shade(int ramp, int level) { return 1 + ramp * kRampLen + std::clamp(level, 0, kRampLen - 1); }

struct TerrainLook {
    Rgb colour;
    double contrast;  // 0..1
    // Level also uses half of these sizes, which must divide the pair as well: 4 becomes 2.
    int cellW, cellH; // noise grain of the texture (divisors of 64 and 32)
    double grain;     // per-pixel speckle
};

// Decides more than the plants: the urban style also turns mesas into square buildings with
// facades, and the style picks the second wall's material and whether that wall burns.
enum PlantStyle { kDesert, kUrban, kWaste, kTemperate };

// Everything that differs between the sets; the drawing code is shared. The terrain looks and
// terrainNames run in the same order, groups 14 to 19.
struct Theme {
    const char* name;
    const char* title;
    // Goes into the textures, borders and details, so another value redraws the whole set.
    uint32_t seed;
    TerrainLook terrain[6];  // groups 14..19
    Rgb cliff, mark, stone, wood, leaf, leaf2;
    const char* terrainNames[6];
    const char* wall2Name;
    PlantStyle plants;
};

const Theme kThemes[4] = {
    {"SAND", "desert", 11,
     {{{40, 110, 150}, 0.45, 16, 4, 0.3},
      {{205, 170, 110}, 0.45, 8, 8, 0.9},
      {{160, 135, 100}, 0.60, 4, 4, 1.2},
      {{228, 192, 128}, 0.55, 16, 8, 0.5},
      {{112, 102, 92}, 0.25, 8, 8, 0.7},
      {{178, 108, 72}, 0.50, 8, 4, 0.8}},
     {128, 74, 50}, {240, 230, 200}, {140, 132, 120}, {130, 90, 50}, {80, 140, 70}, {130, 160, 60},
     {"Oasis water", "Sand", "Gravel", "Dunes", "Road", "Mesa"}, "Sandbags", kDesert},
    {"URBN", "urban", 23,
     {{{52, 82, 102}, 0.40, 16, 4, 0.3},
      {{142, 142, 136}, 0.30, 8, 8, 0.8},
      {{82, 132, 62}, 0.55, 4, 4, 1.1},
      {{62, 108, 46}, 0.60, 4, 4, 1.2},
      {{72, 72, 78}, 0.20, 8, 8, 0.6},
      {{122, 96, 86}, 0.35, 8, 8, 0.5}},
     {156, 146, 134}, {236, 222, 110}, {150, 150, 150}, {120, 85, 55}, {60, 120, 50}, {205, 85, 125},
     {"Canal", "Pavement", "Park", "Gardens", "Street", "Rooftop"}, "Fence", kUrban},
    {"NUKE", "wasteland", 37,
     {{{92, 142, 42}, 0.55, 8, 4, 0.6},
      {{122, 102, 82}, 0.50, 8, 8, 1.0},
      {{96, 92, 88}, 0.45, 4, 4, 1.0},
      {{72, 62, 62}, 0.60, 4, 4, 1.2},
      {{88, 82, 80}, 0.40, 8, 4, 0.9},
      {{168, 92, 48}, 0.55, 8, 4, 0.9}},
     {58, 46, 44}, {200, 190, 150}, {120, 115, 110}, {100, 75, 50}, {112, 122, 42}, {150, 62, 140},
     {"Toxic sludge", "Cracked earth", "Ash", "Slag", "Broken road", "Slag heap"}, "Scrap", kWaste},
    {"TMPR", "temperate", 53,
     {{{46, 92, 152}, 0.45, 16, 4, 0.3},
      {{86, 140, 60}, 0.50, 8, 8, 1.0},
      {{132, 106, 72}, 0.50, 8, 8, 1.0},
      {{96, 80, 56}, 0.60, 4, 4, 1.1},
      {{152, 142, 122}, 0.35, 4, 4, 1.0},
      {{122, 126, 110}, 0.55, 8, 4, 0.9}},
     {96, 96, 86}, {230, 230, 220}, {130, 130, 128}, {125, 85, 50}, {50, 120, 40}, {30, 82, 42},
     {"Water", "Grass", "Dirt", "Mud", "Road", "Hill"}, "Fence", kTemperate},
};

Palette MakePalette(const Theme& th)
{
    Palette p;
    p.Set(0, {0, 0, 0});
    const Rgb ramps[16] = {th.terrain[0].colour, th.terrain[1].colour, th.terrain[2].colour, th.terrain[3].colour,
                           th.terrain[4].colour, th.terrain[5].colour, th.cliff, th.mark,
                           th.stone, th.wood, th.leaf, {190, 45, 35},
                           {240, 140, 30}, {110, 120, 138}, {70, 200, 220}, th.leaf2};
    for (int r = 0; r < 16; ++r)
        for (int l = 0; l < kRampLen; ++l) {
            // Runs from 0.40 at level 0 to 1.31 at level 14; level 9, at 0.985, is practically the
            // theme's own colour.
            const double f = 0.40 + l * 0.065;
            // The cap of 250 keeps bright shades in range and also means that no ramp colour can
            // equal the key colour, which needs 255.
            auto ch = [&](int v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v * f)), 0, 250)); };
            p.Set(Shade(r, l), {ch(ramps[r].r), ch(ramps[r].g), ch(ramps[r].b)});
        }
    p.Set(kWhite, {245, 245, 240});
    p.Set(kNearBlack, {14, 14, 16});
    p.Set(kGold, {235, 200, 40});
    // Eleven greys from 0 at index 244 to 200 at index 254 fill the gap before the key.
    for (int i = 244; i < 255; ++i) p.Set(i, {static_cast<uint8_t>((i - 244) * 20), static_cast<uint8_t>((i - 244) * 20),
                                              static_cast<uint8_t>((i - 244) * 20)});
    p.Set(kKey, {255, 0, 255});
    return p;
}

// ---------------------------------------------------------------- tile art

// A pair of tiles: 64 x 32 palette indices.
struct Pair {
    // Row first, then column: px[y][x], with y below 32 and x below 64.
    uint8_t px[kCell][kPairW];
};

// Draws one pair at a time. Level and Texel supply the ground, Weight and Wobble decide where a
// border runs, and the public drawing methods combine them into a Pair. The theme is held by
// reference and must outlive the object.
class TileArt {
public:
    explicit TileArt(const Theme& th) : m_th(th) {}

    // Ramp level of terrain t (0..5 = groups 14..19) at a pair pixel of a
    // full variant (transitions use variant 0, the base).  Every variant has
    // a texture of its own that blends into the base over the six pixels
    // next to the pair's border: variants join each other and the
    // transitions without a seam, and neighbouring pairs never read as one
    // repeated picture.
    int Level(int t, int x, int y, int variant = 0) const
    {
        const TerrainLook& look = m_th.terrain[t];
        // A seed for each terrain of the set; the added 7, 13 and 99 below separate the noise
        // layers from each other.
        const uint32_t s = m_th.seed * 31 + static_cast<uint32_t>(t);
        const int cw2 = std::max(1, look.cellW / 2), ch2 = std::max(1, look.cellH / 2);
        auto texture = [&](int v) {
            // Three layers, from the look's own grain to its half size and a fixed 16 by 8
            // pattern. The weights add up to 1, so the sum stays within 0..1.
            return 0.5 * PairNoise(s, x, y, look.cellW, look.cellH, v) + 0.3 * PairNoise(s + 7, x, y, cw2, ch2, v) +
                   0.2 * PairNoise(s + 13, x, y, 16, 8, v);
        };
        double n = texture(0);
        if (variant != 0) {
            const int border = std::min({x, y, kPairW - 1 - x, kCell - 1 - y});
            // On the border itself the factor is 0 and the base texture remains; three pixels in
            // it is 0.5, from six pixels on the variant stands alone.
            n += (texture(variant) - n) * Smooth(std::min(1.0, border / 6.0));
        }
        const bool edge = x == 0 || y == 0 || x == kPairW - 1 || y == kCell - 1;
        // The outermost pixels take the base's speckle whatever the variant, as the blend above
        // covers the smooth noise but not this one.
        const uint32_t gs = s + 99 + (edge ? 0u : static_cast<uint32_t>(variant) * 7919u);
        double g = (HashUnit(gs, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) - 0.5) * look.grain;
        // Centred on shade 7. A contrast of 0.5 moves it by up to 3.5 shades either way, and a
        // grain of 1.2 adds up to 1.5 more.
        int level = static_cast<int>(std::lround(7 + (n - 0.5) * 14 * look.contrast + g * 2.5));
        // Leaves two shades free at each end of the ramp, so rims and highlights derived from this
        // level can still stand out.
        return std::clamp(level, 2, 12);
    }
    int Texel(int t, int x, int y, int variant = 0) const { return Shade(t, Level(t, x, y, variant)); }

    // Corner weight of the first terrain at a pair pixel for a corner mask.
    // The outermost pixels lie on the edges (u or v exactly 0 or 1), so an
    // edge's pixels depend on that edge's two corners only.
    static double Weight(int mask, int x, int y)
    {
        // Bilinear weights of the four corners, which add up to 1. For mask 3, both upper corners,
        // the weight is 1 - v: row 15 gives 0.516 and row 16 gives 0.484, so a threshold of one
        // half puts the border between them.
        const double u = static_cast<double>(x) / (kPairW - 1), v = static_cast<double>(y) / (kCell - 1);
        double w = 0;
        if (mask & 1) w += (1 - u) * (1 - v);
        if (mask & 2) w += u * (1 - v);
        if (mask & 4) w += (1 - u) * v;
        if (mask & 8) w += u * v;
        return w;
    }
    // The border's wobble, added to the corner weight: zero on the pair's
    // edges.  `pixels` is how far the border may move; the weight changes at
    // different rates across the pair (slowly across its width, fast across
    // its height), so the wobble is scaled by that rate: a border never
    // folds back on itself into loops or islands.
    double Wobble(uint32_t seed, int mask, int x, int y, double pixels) const
    {
        // The edge pixels must get exactly zero; otherwise the border would meet a neighbouring
        // pair, which has another seed, at a different place.
        if (pixels <= 0 || x == 0 || y == 0 || x == kPairW - 1 || y == kCell - 1) return 0.0;
        const double u = static_cast<double>(x) / (kPairW - 1), v = static_cast<double>(y) / (kCell - 1);
        const double m1 = mask & 1, m2 = (mask >> 1) & 1, m4 = (mask >> 2) & 1, m8 = (mask >> 3) & 1;
        // The slope of Weight per pixel, across and down. For mask 3 it is 0 across and 1/31 down,
        // so 3 pixels of movement become a change of about 0.097 in weight.
        const double gx = ((m2 - m1) * (1 - v) + (m8 - m4) * v) / (kPairW - 1);
        const double gy = ((m4 - m1) * (1 - u) + (m8 - m2) * u) / (kCell - 1);
        // With two diagonal corners the slope vanishes at the pair's centre; the lower bound keeps
        // some wobble there.
        const double rate = std::max(std::hypot(gx, gy), 0.3 / (kPairW - 1));
        const double su = (x + 0.5) / kPairW, sv = (y + 0.5) / kCell;
        // Rises from the edges and is cut off at 1, so the wobble has its full strength over most
        // of the middle.
        const double fade = std::min(1.0, 3.0 * std::sin(kPi * su) * std::sin(kPi * sv));
        return pixels * rate * fade * FreeNoise(seed, x, y, 12.0);
    }

    void Full(Pair& p, int t, int variant) const
    {
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kPairW; ++x) p.px[y][x] = static_cast<uint8_t>(Texel(t, x, y, variant));
        // Details go on after the texture. They keep clear of the outermost pixels, so the seam
        // with a neighbour stays as Level made it.
        Details(p, t, variant);
    }

    // Transition of first terrain f over second terrain s.
    void Transition(Pair& p, int f, int s, int mask, int look, int group) const
    {
        // The mask fits in four bits, so each pair of group and mask has a seed of its own and the
        // two looks of a border differ.
        const uint32_t seed = m_th.seed * 977 + static_cast<uint32_t>(group * 16 + mask);
        // Roads are laid out: their kerbs run straight.  Shores and other
        // borders wander a little; water gets a lighter shallow band, not a
        // painted outline.
        const bool road = f == 4;
        // The second look of a border, in the odd groups, wanders further than the first.
        const double amp = road ? 0.0 : f == 0 ? (look ? 3.0 : 2.0) : (look ? 4.5 : 3.0);
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kPairW; ++x) {
                const double t = Weight(mask, x, y) + Wobble(seed, mask, x, y, amp);
                int c;
                // Above one half the pixel belongs to the first terrain. The bands below are
                // measured in weight, so their width follows the slope.
                if (t > 0.5) {
                    c = Texel(f, x, y);
                    // On a level shore the weight changes by 1/31 per row, so 0.06 makes a band of
                    // about two rows; on an upright one it is nearly four columns.
                    if (f == 0 && t < 0.56) c = Shade(R_T14, Level(0, x, y) + 3);            // shallows
                    else if (road && t < 0.535) c = Shade(R_STONE, t < 0.515 ? 5 : 8);      // kerb stones
                } else {
                    c = Texel(s, x, y);
                    if (road) {
                        if (t > 0.46) c = Shade(s, Level(s, x, y) - 2);                      // trodden verge
                    } else if (t > 0.44) {
                        c = Shade(s, Level(s, x, y) - 3);                                    // darker rim
                    }
                }
                p.px[y][x] = static_cast<uint8_t>(c);
            }
    }

    // Mesa edges: the lower (tall) tile and its top.
    bool Inside(int mask, uint32_t seed, int look, int x, int y) const
    {
        // Callers ask for rows above and below the pair. The nearest edge row answers for them,
        // and as that row depends on its two corners alone, the neighbouring pair agrees with it.
        y = std::clamp(y, 0, kCell - 1);
        // Buildings stand square; natural mesas have ragged rims.
        const double amp = m_th.plants == kUrban ? 0.0 : look ? 4.0 : 2.5;
        // The lower tile and its top must call this with the same seed, mask and look, or their
        // outlines would not match.
        return Weight(mask, x, y) + Wobble(seed, mask, x, y, amp) > 0.5;
    }
    int CliffShade(int x, int y) const
    {
        // Sampled at y = 0 with a cell as high as the tile, so the value changes along x only and
        // forms upright stripes of five strengths.
        const int stripe = static_cast<int>(PairNoise(m_th.seed + 501, x, 0, 4, 32) * 5);
        // Every fourth row is one shade darker, which suggests layers in the rock.
        return Shade(R_CLIFF, 4 + stripe + ((y & 3) == 0 ? -1 : 0));
    }
    // The top of a mesa at pair pixel (x, y), whose footprint row is fy: a
    // lit rim along its front edge; a building's roof also gets a parapet
    // along its sides and back (the pair's outermost two columns test only
    // their own column, so the sides still join by their corners alone).
    int Roof(int mask, uint32_t seed, int look, int x, int y, int fy) const
    {
        // The footprint row fy decides the outline while y picks the texture, since the roof is
        // drawn higher than it stands. The front rim is tested first and so wins over parapet and
        // shadow.
        if (!Inside(mask, seed, look, x, fy + 1)) return Shade(R_T19, 12);
        if (m_th.plants == kUrban) {
            bool rim = !Inside(mask, seed, look, x, fy - 2);
            // The outermost columns skip the sideways tests, which would need to know the
            // neighbouring pair.
            if (x >= 2 && x <= kPairW - 3) rim = rim || !Inside(mask, seed, look, x - 2, fy) || !Inside(mask, seed, look, x + 2, fy);
            if (rim) return Shade(R_T19, 11);
            // Dark strip inside the back and left parapets; pixels of the parapet itself have
            // already returned above.
            bool shadow = !Inside(mask, seed, look, x, fy - 3);
            if (x >= 3 && x <= kPairW - 4) shadow = shadow || !Inside(mask, seed, look, x - 3, fy);
            if (shadow) return Shade(R_T19, 3);
        }
        return Texel(5, x, y);
    }
    // A building's wall: concrete with a row of windows, dark glass with a
    // glint, and a shadow under the roof's edge.
    int Facade(int x, int depth) const
    {
        // Depth counts rows down from the roof's edge, 0 being the first row of wall.
        if (depth <= 1) return Shade(R_CLIFF, 3);
        // Windows four columns wide and five rows high, repeating every eight columns. As 64 is a
        // multiple of 8, the row of windows runs on into the next pair.
        const bool window = depth >= 4 && depth <= 8 && x % 8 >= 2 && x % 8 <= 5;
        if (window) return depth == 4 && x % 8 == 2 ? Shade(R_METAL, 11) : Shade(R_METAL, 3 + (depth > 6 ? 1 : 0));
        return Shade(R_CLIFF, x % 8 == 0 ? 6 : 8);
    }
    // Tests each pixel in order for roof, wall and ground. For a building with mask 3 the
    // footprint is rows 0 to 15: the roof, raised by 12, shows in rows 0 to 3, the wall in rows 4
    // to 15, its shadow on the ground in rows 16 to 18, and plain ground follows.
    void MesaLower(Pair& p, int mask, int look, int group) const
    {
        const uint32_t seed = m_th.seed * 977 + static_cast<uint32_t>(group * 16 + mask);
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kPairW; ++x) {
                int c;
                if (Inside(mask, seed, look, x, y + kTallLift)) {
                    c = Roof(mask, seed, look, x, y, y + kTallLift);
                } else {
                    int depth = -1;   // rows below the roof's edge
                    // d ascends and the last hit stays, so depth is measured from the lowest
                    // footprint row in reach. In the mask 3 example, row 4 hits at d = 11 and gets
                    // depth 0, row 15 hits at d = 0 and gets depth 11.
                    for (int d = 0; d < kTallLift; ++d)
                        if (Inside(mask, seed, look, x, y + d)) depth = kTallLift - 1 - d;
                    if (depth >= 0) {
                        c = m_th.plants == kUrban ? Facade(x, depth) : CliffShade(x, y);
                    } else {
                        c = Texel(1, x, y);
                        // Ground within three rows below the footprint is darkened as the mesa's
                        // shadow; rows above the pair are not looked at.
                        for (int k = 1; k <= 3; ++k)
                            if (y - k >= 0 && Inside(mask, seed, look, x, y - k)) c = Shade(R_T15, Level(1, x, y) - 4);
                    }
                }
                p.px[y][x] = static_cast<uint8_t>(c);
            }
    }
    void MesaTop(Pair& p, int mask, int look, int lowerGroup) const
    {
        // Built from the lower group's number, not from the top's own, so that the wobble repeats
        // the lower tile's outline exactly.
        const uint32_t seed = m_th.seed * 977 + static_cast<uint32_t>(lowerGroup * 16 + mask);
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kPairW; ++x) {
                // Rows 20 to 31 show footprint rows 0 to 11; the lower tile's row 0 carries on
                // with footprint row 12. The rows above stay 0, which is drawn as clear.
                const int ly = y - kCell + kTallLift;  // row of the footprint this pixel shows
                int c = 0;
                if (ly >= 0 && Inside(mask, seed, look, x, ly)) {
                    c = Roof(mask, seed, look, x, y, ly);
                }
                p.px[y][x] = static_cast<uint8_t>(c);
            }
    }

    // Group 18 road pieces 11..14: horizontal, vertical, "\" and "/".
    void RoadPiece(Pair& p, int variant) const
    {
        // The markings are painted over an ordinary road tile, so edges and texture match the
        // other road variants.
        Full(p, 4, 1);
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kPairW; ++x) {
                bool mark = false;
                switch (variant) {
                // Dashes of nine pixels in every sixteen. Both the pair's width and height are
                // multiples of 16, so the rhythm goes on from pair to pair.
                case 11: mark = (y == 15 || y == 16) && (x % 16) < 9; break;
                case 12: mark = (x == 31 || x == 32) && (y % 16) < 9; break;
                // The pair is twice as wide as high, so its diagonal moves two columns per row.
                case 13: mark = std::abs(x - 2 * y) <= 1 && (x % 16) < 10; break;
                case 14: mark = std::abs(x - 2 * (31 - y)) <= 1 && (x % 16) < 10; break;
                default: break;
                }
                if (mark) p.px[y][x] = static_cast<uint8_t>(Shade(R_MARK, 11));
            }
    }

    // Stamp pieces of groups 12 (upper) and 13 (lower).
    void Piece(Pair& p, int group, int variant) const
    {
        const bool upper = group == 12;
        if (variant >= 7) {
            Bridge(p, upper, variant);
            return;
        }
        // Ramps: 1, 2 (and the stairs 5, 6) into a lower edge; 3, 4 into an upper edge.
        const bool lowerEdge = variant != 3 && variant != 4;
        // Variants 1, 3 and 5 have the ramp at the right, columns 36 to 63; 2, 4 and 6 at the
        // left, columns 0 to 27. The rest of the pair shows the plain edge drawn first.
        const bool rampRight = variant % 2 == 1;  // the ramp lies in the pair's right or left part
        const bool stairs = variant >= 5;
        const int rampX0 = rampRight ? 36 : 0, rampX1 = rampRight ? 63 : 27;
        Pair edge;
        // The ramp's surroundings: at a lower edge the upper piece is mesa top and the lower one
        // the edge with mask 3; at an upper edge the upper piece is ground and the lower one the
        // edge with mask 12.
        if (lowerEdge) {
            if (upper) Full(edge, 5, 1);
            else MesaLower(edge, 3, 0, 9);
        } else {
            if (upper) Full(edge, 1, 1);
            else MesaLower(edge, 12, 0, 9);
        }
        p = edge;
        for (int y = 0; y < kCell; ++y)
            for (int x = rampX0; x <= rampX1; ++x) {
                // Height along the ramp, 0 at ground and 1 at the top.
                double h = lowerEdge ? (upper ? 1.0 - y / 64.0 : 0.5 - y / 64.0) : (upper ? y / 64.0 : 0.5 + y / 64.0);
                // The two pieces form one slope of 64 rows. Into a lower edge h falls from 1.0 to
                // 0.52 in the upper piece and from 0.5 to 0.02 in the lower one, so shade 11 fades
                // to 5 without a step between the tiles.
                int level = 5 + static_cast<int>(h * 6);
                if (stairs && (y % 6) == 0) level -= 3;
                // Set after the stair lines, so the ramp's sides stay an unbroken dark line.
                if (x == rampX0 || x == rampX1) level = 2;
                // Alternate pixels are one shade lighter, which softens the steps between shades.
                p.px[y][x] = static_cast<uint8_t>(Shade(stairs ? R_STONE : R_T19, level + ((x + y) & 1)));
            }
    }
    void Bridge(Pair& p, bool upper, int variant) const
    {
        // Water lies under the whole piece; the wood is painted over it.
        Full(p, 0, 1);
        const bool slash = variant == 7 || variant == 8 || variant == 11 || variant == 12;
        // The deck's side runs along the pair's diagonal in the road's direction;
        // upper pieces show the deck below the diagonal, lower ones above it.
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kPairW; ++x) {
                // Mirroring the row lets one formula serve both diagonals.
                const int dy = slash ? (31 - y) : y;
                // Counted in columns: for the backslash direction, row 10 is on the diagonal at x
                // = 20. Up to 2 columns away is the dark edge beam, up to 17 on the deck's side
                // are planks, and up to 5 on the other side is shaded water.
                const int d = x - 2 * dy;  // 0 on the diagonal
                const bool deckSide = upper ? d < 0 : d > 0;
                if (std::abs(d) <= 2) p.px[y][x] = static_cast<uint8_t>(Shade(R_WOOD, 3));
                else if (deckSide && std::abs(d) < 18) p.px[y][x] = static_cast<uint8_t>(Shade(R_WOOD, 7 + ((x / 4) & 1) * 2));
                else if (!deckSide && std::abs(d) < 6) p.px[y][x] = static_cast<uint8_t>(Shade(R_T14, 3));
            }
    }

private:
    void Speck(Pair& p, int x, int y, int r, int colour) const
    {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r + 1) {
                    // Keeps specks three pixels away from the pair's border, so they cannot break
                    // a seam. A radius of 1 fills a 3 by 3 square, a radius of 0 sets one pixel.
                    const int px = std::clamp(x + dx, 3, kPairW - 4), py = std::clamp(y + dy, 3, kCell - 4);
                    p.px[py][px] = static_cast<uint8_t>(colour);
                }
    }
    void Details(Pair& p, int t, int variant) const
    {
        // Seeded by set, terrain and variant, so the details of one tile do not depend on which
        // tiles were drawn before it.
        Rng rng(Hash(m_th.seed, static_cast<uint32_t>(t), static_cast<uint32_t>(variant)));
        const bool rare = variant >= 8;
        const int count = rare ? rng.Range(1, 2) : rng.Range(1, 3);
        for (int i = 0; i < count; ++i) {
            // x lies in 8..55 and y in 7..24. These margins are what let the shapes below write
            // around the point without bounds checks: a road patch reaches columns 2 to 61 and
            // rows 4 to 27. Larger shapes need wider margins.
            const int x = rng.Range(8, kPairW - 9), y = rng.Range(7, kCell - 8);
            switch (t) {
            case 0:  // water: ripples
                for (int k = -4; k <= 4; ++k) p.px[y][x + k] = static_cast<uint8_t>(Shade(R_T14, 11));
                if (rare) for (int k = -2; k <= 2; ++k) p.px[y + 3][x + k + 3] = static_cast<uint8_t>(Shade(R_T14, 12));
                break;
            case 4:  // road: square repair patches and fine cracks, never loose specks
                if (rare) {
                    // Each pixel is one shade darker than the texture it replaces, so the surface
                    // still shows through the patch.
                    for (int dy = -3; dy <= 3; ++dy)
                        for (int dx = -6; dx <= 6; ++dx)
                            p.px[y + dy][x + dx] = static_cast<uint8_t>(Shade(R_T18, Level(4, x + dx, y + dy, variant) - 1));
                } else {
                    // The crack runs to the right and moves one row up or down every two pixels.
                    const int len = rng.Range(4, 8), dir = rng.Int(2) ? 1 : -1;
                    for (int k = 0; k < len; ++k)
                        p.px[std::clamp(y + (k / 2) * dir, 3, 28)][std::clamp(x + k, 3, 60)] =
                            static_cast<uint8_t>(Shade(R_T18, Level(4, x + k, y, variant) - 2));
                }
                break;
            case 5:
                if (m_th.plants == kUrban) {   // rooftop: now and then a vent or a skylight
                    // At most one fitting per roof pair, and none on variants 3, 6, 9 and 12.
                    if (i > 0 || variant % 3 == 0) break;
                    const int w = rare ? 6 : 3, h = rare ? 4 : 3;
                    // Light on the top and left, dark on the bottom and right, so the fitting
                    // looks raised.
                    for (int dy = 0; dy <= h; ++dy)
                        for (int dx = 0; dx <= w; ++dx)
                            p.px[y + dy][x + dx] = static_cast<uint8_t>(
                                dy == h || dx == w ? Shade(R_T19, 3) : Shade(rare ? R_T14 : R_METAL, dy == 0 || dx == 0 ? 11 : 8));
                    break;
                }
                [[fallthrough]];
            default: {
                // Terrains 1 and 2 carry tufts in the two green sets. Rare variants get stones
                // instead, and the other cases get a dark speck with a light one beside it.
                const bool leafy = (t == 1 || t == 2) && (m_th.plants == kTemperate || m_th.plants == kUrban);
                if (leafy && !rare) {
                    for (int k = 0; k < 5; ++k) {
                        const int tx = x + rng.Range(-3, 3), ty = y + rng.Range(-2, 2);
                        p.px[ty][tx] = static_cast<uint8_t>(Shade(R_LEAF, 9));
                        p.px[ty - 1][tx] = static_cast<uint8_t>(Shade(R_LEAF, 11));
                    }
                } else if (rare) {
                    // The small lighter disc up and to the left makes the stone look round.
                    Speck(p, x, y, 3, Shade(R_STONE, 6));
                    Speck(p, x - 1, y - 1, 1, Shade(R_STONE, 10));
                } else {
                    Speck(p, x, y, 1, Shade(t, Level(t, x, y) - 3));
                    Speck(p, x + 3, y + 1, 0, Shade(t, Level(t, x, y) + 3));
                }
            }
            }
        }
    }

    const Theme& m_th;
};

// Renders the whole 896 x 640 tile sheet.
Canvas MakeTileSheet(const Theme& th)
{
    Canvas sheet(kSheetCols * kCell, kSheetRows * kCell, 1);
    TileArt art(th);
    // First and second terrains (0..5 = groups 14..19) of the transition groups.
    const int firstOf[8] = {0, 0, 2, 2, 3, 3, 4, 4};
    // Read together with the table above: groups 4 and 5 draw terrain 3 over terrain 2, that is 17
    // over 16. The even and odd group of each couple differ in look alone.
    const int secondOf[8] = {1, 1, 1, 1, 2, 2, 1, 1};
    for (int group = 0; group < kSheetRows; ++group)
        for (int variant = 1; variant <= 14; ++variant) {
            Pair p;
            if (group >= 14) {
                if (group == 18 && variant >= 11) art.RoadPiece(p, variant);
                else art.Full(p, group - 14, variant);
            } else if (group <= 7) {
                art.Transition(p, firstOf[group], secondOf[group], variant, group & 1, group);
            } else if (group == 9 || group == 11) {
                art.MesaLower(p, variant, group == 11, group);
            } else if (group == 8 || group == 10) {
                // Takes the number and look of the group below in the sheet, whose raised roof
                // this tile completes.
                art.MesaTop(p, variant, group == 10, group + 1);
            } else {
                art.Piece(p, group, variant);
            }
            // Variant v fills columns (v - 1) * 64 onwards, so 14 variants make up the 28 tiles of
            // a row.
            for (int y = 0; y < kCell; ++y)
                for (int x = 0; x < kPairW; ++x) sheet.Put((variant - 1) * kPairW + x, group * kCell + y, p.px[y][x]);
        }
    return sheet;
}

// ---------------------------------------------------------------- item art

class ItemArt {
public:
    // Keeps references to theme and canvas, which must both outlive the object. Draw sets the
    // cell's origin in m_ox and m_oy, and the helpers below add it to their cell coordinates.
    ItemArt(const Theme& th, Canvas& c) : m_th(th), m_c(c) {}

    // Numbers without a branch, 123 to 129, draw nothing and leave the cell transparent. ItemDefs
    // describes the same numbers, so a change here usually needs one there.
    void Draw(int n)
    {
        // Item numbers start at 1: item 14 lands in column 1 of row 1, at pixel (32, 32).
        m_ox = (n - 1) % kItemCols * kCell;
        m_oy = (n - 1) / kItemCols * kCell;
        Rng rng(Hash(m_th.seed, static_cast<uint32_t>(n), 77));
        if (n >= 1 && n <= 32) Wall(n <= 16 ? n : n - 16, n > 16);
        else if (n == 33) MoneyBag();
        else if (n >= 34 && n <= 36) Barrier(n - 34);
        else if (n >= 37 && n <= 41) Mine(n - 37);
        else if (n == 42) Charge();
        else if (n == 43) Crate(Shade(R_METAL, 8), 43);
        else if (n == 44) Puddle(Shade(R_LEAF, 13), Shade(R_FIRE, 12), rng);
        else if (n == 45) Puddle(kNearBlack, Shade(R_METAL, 4), rng);
        else if (n >= 46 && n <= 48) Barrier(n - 46 + 3);
        else if (n >= 49 && n <= 55) Crate(0, n);
        else if (n == 56 || n == 57) Barrel(n == 56 ? Shade(R_RED, 8) : Shade(R_LEAF, 10));
        else if (n == 58 || n == 59) Barrier(n - 58 + 6);
        else if (n == 60) Rubble(rng);
        else if (IsRock(n)) Rock(rng, n);
        else if (IsPlant(n)) Plant(PlantIndex(n), 0);
        else if (IsCrater(n)) Crater(rng, n);
        else if (n == 100 || n == 101 || n == 112 || n == 113) BigCrater(n);
        else if (n == 105 || n == 106 || n == 117 || n == 118) Boulder(n);
        else if (n == 107 || n == 108 || n == 119 || n == 120) Wreck(n);
        else if (n == 121 || n == 122) Pipe(n);
        else if (n >= 130 && n <= 132) Ore(rng, n - 130);
        else if (n >= 133 && n <= 138) Plant(n - 133, 1);
        else if (n >= 139 && n <= 144) Stump(n - 139);
    }

    static bool IsRock(int n) { return (n >= 61 && n <= 66) || (n >= 73 && n <= 78) || (n >= 85 && n <= 90); }
    static bool IsPlant(int n) { return (n >= 67 && n <= 72) || (n >= 79 && n <= 84) || (n >= 91 && n <= 96); }
    // Valid for plant numbers alone. It closes the gaps between the three banks: 67 gives 0, 72
    // gives 5, 79 gives 6 and 91 gives 12.
    static int PlantIndex(int n) { return (n - 67) / 12 * 6 + (n - 67) % 12; }  // 0..17
    static bool IsCrater(int n)
    {
        for (int base : {97, 102, 109, 114})
            if (n >= base && n <= base + 2) return true;
        return false;
    }

private:
    int X(int x) const { return m_ox + x; }
    int Y(int y) const { return m_oy + y; }
    void Rect(int x0, int y0, int x1, int y1, int c) { m_c.Rect(X(x0), Y(y0), X(x1), Y(y1), static_cast<uint8_t>(c)); }
    void Frame(int x0, int y0, int x1, int y1, int c) { m_c.Frame(X(x0), Y(y0), X(x1), Y(y1), static_cast<uint8_t>(c)); }
    void Disc(int x, int y, int r, int c) { m_c.Disc(X(x), Y(y), r, static_cast<uint8_t>(c)); }
    void Line(int x0, int y0, int x1, int y1, int c) { m_c.Line(X(x0), Y(y0), X(x1), Y(y1), static_cast<uint8_t>(c)); }
    // Clips to the item's cell; the other drawing helpers do not, and MakeItemSheet cuts off what
    // they spill.
    void Put(int x, int y, int c) { if (x >= 0 && x < 32 && y >= 0 && y < 32) m_c.Put(X(x), Y(y), static_cast<uint8_t>(c)); }
    // The points are taken by value, so shifting them to the cell leaves the caller's list
    // unchanged.
    void Poly(std::vector<std::array<int, 2>> pts, int c)
    {
        for (auto& p : pts) {
            p[0] += m_ox;
            p[1] += m_oy;
        }
        m_c.Polygon(pts, static_cast<uint8_t>(c));
    }

    // Wall piece with connections m (1 up, 2 left, 4 right, 8 down); 16 = lone.
    void Wall(int m, bool second)
    {
        // The first style is stone; the second depends on the set: sand-coloured bags, metal
        // sheets or wood.
        const int ramp = second ? (m_th.plants == kDesert ? R_T17 : m_th.plants == kWaste ? R_METAL : R_WOOD) : R_STONE;
        const int lo = 10, hi = 21;  // the post
        auto block = [&](int x0, int y0, int x1, int y1) {
            Rect(x0, y0, x1, y1, Shade(ramp, 7));
            for (int x = x0; x <= x1; ++x) Put(x, y0, Shade(ramp, 11));
            for (int y = y0; y <= y1; ++y) Put(x0, y, Shade(ramp, 10));
            for (int x = x0; x <= x1; ++x) Put(x, y1, Shade(ramp, 3));
            for (int y = y0; y <= y1; ++y) Put(x1, y, Shade(ramp, 4));
        };
        // A lone piece is numbered 16, because its mask of 0 would collide with the first style's
        // item 0, which does not exist.
        const int bits = m == 16 ? 0 : m;
        // Arms run to the edge of the cell to meet the neighbour's arm. The post is drawn after
        // them, wider by two pixels on each side, and covers the joints.
        if (bits & 1) block(lo + 1, 0, hi - 1, lo);
        if (bits & 8) block(lo + 1, hi, hi - 1, 31);
        if (bits & 2) block(0, lo + 1, lo, hi - 1);
        if (bits & 4) block(hi, lo + 1, 31, hi - 1);
        block(lo - 1, lo - 1, hi + 1, hi + 1);
        // The lines go across the finished shape; the test for the key colour keeps them off the
        // transparent surroundings.
        if (second) {  // courses of sandbags, planks or sheets
            for (int y = 0; y < 32; y += 4)
                for (int x = 0; x < 32; ++x)
                    if (m_c.At(X(x), Y(y)) != kKey) Put(x, y, Shade(ramp, 4));
        } else {
            for (int y = 3; y < 32; y += 6)
                for (int x = 0; x < 32; ++x)
                    if (m_c.At(X(x), Y(y)) != kKey) Put(x, y, Shade(ramp, 5));
        }
    }
    void MoneyBag()
    {
        Disc(16, 19, 9, Shade(R_WOOD, 9));
        Rect(13, 6, 19, 10, Shade(R_WOOD, 8));
        Line(12, 10, 20, 10, Shade(R_WOOD, 3));
        Line(14, 15, 18, 23, kGold);
        Line(18, 15, 14, 23, kGold);
        Line(16, 13, 16, 25, kGold);
    }
    // The remainder by 3 picks the shape. Styles 0 to 2 are items 34 to 36; styles 3 and up, items
    // 46 to 48, 58 and 59, repeat the shapes with a kerb beneath.
    void Barrier(int style)
    {
        switch (style % 3) {
        case 0:  // striped bar on two feet
            Rect(3, 12, 28, 17, kWhite);
            // Red stripes three wide in every six; min() trims the last one to the end of the bar
            // at column 28.
            for (int x = 3; x <= 28; x += 6) Rect(x, 12, std::min(x + 2, 28), 17, Shade(R_RED, 8));
            Rect(5, 18, 7, 25, Shade(R_METAL, 5));
            Rect(24, 18, 26, 25, Shade(R_METAL, 5));
            break;
        case 1:  // concrete block
            Rect(5, 9, 26, 24, Shade(R_STONE, 8));
            Rect(5, 9, 26, 11, Shade(R_STONE, 11));
            Rect(5, 22, 26, 24, Shade(R_STONE, 4));
            break;
        default:  // tank trap
            Line(6, 26, 26, 6, Shade(R_METAL, 6));
            Line(6, 6, 26, 26, Shade(R_METAL, 6));
            Line(7, 26, 27, 6, Shade(R_METAL, 9));
            Line(16, 4, 16, 28, Shade(R_METAL, 4));
            break;
        }
        if (style >= 3) Rect(3, 27, 28, 28, Shade(R_STONE, 3));  // roadside kerb
    }
    void Mine(int k)
    {
        const int colours[5] = {Shade(R_METAL, 6), Shade(R_WOOD, 5), Shade(R_RED, 7), Shade(R_LEAF, 9),
                                Shade(R_METAL, 10)};
        Disc(16, 16, 6 + (k == 1 ? 3 : 0), colours[k]);
        Disc(16, 16, 2, Shade(R_RED, 11));
        // The last kind gets eight spikes ten pixels long, one every 45 degrees.
        if (k == 4)
            for (int a = 0; a < 8; ++a)
                Line(16, 16, 16 + static_cast<int>(10 * std::cos(a * kPi / 4)),
                     16 + static_cast<int>(10 * std::sin(a * kPi / 4)), colours[k]);
    }
    void Charge()
    {
        for (int a = 0; a < 8; ++a)
            Line(16, 16, 16 + static_cast<int>(12 * std::cos(a * kPi / 4 + 0.4)),
                 16 + static_cast<int>(12 * std::sin(a * kPi / 4 + 0.4)), Shade(R_FIRE, 10));
        Disc(16, 16, 5, Shade(R_RED, 8));
        Disc(16, 16, 2, kGold);
    }
    void Crate(int body, int n)
    {
        const int colours[7] = {Shade(R_METAL, 8), kWhite, kGold, Shade(R_FIRE, 9), Shade(R_LEAF, 8),
                                Shade(R_ORE, 9), Shade(R_WOOD, 7)};
        // Item 43 passes its own colour, since n - 49 would be negative there. Zero can mean no
        // colour given because Shade starts at 1.
        const int c = body ? body : colours[n - 49];
        Rect(6, 8, 25, 25, c);
        Frame(6, 8, 25, 25, kNearBlack);
        Rect(7, 9, 24, 10, Shade(R_STONE, 12));
        switch (n) {
        case 43: Rect(12, 12, 19, 22, kGold); Rect(14, 10, 17, 11, kGold); break;            // power cell
        case 49: Disc(16, 17, 5, kNearBlack); Disc(16, 17, 2, c); break;                      // gear
        case 50: Rect(14, 12, 17, 22, Shade(R_RED, 9)); Rect(11, 15, 20, 18, Shade(R_RED, 9)); break;
        case 51: Disc(13, 18, 4, Shade(R_FIRE, 12)); Disc(19, 16, 4, Shade(R_FIRE, 13)); break;
        case 52: Line(10, 22, 21, 12, kNearBlack); Disc(21, 12, 3, kNearBlack); break;        // wrench
        // The hub is painted in the crate's own colour and looks like a hole.
        case 53: Rect(10, 14, 21, 19, Shade(R_LEAF, 4)); break;
        case 54: m_c.Circle(X(13), Y(17), 4, kNearBlack); m_c.Circle(X(19), Y(17), 4, kNearBlack); break;
        case 55: for (int x = 10; x <= 21; x += 4) Rect(x, 12, x + 2, 22, kGold); break;     // rounds
        default: break;
        }
    }
    void Puddle(int c, int glint, Rng& rng)
    {
        for (int i = 0; i < 6; ++i) Disc(rng.Range(10, 22), rng.Range(11, 21), rng.Range(4, 7), c);
        Disc(13, 13, 1, glint);
    }
    void Barrel(int c)
    {
        Rect(9, 6, 22, 26, c);
        Rect(9, 6, 22, 8, Shade(R_METAL, 11));
        Line(9, 13, 22, 13, kNearBlack);
        Line(9, 20, 22, 20, kNearBlack);
        Disc(15, 16, 2, kGold);
    }
    void Rubble(Rng& rng)
    {
        for (int i = 0; i < 9; ++i) Disc(rng.Range(7, 24), rng.Range(9, 24), rng.Range(1, 3), Shade(R_STONE, rng.Range(4, 10)));
    }
    void Rock(Rng& rng, int n)
    {
        // One material per bank: 61 to 66 stone, 73 to 78 the set's cliff colour, 85 to 90 the
        // colour of terrain 16.
        const int ramp = n >= 85 ? R_T16 : (n >= 73 ? R_CLIFF : R_STONE);
        const int r = 5 + (n % 6);
        std::vector<std::array<int, 2>> pts;
        for (int a = 0; a < 7; ++a) {
            const double ang = a * 2 * kPi / 7;
            // Seven corners taken in order of angle, each between 0.75 and 1.2 times the radius,
            // so the outline is uneven but does not cross itself.
            const double rr = r * (0.75 + 0.45 * rng.Unit());
            pts.push_back({16 + static_cast<int>(rr * std::cos(ang) * 1.2), 17 + static_cast<int>(rr * std::sin(ang))});
        }
        Poly(pts, Shade(ramp, 6));
        Disc(14, 14, std::max(1, r / 3), Shade(ramp, 10));
        Line(16 - r, 17 + r / 2, 16 + r, 17 + r / 2, Shade(ramp, 3));
    }
    // Plants: 18 looks by set; stage 1 burning (flames over a darkened plant).
    void Plant(int k, int stage)
    {
        // Look repeats every six plants while each further bank adds 2 to the size, which runs
        // from 6 to 12. The burning stage is called with k from 0 to 5, so it has the look at the
        // smallest size.
        const int look = k % 6, size = 6 + (k / 6) * 2 + look % 3;
        // Odd looks use the second leaf colour; a burning plant is charred wood instead.
        const int leaf = stage ? Shade(R_WOOD, 3) : Shade(look % 2 ? R_LEAF2 : R_LEAF, 7 + look % 3);
        const int light = stage ? Shade(R_WOOD, 5) : Shade(look % 2 ? R_LEAF2 : R_LEAF, 11);
        switch (m_th.plants) {
        case kDesert:
            if (look < 3) {  // cactus
                Rect(14, 30 - size * 2, 17, 29, leaf);
                Rect(9, 30 - size - 4, 11, 24 - size / 2, leaf);
                Rect(9, 24 - size / 2, 14, 26 - size / 2, leaf);
                Line(15, 31 - size * 2, 15, 28, light);
            } else {  // palm
                Line(16, 29, 17, 12, Shade(R_WOOD, 6));
                // Five fronds spread around the top of the trunk, flattened to 0.6 in height.
                for (int a = 0; a < 5; ++a)
                    Line(17, 12, 17 + static_cast<int>(size * std::cos(a * 1.25 - 0.3)),
                         12 + static_cast<int>(size * 0.6 * std::sin(a * 1.25 - 0.3)), leaf);
            }
            break;
        case kWaste:  // dead trees and mutant shrubs
            if (look < 3) {
                Line(16, 29, 16, 30 - size * 2, Shade(R_WOOD, stage ? 2 : 4));
                Line(16, 20, 10, 30 - size * 2, Shade(R_WOOD, stage ? 2 : 4));
                Line(16, 18, 23, 28 - size * 2, Shade(R_WOOD, stage ? 2 : 4));
            } else {
                Disc(16, 20, size, leaf);
                for (int i = 0; i < 4; ++i) Disc(12 + i * 3, 17 + (i % 2) * 4, 1, light);
            }
            break;
        default:  // bushes and trees
            if (look < 3) {
                Disc(16, 20, size, leaf);
                Disc(13, 18, size / 2, light);
            } else {
                Rect(15, 22, 17, 29, Shade(R_WOOD, 5));
                Disc(16, 15, size + 2, leaf);
                Disc(13, 12, (size + 2) / 2, light);
            }
            break;
        }
        if (stage == 1)
            for (int i = 0; i < 5; ++i) {
                // Fixed arithmetic gives uneven flames without random draws: the tops are at rows
                // 8, 15, 13, 11 and 9.
                const int fx = 9 + i * 3 + (i % 2), top = 8 + (i * 7) % 9;
                Line(fx, 24, fx + 1, top, Shade(R_FIRE, 8 + i % 3));
                Put(fx, top + 1, Shade(R_FIRE, 13));
            }
    }
    void Stump(int k)
    {
        Rect(13, 20, 18, 27, Shade(R_WOOD, 2));
        Line(12, 27, 20, 27, kNearBlack);
        if (k % 2) Line(16, 20, 12, 14, Shade(R_WOOD, 2));
        Disc(16, 27, 3, Shade(R_STONE, 2));
    }
    void Crater(Rng& rng, int n)
    {
        // Between 6 and 11; the rim disc adds 2 more and still fits the cell.
        const int r = 6 + (n % 5) + rng.Int(2);
        Disc(16, 16, r + 2, Shade(R_STONE, 9));
        Disc(16, 17, r, Shade(R_STONE, 2));
        Disc(15, 18, r / 2, kNearBlack);
    }
    // 2 x 2 objects: (dx, dy) of the quarter within the object.
    void Quarter(int n, int a, int b, int c, int& dx, int& dy)
    {
        // The lower half of an object is 12 numbers further on, directly below in the sheet. For
        // 113 in the block starting at 100, n == a + 13 gives dx = 1 and n >= c gives dy = 1, the
        // lower right quarter.
        dx = (n == b || n == a + 13) ? 1 : 0;
        dy = (n >= c) ? 1 : 0;
    }
    void BigCrater(int n)
    {
        int dx, dy;
        Quarter(n, 100, 101, 112, dx, dy);
        // The middle of the 64 by 64 object, seen from this quarter's cell: (32, 32) for the upper
        // left one and (0, 0) for the lower right. Each quarter draws the whole object and its
        // cell keeps its share.
        const int cx = 32 - dx * 32, cy = 32 - dy * 32;
        m_c.Disc(X(cx), Y(cy), 28, static_cast<uint8_t>(Shade(R_STONE, 9)));
        m_c.Disc(X(cx), Y(cy + 2), 24, static_cast<uint8_t>(Shade(R_STONE, 2)));
        m_c.Disc(X(cx - 2), Y(cy + 4), 12, kNearBlack);
    }
    void Boulder(int n)
    {
        int dx, dy;
        Quarter(n, 105, 106, 117, dx, dy);
        const int cx = 32 - dx * 32, cy = 32 - dy * 32;
        m_c.Disc(X(cx), Y(cy), 26, static_cast<uint8_t>(Shade(R_CLIFF, 6)));
        m_c.Disc(X(cx - 8), Y(cy - 8), 10, static_cast<uint8_t>(Shade(R_CLIFF, 10)));
    }
    void Wreck(int n)
    {
        int dx, dy;
        Quarter(n, 107, 108, 119, dx, dy);
        const int ox = -dx * 32, oy = -dy * 32;  // the object's top-left corner
        m_c.Rect(X(ox + 6), Y(oy + 14), X(ox + 57), Y(oy + 48), static_cast<uint8_t>(Shade(R_METAL, 4)));
        m_c.Rect(X(ox + 16), Y(oy + 18), X(ox + 46), Y(oy + 30), static_cast<uint8_t>(Shade(R_METAL, 7)));
        m_c.Rect(X(ox + 6), Y(oy + 14), X(ox + 57), Y(oy + 15), static_cast<uint8_t>(Shade(R_METAL, 10)));
        m_c.Disc(X(ox + 16), Y(oy + 50), 6, kNearBlack);
        m_c.Disc(X(ox + 48), Y(oy + 50), 6, kNearBlack);
    }
    void Pipe(int n)
    {
        const bool left = n == 121;
        // The two halves run to columns 31 and 0, so side by side they form one pipe with a flange
        // at each end.
        Rect(left ? 4 : 0, 11, left ? 31 : 27, 21, Shade(R_METAL, 7));
        Rect(left ? 4 : 0, 11, left ? 31 : 27, 12, Shade(R_METAL, 11));
        if (left) Rect(4, 9, 7, 23, Shade(R_METAL, 4));
        else Rect(24, 9, 27, 23, Shade(R_METAL, 4));
    }
    void Ore(Rng& rng, int k)
    {
        // Three, five or seven crystals: items 130 to 132 are growing densities of one field.
        const int count = 3 + k * 2;
        for (int i = 0; i < count; ++i) {
            const int x = rng.Range(7, 24), y = rng.Range(10, 25), h = rng.Range(4, 8);
            Poly({{x - 2, y}, {x, y - h}, {x + 2, y}}, Shade(R_ORE, 8 + i % 4));
            Put(x, y - h + 1, kWhite);
        }
    }
    const Theme& m_th;
    Canvas& m_c;
    int m_ox = 0, m_oy = 0;
};

Canvas MakeItemSheet(const Theme& th)
{
    Canvas sheet(kItemCols * kCell, kItemRows * kCell, kKey);
    // Objects larger than a cell are drawn per block; the drawing of one block
    // may spill into its neighbours, so draw into a scratch sheet per item and
    // copy only the item's own block.
    for (int n = 1; n <= kItemCols * kItemRows; ++n) {
        // As large as the final sheet, so an item is drawn at its final position and the copy can
        // use the same coordinates in both.
        Canvas scratch(kItemCols * kCell, kItemRows * kCell, kKey);
        ItemArt one(th, scratch);
        one.Draw(n);
        const int ox = (n - 1) % kItemCols * kCell, oy = (n - 1) / kItemCols * kCell;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) sheet.Put(ox + x, oy + y, scratch.At(ox + x, oy + y));
    }
    return sheet;
}

// ---------------------------------------------------------------- Desc.TXT

struct InfoDef {
    const char* name;
    // One cost per movement mode, in the order that MakeDesc spells out in the file's own heading;
    // 0 means impassable.
    int cost[10];
    int flags;
};

// Items: number, info, kind, join group, trigger value, replacement, draw mode.
struct ItemDef {
    // info is a position in the infos table of MakeDesc, and replacement is another item's number
    // or 0 for none.
    int n, info, kind, group, trigger, replacement, draw;
};

// The numbers must agree with the pictures ItemArt::Draw makes for them. Replacements form chains:
// plant 82 has index 9, so it burns as 133 + 3 = 136 and ends as stump 142.
std::vector<ItemDef> ItemDefs(const Theme& th)
{
    std::vector<ItemDef> d;
    const int wallInfo = 8;
    // The replacement 60 here and below is the rubble item.
    for (int n = 1; n <= 16; ++n) d.push_back({n, wallInfo, 0x40, 0, 200, 60, 0});
    // The second wall is flammable in the temperate set only.
    const int wall2Kind = 0x40 | (th.plants == kTemperate ? 0x10 : 0);
    for (int n = 17; n <= 32; ++n) d.push_back({n, 9, wall2Kind, 0, 120, 60, 0});
    d.push_back({33, 0, 14, 0, 0, 0, 0});
    for (int n : {34, 35, 36}) d.push_back({n, 9, 0, 0, 150, 60, 0});
    // The low four bits number the trigger, 32 hides the item, and the first three leave the small
    // craters 97 to 99 behind.
    d.push_back({37, 16, 1 | 0x20, 0, 0, 97, 0});
    d.push_back({38, 16, 2 | 0x20, 0, 0, 98, 0});
    d.push_back({39, 16, 3 | 0x20, 0, 0, 99, 0});
    d.push_back({40, 16, 4 | 0x20, 0, 0, 0, 0});
    d.push_back({41, 16, 5 | 0x20, 0, 0, 0, 0});
    d.push_back({42, 16, 6, 0, 0, 0, 0});
    d.push_back({43, 0, 13, 0, 0, 0, 0});
    d.push_back({44, 13, 0, 0, 40, 0, 0});
    d.push_back({45, 14, 0x10, 0, 20, 0, 0});
    for (int n : {46, 47, 48}) d.push_back({n, 9, 0, 0, 150, 60, 0});
    // Trigger numbers of the crates 49 to 55, in item order.
    const int pickKinds[7] = {15, 8, 11, 9, 12, 10, 7};
    for (int n = 49; n <= 55; ++n) d.push_back({n, 0, pickKinds[n - 49], 0, 0, 0, 0});
    d.push_back({56, 9, 3, 0, 10, 99, 0});
    d.push_back({57, 9, 4, 0, 10, 0, 0});
    for (int n : {58, 59}) d.push_back({n, 9, 0, 0, 220, 60, 0});
    d.push_back({60, 12, 0, 0, 255, 0, 0});
    for (int n = 61; n <= 96; ++n) {
        if (ItemArt::IsRock(n)) {
            d.push_back({n, 11, 0, 0, 230, 60, 0});
        } else {
            const int k = ItemArt::PlantIndex(n);
            // Same split as in ItemArt::Plant, where looks 3 to 5 are the taller shapes.
            const bool tall = (k % 6) >= 3;  // trees and palms stand above units
            d.push_back({n, 10, 0x10 | (tall ? 0x80 : 0), 0, 30, 133 + k % 6, 0});
        }
    }
    for (int base : {97, 102, 109, 114})
        for (int k = 0; k < 3; ++k) d.push_back({base + k, 12, 0, 0, 255, 0, 0});
    // The four join groups, 1 to 4, keep the parts of the multi-cell objects apart from each
    // other; 0 stands for an item on its own.
    for (int n : {100, 101, 112, 113}) d.push_back({n, 12, 0, 1, 255, 0, 0});
    for (int n : {105, 106, 117, 118}) d.push_back({n, 11, 0, 2, 240, 0, 0});
    for (int n : {107, 108, 119, 120}) d.push_back({n, 9, 0, 3, 200, 60, 0});
    for (int n : {121, 122}) d.push_back({n, 9, 0, 4, 180, 0, 0});
    for (int n = 130; n <= 132; ++n) d.push_back({n, 15, 0, 0, 255, 0, 0});
    for (int k = 0; k < 6; ++k) d.push_back({133 + k, 10, 0x10, 0, 0, 139 + k, 0});
    for (int k = 0; k < 6; ++k) d.push_back({139 + k, 0, 0, 0, 255, 0, 0});
    // The crater, big object and pipe entries above are appended out of order. MakeDesc relies on
    // the sort when it takes the last entry for the highest number.
    std::sort(d.begin(), d.end(), [](const ItemDef& a, const ItemDef& b) { return a.n < b.n; });
    return d;
}

std::string MakeDesc(const Theme& th, const Palette& pal, const Canvas& items)
{
    // The position in this table is the index written to the file and used by ItemDefs: 8 is the
    // wall, 16 the device. Inserting an entry means renumbering there and changing the literal 17
    // below.
    const InfoDef infos[17] = {
        {"Clear", {250, 250, 250, 250, 250, 250, 250, 250, 250, 250}, 0},
        {th.terrainNames[0], {0, 0, 0, 0, 110, 100, 0, 120, 120, 100}, 0},
        {th.terrainNames[1], {100, 100, 100, 100, 110, 100, 100, 0, 0, 100}, 0},
        {th.terrainNames[2], {90, 90, 70, 90, 100, 100, 85, 0, 0, 100}, 0},
        {th.terrainNames[3], {70, 75, 45, 70, 90, 100, 60, 0, 0, 100}, 0},
        {th.terrainNames[4], {110, 130, 150, 110, 120, 100, 150, 0, 0, 100}, 0},
        {th.terrainNames[5], {100, 95, 90, 100, 100, 100, 95, 0, 0, 100}, 2},
        {"Cliff", {0, 0, 0, 0, 0, 100, 0, 0, 0, 100}, 2},
        {"Wall", {0, 0, 0, 0, 0, 100, 0, 0, 0, 100}, 1},
        {th.wall2Name, {40, 0, 0, 30, 0, 100, 0, 0, 0, 100}, 0},
        {"Plants", {70, 60, 40, 70, 50, 100, 50, 0, 0, 100}, 1},
        {"Rocks", {50, 0, 0, 40, 0, 100, 0, 0, 0, 100}, 0},
        {"Crater", {80, 70, 50, 80, 100, 100, 60, 0, 0, 100}, 0},
        {"Glue", {20, 25, 15, 20, 100, 100, 20, 0, 0, 100}, 0},
        {"Oil", {60, 50, 40, 60, 100, 100, 45, 0, 0, 100}, 0},
        {"Ore field", {90, 90, 80, 90, 100, 100, 85, 0, 0, 100}, 0},
        {"Device", {250, 250, 250, 250, 250, 250, 250, 250, 250, 250}, 0},
    };
    std::string s;
    char line[256];
    s += "# Terrain set " + std::string(th.name) + " (" + th.title + ")\n";
    s += "# Terrain infos: name: index, then the costs of the ten movement modes\n";
    s += "# (foot tracked two-wheel walker hover flight all-wheel marine submarine\n";
    s += "# teleport; 0 = impassable) and the flags (1 blocks sight, 2 high ground).\n";
    std::snprintf(line, sizeof line, "Terrain infos: %d\n", 17);
    s += line;
    for (int i = 0; i < 17; ++i) {
        std::snprintf(line, sizeof line, "%s: %d\n   ", infos[i].name, i);
        s += line;
        for (int c : infos[i].cost) {
            std::snprintf(line, sizeof line, " %d", c);
            s += line;
        }
        std::snprintf(line, sizeof line, "   %d\n", infos[i].flags);
        s += line;
    }
    const std::vector<ItemDef> defs = ItemDefs(th);
    s += "\n# Items: number, info, kind, join group, trigger value, replacement,\n";
    s += "# draw mode, minimap colour (hex RRGGBB).  Kind: low four bits the trigger,\n";
    s += "# 16 flammable, 32 hidden, 64 wall joint, 128 above units.\n";
    // The highest item number, 144, and not the number of lines: 123 to 129 have no entry.
    std::snprintf(line, sizeof line, "Items: %d\n", defs.back().n);
    s += line;
    for (const ItemDef& d : defs) {
        // The minimap colour: the mean of the item's visible pixels.
        long r = 0, g = 0, b = 0, count = 0;
        const int ox = (d.n - 1) % kItemCols * kCell, oy = (d.n - 1) / kItemCols * kCell;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const int c = items.At(ox + x, oy + y);
                // Transparent pixels must not count, or the key colour would tint every average.
                if (c == kKey) continue;
                const Rgb rgb = pal.Get(c);
                r += rgb.r;
                g += rgb.g;
                b += rgb.b;
                ++count;
            }
        // Each mean is at most 255, so the three fit side by side: 128, 74 and 50 give 804a32. An
        // item without visible pixels gets 0.
        const unsigned colour = count ? static_cast<unsigned>(((r / count) << 16) | ((g / count) << 8) | (b / count)) : 0;
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %06x\n", d.n, d.info, d.kind, d.group, d.trigger,
                      d.replacement, d.draw, colour);
        s += line;
    }
    return s;
}

// ---------------------------------------------------------------- gradients

// 16 pictures of 32 x 32, one per corner nibble (1 top left, 2 top right,
// 4 bottom left, 8 bottom right): non-zero where the hidden area reaches,
// fading with an ordered dither so that neighbouring cells meet.
Canvas MakeGradients()
{
    // Thresholds 0 to 15, spread so that any share of set pixels is scattered evenly over each 4
    // by 4 block.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Canvas c(16 * kCell, kCell, 0);
    for (int n = 0; n < 16; ++n)
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                // Pixel centres, so the pattern is symmetrical within the cell.
                const double u = (x + 0.5) / kCell, v = (y + 0.5) / kCell;
                double w = 0;
                if (n & 1) w += (1 - u) * (1 - v);
                if (n & 2) w += u * (1 - v);
                if (n & 4) w += (1 - u) * v;
                if (n & 8) w += u * v;
                const double t = std::clamp((w - 0.25) * 2.0, 0.0, 1.0);  // 0 at a quarter, 1 at three quarters
                // At t = 0 no threshold is passed and at t = 1 all are, since 16 exceeds 15.5; at
                // 0.5 half of each block is set. The stored value grows with t from 1 to 15.
                if (t * 16 > bayer[y & 3][x & 3] + 0.5) c.Put(n * kCell + x, y, static_cast<uint8_t>(1 + static_cast<int>(t * 14)));
            }
    return c;
}

Palette GreyPalette()
{
    Palette p;
    for (int i = 0; i < 256; ++i) {
        // Steps of 17 take index 15 to exactly 255, so the gradient values 1 to 15 show up as even
        // greys; higher indices stay white.
        const uint8_t v = static_cast<uint8_t>(std::min(255, i * 17));
        p.Set(i, {v, v, v});
    }
    return p;
}

// ---------------------------------------------------------------- demonstration field

// A field painted corner by corner with every transition family, mesas with
// their tall edges, a road, and joined walls, rendered from the sheets.
Canvas MakeDemoField(const Theme& th, const Canvas& tiles, const Canvas& items)
{
    // Terrain is set on corner points, one more than the pairs in each direction, because a
    // transition tile is chosen by its four corners. Tiles are then picked into code, and ground,
    // mesa tops, walls and objects are painted in that order.
    constexpr int kPairs = 16, kRows = 22;  // 32 x 22 cells
    // Terrain (14..19) of each corner point.
    int corner[kPairs + 1][kRows + 1];
    for (auto& col : corner)
        for (int& c : col) c = 15;
    // An ellipse around a corner point whose outline the noise pushes in and out. A later blob
    // overwrites earlier ones, so the order of the calls matters.
    auto blob = [&](int cx, int cy, double rx, double ry, int terrain, uint32_t seed) {
        for (int i = 0; i <= kPairs; ++i)
            for (int j = 0; j <= kRows; ++j) {
                const double dx = (i - cx) / rx, dy = (j - cy) / ry;
                if (dx * dx + dy * dy + 0.35 * FreeNoise(seed, i, j, 2.0) < 1.0) corner[i][j] = terrain;
            }
    };
    blob(3, 5, 2.6, 4.5, 14, th.seed + 1);    // water
    blob(12, 5, 3.2, 4.5, 16, th.seed + 2);   // 16 with 17 inside
    // Smaller than the patch of 16 around it, because the sheet has tiles for 17 over 16 but none
    // for 17 over 15.
    blob(12, 5, 1.6, 2.2, 17, th.seed + 3);
    if (th.plants == kUrban) {                // a building block
        for (int i = 1; i <= 5; ++i)
            for (int j = 13; j <= 19; ++j) corner[i][j] = 19;
    } else {
        blob(3, 16, 2.2, 3.6, 19, th.seed + 4);   // a mesa
    }
    // Two neighbouring corner columns of 18 make one pair of full road between them, with
    // transition pairs on both sides.
    for (int j = 0; j <= kRows; ++j)          // a road
        for (int i = 8; i <= 9; ++i)
            if (j >= 11) corner[i][j] = 18;
    for (int i = 8; i <= 15; ++i) corner[i][16] = corner[i][17] = 18;

    // Stored column by column: cell (x, y) is at x * kRows + y, and a pair fills two columns.
    std::vector<uint16_t> code(static_cast<size_t>(kPairs * 2) * kRows, 0);
    Rng rng(th.seed + 5);
    // Four times in five a common variant 1 to 7, otherwise one of the rarer 8 to 14.
    auto fullVariant = [&]() { return rng.Int(5) < 4 ? 1 + rng.Int(7) : 8 + rng.Int(7); };
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kPairs; ++i) {
            const int ul = corner[i][j], ur = corner[i + 1][j], ll = corner[i][j + 1], lr = corner[i + 1][j + 1];
            const int terrains[4] = {ul, ur, ll, lr};
            // The pair's first terrain: 17 over 16, any other over 15.
            int first = 0, second = 15;
            for (int t : terrains)
                if (t == 17) first = 17;
            if (first == 17) {
                second = 16;
            } else {
                // With several terrains other than 15 the last corner decides; the check for mixed
                // pairs below catches that case.
                for (int t : terrains)
                    if (t != 15) first = t;
            }
            // The corners are listed in the order of the mask's bits, so the result is directly
            // the variant of the transition tile: both upper corners give 1 + 2 = 3.
            int mask = 0;
            for (int b = 0; b < 4; ++b)
                if (terrains[b] == first) mask |= 1 << b;
            // A corner that is neither first nor second terrain has no matching tile, as with 14,
            // 15 and 16 in one pair; such a pair becomes plain ground.
            bool mixed = false;
            for (int t : terrains)
                if (t != first && t != second) mixed = true;
            int group, variant;
            if (first == 0 || mask == 0) {
                group = second;
                variant = fullVariant();
            } else if (mask == 15) {
                // Pair column 8 gets the upright road piece and pair row 16 the level one to its
                // right. Where they meet, a variant without lane markings is drawn.
                group = first;
                // Straight road runs get the pieces with lane markings.
                if (first == 18) variant = i == 8 && j != 16 ? 12 : j == 16 && i > 8 ? 11 : 1 + rng.Int(10);
                else variant = fullVariant();
            } else if (mixed) {
                group = 15;
                variant = 1;
            } else {
                static const int baseGroup[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 6, 9};
                // Groups n and n + 1 are two looks of one border, so the choice between them is
                // free. Terrain 19 picks 9 or 11, because 10 holds mesa tops.
                group = first == 14 ? rng.Int(2) : (first == 19 ? (rng.Int(2) ? 11 : 9) : baseGroup[first] + rng.Int(2));
                variant = mask;
            }
            // Tile codes count from 1 through the sheet, 28 to a row: group 15, variant 1 gives
            // 421 for the left half and 422 for the right.
            const int left = group * 28 + variant * 2 - 1;
            code[static_cast<size_t>(i * 2) * kRows + j] = static_cast<uint16_t>(left);
            code[static_cast<size_t>(i * 2 + 1) * kRows + j] = static_cast<uint16_t>(left + 1);
        }

    // Walls: a ring of style one and a random cluster of style two.
    std::vector<uint8_t> wall(static_cast<size_t>(kPairs * 2) * kRows, 0);
    for (int x = 20; x <= 28; ++x) wall[static_cast<size_t>(x) * kRows + 12] = wall[static_cast<size_t>(x) * kRows + 19] = 1;
    for (int y = 12; y <= 19; ++y) wall[static_cast<size_t>(20) * kRows + y] = wall[static_cast<size_t>(28) * kRows + y] = 1;
    wall[static_cast<size_t>(24) * kRows + 19] = 0;  // a gate
    // Columns 22 to 26 and rows 14 to 17, so the cluster keeps one free cell to the ring around
    // it.
    for (int k = 0; k < 14; ++k) wall[static_cast<size_t>(22 + rng.Int(5)) * kRows + 14 + rng.Int(4)] = 2;
    wall[static_cast<size_t>(30) * kRows + 2] = 1;  // lone pieces
    wall[static_cast<size_t>(30) * kRows + 6] = 2;

    Canvas out(kPairs * 2 * kCell, kRows * kCell, 0);
    // Copies one cell and skips the colour given as clear. With -1 nothing is skipped, since a
    // pixel cannot be negative.
    auto blit = [&](const Canvas& src, int sx, int sy, int dx, int dy, int clear) {
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const uint8_t c = src.At(sx + x, sy + y);
                if (c != clear) out.Put(dx + x, dy + y, c);
            }
    };
    const int cols = kPairs * 2;
    for (int x = 0; x < cols; ++x)
        for (int y = 0; y < kRows; ++y) {
            const int c = code[static_cast<size_t>(x) * kRows + y];
            blit(tiles, (c - 1) % 28 * kCell, (c - 1) / 28 * kCell, x * kCell, y * kCell, -1);
        }
    // Tops of tall tiles over the cell above (colour 0 clear).
    for (int x = 0; x < cols; ++x)
        for (int y = 0; y + 1 < kRows; ++y) {
            const int below = code[static_cast<size_t>(x) * kRows + y + 1];
            // Codes 253 to 336 cover sheet rows 9 to 11, where the tall mesa edges are. This pass
            // runs after the ground is complete, or the ground of the next cell would cover a top.
            if (below >= 253 && below <= 336) {
                // One sheet row higher is the matching top: 257 in group 9 gives 229 in group 8,
                // the same column.
                const int c = below - 28;
                blit(tiles, (c - 1) % 28 * kCell, (c - 1) / 28 * kCell, x * kCell, y * kCell, 0);
            }
        }
    // Walls joined by their connection masks.
    auto isWall = [&](int x, int y) {
        // A position outside the field is moved to its edge, so a wall in a border cell counts
        // itself as its neighbour and runs on out of the picture.
        x = std::clamp(x, 0, cols - 1);
        y = std::clamp(y, 0, kRows - 1);
        return wall[static_cast<size_t>(x) * kRows + y] != 0;
    };
    for (int x = 0; x < cols; ++x)
        for (int y = 0; y < kRows; ++y) {
            const int style = wall[static_cast<size_t>(x) * kRows + y];
            if (!style) continue;
            // Looks at whether there is a wall and not at its style, so touching walls of
            // different styles join.
            int m = (isWall(x, y - 1) ? 1 : 0) | (isWall(x - 1, y) ? 2 : 0) | (isWall(x + 1, y) ? 4 : 0) |
                    (isWall(x, y + 1) ? 8 : 0);
            if (m == 0) m = 16;
            // A wall of style two with neighbours above and below has mask 9 and becomes item 25.
            const int item = (style == 2 ? 16 : 0) + m;
            blit(items, (item - 1) % kItemCols * kCell, (item - 1) / kItemCols * kCell, x * kCell, y * kCell, kKey);
        }
    // A few objects, the 2 x 2 ones with their companions.
    const int singles[][3] = {{67, 14, 2}, {79, 15, 3}, {91, 16, 2}, {61, 27, 4}, {97, 26, 8}, {130, 29, 9},
                              {50, 18, 9}, {37, 19, 8}, {43, 30, 10}, {133, 14, 9}, {139, 15, 9}};
    for (const auto& s : singles)
        blit(items, (s[0] - 1) % kItemCols * kCell, (s[0] - 1) / kItemCols * kCell, s[1] * kCell, s[2] * kCell, kKey);
    // Item and place within the object: the second number's remainder by 2 is the column and its
    // half the row, so 112 goes to cell (22, 8).
    const int big[4][2] = {{100, 0}, {101, 1}, {112, 2}, {113, 3}};
    for (const auto& b : big)
        blit(items, (b[0] - 1) % kItemCols * kCell, (b[0] - 1) / kItemCols * kCell, (22 + b[1] % 2) * kCell,
             (7 + b[1] / 2) * kCell, kKey);
    return out;
}

// ---------------------------------------------------------------- writing

bool WriteSources(const Theme& th, const std::string& mapsDir, const std::string& sheetDir)
{
    // The description is made last of the sources because its minimap colours are averaged from
    // the finished item sheet and this palette.
    const Palette pal = MakePalette(th);
    const Canvas tiles = MakeTileSheet(th);
    const Canvas items = MakeItemSheet(th);
    const std::string name = th.name;
    const std::string base = mapsDir + "/" + name + "Base.PCX", item = mapsDir + "/" + name + "Item.PCX",
                      descPath = mapsDir + "/" + name + "Desc.TXT";
    // The file is recorded only if writing it succeeded.
    bool ok = WritePcxFile(base, tiles.width(), tiles.height(), tiles.data(), tiles.width(), pal.data()) &&
              RecordWrittenFile(base);
    // ok stands at the end of the chain so that this file is still written after an earlier
    // failure; the failure itself is kept.
    ok = WritePcxFile(item, items.width(), items.height(), items.data(), items.width(), pal.data()) &&
         RecordWrittenFile(item) && ok;
    const std::string desc = MakeDesc(th, pal, items);
    ok = plat::WriteFileAtomic(descPath, desc.data(), desc.size()) && RecordWrittenFile(descPath) && ok;
    if (!ok) std::fprintf(stderr, "gvdatagen: cannot write the sources of terrain set %s\n", th.name);
    // The demonstration picture is a by-product: it is made when a sheet directory was given and
    // the sources are in place.
    if (ok && !sheetDir.empty()) {
        const Canvas demo = MakeDemoField(th, tiles, items);
        const std::vector<SheetItem> sheet = {{&tiles, &pal}, {&items, &pal}, {&demo, &pal}};
        if (!WriteContactSheet(sheetDir + "/terrain-" + name + ".png", sheet, 1)) {
            std::fprintf(stderr, "gvdatagen: cannot write the contact sheet of terrain set %s\n", th.name);
            ok = false;
        }
    }
    return ok;
}

}  // namespace

bool GenerateTerrainSets(const std::string& dataDir, const std::string& sheetDir)
{
    namespace fs = std::filesystem;
    const std::string mapsDir = dataDir + "/Maps";
    // The error code is not looked at: removing a file that is not there is normal, and a missing
    // directory shows up when the first file is written.
    std::error_code ec;
    fs::create_directories(mapsDir, ec);
    if (!sheetDir.empty()) fs::create_directories(sheetDir, ec);
    // Built afresh every time, so that the same input gives the same bytes.
    for (const Theme& th : kThemes) fs::remove(mapsDir + "/" + th.name + ".TER", ec);
    fs::remove(mapsDir + "/MAIN.TER", ec);

    bool ok = true;
    const Canvas gradients = MakeGradients();
    const Palette grey = GreyPalette();
    const std::string gradientsPath = mapsDir + "/gradients.pcx";
    ok = WritePcxFile(gradientsPath, gradients.width(), gradients.height(), gradients.data(), gradients.width(),
                      grey.data()) &&
         RecordWrittenFile(gradientsPath) && ok;
    // The call comes before ok, so the remaining sets are written even when one has failed.
    for (const Theme& th : kThemes) ok = WriteSources(th, mapsDir, sheetDir) && ok;
    if (!sheetDir.empty()) {
        const std::vector<SheetItem> g = {{&gradients, &grey}};
        WriteContactSheet(sheetDir + "/terrain-gradients.png", g, 1);
    }
    if (!ok) return false;

    // The game's own builder turns the sources into the .TER files.  Sets
    // store their minimap colours as 16-bit pixels widened back, so the
    // builder works in the 5-6-5 format of the usual display.
    BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
    // Keeps the builder from waiting for someone to close a message; the texts are read from the
    // log instead.
    plat::UseHeadlessMessageBoxes(true);
    plat::ClearPathCache();
    SetTerrainDataDirectory(dataDir);
    for (const Theme& th : kThemes) {
        // Cleared for each set, so that a message from one set is not held against the next.
        plat::ClearMessageBoxLog();
        // Success needs both the return value 1 and an empty log, so a build that only complained
        // counts as failed too.
        const bool built = g_terrainSet.BuildFromSources(th.name) == 1 && plat::MessageBoxLog().empty();
        if (!built || !g_terrainSet.Save(th.name, th.name) || !RecordWrittenFile(TerrainFilePath(th.name)) ||
            !g_terrainSet.Save("MAIN", th.name) || !RecordWrittenFile(TerrainFilePath("MAIN"))) {
            std::fprintf(stderr, "gvdatagen: terrain set %s failed to build%s%s\n", th.name,
                         plat::MessageBoxLog().empty() ? "" : ": ",
                         plat::MessageBoxLog().empty() ? "" : plat::MessageBoxLog().front().c_str());
            // The loop goes on, so one run reports every set that fails.
            ok = false;
        }
    }
    // The builder works on a global object; this drops the last set from it before returning.
    g_terrainSet.Reset();
    return ok;
}

}  // namespace datagen
