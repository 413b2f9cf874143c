// The SDL2 display: one window, the primary surface shown through a
// streaming RGB565 texture that fills the window's output: scaled by whole
// multiples with black bars when the window is at least the picture's size,
// scaled down to fit when it is smaller.  The scaling is computed here from
// the renderer's real output size at every present (not through SDL's
// logical size, which would keep a too small window cropped), and pointer
// positions are mapped back through the same numbers.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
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
        if (m_watching) SDL_DelEventWatch(&SdlDisplay::WatchResets, this);
        if (m_bandTexture) SDL_DestroyTexture(m_bandTexture);
        if (m_texture) SDL_DestroyTexture(m_texture);
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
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
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED);
        if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer) return Fail(error, "SDL renderer");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                      kScreenWidth, kScreenHeight);
        if (!m_texture) return Fail(error, "SDL texture");
        if (m_options.topBand > 0) {
            CreateBand();
            m_bandTexture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                              kScreenWidth, m_options.topBand);
            if (!m_bandTexture) return Fail(error, "SDL texture");
        }
        SDL_AddEventWatch(&SdlDisplay::WatchResets, this);
        m_watching = true;
        // A black first frame until the game draws.
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        SDL_RenderPresent(m_renderer);
        return true;
    }

    bool IsHeadless() const override { return false; }
    uint32_t WindowId() const override { return m_window ? SDL_GetWindowID(m_window) : 0; }
    void* NativeWindow() const override { return m_window; }

    void PresentNow() override
    {
        Render();
        SDL_RenderPresent(m_renderer);
        ++m_presentCount;
    }

    // Drawing that left every pixel as it was shown (a label drawn again
    // in its place, a paused battle's frame) shows nothing new: the window
    // is not drawn again.
    void PresentChanges() override
    {
        if (!Upload()) return;
        Draw();
        SDL_RenderPresent(m_renderer);
        ++m_presentCount;
    }

    bool CaptureFrame(std::vector<uint32_t>* pixels, int* width, int* height) override
    {
        if (!pixels) return false;
        Render();
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
        pixels->assign(static_cast<size_t>(w) * h, 0);
        SDL_Rect all{0, 0, w, h};
        const bool ok = SDL_RenderReadPixels(m_renderer, &all, SDL_PIXELFORMAT_ARGB8888, pixels->data(), w * 4) == 0;
        for (uint32_t& p : *pixels) p &= 0x00FFFFFF;
        SDL_RenderPresent(m_renderer);
        if (width) *width = w;
        if (height) *height = h;
        return ok;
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
        Placement p;
        const int fullH = kScreenHeight + m_options.topBand;
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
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

    // Uploads the changed cells (all of them after a reset of the
    // renderer's textures) and draws the picture at its placement.
    void Render()
    {
        Upload();
        Draw();
    }

    // Uploads what changed since the last upload; false when no pixel did.
    bool Upload()
    {
        Changes changes = TakeChanges();
        if (m_texturesLost) {
            std::fill(changes.cells.begin(), changes.cells.end(), uint8_t(1));
            changes.band = true;
            m_texturesLost = false;
            m_shown.clear();
        }
        bool any = false;
        if (m_primary) any = UploadCells(changes.cells);
        if (Surface* band = BandSurface(); band && m_bandTexture && changes.band) {
            SDL_UpdateTexture(m_bandTexture, nullptr, band->Memory(), band->PitchBytes());
            any = true;
        }
        return any;
    }

    void Draw()
    {
        const Placement p = Place();
        const double s = p.scale;
        const bool bars = p.left > 0 || p.top > 0 || kScreenWidth * s < p.outputW ||
                          (kScreenHeight + m_options.topBand) * s < p.outputH;
        if (bars) {
            SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
            SDL_RenderClear(m_renderer);
        }
        const double band = m_options.topBand * s;
        if (m_bandTexture) {
            const SDL_FRect to{float(p.left), float(p.top), float(kScreenWidth * s), float(band)};
            SDL_RenderCopyF(m_renderer, m_bandTexture, nullptr, &to);
        }
        if (m_primary) {
            const SDL_FRect to{float(p.left), float(p.top + band), float(kScreenWidth * s), float(kScreenHeight * s)};
            SDL_RenderCopyF(m_renderer, m_texture, nullptr, &to);
        }
    }

    // One texture update per run of changed cells in a row of cells; cells
    // whose pixels are as last uploaded are left out.  False when nothing
    // was uploaded.
    bool UploadCells(const std::vector<uint8_t>& cells)
    {
        const uint8_t* memory = m_primary->Memory();
        const int pitch = m_primary->PitchBytes();
        const size_t rowBytes = size_t(kScreenWidth) * 2;
        const bool first = m_shown.empty();
        if (first) m_shown.assign(rowBytes * kScreenHeight, 0);
        // Compares one cell with what was uploaded and takes its new pixels.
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
        bool any = false;
        for (int row = 0; row < kCellRows; ++row) {
            int col = 0;
            while (col < kCellCols) {
                if (!cells[size_t(row) * kCellCols + col] || !changed(col, row)) {
                    ++col;
                    continue;
                }
                const int start = col++;
                while (col < kCellCols && cells[size_t(row) * kCellCols + col] && changed(col, row)) ++col;
                const SDL_Rect r{start * kCellSize, row * kCellSize, (col - start) * kCellSize, kCellSize};
                SDL_UpdateTexture(m_texture, &r, memory + size_t(r.y) * pitch + size_t(r.x) * 2, pitch);
                any = true;
            }
        }
        return any;
    }

    // The renderer lost its textures (a device or target reset): the next
    // present uploads everything.
    static int WatchResets(void* self, SDL_Event* e)
    {
        if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET)
            static_cast<SdlDisplay*>(self)->m_texturesLost = true;
        return 0;
    }

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    SDL_Texture* m_bandTexture = nullptr;
    bool m_texturesLost = false;
    bool m_watching = false;
    std::vector<uint8_t> m_shown;   // the primary's pixels as last uploaded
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
