// The stock list the data generator leaves in the data set, and the copy of
// the files an earlier version of the game wrote into the data set to the
// player's folder.
#include "shell/player_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

uint64_t Hash(const std::string& text)
{
    return StockFileHash(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Published test values of 64-bit FNV-1a.
TEST(StockList, HashIsFnv1a64)
{
    const std::pair<const char*, uint64_t> cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const auto& [text, hash] : cases) EXPECT_EQ(Hash(text), hash) << text;
}

// The files of the player-file folders only (not the art), in byte order of
// their paths; the list of them with their hashes reads back as the same.
TEST(StockList, ListsThePlayerFileFoldersAndReadsBack)
{
    TempDir dir;
    dir.WriteFile("data/Maps/b.BFD", "a");
    dir.WriteFile("data/Maps/Save/x.BFD", "foobar");
    dir.WriteFile("data/Maps/A.TER", "");
    dir.WriteFile("data/Units/Jeep.UNV", "a");
    dir.WriteFile("data/Units/Biker/Attack00.UNV", "a");
    dir.WriteFile("data/Units/Art/TANK.FLC", "art");
    dir.WriteFile("data/players/recent.dta", "a");
    dir.WriteFile("data/UI/Gamefont.ttf", "font");
    dir.WriteFile("data/Music/x.wav", "music");
    EXPECT_EQ(PlayerFileFolderContents(dir.Join("data")),
              (std::vector<std::string>{"Maps/A.TER", "Maps/Save/x.BFD", "Maps/b.BFD", "Units/Biker/Attack00.UNV",
                                        "Units/Jeep.UNV", "players/recent.dta"}));
    const std::map<std::string, uint64_t> files{{"Maps/A.TER", 0xcbf29ce484222325ull},
                                                {"Maps/Save/x.BFD", 0x85944171f73967e8ull},
                                                {"Units/Biker/Attack00.UNV", 0xaf63dc4c8601ec8cull},
                                                {"Units/Jeep.UNV", 0xaf63dc4c8601ec8cull},
                                                {"players/recent.dta", 0xaf63dc4c8601ec8cull}};
    const std::string list = FormatStockList(files);
    EXPECT_EQ(list, "grimvast stock files 1\n"
                    "cbf29ce484222325 Maps/A.TER\n"
                    "85944171f73967e8 Maps/Save/x.BFD\n"
                    "af63dc4c8601ec8c Units/Biker/Attack00.UNV\n"
                    "af63dc4c8601ec8c Units/Jeep.UNV\n"
                    "af63dc4c8601ec8c players/recent.dta\n");
    std::map<std::string, uint64_t> read;
    ASSERT_TRUE(ParseStockList(list, read));
    EXPECT_EQ(read, files);
    // The same folders as a path's test, in any case.
    for (const std::string& path : PlayerFileFolderContents(dir.Join("data"))) EXPECT_TRUE(IsInPlayerFileFolder(path)) << path;
    const std::pair<const char*, bool> places[] = {
        {"maps/x.BFD", true},       {"UNITS/Biker/a.UNV", true}, {"Players/recent.dta", true},
        {"Units/Art/TANK.FLC", false}, {"units/art/x.avi", false}, {"Units/Artist.UNV", true},
        {"UI/Gamefont.ttf", false}, {"Maps", false},              {"Maps/", false},
        {"stock-files.txt", false}, {"MapsX/a.BFD", false},
    };
    for (const auto& [path, inside] : places) EXPECT_EQ(IsInPlayerFileFolder(path), inside) << path;
}

TEST(StockList, RefusesWhatIsNoStockList)
{
    const char* refused[] = {
        "",
        "grimvast stock files 2\n",
        "0123456789abcdef Maps/a.BFD\n",
        "grimvast stock files 1\n0123456789ABCDEF Maps/a.BFD\n",
        "grimvast stock files 1\n0123456789abcde Maps/a.BFD\n",
        "grimvast stock files 1\n0123456789abcdef\n",
        "grimvast stock files 1\n0123456789abcdef ../a.BFD\n",
        "grimvast stock files 1\n0123456789abcdef Maps/../../a.BFD\n",
        "grimvast stock files 1\n0123456789abcdef /etc/passwd\n",
        "grimvast stock files 1\n0123456789abcdef Maps//a.BFD\n",
    };
    for (const char* text : refused) {
        std::map<std::string, uint64_t> read{{"left", 1}};
        EXPECT_FALSE(ParseStockList(text, read)) << text;
        EXPECT_TRUE(read.empty()) << text;
    }
    std::map<std::string, uint64_t> read;
    EXPECT_TRUE(ParseStockList("grimvast stock files 1\n", read));
    EXPECT_TRUE(read.empty());
}

// A data set an earlier version wrote into, with the stock list of the
// generator that made it, and a player's folder that already has a file.
class OlderFiles : public ::testing::Test {
protected:
    OlderFiles()
    {
        const struct {
            const char* path;
            const char* bytes;
            bool stock;   // on the stock list with these bytes
        } files[] = {
            {"Maps/Dust Bowl.BFD", "stock dust", true},
            {"Maps/Red Mesa.BFD", "edited mesa", false},
            {"Units/Biker/Attack00.UNV", "stock attack", true},
            {"Maps/Save/mine.BFD", "saved battle", false},
            {"Maps/QUICKSAVE.BFD", "quick", false},
            {"Maps/Campaign/Save/Long War.CMP", "campaign", false},
            {"Maps/Campaign/Save/ZONE01.BFD", "zone", false},
            {"Maps/Sand2.TER", "terrain", false},
            {"Units/Mine.UNV", "design", false},
            {"players/recent.dta", "roster", false},
            {"Units/Art/new.avi", "clip", false},
            {"Maps/notes.txt", "notes", false},
            {"UI/shot.pcx", "picture", false},
            {"Maps/Save/kept.BFD", "older kept", false},
        };
        for (const auto& f : files) {
            dir.WriteFile(std::string("data/") + f.path, f.bytes);
            if (f.stock) stock[f.path] = Hash(f.bytes);
        }
        // A stock battlefield an earlier version saved over.
        stock["Maps/Red Mesa.BFD"] = Hash("stock mesa");
        dir.WriteFile("player/Maps/Save/kept.BFD", "the player's own");
        WriteList();
    }
    void WriteList()
    {
        std::string text = "grimvast stock files 1\n";
        for (const auto& [path, hash] : stock) {
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
            text += std::string(hex) + " " + path + "\n";
        }
        dir.WriteFile("data/stock-files.txt", text);
    }
    std::map<std::string, std::string> PlayerFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& f : fs::recursive_directory_iterator(dir.Join("player")))
            if (f.is_regular_file())
                files[fs::relative(f.path(), dir.Join("player")).generic_string()] =
                    dir.ReadFile(fs::relative(f.path(), dir.path()).string());
        return files;
    }

    TempDir dir;
    std::map<std::string, uint64_t> stock;
};

