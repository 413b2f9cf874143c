// The battlefield editor's screen: the panel buttons over the three panels,
// clearing the ground, buying from the list lines and placing the current
// unit, and the whole road through the application's states, the view and
// the frame (entering with a new battlefield, leaving with the question).
#include "setup_fixture.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "battlefield/terrain_set.h"
#include "frontend/editor_dialogs.h"
#include "frontend/editor_files.h"
#include "engine/gamemath.h"
#include "frontend/editor_palette.h"
#include "frontend/editor_screen.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "shell/control_panel.h"
#include "shell/frame_fixture.h"
#include "modules/module_catalog.h"
#include "platform/msgbox.h"
#include "shell/game_view.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "units/unit.h"
#include "units/unit_at_pixel.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/unit_table.h"
#include "units/building.h"
#include "units/headquarters.h"
#include "units/vehicle.h"

namespace {

// The panel's buttons are hit at their centres, in screen pixels.
MapPoint Centre(const CTextButton& b) { return {(b.left + b.right) / 2, kViewPanelTop + (b.top + b.bottom) / 2}; }

std::set<int> Shown(MapEditor& editor)
{
    std::set<int> shown;
    for (int i = 0; i < kEdButtonCount; ++i)
        if (editor.Button(i).visible) shown.insert(i);
    return shown;
}

class EditorScreenTest : public SetupFixture {
protected:
    EditorScreenTest() : designs(dir.path())
    {
        g_moduleCatalog.Fill();
        g_skipModuleArt = 1;
        LoadAsciiMap(R"(
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ..........~~~~......
            ..........~~~~......
            ....................
            ....................
        )");
        g_map.SetViewRect(MapRect{0, 0, 639, 383});
        g_map.ScrollTo(0, 0);
        frame.m_panelShown = 1;
        g_appState = kStateEditor;
        g_gameDoc.name = "Field";
        g_gameDoc.players = 2;
        SetBattlePlayerCount(2);
        GetPlayer(1).controller = kControllerHuman;
        GetPlayer(1).credits = 50000;
        GetPlayer(2).SetAIType(kControllerAiFirst);
        g_localPlayer = 1;
        g_editorChanged = 0;
        plat::ClearMessageBoxLog();
        plat::ClearMessageBoxAnswers();
    }
    ~EditorScreenTest() override
    {
        g_unitTable.ClearAll();
        g_appState = kStateMainMenu;
        g_skipModuleArt = 0;
    }

    void Click(int x, int y, unsigned flags = 0)
    {
        editor.OnLButtonDown(flags, x, y);
        editor.OnLButtonUp(flags, x, y);
    }
    void Press(int button) { Click(Centre(editor.Button(button)).x, Centre(editor.Button(button)).y); }
    int SoundCount(int id) const
    {
        return int(std::count_if(sounds.begin(), sounds.end(), [id](const PlayedSound& s) { return s.id == id; }));
    }
    // A vehicle design of no tribe (sedan with a heavy machine gun).
    void SaveJeep()
    {
        CVehicle jeep;
        jeep.AddModule(1);
        jeep.AddModule(100);
        ASSERT_EQ(SaveUnitFile("Jeep", "Jeep", jeep), 1);
        plat::ClearPathCache();
        g_unitCatalog.Build();
        ASSERT_EQ(g_unitCatalog.Entries().size(), 1u);
    }

