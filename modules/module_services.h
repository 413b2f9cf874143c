// What modules reach outside their own layer: the game clock, the shared
// random generator, effect launches, sound, map queries, the unit queries
// the unit classes answer, the control panel and its text, message lines,
// art files and the data and media directories.
//
// Module code calls GetModuleServices() and nothing of the shell, the
// battlefield or the units directly, so tests install a recording fake
// (SetModuleServices) and module behaviour stays the same whichever program
// runs it.  The default answers the grid, terrain, sound and file calls
// itself; the clock, effects, units, panel, message lines and directories
// it asks of the game's services, which the shell installs when a program
// starts (InstallGameModuleServices).  Without them such a call stops the
// program with a message: a wiring fault, never a default answer.
//
// Determinism: every value a module acts on in the simulation comes from
// here (clock, generator, map, units); the panel and art calls only draw.
#pragma once

#include <memory>
#include <string>

#include "battlefield/map.h"
#include "platform/display.h"
#include "platform/text.h"

class CAnimPix;
class CUnit;

// The arguments of an effect launch into a low slot, in the launcher's order.
struct EffectLaunch {
    int sourceX = -1, sourceY = 0;
    int targetX = -1, targetY = 0;
    int kind = 0;
    int art = 0;
    int followId = 0;      // linked effect started when this one deals its damage
    int owner = 0;         // owning unit id
    int flags = 0;         // EFFECT_* bits (effects/effect.h)
    int drawMode = 0;
    int sound = -1;
    int colour = 0;        // 16-bit head colour
    int trailColour = 0;   // 16-bit trail colour, or the placed item's code
    int length = 0;
    int radius = 0;
    int speed = 0;
    int life = 0;
    int delay = 0;
    int damage[4] = {};    // impact, explosive, energy or fire, toxin
};

// The arguments of an aimed launch into a high slot, in the launcher's order.
struct EffectLaunchEx {
    int sourceX = -1, sourceY = 0;
    int targetX = -1, targetY = 0;
    int offset = 0;
    int range = 0;
    int kind = 0;
    int art = 0;
    int followId = 0;
    int owner = 0;
    int flags = 0;
    int drawMode = 0;
    int sound = -1;
    int colour = 0;
    int trailColour = 0;
    int length = 0;
    int radius = 0;
    int speed = 0;
    int life = 0;
    int delay = 0;
    int accuracy = 1;
    int damage[4] = {};
    int heading = -1;      // -1: towards the (scattered) aim point
};

class ModuleServices {
public:
    virtual ~ModuleServices() = default;

    // ---- Simulation ----
    // The main frame's game clock in ms (0 without a main frame).
    virtual int GameClock();
    // A value in [0, n) from the shared generator (one draw).
    virtual int Random(int n);
    // Creates the effect and hands it to the effect list; the slot id, 0
    // when nothing was launched.
    virtual int LaunchEffect(const EffectLaunch& e);
    virtual int LaunchEffectEx(const EffectLaunchEx& e);

