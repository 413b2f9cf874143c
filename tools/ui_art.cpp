/*
 * Draws the shell's cursors, status bars, control panel and victory and defeat screens as
 * palette-indexed canvases, and encodes them as FLC, PCX, CUR and ANI files under the data
 * folder's UI directory. WriteShellArt drives it all: picture functions return one canvas or a run
 * of frames, and the small writers turn those into bytes that end up in WriteBytes. The Windows
 * cursors reuse the arrow and spinner frames, converted to ARGB first. Index 0 is the empty pixel
 * throughout, and the random details come from fixed seeds, so the pictures repeat from run to
 * run. A system font is remapped and written beside the art.
 */
#include "tools/ui_art.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/flic_writer.h"
#include "engine/pcx_writer.h"
#include "tools/canvas.h"
#include "tools/font_remap.h"

namespace datagen {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Frames = std::vector<Canvas>;

// A failed open and a failed write both leave the stream in a failed state, so the single test
// after the write catches either one. An existing file is replaced.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "gvdatagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The first frame sets the size of the whole animation, so the other frames must match it. The
// palette goes in with frame 0 and later frames pass null. An empty run returns false without a
// message.
bool WriteFlc(const std::string& path, const Frames& frames, int delayMs)
{
    if (frames.empty()) return false;
    FlicWriter w(frames[0].width(), frames[0].height(), FlicWriter::Format::Flc, delayMs);
    for (size_t i = 0; i < frames.size(); ++i)
        w.AddFrame(frames[i].data(), frames[i].width(), i == 0 ? GamePalette().data() : nullptr);
    return WriteBytes(path, w.Finish());
}

bool WritePcx(const std::string& path, const Canvas& c)
{
    return WriteBytes(path, EncodePcx(c.width(), c.height(), c.data(), c.width(), GamePalette().data()));
}

// Thick outline of every non-zero pixel in `outline` colour (for cursors
// that must read on any ground).
void Outline(Canvas& c, uint8_t outline)
{
    // Neighbours are read from an untouched copy. Reading the canvas being painted would let fresh
    // outline pixels count as picture and spread the outline across the frame.
    Canvas copy = c;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            // Drawn pixels are left alone, so the outline grows outwards and never eats into the
            // shape.
            if (copy.At(x, y)) continue;
            bool near = false;
            // Looks at the eight neighbours and stops at the first hit. Pixels already in the
            // outline colour do not count, so an outlined picture gains no second ring. At the
            // borders this asks At for coordinates one step outside the canvas.
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    if (copy.At(x + dx, y + dy) && copy.At(x + dx, y + dy) != outline) near = true;
            if (near) c.Put(x, y, outline);
        }
}

// ----------------------------------------------------------------- cursors --

const uint8_t kOutline = pal::kGrey + 1;

// Draws six frames of one of five cursor shapes in the colour ramp starting at rampBase. A style
// outside 0 to 3 gets the arrows of the default case.
Frames CrossHair(int rampBase, int style)
{
    Frames frames;
    for (int f = 0; f < 6; ++f) {
        Canvas c(32, 32);
        const int cx = 16, cy = 16;
        // Runs 0, 1, 2, 3, 2, 1 over the six frames, so the animation loops without a jump. It
        // drives the brightness, ramp levels 10 to 13, and in most styles the size as well.
        const int pulse = (f < 3 ? f : 6 - f);
        const uint8_t col = static_cast<uint8_t>(rampBase + 10 + pulse);
        const uint8_t dim = static_cast<uint8_t>(rampBase + 7);
        switch (style) {
        case 0:   // ring with four ticks
            c.Circle(cx, cy, 8 + pulse / 2, col);
            c.Line(cx, cy - 13, cx, cy - 5, col);
            c.Line(cx, cy + 5, cx, cy + 13, col);
            c.Line(cx - 13, cy, cx - 5, cy, col);
            c.Line(cx + 5, cy, cx + 13, cy, col);
            c.Put(cx, cy, col);
            break;
        case 1: {  // attack: ring with rotating diagonal ticks
            c.Circle(cx, cy, 10, dim);
            c.Circle(cx, cy, 6 - pulse / 2, col);
            // Turns 15 degrees a frame. After six frames that makes 90 degrees, where four evenly
            // spaced ticks look the same as at the start, so the loop closes.
            double a0 = f * kPi / 12;
            for (int k = 0; k < 4; ++k) {
                double a = a0 + k * kPi / 2 + kPi / 4;
                c.ThickLine(cx + static_cast<int>(std::lround(7 * std::cos(a))), cy + static_cast<int>(std::lround(7 * std::sin(a))),
                            cx + static_cast<int>(std::lround(13 * std::cos(a))), cy + static_cast<int>(std::lround(13 * std::sin(a))), 2, col);
            }
            c.Put(cx, cy, col);
            break;
        }
        case 2: {  // brackets closing in
            // The corner distance shrinks from 11 to 8 and grows back. Both arms of a bracket run
            // from its corner towards the centre, which is why the signs are subtracted below.
            int d = 11 - pulse;
            for (int sx = -1; sx <= 1; sx += 2)
                for (int sy = -1; sy <= 1; sy += 2) {
                    int x = cx + sx * d, y = cy + sy * d;
                    c.Line(x, y, x - sx * 5, y, col);
                    c.Line(x, y, x, y - sy * 5, col);
                }
            c.Disc(cx, cy, 1, col);
            break;
        }
        case 3: {  // turning diamond
            // The same 15 degree step as the attack ring: a square repeats after a quarter turn,
            // so six frames form a closed loop.
            double a0 = f * kPi / 12;
            std::vector<std::array<int, 2>> pts;
            for (int k = 0; k < 4; ++k) {
                double a = a0 + k * kPi / 2;
                pts.push_back({cx + static_cast<int>(std::lround(10 * std::cos(a))), cy + static_cast<int>(std::lround(10 * std::sin(a)))});
            }
            for (int k = 0; k < 4; ++k) c.Line(pts[k][0], pts[k][1], pts[(k + 1) % 4][0], pts[(k + 1) % 4][1], col);
            c.Disc(cx, cy, 2, dim);
            break;
        }
        default: {  // four arrows pointing in
            int d = 12 - pulse;
            for (int k = 0; k < 4; ++k) {
                // Unit direction of arrow k: right, left, down, up. Swapping dx and dy below gives
                // the sideways direction for the base. With k = 0 and pulse 0 the tip is (22, 16)
                // and the base corners are (28, 19) and (28, 13).
                int dx = k == 0 ? 1 : k == 1 ? -1 : 0, dy = k == 2 ? 1 : k == 3 ? -1 : 0;
                int tx = cx + dx * (d - 6), ty = cy + dy * (d - 6);
                int bx = cx + dx * d, by = cy + dy * d;
                c.Polygon({{tx, ty}, {bx + dy * 3, by + dx * 3}, {bx - dy * 3, by - dx * 3}}, col);
            }
            c.Put(cx, cy, col);
            break;
        }
        }
        // Must follow all the drawing, since the outline is worked out from the finished shape.
        Outline(c, kOutline);
        // Leaves the top left pixel at index 0 whatever was drawn or outlined there.
        c.Put(0, 0, 0);
        frames.push_back(std::move(c));
    }
    return frames;
}

