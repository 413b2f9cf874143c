/*
 * Mixes sound buffers in software and plays the result through SDL, or collects it in memory when
 * headless. A SoundDevice and its SoundBuffers share one AudioCore; SDL's callback or MixHeadless
 * calls AudioCore::Mix, which resamples and adds up the playing buffers and converts the sum to 16
 * bits. The buffers' methods change playback state under the core's mutex, which Mix holds
 * throughout, so a change takes effect between two mixed blocks. The core lists buffers by bare
 * pointer, and each buffer removes itself when destroyed. Shared ownership keeps the core alive
 * for buffers that outlast their device.
 */
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

// ALSA's library writes its own error lines to standard error when SDL
// probes devices that are not there; the game reports a missing device
// itself, once.  The library is the one SDL loads at run time, so its
// error handler is replaced through the same loader before SDL opens it.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaErrors()
{
    // The initialiser of a static local runs once, even with several threads calling, so the
    // handler is installed a single time.
    static const bool done = [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        void* library = SDL_LoadObject("libasound.so.2");
        if (!library) {
            // A missing library is no failure here; clearing the error keeps it out of later
            // SDL_GetError messages.
            SDL_ClearError();
            return true;
        }
        // Kept loaded: the handler must stay in place for SDL's use.
        if (auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(library, "snd_lib_error_set_handler")))
            set(&SilentAlsaError);
        SDL_ClearError();
        return true;
    }();
    (void)done;
}

}  // namespace

// The mixer relies on these checks: it divides by blockAlign and reads samples as 8 or 16 bits.
// For 16-bit stereo blockAlign must be 2 * (16 / 8) = 4.
bool WaveFormat::IsPlayablePcm() const
{
    if (formatTag != 1 || (channels != 1 && channels != 2))
        return false;
    if (bitsPerSample != 8 && bitsPerSample != 16)
        return false;
    if (blockAlign != channels * (bitsPerSample / 8))
        return false;
    return samplesPerSec >= kFrequencyMin && samplesPerSec <= kFrequencyMax;
}

// Derives the dependent fields without checking the arguments. For 22050 Hz, 2 channels and 16
// bits, blockAlign is 4 and avgBytesPerSec 88200.
WaveFormat WaveFormat::Pcm(uint32_t rate, uint16_t channels, uint16_t bits)
{
    WaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// Turns hundredths of a decibel into a linear factor: -600 gives 10^-0.3, about 0.5, and -2000
// gives 0.1. The lowest level is full silence rather than a tiny gain, and levels above 0 do not
// amplify.
float GainFromHundredthsDb(int32_t level)
{
    if (level <= kVolumeMin)
        return 0.0f;
    if (level >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, level / 2000.0));
}

// Shared by a device and its buffers: the buffers that exist, the output
// format, and the lock that the mixer holds while it mixes.
struct AudioCore {
    std::mutex mutex;
    // Not owned. A buffer takes itself out under the mutex in its destructor, so the mixer does
    // not meet a dead pointer.
    std::vector<SoundBuffer*> buffers;
    WaveFormat output = WaveFormat::Pcm(22050, 2, 16);
    std::vector<float> mix;   // stereo accumulator

    void Mix(int16_t* out, uint32_t frames);
    void MixBuffer(SoundBuffer& b, float* acc, uint32_t frames);
};

namespace {

// Read when a device is created; changing it does not affect existing devices.
std::atomic<int> g_backend{static_cast<int>(AudioBackend::Default)};

// Brings both sample sizes to the 16-bit range. Unsigned 8-bit values are centred on 128, so 0
// becomes -32768, 128 becomes 0 and 255 becomes 32512. 16-bit samples are put together from
// little-endian bytes, whatever the host's byte order.
inline float SampleAt(const uint8_t* data, uint32_t frame, const WaveFormat& f, int channel)
{
    const uint8_t* p = data + static_cast<size_t>(frame) * f.blockAlign;
    if (f.bitsPerSample == 8)
        return static_cast<float>((static_cast<int>(p[channel]) - 128) * 256);
    const uint8_t* s = p + channel * 2;
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8))));
}

