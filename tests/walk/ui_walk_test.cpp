// The game walked as a player walks it, on the generated data set, from a
// fresh settings folder, on an X server of the test's own: every step is a
// real pointer move, click or key stroke sent through the X server (see
// support/x_input.h), and the walk reads the game's state only to know when
// the next screen is there.  The road: the booster pack of the data set
// installed (asked for on the command line, it opens before the logos and
// the title, which it leaves out), the main menu, a long
// callsign, the rankings, the options with fast screens on and then off
// again, a vehicle and a warrior designed and saved, a battle hosted and
// given up in its waiting room, the join screen, the battlefield editor (a
// battlefield from the generator painted, peopled for two players, saved,
// left and played from the single-player set-up), the single-player set-up,
// the briefing, a battle (an order to a warrior, the vehicle designed
// before bought from the buy page, a save and its load from the options
// page, quitting), the result, a campaign (set up, a zone of the local
// side chosen, the technology shop, a save and its load, a battle in its own
// zone left at once, an attack on a neighbour given up, the result, any
// news the campaign brings accepted, leaving with the save), and out
// through the credits.
//
// Every screen is kept as a picture under <build>/artefacts/walk/, and the
// road as it went in walk.log beside them.  The walk fails on a message box
// it did not expect, a screen that is blank or did not change after an
// action that should change it, text drawn outside its control, and a step
// whose screen does not come in time.  Skipped when the build made no data
// set or no X server can be started.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "battlefield/terrain_set.h"
#include "campaign/campaign_dialogs.h"
#include "campaign/campaign_events.h"
#include "campaign/campaign_screen.h"
#include "campaign/tech_shop.h"
#include "frontend/avi_clip.h"
#include "frontend/booster.h"
#include "frontend/design_screens.h"
#include "frontend/editor_dialogs.h"
#include "frontend/editor_files.h"
#include "frontend/editor_palette.h"
#include "frontend/editor_screen.h"
#include "frontend/front_end.h"
#include "frontend/main_menu.h"
#include "frontend/net_screens.h"
#include "frontend/save_load.h"
#include "frontend/settings_screens.h"
#include "frontend/single_player.h"
#include "frontend/ui_controls.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/control_panel.h"
#include "shell/game_app.h"
#include "shell/game_view.h"
#include "shell/main_frame.h"
#include "shell/options.h"
#include "shell/screens.h"
#include "support/game_window.h"
#include "support/temp_dir.h"
#include "support/window_input.h"
#include "support/x_input.h"
#include "support/xserver.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kCallsign = "Roadrunner of the Long Name";
template <class T>
T* Top()
{
    return dynamic_cast<T*>(ui::Dialog::Active());
}

// A skin dialog of type T whose opening animation has finished.
template <class T>
T* Opened()
{
    T* d = Top<T>();
    if (!d) return nullptr;
    if constexpr (std::is_base_of_v<CSkinDialog, T>) {
        if (!d->Skin().m_finished) return nullptr;
    }
    return d;
}

bool InBattle() { return !ui::Dialog::Active() && g_appState == kStateBattle && g_mainView; }

// A warrior of the local player inside the battle view, well away from its
// edges, with open ground four cells to one side: where to click it and
// where to send it.
bool WarriorToOrder(int* ux, int* uy, int* tx, int* ty, int* id)
{
    const MapRect view = g_map.GetViewRect();
    auto screen = [&](int px, int py, int* sx, int* sy) {
        *sx = px - g_map.m_scrollXPx + g_map.m_viewLeft;
        *sy = py - g_map.m_scrollYPx + g_map.m_viewTop;
        return *sx >= view.left + 24 && *sy >= view.top + 24 && *sx < view.right - 24 && *sy < view.bottom - 24;
    };
    for (int i = 1; i <= g_unitTable.GetHighestId(); ++i) {
        CUnit* u = g_unitTable.GetSlot(i);
        if (!u || u->player_id != g_localPlayer || u->pos.x < 0 || u->IsAboard() || u->GetMoveMode() == MOVE_NONE ||
            !u->GetRuntimeClass() || std::string(u->GetRuntimeClass()->m_lpszClassName) != "CWarrior")
            continue;
        if (!screen(u->pos.x, u->pos.y, ux, uy)) continue;
        for (const MapPoint d : {MapPoint{128, 0}, MapPoint{-128, 0}, MapPoint{0, 128}, MapPoint{0, -128}}) {
            const MapPoint to{u->pos.x + d.x, u->pos.y + d.y};
            if (!u->CanOccupy(to.x, to.y) || !screen(to.x, to.y, tx, ty)) continue;
            bool open = true;
            for (int s = 1; s <= 4 && open; ++s)
                open = g_map.GetMoveCost((u->pos.x + d.x * s / 4) >> 5, (u->pos.y + d.y * s / 4) >> 5,
                                         u->GetMoveMode(), u->id) > 0;
            if (!open) continue;
            *id = u->id;
            return true;
        }
    }
    return false;
}

bool InEditor() { return !ui::Dialog::Active() && g_appState == kStateEditor; }

// The middle of an editor button on the screen, when it is shown.
bool EditorButton(int index, int* x, int* y)
{
    const CTextButton& b = g_mapEditor.Button(index);
    if (!b.visible || b.right <= b.left) return false;
    *x = (b.left + b.right) / 2;
    *y = kPanelScreenTop + (b.top + b.bottom) / 2;
    return true;
}

bool OnCampaignMap()
{
    return !ui::Dialog::Active() && g_appState == kStateCampaign && g_mainFrame && g_mainFrame->m_panelShown &&
           !g_mainFrame->m_panelRedraw;
}

