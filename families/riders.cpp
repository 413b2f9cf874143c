// Chassis with behaviour of their own: riders whose gun fires from the
// saddle (two bikes and the Raptor Rider), two flyers, the two delivery
// trucks and the two gun places.
//
// The bikes and flyers derive from the plain module and do the chassis work
// themselves from their own table; the Raptor Rider, the trucks and the gun
// places are rows of the chassis table with a few operations replaced.
#include <algorithm>
#include <deque>
#include <iterator>

#include "engine/anim_pix.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/strings.h"
#include "families/chassis.h"
#include "modules/module_catalog.h"
#include "modules/module_services.h"
#include "modules/vehicle_fields.h"
#include "units/unit.h"

namespace {

enum : unsigned {
    kHaulingText = 62328,
    kConstructingText = 62329,
    kDeliveringText = 62404,
};

const StringTableEntries kRiderTexts{
    {kHaulingText, "Hauling"},
    {kConstructingText, "Constructing"},
    {kDeliveringText, "Delivering"},
};

// Written to the vehicle's turret mount by a bike, whose rider takes the turret's place.
constexpr uint8_t kNoTurretMount = 255;
// A bike sets the footprint to 0, so removal needs this value to put back.
constexpr int kBareVehicleFootprint = 16;
// Flyers start flying at this speed; only the part above it moves them.
constexpr float kFlightLevel = 96.0f;

// ---------------------------------------------------------------------------
// The rider's gun

struct Rgb3 {
    int r, g, b;
};

// One rider's shot: the hit effect at the target, then the shot linked to it.
struct RiderGun {
    bool positiveCount;      // fires only while count > 0 (else count != 0)
    int hitArt, hitFlags, hitTrail, hitLife;
    bool offsetByFootprint;  // launch offset 3 x footprint when above 32, else 32
    int kind, art, sound;
    Rgb3 head, trail;
    int length, radius, speed, life, delay, accuracy, impact;
    int interval;            // ms until the next shot
};

// The guns trade damage against rate: this one deals 12 every 1500 ms, or 8 a second. The
// sidecar's 5 every 600 ms comes to about 8.3, and the raptor's 15 every 2000 ms to 7.5.
constexpr RiderGun kWolfGun{false, 8, 0, 0, 1500, false, 2, 0, 41, {250, 250, 0}, {200, 0, 0}, 3, 1, 400, 5000, 500, 8, 12, 1500};
constexpr RiderGun kSidecarGun{false, 0, 0x40, 2, 1500, false, 1, 0, 60, {255, 255, 0}, {255, 200, 0}, 3, 1, 450, 5000, 0, 6, 5, 600};
constexpr RiderGun kRaptorGun{true, 8, 0, 0, 2500, true, 5, 57, 114, {255, 255, 0}, {255, 200, 0}, 0, 1, 450, 5000, 0, 8, 15, 2000};

// The launch offset of a rider's shot.
int RiderOffset(const RiderGun& g, const CUnit& unit)
{
    // With the flag set, a footprint of 16 gives 48, while one of 10 would give 30 and falls back
    // to 32. The bikes leave the flag off and use 32.
    if (g.offsetByFootprint && 3 * unit.footprint > 32)
        return 3 * unit.footprint;
    return 32;
}

// Fires one shot for a bike or the Raptor Rider. All refusals come before the first launch, so a
// return of 0 leaves count, timer and effects untouched. On success it launches the two linked
// effects, uses one round, starts the firing picture and sets the time of the next shot.
int FireRiderGun(const ModuleBehaviour& b, CModule& m, CUnit& unit, int mode, int now, const RiderGun& g)
{
    if (mode != 0 && mode != 1)
        return 0;
    if (g.positiveCount ? m.count <= 0 : m.count == 0)
        return 0;
    VehicleFields* v = AsVehicle(unit);
    if (!v || !ModuleReady(m, now))
        return 0;
    // Both forms of the target are needed: `held` may name a unit, while `aim` is the map point it
    // stands for now. An x of -1 means there is no such point.
    const MapPoint held = unit.GetTarget();
    const MapPoint aim = unit.ResolvePoint(held.x, held.y);
    if (aim.x == -1)
        return 0;
    ModuleServices& services = GetModuleServices();

    // This must be launched before the shot, because the shot needs its id in followId.
    EffectLaunch hit = StandingEffect(aim, g.hitArt, unit.id);
    hit.flags = g.hitFlags;
    hit.length = g.hitTrail;
    hit.radius = 15;
    hit.life = g.hitLife;
    hit.delay = 5000;
    const int hitId = services.LaunchEffect(hit);

    // The reach is extended by the target's footprint, at least 16, so a large target can be hit
    // at its edge. With range 256, a footprint of 10 gives 272 and one of 40 gives 296. A target
    // that is only a place adds nothing.
    int range = unit.GetWeaponRange();
    if (const int targetId = IsLiveUnit(held.x, held.y))
        if (const CUnit* target = services.UnitInSlot(targetId))
            range += std::max<int>(target->footprint, 16);

    // Map y grows downward, so subtracting the height starts the shot above the ground point.
    MapPoint from = unit.ResolvePoint(unit.pos.x, unit.pos.y);
    from.y -= unit.GetHeight();
    EffectLaunchEx shot;
    shot.sourceX = from.x;
    shot.sourceY = from.y;
    // The shot gets the target as held, not the resolved point used for the hit effect.
    shot.targetX = held.x;
    shot.targetY = held.y;
    shot.offset = RiderOffset(g, unit);
    shot.range = range;
    shot.kind = g.kind;
    shot.art = g.art;
    shot.followId = hitId;
    shot.owner = unit.id;
    shot.sound = g.sound;
    shot.colour = MakePixel16(g.head.r, g.head.g, g.head.b);
    shot.trailColour = MakePixel16(g.trail.r, g.trail.g, g.trail.b);
    shot.length = g.length;
    shot.radius = g.radius;
    shot.speed = g.speed;
    shot.life = g.life;
    shot.delay = g.delay;
    shot.accuracy = g.accuracy;
    shot.damage[0] = g.impact;
    services.LaunchEffectEx(shot);

    m.count = std::clamp(m.count - 1, 0, 255);
    // The last round also takes away the weapon range. Deactivate is called through the behaviour
    // that fired, and it stops the engine if that was running; a later Activate may start it again
    // while the vehicle moves.
    if (m.count < 1) {
        unit.SetWeaponRange(0);
        b.Deactivate(m, unit);
    }
    // A value above 0 marks a shot in progress; a bike's Update counts it on and clears it once
    // the module is ready again.
    v->TurretCounter() = 1;
    m.time = now + g.interval;
    return 1;
}

// Moving: the engine runs.  Standing: the rider's gun is ready (a bike
// also stops its engine).
int RiderActivate(CModule& m, CUnit& unit, float enginePower, int riderRange, bool stopEngine)
{
    // An active module returns at once, so the engine's thrust is added a single time per start
    // and not on each call.
    VehicleFields* v = AsVehicle(unit);
    if (!v || m.active)
        return 0;
    if (unit.IsMoving()) {
        v->Thrust() = EngineThrust(*v, enginePower);
        m.active = 1;
        return 1;
    }
    // Standing with rounds left gives the vehicle its weapon range. The result is still 0, because
    // the module itself has not become active.
    if (m.count != 0)
        unit.SetWeaponRange(riderRange);
    if (stopEngine)
        v->Thrust() = 0.0f;
    m.active = 0;
    return 0;
}

// Stops the engine but leaves weapon range and rounds alone, so the rider can go on shooting while
// the vehicle stands.
int RiderDeactivate(CModule& m, CUnit& unit)
{
    VehicleFields* v = AsVehicle(unit);
    if (!v || !m.active)
        return 0;
    m.active = 0;
    v->Thrust() = 0.0f;
    return 1;
}

std::string RiderStatusText(const CModule& m, CUnit& unit, float shownSpeed)
{
    VehicleFields* v = AsVehicle(unit);
    // Adding 500 before the division rounds to the nearest kilowatt: 5400 shows as 5 and 5500 as
    // 6. The rounds left stand in the brackets.
    const int power = v ? v->Power() : 0;
    return FormatString("%s %02.0fMPH %02dkW [%02d]", g_moduleCatalog.Entry(m.id).name.c_str(),
                        static_cast<double>(shownSpeed), (power + 500) / 1000, m.count);
}

// ---------------------------------------------------------------------------
// Raptor Rider: a chassis of the table whose rider shoots.

constexpr int kRaptorRange = 288;

// Takes picture, statistics, Update and speed cap from ChassisBehaviour and adds the rider's gun
// with the helpers shared with the bikes. The table binds it with count -1, so the real number of
// rounds comes from Install.
class RaptorRiderBehaviour : public ChassisBehaviour {
public:
    using ChassisBehaviour::ChassisBehaviour;

