// Droppers and mine layers: rear-mounted weapons that leave mines,
// barriers, glue, oil, burning debris, toxic gas or smoke behind the
// vehicle while it drives an attack order.
//
// They arm, disarm, install and show their status like every fixed weapon
// (GunBehaviour); each step's Update is one drop attempt, and Fire is that
// same attempt.  A drop needs the dropper armed with drops left, the
// vehicle attacking and moving at 50 or more (156 for a flyer), and a
// position on the battlefield.  Placed objects (mines, barriers, glue, oil)
// are one-cell effects that become terrain items; the fire, gas and smoke
// droppers start burning or drifting clouds.  The last drop sends the
// vehicle on to its target and switches the dropper off.
//
// The random draws (a barrier's kind; the debris' jitter x, y and life; a
// cloud's drift x, y) come from the shared generator in this order, so
// every peer drops the same things.
#pragma once

#include "battlefield/map.h"
#include "families/turrets.h"

enum class DropKind {
    Placed,   // one-cell object with a terrain item code, behind the vehicle
    Fire,     // burning debris behind the vehicle
    Gas,      // drifting toxic cloud two cells behind
    Smoke,    // drifting smoke cloud where the vehicle stands
};

struct DropperRow {
    GunRow gun;       // id, class, tribe, price, weight, range, interval, magazine, reload cost
    DropKind kind;
    int code;         // placed objects: the terrain item (a barrier: code + a draw of 3)
    bool mine;        // mine layers: test the cell's item, not its absence
    bool weapon;      // takes part in the automatic weapon choice
};

class DropperBehaviour : public GunBehaviour {
public:
    explicit DropperBehaviour(const DropperRow& row) : GunBehaviour(row.gun), m_drop(row) {}
    const DropperRow& Drop() const { return m_drop; }

    // One drop attempt; 1 when something was dropped.
    int Update(CModule& m, CUnit& unit, int now, float dt) const override;
    // Update(unit, now, 0); the mode is not looked at.
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override;
    int IsWeapon(const CModule&) const override { return m_drop.weapon ? 1 : 0; }
    int IsRanged(const CModule&) const override { return 0; }

private:
    int DropPlaced(CModule& m, CUnit& unit, int now, MapPoint at, float threshold) const;
    int DropFire(CModule& m, CUnit& unit, MapPoint at, bool flying) const;
    int DropCloud(CModule& m, CUnit& unit, MapPoint at) const;
    // After the last drop: the vehicle drives on to its target (a move
    // order, which may draw from the generator) and the dropper disarms.
    void FinishIfEmpty(CModule& m, CUnit& unit) const;
    const DropperRow& m_drop;
};

// The eight rows, in the table's order.
const DropperRow* DropperRows(int* count);

// Binds the family (module_families.cpp).
void RegisterDropperModules();
