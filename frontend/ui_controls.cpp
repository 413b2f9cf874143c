/*
 * Draws the standard dialog controls and turns mouse and key input into state changes and
 * notifications. Handlers receive screen pixels, update the control's own fields, mark it for
 * repainting and call Notify where the user changed something; a later Paint reads those fields.
 * Setters for a check mark, selection or slider position change state without notifying, so a
 * dialog can fill its controls without hearing its own changes. Drags hold the mouse capture from
 * press to release, and an open drop-down holds it while it is open. List boxes and drop-downs
 * share ScrollBar, a small value rebuilt from the current geometry for each use, whose results the
 * control must store itself.
 */
#include "frontend/ui_controls.h"

#include <algorithm>

#include "platform/keys.h"
#include "platform/text.h"

namespace ui {

namespace {

// Gives a factory for any control class that can be built from a dialog and a template line. The
// lambda captures nothing, so the result can be stored for as long as the class stays registered.
template <class T>
WindowFactory Factory()
{
    return [](Dialog* d, const ControlTemplate& t) -> std::unique_ptr<Window> { return std::make_unique<T>(d, t); };
}

// Left and top are inside, right and bottom are not, so of two touching rectangles only one claims
// a shared edge pixel. An empty rectangle contains nothing.
bool Inside(const plat::Rect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Text with '\t' moved to the next tab stop (pixels from `x`); without tab
// stops a tab is a few spaces wide.
void TabbedText(Painter& painter, int x, int y, std::string_view text, uint32_t colour,
                const std::vector<int>& stops)
{
    // Stops are tried in order and never revisited: one that the text has already passed is
    // skipped for good. With stops 50 and 100 and a first part 60 pixels wide, 50 is dropped and
    // the next part starts at x + 100.
    int column = 0;
    size_t start = 0;
    int pen = x;
    while (start <= text.size()) {
        const size_t tab = text.find('\t', start);
        const std::string_view part = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        pen += painter.Text(pen, y, part, colour);
        if (tab == std::string_view::npos) break;
        // The fallback once no stop is left, 24 pixels past the end of the part just drawn, so
        // columns no longer line up from here on.
        int next = pen - x + 24;
        while (column < int(stops.size())) {
            if (stops[size_t(column)] > pen - x) {
                next = stops[size_t(column)];
                ++column;
                break;
            }
            ++column;
        }
        pen = x + next;
        start = tab + 1;
    }
}

}  // namespace

// Shortens text to a pixel width. Text that fits is returned unchanged; otherwise characters are
// dropped from the end until the rest plus three dots fits. With 8-pixel glyphs and 60 pixels of
// room, "Commander" becomes "Comm...", seven glyphs or 56 pixels. Removing one byte at a time is
// right because the text is in a single-byte code page.
std::string FitText(Painter& painter, std::string_view text, int room, plat::Font* font)
{
    if (painter.TextWidth(text, font) <= room) return std::string(text);
    constexpr std::string_view more = "...";
    std::string head(text);
    while (!head.empty() && painter.TextWidth(head + std::string(more), font) > room) head.pop_back();
    while (!head.empty() && head.back() == ' ') head.pop_back();
    // When not even one character fits beside the dots, as many dots as the room allows are
    // returned, which may be none.
    if (!head.empty()) return head + std::string(more);
    std::string dots(more);
    while (!dots.empty() && painter.TextWidth(dots, font) > room) dots.pop_back();
    return dots;
}

// ---- scroll bar ---------------------------------------------------------------

plat::Rect ScrollBar::Bar() const { return {box.right - kWidth, box.top, box.right, box.bottom}; }

// The strip the thumb moves in: the bar without its two square arrow boxes, each kWidth high.
plat::Rect ScrollBar::Track() const
{
    return {box.right - kWidth, box.top + kWidth, box.right, box.bottom - kWidth};
}

// Works out the thumb from the share of rows shown and the share of hidden rows above. For a track
// 100 pixels high, 40 items, 10 rows and top 15, the height is 25, 30 rows are hidden, and the
// thumb starts 75 * 15 / 30 = 37 pixels down.
plat::Rect ScrollBar::Thumb() const
{
    const plat::Rect t = Track();
    // At least 1, because it is a divisor below. When all the rows fit, the thumb simply fills the
    // track.
    const int hidden = std::max(1, count - rows);
    // Six pixels is the smallest thumb that is still easy to grab; taking the smaller of 6 and the
    // track height keeps the lower bound from exceeding the upper one on a very short track.
    const int height = std::clamp(t.Height() * rows / std::max(1, count), std::min(6, t.Height()), t.Height());
    const int at = t.top + (t.Height() - height) * std::clamp(top, 0, hidden) / hidden;
    return {t.left, at, t.right, at + height};
}

// The last valid first row is the one that still fills the page, count - rows, or 0 when
// everything fits.
int ScrollBar::Clamp(int first) const { return std::clamp(first, 0, std::max(0, count - rows)); }

// Returns the first row a press at y leads to, without changing the bar. The arrow boxes move one
// row and the track beside the thumb moves a page. Only a hit on the thumb writes dragOffset, so
// the caller must keep it negative beforehand to tell a drag from a step.
int ScrollBar::Press(int y, int* dragOffset) const
{
    const plat::Rect thumb = Thumb();
    if (y < box.top + kWidth) return Clamp(top - 1);
    if (y >= box.bottom - kWidth) return Clamp(top + 1);
    if (y < thumb.top) return Clamp(top - rows);
    if (y >= thumb.bottom) return Clamp(top + rows);
    *dragOffset = y - thumb.top;
    return top;
}

// The inverse of Thumb: dragOffset keeps the grabbed spot of the thumb under the pointer, and half
// the travel is added to round to the nearest row. With 75 pixels of travel, 30 hidden rows and
// the thumb's top dragged 40 pixels down, the result is (1200 + 37) / 75 = 16.
int ScrollBar::Drag(int y, int dragOffset) const
{
    const plat::Rect t = Track(), thumb = Thumb();
    const int travel = t.Height() - thumb.Height(), hidden = count - rows;
    // With no travel or no hidden rows there is nothing to scroll, and the division below must not
    // see a zero.
    if (travel <= 0 || hidden <= 0) return top;
    const int at = std::clamp(y - dragOffset - t.top, 0, travel);
    return Clamp((at * hidden + travel / 2) / travel);
}

void ScrollBar::Paint(Painter& painter) const
{
    // Arrow boxes, track and thumb.
    const plat::Rect r = box;
    const int left = r.right - kWidth, mid = left + kWidth / 2;
    painter.Rectangle(left, r.top, r.right, r.bottom, kMidGreen, 0);
    painter.Rectangle(left, r.top, r.right, r.top + kWidth, kMidGreen, 0);
    painter.Rectangle(left, r.bottom - kWidth, r.right, r.bottom, kMidGreen, 0);
    // The bottom edge is exclusive, so bottom - 4 lies three pixels above the last row of the bar
    // and mirrors top + 3.
    const int up = r.top + 3, down = r.bottom - 4;
    painter.Polygon({mid, up, left + 3, up + 5, r.right - 4, up + 5}, kGreen, kGreen);
    painter.Polygon({mid, down, left + 3, down - 5, r.right - 4, down - 5}, kGreen, kGreen);
    const plat::Rect thumb = Thumb();
    // The thumb is drawn slightly smaller than Thumb() so that the track's frame stays visible
    // around it; Press and Drag work with the full rectangle.
    painter.Rectangle(thumb.left + 2, thumb.top + 1, thumb.right - 2, thumb.bottom - 1, kGreen, kMidGreen);
}

// Must run before a dialog whose template uses these names. ButtonControl::Click casts siblings of
// class "Button" to ButtonControl, so whatever is registered under that name has to be one.
void RegisterStandardClasses()
{
    RegisterWindowClass("Static", Factory<StaticControl>());
    RegisterWindowClass("Button", Factory<ButtonControl>());
    RegisterWindowClass("Edit", Factory<EditControl>());
    RegisterWindowClass("ListBox", Factory<ListBoxControl>());
    RegisterWindowClass("ComboBox", Factory<ComboBoxControl>());
    RegisterWindowClass("Slider", Factory<SliderControl>());
}

// ---- static -----------------------------------------------------------------

void StaticControl::Paint(Painter& painter)
{
    const plat::Rect r = WindowRect();
    // The frame style wins over the text: a control that has both draws only the frame.
    if (m_style & kFrame) {
        painter.Frame(r, kMidGreen);
        return;
    }
    if (m_text.empty()) return;
    // Lines split at '\n', top-aligned.
    int y = r.top;
    size_t start = 0;
    while (start <= m_text.size()) {
        const size_t nl = m_text.find('\n', start);
        const std::string_view line =
            std::string_view(m_text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (m_style & kCentre)
            painter.Text((r.left + r.right) / 2, y, line, kGreen, plat::TA_CENTER);
        else if (m_style & kRight)
            painter.Text(r.right, y, line, kGreen, plat::TA_RIGHT);
        else
            painter.Text(r.left, y, line, kGreen);
        // Lines are a fixed 16 pixels apart and are not wrapped. Nothing here compares y with the
        // bottom edge; the painter's clip cuts what runs over.
        y += 16;
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

// ---- button -------------------------------------------------------------------

void ButtonControl::SetCheck(bool checked)
{
    // Does not notify, which lets Click update a whole radio group and still send a single
    // notification.
    if (m_checked == checked) return;
    m_checked = checked;
    Invalidate();
}

// Brings the check state up to date first and notifies last, so the dialog's handler already reads
// the new state. Both the mouse and the space bar end here.
void ButtonControl::Click()
{
    if (m_style & kCheckBox) {
        SetCheck(!m_checked);
    } else if (m_style & kRadio) {
        // Radio buttons between group boxes form one group.
        const auto& children = m_dialog->Children();
        // The group is the unbroken run of radio buttons around this one in the child list, so the
        // order of creation decides it and any other control ends it. For group box, radio A,
        // radio B, group box, radio C, a click on B clears A and leaves C alone.
        auto self = std::find_if(children.begin(), children.end(), [this](const auto& w) { return w.get() == this; });
        auto begin = self, end = self;
        // The class name is checked as well as the style because the loop below casts each member
        // of the run to ButtonControl.
        auto isRadio = [](const std::unique_ptr<Window>& w) {
            return w->ClassName() == "Button" && (w->Style() & kRadio);
        };
        while (begin != children.begin() && isRadio(*(begin - 1))) --begin;
        while (end != children.end() && isRadio(*end)) ++end;
        // Clicking a radio button that is already set leaves it set, and the dialog is still
        // notified.
        for (auto it = begin; it != end; ++it)
            static_cast<ButtonControl*>(it->get())->SetCheck(it->get() == this);
    }
    Notify(kBnClicked);
}

// Taking the capture makes the release arrive here even when the pointer has left the button by
// then; OnLButtonUp decides whether it counts as a click.
void ButtonControl::OnLButtonDown(int, int, bool)
{
    m_pressed = true;
    m_dialog->SetCapture(this);
    Invalidate();
}

void ButtonControl::OnMouseMove(int x, int y)
{
    if (!m_pressed) return;
    const bool inside = Inside(WindowRect(), x, y);
    if (!inside) Invalidate();
}

void ButtonControl::OnLButtonUp(int x, int y)
{
    // The pressed state and the capture are cleared before Click, because its notification may run
    // a handler that opens another dialog, which must not find the mouse still held by this
    // button.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (m_dialog->Capture() == this) m_dialog->ReleaseCapture();
    Invalidate();
    if (wasPressed && Inside(WindowRect(), x, y)) Click();
}

// Space clicks at once on key down, without the pressed look. Any other key is reported as unused,
// which leaves Enter to the dialog.
bool ButtonControl::OnKeyDown(int virtualKey, bool)
{
    if (virtualKey != plat::VK_SPACE) return false;
    Click();
    return true;
}

void ButtonControl::Paint(Painter& painter)
{
    const plat::Rect r = WindowRect();
    const bool focused = m_dialog->Focus() == this;
    const uint32_t text = m_enabled ? kGreen : kMidGreen;
    if (m_style & kGroupBox) {
        // The frame starts 7 pixels down so that its top edge runs through the middle of the
        // 16-pixel caption line.
        painter.Frame({r.left, r.top + 7, r.right, r.bottom}, kMidGreen);
        if (!m_text.empty()) {
            const int w = painter.TextWidth(m_text);
            // Blanks the frame behind the caption with two pixels to spare on either side: the
            // text covers left + 8 to left + 8 + w, the fill left + 6 to left + 10 + w.
            painter.Fill({r.left + 6, r.top, r.left + 10 + w, r.top + 16}, 0);
            painter.Text(r.left + 8, r.top, m_text, text);
        }
        return;
    }
    if (IsCheckBox()) {
        // The box is 12 pixels square, or less in a lower control, and is centred vertically: in a
        // control 20 pixels high it starts 4 pixels down.
        const int box = std::min(12, r.Height());
        const int top = r.top + (r.Height() - box) / 2;
        painter.Rectangle(r.left, top, r.left + box, top + box, focused ? kGreen : kMidGreen, 0);
        if (m_checked) painter.Fill({r.left + 3, top + 3, r.left + box - 3, top + box - 3}, kGreen);
        painter.Text(r.left + box + 4, r.top + (r.Height() - 16) / 2, m_text, text);
        return;
    }
    // The default push button keeps the bright outline even while another control has the focus.
    painter.Rectangle(r.left, r.top, r.right, r.bottom, focused || (m_style & kDefPush) ? kGreen : kMidGreen,
                      m_pressed ? kMidGreen : 0);
    painter.Text((r.left + r.right) / 2, r.top + (r.Height() - 16) / 2, m_text, m_pressed ? Rgb(255, 255, 0) : text,
                 plat::TA_CENTER);
}

// ---- edit -----------------------------------------------------------------------

EditControl::EditControl(Dialog* dialog, const ControlTemplate& tpl) : Window(dialog, tpl)
{
    // The caret is a byte offset into m_text, from 0 to its size, and stands before the character
    // at that offset. Code that shortens the text has to move the caret along with it.
    m_caret = m_text.size();
}

void EditControl::SetText(std::string_view text)
{
    // A limit of 0 means no limit. The caret then goes to the end of the new text, so an offset
    // from a longer old text cannot survive.
    Window::SetText(m_limit ? text.substr(0, m_limit) : text);
    m_caret = m_text.size();
}

// Typed characters and the Enter key of a multi-line field both come through here. Line breaks the
// field cannot hold are dropped, and the dialog is notified once for the whole insertion, or not
// at all when nothing was added.
void EditControl::Insert(std::string_view text)
{
    if (m_style & kReadOnly) return;
    std::string add;
    for (char c : text) {
        if (c == '\n' && !MultiLine()) continue;
        if (c == '\r') continue;
        // Counts the characters already accepted in this call too: with a limit of 5 and "abc" in
        // the field, "defg" adds only "de".
        if (m_limit && m_text.size() + add.size() >= m_limit) break;
        add += c;
    }
    if (add.empty()) return;
    m_text.insert(m_caret, add);
    m_caret += add.size();
    m_scrollToCaret = true;
    Invalidate();
    Notify(kEnChange);
}

void EditControl::OnChar(std::string_view text) { Insert(text); }

std::vector<std::pair<size_t, size_t>> EditControl::Lines(Painter& painter) const
{
    // Three pixels of margin on each side, matching the left + 3 at which Paint starts each line.
    const int width = WindowRect().Width() - 6;
    // Visual lines [start, end): paragraphs end at '\n' (a '\r' before it
    // is not drawn); several lines wrap at the last blank that fits, a word
    // wider than the box at the last character that fits.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    while (true) {
        // A single-line field is never split. The result holds at least one line, even for empty
        // text, where it is {0, 0}.
        const size_t nl = MultiLine() ? m_text.find('\n', start) : std::string::npos;
        size_t end = nl == std::string::npos ? m_text.size() : nl;
        size_t para = start;
        const size_t paraEnd = end > para && m_text[end - 1] == '\r' ? end - 1 : end;
        while (MultiLine() && para < paraEnd &&
               painter.TextWidth(std::string_view(m_text).substr(para, paraEnd - para)) > width) {
            size_t cut = paraEnd;
            while (cut > para + 1 && painter.TextWidth(std::string_view(m_text).substr(para, cut - para)) > width) --cut;
            // The search starts at cut itself, so a blank just after the last fitting character
            // counts and the word before it stays whole. With 8-pixel glyphs and a width of 60,
            // "hello world" gives cut 7 and blank 5, hence the lines [0, 5) and [6, 11).
            const size_t blank = m_text.rfind(' ', cut);
            const size_t brk = blank != std::string::npos && blank > para ? blank : cut;
            lines.push_back({para, brk});
            // The blank at the break belongs to neither line. Since brk is always beyond para,
            // each round moves forward, even in a box narrower than one character.
            para = brk < paraEnd && m_text[brk] == ' ' ? brk + 1 : brk;
        }
        lines.push_back({para, paraEnd});
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// The line holding the caret: the first whose end it does not pass (a caret
// at a wrap point belongs to the next line).
int EditControl::LineOf(const std::vector<std::pair<size_t, size_t>>& lines, size_t caret) const
{
    // A caret at the end of a line belongs to it only if the next line starts later. After a break
    // at a blank, as in [0, 5) and [6, 11), offset 5 is on the first line; after a break inside a
    // word, as in [0, 7) and [7, 11), offset 7 is on the second.
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto [a, b] = lines[i];
        if (caret >= a && (caret < b || (caret == b && (i + 1 == lines.size() || lines[i + 1].first > b))))
            return int(i);
    }
    return int(lines.size()) - 1;
}

// Measures every prefix of the line and returns the offset in m_text of the character gap closest
// to x, a distance from the line's start. With 8-pixel glyphs, x = 13 gives the gap at 16; x = 12
// is a tie, which the earlier gap at 8 wins.
size_t EditControl::NearestIn(Painter& painter, const std::pair<size_t, size_t>& line, int x) const
{
    const std::string_view text = std::string_view(m_text).substr(line.first, line.second - line.first);
    size_t best = 0;
    int bestDistance = std::abs(x);
    for (size_t k = 1; k <= text.size(); ++k) {
        const int d = std::abs(painter.TextWidth(text.substr(0, k)) - x);
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return line.first + best;
}

// Whole 16-pixel rows inside the frame, and at least one: a height of 50 gives 48 / 16 = 3.
int EditControl::Rows() const { return std::max(1, (WindowRect().Height() - 2) / 16); }

void EditControl::KeepCaretInView(const std::vector<std::pair<size_t, size_t>>& lines)
{
    const int line = LineOf(lines, m_caret);
    if (line < m_firstLine) m_firstLine = line;
    else if (line >= m_firstLine + Rows()) m_firstLine = line - Rows() + 1;
    m_firstLine = std::clamp(m_firstLine, 0, std::max(0, int(lines.size()) - Rows()));
}

void EditControl::OnLButtonDown(int x, int y, bool)
{
    // The caret goes to the end of the text unless a line is found under the pointer, so a click
    // below the last line lands there too.
    m_caret = m_text.size();
    if (plat::Surface* surface = ScreenSurface()) {
        // The empty clip is harmless: this painter only measures text. The offsets 2 and 3 below
        // undo the margins Paint adds.
        Painter measure(surface, {0, 0, 0, 0});
        const std::vector<std::pair<size_t, size_t>> lines = Lines(measure);
        const plat::Rect r = WindowRect();
        const int line = m_firstLine + (y - r.top - 2) / 16;
        if (line >= 0 && line < int(lines.size())) m_caret = NearestIn(measure, lines[size_t(line)], x - r.left - 3);
    }
    Invalidate();
}

void EditControl::OnMouseWheel(int delta)
{
    if (!MultiLine()) return;
    // Only the upper end is limited here, because counting lines needs a painter; Paint limits the
    // other end. m_scrollToCaret is left alone, so the view may move away from the caret.
    m_firstLine = std::max(0, m_firstLine - delta);
    Invalidate();
}

// Cases that break share the tail, which asks Paint to bring the caret into view and repaints. An
// early true means the key was used up without that, and false hands it back as unused.
bool EditControl::OnKeyDown(int vk, bool)
{
    switch (vk) {
    case plat::VK_LEFT:
        if (m_caret > 0) --m_caret;
        break;
    case plat::VK_RIGHT:
        if (m_caret < m_text.size()) ++m_caret;
        break;
    case plat::VK_UP:
    case plat::VK_DOWN: {
        plat::Surface* surface = ScreenSurface();
        // A single-line field has no use for Up and Down and reports them as unused.
        if (!MultiLine() || !surface) return false;
        Painter measure(surface, {0, 0, 0, 0});
        const std::vector<std::pair<size_t, size_t>> lines = Lines(measure);
        const int line = LineOf(lines, m_caret), to = line + (vk == plat::VK_UP ? -1 : 1);
        if (to < 0 || to >= int(lines.size())) return true;
        const auto& from = lines[size_t(line)];
        // The horizontal position is carried over in pixels, not characters, because the glyphs
        // differ in width.
        const int x = measure.TextWidth(std::string_view(m_text).substr(from.first, m_caret - from.first));
        m_caret = NearestIn(measure, lines[size_t(to)], x);
        KeepCaretInView(lines);
        break;
    }
    case plat::VK_HOME:
        // Goes to the start of the paragraph, not of the wrapped line. When no newline is found,
        // npos + 1 wraps round to 0, the start of the text. In "ab\ncd" with the caret at 5, the
        // newline at 2 gives 3.
        m_caret = MultiLine() ? m_text.rfind('\n', m_caret ? m_caret - 1 : 0) + 1 : 0;
        if (MultiLine() && m_caret > 0 && m_text.rfind('\n', m_caret - 1) == std::string::npos) m_caret = 0;
        break;
    case plat::VK_END: {
        const size_t nl = MultiLine() ? m_text.find('\n', m_caret) : std::string::npos;
        m_caret = nl == std::string::npos ? m_text.size() : nl;
        break;
    }
    case plat::VK_BACK:
        // With nothing to delete the key still counts as used, but no change is reported.
        if (m_caret == 0 || (m_style & kReadOnly)) return true;
        m_text.erase(--m_caret, 1);
        Notify(kEnChange);
        break;
    case plat::VK_DELETE:
        if (m_caret >= m_text.size() || (m_style & kReadOnly)) return true;
        m_text.erase(m_caret, 1);
        Notify(kEnChange);
        break;
    case plat::VK_RETURN:
        // Returning false in a single-line field lets Enter reach the dialog as its IDOK command.
        // Insert does its own scrolling, repainting and notifying, hence the direct return.
        if (!MultiLine()) return false;
        Insert("\n");
        return true;
    default:
        return false;
    }
    m_scrollToCaret = true;
    Invalidate();
    return true;
}

void EditControl::Paint(Painter& painter)
{
    const plat::Rect r = WindowRect();
    const bool focused = m_dialog->Focus() == this;
    painter.Rectangle(r.left, r.top, r.right, r.bottom, focused ? kGreen : kMidGreen, 0);
    const uint32_t colour = m_enabled ? kGreen : kMidGreen;
    const std::vector<std::pair<size_t, size_t>> lines = Lines(painter);
    // Scrolling to the caret waits until now because wrapping needs text widths. It happens only
    // after typing or a caret key, so a view moved by the wheel stays where it is.
    if (m_scrollToCaret) KeepCaretInView(lines);
    m_scrollToCaret = false;
    m_firstLine = std::clamp(m_firstLine, 0, std::max(0, int(lines.size()) - Rows()));
    const int caretLine = LineOf(lines, m_caret);
    int y = r.top + 2;
    const int room = r.Width() - 6;
    for (size_t i = size_t(m_firstLine); i < lines.size(); ++i) {
        auto [a, b] = lines[i];
        // A line wider than the field shows the part with the caret while
        // it has the focus (its start moves right up to the caret, then its
        // end comes in), else its beginning.
        while (focused && a < b && a < m_caret && painter.TextWidth(std::string_view(m_text).substr(a, b - a)) > room) ++a;
        while (a < b && painter.TextWidth(std::string_view(m_text).substr(a, b - a)) > room) --b;
        const std::string_view line = std::string_view(m_text).substr(a, b - a);
        painter.Text(r.left + 3, y, line, colour);
        if (focused && int(i) == caretLine) {
            const int cx = r.left + 3 + painter.TextWidth(line.substr(0, std::min(m_caret, b) - a));
            painter.Fill({cx, y + 1, cx + 1, y + 15}, kGreen);
        }
        y += 16;
        // The test follows the drawing, so even a field too low for one row shows its first line.
        // A row may overhang the bottom by up to two pixels.
        if (y + 16 > r.bottom + 2) break;
    }
}

// ---- list box -----------------------------------------------------------------

ListBoxControl::ListBoxControl(Dialog* dialog, const ControlTemplate& tpl) : Window(dialog, tpl)
{
    // The template's text is not an entry of the list, so it is dropped.
    m_text.clear();
}

// Plain byte order, so capitals sort before small letters.
int ListBoxControl::CompareItem(const Item& a, const Item& b) const
{
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Returns where the item ended up, which in a sorted list need not be the end. An item equal to
// existing ones goes after them. Later insertions and deletions shift the index.
int ListBoxControl::AddString(std::string_view text, uint32_t data)
{
    Item item{std::string(text), data};
    size_t at = m_items.size();
    if (m_style & kSorted) {
        // A single pass from the top: the first item the new one sorts
        // before.  Nothing here needs the comparison to be a strict weak
        // ordering.
        for (size_t i = 0; i < m_items.size(); ++i)
            if (CompareItem(item, m_items[i]) < 0) {
                at = i;
                break;
            }
    }
    m_items.insert(m_items.begin() + long(at), std::move(item));
    // The selection follows its item: with item 2 selected, an insertion at 1 makes the selection
    // 3.
    if (m_selection >= int(at)) ++m_selection;
    Invalidate();
    return int(at);
}

int ListBoxControl::InsertString(int index, std::string_view text, uint32_t data)
{
    // A position out of range, -1 for example, appends. The sorted style is ignored here.
    if (index < 0 || index > Count()) index = Count();
    m_items.insert(m_items.begin() + index, Item{std::string(text), data});
    if (m_selection >= index) ++m_selection;
    Invalidate();
    return index;
}

bool ListBoxControl::DeleteString(int index)
{
    if (index < 0 || index >= Count()) return false;
    m_items.erase(m_items.begin() + index);
    // Deleting the selected item leaves nothing selected, and the dialog is not notified.
    if (m_selection == index) m_selection = -1;
    else if (m_selection > index) --m_selection;
    m_top = std::clamp(m_top, 0, std::max(0, Count() - 1));
    Invalidate();
    return true;
}

void ListBoxControl::ResetContent()
{
    m_items.clear();
    m_selection = -1;
    m_top = 0;
    Invalidate();
}

std::string ListBoxControl::GetText(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)].text : std::string();
}

uint32_t ListBoxControl::GetItemData(int index) const
{
    // A bad index gives 0, which looks the same as a stored 0.
    return index >= 0 && index < Count() ? m_items[size_t(index)].data : 0;
}

bool ListBoxControl::SetItemData(int index, uint32_t data)
{
    if (index < 0 || index >= Count()) return false;
    m_items[size_t(index)].data = data;
    return true;
}

bool ListBoxControl::SetCurSel(int index)
{
    // -1 is valid and clears the selection. The handlers that call this on the user's behalf send
    // the notification themselves.
    if (index < -1 || index >= Count()) return false;
    m_selection = index;
    if (index >= 0) EnsureVisible(index);
    Invalidate();
    return true;
}

int ListBoxControl::FindStringExact(std::string_view text) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].text == text) return i;
    return -1;
}

int ListBoxControl::VisibleRows() const { return std::max(1, m_rect.Height() / m_itemHeight); }

// Moves the list as little as possible: with 10 rows and top 0, showing item 12 makes the top 3.
void ListBoxControl::EnsureVisible(int index)
{
    if (index < m_top) m_top = index;
    else if (index >= m_top + VisibleRows()) m_top = index - VisibleRows() + 1;
}

// The scroll bar's strip and the empty space below the last item both give -1.
int ListBoxControl::ItemAtPoint(int x, int y) const
{
    const plat::Rect r = ItemArea();
    if (!Inside(r, x, y)) return -1;
    const int index = m_top + (y - r.top) / m_itemHeight;
    return index < Count() ? index : -1;
}

plat::Rect ListBoxControl::ItemArea() const
{
    plat::Rect r = WindowRect();
    if (HasScrollBar()) r.right -= kScrollBarWidth;
    return r;
}

ScrollBar ListBoxControl::Bar() const { return {WindowRect(), VisibleRows(), Count(), m_top}; }

void ListBoxControl::SetTopIndex(int top)
{
    const int clamped = std::clamp(top, 0, std::max(0, Count() - VisibleRows()));
    if (clamped == m_top) return;
    m_top = clamped;
    Invalidate();
}

void ListBoxControl::OnLButtonDown(int x, int y, bool doubleClick)
{
    const ScrollBar bar = Bar();
    // The bar comes first, so a press on it never reaches the items. Press sets m_dragOffset only
    // for the thumb; on the arrows and the track it stays negative, and no capture is taken.
    if (HasScrollBar() && Inside(bar.Bar(), x, y)) {
        SetTopIndex(bar.Press(y, &m_dragOffset));
        if (m_dragOffset >= 0) m_dialog->SetCapture(this);
        return;
    }
    const int index = ItemAtPoint(x, y);
    if (index < 0) return;
    // Compared before SetCurSel overwrites the old selection. A double click reports a selection
    // change first, so its handler finds the clicked item selected.
    const bool changed = index != m_selection;
    SetCurSel(index);
    if (changed) Notify(kLbnSelChange);
    if (doubleClick) Notify(kLbnDblClk);
}

void ListBoxControl::OnMouseMove(int, int y)
{
    if (m_dragOffset >= 0) SetTopIndex(Bar().Drag(y, m_dragOffset));
}

void ListBoxControl::OnLButtonUp(int, int)
{
    if (m_dragOffset < 0) return;
    m_dragOffset = -1;
    if (m_dialog->Capture() == this) m_dialog->ReleaseCapture();
}

void ListBoxControl::OnMouseWheel(int delta)
{
    SetTopIndex(m_top - delta);
}

bool ListBoxControl::OnKeyDown(int vk, bool)
{
    int index = m_selection;
    switch (vk) {
    case plat::VK_UP: index = std::max(0, index - 1); break;
    case plat::VK_DOWN: index = std::min(Count() - 1, index + 1); break;
    case plat::VK_HOME: index = 0; break;
    case plat::VK_END: index = Count() - 1; break;
    default: return false;
    }
    // In an empty list index may be 0 or -1 here, and neither names an item. With items but no
    // selection, Up and Down both choose the first one.
    if (Count() == 0) return true;
    if (index != m_selection) {
        SetCurSel(index);
        Notify(kLbnSelChange);
    }
    return true;
}

void ListBoxControl::DrawItem(Painter& painter, const plat::Rect& rect, const Item& item, bool selected, unsigned)
{
    if (selected) painter.Fill(rect, kDarkGreen);
    // Text with tab stops is not shortened with dots; the clip set in Paint cuts it.
    if (m_style & kUseTabStops)
        TabbedText(painter, rect.left + 2, rect.top, item.text, kGreen, m_tabStops);
    else
        painter.Text(rect.left + 2, rect.top, FitText(painter, item.text, rect.Width() - 4), kGreen);
}

void ListBoxControl::Paint(Painter& painter)
{
    const plat::Rect r = WindowRect();
    painter.Rectangle(r.left, r.top, r.right, r.bottom, m_dialog->Focus() == this ? kGreen : kMidGreen, 0);
    // Items may have been removed since the last painting, so the top is pulled back until the
    // last page is full.
    m_top = std::clamp(m_top, 0, std::max(0, Count() - VisibleRows()));
    const plat::Rect area = ItemArea();
    // Keeps the rows off the control's frame. The old clip has to return before the scroll bar is
    // drawn, as the bar lies outside this area.
    const plat::Rect old = painter.Narrow({area.left + 1, area.top + 1, area.right - 1, area.bottom - 1});
    for (int i = m_top; i < Count() && i < m_top + VisibleRows(); ++i) {
        const int y = r.top + (i - m_top) * m_itemHeight;
        DrawItem(painter, {area.left + 1, y + 1, area.right - 1, y + 1 + m_itemHeight}, m_items[size_t(i)],
                 i == m_selection, kDrawEntire | (i == m_selection ? unsigned(kDrawSelect) : 0u));
    }
    painter.SetClip(old);
    if (HasScrollBar()) Bar().Paint(painter);
}

// ---- combo box ----------------------------------------------------------------

ComboBoxControl::ComboBoxControl(Dialog* dialog, const ControlTemplate& tpl) : Window(dialog, tpl)
{
    m_text.clear();
}

int ComboBoxControl::AddString(std::string_view text, uint32_t data)
{
    ListBoxControl::Item item{std::string(text), data};
    size_t at = m_items.size();
    if (m_style & kSorted)
        for (size_t i = 0; i < m_items.size(); ++i)
            if (item.text < m_items[i].text) {
                at = i;
                break;
            }
    m_items.insert(m_items.begin() + long(at), std::move(item));
    // Both the selection and the highlighted row move along, so an insertion while the list is
    // open does not shift the highlight to another item.
    if (m_selection >= int(at)) ++m_selection;
    if (m_hot >= int(at)) ++m_hot;
    Invalidate();
    return int(at);
}

void ComboBoxControl::ResetContent()
{
    m_items.clear();
    m_selection = -1;
    // Closing an open list sends kCbnCloseUp. The text of an editable combo is not cleared here.
    Close();
    Invalidate();
}

std::string ComboBoxControl::GetText(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)].text : std::string();
}

