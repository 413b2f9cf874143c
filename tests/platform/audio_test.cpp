// The sound device: mixing, gains, pan, resampling, buffer locking, and the
// periodic timers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/audio.h"
#include "platform/timer.h"

namespace {

using plat::SoundBuffer;
using plat::SoundDevice;
using plat::WaveFormat;

// Returns null when no device can be created, so callers assert the result. The backend choice is
// global and is put back to Default right after Create, or later tests would get a headless device
// too. At 22050 Hz output, a 22050 Hz buffer plays one source frame per output frame, which lets
// the tests index captures exactly.
std::unique_ptr<SoundDevice> HeadlessDevice(uint16_t channels = 2)
{
    plat::SetAudioBackend(plat::AudioBackend::Headless);
    auto device = SoundDevice::Create();
    plat::SetAudioBackend(plat::AudioBackend::Default);
    if (device)
        device->SetOutputFormat(WaveFormat::Pcm(22050, channels, 16));
    return device;
}

// Writes the bytes into the whole buffer through Lock/Unlock.
void Fill(SoundBuffer& b, const std::vector<uint8_t>& bytes)
{
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A size of 0 locks the whole buffer. From offset 0 nothing wraps, so the first region alone
    // must cover all the bytes.
    ASSERT_TRUE(b.Lock(0, 0, &r1, &n1, &r2, &n2));
    ASSERT_EQ(n1, b.Size());
    // A shorter vector leaves the rest of the buffer as it was, and a longer one is cut off at its
    // end.
    std::memcpy(r1, bytes.data(), std::min<size_t>(n1, bytes.size()));
    ASSERT_TRUE(b.Unlock(r1, n1, r2, n2));
}

// Packs samples with the low byte first. For example, -3000 is 0xF448 as an unsigned value and
// becomes the bytes 0x48, 0xF4.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(samples[i]);
        out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
    return out;
}

// One cycle takes rate / hz samples: 441 Hz at 22050 Hz repeats every 50.
std::vector<int16_t> Sine(double hz, uint32_t rate, uint32_t frames, double amplitude)
{
    std::vector<int16_t> s(frames);
    for (uint32_t i = 0; i < frames; ++i)
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

// A looping mono 16-bit buffer holding a constant value.
std::shared_ptr<SoundBuffer> ConstantBuffer(SoundDevice& d, int16_t value, uint32_t frames = 2205)
{
    auto b = d.CreateBuffer(WaveFormat::Pcm(22050, 1, 16), frames * 2);
    if (b)
        Fill(*b, Pcm16(std::vector<int16_t>(frames, value)));
    return b;
}

// Peak absolute value of one channel of an interleaved stereo capture.
int Peak(const std::vector<int16_t>& capture, int channel)
{
    int peak = 0;
    for (size_t i = channel; i < capture.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(capture[i])));
    return peak;
}

// Counts sign changes between neighbouring samples of one channel, which lie two entries apart;
// zero counts as positive. A sine changes sign twice per cycle, so one second of 441 Hz gives
// about 882.
int ZeroCrossings(const std::vector<int16_t>& capture, int channel)
{
    int n = 0;
    for (size_t i = channel + 2; i < capture.size(); i += 2)
        if ((capture[i - 2] < 0) != (capture[i] < 0))
            ++n;
    return n;
}

TEST(Audio, VolumeAndPanGains)
{
    // Volume and pan are in hundredths of a decibel, so the gain is 10^(value / 2000): -2000 gives
    // 0.1. Pan weakens only one side and multiplies with the volume, which is why -600 with -600
    // leaves 0.5 on the left and 0.25 on the right.
    struct Case {
        int32_t volume, pan;
        double left, right;   // expected gain per channel
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, 0.5, 0.5},          // -6 dB is half amplitude (within 1%)
        {-2000, 0, 0.1, 0.1},
        {-10000, 0, 0.0, 0.0},        // silent, not merely quiet
        {0, 10000, 0.0, 1.0},         // positive pan silences the left side
        {0, -10000, 1.0, 0.0},
        {0, 600, 0.5, 1.0},
        {-600, -600, 0.5, 0.25},       // negative pan attenuates the right side
    };
    auto device = HeadlessDevice();
    ASSERT_TRUE(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        auto b = ConstantBuffer(*device, 20000);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->SetVolume(c.volume));
        ASSERT_TRUE(b->SetPan(c.pan));
        ASSERT_TRUE(b->Play(true));
        device->MixHeadless(1000);
        const auto capture = device->TakeCapture();
        // Each case makes its own buffer; a looping one left playing would be mixed into the next
        // capture.
        b->Stop();
        // The tolerance is 201. An exact -6 dB gives about 10024 instead of 10000, which fits.
        EXPECT_NEAR(Peak(capture, 0), 20000 * c.left, 20000 * 0.01 + 1);
        EXPECT_NEAR(Peak(capture, 1), 20000 * c.right, 20000 * 0.01 + 1);
        // That tolerance would also accept a faint signal, so silent sides are checked for exact
        // zeros.
        if (c.left == 0.0) {
            EXPECT_EQ(Peak(capture, 0), 0);
        }
        if (c.right == 0.0) {
            EXPECT_EQ(Peak(capture, 1), 0);
        }
    }
}

