/*
 * Plays whole battles without a window, both for the gvbattle program and for code that drives a
 * HeadlessBattle directly. The constructor sets up process-wide state, Load fills the global
 * document, GiveSidesToComputerPlayers or SetUpWithIdleSide hands out the sides, and Run or
 * RunToResult advances the main frame step by step. The battle lives in globals such as g_gameDoc,
 * g_unitTable and g_randomSeed, so only one HeadlessBattle can be in use at a time, and the
 * checksum, the side reports and WriteSkirmishBattle work on whatever battle is in memory. The
 * object itself keeps mainly times measured from Load, filled by the unit watches and the run
 * loops.
 */
#include "tools/battle_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "battlefield/battle_clock.h"
#include "battlefield/map.h"
#include "frontend/battle_setup.h"
#include "frontend/front_end.h"
#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "modules/module_catalog.h"
#include "units/computer_player.h"
#include "units/unit_catalog.h"
#include "units/headquarters.h"
#include "units/roster.h"
#include "units/player.h"
#include "units/unit_design.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

// Carries the running CRC on over four bytes, lowest first. The shifts fix the byte order whatever
// the machine's own is: 21 is fed as 15 00 00 00 (hex).
void FeedInt(uint16_t* crc, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    unsigned short c = *crc;
    Crc16Update(&c, bytes, 4);
    *crc = c;
}

constexpr uint32_t kStartTick = 0x10000;

// The shared generator's first value.
constexpr uint32_t kRandomStartSeed = 21;

// The clock before any battle (no main frame yet): game time 0 at the
// default speed.
EffectClock NoBattleClock() { return EffectClock{}; }

}  // namespace

// The CRC starts at 0, runs over the stored image and then over the seed. The order is part of the
// value, so changing it makes checksums differ from those of peers or earlier runs.
uint16_t BattleChecksum()
{
    const std::vector<uint8_t> image = g_gameDoc.StoreComparisonImage();
    unsigned short crc = 0;
    Crc16Update(&crc, image.data(), static_cast<unsigned>(image.size()));
    uint16_t out = crc;
    FeedInt(&out, static_cast<int32_t>(g_randomSeed));
    return out;
}

HeadlessBattle::HeadlessBattle(const std::string& dataDir) : HeadlessBattle(dataDir, kStartTick) {}

// The order matters: the clock and message boxes are switched before anything else runs, the
// design folder is in place before the designs are read, and the frame exists before the watches
// that read its clock. With an empty dataDir the terrain and design folders stay as they are and
// no designs are loaded.
HeadlessBattle::HeadlessBattle(const std::string& dataDir, uint32_t startTick)
{
    ::setenv("GRIMVAST_HEADLESS", "1", 1);
    ::setenv("GRIMVAST_DISPLAY", "headless", 1);
    plat::UseManualClock(startTick);
    plat::UseHeadlessMessageBoxes(true);
    if (!dataDir.empty()) {
        SetTerrainDataDirectory(dataDir);
        m_designs = std::make_unique<DesignFolderScope>(dataDir);
    }
    // The tables start-up builds: tribe names (the computer players' design
    // folders), rank titles and the module catalogue.
    LoadFactionNames();
    LoadRankTitles();
    g_moduleCatalog.Fill();
    // The computer players buy from the designs kept in memory: the battle
    // itself reads no design file.
    // They are read on the clock in use, or before any battle's.
    if (!dataDir.empty()) {
        // Setting a provider is also how the current one is found out, since the call hands back
        // the one it replaces. If there was one, it goes straight back and the designs are read on
        // it; otherwise NoBattleClock stays for the read. The last call then restores the earlier
        // setting, even when that was none.
        const EffectClockFn previous = SetEffectClockProvider(&NoBattleClock);
        if (previous) SetEffectClockProvider(previous);
        g_unitCatalog.LoadDesigns();
        SetEffectClockProvider(previous);
    }
    m_frame = std::make_unique<CMainFrame>();
    // The watches capture this, so they must be cleared before the object goes. Entry 0 of the
    // nine is unused, hence the 1..8 check, and -1 means nothing yet, so later attacks leave the
    // first time alone.
    SetComputerPlayerAttackWatch([this](int player, int, int) {
        if (player >= 1 && player <= 8 && m_firstAttack[player] < 0) m_firstAttack[player] = Elapsed();
    });
    // One hit can fill two entries: if player 2 first hits player 5 at 4000 ms, m_firstHit[2] and
    // m_firstHitTaken[5] both become 4000.
    SetUnitHitWatch([this](const CUnit& victim, const CUnit& attacker) {
        const int by = attacker.player_id, on = victim.player_id;
        if (by >= 1 && by <= 8 && m_firstHit[by] < 0) m_firstHit[by] = Elapsed();
        if (on >= 1 && on <= 8 && m_firstHitTaken[on] < 0) m_firstHitTaken[on] = Elapsed();
    });
}