// Eight frames of a dashed circle of radius 20 that turns around a small fixed cross.
Frames RangeCursor()
{
    Frames frames;
    for (int f = 0; f < 8; ++f) {
        Canvas c(48, 48);
        const int cx = 24, cy = 24, r = 20;
        for (int k = 0; k < 16; ++k) {
            // Skipping odd k leaves eight dashes, 45 degrees apart.
            if (k % 2) continue;
            // A dash spans 15 degrees. Each frame moves the ring by a quarter of 22.5 degrees, so
            // eight frames add up to 45 degrees, the spacing of the dashes, and the loop is
            // seamless.
            double a0 = (k + f / 4.0) * 2 * kPi / 16, a1 = a0 + 2 * kPi / 24;
            c.Line(cx + static_cast<int>(std::lround(r * std::cos(a0))), cy + static_cast<int>(std::lround(r * std::sin(a0))),
                   cx + static_cast<int>(std::lround(r * std::cos(a1))), cy + static_cast<int>(std::lround(r * std::sin(a1))),
                   static_cast<uint8_t>(pal::kOrange + 11));
        }
        c.Line(cx - 4, cy, cx + 4, cy, static_cast<uint8_t>(pal::kOrange + 12));
        c.Line(cx, cy - 4, cx, cy + 4, static_cast<uint8_t>(pal::kOrange + 12));
        Outline(c, kOutline);
        frames.push_back(std::move(c));
    }
    return frames;
}

// Eight dots on a circle, with a bright head that moves on by one dot per frame and a fading tail
// behind it.
Frames WaitCursor()
{
    Frames frames;
    for (int f = 0; f < 8; ++f) {
        Canvas c(32, 32);
        for (int k = 0; k < 8; ++k) {
            // Starts at the top; as y grows downwards, rising k goes clockwise.
            double a = k * 2 * kPi / 8 - kPi / 2;
            // Frames since the head was at dot k. Adding 8 keeps the remainder from going
            // negative: frame 0 and dot 7 give age 1, the dot just behind the head.
            int age = (f - k + 8) % 8;
            // Falls from 15 at the head by two levels per step. The oldest dot would reach 1, so
            // the floor of 3 below keeps it visible.
            int level = 15 - age * 2;
            c.Disc(16 + static_cast<int>(std::lround(10 * std::cos(a))), 16 + static_cast<int>(std::lround(10 * std::sin(a))),
                   age == 0 ? 3 : 2, static_cast<uint8_t>(pal::kGreen + std::max(3, level)));
        }
        Outline(c, kOutline);
        frames.push_back(std::move(c));
    }
    return frames;
}

