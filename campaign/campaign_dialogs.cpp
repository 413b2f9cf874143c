/*
 * Runs the campaign's set-up, load and save dialogs and registers them, with the event, tech shop
 * and end-movie screens, under their screen names. Each dialog is built from a template function,
 * lists the .CMP files of the save or stock folder, and turns control ids into actions in its
 * command handler. All three work on the shared g_campaign: set-up loads a file into it or writes
 * the chosen settings there before starting a new campaign. A dialog ends with 1 when its action
 * succeeded and 0 on abort, and stays open after a failure. Set-up alone also switches the
 * application state and game mode.
 */
#include "campaign/campaign_dialogs.h"

#include <algorithm>

#include "battlefield/map.h"
#include "campaign/campaign.h"
#include "campaign/campaign_events.h"
#include "campaign/tech_shop.h"
#include "engine/messages.h"
#include "frontend/battle_setup.h"
#include "frontend/front_end.h"
#include "frontend/main_menu.h"
#include "frontend/save_load.h"
#include "frontend/ui_controls.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "shell/screens.h"
#include "units/player.h"

namespace {

const StringTableEntries kStrings{
    {kStrReplaceCampaign, "Replace the saved campaign \"%1\"?"},
};

// Null when the id is absent or belongs to another kind of control, so callers test the result
// before using it.
ui::ListBoxControl* ListOf(const ui::Dialog* d, int id) { return dynamic_cast<ui::ListBoxControl*>(d->Item(id)); }
ui::ComboBoxControl* ComboOf(const ui::Dialog* d, int id) { return dynamic_cast<ui::ComboBoxControl*>(d->Item(id)); }

// The pop-ups' place: scaled from the template to 284 x 168 at (179, 80).
void PlacePopup(ui::Dialog* dialog)
{
    // The pointers are copied out first, so the scaling loop does not depend on the child
    // container staying unchanged while it runs.
    std::vector<ui::Window*> children;
    for (const auto& w : dialog->Children()) children.push_back(w.get());
    for (ui::Window* w : children) ScaleChildTo284x168(dialog, w);
    // The rectangle is left, top, right, bottom, giving 179, 80, 463, 248. The load and save
    // templates are 142 x 84, exactly half this size each way.
    dialog->MoveWindow({179, 80, 179 + 284, 80 + 168}, false);
}

// Takes 1 to start the wait cursor and -1 to end it. Each start needs one matching end on every
// way out, failures included. Without an application object it does nothing.
void WaitCursor(int delta)
{
    if (CGameApp* app = GameApp()) app->DoWaitCursor(delta);
}

// The battlefield grid back to one empty screen after a load.
void ResetGridToScreen()
{
    g_map.ClearPlanes();
    g_map.m_width = 20;
    g_map.m_height = 15;
    // Comes last so that the scroll is worked out against the new 20 x 15 size, not the old one.
    g_map.ReapplyScroll();
}

}  // namespace

// ---- templates ------------------------------------------------------------------------

ui::DialogTemplate CampaignSetupTemplate()
{
    ui::DialogTemplate t;
    t.id = kCampaignSetupTemplate;
    t.caption = "Campaign";
    // Figures are left, top, width and height. The panels come first and each encloses its
    // controls: the list panel spans 8 to 144 across and 40 to 144 down, and the campaign list
    // inside it spans 16 to 136 and 58 to 122. A control moved here must stay within its panel. Id
    // 0 marks plain labels that the code does not look up.
    t.controls = {
        {kSetupListPanel, "Static", "", 8, 40, 136, 104, 0},
        {kSetupTribePanel, "Static", "", 176, 12, 101, 71, 0},
        {kSetupSettingsPanel, "Static", "", 176, 90, 86, 60, 0},
        {kSetupConfirmPanel, "Static", "", 176, 160, 52, 26, 0},
        {kSetupAbortPanel, "Static", "", 234, 200, 52, 26, 0},
        {kSetupCampaignLabel, "Static", "select campaign", 16, 47, 100, 9, 0},
        {kSetupCampaignList, "ListBox", "", 16, 58, 120, 64, ui::kTabStop},
        ui::FancyButtonTemplate(kSetupNewCampaign, "^new campaign", 70, 127, 66),
        {kSetupTribeLabel, "Static", "select tribe", 184, 14, 80, 9, 0},
        {kSetupTribeList, "ListBox", "", 184, 24, 82, 54, ui::kTabStop},
        {0, "Static", "tribes:", 183, 95, 28, 9, 0},
        {kSetupTribes, "ComboBox", "", 211, 94, 46, 10, ui::kTabStop},
        {0, "Static", "size:", 183, 108, 28, 9, 0},
        {kSetupSize, "ComboBox", "", 211, 107, 46, 10, ui::kTabStop},
        {0, "Static", "difficulty", 183, 121, 70, 9, 0},
        {kSetupDifficulty, "Slider", "", 183, 130, 72, 9, ui::kTabStop},
        {kSetupEasy, "Static", "easy", 183, 140, 30, 8, 0},
        {kSetupHard, "Static", "hard", 225, 140, 30, 8, ui::kRight},
        ui::FancyButtonTemplate(kSetupConfirm, "^confirm", 182, 168, 40),
        ui::FancyButtonTemplate(kSetupAbort, "@abort", 240, 208, 40),
    };
    return t;
}

