/*
 * Implements carried gear that puts mines and bombs on the battlefield, and a detector that shows
 * and defuses mines. Constant rows feed two families built on EquipBehaviour: kits that place a
 * mine on the target cell, and bombs that go down one cell ahead of the warrior. The detector
 * stands apart on ModuleBehaviour, with its own weight, timer and scan. The behaviour objects hold
 * only constants; what changes lives in the CModule and CWarrior passed to each call, chiefly the
 * module's time and the time of slot 0. RegisterMineEquipment must run before these behaviours are
 * bound to their module classes.
 */
#include "families/warrior/mine_kits.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string_view>

#include "engine/gamemath.h"
#include "modules/module_catalog.h"
#include "families/warrior/equipment.h"
#include "families/warrior/kind_table.h"
#include "units/warrior.h"

namespace {

struct MineKitRow {
    EquipTraits item;
    SupplyDrop mine;        // the placed item's code and the drop's sound
    bool dropsTarget;       // the AP and AV kits let go of their target
};

// clang-format off
const MineKitRow kMineKits[] = {
    {{"CModAPMineKit", 406, 0, 100, 10, 32, 1000, 10, 10, false, false, true, false}, {37, 89}, true},
    {{"CModAVMineKit", 407, 0, 60, 20, 32, 1000, 3, 3, false, false, true, false}, {38, 90}, true},
    {{"CModIncendMineKit", 423, 6, 50, 15, 32, 1000, 1, 1, false, false, true, false}, {39, 4}, false},
    {{"CModNukeMineKit", 424, 3, 250, 20, 32, 1000, 1, 1, false, false, true, false}, {40, 4}, false},
    {{"CModFloatMineKit", 425, 0, 80, 15, 32, 1000, 2, 2, false, false, true, false}, {41, 4}, false},
};

const EquipTraits kTimeBomb = {"CModTimeBomb", 428, 2, 500, 15, 32, 1000, 1, 1, false, true, false, false};
const EquipTraits kTimeNuke = {"CModTimeNuke", 429, 3, 1000, 25, 32, 1000, 1, 1, false, true, false, false};

// Launch arguments kind .. toxin damage; the position and the owner or
// linked effect each use fills in.
const int kTimeBombBlast[18] = {5, 22, 0, 0, 16, 0, 20, 0, 0, 0, 63, 0, 2000, 60000, 150, 250, 150, 0};
const int kTimeBombCharge[18] = {5, 54, 0, 0, 4096, 0, 0, 0, 0, 0, 7, 0, 21000, 300, 0, 0, 0, 0};
const int kNeutronBlast[18] = {5, 22, 0, 0, 16, 0, 36, 0, 0, 0, 63, 0, 1500, 20000, 250, 250, 250, 250};
const int kNeutronCharge[18] = {5, 55, 0, 0, 4096, 0, 0, 0, 0, 0, 7, 0, 21000, 300, 0, 0, 0, 0};
// LaunchEx arguments launch offset .. heading of a radiation cloud; its
// delay gets a draw of 0..99 added.
const int kNeutronCloud[22] = {32, 300, 5, 26, 0, 0, 34, 12, -1, 0, 0, 0, 15, 7, 20000, 20000, 3, 0, 0, 0, 3, -1};
// clang-format on

constexpr int kChargeHoldMs = 1500;    // the kits and bombs hold the kind's weapon back
constexpr int kCloudDelayDraw = 100;
constexpr int kCloudReach = 128;
constexpr int kStepAhead = 32;          // the charge goes one cell ahead

// The four directions the clouds drift, in launch order.
constexpr int kCloudDirections[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// ---------------------------------------------------------------- mine kits

class MineKitBehaviour : public EquipBehaviour {
public:
    explicit MineKitBehaviour(const MineKitRow& row) : EquipBehaviour(row.item), m_row(row) {}

    // Returns 1 only when a mine was placed. Each refusal returns 0 with no charge spent and no
    // time set, so the kit can be tried again at once.
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !ReadyToUse(m, mode, now)) return 0;
        // ResolvePoint reports a missing target as x = -1, so this must be tested before the point
        // is used.
        const MapPoint point = w->ResolvePoint(w->GetTarget().x, w->GetTarget().y);
        if (point.x == -1) return 0;
        // The target goes before the cell is tested: an AP or AV kit forgets it even when a unit
        // or an impassable cell then stops the drop. The other kits still hold their target after
        // such a refusal.
        if (m_row.dropsTarget) DropTarget(*w);
        if (GetModuleServices().GroundUnitAtPixel(point.x, point.y) || !IsPassableCell(point.x, point.y)) return 0;
        LaunchSupplyDrop(*w, point, m_row.mine);
        SpendOne(m, *w);
        StartAction(*w, WARRIOR_ANIM_KNEEL, now, kChargeHoldMs);
        // Written after StartAction, so the item's own delay stands whatever the hold-back did to
        // module times.
        m.time = now + Traits().delay;
        return 1;
    }

private:
    // A reference, not a copy: the row must outlive the behaviour, which the static table
    // kMineKits does.
    const MineKitRow& m_row;
};

