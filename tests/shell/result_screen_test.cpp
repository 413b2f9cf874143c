// The result screen through the main frame on the headless display: what
// opening it does to the battle, its art and music, its 30-minute clock,
// leaving, and the score table's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battlefield/map.h"
#include "engine/draw16.h"
#include "engine/palette.h"
#include "frame_fixture.h"
#include "platform/text.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/result_screen.h"
#include "units/player.h"

namespace {

struct FakeResultServices : ResultScreenServices {
    std::vector<std::string> calls;
    std::vector<std::string> streams;
    int musicVolume = 5;
    bool playing = false;

    void ResetEffects() override { calls.push_back("ResetEffects"); }
    void HideUnitsFromLocal() override { calls.push_back("HideUnits"); }
    int MusicVolume() override { return musicVolume; }
    void PlayStream(const std::string& path) override
    {
        streams.push_back(path);
        playing = true;
    }
    bool StreamPlaying() override { return playing; }
    void StopStream() override
    {
        calls.push_back("StopStream");
        playing = false;
    }
    std::string DataDir() override { return GRIMVAST_DATA_DIR; }
    std::string MediaDir() override { return "/media"; }
};

class ResultScreenTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        auto services = std::make_unique<FakeResultServices>();
        resultFake = services.get();
        frame->ResultScreen().SetServices(std::move(services));
        savedDoc = g_gameDoc;
        for (CPlayer& p : g_playerTable) p.Init();
    }
    void TearDown() override
    {
        g_gameDoc = savedDoc;
        for (CPlayer& p : g_playerTable) p.Init();
        g_localPlayer = 0;
        FrameFixture::TearDown();
    }
    bool HaveArt() const { return std::filesystem::exists(std::string(GRIMVAST_DATA_DIR) + "/UI/victory.flc"); }

    FakeResultServices* resultFake = nullptr;
    CGameDoc savedDoc;
};

TEST_F(ResultScreenTest, OpeningEndsTheBattlePictureAndStartsArtMusicAndClock)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    StartBattle();
    g_gameDoc.flags = kDocShroud | kDocComputerPlayers;
    g_map.m_cellFlags[MapIndex(3, 4)] = CELL_SHROUD | CELL_REDRAW_BOTH;
    frame->AddMessageLine("gone");
    frame->m_tooltip = "gone too";
    for (int victory : {1, 0}) {
        SCOPED_TRACE(victory);
        resultFake->streams.clear();
        const int now = Now();
        frame->ShowBattleResult(victory);
        EXPECT_EQ(g_appState, kStateResult);
        EXPECT_EQ(g_gameDoc.flags, kDocFog | kDocComputerPlayers);
        // Fogged and nothing else but the redraw the scroll asks for.
        EXPECT_EQ(g_map.m_cellFlags[MapIndex(3, 4)] & ~CELL_REDRAW_BOTH, CELL_FOG);
        EXPECT_EQ(g_map.m_cellFlags[MapIndex(127, 127)] & ~CELL_REDRAW_BOTH, CELL_FOG);
        EXPECT_TRUE(frame->m_messageText.empty());
        EXPECT_TRUE(frame->m_tooltip.empty());
        EXPECT_EQ(frame->m_minimapOverlay, 0);
        EXPECT_EQ(g_gameDoc.startTime, now);
        EXPECT_EQ(g_gameDoc.timeLimit, 1800000);
        EXPECT_TRUE(frame->ResultScreen().HasArt());
        EXPECT_EQ(resultFake->streams,
                  std::vector<std::string>{std::string("/media\\Music\\") + (victory ? "victory" : "defeat") + ".WAV"});
    }
    // The second opening stops the first one's music.
    EXPECT_EQ(resultFake->calls, (std::vector<std::string>{"ResetEffects", "HideUnits", "ResetEffects",
                                                            "HideUnits", "StopStream"}));
    // Without music nothing streams.
    resultFake->musicVolume = 0;
    resultFake->streams.clear();
    frame->ShowBattleResult(1);
    EXPECT_TRUE(resultFake->streams.empty());
}

