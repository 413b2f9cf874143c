// The skin shared by every screen outside battle.
//
// CMoviePane plays one clip inside a window of a dialog: once, its first
// or last frame, backwards or repeating; completion is posted to the
// dialog (wait flag 1) or waited for (wait flag 2).  CScreenSkin opens a
// full screen panel by panel: each button item's clip plays in turn and,
// when it ends, the controls lying on that item appear; after the last
// item every control is enabled.  A click on the background (or the
// FastUI option) shows the remaining panels as still pictures at once.
// FancyButton is the green text button whose first caption character
// picks its icon; PixButton a picture drawn where it lies.  The scaling
// procedures move a dialog's children from the dialog's created size to
// the size the screen wants.
//
// The sequence's order is what players see: items open strictly one after
// another, and a clip played outside the sequence (ReleaseButton,
// HideItemControls) must not advance it, which is what the armed flag
// guards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/movie_player.h"
#include "frontend/ui.h"
#include "frontend/ui_controls.h"
#include "platform/audio.h"

// String-table ids of the skin.
enum : unsigned { kMsgCannotLoadClip = 62108, kMsgClipPlayFailed = 62109, kMsgClipSetFailed = 62110 };

// Play modes and wait flags of CMoviePane::Play.
enum : int { kClipOnce = 0, kClipFirstFrame = 1, kClipLastFrame = 2, kClipReverse = 3, kClipRepeat = 4 };
enum : int { kClipNotify = 1, kClipWait = 2 };
// Completion codes.
enum : int { kClipSuccessful = 1, kClipSuperseded = 2, kClipAborted = 4, kClipFailure = 8 };

class CMoviePane : public ui::Window::Overlay {
public:
    CMoviePane();
    ~CMoviePane() override;
    CMoviePane(const CMoviePane&) = delete;
    CMoviePane& operator=(const CMoviePane&) = delete;

    // Opens the clip (game path) inside `parent`, places it at (x, y) of
    // the parent (-1, -1 centres it) and plays it by mode.  1 on success;
    // 0 after a message when the clip cannot be opened or played.
    int Play(ui::Dialog* callback, ui::Window* parent, const std::string& path, int mode, int wait, int x, int y);
    // Moves the clip inside the parent: (-1, -1) centres it.
    void Position(ui::Window* parent, int x, int y);
    void Close();

    int Device() const { return m_device; }
    bool IsOpen() const { return m_device != -1; }
    int Length() const { return m_length; }
    int SourceWidth() const { return m_clip ? m_clip->Width() : 0; }
    int SourceHeight() const { return m_clip ? m_clip->Height() : 0; }
    // The frame shown now, -1 when none.
    int CurrentFrame() const { return m_frame; }
    bool Finished() const { return m_done; }
    // The clip's place relative to its parent window.
    int X() const { return m_x; }
    int Y() const { return m_y; }

    // Advances every playing pane to the tick count (the dialog loop calls it).
    static void TickAll(uint32_t now);

    void PaintOverlay(ui::Painter& painter, const plat::Rect& windowRect) override;
    void OnWindowDestroyed() override;

private:
    void Tick(uint32_t now);
    void StartSound();
    void StopSound();
    void FeedSound(uint32_t now);
    void WriteSound(int64_t frames);
    int64_t TrackFrame(int64_t written) const;

    int m_device = -1;
    int m_length = 0;
    std::unique_ptr<ui::MovieClip> m_clip;
    ui::Dialog* m_callback = nullptr;
    ui::Window* m_parent = nullptr;
    int m_x = 0, m_y = 0;
    int m_mode = kClipOnce;
    int m_wait = kClipNotify;
    uint32_t m_start = 0;
    int m_frame = -1;
    bool m_done = false;
    // The clip's sound while it plays streams through a looping buffer of
    // two seconds: each tick writes the track's next samples where the play
    // cursor has passed, so the sound keeps time with the pictures however
    // long the clip is.
    static constexpr int64_t kSoundRate = 22050;
    static constexpr int64_t kSoundRingFrames = 2 * kSoundRate;
    std::shared_ptr<plat::SoundBuffer> m_sound;
    int64_t m_soundWritten = 0;   // stereo frames written since the start (silence too)
    int64_t m_soundEnd = -1;      // the track's length once its end was read
};

