/*
 * Turns the battle in play into one flat byte image and back, and carries that image through
 * battle files, in-memory snapshots and network messages. Serialize does the work in both
 * directions over the shared globals (map, players, effects, units, main frame clock), so its read
 * order must mirror its write order. StoreImage and LoadImage wrap it with a version number. The
 * file, snapshot and message methods move images through those two, apart from failures caught
 * before an image exists. Loading clears the old battle state first, and an image that fails part
 * way is replaced by an empty battle.
 */
#include "shell/game_doc.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "battlefield/map.h"
#include "effects/effect.h"
#include "engine/archive.h"
#include "engine/datafile.h"
#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "engine/lz.h"
#include "engine/messages.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "shell/options.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_at_pixel.h"
#include "units/unit_catalog.h"
#include "units/unit_table.h"

CGameDoc g_gameDoc;

namespace {

constexpr unsigned kStrRestartNotFound = 62085;
const StringTableEntries kDocStrings{
    {kStrRestartNotFound, "Restart Game Not Found."},
};

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // accented letters give where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The path with ".BFD" added when it does not name one already.
std::string BattleFilePath(const std::string& path)
{
    // The test ignores case, so "Maps/test.bfd" stays as it is while "Maps/test" becomes
    // "Maps/test.BFD".
    return Upper(path).find(".BFD") == std::string::npos ? path + ".BFD" : path;
}

// The entry a battle file keeps its battle under: the file name without
// directory and extension.
std::string EntryNameOf(const std::string& path)
{
    // The directory goes before the dot is looked for, so a dot in a folder name cannot be taken
    // for the extension: "v1.2/Desert" gives "Desert", and "Maps\a.b.BFD" gives "a.b".
    std::string base = path;
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

int StepsLeft() { return g_mainFrame ? g_mainFrame->m_stepsLeft : 0; }

// The battle's start is stored relative to the game clock, 0 meaning "not
// started yet".  A battle saved in the very step its evaluation started
// would store 0 too and come back unstarted, its clock starting a periodic
// pass late; since a start never lies ahead of the clock, it is stored as 1
// instead, which an older reader takes for a start 1 ms away.
constexpr int32_t kStartedAtSaveClock = 1;

// A battle begun at 5000 and saved at clock 12000 stores -7000. One saved at 5000 stores 1, and
// one not started stores 0.
int32_t StoredStartTime(int32_t start, int32_t clock)
{
    if (start <= 0) return 0;
    const int32_t relative = start - clock;
    return relative == 0 ? kStartedAtSaveClock : relative;
}

// The inverse of StoredStartTime against the loading machine's clock: -7000 read at clock 600000
// gives 593000, so the battle has still run for 7 seconds. The stored 1 gives the clock itself.
int32_t LoadedStartTime(int32_t stored, int32_t clock)
{
    if (stored == 0) return 0;
    return stored == kStartedAtSaveClock ? clock : stored + clock;
}

}  // namespace

// Only speed, speed factor and flags pass through the options; the other document fields keep
// their values. Serialize calls this in the middle of a load when the image does not carry its own
// settings.
void ApplyOptionsToDocument()
{
    BattleOptionFields fields{g_gameDoc.speed, g_gameDoc.speedFactor, g_gameDoc.flags};
    ApplyOptionsTo(g_options, fields);
    g_gameDoc.speed = fields.speed;
    g_gameDoc.speedFactor = fields.speedFactor;
    g_gameDoc.flags = fields.flags;
}

int DocumentGameClock() { return g_mainFrame ? g_mainFrame->m_gameClock : 0; }

// The settings a grid is loaded with: the battle's own, as the document
// holds them while its load runs, and whether this machine joins a network
// battle (a joiner rebuilds the visibility of what it receives).
namespace {
// Raised only around the load in CheckBattlefield, so the terrain set in use is kept while another
// file's grid is read.
bool g_checkingFile = false;   // CheckBattlefield is reading a file

// Reads the flags as they stand at the moment of the call. Serialize therefore has to read the
// flags, and apply the options where needed, before it starts on the grid.
MapLoadContext DocumentLoadContext()
{
    MapLoadContext ctx;
    ctx.keepTerrainSet = g_checkingFile;
    ctx.settingsStored = (g_gameDoc.flags & kDocSettingsStored) != 0;
    ctx.joiningClient = g_gameMode == kModeJoin;
    ctx.shroudOn = (g_gameDoc.flags & kDocShroud) != 0;
    ctx.fogOn = (g_gameDoc.flags & kDocFog) != 0;
    return ctx;
}
}  // namespace

CGameDoc::CGameDoc()
{
    DeleteContents();
    // The provider answers from g_gameDoc, so only that object installs it; constructing another
    // CGameDoc leaves the hook alone.
    if (this == &g_gameDoc) SetMapLoadContextProvider(DocumentLoadContext);
}

void CGameDoc::DeleteContents()
{
    name.clear();
    briefing.clear();
    postText.clear();
    endText.clear();
    startTime = 0;
    // In milliseconds: 30 minutes.
    timeLimit = 1800000;
    lastEvaluation = 0;
    startingCredits = 50000;
    income = 0;
    flags = kDocComputerPlayers;
    speed = 4;
    // Agrees with speed 4 under the formula Serialize uses: 4 / 1000 / 4 = 0.001. Change the two
    // together.
    speedFactor = 0.001f;
    turn = 0;
    reserved1 = 5000;
    shadeLevel = 0;
    reserved2 = 0;
    players = 2;
    winner = 0;
    modified = false;
}

// The flags and speed end at their defaults, not at the player's options; a caller that wants the
// options calls ApplyOptionsToDocument afterwards.
void CGameDoc::ResetForNewGame()
{
    ClearBattleState();
    for (int p = 1; p <= 8; ++p) ResetPlayer(p);
    g_moduleCatalog.ReleaseAllArt();
    g_map.m_width = 0;
    g_localPlayer = 0;
    DeleteContents();
}

// Players, grid and document settings are left alone here: a load overwrites them, and
// ResetForNewGame resets them itself.
void CGameDoc::ClearBattleState()
{
    g_unitTable.ClearAll();
    g_effectList.Reset();
    ResetModulePrototypes();
    g_unitCatalog.SetPurchaseReady(1);
    winner = 0;
    endText.clear();
    lastEvaluation = 0;
}

void StartBattleClock(int turnMs)
{
    if (g_mainFrame) {
        g_mainFrame->ResetGameClock();
        g_mainFrame->SetTurnInterval(turnMs);
    }
    // Set even without a main frame, so battles set up this way start from the same random state
    // with or without a window.
    g_randomSeed = 1;
}

// One archive, two directions: the storing half returns early and the rest is the loading half. A
// field added to one must be added at the same place in the other, or everything after it is read
// from the wrong bytes. Loading writes straight into the live globals, so a failure leaves them
// half filled; LoadImage does the clean-up.
void CGameDoc::Serialize(CArchive& ar)
{
    // Times come back relative to this machine's clock: one that has not
    // run as long as the battle would turn them into "not set".
    if (!ar.IsStoring() && g_mainFrame) g_mainFrame->RaiseGameClock(CMainFrame::kLoadedClockFloor);
    // Taken after the clock has been raised, so that start times are converted against the lifted
    // value.
    const int clock = DocumentGameClock();
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(ar.IsComparing() ? 0 : g_localPlayer);
        ar << briefing << postText << author;
        ar << StoredStartTime(startTime, clock);
        // The entry name and whether the settings were stored say how the
        // battle was last saved, not how it stands.
        ar << timeLimit << startingCredits << income
           << static_cast<decltype(flags)>(ar.IsComparing() ? flags & ~kDocSettingsStored : flags) << speed << turn;
        ar << static_cast<int32_t>(StepsLeft());
        ar << reserved1 << shadeLevel << reserved2 << players;
        ar << (ar.IsComparing() ? std::string() : name);
        g_map.Serialize(ar);
        for (int p = 1; p <= 8; ++p) GetPlayer(p).Serialize(ar);
        g_effectList.SerializeSection(ar);
        // The count goes ahead of the records, so both loops must pick the same ids. Units in
        // slots 3 and 7 give a count of 3 and the ids 0, 3 and 7.
        int32_t count = 0;
        for (int id = 0; id < UnitTable::kSlots; ++id)
            if (id == 0 || g_unitTable.GetSlot(id)) ++count;
        ar << count;
        for (int id = 0; id < UnitTable::kSlots; ++id) {
            CUnit* unit = id == 0 ? g_unitTable.GetUnit(0) : g_unitTable.GetSlot(id);
            if (!unit) continue;
            ar << static_cast<int32_t>(id);
            ar.WriteObject(unit);
        }
        return;
    }

