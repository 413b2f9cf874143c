/*
 * Sound effects come from a bank of numbered sounds and are played on a fixed set of channels,
 * next to one separate wave stream. Init supplies the device and OpenBank the bank, and effects
 * need both. Play picks a channel, decodes the sound into a master on first use, starts a
 * duplicate of that master and returns a handle. Later calls find the channel by that handle,
 * which stays valid until the slot is reused or the channels are released.
 */
#include "engine/sound_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/datafile.h"
#include "engine/messages.h"
#include "engine/music.h"
#include "engine/wave.h"
#include "platform/files.h"

CSoundManager g_soundManager;

namespace {

// A sound effect larger than this is not a sound effect: refuse it rather
// than allocate whatever a damaged index claims.
constexpr uint32_t kMaxSoundBytes = 64u << 20;

int ClampVolume(int v) { return std::clamp(v, plat::kVolumeMin, plat::kVolumeMax); }

// 0 passes as well as 100 to 100000, because a stored frequency of 0 means that StartChannel sets
// none.
bool FrequencyInRange(int f) { return f == 0 || (f >= 100 && f <= 100000); }

bool PanInRange(int p) { return p >= -10000 && p <= 10000; }

constexpr unsigned kMsgCreateFailed = 62000;

const StringTableEntries kSoundStrings{
    // Sound goes through SDL's audio here; %1 is SDL's reason.
    {kMsgCreateFailed, "SDL audio Failed - Opening the sound device: %1"},
};

}  // namespace

CSoundManager::CSoundManager() = default;

CSoundManager::~CSoundManager()
{
    Release();
    CloseBank();
}

// Channels are dropped before the masters they were duplicated from. Only channels need stopping,
// since masters are never played themselves.
void CSoundManager::ReleaseBuffers()
{
    for (auto& c : m_channels) {
        if (c && c->m_buffer)
            c->m_buffer->Stop();
        c.reset();
    }
    for (auto& s : m_sounds)
        s.reset();
}

// Everything created from the device goes before the device itself; the stream was even given a
// raw pointer to it. The bank stays open, so a later Init can become ready again without another
// OpenBank.
void CSoundManager::Release()
{
    m_stream.reset();   // stops the stream and waits for its refill first
    ReleaseBuffers();
    m_device.reset();
    m_ready = false;
}

// m_ready is left alone, but a bank count of 0 makes Play refuse every id.
void CSoundManager::CloseBank()
{
    if (m_bank)
        m_bank->CloseNoSort();
    m_bank.reset();
    m_bankCount = 0;
}

// Returns 0 only when no device could be created. A repeated call first releases the old device
// along with its stream, channels and masters.
int CSoundManager::Init(void* /*window*/, int stereo, int rate22k, int bits16)
{
    if (m_device)
        Release();
    m_ready = false;
    std::string error;
    m_device = plat::SoundDevice::Create(&error);
    if (!m_device) {
        // No sound device is no reason to stop: the game runs silent.  The
        // reason goes once to standard error (not again for a repeated
        // failure) and stays for the options screen; no box interrupts.
        std::string text = ResourceString(kMsgCreateFailed);
        if (const size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, error.empty() ? "unknown reason" : error);
        if (text != m_disabledReason)
            std::fprintf(stderr, "%s: %s\n", kMessageCaption, text.c_str());
        m_disabledReason = std::move(text);
        return 0;
    }
    m_disabledReason.clear();
    const uint16_t channels = (stereo && m_device->SupportsStereo()) ? 2 : 1;
    const uint16_t bits = (bits16 && m_device->Supports16Bit()) ? 16 : 8;
    const plat::WaveFormat primary = plat::WaveFormat::Pcm(rate22k ? 22050 : 11025, channels, bits);
    if (!m_device->SetOutputFormat(primary))
        return 1;   // usable, but not ready
    m_ready = m_bankCount > 0;
    return 1;
}

int CSoundManager::OpenBank(const std::string& path)
{
    // Masters belong to the bank they were decoded from.
    for (auto& s : m_sounds)
        s.reset();
    CloseBank();
    m_bank = std::make_unique<Datafile>();
    const int count = m_bank->Open(path, "rb");
    // A damaged bank has been reported by the open; a missing or empty one
    // is said here, or the game would just be silent.
    if (count < 0 && !plat::FileExists(path))
        ShowFileError(path, "the sound bank is missing; the game plays without sound effects");
    else if (count == 0)
        ShowFileError(path, "the sound bank holds no sounds; the game plays without sound effects");
    // A failed open gives a negative count. It is stored as 0 so that the range check in Play
    // holds, while the caller still gets the raw value.
    m_bankCount = std::max(count, 0);
    m_ready = m_bankCount > 0 && m_device != nullptr;
    return count;
}

int CSoundManager::GetBankCount() const { return m_bankCount; }

