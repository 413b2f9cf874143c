/*
 * Buildings hold units by id in a small array of places, change owner when a foreign unit enters,
 * pass damage on to whoever is inside and sell repair, power and ammunition to units. Enter fills
 * a place and captures if the owners differ, Eject empties one, and TakeDamage evicts everyone
 * below half health or removes them with the building at zero. SetDest and SetTarget merely store
 * an order, which BeginUpdate later hands to an ejected occupant. An update must call BeginUpdate
 * first, since it turns away dead and carried buildings and limits the elapsed time. Payments go
 * through the owner's credits, which AddPlayerCredits keeps in range.
 */
#include "units/building.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "battlefield/battle_clock.h"
#include "engine/anim_pix.h"
#include "engine/palette.h"
#include "modules/module_services.h"
#include "units/player.h"
#include "units/service_building.h"
#include "units/unit_at_pixel.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/warrior.h"
#include "units/warrior_player.h"

IMPLEMENT_SERIAL(CBuilding, CUnit, 0)

namespace {
constexpr int kMessageVolume = -1000;
constexpr int kDefaultSound = -32000;
constexpr int kCaptureStep = 250;           // points per rank index on a capture
constexpr int kMaxCredits = 999999;
constexpr int kComputerController = 2;
constexpr int kBattleEndDelayMs = 2000;
// Game seconds per millisecond at the default speed.
constexpr float kDefaultSpeedFactor = 0.001f;
constexpr int kSmokeRise = 32;              // the damage effect sits this far above the building
constexpr int kStatBuildingsDestroyed = 2;
constexpr int kStatBuildingsLost = 5;

void Say(const char* text) { GetModuleServices().AddMessageLine(std::string("[") + text + "]"); }
void Sound(int id) { GetModuleServices().PlaySound(id, kDefaultSound, kMessageVolume, kDefaultSound, kDefaultSound); }
// Player 0 is no player, so an unowned building stays silent even if the hook answers 0.
bool IsLocal(int player) { return player != 0 && player == GetUnitHooks().LocalPlayer(); }

CUnit* Slot(int id) { return g_unitTable.GetSlot(id); }

// A player left without a live unit has lost: the local player's battle
// ends 2 s later, a computer player is switched off.
void DefeatIfNothingLeft(int player)
{
    // Counts the unit table as it stands, so callers must first move or remove the units
    // concerned.
    if (player == 0 || g_unitTable.CountLiveUnits(player) != 0) return;
    UnitHooks& hooks = GetUnitHooks();
    if (player == hooks.LocalPlayer())
        hooks.EndBattleAfter(EffectGameTime(), kBattleEndDelayMs);
    else if (hooks.Controller(player) >= kComputerController)
        hooks.SetController(player, 0);
}
}  // namespace

// Service buildings and businesses are made by class name only (from files
// and messages); this reference keeps their classes in every program that
// has buildings.
std::unique_ptr<CBuilding> (*g_otherBuildingClasses)(const std::string&) = &CreateBuildingOfClass;

// The sum is formed in 64 bits and then limited: 999990 plus 50 gives 999999, and a debit larger
// than the balance leaves 0 rather than a debt.
void AddPlayerCredits(int player, int amount)
{
    CPlayer& p = GetPlayer(player);
    const int64_t c = static_cast<int64_t>(p.credits) + amount;
    p.credits = static_cast<int32_t>(std::clamp<int64_t>(c, 0, kMaxCredits));
}

CBuilding* AsBuilding(CUnit* unit) { return unit ? unit->BuildingSide() : nullptr; }

CBuilding::CBuilding()
{
    draw_flags = 0;
    // Health 1 makes a new building count as standing; TakeDamage and BeginUpdate treat 0 as
    // already destroyed.
    health_max = health_curr = 1;
    footprint = kBuildingFootprintLarge;
    move_mode = MOVE_NONE;
    view_range = 4;
}

CBuilding::~CBuilding() = default;

// ---------------------------------------------------------------- storage and copies

