// Battlefields drawn as pictures, for movement and route tests.
//
// One character a cell, rows top to bottom; spaces and tabs are ignored and
// blank lines at either end dropped, so a picture can be indented inside a raw
// string.  Legend (costs per movement mode 0..9):
//   .  open ground            cost 10 in every mode
//   #  wall (terrain item)    cost 0 except flight (10); blocks sight
//   ~  water                  cost 0 on land; 10 for hover, flight, marine, submarine
//   ^  high ground            cost 20; high-ground flag
//   T  tree (terrain item)    cost 30; blocks sight
//   ,  rough ground           cost 40
//   S  start, G  goal         open ground, remembered
//   any other letter          open ground, remembered as a mark (units, probes)
// A route is drawn back into the picture with '*' on every cell between S
// and G, so expected routes are pictures too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "battlefield/map.h"
#include "engine/archive.h"
#include "units/unit.h"
#include "units/unit_table.h"

// Tile codes and item numbers the fixture lays.
constexpr int kAsciiGroundTile = 1;
constexpr int kAsciiWaterTile = 3;
constexpr int kAsciiHighTile = 5;
constexpr int kAsciiRoughTile = 7;
constexpr int kAsciiWallItem = 1;
constexpr int kAsciiTreeItem = 2;

struct AsciiMap {
    int width = 0;
    int height = 0;
    MapPoint start{-1, 0};
    MapPoint goal{-1, 0};
    std::vector<std::string> rows;  // the normalised picture
    struct Mark {
        char letter;
        MapPoint cell;
    };
    std::vector<Mark> marks;

    // The cell of the first mark with this letter; (-1, 0) when none.
    MapPoint Find(char letter) const;
};

// Splits a picture into its rows (spaces dropped, blank end lines removed).
std::vector<std::string> PictureRows(std::string_view picture);
std::string JoinRows(const std::vector<std::string>& rows);

// Installs the fixture's terrain infos, tiles and items in g_terrainSet,
// clears the grid and the unit table, and lays the picture into g_map.
AsciiMap LoadAsciiMap(std::string_view picture);

// The picture with '*' on every route cell other than S, G and marks.
std::string DrawRoute(const AsciiMap& map, const std::vector<MapPoint>& route);

// A unit for tests: its run-time class can be named after a unit class
// ("CWarrior", "CVehicle") without being that class, its speed is settable and
// it records the waypoints it is given.
class TestUnit : public CUnit {
public:
    explicit TestUnit(const CRuntimeClass* cls = nullptr) : m_class(cls) {}
    const CRuntimeClass* GetRuntimeClass() const override { return m_class ? m_class : CUnit::GetRuntimeClass(); }
    int AddWaypoint(int x, int y) override {
        waypoints.push_back(MapPoint{x, y});
        return 1;
    }
    float GetSpeed() const override { return speed; }

    std::vector<MapPoint> waypoints;
    float speed = 0.0f;

private:
    const CRuntimeClass* m_class;
};

extern const CRuntimeClass kTestWarriorClass;  // named "CWarrior", based on CUnit
extern const CRuntimeClass kTestVehicleClass;  // named "CVehicle", based on CUnit

struct TestUnitDesc {
    int id = 1;
    MapPoint cell{0, 0};
    int player = 1;
    int moveMode = MOVE_FOOT;
    int footprint = 0;
    const CRuntimeClass* cls = nullptr;  // null: a plain unit
    float speed = 0.0f;
};

// Creates a live unit centred on the cell, puts it in the unit table (which
// registers its footprint in the grid) and returns it.  The template makes a
// unit of a class derived from TestUnit.
template <typename T = TestUnit>
T* PlaceTestUnitOf(const TestUnitDesc& desc)
{
    auto* unit = new T(desc.cls);
    unit->player_id = static_cast<uint8_t>(desc.player);
    unit->move_mode = static_cast<uint8_t>(desc.moveMode);
    unit->footprint = static_cast<uint8_t>(desc.footprint);
    unit->health_curr = 10;
    unit->speed = desc.speed;
    unit->pos = MapPoint{desc.cell.x * kCellPixels + kCellPixels / 2, desc.cell.y * kCellPixels + kCellPixels / 2};
    g_unitTable.PutUnitAt(desc.id, unit);
    return unit;
}
TestUnit* PlaceTestUnit(const TestUnitDesc& desc);
