// The dialog toolkit of the front end: windows, controls and modal dialogs
// drawn by the program itself over the 640 by 480 16-bit display.
//
// Every screen outside battle is a dialog made from a template table
// (control id, window class, text, rectangle in dialog units, style).  A
// dialog unit is two pixels each way when the dialog is created; the
// screens then rescale their children with the procedures of
// frontend/screen_skin.h.  Rectangles are in pixels relative to the
// dialog, right and bottom exclusive; WindowRect gives screen pixels.
//
// RunModal runs the dialog's own loop inside the caller's: events go to the
// innermost dialog (mouse capture first, then the control under the
// pointer, then the dialog itself), per-dialog timers fire on the tick
// count, clip completions queued with PostClipDone are delivered, and
// every dialog on the stack is repainted bottom to top whenever one of
// them changed.  EndDialog only marks the result: the loop ends after the
// handler that called it has returned.  While a child runs, only its owner
// is disabled.  Each pass of the loop sleeps a few milliseconds, so under a
// manual clock (tests) the loop runs on virtual time.
//
// Window classes are created by name; "FancyButton" and "PixButton" exist
// only once display set-up has registered them, and a template naming an
// unregistered class makes RunModal fail with -1, as a dialog whose
// creation fails does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "platform/display.h"

union SDL_Event;

namespace plat {
class Font;
}

namespace ui {

// Styles of a template control.
enum Style : unsigned {
    kTabStop = 0x1,
    kDisabled = 0x2,
    kHidden = 0x4,
    kMultiLine = 0x8,     // edit
    kSorted = 0x10,       // list box, combo box
    kOwnerDraw = 0x20,    // list box: items drawn by the owner (DrawItem)
    kHasStrings = 0x40,   // owner-drawn list box that still keeps texts
    kUseTabStops = 0x80,  // list box: '\t' moves to the next tab stop
    kCheckBox = 0x100,    // "Button": an automatic check box
    kRadio = 0x200,       // "Button": an automatic radio button
    kGroupBox = 0x400,    // "Button": a titled frame
    kDefPush = 0x800,     // "Button": the default push button
    kCentre = 0x1000,     // "Static": centred text
    kRight = 0x2000,      // "Static": right-aligned text
    kFrame = 0x4000,      // "Static": a frame without text
    kEditable = 0x8000,   // "ComboBox": an edit field above the list
    kReadOnly = 0x10000,  // "Edit": shows text, takes no typing
};

// Notification codes sent with OnCommand.
enum Notify : int {
    kBnClicked = 0,
    kLbnSelChange = 1,
    kLbnDblClk = 2,
    kEnChange = 0x300,
    kCbnSelChange = 1,
    kCbnEditChange = 5,
    kCbnDropDown = 7,    // the list opens
    kCbnCloseUp = 8,     // the list closes
    kSliderChanged = 0x7000,
};

// Commands of Enter and Escape.
enum : int { IDOK = 1, IDCANCEL = 2 };

// Colours are 0x00RRGGBB in this toolkit.
constexpr uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
constexpr uint32_t kNoColour = 0xFFFFFFFFu;

struct ControlTemplate {
    int id = 0;
    std::string className;   // "Static", "Button", "Edit", "ListBox", "ComboBox", "Slider", ...
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;   // dialog units
    unsigned style = 0;
};

// A template line for the screen skin's "FancyButton" class, 10 dialog
// units high.
inline ControlTemplate FancyButtonTemplate(int id, std::string text, int x, int y, int width, unsigned style = 0)
{
    return {id, "FancyButton", std::move(text), x, y, width, 10, style};
}

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int width = 320, height = 240;   // dialog units
    std::string fontFace = "gamefont";
    int fontPoints = 12;
    std::vector<ControlTemplate> controls;
};

// Pixels per dialog unit when a dialog is created.
constexpr int kUnitPixels = 2;

class Dialog;