    // The version is not read here: LoadImage reads it from the archive and leaves it in this
    // global before calling.
    if (g_archiveVersion != 1) {
        ar.SetFailed();
        return;
    }
    // Values that need a check or a conversion before they reach a global are read into locals
    // first.
    int32_t local = 0, start = 0, steps = 0;
    ar >> local;
    ar >> briefing >> postText >> author;
    ar >> start >> timeLimit >> startingCredits >> income >> flags >> speed >> turn;
    ar >> steps >> reserved1 >> shadeLevel >> reserved2 >> players;
    // Times beyond any battle would overflow the clock's arithmetic.
    if (ar.Failed() || local < 0 || local > 8 || players < 1 || players > 8 || timeLimit < 0 ||
        timeLimit > kMaxTimeLimit || start < -kMaxTimeLimit || start > kMaxTimeLimit) {
        ar.SetFailed();
        return;
    }
    // A speed out of range is pulled in and does not fail the load: 9 becomes 6, with a factor of
    // 6 / 1000 / 4 = 0.0015.
    speed = static_cast<int16_t>(std::clamp<int>(speed, 2, 6));
    speedFactor = static_cast<float>(speed / 1000.0 / 4.0);
    // Keeps the turn in 0..255 by wrapping, so 300 becomes 44.
    turn = static_cast<int16_t>(turn & 0xFF);
    shadeLevel = std::clamp(shadeLevel, 0, 1);
    SetBattlePlayerCount(players);
    // Comes after the stored speed is in place so that the options win over it, and before the
    // grid, whose load context looks at the shroud and fog flags.
    if (!(flags & kDocSettingsStored)) ApplyOptionsToDocument();
    startTime = LoadedStartTime(start, clock);
    if (g_mainFrame) g_mainFrame->m_stepsLeft = std::clamp(steps, 0, 255);
    g_unitTable.ClearAll();
    g_effectList.Reset();
    ar >> name;
    // From here each section is checked before the next one starts, because after a failed read
    // the position in the archive means nothing.
    if (ar.Failed()) return;
    g_map.Serialize(ar);
    if (ar.Failed()) return;
    for (int p = 1; p <= 8 && !ar.Failed(); ++p) GetPlayer(p).Serialize(ar);
    if (ar.Failed()) return;
    g_effectList.SerializeSection(ar);
    if (ar.Failed()) return;
    int32_t count = 0;
    ar >> count;
    if (ar.Failed() || count < 0 || count > UnitTable::kSlots) {
        ar.SetFailed();
        return;
    }
    // Starts below 0 so that the default unit's id 0 passes as the first. The ids 0, 3, 7 are
    // accepted; 0, 3, 3 fails at the third.
    int lastId = -1;
    for (int32_t n = 0; n < count; ++n) {
        int32_t id = -1;
        ar >> id;
        // Ids come once each, in order, within the table.
        if (ar.Failed() || id <= lastId || id >= UnitTable::kSlots) {
            ar.SetFailed();
            break;
        }
        lastId = id;
        CObject* obj = ar.ReadObject(RUNTIME_CLASS(CUnit));
        if (!obj || ar.Failed()) {
            if (obj) {
                // The archive has to drop its pointer before the object is deleted, or it would go
                // on holding freed memory.
                ar.ForgetLoadedObject(obj);
                delete obj;
            }
            ar.SetFailed();
            break;
        }
        CUnit* unit = static_cast<CUnit*>(obj);
        // Each unit object belongs to one id.
        ar.ForgetLoadedObject(obj);
        // These two marks describe the screen of the machine that saved, not the one loading.
        unit->flags &= ~(UNIT_DRAWN | UNIT_HOVERED);
        if (id == 0) {
            delete unit;   // the table keeps its own default unit
            continue;
        }
        if (g_unitTable.RestoreUnitAt(id, unit) == 0) {
            ar.SetFailed();
            break;
        }
    }
    if (ar.Failed()) return;
    g_unitTable.MatchMapPlanes();
    // Effects that sit on a unit found none when they were read (the units
    // come after them): they take the unit standing on their cell now.
    for (int slot = 1; slot < kEffectSlots; ++slot) {
        CEffect* e = g_effectList.slots[slot];
        // A negative x is not a pixel position. An x of -2 means the effect is tied to the unit
        // whose id is in y, the form EndBoundEffects looks for, so only effects still holding a
        // real position are matched.
        if (!e || slot == kEffectHighBase || !(e->flags & EFFECT_BOUND) || e->x < 0) continue;
        if (const int unit = UnitAtPixel(e->x, e->y)) e->SetPosition(-2, unit);
    }
    g_map.ReapplyScroll();
    // Set last, so a load that fails on the way here never changes the local player through the
    // image.
    g_localPlayer = local;
}