// The arrow's tip is at (2, 5) of the frame: the game moves the hot spot there.
Canvas ArrowPicture(int glint)
{
    // A negative glint draws the plain arrow; 0, 1 and 2 put a bright stroke at rows 7, 11 and 15
    // of the left edge.
    Canvas c(32, 32);
    const int tx = 2, ty = 5;
    std::vector<std::array<int, 2>> body = {{tx, ty}, {tx, ty + 17}, {tx + 4, ty + 13}, {tx + 8, ty + 21},
                                            {tx + 11, ty + 19}, {tx + 7, ty + 12}, {tx + 12, ty + 12}};
    c.Polygon(body, static_cast<uint8_t>(pal::kGreen + 9));
    // Light left edge, dark right edge.
    c.Line(tx + 1, ty + 2, tx + 1, ty + 14, static_cast<uint8_t>(pal::kGreen + 13));
    if (glint >= 0) {
        int gy = ty + 2 + glint * 4;
        c.Line(tx + 1, gy, tx + 3, gy + 2, static_cast<uint8_t>(pal::kGreen + 15));
    }
    // The border comes after fill, highlight and glint so that it covers their ends. The remainder
    // joins the last corner back to the first.
    for (size_t k = 0; k < body.size(); ++k)
        c.Line(body[k][0], body[k][1], body[(k + 1) % body.size()][0], body[(k + 1) % body.size()][1], static_cast<uint8_t>(pal::kGreen + 4));
    c.Put(0, 0, 0);
    return c;
}

// One plain arrow, three frames of the glint running down, then two plain ones as a pause. Frame 0
// has to stay plain because WriteShellArt also uses it for the still arrow.cur.
Frames ArrowFrames()
{
    Frames frames;
    frames.push_back(ArrowPicture(-1));
    for (int g = 0; g < 3; ++g) frames.push_back(ArrowPicture(g));
    frames.push_back(ArrowPicture(-1));
    frames.push_back(ArrowPicture(-1));
    return frames;
}

// Turns palette indices into 32-bit ARGB, row by row from the top. Index 0 becomes fully
// transparent and any other index fully opaque. EncodeCur later builds its mask from this alpha.
CursorPicture ToCursor(const Canvas& c, int hotX, int hotY)
{
    CursorPicture p;
    p.width = c.width();
    p.height = c.height();
    p.hotX = hotX;
    p.hotY = hotY;
    p.argb.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    const Palette& pal = GamePalette();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t i = c.At(x, y);
            Rgb rgb = pal.Get(i);
            p.argb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] =
                i ? (0xFF000000u | (static_cast<uint32_t>(rgb.r) << 16) | (static_cast<uint32_t>(rgb.g) << 8) | rgb.b) : 0u;
        }
    return p;
}

// --------------------------------------------------------------- bars --

Frames Bar(int fullRamp, int lowRamp)
{
    // Eleven frames, where the frame number is the fill in tenths: frame 0 is empty and frame 10
    // full.
    Frames frames;
    for (int level = 0; level <= 10; ++level) {
        Canvas c(34, 6);
        c.Rect(1, 1, 32, 4, static_cast<uint8_t>(pal::kGrey + 2));
        // Up to three tenths the bar takes the warning ramp; from four tenths on it takes the
        // normal one.
        int ramp = level <= 3 ? lowRamp : fullRamp;
        // Whole pixels out of 32, rounded down: level 1 gives 3, level 5 gives 16 and level 10
        // gives 32. Level 0 gives no width, so the fill is skipped altogether.
        int w = level * 32 / 10;
        if (w > 0) {
            c.Rect(1, 1, w, 4, static_cast<uint8_t>(ramp + 9));
            c.Rect(1, 1, w, 1, static_cast<uint8_t>(ramp + 13));
            c.Rect(1, 4, w, 4, static_cast<uint8_t>(ramp + 5));
        }
        // Tick marks at x = 8, 16 and 24 split the bar into quarters. They are drawn last so that
        // they show over the fill too.
        for (int x = 8; x < 32; x += 8) c.Put(x, 2, static_cast<uint8_t>(pal::kGrey + 1));
        frames.push_back(std::move(c));
    }
    return frames;
}

// -------------------------------------------------------------- panel --

Canvas PanelPicture()
{
    // Painted from back to front: the gradient covers the whole canvas, and plates, recesses,
    // lights and stripes go over it. Moving a plate after its own inset or frame would hide them.
    Canvas c(640, 96);
    c.Gradient(0, 0, 639, 95, pal::kSteel + 6, pal::kSteel + 3);
    // Top rim with a green signal line.
    c.Plate(0, 0, 639, 12, pal::kSteel, 7);
    c.Line(0, 13, 639, 13, static_cast<uint8_t>(pal::kGreen + 8));
    // Groups of four slanted grooves cut into the top rim, one group every 48 pixels.
    for (int x = 24; x < 620; x += 48) {
        for (int k = 0; k < 4; ++k) c.Line(x + k * 4, 3, x + k * 4 + 6, 9, static_cast<uint8_t>(pal::kSteel + 3));
    }
    // The message and button area, recessed.
    c.Plate(4, 14, 555, 86, pal::kSteel, 2);
    c.Rect(7, 17, 552, 83, static_cast<uint8_t>(pal::kGreen + 0));
    c.Frame(6, 16, 553, 84, static_cast<uint8_t>(pal::kGreen + 5));
    // The minimap box.
    c.Plate(560, 12, 635, 87, pal::kSteel, 2);
    c.Rect(564, 16, 631, 83, static_cast<uint8_t>(pal::kGreen + 0));
    c.Frame(563, 15, 632, 84, static_cast<uint8_t>(pal::kGreen + 7));
    // Rivets and status lights.
    for (int x : {2, 557, 637})
        for (int y : {16, 84}) c.Disc(x, y, 1, static_cast<uint8_t>(pal::kSteel + 12));
    // Lights alternate between yellow for even k and green for odd k.
    for (int k = 0; k < 5; ++k) {
        c.Disc(20 + k * 10, 90, 1, static_cast<uint8_t>((k % 2 ? pal::kGreen : pal::kYellow) + 10));
    }
    // Hazard stripes along the bottom edge.
    for (int x = 80; x < 540; x += 12) c.Polygon({{x, 95}, {x + 6, 89}, {x + 10, 89}, {x + 4, 95}}, static_cast<uint8_t>(pal::kYellow + 6));
    return c;
}