// ---------------------------------------------------------------- bombs

// The two charges: set down one cell ahead of the warrior once it has a
// target.
class ChargeBehaviour : public EquipBehaviour {
public:
    using EquipBehaviour::EquipBehaviour;

    // The target only permits the use; where the charge lands depends on the warrior's position
    // and heading. Clearing the target at the end means a further charge needs a new target first.
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !ReadyToUse(m, mode, now)) return 0;
        if (w->ResolvePoint(w->GetTarget().x, w->GetTarget().y).x == -1) return 0;
        Place(*w, PointAhead(*w));
        SpendOne(m, *w);
        StartAction(*w, WARRIOR_ANIM_KNEEL, now, kChargeHoldMs);
        m.time = now + Traits().delay;
        w->ClearTarget();
        return 1;
    }

    // The centre of the cell one step of 32 pixels along the heading from
    // the warrior's cell centre.
    static MapPoint PointAhead(const CWarrior& w)
    {
        // Example with 32-pixel cells: a warrior at (100, 70) snaps to the centre (112, 80). A
        // diagonal heading turns the step (32, 0) into about (23, 23), giving (135, 103), which
        // snaps to (144, 112), the diagonal neighbour. Starting from the centre matters: from a
        // cell's edge the same step could land in a different cell.
        const MapPoint at = w.ResolvePoint(w.GetPos().x, w.GetPos().y);
        const MapPoint p = w.SnapPoint(at.x, at.y);
        int dx = kStepAhead, dy = 0;
        RotatePointFixed(&dx, &dy, 0, 0, w.heading);
        return w.SnapPoint(p.x + dx, p.y + dy);
    }

protected:
    // Launches the charge's effects at p.
    virtual void Place(const CWarrior& w, MapPoint p) const = 0;

    // Source and target are the same point, so the effect has no distance to cover. Owner and
    // linked effect are left to the caller.
    static EffectLaunch At(const int (&list)[18], MapPoint p)
    {
        EffectLaunch e = HitFromList(list);
        e.sourceX = e.targetX = p.x;
        e.sourceY = e.targetY = p.y;
        return e;
    }
};

class TimeBombBehaviour : public ChargeBehaviour {
public:
    TimeBombBehaviour() : ChargeBehaviour(kTimeBomb) {}

protected:
    // The blast has to be launched first, because the charge carries the blast's returned id in
    // followId. Only the charge is given the warrior as owner here.
    void Place(const CWarrior& w, MapPoint p) const override
    {
        ModuleServices& services = GetModuleServices();
        const int blast = services.LaunchEffect(At(kTimeBombBlast, p));
        EffectLaunch charge = At(kTimeBombCharge, p);
        charge.followId = blast;
        charge.owner = w.id;
        services.LaunchEffect(charge);
    }
};

