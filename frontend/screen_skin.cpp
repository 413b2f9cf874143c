/*
 * Draws and drives the skinned screens, where panels open one after another with a clip and a
 * sound. CSkinDialog declares its panels, scales its children and starts CScreenSkin at the first
 * paint; each panel's CMoviePane plays its clip as TickAll passes the time and reports the end by
 * device number. OnClipDone then sets the still picture, shows the controls lying on the panel and
 * moves to the next, until all controls are enabled. The rest is scaling helpers, owner-painted
 * buttons and colour lists, and faction and player colour helpers that reach the game through
 * g_skinWorld.
 */
#include "frontend/screen_skin.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "shell/game_app.h"
#include "shell/options.h"

namespace {

const StringTableEntries kSkinStrings{
    {kMsgCannotLoadClip, "Cannot load necessary file: %1.\nMake sure the data directory is complete."},
    {kMsgClipPlayFailed, "Movie: the clip cannot be played."},
    {kMsgClipSetFailed, "Movie: the clip's frames cannot be counted."},
};

// When set, it takes the place of g_soundManager for the sounds started through PlaySkinSound.
SkinSoundPlayer s_soundPlayer;
std::string s_dataDir, s_mediaDir;
bool s_dirsSet = false;
// Counts up with each clip opened, so a replayed pane gets a new number and a late notice for its
// former clip matches nothing.
int s_nextDevice = 1;
// The panes with an open clip, entered by Play and removed by Close. The pointers are not owned,
// which is why a pane's destructor has to call Close.
std::vector<CMoviePane*>& OpenPanes()
{
    static std::vector<CMoviePane*> panes;
    return panes;
}

std::string Lower(std::string s)
{
    // Changes only A to Z, whatever the locale, which is enough for the class and picture names
    // compared here.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

// Hooks into the game's state. The helpers at the end test each one before the call and fall back
// to a default when it is not set.
SkinWorldHooks g_skinWorld;

// ---- directories and sounds ------------------------------------------------------

std::string SkinDataDir()
{
    if (s_dirsSet) return s_dataDir;
    CGameApp* app = GameApp();
    return app ? app->GetBaseDir() : std::string();
}

std::string SkinMediaDir()
{
    if (s_dirsSet) return s_mediaDir;
    CGameApp* app = GameApp();
    return app ? app->GetAltBaseDir() : std::string();
}

void SetSkinDirectories(std::string dataDir, std::string mediaDir)
{
    s_dataDir = std::move(dataDir);
    s_mediaDir = std::move(mediaDir);
    // One directory is enough to switch both getters away from the application's; the one left out
    // then returns an empty string. Two empty strings go back to the application's directories.
    s_dirsSet = !s_dataDir.empty() || !s_mediaDir.empty();
}

void SetSkinSoundPlayer(SkinSoundPlayer player) { s_soundPlayer = std::move(player); }

int PlaySkinSound(int id, int loop, int volume, int frequency, int pan)
{
    if (s_soundPlayer) return s_soundPlayer(id, loop, volume, frequency, pan);
    return g_soundManager.Play(id, loop, volume, frequency, pan);
}

void PlayClickSound() { PlaySkinSound(1, 0, -1000, CSoundManager::kDefault, CSoundManager::kDefault); }

// ---- movie pane ------------------------------------------------------------------

CMoviePane::CMoviePane() = default;

CMoviePane::~CMoviePane() { Close(); }

int CMoviePane::Play(ui::Dialog* callback, ui::Window* parent, const std::string& path, int mode, int wait, int x,
                     int y)
{
    // A pane holds one clip at a time, so the former one gives up its sound, overlay and device
    // number first.
    Close();
    m_length = 0;
    std::string why;
    m_clip = ui::OpenMovie(plat::ResolvePath(path), &why);
    if (!m_clip) {
        ui::SkinMessageBoxId(kMsgCannotLoadClip, why.empty() ? path : path + " (" + why + ")");
        return 0;
    }
    // From here the pane counts as open. The failure exit below relies on that, because Close does
    // nothing while m_device is -1.
    m_device = s_nextDevice++;
    OpenPanes().push_back(this);
    m_length = m_clip->Length();
    m_callback = callback;
    m_parent = parent;
    m_mode = mode;
    m_wait = wait;
    Position(parent, x, y);
    if (!m_clip->Playable() || m_length <= 0) {
        ui::SkinMessageBoxId(kMsgClipPlayFailed);
        Close();
        return 0;
    }
    m_done = false;
    m_start = plat::GetTickCount();
    // No frame yet: the first Tick is sure to see a change and invalidate the parent, and
    // PaintOverlay draws nothing until then.
    m_frame = -1;
    if (parent) parent->SetOverlay(this);
    // Reverse and still modes run silent, as the track is only fed forward.
    if (mode == kClipOnce || mode == kClipRepeat) StartSound();
    // Shows the first picture without waiting for the next round. In the two still modes this Tick
    // also ends the clip and sends the notice if one is wanted.
    Tick(m_start);
    // A repeating clip has no end to wait for, so the loop leaves it out. IsOpen is asked on each
    // pass because a repaint may have closed the pane.
    if (wait == kClipWait) {
        // The caller waits for the end: the screen keeps drawing meanwhile.
        while (IsOpen() && !m_done && mode != kClipRepeat) {
            // Half a frame's time keeps the wait from stepping over pictures: 66 ms a frame sleeps
            // 33 ms. The lower limit of 1 covers very short frames.
            plat::SleepMs(uint32_t(std::max(1, m_clip->FrameMs() / 2)));
            Tick(plat::GetTickCount());
            ui::RepaintStack(false);
        }
    }
    return 1;
}

void CMoviePane::Position(ui::Window* parent, int x, int y)
{
    if (!m_clip) return;
    // The pair -1, -1 asks for centring: a clip 320 wide in a parent 640 wide starts at x 160. A
    // clip larger than its parent gets a negative offset.
    if (x == -1 && y == -1 && parent) {
        const plat::Rect r = parent->Rect();
        x = (r.Width() - m_clip->Width()) / 2;
        y = (r.Height() - m_clip->Height()) / 2;
    }
    m_x = x;
    m_y = y;
    if (parent) parent->Invalidate();
}

void CMoviePane::Close()
{
    // The device number doubles as the open mark, so closing twice does nothing, as happens when a
    // closed pane is destroyed.
    if (m_device == -1) return;
    StopSound();
    // Another pane may have become the parent's overlay since; that one is left in place.
    if (m_parent && m_parent->GetOverlay() == this) m_parent->SetOverlay(nullptr);
    auto& panes = OpenPanes();
    panes.erase(std::remove(panes.begin(), panes.end(), this), panes.end());
    m_device = -1;
    m_clip.reset();
    m_parent = nullptr;
    m_callback = nullptr;
    m_frame = -1;
    m_done = false;
}

void CMoviePane::TickAll(uint32_t now)
{
    // Walks a copy because a Tick can open or close panes. Each one is looked up in the live list
    // again, so a pane closed earlier in the same round is not touched.
    const std::vector<CMoviePane*> panes = OpenPanes();
    for (CMoviePane* pane : panes)
        if (std::find(OpenPanes().begin(), OpenPanes().end(), pane) != OpenPanes().end()) pane->Tick(now);
}

void CMoviePane::Tick(uint32_t now)
{
    if (!m_clip || m_done) return;
    FeedSound(now);
    // The elapsed value below counts whole frames, not time: 1000 ms at 66667 us a frame gives
    // 1000000 / 66667 = 14. The unsigned difference of the tick counts stays right when the
    // counter wraps.
    const int last = m_length - 1;
    // Frames are timed in microseconds: a clip's sound and pictures keep
    // together however long it plays.
    const int elapsed =
        int(std::min<int64_t>(int64_t(now - m_start) * 1000 / std::max<int64_t>(1, m_clip->FrameUs()), 0x7FFFFFFF));
    int frame = 0;
    bool ended = false;
    switch (m_mode) {
    case kClipFirstFrame:
        frame = 0;
        ended = true;
        break;
    case kClipLastFrame:
        frame = last;
        ended = true;
        break;
    case kClipReverse:
        // With 10 frames this runs from 9 down to 0 and then stays at 0.
        frame = std::max(0, last - elapsed);
        ended = elapsed > last;
        break;
    case kClipRepeat:
        frame = elapsed % m_length;
        break;
    default:
        frame = std::min(elapsed, last);
        // Later than last, not equal to it, so the final picture gets its full time: with 10
        // frames, frame 9 shows at 9 and the clip ends at 10.
        ended = elapsed > last;
        break;
    }
    if (frame != m_frame) {
        m_frame = frame;
        if (m_parent) m_parent->Invalidate();
    }
    // Marked done before anything else, so further ticks return at the top and the notice goes out
    // once. The clip stays open, and its picture stays up, until someone calls Close.
    if (ended) {
        m_done = true;
        StopSound();
        if (m_wait == kClipNotify && m_callback) m_callback->PostClipDone(kClipSuccessful, m_device);
    }
}

void CMoviePane::StartSound()
{
    plat::SoundDevice* device = g_soundManager.GetDevice();
    // Without a track, without a device or when muted the clip plays its pictures alone; m_sound
    // stays null and FeedSound returns at once.
    if (!m_clip->HasSound() || !device || g_soundManager.IsMuted()) return;
    // Two channels of 16 bits make 4 bytes a frame, the factor used in all the byte sums of the
    // sound code.
    m_sound = device->CreateBuffer(plat::WaveFormat::Pcm(uint32_t(kSoundRate), 2, 16), uint32_t(kSoundRingFrames * 4));
    if (!m_sound) return;
    m_soundWritten = 0;
    // -1 means the track's length is not known yet; the first short read in WriteSound sets it.
    m_soundEnd = -1;
    // The whole ring is filled before playback starts, so the cursor does not meet unwritten
    // samples.
    WriteSound(kSoundRingFrames);
    if (m_soundEnd == 0) {   // a track without samples
        StopSound();
        return;
    }
    m_sound->SetVolume(g_soundManager.GetMasterVolume());
    // Looped, because the buffer is a ring: FeedSound keeps rewriting the part already heard.
    m_sound->Play(true);
}

void CMoviePane::StopSound()
{
    if (m_sound) m_sound->Stop();
    m_sound.reset();
}

// Turns the running count of frames written into a place in the track, or -1 for silence. With a
// track of 1000 frames, count 2500 maps to 500 when repeating and to -1 otherwise.
int64_t CMoviePane::TrackFrame(int64_t written) const
{
    if (m_soundEnd < 0) return written;
    if (m_mode == kClipRepeat && m_soundEnd > 0) return written % m_soundEnd;
    return written < m_soundEnd ? written : -1;
}

void CMoviePane::FeedSound(uint32_t now)
{
    if (!m_sound) return;
    uint32_t play = 0;
    if (!m_sound->GetCurrentPosition(&play, nullptr)) return;
    // The frames the cursor has passed: all written but those still ahead of it.
    const int64_t writeAt = m_soundWritten % kSoundRingFrames;
    // Works back from the write position to the cursor. In a ring of 1000 with 2500 written, the
    // write place is 500; a cursor at 700 gives 1500 + 200 = 1700 played, leaving 200 frames to
    // refill. A cursor exactly at the write place counts as nothing played since the last fill.
    int64_t played = m_soundWritten - kSoundRingFrames + (int64_t(play / 4) - writeAt + kSoundRingFrames) % kSoundRingFrames;
    // Ticks that came too late let the cursor go round unseen: the clock
    // tells how many rounds, and the whole buffer is written again from the
    // cursor with the samples due there.
    const int64_t due = int64_t(now - m_start) * kSoundRate / 1000;
    if (due - played > kSoundRingFrames / 2) {
        // Adds whole rounds only, rounded to the nearest, so the place in the ring still matches
        // the cursor. With a ring of 1000, 1700 played and 3900 due: (2200 + 500) / 1000 = 2
        // rounds, which gives 3700.
        played += (due - played + kSoundRingFrames / 2) / kSoundRingFrames * kSoundRingFrames;
        m_soundWritten = played;
    }
    // Judged by what has been played, not by what is written, so the tail still in the ring is
    // heard before the sound stops.
    if (m_mode != kClipRepeat && m_soundEnd >= 0 && played >= m_soundEnd) {
        StopSound();   // every sample of the track has played
        return;
    }
    // Refills just what was heard, so the ring is again one full length ahead of the cursor.
    WriteSound(played + kSoundRingFrames - m_soundWritten);
}

void CMoviePane::WriteSound(int64_t frames)
{
    if (frames <= 0) return;
    void *r1 = nullptr, *r2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    // The remainder is taken first and then turned into bytes. A range running past the end of the
    // ring comes back from Lock as two regions, and the second may be empty.
    const uint32_t offset = uint32_t(m_soundWritten % kSoundRingFrames * 4);
    if (!m_sound->Lock(offset, uint32_t(frames * 4), &r1, &b1, &r2, &b2)) return;
    for (auto [region, bytes] : {std::pair{r1, b1}, std::pair{r2, b2}}) {
        int16_t* out = static_cast<int16_t*>(region);
        size_t left = bytes / 4;
        while (left > 0) {
            const int64_t at = TrackFrame(m_soundWritten);
            size_t got = 0;
            if (at >= 0) {
                got = m_clip->ReadSound(at, out, left);
                // The first read that returns less than asked fixes the track's length at the
                // point it reached.
                if (got < left && m_soundEnd < 0) m_soundEnd = at + int64_t(got);
            }
            // If the read has just found the end, TrackFrame now gives another place and the loop
            // goes round again: to the start of the track when repeating, to silence otherwise.
            // Only an unchanged place is filled with silence, and that keeps the loop moving.
            if (got == 0 && TrackFrame(m_soundWritten) == at) {
                // Past the track's end (or nothing more to read): silence.
                std::fill(out, out + left * 2, int16_t(0));
                got = left;
            }
            out += got * 2;
            left -= got;
            // Silence counts as written too; the count has to follow the ring, not the track.
            m_soundWritten += int64_t(got);
        }
    }
    m_sound->Unlock(r1, b1, r2, b2);
}

void CMoviePane::OnWindowDestroyed()
{
    // Cleared before Close, which would otherwise call into the window that is going away.
    m_parent = nullptr;
    Close();
}

void CMoviePane::PaintOverlay(ui::Painter& painter, const plat::Rect& windowRect)
{
    if (!m_clip || m_frame < 0) return;
    const uint8_t* rgb = m_clip->Frame(m_frame);
    if (!rgb) return;
    // The offsets are relative to the window, and the rows are packed at 3 bytes a pixel.
    painter.Image(windowRect.left + m_x, windowRect.top + m_y, m_clip->Width(), m_clip->Height(), rgb,
                  m_clip->Width() * 3);
}

// ---- skin --------------------------------------------------------------------------

CScreenSkin::CScreenSkin(ui::Dialog* dialog) : m_dialog(dialog)
{
    // Non-zero means still pictures in place of clips, and no panel sounds.
    m_clipOption = g_options.m_fastUI;
}

CScreenSkin::~CScreenSkin()
{
    for (CMoviePane& pane : m_panes) pane.Close();
}

void CScreenSkin::Reset()
{
    for (CMoviePane& pane : m_panes) pane.Close();
    m_currentItem = 0;
    m_itemCount = 0;
    m_hotSpotCount = 0;
    for (int i = 0; i < kMaxItems; ++i) {
        m_itemWindows[i] = nullptr;
        m_names[i].clear();
        m_held[i] = 0;
    }
    // While set, a finished panel leads on to the next. ReleaseButton and HideItemControls clear
    // it to play one panel alone.
    m_armed = 1;
    m_finished = 0;
    m_clipOption = g_options.m_fastUI;
}

int CScreenSkin::AddButton(ui::Window* itemWindow, const std::string& name, int openSound, int alternateSound)
{
    if (m_itemCount >= kMaxItems) return 0;
    const int i = m_itemCount++;
    m_itemWindows[i] = itemWindow;
    m_names[i] = name;
    m_openSounds[i] = openSound;
    m_alternateSounds[i] = alternateSound;
    m_held[i] = 0;
    return i;
}

void CScreenSkin::AddHotSpot(ui::Window* control, int left, int top, int right, int bottom)
{
    if (m_hotSpotCount >= kMaxHotSpots) return;
    m_hotSpots[m_hotSpotCount++] = {control, left, top, right, bottom};
}

// Searches the declared panels, not the hot spots. ScaleChildToSkin relies on this to tell a panel
// from a control lying on it.
int CScreenSkin::FindHotSpot(ui::Window* window, int* index) const
{
    for (int i = 0; i < m_itemCount; ++i)
        if (m_itemWindows[i] == window) {
            if (index) *index = i;
            return 1;
        }
    if (index) *index = -1;
    return 0;
}

// Closed panes are passed over, so a notice that arrives after its clip was closed gives -1 and
// OnClipDone drops it.
int CScreenSkin::FindPaneByDevice(int device) const
{
    for (int i = 0; i < kMaxItems; ++i)
        if (m_panes[i].IsOpen() && m_panes[i].Device() == device) return i;
    return -1;
}

void CScreenSkin::StartSequence()
{
    m_currentItem = 0;
    m_finished = 0;
    // The controls stay disabled until AdvanceSequence has gone past the last panel.
    EnableControls(0);
    if (m_itemCount > 0) ShowItemClip(0);
}

void CScreenSkin::ShowItemClip(int i)
{
    if (i < 0 || i >= m_itemCount) return;
    // A held panel shows the first frame of its clip, whatever the clip option; otherwise the
    // option chooses between the last frame and a full play.
    const int mode = m_held[i] ? kClipFirstFrame : m_clipOption ? kClipLastFrame : kClipOnce;
    // In the opening sequence the clip reports its end through OnClipDone. A panel played alone is
    // waited for here instead.
    const int wait = m_armed ? kClipNotify : kClipWait;
    const bool still = mode == kClipLastFrame;
    if (!still) {
        const std::string path = SkinDataDir() + "\\UI\\" + m_names[i] + ".avi";
        if (m_panes[i].Play(m_dialog, m_itemWindows[i], path, mode, wait, 1, 1)) {
            PlayButtonSound(i, 0);
            if (wait == kClipWait) {
                // A waited clip sends no notice, so what OnClipDone would do for the controls is
                // done on the spot.
                m_panes[i].Close();
                ShowItemControls(i, 1);
            }
            return;
        }
        // A clip that cannot be shown would hold the opening for ever: its
        // still picture stands in and the sequence goes on.
    }
    DrawBackground(m_itemWindows[i], m_names[i]);
    ShowItemControls(i, 1);
    PlayButtonSound(i, 0);
    // This calls back into ShowItemClip for the next panel, so with still pictures the whole
    // opening runs through in one chain of calls.
    AdvanceSequence();
}

void CScreenSkin::AdvanceSequence()
{
    // A panel played alone ends here and must not start the ones after it.
    if (!m_armed) {
        m_armed = 1;
        return;
    }
    ++m_currentItem;
    if (m_currentItem < m_itemCount) {
        m_finished = 0;
        ShowItemClip(m_currentItem);
        return;
    }
    m_finished = 1;
    // Taken from the options again, so a click that skipped the clips counts for this opening
    // only.
    m_clipOption = g_options.m_fastUI;
    EnableControls(1);
}

void CScreenSkin::OnClipDone(int code, int device)
{
    const int i = FindPaneByDevice(device);
    if (i < 0 || code != kClipSuccessful) return;
    // The clip's last frame stays as the panel's picture.
    DrawBackground(m_itemWindows[i], m_names[i]);
    m_panes[i].Close();
    ShowItemControls(i, 1);
    AdvanceSequence();
}

void CScreenSkin::ReleaseButton(int i)
{
    if (i < 0 || i >= m_itemCount || !m_held[i]) return;
    m_armed = 0;
    // Cleared before the clip is shown, since a held panel would get its first frame again and
    // ShowItemControls would leave its controls hidden.
    m_held[i] = 0;
    ShowItemClip(i);
}

void CScreenSkin::HideItemControls(int i)
{
    if (i < 0 || i >= m_itemCount || m_held[i]) return;
    // Has to come before m_held is set, because ShowItemControls ignores a held panel and the
    // controls would stay on screen.
    ShowItemControls(i, 0);
    m_armed = 0;
    m_held[i] = 1;
    ShowItemClip(i);
}

void CScreenSkin::ShowItemControls(int i, int show)
{
    if (i < 0 || i >= m_itemCount || m_held[i] || !m_itemWindows[i]) return;
    const plat::Rect r = m_itemWindows[i]->WindowRect();
    for (int h = 0; h < m_hotSpotCount; ++h) {
        const HotSpot& spot = m_hotSpots[h];
        if (!spot.window) continue;
        const plat::Rect w = spot.window->WindowRect();
        // A control belongs to the panel that contains its top left corner, with the right and
        // bottom edges excluded. How far the control reaches beyond that does not matter.
        if (w.left >= r.left && w.left < r.right && w.top >= r.top && w.top < r.bottom) spot.window->Show(show != 0);
    }
}

void CScreenSkin::EnableControls(int enable)
{
    for (int h = 0; h < m_hotSpotCount; ++h) {
        ui::Window* w = m_hotSpots[h].window;
        if (!w) continue;
        if (enable)
            w->Enable(true);
        else if (Lower(w->ClassName().substr(0, 50)) != "static")
            w->Enable(false);
    }
}

void CScreenSkin::SetClipOption(int value)
{
    if (value == 0) {
        m_clipOption = 0;
        return;
    }
    // Only a running opening can be cut short; once it has finished, or while a panel plays alone,
    // a non-zero value is ignored.
    if (!m_armed || m_finished) return;
    // Closing first retires the clip's device number, so a notice still on its way cannot advance
    // the sequence a second time.
    if (m_currentItem >= 0 && m_currentItem < kMaxItems) m_panes[m_currentItem].Close();
    m_clipOption = value;
    ShowItemClip(m_currentItem);
}

void CScreenSkin::PlayButtonSound(int i, int alternate)
{
    if (m_clipOption || i < 0 || i >= m_itemCount) return;
    // The alternate sound has priority, then sound 8 for a held panel, then the opening sound. A
    // negative id stands for no sound.
    const int id = alternate ? m_alternateSounds[i] : m_held[i] ? 8 : m_openSounds[i];
    if (id < 0) return;
    const plat::Rect r = m_itemWindows[i] ? m_itemWindows[i]->WindowRect() : plat::Rect{};
    // The window's right edge is inclusive in this arithmetic.
    const int cx = r.left + (r.right - 1 - r.left) / 2;
    // The sound is panned to the middle of the panel: edges 100 and 301 give 100 + 200 / 2 = 200.
    PlaySkinSound(id, 0, -1000, CSoundManager::kDefault, PanForCentre(cx));
}

void CScreenSkin::DrawBackground(ui::Window* window, const std::string& name)
{
    if (!window) return;
    // Kept once read: the panel is drawn again with every repaint.
    window->SetBackground(ui::LoadPicture(SkinDataDir() + "\\UI\\" + name + ".pcx"));
}

// ---- full-screen dialog ---------------------------------------------------------------

CSkinDialog::CSkinDialog(ui::DialogTemplate tpl, ui::Dialog* owner) : ui::Dialog(std::move(tpl), owner), m_skin(this) {}

bool CSkinDialog::OnInitDialog()
{
    m_skin.Reset();
    // The panels have to be declared after Reset, which empties the tables, and before the
    // scaling, which would otherwise take each panel for a control and hide it.
    DeclareItems();
    std::vector<ui::Window*> children;
    for (const auto& w : Children()) children.push_back(w.get());
    for (ui::Window* w : children) ScaleChildToSkin(this, w, &m_skin);
    // Resized last, since the children are scaled by the dialog's old rectangle.
    MoveWindow({0, 0, 640, 480});
    return true;
}

// The opening waits for the first paint instead of starting in OnInitDialog, when the children are
// only being placed.
void CSkinDialog::OnFirstPaint() { m_skin.StartSequence(); }

void CSkinDialog::OnBackgroundClick(int, int) { m_skin.SetClipOption(1); }

void CSkinDialog::OnClipDone(int code, int device) { m_skin.OnClipDone(code, device); }

void CSkinDialog::OnCommand(int id, int code)
{
    if (id == ui::IDOK || id == ui::IDCANCEL) return;   // Enter and Escape never close a full screen
    OnSkinCommand(id, code);
}

// ---- scaling ------------------------------------------------------------------------

plat::Rect ScaledChildRect(const plat::Rect& child, const plat::Rect& dialog, int w, int h)
{
    // Window rectangles: right and bottom exclusive as the window system
    // gives them.
    const int L = dialog.left, T = dialog.top, R = dialog.right, B = dialog.bottom;
    // The extra 1 in the divisor makes results slightly smaller, and the division cuts off
    // fractions: in a dialog 320 wide scaled to 640, an edge at 160 lands on 160 * 640 / 321 =
    // 319.
    return {(child.left - L) * w / (R - L + 1), (child.top - T) * h / (B - T + 1), (child.right - L) * w / (R - L + 1),
            (child.bottom - T) * h / (B - T + 1)};
}

namespace {

plat::Rect ScaleChild(ui::Dialog* dialog, ui::Window* child, int w, int h)
{
    const plat::Rect s = ScaledChildRect(child->WindowRect(), dialog->WindowRect(), w, h);
    // The window gets one pixel more at right and bottom than the rectangle returned, which is the
    // one AddHotSpot stores.
    child->Move({s.left, s.top, s.right + 1, s.bottom + 1}, false);
    return s;
}

}  // namespace

int ScaleChildToSkin(ui::Dialog* dialog, ui::Window* child, CScreenSkin* skin)
{
    if (!child || child->Parent() != dialog) return 1;
    const plat::Rect s = ScaleChild(dialog, child, 640, 480);
    // Panels stay visible and are not hot spots. Other children are hidden until ShowItemControls
    // finds them on an opened panel.
    if (skin && skin->FindHotSpot(child, nullptr)) return 1;
    if (skin) skin->AddHotSpot(child, s.left, s.top, s.right, s.bottom);
    child->Show(false);
    return 1;
}

// For dialogs without a skin: the child is scaled and its visibility left alone. The three
// functions below differ only in the target size.
int ScaleChildTo640x480(ui::Dialog* dialog, ui::Window* child)
{
    if (child && child->Parent() == dialog) ScaleChild(dialog, child, 640, 480);
    return 1;
}

int ScaleChildTo362x254(ui::Dialog* dialog, ui::Window* child)
{
    if (child && child->Parent() == dialog) ScaleChild(dialog, child, 362, 254);
    return 1;
}

int ScaleChildTo450x320(ui::Dialog* dialog, ui::Window* child)
{
    if (child && child->Parent() == dialog) ScaleChild(dialog, child, 450, 320);
    return 1;
}

int ScaleChildTo284x168(ui::Dialog* dialog, ui::Window* child)
{
    if (child && child->Parent() == dialog) ScaleChild(dialog, child, 284, 168);
    return 1;
}

// ---- FancyButton ------------------------------------------------------------------------

FancyButton::FancyButton(ui::Dialog* dialog, const ui::ControlTemplate& tpl) : ui::Window(dialog, tpl) {}

FancyButton::~FancyButton()
{
    // A capture left behind would have the dialog send mouse input to a destroyed button.
    if (m_state != kFancyIdle && m_dialog->Capture() == this) m_dialog->SetCapture(nullptr);
}

void FancyButton::OnMouseMove(int x, int y)
{
    const plat::Rect box = WindowRect();
    if (m_state == kFancyIdle) {
        // Told of a move that left it (the pointer jumped away after a
        // click): nothing to light up, and no capture that would take the
        // next click elsewhere.
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
        // With the capture the button keeps getting moves after the pointer has left it, which is
        // how the branch below notices and turns the light off.
        m_dialog->SetCapture(this);
        m_state = kFancyHover;
    } else {
        const plat::Rect r = WindowRect();
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (!inside) {
            if (m_dialog->Capture() == this) m_dialog->SetCapture(nullptr);
            m_state = kFancyIdle;
        }
    }
    Invalidate();
}

void FancyButton::OnLButtonDown(int, int, bool)
{
    m_state = kFancyPressed;
    Invalidate();
    PlaySkinSound(1, 0, CSoundManager::kDefault, CSoundManager::kDefault, CSoundManager::kDefault);
}

void FancyButton::OnLButtonUp(int, int)
{
    if (m_dialog->Capture() == this) m_dialog->SetCapture(nullptr);
    m_state = kFancyIdle;
    Invalidate();
    // Comes last, with capture and state already put back, because the click's handler may close
    // the dialog that holds this button.
    Notify(ui::kBnClicked);
}

void FancyButton::Paint(ui::Painter& painter)
{
    using ui::Rgb;
    const plat::Rect wr = WindowRect();
    // Client coordinates, offset to the screen.
    const int ox = wr.left, oy = wr.top;
    const int left = 0, top = 0, right = wr.Width(), bottom = wr.Height();
    const int w = right - left + 1, h = bottom - top + 1;
    const std::string text = m_text.substr(0, 255);
    // The first character can choose an icon: '@' and '#' a diamond, '^' and '&' a triangle
    // pointing up, '>' and '}' one pointing right. The second of each pair is the dimmed form.
    const char first = text.empty() ? '\0' : text[0];

    uint32_t outer, middle, fill, icon, colour;
    switch (m_state) {
    case kFancyHover:
        outer = Rgb(0, 128, 0), middle = Rgb(0, 255, 0), fill = 0, icon = Rgb(0, 128, 0), colour = Rgb(0, 255, 0);
        break;
    case kFancyPressed:
        outer = Rgb(0, 128, 0), middle = Rgb(0, 255, 0), fill = Rgb(0, 128, 0), icon = Rgb(0, 128, 0),
        colour = Rgb(255, 255, 0);
        break;
    default:
        outer = Rgb(0, 64, 0), middle = Rgb(0, 128, 0), fill = 0, icon = Rgb(0, 64, 0), colour = Rgb(0, 255, 0);
        break;
    }
    uint32_t iconPen = middle;
    if (first == '#' || first == '&' || first == '}') {
        // Dimmed: red follows green.
        auto dim = [](uint32_t c) { return (c & 0x00FFFF) | (((c >> 8) & 0xFF) << 16); };
        // A green of (0, 128, 0) becomes (128, 128, 0), so a dimmed button turns yellowish in each
        // of its states.
        icon = dim(icon);
        iconPen = dim(iconPen);
        colour = dim(colour);
    }

    // The frame starts 4 pixels in from the left edge, so the icon, drawn from the edge itself,
    // overlaps it.
    painter.Rectangle(ox + left + 4, oy + top, ox + w + 1, oy + h, outer, fill);
    painter.Rectangle(ox + left + 6, oy + top + 2, ox + w - 1, oy + h - 2, outer, ui::kNoColour);
    painter.Rectangle(ox + left + 5, oy + top + 1, ox + w, oy + h - 1, middle, ui::kNoColour);

    const int d = oy + top + h / 2, l = ox + left;
    std::vector<int> filled, outline;
    if (first == '@' || first == '#') {
        filled = {l + 16, d, l + 8, d - 8, l, d, l + 8, d + 8};
        outline = {l + 14, d, l + 8, d - 6, l + 2, d, l + 8, d + 6};
    } else if (first == '^' || first == '&') {
        filled = {l + 8, d - 8, l, d + 8, l + 16, d + 8};
        outline = {l + 8, d - 6, l + 2, d + 6, l + 14, d + 6};
    } else if (first == '>' || first == '}') {
        filled = {l + 16, d, l, d - 8, l, d + 8};
        outline = {l + 14, d, l + 2, d - 6, l + 2, d + 6};
    }
    std::string_view caption = text;
    if (!filled.empty()) {
        painter.Polygon(filled, ui::kNoColour, icon);
        painter.Polygon(outline, iconPen, ui::kNoColour);
        // The icon's character is not part of the caption; without an icon the first letter stays.
        caption.remove_prefix(1);
    }
    // The caption keeps to the room between the icon and the frame: a
    // caption too long for it loses letters from its end rather than
    // running over the icon.
    const int textLeft = ox + left + (filled.empty() ? 6 : 18);
    const int textRight = ox + right - 6;
    const plat::Rect old = painter.Narrow({textLeft, oy + top, textRight, oy + bottom});
    std::string shown(caption);
    plat::Font* font = ui::GameFont();
    // The smaller font is tried before letters are dropped, and the loop below measures with
    // whichever font was chosen.
    if (painter.TextWidth(shown, font) > textRight - textLeft) font = ui::SmallGameFont();
    while (!shown.empty() && painter.TextWidth(shown, font) > textRight - textLeft) shown.pop_back();
    const int textHeight = font == ui::GameFont() ? 14 : 12;
    painter.Text(textRight, oy + top + (h - textHeight) / 2, shown, colour, plat::TA_RIGHT, font);
    painter.SetClip(old);
}

// ---- PixButton ------------------------------------------------------------------------------

PixButton::PixButton(ui::Dialog* dialog, const ui::ControlTemplate& tpl) : ui::Window(dialog, tpl)
{
    m_enabled = false;   // a decoration: never takes input
}

void PixButton::Paint(ui::Painter& painter)
{
    // The control's text names the picture. If it cannot be had, nothing is painted.
    auto picture = ui::LoadPicture(SkinDataDir() + "\\UI\\" + m_text + ".pcx");
    if (!picture) return;
    const plat::Rect r = WindowRect();
    // The picture may reach outside the window; clip to the screen only.
    const plat::Rect old = painter.Clip();
    painter.SetClip({0, 0, 640, 480});
    const std::string name = Lower(m_text);
    int x, y;
    // These three frames have borders reaching beyond their window, so they are placed by fixed
    // offsets. Other pictures are centred: a window from 100 to 300 and a picture 120 wide give
    // (100 + 300 - 1 - 120) / 2 = 139.
    if (name == "pod_sml") x = r.left - 31, y = r.top - 31;
    else if (name == "pod_lrg") x = r.left - 40, y = r.top - 38;
    else if (name == "pod_vsml") x = r.left - 30, y = r.top - 27;
    else x = (r.left + r.right - 1 - picture->width) / 2, y = (r.top + r.bottom - 1 - picture->height) / 2;
    painter.Image(x, y, picture->width, picture->height, picture->rgb.data(), picture->width * 3);
    painter.SetClip(old);
}

void RegisterFancyButtonClass()
{
    ui::RegisterWindowClass("FancyButton", [](ui::Dialog* d, const ui::ControlTemplate& t) -> std::unique_ptr<ui::Window> {
        return std::make_unique<FancyButton>(d, t);
    });
}

void RegisterPixButtonClass()
{
    ui::RegisterWindowClass("PixButton", [](ui::Dialog* d, const ui::ControlTemplate& t) -> std::unique_ptr<ui::Window> {
        return std::make_unique<PixButton>(d, t);
    });
}

// ---- colour list ------------------------------------------------------------------------------

CColorListBox::CColorListBox(ui::Dialog* dialog, const ui::ControlTemplate& tpl) : ui::ListBoxControl(dialog, tpl)
{
    m_style |= ui::kOwnerDraw | ui::kSorted;
    SetItemHeight(kItemHeight);
}

int CColorListBox::CompareColours(uint32_t a, uint32_t b)
{
    if (a == b) return 0;
    const int ar = a & 0xFF, ag = (a >> 8) & 0xFF, ab = (a >> 16) & 0xFF;
    const int br = b & 0xFF, bg = (b >> 8) & 0xFF, bb = (b >> 16) & 0xFF;
    const int sa = ar + ag + ab, sb = br + bg + bb;
    // Darker colours come first, by the sum of the channels: (16, 0, 0) with 16 sorts before (16,
    // 16, 16) with 48.
    if (sa != sb) return sa < sb ? -1 : 1;
    return (bb >= ab && bg >= ag && br >= ar) ? 1 : -1;
}

int CColorListBox::CompareItem(const Item& a, const Item& b) const { return CompareColours(a.data, b.data); }

void CColorListBox::DrawItem(ui::Painter& painter, const plat::Rect& rect, const Item& item, bool selected,
                             unsigned action)
{
    DrawSwatch(painter, rect, item.data, selected, action);
}

void CColorListBox::DrawSwatch(ui::Painter& painter, const plat::Rect& rect, uint32_t c, bool selected,
                               unsigned action)
{
    // An item's data holds the colour with red in the lowest byte, which is unpacked here for
    // ui::Rgb.
    const uint32_t rgb = ui::Rgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    if (action & kDrawEntire) painter.Fill(rect, rgb);
    if (selected && (action & (kDrawEntire | kDrawSelect))) {
        const int red = c & 0xFF, green = (c >> 8) & 0xFF;
        // The frame is chosen to stand out: green on colours with more red than green, red on the
        // rest, so yellow with 255 of both gets a red frame.
        painter.Frame(rect, green < red ? ui::Rgb(0, 255, 0) : ui::Rgb(255, 0, 0));
    } else if (!selected && (action & kDrawSelect)) {
        // A change of selection does not refill the swatch, so the old frame is removed by drawing
        // over it in the item's own colour.
        painter.Frame(rect, rgb);
    }
}

CColorComboBox::CColorComboBox(ui::Dialog* dialog, const ui::ControlTemplate& tpl) : ui::ComboBoxControl(dialog, tpl)
{
    m_style |= ui::kOwnerDraw;
}

void CColorComboBox::DrawItem(ui::Painter& painter, const plat::Rect& rect, const ui::ListBoxControl::Item& item,
                              bool selected)
{
    // Asks for the whole swatch each time, so an old frame is covered by the fill.
    CColorListBox::DrawSwatch(painter, rect, item.data, selected, CColorListBox::kDrawEntire);
}

void RegisterColourClasses()
{
    // The checks allow repeated calls, so each dialog that needs the colour lists can register
    // them itself.
    if (!ui::IsWindowClassRegistered("ColorListBox"))
        ui::RegisterWindowClass("ColorListBox", [](ui::Dialog* d, const ui::ControlTemplate& t) -> std::unique_ptr<ui::Window> {
            return std::make_unique<CColorListBox>(d, t);
        });
    if (!ui::IsWindowClassRegistered("ColorComboBox"))
        ui::RegisterWindowClass("ColorComboBox", [](ui::Dialog* d, const ui::ControlTemplate& t) -> std::unique_ptr<ui::Window> {
            return std::make_unique<CColorComboBox>(d, t);
        });
}

// ---- shared helpers ----------------------------------------------------------------------------

int FactionAvailable(int faction)
{
    return g_skinWorld.headquartersExists && g_skinWorld.headquartersExists(faction) ? 1 : 0;
}

void FillFactionList(ui::ListBoxControl* list)
{
    if (!list) return;
    list->ResetContent();
    list->SetCurSel(-1);
    // Without the hook the value is -1, which matches none of the factions 1 to 6, and the list
    // stays without a selection.
    const int tribe = g_skinWorld.localPlayerTribe ? g_skinWorld.localPlayerTribe() : -1;
    for (int n = 1; n <= 6; ++n) {
        if (!FactionAvailable(n)) continue;
        const std::string name = g_skinWorld.factionName ? g_skinWorld.factionName(n) : std::string();
        // The faction number travels as the item's data, because unavailable factions are skipped
        // and the position in the list does not give it.
        const int index = list->AddString(name, uint32_t(n));
        if (n == tribe) list->SetCurSel(index);
    }
}

uint16_t PackColour16(uint32_t colorRef)
{
    plat::SurfacePixelFormat format;
    // A 5-6-5 layout serves as long as there is no screen surface; pure red then packs to 0xF800.
    // With a surface its own layout is used.
    format.redMask = 0xF800, format.greenMask = 0x07E0, format.blueMask = 0x001F;
    if (plat::Surface* s = ui::ScreenSurface()) format = s->Format();
    return plat::ColorRefToPixel(colorRef, format);
}

void SetPlayerColour(ColourListener* listener, int player, uint32_t colorRef)
{
    if (!listener) return;
    // Stored before the listener is told, so a listener that reads the colour back finds the new
    // one. Without a listener the colour is not stored either.
    if (g_skinWorld.storePlayerColour) g_skinWorld.storePlayerColour(player, PackColour16(colorRef));
    listener->OnPlayerColourChanged(player);
}
