/*
 * Plays the control panel's FLIC art into an off-screen picture, then keeps drawing minimap,
 * buttons and text into that picture and copying it to the screen. Load opens the art and creates
 * the picture; Redraw decodes one frame per call and sets the final view and minimap rectangles
 * after the last. From then on Refresh renews the contents and Blit brings them to the back
 * buffer. The frame's m_panelRedraw marks the playing phase, during which Refresh and Blit return
 * at once. Positions inside the picture start at 0, and kPanelScreenTop is added to reach the
 * screen.
 */
#include "shell/control_panel.h"

#include <algorithm>
#include <cstdio>

#include "battlefield/map.h"
#include "battlefield/view.h"
#include "engine/draw16.h"
#include "engine/messages.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "engine/sound_manager.h"
#include "modules/vehicle_fields.h"
#include "platform/text.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_hooks.h"
#include "units/unit_design.h"
#include "units/unit_table.h"

namespace {

const StringTableEntries kPanelStrings{
    {62111, ">options"}, {62112, ">buy"},     {62113, ">talk"},     {62114, ">commands"},
    {62115, "^normal"},  {62116, "^patrol"},  {62117, "^hold"},     {62118, "^scout"},
    {62119, "^react"},   {62120, ">menu"},    {62121, ">save"},     {62122, ">load"},
    {62123, "^restart"}, {62124, ">briefing"}, {62125, "@quit"},    {62126, "^vehicle"},
    {62127, "^warrior"}, {62128, "^building"}, {62129, "^all"},     {62130, "^enemies"},
    {62131, "^allies"},  {62132, "@abort"},
    {kStrScore, "Score"}, {kStrCredits, "credits"}, {kStrSendTo, "Send to"}, {kStrSound, "Sound"},
    {kStrMusic, "Music"},
};

constexpr int kSoundPanelOpens = 7;
// The preview turns by this much of 256 per refresh; a vehicle's running
// animation advances by this many ms, modulo 4096.
constexpr int kPreviewTurn = 10;
constexpr int kPreviewStep = 250;
constexpr int kPreviewCycle = 4096;
// Behind the preview: a green darker than the panel's text area.
constexpr int kPreviewBack[3] = {0, 12, 0};

// Button rows: the upper row of the command buttons and the lower one.
constexpr int kRowTop = 45, kRowBottom = 63;
constexpr int kRow2Top = 65, kRow2Bottom = 82;
// A column ends before the next begins: 278 + 86 = 364 against 369, and 369 + 86 = 455 against
// 459.
constexpr int kCol1 = 278, kCol2 = 369, kCol3 = 459, kColWidth = 86;

// Besides 0 and string ids, caption takes -1 and -2 for the two list arrows, which are single
// characters of the font and not strings.
struct ButtonRow {
    int index;
    int caption;   // 0 none, else the string id
    int left, top, right, bottom;
    int style;
    uint32_t colour;
};

// Buttons that share a place on different pages stand in two rows, so that
// one page never shows two buttons on top of each other.
constexpr ButtonRow kButtonRows[] = {
    {0, 62111, kCol2, kRowTop, kCol2 + kColWidth, kRowBottom, 1, kBuildButtonReady},
    {1, 62112, kCol3, kRowTop, kCol3 + kColWidth, kRowBottom, 1, kBuildButtonReady},
    {2, 62113, kCol2, kRow2Top, kCol2 + kColWidth, kRow2Bottom, 1, kBuildButtonReady},
    {3, 0, 0, 0, 0, 0, 1, kButtonTextNormal},
    {4, 62114, kCol3, kRow2Top, kCol3 + kColWidth, kRow2Bottom, 1, kBuildButtonReady},
    {5, 62115, kCol3, kRowTop, kCol3 + kColWidth, kRowBottom, 1, kButtonTextNormal},
    {6, 62116, kCol1, kRowTop, kCol1 + kColWidth, kRowBottom, 1, kButtonTextNormal},
    {7, 62117, kCol2, kRowTop, kCol2 + kColWidth, kRowBottom, 1, kButtonTextNormal},
    {8, 62118, kCol1, kRow2Top, kCol1 + kColWidth, kRow2Bottom, 1, kButtonTextNormal},
    {9, 62119, kCol2, kRow2Top, kCol2 + kColWidth, kRow2Bottom, 1, kButtonTextNormal},
    {10, 62120, kCol3, kRow2Top, kCol3 + kColWidth, kRow2Bottom, 1, kBuildButtonReady},
    {11, 62121, kCol1, kRowTop, kCol1 + kColWidth, kRowBottom, 1, kButtonTextNormal},
    {12, 62122, kCol1, kRow2Top, kCol1 + kColWidth, kRow2Bottom, 1, kButtonTextNormal},
    {13, 62123, kCol2, kRowTop, kCol2 + kColWidth, kRowBottom, 1, kButtonTextNormal},
    {14, 62124, kCol2, kRow2Top, kCol2 + kColWidth, kRow2Bottom, 1, kButtonTextNormal},
    {15, 62125, kCol3, kRowTop, kCol3 + kColWidth, kRowBottom, 1, kButtonTextNormal},
    {16, 62120, kCol3, kRow2Top, kCol3 + kColWidth, kRow2Bottom, 1, kBuildButtonReady},
    {17, 62125, kCol3, kRowTop, kCol3 + kColWidth, kRowBottom, 1, kButtonTextNormal},
    {18, 62120, kCol3, kRow2Top, kCol3 + kColWidth, kRow2Bottom, 1, kBuildButtonReady},
    {19, 0, 11, 54, 545, 82, 4, kButtonTextNormal},
    {20, 62126, kCol2, kRowTop, kCol2 + kColWidth, kRowBottom, 1, kButtonTextLit},
    {21, 62127, kCol2, kRow2Top, kCol2 + kColWidth, kRow2Bottom, 1, kButtonTextNormal},
    {22, 62128, kCol3, kRowTop, kCol3 + kColWidth, kRowBottom, 1, kButtonTextNormal},
    {23, 62120, kCol3, kRow2Top, kCol3 + kColWidth, kRow2Bottom, 1, kBuildButtonReady},
    {24, -1, 339, 20, 365, 49, 1, kButtonTextNormal},
    {25, -2, 339, 53, 365, 82, 1, kButtonTextNormal},
    {26, 62129, 65, 25, 140, 45, 1, kButtonTextNormal},
    {27, 62130, 142, 25, 217, 45, 1, kButtonTextNormal},
    {28, 62131, 219, 25, 294, 45, 1, kButtonTextNormal},
    {29, 62132, 296, 25, 361, 45, 1, kButtonTextNormal},
};

CGameApp* App() { return GameApp(); }

plat::Font* GameFontOrNull() { return App() ? App()->GameFont() : nullptr; }

}  // namespace

