// The SDL2 display: one window, the primary surface shown through a
// streaming RGB565 texture at logical size 640x480, scaled by whole
// multiples with black bars.
#include <SDL.h>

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
        if (m_options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        m_window = SDL_CreateWindow(m_options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    kScreenWidth, kScreenHeight, flags);
        if (!m_window) return Fail(error, "SDL window");
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED);
        if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer) return Fail(error, "SDL renderer");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (SDL_RenderSetLogicalSize(m_renderer, kScreenWidth, kScreenHeight) != 0 ||
            SDL_RenderSetIntegerScale(m_renderer, SDL_TRUE) != 0)
            return Fail(error, "SDL logical size");
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                      kScreenWidth, kScreenHeight);
        if (!m_texture) return Fail(error, "SDL texture");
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

    bool CaptureFrame(std::vector<uint32_t>* pixels, int* width, int* height) override
    {
        if (!pixels) return false;
        Render();
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
        pixels->assign(static_cast<size_t>(w) * h, 0);
        // Read the whole output, bars included: drop the logical size (and its
        // viewport and scale) while reading, then put it back.
        bool ok = true;
        SDL_Rect all{0, 0, w, h};
        SDL_RenderSetLogicalSize(m_renderer, 0, 0);
        SDL_RenderSetScale(m_renderer, 1, 1);
        if (SDL_RenderReadPixels(m_renderer, &all, SDL_PIXELFORMAT_ARGB8888, pixels->data(), w * 4) != 0) ok = false;
        SDL_RenderSetLogicalSize(m_renderer, kScreenWidth, kScreenHeight);
        SDL_RenderSetIntegerScale(m_renderer, SDL_TRUE);
        for (uint32_t& p : *pixels) p &= 0x00FFFFFF;
        SDL_RenderPresent(m_renderer);
        if (width) *width = w;
        if (height) *height = h;
        return ok;
    }

private:
    bool Fail(std::string* error, const char* what)
    {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return false;
    }

    void Render()
    {
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        if (m_primary) {
            SDL_UpdateTexture(m_texture, nullptr, m_primary->Memory(), m_primary->PitchBytes());
            SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
        }
    }

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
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
