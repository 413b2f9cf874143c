// Shared set-up of the unit tests: a recording stand-in for the battle
// document, players, network and panel; a unit that records the cells its
// scans test; the game clock; and pictures of visited cells.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/ascii_map.h"
#include "effects/effect.h"
#include "engine/gamemath.h"
#include "units/player.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"

// What the units asked of the world around them.
struct RecordingHooks : UnitHooks {
    int playerCount = 8;
    int documentFlags = 0;
    int localPlayer = 0;
    bool network = false;
    std::map<int, int> controllers;
    std::map<int, int> factions;
    std::map<int, uint32_t> goals;
    std::map<int, int> currentUnits;

    std::vector<std::pair<int, int>> battleEnds;        // (now, ms)
    std::vector<std::pair<int, int>> controllerChanges;  // (player, type)
    std::vector<std::pair<int, uint32_t>> goalChanges;   // (player, flags)
    int panelRefreshes = 0;
    std::vector<std::pair<int, int>> selectsSent;       // (unit, on)

    int PlayerCount() const override { return playerCount; }
    int DocumentFlags() const override { return documentFlags; }
    void EndBattleAfter(int now, int ms) override { battleEnds.emplace_back(now, ms); }
    bool IsNetworkGame() const override { return network; }
    int LocalPlayer() const override { return localPlayer; }
    int Controller(int p) const override { return Lookup(controllers, p); }
    void SetController(int p, int type) override
    {
        controllerChanges.emplace_back(p, type);
        controllers[p] = type;
    }
    int Faction(int p) const override { return Lookup(factions, p); }
    uint32_t GoalFlags(int p) const override { return Lookup(goals, p); }
    void SetGoalFlags(int p, uint32_t f) override
    {
        goalChanges.emplace_back(p, f);
        goals[p] = f;
    }
    int CurrentUnit(int p) const override { return Lookup(currentUnits, p); }
    void SetCurrentUnit(int p, int id) override { currentUnits[p] = id; }
    void RefreshPanel() override { ++panelRefreshes; }
    bool SendSelect(int id, int on) override
    {
        selectsSent.emplace_back(id, on);
        return true;
    }

    template <typename M>
    static typename M::mapped_type Lookup(const M& m, int key)
    {
        auto it = m.find(key);
        return it == m.end() ? typename M::mapped_type{} : it->second;
    }
};

// A class named "CBuilding" for tests (not the building class itself).
inline const CRuntimeClass kTestBuildingClass = {"CBuilding", (int)sizeof(TestUnit), 0, nullptr, RUNTIME_CLASS(CUnit)};

// A unit that records the cells its scans test and the moves it queues; its
// cell tests can be switched to recording only.
class ProbeUnit : public TestUnit {
public:
    explicit ProbeUnit(const CRuntimeClass* cls = nullptr) : TestUnit(cls) {}
    bool recordOnly = false;
    int weaponRange = 0;
    std::vector<MapPoint> tested;
    std::vector<MapPoint> queued;

    int AttackAtCell(int cx, int cy) override
    {
        if (recordOnly) {
            tested.push_back(MapPoint{cx, cy});
            return 0;
        }
        return TestUnit::AttackAtCell(cx, cy);
    }
    int CanOccupy(int x, int y) const override
    {
        if (recordOnly) {
            const_cast<ProbeUnit*>(this)->tested.push_back(MapPoint{x / 32, y / 32});
            return 0;
        }
        return TestUnit::CanOccupy(x, y);
    }
    int QueueMove(int x, int y) override
    {
        queued.push_back(MapPoint{x, y});
        return 1;
    }
    int GetWeaponRange() const override { return weaponRange; }
};

inline ProbeUnit* PlaceProbe(const TestUnitDesc& desc) { return PlaceTestUnitOf<ProbeUnit>(desc); }

// The picture of a width x height field with the i-th first visited cell
// drawn as the i-th letter ('a'...), 'U' at `self`, '.' elsewhere.
inline std::string VisitOrderPicture(int width, int height, const std::vector<MapPoint>& cells, MapPoint self)
{
    std::vector<std::string> rows(height, std::string(width, '.'));
    char next = 'a';
    for (const MapPoint& c : cells) {
        if (c.x < 0 || c.y < 0 || c.x >= width || c.y >= height) continue;
        char& ch = rows[c.y][c.x];
        if (ch == '.') ch = next++;
    }
    if (self.x >= 0) rows[self.y][self.x] = 'U';
    return JoinRows(rows);
}

// The number of times each cell was visited ('.' for none).
inline std::string VisitCountPicture(int width, int height, const std::vector<MapPoint>& cells)
{
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (const MapPoint& c : cells) {
        char& ch = rows[c.y][c.x];
        ch = ch == '.' ? '1' : static_cast<char>(ch + 1);
    }
    return JoinRows(rows);
}

inline bool operator==(const MapPoint& a, const MapPoint& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& os, const MapPoint& p)
{
    return os << "(" << p.x << ", " << p.y << ")";
}

// The shared generator one step on from seed, as the game defines it.
inline uint32_t NextSeed(uint32_t seed) { return (seed * 3877u + 29573u) & 0xFFFFFu; }

// An open battlefield of 8 x 6 cells.
constexpr char kOpen8x6[] = R"(
    ........
    ........
    ........
    ........
    ........
    ........
)";

class UnitFixture : public ::testing::Test {
protected:
    static inline int s_clock = 0;
    RecordingHooks hooks;

    void SetUp() override
    {
        s_clock = 0;
        SetEffectClockProvider([] { return EffectClock{s_clock, 0.001f}; });
        SetUnitHooks(&hooks);
        for (CPlayer& p : g_playerTable) p.alliance_mask = 0;
        g_archiveVersion = 1;
    }
    void TearDown() override
    {
        g_unitTable.ClearAll();
        SetUnitHooks(nullptr);
        SetEffectClockProvider(nullptr);
        for (CPlayer& p : g_playerTable) p.alliance_mask = 0;
        g_archiveVersion = 1;
    }
    static void Ally(int a, int b)
    {
        g_playerTable[a].alliance_mask |= 1u << b;
        g_playerTable[b].alliance_mask |= 1u << a;
    }
};