void SdlCallback(void* userdata, Uint8* stream, int len)
{
    auto* core = static_cast<AudioCore*>(userdata);
    const uint32_t channels = core->output.channels ? core->output.channels : 2;
    // SDL gives the length in bytes: 2048 bytes of 16-bit stereo are 2048 / (2 * 2) = 512 frames.
    core->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / (2 * channels));
}

}  // namespace

void SetAudioBackend(AudioBackend backend) { g_backend = static_cast<int>(backend); }

AudioBackend GetAudioBackend() { return static_cast<AudioBackend>(g_backend.load()); }

// Adds one buffer to the stereo accumulator, with linear interpolation between frames. The caller
// must hold the core's mutex, since position and playing state change here.
void AudioCore::MixBuffer(SoundBuffer& b, float* acc, uint32_t frames)
{
    const WaveFormat& f = b.m_format;
    if (b.m_frames == 0) {
        b.m_playing = false;
        return;
    }
    const uint32_t rate = b.m_frequency ? b.m_frequency : f.samplesPerSec;
    // Positions are 32.32 fixed point: the frame number in the upper half, the fraction in the
    // lower. An 11025 Hz buffer on a 22050 Hz output advances 2^31 per output frame, which is half
    // a source frame.
    const uint64_t step = (static_cast<uint64_t>(rate) << 32) / output.samplesPerSec;
    const uint64_t end = static_cast<uint64_t>(b.m_frames) << 32;
    const uint8_t* data = b.m_samples->data();
    const bool stereo = f.channels == 2;
    for (uint32_t i = 0; i < frames; ++i) {
        // The end is noticed when the next frame is wanted, so a buffer that exactly fills a block
        // still counts as playing until the following block. Rewinding to 0 makes the next Play
        // start from the beginning.
        if (b.m_position >= end) {
            if (!b.m_looping) {
                b.m_playing = false;
                b.m_position = 0;
                return;
            }
            // The remainder keeps the fraction, so loops do not drift: in a 100-frame buffer,
            // position 100.5 becomes 0.5. It also covers a step longer than the whole buffer.
            b.m_position %= end;
        }
        const uint32_t frame = static_cast<uint32_t>(b.m_position >> 32);
        const float frac = static_cast<float>(static_cast<uint32_t>(b.m_position)) * (1.0f / 4294967296.0f);
        uint32_t next = frame + 1;
        // The last frame of a loop blends into frame 0, which avoids a jump at the seam. Without
        // looping it blends with itself, so nothing past the data is read.
        if (next >= b.m_frames)
            next = b.m_looping ? 0 : frame;
        float left = SampleAt(data, frame, f, 0);
        float right = stereo ? SampleAt(data, frame, f, 1) : left;
        if (frac != 0.0f) {
            const float nl = SampleAt(data, next, f, 0);
            const float nr = stereo ? SampleAt(data, next, f, 1) : nl;
            left += (nl - left) * frac;
            right += (nr - right) * frac;
        }
        // A mono buffer feeds the same sample to both sides, so panning works for it too.
        acc[2 * i] += left * b.m_gainLeft;
        acc[2 * i + 1] += right * b.m_gainRight;
        b.m_position += step;
    }
}

void AudioCore::Mix(int16_t* out, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(mutex);
    mix.assign(static_cast<size_t>(frames) * 2, 0.0f);
    for (SoundBuffer* b : buffers)
        if (b->m_playing)
            MixBuffer(*b, mix.data(), frames);
    // The sum of several buffers can leave the 16-bit range: two samples of 30000 give 60000,
    // which becomes 32767. Clamping must come before the conversion, because converting an
    // out-of-range float is undefined.
    auto clamp16 = [](float v) {
        const float r = std::nearbyint(v);
        return static_cast<int16_t>(std::clamp(r, -32768.0f, 32767.0f));
    };
    // Averaging the two sides keeps a centred sound at its level, where adding them would double
    // it.
    if (output.channels == 1) {
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = clamp16((mix[2 * i] + mix[2 * i + 1]) * 0.5f);
    } else {
        for (uint32_t i = 0; i < 2 * frames; ++i)
            out[i] = clamp16(mix[i]);
    }
}

