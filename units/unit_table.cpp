#include "units/unit_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "battlefield/battle_clock.h"
#include "battlefield/move_cost.h"
#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "units/player.h"
#include "units/unit_hooks.h"

UnitTable g_unitTable;

namespace {

constexpr uint32_t kKillAllDamage = 0xFAFAFAFAu;  // 250 of each damage kind
constexpr int kKillAllHits = 256;
constexpr int kDocumentShroud = 0x10;
constexpr int kDocumentFog = 0x20;
constexpr int kComputerController = 2;
constexpr int kScanDrawRange = 3;  // a unit scans on a draw of 1 in 0..2
constexpr int kScanDraw = 1;

// What the grid asks of a unit to choose its occupancy plane.
MapUnitMotion UnitMotionForMap(int unitId)
{
    const CUnit* u = g_unitTable.GetUnit(unitId);
    return MapUnitMotion{u->GetMoveMode(), u->GetSpeed()};
}

}  // namespace

UnitTable::UnitTable()
{
    m_units[0] = new CUnit;
    SetMapUnitMotionProvider(&UnitMotionForMap);
}

UnitTable::~UnitTable()
{
    SetMapUnitMotionProvider(nullptr);
    for (CUnit*& u : m_units) {
        delete u;
        u = nullptr;
    }
}

// ---------------------------------------------------------------- lookup and entries

CUnit* UnitTable::GetUnit(int id) const
{
    if (id < 0) id = 0;
    if (id > m_highestId) id = m_highestId;
    CUnit* u = m_units[id];
    return u ? u : m_units[0];
}

int UnitTable::FreeIdForPlayer(int p) const
{
    const int players = std::clamp(GetUnitHooks().PlayerCount(), 1, 8);
    if (p <= 0 || p > players) return 0;
    const int block = kSlots / players;
    const int last = std::min(p * block, kLastBlockId);
    for (int id = (p - 1) * block + 1; id <= last; ++id)
        if (!m_units[id]) return id;
    return 0;
}

int UnitTable::AddUnit(CUnit* unit)
{
    if (!unit) return 0;
    const int id = FreeIdForPlayer(unit->player_id);
    if (id == 0) {
        delete unit;
        return 0;
    }
    m_units[id] = unit;
    unit->id = id;
    unit->last_time = EffectGameTime();
    m_highestId = std::max(m_highestId, id);
    return id;
}

namespace {

// Pixel coordinates no battlefield comes near; anything beyond is damage.
constexpr float kMaxExactPosition = 1 << 20;

bool ExactPositionIsSound(const MapPointF& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kMaxExactPosition &&
           std::fabs(p.y) <= kMaxExactPosition;
}

// The same bound for the stored pixel position (off the map is x = -1,
// carried x = -2 with the carrier's id).
bool PositionIsSound(const MapPoint& p)
{
    return std::llabs(static_cast<long long>(p.x)) <= (1 << 20) && std::llabs(static_cast<long long>(p.y)) <= (1 << 20);
}

}  // namespace

bool UnitTable::TakeSlot(int id, CUnit* unit)
{
    // The positions are checked before anything converts or snaps them.
    if (id < 1 || id >= kSlots || !unit || !ExactPositionIsSound(unit->fpos) || !PositionIsSound(unit->pos)) {
        delete unit;
        return false;
    }
    RemoveUnit(id);
    m_units[id] = unit;
    unit->id = id;
    if (id > m_highestId) m_highestId = id;
    return true;
}

int UnitTable::PutUnitAt(int id, CUnit* unit)
{
    if (!TakeSlot(id, unit)) return 0;
    if (unit->pos.x >= 0) {
        const MapPoint p = unit->ResolvePoint(unit->pos.x, unit->pos.y);
        const MapPointF exact = unit->fpos;
        // Placing a vehicle measures the ground's speed factor afresh; a
        // unit put back keeps the one it was stored with.
        const uint8_t storedRate = unit->move_rate;
        // A stored position off this battlefield: the unit is taken off it
        // rather than kept at a point the grid knows nothing of.
        if (!unit->SetPos(p.x, p.y)) {
            unit->pos = unit->cell = MapPoint{-1, 0};
            unit->fpos = MapPointF{};
        } else {
            // A unit put back stands exactly where it was stored, also one
            // whose class snaps a new place (a vehicle between two cells).
            if (unit->pos.x != p.x || unit->pos.y != p.y) {
                if (!unit->IsAboard()) g_map.RemoveUnitRect(unit->FootprintRect(), id);
                unit->pos = p;
                unit->cell = unit->PixelToCell(p.x, p.y);
                if (!unit->IsAboard()) g_map.PlaceUnitRect(unit->FootprintRect(), id);
            }
            if (static_cast<int>(exact.x) == p.x && static_cast<int>(exact.y) == p.y) unit->fpos = exact;
            unit->move_rate = storedRate;
        }
    }
    return m_highestId;
}

