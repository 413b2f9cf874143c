// Setting off a terrain item: what mines, fires, gas, drifting mines,
// chains and pick-ups do when a unit enters their cell, an effect destroys
// them or a neighbouring chain item goes off, and what they leave behind.
//
// Lockstep: every peer sets off the same items in the same order, so the
// order of the launches, the random draws within one trigger and the item
// written afterwards must not change.  Each trigger saves the shared
// generator's seed before it acts and restores it afterwards, so however
// many items go off the shared sequence does not move (the draws the effect
// launcher makes within a trigger are undone with the rest).
//
// A chain item clears its cell and then sets off every other cell of the
// 5 x 5 block around it, row by row from the top, each row from the left;
// a neighbouring chain does the same before the next neighbour is taken
// (depth first).  The walk keeps its own stack of open chains instead of
// calling itself, so a battlefield full of chains cannot exhaust the
// program's stack; each chain plays its sound once its whole block is done.
//
// Messages and sounds tell the local player about his own units only; the
// sounds are heard from the cell (positional).

#include "effects/terrain_item_trigger.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "modules/module_catalog.h"
#include "modules/module_services.h"
#include "modules/vehicle_fields.h"
#include "units/building.h"
#include "units/player.h"
#include "units/unit_at_pixel.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

enum : unsigned {
    kCreditsAcquiredText = 62097,
    kWeaponReloadedText = 62298,
    kWarriorHealedText = 62299,
    kVehicleRepairedText = 62300,
    kVehicleDuplicatedText = 62301,
    kWarriorDuplicatedText = 62302,
    kFoundText = 62303,
    kPowerpackFoundText = 62304,
    kInstalledText = 62305,
    kUnitBribedText = 62306,
};
const StringTableEntries kTriggerTexts{
    {kCreditsAcquiredText, "credits acquired."},
    {kWeaponReloadedText, "Weapon reloaded."},
    {kWarriorHealedText, "Warrior healed."},
    {kVehicleRepairedText, "Vehicle repaired."},
    {kVehicleDuplicatedText, "Vehicle duplicated."},
    {kWarriorDuplicatedText, "Warrior duplicated."},
    {kFoundText, "found."},
    {kPowerpackFoundText, "Powerpack found."},
    {kInstalledText, "installed."},
    {kUnitBribedText, "Unit bribed!"},
};

// Trigger kinds (the item's low nibble).
enum : int {
    kBlast = 1,
    kAntiVehicle = 2,
    kFire = 3,
    kGas = 4,
    kDriftingMine = 5,
    kChain = 6,
    kAmmunition = 7,
    kHealing = 8,
    kRepair = 9,
    kDuplicator = 10,
    kCredits = 11,
    kWarriorEquipment = 12,
    kPowerpack = 13,
    kBribe = 14,
    kVehicleEquipment = 15,
};

constexpr int kChainReach = 2;            // the 5 x 5 block
constexpr int kChainSound = 4;
constexpr int kUnitVoiceQuieter = 1000;
constexpr int kOwnBlastChassis[] = {14, 18};   // vehicles their own mines spare
constexpr int kTruckChassis[] = {33, 34};      // carriers that cannot be copied
constexpr int kAmazonClan = 5;
constexpr int kAmmunitionBudget = 200;
constexpr int kAmmunitionPack = 403;
constexpr int kPowerCell = 404;
constexpr int kPowerpackCharge = 1000;
constexpr int kMaxPowerSteps = 1000;
constexpr int kEquipmentTries = 10;
constexpr int kBribeRings = 11;
constexpr int kBribeCredits = 500;
constexpr int kMaxPower = 999999999;

// Sounds and voices.
constexpr int kWarriorReloadedSound = 96;
constexpr int kVehicleReloadedSound = 97;
constexpr int kHealedSound = 76;
constexpr int kRepairedSound = 98;
constexpr int kWarriorCopySound = 106;
constexpr int kVehicleCopySound = 107;
constexpr int kCreditsSound = 12;
constexpr int kNothingFoundSound = 3;
constexpr int kInstalledSound = 95;
constexpr int kFoundVoice = 154;
constexpr int kBribedVoice = 152;

const CTerrainItemTile& TileOf(int item) { return g_terrainSet.m_items[item & 0xFF]; }

