// Vehicle add-ons: a behaviour per class over the shared steps below.
#include "families/vehicle_addons.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/anim_pix.h"
#include "engine/strings.h"
#include "families/chassis.h"
#include "modules/module_catalog.h"
#include "modules/module_services.h"
#include "families/turrets.h"
#include "modules/vehicle_fields.h"
#include "units/unit.h"

namespace {

constexpr int kMaxPower = 999999999;
constexpr uint8_t kNoTurretMount = 255;
// Turret pictures: mirrored, played once, frame 0 at rest.
constexpr int kTurretArtFlags = ANIM_MIRROR_X | ANIM_ONCE | ANIM_REST_FRAME;

enum : int {
    kBackupId = 205, kLightSuspensionId = 206, kHeavySuspensionId = 207, kSuperchargerId = 208,
    kPowerCapsId = 209, kSensorsId = 210, kPowerCellsId = 211, kSensorTurretId = 212,
    kForceShieldId = 213, kStealthFieldId = 214, kAmmoId = 215,
};

// The dinosaur mounts, which take no suspension.
bool IsDinosaurMount(int chassisId) { return chassisId >= 21 && chassisId <= 24; }

void AddClampedPower(int32_t& power, int delta)
{
    power = static_cast<int32_t>(std::clamp<int64_t>(int64_t{power} + delta, 0, kMaxPower));
}

// Another slot than `self` holds a module of that id.
bool OtherSlotHolds(VehicleFields& v, const CModule& self, int id)
{
    const CModule* slots = v.ModuleSlots();
    for (int i = 0; i < kModuleSlots; ++i)
        if (&slots[i] != &self && slots[i].id == id)
            return true;
    return false;
}

bool AnySlotHolds(VehicleFields& v, int id)
{
    const CModule* slots = v.ModuleSlots();
    for (int i = 0; i < kModuleSlots; ++i)
        if (slots[i].id == id)
            return true;
    return false;
}

// The add-on's numbers: the behaviours below read them by id.
struct AddOnRow {
    int id;
    const char* className;
    int clan, price, weight;
};

// clang-format off
constexpr AddOnRow kAddOns[] = {
    {kBackupId,          "CModMechBackup",       0, 1000, 10},
    {kLightSuspensionId, "CModLightSuspension",  0, 100,  0},
    {kHeavySuspensionId, "CModHeavySuspension",  0, 350,  15},
    {kSuperchargerId,    "CModSuperPowerPlant",  0, 400,  0},
    {kPowerCapsId,       "CModPowerCaps",        0, 750,  5},
    {kSensorsId,         "CModSensors",          0, 1000, 5},
    {kPowerCellsId,      "CModExtraPowerCells",  0, 1500, 7},
    {kSensorTurretId,    "CModSensorTurret",     0, 2000, 50},
    {kForceShieldId,     "CModVehForceField",    1, 4500, 20},
    {kStealthFieldId,    "CModVehStealthField",  3, 5000, 25},
    {kAmmoId,            "CModVehAmmo",          0, 200,  10},
};
// clang-format on

// What every add-on shares: price, tribe, weight, the name on the status
// line, and the capacity, load and tribe steps of installing.
class AddOnBehaviour : public ModuleBehaviour {
public:
    explicit AddOnBehaviour(const AddOnRow& row) : m_row(row) {}
    const AddOnRow& Row() const { return m_row; }

    int GetPrice(const CModule&) const override { return m_row.price; }
    int GetClan(const CModule&) const override { return m_row.clan; }
    int DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const override
    {
        return DrawChassisStatusText(m, box, g_moduleCatalog.Entry(m.id).name);
    }

protected:
    // The weight would pass the capacity.
    bool OverCapacity(VehicleFields& v) const { return v.Load() + m_row.weight > v.Capacity(); }
    void LoadStep(VehicleFields& v, int sign) const { AddClampedByte(v.Load(), sign * m_row.weight); }
    void ClanStep(CUnit& unit) const
    {
        if (unit.clan_id == 0)
            unit.clan_id = static_cast<uint8_t>(std::clamp(m_row.clan, 0, 6));
    }

private:
    const AddOnRow& m_row;
};

// Passive add-ons that are never armed.
class PassiveAddOn : public AddOnBehaviour {
public:
    using AddOnBehaviour::AddOnBehaviour;
    int Activate(CModule&, CUnit&) const override { return 0; }
    int Deactivate(CModule&, CUnit&) const override { return 0; }
};

// Backup systems: +25 maximum health.
class BackupBehaviour : public PassiveAddOn {
public:
    using PassiveAddOn::PassiveAddOn;
    int Install(CModule&, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || (on && OverCapacity(*v)))
            return 0;
        const int sign = on ? 1 : -1;
        LoadStep(*v, sign);
        unit.health_max = static_cast<uint8_t>(std::clamp(unit.health_max + sign * 25, 0, 255));
        return 1;
    }
};