TEST(Audio, RejectsOutOfRangeSettingsAndFormats)
{
    auto device = HeadlessDevice();
    ASSERT_TRUE(device);
    auto b = ConstantBuffer(*device, 1000);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->SetVolume(1));
    EXPECT_FALSE(b->SetVolume(-10001));
    EXPECT_FALSE(b->SetPan(10001));
    EXPECT_FALSE(b->SetFrequency(99));
    EXPECT_FALSE(b->SetFrequency(100001));
    // Frequency 0 is accepted and stands for the rate in the buffer's format, so the getter
    // reports 22050 rather than 0.
    EXPECT_TRUE(b->SetFrequency(0));
    EXPECT_EQ(b->GetFrequency(), 22050u);

    WaveFormat bad = WaveFormat::Pcm(22050, 1, 16);
    bad.formatTag = 2;
    EXPECT_FALSE(device->CreateBuffer(bad, 100));
    // 120 bytes are 20 whole frames of three 16-bit channels, so the size gives no reason to
    // refuse; the channel count does.
    EXPECT_FALSE(device->CreateBuffer(WaveFormat::Pcm(22050, 3, 16), 120));
    EXPECT_FALSE(device->CreateBuffer(WaveFormat::Pcm(22050, 1, 12), 100));
    EXPECT_FALSE(device->CreateBuffer(WaveFormat::Pcm(50, 1, 16), 100));
    EXPECT_FALSE(device->CreateBuffer(WaveFormat::Pcm(22050, 2, 16), 3));   // less than a frame
    // A stereo 16-bit frame takes 4 bytes, so 10 bytes are rounded down to two frames.
    auto odd = device->CreateBuffer(WaveFormat::Pcm(22050, 2, 16), 10);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->Size(), 8u);   // whole frames only
}

TEST(Audio, FrequencyChangeDoublesPitch)
{
    auto device = HeadlessDevice();
    ASSERT_TRUE(device);
    auto b = device->CreateBuffer(WaveFormat::Pcm(22050, 1, 16), 22050 * 2);
    ASSERT_TRUE(b);
    // One second holds exactly 441 cycles, so the loop joins without an extra crossing at the
    // seam.
    Fill(*b, Pcm16(Sine(441, 22050, 22050, 12000)));
    b->Play(true);
    device->MixHeadless(22050);
    // TakeCapture also empties the capture, so each measurement covers only what was mixed since
    // the last one.
    const int base = ZeroCrossings(device->TakeCapture(), 0);
    EXPECT_NEAR(base, 882, 4);
    // At 44100 Hz the mixer steps two source frames per output frame and runs through the
    // one-second buffer twice, giving about 1764 crossings.
    ASSERT_TRUE(b->SetFrequency(44100));
    device->MixHeadless(22050);
    const auto doubled = device->TakeCapture();
    EXPECT_NEAR(ZeroCrossings(doubled, 0), 2 * base, 8);
    // Resampling keeps the amplitude.
    EXPECT_NEAR(Peak(doubled, 0), 12000, 200);

    // A buffer at 11025 Hz on a 22050 Hz output plays at its own pitch.
    auto low = device->CreateBuffer(WaveFormat::Pcm(11025, 1, 16), 11025 * 2);
    ASSERT_TRUE(low);
    Fill(*low, Pcm16(Sine(441, 11025, 11025, 12000)));
    // The first tone still loops and would add its own crossings to the capture.
    b->Stop();
    low->Play(true);
    device->MixHeadless(22050);
    EXPECT_NEAR(ZeroCrossings(device->TakeCapture(), 0), 882, 4);
}

