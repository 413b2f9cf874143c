// What the units and the unit table call outside themselves: the battle
// document, the player records beyond the alliance masks, the network
// session, the options and the control panel.  Tests install recording
// fakes (SetUnitHooks).
//
// The units sit below the shell and never include it.  The default reads
// and changes the player table (units/player.h) itself; what only the shell
// knows (the document, the application state and game mode, the options,
// the session and the main frame) it asks of the game's hooks, which the
// shell installs when a program starts (InstallGameUnitHooks).  Without
// them such a question stops the program with a message: a wiring fault,
// never a default answer.  Nothing reports work it did not do.  The
// selection and unit messages go out through the orders (units/unit_orders.h).
#pragma once

#include <cstdint>
#include <vector>

#include "battlefield/map.h"

struct EffectLaunch;
struct UnitDrawContext;

class UnitHooks {
public:
    virtual ~UnitHooks() = default;

    // ---- Battle document ----
    // Players taking part (1..8); the unit table bounds it to that range.
    virtual int PlayerCount() const;
    // Document flags: 0x10 shroud, 0x20 fog.
    virtual int DocumentFlags() const;
    // The local player has lost: the battle ends `ms` after `now` (the time
    // limit starts over at now with ms).
    virtual void EndBattleAfter(int now, int ms);
    // A network battle (game mode 1 or 2) outside the battlefield editor.
    virtual bool IsNetworkGame() const;
    // The document's speed factor F (battlefield/battle_clock.h), the game
    // time its clock evaluation started at, its last evaluation and the
    // headquarters' income per pass.
    virtual float SpeedFactor() const;
    virtual int BattleStartTime() const;
    virtual int LastEvaluation() const;
    virtual int Income() const;

    // ---- Application ----
    // The game mode is a network battle's (host or join), whatever runs.
    virtual bool InNetworkMode() const;
    // The battlefield editor runs.
    virtual bool InEditor() const;
    // The options let units speak their acknowledgements.
    virtual bool VoicesOn() const;
    // What drawing reads of the frame (units/unit_draw.h) beyond the local
    // player: application state, fonts, panel, gauges, animation clock.
    virtual void FillDrawContext(UnitDrawContext& context) const;

    // ---- Effects ----
    // Starts an effect in a low slot as the modules' launch does
    // (modules/module_services.h); its id, 0 when nothing was launched.
    virtual int LaunchEffect(const EffectLaunch& e);

    // ---- Network session ----
    // Hands an order message to the session; false without a session.
    virtual bool SendOrderMessage(std::vector<uint8_t> message, uint32_t to);
    // Hands a player record message to the session; false without a session
    // or its client, or when the session refuses it.
    virtual bool SendRecordMessage(std::vector<uint8_t> message, uint32_t to);

    // ---- Players (beyond the alliance masks of the player table) ----
    // The player at this machine, 0 when none.
    virtual int LocalPlayer() const;
    // 0 none, 1 human, 2 and up a computer personality.
    virtual int Controller(int player) const;
    // SetAIType: the script and think interval follow the controller.
    virtual void SetController(int player, int type);
    // Tribe 0..6.
    virtual int Faction(int player) const;
    // Goal bits: 0x2 all enemy units, 0x4 all enemy buildings, 0x8 all enemy
    // heroes; 0x100 goal reached.
    virtual uint32_t GoalFlags(int player) const;
    virtual void SetGoalFlags(int player, uint32_t flags);
    // The unit the control panel shows for the player (0 none).
    virtual int CurrentUnit(int player) const;
    virtual void SetCurrentUnit(int player, int unitId);
    // Where the player's headquarters belongs; x = -1 none.
    virtual MapPoint BasePosition(int player) const;
    // Moves the player's base to `base` and its faction to `faction`.  In a
    // network battle the change is sent to every peer instead and applied
    // when its message executes.  True when the change was made or sent.
    virtual bool MoveBase(int player, MapPoint base, int faction);

    // ---- Orders in a network battle ----
    // Sends the selection order of one unit; true when sent.
    virtual bool SendSelect(int unitId, int on);

    // Sends the whole unit to every peer as a unit message; true when sent.
    virtual bool SendUnit(int unitId);

    // ---- Control panel ----
    // Refreshes the panel unless the main frame holds its refreshes (while
    // the panel's art plays or there is no panel).
    virtual void RefreshPanel();

    // ---- Buildings (0 for any other unit) ----
    // Income of a building per pass.
    virtual int BuildingIncome(int unitId) const;
    // Warriors a building holds at most, and holds now.
    virtual int WarriorCapacity(int unitId) const;
    virtual int OccupantCount(int unitId) const;
    // Vehicles a building holds at most, and holds now.
    virtual int VehicleCapacity(int unitId) const;
    virtual int VehicleCount(int unitId) const;
};

// nullptr restores the default.  The hooks are not owned.
void SetUnitHooks(UnitHooks* hooks);
UnitHooks& GetUnitHooks();

// The game's hooks, which answer every question the default passes on to
// the shell (the document, application, session and panel calls above);
// installed once by the shell at start-up, never owned.
void InstallGameUnitHooks(UnitHooks* hooks);
