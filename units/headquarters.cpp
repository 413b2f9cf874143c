/*
 * Builds a tribe's headquarters from its row of kHQTraits and runs it; the tribe classes differ
 * only in the row they hand to CHeadquarters. Update is the driver: it advances construction in
 * steps at least 0.1 second apart, and later calls Service about once a second, which turns the
 * owner's credits into health, charge and ammunition for the occupants. Capacity depends on
 * health, so heavy damage makes Enter refuse newcomers. PlacePlayerHQ creates the building through
 * CreateHQForTribe and moves the player's base to where it really stands, and Update records that
 * position again when construction ends.
 */
#include "units/headquarters.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/anim_pix.h"
#include "modules/module.h"
#include "modules/module_services.h"
#include "shell/game_doc.h"
#include "units/player.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {
constexpr int kServiceHealth = 2;      // health a repair or heal gives
constexpr int kServicePrice = 10;      // credits it costs
constexpr int kServiceThreshold = 10;  // credits the owner must have more than
// Tribe numbers as in the second column of kHQTraits; Service compares them with an occupant's
// clan_id, so they must change together with the table.
constexpr int kAmazonTribe = 5;
constexpr int kCyborgTribe = 4;
constexpr int kMaxCredits = 999999;

// clang-format off
constexpr HQTraits kHQTraits[kFactionCount] = {
    {"CGeneralHQ", 0, "GB0HQ.flc", "Civilian HQ\r\nThis HQ has room for up to four warriors.", 12,
     {60, 60, 60, 60}, 4, 0, 50, 100, 50, 25, 50, 25, kHQServiceNone, 0, 20000, -1},
    {"CEnforcerHQ", 1, "EB0HQ.flc", "Enforcer HQ\r\nThis armored HQ has room for up to four warriors.", 12,
     {80, 80, 70, 70}, 4, 0, 100, 200, 100, 50, 100, 50, kHQServiceNone, 0, 20000, -1},
    {"CBikerHQ", 2, "BB0HQ.flc", "Biker HQ\r\nThis biker hangout has room for up to six bikers or two vehicles.", 12,
     {75, 75, 80, 70}, 6, 2, 100, 200, 100, 50, 100, 50, kHQServiceVehicles, 0, 20000, 98},
    {"CDeathCultHQ", 3, "DB0HQ.flc", "Death Cult HQ\r\nThis building has room for up to six cultists.", 12,
     {75, 75, 80, 80}, 6, 0, 100, 200, 100, 50, 100, 50, kHQServiceNone, 0, 25000, -1},
    {"CCyborgHQ", 4, "CB0HQ.flc", "Cyborg HQ\r\nRoom for 4 Cyborgs.", 12,
     {80, 80, 80, 80}, 4, 1, 100, 200, 100, 50, 100, 50, kHQServiceVehiclesCyborgs, 1000, 20000, 98},
    {"CAmazonHQ", 5, "AB0HQ.flc", "Amazon HQ\r\nRoom for 6 amazons.", 12,
     {80, 75, 80, 70}, 6, 0, 100, 200, 100, 50, 100, 50, kHQServiceWarriors, 250, 25000, 76},
    {"CWhiteTrashHQ", 6, "WB0HQ.flc", "Trailer Trash HQ\r\nMobilehome with room for 5 inside. Cable TV extra.", 8,
     {75, 75, 70, 70}, 5, 0, 50, 100, 50, 25, 50, 25, kHQServiceNone, 0, 20000, -1},
};
// clang-format on

// One shared animation per class, loaded at most once.
CAnimPix& ClassArt(int tribe)
{
    // Built on the first call and kept until the program ends, so an HQ can hold a plain pointer
    // to its entry. The index is not checked: a row's tribe number must stay below kFactionCount.
    static CAnimPix art[kFactionCount];
    return art[tribe];
}

}  // namespace

// ---------------------------------------------------------------- the seven classes

GV_BUILDING_CLASS(CGeneralHQ, CHeadquarters, kHQTraits[0])
GV_BUILDING_CLASS(CEnforcerHQ, CHeadquarters, kHQTraits[1])
GV_BUILDING_CLASS(CBikerHQ, CHeadquarters, kHQTraits[2])
GV_BUILDING_CLASS(CDeathCultHQ, CHeadquarters, kHQTraits[3])
GV_BUILDING_CLASS(CCyborgHQ, CHeadquarters, kHQTraits[4])
GV_BUILDING_CLASS(CAmazonHQ, CHeadquarters, kHQTraits[5])
GV_BUILDING_CLASS(CWhiteTrashHQ, CHeadquarters, kHQTraits[6])

