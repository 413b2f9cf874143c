// The vehicle record: fields, storage, module slots, Recalculate, the two
// owner-coloured pictures, snapping by footprint, waypoints and carrying
// warriors.
#include "units/vehicle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "battlefield/view.h"
#include "engine/sound_manager.h"
#include "modules/module_catalog.h"
#include "modules/module_services.h"
#include "units/player.h"
#include "units/unit_hooks.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

// Builds a vehicle's working numbers from its six modules, so whatever changes the owner, and
// loading a record, goes through Recalculate, which clears those numbers and installs the modules
// again. Loading sets the stored values aside first and puts them back for a vehicle saved in
// battle. Passengers have no list here: the vehicle holds a count, and the unit table is searched
// for warriors whose position names this vehicle, so that position and the count must change
// together. Positions are snapped to the grid before they reach the unit's own placing code.
IMPLEMENT_SERIAL(CVehicle, CUnit, 0)

namespace {

constexpr int kVehicleFootprint = 16;
constexpr int kAmazonFaction = 5;

// Initialising this constant is what registers the unload handler; the value itself carries no
// information, and the constructor merely refers to it.
const bool kTransportRegistered = (RegisterVehicleTransport(), true);

}  // namespace

void RegisterVehicleTransport()
{
    // The handler may be given any kind of unit; the cast makes the order do nothing for one that
    // is not a vehicle.
    SetUnloadPassengersHandler([](CUnit& unit, int count) {
        if (auto* vehicle = dynamic_cast<CVehicle*>(&unit)) vehicle->UnloadPassengers(count);
    });
}

// ---------------------------------------------------------------- record

CVehicle::CVehicle()
{
    (void)kTransportRegistered;
    // Reset leaves the module slots alone, so a new vehicle has to fill them here with the
    // catalogue's entry 0.
    for (CModule& m : modules) m = g_moduleCatalog.Prototype(0);
    Reset();
}

CVehicle::~CVehicle() = default;

void CVehicle::Reset()
{
    // The base part is reset first, so that the vehicle's own footprint set below is the one that
    // stands.
    CUnit::Reset();
    footprint = kVehicleFootprint;
    chassis_counter = turret_counter = 0;
    heading = turn_rate = turret_heading = turret_arc = 0;
    thrust = speed = 0.0f;
    ClearWaypoints();
    weapon_range = 0;
    capacity = load = 0;
    power = power_max = 0;
    std::memset(resist, 0, sizeof resist);
}

// The storing and the loading half must name the fields in the same order; a field moved in one of
// them would shift every value read after it.
void CVehicle::Serialize(CArchive& ar)
{
    CUnit::Serialize(ar);
    if (ar.IsStoring()) {
        for (const CModule& m : modules) WriteModule(ar, m);
        ar << chassis_counter << turret_counter;
        ar << heading << turn_rate << turret_heading << turret_arc << capacity << load;
        ar << power << power_max << weapon_range;
        ar << speed << thrust;
        for (uint8_t r : resist) ar << r;
        SerializeWaypoints(ar, waypoints);
        return;
    }
    // With any other version only the unit part has been read: the vehicle's own fields stay as
    // they were and Recalculate is not run.
    if (g_archiveVersion != 1) return;
    for (CModule& m : modules) ReadModule(ar, m);
    ar >> chassis_counter >> turret_counter;
    ar >> heading >> turn_rate >> turret_heading >> turret_arc >> capacity >> load;
    ar >> power >> power_max >> weapon_range;
    ar >> speed >> thrust;
    for (uint8_t& r : resist) ar >> r;
    SerializeWaypoints(ar, waypoints);
    // Numbers that are not finite (or absurd) in a stored record read as standing still.
    if (!(speed >= 0.0f && speed < 1.0e6f)) speed = 0.0f;
    // Written as a negated range because a NaN fails both comparisons and so is caught too.
    // Negative thrust is kept, since it means braking.
    if (!(thrust > -1.0e6f && thrust < 1.0e6f)) thrust = 0.0f;
    // Recalculate gives the vehicle its pictures; it would also fill an
    // empty power store and re-derive what the modules add.  A record a
    // battle stored (IsBattleRecord) comes back with every value it was
    // stored with, so the battle goes on exactly (one whose energy guns
    // drained it comes back empty; no weapon with more than its magazine);
    // a fresh design (health 0) gets full health from its modules, and a
    // record whose module was refused keeps what the others add.
    const CModule stored[kModuleSlots] = {modules[0], modules[1], modules[2], modules[3], modules[4], modules[5]};
    // The copies must be taken before Recalculate, which clears these fields and rebuilds them
    // from the modules.
    const StoredFields common = KeepStoredFields();
    const uint8_t storedTurnRate = turn_rate, storedArc = turret_arc, storedCapacity = capacity, storedLoad = load;
    const int32_t storedPower = power, storedPowerMax = power_max, storedRange = weapon_range;
    uint8_t storedResist[sizeof resist];
    std::memcpy(storedResist, resist, sizeof resist);
    const int storedHealth = health_curr;
    Recalculate();
    // The health from before Recalculate is passed, since a fresh design is known by its health of
    // 0. When the answer is no, the rebuilt numbers stay.
    if (!IsBattleRecord(*this, storedHealth, stored, modules)) return;
    PutBackStoredFields(common);
    turn_rate = storedTurnRate;
    turret_arc = storedArc;
    capacity = storedCapacity;
    load = storedLoad;
    power = storedPower;
    power_max = storedPowerMax;
    weapon_range = storedRange;
    std::memcpy(resist, storedResist, sizeof resist);
    PutBackStoredModules(modules, stored);
}

