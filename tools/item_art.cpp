#include "tools/item_art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>

#include "tools/vehicle_model.h"

namespace datagen {

namespace {

constexpr int kSize = 64;
constexpr int kMid = kSize / 2;

uint8_t Shade(int ramp, int level) { return uint8_t(ramp + std::clamp(level, 0, pal::kRamp - 1)); }

// A lit disc: darker towards the lower right.
void Ball(Canvas& c, int cx, int cy, int r, int ramp)
{
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r) c.Put(cx + x, cy + y, Shade(ramp, 13 - (x + y) * 6 / std::max(1, r)));
}

// A lit upright box with an outline.
void Block(Canvas& c, int x0, int y0, int x1, int y1, int ramp)
{
    c.Gradient(x0, y0, x1, y1, ramp + 12, ramp + 5);
    c.Frame(x0, y0, x1, y1, Shade(ramp, 2));
}

void Spikes(Canvas& c, int cx, int cy, int r, int n, int ramp)
{
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        c.ThickLine(cx + int(std::lround(r * std::cos(a))), cy + int(std::lround(r * std::sin(a))),
                    cx + int(std::lround((r + 6) * std::cos(a))), cy + int(std::lround((r + 6) * std::sin(a))), 2,
                    Shade(ramp, 4));
    }
}

// A vest: shoulders, body and an open neck.
void Vest(Canvas& c, int ramp, int trim)
{
    c.Polygon({{{14, 14}, {26, 10}, {32, 18}, {38, 10}, {50, 14}, {54, 30}, {48, 32}, {48, 54}, {16, 54}, {16, 32},
                {10, 30}}},
              Shade(ramp, 9));
    c.Line(32, 18, 32, 54, Shade(ramp, 4));
    c.Rect(16, 40, 48, 42, Shade(trim, 8));
}

void Cord(Canvas& c, int ramp)
{
    c.Line(20, 8, 32, 30, Shade(ramp, 6));
    c.Line(44, 8, 32, 30, Shade(ramp, 6));
}

using Draw = std::function<void(Canvas&)>;

