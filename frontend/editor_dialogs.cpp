/*
 * Builds the editor's modal dialogs (new battlefield, scenario, players, file picker) and carries
 * out what they confirm on the shared g_gameDoc, g_map, g_unitTable and player table. Each dialog
 * makes its template in code, fills its controls in OnInitDialog and acts on them in OnCommand.
 * The new battlefield and scenario dialogs gather plain values and hand them to
 * StartNewBattlefield and ApplyScenario, which do not depend on a window. The players dialog edits
 * the player table while it is open, and restores a copy on abort. The commands at the end run the
 * dialogs through RunPaused, and a confirmed change sets g_editorChanged.
 */
#include "frontend/editor_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/main_frame.h"
#include "frontend/battle_setup.h"
#include "frontend/editor_files.h"
#include "frontend/save_load.h"
#include "frontend/screen_skin.h"
#include "frontend/ui_controls.h"
#include "shell/game_doc.h"
#include "units/headquarters.h"
#include "units/roster.h"
#include "units/unit.h"
#include "units/unit_table.h"

// Until a new battlefield sets them: rivers 1, mesas 4, roads 1, goodies 5,
// craters 5, hazards 2, ore 2, no plants or rocks.
GeneratorSettings g_editorGenerator{1, 4, 1, 5, 5, 2, 2, 0, 0};

namespace {

// The ids from kStrDesert to kStrGrassland and from kStrTypeNone on must stay consecutive and in
// this order, because the dialogs fill their lists by counting ids up. A list position is then
// used directly as the terrain entry or the controller type: position 3 of the type list is "AI
// Aggressive" and is stored as type 3.
const StringTableEntries kStrings{
    {kStrMesas, "mesas"},
    {kStrBuildings, "buildings"},
    {kStrDesert, "Desert"},
    {kStrUrban, "Urban"},
    {kStrWasteland, "Wasteland"},
    {kStrGrassland, "Grassland"},
    {kStrTypeNone, "None"},
    {kStrTypeNone + 1, "Human"},
    {kStrTypeNone + 2, "AI Normal"},
    {kStrTypeNone + 3, "AI Aggressive"},
    {kStrTypeNone + 4, "AI Passive"},
    {kStrTypeNone + 5, "AI Greedy"},
    {kStrTypeNone + 6, "AI Defensive"},
    {kStrTypeNone + 7, "AI Civilian"},
};

// Must match the run of type strings starting at kStrTypeNone; it bounds both the filling of the
// type list and the selection shown.
constexpr int kControllerTypes = 8;
// Cap on credits set in these dialogs. The edit fields show tenths, so the largest number that
// counts there is 25000.
constexpr int kMaxCredits = 250000;
constexpr int kMaxPlayerCredits = 999999;
// Shown in the name and script fields of a player who is not a computer. It is a display text:
// Store does not take it as a name, and Show replaces it with a drawn name if a computer player
// carries it.
constexpr const char* kNoName = "----------";

// Entries 0..8 of the generator lists chosen when the dialog first opens:
// the second entry of each.
std::array<int, kGeneratorLists> g_generatorSelections{1, 1, 1, 1, 1, 1, 1, 1, 1};

// Position i means the same generator setting here, in GeneratorChoices, in g_generatorSelections,
// in the dialog's labels and in GeneratorSettings. A new setting has to go into all of them at the
// same place.
constexpr std::array<int, kGeneratorLists> kGeneratorControls{kNbRivers, kNbMesas,   kNbRoads,
                                                              kNbGoodies, kNbCraters, kNbHazards,
                                                              kNbOre,    kNbPlants,  kNbRocks};

// The players dialog's colour list.
constexpr std::array<uint32_t, 11> kColourList{
    ui::Rgb(200, 200, 200), ui::Rgb(255, 0, 0),   ui::Rgb(255, 160, 0), ui::Rgb(255, 255, 0),
    ui::Rgb(0, 255, 0),     ui::Rgb(0, 255, 160), ui::Rgb(0, 255, 255), ui::Rgb(0, 160, 255),
    ui::Rgb(0, 0, 255),     ui::Rgb(160, 0, 255), ui::Rgb(255, 0, 160)};

// Takes red from the high byte, unlike ColourRefPixel, which takes it from the low byte. Passing a
// value of one form to the other function swaps red and blue.
uint16_t ListColourPixel(uint32_t rgb) { return MakePixel16(int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255)); }
// The colour list's items hold COLORREF values (0x00BBGGRR).
uint32_t ColourRef(uint32_t rgb) { return (rgb >> 16 & 255) | (rgb & 0xFF00) | (rgb & 255) << 16; }
// Reads the form ColourRef writes: orange (255, 160, 0) is held in the list as 0x00A0FF, and its
// low byte 255 comes back as red.
uint16_t ColourRefPixel(uint32_t colorRef)
{
    return MakePixel16(int(colorRef & 255), int(colorRef >> 8 & 255), int(colorRef >> 16 & 255));
}

// The base a player without one starts from.
MapPoint DefaultBase(int p) { return {320 + 192 * (p - 1), 128}; }

// A missing control, an empty text or one that does not start with a number gives 0. Callers rely
// on their clamps to turn that into a legal value.
int Number(ui::Window* w) { return w ? std::atoi(w->Text().c_str()) : 0; }

// Null when the item is missing or is no combo box, so most callers test the result before use.
ui::ComboBoxControl* Combo(ui::Dialog* d, int id) { return dynamic_cast<ui::ComboBoxControl*>(d->Item(id)); }
ui::ButtonControl* Check(ui::Dialog* d, int id) { return dynamic_cast<ui::ButtonControl*>(d->Item(id)); }

