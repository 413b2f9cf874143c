/*
 * Drives the single-player set-up and the briefing pop-up over the shared g_gameDoc and the player
 * records. Choosing a list entry loads that battlefield, picks an open slot as g_localPlayer and
 * opens or hides the tribe and confirm panels by what the load left. Confirm loads the same entry
 * again and works on from that second load, so it reads the tribe from the list control and not
 * from the player record. The briefing only reads the document and the local player's flags, so
 * both must be set before it opens.
 */
#include "frontend/single_player.h"

#include <string>

#include "engine/gamemath.h"
#include "engine/messages.h"
#include "frontend/battle_setup.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/screens.h"
#include "shell/text_button.h"
#include "units/headquarters.h"
#include "units/player.h"

namespace {

const StringTableEntries kStrings{
    {kStrSave, "SAVE"},
    {kStrNoRoomInTemp, "No room in temp directory."},
    {kStrKillAll, "Kill All Enemy Units"},
    {kStrSecureBuildings, "Secure All Buildings"},
    {kStrKillHeroes, "Eliminate All Enemy Heroes"},
    {kStrSurvive, "Survive Until Time Is Up"},
    {kStrDoubleCredits, "Double Starting Credits"},
    {kStrAuthor, "Author: "},
};

// The wait cursor around loading.
struct WaitCursor {
    WaitCursor()
    {
        if (CGameApp* app = GameApp()) app->DoWaitCursor(1);
    }
    ~WaitCursor() { End(); }
    // Takes back the constructor's +1 once. m_on lets Confirm end the cursor early, after which
    // the destructor does nothing; a second -1 would upset the count.
    void End()
    {
        if (m_on)
            if (CGameApp* app = GameApp()) app->DoWaitCursor(-1);
        m_on = false;
    }
    bool m_on = true;
};

// The file names (without folder and extension) matching a pattern.
template <typename Add>
void ForEachBattleFile(const std::string& pattern, Add add)
{
    plat::FindFile find;
    plat::FindData data;
    for (bool more = find.FindFirst(pattern, data); more; more = find.FindNext(data)) {
        if (data.isDirectory) continue;
        // Cuts at the last dot only, so "Hill.2.BFD" gives "Hill.2"; a name with no dot is passed
        // on whole.
        const size_t dot = data.name.rfind('.');
        add(dot == std::string::npos ? data.name : data.name.substr(0, dot));
    }
}

}  // namespace

// The battlefield list sorts itself, so a row number does not tell which folder an entry came
// from. That is why each entry carries item data.
ui::DialogTemplate SinglePlayerTemplate()
{
    ui::DialogTemplate t;
    t.id = kSinglePlayerTemplate;
    t.caption = "Single player";
    t.controls = {
        {kSpListPanel, "Static", "", 8, 50, 136, 104, 0},
        {kSpTribePanel, "Static", "", 176, 12, 101, 71, 0},
        {kSpConfirmPanel, "Static", "", 176, 160, 52, 26, 0},
        {kSpAbortPanel, "Static", "", 234, 200, 52, 26, 0},
        {kSpStaticFrame, "Static", "", 8, 180, 120, 40, ui::kFrame},
        {0, "Static", "battlefield", 16, 57, 100, 9, 0},
        {kSpBattlefieldList, "ListBox", "", 16, 68, 120, 39, ui::kSorted | ui::kTabStop},
        {kSpBriefing, "Edit", "", 16, 109, 120, 40, ui::kMultiLine | ui::kReadOnly},
        {kSpTribeLabel, "Static", "select tribe", 184, 14, 80, 9, 0},
        {kSpTribeList, "ListBox", "", 184, 24, 82, 54, ui::kTabStop},
        ui::FancyButtonTemplate(kSpConfirm, "^confirm", 182, 168, 40),
        ui::FancyButtonTemplate(kSpAbort, "@abort", 240, 208, 40),
        {kSpCallsign, "Static", "", 14, 184, 100, 9, 0},
        ui::FancyButtonTemplate(kSpCallsignButton, ">callsign", 14, 196, 50),
        ui::FancyButtonTemplate(kSpRankingButton, ">ranking", 70, 196, 50),
    };
    return t;
}

