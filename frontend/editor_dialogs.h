// The battlefield editor's three dialogs: a new battlefield with the random
// generator's settings, the scenario (texts, time, credits, players, lock)
// and the players (colour, type, tribe, rank, name, script, credits,
// allies, victory).
//
// Each dialog scales its children to its fixed place on the 640 x 480
// screen.  What the dialogs do to the battle is also reachable without them
// (StartNewBattlefield, ApplyScenario) so that the editor and the tests
// share one path.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "frontend/ui.h"
#include "units/player.h"

enum : int {
    kNewBattlefieldTemplate = 188,
    kNbTerrainSet = 1366, kNbWidth = 1363, kNbHeight = 1364, kNbMesaLabel = 1374,
    kNbRivers = 1367, kNbMesas = 1381, kNbRoads = 1369, kNbGoodies = 1370, kNbCraters = 1371,
    kNbHazards = 1372, kNbOre = 1379, kNbPlants = 1382, kNbRocks = 1384,

    kScenarioTemplate = 167,
    kScBriefing = 1255, kScPostGame = 1257, kScAuthor = 1259, kScTimeLimit = 1249,
    kScStartCredits = 1256, kScIncome = 1258, kScMaxPlayers = 1360, kScLock = 1383,
    kScConfirm = 3, kScAbort = 4,

    kPlayersTemplate = 170,
    kPlPlayer = 1367, kPlColour = 1368, kPlType = 1500, kPlTribe = 1550, kPlRank = 1551,
    kPlRankLabel = 1553, kPlName = 1301, kPlScript = 1552, kPlCredits = 1293,
    kPlKillAll = 1164, kPlAllBuildings = 1173, kPlKillHeroes = 1168, kPlSurvive = 1174,
    kPlDoubleCredits = 1175,

    kBattlefieldFileTemplate = 189,
    kBfList = 1044, kBfName = 1351, kBfConfirm = 1408, kBfAbort = 1339,
};

// String-table ids.
enum : unsigned {
    kStrMesas = 106, kStrBuildings = 107,
    kStrDesert = 62643, kStrUrban = 62644, kStrWasteland = 62645, kStrGrassland = 62646,
    kStrTypeNone = 62653,   // .. 62660 "AI Civilian", one per controller value
    kStrReplaceBattlefield = 62990,
};

// The allies check boxes of players 1..8.
inline constexpr std::array<int, 8> kPlAllies{1163, 1165, 1166, 1167, 1169, 1170, 1171, 1172};

// The nine generator lists in the order the generator takes them: rivers,
// mesas, roads, goodies, craters, hazards, ore, plants, rocks.
inline constexpr int kGeneratorLists = 9;
using GeneratorSettings = std::array<int, kGeneratorLists>;
const std::array<std::array<int, 5>, kGeneratorLists>& GeneratorChoices();
// The values the last new battlefield was generated with.
extern GeneratorSettings g_editorGenerator;

// A battlefield side typed or chosen: bounded to 64..125 cells.
int ClampBattlefieldSize(int cells);
// A typed time limit in minutes: bounded to 5..99.
int ClampTimeLimitMinutes(int minutes);
// The grid's terrain-set name of terrain list entry 0..3 ("SAND", "URBN",
// "NUKE", "TMPR").
const char* TerrainSetName(int entry);

// An empty battlefield of `width` x `height` cells (each bounded) with the
// terrain set of list entry `terrainSet`, two players with headquarters,
// and random terrain from `generator`; the editor's changed flag is set.
void StartNewBattlefield(int terrainSet, int width, int height, const GeneratorSettings& generator);

// The scenario dialog's values as typed: minutes, credits / 10, credits per
// five seconds, player count.
struct ScenarioInput {
    std::string briefing, postText, author;
    int minutes = 30;
    int credits = 5000;
    int income = 0;
    int players = 2;
    bool locked = false;
};
void ApplyScenario(const ScenarioInput& input);

class CNewBattlefieldDialog : public ui::Dialog {
public:
    CNewBattlefieldDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}

private:
    void Confirm();
};

class CScenarioDialog : public ui::Dialog {
public:
    CScenarioDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}
};

// The players dialog stores a player's record whenever another player,
// type or tribe is chosen; the battlefield follows on confirm (each stored
// player's headquarters replaced by one of its tribe, its units recoloured).
// Abort writes the records back as they were and touches no unit.
class CPlayersDialog : public ui::Dialog {
public:
    CPlayersDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}
    int CurrentPlayer() const { return m_player; }

private:
    void Show();
    // The current player's record from the controls.
    void Store();
    // The headquarters and unit colours of every stored player (confirm).
    void ApplyToUnits();
    int m_player = 1;
    CPlayer m_saved[kPlayerCount];
    std::set<int> m_stored;   // players whose records were stored
};

// The editor's file picker: the battlefields of "<data>\Maps\" (names
// without ".bfd", sorted) and a name field.  Confirm ends with 1 and the
// chosen name; a save picker asks before replacing an existing file.
class CBattlefieldFileDialog : public ui::Dialog {
public:
    CBattlefieldFileDialog(bool save, std::string initialName);
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}
    const std::string& Name() const { return m_name; }

private:
    void Confirm();
    bool m_save;
    std::string m_name;
};

// The battlefields the picker lists.
std::vector<std::string> EditorBattlefieldNames();

// The editor's commands.  Around each dialog the game clock stops and the
// pointer shows; afterwards both resume and the grid's scroll is applied
// again.
// New: keep changes, the new-battlefield dialog (Cancel leaves the editor:
// application state 13), then the scenario dialog.
void EditorNewCommand();
// Open: keep changes, the picker, the load; a locked battlefield starts a
// new one instead.
void EditorOpenCommand();
// Save: the picker, then the save.  1 when the file was written.
int EditorSaveCommand();
void EditorScenarioCommand();
void EditorPlayersCommand();
