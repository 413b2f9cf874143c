// Surfaces and the parts of the display shared by both backends.
#include "platform/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace plat {

namespace {

// The one open display: set by Create on success, cleared by the destructor.
Display* g_currentDisplay = nullptr;

constexpr uint32_t kDefaultVideoMemory = 16u * 1024u * 1024u;
constexpr int kMaxSurfaceSide = 8192;

// A rectangle lies inside a width x height area (empty rectangles allowed).
bool RectInside(const Rect& r, int width, int height)
{
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width &&
           r.bottom <= height;
}

// Formats other than 8-bit count as two bytes, which holds because CreateSurface accepts only 8
// and 16 bits.
int BytesPerPixel(const SurfacePixelFormat& f) { return f.bitCount == 8 ? 1 : 2; }

}  // namespace

// ---------------------------------------------------------------- Surface

Surface::Surface(Display* display, int width, int height, const SurfacePixelFormat& format,
                 bool primary)
    : m_display(display), m_width(width), m_height(height), m_format(format), m_primary(primary)
{
    // Rows are padded to 8 bytes, so odd widths get a pitch wider than the row.
    m_pitch = (width * BytesPerPixel(format) + 7) & ~7;
    // Zero bytes are black. The vector is never resized afterwards, so a locked memory pointer
    // stays valid while the surface lives.
    m_pixels.assign(static_cast<size_t>(m_pitch) * height, 0);
}

Surface::~Surface()
{
    delete m_dc;
}

// The flags are not read. A call refused as still drawing uses up one pending count, so with a
// count of 2 two calls fail and the third can succeed.
int Surface::Lock(SurfaceDesc* desc, unsigned /*flags*/)
{
    if (!desc) return DDERR_INVALIDPARAMS;
    if (m_lost) return DDERR_SURFACELOST;
    if (m_stillDrawing > 0) {
        --m_stillDrawing;
        return DDERR_WASSTILLDRAWING;
    }
    if (m_locked || m_dc) return DDERR_SURFACEBUSY;
    m_locked = true;
    desc->width = m_width;
    desc->height = m_height;
    desc->pitch = m_pitch;
    desc->memory = m_pixels.data();
    desc->format = m_format;
    return DD_OK;
}

int Surface::Unlock()
{
    if (!m_locked) return DDERR_NOTLOCKED;
    m_locked = false;
    // Writes through the locked pointer are not tracked, so the whole surface counts as changed.
    Changed(nullptr);
    return DD_OK;
}

int Surface::IsLost() const { return m_lost ? DDERR_SURFACELOST : DD_OK; }

// Clears the lost flag of this surface alone. Flip tests both halves of a chain, so after
// LoseAllSurfaces the back buffer needs its own Restore. A surface that was not lost keeps its
// pixels.
int Surface::Restore()
{
    if (m_locked || m_dc) return DDERR_SURFACEBUSY;
    if (m_lost) {
        std::fill(m_pixels.begin(), m_pixels.end(), 0);
        m_lost = false;
    }
    return DD_OK;
}

// All checks come before the first byte is copied, so a refused copy leaves the destination's
// pixels as they were.
int Surface::Blt(const Rect* dstRect, Surface* src, const Rect* srcRect, unsigned flags)
{
    if (!src) return DDERR_INVALIDPARAMS;
    if (m_lost || src->m_lost) return DDERR_SURFACELOST;
    if (m_locked || src->m_locked || m_dc || src->m_dc) return DDERR_SURFACEBUSY;
    // Only the destination's count matters here. With DDBLT_WAIT the whole count is dropped at
    // once, as if the wait were over; without it each refused call takes one off.
    if (m_stillDrawing > 0) {
        if (flags & DDBLT_WAIT) {
            m_stillDrawing = 0;
        } else {
            --m_stillDrawing;
            return DDERR_WASSTILLDRAWING;
        }
    }
    // Rows are copied as raw bytes with no conversion, so the pixel sizes have to agree.
    if (m_format.bitCount != src->m_format.bitCount) return DDERR_UNSUPPORTED;
    Rect s = srcRect ? *srcRect : Rect{0, 0, src->m_width, src->m_height};
    if (!RectInside(s, src->m_width, src->m_height)) return DDERR_INVALIDRECT;
    // The default destination takes its size from the source rectangle, which is why the source is
    // validated first.
    Rect d = dstRect ? *dstRect : Rect{0, 0, s.Width(), s.Height()};
    if (!RectInside(d, m_width, m_height)) return DDERR_INVALIDRECT;
    if (d.Width() != s.Width() || d.Height() != s.Height()) return DDERR_UNSUPPORTED;
    // An empty copy succeeds without marking anything changed.
    if (s.Width() == 0 || s.Height() == 0) return DD_OK;

    const int bpp = BytesPerPixel(m_format);
    const size_t rowBytes = static_cast<size_t>(s.Width()) * bpp;
    const int rows = s.Height();
    // Within one surface a copy downwards must run bottom-up; memmove takes
    // care of overlap inside a row.
    const bool bottomUp = (src == this) && d.top > s.top;
    for (int i = 0; i < rows; ++i) {
        // For example, copying 4 rows from row 8 to row 10 moves row 11 to 13 first. Running
        // top-down would overwrite row 10 with row 8 before row 10 had been read.
        const int row = bottomUp ? rows - 1 - i : i;
        uint8_t* to = m_pixels.data() + static_cast<size_t>(d.top + row) * m_pitch +
                      static_cast<size_t>(d.left) * bpp;
        const uint8_t* from = src->m_pixels.data() + static_cast<size_t>(s.top + row) * src->m_pitch +
                              static_cast<size_t>(s.left) * bpp;
        std::memmove(to, from, rowBytes);
    }
    Changed(&d);
    return DD_OK;
}