// ---------------------------------------------------------------- buffers

SoundBuffer::SoundBuffer(std::shared_ptr<AudioCore> core, const WaveFormat& format,
                         std::shared_ptr<std::vector<uint8_t>> samples)
    : m_core(std::move(core)), m_format(format), m_samples(std::move(samples))
{
    // Counts whole frames, so m_size leaves out a trailing partial frame. The constructor does not
    // enter the buffer in the mixer's list; CreateBuffer and DuplicateBuffer do that once it is
    // complete.
    m_frames = static_cast<uint32_t>(m_samples->size() / m_format.blockAlign);
    m_size = m_frames * m_format.blockAlign;
}

SoundBuffer::~SoundBuffer()
{
    // Waits for a mix in progress, which may be reading this buffer.
    std::lock_guard<std::mutex> lock(m_core->mutex);
    auto& list = m_core->buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Must follow each change of volume or pan, with the mutex held, because the mixer reads only the
// gains. Panning weakens the opposite side and leaves the near one: volume -600 with pan 1000
// gives about 0.5 on the right and 0.5 * 0.316 = 0.16 on the left.
void SoundBuffer::UpdateGains()
{
    const float g = GainFromHundredthsDb(m_volume);
    m_gainLeft = g * (m_pan > 0 ? GainFromHundredthsDb(-m_pan) : 1.0f);
    m_gainRight = g * (m_pan < 0 ? GainFromHundredthsDb(m_pan) : 1.0f);
}

// Hands out a copy of a range for writing, so the mixer can go on reading the real samples until
// Unlock copies the changes back. The range may wrap: with a size of 1000, offset 800 and 300
// bytes, region 1 has 200 bytes and region 2 the first 100 of the buffer. Zero bytes means the
// whole buffer, and a second Lock before Unlock fails.
bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                       void** region2, uint32_t* bytes2)
{
    if (!region1 || !bytes1 || m_locked || offset >= m_size)
        return false;
    if (bytes == 0)
        bytes = m_size;
    if (bytes > m_size)
        return false;
    const uint32_t first = std::min(bytes, m_size - offset);
    const uint32_t second = bytes - first;
    if (second && (!region2 || !bytes2))
        return false;
    m_lockCopy.resize(bytes);
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        // The copy starts with the current contents, so bytes the caller leaves alone go back
        // unchanged.
        std::memcpy(m_lockCopy.data(), m_samples->data() + offset, first);
        if (second)
            std::memcpy(m_lockCopy.data() + first, m_samples->data(), second);
    }
    m_locked = true;
    m_lockOffset = offset;
    m_lockBytes = bytes;
    *region1 = m_lockCopy.data();
    *bytes1 = first;
    if (region2 && bytes2) {
        *region2 = second ? m_lockCopy.data() + first : nullptr;
        *bytes2 = second;
    }
    return true;
}

// Writes back only the byte counts given, which may be smaller than the locked regions. Duplicates
// share the sample memory, so they play the new data as well.
bool SoundBuffer::Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2)
{
    if (!m_locked)
        return false;
    // Cleared before the arguments are checked: a call with wrong regions fails, discards the
    // changes and still ends the lock.
    m_locked = false;
    const uint32_t first = std::min(m_lockBytes, m_size - m_lockOffset);
    const uint32_t second = m_lockBytes - first;
    if (region1 != m_lockCopy.data() || bytes1 > first)
        return false;
    if (bytes2 && (region2 != m_lockCopy.data() + first || bytes2 > second))
        return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    std::memcpy(m_samples->data() + m_lockOffset, m_lockCopy.data(), bytes1);
    if (bytes2)
        std::memcpy(m_samples->data(), m_lockCopy.data() + first, bytes2);
    return true;
}

