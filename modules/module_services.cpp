/*
 * Answers what module code asks about the world around it. Terrain, sound and file calls go
 * straight to the global map, terrain set, sound manager and platform, while the clock, effects,
 * unit queries, panel and directories are passed on to the object behind g_gameServices. The two
 * installations are separate: SetModuleServices swaps the object callers receive, and
 * InstallGameModuleServices sets the one the default forwards to, which must be in place before
 * the first forwarded call.
 */
#include "modules/module_services.h"

#include <cstdio>
#include <cstdlib>

#include "battlefield/terrain_set.h"
#include "engine/anim_pix.h"
#include "engine/gamemath.h"
#include "engine/sound_manager.h"
#include "platform/files.h"

namespace {

ModuleServices* g_gameServices = nullptr;

// What only the layers above the modules know; a program that never
// installed the game's services has a wiring fault.
ModuleServices& GameServices()
{
    if (!g_gameServices) {
        std::fprintf(stderr, "modules: the shell never installed the game's module services (InstallGameModuleServices)\n");
        std::abort();
    }
    return *g_gameServices;
}

}  // namespace

void InstallGameModuleServices(ModuleServices* services) { g_gameServices = services; }

// The installed object has to override this and every other forwarded call: the base version would
// look up the same object and call itself without end.
int ModuleServices::GameClock() { return GameServices().GameClock(); }

int ModuleServices::Random(int n) { return RandomInt(n); }

int ModuleServices::LaunchEffect(const EffectLaunch& e) { return GameServices().LaunchEffect(e); }
int ModuleServices::LaunchEffectEx(const EffectLaunchEx& e) { return GameServices().LaunchEffectEx(e); }

int ModuleServices::MapWidth() { return g_map.GetWidth(); }
int ModuleServices::MapHeight() { return g_map.GetHeight(); }

MapPoint ModuleServices::MapToScreen(int x, int y)
{
    // With a scroll of 800 and a view left edge of 10, map x 1000 lands on screen x 210.
    return MapPoint{x - g_map.m_scrollXPx + g_map.m_viewLeft, y - g_map.m_scrollYPx + g_map.m_viewTop};
}

int ModuleServices::UnitAtPixel(int x, int y) { return GameServices().UnitAtPixel(x, y); }

int ModuleServices::MoveCost(int cellX, int cellY, int moveMode, int unitId)
{
    return g_map.GetMoveCost(cellX, cellY, moveMode, unitId);
}

int ModuleServices::GroundUnitAtPixel(int x, int y)
{
    // Negative pixels are refused before the division, which truncates towards zero and would turn
    // a slightly negative pixel into cell 0.
    if (x < 0 || y < 0) return 0;
    return g_map.GetGroundUnit(x / kCellPixels, y / kCellPixels);
}

namespace {

int FootCost(int info)
{
    // An index outside the terrain info table falls back to row 0, so the array access stays in
    // bounds.
    if (info < 0 || info >= kTerrainInfoCount) info = 0;
    return g_terrainSet.m_infos[info].m_cost[0];
}

}  // namespace

bool ModuleServices::IsCellPassable(int cellX, int cellY)
{
    return IsCellItemPassable(cellX, cellY) && IsCellTilePassable(cellX, cellY);
}

bool ModuleServices::IsCellItemPassable(int cellX, int cellY)
{
    if (!g_map.IsInside(cellX, cellY)) return false;
    const int item = g_map.GetItem(cellX, cellY);
    // Item 0 means the cell has none and passes without a cost look-up. Otherwise the item leads
    // to its terrain info, and a foot cost of 0 blocks the cell.
    return item == 0 || FootCost(g_terrainSet.m_items[item].m_info) != 0;
}

bool ModuleServices::IsCellTilePassable(int cellX, int cellY)
{
    if (!g_map.IsInside(cellX, cellY)) return false;
    int tile = g_map.GetTile(cellX, cellY);
    if (tile < 0 || tile >= kTerrainTileCount) tile = 0;
    return FootCost(g_terrainSet.m_tiles[tile].m_info) != 0;
}

int ModuleServices::CellItem(int cellX, int cellY)
{
    return g_map.IsInside(cellX, cellY) ? g_map.GetItem(cellX, cellY) : 0;
}

int ModuleServices::CellItemKind(int cellX, int cellY)
{
    const int item = CellItem(cellX, cellY);
    return item == 0 ? 0 : g_terrainSet.m_items[item].Kind();
}

