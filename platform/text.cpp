// FreeType text rendering into 16-bit pixels.
#include "platform/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace plat {

namespace {

// FreeType is started on the first call, and the result is kept for the life of the process. A
// failed start is remembered as null and not tried again, so callers test for null before opening
// a face.
FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    // tolower is undefined for negative values other than EOF, so bytes from 0x80 up must pass
    // through unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Windows-1252 bytes 0x80-0x9F; the rest map to the same code point.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x80 becomes 0x20AC through the table, while 0xE9 lies outside the remapped range and stays
// 0xE9.
uint32_t CodePoint(unsigned char c) { return (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : c; }

// Faces added at run time.
struct AddedFace {
    // Kept exactly as passed to AddFontResource. RemoveFontResource compares this string, so
    // another spelling of the same path does not match.
    std::string path;
    std::string family;  // lower case
    std::string stem;    // file name up to the first ".", lower case
    bool bold = false;
    bool italic = false;
};

std::vector<AddedFace>& AddedFaces()
{
    static std::vector<AddedFace> faces;
    return faces;
}

struct SystemFamily {
    // The order is fixed by the index arithmetic in SystemFamilyFile: bold adds 1 and italic adds
    // 2.
    const char* files[4];  // regular, bold, italic, bold italic
};

const SystemFamily kLiberationSans = {
    {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
     "LiberationSans-BoldItalic.ttf"}};
const SystemFamily kDejaVuSans = {
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}};

std::string FindSystemFile(const char* name)
{
    // The environment's directory is searched first, and the first regular file found wins.
    // Subdirectories are not searched.
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("GRIMVAST_FONT_DIR")) dirs.emplace_back(env);
    for (const char* d : {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
                          "/usr/share/fonts/liberation-sans", "/usr/share/fonts/truetype/dejavu",
                          "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF", "/usr/local/share/fonts"})
        dirs.emplace_back(d);
    for (const std::string& d : dirs) {
        std::string p = d + "/" + name;
        if (IsFile(p)) return p;
    }
    return {};
}

// The file of a family in the wanted style; falls back to the regular file.
std::string SystemFamilyFile(const SystemFamily& family, bool bold, bool italic)
{
    int want = (bold ? 1 : 0) + (italic ? 2 : 0);
    std::string p = FindSystemFile(family.files[want]);
    // Without a bold italic file the bold one is preferred to the regular one. Only the slant then
    // has to be synthesised by Font.
    if (p.empty() && want == 3) p = FindSystemFile(family.files[1]);
    if (p.empty()) p = FindSystemFile(family.files[0]);
    return p;
}

}  // namespace

// ------------------------------------------------------------------ fonts

class Font {
public:
    struct Glyph {
        bool loaded = false;
        int advance = 0;
        int left = 0, top = 0;  // bitmap offset from the pen on the baseline (top up)
        int width = 0, rows = 0;
        // Packed rows of width bytes each with no padding, top row first, so row r starts at r *
        // width.
        std::vector<uint8_t> coverage;
    };

