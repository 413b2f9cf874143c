/*
 * Runs a test dialog that starts sounds by number and adjusts them through sliders. Load starts a
 * sound and keeps its handle in the next free slot, while the radio buttons choose the slot that
 * Play and Stop act on. The sliders are read only when Play is pressed. Sound calls go through a
 * SoundTestSounds object, which forwards them to g_soundManager.
 */
#include "frontend/sound_test.h"

#include <cstdlib>
#include <string>

#include "engine/sound_manager.h"
#include "frontend/ui_controls.h"

// Starts with the manager's defaults, so slider settings reach a sound only through PlaySlot.
int SoundTestSounds::Play(int id, int loop)
{
    return g_soundManager.Play(id, loop, CSoundManager::kDefault, CSoundManager::kDefault, CSoundManager::kDefault);
}
void SoundTestSounds::SetFrequency(int handle, int frequency) { g_soundManager.SetFrequency(handle, frequency); }
void SoundTestSounds::SetVolume(int handle, int volume) { g_soundManager.SetVolume(handle, volume); }
void SoundTestSounds::SetPan(int handle, int pan) { g_soundManager.SetPan(handle, pan); }
void SoundTestSounds::Replay(int handle) { g_soundManager.Replay(handle); }
void SoundTestSounds::Stop(int handle) { g_soundManager.Stop(handle); }

// Only the first slot button is a tab stop, so the five radio buttons count as one stop.
ui::DialogTemplate SoundTestTemplate()
{
    ui::DialogTemplate t;
    t.id = kSoundTestTemplate;
    t.caption = "Sound Test";
    t.width = 220;
    t.height = 150;
    t.controls = {
        {0, "Static", "Sound id", 8, 20, 40, 10, 0},
        {kSoundTestId, "Edit", "", 50, 19, 40, 11, ui::kTabStop},
        {kSoundTestLoop, "Button", "Loop", 96, 19, 40, 11, ui::kCheckBox | ui::kTabStop},
        {kSoundTestLoad, "Button", "Load", 142, 19, 34, 11, ui::kTabStop},
        {0, "Static", "Vol  -dB", 8, 40, 40, 10, 0},
        {kSoundTestVolume, "Slider", "", 50, 39, 120, 11, ui::kTabStop},
        {0, "Static", "Pan", 8, 56, 40, 10, 0},
        {kSoundTestPan, "Slider", "", 50, 55, 120, 11, ui::kTabStop},
        {0, "Static", "Freq", 8, 72, 40, 10, 0},
        {kSoundTestFrequency, "Slider", "", 50, 71, 120, 11, ui::kTabStop},
        {0, "Static", "(left=norm)", 172, 72, 46, 10, 0},
        {kSoundTestSlot1, "Button", "1", 8, 92, 20, 11, ui::kRadio | ui::kTabStop},
        {kSoundTestSlot2, "Button", "2", 32, 92, 20, 11, ui::kRadio},
        {kSoundTestSlot3, "Button", "3", 56, 92, 20, 11, ui::kRadio},
        {kSoundTestSlot4, "Button", "4", 80, 92, 20, 11, ui::kRadio},
        {kSoundTestSlot5, "Button", "5", 104, 92, 20, 11, ui::kRadio},
        {kSoundTestPlay, "Button", "Play", 8, 112, 40, 12, ui::kTabStop},
        {kSoundTestNormal, "Button", "Normal settings", 52, 112, 72, 12, ui::kTabStop},
        {kSoundTestStop, "Button", "Stop", 128, 112, 40, 12, ui::kTabStop},
        {ui::IDOK, "Button", "OK", 172, 130, 40, 12, ui::kTabStop | ui::kDefPush},
    };
    return t;
}

// Takes ownership of the given object; a null pointer gets the forwarding one.
CSoundTestDlg::CSoundTestDlg(std::unique_ptr<SoundTestSounds> sounds)
    : ui::Dialog(SoundTestTemplate()), m_sounds(sounds ? std::move(sounds) : std::make_unique<SoundTestSounds>())
{
}

