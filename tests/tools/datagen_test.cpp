// The default data set: every file the shell opens exists after the build and
// reads back through the game's own readers, and generation is repeatable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "engine/datafile.h"
#include "engine/flic.h"
#include "engine/pix.h"
#include "engine/wave.h"
#include "platform/text.h"
#include "shell/cursor_file.h"
#include "shell/player_files.h"
#include "support/data_files.h"
#include "tools/music_gen.h"
#include "tools/sound_bank.h"
#include "tools/ui_art.h"

namespace {

namespace fs = std::filesystem;

class GeneratedData : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "the data set was not generated in this build";
    }
};

TEST_F(GeneratedData, SoundBankHoldsThreeHundredWaves)
{
    Datafile bank;
    ASSERT_GE(bank.Open(kDataDir + "/MAIN.SND", "rb"), 1);
    ASSERT_EQ(bank.GetCount(), datagen::kSoundCount);
    for (int id = 0; id < datagen::kSoundCount; ++id) {
        const DatafileEntry* e = bank.GetEntry(id);
        ASSERT_NE(e, nullptr) << id;
        std::vector<uint8_t> bytes(e->unpackedSize);
        ASSERT_GT(bank.GetData(e, bytes.data()), 0) << id;
        WaveInfo info;
        ASSERT_EQ(ParseWave(bytes.data(), bytes.size(), info), WaveError::None) << id;
        EXPECT_TRUE(info.format.IsPlayablePcm()) << id;
        EXPECT_GT(info.dataSize, 0u) << id;
    }
    bank.CloseNoSort();
}

TEST_F(GeneratedData, InterfaceArtDecodes)
{
    const char* flics[] = {"xhair0.flc", "xhair1.flc", "xhair2.flc", "xhair3.flc", "xhair4.flc", "range.flc",
                           "wait.flc", "arrow.flc", "health.flc", "power.flc", "pd64bna1.flc", "pd64bna2.flc",
                           "victory.flc", "defeat.flc"};
    for (const char* name : flics) {
        CFlic flic;
        ASSERT_TRUE(flic.Open(kDataDir + "\\UI\\" + name, true, false)) << name;
        std::vector<uint8_t> frame(static_cast<size_t>(flic.Width()) * static_cast<size_t>(flic.Height()));
        for (int f = 0; f < flic.FrameCount(); ++f) ASSERT_EQ(flic.NextFrame(frame.data(), flic.Width()), 1) << name << " frame " << f;
    }
    {
        CFlic panel;
        ASSERT_TRUE(panel.Open(kDataDir + "\\UI\\pd64bna1.flc", true, false));
        EXPECT_EQ(panel.Width(), 640);
        EXPECT_EQ(panel.Height(), 96);
    }
    for (const char* name : {"victory.PCX", "defeat.PCX"}) {
        int w = 0, h = 0;
        std::vector<uint8_t> pixels;
        uint8_t palette[768] = {};
        ASSERT_EQ(ReadPcxFile(kDataDir + "\\UI\\" + name, &w, &h, &pixels, palette), 0) << name;
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        // Finished art: no layout guides (bright interface green) left in it.
        int guide = 0;
        for (uint8_t p : pixels) {
            const int r = palette[p * 3], g = palette[p * 3 + 1], b = palette[p * 3 + 2];
            guide += g > 80 && g > r + 50 && g > b + 50;
        }
        EXPECT_EQ(guide, 0) << name;
    }
    for (const char* name : {"arrow.cur", "wait.cur", "arrow.ani", "wait.ani"}) {
        CursorFile cursor;
        std::string error;
        EXPECT_TRUE(LoadCursorFile(kDataDir + "\\UI\\" + name, cursor, &error)) << name << ": " << error;
    }
    EXPECT_GT(plat::AddFontResource(kDataDir + "/UI/Gamefont.ttf"), 0);
    plat::RemoveFontResource(kDataDir + "/UI/Gamefont.ttf");
}

TEST_F(GeneratedData, MusicTracksAreLoopsOfThirtyToSixtySeconds)
{
    for (const std::string& name : datagen::MusicTrackNames()) {
        std::vector<uint8_t> wav = ReadWholeFile(kDataDir + "/Music/" + name + ".WAV");
        WaveInfo info;
        ASSERT_EQ(ParseWave(wav.data(), wav.size(), info), WaveError::None) << name;
        EXPECT_GE(info.DurationMs(), 30000u) << name;
        EXPECT_LE(info.DurationMs(), 60000u) << name;
    }
}

