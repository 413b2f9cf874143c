// The single-player set-up screen and the briefing pop-up.
//
// The set-up screen lists the saved battles of "\Maps\Save\" (as
// "(SAVE) name", item data 1) and the battlefields of "\Maps\" (item data
// 0), sorted by text.  Choosing one loads it and shows its briefing; the
// tribe panel opens while the local place has no tribe, and the confirm
// panel only while a start is possible (a saved battle in progress, or an
// open place and a tribe).  Confirm loads the battle afresh, turns the
// remaining open places into computer players, seats the local player
// from the roster, sets the battle-start state and writes the restart
// snapshot.
//
// The briefing pop-up shows the battle's briefing, author and the local
// player's victory conditions over the battle picture.
#pragma once

#include <string>

#include "frontend/screen_skin.h"

enum : int {
    kSinglePlayerTemplate = 135,
    kSpBattlefieldList = 1016, kSpBriefing = 1038, kSpTribeList = 1222, kSpTribeLabel = 1335,
    kSpCallsign = 1230, kSpCallsignButton = 1217, kSpRankingButton = 1218,
    kSpConfirm = 1338, kSpAbort = 1339,
    kSpListPanel = 1202, kSpTribePanel = 1331, kSpConfirmPanel = 1204, kSpAbortPanel = 1205,
    kSpStaticFrame = 1203,

    kBriefingTemplate = 186,
    kBriefingText = 1353, kBriefingAuthor = 1375, kBriefingContinue = 1354,
    kBriefingFirstLine = 1901, kBriefingLastLine = 1905,
};

// String-table ids.
enum : unsigned {
    kStrSave = 112,
    kStrNoRoomInTemp = 62061,
    kStrKillAll = 62661, kStrSecureBuildings = 62662, kStrKillHeroes = 62663, kStrSurvive = 62664,
    kStrDoubleCredits = 62665, kStrAuthor = 62666,
};

ui::DialogTemplate SinglePlayerTemplate();
ui::DialogTemplate BriefingTemplate();

// The game path a battlefield list entry loads: "<data>\Maps\Save\<name>.BFD"
// for a saved battle (data 1; "(SAVE) " taken off the text), else
// "<data>\Maps\<text>.BFD".  `name` receives the entry name.
std::string BattlefieldEntryPath(const std::string& dataDir, const std::string& text, unsigned data,
                                 std::string* name);

class CSinglePlayerDialog : public CSkinDialog {
public:
    CSinglePlayerDialog();

    bool OnInitDialog() override;

    int ListItem() const { return m_listItem; }
    int TribeItem() const { return m_tribeItem; }
    int ConfirmItem() const { return m_confirmItem; }

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    void FillBattlefieldList();
    void ChooseBattlefield();
    void ChooseTribe();
    void Confirm();
    std::string SelectedPath(std::string* name) const;
    ui::ListBoxControl* List() const;
    ui::ListBoxControl* Tribes() const;

    int m_listItem = -1;
    int m_tribeItem = -1;
    int m_confirmItem = -1;
};

// Before a battle is drawn (the battle-start state) the screen still holds
// the set-up's panels: a pop-up opening then stands on black.
void ClearScreenBehindPopup();

class CBriefingDialog : public ui::Dialog {
public:
    CBriefingDialog();
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    // The battle picture stays behind the pop-up.
    void PaintBackground(ui::Painter&) override {}
};
