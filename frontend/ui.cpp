/*
 * Runs modal dialogs made of child windows and paints them into a 16-bit screen surface. RunModal
 * builds the children from the template through the class table, puts the dialog on s_stack and
 * loops until EndDialog. Each pass calls RunModalPass, which delivers posted completions and
 * timers to the whole stack and repaints what is dirty; SDL events reach only the innermost
 * dialog, through an event hook. Controls answer through Notify, which lands in the dialog's
 * OnCommand. Drawing goes through a Painter, which locks the surface on first need and keeps to a
 * clip rectangle. The message boxes at the end are dialogs whose templates are computed from the
 * text.
 */
#include "frontend/ui.h"
#include "frontend/ui_controls.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/draw16.h"
#include "engine/messages.h"
#include "engine/pix.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/keys.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"

namespace ui {

namespace {

// How long one pass of a modal loop sleeps (virtual time under a manual clock).
constexpr uint32_t kPassMs = 10;
// Two presses within this many ms on one window make a double click.
constexpr uint32_t kDoubleClickMs = 400;

// Set by SetScreenSurface; while it is null, ScreenSurface falls back to the main frame's primary
// surface.
plat::Surface* s_screen = nullptr;
IdleHook s_idleHook;
std::function<void(uint32_t)> s_clipTicker;
// The running modal dialogs, outermost first and innermost last. The pointers are not owned:
// RunModal adds its dialog and takes it out again before it returns.
std::vector<Dialog*> s_stack;
plat::Font* s_fallbackFont = nullptr;

// The bare table behind Classes(). Registration must write here and not through Classes(), because
// the standard controls are registered while the static in Classes() is still being initialised,
// and entering that initialisation again is undefined.
std::map<std::string, WindowFactory, std::less<>>& ClassMap()
{
    static std::map<std::string, WindowFactory, std::less<>> classes;
    return classes;
}

// The class table, with the standard controls registered before first use.
std::map<std::string, WindowFactory, std::less<>>& Classes()
{
    // A function static runs its initialiser once, so the comma expression registers the controls
    // on the first lookup and only holds true afterwards.
    static const bool standard = (RegisterStandardClasses(), true);
    (void)standard;
    return ClassMap();
}

// Keyed by the lower-cased path, so two spellings that differ only in case share one picture.
std::map<std::string, std::shared_ptr<const Picture>>& PictureCache()
{
    static std::map<std::string, std::shared_ptr<const Picture>> cache;
    return cache;
}

// Right and bottom are exclusive: a rectangle from 0 to 10 holds x = 9 but not x = 10, so
// neighbours that share an edge never both claim a point.
bool Inside(const plat::Rect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Rectangles that do not meet give an empty result and never a negative size: spans 0 to 10 and 20
// to 30 first give left 20, right 10, and right is then raised to 20.
plat::Rect Intersect(const plat::Rect& a, const plat::Rect& b)
{
    plat::Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Folds only A to Z, whatever the locale; other bytes stay as they are.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

// ---- painter ------------------------------------------------------------

Painter::Painter(plat::Surface* surface, const plat::Rect& clip) : m_surface(surface)
{
    // The clip is held inside the surface here and in SetClip, and Narrow can only shrink it.
    // Fill, Image and Text compute raw pixel addresses from it and rely on this. A null surface
    // gives an empty clip, so drawing stops before any pixel is touched.
    const plat::Rect whole{0, 0, surface ? surface->Width() : 0, surface ? surface->Height() : 0};
    m_clip = Intersect(clip, whole);
}

// Gives up a lock that drawing may have left open, so a Painter must go out of scope before the
// surface is presented.
Painter::~Painter() { UnlockSurface(); }

// Returns the clip as it was; the caller hands it back to SetClip to undo the narrowing, as
// Dialog::Paint does around each control.
plat::Rect Painter::Narrow(const plat::Rect& r)
{
    const plat::Rect old = m_clip;
    m_clip = Intersect(m_clip, r);
    return old;
}

void Painter::SetClip(const plat::Rect& r)
{
    const plat::Rect whole{0, 0, m_surface ? m_surface->Width() : 0, m_surface ? m_surface->Height() : 0};
    m_clip = Intersect(r, whole);
}

// Locks once and stays locked, so a run of fills, images and texts shares one lock until
// UnlockSurface, Polygon or the destructor ends it. On false nothing may be drawn, and m_pixels
// must not be used.
bool Painter::LockSurface()
{
    if (m_locked) return true;
    if (!m_surface) return false;
    plat::SurfaceDesc desc;
    int result;
    do {
        result = m_surface->Lock(&desc, plat::DDLOCK_WAIT);
    } while (result == plat::DDERR_WASSTILLDRAWING);
    // A lost surface is restored, but this drawing call is dropped; the next one tries the lock
    // afresh.
    if (result == plat::DDERR_SURFACELOST) {
        m_surface->Restore();
        return false;
    }
    if (result != plat::DD_OK) return false;
    // The drawing code writes uint16_t pixels, so a surface of another depth is refused and
    // unlocked again.
    if (desc.format.bitCount != 16) {
        m_surface->Unlock();
        return false;
    }
    m_pixels = static_cast<uint16_t*>(desc.memory);
    // The surface gives its pitch in bytes, while m_pixels steps in 16-bit pixels: a pitch of 1280
    // bytes becomes 640.
    m_pitch = desc.pitch / 2;
    m_locked = true;
    return true;
}

void Painter::UnlockSurface()
{
    if (!m_locked) return;
    m_surface->Unlock();
    m_locked = false;
    m_pixels = nullptr;
}

uint16_t Painter::Pixel(uint32_t rgb) const
{
    // Swaps red and blue, since colours here are 0xRRGGBB and a COLORREF is 0xBBGGRR: 0xFF8000
    // becomes 0x0080FF.
    const uint32_t colorRef = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return m_surface ? plat::ColorRefToPixel(colorRef, m_surface->Format()) : 0;
}

void Painter::Fill(const plat::Rect& r, uint32_t rgb)
{
    // Clipping comes first, so a rectangle wholly outside never causes a lock.
    const plat::Rect c = Intersect(r, m_clip);
    if (c.Width() <= 0 || c.Height() <= 0 || !LockSurface()) return;
    const uint16_t px = Pixel(rgb);
    for (int y = c.top; y < c.bottom; ++y)
        std::fill(m_pixels + y * m_pitch + c.left, m_pixels + y * m_pitch + c.right, px);
}

// The four edges lie inside r, one pixel thick; right and bottom are exclusive, hence the minus
// ones.
void Painter::Frame(const plat::Rect& r, uint32_t rgb)
{
    if (r.Width() <= 0 || r.Height() <= 0) return;
    Fill({r.left, r.top, r.right, r.top + 1}, rgb);
    Fill({r.left, r.bottom - 1, r.right, r.bottom}, rgb);
    Fill({r.left, r.top, r.left + 1, r.bottom}, rgb);
    Fill({r.right - 1, r.top, r.right, r.bottom}, rgb);
}

// The brush fills only the area inside the one-pixel border. With kNoColour as pen that border
// keeps whatever was there before.
void Painter::Rectangle(int left, int top, int right, int bottom, uint32_t pen, uint32_t brush)
{
    if (right <= left || bottom <= top) return;
    if (brush != kNoColour)
        Fill({left + 1, top + 1, right - 1, bottom - 1}, brush);
    if (pen != kNoColour)
        Frame({left, top, right, bottom}, pen);
}

void Painter::Line(int x1, int y1, int x2, int y2, uint32_t rgb)
{
    Polygon({x1, y1, x2, y2}, rgb, kNoColour);
}

// Takes x, y pairs, at least two points; Line passes exactly two. A colour of kNoColour is handed
// on as -1, outside the range of 16-bit pixel values.
void Painter::Polygon(const std::vector<int>& xy, uint32_t pen, uint32_t brush)
{
    if (xy.size() < 4 || m_clip.Width() <= 0 || m_clip.Height() <= 0) return;
    // CDraw16 takes its own lock on the same surface, so the Painter's lock must be released
    // first. The next Fill, Image or Text locks again by itself.
    UnlockSurface();
    if (!CDraw16::Lock(m_surface)) return;
    // g_drawState is shared by all CDraw16 drawing, so the clip is set before each polygon. Its
    // right and bottom are inclusive: a clip that ends at 640 is passed as 639.
    g_drawState.clipLeft = m_clip.left;
    g_drawState.clipTop = m_clip.top;
    g_drawState.clipRight = m_clip.right - 1;
    g_drawState.clipBottom = m_clip.bottom - 1;
    CDraw16::FillPolygon(int(xy.size() / 2), xy.data(), pen == kNoColour ? -1 : Pixel(pen),
                         brush == kNoColour ? -1 : Pixel(brush));
    CDraw16::Unlock(m_surface);
}

// Returns the full width of the text in pixels, even when part of it is clipped away, and 0 when
// nothing could be drawn. A null font means GameFont().
int Painter::Text(int x, int y, std::string_view text, uint32_t rgb, unsigned align, plat::Font* font)
{
    if (m_clip.Width() <= 0 || m_clip.Height() <= 0 || !m_surface) return 0;
    if (!LockSurface()) return 0;
    // Text goes into the locked pixels through a device context over the
    // clip rectangle only, so nothing is written outside it.
    const int pitchBytes = m_pitch * 2;
    // The device context's origin is the clip's top left corner, so the base address is moved
    // there and the same offset is taken off x and y when the text goes out.
    uint8_t* base = reinterpret_cast<uint8_t*>(m_pixels) + m_clip.top * pitchBytes + m_clip.left * 2;
    plat::DC dc(base, m_clip.Width(), m_clip.Height(), pitchBytes, m_surface->Format());
    dc.SelectFont(font ? font : GameFont());
    dc.SetBkMode(plat::TRANSPARENT);
    dc.SetTextColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    dc.SetTextAlign(align);
    dc.TextOut(x - m_clip.left, y - m_clip.top, text);
    return dc.GetTextExtent(text).cx;
}

// Measures through a context over a single dummy pixel, so it needs neither a lock nor a surface;
// SkinQuestionBox uses it with an empty clip.
int Painter::TextWidth(std::string_view text, plat::Font* font)
{
    uint16_t dummy = 0;
    plat::DC dc(&dummy, 1, 1, 2, m_surface ? m_surface->Format() : plat::SurfacePixelFormat{});
    dc.SelectFont(font ? font : GameFont());
    return dc.GetTextExtent(text).cx;
}

// Expects three bytes per pixel in the order red, green, blue, and copies without scaling.
void Painter::Image(int x, int y, int w, int h, const uint8_t* rgb, int pitchBytes)
{
    const plat::Rect c = Intersect({x, y, x + w, y + h}, m_clip);
    if (c.Width() <= 0 || c.Height() <= 0 || !LockSurface()) return;
    const plat::SurfacePixelFormat& f = m_surface->Format();
    auto shiftOf = [](uint32_t m) { int s = 0; while (m && !(m & 1)) { m >>= 1; ++s; } return s; };
    auto bitsOf = [](uint32_t m) { int n = 0; while (m) { n += m & 1; m >>= 1; } return n; };
    // The masks of the surface give the place and width of each channel, so 555 and 565 layouts
    // both work. For a red mask of 0xF800 the shift is 11 and the width 5, so 3 low bits are
    // dropped: 255 >> 3 is 31, and 31 << 11 is 0xF800.
    const int rs = shiftOf(f.redMask), gs = shiftOf(f.greenMask), bs = shiftOf(f.blueMask);
    const int rl = 8 - bitsOf(f.redMask), gl = 8 - bitsOf(f.greenMask), bl = 8 - bitsOf(f.blueMask);
    for (int yy = c.top; yy < c.bottom; ++yy) {
        // Starts at the first source pixel that survives the clip: an image at x = -5 clipped at 0
        // skips 5 pixels, or 15 bytes, of each row.
        const uint8_t* src = rgb + (yy - y) * pitchBytes + (c.left - x) * 3;
        uint16_t* dst = m_pixels + yy * m_pitch + c.left;
        for (int xx = c.left; xx < c.right; ++xx, src += 3)
            *dst++ = uint16_t(((src[0] >> rl) << rs) | ((src[1] >> gl) << gs) | ((src[2] >> bl) << bs));
    }
}

// Asks the application on each call, so its font takes over as soon as it exists. The fallback is
// made once and kept for the calls that come without one.
plat::Font* GameFont()
{
    if (CGameApp* app = GameApp(); app && app->m_gameFont)
        return app->m_gameFont;
    if (!s_fallbackFont)
        s_fallbackFont = plat::CreateFont(-14, 0, plat::FW_NORMAL, false, false, false, "Gamefont");
    return s_fallbackFont;
}

plat::Font* SmallGameFont()
{
    // Made once, of the face the game font has then.
    static plat::Font* small = [] {
        CGameApp* app = GameApp();
        const std::string face = app && !app->FontFace().empty() ? app->FontFace() : std::string("Gamefont");
        return plat::CreateFont(-12, 0, plat::FW_NORMAL, false, false, false, face);
    }();
    return small;
}

// ---- pictures -----------------------------------------------------------

std::shared_ptr<const Picture> LoadPicture(const std::string& gamePath)
{
    const std::string key = Lower(gamePath);
    auto& cache = PictureCache();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    uint8_t palette[768] = {};
    // The reader reports success with 0. The caller gets null on failure and must check for it.
    if (ReadPcxFile(gamePath, &w, &h, &pixels, palette) != 0 || w <= 0 || h <= 0)
        return nullptr;   // not kept: the file may appear later
    auto picture = std::make_shared<Picture>();
    picture->width = w;
    picture->height = h;
    picture->rgb.resize(size_t(w) * h * 3);
    // Each pixel is an index into a palette of 256 three-byte entries: index 5 reads bytes 15 to
    // 17.
    for (size_t i = 0; i < size_t(w) * h; ++i)
        for (int c = 0; c < 3; ++c)
            picture->rgb[i * 3 + c] = palette[pixels[i] * 3 + c];
    cache[key] = picture;
    return picture;
}

// Only the cache lets go. A window that still holds a picture as its background keeps it alive
// through its shared pointer.
void ForgetPictures() { PictureCache().clear(); }

// ---- window classes -------------------------------------------------------

void RegisterWindowClass(std::string_view name, WindowFactory factory)
{
    // Registering a name again replaces its factory, and the case of the name does not matter.
    ClassMap()[Lower(name)] = std::move(factory);
}

void UnregisterWindowClass(std::string_view name)
{
    auto& classes = Classes();
    if (auto it = classes.find(Lower(name)); it != classes.end())
        classes.erase(it);
}

bool IsWindowClassRegistered(std::string_view name)
{
    return Classes().count(Lower(name)) != 0;
}

// ---- window ---------------------------------------------------------------

Window::Window(Dialog* dialog, const ControlTemplate& tpl)
    : m_dialog(dialog), m_id(tpl.id), m_className(tpl.className), m_text(tpl.text),
      m_rect{tpl.x * kUnitPixels, tpl.y * kUnitPixels, (tpl.x + tpl.width) * kUnitPixels,
             (tpl.y + tpl.height) * kUnitPixels},
      m_style(tpl.style), m_visible(!(tpl.style & kHidden)), m_enabled(!(tpl.style & kDisabled))
{
}

// The overlay is not owned, so it is told here that the window it was attached to is gone.
Window::~Window()
{
    if (m_overlay) m_overlay->OnWindowDestroyed();
}

void Window::SetText(std::string_view text)
{
    m_text = std::string(text);
    Invalidate();
}

void Window::Move(const plat::Rect& rect, bool repaint)
{
    m_rect = rect;
    if (repaint) Invalidate();
}

// A control's rectangle is kept relative to its dialog and turned into screen pixels on each call,
// so moving the dialog carries its controls along.
plat::Rect Window::WindowRect() const
{
    const plat::Rect d = m_dialog->WindowRect();
    return {m_rect.left + d.left, m_rect.top + d.top, m_rect.right + d.left, m_rect.bottom + d.top};
}

void Window::Show(bool show)
{
    if (m_visible == show) return;
    m_visible = show;
    // A hidden window must not go on receiving the mouse or the keys, so it gives up both capture
    // and focus.
    if (!show) {
        if (m_dialog->Capture() == this) m_dialog->ReleaseCapture();
        if (m_dialog->Focus() == this) m_dialog->SetFocus(nullptr);
    }
    m_dialog->Invalidate();
}

void Window::Enable(bool enable)
{
    if (m_enabled == enable) return;
    m_enabled = enable;
    if (!enable && m_dialog->Focus() == this) m_dialog->SetFocus(nullptr);
    OnEnableChanged();
}

void Window::Invalidate() { m_dialog->Invalidate(); }

void Window::Notify(int code) { m_dialog->OnCommand(m_id, code); }

void Window::SetBackground(std::shared_ptr<const Picture> picture)
{
    m_background = std::move(picture);
    Invalidate();
}

void Window::SetOverlay(Overlay* overlay)
{
    m_overlay = overlay;
    Invalidate();
}

void Window::Paint(Painter&) {}

// ---- dialog ---------------------------------------------------------------

Dialog::Dialog(DialogTemplate tpl, Dialog* owner) : m_template(std::move(tpl)), m_owner(owner)
{
    m_rect = {0, 0, m_template.width * kUnitPixels, m_template.height * kUnitPixels};
}

Dialog::~Dialog() { Destroy(); }

// With duplicate ids the first control created wins; the result is null when there is none.
Window* Dialog::Item(int id) const
{
    for (const auto& w : m_children)
        if (w->Id() == id) return w.get();
    return nullptr;
}

// The returned pointer stays owned by m_children and is good until Destroy or the next Create. An
// unknown class or a factory that yields nothing gives null.
Window* Dialog::CreateControl(const ControlTemplate& tpl)
{
    auto& classes = Classes();
    auto it = classes.find(Lower(tpl.className));
    if (it == classes.end()) return nullptr;
    std::unique_ptr<Window> w = it->second(this, tpl);
    if (!w) return nullptr;
    m_children.push_back(std::move(w));
    Invalidate();
    return m_children.back().get();
}

// All or nothing: when one control cannot be made, those already created are dropped and RunModal
// gives -1. The position is reset to 0, 0 here, so a dialog that wants another place has to move
// in OnInitDialog.
bool Dialog::Create()
{
    m_children.clear();
    m_rect = {0, 0, m_template.width * kUnitPixels, m_template.height * kUnitPixels};
    for (const ControlTemplate& c : m_template.controls) {
        if (!CreateControl(c)) {
            std::fprintf(stderr, "dialog %d: window class \"%s\" of control %d is not registered\n",
                         m_template.id, c.className.c_str(), c.id);
            m_children.clear();
            return false;
        }
    }
    return true;
}

void Dialog::Destroy()
{
    if (m_children.empty()) return;
    // The raw pointers into the children are cleared before the children die, so none is left
    // dangling.
    m_capture = nullptr;
    m_focus = nullptr;
    m_hover = nullptr;
    m_lastClickWindow = nullptr;
    m_children.clear();
}

void Dialog::MoveWindow(const plat::Rect& rect, bool repaint)
{
    m_rect = rect;
    if (repaint) Invalidate();
}

// Setting an id that already runs replaces it and starts its interval anew. An interval of 0 is
// raised to 1 ms.
void Dialog::SetTimer(int id, uint32_t ms)
{
    KillTimer(id);
    m_timers.push_back({id, std::max<uint32_t>(ms, 1), plat::GetTickCount()});
}

void Dialog::KillTimer(int id)
{
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; }),
                   m_timers.end());
}

bool Dialog::HasTimer(int id) const
{
    return std::any_of(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; });
}

