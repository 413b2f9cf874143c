/*
 * Keeps a campaign of zones and sides in memory and moves it to and from a .CMP archive. Saving
 * packs one entry for the campaign state, written by Serialize, together with a battlefield file
 * for each zone read from the save folder. Loading reads that entry into a separate object, checks
 * it, unpacks the battlefields and only then takes the content over, so a refused archive leaves
 * the running campaign as it was. Battles work on the global player table, and the copy methods
 * carry the sides between it and the campaign.
 */
#include "campaign/campaign.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/datafile.h"
#include "engine/messages.h"
#include "frontend/battle_setup.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "units/roster.h"
#include "units/unit.h"

IMPLEMENT_SERIAL(CCampaign, CObject, 0)

CCampaign g_campaign;

namespace {

// Shared by all campaigns; while it is empty, Now falls back on the platform's tick count.
CCampaign::Clock s_clock;

int32_t PlatformTicks() { return static_cast<int32_t>(plat::GetTickCount()); }

// Two's-complement arithmetic on stored times: a hostile value must not trap.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void SerializeZone(CArchive& ar, CampaignZone& z)
{
    // The order here is the file layout, for storing and loading alike, so moving a field makes
    // existing saves read wrongly. The array size must match the fifteen initialisers: a larger
    // one would leave null pointers for the loop below to follow.
    int32_t* fields[kCampaignZoneFields] = {&z.treasury,    &z.income,           &z.owner,
                                            &z.warriors,    &z.selectedWarriors, &z.vehicles,
                                            &z.selectedVehicles, &z.buildings,   &z.battlefield,
                                            &z.attacker,    &z.flags,            &z.battlefieldMin,
                                            &z.battlefieldMax, &z.reserved[0],   &z.reserved[1]};
    for (int32_t* f : fields) {
        if (ar.IsStoring()) ar << *f;
        else ar >> *f;
    }
}

bool ContainsNoCase(const std::string& text, std::string_view part)
{
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t k = 0;
        // The casts matter because toupper is undefined for negative values, which a plain char
        // can hold for bytes above 0x7F.
        while (k < part.size() && std::toupper(static_cast<unsigned char>(text[i + k])) ==
                                      std::toupper(static_cast<unsigned char>(part[k])))
            ++k;
        if (k == part.size()) return true;
    }
    return false;
}

}  // namespace

void CopyCampaignPlayer(CPlayer& to, const CPlayer& from)
{
    // The destination's committed value survives the copy in both directions, so the player table
    // and the campaign each keep their own.
    const int32_t committed = to.committed;
    to = from;
    to.committed = committed;
}

// The prefix becomes the start of file names in ZoneEntryName, so it may hold only printable ASCII
// without separators, wildcards or other characters that Windows refuses in names. A space or a
// single dot passes, while an empty prefix, an overlong one or one with two dots in a row does
// not.
bool IsValidCampaignPrefix(std::string_view prefix)
{
    if (prefix.empty() || prefix.size() > static_cast<size_t>(kCampaignMaxPrefix)) return false;
    if (prefix.find("..") != std::string_view::npos) return false;
    for (const char c : prefix) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) return false;
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
    }
    return true;
}

// ---- Object ----------------------------------------------------------------

CCampaign::CCampaign() = default;

CCampaign::~CCampaign() { DeleteLiftedUnits(); }

void CCampaign::SetClock(Clock clock) { s_clock = std::move(clock); }

int32_t CCampaign::Now() { return s_clock ? s_clock() : PlatformTicks(); }

// The campaign owns the units in lifted. Clearing each pointer after the delete makes a second
// call harmless, as when a load is followed by the destructor.
void CCampaign::DeleteLiftedUnits()
{
    for (CUnit*& unit : lifted) {
        delete unit;
        unit = nullptr;
    }
}

void CCampaign::CopySidesOut()
{
    // The bound is inclusive because sides are numbered from 1 and entry 0 is copied too: with
    // tribeCount 4, entries 0 to 4 go across. The second condition keeps a larger count inside the
    // array.
    for (int i = 0; i <= tribeCount && i < kCampaignSides; ++i) CopyCampaignPlayer(g_playerTable[i], sides[i]);
    g_localPlayer = localSide;
}

void CCampaign::CopySidesBack()
{
    for (int i = 0; i <= tribeCount && i < kCampaignSides; ++i) CopyCampaignPlayer(sides[i], g_playerTable[i]);
}