// Labels get id 0, since nothing looks them up. A label that must change later needs an id of its
// own, as the mesa label gets.
ui::ControlTemplate Label(const char* text, int x, int y, int width = 40) { return {0, "Static", text, x, y, width, 8, 0}; }
ui::ControlTemplate List(int id, int x, int y, int width = 30, unsigned style = 0)
{
    return {id, "ComboBox", "", x, y, width, 10, ui::kTabStop | style};
}

void Place(ui::Dialog* dialog, int (*scale)(ui::Dialog*, ui::Window*), int x, int y, int width, int height)
{
    // The child pointers are gathered first, so that the scale function is not called while the
    // dialog's own child list is being walked. The rectangle ends at x + width and y + height:
    // 141, 80 with 362 by 254 reaches to 503, 334.
    std::vector<ui::Window*> children;
    for (const auto& w : dialog->Children()) children.push_back(w.get());
    for (ui::Window* w : children) scale(dialog, w);
    dialog->MoveWindow({x, y, x + width, y + height}, false);
}

// A player (1..8) without a headquarters gets one of its tribe at the free
// cell nearest its base.
void GiveHeadquarters(int p)
{
    // A player who already has a headquarters is left alone, so this can be repeated over the
    // players in play at any time. StartNewBattlefield depends on that for its second pass.
    if (!g_unitTable.FindPlayerHQ(p)) PlacePlayerHQ(p, 0);
}

// Tribe 0 uses name 0 without drawing a random number; the other tribes pick one of three names.
std::string DrawComputerName(int faction) { return ComputerPlayerName(faction, faction ? RandomInt(3) : 0); }

}  // namespace

// Indexed by setting first, then by list position. With the starting position 1 everywhere, mesas
// give 4 and craters 10. Every row needs five values, because the remembered position is used as
// an index without a further check.
const std::array<std::array<int, 5>, kGeneratorLists>& GeneratorChoices()
{
    static const std::array<std::array<int, 5>, kGeneratorLists> choices{{
        {0, 1, 2, 3, 4},       // rivers
        {2, 4, 6, 8, 16},      // mesas
        {0, 1, 2, 3, 4},       // roads
        {0, 5, 10, 20, 25},    // goodies
        {0, 10, 20, 40, 80},   // craters
        {0, 10, 20, 40, 80},   // hazards
        {0, 2, 4, 8, 16},      // ore
        {0, 4, 8, 16, 32},     // plants
        {0, 4, 8, 16, 32},     // rocks
    }};
    return choices;
}

// Sizes are in cells. An empty or unreadable size field arrives as 0 and becomes 64; 200 becomes
// 125.
int ClampBattlefieldSize(int cells) { return std::clamp(cells, 64, 125); }
int ClampTimeLimitMinutes(int minutes) { return std::clamp(minutes, 5, 99); }

// The order matches the terrain list of the dialog: Desert, Urban, Wasteland, Grassland. An entry
// out of range takes the nearest end, so -1 gives "SAND".
const char* TerrainSetName(int entry)
{
    static const char* const names[] = {"SAND", "URBN", "NUKE", "TMPR"};
    return names[std::clamp(entry, 0, 3)];
}

void StartNewBattlefield(int terrainSet, int width, int height, const GeneratorSettings& generator)
{
    // The reset comes first because what follows reads the fresh document: its player count and
    // starting credits decide how the players are set up.
    g_gameDoc.ResetForNewGame();
    SetDefaultPlayerColours();
    g_gameDoc.name = "Default";

    // The size is set before the planes are cleared and before any headquarters looks for a free
    // cell, since both work on the map at its new size.
    g_map.m_width = ClampBattlefieldSize(width);
    g_map.m_height = ClampBattlefieldSize(height);
    g_map.SetMinimapRect(g_map.GetMinimapRect());
    g_map.ClearPlanes();

    g_localPlayer = 1;
    SetBattlePlayerCount(g_gameDoc.players);
    // Base and credits go to every player slot, also those beyond the current player count. Only
    // the players in play get a controller and a headquarters in the next loop.
    for (int p = 1; p < kPlayerCount; ++p) {
        CPlayer& player = GetPlayer(p);
        const MapPoint base = DefaultBase(p);
        player.base_x = base.x;
        player.base_y = base.y;
        player.credits = std::clamp(g_gameDoc.startingCredits, 0, kMaxPlayerCredits);
    }
    // Player 1 is the human and the others start as the first computer type. The base set above
    // must already be there, as the headquarters is placed near it.
    for (int p = 1; p <= g_gameDoc.players; ++p) {
        CPlayer& player = GetPlayer(p);
        if (p == 1)
            player.controller = kControllerHuman;
        else
            player.SetAIType(kControllerAiFirst);
        GiveHeadquarters(p);
    }

    g_map.m_setName = TerrainSetName(terrainSet);
    LoadTerrainSet(g_map.m_setName);

    // The settings are kept in g_editorGenerator as well as used here. They are passed by
    // position, so their order must stay that of the generator lists.
    g_editorGenerator = generator;
    g_map.GenerateRandom(generator[0], generator[1], generator[2], generator[3], generator[4], generator[5],
                         generator[6], generator[7], generator[8]);
    // The headquarters went down before the new set's ground was laid; one
    // that found no room then is placed on the finished battlefield.
    for (int p = 1; p <= g_gameDoc.players; ++p) GiveHeadquarters(p);
    // A new battlefield counts as changed from the start, even before the player edits it.
    g_editorChanged = 1;
    g_map.ScrollTo(0, 0);
    RecordHqPositions();
}

