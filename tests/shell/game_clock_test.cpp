/*
 * Checks how a battle ends, on invented unit counts. Place writes the sides into the global player
 * records and into the fake services, Evaluate sets the document's times and makes one pass, and
 * the tests then read the winner and end text from g_gameDoc and the side effects, in order, from
 * the fake's log. Player records and document are global, so SetUp and TearDown reset both, and
 * tests that loop over cases call SetUp again for each. The last test replaces the fake with the
 * default services and a main frame.
 */
#include "shell/game_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/messages.h"
#include "platform/clock.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "support/headless.h"
#include "units/player.h"
#include "units/roster.h"

namespace {

// Unit counts per player and a log of everything the evaluation asks for.
class FakeClockServices : public GameClockServices {
public:
    // Indexed by player number 1 to 8; slot 0 is there only so that no index needs shifting.
    int live[9] = {};
    int enemies[9] = {};
    int buildings[9] = {};
    int heroes[9] = {};
    int appState = kStateBattle;
    int mode = 0;
    int local = 1;
    std::vector<std::string> log;

    int CountLiveUnits(int p) override { return live[p]; }
    // The three counts are independent inputs, not a total and its parts, so a case can have no
    // enemy units and still two buildings. That lets each goal be tried by itself.
    int CountEnemyUnits(int p, int* b, int* h) override
    {
        *b = buildings[p];
        *h = heroes[p];
        return enemies[p];
    }
    // Resolves the id to its text, so the log shows what a player would read. The brackets set
    // such a line apart from other entries, as in "[One minute left!]".
    void AddMessageId(unsigned id) override { log.push_back("[" + ResourceString(id) + "]"); }
    void PlaySound(int id) override { log.push_back("sound " + std::to_string(id)); }
    void LoadPanel(int on) override { log.push_back("panel " + std::to_string(on)); }
    void AddToRoster(const CPlayer& p) override
    {
        // Only bit 0 of the flags is shown. The tests expect it set for the side that lost and
        // clear for the winner by the time the roster is told.
        log.push_back("roster " + p.GetName() + " flags " + std::to_string(p.flags & 1u));
    }
    void CloseSession() override { log.push_back("close session"); }
    void ShowBattleResult(int victory) override
    {
        // Leaves the battle state as part of showing the result. A later pass with the same fake
        // then finds the battle over.
        appState = kStateResult;
        log.push_back(victory ? "victory" : "defeat");
    }
    int AppState() override { return appState; }
    void SetAppState(int s) override
    {
        appState = s;
        log.push_back("state " + std::to_string(s));
    }
    int GameMode() override { return mode; }
    int LocalPlayer() override { return local; }