// Undoes the set-up roughly backwards: the watches go first because they point into this object,
// and the document is reset while the frame still exists. The application state is put back only
// if SetUpWithIdleSide saved one.
HeadlessBattle::~HeadlessBattle()
{
    SetComputerPlayerAttackWatch(nullptr);
    SetUnitHitWatch(nullptr);
    if (m_evaluated) {
        g_appState = m_savedState;
        g_localPlayer = 0;
    }
    g_gameDoc.ResetForNewGame();
    m_frame.reset();
    m_designs.reset();
    plat::UseRealClock();
}

// The battle in memory is discarded before the file is read, so a failed load does not leave the
// previous battle in place. error may be null.
bool HeadlessBattle::Load(const std::string& path, std::string* error)
{
    // As every battle's set-up in the game: the clock of a battle played
    // before this one is left behind.
    StartBattleClock(100);
    g_gameDoc.ResetForNewGame();
    if (!g_gameDoc.LoadBattlefield(path, std::string())) {
        if (error) *error = g_gameDoc.LastError();
        return false;
    }
    g_localPlayer = 0;
    // A battle file does not hold the generator: every run starts it afresh.
    g_randomSeed = kRandomStartSeed;
    // The zero point for Elapsed. The marks below are cleared with it, because times from an
    // earlier battle would be measured from a different zero.
    m_loadedAt = GameClock();
    m_decidedAt = -1;
    std::fill(std::begin(m_firstAttack), std::end(m_firstAttack), -1);
    std::fill(std::begin(m_firstHit), std::end(m_firstHit), -1);
    std::fill(std::begin(m_firstHitTaken), std::end(m_firstHitTaken), -1);
    return true;
}

// Naming and control are checked separately: an unnamed computer player gets a name too, but one
// that already has a personality keeps it, whatever type says.
void HeadlessBattle::GiveSidesToComputerPlayers(int type)
{
    for (int p = 1; p <= BattlePlayerCount(); ++p) {
        CPlayer& player = GetPlayer(p);
        if (player.GetName().empty()) player.SetName("Computer " + std::to_string(p));
        if (player.controller < kControllerAiFirst) player.SetAIType(type);
    }
}

bool HeadlessBattle::SetUpWithIdleSide(int idle, int tribe, int type)
{
    // An open place is one with no name and a human controller. Both refusals come before the
    // first change, so a false return leaves the battle as it was.
    if (idle < 1 || idle > BattlePlayerCount()) return false;
    CPlayer& me = GetPlayer(idle);
    if (!me.GetName().empty() || me.controller != kControllerHuman) return false;
    g_localPlayer = idle;
    me.flags |= kPlayerProtected;
    // The name also keeps this place out of the loop below, which turns every unnamed human place
    // into a computer player.
    me.SetName("Idle");
    g_gameMode = kModeSingle;
    BindSkinToPlayers();   // the tribes the set-up may draw
    for (int p = 1; p <= BattlePlayerCount(); ++p) {
        CPlayer& record = GetPlayer(p);
        if (record.GetName().empty() && record.controller == kControllerHuman) {
            MakeComputerPlayer(p);
            // Set after MakeComputerPlayer, so the requested personality replaces whatever the
            // set-up chose.
            record.SetAIType(type);
        }
    }
    // A place whose tribe is already fixed keeps it, and the tribe argument is then ignored.
    // Otherwise the old headquarters goes first and a new one is placed only after SetFaction, so
    // that it is placed for the new tribe; a place that had none gets none.
    if (me.faction == 0) {
        const bool placeholder = KillOwnHeadquartersAtBase(idle);
        me.SetFaction(std::clamp(tribe, 1, 6));
        if (placeholder) PlacePlayerHQ(idle, 0);
    }
    // As in a battle on screen: the clock's evaluation decides only there.
    if (!m_evaluated) m_savedState = g_appState;
    g_appState = kStateBattle;
    // From here on Run stops at a winner and the destructor restores the saved state. The state is
    // saved only on the first call, or a second one would record kStateBattle as the state to go
    // back to.
    m_evaluated = true;
    return true;
}