ui::DialogTemplate LoadCampaignTemplate()
{
    ui::DialogTemplate t;
    t.id = kLoadCampaignTemplate;
    t.caption = "Load campaign";
    t.width = 142;
    t.height = 84;
    t.controls = {
        {kLcFrame, "PixButton", "Pod_VSML", 0, 0, 142, 84, 0},
        {0, "Static", "load campaign", 4, 3, 80, 8, 0},
        {kLcList, "ListBox", "", 4, 13, 131, 57, ui::kTabStop},
        ui::FancyButtonTemplate(kLcLoad, "@load", 10, 72, 50),
        ui::FancyButtonTemplate(kLcAbort, "@abort", 80, 72, 50),
    };
    return t;
}

ui::DialogTemplate SaveCampaignTemplate()
{
    ui::DialogTemplate t;
    t.id = kSaveCampaignTemplate;
    t.caption = "Save campaign";
    t.width = 142;
    t.height = 84;
    t.controls = {
        {kCampSaveFrame, "PixButton", "Pod_VSML", 0, 0, 142, 84, 0},
        {0, "Static", "save campaign", 1, 1, 80, 8, 0},
        {kCampSaveList, "ListBox", "", 1, 10, 138, 45, ui::kTabStop},
        {kCampSaveName, "Edit", "", 1, 57, 138, 12, ui::kTabStop},
        ui::FancyButtonTemplate(kCampSaveSave, "@save", 10, 72, 50),
        ui::FancyButtonTemplate(kCampSaveAbort, "@abort", 80, 72, 50),
    };
    return t;
}

// ---- shared ---------------------------------------------------------------------------

std::string CampaignSaveFolder() { return FrontEndDataDir() + "\\Maps\\Campaign\\Save\\"; }
std::string CampaignStockFolder() { return FrontEndDataDir() + "\\Maps\\Campaign\\"; }

// The names are used without folder or extension: the callers put both back when they build a
// path.
std::vector<std::string> CampaignNamesIn(const std::string& folder) { return SaveNamesMatching(folder + "*.CMP"); }

// Takes the position in the size box: 0 small, 1 medium, 2 large. Any other value, including -1
// for no selection, gives 25.
int ZoneCountForSize(int sizeIndex)
{
    switch (sizeIndex) {
    case 0: return 16;
    case 1: return 20;
    default: return 25;
    }
}

// ---- set-up ---------------------------------------------------------------------------

CCampaignDialog::CCampaignDialog() : CSkinDialog(CampaignSetupTemplate()) {}

void CCampaignDialog::DeclareItems()
{
    m_skin.AddButton(Item(kSetupListPanel), "pd25lnb", 9, 9);
    // The index is kept for the three panels that are opened or closed later; the list and abort
    // panels need none.
    m_tribeItem = m_skin.AddButton(Item(kSetupTribePanel), "pd13rnb", 9, 9);
    m_settingsItem = m_skin.AddButton(Item(kSetupSettingsPanel), "pd13lnb", 9, 9);
    m_confirmItem = m_skin.AddButton(Item(kSetupConfirmPanel), "pd12bsb", 11, 11);
    m_skin.AddButton(Item(kSetupAbortPanel), "pd12bsb", 11, 11);
    // Tribe, settings and confirm start held. NewCampaign releases the first two, and
    // OpenConfirmWhenReady releases confirm once there is something to start.
    m_skin.m_held[m_tribeItem] = 1;
    m_skin.m_held[m_settingsItem] = 1;
    m_skin.m_held[m_confirmItem] = 1;
}

