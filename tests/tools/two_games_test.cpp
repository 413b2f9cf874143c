// A network battle as two players meet it: two game processes, each with
// its own window on the test's X display and its own settings folder, go
// from the main menu through the callsign, host, join and waiting-room
// screens into "[2] Duel" over the real network backend on this machine.
// The host's game has played a single battle against the computer first
// (to its result screen and back to the menu); the joiner's is fresh.
// Each selects one of its warriors and sends it off with clicks on the
// battlefield, then buys a unit through the panel; each must see the
// other's warrior move and purchase arrive.  Both write the battle checksum
// after every executed turn, and the battle ends by its time limit with one
// decision: victory on one machine, defeat on the other.  The test runs
// this executable twice more, as the two players.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "frontend/avi_clip.h"
#include "frontend/front_end.h"
#include "frontend/main_menu.h"
#include "frontend/net_screens.h"
#include "frontend/settings_screens.h"
#include "frontend/single_player.h"
#include "frontend/ui_controls.h"
#include "platform/app.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/game_view.h"
#include "shell/main_frame.h"
#include "shell/screens.h"
#include "support/game_window.h"
#include "support/temp_dir.h"
#include "support/window_input.h"
#include "support/xserver.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRoleVariable = "GRIMVAST_TWO_GAMES_ROLE";
constexpr const char* kBattlefield = "[2] Duel";
// Game time the battle lasts (set by the host before the battle is sent).
constexpr int kTimeLimitMs = 30000;
constexpr int kRoleSeconds = 210;
// The host's single battle before the network one: steps of 20 ms.
constexpr int kFirstBattleSteps = 3000;


int RowOf(ui::Dialog* d, int id, const std::string& text)
{
    auto* list = d ? dynamic_cast<ui::ListBoxControl*>(d->Item(id)) : nullptr;
    if (!list) return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetText(i) == text) return i;
    return -1;
}

// The four ways a warrior is sent: four cells right, left, down or up.
constexpr MapPoint kOrderOffsets[] = {{128, 0}, {-128, 0}, {0, 128}, {0, -128}};

// Whether every cell from the unit's to `d` pixels off, in a straight line,
// can be walked: a route certainly exists.  A warrior crowded in among its
// side's buildings and warriors has open ground four cells off but no way
// there.  Reads the grid only, so that both machines stay alike.
bool ClearWalk(const CUnit& u, MapPoint d)
{
    const MapPoint to{u.pos.x + d.x, u.pos.y + d.y};
    if (!u.CanOccupy(to.x, to.y)) return false;
    const int steps = (std::abs(d.x) + std::abs(d.y)) >> 5;
    for (int i = 1; i <= steps; ++i) {
        const int cx = (u.pos.x + d.x * i / steps) >> 5, cy = (u.pos.y + d.y * i / steps) >> 5;
        if (g_map.GetMoveCost(cx, cy, u.GetMoveMode(), u.id) <= 0) return false;
    }
    return true;
}

// A warrior of `player` that stands on the battlefield and can walk off in
// one of the four ways, with the view scrolled to show it well inside.
CUnit* ShowMobileUnitOf(int player)
{
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        CUnit* u = g_unitTable.GetSlot(id);
        if (!u || u->player_id != player || u->pos.x < 0 || u->IsAboard() || u->GetMoveMode() == MOVE_NONE ||
            !u->GetRuntimeClass() || std::string(u->GetRuntimeClass()->m_lpszClassName) != "CWarrior")
            continue;
        bool free = false;
        for (const MapPoint d : kOrderOffsets) free = free || ClearWalk(*u, d);
        if (!free) continue;
        g_map.ScrollTo((u->pos.x >> 5) - g_map.m_viewCols / 2, (u->pos.y >> 5) - g_map.m_viewRows / 2);
        const MapRect view = g_map.GetViewRect();
        const int x = u->pos.x - g_map.m_scrollXPx + g_map.m_viewLeft;
        const int y = u->pos.y - g_map.m_scrollYPx + g_map.m_viewTop;
        if (x >= view.left + 40 && y >= view.top + 40 && x < view.right - 40 && y < view.bottom - 40) return u;
    }
    return nullptr;
}

