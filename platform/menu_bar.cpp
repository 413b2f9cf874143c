/*
 * Runs a menu bar with pull-down menus, from input to pixels. The constructor measures the texts
 * once, and the rectangle methods derive the layout from those widths for both hit testing and
 * drawing. Input handlers change which menu is open and which item is hot, and set m_changed;
 * DrawOn repaints when that flag is set, the target differs or the bar's pixels were overwritten.
 * The pixels under an open menu are saved before it is painted and put back when it moves or
 * closes. A chosen item's command goes out through the command pointer, where 0 means nothing was
 * chosen.
 */
#include "platform/menu_bar.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace plat {

namespace {

// Colours as 0x00BBGGRR.
constexpr uint32_t kFace = 0x00C0C0C0;
constexpr uint32_t kText = 0x00000000;
constexpr uint32_t kShadow = 0x00808080;
constexpr uint32_t kHighlight = 0x00800000;   // dark blue
constexpr uint32_t kHighlightText = 0x00FFFFFF;
constexpr int kTitlePad = 8;
constexpr int kItemPad = 12;

// The right and bottom edges are outside, so neighbouring titles or items do not both claim a
// point.
bool Contains(const Rect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A rectangle wholly outside the surface comes back inverted: left 700 on a surface 640 wide gives
// right 640. Callers must check for a positive size before using it.
Rect Clip(Rect r, const Surface* s)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, s->Width());
    r.bottom = std::min(r.bottom, s->Height());
    return r;
}

}  // namespace

MenuBar::MenuBar(std::vector<Menu> menus, int width) : m_menus(std::move(menus)), m_width(width)
{
    m_font = CreateFont(-12, 0, FW_NORMAL, false, false, false, "MS Sans Serif");
    uint16_t scratch = 0;
    // Measuring text needs a DC but no real surface, so a single 16-bit pixel serves as its
    // memory.
    DC measure(&scratch, 1, 1, 2, SurfacePixelFormat{16, 0xF800, 0x07E0, 0x001F});
    measure.SelectFont(m_font);
    auto textWidth = [&](const std::string& text) {
        const int w = measure.GetTextExtent(text).cx;
        // If the font gives no width, 7 pixels per character stand in, so that titles still get
        // room.
        return w > 0 ? w : int(text.size()) * 7;
    };
    int x = 2;
    for (const Menu& menu : m_menus) {
        m_titleX.push_back(x);
        x += textWidth(menu.title) + 2 * kTitlePad;
        int widest = 80;
        for (const MenuItem& item : menu.items)
            widest = std::max(widest, textWidth(item.text) + 2 * kItemPad);
        // The extra 4 pixels are the 2-pixel inset that ItemRect leaves on either side.
        m_dropWidth.push_back(widest + 4);
    }
    // One more entry than there are menus: TitleRect takes the right edge of a title from the next
    // entry, for the last title too.
    m_titleX.push_back(x);
}

MenuBar::~MenuBar()
{
    if (m_font)
        DeleteFont(m_font);
}

Rect MenuBar::TitleRect(int menu) const
{
    if (menu < 0 || menu >= int(m_menus.size()))
        return {};
    return {m_titleX[size_t(menu)], 0, m_titleX[size_t(menu) + 1], kBarHeight};
}

Rect MenuBar::DropdownRect(int menu) const
{
    // DrawOn calls this with -1 when no menu is open and relies on the empty rectangle.
    if (menu < 0 || menu >= int(m_menus.size()))
        return {};
    int height = 4;
    for (const MenuItem& item : m_menus[size_t(menu)].items)
        height += item.text.empty() ? kSeparatorHeight : kItemHeight;
    // Moves a menu left when it would pass the right edge: with a bar of 640, a menu of 128 and a
    // title at 560, it starts at 512. A menu wider than the bar starts at 0.
    const int left = std::min(m_titleX[size_t(menu)], std::max(0, m_width - m_dropWidth[size_t(menu)]));
    return {left, kBarHeight, left + m_dropWidth[size_t(menu)], kBarHeight + height};
}