void CVehicle::Assign(const CUnit& src)
{
    // A source of another kind leaves this vehicle unchanged; the kind test is also what makes the
    // cast below valid.
    if (IsUnitOfKind(&src, UnitKind::Vehicle)) CopyFrom(static_cast<const CVehicle&>(src));
}

void CVehicle::CopyFrom(const CVehicle& src)
{
    if (&src == this) return;
    CUnit::Assign(src);
    std::copy(std::begin(src.modules), std::end(src.modules), std::begin(modules));
    chassis_art = src.chassis_art;
    turret_art = src.turret_art;
    // The pictures are not owned and can be shared, but each vehicle owns its colour tables, so a
    // copy gets its own. A source without a table clears the one held here.
    m_chassisColours = src.m_chassisColours ? std::make_unique<std::array<uint16_t, 256>>(*src.m_chassisColours) : nullptr;
    m_turretColours = src.m_turretColours ? std::make_unique<std::array<uint16_t, 256>>(*src.m_turretColours) : nullptr;
    chassis_counter = src.chassis_counter;
    turret_counter = src.turret_counter;
    heading = src.heading;
    turn_rate = src.turn_rate;
    turret_heading = src.turret_heading;
    turret_arc = src.turret_arc;
    capacity = src.capacity;
    load = src.load;
    power = src.power;
    power_max = src.power_max;
    weapon_range = src.weapon_range;
    speed = src.speed;
    thrust = src.thrust;
    std::copy(std::begin(src.waypoints), std::end(src.waypoints), std::begin(waypoints));
    std::memcpy(resist, src.resist, sizeof resist);
}

// ---------------------------------------------------------------- modules

int CVehicle::AddModule(int type) { return AddModuleToSlots(*this, modules, type); }

int CVehicle::RemoveModule(int n) { return RemoveModuleFromSlot(*this, modules, n); }

void CVehicle::Recalculate()
{
    // Again from nothing after a refused module was removed: its removal
    // may have taken off what the others added.  Each round empties a slot
    // or is the last.
    do {
        // Current health and power are not cleared here, so a vehicle that is rebuilt in the
        // middle of a battle does not lose them.
        health_max = 0;
        draw_flags = 0;
        view_range = 0;
        clan_id = 0;
        turn_rate = 0;
        turret_arc = 0;
        weapon_range = 0;
        capacity = load = 0;
        power_max = 0;
        std::memset(resist, 0, sizeof resist);
        move_mode = MOVE_NONE;
        footprint = kVehicleFootprint;
        SetChassisArt(nullptr);
        SetTurretArt(nullptr);
    } while (ReinstallModules(*this, modules) != 0);

    static constexpr RankBonus kBonus = {{0, 10, 20, 30}, {0, 5, 10, 20}, {0, 0, 1, 2}};
    // Added after the loop, so that repeated rounds cannot count the bonus twice. Rank 2, for
    // example, gives health +20, resistances +10 and view +1.
    AddRankBonus(*this, kBonus, resist);
    // Only an empty store is filled: with a maximum of 200, a power of 0 becomes 200 while 50
    // stays 50. This is why Serialize has to put a drained store back.
    if (power == 0) power = power_max;
    if (GetUnitHooks().Faction(player_id) == kAmazonFaction) SetFemale(1);
}