    // Every install, the re-install after loading too, refills the rounds.
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        // The base does its work first; if it refuses, rounds and weapon range stay as they were.
        if (!ChassisBehaviour::Install(m, unit, on))
            return 0;
        if (on) {
            m.count = GetMaxCount(m);
            if (m.count != 0)
                unit.SetWeaponRange(GetRiderRange());
        } else {
            m.count = 0;
            // The range is cleared only if it is still the rider's 288, so a range set by another
            // weapon survives the removal.
            if (unit.GetWeaponRange() == GetRiderRange())
                unit.SetWeaponRange(0);
        }
        return 1;
    }
    int Activate(CModule& m, CUnit& unit) const override
    {
        // The false means a standing raptor keeps its thrust, unlike a bike.
        return RiderActivate(m, unit, GetEnginePower(), GetRiderRange(), false);
    }
    int Deactivate(CModule& m, CUnit& unit) const override { return RiderDeactivate(m, unit); }
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        return FireRiderGun(*this, m, unit, mode, now, kRaptorGun);
    }
    std::string StatusText(const CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        // At move rate 100 a speed of 130 shows as 65, which is the row's top speed, since the
        // real cap is twice that figure.
        return RiderStatusText(m, unit, v ? static_cast<float>(unit.move_rate * v->Speed() / 200.0) : 0.0f);
    }
    int GetMaxCount(const CModule&) const override { return 25; }
    int IsWeapon(const CModule&) const override { return 1; }
    int IsUsableItem(const CModule&) const override { return 1; }
    int IsRanged(const CModule&) const override { return 1; }
    int GetRiderRange() const { return kRaptorRange; }
};