    DesignFolderScope designs;
    CMainFrame frame;
    MapEditor editor;
};

TEST_F(EditorScreenTest, PanelButtonsSwitchThePanelsAndTheirButtons)
{
    editor.ResetButtons();
    EXPECT_EQ(editor.Mode(), kEdMainPanel);
    EXPECT_EQ(Shown(editor), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 12}));

    struct Step {
        int press;
        int mode;
        std::set<int> shown;
        bool listLines;
    } steps[] = {
        {kEdTerrain, kEdTerrainPanel, {0, 8, 9, 10, 11, 12}, false},
        {kEdUnit, kEdUnitPanel, {0, 7, 13, 14, 15, 16, 18, 19}, true},
        {kEdTerrain, kEdTerrainPanel, {0, 8, 9, 10, 11, 12}, false},
        {kEdMenu, kEdMainPanel, {1, 2, 3, 4, 5, 6, 7, 12}, false},
        {kEdUnit, kEdUnitPanel, {0, 7, 13, 14, 15, 16, 18, 19}, true},
        {kEdMenu, kEdMainPanel, {1, 2, 3, 4, 5, 6, 7, 12}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.press);
        Press(s.press);
        EXPECT_EQ(editor.Mode(), s.mode);
        EXPECT_EQ(Shown(editor), s.shown);
        for (int i = 0; i < kPanelButtonCount; ++i)
            EXPECT_EQ(frame.Panel().Button(i).visible != 0, s.listLines && i >= kEdListFirst && i <= kEdListLast) << i;
    }
    EXPECT_EQ(SoundCount(1), 6) << "every press clicks";

    // The tabs: the chosen one lit, the others not; the palette's buttons
    // scroll two rows within its bounds.
    Press(kEdUnit);
    EXPECT_EQ(editor.LitTab(), kEdVehicles);
    Press(kEdBuildings);
    EXPECT_EQ(editor.LitTab(), kEdBuildings);
    EXPECT_EQ(editor.Button(kEdVehicles).colour, kButtonTextNormal);
    Press(kEdTerrain);
    editor.SetPaletteTop(24);
    Press(kEdPaletteDown);
    EXPECT_EQ(editor.PaletteTop(), 26);
    Press(kEdPaletteDown);
    EXPECT_EQ(editor.PaletteTop(), 26);
    // A click on the palette chooses the entry of the rows in view.
    Click(7 + 33 * 3 + 5, kViewPanelTop + 17 + 33 + 5);
    EXPECT_EQ(editor.SelectedBrush(), PaletteBrushId(27, 3));
    // Clicks beside every button do nothing.
    Click(600, kViewPanelTop + 5);
    EXPECT_EQ(editor.Mode(), kEdTerrainPanel);
    EXPECT_EQ(g_editorChanged, 0);
}

TEST_F(EditorScreenTest, ClearingTheGroundLaysPlainPairsFromTheGeneratorAndMarksTheChange)
{
    editor.ShowTerrainPanel();
    g_map.m_items[MapIndex(3, 2)] = 5;
    const std::vector<uint16_t> before(g_map.m_tiles, g_map.m_tiles + kMapPlaneSize);

    plat::PushMessageBoxAnswer(plat::IDCANCEL);
    Press(kEdClearTerrain);
    EXPECT_TRUE(LogHas("Clear all terrain?"));
    EXPECT_EQ(std::vector<uint16_t>(g_map.m_tiles, g_map.m_tiles + kMapPlaneSize), before);
    EXPECT_EQ(g_editorChanged, 0);

    g_randomSeed = 21;
    plat::PushMessageBoxAnswer(plat::IDOK);
    Press(kEdClearTerrain);
    // One draw of x = (x * 3877 + 29573) mod 2^20 per pair, row by row; the
    // pair's left code 419 + ((7x >> 19) + 2 AND 30).
    uint32_t x = 21;
    std::set<int> codes;
    for (int row = 0; row < g_map.m_height; ++row) {
        for (int col = 0; col < g_map.m_width; col += 2) {
            x = (x * 3877u + 29573u) & 0xFFFFFu;
            const int b = 419 + ((int((7u * x) >> 19) + 2) & 30);
            ASSERT_EQ(g_map.GetTile(col, row), b) << col << "," << row;
            ASSERT_EQ(g_map.GetTile(col + 1, row), b + 1) << col << "," << row;
            codes.insert(b);
        }
    }
    for (int b : codes) EXPECT_TRUE(b >= 421 && b <= 433 && b % 2 == 1) << b;
    EXPECT_EQ(g_randomSeed, x) << "one draw a pair";
    EXPECT_EQ(g_map.GetItem(3, 2), 0);
    EXPECT_EQ(g_map.GetItem(10, 8), 0);
    EXPECT_EQ(g_editorChanged, 1);
}

