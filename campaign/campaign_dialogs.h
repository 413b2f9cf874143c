// The campaign's dialogs around its map screen: the set-up screen the main
// menu opens, the five-slot load and save pop-ups, and the lost and won
// movies.
//
// The set-up screen lists the saved campaigns of "\Maps\Campaign\Save\"
// (item data 1) and then the stock campaigns of "\Maps\Campaign\" (item
// data 0).  Confirm is open while a campaign is chosen, or after "new
// campaign" once a tribe is chosen; it either loads the chosen campaign or
// starts a new one of the tribes, size and difficulty set, and leads to the
// campaign screen (state 14, campaign mode).  A stock campaign's local side
// is the player's seat and takes the callsign (CCampaign::SeatPlayer).  A
// campaign that cannot be loaded is said so and nothing starts.
//
// The save pop-up offers the first five saved campaigns, the rest "Empty",
// and saves as the battle's save pop-up does (SlotSave): a save already
// there under the typed name, or in the selected slot under another name,
// is replaced only when the player says so, and a failed save deletes
// nothing and says why.  A load that fails says "Game Not Found" and the
// reason, and the running campaign stays as it was.
#pragma once

#include <string>
#include <vector>

#include "frontend/screen_skin.h"

enum : int {
    kCampaignSetupTemplate = 190,
    kSetupConfirm = 1338, kSetupAbort = 1339, kSetupCampaignList = 1388, kSetupCampaignLabel = 1385,
    kSetupTribeList = 1222, kSetupTribeLabel = 1335, kSetupNewCampaign = 1223,
    kSetupDifficulty = 1390, kSetupEasy = 1391, kSetupHard = 1392, kSetupTribes = 1394, kSetupSize = 1393,
    kSetupListPanel = 1396, kSetupTribePanel = 1397, kSetupSettingsPanel = 1395,
    kSetupConfirmPanel = 1204, kSetupAbortPanel = 1205,

    kLoadCampaignTemplate = 195,
    kLcFrame = 1318, kLcList = 1355, kLcLoad = 1356, kLcAbort = 1357,
    kSaveCampaignTemplate = 196,
    kCampSaveFrame = 1318, kCampSaveSave = 1352, kCampSaveAbort = 1350, kCampSaveName = 1351, kCampSaveList = 1044,

    kCampaignWonTemplate = 193, kCampaignLostTemplate = 194,
    kCampaignSaveSlots = 5,
};

// Asked before a save deletes the selected slot's campaign of another name.
enum : unsigned { kStrReplaceCampaign = 62991 };

ui::DialogTemplate CampaignSetupTemplate();
ui::DialogTemplate LoadCampaignTemplate();
ui::DialogTemplate SaveCampaignTemplate();

// "<data>\Maps\Campaign\Save\" and "<data>\Maps\Campaign\".
std::string CampaignSaveFolder();
std::string CampaignStockFolder();
// The campaign files' names (without ".CMP") of a folder, in the order the
// file search returns them.
std::vector<std::string> CampaignNamesIn(const std::string& folder);
// The zone count of a size entry: 0 small 16, 1 medium 20, 2 large 25.
int ZoneCountForSize(int sizeIndex);

class CCampaignDialog : public CSkinDialog {
public:
    CCampaignDialog();
    bool OnInitDialog() override;

    int TribeItem() const { return m_tribeItem; }
    int SettingsItem() const { return m_settingsItem; }
    int ConfirmItem() const { return m_confirmItem; }

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    void FillCampaignList();
    void ChooseCampaign();
    void NewCampaign();
    void ChooseTribe();
    void Confirm();
    // The chosen campaign's file, "" when none is chosen.
    std::string SelectedPath() const;
    // A saved campaign is chosen (not a stock one, not none).
    bool SelectedIsSaved() const;
    void OpenConfirmWhenReady();

    int m_tribeItem = -1;
    int m_settingsItem = -1;
    int m_confirmItem = -1;
    bool m_new = false;   // "new campaign" pressed since the last choice
};

class CLoadCampaignDialog : public ui::Dialog {
public:
    CLoadCampaignDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}

private:
    void Load();
};

class CSaveCampaignDialog : public ui::Dialog {
public:
    CSaveCampaignDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void PaintBackground(ui::Painter&) override {}

private:
    void Save();
};

// Puts the set-up, load, save, end-movie, event and shop screens into the
// shell's screen registry (the program does it when it starts).
void RegisterCampaignScreens();