    // Compares whole entries, so "victory" does not match a longer entry that contains the word.
    bool Logged(const std::string& entry) const
    {
        for (const auto& e : log)
            if (e == entry) return true;
        return false;
    }
};

// One row of the case tables. The fields from score on have defaults, so a row stops at the last
// value it needs; a row that sets allies must also spell out score and credits before it.
struct Side {
    const char* name;
    unsigned flags;
    int live;
    int enemies, buildings, heroes;
    int score = 0;
    int credits = 0;
    uint32_t allies = 0;
    int controller = kControllerHuman;
};

class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int p = 1; p <= 8; ++p) ResetPlayer(p);
        g_gameDoc.DeleteContents();
        // The wealth goal is measured against this: twice 1000 is 2000, so 2000 credits do not win
        // and 2001 do.
        g_gameDoc.startingCredits = 1000;
        // Ten minutes, in milliseconds.
        g_gameDoc.timeLimit = 600000;
    }
    void TearDown() override
    {
        for (int p = 1; p <= 8; ++p) ResetPlayer(p);
        g_gameDoc.DeleteContents();
    }
    void Place(const std::vector<Side>& sides)
    {
        for (size_t i = 0; i < sides.size(); ++i) {
            // Position in the list decides the player number, from 1. Players beyond the list stay
            // as ResetPlayer left them.
            const int p = static_cast<int>(i) + 1;
            const Side& s = sides[i];
            CPlayer& player = GetPlayer(p);
            player.SetName(s.name);
            player.flags = s.flags;
            player.score = s.score;
            player.credits = s.credits;
            // A player is always in his own alliance. For Bo as player 2 with allies 1u << 1, the
            // mask becomes 2 | 4 = 6, which covers players 1 and 2.
            player.alliance_mask = s.allies | (1u << p);
            player.controller = s.controller;
            fake.live[p] = s.live;
            fake.enemies[p] = s.enemies;
            fake.buildings[p] = s.buildings;
            fake.heroes[p] = s.heroes;
        }
    }
    // One pass of a clock started at 1000, with the time up or not.
    int Evaluate(bool timeUp)
    {
        // Not 0, because a start time of 0 makes a pass start the clock.
        g_gameDoc.startTime = 1000;
        // With the limit of 600000 the late pass comes at 601500, half a second after time is up;
        // the early one comes at 1500.
        const int at = timeUp ? 1000 + g_gameDoc.timeLimit + 500 : 1500;
        // The previous pass lies 500 ms back. For the early pass that is 1000, the start itself.
        g_gameDoc.lastEvaluation = at - 500;
        return EvaluateGameClock(g_gameDoc, at, fake);
    }
    FakeClockServices fake;
};

// Goal bits in a player's flags. They can be combined, and one goal reached is enough: a side with
// kUnits | kBuildings wins on no enemy buildings while four enemy units remain. kMet is not a goal
// but the mark that one has been reached.
constexpr unsigned kUnits = 0x02, kBuildings = 0x04, kHeroes = 0x08, kSurvive = 0x10, kWealth = 0x20, kMet = 0x100;