TEST_F(OlderFiles, WhatTheStockListDoesNotHoldIsCopiedOnce)
{
    const OlderFilesCopy copy = CopyOlderPlayerFiles(dir.Join("data"), dir.Join("player"));
    EXPECT_TRUE(copy.lookedThrough);
    EXPECT_EQ(copy.copied, 8);
    EXPECT_EQ(copy.failed, 0);
    EXPECT_EQ(copy.line, "8 files that an earlier version of the game kept in " + dir.Join("data") +
                             " were copied to " + dir.Join("player") + ".");
    auto mine = PlayerFiles();
    EXPECT_EQ(mine.erase("copied-from-data-sets.txt"), 1u);
    EXPECT_EQ(mine, (std::map<std::string, std::string>{
                        {"Maps/Red Mesa.BFD", "edited mesa"},
                        {"Maps/Save/mine.BFD", "saved battle"},
                        {"Maps/Save/kept.BFD", "the player's own"},
                        {"Maps/QUICKSAVE.BFD", "quick"},
                        {"Maps/Campaign/Save/Long War.CMP", "campaign"},
                        {"Maps/Campaign/Save/ZONE01.BFD", "zone"},
                        {"Maps/Sand2.TER", "terrain"},
                        {"Units/Mine.UNV", "design"},
                        {"players/recent.dta", "roster"},
                    }));
    // Nothing of the data set went.
    EXPECT_EQ(dir.ReadFile("data/Maps/Save/mine.BFD"), "saved battle");
    EXPECT_EQ(dir.ReadFile("data/Units/Mine.UNV"), "design");

    // Once: a later start looks no more, even at a file that came since.
    dir.WriteFile("data/Maps/Save/later.BFD", "later");
    fs::remove(dir.Join("player/Units/Mine.UNV"));
    const OlderFilesCopy again = CopyOlderPlayerFiles(dir.Join("data"), dir.Join("player"));
    EXPECT_FALSE(again.lookedThrough);
    EXPECT_EQ(again.copied, 0);
    EXPECT_EQ(again.line, "");
    EXPECT_FALSE(fs::exists(dir.Join("player/Maps/Save/later.BFD")));
    EXPECT_FALSE(fs::exists(dir.Join("player/Units/Mine.UNV")));
    EXPECT_EQ(dir.ReadFile("player/copied-from-data-sets.txt"), dir.Join("data") + "\n");
}

