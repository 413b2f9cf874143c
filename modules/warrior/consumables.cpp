// The consumable items: the eight thrown grenades, the ammunition pack, the
// power cell, the medical kit and the auto heal.
//
// The grenades are one behaviour over a table: each row holds the item's
// numbers, the burst that goes off where the throw lands and the throw
// itself (the net is thrown flat, the others lobbed).  A throw launches the
// burst first, then the throw that carries it as its linked effect.
// Against a vehicle the net holds half as long and hits half as hard, and
// the freeze grenade's toxin is halved.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>

#include "engine/palette.h"
#include "modules/module_catalog.h"
#include "modules/vehicle_fields.h"
#include "modules/warrior/equipment.h"
#include "modules/warrior/kind_table.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

// Placeholders in the effect lists for what each throw fills in: the
// warrior's id, the range limit, the burst's id, the burst's colour.
constexpr int U = 0, R = 0, H = 0, C = 0;

// Against a vehicle: the burst's life and toxin and the throw's impact
// damage (-1: unchanged).
struct VehicleValues {
    int burstLife = -1;
    int burstToxin = -1;
    int throwImpact = -1;
};

struct GrenadeRow {
    EquipTraits item;
    int burst[18];             // Launch: kind .. toxin damage
    int toss[22];              // LaunchEx: launch offset .. heading
    bool frostColour;          // the burst's two colours are kFrostRgb
    bool burstOnTarget;        // the burst sits on the target pair itself (a unit keeps it)
    bool releasesHeldTarget;   // lets go of a target that is already held
    VehicleValues vehicle;
};

constexpr int kFrostRgb[3] = {0, 128, 128};

// clang-format off
#define LOBBED {16, R, 5, 38, H, U, 130, 0, -1, 0, 0, 0, 4, 200, 5000, 300, 6, 0, 0, 0, 0, -1}
const GrenadeRow kGrenades[] = {
    {{"CModNetGrenade", 440, 5, 250, 5, 160, 3000, 5, 5, false, true, false, true},
     {5, 64, 0, U, 8, 0, -1, 0, 0, 0, 31, 0, 32000, 8000, 0, 0, 0, 0},
     {16, R, 5, 63, H, U, 522, 0, 88, 0, 0, 0, 31, 200, 8000, 300, 10, 32, 0, 0, 0, -1},
     false, true, true, {16000, -1, 16}},
    {{"CModFragGrenade", 400, 0, 120, 6, 128, 3000, 6, 6, false, true, false, true},
     {5, 20, 0, U, 2064, 0, 20, 0, 0, 0, 15, 0, 2100, 5000, 20, 0, 0, 0},
     LOBBED, false, false, false, {}},
    {{"CModHEGrenade", 401, 0, 180, 9, 128, 3000, 3, 3, false, true, false, true},
     {5, 21, 0, U, 2064, 0, 22, 0, 0, 0, 31, 0, 2100, 5000, 15, 15, 0, 0},
     LOBBED, false, false, false, {}},
    {{"CModSmokeGrenade", 402, 0, 60, 6, 128, 3000, 6, 6, false, true, false, true},
     {5, 25, 0, U, 4, 12, -1, 0, 0, 0, 63, 0, 45000, 5000, 0, 0, 0, 0},
     LOBBED, false, false, false, {}},
    {{"CModStunGrenade", 417, 1, 250, 5, 160, 3000, 3, 3, false, true, false, true},
     {5, 28, 0, U, 544, 12, 27, C, C, 0, 37, 0, 6000, 5000, 0, 0, 0, 32},
     LOBBED, true, false, true, {-1, 16, -1}},
    {{"CModGrowGrenade", 418, 5, 60, 6, 160, 3000, 6, 6, false, true, false, true},
     {5, 27, 0, U, 256, 12, 27, 0, 0, 0, 47, 0, 4000, 5000, 0, 0, 0, 1},
     LOBBED, false, false, false, {}},
    {{"CModToxicGrenade", 419, 3, 120, 10, 160, 3000, 3, 3, false, true, false, true},
     {5, 26, 0, U, 32, 12, 27, 0, 0, 0, 35, 0, 20000, 6000, 0, 0, 0, 3},
     LOBBED, false, false, false, {}},
    {{"CModFlameGrenade", 420, 6, 60, 10, 160, 3000, 3, 3, false, true, false, true},
     {5, 16, 0, U, 2080, 8, 37, 0, 0, 0, 31, 0, 4000, 6000, 0, 0, 3, 0},
     LOBBED, false, false, false, {}},
};
#undef LOBBED

