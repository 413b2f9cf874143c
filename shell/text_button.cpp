/*
 * Measures, shortens and paints captioned rectangles on a 16-bit surface. Draw works in two
 * phases: it paints background, frames and icon while the surface is locked, then unlocks it and
 * opens a device context for the text. State picks the shades, style the frame and text layout.
 * ShareFramedFont is a separate step to run before drawing: it measures a group of buttons and
 * stores a flag in each, which Draw reads. Both take a framed caption's room from FramedTextRoom,
 * so measuring and drawing agree.
 */
#include "shell/text_button.h"

#include <algorithm>

#include "engine/draw16.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "platform/display.h"
#include "platform/text.h"
#include "shell/game_app.h"

namespace {

// Pixels kept free between a list line's name and its price.
constexpr int kListGap = 4;

// Packs red into the low byte, the layout of CTextButton::colour: Rgb(255, 255, 0) gives
// 0x0000FFFF. Text is drawn with this form, while fills and frames need the 16-bit value that
// Pixel makes from it.
uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r & 255) | static_cast<uint32_t>(g & 255) << 8 |
           static_cast<uint32_t>(b & 255) << 16;
}

uint16_t Pixel(uint32_t colorRef)
{
    return MakePixel16(static_cast<int>(colorRef & 0xFF), static_cast<int>(colorRef >> 8 & 0xFF),
                       static_cast<int>(colorRef >> 16 & 0xFF));
}

uint16_t Green(int n) { return MakePixel16(0, n, 0); }

bool IsIconChar(char c) { return c == '>' || c == '@' || c == '^'; }

// The icons' width: every icon is drawn within 16 pixels of the left edge.
constexpr int kIconWidth = 16;

// `text` cut from its end until it is at most `room` pixels wide in the
// device context's font.
std::string CutToWidth(plat::DC& dc, std::string text, int room)
{
    while (!text.empty() && dc.GetTextExtent(text).cx > room) text.pop_back();
    return text;
}

// Moves each corner 2 pixels towards the shape's middle on each axis.
void Inset(int* v, int count)
{
    int sx = 0, sy = 0;
    for (int i = 0; i < count; ++i) {
        sx += v[2 * i];
        sy += v[2 * i + 1];
    }
    // The offset from the mean is compared multiplied by count, which avoids a rounded division.
    // The triangle (0,2) (16,10) (0,18) has sums 16 and 30 and becomes (2,4) (14,10) (2,16); the
    // tip keeps its y because 10 * 3 - 30 is 0.
    for (int i = 0; i < count; ++i) {
        const int dx = v[2 * i] * count - sx, dy = v[2 * i + 1] * count - sy;
        v[2 * i] += dx < 0 ? 2 : dx > 0 ? -2 : 0;
        v[2 * i + 1] += dy < 0 ? 2 : dy > 0 ? -2 : 0;
    }
}

// The framed style's text room: from the icon (or the frame) to the frame.
struct FramedText {
    int left, right, inner;
};
// The right limit is the frame's first pixel, and inner gives up 2 more pixels so that centred
// text does not touch the edges. For left 0 and right 99 the room is 3 to 97 with inner 92; with
// an icon it is 17 to 97 with inner 78.
FramedText FramedTextRoom(const CTextButton& b, bool icon)
{
    const int iconColumn = icon ? 4 : 0;
    const int x0 = b.left + iconColumn;
    const int fw = b.right - b.left + 1 - iconColumn;
    FramedText t;
    t.left = icon ? b.left + kIconWidth + 1 : x0 + 3;
    t.right = x0 + fw - 3;
    t.inner = t.right - t.left - 2;
    return t;
}

TextButtonFonts AppFonts()
{
    TextButtonFonts fonts;
    if (CGameApp* app = GameApp()) {
        fonts.game = app->GameFont();
        fonts.small = app->SmallFont();
    }
    return fonts;
}

}  // namespace