std::unique_ptr<CBuilding> CreateHQForTribe(int tribe)
{
    // A new tribe needs a case here as well as a row and a class. PlacePlayerHQ takes null to mean
    // a tribe that plays without an HQ, and reports success for it.
    switch (tribe) {
    case 0: return std::make_unique<CGeneralHQ>();
    case 1: return std::make_unique<CEnforcerHQ>();
    case 2: return std::make_unique<CBikerHQ>();
    case 3: return std::make_unique<CDeathCultHQ>();
    case 4: return std::make_unique<CCyborgHQ>();
    case 5: return std::make_unique<CAmazonHQ>();
    case 6: return std::make_unique<CWhiteTrashHQ>();
    default: return nullptr;
    }
}

// Keeps a pointer to the row, not a copy, so the traits must outlive the HQ; the static table
// does.
CHeadquarters::CHeadquarters(const HQTraits& traits) : m_traits(&traits)
{
    footprint = kBuildingFootprintLarge;
    clan_id = static_cast<uint8_t>(traits.tribe);
    view_range = static_cast<uint8_t>(traits.viewRange);
    health_max = health_curr = 250;
    std::copy(std::begin(traits.armour), std::end(traits.armour), std::begin(armour));
    art = &ClassArt(traits.tribe);
}

// With the constructor's maximum of 250 the limit is 125: at 125 health the full capacity holds,
// at 124 it is 0 and Enter turns everyone away.
int CHeadquarters::GetWarriorCapacity() const { return health_curr >= health_max / 2 ? m_traits->warriors : 0; }
int CHeadquarters::GetVehicleCapacity() const { return health_curr >= health_max / 2 ? m_traits->vehicles : 0; }

int CHeadquarters::Enter(int unitId)
{
    if (m_traits->vehicles > 0) {
        // Both limits must have room whichever kind is entering. A Biker HQ holding two vehicles
        // therefore refuses a warrior too, and one holding six warriors refuses a vehicle.
        if (CountVehicles() < GetVehicleCapacity() && CountWarriors() < GetWarriorCapacity())
            return CBuilding::Enter(unitId);
        return 0;
    }
    if (IsUnitOfKind(g_unitTable.GetUnit(unitId), UnitKind::Vehicle)) return 0;
    return CountOccupants() < GetWarriorCapacity() ? CBuilding::Enter(unitId) : 0;
}

int CHeadquarters::Service()
{
    const int owner = player_id;
    // Income comes before any spending, so it can pay for services in this same step. Self-repair
    // follows and thus has first call on the credits, ahead of the occupants.
    AddPlayerCredits(owner, static_cast<uint16_t>(g_gameDoc.income));
    TrySelfRepair();
    // These flags cover the whole step, not one occupant. They choose the sound at the end, limit
    // rearming to one occupant a step, and hold back the ejection below once anything has been
    // served.
    bool repaired = false, recharged = false, rearmed = false;
    for (int i = 0; i < kBuildingPlaces; ++i) {
        CUnit* u = Occupant(i);
        if (!u) continue;
        const bool vehicle = IsUnitOfKind(u, UnitKind::Vehicle);
        const bool warrior = IsUnitOfKind(u, UnitKind::Warrior);
        bool serviceable = false;
        switch (m_traits->service) {
        case kHQServiceNone: break;
        case kHQServiceVehicles: serviceable = vehicle && u->clan_id != kAmazonTribe; break;
        case kHQServiceVehiclesCyborgs:
            serviceable = (vehicle && u->clan_id != kAmazonTribe) || (warrior && u->clan_id == kCyborgTribe);
            break;
        case kHQServiceWarriors: serviceable = warrior && u->clan_id != kCyborgTribe; break;
        }
        if (serviceable && Mend(*u, kServiceHealth, kServicePrice, kServiceThreshold)) {
            // Moves a healed warrior's own clock forward, by 1000 for the Cyborg HQ and 250 for
            // the Amazon one.
            if (warrior) u->last_time += m_traits->healDelayMs;
            repaired = true;
        }
        if (vehicle || warrior) {
            // Charge is sold to vehicles and warriors at separate rates from the row. In a Biker
            // HQ a vehicle gains 200 for 100 credits and a warrior 100 for 50.
            if (Recharge(*u, vehicle ? m_traits->vehicleThreshold : m_traits->warriorThreshold,
                         vehicle ? m_traits->vehicleGain : m_traits->warriorGain,
                         vehicle ? m_traits->vehiclePrice : m_traits->warriorPrice))
                recharged = true;
        }
        if (!rearmed && Rearm(*u, false)) rearmed = true;
        // Decided in place order: a vehicle leaves only if neither it nor an occupant in an
        // earlier place got anything in this step.
        if (m_traits->vehicles > 0 && vehicle && !repaired && !recharged && !rearmed) {
            Invalidate();
            Eject(u->id);
        }
    }
    // The cap is applied after the spending, so credits above it can still pay for this step's
    // services before the excess is cut.
    GetPlayer(owner).credits = std::clamp(GetPlayer(owner).credits, 0, kMaxCredits);
    // One sound stands for the whole step: repair outranks rearming, which outranks recharging.
    if (repaired && m_traits->serviceSound >= 0) return m_traits->serviceSound;
    if (rearmed) return kSoundHQRearm;
    if (recharged) return kSoundHQRecharge;
    return -1;
}

