// Screen pixel format, named colours and palettes.
#include "engine/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"

// MakePixel16 reads this format on each call, but pixels already computed do not follow a later
// change: the named colours need BuildPixelTables again and each palette its own RebuildPixels.
PixelFormat g_pixelFormat;

uint16_t g_colorGreen = 0;
uint16_t g_colorCyan = 0;
uint16_t g_colorViolet = 0;
uint16_t g_colorBlue = 0;
uint16_t g_colorWhite = 0;
uint16_t g_colorBlack = 0;
uint16_t g_colorRed = 0;
uint16_t g_colorGrey = 0;
uint16_t g_colorOrange = 0;
uint16_t g_colorYellow = 0;
uint16_t g_colorPanelBack = 0;

IMPLEMENT_SERIAL(CPal, CObject, 1)

namespace {

// Derives shift and precision by walking the mask's bits, which are taken to be contiguous. The
// green mask 0x07E0 gives shift 5, width 6, precision 2 and halfMask 0x03E0.
void SetChannel(PixelChannel& c, uint32_t mask)
{
    c.mask = mask;
    c.halfMask = mask & (mask >> 1);
    c.shift = 0;
    c.precision = 8;
    // A zero mask has no set bit to find, so the loop below would never end. Precision 8 then
    // shifts the whole colour byte out, and the channel adds nothing to a pixel.
    if (!mask) return;
    uint32_t m = mask;
    while (!(m & 1)) {
        m >>= 1;
        ++c.shift;
    }
    uint32_t width = 0;
    while (m) {
        m >>= 1;
        ++width;
    }
    // A channel wider than 8 bits keeps all 8 bits of the colour.
    c.precision = width >= 8 ? 0 : 8 - width;
}

int Clamp255(int v) { return std::clamp(v, 0, 255); }

// Adding 0.49 rounds to nearest, with an exact half going down: 0.5 becomes 127.5, then 127.
int RoundComponent(double x) { return static_cast<int>(x * 255.0 + 0.49); }

}  // namespace

void BuildPixelTables(CPal* palette, uint32_t redMask, uint32_t greenMask, uint32_t blueMask)
{
    // The three channels come first because both the palette rebuild and the named colours read
    // them. In 5-6-5, orange (255, 200, 0) then becomes 31 << 11 | 50 << 5, which is 0xFE40.
    SetChannel(g_pixelFormat.red, redMask);
    SetChannel(g_pixelFormat.green, greenMask);
    SetChannel(g_pixelFormat.blue, blueMask);
    if (palette) palette->RebuildPixels();
    g_colorGreen = MakePixel16(0, 255, 0);
    g_colorCyan = MakePixel16(0, 255, 255);
    g_colorViolet = MakePixel16(200, 0, 255);
    g_colorBlue = MakePixel16(0, 0, 255);
    g_colorWhite = MakePixel16(255, 255, 255);
    g_colorBlack = 0;
    g_colorRed = MakePixel16(255, 0, 0);
    g_colorGrey = MakePixel16(128, 128, 128);
    g_colorOrange = MakePixel16(255, 200, 0);
    g_colorYellow = MakePixel16(255, 255, 0);
    g_colorPanelBack = MakePixel16(kPanelBackRgb & 0xFF, kPanelBackRgb >> 8 & 0xFF, kPanelBackRgb >> 16 & 0xFF);
}

// Finds the hue from the strongest channel and the difference of the other two, in units of 60
// degrees. For (200, 0, 255) blue leads, so the hue is (0.784 - 0) / 1 + 4 = 4.784, times 60 is
// 287; saturation and value are both 255. Null outputs are skipped.
void RgbToHsv(int red, int green, int blue, int* hue, int* saturation, int* value)
{
    const double r = Clamp255(red) / 255.0, g = Clamp255(green) / 255.0, b = Clamp255(blue) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double delta = mx - mn;
    const double s = mx > 0 ? delta / mx : 0.0;
    // Greys and black have no hue and keep -1, which also avoids dividing by a zero delta.
    int h = -1;
    if (s != 0 && delta != 0) {
        double hh;
        if (b == mx) hh = (r - g) / delta + 4;
        else if (g == mx) hh = (b - r) / delta + 2;
        else hh = (g - b) / delta;
        hh *= 60;
        if (hh < 0) hh += 360;
        h = static_cast<int>(hh + 0.49);
    }
    if (hue) *hue = h;
    if (saturation) *saturation = RoundComponent(s);
    if (value) *value = RoundComponent(mx);
}

