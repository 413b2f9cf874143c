/*
 * Checks, while an application object exists, that the music chooser's two faction hooks are set
 * and turn player numbers into faction names, with an empty name for a faction or player out of
 * range and for local player 0.
 */
#include <gtest/gtest.h>

#include "engine/music.h"
#include "shell/game_app.h"
#include "support/headless.h"
#include "units/player.h"
#include "units/roster.h"

namespace {

// Battle music asks the player records for the factions it plays.
TEST(FactionSource, MusicHearsThePlayersFactions)
{
    HeadlessPlatform headless;
    CGameApp app;
    g_factionNames[2] = "Biker";
    g_factionNames[5] = "Amazon";
    GetPlayer(1).faction = 2;
    GetPlayer(3).faction = 5;
    GetPlayer(4).faction = 9;   // out of range: nobody
    g_localPlayer = 3;
    const auto& hooks = g_musicChooser.GetHooks();
    ASSERT_TRUE(hooks.localFaction && hooks.playerFaction);
    EXPECT_EQ(hooks.localFaction(), "Amazon");
    EXPECT_EQ(hooks.playerFaction(1), "Biker");
    EXPECT_EQ(hooks.playerFaction(4), "");
    EXPECT_EQ(hooks.playerFaction(9), "");
    // The hooks were fetched before this change, so the local player has to be looked up at each
    // call.
    g_localPlayer = 0;
    EXPECT_EQ(hooks.localFaction(), "");
    for (int p = 1; p <= 8; ++p) ResetPlayer(p);
}

}  // namespace
