// Droppers and mine layers: one behaviour over the rows below.
#include "families/droppers.h"

#include <algorithm>
#include <cstdlib>

#include "engine/gamemath.h"
#include "modules/module_services.h"
#include "modules/vehicle_fields.h"
#include "units/unit.h"

namespace {

// Both speeds serve twice: as the least speed at which a drop is tried, and as the speed a vehicle
// is set to when it lays placed objects.
constexpr float kGroundDropSpeed = 50.0f;
constexpr float kFlightDropSpeed = 156.0f;
constexpr int kPlacedObjectFlags = 0x400;   // the effect writes its code as a terrain item
constexpr int kPlacedObjectLife = 50;
constexpr int kCloudSpeed = 3;

// Builds the weapon part of a row at compile time. The row is zeroed first, so a field not set
// here is 0 or null, and the range is 8 for every dropper.
constexpr GunRow Gun(int id, const char* className, int clan, int price, int weight, int interval, int magazine,
                     int reloadCost)
{
    GunRow g{};
    g.id = id;
    g.className = className;
    g.artName = "";
    g.clan = clan;
    g.price = price;
    g.weight = weight;
    g.range = 8;
    g.interval = interval;
    g.magazine = magazine;
    g.reloadCost = reloadCost;
    return g;
}

// clang-format off
const DropperRow kDroppers[] = {
    {Gun(121, "CModAPMine",          0, 500,  15, 100, 24, 10), DropKind::Placed, 37, true,  true},
    {Gun(122, "CModAVMine",          0, 875,  30, 100, 10, 20), DropKind::Placed, 38, true,  true},
    {Gun(123, "CModBarrierDropper",  0, 200,  20, 100, 30, 5),  DropKind::Placed, 46, false, false},
    {Gun(124, "CModGlueDropper",     0, 300,  15, 100, 30, 5),  DropKind::Placed, 44, false, false},
    {Gun(129, "CModOilDropper",      2, 400,  20, 100, 30, 5),  DropKind::Placed, 45, false, false},
    {Gun(125, "CModFlameDropper",    0, 1000, 25, 500, 20, 15), DropKind::Fire,   0,  false, true},
    {Gun(143, "CModToxicGasDropper", 3, 500,  20, 500, 30, 5),  DropKind::Gas,    0,  false, false},
    {Gun(126, "CModSmokeDropper",    0, 150,  15, 500, 30, 4),  DropKind::Smoke,  0,  false, false},
};
// clang-format on

const DropperBehaviour kBehaviours[] = {
    DropperBehaviour(kDroppers[0]), DropperBehaviour(kDroppers[1]), DropperBehaviour(kDroppers[2]),
    DropperBehaviour(kDroppers[3]), DropperBehaviour(kDroppers[4]), DropperBehaviour(kDroppers[5]),
    DropperBehaviour(kDroppers[6]), DropperBehaviour(kDroppers[7]),
};

// The point (dx, 0) turned by the heading, from `at`.
MapPoint Behind(MapPoint at, int dx, int heading)
{
    // Callers pass a negative dx to get a point at the rear. RotatePointFixed turns x and y in
    // place around the origin, and the result is then moved to `at`.
    int x = dx, y = 0;
    RotatePointFixed(&x, &y, 0, 0, heading);
    return MapPoint{at.x + x, at.y + y};
}

// The cell of a map pixel, kept on the battlefield.
MapPoint ClampedCell(MapPoint p)
{
    // The inner max keeps the upper bound at 0 or more, because std::clamp needs its low bound not
    // to exceed the high one. On a map 100 cells wide, cell 103 becomes 99.
    ModuleServices& services = GetModuleServices();
    return MapPoint{std::clamp(p.x / kCellPixels, 0, std::max(services.MapWidth() - 1, 0)),
                    std::clamp(p.y / kCellPixels, 0, std::max(services.MapHeight() - 1, 0))};
}

// The unit's attack target lies on or next to the cell.
bool BesideTarget(const CUnit& unit, MapPoint cell)
{
    // The held target is resolved to a map point first, since it can name a unit instead of a
    // place.
    const MapPoint held = unit.GetTarget();
    const MapPoint target = unit.ResolvePoint(held.x, held.y);
    const int dx = std::abs(target.x / kCellPixels - cell.x);
    const int dy = std::abs(target.y / kCellPixels - cell.y);
    // Diagonals count as beside: a target in cell (10, 10) covers cells 9 to 11 on both axes.
    return dx < 2 && dy < 2;
}

// Fields not set here keep the defaults of EffectLaunch; callers add life, damage and the rest
// before launching.
EffectLaunch Launch(MapPoint from, MapPoint to, int kind, int art, int owner, int flags)
{
    EffectLaunch e;
    e.sourceX = from.x;
    e.sourceY = from.y;
    e.targetX = to.x;
    e.targetY = to.y;
    e.kind = kind;
    e.art = art;
    e.owner = owner;
    e.flags = flags;
    return e;
}

}  // namespace