// Drawing onto a surface for one window: a clip rectangle in screen
// pixels and the helpers the controls use.  Shapes go through the locked
// surface, text through a device context; the helpers lock and unlock as
// needed.
class Painter {
public:
    Painter(plat::Surface* surface, const plat::Rect& clip);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    plat::Surface* Surface() const { return m_surface; }
    const plat::Rect& Clip() const { return m_clip; }
    // Narrows the clip to its intersection with r; returns the old clip.
    plat::Rect Narrow(const plat::Rect& r);
    // The clip becomes r, kept on the surface.
    void SetClip(const plat::Rect& r);

    uint16_t Pixel(uint32_t rgb) const;
    void Fill(const plat::Rect& r, uint32_t rgb);
    // A one-pixel frame inside r.
    void Frame(const plat::Rect& r, uint32_t rgb);
    // The window system's Rectangle: outline with the pen on the edges of
    // [left, right) x [top, bottom), interior filled with the brush; either
    // colour may be kNoColour (no pen, hollow brush).
    void Rectangle(int left, int top, int right, int bottom, uint32_t pen, uint32_t brush);
    void Polygon(const std::vector<int>& xy, uint32_t pen, uint32_t brush);
    void Line(int x1, int y1, int x2, int y2, uint32_t rgb);
    // Text (Windows-1252) with the reference point at (x, y); align as
    // plat::TA_*.  Returns its width.
    int Text(int x, int y, std::string_view text, uint32_t rgb, unsigned align = 0,
             plat::Font* font = nullptr);
    int TextWidth(std::string_view text, plat::Font* font = nullptr);
    // 24-bit pixels (r, g, b bytes), w x h, top-left at (x, y).
    void Image(int x, int y, int w, int h, const uint8_t* rgb, int pitchBytes);

private:
    bool LockSurface();
    void UnlockSurface();
    plat::Surface* m_surface;
    plat::Rect m_clip;
    bool m_locked = false;
    uint16_t* m_pixels = nullptr;
    int m_pitch = 0;
};

// The game's text font for controls (the application's game font, or a
// stand-in of the same size when none exists).
plat::Font* GameFont();
// The game font's face two pixels smaller, for a caption the game font
// cannot fit.
plat::Font* SmallGameFont();

class Window {
public:
    Window(Dialog* dialog, const ControlTemplate& tpl);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    int Id() const { return m_id; }
    const std::string& ClassName() const { return m_className; }
    unsigned Style() const { return m_style; }
    Dialog* Parent() const { return m_dialog; }

    const std::string& Text() const { return m_text; }
    virtual void SetText(std::string_view text);
    // Relative to the dialog.
    const plat::Rect& Rect() const { return m_rect; }
    void Move(const plat::Rect& rect, bool repaint = true);
    // In screen pixels.
    plat::Rect WindowRect() const;

    void Show(bool show);
    bool IsVisible() const { return m_visible; }
    void Enable(bool enable);
    bool IsEnabled() const { return m_enabled; }
    void Invalidate();

    // The window is skipped by pointer hit-testing (statics, frames,
    // decorations): clicks fall through to the dialog.
    virtual bool TransparentToMouse() const { return false; }
    // Tab and the focus reach it.
    virtual bool TakesFocus() const { return (m_style & kTabStop) != 0; }

    // Input in screen pixels.
    virtual void OnMouseMove(int /*x*/, int /*y*/) {}
    virtual void OnLButtonDown(int /*x*/, int /*y*/, bool /*doubleClick*/) {}
    virtual void OnLButtonUp(int /*x*/, int /*y*/) {}
    virtual void OnMouseWheel(int /*delta*/) {}
    // True when the key was used.
    virtual bool OnKeyDown(int /*virtualKey*/, bool /*shift*/) { return false; }
    // Text typed, already in the game's code page.
    virtual void OnChar(std::string_view /*text*/) {}
    // Enter goes to the control instead of the dialog.
    virtual bool WantsReturn() const { return false; }
    virtual void OnEnableChanged() { Invalidate(); }
    virtual void OnFocus(bool /*gained*/) { Invalidate(); }
    virtual void OnCaptureLost() {}

