// The control panel on the headless display: its buttons, the opening art,
// the picture's failure, hover and preview, the score and time lines, the
// cell copy into the back buffer, and the message lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/palette.h"
#include "frame_fixture.h"
#include "shell/control_panel.h"
#include "shell/game_view.h"
#include "support/golden.h"
#include "units/unit.h"

namespace {

// A panel whose outside world is a table: page, players, preview designs.
struct FakePanelServices : ControlPanelServices {
    int page = kPageMain;
    int score = 42;
    int credits = 12345;
    int timeLeft = 754000;
    bool network = false;
    bool fastUI = false;
    std::vector<std::string> loads;
    std::vector<int> sounds;
    int minimaps = 0;
    int unitInfos = 0;

    int LocalPlayer() override { return 1; }
    int Score(int) override { return score; }
    int Credits(int) override { return credits; }
    int TimeLeft() override { return timeLeft; }
    bool NetworkGame() override { return network; }
    int ViewPage() override { return page; }
    bool FastUI() override { return fastUI; }
    void PlaySound(int id) override { sounds.push_back(id); }
    void ShowMainPage() override {}
    std::unique_ptr<CUnit> LoadPreviewUnit(const std::string& design) override
    {
        loads.push_back(design);
        return std::make_unique<CUnit>();
    }
    void DrawMinimap() override { ++minimaps; }
    void DrawUnitInfo(int) override { ++unitInfos; }
};

class ControlPanelTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        auto services = std::make_unique<FakePanelServices>();
        panelFake = services.get();
        frame->Panel().SetServices(std::move(services));
    }

    bool HaveArt() const { return std::filesystem::exists(std::string(GRIMVAST_DATA_DIR) + "/UI/pd64bna1.flc"); }

    // A running battle with the panel opened and its art played to the end.
    void OpenPanel()
    {
        fake->dataDir = GRIMVAST_DATA_DIR;
        StartBattle();
        frame->LoadPanel(1);
        for (int i = 0; i < 200 && frame->m_panelRedraw; ++i) frame->RedrawPanel();
    }

    FakePanelServices* panelFake = nullptr;
};

// ---------------------------------------------------------------- buttons

