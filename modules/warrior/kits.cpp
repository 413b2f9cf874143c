#include "modules/warrior/kits.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/messages.h"
#include "modules/vehicle_fields.h"
#include "modules/warrior/equipment.h"
#include "modules/warrior/kinds_cyborg_amazon_cult_civilian.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

// clang-format off
const EquipTraits kBribeKit = {"CModBribeKit", 426, 2, 1000, 2, 32, 1000, 2, 2, false, false, true, false};
const EquipTraits kPersuasion = {"CModPersuasion", 444, 5, 350, 2, 48, 3000, -1, -1, false, true, false, false};
const EquipTraits kBuildKit = {"CModBuildKit", 409, 0, 300, 25, 32, 1500, 6, 6, false, false, true, false};
const EquipTraits kVehicleRepair = {"CModVehRepair", 411, 0, 500, 15, 32, 1500, 2, 2, false, false, true, false};
// clang-format on

constexpr unsigned kUnitBribedText = 62306;
constexpr unsigned kUnitCapturedText = 62544;
const StringTableEntries kKitTexts{
    {kUnitBribedText, "Unit bribed!"},
    {kUnitCapturedText, "Unit captured!"},
};

constexpr int kConvertVoice = 152;        // the briber's or persuader's voice
constexpr int kRepairedVoice = 148;       // a vehicle repaired to the full
constexpr int kVoiceQuieter = 1000;
constexpr int kActionHoldMs = 1500;       // the kits hold the kind's weapon back this long
constexpr int kLobbyistReadyMs = 1000;    // the Lobbyist's fire interval
constexpr SupplyDrop kBribeDrop = {33, 4};
constexpr SupplyDrop kRepairKitDrop = {52, 5};
constexpr int kWallPiece = 17;            // a new wall piece elsewhere
constexpr int kFirstSetWall = 1;          // dropped on a wall of the second set (17..32)
constexpr int kFirstWallItem = 17;
constexpr int kLastWallItem = 32;
constexpr int kBuildSound = 5;
constexpr int kBuildingRepairStep = 10;
constexpr int kStillDamagedSound = 5;
constexpr int kVehicleRepairStep = 100;
constexpr int kVehicleStillDamagedSound = 98;
constexpr int kAmazonClan = 5;            // Amazon vehicles are not repaired

uint8_t HealthPlus(int health, int step) { return static_cast<uint8_t>(std::min(health + step, 255)); }

// A unit voice at the warrior's position, played 1000 quieter.
void PlayVoice(const CWarrior& w, int base)
{
    const int voice = w.VoiceSound(base);
    const MapPoint at = w.ResolvePoint(w.pos.x, w.pos.y);
    if (voice >= 0 && at.x >= 0) PlayPositionalSound(voice, at.x, at.y, kVoiceQuieter);
}

void PlayAtWarrior(const CWarrior& w, int sound)
{
    const MapPoint at = w.ResolvePoint(w.pos.x, w.pos.y);
    PlayPositionalSound(sound, at.x, at.y);
}

void SayToVictim(unsigned text) { GetModuleServices().AddMessageLine("[" + ResourceString(text) + "]"); }

// The warrior's player hears the voice, the victim's player reads `text`;
// nobody else notices.
void Announce(const CWarrior& w, const CUnit& victim, unsigned text)
{
    const int local = GetModuleServices().LocalPlayer();
    if (w.player_id == local)
        PlayVoice(w, kConvertVoice);
    else if (victim.player_id == local)
        SayToVictim(text);
}

// The victim takes the warrior's side and forgets its target; then the new
// owner's goals.
void TakeOver(const CWarrior& w, CUnit& victim)
{
    victim.SetPlayer(w.player_id);
    victim.ClearTarget();
    TestConversionVictory(w.player_id, victim);
}

// One charge of the module m spent; disarmed below 1 (through the module's
// own Deactivate, the kit's or the Lobbyist kind's).
void SpendCharge(CModule& m, CWarrior& w)
{
    m.count = std::clamp(m.count - 1, 0, 255);
    if (m.count < 1) m.Deactivate(w);
}