// Each row is one battle and one pass. Neighbouring rows often differ in a single value, so a
// failure points at the rule that value controls.
TEST_F(GameClockTest, ConditionsChooseWinnerTextAndOutcome)
{
    constexpr int kLeft = kControllerNone, kComputer = kControllerAiFirst;
    struct Case {
        const char* what;
        std::vector<Side> sides;
        bool timeUp;
        int local;
        int mode;
        bool allied;
        int winner;            // 0: undecided
        const char* text;
        const char* outcome;   // "victory", "defeat", "state 10" or ""
    };
    // Some rows turn on one detail. In "highest score at the limit" Di has 99 but no live units,
    // so Bo wins with 30. In "ally's win with a score" only the winner's mask names the local
    // player, and that suffices. In "a computer ally stays in" Ann's mask is 8 | 2 = 10, covering
    // players 1 and 3, and Bo has no controller, so nobody outside her side remains.
    const Case cases[] = {
        {"no enemy units", {{"Ann", kUnits, 3, 0, 0, 0}, {"Bo", kUnits, 2, 3, 1, 0}}, false, 1, 0, false, 1,
         "Ann has eliminated all the enemy units.", "victory"},
        {"units text first when several hold", {{"Ann", kUnits | kBuildings, 3, 0, 0, 0}}, false, 1, 0, false, 1,
         "Ann has eliminated all the enemy units.", "victory"},
        {"no enemy buildings", {{"Ann", kUnits | kBuildings, 3, 4, 0, 1}}, false, 1, 0, false, 1,
         "Ann has captured or eliminated all the enemy buildings.", "victory"},
        {"no enemy heroes", {{"Ann", kHeroes, 3, 4, 2, 0}}, false, 1, 0, false, 1,
         "Ann has eliminated all the enemy heroes.", "victory"},
        {"another player's win is a defeat", {{"Ann", kUnits, 3, 4, 2, 1}, {"Bo", kBuildings, 3, 4, 0, 1}}, false, 1,
         0, false, 2, "Bo has captured or eliminated all the enemy buildings.", "defeat"},
        {"wealth needs more than twice the start", {{"Ann", kWealth, 3, 4, 2, 1, 0, 2000}}, false, 1, 0, false, 0, "",
         ""},
        {"wealth", {{"Ann", kWealth, 3, 4, 2, 1, 0, 2001}}, false, 1, 0, false, 1,
         "Ann has acquired enough wealth to win.", "victory"},
        {"survive-only never wins early; later players still count",
         {{"Ann", kSurvive, 3, 4, 2, 1}, {"Bo", kWealth, 3, 4, 2, 1, 0, 5000}}, false, 1, 0, false, 2,
         "Bo has acquired enough wealth to win.", "defeat"},
        {"survive-only alone before the limit", {{"Ann", kSurvive, 3, 4, 2, 1}}, false, 1, 0, false, 0, "", ""},
        {"survived", {{"Ann", kSurvive, 3, 4, 2, 1}}, true, 1, 0, false, 1, "Ann has survived.", "victory"},
        {"survive needs live units", {{"Ann", kSurvive, 0, 4, 2, 1}, {"Bo", kSurvive, 2, 4, 2, 1}}, true, 1, 0,
         false, 2, "Bo has survived.", "defeat"},
        {"highest score at the limit",
         {{"Ann", 0, 3, 4, 2, 1, 10}, {"Bo", 0, 3, 4, 2, 1, 30}, {"Cy", 0, 3, 4, 2, 1, 20}, {"Di", 0, 0, 4, 2, 1, 99}},
         true, 3, 0, false, 2, "Bo has survived with the highest score.", "defeat"},
        {"a tie goes to the first with that score",
         {{"Ann", 0, 3, 4, 2, 1, 10}, {"Bo", 0, 3, 4, 2, 1, 30}, {"Cy", 0, 3, 4, 2, 1, 30}}, true, 3, 0, false, 2,
         "Bo has survived with the highest score.", "defeat"},
        {"a score of 0 beats no score", {{"Ann", 0, 3, 4, 2, 1, 0}}, true, 1, 0, false, 1,
         "Ann has survived with the highest score.", "victory"},
        {"no score before the limit", {{"Ann", 0, 3, 4, 2, 1, 10}}, false, 1, 0, false, 0, "", ""},
        {"time up with nobody alive ends nothing", {{"Ann", kSurvive, 0, 4, 2, 1}, {"Bo", 0, 0, 4, 2, 1, 5}}, true, 1,
         0, false, 0, "", ""},
        {"goal already met keeps the bare name", {{"Ann", kMet, 3, 4, 2, 1}}, false, 1, 0, false, 1, "Ann",
         "victory"},
        {"ally's win with a score is a victory", {{"Ann", 0, 3, 4, 2, 1, 5}, {"Bo", kUnits, 3, 0, 2, 1, 0, 0, 1u << 1}},
         false, 1, 0, true, 2, "Bo has eliminated all the enemy units.", "victory"},
        {"ally's win without a score is a defeat",
         {{"Ann", 0, 3, 4, 2, 1, 0}, {"Bo", kUnits, 3, 0, 2, 1, 0, 0, 1u << 1}}, false, 1, 0, true, 2,
         "Bo has eliminated all the enemy units.", "defeat"},
        {"ally's win without allied victory is a defeat",
         {{"Ann", 0, 3, 4, 2, 1, 5}, {"Bo", kUnits, 3, 0, 2, 1, 0, 0, 1u << 1}}, false, 1, 0, false, 2,
         "Bo has eliminated all the enemy units.", "defeat"},
        {"campaign time up hands over to the campaign", {{"Ann", kSurvive, 3, 4, 2, 1}}, true, 1, 3, false, 1, "",
         "state 10"},
        {"campaign win before the limit is a victory", {{"Ann", kUnits, 3, 0, 2, 1}}, false, 1, 3, false, 1,
         "Ann has eliminated all the enemy units.", "victory"},
        // Quitting kills the quitter's units and sets his score to -1: the
        // text tells that he left, not that he was beaten.
        {"a quit single battle", {{"Ann", kUnits, 0, 4, 2, 1, -1}, {"Bo", kUnits, 3, 0, 0, 0}}, false, 1, 0, false, 2,
         "Ann has left game.", "defeat"},
        {"a quit campaign battle", {{"Bo", kUnits, 3, 0, 0, 0}, {"Ann", kUnits | kBuildings, 0, 4, 2, 1, -1}}, false,
         2, 3, false, 1, "Ann has left game.", "defeat"},
        {"another player's quit keeps the winner's text",
         {{"Ann", kUnits, 3, 0, 0, 0}, {"Bo", kUnits, 0, 4, 2, 1, -1}}, false, 1, 0, false, 1,
         "Ann has eliminated all the enemy units.", "victory"},
        {"a network quit is settled by the score", {{"Ann", 0, 3, 4, 2, 1, -1}, {"Bo", 0, 3, 4, 2, 1, 0}}, true, 1, 1,
         false, 2, "Bo has survived with the highest score.", "defeat"},
        // In a network battle, players who left have no controller.  Once
        // every player still in the battle is the ally of the first human
        // among them, that human's side has won, before any condition;
        // computer players stay in.
        {"the other left", {{"Ann", kUnits, 3, 4, 2, 1}, {"Bo", kUnits, 3, 4, 2, 1, 0, 0, 0, kLeft}}, false, 1, 2,
         false, 1, "Ann is the last side left in the battle.", "victory"},
        {"the joiner sees it too",
         {{"Ann", kUnits, 3, 4, 2, 1, 0, 0, 0, kLeft}, {"Bo", 0, 3, 4, 2, 1}, {"Cy", 0, 0, 4, 2, 1, 0, 0, 0, kLeft}},
         false, 2, 1, false, 2, "Bo is the last side left in the battle.", "victory"},
        {"before any condition of a player before it",
         {{"Ann", kUnits, 3, 0, 0, 0, 0, 0, 0, kLeft}, {"Bo", 0, 3, 4, 2, 1}}, false, 2, 1, false, 2,
         "Bo is the last side left in the battle.", "victory"},
        {"two humans still in", {{"Ann", 0, 3, 4, 2, 1}, {"Bo", 0, 3, 4, 2, 1}}, false, 1, 2, false, 0, "", ""},
        {"a computer enemy stays in",
         {{"Ann", 0, 3, 4, 2, 1}, {"Bo", 0, 3, 4, 2, 1, 0, 0, 0, kLeft}, {"Cy", 0, 3, 4, 2, 1, 0, 0, 0, kComputer}},
         false, 1, 2, false, 0, "", ""},
        {"a computer ally stays in",
         {{"Ann", 0, 3, 4, 2, 1, 0, 0, 1u << 3}, {"Bo", 0, 3, 4, 2, 1, 0, 0, 0, kLeft},
          {"Cy", 0, 3, 4, 2, 1, 0, 0, 0, kComputer}},
         false, 1, 2, false, 1, "Ann is the last side left in the battle.", "victory"},
        {"an ally's machine sees the first of the side win",
         {{"Ann", 0, 3, 4, 2, 1, 5, 0, 1u << 2}, {"Bo", 0, 3, 4, 2, 1, 5, 0, 1u << 1},
          {"Cy", 0, 3, 4, 2, 1, 0, 0, 0, kLeft}},
         false, 2, 1, true, 1, "Ann is the last side left in the battle.", "victory"},
        {"... a defeat without allied victory",
         {{"Ann", 0, 3, 4, 2, 1, 5, 0, 1u << 2}, {"Bo", 0, 3, 4, 2, 1, 5, 0, 1u << 1},
          {"Cy", 0, 3, 4, 2, 1, 0, 0, 0, kLeft}},
         false, 2, 1, false, 1, "Ann is the last side left in the battle.", "defeat"},
        {"not in a single battle", {{"Ann", 0, 3, 4, 2, 1}, {"Bo", 0, 3, 4, 2, 1, 0, 0, 0, kLeft}}, false, 1, 0, false,
         0, "", ""},
        {"not in a campaign battle", {{"Ann", 0, 3, 4, 2, 1}, {"Bo", 0, 3, 4, 2, 1, 0, 0, 0, kLeft}}, false, 1, 3,
         false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp ran once for the whole test. Without this call, scores, flags
        // and the winner of one row would leak into the next.
        SetUp();
        // A new fake also empties the log and returns the state to battle, which a decided row has
        // left.
        fake = FakeClockServices{};
        fake.local = c.local;
        fake.mode = c.mode;
        // Must follow SetUp, which clears the document and with it the flag of an earlier row.
        if (c.allied) g_gameDoc.flags |= kDocAlliedVictory;
        Place(c.sides);
        // The pass answers only whether the battle is decided, 1 or 0; the winner's number is read
        // from the document.
        EXPECT_EQ(Evaluate(c.timeUp), c.winner ? 1 : 0);
        EXPECT_EQ(g_gameDoc.winner, c.winner);
        EXPECT_EQ(g_gameDoc.endText, c.text);
        // Looks for all three outcomes in every row, so an unexpected one fails too, and an empty
        // outcome demands that none was logged.
        for (const char* o : {"victory", "defeat", "state 10"})
            EXPECT_EQ(fake.Logged(o), std::string(c.outcome) == o) << o;
        EXPECT_EQ(fake.Logged("panel 0"), c.winner != 0);
        // Only modes 1 and 2 have a session to close, and only once the battle is decided.
        EXPECT_EQ(fake.Logged("close session"), c.winner != 0 && (c.mode == 1 || c.mode == 2));
    }
}

TEST_F(GameClockTest, UndecidedPassesMoveTheEvaluationOnAndRepeat)
{
    // Survival is this side's only goal and nobody is alive, so time runs out without a winner.
    Place({{"Ann", kSurvive, 0, 4, 2, 1}});
    EXPECT_EQ(Evaluate(true), 0);
    const int at = g_gameDoc.lastEvaluation;
    EXPECT_EQ(EvaluateGameClock(g_gameDoc, at + 500, fake), 0);
    // An undecided pass still records its time, so the next one measures from there.
    EXPECT_EQ(g_gameDoc.lastEvaluation, at + 500);
    // Units come back: the next pass decides.
    fake.live[1] = 1;
    EXPECT_EQ(EvaluateGameClock(g_gameDoc, at + 1000, fake), 1);
    EXPECT_EQ(g_gameDoc.endText, "Ann has survived.");
}

TEST_F(GameClockTest, NothingIsDecidedOutsideTheBattleState)
{
    Place({{"Ann", kUnits, 3, 0, 0, 0}});
    // The goal is already reached, so only the state can hold back the decision. The empty log
    // shows that the pass has no side effects either.
    fake.appState = kStateResult;
    EXPECT_EQ(Evaluate(false), 0);
    EXPECT_EQ(g_gameDoc.winner, 0);
    EXPECT_TRUE(fake.log.empty());
}

TEST_F(GameClockTest, NetworkBattleEndsTheSessionAndEntersBothSidesInTheRoster)
{
    Place({{"Ann", 0, 3, 4, 2, 1}, {"Bo", kUnits, 3, 0, 2, 1}});
    // Bo starts with bit 0 set and is expected in the roster with it clear, so winning has to
    // clear it, just as losing sets it for Ann.
    GetPlayer(2).flags |= 1u;
    fake.mode = 2;
    EXPECT_EQ(Evaluate(false), 1);
    // The order matters here: the local loser is entered before the session closes, and the winner
    // after the result is shown.
    const std::vector<std::string> expected{"panel 0",         "roster Ann flags 1", "close session", "defeat",
                                            "roster Bo flags 0"};
    EXPECT_EQ(fake.log, expected);
}

// A player who quits a network battle leaves the session first, then loses;
// the end text names the side left when only one is, else the leaver.
TEST_F(GameClockTest, QuittingANetworkBattleLeavesTheSessionAndLoses)
{
    struct Case {
        const char* what;
        std::vector<Side> sides;
        int local;
        int winner;
        const char* text;
    };
    // When Bo leaves a battle of two, Ann alone remains and wins. When Ann leaves a battle of
    // three, Bo and Cy are not allies, so no winner is named and the text tells of the leaver.
    const Case cases[] = {
        {"of two", {{"Ann", kUnits, 3, 4, 2, 1}, {"Bo", kUnits, 3, 4, 2, 1, 7}}, 2, 1,
         "Ann is the last side left in the battle."},
        {"of three", {{"Ann", 0, 3, 4, 2, 1}, {"Bo", 0, 3, 4, 2, 1}, {"Cy", 0, 3, 4, 2, 1}}, 1, 0,
         "Ann has left the battle."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake = FakeClockServices{};
        fake.local = c.local;
        fake.mode = 1;
        Place(c.sides);
        // Called directly, without Evaluate: leaving must settle the battle by itself and not wait
        // for a clock pass.
        LeaveNetworkBattle(g_gameDoc, fake);
        EXPECT_EQ(g_gameDoc.winner, c.winner);
        EXPECT_EQ(g_gameDoc.endText, c.text);
        EXPECT_EQ(GetPlayer(c.local).controller, kControllerNone);
        EXPECT_EQ(GetPlayer(c.local).score, -1);
        // Nothing of the battle's clock changes.
        EXPECT_EQ(g_gameDoc.timeLimit, 600000);
        // Unlike a loss found by a clock pass, the session closes first here. The leaver is
        // entered as a loser, and the winner's entry follows only if there is one.
        std::vector<std::string> expected{"close session", "panel 0",
                                          "roster " + GetPlayer(c.local).GetName() + " flags 1", "defeat"};
        if (c.winner) expected.push_back("roster " + GetPlayer(c.winner).GetName() + " flags 0");
        EXPECT_EQ(fake.log, expected);
    }
    // Outside the battle it does nothing.
    SetUp();
    fake = FakeClockServices{};
    // With the battle already over, leaving must touch neither the services nor the player's
    // controller.
    fake.appState = kStateResult;
    Place({{"Ann", 0, 3, 4, 2, 1}, {"Bo", 0, 3, 4, 2, 1}});
    LeaveNetworkBattle(g_gameDoc, fake);
    EXPECT_TRUE(fake.log.empty());
    EXPECT_EQ(GetPlayer(1).controller, kControllerHuman);
}

TEST_F(GameClockTest, SinglePlayerVictoryEntersTheLocalPlayerOnly)
{
    Place({{"Ann", kUnits, 3, 0, 2, 1}, {"Bo", 0, 3, 4, 2, 1}});
    EXPECT_EQ(Evaluate(false), 1);
    // No session is closed and Bo is not entered, though he took part; compare the network case,
    // where both sides are.
    const std::vector<std::string> expected{"panel 0", "victory", "roster Ann flags 0"};
    EXPECT_EQ(fake.log, expected);
}

TEST_F(GameClockTest, ConditionMetStaysMarkedOnThePlayer)
{
    Place({{"Ann", kHeroes, 3, 4, 2, 0}});
    Evaluate(false);
    // The mark outlives the pass. The table row that starts with kMet shows the effect: such a
    // player wins at once, with his bare name as the text.
    EXPECT_EQ(GetPlayer(1).flags & kMet, kMet);
}

TEST_F(GameClockTest, EachWarningIsGivenOnceWithItsSound)
{
    // Steps of 500 land exactly on both marks, 700 only on the two-minute one, 501 and 333 on
    // neither, so a warning cannot depend on an exact hit.
    for (const int step : {500, 501, 700, 333}) {
        SCOPED_TRACE(step);
        SetUp();
        fake = FakeClockServices{};
        g_gameDoc.timeLimit = 1800000;
        // Time left when each warning came; -1 means not yet, so a repeated warning fails the
        // check before the store.
        int givenAt[2] = {-1, -1};
        // The first pass, at 1000, starts the clock, hence the 1000 in the time left. The loop
        // runs five seconds past the limit; no sides are placed, so nothing is decided and the
        // warnings are alone in the log.
        for (int now = 1000; now < 1000 + 1800000 + 5000; now += step) {
            const size_t before = fake.log.size();
            EvaluateGameClock(g_gameDoc, now, fake);
            for (size_t i = before; i < fake.log.size(); ++i) {
                const int left = 1800000 + 1000 - now;
                if (fake.log[i] == "[Two minutes left!]") {
                    EXPECT_EQ(givenAt[0], -1);
                    givenAt[0] = left;
                } else if (fake.log[i] == "[One minute left!]") {
                    EXPECT_EQ(givenAt[1], -1);
                    givenAt[1] = left;
                } else {
                    EXPECT_EQ(fake.log[i], "sound 16");
                }
            }
        }
        // Two texts and a sound for each.
        EXPECT_EQ(fake.log.size(), 4u);
        // Given within one pass of the mark.
        EXPECT_GT(givenAt[0], 120000 - step);
        // With a step of 501, pass 3354 is the first past the mark: 1800000 - 3354 * 501 = 119646,
        // which lies between 119499 and 120000.
        EXPECT_LE(givenAt[0], 120000);
        EXPECT_GT(givenAt[1], 60000 - step);
        EXPECT_LE(givenAt[1], 60000);
    }
}

TEST_F(GameClockTest, FirstPassStartsTheClock)
{
    // Zero stands for a clock not yet started; the pass then takes its own time as start and as
    // last evaluation.
    g_gameDoc.startTime = 0;
    g_gameDoc.lastEvaluation = 0;
    EvaluateGameClock(g_gameDoc, 4321, fake);
    EXPECT_EQ(g_gameDoc.startTime, 4321);
    EXPECT_EQ(g_gameDoc.lastEvaluation, 4321);
}

TEST_F(GameClockTest, DecisionReachesTheFrameThroughTheDefaultServices)
{
    UseHeadlessPlatform();
    CMainFrame frame;
    frame.AddMessageLine("earlier");
    frame.AddMessageId(62668);
    // Plain lines and resource texts collect in the same message text, each closed by a newline.
    // The decision further down has to empty it.
    EXPECT_EQ(frame.m_messageText, "earlier\n[Two minutes left!]\n");

    Place({{"Ann", kUnits, 3, 0, 0, 0}});
    GameClockServices services;
    // Ann is player 1, so for local player 2 her win must reach the frame as a defeat.
    g_localPlayer = 2;
    g_gameMode = 0;
    g_appState = kStateBattle;
    g_gameDoc.startTime = 1000;
    g_gameDoc.lastEvaluation = 1000;
    // Sets the platform clock apart from the 1500 handed to the pass, since the result screen's
    // clock starts from the present time.
    plat::AdvanceManualClock(777);
    // The real unit table holds nobody: every elimination goal holds.
    EXPECT_EQ(EvaluateGameClock(g_gameDoc, 1500, services), 1);
    EXPECT_EQ(g_appState, kStateResult);
    EXPECT_EQ(frame.BattleResultVictory(), 0);
    EXPECT_EQ(frame.m_messageText, "");
    // The result screen's own clock: 30 minutes from now.
    EXPECT_EQ(g_gameDoc.timeLimit, 1800000);
    // Both times are set together, so the result screen begins with no time elapsed.
    EXPECT_EQ(g_gameDoc.startTime, g_gameDoc.lastEvaluation);
    EXPECT_EQ(g_gameDoc.endText, "Ann has eliminated all the enemy units.");
    g_localPlayer = 0;
    g_appState = 1;
    // The default services write to the global roster, which has to be emptied for the tests that
    // follow.
    g_playerRoster.Clear();
}

}  // namespace