// ---------------------------------------------------------------------------
// Delivery trucks: carry a bought building or vehicle to its place.

struct TruckCargo {
    // Ties a truck's chassis id to the class it may set down and the text reported when it does.
    int id;
    const char* carriedClass;
    unsigned placedText;
};
constexpr TruckCargo kCargo[] = {
    {33, "CBuilding", kConstructingText},
    {34, "CVehicle", kDeliveringText},
};

// A load is set down when the target lies closer than this on both axes.
constexpr int kSetDownReach = 32;

// A carried unit is not stored in the truck: it is found by searching the unit slots for one of
// the same player at position (-2, truck id). Fire and StatusText both depend on that marking.
class TruckBehaviour : public ChassisBehaviour {
public:
    TruckBehaviour(const ChassisRow& row, const TruckCargo& cargo) : ChassisBehaviour(row), m_cargo(cargo) {}

    // The carried unit stands at (-2, truck id); near the target it is set
    // down there and the truck is used up (health 0).
    int Fire(CModule&, CUnit& truck, int, int) const override
    {
        const MapPoint target = truck.GetTarget();
        // Without a target point there is nowhere to set the load down.
        if (target.x < 0)
            return 0;
        // The limit is exclusive and each axis is tested alone: 31 pixels away on both is near
        // enough, 32 on either is not.
        if (std::abs(target.x - truck.pos.x) >= kSetDownReach || std::abs(target.y - truck.pos.y) >= kSetDownReach)
            return 0;
        ModuleServices& services = GetModuleServices();
        bool lifted = false;
        const int highest = services.HighestUnitId();
        // Slot ids start at 1 and the highest id is included.
        for (int id = 1; id <= highest; ++id) {
            CUnit* cargo = services.UnitInSlot(id);
            if (!IsCargo(cargo, truck))
                continue;
            // The truck's own rectangle is taken off the map before the test below, or the truck
            // would block the ground it stands on. `lifted` remembers this so that the rectangle
            // can be put back.
            services.RemoveUnitRect(truck.FootprintRect(), truck.id);
            lifted = true;
            MapPoint p = cargo->ResolvePoint(target.x, target.y);
            p = cargo->SnapPoint(p.x, p.y);
            // If this load does not fit, the search goes on, as another unit aboard might. Nothing
            // about the rejected load has been changed.
            if (!cargo->CanOccupy(p.x, p.y))
                continue;
            cargo->SetAboard(0);
            // The new position overwrites the (-2, truck id) marking, so from here on the unit no
            // longer counts as cargo.
            cargo->SetPos(p.x, p.y);
            // A carried building arrives as a site still to be built; for a unit that is no
            // building site the pointer is null and the step is skipped.
            if (BuildingSite* site = AsBuildingSite(*cargo))
                site->SetUnderConstruction(1);
            if (IsUnitOfKind(cargo, UnitKind::Vehicle))
                cargo->SetHeading(0);
            // The message line belongs to this machine, so only the truck owner's own screen shows
            // it.
            if (truck.player_id == services.LocalPlayer())
                services.AddMessageLine("[" + ResourceString(m_cargo.placedText) + " " + DescriptionName(*cargo) +
                                        "]");
            // Returning here ends the search after one load, and the truck's rectangle stays off
            // the map because the truck is finished.
            truck.health_curr = 0;
            return 1;
        }
        // Reached when no load was set down: a truck that still lives gets its rectangle back, and
        // without a lift there is nothing to restore.
        if (lifted && truck.health_curr != 0)
            services.PlaceUnitRect(truck.FootprintRect(), truck.id);
        return 0;
    }
    // Starts with the catalogue name, which an empty truck keeps. The search does not stop at a
    // match, so with several units aboard the one with the highest id is named. The class is not
    // tested here, unlike in Fire.
    std::string StatusText(const CModule& m, CUnit& truck) const override
    {
        std::string text = g_moduleCatalog.Entry(m.id).name;
        ModuleServices& services = GetModuleServices();
        const int highest = services.HighestUnitId();
        for (int id = 1; id <= highest; ++id) {
            const CUnit* u = services.UnitInSlot(id);
            if (u && u->player_id == truck.player_id && u->pos.x == -2 && u->pos.y == truck.id)
                text = ResourceString(kHaulingText) + " " + DescriptionName(*u);
        }
        return text;
    }

private:
    // The null test must stay first, since a slot may be empty and the later parts read the unit.
    bool IsCargo(const CUnit* u, const CUnit& truck) const
    {
        // The class by name last: only units aboard this truck get that far.
        return u && u->player_id == truck.player_id && u->pos.x == -2 && u->pos.y == truck.id &&
               IsUnitOfClass(u, m_cargo.carriedClass);
    }
    const TruckCargo& m_cargo;
};