// ---------------------------------------------------------------- layout

void InitPanelButtons(CTextButton (&buttons)[kPanelButtonCount])
{
    // The reset drops whatever an earlier call or page left in the buttons. The table then fills 0
    // to 29 and the loops below 30 to 61, so the indices of the three parts must not overlap.
    for (CTextButton& b : buttons) b = CTextButton{};
    for (const ButtonRow& row : kButtonRows) {
        CTextButton& b = buttons[row.index];
        b.SetRect(row.left, row.top, row.right, row.bottom);
        b.style = row.style;
        b.colour = row.colour;
        if (row.caption > 0)
            b.SetLabel(static_cast<unsigned>(row.caption));
        else if (row.caption == -1)
            b.caption = std::string(1, static_cast<char>(0xE1));   // list up
        else if (row.caption == -2)
            b.caption = std::string(1, static_cast<char>(0xE0));   // list down
    }
    // The volume cells: sound on the upper row, music below.
    for (int k = 0; k <= 10; ++k) {
        // Eleven cells, each 7 pixels wide, stand edge to edge: k = 0 covers 62 to 69 and k = 10
        // covers 132 to 139. Sound takes buttons 30 to 40, music 41 to 51.
        CTextButton& sound = buttons[30 + k];
        sound.SetRect(62 + 7 * k, 23, 69 + 7 * k, 41);
        sound.style = CTextButton::kSliderCell;
        CTextButton& music = buttons[41 + k];
        music.SetRect(62 + 7 * k, 43, 69 + 7 * k, 61);
        music.style = CTextButton::kSliderCell;
    }
    // The buy list: two columns of five lines.
    for (int r = 0; r < 5; ++r) {
        // Left and right lines alternate, so even indices are on the left: r = 1 gives buttons 54
        // and 55 with their top at 30. Lines are 12 high at a step of 13, which leaves one pixel
        // between them.
        CTextButton& leftLine = buttons[52 + 2 * r];
        leftLine.SetRect(7, 17 + 13 * r, 168, 29 + 13 * r);
        leftLine.style = CTextButton::kListLine;
        CTextButton& rightLine = buttons[53 + 2 * r];
        rightLine.SetRect(174, 17 + 13 * r, 335, 29 + 13 * r);
        rightLine.style = CTextButton::kListLine;
    }
    // The talk button starts hidden like the rest, because Refresh shows it only in a network game
    // on the main page.
    for (int i = 0; i < kPanelButtonCount; ++i) buttons[i].visible = i <= 1 || i == 3;
}

