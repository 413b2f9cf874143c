#include "families/warrior/personal_devices.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "modules/module_catalog.h"
#include "families/warrior/equipment.h"
#include "families/warrior/kind_table.h"
#include "units/warrior.h"

namespace {

// clang-format off
const EquipTraits kSensorKit = {"CModSensorKit", 408, 0, 250, 1, 0, 250, -1, -1, true, false, false, false};
const EquipTraits kStealthField = {"CModPerStealthField", 437, 3, 500, 20, 0, 1000, -1, -1, false, false, false, false};
const EquipTraits kAmulet = {"CModTalismanStealth", 443, 5, 500, 1, 0, 1000, 120, 120, false, false, false, false};
const EquipTraits kShield = {"CModPerForceField", 436, 1, 1500, 20, 0, 500, -1, -1, false, false, false, false};
const EquipTraits kNeuralEnhancer = {"CModNeuralEnhancer", 439, 2, 100, 1, 0, 120000, 1, 1, false, false, false, false};
const EquipTraits kTigerRoot = {"CModHerbalMeds", 441, 5, 60, 1, 0, 2000, 4, 4, false, false, false, false};
const EquipTraits kAntiToxin = {"CModAntiToxin", 433, 0, 30, 2, 0, 420000, 1, 1, false, false, false, false};

// The personal shield's effect on the warrior: Launch arguments kind ..
// toxin damage; the owner is the warrior.
const int kShieldEffect[18] = {5, 52, 0, 0, 8, 12, 17, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0};
// clang-format on

// What the shield adds to the impact, explosive, energy and toxin
// resistances while it is up.
constexpr int kShieldValues[4] = {80, 50, 80, 80};

constexpr int kMaxPower = 999999999;
constexpr int kSensorViewBonus = 2;
constexpr int kStealthPowerPerSecond = 10;
constexpr int kStealthSound = 17;
constexpr int kStealthSoundQuieter = 1000;
constexpr int kShieldPowerPerTick = 25;
constexpr int kEnhancerHealth = 10;
constexpr float kEnhancerSpeed = 0.9f;
constexpr uint32_t kWearOffDamage = (20u << 16) | (20u << 24);   // energy 20, toxin 20
constexpr int kTigerRootHealth = 20;
constexpr int kTigerRootSound = 76;
constexpr int kAntiToxinResist = 100;
constexpr int kToxin = 3;   // the resistance byte of toxin damage

uint8_t Byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

void AddPower(CWarrior& w, int delta) { w.power = static_cast<int32_t>(std::clamp<int64_t>(int64_t{w.power} + delta, 0, kMaxPower)); }

// The resistances plus (sign 1) or minus (sign -1) the four values.
void AddResistances(CWarrior& w, const int (&values)[4], int sign)
{
    for (int k = 0; k < 4; ++k) w.resist[k] = Byte(w.resist[k] + sign * values[k]);
}

MapPoint WarriorPoint(const CWarrior& w) { return w.ResolvePoint(w.GetPos().x, w.GetPos().y); }

std::string CatalogueName(const CModule& m) { return g_moduleCatalog.Entry(m.id).GetName(); }

// ---------------------------------------------------------------- unique devices

// One of each per warrior.  Install: a tribeless warrior takes the item's
// tribe, a second copy is refused, then the weight test; the item's time
// starts unless `keepsTime`; the weight goes on or off the load.
class DeviceBehaviour : public EquipBehaviour {
public:
    DeviceBehaviour(const EquipTraits& traits, bool startsTime) : EquipBehaviour(traits), m_startsTime(startsTime) {}

    int Install(CModule& m, CUnit& unit, int on) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w) return 0;
        const EquipTraits& s = Traits();
        if (on) {
            if (w->clan_id == 0) w->clan_id = Byte(std::min(s.clan, kMaxClan));
            for (const CModule& other : w->modules)
                if (&other != &m && other.id == m.id) return 0;
            if (s.weight + w->load_kg > w->capacity_kg) return 0;
            if (m_startsTime && (m.time <= 0 || w->last_time <= 0)) m.time = GetModuleServices().GameClock();
        }
        w->load_kg = Byte(w->load_kg + (on ? s.weight : -s.weight));
        return 1;
    }

    // The name alone.
    std::string StatusText(const CModule& m) const override { return CatalogueName(m); }

private:
    bool m_startsTime;
};

class SensorKitBehaviour : public DeviceBehaviour {
public:
    SensorKitBehaviour() : DeviceBehaviour(kSensorKit, false) {}

    int Install(CModule& m, CUnit& unit, int on) const override
    {
        if (!DeviceBehaviour::Install(m, unit, on)) return 0;
        CWarrior& w = *EquipWarrior(unit);
        w.view_range = Byte(w.view_range + (on ? kSensorViewBonus : -kSensorViewBonus));
        return 1;
    }
    int Activate(CModule& m, CUnit&) const override { return m.active; }
    int Deactivate(CModule& m, CUnit&) const override { return m.active; }
    int Fire(CModule&, CUnit&, int, int) const override { return 0; }
};