// Opening: the plate rises from below; the last frame is the whole panel.
Frames PanelOpening(const Canvas& panel)
{
    Frames frames;
    const int steps = 8;
    for (int f = 1; f <= steps; ++f) {
        Canvas c(640, 96, 0);
        // Distance the panel is still pushed down: 84 rows in the first frame, 12 fewer in each
        // one after, 0 in the last. Rows that would fall below the canvas are cut off by the loop
        // condition.
        int offset = 96 - 96 * f / steps;
        for (int y = 0; y + offset < 96; ++y)
            for (int x = 0; x < 640; ++x) c.Put(x, y + offset, panel.At(x, y));
        frames.push_back(std::move(c));
    }
    return frames;
}

// The reverse of PanelOpening in six steps of 16 rows. The first frame is already lowered by 16
// and the last, at offset 96, copies no rows and is blank.
Frames PanelClosing(const Canvas& panel)
{
    Frames frames;
    const int steps = 6;
    for (int f = 1; f <= steps; ++f) {
        Canvas c(640, 96, 0);
        int offset = 96 * f / steps;
        for (int y = 0; y + offset < 96; ++y)
            for (int x = 0; x < 640; ++x) c.Put(x, y + offset, panel.At(x, y));
        frames.push_back(std::move(c));
    }
    return frames;
}

// ------------------------------------------------------ result screens --

// The dark, see-through band the score table is written on (rows 196 to 469).
void ScoreBand(Canvas& c)
{
    // Darkens one pixel in two in a checkerboard, so the picture still shows between them. It must
    // run after the scenery, or that would paint over the band.
    for (int y = 196; y < 470; ++y)
        for (int x = 40; x < 600; ++x)
            if ((x + y) % 2 == 0) c.Put(x, y, static_cast<uint8_t>(pal::kGrey + 0));
}

// Victory: a sunburst over an intact, lit skyline.
Canvas VictoryPicture()
{
    Canvas c(640, 480);
    const int sky = pal::kBlue;
    c.Gradient(0, 0, 639, 300, sky + 1, sky + 6);
    // Rays from the horizon.
    for (int k = 0; k < 18; ++k) {
        // Rays start every 10 degrees from due left across the upper half circle, each 4.5 degrees
        // wide. Sines are negative there, which points up on the canvas. The length of 900 carries
        // the ends past the canvas edges.
        double a0 = kPi + k * kPi / 18, a1 = a0 + kPi / 40;
        c.Polygon({{320, 300},
                   {320 + static_cast<int>(900 * std::cos(a0)), 300 + static_cast<int>(900 * std::sin(a0))},
                   {320 + static_cast<int>(900 * std::cos(a1)), 300 + static_cast<int>(900 * std::sin(a1))}},
                  static_cast<uint8_t>(sky + 7));
    }
    // Ground with a skyline.
    c.Gradient(0, 300, 639, 479, pal::kBrown + 4, pal::kBrown + 1);
    // A fixed seed gives the same skyline on each run.
    uint32_t seed = 17u;
    for (int x = 0; x < 640;) {
        seed = seed * 1103515245u + 12345u;
        // Buildings are 20 to 59 wide and 20 to 89 high, taken from different bits of one random
        // value. The least width of 20 also guarantees that the loop ends.
        int w = 20 + static_cast<int>((seed >> 16) % 40);
        int h = 20 + static_cast<int>((seed >> 8) % 70);
        c.Rect(x, 300 - h, x + w - 3, 300, static_cast<uint8_t>(pal::kGrey + 2));
        // Windows sit on a 9 by 8 grid. Two bits of the building's seed, chosen by window
        // position, decide: the window is lit when both are zero, so no further random draws are
        // needed.
        for (int wy = 300 - h + 6; wy < 296; wy += 9)
            for (int wx = x + 4; wx < x + w - 6; wx += 8)
                if (((seed >> ((wx + wy) % 13)) & 3) == 0) c.Rect(wx, wy, wx + 2, wy + 3, static_cast<uint8_t>(pal::kYellow + 10));
        x += w;
    }
    ScoreBand(c);
    c.Text("VICTORY", 320, 86, 64, static_cast<uint8_t>(pal::kYellow + 12), static_cast<uint8_t>(pal::kGrey + 0));
    return c;
}

