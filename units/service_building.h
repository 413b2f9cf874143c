// The service buildings: supply depot, hunting cabin, field hospital,
// concrete bunker, sensor array, spy satellite uplink and nano mine.  One
// behaviour (CServiceBuilding) over a row of values per class, and one
// registered class per row so that the class name travels in saved
// battles, designs and unit messages.
//
// Each service step (its interval differs by class) may repair the building
// at a price (one draw of random(10)) and services the occupants in place
// order, paid from the owner's credits: the depot repairs, recharges and
// rearms and sends out whoever needed nothing, the cabin hands out cheap
// ammunition free, the hospital heals and sends out the healthy, the bunker
// recharges and rearms warriors.  The mine turns the mineral items around
// it into a reserve and pays it out 10 credits every tenth of a second until
// it is tapped out.  The uplink uncovers the battlefield for its owner.
//
// Lockstep: every draw and every change here is shared state, the same on
// every peer.  Uncovering the battlefield changes only what this machine's
// player sees (the cell plane's shroud bits); the battle's shroud setting,
// which the simulation reads, is left as it is.
#pragma once

#include <memory>
#include <string>

#include "units/building.h"

enum class ServiceKind : int {
    kSupply,     // vehicles and warriors: repair, recharge, rearm; the idle sent out
    kCabin,      // free ammunition below a price of 20
    kHospital,   // heals warriors; the healthy sent out
    kBunker,     // warriors: recharge, rearm
    kSensor,     // no service
    kUplink,     // no service; uncovers the battlefield
    kMine,       // mines its reserve
};

struct ServiceTraits {
    const char* className;
    ServiceKind kind;
    const char* artName;
    const char* description;
    int cost;
    int footprint;
    int viewRange;
    int health;
    uint8_t armour[4];
    int warriors;
    int vehicles;
    float interval;     // seconds of game time between service steps
};

class CServiceBuilding : public CBuilding {
public:
    explicit CServiceBuilding(const ServiceTraits& traits);

    const ServiceTraits& Traits() const { return *m_traits; }

    int GetCost() const override { return m_traits->cost; }
    std::string GetArtName() const override { return m_traits->artName; }
    // The table's text; the mine's shows its reserve / 10 while it has one.
    std::string GetDescription() const override;
    // The table's capacities while health is at least half the maximum.
    int GetWarriorCapacity() const override;
    int GetVehicleCapacity() const override;
    // The mine's income per kind is 500; the others earn nothing.
    int GetIncome() const override;
    // The depot takes vehicles and warriors up to its warrior capacity; the
    // others refuse vehicles.  An uplink taken by the local player
    // uncovers the battlefield.
    int Enter(int unitId) override;
    int Update(int now) override;
    // One large blast, then the occupants' destruction.
    void OnDestroyed() override;

private:
    // One service step over the occupants; the sound it earns, -1 for none.
    int Service();
    // The mine's step every tenth of a second.
    void Mine();

    const ServiceTraits* m_traits;
};

// The row of the class `className` ("CSupply" ...); null for any other name.
const ServiceTraits* FindServiceTraits(const std::string& className);
// A new service building of that class (owned by the caller); null for any
// other name.
std::unique_ptr<CBuilding> CreateServiceBuilding(const std::string& className);

// A service building or business of that class (owned by the caller); null
// for any other name.  Building code refers to it, so that every program
// that has buildings also has these classes for the files and messages that
// name them.
std::unique_ptr<CBuilding> CreateBuildingOfClass(const std::string& className);

// Clears the shroud of every cell of this machine's view and marks the
// cells for redraw.  What the local player sees only; no shared state.
void UncoverBattlefieldView();
