// An upgrade as ./play makes it: the real gvdatagen program run over a data
// set an earlier version of the game wrote into (no stock list yet, a stock
// battlefield edited, a design saved under a stock name, one in a tribe
// folder, a save copied in just before), then the game's start-up with the
// player's folder.  The player's four files end in the player's folder byte
// for byte, the data set is the stock one again with the same stock list as
// a fresh run, and the start-up finds nothing left to copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/player_files.h"
#include "support/data_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(DataSetUpgrade, ThePlayersFilesOfAnEarlierVersionEndInThePlayersFolder)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "the data set was not generated in this build";
    TempDir dir;
    const std::string data = dir.Join("data");
    // The earlier version's data set: the generated battlefields, terrain
    // sets and designs, and no stock list.
    for (const std::string& path : PlayerFileFolderContents(kDataDir))
        dir.WriteFile("data/" + path, ReadWholeFile(kDataDir + "/" + path));
    std::string vehicle;
    for (const auto& f : fs::directory_iterator(kDataDir + "/Units/Biker"))
        if (f.path().extension() == ".UNV") vehicle = "Units/Biker/" + f.path().filename().string();
    ASSERT_FALSE(vehicle.empty());
    const std::map<std::string, std::vector<uint8_t>> mine = {
        {"Maps/Dust Bowl.BFD", ReadWholeFile(kDataDir + "/Maps/Canyon Run.BFD")},   // edited in the editor
        {"Units/Mine.UNB", ReadWholeFile(kDataDir + "/Units/Supply Building.UNB")},  // saved under a stock name
        {"Units/Biker/Hog.UNV", ReadWholeFile(kDataDir + "/" + vehicle)},           // saved in a tribe folder
    };
    for (const auto& [path, bytes] : mine) {
        ASSERT_FALSE(bytes.empty()) << path;
        dir.WriteFile("data/" + path, bytes);
    }
    // Copied in the moment before the run.
    const std::vector<uint8_t> save = ReadWholeFile(kDataDir + "/Maps/Green Valley.BFD");
    dir.WriteFile("data/Maps/Save/Last Stand.BFD", save);

    const std::string log = dir.Join("gvdatagen.log");
    const std::string command = std::string(GRIMVAST_BINARY_DIR) + "/tools/gvdatagen --jobs 3 --out '" + data +
                                "' >'" + log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.ReadFile("gvdatagen.log");
    EXPECT_NE(dir.ReadFile("gvdatagen.log").find("gvdatagen: moved 4 files it did not write from " + data +
                                                 " to the player's folder " + dir.PlayerDir()),
              std::string::npos)
        << dir.ReadFile("gvdatagen.log");

    // The start-up.
    testing::internal::CaptureStdout();
    InstallPlayerFolder(data, dir.PlayerDir());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(plat::ResolvePath(data + "\\Maps\\Dust Bowl.BFD"), dir.PlayerDir() + "/Maps/Dust Bowl.BFD");
    plat::SetPlayerLayer("", "");

    for (const auto& [path, bytes] : mine) {
        EXPECT_EQ(ReadWholeFile(dir.PlayerDir() + "/" + path), bytes) << path;
        EXPECT_EQ(ReadWholeFile(data + "/" + path), ReadWholeFile(kDataDir + "/" + path)) << path;
    }
    EXPECT_EQ(ReadWholeFile(dir.PlayerDir() + "/Maps/Save/Last Stand.BFD"), save);
    EXPECT_FALSE(fs::exists(data + "/Maps/Save/Last Stand.BFD"));
    std::vector<std::string> players;
    for (const auto& f : fs::recursive_directory_iterator(dir.PlayerDir()))
        if (f.is_regular_file()) players.push_back(fs::relative(f.path(), dir.PlayerDir()).generic_string());
    std::sort(players.begin(), players.end());
    EXPECT_EQ(players, (std::vector<std::string>{"Maps/Dust Bowl.BFD", "Maps/Save/Last Stand.BFD",
                                                 "Units/Biker/Hog.UNV", "Units/Mine.UNB",
                                                 "copied-from-data-sets.txt"}));
    EXPECT_EQ(ReadWholeFile(data + "/stock-files.txt"), ReadWholeFile(kDataDir + "/stock-files.txt"));
    EXPECT_EQ(PlayerFileFolderContents(data), PlayerFileFolderContents(kDataDir));
    EXPECT_FALSE(fs::exists(data + "/set-aside"));
    EXPECT_FALSE(fs::exists(data + "/stock-files.partial"));
}

}  // namespace