// The items by the stem of their clip's name.
const std::map<std::string, Draw>& Items()
{
    static const std::map<std::string, Draw> items = {
        {"geminedt", [](Canvas& c) {   // mine detector: pole, grip and search head
             c.ThickLine(32, 6, 32, 48, 3, Shade(pal::kSteel, 9));
             c.Rect(29, 6, 35, 14, Shade(pal::kGrey, 4));
             c.Polygon({{{14, 50}, {50, 50}, {44, 58}, {20, 58}}}, Shade(pal::kSteel, 11));
             c.Disc(32, 24, 3, Shade(pal::kRed, 12));
         }},
        {"gemineap", [](Canvas& c) {   // anti-personnel mine: small disc with prongs
             Ball(c, 32, 40, 14, pal::kOlive);
             for (int x : {26, 32, 38}) c.ThickLine(x, 26, x, 18, 2, Shade(pal::kSteel, 10));
         }},
        {"gemineav", [](Canvas& c) {   // anti-vehicle mine: wide flat plate
             c.Polygon({{{8, 38}, {56, 38}, {52, 48}, {12, 48}}}, Shade(pal::kSteel, 8));
             c.Rect(14, 32, 50, 38, Shade(pal::kSteel, 12));
             c.Disc(32, 32, 5, Shade(pal::kGrey, 5));
         }},
        {"weimine", [](Canvas& c) {    // inferno mine: fuel can with a flame mark
             Block(c, 20, 18, 44, 54, pal::kRed);
             c.Polygon({{{32, 26}, {38, 40}, {32, 46}, {26, 40}}}, Shade(pal::kOrange, 13));
         }},
        {"demnuke", [](Canvas& c) {    // nuke mine: yellow drum with the trefoil
             Ball(c, 32, 34, 18, pal::kYellow);
             for (int i = 0; i < 3; ++i) {
                 const double a = 2 * kPi * i / 3 - kPi / 2;
                 c.Disc(32 + int(std::lround(9 * std::cos(a))), 34 + int(std::lround(9 * std::sin(a))), 5, Shade(pal::kGrey, 1));
             }
             c.Disc(32, 34, 3, Shade(pal::kGrey, 1));
         }},
        {"geminefl", [](Canvas& c) {   // floating mine: spiked sphere
             Ball(c, 32, 32, 14, pal::kSteel);
             Spikes(c, 32, 32, 14, 8, pal::kSteel);
         }},
        {"sedemo", [](Canvas& c) {     // time bomb: three sticks, a clock and a wire
             for (int x : {18, 28, 38}) Block(c, x, 20, x + 8, 56, pal::kRed);
             c.Disc(32, 30, 8, Shade(pal::kGrey, 15));
             c.Line(32, 30, 32, 24, Shade(pal::kGrey, 1));
             c.Line(32, 30, 36, 30, Shade(pal::kGrey, 1));
             c.Line(40, 22, 52, 10, Shade(pal::kYellow, 12));
         }},
        {"dednuke", [](Canvas& c) {    // neutron bomb: steel cylinder with a glowing band
             Block(c, 20, 10, 44, 56, pal::kSteel);
             c.Rect(20, 28, 44, 34, Shade(pal::kPurple, 13));
             c.Disc(32, 18, 3, Shade(pal::kYellow, 14));
         }},
        {"gearmvst", [](Canvas& c) { Vest(c, pal::kOlive, pal::kBrown); }},
        {"gearmdw", [](Canvas& c) {    // duraweave: woven steel vest
             Vest(c, pal::kSteel, pal::kSteel);
             for (int y = 20; y < 54; y += 4) c.Line(16, y, 48, y, Shade(pal::kSteel, 6));
         }},
        {"eearmsd", [](Canvas& c) {    // dermal armour: plates under the skin
             Vest(c, pal::kFlesh, pal::kFlesh);
             for (int y = 24; y < 52; y += 8) c.Frame(22, y, 42, y + 5, Shade(pal::kSteel, 10));
         }},
        {"ceshield", [](Canvas& c) {   // durasheath: heavy shell with shoulder plates
             Vest(c, pal::kSteel, pal::kCyan);
             Ball(c, 14, 16, 7, pal::kSteel);
             Ball(c, 50, 16, 7, pal::kSteel);
         }},
        {"aementl", [](Canvas& c) {    // dinoskin talisman: scaled disc on a cord
             Cord(c, pal::kBrown);
             Ball(c, 32, 40, 13, pal::kOlive);
             for (int y = 32; y < 50; y += 5) c.Line(24, y, 40, y + 3, Shade(pal::kOlive, 4));
         }},
        {"gesensor", [](Canvas& c) {   // sensor kit: case, mast and dish
             Block(c, 16, 36, 48, 56, pal::kGrey);
             c.Line(32, 36, 32, 16, Shade(pal::kSteel, 12));
             c.Polygon({{{20, 8}, {44, 8}, {38, 16}, {26, 16}}}, Shade(pal::kSteel, 14));
             c.Disc(24, 46, 2, Shade(pal::kGreen, 14));
         }},
        {"deinvisw", [](Canvas& c) {   // stealth field: belt unit in a shimmering outline
             Block(c, 22, 26, 42, 46, pal::kPurple);
             for (int r = 20; r <= 28; r += 4) c.Circle(32, 36, r, Shade(pal::kPurple, 6 + r / 4));
         }},
        {"aeinvis", [](Canvas& c) {    // ghostwalk amulet: pale stone on a cord
             Cord(c, pal::kBrown);
             Ball(c, 32, 40, 11, pal::kCyan);
             c.Circle(32, 40, 14, Shade(pal::kCyan, 8));
         }},
        {"eeshield", [](Canvas& c) {   // personal shield: projector and its bubble
             Block(c, 24, 30, 40, 44, pal::kSteel);
             c.Circle(32, 36, 24, Shade(pal::kCyan, 14));
             c.Circle(32, 36, 22, Shade(pal::kCyan, 9));
         }},
        {"senural", [](Canvas& c) {    // neural enhancer: an injector
             Block(c, 26, 14, 38, 44, pal::kGrey);
             c.Rect(28, 20, 36, 40, Shade(pal::kCyan, 12));
             c.Line(32, 44, 32, 58, Shade(pal::kSteel, 14));
             c.Rect(22, 10, 42, 14, Shade(pal::kGrey, 9));
         }},
        {"aeherb", [](Canvas& c) {     // tiger root: a forked root with leaves
             c.ThickLine(32, 12, 30, 40, 4, Shade(pal::kBrown, 9));
             c.ThickLine(30, 40, 20, 56, 3, Shade(pal::kBrown, 7));
             c.ThickLine(30, 40, 40, 56, 3, Shade(pal::kBrown, 7));
             c.Polygon({{{32, 12}, {22, 4}, {26, 14}}}, Shade(pal::kOlive, 12));
             c.Polygon({{{32, 12}, {44, 4}, {38, 14}}}, Shade(pal::kOlive, 12));
         }},
        {"geantitx", [](Canvas& c) {   // anti-toxin: a vial with a cross
             Block(c, 22, 18, 42, 56, pal::kGreen);
             c.Rect(26, 10, 38, 18, Shade(pal::kGrey, 12));
             c.Rect(30, 28, 34, 46, pal::kWhite);
             c.Rect(24, 35, 40, 39, pal::kWhite);
         }},
    };
    return items;
}

std::string Stem(const std::string& file)
{
    std::string s = file.substr(0, file.find('.'));
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

std::vector<Canvas> ItemTurnViews(const std::string& movie, int count)
{
    const auto it = Items().find(Stem(movie));
    if (it == Items().end() || count < 1) return {};
    Canvas flat(kSize, kSize, pal::kKey);
    it->second(flat);
    // Turning about the upright axis: the picture narrows to its edge and
    // comes back mirrored.
    std::vector<Canvas> views;
    for (int f = 0; f < count; ++f) {
        const double c = std::cos(2 * kPi * f / count);
        const double width = std::max(0.15, std::fabs(c));
        Canvas v(kSize, kSize, pal::kKey);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double from = (x - kMid + 0.5) / width;
                const int sx = int(std::floor(kMid + (c < 0 ? -from : from)));
                if (sx >= 0 && sx < kSize) v.Put(x, y, flat.At(sx, y));
            }
        views.push_back(std::move(v));
    }
    return views;
}

}  // namespace datagen
