// The SDL2 display: one window, the primary surface drawn into the
// window's own surface: scaled by whole multiples with black bars when the
// window is at least the picture's size, scaled down to fit when it is
// smaller.  Only the 32-pixel cells whose pixels changed since they were
// last shown are scaled, converted and sent to the window, so a frame in
// which little changed costs little to show.  The scaling is computed here
// from the window's real size in pixels, and pointer positions are mapped
// back through the same numbers.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"

namespace plat {

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

class SdlDisplay final : public Display {
public:
    explicit SdlDisplay(const DisplayOptions& options) : Display(options) {}

    ~SdlDisplay() override
    {
        if (m_watching) SDL_DelEventWatch(&SdlDisplay::WatchWindow, this);
        if (m_window) SDL_DestroyWindow(m_window);
        if (m_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Open(std::string* error)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, "SDL video");
        m_videoStarted = true;
        // Without a display SDL may settle for a driver that shows nothing,
        // and the game would run unseen: only a choice made on purpose (the
        // SDL_VIDEODRIVER variable) may pick one of those.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
            !(asked && SDL_strcasecmp(asked, driver) == 0)) {
            if (error)
                *error = std::string("no display could be opened: SDL found only its \"") + driver +
                         "\" driver, which shows nothing (is DISPLAY or WAYLAND_DISPLAY set?)";
            return false;
        }
        Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        int w = kScreenWidth, h = kScreenHeight + m_options.topBand;
        if (m_options.fullScreen) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            // Created at the desktop's size and place: without a window
            // manager nothing else would make the window cover the screen.
            SDL_Rect desktop;
            if (SDL_GetDisplayBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
                x = desktop.x;
                y = desktop.y;
                w = desktop.w;
                h = desktop.h;
            }
        }
        m_window = SDL_CreateWindow(m_options.title.c_str(), x, y, w, h, flags);
        if (!m_window) return Fail(error, "SDL window");
        if (m_options.topBand > 0) CreateBand();
        SDL_AddEventWatch(&SdlDisplay::WatchWindow, this);
        m_watching = true;
        // The window's own pixels, sent to it in changed parts: not a
        // texture that every update draws whole through a renderer (on a
        // software OpenGL that costs more than all the game's drawing).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // A black first frame until the game draws.
        SDL_Surface* out = SDL_GetWindowSurface(m_window);
        if (!out) return Fail(error, "SDL window surface");
        SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
        SDL_UpdateWindowSurface(m_window);
        return true;
    }

    bool IsHeadless() const override { return false; }
    uint32_t WindowId() const override { return m_window ? SDL_GetWindowID(m_window) : 0; }
    void* NativeWindow() const override { return m_window; }

    void PresentNow() override
    {
        Show(true);
        ++m_presentCount;
    }

    // Drawing that left every pixel as it was shown (a label drawn again
    // in its place, a paused battle's frame) shows nothing new: the window
    // is not touched.
    void PresentChanges() override
    {
        if (Show(false)) ++m_presentCount;
    }

    bool CaptureFrame(std::vector<uint32_t>* pixels, int* width, int* height) override
    {
        if (!pixels) return false;
        Show(true);
        SDL_Surface* out = SDL_GetWindowSurface(m_window);
        if (!out || out->w <= 0 || out->h <= 0) return false;
        pixels->assign(static_cast<size_t>(out->w) * out->h, 0);
        if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) return false;
        const int bpp = out->format->BytesPerPixel;
        for (int y = 0; y < out->h; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(out->pixels) + size_t(y) * out->pitch;
            for (int x = 0; x < out->w; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, row + size_t(x) * bpp, size_t(bpp));
                uint8_t r = 0, g = 0, b = 0;
                SDL_GetRGB(v, out->format, &r, &g, &b);
                (*pixels)[size_t(y) * out->w + x] = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            }
        }
        if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
        if (width) *width = out->w;
        if (height) *height = out->h;
        return true;
    }

    void WindowToPicture(int wx, int wy, int* x, int* y) const override
    {
        const Placement p = Place();
        // Window coordinates to output pixels (they differ on high-density
        // screens), then back through the picture's scale.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        const double px = ww > 0 ? double(wx) * p.outputW / ww : wx;
        const double py = wh > 0 ? double(wy) * p.outputH / wh : wy;
        *x = int(std::floor((px - p.left) / p.scale));
        *y = int(std::floor((py - p.top) / p.scale)) - m_options.topBand;
    }

    void PictureToWindow(int x, int y, int* wx, int* wy) const override
    {
        const Placement p = Place();
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        const double px = p.left + (x + 0.5) * p.scale;
        const double py = p.top + (y + m_options.topBand + 0.5) * p.scale;
        *wx = int(std::floor(ww > 0 ? px * ww / p.outputW : px));
        *wy = int(std::floor(wh > 0 ? py * wh / p.outputH : py));
    }

    // The window's output size, scale and the picture's (strip included)
    // top-left corner in output pixels.
    struct Placement {
        int outputW = kScreenWidth, outputH = kScreenHeight;
        double scale = 1;
        double left = 0, top = 0;
    };
    Placement Place() const
    {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(m_window, &w, &h);
        return PlaceIn(w, h);
    }
    Placement PlaceIn(int w, int h) const
    {
        Placement p;
        const int fullH = kScreenHeight + m_options.topBand;
        if (w <= 0 || h <= 0) {
            w = kScreenWidth;
            h = fullH;
        }
        p.outputW = w;
        p.outputH = h;
        const double fit = std::min(double(w) / kScreenWidth, double(h) / fullH);
        // Whole multiples keep pixels square and sharp; a window smaller than
        // the picture shows all of it, scaled down.
        p.scale = fit >= 1 ? std::floor(fit) : fit;
        p.left = std::floor((w - kScreenWidth * p.scale) / 2);
        p.top = std::floor((h - fullH * p.scale) / 2);
        return p;
    }