void Dialog::SetCapture(Window* window) { m_capture = window; }

void Dialog::ReleaseCapture()
{
    // The member is cleared before the callback, so a handler that releases again finds no capture
    // and the calls end there.
    Window* old = m_capture;
    m_capture = nullptr;
    if (old) old->OnCaptureLost();
}

void Dialog::SetFocus(Window* window)
{
    if (window == m_focus) return;
    Window* old = m_focus;
    // The new focus is in place before either window is told, so both handlers already see the
    // final state.
    m_focus = window;
    if (old) old->OnFocus(false);
    if (window) window->OnFocus(true);
}

void Dialog::NextTabStop(bool backwards)
{
    std::vector<Window*> stops;
    for (const auto& w : m_children)
        if (w->IsVisible() && w->IsEnabled() && w->TakesFocus()) stops.push_back(w.get());
    if (stops.empty()) return;
    auto it = std::find(stops.begin(), stops.end(), m_focus);
    // When no stop has the focus, the start is chosen so that the step below lands on an end. With
    // three stops, forwards gives (-1 + 1 + 3) % 3 = 0, the first; backwards gives (0 - 1 + 3) % 3
    // = 2, the last.
    int index = it == stops.end() ? (backwards ? 0 : -1) : int(it - stops.begin());
    index = (index + (backwards ? -1 : 1) + int(stops.size())) % int(stops.size());
    SetFocus(stops[size_t(index)]);
}

