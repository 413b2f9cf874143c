#include "shell/game_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "battlefield/map.h"
#include "effects/effect.h"
#include "engine/archive.h"
#include "engine/datafile.h"
#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "support/ascii_map.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "support/vehicle_fixture.h"
#include "support/warrior_fixture.h"
#include "units/player.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/unit_table.h"

namespace {

EffectClock g_clock{1000, 0.001f};
EffectClock Clock() { return g_clock; }

class GameDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseHeadlessPlatform();
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        SetEffectClockProvider(&Clock);
        g_archiveVersion = 1;
        g_gameDoc.ResetForNewGame();
        g_gameDoc.author.clear();
    }
    void TearDown() override
    {
        g_gameDoc.ResetForNewGame();
        SetEffectClockProvider(nullptr);
        g_archiveVersion = 1;
    }

    // A battle with terrain, players, units and effects in flight, one of
    // them riding on a unit.
    static void Populate()
    {
        LoadAsciiMap(R"(
            ..........
            ..#####...
            ..#...#~~.
            ..#.A.#~~.
            ......T...
            ...B......
        )");
        g_gameDoc.name = "DESERT";
        g_gameDoc.briefing = "Hold the ridge.";
        g_gameDoc.author = "Field office";
        g_gameDoc.timeLimit = 600000;
        g_gameDoc.startingCredits = 20000;
        g_gameDoc.income = 40;
        g_gameDoc.flags = kDocSettingsStored | kDocComputerPlayers | kDocShroud;
        g_gameDoc.speed = 5;
        g_gameDoc.turn = 17;
        g_gameDoc.players = 3;
        SetBattlePlayerCount(3);
        g_localPlayer = 2;
        for (int p = 1; p <= 3; ++p) {
            CPlayer& pl = GetPlayer(p);
            pl.SetName("P" + std::to_string(p));
            pl.credits = 1000 * p;
            pl.controller = p == 3 ? 2 : 1;
            pl.score = 10 * p;
        }
        auto unit = [](int id, int x, int y, int player) {
            auto* u = new CUnit;
            u->health_max = u->health_curr = 80;
            u->footprint = 6;
            u->move_mode = MOVE_FOOT;
            u->player_id = static_cast<uint8_t>(player);
            u->dest = MapPoint{-2, 9};
            g_unitTable.PutUnitAt(id, u);
            u->SetPos(x, y);
            return u;
        };
        unit(5, 4 * 32 + 16, 3 * 32 + 16, 1);
        unit(9, 3 * 32 + 16, 5 * 32 + 16, 2);
        g_randomSeed = 21;
        g_effectList.Launch(new CEffect, 16, 16, 200, 150, 5, 3, 0, 5, 0, 0, -1, 0, 0, 0, 8, 60, 4000,
                            0, 10, 0, 0, 0);
        const int rider = g_effectList.Launch(new CEffect, 4 * 32 + 16, 3 * 32 + 16, 4 * 32 + 16,
                                              3 * 32 + 16, 5, 7, 0, 5, EFFECT_BOUND, 0, -1, 0, 0, 0, 8, 0,
                                              9000, 0, 0, 0, 0, 0);
        g_effectList.slots[rider]->SetPosition(-2, 5);
        // As a loaded battle stands: the view's scroll brought within the field.
        g_map.ReapplyScroll();
    }
};

