#include "units/roster.h"

#include <algorithm>

#include "engine/archive.h"
#include "engine/datafile.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/strings.h"
#include "platform/files.h"

CPlayerRoster g_playerRoster;

const int g_rankThresholds[kRankCount] = {1000,  2000,   5000,   15000,  30000,
                                          75000, 125000, 250000, 500000, 1000000};
std::string g_rankTitles[kRankCount];
std::string g_factionNames[kFactionCount];

namespace {

constexpr unsigned kFirstRankTitleId = 62136;
constexpr unsigned kFirstFactionNameId = 200;

// "Fearsum" is the title's own slang spelling.
const StringTableEntries kRosterStrings{
    {200, "General"},     {201, "Enforcer"},   {202, "Biker"},       {203, "Death Cult"},
    {204, "Cyborg"},      {205, "Amazon"},     {206, "Trailer Trash"},
    {62136, "Rookie"},    {62137, "Warrior"},  {62138, "Tough"},     {62139, "Nasty"},
    {62140, "Fearsum"},   {62141, "Inspired"}, {62142, "Thunderous"}, {62143, "Master"},
    {62144, "Lord"},      {62145, "Unbelievable"},
};

// The archive version every Serialize goes by, set for the length of a scope.
class ArchiveVersionScope {
public:
    explicit ArchiveVersionScope(int32_t version) : m_saved(g_archiveVersion) { g_archiveVersion = version; }
    ~ArchiveVersionScope() { g_archiveVersion = m_saved; }
    ArchiveVersionScope(const ArchiveVersionScope&) = delete;
    ArchiveVersionScope& operator=(const ArchiveVersionScope&) = delete;

private:
    int32_t m_saved;
};

// Reads one entry into `record`; false when it cannot be read whole.
bool ReadRosterEntry(Datafile& file, const DatafileEntry* entry, CPlayer& record)
{
    if (!entry || entry->unpackedSize > kMaxPlayerRecordBytes)
        return false;
    CMemFile memFile;
    if (!file.ReadToMemFile(entry, &memFile))
        return false;
    bool ok;
    {
        CArchive ar(&memFile, CArchive::load);
        record.Serialize(ar);
        ok = !ar.Failed();
    }
    delete[] memFile.Detach();
    return ok;
}

}  // namespace

void LoadRankTitles()
{
    for (int i = 0; i < kRankCount; ++i)
        g_rankTitles[i] = ResourceString(kFirstRankTitleId + i);
}

void LoadFactionNames()
{
    for (int i = 0; i < kFactionCount; ++i)
        g_factionNames[i] = ResourceString(kFirstFactionNameId + i);
}

// ---- CPlayerRoster ------------------------------------------------------------

void CPlayerRoster::Clear()
{
    for (CPlayer& p : m_players)
        p.Init();
    m_loaded = false;
    m_path.clear();
}

void CPlayerRoster::Load(const std::string& dataDir, const std::string& callsign)
{
    Clear();
    if (dataDir.empty())
        return;
    m_path = dataDir + "\\players\\" + "recent.dta";

    Datafile file;
    const int count = file.Open(m_path, "rb");
    if (count > 0) {
        // The file holds this program's records, which carry no version word.
        ArchiveVersionScope version(1);
        int next = 1;
        for (int i = 0; i < count && next <= kRosterSize; ++i) {
            CPlayer record;
            // Entries that cannot be read leave no gap: saving would stop
            // at the gap and lose every player behind it.
            if (!ReadRosterEntry(file, file.GetEntry(i), record) || record.GetName().empty() ||
                Find(record.GetName()) != 0)
                continue;
            m_players[next++] = std::move(record);
        }
    }
    file.CloseNoSort();
    m_loaded = true;

    if (!callsign.empty() && Find(callsign) == 0) {
        CPlayer player;
        player.SetName(callsign);
        player.color = MakePixel16(255, 0, 0);
        Add(player);
    }
}

bool CPlayerRoster::Save()
{
    if (!m_loaded || m_path.empty())
        return false;
    const size_t slash = m_path.find_last_of('\\');
    plat::CreateDirectory(m_path.substr(0, slash));

    // The new roster is built in a file beside the old one and then renamed
    // over it, so a failed save leaves the old roster whole.
    const std::string temp = m_path + ".new";
    bool ok = false;
    {
        Datafile file;
        if (file.Open(temp, "w+b") >= 0) {
            ok = true;
            for (int i = 1; i <= kRosterSize && ok && !m_players[i].GetName().empty(); ++i) {
                CMemFile memFile;
                {
                    CArchive ar(&memFile, CArchive::store);
                    m_players[i].Serialize(ar);
                }
                ok = file.AddFromMemFile(m_players[i].GetName().c_str(), &memFile, 1, 0, 0);
            }
            file.Close(1);
        }
    }
    ok = ok && plat::ReplaceFile(temp, m_path);
    if (!ok)
        plat::DeleteFile(temp);
    return ok;
}

int CPlayerRoster::Find(std::string_view name) const
{
    if (name.empty())
        return 0;
    for (int i = 1; i <= kRosterSize; ++i)
        if (EqualNoCase(m_players[i].GetName(), name))
            return i;
    return 0;
}

int CPlayerRoster::Add(const CPlayer& record)
{
    if (record.controller > kControllerHuman || record.GetName().empty())
        return 0;
    // A copy first: the record may be one of the entries that move.
    CPlayer entry = record;
    entry.flags &= ~static_cast<uint32_t>(kPlayerRosterCleared);

    const int known = Find(entry.GetName());
    int slot = known;
    for (int i = 1; i <= kRosterSize && !slot; ++i)
        if (m_players[i].GetName().empty())
            slot = i;
    for (int i = 1; i <= kRosterSize && !slot; ++i) {
        if (m_players[i].flags & kPlayerProtected)
            continue;
        for (int k = i; k < kRosterSize; ++k)
            m_players[k] = std::move(m_players[k + 1]);
        slot = kRosterSize;
    }
    if (!slot)
        return 0;
    // A player who quit carries the score -1 as the battle's marker; the
    // roster keeps the score it had (0 for a newcomer) instead.
    if (entry.score < 0)
        entry.score = known ? std::max(0, m_players[known].score) : 0;
    m_players[slot] = std::move(entry);
    return slot;
}
