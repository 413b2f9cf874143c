// The battlefield view: every mouse message of the battle, the battlefield
// editor and the campaign screen.  In the battle it selects units (a click,
// a box of at most 12, Shift toggling), turns clicks into orders (move, and
// with Shift a waypoint, on the left button; attack on the right; Ctrl
// orders even over an own unit), answers the minimap, runs the control
// panel's 62 buttons and their pages, leaves the battle, scrolls at the
// screen's edges and chooses the pointer's shape every 33 ms.  In the
// editor and on the campaign screen it hands the messages on.
//
// Mouse messages arrive in the 640 x 480 logical screen whatever the
// window's scale, with the button and key flags as they were when the event
// happened; a double click arrives in place of the second button-down.
// A left press captures the mouse until its release, so that a drag ending
// outside the window still ends.
//
// Orders go through units/unit_orders.h: in a network battle they become
// turn messages and take effect when their turn runs, so nothing the view
// decides from this machine's pointer changes shared state directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/text_button.h"

// Flags of a mouse message.
enum : unsigned {
    kMouseLeft = 0x1,
    kMouseRight = 0x2,
    kMouseShift = 0x4,
    kMouseCtrl = 0x8,
};

// What the editor and the campaign screen receive.
enum class MouseMessage { LeftDown, LeftUp, LeftDouble, RightDown, RightUp, Move };

// Control panel pages.
enum : int { kPageBuild = 1, kPageChat = 2, kPageOptions = 3, kPageReactions = 4, kPageMain = 23 };

constexpr int kPanelButtonCount = 62;
constexpr int kViewPanelTop = 384;        // the panel covers y 384..479
constexpr int kBoxThreshold = 16;         // a drag longer than this selects by box
constexpr int kMaxSelection = 12;         // units a box or Shift-clicks select at most
constexpr uint32_t kButtonTextNormal = 0xFF00;
constexpr uint32_t kButtonTextLit = 0xFFC0;
constexpr uint32_t kBuildButtonReady = 0xC0FF0A;   // headquarters present
// The string-table words of the reaction modes, by reaction value (Normal,
// Hold, Scout, React, Patrol).
constexpr unsigned kReactionWords[] = {62077, 62078, 62079, 62080, 62081};

// Pointer shapes (the main frame's cursor animations).
enum : int {
    kPointerGo = 0, kPointerNoGo = 1, kPointerOwn = 2, kPointerTarget = 3, kPointerEnemy = 4,
    kPointerEnter = 5, kPointerWait = 6, kPointerArrow = 7,
};

// Everything the view calls outside the shell's own view: the control panel
// (its buttons, build list and purchases), message lines, sounds, dialogs,
// the clock, the options, the chat, the editor and the campaign.  The
// default reaches the main frame, the document and the options where they
// exist; what belongs to screens not built yet does nothing (see the
// README's list).  Tests install recording fakes.
class GameViewServices {
public:
    GameViewServices();
    virtual ~GameViewServices() = default;

    // ---- Control panel ----
    // Button 0..61 of the main frame's control panel (without a main
    // frame the default keeps 62 of its own).
    virtual CTextButton& Button(int index);
    virtual bool PanelShown() const;
    // The panel's opening or closing animation runs.
    virtual bool PanelAnimating() const;
    virtual void OpenPanel();
    // Draws the button into the panel picture at once.
    virtual void RedrawButton(int index);
    // The corner minimap over the battlefield (panel hidden).
    virtual bool CornerMinimapShown() const;
    // Fills the buy buttons 52..61 from the tab's designs (0 vehicles, 1
    // warriors, 2 buildings) of the unit catalogue, passing over the first
    // `start`; the number of entries shown.
    virtual int FillBuyList(int tab, int start);
    // Buys a design for the player (units/unit_catalog.h); false when it
    // could not.
    virtual bool BuyUnit(const std::string& design, int player);
    // Sends a chat line as the chat message (type 21) through the network
    // session: 0 to all peers, 1 to every human player not allied with the
    // local player, 2 to every allied one (shell/keyboard.cpp).
    virtual void SendChat(int to, const std::string& text);

