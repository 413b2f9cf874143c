// The data generator over a data set that holds files it did not write: the
// generator's own files of an earlier run are replaced, every other file of
// the player-file folders ends in the player's folder byte for byte (never
// over one there), the stock list names exactly what the run wrote, a run
// that died is taken up by the next, and what cannot be done is refused with
// a line that says why.
#include "tools/data_set_claim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/player_files.h"
#include "support/temp_dir.h"
#include "tools/parallel.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;   // path inside a folder -> bytes

uint64_t HashOfText(const std::string& text)
{
    return StockFileHash(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string ListOf(const Files& files)
{
    std::map<std::string, uint64_t> hashes;
    for (const auto& [path, bytes] : files) hashes[path] = HashOfText(bytes);
    return FormatStockList(hashes);
}

class DataSetClaim : public ::testing::Test {
protected:
    ~DataSetClaim() override { plat::ClearPathCache(); }

    std::string Data() const { return dir.Join("data"); }
    std::string Player() const { return dir.PlayerDir(); }

    void Put(const Files& files, const std::string& folder = "data") const
    {
        for (const auto& [path, bytes] : files) dir.WriteFile(folder + "/" + path, bytes);
    }
    // Every file under `folder`, by its path inside it.
    Files Contents(const std::string& folder) const
    {
        Files files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir.Join(folder), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file())
                files[fs::relative(it->path(), dir.Join(folder)).generic_string()] =
                    dir.ReadFile(fs::relative(it->path(), dir.path()).string());
        return files;
    }
    // A run as the generator makes one: claim, write and note, finish.
    // Standard output and error of the claim and the finish are kept.
    bool Run(const Files& writes, bool whole = true)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool ok = datagen::ClaimDataSet(Data(), Player());
        if (ok) {
            for (const auto& [path, bytes] : writes) {
                dir.WriteFile("data/" + path, bytes);
                ok = datagen::RecordWrittenFile(Data() + "/" + path) && ok;
            }
            ok = datagen::FinishDataSet(whole) && ok;
        }
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return ok;
    }

    TempDir dir;
    std::string out, err;
};