// What both launch forms take in the item table's order: art, kind, flags,
// draw mode, sound, radius, speed, life, delay.
template <class Launch>
void SetCommon(Launch& e, int art, int kind, int flags, int drawMode, int sound, int radius, int speed, int life,
               int delay)
{
    e.art = art;
    e.kind = kind;
    e.flags = flags;
    e.drawMode = drawMode;
    e.sound = sound;
    e.radius = radius;
    e.speed = speed;
    e.life = life;
    e.delay = delay;
}

// One effect launch written as in the item table, then the four damage
// values and the owner, from the point to itself.
EffectLaunch Burst(MapPoint at, int art, int kind, int flags, int drawMode, int sound, int radius, int speed,
                   int life, int delay, int impact, int explosive, int fire, int toxin, int owner)
{
    EffectLaunch e;
    e.sourceX = e.targetX = at.x;
    e.sourceY = e.targetY = at.y;
    SetCommon(e, art, kind, flags, drawMode, sound, radius, speed, life, delay);
    e.damage[0] = impact;
    e.damage[1] = explosive;
    e.damage[2] = fire;
    e.damage[3] = toxin;
    e.owner = owner;
    return e;
}

// The aimed form from `from` to `to`: offset, range, then as the table,
// accuracy and damage (impact, toxin); heading -1, owner none.
EffectLaunchEx Aimed(MapPoint from, MapPoint to, int offset, int range, int art, int kind, int flags, int drawMode,
                     int sound, int radius, int speed, int life, int delay, int accuracy, int impact = 0,
                     int toxin = 0)
{
    EffectLaunchEx e;
    e.sourceX = from.x;
    e.sourceY = from.y;
    e.targetX = to.x;
    e.targetY = to.y;
    e.offset = offset;
    e.range = range;
    SetCommon(e, art, kind, flags, drawMode, sound, radius, speed, life, delay);
    e.accuracy = accuracy;
    e.damage[0] = impact;
    e.damage[3] = toxin;
    e.heading = -1;
    return e;
}

// A draw scaled to [0, n): (r x n) >> 20.
int Scaled(uint32_t r, int n) { return RandomScaled(r, n); }

CWarrior* AsWarriorUnit(CUnit* u) { return IsUnitOfKind(u, UnitKind::Warrior) ? dynamic_cast<CWarrior*>(u) : nullptr; }
CVehicle* AsVehicleUnit(CUnit* u) { return IsUnitOfKind(u, UnitKind::Vehicle) ? dynamic_cast<CVehicle*>(u) : nullptr; }

// The chassis id of a unit that has vehicle fields (0 for any other).
int ChassisOf(CUnit& u)
{
    VehicleFields* v = AsVehicle(u);
    return v ? v->ModuleSlots()[0].id : 0;
}

bool IsOneOf(int id, const int (&ids)[2]) { return id == ids[0] || id == ids[1]; }

void SetPlayerTechnology(int player, int type)
{
    if (type < 0 || type >= kTechnologyBytes * 8) return;
    GetPlayer(player).technology[type >> 3] |= static_cast<uint8_t>(1u << (type & 7));
}

uint8_t ClanWithin(int clan) { return static_cast<uint8_t>(std::clamp(clan, 0, kMaxClan)); }

// One item set off: the cell, its centre and the unit.
class ItemTrigger {
public:
    ItemTrigger(const CTerrainItemTile& tile, int x, int y, int unitId)
        : m_tile(tile), m_x(x), m_y(y), m_unitId(unitId), m_unit(*g_unitTable.GetUnit(unitId)),
          m_centre{x * kCellPixels + kCellPixels / 2, y * kCellPixels + kCellPixels / 2}
    {
    }

    // The item's action; 1 when it acted.  A chain only clears its cell
    // here: the caller sets off its block.
    int Act()
    {
        switch (m_tile.Kind()) {
        case kBlast: return Blast();
        case kAntiVehicle: return AntiVehicle();
        case kFire: return Fire();
        case kGas: return Gas();
        case kDriftingMine: return DriftingMine();
        case kChain: SetCellItem(0); return 1;
        case kAmmunition: return Ammunition();
        case kHealing: return Heal(kHealing);
        case kRepair: return Heal(kRepair);
        case kDuplicator: return Duplicate();
        case kCredits: return Credits();
        case kWarriorEquipment: return WarriorEquipment();
        case kPowerpack: return Powerpack();
        case kBribe: return Bribe();
        case kVehicleEquipment: return VehicleEquipment();
        default: return 0;
        }
    }