void CVehicle::SetChassisArt(CAnimPix* art)
{
    chassis_art = art;
    // The table depends on the owner as well as the picture, so player_id must be right before
    // this is called; SetPlayer keeps to that order.
    m_chassisColours = OwnerColourTable(art, player_id);
}

void CVehicle::SetTurretArt(CAnimPix* art)
{
    turret_art = art;
    m_turretColours = OwnerColourTable(art, player_id);
}

// ---------------------------------------------------------------- passengers

int CVehicle::LoadPassenger(int warriorId)
{
    // GetSlot gives null for a stale id, where GetUnit would hand back some other unit.
    CUnit* w = g_unitTable.GetSlot(warriorId);
    if (!w || w == this || !IsUnitOfKind(w, UnitKind::Warrior)) return 0;
    if (carry_counter >= PassengerRoom()) return 0;
    ++carry_counter;
    w->SetAboard(1);
    w->Select(0);
    w->ClearTarget();
    w->dest.x = -1;
    w->SetReaction(REACT_HOLD);
    // Off the map, held by this vehicle.
    w->SetPos(-1, 0);
    // This is the mark UnloadPassengers searches for: passengers of vehicle 17 stand at (-2, 17).
    // It is written after SetPos so that the call cannot overwrite it.
    w->pos = MapPoint{-2, id};
    w->cell = MapPoint{-1, 0};
    UnitHooks& hooks = GetUnitHooks();
    const int local = hooks.LocalPlayer();
    // A warrior aboard can no longer be the local player's current unit.
    if (hooks.CurrentUnit(w->player_id) == warriorId && w->player_id == local) hooks.SetCurrentUnit(local, 0);
    if (w->player_id != player_id && GetPlayer(player_id).IsAlliedWith(w->player_id)) {
        if (w->player_id == local) {
            const int voice = w->VoiceSound(kTakeOverVoice);
            const MapSoundPlace place = MapSoundPlaceAt(pos.x, pos.y);
            if (voice >= 0)
                g_soundManager.Play(voice, CSoundManager::kDefault, place.attenuation, CSoundManager::kDefault,
                                    place.pan);
        }
        // Runs Recalculate, so numbers and colours follow the new owner. Passengers already aboard
        // keep their own owner.
        SetPlayer(w->player_id);
    }
    return 1;
}

// n limits the attempts, not the successes. The search starts again at id 1 each time, so the
// passenger with the lowest id leaves first, and one that finds no free cell is simply tried again
// while attempts remain.
int CVehicle::UnloadPassengers(int n)
{
    int placed = 0;
    while (carry_counter > 0 && n > 0) {
        CUnit* w = nullptr;
        for (int i = 1; i <= g_unitTable.GetHighestId() && !w; ++i) {
            CUnit* u = g_unitTable.GetSlot(i);
            if (u && u->pos.x == -2 && u->pos.y == id && IsUnitOfKind(u, UnitKind::Warrior)) w = u;
        }
        if (!w) {
            // The count claims passengers the table does not hold; the table is believed.
            carry_counter = 0;
            break;
        }
        MapPoint free{};
        if (FindFreeCellNear(*w, pos.x, pos.y, &free)) {
            w->SetAboard(0);
            w->RevealTo(w->player_id);
            w->ClearTarget();
            // The carried mark is dropped first, so SetPos starts from an ordinary position off
            // the map.
            w->pos = MapPoint{-1, 0};
            const MapPoint s = w->SnapPoint(free.x, free.y);
            w->SetPos(s.x, s.y);
            w->ClearDest();
            w->SetReaction(REACT_NORMAL);
            w->Invalidate();
            --carry_counter;
            ++placed;
        }
        // Counted down even when no cell was free; otherwise a vehicle that is hemmed in would
        // loop forever.
        --n;
    }
    return placed;
}

// ---------------------------------------------------------------- waypoints

