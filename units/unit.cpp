#include "units/unit.h"

#include <climits>
#include <cstring>

#include "engine/gamemath.h"
#include "units/unit_table.h"

IMPLEMENT_SERIAL(CUnit, CObject, 0)

void CUnit::Reset()
{
    pos = MapPoint{-1, 0};
    dest = MapPoint{-1, 0};
    cell = MapPoint{-1, 0};
    flags = 0;
    player_id = 0;
    health_curr = 0;
    footprint = 0;
    move_mode = MOVE_NONE;
    view_range = 0;
    reroute_count = 0;
    last_time = 0;
    delay_word = 0;
}

void CUnit::TakeDamage(uint32_t damage, int attacker)
{
    (void)attacker;
    if (health_curr == 0) return;
    const int sum = static_cast<int>(damage & 0xFF) + static_cast<int>((damage >> 8) & 0xFF) +
                    static_cast<int>((damage >> 16) & 0xFF) + static_cast<int>(damage >> 24);
    if (sum < health_curr) {
        health_curr = static_cast<uint8_t>(health_curr - sum);
        return;
    }
    health_curr = 0;
    RandomNext();
}

void CUnit::SetDelay(int on, int ms)
{
    if (on) {
        flags |= UNIT_DELAYED;
        last_time += ms;
    } else {
        flags &= ~static_cast<uint32_t>(UNIT_DELAYED);
    }
    Invalidate();
}

MapPoint CUnit::PixelToCell(int x, int y) const
{
    auto clampCell = [](int v, int size) {
        v >>= kCellShift;
        if (v > size - 1) v = size - 1;
        return v < 0 ? 0 : v;
    };
    return MapPoint{clampCell(x, g_map.GetWidth()), clampCell(y, g_map.GetHeight())};
}

MapPoint CUnit::ResolvePoint(int x, int y) const
{
    if (x == -1) return MapPoint{-1, 0};
    if (x == -2) {
        MapPoint p{-1, 0};
        if (IsLiveUnit(-2, y)) {
            p = g_unitTable.GetUnit(y)->pos;
            if (p.x == -2) p = IsLiveUnit(-2, p.y) ? g_unitTable.GetUnit(p.y)->pos : MapPoint{-1, 0};
        }
        x = p.x;
        y = p.y;
        if (x < 0) return p;
    }
    if (x >= 0 && y < 0) y = (y == INT_MIN) ? INT_MAX : -y;
    return MapPoint{x, y};
}

int CUnit::SetPos(int x, int y)
{
    const MapPoint r = ResolvePoint(x, y);
    if (r.x != -1 && (r.x < 0 || r.x >= g_map.GetWidth() * kCellPixels || r.y < 0 ||
                      r.y >= g_map.GetHeight() * kCellPixels))
        return 0;
    if (pos.x >= 0) {
        pos = ResolvePoint(pos.x, pos.y);
        Invalidate();
        g_map.RemoveUnitRect(FootprintRect(), id);
    }
    pos = r;
    cell = PixelToCell(r.x, r.y);
    if (r.x < 0 || IsAboard()) return 1;
    g_map.PlaceUnitRect(FootprintRect(), id);
    Invalidate();
    return 1;
}

int CUnit::AddWaypoint(int, int)
{
    return 0;
}

int CUnit::IsMoving() const
{
    return dest.x != -1 && move_mode != MOVE_NONE && !IsDelayed();
}

int IsLiveUnit(int x, int y)
{
    if (x != -2 || y < 1 || y >= UnitTable::kSlots) return 0;
    const CUnit* u = g_unitTable.GetUnit(y);
    return (u->id == y && u->health_curr > 0) ? y : 0;
}

bool IsUnitOfClass(const CUnit* unit, const char* className)
{
    if (!unit) return false;
    for (const CRuntimeClass* c = unit->GetRuntimeClass(); c; c = c->m_pBaseClass)
        if (c->m_lpszClassName && std::strcmp(c->m_lpszClassName, className) == 0) return true;
    return false;
}
