// The sound manager over a small bank and the headless mixer: channel
// choice, handles, failure values, and the gains actually heard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/datafile.h"
#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "engine/wave.h"
#include "platform/audio.h"
#include "platform/msgbox.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

using plat::WaveFormat;

constexpr int kLong = 0;     // 1 s of a constant 16000, mono 16-bit 22050 Hz
constexpr int kShort = 1;    // 100 frames of 16000
constexpr int kSine = 2;     // 1 s of a 441 Hz sine
constexpr int kBroken = 3;   // a WAVE file without a data chunk
constexpr int16_t kLevel = 16000;

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> out(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(s[i]);
        out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s[i]) >> 8);
    }
    return out;
}

std::vector<std::vector<uint8_t>> StandardSounds()
{
    const WaveFormat f = WaveFormat::Pcm(22050, 1, 16);
    std::vector<int16_t> sine(22050);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 441 * i / 22050.0)));
    std::vector<uint8_t> broken = MakeWave(f, nullptr, 0);
    broken.resize(36);   // RIFF header and "fmt " only
    broken[4] = 28;
    return {MakeWave(f, Pcm16(std::vector<int16_t>(22050, kLevel))),
            MakeWave(f, Pcm16(std::vector<int16_t>(100, kLevel))), MakeWave(f, Pcm16(sine)), broken};
}

class SoundManagerTest : public testing::Test {
protected:
    void SetUp() override { plat::SetAudioBackend(plat::AudioBackend::Headless); }
    void TearDown() override { plat::SetAudioBackend(plat::AudioBackend::Default); }

    std::string WriteBank(const std::vector<std::vector<uint8_t>>& sounds, const char* name = "MAIN.SND")
    {
        const std::string path = dir.Join(name);
        Datafile df;
        EXPECT_EQ(df.Open(path, "w+b"), 0);
        for (size_t i = 0; i < sounds.size(); ++i) {
            const std::string entry = "S" + std::to_string(1000 + i);   // sorts in id order
            EXPECT_GT(df.AddData(entry.c_str(), 1, static_cast<int>(sounds[i].size()), sounds[i].data(), 0, 0), 0);
        }
        df.Close(1);
        return path;
    }

    // A ready manager over the standard bank.
    void MakeReady(CSoundManager& m)
    {
        ASSERT_EQ(m.OpenBank(WriteBank(StandardSounds())), 4);
        ASSERT_EQ(m.Init(nullptr, 1, 1, 1), 1);
        ASSERT_TRUE(m.IsReady());
    }

    // Peak of one side over `frames` mixed frames.
    static int PeakOf(CSoundManager& m, uint32_t frames, int channel)
    {
        m.GetDevice()->MixHeadless(frames);
        const auto capture = m.GetDevice()->TakeCapture();
        int peak = 0;
        for (size_t i = channel; i < capture.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int>(capture[i])));
        return peak;
    }

    HeadlessPlatform platform;
    TempDir dir;
};

TEST_F(SoundManagerTest, ChannelChoiceWhenAllSixteenAreBusy)
{
    CSoundManager m;
    MakeReady(m);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(m.Play(kLong, 1, -500, -32000, -32000), i + 1);
    // Quieter than every busy channel: refused.
    EXPECT_EQ(m.Play(kLong, 1, -1000, -32000, -32000), -1);
    // Louder: takes the first of the quietest channels.
    EXPECT_EQ(m.Play(kLong, 1, 0, -32000, -32000), 17);
    EXPECT_EQ(m.GetChannel(0)->m_id, 17);
    EXPECT_EQ(m.GetChannel(0)->m_sourceId, kLong);
    // The replaced sound's handle is stale: harmless, reported as not found.
    EXPECT_EQ(m.Stop(1), 0);
    EXPECT_EQ(m.SetVolume(1, 0), 0);
    EXPECT_EQ(m.SetPan(1, 0), 0);
    EXPECT_EQ(m.SetFrequency(1, 0), 0);
    EXPECT_EQ(m.Replay(1), 0);
    // A stopped channel is reused before any playing one, whatever the volume.
    EXPECT_EQ(m.Stop(5), 1);
    EXPECT_EQ(m.Play(kLong, 0, -9000, -32000, -32000), 18);
    EXPECT_EQ(m.GetChannel(4)->m_id, 18);
    EXPECT_EQ(m.GetNextHandle(), 19);
}

TEST_F(SoundManagerTest, FinishedOneShotIsReusedFirst)
{
    CSoundManager m;
    MakeReady(m);
    for (int i = 0; i < 16; ++i)
        ASSERT_GT(m.Play(i == 5 ? kShort : kLong, i == 5 ? 0 : 1, -500, -32000, -32000), 0);
    m.GetDevice()->MixHeadless(200);   // the short one-shot has ended
    m.GetDevice()->TakeCapture();
    const int h = m.Play(kLong, 0, -1000, -32000, -32000);
    ASSERT_EQ(h, 17);
    EXPECT_EQ(m.GetChannel(5)->m_id, h);
    ASSERT_NE(m.FindChannel(7), nullptr);   // the playing loops were kept
    EXPECT_EQ(m.GetChannel(6)->m_id, 7);
    // Replay restarts a finished one-shot from the beginning.
    const int shortHandle = m.Play(kShort, 0, 0, -32000, -32000);
    ASSERT_GT(shortHandle, 0);
    EXPECT_GT(PeakOf(m, 200, 0), 0);
    uint32_t status = 0;
    m.FindChannel(shortHandle)->m_buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(m.Replay(shortHandle), 1);
    m.FindChannel(shortHandle)->m_buffer->GetStatus(&status);
    EXPECT_EQ(status, plat::kStatusPlaying);
}

