// Vehicle armour: passive plates that add weight and raise (the strip
// armour: lower) the vehicle's four resistances.
//
// The five classes of the "CModuleVehArmor" family are one behaviour over
// a constant table: a row per class with its price, weight and the four
// resistance values.  Armour is never armed and never reloaded; what it
// adds is applied by Install and taken off by removing it (which the strip
// armour never does).
//
// A vehicle carries at most one of the four regular armours (ids 200 to
// 203): a regular armour is refused next to another, and the strip armour
// next to a regular one; a regular armour installed after the strip armour
// is accepted, and two strip armours may be fitted.
#pragma once

#include "modules/module.h"

struct ArmourRow {
    int id;
    const char* className;
    int price;
    int weight;       // units of 10 kg (negative: lightens the vehicle)
    int resist[4];    // impact, explosive, energy or fire, toxin
    bool strip;       // the strip armour's own install
};

class ArmourBehaviour : public ModuleBehaviour {
public:
    explicit constexpr ArmourBehaviour(const ArmourRow& row) : m_row(row) {}
    const ArmourRow& Row() const { return m_row; }

    int GetWeight() const { return m_row.weight; }
    int GetImpactResist() const { return m_row.resist[0]; }
    int GetExplosiveResist() const { return m_row.resist[1]; }
    int GetEnergyResist() const { return m_row.resist[2]; }
    int GetToxinResist() const { return m_row.resist[3]; }

    // Regular armour, on = 1: refused past the capacity; the tribe is set
    // when unset; refused next to another regular armour; then adds its
    // weight and resistances (each byte clamped to 0..255).  on = 0: takes
    // them off again.
    // Strip armour, on = 1: refused next to a regular armour; maximum
    // health - 20 (at least 0), load - 15 and each resistance - 75, clamped.
    // on = 0: allowed, and nothing changes.
    int Install(CModule& m, CUnit& unit, int on) const override;
    int Activate(CModule&, CUnit&) const override { return 0; }
    int Deactivate(CModule&, CUnit&) const override { return 0; }
    // The base box, then the catalogue name.
    int DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const override;
    int AddCount(CModule&) const override { return 0; }
    int GetPrice(const CModule&) const override { return m_row.price; }

private:
    const ArmourRow& m_row;
};

// The five rows, in id order.
const ArmourRow* ArmourRows(int* count);
// The armour behaviour of a module, null for any other module.
const ArmourBehaviour* ArmourOf(const CModule& m);

// Binds the family (module_families.cpp).
void RegisterArmourModules();
