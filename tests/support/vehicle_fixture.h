// Shared set-up of the vehicle tests: the warrior fixture with module art
// skipped and recording unit hooks, and vehicles put on the battlefield.
#pragma once

#include "support/warrior_fixture.h"
#include "units/vehicle.h"

// A chassis with 3 passenger places, health 180, capacity 120, weight 50,
// resistances 25 / 25 / 20 / 10, view 6, turn rate 160, power 8000.
constexpr int kTestSedan = 1;
// An immobile chassis without passenger places (a truck delivers it).
constexpr int kGunPlace = 5;

template <typename Hooks>
class VehicleFixture : public WarriorFixture {
protected:
    Hooks hooks;
    void SetUp() override
    {
        WarriorFixture::SetUp();
        g_skipModuleArt = 1;
        SetUnitHooks(&hooks);
    }
    void TearDown() override
    {
        g_skipModuleArt = 0;
        WarriorFixture::TearDown();
    }
    // A vehicle with `chassis` owned by `player`, standing on the corner at
    // the top left of cell (cx, cy), entered into the table at id.
    static CVehicle* PutVehicle(int id, int player, int chassis, int cx, int cy)
    {
        auto* v = new CVehicle;
        v->player_id = static_cast<uint8_t>(player);
        EXPECT_EQ(v->AddModule(chassis), 1);
        v->Recalculate();
        g_unitTable.PutUnitAt(id, v);
        v->SetPos(cx * kCellPixels, cy * kCellPixels);
        v->last_time = s_clock;
        return v;
    }
};
