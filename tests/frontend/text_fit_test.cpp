// Every screen and every page of the battle's control panel keeps its text
// inside the control it belongs to: each text drawn is measured against
// its control's rectangle, with a long callsign, long battle texts and the
// longest names a buy list shows.
#include "setup_fixture.h"

#include <sstream>

#include "campaign/campaign_dialogs.h"
#include "frontend/editor_dialogs.h"
#include "platform/text.h"
#include "shell/control_panel.h"
#include "shell/game_view.h"
#include "shell/screens.h"

namespace {

// Listens for text drawn outside its control while screens, editor dialogs and panel pages are put
// up with long texts. The fixture installs an observer in the text code, which turns each overflow
// into a line headed by the current value of where; a test sets where before it draws, forces a
// full redraw and reports all lines at its end. One run thus lists every overflow, not just the
// first.
std::string Describe(std::string_view text, const plat::Rect& box, const plat::Rect& bounds)
{
    std::ostringstream out;
    out << '"' << text << "\" at (" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom
        << ") outside (" << bounds.left << "," << bounds.top << ")-(" << bounds.right << "," << bounds.bottom << ")";
    return out.str();
}

class TextFitTest : public SetupFixture {
protected:
    TextFitTest()
    {
        plat::SetTextOverflowObserver([this](std::string_view text, const plat::Rect& box, const plat::Rect& bounds) {
            overflows.push_back(where + ": " + Describe(text, box, bounds));
        });
    }
    // The observer holds a pointer to this fixture, so it must not stay installed after it.
    ~TextFitTest() override { plat::SetTextOverflowObserver(nullptr); }

    // A screen is up: a skinned one once its panels have all opened.
    static bool ScreenUp()
    {
        ui::Dialog* active = ui::Dialog::Active();
        auto* skinned = dynamic_cast<CSkinDialog*>(active);
        // A dialog without a skin has no panels to wait for and counts as up as soon as it is
        // active.
        return active && (!skinned || skinned->Skin().m_finished == 1);
    }