// Defeat: night under smoke, the city broken and burning, the ground cratered.
Canvas DefeatPicture()
{
    Canvas c(640, 480);
    // A smoke-grey night that glows red towards the burning horizon, shaded
    // with an ordered dither so no bands show.
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < 300; ++y) {
        // Level in sixteenths: grey 0 to 4 over the upper sky, red 1 to 7 below.
        const bool red = y >= 150;
        // Whole levels are the quotient by 16 and the remainder is the share of pixels one level
        // higher. At y = 94 the level is 40: step 2, remainder 8, so the eight thresholds from 0
        // to 7 move up to step 3.
        const int level = red ? 16 + (y - 150) * 96 / 150 : y * 64 / 150;
        for (int x = 0; x < 640; ++x) {
            const int step = level / 16 + ((level % 16) > kBayer[y & 3][x & 3] ? 1 : 0);
            c.Put(x, y, static_cast<uint8_t>((red ? pal::kRed : pal::kGrey) + step));
        }
    }
    // Fades grey into red over 40 rows so that the change of ramp leaves no hard line. At y = 150
    // all pixels turn grey, at y = 170 those with a threshold of 8 or more, half of them, and at y
    // = 189 none.
    for (int y = 150; y < 190; ++y)
        for (int x = 0; x < 640; ++x)
            if (kBayer[y & 3][x & 3] * 40 >= (y - 150) * 16) c.Put(x, y, static_cast<uint8_t>(pal::kGrey + 4));
    uint32_t seed = 29u;
    // Returns 0 to n - 1, so n must not be 0. Craters, buildings, smoke and flames draw from this
    // one sequence: adding, dropping or reordering a call changes everything painted after it.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Ground with craters.
    c.Gradient(0, 300, 639, 479, pal::kBrown + 3, pal::kBrown + 0);
    for (int k = 0; k < 9; ++k) {
        const int x = 30 + static_cast<int>(next(580)), y = 320 + static_cast<int>(next(150));
        const int r = 8 + static_cast<int>(next(18));
        // Scans a box half as high as it is wide, which makes the crater an ellipse seen at a
        // slant.
        for (int dy = -r / 2; dy <= r / 2; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                // Distance scaled so that 1.0 is the crater's edge. Beyond 0.75 lies the lighter
                // rim; inside it the upper half is shadow and the lower half brown.
                const double d = std::hypot(dx / static_cast<double>(r), dy / (r / 2.0));
                if (d > 1.0) continue;
                c.Put(x + dx, y + dy, static_cast<uint8_t>(d > 0.75 ? pal::kBrown + 5 : dy < 0 ? pal::kGrey + 0 : pal::kBrown + 1));
            }
    }
    // Broken buildings: jagged tops, dark windows, some still burning.
    std::vector<std::array<int, 2>> fires;
    for (int x = 0; x < 640;) {
        const int w = 24 + static_cast<int>(next(36));
        const int h = 16 + static_cast<int>(next(60));
        // The silhouette starts at the ground on the left and goes up to full height. Roof points
        // follow every 5 pixels, each lowered by up to half the height, and the right wall ends at
        // a third of it.
        std::vector<std::array<int, 2>> outline = {{x, 300}, {x, 300 - h}};
        for (int px = x + 5; px < x + w - 3; px += 5) outline.push_back({px, 300 - h + static_cast<int>(next(static_cast<uint32_t>(h / 2 + 1)))});
        outline.push_back({x + w - 3, 300 - h / 3});
        outline.push_back({x + w - 3, 300});
        c.Polygon(outline, static_cast<uint8_t>(pal::kGrey + 1));
        // A window is painted only where its first pixel has the wall colour, which keeps windows
        // out of the gaps in the broken roof. That test stands before next(5), so wall pixels
        // alone use up a random number.
        for (int wy = 300 - h + 10; wy < 294; wy += 9)
            for (int wx = x + 4; wx < x + w - 8; wx += 8)
                if (c.At(wx, wy) == pal::kGrey + 1 && next(5) == 0) c.Rect(wx, wy, wx + 2, wy + 3, static_cast<uint8_t>(pal::kOrange + 9));
        // About half the buildings burn. The spot is kept for later, since smoke and flames must
        // go over the finished skyline.
        if (next(2) == 0) fires.push_back({x + w / 2, 300 - h / 2});
        x += w;
    }
    // Smoke rising from the fires, drifting right and thinning out: puffs
    // drawn on every other pixel so the sky shows through.
    for (const auto& f : fires) {
        double x = f[0], r = 5.0;
        // Puffs climb 5 rows at a time and widen by 0.9. From the heights the fires can have, the
        // radius limit ends the plume after 39 puffs, before it reaches the top.
        for (int y = f[1] - 4; y > -20 && r < 40; y -= 5) {
            x += 1.5 + static_cast<double>(next(3));
            r += 0.9;
            const int cx = static_cast<int>(x) + static_cast<int>(next(5)) - 2;
            const int ir = static_cast<int>(r);
            for (int dy = -ir; dy <= ir; ++dy)
                for (int dx = -ir; dx <= ir; ++dx) {
                    const int d2 = dx * dx + dy * dy;
                    if (d2 > ir * ir) continue;
                    // Dense near the fire and in a puff's core, thin at its rim and higher up.
                    const int density = 16 - d2 * 10 / (ir * ir) - (300 - y) / 40;
                    // Density is compared with the dither threshold of the canvas pixel. In the
                    // core just above a low fire it is 16 and fills all pixels; at the rim it is
                    // 6, or six in sixteen. By y = 100 five more are taken off.
                    if (density > kBayer[(y + dy) & 3][(cx + dx) & 3])
                        c.Put(cx + dx, y + dy, static_cast<uint8_t>(pal::kGrey + 2 + (dy < -ir / 3 ? 2 : dx < 0 ? 1 : 0)));
                }
        }
    }
    // The flames in front of their smoke.
    for (const auto& f : fires) {
        // Six overlapping triangles, 8 to 23 high, shifted up to 7 pixels either way, with a
        // bright disc over their base.
        for (int k = 0; k < 6; ++k) {
            const int dx = static_cast<int>(next(15)) - 7, fh = 8 + static_cast<int>(next(16));
            c.Polygon({{f[0] + dx - 4, f[1]}, {f[0] + dx + 4, f[1]}, {f[0] + dx, f[1] - fh}}, static_cast<uint8_t>(pal::kOrange + 8 + static_cast<int>(next(6))));
        }
        c.Disc(f[0], f[1], 3, static_cast<uint8_t>(pal::kYellow + 13));
    }
    ScoreBand(c);
    c.Text("DEFEAT", 320, 86, 64, static_cast<uint8_t>(pal::kRed + 12), static_cast<uint8_t>(pal::kGrey + 0));
    return c;
}

