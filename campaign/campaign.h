// The campaign: a map of 16, 20 or 25 zones laid out as a grid, fought over
// by the human side and two to seven computer sides battle by battle.  One
// object, g_campaign, holds the zone table, the nine campaign sides, the
// units lifted out of a zone to be carried into the next, the clocks and
// sizes, and the map screen's buttons and art.
//
// Campaign file (.CMP): a Datafile holding
//   - one entry named by the prefix ("Camp"), packed: int32 version (1),
//     the zone table (25 records of 15 int32 in zone order, 1,500 bytes),
//     the nine sides in the player record's archive form (side 0 first),
//     clock origin - tick count at saving, the time value, last tick - tick
//     count at saving, then tribe count, local side, zone count, columns,
//     rows, difficulty, current zone (int32 each) and the prefix (archive
//     string);
//   - one entry per zone 0 .. zone count - 1, "<prefix><NN>.BFD", packed:
//     the zone's battle file whole.
// Lifted units are not stored: they live in the zone battlefields.
//
// The working copies of the running campaign's battlefields are the files
// <data>\Maps\Campaign\Save\<prefix><NN>.BFD; a new campaign copies them
// from the stock battlefields <data>\Maps\Campaign\<faction><NN>.BFD, a load
// extracts them from the file (all of them written beside their targets and
// synced before any replaces its file), a save packs them into it.
//
// A file is read as untrusted input: it is checked whole (version, sizes,
// sides, zone owners, the prefix that names the extracted files, every zone
// entry present) before anything of the running campaign changes.  A save
// is written beside its target and renamed over it.
//
// The clock (the tick count in the game) is injected so that generation and
// the stored relative times can be reproduced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/anim_pix.h"
#include "engine/archive.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "shell/text_button.h"
#include "units/player.h"

class CUnit;

constexpr int kCampaignZones = 25;          // zone records, whatever the zone count
constexpr int kCampaignZoneFields = 15;
constexpr int kCampaignSides = 9;           // 0 the civilians, 1.. the tribes
constexpr int kCampaignLiftSlots = 128;
constexpr int kCampaignButtons = 9;
constexpr int kCampaignVersion = 1;
constexpr int32_t kCampaignTimeValue = 36000000;
constexpr int kCampaignMaxPrefix = 32;      // characters of a prefix

// One zone record, stored as 15 int32 in this order.
struct CampaignZone {
    int32_t treasury = 0;            // credits; the owner's credits in its battle
    int32_t income = 0;              // added at every campaign step
    int32_t owner = 0;               // side index, 0 nobody
    int32_t warriors = 0;            // the local side's, on the zone's battlefield
    int32_t selectedWarriors = 0;
    int32_t vehicles = 0;
    int32_t selectedVehicles = 0;
    int32_t buildings = 0;
    int32_t battlefield = 0;         // stock battlefield number NN
    int32_t attacker = 0;            // side whose attack is pending, 0 none
    int32_t flags = 0;               // kZoneArrow..., kZoneEventDrawn
    int32_t battlefieldMin = 0;
    int32_t battlefieldMax = 0;
    int32_t reserved[2] = {0, 0};
};

enum : int32_t {
    kZoneArrowUp = 0x01, kZoneArrowDown = 0x02, kZoneArrowLeft = 0x04, kZoneArrowRight = 0x08,
    kZoneEventDrawn = 0x10,
};

// The one field of a player record the campaign's copies leave alone (the
// units a computer player has committed to an attack): every other field
// of `from` goes to `to`.
void CopyCampaignPlayer(CPlayer& to, const CPlayer& from);

// A warrior or vehicle copied as a new unit of its own class, its values
// recalculated (a unit carried between zones, a unit bought from an
// offer); null for any other unit.  The caller owns it.
CUnit* CopyOfWarriorOrVehicle(const CUnit& unit);

// A prefix that may name files: 1..32 printable characters, none of
// / \ : * ? " < > |, no "..".
bool IsValidCampaignPrefix(std::string_view prefix);

class CCampaign : public CObject {
    DECLARE_SERIAL(CCampaign)
public:
    CCampaign();
    ~CCampaign() override;
    CCampaign(const CCampaign&) = delete;
    CCampaign& operator=(const CCampaign&) = delete;

    // ---- Content ----
    CampaignZone zones[kCampaignZones];
    CPlayer sides[kCampaignSides];
    CUnit* lifted[kCampaignLiftSlots] = {};   // owned
    int32_t clockOrigin = 0;        // tick count of the new campaign
    int32_t timeValue = 0;          // carried through saves, read by nothing
    int32_t lastTick = 0;           // tick count of the last campaign step
    int32_t tribeCount = 4;         // 3..8 from the set-up (2 allowed)
    int32_t localSide = 0;          // 1..tribe count
    int32_t zoneCount = 25;         // 16, 20 or 25
    int32_t columns = 0, rows = 0;  // 4x4, 5x4, 5x5; 0 until generated
    int32_t difficulty = 4;         // 0..9
    int32_t currentZone = -1;
    std::string prefix = "Camp";