namespace {

std::vector<uint8_t> StoreDocument(CGameDoc& doc, bool comparing)
{
    g_archiveVersion = 1;
    CMemFile file(1024);
    {
        // The archive lives in its own scope so that it is closed, with anything it still buffers
        // written out, before the bytes are copied from the memory file.
        CArchive ar(&file, CArchive::store);
        ar.SetComparing(comparing);
        ar << static_cast<int32_t>(1);
        doc.Serialize(ar);
    }
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

}  // namespace

std::vector<uint8_t> CGameDoc::StoreImage() { return StoreDocument(*this, false); }

std::vector<uint8_t> CGameDoc::StoreComparisonImage() { return StoreDocument(*this, true); }

// Anything under 4 bytes cannot even hold the version number. Both a refused size and a failed
// read end in ResetForNewGame, so a caller that must not lose the current battle has to take a
// StoreImage first.
bool CGameDoc::LoadImage(const uint8_t* data, size_t size)
{
    if (!data || size < 4 || size > kMaxImageBytes) {
        m_lastError = "the battle is cut short";
        ResetForNewGame();
        return false;
    }
    ClearBattleState();
    // The memory file is given a private, writable copy, since the caller's bytes are const.
    std::vector<uint8_t> copy(data, data + size);
    CMemFile file(0);
    file.Attach(copy.data(), copy.size());
    bool ok = false;
    {
        CArchive ar(&file, CArchive::load);
        int32_t version = 0;
        ar >> version;
        g_archiveVersion = version;
        if (version != 1) {
            m_lastError = "the battle is of another version (" + std::to_string(version) + ")";
        } else {
            Serialize(ar);
            ok = !ar.Failed();
            if (!ok) m_lastError = "the battle is damaged";
        }
    }
    // The buffer belongs to the vector, so the file lets go of it once the archive is closed and
    // before either is destroyed.
    file.Detach();
    // Back to the current version, so a foreign number read from a bad image does not linger in
    // the global.
    g_archiveVersion = 1;
    // The effects' art is read now rather than at an effect's first launch
    // in the middle of a step.
    if (ok) g_effectList.LoadArt();
    if (!ok) {
        // Never half a battle: what was read so far goes.
        const std::string keep = m_lastError;
        ResetForNewGame();
        m_lastError = keep;
    }
    return ok;
}

int CGameDoc::LoadBattlefield(const std::string& path, const std::string& entry)
{
    m_lastError.clear();
    const std::string file = BattleFilePath(path);
    const std::string entryName = Upper(entry);
    Datafile df;
    std::vector<uint8_t> image;
    bool read = false;
    if (df.Open(file, "rb") >= 0) {
        // With two or more entries the name decides; a lone entry is taken whatever it is called,
        // so a renamed battle file still opens.
        const DatafileEntry* e = df.GetCount() >= 2 ? df.Find(entryName.c_str()) : df.GetEntry(0);
        // The size is checked before the buffer is allocated, so a damaged directory cannot ask
        // for a huge block of memory.
        if (e && e->unpackedSize <= kMaxImageBytes) {
            image.resize(e->unpackedSize);
            // An empty entry counts as read here and is then turned down by LoadImage as cut
            // short.
            read = e->unpackedSize == 0 || df.GetData(e, image.data()) == static_cast<int>(e->unpackedSize);
        }
        if (!e) m_lastError = "no battle \"" + entryName + "\" in it";
        else if (!read) m_lastError = "the battle cannot be read";
        df.Close(0);
    } else {
        m_lastError = "the file cannot be opened";
    }
    int result = 0;
    if (read && LoadImage(image.data(), image.size())) {
        // Without stored settings the file is a battlefield to start afresh, so scores and times
        // are reset. A saved battle carries the flag and continues where it stood.
        if (!(flags & kDocSettingsStored)) ResetBattleTimes();
        result = 1;
    }
    // Replaces the name Serialize read from the image, which may be an older one if the entry has
    // been renamed.
    name = entryName;
    if (!result && !m_lastError.empty()) m_lastError = plat::ResolvePath(file) + ": " + m_lastError;
    return result;
}

int CGameDoc::LoadBattlefieldKeeping(const std::string& path, const std::string& entry)
{
    // The snapshot is taken in memory before anything is touched, and includes the local player,
    // so the restore brings that back too.
    const std::vector<uint8_t> current = StoreImage();
    const std::string currentName = name;
    if (LoadBattlefield(path, entry)) return 1;
    const std::string why = m_lastError;
    LoadImage(current.data(), current.size());
    name = currentName;
    m_lastError = why;
    return 0;
}

int CGameDoc::CheckBattlefield(const std::string& path, const std::string& entry)
{
    const std::vector<uint8_t> current = StoreImage();
    const std::string currentName = name;
    const int skipArt = g_skipModuleArt;
    // Both switches cover only the trial load. They are put back before the current battle is
    // restored, because that one does need its art and terrain. The earlier value of
    // g_skipModuleArt is kept in case a caller had already set it.
    g_skipModuleArt = 1;
    g_checkingFile = true;
    const int loaded = LoadBattlefield(path, entry);
    g_checkingFile = false;
    g_skipModuleArt = skipArt;
    const std::string why = m_lastError;
    // Runs whether or not the trial succeeded: the file was only being tested, and its battle must
    // not stay loaded.
    LoadImage(current.data(), current.size());
    name = currentName;
    m_lastError = why;
    return loaded;
}

int CGameDoc::SaveBattlefield(const std::string& path, const std::string& entry, bool alone)
{
    m_lastError.clear();
    m_lastWriteProblem.clear();
    const std::string file = BattleFilePath(path);
    const std::string entryName = Upper(entry);
    const std::vector<uint8_t> image = StoreImage();
    // The caller tells the player, once: the archive's own reports are kept.
    DatafileErrorScope quiet;
    // Returns 0 so that each failing path can fill in both error texts and leave in one statement.
    const auto failed = [&] {
        m_lastWriteProblem = WriteFailureReason(file, quiet);
        m_lastError = plat::WritePath(file) + ": cannot be written (" + m_lastWriteProblem + ")";
        return 0;
    };
    // The archive is written afresh beside the old one (with the old one's
    // other battles) and renamed over it only when every write succeeded: a
    // crash or a full disk never leaves a half-written file, and saving the
    // same battle again gives the same file.
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) plat::CreateDirectory(file.substr(0, slash));
    Datafile out;
    if (out.OpenReplacement(file, false) < 0) return failed();
    bool ok = true;
    Datafile old;
    if (!alone && plat::FileExists(file) && old.Open(file, "rb") >= 0) {
        for (int i = 0; i < old.GetCount() && ok; ++i) {
            const DatafileEntry* e = old.GetEntry(i);
            // The entry being saved is left out of the copy and added anew below. Saving B into a
            // file holding A and B copies A, then writes the new B, so the name never appears
            // twice.
            if (!e || DatafileCompareNames(e->name, entryName.c_str()) == 0) continue;
            std::vector<uint8_t> data(e->unpackedSize);
            // An old battle that cannot be read back stops the whole save, which leaves the
            // existing file in place rather than replacing it with one that lacks that battle.
            ok = e->unpackedSize == 0 || old.GetData(e, data.data()) == static_cast<int>(e->unpackedSize);
            if (ok && !data.empty())
                ok = out.AddData(e->name, e->compression ? 1 : 0, static_cast<int>(data.size()), data.data(),
                                 e->user1, e->user2) > 0;
        }
        old.Close(0);
    }
    if (ok) ok = out.AddData(entryName.c_str(), 1, static_cast<int>(image.size()), image.data(), 0, 0) > 0;
    // Commit is reached only when every entry was written; otherwise the replacement is closed
    // without taking the old file's place.
    if (!ok || !out.Commit(1)) {
        out.CloseNoSort();
        return failed();
    }
    return 1;
}