const EquipTraits kAmmo = {"CModAmmo", 403, 0, 200, 10, 32, 1000, 200, 200, false, false, true, false};
const EquipTraits kPowerCell = {"CModPowerCell", 404, 0, 200, 5, 32, 1000, 1, 1, false, false, true, false};
const EquipTraits kMedKit = {"CModMedKit", 434, 0, 120, 5, 32, 3000, 6, 6, false, false, true, false};
const EquipTraits kAutoHeal = {"CModAutoHeal", 435, 1, 500, 10, 0, 0, 1, 1, true, false, false, false};
// clang-format on

constexpr SupplyDrop kAmmoDrop = {55, 5};
constexpr SupplyDrop kPowerCellDrop = {43, 5};
constexpr SupplyDrop kMedKitDrop = {50, 5};
constexpr int kGivenSound = 97;       // a pack handed to another unit
constexpr int kRefusedSound = 16;     // neither given nor dropped (own player only)
constexpr int kHealSound = 76;
constexpr int kMinTargetSize = 16;
constexpr int kCellCharge = 1000;     // power in one cell
constexpr int kMaxPower = 999999999;
constexpr int kMedKitHeal = 100;
constexpr int kAmazonClan = 5;        // any unit of this tribe can be healed
constexpr int kAutoHealBelow = 10;

// The unit a target pair names while it lives; the default unit otherwise.
CUnit* TargetUnit(const CUnit& u)
{
    const MapPoint t = u.GetTarget();
    const int id = IsLiveUnit(t.x, t.y);
    return g_unitTable.GetUnit(id ? id : -1);
}

bool IsWarriorOrVehicle(const CUnit* u)
{
    return IsUnitOfKind(u, UnitKind::Warrior) || IsUnitOfKind(u, UnitKind::Vehicle);
}

CModule* SlotsOf(CUnit& u)
{
    if (CWarrior* w = EquipWarrior(u)) return w->modules;
    VehicleFields* v = AsVehicle(u);
    return v ? v->ModuleSlots() : nullptr;
}

// The unit's stored power (a warrior's or a vehicle's), null for others.
int32_t* PowerOf(CUnit& u, int32_t** capacity)
{
    if (CWarrior* w = EquipWarrior(u)) {
        *capacity = &w->power_max;
        return &w->power;
    }
    if (VehicleFields* v = AsVehicle(u)) {
        *capacity = &v->PowerCapacity();
        return &v->Power();
    }
    return nullptr;
}

// Room for at least one cell's charge.
bool HasRoomForACell(CUnit& u)
{
    int32_t* capacity = nullptr;
    const int32_t* power = PowerOf(u, &capacity);
    return power && int64_t{*capacity} - *power >= kCellCharge;
}

void AddPower(CUnit& u, int64_t amount)
{
    int32_t* capacity = nullptr;
    if (int32_t* power = PowerOf(u, &capacity))
        *power = static_cast<int32_t>(std::clamp<int64_t>(*power + amount, 0, kMaxPower));
}

// ---------------------------------------------------------------- grenades

class GrenadeBehaviour : public EquipBehaviour {
public:
    explicit GrenadeBehaviour(const GrenadeRow& row) : EquipBehaviour(row.item), m_row(row) {}

    int Update(CModule& m, CUnit& unit, int now, float dt) const override
    {
        if (!m_row.releasesHeldTarget) return EquipBehaviour::Update(m, unit, now, dt);
        CWarrior* w = EquipWarrior(unit);
        if (!w || !m.active) return 0;
        if (now < m.time) return 1;
        // Re-arming this same item is no other weapon: the held target goes.
        if (TargetUnit(*w)->IsDelayed() && (!AutoActivateWeaponModule(*w, w->modules) || m.active)) DropTarget(*w);
        return 0;
    }

    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !ReadyToUse(m, mode, now)) return 0;
        const MapPoint target = w->GetTarget();
        const MapPoint point = w->ResolvePoint(target.x, target.y);
        if (point.x == -1) return 0;
        ModuleServices& services = GetModuleServices();
        const bool vehicle = IsUnitOfKind(TargetUnit(*w), UnitKind::Vehicle);

        EffectLaunch burst = HitFromList(m_row.burst);
        const MapPoint at = m_row.burstOnTarget ? target : point;
        burst.sourceX = burst.targetX = at.x;
        burst.sourceY = burst.targetY = at.y;
        burst.owner = w->id;
        if (m_row.frostColour) burst.colour = burst.trailColour = MakePixel16(kFrostRgb[0], kFrostRgb[1], kFrostRgb[2]);
        if (vehicle && m_row.vehicle.burstLife >= 0) burst.life = m_row.vehicle.burstLife;
        if (vehicle && m_row.vehicle.burstToxin >= 0) burst.damage[3] = m_row.vehicle.burstToxin;
        const int burstId = services.LaunchEffect(burst);

        int range = w->GetWeaponRange();
        if (const int id = IsLiveUnit(target.x, target.y))
            range += std::max<int>(g_unitTable.GetUnit(id)->footprint, kMinTargetSize);
        const MapPoint from = w->ResolvePoint(w->GetPos().x, w->GetPos().y);
        EffectLaunchEx toss = ShotFromList(m_row.toss);
        toss.sourceX = from.x;
        toss.sourceY = from.y - w->GetHeight();
        toss.targetX = target.x;
        toss.targetY = target.y;
        toss.range = range;
        toss.followId = burstId;
        toss.owner = w->id;
        if (vehicle && m_row.vehicle.throwImpact >= 0) toss.damage[0] = m_row.vehicle.throwImpact;
        services.LaunchEffectEx(toss);

        StartAction(*w, WARRIOR_ANIM_THROW, now, kThrowHoldMs);
        m.time = now + Traits().delay;
        SpendOne(m, *w);
        return 1;
    }