// Credits are shown in tenths of the stored value and time in whole seconds: 12345 credits and
// 125500 ms give 001234 and 02:05. A negative time shows as 00:00. Minutes stop at 99 to keep two
// digits, while the seconds go on counting.
std::string PanelTimeLine(const std::string& creditsLabel, int credits, int timeLeftMs)
{
    const int seconds = std::max(timeLeftMs, 0) / 1000;
    const int minutes = std::min(seconds / 60, 99);
    char text[96];
    std::snprintf(text, sizeof text, "%s: %06d Time: %02d:%02d", creditsLabel.c_str(), credits / 10, minutes,
                  seconds % 60);
    return text;
}

// ---------------------------------------------------------------- default services

int ControlPanelServices::LocalPlayer() { return g_localPlayer; }
int ControlPanelServices::Score(int player) { return GetPlayer(player).score; }
int ControlPanelServices::Credits(int player) { return GetPlayer(player).credits; }
int ControlPanelServices::TimeLeft()
{
    // Start plus limit is the deadline, and the last evaluation is taken from it: 10000 + 60000 -
    // 25000 leaves 45000 ms. The sum is made in 64 bits so that it cannot overflow before the
    // subtraction; once the limit has passed the result is negative.
    return static_cast<int>(static_cast<int64_t>(g_gameDoc.startTime) + g_gameDoc.timeLimit -
                            g_gameDoc.lastEvaluation);
}
bool ControlPanelServices::NetworkGame() { return g_gameMode == kModeJoin || g_gameMode == kModeHost; }
int ControlPanelServices::ViewPage() { return g_mainView ? g_mainView->PanelPage() : kPageMain; }
bool ControlPanelServices::FastUI() { return g_options.m_fastUI != 0; }
void ControlPanelServices::PlaySound(int id)
{
    g_soundManager.Play(id, CSoundManager::kDefault, CSoundManager::kDefault, CSoundManager::kDefault,
                        CSoundManager::kDefault);
}
void ControlPanelServices::ShowMainPage()
{
    if (g_mainView) g_mainView->ShowPanelPage(kPageMain);
}
std::unique_ptr<CUnit> ControlPanelServices::LoadPreviewUnit(const std::string& design)
{
    // The caller owns the loaded unit, and the result may be null.
    return std::unique_ptr<CUnit>(LoadUnitFromFile(design));
}
void ControlPanelServices::DrawMinimap() { g_map.DrawMinimap(); }
void ControlPanelServices::DrawUnitInfo(int player)
{
    // An empty slot draws nothing.
    if (CUnit* unit = g_unitTable.GetSlot(GetUnitHooks().CurrentUnit(player))) unit->DrawInfoPanel();
}

// ---------------------------------------------------------------- the panel

CControlPanel::CControlPanel(CMainFrame& frame) : m_frame(frame), m_services(std::make_unique<ControlPanelServices>())
{
    InitPanelButtons(m_buttons);
}

CControlPanel::~CControlPanel() { Release(); }

// Null brings back the default services, so m_services is always set and the other methods use it
// without a check.
void CControlPanel::SetServices(std::unique_ptr<ControlPanelServices> services)
{
    m_services = services ? std::move(services) : std::make_unique<ControlPanelServices>();
}

// An index out of range is moved to the nearest button: -1 gives button 0.
CTextButton& CControlPanel::Button(int index) { return m_buttons[std::clamp(index, 0, kPanelButtonCount - 1)]; }

// Both Load and the destructor come through here. The pointer is cleared, so a second call has
// nothing to release.
void CControlPanel::Release()
{
    if (m_picture) {
        if (plat::Display* display = m_frame.GetDisplay()) display->ReleaseSurface(m_picture);
        m_picture = nullptr;
    }
    m_flic.Close();
}