// Takes raw numbers as typed and does its own limiting, so callers need not check them. Slots
// beyond the new player count are emptied first; then the players in play are adjusted, given a
// controller where they are new, and given a headquarters.
void ApplyScenario(const ScenarioInput& in)
{
    g_gameDoc.briefing = in.briefing;
    g_gameDoc.postText = in.postText;
    g_gameDoc.author = in.author;
    // Minutes are stored as milliseconds: 30 becomes 1800000, and 0 from an empty field is raised
    // to 5 minutes, or 300000.
    g_gameDoc.timeLimit = ClampTimeLimitMinutes(in.minutes) * 60000;
    // The document holds twice the typed income, at most 100. Typing 30 stores 60; typing 80 would
    // give 160, stores 100 and shows as 50 the next time.
    g_gameDoc.income = int16_t(std::min(2 * std::max(in.income, 0), 100));
    const int credits = std::clamp(in.credits, 0, kMaxCredits / 10) * 10;
    // Must be taken before startingCredits is overwritten, since the players in play are moved by
    // this difference and not set to the new amount.
    const int delta = credits - g_gameDoc.startingCredits;
    g_gameDoc.startingCredits = credits;
    if (in.locked)
        g_gameDoc.flags |= kDocScenarioLocked;
    else
        g_gameDoc.flags &= uint16_t(~kDocScenarioLocked);
    g_gameDoc.players = std::clamp(in.players, 2, 8);
    SetBattlePlayerCount(g_gameDoc.players);

    const int startCredits = std::min(credits, kMaxPlayerCredits);
    for (int p = g_gameDoc.players + 1; p < kPlayerCount; ++p) {
        // The player's units are removed before his record is reset, so that no unit stays behind
        // for a slot that is out of play. The highest id is asked for again on each pass because
        // removals may lower it, and free slots give null.
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
            const CUnit* unit = g_unitTable.GetSlot(id);
            if (unit && unit->player_id == p) g_unitTable.RemoveUnit(id);
        }
        ResetPlayer(p);
        CPlayer& player = GetPlayer(p);
        player.credits = startCredits;
        // A base x of -1 means the player has no base. He gets the default one, so the slot is
        // ready if the player count is raised later.
        if (player.base_x == -1) {
            player.base_x = DefaultBase(p).x;
            player.base_y = DefaultBase(p).y;
        }
    }
    // The colour of a freshly made record marks a slot that was never set up. A player set to type
    // none who has a colour of his own does not match it and stays at none.
    const uint16_t newRecordColour = CPlayer().color;
    for (int p = 1; p <= g_gameDoc.players; ++p) {
        CPlayer& player = GetPlayer(p);
        if (player.controller != kControllerNone) {
            // Keeps what the player has gained or lost: raising the start from 10000 to 15000
            // takes a player with 12000 to 17000. A large cut stops at 0 instead of going
            // negative.
            player.credits = std::clamp(std::clamp(player.credits + delta, 0, kMaxCredits), 0, kMaxPlayerCredits);
        } else if (player.color == newRecordColour) {
            // The list position is the player number, so player 3 starts from yellow, and entry 0
            // goes to nobody here. AssignUniquePlayerColour then settles the case of a colour
            // already in use.
            player.color = ListColourPixel(kColourList[size_t(p)]);
            AssignUniquePlayerColour(p, player);
            player.credits = startCredits;
            player.SetAIType(kControllerAiFirst);
            if (player.base_x == -1) {
                player.base_x = DefaultBase(p).x;
                player.base_y = DefaultBase(p).y;
            }
        }
        // Covers new computer players as well as existing ones without a name; a name already set
        // is kept.
        if (player.controller > kControllerHuman && player.GetName().empty())
            player.SetName(DrawComputerName(player.faction));
        GiveHeadquarters(p);
    }
    g_editorChanged = 1;
    RecordHqPositions();
}

// ---- new battlefield --------------------------------------------------------------------

namespace {

ui::DialogTemplate NewBattlefieldTemplate()
{
    static const char* const labels[kGeneratorLists] = {"rivers:",  "mesas:",   "roads:",  "goodies:", "craters:",
                                                        "hazards:", "ore:",     "plants:", "rocks:"};
    ui::DialogTemplate t;
    t.id = kNewBattlefieldTemplate;
    t.caption = "New battlefield";
    t.width = 181;
    t.height = 127;
    t.controls = {
        {0, "PixButton", "Pod_SML", 0, 0, 181, 127, 0},
        Label("new battlefield", 4, 3, 80),
        Label("terrain:", 4, 16),
        List(kNbTerrainSet, 44, 15, 60),
        Label("width:", 4, 30),
        List(kNbWidth, 44, 29, 40, ui::kEditable),
        Label("height:", 94, 30),
        List(kNbHeight, 134, 29, 40, ui::kEditable),
    };
    // The first five settings fill the left column and the other four the right one, 12 units
    // apart. Setting 6, ore, lands at x 94 and y 46 + 12 * 1 = 58.
    for (int i = 0; i < kGeneratorLists; ++i) {
        const int x = i < 5 ? 4 : 94;
        const int y = 46 + 12 * (i < 5 ? i : i - 5);
        ui::ControlTemplate label = Label(labels[i], x, y + 1);
        // Only this label has an id, because OnCommand changes its text when the terrain set
        // changes.
        if (kGeneratorControls[size_t(i)] == kNbMesas) label.id = kNbMesaLabel;
        t.controls.push_back(label);
        t.controls.push_back(List(kGeneratorControls[size_t(i)], x + 40, y));
    }
    t.controls.push_back(ui::FancyButtonTemplate(ui::IDOK, "^confirm", 20, 112, 50));
    t.controls.push_back(ui::FancyButtonTemplate(ui::IDCANCEL, "@abort", 110, 112, 50));
    return t;
}

}  // namespace

