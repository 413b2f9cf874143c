// The unit table: the single owner of every unit of a battle, indexed by
// unit id.  Entry 0 is the default unit (a plain CUnit in its reset state);
// entries 1..255 are the units, null when free.
#pragma once

#include "units/unit.h"

class UnitTable {
public:
    UnitTable();
    ~UnitTable();
    UnitTable(const UnitTable&) = delete;
    UnitTable& operator=(const UnitTable&) = delete;

    static constexpr int kSlots = 256;

    // Lookup by id: a negative id gives the default unit, an id above the
    // highest in use is clamped to it, an empty entry gives the default unit.
    // Never null.
    CUnit* GetUnit(int id) const;
    // The unit in slot id (1..255) itself: null for an empty slot or an id
    // out of range.  What a caller that must not meet a stale id uses.
    CUnit* GetSlot(int id) const { return id >= 1 && id < kSlots ? m_units[id] : nullptr; }
    // The highest id in use (0 when empty).
    int GetHighestId() const { return m_highestId; }

    // Takes ownership of unit and stores it at id (1..255), replacing any unit
    // there; a unit standing on the map is placed again so that its footprint
    // is registered (one whose position lies off the battlefield is taken
    // off it: x = -1).  Returns the highest id in use, 0 for an id out of range
    // (the unit is then deleted).
    int PutUnitAt(int id, CUnit* unit);
    // Removes the unit's footprint from the grid (unless aboard), deletes it and
    // frees the entry.  0 for an empty entry, else 1.
    int RemoveUnit(int id);
    // RemoveUnit on every id; highest id 0.
    void ClearAll();

    // Units of the player with health above 0.
    int CountLiveUnits(int player) const;
    // Live units whose owner is not `player` and does not count `player` as
    // an ally; the buildings and the heroes among them go to the out-counts
    // (either may be null).
    int CountEnemyUnits(int player, int* buildings, int* heroes) const;

private:
    CUnit* m_units[kSlots] = {};
    int m_highestId = 0;
};

extern UnitTable g_unitTable;