const CSoundBuffer* CSoundManager::GetChannel(int index) const
{
    if (index < 0 || index >= kChannelCount)
        return nullptr;
    return m_channels[index].get();
}

// Handles come from a counter that only goes up, so a slot number is never a handle. A sound that
// has ended is still found here until its slot is taken, which is what lets Replay restart it.
CSoundBuffer* CSoundManager::FindChannelMutable(int handle)
{
    for (auto& c : m_channels)
        if (c && c->m_id == handle)
            return c.get();
    return nullptr;
}

const CSoundBuffer* CSoundManager::FindChannel(int handle) const
{
    for (auto& c : m_channels)
        if (c && c->m_id == handle)
            return c.get();
    return nullptr;
}

// Returns a slot that is empty on return, or -1. Empty slots are used first, then the first
// channel that has finished, and last the quietest playing one. Finished channels are therefore
// cleared only once no slot is empty.
int CSoundManager::ChooseChannel(int volume)
{
    for (int i = 0; i < kChannelCount; ++i)
        if (!m_channels[i])
            return i;
    for (int i = 0; i < kChannelCount; ++i) {
        uint32_t status = 0;
        if (!m_channels[i]->m_buffer || !m_channels[i]->m_buffer->GetStatus(&status))
            return -1;
        if (!(status & (plat::kStatusPlaying | plat::kStatusLooping))) {
            m_channels[i].reset();
            return i;
        }
    }
    // The loop above has shown that every slot holds a playing channel with a buffer. On equal
    // volumes the lowest slot is kept as the quietest.
    int quietest = 0;
    for (int i = 1; i < kChannelCount; ++i)
        if (m_channels[i]->m_volume < m_channels[quietest]->m_volume)
            quietest = i;
    // Only a strictly louder sound may displace another: with the quietest at -500 a new sound at
    // -300 takes its slot, while one at -500 gets -1. The master volume is left out, as it shifts
    // all channels alike.
    if (m_channels[quietest]->m_volume >= volume)
        return -1;
    m_channels[quietest]->m_buffer->Stop();
    m_channels[quietest].reset();
    return quietest;
}

// Needs a device, which Play ensures through m_ready. The master is stored only at the very end,
// so after any failure the slot stays empty and the next Play tries again.
bool CSoundManager::LoadMaster(int id)
{
    const DatafileEntry* entry = m_bank ? m_bank->GetEntry(id) : nullptr;
    if (!entry || entry->unpackedSize == 0 || entry->unpackedSize > kMaxSoundBytes)
        return false;
    std::vector<uint8_t> bytes(entry->unpackedSize);
    if (m_bank->GetData(entry, bytes.data()) != static_cast<int>(entry->unpackedSize))
        return false;
    WaveInfo info;
    if (ParseWave(bytes.data(), bytes.size(), info) != WaveError::None)
        return false;
    auto buffer = m_device->CreateBuffer(info.format, info.dataSize);
    if (!buffer)
        return false;
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    // The lock may hand back the buffer as two regions. The samples then continue in the second
    // one, n1 bytes on; n2 is 0 when one region covers everything.
    if (!buffer->Lock(0, buffer->Size(), &r1, &n1, &r2, &n2))
        return false;
    const uint8_t* samples = bytes.data() + info.dataOffset;
    std::memcpy(r1, samples, n1);
    if (n2)
        std::memcpy(r2, samples + n1, n2);
    if (!buffer->Unlock(r1, n1, r2, n2))
        return false;
    auto master = std::make_unique<CSoundBuffer>();
    master->m_manager = this;
    master->m_duplicate = 0;
    master->m_id = id;
    master->m_sourceId = -1;
    master->m_buffer = std::move(buffer);
    m_sounds[id] = std::move(master);
    return true;
}

// The sum is clamped, not the stored volume, so a channel keeps its own level when the master
// changes. A channel at -300 with the master at -1000 plays at -1300.
void CSoundManager::ApplyVolume(CSoundBuffer& channel)
{
    channel.m_buffer->SetVolume(ClampVolume(channel.m_volume + m_masterVolume));
}

// Used for both the first start and Replay. Settings go in before Play so that the sound does not
// begin at an old level, and the position returns to 0 because a replayed buffer may have stopped
// anywhere.
void CSoundManager::StartChannel(CSoundBuffer& channel)
{
    plat::SoundBuffer& b = *channel.m_buffer;
    ApplyVolume(channel);
    if (channel.m_frequency)
        b.SetFrequency(static_cast<uint32_t>(channel.m_frequency));
    if (channel.m_pan)
        b.SetPan(channel.m_pan);
    b.SetCurrentPosition(0);
    b.Play(channel.m_loop != 0);
}