void CBuilding::Serialize(CArchive& ar)
{
    CUnit::Serialize(ar);
    if (ar.IsStoring()) {
        ar << reserve;
        for (int16_t o : occupants) ar << o;
        for (uint8_t a : armour) ar << a;
        return;
    }
    // Records of another archive version end here: reserve, occupants and armour keep the values
    // they had, and no art is loaded.
    if (g_archiveVersion != 1) return;
    ar >> reserve;
    for (int16_t& o : occupants) {
        ar >> o;
        // An id outside the table becomes 0, the mark of an empty place, so it is never used for a
        // lookup.
        if (o < 1 || o >= UnitTable::kSlots) o = 0;
    }
    for (uint8_t& a : armour) ar >> a;
    // Only a delivery truck carries a building (standing at the truck,
    // x = -2): a record on the battlefield flagged aboard would stand at its
    // place without being on the grid, and put itself there unasked when
    // the flag goes.
    if (pos.x != -2) flags &= ~static_cast<uint32_t>(UNIT_ABOARD);
    // The colour table is not stored in the archive and has to be rebuilt from the art and the
    // owner.
    LoadArt();
}

// The copy refers to the same art as the source but gets its own colour table, since each building
// owns and resets its own. The occupant ids are copied too, so both buildings then name the same
// units.
void CBuilding::CopyFrom(const CBuilding& src)
{
    if (&src == this) return;
    CUnit::Assign(src);
    art = src.art;
    std::copy(std::begin(src.armour), std::end(src.armour), std::begin(armour));
    std::copy(std::begin(src.occupants), std::end(src.occupants), std::begin(occupants));
    last_frame = src.last_frame;
    reserve = src.reserve;
    m_colours = src.m_colours ? std::make_unique<std::array<uint16_t, 256>>(*src.m_colours) : nullptr;
}

// A source that is not a building is ignored and leaves this one unchanged.
void CBuilding::Assign(const CUnit& src)
{
    if (const auto* b = dynamic_cast<const CBuilding*>(&src)) CopyFrom(*b);
}

// Starting construction drops health to 1, from where Update or BuildStep raises it; ending it
// leaves health alone, so those two set the full value themselves.
void CBuilding::SetUnderConstruction(int on)
{
    SetBit(BUILDING_UNDER_CONSTRUCTION, on);
    if (on) health_curr = 1;
}

// ---------------------------------------------------------------- art

int CBuilding::LoadArt()
{
    // Dropped before anything can fail, so a failed load leaves no table in a former owner's
    // colours.
    m_colours.reset();
    if (!art) return 0;
    // The first frame serves as the sign that the art is loaded; later calls skip the file and
    // just rebuild the colours.
    if (art->GetFrameAt(0, 0) == nullptr) {
        ModuleServices& s = GetModuleServices();
        s.LoadAnimation(*art, s.DataDir() + "\\Units\\Art\\" + GetArtName(), 0, 0, 40);
        if (art->GetFrameAt(0, 0) == nullptr) return 0;
    }
    if (!art->Palette()) return 0;
    m_colours = OwnerColourTable(*art->Palette(), player_id);
    return 1;
}

void CBuilding::SetPlayer(int p)
{
    // The owner has to be set first, because LoadArt builds the colours from player_id.
    CUnit::SetPlayer(p);
    LoadArt();
}

// ---------------------------------------------------------------- occupants

CUnit* CBuilding::Occupant(int i)
{
    if (occupants[i] == 0) return nullptr;
    CUnit* u = Slot(occupants[i]);
    // A stale id (the unit has left the table) is no occupant: a new unit
    // given the same id must not find itself inside.
    if (!u || !u->IsAboard()) {
        occupants[i] = 0;
        return nullptr;
    }
    return u;
}

// Goes through Occupant, which clears stale ids as it meets them; this is why a const method casts
// the const away.
int CBuilding::CountOccupants() const
{
    int n = 0;
    for (int i = 0; i < kBuildingPlaces; ++i)
        if (const_cast<CBuilding*>(this)->Occupant(i)) ++n;
    return n;
}

int CBuilding::CountVehicles() const
{
    int n = 0;
    for (int i = 0; i < kBuildingPlaces; ++i)
        if (const CUnit* u = const_cast<CBuilding*>(this)->Occupant(i); u && IsUnitOfKind(u, UnitKind::Vehicle)) ++n;
    return n;
}