    // Opens the file for the face and derives all pixel metrics once. Any failure leaves m_face
    // null and the metrics at 0, which callers detect through Usable().
    Font(int height, int weight, bool italic, bool underline, bool strikeOut, const std::string& face)
        : m_underline(underline), m_strikeOut(strikeOut)
    {
        const bool bold = weight >= 600;
        std::string path = FontFileForFace(face, bold, italic);
        if (path.empty() || !Library()) return;
        if (FT_New_Face(Library(), path.c_str(), 0, &m_face) != 0) {
            m_face = nullptr;
            return;
        }
        // Compares the request with the file actually opened, since the lookup may return a file
        // of another style. A style the file already has is not applied twice.
        m_synthBold = bold && !(m_face->style_flags & FT_STYLE_FLAG_BOLD);
        m_synthItalic = italic && !(m_face->style_flags & FT_STYLE_FLAG_ITALIC);

        // Ascent and descent as the window system takes them (OS/2 win metrics).
        int asc = m_face->ascender, desc = -m_face->descender;
        if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2))) {
            // When both OS/2 values are zero or the table is absent, the face's own ascender and
            // descender stay in use.
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                asc = os2->usWinAscent;
                desc = os2->usWinDescent;
            }
        }
        // Later divisions use upem, and FreeType can report 0 for faces that are not scalable.
        const int upem = m_face->units_per_EM > 0 ? m_face->units_per_EM : 2048;
        if (asc + desc <= 0) {
            // With 2048 units per em this gives an ascent of 1843 and a descent of 205, so the sum
            // used as a divisor below is positive.
            asc = upem * 9 / 10;
            desc = upem - asc;
        }
        // In 64 bits: any int height (even INT_MIN) gives a size in range.
        int64_t ppem = 12;
        // A negative height is the em size itself. A positive one is scaled down from cell to em:
        // with 1000 units per em, ascent 900 and descent 300, height 20 gives (20000 + 600) / 1200
        // = 17.
        if (height < 0)
            ppem = -int64_t{height};
        else if (height > 0)
            ppem = (int64_t{height} * upem + (asc + desc) / 2) / (asc + desc);
        m_ppem = static_cast<int>(std::clamp<int64_t>(ppem, 1, 1000));
        // A bitmap-only face may not offer this size. The face is then released here, and the null
        // pointer keeps the destructor from freeing it again.
        if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(m_ppem)) != 0) {
            FT_Done_Face(m_face);
            m_face = nullptr;
            return;
        }
        // Both round up, so a fraction of a pixel still gets a full row in the cell.
        m_ascent = (asc * m_ppem + upem - 1) / upem;
        m_descent = (desc * m_ppem + upem - 1) / upem;
        // Rounding up twice can exceed the requested cell. In the example above, 17 pixels per em
        // give 16 + 6 = 22 rows for height 20, so the descent is cut to 4 and the ascent stays.
        if (height > 0 && m_ascent + m_descent != height) m_descent = std::max(0, height - m_ascent);
        int ulPos = m_face->underline_position, ulThick = m_face->underline_thickness;
        // FreeType gives positions below the baseline as negative, hence the sign change. At least
        // one pixel keeps the line off the baseline row at small sizes.
        m_underlineOffset = std::max(1, (-ulPos * m_ppem + upem / 2) / upem);
        m_lineThickness = std::max(1, (ulThick * m_ppem + upem / 2) / upem);
    }

    ~Font()
    {
        if (m_face) FT_Done_Face(m_face);
    }

    bool Usable() const { return m_face != nullptr; }
    int Ascent() const { return m_ascent; }
    int Descent() const { return m_descent; }
    int Height() const { return m_ascent + m_descent; }
    int Ppem() const { return m_ppem; }
    bool Underline() const { return m_underline; }
    bool StrikeOut() const { return m_strikeOut; }
    int UnderlineOffset() const { return m_underlineOffset; }
    int LineThickness() const { return m_lineThickness; }

    // Renders a character on first use and serves it from the cache afterwards. The returned
    // reference points into the font, so it is valid only while the font exists.
    const Glyph& GetGlyph(unsigned char c)
    {
        Glyph& g = m_glyphs[c];
        if (g.loaded || !m_face) return g;
        // Set before the work starts, so a character that fails to load is not retried. It stays
        // an empty glyph with no advance.
        g.loaded = true;
        if (c < 0x20) return g;  // control characters take no room
        // The hinting is fixed: FreeType's light auto-hinter, whatever the
        // font's own instructions or the environment's FreeType settings.
        if (FT_Load_Char(m_face, CodePoint(c), FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_LIGHT) != 0) return g;
        // The face has a single slot that the next load overwrites, so everything needed is copied
        // out below.
        FT_GlyphSlot slot = m_face->glyph;
        // Both changes act on the outline and must come before rendering. Emboldening can also
        // widen the advance, which is why the advance is read afterwards.
        if (m_synthItalic) FT_GlyphSlot_Oblique(slot);
        if (m_synthBold) FT_GlyphSlot_Embolden(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
        // Advances are in 1/64 pixel. Adding 32 rounds to the nearest pixel: 480 (7.5 pixels)
        // becomes 512 >> 6 = 8.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        const FT_Bitmap& bm = slot->bitmap;
        // A space has no bitmap. It keeps width and rows at 0 but still has the advance set above.
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
            g.width = static_cast<int>(bm.width);
            g.rows = static_cast<int>(bm.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
            // Copied row by row because the bitmap's pitch may differ from its width.
            for (int y = 0; y < g.rows; ++y)
                std::memcpy(&g.coverage[static_cast<size_t>(y) * g.width], bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch,
                            static_cast<size_t>(g.width));
        }
        return g;
    }

    int Advance(unsigned char c) { return GetGlyph(c).advance; }

private:
    // Null when the font is unusable, otherwise owned and released by the destructor.
    FT_Face m_face = nullptr;
    int m_ppem = 12;
    int m_ascent = 0, m_descent = 0;
    int m_underlineOffset = 1, m_lineThickness = 1;
    bool m_synthBold = false, m_synthItalic = false;
    bool m_underline, m_strikeOut;
    std::array<Glyph, 256> m_glyphs;
};