TEST(PanelButtons, ConstructionTable)
{
    CTextButton buttons[kPanelButtonCount];
    InitPanelButtons(buttons);
    struct Row {
        int index, left, top, right, bottom, style;
        uint32_t colour;
        const char* caption;
    };
    // Buttons that keep their place on every page; colours 0x00BBGGRR.
    const Row rows[] = {
        {0, 369, 45, 455, 63, 1, 0xC0FF0A, ">options"}, {1, 459, 45, 545, 63, 1, 0xC0FF0A, ">buy"},
        {19, 11, 54, 545, 82, 4, 0x00FF00, ""},          {20, 369, 45, 455, 63, 1, 0x00FFC0, "^vehicle"},
        {24, 339, 20, 365, 49, 1, 0x00FF00, "\xE1"},     {25, 339, 53, 365, 82, 1, 0x00FF00, "\xE0"},
        {26, 65, 25, 140, 45, 1, 0x00FF00, "^all"},      {27, 142, 25, 217, 45, 1, 0x00FF00, "^enemies"},
        {28, 219, 25, 294, 45, 1, 0x00FF00, "^allies"},  {29, 296, 25, 361, 45, 1, 0x00FF00, "@abort"},
        {30, 62, 23, 69, 41, 2, 0x00FF00, ""},           {40, 132, 23, 139, 41, 2, 0x00FF00, ""},
        {41, 62, 43, 69, 61, 2, 0x00FF00, ""},           {51, 132, 43, 139, 61, 2, 0x00FF00, ""},
        {52, 7, 17, 168, 29, 3, 0x00FF00, ""},           {53, 174, 17, 335, 29, 3, 0x00FF00, ""},
        {60, 7, 69, 168, 81, 3, 0x00FF00, ""},           {61, 174, 69, 335, 81, 3, 0x00FF00, ""},
        {15, 459, 45, 545, 63, 1, 0x00FF00, "@quit"},    {6, 278, 45, 364, 63, 1, 0x00FF00, "^patrol"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        const CTextButton& b = buttons[r.index];
        EXPECT_EQ(b.left, r.left);
        EXPECT_EQ(b.top, r.top);
        EXPECT_EQ(b.right, r.right);
        EXPECT_EQ(b.bottom, r.bottom);
        EXPECT_EQ(b.style, r.style);
        EXPECT_EQ(b.colour, r.colour);
        EXPECT_EQ(b.caption, r.caption);
    }
    for (int i = 0; i < kPanelButtonCount; ++i) EXPECT_EQ(buttons[i].visible, i == 0 || i == 1 || i == 3) << i;
}

// Every page the view shows, in every game mode: no two visible buttons
// overlap (neighbours may share an edge line), so each one can be clicked.
TEST_F(ControlPanelTest, NoPageShowsTwoButtonsOnTopOfEachOther)
{
    CGameView view;
    for (int mode : {kModeSingle, kModeCampaign, kModeHost}) {
        g_gameMode = mode;
        for (int page : {kPageMain, kPageBuild, kPageChat, kPageOptions, kPageReactions}) {
            view.ShowPanelPage(page);
            for (int a = 0; a < kPanelButtonCount; ++a)
                for (int b = a + 1; b < kPanelButtonCount; ++b) {
                    const CTextButton& p = frame->Panel().Button(a);
                    const CTextButton& q = frame->Panel().Button(b);
                    if (!p.visible || !q.visible || p.right <= p.left || q.right <= q.left) continue;
                    const bool overlap = p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom;
                    EXPECT_FALSE(overlap) << "mode " << mode << " page " << page << ": " << a << " and " << b;
                }
        }
    }
}

TEST(PanelLines, TimeLine)
{
    struct Case {
        int credits, timeLeft;
        const char* text;
    };
    const Case cases[] = {
        {12345, 754000, "credits: 001234 Time: 12:34"},
        {0, 0, "credits: 000000 Time: 00:00"},
        {90, -1, "credits: 000009 Time: 00:00"},
        {90, -600000, "credits: 000009 Time: 00:00"},
        {9999999, 99 * 60000 + 59999, "credits: 999999 Time: 99:59"},
        {5, 100 * 60000, "credits: 000000 Time: 99:00"},
        {5, 1800000 * 100, "credits: 000000 Time: 99:00"},
        {5, 999, "credits: 000000 Time: 00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(PanelTimeLine("credits", c.credits, c.timeLeft), c.text);
}

// ---------------------------------------------------------------- opening

TEST_F(ControlPanelTest, NothingOpensWithoutABattleOrWhileTheArtPlays)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    fake->dataDir = GRIMVAST_DATA_DIR;
    StartBattle();
    fake->named = false;
    frame->LoadPanel(1);
    EXPECT_EQ(frame->Panel().Picture(), nullptr);
    EXPECT_EQ(frame->m_panelRedraw, 0);

    fake->named = true;
    frame->LoadPanel(1);
    plat::Surface* picture = frame->Panel().Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(frame->m_panelRedraw, 1);
    EXPECT_EQ(frame->m_panelShown, 1);
    frame->LoadPanel(0);   // ignored: the opening still plays
    EXPECT_EQ(frame->Panel().Picture(), picture);
    EXPECT_EQ(frame->m_panelShown, 1);
}

// A battle left while the panel's closing art still plays (a click on the
// result screen at once, or a busy machine): the art is played out, so that
// the next screen (the campaign map) opens its panel.
TEST_F(ControlPanelTest, LeavingTheBattlePlaysOutTheClosingArtAndTheNextPanelOpens)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    OpenPanel();
    frame->LoadPanel(0);
    frame->RedrawPanel();
    ASSERT_EQ(frame->m_panelRedraw, 1);
    frame->LeaveBattle();
    EXPECT_EQ(frame->m_panelRedraw, 0);
    EXPECT_EQ(frame->m_panelShown, 0);
    frame->LoadPanel(1);
    EXPECT_EQ(frame->m_panelShown, 1);
    EXPECT_EQ(frame->m_panelRedraw, 1);
}

TEST_F(ControlPanelTest, APictureThatCannotBeMadeLeavesNoPanelAndNothingToRedraw)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    fake->dataDir = GRIMVAST_DATA_DIR;
    // Only the screen's surfaces may be made.
    frame->m_displayOptions.surfaceCreated = [](plat::Surface* s) {
        return s->Height() == 480 ? plat::DD_OK : plat::DDERR_OUTOFMEMORY;
    };
    StartBattle();
    frame->LoadPanel(1);
    EXPECT_EQ(frame->Panel().Picture(), nullptr);
    EXPECT_EQ(frame->m_panelRedraw, 0);
    EXPECT_EQ(frame->m_panelShown, 0);
    // The renderer, the refresh and the copy have nothing to do and do not fail.
    frame->RenderFrame(nullptr);
    frame->RefreshPanel();
    frame->BlitPanel();
    EXPECT_EQ(panelFake->minimaps, 0);
}