// The suspensions: the light one takes a quarter of the capacity and
// lightens the load, the heavy one adds a quarter of capacity and weighs
// 150 kg.  Neither fits a dinosaur mount or goes with the other; removing
// one changes nothing.
class SuspensionBehaviour : public PassiveAddOn {
public:
    SuspensionBehaviour(const AddOnRow& row, bool heavy) : PassiveAddOn(row), m_heavy(heavy) {}
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        if (!on)
            return 1;
        if (IsDinosaurMount(v->ModuleSlots()[0].id))
            return 0;
        const int own = m_heavy ? kHeavySuspensionId : kLightSuspensionId;
        const int other = m_heavy ? kLightSuspensionId : kHeavySuspensionId;
        if (OtherSlotHolds(*v, m, own) || AnySlotHolds(*v, other))
            return 0;
        if (m_heavy) {
            if (OverCapacity(*v))
                return 0;
            // Capacities above 204 would not fit the byte: held at 255.
            v->Capacity() = static_cast<uint8_t>(std::min(static_cast<int>(v->Capacity() * 1.25), 255));
            LoadStep(*v, 1);
        } else {
            v->Capacity() = static_cast<uint8_t>(static_cast<int>(v->Capacity() * 0.75));
            const int lighter = v->Load() > 40 ? 10 : 5;
            v->Load() = static_cast<uint8_t>(std::max(v->Load() - lighter, 0));
        }
        return 1;
    }

private:
    bool m_heavy;
};

// Supercharger: armed by its install; one power a step while the engine
// runs keeps the engine's thrust at 5 or more.
class SuperchargerBehaviour : public AddOnBehaviour {
public:
    using AddOnBehaviour::AddOnBehaviour;
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || OtherSlotHolds(*v, m, kSuperchargerId))
            return 0;
        if (on)
            Activate(m, unit);
        return 1;
    }
    int Activate(CModule& m, CUnit&) const override
    {
        if (m.count == 0 || m.active)
            return 0;
        m.active = 1;
        return 1;
    }
    int Update(CModule& m, CUnit& unit, int, float) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        if (v->Power() < 1)
            Deactivate(m, unit);
        if (!m.active || v->Thrust() == 0.0f)
            return 0;
        AddClampedPower(v->Power(), -1);
        v->Thrust() = std::max(v->Thrust(), 5.0f);
        return 1;
    }
};

// Power caps and power cells: more power capacity (the stored power stays).
class PowerStoreBehaviour : public PassiveAddOn {
public:
    PowerStoreBehaviour(const AddOnRow& row, int capacity) : PassiveAddOn(row), m_capacity(capacity) {}
    int Install(CModule&, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || (on && OverCapacity(*v)))
            return 0;
        const int sign = on ? 1 : -1;
        LoadStep(*v, sign);
        AddClampedPower(v->PowerCapacity(), sign * m_capacity);
        return 1;
    }

private:
    int m_capacity;
};

// Sensors: +4 view range while fitted; built armed, with the plain
// module's arming (which leaves the view alone).
class SensorsBehaviour : public AddOnBehaviour {
public:
    using AddOnBehaviour::AddOnBehaviour;
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        int sign = -1;
        if (on) {
            if (OverCapacity(*v) || OtherSlotHolds(*v, m, kSensorsId))
                return 0;
            if (m.time < 1 || unit.last_time < 1)
                m.time = GetModuleServices().GameClock();
            sign = 1;
        }
        AddClampedByte(unit.view_range, sign * 4);
        LoadStep(*v, sign);
        return 1;
    }
};

// The sensor turret: a dish on the turret mount that turns two steps every
// 100 ms while armed, for one power each time, and widens the view by 6.
class SensorTurretBehaviour : public AddOnBehaviour {
public:
    using AddOnBehaviour::AddOnBehaviour;
    static constexpr int kViewBonus = 6;
    static constexpr int kTurnMs = 100;
    static constexpr int kTurnSteps = 2;