namespace {

// Shared by each DC without a selected font and built on first use. The file lookup happens only
// then, so faces added later do not change it.
Font* DefaultFont()
{
    static Font* font = new Font(-12, FW_NORMAL, false, false, false, "MS Sans Serif");
    return font;
}

}  // namespace

int AddFontResource(const std::string& hostPath)
{
    if (!Library() || hostPath.empty()) return 0;
    FT_Face face = nullptr;
    // Index -1 makes FreeType report the number of faces without choosing one. The handle must be
    // released like any other.
    if (FT_New_Face(Library(), hostPath.c_str(), -1, &face) != 0) return 0;
    const long count = face->num_faces;
    FT_Done_Face(face);
    std::string name = hostPath;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // "/data/Foo.Bold.ttf" gives "foo". A name without a dot is used whole, because find then
    // returns npos.
    std::string stem = Lower(name.substr(0, name.find('.')));
    int added = 0;
    for (long i = 0; i < count; ++i) {
        if (FT_New_Face(Library(), hostPath.c_str(), i, &face) != 0) continue;
        AddedFace a;
        a.path = hostPath;
        a.family = face->family_name ? Lower(face->family_name) : stem;
        a.stem = stem;
        a.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        a.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        FT_Done_Face(face);
        // Only the first face of a collection is opened by path; keep one entry.
        if (i == 0) AddedFaces().push_back(a);
        ++added;
    }
    return added;
}

bool RemoveFontResource(const std::string& hostPath)
{
    auto& faces = AddedFaces();
    // Adding a file twice stores two entries, and one call here removes both.
    auto it = std::remove_if(faces.begin(), faces.end(), [&](const AddedFace& a) { return a.path == hostPath; });
    bool found = it != faces.end();
    faces.erase(it, faces.end());
    return found;
}

// Names are compared in lower case. Added faces take precedence over system families, even when
// their style does not match.
std::string FontFileForFace(const std::string& faceName, bool bold, bool italic)
{
    const std::string want = Lower(faceName);
    // Faces added at run time first: the best style match of that name.
    const AddedFace* best = nullptr;
    int bestScore = -1;
    for (const AddedFace& a : AddedFaces()) {
        if (a.family != want && a.stem != want) continue;
        // Weight counts more than slant: for a bold upright request, a bold italic file scores 2
        // and a regular one scores 1. On a tie the face added earlier is kept.
        int score = (a.bold == bold ? 2 : 0) + (a.italic == italic ? 1 : 0);
        if (score > bestScore) {
            best = &a;
            bestScore = score;
        }
    }
    if (best) return best->path;
    // These names prefer DejaVu Sans, but fall through to the general search when no file of it is
    // found.
    if (want == "small fonts" || want == "ms sans serif") {
        std::string p = SystemFamilyFile(kDejaVuSans, bold, italic);
        if (!p.empty()) return p;
    }
    std::string p = SystemFamilyFile(kLiberationSans, bold, italic);
    if (p.empty()) p = SystemFamilyFile(kDejaVuSans, bold, italic);
    return p;
}

Font* CreateFont(int height, int /*width*/, int weight, bool italic, bool underline, bool strikeOut,
                 const std::string& faceName)
{
    // The caller owns the result and releases it with DeleteFont. An unusable font is still
    // returned as an object.
    return new Font(height, weight, italic, underline, strikeOut, faceName);
}

void DeleteFont(Font* font)
{
    // The default font is shared and must outlive every DC, so it is never freed. Other fonts must
    // be deselected first, as a DC keeps only the raw pointer.
    if (font != DefaultFont()) delete font;
}

uint16_t ColorRefToPixel(uint32_t colorRef, const SurfacePixelFormat& format)
{
    auto channel = [](uint32_t v8, uint32_t mask) -> uint32_t {
        // The bit-count builtins are undefined for 0, so an absent channel has to leave here.
        if (!mask) return 0;
        int shift = __builtin_ctz(mask);
        int width = 32 - __builtin_clz(mask >> shift);
        // Keeps the top bits of the 8-bit value. For mask 0xF800 the shift is 11 and the width 5,
        // so 200 becomes 200 >> 3 = 25 and then 0xC800.
        return width >= 8 ? (v8 << shift) & mask : ((v8 >> (8 - width)) << shift) & mask;
    };
    return static_cast<uint16_t>(channel(colorRef & 0xFF, format.redMask) |
                                 channel((colorRef >> 8) & 0xFF, format.greenMask) |
                                 channel((colorRef >> 16) & 0xFF, format.blueMask));
}