CNewBattlefieldDialog::CNewBattlefieldDialog() : ui::Dialog(NewBattlefieldTemplate()) {}

bool CNewBattlefieldDialog::OnInitDialog()
{
    Place(this, ScaleChildTo362x254, 141, 80, 362, 254);
    if (auto* sets = Combo(this, kNbTerrainSet)) {
        for (unsigned id = kStrDesert; id <= kStrGrassland; ++id) sets->AddString(ResourceString(id));
        sets->SetCurSel(0);
    }
    for (int id : {kNbWidth, kNbHeight}) {
        if (auto* size = Combo(this, id)) {
            // The player may also type a size that is not listed. Confirm reads the text and not
            // the selection, so the text is set along with the default entry, 96.
            for (const char* s : {"64", "80", "96", "110", "125"}) size->AddString(s);
            size->SetCurSel(2);
            size->SetText(size->GetText(2));
        }
    }
    for (int i = 0; i < kGeneratorLists; ++i) {
        auto* list = Combo(this, kGeneratorControls[size_t(i)]);
        if (!list) continue;
        for (int value : GeneratorChoices()[size_t(i)]) list->AddString(std::to_string(value));
        // The last confirmed choices come back each time the dialog opens; an aborted dialog does
        // not change them.
        list->SetCurSel(g_generatorSelections[size_t(i)]);
    }
    return true;
}

void CNewBattlefieldDialog::Confirm()
{
    const auto* sets = Combo(this, kNbTerrainSet);
    GeneratorSettings generator{};
    for (int i = 0; i < kGeneratorLists; ++i) {
        auto* list = Combo(this, kGeneratorControls[size_t(i)]);
        const int sel = list ? list->GetCurSel() : -1;
        // A list without a selection keeps its remembered position, so the index below is always
        // one that was valid before.
        if (sel >= 0) g_generatorSelections[size_t(i)] = sel;
        generator[size_t(i)] = GeneratorChoices()[size_t(i)][size_t(g_generatorSelections[size_t(i)])];
    }
    StartNewBattlefield(sets ? std::max(sets->GetCurSel(), 0) : 0, Number(Item(kNbWidth)), Number(Item(kNbHeight)),
                        generator);
    EndDialog(ui::IDOK);
}

void CNewBattlefieldDialog::OnCommand(int id, int code)
{
    switch (id) {
    case kNbTerrainSet:
        if (code == ui::kCbnSelChange && Item(kNbMesaLabel)) {
            // Entry 1 is the urban set, where the mesa setting is labelled as buildings. The value
            // itself is passed on unchanged.
            const bool urban = Combo(this, kNbTerrainSet)->GetCurSel() == 1;
            Item(kNbMesaLabel)->SetText(ResourceString(urban ? kStrBuildings : kStrMesas) + ":");
        }
        break;
    case ui::IDOK: Confirm(); break;
    case ui::IDCANCEL:
        RecordHqPositions();
        EndDialog(ui::IDCANCEL);
        break;
    default: break;
    }
}

// ---- scenario ---------------------------------------------------------------------------

namespace {

ui::DialogTemplate ScenarioTemplate()
{
    ui::DialogTemplate t;
    t.id = kScenarioTemplate;
    t.caption = "Scenario";
    t.width = 225;
    t.height = 160;
    t.controls = {
        {0, "PixButton", "Pod_LRG", 0, 0, 225, 160, 0},
        Label("briefing", 4, 3),
        {kScBriefing, "Edit", "", 4, 12, 217, 40, ui::kTabStop | ui::kMultiLine},
        Label("post game", 4, 54, 60),
        {kScPostGame, "Edit", "", 4, 63, 217, 30, ui::kTabStop | ui::kMultiLine},
        Label("author", 4, 96),
        {kScAuthor, "Edit", "", 44, 95, 177, 10, ui::kTabStop},
        Label("time limit", 4, 109),
        {kScTimeLimit, "Edit", "", 60, 108, 30, 10, ui::kTabStop},
        Label("credits", 100, 109),
        {kScStartCredits, "Edit", "", 150, 108, 40, 10, ui::kTabStop},
        Label("credits / 5s", 4, 122, 55),
        {kScIncome, "Edit", "", 60, 121, 30, 10, ui::kTabStop},
        Label("players", 100, 122),
        List(kScMaxPlayers, 150, 121),
        {kScLock, "Button", "lock scenario", 4, 134, 80, 10, ui::kTabStop | ui::kCheckBox},
        ui::FancyButtonTemplate(kScConfirm, "^confirm", 40, 146, 50),
        ui::FancyButtonTemplate(kScAbort, "@abort", 130, 146, 50),
    };
    return t;
}

}  // namespace

CScenarioDialog::CScenarioDialog() : ui::Dialog(ScenarioTemplate()) {}