TEST(Audio, SampleFormatsAndMonoOutput)
{
    auto device = HeadlessDevice();
    ASSERT_TRUE(device);
    // 8-bit unsigned: 128 is silence, 192 is +64 x 256.
    auto b8 = device->CreateBuffer(WaveFormat::Pcm(22050, 1, 8), 100);
    ASSERT_TRUE(b8);
    Fill(*b8, std::vector<uint8_t>(100, 192));
    b8->Play(false);
    device->MixHeadless(50);
    auto capture = device->TakeCapture();
    // A mono buffer is heard on both sides, so the left and right samples are equal.
    EXPECT_EQ(capture[0], 16384);
    EXPECT_EQ(capture[1], 16384);

    // Stereo keeps its channels apart.
    auto st = device->CreateBuffer(WaveFormat::Pcm(22050, 2, 16), 400);
    ASSERT_TRUE(st);
    std::vector<int16_t> lr;
    for (int i = 0; i < 100; ++i) {
        lr.push_back(1000);
        lr.push_back(-3000);
    }
    Fill(*st, Pcm16(lr));
    // Only 50 of its 100 frames have been played, so it would still add to the stereo samples.
    b8->Stop();
    st->Play(false);
    device->MixHeadless(10);
    capture = device->TakeCapture();
    EXPECT_EQ(capture[0], 1000);
    EXPECT_EQ(capture[1], -3000);

    // Mono output averages the two sides; sums clip instead of wrapping.
    ASSERT_TRUE(device->SetOutputFormat(WaveFormat::Pcm(22050, 1, 16)));
    device->MixHeadless(10);
    capture = device->TakeCapture();
    ASSERT_EQ(capture.size(), 10u);
    EXPECT_EQ(capture[0], -1000);
    st->Stop();
    auto loud1 = ConstantBuffer(*device, 30000);
    auto loud2 = ConstantBuffer(*device, 30000);
    loud1->Play(true);
    loud2->Play(true);
    device->MixHeadless(10);
    // The sum is 60000; wrapped to 16 bits it would come out as -5536.
    EXPECT_EQ(device->TakeCapture()[0], 32767);
}

TEST(Audio, OneShotEndsAndLoopWraps)
{
    auto device = HeadlessDevice();
    ASSERT_TRUE(device);
    auto once = ConstantBuffer(*device, 5000, 100);
    ASSERT_TRUE(once);
    once->Play(false);
    uint32_t status = 0;
    ASSERT_TRUE(once->GetStatus(&status));
    EXPECT_EQ(status, plat::kStatusPlaying);
    device->MixHeadless(150);
    auto capture = device->TakeCapture();
    // Captures interleave left and right, so frame n starts at index 2 * n. Frame 99 is the last
    // one of the buffer.
    EXPECT_EQ(capture[2 * 99], 5000);
    EXPECT_EQ(capture[2 * 100], 0);   // nothing after the end
    ASSERT_TRUE(once->GetStatus(&status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(device->PlayingCount(), 0);

    auto loop = ConstantBuffer(*device, 5000, 100);
    loop->Play(true);
    ASSERT_TRUE(loop->GetStatus(&status));
    EXPECT_EQ(status, plat::kStatusPlaying | plat::kStatusLooping);
    device->MixHeadless(250);
    capture = device->TakeCapture();
    EXPECT_EQ(capture[2 * 249], 5000);
    uint32_t play = 0, write = 0;
    ASSERT_TRUE(loop->GetCurrentPosition(&play, &write));
    // Positions are in bytes: 50 frames into the third pass is byte 100.
    EXPECT_EQ(play, 50u * 2);   // 250 frames into a 100-frame loop
    EXPECT_TRUE(loop->SetCurrentPosition(0));
    EXPECT_FALSE(loop->SetCurrentPosition(loop->Size() + 2));
}

TEST(Audio, LockWrapsAndDuplicatesShareSamples)
{
    auto device = HeadlessDevice();
    ASSERT_TRUE(device);
    auto b = device->CreateBuffer(WaveFormat::Pcm(22050, 1, 8), 10);
    ASSERT_TRUE(b);
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // 6 bytes from offset 7: 3 at the end, 3 at the start.
    ASSERT_TRUE(b->Lock(7, 6, &r1, &n1, &r2, &n2));
    EXPECT_EQ(n1, 3u);
    EXPECT_EQ(n2, 3u);
    // The refused call gets the same four variables that the memsets below use, so a failing Lock
    // must leave them unchanged.
    EXPECT_FALSE(b->Lock(0, 1, &r1, &n1, &r2, &n2));   // one lock at a time
    std::memset(r1, 1, n1);
    std::memset(r2, 2, n2);
    ASSERT_TRUE(b->Unlock(r1, n1, r2, n2));
    EXPECT_FALSE(b->Lock(10, 1, &r1, &n1, &r2, &n2));   // offset past the end
    EXPECT_FALSE(b->Lock(0, 11, &r1, &n1, &r2, &n2));   // more than the buffer

    auto dup = device->DuplicateBuffer(*b);
    ASSERT_TRUE(dup);
    ASSERT_TRUE(dup->Lock(0, 0, &r1, &n1, &r2, &n2));
    // Bytes 7 to 9 hold the first region and 0 to 2 the wrapped one. The four between were never
    // written and still have the 8-bit silence value of a new buffer.
    const auto* bytes = static_cast<const uint8_t*>(r1);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 10),
              (std::vector<uint8_t>{2, 2, 2, 128, 128, 128, 128, 1, 1, 1}));
    ASSERT_TRUE(dup->Unlock(r1, 0, nullptr, 0));
    // Its own settings and position.
    ASSERT_TRUE(dup->SetVolume(-600));
    EXPECT_EQ(b->GetVolume(), 0);
    dup->Play(false);
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // A duplicate outlives its original.
    b.reset();
    device->MixHeadless(20);
    // The duplicate ends after 10 frames, yet all 20 requested frames are captured, two samples
    // each.
    EXPECT_EQ(device->TakeCapture().size(), 40u);
}

