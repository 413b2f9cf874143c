// The businesses: casino, tourist trap, diner, tavern, motel and junkyard.
// One behaviour (CBusinessBuilding) over a row of values per class, one
// registered class per row.  Their cost is negative: it marks them as
// earning buildings and sets their income, |cost| / 500 every 5 seconds of
// game time while above half health.  Now and then a payment draws a
// recruit: a civilian design ("General\Attack00" ...) bought for the owner,
// which walks to the business.  Each business loads its own copy of its art.
//
// Lockstep: the update runs on every peer and draws random(10) for the
// self-repair on every update past a tenth of a second, then at a payment
// random(1000), and on a recruit random(3) and random(2).  The recruit is
// bought in step on every peer alike (BuyUnitInStep): nothing is sent, and
// every peer gives it the same id.
#pragma once

#include <memory>
#include <string>

#include "engine/anim_pix.h"
#include "units/building.h"

struct BusinessTraits {
    const char* className;
    const char* artName;
    const char* description;
    int cost;          // negative: an earning building
    int health;
    uint8_t armour[4];
    int warriors;
};

class CBusinessBuilding : public CBuilding {
public:
    explicit CBusinessBuilding(const BusinessTraits& traits);
    ~CBusinessBuilding() override;

    const BusinessTraits& Traits() const { return *m_traits; }

    int GetCost() const override { return m_traits->cost; }
    std::string GetArtName() const override { return m_traits->artName; }
    std::string GetDescription() const override { return m_traits->description; }
    // |cost| / 500 a payment.
    int GetBusinessIncome() const;
    int GetIncome() const override { return GetBusinessIncome(); }
    // The table's warriors while health is at least half the maximum.
    int GetWarriorCapacity() const override;
    // Vehicles are refused; warriors up to the capacity.
    int Enter(int unitId) override;
    int Update(int now) override;
    void OnDestroyed() override;
    // Copies the source's fields but keeps this building's own art.
    void Assign(const CUnit& src) override;

private:
    // The payment every 5 s above half health, and the recruit draw.
    void Pay();
    // A random civilian design bought for the owner, sent to the business.
    void Recruit();

    const BusinessTraits* m_traits;
    CAnimPix m_art;   // this building's own copy of its art
};

// The row of the class `className` ("CCasino" ...); null for any other name.
const BusinessTraits* FindBusinessTraits(const std::string& className);
// A new business of that class (owned by the caller); null for any other.
std::unique_ptr<CBuilding> CreateBusiness(const std::string& className);
