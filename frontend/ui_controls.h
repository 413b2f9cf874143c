// The standard controls of the dialog toolkit, in the green-on-black look
// of the screens: "Static" (text or frame), "Button" (push button, check
// box, radio button, group frame), "Edit" (one line or several), "ListBox"
// (sorted, tab stops, item data, owner-drawn), "ComboBox" (a drop-down
// list) and "Slider" (a horizontal track bar).  They are registered under
// those class names before the first dialog is created.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/ui.h"

namespace ui {

// Colours of the skin.
constexpr uint32_t kGreen = Rgb(0, 255, 0);
constexpr uint32_t kMidGreen = Rgb(0, 128, 0);
constexpr uint32_t kDarkGreen = Rgb(0, 64, 0);

// Registers the standard classes (again after UnregisterWindowClass).
void RegisterStandardClasses();

// The beginning of `text` that fits in `room` pixels, with "..." after it
// when the whole text does not fit (only "..." cut down when nothing else
// fits).
std::string FitText(Painter& painter, std::string_view text, int room, plat::Font* font = nullptr);

// A vertical scroll bar along the right edge of a list's box (screen
// pixels) for `count` rows of which `rows` show from row `top`: an arrow box
// at each end scrolls one row, a click on the track beside the thumb one
// page, and the thumb can be dragged.
struct ScrollBar {
    static constexpr int kWidth = 12;
    plat::Rect box;
    int rows = 1, count = 0, top = 0;

    bool Needed() const { return count > rows; }
    // The whole bar, its track between the arrow boxes and the thumb.
    plat::Rect Bar() const;
    plat::Rect Track() const;
    plat::Rect Thumb() const;
    // A press at height y on the bar: the new first row.  A press on the
    // thumb starts a drag: *dragOffset becomes the pointer's distance below
    // the thumb's top (else it is left alone).
    int Press(int y, int* dragOffset) const;
    // The first row whose thumb position lies nearest the pointer at height
    // y while the thumb is dragged.
    int Drag(int y, int dragOffset) const;
    // A first row kept within the list.
    int Clamp(int first) const;
    void Paint(Painter& painter) const;
};

class StaticControl : public Window {
public:
    using Window::Window;
    bool TransparentToMouse() const override { return true; }
    bool TakesFocus() const override { return false; }
    void Paint(Painter& painter) override;
};

class ButtonControl : public Window {
public:
    using Window::Window;
    bool IsCheckBox() const { return (m_style & (kCheckBox | kRadio)) != 0; }
    bool Checked() const { return m_checked; }
    void SetCheck(bool checked);
    bool TransparentToMouse() const override { return (m_style & kGroupBox) != 0; }
    bool TakesFocus() const override { return !(m_style & kGroupBox) && Window::TakesFocus(); }
    void OnLButtonDown(int x, int y, bool doubleClick) override;
    void OnLButtonUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;
    bool OnKeyDown(int virtualKey, bool shift) override;
    void Paint(Painter& painter) override;

private:
    void Click();
    bool m_checked = false;
    bool m_pressed = false;
};

class EditControl : public Window {
public:
    EditControl(Dialog* dialog, const ControlTemplate& tpl);
    bool MultiLine() const { return (m_style & kMultiLine) != 0; }
    // Most characters kept (0: no limit).
    void SetLimit(size_t limit) { m_limit = limit; }
    size_t Caret() const { return m_caret; }
    void SetText(std::string_view text) override;
    bool WantsReturn() const override { return MultiLine(); }
    // A click puts the caret at the character nearest the pointer; Up and
    // Down move it a line, keeping its place across; the lines scroll to
    // keep it in view, and the wheel scrolls them.
    void OnLButtonDown(int x, int y, bool doubleClick) override;
    bool OnKeyDown(int virtualKey, bool shift) override;
    void OnChar(std::string_view text) override;
    void OnMouseWheel(int delta) override;
    void Paint(Painter& painter) override;
    // The first line drawn.
    int FirstLine() const { return m_firstLine; }

private:
    void Insert(std::string_view text);
    // The text as drawn: lines [start, end) after wrapping.
    std::vector<std::pair<size_t, size_t>> Lines(Painter& painter) const;
    int LineOf(const std::vector<std::pair<size_t, size_t>>& lines, size_t caret) const;
    size_t NearestIn(Painter& painter, const std::pair<size_t, size_t>& line, int x) const;
    int Rows() const;
    void KeepCaretInView(const std::vector<std::pair<size_t, size_t>>& lines);
    size_t m_caret = 0;
    size_t m_limit = 0;
    int m_firstLine = 0;
    bool m_scrollToCaret = false;   // the next paint brings the caret into view
};

class ListBoxControl : public Window {
public:
    struct Item {
        std::string text;
        uint32_t data = 0;
    };
    ListBoxControl(Dialog* dialog, const ControlTemplate& tpl);

