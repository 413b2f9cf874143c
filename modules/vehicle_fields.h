// What vehicle modules read and write of the unit that carries them, beyond
// the unit record of CUnit.
//
// A chassis, turret, weapon or add-on reaches its vehicle through the CUnit
// it is given: AsVehicle finds these fields on it, and a unit that lacks
// them (a warrior, a building, the default unit) is no vehicle, so vehicle
// modules refuse to install on it.  The vehicle class implements the
// interface over its own fields; nothing here stores anything.
//
// The weapon range and the hull heading go through the unit's own
// operations (CUnit::SetWeaponRange, CUnit::SetHeading).
#pragma once

#include <cstdint>

class CAnimPix;
class CUnit;
struct CModule;

class VehicleFields {
public:
    virtual ~VehicleFields() = default;

    // The chassis picture (not owned; null when none).  Setting it also
    // builds the owner-coloured colour table from the picture's palette;
    // null clears both.
    virtual CAnimPix* ChassisArt() const = 0;
    virtual void SetChassisArt(CAnimPix* art) = 0;
    // The turret picture, the same way.  Riders of bikes are drawn as the
    // turret picture.
    virtual CAnimPix* TurretArt() const = 0;
    virtual void SetTurretArt(CAnimPix* art) = 0;

    // Frame clock of the chassis (wheels, legs, wings).
    virtual int32_t& ChassisCounter() = 0;
    // Frame clock of the turret's firing animation: a shot sets 1, the
    // module's step advances it while positive.
    virtual int32_t& TurretCounter() = 0;
    // Heading steps the hull turns per slice.
    virtual uint8_t& TurnRate() = 0;
    // 255: the chassis has no turret mount; 0: no armed turret; otherwise
    // the armed turret's mount value.
    virtual uint8_t& TurretMount() = 0;
    // The turret's heading (256 steps a turn, wrapping).
    virtual uint8_t& TurretHeading() = 0;
    // Load capacity and load in use, in units of 10 kg.
    virtual uint8_t& Capacity() = 0;
    virtual uint8_t& Load() = 0;
    // Stored power and power capacity (kept within 0..999999999 by the
    // modules that spend power).
    virtual int32_t& Power() = 0;
    virtual int32_t& PowerCapacity() = 0;
    // Current speed (for a flyer also its flight level) and the thrust the
    // vehicle's step adds to it; thrust 0 or less means the engine is off.
    virtual float& Speed() = 0;
    virtual float& Thrust() = 0;
    // Resistance percentages: impact, explosive, energy or fire, toxin.
    virtual uint8_t* Resistances() = 0;
    // The vehicle's six module slots (slot 0 the chassis).
    virtual CModule* ModuleSlots() = 0;
};

// What a delivery truck asks of the building it sets down.  The building
// class implements it.
class BuildingSite {
public:
    virtual ~BuildingSite() = default;
    // on: marks the building as under construction (health 1); off: finished.
    virtual void SetUnderConstruction(int on) = 0;
};

// The vehicle fields of the unit, null when it is no vehicle.
VehicleFields* AsVehicle(CUnit& unit);
// The building side of the unit, null when it is no building.
BuildingSite* AsBuildingSite(CUnit& unit);