// Shared steps of the kits: readiness, timed actions, dropping the target.
class KitBehaviour : public EquipBehaviour {
public:
    using EquipBehaviour::EquipBehaviour;

protected:
    using EquipBehaviour::DropTarget;
    using EquipBehaviour::ReadyToUse;
    using EquipBehaviour::StartAction;

    // The resolved target point of a ready kit; x = -1 when it cannot act.
    static MapPoint ReadyTarget(const CModule& m, const CWarrior& w, int mode, int now)
    {
        if (!ReadyToUse(m, mode, now)) return MapPoint{-1, 0};
        return w.ResolvePoint(w.GetTarget().x, w.GetTarget().y);
    }
    // Kneels with the kind held back for holdMs; the kit ready after its delay.
    void Kneel(CModule& m, CWarrior& w, int now, int holdMs) const
    {
        StartAction(w, WARRIOR_ANIM_KNEEL, now, holdMs);
        m.time = now + Traits().delay;
    }
};

// ---------------------------------------------------------------- bribe

class BribeKitBehaviour : public KitBehaviour {
public:
    BribeKitBehaviour() : KitBehaviour(kBribeKit) {}

    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || (mode != 0 && mode != 1)) return 0;
        return Bribe(m, *w, now, Traits().delay);
    }

    // The bribe of the kit and of the Lobbyist (any mode): a ground unit on
    // the target cell other than a building changes sides (1); an empty
    // passable cell gets a bribe item (0); an empty impassable cell counts as
    // acted with nothing spent (1).  m's own time becomes now + readyMs
    // after the kind module's hold-back.
    static int Bribe(CModule& m, CWarrior& w, int now, int readyMs)
    {
        const MapPoint point = ReadyTarget(m, w, 1, now);
        if (point.x == -1) return 0;
        ModuleServices& services = GetModuleServices();
        if (const int id = services.GroundUnitAtPixel(point.x, point.y)) {
            CUnit* victim = g_unitTable.GetUnit(id);
            if (IsUnitOfKind(victim, UnitKind::Building)) return 0;
            StartAction(w, WARRIOR_ANIM_THROW, now, kActionHoldMs);
            m.time = now + readyMs;
            Announce(w, *victim, kUnitBribedText);
            SpendCharge(m, w);
            TakeOver(w, *victim);
            return 1;
        }
        if (!IsPassableCell(point.x, point.y)) return 1;
        LaunchSupplyDrop(w, point, kBribeDrop);
        SpendCharge(m, w);
        StartAction(w, WARRIOR_ANIM_KNEEL, now, kActionHoldMs);
        m.time = now + readyMs;
        return 0;
    }
};

// ---------------------------------------------------------------- persuasion

// Takes over a unit of the persuader's own sex; never spent.
class PersuasionBehaviour : public KitBehaviour {
public:
    PersuasionBehaviour() : KitBehaviour(kPersuasion) {}

    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !ReadyToUse(m, mode, now)) return 0;
        const int id = IsLiveUnit(w->GetTarget().x, w->GetTarget().y);
        if (!id) return 0;
        CUnit* victim = g_unitTable.GetUnit(id);
        if (victim->player_id == w->player_id || victim->IsFemale() != w->IsFemale()) return 0;
        StartAction(*w, WARRIOR_ANIM_THROW, now, kActionHoldMs);
        m.time = now + Traits().delay;
        Announce(*w, *victim, kUnitCapturedText);
        TakeOver(*w, *victim);
        return 1;
    }

    // Lets go of an attacked unit of the other sex (which it cannot take)
    // and arms another weapon.
    int Update(CModule& m, CUnit& unit, int now, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !m.active) return 0;
        if (m.time > now) return 1;
        if (!w->IsAttacking()) return 0;
        const int id = IsLiveUnit(w->GetTarget().x, w->GetTarget().y);
        if (id && g_unitTable.GetUnit(id)->IsFemale() != w->IsFemale()) {
            DropTarget(*w);
            AutoActivateWeaponModule(*w, w->modules);
        }
        return 0;
    }
};

// The build and repair kits: a ready kit acts on its resolved target point.
class AimedKitBehaviour : public KitBehaviour {
public:
    using KitBehaviour::KitBehaviour;

    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w) return 0;
        const MapPoint point = ReadyTarget(m, *w, mode, now);
        return point.x == -1 ? 0 : UseAt(m, *w, point, now);
    }

