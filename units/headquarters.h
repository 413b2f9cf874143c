// The tribes' headquarters: one behaviour (CHeadquarters) over a row of
// values per tribe, and one registered class per tribe so that the class
// name travels in saved battles and unit messages.
//
// Every second of game time an HQ pays its owner the battle's HQ income,
// repairs itself at a price (one draw of random(10)) and services its
// occupants in place order: the tribe's repair or heal, recharge, and
// ammunition from the modules' reload prices, each paid from the owner's
// credits and skipped when they do not reach the threshold.  Biker and
// Cyborg HQs send a vehicle out that needed nothing.
#pragma once

#include <memory>

#include "units/building.h"

// What an HQ heals or repairs besides recharging and rearming.
enum HQService : int {
    kHQServiceNone = 0,
    kHQServiceVehicles = 1,          // vehicles not of the Amazon tribe
    kHQServiceVehiclesCyborgs = 2,   // those and Cyborg-tribe warriors
    kHQServiceWarriors = 3,          // warriors not of the Cyborg tribe
};

struct HQTraits {
    const char* className;
    int tribe;
    const char* artName;
    const char* description;
    int viewRange;
    uint8_t armour[4];
    int warriors;
    int vehicles;
    int vehicleThreshold, vehicleGain, vehiclePrice;
    int warriorThreshold, warriorGain, warriorPrice;
    HQService service;
    int healDelayMs;        // added to a healed warrior's last_time
    int heavySmokeLife;     // life of the fire below a quarter health
    int serviceSound;       // -1: none
};

class CHeadquarters : public CBuilding {
public:
    explicit CHeadquarters(const HQTraits& traits);

    const HQTraits& Traits() const { return *m_traits; }

    int IsHQ() const override { return 1; }
    int GetCost() const override { return 50000; }
    std::string GetArtName() const override { return m_traits->artName; }
    std::string GetDescription() const override { return m_traits->description; }
    // The table's capacities while health is at least half the maximum.
    int GetWarriorCapacity() const override;
    int GetVehicleCapacity() const override;
    // Biker and Cyborg HQs: room under both limits; the others refuse
    // vehicles and take warriors up to the warrior capacity.
    int Enter(int unitId) override;
    int Update(int now) override;
    // Up to three wandering blasts and a large one at the HQ, then the
    // occupants' destruction.
    void OnDestroyed() override;

private:
    // One service step (income, self-repair, occupants); the sound the step
    // earns for the local owner, -1 for none.
    int Service();

    const HQTraits* m_traits;
};

// The HQ of tribe 0..6 (owned by the caller); null for any other number.
std::unique_ptr<CBuilding> CreateHQForTribe(int tribe);

// Places the player's HQ at a free cell near its base position and moves the
// base there.  In a network battle the HQ is sent to every peer as a unit
// message and the local copy removed (it comes back through the turn).  1
// when the player has an HQ placed or sent, or its tribe has none; 0 when it
// has no base, already has an HQ, or the HQ could not be added or sent.
int PlacePlayerHQ(int player, int underConstruction);
