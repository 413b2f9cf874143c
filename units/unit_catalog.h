// The unit catalogue and purchase.  The catalogue lists the designs the
// local player may buy in a battle: every design at the top level of
// "\Units\" (the computer players' tribe folders below it stay out) that
// loads and is buildable for him, with its tribe and cost, sorted by the
// cost's absolute value.  The control panel pages through it as a build list
// of ten lines.
//
// The catalogue also keeps every design that loads, the tribe folders' ones
// included, as its entry bytes and |cost|, read when it is built and
// refreshed when a design is saved or installed: a purchase (the local
// player's panel, a computer player, the battlefield editor) reads no file.
// It checks the cost against the buyer's credits before the design is
// decoded, charges him and sets the unit down next to his base; buildings
// and immobile vehicles arrive inside a delivery truck, the carried unit
// standing at (-2, truck id).
//
// Lockstep: computer players buy on every peer in the same order, so a
// purchase draws nothing from the shared generator and its outcome depends
// only on shared state.  The purchase-ready flag is this machine's alone: it
// holds back the local human's next network purchase until the unit message
// of the one in flight has come back, and gates nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CUnit;

struct UnitCatalogEntry {
    std::string name;        // file name without folder and extension
    std::string extension;   // ".UNV", ".UNW" or ".UNB" as found on disk
    int tribe = 0;           // the design's clan id, 0 = no tribe
    int cost = 0;            // credits; negative for buildings that earn
};

// A design kept for purchases: its entry bytes and |cost|.
struct StoredDesign {
    std::vector<uint8_t> bytes;
    int cost = 0;
};

constexpr int kBuildListLines = 10;
using BuildListLines = std::array<std::string, kBuildListLines>;

class UnitCatalog {
public:
    UnitCatalog();
    ~UnitCatalog();
    UnitCatalog(const UnitCatalog&) = delete;
    UnitCatalog& operator=(const UnitCatalog&) = delete;

    // Rebuilds the list and the kept designs from the design files (module
    // art is skipped while they load): each top-level design is given to the
    // local player and listed when buildable; then the entries are sorted by
    // |cost|, smallest first (equal ones in the order found), and the
    // purchase-ready flag is set.
    void Build();
    // Rebuilds only the kept designs: every design at the top level of
    // "\Units\" and one folder below it that loads.
    void LoadDesigns();
    // Reads the design `name` (a folder may lead it) again as LoadUnitFromFile
    // finds it, or forgets it when it no longer loads; nothing while no
    // designs of the current design folder are kept (the next purchase reads
    // them all).
    void RefreshDesign(const std::string& name);
    // The kept design `name` (any case, '/' or '\' before a folder's
    // design); the designs are read first when none of the current design
    // folder are kept.  Null when there is no such design.
    const StoredDesign* FindDesign(const std::string& name);
    // Frees every entry and kept design.
    void Clear();
    const std::vector<UnitCatalogEntry>& Entries() const { return m_entries; }

    // Deletes the preview unit and fills `lines` with the entries of that
    // extension (any case) the local player may buy: warriors (".UNW") of his
    // faction, other designs of his faction or of none; cost above 0 except
    // in the battlefield editor.  The first `skip` matches are passed over,
    // the next ten become "<name>\t<|cost| / 10>", the other lines "".
    // 1 when the skip count was used up (the page start exists), else 0.
    int FillBuildList(const std::string& extension, int skip, BuildListLines& lines);

    // The unit the panel shows for the build list; owned.  Null when none.
    void SetPreviewUnit(CUnit* unit);
    CUnit* PreviewUnit() const { return m_preview.get(); }

    // 1 once built and while no purchase of the local human is in flight.
    int PurchaseReady() const { return m_purchaseReady; }
    void SetPurchaseReady(int ready) { m_purchaseReady = ready != 0; }

private:
    // Reads the designs of one folder ("" the top level, else "<folder>\")
    // into the kept designs; with `list`, lists the buildable ones as well.
    void ReadFolder(const std::string& folder, bool list);
    // Reads the kept designs afresh: the top level (listed with `list`) and
    // every folder below it.
    void ReadAll(bool list);

    std::vector<UnitCatalogEntry> m_entries;
    std::map<std::string, StoredDesign> m_designs;   // by lower-case name
    std::string m_designsFolder;   // the design folder they were read from
    bool m_designsRead = false;
    std::unique_ptr<CUnit> m_preview;
    int m_purchaseReady = 0;
};

extern UnitCatalog g_unitCatalog;

// Buys the kept design `name` (a folder may lead it) for player p.  Refused
// (0): a human's purchase while the purchase-ready flag is down, a player
// without headquarters (outside the editor), a design not kept, a cost
// beyond his credits (seen before the design is decoded), a full id block.  Outside the editor a building, or a
// vehicle that cannot move, is carried by a new delivery truck set down next
// to the base; anything else is set down there itself.  The credits fall by
// |cost|, kept in 0..999999.  In a network battle a human's purchase is
// sent instead: the player record with the new credits, the unit and then
// the truck as unit messages (each removed here once sent; they come back
// through their messages), and the purchase-ready flag goes down.  The id
// of the truck when there is one, else of the unit.
int BuyUnit(const std::string& name, int player);
// A purchase that the simulation makes in step on every peer (a business's
// recruit): as BuyUnit for a computer player, whoever the buyer is: the
// purchase-ready flag plays no part and nothing is sent, so every peer adds
// the unit under the same id and charges the same credits.
int BuyUnitInStep(const std::string& name, int player);
