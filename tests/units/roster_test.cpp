// The roster of recent players: entering and refreshing players, the full
// roster, the file read at start-up and written at exit; rank titles and
// faction names.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/datafile.h"
#include "platform/msgbox.h"
#include "player_fixture.h"
#include "shell/frame_services.h"
#include "support/archive_bytes.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

CPlayer Named(const std::string& name, int32_t score = 0, uint32_t flags = 0)
{
    CPlayer p;
    p.SetName(name);
    p.score = score;
    p.flags = flags;
    // Add turns away computer players, so without this line the records made here would not enter
    // the roster.
    p.controller = kControllerHuman;
    return p;
}

std::string NumberedName(int i)
{
    // Starting from 100 gives the numbers three digits, so alphabetical order and numerical order
    // agree.
    return "Player" + std::to_string(100 + i);
}

std::vector<std::string> RosterNames()
{
    // Entries are numbered from 1 to 25. Empty names are trimmed from the end alone, so a gap
    // between two players stays in the list as an empty string and fails the comparison.
    std::vector<std::string> names;
    for (int i = 1; i <= 25; ++i)
        names.push_back(g_playerRoster.Entry(i).GetName());
    while (!names.empty() && names.back().empty())
        names.pop_back();
    return names;
}

class RosterTest : public PlayerTest {
protected:
    void FillRoster(uint32_t flags = 0)
    {
        // Add returns the number of the entry used, so an empty roster must hand out 1 to 25 in
        // turn. An ASSERT that fails here leaves this helper but not the test that called it.
        for (int i = 1; i <= 25; ++i)
            ASSERT_EQ(g_playerRoster.Add(Named(NumberedName(i), i, flags)), i);
    }
    std::string RosterFile() const { return dir.Join("data/players/recent.dta"); }

    HeadlessPlatform platform;
    TempDir dir;
};

}  // namespace

TEST_F(RosterTest, TwentySixthPlayerDropsTheOldest)
{
    FillRoster();
    // Entry 1 is dropped and the others move up one place, so Player125 goes from 25 to 24, index
    // 23 in the list, and the newcomer takes 25.
    EXPECT_EQ(g_playerRoster.Add(Named("Newcomer")), 25);
    const std::vector<std::string> names = RosterNames();
    ASSERT_EQ(names.size(), 25u);
    EXPECT_EQ(names.front(), NumberedName(2));
    EXPECT_EQ(names[23], NumberedName(25));
    EXPECT_EQ(names.back(), "Newcomer");
    EXPECT_EQ(g_playerRoster.Find(NumberedName(1)), 0);
}

TEST_F(RosterTest, ProtectedEntriesStayWhenTheRosterIsFull)
{
    FillRoster();
    // The flags are set on the entries after filling, so the two oldest are passed over and
    // Player103 is the one to go. Player104 then moves up into entry 3.
    g_playerRoster.Entry(1).flags = kPlayerProtected;
    g_playerRoster.Entry(2).flags = kPlayerProtected;
    EXPECT_EQ(g_playerRoster.Add(Named("Newcomer")), 25);
    EXPECT_EQ(g_playerRoster.Entry(1).GetName(), NumberedName(1));
    EXPECT_EQ(g_playerRoster.Entry(2).GetName(), NumberedName(2));
    EXPECT_EQ(g_playerRoster.Entry(3).GetName(), NumberedName(4)) << "the first unprotected entry left";
    EXPECT_EQ(g_playerRoster.Entry(25).GetName(), "Newcomer");

    g_playerRoster.Clear();
    // This relies on Add keeping the protected flag. With no entry that may be dropped, the
    // newcomer is refused with 0 and the roster stays as it was.
    FillRoster(kPlayerProtected);
    EXPECT_EQ(g_playerRoster.Add(Named("Newcomer")), 0);
    EXPECT_EQ(g_playerRoster.Find("Newcomer"), 0);
    EXPECT_EQ(g_playerRoster.Entry(25).GetName(), NumberedName(25));
}

