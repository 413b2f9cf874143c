/*
 * Plays WAV files through a looping buffer that is topped up while it sounds, and decides which
 * music track comes next. CWavReader finds the sample data and delivers it in order, and
 * CWavStream copies it into the buffer, first in Prefill and then from a timer that calls Refill.
 * Refill runs on the timer while Start and Stop may be called from elsewhere, so m_playing and
 * m_guard are exchanged atomically. CMusicChooser::Update is meant to be called repeatedly; it
 * passes a file path to g_soundManager when the due time has passed and no stream is playing.
 */
#include "engine/music.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/gamemath.h"
#include "engine/sound_manager.h"
#include "platform/clock.h"
#include "platform/files.h"

CMusicChooser g_musicChooser;

// ---------------------------------------------------------------- reader

CWavReader::~CWavReader() { Close(); }

bool CWavReader::Open(const std::string& path)
{
    Close();
    m_file = plat::OpenFile(path, "rb");
    if (!m_file) {
        m_lastError = WaveError::ReadError;
        return false;
    }
    std::fseek(m_file, 0, SEEK_END);
    const long size = std::ftell(m_file);
    FILE* f = m_file;
    // The parser asks for bytes by absolute offset, so each request seeks first; a failed seek
    // counts as zero bytes read.
    m_lastError = ParseWave(size > 0 ? static_cast<uint64_t>(size) : 0,
                            [f](uint64_t offset, void* out, size_t count) -> size_t {
                                if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0)
                                    return 0;
                                return std::fread(out, 1, count, f);
                            },
                            m_info);
    // Parsing leaves the file position anywhere, so Rewind moves it to the first sample. Close
    // keeps m_lastError, which lets the caller still ask why opening failed.
    if (m_lastError != WaveError::None || !Rewind()) {
        Close();
        return false;
    }
    return true;
}

void CWavReader::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_bytesRead = 0;
}

bool CWavReader::Rewind()
{
    m_bytesRead = 0;
    return m_file && std::fseek(m_file, static_cast<long>(m_info.dataOffset), SEEK_SET) == 0;
}

size_t CWavReader::Read(void* out, size_t count)
{
    if (!m_file)
        return 0;
    // Stops at the end of the sample data, so chunks that follow it in the file are never returned
    // as sound.
    count = std::min<size_t>(count, m_info.dataSize - m_bytesRead);
    const size_t n = std::fread(out, 1, count, m_file);
    m_bytesRead += static_cast<uint32_t>(n);
    return n;
}

// ---------------------------------------------------------------- timer

CStreamTimer::CStreamTimer() : m_timer(plat::CreatePeriodicTimer()) {}

CStreamTimer::~CStreamTimer() { Kill(); }

bool CStreamTimer::Create(uint32_t periodMs, uint32_t resolutionMs, std::function<void()> callback)
{
    m_period = periodMs;
    m_resolution = resolutionMs;
    return m_timer->Start(periodMs, std::move(callback));
}

void CStreamTimer::Kill() { m_timer->Stop(); }

bool CStreamTimer::IsActive() const { return m_timer->IsRunning(); }

// ---------------------------------------------------------------- stream

CWavStream::CWavStream(plat::SoundDevice* device) : m_device(device) {}

CWavStream::~CWavStream()
{
    Stop();
    m_buffer.reset();
    m_reader.Close();
}