int CBuilding::CountWarriors() const
{
    int n = 0;
    for (int i = 0; i < kBuildingPlaces; ++i)
        if (const CUnit* u = const_cast<CBuilding*>(this)->Occupant(i); u && IsUnitOfKind(u, UnitKind::Warrior)) ++n;
    return n;
}

// Returns 1 when the unit is inside and 0 when it is refused, in which case nothing about the unit
// has changed. Only the local player hears the reason.
int CBuilding::Enter(int unitId)
{
    CUnit* u = g_unitTable.GetUnit(unitId);
    const bool local = IsLocal(u->player_id);
    // The half is rounded down: with a maximum of 25 it is 12, so 12 still admits and 11 refuses.
    // TakeDamage evicts at the same limit.
    if (health_curr < health_max / 2) {
        if (local) {
            Say("Warrior cannot enter damaged building.");
            Sound(kSoundEnterDamaged);
        }
        return 0;
    }
    // An empty building admits any player's unit. Counting also clears stale ids, so the plain
    // test for 0 in the search below finds those places free.
    if (CountOccupants() > 0 && u->player_id != player_id) {
        if (local) {
            Say("Warrior cannot enter occupied building.");
            Sound(kSoundEnterOccupied);
        }
        return 0;
    }
    int place = -1;
    for (int i = 0; i < kBuildingPlaces && place < 0; ++i)
        if (occupants[i] == 0) place = i;
    if (place < 0 || u->id == 0 || u == this) return 0;
    occupants[place] = static_cast<int16_t>(u->id);

    u->SetAboard(1);
    u->Select(0);
    u->ClearTarget();
    u->SetReaction(REACT_HOLD);
    // The grid entry is removed while pos still holds the outside position; after the move below
    // the rectangle would be a different one.
    g_map.RemoveUnitRect(u->FootprintRect(), u->id);
    // The unit keeps a quarter of its offset from the building, which remembers the side it came
    // from: 40 pixels to the right becomes 10. Eject uses this to choose the exit.
    u->pos.x = pos.x + ((u->pos.x - pos.x) >> 2);
    u->pos.y = pos.y + ((u->pos.y - pos.y) >> 2);
    u->fpos = MapPointF{static_cast<float>(u->pos.x), static_cast<float>(u->pos.y)};
    u->cell = u->PixelToCell(u->pos.x, u->pos.y);
    u->dest.x = -1;
    UnitHooks& hooks = GetUnitHooks();
    // A unit inside can no longer be the player's current one.
    if (u->player_id == hooks.LocalPlayer() && hooks.CurrentUnit(u->player_id) == u->id)
        hooks.SetCurrentUnit(u->player_id, 0);

    // Comes after the unit is placed, so the new owner already has it inside when the ownership
    // and victory tests run.
    if (u->player_id != player_id) Capture(u->player_id);
    Invalidate();
    return 1;
}

void CBuilding::Capture(int newOwner)
{
    const int oldOwner = player_id;
    // The ranks before the capture set the points; a headquarters moves
    // them twice over.
    const int loss = OwnerRankIndex(oldOwner) * kCaptureStep;
    // With rank index 2 for the old owner and 1 for the new, the loss is 2 * 250 = 500 and the
    // gain 250 + 250 = 500; a headquarters makes both 1000. The extra step gives even rank index 0
    // a reward.
    const int gain = OwnerRankIndex(newOwner) * kCaptureStep + kCaptureStep;
    const int rounds = IsHQ() ? 2 : 1;
    for (int r = 0; r < rounds; ++r) {
        AddPlayerPoints(oldOwner, -loss);
        AddPlayerPoints(newOwner, gain);
    }
    CountPlayerStatistic(oldOwner, kStatBuildingsLost);
    if (IsHQ() || IsBusiness()) {
        const int cost = std::abs(GetCost());
        // At most half of the old owner's credits change hands. With a cost of 4000 and 3000
        // credits, a headquarters yields min(1500, 4000) = 1500 and a business min(1500, 1000) =
        // 1000.
        const int amount = std::min(GetPlayer(oldOwner).credits / 2, IsHQ() ? cost : cost / 4);
        AddPlayerCredits(newOwner, amount);
        AddPlayerCredits(oldOwner, -amount);
        // The message shows a tenth of the stored amount: 1500 is announced as 150.
        if (IsLocal(newOwner) && amount != 0)
            GetModuleServices().AddMessageLine("[" + std::to_string(amount / 10) + " credits acquired.]");
    }
    if (IsLocal(oldOwner)) {
        Say("Building lost!");
        Sound(kSoundBuildingLost);
    } else if (IsLocal(newOwner)) {
        Say("Building captured.");
        Sound(kSoundBuildingCaptured);
    }
    // Ownership changes after the payments but before the two tests below, so the old owner's live
    // units are counted without this building.
    SetPlayer(newOwner);

    TestConversionVictory(newOwner, *this);
    DefeatIfNothingLeft(oldOwner);
}

