// Streamed WAV playback (with manual timers and the headless mixer, and once
// with real threads) and the ambient music chooser.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/gamemath.h"
#include "engine/music.h"
#include "engine/sound_manager.h"
#include "engine/wave.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/timer.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

using plat::WaveFormat;

constexpr uint32_t kRate = 16000;              // 4000 frames per 250 ms tick
constexpr uint32_t kFramesPerTick = kRate / 4;

// Stereo 16-bit at 16 kHz; frame i holds first + i (mod 30000) on both sides,
// never 0, so silence and order are both visible.
std::vector<uint8_t> RampWave(uint32_t frames, int first = 1, uint32_t rate = kRate)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t v = static_cast<int16_t>(first + static_cast<int>(i % 30000));
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
    }
    return MakeWave(WaveFormat::Pcm(rate, 2, 16), bytes);
}

class StreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        plat::SetAudioBackend(plat::AudioBackend::Headless);
        plat::UseManualTimers(true);
        ASSERT_EQ(m.Init(nullptr, 1, 1, 1), 1);
        ASSERT_TRUE(m.GetDevice()->SetOutputFormat(WaveFormat::Pcm(kRate, 2, 16)));
    }
    void TearDown() override
    {
        m.Release();
        plat::UseManualTimers(false);
        plat::SetAudioBackend(plat::AudioBackend::Default);
    }

    std::string Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        dir.WriteFile(name, bytes);
        return dir.Join(name);
    }

    // One timer period: mix it, advance the clock, fire the timers.
    std::vector<int16_t> Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i) {
            m.GetDevice()->MixHeadless(kFramesPerTick);
            plat::AdvanceManualClock(250);
            plat::FireManualTimers();
        }
        return m.GetDevice()->TakeCapture();
    }

    // First frame whose left sample differs from the ramp (data frames), or
    // from silence (after them); -1 when all match.
    static long FirstMismatch(const std::vector<int16_t>& out, uint32_t dataFrames, int first = 1)
    {
        for (size_t f = 0; f < out.size() / 2; ++f) {
            const int expected = f < dataFrames ? first + static_cast<int>(f % 30000) : 0;
            if (out[2 * f] != expected || out[2 * f + 1] != expected)
                return static_cast<long>(f);
        }
        return -1;
    }

    HeadlessPlatform platform;
    TempDir dir;
    CSoundManager m;
};

TEST_F(StreamTest, PlaysTheFileThenSilenceThenStopsItself)
{
    // 2.9 s of data: the data ends during the 12th tick's refill window and
    // the stream stops at the tick where 2900 ms have passed.
    const uint32_t frames = kRate * 29 / 10;
    ASSERT_EQ(m.PlayStream(Write("long.wav", RampWave(frames))), 1);
    CWavStream* s = m.GetStream();
    EXPECT_EQ(s->GetBufferBytes(), 2 * kRate * 4);   // two seconds
    EXPECT_EQ(s->GetDuration(), 2900u);
    std::vector<int16_t> out;
    int ticks = 0;
    while (m.IsStreamPlaying() && ticks < 40) {
        const auto part = Tick();
        out.insert(out.end(), part.begin(), part.end());
        ++ticks;
    }
    EXPECT_EQ(ticks, 12);
    EXPECT_FALSE(m.IsStreamPlaying());
    EXPECT_EQ(plat::RunningManualTimers(), 0);   // it stopped its own timer
    EXPECT_EQ(m.GetDevice()->PlayingCount(), 0);
    ASSERT_EQ(out.size(), 12u * kFramesPerTick * 2);
    EXPECT_EQ(FirstMismatch(out, frames), -1);
    // Nothing more is heard.
    const auto after = Tick(2);
    EXPECT_EQ(FirstMismatch(after, 0), -1);
}

