// The default warrior art: a file for every warrior kind under the names the
// kinds load, each with the layout the kind base loads and its clock
// selects, the key colour in the first frame's top-left pixel, the owner's
// magenta on every figure, and the same bytes every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "engine/anim_pix.h"
#include "engine/flic.h"
#include "engine/pix.h"
#include "support/data_files.h"
#include "support/written_art.h"
#include "tools/canvas.h"
#include "tools/warrior_art.h"

namespace {

namespace fs = std::filesystem;

// The animation files the warrior kinds name (the Toxic Sprayer shares the
// flamer's), names as the kinds spell them.
const char* const kKindArt[] = {
    "EWFLASER.FLC", "EWMGRAV.FLC",  "EWFSTUN.FLC",  "EWMLASER.FLC", "EWHERO.flc",   "EWMMISS.FLC",
    "BWFHGUN.FLC",  "BWMSGUN.FLC",  "BWFMGUN.FLC",  "BWMFLAM.FLC",  "BWFBAZOK.FLC", "BWMHERO.FLC",
    "WWMBUBBA.FLC", "WWFRIFLE.FLC", "WWMFLAME.FLC", "WWFBAZOK.FLC", "WWMPRUMO.flc", "seekrpig.flc",
    "CWFSWORD.FLC", "CWMSPY.FLC",   "CWMAGUN.FLC",  "CWMCANON.FLC", "CWMHERO.FLC",  "AWCROSS.FLC",
    "AWSWORD.FLC",  "AWARROW.FLC",  "AWSTAFF.FLC",  "AWHERO.FLC",   "DWUSAW.FLC",   "DWUMGUN.FLC",
    "DWUFLAME.FLC", "DWUAGUN.FLC",  "DWUMISSI.FLC", "DWUHERO.FLC",  "GWMSGUN.flc",  "GWFHGUN.flc",
    "GWFMGUN.flc",  "GWMCHAIN.flc", "GWMBRIBE.flc", "GWMHERO1.FLC", "GWFHERO2.FLC", "GWMHERO3.FLC",
    "GWMHERO4.FLC", "genman.flc",
};

using WarriorArt = WrittenArt<datagen::WriteWarriorArt>;

TEST_F(WarriorArt, EveryKindsFileLoadsWithTheKindLayout)
{
    ASSERT_TRUE(s_written);
    EXPECT_EQ(datagen::WarriorArtFileNames().size(), std::size(kKindArt));
    for (const char* name : kKindArt) {
        SCOPED_TRACE(name);
        const std::string path = (s_base / "a" / "Units" / "Art" / name).string();
        CFlic flic;
        ASSERT_TRUE(flic.Open(path, true, false));
        std::vector<uint8_t> first(static_cast<size_t>(flic.Width()) * static_cast<size_t>(flic.Height()));
        ASSERT_EQ(flic.NextFrame(first.data(), flic.Width()), 1);
        EXPECT_EQ(first[0], 0) << "the key colour sits in the first frame's top-left pixel";

        // Five stored directions, mirrored to eight; 31 frames each, one per
        // 83 ms of the clock's timeline (state x 83 + counter).
        CAnimPix anim;
        ASSERT_TRUE(anim.LoadFlc(path, 5, 0, ANIM_MIRROR_X, true, true));
        EXPECT_EQ(anim.FrameCount(), 155);
        EXPECT_EQ(anim.FramesPerDirection(), 31);
        EXPECT_EQ(anim.Directions(), 8);
        EXPECT_EQ(anim.FrameDelay(), 83);
        const struct {
            int state, counter, frame;
        } poses[] = {{0, 1, 0}, {0, 663, 7}, {8, 0, 8}, {8, 414, 12}, {13, 414, 17},
                     {18, 248, 20}, {21, 1, 21}, {21, 830, 30}, {30, 0, 30}};
        for (const auto& p : poses)
            EXPECT_EQ(anim.SelectFrame(nullptr, 0, static_cast<uint32_t>(p.state * 83 + p.counter), 100), 2 * 31 + p.frame)
                << "state " << p.state << " counter " << p.counter;
        int flags = 0;
        EXPECT_EQ(anim.SelectFrame(&flags, 128, 664, 100), 2 * 31 + 8);   // west: east mirrored
        EXPECT_NE(flags & PIX_MIRROR_X, 0);

        // The owner's colour shows on the standing figure of every direction.
        for (int d = 0; d < 5; ++d) {
            const CPix* pix = anim.GetFrameAt(8, d);
            ASSERT_NE(pix, nullptr);
            std::vector<uint8_t> pixels;
            pix->Decode(pixels, 0);
            int magenta = 0;
            for (uint8_t v : pixels) magenta += v >= datagen::pal::kMagenta && v < datagen::pal::kMagenta + 16;
            EXPECT_GT(magenta, 0) << "direction " << d;
        }
    }
    for (const char* tribe : {"civilians", "enforcer", "biker", "death-cult", "cyborg", "amazon", "trailer-trash"})
        EXPECT_TRUE(fs::exists(s_base / "sheets" / (std::string("warriors-") + tribe + ".png"))) << tribe;
}

TEST_F(WarriorArt, SameInputSameBytes)
{
    ASSERT_TRUE(s_written);
    ASSERT_TRUE(datagen::WriteWarriorArt((s_base / "b").string(), ""));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(s_base / "a" / "Units" / "Art")) {
        ++files;
        EXPECT_EQ(ReadWholeFile(entry.path()), ReadWholeFile(s_base / "b" / "Units" / "Art" / entry.path().filename()))
            << entry.path().filename();
    }
    EXPECT_EQ(files, static_cast<int>(std::size(kKindArt)));
}

}  // namespace
