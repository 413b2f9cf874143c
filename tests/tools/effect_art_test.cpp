// The default effect art: every file the effect art cache names exists,
// decodes with the layout the cache loads it with, keeps its transparent key
// in the first frame's top-left pixel, and comes out the same every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

#include "effects/effect.h"
#include "engine/anim_pix.h"
#include "engine/flic.h"
#include "engine/pix.h"
#include "support/data_files.h"
#include "support/written_art.h"
#include "tools/effect_art.h"

namespace {

namespace fs = std::filesystem;

using EffectArt = WrittenArt<datagen::WriteEffectArt>;

TEST_F(EffectArt, EveryCachedNameIsWrittenWithTheCacheLayout)
{
    ASSERT_TRUE(s_written);
    // The names and layouts the effect art cache asks for, by art type 1..65,
    // then the fallback.
    std::vector<EffectArtEntry> want;
    for (int type = 1; type <= kEffectArtNamed; ++type) want.push_back(EffectArtFor(type));
    want.push_back(EffectArtFor(0));
    const auto& files = datagen::EffectArtFiles();
    ASSERT_EQ(files.size(), want.size());
    std::set<std::string> names;
    for (size_t i = 0; i < files.size(); ++i) {
        const datagen::EffectArtFile& f = files[i];
        SCOPED_TRACE(f.file);
        EXPECT_STREQ(f.file, want[i].file);
        EXPECT_EQ(f.mode, want[i].mode);
        EXPECT_EQ(f.directions, want[i].directions);
        EXPECT_TRUE(names.insert(f.file).second);
        const std::string path = (s_base / "a" / "Effects" / f.file).string();

        CFlic flic;
        ASSERT_TRUE(flic.Open(path, true, false));
        EXPECT_EQ(flic.Width(), f.width);
        EXPECT_EQ(flic.Height(), f.height);
        EXPECT_EQ(flic.FrameCount(), std::max(f.directions, 1) * f.framesPerDirection);
        std::vector<uint8_t> first(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
        ASSERT_EQ(flic.NextFrame(first.data(), f.width), 1);
        EXPECT_EQ(first[0], 0) << "the key colour sits in the first frame's top-left pixel";
        size_t drawn = 0;
        for (uint8_t p : first) drawn += p != 0;
        EXPECT_GT(drawn, 0u) << "the first frame shows something";

        // Loaded the way the effect art cache loads it: frames per direction
        // from the file, key colour and centred hot spots.
        CAnimPix anim;
        ASSERT_TRUE(anim.LoadFlc(path, f.directions, 0, f.mode, true, true));
        EXPECT_EQ(anim.FrameCount(), std::max(f.directions, 1) * f.framesPerDirection);
        EXPECT_EQ(anim.FramesPerDirection(), f.framesPerDirection);
        EXPECT_EQ(anim.FrameDelay(), f.delayMs);
        if (f.directions == 13) {
            EXPECT_EQ(anim.Directions(), 24);
            // Heading 128 (west) uses the east picture, mirrored.
            int flags = 0;
            const int west = anim.SelectFrame(&flags, 128, 0, 100);
            EXPECT_EQ(west, 6 * f.framesPerDirection);
            EXPECT_NE(flags & PIX_MIRROR_X, 0);
        }
        // Every frame is readable.
        for (int k = 0; k < anim.FrameCount(); ++k) ASSERT_NE(anim.GetFrameAt(k, 0), nullptr);
    }
    EXPECT_TRUE(fs::exists(s_base / "sheets" / "effects-directional.png"));
    EXPECT_TRUE(fs::exists(s_base / "sheets" / "effects-large.png"));
}

TEST_F(EffectArt, EveryFrameFitsInsideItsBorder)
{
    // A picture touching its frame's edge is cut off where it is drawn: every
    // frame of every animation keeps its outermost rows and columns clear.
    ASSERT_TRUE(s_written);
    for (const datagen::EffectArtFile& f : datagen::EffectArtFiles()) {
        CFlic flic;
        ASSERT_TRUE(flic.Open((s_base / "a" / "Effects" / f.file).string(), true, false)) << f.file;
        std::vector<uint8_t> frame(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
        for (int k = 0; k < flic.FrameCount(); ++k) {
            ASSERT_EQ(flic.NextFrame(frame.data(), f.width), 1) << f.file;
            int edge = 0;
            for (int x = 0; x < f.width; ++x) edge += (frame[static_cast<size_t>(x)] != 0) + (frame[static_cast<size_t>((f.height - 1) * f.width + x)] != 0);
            for (int y = 1; y + 1 < f.height; ++y) edge += (frame[static_cast<size_t>(y * f.width)] != 0) + (frame[static_cast<size_t>(y * f.width + f.width - 1)] != 0);
            EXPECT_EQ(edge, 0) << f.file << " frame " << k;
        }
    }
}

TEST_F(EffectArt, SameInputSameBytes)
{
    ASSERT_TRUE(s_written);
    ASSERT_TRUE(datagen::WriteEffectArt((s_base / "b").string(), ""));
    EXPECT_FALSE(fs::exists(s_base / "b" / "sheets"));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(s_base / "a" / "Effects")) {
        ++files;
        EXPECT_EQ(ReadWholeFile(entry.path()), ReadWholeFile(s_base / "b" / "Effects" / entry.path().filename())) << entry.path().filename();
    }
    EXPECT_EQ(files, static_cast<int>(datagen::EffectArtFiles().size()));
}

TEST(EffectArtFailure, UnwritableDirectoryIsReported)
{
    const fs::path base = fs::temp_directory_path() / ("gv-effect-art-bad-" + std::to_string(::getpid()));
    fs::create_directories(base);
    // A file where the Effects folder should go.
    std::ofstream(base / "Effects") << "x";
    EXPECT_FALSE(datagen::WriteEffectArt(base.string(), ""));
    fs::remove_all(base);
}

}  // namespace