TEST_F(StreamTest, ShortFileGetsABufferOfItsOwnSize)
{
    const uint32_t frames = kRate / 2;   // 0.5 s
    ASSERT_EQ(m.PlayStream(Write("short.wav", RampWave(frames, 100))), 1);
    EXPECT_EQ(m.GetStream()->GetBufferBytes(), frames * 4);
    EXPECT_EQ(m.GetStream()->GetDuration(), 500u);
    const auto out = Tick(2);
    EXPECT_FALSE(m.IsStreamPlaying());
    EXPECT_EQ(FirstMismatch(out, frames, 100), -1);
}

TEST_F(StreamTest, BufferOfTwoSecondsInWholeFrames)
{
    // 22050 Hz 16-bit stereo: 88200 bytes a second.
    CWavStream s(m.GetDevice());
    ASSERT_TRUE(s.Open(Write("cd.wav", RampWave(22050 * 3, 1, 22050))));
    EXPECT_EQ(s.GetBufferBytes(), 176400u);
    // 11025 Hz 8-bit mono with an odd rate of bytes: still whole frames.
    std::vector<uint8_t> mono(11025 * 3, 128);
    CWavStream t(m.GetDevice());
    ASSERT_TRUE(t.Open(Write("mono.wav", MakeWave(WaveFormat::Pcm(11025, 1, 8), mono))));
    EXPECT_EQ(t.GetBufferBytes(), 22050u);
    WaveFormat odd = WaveFormat::Pcm(11025, 2, 16);
    std::vector<uint8_t> stereo(11025 * 4 * 3);
    CWavStream u(m.GetDevice());
    ASSERT_TRUE(u.Open(Write("odd.wav", MakeWave(odd, stereo))));
    EXPECT_EQ(u.GetBufferBytes() % 4, 0u);
    EXPECT_EQ(u.GetBufferBytes(), 88200u);
}

TEST_F(StreamTest, SecondStreamReplacesTheFirst)
{
    ASSERT_EQ(m.PlayStream(Write("a.wav", RampWave(kRate * 3, 1))), 1);
    Tick(2);
    ASSERT_EQ(m.PlayStream(Write("b.wav", RampWave(kRate * 3, 5000))), 1);
    EXPECT_EQ(plat::RunningManualTimers(), 1);
    EXPECT_EQ(m.GetDevice()->PlayingCount(), 1);
    const auto out = Tick(4);
    EXPECT_EQ(FirstMismatch(out, 4 * kFramesPerTick, 5000), -1);
    m.StopStream();
    EXPECT_FALSE(m.IsStreamPlaying());
    EXPECT_EQ(plat::RunningManualTimers(), 0);
    EXPECT_EQ(m.GetDevice()->PlayingCount(), 0);
}

TEST_F(StreamTest, VolumeZeroIsInaudibleButPlaying)
{
    m.SetStreamVolume(0);
    EXPECT_EQ(m.GetStreamVolume(), -10000);
    ASSERT_EQ(m.PlayStream(Write("a.wav", RampWave(kRate * 3))), 1);
    EXPECT_TRUE(m.IsStreamPlaying());
    EXPECT_EQ(FirstMismatch(Tick(), 0), -1);
    // Applied at once to the playing stream.
    m.SetStreamVolume(10);
    EXPECT_EQ(m.GetStreamVolume(), 0);
    EXPECT_EQ(m.GetStream()->GetBuffer()->GetVolume(), 0);
    m.SetStreamVolume(5);
    EXPECT_EQ(m.GetStream()->GetBuffer()->GetVolume(), -1000);
    m.SetStreamVolume(99);   // clamped to 10
    EXPECT_EQ(m.GetStreamVolume(), 0);
}