// Without SetUpWithIdleSide all the steps are taken, even past a winner. With it, once the
// decision time is set, this call and later ones take no more steps.
void HeadlessBattle::Run(int steps)
{
    for (int i = 0; i < steps; ++i) {
        if (m_evaluated && m_decidedAt >= 0) return;
        m_frame->StepHeadless();
        if (m_evaluated && g_gameDoc.winner != 0) m_decidedAt = Elapsed();
    }
}

HeadlessBattle::Result HeadlessBattle::RunToResult(int steps)
{
    // Needed here as well, because after GiveSidesToComputerPlayers nothing else has switched the
    // evaluation on.
    g_appState = kStateBattle;
    Result result;
    for (int i = 0; i < steps && g_gameDoc.winner == 0; ++i) {
        // The result screen takes the document's start time for its own
        // clock: the battle's is the one before the deciding step.
        const int start = g_gameDoc.startTime;
        m_frame->StepHeadless();
        if (g_gameDoc.winner != 0) {
            // Counted from Load, while gameTimeMs below counts from the battle's own start. With a
            // start of 2000 and a clock of 65000, gameTimeMs is 63000; a start of 0 or less gives
            // 0.
            if (m_decidedAt < 0) m_decidedAt = Elapsed();
            result.winner = g_gameDoc.winner;
            result.reason = g_gameDoc.endText;
            result.gameTimeMs = start > 0 ? m_frame->m_gameClock - start : 0;
            return result;
        }
    }
    // The steps ran out, so no deciding step has changed the start time and it can be read
    // directly.
    result.gameTimeMs = g_gameDoc.startTime > 0 ? m_frame->m_gameClock - g_gameDoc.startTime : 0;
    return result;
}

// Unlike Load, this neither restarts the battle clock nor reseeds the generator, and the
// first-attack and first-hit times are kept, so the run can carry on from here.
bool HeadlessBattle::SaveAndLoad(const std::string& path, std::string* error)
{
    g_gameDoc.flags |= kDocSettingsStored;
    const std::string entry = "MIDWAY";
    // Both calls need the same entry name. The load is tried only if the save succeeded, so
    // LastError belongs to whichever of them failed.
    if (!g_gameDoc.SaveBattlefield(path, entry) || !g_gameDoc.LoadBattlefield(path, entry)) {
        if (error) *error = g_gameDoc.LastError();
        return false;
    }
    // The file brings back the player who sits at this machine, as a load
    // on screen does: the idle side's view (its shroud, the items hidden from
    // it) goes on being uncovered by its units, and the computer players'
    // scouts read that view.
    return true;
}

namespace {

// Three warrior kinds of each tribe 1..6, by module type.
constexpr int kSkirmishKinds[6][3] = {
    {316, 317, 319}, {310, 311, 312}, {333, 335, 334}, {340, 341, 342}, {327, 329, 328}, {323, 322, 325},
};

// Where the sides' bases go, as eighths of the battlefield.
constexpr int kBaseEighths[8][2] = {{1, 1}, {7, 7}, {7, 1}, {1, 7}, {4, 1}, {4, 7}, {1, 4}, {7, 4}};

}  // namespace