// An 8-bit surface takes the low byte of value, a 16-bit one the low 16 bits; the value must
// already be in the surface's own pixel format.
int Surface::ColorFill(const Rect* rect, uint32_t value)
{
    if (m_lost) return DDERR_SURFACELOST;
    if (m_locked || m_dc) return DDERR_SURFACEBUSY;
    Rect r = rect ? *rect : Rect{0, 0, m_width, m_height};
    if (!RectInside(r, m_width, m_height)) return DDERR_INVALIDRECT;
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* row = m_pixels.data() + static_cast<size_t>(y) * m_pitch;
        if (m_format.bitCount == 8) {
            std::memset(row + r.left, static_cast<int>(value & 0xFF), static_cast<size_t>(r.Width()));
        } else {
            uint16_t v = static_cast<uint16_t>(value);
            for (int x = r.left; x < r.right; ++x) std::memcpy(row + 2 * x, &v, 2);
        }
    }
    Changed(&r);
    return DD_OK;
}

// Exchanges the pixel storage without copying. Both surfaces must have the same size and format,
// since pitch and masks stay behind; CreatePrimarySurface makes the pair that way.
void Surface::Swap(Surface& other)
{
    m_pixels.swap(other.m_pixels);
}

// After a flip the back buffer holds the previously shown frame, not a blank one. A memory pointer
// taken before the flip now belongs to the other surface, so lock again before drawing.
int Surface::Flip(unsigned /*flags*/)
{
    if (!m_primary || !m_attached) return DDERR_NOTFLIPPABLE;
    if (m_lost || m_attached->m_lost) return DDERR_SURFACELOST;
    if (m_locked || m_attached->m_locked || m_dc || m_attached->m_dc) return DDERR_SURFACEBUSY;
    // This count is separate from the still-drawing one used by Lock and Blt, and each refused
    // flip takes one off.
    if (m_flipBusy > 0) {
        --m_flipBusy;
        return DDERR_SURFACEBUSY;
    }
    Swap(*m_attached);
    // Drawing on the back buffer marks no cells, so the exchange has to mark the whole picture
    // before Present looks at the flag.
    Changed(nullptr);
    m_display->Present();
    return DD_OK;
}

// The surface owns the context and has at most one. While it is out, Lock, Blt, ColorFill, Flip
// and Restore answer DDERR_SURFACEBUSY.
int Surface::GetDC(DC** dc)
{
    if (!dc) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (m_lost) return DDERR_SURFACELOST;
    if (m_locked || m_dc) return DDERR_SURFACEBUSY;
    if (m_format.bitCount != 16) return DDERR_NODC;
    m_dc = new DC(this);
    *dc = m_dc;
    return DD_OK;
}

// Accepts only the context this surface handed out, and deletes it, so the caller's pointer is
// dead afterwards.
int Surface::ReleaseDC(DC* dc)
{
    if (!dc || dc != m_dc) return DDERR_INVALIDPARAMS;
    delete m_dc;
    m_dc = nullptr;
    Changed(nullptr);
    return DD_OK;
}