TEST_F(RosterTest, NamesMatchWithoutRegardToCase)
{
    g_playerRoster.Add(Named("Bo"));
    ASSERT_EQ(g_playerRoster.Add(Named("Ann", 5)), 2);
    EXPECT_EQ(g_playerRoster.Find("aNN"), 2);
    // A refresh takes over the new score and also the new spelling of the name, while the entry
    // number stays 2.
    EXPECT_EQ(g_playerRoster.Add(Named("ANN", 900)), 2) << "the entry is refreshed, not added again";
    EXPECT_EQ(g_playerRoster.Entry(2).score, 900);
    EXPECT_EQ(g_playerRoster.Entry(2).GetName(), "ANN");
    EXPECT_EQ(RosterNames().size(), 2u);
    EXPECT_EQ(g_playerRoster.Find(""), 0);
    EXPECT_EQ(g_playerRoster.Find("Annie"), 0);
}

TEST_F(RosterTest, WhoIsEnteredAndWhichFlagsAreKept)
{
    CPlayer bot = Named("Bot");
    bot.controller = 2;
    EXPECT_EQ(g_playerRoster.Add(bot), 0) << "computer players are not entered";
    EXPECT_EQ(g_playerRoster.Add(Named("")), 0) << "nor players without a name";

    // 0x1FF sets bits 0 to 8, and 0xC1 is what remains: bits 0, 6 and 7. Bits 1 to 5 and bit 8
    // belong to a single battle and are cleared.
    EXPECT_EQ(g_playerRoster.Add(Named("Ann", 0, 0x1FF)), 1);
    EXPECT_EQ(g_playerRoster.Entry(1).flags, 0xC1u) << "goals, marks and the result are cleared";

    // Re-entering an entry of the roster itself.
    g_playerRoster.Add(Named("Bo"));
    g_playerRoster.Add(Named("Cy"));
    g_playerRoster.Entry(2).score = 77;
    // The argument is a reference to the very entry being refreshed, so Add must not clear or move
    // that entry before it has read it.
    EXPECT_EQ(g_playerRoster.Add(g_playerRoster.Entry(2)), 2);
    EXPECT_EQ(g_playerRoster.Entry(2).score, 77);
    EXPECT_EQ(g_playerRoster.Entry(2).GetName(), "Bo");
}

// A player who quit a battle carries the score -1; the roster keeps the
// score it knew (0 for a newcomer), so the next battle still shows one.
TEST_F(RosterTest, AQuittersScoreIsNotStored)
{
    g_playerRoster.Add(Named("Veteran", 4200));
    const int veteran = g_playerRoster.Add(Named("Veteran", -1));
    const int newcomer = g_playerRoster.Add(Named("Newcomer", -1));
    EXPECT_EQ(g_playerRoster.Entry(veteran).score, 4200);
    EXPECT_EQ(g_playerRoster.Entry(newcomer).score, 0);
    g_playerRoster.Add(Named("Veteran", 5000));
    EXPECT_EQ(g_playerRoster.Entry(veteran).score, 5000);
}

TEST_F(RosterTest, SaveAndLoadComeBackInAlphabeticalOrder)
{
    // No file exists yet, so the roster starts with the callsign alone, in red. Loading also fixes
    // the folder that Save writes to later.
    g_playerRoster.Load(dir.Join("data"), "Zed");
    EXPECT_TRUE(g_playerRoster.IsLoaded());
    ASSERT_EQ(RosterNames(), std::vector<std::string>{"Zed"});
    EXPECT_EQ(g_playerRoster.Entry(1).color, MakePixel16(255, 0, 0));

    CPlayer bo = Sample("Bo");
    bo.flags = kPlayerProtected;
    g_playerRoster.Add(bo);
    g_playerRoster.Add(Named("carl", 3000));
    g_playerRoster.Add(Named("Ann", 1500));
    ASSERT_TRUE(g_playerRoster.Save());
    EXPECT_TRUE(std::filesystem::exists(RosterFile()));

    g_playerRoster.Clear();
    // The callsign matches the stored player without regard to case, so no second entry appears
    // and the file's spelling Zed stays. Sorting ignores case as well: by plain character codes,
    // carl would come after Zed.
    g_playerRoster.Load(dir.Join("data"), "ZED");
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Ann", "Bo", "carl", "Zed"}));
    CPlayer want = Sample("Bo");
    want.flags = kPlayerProtected;
    // The loaded value is copied into the expected record, which takes this clock-dependent field
    // out of the comparison.
    want.last_think = g_playerRoster.Entry(2).last_think;   // kept relative to the clock
    ExpectSameRecord(g_playerRoster.Entry(2), want);
    EXPECT_EQ(g_playerRoster.Entry(1).score, 1500);
}

