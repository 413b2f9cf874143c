// The in-memory display used by tests and benchmarks, and PNG output of surfaces.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/display.h"

namespace plat {

namespace {

// Keeps the picture in memory: presenting only raises a counter, and a capture reads the surfaces
// directly, so it needs no earlier present. The PNG writer below works apart from the display, on
// a 16-bit surface handed to it, and reads pixels through the same PixelRgb call.
class HeadlessDisplay final : public Display {
public:
    explicit HeadlessDisplay(const DisplayOptions& options) : Display(options) {}
    bool IsHeadless() const override { return true; }
    void PresentNow() override { ++m_presentCount; }
    bool CaptureFrame(std::vector<uint32_t>* pixels, int* width, int* height) override
    {
        if (!pixels || !m_primary) return false;
        // The strip above the picture, then the picture.
        const Surface& p = *m_primary;
        const Surface* band = BandSurface();
        const int top = band ? band->Height() : 0;
        // With a 640x480 primary and a 20-row strip this holds 640 * 500 values, and picture row 0
        // starts at index 20 * 640 = 12800.
        pixels->resize(static_cast<size_t>(p.Width()) * (p.Height() + top));
        for (int y = 0; y < top; ++y)
            for (int x = 0; x < p.Width(); ++x) (*pixels)[static_cast<size_t>(y) * p.Width() + x] = band->PixelRgb(x, y);
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x)
                (*pixels)[static_cast<size_t>(y + top) * p.Width() + x] = p.PixelRgb(x, y);
        if (width) *width = p.Width();
        if (height) *height = p.Height() + top;
        return true;
    }
};

}  // namespace

std::unique_ptr<Display> CreateHeadlessDisplay(const DisplayOptions& options)
{
    return std::make_unique<HeadlessDisplay>(options);
}

bool SaveSurfacePng(const Surface& surface, const std::string& path)
{
    // Checked before fopen, since "wb" would already have emptied an existing file.
    if (surface.Format().bitCount != 16) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    const int w = surface.Width(), h = surface.Height();
    // Built before setjmp, so a jump back from libpng does not skip its destructor.
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    bool ok = true;
    // libpng reports errors by jumping back here with a nonzero value; cleanup then continues
    // below, as after success.
    if (setjmp(png_jmpbuf(png))) {
        ok = false;
    } else {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t c = surface.PixelRgb(x, y);
                // The value is 0xRRGGBB: 0x123456 gives the bytes 0x12, 0x34, 0x56.
                row[3 * x] = static_cast<uint8_t>(c >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace plat
