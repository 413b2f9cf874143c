// Streamed WAV playback and the battle's ambient music.
//
// CWavStream plays a WAV file through a two-second looping buffer that a
// periodic timer (every 250 ms, on its own thread) refills with the part the
// play cursor has passed: file data, then silence once the data has run out;
// when the file's duration has passed, the stream stops itself.
//
// CMusicChooser picks the next ambient track of a battle whenever nothing is
// streaming: the local player's faction theme first, then faction themes,
// "Ambient" and pauses drawn from the shared random generator, whose value it
// restores afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/wave.h"
#include "platform/audio.h"
#include "platform/timer.h"

// Reads the samples of a WAV file sequentially.
class CWavReader {
public:
    CWavReader() = default;
    ~CWavReader();
    CWavReader(const CWavReader&) = delete;
    CWavReader& operator=(const CWavReader&) = delete;

    // Opens a game path and finds its format and data.  False on failure
    // (GetLastError tells why).
    bool Open(const std::string& path);
    void Close();
    // Back to the start of the data.
    bool Rewind();
    // Reads up to `count` bytes of the data that are left; returns the bytes read.
    size_t Read(void* out, size_t count);

    bool IsOpen() const { return m_file != nullptr; }
    const plat::WaveFormat& GetFormat() const { return m_info.format; }
    WaveError GetLastError() const { return m_lastError; }
    uint32_t GetDataSize() const { return m_info.dataSize; }
    uint32_t GetBytesRead() const { return m_bytesRead; }
    uint32_t GetBytesPerSecond() const { return m_info.BytesPerSecond(); }
    uint32_t GetDuration() const { return m_info.DurationMs(); }

private:
    FILE* m_file = nullptr;
    WaveError m_lastError = WaveError::None;
    WaveInfo m_info;
    uint32_t m_bytesRead = 0;
};

// A periodic timer for the stream refill.
class CStreamTimer {
public:
    CStreamTimer();
    ~CStreamTimer();
    bool Create(uint32_t periodMs, uint32_t resolutionMs, std::function<void()> callback);
    // Waits for a running callback, unless called from inside it.
    void Kill();
    bool IsActive() const;

private:
    std::unique_ptr<plat::PeriodicTimer> m_timer;
    uint32_t m_period = 0;
    uint32_t m_resolution = 0;
};

class CWavStream {
public:
    static constexpr uint32_t kBufferMs = 2000;
    static constexpr uint32_t kTimerPeriodMs = 250;

    explicit CWavStream(plat::SoundDevice* device);
    ~CWavStream();
    CWavStream(const CWavStream&) = delete;
    CWavStream& operator=(const CWavStream&) = delete;

    // Opens the file, creates the buffer and prefills it.  On failure the
    // stream has no buffer and never plays.
    bool Open(const std::string& path);
    // Plays looping at the volume (hundredths of a decibel, clamped).
    void Start(int volume);
    // Stops playback and the timer.  May be called from the refill itself;
    // from any other thread it returns only after a running refill ended.
    void Stop();
    void SetVolume(int volume);
    bool IsPlaying() const { return m_playing.load(); }

    bool HasBuffer() const { return m_buffer != nullptr; }
    uint32_t GetBufferBytes() const { return m_bufferBytes; }
    uint32_t GetDuration() const { return m_duration; }
    const CWavReader& GetReader() const { return m_reader; }
    plat::SoundBuffer* GetBuffer() const { return m_buffer.get(); }

    // The timer callback: writes what the play cursor has freed.
    void Refill();

private:
    bool Prefill();
    // Writes n bytes at the write position from the file or as silence.
    bool WriteBytes(uint32_t n, bool fromFile);

    plat::SoundDevice* m_device;
    std::shared_ptr<plat::SoundBuffer> m_buffer;
    CWavReader m_reader;
    CStreamTimer m_timer;
    bool m_prefilled = false;
    std::atomic<bool> m_playing{false};
    plat::WaveFormat m_format;
    std::atomic<int> m_guard{0};
    uint32_t m_writePos = 0;
    uint32_t m_bufferBytes = 0;
    uint32_t m_duration = 0;
    uint32_t m_startTime = 0;
};

class CMusicChooser {
public:
    // What the chooser needs from the rest of the game (the player table and
    // the media directory live elsewhere).
    struct Hooks {
        std::function<std::string()> mediaDirectory;       // no trailing separator
        std::function<std::string()> localFaction;         // the local player's faction name
        // Faction name of player 1..8, or "" when that player has no name.
        std::function<std::string(int player)> playerFaction;
    };
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    const Hooks& GetHooks() const { return m_hooks; }

    // First track due 5000 ms from now.
    void Start();
    // Due time 0 (stopped), no track, and the stream stops.
    void Stop();
    // Chooses and starts the next track when due and nothing is streaming.
    void Update();

    uint32_t GetDueTime() const { return m_dueTime; }
    const std::string& GetTrackName() const { return m_trackName; }
    int GetCount() const { return m_count; }

private:
    uint32_t m_dueTime = 0;
    std::string m_trackName;
    int m_count = 0;
    Hooks m_hooks;
};

extern CMusicChooser g_musicChooser;