TEST_F(ControlPanelTest, OpeningPlaysOneFrameAPerRenderThenSetsTheViewAndMinimap)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    fake->dataDir = GRIMVAST_DATA_DIR;
    g_map.m_width = 100;
    g_map.m_height = 100;
    StartBattle();
    frame->LoadPanel(1);
    int frames = 0;
    while (frame->m_panelRedraw && frames < 200) {
        frame->RedrawPanel();
        ++frames;
    }
    EXPECT_GT(frames, 2);
    EXPECT_EQ(panelFake->sounds, std::vector<int>{7});
    const MapRect view = g_map.GetViewRect();
    EXPECT_EQ(view.bottom, 384);
    const MapRect mini = g_map.GetMinimapRect();
    EXPECT_EQ(mini.left, 564);
    EXPECT_EQ(mini.top, 16);
    EXPECT_EQ(mini.right, 631);
    EXPECT_EQ(mini.bottom, 83);
    // The finished picture is in the back buffer.
    EXPECT_EQ(frame->BackBuffer()->PixelRgb(300, 384 + 90), frame->Panel().Picture()->PixelRgb(300, 90));

    // FastUI: the whole opening in one redraw, silently.
    panelFake->fastUI = true;
    panelFake->sounds.clear();
    frame->LoadPanel(0);
    frame->RedrawPanel();
    EXPECT_EQ(frame->m_panelRedraw, 0);
    EXPECT_TRUE(panelFake->sounds.empty());
    EXPECT_EQ(g_map.GetViewRect().bottom, 480);
}

// ---------------------------------------------------------------- refresh

TEST_F(ControlPanelTest, HoverLightsTheButtonUnderThePointerOnly)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    OpenPanel();
    CControlPanel& panel = frame->Panel();
    panel.Button(kPanelBtnBuy).state = CTextButton::kPassive;
    struct Step {
        int x, y, hovered;
    };
    // Edges belong to the button; the passive one is never lit.
    for (const Step& s : {Step{369, 384 + 45, 0}, Step{455, 384 + 63, 0}, Step{456, 384 + 63, -1},
                          Step{500, 384 + 50, -1}, Step{10, 10, -1}}) {
        frame->m_cursorX = s.x;
        frame->m_cursorY = s.y;
        frame->RefreshPanel();
        EXPECT_EQ(panel.HoveredButton(), s.hovered) << s.x << "," << s.y;
        EXPECT_EQ(panel.Button(0).state, s.hovered == 0 ? CTextButton::kHighlighted : CTextButton::kNormal);
        EXPECT_EQ(panel.Button(kPanelBtnBuy).state, CTextButton::kPassive);
    }
    // A pressed button stays pressed while the pointer is on it.
    panel.Button(0).state = CTextButton::kPressed;
    frame->m_cursorX = 400;
    frame->m_cursorY = 384 + 50;
    frame->RefreshPanel();
    EXPECT_EQ(panel.Button(0).state, CTextButton::kPressed);
}

// The selected unit draws its information while the buy button shows.
TEST_F(ControlPanelTest, UnitInformationOnlyWhileTheBuyButtonShows)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    OpenPanel();
    frame->RefreshPanel();
    EXPECT_EQ(panelFake->unitInfos, 1);
    frame->Panel().Button(kPanelBtnBuy).visible = 0;
    frame->RefreshPanel();
    EXPECT_EQ(panelFake->unitInfos, 1);
}

TEST_F(ControlPanelTest, TalkButtonOnlyOnTheMainPageOfANetworkBattle)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    OpenPanel();
    struct Case {
        bool network;
        int page;
        int visible;
    };
    for (const Case& c : {Case{true, kPageMain, 1}, Case{false, kPageMain, 0}, Case{true, kPageOptions, 0}}) {
        panelFake->network = c.network;
        panelFake->page = c.page;
        frame->RefreshPanel();
        EXPECT_EQ(frame->Panel().Button(kPanelBtnTalk).visible, c.visible);
    }
}

TEST_F(ControlPanelTest, HoveringABuyLineLoadsItsDesignOnce)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    OpenPanel();
    CControlPanel& panel = frame->Panel();
    panelFake->page = kPageBuild;
    for (int i = kPanelBtnBuyFirst; i <= kPanelBtnBuyLast; ++i) panel.Button(i).visible = 1;
    panel.Button(52).caption = "Raider\t1200";
    panel.Button(53).caption = "Crusher\t5400";
    panel.Button(54).caption = "no price";
    const auto hover = [&](int index) {
        const CTextButton& b = panel.Button(index);
        frame->m_cursorX = (b.left + b.right) / 2;
        frame->m_cursorY = 384 + (b.top + b.bottom) / 2;
        frame->RefreshPanel();   // finds the button
        frame->RefreshPanel();   // and the next refresh previews it
    };
    hover(52);
    hover(52);
    hover(52);
    EXPECT_EQ(panelFake->loads, (std::vector<std::string>{"Raider"}));
    ASSERT_NE(panel.PreviewUnit(), nullptr);
    EXPECT_EQ(panel.PreviewUnit()->player_id, 1);
    hover(53);
    EXPECT_EQ(panelFake->loads, (std::vector<std::string>{"Raider", "Crusher"}));
    hover(54);   // no tab: no design, no preview
    EXPECT_EQ(panelFake->loads.size(), 2u);
    EXPECT_EQ(panel.PreviewUnit(), nullptr);
    // Leaving the build page forgets the preview index: back on it the
    // same line loads again.
    panelFake->page = kPageMain;
    frame->RefreshPanel();
    panelFake->page = kPageBuild;
    hover(53);
    EXPECT_EQ(panelFake->loads.size(), 3u);
}

