/*
 * Runs the seven service buildings from one class driven by a row of kServiceTraits, which sets
 * kind, art, health, armour, places and interval. Update is the clock: it sends a mine to Mine, a
 * building under construction to BuildStep, and the other kinds except the uplink to Service once
 * their interval has passed. Service works through the occupants that Enter let in, while Mine
 * pays the owner out of a reserve counted from the minerals around it. The uplink acts only
 * through UncoverBattlefieldView, when it is finished or changes hands to the local player.
 */
#include "units/service_building.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "battlefield/map.h"
#include "engine/anim_pix.h"
#include "modules/module.h"
#include "modules/module_services.h"
#include "units/business.h"
#include "units/player.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"

namespace {
constexpr int kAmazonTribe = 5;
constexpr int kMaxCredits = 999999;
constexpr int kSoundRepair = 98;
constexpr int kSoundHeal = 76;
constexpr int kCabinPriceLimit = 20;   // the cabin refills only cheaper ammunition
constexpr int kMineIncome = 500;       // the unit table's per-kind income of a mine
constexpr int kMinePayment = 10;       // credits a tenth of a second
// Mine clears every item from small to large as one range, so the three values must stay
// consecutive.
constexpr int kMineralSmall = 130, kMineralMedium = 131, kMineralLarge = 132;

// The one %d takes an int that GetDescription fills in; the table row holds this text unformatted,
// so a mine's description must not be shown straight from its traits.
constexpr const char* kMineDescription =
    "Mine [%d]\r\nThis building is a mine which extracts valuable minerals from the earth. "
    "Eventually the area is tapped out, rendering the mine useless.";

// clang-format off
constexpr ServiceTraits kServiceTraits[] = {
    {"CSupply", ServiceKind::kSupply, "GB0SUPLY.flc",
     "Supply Depot\r\nThis building can reload and recharge up to four vehicles or warriors at a time.",
     15000, 63, 5, 200, {75, 75, 80, 80}, 4, 4, 0.8f},
    {"CCabin", ServiceKind::kCabin, "GB0CABIN.flc",
     "Hunting Cabin\r\nThis log building has room for six warriors.\r\nPlenty of ammo is always on hand.",
     -10000, 47, 8, 180, {60, 60, 40, 50}, 6, 0, 0.95f},
    {"CHospital", ServiceKind::kHospital, "GB0HOSPT.flc",
     "Field Hospital\r\nThis field hospital can heal up to three warriors at a time.",
     15000, 63, 4, 200, {75, 75, 70, 80}, 3, 0, 0.9f},
    {"CBunker", ServiceKind::kBunker, "GB0BUNKR.flc",
     "Concrete Bunker\r\nThis sturdy building has room for six warriors.",
     15000, 63, 8, 250, {90, 85, 80, 80}, 6, 0, 0.9f},
    {"CSensorArray", ServiceKind::kSensor, "GB0SENSR.flc",
     "Sensor Array\r\nThis building has a powerful array of sensors and radar. Sensors can be blocked by terrain.",
     10000, 47, 25, 150, {75, 75, 75, 75}, 1, 0, 0.9f},
    {"CSpySatUplink", ServiceKind::kUplink, "GB0SPYST.flc",
     "Spy Satellite Uplink\r\nSpy sat provides a really good view of the entire map.",
     50000, 47, 3, 150, {75, 75, 75, 75}, 1, 0, 0.0f},
    {"CNanoMine", ServiceKind::kMine, "GB0NMINE.flc", kMineDescription,
     30000, 63, 4, 200, {75, 75, 75, 75}, 1, 0, 0.1f},
};
// clang-format on
constexpr int kServiceClasses = static_cast<int>(std::size(kServiceTraits));

// One shared animation per class, loaded at most once.
CAnimPix& ClassArt(int row)
{
    // Being local to the function, the array is built on the first call, so it exists even for a
    // building constructed during static initialisation.
    static CAnimPix art[kServiceClasses];
    return art[row];
}

// Works by pointer distance, so the traits must be an element of kServiceTraits itself; a copy
// gives no valid row.
int RowOf(const ServiceTraits& t) { return static_cast<int>(&t - kServiceTraits); }
// Player 0 owns neutral things, so it is ruled out even when the hook reports 0 as the local
// player.
bool IsLocalOwner(int player) { return player != 0 && player == GetUnitHooks().LocalPlayer(); }
}  // namespace