// The stock list names the generator's own files of the folders where the
// game also keeps a player's files, each with the hash of its bytes: the
// battlefields, the campaign's battlefields, the terrain sets and the
// designs, never the art.  Every file it wrote there is on it (noted by the
// writer that made it), and nothing else lies there.
TEST_F(GeneratedData, StockListNamesTheGeneratedFilesWithTheirBytes)
{
    const std::vector<uint8_t> text = ReadWholeFile(kDataDir + "/" + kStockListName);
    std::map<std::string, uint64_t> list;
    ASSERT_TRUE(ParseStockList(std::string(text.begin(), text.end()), list));
    std::vector<std::string> listed;
    for (const auto& entry : list) listed.push_back(entry.first);
    EXPECT_EQ(listed, PlayerFileFolderContents(kDataDir));
    int battlefields = 0, campaign = 0, terrain = 0, designs = 0;
    for (const auto& [path, hash] : list) {
        EXPECT_NE(path.rfind("Units/Art/", 0), 0u) << path;
        const std::vector<uint8_t> bytes = ReadWholeFile(kDataDir + "/" + path);
        EXPECT_EQ(StockFileHash(bytes.data(), bytes.size()), hash) << path;
        const std::string ext = path.substr(path.rfind('.') + 1);
        if (path.rfind("Maps/Campaign/", 0) == 0 && ext == "BFD") ++campaign;
        else if (path.rfind("Maps/", 0) == 0 && ext == "BFD") ++battlefields;
        if (ext == "TER") ++terrain;
        if (path.rfind("Units/", 0) == 0) ++designs;
    }
    EXPECT_GT(battlefields, 5);
    EXPECT_EQ(campaign, 25 * 7);
    EXPECT_GE(terrain, 4);
    // Each of the seven tribe folders holds the computer players' attackers
    // and scouts numbered 0 to 14 (what a zone battle's raider draws) and
    // defenders 0 to 9; the human build list and the buildings come on top.
    EXPECT_GT(designs, 7 * (15 + 10 + 15));
    for (const char* stock : {"Units/Biker/Attack00.UNW", "Units/Mine.UNB"}) EXPECT_EQ(list.count(stock), 1u) << stock;
    for (const char* tribe : {"General", "Enforcer", "Biker", "Death Cult", "Cyborg", "Amazon", "Trailer Trash"})
        for (const char* last : {"Attack14", "Scout14"}) {
            const std::string stem = std::string("Units/") + tribe + "/" + last;
            EXPECT_EQ(list.count(stem + ".UNV") + list.count(stem + ".UNW"), 1u) << stem;
        }
    // The stock campaigns, written after the battlefields they are made of.
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const auto& f) { return f.first.size() > 4 && f.first.substr(f.first.size() - 4) == ".CMP"; }),
              3);
}

TEST(DataGenerator, SameInputSameBytes)
{
    // Sounds without speech (the synthesiser alone), one music track and the
    // whole interface art, each made twice.
    EXPECT_EQ(datagen::BuildSounds(false), datagen::BuildSounds(false));
    EXPECT_EQ(datagen::ComposeTrack("Biker"), datagen::ComposeTrack("Biker"));
    const fs::path base = fs::temp_directory_path() / ("gv-datagen-" + std::to_string(::getpid()));
    ASSERT_TRUE(datagen::WriteShellArt((base / "a").string(), ""));
    ASSERT_TRUE(datagen::WriteShellArt((base / "b").string(), ""));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(base / "a" / "UI")) {
        ++files;
        EXPECT_EQ(ReadWholeFile(entry.path()), ReadWholeFile(base / "b" / "UI" / entry.path().filename()))
            << entry.path().filename();
    }
    EXPECT_GT(files, 15);
    fs::remove_all(base);
}

TEST(DataGenerator, CursorWritersRoundTrip)
{
    datagen::CursorPicture p;
    p.width = p.height = 32;
    p.hotX = 2;
    p.hotY = 5;
    p.argb.assign(32 * 32, 0);
    p.argb[5 * 32 + 2] = 0xFF00FF00u;
    std::vector<uint8_t> cur = datagen::EncodeCur(p);
    CursorImage image;
    ASSERT_TRUE(ParseCurFile(cur.data(), cur.size(), image));
    EXPECT_EQ(image.hotX, 2);
    EXPECT_EQ(image.hotY, 5);
    ASSERT_EQ(image.pixels.size(), 32u * 32u);
    EXPECT_EQ(image.pixels[5 * 32 + 2], 0xFF00FF00u);
    EXPECT_EQ(image.pixels[0] >> 24, 0u);

    std::vector<uint8_t> ani = datagen::EncodeAni({p, p, p}, 6);
    CursorFile file;
    ASSERT_TRUE(ParseAniFile(ani.data(), ani.size(), file));
    EXPECT_EQ(file.frames.size(), 3u);
    EXPECT_EQ(file.LoopMs(), 300u);
}

}  // namespace
