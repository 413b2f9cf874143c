// Kind tables: the constants of a tribe's warrior kinds typed as rows, one
// row per kind, and their binding to the module classes.
//
// A row holds the getters' values and the argument lists of the kind's hit
// (the effect waiting at the target) and shot (the effect flying there) in
// the launchers' order, with 0 where each shot fills in a value of its own
// (owner, range limit, hit id, colours, per-shot draws).  `special` picks
// the behaviour that the table's own factory builds for the row.
#pragma once

#include <memory>
#include <span>

#include "engine/anim_pix.h"
#include "families/warrior/warrior_kind.h"

class CUnit;
class CWarrior;

struct KindRow {
    const char* className;
    int id;
    const char* art;
    int clan;
    bool hero, female;
    int moveMode;
    int maxHealth, capacity, weight, powerCapacity, speed, viewRange, range, fireInterval;
    int resist[4];   // impact, explosive, energy, toxin
    int price, magazine, reloadCost;
    bool ranged;
    int special;        // the table's own behaviour selector
    int powerPerShot;   // energy kinds; 0 for the rest
    int hit[18];        // Launch arguments kind .. toxin damage
    int shot[22];       // LaunchEx arguments launch offset .. heading
    int head[3], trail[3];
};

EffectLaunch HitFromList(const int (&v)[18]);
EffectLaunchEx ShotFromList(const int (&v)[22]);
WarriorKindTraits TraitsFromRow(const KindRow& r);

// One bound kind; the behaviour refers to the traits and art beside it.
struct KindSlot {
    WarriorKindTraits traits;
    CAnimPix art;
    std::unique_ptr<WarriorKindBehaviour> behaviour;
};

using KindFactory = std::unique_ptr<WarriorKindBehaviour> (*)(const KindRow& row, const WarriorKindTraits& traits,
                                                              CAnimPix& art);

// Builds `slots` from `rows` on the first call (slots must then stay where
// they are) and binds every row whose class name and id agree with the
// module list.  Calling it again binds the same behaviours.
void BindKindTable(std::span<const KindRow> rows, std::unique_ptr<KindSlot[]>& slots, KindFactory make);

// The unit as a warrior, or null.
CWarrior* AsWarrior(CUnit& unit);
// The warrior's resolved place on the map.
MapPoint WarriorPlace(const CWarrior& w);

// Kinds that blow up, spill fire or gas lie dying this long.
constexpr int kShortDeathHoldMs = 2500;

// The warrior's target pair names a unit (-2, id) that is not a warrior
// (the id clamped into the table): missiles aim better at vehicles and
// buildings.
bool AimsAtNonWarriorUnit(const CWarrior& w);

// A kind whose shot starts after delayBase + Random(delaySpread) ms, drawn
// after the hit is launched.
class RandomDelayKind : public WarriorKindBehaviour {
public:
    RandomDelayKind(const WarriorKindTraits& traits, CAnimPix& art, int delayBase, int delaySpread)
        : WarriorKindBehaviour(traits, art), m_delayBase(delayBase), m_delaySpread(delaySpread)
    {
    }

protected:
    int LaunchShot(CWarrior& w, int hitId) const override;

private:
    int m_delayBase, m_delaySpread;
};

// A flamethrower: each flame starts 200 + Random(100) ms late, and on death
// the fuel left spills as fires: per shot left one draw of Random(10), and
// for each 1 four more (x and y offsets within 24 pixels, one draw kept
// unused, one raw draw for the fire's life and delay).
class FlamerKind : public RandomDelayKind {
public:
    FlamerKind(const WarriorKindTraits& traits, CAnimPix& art);
    void OnDestroyed(CModule& m, CUnit& unit) const override;
};