    // ---- Message lines, tooltip, pointer, sound ----
    virtual void AddMessageLine(const std::string& text);
    virtual void SetTooltip(const std::string& text);
    virtual void SetCursor(int index);
    virtual void PlaySound(int id, int volume, int pan);
    // The display name of the terrain item number (GetTerrainItemName in
    // battlefield/terrain_set.h); empty for no item.
    virtual std::string TerrainItemName(int item) const;

    // ---- Clock, state, dialogs ----
    virtual int GameClock() const;
    // Stops the game clock; returns whether it ran.
    virtual bool StopClock();
    virtual void RestoreClock(bool running);
    virtual bool FullScreen() const;
    virtual bool AskYesNo(const std::string& text);
    // The save and load pop-ups (the registered screens).
    virtual void SaveDialog();
    virtual void LoadDialog();
    virtual void BriefingDialog();
    // Loads the restart snapshot; false when there is none.
    virtual bool LoadRestart();
    // Leaves the result screen for the menus.
    virtual void LeaveResultScreen();
    // The network session waits for missing messages or the game state.
    virtual bool NetworkTrouble() const;
    // One pass of the battle's music chooser (starts the next track when
    // due).
    virtual void UpdateMusic();

    // ---- Options ----
    virtual int SoundVolume() const;
    virtual void SetSoundVolume(int v);
    virtual int MusicVolume() const;
    virtual void SetMusicVolume(int v);

    // ---- Keyboard (shell/keyboard.cpp) ----
    // Shift (plat::VK_SHIFT) or Ctrl (plat::VK_CONTROL) held now.
    virtual bool KeyHeld(int virtualKey) const;
    // Shows (true) or hides the control panel.
    virtual void ShowPanel(bool on);
    // Starts the game clock when it is stopped.
    virtual void StartClock();
    // The panel's refresh in battle; the editor's and the campaign screen's panels.
    virtual void RefreshPanel();
    virtual void RefreshEditorPanel();
    virtual void RefreshCampaignPanel();
    // Pause bookkeeping of the clock: on remembers the tick count, off adds
    // the time since then to the paused time.
    virtual void PauseClock(bool on);
    // The corner minimap while the panel is hidden, on or off.
    virtual void SetCornerMinimap(bool on);
    // The quick save and its load ("\Maps\QUICKSAVE.BFD", entry "DEFAULT");
    // false with what went wrong in *why.  A load that fails leaves the
    // battle being played as it was.
    virtual bool QuickSave(std::string* why);
    virtual bool QuickLoad(std::string* why);
    // The editor's buttons and unit list anew; the editor's exit; the
    // battlefield changed in the editor (the installed editor screen,
    // shell/editor_screen.h); the campaign's quit and its pending random
    // event (the campaign map screen, shell/campaign_seam.h).
    virtual void EditorResetPanel();
    virtual void EditorExit();
    virtual void EditorMarkChanged();
    virtual void QuitCampaign();
    virtual void SetCampaignEvent(int event);

    // ---- Editor and campaign screen ----
    virtual void ToEditor(MouseMessage m, unsigned flags, int x, int y);
    virtual void ToCampaign(MouseMessage m, unsigned flags, int x, int y);
    // The editor's mode (2 keeps the battlefield pointer).
    virtual int EditorMode() const;

private:
    CTextButton m_buttons[kPanelButtonCount];
};

class CGameView {
public:
    CGameView();
    ~CGameView();
    CGameView(const CGameView&) = delete;
    CGameView& operator=(const CGameView&) = delete;

    // Replaces the outside services (tests); null restores the default.
    void SetServices(GameViewServices* services);
    GameViewServices& Services() { return *m_services; }

    // ---- Mouse messages (640 x 480 points, kMouse* flags) ----
    void OnLButtonDown(unsigned flags, int x, int y);
    void OnLButtonUp(unsigned flags, int x, int y);
    void OnLButtonDblClk(unsigned flags, int x, int y);
    void OnRButtonDown(unsigned flags, int x, int y);
    void OnRButtonUp(unsigned flags, int x, int y);
    void OnMouseMove(unsigned flags, int x, int y);