void UnitTable::MatchMapPlanes()
{
    // Only a unit carried aboard stands at another unit (x = -2): a
    // passenger at its vehicle, a delivery at its truck, which stands where
    // the reference leads.  Any other such reference is a damaged position.
    for (int id = 1; id <= m_highestId; ++id) {
        CUnit* u = m_units[id];
        if (u && u->pos.x == -2 && !(u->IsAboard() && u->ResolvePoint(-2, u->pos.y).x >= 0)) {
            u->pos = u->cell = MapPoint{-1, 0};
            u->fpos = MapPointF{};
        }
    }
    auto standsOn = [this](int id, int x, int y) {
        const CUnit* u = id >= 1 && id < kSlots ? m_units[id] : nullptr;
        if (!u || u->pos.x < 0 || u->IsAboard()) return false;
        const MapRect c = g_map.ToCellRect(u->FootprintRect());
        return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
    };
    for (int x = 0; x < kMapMaxCells; ++x)
        for (int y = 0; y < kMapMaxCells; ++y) {
            const int i = MapIndex(x, y);
            if (g_map.m_groundUnits[i] && !standsOn(g_map.m_groundUnits[i], x, y)) g_map.m_groundUnits[i] = 0;
            if (g_map.m_airUnits[i] && !standsOn(g_map.m_airUnits[i], x, y)) g_map.m_airUnits[i] = 0;
        }
}

int UnitTable::RestoreUnitAt(int id, CUnit* unit)
{
    if (!TakeSlot(id, unit)) return 0;
    const MapPoint p = unit->pos.x >= 0 ? unit->ResolvePoint(unit->pos.x, unit->pos.y) : MapPoint{-1, 0};
    if (p.x >= 0 && (p.y < 0 || p.x >= g_map.GetWidth() * kCellPixels || p.y >= g_map.GetHeight() * kCellPixels)) {
        unit->pos = unit->cell = MapPoint{-1, 0};
        unit->fpos = MapPointF{};
    }
    return m_highestId;
}

int UnitTable::RemoveUnit(int id)
{
    if (id < 1 || id >= kSlots || !m_units[id]) return 0;
    CUnit* u = m_units[id];
    if (!u->IsAboard() && u->pos.x >= 0) {
        u->pos = u->ResolvePoint(u->pos.x, u->pos.y);
        u->Invalidate();
        g_map.RemoveUnitRect(u->FootprintRect(), id);
    }
    // No cell names a unit that is gone, wherever it stood: cargo stands on
    // its carrier's cell, and a footprint no class gives (from a stored
    // record) leaves cells behind as the unit moves.
    g_map.ForgetUnit(id);
    delete u;
    m_units[id] = nullptr;
    while (m_highestId > 0 && !m_units[m_highestId]) --m_highestId;
    return 1;
}

int UnitTable::KillUnit(int id)
{
    if (!GetSlot(id)) return 0;
    UnitHooks& hooks = GetUnitHooks();
    const int local = hooks.LocalPlayer();
    if (hooks.CurrentUnit(local) == id) {
        hooks.SetCurrentUnit(local, 0);
        hooks.RefreshPanel();
    }
    return RemoveUnit(id);
}

void UnitTable::ClearAll()
{
    for (int id = 1; id < kSlots; ++id) RemoveUnit(id);
    m_highestId = 0;
    delete m_units[0];
    m_units[0] = new CUnit;
}

void UnitTable::KillAllOfPlayer(int player)
{
    for (int id = 1; id <= m_highestId; ++id) {
        CUnit* u = m_units[id];
        if (!u || u->player_id != player || u->health_curr == 0) continue;
        for (int hit = 0; hit < kKillAllHits && m_units[id] == u && u->health_curr > 0; ++hit)
            u->TakeDamage(kKillAllDamage, 0);
        if (m_units[id] == u && u->health_curr > 0) KillUnit(id);
    }
}

// ---------------------------------------------------------------- passes

void UnitTable::UpdateAll(int now)
{
    for (int id = 1; id <= m_highestId; ++id) {
        CUnit* u = m_units[id];
        if (!u) continue;
        const int keep = u->Update(now);
        // The update may have removed or replaced the unit itself.
        if (!keep && m_units[id] == u) KillUnit(id);
    }
}

void UnitTable::TurnPass()
{
    const RandomSeedGuard keepSequence;
    const int flags = GetUnitHooks().DocumentFlags();
    RefreshVisibility(flags);
    RandomTargetScan();
}

