// Terrain sets: the art and rules behind the codes of the battlefield grid.
//
// One set is current at a time, in g_terrainSet: 24 terrain infos (movement
// cost per movement mode and sight flags), 600 ground tiles indexed by tile
// code, 256 terrain item tiles indexed by item number, a tile palette and an
// item palette with four shaded copies each, and 16 gradient pictures that
// soften shroud and fog edges.  A set is stored as an entry of a ".TER"
// Datafile in the data directory's Maps folder and, when the entry is missing,
// built from its sources (<NAME4>Base.PCX, <NAME4>Item.PCX, <NAME4>Desc.TXT and
// the shared gradients.pcx) and saved back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/archive.h"
#include "engine/palette.h"
#include "engine/pix.h"

constexpr int kTerrainInfoCount = 24;
constexpr int kTerrainTileCount = 600;
constexpr int kTerrainItemCount = 256;
constexpr int kTerrainGradientCount = 16;
constexpr int kTerrainShadeCount = 4;
constexpr int kMoveModeCount = 10;
constexpr int kTerrainCellPixels = 32;
constexpr int kItemsPerSheetRow = 12;
constexpr int kTilesPerSheetRow = 28;

// Terrain info flags.
enum : int {
    TERRAIN_BLOCKS_SIGHT = 0x01,
    TERRAIN_HIGH_GROUND = 0x02,
};

// Item kind byte: low nibble = what the item does when set off; high bits:
enum : uint8_t {
    ITEM_KIND_MASK = 0x0F,
    ITEM_HIDDEN = 0x20,      // not drawn until found
    ITEM_WALL_JOINT = 0x40,  // wall piece joining with neighbouring wall items
    ITEM_ABOVE_UNITS = 0x80, // drawn above units
};

// One kind of ground.
class CTerrainInfo : public CObject {
    DECLARE_SERIAL(CTerrainInfo)
public:
    CTerrainInfo();
    void Reset();  // cost 100 for every mode, flags 0, no name
    void Serialize(CArchive& ar) override;

    std::string m_name;
    uint8_t m_cost[kMoveModeCount];
    int32_t m_flags = 0;
};

// One 32 x 32 ground tile.
class CTerrainTile : public CObject {
    DECLARE_SERIAL(CTerrainTile)
public:
    CTerrainTile() = default;
    void Reset();
    // The colour is stored as the 16-bit colour widened back to 0x00RRGGBB
    // through the screen format (0 before the format is known).
    void Serialize(CArchive& ar) override;
    void SetColourRgb(uint32_t rgb);  // 0x00RRGGBB; also sets the 16-bit colour

    CPix m_pix;
    uint32_t m_rgb = 0;      // minimap colour as given (0x00RRGGBB), for a new screen format
    uint16_t m_colour = 0;   // the same in the screen's 16-bit format
    uint8_t m_info = 0;      // terrain info index (0..23)
    uint8_t m_drawMode = 0;  // sprite draw mode of the tile
};

// One terrain item: wall piece, mine, crate, ore and the like.
class CTerrainItemTile : public CObject {
    DECLARE_SERIAL(CTerrainItemTile)
public:
    CTerrainItemTile() = default;
    void Reset();  // empty; trigger value 255
    void Serialize(CArchive& ar) override;  // colour stored as for tiles
    void SetColourRgb(uint32_t rgb);

    // Sets off this item at cell (x, y) as if the unit had entered it (unit
    // id 0: an effect or a chain, no unit); coordinates clamped to 0..127.
    // What each trigger kind does and leaves behind lies above the ground
    // (the effects' TriggerTerrainItem, installed with
    // InstallTerrainItemTrigger); the shared random sequence is left where
    // it was.  1 when the item acted.  Without an installed trigger the
    // program stops with a message.
    int Trigger(int x, int y, int unitId);

    int Kind() const { return m_kind & ITEM_KIND_MASK; }

    CPix m_pix;
    uint32_t m_rgb = 0;
    uint16_t m_colour = 0;
    uint8_t m_info = 0;
    uint8_t m_kind = 0;
    uint8_t m_joinLeft = 0;
    uint8_t m_joinUp = 0;
    uint8_t m_joinRight = 0;
    uint8_t m_joinDown = 0;
    uint8_t m_triggerValue = 255;
    uint8_t m_replacement = 0;
    uint8_t m_drawMode = 0;
};

class TerrainSet {
public:
    TerrainSet();
    TerrainSet(const TerrainSet&) = delete;
    TerrainSet& operator=(const TerrainSet&) = delete;