// The stealth field and the shield: powered while armed.  Without power
// they switch off and their count becomes 0; with power (and, for the
// shield, outside vehicles) the count is -1 again.  Returns whether the
// device may stay on.
class PoweredDeviceBehaviour : public DeviceBehaviour {
public:
    using DeviceBehaviour::DeviceBehaviour;

protected:
    bool SettlePower(CModule& m, CWarrior& w, bool blocked) const
    {
        if (w.power <= 0 || blocked) {
            Deactivate(m, w);
            m.count = 0;
            return false;
        }
        m.count = -1;
        return true;
    }
};

class StealthFieldBehaviour : public PoweredDeviceBehaviour {
public:
    StealthFieldBehaviour() : PoweredDeviceBehaviour(kStealthField, true) {}

    int Activate(CModule& m, CUnit& unit) const override
    {
        if (!EquipWarrior(unit) || m.count == 0 || m.active) return 0;
        m.active = 1;
        return 1;
    }
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        if (!m.active) return 0;
        m.active = 0;
        unit.SetStealthed(0);
        return 1;
    }
    // Keeps the warrior stealthed, paying 10 power each second from the
    // moment it is armed.
    int Update(CModule& m, CUnit& unit, int now, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w) return 0;
        SettlePower(m, *w, false);
        if (!m.active) return 0;
        if (w->IsStealthed() && m.time >= now) return 1;
        w->SetStealthed(1);
        AddPower(*w, -kStealthPowerPerSecond);
        m.time = now + Traits().delay;
        if (w->player_id == GetModuleServices().LocalPlayer()) {
            const MapPoint at = WarriorPoint(*w);
            PlayPositionalSound(kStealthSound, at.x, at.y, kStealthSoundQuieter);
        }
        return 1;
    }
};

class AmuletBehaviour : public DeviceBehaviour {
public:
    AmuletBehaviour() : DeviceBehaviour(kAmulet, true) {}

    // One charge a second of invisibility; none while the warrior is kept
    // visible.
    int Update(CModule& m, CUnit& unit, int now, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || GetModuleServices().GameClock() <= m.time) return 0;
        if (m.active && m.count > 0 && !(w->flags & UNIT_KEPT_VISIBLE)) {
            if (!w->IsStealthed()) w->SetStealthed(1);
            if (m.time < now) {
                m.count -= 1;
                m.time = now + Traits().delay;
            }
        } else if (w->IsStealthed()) {
            w->SetStealthed(0);
        }
        return 1;
    }

    // "%s [%d%%]": the share of the 120 charges left.
    std::string StatusText(const CModule& m) const override
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s [%d%%]", CatalogueName(m).c_str(), m.count * 100 / Traits().pack);
        return text;
    }
};

class ShieldBehaviour : public PoweredDeviceBehaviour {
public:
    ShieldBehaviour() : PoweredDeviceBehaviour(kShield, true) {}

    // An armed shield's values go on and off with the module, so that a
    // warrior rebuilding its values keeps them.
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        if (!PoweredDeviceBehaviour::Install(m, unit, on)) return 0;
        if (m.active) AddResistances(*EquipWarrior(unit), kShieldValues, on ? 1 : -1);
        return 1;
    }

    int Activate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || w->power < 1 || m.active || w->IsAboard()) return m.active;
        m.active = 1;
        EffectLaunch e = HitFromList(kShieldEffect);
        e.sourceX = e.targetX = -2;
        e.sourceY = e.targetY = w->id;
        e.owner = w->id;
        GetModuleServices().LaunchEffect(e);
        AddResistances(*w, kShieldValues, 1);
        return 1;
    }
    // Also ends whatever else sits on the warrior (a net holding it).
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !m.active) return 0;
        m.active = 0;
        GetModuleServices().EndBoundEffects(w->id);
        AddResistances(*w, kShieldValues, -1);
        return 1;
    }
    int Update(CModule& m, CUnit& unit, int now, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w) return 0;
        SettlePower(m, *w, w->IsAboard() != 0);
        if (!m.active) return 0;
        if (m.time < now) {
            AddPower(*w, -kShieldPowerPerTick);
            m.time = now + Traits().delay;
        }
        return 1;
    }
};

// ---------------------------------------------------------------- drugs

class NeuralEnhancerBehaviour : public EquipBehaviour {
public:
    NeuralEnhancerBehaviour() : EquipBehaviour(kNeuralEnhancer) {}