// One player's side: the whole game, driven by clicks and typed text.
// Writes "sync <turn> <checksum>" after every executed turn, "remote-move"
// when a unit of the other player sets off, "result <victory>" at the end.
int PlayRole(const std::string& role)
{
    const bool host = role == "host";
    const std::string callsign = host ? "Harbour" : "Juniper";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    XServer xserver;   // the test's own display, named by $DISPLAY
    if (const std::string why = PrepareGameWindowTest(xserver); !why.empty()) {
        std::printf("failed: %s\n", why.c_str());
        return 1;
    }
    SetTerrainDataDirectory(GRIMVAST_DATA_DIR);
    Screens().Clear();
    // The clips play as in the game, which installs its movie reader.
    ui::SetMovieOpener(ui::OpenAviClip);
    RegisterFrontEnd();
    CGameApp app;
    app.SetProgramDir(GRIMVAST_BINARY_DIR);
    if (!app.InitInstance({})) {
        std::printf("failed: start-up\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    auto mark = start;
    auto after = [&](int ms) { return std::chrono::steady_clock::now() - mark > std::chrono::milliseconds(ms); };
    int stage = 0, skippedDevice = -1;
    bool failed = false;
    long lastTurn = -1, absoluteTurn = 0;
    int orderStage = 0, ordered = 0;
    MapPoint orderedFrom{-1, -1};
    bool sawRemote = false;
    std::map<int, MapPoint> otherStart;   // the other player's warriors as the battle began
    int creditsBefore = 0, unitsBefore = 0, otherUnits = -1, bx = 0, by = 0;
    bool sawRemoteBuy = false;
    // The host plays a single battle against the computer first, to its
    // result screen, and then hosts from the main menu it comes back to.
    int warm = host ? 1 : 0;   // 0: done (or none)
    int warmSteps = 0;
    BattleClockGate gate;
    std::function<void()> step = [&] {
        gate.Pass();
        if (failed) return;
        const bool stalled = (stage < 6 || warm) && std::chrono::steady_clock::now() - mark > std::chrono::seconds(40);
        if (stalled || std::chrono::steady_clock::now() - start > std::chrono::seconds(kRoleSeconds)) {
            ui::Dialog* d = ui::Dialog::Active();
            std::printf("failed: stopped at stage %d (first battle %d) in state %d under %s\n", stage, warm,
                        g_appState, d ? d->Template().caption.c_str() : "no dialog");
            failed = true;
            app.CloseMainWindow();
            return;
        }
        ui::Dialog* top = ui::Dialog::Active();
        auto* skin = dynamic_cast<CSkinDialog*>(top);
        const bool opened = skin && skin->Skin().m_finished;
        if (SkipMovie(top, &skippedDevice, nullptr)) return;
        // The callsign is asked for whenever the game has none.
        if (auto* cs = dynamic_cast<CCallsignDialog*>(top)) {
            if (opened && after(300) && g_callsign != callsign && stage < 100) {
                ClickControl(cs, kCsCombo);
                PushText(callsign.c_str());
                stage = 100;
                mark = std::chrono::steady_clock::now();
            } else if (stage == 100 && g_callsign == callsign && Shown(cs, kCsConfirm) && after(300)) {
                ClickControl(cs, kCsConfirm);
                stage = warm ? 0 : 1;
                mark = std::chrono::steady_clock::now();
            }
            return;
        }
        // A new player is shown the options once: taken as they are.
        if (auto* options = dynamic_cast<COptionsDialog*>(top)) {
            if (opened && Shown(options, kOptConfirm) && after(500)) {
                ClickControl(options, kOptConfirm);
                mark = std::chrono::steady_clock::now();
            }
            return;
        }
        if (auto* briefing = dynamic_cast<CBriefingDialog*>(top)) {
            if (after(500)) {
                ClickControl(briefing, kBriefingContinue);
                mark = std::chrono::steady_clock::now();
            }
            return;
        }
        if (warm) {
            switch (warm) {
            case 1:
                if (dynamic_cast<CMainMenuDialog*>(top) && opened && after(300)) {
                    ClickControl(top, kMenuSinglePlayer);
                    warm = 2;
                    mark = std::chrono::steady_clock::now();
                }
                break;
            case 2:
                if (dynamic_cast<CSinglePlayerDialog*>(top) && opened && after(300)) {
                    ClickRow(top, kSpBattlefieldList, 0);
                    warm = 3;
                    mark = std::chrono::steady_clock::now();
                }
                break;
            case 3:
                if (Shown(top, kSpTribeList) && after(300)) {
                    ClickRow(top, kSpTribeList, 0);
                    warm = 4;
                    mark = std::chrono::steady_clock::now();
                }
                break;
            case 4:
                if (Shown(top, kSpConfirm) && after(400)) {
                    ClickControl(top, kSpConfirm);
                    warm = 5;
                    mark = std::chrono::steady_clock::now();
                }
                break;
            case 5:
                // Computer sides buy, walk and fight for a minute of game
                // time while the battle is drawn, then the time runs out.
                if (!top && g_appState == kStateBattle && g_mainFrame) {
                    for (int i = 0; i < 50 && warmSteps < kFirstBattleSteps; ++i, ++warmSteps) g_mainFrame->StepHeadless();
                    mark = std::chrono::steady_clock::now();
                    if (warmSteps >= kFirstBattleSteps) {
                        std::printf("first-battle\n");
                        g_gameDoc.timeLimit = 1;
                        gate.RunUntil([] { return g_appState != kStateBattle; });
                        warm = 6;
                    }
                }
                break;
            case 6:
                if (!top && g_appState == kStateResult && g_gameDoc.lastEvaluation - g_gameDoc.startTime > 1000) {
                    PushClick(320, 240);
                    warm = 7;
                    mark = std::chrono::steady_clock::now();
                }
                break;
            case 7:
                if (dynamic_cast<CMainMenuDialog*>(top)) {
                    warm = 0;
                    stage = 0;
                    mark = std::chrono::steady_clock::now();
                }
                break;
            default: break;
            }
            return;
        }
        switch (stage) {
        case 0:
            if (dynamic_cast<CMainMenuDialog*>(top) && opened && after(300)) {
                ClickControl(top, host ? kMenuHost : kMenuJoin);
                stage = 1;
                mark = std::chrono::steady_clock::now();
            }
            break;
        case 1:
            if (host && dynamic_cast<CHostBattleDialog*>(top) && opened && after(300)) {
                const int row = RowOf(top, kHsBattlefieldList, kBattlefield);
                if (row < 0) {
                    std::printf("failed: the host screen does not list %s\n", kBattlefield);
                    failed = true;
                    app.CloseMainWindow();
                    return;
                }
                ClickRow(top, kHsBattlefieldList, row);
                stage = 2;
                mark = std::chrono::steady_clock::now();
            }
            if (!host && dynamic_cast<CJoinBattleDialog*>(top) && opened && after(300)) {
                auto* list = dynamic_cast<ui::ListBoxControl*>(top->Item(kJnSessionList));
                if (list && list->Count() > 0) {
                    ClickRow(top, kJnSessionList, 0);
                    stage = 2;
                    mark = std::chrono::steady_clock::now();
                }
            }
            break;
        case 2: {
            const int tribes = host ? kHsTribeList : kJnTribeList;
            if (Shown(top, tribes) && after(400)) {
                ClickRow(top, tribes, host ? 0 : 1);
                stage = 3;
                mark = std::chrono::steady_clock::now();
            }
            break;
        }
        case 3: {
            const int confirm = host ? kHsConfirm : kJnConfirm;
            if (Shown(top, confirm) && after(400)) {
                ClickControl(top, confirm);
                stage = 4;
                mark = std::chrono::steady_clock::now();
            }
            break;
        }
        case 4:
            // The waiting room: the host gives the battle its time limit
            // before any joiner asks for the battle.
            if (dynamic_cast<CStartBattleDialog*>(top)) {
                if (host) g_gameDoc.timeLimit = kTimeLimitMs;
                std::printf("waiting-room\n");
                stage = 5;
            }
            break;
        case 5:
            if (!top && g_appState == kStateBattle) {
                std::printf("battle local=%d\n", g_localPlayer);
                otherUnits = g_unitTable.CountLiveUnits(3 - g_localPlayer);
                for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
                    if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id != g_localPlayer && u->player_id != 0)
                        otherStart[id] = u->pos;
                stage = 6;
                mark = std::chrono::steady_clock::now();
            }
            break;
        case 6: {
            if (g_appState == kStateResult) {
                std::printf("result %d\n", g_mainFrame->BattleResultVictory());
                stage = 7;
                mark = std::chrono::steady_clock::now();
                break;
            }
            if (g_appState != kStateBattle || !g_mainFrame) break;
            // After each executed turn (its steps not yet begun): the
            // checksum of the battle as every machine must hold it.
            const int turn = g_gameDoc.turn & 0xFF;
            if (g_mainFrame->m_stepsLeft == std::max(1, g_mainFrame->m_stepsPerTurn) && turn != lastTurn) {
                absoluteTurn += lastTurn < 0 ? turn : ((turn - lastTurn) & 0xFF);
                lastTurn = turn;
                std::printf("sync %ld %04X\n", absoluteTurn, BattleChecksum());
            }
            for (const auto& [id, from] : otherStart) {
                const CUnit* u = g_unitTable.GetSlot(id);
                if (!sawRemote && u && u->pos.x >= 0 && (u->pos.x != from.x || u->pos.y != from.y)) {
                    sawRemote = true;
                    std::printf("remote-move %d\n", id);
                }
            }
            // The order: a click on one of this player's warriors, then one
            // on open ground four cells away.
            CUnit* mine = g_unitTable.GetSlot(ordered);
            if (orderStage == 0 && after(3000)) {
                mine = ShowMobileUnitOf(g_localPlayer);
                if (!mine) break;
                ordered = mine->id;
                orderedFrom = mine->pos;
                orderStage = 1;
                mark = std::chrono::steady_clock::now();
            } else if (orderStage == 1 && mine && after(500)) {
                const int x = mine->pos.x - g_map.m_scrollXPx + g_map.m_viewLeft;
                const int y = mine->pos.y - g_map.m_scrollYPx + g_map.m_viewTop;
                std::printf("select-click %d at %d,%d\n", ordered, x, y);
                PushClick(x, y);
                orderStage = 2;
                mark = std::chrono::steady_clock::now();
            } else if (orderStage == 2 && mine && mine->IsSelected() && after(300)) {
                // Open ground within the view, four cells off, with a straight
                // walk there.
                const MapRect view = g_map.GetViewRect();
                for (const MapPoint d : kOrderOffsets) {
                    const MapPoint to{mine->pos.x + d.x, mine->pos.y + d.y};
                    const int x = to.x - g_map.m_scrollXPx + g_map.m_viewLeft;
                    const int y = to.y - g_map.m_scrollYPx + g_map.m_viewTop;
                    if (x < view.left + 8 || y < view.top + 8 || x >= view.right - 8 || y >= view.bottom - 8) continue;
                    if (!ClearWalk(*mine, d)) continue;
                    std::printf("move-click %d,%d\n", x, y);
                    PushClick(x, y);
                    break;
                }
                orderStage = 3;
                mark = std::chrono::steady_clock::now();
            } else if (orderStage == 3 && mine && (mine->pos.x != orderedFrom.x || mine->pos.y != orderedFrom.y)) {
                std::printf("own-move %d\n", ordered);
                orderStage = 4;
                mark = std::chrono::steady_clock::now();
            } else if (orderStage == 4 && after(1000) && PanelButton(kBtnBuild, &bx, &by)) {
                // Then a purchase through the panel: its build page and the
                // first line of the list.
                creditsBefore = GetPlayer(g_localPlayer).credits;
                unitsBefore = g_unitTable.CountLiveUnits(g_localPlayer);
                PushClick(bx, by);
                orderStage = 5;
                mark = std::chrono::steady_clock::now();
            } else if (orderStage == 5 && after(500) && PanelButton(kBtnBuyFirst, &bx, &by)) {
                std::printf("buy-click %s\n", g_mainView->Services().Button(kBtnBuyFirst).caption.c_str());
                PushClick(bx, by);
                orderStage = 6;
                mark = std::chrono::steady_clock::now();
            } else if (orderStage == 6 && GetPlayer(g_localPlayer).credits < creditsBefore &&
                       g_unitTable.CountLiveUnits(g_localPlayer) > unitsBefore) {
                std::printf("own-buy\n");
                orderStage = 7;
            }
            if (!sawRemoteBuy && otherUnits >= 0 && g_unitTable.CountLiveUnits(3 - g_localPlayer) > otherUnits) {
                sawRemoteBuy = true;
                std::printf("remote-buy\n");
            }
            break;
        }
        case 7:
            if (after(500)) {
                stage = 8;
                app.CloseMainWindow();
            }
            break;
        default: break;
        }
    };
    PumpGameWindow(app, step);
    for (const std::string& line : plat::MessageBoxLog()) std::printf("box: %s\n", line.c_str());
    std::fflush(stdout);
    return failed ? 1 : 0;
}

struct Child {
    pid_t pid = -1;
    std::string output;
};

Child Launch(const std::string& role, const std::string& configDir, const std::string& outFile)
{
    Child c;
    c.output = outFile;
    c.pid = fork();
    if (c.pid == 0) {
        setenv(kRoleVariable, role.c_str(), 1);
        setenv("GRIMVAST_CONFIG_DIR", configDir.c_str(), 1);
        // Each game its own player's folder too.
        setenv("GRIMVAST_PLAYER_DIR", (configDir + "/player").c_str(), 1);
        const std::string filter = "--gtest_filter=" + std::string("TwoGames.*");
        if (!freopen(outFile.c_str(), "w", stdout)) _exit(2);
        execl("/proc/self/exe", "two_games", filter.c_str(), static_cast<char*>(nullptr));
        _exit(2);
    }
    return c;
}

// Waits for the child until the deadline; kills it past that.  Its exit code.
int Await(const Child& c, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(c.pid, &status, WNOHANG) == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &status, 0);
    return -2;
}

