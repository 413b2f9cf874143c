// Sound effects from the sound bank, and the slot for streamed music.
//
// The sound bank is a Datafile whose entry i is the RIFF WAVE file of sound
// id i (0 to 299).  A sound is decoded into a master buffer the first time it
// is played and kept; each play duplicates the master into one of 16
// channels and returns a handle (1 and up) by which the caller can stop,
// restart or adjust it.  Volumes and pans are hundredths of a decibel;
// -32000 passed for a volume, pan or frequency means "leave it at the
// default".  Game thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"

class Datafile;
class CWavStream;
class CSoundManager;

// One master sound or one playing channel.
class CSoundBuffer {
public:
    CSoundManager* m_manager = nullptr;
    int m_duplicate = 0;        // 0 master, 1 channel
    int m_loop = 0;
    int m_volume = 0;           // hundredths of a decibel
    int m_frequency = 0;        // Hz, 0 = the sound's own
    int m_pan = 0;              // -10000 left .. 10000 right
    int m_id = 0;               // sound id (master) or play handle (channel)
    int m_sourceId = -1;        // sound id of a channel, -1 for a master
    std::shared_ptr<plat::SoundBuffer> m_buffer;
};

class CSoundManager {
public:
    static constexpr int kSoundCount = 300;
    static constexpr int kChannelCount = 16;
    static constexpr int kDefault = -32000;

    CSoundManager();
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Opens the sound device (the window is not needed here).  A repeated
    // call releases everything first.  1 when sound is usable, 0 when no
    // device could be opened: the game then runs silent, the reason is
    // written once to standard error and kept in DisabledReason.
    int Init(void* window, int stereo, int rate22k, int bits16);
    // Why sound is off after the last Init failed; empty when it did not.
    const std::string& DisabledReason() const { return m_disabledReason; }
    // Opens the sound bank, closing a previous one; the manager is ready when
    // the bank has entries and the device exists.  Returns the entry count,
    // or -1 when the bank could not be opened.  A missing, empty or damaged
    // bank is reported in a message box naming the file.
    int OpenBank(const std::string& path);

    // Handle, -1 when no channel is free (or the sound has no buffer), -2
    // when not ready, muted, the id is outside 0-299 or the bank, or the
    // sound cannot be decoded.
    int Play(int id, int loop, int volume, int frequency, int pan);
    // Handle operations: 1 when not ready or muted (nothing done), 0 when no
    // channel holds the handle, else 1.
    int Stop(int handle);
    int Replay(int handle);
    int SetVolume(int handle, int volume);
    int SetPan(int handle, int pan);
    int SetFrequency(int handle, int frequency);
    // 0 mutes; 1 to 10 sets 200 x v - 2000 (stored only when ready).  0 for a
    // value outside 0-10, else 1.
    int SetMasterVolume(int v);
    // Stops everything and releases the buffers, the stream and the device.
    void Release();

    // Streamed music: at most one stream at a time.
    int PlayStream(const std::string& path);   // 1 when the new stream plays
    void StopStream();
    bool IsStreamPlaying() const;
    // 0 to 10 (clamped): -10000 for 0, else 200 x v - 2000.
    void SetStreamVolume(int v);

    bool IsReady() const { return m_ready; }
    bool IsMuted() const { return m_muted; }
    int GetMasterVolume() const { return m_masterVolume; }
    int GetStreamVolume() const { return m_streamVolume; }
    int GetNextHandle() const { return m_nextHandle; }
    // The channel holding a handle, or null.
    const CSoundBuffer* FindChannel(int handle) const;
    const CSoundBuffer* GetChannel(int index) const;
    plat::SoundDevice* GetDevice() const { return m_device.get(); }
    CWavStream* GetStream() const { return m_stream.get(); }
    int GetBankCount() const;

private:
    void ReleaseBuffers();
    void CloseBank();
    int ChooseChannel(int volume);
    bool LoadMaster(int id);
    void StartChannel(CSoundBuffer& channel);
    void ApplyVolume(CSoundBuffer& channel);
    CSoundBuffer* FindChannelMutable(int handle);
    bool HandleOpsDisabled() const { return !m_ready || m_muted; }

    std::unique_ptr<plat::SoundDevice> m_device;
    std::unique_ptr<CSoundBuffer> m_sounds[kSoundCount];
    std::unique_ptr<CSoundBuffer> m_channels[kChannelCount];
    std::unique_ptr<Datafile> m_bank;
    int m_bankCount = 0;
    int m_nextHandle = 1;
    bool m_ready = false;
    bool m_muted = false;
    int m_masterVolume = 0;
    int m_streamVolume = 0;
    std::unique_ptr<CWavStream> m_stream;
    std::string m_disabledReason;
};

extern CSoundManager g_soundManager;