// Only queues the completion. DeliverPosted hands it to OnClipDone during a later pass, outside
// the caller's own code.
void Dialog::PostClipDone(int code, int device) { m_posted.push_back({code, device}); }

void Dialog::OnCommand(int id, int)
{
    if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

void Dialog::EndDialog(int result)
{
    // Only marks the end; RunModal leaves its loop after the current pass, so the dialog and its
    // controls still exist when the calling handler goes on.
    m_result = result;
    m_ending = true;
}

void Dialog::PaintBackground(Painter& painter)
{
    painter.Fill(painter.Clip(), 0);
    // A pop-up smaller than the screen gets a frame.
    if (m_rect.Width() < 640 || m_rect.Height() < 480) {
        painter.Frame(m_rect, Rgb(0, 128, 0));
        if (!m_template.caption.empty())
            painter.Text(m_rect.left + 8, m_rect.top + 4, m_template.caption, Rgb(0, 255, 0));
    }
}

void Dialog::Paint(plat::Surface* surface)
{
    // An open list that hung out of the dialog leaves the picture it
    // covered (as the dialog found it when it opened) to be given back.
    if (!m_under.empty() && m_popupDrawn.Width() > 0 && surface && !surface->IsLockedNow() &&
        m_under.size() == size_t(surface->PitchBytes()) * size_t(surface->Height())) {
        const plat::Rect r = Intersect(m_popupDrawn, {0, 0, surface->Width(), surface->Height()});
        for (int y = r.top; y < r.bottom; ++y) {
            // Offsets are in bytes, hence two for each 16-bit pixel. The size check above makes
            // sure the saved copy still matches the surface's layout.
            const size_t at = size_t(y) * size_t(surface->PitchBytes()) + size_t(r.left) * 2;
            std::copy(m_under.begin() + long(at), m_under.begin() + long(at + size_t(r.Width()) * 2), surface->Memory() + at);
        }
        surface->MarkChanged();
    }
    // Collected afresh by the popup loop below, so that the next paint knows which area to give
    // back.
    m_popupDrawn = {};
    Painter painter(surface, m_rect);
    PaintBackground(painter);
    for (const auto& w : m_children) {
        if (!w->IsVisible()) continue;
        const plat::Rect r = w->WindowRect();
        const plat::Rect old = painter.Narrow(r);
        if (w->m_background)
            painter.Image(r.left, r.top, w->m_background->width, w->m_background->height,
                          w->m_background->rgb.data(), w->m_background->width * 3);
        w->Paint(painter);
        if (w->m_overlay) w->m_overlay->PaintOverlay(painter, r);
        // Drops the control's narrow clip, so the next control is again limited only by the
        // dialog.
        painter.SetClip(old);
    }
    // Open lists lie over every control, whatever the template's order.
    for (const auto& w : m_children) {
        if (!w->IsVisible()) continue;
        const plat::Rect popup = w->PopupRect();
        if (popup.Width() <= 0 || popup.Height() <= 0) continue;
        const plat::Rect old = painter.Clip();
        // SetClip and not Narrow, because an open list may reach beyond the dialog's rectangle.
        painter.SetClip(popup);
        w->PaintPopup(painter);
        painter.SetClip(old);
        // Only lists that leave the dialog are remembered, as the background covers the rest
        // anyway. Several of them are joined into one enclosing rectangle.
        if (popup.left < m_rect.left || popup.top < m_rect.top || popup.right > m_rect.right ||
            popup.bottom > m_rect.bottom)
            m_popupDrawn = m_popupDrawn.Width() > 0
                               ? plat::Rect{std::min(m_popupDrawn.left, popup.left), std::min(m_popupDrawn.top, popup.top),
                                            std::max(m_popupDrawn.right, popup.right),
                                            std::max(m_popupDrawn.bottom, popup.bottom)}
                               : popup;
    }
    m_dirty = false;
}

// Walks backwards because later children are painted over earlier ones, so the topmost is found
// first. Disabled windows are passed over; ShownWindowAt finds those too.
Window* Dialog::WindowAt(int x, int y) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        Window* w = it->get();
        if (w->IsVisible() && w->IsEnabled() && !w->TransparentToMouse() && Inside(w->WindowRect(), x, y))
            return w;
    }
    return nullptr;
}

