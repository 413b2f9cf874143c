#include "support/window_input.h"

#include <SDL.h>

#include <cstdio>

#include "frontend/ui.h"
#include "frontend/ui_controls.h"
#include "platform/display.h"
#include "shell/main_frame.h"

void PushClick(int x, int y)
{
    int wx = x, wy = y;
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
    PushClick((r.left + r.right) / 2, r.top + row * list->ItemHeight() + list->ItemHeight() / 2);
}

bool Shown(ui::Dialog* d, int id) { return d && d->Item(id) && d->Item(id)->IsVisible(); }