// ---------------------------------------------------------------- the seven classes

GV_BUILDING_CLASS(CSupply, CServiceBuilding, kServiceTraits[0])
GV_BUILDING_CLASS(CCabin, CServiceBuilding, kServiceTraits[1])
GV_BUILDING_CLASS(CHospital, CServiceBuilding, kServiceTraits[2])
GV_BUILDING_CLASS(CBunker, CServiceBuilding, kServiceTraits[3])
GV_BUILDING_CLASS(CSensorArray, CServiceBuilding, kServiceTraits[4])
GV_BUILDING_CLASS(CSpySatUplink, CServiceBuilding, kServiceTraits[5])
GV_BUILDING_CLASS(CNanoMine, CServiceBuilding, kServiceTraits[6])

const ServiceTraits* FindServiceTraits(const std::string& className)
{
    for (const ServiceTraits& t : kServiceTraits)
        if (className == t.className) return &t;
    return nullptr;
}

std::unique_ptr<CBuilding> CreateServiceBuilding(const std::string& className)
{
    const ServiceTraits* t = FindServiceTraits(className);
    if (!t) return nullptr;
    // The cases follow the row order of kServiceTraits and of the class list above. Row 6 falls to
    // the default, so a row added to the table would also come out as a CNanoMine until it gets
    // its own case.
    switch (RowOf(*t)) {
    case 0: return std::make_unique<CSupply>();
    case 1: return std::make_unique<CCabin>();
    case 2: return std::make_unique<CHospital>();
    case 3: return std::make_unique<CBunker>();
    case 4: return std::make_unique<CSensorArray>();
    case 5: return std::make_unique<CSpySatUplink>();
    default: return std::make_unique<CNanoMine>();
    }
}

std::unique_ptr<CBuilding> CreateBuildingOfClass(const std::string& className)
{
    // Service names are tried first, so a name found in both families gives the service building.
    if (auto b = CreateServiceBuilding(className)) return b;
    return CreateBusiness(className);
}

void UncoverBattlefieldView()
{
    for (uint8_t& f : g_map.m_cellFlags) f = static_cast<uint8_t>((f & ~CELL_SHROUD) | CELL_REDRAW_BOTH);
}

// Keeps a pointer to the traits, which must therefore outlive the building. Footprint, view range
// and health are narrowed to eight bits, so table values have to stay within 0..255; the largest
// now is the bunker's health of 250.
CServiceBuilding::CServiceBuilding(const ServiceTraits& traits) : m_traits(&traits)
{
    clan_id = 0;
    footprint = static_cast<uint8_t>(traits.footprint);
    view_range = static_cast<uint8_t>(traits.viewRange);
    health_max = health_curr = static_cast<uint8_t>(traits.health);
    std::copy(std::begin(traits.armour), std::end(traits.armour), std::begin(armour));
    art = &ClassArt(RowOf(traits));
}

std::string CServiceBuilding::GetDescription() const
{
    if (m_traits->kind != ServiceKind::kMine) return m_traits->description;
    // Holds both for a mine whose minerals are not counted yet and for one that is tapped out.
    // Otherwise the number shown is the payments left: a reserve of 60000 reads as 6000.
    if (reserve < 1) return "Mine\r\n";
    char text[256];
    std::snprintf(text, sizeof text, kMineDescription, reserve / 10);
    return text;
}

