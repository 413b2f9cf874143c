// The stock battlefields of the default data set under <data>/Maps: battle
// files made with the game's own writers.  Each is a random battlefield of
// the generator with hand-chosen parameters and seed on one of the four
// terrain sets; then every player gets a base apart from the others (a
// civilian headquarters standing at the base, which the battle set-up
// replaces with the headquarters of the player's tribe), an ore field
// beside the base where a mine fits, a garrisoned bunker (two on crowded
// battlefields), gun places and starting units from the stock designs, and
// the battle its briefing, author, victory conditions, starting credits,
// income and time limit.  A single-player battlefield sets its places
// against each other in a ring (each front bunker known to the place
// before it, the starting units twice over and committed to the attack),
// so that its computer players fight from the first minutes.  No unit stands on the ring around a headquarters
// or on an ore field, none cuts a base off on foot from the others, and
// nothing a unit would set off lies under it.  Network battlefields are named "[<places>] <title>", as the host
// screen lists them; the others are single-player battles.
//
// Needs the terrain sets (<data>/Maps/<SET>.TER) and the stock designs
// (<data>/Units) written first.  The same program writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/canvas.h"
#include "units/unit.h"
#include "units/unit_design.h"

namespace datagen {

struct StockBattlefieldPlan {
    const char* name;        // file and entry name (without ".BFD")
    const char* set;         // terrain set: SAND, URBN, NUKE or TMPR
    int width, height;       // cells
    int players;             // 2..8
    uint32_t seed;           // of the generator's draws
    int rivers, mesas, roads, goodies, craters, hazards, ore, plants, rocks;
    int minutes;             // time limit
    int credits;             // starting credits
    int income;              // headquarters income
    uint32_t goals;          // every player's victory conditions (player flag bits)
    bool shroud;
    const char* briefing;
};

const std::vector<StockBattlefieldPlan>& StockBattlefieldPlans();

// Writes every stock battlefield to dataDir/Maps.  With a non-empty
// sheetDir also a contact sheet of their minimaps (battlefields.png).
// With `plans`, those battlefields instead, into the folder `mapsDir`
// (still made on dataDir's terrain sets and designs).
// False (with a line on stderr) when one cannot be made or written.
bool WriteStockBattlefields(const std::string& dataDir, const std::string& sheetDir = "",
                            const std::vector<StockBattlefieldPlan>* plans = nullptr, const std::string& mapsDir = "");

// What the campaign's battlefields share with these.
// While it lives, battlefields are made from the data directory's terrain
// sets and designs, with the faction names and the module catalogue, no
// module art and the 5-6-5 screen format, and files are read and written
// in that directory itself, with no player's folder layered over it; the
// battle document is emptied and the layering put back at the end.
class BattlefieldWriting {
public:
    explicit BattlefieldWriting(const std::string& dataDir);
    ~BattlefieldWriting();
    BattlefieldWriting(const BattlefieldWriting&) = delete;
    BattlefieldWriting& operator=(const BattlefieldWriting&) = delete;

private:
    // The player's folder off from the start to the very end.
    class WithoutPlayerLayer {
    public:
        WithoutPlayerLayer();
        ~WithoutPlayerLayer();
        WithoutPlayerLayer(const WithoutPlayerLayer&) = delete;
        WithoutPlayerLayer& operator=(const WithoutPlayerLayer&) = delete;

    private:
        std::string m_dataSet, m_player;
    };
    // The main view's and the minimap's screen rectangles, from which the
    // minimap origin a battlefield is stored with follows: a fresh map's
    // while writing, whatever screen ran before in this process.
    class FreshView {
    public:
        FreshView();
        ~FreshView();
        FreshView(const FreshView&) = delete;
        FreshView& operator=(const FreshView&) = delete;

    private:
        int m_saved[8];
    };
    WithoutPlayerLayer m_layerOff;
    FreshView m_view;
    std::string m_terrainDir;
    int m_skipArt;
    DesignFolderScope m_designs;
};
// The minimaps as a contact sheet in the game palette.
bool WriteMinimapSheet(const std::string& path, const std::vector<Canvas>& minimaps, int columns);
// A probe whose footprint covers the headquarters and a ring of one cell,
// on tracked ground, so that a base is open to vehicles on every side.
class BaseProbe : public CUnit {
public:
    BaseProbe()
    {
        footprint = 3 * kCellPixels - 1;
        move_mode = MOVE_TRACKED;
    }
};
// Cells a warrior can walk from `from`, as a flag per cell of g_map.
std::vector<uint8_t> WalkableFrom(MapPoint from);
// The cell a base's walkers leave from: the first walkable cell on the ring
// just outside the headquarters' four by four cells.
MapPoint DoorOf(MapPoint base);
// Ore on open ground around the base, nearest cells first beyond the
// headquarters' own ring.
void PlaceOre(MapPoint base);
// The battlefield's minimap: a pixel a cell in its terrain colour, cells
// with an item darker, the headquarters white.
Canvas Minimap();

}  // namespace datagen