TEST_F(StreamTest, UnplayableFilesNeverPlay)
{
    WaveFormat adpcm = WaveFormat::Pcm(kRate, 1, 16);
    adpcm.formatTag = 2;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.wav", {}},
        {"text.wav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}},
        {"adpcm.wav", MakeWave(adpcm, std::vector<uint8_t>(400))},
        {"nodata.wav", MakeWave(WaveFormat::Pcm(kRate, 2, 16), nullptr, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.PlayStream(Write(c.name, c.bytes)), 0);
        EXPECT_FALSE(m.IsStreamPlaying());
        EXPECT_FALSE(m.GetStream()->HasBuffer());
    }
    EXPECT_EQ(m.PlayStream(dir.Join("missing.wav")), 0);
    EXPECT_EQ(plat::RunningManualTimers(), 0);
}

// The refill runs on a timer thread while this thread replaces, stops and
// deletes streams and SDL's callback mixes.
TEST(StreamThreads, RefillThreadAgainstStopAndDelete)
{
    HeadlessPlatform platform;
    plat::UseRealClock();
    TempDir dir;
    plat::SetAudioBackend(plat::AudioBackend::Sdl);
    CSoundManager m;
    const int ok = m.Init(nullptr, 1, 1, 1);
    plat::SetAudioBackend(plat::AudioBackend::Default);
    if (!ok)
        GTEST_SKIP() << "no SDL audio driver";
    dir.WriteFile("short.wav", RampWave(kRate * 6 / 10));
    dir.WriteFile("long.wav", RampWave(kRate * 3));
    // Stops itself from inside its own timer callback.
    ASSERT_EQ(m.PlayStream(dir.Join("short.wav")), 1);
    for (int i = 0; i < 600 && m.IsStreamPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(m.IsStreamPlaying());
    // Stopped and deleted while refills run; replaced while playing.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(m.PlayStream(dir.Join("long.wav")), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(260 + 20 * round));
        m.SetStreamVolume(round + 3);
        if (round == 1)
            m.StopStream();
    }
    m.Release();
    EXPECT_FALSE(m.IsStreamPlaying());
}

// ---------------------------------------------------------------- chooser

class ChooserTest : public testing::Test {
protected:
    void SetUp() override
    {
        plat::SetAudioBackend(plat::AudioBackend::Headless);
        plat::UseManualTimers(true);
        ASSERT_EQ(g_soundManager.Init(nullptr, 1, 1, 1), 1);
        g_soundManager.SetStreamVolume(10);
        for (const char* name : {"Enforcer", "Biker", "Ambient"})
            dir.WriteFile(std::string("Music/") + name + ".WAV", RampWave(kRate));
        CMusicChooser::Hooks hooks;
        hooks.mediaDirectory = [this] { return dir.path(); };
        hooks.localFaction = [] { return std::string("Enforcer"); };
        // Player 3 is the only other named player.
        hooks.playerFaction = [](int p) { return std::string(p == 3 ? "Biker" : ""); };
        g_musicChooser.SetHooks(hooks);
        g_randomSeed = 4321;
    }
    void TearDown() override
    {
        g_musicChooser.Stop();
        g_musicChooser.SetHooks({});
        g_soundManager.Release();
        plat::UseManualTimers(false);
        plat::SetAudioBackend(plat::AudioBackend::Default);
        g_randomSeed = 21;
    }

    // Starts the chooser and lets it pick its first two tracks.
    void FirstTwoTracks()
    {
        g_musicChooser.Start();
        plat::AdvanceManualClock(5000);
        for (int i = 0; i < 2; ++i) {
            g_musicChooser.Update();
            EXPECT_EQ(g_musicChooser.GetTrackName(), "Enforcer");
            EXPECT_TRUE(g_soundManager.IsStreamPlaying());
            g_soundManager.StopStream();
        }
    }

    HeadlessPlatform platform;
    TempDir dir;
};

TEST_F(ChooserTest, FirstTwoTracksAreTheLocalFactionsTheme)
{
    g_musicChooser.Start();
    EXPECT_EQ(g_musicChooser.GetDueTime(), plat::GetTickCount() + 5000);
    plat::AdvanceManualClock(4999);
    g_musicChooser.Update();
    EXPECT_EQ(g_musicChooser.GetCount(), 0);   // not due yet
    plat::AdvanceManualClock(1);
    g_musicChooser.Update();
    EXPECT_EQ(g_musicChooser.GetTrackName(), "Enforcer");
    EXPECT_EQ(g_musicChooser.GetCount(), 1);
    EXPECT_TRUE(g_soundManager.IsStreamPlaying());
    g_musicChooser.Update();   // still streaming: nothing
    EXPECT_EQ(g_musicChooser.GetCount(), 1);
    // The track plays out (1 s) and the second one starts.
    for (int i = 0; i < 8 && g_soundManager.IsStreamPlaying(); ++i) {
        g_soundManager.GetDevice()->MixHeadless(5512);
        plat::AdvanceManualClock(250);
        plat::FireManualTimers();
    }
    EXPECT_FALSE(g_soundManager.IsStreamPlaying());
    g_musicChooser.Update();
    EXPECT_EQ(g_musicChooser.GetTrackName(), "Enforcer");
    EXPECT_EQ(g_musicChooser.GetCount(), 2);
    EXPECT_EQ(g_randomSeed, 4321u);   // the game's sequence is untouched
    g_musicChooser.Stop();
    EXPECT_EQ(g_musicChooser.GetDueTime(), 0u);
    EXPECT_FALSE(g_soundManager.IsStreamPlaying());
    plat::AdvanceManualClock(100000);
    g_musicChooser.Update();   // stopped: chooses nothing
    EXPECT_EQ(g_musicChooser.GetCount(), 0);
}

TEST_F(ChooserTest, LaterTracksDrawFromTheSharedGenerator)
{
    // Finds a seed whose first draw below 8 is k.
    auto seedFor = [](int k) {
        for (uint32_t s = 1;; ++s) {
            g_randomSeed = s;
            if (RandomInt(8) == k)
                return s;
        }
    };
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        FirstTwoTracks();
        const uint32_t seed = seedFor(k);
        // What the chooser should do, drawn the same way.
        g_randomSeed = seed;
        RandomInt(8);
        std::string expected;
        uint32_t pauseMs = 0;
        if (k == 0) {
            expected = "Enforcer";
        } else if (k == 1) {
            expected = "Ambient";
        } else if (k <= 4) {
            const int limits[] = {30, 20, 10};
            pauseMs = static_cast<uint32_t>(RandomInt(limits[k - 2]) + 1) * 1000;
        } else {
            expected = "Biker";   // tries until player 3 comes up
        }
        g_randomSeed = seed;
        const uint32_t now = plat::GetTickCount();
        g_musicChooser.Update();
        EXPECT_EQ(g_randomSeed, seed);
        EXPECT_EQ(g_musicChooser.GetTrackName(), expected);
        EXPECT_EQ(g_musicChooser.GetCount(), 3);
        EXPECT_EQ(g_soundManager.IsStreamPlaying(), !expected.empty());
        if (pauseMs) {
            EXPECT_EQ(g_musicChooser.GetDueTime(), now + pauseMs);
            plat::AdvanceManualClock(pauseMs - 1);
            g_musicChooser.Update();
            EXPECT_EQ(g_musicChooser.GetCount(), 3);   // still pausing
        }
        g_musicChooser.Stop();
    }
}

TEST_F(ChooserTest, MissingTrackIsRetriedAtTheNextUpdate)
{
    CMusicChooser::Hooks hooks;
    hooks.mediaDirectory = [this] { return dir.path(); };
    hooks.localFaction = [] { return std::string("Cyborg"); };   // no such file
    g_musicChooser.SetHooks(hooks);
    g_musicChooser.Start();
    plat::AdvanceManualClock(5000);
    g_musicChooser.Update();
    EXPECT_FALSE(g_soundManager.IsStreamPlaying());
    g_musicChooser.Update();
    EXPECT_EQ(g_musicChooser.GetCount(), 2);
    EXPECT_EQ(g_randomSeed, 4321u);
}

}  // namespace
