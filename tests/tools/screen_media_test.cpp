// The screens' clips as the generator writes them and the movie pane reads
// them back through FFmpeg: frame count, size, pictures and sound survive,
// the same frames give the same bytes, and the menu's panels end on their
// still pictures.  A clip plays whatever its length, holding little, its
// sound in step with its pictures.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "engine/pix.h"
#include "engine/sound_manager.h"
#include "frontend/avi_clip.h"
#include "frontend/screen_skin.h"
#include "platform/clock.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "support/ui_driver.h"
#include "tools/movies.h"
#include "tools/ui_screens.h"

namespace {

using datagen::Canvas;

// Distance of two 24-bit colours, largest channel difference.
int Distance(const uint8_t* a, datagen::Rgb b)
{
    return std::max({std::abs(a[0] - b.r), std::abs(a[1] - b.g), std::abs(a[2] - b.b)});
}

TEST(ScreenMedia, AviClipKeepsFramesSizeAndSound)
{
    TempDir dir;
    const datagen::Palette& palette = datagen::GamePalette();
    std::vector<Canvas> frames;
    const uint8_t colours[] = {datagen::pal::kGreen + 15, datagen::pal::kRed + 10, datagen::pal::kBlue + 12};
    for (uint8_t c : colours) {
        Canvas canvas(64, 48, c);
        canvas.Put(3, 5, datagen::pal::kWhite);
        frames.push_back(canvas);
    }
    std::vector<int16_t> sound(22050 / 5);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t((i % 50) * 400 - 10000);
    const std::string path = dir.Join("clip.avi");
    ASSERT_TRUE(datagen::WriteAviClip(path, frames, palette, 15, sound));

    std::string error;
    auto clip = ui::OpenAviClip(path, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->Length(), 3);
    EXPECT_EQ(clip->Width(), 64);
    EXPECT_EQ(clip->Height(), 48);
    EXPECT_EQ(clip->FrameMs(), 66);
    for (int i = 0; i < 3; ++i) {
        // 16-bit pictures: each channel within one step of 5 or 6 bits.
        EXPECT_LE(Distance(clip->Frame(i) + (10 * 64 + 10) * 3, palette.Get(colours[i])), 8) << i;
        EXPECT_LE(Distance(clip->Frame(i) + (5 * 64 + 3) * 3, palette.Get(datagen::pal::kWhite)), 8) << i;
    }
    // Stereo at 22050 Hz: as many frames as were written, both channels the
    // written sample at one level (mono spread over two channels).
    std::vector<int16_t> track(sound.size() * 2 + 200);
    const size_t got = clip->ReadSound(0, track.data(), track.size() / 2);
    EXPECT_NEAR(double(got), double(sound.size()), 64.0);
    ASSERT_GE(got, 4000u);
    track.resize(got * 2);
    const double level = track[0] / double(sound[0]);
    EXPECT_GT(level, 0.5);
    EXPECT_LE(level, 1.0);
    for (size_t i = 0; i < got; ++i) {
        ASSERT_EQ(track[2 * i], track[2 * i + 1]) << i;
        ASSERT_NEAR(track[2 * i], level * sound[i], 1.0) << i;
    }
    // The track is read in pieces as the movie pane asks: on from where the
    // last read ended, ahead, back, and over its end.
    const struct {
        int64_t at;
        size_t frames, expected;
    } reads[] = {{0, 10, 10}, {10, 1000, 1000}, {1010, 7, 7}, {3000, 500, 500},
                 {5, 20, 20}, {int64_t(got) - 10, 50, 10}, {int64_t(got), 5, 0}, {1, 3, 3}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.at);
        std::vector<int16_t> piece(r.frames * 2, 1);
        ASSERT_EQ(clip->ReadSound(r.at, piece.data(), r.frames), r.expected);
        piece.resize(r.expected * 2);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), track.begin() + r.at * 2));
    }

    const std::string again = dir.Join("again.avi");
    ASSERT_TRUE(datagen::WriteAviClip(again, frames, palette, 15, sound));
    EXPECT_EQ(dir.ReadFile("clip.avi"), dir.ReadFile("again.avi"));

    EXPECT_FALSE(ui::OpenAviClip(dir.Join("none.avi"), &error));
    dir.WriteFile("junk.avi", std::string(300, 'x'));
    EXPECT_FALSE(ui::OpenAviClip(dir.Join("junk.avi"), &error));
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its header does not come with every
// compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the process holds allocated now (the address sanitizer's count
// in the test build, the C library's elsewhere).
size_t HeldBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// A frame that shows its number as a row of blocks on blue: block b is
// white when bit b of the number is set, black when not.
constexpr int kNumberBits = 9, kBlock = 16;

