// A small campaign played as the game runs under a real X server on the
// generated data set: the main menu's campaign button (a stand-in set-up
// that starts a 16-zone campaign of four tribes), the map, an attack on a
// neighbour won, an attack lost, each battle leaving back to the map, the
// quit key with "Save campaign?" called off, and, every zone taken, the
// campaign won with its movie and back to the main menu.  Every screen is kept as a picture under
// <build>/artefacts/campaign_map/.  Skipped when the build made no data set
// or no X server can be started.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "campaign/campaign_dialogs.h"
#include "campaign/campaign_events.h"
#include "campaign/campaign_screen.h"
#include "engine/gamemath.h"
#include "frontend/avi_clip.h"
#include "frontend/front_end.h"
#include "frontend/main_menu.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/screens.h"
#include "support/game_window.h"
#include "support/temp_dir.h"
#include "support/window_input.h"
#include "support/xserver.h"
#include "units/player.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

// The middle of the panel's ">options" and ">main" buttons on the screen.
constexpr int kOptionsButtonY = 384 + 34;

void PushKey(SDL_Keycode key)
{
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
}

// The panel has opened and takes clicks.
bool PanelOpen() { return g_mainFrame && g_mainFrame->m_panelShown && !g_mainFrame->m_panelRedraw; }

// The first neighbour of the current zone that another side holds, and the
// direction of its arrow; -1 when there is none.
int ForeignNeighbour(int* direction)
{
    const CCampaign& c = g_campaign;
    for (int d = campmap::kUp; d <= campmap::kRight; ++d) {
        const int n = campmap::Neighbour(c, c.currentZone, d);
        if (n != c.currentZone && c.zones[n].owner != c.localSide) {
            *direction = d;
            return n;
        }
    }
    return -1;
}

