// The chassis base: installation, engine, speed cap, status line, death.
#include "families/chassis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "engine/strings.h"
#include "modules/module_catalog.h"
#include "modules/module_services.h"
#include "modules/vehicle_fields.h"
#include "units/unit.h"

namespace {

// Chassis pictures: 13 stored directions mirrored to 24, looping.
constexpr int kChassisArtFlags = ANIM_MIRROR_X | ANIM_LOOP;
constexpr int kStoredDirections = 13;
// A truck's weapon range: close enough to set its load down.
constexpr int kTruckRange = 31;
// The footprint of a vehicle without a chassis.
constexpr int kBareVehicleFootprint = 16;
// Written to the turret mount by a chassis that has none; removal looks for this same value before
// clearing it.
constexpr uint8_t kNoTurretMount = 255;
// Sizes the picture table and bounds the module ids that count as a chassis, so the two stay in
// step.
constexpr int kLastChassisId = 34;

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

CAnimPix& ChassisPicture(int typeId)
{
    // One picture per chassis type, shared by the vehicles that use it and built on the first
    // call. Ids outside the table are clamped to its ends.
    static CAnimPix pictures[kLastChassisId + 1];
    return pictures[std::clamp(typeId, 0, kLastChassisId)];
}

bool LoadChassisPicture(CAnimPix& picture, const std::string& artName, int flags)
{
    // Returns false even if the picture was loaded earlier, so the caller then attaches no art.
    if (g_skipModuleArt)
        return false;
    // A picture with frames is not loaded again; one still empty after a failed load is tried anew
    // on the next call.
    if (picture.FrameCount() == 0) {
        ModuleServices& services = GetModuleServices();
        services.LoadAnimation(picture, services.DataDir() + "\\Units\\Art\\" + artName, kStoredDirections, 0,
                               flags);
    }
    return picture.FrameCount() > 0;
}

// Claims the vehicle for this chassis. The refusal comes before any write, so a false result
// leaves the unit unchanged.
bool TakeChassisPlace(CUnit& unit, VehicleFields& v, const CModule& m, int clan)
{
    // One chassis a vehicle: its picture tells, and so does a chassis in
    // another slot (art may be skipped or missing).
    if (v.ChassisArt() || OtherSlotHasChassis(v, m))
        return false;
    // A unit that already has a clan keeps it; clan 0 is the unset state the chassis may fill.
    if (unit.clan_id == 0)
        unit.clan_id = static_cast<uint8_t>(std::clamp(clan, 0, 6));
    return true;
}

bool IsChassisModule(const CModule& m) { return m.id >= 1 && m.id <= kLastChassisId; }

bool OtherSlotHasChassis(VehicleFields& v, const CModule& self)
{
    CModule* slots = v.ModuleSlots();
    if (!slots)
        return false;
    // Compares slot addresses, not ids, so a second chassis of the same type is found too.
    for (int i = 0; i < kModuleSlots; ++i)
        if (&slots[i] != &self && IsChassisModule(slots[i]))
            return true;
    return false;
}

// Saturates instead of wrapping: 250 plus 10 stores 255, and taking 10 off that leaves 245.
void AddClampedByte(uint8_t& byte, int delta) { byte = static_cast<uint8_t>(std::clamp(byte + delta, 0, 255)); }

EffectLaunch StandingEffect(MapPoint at, int art, int owner)
{
    EffectLaunch e;
    // Source and target are the same point, so the effect has no distance to travel.
    e.sourceX = e.targetX = at.x;
    e.sourceY = e.targetY = at.y;
    e.kind = 5;
    e.art = art;
    e.owner = owner;
    return e;
}

// Launches one standing blast at the unit, then the debris, each piece aimed at its own random
// offset. With no pieces asked for, only the blast appears.
void LaunchChassisDeath(const CUnit& unit, const ChassisDeath& death)
{
    ModuleServices& services = GetModuleServices();
    EffectLaunch blast = StandingEffect(unit.GetPos(), death.blastArt, unit.id);
    blast.flags = death.blastFlags;
    blast.sound = death.blastSound;
    blast.radius = 31;
    blast.life = 2500;
    services.LaunchEffect(blast);

    for (int i = 0; i < death.pieces; ++i) {
        const MapPoint p = unit.GetPos();
        // Order of the draws: x offset, y offset, then the art.
        const int dx = services.Random(192) - 96;
        const int dy = services.Random(192) - 96;
        // Random art costs a third draw per piece and fixed art does not, so the flag changes how
        // far the random sequence advances.
        const int art = death.randomArt ? 36 + services.Random(2) : death.debrisArt;
        EffectLaunchEx piece;
        piece.sourceX = p.x;
        piece.sourceY = p.y;
        piece.targetX = p.x + dx;
        piece.targetY = p.y + dy;
        piece.offset = 8;
        piece.range = 500;
        piece.kind = 5;
        piece.art = art;
        piece.flags = 0x82;   // passes over obstacles, lobbed
        piece.radius = 8;
        piece.speed = death.debrisSpeed;
        piece.life = 5000;
        piece.delay = death.debrisDelay;
        piece.accuracy = 4;
        piece.damage[0] = death.impact;
        services.LaunchEffectEx(piece);
    }
}

// Keeps the first line of the description, up to the carriage return; text without one is returned
// whole.
std::string DescriptionName(const CUnit& unit)
{
    std::string text = unit.GetDescription();
    const size_t cr = text.find('\r');
    if (cr != std::string::npos)
        text.resize(cr);
    return text;
}

int DrawChassisStatusText(const CModule& m, const plat::Rect& box, const std::string& text)
{
    DrawModuleStatusBox(m, box);
    ModuleServices& services = GetModuleServices();
    plat::Surface* panel = services.PanelSurface();
    plat::DC* dc = nullptr;
    // The status box is already drawn by now, so a 0 result means only that the text is missing.
    // Once GetDC has succeeded, the DC must be given back through ReleaseDC.
    if (!panel || panel->GetDC(&dc) != plat::DD_OK || !dc)
        return 0;
    CDraw16::DrawText(dc, services.PanelFont(), box.left + 4, box.top + 3, text,
                      GetStatusColor(m, services.GameClock()), 1, 0, plat::TA_LEFT | plat::TA_TOP);
    panel->ReleaseDC(dc);
    return 1;
}

void AdvanceAnimationCounter(int32_t& counter, double step)
{
    // Written as a negated comparison so that NaN is rejected as well. The limit keeps the value
    // inside the 32-bit range, outside which the conversion below would be undefined.
    if (!(std::fabs(step) < 1e9))
        return;
    // Unsigned addition lets the counter wrap where signed overflow would be undefined. The
    // fraction is dropped toward zero: 2.9 adds 2, and -0.5 adds nothing.
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) +
                                   static_cast<uint32_t>(static_cast<int32_t>(step)));
}