// The five condition lines have their tops at 74, 82, 90, 98 and 106. The last ends at 114, just
// above the author line at 117, so a sixth would run into it.
ui::DialogTemplate BriefingTemplate()
{
    ui::DialogTemplate t;
    t.id = kBriefingTemplate;
    t.caption = "Briefing";
    t.width = 181;
    t.height = 127;
    t.controls = {
        {0, "PixButton", "Pod_SML", 0, 0, 181, 127, 0},
        {kBriefingText, "Edit", "", 0, 0, 181, 72, ui::kMultiLine | ui::kReadOnly},
    };
    // The victory conditions, a line of text each, a line apart.
    for (int i = 0; i < kBriefingLastLine - kBriefingFirstLine + 1; ++i)
        t.controls.push_back({kBriefingFirstLine + i, "Static", "", 4, 74 + 8 * i, 170, 8, 0});
    t.controls.push_back({kBriefingAuthor, "Static", "", 4, 117, 116, 8, 0});
    t.controls.push_back(ui::FancyButtonTemplate(kBriefingContinue, "@continue", 124, 116, 55));
    return t;
}

std::string BattlefieldEntryPath(const std::string& dataDir, const std::string& text, unsigned data,
                                 std::string* name)
{
    std::string entry = text;
    // For example "(SAVE) Hill (2)" with data 1 is cut after its first ')' and becomes "Hill (2)",
    // so brackets in the name itself survive. With data 0 the text is used untouched, even if it
    // holds a bracket.
    if (data == 1) {
        // "(SAVE) name": what follows the first ')', leading blanks taken off.
        const size_t close = entry.find(')');
        if (close != std::string::npos && close >= 1 && entry.find(ResourceString(kStrSave)) != std::string::npos) {
            entry = entry.substr(close + 1);
            // When only blanks remain, find_first_not_of gives npos, and the whole text is erased
            // instead.
            entry.erase(0, entry.find_first_not_of(' ') == std::string::npos ? entry.size()
                                                                            : entry.find_first_not_of(' '));
        }
    }
    if (name) *name = entry;
    return dataDir + (data == 1 ? "\\Maps\\Save\\" : "\\Maps\\") + entry + ".BFD";
}

// ---- set-up screen ------------------------------------------------------------------

CSinglePlayerDialog::CSinglePlayerDialog() : CSkinDialog(SinglePlayerTemplate()) {}

// Null when the control is absent or of another type; the callers test for it.
ui::ListBoxControl* CSinglePlayerDialog::List() const
{
    return dynamic_cast<ui::ListBoxControl*>(Item(kSpBattlefieldList));
}

ui::ListBoxControl* CSinglePlayerDialog::Tribes() const
{
    return dynamic_cast<ui::ListBoxControl*>(Item(kSpTribeList));
}

void CSinglePlayerDialog::DeclareItems()
{
    m_listItem = m_skin.AddButton(Item(kSpListPanel), "pd25lnb", 9, 9);
    m_tribeItem = m_skin.AddButton(Item(kSpTribePanel), "pd13rnb", 9, 9);
    m_confirmItem = m_skin.AddButton(Item(kSpConfirmPanel), "pd12bsb", 11, 11);
    m_skin.AddButton(Item(kSpAbortPanel), "pd12bsb", 11, 11);
    // These two panels start held. ChooseBattlefield and ChooseTribe release them once there is
    // something to pick or to start.
    m_skin.m_held[m_tribeItem] = 1;
    m_skin.m_held[m_confirmItem] = 1;
}

bool CSinglePlayerDialog::OnInitDialog()
{
    // A player without a callsign is asked for one first, because the label below and Confirm's
    // roster lookup both use it.
    if (g_callsign.empty()) Screens().Run(screen::kCallsignDialog);
    g_localPlayer = 0;
    CSkinDialog::OnInitDialog();
    FillBattlefieldList();
    if (ui::Window* callsign = Item(kSpCallsign)) callsign->SetText(g_callsign);
    return true;
}

void CSinglePlayerDialog::FillBattlefieldList()
{
    ui::ListBoxControl* list = List();
    if (!list) return;
    list->ResetContent();
    const std::string data = FrontEndDataDir();
    // Built from the same string that BattlefieldEntryPath looks for, so the two must stay in
    // step. A saved "Hill" and a plain "Hill" can then stand in the list together.
    const std::string prefix = "(" + ResourceString(kStrSave) + ") ";
    ForEachBattleFile(data + "\\Maps\\Save\\*.BFD", [&](const std::string& name) { list->AddString(prefix + name, 1); });
    ForEachBattleFile(data + "\\Maps\\*.BFD", [&](const std::string& name) { list->AddString(name, 0); });
}

// Returns an empty path, leaving the name untouched, when nothing is selected. Callers take that
// as the sign to do nothing.
std::string CSinglePlayerDialog::SelectedPath(std::string* name) const
{
    ui::ListBoxControl* list = List();
    const int sel = list ? list->GetCurSel() : -1;
    if (sel < 0) return {};
    return BattlefieldEntryPath(FrontEndDataDir(), list->GetText(sel), list->GetItemData(sel), name);
}

