// The main menu, the hub of the screens outside battle, and the movie
// screen that plays the start-up logos, the title and the credits.
//
// The menu opens its five panels, then every 500 ms, while its own clip
// window is empty, picks a random module clip from the catalogue with the
// shared generator (reseeded from the clock at each first paint): up to
// 1000 draws of (x * 445) >> 20, 0 counting as 1, until an id whose art was
// found comes up.  Its buttons run the other screens modally or set the
// next application state and end the menu.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "frontend/screen_skin.h"

// Control ids of the main menu (template 130) and the movie screen (153).
enum : int {
    kMenuTemplate = 130,
    kMenuSinglePlayer = 1208, kMenuCampaign = 1212, kMenuJoin = 1207, kMenuHost = 1206,
    kMenuVehicle = 1215, kMenuWarrior = 1217, kMenuBattlefield = 1214, kMenuCallsign = 1209,
    kMenuRanking = 1210, kMenuOptions = 1211, kMenuBooster = 1216, kMenuExit = 1339,
    kMenuMovieWindow = 1105, kMenuNotice = 1400,
    kMenuTimer = 101,
    kMovieTemplate = 153, kMovieFrame = 1204, kMovieNotice = 1407,
};

// The module catalogue as the menu sees it: the art path of catalogue id
// `id` when the catalogue has that entry and its art was found.  Unset, no
// entry has art and the menu plays no clip.
struct CatalogClips {
    std::function<bool(int id, std::string* artPath)> artFor;
};
extern CatalogClips g_catalogClips;

ui::DialogTemplate MainMenuTemplate();
ui::DialogTemplate MovieTemplate();

class CMainMenuDialog : public CSkinDialog {
public:
    CMainMenuDialog();
    CMoviePane& Pane() { return m_pane; }
    // The catalogue id chosen by the last timer tick (0 when none).
    int LastClipId() const { return m_lastClipId; }

    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnTimer(int id) override;
    void OnClipDone(int code, int device) override;
    void OnDestroy() override;

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    void StopClip();
    // Runs a screen of the registry; a screen that does not exist says so.
    void RunSubScreen(std::string_view name, bool mayLeave);
    void Leave(int state);
    // Leaves the menu for a state whose screen is `name`; when this version
    // has no such screen it says so and the menu stays.
    void LeaveFor(int state, std::string_view name);

    CMoviePane m_pane;
    int m_lastClipId = 0;
    // Clips that opened but would not play: not tried again.
    std::set<std::string> m_failedClips;
};

class CMovieDialog : public ui::Dialog {
public:
    CMovieDialog();
    std::string m_name;       // file name under the media directory's "\UI\"
    int m_showNotice = 0;
    CMoviePane& Pane() { return m_pane; }

    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnClipDone(int code, int device) override;
    void OnBackgroundClick(int x, int y) override;
    void OnDestroy() override;

private:
    CMoviePane m_pane;
};

// The notice under the title movie.
extern const char* const kTitleNotice;