TEST_F(EditorScreenTest, AListLineBuysForTheCurrentPlayerAndPlacesTheUnitWhereTheViewLooks)
{
    SaveJeep();
    editor.ShowUnitPanel();
    ASSERT_EQ(frame.Panel().Button(kEdListFirst).caption.rfind("Jeep\t", 0), 0u);
    const int cost = std::abs(std::unique_ptr<CUnit>(LoadUnitFromFile("Jeep"))->GetCost());
    const CTextButton& line = frame.Panel().Button(kEdListFirst);
    Click(line.left + 5, kViewPanelTop + line.top + 3);

    const int id = GetPlayer(1).current_unit;
    CUnit* jeep = g_unitTable.GetSlot(id);
    ASSERT_NE(jeep, nullptr);
    EXPECT_EQ(jeep->player_id, 1);
    EXPECT_TRUE(jeep->IsSelected());
    EXPECT_EQ(GetPlayer(1).credits, 50000 - cost);
    EXPECT_EQ(g_editorChanged, 1);
    // The free cell nearest the middle of the view, not the base.
    MapPoint expected{};
    ASSERT_EQ(FindFreeCellNear(*jeep, 320, 240, &expected), 1);
    EXPECT_EQ(jeep->pos.x >> kCellShift, expected.x >> kCellShift);
    EXPECT_EQ(jeep->pos.y >> kCellShift, expected.y >> kCellShift);
    EXPECT_LE(std::abs((jeep->pos.x >> kCellShift) - 10), 1);
    EXPECT_LE(std::abs((jeep->pos.y >> kCellShift) - 7), 1);

    // What the player cannot pay for is refused with the sound.
    GetPlayer(1).credits = cost - 1;
    Click(line.left + 5, kViewPanelTop + line.top + 3);
    EXPECT_EQ(GetPlayer(1).current_unit, id);
    EXPECT_EQ(SoundCount(kEdSoundRefused), 1);
}

TEST_F(EditorScreenTest, TheCurrentUnitMovesWhereItMayStandAndIsRefusedElsewhere)
{
    SaveJeep();
    editor.ShowUnitPanel();
    const CTextButton& line = frame.Panel().Button(kEdListFirst);
    Click(line.left + 5, kViewPanelTop + line.top + 3);
    CUnit* jeep = g_unitTable.GetSlot(GetPlayer(1).current_unit);
    ASSERT_NE(jeep, nullptr);
    editor.ResetButtons();
    g_editorChanged = 0;

    // Open ground: the unit stands there.
    Click(3 * 32 + 16, 2 * 32 + 16);
    EXPECT_EQ(jeep->pos.x >> kCellShift, 3);
    EXPECT_EQ(jeep->pos.y >> kCellShift, 2);
    EXPECT_EQ(g_editorChanged, 1);

    // Water: refused with sound 13, nothing moves or changes.
    g_editorChanged = 0;
    const MapPoint before = jeep->pos;
    Click(11 * 32 + 16, 8 * 32 + 16);
    EXPECT_EQ(SoundCount(kEdSoundRefused), 1);
    EXPECT_EQ(jeep->pos.x, before.x);
    EXPECT_EQ(jeep->pos.y, before.y);
    EXPECT_EQ(g_editorChanged, 0);

    // A player without a current unit has nothing to put down.
    g_localPlayer = 2;
    Click(5 * 32 + 16, 5 * 32 + 16);
    EXPECT_EQ(SoundCount(kEdSoundRefused), 2);
    EXPECT_EQ(UnitAtPixel(5 * 32 + 16, 5 * 32 + 16), 0) << "the default unit stays off the battlefield";

    // A click on a unit makes it current and its owner the current player.
    Click(jeep->pos.x, jeep->pos.y);
    EXPECT_EQ(g_localPlayer, 1);
}

TEST_F(EditorScreenTest, LeavingAsksOnlyAfterAChangeAndStaysWhenTheSaveDidNotHappen)
{
    editor.Exit();
    EXPECT_EQ(g_appState, kStateLeaveEditor);
    EXPECT_TRUE(plat::MessageBoxLog().empty()) << "nothing changed, nothing asked";

    struct Case {
        int answer;
        int state;
    } cases[] = {{plat::IDCANCEL, kStateEditor}, {plat::IDNO, kStateLeaveEditor}};
    for (const Case& c : cases) {
        g_appState = kStateEditor;
        g_editorChanged = 1;
        plat::ClearMessageBoxLog();
        plat::PushMessageBoxAnswer(c.answer);
        editor.Exit();
        EXPECT_TRUE(LogHas("Save current battlefield?"));
        EXPECT_EQ(g_appState, c.state) << c.answer;
    }
    // Yes, then the picker aborted: the battlefield is still unsaved, so the
    // editor stays.
    g_appState = kStateEditor;
    plat::PushMessageBoxAnswer(plat::IDYES);
    UiDriver d;
    d.Until([] { return ui::Dialog::Active() != nullptr; }, 1000, "the picker").Click(kBfAbort);
    editor.Exit();
    EXPECT_EQ(g_appState, kStateEditor);
}