Rect MenuBar::ItemRect(int menu, int item) const
{
    const Rect drop = DropdownRect(menu);
    if (drop.Width() == 0 || item < 0 || item >= int(m_menus[size_t(menu)].items.size()))
        return {};
    // Starts below the 2-pixel top inset and adds up the items above. The heights must follow the
    // same rule as in DropdownRect, or the rows would not fill the box.
    int y = drop.top + 2;
    for (int i = 0; i < item; ++i)
        y += m_menus[size_t(menu)].items[size_t(i)].text.empty() ? kSeparatorHeight : kItemHeight;
    const int h = m_menus[size_t(menu)].items[size_t(item)].text.empty() ? kSeparatorHeight : kItemHeight;
    return {drop.left + 2, y, drop.right - 2, y + h};
}

int MenuBar::TitleAt(int x, int y) const
{
    for (int i = 0; i < int(m_menus.size()); ++i)
        if (Contains(TitleRect(i), x, y))
            return i;
    return -1;
}

int MenuBar::ItemAt(int menu, int x, int y) const
{
    if (menu < 0 || menu >= int(m_menus.size()))
        return -1;
    // An item with empty text is a separator and is passed over, so it can be neither hot nor
    // chosen.
    for (int i = 0; i < int(m_menus[size_t(menu)].items.size()); ++i)
        if (!m_menus[size_t(menu)].items[size_t(i)].text.empty() && Contains(ItemRect(menu, i), x, y))
            return i;
    return -1;
}

// An index outside the menus closes instead, so m_open is either -1 or a valid index. The hot item
// is reset because it belonged to the previous menu.
void MenuBar::Open(int menu)
{
    if (menu < 0 || menu >= int(m_menus.size()))
        return Close();
    m_open = menu;
    m_hot = -1;
    m_changed = true;
}

void MenuBar::Close()
{
    // Closing when nothing is open asks for no repaint.
    if (m_open >= 0)
        m_changed = true;
    m_open = -1;
    m_hot = -1;
    m_pressedOnTitle = false;
}

// Needs an open menu and a valid item index. The command is read first, because Close sets m_open
// to -1.
void MenuBar::Choose(int item, int* command)
{
    const int chosen = m_menus[size_t(m_open)].items[size_t(item)].command;
    Close();
    if (command)
        *command = chosen;
}

// True means the press was taken and should go no further. With a menu open that holds for every
// press, including one outside, which just closes the menu.
bool MenuBar::MouseDown(int x, int y, int* command)
{
    if (command)
        *command = 0;
    const int title = TitleAt(x, y);
    if (title >= 0) {
        // A second press on the open title closes its menu.
        if (title == m_open) {
            Close();
        } else {
            Open(title);
            m_pressedOnTitle = true;
        }
        return true;
    }
    if (!IsOpen())
        return Contains(BarRect(), x, y);
    const int item = ItemAt(m_open, x, y);
    if (item >= 0)
        Choose(item, command);
    else if (!Contains(DropdownRect(m_open), x, y))
        Close();
    return true;
}

bool MenuBar::MouseMove(int x, int y)
{
    if (!IsOpen())
        return false;
    const int title = TitleAt(x, y);
    if (title >= 0 && title != m_open) {
        // The flag is carried over to the new menu, so a drag across several titles can still end
        // in a choice.
        const bool pressed = m_pressedOnTitle;
        Open(title);
        m_pressedOnTitle = pressed;
    }
    const int hot = ItemAt(m_open, x, y);
    if (hot != m_hot)
        m_changed = true;
    m_hot = hot;
    return true;
}

bool MenuBar::MouseUp(int x, int y, int* command)
{
    if (command)
        *command = 0;
    if (!IsOpen())
        return Contains(BarRect(), x, y);
    const int item = ItemAt(m_open, x, y);
    // A press on a title and a drag onto an item chooses it on release.
    if (item >= 0 && m_pressedOnTitle)
        Choose(item, command);
    // Releasing on the title ends the drag but leaves the menu open; an item is then chosen by the
    // next press.
    m_pressedOnTitle = false;
    return true;
}

// Needs an open menu. The step is 1 or -1, and separators are skipped.
void MenuBar::MoveHot(int step)
{
    const auto& items = m_menus[size_t(m_open)].items;
    const int n = int(items.size());
    if (n == 0)
        return;
    int hot = m_hot;
    // At most n tries, so a menu made up of separators ends the loop with the hot item unchanged.
    for (int tries = 0; tries < n; ++tries) {
        // Adding n keeps the remainder from going negative: with 3 items, going up from 0 gives (0
        // - 1 + 3) % 3 = 2. With no hot item, down starts at the first and up at the last.
        hot = hot < 0 ? (step > 0 ? 0 : n - 1) : (hot + step + n) % n;
        if (!items[size_t(hot)].text.empty()) {
            m_hot = hot;
            m_changed = true;
            return;
        }
    }
}

