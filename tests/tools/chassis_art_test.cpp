// The default chassis pictures: every picture a chassis, bike, flyer or
// truck asks for exists and loads the way its module loads it, keeps its
// frame border clear, shows the owner's colour where it should and nowhere
// else, and comes out the same every time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/anim_pix.h"
#include "engine/flic.h"
#include "engine/palette.h"
#include "tools/chassis_art.h"
#include "support/written_art.h"

namespace {

namespace fs = std::filesystem;

// The pictures the chassis modules load from "\Units\Art\" with the loader
// flags they pass: 9 (mirrored, looping) for a chassis picture, 49
// (mirrored, once, rest frame) for a bike's rider, drawn as its turret.
struct WantedChassis {
    const char* file;
    int flags;
};
const WantedChassis kWantedChassis[] = {
    {"GCSEDAN.FLC", 9},  {"GCVANT.FLC", 9},   {"GCPICKUP.FLC", 9}, {"GCHMOUNT.FLC", 9}, {"GCSMOUNT.FLC", 9},
    {"BCHOG.FLC", 49},   {"BCSIDE.FLC", 49},  {"BCGYRO.FLC", 9},   {"BCTRIKE.FLC", 9},  {"BCHERO.FLC", 9},
    {"ECRSBIKE.FLC", 9}, {"ECSQUAD.FLC", 9},  {"ECAAVAN.FLC", 9},  {"ECAMINE.FLC", 9},  {"ECHERO.flc", 9},
    {"WCPACER.flc", 9},  {"WCRV.flc", 9},     {"WCAMINE.FLC", 9},  {"WCMTRUCK.flc", 9}, {"AC2DINO.FLC", 9},
    {"AC4DINO.FLC", 9},  {"ACFDINO.FLC", 9},  {"ACLDINO.FLC", 9},  {"DCBUGCAR.FLC", 9}, {"DCSEMI.FLC", 9},
    {"DCLXCAR.FLC", 9},  {"DCHEARS.FLC", 9},  {"CC2WALK.FLC", 9},  {"CCARMCAR.FLC", 9}, {"CCTANK.FLC", 9},
    {"CC6WALK.FLC", 9},  {"GCCTRUCK.FLC", 9}, {"GCDTRUCK.FLC", 9},
};

using ChassisArt = WrittenArt<datagen::WriteChassisArt>;

TEST_F(ChassisArt, EveryPictureLoadsAsItsModuleLoadsIt)
{
    ASSERT_TRUE(s_written);
    std::set<std::string> made;
    for (const datagen::ChassisArtFile& f : datagen::ChassisArtFiles()) made.insert(f.file);
    std::set<std::string> wanted;
    for (const WantedChassis& w : kWantedChassis) wanted.insert(w.file);
    EXPECT_EQ(made, wanted);

    for (const WantedChassis& w : kWantedChassis) {
        SCOPED_TRACE(w.file);
        CAnimPix anim;
        ASSERT_TRUE(anim.LoadFlc(Path(w.file).string(), 13, 0, w.flags, true, true));
        ASSERT_GE(anim.FrameCount(), 13);
        EXPECT_EQ(anim.FrameCount() % 13, 0);
        EXPECT_EQ(anim.Directions(), 24);
        // Heading 128 (west) shows the east picture mirrored.
        int mirror = 0;
        EXPECT_EQ(anim.SelectFrame(&mirror, 128, 0, 100), 6 * anim.FramesPerDirection());
        EXPECT_NE(mirror & PIX_MIRROR_X, 0);
        if (w.flags == 49) {
            EXPECT_GE(anim.FramesPerDirection(), 2) << "a rest frame and a shot";
        }
        for (int k = 0; k < anim.FrameCount(); ++k) ASSERT_NE(anim.GetFrameAt(k, 0), nullptr);
    }
    EXPECT_TRUE(fs::exists(s_base / "sheets" / "chassis.png"));
}

TEST_F(ChassisArt, FramesAreClearAtTheBorderAndShowTheOwnersColour)
{
    ASSERT_TRUE(s_written);
    for (const WantedChassis& w : kWantedChassis) {
        SCOPED_TRACE(w.file);
        CFlic flic;
        ASSERT_TRUE(flic.Open(Path(w.file).string(), true, false));
        const int width = flic.Width(), height = flic.Height();
        // Big enough to read at 1x, small enough to sit on a cell or two.
        EXPECT_GE(width, 32);
        EXPECT_LE(width, 64);
        // Hues near magenta take the owner's colour: the art uses them for
        // that, and every other colour it uses is well away from them.
        const CPal& pal = flic.Palette();
        std::vector<uint8_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int k = 0; k < flic.FrameCount(); ++k) {
            ASSERT_EQ(flic.NextFrame(frame.data(), width), 1);
            if (k == 0) {
                EXPECT_EQ(frame[0], 0) << "the key colour in the first frame's top-left pixel";
            }
            const FramePixels n = CountFramePixels(pal, frame, width, height);
            EXPECT_EQ(n.edge, 0) << "frame " << k;
            EXPECT_GE(n.shown, 80) << "frame " << k;
            EXPECT_GT(n.owner, 8) << "frame " << k;
            EXPECT_EQ(n.nearOwner, 0) << "frame " << k;
        }
    }
}

TEST_F(ChassisArt, SameInputSameBytes)
{
    ASSERT_TRUE(s_written);
    EXPECT_EQ(ExpectSameBytesWrittenAgain("Units/Art"), static_cast<int>(std::size(kWantedChassis)));
}

TEST_F(ChassisArt, UnwritableDirectoryIsReported) { EXPECT_TRUE(RefusesBlockedFolder()); }

}  // namespace