Window* Dialog::ShownWindowAt(int x, int y) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        Window* w = it->get();
        if (w->IsVisible() && !w->TransparentToMouse() && Inside(w->WindowRect(), x, y)) return w;
    }
    return nullptr;
}

void Dialog::HandleEvent(const SDL_Event& e)
{
    // RunModal disables the owner while a dialog is open on top of it.
    if (!m_enabled) return;
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        const int x = e.motion.x, y = e.motion.y;
        Window* target = m_capture ? m_capture : WindowAt(x, y);
        // The window the pointer has just left gets one more move, with coordinates outside it, so
        // that it can drop its hover state.
        if (!m_capture && m_hover && m_hover != target) m_hover->OnMouseMove(x, y);
        m_hover = target;
        if (target) target->OnMouseMove(x, y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        if (e.button.button != SDL_BUTTON_LEFT) break;
        const int x = e.button.x, y = e.button.y;
        Window* target = m_capture ? m_capture : WindowAt(x, y);
        if (!target) {
            Window* shown = m_capture ? nullptr : ShownWindowAt(x, y);
            // OnPressOnDisabled may enable the control; when it returns true the search is
            // repeated, and the same press then goes to whatever is enabled there.
            if (shown && OnPressOnDisabled(shown)) target = WindowAt(x, y);
        }
        if (!target) break;
        if (target->TakesFocus()) SetFocus(target);
        const uint32_t now = plat::GetTickCount();
        const bool dbl = target == m_lastClickWindow && now - m_lastClickTick <= kDoubleClickMs;
        // Forgetting the window after a double click makes a third press start a new pair: presses
        // at 0, 300 and 500 ms count as single, double, single.
        m_lastClickWindow = dbl ? nullptr : target;
        m_lastClickTick = now;
        target->OnLButtonDown(x, y, dbl);
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT) break;
        const int x = e.button.x, y = e.button.y;
        Window* target = m_capture ? m_capture : WindowAt(x, y);
        if (target)
            target->OnLButtonUp(x, y);
        else if (Inside(m_rect, x, y))
            OnBackgroundClick(x, y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // An open drop-down list holds the mouse: the wheel scrolls it.
        Window* target = m_capture ? m_capture : m_focus;
        if (target) target->OnMouseWheel(e.wheel.y);
        break;
    }
    case SDL_KEYDOWN: {
        const int vk = plat::VirtualKeyFromSdl(e.key.keysym.sym);
        const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        // An open list owns the keys: Enter, Escape and Tab close it and
        // never reach the dialog or the focus.
        if (m_capture && m_capture->PopupRect().Width() > 0) {
            m_capture->OnKeyDown(vk, shift);
            break;
        }
        if (vk == plat::VK_TAB) {
            // The capture ends before the focus moves, so a control that was being dragged or
            // pressed learns of it through OnCaptureLost.
            ReleaseCapture();
            NextTabStop(shift);
            break;
        }
        // A focused control that wants Return gets the key through OnKeyDown below; otherwise
        // Enter stands for IDOK.
        if (vk == plat::VK_RETURN && !(m_focus && m_focus->WantsReturn())) {
            OnCommand(IDOK, 0);
            break;
        }
        if (vk == plat::VK_ESCAPE) {
            OnCommand(IDCANCEL, 0);
            break;
        }
        if (m_focus) m_focus->OnKeyDown(vk, shift);
        break;
    }
    case SDL_TEXTINPUT: {
        Window* target = m_capture && m_capture->PopupRect().Width() > 0 ? m_capture : m_focus;
        if (target) target->OnChar(plat::Utf8ToCp1252(e.text.text));
        break;
    }
    default:
        break;
    }
}