    MapPoint Centre() const { return m_centre; }

private:
    ModuleServices& Services() const { return GetModuleServices(); }
    bool IsLocal(int player) const { return player != 0 && player == Services().LocalPlayer(); }
    bool UnitIsLocal() const { return IsLocal(m_unit.player_id); }
    void Sound(int id, int quieter = 0) const { PlayPositionalSound(id, m_centre.x, m_centre.y, quieter); }
    void Voice(const CUnit& u, int base) const
    {
        const int voice = u.VoiceSound(base);
        if (voice >= 0) Sound(voice, kUnitVoiceQuieter);
    }
    void Say(unsigned text) const { Services().AddMessageLine("[" + ResourceString(text) + "]"); }
    void SayLine(const std::string& line) const { Services().AddMessageLine(line); }
    int Launch(const EffectLaunch& e) const { return Services().LaunchEffect(e); }
    int Launch(const EffectLaunchEx& e) const { return Services().LaunchEffectEx(e); }

    void SetCellItem(int item) const
    {
        g_map.ClearCellFlags(CELL_CHAIN_MARK);
        g_map.SetItem(m_x, m_y, item, 1);
    }
    void LeaveRemains() const { SetCellItem(m_tile.m_replacement); }

    // The owner of the blasts of kinds 1 to 3: a vehicle on one of the
    // chassis its own mines spare, else nobody.
    int BlastOwner()
    {
        return IsUnitOfKind(&m_unit, UnitKind::Vehicle) && IsOneOf(ChassisOf(m_unit), kOwnBlastChassis) ? m_unitId : 0;
    }

    // ---- hazards ----

    int Blast()
    {
        Launch(Burst(m_centre, 3, 5, 0x0010, 0, 26, 7, 0, 2500, 0, 15, 20, 0, 0, BlastOwner()));
        for (int i = 0; i < 3; ++i) {
            const uint32_t r1 = RandomNext();
            const uint32_t r2 = RandomNext();
            const MapPoint to{m_centre.x + Scaled(r1, 256) - 128, m_centre.y + Scaled(r2, 256) - 128};
            Launch(Aimed(m_centre, to, 8, 500, 36, 5, 0x0082, 0, -1, 8, 150, 5000, 500, 3, 10));
        }
        LeaveRemains();
        return 1;
    }

    int AntiVehicle()
    {
        if (m_unitId != 0 && !IsUnitOfKind(&m_unit, UnitKind::Vehicle)) return 0;
        Launch(Burst(m_centre, 5, 5, 0x0010, 0, 27, 14, 0, 2500, 0, 75, 100, 0, 0, BlastOwner()));
        LeaveRemains();
        return 1;
    }

    int Fire()
    {
        Launch(Burst(m_centre, 16, 5, 0x0020, 8, 32, 63, 0, 8000, 0, 0, 0, 2, 0, BlastOwner()));
        for (int i = 0; i < 6; ++i) {
            const uint32_t r1 = RandomNext();
            const uint32_t r2 = RandomNext();
            const MapPoint at{m_centre.x + Scaled(r1, 160) - 80, m_centre.y + Scaled(r2, 160) - 80};
            const bool smoke = Scaled(RandomNext(), 3) == 1;
            RandomNext();
            RandomNext();
            const uint32_t r = RandomNext();
            const int life = 4000 + Scaled(r, 5000);
            if (smoke)
                Launch(Burst(at, 17 + Scaled(r, 2), 5, 0x0020, 12, -1, 31, 0, life, 1000 + Scaled(r, 1000), 0, 0, 1,
                             0, 0));
            else
                Launch(Burst(at, 14 + Scaled(r, 2), 5, 0x0020, 8, -1, 31, 0, life, 500 + Scaled(r, 1000), 0, 0, 2,
                             0, 0));
        }
        LeaveRemains();
        return 1;
    }

    int Gas()
    {
        const MapPoint corners[4] = {{128, 128}, {-128, 128}, {128, -128}, {-128, -128}};
        for (const MapPoint& c : corners) {
            const uint32_t r = RandomNext();
            const MapPoint to{m_centre.x + c.x, m_centre.y + c.y};
            Launch(Aimed(m_centre, to, 32, 300, 26, 5, 0x0022, 12, -1, 15, 7, 20000, 1000 + Scaled(r, 100), 3, 0, 3));
        }
        Launch(Burst(m_centre, 7, 5, 0x0010, 0, 23, 31, 0, 1500, 0, 0, 100, 0, 100, 0));
        LeaveRemains();
        return 1;
    }