Canvas ResultPicture(bool victory)
{
    return victory ? VictoryPicture() : DefeatPicture();
}

// Twelve frames of the still's top 104 rows, the part with the title, with ten sparkles or embers
// on each.
Frames ResultAnimation(const Canvas& picture, bool victory)
{
    Frames frames;
    const int height = 104;
    // The seed runs on from frame to frame, so the sparks land elsewhere each time.
    uint32_t seed = victory ? 5u : 7u;
    for (int f = 0; f < 12; ++f) {
        // Each frame starts from a fresh copy of the still, so sparks do not pile up.
        Canvas c(640, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 640; ++x) c.Put(x, y, picture.At(x, y));
        for (int k = 0; k < 10; ++k) {
            seed = seed * 1103515245u + 12345u;
            int x = 130 + static_cast<int>((seed >> 8) % 380);
            // With y from 14 to 93 and sparkle arms of at most 8 pixels, the sparks stay within
            // the 104 rows.
            int y = 14 + static_cast<int>((seed >> 18) % 80);
            if (victory) {
                int r = 1 + static_cast<int>((seed >> 4) % 4);
                uint8_t col = static_cast<uint8_t>(pal::kYellow + 15);
                c.Line(x - r * 2, y, x + r * 2, y, col);
                c.Line(x, y - r * 2, x, y + r * 2, col);
                c.Put(x, y, pal::kWhite);
            } else {
                c.Disc(x, y, 1 + static_cast<int>((seed >> 4) % 2), static_cast<uint8_t>(pal::kOrange + 8 + (seed >> 3) % 6));
            }
        }
        frames.push_back(std::move(c));
    }
    return frames;
}

// The game font: a DejaVu face of the system whose characters 0xE1 and 0xE0
// show the up and down triangles the panel's list buttons use.
bool CopyFont(const std::string& uiDir)
{
    const char* fonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    // The bold face is preferred. The next one is tried only when a file does not exist; a face
    // that is found but cannot be read, remapped or written ends the search with false.
    for (const char* f : fonts) {
        std::error_code ec;
        if (!std::filesystem::exists(f)) continue;
        std::ifstream in(f, std::ios::binary);
        const std::vector<uint8_t> face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> font;
        std::string error;
        // A file that failed to open has its fail bit set without end of file, which this catches.
        // Once error is set, the remapping below is skipped and the message explains why.
        if (!in.good() && !in.eof()) error = "cannot be read";
        if (!error.empty() || !RemapFontCharacters(face, GameFontArrows(), &font, &error)) {
            std::fprintf(stderr, "gvdatagen: %s: %s\n", f, error.c_str());
            return false;
        }
        if (!WriteBytes(uiDir + "/Gamefont.ttf", font)) return false;
        // The licence text is optional: a missing file is passed over and a copy error goes into
        // ec, so neither affects the result.
        const char* licence = "/usr/share/doc/fonts-dejavu-core/copyright";
        if (std::filesystem::exists(licence))
            std::filesystem::copy_file(licence, uiDir + "/Gamefont-LICENSE.txt", std::filesystem::copy_options::overwrite_existing, ec);
        return true;
    }
    std::fprintf(stderr, "gvdatagen: no DejaVu font found for Gamefont.ttf (install fonts-dejavu-core)\n");
    return false;
}