protected:
    // What Fire returns.
    virtual int UseAt(CModule& m, CWarrior& w, MapPoint point, int now) const = 0;
};

// ---------------------------------------------------------------- build kit

// Repairs the building on the target cell, 10 health a use (one Fire can
// spend the whole kit), or sets a wall piece down on an empty cell.
class BuildKitBehaviour : public AimedKitBehaviour {
public:
    BuildKitBehaviour() : AimedKitBehaviour(kBuildKit) {}

    int UseAt(CModule& m, CWarrior& w, MapPoint point, int now) const override
    {
        ModuleServices& services = GetModuleServices();
        if (const int id = services.UnitAtPixel(point.x, point.y)) {
            CUnit* building = g_unitTable.GetUnit(id);
            if (!IsUnitOfKind(building, UnitKind::Building)) return 0;
            while (m.count > 0 && building->health_curr < building->health_max) {
                building->health_curr = HealthPlus(building->health_curr, kBuildingRepairStep);
                m.count -= 1;
            }
            if (building->health_curr < building->health_max) {
                PlayAtWarrior(w, kStillDamagedSound);
            } else {
                building->health_curr = building->health_max;
                DropTarget(w);
            }
        } else {
            DropTarget(w);
            if (services.GroundUnitAtPixel(point.x, point.y)) return 0;
            const int cx = point.x / kCellPixels, cy = point.y / kCellPixels;
            const int item = services.CellItem(cx, cy);
            const bool wall = item >= kFirstWallItem && item <= kLastWallItem;
            if (!wall && !services.IsCellItemPassable(cx, cy)) return 0;
            if (!services.IsCellTilePassable(cx, cy)) return 0;
            LaunchSupplyDrop(w, point, SupplyDrop{wall ? kFirstSetWall : kWallPiece, kBuildSound});
            m.count = std::clamp(m.count - 1, 0, 255);
        }
        if (m.count < 1) Deactivate(m, w);
        Kneel(m, w, now, kActionHoldMs);
        return 1;
    }
};

// ---------------------------------------------------------------- vehicle repair

// Repairs the vehicle on the target cell by 100, or drops the kit on a
// passable cell.
class VehicleRepairBehaviour : public AimedKitBehaviour {
public:
    VehicleRepairBehaviour() : AimedKitBehaviour(kVehicleRepair) {}

    int UseAt(CModule& m, CWarrior& w, MapPoint point, int now) const override
    {
        CUnit* other = g_unitTable.GetUnit(GetModuleServices().UnitAtPixel(point.x, point.y));
        if (other->id != 0 && IsUnitOfKind(other, UnitKind::Vehicle) && other->clan_id != kAmazonClan) {
            other->health_curr = HealthPlus(other->health_curr, kVehicleRepairStep);
            if (other->health_curr < other->health_max) {
                PlayAtWarrior(w, kVehicleStillDamagedSound);
            } else {
                other->health_curr = other->health_max;
                if (w.player_id == GetModuleServices().LocalPlayer()) PlayVoice(w, kRepairedVoice);
                DropTarget(w);
            }
            SpendCharge(m, w);
            Kneel(m, w, now, kActionHoldMs);
            return 1;
        }
        if (m.count > 0 && IsPassableCell(point.x, point.y)) {
            LaunchSupplyDrop(w, point, kRepairKitDrop);
            SpendCharge(m, w);
            Kneel(m, w, now, kKneelHoldMs);
            return 1;
        }
        return 0;
    }
};

// ---------------------------------------------------------------- binding

struct Kits {
    BribeKitBehaviour bribe;
    PersuasionBehaviour persuasion;
    BuildKitBehaviour build;
    VehicleRepairBehaviour repair;
};

const Kits& TheKits()
{
    static const Kits kits;
    return kits;
}

}  // namespace

int RunLobbyistBribe(CModule& m, CWarrior& w, int now)
{
    return BribeKitBehaviour::Bribe(m, w, now, kLobbyistReadyMs);
}

void RegisterKitEquipment()
{
    const Kits& k = TheKits();
    BindEquipment(k.bribe);
    BindEquipment(k.persuasion);
    BindEquipment(k.build);
    BindEquipment(k.repair);
    SetLobbyistBribe(RunLobbyistBribe);
}