// Below half health the capacity drops to 0, which makes Enter refuse everyone. A supply depot
// with 200 health still takes four at 100 and none at 99.
int CServiceBuilding::GetWarriorCapacity() const { return health_curr >= health_max / 2 ? m_traits->warriors : 0; }
int CServiceBuilding::GetVehicleCapacity() const { return health_curr >= health_max / 2 ? m_traits->vehicles : 0; }
int CServiceBuilding::GetIncome() const { return m_traits->kind == ServiceKind::kMine ? kMineIncome : 0; }

int CServiceBuilding::Enter(int unitId)
{
    // Vehicles get in only at the supply depot. The limit tested next is the warrior capacity even
    // for them, which works because the depot's two capacities are both 4.
    if (m_traits->kind != ServiceKind::kSupply && IsUnitOfKind(g_unitTable.GetUnit(unitId), UnitKind::Vehicle))
        return 0;
    if (CountOccupants() >= GetWarriorCapacity()) return 0;
    // The base Enter can change the owner, so the old one is remembered: the view is uncovered
    // only when an uplink really changes hands, not each time a unit joins its own side's
    // building.
    const int before = player_id;
    if (!CBuilding::Enter(unitId)) return 0;
    if (m_traits->kind == ServiceKind::kUplink && player_id != before && IsLocalOwner(player_id))
        UncoverBattlefieldView();
    return 1;
}

int CServiceBuilding::Service()
{
    // Read before anyone is ejected, so the credit limit at the end applies to the player who
    // owned the building when the step began.
    const int owner = player_id;
    const ServiceKind kind = m_traits->kind;
    if (kind != ServiceKind::kUplink && kind != ServiceKind::kMine) TrySelfRepair();
    // These flags gather over all places in the pass; they choose the sound and also decide who is
    // sent out.
    bool repaired = false, recharged = false, rearmed = false, healed = false;
    for (int i = 0; i < kBuildingPlaces; ++i) {
        CUnit* u = Occupant(i);
        if (!u) continue;
        const bool vehicle = IsUnitOfKind(u, UnitKind::Vehicle);
        const bool warrior = IsUnitOfKind(u, UnitKind::Warrior);
        switch (kind) {
        case ServiceKind::kSupply:
            if (vehicle) {
                if (u->clan_id != kAmazonTribe && Mend(*u, 2, 10, 10)) repaired = true;
                if (Recharge(*u, 100, 200, 100)) recharged = true;
            } else if (warrior && Recharge(*u, 50, 100, 50)) {
                recharged = true;
            }
            // Once a module is refilled, nothing more is refilled this step.
            if ((vehicle || warrior) && !rearmed && Rearm(*u, true)) rearmed = true;
            // An occupant leaves once there is nothing more to do for it, but the flags also count
            // earlier places: if place 0 was recharged, an idle unit in place 1 stays for this
            // step. The hospital's healed flag works the same way.
            if (!repaired && !recharged && !rearmed) {
                Invalidate();
                Eject(u->id);
            }
            break;
        case ServiceKind::kCabin:
            if (CModule* slots = OccupantModules(*u)) {
                // Unlike the depot and the bunker, the cabin does not stop at the first refill:
                // each slot with a reload cost below 20 gets one AddCount per step.
                for (int m = 0; m < kModuleSlots; ++m)
                    if (slots[m].GetReloadCost() < kCabinPriceLimit && slots[m].AddCount()) rearmed = true;
            }
            break;
        case ServiceKind::kHospital:
            if (Mend(*u, 3, 15, 15)) {
                u->last_time += 1000;
                healed = true;
            }
            if (!healed) {
                Invalidate();
                Eject(u->id);
            }
            break;
        case ServiceKind::kBunker:
            if (!warrior) break;
            if (Recharge(*u, 50, 100, 50)) recharged = true;
            if (!rearmed && Rearm(*u, false)) rearmed = true;
            break;
        default: break;
        }
    }
    GetPlayer(owner).credits = std::clamp(GetPlayer(owner).credits, 0, kMaxCredits);
    // One sound per step, by priority: healing, repair, rearming, recharging. The result -1 means
    // nobody was served.
    if (healed) return kSoundHeal;
    if (repaired) return kSoundRepair;
    if (rearmed) return kSoundHQRearm;
    if (recharged) return kSoundHQRecharge;
    return -1;
}