bool CCampaignDialog::OnInitDialog()
{
    // The player's side is named by the callsign: asked for when none is set.
    if (g_callsign.empty()) Screens().Run(screen::kCallsignDialog);
    g_localPlayer = 0;
    m_new = false;
    CSkinDialog::OnInitDialog();
    FillFactionList(ListOf(this, kSetupTribeList));
    if (ui::ComboBoxControl* tribes = ComboOf(this, kSetupTribes)) {
        for (const char* n : {"3", "4", "5", "6", "7", "8"}) tribes->AddString(n);
        // Position 0 stands for 3 tribes, so a count of 5 selects position 2. The clamp keeps a
        // count outside 3 to 8 from selecting a row that does not exist. Confirm adds the 3 back.
        tribes->SetCurSel(std::clamp(g_campaign.tribeCount, 3, 8) - 3);
    }
    if (ui::ComboBoxControl* size = ComboOf(this, kSetupSize)) {
        for (const char* n : {"small", "medium", "large"}) size->AddString(n);
        size->SetCurSel(1);
    }
    if (auto* slider = dynamic_cast<ui::SliderControl*>(Item(kSetupDifficulty))) {
        // Confirm clamps the difficulty to this same 0 to 9, so the two ranges must change
        // together.
        slider->SetRange(0, 9);
        slider->SetPos(g_campaign.difficulty);
    }
    FillCampaignList();
    return true;
}

// Saved campaigns come first. The item data, 1 for saved and 0 for stock, is the only thing that
// tells which folder a row came from, even when both hold the same name.
void CCampaignDialog::FillCampaignList()
{
    ui::ListBoxControl* list = ListOf(this, kSetupCampaignList);
    if (!list) return;
    list->ResetContent();
    for (const std::string& name : CampaignNamesIn(CampaignSaveFolder())) list->AddString(name, 1);
    for (const std::string& name : CampaignNamesIn(CampaignStockFolder())) list->AddString(name, 0);
}

// False means either a stock campaign or no selection at all, so a caller that needs to tell them
// apart must check SelectedPath first.
bool CCampaignDialog::SelectedIsSaved() const
{
    ui::ListBoxControl* list = ListOf(this, kSetupCampaignList);
    const int sel = list ? list->GetCurSel() : -1;
    return sel >= 0 && list->GetItemData(sel) == 1;
}

// An empty result means nothing is selected. A stock row reading "north" gives the stock folder
// followed by north.CMP.
std::string CCampaignDialog::SelectedPath() const
{
    ui::ListBoxControl* list = ListOf(this, kSetupCampaignList);
    const int sel = list ? list->GetCurSel() : -1;
    if (sel < 0) return {};
    const bool saved = list->GetItemData(sel) == 1;
    return (saved ? CampaignSaveFolder() : CampaignStockFolder()) + list->GetText(sel) + ".CMP";
}

// Two cases are ready: a campaign picked in the list, or a new campaign whose local player has a
// non-zero faction. It must be called after any change to the selection, m_new or the faction.
void CCampaignDialog::OpenConfirmWhenReady()
{
    const bool ready = !SelectedPath().empty() || (m_new && GetPlayer(g_localPlayer).faction != 0);
    if (ready)
        m_skin.ReleaseButton(m_confirmItem);
    else
        m_skin.HideItemControls(m_confirmItem);
}

void CCampaignDialog::ChooseCampaign()
{
    ui::ListBoxControl* list = ListOf(this, kSetupCampaignList);
    const int sel = list ? list->GetCurSel() : -1;
    if (sel < 0) return;
    m_new = false;
    const bool saved = list->GetItemData(sel) == 1;
    // A stock campaign starts with player 0 and no faction chosen; a saved one leaves the current
    // player and faction as they are.
    if (!saved) {
        g_localPlayer = 0;
        GetPlayer(0).SetFaction(0);
    }
    FillFactionList(ListOf(this, kSetupTribeList));
    // A campaign brings its own sides and sizes.
    m_skin.HideItemControls(m_tribeItem);
    m_skin.HideItemControls(m_settingsItem);
    OpenConfirmWhenReady();
}

void CCampaignDialog::NewCampaign()
{
    m_new = true;
    FillFactionList(ListOf(this, kSetupTribeList));
    // The selection has to go before ChooseTribe runs. That call tests readiness, and a campaign
    // still selected would open confirm with no tribe chosen.
    if (ui::ListBoxControl* list = ListOf(this, kSetupCampaignList)) list->SetCurSel(-1);
    ChooseTribe();
    m_skin.ReleaseButton(m_tribeItem);
    m_skin.ReleaseButton(m_settingsItem);
}