int CGameDoc::OnOpenDocument(const std::string& path)
{
    DeleteContents();
    // "Maps/Desert.BFD" asks for the entry "Desert", which LoadBattlefield turns into "DESERT".
    const int r = LoadBattlefield(path, EntryNameOf(path));
    modified = false;
    return r;
}

int CGameDoc::OnSaveDocument(const std::string& path)
{
    // Has to be set before SaveBattlefield builds the image, since the flag travels inside it and
    // decides how the file loads later.
    flags |= kDocSettingsStored;
    modified = false;
    return SaveBattlefield(path, EntryNameOf(path));
}

void CGameDoc::ResetBattleTimes()
{
    startTime = 0;
    winner = 0;
    endText.clear();
    const int clock = DocumentGameClock();
    for (int p = 1; p <= 8; ++p) {
        CPlayer& player = GetPlayer(p);
        player.score = 0;
        for (int32_t& counter : player.stats) counter = 0;
        // Spreads the computer players 100 ms apart instead of having them think together: at
        // clock 5000, player 3 is due at 5300. Other controllers keep their value.
        if (player.controller >= kControllerAiFirst) player.last_think = clock + 100 * p;
    }
}

namespace {

// The tail must begin with its own separator, as nothing is put between it and the base directory.
// Without an application the current directory serves.
std::string DataPath(const char* tail)
{
    CGameApp* app = GameApp();
    return (app ? app->GetBaseDir() : std::string(".")) + tail;
}

}  // namespace