// ------------------------------------------------------------------ DC

DC::DC(Surface* surface) : m_surface(surface)
{
    // Size, pitch and format are copied once, while TextOut asks the surface for its memory on
    // each call. A null surface leaves the size 0, which makes TextOut return false.
    if (surface) {
        m_width = surface->Width();
        m_height = surface->Height();
        m_pitch = surface->PitchBytes();
        m_format = surface->Format();
    }
}

DC::DC(void* pixels, int width, int height, int pitchBytes, const SurfacePixelFormat& format)
    : m_pixels(static_cast<uint8_t*>(pixels)), m_width(width), m_height(height), m_pitch(pitchBytes),
      m_format(format)
{
}

DC::~DC() = default;

Font* DC::SelectFont(Font* font)
{
    Font* old = m_font;
    m_font = font;
    return old;
}

uint32_t DC::SetTextColor(uint32_t c)
{
    uint32_t old = m_textColor;
    // The top byte is dropped, so a later query returns the masked value rather than the one
    // passed in.
    m_textColor = c & 0x00FFFFFF;
    return old;
}

uint32_t DC::SetBkColor(uint32_t c)
{
    uint32_t old = m_bkColor;
    m_bkColor = c & 0x00FFFFFF;
    return old;
}

int DC::SetBkMode(int mode)
{
    int old = m_bkMode;
    // An unknown mode leaves the setting alone, and the current mode is still returned.
    if (mode == TRANSPARENT || mode == OPAQUE) m_bkMode = mode;
    return old;
}

unsigned DC::SetTextAlign(unsigned flags)
{
    unsigned old = m_align;
    m_align = flags;
    return old;
}

TextSize DC::GetTextExtent(std::string_view text) const
{
    Font* f = m_font ? m_font : DefaultFont();
    TextSize size;
    // Without a usable font both sizes are 0. Empty text in a usable font has width 0 but the full
    // cell height.
    if (!f->Usable()) return size;
    for (char c : text) size.cx += f->Advance(static_cast<unsigned char>(c));
    size.cy = f->Height();
    return size;
}

bool DC::GetTextMetrics(TextMetrics* metrics) const
{
    if (!metrics) return false;
    Font* f = m_font ? m_font : DefaultFont();
    *metrics = TextMetrics{};
    if (!f->Usable()) return false;
    metrics->ascent = f->Ascent();
    metrics->descent = f->Descent();
    metrics->height = f->Height();
    int sum = 0, n = 0;
    // The average covers the lower-case letters only, rounded to nearest: a sum of 170 gives (170
    // + 13) / 26 = 7.
    for (int c = 'a'; c <= 'z'; ++c, ++n) sum += f->Advance(static_cast<unsigned char>(c));
    metrics->aveCharWidth = n ? (sum + n / 2) / n : 0;
    for (int c = 0x20; c < 256; ++c) metrics->maxCharWidth = std::max(metrics->maxCharWidth, f->Advance(static_cast<unsigned char>(c)));
    return true;
}

namespace {

// Blends colour over a pixel by coverage 0-255, channel by channel.
inline uint16_t BlendPixel(uint16_t dst, uint16_t src, uint32_t cov, const SurfacePixelFormat& f)
{
    // Full coverage returns the source pixel directly, including any bits outside the three masks.
    if (cov >= 255) return src;
    const uint32_t inv = 255 - cov;
    uint32_t out = 0;
    for (uint32_t mask : {f.redMask, f.greenMask, f.blueMask}) {
        uint32_t d = dst & mask, s = src & mask;
        // Channels are blended in place, and the mask drops fraction bits that spill below. For
        // mask 0x07E0, black under full green at coverage 128 gives 258175 / 255 = 1012, masked to
        // 992, which is level 31 of 63.
        out |= ((d * inv + s * cov + 127) / 255) & mask;
    }
    return static_cast<uint16_t>(out);
}

}  // namespace

namespace {
TextOverflowObserver& OverflowObserver()
{
    static TextOverflowObserver observer;
    return observer;
}
}  // namespace

void SetTextOverflowObserver(TextOverflowObserver observer) { OverflowObserver() = std::move(observer); }

