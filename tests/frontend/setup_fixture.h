// What the set-up screens' tests share: the skin fixture over a temporary
// data directory, battlefields written by the battle document, the panel
// clips of every screen, the roster and player table emptied.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/archive.h"
#include "engine/palette.h"
#include "platform/files.h"
#include "frontend/front_end.h"
#include "frontend/ui_controls.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/options.h"
#include "shell/screens.h"
#include "skin_fixture.h"
#include "support/ascii_map.h"
#include "support/ground_providers.h"
#include "support/temp_dir.h"
#include "units/player.h"
#include "units/roster.h"

class SetupFixture : public SkinFixture {
protected:
    // The options as the test found them: a test that sets one (the fast
    // screens) leaves the next its own.
    const COptions savedOptions = g_options;
    SetupFixture()
    {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        g_archiveVersion = 1;
        SetSkinDirectories(dir.path(), dir.path());
        const std::string tmp = dir.Join("tmp");
        plat::CreateDirectory(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("GRIMVAST_CONFIG_DIR", dir.ConfigDir().c_str(), 1);
        Screens().Clear();
        RegisterFrontEnd();
        LoadFactionNames();
        LoadRankTitles();
        for (const char* panel : {"pd25lnb", "pd25rnb", "pd15lnb", "pd15rnb", "pd12rnb", "pd12lnb", "pd13rnb",
                                  "pd13lnb", "pd14lnb", "pd12bsb"})
            clips[std::string(panel) + ".avi"] = {4, 40, 30, 20};
        g_playerRoster.Clear();
        g_gameDoc.ResetForNewGame();
        g_callsign = "Tester";
        g_appState = kStateMainMenu;
        g_gameMode = kModeSingle;
    }
    ~SetupFixture() override
    {
        g_gameDoc.ResetForNewGame();
        g_playerRoster.Clear();
        Screens().Clear();
        g_callsign.clear();
        unsetenv("TMPDIR");
        unsetenv("GRIMVAST_CONFIG_DIR");
        g_options = savedOptions;
    }

    // Writes a battlefield of a small open map under the data directory's
    // folder (e.g. "Maps", "Maps/Save"), with `players` set up by `sides`.
    void WriteBattlefield(const std::string& folder, const std::string& name, int players,
                          const std::function<void()>& sides, const std::string& briefing = "Hold the ford.")
    {
        g_gameDoc.ResetForNewGame();
        LoadAsciiMap(R"(
            ................
            ................
            ................
            ................
            ................
            ................
            ................
            ................
            ................
            ................
        )");
        g_gameDoc.players = players;
        SetBattlePlayerCount(players);
        g_gameDoc.briefing = briefing;
        g_gameDoc.author = "Field office";
        for (int p = 1; p <= players; ++p) {
            GetPlayer(p).base_x = 32 + 96 * (p - 1) + 16;
            GetPlayer(p).base_y = 48;
        }
        sides();
        const std::string path = dir.path() + "\\" + folder + "\\" + name;
        ASSERT_EQ(g_gameDoc.SaveBattlefield(path, name), 1) << g_gameDoc.LastError();
        g_gameDoc.ResetForNewGame();
    }

    // A small battlefield for the editor's dialogs: player 1 a human place,
    // players 2..players computer players, player 1 local.
    static void EditorBattlefield(int players)
    {
        LoadAsciiMap(R"(
            ........
            ........
        )");
        g_gameDoc.players = players;
        SetBattlePlayerCount(players);
        GetPlayer(1).controller = kControllerHuman;
        for (int p = 2; p <= players; ++p) GetPlayer(p).SetAIType(kControllerAiFirst);
        g_localPlayer = 1;
    }

    TestBattleClock clock;   // battlefields and designs are read with no main frame
    TempDir dir;
    CGameApp app;
};