void CControlPanel::MarkDirty(int left, int top, int right, int bottom)
{
    // An empty area must stop here. The map's rectangle includes its last row and column, hence
    // the -1 below: 0 to 32 in the panel becomes 0 to 31.
    if (right <= left || bottom <= top) return;
    g_map.InvalidateViewRect(MapRect{left, top + kPanelScreenTop, right - 1, bottom - 1 + kPanelScreenTop},
                             CELL_REDRAW_BOTH);
}

void CControlPanel::Load(int shown)
{
    // A call while the art is still playing is ignored, as is one before the document has a name.
    if (m_frame.m_panelRedraw || !m_frame.Services().IsDocumentNamed()) return;
    m_frame.m_panelRedraw = 0;
    // Cleared first and set at the very end, so each early return below leaves no panel shown and
    // no redraw pending.
    m_frame.m_panelShown = 0;
    Release();

    const std::string path = m_frame.Services().DataDir() + "\\UI\\" + (shown ? "pd64bna1.flc" : "pd64bna2.flc");
    plat::Display* display = m_frame.GetDisplay();
    if (!m_flic.Open(path, true, false) || !display) {
        // Open may have succeeded when it is the display that is missing, so the file is closed in
        // both cases.
        m_flic.Close();
        return;
    }
    if (shown) m_services->ShowMainPage();
    m_width = m_flic.Width();
    m_height = m_flic.Height();
    m_frame.m_panelWidth = m_width;
    m_frame.m_panelHeight = m_height;
    // One palette index per pixel. FLIC frames can hold just the changes from the frame before, so
    // the buffer has to live on between calls to Redraw.
    m_frameBuffer.assign(static_cast<size_t>(m_width) * m_height, 0);

    // Without a picture there is nothing to play the art into: no panel,
    // and no redraw left pending that would lock nothing.
    if (display->CreateSurface(m_width, m_height, &m_picture) != plat::DD_OK || !m_picture) {
        m_picture = nullptr;
        m_flic.Close();
        return;
    }
    m_picture->ColorFill(nullptr, 0);
    // FastUI: the last picture at once.
    if (m_services->FastUI())
        while (m_flic.CurrentFrame() < m_flic.FrameCount() - 1 && m_flic.NextFrame(m_frameBuffer.data(), m_width)) {
        }

    // The right and bottom of -1 make the minimap's rectangle empty while the art plays, and the
    // view takes the whole screen so that the battlefield fills the panel's place.
    g_map.SetMinimapRect(MapRect{0, 0, -1, -1});
    g_map.SetViewRect(MapRect{0, 0, 639, 479});
    g_map.ReapplyScroll();
    // Without page flipping one full-screen frame is drawn now and the view then shrinks to the
    // part above the panel, which keeps the battlefield from painting over the art. With page
    // flipping the view keeps its full height until Redraw has finished.
    if (!m_frame.m_pageFlipping) {
        m_frame.RenderFrame(nullptr);
        g_map.SetViewRect(MapRect{0, 0, 639, 479 - m_height});
    }
    // Raised only when flic, buffer and picture are all ready, since Redraw uses the three
    // together.
    m_frame.m_panelRedraw = 1;
    m_frame.m_panelShown = shown;
}