bool DC::TextOut(int x, int y, std::string_view text)
{
    uint8_t* base = m_surface ? m_surface->Memory() : m_pixels;
    // Rows are addressed as 16-bit pixels, so the pitch must be even and hold at least a full row.
    if (!base || m_width <= 0 || m_height <= 0 || (m_pitch & 1) || m_pitch < 2 * m_width) return false;
    Font* f = m_font ? m_font : DefaultFont();
    if (!f->Usable()) return false;
    const TextSize ext = GetTextExtent(text);

    int left = x, top = y;
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so the masked field is compared as a whole.
    // Testing single bits would take centred text for right-aligned; TA_BASELINE and TA_BOTTOM
    // overlap the same way.
    const unsigned h = m_align & 6u;
    if (h == TA_CENTER) left = x - ext.cx / 2;
    else if (h == TA_RIGHT) left = x - ext.cx;
    const unsigned v = m_align & 24u;
    if (v == TA_BASELINE) top = y - f->Ascent();
    else if (v == TA_BOTTOM) top = y - ext.cy;
    // Runs before clipping, so text that lies wholly outside the buffer is reported too.
    if (OverflowObserver() && ext.cx > 0) {
        const Rect bounds = m_boundsSet ? m_bounds : Rect{0, 0, m_width, m_height};
        const Rect box{left, top, left + ext.cx, top + ext.cy};
        // Right and bottom are exclusive, so a box that just touches the bounds is no overflow.
        if (box.left < bounds.left || box.top < bounds.top || box.right > bounds.right || box.bottom > bounds.bottom)
            OverflowObserver()(text, box, bounds);
    }

    // Everything drawn stays inside the text's box and the buffer.
    const int64_t boxLeft = std::max<int64_t>(left, 0), boxTop = std::max<int64_t>(top, 0);
    // Added in 64 bits, so a box near the top of the int range is clipped instead of wrapping
    // round.
    const int64_t boxRight = std::min<int64_t>(int64_t{left} + ext.cx, m_width);
    const int64_t boxBottom = std::min<int64_t>(int64_t{top} + ext.cy, m_height);
    if (boxLeft >= boxRight || boxTop >= boxBottom) return true;

    auto row = [&](int64_t yy) { return reinterpret_cast<uint16_t*>(base + yy * m_pitch); };
    const uint16_t textPixel = ColorRefToPixel(m_textColor, m_format);
    // The fill must precede the glyphs, because their partly covered edges blend with whatever is
    // already in the buffer.
    if (m_bkMode == OPAQUE) {
        const uint16_t bk = ColorRefToPixel(m_bkColor, m_format);
        for (int64_t yy = boxTop; yy < boxBottom; ++yy) std::fill(row(yy) + boxLeft, row(yy) + boxRight, bk);
    }

    const int64_t baseline = int64_t{top} + f->Ascent();
    int64_t pen = left;
    for (char ch : text) {
        const Font::Glyph& g = f->GetGlyph(static_cast<unsigned char>(ch));
        // The glyph's top counts upwards from the baseline while rows count downwards, hence the
        // subtraction.
        const int64_t gx = pen + g.left, gy = baseline - g.top;
        for (int r = 0; r < g.rows; ++r) {
            const int64_t yy = gy + r;
            if (yy < boxTop || yy >= boxBottom) continue;
            uint16_t* out = row(yy);
            const uint8_t* cov = &g.coverage[static_cast<size_t>(r) * g.width];
            // Limits the columns to the box: with the box at 0 and the glyph at -3, drawing starts
            // at its column 3.
            const int64_t c0 = std::max<int64_t>(0, boxLeft - gx);
            const int64_t c1 = std::min<int64_t>(g.width, boxRight - gx);
            for (int64_t c = c0; c < c1; ++c)
                if (cov[c]) out[gx + c] = BlendPixel(out[gx + c], textPixel, cov[c], m_format);
        }
        // Advances for clipped glyphs as well, so those after them keep their place.
        pen += g.advance;
    }

    auto line = [&](int64_t y0) {
        for (int t = 0; t < f->LineThickness(); ++t) {
            const int64_t yy = y0 + t;
            if (yy >= boxTop && yy < boxBottom) std::fill(row(yy) + boxLeft, row(yy) + boxRight, textPixel);
        }
    };
    // The offset is capped so the line stays within the descent when it fits: with descent 4 and
    // thickness 1, an offset of 5 becomes 3, the last row of the box.
    if (f->Underline()) line(baseline + std::min(f->UnderlineOffset(), std::max(0, f->Descent() - f->LineThickness())));
    if (f->StrikeOut()) line(baseline - f->Ascent() / 3);
    return true;
}

}  // namespace plat