TEST_F(RosterTest, SaveReplacesTheOldFileAndStopsAtTheFirstFreeEntry)
{
    g_playerRoster.Load(dir.Join("data"), "");
    EXPECT_TRUE(RosterNames().empty()) << "no callsign, no entry";
    for (const char* name : {"Ann", "Bo", "Cy", "Di"})
        g_playerRoster.Add(Named(name));
    ASSERT_TRUE(g_playerRoster.Save());

    // An empty name marks a free entry, and saving stops there. Di in entry 4 is therefore not
    // written, although the entry is still filled in memory.
    g_playerRoster.Entry(3).SetName("");
    ASSERT_TRUE(g_playerRoster.Save());
    g_playerRoster.Load(dir.Join("data"), "");
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Ann", "Bo"}));

    // Nothing but the roster is left in its folder.
    std::vector<std::string> files;
    // Save writes recent.dta.new first, so a listing with the one name shows that the working file
    // was moved into place and not left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.Join("data/players")))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"recent.dta"});
}

TEST_F(RosterTest, FailedSaveLeavesTheOldRosterWhole)
{
    g_playerRoster.Load(dir.Join("data"), "Ann");
    g_playerRoster.Add(Named("Bo"));
    ASSERT_TRUE(g_playerRoster.Save());
    const std::string before = dir.ReadFile("data/players/recent.dta");

    // The new file cannot be made: a folder stands where it would go.
    std::filesystem::create_directories(dir.Join("data/players/recent.dta.new"));
    g_playerRoster.Add(Named("Cy"));
    plat::ClearMessageBoxLog();
    EXPECT_FALSE(g_playerRoster.Save());
    EXPECT_EQ(dir.ReadFile("data/players/recent.dta"), before);
    // Loading again drops Cy, who was known in memory alone, and shows that the file on disk is
    // still a readable roster and not just the same bytes.
    g_playerRoster.Load(dir.Join("data"), "");
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Ann", "Bo"}));
}

TEST_F(RosterTest, SaveWithoutALoadedRosterWritesNothing)
{
    g_playerRoster.Add(Named("Ann"));
    // Before a Load there is no known file to write to, so Save fails even with an entry present.
    // An empty directory leaves the roster in that same state.
    EXPECT_FALSE(g_playerRoster.Save());
    g_playerRoster.Load("", "Ann");
    EXPECT_FALSE(g_playerRoster.IsLoaded());
    EXPECT_FALSE(g_playerRoster.Save());
}