bool CScenarioDialog::OnInitDialog()
{
    Place(this, ScaleChildTo450x320, 97, 80, 450, 320);
    // The fields show the document's values in the units ApplyScenario expects back: milliseconds
    // as minutes, credits as tenths and income as halves. A change to either side has to be made
    // in the other too.
    auto set = [&](int id, const std::string& text) {
        if (ui::Window* w = Item(id)) w->SetText(text);
    };
    set(kScBriefing, g_gameDoc.briefing);
    set(kScPostGame, g_gameDoc.postText);
    set(kScAuthor, g_gameDoc.author);
    set(kScTimeLimit, std::to_string(g_gameDoc.timeLimit / 60000));
    set(kScStartCredits, std::to_string(g_gameDoc.startingCredits / 10));
    set(kScIncome, std::to_string(g_gameDoc.income / 2));
    if (auto* players = Combo(this, kScMaxPlayers)) {
        for (int n = 2; n <= 8; ++n) players->AddString(std::to_string(n));
        // Entry 0 stands for two players, so the position is the count less 2; OnCommand adds it
        // back.
        players->SetCurSel(std::clamp(g_gameDoc.players, 2, 8) - 2);
    }
    if (auto* lock = Check(this, kScLock)) lock->SetCheck((g_gameDoc.flags & kDocScenarioLocked) != 0);
    return true;
}

void CScenarioDialog::OnCommand(int id, int)
{
    // The dialog's buttons have their own ids, and the standard confirm and abort ids are handled
    // the same way.
    if (id == kScConfirm || id == ui::IDOK) {
        ScenarioInput in;
        auto text = [&](int control) { return Item(control) ? Item(control)->Text() : std::string(); };
        in.briefing = text(kScBriefing);
        in.postText = text(kScPostGame);
        in.author = text(kScAuthor);
        in.minutes = Number(Item(kScTimeLimit));
        in.credits = Number(Item(kScStartCredits));
        in.income = Number(Item(kScIncome));
        const auto* players = Combo(this, kScMaxPlayers);
        // With nothing selected the current player count stays, which also means that no player is
        // removed.
        in.players = players && players->GetCurSel() >= 0 ? players->GetCurSel() + 2 : g_gameDoc.players;
        in.locked = Check(this, kScLock) && Check(this, kScLock)->Checked();
        ApplyScenario(in);
        EndDialog(ui::IDOK);
    } else if (id == kScAbort || id == ui::IDCANCEL) {
        RecordHqPositions();
        EndDialog(ui::IDCANCEL);
    }
}

// ---- players ----------------------------------------------------------------------------

