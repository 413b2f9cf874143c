// The battle's clock evaluation, run in every periodic pass: the time left,
// the two- and one-minute warnings, each player's victory conditions in
// player order, the winner and its end text, and the local player's
// outcome (victory or defeat screen, or the campaign taking over when a
// campaign battle runs out of time).
//
// Players 1..8 with a name are tested in order and the first decision
// stops the search; only the highest-score fallback looks at every player.
// With the time up and nobody holding live units the battle is not decided
// and the evaluation repeats every pass.
#pragma once

#include <string>

class CGameDoc;
class CPlayer;

// Victory-condition flags beside kPlayerGoalUnits/Buildings/Heroes and
// kPlayerGoalReached (units/player.h).
enum : unsigned {
    kPlayerGoalSurvive = 0x10,   // survive until the time limit
    kPlayerGoalWealth = 0x20,    // credits above twice the starting credits
};

// What the evaluation calls outside the document; the default forwards to
// the unit table, the main frame, the sound manager, the roster and the
// network session.  Tests install recording fakes.
class GameClockServices {
public:
    virtual ~GameClockServices() = default;
    virtual int CountLiveUnits(int player);
    // Live units of others not allied with `player`; buildings and heroes
    // among them.
    virtual int CountEnemyUnits(int player, int* buildings, int* heroes);
    // A string-table text as a "[text]" message line.
    virtual void AddMessageId(unsigned id);
    virtual void PlaySound(int id);
    virtual void LoadPanel(int on);
    virtual void AddToRoster(const CPlayer& player);
    virtual void CloseSession();
    // The result screen: 1 victory, 0 defeat.
    virtual void ShowBattleResult(int victory);
    virtual int AppState();
    virtual void SetAppState(int state);
    // 0 single player, 1 network join, 2 network host, 3 campaign.
    virtual int GameMode();
    virtual int LocalPlayer();
};

// Evaluates the clock at game time `now`: 1 when the battle was decided in
// this pass (the document's winner and end text set), else 0.  In a network
// battle the last side left decides it before any condition is tested.
int EvaluateGameClock(CGameDoc& doc, int now, GameClockServices& services);

// The last side left in a network battle: the first human player still in
// it (named, with a controller) when every other player still in it is its
// ally; 0 while any enemy remains.  Players who left have no controller, on
// every machine from the same turn, so every machine finds the same side.
int LastSideInBattle();

// The local player quits a network battle: the session is closed (what this
// machine sent goes out first, then its goodbye; the others drop its player
// at a turn the host names), its player leaves the battle here as it does
// everywhere else, and the battle ends here in defeat.  The end text names
// the last side left when the others are down to one, else the leaver.
void LeaveNetworkBattle(CGameDoc& doc, GameClockServices& services);

// Text ids of the end texts and warnings.
enum : unsigned {
    kStrEliminatedUnits = 505,
    kStrEliminatedBuildings = 506,
    kStrEliminatedHeroes = 507,
    kStrWealth = 508,
    kStrSurvived = 509,
    kStrHighestScore = 510,
    kStrLastSide = 511,
    kStrLeftBattle = 512,
    kStrTwoMinutesLeft = 62668,
    kStrOneMinuteLeft = 62669,
    kStrHasLeftGame = 62032,   // also the network's line for a peer gone
};