    // Appends, or in a sorted list inserts before the first item that
    // compares greater; returns the index.
    int AddString(std::string_view text, uint32_t data = 0);
    int InsertString(int index, std::string_view text, uint32_t data = 0);
    bool DeleteString(int index);
    void ResetContent();
    int Count() const { return int(m_items.size()); }
    const Item& GetItem(int index) const { return m_items[size_t(index)]; }
    std::string GetText(int index) const;
    uint32_t GetItemData(int index) const;
    bool SetItemData(int index, uint32_t data);
    int GetCurSel() const { return m_selection; }
    // -1 clears the selection; false for an index out of range.
    bool SetCurSel(int index);
    int FindStringExact(std::string_view text) const;
    void SetTabStops(std::vector<int> pixels) { m_tabStops = std::move(pixels); }
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int pixels) { m_itemHeight = pixels > 0 ? pixels : 1; }
    int TopIndex() const { return m_top; }
    int ItemAtPoint(int x, int y) const;

    // Owner-drawn lists: the order of two items (negative, 0, positive) and
    // the drawing of one item.  `selected` and the action flags as the
    // window system passes them.
    virtual int CompareItem(const Item& a, const Item& b) const;
    enum : unsigned { kDrawEntire = 1, kDrawSelect = 2 };
    virtual void DrawItem(Painter& painter, const plat::Rect& rect, const Item& item, bool selected,
                          unsigned action);