// The middle of a campaign map button on the screen, when it is shown and
// can be pressed.
bool CampaignButton(int index, int* x, int* y)
{
    const CTextButton& b = g_campaign.buttons[index];
    if (!b.visible || b.state == 3 || b.right <= b.left) return false;
    *x = (b.left + b.right) / 2;
    *y = kPanelScreenTop + (b.top + b.bottom) / 2;
    return true;
}


// The screen point of an arrow of the current zone that leads into a
// neighbour of another side, above the panel; false when there is none.
bool AttackArrow(int* x, int* y)
{
    const int zone = g_campaign.currentZone;
    if (zone < 0 || zone >= g_campaign.zoneCount || g_campaign.zones[zone].owner != g_campaign.localSide) return false;
    const campmap::ScreenRect r = campmap::ZoneRect(g_campaign, zone, g_map.m_scrollX, g_map.m_scrollY);
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const int inside[4][2] = {{midX, r.top + 6}, {midX, r.bottom - 6}, {r.left + 6, midY}, {r.right - 6, midY}};
    for (int d = campmap::kUp; d <= campmap::kRight; ++d) {
        const int n = campmap::Neighbour(g_campaign, zone, d);
        if (n == zone || g_campaign.zones[n].owner == g_campaign.localSide) continue;
        if (!(g_campaign.zones[zone].flags & campmap::kArrowFlag[d])) continue;
        const int px = inside[d][0], py = inside[d][1];
        if (px < 0 || py < 0 || px >= 640 || py >= kPanelScreenTop) continue;
        if (x) *x = px, *y = py;
        return true;
    }
    return false;
}

// The screen point of the first palette entry in view whose brush id
// `wanted` accepts; false when none is in view.
bool PaletteEntry(const std::function<bool(int)>& wanted, int* sx, int* sy)
{
    // Scanned from the panel's text area, the first point of an entry is
    // its top left corner; the click goes 12 pixels into it.
    for (int y = kPanelTextTop; y < kPanelTextTop + kPanelTextHeight; ++y)
        for (int x = kPanelTextLeft; x < kPanelTextLeft + kPanelTextWidth; ++x) {
            int row = 0, column = 0;
            if (PaletteEntryAt(x, y, g_mapEditor.PaletteTop(), &row, &column) && wanted(PaletteBrushId(row, column))) {
                *sx = x + 12, *sy = kPanelScreenTop + y + 12;
                return true;
            }
        }
    return false;
}

// A unit standing inside the battle view, well away from its edges, that
// `wanted` accepts; its screen point.
bool UnitInView(const std::function<bool(const CUnit&)>& wanted, int* sx, int* sy)
{
    const MapRect view = g_map.GetViewRect();
    for (int i = 1; i <= g_unitTable.GetHighestId(); ++i) {
        const CUnit* u = g_unitTable.GetSlot(i);
        if (!u || u->pos.x < 0 || u->IsAboard() || !wanted(*u)) continue;
        *sx = u->pos.x - g_map.m_scrollXPx + g_map.m_viewLeft;
        *sy = u->pos.y - g_map.m_scrollYPx + g_map.m_viewTop;
        if (*sx >= view.left + 24 && *sy >= view.top + 24 && *sx < view.right - 24 && *sy < view.bottom - 24)
            return true;
    }
    return false;
}

int UnitCount()
{
    int n = 0;
    for (int i = 1; i <= g_unitTable.GetHighestId(); ++i) n += g_unitTable.GetSlot(i) != nullptr;
    return n;
}

// One step of the road: once `ready` holds (and the screen has settled for
// `settleMs`), the screen is kept under `name` and `act` runs.
struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
    int settleMs = 400;
    bool mustChange = true;   // the screen differs from the last one kept
};

class Walk {
public:
    explicit Walk(fs::path shots) : m_shots(std::move(shots)), m_log(m_shots / "walk.log") {}

    void Add(Step s) { m_steps.push_back(std::move(s)); }
    bool Done() const { return m_next >= m_steps.size(); }
    const std::vector<std::string>& Seen() const { return m_seen; }
    int EventsAnswered() const { return m_events; }
    std::string Current() const { return Done() ? "the end" : m_steps[m_next].name; }
    void Log(const std::string& line) { m_log << line << std::endl; }

    // One look at the game; true while the walk goes on.
    bool Pump(XInput& in)
    {
        for (; m_boxes < plat::MessageBoxLog().size(); ++m_boxes)
            Log("message box at " + Current() + ": " + plat::MessageBoxLog()[m_boxes]);
        if (SkipMovie(in)) return true;
        if (AnswerEvent(in)) return true;
        if (Done()) return false;
        Step& s = m_steps[m_next];
        if (!s.ready()) {
            m_settled = Clock::now();
            return true;
        }
        if (Clock::now() - m_settled < std::chrono::milliseconds(s.settleMs)) return true;
        Keep(s.name, s.mustChange);
        Log("step " + s.name);
        if (s.act) s.act();
        ++m_next;
        m_settled = Clock::now();
        return true;
    }