// Entering reopens the last battlefield; one that is locked is not edited:
// a new battlefield starts instead, and aborting it leaves the editor.
TEST_F(EditorScreenTest, EnteringReopensTheLastFileUnlessItIsLocked)
{
    plat::CreateDirectory(dir.Join("Maps"));
    g_gameDoc.briefing = "Hold the ridge.";
    ASSERT_EQ(EditorSaveAs("Ridge"), EditorFileResult::Written);
    g_gameDoc.ResetForNewGame();
    g_options.m_voices = 1;

    g_mapEditor.Init();
    EXPECT_EQ(g_gameDoc.briefing, "Hold the ridge.");
    EXPECT_EQ(g_editorChanged, 0);
    EXPECT_EQ(g_mapEditor.Mode(), kEdMainPanel);
    EXPECT_EQ(g_options.m_voices, 0);
    g_mapEditor.RestoreOptions();
    EXPECT_EQ(g_options.m_voices, 1);

    g_gameDoc.flags |= kDocScenarioLocked;
    plat::PushMessageBoxAnswer(plat::IDYES);   // meant to be locked
    ASSERT_EQ(EditorSaveAs("Ridge"), EditorFileResult::Written);
    g_gameDoc.ResetForNewGame();
    g_appState = kStateEditor;
    UiDriver d;
    d.Until([] { return dynamic_cast<CNewBattlefieldDialog*>(ui::Dialog::Active()) != nullptr; }, 2000,
            "the new battlefield")
        .Click(ui::IDCANCEL);
    g_mapEditor.Init();
    EXPECT_EQ(g_appState, kStateLeaveEditor);
    g_mapEditor.RestoreOptions();
}

// The application enters the editor from state 11 with the real screens: no
// last file, so a new battlefield and its scenario; the view's clicks reach
// the panel, the key Q leaves with the question, state 13 restores Voices.
TEST_F(EditorScreenTest, TheApplicationRunsTheEditorThroughItsStates)
{
    plat::CreateDirectory(dir.Join("Maps"));
    for (CTerrainTile& t : g_terrainSet.m_tiles) t.m_info = g_terrainSet.m_tiles[kAsciiGroundTile].m_info;
    g_options.m_voices = 1;
    CGameView view;
    g_appState = kStateEnterEditor;
    {
        UiDriver d;
        d.Until([] { return dynamic_cast<CNewBattlefieldDialog*>(ui::Dialog::Active()) != nullptr; }, 2000,
                "the new battlefield")
            .Click(ui::IDOK)
            .Until([] { return dynamic_cast<CScenarioDialog*>(ui::Dialog::Active()) != nullptr; }, 2000,
                   "the scenario")
            .Click(kScConfirm);
        app.OnIdle(0);
    }
    EXPECT_EQ(g_appState, kStateEditor);
    EXPECT_EQ(g_options.m_voices, 0) << "no voices while editing";
    EXPECT_EQ(g_gameDoc.name, "Default");
    EXPECT_EQ(g_mapEditor.Mode(), kEdMainPanel);

    // The view hands its clicks to the installed editor.
    const MapPoint terrain = Centre(g_mapEditor.Button(kEdTerrain));
    frame.m_panelShown = 1;
    view.OnLButtonDown(0, terrain.x, terrain.y);
    view.OnLButtonUp(0, terrain.x, terrain.y);
    EXPECT_EQ(g_mapEditor.Mode(), kEdTerrainPanel);
    EXPECT_EQ(view.Services().EditorMode(), kEdTerrainPanel);
    // The delete key's change reaches it too.
    g_editorChanged = 0;
    view.OnKeyUp(plat::VK_DELETE);
    EXPECT_EQ(g_editorChanged, 1);

    // Q asks (the new battlefield is unsaved); No leaves.
    plat::PushMessageBoxAnswer(plat::IDNO);
    view.OnKeyUp('Q');
    EXPECT_TRUE(LogHas("Save current battlefield?"));
    EXPECT_EQ(g_appState, kStateLeaveEditor);
    app.OnIdle(0);
    EXPECT_EQ(g_appState, kStateMainMenu);
    EXPECT_EQ(g_options.m_voices, 1);
}

