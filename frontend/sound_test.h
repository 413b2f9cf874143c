// The developer's sound test (template 156, "Sound Test"), opened by the
// test menu's "Play Sounds": up to five sounds of the bank are loaded into
// numbered slots and played again with the volume, pan and frequency of
// three sliders.
#pragma once

#include <memory>

#include "frontend/ui.h"

enum : int {
    kSoundTestTemplate = 156,
    kSoundTestId = 1177, kSoundTestLoop = 1163, kSoundTestVolume = 1164, kSoundTestPan = 1166,
    kSoundTestFrequency = 1167, kSoundTestLoad = 1176, kSoundTestPlay = 1168, kSoundTestNormal = 1169,
    kSoundTestStop = 1170,
    kSoundTestSlot1 = 1171, kSoundTestSlot2 = 1173, kSoundTestSlot3 = 1172, kSoundTestSlot4 = 1174,
    kSoundTestSlot5 = 1175,
};

// What the dialog asks of the sound manager (tests record it).
class SoundTestSounds {
public:
    virtual ~SoundTestSounds() = default;
    // A handle (1 and up), or negative when nothing plays.
    virtual int Play(int id, int loop);
    virtual void SetFrequency(int handle, int frequency);
    virtual void SetVolume(int handle, int volume);
    virtual void SetPan(int handle, int pan);
    virtual void Replay(int handle);
    virtual void Stop(int handle);
};

ui::DialogTemplate SoundTestTemplate();

class CSoundTestDlg : public ui::Dialog {
public:
    static constexpr int kSlots = 5;
    // Ids the test plays: 0 to 247.
    static constexpr int kHighestId = 247;

    explicit CSoundTestDlg(std::unique_ptr<SoundTestSounds> sounds = nullptr);

    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

    int m_slot = 0;
    int m_volume = 0, m_pan = 50, m_frequency = 0;
    int m_loop = 0;
    int m_handles[kSlots] = {-1, -1, -1, -1, -1};
    int m_loops[kSlots] = {};
    int m_loaded = 0;

private:
    void Load();
    void PlaySlot();
    void Normal();
    int SliderPos(int id) const;
    std::unique_ptr<SoundTestSounds> m_sounds;
};