void CCampaign::SeatPlayer(const std::string& callsign)
{
    // Without a valid local side nothing happens, not even the copy to the player table.
    if (localSide < 1 || localSide >= kCampaignSides) return;
    CPlayer& side = sides[localSide];
    side.SetName(callsign);
    // Find gives 0 for a callsign that is not in the roster; the side then takes the name but
    // keeps its present score and biography.
    if (const int entry = g_playerRoster.Find(callsign)) {
        const CPlayer& known = g_playerRoster.Entry(entry);
        side.score = known.score;
        side.biography = known.biography;
    }
    CopySidesOut();
}

// ---- File ------------------------------------------------------------------

void CCampaign::Serialize(CArchive& ar)
{
    // Read once, so that both time stamps are shifted by the same amount.
    const int32_t now = Now();
    if (ar.IsStoring()) {
        for (CampaignZone& z : zones) SerializeZone(ar, z);
        for (CPlayer& side : sides) side.Serialize(ar);
        // The two stamps are stored relative to the moment of saving, because the tick count
        // starts anew with the machine. An origin of 5000 saved at 8000 is written as -3000;
        // loaded at 1000 it becomes -2000, still 3000 ticks ago. timeValue is stored unchanged.
        ar << WrapAdd(clockOrigin, -now) << timeValue << WrapAdd(lastTick, -now);
        ar << tribeCount << localSide << zoneCount << columns << rows << difficulty << currentZone;
        ar << prefix;
        return;
    }
    // With any other version nothing is read and the object stays as it was. No error is raised
    // here, so the caller has to compare versions itself, as Load does.
    if (g_archiveVersion != kCampaignVersion) return;
    for (CampaignZone& z : zones) SerializeZone(ar, z);
    for (CPlayer& side : sides) side.Serialize(ar);
    ar >> clockOrigin >> timeValue >> lastTick;
    clockOrigin = WrapAdd(clockOrigin, now);
    lastTick = WrapAdd(lastTick, now);
    ar >> tribeCount >> localSide >> zoneCount >> columns >> rows >> difficulty >> currentZone;
    ar >> prefix;
    // The units live in the zone battlefields; copies carried at saving go.
    DeleteLiftedUnits();
}

std::string CCampaign::FilePath(const std::string& path)
{
    // The extension is recognised in either case: "war.cmp" is used as given and "war" becomes
    // "war.CMP".
    return ContainsNoCase(path, ".CMP") ? path : path + ".CMP";
}

std::string CCampaign::ZoneEntryName(int zone) const
{
    // At least two digits are written, so prefix "ABC" and zone 3 give "ABC03.BFD". The same name
    // serves inside the archive and in the save folder, which lets Load and Save match the two.
    char number[16];
    std::snprintf(number, sizeof number, "%02d", zone);
    return prefix + number + ".BFD";
}

std::string CCampaign::ZoneFilePath(int zone) const
{
    return FrontEndDataDir() + "\\Maps\\Campaign\\Save\\" + ZoneEntryName(zone);
}

std::string CCampaign::StockBattlefieldPath(int faction, int number)
{
    char name[96];
    // A faction outside the table uses entry 0, and an empty folder name is replaced by "General",
    // so number 7 then gives "General07.BFD".
    const std::string& folder = g_factionNames[faction >= 0 && faction < kFactionCount ? faction : 0];
    std::snprintf(name, sizeof name, "%s%02d.BFD", folder.empty() ? "General" : folder.c_str(), number);
    return FrontEndDataDir() + "\\Maps\\Campaign\\" + name;
}

std::vector<uint8_t> CCampaign::StoreImage()
{
    g_archiveVersion = kCampaignVersion;
    CMemFile mf(1024);
    {
        // The version goes first, ahead of what Serialize writes, so Load can judge it before
        // reading further. The inner block destroys the archive before the buffer is copied, so
        // that nothing it still holds back is missed.
        CArchive ar(&mf, CArchive::store);
        ar << static_cast<int32_t>(kCampaignVersion);
        Serialize(ar);
    }
    return std::vector<uint8_t>(mf.GetBuffer(), mf.GetBuffer() + mf.GetLength());
}