void CSinglePlayerDialog::ChooseBattlefield()
{
    std::string name;
    const std::string path = SelectedPath(&name);
    if (path.empty()) return;
    // Declared outside the block so that the wait cursor is gone before the panels change.
    int loaded;
    {
        WaitCursor wait;
        loaded = g_gameDoc.LoadBattlefield(path, name);
    }
    g_localPlayer = 0;
    GetPlayer(0).SetFaction(0);
    g_localPlayer = PickOpenSlot();
    ui::Window* briefing = Item(kSpBriefing);
    if (!loaded) {
        // Why it cannot be played stands where its briefing would.
        if (briefing) briefing->SetText(g_gameDoc.LastError());
        m_skin.HideItemControls(m_confirmItem);
        return;
    }
    if (briefing) briefing->SetText(g_gameDoc.briefing);
    FillFactionList(Tribes());
    // A battle with stored settings already has its sides, so no tribe is asked for and confirm
    // opens at once. Confirm takes the matching short way.
    if (g_gameDoc.flags & kDocSettingsStored) {
        m_skin.ReleaseButton(m_confirmItem);
        m_skin.HideItemControls(m_tribeItem);
        return;
    }
    // If slot 3 is picked and already has a faction, the tribe panel is hidden and confirm opens,
    // provided a slot is open. If slot 3 has faction 0, the tribe panel opens and confirm waits
    // for ChooseTribe.
    const bool hasTribe = GetPlayer(g_localPlayer).faction != 0;
    if (g_localPlayer != 0 && hasTribe)
        m_skin.HideItemControls(m_tribeItem);
    else
        m_skin.ReleaseButton(m_tribeItem);
    if (CountOpenSlots() > 0 && hasTribe)
        m_skin.ReleaseButton(m_confirmItem);
    else
        m_skin.HideItemControls(m_confirmItem);
}

// Writes the tribe into the local player's record at once and lets confirm follow it: faction 0
// closes the panel again. With no selection, item data 0 is passed on, so the list is never asked
// about row -1.
void CSinglePlayerDialog::ChooseTribe()
{
    ui::ListBoxControl* tribes = Tribes();
    const int sel = tribes ? tribes->GetCurSel() : -1;
    const int faction = TribeFromSelection(sel, sel >= 0 ? tribes->GetItemData(sel) : 0);
    GetPlayer(g_localPlayer).SetFaction(faction);
    if (CountOpenSlots() > 0 && faction != 0)
        m_skin.ReleaseButton(m_confirmItem);
    else
        m_skin.HideItemControls(m_confirmItem);
}

// Ends the dialog with 1 once the battle is ready. A failed load or a battle without an open slot
// hides the confirm panel and keeps the screen up, with g_appState unchanged.
void CSinglePlayerDialog::Confirm()
{
    std::string name;
    const std::string path = SelectedPath(&name);
    if (path.empty()) return;
    WaitCursor wait;
    ResetBattleClock();
    // The wait cursor has to end before the message box opens, as the box waits for the player.
    if (!g_gameDoc.LoadBattlefield(path, name)) {
        // The file went away or broke since it was chosen: nothing starts.
        wait.End();
        ui::SkinMessageBox(g_gameDoc.LastError());
        m_skin.HideItemControls(m_confirmItem);
        return;
    }
    // The stored sides are kept as loaded; the seating below would overwrite them.
    if (g_gameDoc.flags & kDocSettingsStored) {
        g_appState = kStateBattleStart;
        EndDialog(1);
        return;
    }
    // The tribe chosen on the list, read before anything refills it.
    ui::ListBoxControl* tribes = Tribes();
    const int tribeSel = tribes ? tribes->GetCurSel() : -1;
    const int chosenTribe = TribeFromSelection(tribeSel, tribeSel >= 0 ? tribes->GetItemData(tribeSel) : 0);

    g_localPlayer = 0;
    GetPlayer(0).SetFaction(0);
    wait.End();
    const int local = PickOpenSlot();
    // Slot 0 means that no place was open. Playable slots run from 1 to 8.
    if (local == 0) {
        m_skin.HideItemControls(m_confirmItem);
        return;
    }
    g_localPlayer = local;
    CPlayer& me = GetPlayer(local);
    me.flags |= kPlayerProtected;   // bit 0x01 marks the local side
    me.SetAIType(kControllerHuman);
    TakeLocalPlayerFromRoster(local, g_callsign);

    g_gameMode = kModeSingle;
    g_randomSeed = plat::GetTickCount();
    // Human slots without a name become computer players. The local player is human too, and only
    // the name on its record keeps it out of this loop, so the roster must be applied first.
    for (int p = 1; p <= 8; ++p) {
        const CPlayer& record = GetPlayer(p);
        if (record.GetName().empty() && record.controller == kControllerHuman) MakeComputerPlayer(p);
    }
    bool placeHeadquarters = false;
    // Only a side whose tribe the battlefield left open takes the chosen one; a fixed faction
    // stays. The result of removing the old headquarters is kept, because the new one is placed
    // further down, after the faction is set.
    if (me.faction == 0) {
        placeHeadquarters = KillOwnHeadquartersAtBase(local);
        me.SetFaction(chosenTribe);
    }
    AssignUniquePlayerColour(local, me);
    ReclaimLocalUnits(local);
    g_appState = kStateBattleStart;
    if (placeHeadquarters)
        PlacePlayerHQ(local, 0);
    else
        CentreViewOnBase(local);
    // Taken last, so that the snapshot holds the seated players and the placed headquarters. A
    // failure is only reported, and the battle starts all the same.
    if (!g_gameDoc.SaveRestartSnapshot())
        ui::SkinMessageBox(ResourceString(kStrNoRoomInTemp) + "\n" + g_gameDoc.LastError());
    EndDialog(1);
}

