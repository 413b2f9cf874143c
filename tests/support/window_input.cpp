/*
 * Pushes left clicks and text into the SDL queue, aimed at dialog controls by id, and saves
 * numbered screenshots along the way. Clicks on controls and rows all go through PushClick, which
 * takes picture coordinates and maps them to the window. The movie helpers are meant to be called
 * repeatedly with the current top dialog, the caller keeping the skipped device between calls.
 */
#include "support/window_input.h"

#include <SDL.h>

#include <cstdio>

#include "frontend/main_menu.h"
#include "frontend/ui.h"
#include "frontend/ui_controls.h"
#include "platform/display.h"
#include "shell/main_frame.h"

void PushClick(int x, int y)
{
    int wx = x, wy = y;
    // Without a main frame or display the picture coordinates are used unchanged.
    if (g_mainFrame && g_mainFrame->GetDisplay()) g_mainFrame->GetDisplay()->PictureToWindow(x, y, &wx, &wy);
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = wx, e.motion.y = wy;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = wx, e.button.y = wy;
        }
        SDL_PushEvent(&e);
    }
}

void PushText(const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
}

void ClickControl(ui::Dialog* d, int id)
{
    const plat::Rect r = d->Item(id)->WindowRect();
    PushClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void ClickRow(ui::Dialog* d, int id, int row)
{
    auto* list = dynamic_cast<ui::ListBoxControl*>(d->Item(id));
    const plat::Rect r = list->WindowRect();
    // Here row counts from the first visible row, not from the start of the list: row 2 at item
    // height 16 lands 40 pixels below the top.
    PushClick((r.left + r.right) / 2, r.top + row * list->ItemHeight() + list->ItemHeight() / 2);
}

bool Shown(ui::Dialog* d, int id) { return d && d->Item(id) && d->Item(id)->IsVisible(); }

ScreenShots::ScreenShots(std::filesystem::path folder) : m_folder(std::move(folder))
{
    // Everything already in the folder is deleted, so it must be one used for these pictures
    // alone.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
}

void ScreenShots::Keep(const std::string& name)
{
    // Adding the name first makes the file numbers start at 1.
    m_seen.push_back(name);
    if (ui::Dialog::Active()) ui::RepaintStack(true);
    if (plat::Surface* s = ui::ScreenSurface())
        plat::SaveSurfacePng(*s, (m_folder / (std::to_string(m_seen.size()) + "-" + name + ".png")).string());
    Mark();
}

bool SkipMovie(ui::Dialog* top, int* skippedDevice, int firstFrame, const std::function<void(const std::string&)>& seen,
               const std::function<void()>& click)
{
    auto* movie = dynamic_cast<CMovieDialog*>(top);
    if (!movie) return false;
    // Remembering the device limits each opened movie to one click however often this is polled.
    // Before firstFrame nothing is clicked, yet the result is still true because a movie is on
    // top.
    if (movie->Pane().IsOpen() && movie->Pane().Device() != *skippedDevice &&
        movie->Pane().CurrentFrame() >= firstFrame) {
        if (seen) seen(movie->m_name);
        *skippedDevice = movie->Pane().Device();
        click();
    }
    return true;
}

bool SkipMovie(ui::Dialog* top, int* skippedDevice, ScreenShots* shots)
{
    return SkipMovie(
        top, skippedDevice, 3,
        [shots](const std::string& name) {
            if (shots) shots->Keep(name);
        },
        [] { PushClick(320, 240); });
}