// Returns the first problem found, or an empty string if the content is acceptable. The order
// counts: tribeCount is checked before it serves as a limit for sides, and zoneCount before it
// bounds the loop over the zones.
std::string CCampaign::CheckContent() const
{
    if (tribeCount < 2 || tribeCount > 8) return "the number of tribes is out of range";
    if (localSide < 1 || localSide > tribeCount) return "the player's side is out of range";
    const bool sizes = (zoneCount == 16 && columns == 4 && rows == 4) || (zoneCount == 20 && columns == 5 && rows == 4) ||
                       (zoneCount == 25 && columns == 5 && rows == 5);
    if (!sizes) return "the number of zones is out of range";
    if (difficulty < 0 || difficulty > 9) return "the difficulty is out of range";
    // -1 is accepted and means that no zone is current; Load then visits none.
    if (currentZone < -1 || currentZone >= zoneCount) return "the current zone is out of range";
    for (int z = 0; z < zoneCount; ++z) {
        const CampaignZone& zone = zones[z];
        // Owner and attacker may be 0 as well as a side from 1 to tribeCount, unlike localSide,
        // which must be at least 1.
        if (zone.owner < 0 || zone.owner > tribeCount || zone.attacker < 0 || zone.attacker > tribeCount)
            return "a zone names a side that does not take part";
        if (zone.battlefield < 0 || zone.battlefield > 99) return "a zone names no stock battlefield";
    }
    if (!IsValidCampaignPrefix(prefix)) return "the campaign's name cannot name files";
    return std::string();
}

// Copies everything Serialize stores, so a field added there is needed here too. Lifted units are
// not taken over: this campaign's are deleted, and those of the other object stay its own, to be
// deleted by its destructor.
void CCampaign::AdoptContent(CCampaign& from)
{
    DeleteLiftedUnits();
    for (int z = 0; z < kCampaignZones; ++z) zones[z] = from.zones[z];
    for (int s = 0; s < kCampaignSides; ++s) sides[s] = from.sides[s];
    clockOrigin = from.clockOrigin;
    timeValue = from.timeValue;
    lastTick = from.lastTick;
    tribeCount = from.tribeCount;
    localSide = from.localSide;
    zoneCount = from.zoneCount;
    columns = from.columns;
    rows = from.rows;
    difficulty = from.difficulty;
    currentZone = from.currentZone;
    prefix = from.prefix;
}

int CCampaign::Load(const std::string& path, const std::string& entry)
{
    const std::string file = FilePath(path);
    Datafile df;
    if (df.Open(file, "rb") < 1) {
        ShowFileError(file, "no campaign can be read from it");
        return 0;
    }
    const DatafileEntry* main = df.Find(entry.c_str());
    if (!main) {
        ShowFileError(file, "it holds no campaign \"" + entry + "\"");
        return 0;
    }
    // Everything is read into a temporary object. From here on an empty problem means success so
    // far, and the later steps run only while it stays empty.
    auto read = std::make_unique<CCampaign>();
    std::string problem;
    CMemFile mf;
    if (!df.ReadToMemFile(main, &mf)) {
        problem = "the campaign cannot be read";
    } else {
        // Serialize looks at this global, so it holds the file's version during the read and is
        // put back afterwards, whether or not the read succeeded.
        const int32_t savedVersion = g_archiveVersion;
        int32_t version = 0;
        {
            CArchive ar(&mf, CArchive::load);
            ar >> version;
            g_archiveVersion = version;
            if (version == kCampaignVersion) read->Serialize(ar);
            if (ar.Failed()) problem = "the campaign is cut short or damaged";
        }
        g_archiveVersion = savedVersion;
        // Detach hands over the buffer, which is freed here once the archive that read from it is
        // gone.
        delete[] mf.Detach();
        // This reason replaces a read failure, and CheckContent runs only on content that was read
        // completely.
        if (version != kCampaignVersion) problem = "the campaign was saved by another version";
        if (problem.empty()) problem = read->CheckContent();
    }
    // Every zone's battlefield must be there before any file is replaced.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> zoneFiles;
    for (int z = 0; problem.empty() && z < read->zoneCount; ++z) {
        const DatafileEntry* e = df.Find(read->ZoneEntryName(z).c_str());
        std::vector<uint8_t> data(e ? e->unpackedSize : 0);
        // An entry counts only if it is present, not empty, at most 64 MiB and unpacks to exactly
        // the size its index states.
        if (!e || e->unpackedSize == 0 || e->unpackedSize > 64u * 1024 * 1024 ||
            df.GetData(e, data.data()) != static_cast<int>(e->unpackedSize)) {
            problem = "the battlefield " + read->ZoneEntryName(z) + " is missing or damaged";
            break;
        }
        zoneFiles.emplace_back(read->ZoneFilePath(z), std::move(data));
    }
    df.CloseNoSort();
    if (problem.empty() && !zoneFiles.empty()) {
        const std::string& first = zoneFiles.front().first;
        plat::CreateDirectory(first.substr(0, first.find_last_of("/\\")));
    }
    if (std::string why; problem.empty() && !plat::WriteFilesAtomic(zoneFiles, &why))
        problem = "the zones' battlefields cannot be written (" + why + ")";
    if (!problem.empty()) {
        ShowFileError(file, problem);
        return 0;
    }
    g_archiveVersion = kCampaignVersion;
    AdoptContent(*read);
    // A side saved without a name takes the callsign: a nameless side can
    // never be the winner of a battle.
    if (CPlayer& local = sides[std::clamp(localSide, 0, kCampaignSides - 1)]; local.GetName().empty())
        local.SetName(g_callsign);
    // The current zone's battlefield is loaded as for a look at it, not for
    // its battle: a load levies nothing, buys no attacker's force and
    // changes no zone.
    if (currentZone >= 0 && currentZone < zoneCount) LoadZoneForVisit(currentZone);
    // Comes last, after the visit, so that the player table ends up with this campaign's sides
    // whatever loading the battlefield did to it.
    CopySidesOut();
    return 1;
}