uint32_t ComboBoxControl::GetItemData(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)].data : 0;
}

bool ComboBoxControl::SetCurSel(int index)
{
    if (index < -1 || index >= Count()) return false;
    // The text of an editable combo stays as it is; Pick and the arrow keys are what copy an
    // item's text into it.
    m_selection = index;
    Invalidate();
    return true;
}

plat::Rect ComboBoxControl::DropRect() const
{
    const plat::Rect r = WindowRect();
    const int height = std::min(Count(), kVisibleItems) * kRowHeight + 2;
    plat::Surface* screen = ScreenSurface();
    const int screenBottom = screen ? screen->Height() : 480;
    // The list opens upwards only if it would pass the bottom of the screen and fits above. For a
    // control from 440 to 460 on a 480-pixel screen, a list 82 high would end at 542, so it takes
    // 358 to 440. If neither side has room it goes below.
    if (r.bottom + height > screenBottom && r.top - height >= 0) return {r.left, r.top - height, r.right, r.top};
    return {r.left, r.bottom, r.right, r.bottom + height};
}

plat::Rect ComboBoxControl::PopupRect() const { return m_dropped ? DropRect() : plat::Rect{}; }

ScrollBar ComboBoxControl::Bar() const { return {DropRect(), kVisibleItems, Count(), m_top}; }