// Does not rewind, so playback continues where Stop left it. On a playing buffer only the loop
// flag can change.
bool SoundBuffer::Play(bool loop)
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_playing = true;
    m_looping = loop;
    return true;
}

bool SoundBuffer::Stop()
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_playing = false;
    return true;
}

bool SoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    // After a block the position may lie at or past the end until the next mix wraps it, hence the
    // remainder. The minimum of 1 prevents a division by zero for an empty buffer.
    const uint32_t frame = static_cast<uint32_t>(m_position >> 32) % std::max<uint32_t>(m_frames, 1);
    const uint32_t pos = frame * m_format.blockAlign;
    if (play)
        *play = pos;
    if (write) {
        // One 10 ms mixing block ahead.
        const uint32_t ahead = (m_format.samplesPerSec / 100) * m_format.blockAlign;
        *write = m_size ? static_cast<uint32_t>((static_cast<uint64_t>(pos) + ahead) % m_size) : 0;
    }
    return true;
}

// Takes a byte offset and rounds it down to a whole frame: with a blockAlign of 4, offset 10
// selects frame 2. An offset equal to the size is accepted, and the mixer then treats the buffer
// as finished or wraps it.
bool SoundBuffer::SetCurrentPosition(uint32_t position)
{
    if (position > m_size)
        return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_position = static_cast<uint64_t>(position / m_format.blockAlign) << 32;
    return true;
}

bool SoundBuffer::GetStatus(uint32_t* status) const
{
    if (!status)
        return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    *status = m_playing ? (kStatusPlaying | (m_looping ? kStatusLooping : 0u)) : 0u;
    return true;
}

bool SoundBuffer::SetVolume(int32_t volume)
{
    // Out-of-range values are refused rather than clamped, and the old volume stays.
    if (volume < kVolumeMin || volume > kVolumeMax)
        return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_volume = volume;
    UpdateGains();
    return true;
}

bool SoundBuffer::SetPan(int32_t pan)
{
    if (pan < kPanLeft || pan > kPanRight)
        return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_pan = pan;
    UpdateGains();
    return true;
}

bool SoundBuffer::SetFrequency(uint32_t frequency)
{
    // Zero is allowed and means the format's own rate; GetFrequency then reports that rate instead
    // of 0.
    if (frequency != 0 && (frequency < kFrequencyMin || frequency > kFrequencyMax))
        return false;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_frequency = frequency;
    return true;
}

int32_t SoundBuffer::GetVolume() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_volume;
}

int32_t SoundBuffer::GetPan() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_pan;
}

uint32_t SoundBuffer::GetFrequency() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_frequency ? m_frequency : m_format.samplesPerSec;
}

// ---------------------------------------------------------------- device

SoundDevice::SoundDevice() : m_core(std::make_shared<AudioCore>()) {}