// Lets out the unit with the given id, or with 0 the first occupant that finds room. Returns its
// id, or 0 when nobody could leave.
int CBuilding::Eject(int unitId)
{
    for (int i = 0; i < kBuildingPlaces; ++i) {
        CUnit* u = Occupant(i);
        if (!u || (unitId != 0 && u->id != unitId)) continue;
        // Undoes the quartering of Enter and adds the result to the inside position: 10 pixels to
        // the right gives an offset of 40 and an exit 50 from the building.
        const MapPoint offset{4 * (u->pos.x - pos.x), 4 * (u->pos.y - pos.y)};
        u->SetReaction(REACT_NORMAL);
        MapPoint exit{u->pos.x + offset.x, u->pos.y + offset.y};
        // A blocked exit is replaced by a free cell near the building; without one this occupant
        // stays inside, and with id 0 the next is tried.
        if (!u->CanOccupy(exit.x, exit.y) && !FindFreeCellNear(*u, pos.x, pos.y, &exit)) continue;
        u->SetAboard(0);
        u->RevealTo(u->player_id);
        u->ClearTarget();
        u->ClearDest();
        u->pos.x = -1;   // not registered on the grid while aboard
        u->SetPos(exit.x, exit.y);
        u->Invalidate();
        occupants[i] = 0;
        SetPos(pos.x, pos.y);
        return u->id;
    }
    if (IsLocal(player_id)) Sound(kSoundCannotEject);
    return 0;
}

void CBuilding::EjectAll()
{
    // Stops when nobody is left or nobody can be placed outside.
    while (CountOccupants() > 0 && Eject(0) != 0) {}
}

// ---------------------------------------------------------------- position and orders

MapPoint CBuilding::SnapPoint(int x, int y) const
{
    // A large building sits on a corner of the 32-pixel grid, others in the middle of a cell: (70,
    // 45) becomes (64, 32) or (80, 48).
    const int d = footprint == kBuildingFootprintLarge ? 0 : 16;
    return MapPoint{(x & ~31) + d, (y & ~31) + d};
}

int CBuilding::SetPos(int x, int y)
{
    const MapPoint r = ResolvePoint(x, y);
    // A negative x is a marker, not a place, and must pass unsnapped: rounding would turn -2 into
    // -32.
    const MapPoint s = r.x >= 0 ? SnapPoint(r.x, r.y) : r;
    return CUnit::SetPos(s.x, s.y);
}

// The building itself does not move; the point waits in dest until BeginUpdate sends an occupant
// there.
int CBuilding::SetDest(int x, int y, int /*flag*/)
{
    dest = MapPoint{x, y};
    return 1;
}

// Stored in the same way, but BeginUpdate acts on it only while the building is set to attacking.
int CBuilding::SetTarget(int x, int y)
{
    target = MapPoint{x, y};
    return 1;
}

// Packs the four armour percentages in the byte order TakeDamage uses, the first lowest: 10, 20,
// 0, 5 gives 0x0500140A.
void CBuilding::GetResistances(uint32_t* out) const
{
    *out = static_cast<uint32_t>(armour[0]) | static_cast<uint32_t>(armour[1]) << 8 |
           static_cast<uint32_t>(armour[2]) << 16 | static_cast<uint32_t>(armour[3]) << 24;
}

// ---------------------------------------------------------------- damage