    // Builds the set from its sources; 1 when the gradient picture was found
    // and at least one ground tile was built.  Missing sources are reported
    // as missing, damaged pictures with the reason.
    int BuildFromSources(const std::string& setName);
    // Stores the set as the entry TerrainEntryName(setName) of
    // TerrainFilePath(fileName); 1 on success.  With replaceFile (a file
    // whose index is damaged) the file is written anew holding only this
    // entry: beside the old one, then renamed over it.
    int Save(const std::string& fileName, const std::string& setName, bool replaceFile = false);
    // Resets every tile and item tile before a build.
    void ClearTiles();
    // Back to the state at construction.
    void Reset();

    // The set entry (archive version, name, palettes, infos, tiles, items,
    // gradients).  Load validates every part and returns false on a malformed
    // entry; the set may then be partly overwritten, so load into a scratch set.
    void StoreEntry(CArchive& ar) const;
    bool LoadEntry(CArchive& ar);
    // The shaded palette copies: copy k is the palette shifted by (0, -10k, -20k).
    void MakeShades();
    // Re-derives the 16-bit colours after the screen format changed.
    void RebuildColours();
    // Moves everything from another set into this one.
    void TakeFrom(TerrainSet& other);

    CTerrainInfo m_infos[kTerrainInfoCount];
    CTerrainTile m_tiles[kTerrainTileCount];
    CPal m_tilePal;
    CPal m_tileShades[kTerrainShadeCount];   // copy 0 equals the palette
    CTerrainItemTile m_items[kTerrainItemCount];
    CPal m_itemPal;
    CPal m_itemShades[kTerrainShadeCount];
    CPix m_gradients[kTerrainGradientCount];
    std::string m_name;

    // Bounds on source files.
    static constexpr int kMaxTileRows = kTerrainTileCount / kTilesPerSheetRow;  // 21 full rows

private:
    bool LoadEntryBody(CArchive& ar);
};

extern TerrainSet g_terrainSet;

// The data directory (holding the Maps folder).  Defaults to the program
// directory's "data" folder; the application sets it at start-up.
void SetTerrainDataDirectory(const std::string& dir);
std::string GetTerrainDataDirectory();

// The Datafile entry of a set: its first four characters as they stand
// (entries are found without regard to case).
std::string TerrainEntryName(const std::string& setName);
// The start of a set's source file names: its first four characters,
// upper-cased, with path separators and control characters made '_'.
std::string TerrainSourcePrefix(const std::string& setName);
// "<data>\Maps\<fileName>.TER", the file name kept whole but with path
// separators and control characters made '_'.
std::string TerrainFilePath(const std::string& fileName);

// Makes the named set current from "<data>\Maps\<fileName>.TER", falling back
// to "MAIN.TER", else building it from its sources and saving it.  1 on
// success; an empty file or set name gives 0.  The wait cursor shows
// meanwhile.
int LoadTerrainSet(const std::string& fileName, const std::string& setName);
// The same with the file named after the set.
int LoadTerrainSet(const std::string& setName);
// Whether the file at the game path `path` is a terrain file whose every
// entry loads as a set (at least one), read as LoadTerrainSet reads a set;
// nothing current changes.
bool IsTerrainFile(const std::string& path);

// What setting off an item does (CTerrainItemTile::Trigger), installed when a
// program starts.
using TerrainItemTriggerFn = int (*)(const CTerrainItemTile& tile, int x, int y, int unitId);
void InstallTerrainItemTrigger(TerrainItemTriggerFn fn);

// Shows (delta 1) and ends (delta -1) the wait cursor around a load; set by
// the application, nullptr: none.
using TerrainWaitCursorFn = void (*)(int delta);
void SetTerrainWaitCursorHandler(TerrainWaitCursorFn fn);

// Desc.TXT reader, shared by the build, the tests and the fuzz target: fills
// the infos and the item fields of `set` and reports, per item number, the
// join group (-1 = no line) and whether a line listed it.  Records that name
// an info or item out of range are skipped; the text ends at its end wherever
// that falls.  False when the text ended inside a record or held a bad one
// (everything read before stays).
struct TerrainDescResult {
    int joinGroup[kTerrainItemCount];
    bool itemListed[kTerrainItemCount];
    int infoCount = 0;   // as given by the file
    int itemCount = 0;   // as given by the file, bounded to 0..255
};
bool ParseTerrainDesc(const char* text, size_t length, TerrainSet& set, TerrainDescResult& out);

// Display name of an item number.
std::string GetTerrainItemName(int item);