void Dialog::RunTimers(uint32_t now)
{
    // A handler may set or kill timers: walk a copy of the ids.
    std::vector<int> due;
    // The unsigned difference stays right when the tick count wraps. Since last is set to now, a
    // timer that is late by several intervals fires once and does not catch up.
    for (Timer& t : m_timers)
        if (now - t.last >= t.interval) {
            t.last = now;
            due.push_back(t.id);
        }
    // An earlier handler in the same round may have killed this timer or ended the dialog, so both
    // are checked again just before the call.
    for (int id : due)
        if (HasTimer(id) && !m_ending) OnTimer(id);
}

void Dialog::DeliverPosted()
{
    while (!m_posted.empty() && !m_ending) {
        const Posted p = m_posted.front();
        // Taken off the queue before the handler runs: OnClipDone may open a nested dialog whose
        // passes deliver to this one again, and the entry must not be seen twice.
        m_posted.erase(m_posted.begin());
        OnClipDone(p.code, p.device);
    }
}

// Each nested loop asks this for itself, so when the application quits the whole stack unwinds,
// one dialog after another.
bool Dialog::ShouldAbandon()
{
    if (plat::QuitPosted()) return true;
    CGameApp* app = GameApp();
    return app && app->IsClosing();
}

Dialog* Dialog::Active() { return s_stack.empty() ? nullptr : s_stack.back(); }
const std::vector<Dialog*>& Dialog::Stack() { return s_stack; }