    int DriftingMine()
    {
        const int art = 42 + Scaled(RandomNext(), 2);
        const int charge = Launch(Burst(m_centre, 21, 5, 0x0010, 0, 20, 31, 0, 2100, 180000, 10, 20, 20, 0, 0));
        const uint32_t r1 = RandomNext();
        const uint32_t r2 = RandomNext();
        float dx = static_cast<float>((2 + Scaled(r1, 18)) * kCellPixels), dy = 0.0f;
        RotatePointFloat(&dx, &dy, Scaled(r2, 256));
        const MapPoint drift{m_centre.x + static_cast<int>(dx), m_centre.y + static_cast<int>(dy)};
        EffectLaunchEx mine;
        if (m_unit.move_mode == MOVE_FLIGHT) {
            RandomNext();
            const uint32_t r = RandomNext();
            mine = Aimed(m_centre, MapPoint{-2, m_unitId}, 0, 2048, art, 5, 0x000A, 0, -1, 15, 28 + Scaled(r, 8),
                         180000, 1000 + Scaled(r, 1000), 4);
        } else {
            const uint32_t r = RandomNext();
            mine = Aimed(m_centre, drift, 0, 2048, art, 5, 0, 0, -1, 15, 20, 180000, 1500 + Scaled(r, 500), 8);
        }
        mine.followId = charge;
        Launch(mine);
        SetCellItem(0);
        return 1;
    }

    // ---- pick-ups ----

    int Ammunition()
    {
        CWarrior* w = AsWarriorUnit(&m_unit);
        CModule* slots = nullptr;
        if (w) slots = w->modules;
        else if (VehicleFields* v = IsUnitOfKind(&m_unit, UnitKind::Vehicle) ? AsVehicle(m_unit) : nullptr)
            slots = v->ModuleSlots();
        if (!slots) {
            SetCellItem(0);   // anything else just takes it
            return 1;
        }
        int budget = kAmmunitionBudget;
        for (int i = 0; i < kModuleSlots; ++i)
            while (slots[i].GetReloadCost() <= budget && slots[i].AddCount()) budget -= slots[i].GetReloadCost();
        if (w && budget == kAmmunitionBudget && w->AddModule(kAmmunitionPack)) budget = 0;
        if (budget == kAmmunitionBudget) return 0;
        Sound(w ? kWarriorReloadedSound : kVehicleReloadedSound);
        if (UnitIsLocal()) Say(kWeaponReloadedText);
        SetCellItem(0);
        return 1;
    }

    // Healing (any warrior, any Amazon unit) and repair (vehicles of other
    // tribes); a unit at full health leaves the item alone.
    int Heal(int kind)
    {
        const bool warrior = IsUnitOfKind(&m_unit, UnitKind::Warrior);
        const bool vehicle = IsUnitOfKind(&m_unit, UnitKind::Vehicle);
        const bool fits = kind == kHealing ? warrior || m_unit.clan_id == kAmazonClan
                                           : vehicle && m_unit.clan_id != kAmazonClan;
        if (!fits || m_unit.GetHealthMax() <= m_unit.GetHealth()) return 0;
        const int most = kind == kHealing ? 100 : 200;
        const int gain = std::min(m_unit.GetHealthMax() - m_unit.GetHealth(), most);
        m_unit.health_curr = static_cast<uint8_t>(std::min(m_unit.health_curr + gain, 255));
        if (UnitIsLocal()) {
            Sound(kind == kHealing ? kHealedSound : kRepairedSound);
            Say(kind == kHealing && warrior ? kWarriorHealedText : kVehicleRepairedText);
        }
        SetCellItem(0);
        return 1;
    }

    int Duplicate()
    {
        CWarrior* w = AsWarriorUnit(&m_unit);
        CVehicle* v = w ? nullptr : AsVehicleUnit(&m_unit);
        if (v && IsOneOf(ChassisOf(*v), kTruckChassis)) return 0;
        if (!w && !v) {
            SetCellItem(0);   // anything else just takes it
            return 1;
        }
        CUnit* copy = nullptr;
        if (w) {
            auto* c = new CWarrior;
            c->CopyFrom(*w);
            copy = c;
        } else {
            auto* c = new CVehicle;
            c->CopyFrom(*v);
            c->SetCarryCount(0);
            copy = c;
        }
        // Placed as a new unit: nothing of the original's cells is its own.
        copy->pos = copy->cell = MapPoint{-1, 0};
        if (const int id = g_unitTable.AddUnit(copy)) {
            MapPoint free{-1, 0};
            if (FindFreeCellNear(*copy, m_unit.pos.x, m_unit.pos.y, &free) && copy->SetPos(free.x, free.y)) {
                copy->StopHere();
                copy->ClearTarget();
            } else {
                g_unitTable.RemoveUnit(id);   // nowhere to stand
            }
        }
        Launch(Burst(m_centre, 44, 5, 0, 12, w ? kWarriorCopySound : kVehicleCopySound, 31, 0, 800, 0, 0, 0, 0, 0, 0));
        if (UnitIsLocal()) Say(w ? kWarriorDuplicatedText : kVehicleDuplicatedText);
        SetCellItem(0);
        return 1;
    }

