// The one door through which the shell runs the screens of the front end,
// the design tools, the battlefield editor and the campaign.
//
// Those screens are modal: a call runs the screen's own loop and returns
// its result when it ends; a menu screen sets the next application state
// itself before it ends.  Each subsystem registers its screens here under
// the names below; the shell only ever calls them through Run.  A screen
// that is not registered (or cannot open) answers kScreenFailed at once,
// as a dialog that fails to open does.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace screen {
// Modal screens.
inline constexpr std::string_view kMovieDialog = "CMovieDialog";
inline constexpr std::string_view kMainMenuDialog = "CMainMenuDialog";
inline constexpr std::string_view kVehicleDesignDialog = "CVehicleDesignDialog";
inline constexpr std::string_view kWarriorDesignDialog = "CWarriorDesignDialog";
inline constexpr std::string_view kBriefingDialog = "CBriefingDialog";
inline constexpr std::string_view kStartBattleDialog = "CStartBattleDialog";
inline constexpr std::string_view kHostBattleDialog = "CHostBattleDialog";
inline constexpr std::string_view kJoinBattleDialog = "CJoinBattleDialog";
inline constexpr std::string_view kSoundTestDialog = "CSoundTestDlg";
// Pop-ups over a single-player battle (panel buttons 11 and 12).
inline constexpr std::string_view kSaveGameDialog = "CSaveGameDialog";
inline constexpr std::string_view kLoadGameDialog = "CLoadGameDialog";
// Screens the main menu runs on top of itself.
inline constexpr std::string_view kSinglePlayerDialog = "CSinglePlayerDialog";
inline constexpr std::string_view kCampaignSetupDialog = "CCampaignSetupDialog";
inline constexpr std::string_view kCallsignDialog = "CCallsignDialog";
inline constexpr std::string_view kRankingsDialog = "CRankingsDialog";
inline constexpr std::string_view kOptionsDialog = "COptionsDialog";
inline constexpr std::string_view kBoosterDialog = "CBoosterDialog";
// Entry and exit calls of the editor and the campaign map screen, which run
// inside the main frame rather than as dialogs.
inline constexpr std::string_view kMapEditorInit = "MapEditor::Init";
inline constexpr std::string_view kMapEditorRestoreOptions = "MapEditor::RestoreOptions";
inline constexpr std::string_view kCampaignEnterScreen = "CCampaign::EnterScreen";
// Dialogs the campaign map screen runs over itself (the clock stopped):
// the five-slot load and save, the end movies, the random event of the
// current zone and the technology shop.
inline constexpr std::string_view kLoadCampaignDialog = "CLoadCampaignDialog";
inline constexpr std::string_view kSaveCampaignDialog = "CSaveCampaignDialog";
inline constexpr std::string_view kCampaignLostDialog = "CCampaignLostDialog";
inline constexpr std::string_view kCampaignWonDialog = "CCampaignWonDialog";
inline constexpr std::string_view kCampaignEventDialog = "CCampaignEventDialog";
inline constexpr std::string_view kBuyTechDialog = "CBuyTechDialog";
}  // namespace screen

// What a caller hands a screen.  Only the movie screen reads anything: the
// movie's file name (looked up under the media directory's "\UI\") and the
// title flag (1 for the title movie only).
struct ScreenCall {
    std::string movieName;
    int titleFlag = 0;
};

// The answer of a screen that did not open (a modal dialog's -1).
constexpr int kScreenFailed = -1;

class ScreenRegistry {
public:
    using Function = std::function<int(const ScreenCall&)>;

    void Register(std::string_view name, Function function);
    void Unregister(std::string_view name);
    void Clear();
    bool Has(std::string_view name) const;
    std::vector<std::string> Names() const;

    // Runs the named screen and returns its result, or kScreenFailed when
    // nothing is registered under that name.
    int Run(std::string_view name, const ScreenCall& call = {}) const;
    // Runs the movie screen on one movie.  Without a movie screen this is
    // "no movie" and returns at once.
    int RunMovie(std::string_view movieName, int titleFlag = 0) const;

    // One line on the log naming the registered screens, or saying that
    // there are none.
    std::string Describe() const;

private:
    std::map<std::string, Function, std::less<>> m_screens;
};

// The process's registry.
ScreenRegistry& Screens();