// The first loop stops at the first caption that is too wide, and the second gives its verdict to
// the whole group, clearing the flag on hidden buttons and other styles. Run it again after a
// caption, rectangle, style or visibility changes, because Draw does not update the flag. A null
// target leaves the flags as they were.
void ShareFramedFont(CTextButton* buttons, int count, plat::Surface* target, const TextButtonFonts& fonts)
{
    if (!target) return;
    bool small = false;
    {
        plat::DC dc(target);
        dc.SelectFont(fonts.game);
        for (int i = 0; i < count && !small; ++i) {
            const CTextButton& b = buttons[i];
            if (!b.visible || b.style != CTextButton::kFramed || b.caption.empty()) continue;
            const bool icon = IsIconChar(b.caption[0]);
            const std::string label = icon ? b.caption.substr(1) : b.caption;
            small = dc.GetTextExtent(label).cx > FramedTextRoom(b, icon).inner;
        }
    }
    for (int i = 0; i < count; ++i)
        buttons[i].smallText = small && buttons[i].visible && buttons[i].style == CTextButton::kFramed ? 1 : 0;
}

void ShareFramedFont(CTextButton* buttons, int count, plat::Surface* target)
{
    ShareFramedFont(buttons, count, target, AppFonts());
}

std::string ShortenToWidth(plat::DC& dc, const std::string& text, int room)
{
    if (dc.GetTextExtent(text).cx <= room) return text;
    const std::string more = "...";
    // Each pass drops one more word from the end: "Heavy Laser Tank" is tried as "Heavy Laser..."
    // and then "Heavy...". If neither fits, the full text is cut by letters without dots, down to
    // an empty string when room is zero or negative.
    for (size_t end = text.rfind(' '); end != std::string::npos && end > 0; end = text.rfind(' ', end - 1)) {
        std::string head = text.substr(0, end);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        if (!head.empty() && dc.GetTextExtent(head + more).cx <= room) return head + more;
        if (end == 0) break;
    }
    return CutToWidth(dc, text, room);
}


void CTextButton::SetLabel(unsigned id)
{
    std::string text;
    LoadResourceString(id, text);
    caption = text;
}

int CTextButton::HitTest(int x, int y) const
{
    return visible && x >= left && x <= right && y >= top && y <= bottom ? 1 : 0;
}

void CTextButton::Draw(plat::Surface* target) const { Draw(target, AppFonts()); }