    std::string where;
    std::vector<std::string> overflows;
};

TEST_F(TextFitTest, EveryScreenKeepsItsTextInsideItsControls)
{
    g_callsign = "Wilhelmina Quartermaine";
    WriteBattlefield("Maps", "Long Texts.map", 2, [] {
        g_gameDoc.endText = "The northern alliance has taken every bridge of the valley";
        g_gameDoc.postText = "Hold the ford until the relief column arrives from the east.";
    }, "Hold the ford until the relief column arrives from the east, then push on to the old quarry.");
    g_options.m_fastUI = 1;
    RegisterCampaignScreens();
    int opened = 0;
    for (const std::string& name : Screens().Names()) {
        if (name == screen::kMovieDialog) continue;
        where = name;
        bool shown = false;
        UiDriver d;
        d.m_graceMs = 200;
        d.Until([] { return ScreenUp(); }, 20000, name)
            .Do([&] {
                shown = true;
                // Everything drawn once more, as the screen stands.
                ui::RepaintStack(true);
            })
            .Do([] {
                // Every open dialog is ended, not just the front one: a screen may have opened
                // another over itself, and Run returns only when the loops inside it have ended
                // too.
                for (ui::Dialog* open : ui::Dialog::Stack()) open->EndDialog(ui::IDCANCEL);
            });
        Screens().Run(name);
        opened += shown;
    }
    // Without a lower limit the test would pass with no overflows simply because no screen had
    // come up.
    EXPECT_GE(opened, 8);
    for (const std::string& o : overflows) ADD_FAILURE() << o;
}

// The editor's dialogs, which no screen of the registry opens, with the
// longest names the computer players are given.
TEST_F(TextFitTest, TheEditorsDialogsKeepTheirTextInsideTheirControls)
{
    // Measured in the game's own font.
    const std::string fontFile = std::string(GRIMVAST_DATA_DIR) + "/UI/Gamefont.ttf";
    if (plat::AddFontResource(fontFile) <= 0) GTEST_SKIP() << "no generated data";
    app.m_gameFont = plat::CreateFont(-14, 0, plat::FW_NORMAL, false, false, false, "Gamefont");
    EditorBattlefield(3);
    GetPlayer(2).SetName("Gaia's Children");
    GetPlayer(3).SetName("Sisters of Life");
    g_gameDoc.startingCredits = 250000;
    for (int p = 1; p <= 3; ++p) GetPlayer(p).credits = 250000;
    g_localPlayer = 2;
    CNewBattlefieldDialog fresh;
    CScenarioDialog scenario;
    CPlayersDialog players;
    CBattlefieldFileDialog picker(true, "Wilhelmina Quartermaine's Last Stand");
    // The list's type is spelled out because the four addresses have four different types, from
    // which none could be deduced.
    for (ui::Dialog* dialog : std::initializer_list<ui::Dialog*>{&fresh, &scenario, &players, &picker}) {
        where = "template " + std::to_string(dialog->Template().id);
        UiDriver d;
        d.Until([] { return ui::Dialog::Active() != nullptr; }, 2000, where)
            .Do([&] {
                // The field with the focus shows the part with its caret.
                dialog->SetFocus(nullptr);
                ui::RepaintStack(true);
            })
            .Do([&] { dialog->EndDialog(ui::IDCANCEL); });
        dialog->RunModal();
    }
    plat::DeleteFont(app.m_gameFont);
    // The application object keeps this pointer, so it is cleared once the font is deleted and
    // nothing can draw with it afterwards.
    app.m_gameFont = nullptr;
    for (const std::string& o : overflows) ADD_FAILURE() << o;
}

TEST_F(TextFitTest, EveryPanelPageKeepsItsTextInsideItsButtons)
{
    plat::Font* game = nullptr;
    const std::string fontFile = std::string(GRIMVAST_DATA_DIR) + "/UI/Gamefont.ttf";
    // Here a missing font file does not skip the test: game stays null and the buttons are drawn
    // with that, which is also why its deletion below is conditional.
    if (plat::AddFontResource(fontFile) > 0) game = plat::CreateFont(-14, 0, plat::FW_NORMAL, false, false, false, "Gamefont");
    plat::Font* small = plat::CreateFont(-10, 0, plat::FW_NORMAL, false, false, false, "Small Fonts");
    const TextButtonFonts fonts{game, small};

    plat::Surface* picture = nullptr;
    ASSERT_EQ(plat::Display::Current()->CreateSurface(640, 96, &picture), plat::DD_OK);
    CGameView view;
    CTextButton laidOut[kPanelButtonCount];
    InitPanelButtons(laidOut);
    // The standard layout is built in a local array and copied button by button into the view,
    // whose pages are then switched.
    for (int b = 0; b < kPanelButtonCount; ++b) view.Services().Button(b) = laidOut[b];
    const char* const longLines[] = {"Rally Pickup Shotgun Turret\t1250", "Enforcer Hover Tank Cannon Turret\t9875",
                                     "Spy Satellite Uplink\t5000", "Cultist Dune Buggy Missile Turret\t12340"};
    // Mode and page are tried in every combination, as what a page shows may depend on the kind of
    // battle.
    for (int mode : {kModeSingle, kModeCampaign, kModeHost}) {
        g_gameMode = mode;
        for (int page : {kPageMain, kPageBuild, kPageChat, kPageOptions, kPageReactions}) {
            view.ShowPanelPage(page);
            if (page == kPageBuild)
                for (int b = kPanelBtnBuyFirst; b <= kPanelBtnBuyLast; ++b)
                    view.Services().Button(b).caption = longLines[(b - kPanelBtnBuyFirst) % 4];
            where = "mode " + std::to_string(mode) + " page " + std::to_string(page);
            for (int b = 0; b < kPanelButtonCount; ++b) {
                const CTextButton& button = view.Services().Button(b);
                // Hidden buttons and those without width are passed over, since they put no text
                // on the page.
                if (!button.visible || button.right <= button.left) continue;
                for (int state : {CTextButton::kNormal, CTextButton::kPressed}) {
                    // A copy is drawn, so that the pressed state does not stay in the view's own
                    // button.
                    CTextButton drawn = button;
                    drawn.state = state;
                    drawn.Draw(picture, fonts);
                }
            }
        }
    }
    // The mode is global and the last one tried was the hosted game, so it is put back for the
    // tests that follow.
    g_gameMode = kModeSingle;
    plat::Display::Current()->ReleaseSurface(picture);
    plat::DeleteFont(small);
    if (game) plat::DeleteFont(game);
    for (const std::string& o : overflows) ADD_FAILURE() << o;
}

}  // namespace
