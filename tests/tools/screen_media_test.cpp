// The screens' clips as the generator writes them and the movie pane reads
// them back through FFmpeg: frame count, size, pictures and sound survive,
// the same frames give the same bytes, and the menu's panels end on their
// still pictures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/pix.h"
#include "frontend/movie_player.h"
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

struct ProbeDialog : ui::Dialog {
    ProbeDialog() : ui::Dialog(ui::DialogTemplate{}) {}
};

TEST(ScreenMedia, MenuPanelsEndOnTheirStillsThroughTheMoviePane)
{
    HeadlessPlatform platform;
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
        EXPECT_NE(std::vector<uint8_t>(clip->Frame(0), clip->Frame(0) + bytes),
                  std::vector<uint8_t>(clip->Frame(6), clip->Frame(6) + bytes))
            << "it turns";
    }
}

}  // namespace
