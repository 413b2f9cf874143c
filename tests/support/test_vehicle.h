// A stand-in for the vehicle in module tests: a unit named "CVehicle" that
// holds the vehicle fields modules read and write, six module slots that
// add and remove modules the way the vehicle does, and a weapon range.
// Pictures are only remembered (no colour tables).
#pragma once

#include <cstdint>
#include <string>

#include "modules/module.h"
#include "modules/module_catalog.h"
#include "modules/vehicle_fields.h"
#include "support/ascii_map.h"

class TestVehicle : public TestUnit, public VehicleFields {
public:
    TestVehicle() : TestUnit(&kTestVehicleClass)
    {
        footprint = 16;
        move_mode = MOVE_NONE;
        for (CModule& s : slots) s = g_defaultModule;
    }
    explicit TestVehicle(const CRuntimeClass*) : TestVehicle() {}

    CAnimPix* ChassisArt() const override { return chassisArt; }
    void SetChassisArt(CAnimPix* art) override { chassisArt = art; }
    CAnimPix* TurretArt() const override { return turretArt; }
    void SetTurretArt(CAnimPix* art) override { turretArt = art; }
    int32_t& ChassisCounter() override { return chassisCounter; }
    int32_t& TurretCounter() override { return turretCounter; }
    uint8_t& TurnRate() override { return turnRate; }
    uint8_t& TurretMount() override { return turretMount; }
    uint8_t& TurretHeading() override { return turretHeading; }
    uint8_t& Capacity() override { return capacity; }
    uint8_t& Load() override { return load; }
    int32_t& Power() override { return power; }
    int32_t& PowerCapacity() override { return powerCapacity; }
    float& Speed() override { return vspeed; }
    float& Thrust() override { return thrust; }
    uint8_t* Resistances() override { return resist; }
    CModule* ModuleSlots() override { return slots; }

    int GetWeaponRange() const override { return weaponRange; }
    void SetWeaponRange(int r) override { weaponRange = r; }
    int GetHeading() const override { return heading; }
    void SetHeading(int h) override { heading = h; }
    float GetSpeed() const override { return vspeed; }
    int GetHeight() const override { return height; }
    std::string GetDescription() const override { return description; }

    // The vehicle's AddModule: Install on the prototype, copied into the
    // first free slot when accepted.
    int AddModule(int id)
    {
        for (CModule& s : slots) {
            if (s.id != 0) continue;
            CModule& proto = g_moduleCatalog.Prototype(id);
            const int r = proto.Install(*this, 1);
            if (r) s = proto;
            return r;
        }
        return 0;
    }
    // The vehicle's RemoveModule: Install(0) on the slot, emptied when allowed.
    int RemoveModule(int n)
    {
        const int r = slots[n].Install(*this, 0);
        if (r) slots[n] = g_defaultModule;
        return r;
    }
    // Sets a destination so that the vehicle counts as moving.
    void Drive() { dest = MapPoint{pos.x + 64, pos.y + 64}; }

    CModule slots[kModuleSlots];
    CAnimPix* chassisArt = nullptr;
    CAnimPix* turretArt = nullptr;
    int32_t chassisCounter = 0, turretCounter = 0;
    uint8_t turnRate = 0, turretMount = 0, turretHeading = 0, capacity = 0, load = 0;
    int32_t power = 0, powerCapacity = 0;
    float vspeed = 0.0f, thrust = 0.0f;
    uint8_t resist[4] = {};
    int weaponRange = 0;
    int heading = 0;
    int height = 0;
    std::string description;
};