// With no row selected, -1 and 0 are passed on to TribeFromSelection. A resulting faction of 0
// counts as no tribe, which keeps a new campaign from being confirmed.
void CCampaignDialog::ChooseTribe()
{
    ui::ListBoxControl* tribes = ListOf(this, kSetupTribeList);
    const int sel = tribes ? tribes->GetCurSel() : -1;
    GetPlayer(g_localPlayer).SetFaction(TribeFromSelection(sel, sel >= 0 ? tribes->GetItemData(sel) : 0));
    OpenConfirmWhenReady();
}

void CCampaignDialog::Confirm()
{
    const std::string path = SelectedPath();
    // The same test as in OpenConfirmWhenReady, repeated so that a confirm command arriving too
    // early does nothing.
    if (path.empty() && !(m_new && GetPlayer(g_localPlayer).faction != 0)) return;
    // A second chance to give a callsign after the one at opening. If it is still empty, the
    // dialog stays open and the campaign is untouched.
    if (g_callsign.empty()) Screens().Run(screen::kCallsignDialog);
    if (g_callsign.empty()) return;   // a side without a name could never win a battle
    CCampaign& c = g_campaign;
    WaitCursor(1);
    ResetBattleClock();
    // A selected file takes precedence over a new campaign. Both branches end the wait cursor
    // themselves, the load branch before its message box can appear.
    if (!path.empty()) {
        // A campaign that cannot be read changes nothing and starts nothing.
        const int loaded = c.Load(path, c.prefix);
        WaitCursor(-1);
        if (!loaded) {
            ui::SkinMessageBoxId(kStrGameNotFound);
            return;
        }
        // Only a stock campaign needs the player put into it under the callsign; a saved one is
        // taken as loaded.
        if (!SelectedIsSaved()) c.SeatPlayer(g_callsign);
    } else {
        const ui::ComboBoxControl* tribes = ComboOf(this, kSetupTribes);
        const ui::ComboBoxControl* size = ComboOf(this, kSetupSize);
        const auto* slider = dynamic_cast<const ui::SliderControl*>(Item(kSetupDifficulty));
        // Position 2 gives 5 tribes. No selection gives -1 + 3 = 2, which the clamp raises to 3; a
        // missing box counts as position 1, so 4 tribes.
        c.tribeCount = std::clamp((tribes ? tribes->GetCurSel() : 1) + 3, 3, 8);
        c.zoneCount = ZoneCountForSize(size ? size->GetCurSel() : 1);
        c.difficulty = std::clamp(slider ? slider->GetPos() : c.difficulty, 0, 9);
        // The three settings are written first because NewCampaign takes no arguments and can find
        // them only in the campaign object.
        c.NewCampaign();
        WaitCursor(-1);
    }
    // Reached only after a successful load or a new campaign, so a failure leaves the state and
    // mode alone.
    g_appState = kStateEnterCampaign;
    g_gameMode = kModeCampaign;
    EndDialog(1);
}

void CCampaignDialog::OnSkinCommand(int id, int code)
{
    switch (id) {
    case kSetupCampaignList:
        if (code == ui::kLbnSelChange) ChooseCampaign();
        break;
    case kSetupTribeList:
        if (code == ui::kLbnSelChange) ChooseTribe();
        break;
    case kSetupNewCampaign: NewCampaign(); break;
    case kSetupConfirm: Confirm(); break;
    case kSetupAbort: EndDialog(0); break;
    default: break;
    }
}

// ---- load -----------------------------------------------------------------------------

CLoadCampaignDialog::CLoadCampaignDialog() : ui::Dialog(LoadCampaignTemplate()) {}

bool CLoadCampaignDialog::OnInitDialog()
{
    PlacePopup(this);
    ui::ListBoxControl* list = ListOf(this, kLcList);
    if (!list) return true;
    list->ResetContent();
    for (const std::string& name : CampaignNamesIn(CampaignSaveFolder())) list->AddString(name);
    list->SetCurSel(0);
    return true;
}

void CLoadCampaignDialog::Load()
{
    ui::ListBoxControl* list = ListOf(this, kLcList);
    const int sel = list ? list->GetCurSel() : -1;
    // Guards the case of no saved campaigns, where there is no usable row and so no path to build.
    if (sel < 0 || list->GetText(sel).empty()) return;
    WaitCursor(1);
    const int loaded = g_campaign.Load(CampaignSaveFolder() + list->GetText(sel) + ".CMP", g_campaign.prefix);
    WaitCursor(-1);
    if (!loaded) {
        // The reason has been said; the running campaign is as it was.
        ui::SkinMessageBoxId(kStrGameNotFound);
        return;
    }
    // Done only after a successful load, so the map on screen survives a failed one.
    ResetGridToScreen();
    EndDialog(1);
}