    // The picture on the screen now, kept under the name, checked to be
    // neither blank nor the same as the one kept before.
    void Keep(const std::string& name, bool mustChange)
    {
        m_seen.push_back(name);
        if (ui::Dialog::Active()) ui::RepaintStack(true);
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!plat::Display::Current() || !plat::Display::Current()->CaptureFrame(&pixels, &w, &h) || pixels.empty()) {
            ADD_FAILURE() << name << ": no picture could be taken";
            return;
        }
        std::map<uint32_t, int> colours;
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t p : pixels) {
            hash = (hash ^ (p & 0xFFFFFF)) * 1099511628211ull;
            if (colours.size() < 64) ++colours[p & 0xFFFFFF];
        }
        if (colours.size() < 2) ADD_FAILURE() << name << ": the screen is blank";
        if (mustChange && hash == m_lastHash) ADD_FAILURE() << name << ": the screen did not change";
        m_lastHash = hash;
        if (plat::Surface* s = ui::ScreenSurface())
            plat::SaveSurfacePng(*s, (m_shots / (Number(m_seen.size()) + "-" + name + ".png")).string());
    }

private:
    static std::string Number(size_t n) { return (n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n); }

    // A movie is skipped by a click once it has shown its first second
    // (the logos fade in from black).
    bool SkipMovie(XInput& in)
    {
        return ::SkipMovie(
            ui::Dialog::Active(), &m_skippedDevice, 15,
            [this](const std::string& name) {
                Keep(name, true);
                Log("movie " + name);
            },
            [&in] { in.Click(320, 240); });
    }

    // The campaign's step brings its news whenever the dice say so: each
    // event is kept and accepted (or, when it offers nothing, closed).
    bool AnswerEvent(XInput& in)
    {
        auto* event = Opened<CCampaignEventDialog>();
        if (!event) {
            m_answered = nullptr;
            return false;
        }
        if (event == m_answered) return true;
        Keep("event", true);
        Log("event at " + Current());
        ui::Window* accept = event->Item(kEvAccept);
        in.ClickControl(event, accept && accept->IsVisible() ? kEvAccept : kEvExit);
        m_answered = event;
        ++m_events;
        return true;
    }

    fs::path m_shots;
    std::ofstream m_log;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::vector<std::string> m_seen;
    uint64_t m_lastHash = 0;
    int m_skippedDevice = -1;
    size_t m_boxes = 0;   // message boxes logged so far
    const ui::Dialog* m_answered = nullptr;   // the event dialog answered last
    int m_events = 0;                         // event dialogs answered
    Clock::time_point m_settled = Clock::now();
};