void CBuilding::TakeDamage(uint32_t damage, int attacker)
{
    // A destroyed building takes no more hits, so its loss is scored once.
    if (health_curr == 0) return;
    ModuleServices& s = GetModuleServices();
    uint32_t reduced = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = static_cast<int>(damage >> (8 * i) & 0xFF);
        // Each byte of damage is one kind, reduced by its armour percentage: 50 against 25 leaves
        // 50 - 12 = 38. Armour above 100 would go negative and is held at 0, which keeps it out of
        // the neighbouring bytes.
        const int left = d - armour[i] * d / 100;
        reduced |= static_cast<uint32_t>(left > 0 ? left : 0) << (8 * i);
    }
    // One place is drawn for each hit. If somebody is there, he takes the whole reduced damage in
    // addition to the building's share; an empty place spares everyone.
    const int place = s.Random(GetWarriorCapacity());
    if (place >= 0 && place < kBuildingPlaces) {
        if (CUnit* u = Occupant(place)) {
            u->TakeDamage(reduced, attacker);
            if (u->health_curr < 1) Eject(u->id);
        }
    }
    // The building takes half of the first three kinds and nothing of the fourth: 38 becomes 19,
    // while 1 stays 1 so that weak hits still count.
    uint32_t own = 0;
    for (int i = 0; i < 3; ++i) {
        const int d = static_cast<int>(reduced >> (8 * i) & 0xFF);
        own |= static_cast<uint32_t>(d > 1 ? d / 2 : d) << (8 * i);
    }
    const int owner = player_id;
    CUnit::TakeDamage(own, attacker);
    flags &= ~UNIT_DELAYED;

    if (health_curr > 0) {
        // Drawn whoever owns the building, so the number of draws does not depend on who is local.
        // The warning comes on 0 or 1, about one hit in fifty.
        const int draw = s.Random(100);
        if (IsLocal(owner) && draw < 2) {
            Say("Structure under attack!");
            Sound(kSoundUnderAttack);
        }
        if (health_curr < health_max / 2) EjectAll();
        return;
    }

    const int points = IsHQ() ? 300 : 50;
    if (owner != 0) {
        AddPlayerPoints(owner, -points);
        CountPlayerStatistic(owner, kStatBuildingsLost);
        if (IsLocal(owner)) {
            Say(IsHQ() ? "HQ lost!" : "Building lost!");
            Sound(kSoundBuildingLost);
        }
    }
    // The attacker may have left the table by now, and then nobody is rewarded. Destroying one's
    // own building earns nothing either, though the owner's loss above still applies.
    const CUnit* by = attacker > 0 ? Slot(attacker) : nullptr;
    if (by && by->player_id != 0 && by->player_id != owner) {
        AddPlayerPoints(by->player_id, points);
        CountPlayerStatistic(by->player_id, kStatBuildingsDestroyed);
        if (IsLocal(by->player_id)) {
            Say(IsHQ() ? "HQ destroyed." : "Building destroyed.");
            Sound(kSoundBuildingDestroyed);
        }
    }
    // Must run before the places are emptied, because it passes the event on to the occupants.
    OnDestroyed();

    // The occupants die with the building and leave the table, so that they
    // count as live units no longer.
    bool removed = false;
    for (int i = 0; i < kBuildingPlaces; ++i) {
        CUnit* u = Occupant(i);
        occupants[i] = 0;
        if (!u) continue;
        u->health_curr = 0;
        g_unitTable.KillUnit(u->id);
        removed = true;
    }
    // Tested once all occupants have left the table; inside the loop those still waiting would
    // count as live.
    if (removed) DefeatIfNothingLeft(owner);
}

void CBuilding::OnDestroyed()
{
    for (int i = 0; i < kBuildingPlaces; ++i)
        if (CUnit* u = Occupant(i)) u->OnDestroyed();
}

// ---------------------------------------------------------------- update

float CBuilding::ElapsedSeconds(int now) const
{
    return static_cast<float>(now - last_time) * EffectSpeedFactor();
}

