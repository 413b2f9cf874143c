// The battlefield editor's screen: the panel buttons over the three panels,
// clearing the ground, buying from the list lines and placing the current
// unit, and the whole road through the application's states, the view and
// the frame (entering with a new battlefield, leaving with the question).
#include "setup_fixture.h"

#include <algorithm>
#include <set>

#include "battlefield/terrain_set.h"
#include "frontend/editor_dialogs.h"
#include "frontend/editor_files.h"
#include "engine/gamemath.h"
#include "frontend/editor_palette.h"
#include "frontend/editor_screen.h"
#include "platform/keys.h"
#include "shell/control_panel.h"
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

}  // namespace