// Stops the old stream before dropping its buffer, because Refill writes to that buffer. After any
// failure m_buffer is null, and Start then does nothing.
bool CWavStream::Open(const std::string& path)
{
    Stop();
    m_buffer.reset();
    m_prefilled = false;
    if (!m_device || !m_reader.Open(path))
        return false;
    m_format = m_reader.GetFormat();
    m_duration = m_reader.GetDuration();
    if (!m_format.IsPlayablePcm()) {
        m_reader.Close();
        return false;
    }
    // Two seconds, at most the data, in whole sample frames.
    uint64_t bytes = static_cast<uint64_t>(kBufferMs) * m_reader.GetBytesPerSecond() / 1000;
    bytes = std::min<uint64_t>(bytes, m_reader.GetDataSize());
    // With 4-byte frames, 1003 bytes of data give a buffer of 1000. Data shorter than one frame
    // gives 0, which the next check refuses.
    bytes -= bytes % m_format.blockAlign;
    m_bufferBytes = static_cast<uint32_t>(bytes);
    if (m_bufferBytes == 0 || !(m_buffer = m_device->CreateBuffer(m_format, m_bufferBytes))) {
        m_buffer.reset();
        m_reader.Close();
        return false;
    }
    if (!Prefill()) {
        m_buffer.reset();
        m_reader.Close();
        return false;
    }
    return true;
}

// Fills the whole buffer from the start of the data. The buffer is never larger than the data, so
// no silence is needed, and the write position wraps round to 0 again.
bool CWavStream::Prefill()
{
    m_writePos = 0;
    if (!m_reader.Rewind() || !m_buffer->SetCurrentPosition(0))
        return false;
    if (!WriteBytes(m_bufferBytes, true))
        return false;
    m_prefilled = true;
    return true;
}

void CWavStream::Start(int volume)
{
    if (!m_buffer)
        return;
    Stop();
    // The fill made by Open serves the first start only; later starts must fill again, since
    // playing has overwritten the buffer and moved the reader on.
    if (!m_prefilled && !Prefill())
        return;
    SetVolume(volume);
    m_buffer->Play(true);
    // The start time and m_playing are set before the timer exists, because Refill measures from
    // the one and does nothing while the other is false.
    m_startTime = plat::GetTickCount();
    m_playing = true;
    if (!m_timer.Create(kTimerPeriodMs, kTimerPeriodMs, [this] { Refill(); })) {
        m_playing = false;
        m_buffer->Stop();
    }
    m_prefilled = false;
}

void CWavStream::Stop()
{
    // The exchange lets just one caller stop the buffer when Refill and another thread call Stop
    // together.
    if (m_playing.exchange(false) && m_buffer)
        m_buffer->Stop();
    // Always: a refill that stopped the stream may still be running.
    m_timer.Kill();
}

void CWavStream::SetVolume(int volume)
{
    if (m_buffer)
        m_buffer->SetVolume(std::clamp(volume, plat::kVolumeMin, plat::kVolumeMax));
}

void CWavStream::Refill()
{
    // A tick that finds another refill at work is dropped, not queued. The next one makes up for
    // it, as the free space is worked out from the positions each time.
    if (m_guard.exchange(1) != 0)
        return;
    if (m_playing.load() && m_buffer) {
        // Unsigned subtraction stays right across the tick wrap. The end is judged by time,
        // because the buffer keeps looping after the file has run out.
        const uint32_t elapsed = plat::GetTickCount() - m_startTime;
        if (elapsed >= m_duration) {
            Stop();
        } else {
            uint32_t play = 0;
            if (m_buffer->GetCurrentPosition(&play, nullptr)) {
                // The free part runs from the write position up to the play position. In a buffer
                // of 1000 with play at 200 and write at 900, -700 + 1000 gives 300 bytes: 900 to
                // 999, then 0 to 199. Equal positions count as nothing free.
                int64_t free = static_cast<int64_t>(play) - m_writePos;
                if (free < 0)
                    free += m_bufferBytes;
                const uint32_t n = static_cast<uint32_t>(free);
                if (n) {
                    const uint32_t left = m_reader.GetDataSize() - m_reader.GetBytesRead();
                    if (left == 0) {
                        // With the file used up, silence replaces sound already played, which
                        // would otherwise be heard again on the next loop.
                        WriteBytes(n, false);
                    } else if (left < n) {
                        // With 100 bytes left and 300 free, 100 come from the file and 200 are
                        // silence.
                        if (WriteBytes(left, true))
                            WriteBytes(n - left, false);
                    } else {
                        WriteBytes(n, true);
                    }
                }
            }
        }
    }
    // Every path after the exchange must reach this line, or all later refills would be dropped.
    m_guard = 0;
}