TEST_F(ResultScreenTest, LeavesTheBattleThirtyMinutesAfterOpeningAndFreesTheArt)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    StartBattle();
    frame->ShowBattleResult(1);
    Advance(1800000);
    frame->TickResultScreen();
    EXPECT_EQ(g_appState, kStateResult);
    EXPECT_TRUE(frame->ResultScreen().HasArt());
    EXPECT_EQ(g_gameDoc.lastEvaluation, Now());
    Advance(1);
    frame->TickResultScreen();
    EXPECT_EQ(g_appState, kStateLeaveBattle);
    EXPECT_FALSE(frame->ResultScreen().HasArt());
    EXPECT_FALSE(resultFake->playing);
    EXPECT_EQ(frame->m_minimapOverlay, 1);
}

TEST_F(ResultScreenTest, ScreenShowsThePictureAndTheAnimationOverIt)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    StartBattle();
    frame->BackBuffer()->ColorFill(nullptr, 0);
    frame->ShowBattleResult(0);
    frame->RenderFrame(nullptr);
    // The defeat picture: dark sky above, brown ground below, nowhere black
    // across a whole row.
    int lit = 0;
    for (int x = 0; x < 640; x += 8) lit += frame->BackBuffer()->PixelRgb(x, 400) != 0;
    EXPECT_EQ(lit, 80);
    frame->BackBuffer()->SaveToPng(std::string(GRIMVAST_BINARY_DIR) + "/result_screen_actual.png");
}

// The battle file's player count is only trusted up to 8: rows for players
// 1..8 with a name, 27 pixels apart from y 257, and none below.
TEST_F(ResultScreenTest, ScoreTableHasARowPerNamedPlayerAndNeverMoreThanEight)
{
    if (plat::FontFileForFace("Arial", false, false).empty()) GTEST_SKIP() << "no fonts";
    StartBattle();
    g_localPlayer = 1;
    g_gameDoc.players = 200;
    for (int p = 1; p <= 8; ++p) {
        g_playerTable[p].SetName(p == 4 ? "" : "Player");
        g_playerTable[p].color = MakePixel16(255, 255, 255);
        g_playerTable[p].score = -5;
    }
    g_playerTable[0].SetName("Nobody");
    plat::Surface* back = frame->BackBuffer();
    back->ColorFill(nullptr, 0);
    plat::DC* dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), plat::DD_OK);
    frame->DrawResultScreen(dc);
    back->ReleaseDC(dc);
    const auto rowLit = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 60; x < 160; ++x)
                if (back->PixelRgb(x, y) == 0xFFFFFFu) return true;
        return false;
    };
    // Seven named players: seven rows, player 4 left out without a gap.
    for (int row = 0; row < 7; ++row) EXPECT_TRUE(rowLit(257 + 27 * row, 257 + 27 * row + 16)) << row;
    EXPECT_FALSE(rowLit(257 + 27 * 7, 480));
}

// The winner's title: one rank per 250 kill points, from 0 up to 9.
TEST(ResultScreenRank, OneRankPerTwoHundredFiftyKillPoints)
{
    const struct {
        int killPoints, rank;
    } cases[] = {{-300, 0}, {0, 0}, {249, 0}, {250, 1}, {499, 1}, {500, 2}, {2249, 8}, {2250, 9}, {1000000, 9}};
    for (const auto& c : cases) EXPECT_EQ(WinnerRankIndex(c.killPoints), c.rank) << c.killPoints;
}