Canvas NumberedFrame(int width, int height, int number)
{
    Canvas canvas(width, height, datagen::pal::kBlue + 8);
    for (int b = 0; b < kNumberBits; ++b)
        canvas.Rect(b * kBlock, 0, b * kBlock + kBlock - 1, kBlock - 1,
                    (number >> b) & 1 ? datagen::pal::kWhite : uint8_t(0));
    return canvas;
}

int FrameNumber(const uint8_t* rgb, int width)
{
    int number = 0;
    for (int b = 0; b < kNumberBits; ++b) {
        const uint8_t* p = rgb + (size_t(kBlock / 2) * width + b * kBlock + kBlock / 2) * 3;
        if (p[0] > 128 && p[1] > 128 && p[2] > 128) number |= 1 << b;
    }
    return number;
}

// Clips are decoded as they play: a clip longer than its pictures could
// be held whole plays, each frame shows what was written for it however
// the frames are asked for (in order, again from the start, jumps ahead
// and back), and the bytes held while it plays stay under 20 MB at the
// largest picture a clip may have.  A larger picture is refused.
TEST(ScreenMedia, ClipsDecodeAsTheyPlayHoldingUnderTwentyMegabytes)
{
    const datagen::Palette& palette = datagen::GamePalette();
    const struct {
        int width, height, frames;
    } cases[] = {
        {640, 480, 300},   // 276 MB of pictures: about 20 s at 15 frames a second
        {1024, 768, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TempDir dir;
        const std::string path = dir.Join("long.avi");
        {
            std::vector<Canvas> frames;
            for (int i = 0; i < c.frames; ++i) frames.push_back(NumberedFrame(c.width, c.height, i));
            ASSERT_TRUE(datagen::WriteAviClip(path, frames, palette, 15));
        }
        const size_t before = HeldBytes();
        size_t most = 0;
        const auto look = [&] { most = std::max(most, std::max(HeldBytes(), before) - before); };
        std::string error;
        auto clip = ui::OpenAviClip(path, &error);
        ASSERT_TRUE(clip) << error;
        look();
        ASSERT_EQ(clip->Length(), c.frames);
        EXPECT_EQ(clip->Width(), c.width);
        EXPECT_EQ(clip->Height(), c.height);
        std::vector<int> order;
        for (int i = 0; i < c.frames; ++i) order.push_back(i);
        for (int i : {0, 1, c.frames - 1, c.frames / 2, 2, c.frames - 2}) order.push_back(i);
        for (int i : order) {
            const uint8_t* frame = clip->Frame(i);
            ASSERT_TRUE(frame) << i;
            ASSERT_EQ(FrameNumber(frame, c.width), i);
            look();
        }
        EXPECT_FALSE(clip->Frame(c.frames));
        EXPECT_FALSE(clip->Frame(-1));
        EXPECT_LT(most, size_t(20) << 20) << "bytes held while the clip played";
    }

    TempDir dir;
    ASSERT_TRUE(datagen::WriteAviClip(dir.Join("wide.avi"), {NumberedFrame(1040, 768, 1)}, palette, 15));
    std::string error;
    EXPECT_FALSE(ui::OpenAviClip(dir.Join("wide.avi"), &error));
    EXPECT_EQ(error, "picture size out of range");
}

struct ProbeDialog : ui::Dialog {
    ProbeDialog() : ui::Dialog(ui::DialogTemplate{}) {}
};

// The sound device of the game's sound manager, headless: it plays only
// when a test mixes, into memory.
class HeadlessSound {
public:
    HeadlessSound()
    {
        plat::SetAudioBackend(plat::AudioBackend::Headless);
        EXPECT_EQ(g_soundManager.Init(nullptr, 1, 1, 1), 1);
        g_soundManager.SetMasterVolume(10);   // full level: the mix is the samples
    }
    ~HeadlessSound()
    {
        g_soundManager.Release();
        plat::SetAudioBackend(plat::AudioBackend::Default);
    }
    plat::SoundDevice& Device() { return *g_soundManager.GetDevice(); }
};

// A clip's sound that tells which picture it belongs to: the first half of
// frame i's samples is kMark, the second (i % 40 + 1) x kStep.  The ratio of
// the halves survives any level the reader plays it at.
constexpr int kSamplesPerFrame = 22050 / 15, kMark = 12000, kStep = 250;

std::vector<int16_t> MarkedSound(int frames)
{
    std::vector<int16_t> sound;
    sound.reserve(size_t(frames) * kSamplesPerFrame);
    for (int i = 0; i < frames; ++i)
        for (int j = 0; j < kSamplesPerFrame; ++j)
            sound.push_back(int16_t(j < kSamplesPerFrame / 2 ? kMark : (i % 40 + 1) * kStep));
    return sound;
}

// The picture (modulo 40) whose sound the mixed output `mix` starts with
// (at the start of that picture's sound).
int MarkedPicture(const int16_t* mix)
{
    const double ratio = double(mix[2 * (kSamplesPerFrame / 2)]) / mix[0];
    return int(ratio * kMark / kStep + 0.5) - 1;
}

// A long clip's sound streams as it plays: the movie pane holds a couple
// of seconds of it whatever the clip's length, the device plays the track
// sample for sample, each picture is shown while its own sound plays, a
// pause longer than the pane's buffer (the game busy elsewhere) finds the
// sound back where the pictures are, and the sound stops when its track has
// played.  Five minutes of sound are 26 MB as 16-bit stereo: held whole
// they would break the 20 MB a playing clip may hold.
TEST(ScreenMedia, LongClipsSoundStreamsInStepWithItsPictures)
{
    HeadlessPlatform platform;
    ui::SetMovieOpener(ui::OpenAviClip);
    HeadlessSound sound;
    constexpr int kFrames = 15 * 300;
    TempDir dir;
    const std::string path = dir.Join("long.avi");
    {
        const std::vector<Canvas> frames(kFrames, Canvas(64, 48, datagen::pal::kBlue + 8));
        // The sound ends three seconds before the pictures.
        ASSERT_TRUE(datagen::WriteAviClip(path, frames, datagen::GamePalette(), 15, MarkedSound(kFrames - 45)));
    }
    // The track as the reader gives it, read beside the pane.
    auto reference = ui::OpenAviClip(path, nullptr);
    ASSERT_TRUE(reference && reference->HasSound());

    UiScreen screen;
    ProbeDialog dialog;
    ui::Window* frame = dialog.CreateControl({1, "Static", "", 0, 0, 320, 240, 0});
    const size_t before = HeldBytes();
    size_t most = 0;
    CMoviePane pane;
    ASSERT_EQ(pane.Play(&dialog, frame, path, kClipOnce, kClipNotify, 0, 0), 1);
    ASSERT_EQ(pane.Length(), kFrames);
    EXPECT_EQ(sound.Device().PlayingCount(), 1);

    constexpr int kStepMs = 200, kStepFrames = 4410;   // one step's sound
    const uint32_t start = plat::GetTickCount();
    std::vector<int16_t> expected(kStepFrames * 2);
    int steps = 0, pauses = 0, silent = 0;
    while (pane.IsOpen() && !pane.Finished() && steps < 2000) {
        const uint32_t ms = plat::GetTickCount() - start;
        const int64_t at = int64_t(ms) * 22050 / 1000;
        ASSERT_TRUE(sound.Device().MixHeadless(kStepFrames));
        const std::vector<int16_t> mix = sound.Device().TakeCapture();
        ASSERT_EQ(mix.size(), expected.size());
        const size_t got = reference->ReadSound(at, expected.data(), kStepFrames);
        std::fill(expected.begin() + long(got) * 2, expected.end(), int16_t(0));
        ASSERT_TRUE(mix == expected) << "the sound at " << ms << " ms";
        if (got == kStepFrames) {
            // The sound starting now is the picture's shown now (or the
            // next one's, the picture changing at this very sample).
            const int heard = MarkedPicture(mix.data()), shown = pane.CurrentFrame();
            ASSERT_TRUE(heard == shown % 40 || heard == (shown + 1) % 40) << ms << " ms: " << heard << " " << shown;
        } else if (got == 0 && ++silent > 1) {
            EXPECT_EQ(sound.Device().PlayingCount(), 0) << "the sound stops with its track, " << ms << " ms";
        }
        most = std::max(most, std::max(HeldBytes(), before) - before);
        ++steps;
        if (steps % 400 == 0) {
            // Busy for five seconds: the device goes on playing the buffer
            // round and round, the pane hears nothing of it.
            ASSERT_TRUE(sound.Device().MixHeadless(5 * 22050));
            sound.Device().TakeCapture();
            plat::AdvanceManualClock(5000);
            ++pauses;
        }
        plat::AdvanceManualClock(kStepMs);
        CMoviePane::TickAll(plat::GetTickCount());
        if (ms > 301000) break;
    }
    EXPECT_EQ(pauses, 3);
    EXPECT_GE(silent, 10);
    EXPECT_TRUE(pane.Finished());
    EXPECT_EQ(pane.CurrentFrame(), kFrames - 1);
    EXPECT_EQ(sound.Device().PlayingCount(), 0) << "the sound stops with the clip";
    EXPECT_LT(most, size_t(20) << 20) << "bytes held while the clip played";
}

// A repeating clip repeats its sound with its own length, and one without a
// sound track plays nothing.
TEST(ScreenMedia, RepeatingClipsRepeatTheirSound)
{
    HeadlessPlatform platform;
    ui::SetMovieOpener(ui::OpenAviClip);
    HeadlessSound sound;
    TempDir dir;
    const std::vector<Canvas> frames(10, Canvas(32, 24, datagen::pal::kRed + 8));
    ASSERT_TRUE(datagen::WriteAviClip(dir.Join("loop.avi"), frames, datagen::GamePalette(), 15, MarkedSound(10)));
    ASSERT_TRUE(datagen::WriteAviClip(dir.Join("mute.avi"), frames, datagen::GamePalette(), 15));
    auto reference = ui::OpenAviClip(dir.Join("loop.avi"), nullptr);
    ASSERT_TRUE(reference);
    std::vector<int16_t> track(20000 * 2);
    track.resize(reference->ReadSound(0, track.data(), 20000) * 2);
    ASSERT_EQ(track.size(), size_t(10 * kSamplesPerFrame * 2));

    UiScreen screen;
    ProbeDialog dialog;
    ui::Window* frame = dialog.CreateControl({1, "Static", "", 0, 0, 320, 240, 0});
    {
        CMoviePane pane;
        ASSERT_EQ(pane.Play(&dialog, frame, dir.Join("loop.avi"), kClipRepeat, kClipNotify, 0, 0), 1);
        std::vector<int16_t> mix;
        for (int step = 0; step < 40; ++step) {   // 4 s: six rounds of the track and more
            ASSERT_TRUE(sound.Device().MixHeadless(2205));
            const std::vector<int16_t> piece = sound.Device().TakeCapture();
            mix.insert(mix.end(), piece.begin(), piece.end());
            plat::AdvanceManualClock(100);
            CMoviePane::TickAll(plat::GetTickCount());
        }
        ASSERT_EQ(mix.size(), size_t(40 * 2205 * 2));
        for (size_t i = 0; i < mix.size(); ++i) ASSERT_EQ(mix[i], track[i % track.size()]) << i;
        EXPECT_FALSE(pane.Finished());
        EXPECT_EQ(sound.Device().PlayingCount(), 1);
    }
    EXPECT_EQ(sound.Device().PlayingCount(), 0);
    CMoviePane pane;
    ASSERT_EQ(pane.Play(&dialog, frame, dir.Join("mute.avi"), kClipOnce, kClipNotify, 0, 0), 1);
    EXPECT_EQ(sound.Device().PlayingCount(), 0);
}

TEST(ScreenMedia, MenuPanelsEndOnTheirStillsThroughTheMoviePane)
{
    HeadlessPlatform platform;
    ui::SetMovieOpener(ui::OpenAviClip);
    TempDir dir;
    ASSERT_TRUE(datagen::WriteScreenMedia(dir.path(), "", datagen::CatalogueMovies()));
    UiScreen screen;
    ProbeDialog dialog;
    ui::Window* frame = dialog.CreateControl({1, "Static", "", 0, 0, 320, 240, 0});
    for (const char* name : {"pd14lnb", "pd13rnb", "pd13lnb", "pd12bsb"}) {
        SCOPED_TRACE(name);
        CMoviePane pane;
        ASSERT_EQ(pane.Play(&dialog, frame, dir.path() + "/UI/" + name + ".avi", kClipLastFrame, kClipNotify, 0, 0), 1);
        EXPECT_EQ(pane.Length(), 12);
        int w = 0, h = 0;
        std::vector<uint8_t> pixels;
        uint8_t pal[768];
        ASSERT_EQ(ReadPcxFile(dir.path() + "/UI/" + name + ".pcx", &w, &h, &pixels, pal), 0);
        EXPECT_EQ(pane.SourceWidth(), w);
        EXPECT_EQ(pane.SourceHeight(), h);
        EXPECT_EQ(pane.CurrentFrame(), 11);
        // The last frame is the still.
        auto clip = ui::OpenAviClip(dir.path() + "/UI/" + name + ".avi", nullptr);
        ASSERT_TRUE(clip);
        int worst = 0;
        for (int i = 0; i < w * h; ++i) {
            const datagen::Rgb c{pal[pixels[i] * 3], pal[pixels[i] * 3 + 1], pal[pixels[i] * 3 + 2]};
            worst = std::max(worst, Distance(clip->Frame(11) + i * 3, c));
        }
        EXPECT_LE(worst, 8);
    }
    // The movies the start-up and exit play are long enough to be shown.
    for (const char* movie : {"Logo1.avi", "Logo2.avi", "Title.avi", "Credits.AVI"}) {
        auto clip = ui::OpenAviClip(dir.path() + "/UI/" + movie, nullptr);
        ASSERT_TRUE(clip) << movie;
        EXPECT_GE(clip->Length(), 30) << movie;
        int16_t first[2] = {};
        EXPECT_TRUE(clip->HasSound()) << movie;
        EXPECT_EQ(clip->ReadSound(0, first, 1), 1u) << movie;
    }
    for (const char* art : {"EMPTY.AVI", "NONE.AVI"}) {
        auto clip = ui::OpenAviClip(dir.path() + "/Units/Art/" + art, nullptr);
        ASSERT_TRUE(clip) << art;
        int16_t none[2] = {};
        EXPECT_EQ(clip->ReadSound(0, none, 1), 0u) << art;
    }

    // A catalogue clip of a chassis, turret, warrior, armour, add-on,
    // dropper or piece of warrior equipment shows its picture turning
    // (colours besides the green of the skin above the line, a new picture
    // every few frames); a module with neither picture nor model shows a box.
    const struct {
        const char* movie;
        bool picture;
    } catalogue[] = {{"GCSEDAN.AVI", true},  {"DTTOXIC.AVI", true},  {"GWMSGUN.AVI", true},
                     {"GEMINEAP.AVI", true}, {"GMARMPLS.AVI", true}, {"GTRADAR.AVI", true},
                     {"GMSENSOR.AVI", true}, {"DEINVISW.AVI", true}, {"CESHIELD.AVI", true},
                     {"GECONST.AVI", false}};
    for (const auto& c : catalogue) {
        SCOPED_TRACE(c.movie);
        auto clip = ui::OpenAviClip(dir.path() + "/Units/Art/" + c.movie, nullptr);
        ASSERT_TRUE(clip);
        ASSERT_EQ(clip->Length(), 24);
        auto coloured = [&](int frame) {
            int n = 0;
            for (int y = 0; y < 84; ++y)
                for (int x = 0; x < clip->Width(); ++x) {
                    const uint8_t* p = clip->Frame(frame) + (y * clip->Width() + x) * 3;
                    n += std::max(p[0], p[2]) * 2 > p[1] && p[0] + p[1] + p[2] > 60;   // not black, not the skin green
                }
            return n;
        };
        EXPECT_EQ(coloured(0) > 20, c.picture);
        const size_t bytes = size_t(clip->Width()) * 84 * 3;
        // A clip's bytes last until it is asked for another frame.
        const std::vector<uint8_t> first(clip->Frame(0), clip->Frame(0) + bytes);
        const std::vector<uint8_t> later(clip->Frame(6), clip->Frame(6) + bytes);
        EXPECT_NE(first, later) << "it turns";
    }
}

}  // namespace