int CGameDoc::QuickSave()
{
    flags |= kDocSettingsStored;
    return SaveBattlefield(DataPath("\\Maps\\QUICKSAVE"), "DEFAULT");
}

int CGameDoc::QuickLoad() { return LoadBattlefieldKeeping(DataPath("\\Maps\\QUICKSAVE"), "DEFAULT"); }

std::string CGameDoc::RestartSnapshotPath() { return plat::InstanceTempDirectory() + "restart"; }

// Unlike QuickSave, this leaves kDocSettingsStored as it is. A battle without the flag therefore
// takes the player's options and fresh times again when the snapshot is loaded.
int CGameDoc::SaveRestartSnapshot() { return SaveBattlefield(RestartSnapshotPath(), "restart"); }

int CGameDoc::LoadRestartSnapshot()
{
    const int r = LoadBattlefield(RestartSnapshotPath(), "restart");
    if (!r) MessageBoxResource(kStrRestartNotFound);
    return r;
}

std::vector<uint8_t> CGameDoc::MakeGameStateMessage()
{
    // Makes the joining machine keep the settings in the image instead of applying its own options
    // while loading.
    flags |= kDocSettingsStored;
    const std::vector<uint8_t> image = StoreImage();
    std::vector<uint8_t> packed(image.size() + kLzCompressSlack);
    // A result of 0 means no packed form is used, and the image is sent as it is. The two lengths
    // tell the receiver which: 9000 and 40000 for a packed body, 40000 and 40000 for a raw one.
    size_t n = LzCompress(image.data(), packed.data(), image.size());
    const uint8_t* body = n ? packed.data() : image.data();
    if (!n) n = image.size();
    std::vector<uint8_t> msg = MakeGameMessage(kGmGameState, 0, static_cast<int32_t>(n),
                                               static_cast<int32_t>(image.size()));
    msg.insert(msg.end(), body, body + n);
    return msg;
}