// Returns a handle, -2 when effects are off, the id is out of range or loading fails, and -1 when
// no channel is free, the bank has no such entry or duplication fails.
int CSoundManager::Play(int id, int loop, int volume, int frequency, int pan)
{
    if (!m_ready || m_muted || id < 0 || id >= m_bankCount || id >= kSoundCount)
        return -2;
    const int effectiveVolume = volume == kDefault ? 0 : volume;
    const int slot = ChooseChannel(effectiveVolume);
    if (slot < 0)
        return -1;
    if (!m_sounds[id]) {
        if (!m_bank->GetEntry(id))
            return -1;
        if (!LoadMaster(id))
            return -2;
    }
    auto channel = std::make_unique<CSoundBuffer>();
    channel->m_buffer = m_device->DuplicateBuffer(*m_sounds[id]->m_buffer);
    if (!channel->m_buffer)
        return -1;
    channel->m_manager = this;
    channel->m_duplicate = 1;
    channel->m_sourceId = id;
    const int handle = m_nextHandle++;
    channel->m_loop = loop == kDefault ? 0 : (loop != 0);
    channel->m_volume = effectiveVolume;
    // An out-of-range value is treated like kDefault: a frequency of 99 becomes 0 and the sound
    // still plays.
    channel->m_frequency = (frequency != kDefault && FrequencyInRange(frequency)) ? frequency : 0;
    channel->m_pan = (pan != kDefault && PanInRange(pan)) ? pan : 0;
    StartChannel(*channel);
    channel->m_id = handle;
    m_channels[slot] = std::move(channel);
    return handle;
}

int CSoundManager::Stop(int handle)
{
    // While handle calls are disabled the caller gets 1, as on success; 0 is kept for an unknown
    // handle.
    if (HandleOpsDisabled())
        return 1;
    CSoundBuffer* c = FindChannelMutable(handle);
    if (!c)
        return 0;
    c->m_buffer->Stop();
    return 1;
}

int CSoundManager::Replay(int handle)
{
    if (HandleOpsDisabled())
        return 1;
    CSoundBuffer* c = FindChannelMutable(handle);
    if (!c)
        return 0;
    StartChannel(*c);
    return 1;
}

int CSoundManager::SetVolume(int handle, int volume)
{
    if (HandleOpsDisabled())
        return 1;
    CSoundBuffer* c = FindChannelMutable(handle);
    if (!c)
        return 0;
    // kDefault keeps the stored volume but still reapplies it, which brings a playing channel up
    // to date with a changed master volume.
    if (volume != kDefault)
        c->m_volume = volume;
    ApplyVolume(*c);
    return 1;
}

int CSoundManager::SetPan(int handle, int pan)
{
    if (HandleOpsDisabled())
        return 1;
    CSoundBuffer* c = FindChannelMutable(handle);
    if (!c)
        return 0;
    if (pan != kDefault && PanInRange(pan))
        c->m_pan = pan;
    c->m_buffer->SetPan(c->m_pan);
    return 1;
}

int CSoundManager::SetFrequency(int handle, int frequency)
{
    if (HandleOpsDisabled())
        return 1;
    CSoundBuffer* c = FindChannelMutable(handle);
    if (!c)
        return 0;
    if (frequency != kDefault && FrequencyInRange(frequency))
        c->m_frequency = frequency;
    c->m_buffer->SetFrequency(static_cast<uint32_t>(c->m_frequency));
    return 1;
}

int CSoundManager::SetMasterVolume(int v)
{
    if (v < 0 || v > 10)
        return 0;
    // Muting blocks new effects in Play but stops nothing already playing, and the stream ignores
    // it.
    if (v == 0) {
        m_muted = true;
        return 1;
    }
    m_muted = false;
    // Steps 1 to 10 map to -1800 to 0. Playing channels take the new level at their next
    // ApplyVolume.
    if (m_ready)
        m_masterVolume = 200 * v - 2000;
    return 1;
}

// ---------------------------------------------------------------- streams

int CSoundManager::PlayStream(const std::string& path)
{
    StopStream();
    m_stream = std::make_unique<CWavStream>(m_device.get());
    if (m_stream->Open(path))
        m_stream->Start(m_streamVolume);
    // The stream object is kept even if opening failed, so the result is taken from whether it
    // actually plays.
    return m_stream->IsPlaying() ? 1 : 0;
}

void CSoundManager::StopStream()
{
    if (m_stream)
        m_stream->Stop();   // waits for a running refill before the delete
    m_stream.reset();
}

bool CSoundManager::IsStreamPlaying() const { return m_stream && m_stream->IsPlaying(); }

void CSoundManager::SetStreamVolume(int v)
{
    v = std::clamp(v, 0, 10);
    // Step 0 goes to -10000 instead of the -2000 the formula would give; 5 gives -1000 and 10
    // gives 0. The value is kept for streams started later.
    m_streamVolume = v == 0 ? -10000 : 200 * v - 2000;
    if (m_stream)
        m_stream->SetVolume(m_streamVolume);
}
