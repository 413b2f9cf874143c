// The battle's control panel: the 96-pixel strip at the bottom of the
// screen (screen y 384 on), played from a FLIC when it opens, with its 62
// text buttons, the score, credits and time lines, the minimap or the
// preview of the design under the pointer, and the selected unit's
// information (health and power gauges, module boxes) drawn by the unit.
//
// The panel has a picture of its own, a plain surface as large as the panel
// art.  Everything the panel shows is drawn into that picture in panel
// coordinates (0, 0 at the panel's top left) and copied into the back
// buffer by the renderer: whole while the opening FLIC plays, afterwards
// only the 32-pixel cells marked dirty in the battlefield grid's flags (the
// grid rows from the first visible row + 12 stand for the panel's rows).
// Whoever draws into the picture (units, modules) marks what it drew with
// MarkControlPanelDirty, or it never reaches the screen.
//
// The view (shell/game_view.h) decides what a click does and which buttons
// a page shows; the panel keeps the buttons, lights the one under the
// pointer and draws them.  Nothing here changes the battle: the panel only
// reads the players and the document and draws.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/flic.h"
#include "platform/display.h"
#include "shell/game_view.h"
#include "shell/text_button.h"

class CMainFrame;
class CUnit;

// ---- Layout (panel coordinates; the panel's top left is screen (0, 384)) ----
constexpr int kPanelScreenTop = 384;
// The text area the refresh clears each time: buttons, lines, unit info.
constexpr int kPanelTextLeft = 7;
constexpr int kPanelTextTop = 17;
constexpr int kPanelTextWidth = 545;
constexpr int kPanelTextHeight = 66;
// The minimap or preview box, 68 x 68.
constexpr int kPanelMiniLeft = 564;
constexpr int kPanelMiniTop = 16;
constexpr int kPanelMiniSide = 68;
// Where the preview unit stands: x, and y plus the unit's height.
constexpr int kPreviewX = 598;
constexpr int kPreviewY = 50;
// The score line and the credits and time line start here, at y 17 and 31.
constexpr int kPanelLinesX = 369;
// The screen rectangle a panel refresh marks (text area and the lines).
constexpr plat::Rect kPanelRefreshArea{7, 401, 552, 467};

// Buttons by index (the view's page table names the same).
enum : int {
    kPanelBtnOptions = 0, kPanelBtnBuy = 1, kPanelBtnTalk = 2, kPanelBtnCommands = 4,
    kPanelBtnChatLine = 19, kPanelBtnTabVehicles = 20, kPanelBtnTabWarriors = 21,
    kPanelBtnTabBuildings = 22, kPanelBtnBuyFirst = 52, kPanelBtnBuyLast = 61,
};

// String-table ids the panel writes.
enum : unsigned {
    kStrPanelFirstCaption = 62111,   // 62111..62132: the button captions
    kStrScore = 62163,
    kStrCredits = 62057,
    kStrSendTo = 62164,
    kStrSound = 62165,
    kStrMusic = 110,
};

// The 62 buttons as they are after construction: rectangles, captions,
// styles and colours; only buttons 0 and 1 (and 3, which has an empty
// rectangle) are visible.
void InitPanelButtons(CTextButton (&buttons)[kPanelButtonCount]);

// "credits: 000123 Time: mm:ss": the credits / 10 and the time left, whose
// minutes stop at 99 and which never shows below 00:00.
std::string PanelTimeLine(const std::string& creditsLabel, int credits, int timeLeftMs);

// What the panel reads and calls outside itself.  The default reads the
// players, the battle document, the options and the view, and draws with
// the grid and the units; tests install fakes.
class ControlPanelServices {
public:
    virtual ~ControlPanelServices() = default;
    virtual int LocalPlayer();
    // The player's score and credits.
    virtual int Score(int player);
    virtual int Credits(int player);
    // The battle's time left in ms: start + limit - the document's now.
    virtual int TimeLeft();
    virtual bool NetworkGame();
    // The page the view shows (kPage*).
    virtual int ViewPage();
    virtual bool FastUI();
    virtual void PlaySound(int id);
    // The view goes to its main page (the panel was opened).
    virtual void ShowMainPage();
    // Loads a design by its name (units/unit_design.h), for the preview;
    // null when it cannot.
    virtual std::unique_ptr<CUnit> LoadPreviewUnit(const std::string& design);
    // The minimap into the locked panel picture.
    virtual void DrawMinimap();
    // The player's selected unit draws its information into the panel
    // (CUnit::DrawInfoPanel) when there is one.
    virtual void DrawUnitInfo(int player);
};

class CControlPanel {
public:
    explicit CControlPanel(CMainFrame& frame);
    ~CControlPanel();
    CControlPanel(const CControlPanel&) = delete;
    CControlPanel& operator=(const CControlPanel&) = delete;

    // Null restores the default.
    void SetServices(std::unique_ptr<ControlPanelServices> services);
    ControlPanelServices& Services() { return *m_services; }

    // Opens the panel (1, "pd64bna1.flc") or the closing art (0,
    // "pd64bna2.flc"): nothing while an opening plays or no battle is
    // loaded.  A picture that cannot be made leaves no panel and nothing
    // to redraw.
    void Load(int shown);
    // One FLIC frame into the picture and onto the screen (the renderer
    // calls it while the frame's panel redraw flag is set).
    void Redraw();
    // The picture's dirty cells (all of it with page flipping) into the
    // back buffer.
    void Blit();
    // Buttons, hover, lines, minimap or preview, unit information.
    void Refresh();
    // The preview unit in its box (turning, or a vehicle's animation
    // running); locks the picture unless the caller has.
    void DrawMinimapFrame();
    // Frees the picture and closes the FLIC (display released).
    void Release();

    CTextButton& Button(int index);
    plat::Surface* Picture() const { return m_picture; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The button under the pointer at the last refresh, -1 none.
    int HoveredButton() const { return m_hovered; }
    // The design whose preview shows (empty when none).
    const CUnit* PreviewUnit() const { return m_preview.get(); }
    // How many preview designs were loaded (a new one per hovered button).
    int PreviewLoads() const { return m_previewLoads; }

    // Marks a rectangle of the panel (right and bottom exclusive) for
    // copying to the screen.
    void MarkDirty(int left, int top, int right, int bottom);

private:
    void UpdatePreview();
    void DrawLines();

    CMainFrame& m_frame;
    std::unique_ptr<ControlPanelServices> m_services;
    CFlic m_flic;
    std::vector<uint8_t> m_frameBuffer;
    plat::Surface* m_picture = nullptr;
    int m_width = 640;
    int m_height = 96;
    CTextButton m_buttons[kPanelButtonCount];
    int m_hovered = -1;
    int m_previewIndex = -1;
    std::unique_ptr<CUnit> m_preview;
    int m_previewLoads = 0;
    int m_previewAngle = 0;
    int m_previewTime = 0;
};

// The main frame's panel picture while a panel is up (null otherwise): the
// surface units and modules draw their panel content into.  Lock it (or
// take a device context) around drawing; mark what was drawn.
plat::Surface* ControlPanelPicture();
// Marks a panel rectangle (panel coordinates, right and bottom exclusive).
void MarkControlPanelDirty(int left, int top, int right, int bottom);