TEST(Walk, EveryScreenAsAPlayerWalksIt) {
    if (!fs::exists(std::string(GRIMVAST_DATA_DIR) + "/Maps") || fs::is_empty(std::string(GRIMVAST_DATA_DIR) + "/Maps"))
        GTEST_SKIP() << "the data set has no battlefields";
    XServer xserver;
    if (const std::string why = PrepareGameWindowTest(xserver, true); !why.empty()) GTEST_SKIP() << why;
    XInput in;
    if (std::string why; !in.Open(&why)) GTEST_SKIP() << why;
    // The walk saves designs, battles and settings: on a copy of the data
    // set, beside which the game runs as if installed there.
    TempDir install;
    const fs::path data = fs::path(install.path()) / "data";
    fs::copy(GRIMVAST_DATA_DIR, data, fs::copy_options::recursive);
    GameWindowScope scope(data.string());
    // The clips play as in the game, which installs its movie reader.
    ui::SetMovieOpener(ui::OpenAviClip);
    RegisterCampaignMapScreen();
    RegisterCampaignScreens();
    const fs::path shots = fs::path(GRIMVAST_BINARY_DIR) / "artefacts" / "walk";
    fs::remove_all(shots);
    fs::create_directories(shots);

    // Text whose box leaves its control, by screen and text.
    std::set<std::string> overflows;
    Walk walk(shots);
    plat::SetTextOverflowObserver([&](std::string_view text, const plat::Rect& box, const plat::Rect& bounds) {
        if (box.left >= bounds.left && box.right <= bounds.right) return;  // rows cut by a list's bottom
        overflows.insert(walk.Current() + ": \"" + std::string(text) + "\" " + std::to_string(box.Width()) +
                         " wide in " + std::to_string(bounds.Width()));
    });

    int fastScreens = -1;
    int32_t creditsBefore = 0;
    MapPoint from{};
    std::string vehicleDesign, warriorDesign;
    // When a list or the palette was last paged (pages come at most every
    // 300 ms) and how often the buy list was.
    auto scrolled = Clock::now();
    int pagesDown = 0;
    int orderedId = 0, orderedX = 0, orderedY = 0;
    // The battles' clocks stand still but where the walk lets them run (see
    // BattleClockGate): no computer side moves while the walk looks at its
    // screens, however slowly the machine runs them.
    BattleClockGate battleClock;
    // The steps run later: everything they share lives as long as the test.
    // A press of a shown panel button.
    auto press = [&](int index) {
        return [&in, index] {
            int x = 0, y = 0;
            ASSERT_TRUE(PanelButton(index, &x, &y)) << "panel button " << index << " is not shown";
            in.Click(x, y);
        };
    };
    // The quit button pressed: the battle ends through its clock, which runs
    // until the battle is over.
    auto quit = [&] {
        return [&, pressQuit = press(kBtnQuit)] {
            pressQuit();
            battleClock.RunUntil([] { return g_appState != kStateBattle; });
        };
    };
    // A battle begun: its options page, its quit button, and, when quitting
    // leads there, the result screen clicked away.
    auto quitBattle = [&](const std::string& name, bool result) {
        walk.Add({name, [] { int x, y; return InBattle() && PanelButton(kBtnOptions, &x, &y); }, press(kBtnOptions),
                  2000});
        walk.Add({name + "-options", [] { int x, y; return InBattle() && PanelButton(kBtnQuit, &x, &y); }, quit(),
                  300, false});
        if (result)
            walk.Add({name + "-result", [] { return !ui::Dialog::Active() && g_appState == kStateResult; },
                      [&] { in.Click(320, 240); }, 4000});
    };
    // The menu's own buttons.
    auto menu = [&](int id) { return [&in, id] { in.ClickControl(ui::Dialog::Active(), id); }; };
    // The booster pack of the data set: the command line names its folder, so
    // the booster screen comes before the main menu.
    walk.Add({"booster", [] { return Opened<CBoosterDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kBoosterInstall); }, 600});
    walk.Add({"booster-installed",
              [] {
                  auto* d = Top<CBoosterDialog>();
                  auto* list = d ? dynamic_cast<ui::ListBoxControl*>(d->Item(kBoosterList)) : nullptr;
                  return list && list->Count() > 1;
              },
              [&] { in.ClickControl(ui::Dialog::Active(), kBoosterConfirm); }, 5000});
    walk.Add({"menu", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuCallsign), 600});
    walk.Add({"callsign", [] { return Opened<CCallsignDialog>() != nullptr; },
              [&] {
                  in.ClickControl(ui::Dialog::Active(), kCsCombo);
                  in.Type(kCallsign);
              }});
    walk.Add({"callsign-typed", [] { return Top<CCallsignDialog>() && g_callsign == kCallsign; },
              [&] { in.ClickControl(ui::Dialog::Active(), kCsConfirm); }});
    walk.Add({"menu-ranking", [] { return Opened<CMainMenuDialog>() != nullptr; },
              [&] {
                  // The player record keeps the first 16 characters of the callsign.
                  EXPECT_EQ(GetPlayer(g_localPlayer).GetName(), std::string(kCallsign).substr(0, 16));
                  in.ClickControl(ui::Dialog::Active(), kMenuRanking);
              }});
    walk.Add({"rankings", [] { return Opened<CRankingDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kRkConfirm); }});
    walk.Add({"menu-options", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuOptions)});
    walk.Add({"options", [] { return Opened<COptionsDialog>() != nullptr; },
              [&] {
                  fastScreens = g_options.m_fastUI;
                  in.ClickControl(ui::Dialog::Active(), kOptFastUI);
              }});
    walk.Add({"options-fast", [&] { return Top<COptionsDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kOptConfirm); }});
    walk.Add({"menu-fast", [] { return Opened<CMainMenuDialog>() != nullptr; },
              [&, menu] {
                  EXPECT_NE(g_options.m_fastUI, fastScreens) << "the fast screens option did not change";
                  menu(kMenuOptions)();
              }});
    walk.Add({"options-again", [] { return Opened<COptionsDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kOptFastUI); }});
    walk.Add({"options-slow", [&] { return Top<COptionsDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kOptConfirm); }});
    walk.Add({"menu-vehicle", [] { return Opened<CMainMenuDialog>() != nullptr; },
              [&, menu] {
                  EXPECT_EQ(g_options.m_fastUI, fastScreens) << "the fast screens option did not go back";
                  menu(kMenuVehicle)();
              }});
    // A design of two modules, the first offered of each class, saved
    // under the name the screen proposes; in the warrior screen one kind.
    for (const DesignKind kind : {DesignKind::Vehicle, DesignKind::Warrior}) {
        const std::string what = kind == DesignKind::Vehicle ? "vehicle" : "warrior";
        auto screen = [kind]() -> CDesignDialog* {
            auto* d = Opened<CDesignDialog>();
            if (!d || (kind == DesignKind::Vehicle) != (dynamic_cast<CVehicleDesignDialog*>(d) != nullptr))
                return nullptr;
            return d;
        };
        walk.Add({what + "-design", [screen] { return screen() != nullptr; },
                  [&] { in.ClickRow(ui::Dialog::Active(), kDsAvailable, 0); }, 800});
        walk.Add({what + "-module", [screen] { return screen() != nullptr; },
                  [&] { in.ClickControl(ui::Dialog::Active(), kDsAdd); }, 300, false});
        if (kind == DesignKind::Vehicle) {
            walk.Add({what + "-chassis", [screen] { return screen() && screen()->Item(kDsFirstModule)->Text() != ""; },
                      [&] { in.ClickRow(ui::Dialog::Active(), kDsAvailable, 0); }, 500});
            walk.Add({what + "-second", [screen] { return screen() != nullptr; },
                      [&] { in.ClickControl(ui::Dialog::Active(), kDsAdd); }, 300, false});
        }
        walk.Add({what + "-complete", [screen] { return screen() && screen()->Item(kDsSave)->IsVisible(); },
                  [&, kind] {
                      (kind == DesignKind::Vehicle ? vehicleDesign : warriorDesign) =
                          ui::Dialog::Active()->Item(kDsDesignCombo)->Text();
                      in.ClickControl(ui::Dialog::Active(), kDsSave);
                  },
                  500});
        walk.Add({what + "-saved", [screen] { return screen() && !screen()->Item(kDsSave)->IsVisible(); },
                  [&, kind] {
                      const std::string& name = kind == DesignKind::Vehicle ? vehicleDesign : warriorDesign;
                      const std::vector<std::string> files = DesignFileNames(kind);
                      EXPECT_NE(std::find(files.begin(), files.end(), name), files.end())
                          << "the design " << name << " was not saved";
                      in.ClickControl(ui::Dialog::Active(), kDsAbort);
                  },
                  500});
        if (kind == DesignKind::Vehicle)
            walk.Add({"menu-warrior", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuWarrior)});
    }
    // Hosting: a battle offered on this machine, its waiting room, given up;
    // then the join screen.
    walk.Add({"menu-host", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuHost)});
    walk.Add({"host", [] { return Opened<CHostBattleDialog>() != nullptr; },
              [&] { in.ClickRow(ui::Dialog::Active(), kHsBattlefieldList, 0); }, 600});
    walk.Add({"host-battlefield", [] { return Top<CHostBattleDialog>() != nullptr; },
              [&] { in.ClickRow(ui::Dialog::Active(), kHsTribeList, 0); }, 400, false});
    walk.Add({"host-tribe",
              [] { return Top<CHostBattleDialog>() && Top<CHostBattleDialog>()->Item(kHsConfirm)->IsVisible(); },
              [&] { in.ClickControl(ui::Dialog::Active(), kHsConfirm); }, 400, false});
    walk.Add({"waiting-room", [] { return Top<CStartBattleDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kStAbort); }, 1500});
    walk.Add({"menu-join", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuJoin)});
    walk.Add({"join", [] { return Opened<CJoinBattleDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kJnAbort); }, 1500});
    // The editor: a battlefield from the generator, painted with a brush and a
    // Shift line, a stamp and an item set, a unit bought for each of two
    // players, saved under a name, left, and then played.
    auto edPress = [&](int index) {
        return [&in, index] {
            int x = 0, y = 0;
            ASSERT_TRUE(EditorButton(index, &x, &y)) << "editor button " << index << " is not shown";
            in.Click(x, y);
        };
    };
    auto isTerrain = [](int id) { return id >= kBrushFirstTerrain && id < kBrushFirstStamp; };
    auto isStamp = [](int id) { return id >= kBrushFirstStamp && id <= kBrushLastStamp; };
    auto isItem = [](int id) { return id > 0 && id < kBrushFirstTerrain; };
    // Pages the palette down until an entry of the kind is in view.
    auto paletteShows = [&](std::function<bool(int)> kind) {
        return [&, kind] {
            int x = 0, y = 0;
            if (!InEditor() || g_mapEditor.Mode() != kEdTerrainPanel) return false;
            if (PaletteEntry(kind, &x, &y)) return true;
            if (Clock::now() - scrolled > std::chrono::milliseconds(300) && EditorButton(kEdPaletteDown, &x, &y)) {
                in.Click(x, y);
                scrolled = Clock::now();
            }
            return false;
        };
    };
    auto clickPalette = [&](std::function<bool(int)> kind) {
        return [&, kind] {
            int x = 0, y = 0;
            ASSERT_TRUE(PaletteEntry(kind, &x, &y));
            in.Click(x, y);
        };
    };
    auto chosen = [](std::function<bool(int)> kind) {
        return [kind] { return InEditor() && kind(g_mapEditor.SelectedBrush()); };
    };
    walk.Add({"menu-editor", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuBattlefield)});
    walk.Add({"new-battlefield", [] { return Top<CNewBattlefieldDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), ui::IDOK); }, 600});
    walk.Add({"scenario", [] { return Top<CScenarioDialog>() != nullptr; },
              [&] {
                  in.ClickControl(ui::Dialog::Active(), kScAuthor);
                  in.Type(", walked by The Long Distance Walker");
              }});
    walk.Add({"scenario-author", [] { return Top<CScenarioDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kScConfirm); }});
    walk.Add({"editor", [] { return InEditor(); }, edPress(kEdTerrain), 1000});
    walk.Add({"terrain-panel", paletteShows(isTerrain), clickPalette(isTerrain)});
    walk.Add({"brush", chosen(isTerrain), [&] { in.Click(200, 120); }, 400, false});
    walk.Add({"painted", [] { return InEditor() && g_editorChanged; },
              [&] {
                  in.KeyDown("Shift_L");
                  in.Drag(120, 250, 380, 262);
                  in.KeyUp("Shift_L");
              }});
    walk.Add({"shift-line", paletteShows(isStamp), clickPalette(isStamp), 600});
    walk.Add({"stamp-chosen", chosen(isStamp), [&] { in.Click(440, 200); }, 400, false});
    walk.Add({"stamp", paletteShows(isItem), clickPalette(isItem), 600});
    walk.Add({"item-chosen", chosen(isItem),
              [&] {
                  in.Click(520, 300);
                  in.Click(540, 300);
              },
              400, false});
    walk.Add({"items", [] { return InEditor(); }, edPress(kEdUnit), 600});
    int unitsBefore = 0;
    walk.Add({"unit-panel",
              [] {
                  int x, y;
                  return InEditor() && g_mapEditor.Mode() == kEdUnitPanel && PanelButton(kEdListFirst, &x, &y);
              },
              [&] {
                  unitsBefore = UnitCount();
                  press(kEdListFirst)();
              }});
    int firstPlayer = 0;
    walk.Add({"bought-for-one", [&] { return InEditor() && UnitCount() > unitsBefore; },
              [&] {
                  firstPlayer = g_localPlayer;
                  int x = 0, y = 0;
                  ASSERT_TRUE(UnitInView([&](const CUnit& u) { return u.player_id != firstPlayer && u.player_id != 0; },
                                         &x, &y))
                      << "no unit of another player in view";
                  in.Click(x, y);
              },
              600});
    walk.Add({"other-player", [&] { return InEditor() && g_localPlayer != firstPlayer; },
              [&] {
                  unitsBefore = UnitCount();
                  press(kEdListFirst)();
              }});
    walk.Add({"bought-for-two", [&] { return InEditor() && UnitCount() > unitsBefore; }, edPress(kEdMenu), 600});
    walk.Add({"main-panel", [] { return InEditor() && g_mapEditor.Mode() == kEdMainPanel; }, edPress(kEdSave)});
    walk.Add({"save-picker", [] { return Top<CBattlefieldFileDialog>() != nullptr; },
              [&] {
                  in.ClickControl(ui::Dialog::Active(), kBfName);
                  in.Key("End");
                  for (int i = 0; i < 40; ++i) in.Key("BackSpace");
                  in.Type("Walkers Rest");
              }});
    walk.Add({"save-named", [] { return Top<CBattlefieldFileDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kBfConfirm); }, 400, false});
    walk.Add({"editor-saved", [] { return InEditor() && !g_editorChanged; }, edPress(kEdExit), 600});
    // The single-player list shows the new battlefield once scrolled to it.
    auto listShows = [&](int listId, std::string text) {
        return [&, listId, text] {
            ui::Dialog* d = ui::Dialog::Active();
            auto* list = d ? dynamic_cast<ui::ListBoxControl*>(d->Item(listId)) : nullptr;
            if (!list || !list->IsVisible()) return false;
            const int index = list->FindStringExact(text);
            if (index < 0) return false;
            const plat::Rect r = list->WindowRect();
            if (index >= list->TopIndex() && (index - list->TopIndex() + 1) * list->ItemHeight() <= r.Height())
                return true;
            if (Clock::now() - scrolled > std::chrono::milliseconds(300)) {
                in.Click(r.right - 6, r.bottom - 6);  // the scroll bar's down arrow
                scrolled = Clock::now();
            }
            return false;
        };
    };
    auto clickListText = [&](int listId, std::string text) {
        return [&, listId, text] {
            auto* list = dynamic_cast<ui::ListBoxControl*>(ui::Dialog::Active()->Item(listId));
            in.ClickRow(ui::Dialog::Active(), listId, list->FindStringExact(text) - list->TopIndex());
        };
    };
    walk.Add({"menu-editor-single", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuSinglePlayer)});
    walk.Add({"single-player-editor",
              [&, shows = listShows(kSpBattlefieldList, "Walkers Rest")] {
                  return Opened<CSinglePlayerDialog>() && shows();
              },
              clickListText(kSpBattlefieldList, "Walkers Rest")});
    walk.Add({"editor-battlefield-chosen",
              [] { return Top<CSinglePlayerDialog>() && Top<CSinglePlayerDialog>()->Item(kSpTribeList)->IsVisible(); },
              [&] { in.ClickRow(ui::Dialog::Active(), kSpTribeList, 0); }});
    walk.Add({"editor-tribe-chosen",
              [] { return Top<CSinglePlayerDialog>() && Top<CSinglePlayerDialog>()->Item(kSpConfirm)->IsVisible(); },
              [&] { in.ClickControl(ui::Dialog::Active(), kSpConfirm); }});
    walk.Add({"editor-briefing", [] { return Top<CBriefingDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kBriefingContinue); }, 600});
    quitBattle("editor-battle", true);
    walk.Add({"menu-single", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuSinglePlayer)});
    walk.Add({"single-player", [] { return Opened<CSinglePlayerDialog>() != nullptr; },
              [&] { in.ClickRow(ui::Dialog::Active(), kSpBattlefieldList, 0); }});
    walk.Add({"battlefield-chosen",
              [] { return Top<CSinglePlayerDialog>() && Top<CSinglePlayerDialog>()->Item(kSpTribeList)->IsVisible(); },
              [&] { in.ClickRow(ui::Dialog::Active(), kSpTribeList, 0); }});
    walk.Add({"tribe-chosen",
              [] { return Top<CSinglePlayerDialog>() && Top<CSinglePlayerDialog>()->Item(kSpConfirm)->IsVisible(); },
              [&] { in.ClickControl(ui::Dialog::Active(), kSpConfirm); }});
    walk.Add({"briefing", [] { return Top<CBriefingDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kBriefingContinue); }, 600});
    walk.Add({"battle",
              [&] {
                  int ux = 0, uy = 0, tx = 0, ty = 0, id = 0;
                  return InBattle() && WarriorToOrder(&ux, &uy, &tx, &ty, &id);
              },
              [&] {
                  int ux = 0, uy = 0, tx = 0, ty = 0;
                  WarriorToOrder(&ux, &uy, &tx, &ty, &orderedId);
                  orderedX = tx, orderedY = ty;
                  walk.Log("select " + std::to_string(orderedId) + " at " + std::to_string(ux) + "," +
                           std::to_string(uy));
                  in.Click(ux, uy);
              },
              1500});
    walk.Add({"selected",
              [&] {
                  CUnit* u = g_unitTable.GetSlot(orderedId);
                  return InBattle() && u && u->IsSelected();
              },
              [&] {
                  walk.Log("send to " + std::to_string(orderedX) + "," + std::to_string(orderedY));
                  in.Click(orderedX, orderedY);
                  // The battle runs until the order has walked the warrior off.
                  from = g_unitTable.GetSlot(orderedId)->pos;
                  battleClock.RunUntil([&] {
                      const CUnit* u = g_unitTable.GetSlot(orderedId);
                      return !u || u->pos.x != from.x || u->pos.y != from.y;
                  });
              },
              300, false});
    walk.Add({"ordered",
              [&] {
                  CUnit* u = g_unitTable.GetSlot(orderedId);
                  if (!u) return false;
                  return InBattle() && (u->pos.x != from.x || u->pos.y != from.y);
              },
              [&] {
                  int x = 0, y = 0;
                  ASSERT_TRUE(PanelButton(kBtnBuild, &x, &y));
                  creditsBefore = GetPlayer(g_localPlayer).credits;
                  in.Click(x, y);
              },
              1000});
    // The vehicle designed above, on its line of the buy list (paged
    // down with the list's arrow until it shows).
    auto designLine = [&]() -> int {
        for (int b = kBtnBuyFirst; b <= kBtnBuyLast; ++b) {
            const CTextButton& line = g_mainView->Services().Button(b);
            const size_t n = vehicleDesign.size();
            if (line.visible && line.caption.rfind(vehicleDesign, 0) == 0 &&
                (line.caption.size() == n || line.caption[n] == '\t' || line.caption[n] == ' '))
                return b;
        }
        return -1;
    };
    walk.Add({"buy-page",
              [&] {
                  int x = 0, y = 0;
                  if (!InBattle() || !PanelButton(kBtnBuyFirst, &x, &y)) return false;
                  if (designLine() >= 0) return true;
                  if (pagesDown < 30 && Clock::now() - scrolled > std::chrono::milliseconds(400) &&
                      PanelButton(kBtnListDown, &x, &y)) {
                      in.Click(x, y);
                      ++pagesDown;
                      scrolled = Clock::now();
                  }
                  return false;
              },
              [&] {
                  int x = 0, y = 0;
                  PanelButton(designLine(), &x, &y);
                  in.Click(x, y);
              },
              500});
    walk.Add({"bought", [&] { return InBattle() && GetPlayer(g_localPlayer).credits < creditsBefore; },
              [&] {
                  int x = 0, y = 0;
                  ASSERT_TRUE(PanelButton(kBtnBuyBack, &x, &y));
                  in.Click(x, y);
              },
              500});
    walk.Add({"back-to-main",
              [] {
                  int x, y;
                  return InBattle() && PanelButton(kBtnOptions, &x, &y);
              },
              press(kBtnOptions), 300, false});
    walk.Add({"options-page",
              [] {
                  int x, y;
                  return InBattle() && PanelButton(kBtnSave, &x, &y);
              },
              press(kBtnSave)});
    walk.Add({"save", [] { return Opened<CSaveGameDialog>() != nullptr; },
              [&] {
                  in.ClickControl(ui::Dialog::Active(), kSaveName);
                  in.Key("End");
                  for (int i = 0; i < 40; ++i) in.Key("BackSpace");
                  in.Type("Walk");
              }});
    walk.Add({"save-named", [] { return Top<CSaveGameDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kSaveButton); }, 500, false});
    walk.Add({"saved",
              [] {
                  int x, y;
                  return InBattle() && PanelButton(kBtnLoad, &x, &y);
              },
              press(kBtnLoad), 500, false});
    walk.Add({"load", [] { return Opened<CLoadGameDialog>() != nullptr; },
              [&] { in.ClickRow(ui::Dialog::Active(), kLoadList, 0); }});
    walk.Add({"load-chosen", [] { return Top<CLoadGameDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kLoadButton); }, 400, false});
    walk.Add({"loaded",
              [] {
                  int x, y;
                  return InBattle() && PanelButton(kBtnOptions, &x, &y);
              },
              press(kBtnOptions), 800});
    walk.Add({"quit",
              [] {
                  int x, y;
                  return InBattle() && PanelButton(kBtnQuit, &x, &y);
              },
              quit(), 300, false});
    walk.Add({"result", [] { return !ui::Dialog::Active() && g_appState == kStateResult; }, [&] { in.Click(320, 240); },
              4000});
    // The campaign: a new one set up, a zone of the local side chosen, the
    // technology shop, a save and its load from the options page, a battle in
    // the zone and back to the map, and quitting with the save question.
    auto campPress = [&](int index) {
        return [&in, index] {
            int x = 0, y = 0;
            ASSERT_TRUE(CampaignButton(index, &x, &y)) << "campaign button " << index << " is not shown";
            in.Click(x, y);
        };
    };
    auto campButton = [](int index) {
        return [index] {
            int x, y;
            return OnCampaignMap() && CampaignButton(index, &x, &y);
        };
    };
    // The campaign's step comes only when the walk lets it (see
    // CampaignStepGate): how long the walk takes decides nothing.
    CampaignStepGate campaignSteps;
    walk.Add({"menu-campaign", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuCampaign), 600});
    walk.Add({"campaign-setup", [] { return Opened<CCampaignDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kSetupNewCampaign); }, 600});
    walk.Add({"campaign-new",
              [] { return Top<CCampaignDialog>() && Top<CCampaignDialog>()->Item(kSetupTribeList)->IsVisible(); },
              [&] { in.ClickRow(ui::Dialog::Active(), kSetupTribeList, 0); }});
    walk.Add({"campaign-tribe",
              [] { return Top<CCampaignDialog>() && Top<CCampaignDialog>()->Item(kSetupConfirm)->IsVisible(); },
              [&] { in.ClickControl(ui::Dialog::Active(), kSetupConfirm); }});
    walk.Add({"campaign-map", [] { return OnCampaignMap(); },
              [&] {
                  // A zone of the local side, clicked in its upper left part:
                  // the panel covers the map's bottom, and the middle of an
                  // edge is an arrow into the neighbour.
                  for (int z = 0; z < g_campaign.zoneCount; ++z) {
                      if (g_campaign.zones[z].owner != g_campaign.localSide) continue;
                      const campmap::ScreenRect r = campmap::ZoneRect(g_campaign, z, g_map.m_scrollX, g_map.m_scrollY);
                      in.Click(r.left + 24, std::max(r.top, 0) + 12);
                      return;
                  }
                  ADD_FAILURE() << "the local side holds no zone";
              },
              1500});
    walk.Add({"campaign-zone",
              [] {
                  int x, y;
                  return OnCampaignMap() && g_campaign.currentZone >= 0 &&
                         g_campaign.zones[g_campaign.currentZone].owner == g_campaign.localSide &&
                         CampaignButton(campmap::kBtnBuyTech, &x, &y);
              },
              campPress(campmap::kBtnBuyTech), 600});
    walk.Add({"shop", [] { return Opened<CBuyTechDialog>() != nullptr; },
              [&] { in.ClickRow(ui::Dialog::Active(), kTsList, 0); }, 1500});
    walk.Add({"shop-chosen", [] { return Top<CBuyTechDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kTsBuy); }, 600});
    walk.Add({"shop-bought", [] { return Top<CBuyTechDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kTsExit); }, 600, false});
    // News for the zone, called up with the keys the testers use; the
    // campaign's next step brings its dialog, which the walk answers.
    walk.Add({"campaign-after-shop", campButton(campmap::kBtnOptions),
              [&] {
                  in.KeyDown("Control_L");
                  in.KeyDown("Shift_L");
                  in.Key("e");
                  in.KeyUp("Shift_L");
                  in.KeyUp("Control_L");
              },
              800});
    // The news called up, the campaign's step is let come.
    walk.Add({"campaign-news-called", [] { return g_campaign.pendingEvent >= 0; }, [&] { campaignSteps.LetOneStep(); },
              0, false});
    walk.Add({"campaign-news",
              [&walk, campButton] { return walk.EventsAnswered() > 0 && campButton(campmap::kBtnOptions)(); },
              campPress(campmap::kBtnOptions), 800, false});
    walk.Add({"campaign-options", campButton(campmap::kBtnSave), campPress(campmap::kBtnSave), 600});
    walk.Add({"campaign-save", [] { return Top<CSaveCampaignDialog>() != nullptr; },
              [&] {
                  in.ClickControl(ui::Dialog::Active(), kCampSaveName);
                  in.Key("End");
                  for (int i = 0; i < 40; ++i) in.Key("BackSpace");
                  in.Type("Walk");
              }});
    walk.Add({"campaign-save-named", [] { return Top<CSaveCampaignDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kCampSaveSave); }, 400, false});
    walk.Add({"campaign-saved", campButton(campmap::kBtnLoad), campPress(campmap::kBtnLoad), 800, false});
    walk.Add({"campaign-load", [] { return Top<CLoadCampaignDialog>() != nullptr; },
              [&] { in.ClickRow(ui::Dialog::Active(), kLcList, 0); }});
    walk.Add({"campaign-load-chosen", [] { return Top<CLoadCampaignDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kLcLoad); }, 400, false});
    walk.Add({"campaign-loaded", campButton(campmap::kBtnMain), campPress(campmap::kBtnMain), 800, false});
    walk.Add({"campaign-main", campButton(campmap::kBtnEnterZone), campPress(campmap::kBtnEnterZone), 600});
    // A battle in the local side's own zone: quitting it leaves at once, and
    // the zone stays the side's.
    quitBattle("zone-battle", false);
    // An attack on a neighbour through the arrow of the current zone, given up
    // in its battle: the question, the result, and back to the map.
    walk.Add({"campaign-attack",
              [campButton] { return campButton(campmap::kBtnOptions)() && AttackArrow(nullptr, nullptr); },
              [&] {
                  int x = 0, y = 0;
                  ASSERT_TRUE(AttackArrow(&x, &y));
                  in.Click(x, y);
              },
              1500});
    quitBattle("attack-battle", true);
    walk.Add({"campaign-after-battle", campButton(campmap::kBtnOptions), campPress(campmap::kBtnOptions), 1500});
    // Quitting asks "Save campaign?"; the answer without a player is yes, and
    // the save pop-up follows.
    walk.Add({"campaign-quit", campButton(campmap::kBtnQuit), campPress(campmap::kBtnQuit), 600});
    walk.Add({"campaign-quit-save", [] { return Top<CSaveCampaignDialog>() != nullptr; },
              [&] { in.ClickControl(ui::Dialog::Active(), kCampSaveSave); }, 600});

    walk.Add({"menu-exit", [] { return Opened<CMainMenuDialog>() != nullptr; }, menu(kMenuExit), 600});

    {
        CGameApp app;
        app.SetProgramDir(install.path());
        ASSERT_TRUE(app.InitInstance({"--booster=" + (data / "Booster").string()}));
        RunGameWindow(app, std::chrono::seconds(600), [&] {
            campaignSteps.Pass();
            battleClock.Pass();
            walk.Pump(in);
        }, [&] {
            ui::Dialog* d = ui::Dialog::Active();
            return "the walk stopped before " + walk.Current() + " in state " + std::to_string(g_appState) + " under " +
                   (d ? d->Template().caption : std::string("no dialog"));
        });
    }
    plat::SetTextOverflowObserver(nullptr);
    // The questions of the road: quitting the editor's battle, the single
    // battle and the attack, and the save question on leaving the campaign.
    const std::vector<std::string> expected = {"Quit game?", "Quit game?", "Quit game?", "Save campaign?"};
    EXPECT_EQ(plat::MessageBoxLog(), expected) << "the message boxes of the walk";
    for (const std::string& o : overflows) {
        walk.Log("text outside its control: " + o);
        ADD_FAILURE() << "text outside its control: " << o;
    }
    EXPECT_TRUE(walk.Done()) << "the walk ended before " << walk.Current();
    const std::vector<std::string>& seen = walk.Seen();
    EXPECT_TRUE(!seen.empty() && seen.back() == "Credits.AVI") << "the game did not leave through the credits";
}

}  // namespace