// Blocks until the dialog ends and returns the result given to EndDialog. It gives -1 when the
// dialog already runs, no surface exists or a control cannot be created, and IDCANCEL when the
// application is closing.
int Dialog::RunModal()
{
    if (m_running || !ScreenSurface()) return -1;
    if (!Create()) return -1;
    m_ending = false;
    m_result = 0;
    m_firstPaintDone = false;
    m_posted.clear();
    m_timers.clear();
    m_running = true;
    // Must be read before this dialog joins the stack, or Active() would name the dialog itself.
    m_runOwner = m_owner ? m_owner : Active();
    Dialog* owner = m_runOwner;
    const bool ownerWasEnabled = owner ? owner->IsEnabled() : false;
    // The pixels the dialog covers are given back when it closes: the
    // picture no dialog draws (the battle, an idle window), also around and
    // under a pop-up that lets it show through; the dialogs below are then
    // painted again over it.
    plat::Surface* const surface = ScreenSurface();
    std::vector<uint8_t>& under = m_under;
    under.assign(surface->Memory(), surface->Memory() + size_t(surface->PitchBytes()) * size_t(surface->Height()));
    m_popupDrawn = {};
    if (owner) owner->Enable(false);
    s_stack.push_back(this);
    // A false return without a result of its own becomes -1. The loop is then skipped, but the
    // clean-up below still runs.
    if (!OnInitDialog() && !m_ending) EndDialog(-1);
    Invalidate();

    // The hook in force is kept and put back at the end, so nested dialogs and the code outside
    // each get their own again.
    plat::EventHook outerHook = plat::GetEventHook();
    plat::SetEventHook([](const SDL_Event& e) {
        if (Dialog* top = Active()) top->HandleEvent(e);
    });
    while (!m_ending) {
        if (ShouldAbandon()) {
            m_result = IDCANCEL;
            break;
        }
        plat::RunAppStep([](long) {
            RunModalPass();
            // Under a manual clock the pass moves virtual time; otherwise
            // input ends the wait at once.
            if (plat::IsManualClock())
                plat::SleepMs(kPassMs);
            else
                plat::WaitForEventOrTimeout(int(kPassMs));
            return true;
        });
    }

    // Called while the controls still exist, so a handler can read them.
    OnDestroy();
    s_stack.erase(std::find(s_stack.begin(), s_stack.end(), this));
    if (owner) {
        // Gives back the earlier state instead of plain true, since the owner may have been
        // disabled already.
        owner->Enable(ownerWasEnabled);
        owner->Invalidate();
    }
    m_runOwner = nullptr;
    m_running = false;
    Destroy();
    m_timers.clear();
    m_posted.clear();
    plat::SetEventHook(std::move(outerHook));
    // The picture under the closed dialog is drawn again.
    const bool restored = ScreenSurface() == surface && !surface->IsLockedNow();
    // Skipped when the screen surface was replaced or is locked: the saved bytes belong to the old
    // surface's memory.
    if (restored) {
        std::copy(under.begin(), under.end(), surface->Memory());
        surface->MarkChanged();
    }
    if (!s_stack.empty()) {
        RepaintStack(true);
    } else if (restored) {
        if (plat::Display* display = plat::Display::Current()) display->Present();
    }
    under.clear();
    return m_result;
}