// Adds to the thrust already present rather than replacing it. Power 600 over load 20 is 30, and
// with a present thrust of 5 the result is 35.
float EngineThrust(VehicleFields& v, float power)
{
    // A chassis always weighs something; an empty load byte counts as 1.
    const float load = static_cast<float>(std::max<int>(v.Load(), 1));
    return std::clamp(power / load + v.Thrust(), 0.0f, 128.0f);
}

namespace {

// Adds the chassis figures to unit and vehicle with sign +1 and takes them off with -1, so
// installing and removing go through the same list. A new figure belongs here to be handled both
// ways.
void AddStatistics(const ChassisBehaviour& c, CUnit& unit, VehicleFields& v, int sign)
{
    AddClampedByte(unit.health_max, sign * c.GetMaxHealth());
    AddClampedByte(v.Capacity(), sign * c.GetCapacity());
    AddClampedByte(v.Load(), sign * c.GetWeight());
    // Summed in 64 bits so that the clamp sees the true total before it is narrowed.
    const int64_t power = int64_t(v.PowerCapacity()) + int64_t(sign) * c.GetPowerCapacity();
    v.PowerCapacity() = static_cast<int32_t>(std::clamp<int64_t>(power, INT32_MIN, INT32_MAX));
    AddClampedByte(unit.view_range, sign * c.GetViewRange());
    AddClampedByte(v.Resistances()[0], sign * c.GetImpactResist());
    AddClampedByte(v.Resistances()[1], sign * c.GetExplosiveResist());
    AddClampedByte(v.Resistances()[2], sign * c.GetEnergyResist());
    AddClampedByte(v.Resistances()[3], sign * c.GetToxinResist());
}

}  // namespace

// ---------------------------------------------------------------------------
// The chassis base

CAnimPix& ChassisBehaviour::GetArtObject() const { return ChassisPicture(m_row.id); }

// The pointer form of dynamic_cast gives null for a module whose behaviour is not a chassis.
const ChassisBehaviour* ChassisOf(const CModule& m) { return dynamic_cast<const ChassisBehaviour*>(&m.Behaviour()); }