bool CWavStream::WriteBytes(uint32_t n, bool fromFile)
{
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    if (n == 0)
        return true;
    // A range that crosses the end of the buffer comes back as two regions, the second starting at
    // the buffer's beginning.
    if (!m_buffer->Lock(m_writePos, n, &r1, &n1, &r2, &n2))
        return false;
    // 8-bit PCM is unsigned with its midpoint at 128; wider samples are signed and rest at 0.
    const uint8_t silence = m_format.bitsPerSample == 8 ? 128 : 0;
    uint32_t written = 0;
    bool ok = true;
    void* regions[2] = {r1, r2};
    const uint32_t sizes[2] = {n1, n2};
    uint32_t done[2] = {0, 0};
    for (int i = 0; i < 2 && ok; ++i) {
        if (!sizes[i])
            continue;
        if (fromFile) {
            done[i] = static_cast<uint32_t>(m_reader.Read(regions[i], sizes[i]));
            ok = done[i] == sizes[i];
        } else {
            std::memset(regions[i], silence, sizes[i]);
            done[i] = sizes[i];
        }
        written += done[i];
    }
    // Advances only by what was really written, so after a short read the next write continues at
    // that point.
    m_writePos = m_bufferBytes ? (m_writePos + written) % m_bufferBytes : 0;
    m_buffer->Unlock(r1, done[0], r2, done[1]);
    return ok;
}

// ---------------------------------------------------------------- chooser

void CMusicChooser::Start()
{
    // No track starts in the first five seconds. Once this time has passed it no longer holds
    // anything back, and the next pick waits only for the stream to end.
    m_dueTime = plat::GetTickCount() + 5000;
    m_count = 0;
}

void CMusicChooser::Stop()
{
    m_dueTime = 0;
    m_trackName.clear();
    m_count = 0;
    g_soundManager.StopStream();
}

void CMusicChooser::Update()
{
    const uint32_t now = plat::GetTickCount();
    // Due time 0 means stopped; the compare is safe across the tick wrap.
    if (m_dueTime == 0 || static_cast<int32_t>(now - m_dueTime) < 0)
        return;
    if (g_soundManager.IsStreamPlaying())
        return;
    RandomSeedGuard keepSeed;   // music never changes the game's random sequence
    m_trackName.clear();
    if (m_count < 2) {
        if (m_hooks.localFaction)
            m_trackName = m_hooks.localFaction();
    } else {
        // Of the eight values, 0 picks the local faction, 1 the ambient track, 2 to 4 set a pause
        // and 5 to 7 pick some player's faction.
        const int k = RandomInt(8);
        if (k == 0) {
            if (m_hooks.localFaction)
                m_trackName = m_hooks.localFaction();
        } else if (k == 1) {
            m_trackName = "Ambient";
        } else if (k <= 4) {
            static const int kPauseSeconds[3] = {30, 20, 10};
            const int r = RandomInt(kPauseSeconds[k - 2]);
            // The pause is at least one second and at most 30, 20 or 10: for k = 2 a draw of 29
            // gives 30000 ms.
            m_dueTime = now + static_cast<uint32_t>(r + 1) * 1000;
        } else {
            // Players without a faction name are drawn again; the limit ends the search when
            // nobody has one.
            for (int tries = 0; tries < 100; ++tries) {
                RandomNext();
                RandomNext();
                const int player = RandomInt(8) + 1;
                // Draws made inside a hook are undone too, since keepSeed lives until Update
                // returns.
                const std::string faction = m_hooks.playerFaction ? m_hooks.playerFaction(player) : "";
                if (!faction.empty()) {
                    m_trackName = faction;
                    break;
                }
            }
        }
    }
    const std::string media = m_hooks.mediaDirectory ? m_hooks.mediaDirectory() : std::string(".");
    g_soundManager.PlayStream(media + "\\Music\\" + m_trackName + ".WAV");
    ++m_count;
}
