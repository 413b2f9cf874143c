// One machine of a network battle whose peers share the test process: its
// session, and its battle kept as a battle image while another machine
// runs.  SwapIn puts this machine's battle, clock and generator into the
// game's tables for its turn; SwapOut keeps them.  Every peer takes the
// same way through the images, which is what a battle file or a
// game-state message carries between machines.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/game_message.h"
#include "platform/net_loopback.h"
#include "shell/battle_net_client.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit_orders.h"

struct BattlePeer : HeadlessNetSessionClient {
    BattlePeer(int mode, int peerCount) : HeadlessNetSessionClient(mode), peers(peerCount) {}
    int peers;
    NetSession session;
    std::array<uint32_t, 9> netId{};
    std::vector<uint8_t> image;
    uint32_t seed = 0;
    int clock = 0;
    int lastPeriodic = 0;
    bool loaded = false;
    int ordersRun = 0;

    // Puts this machine's battle into the game's tables.
    void SwapIn()
    {
        if (loaded) return;
        g_mainFrame->m_gameClock = clock;
        g_mainFrame->m_lastPeriodic = lastPeriodic;
        ASSERT_TRUE(g_gameDoc.LoadImage(image.data(), image.size())) << g_gameDoc.LastError();
        g_localPlayer = local;
        g_randomSeed = seed;
        loaded = true;
    }
    void SwapOut()
    {
        if (!loaded) return;
        image = g_gameDoc.StoreImage();
        seed = g_randomSeed;
        clock = g_mainFrame->m_gameClock;
        lastPeriodic = g_mainFrame->m_lastPeriodic;
        loaded = false;
    }

    void Execute(const uint8_t* msg, size_t size) override
    {
        SwapIn();
        if (msg[0] >= kGmSelect && msg[0] <= kGmUnload) ordersRun += ExecuteUnitOrderMessage(msg, size);
    }
    void PointerMapPosition(int* x, int* y) const override { *x = *y = 0; }
    uint32_t StateChecksum() override
    {
        SwapIn();
        return BattleStateChecksum();
    }
    std::string PlayerName(int p) const override { return p >= 1 && p <= peers ? "Side " + std::to_string(p) : ""; }
    int PlayerController(int p) const override { return p >= 1 && p <= peers ? 1 : 0; }
    uint32_t PlayerNetworkId(int p) const override { return netId.at(static_cast<size_t>(p)); }
    int PickOpenSlot() override { return 0; }
    void AdmitPlayer(int, const std::string&, uint32_t) override {}
    void SetPlayerController(int, int) override {}
    void MakeComputerPlayer(int) override {}
};

// `count` peers of one loopback session over `net`, the first hosting; each
// holds the battle image `start` at game time `startClock` with the
// generator at 1, is player i + 1 of the battle, and has ended turn 255 so
// that turn 0 comes next.  Appended to *out.
inline void ConnectBattlePeers(plat::LoopbackNetwork& net, int count, const std::vector<uint8_t>& start, int startClock,
                               std::vector<std::unique_ptr<BattlePeer>>* out)
{
    std::vector<std::unique_ptr<BattlePeer>>& peers = *out;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<BattlePeer>(i == 0 ? 2 : 1, count);
        p->local = i + 1;
        p->image = start;
        p->seed = 1;
        p->clock = p->lastPeriodic = startClock;
        p->session.SetClient(p.get());
        ASSERT_EQ(p->session.Create(net.CreateTransport()), plat::kNetOk);
        if (i == 0) {
            ASSERT_EQ(p->session.HostSession("skirmish", 8), plat::kNetOk);
        } else {
            std::vector<plat::NetSessionDesc> found;
            ASSERT_EQ(p->session.EnumSessions("", 0, &found), plat::kNetOk);
            ASSERT_EQ(p->session.JoinSession(found.at(0)), plat::kNetOk);
        }
        uint32_t id = 0;
        ASSERT_EQ(p->session.CreatePlayer(&id, "Side " + std::to_string(i + 1)), plat::kNetOk);
        peers.push_back(std::move(p));
    }
    for (auto& p : peers) {
        for (int i = 0; i < count; ++i) p->netId[static_cast<size_t>(i + 1)] = peers[static_cast<size_t>(i)]->session.LocalId();
        p->turn = 255;
        p->session.SendEndOfTurn();
        p->turn = 0;
    }
}

// Writes a skirmish of `sides` sides with `warriors` warriors each on a
// square of `size` cells to `path`, and loads it into the battle.
inline ::testing::AssertionResult LoadSkirmish(HeadlessBattle& battle, const std::string& path, int size, int sides,
                                               int warriors)
{
    SkirmishSetup setup;
    setup.width = setup.height = size;
    setup.players = sides;
    setup.warriors = warriors;
    std::string error;
    if (!WriteSkirmishBattle(setup, path, &error) || !battle.Load(path, &error))
        return ::testing::AssertionFailure() << path << ": " << error;
    return ::testing::AssertionSuccess();
}