namespace {

// Ties a check box to its bit in the player's flags. Show and Store both walk this table; a new
// goal also has to be added to the mask in Store that clears the old bits.
struct VictoryBox {
    int id;
    uint32_t flag;
};
constexpr VictoryBox kVictoryBoxes[] = {{kPlKillAll, kPlayerGoalUnits},
                                        {kPlAllBuildings, kPlayerGoalBuildings},
                                        {kPlKillHeroes, kPlayerGoalHeroes},
                                        {kPlSurvive, kPlayerFlag10},
                                        {kPlDoubleCredits, kPlayerEconomy}};

ui::DialogTemplate PlayersTemplate()
{
    ui::DialogTemplate t;
    t.id = kPlayersTemplate;
    t.caption = "Players";
    t.width = 181;
    t.height = 127;
    t.controls = {
        {0, "PixButton", "Pod_SML", 0, 0, 181, 127, 0},
        Label("player", 4, 4),
        List(kPlPlayer, 44, 3),
        Label("colour", 94, 4),
        {kPlColour, "ColorComboBox", "", 134, 3, 40, 10, ui::kTabStop},
        Label("type", 4, 17),
        List(kPlType, 44, 16, 60),
        Label("tribe", 4, 30),
        List(kPlTribe, 44, 29, 60),
        {kPlRankLabel, "Static", "rank", 110, 30, 20, 8, 0},
        List(kPlRank, 134, 29, 40),
        Label("name", 4, 43),
        {kPlName, "Edit", "", 44, 42, 60, 10, ui::kTabStop},
        Label("credits", 108, 43, 31),
        {kPlCredits, "Edit", "", 140, 42, 34, 10, ui::kTabStop},
        Label("AI script", 4, 56),
        {kPlScript, "Edit", "", 44, 55, 130, 10, ui::kTabStop},
        Label("allies", 4, 70),
    };
    // Box k stands for player k + 1, in the template as in Show and Store.
    for (size_t k = 0; k < kPlAllies.size(); ++k) {
        static const char* const digits[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
        t.controls.push_back(
            {kPlAllies[k], "Button", digits[k], 44 + 16 * int(k), 69, 15, 10, ui::kTabStop | ui::kCheckBox});
    }
    t.controls.push_back({kPlKillAll, "Button", "kill all", 4, 82, 55, 10, ui::kTabStop | ui::kCheckBox});
    t.controls.push_back({kPlAllBuildings, "Button", "all buildings", 62, 82, 60, 10, ui::kTabStop | ui::kCheckBox});
    t.controls.push_back({kPlKillHeroes, "Button", "kill hero(s)", 124, 82, 55, 10, ui::kTabStop | ui::kCheckBox});
    t.controls.push_back({kPlSurvive, "Button", "survive", 4, 94, 55, 10, ui::kTabStop | ui::kCheckBox});
    t.controls.push_back(
        {kPlDoubleCredits, "Button", "2X start credits", 62, 94, 80, 10, ui::kTabStop | ui::kCheckBox});
    t.controls.push_back(ui::FancyButtonTemplate(ui::IDOK, "^confirm", 20, 112, 50));
    t.controls.push_back(ui::FancyButtonTemplate(ui::IDCANCEL, "@abort", 110, 112, 50));
    return t;
}

// Gives -1 both for a missing list and for one without a selection; Store takes either as "leave
// this value alone".
int ComboSel(ui::Dialog* d, int id)
{
    const auto* c = Combo(d, id);
    return c ? c->GetCurSel() : -1;
}

}  // namespace

CPlayersDialog::CPlayersDialog() : ui::Dialog(PlayersTemplate()) { RegisterColourClasses(); }

bool CPlayersDialog::OnInitDialog()
{
    Place(this, ScaleChildTo362x254, 141, 80, 362, 254);
    // The copy is made before the first Show, because Show itself can write to the table when it
    // names a computer player. An abort puts all of it back.
    for (int p = 0; p < kPlayerCount; ++p) m_saved[p] = g_playerTable[p];
    m_stored.clear();
    if (auto* players = Combo(this, kPlPlayer))
        for (int n = 1; n <= g_gameDoc.players; ++n) players->AddString(std::to_string(n));
    if (auto* colours = dynamic_cast<CColorComboBox*>(Item(kPlColour)))
        for (uint32_t rgb : kColourList) colours->AddColour(ColourRef(rgb));
    if (auto* types = Combo(this, kPlType))
        for (int i = 0; i < kControllerTypes; ++i) types->AddString(ResourceString(kStrTypeNone + unsigned(i)));
    if (auto* tribes = Combo(this, kPlTribe))
        for (const std::string& name : g_factionNames) tribes->AddString(name);
    if (auto* ranks = Combo(this, kPlRank))
        for (const std::string& title : g_rankTitles) ranks->AddString(title);
    m_player = std::clamp(g_localPlayer, 1, std::max(g_gameDoc.players, 1));
    Show();
    return true;
}

// Fills the controls from the record of m_player. It is not purely a display step: a computer
// player without a usable name is given one here.
void CPlayersDialog::Show()
{
    CPlayer& player = GetPlayer(m_player);
    if (auto* players = Combo(this, kPlPlayer)) players->SetCurSel(m_player - 1);
    if (auto* colours = Combo(this, kPlColour)) {
        // A colour that is not in the list leaves nothing selected, and Store then keeps it. The
        // comparison is between 16-bit pixels, the form in which the player holds his colour.
        colours->SetCurSel(-1);
        for (int i = 0; i < colours->Count(); ++i)
            if (ColourRefPixel(colours->GetItemData(i)) == player.color) colours->SetCurSel(i);
    }
    if (auto* types = Combo(this, kPlType)) types->SetCurSel(std::clamp(player.controller, 0, kControllerTypes - 1));
    if (auto* tribes = Combo(this, kPlTribe)) tribes->SetCurSel(player.faction);
    const bool computer = player.controller >= kControllerAiFirst;
    // Rank, script and name belong to computer players only, so the fields are closed for the
    // others.
    for (int id : {kPlRank, kPlRankLabel, kPlScript, kPlName})
        if (ui::Window* w = Item(id)) w->Enable(computer);
    if (computer) {
        if (auto* ranks = Combo(this, kPlRank)) ranks->SetCurSel(player.GetRankIndex());
        if (player.GetName().empty() || player.GetName() == kNoName) player.SetName(DrawComputerName(player.faction));
        if (Item(kPlName)) Item(kPlName)->SetText(player.GetName());
        if (Item(kPlScript)) Item(kPlScript)->SetText(player.script);
    } else {
        if (Item(kPlName)) Item(kPlName)->SetText(kNoName);
        if (Item(kPlScript)) Item(kPlScript)->SetText(kNoName);
    }
    if (Item(kPlCredits)) Item(kPlCredits)->SetText(std::to_string(player.credits / 10));
    for (size_t k = 0; k < kPlAllies.size(); ++k)
        if (auto* box = Check(this, kPlAllies[k])) box->SetCheck(player.IsAlliedWith(int(k) + 1));
    for (const VictoryBox& v : kVictoryBoxes)
        if (auto* box = Check(this, v.id)) box->SetCheck((player.flags & v.flag) != 0);
}

// Writes the controls back to the record of m_player. It must run before m_player changes, or one
// player's values would go to another. The battlefield is not touched; the player is noted in
// m_stored for ApplyToUnits.
void CPlayersDialog::Store()
{
    const int p = m_player;
    CPlayer& player = GetPlayer(p);
    const int colour = ComboSel(this, kPlColour);
    if (colour >= 0) {
        player.color = ColourRefPixel(Combo(this, kPlColour)->GetItemData(colour));
        AssignUniquePlayerColour(p, player);
    }
    // Kept for the name further down: a change of tribe draws a new name for a computer player,
    // and the typed one is dropped because it came from the old tribe.
    const int oldFaction = player.faction;
    const int tribe = ComboSel(this, kPlTribe);
    if (tribe >= 0) player.faction = std::min(tribe, kFactionCount - 1);
    const int rank = ComboSel(this, kPlRank);
    // The score is set just above the threshold of the chosen rank: rank 2 gives
    // g_rankThresholds[1] + 10. Rank 0 has no threshold below it and gives 0.
    if (player.controller >= kControllerAiFirst && rank >= 0)
        player.score = rank == 0 ? 0 : g_rankThresholds[rank - 1] + 10;
    const int type = ComboSel(this, kPlType);
    if (type >= 0) player.SetAIType(type);
    if (player.controller < kControllerAiFirst) {
        player.SetName("");
    } else {
        // When a human has just become a computer player, the field still holds the dashes. The
        // name then stays empty and the next Show draws one.
        const std::string typed = Item(kPlName) ? Item(kPlName)->Text() : std::string();
        if (player.faction != oldFaction)
            player.SetName(DrawComputerName(player.faction));
        else if (!typed.empty() && typed != kNoName)
            player.SetName(typed);
        if (Item(kPlScript)) player.script = Item(kPlScript)->Text().substr(0, kMaxPlayerScript);
    }
    player.credits = std::clamp(Number(Item(kPlCredits)), 0, kMaxCredits / 10) * 10;
    uint32_t allies = 0;
    for (size_t k = 0; k < kPlAllies.size(); ++k)
        if (auto* box = Check(this, kPlAllies[k]); box && box->Checked()) allies |= 1u << (k + 1);
    // The bit number is the player number, and a player is always his own ally. Player 2 allied
    // with player 5 gets 1 << 2 | 1 << 5 = 36.
    player.alliance_mask = allies | 1u << p;
    uint32_t goals = 0;
    for (const VictoryBox& v : kVictoryBoxes)
        if (auto* box = Check(this, v.id); box && box->Checked()) goals |= v.flag;
    // A player must have some goal, so without another one "kill all" is set whether or not its
    // box was checked. Together with another goal it stays the player's choice.
    if (!(goals & (kPlayerGoalBuildings | kPlayerGoalHeroes | kPlayerFlag10 | kPlayerEconomy)))
        goals |= kPlayerGoalUnits;
    // Only the five goal bits are replaced; the player's other flags stay as they were.
    player.flags = (player.flags & ~uint32_t(kPlayerGoalUnits | kPlayerGoalBuildings | kPlayerGoalHeroes |
                                             kPlayerFlag10 | kPlayerEconomy)) |
                   goals;
    m_stored.insert(p);
}

void CPlayersDialog::ApplyToUnits()
{
    // The headquarters follows the tribe: the one at the base goes and one of
    // the player's tribe takes its place; the units take the player's colour.
    // Only a confirmed dialog touches the battlefield, so that an abort
    // leaves it as it was.
    for (int p : m_stored) {
        if (KillOwnHeadquartersAtBase(p)) GiveHeadquarters(p);
        ReclaimLocalUnits(p);
    }
    // Emptied so that a player is not handled twice for the same confirmation.
    m_stored.clear();
}

void CPlayersDialog::OnCommand(int id, int code)
{
    switch (id) {
    case kPlPlayer:
        if (code == ui::kCbnSelChange) {
            // The order matters: Store saves the player shown so far, then m_player moves on, then
            // Show fills the controls. With no selection -1 + 1 gives 0, which the clamp raises to
            // player 1.
            Store();
            m_player = std::clamp(ComboSel(this, kPlPlayer) + 1, 1, std::max(g_gameDoc.players, 1));
            Show();
        }
        break;
    case kPlType:
        if (code == ui::kCbnSelChange) {
            CPlayer& player = GetPlayer(m_player);
            // The type is set before Store so that the script field can be refreshed from the
            // record. Store copies that field back into the record, and the old text, or the
            // dashes of a human player, would otherwise overwrite the script.
            player.SetAIType(std::max(ComboSel(this, kPlType), 0));
            if (Item(kPlScript)) Item(kPlScript)->SetText(player.script);
            Store();
            Show();
        }
        break;
    case kPlTribe:
        if (code == ui::kCbnSelChange) {
            Store();
            Show();
        }
        break;
    case ui::IDOK:
        // The player on screen has not been stored since the last switch, so he is stored before
        // the units of all stored players are brought up to date.
        Store();
        ApplyToUnits();
        g_map.ReapplyScroll();
        g_editorChanged = 1;
        EndDialog(ui::IDOK);
        break;
    case ui::IDCANCEL:
        // Undoes every Store made while the dialog was open, as well as names drawn by Show.
        for (int p = 0; p < kPlayerCount; ++p) g_playerTable[p] = m_saved[p];
        m_stored.clear();
        EndDialog(ui::IDCANCEL);
        break;
    default: break;
    }
}

// ---- file picker ------------------------------------------------------------------------

namespace {

ui::DialogTemplate BattlefieldFileTemplate(bool save)
{
    ui::DialogTemplate t;
    t.id = kBattlefieldFileTemplate;
    t.caption = save ? "Save battlefield" : "Open battlefield";
    t.width = 142;
    t.height = 84;
    t.controls = {
        {0, "PixButton", "Pod_VSML", 0, 0, 142, 84, 0},
        {0, "Static", save ? "save battlefield" : "open battlefield", 1, 1, 80, 8, 0},
        {kBfList, "ListBox", "", 1, 10, 138, 45, ui::kTabStop | ui::kSorted},
        {kBfName, "Edit", "", 1, 57, 138, 12, ui::kTabStop},
        ui::FancyButtonTemplate(kBfConfirm, save ? "@save" : "@load", 10, 72, 50),
        ui::FancyButtonTemplate(kBfAbort, "@abort", 80, 72, 50),
    };
    return t;
}

const StringTableEntries kPickerStrings{
    {kStrReplaceBattlefield, "%1 already exists.\nDo you want to replace it?"},
};

// Runs a dialog with the game clock stopped and the pointer shown.
int RunPaused(ui::Dialog& dialog)
{
    if (g_mainFrame) g_mainFrame->SetGameRunning(0);
    const int result = dialog.RunModal();
    if (g_mainFrame) g_mainFrame->SetGameRunning(1);
    g_map.ReapplyScroll();
    return result;
}

}  // namespace

// Gives the names without ".bfd", sorted by character code, so capitals come before small letters.
// The list is empty when the folder has no such file.
std::vector<std::string> EditorBattlefieldNames()
{
    std::vector<std::string> names;
    plat::FindFile find;
    plat::FindData data;
    for (bool more = find.FindFirst(EditorMapsFolder() + "*.bfd", data); more; more = find.FindNext(data)) {
        // The length is tested before the extension is cut off, because size() - 4 would wrap
        // around for a shorter name.
        if (data.isDirectory || data.name.size() < 4) continue;
        names.push_back(data.name.substr(0, data.name.size() - 4));
    }
    std::sort(names.begin(), names.end());
    return names;
}

CBattlefieldFileDialog::CBattlefieldFileDialog(bool save, std::string initialName)
    : ui::Dialog(BattlefieldFileTemplate(save)), m_save(save), m_name(std::move(initialName))
{
}

bool CBattlefieldFileDialog::OnInitDialog()
{
    Place(this, ScaleChildTo284x168, 179, 80, 284, 168);
    if (auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kBfList)))
        for (const std::string& name : EditorBattlefieldNames()) list->AddString(name);
    if (ui::Window* edit = Item(kBfName)) {
        edit->SetText(m_name);
        SetFocus(edit);
    }
    return true;
}

