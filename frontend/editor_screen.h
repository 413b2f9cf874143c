// The battlefield editor's screen: not a dialog but the battlefield in the
// main frame and the view, with the editor's controls on the bottom
// control panel (640 x 96 at screen y 384).  It has three panels: the main
// panel (file commands, scenario, players, leaving), the terrain panel (a
// palette of ground brushes, stamps and terrain items, clearing the ground,
// random terrain) and the unit panel (the designs of a tab bought for the
// current player and placed where the view looks, clearing the units).
//
// Painting: a left drag paints the chosen brush cell by cell, items in a
// random variant of their group; with Shift the drag keeps to a straight
// line (frontend/editor_palette.h) once it has gone more than 10 pixels; a
// click paints exactly the chosen entry; a right drag clears terrain items.
// In the main and unit panels a click on a unit makes it the current unit
// (its owner the current player); a click elsewhere moves the current unit
// there (with Shift: a waypoint), or sounds a refusal where it cannot
// stand.
//
// The file commands and dialogs are frontend/editor_dialogs.h and
// frontend/editor_files.h; the shell reaches the screen through
// shell/editor_screen.h, which RegisterMapEditor installs with the entry and
// exit calls of application states 11 and 13.
#pragma once

#include <memory>

#include "shell/editor_screen.h"
#include "shell/text_button.h"

class CUnit;

// The editor's buttons.
enum : int {
    kEdMenu = 0, kEdNew = 1, kEdOpen = 2, kEdSave = 3, kEdScenario = 4, kEdPlayers = 5, kEdExit = 6,
    kEdTerrain = 7, kEdClearTerrain = 8, kEdRandom = 9, kEdPaletteUp = 10, kEdPaletteDown = 11,
    kEdUnit = 12, kEdClearUnits = 13, kEdWarriors = 14, kEdVehicles = 15, kEdBuildings = 16, kEdEffects = 17,
    kEdListUp = 18, kEdListDown = 19, kEdButtonCount = 20,
};
// The frame's list lines the unit panel shows.
enum : int { kEdListFirst = 52, kEdListLast = 61 };
// The editor's panels.
enum : int { kEdMainPanel = 0, kEdTerrainPanel = 1, kEdUnitPanel = 2 };

// String-table ids of the questions.
enum : unsigned { kStrClearAllUnits = 62017, kStrClearAllTerrain = 62021 };

// Sounds.
enum : int { kEdSoundRefused = 13, kEdVoiceSelected = 140 };

class MapEditor final : public EditorScreen {
public:
    MapEditor();
    ~MapEditor() override;

    // ---- Application states 11 and 13 ----
    // Enters the editor: the first panel, Voices off, the last battlefield
    // reopened (or a new one when there is none, it cannot be loaded, or it
    // is locked).
    void Init();
    // Puts the Voices option back.
    void RestoreOptions();

    // ---- EditorScreen ----
    void DrawPanel() override;
    void PaintTerrainAt(int x, int y) override;
    void ResetButtons() override;
    void Exit() override;
    void MarkChanged() override;
    void OnMouse(MouseMessage message, unsigned flags, int x, int y) override;
    int Mode() const override { return m_mode; }

    void OnMouseMove(unsigned flags, int x, int y);
    void OnLButtonDown(unsigned flags, int x, int y);
    void OnLButtonUp(unsigned flags, int x, int y);
    void OnRButtonDown(unsigned flags, int x, int y);
    void OnRButtonUp(unsigned flags, int x, int y);
    void OnLButtonDblClk(unsigned flags, int x, int y);

    // ---- Panels and commands ----
    void ShowTerrainPanel();
    void ShowUnitPanel();
    // Lights the tab (kEdWarriors, kEdVehicles, kEdBuildings) and lists its
    // designs from the first.
    void ChooseTab(int button);
    // Refills the frame's list lines with the lit tab's designs from the
    // list's first line; the number of lines filled.
    int RefreshUnitList();
    // Asks, then lays plain ground everywhere and clears every item.
    void ClearTerrain();
    // Random terrain with the generator's settings and many plants and rocks.
    void RandomTerrain();
    // Asks, then removes every unit, gives each player the starting
    // credits and a headquarters at its base.
    void ClearUnits();
    // Paints the chosen brush at a battlefield point; `variation` turns an
    // item into a random one of its group (drag painting).
    void PaintAt(int x, int y, bool variation);

    CTextButton& Button(int index);
    int PaletteTop() const { return m_paletteTop; }
    void SetPaletteTop(int top) { m_paletteTop = top; }
    // The chosen palette entry and its brush id.
    void Choose(int row, int column);
    int SelectedBrush() const;
    int ListFirst() const { return m_listFirst; }
    int LitTab() const;

private:
    // The buttons' labels, rectangles and colours (the vehicle tab lit), all hidden.
    void SetUpButtons();
    // Runs the command of editor button `index`.
    void RunButton(int index);
    // Hides every editor button and the frame's buttons (the list lines
    // show in the unit panel only).
    void HideAll(int mode);
    void SyncFrameButtons();
    void RedrawButton(CTextButton& button);
    void ReleaseOnPanel(int x, int y);
    void BuyFromLine(int line);
    void ClickInView(unsigned flags, int x, int y);
    void DrawPalette();
    void DrawPreview();
    void DrawTexts();
    // Blocked placements and failed purchases.
    static void Refuse();

    int m_mode = kEdMainPanel;
    CTextButton m_buttons[kEdButtonCount];
    int m_paletteTop = 0;
    int m_selectedRow = 0, m_selectedColumn = 0;
    int m_leftDragging = 0, m_rightDragging = 0;
    int m_lastCellX = -1, m_lastCellY = -1;
    int m_lineStartCellX = 0, m_lineStartCellY = 0;
    int m_lineActive = 0;
    int m_lineStartX = 0, m_lineStartY = 0;
    int m_lineDirection = 0;
    int m_savedVoices = 1;
    int m_listFirst = 0;
    int m_hoveredLine = -1;
    int m_previewLine = -1;
    int m_previewAngle = 0;
    std::unique_ptr<CUnit> m_preview;
};

// The one editor.
extern MapEditor g_mapEditor;

// Registers the editor's entry and exit calls with the screen registry and
// installs it as the shell's editor screen.
void RegisterMapEditor();