// A data set without a stock list (or with a damaged one) cannot tell its
// own files from a player's: it is left for a start with a list.
TEST_F(OlderFiles, NoStockListNoCopy)
{
    for (const char* list : {"", "grimvast stock files 1\nnot a line\n"}) {
        fs::remove(dir.Join("data/stock-files.txt"));
        if (*list) dir.WriteFile("data/stock-files.txt", list);
        const OlderFilesCopy copy = CopyOlderPlayerFiles(dir.Join("data"), dir.Join("player"));
        EXPECT_FALSE(copy.lookedThrough);
        EXPECT_EQ(copy.copied, 0);
        EXPECT_FALSE(fs::exists(dir.Join("player/copied-from-data-sets.txt")));
        EXPECT_FALSE(fs::exists(dir.Join("player/Maps/Save/mine.BFD")));
    }
    WriteList();
    EXPECT_EQ(CopyOlderPlayerFiles(dir.Join("data"), dir.Join("player")).copied, 8);
}

// A file that cannot be copied is said, and the next start tries again.
TEST_F(OlderFiles, AFailedCopyIsTriedAgain)
{
    dir.WriteFile("player/Units", "a file where the folder belongs");
    OlderFilesCopy copy = CopyOlderPlayerFiles(dir.Join("data"), dir.Join("player"));
    EXPECT_EQ(copy.copied, 7);
    EXPECT_EQ(copy.failed, 1);
    EXPECT_NE(copy.line.find("1 could not be copied; the next start tries again."), std::string::npos) << copy.line;
    EXPECT_FALSE(fs::exists(dir.Join("player/copied-from-data-sets.txt")));
    fs::remove(dir.Join("player/Units"));
    copy = CopyOlderPlayerFiles(dir.Join("data"), dir.Join("player"));
    EXPECT_EQ(copy.copied, 1);
    EXPECT_EQ(copy.failed, 0);
    EXPECT_EQ(dir.ReadFile("player/Units/Mine.UNV"), "design");
}

// Start-up: the copy, then the layers, so that the game reads the copied
// save from the player's folder and writes beside it.
TEST_F(OlderFiles, InstallingLayersTheDataSetOverThePlayersFolder)
{
    testing::internal::CaptureStdout();
    InstallPlayerFolder(dir.Join("data"), dir.Join("player"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Grimvast: 8 files that an earlier version of the game kept in " + dir.Join("data") +
                       " were copied to " + dir.Join("player") + ".\n");
    EXPECT_EQ(plat::LayerDataSet(), dir.Join("data"));
    EXPECT_EQ(plat::ResolvePath(dir.Join("data") + "\\Maps\\Save\\kept.BFD"), dir.Join("player/Maps/Save/kept.BFD"));
    EXPECT_EQ(plat::WritePath(dir.Join("data") + "\\Maps\\Save\\new.BFD"), dir.Join("player/Maps/Save/new.BFD"));
    plat::SetPlayerLayer("", "");
}

}  // namespace