// Without page flipping only the panel cells marked dirty reach the back
// buffer.
TEST_F(ControlPanelTest, BlitCopiesOnlyDirtyCells)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    OpenPanel();
    ASSERT_EQ(frame->m_pageFlipping, 0);
    frame->Panel().Picture()->ColorFill(nullptr, 0xFFFF);
    frame->BackBuffer()->ColorFill(nullptr, 0);
    g_map.ClearCellFlags(CELL_REDRAW_BOTH);
    frame->Panel().MarkDirty(64, 32, 96, 64);   // one cell: column 2, row 1
    frame->BlitPanel();
    EXPECT_EQ(frame->BackBuffer()->PixelRgb(70, 384 + 40), 0xFFFFFFu);
    EXPECT_EQ(frame->BackBuffer()->PixelRgb(95, 384 + 63), 0xFFFFFFu);
    EXPECT_EQ(frame->BackBuffer()->PixelRgb(96, 384 + 40), 0u);
    EXPECT_EQ(frame->BackBuffer()->PixelRgb(70, 384 + 31), 0u);
    EXPECT_EQ(frame->BackBuffer()->PixelRgb(10, 384 + 10), 0u);
}

// The open panel on the main page, pixel for pixel.  To re-record after a
// deliberate change: GRIMVAST_UPDATE_GOLDEN=1.
TEST_F(ControlPanelTest, OpenPanelMatchesGoldenPicture)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    OpenPanel();
    frame->m_cursorX = 400;
    frame->m_cursorY = 384 + 50;
    frame->RefreshPanel();
    frame->RefreshPanel();
    plat::Surface* s = frame->Panel().Picture();
    ASSERT_NE(s, nullptr);
    ExpectMatchesGolden(*s, std::string(GRIMVAST_SOURCE_DIR) + "/tests/shell/golden/open_panel.png",
                        std::string(GRIMVAST_BINARY_DIR) + "/open_panel_actual.png");
}

// ---------------------------------------------------------------- message lines

// With the periodic pass every 500 ms a line goes at the first pass more
// than 5000 ms after the last change: 5.5 s apart.
TEST_F(ControlPanelTest, ThreeLinesExpireOneAfterAnotherAtTheFirstPassAfterFiveSeconds)
{
    const int t0 = Now();
    frame->AddMessageLine("one");
    frame->AddMessageLine("two");
    frame->AddMessageLine("three");
    // The periodic pass every 500 ms of game time; when each line went.
    std::vector<int> gone;
    int lines = 3;
    for (int t = 0; t <= 20000; t += 500) {
        frame->AddMessageLine(std::string());
        const int now = static_cast<int>(std::count(frame->m_messageText.begin(), frame->m_messageText.end(), '\n'));
        if (now < lines) gone.push_back(Now() - t0);
        lines = now;
        Advance(500);
    }
    ASSERT_EQ(gone.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(gone[k], 5500 * (k + 1)) << k;
}

TEST_F(ControlPanelTest, AtMostTwentyLinesAreDrawnAndTheTooltipSitsOverThePointerCell)
{
    StartBattle();
    for (int i = 0; i < 30; ++i) frame->m_messageText += "WWWWWWWW\n";
    frame->m_tooltip = "WWWW";
    frame->m_cursorX = 300;   // cell 288: the tooltip centred at 304, y 320 - 16
    frame->m_cursorY = 330;
    plat::Surface* back = frame->BackBuffer();
    back->ColorFill(nullptr, 0);
    plat::DC* dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), plat::DD_OK);
    frame->DrawMessageLines(dc);
    back->ReleaseDC(dc);
    const auto rowLit = [&](int y0, int y1, int x0, int x1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (back->PixelRgb(x, y) == 0xFFFFFFu) return true;
        return false;
    };
    EXPECT_TRUE(rowLit(0, 12, 0, 120));
    EXPECT_TRUE(rowLit(228, 240, 0, 120));   // the 20th line
    EXPECT_FALSE(rowLit(240, 300, 0, 120));  // nothing after it
    EXPECT_TRUE(rowLit(304, 316, 290, 318));
    EXPECT_FALSE(rowLit(280, 304, 250, 360));
}

}  // namespace
