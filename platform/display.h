// The 640 by 480 display of 16-bit pixels and its drawing surfaces.
//
// The game draws into CPU surfaces (the primary surface, its back buffer,
// off-screen surfaces) that it locks, copies between (Blt) and flips.  The
// answers mirror what a video driver gives: a surface can be lost (it must
// be restored and redrawn) or still busy.  Two backends:
//   - SDL2: one window; the primary surface is drawn into the window's own
//     pixels, filling whatever window the system gives: scaled by whole
//     multiples with black bars, or scaled down to fit a window smaller than
//     the picture.  Only the 32-pixel cells whose pixels changed are drawn
//     and sent to the window.  Pointer
//     positions are mapped back through the same scaling (WindowToPicture).
//     Full screen uses the desktop's mode; windowed mode is a window.
//   - headless: surfaces in memory only, 5-6-5 or 5-5-5 on request, lost
//     surfaces and busy answers can be injected, any surface can be saved as
//     a PNG file.  Used by tests and benchmarks.
// The backend is chosen at run time (DisplayOptions::backend, or the
// environment variable GRIMVAST_DISPLAY=headless|sdl when left at Default).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Results of display and surface operations.
enum DisplayResult : int {
    DD_OK = 0,
    DDERR_GENERIC = -1,
    DDERR_SURFACELOST = -2,      // restore the surface, redraw it
    DDERR_WASSTILLDRAWING = -3,  // try again
    DDERR_SURFACEBUSY = -4,      // locked or holding a device context
    DDERR_INVALIDPARAMS = -5,
    DDERR_INVALIDRECT = -6,
    DDERR_NOTLOCKED = -7,
    DDERR_UNSUPPORTED = -8,      // e.g. a stretched copy or a format mismatch
    DDERR_NOTFLIPPABLE = -9,
    DDERR_OUTOFMEMORY = -10,
    DDERR_NODC = -11,
    DDERR_NOTFOUND = -12,
};