void CControlPanel::Redraw()
{
    plat::Surface* back = m_frame.BackBuffer();
    if (!m_picture || !m_flic.IsOpen() || !back) {
        // Nothing to play: the redraw ends here.
        m_frame.m_panelRedraw = 0;
        return;
    }
    // Frame 0 is current only before the first decoding, so the sound is played once at the start;
    // FastUI opens the panel in silence.
    if (m_flic.CurrentFrame() == 0 && !m_services->FastUI()) m_services->PlaySound(kSoundPanelOpens);
    // Clipping to the back buffer keeps both rectangles the same size and inside their surfaces,
    // so nothing is stretched.
    const int width = std::min(m_width, back->Width());
    const int height = std::min(m_height, back->Height() - kPanelScreenTop);
    if (width <= 0 || height <= 0) {
        m_frame.m_panelRedraw = 0;
        return;
    }
    const plat::Rect screen{0, kPanelScreenTop, width, kPanelScreenTop + height};
    const plat::Rect local{0, 0, width, height};
    // With page flipping the art covers the battlefield anew on each frame, so the cells under it
    // are marked for redrawing every time.
    if (m_frame.m_pageFlipping) MarkDirty(0, 0, width, height);

    // The FLIC draws over what the battlefield left in the panel's place.
    m_picture->Blt(&local, back, &screen, plat::DDBLT_WAIT);
    // Stays false if the picture cannot be locked, which ends the playing instead of trying again
    // without end.
    bool more = false;
    if (CDraw16::Lock(m_picture)) {
        if (m_flic.CurrentFrame() < m_flic.FrameCount()) {
            const int decoded = m_flic.NextFrame(m_frameBuffer.data(), m_width);
            // After FastUI's loop in Load only the last frame is left, so the first call here
            // decodes it and more is already false. A failed decoding ends the playing as well.
            more = decoded && m_flic.CurrentFrame() < m_flic.FrameCount();
        }
        DrawIndexedImage(0, 0, m_width, m_height, m_frameBuffer.data(), m_width, m_flic.Palette().m_pixels, 0,
                         nullptr);
        CDraw16::Unlock(m_picture);
    }
    m_frame.m_panelRedraw = more ? 1 : 0;
    // Without page flipping the frame goes straight to the primary surface and is seen at once;
    // otherwise it waits in the back buffer for the flip.
    plat::Surface* target = m_frame.m_pageFlipping ? back : m_frame.PrimarySurface();
    if (target) target->Blt(&screen, m_picture, &local, plat::DDBLT_WAIT);

    if (more) return;
    if (m_frame.m_panelShown) {
        // The art has ended with the panel open, so the view stops just above it: a panel 96 high
        // leaves 479 - 96 = 383 as the last row. Only now does the minimap get its square in the
        // panel.
        g_map.SetViewRect(MapRect{0, 0, 639, 479 - m_height});
        g_map.SetMinimapRect(MapRect{kPanelMiniLeft, kPanelMiniTop, kPanelMiniLeft + kPanelMiniSide - 1,
                                     kPanelMiniTop + kPanelMiniSide - 1});
        g_map.ReapplyScroll();
        // Without page flipping the frames went to the primary surface alone. The back buffer
        // needs the whole picture once, because Blit later copies just the marked cells.
        back->Blt(&screen, m_picture, &local, plat::DDBLT_WAIT);
    } else {
        // The panel has closed: the view takes the full screen again. An overlay minimap sits in
        // the lower right corner at one pixel per cell, so a map 128 wide spans 512 to 639.
        g_map.SetViewRect(MapRect{0, 0, 639, 479});
        if (m_frame.m_minimapOverlay)
            g_map.SetMinimapRect(MapRect{640 - g_map.m_width, 480 - g_map.m_height, 639, 479});
        g_map.ReapplyScroll();
    }
    // Marks the panel's whole place once, so that the next pass renews it: with the picture if the
    // panel is open, with the battlefield if it has closed.
    if (!m_frame.m_pageFlipping) MarkDirty(0, 0, width, height);
}

// With page flipping the whole picture is copied on every call; otherwise only the cells whose
// redraw flags are set, which is why changes to the picture have to be announced through MarkDirty
// or the map's InvalidateViewRect.
void CControlPanel::Blit()
{
    plat::Surface* back = m_frame.BackBuffer();
    if (m_frame.m_panelRedraw || !m_frame.m_panelShown || !m_picture || !back) return;
    const int width = std::min(m_width, back->Width());
    const int height = std::min(m_height, back->Height() - kPanelScreenTop);
    if (width <= 0 || height <= 0) return;
    if (m_frame.m_pageFlipping) {
        const plat::Rect screen{0, kPanelScreenTop, width, kPanelScreenTop + height};
        const plat::Rect local{0, 0, width, height};
        back->Blt(&screen, m_picture, &local, plat::DDBLT_WAIT);
        return;
    }
    for (int y = 0; y < height; y += kCellPixels) {
        // The panel begins 12 rows below the top of the view, so its line y = 0 looks at the flags
        // of row m_scrollY + 12. This must agree with kPanelScreenTop, or the wrong cells would be
        // copied.
        const int row = g_map.m_scrollY + 12 + y / kCellPixels;
        for (int x = 0; x < width; x += kCellPixels) {
            const int col = g_map.m_scrollX + x / kCellPixels;
            // Cells past the grid's planes are always copied.
            if (CMap::IsInPlanes(col, row) && !(g_map.m_cellFlags[MapIndex(col, row)] & CELL_REDRAW_BOTH)) continue;
            // The last cell of a row or column is cut at the panel's edge when the size is not a
            // multiple of the cell.
            const plat::Rect local{x, y, std::min(x + kCellPixels, width), std::min(y + kCellPixels, height)};
            const plat::Rect screen{local.left, local.top + kPanelScreenTop, local.right,
                                    local.bottom + kPanelScreenTop};
            back->Blt(&screen, m_picture, &local, plat::DDBLT_WAIT);
        }
    }
}