plat::Rect ComboBoxControl::RowRect(int index) const
{
    const plat::Rect d = DropRect();
    // The one pixel is the list's frame. RowAt does the reverse, so the two must change together.
    const int y = d.top + 1 + (index - m_top) * kRowHeight;
    return {d.left + 1, y, (HasScrollBar() ? d.right - ScrollBar::kWidth : d.right - 1), y + kRowHeight};
}

int ComboBoxControl::RowAt(int x, int y) const
{
    if (!m_dropped) return -1;
    const plat::Rect d = DropRect();
    const int right = HasScrollBar() ? d.right - ScrollBar::kWidth : d.right;
    if (x < d.left || x >= right || y < d.top + 1 || y >= d.bottom - 1) return -1;
    const int index = m_top + (y - d.top - 1) / kRowHeight;
    return index < Count() && index < m_top + kVisibleItems ? index : -1;
}

void ComboBoxControl::ScrollTo(int top)
{
    const int clamped = Bar().Clamp(top);
    if (clamped == m_top) return;
    m_top = clamped;
    m_dialog->Invalidate();
}

void ComboBoxControl::Open()
{
    m_dropped = true;
    m_hot = m_selection;
    // Puts the selected item near the middle. With eight visible items, selection 10 of 20 gives
    // top 6; with no selection the list starts at the top.
    m_top = std::clamp(m_selection - kVisibleItems / 2, 0, std::max(0, Count() - kVisibleItems));
    // The button that opened the list is still down: letting it go over an item picks that item,
    // so the user can press, drag and release in one movement.
    m_opening = true;
    m_rowPressed = m_eatRelease = false;
    m_dragOffset = -1;
    // With the capture held, presses outside the control arrive here too and can close the list.
    m_dialog->SetCapture(this);
    m_dialog->Invalidate();
    Notify(kCbnDropDown);
}