void HsvToRgb(int hue, int saturation, int value, int* red, int* green, int* blue)
{
    // Any hue is brought into 0-359 (an offset hue can lie several turns out).
    int h = hue % 360;
    // The remainder keeps the sign of the dividend, so -30 has to be lifted to 330.
    if (h < 0) h += 360;
    const double s = std::clamp(saturation / 255.0, 0.0, 1.0);
    const double v = std::clamp(value / 255.0, 0.0, 1.0);
    double r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        // The hue circle has six sectors of 60 degrees: i picks the sector and f is the position
        // within it. p is the weakest channel, q falls and t rises across the sector. Hue 287 at
        // full saturation and value gives i = 4, f = 0.783, t = 0.783, and so (200, 0, 255) again.
        const double hh = h / 60.0;
        const int i = static_cast<int>(std::floor(hh));
        const double f = hh - i;
        const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
        switch (i) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
        }
    }
    if (red) *red = RoundComponent(r);
    if (green) *green = RoundComponent(g);
    if (blue) *blue = RoundComponent(b);
}

// ---------------------------------------------------------------- CPal

CPal::CPal()
{
    // The entries zero themselves through their member initialisers, but the pixel array has none.
    std::memset(m_pixels, 0, sizeof(m_pixels));
}

void CPal::RebuildPixels()
{
    const PixelFormat& f = g_pixelFormat;
    // Until the format is known the old pixels stay, so a palette filled before then needs another
    // rebuild afterwards.
    if (!f.red.mask || !f.green.mask || !f.blue.mask) return;
    for (int i = 0; i < 256; ++i) m_pixels[i] = MakePixel16(m_entries[i].red, m_entries[i].green, m_entries[i].blue);
}

int CPal::SetEntry(int index, int red, int green, int blue)
{
    index = Clamp255(index);
    PalEntry& e = m_entries[index];
    e.red = static_cast<uint8_t>(Clamp255(red));
    e.green = static_cast<uint8_t>(Clamp255(green));
    e.blue = static_cast<uint8_t>(Clamp255(blue));
    // The pixel is made from the clamped bytes, since MakePixel16 only masks its arguments: 300
    // would wrap to 44 instead of stopping at 255.
    m_pixels[index] = MakePixel16(e.red, e.green, e.blue);
    return index;
}

void CPal::SetRgbTable(const uint8_t* rgb768)
{
    if (!rgb768) return;
    for (int i = 0; i < 256; ++i) {
        m_entries[i].red = rgb768[3 * i];
        m_entries[i].green = rgb768[3 * i + 1];
        m_entries[i].blue = rgb768[3 * i + 2];
        // Clearing the flags also drops transparency marks, so MarkNearColours has to run after
        // the colours are loaded.
        m_entries[i].flags = 0;
    }
    RebuildPixels();
}

bool CPal::LoadFromPcx(const std::string& fileName)
{
    std::string upper = fileName;
    // The cast matters because toupper is undefined for negative char values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find(".PCX") == std::string::npos) return false;
    std::vector<uint8_t> data;
    if (!plat::ReadWholeFile(fileName, data)) return false;
    // A 256-colour PCX: 128-byte header (manufacturer 10, version 5, 8 bits
    // per pixel in one plane), then the picture, then 12 and 768 palette bytes.
    constexpr size_t kHeader = 128, kTrailer = 769;
    // This minimum of 897 bytes keeps the header reads and the marker index in range. The palette
    // is found by counting back from the end, so the picture need not be decoded.
    if (data.size() < kHeader + kTrailer) return false;
    if (data[0] != 10 || data[1] != 5 || data[3] * data[65] != 8) return false;
    const size_t marker = data.size() - kTrailer;
    if (data[marker] != 12) return false;
    SetRgbTable(&data[marker + 1]);
    return true;
}

bool CPal::MarkNearColours(uint8_t flags, int red, int green, int blue, int distance)
{
    bool any = false;
    for (PalEntry& e : m_entries) {
        const int d = std::abs(e.red - red) + std::abs(e.green - green) + std::abs(e.blue - blue);
        // The comparison is strict: a distance of 1 marks exact matches only, and 0 marks nothing.
        if (d < distance) {
            e.flags |= flags;
            any = true;
        }
    }
    return any;
}