// Over a data set an earlier version of the game saved a player's files
// into, with the stock list of the run that made it and the record of a
// run that died after it.
TEST_F(DataSetClaim, WhatIsNotTheGeneratorsGoesToThePlayersFolder)
{
    Put({
        {"Maps/Dust Bowl.BFD", "stock dust"},              // the earlier run's, as it wrote it
        {"Maps/Red Mesa.BFD", "edited mesa"},              // the earlier run's, saved over
        {"Units/Mine.UNB", "my mine"},                     // a design under a stock name
        {"Units/Biker/Hog.UNV", "my hog"},                 // a design in a tribe folder
        {"Units/Biker/Attack15.UNV", "retired attack"},    // the earlier run's, no longer stock
        {"Maps/Save/copied.BFD", "copied in just now"},
        {"Maps/Campaign/Small.CMP", "stock small"},        // unknown, but what this run writes
        {"Maps/Campaign/General01.BFD", "half a run"},     // noted by the run that died
        {"Maps/Save/kept.BFD", "older kept"},              // the player has another
        {"players/recent.dta", "roster"},                  // the player has the same
        {"Units/Art/TANK.FLC", "art"},
        {"UI/shot.pcx", "picture"},
    });
    dir.WriteFile("data/stock-files.txt", ListOf({{"Maps/Dust Bowl.BFD", "stock dust"},
                                                  {"Maps/Red Mesa.BFD", "stock mesa"},
                                                  {"Units/Biker/Attack15.UNV", "retired attack"}}));
    dir.WriteFile("data/stock-files.partial", ListOf({{"Maps/Campaign/General01.BFD", "half a run"}}));
    Put({{"Maps/Save/kept.BFD", "the player's own"}, {"players/recent.dta", "roster"}}, "player");

    const Files run = {
        {"Maps/Dust Bowl.BFD", "new dust"},
        {"Maps/Red Mesa.BFD", "new mesa"},
        {"Units/Mine.UNB", "stock mine"},
        {"Units/Biker/Attack00.UNV", "stock attack"},
        {"Maps/Campaign/Small.CMP", "stock small"},
        {"Maps/Campaign/General01.BFD", "general one"},
    };
    ASSERT_TRUE(Run(run)) << err;
    EXPECT_EQ(Contents("player"), (Files{
                                      {"Maps/Red Mesa.BFD", "edited mesa"},
                                      {"Units/Mine.UNB", "my mine"},
                                      {"Units/Biker/Hog.UNV", "my hog"},
                                      {"Maps/Save/copied.BFD", "copied in just now"},
                                      {"Maps/Save/kept.BFD", "the player's own"},
                                      {"Maps/Save/kept (earlier).BFD", "older kept"},
                                      {"players/recent.dta", "roster"},
                                  }));
    Files data = run;
    data["Units/Art/TANK.FLC"] = "art";
    data["UI/shot.pcx"] = "picture";
    data["stock-files.txt"] = ListOf(run);
    EXPECT_EQ(Contents("data"), data);
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "gvdatagen: moved 5 files it did not write from " + Data() + " to the player's folder " + Player() +
                       " (a battlefield or design there named as a stock one is played instead of it until you "
                       "delete yours):\n"
                       "  Maps/Red Mesa.BFD\n"
                       "  Maps/Save/copied.BFD\n"
                       "  Maps/Save/kept.BFD as Maps/Save/kept (earlier).BFD\n"
                       "  Units/Biker/Hog.UNV\n"
                       "  Units/Mine.UNB\n");

    // A second run over its own data set moves nothing; a name taken twice
    // takes the next number.
    Put({{"Maps/Save/kept.BFD", "oldest kept"}});
    ASSERT_TRUE(Run(run)) << err;
    EXPECT_EQ(dir.ReadFile("player/Maps/Save/kept (earlier 2).BFD"), "oldest kept");
    EXPECT_EQ(Contents("player").size(), 8u);
    ASSERT_TRUE(Run(run)) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(Contents("data"), data);
}

// A data set without a stock list (made before there was one) cannot tell
// its own files: what this run writes the same is the generator's, every
// other file is the player's.
TEST_F(DataSetClaim, WithoutAStockListWhatTheRunWritesTheSameIsTheGenerators)
{
    for (const char* list : {"", "grimvast stock files 1\nnot a line\n"}) {
        SCOPED_TRACE(list);
        fs::remove_all(Data());
        fs::remove_all(Player());
        if (*list) dir.WriteFile("data/stock-files.txt", list);
        Put({
            {"Maps/Dust Bowl.BFD", "stock dust"},
            {"Maps/Red Mesa.BFD", "edited mesa"},
            {"Units/Biker/Attack00.UNV", "stock attack"},
            {"Units/Biker/Hog.UNV", "my hog"},
        });
        ASSERT_TRUE(Run({{"Maps/Dust Bowl.BFD", "stock dust"},
                         {"Maps/Red Mesa.BFD", "stock mesa"},
                         {"Units/Biker/Attack00.UNV", "stock attack"}}))
            << err;
        EXPECT_EQ(Contents("player"), (Files{{"Maps/Red Mesa.BFD", "edited mesa"}, {"Units/Biker/Hog.UNV", "my hog"}}));
        EXPECT_EQ(dir.ReadFile("data/Maps/Red Mesa.BFD"), "stock mesa");
        EXPECT_FALSE(fs::exists(dir.Join("data/Units/Biker/Hog.UNV")));
    }
}