// Shifts the bytes out lowest first, so the file comes out the same whatever the byte order of the
// host.
void PutLe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutLe16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Appends exactly four characters and no terminator, so the tag must be at least that long.
void PutTag(std::vector<uint8_t>& v, const char* tag)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

// Builds a cursor file with one image: a 6-byte header, a 16-byte directory entry, a bitmap
// header, the colour rows and then the transparency mask.
std::vector<uint8_t> EncodeCur(const CursorPicture& p)
{
    const int w = p.width, h = p.height;
    // One mask bit per pixel, with rows padded to four bytes: a width of 32 takes 4 bytes, a width
    // of 48 takes 8.
    const size_t maskRow = static_cast<size_t>((w + 31) / 32 * 4);
    // For a 32 by 32 picture that is 40 + 4096 + 128 = 4264 bytes.
    const size_t imageBytes = 40 + static_cast<size_t>(w) * static_cast<size_t>(h) * 4 + maskRow * static_cast<size_t>(h);
    std::vector<uint8_t> v;
    PutLe16(v, 0);
    // Type 2 marks a cursor rather than an icon; the 1 after it is the number of images.
    PutLe16(v, 2);
    PutLe16(v, 1);
    // The size fields are single bytes, and the format uses 0 to mean 256.
    v.push_back(static_cast<uint8_t>(w >= 256 ? 0 : w));
    v.push_back(static_cast<uint8_t>(h >= 256 ? 0 : h));
    v.push_back(0);
    v.push_back(0);
    // In a cursor entry the hot spot takes the place of the colour planes and bit depth of an icon
    // entry.
    PutLe16(v, static_cast<uint16_t>(p.hotX));
    PutLe16(v, static_cast<uint16_t>(p.hotY));
    PutLe32(v, static_cast<uint32_t>(imageBytes));
    // Offset of the image data: 6 bytes of header plus 16 of directory entry.
    PutLe32(v, 22);
    // BITMAPINFOHEADER: the height counts colour rows and mask rows.
    PutLe32(v, 40);
    PutLe32(v, static_cast<uint32_t>(w));
    PutLe32(v, static_cast<uint32_t>(h * 2));
    PutLe16(v, 1);
    PutLe16(v, 32);
    PutLe32(v, 0);
    PutLe32(v, static_cast<uint32_t>(imageBytes - 40));
    PutLe32(v, 0);
    PutLe32(v, 0);
    PutLe32(v, 0);
    PutLe32(v, 0);
    // Bitmap rows are stored from the bottom up. Taking ARGB from its lowest byte yields blue,
    // green, red, alpha, the order the format expects.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = p.argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            v.push_back(static_cast<uint8_t>(c));
            v.push_back(static_cast<uint8_t>(c >> 8));
            v.push_back(static_cast<uint8_t>(c >> 16));
            v.push_back(static_cast<uint8_t>(c >> 24));
        }
    // The mask sets a bit for each fully transparent pixel, leftmost pixel in the highest bit: x =
    // 10 goes to byte 1 as 0x20. Its rows run bottom up like the colours.
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRow, 0);
        for (int x = 0; x < w; ++x)
            if ((p.argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] >> 24) == 0)
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