    void OnLButtonDown(int x, int y, bool doubleClick) override;
    void OnMouseMove(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnCaptureLost() override { m_dragOffset = -1; }
    void OnMouseWheel(int delta) override;
    bool OnKeyDown(int virtualKey, bool shift) override;
    void Paint(Painter& painter) override;

    // While there are more items than rows, a scroll bar (ScrollBar) runs
    // along the right edge.
    static constexpr int kScrollBarWidth = ScrollBar::kWidth;
    bool HasScrollBar() const { return Count() > VisibleRows(); }
    // The first row shown, kept within the list.
    void SetTopIndex(int top);

protected:
    int VisibleRows() const;
    void EnsureVisible(int index);
    // The window without the scroll bar; the bar.
    plat::Rect ItemArea() const;
    ScrollBar Bar() const;
    std::vector<Item> m_items;
    std::vector<int> m_tabStops;
    int m_selection = -1;
    int m_top = 0;
    int m_itemHeight = 16;
    int m_dragOffset = -1;   // pointer below the thumb's top while dragged
};

// A drop-down list.  While its list is open it holds the mouse and the keys
// of its dialog, whatever lies under the list: the row under the pointer is
// highlighted, a click on a row picks it when the button comes up, a press
// anywhere else only closes the list (its release reaches nothing), the
// wheel and a scroll bar (when there are more entries than rows) scroll it,
// Up and Down move the highlight and the choice, Enter takes the highlighted
// row, and Escape and Tab close the list.
class ComboBoxControl : public Window {
public:
    ComboBoxControl(Dialog* dialog, const ControlTemplate& tpl);
    // Appends, or in a sorted combo inserts before the first entry that
    // sorts after it; the chosen entry stays chosen.  Returns the index.
    int AddString(std::string_view text, uint32_t data = 0);
    void ResetContent();
    int Count() const { return int(m_items.size()); }
    std::string GetText(int index) const;
    uint32_t GetItemData(int index) const;
    int GetCurSel() const { return m_selection; }
    bool SetCurSel(int index);
    bool Dropped() const { return m_dropped; }
    // With kEditable: the edit field's text (typed, or the chosen entry's)
    // is the window text; typing notifies kCbnEditChange.
    bool Editable() const { return (m_style & kEditable) != 0; }
    void SetText(std::string_view text) override;
    // Most characters the edit field keeps (0: no limit).
    void SetLimit(size_t limit) { m_limit = limit; }
    static constexpr int kArrowWidth = 18;
    // The rectangle of the open list in screen pixels: under the box, or
    // above it when it would leave the screen below.
    plat::Rect DropRect() const;
    static constexpr int kVisibleItems = 8;
    static constexpr int kRowHeight = 16;
    // The open list's highlighted row (-1: none) and first row shown; the
    // row at a screen point (-1: none, or on the scroll bar).
    int HotIndex() const { return m_hot; }
    int TopIndex() const { return m_top; }
    bool HasScrollBar() const { return Count() > kVisibleItems; }
    int RowAt(int x, int y) const;
    // The rectangle of an open list's row in view, in screen pixels.
    plat::Rect RowRect(int index) const;

    void OnLButtonDown(int x, int y, bool doubleClick) override;
    void OnLButtonUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;
    // The wheel scrolls the open list.
    void OnMouseWheel(int delta) override;
    void OnCaptureLost() override;
    void OnChar(std::string_view text) override;
    bool OnKeyDown(int virtualKey, bool shift) override;
    void Paint(Painter& painter) override;
    // The open list, drawn by the dialog over every other control.
    plat::Rect PopupRect() const override;
    void PaintPopup(Painter& painter) override;
    // With kOwnerDraw the chosen entry in the field and the rows of the
    // open list are drawn by this instead of as text.
    virtual void DrawItem(Painter& /*painter*/, const plat::Rect& /*rect*/, const ListBoxControl::Item& /*item*/,
                          bool /*selected*/) {}

private:
    void Open();
    // Hides the list and tells the dialog; the mouse is still held.
    void HideList();
    // Hides the list and lets the mouse go.
    void Close();
    // Chooses an entry and closes the list.
    void Pick(int index);
    void ScrollTo(int top);
    ScrollBar Bar() const;
    size_t m_limit = 0;
    std::vector<ListBoxControl::Item> m_items;
    int m_selection = -1;
    bool m_dropped = false;
    int m_top = 0;
    int m_hot = -1;
    bool m_opening = false;      // the press that opened the list is still down
    bool m_rowPressed = false;   // a press on a row: it is picked on release
    bool m_eatRelease = false;   // a press closed the list: its release goes nowhere
    int m_dragOffset = -1;       // the thumb is dragged
};

class SliderControl : public Window {
public:
    SliderControl(Dialog* dialog, const ControlTemplate& tpl);
    void SetRange(int low, int high);
    int Low() const { return m_low; }
    int High() const { return m_high; }
    int GetPos() const { return m_pos; }
    // Clamped to the range.
    void SetPos(int pos);
    // The thumb's centre for a position, in screen pixels.
    int ThumbX(int pos) const;

    void OnLButtonDown(int x, int y, bool doubleClick) override;
    void OnMouseMove(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    bool OnKeyDown(int virtualKey, bool shift) override;
    void Paint(Painter& painter) override;

private:
    int PosAt(int x) const;
    void Track(int x);
    int m_low = 0, m_high = 100, m_pos = 0;
    bool m_dragging = false;
};

}  // namespace ui