struct Report {
    std::map<long, std::string> syncs;
    bool firstBattle = false, waitingRoom = false, battle = false, ownMove = false, remoteMove = false;
    bool ownBuy = false, remoteBuy = false;
    int result = -1;
    std::string text;
};

Report Read(const std::string& file)
{
    Report r;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("sync ", 0) != 0) r.text += line + "\n";
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "sync") {
            long turn = 0;
            std::string sum;
            s >> turn >> sum;
            r.syncs[turn] = sum;
        } else if (word == "waiting-room") {
            r.waitingRoom = true;
        } else if (word == "battle") {
            r.battle = true;
        } else if (word == "own-move") {
            r.ownMove = true;
        } else if (word == "remote-move") {
            r.remoteMove = true;
        } else if (word == "first-battle") {
            r.firstBattle = true;
        } else if (word == "own-buy") {
            r.ownBuy = true;
        } else if (word == "remote-buy") {
            r.remoteBuy = true;
        } else if (word == "result") {
            s >> r.result;
        }
    }
    return r;
}

TEST(TwoGames, AHostAndAJoinerPlayOneBattleThroughTheScreens)
{
    if (const char* role = std::getenv(kRoleVariable)) std::exit(PlayRole(role));
    if (!fs::exists(std::string(GRIMVAST_DATA_DIR) + "/Maps/" + kBattlefield + ".BFD"))
        GTEST_SKIP() << "the data set has no " << kBattlefield;
    // A display of the test's own, which both games inherit: other window
    // tests run beside this one.
    XServer xserver;
    if (const std::string why = PrepareGameWindowTest(xserver, true); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string hostConfig = dir.Join("host"), joinConfig = dir.Join("join");
    fs::create_directories(hostConfig);
    fs::create_directories(joinConfig);
    const Child hostChild = Launch("host", hostConfig, dir.Join("host.txt"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Child joinChild = Launch("join", joinConfig, dir.Join("join.txt"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRoleSeconds + 30);
    const int hostCode = Await(hostChild, deadline);
    const int joinCode = Await(joinChild, deadline);
    const Report h = Read(hostChild.output), j = Read(joinChild.output);
    SCOPED_TRACE("host:\n" + h.text.substr(0, 4000) + "\njoiner:\n" + j.text.substr(0, 4000));
    EXPECT_EQ(hostCode, 0);
    EXPECT_EQ(joinCode, 0);
    EXPECT_TRUE(h.waitingRoom && j.waitingRoom) << "both went through the waiting room";
    ASSERT_TRUE(h.battle && j.battle) << "both reached the battle";
    EXPECT_TRUE(h.ownMove && j.ownMove) << "each sent a warrior off";
    EXPECT_TRUE(h.remoteMove && j.remoteMove) << "each saw the other's warrior move";
    EXPECT_TRUE(h.firstBattle) << "the host played a battle before this one";
    EXPECT_TRUE(h.ownBuy && j.ownBuy) << "each bought a unit";
    EXPECT_TRUE(h.remoteBuy && j.remoteBuy) << "each saw the other's purchase";
    // The same battle on both machines, turn by turn.
    int common = 0;
    for (const auto& [turn, sum] : h.syncs) {
        const auto other = j.syncs.find(turn);
        if (other == j.syncs.end()) continue;
        ++common;
        EXPECT_EQ(sum, other->second) << "turn " << turn;
    }
    EXPECT_GT(common, 100) << "turns seen by both";
    // One decision, seen from both sides.
    ASSERT_NE(h.result, -1) << "the host's battle ended";
    ASSERT_NE(j.result, -1) << "the joiner's battle ended";
    EXPECT_NE(h.result, j.result) << "one victory and one defeat";
}

}  // namespace