void ComboBoxControl::HideList()
{
    m_opening = m_rowPressed = false;
    m_dragOffset = -1;
    // Makes kCbnCloseUp go out once per opening. It also ends a second call that comes through
    // OnCaptureLost while Close gives up the capture.
    if (!m_dropped) return;
    m_dropped = false;
    m_hot = -1;
    m_dialog->Invalidate();
    // A list that hung out of its dialog left its picture on the dialogs
    // below: they are drawn again.
    const plat::Rect d = DropRect(), owner = m_dialog->WindowRect();
    if (d.left < owner.left || d.top < owner.top || d.right > owner.right || d.bottom > owner.bottom)
        for (Dialog* below : Dialog::Stack()) below->Invalidate();
    Notify(kCbnCloseUp);
}

void ComboBoxControl::Close()
{
    m_eatRelease = false;
    // The list is hidden before the capture is released, so that a loss of capture reported in
    // between finds nothing left to close.
    HideList();
    if (m_dialog->Capture() == this) m_dialog->ReleaseCapture();
}

void ComboBoxControl::OnCaptureLost()
{
    m_eatRelease = false;
    HideList();
}

void ComboBoxControl::Pick(int index)
{
    // In an editable combo, choosing the current item again counts as a change if the text was
    // edited: with "Red" selected and "Redd" typed, picking "Red" restores the text and notifies.
    const bool changed = index != m_selection || (Editable() && m_text != GetText(index));
    m_selection = index;
    if (Editable()) m_text = GetText(index);
    // The selection is stored before closing, so handlers of kCbnCloseUp and of the kCbnSelChange
    // that follows both see the new item.
    Close();
    if (changed) Notify(kCbnSelChange);
}

