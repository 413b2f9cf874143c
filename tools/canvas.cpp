/*
 * Holds the drawing tools shared by the art generators: the fixed 256-colour palette, a canvas of
 * palette indices with shapes and text, and output as FLC animations and PNG contact sheets.
 * Shapes and text end in Put, which drops pixels outside the canvas, so callers may draw across
 * the edges. Index 0 is black in the palette but counts as empty when one canvas is laid on
 * another. Indices become RGB only in the contact sheet; an FLC file gets them together with the
 * palette.
 */
#include "tools/canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include "engine/flic_writer.h"

namespace datagen {

void Palette::Set(int index, Rgb c)
{
    // Three bytes a colour, red first, the layout in which callers hand the table to the picture
    // writers. The index is not checked and must lie in 0..255.
    bytes[static_cast<size_t>(index) * 3] = c.r;
    bytes[static_cast<size_t>(index) * 3 + 1] = c.g;
    bytes[static_cast<size_t>(index) * 3 + 2] = c.b;
}

Rgb Palette::Get(int index) const
{
    return {bytes[static_cast<size_t>(index) * 3], bytes[static_cast<size_t>(index) * 3 + 1],
            bytes[static_cast<size_t>(index) * 3 + 2]};
}

int Palette::Nearest(Rgb c, int first, int last) const
{
    // Both ends of the range are searched. On equal distance the lower index wins, and an empty
    // range gives first.
    int best = first;
    long bestD = LONG_MAX;
    for (int i = first; i <= last; ++i) {
        Rgb p = Get(i);
        long dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
        // Green differences weigh most and blue ones least, roughly as the eye sees them: 10 off
        // in green costs 400, in red 300, in blue 200.
        long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

namespace {

// A ramp of 16 from near black through `mid` to a light tint.
void Ramp(Palette& p, int base, Rgb dark, Rgb mid, Rgb light)
{
    for (int i = 0; i < 16; ++i) {
        Rgb a, b;
        double t;
        // Two straight runs that meet at entry 9, which is exactly mid; entry 15 is exactly light.
        // The green channel of the green ramp goes 20, 170, 255, so entry 3 gets 70 and entry 12
        // gets 213.
        if (i < 10) {
            a = dark;
            b = mid;
            t = i / 9.0;
        } else {
            a = mid;
            b = light;
            t = (i - 9) / 6.0;
        }
        p.Set(base + i, {static_cast<uint8_t>(std::lround(a.r + (b.r - a.r) * t)),
                         static_cast<uint8_t>(std::lround(a.g + (b.g - a.g) * t)),
                         static_cast<uint8_t>(std::lround(a.b + (b.b - a.b) * t))});
    }
}

}  // namespace

const Palette& GamePalette()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference or to pointers into it.
    static const Palette palette = [] {
        Palette p;
        p.Set(0, {0, 0, 0});
        Ramp(p, pal::kGrey, {12, 12, 12}, {120, 120, 120}, {230, 230, 230});
        Ramp(p, pal::kGreen, {0, 20, 0}, {0, 170, 0}, {170, 255, 150});
        Ramp(p, pal::kRed, {30, 0, 0}, {200, 20, 10}, {255, 170, 150});
        Ramp(p, pal::kOrange, {40, 10, 0}, {235, 110, 10}, {255, 230, 140});
        Ramp(p, pal::kYellow, {40, 30, 0}, {230, 200, 20}, {255, 255, 200});
        Ramp(p, pal::kBlue, {0, 5, 40}, {30, 80, 220}, {170, 210, 255});
        Ramp(p, pal::kSteel, {14, 18, 24}, {90, 104, 120}, {200, 214, 228});
        Ramp(p, pal::kBrown, {30, 18, 6}, {130, 90, 45}, {225, 195, 150});
        Ramp(p, pal::kMagenta, {40, 0, 40}, {255, 0, 255}, {255, 170, 255});
        Ramp(p, pal::kCyan, {0, 30, 30}, {0, 190, 200}, {180, 255, 255});
        Ramp(p, pal::kFlesh, {50, 25, 15}, {200, 140, 100}, {255, 220, 190});
        Ramp(p, pal::kOlive, {20, 25, 5}, {100, 115, 40}, {200, 210, 140});
        Ramp(p, pal::kPurple, {20, 0, 35}, {120, 40, 170}, {220, 180, 255});
        // 209..254: a colour cube for anything else.
        int i = 209;
        // The full cube has 4 * 4 * 3 = 48 colours for 46 places, so the tests on i cut off the
        // last two, both close to white or pale yellow. Index 255 is not touched.
        for (int r = 0; r < 4 && i < 255; ++r)
            for (int g = 0; g < 4 && i < 255; ++g)
                for (int b = 0; b < 3 && i < 255; ++b)
                    p.Set(i++, {static_cast<uint8_t>(r * 85), static_cast<uint8_t>(g * 85), static_cast<uint8_t>(b * 127)});
        p.Set(pal::kWhite, {255, 255, 255});
        return p;
    }();
    return palette;
}

Canvas::Canvas(int width, int height, uint8_t fill)
    : m_w(width), m_h(height), m_px(static_cast<size_t>(width) * static_cast<size_t>(height), fill)
{
}

uint8_t Canvas::At(int x, int y) const
{
    // Reading outside gives 0, the same as an empty pixel, so reads past the edge need no check by
    // the caller.
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return 0;
    return m_px[static_cast<size_t>(y) * static_cast<size_t>(m_w) + static_cast<size_t>(x)];
}

void Canvas::Put(int x, int y, uint8_t c)
{
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    m_px[static_cast<size_t>(y) * static_cast<size_t>(m_w) + static_cast<size_t>(x)] = c;
}

void Canvas::Fill(uint8_t c)
{
    std::fill(m_px.begin(), m_px.end(), c);
}

void Canvas::Rect(int x0, int y0, int x1, int y1, uint8_t c)
{
    // Both corners belong to the area: (0, 0) to (3, 3) fills 16 pixels. Clipping the loops saves
    // walking far outside the canvas, and swapped corners draw nothing.
    for (int y = std::max(0, y0); y <= std::min(m_h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(m_w - 1, x1); ++x) Put(x, y, c);
}

void Canvas::Frame(int x0, int y0, int x1, int y1, uint8_t c)
{
    Line(x0, y0, x1, y0, c);
    Line(x0, y1, x1, y1, c);
    Line(x0, y0, x0, y1, c);
    Line(x1, y0, x1, y1, c);
}

namespace {

// Calls plot(x, y) for every point of the line from (x0, y0) to (x1, y1),
// both ends included (Bresenham).
template <typename Plot>
void WalkLine(int x0, int y0, int x1, int y1, Plot plot)
{
    // dy is kept negative, so err weighs both axes in one sum and any slope or direction works.
    // From (0, 0) to (4, 2) it starts at 2 and visits (0, 0), (1, 1), (2, 1), (3, 2), (4, 2). A
    // line of no length plots its one point.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace

void Canvas::Line(int x0, int y0, int x1, int y1, uint8_t c)
{
    WalkLine(x0, y0, x1, y1, [&](int x, int y) { Put(x, y, c); });
}

void Canvas::ThickLine(int x0, int y0, int x1, int y1, int thickness, uint8_t c)
{
    // Halving rounds down: thickness 1 gives single pixels, while 2 and 3 both give a stroke 3
    // wide. The ends stick out by r as well.
    const int r = thickness / 2;
    WalkLine(x0, y0, x1, y1, [&](int x, int y) { Disc(x, y, r, c); });
}

void Canvas::Circle(int cx, int cy, int r, uint8_t c)
{
    // Walks one eighth of the circle and mirrors each point into the other seven. err tells
    // whether the next point would lie outside, in which case x steps in: r = 3 visits (3, 0), (3,
    // 1), (2, 2).
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
        const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& p : pts) Put(cx + p[0], cy + p[1], c);
        ++y;
        if (err < 0) err += 2 * y + 1;
        else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

void Canvas::Disc(int cx, int cy, int r, uint8_t c)
{
    // The extra r in the limit rounds off small discs, which would otherwise have single pixels
    // sticking out at the four ends. Radius 1 fills the whole 3 x 3 block, radius 0 one pixel.
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r + r) Put(cx + x, cy + y, c);
}

void Canvas::Polygon(const std::vector<std::array<int, 2>>& pts, uint8_t c)
{
    if (pts.size() < 3) return;
    int ymin = INT_MAX, ymax = INT_MIN;
    for (const auto& p : pts) {
        ymin = std::min(ymin, p[1]);
        ymax = std::max(ymax, p[1]);
    }
    for (int y = std::max(0, ymin); y <= std::min(m_h - 1, ymax); ++y) {
        std::vector<double> xs;
        // Rows are tested at their middle. Corners have whole coordinates, so no test line runs
        // through one and no crossing is counted twice.
        double sy = y + 0.5;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()];
            // An edge counts if its ends lie on different sides of the test line. A level edge
            // cannot, which also keeps the division from meeting zero.
            if ((a[1] <= sy) != (b[1] <= sy)) xs.push_back(a[0] + (sy - a[1]) * (b[0] - a[0]) / static_cast<double>(b[1] - a[1]));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as entry and exit, so hollows stay empty. A pixel is filled if
        // its middle lies between them: a square from (2, 2) to (6, 6) covers 2..5 both ways, one
        // less than Rect with the same corners.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = static_cast<int>(std::ceil(xs[i] - 0.5)); x <= static_cast<int>(std::floor(xs[i + 1] - 0.5)); ++x) Put(x, y, c);
    }
}

void Canvas::Gradient(int x0, int y0, int x1, int y1, int top, int bottom)
{
    for (int y = y0; y <= y1; ++y) {
        // top and bottom are palette indices, so both should lie in one ramp. From 20 to 30 over
        // rows 0..5, row 2 gets 24. A single row takes top, as the division would be by zero.
        int c = y1 == y0 ? top : top + (bottom - top) * (y - y0) / (y1 - y0);
        Rect(x0, y, x1, y, static_cast<uint8_t>(c));
    }
}

void Canvas::Plate(int x0, int y0, int x1, int y1, int rampBase, int level)
{
    // Light edges at the top and left and dark ones at the bottom and right make it look raised.
    // The edge shades are held within 0..15, so at level 12 the top edge is 15; level itself is
    // not clamped and must be in that range.
    Rect(x0, y0, x1, y1, static_cast<uint8_t>(rampBase + level));
    Line(x0, y0, x1, y0, static_cast<uint8_t>(rampBase + std::min(15, level + 4)));
    Line(x0, y0, x0, y1, static_cast<uint8_t>(rampBase + std::min(15, level + 3)));
    Line(x0, y1, x1, y1, static_cast<uint8_t>(rampBase + std::max(0, level - 4)));
    Line(x1, y0, x1, y1, static_cast<uint8_t>(rampBase + std::max(0, level - 3)));
}

void Canvas::Blit(const Canvas& src, int x, int y)
{
    for (int sy = 0; sy < src.height(); ++sy)
        for (int sx = 0; sx < src.width(); ++sx) {
            // Index 0 is skipped, so what lies below shows through the empty parts of src.
            uint8_t c = src.At(sx, sy);
            if (c) Put(x + sx, y + sy, c);
        }
}

namespace {

std::string BoldFontPath()
{
    const char* candidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    };
    // The first font present wins, so the look of the text depends on the machine; an empty path
    // makes Text return false.
    for (const char* c : candidates)
        if (std::filesystem::exists(c)) return c;
    return {};
}

}  // namespace

bool Canvas::Text(const std::string& text, int cx, int baselineY, int pixelSize, uint8_t colour, uint8_t shadow)
{
    // Kept between calls so that the font is opened only once. All calls share this face and set
    // its size anew, so they must not run in several threads at a time.
    static FT_Library lib = nullptr;
    static FT_Face face = nullptr;
    if (!face) {
        std::string path = BoldFontPath();
        if (path.empty() || FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, path.c_str(), 0, &face) != 0) return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    // Measure.
    int width = 0;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) != 0) continue;
        // Advances come in 1/64 pixel; the shift leaves whole pixels. Characters that fail to load
        // are left out here and again when drawing, so the centring still fits.
        width += static_cast<int>(face->glyph->advance.x >> 6);
    }
    // Pass 0 draws the shadow 2 pixels right and down, pass 1 the text over it. Shadow colour 0
    // means none and starts at pass 1.
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        int pen = cx - width / 2 + (pass == 0 ? 2 : 0);
        int base = baselineY + (pass == 0 ? 2 : 0);
        uint8_t c = pass == 0 ? shadow : colour;
        for (unsigned char ch : text) {
            if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            for (unsigned row = 0; row < bm.rows; ++row)
                for (unsigned col = 0; col < bm.width; ++col) {
                    const unsigned char* line = bm.buffer + static_cast<long>(row) * bm.pitch;
                    // The monochrome bitmap packs eight pixels into a byte, the leftmost in the
                    // highest bit: column 10 is bit 5 of byte 1.
                    bool on = (line[col >> 3] >> (7 - (col & 7))) & 1;
                    // bitmap_top counts upwards from the baseline while rows count downwards,
                    // hence the subtraction.
                    if (on) Put(pen + g->bitmap_left + static_cast<int>(col), base - g->bitmap_top + static_cast<int>(row), c);
                }
            pen += static_cast<int>(g->advance.x >> 6);
        }
    }
    return true;
}