// One turn of the modal loop: idle hook, clip ticker, completions, timers, painting. Handlers may
// open further dialogs, which run their own passes inside this one.
void RunModalPass()
{
    if (s_idleHook) s_idleHook();
    const uint32_t now = plat::GetTickCount();
    if (s_clipTicker) s_clipTicker(now);
    // Completions and timers reach every dialog on the stack, as messages
    // of one thread do; only the innermost takes input.
    const std::vector<Dialog*> stack = s_stack;
    for (Dialog* d : stack) {
        // A handler may have closed dialogs of the copied list. Only the pointer is compared here,
        // so one that is already gone is never touched.
        if (std::find(s_stack.begin(), s_stack.end(), d) == s_stack.end()) continue;
        d->DeliverPosted();
        d->RunTimers(now);
    }
    if (Dialog* top = Dialog::Active(); top && !top->m_firstPaintDone && !top->m_ending) {
        // Set before OnFirstPaint, so the call happens once per run even if the handler opens a
        // dialog and passes run inside it.
        top->m_firstPaintDone = true;
        RepaintStack(true);
        top->OnFirstPaint();
    }
    RepaintStack(false);
}

// Paints from the lowest dirty dialog up to the top, since painting one covers those above it;
// with force the whole stack is painted. Presents once at the end, or not at all when nothing is
// dirty.
void RepaintStack(bool force)
{
    plat::Surface* surface = ScreenSurface();
    if (!surface) return;
    size_t first = s_stack.size();
    for (size_t i = 0; i < s_stack.size(); ++i)
        if (force || s_stack[i]->IsDirty()) {
            first = i;
            break;
        }
    if (first == s_stack.size()) return;
    for (size_t i = first; i < s_stack.size(); ++i)
        s_stack[i]->Paint(surface);
    if (plat::Display* display = plat::Display::Current()) display->Present();
}

// ---- screen, hooks ----------------------------------------------------------

void SetScreenSurface(plat::Surface* surface) { s_screen = surface; }

plat::Surface* ScreenSurface()
{
    if (s_screen) return s_screen;
    if (g_mainFrame && g_mainFrame->PrimarySurface()) return g_mainFrame->PrimarySurface();
    return nullptr;
}

void SetIdleHook(IdleHook hook) { s_idleHook = std::move(hook); }
void SetClipTicker(std::function<void(uint32_t)> ticker) { s_clipTicker = std::move(ticker); }

// ---- message box ------------------------------------------------------------