void ComboBoxControl::OnLButtonDown(int x, int y, bool)
{
    if (!m_dropped) {
        // An editable combo opens its list only from the arrow; elsewhere
        // the click puts the caret into the edit field.
        if (Editable() && x < WindowRect().right - kArrowWidth) {
            m_dialog->SetFocus(this);
            return;
        }
        if (Count() > 0) Open();
        return;
    }
    m_opening = false;
    const ScrollBar bar = Bar();
    if (HasScrollBar() && Inside(bar.Bar(), x, y)) {
        ScrollTo(bar.Press(y, &m_dragOffset));
        return;
    }
    const int row = RowAt(x, y);
    if (row >= 0) {
        m_hot = row;
        // The press only highlights the row; the release picks it, so the user can still slide to
        // another row.
        m_rowPressed = true;
        m_dialog->Invalidate();
        return;
    }
    // Elsewhere the press only closes the list; the mouse stays held until
    // the button comes up, so that nothing under the pointer takes the click.
    HideList();
    m_eatRelease = true;
}

void ComboBoxControl::OnLButtonUp(int x, int y)
{
    if (m_eatRelease) {
        m_eatRelease = false;
        if (m_dialog->Capture() == this) m_dialog->ReleaseCapture();
        return;
    }
    if (!m_dropped) return;
    // Letting go of the thumb ends the drag and leaves the list open.
    if (m_dragOffset >= 0) {
        m_dragOffset = -1;
        return;
    }
    // A row is picked by a click on it, or by dragging onto it from the
    // press that opened the list.
    const int row = RowAt(x, y);
    if ((m_rowPressed || m_opening) && row >= 0) {
        Pick(row);
        return;
    }
    // A release away from the rows, such as one on the field just after opening, keeps the list
    // open for a separate click on an item.
    m_rowPressed = m_opening = false;
}

