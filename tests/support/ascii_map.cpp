/*
 * Turns a picture made of characters into the global terrain set and map, and draws routes back
 * onto that picture as text. Loading overwrites the terrain infos and tile assignments, empties
 * the unit table and clears the map planes before it fills the cells, so units have to be placed
 * after it. Drawing a route reads only the rows kept in the returned map, not the globals.
 */
#include "ascii_map.h"

#include <gtest/gtest.h>

#include "battlefield/terrain_set.h"
#include "units/unit_table.h"

const CRuntimeClass kTestWarriorClass = {"CWarrior", (int)sizeof(TestUnit), 0, nullptr, RUNTIME_CLASS(CUnit), nullptr};
const CRuntimeClass kTestVehicleClass = {"CVehicle", (int)sizeof(TestUnit), 0, nullptr, RUNTIME_CLASS(CUnit), nullptr};

namespace {

enum { INFO_NONE, INFO_GROUND, INFO_WALL, INFO_WATER, INFO_HIGH, INFO_TREE, INFO_ROUGH };

void SetInfo(int index, int cost, int flags)
{
    CTerrainInfo& info = g_terrainSet.m_infos[index];
    info.Reset();
    for (int m = 0; m < kMoveModeCount; ++m) info.m_cost[m] = static_cast<uint8_t>(cost);
    info.m_flags = flags;
}

// Writes the code and the one after it, so the tile constants must lie at least two apart or one
// kind would overwrite half of another.
void SetTile(int code, int info)
{
    g_terrainSet.m_tiles[code].m_info = static_cast<uint8_t>(info);
    g_terrainSet.m_tiles[code + 1].m_info = static_cast<uint8_t>(info);
}

void InstallTerrain()
{
    SetInfo(INFO_NONE, 0, 0);
    SetInfo(INFO_GROUND, 10, 0);
    SetInfo(INFO_WALL, 0, TERRAIN_BLOCKS_SIGHT);
    // Has to follow SetInfo, which resets the entry and gives all move modes the same cost.
    g_terrainSet.m_infos[INFO_WALL].m_cost[MOVE_FLIGHT] = 10;
    SetInfo(INFO_WATER, 0, 0);
    for (int m : {MOVE_HOVER, MOVE_FLIGHT, MOVE_MARINE, MOVE_SUBMARINE}) g_terrainSet.m_infos[INFO_WATER].m_cost[m] = 10;
    SetInfo(INFO_HIGH, 20, TERRAIN_HIGH_GROUND);
    SetInfo(INFO_TREE, 30, TERRAIN_BLOCKS_SIGHT);
    SetInfo(INFO_ROUGH, 40, 0);

    // Clears assignments left by an earlier terrain set, so a code not set below points to
    // INFO_NONE.
    for (CTerrainTile& t : g_terrainSet.m_tiles) t.m_info = INFO_NONE;
    for (CTerrainItemTile& i : g_terrainSet.m_items) i.m_info = INFO_NONE;
    SetTile(kAsciiGroundTile, INFO_GROUND);
    SetTile(kAsciiWaterTile, INFO_WATER);
    SetTile(kAsciiHighTile, INFO_HIGH);
    SetTile(kAsciiRoughTile, INFO_ROUGH);
    g_terrainSet.m_items[kAsciiWallItem].m_info = INFO_WALL;
    g_terrainSet.m_items[kAsciiTreeItem].m_info = INFO_TREE;
}

}  // namespace

// With a repeated letter the topmost, then leftmost cell wins; x is -1 when the letter is absent.
MapPoint AsciiMap::Find(char letter) const
{
    for (const Mark& m : marks)
        if (m.letter == letter) return m.cell;
    return MapPoint{-1, 0};
}

// Blanks are dropped, so a picture can be indented with the test's code. "\n  .#\n  S.\n" splits
// into "", ".#", "S.", "" and is trimmed to the two middle rows.
std::vector<std::string> PictureRows(std::string_view picture)
{
    std::vector<std::string> rows;
    std::string row;
    auto endRow = [&] {
        rows.push_back(row);
        row.clear();
    };
    for (char c : picture) {
        if (c == '\n')
            endRow();
        else if (c != ' ' && c != '\t' && c != '\r')
            row.push_back(c);
    }
    endRow();
    while (!rows.empty() && rows.front().empty()) rows.erase(rows.begin());
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string JoinRows(const std::vector<std::string>& rows)
{
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
}

AsciiMap LoadAsciiMap(std::string_view picture)
{
    AsciiMap map;
    map.rows = PictureRows(picture);
    map.height = static_cast<int>(map.rows.size());
    map.width = map.height ? static_cast<int>(map.rows[0].size()) : 0;
    for (const std::string& r : map.rows)
        EXPECT_EQ(static_cast<int>(r.size()), map.width) << "ragged picture row: " << r;
    EXPECT_TRUE(map.width <= kMapMaxCells && map.height <= kMapMaxCells);

    InstallTerrain();
    g_unitTable.ClearAll();
    g_map.ClearPlanes();
    g_map.m_width = map.width;
    g_map.m_height = map.height;
    for (int y = 0; y < map.height; ++y) {
        // The second bound keeps a row shorter than the first from being read past its end.
        for (int x = 0; x < map.width && x < static_cast<int>(map.rows[y].size()); ++x) {
            const char c = map.rows[y][x];
            const int i = MapIndex(x, y);
            // Ground goes under everything, so walls, trees, start, goal and letters stand on it;
            // only water, high and rough cells replace it.
            g_map.m_tiles[i] = kAsciiGroundTile;
            switch (c) {
            case '.': break;
            case '#': g_map.m_items[i] = kAsciiWallItem; break;
            case '~': g_map.m_tiles[i] = kAsciiWaterTile; break;
            case '^': g_map.m_tiles[i] = kAsciiHighTile; break;
            case 'T': g_map.m_items[i] = kAsciiTreeItem; break;
            case ',': g_map.m_tiles[i] = kAsciiRoughTile; break;
            case 'S': map.start = MapPoint{x, y}; break;
            case 'G': map.goal = MapPoint{x, y}; break;
            // S, G and T are taken above, so Find never returns them.
            default:
                EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << "unknown cell '" << c << "'";
                map.marks.push_back(AsciiMap::Mark{c, MapPoint{x, y}});
                break;
            }
        }
    }
    return map;
}

// Letters stay readable: a route over all of "S.#G" gives "S*!G".
std::string DrawRoute(const AsciiMap& map, const std::vector<MapPoint>& route)
{
    std::vector<std::string> rows = map.rows;
    for (const MapPoint& p : route) {
        if (p.y < 0 || p.y >= map.height || p.x < 0 || p.x >= map.width) continue;
        char& c = rows[p.y][p.x];
        if (c == '.' || c == ',' || c == '^' || c == '~') c = '*';
        else if (c == '#' || c == 'T') c = '!';  // a route through a wall or tree shows up loudly
    }
    return JoinRows(rows);
}

TestUnit* PlaceTestUnit(const TestUnitDesc& desc) { return PlaceTestUnitOf<TestUnit>(desc); }