void CServiceBuilding::Mine()
{
    if (IsUnderConstruction()) {
        BuildStep(1);
        return;
    }
    // Cells are 32 pixels wide. The mine works the 3 x 3 block around its own cell, cut off at the
    // map edge: in column 0 only columns 0 and 1 count.
    const MapPoint c{pos.x >> 5, pos.y >> 5};
    const int x0 = std::clamp(c.x - 1, 0, kMapMaxCells - 1), x1 = std::clamp(c.x + 1, 0, kMapMaxCells - 1);
    const int y0 = std::clamp(c.y - 1, 0, kMapMaxCells - 1), y1 = std::clamp(c.y + 1, 0, kMapMaxCells - 1);
    // Prices can be negative, as in the cabin's row, and the reserve needs a positive amount.
    const int cost = std::abs(GetCost());
    // At half health or less the payments pause and the reserve is kept, so a repaired mine
    // carries on where it stopped.
    if (health_curr > health_max / 2 && reserve > 0) {
        AddPlayerCredits(player_id, kMinePayment);
        reserve -= kMinePayment;
        if (reserve >= 1) return;
        // Tapped out: the minerals around are gone.
        reserve = 0;
        // With 200 health this gives 53, under the half mark, so the building also takes no one
        // in. It cannot count a new reserve until its health is full again.
        health_curr = static_cast<uint8_t>(health_max / 4 + 3);
        EjectAll();
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) {
                uint8_t& item = g_map.m_items[MapIndex(x, y)];
                if (item >= kMineralSmall && item <= kMineralLarge) {
                    item = 0;
                    g_map.m_cellFlags[MapIndex(x, y)] |= CELL_REDRAW_BOTH;
                }
            }
    } else if (health_curr >= health_max && reserve == 0) {
        // A new mine: the reserve of the minerals around it.
        int64_t sum = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) {
                const int item = g_map.m_items[MapIndex(x, y)];
                if (item == kMineralSmall) sum += static_cast<int>(cost * 0.5);
                else if (item == kMineralMedium) sum += static_cast<int>(cost * 1.0);
                else if (item == kMineralLarge) sum += static_cast<int>(cost * 1.5);
            }
        // With a cost of 30000, one small deposit gives 15000 + 45000 = 60000, paid out at 10 a
        // pass over 6000 passes. Without minerals the reserve is 10, so the next pass makes a
        // single payment and exhausts the mine. Counting pays nothing itself.
        reserve = sum != 0 ? static_cast<int32_t>(sum + static_cast<int>(cost * 1.5)) : 10;
    }
}

int CServiceBuilding::Update(int now)
{
    int result = 1;
    // BeginUpdate gets the time by address and may adjust it, so the elapsed time is taken only
    // afterwards.
    if (!BeginUpdate(&now, &result)) return result;
    const float t = ElapsedSeconds(now);
    if (t < 0.1f) return 1;
    const ServiceKind kind = m_traits->kind;
    int sound = -1;
    if (kind == ServiceKind::kMine) {
        last_time = now;
        if (pos.x > 0) Mine();
        else if (health_curr < health_max) LaunchDamageEffect(20000);
    } else if (IsUnderConstruction() && pos.x > 0) {
        last_time = now;
        if (BuildStep(2) && kind == ServiceKind::kUplink && IsLocalOwner(player_id)) UncoverBattlefieldView();
    } else if (kind != ServiceKind::kUplink && t >= m_traits->interval) {
        last_time = now;
        sound = Service();
    } else if (health_curr < health_max) {
        LaunchDamageEffect(20000);
    }
    PlayServiceSound(sound);
    Invalidate();
    return 1;
}

void CServiceBuilding::OnDestroyed()
{
    LaunchDestructionBlast(22, 63);
    CBuilding::OnDestroyed();
}