namespace {

// The box behind SkinQuestionBox. Its text lines are painted as background and are not controls;
// only the buttons are child windows.
class MessageDialog : public Dialog {
public:
    MessageDialog(DialogTemplate tpl, std::vector<std::string> lines, std::vector<int> buttons, int escape)
        : Dialog(std::move(tpl), Dialog::Active()), m_lines(std::move(lines)), m_buttons(std::move(buttons)),
          m_escape(escape)
    {
    }
    // Screen position in pixels, to be set before RunModal, because OnInitDialog moves the box
    // there.
    int left = 0, top = 0;
    bool OnInitDialog() override
    {
        // The template's pixels are relative to the box; it centres itself.
        const plat::Rect r = WindowRect();
        MoveWindow({left, top, left + r.Width(), top + r.Height()});
        return true;
    }
    void PaintBackground(Painter& painter) override
    {
        const plat::Rect r = WindowRect();
        painter.Fill(r, 0);
        painter.Frame(r, Rgb(0, 128, 0));
        painter.Frame({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, Rgb(0, 64, 0));
        int y = r.top + 16;
        for (const std::string& line : m_lines) {
            painter.Text(r.left + 16, y, line, Rgb(0, 255, 0));
            y += 18;
        }
    }
    void OnCommand(int id, int) override
    {
        // Enter gives the first button, Escape the box's escape button.
        if (std::find(m_buttons.begin(), m_buttons.end(), id) != m_buttons.end())
            EndDialog(id);
        else if (id == IDOK)
            EndDialog(m_buttons.front());
        else if (id == IDCANCEL)
            EndDialog(m_escape);
    }

private:
    std::vector<std::string> m_lines;
    std::vector<int> m_buttons;
    int m_escape;
};

}  // namespace

// Shows the box in the game's look and returns the id of the button. A result of 0 means it could
// not be shown, and SkinMessageBox then falls back to the platform's box.
int SkinQuestionBox(const std::string& text, unsigned type)
{
    if (!ScreenSurface() || !IsWindowClassRegistered("FancyButton")) return 0;
    // Lines wider than the widest box are broken at spaces (or anywhere when
    // a word alone is too wide).
    constexpr int kMaxTextWidth = 620 - 32;
    std::vector<std::string> lines;
    int widest = 0;
    {
        // An empty clip is enough, as this painter only measures.
        Painter measure(ScreenSurface(), {0, 0, 0, 0});
        size_t start = 0;
        while (true) {
            const size_t nl = text.find('\n', start);
            std::string rest = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            while (measure.TextWidth(rest) > kMaxTextWidth) {
                // At least one character goes on each line, so the loop always makes progress,
                // however wide the character is.
                size_t fit = 1;
                while (fit < rest.size() && measure.TextWidth(rest.substr(0, fit + 1)) <= kMaxTextWidth) ++fit;
                // The search may start at the first character that no longer fits, because a space
                // there is dropped and takes no room.
                size_t cut = rest.rfind(' ', fit);
                // A space at position 0 would give an empty line, so the text is cut at the last
                // character that fits instead.
                if (cut == std::string::npos || cut == 0) cut = fit;
                lines.push_back(rest.substr(0, cut));
                rest.erase(0, cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
            }
            lines.push_back(rest);
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        for (const std::string& l : lines) widest = std::max(widest, measure.TextWidth(l));
    }
    const std::vector<int> buttons = plat::MessageBoxButtons(type);
    const int n = int(buttons.size());
    // Buttons are 36 units wide, 4 apart, right-aligned 8 from the edge.
    const int minWidth = (n * 40 + 16) * kUnitPixels;
    // Worked out in pixels and then cut down to whole template units. The 32 is the 16-pixel
    // margin that PaintBackground leaves on the left, once for each side.
    const int w = std::clamp(std::max(widest + 32, minWidth), 200, 620) / kUnitPixels;
    // PaintBackground steps 18 pixels a line from 16 below the top, and the rest leaves room for
    // the buttons: three lines give 54 + 60 = 114 pixels.
    const int h = std::min(int(lines.size()) * 18 + 60, 480) / kUnitPixels;
    DialogTemplate tpl;
    tpl.id = 0;
    tpl.caption = kMessageCaption;
    tpl.width = w;
    tpl.height = h;
    // Counts back from the right: with two buttons they start at w - 84 and w - 44, and the last
    // ends at w - 44 + 36 = w - 8.
    for (int i = 0; i < n; ++i)
        tpl.controls.push_back({buttons[size_t(i)], "FancyButton", std::string("@") + plat::MessageBoxButtonLabel(buttons[size_t(i)]),
                                w - 44 - (n - 1 - i) * 40, h - 16, 36, 10, 0});
    const int pw = w * kUnitPixels, ph = h * kUnitPixels;
    MessageDialog box(tpl, lines, buttons, plat::MessageBoxEscapeButton(type));
    box.left = (640 - pw) / 2;
    box.top = std::max(0, (480 - ph) / 2);
    // The box gives back the picture under it when it closes (RunModal).
    const int result = box.RunModal();
    // The -1 of a dialog that could not run becomes 0, this function's sign for not shown.
    return result < 0 ? 0 : result;
}

// From here on the platform's message boxes are offered to SkinQuestionBox first; the caption they
// pass is dropped, since the skinned box uses kMessageCaption.
void InstallSkinMessageBoxes()
{
    plat::SetMessageBoxPresenter([](const std::string& text, const std::string&, unsigned type) {
        return SkinQuestionBox(text, type);
    });
}

int SkinMessageBox(std::string text, std::string_view arg)
{
    // Only the first %1 is replaced; text without one stays as it is and arg is ignored.
    if (size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, arg);
    // The headless test comes first, so that no modal loop starts there. The answer is IDOK on
    // each path, as the box has a single button.
    if (plat::MessageBoxesHeadless() || SkinQuestionBox(text, plat::MB_OK) == 0)
        plat::MessageBox(text, kMessageCaption, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return IDOK;
}

int SkinMessageBoxId(unsigned stringId, std::string_view arg)
{
    return SkinMessageBox(ResourceString(stringId), arg);
}

}  // namespace ui