// Carries each matching entry's offset from the key colour over to the new colour, in hue,
// saturation and value. With key hue 120 and new hue 240, an entry of hue 130 ends at 250.
// HsvToRgb wraps the hue and clamps the other two.
bool CPal::ShiftMatchingColours(int newRed, int newGreen, int newBlue, int keyRed, int keyGreen, int keyBlue,
                                int tolerance)
{
    int kh, ks, kv, nh, ns, nv;
    RgbToHsv(keyRed, keyGreen, keyBlue, &kh, &ks, &kv);
    RgbToHsv(newRed, newGreen, newBlue, &nh, &ns, &nv);
    bool changed = false;
    for (int i = 0; i < 256; ++i) {
        const PalEntry old = m_entries[i];
        int h, s, v;
        RgbToHsv(old.red, old.green, old.blue, &h, &s, &v);
        if (std::abs(h - kh) > tolerance) continue;
        int r, g, b;
        HsvToRgb(nh + h - kh, ns + s - ks, nv + v - kv, &r, &g, &b);
        SetEntry(i, r, g, b);
        const PalEntry& now = m_entries[i];
        // Compared after rounding and clamping, so a matched entry that comes out with the same
        // bytes does not count as changed.
        if (now.red != old.red || now.green != old.green || now.blue != old.blue) changed = true;
    }
    return changed;
}

void CPal::ShiftAllColours(int hueOffset, int saturationOffset, int valueOffset)
{
    for (int i = 0; i < 256; ++i) {
        const PalEntry old = m_entries[i];
        int h, s, v, r, g, b;
        RgbToHsv(old.red, old.green, old.blue, &h, &s, &v);
        // A grey arrives with saturation 0, so a hue offset alone leaves it as it was.
        HsvToRgb(h + hueOffset, s + saturationOffset, v + valueOffset, &r, &g, &b);
        // In a 5-bit channel 8 is the lowest value that still shows: 8 >> 3 is 1, while 7 >> 3 is
        // 0. Red (40, 0, 0) with a value offset of -40 falls to black here and becomes (8, 0, 0).
        if (r < 8 && g < 8 && b < 8) {
            // No colour turns fully black: its lit channels stay faintly lit.
            if (old.red) r = 8;
            if (old.green) g = 8;
            if (old.blue) b = 8;
        }
        SetEntry(i, r, g, b);
    }
}

// Stores colours and flags but not pixels, which depend on the current screen format and are
// rebuilt after loading.
void CPal::Serialize(CArchive& ar)
{
    uint8_t bytes[1024];
    if (ar.IsStoring()) {
        for (int i = 0; i < 256; ++i) {
            bytes[4 * i] = m_entries[i].red;
            bytes[4 * i + 1] = m_entries[i].green;
            bytes[4 * i + 2] = m_entries[i].blue;
            bytes[4 * i + 3] = m_entries[i].flags;
        }
        ar.Write(bytes, sizeof(bytes));
        return;
    }
    // Returns without consuming any bytes, so the archive's read position does not move.
    if (g_archiveVersion != 1) return;
    // A short archive leaves the palette as it was.
    if (!ar.Read(bytes, sizeof(bytes))) return;
    for (int i = 0; i < 256; ++i) {
        m_entries[i].red = bytes[4 * i];
        m_entries[i].green = bytes[4 * i + 1];
        m_entries[i].blue = bytes[4 * i + 2];
        m_entries[i].flags = bytes[4 * i + 3];
    }
    RebuildPixels();
}

double RelativeLuminance(uint32_t rgb32)
{
    // Masks its argument itself, so the calls below can pass the colour shifted but unmasked.
    auto linear = [](uint32_t c) {
        const double v = (c & 255) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb32) + 0.7152 * linear(rgb32 >> 8) + 0.0722 * linear(rgb32 >> 16);
}

uint32_t TextColourOnDark(uint32_t rgb32)
{
    uint32_t colour = rgb32 & 0xFFFFFF;
    // Each step mixes from the original colour, not the previous result, so the steps do not
    // compound. Step 16 gives white, whose luminance of 1 passes the limit. Black stops at step 10
    // with 255 * 10 / 16 = 159 in each channel, as the 143 of step 9 is still too dark.
    for (uint32_t step = 1; step <= 16 && RelativeLuminance(colour) < kMinTextLuminance; ++step) {
        auto mix = [step](uint32_t c) { return c + (255 - c) * step / 16; };
        colour = mix(rgb32 & 255) | mix(rgb32 >> 8 & 255) << 8 | mix(rgb32 >> 16 & 255) << 16;
    }
    return colour;
}