std::unique_ptr<SoundDevice> SoundDevice::Create(std::string* error)
{
    AudioBackend backend = GetAudioBackend();
    // An explicit backend wins over the environment, where only the first character is examined.
    if (backend == AudioBackend::Default) {
        const char* env = std::getenv("GRIMVAST_HEADLESS_AUDIO");
        backend = (env && env[0] == '1') ? AudioBackend::Headless : AudioBackend::Sdl;
    }
    std::unique_ptr<SoundDevice> device(new SoundDevice());
    if (backend == AudioBackend::Headless) {
        device->m_headless = true;
        return device;
    }
    QuietAlsaErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    if (!device->OpenSdl(device->m_core->output)) {
        if (error)
            *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return device;
}

SoundDevice::~SoundDevice()
{
    if (!m_headless) {
        // The callback holds a bare pointer to the core, which may be freed with this device, so
        // it has to stop first.
        CloseSdl();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SoundDevice::OpenSdl(const WaveFormat& format)
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(format.samplesPerSec);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    // At 22050 Hz, 512 frames last about 23 ms, which is also roughly how long a change can wait
    // for the next block.
    want.samples = 512;
    want.callback = SdlCallback;
    want.userdata = m_core.get();
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the hardware wants.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0)
        return false;
    m_sdlDevice = id;
    // SDL opens devices paused; this starts the callbacks.
    SDL_PauseAudioDevice(id, 0);
    return true;
}

// Must not be called with the core's mutex held: the callback takes that mutex, and waiting for it
// here would then deadlock.
void SoundDevice::CloseSdl()
{
    if (m_sdlDevice) {
        // Waits for a running callback to finish.
        SDL_CloseAudioDevice(m_sdlDevice);
        m_sdlDevice = 0;
    }
}

bool SoundDevice::SetOutputFormat(const WaveFormat& format)
{
    if (format.channels < 1 || format.channels > 2 || format.samplesPerSec < 8000 ||
        format.samplesPerSec > 192000)
        return false;
    // Only the rate and channel count are taken over; output is 16-bit whatever the caller's
    // format says, because Mix writes int16_t.
    WaveFormat out = WaveFormat::Pcm(format.samplesPerSec, format.channels, 16);
    if (m_headless) {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        m_core->output = out;
        return true;
    }
    const WaveFormat old = m_core->output;
    CloseSdl();
    m_core->output = out;   // the callback is not running now
    if (OpenSdl(out))
        return true;
    // The new format could not be opened, so the mixer and SDL return to the previous one
    // together.
    m_core->output = old;
    OpenSdl(old);
    return false;
}

const WaveFormat& SoundDevice::OutputFormat() const { return m_core->output; }

std::shared_ptr<SoundBuffer> SoundDevice::CreateBuffer(const WaveFormat& format, uint32_t bytes)
{
    if (!format.IsPlayablePcm())
        return nullptr;
    // Rounds down to whole frames: 10 bytes with a blockAlign of 4 become 8. A request smaller
    // than one frame ends up at 0 and fails.
    bytes -= bytes % format.blockAlign;
    if (bytes == 0)
        return nullptr;
    // Silence in unsigned 8-bit samples is 128, which SampleAt maps to 0; zero bytes would be a
    // full negative level.
    std::vector<uint8_t> silence(bytes, format.bitsPerSample == 8 ? 128 : 0);
    auto samples = std::make_shared<std::vector<uint8_t>>(std::move(silence));
    std::shared_ptr<SoundBuffer> b(new SoundBuffer(m_core, format, std::move(samples)));
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->buffers.push_back(b.get());
    return b;
}

// The duplicate shares the original's samples but has its own position and playing state, so one
// sound can overlap itself. Both must belong to the same core, whose mutex guards the shared
// samples.
std::shared_ptr<SoundBuffer> SoundDevice::DuplicateBuffer(const SoundBuffer& original)
{
    if (original.m_core != m_core)
        return nullptr;
    std::shared_ptr<SoundBuffer> b(new SoundBuffer(m_core, original.m_format, original.m_samples));
    std::lock_guard<std::mutex> lock(m_core->mutex);
    b->m_volume = original.m_volume;
    b->m_pan = original.m_pan;
    b->m_frequency = original.m_frequency;
    b->UpdateGains();
    m_core->buffers.push_back(b.get());
    return b;
}

bool SoundDevice::MixHeadless(uint32_t frames)
{
    if (!m_headless)
        return false;
    const size_t old = m_capture.size();
    // Grown before mixing, because Mix writes straight into the new tail; successive calls append
    // to one recording.
    m_capture.resize(old + static_cast<size_t>(frames) * m_core->output.channels);
    m_core->Mix(m_capture.data() + old, frames);
    return true;
}

std::vector<int16_t> SoundDevice::TakeCapture()
{
    std::vector<int16_t> out;
    // Swapping leaves the capture empty, so the next MixHeadless starts a new recording.
    out.swap(m_capture);
    return out;
}

int SoundDevice::PlayingCount() const
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    int n = 0;
    for (const SoundBuffer* b : m_core->buffers)
        n += b->m_playing ? 1 : 0;
    return n;
}

}  // namespace plat