// ---- the screen's own mouse handling ----------------------------------------------------

// The shared generator's next state and a draw of rand(n) from it.
uint32_t NextState(uint32_t x) { return (x * 3877u + 29573u) & 0xFFFFFu; }
int Scaled(uint32_t x, int n) { return int((uint64_t(x) * uint64_t(n)) >> 20); }

MapPoint CellCentre(int cx, int cy) { return {cx * 32 + 16, cy * 32 + 16}; }

class EditorMouseTest : public EditorScreenTest {
protected:
    // A palette entry chosen with a click, its two rows scrolled into view.
    void ChooseEntry(int row, int column)
    {
        editor.ShowTerrainPanel();
        editor.SetPaletteTop(row & ~1);
        Click(7 + 33 * column + 5, kViewPanelTop + 17 + 33 * (row & 1) + 5);
    }
    void ClearItems() { std::fill(g_map.m_items, g_map.m_items + kMapPlaneSize, uint8_t(0)); }
    static const CUnit* HqOf(int p)
    {
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == p && u->IsHQ()) return u;
        return nullptr;
    }
    std::set<std::pair<int, int>> CellsWithItem(int item) const
    {
        std::set<std::pair<int, int>> cells;
        for (int y = 0; y < g_map.GetHeight(); ++y)
            for (int x = 0; x < g_map.GetWidth(); ++x)
                if (g_map.GetItem(x, y) == item) cells.insert({x, y});
        return cells;
    }
};

// A left drag paints every new cell once, a rock in a random variant of its
// group; the release paints the chosen rock itself; a drag that starts in
// the cell where the last one ended paints it again.
TEST_F(EditorMouseTest, DraggingPaintsEachNewCellOnceAndTheReleaseTheChosenItem)
{
    ChooseEntry(11, 0);
    ASSERT_EQ(editor.SelectedBrush(), 61) << "row 11, column 0: item 0 + 12 x 11 - 71";
    g_randomSeed = 77;
    uint32_t x = 77;
    const auto variant = [&x] {
        x = NextState(x);
        return 61 + std::max(0, Scaled(x, 10) - 4);
    };
    const MapPoint a = CellCentre(2, 2), b = CellCentre(3, 2), c = CellCentre(4, 2), d = CellCentre(5, 2);
    editor.OnLButtonDown(0, a.x, a.y);
    EXPECT_EQ(g_map.GetItem(2, 2), 0) << "a press paints nothing";
    editor.OnMouseMove(0, b.x, b.y);
    editor.OnMouseMove(0, b.x + 9, b.y + 5);   // the same cell: not again
    editor.OnMouseMove(0, c.x, c.y);
    const int first = variant(), second = variant();
    EXPECT_EQ(g_map.GetItem(3, 2), first);
    EXPECT_EQ(g_map.GetItem(4, 2), second);
    EXPECT_EQ(g_randomSeed, x) << "one draw a painted cell";
    editor.OnLButtonUp(0, d.x, d.y);
    EXPECT_EQ(g_map.GetItem(5, 2), 61);
    EXPECT_EQ(g_randomSeed, x) << "the release draws nothing";
    EXPECT_EQ(g_editorChanged, 1);

    // A new drag begins afresh: the cell the last drag painted last is
    // painted again.
    g_map.m_items[MapIndex(4, 2)] = 0;
    editor.OnLButtonDown(0, c.x, c.y);
    editor.OnMouseMove(0, c.x + 3, c.y);
    EXPECT_EQ(g_map.GetItem(4, 2), variant());
    editor.OnLButtonUp(0, c.x + 3, c.y);

    // A release without a press is no click.
    g_map.m_items[MapIndex(6, 6)] = 0;
    const MapPoint e = CellCentre(6, 6);
    editor.OnLButtonUp(0, e.x, e.y);
    EXPECT_EQ(g_map.GetItem(6, 6), 0);
}