void CLoadCampaignDialog::OnCommand(int id, int code)
{
    switch (id) {
    case kLcLoad:
    case ui::IDOK: Load(); break;
    case kLcList:
        // A double click loads at once; a single click only selects.
        if (code == ui::kLbnDblClk) Load();
        break;
    case kLcAbort:
    case ui::IDCANCEL: EndDialog(0); break;
    default: break;
    }
}

// ---- save -----------------------------------------------------------------------------

CSaveCampaignDialog::CSaveCampaignDialog() : ui::Dialog(SaveCampaignTemplate()) {}

bool CSaveCampaignDialog::OnInitDialog()
{
    PlacePopup(this);
    ui::ListBoxControl* list = ListOf(this, kCampSaveList);
    if (!list) return true;
    list->ResetContent();
    for (const std::string& name : CampaignNamesIn(CampaignSaveFolder())) {
        // Saves beyond the slot count are not listed. Any rows left over are filled with the
        // empty-slot text, so the list always has exactly kCampaignSaveSlots rows.
        if (list->Count() >= kCampaignSaveSlots) break;
        list->AddString(name);
    }
    while (list->Count() < kCampaignSaveSlots) list->AddString(ResourceString(kStrEmptySlot));
    list->SetCurSel(0);
    if (ui::Window* edit = Item(kCampSaveName)) {
        // The name field starts with the first row's text, which is the empty-slot text when there
        // are no saves.
        edit->SetText(list->GetText(0));
        SetFocus(edit);
    }
    return true;
}

// Passes both the typed name and the selected row's text to SlotSave, each as an empty string if
// its control is missing or nothing is selected. The dialog closes only when the save is reported
// done.
void CSaveCampaignDialog::Save()
{
    ui::ListBoxControl* list = ListOf(this, kCampSaveList);
    const std::string name = Item(kCampSaveName) ? Item(kCampSaveName)->Text() : std::string();
    const std::string slot = list && list->GetCurSel() >= 0 ? list->GetText(list->GetCurSel()) : std::string();
    SlotSave save(CampaignSaveFolder(), name, slot, ".CMP");
    const bool saved = save.Run(kStrReplaceCampaign, "the campaign was not saved", [](const std::string& path) {
        std::string why;
        // Turns success into an empty string and failure into the reason that Save wrote to why.
        return g_campaign.Save(path, g_campaign.prefix, &why) ? std::string() : why;
    });
    if (saved) EndDialog(1);
}

void CSaveCampaignDialog::OnCommand(int id, int code)
{
    switch (id) {
    case kCampSaveList:
        // Picking a row replaces whatever was typed in the name field with that row's text.
        if (code == ui::kLbnSelChange) {
            ui::ListBoxControl* list = ListOf(this, kCampSaveList);
            if (list->GetCurSel() >= 0 && Item(kCampSaveName)) Item(kCampSaveName)->SetText(list->GetText(list->GetCurSel()));
        }
        break;
    case kCampSaveSave:
    case ui::IDOK: Save(); break;
    case kCampSaveAbort:
    case ui::IDCANCEL: EndDialog(0); break;
    default: break;
    }
}

// ---- registration ---------------------------------------------------------------------

namespace {

// The end movies play full screen from the media directory's "\UI\".
void RegisterMovie(std::string_view name, const char* movie)
{
    // The lambda keeps only the pointer to the file name, so the text must outlive the
    // registration; string literals do. Each call builds a fresh dialog and returns its modal
    // result.
    Screens().Register(name, [movie](const ScreenCall&) {
        CMovieDialog dialog;
        dialog.m_name = movie;
        return dialog.RunModal();
    });
}

}  // namespace

// Has to run before any of these names is passed to Screens().Run. The two end movies differ only
// in their file, so they share one helper instead of having a class each.
void RegisterCampaignScreens()
{
    RegisterScreen<CCampaignDialog>(screen::kCampaignSetupDialog);
    RegisterScreen<CLoadCampaignDialog>(screen::kLoadCampaignDialog);
    RegisterScreen<CSaveCampaignDialog>(screen::kSaveCampaignDialog);
    RegisterScreen<CCampaignEventDialog>(screen::kCampaignEventDialog);
    RegisterScreen<CBuyTechDialog>(screen::kBuyTechDialog);
    RegisterMovie(screen::kCampaignLostDialog, "RESLOSTC.avi");
    RegisterMovie(screen::kCampaignWonDialog, "RESWONC.avi");
}