    // Draws the window (visible ones only); the painter's clip is the
    // window rectangle.  After it, an attached clip is drawn.
    virtual void Paint(Painter& painter);
    // A part of the window that lies over the other controls while it is
    // open (a drop-down's list), in screen pixels; empty when there is none.
    // The dialog draws it after all of its controls, clipped to it.
    virtual plat::Rect PopupRect() const { return {}; }
    virtual void PaintPopup(Painter& /*painter*/) {}

    // A picture drawn behind the window's own painting, top-left at the
    // window's corner (the skin's still pictures).  Null: none.
    void SetBackground(std::shared_ptr<const struct Picture> picture);
    // A clip overlay (movie panes), drawn over the window.
    struct Overlay {
        virtual ~Overlay() = default;
        virtual void PaintOverlay(Painter& painter, const plat::Rect& windowRect) = 0;
        // The window is being destroyed: forget it.
        virtual void OnWindowDestroyed() = 0;
    };
    void SetOverlay(Overlay* overlay);
    Overlay* GetOverlay() const { return m_overlay; }

protected:
    friend class Dialog;
    void Notify(int code);

    Dialog* m_dialog;
    int m_id;
    std::string m_className;
    std::string m_text;
    plat::Rect m_rect;
    unsigned m_style;
    bool m_visible;
    bool m_enabled;
    std::shared_ptr<const struct Picture> m_background;
    Overlay* m_overlay = nullptr;
};

// An 8-bit picture turned into 24-bit pixels, as read from a ".pcx" file.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // width * height * 3
};
// Reads a picture by game path once and keeps it; null when it cannot be read.
std::shared_ptr<const Picture> LoadPicture(const std::string& gamePath);
// Forgets every kept picture (the data directory changed; tests).
void ForgetPictures();

// Window classes: a factory per class name.
using WindowFactory = std::function<std::unique_ptr<Window>(Dialog*, const ControlTemplate&)>;
void RegisterWindowClass(std::string_view name, WindowFactory factory);
void UnregisterWindowClass(std::string_view name);
bool IsWindowClassRegistered(std::string_view name);

class Dialog {
public:
    Dialog(DialogTemplate tpl, Dialog* owner = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Creates the controls, calls OnInitDialog and runs the loop until
    // EndDialog; returns the result, or -1 when the dialog could not be
    // created (a class not registered, no screen to draw on).  The same
    // object may run again.
    int RunModal();
    // Marks the end; the loop ends once the current handler returned.
    void EndDialog(int result);
    bool IsRunning() const { return m_running; }
    bool IsEnding() const { return m_ending; }

    const DialogTemplate& Template() const { return m_template; }
    Dialog* Owner() const { return m_runOwner ? m_runOwner : m_owner; }
    Window* Item(int id) const;
    const std::vector<std::unique_ptr<Window>>& Children() const { return m_children; }
    // Adds a control after creation (runs the class factory).
    Window* CreateControl(const ControlTemplate& tpl);

    plat::Rect WindowRect() const { return m_rect; }
    void MoveWindow(const plat::Rect& rect, bool repaint = true);
    bool IsEnabled() const { return m_enabled; }
    void Enable(bool enable) { m_enabled = enable; }

    // Timers on the tick count: OnTimer(id) every `ms` (replaces a timer of
    // the same id).
    void SetTimer(int id, uint32_t ms);
    void KillTimer(int id);
    bool HasTimer(int id) const;

    void SetCapture(Window* window);
    void ReleaseCapture();
    Window* Capture() const { return m_capture; }
    void SetFocus(Window* window);
    Window* Focus() const { return m_focus; }
    // Moves the focus to the next (or previous) visible, enabled tab stop.
    void NextTabStop(bool backwards);

    // Queues a clip completion for delivery by the loop.
    void PostClipDone(int code, int device);
    void Invalidate() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }

    // Handlers.
    virtual bool OnInitDialog() { return true; }
    // Commands from controls, Enter (IDOK) and Escape (IDCANCEL).  The
    // default ends the dialog on IDOK and IDCANCEL.
    virtual void OnCommand(int id, int code);
    virtual void OnTimer(int /*id*/) {}
    virtual void OnFirstPaint() {}
    virtual void OnClipDone(int /*code*/, int /*device*/) {}
    // A left-button release on the dialog itself (no control under it).
    virtual void OnBackgroundClick(int /*x*/, int /*y*/) {}
    // A left-button press on `control`, shown but not enabled: true when the
    // dialog enabled it, so that the press goes to it.  The default: false.
    virtual bool OnPressOnDisabled(Window* /*control*/) { return false; }
    virtual void OnDestroy() {}
    // Paints the dialog's own background (black) before the children.
    virtual void PaintBackground(Painter& painter);

    // Delivers one input event (SDL event in 640x480 logical pixels).
    void HandleEvent(const SDL_Event& event);
    // Repaints this dialog onto the surface.
    void Paint(plat::Surface* surface);

    // Innermost running dialog, and the whole stack, outermost first.
    static Dialog* Active();
    static const std::vector<Dialog*>& Stack();

protected:
    // Ends the loop of every dialog (the application is closing).
    static bool ShouldAbandon();

private:
    bool Create();
    void Destroy();
    void RunTimers(uint32_t now);
    void DeliverPosted();
    Window* WindowAt(int x, int y) const;
    // The topmost shown control there, enabled or not.
    Window* ShownWindowAt(int x, int y) const;

    DialogTemplate m_template;
    Dialog* m_owner;
    Dialog* m_runOwner = nullptr;   // the owner while running (the active dialog when none was given)
    std::vector<std::unique_ptr<Window>> m_children;
    plat::Rect m_rect{0, 0, 640, 480};
    bool m_enabled = true;
    bool m_running = false;
    bool m_ending = false;
    int m_result = 0;
    bool m_firstPaintDone = false;
    bool m_dirty = true;
    Window* m_capture = nullptr;
    Window* m_focus = nullptr;
    Window* m_hover = nullptr;   // last window under the pointer
    uint32_t m_lastClickTick = 0;
    Window* m_lastClickWindow = nullptr;
    // While running over a picture no dialog draws: that picture, and where
    // an open list hanging out of the dialog was last drawn over it.
    std::vector<uint8_t> m_under;
    plat::Rect m_popupDrawn{};
    struct Timer {
        int id;
        uint32_t interval;
        uint32_t last;
    };
    std::vector<Timer> m_timers;
    struct Posted {
        int code;
        int device;
    };
    std::vector<Posted> m_posted;

    friend void RunModalPass();
};

// The surface dialogs draw on: the one set here, else the main frame's
// primary surface.  Null when there is none.
void SetScreenSurface(plat::Surface* surface);
plat::Surface* ScreenSurface();

// Called once per pass of every modal loop, before timers (test drivers).
using IdleHook = std::function<void()>;
void SetIdleHook(IdleHook hook);
// Called each pass to advance clips (the movie panes install it).
void SetClipTicker(std::function<void(uint32_t now)> ticker);

// Repaints every dialog on the stack that changed (all of them above the
// lowest changed one) and presents the display.
void RepaintStack(bool force = false);
// One pass of the modal machinery without events: clips, timers, posted
// completions, painting (synchronous clips use it while they wait).
void RunModalPass();

// A message box in the game's skin: "%1" in the text is replaced by arg.
// Without a screen, or while message boxes are headless, it goes to
// plat::MessageBox instead.  Returns IDOK.
int SkinMessageBox(std::string text, std::string_view arg = {});
// The same with a string-table text.
int SkinMessageBoxId(unsigned stringId, std::string_view arg = {});
// A box in the game's skin with the buttons of a message box type
// (plat::MB_YESNO and so on), drawn over the screen by a modal loop that
// keeps the window painted.  Enter gives the first button, Escape the
// type's escape button.  Returns the button, or 0 when it cannot be shown
// (no screen, the skin's button class not registered).
int SkinQuestionBox(const std::string& text, unsigned type);
// Makes every plat::MessageBox that is not headless show as SkinQuestionBox.
void InstallSkinMessageBoxes();

}  // namespace ui