int CVehicle::QueueMove(int x, int y) { return QueueUnitMove(*this, waypoints, x, y); }

int CVehicle::AddWaypoint(int x, int y) { return PushUnitWaypoint(*this, waypoints, x, y); }

MapPoint CVehicle::PeekWaypoint() const { return PeekUnitWaypoint(*this, waypoints); }

MapPoint CVehicle::NextWaypoint() { return PopUnitWaypoint(*this, waypoints); }

// ---------------------------------------------------------------- position

MapPoint CVehicle::SnapPoint(int x, int y) const
{
    if (x < 0) return MapPoint{x, y};
    const int mask = ~(kCellPixels - 1);
    if (footprint == 0) {
        // The magnitude is masked and the sign put back, so negative y mirrors positive: 40 gives
        // 48 and -40 gives -48.
        const int cy = (std::abs(y) & mask) + kCellPixels / 2;
        return MapPoint{(x & mask) + kCellPixels / 2, y < 0 ? -cy : cy};
    }
    // Rounds to the nearest cell edge, with the exact middle going down: 16 becomes 0, 17 becomes
    // 32, and y = -40 becomes -32.
    const int cy = (std::abs(y) + 15) & mask;
    return MapPoint{(x + 15) & mask, y < 0 ? -cy : cy};
}

MapPoint CVehicle::PixelToCell(int x, int y) const
{
    auto clampCell = [](int v, int size) {
        v >>= kCellShift;
        // The inner max keeps the bounds in order for a map without size, since std::clamp needs
        // the low bound not to exceed the high one.
        return std::clamp(v, 0, std::max(size - 1, 0));
    };
    return MapPoint{clampCell(x + footprint, g_map.GetWidth()), clampCell(y + footprint, g_map.GetHeight())};
}

int CVehicle::SetPos(int x, int y)
{
    const MapPoint s = SnapPoint(x, y);
    const int r = CUnit::SetPos(s.x, s.y);
    if (pos.x >= 0) {
        // Measured after the move at the position actually taken. The own id is passed along with
        // the footprint being tested. Off the map, the former rate is kept.
        const int cost = g_map.IsUnitRectFree(FootprintRect(), move_mode, id);
        // The rate is one byte; without the clamp 300 would wrap to 44.
        move_rate = static_cast<uint8_t>(std::clamp(cost, 0, 255));
    }
    return r;
}

// ---------------------------------------------------------------- orders and values

void CVehicle::Stop()
{
    // A flyer's speed also holds its flight level, so it must not be zeroed here.
    if (move_mode != MOVE_FLIGHT) speed = 0.0f;
}

int CVehicle::FireModules(int mode)
{
    const int now = GetModuleServices().GameClock();
    // At most one module acts in a call, and the chassis in slot 0 gets its chance last.
    for (int i = kModuleSlots - 1; i >= 0; --i)
        if (modules[i].Fire(*this, mode, now)) return 1;
    return 0;
}

void CVehicle::OnDestroyed()
{
    for (CModule& m : modules) m.OnDestroyed(*this);
}

int CVehicle::CanEnter(int unitId) const
{
    const CUnit* u = g_unitTable.GetSlot(unitId);
    if (!u || !IsUnitOfKind(u, UnitKind::Building)) return 0;
    const UnitHooks& hooks = GetUnitHooks();
    const int occupants = hooks.OccupantCount(unitId);
    // An empty building takes a vehicle of any player, but once occupied it must have the same
    // owner; an alliance is not enough. With a capacity of 4, a fourth vehicle may enter and a
    // fifth may not.
    return hooks.VehicleCapacity(unitId) > hooks.VehicleCount(unitId) && (occupants == 0 || u->player_id == player_id)
               ? 1
               : 0;
}

void CVehicle::SetPlayer(int p)
{
    // Clamped before the cast, so -1 becomes player 0 instead of wrapping to 255.
    player_id = static_cast<uint8_t>(std::clamp(p, 0, kPlayerCount - 1));
    Recalculate();
}

// Judges the totals left by the last Recalculate, so they must be up to date with the slots.
int CVehicle::IsBuildable() const { return SlotsBuildable(modules, player_id, health_max, load, capacity); }

int CVehicle::GetCost() const { return ModulesCost(modules); }

std::string CVehicle::GetDescription() const { return SlotsDescription(modules); }