private:
    const GrenadeRow& m_row;
};

// ---------------------------------------------------------------- supplies

// The ammunition pack and the power cell: a full pack is handed to the unit
// on the target cell or dropped there; what can be neither is disarmed.
class SupplyBehaviour : public EquipBehaviour {
public:
    SupplyBehaviour(const EquipTraits& traits, SupplyDrop drop) : EquipBehaviour(traits), m_drop(drop) {}

    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || (mode != 0 && mode != 1) || !m.active || m.count <= 0 || !KindReady(*w, now)) return 0;
        const MapPoint point = w->ResolvePoint(w->GetTarget().x, w->GetTarget().y);
        if (point.x == -1) return 0;
        DropTarget(*w);
        ModuleServices& services = GetModuleServices();
        const bool full = m.count == Traits().pack;
        if (full) {
            if (const int id = services.GroundUnitAtPixel(point.x, point.y)) {
                CUnit* other = g_unitTable.GetUnit(id);
                if (IsWarriorOrVehicle(other)) Give(m, *w, *other, point);
                return 0;
            }
            if (IsPassableCell(point.x, point.y)) {
                LaunchSupplyDrop(*w, point, m_drop);
                m.count = 0;
                Deactivate(m, *w);
                StartAction(*w, WARRIOR_ANIM_KNEEL, now, kKneelHoldMs);
                m.time = now + Traits().delay;
                return 1;
            }
        }
        Deactivate(m, *w);
        if (w->player_id == services.LocalPlayer()) PlayPositionalSound(kRefusedSound, point.x, point.y);
        return 0;
    }

    // The name with the share of the pack left: "%s [%d%%]".
    std::string StatusText(const CModule& m) const override
    {
        char text[160];
        const int pack = Traits().pack > 0 ? Traits().pack : 1;
        std::snprintf(text, sizeof text, "%s [%d%%]", g_moduleCatalog.Entry(m.id).GetName().c_str(),
                      m.count * 100 / pack);
        return text;
    }

protected:
    // Hands the full pack to the unit on the target cell.
    virtual void Give(CModule& m, CWarrior& w, CUnit& other, MapPoint at) const = 0;

private:
    SupplyDrop m_drop;
};

class AmmoBehaviour : public SupplyBehaviour {
public:
    AmmoBehaviour() : SupplyBehaviour(kAmmo, kAmmoDrop) {}

    // Tops up the warrior's own weapon by one shot a step.
    int Update(CModule& m, CUnit& unit, int, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || m.count == 0) return 0;
        CModule& kind = w->modules[0];
        const int cost = kind.GetReloadCost();
        if (cost <= m.count && kind.AddCount()) {
            m.count -= cost;
            if (m.count < cost) {
                m.count = 0;
                Deactivate(m, *w);
            }
        }
        return 1;
    }

protected:
    // Reloads the other unit's modules in slot order; the pack is spent
    // only when something was taken.
    void Give(CModule& m, CWarrior& w, CUnit& other, MapPoint at) const override
    {
        CModule* slots = SlotsOf(other);
        if (!slots) return;
        int remaining = m.count;
        for (int i = 0; i < kModuleSlots; ++i)
            while (remaining >= slots[i].GetReloadCost() && slots[i].AddCount()) remaining -= slots[i].GetReloadCost();
        if (remaining >= Traits().pack) return;
        PlayPositionalSound(kGivenSound, at.x, at.y);
        m.count = 0;
        Deactivate(m, w);
    }
};

class PowerCellBehaviour : public SupplyBehaviour {
public:
    PowerCellBehaviour() : SupplyBehaviour(kPowerCell, kPowerCellDrop) {}