// Wraps complete cursor files in a RIFF container. All frames are shown in order for the same
// time, given in jiffies of 1/60 second.
std::vector<uint8_t> EncodeAni(const std::vector<CursorPicture>& frames, int jiffies)
{
    std::vector<uint8_t> body;
    PutTag(body, "ACON");
    PutTag(body, "anih");
    // The chunk length, followed by the header's own size field, which holds the same 36.
    PutLe32(body, 36);
    PutLe32(body, 36);
    // Frame count and step count are equal because no separate sequence is stored.
    PutLe32(body, static_cast<uint32_t>(frames.size()));
    PutLe32(body, static_cast<uint32_t>(frames.size()));
    // Width, height, bit depth and planes stay 0, since the embedded cursor files carry their own.
    PutLe32(body, 0);
    PutLe32(body, 0);
    PutLe32(body, 0);
    PutLe32(body, 0);
    PutLe32(body, static_cast<uint32_t>(jiffies));
    PutLe32(body, 1);   // frames are icon files
    std::vector<uint8_t> list;
    PutTag(list, "fram");
    for (const CursorPicture& f : frames) {
        std::vector<uint8_t> cur = EncodeCur(f);
        PutTag(list, "icon");
        PutLe32(list, static_cast<uint32_t>(cur.size()));
        list.insert(list.end(), cur.begin(), cur.end());
        // RIFF chunks start on even offsets. The padding byte is not counted in the chunk's own
        // length but does count towards the enclosing list.
        if (cur.size() % 2) list.push_back(0);
    }
    PutTag(body, "LIST");
    PutLe32(body, static_cast<uint32_t>(list.size()));
    body.insert(body.end(), list.begin(), list.end());
    std::vector<uint8_t> v;
    PutTag(v, "RIFF");
    // The RIFF length leaves out the tag and the length field themselves, so it is just the size
    // of the body.
    PutLe32(v, static_cast<uint32_t>(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

bool WriteShellArt(const std::string& dataDir, const std::string& sheetDir)
{
    const std::string ui = dataDir + "/UI";
    std::error_code ec;
    // The error code is not examined here; without the folder, the writes below fail and report
    // it.
    std::filesystem::create_directories(ui, ec);
    bool ok = true;

    struct Anim {
        const char* file;
        Frames frames;
        int delay;
    };
    // The order matters: the Windows cursors below pick the spinner and the arrow by position, 6
    // and 7. A new entry belongs at the end, or those indices must change with it.
    std::vector<Anim> cursors;
    cursors.push_back({"xhair0.flc", CrossHair(pal::kGreen, 0), 90});
    cursors.push_back({"xhair1.flc", CrossHair(pal::kRed, 1), 80});
    cursors.push_back({"xhair2.flc", CrossHair(pal::kYellow, 2), 90});
    cursors.push_back({"xhair3.flc", CrossHair(pal::kCyan, 3), 90});
    cursors.push_back({"xhair4.flc", CrossHair(pal::kOrange, 4), 90});
    cursors.push_back({"range.flc", RangeCursor(), 100});
    cursors.push_back({"wait.flc", WaitCursor(), 100});
    cursors.push_back({"arrow.flc", ArrowFrames(), 150});
    // The write stands before the && ok, so one failure does not stop the remaining files from
    // being written. The same holds for the calls further down.
    for (const Anim& a : cursors) ok = WriteFlc(ui + "/" + a.file, a.frames, a.delay) && ok;

    // Windows cursors: the same arrow and spinner.
    const Frames& arrow = cursors[7].frames;
    const Frames& wait = cursors[6].frames;
    // The hot spots are the arrow's tip at (2, 5) and the centre of the spinner.
    ok = WriteBytes(ui + "/arrow.cur", EncodeCur(ToCursor(arrow[0], 2, 5))) && ok;
    ok = WriteBytes(ui + "/wait.cur", EncodeCur(ToCursor(wait[0], 16, 16))) && ok;
    std::vector<CursorPicture> arrowAni, waitAni;
    for (const Canvas& c : arrow) arrowAni.push_back(ToCursor(c, 2, 5));
    for (const Canvas& c : wait) waitAni.push_back(ToCursor(c, 16, 16));
    // 9 jiffies are 150 ms and 6 are 100 ms, the delays of arrow.flc and wait.flc. Change them
    // together to keep the two versions in step.
    ok = WriteBytes(ui + "/arrow.ani", EncodeAni(arrowAni, 9)) && ok;
    ok = WriteBytes(ui + "/wait.ani", EncodeAni(waitAni, 6)) && ok;

    Frames health = Bar(pal::kGreen, pal::kRed);
    Frames power = Bar(pal::kCyan, pal::kYellow);
    ok = WriteFlc(ui + "/health.flc", health, 100) && ok;
    ok = WriteFlc(ui + "/power.flc", power, 100) && ok;

    // Both slides are cut from this one picture, so the open panel looks the same in each.
    Canvas panel = PanelPicture();
    Frames opening = PanelOpening(panel);
    Frames closing = PanelClosing(panel);
    ok = WriteFlc(ui + "/pd64bna1.flc", opening, 50) && ok;
    ok = WriteFlc(ui + "/pd64bna2.flc", closing, 50) && ok;

    Canvas victory = ResultPicture(true);
    Canvas defeat = ResultPicture(false);
    Frames victoryAnim = ResultAnimation(victory, true);
    Frames defeatAnim = ResultAnimation(defeat, false);
    ok = WritePcx(ui + "/victory.PCX", victory) && ok;
    ok = WritePcx(ui + "/defeat.PCX", defeat) && ok;
    ok = WriteFlc(ui + "/victory.flc", victoryAnim, 100) && ok;
    ok = WriteFlc(ui + "/defeat.flc", defeatAnim, 120) && ok;

    ok = CopyFont(ui) && ok;

    if (!sheetDir.empty()) {
        std::filesystem::create_directories(sheetDir, ec);
        // Sheet items hold pointers to the canvases, so the frame lists must stay alive and
        // unchanged until the sheet is written. The outcome of the sheets does not enter the
        // return value.
        std::vector<SheetItem> items;
        for (const Anim& a : cursors)
            for (const Canvas& c : a.frames) items.push_back({&c, &GamePalette()});
        for (const Canvas& c : health) items.push_back({&c, &GamePalette()});
        for (const Canvas& c : power) items.push_back({&c, &GamePalette()});
        WriteContactSheet(sheetDir + "/ui-cursors-bars.png", items, 12);
        std::vector<SheetItem> screens = {{&panel, &GamePalette()}, {&victory, &GamePalette()}, {&defeat, &GamePalette()}};
        WriteContactSheet(sheetDir + "/ui-screens.png", screens, 1);
        std::vector<SheetItem> anims;
        for (const Canvas& c : opening) anims.push_back({&c, &GamePalette()});
        for (const Canvas& c : victoryAnim) anims.push_back({&c, &GamePalette()});
        WriteContactSheet(sheetDir + "/ui-animations.png", anims, 2);
    }
    return ok;
}

}  // namespace datagen