// ---------------------------------------------------------------------------
// Gun places: never move; the turret does the fighting.

class GunPlaceBehaviour : public ChassisBehaviour {
public:
    using ChassisBehaviour::ChassisBehaviour;

    // The table binds this kind with count -1, which passes the test for 0. The module becomes
    // active without any thrust, so being active does not mean movement here.
    int Activate(CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || m.count == 0 || m.active)
            return 0;
        m.active = 1;
        v->Thrust() = 0.0f;
        v->ChassisCounter() = 0;
        return 1;
    }
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || !m.active)
            return 0;
        m.active = 0;
        v->ChassisCounter() = 0;
        v->Thrust() = 0.0f;
        return 1;
    }
    // Replaces the base Update, so there is no engine start, no speed cap and no advance of the
    // chassis counter.
    int Update(CModule&, CUnit&, int, float) const override { return 0; }
    int Fire(CModule&, CUnit&, int, int) const override { return 0; }
};

// ---------------------------------------------------------------------------
// Bikes and flyers: chassis work with numbers of their own.

struct OwnChassisRow {
    int id;
    const char* className;
    const char* artName;
    bool bike;               // rider drawn as the turret picture; else a flyer's chassis picture
    int loaderFlags;
    int count;               // what creation gives, and the magazine
    int reloadCost;
    int price;
    int clan;
    int moveMode, turnRate;
    int footprint;           // -1: unchanged
    int maxHealth, capacity, weight, powerCapacity, viewRange;
    int resist[4];
    const RiderGun* gun;     // bikes
    int riderRange;
    // EngineThrust divides this by the load: a bike with 3000 and a load of only its own weight 25
    // gains 120, and more load gains less.
    float enginePower;       // added thrust x load
    float caps[3];           // bikes: by rank 0 (and 0x800), 0x1000, 0x1800; flyers: base, circling
    int flyingTurnRate;      // flyers: the turn rate while the engine runs
    ChassisDeath death;
};