void CControlPanel::UpdatePreview()
{
    // Nothing is loaded while the pointer rests on the same button, and when it leaves all buttons
    // the last preview stays.
    if (m_hovered == m_previewIndex || m_hovered < 0) return;
    // Noted before loading, so a design that cannot be loaded is not tried again on each refresh.
    m_previewIndex = m_hovered;
    m_preview.reset();
    const std::string& caption = m_buttons[m_hovered].caption;
    // The design's name is the caption up to the tab: "Tank\t500" gives "Tank". The search starts
    // at the second character, so the name is never empty. A caption without a tab, as ordinary
    // buttons have, leaves no preview.
    const size_t tab = caption.find('\t', 1);
    if (tab == std::string::npos) return;
    m_preview = m_services->LoadPreviewUnit(caption.substr(0, tab));
    ++m_previewLoads;
    // The unit is given to the local player so that it is drawn as one of that player's own.
    if (m_preview) m_preview->SetPlayer(m_services->LocalPlayer());
}

// Draws in a fixed order: minimap or preview and the cleared text area under a lock, then the
// buttons, and last the text lines, which would be wiped out if the area were cleared after them.
void CControlPanel::Refresh()
{
    if (m_frame.m_panelRedraw || !m_frame.m_panelShown || !m_picture) return;
    const int page = m_services->ViewPage();
    // The hovered button is the one the last refresh found.
    if (page == kPageBuild) {
        UpdatePreview();
    } else {
        // Forgetting the index makes the build page load its preview afresh on return. The old
        // unit may stay in m_preview, since it is drawn on that page only.
        m_previewIndex = -1;
    }
    if (!CDraw16::Lock(m_picture)) return;
    if (page == kPageBuild && m_preview) {
        DrawMinimapFrame();
    } else {
        m_services->DrawMinimap();
    }
    CDraw16::FillRect(kPanelTextLeft, kPanelTextTop, kPanelTextWidth, kPanelTextHeight, g_colorPanelBack);
    // The lock has to end before DrawLines asks for a DC, which a DirectDraw surface does not give
    // while it is locked.
    CDraw16::Unlock(m_picture);

    m_buttons[kPanelBtnTalk].visible = m_services->NetworkGame() && page == kPageMain;
    ShareFramedFont(m_buttons, kPanelButtonCount, m_picture);

    // Buttons are placed in panel coordinates, so a cursor 20 pixels below kPanelScreenTop is
    // tested at 20, and one above the panel has a negative y.
    const int px = m_frame.m_cursorX, py = m_frame.m_cursorY - kPanelScreenTop;
    m_hovered = -1;
    for (int i = 0; i < kPanelButtonCount; ++i) {
        CTextButton& b = m_buttons[i];
        if (b.state != CTextButton::kPassive) {
            if (b.HitTest(px, py)) {
                // Only a normal button becomes highlighted, so any other state lasts while the
                // pointer is on the button and falls back to normal once it leaves. Passive
                // buttons are neither tested nor hovered. If two are hit, the higher index counts
                // as hovered.
                if (b.state == CTextButton::kNormal) b.state = CTextButton::kHighlighted;
                m_hovered = i;
            } else {
                b.state = CTextButton::kNormal;
            }
        }
        b.Draw(m_picture);
    }
    DrawLines();
    if (m_buttons[kPanelBtnBuy].visible) m_services->DrawUnitInfo(m_services->LocalPlayer());
}