uint32_t Surface::PixelRgb(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const uint8_t* row = m_pixels.data() + static_cast<size_t>(y) * m_pitch;
    if (m_format.bitCount == 8) {
        uint32_t v = row[x];
        // An 8-bit surface has no palette here; the byte is shown as a grey level.
        return v << 16 | v << 8 | v;
    }
    uint16_t p;
    std::memcpy(&p, row + 2 * x, 2);
    auto channel = [p](uint32_t mask) -> uint32_t {
        // The bit-scan builtins below are undefined for 0.
        if (!mask) return 0;
        // For the mask 0x07E0 the shift is 5, m is 0x3F and the width is 6.
        int shift = __builtin_ctz(mask);
        uint32_t m = mask >> shift;
        int width = 32 - __builtin_clz(m);
        uint32_t v = (p >> shift) & m;
        // Scale to 8 bits by replicating the high bits into the low ones.
        uint32_t out = v << (8 - width);
        // A 5-bit 31 becomes 0xF8 and then 0xFF, so full intensity maps to full intensity; 16
        // becomes 0x84.
        out |= out >> width;
        // Narrow fields need a second pass: a 3-bit 7 has reached 0xFC and becomes 0xFF here.
        if (width < 4) out |= out >> (2 * width);
        return out & 0xFF;
    };
    return channel(m_format.redMask) << 16 | channel(m_format.greenMask) << 8 | channel(m_format.blueMask);
}

void Surface::MarkChanged(const Rect* rect) { Changed(rect); }

// Only the primary surface and the strip reach the screen, so changes to other surfaces are not
// recorded.
void Surface::Changed(const Rect* rect)
{
    if (m_primary)
        m_display->MarkPrimaryDirty(rect);
    else if (m_display->m_band.get() == this)
        m_display->MarkBandDirty();
}

bool Surface::SaveToPng(const std::string& path) const { return SaveSurfacePng(*this, path); }

// ---------------------------------------------------------------- Display

Display::Display(const DisplayOptions& options) : m_options(options)
{
    if (!m_options.videoMemoryBytes) {
        m_options.videoMemoryBytes = kDefaultVideoMemory;
        if (const char* env = std::getenv("GRIMVAST_VIDEO_MEMORY")) {
            char* end = nullptr;
            unsigned long long v = std::strtoull(env, &end, 10);
            // Text without a leading number, zero, and values beyond 32 bits leave the default in
            // place.
            if (end != env && v > 0 && v <= 0xFFFFFFFFull) m_options.videoMemoryBytes = static_cast<uint32_t>(v);
        }
    }
    m_options.topBand = std::clamp(m_options.topBand, 0, 240);
    m_format.bitCount = 16;
    if (m_options.format555) {
        m_format.redMask = 0x7C00;
        m_format.greenMask = 0x03E0;
        m_format.blueMask = 0x001F;
    } else {
        m_format.redMask = 0xF800;
        m_format.greenMask = 0x07E0;
        m_format.blueMask = 0x001F;
    }
}

// The strip is kept out of m_surfaces, so it does not count as used video memory, LoseAllSurfaces
// passes it by and ReleaseSurface ignores it.
void Display::CreateBand()
{
    if (m_options.topBand > 0 && !m_band) m_band.reset(new Surface(this, 640, m_options.topBand, m_format, false));
}

void Display::SurfaceDeleter::operator()(Surface* s) const { delete s; }

void Display::MarkPrimaryDirty(const Rect* rect)
{
    m_primaryDirty = true;
    if (!rect) {
        std::fill(m_dirtyCells.begin(), m_dirtyCells.end(), uint8_t(1));
        return;
    }
    // The near edges round down and the far edges round up, so partly covered cells are included:
    // x from 40 to 70 marks columns 1 and 2. The limits keep the indices inside the grid.
    const int left = std::max(rect->left, 0) / kCellSize, top = std::max(rect->top, 0) / kCellSize;
    const int right = std::min((rect->right + kCellSize - 1) / kCellSize, kCellCols);
    const int bottom = std::min((rect->bottom + kCellSize - 1) / kCellSize, kCellRows);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) m_dirtyCells[size_t(y) * kCellCols + x] = 1;
}

int Display::Changes::Count() const { return int(std::count(cells.begin(), cells.end(), uint8_t(1))); }

// Swapping in a zeroed vector of the same length hands over the flags and resets them in one step.
// m_primaryDirty is left alone; Present clears that one.
Display::Changes Display::TakeChanges()
{
    Changes changes;
    changes.cells.assign(m_dirtyCells.size(), 0);
    changes.cells.swap(m_dirtyCells);
    changes.band = m_bandDirty;
    m_bandDirty = false;
    return changes;
}

Display::~Display()
{
    // Back buffers are in this list too, and a Surface does not delete its attached one, so each
    // is freed exactly once.
    for (Surface* s : m_surfaces) delete s;
    m_surfaces.clear();
    m_primary = nullptr;
    if (g_currentDisplay == this) g_currentDisplay = nullptr;
}