void CSinglePlayerDialog::OnSkinCommand(int id, int code)
{
    switch (id) {
    case kSpBattlefieldList:
        if (code == ui::kLbnSelChange) ChooseBattlefield();
        break;
    case kSpTribeList:
        if (code == ui::kLbnSelChange) ChooseTribe();
        break;
    case kSpConfirm: Confirm(); break;
    case kSpAbort: EndDialog(0); break;
    case kSpCallsignButton:
        Screens().Run(screen::kCallsignDialog);
        // Read again because the callsign screen may have changed it.
        if (ui::Window* callsign = Item(kSpCallsign)) callsign->SetText(g_callsign);
        break;
    case kSpRankingButton: Screens().Run(screen::kRankingsDialog); break;
    default: break;
    }
}

// ---- briefing -------------------------------------------------------------------------

void ClearScreenBehindPopup()
{
    if (g_appState != kStateBattleStart) return;
    if (plat::Surface* screen = ui::ScreenSurface()) {
        ui::Painter painter(screen, {0, 0, 640, 480});
        painter.Fill({0, 0, 640, 480}, 0);
    }
}

CBriefingDialog::CBriefingDialog() : ui::Dialog(BriefingTemplate()) {}

bool CBriefingDialog::OnInitDialog()
{
    std::vector<ui::Window*> children;
    for (const auto& w : Children()) children.push_back(w.get());
    for (ui::Window* w : children) ScaleChildTo362x254(this, w);
    // 362 by 254 pixels is twice the template's 181 by 127.
    MoveWindow({141, 80, 141 + 362, 80 + 254}, false);
    ClearScreenBehindPopup();
    if (ui::Window* text = Item(kBriefingText)) text->SetText(g_gameDoc.briefing);
    if (ui::Window* author = Item(kBriefingAuthor)) {
        // The author is the battlefield's maker's own text: shortened to
        // its line rather than written beyond it.
        uint16_t pixel = 0;
        // A one-pixel surface is enough here, as the context only measures the text and draws
        // nothing.
        plat::DC dc(&pixel, 1, 1, 2, plat::SurfacePixelFormat{});
        dc.SelectFont(ui::GameFont());
        author->SetText(ShortenToWidth(dc, ResourceString(kStrAuthor) + g_gameDoc.author, author->WindowRect().Width()));
    }
    // All lines are blanked first, since the loop below fills only as many as there are
    // conditions.
    for (int id = kBriefingFirstLine; id <= kBriefingLastLine; ++id)
        if (ui::Window* line = Item(id)) line->SetText({});
    static const struct {
        uint32_t bit;
        unsigned text;
    } kConditions[] = {{0x02, kStrKillAll},
                       {0x04, kStrSecureBuildings},
                       {0x08, kStrKillHeroes},
                       {0x10, kStrSurvive},
                       {0x20, kStrDoubleCredits}};
    const uint32_t flags = GetPlayer(g_localPlayer).flags;
    int line = kBriefingFirstLine;
    // Lines fill from the top without gaps: flags 0x12 put "Kill All Enemy Units" on 1901 and
    // "Survive Until Time Is Up" on 1902. Five conditions match five lines, so a new condition
    // needs another line as well.
    for (const auto& c : kConditions)
        if (flags & c.bit)
            if (ui::Window* w = Item(line++)) w->SetText(ResourceString(c.text));
    return true;
}

void CBriefingDialog::OnCommand(int id, int code)
{
    if (id == kBriefingContinue || id == ui::IDOK || id == ui::IDCANCEL) {
        EndDialog(0);
        return;
    }
    ui::Dialog::OnCommand(id, code);
}