// Prepares a step and carries out a waiting order. When it returns false the caller must stop and
// return *result; when true, *now has been limited to catchUpMs of game time past last_time, so a
// long pause does not count in full.
bool CBuilding::BeginUpdate(int* now, int* result, int catchUpMs)
{
    if (health_curr == 0) {
        *result = 0;
        return false;
    }
    if (pos.x == -2) {
        *result = IsLiveUnit(pos.x, pos.y) ? 1 : 0;
        return false;
    }
    // The limit is game time, as the steps' intervals are: at the slower
    // speeds it spans more milliseconds, so that a step due within it still
    // comes (at speed 2 a second of game time takes two seconds).
    const float factor = EffectSpeedFactor();
    int limit = catchUpMs;
    if (factor > 0.0f && factor < kDefaultSpeedFactor)
        limit = static_cast<int>(std::ceil(static_cast<double>(catchUpMs) * kDefaultSpeedFactor / factor));
    // In 64 bits: a stored time near the largest number must not wrap.
    *now = static_cast<int>(std::min<int64_t>(*now, int64_t{last_time} + limit));
    // A pending order with nobody inside is dropped and changes nothing.
    if (dest.x != -1) {
        const MapPoint d = dest;
        // The order is erased before anyone is ejected, so it is tried once even if nobody can
        // leave. A waiting dest goes ahead of a target, which then stays for a later update.
        dest = MapPoint{-1, 0};
        if (CUnit* u = Slot(Eject(0))) {
            u->ClearWaypoints();
            u->SetDest(d.x, d.y, 0);
            if (IsLocal(u->player_id)) Sound(u->VoiceSound(142));
        }
    } else if (target.x != -1 && IsAttacking()) {
        const MapPoint t = target;
        target = MapPoint{-1, 0};
        SetAttacking(0);
        if (CUnit* u = Slot(Eject(0))) {
            u->ClearWaypoints();
            // An attack order also just sends the ejected unit to the point; what differs is the
            // spoken reply.
            u->SetDest(t.x, t.y, 0);
            if (IsLocal(u->player_id)) Sound(u->VoiceSound(144));
        }
    }
    return true;
}

void CBuilding::LaunchDamageEffect(int heavyLife)
{
    // An effect already at that spot is left to run out, so repeated steps do not pile up smoke.
    // The zero test protects the division below.
    if (health_max == 0 || EffectAtPixel(pos.x, pos.y - kSmokeRise) != 0) return;
    // Health in whole quarters: 30 of 100 gives 1 and art 19, 60 gives 2 and art 18. Below one
    // quarter the heavy effect with art 16 takes over, lasting as long as the caller asks.
    const int q = health_curr * 4 / health_max;
    EffectLaunch e;
    e.sourceX = e.targetX = pos.x;
    e.sourceY = e.targetY = pos.y - kSmokeRise;
    e.kind = 5;
    e.owner = id;
    e.sound = -1;
    if (q >= 1) {
        e.art = 20 - q;
        e.drawMode = 12;
        e.radius = 31;
        e.life = 5000;
    } else {
        e.art = 16;
        e.drawMode = 8;
        e.radius = 63;
        e.life = heavyLife;
    }
    GetModuleServices().LaunchEffect(e);
}

int CBuilding::Update(int now)
{
    int result = 1;
    if (!BeginUpdate(&now, &result)) return result;
    // At most one step runs per call, and last_time moves to the limited time, so any excess over
    // a tenth of a second is not carried forward.
    if (ElapsedSeconds(now) >= 0.1f) {
        last_time = now;
        if (IsUnderConstruction() && pos.x > 0) {
            // Added as int, because the 8-bit health could wrap before the comparison. At 2 points
            // a step, a building with a maximum of 101 needs 50 steps from 1.
            const int h = health_curr + 2;
            if (h >= health_max) {
                health_curr = health_max;
                SetUnderConstruction(0);
            } else {
                health_curr = static_cast<uint8_t>(h);
            }
        } else if (health_curr < health_max) {
            LaunchDamageEffect(20000);
        }
    }
    Invalidate();
    return 1;
}

// ---------------------------------------------------------------- shared services

namespace {
constexpr int kSelfRepairPrice = 5;
constexpr int kMaxPower = 999999999;
constexpr int kSingleRoundPrice = 25;   // dearer ammunition comes one round a step

// Points at the stored power itself so that Recharge can change it; null for a unit that is
// neither warrior nor vehicle.
int32_t* PowerOf(CUnit& u)
{
    if (auto* w = dynamic_cast<CWarrior*>(&u)) return &w->power;
    if (VehicleFields* v = AsVehicle(u)) return &v->Power();
    return nullptr;
}

}  // namespace

