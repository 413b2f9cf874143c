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

    // While there are more items than rows, a scroll bar runs along the
    // right edge: an arrow box at each end scrolls one row, a click on the
    // track beside the thumb one page, and the thumb can be dragged.
    static constexpr int kScrollBarWidth = 12;
    bool HasScrollBar() const { return Count() > VisibleRows(); }
    // The first row shown, kept within the list.
    void SetTopIndex(int top);

protected:
    int VisibleRows() const;
    void EnsureVisible(int index);
    // The window without the scroll bar; the bar's track and thumb.
    plat::Rect ItemArea() const;
    plat::Rect Track() const;
    plat::Rect Thumb() const;
    std::vector<Item> m_items;
    std::vector<int> m_tabStops;
    int m_selection = -1;
    int m_top = 0;
    int m_itemHeight = 16;
    int m_dragOffset = -1;   // pointer below the thumb's top while dragged
};

class ComboBoxControl : public Window {
public:
    ComboBoxControl(Dialog* dialog, const ControlTemplate& tpl);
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
    // The rectangle of the open list in screen pixels.
    plat::Rect DropRect() const;
    static constexpr int kVisibleItems = 8;
    static constexpr int kRowHeight = 16;

    void OnLButtonDown(int x, int y, bool doubleClick) override;
    // The wheel scrolls the open list.
    void OnMouseWheel(int delta) override;
    void OnCaptureLost() override;
    void OnChar(std::string_view text) override;
    // Enter and Escape close an open list.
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
    void Close();
    size_t m_limit = 0;
    std::vector<ListBoxControl::Item> m_items;
    int m_selection = -1;
    bool m_dropped = false;
    int m_top = 0;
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
