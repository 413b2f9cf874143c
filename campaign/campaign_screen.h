// The campaign map screen: the zone grid over the map picture, run in the
// main frame and the view like a battle (application states 14 to 16).
//
// Entering (state 14) settles the battle just fought, loads the art
// (\UI\cm_sml1.PCX, cm_med1.PCX or cm_lrg1.PCX by zone count, the move
// and attack arrows MV*.FLC and AT*.FLC, the battle marker CM_BATTLE.FLC)
// and builds the nine panel buttons on their two pages:
//
//   main page                          options page
//   4 ">options"   (443, 19, 551, 49)  0 ">main"  (443, 19, 551, 49)
//   5 "^warrior"   (443, 50, 551, 80)  1 "^save"  (334, 50, 442, 80)
//   6 "^vehicle"   (334, 50, 442, 80)  2 "^load"  (334, 19, 442, 49)
//   7 "^buy tech"  (334, 19, 442, 49)  3 "@quit"  (443, 50, 551, 80)
//   8 "^enter zone"(225, 50, 333, 80)
//
// A zone is 640 / columns by 480 / rows pixels of the screen, shifted by
// the map's scroll.  The current zone is blended with the highlight colour,
// owned zones get an 8-pixel frame in their owner's colour, a pending
// attack shows the battle marker, and the local side's current zone shows
// an arrow towards each neighbour it may move into (its own) or attack.
// A left click selects a zone; a click on an arrow of the zone selected
// before moves the selected units there or attacks; a right click on an
// arrow moves up to 5,000 credits into an own neighbour; a double click
// enters the zone's battle.
//
// Every 5 seconds the campaign steps: income, computer attacks (resolved
// or started), a random event for the current zone (the event dialog),
// then defeat (no own zone) or victory (no enemy zone) with their movie
// dialogs.  The dialogs (load, save, shop, events, end movies, design
// screens) are run through the shell's screen registry.
#pragma once

#include <memory>

#include "campaign/campaign.h"
#include "shell/campaign_seam.h"

namespace plat {
class Font;
}

namespace campmap {

// Directions of the arrows, in the order they are tested.
enum Direction : int { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };
// The arrow flag of each direction (CampaignZone::flags).
constexpr int32_t kArrowFlag[4] = {kZoneArrowUp, kZoneArrowDown, kZoneArrowLeft, kZoneArrowRight};

// Buttons by index.
enum Button : int {
    kBtnMain = 0, kBtnSave = 1, kBtnLoad = 2, kBtnQuit = 3, kBtnOptions = 4,
    kBtnWarrior = 5, kBtnVehicle = 6, kBtnBuyTech = 7, kBtnEnterZone = 8,
};

constexpr int kStepInterval = 5000;       // ms between two campaign steps
constexpr int kTransferMax = 5000;        // credits a right click moves at most
constexpr int kPanelTop = 384;            // screen y of the control panel
constexpr uint32_t kPageButtonColour = 0xC0FF0A;

// Sounds.
constexpr int kSoundRefused = 13;
constexpr int kSoundTransfer = 12;
constexpr int kSoundPanelClick = 1;

// String-table texts.
enum : unsigned {
    kStrCivilian = 299, kStrCredits = 62057, kStrVehicles = 62087, kStrWarriors = 62088,
    kStrSaveCampaign = 62667, kStrZone = 62996, kStrCreditsLost = 62997,
};

// An on-screen rectangle, right and bottom exclusive.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The zone's rectangle on the screen with the map scrolled by (scrollX,
// scrollY) cells.
ScreenRect ZoneRect(const CCampaign& c, int zone, int scrollX, int scrollY);
// The zone under a screen point, clamped to 0 .. zone count - 1; -1 before
// the grid has columns and rows.
int ZoneAt(const CCampaign& c, int x, int y, int scrollX, int scrollY);
// The neighbour in a direction; the zone itself at the grid's edge.
int Neighbour(const CCampaign& c, int zone, int direction);
// Sets the current zone's arrow flags: an arrow towards every neighbour
// that is not the zone itself and not another side's zone under a pending
// attack.  A current zone that is not the local side's has none (its
// flags of an earlier visit would otherwise send units from a zone the
// local side no longer holds).  The flags.
int UpdateArrowFlags(CCampaign& c);
// The arrow of `zone` under a screen point (its flag set): the direction,
// or -1.  Up: within 16 pixels left or right of the top edge's middle and
// 24 above or below it; down the same at the bottom edge; left and right
// within 16 pixels above or below the side edge's middle and 24 beside it.
int ArrowAt(const CCampaign& c, int zone, int x, int y, int scrollX, int scrollY);
// Where the arrow of a direction is drawn: 4 pixels outside the middle of
// the zone's edge.
void ArrowPoint(const CCampaign& c, int zone, int direction, int scrollX, int scrollY, int* x, int* y);
// Moves min(treasury, 5,000) credits from one zone to the other; the
// credits moved (0 when the source has none).
int TransferCredits(CCampaign& c, int from, int to);
// Where units moving in a direction enter the neighbour: the side they
// come from, (0, 1) for up, (0, -1) down, (1, 0) left, (-1, 0) right.
void EntrySide(int direction, int* dx, int* dy);
// The row (in cells) to scroll the map to on opening, for a view of
// `viewRows` cell rows: `scrollY` when the current zone, the local side's
// zones and every zone with a pending attack are all in view; otherwise the
// nearest row that shows them, or, when they do not fit, the current zone.
int OpeningScrollRow(const CCampaign& c, int scrollY, int viewRows);

}  // namespace campmap

