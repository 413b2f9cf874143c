// The campaign map screen without a window: the zone and arrow hit tables,
// the 5-second step on a clock the test sets and a generator seeded for the
// draws it needs, credit transfers, the zone buttons and quitting.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "campaign/campaign_screen.h"
#include "campaign_draws.h"
#include "campaign_fixture.h"
#include "engine/draw16.h"
#include "platform/msgbox.h"
#include "shell/main_frame.h"
#include "shell/screens.h"
#include "support/golden.h"
#include "support/test_process.h"
#include "support/ui_driver.h"

namespace {

using namespace campmap;

constexpr int kLocal = 2, kCyborgs = 3, kAmazons = 4;

class CampaignScreenTest : public CampaignFixture {
protected:
    CampaignScreenTest()
    {
        CCampaign& c = g_campaign;
        FillByHand(c, 16);
        for (CampaignZone& z : c.zones) {
            const int number = z.battlefield;
            z = CampaignZone{};
            z.battlefield = number;
        }
        c.tribeCount = 4;
        c.localSide = kLocal;
        c.difficulty = 4;
        c.pendingEvent = -1;
        c.sides[kLocal].faction = 3;
        c.sides[kLocal].controller = kControllerHuman;
        c.sides[kCyborgs].faction = 4;
        c.sides[kCyborgs].controller = 3;
        c.sides[kAmazons].faction = 5;
        c.sides[kAmazons].controller = 2;
        for (int s = 0; s < kCampaignSides; ++s) c.sides[s].current_unit = 0;
        c.CopySidesOut();
        Screens().Register(screen::kCampaignLostDialog, Recorder("lost"));
        Screens().Register(screen::kCampaignWonDialog, Recorder("won"));
        Screens().Register(screen::kCampaignEventDialog, [this](const ScreenCall&) {
            opened.push_back("event " + std::to_string(g_campaign.pendingEvent));
            g_campaign.pendingEvent = -1;
            return 1;
        });
        Screens().Register(screen::kSaveCampaignDialog, Recorder("save"));
        g_appState = kStateCampaign;
        g_gameMode = kModeCampaign;
    }
    ~CampaignScreenTest() override
    {
        for (auto name : {screen::kCampaignLostDialog, screen::kCampaignWonDialog, screen::kCampaignEventDialog,
                          screen::kSaveCampaignDialog})
            Screens().Unregister(name);
        plat::ClearMessageBoxAnswers();
        g_appState = kStateIdle;
        g_gameMode = kModeSingle;
    }

    ScreenRegistry::Function Recorder(const std::string& name)
    {
        return [this, name](const ScreenCall&) {
            opened.push_back(name + " in state " + std::to_string(g_appState));
            return 1;
        };
    }

    // The local side's zone 5 (100,000 credits) under the Cyborgs' pending
    // attack; the Cyborgs hold zone 6 with 50,000.
    static void CyborgsAttackZoneFive()
    {
        CCampaign& c = g_campaign;
        c.zones[5].owner = kLocal;
        c.zones[5].treasury = 100000;
        c.zones[5].attacker = kCyborgs;
        c.sides[kCyborgs].current_unit = 6;
        c.zones[6].owner = kCyborgs;
        c.zones[6].treasury = 50000;
    }

    // The screen entered straight from a set-up: nothing to settle.
    void Enter()
    {
        screen.EnterScreen();
        ASSERT_TRUE(screen.Entered());
    }
    void StepAfter(int ms)
    {
        now += ms;
        screen.Tick(now);
    }
    // The data set's map art for the screen, when it was generated.
    static bool UseMapArt()
    {
        const std::string data = GRIMVAST_DATA_DIR;
        if (!std::filesystem::exists(data + "/UI/cm_sml1.PCX")) return false;
        SetSkinDirectories(data, data);
        return true;
    }
    // The screen entered with the whole map in view.
    void EnterWholeView()
    {
        Enter();
        g_map.SetViewRect(MapRect{0, 0, 639, 479});
        g_map.ScrollTo(0, 0);
    }
    // The labels and the current zone's lines onto a surface.
    void WriteText(plat::Surface* s)
    {
        plat::DC* dc = nullptr;
        ASSERT_EQ(s->GetDC(&dc), plat::DD_OK);
        screen.DrawText(dc);
        s->ReleaseDC(dc);
    }