CModule* CBuilding::OccupantModules(CUnit& u)
{
    if (auto* w = dynamic_cast<CWarrior*>(&u)) return w->modules;
    if (VehicleFields* v = AsVehicle(u)) return v->ModuleSlots();
    return nullptr;
}

// One point for 5 credits, when a draw from ten hits 1. The draw comes first in the condition, so
// it is made even for an undamaged building.
void CBuilding::TrySelfRepair()
{
    if (GetModuleServices().Random(10) == 1 && health_curr < health_max &&
        GetPlayer(player_id).credits > kSelfRepairPrice) {
        health_curr = static_cast<uint8_t>(std::min(255, health_curr + 1));
        AddPlayerCredits(player_id, -kSelfRepairPrice);
    }
}

// The balance must exceed the threshold, which is separate from the price, so a caller can keep a
// reserve untouched. Returns true when the unit was mended and paid for.
bool CBuilding::Mend(CUnit& u, int health, int price, int threshold)
{
    if (u.health_curr >= u.health_max || GetPlayer(player_id).credits <= threshold) return false;
    u.health_curr = static_cast<uint8_t>(std::min(255, u.health_curr + health));
    AddPlayerCredits(player_id, -price);
    return true;
}

bool CBuilding::Recharge(CUnit& u, int threshold, int gain, int price)
{
    int32_t* power = PowerOf(u);
    if (!power || u.GetPower() >= u.GetPowerMax() || GetPlayer(player_id).credits <= threshold) return false;
    *power = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(*power) + gain, 0, kMaxPower));
    AddPlayerCredits(player_id, -price);
    return true;
}

// Returns true if at least one round was bought; with firstOnly it stops after the first module
// that received any.
bool CBuilding::Rearm(CUnit& u, bool firstOnly)
{
    CModule* slots = OccupantModules(u);
    if (!slots) return false;
    bool rearmed = false;
    for (int m = 0; m < kModuleSlots; ++m) {
        CModule& mod = slots[m];
        // The price is tested before AddCount, so a round is never loaded unpaid, and a module
        // that accepts no more costs nothing. At price 20, 100 credits buy up to four rounds,
        // since the last 20 do not exceed the price.
        while (mod.GetReloadCost() < GetPlayer(player_id).credits && mod.AddCount()) {
            AddPlayerCredits(player_id, -mod.GetReloadCost());
            rearmed = true;
            // A module with dearer rounds gets one per call, so filling it takes several service
            // steps.
            if (mod.GetReloadCost() > kSingleRoundPrice) break;
        }
        if (rearmed && firstOnly) break;
    }
    return rearmed;
}

// Returns true on the step that completes the building, so the caller can tell when to start its
// normal work.
bool CBuilding::BuildStep(int gain)
{
    const int h = health_curr + gain;
    if (h < health_max) {
        health_curr = static_cast<uint8_t>(h);
        return false;
    }
    health_curr = health_max;
    SetUnderConstruction(0);
    return true;
}

void CBuilding::PlayServiceSound(int sound)
{
    if (sound < 0 || !IsLocal(player_id)) return;
    ModuleServices& s = GetModuleServices();
    const MapPoint sp = s.MapToScreen(pos.x, pos.y);
    // The distance from the middle of a 640 by 480 screen, scaled so that each edge is 250 away: x
    // = 320 gives 0 and x = 640 gives 250. That edge lowers the volume from -1000 to -1250 and
    // makes the last argument 1250; the left edge makes it -1250.
    const int dx = (500 * sp.x - 160000) / 640;
    const int dy = (500 * sp.y - 120000) / 480;
    s.PlaySound(sound, kDefaultSound, -1000 - std::abs(dx) - std::abs(dy), kDefaultSound, 5 * dx);
}

// Source and target are the same point, so the blast stays where the building stood. It carries 5
// points in each of the first three damage kinds and names this building as its owner.
void CBuilding::LaunchDestructionBlast(int art, int radius)
{
    EffectLaunch e;
    e.sourceX = e.targetX = pos.x;
    e.sourceY = e.targetY = pos.y;
    e.kind = 5;
    e.art = art;
    e.owner = id;
    e.flags = 16;
    e.sound = 33;
    e.radius = radius;
    e.life = 2500;
    e.damage[0] = e.damage[1] = e.damage[2] = 5;
    GetModuleServices().LaunchEffect(e);
}