constexpr int kBikeFlags = ANIM_MIRROR_X | ANIM_ONCE | ANIM_REST_FRAME;   // 49
constexpr int kFlyerFlags = ANIM_MIRROR_X | ANIM_LOOP;                    // 9

// Bikes burst with no pieces, so their death makes no debris draws. Their caps are full speeds,
// while a flyer's are added to the flight level, and a flyer's third value is not used.
constexpr OwnChassisRow kOwnChassis[] = {
    {6, "CModHog1", "BCHOG.FLC", true, kBikeFlags, 50, 4, 6000, 2, 2, 240, 0, 140, 55, 25, 5000, 6, {20, 20, 10, 5},
     &kWolfGun, 256, 3000.0f, {160.0f, 170.0f, 180.0f}, 0, ChassisDeath{.pieces = 0, .blastSound = 21}},
    {7, "CModHogSideCar", "BCSIDE.FLC", true, kBikeFlags, 100, 2, 7000, 2, 2, 240, 0, 150, 65, 25, 5000, 6,
     {20, 20, 10, 5}, &kSidecarGun, 320, 3000.0f, {150.0f, 160.0f, 170.0f}, 0,
     ChassisDeath{.pieces = 0, .blastSound = 21}},
    {8, "CModGyro", "BCGYRO.FLC", false, kFlyerFlags, -1, 0, 10000, 2, 5, 120, -1, 100, 60, 30, 5000, 8,
     {20, 20, 10, 5}, nullptr, 0, 3500.0f, {120.0f, 90.0f, 0.0f}, 120, ChassisDeath{.pieces = 3, .debrisArt = 36}},
    {23, "CModFlyingDino", "ACFDINO.FLC", false, kFlyerFlags, -1, 0, 12000, 5, 5, 150, -1, 110, 70, 35, 5000, 8,
     {20, 20, 15, 10}, nullptr, 0, 3500.0f, {140.0f, 100.0f, 0.0f}, 100, ChassisDeath{.pieces = 3, .debrisArt = 62}},
};

// Derives from ModuleBehaviour directly, so ChassisOf gives null for these modules and code that
// wants any chassis must use IsChassisModule or ChassisStatusText. The class handles fitting,
// removal and fixed values; engine, gun and movement are left to the bike and flyer classes.
class OwnChassisBehaviour : public ModuleBehaviour {
public:
    explicit OwnChassisBehaviour(const OwnChassisRow& row) : m_row(row) {}