void CTextButton::Draw(plat::Surface* target, const TextButtonFonts& fonts) const
{
    if (!visible || !target) return;
    if (!CDraw16::Lock(target)) return;
    const int w = right - left + 1;
    const int h = bottom - top + 1;
    const bool icon = !caption.empty() && IsIconChar(caption[0]);
    // With an icon the frame starts 4 pixels in, so the icon's left corner sticks out beyond it.
    const int iconColumn = icon ? 4 : 0;

    uint32_t text = colour;
    uint16_t bright = Green(128), dark = Green(64), fill = g_colorPanelBack;
    switch (state) {
    case kPressed:
        text = Rgb(255, 255, 0);
        bright = Green(255);
        dark = Green(128);
        fill = Green(128);
        break;
    case kHighlighted:
        bright = Green(255);
        dark = Green(128);
        // A highlighted list line has no frame to brighten, so it is shown inverted:
        // panel-coloured text on a green bar.
        if (style == kListLine) {
            fill = Green(128);
            text = kPanelBackRgb;
        }
        break;
    case kPassive:
        // The channels are halved one by one so that no bit slips into its neighbour; 0x0000FF00
        // becomes 0x00007F00.
        text = Rgb(static_cast<int>(colour & 0xFF) / 2, static_cast<int>(colour >> 8 & 0xFF) / 2,
                   static_cast<int>(colour >> 16 & 0xFF) / 2);
        bright = Green(64);
        dark = Green(32);
        break;
    default:
        break;
    }

    const int x0 = left + iconColumn;
    const int fw = w - iconColumn;
    CDraw16::FillRect(x0, top, fw, h, fill);
    // A slider cell shows its own colour whatever its state; the state reaches it only through the
    // bright and dark shades.
    if (style == kSliderCell) CDraw16::FillRect(x0, top, fw, h, Pixel(colour));
    // Three nested frames take 3 pixels on each side, the margin FramedTextRoom allows for. Change
    // the two together.
    if (style != kListLine) {
        CDraw16::FrameRect(x0, top, fw, h, dark);
        CDraw16::FrameRect(x0 + 1, top + 1, fw - 2, h - 2, bright);
        CDraw16::FrameRect(x0 + 2, top + 2, fw - 4, h - 4, dark);
    }
    if (icon) {
        const int m = top + h / 2;
        int v[8];
        int count = 3;
        if (caption[0] == '>') {
            const int p[] = {left, m - 8, left + 16, m, left, m + 8};
            std::copy(std::begin(p), std::end(p), v);
        } else if (caption[0] == '@') {
            const int p[] = {left + 16, m, left + 8, m - 8, left, m, left + 8, m + 8};
            std::copy(std::begin(p), std::end(p), v);
            count = 4;
        } else {
            const int p[] = {left + 8, m - 8, left, m + 8, left + 16, m + 8};
            std::copy(std::begin(p), std::end(p), v);
        }
        // The full shape goes down dark, then the inset one bright on top, which leaves a dark
        // outline. The order matters, since the dark shape would cover the bright one.
        CDraw16::FillPolygon(count, v, -1, dark);
        Inset(v, count);
        CDraw16::FillPolygon(count, v, -1, bright);
    }
    CDraw16::Unlock(target);

    if (style == kSliderCell) return;
    const std::string label = icon ? caption.substr(1) : caption;
    if (label.empty()) return;
    plat::DC dc(target);
    switch (style) {
    case kTextBox: {
        // The bounds end one past right and bottom because those edges belong to the button.
        dc.SetTextBounds({left, top, right + 1, bottom + 1});
        dc.SelectFont(fonts.game);
        const std::string cut = CutToWidth(dc, label, right - (left + 6) + 1);
        CDraw16::DrawText(&dc, fonts.game, left + 6, top + (h - 14) / 2, cut, text, 1, 0, plat::TA_LEFT);
        break;
    }
    case kListLine: {
        dc.SetTextBounds({left + iconColumn, top, right + 1, bottom + 1});
        const int y = top + (h - 12) / 2;
        // A tab splits a list line into a name drawn from the left and a price drawn up to the
        // right edge.
        const size_t tab = label.find('\t');
        dc.SelectFont(fonts.small);
        if (tab == std::string::npos) {
            const std::string line = ShortenToWidth(dc, label, right - (left + iconColumn) + 1);
            CDraw16::DrawText(&dc, fonts.small, left + iconColumn, y, line, text, 1, 0, plat::TA_LEFT);
        } else {
            // A name too long for the line loses its last words so that it
            // stops a few pixels short of the price instead of running into it.
            const std::string price = label.substr(tab + 1);
            // For left 0, right 149 and a price 30 pixels wide, the name gets 150 - 30 - 4 = 116
            // pixels. The small font must already be selected, as it decides the price's width.
            const int room = right - (left + iconColumn) + 1 - dc.GetTextExtent(price).cx - kListGap;
            const std::string name = ShortenToWidth(dc, label.substr(0, tab), room);
            CDraw16::DrawText(&dc, fonts.small, left + iconColumn, y, name, text, 1, 0, plat::TA_LEFT);
            CDraw16::DrawText(&dc, fonts.small, right, y, price, text, 1, 0, plat::TA_RIGHT);
        }
        break;
    }
    // Also takes any style value not handled above.
    default: {
        // Centred inside the frame, right of the icon; a caption too wide
        // for the game font takes the small one, and is shortened only when
        // even that is too wide.
        const FramedText room = FramedTextRoom(*this, icon);
        const int textLeft = room.left, textRight = room.right, inner = room.inner;
        dc.SetTextBounds({textLeft, top, textRight, bottom + 1});
        plat::Font* font = smallText ? fonts.small : fonts.game;
        dc.SelectFont(font);
        // Catches a caption that is too wide even when ShareFramedFont was not run for this
        // button.
        if (dc.GetTextExtent(label).cx > inner) {
            font = fonts.small;
            dc.SelectFont(font);
        }
        const std::string shown = ShortenToWidth(dc, label, inner);
        // Centred on the line the font really takes (the game font's is
        // taller than its size), never above the button's top.
        const int measured = dc.GetTextExtent(shown).cy;
        // A measured height of 0 falls back to a nominal 14 or 12 pixels. With h 24 and a measured
        // height of 18 the text starts 3 pixels below top; with h 16 the negative offset is raised
        // to 0.
        const int lineHeight = measured > 0 ? measured : (font == fonts.game ? 14 : 12);
        const int y = top + std::max(0, (h - lineHeight) / 2);
        CDraw16::DrawText(&dc, font, (textLeft + textRight) / 2, y, shown, text, 1, 0, plat::TA_CENTER);
        break;
    }
    }
}