bool MenuBar::KeyDown(int key, int* command)
{
    if (command)
        *command = 0;
    if (!IsOpen()) {
        if (key == SDLK_F10 || key == SDLK_LALT || key == SDLK_RALT) {
            Open(0);
            return true;
        }
        return false;
    }
    // At least 1 here, since Open accepts no index when there are no menus; the remainders below
    // depend on it.
    const int n = int(m_menus.size());
    switch (key) {
    case SDLK_ESCAPE: Close(); break;
    case SDLK_LEFT: Open((m_open + n - 1) % n); break;
    case SDLK_RIGHT: Open((m_open + 1) % n); break;
    case SDLK_UP: MoveHot(-1); break;
    case SDLK_DOWN: MoveHot(1); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // Enter with no hot item leaves the menu open.
        if (m_hot >= 0)
            Choose(m_hot, command);
        break;
    default: break;
    }
    return true;   // an open menu takes every key
}

bool MenuBar::HandleEvent(const SDL_Event& event, int* command)
{
    // Cleared here as well, since mouse moves and unhandled events do not reach a handler that
    // clears it.
    if (command)
        *command = 0;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        return event.button.button == SDL_BUTTON_LEFT && MouseDown(event.button.x, event.button.y, command);
    case SDL_MOUSEBUTTONUP:
        return event.button.button == SDL_BUTTON_LEFT && MouseUp(event.button.x, event.button.y, command);
    case SDL_MOUSEMOTION:
        return MouseMove(event.motion.x, event.motion.y);
    case SDL_KEYDOWN:
        return KeyDown(event.key.keysym.sym, command);
    default:
        return false;
    }
}

void MenuBar::SaveUnder(Surface* target, const Rect& rect)
{
    // Keeps the clipped rectangle, which is what DrawOn compares with later. Rows are stored one
    // after another without the surface's padding, at 2 bytes per pixel.
    m_savedRect = Clip(rect, target);
    m_saved.clear();
    const int rowBytes = m_savedRect.Width() * 2;
    for (int y = m_savedRect.top; y < m_savedRect.bottom && rowBytes > 0; ++y) {
        const uint8_t* row = target->Memory() + size_t(y) * target->PitchBytes() + size_t(m_savedRect.left) * 2;
        m_saved.insert(m_saved.end(), row, row + rowBytes);
    }
}

void MenuBar::RestoreUnder(Surface* target)
{
    if (m_saved.empty())
        return;
    const Rect r = Clip(m_savedRect, target);
    const int rowBytes = m_savedRect.Width() * 2;
    // If the surface no longer holds the whole saved rectangle, the pixels are dropped rather than
    // copied past its edge.
    if (r.left == m_savedRect.left && r.top == m_savedRect.top && r.Width() == m_savedRect.Width() &&
        r.Height() == m_savedRect.Height()) {
        for (int y = 0; y < r.Height(); ++y)
            std::memcpy(target->Memory() + size_t(r.top + y) * target->PitchBytes() + size_t(r.left) * 2,
                        &m_saved[size_t(y) * rowBytes], size_t(rowBytes));
        target->MarkChanged(&r);
    }
    m_saved.clear();
    m_savedRect = {};
}

bool MenuBar::Draw(Surface* target) { return DrawOn(target, target, 0); }

// The second surface begins just under the bar, so menu rectangles move up by the bar's height and
// start at row 0.
bool MenuBar::Draw(Surface* bar, Surface* below) { return DrawOn(bar, below, kBarHeight); }