TEST(CampaignMapWindow, SmallCampaignFromTheMenuThroughTwoBattlesAndOut)
{
    XServer xserver;
    if (const std::string why = PrepareGameWindowTest(xserver); !why.empty()) GTEST_SKIP() << why;
    const std::string data = GRIMVAST_DATA_DIR;
    if (!fs::exists(data + "/Maps/Campaign/General01.BFD")) GTEST_SKIP() << "the data set has no campaign battlefields";
    GameWindowScope scope(data);
    // The clips play as in the game, which installs its movie reader.
    ui::SetMovieOpener(ui::OpenAviClip);
    RegisterCampaignMapScreen();
    RegisterCampaignScreens();
    // The set-up dialog stands in here: a small campaign as its confirm
    // button starts one.
    Screens().Register(screen::kCampaignSetupDialog, [](const ScreenCall&) {
        g_callsign = "Wanderer";
        g_campaign.tribeCount = 4;
        g_campaign.zoneCount = 16;
        g_campaign.difficulty = 4;
        g_playerTable[0].faction = 2;
        if (g_mainFrame) g_mainFrame->ResetGameClock();
        g_randomSeed = 1;
        g_campaign.NewCampaign();
        g_appState = kStateEnterCampaign;
        g_gameMode = kModeCampaign;
        return 1;
    });
    ScreenShots shots(fs::path(GRIMVAST_BINARY_DIR) / "artefacts" / "campaign_map");
    int attackedZone = -1;
    int ownBefore = 0, ownAfterWin = 0, ownAfterLoss = 0;
    std::string wonMovie;
    const auto ownZones = [] {
        int n = 0;
        for (int z = 0; z < g_campaign.zoneCount; ++z) n += g_campaign.zones[z].owner == g_campaign.localSide;
        return n;
    };
    {
        CGameApp app;
        app.SetProgramDir(GRIMVAST_BINARY_DIR);
        ASSERT_TRUE(app.InitInstance({}));
        int skippedDevice = -1;
        const ui::Dialog* answeredEvent = nullptr;
        int stage = 0;
        auto keep = [&](const std::string& name) { shots.Keep(name); };
        auto after = [&](int ms) { return shots.After(ms); };
        auto attack = [&] {
            int direction = -1;
            attackedZone = ForeignNeighbour(&direction);
            int x = 0, y = 0;
            campmap::ArrowPoint(g_campaign, g_campaign.currentZone, direction, g_map.m_scrollX, g_map.m_scrollY, &x, &y);
            // The point the arrow is drawn at lies inside its box.
            PushClick(x, y);
        };
        // The campaign's step comes only when the test lets it: how fast the
        // machine runs the test decides no attack or news.
        CampaignStepGate campaignSteps;
        // Nor does a battle's clock run but where the test lets it: the
        // computer sides decide no battle.
        BattleClockGate battleClock;
        std::function<void()> step = [&] {
            campaignSteps.Pass();
            battleClock.Pass();
            ui::Dialog* top = ui::Dialog::Active();
            auto* skin = dynamic_cast<CSkinDialog*>(top);
            const bool opened = skin && skin->Skin().m_finished;
            if (stage != 71 && SkipMovie(top, &skippedDevice, nullptr)) return;
            // The campaign's news, should a step bring any: read and closed.
            if (auto* event = dynamic_cast<CCampaignEventDialog*>(top)) {
                if (event != answeredEvent) ClickControl(top, kEvExit);
                answeredEvent = event;
                return;
            }
            answeredEvent = nullptr;
            switch (stage) {
            case 0:
                if (dynamic_cast<CMainMenuDialog*>(top) && opened && after(300)) {
                    keep("menu");
                    ClickControl(top, kMenuCampaign);
                    stage = 1;
                }
                break;
            case 1:
                if (!top && g_appState == kStateCampaign && after(1500)) {
                    keep("map");
                    ownBefore = ownZones();
                    attack();
                    stage = 2;
                }
                break;
            case 2:
                if (!top && g_appState == kStateBattle && after(1500)) {
                    keep("attack");
                    // Won: nothing of the defenders is left.
                    for (int p = 1; p < kPlayerCount; ++p)
                        if (p != g_localPlayer) g_unitTable.KillAllOfPlayer(p);
                    battleClock.RunUntil([] { return g_appState != kStateBattle; });
                    stage = 3;
                }
                break;
            case 3:
                if (!top && g_appState == kStateResult && after(1500)) {
                    keep("won");
                    PushClick(320, 240);
                    shots.Mark();
                    stage = 4;
                }
                break;
            case 4:
                if (!top && g_appState == kStateResult && after(3000)) PushClick(320, 240), shots.Mark();
                if (!top && g_appState == kStateCampaign && PanelOpen() && after(1500)) {
                    keep("map-after-win");
                    ownAfterWin = ownZones();
                    PushClick(497, kOptionsButtonY);   // ">options"
                    stage = 40;
                }
                break;
            case 40:
                if (g_campaign.buttonPage == 0 && after(3000)) {
                    PushClick(497, kOptionsButtonY);   // a press lost on a busy machine
                    shots.Mark();
                }
                if (g_campaign.buttonPage == 1 && after(800)) {
                    keep("options-page");
                    PushClick(497, kOptionsButtonY);   // ">main" in its place
                    stage = 41;
                }
                break;
            case 41:
                if (g_campaign.buttonPage == 0 && after(500)) {
                    attack();
                    stage = 5;
                }
                break;
            case 5:
                if (!top && g_appState == kStateBattle && after(1500)) {
                    keep("second-attack");
                    // Lost: nothing of the attackers is left.
                    g_unitTable.KillAllOfPlayer(g_localPlayer);
                    battleClock.RunUntil([] { return g_appState != kStateBattle; });
                    stage = 6;
                }
                break;
            case 6:
                if (!top && g_appState == kStateResult && after(1500)) {
                    keep("lost");
                    PushClick(320, 240);
                    shots.Mark();
                    stage = 7;
                }
                break;
            case 7:
                if (!top && g_appState == kStateResult && after(3000)) PushClick(320, 240), shots.Mark();
                if (!top && g_appState == kStateCampaign && after(1500)) {
                    keep("map-after-loss");
                    ownAfterLoss = ownZones();
                    // Quitting is asked about and called off.
                    plat::PushMessageBoxAnswer(plat::IDCANCEL);
                    PushKey(SDLK_q);
                    stage = 70;
                }
                break;
            case 70:
                if (!top && g_appState == kStateCampaign && plat::MessageBoxLog().size() == 1 && after(1500)) {
                    keep("quit-called-off");
                    // Every zone taken: the next step ends the campaign won.
                    for (int z = 0; z < g_campaign.zoneCount; ++z) g_campaign.zones[z].owner = g_campaign.localSide;
                    campaignSteps.LetOneStep();
                    stage = 71;
                }
                break;
            case 71:
                if (auto* movie = dynamic_cast<CMovieDialog*>(top);
                    movie && movie->Pane().IsOpen() && movie->Pane().CurrentFrame() >= 20) {
                    keep("won-movie");
                    wonMovie = movie->m_name;
                    stage = 8;
                }
                break;
            case 8:
                if (dynamic_cast<CMainMenuDialog*>(top) && opened && after(300)) {
                    keep("menu-again");
                    ClickControl(top, kMenuExit);
                    stage = 9;
                }
                break;
            default: break;
            }
        };
        RunGameWindow(app, std::chrono::seconds(450), step, [&] {
            return "the campaign stopped after " + (shots.Seen().empty() ? std::string("nothing") : shots.Seen().back()) +
                   " at stage " + std::to_string(stage) + " in state " + std::to_string(g_appState);
        });
    }
    // The message boxes: "Save campaign?" only.
    EXPECT_EQ(plat::MessageBoxLog(), std::vector<std::string>{"Save campaign?"});
    for (int z = 0; z < 16; ++z) fs::remove(data + "/Maps/Campaign/Save/" + g_campaign.ZoneEntryName(z));

    EXPECT_EQ(shots.Seen(), (std::vector<std::string>{"menu", "map", "attack", "won", "map-after-win", "options-page", "second-attack", "lost",
                                              "map-after-loss", "quit-called-off", "won-movie", "menu-again"}));
    EXPECT_EQ(wonMovie, "RESWONC.avi");
    EXPECT_GE(attackedZone, 0);
    EXPECT_EQ(ownBefore, 1);
    EXPECT_EQ(ownAfterWin, 2);
    EXPECT_EQ(ownAfterLoss, 2);
    EXPECT_EQ(g_gameMode, kModeSingle);
}

}  // namespace