// The list is the writers' record, not what lies in the folders: a file
// that comes while the run writes is not the generator's, and the game's
// first start copies it (once).  A file written twice is listed as it
// was written last.
TEST_F(DataSetClaim, TheStockListNamesWhatTheRunWrote)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(datagen::ClaimDataSet(Data(), Player()));
    dir.WriteFile("data/Maps/MAIN.TER", "one set");
    ASSERT_TRUE(datagen::RecordWrittenFile(Data() + "\\Maps\\MAIN.TER"));
    dir.WriteFile("data/Maps/MAIN.TER", "two sets");
    ASSERT_TRUE(datagen::RecordWrittenFile(Data() + "\\maps\\main.ter"));   // as the game may spell it
    dir.WriteFile("data/Maps/Save/came.BFD", "came while it wrote");
    dir.WriteFile("data/Booster/pieces/x.BFD", "scratch");
    ASSERT_TRUE(datagen::RecordWrittenFile(Data() + "/Booster/pieces/x.BFD"));
    dir.WriteFile("data/Units/Art/x.FLC", "art");
    ASSERT_TRUE(datagen::RecordWrittenFile(Data() + "/Units/Art/x.FLC"));
    ASSERT_TRUE(datagen::FinishDataSet(true));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.ReadFile("data/stock-files.txt"), ListOf({{"Maps/MAIN.TER", "two sets"}}));
    EXPECT_FALSE(fs::exists(dir.Join("data/stock-files.partial")));

    OlderFilesCopy copy = CopyOlderPlayerFiles(Data(), Player());
    EXPECT_EQ(copy.copied, 1);
    EXPECT_EQ(dir.ReadFile("player/Maps/Save/came.BFD"), "came while it wrote");
    EXPECT_FALSE(fs::exists(dir.Join("player/Maps/MAIN.TER")));
    copy = CopyOlderPlayerFiles(Data(), Player());
    EXPECT_EQ(copy.copied, 0);
    // Nothing is noted while no data set is claimed.
    EXPECT_TRUE(datagen::RecordWrittenFile(Data() + "/Maps/MAIN.TER"));
    EXPECT_FALSE(fs::exists(dir.Join("data/stock-files.partial")));
}

// Jobs in processes of their own note their files side by side.
TEST_F(DataSetClaim, JobsInProcessesOfTheirOwnNoteTheirFiles)
{
    ASSERT_TRUE(datagen::ClaimDataSet(Data(), Player()));
    Files expected;
    std::vector<std::function<bool()>> jobs;
    for (int job = 0; job < 4; ++job) {
        for (int i = 0; i < 25; ++i)
            expected["Maps/Job" + std::to_string(job) + "/" + std::to_string(i) + ".BFD"] = std::to_string(job * i);
        jobs.push_back([this, job] {
            bool ok = true;
            for (int i = 0; i < 25; ++i) {
                const std::string path = "Maps/Job" + std::to_string(job) + "/" + std::to_string(i) + ".BFD";
                dir.WriteFile("data/" + path, std::to_string(job * i));
                ok = datagen::RecordWrittenFile(Data() + "/" + path) && ok;
            }
            return ok;
        });
    }
    ASSERT_TRUE(datagen::RunJobs(jobs, 4));
    ASSERT_TRUE(datagen::FinishDataSet(true));
    EXPECT_EQ(dir.ReadFile("data/stock-files.txt"), ListOf(expected));
}

