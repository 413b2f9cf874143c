// The default turret pictures: every picture a turret asks for exists and
// loads the way the turret loads it (a rest frame, then the firing run),
// keeps its frame border clear, shows the owner's colour, and comes out
// the same every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

#include "engine/anim_pix.h"
#include "engine/flic.h"
#include "support/data_files.h"
#include "support/written_art.h"
#include "tools/turret_art.h"

namespace {

namespace fs = std::filesystem;

// Every turret picture name, as the turret classes ask for it.
const char* const kWantedTurrets[] = {
    "GTHVYMG.FLC", "GTHVYMGE.FLC", "GTMINIG.FLC",  "GTMINIGH.FLC", "GTSHOTGN.FLC", "GTGREND.FLC", "GTMISSL.FLC",
    "GTCANN50.FLC", "GTCANN75.FLC", "GTART125.FLC", "GTZERFAX.FLC", "WTFLAME.flc", "WE55DRUM.flc", "ETLASER.FLC",
    "ETLASERH.FLC", "CTLASER.FLC", "CTHLASER.FLC",  "ATCROSS.FLC",  "AECAT.FLC",    "ETSMISS.FLC", "DTTOXIC.flc",
    "GTRADAR.FLC",
};

using TurretArt = WrittenArt<datagen::WriteTurretArt>;

TEST_F(TurretArt, EveryPictureLoadsAsItsTurretLoadsIt)
{
    ASSERT_TRUE(s_written);
    std::set<std::string> made;
    for (const datagen::ChassisArtFile& f : datagen::TurretArtFiles()) made.insert(f.file);
    EXPECT_EQ(made, std::set<std::string>(std::begin(kWantedTurrets), std::end(kWantedTurrets)));
    for (const char* file : kWantedTurrets) {
        SCOPED_TRACE(file);
        CAnimPix anim;
        // 13 stored directions, frames shared among them, mirrored, played
        // once, frame 0 at rest.
        ASSERT_TRUE(anim.LoadFlc(Path(file).string(), 13, 0, 0x31, true, true));
        EXPECT_EQ(anim.FrameCount() % 13, 0);
        EXPECT_GE(anim.FramesPerDirection(), 2) << "a rest frame and the firing run";
        int mirror = 0;
        EXPECT_EQ(anim.SelectFrame(&mirror, 128, 0, 100), 6 * anim.FramesPerDirection());
        EXPECT_NE(mirror & PIX_MIRROR_X, 0);
    }
    EXPECT_TRUE(fs::exists(s_base / "sheets" / "turrets.png"));
    EXPECT_TRUE(fs::exists(s_base / "sheets" / "turrets-mounted.png"));
}

TEST_F(TurretArt, FramesAreClearAtTheBorderAndFiringFramesDiffer)
{
    ASSERT_TRUE(s_written);
    for (const char* file : kWantedTurrets) {
        SCOPED_TRACE(file);
        CFlic flic;
        ASSERT_TRUE(flic.Open(Path(file).string(), true, false));
        const int width = flic.Width(), height = flic.Height();
        std::vector<std::vector<uint8_t>> frames;
        // Frames after the first change the one before.
        std::vector<uint8_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int k = 0; k < flic.FrameCount(); ++k) {
            ASSERT_EQ(flic.NextFrame(frame.data(), width), 1);
            int edge = 0, owner = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t p = frame[static_cast<size_t>(y * width + x)];
                    if (p != 0 && (x == 0 || y == 0 || x == width - 1 || y == height - 1)) ++edge;
                    const PalEntry& e = flic.Palette().Entry(p);
                    if (p != 0 && e.red == e.blue && e.red > e.green + 40) ++owner;
                }
            EXPECT_EQ(edge, 0) << "frame " << k;
            EXPECT_GT(owner, 4) << "frame " << k;
            frames.push_back(frame);
        }
        ASSERT_GE(frames.size(), 2u);
        EXPECT_NE(frames[0], frames[1]) << "the firing run shows the shot";
    }
}

TEST_F(TurretArt, SameInputSameBytes)
{
    ASSERT_TRUE(s_written);
    ASSERT_TRUE(datagen::WriteTurretArt((s_base / "b").string(), ""));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(s_base / "a" / "Units" / "Art")) {
        ++files;
        EXPECT_EQ(ReadWholeFile(entry.path()), ReadWholeFile(s_base / "b" / "Units" / "Art" / entry.path().filename()))
            << entry.path().filename();
    }
    EXPECT_EQ(files, static_cast<int>(std::size(kWantedTurrets)));
}

}  // namespace