void CGameDoc::SendGameState(uint32_t to)
{
    // Outside a network battle this does nothing, so callers need not check the mode first.
    if (!g_netSession.HasSession() || g_gameMode == kModeSingle || g_gameMode == kModeCampaign) return;
    g_netSession.SendGameMessage(MakeGameStateMessage(), to);
}

bool CGameDoc::ReceiveGameState(const uint8_t* message, size_t size)
{
    const GameMessageView v{message, size};
    // Null and too short are ruled out before Type() reads the header, and the subtraction of the
    // header size below cannot wrap.
    if (!message || size < kGameMessageHeader || v.Type() != kGmGameState) return false;
    const int64_t packed = v.Arg2();
    const int64_t raw = v.Arg3();
    // The packed length is bounded by the bytes that arrived and the raw length by the image
    // limit, before either is used to read or allocate.
    if (packed < 0 || raw < 0 || packed > static_cast<int64_t>(size - kGameMessageHeader) ||
        raw > static_cast<int64_t>(kMaxImageBytes))
        return false;
    const uint8_t* body = message + kGameMessageHeader;
    std::vector<uint8_t> image;
    if (packed != raw) {
        image.resize(static_cast<size_t>(raw) + 16);
        const int64_t got = LzDecompress(body, image.data(), static_cast<size_t>(packed), image.size());
        // A body that unpacks to another length than announced is refused before LoadImage, so the
        // current battle is still untouched.
        if (got != raw) return false;
        image.resize(static_cast<size_t>(raw));
    } else {
        image.assign(body, body + packed);
    }
    // LoadImage sets the local player to the sender's, or to 0 when it fails, so this machine's
    // own number is put back in both cases.
    const int local = g_localPlayer;
    const bool ok = LoadImage(image.data(), image.size());
    g_localPlayer = local;
    return ok;
}
