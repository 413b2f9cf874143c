// A button that is not a window: a rectangle with a caption, drawn with the
// 16-bit drawing context into a panel picture (the battle's control panel,
// the editor's and the campaign screen's panels) and hit-tested by whoever
// owns it.  A caption starting with '>', '@' or '^' gets an icon at its left
// (a right-pointing triangle, a diamond, an up-pointing triangle) instead of
// that character.
#pragma once

#include <cstdint>
#include <string>

namespace plat {
class DC;
class Font;
class Surface;
}

// `text` when it fits in `room` pixels in the DC's font; else its longest
// run of whole words that fits with "..." after it, so that no word is
// shown cut; a first word too long on its own is cut by letters.
std::string ShortenToWidth(plat::DC& dc, const std::string& text, int room);

// The fonts the buttons write with; null selects the default font.
struct TextButtonFonts {
    plat::Font* game = nullptr;    // framed buttons and text boxes
    plat::Font* small = nullptr;   // list lines
};

class CTextButton {
public:
    enum State { kNormal = 0, kPressed = 1, kHighlighted = 2, kPassive = 3 };
    enum Style { kFramed = 1, kSliderCell = 2, kListLine = 3, kTextBox = 4 };

    // Rectangle in panel coordinates; the right and bottom edges belong to
    // the button.
    int left = 0, top = 0, right = 0, bottom = 0;
    int state = kNormal;
    int style = kFramed;
    std::string caption;
    uint32_t colour = 0x0000FF00;   // 0x00BBGGRR: text or cell colour (green)
    int visible = 1;
    // Framed: the caption in the small font (ShareFramedFont).
    int smallText = 0;

    void SetCaption(const std::string& text) { caption = text; }
    // The caption becomes the string-table text `id` (empty when it has none).
    void SetLabel(unsigned id);
    void SetState(int s) { state = s; }
    int GetState() const { return state; }
    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }

    // 1 when (x, y) lies in the rectangle, edges included, and the button is
    // visible; else 0.
    int HitTest(int x, int y) const;
    // Draws the button into `target` (a 16-bit surface, not locked by the
    // caller) when visible; with the application's fonts unless given.
    void Draw(plat::Surface* target) const;
    void Draw(plat::Surface* target, const TextButtonFonts& fonts) const;
};

// The visible framed buttons among `buttons` are written in one font: the
// small one (smallText) when a caption of theirs is too wide for the game
// font, so that no button stands out in a smaller font than the ones beside
// it; else the game font.
void ShareFramedFont(CTextButton* buttons, int count, plat::Surface* target, const TextButtonFonts& fonts);
// The same with the application's fonts.
void ShareFramedFont(CTextButton* buttons, int count, plat::Surface* target);
