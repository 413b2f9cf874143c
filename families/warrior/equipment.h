// Carried equipment: what a warrior carries in slots 1 to 5 besides its kind
// in slot 0.  Every piece derives from "CModuleWarriorEquip", whose
// behaviour EquipBehaviour is the shared part: weight on the warrior's
// load, arming (which sets the warrior's weapon range to the item's use or
// throw range), readiness, the status line, and the helpers the items share
// (the drop of a supply item on the ground, the passable-cell test, the
// kneel and throw actions of the kind module, the count spent per use).
//
// Items differ by numbers (EquipTraits, one row per class) and by what their
// Fire and Update do; each such behaviour derives from EquipBehaviour.
//
// Module fields as items read them: active = armed; count = items, shots
// or charges left (-1 not counted); time = game ms at which the item is
// next ready.  A use sets time = now + delay and holds the warrior's own
// weapon back by setting its kind module's time.
//
// Everything here is lockstep simulation except the status line: the
// order of the launches and the counts must not change.
#pragma once

#include <string>

#include "modules/module.h"
#include "modules/module_services.h"

class CWarrior;

// The numbers of one item class.
struct EquipTraits {
    const char* className = nullptr;   // as archives store it
    int id = 0;                        // catalogue id
    int clan = 0;                      // tribe 0..6 (0 any)
    int price = 0;                     // credits for a full pack
    int weight = 0;                    // kg
    int range = 0;                     // use or throw range in pixels; 0 sets none
    int delay = 0;                     // ms between uses, or the length of the effect
    int pack = 0;                      // GetMaxCount
    int start = 0;                     // count of a new item
    bool armed = false;                // a new item is armed
    bool weapon = false;
    bool usable = false;
    bool ranged = false;
};

// The drop of a supply item: its start sound and the code of the item it
// leaves on the ground.
struct SupplyDrop {
    int code;
    int sound;
};

// How long a throw and a drop or heal hold the warrior's own weapon back.
constexpr int kThrowHoldMs = 1500;
constexpr int kKneelHoldMs = 1000;

class EquipBehaviour : public ModuleBehaviour {
public:
    // The plain base ("CModuleWarriorEquip"): every number 0.
    EquipBehaviour();
    // The traits must outlive the behaviour.
    explicit EquipBehaviour(const EquipTraits& traits) : m_traits(&traits) {}

    const EquipTraits& Traits() const { return *m_traits; }

    // on = 1: a warrior without a tribe takes the item's; refused (0) when
    // the weight does not fit the free capacity; an armed item with a count
    // sets its range; the count is cut to the pack; an unset time (or a
    // warrior never updated) becomes now; the weight goes on the load.
    // on = 0: the weight comes off.  Any unit but a warrior: 0.
    int Install(CModule& m, CUnit& unit, int on) const override;
    // Arms an item with a count whose time has passed; a weapon or usable
    // item with a range disarms the warrior's other ones and sets its range.
    int Activate(CModule& m, CUnit& unit) const override;
    // Disarms; an item with a range clears the warrior's weapon range.
    int Deactivate(CModule& m, CUnit& unit) const override;
    // 1 while armed and not yet ready (time > now).
    int Update(CModule& m, CUnit& unit, int now, float dt) const override;
    // Draws only: the catalogue name with the count ("%s  [%d]"), the name
    // alone for a count below 0.
    int DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const override;
    int GetMaxCount(const CModule&) const override { return m_traits->pack; }
    // The price of one item when a pack is refilled: price / pack.
    int GetReloadCost(const CModule&) const override;
    int GetPrice(const CModule&) const override { return m_traits->price; }
    int GetClan(const CModule&) const override { return m_traits->clan; }
    int IsWeapon(const CModule&) const override { return m_traits->weapon ? 1 : 0; }
    int IsUsableItem(const CModule&) const override { return m_traits->usable ? 1 : 0; }
    int IsRanged(const CModule&) const override { return m_traits->ranged ? 1 : 0; }

    // The status line's text.
    virtual std::string StatusText(const CModule& m) const;

protected:
    // Ready to use now: mode 0 or 1, armed, a count left and time < now.
    static bool ReadyToUse(const CModule& m, int mode, int now);
    // The kind module's weapon is ready (its time < now): supply items wait
    // for it.
    static bool KindReady(const CWarrior& w, int now);
    // One item used: count - 1 (kept within 0..255), disarmed below 1.
    void SpendOne(CModule& m, CWarrior& w) const;
    // The warrior starts a timed action: animation counter 1, the state
    // (throw or kneel), its kind module's time now + holdMs.
    static void StartAction(CWarrior& w, int state, int now, int holdMs);
    // A chasing warrior stops (and forgets its route); the target goes.
    static void DropTarget(CWarrior& w);

private:
    const EquipTraits* m_traits;
};

// The warrior a module acts on, null for any other unit.
CWarrior* EquipWarrior(CUnit& unit);
// Something can be set down on the cell of the map pixel.
bool IsPassableCell(int x, int y);
// Drops a supply item at the map point (a placed-item effect owned by the
// warrior); the effect's id.
int LaunchSupplyDrop(const CWarrior& w, MapPoint at, SupplyDrop drop);

// Binds an item's behaviour to its class when the class's name and id
// agree with the module list (else nothing).
void BindEquipment(const EquipBehaviour& b);

// Binds the base class and the twelve consumables (grenades, ammunition,
// power cell, medical kit, auto heal) to their classes.  Safe to call
// again.
void RegisterConsumableEquipment();