int MostCommonColour(const int* colours, int count)
{
    // Needs at least one entry, since the first is read at once. A tie goes to the colour met
    // first: 5, 7, 7, 5 gives 5.
    int best = colours[0], bestCount = 0;
    for (int i = 0; i < count; ++i) {
        const int n = static_cast<int>(std::count(colours, colours + count, colours[i]));
        if (n > bestCount) {
            bestCount = n;
            best = colours[i];
        }
    }
    return best;
}

bool WriteFlcFile(const std::string& path, const std::vector<Canvas>& frames, int delayMs)
{
    if (frames.empty()) return false;
    // The first frame sets the size for the whole animation, so the others must have the same
    // width and height. Only the first frame brings the palette along.
    FlicWriter w(frames[0].width(), frames[0].height(), FlicWriter::Format::Flc, delayMs);
    for (size_t i = 0; i < frames.size(); ++i)
        w.AddFrame(frames[i].data(), frames[i].width(), i == 0 ? GamePalette().data() : nullptr);
    if (!w.WriteFile(path)) {
        std::fprintf(stderr, "gvdatagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

Canvas OnGround(const Canvas& frame)
{
    Canvas c(frame.width(), frame.height());
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            c.Put(x, y, static_cast<uint8_t>(pal::kOlive + 4 + ((x / 4 + y / 3) % 3 == 0 ? 1 : 0)));
    c.Blit(frame, 0, 0);
    return c;
}

bool MakeDataFolder(const std::string& dir)
{
    std::error_code ec;
    // The return value is no help here, as it is false for a folder that already exists. The error
    // code and the test below decide, and they also catch a plain file of that name.
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "gvdatagen: cannot create %s\n", dir.c_str());
        return false;
    }
    return true;
}

void AddDirectionalRow(std::vector<Canvas>& sheet, const std::vector<Canvas>& frames, int directions,
                       int framesPerDirection, int columns)
{
    // Takes the opening frame of each direction, then the rest of direction 6, then blank 1 x 1
    // canvases up to the end of the row. With 8 directions of 4 frames these are 0, 4 .. 28 and
    // 25, 26, 27. frames must therefore reach into direction 6 when there is more than one frame
    // each.
    for (int d = 0; d < directions; ++d)
        sheet.push_back(OnGround(frames[static_cast<size_t>(d * framesPerDirection)]));
    for (int k = 1; k < framesPerDirection; ++k)
        sheet.push_back(OnGround(frames[static_cast<size_t>(6 * framesPerDirection + k)]));
    while (sheet.size() % static_cast<size_t>(columns) != 0) sheet.push_back(Canvas(1, 1));
}

bool WriteContactSheet(const std::string& path, const std::vector<SheetItem>& items, int columns)
{
    if (items.empty() || columns < 1) return false;
    int cellW = 0, cellH = 0;
    for (const SheetItem& it : items) {
        cellW = std::max(cellW, it.canvas->width());
        cellH = std::max(cellH, it.canvas->height());
    }
    // The 4 pixels leave a margin of 2 on every side of the largest canvas; smaller ones sit at
    // the top left of their cell.
    cellW += 4;
    cellH += 4;
    // Rounds up, so a started row counts: 17 items in 8 columns need 3 rows.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    const int w = cellW * std::min(columns, static_cast<int>(items.size()));
    const int h = cellH * rows;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 40);
    for (size_t k = 0; k < items.size(); ++k) {
        const Canvas& c = *items[k].canvas;
        const int ox = static_cast<int>(k % static_cast<size_t>(columns)) * cellW + 2;
        const int oy = static_cast<int>(k / static_cast<size_t>(columns)) * cellH + 2;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) {
                Rgb p = items[k].palette->Get(c.At(x, y));
                size_t o = (static_cast<size_t>(oy + y) * static_cast<size_t>(w) + static_cast<size_t>(ox + x)) * 3;
                rgb[o] = p.r;
                rgb[o + 1] = p.g;
                rgb[o + 2] = p.b;
            }
    }
    // volatile: libpng reports errors by longjmp back into this function.
    FILE* volatile f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in any libpng call below jumps back here with a nonzero value and takes the cleanup
    // path. Such a jump runs no destructors, so objects that own memory, like rgb, must be created
    // above this point and none below it.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows lie in rgb without padding, w * 3 bytes each.
    for (int y = 0; y < h; ++y) png_write_row(png, rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

}  // namespace datagen