// Relative luminance of 0x00RRGGBB.
double Luminance(uint32_t rgb)
{
    auto lin = [](uint32_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(rgb >> 16 & 255) + 0.7152 * lin(rgb >> 8 & 255) + 0.0722 * lin(rgb & 255);
}

// The victory screen's texts read on its art, where the animation plays
// too and in a dark player colour: the letters stand out from the black
// outline that follows them by at least 4.5 to 1, and a few pixels away
// from the letters the picture is the art itself: no box is darkened behind
// a text.
TEST_F(ResultScreenTest, VictoryTextsStandOutFromThePicture)
{
    if (!HaveArt()) GTEST_SKIP() << "no generated data";
    if (plat::FontFileForFace("Arial", true, false).empty()) GTEST_SKIP() << "no fonts";
    StartBattle();
    g_localPlayer = 1;
    g_gameDoc.players = 2;
    g_gameDoc.winner = 1;
    g_gameDoc.endText = "Blue Company has eliminated all the enemy units.";
    g_gameDoc.postText = "The valley is ours.";
    for (int p = 1; p <= 2; ++p) {
        g_playerTable[p].SetName(p == 1 ? "Blue Company" : "Red Guard");
        g_playerTable[p].color = p == 1 ? MakePixel16(0, 0, 160) : MakePixel16(160, 0, 0);
    }
    frame->ShowBattleResult(1);
    frame->RenderFrame(nullptr);
    plat::Surface* back = frame->BackBuffer();
    back->SaveToPng(std::string(GRIMVAST_BINARY_DIR) + "/victory_screen_actual.png");
    std::vector<uint32_t> shown(640 * 480), art(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) shown[size_t(y) * 640 + x] = back->PixelRgb(x, y);
    // The same frame of the art without the texts.
    ASSERT_EQ(CDraw16::Lock(back), 1);
    frame->ResultScreen().DrawArt(Now());
    CDraw16::Unlock(back);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) art[size_t(y) * 640 + x] = back->PixelRgb(x, y);

    plat::Font* bold = GameApp() ? GameApp()->BoldFont() : nullptr;
    struct Text {
        std::string text;
        int x, y;
    };
    const Text texts[] = {{g_gameDoc.endText, 320, 110}, {"Rank:", 227, 142}, {"Name", 93, 205},
                          {"Warrior", 244, 205},        {"kill / loss", 349, 230}, {"The valley is ours.", 320, 175},
                          {"Blue Company", 110, 257}};
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        // Where the letters are: the same text alone on black.
        std::vector<uint16_t> mask(640 * 480, 0);
        plat::DC dc(mask.data(), 640, 480, 640 * 2, back->Format());
        dc.SelectFont(bold);
        dc.SetBkMode(plat::TRANSPARENT);
        dc.SetTextColor(0xFFFFFF);
        dc.SetTextAlign(plat::TA_CENTER);
        dc.TextOut(t.x, t.y, t.text);
        const plat::TextSize size = dc.GetTextExtent(t.text);
        auto coverage = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < 640 && y < 480 ? int(mask[size_t(y) * 640 + x] >> 5 & 63) : 0;
        };
        auto near = [&](int x, int y, int reach, int least) {
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    if (coverage(x + dx, y + dy) >= least) return true;
            return false;
        };
        double letters = 1, outline = 0;
        int letterPixels = 0, outlinePixels = 0, changedAway = 0;
        for (int y = t.y - 3; y < t.y + size.cy + 3; ++y)
            for (int x = t.x - size.cx / 2 - 3; x < t.x + size.cx / 2 + 4; ++x) {
                if (x < 0 || y < 0 || x >= 640 || y >= 480) continue;
                const double l = Luminance(shown[size_t(y) * 640 + x]);
                if (coverage(x, y) >= 56) {
                    // The letters' colour where they cover a pixel (almost) fully.
                    letters = std::min(letters, l);
                    ++letterPixels;
                } else if (coverage(x, y) == 0 && near(x, y, 1, 56)) {
                    outline = std::max(outline, l);
                    ++outlinePixels;
                } else if (!near(x, y, 2, 1) && shown[size_t(y) * 640 + x] != art[size_t(y) * 640 + x]) {
                    ++changedAway;
                }
            }
        ASSERT_GT(letterPixels, 10);
        ASSERT_GT(outlinePixels, 10);
        EXPECT_GE((letters + 0.05) / (outline + 0.05), 4.5) << "letters " << letters << " outline " << outline;
        EXPECT_EQ(changedAway, 0) << "pixels away from the letters differ from the art";
    }
}

}  // namespace