void CBattlefieldFileDialog::Confirm()
{
    const std::string typed = Item(kBfName) ? Item(kBfName)->Text() : std::string();
    // An empty name leaves the dialog open without a message, for loading as for saving.
    if (typed.empty()) return;
    if (m_save) {
        const BattlefieldSaveName name = MakeBattlefieldSaveName(typed, CountOpenSlots());
        // A name that makes no valid file name is reported and the dialog stays open, so the
        // player can correct it.
        if (name.file.empty()) {
            ui::SkinMessageBoxId(kStrInvalidFileName);
            return;
        }
        const std::string bare = name.file.substr(0, name.file.size() - 4);
        for (const std::string& existing : EditorBattlefieldNames()) {
            // Case is ignored, so "Isle" asks before it replaces "ISLE". Any answer but yes
            // returns to the open dialog.
            if (strcasecmp(existing.c_str(), bare.c_str()) != 0) continue;
            std::string question = ResourceString(kStrReplaceBattlefield);
            if (const size_t at = question.find("%1"); at != std::string::npos) question.replace(at, 2, name.file);
            if (plat::MessageBox(question, "Grimvast", plat::MB_YESNO) != plat::IDYES) return;
            break;
        }
    }
    // The typed text is handed on, not the file name built above; that one serves only the checks
    // here.
    m_name = typed;
    EndDialog(1);
}