int CCampaign::Save(const std::string& path, const std::string& entry, std::string* why)
{
    const std::string file = FilePath(path);
    const std::vector<uint8_t> image = StoreImage();
    std::string problem;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> zoneFiles;
    for (int z = 0; z < zoneCount && z < kCampaignZones; ++z) {
        std::vector<uint8_t> data;
        // The battlefields are taken from the save folder, not from memory, so they must have been
        // written there before. One missing or empty file fails the whole save.
        if (!plat::ReadWholeFile(ZoneFilePath(z), data) || data.empty()) {
            problem = "the battlefield " + plat::ResolvePath(ZoneFilePath(z)) + " is missing";
            break;
        }
        zoneFiles.emplace_back(ZoneEntryName(z), std::move(data));
    }
    // The archive's own reports become the one reason told.
    DatafileErrorScope quiet;
    // Written afresh beside the old file (keeping its other entries) and
    // renamed over it only once every byte, the index included, is on the
    // disk: a failed save loses nothing.
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) plat::CreateDirectory(file.substr(0, slash));
    Datafile out;
    bool ok = problem.empty() && out.OpenReplacement(file, false) >= 0;
    // True for names this save writes anew: the campaign entry and the zone battlefields. Copying
    // those from the old archive as well would leave two entries of one name.
    auto replaced = [&](const char* name) {
        if (DatafileCompareNames(name, entry.c_str()) == 0) return true;
        for (const auto& f : zoneFiles)
            if (DatafileCompareNames(name, f.first.c_str()) == 0) return true;
        return false;
    };
    Datafile old;
    if (ok && plat::FileExists(file) && old.Open(file, "rb") >= 0) {
        for (int i = 0; i < old.GetCount() && ok; ++i) {
            const DatafileEntry* e = old.GetEntry(i);
            if (!e || replaced(e->name) || e->unpackedSize == 0) continue;
            std::vector<uint8_t> data(e->unpackedSize);
            // An old entry that cannot be read in full stops the save, since going on would drop
            // it from the new archive. Its compression choice and both user values are kept.
            ok = old.GetData(e, data.data()) == static_cast<int>(e->unpackedSize) &&
                 out.AddData(e->name, e->compression ? 1 : 0, static_cast<int>(data.size()), data.data(), e->user1,
                             e->user2) > 0;
        }
        old.CloseNoSort();
    }
    if (ok) ok = out.AddData(entry.c_str(), 1, static_cast<int>(image.size()), image.data(), 0, 0) > 0;
    for (size_t i = 0; i < zoneFiles.size() && ok; ++i)
        ok = out.AddData(zoneFiles[i].first.c_str(), 1, static_cast<int>(zoneFiles[i].second.size()),
                         zoneFiles[i].second.data(), 0, 0) > 0;
    // The index and the last bytes are written by the commit: a disk that
    // fills up there fails the save like one that fills up earlier.
    ok = ok ? out.Commit(1) : (out.CloseNoSort(), false);
    if (!ok) {
        // A reason found earlier, such as a missing battlefield, takes precedence over one drawn
        // from the archive's reports. A caller that passes why gets the text and no message is
        // shown; otherwise the player is told here.
        if (problem.empty()) problem = WriteFailureReason(file, quiet);
        if (why)
            *why = problem;
        else
            ShowFileWriteError(file, "the campaign was not saved (" + problem + ")");
        return 0;
    }
    return 1;
}