bool ModuleServices::RevealCellItem(int cellX, int cellY)
{
    if (!g_map.IsInside(cellX, cellY)) return false;
    // Taken by reference so that the assignment below changes the map's own flags; the bits not
    // named there keep their values.
    uint8_t& flags = g_map.m_cellFlags[MapIndex(cellX, cellY)];
    if (!(flags & CELL_ITEM_HIDDEN)) return false;
    flags = static_cast<uint8_t>((flags & ~CELL_ITEM_HIDDEN) | CELL_REDRAW_BOTH);
    return true;
}

void ModuleServices::TriggerCellItem(int cellX, int cellY, int unitId)
{
    // CellItem gives 0 off the battlefield as well as for a bare cell, so neither reaches the item
    // table.
    if (const int item = CellItem(cellX, cellY)) g_terrainSet.m_items[item].Trigger(cellX, cellY, unitId);
}

void ModuleServices::RemoveCellItem(int cellX, int cellY)
{
    if (!g_map.IsInside(cellX, cellY)) return;
    g_map.ClearCellFlags(CELL_CHAIN_MARK);
    g_map.FixTilesAround(cellX, cellY, 0, 1);
}

int ModuleServices::ItemFootCost(int item)
{
    if (item < 0 || item >= kTerrainItemCount) item = 0;
    return FootCost(g_terrainSet.m_items[item].m_info);
}

int ModuleServices::LowEffectAt(int cellX, int cellY)
{
    return g_map.IsInside(cellX, cellY) ? g_map.GetLowEffect(cellX, cellY) : 0;
}

void ModuleServices::EndBoundEffects(int unitId) { GameServices().EndBoundEffects(unitId); }

void ModuleServices::PlaceUnitRect(const MapRect& rect, int unitId) { g_map.PlaceUnitRect(rect, unitId); }
void ModuleServices::RemoveUnitRect(const MapRect& rect, int unitId) { g_map.RemoveUnitRect(rect, unitId); }

bool ModuleServices::UnitHasWeapon(const CUnit& unit) { return GameServices().UnitHasWeapon(unit); }
int ModuleServices::HighestUnitId() { return GameServices().HighestUnitId(); }
CUnit* ModuleServices::UnitInSlot(int id) { return GameServices().UnitInSlot(id); }
int ModuleServices::LocalPlayer() { return GameServices().LocalPlayer(); }

int ModuleServices::PlaySound(int id, int loop, int volume, int frequency, int pan)
{
    return g_soundManager.Play(id, loop, volume, frequency, pan);
}

plat::Surface* ModuleServices::PanelSurface() { return GameServices().PanelSurface(); }
plat::Font* ModuleServices::PanelFont() { return GameServices().PanelFont(); }
void ModuleServices::AddMessageLine(const std::string& text) { GameServices().AddMessageLine(text); }
std::string ModuleServices::DataDir() { return GameServices().DataDir(); }
std::string ModuleServices::MediaDir() { return GameServices().MediaDir(); }

bool ModuleServices::FileExists(const std::string& gamePath) { return plat::FileExists(gamePath); }

bool ModuleServices::LoadAnimation(CAnimPix& anim, const std::string& gamePath, int directions,
                                   int framesPerDirection, int flags)
{
    return anim.LoadFlc(gamePath, directions, framesPerDirection, flags, true, true);
}

namespace {

std::unique_ptr<ModuleServices>& Installed()
{
    // Created on the first call, so the default is available even to code that runs during static
    // construction.
    static std::unique_ptr<ModuleServices> services = std::make_unique<ModuleServices>();
    return services;
}

}  // namespace

ModuleServices& GetModuleServices() { return *Installed(); }

void SetModuleServices(std::unique_ptr<ModuleServices> services)
{
    // The assignment destroys the previous object, so a reference obtained earlier from
    // GetModuleServices must not be used after this call.
    Installed() = services ? std::move(services) : std::make_unique<ModuleServices>();
}

int PlayPositionalSound(int soundId, int x, int y, int quieter)
{
    ModuleServices& services = GetModuleServices();
    const MapPoint screen = services.MapToScreen(x, y);
    // Distance from the screen point (320, 240) lowers the volume. A sound at screen (480, 120)
    // gives pan 160 x 500 / 640 = 125 and v = -120 x 500 / 480 = -125, so the volume is -250, or
    // -1250 with quieter at 1000, and the pan passed on is 625.
    const int pan = ((screen.x - 320) * 500) / 640;
    const int v = ((screen.y - 240) * 500) / 480;
    const int volume = -(std::abs(pan) + std::abs(v)) - quieter;
    return services.PlaySound(soundId, -32000, volume, -32000, pan * 5);
}