TEST(Audio, SdlBackendPlaysToTheEnd)
{
    plat::SetAudioBackend(plat::AudioBackend::Sdl);
    auto device = SoundDevice::Create();
    plat::SetAudioBackend(plat::AudioBackend::Default);
    if (!device)
        GTEST_SKIP() << "no SDL audio driver";
    EXPECT_FALSE(device->IsHeadless());
    // A real device is mixed by its audio callback, so mixing by hand is refused.
    EXPECT_FALSE(device->MixHeadless(10));
    ASSERT_TRUE(device->SetOutputFormat(WaveFormat::Pcm(11025, 1, 16)));
    auto b = ConstantBuffer(*device, 1000, 1102);   // 50 ms at 22050 Hz
    ASSERT_TRUE(b);
    b->Play(false);
    uint32_t status = plat::kStatusPlaying;
    // The loop ends when playback does, or after 400 waits of 5 ms; a buffer still playing then
    // fails the status check below.
    for (int i = 0; i < 400 && status; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Settings change from this thread while the callback mixes.
        b->SetVolume(-(i % 100));
        b->SetPan(i % 100);
        ASSERT_TRUE(b->GetStatus(&status));
    }
    EXPECT_EQ(status, 0u);
}

// ---------------------------------------------------------------- timers

TEST(Timer, ThreadTimerStopWaitsForTheRunningCallback)
{
    // The mode is read when a timer is created, so it has to be chosen first.
    plat::UseManualTimers(false);
    auto timer = plat::CreatePeriodicTimer();
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    ASSERT_TRUE(timer->Start(1, [&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++calls;
        finished = true;
    }));
    EXPECT_TRUE(timer->IsRunning());
    // Waiting for the callback to begin lets Stop meet it during its 30 ms sleep.
    while (!inside)
        std::this_thread::yield();
    timer->Stop();
    EXPECT_TRUE(finished);   // Stop returned only after the callback had ended
    EXPECT_FALSE(timer->IsRunning());
    const int after = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, after);
}

TEST(Timer, ThreadTimerStopsFromInsideItsCallback)
{
    plat::UseManualTimers(false);
    auto timer = plat::CreatePeriodicTimer();
    std::atomic<int> calls{0};
    plat::PeriodicTimer* self = timer.get();
    ASSERT_TRUE(timer->Start(1, [&] {
        if (++calls == 3)
            self->Stop();   // must not join itself
    }));
    // The stop happens on the timer's thread, so this thread polls for it, for about a second at
    // least.
    for (int i = 0; i < 1000 && timer->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(timer->IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls, 3);
    // Restartable afterwards, and the destructor stops it.
    ASSERT_TRUE(timer->Start(1, [&] { ++calls; }));
    // The count stood at 3, so reaching 5 takes two calls from the restarted timer.
    while (calls < 5)
        std::this_thread::yield();
    // Locals are destroyed in reverse order, so calls would go before timer. Resetting here ends
    // the callbacks while the counter still exists.
    timer.reset();
}

TEST(Timer, ManualTimersFireOnlyWhenAsked)
{
    plat::UseManualTimers(true);
    auto a = plat::CreatePeriodicTimer();
    auto b = plat::CreatePeriodicTimer();
    // Both timers stay manual, since the mode counts only at creation; switching back now keeps
    // later tests on thread timers.
    plat::UseManualTimers(false);
    int ca = 0, cb = 0;
    ASSERT_TRUE(a->Start(250, [&] { ++ca; }));
    ASSERT_TRUE(b->Start(250, [&] {
        ++cb;
        b->Stop();
    }));
    EXPECT_EQ(plat::RunningManualTimers(), 2);
    // Returns how many timers fired. The second one stops itself during the first round but still
    // counts in it, so the results are 2 and then 1. The 250 ms period is never waited for.
    EXPECT_EQ(plat::FireManualTimers(), 2);
    EXPECT_EQ(plat::FireManualTimers(), 1);
    EXPECT_EQ(ca, 2);
    EXPECT_EQ(cb, 1);
    a.reset();
    EXPECT_EQ(plat::RunningManualTimers(), 0);
    EXPECT_EQ(plat::FireManualTimers(), 0);
}

}  // namespace