    // ---- Battlefield ----
    virtual int MapWidth();    // cells
    virtual int MapHeight();
    // The screen point of a map pixel: minus the scroll, plus the view origin.
    virtual MapPoint MapToScreen(int x, int y);
    // The unit on the cell of the pixel (ground, then air), 0 when none.
    virtual int UnitAtPixel(int x, int y);
    // Cost of entering a cell for a movement mode (0 impassable, negative: minus
    // the id of a unit in the way).
    virtual int MoveCost(int cellX, int cellY, int moveMode, int unitId);
    // The ground unit on the cell of the pixel (the occupancy grid's ground
    // plane; air units do not count), 0 when none.
    virtual int GroundUnitAtPixel(int x, int y);
    // Something can be set down on the cell: a cell of the battlefield whose
    // terrain item (when it has one) and tile both cost something to enter
    // on foot.  Units and effects on the cell do not matter.
    virtual bool IsCellPassable(int cellX, int cellY);
    // Its two halves: the cell's terrain item (passes when there is none)
    // and its tile cost something to enter on foot.  False off the
    // battlefield.
    virtual bool IsCellItemPassable(int cellX, int cellY);
    virtual bool IsCellTilePassable(int cellX, int cellY);
    // The terrain item on the cell, 0 when none or off the battlefield.
    virtual int CellItem(int cellX, int cellY);
    // What the cell's terrain item does when set off (the low four bits of
    // its kind byte), 0 when none or off the battlefield.
    virtual int CellItemKind(int cellX, int cellY);
    // Shows the cell's item when it is hidden from this machine's player
    // (the hidden bit cleared, the cell redrawn in both frames); false when
    // it was not hidden.  View state only.
    virtual bool RevealCellItem(int cellX, int cellY);
    // Sets off the cell's terrain item as if the unit had entered the cell.
    virtual void TriggerCellItem(int cellX, int cellY, int unitId);
    // Takes the cell's item away: the chain marks of every cell cleared,
    // then the item set to none with the cell and its neighbours redrawn.
    virtual void RemoveCellItem(int cellX, int cellY);
    // What it costs to enter terrain item `item` on foot (the movement cost
    // of mode 0 in the terrain info the item refers to); an item number
    // outside the terrain set counts as item 0.
    virtual int ItemFootCost(int item);
    // The effect in the cell's low effect plane, 0 when none or off the
    // battlefield.
    virtual int LowEffectAt(int cellX, int cellY);
    // Every effect bound to the unit (standing at (-2, unitId)) ends at its
    // next update: its end time becomes its start time + 10.
    virtual void EndBoundEffects(int unitId);

    // Writes or clears the unit's id in the occupancy plane over a pixel
    // rectangle (the air plane for flying units).
    virtual void PlaceUnitRect(const MapRect& rect, int unitId);
    virtual void RemoveUnitRect(const MapRect& rect, int unitId);

    // ---- Units ----
    // The unit has a weapon range (is armed): CUnit::HasWeapon.
    virtual bool UnitHasWeapon(const CUnit& unit);
    // The highest unit id in use (0 when none).
    virtual int HighestUnitId();
    // The unit in table slot id, null for an empty slot or an id out of range.
    virtual CUnit* UnitInSlot(int id);
    // The player at this machine, 0 when none.
    virtual int LocalPlayer();

    // ---- Sound ----
    // The sound manager's Play (-32000 keeps a default); the handle.
    virtual int PlaySound(int id, int loop, int volume, int frequency, int pan);

    // ---- Control panel and messages ----
    // The control panel's surface (the status boxes), null when there is none.
    virtual plat::Surface* PanelSurface();
    // The game's text font for status lines (may be null: no font set).
    virtual plat::Font* PanelFont();
    // Appends a line to the battle's message lines.
    virtual void AddMessageLine(const std::string& text);

    // ---- Files ----
    virtual std::string DataDir();    // no trailing separator
    virtual std::string MediaDir();
    virtual bool FileExists(const std::string& gamePath);
    // Loads a FLIC file into the animation (the callers' option triples);
    // false leaves it empty.
    virtual bool LoadAnimation(CAnimPix& anim, const std::string& gamePath, int directions,
                               int framesPerDirection, int flags);
};

// The services in use (the default until SetModuleServices).
ModuleServices& GetModuleServices();
// Installs services (tests); null restores the default.
void SetModuleServices(std::unique_ptr<ModuleServices> services);
// The game's services, which answer every call the default passes on
// (clock, effects, units, panel, message lines, directories); installed
// once by the shell at start-up, never owned.
void InstallGameModuleServices(ModuleServices* services);

// Plays a sound tied to a map point: from its screen point (sx, sy),
// pan = ((sx - 320) x 500) / 640 and v = ((sy - 240) x 500) / 480
// (truncating), volume = -(|pan| + |v|) - quieter, played with
// Play(id, -32000, volume, -32000, pan x 5).  Unit voices pass 1000.
int PlayPositionalSound(int soundId, int x, int y, int quieter = 0);
