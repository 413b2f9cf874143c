// The unit table: the single owner of every unit of a battle, indexed by
// unit id.  Entry 0 is the default unit (a plain CUnit in its reset state);
// entries 1..255 are the units, null when free.  The highest id in use bounds
// every walk over the table.
//
// Ids are handed out in per-player blocks so that every peer of a network
// battle gives a new unit the same id without asking the others: with n
// players each block is 256 / n ids, player p owning (p - 1) x block + 1 up
// to p x block, never above 254.
//
// UpdateAll and TurnPass are lockstep passes: they walk the ids in ascending
// order, and TurnPass draws exactly one random number per occupied slot (plus
// what the computer players' scans draw) and then puts the shared generator
// back where it found it.
#pragma once

#include "units/unit.h"

class UnitTable {
public:
    UnitTable();
    ~UnitTable();
    UnitTable(const UnitTable&) = delete;
    UnitTable& operator=(const UnitTable&) = delete;

    static constexpr int kSlots = 256;
    static constexpr int kLastBlockId = 254;  // id 255 is never handed out

    // ---- Lookup ----
    // Lookup by id: a negative id gives the default unit, an id above the
    // highest in use is clamped to it, an empty entry gives the default unit.
    // Never null.
    CUnit* GetUnit(int id) const;
    // The unit in slot id (1..255) itself: null for an empty slot or an id
    // out of range.  What a caller that must not meet a stale id uses.
    CUnit* GetSlot(int id) const { return id >= 1 && id < kSlots ? m_units[id] : nullptr; }
    // The highest id in use (0 when empty).
    int GetHighestId() const { return m_highestId; }

    // ---- Ids and entries ----
    // The first free id of player p's block (the battle's player count
    // bounded to 1..8); 0 for p <= 0 or a full block.
    int FreeIdForPlayer(int p) const;
    // Takes ownership of unit: stores it at the first free id of its owner's
    // block with last_time set to the game clock.  Returns the id; 0 when the
    // block is full (the unit is then deleted).
    int AddUnit(CUnit* unit);
    // Takes ownership of unit and stores it at id (1..255), replacing any unit
    // there; a unit standing on the map is placed again so that its footprint
    // is registered, at exactly its stored position (one whose position lies
    // off the battlefield is taken off it: x = -1).  Returns the highest id in use, 0 for an id out of
    // range (the unit is then deleted).
    // An exact or pixel position that is no number or lies far beyond any
    // battlefield is refused the same way.
    int PutUnitAt(int id, CUnit* unit);
    // After a whole battle was read: the unit planes of the grid are made to
    // agree with the table.  A unit standing at another unit (x = -2) that is
    // not carried aboard a unit standing on the map is taken off the map,
    // and a cell naming a unit not standing there is cleared.
    void MatchMapPlanes();
    // A unit of a loaded battle: stored at id like PutUnitAt, but exactly as
    // it was stored (position, exact position, cell and move rate) and
    // without touching the grid, whose unit planes were loaded with the
    // battle and already hold every footprint as it stood.  Placing it again
    // would move marks another unit's footprint shares, set off the terrain
    // items under it a second time and lose a carried unit's carrier when the
    // carrier comes later.  A position off this battlefield is taken off it
    // (x = -1).  Returns as PutUnitAt.
    int RestoreUnitAt(int id, CUnit* unit);
    // Removes the unit's footprint from the grid (unless aboard), deletes it and
    // frees the entry.  0 for an empty entry, else 1.
    int RemoveUnit(int id);
    // RemoveUnit after letting go of the unit as the local player's current
    // unit (the panel is refreshed then).  0 for an empty entry, else 1.
    int KillUnit(int id);
    // RemoveUnit on every id; highest id 0; and a new default unit, since
    // whatever a battle wrote into the one a look-up falls back to would
    // otherwise reach the next.
    void ClearAll();
    // Every unit of the player with health above 0 takes 4 x 250 damage, no
    // attacker, until it dies; a unit still alive after 256 such hits (it
    // resists everything) is removed with KillUnit.
    void KillAllOfPlayer(int player);

    // ---- Passes ----
    // Update(now) on ids 1 to the highest id; a unit that answers 0 is removed
    // with KillUnit.  Units an update adds or removes are seen at once: the
    // highest id and the slot are read again after every update.
    void UpdateAll(int now);
    // The periodic pass: visibility refresh by the document's shroud and fog
    // flags, then the random target scan of idle armed units.
    void TurnPass();

    // ---- Counts ----
    // Units of the player with health above 0.
    int CountLiveUnits(int player) const;
    // Live units of the player (0 = all): vehicles and the selected ones
    // among them, warriors and the selected ones, buildings and the sum of
    // their income (any out-count may be null).  Returns the live units.
    int CountByKind(int player, int* vehicles, int* selectedVehicles, int* warriors, int* selectedWarriors,
                    int* buildings, int* income) const;
    // Live units whose owner is not `player` and does not count `player` as
    // an ally; the buildings and the heroes among them go to the out-counts
    // (either may be null).
    int CountEnemyUnits(int player, int* buildings, int* heroes) const;
    // Nonzero when the player has a headquarters on the map: one at the
    // player's base position, or elsewhere, which then becomes the base (and
    // its tribe the player's faction).
    int FindPlayerHQ(int player);

    // ---- Selection, marks, visibility, groups ----
    void SelectAllOfPlayer(int flag, int player);
    // Clears every unit's drawn bit.
    void ClearMarks();
    void RevealAllToLocal();
    void HideAllFromLocal();
    // The local player's selected units join group g; unselected members of
    // g leave it.
    void AssignGroup(int g);
    // The local player's units of group g are selected (the last becomes
    // the current unit); every other selected unit of his is deselected.
    void SelectGroup(int g);

private:
    // Stores unit at id (1..255) in place of any unit there, with its id and
    // the highest id; false (the unit deleted) for an id out of range.
    bool TakeSlot(int id, CUnit* unit);
    void RefreshVisibility(int documentFlags);
    void RandomTargetScan();

    CUnit* m_units[kSlots] = {};
    int m_highestId = 0;
};

extern UnitTable g_unitTable;

// After `converted` changed owner to `player` (a captured building, a bribed
// or persuaded unit): when the player has an elimination goal it sets the
// goal-reached bit (0x100) once no enemy unit is left (goal 0x2), no enemy
// building is left and `converted` is a building (0x4), or no enemy hero
// is left and `converted` is a hero (0x8).  Players without those goals
// are not counted.
void TestConversionVictory(int player, const CUnit& converted);