void ComboBoxControl::OnMouseMove(int x, int y)
{
    if (!m_dropped) return;
    if (m_dragOffset >= 0) {
        ScrollTo(Bar().Drag(y, m_dragOffset));
        return;
    }
    const int row = RowAt(x, y);
    // When the pointer leaves the rows, the last highlighted one stays highlighted, so Enter can
    // still pick it.
    if (row >= 0 && row != m_hot) {
        m_hot = row;
        m_dialog->Invalidate();
    }
}

void ComboBoxControl::OnMouseWheel(int delta)
{
    // The wheel does nothing while the list is closed, so it cannot change the selection by
    // accident.
    if (m_dropped) ScrollTo(m_top - delta);
}

void ComboBoxControl::SetText(std::string_view text)
{
    Window::SetText(text.substr(0, m_limit ? m_limit : text.size()));
}

void ComboBoxControl::OnChar(std::string_view text)
{
    if (!Editable()) return;
    std::string add;
    for (char c : text)
        if (c != '\n' && c != '\r' && (!m_limit || m_text.size() + add.size() < m_limit)) add += c;
    if (add.empty()) return;
    // Typing adds to the end and Backspace removes from there; there is no movable caret as in
    // EditControl.
    m_text += add;
    Invalidate();
    Notify(kCbnEditChange);
}

