// Shared set-up of the effect tests: a 40 x 30 battlefield, an empty unit
// table and effect list, a game clock the test moves, a 5-6-5 screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effect.h"
#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/archive.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "units/unit.h"
#include "units/unit_table.h"

inline EffectClock g_testClock;
inline EffectClock TestClock() { return g_testClock; }

class EffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        g_archiveVersion = 1;
        g_testClock = EffectClock{1000, 0.001f};
        SetEffectClockProvider(&TestClock);
        g_terrainSet.Reset();
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_map.m_width = 40;
        g_map.m_height = 30;
        g_effectList.Reset();
        g_randomSeed = 21;
    }
    void TearDown() override
    {
        g_effectList.Reset();
        g_unitTable.ClearAll();
        g_map.ClearPlanes();
        g_terrainSet.Reset();
        SetEffectClockProvider(nullptr);
        g_archiveVersion = 1;
    }

    static void SetNow(int t) { g_testClock.gameTime = t; }

    // A live ground unit standing at (x, y) in pixels.
    static CUnit* AddUnit(int id, int x, int y, int player = 1, uint32_t flags = 0)
    {
        auto* u = new CUnit;
        u->health_curr = 100;
        u->footprint = 4;
        u->move_mode = MOVE_FOOT;
        u->player_id = static_cast<uint8_t>(player);
        u->flags = flags;
        u->pos = MapPoint{x, y};
        g_unitTable.PutUnitAt(id, u);
        return u;
    }

    // An effect at (x, y) that has started, with the given radius.
    static CEffect* PlacedEffect(int x, int y, int radius = 4)
    {
        auto* e = new CEffect;
        e->radius = static_cast<uint8_t>(radius);
        e->start_time = e->step_time = g_testClock.gameTime - 20;
        e->x = x;
        e->y = y;
        e->fx = static_cast<float>(x);
        e->fy = static_cast<float>(y);
        return e;
    }

    // Every id in either effect plane names a live effect whose square
    // covers that cell.  Returns a description of the first violation.
    static std::string CheckPlanes()
    {
        for (int cx = 0; cx < kMapMaxCells; ++cx) {
            for (int cy = 0; cy < kMapMaxCells; ++cy) {
                const int ids[2] = {g_map.GetLowEffect(cx, cy), g_map.GetHighEffect(cx, cy)};
                for (int id : ids) {
                    if (id == 0) continue;
                    const CEffect* e = g_effectList.Find(id);
                    std::string where = "cell " + std::to_string(cx) + "," + std::to_string(cy) +
                                        " id " + std::to_string(id);
                    if (!e) return where + ": no effect";
                    if (e->id != id) return where + ": effect has id " + std::to_string(e->id);
                    // A bound effect is entered around where it last saw its
                    // carrier (fx, fy); the carrier may since have died.
                    const MapRect c = g_map.ToCellRect(
                        e->x == -2 ? e->SquareAt(static_cast<int>(e->fx), static_cast<int>(e->fy))
                                   : e->Square());
                    if (cx < c.left || cx > c.right || cy < c.top || cy > c.bottom)
                        return where + ": outside its square (position " + std::to_string(e->x) + "," +
                               std::to_string(e->y) + " radius " + std::to_string(e->radius) + ")";
                }
            }
        }
        return "";
    }
};