std::unique_ptr<Display> Display::Create(const DisplayOptions& options, std::string* error)
{
    if (g_currentDisplay) {
        if (error) *error = "A display is already open";
        return nullptr;
    }
    // Works on a copy, so the backend choice and pixel format settled below do not alter the
    // caller's options.
    DisplayOptions opts = options;
    if (opts.backend == DisplayBackend::Default) {
        const char* env = std::getenv("GRIMVAST_DISPLAY");
        opts.backend = (env && std::strcmp(env, "headless") == 0) ? DisplayBackend::Headless : DisplayBackend::Sdl;
    }
    std::unique_ptr<Display> display;
    if (opts.backend == DisplayBackend::Headless) {
        display = CreateHeadlessDisplay(opts);
    } else {
        opts.format555 = false;  // the streaming texture is 5-6-5
        display = CreateSdlDisplay(opts, error);
    }
    // Registered only on success, so a failed start does not block a later attempt.
    if (display) g_currentDisplay = display.get();
    return display;
}

Display* Display::Current() { return g_currentDisplay; }

int Display::SetDisplayMode(int width, int height, int bitsPerPixel)
{
    return (width == 640 && height == 480 && bitsPerPixel == 16) ? DD_OK : DDERR_UNSUPPORTED;
}

// Either pointer may be null. A flipping chain takes 2 x 1280 x 480 = 1228800 bytes, which leaves
// 15548416 of the default 16 MiB. The free figure stops at 0 when the surfaces exceed the total.
int Display::GetAvailableVidMem(uint32_t* total, uint32_t* freeBytes) const
{
    uint64_t used = 0;
    for (const Surface* s : m_surfaces) used += static_cast<uint64_t>(s->m_pitch) * s->m_height;
    const uint64_t all = m_options.videoMemoryBytes;
    if (total) *total = static_cast<uint32_t>(all);
    if (freeBytes) *freeBytes = static_cast<uint32_t>(used >= all ? 0 : all - used);
    return DD_OK;
}

int Display::CreatePrimarySurface(int backBuffers, Surface** out)
{
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (backBuffers < 0 || backBuffers > 1) return DDERR_INVALIDPARAMS;
    if (m_primary) return DDERR_GENERIC;
    Surface* primary = new Surface(this, 640, 480, m_format, true);
    m_surfaces.push_back(primary);
    if (backBuffers == 1) {
        Surface* back = new Surface(this, 640, 480, m_format, false);
        m_surfaces.push_back(back);
        primary->m_attached = back;
    }
    // Set before the hook runs, so that a refusal can go through ReleaseSurface and take the back
    // buffer along.
    m_primary = primary;
    MarkPrimaryDirty(nullptr);
    if (m_options.surfaceCreated) {
        const int answer = m_options.surfaceCreated(primary);
        if (answer != DD_OK) {
            ReleaseSurface(primary);
            return answer;
        }
    }
    *out = primary;
    return DD_OK;
}

int Display::CreateSurface(int width, int height, Surface** out, int bitCount)
{
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return DDERR_INVALIDPARAMS;
    if (bitCount != 8 && bitCount != 16) return DDERR_UNSUPPORTED;
    SurfacePixelFormat format = m_format;
    // No colour masks: PixelRgb handles 8-bit pixels before it looks at them.
    if (bitCount == 8) format = SurfacePixelFormat{8, 0, 0, 0};
    Surface* s = new Surface(this, width, height, format, false);
    m_surfaces.push_back(s);
    if (m_options.surfaceCreated) {
        const int answer = m_options.surfaceCreated(s);
        if (answer != DD_OK) {
            ReleaseSurface(s);
            return answer;
        }
    }
    *out = s;
    return DD_OK;
}

// The pointer is only compared until it is found in the list, so null and surfaces this display
// does not list are ignored.
void Display::ReleaseSurface(Surface* surface)
{
    if (!surface) return;
    auto it = std::find(m_surfaces.begin(), m_surfaces.end(), surface);
    if (it == m_surfaces.end()) return;
    // A flipping chain's back buffer goes with its primary.
    if (m_primary && m_primary->m_attached == surface) return;
    m_surfaces.erase(it);
    if (surface == m_primary) {
        if (Surface* back = surface->m_attached) {
            // Searched for again because the erase above has shifted the list and invalidated the
            // iterator.
            m_surfaces.erase(std::find(m_surfaces.begin(), m_surfaces.end(), back));
            delete back;
        }
        m_primary = nullptr;
    }
    delete surface;
}

void Display::LoseAllSurfaces()
{
    for (Surface* s : m_surfaces) s->m_lost = true;
}

void Display::Present()
{
    if (!m_primaryDirty) return;
    // Cleared before the backend runs, so a change marked during presentation is kept for the next
    // call.
    m_primaryDirty = false;
    PresentChanges();
}

}  // namespace plat
