// Real units in lockstep: three peers of one loopback session, over links
// that lose, double, delay and reorder messages, each run their own copy of
// a skirmish and send move and attack orders for their own warriors.  After
// every executed turn a peer runs the turn's five 20 ms steps; at the end
// every peer's units, generator and players give the same battle checksum,
// and the units moved and fought.
//
// The peers share this process, so each keeps its battle as a battle image
// and is swapped in for its turn (with its clock and generator); all of
// them take the same way through the images, which is what a battle file or
// a game-state message carries between machines.
#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gamemath.h"
#include "platform/clock.h"
#include "platform/net_loopback.h"
#include "shell/game_doc.h"
#include "shell/game_message.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "support/battle_peer.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = GRIMVAST_DATA_DIR;
constexpr int kPeers = 3;
constexpr int kTurns = 200;
constexpr int kStepsPerTurn = 5;

TEST(LockstepBattle, ThreePeersOverABadNetworkKeepTheirUnitsAlike)
{
    if (!fs::exists(kData + "/.generated")) GTEST_SKIP() << "no generated data set at " << kData;
    TempDir dir;
    HeadlessBattle battle(kData);
    SkirmishSetup setup;
    setup.width = setup.height = 20;
    setup.players = kPeers;
    setup.warriors = 4;
    std::string error;
    ASSERT_TRUE(WriteSkirmishBattle(setup, dir.path() + "/lockstep.bfd", &error)) << error;
    ASSERT_TRUE(battle.Load(dir.path() + "/lockstep.bfd", &error)) << error;
    const std::vector<uint8_t> start = g_gameDoc.StoreImage();
    const int startClock = battle.GameClock();

    plat::LoopbackNetwork net(7);
    plat::LoopbackConditions bad;
    bad.lossPercent = 10;
    bad.duplicatePercent = 10;
    bad.maxDelayMs = 40;
    net.SetConditions(bad);
    std::vector<std::unique_ptr<BattlePeer>> peers;
    ConnectBattlePeers(net, kPeers, start, startClock, &peers);
    ASSERT_EQ(peers.size(), size_t{kPeers});

    // Orders from one generator per peer: move or attack a random point of
    // the battlefield with one of its own warriors.
    std::array<std::mt19937, kPeers> orders{std::mt19937(11), std::mt19937(12), std::mt19937(13)};
    std::array<int, kPeers> turnsRun{};
    for (int tick = 0; tick < 200000 && *std::min_element(turnsRun.begin(), turnsRun.end()) < kTurns; ++tick) {
        plat::AdvanceManualClock(5);
        for (size_t k = 0; k < peers.size(); ++k) {
            BattlePeer& p = *peers[k];
            p.session.ReceiveAll();
            if (turnsRun[k] >= kTurns) continue;
            const bool ran = p.session.ExecuteTurn(p.turn) != 0;
            if (ran) {
                p.SwapIn();
                ++turnsRun[k];
                g_randomSeed = static_cast<uint32_t>(p.turn + 1);
                for (int s = 0; s < kStepsPerTurn; ++s) g_mainFrame->StepHeadless();
                std::mt19937& gen = orders[k];
                if (gen() % 2 == 0) {
                    int first = 0;
                    for (int id = 1; id <= g_unitTable.GetHighestId() && !first; ++id)
                        if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == p.local && u->GetMoveMode() != MOVE_NONE)
                            first = id;
                    const int unit = first ? first + static_cast<int>(gen() % 4) : 0;
                    int x = static_cast<int>(gen() % (20 * 32)), y = static_cast<int>(gen() % (20 * 32));
                    const bool attack = gen() % 2 == 0;
                    // An attack goes for an enemy warrior where it stands.
                    const CUnit* enemy = g_unitTable.GetSlot(static_cast<int>(1 + gen() % g_unitTable.GetHighestId()));
                    if (attack && enemy && enemy->player_id != p.local && enemy->pos.x >= 0) {
                        x = enemy->pos.x;
                        y = enemy->pos.y;
                    }
                    p.session.SendGameMessage(MakeGameMessage(attack ? kGmAttack : kGmMove, unit, x, y));
                }
            }
            p.SwapOut();
        }
    }
    ASSERT_EQ(turnsRun, (std::array<int, kPeers>{kTurns, kTurns, kTurns}));

    std::vector<uint16_t> sums;
    std::vector<std::vector<uint16_t>> units;
    for (auto& p : peers) {
        p->SwapIn();
        sums.push_back(BattleChecksum());
        std::vector<uint16_t> each;
        for (int id = 1; id <= 254; ++id) {
            uint16_t crc = 0;
            if (const CUnit* u = g_unitTable.GetSlot(id)) u->SyncChecksum(&crc);
            each.push_back(crc);
        }
        units.push_back(each);
        p->SwapOut();
        EXPECT_GT(p->ordersRun, 0);
    }
    for (size_t k = 1; k < peers.size(); ++k) {
        EXPECT_EQ(units[k], units[0]) << "peer " << k;
        EXPECT_EQ(sums[k], sums[0]) << "peer " << k;
        EXPECT_EQ(peers[k]->turn, peers[0]->turn);
        EXPECT_EQ(peers[k]->seed, peers[0]->seed);
    }
    // The battle changed: units moved and fought.
    const auto health = [] {
        int sum = 0;
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id)) sum += u->GetHealth();
        return sum;
    };
    peers[0]->SwapIn();
    const uint16_t now = BattleChecksum();
    const int healthNow = health();
    ASSERT_TRUE(g_gameDoc.LoadImage(start.data(), start.size()));
    EXPECT_NE(now, BattleChecksum());
    EXPECT_LT(healthNow, health());
}

}  // namespace