// Builds the battle in the same globals a loaded one uses, so whatever battle was in memory is
// lost. The player count and the map's sides are clamped rather than refused.
bool WriteSkirmishBattle(const SkirmishSetup& setup, const std::string& path, std::string* error)
{
    const int players = std::clamp(setup.players, 1, 8);
    // Set up as any battle, from the clock on (the file keeps its times
    // against it); and a new battle keeps the author of the last one loaded.
    // The file is the same on every machine, whatever it played before.
    StartBattleClock(100);
    g_gameDoc.ResetForNewGame();
    g_gameDoc.author.clear();
    g_gameDoc.players = players;
    SetBattlePlayerCount(players);
    g_map.ClearPlanes();
    g_map.m_setName = setup.terrainSet;
    g_map.m_width = std::clamp(setup.width, 16, kMapMaxCells);
    g_map.m_height = std::clamp(setup.height, 16, kMapMaxCells);
    if (!LoadTerrainSet(setup.terrainSet)) {
        if (error) *error = "the terrain set " + setup.terrainSet + " cannot be loaded";
        return false;
    }
    // Seeded right before the generation, so nothing done earlier can shift the terrain. Only the
    // low 20 bits count: 0x100001 gives the same battlefield as 1.
    g_randomSeed = setup.seed & 0xFFFFF;
    g_map.GenerateRandom(1, 2, 1, 4, 6, 0, 3, 6, 6);
    for (int p = 1; p <= players; ++p) {
        CPlayer& player = GetPlayer(p);
        player.SetName("Side " + std::to_string(p));
        player.controller = kControllerHuman;
        // Tribes repeat after six: player 7 gets tribe 1 and player 8 tribe 2.
        player.faction = 1 + (p - 1) % 6;
        player.credits = 5000;
        // Multiplied before dividing, so the eighth is taken in pixels and not cut to whole cells.
        // On a map 64 cells wide, player 1's base is 8 cells in and player 2's is 56.
        player.base_x = g_map.m_width * kCellPixels * kBaseEighths[p - 1][0] / 8;
        player.base_y = g_map.m_height * kCellPixels * kBaseEighths[p - 1][1] / 8;
        PlacePlayerHQ(p, 0);
        for (int i = 0; i < setup.warriors; ++i) {
            auto* w = new CWarrior;
            w->player_id = static_cast<uint8_t>(p);
            // The three kinds take turns, so 8 warriors of tribe 1 are three of 316, three of 317
            // and two of 319.
            w->AddModule(kSkirmishKinds[player.faction - 1][i % 3]);
            w->Recalculate();
            MapPoint at{};
            FindFreeCellNear(*w, player.base_x, player.base_y, &at);
            if (!g_unitTable.AddUnit(w)) break;
            // The half cell moves the warrior from the found cell's corner to its middle.
            w->SetPos(at.x + kCellPixels / 2, at.y + kCellPixels / 2);
            w->modules[0].Activate(*w);
        }
    }
    g_gameDoc.flags |= kDocSettingsStored;
    if (!g_gameDoc.SaveBattlefield(path, "SKIRMISH")) {
        if (error) *error = g_gameDoc.LastError();
        return false;
    }
    return true;
}

int HeadlessBattle::GameClock() const { return m_frame->m_gameClock; }

int HeadlessBattle::Elapsed() const { return GameClock() - m_loadedAt; }

int HeadlessBattle::Winner() const { return g_gameDoc.winner; }

std::vector<HeadlessBattle::Side> HeadlessBattle::Sides() const
{
    std::vector<Side> sides;
    for (int p = 1; p <= BattlePlayerCount(); ++p) {
        const CPlayer& player = GetPlayer(p);
        bool hq = false;
        // Ids start at 1 and slots can be empty. The scan ends at the first headquarters that
        // belongs to the player, has health left and does not have a negative x position.
        for (int id = 1; id <= g_unitTable.GetHighestId() && !hq; ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id))
                hq = u->player_id == p && u->IsHQ() && u->GetHealth() > 0 && u->pos.x >= 0;
        // Filled by position, so the values must follow the order of the fields in Side. Most are
        // ints, and the compiler would not notice two of them swapped.
        sides.push_back(Side{p, player.GetName(), player.score, player.credits, g_unitTable.CountLiveUnits(p), hq,
                             player.controller, m_firstAttack[p], m_firstHit[p], m_firstHitTaken[p]});
    }
    return sides;
}