    int Credits()
    {
        RandomNext();
        const uint32_t r = RandomNext();
        const int amount = 10000 + 1000 * (Scaled(r, 8) + Scaled(r, 9));
        AddPlayerCredits(m_unit.player_id, amount);
        if (UnitIsLocal()) {
            Sound(kCreditsSound);
            SayCredits(amount);
        }
        SetCellItem(0);
        return 1;
    }

    // "[<credits shown in tens> credits acquired.]"
    void SayCredits(int amount) const
    {
        char line[96];
        std::snprintf(line, sizeof line, "[%d %s]", amount / 10, ResourceString(kCreditsAcquiredText).c_str());
        SayLine(line);
    }

    // "[<module name> <text>]"
    void SayModule(int type, unsigned text) const
    {
        SayLine("[" + g_moduleCatalog.Entry(type).GetName() + " " + ResourceString(text) + "]");
    }

    int WarriorEquipment()
    {
        CWarrior* w = AsWarriorUnit(&m_unit);
        if (!w) return 0;
        const int clan = w->clan_id;
        bool found = false;
        for (int i = 0; i < kEquipmentTries && !found; ++i) {
            const int type = 400 + Scaled(RandomNext(), 45);
            if (w->AddModule(type)) {
                found = true;
                SetPlayerTechnology(w->player_id, type);
                if (UnitIsLocal()) {
                    SayModule(type, kFoundText);
                    Voice(*w, kFoundVoice);
                }
            } else {
                for (int s = 1; s < kModuleSlots; ++s) {
                    if (w->modules[s].GetCount() != 0) continue;
                    w->RemoveModule(s);
                    break;
                }
            }
        }
        w->clan_id = ClanWithin(clan);
        if (!found) {
            if (UnitIsLocal()) Sound(kNothingFoundSound);
            return 0;
        }
        SetCellItem(0);
        return 1;
    }

    int VehicleEquipment()
    {
        CVehicle* v = AsVehicleUnit(&m_unit);
        if (!v) return 0;
        const int clan = v->clan_id;
        bool installed = false;
        for (int i = 0; i < kEquipmentTries && !installed; ++i) {
            const int type = 100 + Scaled(RandomNext(), 50);
            if (!v->AddModule(type)) continue;
            installed = true;
            SetPlayerTechnology(v->player_id, type);
            if (UnitIsLocal()) {
                SayModule(type, kInstalledText);
                Sound(kInstalledSound);
            }
        }
        v->clan_id = ClanWithin(clan);
        if (!installed) {
            if (UnitIsLocal()) Sound(kNothingFoundSound);
            return 0;
        }
        SetCellItem(0);
        return 1;
    }

    // Raises stored power by a pack's charge up to the maximum; whether
    // there was room.
    static bool Charge(int32_t& power, int32_t capacity)
    {
        if (power >= capacity) return false;
        power = static_cast<int32_t>(std::min<int64_t>(int64_t{power} + kPowerpackCharge, capacity));
        power = std::clamp(power, 0, kMaxPower);
        return true;
    }

    int Powerpack()
    {
        bool given = false;
        if (CWarrior* w = AsWarriorUnit(&m_unit)) {
            bool refilled = false;
            for (CModule& m : w->modules) {
                if (m.id != kPowerCell) continue;
                for (int step = 0; step < kMaxPowerSteps && m.GetCount() < m.GetMaxCount(); ++step)
                    if (m.AddCount()) refilled = true;
            }
            if (refilled || !w->AddModule(kPowerCell)) {
                if (Charge(w->power, w->power_max)) given = true;
            } else {
                given = true;
            }
            given = given || refilled;
        } else if (VehicleFields* v = IsUnitOfKind(&m_unit, UnitKind::Vehicle) ? AsVehicle(m_unit) : nullptr) {
            given = Charge(v->Power(), v->PowerCapacity());
        }
        if (!given) return 0;
        if (UnitIsLocal()) {
            Voice(m_unit, kFoundVoice);
            Say(kPowerpackFoundText);
        }
        SetCellItem(0);
        return 1;
    }