TEST_F(RosterTest, UnreadableEntriesLeaveNoGap)
{
    const std::filesystem::path players = dir.Join("data/players");
    std::filesystem::create_directories(players);
    {
        Datafile file;
        ASSERT_GE(file.Open((players / "recent.dta").string(), "w+b"), 0);
        for (const char* name : {"Amy", "Cy", "Eve"}) {
            const std::vector<uint8_t> bytes = StoreBytes(Named(name));
            file.AddData(name, 1, static_cast<int>(bytes.size()), bytes.data(), 0, 0);
        }
        // Three bytes are too few for a record, the next entry holds a record with no name, and
        // the last repeats Amy in capitals with score 99. Players are matched by the name inside
        // the record, not by the entry's key, so Zz counts as a second Amy.
        const uint8_t shortRecord[] = {1, 2, 3};
        file.AddData("Bad", 0, sizeof shortRecord, shortRecord, 0, 0);
        const std::vector<uint8_t> nameless = StoreBytes(Named(""));
        file.AddData("Dup", 0, static_cast<int>(nameless.size()), nameless.data(), 0, 0);
        const std::vector<uint8_t> again = StoreBytes(Named("AMY", 99));
        file.AddData("Zz", 0, static_cast<int>(again.size()), again.data(), 0, 0);
        file.Close(1);
    }
    g_playerRoster.Load(dir.Join("data"), "Cy");
    EXPECT_EQ(RosterNames(), (std::vector<std::string>{"Amy", "Cy", "Eve"}));
    EXPECT_EQ(g_playerRoster.Entry(1).score, 0) << "the first of two entries of one name is kept";
}

TEST_F(RosterTest, CorruptFileGivesAnEmptyRosterWithTheCallsign)
{
    dir.WriteFile("data/players/recent.dta", std::string("not a roster at all"));
    plat::ClearMessageBoxLog();
    // An unreadable file is treated like a missing one: the callsign is entered and the roster
    // counts as loaded, unlike after an empty directory.
    g_playerRoster.Load(dir.Join("data"), "Zed");
    EXPECT_EQ(RosterNames(), std::vector<std::string>{"Zed"});
    EXPECT_TRUE(g_playerRoster.IsLoaded());
}

TEST_F(RosterTest, RankTitlesByScore)
{
    struct Case {
        int32_t score;
        int rank;
        const char* title;
    };
    // A title starts one point above a round number, so 1000 is still rank 0 and 1001 is rank 1.
    // Negative scores stay at rank 0, and from 500001 up the rank remains 9.
    const Case cases[] = {
        {-50, 0, "Rookie"},        {0, 0, "Rookie"},         {1000, 0, "Rookie"},
        {1001, 1, "Warrior"},      {2001, 2, "Tough"},       {5001, 3, "Nasty"},
        {15001, 4, "Fearsum"},     {30001, 5, "Inspired"},   {75001, 6, "Thunderous"},
        {125001, 7, "Master"},     {250001, 8, "Lord"},      {500000, 8, "Lord"},
        {500001, 9, "Unbelievable"}, {2000000000, 9, "Unbelievable"},
    };
    for (const Case& c : cases) {
        CPlayer p;
        p.score = c.score;
        EXPECT_EQ(p.GetRankIndex(), c.rank) << c.score;
        EXPECT_EQ(p.GetRankTitle(), c.title) << c.score;
    }
}

TEST_F(RosterTest, FactionNames)
{
    const char* const want[] = {"General", "Enforcer", "Biker", "Death Cult", "Cyborg", "Amazon", "Trailer Trash"};
    // The position in this table is the faction number kept in player records, so reordering the
    // names would change the faction shown for stored players.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g_factionNames[i], want[i]) << i;
}

// Display set-up reads the roster from the application's data directory.
TEST_F(RosterTest, DisplaySetUpReadsTheRosterOfTheDataDirectory)
{
    CGameApp app;
    // LoadRoster takes no path, so the directory has to be set on the application first. The
    // roster is then looked for under its data folder.
    app.SetProgramDir(dir.Join("prog"));
    g_callsign = "Zed";
    MakeDefaultFrameServices()->LoadRoster();
    // The callsign is a global, so it is emptied before the checks and does not reach later tests.
    g_callsign.clear();
    // The path is compared as text and uses backslashes, while the check below finds the same file
    // through forward slashes.
    EXPECT_EQ(g_playerRoster.Path(), dir.Join("prog") + "\\data\\players\\recent.dta");
    EXPECT_EQ(RosterNames(), std::vector<std::string>{"Zed"});
    EXPECT_TRUE(app.Services().SaveRoster());
    EXPECT_TRUE(std::filesystem::exists(dir.Join("prog/data/players/recent.dta")));
}
