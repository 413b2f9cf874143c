#include "shell/game_clock.h"

#include <utility>

#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_table.h"

namespace {

const StringTableEntries kClockStrings{
    {kStrEliminatedUnits, "%s has eliminated all the enemy units."},
    {kStrEliminatedBuildings, "%s has captured or eliminated all the enemy buildings."},
    {kStrEliminatedHeroes, "%s has eliminated all the enemy heroes."},
    {kStrWealth, "%s has acquired enough wealth to win."},
    {kStrSurvived, "%s has survived."},
    {kStrHighestScore, "%s has survived with the highest score."},
    {kStrLastSide, "%s is the last side left in the battle."},
    {kStrLeftBattle, "%s has left the battle."},
    {kStrTwoMinutesLeft, "Two minutes left!"},
    {kStrOneMinuteLeft, "One minute left!"},
    {kStrHasLeftGame, "has left game"},
};

constexpr int kWarningSound = 16;
constexpr int kTwoMinutes = 120000;
constexpr int kOneMinute = 60000;
constexpr unsigned kEliminationGoals = kPlayerGoalUnits | kPlayerGoalBuildings | kPlayerGoalHeroes;

// The format's single "%s" replaced by `name` (a text without one stays).
std::string FormatName(const std::string& format, const std::string& name)
{
    const size_t at = format.find("%s");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + name + format.substr(at + 2);
}

}  // namespace

int GameClockServices::CountLiveUnits(int player) { return g_unitTable.CountLiveUnits(player); }
int GameClockServices::CountEnemyUnits(int player, int* buildings, int* heroes)
{
    return g_unitTable.CountEnemyUnits(player, buildings, heroes);
}
void GameClockServices::AddMessageId(unsigned id)
{
    if (g_mainFrame) g_mainFrame->AddMessageId(id);
}
void GameClockServices::PlaySound(int id) { g_soundManager.Play(id, 0, -32000, -32000, -32000); }
void GameClockServices::LoadPanel(int on)
{
    if (g_mainFrame) g_mainFrame->LoadPanel(on);
}
void GameClockServices::AddToRoster(const CPlayer& player) { g_playerRoster.Add(player); }
void GameClockServices::CloseSession() { g_netSession.Close(); }
void GameClockServices::ShowBattleResult(int victory)
{
    if (g_mainFrame) g_mainFrame->ShowBattleResult(victory);
}
int GameClockServices::AppState() { return g_appState; }
void GameClockServices::SetAppState(int state) { g_appState = state; }
int GameClockServices::GameMode() { return g_gameMode; }
int GameClockServices::LocalPlayer() { return g_localPlayer; }