    // The nearest unit of another player in the square rings around the
    // unit (each ring walked as the units' target scan walks it), 0 none.
    int NearestOtherPlayersUnit() const
    {
        const MapPoint at = m_unit.pos;
        for (int r = 1; r <= kBribeRings; ++r) {
            const auto test = [&](int dx, int dy) {
                const int id = UnitAtPixel(at.x + dx * kCellPixels, at.y + dy * kCellPixels);
                return id && id != m_unitId && g_unitTable.GetUnit(id)->player_id != m_unit.player_id ? id : 0;
            };
            for (int side : {-r, r})
                for (int dy = -r; dy <= r; ++dy)
                    if (const int id = test(side, dy)) return id;
            for (int dx = -r + 1; dx <= r - 1; ++dx)
                for (int side : {-r, r})
                    if (const int id = test(dx, side)) return id;
        }
        return 0;
    }

    int Bribe()
    {
        // Without a unit (an effect destroyed the item) nobody is bribed.
        const int other = m_unitId != 0 && m_unit.pos.x >= 0 ? NearestOtherPlayersUnit() : 0;
        if (other) {
            CUnit* by = g_unitTable.GetUnit(other);
            const int oldPlayer = m_unit.player_id;
            m_unit.SetPlayer(by->player_id);
            m_unit.SetDest(by->pos.x, by->pos.y, 0);
            m_unit.ClearTarget();
            if (IsLocal(oldPlayer)) Say(kUnitBribedText);
            if (IsLocal(m_unit.player_id)) Voice(m_unit, kBribedVoice);
        } else {
            AddPlayerCredits(m_unit.player_id, kBribeCredits);
            if (UnitIsLocal()) {
                Sound(kCreditsSound);
                SayCredits(kBribeCredits);
            }
        }
        SetCellItem(0);
        return 1;
    }

    const CTerrainItemTile& m_tile;
    int m_x, m_y;
    int m_unitId;
    CUnit& m_unit;
    MapPoint m_centre;
};

// Sets off the item of one cell: the steps every trigger shares, then its
// action.  A chain's block is left to the caller: it is pushed on `chains`
// with the seed to restore once the block is done.
struct OpenChain {
    int x, y;
    int next;          // the next cell of the block, 0..24
    uint32_t seed;
    MapPoint centre;
};

int SetOff(const CTerrainItemTile& tile, int x, int y, int unitId, std::vector<OpenChain>& chains)
{
    const int i = MapIndex(x, y);
    if (g_map.m_cellFlags[i] & CELL_ITEM_HIDDEN) {
        g_map.m_cellFlags[i] &= static_cast<uint8_t>(~CELL_ITEM_HIDDEN);
        g_map.m_cellFlags[i] |= CELL_REDRAW_BOTH;
    }
    const uint32_t seed = g_randomSeed;
    ItemTrigger trigger(tile, x, y, unitId);
    const int acted = trigger.Act();
    if (tile.Kind() == kChain)
        chains.push_back(OpenChain{x, y, 0, seed, trigger.Centre()});
    else
        g_randomSeed = seed;
    return acted;
}

}  // namespace

int TriggerTerrainItem(const CTerrainItemTile& tile, int x, int y, int unitId)
{
    x = std::clamp(x, 0, kMapMaxCells - 1);
    y = std::clamp(y, 0, kMapMaxCells - 1);
    std::vector<OpenChain> chains;
    const int acted = SetOff(tile, x, y, unitId, chains);
    const int side = 2 * kChainReach + 1;
    while (!chains.empty()) {
        OpenChain& c = chains.back();
        if (c.next == side * side) {
            PlayPositionalSound(kChainSound, c.centre.x, c.centre.y);
            g_randomSeed = c.seed;
            chains.pop_back();
            continue;
        }
        const int nx = c.x + c.next % side - kChainReach;
        const int ny = c.y + c.next / side - kChainReach;
        ++c.next;
        if ((nx == c.x && ny == c.y) || !g_map.IsInside(nx, ny)) continue;
        SetOff(TileOf(g_map.GetItem(nx, ny)), nx, ny, unitId, chains);   // may push: c is not used after
    }
    return acted;
}