TEST_F(EditorMouseTest, ARightDragClearsTheItemsOfTheCellsItEnters)
{
    ChooseEntry(9, 0);
    ASSERT_EQ(editor.SelectedBrush(), 37);
    for (int cx : {7, 8, 9}) g_map.m_items[MapIndex(cx, 5)] = 37;
    const MapPoint a = CellCentre(7, 5), b = CellCentre(8, 5), c = CellCentre(9, 5);
    editor.OnRButtonDown(0, a.x, a.y);
    editor.OnMouseMove(0, b.x, b.y);
    editor.OnRButtonUp(0, c.x, c.y);
    EXPECT_EQ(g_map.GetItem(7, 5), 37) << "the press clears nothing";
    EXPECT_EQ(g_map.GetItem(8, 5), 0);
    EXPECT_EQ(g_map.GetItem(9, 5), 0);
    EXPECT_EQ(g_editorChanged, 1);

    // Outside the terrain panel the right button clears nothing.
    editor.ResetButtons();
    editor.OnRButtonDown(0, a.x, a.y);
    editor.OnRButtonUp(0, a.x, a.y);
    EXPECT_EQ(g_map.GetItem(7, 5), 37);
}

// A Shift drag paints nothing until it has gone more than 10 pixels; then
// every point is held to the line fixed, and the release paints nothing.
TEST_F(EditorMouseTest, AShiftDragPaintsAlongItsLine)
{
    ChooseEntry(9, 0);
    ASSERT_EQ(editor.SelectedBrush(), 37);
    const MapPoint start{3 * 32 + 16, 5 * 32 + 16};
    struct Case {
        const char* what;
        std::vector<MapPoint> moves;   // from the start
        std::set<std::pair<int, int>> painted;
    } cases[] = {
        {"short", {{4, 3}}, {}},
        {"horizontal", {{40, 5}, {72, 30}}, {{4, 5}, {5, 5}}},
        {"right and down", {{30, 10}, {64, 34}}, {{4, 5}, {5, 6}}},
        {"up", {{3, -20}, {-4, -50}}, {{3, 4}, {3, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearItems();
        // The line starts where the first move finds the pointer: by the press.
        editor.OnLButtonDown(kMouseShift, start.x, start.y);
        editor.OnMouseMove(kMouseShift, start.x, start.y);
        for (const MapPoint& m : c.moves) editor.OnMouseMove(kMouseShift, start.x + m.x, start.y + m.y);
        editor.OnLButtonUp(kMouseShift, start.x + c.moves.back().x, start.y + c.moves.back().y);
        EXPECT_EQ(CellsWithItem(37), c.painted);
    }
    // Without Shift the same short drag paints where it goes and where it ends.
    ClearItems();
    editor.OnLButtonDown(0, start.x, start.y);
    editor.OnMouseMove(0, start.x + 40, start.y + 5);
    editor.OnLButtonUp(0, start.x + 40, start.y + 40);
    EXPECT_EQ(CellsWithItem(37), (std::set<std::pair<int, int>>{{4, 5}, {4, 6}}));
}

// The palette's entries by click, its buttons two rows a press, and the
// unit list four lines a press within its designs.
TEST_F(EditorMouseTest, ThePaletteAndTheUnitListScrollWithinTheirBounds)
{
    struct Pick {
        int top, x, y;   // panel pixels
        int brush;       // -1: the choice stays
    } picks[] = {
        {0, 7, 17, 270},                       // row 0, column 0
        {0, 7 + 33 * 4, 17 + 33, 271},          // row 1, column 4
        {4, 7 + 33 * 8 + 32, 17 + 33 + 32, 1002},
        {6, 7 + 33 * 9, 17 + 33, 1007},
        {8, 7 + 33 * 11, 17, 36},
        {26, 7 + 33 * 2, 17 + 33, 255},         // row 27: item codes stop at 255
        {26, 7 + 33 * 12 + 2, 17, -1},          // beside the twelfth column
        {26, 7, 17 + 66 + 1, -1},               // below the second row
    };
    editor.ShowTerrainPanel();
    int chosen = editor.SelectedBrush();
    for (const Pick& p : picks) {
        editor.SetPaletteTop(p.top);
        Click(p.x, kViewPanelTop + p.y);
        if (p.brush >= 0) chosen = p.brush;
        EXPECT_EQ(editor.SelectedBrush(), chosen) << p.top << " " << p.x << "," << p.y;
    }
    editor.SetPaletteTop(2);
    Press(kEdPaletteUp);
    EXPECT_EQ(editor.PaletteTop(), 0);
    Press(kEdPaletteUp);
    EXPECT_EQ(editor.PaletteTop(), 0);
    Press(kEdPaletteDown);
    EXPECT_EQ(editor.PaletteTop(), 2);

    // Fourteen designs: the list moves four lines a press while the next
    // four still show something, and back to the first line.
    CVehicle jeep;
    jeep.AddModule(1);
    jeep.AddModule(100);
    for (int i = 0; i < 14; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Jeep%02d", i);
        ASSERT_EQ(SaveUnitFile(name, name, jeep), 1);
    }
    plat::ClearPathCache();
    g_unitCatalog.Build();
    editor.ShowUnitPanel();
    std::vector<int> firstLines;
    for (int press : {kEdListDown, kEdListDown, kEdListDown, kEdListDown, kEdListUp, kEdListUp, kEdListUp, kEdListUp}) {
        Press(press);
        firstLines.push_back(editor.ListFirst());
    }
    EXPECT_EQ(firstLines, (std::vector<int>{4, 8, 12, 12, 8, 4, 0, 0}));
    EXPECT_EQ(frame.Panel().Button(kEdListFirst).caption.rfind("Jeep00\t", 0), 0u);
}

// Clearing the units asks first; then every unit goes, and each player of
// the battlefield gets the starting credits (at most 999999) and a
// headquarters of its tribe at its base.
TEST_F(EditorMouseTest, ClearingTheUnitsLeavesEachPlayerItsHeadquartersAndTheStartingCredits)
{
    SaveJeep();
    GetPlayer(1).base_x = CellCentre(3, 3).x;
    GetPlayer(1).base_y = CellCentre(3, 3).y;
    GetPlayer(2).base_x = CellCentre(15, 3).x;
    GetPlayer(2).base_y = CellCentre(15, 3).y;
    GetPlayer(2).SetFaction(2);
    editor.ShowUnitPanel();
    const CTextButton& line = frame.Panel().Button(kEdListFirst);
    Click(line.left + 5, kViewPanelTop + line.top + 3);
    ASSERT_EQ(g_unitTable.CountLiveUnits(1), 1);
    g_editorChanged = 0;

    plat::PushMessageBoxAnswer(plat::IDCANCEL);
    Press(kEdClearUnits);
    EXPECT_TRUE(LogHas("Clear all units?"));
    EXPECT_EQ(g_unitTable.CountLiveUnits(1), 1);
    EXPECT_EQ(g_editorChanged, 0);

    struct Case {
        int starting, credits;
    } cases[] = {{3000, 3000}, {2000000, 999999}, {-50, 0}};
    GetPlayer(3).credits = 777;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starting);
        g_gameDoc.startingCredits = c.starting;
        plat::PushMessageBoxAnswer(plat::IDOK);
        Press(kEdClearUnits);
        EXPECT_EQ(g_editorChanged, 1);
        for (int p : {1, 2}) {
            EXPECT_EQ(GetPlayer(p).credits, c.credits) << p;
            EXPECT_EQ(g_unitTable.CountLiveUnits(p), 1) << p << ": only its headquarters";
            const CUnit* hq = HqOf(p);
            ASSERT_NE(hq, nullptr) << p;
            EXPECT_EQ(g_unitTable.GetSlot(UnitAtPixel(GetPlayer(p).base_x, GetPlayer(p).base_y)), hq)
                << p << ": it stands on the base";
            const std::unique_ptr<CBuilding> tribeHq = CreateHQForTribe(GetPlayer(p).faction);
            EXPECT_STREQ(hq->GetRuntimeClass()->m_lpszClassName, tribeHq->GetRuntimeClass()->m_lpszClassName) << p;
        }
        EXPECT_EQ(g_unitTable.CountLiveUnits(3), 0) << "beyond the battlefield's players";
        EXPECT_EQ(GetPlayer(3).credits, 777) << "beyond the battlefield's players";
    }
}

// A double click on a unit makes its owner the current player; on a
// headquarters it opens the players dialog for that player too.
TEST_F(EditorMouseTest, ADoubleClickTakesTheOwnerAndOnAHeadquartersOpensThePlayers)
{
    SaveJeep();
    GetPlayer(2).base_x = CellCentre(15, 3).x;
    GetPlayer(2).base_y = CellCentre(15, 3).y;
    ASSERT_EQ(PlacePlayerHQ(2, 0), 1);
    const CUnit* hq = HqOf(2);
    ASSERT_NE(hq, nullptr);
    const MapPoint hqAt = hq->pos;
    editor.ShowUnitPanel();
    const CTextButton& line = frame.Panel().Button(kEdListFirst);
    Click(line.left + 5, kViewPanelTop + line.top + 3);
    const CUnit* jeep = g_unitTable.GetSlot(GetPlayer(1).current_unit);
    ASSERT_NE(jeep, nullptr);
    const MapPoint jeepAt = jeep->pos;
    editor.ResetButtons();

    struct Case {
        const char* what;
        MapPoint at;
        int localBefore, localAfter;
        int dialogPlayer;   // 0: no dialog
    } cases[] = {
        {"headquarters", hqAt, 1, 2, 2},
        {"vehicle", jeepAt, 2, 1, 0},
        {"open ground", CellCentre(5, 10), 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(UnitAtScreen(CellCentre(5, 10).x, CellCentre(5, 10).y), 0);
        g_localPlayer = c.localBefore;
        int dialogPlayer = 0;
        UiDriver d;
        d.Until([] { return dynamic_cast<CPlayersDialog*>(ui::Dialog::Active()) != nullptr; }, 1000, "the players")
            .Do([&] { dialogPlayer = dynamic_cast<CPlayersDialog*>(ui::Dialog::Active())->CurrentPlayer(); })
            .Click(ui::IDCANCEL);
        editor.OnLButtonDblClk(0, c.at.x, c.at.y);
        EXPECT_EQ(g_localPlayer, c.localAfter);
        EXPECT_EQ(dialogPlayer, c.dialogPlayer);
    }
}

// The editor's panel drawn into the main frame's real panel picture, with
// the game's fonts.
class EditorPanelTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        if (plat::AddFontResource(std::string(GRIMVAST_DATA_DIR) + "/UI/Gamefont.ttf") > 0)
            app.m_gameFont = plat::CreateFont(-14, 0, plat::FW_NORMAL, false, false, false, "Gamefont");
        app.m_smallFont = plat::CreateFont(-10, 0, plat::FW_NORMAL, false, false, false, "Small Fonts");
    }
    void TearDown() override
    {
        for (plat::Font** font : {&app.m_gameFont, &app.m_smallFont}) {
            if (*font) plat::DeleteFont(*font);
            *font = nullptr;
        }
        FrameFixture::TearDown();
    }
    CGameApp app;
};