void CControlPanel::DrawLines()
{
    plat::DC* dc = nullptr;
    if (m_picture->GetDC(&dc) != plat::DD_OK || !dc) return;
    plat::Font* font = GameFontOrNull();
    // The score and time lines in the small font, so that they stay within
    // the text area beside the command buttons.
    plat::Font* small = App() ? App()->SmallFont() : nullptr;
    const uint32_t green = kButtonTextNormal;
    const int player = m_services->LocalPlayer();
    const int score = m_services->Score(player);
    // A negative score hides its line; the line with credits and time is drawn regardless.
    if (score >= 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%s: %04d", ResourceString(kStrScore).c_str(), score);
        CDraw16::DrawText(dc, small, kPanelLinesX, 17, text, green, 1, 0, plat::TA_LEFT);
    }
    CDraw16::DrawText(dc, small, kPanelLinesX, 31,
                      PanelTimeLine(ResourceString(kStrCredits), m_services->Credits(player), m_services->TimeLeft()),
                      green, 1, 0, plat::TA_LEFT);
    const int page = m_services->ViewPage();
    if (page == kPageChat) {
        CDraw16::DrawText(dc, font, 11, 27, ResourceString(kStrSendTo), green, 1, 0, plat::TA_LEFT);
    } else if (page == kPageOptions) {
        CDraw16::DrawText(dc, font, 11, 25, ResourceString(kStrSound), green, 1, 0, plat::TA_LEFT);
        CDraw16::DrawText(dc, font, 11, 45, ResourceString(kStrMusic), green, 1, 0, plat::TA_LEFT);
    }
    // The DC is given back before anything else touches the picture; the area is then marked so
    // that Blit copies the new text. kPanelRefreshArea is already in screen coordinates, so no
    // kPanelScreenTop is added.
    m_picture->ReleaseDC(dc);
    g_map.InvalidateViewRect(MapRect{kPanelRefreshArea.left, kPanelRefreshArea.top, kPanelRefreshArea.right - 1,
                                     kPanelRefreshArea.bottom - 1},
                             CELL_REDRAW_BOTH);
}

void CControlPanel::DrawMinimapFrame()
{
    MarkDirty(kPanelMiniLeft, kPanelMiniTop, kPanelMiniLeft + kPanelMiniSide, kPanelMiniTop + kPanelMiniSide);
    if (!m_picture || !m_preview) return;
    // Refresh calls this with the picture already locked. The lock is taken here only if nobody
    // holds it, and only a lock taken here is released at the end.
    const bool locked = m_picture->IsLockedNow();
    if (!locked && !CDraw16::Lock(m_picture)) return;
    // The clip is narrowed to the minimap's square so that a large sprite cannot spill over the
    // buttons, and its four edges are put back afterwards for the drawing that follows.
    const DrawState saved = g_drawState;
    g_drawState.clipLeft = kPanelMiniLeft;
    g_drawState.clipTop = kPanelMiniTop;
    g_drawState.clipRight = kPanelMiniLeft + kPanelMiniSide - 1;
    g_drawState.clipBottom = kPanelMiniTop + kPanelMiniSide - 1;
    CDraw16::FillRect(kPanelMiniLeft, kPanelMiniTop, kPanelMiniSide, kPanelMiniSide, MakePixel16(kPreviewBack[0], kPreviewBack[1], kPreviewBack[2]));
    // A vehicle keeps its angle and runs its animation: 4000 + 250 = 4250 wraps to 154. Anything
    // else turns on the spot: 250 + 10 = 260 wraps to 4, with 256 steps to a full turn.
    const bool vehicle = AsVehicle(*m_preview) != nullptr;
    if (vehicle)
        m_previewTime = (m_previewTime + kPreviewStep) % kPreviewCycle;
    else
        m_previewAngle = (m_previewAngle + kPreviewTurn) & 255;
    // Subtracting the unit's height moves a taller unit's sprite up from the common base point.
    m_preview->DrawSprite(kPreviewX, kPreviewY - m_preview->GetHeight(), m_previewAngle, m_previewTime);
    g_drawState.clipLeft = saved.clipLeft;
    g_drawState.clipTop = saved.clipTop;
    g_drawState.clipRight = saved.clipRight;
    g_drawState.clipBottom = saved.clipBottom;
    if (!locked) CDraw16::Unlock(m_picture);
}

// ---------------------------------------------------------------- for units and modules

plat::Surface* ControlPanelPicture()
{
    // Null without a main frame or while the panel is hidden, so callers have to check before
    // drawing.
    if (!g_mainFrame || !g_mainFrame->m_panelShown) return nullptr;
    return g_mainFrame->Panel().Picture();
}

void MarkControlPanelDirty(int left, int top, int right, int bottom)
{
    if (g_mainFrame) g_mainFrame->Panel().MarkDirty(left, top, right, bottom);
}
