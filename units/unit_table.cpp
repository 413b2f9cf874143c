#include "units/unit_table.h"

#include "units/player.h"

UnitTable g_unitTable;

namespace {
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

CUnit* UnitTable::GetUnit(int id) const
{
    if (id < 0) id = 0;
    if (id > m_highestId) id = m_highestId;
    CUnit* u = m_units[id];
    return u ? u : m_units[0];
}

int UnitTable::PutUnitAt(int id, CUnit* unit)
{
    if (id < 1 || id >= kSlots || !unit) {
        delete unit;
        return 0;
    }
    RemoveUnit(id);
    m_units[id] = unit;
    unit->id = id;
    if (id > m_highestId) m_highestId = id;
    if (unit->pos.x >= 0) {
        const MapPoint p = unit->ResolvePoint(unit->pos.x, unit->pos.y);
        // A stored position off this battlefield: the unit is taken off it
        // rather than kept at a point the grid knows nothing of.
        if (!unit->SetPos(p.x, p.y)) {
            unit->pos = unit->cell = MapPoint{-1, 0};
            unit->fpos = MapPointF{};
        }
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
    delete u;
    m_units[id] = nullptr;
    while (m_highestId > 0 && !m_units[m_highestId]) --m_highestId;
    return 1;
}

void UnitTable::ClearAll()
{
    for (int id = 1; id < kSlots; ++id) RemoveUnit(id);
    m_highestId = 0;
}

int UnitTable::CountLiveUnits(int player) const
{
    int n = 0;
    for (int id = 1; id <= m_highestId; ++id) {
        const CUnit* u = m_units[id];
        if (u && u->player_id == player && u->health_curr > 0) ++n;
    }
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
        if (IsUnitOfClass(u, "CBuilding")) ++b;
        if (u->IsHero()) ++h;
    }
    if (buildings) *buildings = b;
    if (heroes) *heroes = h;
    return n;
}