int EvaluateGameClock(CGameDoc& doc, int now, GameClockServices& services)
{
    if (doc.startTime <= 0) doc.startTime = doc.lastEvaluation = now;
    if (doc.lastEvaluation <= 0) doc.lastEvaluation = now;

    // Measured at the previous pass, so a warning falls in exactly one pass.
    const int64_t timeLeft = int64_t{doc.timeLimit} + doc.startTime - doc.lastEvaluation;
    const bool timeUp = timeLeft < 1;
    unsigned textId = 0;   // 0: the bare name

    // A warning is given in the pass that brings the time left down to or
    // past its mark, so each is given once whatever the spacing of passes.
    const int64_t leftNow = int64_t{doc.timeLimit} + doc.startTime - now;
    for (const auto& [mark, text] : {std::pair{kTwoMinutes, kStrTwoMinutesLeft}, std::pair{kOneMinute, kStrOneMinuteLeft}}) {
        if (leftNow <= mark && mark < timeLeft) {
            services.AddMessageId(text);
            services.PlaySound(kWarningSound);
        }
    }

    int winner = 0;      // a decision: stops the search
    int candidate = 0;   // the best score so far at the time limit
    int best = -1;
    if (services.GameMode() == 1 || services.GameMode() == 2) {
        winner = LastSideInBattle();
        if (winner) textId = kStrLastSide;
    }
    for (int i = 1; i <= 8 && winner == 0; ++i) {
        CPlayer& p = GetPlayer(i);
        if (p.GetName().empty()) continue;
        const int live = services.CountLiveUnits(i);
        int buildings = 0, heroes = 0;
        const int enemies = services.CountEnemyUnits(i, &buildings, &heroes);
        const bool noUnits = (p.flags & kPlayerGoalUnits) && enemies == 0;
        const bool noBuildings = (p.flags & kPlayerGoalBuildings) && buildings == 0;
        const bool noHeroes = (p.flags & kPlayerGoalHeroes) && heroes == 0;
        if ((p.flags & kEliminationGoals) && (noUnits || noBuildings || noHeroes)) p.flags |= kPlayerGoalReached;
        if (p.flags & kPlayerGoalReached) {
            // A goal set by hand keeps the text chosen so far.
            if (noUnits) textId = kStrEliminatedUnits;
            else if (noBuildings) textId = kStrEliminatedBuildings;
            else if (noHeroes) textId = kStrEliminatedHeroes;
            winner = i;
        } else if ((p.flags & kPlayerGoalWealth) && p.credits > 2 * doc.startingCredits) {
            textId = kStrWealth;
            winner = i;
        } else if (p.flags & kPlayerGoalSurvive) {
            if (timeUp && live > 0) {
                textId = kStrSurvived;
                winner = i;
            }
        } else if (timeUp && live > 0 && p.score > best) {
            textId = kStrHighestScore;
            best = p.score;
            candidate = i;
        }
    }
    if (winner == 0) winner = candidate;

    if (winner == 0 || services.AppState() != kStateBattle) {
        doc.lastEvaluation = now;
        return 0;
    }

    CPlayer& won = GetPlayer(winner);
    doc.endText = FormatName(textId ? ResourceString(textId) : std::string("%s"), won.GetName());
    doc.winner = winner;
    services.LoadPanel(0);
    const int mode = services.GameMode();
    const int local = services.LocalPlayer();
    CPlayer& me = GetPlayer(local);
    if (mode == 1 || mode == 2) {
        me.flags |= kPlayerProtected;
        services.AddToRoster(me);
        services.CloseSession();
    }

    const bool allyWon = (doc.flags & kDocAlliedVictory) && won.IsAlliedWith(local) && me.score > 0;
    // A player who quit a battle of his own (his score is -1 from then on)
    // was not beaten: the winner only found his units gone.
    if ((mode == kModeSingle || mode == kModeCampaign) && winner != local && me.score < 0 && !me.GetName().empty())
        doc.endText = me.GetName() + " " + ResourceString(kStrHasLeftGame) + ".";
    if (winner != local && !allyWon) {
        services.ShowBattleResult(0);
        won.flags &= ~kPlayerProtected;
        services.AddToRoster(won);
    } else if (timeUp && mode == 3) {
        services.SetAppState(kStateLeaveBattle);
        doc.endText.clear();
    } else {
        services.ShowBattleResult(1);
        services.AddToRoster(me);
    }
    return 1;
}

int LastSideInBattle()
{
    const auto inBattle = [](int p) {
        const CPlayer& r = GetPlayer(p);
        return !r.GetName().empty() && r.controller != kControllerNone;
    };
    int side = 0;
    for (int p = 1; p <= 8 && side == 0; ++p)
        if (inBattle(p) && GetPlayer(p).controller == kControllerHuman) side = p;
    if (side == 0) return 0;
    for (int p = 1; p <= 8; ++p)
        if (p != side && inBattle(p) && !GetPlayer(side).IsAlliedWith(p)) return 0;
    return side;
}

void LeaveNetworkBattle(CGameDoc& doc, GameClockServices& services)
{
    if (services.AppState() != kStateBattle) return;
    // Closed first: nothing changed below reaches the others.
    services.CloseSession();
    const int local = services.LocalPlayer();
    CPlayer& me = GetPlayer(local);
    me.controller = kControllerNone;
    me.score = -1;
    const int winner = LastSideInBattle();
    doc.winner = winner;
    doc.endText = winner ? FormatName(ResourceString(kStrLastSide), GetPlayer(winner).GetName())
                         : FormatName(ResourceString(kStrLeftBattle), me.GetName());
    services.LoadPanel(0);
    me.flags |= kPlayerProtected;
    services.AddToRoster(me);
    services.ShowBattleResult(0);
    if (winner) {
        CPlayer& won = GetPlayer(winner);
        won.flags &= ~kPlayerProtected;
        services.AddToRoster(won);
    }
}