void CBattlefieldFileDialog::OnCommand(int id, int code)
{
    switch (id) {
    case kBfList:
        if (auto* list = dynamic_cast<ui::ListBoxControl*>(Item(kBfList)); list && list->GetCurSel() >= 0) {
            // A selection copies the name into the field, and Confirm reads the field. A double
            // click therefore has to copy first and confirm second.
            if (Item(kBfName)) Item(kBfName)->SetText(list->GetText(list->GetCurSel()));
            if (code == ui::kLbnDblClk) Confirm();
        }
        break;
    case kBfConfirm:
    case ui::IDOK: Confirm(); break;
    case kBfAbort:
    case ui::IDCANCEL: EndDialog(0); break;
    default: break;
    }
}

// ---- commands ---------------------------------------------------------------------------

void EditorNewCommand()
{
    // Stops here, with nothing changed by this command, when EditorKeepChanges returns false. It
    // is given the save command so that it can save the current battlefield first.
    if (!EditorKeepChanges(EditorSaveCommand)) return;
    CNewBattlefieldDialog dialog;
    // Aborting the new battlefield dialog leaves the editor altogether. The result of the scenario
    // dialog after it is ignored: aborting that one keeps the new battlefield with its default
    // scenario.
    if (RunPaused(dialog) != ui::IDOK) {
        g_appState = kStateLeaveEditor;
        return;
    }
    CScenarioDialog scenario;
    RunPaused(scenario);
}

void EditorOpenCommand()
{
    if (!EditorKeepChanges(EditorSaveCommand)) return;
    CBattlefieldFileDialog picker(false, "");
    if (RunPaused(picker) != 1) return;
    if (const EditorFileResult opened = EditorOpen(picker.Name());
        opened == EditorFileResult::Locked || opened == EditorFileResult::Damaged) {
        // A locked or damaged file leads to the new battlefield dialogs in its place. Confirming
        // them sets the changed mark, so it is cleared afterwards.
        EditorNewCommand();
        g_editorChanged = 0;
    }
}

int EditorSaveCommand()
{
    // The picker starts with the document's name. Returns 1 only when the file was written; an
    // abort and a failed save both give 0, which is what EditorKeepChanges gets to see.
    CBattlefieldFileDialog picker(true, g_gameDoc.name);
    if (RunPaused(picker) != 1) return 0;
    // RunPaused has started the clock again by now, so it is stopped once more while the file is
    // written.
    if (g_mainFrame) g_mainFrame->SetGameRunning(0);
    const EditorFileResult result = EditorSaveAs(picker.Name());
    if (g_mainFrame) g_mainFrame->SetGameRunning(1);
    return result == EditorFileResult::Written ? 1 : 0;
}

void EditorScenarioCommand()
{
    CScenarioDialog dialog;
    RunPaused(dialog);
}

void EditorPlayersCommand()
{
    CPlayersDialog dialog;
    RunPaused(dialog);
}