TEST_F(GameDocTest, SaveLoadSaveGivesTheSameBytes)
{
    Populate();
    TempDir dir;
    const std::string path = dir.Join("Maps/Desert");
    ASSERT_EQ(g_gameDoc.SaveBattlefield(path, "desert"), 1) << g_gameDoc.LastError();
    std::vector<uint8_t> first;
    ASSERT_TRUE(plat::ReadWholeFile(path + ".BFD", first));
    const std::vector<uint8_t> image = g_gameDoc.StoreImage();

    g_gameDoc.ResetForNewGame();
    ASSERT_EQ(g_map.GetWidth(), 0);
    ASSERT_EQ(g_gameDoc.LoadBattlefield(path, "desert"), 1) << g_gameDoc.LastError();
    EXPECT_EQ(g_gameDoc.name, "DESERT");
    EXPECT_EQ(g_gameDoc.briefing, "Hold the ridge.");
    EXPECT_EQ(g_gameDoc.turn, 17);
    EXPECT_EQ(g_localPlayer, 2);
    EXPECT_EQ(g_map.GetWidth(), 10);
    EXPECT_EQ(GetPlayer(2).credits, 2000);
    ASSERT_NE(g_unitTable.GetSlot(5), nullptr);
    EXPECT_EQ(g_map.GetGroundUnit(4, 3), 5);
    EXPECT_EQ(g_unitTable.GetSlot(9)->dest.x, -2);
    EXPECT_EQ(g_unitTable.GetSlot(9)->dest.y, 9);
    // The effect riding on unit 5 rides on it again.
    int riders = 0;
    for (CEffect* e : g_effectList.slots)
        if (e && e->x == -2 && e->y == 5) ++riders;
    EXPECT_EQ(riders, 1);

    {
        const auto again = g_gameDoc.StoreImage();
        size_t at = 0;
        while (at < again.size() && at < image.size() && again[at] == image[at]) ++at;
        EXPECT_EQ(again.size(), image.size());
        EXPECT_EQ(at, image.size()) << "first difference at byte " << at;
    }
    ASSERT_EQ(g_gameDoc.SaveBattlefield(path, "desert"), 1) << g_gameDoc.LastError();
    std::vector<uint8_t> second;
    ASSERT_TRUE(plat::ReadWholeFile(path + ".BFD", second));
    EXPECT_EQ(second, first);
    EXPECT_FALSE(plat::FileExists(path + ".BFD.new"));

    if (const char* out = std::getenv("GRIMVAST_WRITE_DOC_CORPUS")) {
        std::ofstream(std::string(out) + "/battle_file/populated.img", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        const auto msg = g_gameDoc.MakeGameStateMessage();
        std::ofstream(std::string(out) + "/game_state/populated.msg", std::ios::binary)
            .write(reinterpret_cast<const char*>(msg.data()), static_cast<std::streamsize>(msg.size()));
    }
}

// A full disk (the new file's writes go to /dev/full) fails the save with a
// reason; the old file with its other battle is unchanged, and a file of the
// user's named like a temporary file is left alone.
TEST_F(GameDocTest, SavingToAFullDiskFailsAndKeepsTheOldFile)
{
    Populate();
    TempDir dir;
    const std::string path = dir.Join("Maps/Full");
    ASSERT_EQ(g_gameDoc.SaveBattlefield(path, "first"), 1) << g_gameDoc.LastError();
    ASSERT_EQ(g_gameDoc.SaveBattlefield(path, "second"), 1) << g_gameDoc.LastError();
    dir.WriteFile("Maps/Full.BFD.new", std::string("mine"));
    std::vector<uint8_t> before;
    ASSERT_TRUE(plat::ReadWholeFile(path + ".BFD", before));

    plat::RedirectFilesBesideForTests("/dev/full");
    EXPECT_EQ(g_gameDoc.SaveBattlefield(path, "second"), 0);
    plat::RedirectFilesBesideForTests(nullptr);
    EXPECT_NE(g_gameDoc.LastError().find("cannot be written"), std::string::npos) << g_gameDoc.LastError();
    std::vector<uint8_t> after;
    ASSERT_TRUE(plat::ReadWholeFile(path + ".BFD", after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(dir.ReadFile("Maps/Full.BFD.new"), "mine");
    const std::filesystem::directory_iterator maps(dir.Join("Maps"));
    EXPECT_EQ(std::distance(begin(maps), end(maps)), 2);
    EXPECT_EQ(g_gameDoc.LoadBattlefield(path, "first"), 1) << g_gameDoc.LastError();
}

// An effect in flight between two pixels and a fire part-way between two
// of its area passes come back exactly as they were: the exact position is
// not rounded to the pixel, and the fire's next pass falls when it would
// have, not 500 ms after the load.
TEST_F(GameDocTest, AnEffectInFlightAndABurningFireGoOnAsTheyWere)
{
    Populate();
    const int fire = g_effectList.Launch(new CEffect, 7 * 32 + 16, 4 * 32 + 16, 7 * 32 + 16, 4 * 32 + 16, 5, 9, 0, 0,
                                         EFFECT_PERIODIC, 8, -1, 0, 0, 0, 12, 0, 60000, 0, 0, 0, 6, 0);
    ASSERT_GT(fire, 0);
    for (int t = 1020; t <= 1700; t += 20) {
        g_clock.gameTime = t;
        g_effectList.UpdateAll(t);
    }
    const CEffect* flying = g_effectList.Find(1);
    const CEffect* burning = g_effectList.Find(fire);
    ASSERT_TRUE(flying && burning);
    ASSERT_NE(flying->fx, static_cast<float>(flying->x)) << "the shot should stand between two pixels";
    ASSERT_NE(burning->tick_time, burning->step_time) << "the fire should be between two passes";
    struct Kept {
        float fx, fy;
        int x, y, start, step, end, tick;
        int8_t climb;
    };
    const auto keep = [](const CEffect& e) {
        return Kept{e.fx, e.fy, e.x, e.y, e.start_time, e.step_time, e.end_time, e.tick_time, e.climb};
    };
    const Kept before[2] = {keep(*flying), keep(*burning)};
    const auto image = g_gameDoc.StoreImage();

    ASSERT_TRUE(g_gameDoc.LoadImage(image.data(), image.size())) << g_gameDoc.LastError();
    const int slots[2] = {1, fire};
    for (int i = 0; i < 2; ++i) {
        const CEffect* e = g_effectList.Find(slots[i]);
        ASSERT_NE(e, nullptr);
        const Kept& b = before[i];
        EXPECT_EQ(e->fx, b.fx) << "slot " << slots[i];
        EXPECT_EQ(e->fy, b.fy) << "slot " << slots[i];
        EXPECT_EQ(e->x, b.x);
        EXPECT_EQ(e->y, b.y);
        EXPECT_EQ(e->start_time, b.start);
        EXPECT_EQ(e->step_time, b.step);
        EXPECT_EQ(e->end_time, b.end);
        // Only a periodic effect reads the time of its last area pass.
        if (e->flags & EFFECT_PERIODIC) {
            EXPECT_EQ(e->tick_time, b.tick) << "slot " << slots[i];
        }
        EXPECT_EQ(e->climb, b.climb);
    }
    EXPECT_EQ(g_gameDoc.StoreImage(), image);
}

// The periodic pass's gap rides in the bits of the stored climb word above
// the climb byte that loading reads; a plain record (no gap, a negative
// climb sign-extended) reads as before: the pass is due 500 ms after the
// last step.
TEST_F(GameDocTest, TheStoredClimbWordCarriesOnlyAFiresGap)
{
    LoadAsciiMap("....\n....\n");
    const struct {
        uint16_t flags;
        int8_t climb;
        int gap;
        uint32_t word;
    } cases[] = {
        {EFFECT_PERIODIC, 0, 120, 0x00007800u},
        {EFFECT_PERIODIC, -3, 40, 0x000028FDu},
        {EFFECT_PERIODIC, -3, 0, 0xFFFFFFFDu},
        {0, -3, 120, 0xFFFFFFFDu},
        {EFFECT_LOB, 12, 0, 0x0000000Cu},
    };
    for (const auto& c : cases) {
        CEffect e;
        e.flags = c.flags;
        e.climb = c.climb;
        e.start_time = 500;
        e.step_time = 900;
        e.tick_time = 900 - c.gap;
        e.fx = 40.0f;
        e.fy = 20.0f;
        CMemFile file(64);
        {
            CArchive ar(&file, CArchive::store);
            e.Serialize(ar);
        }
        const uint8_t* b = file.GetBuffer();
        // id, three times, fx, fy, target, speed, the six bytes after flags,
        // two colours, sound and altitude come before the climb word.
        const size_t at = 4 + 12 + 8 + 8 + 4 + 2 + 5 + 8 + 4;
        ASSERT_GE(file.GetLength(), at + 4);
        const uint32_t word = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
        EXPECT_EQ(word, c.word) << "flags " << c.flags << " climb " << int{c.climb} << " gap " << c.gap;
        file.Seek(0);
        CEffect back;
        {
            CArchive ar(&file, CArchive::load);
            back.Serialize(ar);
        }
        EXPECT_EQ(back.climb, c.climb);
        EXPECT_EQ(back.tick_time, (c.flags & EFFECT_PERIODIC) ? 900 - c.gap : 900);
    }
}

// The image's fixed fields, typed from the stored layout.
TEST_F(GameDocTest, ImageStartsWithTheDocumentFieldsInOrder)
{
    g_gameDoc.briefing = "B";
    g_gameDoc.postText = "";
    g_gameDoc.author = "A";
    g_gameDoc.timeLimit = 0x01020304;
    g_gameDoc.startingCredits = 50000;
    g_gameDoc.income = 7;
    g_gameDoc.flags = 0x0013;
    g_gameDoc.speed = 6;
    g_gameDoc.turn = 200;
    g_gameDoc.players = 4;
    g_gameDoc.name = "N";
    g_localPlayer = 3;
    const auto img = g_gameDoc.StoreImage();
    const std::vector<uint8_t> head{
        1, 0, 0, 0,                // archive version
        3, 0, 0, 0,                // local player
        1, 'B', 0, 1, 'A',         // briefing, post-game text, author
        0, 0, 0, 0,                // start time (not started)
        4, 3, 2, 1,                // time limit
        0x50, 0xC3, 0, 0,          // starting credits
        7, 0, 0x13, 0, 6, 0, 200, 0,   // income, flags, speed, turn
        0, 0, 0, 0,                // steps left
        0x88, 0x13, 0, 0,          // reserved 1 (5000)
        0, 0, 0, 0, 0, 0, 0, 0,    // shade level, reserved 2
        4, 0, 0, 0,                // players
        1, 'N'};                   // name
    ASSERT_GE(img.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + static_cast<long>(head.size())), head);
}

// The battle's start time is stored relative to the game clock and comes
// back relative to the clock of the loading machine, which a load first
// lifts to its floor when it has not run that long.  A battle saved in the
// very step its clock started is stored as 1 (0 would read as not started)
// and comes back started at the loading clock.
TEST_F(GameDocTest, StartTimeTravelsAsAnOffsetFromTheGameClock)
{
    CMainFrame frame;
    const struct {
        int clockAtSave, start, clockAtLoad;
        int32_t stored;
        int loaded;   // start time after the load minus the loading clock; 0 with stored 0: not started
    } cases[] = {
        {10000, 12345, 50000, 2345, 2345},
        {10000, 4000, 3000, -6000, -6000},   // started before the clock
        {10000, 0, 50000, 0, 0},             // not started: stays 0
        {10000, 12345, CMainFrame::kLoadedClockFloor + 7, 2345, 2345},
        {10000, 10000, 50000, 1, 0},         // started in the step of the save
        {10000, 9999, 50000, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Populate();
        frame.ResetGameClock();
        frame.m_gameClock = c.clockAtSave;
        g_gameDoc.briefing = g_gameDoc.postText = g_gameDoc.author = "";
        g_gameDoc.startTime = c.start;
        const auto img = g_gameDoc.StoreImage();
        // Version, local player and three empty strings come first.
        ASSERT_GT(img.size(), 15u);
        int32_t stored = 0;
        std::memcpy(&stored, img.data() + 11, 4);
        EXPECT_EQ(stored, c.stored);
        frame.ResetGameClock();
        frame.m_gameClock = c.clockAtLoad;
        ASSERT_TRUE(g_gameDoc.LoadImage(img.data(), img.size()));
        const int clock = std::max(c.clockAtLoad, CMainFrame::kLoadedClockFloor);
        EXPECT_EQ(frame.m_gameClock, clock);
        EXPECT_EQ(g_gameDoc.startTime, c.stored == 0 ? 0 : clock + c.loaded);
    }
}

TEST_F(GameDocTest, NamesResolveWhateverTheirCaseAndOneEntryIsReadByAnyName)
{
    Populate();
    TempDir dir;
    ASSERT_EQ(g_gameDoc.SaveBattlefield(dir.Join("MAPS/DESERT"), "DESERT"), 1);
    g_gameDoc.ResetForNewGame();
    EXPECT_EQ(g_gameDoc.LoadBattlefield(dir.Join("maps/desert"), "desert"), 1) << g_gameDoc.LastError();
    EXPECT_EQ(g_map.GetWidth(), 10);
    // One entry: read whatever it is called.
    g_gameDoc.ResetForNewGame();
    EXPECT_EQ(g_gameDoc.LoadBattlefield(dir.Join("Maps/Desert.bfd"), "anything"), 1);
    EXPECT_EQ(g_gameDoc.name, "ANYTHING");
    // A missing file leaves the battle as it is and says why.
    EXPECT_EQ(g_gameDoc.LoadBattlefield(dir.Join("Maps/Nowhere"), "x"), 0);
    EXPECT_NE(g_gameDoc.LastError().find("cannot be opened"), std::string::npos);
    EXPECT_EQ(g_map.GetWidth(), 10);
}

TEST_F(GameDocTest, OptionsApplyUnlessTheBattleKeepsItsOwnAndSpeedIsBounded)
{
    Populate();
    TempDir dir;
    g_options.m_gameSpeed = 3;
    g_options.m_fog = 1;
    struct Row { uint16_t flags; int16_t stored; int16_t speed; bool fog; };
    const Row rows[] = {
        {kDocSettingsStored, 9, 6, false},
        {kDocSettingsStored, 1, 2, false},
        {kDocSettingsStored, 5, 5, false},
        {0, 5, 3, true},   // a plain battlefield takes the player's options
    };
    for (const Row& r : rows) {
        Populate();
        g_gameDoc.flags = r.flags;
        g_gameDoc.speed = r.stored;
        ASSERT_EQ(g_gameDoc.SaveBattlefield(dir.Join("Maps/Opt"), "OPT"), 1);
        g_gameDoc.ResetForNewGame();
        ASSERT_EQ(g_gameDoc.LoadBattlefield(dir.Join("Maps/Opt"), "OPT"), 1);
        EXPECT_EQ(g_gameDoc.speed, r.speed) << r.flags << " " << r.stored;
        EXPECT_FLOAT_EQ(g_gameDoc.speedFactor, r.speed / 4000.0f);
        EXPECT_EQ((g_gameDoc.flags & kDocFog) != 0, r.fog);
        EXPECT_EQ(g_gameDoc.startTime, 0);   // 0 stays 0
    }
}

// A battlefield loaded with the shroud and fog options on is covered in
// the game, not only where a test supplies the settings; a saved battle
// comes back with the visibility it had, and a joining machine rebuilds it.
TEST_F(GameDocTest, LoadedBattlesAreCoveredAndSavedOnesKeepWhatWasSeen)
{
    TempDir dir;
    const int savedShroud = g_options.m_shroud, savedFog = g_options.m_fog;
    g_options.m_shroud = 1;
    g_options.m_fog = 1;
    Populate();
    g_unitTable.ClearAll();   // nobody to look around on this small field
    g_gameDoc.flags = 0;      // a plain battlefield: the options apply
    ASSERT_EQ(g_gameDoc.SaveBattlefield(dir.Join("Maps/Plain"), "PLAIN"), 1);
    g_gameDoc.ResetForNewGame();
    ASSERT_EQ(g_gameDoc.LoadBattlefield(dir.Join("Maps/Plain"), "PLAIN"), 1);
    for (MapPoint c : {MapPoint{0, 0}, MapPoint{4, 3}, MapPoint{9, 5}})
        EXPECT_EQ(g_map.GetCellFlags(c.x, c.y) & (CELL_SHROUD | CELL_FOG), CELL_SHROUD | CELL_FOG) << c.x << "," << c.y;

    // Part of it seen, then saved: the battle keeps its own settings and
    // its cells as they were.
    g_map.m_cellFlags[MapIndex(4, 3)] = 0;
    g_map.m_cellFlags[MapIndex(5, 3)] = CELL_FOG;
    g_gameDoc.flags |= kDocSettingsStored;
    ASSERT_EQ(g_gameDoc.SaveBattlefield(dir.Join("Maps/Save"), "SAVE"), 1);
    g_options.m_shroud = 0;
    g_options.m_fog = 0;
    g_gameDoc.ResetForNewGame();
    ASSERT_EQ(g_gameDoc.LoadBattlefield(dir.Join("Maps/Save"), "SAVE"), 1);
    EXPECT_EQ(g_map.GetCellFlags(0, 0) & (CELL_SHROUD | CELL_FOG), CELL_SHROUD | CELL_FOG);
    EXPECT_EQ(g_map.GetCellFlags(4, 3) & (CELL_SHROUD | CELL_FOG), 0);
    EXPECT_EQ(g_map.GetCellFlags(5, 3) & (CELL_SHROUD | CELL_FOG), CELL_FOG);

    // A joining machine rebuilds the cover from the battle's settings.
    const int mode = g_gameMode;
    g_gameMode = kModeJoin;
    g_gameDoc.ResetForNewGame();
    ASSERT_EQ(g_gameDoc.LoadBattlefield(dir.Join("Maps/Save"), "SAVE"), 1);
    EXPECT_EQ(g_map.GetCellFlags(4, 3) & (CELL_SHROUD | CELL_FOG), CELL_SHROUD | CELL_FOG);
    g_gameMode = mode;
    g_options.m_shroud = savedShroud;
    g_options.m_fog = savedFog;
}

// Every cut of a real battle image, and a few damaged ones, leave an empty
// battle rather than part of one.
// The comparison image (the battle checksum's) holds what every machine
// simulates alike: which cells this machine sees (fog, shroud) and which
// laid mines are hidden from it are its own view, kept by a save only.
TEST_F(GameDocTest, TheComparisonImageLeavesOutTheLocalView)
{
    Populate();
    const std::vector<uint8_t> compared = g_gameDoc.StoreComparisonImage();
    const std::vector<uint8_t> saved = g_gameDoc.StoreImage();
    for (const uint8_t view : {uint8_t{CELL_FOG}, uint8_t{CELL_SHROUD}, uint8_t{CELL_ITEM_HIDDEN}}) {
        g_map.m_cellFlags[MapIndex(2, 4)] ^= view;
        EXPECT_EQ(g_gameDoc.StoreComparisonImage(), compared) << "flag " << int{view};
        EXPECT_NE(g_gameDoc.StoreImage(), saved) << "flag " << int{view};
        g_map.m_cellFlags[MapIndex(2, 4)] ^= view;
    }
    g_map.m_items[MapIndex(2, 4)] ^= 1;   // the item itself is the battle's
    EXPECT_NE(g_gameDoc.StoreComparisonImage(), compared);
}

TEST_F(GameDocTest, DamagedImagesLeaveAnEmptyBattle)
{
    Populate();
    const auto image = g_gameDoc.StoreImage();
    for (size_t cut = 0; cut < image.size(); cut += std::max<size_t>(1, image.size() / 97)) {
        Populate();
        EXPECT_FALSE(g_gameDoc.LoadImage(image.data(), cut)) << cut;
        EXPECT_EQ(g_map.GetWidth(), 0) << cut;
        EXPECT_EQ(g_unitTable.GetHighestId(), 0) << cut;
        EXPECT_FALSE(g_gameDoc.LastError().empty());
    }
    auto bad = image;
    bad[4] = 9;   // local player 9
    EXPECT_FALSE(g_gameDoc.LoadImage(bad.data(), bad.size()));
    bad = image;
    bad[0] = 2;   // another archive version
    EXPECT_FALSE(g_gameDoc.LoadImage(bad.data(), bad.size()));
    EXPECT_NE(g_gameDoc.LastError().find("version"), std::string::npos);
    EXPECT_TRUE(g_gameDoc.LoadImage(image.data(), image.size()));
}

// Battles whose grid names units that are not there, or whose units stand
// at another unit without being carried: after loading, the unit planes hold
// only units standing on those cells.  Positions no battlefield has, times
// beyond any battle and a battlefield with no height are refused.
TEST_F(GameDocTest, LoadedUnitPlanesAgreeWithTheUnitsAndWildValuesAreRefused)
{
    const char* corpus = std::getenv("GRIMVAST_WRITE_DOC_CORPUS");
    auto keep = [&](const char* name, const std::vector<uint8_t>& image) {
        if (corpus)
            std::ofstream(std::string(corpus) + "/battle_file/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    };
    auto planesAgree = [] {
        for (int x = 0; x < kMapMaxCells; ++x)
            for (int y = 0; y < kMapMaxCells; ++y)
                for (int id : {g_map.GetGroundUnit(x, y), g_map.GetAirUnit(x, y)}) {
                    if (id == 0) continue;
                    const CUnit* u = g_unitTable.GetSlot(id);
                    if (!u || u->pos.x < 0 || u->IsAboard()) return false;
                    const MapRect c = g_map.ToCellRect(u->FootprintRect());
                    if (x < c.left || x > c.right || y < c.top || y > c.bottom) return false;
                }
        return true;
    };

    // Unit 9 stands at unit 5, which carries nothing, and is in the grid there.
    Populate();
    CUnit* rider = g_unitTable.GetSlot(9);
    g_map.m_groundUnits[MapIndex(4, 3)] = 9;
    g_map.m_groundUnits[MapIndex(3, 5)] = 0;
    rider->pos = MapPoint{-2, 5};
    const auto riding = g_gameDoc.StoreImage();
    keep("rider_of_no_carrier.img", riding);
    ASSERT_TRUE(g_gameDoc.LoadImage(riding.data(), riding.size())) << g_gameDoc.LastError();
    EXPECT_EQ(g_unitTable.GetSlot(9)->pos.x, -1);
    EXPECT_TRUE(planesAgree());
    ASSERT_TRUE(g_unitTable.KillUnit(9));
    for (int x = 0; x < kMapMaxCells; ++x)
        for (int y = 0; y < kMapMaxCells; ++y) ASSERT_NE(g_map.GetGroundUnit(x, y), 9);

    // Unit 9 carried aboard unit 5 (a passenger, off the grid) stays with
    // its carrier; one aboard a carrier that is itself off the map does not.
    for (const bool carrierOnMap : {true, false}) {
        SCOPED_TRACE(carrierOnMap ? "carrier on the map" : "carrier off the map");
        Populate();
        CUnit* passenger = g_unitTable.GetSlot(9);
        g_map.m_groundUnits[MapIndex(3, 5)] = 0;
        passenger->pos = MapPoint{-2, 5};
        passenger->cell = MapPoint{-1, 0};
        passenger->SetAboard(1);
        if (!carrierOnMap) {
            g_map.m_groundUnits[MapIndex(4, 3)] = 0;
            g_unitTable.GetSlot(5)->pos = g_unitTable.GetSlot(5)->cell = MapPoint{-1, 0};
        }
        const auto aboard = g_gameDoc.StoreImage();
        ASSERT_TRUE(g_gameDoc.LoadImage(aboard.data(), aboard.size())) << g_gameDoc.LastError();
        EXPECT_EQ(g_unitTable.GetSlot(9)->pos.x, carrierOnMap ? -2 : -1);
        EXPECT_EQ(g_unitTable.GetSlot(9)->pos.y, carrierOnMap ? 5 : 0);
        EXPECT_TRUE(planesAgree());
    }

    // Both planes full of units that do not exist; the real ones are kept.
    Populate();
    for (int i = 0; i < kMapPlaneSize; ++i) {
        if (!g_map.m_groundUnits[i]) g_map.m_groundUnits[i] = static_cast<uint8_t>(100 + i % 150);
        g_map.m_airUnits[i] = static_cast<uint8_t>(7);
    }
    const auto ghosts = g_gameDoc.StoreImage();
    keep("ghost_units.img", ghosts);
    ASSERT_TRUE(g_gameDoc.LoadImage(ghosts.data(), ghosts.size())) << g_gameDoc.LastError();
    EXPECT_TRUE(planesAgree());
    EXPECT_EQ(g_map.GetGroundUnit(4, 3), 5);
    EXPECT_EQ(g_map.GetGroundUnit(3, 5), 9);

    struct Wild {
        const char* name;
        std::function<void()> make;
    };
    const Wild wild[] = {
        {"unit_far_away.img", [] { g_unitTable.GetSlot(5)->fpos = MapPointF{1.6e38f, 16}; }},
        {"unit_far_below.img", [] { g_unitTable.GetSlot(9)->fpos = MapPointF{16, -3e9f}; }},
        {"time_limit_huge.img", [] { g_gameDoc.timeLimit = INT32_MAX - 5; }},
        {"time_limit_negative.img", [] { g_gameDoc.timeLimit = -1; }},
        {"start_far_off.img", [] { g_gameDoc.startTime = INT32_MAX - 3; }},
        {"no_height.img", [] { g_map.m_height = 0; }},
    };
    for (const Wild& w : wild) {
        Populate();
        w.make();
        const auto image = g_gameDoc.StoreImage();
        keep(w.name, image);
        EXPECT_FALSE(g_gameDoc.LoadImage(image.data(), image.size())) << w.name;
        EXPECT_EQ(g_map.GetWidth(), 0) << w.name;
        EXPECT_EQ(g_unitTable.GetHighestId(), 0) << w.name;
    }
}

TEST_F(GameDocTest, GameStateMessageRoundTripAndLyingLengths)
{
    Populate();
    const auto msg = g_gameDoc.MakeGameStateMessage();
    const GameMessageView v{msg.data(), msg.size()};
    ASSERT_EQ(v.Type(), kGmGameState);
    EXPECT_EQ(v.Arg1(), 0);
    EXPECT_EQ(static_cast<size_t>(v.Arg2()) + kGameMessageHeader, msg.size());
    EXPECT_LT(v.Arg2(), v.Arg3());   // packed
    g_gameDoc.ResetForNewGame();
    g_localPlayer = 6;
    ASSERT_TRUE(g_gameDoc.ReceiveGameState(msg.data(), msg.size()));
    EXPECT_EQ(g_localPlayer, 6);   // the receiver keeps its own
    EXPECT_EQ(g_map.GetWidth(), 10);

    auto put32 = [](std::vector<uint8_t>& m, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    struct Row { uint32_t packed, raw; };
    const Row rows[] = {
        {static_cast<uint32_t>(v.Arg2()) + 1, static_cast<uint32_t>(v.Arg3())},   // past the message
        {static_cast<uint32_t>(v.Arg2()), static_cast<uint32_t>(v.Arg3()) + 1},   // unpacks short
        {static_cast<uint32_t>(v.Arg2()), 0x7FFFFFFF},                             // absurd raw length
        {0xFFFFFFFF, 10},
    };
    for (const Row& r : rows) {
        auto m = msg;
        put32(m, 6, r.packed);
        put32(m, 10, r.raw);
        EXPECT_FALSE(g_gameDoc.ReceiveGameState(m.data(), m.size())) << r.packed << " " << r.raw;
    }
}

TEST_F(GameDocTest, RestartSnapshotLivesInTheUsersTemporaryDirectory)
{
    EXPECT_EQ(CGameDoc::RestartSnapshotPath().rfind(plat::TempDirectory(), 0), 0u);
    Populate();
    ASSERT_EQ(g_gameDoc.SaveRestartSnapshot(), 1);
    g_gameDoc.ResetForNewGame();
    ASSERT_EQ(g_gameDoc.LoadRestartSnapshot(), 1);
    EXPECT_EQ(g_gameDoc.name, "RESTART");
    EXPECT_EQ(g_map.GetWidth(), 10);
    plat::DeleteFile(CGameDoc::RestartSnapshotPath() + ".BFD");
}

// Warriors with their modules and routes, soft waypoints on row 0 and a
// reference to a unit of a high id among them, come back as they were.
class GameDocWarriorTest : public WarriorFixture {};

TEST_F(GameDocWarriorTest, WarriorsAndTheirWaypointsSurviveASaveAndALoad)
{
    g_gameDoc.name = "WARRIORS";
    g_gameDoc.flags |= kDocSettingsStored;
    CWarrior* a = PutWarrior(3, 1, kTestShotgun, 2, 2);
    CWarrior* b = PutWarrior(200, 2, kTestLaser, 10, 12);
    a->modules[0].time = 400;    // ready since a while
    b->modules[0].time = 1700;   // ready in 700 ms
    a->AddWaypoint(5 * 32 + 16, -(0 * 32 + 16));   // a soft point on row 0
    a->AddWaypoint(-2, 200);                        // follow unit 200
    a->AddWaypoint(20 * 32 + 16, 21 * 32 + 16);
    g_map.ReapplyScroll();   // as a loaded battle stands
    const auto image = g_gameDoc.StoreImage();
    const std::vector<uint16_t> route(std::begin(a->waypoints), std::end(a->waypoints));

    ASSERT_TRUE(g_gameDoc.LoadImage(image.data(), image.size())) << g_gameDoc.LastError();
    auto* back = dynamic_cast<CWarrior*>(g_unitTable.GetSlot(3));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(std::begin(back->waypoints), std::end(back->waypoints)), route);
    ASSERT_NE(dynamic_cast<CWarrior*>(g_unitTable.GetSlot(200)), nullptr);
    EXPECT_EQ(g_unitTable.GetSlot(200) ? static_cast<CWarrior*>(g_unitTable.GetSlot(200))->modules[0].time : 0, 1700);
    EXPECT_EQ(g_gameDoc.StoreImage(), image);
}

// Nothing a battle leaves behind in this process plays a part in the battle
// loaded after it: an item picked up by a warrior in the middle of the next
// battle is stamped with that battle's clock (as on a machine that played no
// battle before), no winner or end text is carried over, the unit a look-up
// falls back to is a new one, and no purchase of this machine is in flight.
TEST_F(GameDocWarriorTest, ABattleLoadedAfterAnotherStartsFromNothingItLeft)
{
    constexpr int kAmmo = 403;
    g_gameDoc.name = "NEXT";
    g_gameDoc.flags |= kDocSettingsStored;
    PutWarrior(3, 1, kTestShotgun, 2, 2);
    g_map.ReapplyScroll();
    const auto next = g_gameDoc.StoreImage();
    g_unitTable.ClearAll();

    // The battle before: a warrior in the field takes ammunition, the battle
    // is decided, a purchase is on its way, a stray hit lands on no unit.
    SetClock(2000);
    CWarrior* before = PutWarrior(4, 1, kTestShotgun, 5, 5);
    ASSERT_EQ(before->AddModule(kAmmo), 1);
    ASSERT_EQ(before->modules[1].time, 2000);
    g_gameDoc.winner = 1;
    g_gameDoc.endText = "P1 wins";
    g_gameDoc.lastEvaluation = 9000;
    g_unitCatalog.SetPurchaseReady(0);
    g_unitTable.GetUnit(0)->health_curr = 3;

    ASSERT_TRUE(g_gameDoc.LoadImage(next.data(), next.size())) << g_gameDoc.LastError();
    EXPECT_EQ(g_gameDoc.winner, 0);
    EXPECT_EQ(g_gameDoc.endText, "");
    EXPECT_EQ(g_gameDoc.lastEvaluation, 0);
    EXPECT_EQ(g_unitCatalog.PurchaseReady(), 1);
    EXPECT_EQ(g_unitTable.GetUnit(0)->health_curr, CUnit().health_curr);
    SetClock(7000);
    auto* w = dynamic_cast<CWarrior*>(g_unitTable.GetSlot(3));
    ASSERT_NE(w, nullptr);
    w->last_time = 7000;   // in the middle of the battle
    ASSERT_EQ(w->AddModule(kAmmo), 1);
    EXPECT_EQ(w->modules[1].time, 7000);
}

// What a warrior was in the middle of comes back from a save unchanged: the
// fraction of a pixel it had walked, an empty or overfull power pack, an
// energy weapon's rounds and the animation row; otherwise a loaded battle
// would go on differently from the one that was saved.
TEST_F(GameDocWarriorTest, AWarriorsMomentaryStateSurvivesASaveAndALoad)
{
    g_gameDoc.name = "MIDWAY";
    g_gameDoc.flags |= kDocSettingsStored;
    CWarrior* dry = PutWarrior(3, 1, kTestLaser, 2, 2, false);
    dry->power = 0;                    // ran dry: a load must not refill it
    dry->modules[0].count = 0;
    dry->fpos = MapPointF{dry->pos.x + 0.75f, dry->pos.y + 0.25f};
    CWarrior* charged = PutWarrior(4, 1, kTestLaser, 6, 6);
    charged->power = charged->power_max + 50;   // charged above the pack
    charged->animation_state = WARRIOR_ANIM_WALK;
    g_map.ReapplyScroll();   // as a loaded battle stands
    const auto image = g_gameDoc.StoreImage();

    ASSERT_TRUE(g_gameDoc.LoadImage(image.data(), image.size())) << g_gameDoc.LastError();
    auto* a = dynamic_cast<CWarrior*>(g_unitTable.GetSlot(3));
    auto* b = dynamic_cast<CWarrior*>(g_unitTable.GetSlot(4));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->power, 0);
    EXPECT_EQ(a->modules[0].count, 0);
    EXPECT_EQ(a->fpos.x, a->pos.x + 0.75f);
    EXPECT_EQ(a->fpos.y, a->pos.y + 0.25f);
    EXPECT_EQ(b->power, b->power_max + 50);
    EXPECT_EQ(b->animation_state, WARRIOR_ANIM_WALK);
    EXPECT_EQ(g_gameDoc.StoreImage(), image);
}

// A loaded warrior keeps every value it was stored with, also those its
// modules would give it afresh: a tribe-less warrior carrying a tribe's kit
// stays tribe-less, a hurt sight, a changed capacity or resistances stay.
TEST_F(GameDocWarriorTest, ALoadedWarriorKeepsWhatItsModulesWouldReDerive)
{
    g_gameDoc.name = "TRIBES";
    g_gameDoc.flags |= kDocSettingsStored;
    CWarrior* w = PutWarrior(7, 1, kTestShotgun, 3, 3);
    ASSERT_EQ(w->clan_id, 2) << "the kit gives its tribe";
    w->clan_id = 0;
    w->view_range = 3;
    w->health_max = 33;
    w->capacity_kg = 12;
    w->resist[2] = 77;
    w->weapon_range = 40;
    w->modules[0].active = 0;
    g_map.ReapplyScroll();
    const auto image = g_gameDoc.StoreImage();

    ASSERT_TRUE(g_gameDoc.LoadImage(image.data(), image.size())) << g_gameDoc.LastError();
    auto* back = dynamic_cast<CWarrior*>(g_unitTable.GetSlot(7));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->clan_id, 0);
    EXPECT_EQ(back->view_range, 3);
    EXPECT_EQ(back->health_max, 33);
    EXPECT_EQ(back->capacity_kg, 12);
    EXPECT_EQ(back->resist[2], 77);
    EXPECT_EQ(back->weapon_range, 40);
    EXPECT_EQ(back->modules[0].active, 0);
    EXPECT_EQ(g_gameDoc.StoreImage(), image);
}

// A regular armour may be fitted after the strip armour (the strip armour
// never after a regular one), so a vehicle holding both came by them in
// that order.  Rebuilt, saved in a battle and loaded, or stored as a design
// and read, it keeps both, whichever slot the regular armour took (a slot
// freed before it was fitted puts it in front of the strip armour).
class GameDocVehicleTest : public VehicleFixture<UnitHooks> {};

TEST_F(GameDocVehicleTest, StripArmourThenARegularArmourSurviveASaveAndALoad)
{
    constexpr int kStrip = 204, kPlasmet = 200, kBackup = 205;
    g_gameDoc.name = "PLATES";
    g_gameDoc.flags |= kDocSettingsStored;
    // Strip armour then Plasmet; Plasmet into the slot the backup left.
    CVehicle* behind = PutVehicle(3, 1, kTestSedan, 2, 2);
    ASSERT_EQ(behind->AddModule(kStrip), 1);
    ASSERT_EQ(behind->AddModule(kPlasmet), 1);
    CVehicle* before = PutVehicle(4, 1, kTestSedan, 6, 6);
    ASSERT_EQ(before->AddModule(kBackup), 1);
    ASSERT_EQ(before->AddModule(kStrip), 1);
    ASSERT_EQ(before->RemoveModule(1), 1);
    ASSERT_EQ(before->AddModule(kPlasmet), 1);
    const std::vector<int> slots[] = {{kTestSedan, kStrip, kPlasmet, 0, 0, 0}, {kTestSedan, kPlasmet, kStrip, 0, 0, 0}};
    auto ids = [](const CUnit* u) {
        const auto* v = dynamic_cast<const CVehicle*>(u);
        std::vector<int> out;
        if (v)
            for (const CModule& m : v->modules) out.push_back(m.id);
        return out;
    };
    for (CVehicle* v : {behind, before}) {
        v->Recalculate();
        v->health_curr = v->health_max;
    }
    EXPECT_EQ(ids(behind), slots[0]);
    EXPECT_EQ(ids(before), slots[1]);
    // In the order they were fitted: the sedan's 180 health less 20, its
    // resistances 25, 25, 20, 10 cut to 0 and then Plasmet's 15, 15, 10,
    // 10; its load 50, less 15, plus 10.
    EXPECT_EQ(behind->health_max, 160);
    EXPECT_EQ(behind->load, 45);
    EXPECT_EQ(std::vector<int>(std::begin(behind->resist), std::end(behind->resist)),
              (std::vector<int>{15, 15, 10, 10}));

    g_map.ReapplyScroll();   // as a loaded battle stands
    const auto image = g_gameDoc.StoreImage();
    ASSERT_TRUE(g_gameDoc.LoadImage(image.data(), image.size())) << g_gameDoc.LastError();
    EXPECT_EQ(ids(g_unitTable.GetSlot(3)), slots[0]);
    EXPECT_EQ(ids(g_unitTable.GetSlot(4)), slots[1]);
    const auto* loaded = dynamic_cast<const CVehicle*>(g_unitTable.GetSlot(3));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->health_max, 160);
    EXPECT_EQ(loaded->resist[0], 15);
    EXPECT_EQ(g_gameDoc.StoreImage(), image);

    for (int id : {3, 4}) {
        SCOPED_TRACE(id);
        const std::vector<uint8_t> design = StoreUnitDesign(*g_unitTable.GetSlot(id));
        std::unique_ptr<CUnit> read(ReadUnitDesign(design.data(), design.size()));
        EXPECT_EQ(ids(read.get()), slots[id - 3]);
    }
}

}  // namespace