    // ---- The map screen's own ----
    int32_t buttonPage = 0;         // 0 main page, 1 options
    CTextButton buttons[kCampaignButtons];
    int32_t leftDown = 0, rightDown = 0;
    CPix mapPicture;
    CPal mapPalette;
    CAnimPix moveArrows[4];         // up, down, left, right
    CAnimPix attackArrows[4];
    CAnimPix battleMarker;
    int32_t savedScrollX = 0, savedScrollY = 0;
    int32_t pendingEvent = -1;      // 0..11, -1 none

    // ---- Clock ----
    // The tick count the campaign reads (the platform's unless replaced;
    // null restores it).
    using Clock = std::function<int32_t()>;
    static void SetClock(Clock clock);
    static int32_t Now();

    // ---- File ----
    // Storing writes the fields of the entry after its version; loading
    // reads them only when g_archiveVersion is 1, makes the stored times
    // absolute again and leaves no lifted unit.
    void Serialize(CArchive& ar) override;
    // 1 on success.  A load that fails says why and changes nothing, the
    // working copies of the zones' battlefields included (they are replaced
    // all together or not at all).  A save that fails leaves the old file
    // as it was and says once why, naming the file, or leaves that to the
    // caller when `why` is given: the reason in the system's words.
    int Load(const std::string& path, const std::string& entry);
    int Save(const std::string& path, const std::string& entry, std::string* why = nullptr);
    // The path with ".CMP" appended unless it already holds it.
    static std::string FilePath(const std::string& path);
    // The main entry (version and Serialize) as bytes.
    std::vector<uint8_t> StoreImage();
    // "<prefix><NN>.BFD".
    std::string ZoneEntryName(int zone) const;
    // <data>\Maps\Campaign\Save\<prefix><NN>.BFD
    std::string ZoneFilePath(int zone) const;
    // <data>\Maps\Campaign\<faction><NN>.BFD
    static std::string StockBattlefieldPath(int faction, int number);
    // What is wrong with content read from a file (empty when nothing).
    std::string CheckContent() const;

    // ---- Sides ----
    // Sides 0..tribe count to the player table, then the local-player
    // index becomes the local side; and back.
    void CopySidesOut();
    void CopySidesBack();
    // Deletes every lifted unit.
    void DeleteLiftedUnits();
    // A stock campaign's local side is a seat for whoever starts it: it
    // takes the callsign as its name and, when the roster knows the
    // callsign, the roster's score and biography; its tribe, colour, zones
    // and technology stay the file's.  The sides are copied out.
    void SeatPlayer(const std::string& callsign);

    // ---- Generation and zone battles (campaign_battles.cpp) ----
    // A new campaign from the tribe count, zone count and difficulty set.
    void NewCampaign();
    void GenerateCampaign();
    // Loads the zone's battlefield into the battle document and sets up its
    // players for the local side entering it from (dx, dy) ((0, 0): none).
    // A battle follows: a foreign zone levies the attack strength, an own
    // zone under attack brings the attacker's force.
    void StartZoneBattle(int zone, int dx, int dy);
    void StartDefenceBattle(int zone, int attacker);
    // The zone's battlefield for a visit that fights no battle (units lifted
    // out or moved in, an event): an own zone is set up as for its battle
    // but keeps its pending attack, and the lifted units are put down and
    // the zone counted; another side's zone is only loaded.  Nothing is
    // levied, bought or marked.
    void VisitZone(int zone);
    // Takes the local player's selected warriors and vehicles out of the
    // zone, to be carried into the next, and saves the zone.  A zone that
    // cannot be saved keeps them (its file still holds them): false.
    bool LiftSelectedUnits(int zone);
    // Lifts the selected units out of `source` and sets them down in `dest`,
    // both zones saved.  When `dest` cannot be saved the units go back into
    // `source`: false.
    bool MoveSelectedUnits(int source, int dest);
    // Counts the local player's units into the zone and saves its battle.
    // One that cannot be saved says why, naming the file, and keeps the
    // counts its file holds; 0.  The caller puts back what it changed of
    // the zone's record (a purchase paid, a zone won).
    int SaveZoneBattle(int zone);
    int GatherAttackStrength(int side);
    void SettleBattle();

private:
    // Takes over the content of a campaign read from a file.
    void AdoptContent(CCampaign& from);
    // VisitZone up to the counting: the battlefield loaded, an own zone's
    // players set up.  True for an own zone.
    bool LoadZoneForVisit(int zone);
    // The zone's pending attack is over: its attacker cleared, and the
    // attacking side's pending-attack field when it names this zone.
    void EndAttack(int zone);
    // Counts the local player's units into the zone.
    void CountZone(int zone);
    // Puts the lifted units back around the local player's base.
    void PlaceLiftedUnits();
};

extern CCampaign g_campaign;