    int Install(CModule& m, CUnit& unit, int on) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        if (on) {
            // Must come before any other change, since a refusal has to leave the vehicle as it
            // was.
            if (!TakeChassisPlace(unit, *v, m, m_row.clan))
                return 0;
            CAnimPix& picture = ChassisPicture(m_row.id);
            // False when there are no frames to show or art is skipped. The installation then goes
            // on without a picture, so statistics do not depend on art being loaded.
            if (LoadChassisPicture(picture, m_row.artName, m_row.loaderFlags)) {
                // A bike leaves the chassis picture unset, so a second chassis on it is refused by
                // the search of the other slots and not by the picture test.
                if (m_row.bike)
                    v->SetTurretArt(&picture);
                else
                    v->SetChassisArt(&picture);
            }
            unit.move_mode = static_cast<uint8_t>(m_row.moveMode);
            v->TurnRate() = static_cast<uint8_t>(m_row.turnRate);
            // Flyers have -1 here and keep the vehicle's footprint. The bikes' 0 is a real value,
            // which is why the test is not for above zero.
            if (m_row.footprint >= 0)
                unit.footprint = static_cast<uint8_t>(m_row.footprint);
            // Starts the module's clock when it or the unit has none yet; a re-install with both
            // times set keeps the stored time.
            if (m.time <= 0 || unit.last_time <= 0)
                m.time = GetModuleServices().GameClock();
            if (m_row.bike) {
                v->TurretMount() = kNoTurretMount;
                // An empty gun gives no range, so re-installing a bike without rounds does not
                // make it look armed.
                if (m.count != 0)
                    unit.SetWeaponRange(m_row.riderRange);
            }
        } else {
            // The tribe is cleared only when it equals the chassis' own, so a vehicle of a
            // different tribe keeps its value.
            if (m_row.clan == unit.clan_id)
                unit.clan_id = 0;
            if (m_row.bike) {
                v->SetTurretArt(nullptr);
                v->SetChassisArt(nullptr);
                v->TurretMount() = 0;
                v->TurretCounter() = 0;
                // Back to the vehicle without a chassis: its own footprint,
                // and no rider's gun.
                unit.footprint = kBareVehicleFootprint;
                // Only the rider's own range is taken back; any other value came from elsewhere
                // and stays.
                if (unit.GetWeaponRange() == m_row.riderRange)
                    unit.SetWeaponRange(0);
            } else {
                v->SetChassisArt(nullptr);
            }
            unit.move_mode = MOVE_NONE;
            v->TurnRate() = 0;
            v->ChassisCounter() = 0;
        }
        // One sign serves both directions, so adding and removing cannot drift apart when a
        // statistic is added to this list. Byte values stop at 255, so 150 + 140 gives 255, while
        // the power capacity is a plain sum.
        const int s = on ? 1 : -1;
        AddClampedByte(unit.health_max, s * m_row.maxHealth);
        AddClampedByte(v->Capacity(), s * m_row.capacity);
        AddClampedByte(v->Load(), s * m_row.weight);
        v->PowerCapacity() += s * m_row.powerCapacity;
        AddClampedByte(unit.view_range, s * m_row.viewRange);
        for (int i = 0; i < 4; ++i)
            AddClampedByte(v->Resistances()[i], s * m_row.resist[i]);
        return 1;
    }
    int GetMaxCount(const CModule&) const override { return m_row.count; }
    int GetReloadCost(const CModule&) const override { return m_row.reloadCost; }
    int GetPrice(const CModule&) const override { return m_row.price; }
    int GetClan(const CModule&) const override { return m_row.clan; }
    // The picture is shared by all modules of the class. Emptying it makes the next Install load
    // it again, because LoadChassisPicture loads only when there are no frames.
    void ReleaseArt(const CModule&) const override { ChassisPicture(m_row.id).Empty(); }
    void OnDestroyed(CModule&, CUnit& unit) const override { LaunchChassisDeath(unit, m_row.death); }
    int DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const override
    {
        // The text comes from the derived class through the virtual StatusText, so bikes and
        // flyers share this drawing.
        return DrawChassisStatusText(m, box, StatusText(m, unit));
    }
    virtual std::string StatusText(const CModule& m, CUnit& unit) const = 0;

protected:
    const OwnChassisRow& m_row;
};

// The gun and the engine share m.time: while the rider reloads, the module is not ready and Update
// does not start the engine.
class BikeBehaviour : public OwnChassisBehaviour {
public:
    using OwnChassisBehaviour::OwnChassisBehaviour;