// Returns true when something was painted. Both surfaces must be 16-bit, and the target's pixel
// format is used for drawing on either.
bool MenuBar::DrawOn(Surface* target, Surface* below, int shift)
{
    if (!target || target->Format().bitCount != 16 || target->Height() < kBarHeight || !below ||
        below->Format().bitCount != 16)
        return false;
    const size_t barRowBytes = size_t(std::min(m_width, target->Width())) * 2;
    auto barIntact = [&] {
        // The sizes differ before the first draw and after a change of the visible width, which
        // forces a repaint.
        if (m_barPixels.size() != barRowBytes * kBarHeight)
            return false;
        for (int y = 0; y < kBarHeight; ++y)
            if (std::memcmp(target->Memory() + size_t(y) * target->PitchBytes(), &m_barPixels[y * barRowBytes],
                            barRowBytes) != 0)
                return false;
        return true;
    };
    if (!m_changed && target == m_lastTarget && barIntact())
        return false;
    const SurfacePixelFormat& format = target->Format();
    auto pixel = [&](uint32_t colorRef) { return ColorRefToPixel(colorRef, format); };
    auto fillOn = [&](Surface* on, Rect r, uint32_t colorRef) {
        r = Clip(r, on);
        if (r.Width() > 0 && r.Height() > 0)
            on->ColorFill(&r, pixel(colorRef));
    };
    auto fill = [&](Rect r, uint32_t colorRef) { fillOn(target, r, colorRef); };
    // The pulled-down menu in the coordinates of the surface it is drawn on.
    auto down = [shift](Rect r) {
        r.top -= shift;
        r.bottom -= shift;
        return r;
    };

    // A menu that moved or closed gives its pixels back first.
    const Rect drop = down(DropdownRect(m_open));
    const Rect clippedDrop = Clip(drop, below);
    // A change of the hot item leaves the rectangle as it was, so the saved pixels stay valid and
    // the menu is painted over itself.
    if (!m_saved.empty() &&
        (!IsOpen() || clippedDrop.left != m_savedRect.left || clippedDrop.top != m_savedRect.top ||
         clippedDrop.right != m_savedRect.right || clippedDrop.bottom != m_savedRect.bottom))
        RestoreUnder(below);
    // Must follow the restore and come before any menu painting, or the saved copy would contain
    // menu pixels.
    if (IsOpen() && m_saved.empty())
        SaveUnder(below, drop);

    DC dc(target->Memory(), target->Width(), target->Height(), target->PitchBytes(), format);
    dc.SelectFont(m_font);
    dc.SetBkMode(TRANSPARENT);
    const int textHeight = std::max(dc.GetTextExtent("Ay").cy, 1);

    fill(BarRect(), kFace);
    fill({0, kBarHeight - 1, m_width, kBarHeight}, kShadow);
    for (int i = 0; i < int(m_menus.size()); ++i) {
        const Rect r = TitleRect(i);
        const bool open = i == m_open;
        if (open)
            fill(r, kHighlight);
        dc.SetTextColor(open ? kHighlightText : kText);
        dc.TextOut(r.left + kTitlePad, r.top + (r.Height() - textHeight) / 2, m_menus[size_t(i)].title);
    }
    Rect barRect = BarRect();
    target->MarkChanged(&barRect);
    // Takes its copy of the bar after painting, for barIntact to compare on the next call. The
    // open menu starts below these rows and does not affect them.
    auto finish = [&] {
        m_barPixels.resize(barRowBytes * kBarHeight);
        for (int y = 0; y < kBarHeight; ++y)
            std::memcpy(&m_barPixels[y * barRowBytes], target->Memory() + size_t(y) * target->PitchBytes(),
                        barRowBytes);
        m_changed = false;
        m_lastTarget = target;
        return true;
    };
    if (!IsOpen())
        return finish();

    DC menuDc(below->Memory(), below->Width(), below->Height(), below->PitchBytes(), format);
    menuDc.SelectFont(m_font);
    menuDc.SetBkMode(TRANSPARENT);
    // Filling the box in shadow and then a box one pixel smaller in the face colour leaves a
    // one-pixel frame.
    fillOn(below, drop, kShadow);
    fillOn(below, {drop.left + 1, drop.top + 1, drop.right - 1, drop.bottom - 1}, kFace);
    const auto& items = m_menus[size_t(m_open)].items;
    for (int i = 0; i < int(items.size()); ++i) {
        const Rect r = down(ItemRect(m_open, i));
        if (items[size_t(i)].text.empty()) {
            const int mid = (r.top + r.bottom) / 2;
            fillOn(below, {r.left + 2, mid, r.right - 2, mid + 1}, kShadow);
            continue;
        }
        const bool hot = i == m_hot;
        if (hot)
            fillOn(below, r, kHighlight);
        menuDc.SetTextColor(hot ? kHighlightText : kText);
        // The row already starts 2 pixels inside the box, so 2 is taken off the padding and the
        // text begins 12 pixels from the box's edge.
        menuDc.TextOut(r.left + kItemPad - 2, r.top + (r.Height() - textHeight) / 2, items[size_t(i)].text);
    }
    below->MarkChanged(&drop);
    return finish();
}

}  // namespace plat
