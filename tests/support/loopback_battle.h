// Shared set-up of the tests that run a network battle's messages: a small
// battle named "FIELD" of two human players, this machine hosting a
// loopback session as "Alpha" (player 1, the network session with the
// battle's client) and a second loopback transport joined as "Bravo"
// (player 2) that records what reaches it.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archive.h"
#include "engine/palette.h"
#include "platform/net_loopback.h"
#include "shell/battle_net_client.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/net_session.h"
#include "support/ascii_map.h"
#include "support/ground_providers.h"
#include "support/headless.h"
#include "units/player.h"

class LoopbackBattleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseHeadlessPlatform();
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        g_archiveVersion = 1;
        g_gameDoc.ResetForNewGame();
        LoadAsciiMap(R"(
            ........
            ........
            ........
        )");
        g_gameDoc.name = "FIELD";
        for (int p = 1; p <= 2; ++p) {
            GetPlayer(p).SetName(p == 1 ? "Alpha" : "Bravo");
            GetPlayer(p).controller = kControllerHuman;
        }
        g_localPlayer = 1;
        g_gameMode = kModeHost;
        g_callsign = "Alpha";
        g_netSession.SetClient(&g_battleNetClient);
        ASSERT_EQ(g_netSession.Create(net.CreateTransport()), plat::kNetOk);
        ASSERT_EQ(g_netSession.HostSession("s", 2), plat::kNetOk);
        uint32_t id = 0;
        ASSERT_EQ(g_netSession.CreatePlayer(&id, "Alpha"), plat::kNetOk);
        std::vector<plat::NetSessionDesc> found;
        peer->EnumSessions("", 0, &found);
        ASSERT_EQ(peer->Join(found.at(0)), plat::kNetOk);
        ASSERT_EQ(peer->CreatePlayer("Bravo", &peerId), plat::kNetOk);
        GetPlayer(1).network_id = static_cast<int32_t>(id);
        GetPlayer(2).network_id = static_cast<int32_t>(peerId);
        PeerReceived();
    }
    void TearDown() override
    {
        g_netSession.Close();
        g_netSession.SetClient(nullptr);
        g_gameMode = kModeSingle;
        g_callsign.clear();
        g_gameDoc.ResetForNewGame();
    }

    // What the peer received since the last call (game messages only).
    std::vector<std::vector<uint8_t>> PeerReceived()
    {
        std::vector<std::vector<uint8_t>> out;
        plat::NetMessage m;
        while (peer->Receive(&m) == plat::kNetOk)
            if (m.from != 0) out.push_back(m.data);
        return out;
    }

    TestBattleClock clock;   // units arrive in messages with no main frame
    plat::LoopbackNetwork net{3};
    std::unique_ptr<plat::NetTransport> peer = net.CreateTransport();
    uint32_t peerId = 0;
};