bool ComboBoxControl::OnKeyDown(int vk, bool)
{
    // Handled before the open list's keys, so the text can be edited while the list is down.
    if (Editable() && vk == plat::VK_BACK) {
        if (!m_text.empty()) {
            m_text.pop_back();
            Invalidate();
            Notify(kCbnEditChange);
        }
        return true;
    }
    if (m_dropped) {
        if (vk == plat::VK_RETURN) {
            if (m_hot >= 0)
                Pick(m_hot);
            else
                Close();
            return true;
        }
        if (vk == plat::VK_ESCAPE || vk == plat::VK_TAB) {
            Close();
            return true;
        }
        // The open list owns the keys: the others go nowhere.
        if (vk != plat::VK_UP && vk != plat::VK_DOWN) return true;
    }
    // Up and Down stop at the first and the last entry.
    int index = m_dropped && m_hot >= 0 ? m_hot : m_selection;
    if (vk == plat::VK_UP) index = std::max(0, index - 1);
    else if (vk == plat::VK_DOWN) index = std::min(Count() - 1, index + 1);
    else return false;
    if (index < 0) return true;
    if (m_dropped) {
        m_hot = index;
        if (index < m_top) ScrollTo(index);
        else if (index >= m_top + kVisibleItems) ScrollTo(index - kVisibleItems + 1);
    }
    // Arrow keys select at once, even in an open list, instead of waiting for Enter. Escape
    // afterwards only closes the list and does not bring back the earlier selection.
    if (index != m_selection) {
        m_selection = index;
        if (Editable()) m_text = GetText(index);
        Invalidate();
        Notify(kCbnSelChange);
    } else {
        Invalidate();
    }
    return true;
}