    // The base's without the range and count steps; attaching disarms it.
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w) return 0;
        const EquipTraits& s = Traits();
        if (on) {
            if (w->clan_id == 0) w->clan_id = Byte(std::min(s.clan, kMaxClan));
            if (s.weight + w->load_kg > w->capacity_kg) return 0;
            if (m.time <= 0 || w->last_time <= 0) m.time = GetModuleServices().GameClock();
            m.active = 0;
        }
        w->load_kg = Byte(w->load_kg + (on ? s.weight : -s.weight));
        return 1;
    }
    int Activate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || m.count == 0 || m.active) return 0;
        m.active = 1;
        m.count = std::clamp(m.count - 1, 0, 255);
        m.time = GetModuleServices().GameClock() + Traits().delay;
        w->health_curr = Byte(std::min(w->health_curr + kEnhancerHealth, 255));
        return 1;
    }
    // Wears off: -10 health (above 10), then energy and toxin damage.  It
    // is disarmed before the damage, so that a warrior killed by it does
    // not wear it off a second time.
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !m.active) return 0;
        if (w->health_curr > kEnhancerHealth) w->health_curr = Byte(w->health_curr - kEnhancerHealth);
        m.active = 0;
        w->TakeDamage(kWearOffDamage, 0);
        return 0;
    }
    int Update(CModule& m, CUnit& unit, int, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !m.active) return 0;
        if (GetModuleServices().GameClock() >= m.time)
            Deactivate(m, *w);
        else if (w->speed != 0.0f)
            w->speed = kEnhancerSpeed;
        return 1;
    }
    std::string StatusText(const CModule& m) const override { return CatalogueName(m); }
};

// One dose a click; it never stays armed.
class TigerRootBehaviour : public EquipBehaviour {
public:
    TigerRootBehaviour() : EquipBehaviour(kTigerRoot) {}

    int Install(CModule& m, CUnit& unit, int on) const override
    {
        if (!EquipBehaviour::Install(m, unit, on)) return 0;
        if (on) m.active = 0;
        return 1;
    }
    int Activate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || m.count == 0 || m.active) return 0;
        if (w->health_curr < w->health_max) {
            const MapPoint at = WarriorPoint(*w);
            PlayPositionalSound(kTigerRootSound, at.x, at.y);
        }
        m.count = std::clamp(m.count - 1, 0, 255);
        m.time = GetModuleServices().GameClock() + Traits().delay;
        w->health_curr = Byte(std::min({w->health_curr + kTigerRootHealth, 2 * w->health_max, 255}));
        return 0;
    }
    int Deactivate(CModule& m, CUnit&) const override
    {
        if (!m.active) return 0;
        m.active = 0;
        return 1;
    }
    int Update(CModule&, CUnit&, int, float) const override { return 0; }
};

class AntiToxinBehaviour : public EquipBehaviour {
public:
    AntiToxinBehaviour() : EquipBehaviour(kAntiToxin) {}

    // An armed kit's protection goes on and off with the module, as the
    // shield's values do.
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        if (!EquipBehaviour::Install(m, unit, on)) return 0;
        if (m.active) AddToxinResist(*EquipWarrior(unit), on ? kAntiToxinResist : -kAntiToxinResist);
        return 1;
    }
    int Activate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || m.count == 0 || m.active) return 0;
        m.active = 1;
        m.count = std::clamp(m.count - 1, 0, 255);
        m.time = GetModuleServices().GameClock() + Traits().delay;
        AddToxinResist(*w, kAntiToxinResist);
        return 1;
    }
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !m.active) return 0;
        m.active = 0;
        AddToxinResist(*w, -kAntiToxinResist);
        return 1;
    }
    int Update(CModule& m, CUnit& unit, int now, float dt) const override
    {
        if (m.active && m.time < GetModuleServices().GameClock()) Deactivate(m, unit);
        return EquipBehaviour::Update(m, unit, now, dt);
    }

private:
    static void AddToxinResist(CWarrior& w, int delta) { w.resist[kToxin] = Byte(w.resist[kToxin] + delta); }
};

// ---------------------------------------------------------------- binding

struct Behaviours {
    SensorKitBehaviour sensorKit;
    StealthFieldBehaviour stealthField;
    AmuletBehaviour amulet;
    ShieldBehaviour shield;
    NeuralEnhancerBehaviour neuralEnhancer;
    TigerRootBehaviour tigerRoot;
    AntiToxinBehaviour antiToxin;
};

const Behaviours& TheBehaviours()
{
    static const Behaviours behaviours;
    return behaviours;
}

}  // namespace

void RegisterPersonalDevices()
{
    const Behaviours& b = TheBehaviours();
    BindEquipment(b.sensorKit);
    BindEquipment(b.stealthField);
    BindEquipment(b.amulet);
    BindEquipment(b.shield);
    BindEquipment(b.neuralEnhancer);
    BindEquipment(b.tigerRoot);
    BindEquipment(b.antiToxin);
}