// The panel's framed buttons are written in one font on every page: where a
// caption ("scenario", "players") needs the small font, the others of the
// page ("save", "new", "open", "exit") take it too.
TEST_F(EditorPanelTest, ThePanelsButtonsShareOneFont)
{
    if (!std::filesystem::exists(std::string(GRIMVAST_DATA_DIR) + "/UI/pd64bna1.flc") || !app.m_gameFont)
        GTEST_SKIP() << "no generated data";
    fake->dataDir = GRIMVAST_DATA_DIR;
    StartBattle();
    frame->LoadPanel(1);
    for (int i = 0; i < 200 && frame->m_panelRedraw; ++i) frame->RedrawPanel();
    ASSERT_NE(frame->Panel().Picture(), nullptr);
    g_appState = kStateEditor;
    MapEditor editor;
    editor.ResetButtons();
    auto press = [&](int button) {
        const CTextButton& b = editor.Button(button);
        const int x = (b.left + b.right) / 2, y = kViewPanelTop + (b.top + b.bottom) / 2;
        editor.OnLButtonDown(0, x, y);
        editor.OnLButtonUp(0, x, y);
    };
    for (int page : {kEdTerrain, kEdUnit, kEdMenu}) {
        SCOPED_TRACE(page);
        press(page);
        editor.DrawPanel();
        std::set<int> fonts;
        for (int i = 0; i < kEdButtonCount; ++i) {
            const CTextButton& b = editor.Button(i);
            if (b.visible && b.style == CTextButton::kFramed && b.caption.size() > 1) fonts.insert(b.smallText);
        }
        EXPECT_EQ(fonts.size(), 1u);
    }
    EXPECT_EQ(editor.Mode(), kEdMainPanel);
    EXPECT_EQ(editor.Button(kEdScenario).smallText, 1) << "\"scenario\" needs the small font";
    EXPECT_EQ(editor.Button(kEdSave).smallText, 1);
}

}  // namespace