class NeutronBombBehaviour : public ChargeBehaviour {
public:
    NeutronBombBehaviour() : ChargeBehaviour(kTimeNuke) {}

protected:
    // Unlike the time bomb, the charge is not linked to the blast, so the blast's id is dropped.
    // One random draw is made per cloud, in the order of kCloudDirections; changing the number or
    // order of clouds changes the draws that later code gets.
    void Place(const CWarrior& w, MapPoint p) const override
    {
        ModuleServices& services = GetModuleServices();
        services.LaunchEffect(At(kNeutronBlast, p));
        EffectLaunch charge = At(kNeutronCharge, p);
        charge.owner = w.id;
        services.LaunchEffect(charge);
        for (const auto& d : kCloudDirections) {
            EffectLaunchEx cloud = ShotFromList(kNeutronCloud);
            cloud.sourceX = p.x;
            cloud.sourceY = p.y;
            // From p = (144, 112) the first cloud heads for (272, 240) and the last for (16, -16):
            // the aim point is not cut to the map here.
            cloud.targetX = p.x + d[0] * kCloudReach;
            cloud.targetY = p.y + d[1] * kCloudReach;
            cloud.delay += services.Random(kCloudDelayDraw);
            services.LaunchEffectEx(cloud);
        }
    }
};

// ---------------------------------------------------------------- mine detector

constexpr const char* kDetectorClass = "CModMineDefuse";
constexpr int kDetectorId = 405;
constexpr int kDetectorPrice = 400;
constexpr int kDetectorWeight = 10;     // fixed: the detector has no weight getter
constexpr int kDetectorRange = 32;
constexpr int kScanPeriodMs = 1000;     // between scans, and the pause after a defuse
constexpr int kScanReach = 2;           // cells each way: a 5 x 5 square
constexpr int kDefuseHoldMs = 1000;
constexpr int kDefuseFailDraw = 10;     // one draw in ten sets the mine off
constexpr int kFirstMineKind = 1;
constexpr int kLastMineKind = 6;
constexpr int kDefusedSound = 5;