private:
    bool Fail(std::string* error, const char* what)
    {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return false;
    }

    // Draws what changed since the last time into the window's surface and
    // sends those parts to the window (`whole`: all of the window, changed
    // or not).  After a new window surface (first use, resize, lost
    // contents) everything is drawn again, bars included.  False when no
    // pixel of the window changed.
    bool Show(bool whole)
    {
        Changes changes = TakeChanges();
        SDL_Surface* out = SDL_GetWindowSurface(m_window);
        if (!out || out->w <= 0 || out->h <= 0) {
            m_redrawAll = true;
            return false;
        }
        const bool again = m_redrawAll || out != m_out || out->w != m_outW || out->h != m_outH ||
                           out->format->format != m_outFormat;
        if (again) {
            m_redrawAll = false;
            m_out = out;
            m_outW = out->w;
            m_outH = out->h;
            Prepare(out);
            SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
            std::fill(changes.cells.begin(), changes.cells.end(), uint8_t(1));
            changes.band = true;
            m_shown.clear();
        }
        if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) {
            m_redrawAll = true;   // what changed is drawn at the next present
            return false;
        }
        m_rects.clear();
        if (m_primary) DrawCells(out, changes.cells);
        if (Surface* band = BandSurface(); band && changes.band) {
            DrawPicturePart(out, band->Memory(), band->PitchBytes(), 0, 0, 0, kScreenWidth, m_options.topBand);
        }
        if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
        const bool any = again || !m_rects.empty();
        if (whole || again)
            SDL_UpdateWindowSurface(m_window);
        else if (!m_rects.empty())
            SDL_UpdateWindowSurfaceRects(m_window, m_rects.data(), int(m_rects.size()));
        return any;
    }

    // The colour table and the output rows' and columns' picture pixels
    // for the window surface `out`.
    void Prepare(SDL_Surface* out)
    {
        if (out->format->format != m_outFormat) {
            m_outFormat = out->format->format;
            m_colour.resize(65536);
            for (uint32_t v = 0; v < 65536; ++v) {
                const uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
                m_colour[v] = SDL_MapRGB(out->format, uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4),
                                         uint8_t(b << 3 | b >> 2));
            }
        }
        const Placement p = PlaceIn(out->w, out->h);
        const int fullH = kScreenHeight + m_options.topBand;
        // Each output pixel shows the picture pixel under its centre.
        auto source = [&](int o, double origin, int size) {
            const int v = int(std::floor((o + 0.5 - origin) / p.scale));
            return v >= 0 && v < size ? v : -1;
        };
        m_columnSource.resize(size_t(out->w));
        for (int x = 0; x < out->w; ++x) m_columnSource[size_t(x)] = source(x, p.left, kScreenWidth);
        m_rowSource.resize(size_t(out->h));
        for (int y = 0; y < out->h; ++y) m_rowSource[size_t(y)] = source(y, p.top, fullH);
        const auto shown = [](const std::vector<int>& table) {
            const auto first = std::find_if(table.begin(), table.end(), [](int v) { return v >= 0; });
            const auto last = std::find_if(first, table.end(), [](int v) { return v < 0; });
            return std::pair<int, int>(int(first - table.begin()), int(last - table.begin()));
        };
        m_columnsShown = shown(m_columnSource);
        m_rowsShown = shown(m_rowSource);
    }

    // Scales and converts the picture's pixels [x0, x1) x [y0, y1) (rows
    // counted from the top of the strip) from `memory` (whose first row is
    // picture row `firstRow`) into `out`, and records the output rectangle.
    void DrawPicturePart(SDL_Surface* out, const uint8_t* memory, int pitch, int firstRow, int x0, int y0, int x1,
                         int y1)
    {
        // The output columns and rows showing the part.
        const int ox0 = FirstShowing(m_columnSource, m_columnsShown, x0);
        const int ox1 = FirstShowing(m_columnSource, m_columnsShown, x1);
        const int oy0 = FirstShowing(m_rowSource, m_rowsShown, y0);
        const int oy1 = FirstShowing(m_rowSource, m_rowsShown, y1);
        if (ox1 <= ox0 || oy1 <= oy0) return;
        const int bpp = out->format->BytesPerPixel;
        for (int oy = oy0; oy < oy1; ++oy) {
            const int py = m_rowSource[size_t(oy)];
            if (py < y0 || py >= y1) continue;
            const auto* from = reinterpret_cast<const uint16_t*>(memory + size_t(py - firstRow) * pitch);
            uint8_t* to = static_cast<uint8_t*>(out->pixels) + size_t(oy) * out->pitch;
            if (bpp == 4) {
                auto* to32 = reinterpret_cast<uint32_t*>(to);
                for (int ox = ox0; ox < ox1; ++ox) to32[ox] = m_colour[from[m_columnSource[size_t(ox)]]];
            } else {
                for (int ox = ox0; ox < ox1; ++ox) {
                    const uint32_t v = m_colour[from[m_columnSource[size_t(ox)]]];
                    std::memcpy(to + size_t(ox) * bpp, &v, size_t(bpp));
                }
            }
        }
        m_rects.push_back(SDL_Rect{ox0, oy0, ox1 - ox0, oy1 - oy0});
    }

    // The first output pixel of `shown` (the range of a table that shows
    // the picture, whose entries grow) showing picture pixel `from` or a
    // later one.
    static int FirstShowing(const std::vector<int>& table, std::pair<int, int> shown, int from)
    {
        return int(std::lower_bound(table.begin() + shown.first, table.begin() + shown.second, from) - table.begin());
    }

    // One output rectangle per run of changed cells in a row of cells;
    // cells whose pixels are as last shown are left out.
    void DrawCells(SDL_Surface* out, const std::vector<uint8_t>& cells)
    {
        const uint8_t* memory = m_primary->Memory();
        const int pitch = m_primary->PitchBytes();
        const size_t rowBytes = size_t(kScreenWidth) * 2;
        const bool first = m_shown.empty();
        if (first) m_shown.assign(rowBytes * kScreenHeight, 0);
        // Compares one cell with what was shown and takes its new pixels.
        auto changed = [&](int col, int row) {
            bool differs = first;
            for (int y = row * kCellSize; y < (row + 1) * kCellSize; ++y) {
                const uint8_t* from = memory + size_t(y) * pitch + size_t(col) * kCellSize * 2;
                uint8_t* to = &m_shown[size_t(y) * rowBytes + size_t(col) * kCellSize * 2];
                if (std::memcmp(from, to, kCellSize * 2) != 0) {
                    std::memcpy(to, from, kCellSize * 2);
                    differs = true;
                }
            }
            return differs;
        };
        const int band = m_options.topBand;
        for (int row = 0; row < kCellRows; ++row) {
            int col = 0;
            while (col < kCellCols) {
                if (!cells[size_t(row) * kCellCols + col] || !changed(col, row)) {
                    ++col;
                    continue;
                }
                const int start = col++;
                while (col < kCellCols && cells[size_t(row) * kCellCols + col] && changed(col, row)) ++col;
                DrawPicturePart(out, memory, pitch, band, start * kCellSize, band + row * kCellSize,
                                col * kCellSize, band + (row + 1) * kCellSize);
            }
        }
    }

    // A new size, or contents the system may have lost: everything is
    // drawn again at the next present.
    static int WatchWindow(void* self, SDL_Event* e)
    {
        auto* display = static_cast<SdlDisplay*>(self);
        if (e->type == SDL_WINDOWEVENT && e->window.windowID == SDL_GetWindowID(display->m_window) &&
            (e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e->window.event == SDL_WINDOWEVENT_RESIZED ||
             e->window.event == SDL_WINDOWEVENT_EXPOSED || e->window.event == SDL_WINDOWEVENT_RESTORED))
            display->m_redrawAll = true;
        return 0;
    }

    SDL_Window* m_window = nullptr;
    SDL_Surface* m_out = nullptr;      // the window surface last drawn into
    int m_outW = 0, m_outH = 0;
    uint32_t m_outFormat = 0;
    bool m_redrawAll = true;
    bool m_watching = false;
    std::vector<uint32_t> m_colour;    // RGB565 value -> window surface pixel
    std::vector<int> m_columnSource;   // output column -> picture column, -1 in a bar
    std::vector<int> m_rowSource;      // output row -> picture row (strip first), -1 in a bar
    std::pair<int, int> m_columnsShown, m_rowsShown;   // the ranges of those that show the picture
    std::vector<SDL_Rect> m_rects;     // output rectangles drawn this present
    std::vector<uint8_t> m_shown;      // the primary's pixels as last shown
    bool m_videoStarted = false;
};

}  // namespace

std::unique_ptr<Display> CreateSdlDisplay(const DisplayOptions& options, std::string* error)
{
    auto display = std::make_unique<SdlDisplay>(options);
    if (!display->Open(error)) return nullptr;
    return display;
}

}  // namespace plat