namespace {

// A building that becomes visible to a player puts its footprint into the
// ground plane again and sets off the items under it.  That changes nothing
// when the footprint holds its id and no item that acts (a building sets off
// the items under it at every step anyway); the others are unsettled, and
// a sight circle that may reveal one is taken cell by cell.  False when a
// building flies: no sight pass then.  `buildings` tells the buildings by id.
bool FindUnsettledBuildings(const CUnit* const* units, int highestId, const bool* buildings,
                            std::vector<int>* unsettled)
{
    for (int id = 1; id <= highestId; ++id) {
        const CUnit* u = units[id];
        if (!u || u->pos.x < 0 || u->IsAboard() || !buildings[id]) continue;
        if (u->IsAirborne()) return false;
        const MapRect c = g_map.ToCellRect(u->FootprintRect());
        bool settled = true;
        for (int x = c.left; x <= c.right && settled; ++x)
            for (int y = c.top; y <= c.bottom && settled; ++y) {
                const int i = MapIndex(x, y);
                const int item = g_map.m_items[i];
                settled = g_map.m_groundUnits[i] == id && (item == 0 || g_terrainSet.m_items[item].Kind() == 0);
            }
        if (!settled) unsettled->push_back(id);
    }
    return true;
}

}  // namespace

void UnitTable::RefreshVisibility(int documentFlags)
{
    const bool fog = (documentFlags & kDocumentFog) != 0;
    // Which units are buildings, asked once for both loops below.
    bool buildings[kSlots] = {};
    if (fog || (documentFlags & kDocumentShroud))
        for (int id = 1; id <= m_highestId; ++id)
            buildings[id] = m_units[id] && IsUnitOfKind(m_units[id], UnitKind::Building);
    if (fog) {
        // Every cell goes back into the fog below, with the sight pass when
        // there is one (hiding a unit only asks for its picture to be drawn
        // again, whatever the fog).
        for (int id = 1; id <= m_highestId; ++id) {
            CUnit* u = m_units[id];
            if (u && u->IsVisibleToAny() && !(u->flags & UNIT_KEPT_VISIBLE) && u->move_mode != MOVE_NONE &&
                !buildings[id])
                u->HideFromAll();
        }
    } else if (!(documentFlags & kDocumentShroud)) {
        for (int id = 1; id <= m_highestId; ++id) {
            CUnit* u = m_units[id];
            if (!u || u->IsAboard()) continue;
            if (CellLowEffectFlags(u->cell.x, u->cell.y) & kEffectConcealsFlag)
                u->HideFromAll();
            else
                u->RevealToAll();
        }
        return;
    }
    const int local = GetUnitHooks().LocalPlayer();
    // Nothing moves while the circles are taken.
    std::vector<int> unsettled;
    const bool sightPass = FindUnsettledBuildings(m_units, m_highestId, buildings, &unsettled);
    if (sightPass)
        g_map.BeginSightPass(unsettled, fog);
    else if (fog)
        g_map.FogAgain();
    for (int id = 1; id <= m_highestId; ++id) {
        CUnit* u = m_units[id];
        // Units not on the map have no place to look from.
        if (!u || u->IsAboard() || u->cell.x < 0) continue;
        if (u->player_id == local)
            g_map.RevealCircle(u->cell.x, u->cell.y, u->GetViewRange(), id);
        else
            g_map.SpotUnitsInCircle(u->cell.x, u->cell.y, u->GetViewRange(), id);
    }
    if (sightPass) g_map.EndSightPass();
    g_map.UpdateShroudEdges();
}

void UnitTable::RandomTargetScan()
{
    const UnitHooks& hooks = GetUnitHooks();
    for (int id = 1; id <= m_highestId; ++id) {
        CUnit* u = m_units[id];
        if (!u) continue;
        if (RandomInt(kScanDrawRange) != kScanDraw) continue;
        if (IsUnitOfKind(u, UnitKind::Building) || u->IsAttacking() ||
            (u->IsMoving() && u->GetReaction() != REACT_PATROL) || u->GetReaction() == REACT_SCOUT || !u->HasWeapon())
            continue;
        if (hooks.Controller(u->player_id) < kComputerController)
            u->ScanForTarget();
        else
            u->ScanForTarget2();
    }
}

// ---------------------------------------------------------------- counts

int UnitTable::CountLiveUnits(int player) const
{
    int n = 0;
    for (int id = 1; id <= m_highestId; ++id) {
        const CUnit* u = m_units[id];
        if (u && u->player_id == player && u->health_curr > 0) ++n;
    }
    return n;
}