bool CSoundTestDlg::OnInitDialog()
{
    m_slot = 0;
    m_volume = 0, m_pan = 50, m_frequency = 0, m_loop = 0;
    // A handle of -1 marks an empty slot, which Play and Stop skip.
    for (int i = 0; i < kSlots; ++i) m_handles[i] = -1, m_loops[i] = 0;
    m_loaded = 0;
    for (int id : {kSoundTestVolume, kSoundTestPan, kSoundTestFrequency})
        if (auto* slider = dynamic_cast<ui::SliderControl*>(Item(id))) slider->SetRange(0, 100);
    // Comes after the ranges are set, since the pan position of 50 relies on the 0 to 100 range.
    Normal();
    if (auto* slot = dynamic_cast<ui::ButtonControl*>(Item(kSoundTestSlot1))) slot->SetCheck(true);
    // Centred on the screen.
    const plat::Rect r = WindowRect();
    const int left = (640 - r.Width()) / 2, top = (480 - r.Height()) / 2;
    MoveWindow({left, top, left + r.Width(), top + r.Height()});
    SetFocus(Item(kSoundTestId));
    return true;
}

int CSoundTestDlg::SliderPos(int id) const
{
    auto* slider = dynamic_cast<ui::SliderControl*>(Item(id));
    return slider ? slider->GetPos() : 0;
}

// Fills slots in order, whichever radio button is selected, and does nothing once all are taken.
void CSoundTestDlg::Load()
{
    if (m_loaded >= kSlots) return;
    const ui::Window* edit = Item(kSoundTestId);
    const std::string text = edit ? edit->Text().substr(0, 20) : std::string();
    // Empty or non-numeric text reads as 0, which passes the range test and plays sound 0.
    const int id = std::atoi(text.c_str());
    auto* loop = dynamic_cast<ui::ButtonControl*>(Item(kSoundTestLoop));
    m_loop = loop && loop->Checked() ? 1 : 0;
    if (id < 0 || id > kHighestId) return;
    const int handle = m_sounds->Play(id, m_loop);
    // A sound that did not start leaves its slot free.
    if (handle < 0) return;
    m_handles[m_loaded] = handle;
    // The loop setting is kept for each slot, because the check box may have changed by the time
    // PlaySlot needs it.
    m_loops[m_loaded] = m_loop;
    ++m_loaded;
}

// Turns slider positions into the manager's units and applies them to the selected slot's sound.
void CSoundTestDlg::PlaySlot()
{
    const int handle = m_handles[m_slot];
    if (handle == -1) return;
    const int freqPos = SliderPos(kSoundTestFrequency);
    // Position 0 passes 0, the normal frequency by the dialog's label. Other positions go up in
    // steps of 100: 1 gives 200 and 100 gives 10100.
    m_frequency = freqPos == 0 ? 0 : freqPos * 100 + 100;
    // Position 0 gives -5000, 50 gives 0 for the centre and 100 gives 5000.
    m_pan = SliderPos(kSoundTestPan) * 100 - 5000;
    // The slider counts downwards from full volume: position 0 gives 0 and position 30 gives
    // -3000.
    m_volume = SliderPos(kSoundTestVolume) * -100;
    m_sounds->SetFrequency(handle, m_frequency);
    m_sounds->SetVolume(handle, m_volume);
    m_sounds->SetPan(handle, m_pan);
    // A one-shot sound is started again so that the new settings can be heard; a looping one just
    // takes them on.
    if (!m_loops[m_slot]) m_sounds->Replay(handle);
}

// Moves only the sliders. A sound that is already playing keeps its settings until the next Play.
void CSoundTestDlg::Normal()
{
    m_volume = 0, m_pan = 50, m_frequency = 0;
    const int positions[3][2] = {{kSoundTestVolume, 0}, {kSoundTestPan, 50}, {kSoundTestFrequency, 0}};
    for (const auto& p : positions)
        if (auto* slider = dynamic_cast<ui::SliderControl*>(Item(p[0]))) slider->SetPos(p[1]);
}

void CSoundTestDlg::OnCommand(int id, int code)
{
    switch (id) {
    case kSoundTestLoad: Load(); break;
    case kSoundTestPlay: PlaySlot(); break;
    case kSoundTestNormal: Normal(); break;
    case kSoundTestStop:
        // The slot keeps its handle after a stop, so Play can still use it.
        if (m_handles[m_slot] != -1) m_sounds->Stop(m_handles[m_slot]);
        break;
    // The slot buttons only change which handle is used next; no sound starts or stops here.
    case kSoundTestSlot1: m_slot = 0; break;
    case kSoundTestSlot2: m_slot = 1; break;
    case kSoundTestSlot3: m_slot = 2; break;
    case kSoundTestSlot4: m_slot = 3; break;
    case kSoundTestSlot5: m_slot = 4; break;
    default: ui::Dialog::OnCommand(id, code); break;
    }
}
