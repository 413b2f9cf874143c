// What the units and the unit table call outside themselves: the battle
// document, the player records beyond the alliance masks, the network
// session and the control panel.  Supplied by those subsystems as they are
// built; tests install recording fakes.
//
// The default reads and changes the player table (units/player.h) and the
// battle document, and asks the game mode whether a battle is networked.
// It does not report work it did not do.  The selection and unit
// messages go out through the orders (units/unit_orders.h).
#pragma once

#include <cstdint>

#include "battlefield/map.h"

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
    // A network battle (game mode 1 or 2).
    virtual bool IsNetworkGame() const;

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
