// The screens' clips as the generator writes them and the movie pane reads
// them back through FFmpeg: frame count, size, pictures and sound survive,
// the same frames give the same bytes, and the menu's panels end on their
// still pictures.  A clip plays whatever its length, holding little.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "engine/pix.h"
#include "frontend/avi_clip.h"
#include "frontend/screen_skin.h"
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
    // Stereo at 22050 Hz: about as many frames as were written.
    EXPECT_NEAR(double(clip->Sound().size() / 2), double(sound.size()), 64.0);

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
        EXPECT_FALSE(clip->Sound().empty()) << movie;
    }
    for (const char* art : {"EMPTY.AVI", "NONE.AVI"})
        EXPECT_TRUE(ui::OpenAviClip(dir.path() + "/Units/Art/" + art, nullptr)) << art;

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