int UnitTable::CountByKind(int player, int* vehicles, int* selectedVehicles, int* warriors, int* selectedWarriors,
                           int* buildings, int* income) const
{
    int n = 0, v = 0, sv = 0, w = 0, sw = 0, b = 0, money = 0;
    const UnitHooks& hooks = GetUnitHooks();
    for (int id = 1; id <= m_highestId; ++id) {
        const CUnit* u = m_units[id];
        if (!u || u->health_curr == 0 || (player != 0 && u->player_id != player)) continue;
        ++n;
        if (IsUnitOfKind(u, UnitKind::Vehicle)) {
            ++v;
            if (u->IsSelected()) ++sv;
        } else if (IsUnitOfKind(u, UnitKind::Warrior)) {
            ++w;
            if (u->IsSelected()) ++sw;
        } else if (IsUnitOfKind(u, UnitKind::Building)) {
            ++b;
            money += hooks.BuildingIncome(id);
        }
    }
    for (auto [out, value] : {std::pair{vehicles, v}, std::pair{selectedVehicles, sv}, std::pair{warriors, w},
                              std::pair{selectedWarriors, sw}, std::pair{buildings, b}, std::pair{income, money}})
        if (out) *out = value;
    return n;
}

int UnitTable::CountEnemyUnits(int player, int* buildings, int* heroes) const
{
    int n = 0, b = 0, h = 0;
    for (int id = 1; id <= m_highestId; ++id) {
        const CUnit* u = m_units[id];
        if (!u || u->health_curr == 0 || u->player_id == player || GetPlayer(u->player_id).IsAlliedWith(player))
            continue;
        ++n;
        if (IsUnitOfKind(u, UnitKind::Building)) ++b;
        if (u->IsHero()) ++h;
    }
    if (buildings) *buildings = b;
    if (heroes) *heroes = h;
    return n;
}

void TestConversionVictory(int player, const CUnit& converted)
{
    UnitHooks& hooks = GetUnitHooks();
    const uint32_t goals = hooks.GoalFlags(player);
    if (!(goals & (kPlayerGoalUnits | kPlayerGoalBuildings | kPlayerGoalHeroes))) return;
    int buildings = 0, heroes = 0;
    const int enemies = g_unitTable.CountEnemyUnits(player, &buildings, &heroes);
    if (((goals & kPlayerGoalUnits) && enemies == 0) ||
        ((goals & kPlayerGoalBuildings) && buildings == 0 && IsUnitOfKind(&converted, UnitKind::Building)) ||
        ((goals & kPlayerGoalHeroes) && heroes == 0 && converted.IsHero()))
        hooks.SetGoalFlags(player, goals | kPlayerGoalReached);
}

int UnitTable::FindPlayerHQ(int player)
{
    UnitHooks& hooks = GetUnitHooks();
    const MapPoint base = hooks.BasePosition(player);
    const CUnit* found = nullptr;
    for (int id = 1; id <= m_highestId; ++id) {
        const CUnit* u = m_units[id];
        if (!u || u->player_id != player || !u->IsHQ() || u->pos.x < 0) continue;
        if (u->pos.x == base.x && u->pos.y == base.y) return 1;
        found = u;
    }
    if (!found) return 0;
    // The tribe byte comes from a file or a peer: a faction is 0..6.
    hooks.MoveBase(player, found->pos, std::clamp<int>(found->clan_id, 0, kMaxClan));
    hooks.RefreshPanel();
    return 1;
}

// ---------------------------------------------------------------- selection, marks, groups

void UnitTable::SelectAllOfPlayer(int flag, int player)
{
    for (int id = 1; id <= m_highestId; ++id)
        if (CUnit* u = m_units[id]; u && u->player_id == player) u->Select(flag);
}

void UnitTable::ClearMarks()
{
    for (int id = 1; id < kSlots; ++id)
        if (CUnit* u = m_units[id]) u->flags &= ~static_cast<uint32_t>(UNIT_DRAWN);
}

void UnitTable::RevealAllToLocal()
{
    const int local = GetUnitHooks().LocalPlayer();
    for (int id = 1; id < kSlots; ++id)
        if (CUnit* u = m_units[id]) u->RevealTo(local);
}

void UnitTable::HideAllFromLocal()
{
    const int local = GetUnitHooks().LocalPlayer();
    for (int id = 1; id < kSlots; ++id)
        if (CUnit* u = m_units[id]) u->HideFrom(local);
}

void UnitTable::AssignGroup(int g)
{
    const int local = GetUnitHooks().LocalPlayer();
    for (int id = 1; id <= m_highestId; ++id) {
        CUnit* u = m_units[id];
        if (!u || u->player_id != local) continue;
        if (u->IsSelected())
            u->SetGroup(g);
        else if (u->GetGroup() == g)
            u->SetGroup(0);
    }
}

void UnitTable::SelectGroup(int g)
{
    UnitHooks& hooks = GetUnitHooks();
    const int local = hooks.LocalPlayer();
    for (int id = 1; id <= m_highestId; ++id) {
        CUnit* u = m_units[id];
        if (!u || u->player_id != local) continue;
        if (u->GetGroup() == g) {
            u->Select(1);
            hooks.SetCurrentUnit(local, id);
        } else if (u->IsSelected()) {
            u->Select(0);
        }
    }
}
