// The default building pictures: every picture a headquarters, service
// building or business asks for exists, loads the way the buildings load it
// (one direction, a rest frame and a loop), covers the building's footprint,
// keeps its frame border clear, shows the owner's colour and nothing near
// it, moves in its loop, and comes out the same every time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/anim_pix.h"
#include "engine/flic.h"
#include "engine/palette.h"
#include "tools/building_art.h"
#include "units/headquarters.h"
#include "support/written_art.h"

namespace {

namespace fs = std::filesystem;

// The pictures under "\Units\Art\" and the footprints of their buildings:
// 63 stands on four by four cells, 47 on three by three.
struct WantedBuilding {
    const char* file;
    int footprint;
};
const WantedBuilding kWantedBuildings[] = {
    {"GB0HQ.flc", 63},      {"EB0HQ.flc", 63},      {"BB0HQ.flc", 63},      {"DB0HQ.flc", 63},
    {"CB0HQ.flc", 63},      {"AB0HQ.flc", 63},      {"WB0HQ.flc", 63},      {"GB0SUPLY.flc", 63},
    {"GB0CABIN.flc", 47},   {"GB0HOSPT.flc", 63},   {"GB0BUNKR.flc", 63},   {"GB0SENSR.flc", 47},
    {"GB0SPYST.flc", 47},   {"GB0NMINE.flc", 63},   {"GB0CASINO.FLC", 63},  {"GB0TOURIST.FLC", 63},
    {"GB0DINER.FLC", 63},   {"GB0TAVERN.FLC", 63},  {"GB0MOTEL.FLC", 63},   {"GB0JUNK.FLC", 63},
};

// The loader flags the buildings pass: looping, frame 0 a rest frame.
constexpr int kBuildingAnimFlags = 40;

using BuildingArt = WrittenArt<datagen::WriteBuildingArt>;

TEST_F(BuildingArt, EveryPictureLoadsAsTheBuildingsLoadIt)
{
    ASSERT_TRUE(s_written);
    std::set<std::string> made;
    for (const datagen::BuildingArtFile& f : datagen::BuildingArtFiles()) made.insert(f.file);
    std::set<std::string> wanted;
    for (const WantedBuilding& w : kWantedBuildings) wanted.insert(w.file);
    EXPECT_EQ(made, wanted);
    // The headquarters ask for their pictures by these names.
    for (int tribe = 0; tribe <= 6; ++tribe) {
        auto hq = CreateHQForTribe(tribe);
        ASSERT_NE(hq, nullptr);
        EXPECT_EQ(made.count(hq->GetArtName()), 1u) << hq->GetArtName();
    }

    for (const WantedBuilding& w : kWantedBuildings) {
        SCOPED_TRACE(w.file);
        CAnimPix anim;
        ASSERT_TRUE(anim.LoadFlc(Path(w.file).string(), 0, 0, kBuildingAnimFlags, true, true));
        ASSERT_GE(anim.FrameCount(), 3) << "a rest frame and a loop";
        // At rest (time 0) frame 0; running, only the loop's frames.
        EXPECT_EQ(anim.SelectFrame(nullptr, 0, 0, 100), 0);
        std::set<int> shown;
        for (uint32_t t = 1; t < 20000; t += 37) shown.insert(anim.SelectFrame(nullptr, 0, t, 100));
        EXPECT_EQ(shown.count(0), 0u);
        EXPECT_EQ(static_cast<int>(shown.size()), anim.FrameCount() - 1);
        for (int k = 0; k < anim.FrameCount(); ++k) ASSERT_NE(anim.GetFrameAt(k, 0), nullptr);
    }
    EXPECT_TRUE(fs::exists(s_base / "sheets" / "buildings.png"));
}

TEST_F(BuildingArt, FramesAreClearAtTheBorderShowTheOwnerAndMove)
{
    ASSERT_TRUE(s_written);
    for (const WantedBuilding& w : kWantedBuildings) {
        SCOPED_TRACE(w.file);
        CFlic flic;
        ASSERT_TRUE(flic.Open(Path(w.file).string(), true, false));
        const int width = flic.Width(), height = flic.Height();
        // The picture covers the footprint, centred on the building's position.
        EXPECT_EQ(width, 2 * w.footprint + 2);
        EXPECT_EQ(height, 2 * w.footprint + 2);
        const CPal& pal = flic.Palette();
        std::vector<uint8_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
        std::vector<uint8_t> rest;
        int moving = 0;
        for (int k = 0; k < flic.FrameCount(); ++k) {
            ASSERT_EQ(flic.NextFrame(frame.data(), width), 1);
            if (k == 0) {
                EXPECT_EQ(frame[0], 0) << "the key colour in the first frame's top-left pixel";
                rest = frame;
            } else if (frame != rest) {
                ++moving;
            }
            const FramePixels n = CountFramePixels(pal, frame, width, height);
            EXPECT_EQ(n.edge, 0) << "frame " << k;
            // A building fills most of its ground.
            EXPECT_GE(n.shown, width * height / 2) << "frame " << k;
            EXPECT_GT(n.owner, 15) << "frame " << k;
            EXPECT_EQ(n.nearOwner, 0) << "frame " << k;
        }
        EXPECT_EQ(moving, flic.FrameCount() - 1) << "every loop frame differs from the rest frame";
    }
}

TEST_F(BuildingArt, SameInputSameBytes)
{
    ASSERT_TRUE(s_written);
    EXPECT_EQ(ExpectSameBytesWrittenAgain("Units/Art"), static_cast<int>(std::size(kWantedBuildings)));
}

TEST_F(BuildingArt, UnwritableDirectoryIsReported) { EXPECT_TRUE(RefusesBlockedFolder()); }

}  // namespace
