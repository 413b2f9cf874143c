// A battlefield made in the battlefield editor from nothing (a generated
// battlefield, units bought for both sides from the list lines, a short
// time limit, saved from the editor) loads as the single-player set-up
// loads it and plays with no window to a decision.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "battlefield/map.h"
#include "frontend/editor_dialogs.h"
#include "frontend/editor_files.h"
#include "frontend/editor_screen.h"
#include "frontend/screen_skin.h"
#include "platform/files.h"
#include "shell/control_panel.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "support/data_files.h"
#include "support/editor_battlefield.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_catalog.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

int UnitsOf(int player)
{
    int n = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == player) ++n;
    return n;
}

TEST(EditorBattle, ABattlefieldMadeInTheEditorPlaysToADecision)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    TempDir dir;
    plat::CreateDirectory(dir.Join("Maps"));
    HeadlessBattle battle(kDataDir);
    SetSkinDirectories(dir.path(), dir.path());
    SetSkinSoundPlayer([](int, int, int, int, int) { return 0; });

    // The editor's new battlefield and scenario: two sides, five minutes.
    MakeEditorBattlefield("Made in the editor.");
    ASSERT_EQ(GetPlayer(1).controller, kControllerHuman);
    ASSERT_GE(GetPlayer(2).controller, kControllerAiFirst);

    // Two vehicles for each side from the unit panel's list lines.
    ASSERT_NE(g_mainFrame, nullptr);
    g_mainFrame->m_panelShown = 1;
    g_map.SetViewRect(MapRect{0, 0, 639, 383});
    MapEditor editor;
    for (int p = 1; p <= 2; ++p) {
        g_localPlayer = p;
        g_unitCatalog.Build();
        editor.ShowUnitPanel();
        for (int line = 0; line < 2; ++line) {
            const CTextButton& b = g_mainFrame->Panel().Button(kEdListFirst + line);
            ASSERT_FALSE(b.caption.empty()) << "player " << p << " line " << line;
            editor.OnLButtonDown(0, b.left + 5, kViewPanelTop + b.top + 3);
            editor.OnLButtonUp(0, b.left + 5, kViewPanelTop + b.top + 3);
        }
        EXPECT_EQ(UnitsOf(p), 3) << "the headquarters and two vehicles of player " << p;
    }
    ASSERT_EQ(EditorSaveAs("Made Here"), EditorFileResult::Written);
    g_appState = kStateMainMenu;

    std::string error;
    ASSERT_TRUE(battle.Load(dir.Join("Maps/Made Here.bfd"), &error)) << error;
    EXPECT_EQ(g_gameDoc.briefing, "Made in the editor.");
    EXPECT_EQ(g_gameDoc.timeLimit, 5 * 60000);
    ASSERT_TRUE(battle.SetUpWithIdleSide(1, 1, kControllerAiFirst));
    EXPECT_EQ(UnitsOf(1), 3);
    EXPECT_EQ(UnitsOf(2), 3);
    // The time limit decides it at the latest: six minutes of 20 ms steps.
    const HeadlessBattle::Result result = battle.RunToResult(6 * 60 * 50);
    EXPECT_NE(result.winner, 0) << "undecided after " << battle.Elapsed() / 1000 << " s";
    EXPECT_FALSE(result.reason.empty());
    std::printf("%s after %d s\n", result.reason.c_str(), result.gameTimeMs / 1000);
    SetSkinSoundPlayer(nullptr);
    SetSkinDirectories("", "");
}

}  // namespace