    // Recharges its own warrior whenever a whole cell fits, armed or not.
    int Update(CModule& m, CUnit& unit, int, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || m.count == 0) return 0;
        if (HasRoomForACell(*w) && m.count > 0) {
            AddPower(*w, kCellCharge);
            m.count -= 1;
            if (m.count <= 0) {
                m.count = 0;
                Deactivate(m, *w);
            }
        }
        return 1;
    }

protected:
    void Give(CModule& m, CWarrior& w, CUnit& other, MapPoint) const override
    {
        if (!HasRoomForACell(other)) return;
        AddPower(other, int64_t{kCellCharge} * m.count);
        m.count = 0;
        Deactivate(m, w);
    }
};

// ---------------------------------------------------------------- healing

class MedKitBehaviour : public EquipBehaviour {
public:
    MedKitBehaviour() : EquipBehaviour(kMedKit) {}

    // Heals the warrior (or Amazon unit) on the target cell by up to 100;
    // with nobody to heal there it drops a kit on the ground.
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || (mode != 0 && mode != 1) || !m.active || m.count == 0 || !KindReady(*w, now)) return 0;
        const MapPoint point = w->ResolvePoint(w->GetTarget().x, w->GetTarget().y);
        if (point.x == -1) return 0;
        const int id = GetModuleServices().UnitAtPixel(point.x, point.y);
        DropTarget(*w);
        CUnit* patient = id ? g_unitTable.GetUnit(id) : nullptr;
        if (patient && (IsUnitOfKind(patient, UnitKind::Warrior) || patient->clan_id == kAmazonClan)) {
            if (patient->health_curr >= patient->health_max) return 0;
            patient->health_curr = static_cast<uint8_t>(std::clamp(
                patient->health_curr + std::min(patient->health_max - patient->health_curr, kMedKitHeal), 0, 255));
            const MapPoint self = w->ResolvePoint(w->GetPos().x, w->GetPos().y);
            PlayPositionalSound(kHealSound, self.x, self.y);
        } else {
            if (!IsPassableCell(point.x, point.y)) return 0;
            LaunchSupplyDrop(*w, point, kMedKitDrop);
        }
        SpendOne(m, *w);
        StartAction(*w, WARRIOR_ANIM_KNEEL, now, kKneelHoldMs);
        m.time = now + Traits().delay;
        return 1;
    }
};

// Restores the warrior's full health once when it is nearly dead, then
// leaves its slot empty.  Always armed; it cannot be switched.
class AutoHealBehaviour : public EquipBehaviour {
public:
    AutoHealBehaviour() : EquipBehaviour(kAutoHeal) {}

    int Install(CModule& m, CUnit& unit, int on) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w) return 0;
        const int weight = Traits().weight;
        if (on) {
            if (weight + w->load_kg > w->capacity_kg) return 0;
            if (m.time <= 0 || w->last_time <= 0) {
                m.time = GetModuleServices().GameClock();
                Activate(m, unit);
            }
            if (Traits().pack < m.count) m.count = Traits().pack;
        }
        w->load_kg = static_cast<uint8_t>(std::clamp(w->load_kg + (on ? weight : -weight), 0, 255));
        return 1;
    }
    int Activate(CModule& m, CUnit&) const override { return m.active; }
    int Deactivate(CModule& m, CUnit&) const override { return m.active; }

    // Fires below health 10 on a living warrior.  The used item leaves the
    // slot as the default module, so that nothing of it (weight, price,
    // class) is counted again.
    int Update(CModule& m, CUnit& unit, int, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || m.count == 0) return 0;
        if (w->health_curr >= kAutoHealBelow || w->health_curr == 0) return 0;
        m.count -= 1;
        w->health_curr = w->health_max;
        if (m.count <= 0) {
            m.active = 0;
            Install(m, *w, 0);
            m = g_defaultModule;
        }
        return 1;
    }
};

// ---------------------------------------------------------------- binding

struct Behaviours {
    EquipBehaviour base;
    std::array<std::unique_ptr<GrenadeBehaviour>, std::size(kGrenades)> grenades;
    AmmoBehaviour ammo;
    PowerCellBehaviour powerCell;
    MedKitBehaviour medKit;
    AutoHealBehaviour autoHeal;
    Behaviours()
    {
        for (size_t i = 0; i < grenades.size(); ++i) grenades[i] = std::make_unique<GrenadeBehaviour>(kGrenades[i]);
    }
};

const Behaviours& TheBehaviours()
{
    static const Behaviours behaviours;
    return behaviours;
}

}  // namespace

void RegisterConsumableEquipment()
{
    const Behaviours& b = TheBehaviours();
    BindModuleBehaviour("CModuleWarriorEquip", &b.base, 0);
    for (const auto& g : b.grenades) BindEquipment(*g);
    BindEquipment(b.ammo);
    BindEquipment(b.powerCell);
    BindEquipment(b.medKit);
    BindEquipment(b.autoHeal);
}