int CHeadquarters::Update(int now)
{
    int result = 1;
    if (!BeginUpdate(&now, &result)) return result;
    const float t = ElapsedSeconds(now);
    // Returning without touching last_time lets short intervals add up until 0.1 second has
    // passed.
    if (t < 0.1f) return 1;
    int sound = -1;
    if (IsUnderConstruction() && pos.x > 0) {
        last_time = now;
        // Once the last building step is done, the finished HQ's position becomes the player's
        // base.
        if (BuildStep(2)) {
            CPlayer& p = GetPlayer(player_id);
            p.base_x = pos.x;
            p.base_y = pos.y;
        }
    } else if (t >= 1.0f) {
        // One service runs however long the gap was: after three seconds the owner gets one
        // income, not three.
        last_time = now;
        sound = Service();
    } else if (health_curr < health_max) {
        // last_time stays as it is here, so smoke from a damaged HQ does not put off the next
        // service.
        LaunchDamageEffect(m_traits->heavySmokeLife);
    }
    PlayServiceSound(sound);
    Invalidate();
    return 1;
}

void CHeadquarters::OnDestroyed()
{
    ModuleServices& s = GetModuleServices();
    MapPoint p = ResolvePoint(pos.x, pos.y);
    // One to three small blasts. The count and the offsets come from the shared generator, so the
    // number and order of draws must stay the same on every peer.
    const int n = s.Random(3) + 1;
    EffectLaunch e;
    e.kind = 5;
    e.owner = id;
    e.flags = 16;
    e.sound = 33;
    e.radius = 31;
    e.life = 2500;
    e.damage[0] = e.damage[1] = e.damage[2] = 5;
    for (int i = 0; i < n; ++i) {
        // Drawn x first, then y; a stored position near the end of the int
        // range (only a damaged record has one) stays there, never wraps.
        const int dx = s.Random(64) - 31;
        const int dy = s.Random(64) - 31;
        // The offsets, -31 to 32 on each axis, add up from blast to blast, so the centre wanders
        // instead of scattering around the HQ. The delays are 0, 500 and 1000.
        p.x = static_cast<int>(std::clamp<int64_t>(int64_t{p.x} + dx, INT32_MIN, INT32_MAX));
        p.y = static_cast<int>(std::clamp<int64_t>(int64_t{p.y} + dy, INT32_MIN, INT32_MAX));
        e.sourceX = e.targetX = p.x;
        e.sourceY = e.targetY = p.y;
        e.art = 7;
        e.delay = i * 500;
        s.LaunchEffect(e);
    }
    // The large blast returns to the HQ's own position and reuses the record: owner, flags, life
    // and damage carry over. The delay must be cleared, or it would keep the last small blast's
    // value.
    e.sourceX = e.targetX = pos.x;
    e.sourceY = e.targetY = pos.y;
    e.art = 22;
    e.sound = 35;
    e.radius = 63;
    e.delay = 0;
    s.LaunchEffect(e);
    CBuilding::OnDestroyed();
}

// ---------------------------------------------------------------- placing a player's HQ

int PlacePlayerHQ(int player, int underConstruction)
{
    CPlayer& record = GetPlayer(player);
    if (player < 1 || player >= kPlayerCount || record.base_x == -1) return 0;
    UnitHooks& hooks = GetUnitHooks();
    // Pixels become cells of 32, less half the view, to centre it: base x 1600 is cell 50, and a
    // view 20 columns wide starts at column 40. This precedes the check for an existing HQ, so the
    // local view moves even when nothing is placed.
    if (player == hooks.LocalPlayer())
        g_map.ScrollTo((record.base_x >> 5) - g_map.m_viewCols / 2, (record.base_y >> 5) - g_map.m_viewRows / 2);
    if (g_unitTable.FindPlayerHQ(player)) return 0;
    std::unique_ptr<CBuilding> hq = CreateHQForTribe(record.faction);
    if (!hq) return 1;
    // The owner must be set before AddUnit, because the id comes from that player's block.
    hq->SetPlayer(player);
    hq->SetUnderConstruction(underConstruction);
    MapPoint cell{};
    if (!FindFreeCellNear(*hq, record.base_x, record.base_y, &cell)) return 0;
    const int id = g_unitTable.AddUnit(hq.release());
    if (id == 0) return 0;   // the player's block is full: nothing was placed
    CUnit* added = g_unitTable.GetSlot(id);
    added->SetPos(cell.x, cell.y);
    // The free cell may differ from the wanted one, so the base follows the unit's actual
    // position.
    record.base_x = added->pos.x;
    record.base_y = added->pos.y;
    if (hooks.IsNetworkGame()) {
        // Sending works from the table id, which is why the unit is added and positioned first.
        // The local copy goes whether or not sending succeeded.
        const bool sent = hooks.SendUnit(id);
        g_unitTable.KillUnit(id);
        return sent ? 1 : 0;
    }
    return 1;
}