// Two clocks are in play. The module's own time paces the scans and delays switching on, while
// defusing waits on the time of slot 0, so a pending scan does not block a defuse.
class MineDetectorBehaviour : public ModuleBehaviour {
public:
    // Nonzero on fits the detector, zero takes it out. Only fitting can fail: with load 45 and
    // capacity 50, 45 + 10 is over the limit, and 0 is returned with nothing changed.
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w) return 0;
        if (on) {
            if (w->load_kg + kDetectorWeight > w->capacity_kg) return 0;
            // A detector fitted while already active does not pass through Activate, so its range
            // is set here.
            if (m.active) w->SetWeaponRange(kDetectorRange);
            if (m.time <= 0 || w->last_time <= 0) m.time = GetModuleServices().GameClock();
        }
        // The clamp comes before the narrowing cast: removing 10 from a load of 5 gives 0, where a
        // bare cast of -5 to uint8_t would wrap to 251.
        w->load_kg = static_cast<uint8_t>(std::clamp(w->load_kg + (on ? kDetectorWeight : -kDetectorWeight), 0, 255));
        return 1;
    }

    int Activate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || m.active) return 0;
        // Update leaves this time up to a second ahead, so a detector switched off just after a
        // scan cannot be switched on again until that second has passed.
        if (m.time > GetModuleServices().GameClock()) return 0;
        if (m.count != 0) {
            // The other weapon modules are put away before the range is written, since a
            // Deactivate like the one below sets the range to 0 and would wipe it out.
            DeactivateWeaponModules(*w, w->modules);
            w->SetWeaponRange(kDetectorRange);
            m.active = 1;
        } else {
            w->animation_counter = 0;
        }
        return m.active;
    }

    int Deactivate(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !m.active) return 0;
        w->SetWeaponRange(0);
        m.active = 0;
        return 1;
    }

    // Shows the hidden mines of the 5 x 5 cells around the warrior (cut to
    // the battlefield), once a second, moving or not.
    int Update(CModule& m, CUnit& unit, int now, float) const override
    {
        CWarrior* w = EquipWarrior(unit);
        if (!w || !m.active) return 0;
        if (m.time > now) return 1;
        ModuleServices& services = GetModuleServices();
        const MapPoint at = w->ResolvePoint(w->GetPos().x, w->GetPos().y);
        const int cx = at.x / kCellPixels, cy = at.y / kCellPixels;
        const int right = services.MapWidth() - 1, bottom = services.MapHeight() - 1;
        // Near an edge the square shrinks: from cell (1, 0) it covers x 0 to 3 and y 0 to 2. Both
        // ends stay valid cell indexes.
        const int x0 = std::clamp(cx - kScanReach, 0, right), x1 = std::clamp(cx + kScanReach, 0, right);
        const int y0 = std::clamp(cy - kScanReach, 0, bottom), y1 = std::clamp(cy + kScanReach, 0, bottom);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) services.RevealCellItem(x, y);
        // Counted from now rather than from the old due time, so a late update gives one scan and
        // no burst of missed ones.
        m.time = now + kScanPeriodMs;
        return 0;
    }

    // Defuses the mine on the target cell.  A cell without a mine counts
    // as done and changes nothing.
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        CWarrior* w = EquipWarrior(unit);
        // Slot 0's time must be strictly past: after a defuse at 5000 it holds 6000, so 6000 is
        // still refused and 6001 is accepted.
        if (!w || (mode != 0 && mode != 1) || !m.active || w->modules[0].time >= now) return 0;
        const MapPoint point = w->ResolvePoint(w->GetTarget().x, w->GetTarget().y);
        if (point.x == -1) return 0;
        ModuleServices& services = GetModuleServices();
        const int cx = point.x / kCellPixels, cy = point.y / kCellPixels;
        const int kind = services.CellItemKind(cx, cy);
        // Item kinds 1 to 6 count as mines. Leaving here, before the draw, means an empty cell
        // uses no random number.
        if (kind < kFirstMineKind || kind > kLastMineKind) return 1;
        // The draw gives 0 to 9, and only the value 1 sets the mine off, with the warrior's id
        // passed along.
        if (services.Random(kDefuseFailDraw) == 1) {
            services.TriggerCellItem(cx, cy, w->id);
        } else {
            // Only the sound depends on the local player. The removal stays outside this test so
            // that every machine changes its map alike.
            if (w->player_id == services.LocalPlayer()) PlayPositionalSound(kDefusedSound, point.x, point.y);
            services.RemoveCellItem(cx, cy);
        }
        w->animation_counter = 1;
        WarriorKindBehaviour::SetAnimState18(*w);
        // Both outcomes reach this point and pay the same pause; no count is spent. The next scan
        // is pushed back as well.
        w->modules[0].time = now + kDefuseHoldMs;
        m.time = now + kScanPeriodMs;
        return 1;
    }

    int DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const override
    {
        DrawModuleStatusBox(m, box);
        return DrawModuleStatusText(m, box, g_moduleCatalog.Entry(m.id).GetName());
    }
    int AddCount(CModule&) const override { return 0; }
    int GetPrice(const CModule&) const override { return kDetectorPrice; }
    int IsUsableItem(const CModule&) const override { return 1; }
};

// ---------------------------------------------------------------- binding

struct Behaviours {
    // Held by pointer because a kit behaviour needs its row to be constructed and has no default
    // constructor. The array's size follows the table, so a new row needs no change here.
    std::array<std::unique_ptr<MineKitBehaviour>, std::size(kMineKits)> kits;
    TimeBombBehaviour timeBomb;
    NeutronBombBehaviour neutronBomb;
    MineDetectorBehaviour detector;
    Behaviours()
    {
        for (size_t i = 0; i < kits.size(); ++i) kits[i] = std::make_unique<MineKitBehaviour>(kMineKits[i]);
    }
};

// Built on the first call and kept until the program ends, because binding hands out addresses of
// these objects. Repeated calls give the same ones.
const Behaviours& TheBehaviours()
{
    static const Behaviours behaviours;
    return behaviours;
}

}  // namespace

void RegisterMineEquipment()
{
    const Behaviours& b = TheBehaviours();
    for (const auto& k : b.kits) BindEquipment(*k);
    BindEquipment(b.timeBomb);
    BindEquipment(b.neutronBomb);
    // The detector is no EquipBehaviour, so it is bound directly, and only if the class listed
    // under its id exists and bears the expected name. The string_view compares the text, not the
    // pointers.
    const ModuleClass* mc = ModuleClassOfType(kDetectorId);
    if (mc && std::string_view(mc->name) == kDetectorClass) BindModuleBehaviour(kDetectorClass, &b.detector, -1, 0);
}
