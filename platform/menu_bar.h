// A window menu bar drawn by the program itself (SDL has no native menus).
//
// The bar is a strip across the top of the 640 by 480 picture, drawn over
// the primary surface before each present, or on a strip of its own above
// the picture; a pulled-down menu is drawn below its title, and the pixels
// it covers are saved first and put back when it closes.  While a menu is pulled down the menu is modal: the
// caller stops its idle work until it closes, as a window menu does.
//
// Mouse: a press on a title pulls its menu down (a press on the open
// title, or outside the menu, closes it); releasing or pressing on an item
// chooses it.  Keys: F10 or Alt opens the first menu; Left and Right move
// between menus, Up and Down between items, Return chooses, Escape closes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

union SDL_Event;

namespace plat {

class Font;

struct MenuItem {
    std::string text;   // empty: a separator line
    int command = 0;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

class MenuBar {
public:
    static constexpr int kBarHeight = 18;
    static constexpr int kItemHeight = 18;
    static constexpr int kSeparatorHeight = 8;

    explicit MenuBar(std::vector<Menu> menus, int width = 640);
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    const std::vector<Menu>& Menus() const { return m_menus; }
    // Layout in screen pixels.
    Rect BarRect() const { return {0, 0, m_width, kBarHeight}; }
    Rect TitleRect(int menu) const;
    Rect DropdownRect(int menu) const;
    Rect ItemRect(int menu, int item) const;
    // The menu or item under a point, -1 when none.
    int TitleAt(int x, int y) const;
    int ItemAt(int menu, int x, int y) const;

    bool IsOpen() const { return m_open >= 0; }
    int OpenMenu() const { return m_open; }
    int HotItem() const { return m_hot; }
    void Open(int menu);
    void Close();

    // Input.  Each returns true when the bar took the event; a chosen
    // item's command is stored in *command (0 when none was chosen).
    bool MouseDown(int x, int y, int* command);
    bool MouseMove(int x, int y);
    bool MouseUp(int x, int y, int* command);
    bool KeyDown(int sdlKey, int* command);
    // SDL mouse and key events (mouse in the window's logical pixels).
    bool HandleEvent(const SDL_Event& event, int* command);

    // Draws the bar and the open menu onto a 16-bit surface, first putting
    // back what a closed menu had covered.  Nothing is drawn (and the
    // surface is not touched) when the menus did not change and the bar's
    // pixels on the surface are still as last drawn; true when it drew.
    bool Draw(Surface* target);
    // The same with the bar on a strip of its own (`bar`, at least
    // kBarHeight rows) and the pulled-down menu on `below`, the picture
    // under the strip: a menu at bar coordinate y is drawn at row
    // y - kBarHeight there.
    bool Draw(Surface* bar, Surface* below);

private:
    void Choose(int item, int* command);
    bool DrawOn(Surface* bar, Surface* below, int shift);
    void RestoreUnder(Surface* target);
    void SaveUnder(Surface* target, const Rect& rect);
    void MoveHot(int step);

    std::vector<Menu> m_menus;
    int m_width;
    std::vector<int> m_titleX;   // left edge of each title, and the end
    std::vector<int> m_dropWidth;
    int m_open = -1;
    int m_hot = -1;
    bool m_pressedOnTitle = false;
    // Save-under of the pulled-down menu.
    Rect m_savedRect;
    std::vector<uint8_t> m_saved;
    Font* m_font = nullptr;
    bool m_changed = true;
    std::vector<uint8_t> m_barPixels;   // the bar as last drawn
    const Surface* m_lastTarget = nullptr;
};

}  // namespace plat