void ComboBoxControl::Paint(Painter& painter)
{
    const plat::Rect r = WindowRect();
    painter.Rectangle(r.left, r.top, r.right, r.bottom, m_dialog->Focus() == this ? kGreen : kMidGreen, 0);
    painter.Polygon({r.right - 14, r.top + 6, r.right - 4, r.top + 6, r.right - 9, r.top + 12}, kGreen, kGreen);
    if ((m_style & kOwnerDraw) && m_selection >= 0) {
        const plat::Rect field{r.left + 2, r.top + 2, r.right - 17, r.bottom - 2};
        const plat::Rect whole = painter.Narrow(field);
        DrawItem(painter, field, m_items[size_t(m_selection)], false);
        painter.SetClip(whole);
        return;
    }
    // The text keeps left of the arrow: a typed text too long for the field
    // shows its end, where the caret is; a chosen item its beginning.
    std::string shown = Editable() ? m_text : GetText(m_selection);
    const int room = r.right - 17 - (r.left + 3);
    // Drops one character at a time and measures again, because the glyphs differ in width.
    while (!shown.empty() && painter.TextWidth(shown) > room) {
        if (Editable())
            shown.erase(0, 1);
        else
            shown.pop_back();
    }
    const plat::Rect whole = painter.Narrow({r.left + 1, r.top, r.right - 16, r.bottom});
    painter.Text(r.left + 3, r.top + (r.Height() - 16) / 2, shown, m_enabled ? kGreen : kMidGreen);
    painter.SetClip(whole);
    if (Editable() && m_dialog->Focus() == this && !m_dropped) {
        const int caret = r.left + 3 + painter.TextWidth(shown);
        painter.Line(caret, r.top + 3, caret, r.bottom - 4, kGreen);
    }
}

void ComboBoxControl::PaintPopup(Painter& painter)
{
    // The open list lies outside the control's rectangle, over the others;
    // the highlighted row is the one under the pointer (or the keys').
    const plat::Rect d = DropRect();
    painter.Rectangle(d.left, d.top, d.right, d.bottom, kGreen, 0);
    for (int i = m_top; i < Count() && i < m_top + kVisibleItems; ++i) {
        const plat::Rect row = RowRect(i);
        // Each row gets its own clip, so whatever is drawn for an item cannot reach the scroll bar
        // or the next row.
        const plat::Rect whole = painter.Narrow(row);
        if (m_style & kOwnerDraw) {
            DrawItem(painter, {row.left + 1, row.top + 1, row.right - 1, row.bottom - 1}, m_items[size_t(i)],
                     i == m_hot);
        } else {
            if (i == m_hot) painter.Fill(row, kDarkGreen);
            painter.Text(row.left + 2, row.top, FitText(painter, m_items[size_t(i)].text, row.Width() - 4), kGreen);
        }
        painter.SetClip(whole);
    }
    if (HasScrollBar()) Bar().Paint(painter);
}

// ---- slider ---------------------------------------------------------------------

SliderControl::SliderControl(Dialog* dialog, const ControlTemplate& tpl) : Window(dialog, tpl) {}

void SliderControl::SetRange(int low, int high)
{
    // The ends may come in either order. The position is moved into the new range without
    // notifying.
    m_low = std::min(low, high);
    m_high = std::max(low, high);
    m_pos = std::clamp(m_pos, m_low, m_high);
    Invalidate();
}

void SliderControl::SetPos(int pos)
{
    m_pos = std::clamp(pos, m_low, m_high);
    Invalidate();
}

int SliderControl::ThumbX(int pos) const
{
    const plat::Rect r = WindowRect();
    // An empty range would divide by zero; a span of 1 puts the thumb at the left end.
    const int span = std::max(1, m_high - m_low);
    // Five pixels are kept at the left and six at the right because Paint draws the thumb from x -
    // 4 to x + 5. A control 111 pixels wide has 100 of travel, so position 3 of 0 to 10 lies 30
    // pixels along.
    const int left = r.left + 5, width = std::max(1, r.Width() - 11);
    return left + (std::clamp(pos, m_low, m_high) - m_low) * width / span;
}

int SliderControl::PosAt(int x) const
{
    const plat::Rect r = WindowRect();
    const int left = r.left + 5, width = std::max(1, r.Width() - 11);
    const int span = m_high - m_low;
    const int offset = std::clamp(x - left, 0, width);
    // Half the width is added to round to the nearest position: with 100 pixels of travel and a
    // range of 0 to 10, an offset of 34 gives 390 / 100 = 3 and 35 gives 400 / 100 = 4.
    return m_low + (offset * span + width / 2) / width;
}

void SliderControl::Track(int x)
{
    const int pos = PosAt(x);
    // Pointer moves within the same step are silent, so the dialog hears of each new position
    // once.
    if (pos == m_pos) return;
    m_pos = pos;
    Invalidate();
    Notify(kSliderChanged);
}

void SliderControl::OnLButtonDown(int x, int, bool)
{
    m_dragging = true;
    m_dialog->SetCapture(this);
    // The thumb jumps to the pointer at once; the press need not hit it.
    Track(x);
}

void SliderControl::OnMouseMove(int x, int)
{
    if (m_dragging) Track(x);
}

void SliderControl::OnLButtonUp(int x, int)
{
    if (!m_dragging) return;
    // Takes in the release point as well, in case the pointer moved after the last move event.
    Track(x);
    m_dragging = false;
    if (m_dialog->Capture() == this) m_dialog->ReleaseCapture();
}

bool SliderControl::OnKeyDown(int vk, bool)
{
    int pos = m_pos;
    // Left and Down lower the value, Right and Up raise it. The page keys move a fifth of the
    // range, 20 for a range of 0 to 100, and the clamp below stops at the ends.
    if (vk == plat::VK_LEFT || vk == plat::VK_DOWN) --pos;
    else if (vk == plat::VK_RIGHT || vk == plat::VK_UP) ++pos;
    else if (vk == plat::VK_HOME) pos = m_low;
    else if (vk == plat::VK_END) pos = m_high;
    else if (vk == plat::VK_PRIOR) pos += (m_high - m_low) / 5;
    else if (vk == plat::VK_NEXT) pos -= (m_high - m_low) / 5;
    else return false;
    pos = std::clamp(pos, m_low, m_high);
    if (pos != m_pos) {
        m_pos = pos;
        Invalidate();
        Notify(kSliderChanged);
    }
    return true;
}

void SliderControl::Paint(Painter& painter)
{
    const plat::Rect r = WindowRect();
    const int mid = (r.top + r.bottom) / 2;
    // The groove covers the thumb's travel, with the same five-pixel margin as ThumbX.
    painter.Fill({r.left + 5, mid - 1, r.right - 5, mid + 1}, kMidGreen);
    const int x = ThumbX(m_pos);
    painter.Rectangle(x - 4, r.top + 1, x + 5, r.bottom - 1, m_dialog->Focus() == this ? kGreen : kMidGreen,
                      m_enabled ? kDarkGreen : 0);
}

}  // namespace ui