    int Activate(CModule& m, CUnit& unit) const override
    {
        return RiderActivate(m, unit, m_row.enginePower, m_row.riderRange, true);
    }
    int Deactivate(CModule& m, CUnit& unit) const override { return RiderDeactivate(m, unit); }
    int Update(CModule& m, CUnit& unit, int now, float dt) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        // Once ready, the firing picture is reset. Until then the counter set to 1 by the shot
        // grows by milliseconds, so a step of 0.05 s adds 50. A counter of 0 stays 0, as no shot
        // is being shown.
        if (ModuleReady(m, now)) {
            if (!m.active && unit.IsMoving())
                Activate(m, unit);
            v->TurretCounter() = 0;
        } else if (v->TurretCounter() > 0) {
            AdvanceAnimationCounter(v->TurretCounter(), static_cast<double>(dt) * 1000.0);
        }
        // The cap follows the engine start and is applied at every step. `speed` is a reference,
        // so the limits below change the vehicle itself.
        const float cap = RankCap(unit);
        float& speed = v->Speed();
        if (speed < -10.0f)
            speed = -10.0f;
        else if (speed > cap)
            speed = cap;
        // The capped speed is used: a step of 0.05 s at speed 80 adds 100, and reversing counts
        // backwards.
        AdvanceAnimationCounter(v->ChassisCounter(), static_cast<double>(dt * speed) * 25.0);
        return 1;
    }
    int Fire(CModule& m, CUnit& unit, int mode, int now) const override
    {
        return FireRiderGun(*this, m, unit, mode, now, *m_row.gun);
    }
    std::string StatusText(const CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        // Half the internal speed at move rate 100, so a cap of 160 reads 80.
        const float shown = v ? static_cast<float>(unit.move_rate * v->Speed() / 200.0) : 0.0f;
        return RiderStatusText(m, unit, shown);
    }
    int IsWeapon(const CModule&) const override { return 1; }
    int IsUsableItem(const CModule&) const override { return 1; }
    int IsRanged(const CModule&) const override { return 1; }

private:
    // Only the rank bits of the flags are compared. Rank 0x800 has no case of its own and gets the
    // basic cap.
    float RankCap(const CUnit& unit) const
    {
        switch (unit.flags & UNIT_RANK_MASK) {
        case 0x1000: return m_row.caps[1];
        case 0x1800: return m_row.caps[2];
        default: return m_row.caps[0];
        }
    }
};

// Has no gun and no rounds. Speeds up to 96 are the flight level, so cap, animation and shown
// speed treat that part apart from the rest.
class FlyerBehaviour : public OwnChassisBehaviour {
public:
    using OwnChassisBehaviour::OwnChassisBehaviour;