const DropperRow* DropperRows(int* count)
{
    if (count) *count = static_cast<int>(std::size(kDroppers));
    return kDroppers;
}

// The shared conditions are tested here, then the row's kind picks the drop. Nothing is changed
// before a kind's own method runs, so a refused attempt costs no count and can simply be repeated
// on the next step.
int DropperBehaviour::Update(CModule& m, CUnit& unit, int now, float) const
{
    if (!AsVehicle(unit) || !m.active || m.count <= 0 || !unit.IsAttacking())
        return 0;
    const bool flying = unit.GetMoveMode() == MOVE_FLIGHT;
    const float threshold = flying ? kFlightDropSpeed : kGroundDropSpeed;
    if (unit.GetSpeed() < threshold)
        return 0;
    const MapPoint own = unit.GetPos();
    // A resolved x of -1 means the vehicle has no place on the map, so there is no point to
    // measure the drop from.
    const MapPoint at = unit.ResolvePoint(own.x, own.y);
    if (at.x == -1)
        return 0;
    switch (m_drop.kind) {
    case DropKind::Placed: return DropPlaced(m, unit, now, at, threshold);
    case DropKind::Fire: return DropFire(m, unit, at, flying);
    case DropKind::Gas:
    case DropKind::Smoke: return DropCloud(m, unit, at);
    }
    return 0;
}

// The step length is passed as 0 because Update ignores it.
int DropperBehaviour::Fire(CModule& m, CUnit& unit, int, int now) const { return Update(m, unit, now, 0.0f); }

int DropperBehaviour::DropPlaced(CModule& m, CUnit& unit, int now, MapPoint at, float threshold) const
{
    // The comparison is strict: after a drop at 1000 with interval 100, the next one is possible
    // from 1001 + 100 = 1101. Only placed objects use this timer; the fire and cloud drops neither
    // read nor set m.time and are held back by the effect already lying in the cell.
    if (!(m.time < now))
        return 0;
    // Held at the laying speed, even when this cell takes nothing.
    AsVehicle(unit)->Speed() = threshold;
    ModuleServices& services = GetModuleServices();
    // The distance grows with the vehicle: a footprint of 16 puts the object 32 + 16 = 48 pixels
    // behind the centre.
    const MapPoint drop = Behind(at, -32 - unit.footprint, unit.GetHeading());
    const MapPoint cell = ClampedCell(drop);
    // A cell takes one low effect at a time, so a vehicle that has not left the last cell drops
    // nothing more there.
    if (services.LowEffectAt(cell.x, cell.y) != 0)
        return 0;
    const int item = services.CellItem(cell.x, cell.y);
    // A mine may replace a different item, but not its own kind, and not where the foot cost is 0.
    // The other objects need a cell with no item at all.
    if (m_drop.mine) {
        // A cell without an item reads item 0's terrain.
        if (item == m_drop.code || services.ItemFootCost(item) == 0)
            return 0;
    } else if (item != 0) {
        return 0;
    }
    // Keeps the target's cell and its neighbours free. m.time is still unchanged here, so the
    // attempt is repeated on the next step without waiting an interval.
    if (BesideTarget(unit, cell))
        return 0;
    // Row 123 has code 46, so its drop becomes 46, 47 or 48. The other rows must not draw, or the
    // shared generator would get out of step between peers.
    const int code = m_drop.gun.id == 123 ? m_drop.code + services.Random(3) : m_drop.code;
    EffectLaunch e = Launch(drop, drop, 0, 0, unit.id, kPlacedObjectFlags);
    // With flag 0x400 this field carries the terrain item code and not a colour.
    e.trailColour = code;
    e.life = kPlacedObjectLife;
    services.LaunchEffect(e);
    m.count = std::clamp(m.count - 1, 0, 255);
    // Runs after the launch because the order it gives may draw from the shared generator; moving
    // it up would change the order of draws.
    FinishIfEmpty(m, unit);
    m.time = now + Row().interval;
    return 1;
}