// Lock flags (accepted; the lock always covers the whole surface and waits).
enum : unsigned { DDLOCK_WAIT = 0x1, DDLOCK_NOSYSLOCK = 0x800 };
// Blt flags.  DDBLT_WAIT retries while the surface is still drawing.
enum : unsigned { DDBLT_WAIT = 0x200 };
// Flip flags.
enum : unsigned { DDFLIP_WAIT = 0x1 };

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct SurfacePixelFormat {
    int bitCount = 16;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

// What a lock hands out.
struct SurfaceDesc {
    int width = 0;
    int height = 0;
    int pitch = 0;        // bytes between rows
    void* memory = nullptr;
    SurfacePixelFormat format;
};

class Display;
class DC;

class Surface {
public:
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const SurfacePixelFormat& Format() const { return m_format; }
    bool IsPrimary() const { return m_primary; }

    // Locks the whole surface; desc receives memory, size, byte pitch and
    // format.  DDERR_SURFACELOST when lost, DDERR_WASSTILLDRAWING when an
    // injected busy answer is pending, DDERR_SURFACEBUSY when already locked
    // or a device context is out.
    int Lock(SurfaceDesc* desc, unsigned flags = DDLOCK_WAIT);
    int Unlock();
    bool IsLockedNow() const { return m_locked; }
    // DD_OK, or DDERR_SURFACELOST.
    int IsLost() const;
    // Brings a lost surface back (its contents are cleared to black).
    int Restore();

    // Copies srcRect of src (whole src when null) to dstRect of this surface
    // (same size as the source rectangle; at the top left when null).  Both
    // rectangles must lie inside their surfaces (DDERR_INVALIDRECT); sizes
    // must match (DDERR_UNSUPPORTED); the formats must match.  A copy within
    // one surface handles overlap.  A copy to the primary surface shows on
    // the screen at the next Display::Present.
    int Blt(const Rect* dstRect, Surface* src, const Rect* srcRect, unsigned flags = 0);
    // Fills a rectangle (whole surface when null) with a 16-bit value.
    int ColorFill(const Rect* rect, uint32_t value);

    // Primary with a back buffer: exchanges the two and presents the frame.
    int Flip(unsigned flags = DDFLIP_WAIT);
    // The back buffer attached to a flipping primary (null otherwise).
    Surface* GetAttachedSurface() const { return m_attached; }

    // A device context for text (platform/text.h) over the surface.  Fails
    // with DDERR_SURFACEBUSY while locked or while another DC is out.
    int GetDC(DC** dc);
    int ReleaseDC(DC* dc);

    // Direct access for the text renderer and tests (no lock bookkeeping).
    uint8_t* Memory() { return m_pixels.data(); }
    const uint8_t* Memory() const { return m_pixels.data(); }
    int PitchBytes() const { return m_pitch; }

    // Code that writes through Memory() says what it changed (the whole
    // surface when null), so that a shown surface is shown again.
    void MarkChanged(const Rect* rect = nullptr);

    // Writes the surface as an RGB PNG file (tests).  16-bit surfaces only.
    bool SaveToPng(const std::string& path) const;
    // The pixel at (x, y) as 8-bit red, green, blue packed 0x00RRGGBB
    // (low bits of each channel replicated); 0 outside.  For tests.
    uint32_t PixelRgb(int x, int y) const;

    // Headless testing hooks.
    void InjectLost() { m_lost = true; }
    void InjectStillDrawing(int count) { m_stillDrawing = count; }
    // The next `count` flips answer DDERR_SURFACEBUSY.
    void InjectFlipBusy(int count) { m_flipBusy = count; }

private:
    friend class Display;
    Surface(Display* display, int width, int height, const SurfacePixelFormat& format, bool primary);
    void Changed(const Rect* rect);
    void Swap(Surface& other);

    Display* m_display;
    int m_width, m_height, m_pitch;
    SurfacePixelFormat m_format;
    bool m_primary;
    std::vector<uint8_t> m_pixels;
    bool m_locked = false;
    bool m_lost = false;
    int m_stillDrawing = 0;
    int m_flipBusy = 0;
    DC* m_dc = nullptr;
    Surface* m_attached = nullptr;  // back buffer of a flipping primary (owned)
};

enum class DisplayBackend { Default, Sdl, Headless };

struct DisplayOptions {
    DisplayBackend backend = DisplayBackend::Default;
    bool fullScreen = false;         // desktop-mode full screen (SDL); windowed otherwise
    bool format555 = false;          // headless: report 5-5-5 instead of 5-6-5
    // Free video memory the driver reports.  0: the environment variable
    // GRIMVAST_VIDEO_MEMORY (bytes) or else 16 MiB.
    uint32_t videoMemoryBytes = 0;
    std::string title = "Grimvast";
    // Rows of a strip shown above the picture (the test mode's menu bar):
    // the window is that much taller and the strip shows BandSurface().
    // A window only: the headless display has no strip.
    int topBand = 0;
    // Testing hook: called with every new surface (a flipping primary with
    // its back buffer attached).  An answer other than DD_OK releases the
    // surface and fails the creation with that answer; tests use it to
    // refuse a creation or to inject lost and busy answers from the start.
    std::function<int(Surface*)> surfaceCreated;
};

class Display {
public:
    // Opens the display.  Null with a message in *error when the backend
    // cannot start (e.g. SDL video unavailable).  Only one display is open
    // at a time; Current() returns it.
    static std::unique_ptr<Display> Create(const DisplayOptions& options, std::string* error = nullptr);
    static Display* Current();
    virtual ~Display();

    virtual bool IsHeadless() const = 0;
    // Accepts 640 x 480 x 16 only (DDERR_UNSUPPORTED otherwise).
    int SetDisplayMode(int width, int height, int bitsPerPixel);
    // Total and free video memory in bytes (the configured figure; the
    // free figure drops by what the open surfaces take).
    int GetAvailableVidMem(uint32_t* total, uint32_t* freeBytes) const;

    // The primary surface, 640 x 480; with backBuffers = 1 it is a flipping
    // chain with an attached back buffer.  Only one primary may exist.
    int CreatePrimarySurface(int backBuffers, Surface** out);
    // An off-screen surface of the display's format (bitCount 16), or an
    // 8-bit one (bitCount 8) to exercise callers that refuse it.
    int CreateSurface(int width, int height, Surface** out, int bitCount = 16);
    void ReleaseSurface(Surface* surface);

    // The display's 16-bit format.
    const SurfacePixelFormat& PixelFormat() const { return m_format; }
    // Headless: marks every open surface lost (as after a mode switch).
    void LoseAllSurfaces();

    // Shows the primary surface if it changed since the last present
    // (copies to it, unlocks of it, flips).  Cheap when nothing changed.
    // The shell calls it once per idle pass.
    void Present();
    // Shows the primary surface now, changed or not.
    virtual void PresentNow() = 0;
    int PresentCount() const { return m_presentCount; }
    // Renders the primary surface as it would be shown and reads the result
    // back as 0x00RRGGBB pixels at output size (tests).  False when nothing
    // can be read.
    virtual bool CaptureFrame(std::vector<uint32_t>* pixels, int* width, int* height) = 0;

    // SDL window id for the event loop (0 when headless).  Mouse events of
    // that window arrive in window coordinates (see WindowToPicture).
    virtual uint32_t WindowId() const { return 0; }
    // The SDL_Window* (null when headless).
    virtual void* NativeWindow() const { return nullptr; }
    bool IsFullScreen() const { return m_options.fullScreen; }

    // The strip above the picture (640 x topBand, 16-bit), null without one.
    Surface* BandSurface() const { return m_band.get(); }
    int TopBand() const { return m_band ? m_options.topBand : 0; }
    // Maps a point of the window (SDL's window coordinates) to the 640x480
    // picture: through the scaling and bars the picture is shown with, and
    // above the strip, so that the strip's rows have negative y.  Points in
    // the bars map outside the picture.  Headless: the same point.
    virtual void WindowToPicture(int wx, int wy, int* x, int* y) const
    {
        *x = wx;
        *y = wy;
    }
    // The inverse: the window point at the middle of the picture's pixel
    // (x, y), so that WindowToPicture gives (x, y) back.  Headless: the same
    // point.
    virtual void PictureToWindow(int x, int y, int* wx, int* wy) const
    {
        *wx = x;
        *wy = y;
    }

    // The 32-pixel cells of the primary surface changed since the last
    // present (20 x 15, row by row), and whether the strip changed; a
    // backend uploads only these.  Cleared by TakeChanges.
    static constexpr int kCellSize = 32;
    static constexpr int kCellCols = 640 / kCellSize;
    static constexpr int kCellRows = 480 / kCellSize;
    struct Changes {
        std::vector<uint8_t> cells;   // kCellCols * kCellRows flags
        bool band = false;
        int Count() const;
    };
    Changes TakeChanges();

protected:
    explicit Display(const DisplayOptions& options);
    // What Present does once something was drawn on the primary surface or
    // the strip: a backend may leave the window alone when the pixels came
    // out the same as shown.
    virtual void PresentChanges() { PresentNow(); }
    void MarkPrimaryDirty(const Rect* rect = nullptr);
    void MarkBandDirty() { m_bandDirty = m_primaryDirty = true; }
    // Makes the strip's surface (backends that show one).
    void CreateBand();
    Surface* Primary() const { return m_primary; }

    DisplayOptions m_options;
    SurfacePixelFormat m_format;
    Surface* m_primary = nullptr;
    std::vector<Surface*> m_surfaces;  // every open surface, back buffers too
    bool m_primaryDirty = false;
    std::vector<uint8_t> m_dirtyCells = std::vector<uint8_t>(size_t(kCellCols) * kCellRows, 1);
    bool m_bandDirty = true;
    struct SurfaceDeleter {
        void operator()(Surface* s) const;
    };
    std::unique_ptr<Surface, SurfaceDeleter> m_band;
    int m_presentCount = 0;

    friend class Surface;
};

// Writes a 16-bit surface as an 8-bit RGB PNG file; false on failure.
bool SaveSurfacePng(const Surface& surface, const std::string& path);

// Backend factories (display_sdl.cpp, display_headless.cpp).
std::unique_ptr<Display> CreateSdlDisplay(const DisplayOptions& options, std::string* error);
std::unique_ptr<Display> CreateHeadlessDisplay(const DisplayOptions& options);

}  // namespace plat