    int Install(CModule& m, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        if (!on) {
            // As every turret: picture, mount and firing counter go with it,
            // and so does an armed dish's view.
            if (m.active)
                AddClampedByte(unit.view_range, -kViewBonus);
            v->SetTurretArt(nullptr);
            v->TurretMount() = 0;
            v->TurretCounter() = 0;
            LoadStep(*v, -1);
            return 1;
        }
        if (v->TurretArt() || v->TurretMount() == kNoTurretMount || OtherSlotHasTurret(*v, m))
            return 0;
        ClanStep(unit);
        if (OverCapacity(*v))
            return 0;
        CAnimPix& picture = TurretPicture(Row().id);
        if (LoadChassisPicture(picture, "GTRADAR.FLC", kTurretArtFlags))
            v->SetTurretArt(&picture);
        if (m.time < 1 || unit.last_time < 1)
            m.time = GetModuleServices().GameClock();
        if (m.active)
            AddClampedByte(unit.view_range, kViewBonus);
        LoadStep(*v, 1);
        return 1;
    }
    int Activate(CModule& m, CUnit& unit) const override
    {
        if (m.count == 0 || m.active)
            return 0;
        m.active = 1;
        AddClampedByte(unit.view_range, kViewBonus);
        return 1;
    }
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        if (!m.active)
            return 0;
        m.active = 0;
        // Switching off takes back the 6 that switching on gave, not 5:
        // taking back one less would let every off-and-on cycle (and every
        // power failure) widen the view by one more cell, up to 255.
        AddClampedByte(unit.view_range, -kViewBonus);
        return 1;
    }
    int Update(CModule& m, CUnit& unit, int now, float) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        if (v->Power() <= 0)
            Deactivate(m, unit);
        if (!m.active || m.time >= GetModuleServices().GameClock())
            return 0;
        m.time = now + kTurnMs;
        AddClampedPower(v->Power(), -1);
        v->TurretHeading() = static_cast<uint8_t>(v->TurretHeading() + kTurnSteps);
        return 1;
    }
    // The turret's line: the name alone (its count is -1).
    int DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const override
    {
        std::string text = g_moduleCatalog.Entry(m.id).name;
        if (m.count >= 1)
            text = FormatString("%s  [%d]", text.c_str(), m.count);
        return DrawChassisStatusText(m, box, text);
    }
    // The turret base's magazine: it holds no rounds.
    int GetMaxCount(const CModule&) const override { return 0; }
    void ReleaseArt(const CModule&) const override { TurretPicture(Row().id).Empty(); }
    int IsRanged(const CModule&) const override { return 1; }

private:
    static bool OtherSlotHasTurret(VehicleFields& v, const CModule& self)
    {
        const CModule* slots = v.ModuleSlots();
        for (int i = 0; i < kModuleSlots; ++i)
            if (&slots[i] != &self && slots[i].id != 0 && IsTurretModule(slots[i]))
                return true;
        return false;
    }
};

// Force shield: armed by hand; while armed a shield effect sits on the
// vehicle, the resistances rise by 80, 50, 80 and 80, and each step costs
// 8 power.  It drops when the power runs out or the vehicle goes aboard.
class ForceShieldBehaviour : public AddOnBehaviour {
public:
    using AddOnBehaviour::AddOnBehaviour;
    static constexpr int kResist[4] = {80, 50, 80, 80};
    static constexpr int kPowerPerStep = 8;

    int Install(CModule&, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        int sign = -1;
        if (on) {
            ClanStep(unit);
            if (v->PowerCapacity() < 1 || OverCapacity(*v))
                return 0;
            sign = 1;
        }
        LoadStep(*v, sign);
        return 1;
    }
    int Activate(CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || v->Power() < 1 || m.active || unit.IsAboard())
            return 0;
        m.active = 1;
        EffectLaunch shield;
        shield.sourceX = shield.targetX = -2;
        shield.sourceY = shield.targetY = unit.id;
        shield.kind = 5;
        shield.art = 53;
        shield.owner = unit.id;
        shield.flags = 8;
        shield.drawMode = 12;
        shield.sound = 17;
        shield.radius = std::max<int>(unit.footprint, 32);
        GetModuleServices().LaunchEffect(shield);
        for (int k = 0; k < 4; ++k)
            AddClampedByte(v->Resistances()[k], kResist[k]);
        return 1;
    }
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || !m.active)
            return 0;
        m.active = 0;
        GetModuleServices().EndBoundEffects(unit.id);
        for (int k = 0; k < 4; ++k)
            AddClampedByte(v->Resistances()[k], -kResist[k]);
        return 1;
    }
    int Update(CModule& m, CUnit& unit, int, float) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        if (v->Power() <= 0 || unit.IsAboard())
            Deactivate(m, unit);
        if (!m.active)
            return 0;
        AddClampedPower(v->Power(), -kPowerPerStep);
        return 1;
    }
};

// Stealth field: armed by its install; a second after arming it cloaks the
// vehicle (with a sound for the vehicles of the player at this machine)
// and cloaks it again whenever something uncloaked it; 3 power a step.
class StealthFieldBehaviour : public AddOnBehaviour {
public:
    using AddOnBehaviour::AddOnBehaviour;
    static constexpr int kEngageDelayMs = 1000;
    static constexpr int kPowerPerStep = 3;
    static constexpr int kCloakSound = 19;