// A run that dies leaves the data set without a stock list (the game
// copies nothing from it meanwhile) and with its record; the next run
// knows the files it wrote as the generator's and moves what it set aside.
// A run that failed keeps what it set aside for a run that writes
// everything.
TEST_F(DataSetClaim, ARunThatDiedIsTakenUpByTheNext)
{
    Put({{"Maps/Red Mesa.BFD", "edited mesa"}});
    dir.WriteFile("data/stock-files.txt", ListOf({{"Maps/Red Mesa.BFD", "stock mesa"}}));
    ASSERT_TRUE(datagen::ClaimDataSet(Data(), Player()));
    dir.WriteFile("data/Maps/Dust Bowl.BFD", "dust of the first run");
    ASSERT_TRUE(datagen::RecordWrittenFile(Data() + "/Maps/Dust Bowl.BFD"));
    // It dies here.
    EXPECT_FALSE(fs::exists(dir.Join("data/stock-files.txt")));
    EXPECT_FALSE(CopyOlderPlayerFiles(Data(), Player()).lookedThrough);
    EXPECT_FALSE(fs::exists(Player()));

    const Files run = {{"Maps/Dust Bowl.BFD", "dust"}, {"Maps/Red Mesa.BFD", "stock mesa"}};
    EXPECT_FALSE(Run(run, false));
    EXPECT_NE(err.find("stay in " + Data() + "/set-aside until a run writes the data set whole"), std::string::npos)
        << err;
    EXPECT_EQ(dir.ReadFile("data/stock-files.txt"), ListOf(run));
    EXPECT_FALSE(fs::exists(Player()));
    ASSERT_TRUE(Run(run)) << err;
    EXPECT_EQ(Contents("player"), (Files{{"Maps/Red Mesa.BFD", "edited mesa"}}));
    EXPECT_FALSE(fs::exists(dir.Join("data/set-aside")));
    EXPECT_EQ(dir.ReadFile("data/Maps/Dust Bowl.BFD"), "dust");
}

// What cannot be done is said in one line; nothing is lost, and the next
// run goes on where it stopped.
TEST_F(DataSetClaim, WhatCannotBeDoneIsRefusedAndLosesNothing)
{
    Put({{"Maps/Red Mesa.BFD", "edited mesa"}, {"Units/Biker/Hog.UNV", "my hog"}});
    const Files run = {{"Maps/Red Mesa.BFD", "stock mesa"}};

    // The player's folder is the data set, or in its player-file folders.
    for (const std::string& player : {Data() + "/", Data() + "/players/mine"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(datagen::ClaimDataSet(Data(), player));
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "gvdatagen: " + Data() +
                           " holds files it did not write (Maps/Red Mesa.BFD and more), which would go to the "
                           "player's folder, but that is the data set or lies in these folders of it: nothing was "
                           "changed; set GRIMVAST_PLAYER_DIR to a folder of its own\n");
        EXPECT_EQ(Contents("data"), (Files{{"Maps/Red Mesa.BFD", "edited mesa"}, {"Units/Biker/Hog.UNV", "my hog"}}));
    }

    // Nowhere to set them aside.
    dir.WriteFile("data/set-aside", "a file where the folder belongs");
    EXPECT_FALSE(Run(run));
    EXPECT_NE(err.find("gvdatagen: " + Data() + "/Maps/Red Mesa.BFD is not the generator's and cannot be set aside ("),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(dir.ReadFile("data/Maps/Red Mesa.BFD"), "edited mesa");
    fs::remove(dir.Join("data/set-aside"));

    // A file where the player's folder needs one: the design stays set
    // aside and the run fails; the next run moves it.
    dir.WriteFile("player/Units", "a file where the folder belongs");
    EXPECT_FALSE(Run(run));
    EXPECT_NE(err.find("gvdatagen: Units/Biker/Hog.UNV, which it did not write, cannot be moved to " + Player() +
                       "/Units/Biker/Hog.UNV ("),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(dir.ReadFile("data/set-aside/1/Units/Biker/Hog.UNV"), "my hog");
    EXPECT_EQ(dir.ReadFile("player/Maps/Red Mesa.BFD"), "edited mesa");
    fs::remove(dir.Join("player/Units"));
    ASSERT_TRUE(Run(run)) << err;
    EXPECT_EQ(Contents("player"), (Files{{"Maps/Red Mesa.BFD", "edited mesa"}, {"Units/Biker/Hog.UNV", "my hog"}}));
    EXPECT_FALSE(fs::exists(dir.Join("data/set-aside")));

    // A fresh data set needs no player's folder at all.
    TempDir fresh;
    EXPECT_TRUE(datagen::ClaimDataSet(fresh.Join("data"), fresh.Join("data")));
    EXPECT_TRUE(datagen::FinishDataSet(true));
    EXPECT_EQ(fresh.ReadFile("data/stock-files.txt"), "grimvast stock files 1\n");
}

}  // namespace
