// Sound device and sound buffers.
//
// A device mixes every playing buffer into its output.  A buffer holds PCM
// samples (8-bit unsigned or 16-bit signed, mono or stereo) in its own format
// and plays them once or looping, with a volume and a pan in hundredths of a
// decibel and a playback frequency.  Duplicates share the samples of their
// original but have their own position and settings.
//
// Two backends:
//   SDL       mixes in SDL's audio callback (its own thread).
//   headless  mixes only when asked (MixHeadless), into memory, so tests can
//             measure exactly what was played.
// All buffer operations are safe against the mixing thread: sample data are
// written through Lock/Unlock, which hand out a private copy of the locked
// bytes and store them back under the device lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

// PCM format of a buffer or of the device output (the fields of a RIFF
// "fmt " chunk).  `extra` holds the bytes that follow the PCM fields for
// formats other than plain PCM.
struct WaveFormat {
    uint16_t formatTag = 1;        // 1 = PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra;

    // A PCM format this layer can play: tag 1, 1 or 2 channels, 8 or 16 bits,
    // block align = channels x bytes per sample, rate within 100..100000.
    bool IsPlayablePcm() const;
    static WaveFormat Pcm(uint32_t rate, uint16_t channels, uint16_t bits);
};

// Volume and pan limits, hundredths of a decibel.
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
// Frequency limits of a buffer (0 = the buffer's own rate).
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 100000;

// Linear gain of a level in hundredths of a decibel (0 for -10000 and below).
float GainFromHundredthsDb(int32_t level);

enum : uint32_t {
    kStatusPlaying = 0x1,
    kStatusLooping = 0x4,
};

struct AudioCore;

class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    const WaveFormat& Format() const { return m_format; }
    uint32_t Size() const { return m_size; }

    // Locks `bytes` bytes from `offset` (0 bytes = the whole buffer).  The
    // range may wrap past the end: then the second region is the part at the
    // start of the buffer, else it is empty.  The regions hold the current
    // samples and may be overwritten until Unlock.  Only one lock at a time.
    bool Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
              void** region2, uint32_t* bytes2);
    // Stores the locked regions back (the byte counts written, at most those
    // locked).
    bool Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2);

    bool Play(bool loop);
    bool Stop();
    // Play cursor and write cursor in bytes (the write cursor is where it is
    // safe to write: one mixing block ahead of the play cursor).
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) const;
    bool SetCurrentPosition(uint32_t position);
    bool GetStatus(uint32_t* status) const;

    // Volume -10000..0 and pan -10000..10000 (positive attenuates the left
    // channel); values outside are refused.  Frequency 100..100000 Hz, or 0
    // for the buffer's own rate.
    bool SetVolume(int32_t volume);
    bool SetPan(int32_t pan);
    bool SetFrequency(uint32_t frequency);
    int32_t GetVolume() const;
    int32_t GetPan() const;
    uint32_t GetFrequency() const;   // the effective rate

private:
    friend class SoundDevice;
    friend struct AudioCore;
    SoundBuffer(std::shared_ptr<AudioCore> core, const WaveFormat& format,
                std::shared_ptr<std::vector<uint8_t>> samples);
    void UpdateGains();   // device lock held

    std::shared_ptr<AudioCore> m_core;
    WaveFormat m_format;
    uint32_t m_size;
    uint32_t m_frames;
    std::shared_ptr<std::vector<uint8_t>> m_samples;   // shared with duplicates
    // Mixing state, guarded by the device lock.
    bool m_playing = false;
    bool m_looping = false;
    uint64_t m_position = 0;      // frames, 32.32 fixed point
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    uint32_t m_frequency = 0;     // 0 = own rate
    float m_gainLeft = 1.0f;
    float m_gainRight = 1.0f;
    // The lock's private copy (game thread only).
    std::vector<uint8_t> m_lockCopy;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockBytes = 0;
    bool m_locked = false;
};

enum class AudioBackend { Default, Sdl, Headless };

// The backend new devices use.  Default: headless when the environment sets
// GRIMVAST_HEADLESS_AUDIO=1, else SDL.
void SetAudioBackend(AudioBackend backend);
AudioBackend GetAudioBackend();

class SoundDevice {
public:
    // Opens the default output device at 22050 Hz, 16-bit stereo; null when
    // no device can be opened, with SDL's reason in *error.
    static std::unique_ptr<SoundDevice> Create(std::string* error = nullptr);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    bool IsHeadless() const { return m_headless; }
    // What the output supports (always stereo and 16-bit here).
    bool SupportsStereo() const { return true; }
    bool Supports16Bit() const { return true; }

    // Sets the output format (rate and channels; the mix is 16-bit).  The
    // SDL backend reopens its device with it.
    bool SetOutputFormat(const WaveFormat& format);
    const WaveFormat& OutputFormat() const;

    // A silent buffer of `bytes` bytes in a playable PCM format (rounded down
    // to whole frames; null when the format is not playable or the size is 0).
    std::shared_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format, uint32_t bytes);
    // A buffer that shares the original's samples, stopped at position 0,
    // with the original's volume, pan and frequency.
    std::shared_ptr<SoundBuffer> DuplicateBuffer(const SoundBuffer& original);

    // Headless backend: mixes `frames` output frames and appends them to the
    // capture (interleaved 16-bit samples, output channels).  False on SDL.
    bool MixHeadless(uint32_t frames);
    std::vector<int16_t> TakeCapture();
    // Number of buffers currently playing.
    int PlayingCount() const;

private:
    SoundDevice();
    bool OpenSdl(const WaveFormat& format);
    void CloseSdl();
    std::shared_ptr<AudioCore> m_core;
    bool m_headless = false;
    uint32_t m_sdlDevice = 0;
    std::vector<int16_t> m_capture;
};

}  // namespace plat