// Puts the chassis on or takes it off, returning 1 when done and 0 for a unit that is not a
// vehicle or a place already taken. Removal does not check that this module was installed, so the
// caller must pair the two calls or the figures are subtracted without having been added.
int ChassisBehaviour::Install(CModule& m, CUnit& unit, int on) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!v)
        return 0;
    if (on) {
        // Must come first: it looks at the chassis art, which is set a few lines below.
        if (!TakeChassisPlace(unit, *v, m, GetClan(m)))
            return 0;
        unit.SetFemale(IsFemale(m));
        unit.SetHero(IsHero());
        CAnimPix& picture = GetArtObject();
        // Missing art does not stop the installation; the vehicle simply gets no picture.
        if (LoadChassisPicture(picture, GetArtName(), kChassisArtFlags))
            v->SetChassisArt(&picture);
        unit.move_mode = static_cast<uint8_t>(GetMoveMode());
        v->TurnRate() = static_cast<uint8_t>(GetTurnRate());
        if (!HasTurretMount())
            v->TurretMount() = kNoTurretMount;
        if (IsTruck())
            unit.SetWeaponRange(kTruckRange);
        unit.footprint = static_cast<uint8_t>(GetFootprint());
        // Starts the module's clock from now when either the module or the unit has no positive
        // time yet.
        if (m.time <= 0 || unit.last_time <= 0)
            m.time = GetModuleServices().GameClock();
        AddStatistics(*this, unit, *v, +1);
        return 1;
    }
    // Clears the clan only if it matches this chassis; a unit of another clan keeps its own.
    if (GetClan(m) != 0 && GetClan(m) == unit.clan_id)
        unit.clan_id = 0;
    v->SetChassisArt(nullptr);
    unit.move_mode = MOVE_NONE;
    v->TurnRate() = 0;
    v->ChassisCounter() = 0;
    // The vehicle is left as it was before the chassis came: its own
    // footprint, a turret mount, no truck's reach.
    unit.footprint = kBareVehicleFootprint;
    // Undone only while the marker is still there, so a mount value set since is kept. The weapon
    // range below is treated the same way.
    if (!HasTurretMount() && v->TurretMount() == kNoTurretMount)
        v->TurretMount() = 0;
    if (IsTruck() && unit.GetWeaponRange() == kTruckRange)
        unit.SetWeaponRange(0);
    AddStatistics(*this, unit, *v, -1);
    return 1;
}

// Starts the engine and returns 1 only on the change from inactive to active. The early return for
// an active module matters because the thrust is added to, and a second pass would count the
// engine twice.
int ChassisBehaviour::Activate(CModule& m, CUnit& unit) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!v || m.count == 0 || m.active)
        return 0;
    // The engine starts only for a unit already moving; otherwise the animation counter goes back
    // to 0.
    if (unit.IsMoving() && ModuleReady(m, GetModuleServices().GameClock())) {
        m.active = 1;
        v->Thrust() = EngineThrust(*v, GetEnginePower());
        if (IsTruck())
            unit.SetWeaponRange(kTruckRange);
        return 1;
    }
    v->ChassisCounter() = 0;
    m.active = 0;
    return 0;
}

int ChassisBehaviour::Deactivate(CModule& m, CUnit& unit) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!v || !m.active)
        return 0;
    v->ChassisCounter() = 0;
    m.active = 0;
    // Drops the whole thrust, not just the engine's share, so the next start begins from zero.
    v->Thrust() = 0.0f;
    return 1;
}

// A top speed of 30 gives a cap of 60, raised to 70 or 80 by the two rank values tested here.
float ChassisBehaviour::SpeedCap(const CUnit& unit) const
{
    const int top = 2 * GetTopSpeed();
    switch (unit.flags & UNIT_RANK_MASK) {
    case 0x1000: return static_cast<float>(top + 10);
    case 0x1800: return static_cast<float>(top + 20);
    default: return static_cast<float>(top);
    }
}

int ChassisBehaviour::Update(CModule& m, CUnit& unit, int now, float dt) const
{
    VehicleFields* v = AsVehicle(unit);
    if (!v)
        return 0;
    // Starts the engine as soon as the unit moves. The result is ignored, since speed and
    // animation are handled either way.
    if (ModuleReady(m, now) && !m.active && unit.IsMoving())
        Activate(m, unit);
    const float cap = SpeedCap(unit);
    // A reference, so the limits below change the vehicle's stored speed: no lower than -10 in
    // reverse, no higher than the cap.
    float& speed = v->Speed();
    if (speed < -10.0f)
        speed = -10.0f;
    else if (speed > cap)
        speed = cap;
    // Uses the limited speed: 20 for 0.1 seconds advances the counter by about 50. Reverse speed
    // runs it backward.
    AdvanceAnimationCounter(v->ChassisCounter(), static_cast<double>(speed * dt) * 25.0);
    return 1;
}

std::string ChassisBehaviour::StatusText(const CModule& m, CUnit& unit) const
{
    VehicleFields* v = AsVehicle(unit);
    const float speed = v ? v->Speed() : 0.0f;
    const int power = v ? v->Power() : 0;
    // Power is rounded to the nearest thousand: 1499 shows as 01kW and 1500 as 02kW. A move rate
    // of 100 at speed 60 shows 30MPH. A unit that is not a vehicle shows zeros.
    return FormatString("%s %02.0fMPH %02dkW", g_moduleCatalog.Entry(m.id).name.c_str(),
                        static_cast<double>(unit.move_rate * speed) / 200.0, (power + 500) / 1000);
}

int ChassisBehaviour::DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const
{
    return DrawChassisStatusText(m, box, StatusText(m, unit));
}

void ChassisBehaviour::OnDestroyed(CModule&, CUnit& unit) const { LaunchChassisDeath(unit, m_row.death); }

// Empties the picture shared by this chassis type, not a copy belonging to one vehicle.
void ChassisBehaviour::ReleaseArt(const CModule&) const { GetArtObject().Empty(); }