    CampaignMapScreen screen{g_campaign};
    std::vector<std::string> opened;
};

// ---------------------------------------------------------------- hit tables

TEST_F(CampaignScreenTest, ZoneUnderAPointFollowsTheScroll)
{
    struct Case {
        int zones, x, y, scrollX, scrollY, zone;
    };
    const Case cases[] = {
        // 4 x 4: zones of 160 x 120.
        {16, 0, 0, 0, 0, 0},      {16, 159, 119, 0, 0, 0},  {16, 160, 0, 0, 0, 1},  {16, 0, 120, 0, 0, 4},
        {16, 639, 479, 0, 0, 15}, {16, 330, 250, 0, 0, 10},
        // Scrolled down three cells (96 pixels): y 24 is map y 120.
        {16, 0, 23, 0, 3, 0},     {16, 0, 24, 0, 3, 4},     {16, 639, 383, 0, 3, 15},
        // Past the grid: clamped to the last zone.
        {16, 700, 479, 0, 3, 15},
        // 5 x 4: 128 x 120; 5 x 5: 128 x 96.
        {20, 128, 119, 0, 0, 1},  {20, 639, 479, 0, 0, 19}, {25, 127, 96, 0, 0, 5}, {25, 600, 470, 0, 0, 24},
        {25, 0, 0, 1, 0, 0},      {25, 100, 0, 1, 0, 1},
    };
    for (const Case& k : cases) {
        CCampaign c;
        c.zoneCount = k.zones;
        c.columns = k.zones == 16 ? 4 : 5;
        c.rows = k.zones == 25 ? 5 : 4;
        EXPECT_EQ(ZoneAt(c, k.x, k.y, k.scrollX, k.scrollY), k.zone)
            << k.zones << " zones at " << k.x << "," << k.y << " scrolled " << k.scrollX << "," << k.scrollY;
    }
}

TEST_F(CampaignScreenTest, MapOpensOnThePlayersZonesAndThePendingBattles)
{
    // A view of 12 cell rows (384 pixels above the panel) over the 480
    // pixels of the grid: scrolled 0 to 3 rows.
    struct Case {
        int zones;
        std::vector<int> own;
        int marker;   // a zone under a pending attack, -1 none
        int current, scrollY, viewRows, row;
    };
    const Case cases[] = {
        // 4 x 4, rows of 120 pixels: a zone in the bottom row needs row 3.
        {16, {0}, -1, 0, 0, 12, 0},
        {16, {13}, -1, 13, 0, 12, 3},
        {16, {9}, 12, 9, 0, 12, 3},      // the marker in the bottom row too
        {16, {9}, 1, 9, 3, 12, 0},       // a marker above: the nearest row showing both
        {16, {1, 13}, -1, 1, 2, 12, 0},  // top and bottom do not fit: the current zone
        {16, {1, 13}, -1, 13, 0, 12, 3},
        {16, {5}, -1, 5, 2, 12, 2},      // already in view: the scroll stays
        {16, {13}, -1, 13, 0, 15, 0},    // a view as high as the grid never scrolls
        // 5 x 5, rows of 96 pixels.
        {25, {20}, -1, 20, 0, 12, 3},
        {25, {10}, -1, 10, 3, 12, 3},
    };
    for (const Case& k : cases) {
        CCampaign c;
        c.zoneCount = k.zones;
        c.columns = k.zones == 16 ? 4 : 5;
        c.rows = k.zones == 25 ? 5 : 4;
        c.localSide = kLocal;
        c.currentZone = k.current;
        for (int z : k.own) c.zones[z].owner = kLocal;
        if (k.marker >= 0) {
            c.zones[k.marker].owner = kCyborgs;
            c.zones[k.marker].attacker = kAmazons;
        }
        EXPECT_EQ(OpeningScrollRow(c, k.scrollY, k.viewRows), k.row)
            << k.zones << " zones, current " << k.current << ", marker " << k.marker << ", from row " << k.scrollY;
    }

    // Entering the screen with the only own zone in the bottom row.
    CCampaign& c = g_campaign;
    c.zones[13].owner = kLocal;
    c.currentZone = 13;
    c.savedScrollY = 0;
    const int viewRows = g_map.m_viewRows;
    g_map.m_viewRows = 15;
    Enter();
    screen.Tick(now);   // the panel's clip still plays over the whole screen
    EXPECT_EQ(g_map.m_scrollY, 0);
    g_map.m_viewRows = 12;
    screen.Tick(now);   // the panel is up
    EXPECT_EQ(g_map.m_scrollY, 3);
    EXPECT_EQ(ZoneAt(c, 80, 383, g_map.m_scrollX, g_map.m_scrollY), 12);
    g_map.m_viewRows = viewRows;
}

TEST_F(CampaignScreenTest, ArrowBoxesStraddleTheEdgesAndNoneLeadsOffTheGrid)
{
    CCampaign& c = g_campaign;
    c.zones[5].owner = kLocal;
    c.currentZone = 5;   // 4 x 4: x 160..319, y 120..239, middle (240, 180)
    ASSERT_EQ(UpdateArrowFlags(c), kZoneArrowUp | kZoneArrowDown | kZoneArrowLeft | kZoneArrowRight);
    struct Case {
        int x, y, arrow;
    };
    const Case cases[] = {
        {240, 120, kUp},    {255, 97, kUp},       {225, 143, kUp},    {256, 120, -1},   {240, 144, -1},
        {240, 96, -1},      {240, 240, kDown},    {240, 263, kDown},  {240, 264, -1},   {160, 180, kLeft},
        {137, 195, kLeft},  {183, 165, kLeft},    {160, 196, -1},     {136, 180, -1},   {320, 180, kRight},
        {343, 180, kRight}, {296, 180, -1},    {240, 180, -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ArrowAt(c, 5, k.x, k.y, 0, 0), k.arrow) << k.x << "," << k.y;
    }
    // Scrolled by a cell the boxes move with the zone.
    EXPECT_EQ(ArrowAt(c, 5, 240 - 32, 120, 1, 0), kUp);
    EXPECT_EQ(ArrowAt(c, 5, 240, 120, 1, 0), -1);

    // A corner zone: arrows only into the grid.
    c.zones[0].owner = kLocal;
    c.currentZone = 0;
    EXPECT_EQ(UpdateArrowFlags(c), kZoneArrowDown | kZoneArrowRight);
    EXPECT_EQ(ArrowAt(c, 0, 80, 0, 0, 0), -1);
    EXPECT_EQ(ArrowAt(c, 0, 0, 60, 0, 0), -1);
    EXPECT_EQ(ArrowAt(c, 0, 80, 120, 0, 0), kDown);
    EXPECT_EQ(ArrowAt(c, 0, 160, 60, 0, 0), kRight);
    // Another side's zone under attack gets no arrow; an own one does.
    c.zones[1].owner = kCyborgs;
    c.zones[1].attacker = kAmazons;
    c.zones[4].owner = kLocal;
    c.zones[4].attacker = kAmazons;
    EXPECT_EQ(UpdateArrowFlags(c), kZoneArrowDown);
    // A zone the local side does not hold shows none, whatever it showed before.
    c.zones[0].owner = kCyborgs;
    EXPECT_EQ(UpdateArrowFlags(c), 0);
    EXPECT_EQ(ArrowAt(c, 0, 80, 120, 0, 0), -1);
}

// ---------------------------------------------------------------- the step

TEST_F(CampaignScreenTest, NothingHappensBeforeFiveSecondsThenIncomeFlows)
{
    CCampaign& c = g_campaign;
    c.zones[5].owner = kLocal;
    c.zones[5].treasury = 1000;
    c.zones[5].income = 700;
    c.zones[10].owner = kCyborgs;
    c.zones[10].treasury = 40000;
    c.zones[10].income = 300;
    c.zones[3].income = 50;   // nobody's zone earns too
    c.currentZone = 5;
    Enter();
    c.zones[5].flags |= kZoneEventDrawn;   // no event this visit: no draw for it
    const int32_t start = now;
    EXPECT_EQ(c.lastTick, start);
    g_randomSeed = SeedWhere([](Draws& d) { return ZoneDraws(d, 16, -1, {}); });
    const uint32_t seed = g_randomSeed;

    StepAfter(5000);
    EXPECT_EQ(c.zones[5].treasury, 1000);
    EXPECT_EQ(g_randomSeed, seed);
    EXPECT_EQ(c.lastTick, start);

    StepAfter(1);
    EXPECT_EQ(c.zones[5].treasury, 1700);
    EXPECT_EQ(c.zones[10].treasury, 40300);
    EXPECT_EQ(c.zones[3].treasury, 50);
    EXPECT_EQ(c.lastTick, start + 5001);
    for (int z = 0; z < 16; ++z) EXPECT_EQ(c.zones[z].attacker, 0) << z;
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(g_appState, kStateCampaign);

    // The next step again 5,001 ms later, not before.
    StepAfter(5000);
    EXPECT_EQ(c.zones[5].treasury, 1700);
    StepAfter(1);
    EXPECT_EQ(c.zones[5].treasury, 2400);
}

TEST_F(CampaignScreenTest, ForcedAttackIsHeldOrConquers)
{
    struct Case {
        int attack, defence, loss;
        bool conquered;
    };
    // Attack 10,000 x a + the Cyborgs' strength (two zones of 50,000: 50,000);
    // defence 10,000 x d + the treasury of 100,000.
    const Case cases[] = {{2, 3, 4, false}, {9, 1, 2, true}, {5, 0, 0, false}};
    for (const Case& k : cases) {
        CCampaign& c = g_campaign;
        for (CampaignZone& z : c.zones) z.owner = z.attacker = z.treasury = z.income = z.flags = 0;
        CyborgsAttackZoneFive();
        c.zones[10].owner = kCyborgs;
        c.zones[10].treasury = 50000;
        c.zones[15].owner = kLocal;
        c.currentZone = 15;
        dir.WriteFile("Maps/Campaign/" + g_factionNames[4] + "06.BFD", "stock for the Cyborgs");
        dir.WriteFile("Maps/Campaign/Save/Camp05.BFD", "the local side's zone");
        Enter();
        c.zones[15].flags |= kZoneEventDrawn;
        g_randomSeed = SeedWhere([&](Draws& d) { return ZoneDraws(d, 16, 5, {{10, k.attack}, {10, k.defence}, {10, k.loss}}); });
        StepAfter(5001);

        const CampaignZone& z = c.zones[5];
        EXPECT_EQ(z.owner, k.conquered ? kCyborgs : kLocal) << k.attack << " " << k.defence;
        EXPECT_EQ(z.treasury, 100000 - 10000 * k.loss);
        EXPECT_EQ(z.attacker, 0);
        EXPECT_EQ(c.sides[kCyborgs].current_unit, 0);
        // The attacker's zones paid for the attack: 50,000 / 2 each.
        EXPECT_EQ(c.zones[6].treasury, 25000);
        EXPECT_EQ(c.zones[10].treasury, 25000);
        EXPECT_EQ(ZoneFile(c, 5), k.conquered ? "stock for the Cyborgs" : "the local side's zone");
        // The grid is one screen again.
        EXPECT_EQ(g_map.m_width, 20);
        EXPECT_EQ(g_map.m_height, 15);
        EXPECT_EQ(g_appState, kStateCampaign);
    }
}

TEST_F(CampaignScreenTest, AnAttackSettledWithoutThePlayerIsToldOnTheMap)
{
    // The map's message lines, in the battle's end texts: the zone (counted
    // from 1, row by row), who won, and the credits the player lost with it
    // (shown in tens, as every campaign text shows credits).
    CMainFrame frame;
    struct Case {
        int attack, defence, loss;
        std::string lines;
    };
    const Case cases[] = {
        {2, 3, 4, "[Zone 6: Side 2 has survived.]\n[Zone 6: 4000 credits lost.]\n"},
        {5, 0, 0, "[Zone 6: Side 2 has survived.]\n[Zone 6: 0 credits lost.]\n"},
        // Taken: everything the zone held is gone.
        {9, 1, 2, "[Zone 6: Side 3 has captured or eliminated all the enemy buildings.]\n[Zone 6: 10000 credits lost.]\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        CCampaign& c = g_campaign;
        for (CampaignZone& z : c.zones) z.owner = z.attacker = z.treasury = z.income = z.flags = 0;
        CyborgsAttackZoneFive();
        c.zones[15].owner = kLocal;
        c.currentZone = 15;
        dir.WriteFile("Maps/Campaign/" + g_factionNames[4] + "06.BFD", "stock for the Cyborgs");
        dir.WriteFile("Maps/Campaign/Save/Camp05.BFD", "the local side's zone");
        Enter();
        frame.ClearMessageText();
        c.zones[15].flags |= kZoneEventDrawn;
        g_randomSeed = SeedWhere([&](Draws& d) { return ZoneDraws(d, 16, 5, {{10, k.attack}, {10, k.defence}, {10, k.loss}}); });
        StepAfter(5001);
        EXPECT_EQ(frame.m_messageText, k.lines);
    }

    // An attack settled between two other sides is not the player's news.
    CCampaign& c = g_campaign;
    for (CampaignZone& z : c.zones) z.owner = z.attacker = z.treasury = z.income = z.flags = 0;
    CyborgsAttackZoneFive();
    c.zones[5].owner = kAmazons;
    c.zones[15].owner = kLocal;
    c.currentZone = 15;
    Enter();
    frame.ClearMessageText();
    c.zones[15].flags |= kZoneEventDrawn;
    g_randomSeed = SeedWhere([&](Draws& d) { return ZoneDraws(d, 16, 5, {{10, 2}, {10, 3}, {10, 4}}); });
    StepAfter(5001);
    EXPECT_EQ(c.zones[5].attacker, 0);
    EXPECT_EQ(frame.m_messageText, "");
}

TEST_F(CampaignScreenTest, LosingTheLastZoneShowsTheLostMovieEvenWithAnEventPending)
{
    CCampaign& c = g_campaign;
    CyborgsAttackZoneFive();
    c.currentZone = 5;
    Enter();
    c.zones[5].flags |= kZoneEventDrawn;
    c.pendingEvent = 3;
    g_randomSeed = SeedWhere([](Draws& d) { return ZoneDraws(d, 16, 5, {{10, 9}, {10, 0}, {10, 1}}); });
    StepAfter(5001);
    ASSERT_EQ(c.zones[5].owner, kCyborgs);
    EXPECT_TRUE(opened.empty());   // the zone is no longer the local side's: no event dialog
    EXPECT_EQ(g_appState, kStateCampaign);

    StepAfter(5001);
    EXPECT_EQ(opened, std::vector<std::string>{"lost in state 15"});
    EXPECT_EQ(g_appState, kStateLeaveCampaign);
    EXPECT_EQ(g_gameMode, kModeSingle);
    EXPECT_FALSE(screen.Entered());
    // Left: the clock no longer steps it.
    opened.clear();
    StepAfter(6000);
    EXPECT_TRUE(opened.empty());
}

TEST_F(CampaignScreenTest, NoEnemyZoneLeftIsVictory)
{
    CCampaign& c = g_campaign;
    c.zones[5].owner = kLocal;
    c.currentZone = 5;
    Enter();
    c.zones[5].flags |= kZoneEventDrawn;
    StepAfter(5001);
    EXPECT_EQ(opened, std::vector<std::string>{"won in state 15"});
    EXPECT_EQ(g_appState, kStateLeaveCampaign);
    EXPECT_EQ(g_gameMode, kModeSingle);
}

TEST_F(CampaignScreenTest, ComputerSideStartsAnAttackFromTheFirstFreeNeighbour)
{
    struct Case {
        int cyborgsCommitted, attacker;
    };
    // Zone 5's neighbours: up 1 (nobody), down 9 (Cyborgs), left 4 (Amazons),
    // right 6 (the local side).  Down is tried before left.
    const Case cases[] = {{0, kCyborgs}, {12, kAmazons}};
    for (const Case& k : cases) {
        CCampaign& c = g_campaign;
        for (CampaignZone& z : c.zones) z.owner = z.attacker = z.flags = 0;
        c.zones[5].owner = kLocal;
        c.zones[6].owner = kLocal;
        c.zones[9].owner = kCyborgs;
        c.zones[4].owner = kAmazons;
        c.sides[kCyborgs].current_unit = k.cyborgsCommitted;
        c.sides[kAmazons].current_unit = 0;
        c.currentZone = 6;
        Enter();
        c.zones[6].flags |= kZoneEventDrawn;
        g_randomSeed = SeedWhere([](Draws& d) { return ZoneDraws(d, 16, 5, {}); });
        StepAfter(5001);
        EXPECT_EQ(c.zones[5].attacker, k.attacker);
        EXPECT_EQ(c.sides[k.attacker].current_unit, 6);
        for (int z = 0; z < 16; ++z) {
            if (z != 5) {
                EXPECT_EQ(c.zones[z].attacker, 0) << z;
            }
        }
    }
}

TEST_F(CampaignScreenTest, AnEventIsDrawnOncePerVisitAndShownInAnOwnZone)
{
    CCampaign& c = g_campaign;
    c.zones[5].owner = kLocal;
    c.zones[10].owner = kCyborgs;
    c.currentZone = 5;
    Enter();
    // Difficulty 4 and one own zone: h = 2 - 0 + 12 = 14.
    g_randomSeed = SeedWhere([](Draws& d) { return ZoneDraws(d, 16, -1, {}) && d.Next(14) == 0 && d.Next(12) == 7; });
    now += 5001;
    const int32_t stepAt = now;
    now += 40;   // the dialog took a while: the next step counts from its close
    screen.Step(stepAt);
    EXPECT_EQ(opened, std::vector<std::string>{"event 7"});
    EXPECT_NE(c.zones[5].flags & kZoneEventDrawn, 0);
    EXPECT_EQ(c.lastTick, stepAt + 40);
    // Drawn already on this visit: the next step draws none.
    opened.clear();
    g_randomSeed = SeedWhere([](Draws& d) { return ZoneDraws(d, 16, -1, {}) && d.Next(14) == 0 && d.Next(12) == 2; });
    screen.Step(now + 5001);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(c.pendingEvent, -1);
}

// An event dialog left open for 20 seconds: the 5 seconds to the next step
// count from its close, so nothing else happens while the player reads.
TEST_F(CampaignScreenTest, TheTimeAnEventDialogIsOpenDoesNotCount)
{
    CCampaign& c = g_campaign;
    c.zones[5].owner = kLocal;
    c.zones[5].income = 100;
    c.zones[10].owner = kCyborgs;
    c.currentZone = 5;
    Screens().Register(screen::kCampaignEventDialog, [this](const ScreenCall&) {
        opened.push_back("event");
        g_campaign.pendingEvent = -1;
        now += 20000;
        return 1;
    });
    Enter();
    g_randomSeed = SeedWhere([](Draws& d) { return ZoneDraws(d, 16, -1, {}) && d.Next(14) == 0; });
    StepAfter(5001);
    ASSERT_EQ(opened, std::vector<std::string>{"event"});
    const int32_t closed = now;
    EXPECT_EQ(c.lastTick, closed);
    EXPECT_EQ(c.zones[5].treasury, 100);
    // 5,000 ms after the close: no step yet; one more and it comes.
    now = closed;
    StepAfter(5000);
    EXPECT_EQ(c.zones[5].treasury, 100);
    StepAfter(1);
    EXPECT_EQ(c.zones[5].treasury, 200);
}

// g = 14 - difficulty / 2 decides when an attack starts: a draw that is 0
// for rand(g) but not for rand(g + 1) starts one in zone 5, and one that is
// 0 for rand(g - 1) but not for rand(g) starts none in zone 6.
TEST_F(CampaignScreenTest, AttackChanceFollowsTheDifficulty)
{
    struct Case {
        int difficulty, g;
    };
    const Case cases[] = {{0, 14}, {1, 14}, {4, 12}, {9, 10}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.difficulty);
        CCampaign& c = g_campaign;
        for (CampaignZone& z : c.zones) z.owner = z.attacker = z.flags = 0;
        c.difficulty = k.difficulty;
        c.zones[5].owner = kLocal;
        c.zones[6].owner = kLocal;
        c.zones[9].owner = kCyborgs;    // below zone 5
        c.zones[10].owner = kAmazons;   // below zone 6
        c.sides[kCyborgs].current_unit = c.sides[kAmazons].current_unit = 0;
        c.currentZone = 5;
        Enter();
        c.zones[5].flags |= kZoneEventDrawn;
        const int g = k.g;
        g_randomSeed = SeedWhere([g](Draws& d) {
            for (int z = 0; z < 16; ++z) {
                const uint32_t x = d.Step();
                const bool ok = z == 5   ? Draws::Of(x, g) == 0 && Draws::Of(x, g + 1) != 0
                                : z == 6 ? Draws::Of(x, g) != 0 && Draws::Of(x, g - 1) == 0
                                         : Draws::Of(x, g - 1) != 0;
                if (!ok) return false;
            }
            return true;
        });
        StepAfter(5001);
        EXPECT_EQ(c.zones[5].attacker, kCyborgs);
        EXPECT_EQ(c.zones[6].attacker, 0);
        EXPECT_EQ(c.sides[kCyborgs].current_unit, 6);
        EXPECT_EQ(c.sides[kAmazons].current_unit, 0);
    }
}

// h = difficulty / 2 - own zones / 4 + 12 decides when an event is drawn.
TEST_F(CampaignScreenTest, EventChanceFollowsTheDifficultyAndTheOwnZones)
{
    struct Case {
        int difficulty, own, h;
    };
    const Case cases[] = {{9, 1, 16}, {0, 1, 12}, {0, 8, 10}, {3, 5, 12}, {0, 15, 9}};
    for (const Case& k : cases) {
        for (const bool drawn : {true, false}) {
            SCOPED_TRACE(std::to_string(k.difficulty) + " with " + std::to_string(k.own) + (drawn ? " drawn" : " not"));
            CCampaign& c = g_campaign;
            for (CampaignZone& z : c.zones) z.owner = z.attacker = z.flags = 0;
            c.difficulty = k.difficulty;
            for (int z = 0; z < k.own; ++z) c.zones[z].owner = kLocal;
            c.zones[15].owner = kCyborgs;
            c.currentZone = 0;
            c.pendingEvent = -1;
            opened.clear();
            Enter();
            const int g = 14 - k.difficulty / 2, h = k.h;
            g_randomSeed = SeedWhere([&](Draws& d) {
                if (!ZoneDraws(d, 16, -1, {}, g)) return false;
                const uint32_t x = d.Step();
                return drawn ? Draws::Of(x, h) == 0 && Draws::Of(x, h + 1) != 0
                             : Draws::Of(x, h) != 0 && Draws::Of(x, h - 1) == 0;
            });
            StepAfter(5001);
            EXPECT_EQ(opened.size(), drawn ? 1u : 0u);
            EXPECT_EQ((c.zones[0].flags & kZoneEventDrawn) != 0, drawn);
        }
    }
}

// The local side is run by the player: however a neighbour is held, it
// never becomes a zone's attacker.
TEST_F(CampaignScreenTest, TheHumanSideNeverBecomesAnAttacker)
{
    CCampaign& c = g_campaign;
    c.zones[5].owner = kCyborgs;
    c.zones[1].owner = kLocal;     // up: tried first
    c.zones[9].owner = kAmazons;   // down
    c.currentZone = 1;
    Enter();
    c.zones[1].flags |= kZoneEventDrawn;
    g_randomSeed = SeedWhere([](Draws& d) { return ZoneDraws(d, 16, 5, {}); });
    StepAfter(5001);
    EXPECT_EQ(c.zones[5].attacker, kAmazons);
    EXPECT_EQ(c.sides[kLocal].current_unit, 0);
    EXPECT_EQ(c.sides[kAmazons].current_unit, 6);
}

// ---------------------------------------------------------------- mouse

TEST_F(CampaignScreenTest, RightClickOnAnArrowMovesUpToFiveThousandCredits)
{
    struct Case {
        int treasury, moved;
    };
    const Case cases[] = {{3000, 3000}, {12000, 5000}, {5000, 5000}, {0, 0}};
    for (const Case& k : cases) {
        CCampaign& c = g_campaign;
        c.zones[5].owner = kLocal;
        c.zones[5].treasury = k.treasury;
        c.zones[6].owner = kLocal;
        c.zones[6].treasury = 100;
        c.currentZone = 5;
        Enter();
        screen.OnRButtonDown(320, 180);   // the right arrow
        screen.OnRButtonUp(320, 180);
        EXPECT_EQ(c.zones[5].treasury, k.treasury - k.moved) << k.treasury;
        EXPECT_EQ(c.zones[6].treasury, 100 + k.moved) << k.treasury;
    }
    // Not into a zone of another side, and not without the press.
    CCampaign& c = g_campaign;
    c.zones[5].treasury = 9000;
    c.zones[6].owner = kCyborgs;
    screen.OnRButtonDown(320, 180);
    screen.OnRButtonUp(320, 180);
    c.zones[6].owner = kLocal;
    screen.OnRButtonUp(320, 180);
    EXPECT_EQ(c.zones[5].treasury, 9000);
    EXPECT_EQ(TransferCredits(c, 5, 6), 5000);
}

TEST_F(CampaignScreenTest, SelectingAZoneSetsTheZoneButtons)
{
    CCampaign& c = g_campaign;
    c.zones[5].owner = kLocal;
    c.zones[6].owner = kCyborgs;
    c.zones[15].owner = kCyborgs;
    c.zones[2].owner = kAmazons;
    c.zones[2].attacker = kCyborgs;
    c.currentZone = 5;
    Enter();
    struct Case {
        int x, y, zone;
        bool enabled;
    };
    const Case cases[] = {
        {200, 200, 5, true},    // own
        {400, 200, 6, true},    // foreign, beside an own zone
        {600, 450, 15, false},  // foreign, far away
        {400, 10, 2, false},    // beside zone 6 only, and under attack
        {100, 10, 0, false},    // nobody's, far away
        {240, 10, 1, true},     // nobody's, above an own zone
    };
    for (const Case& k : cases) {
        c.currentZone = 5;
        screen.OnLButtonDown(k.x, k.y);
        screen.OnLButtonUp(k.x, k.y);
        EXPECT_EQ(c.currentZone, k.zone);
        for (int b : {kBtnBuyTech, kBtnEnterZone})
            EXPECT_EQ(c.buttons[b].state == CTextButton::kPassive, !k.enabled) << k.zone << " button " << b;
    }
    // A disabled enter zone refuses: no battle.
    c.currentZone = 15;
    screen.UpdateZoneButtons();
    screen.RunButton(kBtnEnterZone);
    EXPECT_EQ(g_appState, kStateCampaign);
    EXPECT_FALSE(screen.BattlePending());
    // The pages: four buttons on the options page, five on the main page.
    screen.RunButton(kBtnOptions);
    for (int b = 0; b < kCampaignButtons; ++b) EXPECT_EQ(c.buttons[b].visible, b <= kBtnQuit ? 1 : 0) << b;
    screen.RunButton(kBtnMain);
    for (int b = 0; b < kCampaignButtons; ++b) EXPECT_EQ(c.buttons[b].visible, b >= kBtnOptions ? 1 : 0) << b;
    EXPECT_EQ(c.buttons[kBtnQuit].caption, "@quit");
    EXPECT_EQ(c.buttons[kBtnEnterZone].left, 225);
    EXPECT_EQ(c.buttons[kBtnEnterZone].bottom, 80);
}

TEST_F(CampaignScreenTest, QuitAsksToSaveCampaign)
{
    struct Case {
        int answer;
        std::vector<std::string> opened;
        int state, mode;
    };
    const Case cases[] = {
        {plat::IDYES, {"save in state 15"}, kStateLeaveCampaign, kModeSingle},
        {plat::IDNO, {}, kStateLeaveCampaign, kModeSingle},
        {plat::IDCANCEL, {}, kStateCampaign, kModeCampaign},
    };
    for (const Case& k : cases) {
        g_campaign.zones[5].owner = kLocal;
        g_campaign.currentZone = 5;
        g_appState = kStateCampaign;
        g_gameMode = kModeCampaign;
        opened.clear();
        plat::ClearMessageBoxLog();
        Enter();
        plat::PushMessageBoxAnswer(k.answer);
        screen.QuitCampaign();
        ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
        EXPECT_NE(plat::MessageBoxLog()[0].find("Save campaign?"), std::string::npos);
        EXPECT_EQ(opened, k.opened) << k.answer;
        EXPECT_EQ(g_appState, k.state) << k.answer;
        EXPECT_EQ(g_gameMode, k.mode) << k.answer;
        EXPECT_EQ(screen.Entered(), k.state == kStateCampaign);
    }
}

// The shell asks the campaign's screen through its seam: installed when
// the program starts, and a program without it stops rather than showing
// an empty screen.  Looked at in a process of this program's own, as it
// starts: tests run before this one here may have emptied the registry.
TEST(CampaignSeam, InstalledAtStartUpAndMissingOneStopsTheProgram)
{
    constexpr const char* kStarted = "GRIMVAST_CAMPAIGN_SEAM_FRESH";
    if (!std::getenv(kStarted)) {
        const pid_t child =
            StartTestProcess("CampaignSeam.InstalledAtStartUpAndMissingOneStopsTheProgram", {std::string(kStarted) + "=1"});
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks failed in the fresh process";
        return;
    }
    ASSERT_TRUE(CampaignScreenInstalled());
    EXPECT_EQ(&GetCampaignScreen(), static_cast<CampaignScreenHooks*>(&TheCampaignMapScreen()));
    EXPECT_TRUE(Screens().Has(screen::kCampaignEnterScreen));
    EXPECT_DEATH(
        {
            InstallCampaignScreen(nullptr);
            GetCampaignScreen();
        },
        "never installed its map screen");
}

// ---------------------------------------------------------------- picture

// A small campaign on the generated art, pixel for pixel: the map, the
// current zone lit, owner frames, a battle marker, a move and two attack
// arrows, the labels and the current zone's lines.  To re-record after a
// deliberate change: GRIMVAST_UPDATE_GOLDEN=1.
TEST_F(CampaignScreenTest, SmallCampaignMapMatchesGoldenPicture)
{
    if (!UseMapArt()) GTEST_SKIP() << "no generated data";
    UiScreen display;
    plat::Surface* s = display.Surface();
    ASSERT_NE(s, nullptr);
    CCampaign& c = g_campaign;
    c.zones[5].owner = kLocal;
    c.zones[5].treasury = 123450;
    c.zones[5].income = 2500;
    c.zones[5].warriors = 7;
    c.zones[5].selectedWarriors = 2;
    c.zones[5].vehicles = 3;
    c.zones[6].owner = kLocal;
    c.zones[9].owner = kCyborgs;
    c.zones[10].owner = kCyborgs;
    c.zones[10].attacker = kAmazons;
    c.zones[4].owner = kAmazons;
    c.sides[kLocal].color = MakePixel16(255, 160, 0);
    c.sides[kCyborgs].color = MakePixel16(0, 160, 255);
    c.sides[kAmazons].color = MakePixel16(0, 255, 0);
    c.currentZone = 5;
    c.clockOrigin = now - 1234;
    EnterWholeView();

    s->ColorFill(nullptr, 0);
    ASSERT_EQ(CDraw16::Lock(s), 1);
    screen.Draw();
    CDraw16::Unlock(s);
    WriteText(s);

    ExpectMatchesGolden(*s, std::string(GRIMVAST_SOURCE_DIR) + "/tests/campaign/golden/small_campaign_map.png",
                        std::string(GRIMVAST_BINARY_DIR) + "/small_campaign_map_actual.png");
}

// Zone labels read on every side colour: a side in black, dark blue or violet
// gets a light label of its hue over its black shadow, written through the
// screen's own drawing.
TEST_F(CampaignScreenTest, DarkSideColoursGiveLightLabels)
{
    if (!UseMapArt()) GTEST_SKIP() << "no generated data";
    UiScreen display;
    plat::Surface* s = display.Surface();
    ASSERT_NE(s, nullptr);
    CCampaign& c = g_campaign;
    const struct {
        int zone, side;
        uint16_t colour;
    } owners[] = {{0, kLocal, MakePixel16(0, 0, 0)}, {1, kCyborgs, MakePixel16(0, 0, 160)},
                  {2, kAmazons, MakePixel16(160, 0, 255)}};
    for (const auto& o : owners) {
        c.zones[o.zone].owner = o.side;
        c.sides[o.side].color = o.colour;
    }
    c.currentZone = 15;
    EnterWholeView();
    // The labels alone, on black.
    s->ColorFill(nullptr, 0);
    WriteText(s);
    for (const auto& o : owners) {
        const ScreenRect r = ZoneRect(c, o.zone, 0, 0);
        uint32_t lightest = 0;
        double most = 0;
        for (int y = r.top + 8; y < r.top + 8 + 14; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t p = s->PixelRgb(x, y);
                const uint32_t stored = (p >> 16 & 255) | (p & 0xFF00) | (p & 255) << 16;
                if (RelativeLuminance(stored) > most) most = RelativeLuminance(stored), lightest = p;
            }
        EXPECT_GE(most, 0.25) << "zone " << o.zone << ": the label is too dark to read";
        const int colourBlue = PixelChannel8(o.colour, g_pixelFormat.blue);
        const int colourRed = PixelChannel8(o.colour, g_pixelFormat.red);
        if (colourBlue > colourRed) {
            EXPECT_GT(lightest & 255, lightest >> 16 & 255) << "zone " << o.zone << " keeps its hue";
        }
    }
}

}  // namespace