int DropperBehaviour::DropFire(CModule& m, CUnit& unit, MapPoint at, bool flying) const
{
    ModuleServices& services = GetModuleServices();
    MapPoint drop = Behind(at, -32 - unit.footprint, unit.GetHeading());
    // The cell is taken before the jitter, so the test does not depend on the draws and a refused
    // drop uses none.
    const MapPoint cell = unit.PixelToCell(drop.x, drop.y);
    if (services.LowEffectAt(cell.x, cell.y) != 0)
        return 0;
    // A flyer's debris falls without an owner, wherever the target is.
    if (!flying && BesideTarget(unit, cell))
        return 0;
    const int owner = flying ? 0 : unit.id;
    m.count = std::clamp(m.count - 1, 0, 255);
    // Shifts the fire by -7 to 7 pixels on each axis, x drawn before y.
    drop.x += services.Random(15) - 7;
    drop.y += services.Random(15) - 7;
    EffectLaunch e = Launch(drop, drop, 5, 15, owner, 0x820);
    e.drawMode = 8;
    e.radius = 15;
    // The third draw gives a life of 6000, 6500, 7000 or 7500.
    e.life = 6000 + 500 * services.Random(4);
    e.damage[2] = 2;
    services.LaunchEffect(e);
    FinishIfEmpty(m, unit);
    return 1;
}

int DropperBehaviour::DropCloud(CModule& m, CUnit& unit, MapPoint at) const
{
    ModuleServices& services = GetModuleServices();
    const bool gas = m_drop.kind == DropKind::Gas;
    // Gas starts 64 pixels behind whatever the footprint, smoke at the vehicle itself. Neither
    // tests for a nearby target, so clouds can be dropped right beside it.
    const MapPoint drop = gas ? Behind(at, -64, unit.GetHeading()) : at;
    const MapPoint cell = gas ? ClampedCell(drop) : unit.PixelToCell(drop.x, drop.y);
    if (services.LowEffectAt(cell.x, cell.y) != 0)
        return 0;
    m.count = std::clamp(m.count - 1, 0, 255);
    // Up to 7 (smoke: 10) cells away on each axis, x drawn first.
    const int reach = gas ? 7 : 10;
    // For gas, a draw from 15 values less 7 gives -7 to 7 cells, which is then turned into pixels.
    MapPoint goal = drop;
    goal.x += (services.Random(2 * reach + 1) - reach) * kCellPixels;
    goal.y += (services.Random(2 * reach + 1) - reach) * kCellPixels;
    EffectLaunch e = Launch(drop, goal, 5, gas ? 26 : 24, unit.id, gas ? 0x820 : 0x4);
    e.drawMode = 12;
    e.radius = 31;
    // When both draws give zero the goal equals the start, and speed 0 leaves the cloud where it
    // is.
    e.speed = goal.x == drop.x && goal.y == drop.y ? 0 : kCloudSpeed;
    e.life = gas ? 20000 : 30000;
    e.delay = gas ? 50 : 100;
    e.damage[3] = gas ? 3 : 0;
    services.LaunchEffect(e);
    FinishIfEmpty(m, unit);
    return 1;
}

// Does nothing while drops remain. The callers lower the count first, so the drop that brings it
// to 0 is the one that ends the attack.
void DropperBehaviour::FinishIfEmpty(CModule& m, CUnit& unit) const
{
    if (m.count < 1) {
        const MapPoint target = unit.GetTarget();
        unit.SetDest(target.x, target.y, 0);
        Deactivate(m, unit);
    }
}

void RegisterDropperModules()
{
    // The magazine is also the count given at binding, so row 121 is bound with 24. The registry
    // gets the address of each behaviour, which stays valid because the array is static.
    for (const DropperBehaviour& b : kBehaviours)
        BindModuleBehaviour(b.Row().className, &b, b.Row().magazine);
}