class CScreenSkin {
public:
    static constexpr int kMaxItems = 8;
    static constexpr int kMaxHotSpots = 69;

    explicit CScreenSkin(ui::Dialog* dialog);
    ~CScreenSkin();
    CScreenSkin(const CScreenSkin&) = delete;
    CScreenSkin& operator=(const CScreenSkin&) = delete;

    // Back to the state of construction (a dialog that runs again).
    void Reset();

    int AddButton(ui::Window* itemWindow, const std::string& name, int openSound, int alternateSound);
    void AddHotSpot(ui::Window* control, int left, int top, int right, int bottom);
    int FindHotSpot(ui::Window* window, int* index) const;
    int FindPaneByDevice(int device) const;
    void StartSequence();
    void ShowItemClip(int i);
    void AdvanceSequence();
    void OnClipDone(int code, int device);
    void ReleaseButton(int i);
    void HideItemControls(int i);
    void ShowItemControls(int i, int show);
    void EnableControls(int enable);
    void SetClipOption(int value);
    void PlayButtonSound(int i, int alternate);
    void DrawBackground(ui::Window* window, const std::string& name);

    // Pan of an item sound for the horizontal centre cx of its window.
    static int PanForCentre(int cx) { return (cx * 10000 - 3200000) / 320; }

    int m_currentItem = 0;
    int m_itemCount = 0;
    int m_hotSpotCount = 0;
    struct HotSpot {
        ui::Window* window = nullptr;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    HotSpot m_hotSpots[kMaxHotSpots];
    CMoviePane m_panes[kMaxItems];
    std::string m_names[kMaxItems];
    ui::Window* m_itemWindows[kMaxItems] = {};
    int m_armed = 1;
    int m_finished = 0;
    int m_clipOption = 0;
    int m_held[kMaxItems] = {};
    int m_openSounds[kMaxItems] = {};
    int m_alternateSounds[kMaxItems] = {};

private:
    ui::Dialog* m_dialog;
};

// ---- full-screen dialogs ------------------------------------------------------

// A dialog with the skin's frame behaviour: declares its items in
// DeclareItems, is scaled to 640 by 480 and started on first paint; Enter
// and Escape never close it; a background click fast-forwards the opening.
class CSkinDialog : public ui::Dialog {
public:
    explicit CSkinDialog(ui::DialogTemplate tpl, ui::Dialog* owner = nullptr);
    CScreenSkin& Skin() { return m_skin; }

    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnBackgroundClick(int x, int y) override;
    void OnClipDone(int code, int device) override;
    void OnCommand(int id, int code) override;
    void OnDestroy() override { m_skin.Reset(); }

protected:
    virtual void DeclareItems() {}
    virtual void OnSkinCommand(int /*id*/, int /*code*/) {}
    CScreenSkin m_skin;
};

// ---- scaling procedures ---------------------------------------------------------

// Each rescales one child of `dialog` from the dialog's rectangle to W by
// H pixels (see the table in the code).  Always 1 (enumeration goes on).
int ScaleChildToSkin(ui::Dialog* dialog, ui::Window* child, CScreenSkin* skin);
int ScaleChildTo640x480(ui::Dialog* dialog, ui::Window* child);
int ScaleChildTo362x254(ui::Dialog* dialog, ui::Window* child);
int ScaleChildTo450x320(ui::Dialog* dialog, ui::Window* child);
int ScaleChildTo284x168(ui::Dialog* dialog, ui::Window* child);
// The rectangle a child with window rectangle (l, t, r, b) gets inside a
// dialog window rectangle (L, T, R, B) scaled to W x H: x, y, x2, y2 as
// the procedures compute them (inclusive right and bottom).
plat::Rect ScaledChildRect(const plat::Rect& child, const plat::Rect& dialog, int w, int h);

// ---- custom button classes --------------------------------------------------------

// FancyButton states.
enum : int { kFancyIdle = 0, kFancyHover = 1, kFancyPressed = 2 };

class FancyButton : public ui::Window {
public:
    FancyButton(ui::Dialog* dialog, const ui::ControlTemplate& tpl);
    ~FancyButton() override;
    int State() const { return m_state; }
    bool TakesFocus() const override { return false; }
    void OnMouseMove(int x, int y) override;
    void OnLButtonDown(int x, int y, bool doubleClick) override;
    void OnLButtonUp(int x, int y) override;
    void Paint(ui::Painter& painter) override;

private:
    int m_state = kFancyIdle;
};

class PixButton : public ui::Window {
public:
    PixButton(ui::Dialog* dialog, const ui::ControlTemplate& tpl);
    bool TransparentToMouse() const override { return true; }
    bool TakesFocus() const override { return false; }
    void Paint(ui::Painter& painter) override;
};

// Registered by display set-up; a dialog naming them fails before.
void RegisterFancyButtonClass();
void RegisterPixButtonClass();

// ---- colour list ------------------------------------------------------------------

// An owner-drawn list of colour swatches; each item's data is a COLORREF
// (0x00BBGGRR).
class CColorListBox : public ui::ListBoxControl {
public:
    CColorListBox(ui::Dialog* dialog, const ui::ControlTemplate& tpl);
    int AddColour(uint32_t colorRef) { return AddString({}, colorRef); }
    static constexpr int kItemHeight = 8;
    int CompareItem(const Item& a, const Item& b) const override;
    void DrawItem(ui::Painter& painter, const plat::Rect& rect, const Item& item, bool selected,
                  unsigned action) override;
    // The comparison on two colours.
    static int CompareColours(uint32_t first, uint32_t second);
    // A swatch of the COLORREF filling `rect`, framed when selected.
    static void DrawSwatch(ui::Painter& painter, const plat::Rect& rect, uint32_t colorRef, bool selected,
                           unsigned action);
};

// The same swatches in a drop-down list: the field shows the chosen colour.
class CColorComboBox : public ui::ComboBoxControl {
public:
    CColorComboBox(ui::Dialog* dialog, const ui::ControlTemplate& tpl);
    int AddColour(uint32_t colorRef) { return AddString({}, colorRef); }
    void DrawItem(ui::Painter& painter, const plat::Rect& rect, const ui::ListBoxControl::Item& item,
                  bool selected) override;
};

// Registers "ColorListBox" and "ColorComboBox" (once).
void RegisterColourClasses();

// ---- shared helpers -----------------------------------------------------------------

// Named hooks to the units subsystem, which has no faction headquarters,
// faction names or player colours yet: unset, no faction is available and
// no colour is stored.
struct SkinWorldHooks {
    std::function<bool(int faction)> headquartersExists;
    std::function<std::string(int faction)> factionName;
    std::function<int()> localPlayerTribe;
    std::function<void(int player, uint16_t colour)> storePlayerColour;
};
extern SkinWorldHooks g_skinWorld;

class ColourListener {
public:
    virtual ~ColourListener() = default;
    virtual void OnPlayerColourChanged(int player) = 0;
};

void FillFactionList(ui::ListBoxControl* list);
int FactionAvailable(int faction);
void PlayClickSound();
// A COLORREF packed into the display's 16-bit format.
uint16_t PackColour16(uint32_t colorRef);
void SetPlayerColour(ColourListener* listener, int player, uint32_t colorRef);

// Sounds the skin plays go through here (tests record them).
using SkinSoundPlayer = std::function<int(int id, int loop, int volume, int frequency, int pan)>;
void SetSkinSoundPlayer(SkinSoundPlayer player);
int PlaySkinSound(int id, int loop, int volume, int frequency, int pan);

// The data and media directories the skin reads from (the application's,
// or a test's).
std::string SkinDataDir();
std::string SkinMediaDir();
void SetSkinDirectories(std::string dataDir, std::string mediaDir);