    // ---- Keyboard (shell/keyboard.cpp; virtual-key codes of platform/keys.h) ----
    // A key pressed (again on every repeat): the arrows scroll unless
    // paused; then the panel of the state is refreshed, and the result
    // screen is left once it has shown for 500 ms.
    void OnKeyDown(int virtualKey);
    // A key released: the hotkeys (none on the result screen or while the
    // chat page is open).
    void OnKeyUp(int virtualKey);
    // A character typed (Backspace 8, Enter 13): the chat line in a network
    // battle, the editor's keys for the current unit.
    void OnChar(int character);
    // Sends the chat line (0 all, 1 human enemies, 2 allies) and empties it;
    // nothing for an empty line.
    void SendChat(int audience);
    // The longest chat line kept; further characters are dropped.
    static constexpr size_t kMaxChatLine = 120;

    // Every 33 ms: edge scrolling, the music chooser, the hovered unit and
    // the pointer's shape.  `x`, `y` the pointer, `flags` the keys held.
    void UpdateScrollAndCursor(unsigned flags, int x, int y);

    // ---- Control panel ----
    void ShowPanelPage(int page);
    // Back to the main page (after a dialog, a load or the panel's loading).
    void ResetPanel();
    // Runs button `index`'s command.
    void RunButton(int index);
    // Leaves the battle (buttons 15 and 17, key Q).
    void QuitBattle();

    // The drag box while the left button is held (press and current point).
    bool GetDragPoints(int* x0, int* y0, int* x1, int* y1) const;
    // The mouse is captured (from a press to its release).
    bool Captured() const { return m_leftDrag || m_rightPress; }

    int PanelPage() const { return m_page; }
    int HoveredUnit() const { return m_hovered; }
    const std::string& ChatLine() const { return m_chat; }
    void SetChatLine(const std::string& text) { m_chat = text; }
    int BuildTab() const { return m_buildTab; }
    int BuildListStart() const { return m_buildStart; }

private:
    bool InView(int x, int y) const;
    bool PanelReady() const;
    int PanelButtonAt(int x, int y);
    void SelectByBox(int local);
    void ClickOwnUnit(unsigned flags, int local);
    void OrderAtPointer(unsigned flags, int x, int y, int local);
    void ReleasePanelButtons(int x, int y);
    void SpeakSelected(int unitId);
    void ChooseCursor(unsigned flags, int x, int y);
    void DoubleClickOwnUnit(int unitId, int local);
    void LightVolumeRow(int first, int volume);
    void RefreshBuildList();
    // The minimap's point under the pointer (panel or corner); x -1 when none.
    bool MinimapAt(int x, int y, int* mx, int* my) const;
    void CenterOnMinimap(int x, int y);
    // Hotkey groups of OnKeyUp.
    bool GlobalKey(int key, bool ctrl, bool shift);
    bool DigitKey(int key, bool ctrl, bool shift);
    bool LetterKey(int key, bool ctrl, bool shift);
    bool FunctionKey(int key, bool shift);
    void TogglePause();
    void ToggleAlliance();
    void DeleteSelectedInEditor();
    void CentreOn(int x, int y);
    void OpenBuildPage();

    GameViewServices* m_services;
    int m_leftDrag = 0;
    int m_rightPress = 0;
    int m_hovered = 0;
    int m_page = kPageMain;
    std::string m_chat;
    int m_pressX = -1, m_pressY = -1;
    int m_dragX = -1, m_dragY = -1;
    int m_buildTab = 0;      // 0 vehicles, 1 warriors, 2 buildings
    int m_buildStart = 0;
    int m_pausedState = 8;   // the state a pause returns to
};

// The chat message (type 21) of a text ("callsign: line"): the header, the
// text from byte 6 with its terminating zero; text length + 10 bytes.
std::vector<uint8_t> MakeChatMessage(const std::string& text);

// The one view while it exists.
extern CGameView* g_mainView;