    int Activate(CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        // The row's count of -1 means no limit and passes; only 0 refuses.
        if (!v || m.count == 0 || m.active)
            return 0;
        // Activate gets no time from its caller, so the readiness test reads the game clock.
        if (unit.IsMoving() && ModuleReady(m, GetModuleServices().GameClock())) {
            m.active = 1;
            v->Thrust() = EngineThrust(*v, m_row.enginePower);
            // The turn rate changes with the engine: row 23 goes from the installed 150 to 100,
            // row 8 stays at 120.
            v->TurnRate() = static_cast<uint8_t>(m_row.flyingTurnRate);
            return 1;
        }
        v->ChassisCounter() = 0;
        m.active = 0;
        return 0;
    }
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v || !m.active)
            return 0;
        v->ChassisCounter() = 0;
        m.active = 0;
        v->Thrust() = 0.0f;
        // A flyer with its engine off cannot turn; the next successful Activate restores the rate.
        v->TurnRate() = 0;
        return 1;
    }
    int Update(CModule& m, CUnit& unit, int now, float dt) const override
    {
        VehicleFields* v = AsVehicle(unit);
        if (!v)
            return 0;
        if (ModuleReady(m, now) && !m.active && unit.IsMoving())
            Activate(m, unit);
        float& speed = v->Speed();
        // A flyer keeps its flight level while it flies.
        if (unit.IsMoving() && v->Thrust() == 0.0f)
            speed = std::max(speed, kFlightLevel);
        // Unlike a bike, a flyer has no reverse, so the lower limit is 0. This follows the lift to
        // flight level, so the cap has the last word.
        if (speed < 0.0f)
            speed = 0.0f;
        else if (speed > SpeedCap(unit))
            speed = SpeedCap(unit);
        // The speed counts only up to 96, so the animation runs no faster above flight level: a
        // step of 0.05 s adds at most 168.
        AdvanceAnimationCounter(v->ChassisCounter(), static_cast<double>(dt) * std::min<double>(speed, 96.0) * 35.0);
        return 1;
    }
    int Fire(CModule&, CUnit&, int, int) const override { return 0; }
    // There is no magazine to fill, so adding rounds reports 0.
    int AddCount(CModule&) const override { return 0; }
    // Only the speed above the flight level shows.
    std::string StatusText(const CModule& m, CUnit& unit) const override
    {
        VehicleFields* v = AsVehicle(unit);
        const double speed = v ? v->Speed() : 0.0f;
        // At speed 216 and move rate 100 this shows (216 - 96) / 2 = 60. Below flight level the
        // difference is negative and 0 is shown.
        const double shown = std::max(0.0, (speed - 96.0) * unit.move_rate / 200.0);
        const int power = v ? v->Power() : 0;
        return FormatString("%s %02.0fMPH %02dkW", g_moduleCatalog.Entry(m.id).name.c_str(), shown,
                            (power + 500) / 1000);
    }

    // The cap: the flyer's own (lower while it circles its target) above
    // the flight level, which rises with rank.
    float SpeedCap(const CUnit& unit) const
    {
        // Row 8 without rank may reach 120 + 96 = 216, and 90 + 96 = 186 while circling. The two
        // higher ranks add 10 and 20 to that.
        const float own = unit.GetMoveBit8() ? m_row.caps[1] : m_row.caps[0];
        switch (unit.flags & UNIT_RANK_MASK) {
        case 0x1000: return own + 106.0f;
        case 0x1800: return own + 116.0f;
        default: return own + 96.0f;
        }
    }
};

}  // namespace

const ChassisBehaviour& ChassisBehaviourFor(const ChassisRow& row)
{
    // A deque does not move its elements when it grows at the end, so the references returned
    // earlier and held by the registry stay valid; a vector would break them. Being static, the
    // elements live until the program ends.
    static std::deque<ChassisBehaviour> plain;
    static std::deque<RaptorRiderBehaviour> riders;
    static std::deque<TruckBehaviour> trucks;
    static std::deque<GunPlaceBehaviour> gunPlaces;
    switch (row.kind) {
    case ChassisKind::RaptorRider: return riders.emplace_back(row);
    case ChassisKind::GunPlace: return gunPlaces.emplace_back(row);
    case ChassisKind::Truck:
        // A truck row needs a matching entry in kCargo. Without one it falls through to the plain
        // behaviour and carries nothing.
        for (const TruckCargo& cargo : kCargo)
            if (cargo.id == row.id)
                return trucks.emplace_back(row, cargo);
        break;
    case ChassisKind::Plain: break;
    }
    return plain.emplace_back(row);
}

std::string ChassisStatusText(const CModule& m, CUnit& unit)
{
    if (const ChassisBehaviour* c = ChassisOf(m))
        return c->StatusText(m, unit);
    // Needed because the bikes and flyers are not ChassisBehaviour objects; the cast gives null
    // for any other module, which then gets the empty text.
    if (const auto* own = dynamic_cast<const OwnChassisBehaviour*>(&m.Behaviour()))
        return own->StatusText(m, unit);
    return std::string();
}

void RegisterOwnChassisModules()
{
    static std::deque<BikeBehaviour> bikes;
    static std::deque<FlyerBehaviour> flyers;
    for (const OwnChassisRow& row : kOwnChassis) {
        // The two branches have different pointer types, so one is cast to the common base to give
        // the expression a single type.
        const ModuleBehaviour* b = row.bike ? static_cast<const ModuleBehaviour*>(&bikes.emplace_back(row))
                                            : &flyers.emplace_back(row);
        // The row's count is the magazine as well: 50 and 100 for the bikes, -1 for the flyers.
        BindModuleBehaviour(row.className, b, row.count);
    }
}