// ---- The program ------------------------------------------------------------

namespace {

// The defaults and ranges quoted here are plain text. The real ones are in BattleRunnerMain, and
// the two must be changed together.
constexpr const char* kRunnerUsage =
    "usage: gvbattle [options] BATTLE\n"
    "  --data DIR         where the terrain sets are read from (default: data beside the program)\n"
    "  --steps N          20 ms steps to run (default 30000: ten minutes)\n"
    "  --personality T    computer personality 2..6 for the sides (default 2)\n"
    "  --save-at N        after N steps, save the battle and load it again\n"
    "  --save-to FILE     the file that save goes to (default: BATTLE's file name with\n"
    "                     .midway.bfd in the game's temporary folder, never beside BATTLE,\n"
    "                     which may lie in the data set)\n"
    "  --idle P           set up as a single battle with place P left to a player who gives no\n"
    "                     orders and the other places to computer players; report the winner\n"
    "  --tribe T          the idle player's tribe 1..6 (default 1)\n";

// The whole text must be a number: "" and "12x" are refused. A number too large for long comes
// back from strtol as its limit and fails the range check. On failure *out keeps its value.
bool ReadCount(const char* text, int low, int high, int* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || end == text || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

// The data beside the program, or beside the folder it is in (where the
// build writes it, one level above the tools).
std::string ProgramDataDir(const char* argv0)
{
    std::string dir = argv0 ? argv0 : "";
    const size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    // For /opt/bin/gvbattle this tries /opt/bin/data, then /opt/bin/../data. If neither exists the
    // first is returned; a name without a slash gives ./data.
    if (!plat::FileExists(dir + "/data") && plat::FileExists(dir + "/../data")) return dir + "/../data";
    return dir + "/data";
}

}  // namespace

std::string MidwaySavePath(const std::string& battle)
{
    const size_t slash = battle.find_last_of("/\\");
    // No separator is added, so the temporary folder's path must end in one. maps/north.bfd
    // becomes north.bfd.midway.bfd there.
    return plat::TempDirectory() + (slash == std::string::npos ? battle : battle.substr(slash + 1)) + ".midway.bfd";
}

namespace {

// Game time as minutes and seconds.
std::string MinutesSeconds(int ms)
{
    char text[32];
    // Cut to whole seconds, not rounded: 125900 ms gives 2:05.
    std::snprintf(text, sizeof text, "%d:%02d", ms / 60000, ms / 1000 % 60);
    return text;
}

}  // namespace

int BattleRunnerMain(int argc, char** argv)
{
    std::string data = ProgramDataDir(argc > 0 ? argv[0] : nullptr);
    std::string battle, saveTo;
    int steps = 30000, personality = kControllerAiFirst, saveAt = -1, idle = 0, tribe = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(kRunnerUsage, stdout);
            return 0;
        }
        bool ok = true;
        // An option that comes last without its value matches none of the option tests and,
        // starting with a dash, ends up as an error. So does a second battle name.
        if (std::strcmp(a, "--data") == 0 && hasValue) data = argv[++i];
        else if (std::strcmp(a, "--steps") == 0 && hasValue) ok = ReadCount(argv[++i], 0, 100000000, &steps);
        else if (std::strcmp(a, "--personality") == 0 && hasValue)
            ok = ReadCount(argv[++i], kControllerAiFirst, kControllerAiLast, &personality);
        else if (std::strcmp(a, "--save-at") == 0 && hasValue) ok = ReadCount(argv[++i], 0, 100000000, &saveAt);
        else if (std::strcmp(a, "--save-to") == 0 && hasValue) saveTo = argv[++i];
        else if (std::strcmp(a, "--idle") == 0 && hasValue) ok = ReadCount(argv[++i], 1, 8, &idle);
        else if (std::strcmp(a, "--tribe") == 0 && hasValue) ok = ReadCount(argv[++i], 1, 6, &tribe);
        else if (a[0] != '-' && battle.empty()) battle = a;
        else ok = false;
        if (!ok) {
            // a still points at the option itself even when its value has been consumed, so the
            // message names the option.
            std::fprintf(stderr, "gvbattle: bad option or value: %s\n%s", a, kRunnerUsage);
            return 1;
        }
    }
    if (battle.empty()) {
        std::fprintf(stderr, "gvbattle: no battle file given\n%s", kRunnerUsage);
        return 1;
    }
    if (saveTo.empty()) saveTo = MidwaySavePath(battle);

    HeadlessBattle run(data);
    std::string error;
    if (!run.Load(battle, &error)) {
        std::fprintf(stderr, "gvbattle: %s\n", error.c_str());
        return 1;
    }
    // 0 can only mean that --idle was not given, since ReadCount accepts 1..8 there.
    if (idle == 0) {
        run.GiveSidesToComputerPlayers(personality);
    } else if (!run.SetUpWithIdleSide(idle, tribe, personality)) {
        std::fprintf(stderr, "gvbattle: place %d is not an open place of %s\n", idle, battle.c_str());
        return 1;
    }
    HeadlessBattle::Result result;
    // A save point at or past the last step is ignored, and 0 saves before the first step. With
    // 30000 steps and --save-at 10000 the run is 10000 steps, the save and load, then 20000 more.
    // If the battle is decided in the first part, that result stands and nothing is saved.
    if (saveAt >= 0 && saveAt < steps) {
        result = run.RunToResult(saveAt);
        if (result.winner == 0) {
            if (!run.SaveAndLoad(saveTo, &error)) {
                std::fprintf(stderr, "gvbattle: saving and loading midway: %s\n", error.c_str());
                return 1;
            }
            result = run.RunToResult(steps - saveAt);
        }
    } else {
        result = run.RunToResult(steps);
    }
    std::printf("checksum %04X\n", BattleChecksum());
    for (const HeadlessBattle::Side& s : run.Sides()) {
        std::printf("player %d \"%s\" score %d credits %d units %d headquarters %s", s.player, s.name.c_str(), s.score,
                    s.credits, s.units, s.headquarters ? "yes" : "no");
        const auto when = [](int ms) { return ms >= 0 ? MinutesSeconds(ms) : std::string("none"); };
        // A side that is not a computer player gets this part only if an attack of its was
        // recorded.
        if (s.controller >= kControllerAiFirst || s.firstAttack >= 0)
            std::printf(" first attack %s", when(s.firstAttack).c_str());
        std::printf(" first hit %s first hit taken %s\n", when(s.firstHit).c_str(), when(s.firstHitTaken).c_str());
    }
    // These times count from Load, while the result line below counts from the battle's start, so
    // the two can differ.
    if (idle != 0) {
        if (run.Winner() != 0)
            std::printf("winner player %d at %s\n", run.Winner(), MinutesSeconds(run.DecidedAt()).c_str());
        else
            std::printf("undecided after %s\n", MinutesSeconds(run.Elapsed()).c_str());
    }
    // The padding below relies on this. Adding 1000 and dropping the first digit keeps leading
    // zeros, so 61007 ms prints as 61.007, but a negative remainder would lose a digit.
    result.gameTimeMs = std::max(result.gameTimeMs, 0);
    const std::string seconds = std::to_string(result.gameTimeMs / 1000) + "." +
                                std::to_string(1000 + result.gameTimeMs % 1000).substr(1);
    if (result.winner != 0)
        std::printf("result player %d \"%s\" after %s s: %s\n", result.winner,
                    GetPlayer(result.winner).GetName().c_str(), seconds.c_str(), result.reason.c_str());
    else
        std::printf("result undecided after %s s\n", seconds.c_str());
    return 0;
}