    int GetEngageDelay() const { return kEngageDelayMs; }
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        int sign = -1;
        if (on) {
            ClanStep(unit);
            if (v->PowerCapacity() < 1 || OverCapacity(*v))
                return 0;
            Activate(m, unit);
            sign = 1;
        }
        LoadStep(*v, sign);
        return 1;
    }
    int Activate(CModule& m, CUnit&) const override
    {
        if (m.count == 0 || m.active)
            return 0;
        m.active = 1;
        m.time = GetModuleServices().GameClock() + GetEngageDelay();
        return 1;
    }
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        if (!m.active)
            return 0;
        m.active = 0;
        unit.SetStealthed(0);
        return 1;
    }
    int Update(CModule& m, CUnit& unit, int now, float) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        if (v->Power() <= 0 || unit.IsAboard())
            Deactivate(m, unit);
        if (!m.active)
            return 0;
        AddClampedPower(v->Power(), -kPowerPerStep);
        ModuleServices& services = GetModuleServices();
        if (unit.IsStealthed() || services.GameClock() <= m.time)
            return 1;
        unit.SetStealthed(1);
        m.time = now + kEngageDelayMs;
        if (unit.player_id != 0 && unit.player_id == services.LocalPlayer()) {
            const MapPoint at = unit.GetPos();
            const MapPoint screen = services.MapToScreen(at.x, at.y);
            const int px = (screen.x * 500 - 160000) / 640;
            const int py = (screen.y * 500 - 120000) / 480;
            services.PlaySound(kCloakSound, 0, -(std::abs(px) + std::abs(py)) - 1000, -32000, 5 * px);
        }
        return 1;
    }
};

// Ammunition store: 200 rounds' worth that refill the other modules every
// step, lowest slot first, one round at a time.
class AmmoBehaviour : public PassiveAddOn {
public:
    using PassiveAddOn::PassiveAddOn;
    static constexpr int kMagazine = 200;

    int Install(CModule&, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || (on && OverCapacity(*v)))
            return 0;
        LoadStep(*v, on ? 1 : -1);
        return 1;
    }
    int GetMaxCount(const CModule&) const override { return kMagazine; }
    int GetReloadCost(const CModule& m) const override { return GetPrice(m) / GetMaxCount(m); }
    int Update(CModule& m, CUnit& unit, int, float) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || m.count == 0)
            return 0;
        CModule* slots = v->ModuleSlots();
        for (int i = 0; i < kModuleSlots; ++i) {
            if (m.count <= 0)
                break;
            CModule& other = slots[i];
            // A module without a magazine (a maximum of 0 or less) takes
            // no rounds: a count given to it would switch it off for good.
            if (&other == &m || other.GetMaxCount() <= 0)
                continue;
            for (;;) {
                const int cost = other.GetReloadCost();
                if (cost > m.count || other.AddCount() == 0)
                    break;
                m.count -= cost;
            }
        }
        if (m.count < 1) {
            m.count = 0;
            m.active = 0;
        }
        return 1;
    }
    int DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const override
    {
        const std::string& name = g_moduleCatalog.Entry(m.id).name;
        return DrawChassisStatusText(m, box, FormatString("%s [%d%%]", name.c_str(), m.count * 100 / GetMaxCount(m)));
    }
};

const AddOnRow& RowOf(int id)
{
    for (const AddOnRow& r : kAddOns)
        if (r.id == id)
            return r;
    return kAddOns[0];
}

}  // namespace

void RegisterAddOnModules()
{
    static const BackupBehaviour backup(RowOf(kBackupId));
    static const SuspensionBehaviour light(RowOf(kLightSuspensionId), false);
    static const SuspensionBehaviour heavy(RowOf(kHeavySuspensionId), true);
    static const SuperchargerBehaviour supercharger(RowOf(kSuperchargerId));
    static const PowerStoreBehaviour caps(RowOf(kPowerCapsId), 2500);
    static const SensorsBehaviour sensors(RowOf(kSensorsId));
    static const PowerStoreBehaviour cells(RowOf(kPowerCellsId), 5000);
    static const SensorTurretBehaviour sensorTurret(RowOf(kSensorTurretId));
    static const ForceShieldBehaviour shield(RowOf(kForceShieldId));
    static const StealthFieldBehaviour stealth(RowOf(kStealthFieldId));
    static const AmmoBehaviour ammo(RowOf(kAmmoId));
    const AddOnBehaviour* all[] = {&backup, &light, &heavy, &supercharger, &caps, &sensors,
                                   &cells, &sensorTurret, &shield, &stealth, &ammo};
    for (const AddOnBehaviour* b : all) {
        const int id = b->Row().id;
        BindModuleBehaviour(b->Row().className, b, id == kAmmoId ? AmmoBehaviour::kMagazine : -1, id == kSensorsId ? 1 : 0);
    }
}