class CampaignMapScreen final : public CampaignScreenHooks {
public:
    explicit CampaignMapScreen(CCampaign& campaign);
    ~CampaignMapScreen() override;

    // ---- CampaignScreenHooks ----
    void EnterScreen() override;
    void Tick(int now) override;
    void DrawStatusPanel() override;
    void Draw() override;
    void DrawText(plat::DC* dc) override;
    void Mouse(MouseMessage m, unsigned flags, int x, int y) override;
    void QuitCampaign() override;
    void SetPendingEvent(int event) override;

    // ---- Parts of the above, for the tests ----
    // The 5-second step, whatever the clock says.
    void Step(int now);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnLButtonDblClk(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnRButtonUp(int x, int y);
    // Runs a button's action.
    void RunButton(int index);
    // Shows page 0 (main) or 1 (options).
    void ShowPage(int page);
    // Buttons 7 and 8 after a selection.
    void UpdateZoneButtons();
    // Deletes the lifted units, clears the grid's cells, stops the
    // campaign's sound; the screen is left.
    void ReleaseObjects();
    // A zone battle was started from the screen: the next entry settles it.
    bool BattlePending() const { return m_battlePending; }
    bool Entered() const { return m_entered; }

private:
    void LoadArt();
    void BuildButtons();
    void EnterZone();
    void BuyTechnology();
    void RunDesignScreen(bool vehicle);
    void RunFileDialog(bool load);
    void Leave();
    void StopClock();
    void StartClock();
    bool PanelReady() const;
    bool InMap(int y) const;
    void ResolveAttack(int zone, int attacker);
    // Tells the player how an attack on one of his zones that was settled
    // without him ended.
    void ReportSettledAttack(int zone, int winner, int32_t creditsLost);
    void Conquer(int zone, int attacker);
    void EndCampaign(bool won);
    void ShadowText(plat::DC* dc, int x, int y, const std::string& text, uint32_t colour);

    CCampaign& m_c;
    bool m_entered = false;
    bool m_battlePending = false;
    bool m_openingScroll = false;   // the first tick scrolls to the player's zones
    int m_pressedButton = -1;
    plat::Font* m_font = nullptr;
};

// The screen the program runs (installed at start-up).
CampaignMapScreen& TheCampaignMapScreen();
// Installs the map screen into the shell and registers its entry call
// (screen::kCampaignEnterScreen); called at start-up, and by tests after
// they cleared the screen registry.
void RegisterCampaignMapScreen();