TEST_F(SoundManagerTest, FailureValues)
{
    const std::string bank = WriteBank(StandardSounds());
    {
        // No device: not ready, plays -2, handle operations do nothing (1).
        CSoundManager m;
        EXPECT_EQ(m.OpenBank(bank), 4);
        EXPECT_FALSE(m.IsReady());
        EXPECT_EQ(m.Play(kLong, 0, 0, 0, 0), -2);
        EXPECT_EQ(m.Stop(1), 1);
        EXPECT_EQ(m.SetVolume(1, 0), 1);
        EXPECT_EQ(m.SetMasterVolume(5), 1);
        EXPECT_EQ(m.GetMasterVolume(), 0);   // stored only when ready
    }
    {
        // A device but no bank, a missing bank, an empty bank.
        CSoundManager m;
        EXPECT_EQ(m.Init(nullptr, 1, 1, 1), 1);
        EXPECT_FALSE(m.IsReady());
        EXPECT_EQ(m.Play(0, 0, 0, 0, 0), -2);
        EXPECT_EQ(m.OpenBank(dir.Join("NOSUCH.SND")), -1);
        EXPECT_EQ(m.Play(0, 0, 0, 0, 0), -2);
        EXPECT_EQ(m.OpenBank(WriteBank({}, "EMPTY.SND")), 0);
        EXPECT_FALSE(m.IsReady());
        EXPECT_EQ(m.Play(0, 0, 0, 0, 0), -2);
        EXPECT_EQ(m.Replay(1), 1);
    }
    {
        // Each bank that gives no sounds is reported once, naming the file
        // as the system writes its path, with what is wrong with it.
        struct Case {
            std::string path;
            const char* says;
        };
        dir.WriteFile("DAMAGED.SND", std::string("not a Datafile at all"));
        const Case cases[] = {
            {dir.Join("NOSUCH.SND"), "the sound bank is missing"},
            {WriteBank({}, "EMPTY.SND"), "the sound bank holds no sounds"},
            {dir.Join("DAMAGED.SND"), "Bad ID"},
        };
        for (const Case& c : cases) {
            CSoundManager m;
            plat::ClearMessageBoxLog();
            m.OpenBank(c.path);
            ASSERT_EQ(plat::MessageBoxLog().size(), 1u) << c.path;
            EXPECT_NE(plat::MessageBoxLog()[0].find(c.path), std::string::npos) << plat::MessageBoxLog()[0];
            EXPECT_NE(plat::MessageBoxLog()[0].find(c.says), std::string::npos) << plat::MessageBoxLog()[0];
        }
        // A sound bank that opens says nothing.
        CSoundManager m;
        plat::ClearMessageBoxLog();
        EXPECT_EQ(m.OpenBank(bank), 4);
        EXPECT_TRUE(plat::MessageBoxLog().empty());
    }
    CSoundManager m;
    MakeReady(m);
    const struct {
        int id;
        int expected;
    } cases[] = {{-1, -2}, {4, -2}, {300, -2}, {kBroken, -2}, {kShort, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(m.Play(c.id, 0, -32000, -32000, -32000), c.expected);
    }
    // Muted: plays refused, handle operations do nothing.
    EXPECT_EQ(m.SetMasterVolume(0), 1);
    EXPECT_TRUE(m.IsMuted());
    EXPECT_EQ(m.Play(kLong, 0, 0, 0, 0), -2);
    EXPECT_EQ(m.Stop(12345), 1);
    EXPECT_EQ(m.SetMasterVolume(11), 0);
    EXPECT_EQ(m.SetMasterVolume(-1), 0);
    EXPECT_EQ(m.SetMasterVolume(10), 1);
    EXPECT_EQ(m.Play(kLong, 0, 0, 0, 0), 2);
    // Released: nothing plays any more.
    m.Release();
    EXPECT_FALSE(m.IsReady());
    EXPECT_EQ(m.Play(kLong, 0, 0, 0, 0), -2);
}

TEST_F(SoundManagerTest, NoSoundDeviceRunsSilentWithOneLineOnStandardError)
{
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    plat::SetAudioBackend(plat::AudioBackend::Sdl);
    CSoundManager m;
    EXPECT_EQ(m.OpenBank(WriteBank(StandardSounds())), 4);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.Init(nullptr, 1, 1, 1), 0);
    // A second attempt that fails the same way says nothing more.
    EXPECT_EQ(m.Init(nullptr, 1, 1, 1), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (old)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    // No box stops the start; what stands in for the sound device is named,
    // with SDL's own reason, on one line and for the options screen.
    EXPECT_TRUE(plat::MessageBoxLog().empty());
    const std::string lead = "SDL audio Failed - Opening the sound device: ";
    const std::string& reason = m.DisabledReason();
    EXPECT_EQ(reason.rfind(lead, 0), 0u) << reason;
    EXPECT_GT(reason.size(), lead.size()) << reason;
    EXPECT_EQ(err, std::string(kMessageCaption) + ": " + reason + "\n");
    EXPECT_FALSE(m.IsReady());
    EXPECT_EQ(m.Play(kLong, 0, 0, 0, 0), -2);
    EXPECT_EQ(m.Stop(1), 1);
    // A device that opens later clears the reason.
    plat::SetAudioBackend(plat::AudioBackend::Headless);
    EXPECT_EQ(m.Init(nullptr, 1, 1, 1), 1);
    EXPECT_TRUE(m.DisabledReason().empty());
}

TEST_F(SoundManagerTest, IdThreeHundredIsOutOfRangeInALargerBank)
{
    std::vector<std::vector<uint8_t>> sounds(301, StandardSounds()[kShort]);
    CSoundManager m;
    ASSERT_EQ(m.OpenBank(WriteBank(sounds)), 301);
    ASSERT_EQ(m.Init(nullptr, 1, 1, 1), 1);
    EXPECT_EQ(m.Play(300, 0, 0, 0, 0), -2);
    EXPECT_EQ(m.Play(299, 0, 0, 0, 0), 1);
}

TEST_F(SoundManagerTest, MasterVolumeStepsAreHeard)
{
    CSoundManager m;
    MakeReady(m);
    for (int v : {10, 9, 7, 4, 1}) {
        SCOPED_TRACE(v);
        ASSERT_EQ(m.SetMasterVolume(v), 1);
        EXPECT_EQ(m.GetMasterVolume(), 200 * v - 2000);
        const int h = m.Play(kLong, 1, -32000, -32000, -32000);
        ASSERT_GT(h, 0);
        const double expected = kLevel * std::pow(10.0, (200 * v - 2000) / 2000.0);
        EXPECT_NEAR(PeakOf(m, 1000, 0), expected, expected * 0.01 + 1);
        m.Stop(h);
    }
    // Master 5 is -1000: a sound at -9500 plays at the clamp, -10000 (silent).
    m.SetMasterVolume(5);
    const int h = m.Play(kLong, 1, -9500, -32000, -32000);
    ASSERT_GT(h, 0);
    EXPECT_EQ(m.FindChannel(h)->m_buffer->GetVolume(), -10000);
    EXPECT_EQ(PeakOf(m, 500, 0), 0);
}

TEST_F(SoundManagerTest, VolumePanAndFrequencyOfAHandle)
{
    CSoundManager m;
    MakeReady(m);
    const int h = m.Play(kLong, 1, -32000, -32000, -32000);
    ASSERT_GT(h, 0);
    EXPECT_EQ(m.SetVolume(h, -600), 1);
    EXPECT_NEAR(PeakOf(m, 500, 0), kLevel / 2.0, kLevel * 0.01);
    EXPECT_EQ(m.SetPan(h, 10000), 1);
    EXPECT_EQ(PeakOf(m, 500, 0), 0);
    EXPECT_EQ(m.SetPan(h, 20000), 1);   // out of range: the stored pan stays
    EXPECT_EQ(m.FindChannel(h)->m_pan, 10000);
    EXPECT_EQ(m.SetVolume(h, -32000), 1);   // default: unchanged
    EXPECT_EQ(m.FindChannel(h)->m_volume, -600);
    m.Stop(h);

    // Frequency 50 is ignored; 0 restores the sound's own rate.
    const int s = m.Play(kSine, 1, 0, 50, 0);
    ASSERT_GT(s, 0);
    const plat::SoundBuffer& b = *m.FindChannel(s)->m_buffer;
    EXPECT_EQ(b.GetFrequency(), 22050u);
    auto crossings = [&] {
        m.GetDevice()->MixHeadless(22050);
        const auto c = m.GetDevice()->TakeCapture();
        int n = 0;
        for (size_t i = 2; i < c.size(); i += 2)
            n += (c[i - 2] < 0) != (c[i] < 0);
        return n;
    };
    const int base = crossings();
    EXPECT_EQ(m.SetFrequency(s, 44100), 1);
    EXPECT_EQ(b.GetFrequency(), 44100u);
    EXPECT_NEAR(crossings(), 2 * base, 8);
    EXPECT_EQ(m.SetFrequency(s, 0), 1);
    EXPECT_EQ(b.GetFrequency(), 22050u);
    // Defaults given to Play are applied when the sound starts.
    const int p = m.Play(kLong, 1, -600, 44100, -10000);
    ASSERT_GT(p, 0);
    EXPECT_EQ(m.FindChannel(p)->m_buffer->GetPan(), -10000);
    EXPECT_EQ(m.FindChannel(p)->m_buffer->GetFrequency(), 44100u);
}

}  // namespace
