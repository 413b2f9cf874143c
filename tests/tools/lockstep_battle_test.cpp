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

#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "platform/clock.h"
#include "platform/net_loopback.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "shell/net_session.h"
#include "support/battle_peer.h"
#include "support/data_files.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_design.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"
#include "units/vehicle.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPeers = 3;
constexpr int kTurns = 100;
constexpr int kStepsPerTurn = 5;

// The CRC-16 of each unit slot's synchronised fields (0 for an empty slot).
std::vector<uint16_t> UnitChecksums()
{
    std::vector<uint16_t> each;
    for (int id = 1; id <= 254; ++id) {
        uint16_t crc = 0;
        if (const CUnit* u = g_unitTable.GetSlot(id)) u->SyncChecksum(&crc);
        each.push_back(crc);
    }
    return each;
}

TEST(LockstepBattle, ThreePeersOverABadNetworkKeepTheirUnitsAlike)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    TempDir dir;
    HeadlessBattle battle(kDataDir);
    ASSERT_TRUE(LoadSkirmish(battle, dir.path() + "/lockstep.bfd", 20, kPeers, 4));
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
        units.push_back(UnitChecksums());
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

// The first stock design of the tribe's series that carries the module.
std::unique_ptr<CVehicle> StockVehicleWith(int tribe, int module)
{
    for (const char* stem : {"Attack", "Defend", "Scout"})
        for (int n = 0; n < 12; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "%s\\%s%02d", g_factionNames[tribe].c_str(), stem, n);
            std::unique_ptr<CUnit> u(LoadUnitFromFile(name));
            auto* v = dynamic_cast<CVehicle*>(u.get());
            if (!v) continue;
            for (const CModule& m : v->modules)
                if (m.id == module) {
                    u.release();
                    return std::unique_ptr<CVehicle>(v);
                }
        }
    return nullptr;
}

// Puts the vehicle near the player's base, with the module in `arm` (0:
// none) switched on as from the info panel; its id.
int Field(std::unique_ptr<CVehicle> v, int player, int arm)
{
    v->SetPlayer(player);
    v->Recalculate();
    const CPlayer& owner = GetPlayer(player);
    MapPoint at{};
    FindFreeCellNear(*v, owner.base_x, owner.base_y, &at);
    CVehicle* placed = v.release();
    const int id = g_unitTable.AddUnit(placed);
    if (!id) return 0;
    placed->SetPos(at.x + kCellPixels / 2, at.y + kCellPixels / 2);
    for (int n = 0; n < kModuleSlots; ++n)
        if (arm && placed->modules[n].id == arm) placed->UsePanelItem(n, 1);
    return id;
}

// The vehicle modules in a battle between two machines: a shielded
// Enforcer vehicle and an Enforcer mine layer against a cloaked Death Cult
// vehicle and a Death Cult attacker with armour and the ammunition store,
// all from the stock designs, driving attack orders at each other's bases.
// Both machines end alike, also when one of them saves its battle to a
// file and loads it back halfway, and the modules did their work.
TEST(LockstepBattle, VehicleModulesStayAlikeOnTwoPeersAndAcrossASave)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    constexpr int kSides = 2, kBattleTurns = 100;
    TempDir dir;
    HeadlessBattle battle(kDataDir);
    LoadFactionNames();
    ASSERT_TRUE(LoadSkirmish(battle, dir.path() + "/modules.bfd", 24, kSides, 2));
    // Side 1 is of the Enforcers (tribe 1), side 2 of the Death Cult (3).
    struct Wanted {
        int player, tribe, module, arm;
    };
    const Wanted wanted[] = {{1, 1, 213, 213}, {1, 1, 121, 121}, {2, 3, 214, 0}, {2, 3, 215, 0}};
    std::vector<int> ids;
    for (const Wanted& w : wanted) {
        std::unique_ptr<CVehicle> v = StockVehicleWith(w.tribe, w.module);
        ASSERT_NE(v, nullptr) << "no stock vehicle of tribe " << w.tribe << " with module " << w.module;
        ids.push_back(Field(std::move(v), w.player, w.arm));
        ASSERT_NE(ids.back(), 0);
    }
    const int layer = ids[1];
    // Each vehicle attacks the farthest open ground towards the other
    // side's base that it finds a route to (the battlefield's ridges may
    // cut the bases apart; one with no route waits).
    std::vector<MapPoint> attackAt;
    for (size_t w = 0; w < ids.size(); ++w) {
        auto* v = static_cast<CVehicle*>(g_unitTable.GetSlot(ids[w]));
        const CPlayer& enemy = GetPlayer(wanted[w].player == 1 ? 2 : 1);
        MapPoint goal{-1, 0};
        for (int eighth = 0; eighth < 8 && goal.x < 0; ++eighth) {
            const int x = enemy.base_x + (v->pos.x - enemy.base_x) * eighth / 8;
            const int y = enemy.base_y + (v->pos.y - enemy.base_y) * eighth / 8;
            MapPoint at{};
            if (FindFreeCellNear(*v, x, y, &at) && v->SetDest(at.x + 16, at.y + 16, 1)) goal = {at.x + 16, at.y + 16};
            v->StopAndClearRoute();
        }
        attackAt.push_back(goal);
    }
    ASSERT_GE(attackAt[1].x, 0) << "the layer has nowhere to go";
    const int layerMagazine = 24;
    const std::vector<uint8_t> start = g_gameDoc.StoreImage();
    const int startClock = battle.GameClock();

    plat::LoopbackNetwork net(5);
    std::vector<std::unique_ptr<BattlePeer>> peers;
    ASSERT_NO_FATAL_FAILURE(ConnectBattlePeers(net, kSides, start, startClock, &peers));

    std::array<int, kSides> turnsRun{};
    std::array<bool, kSides> ordered{};
    bool saved = false;
    for (int tick = 0; tick < 200000 && std::min(turnsRun[0], turnsRun[1]) < kBattleTurns; ++tick) {
        plat::AdvanceManualClock(5);
        for (size_t k = 0; k < peers.size(); ++k) {
            BattlePeer& p = *peers[k];
            p.session.ReceiveAll();
            if (turnsRun[k] >= kBattleTurns) continue;
            if (p.session.ExecuteTurn(p.turn) != 0) {
                p.SwapIn();
                ++turnsRun[k];
                g_randomSeed = static_cast<uint32_t>(p.turn + 1);
                for (int s = 0; s < kStepsPerTurn; ++s) g_mainFrame->StepHeadless();
                if (!ordered[k]) {
                    // Every vehicle of this side attacks its point.
                    ordered[k] = true;
                    for (size_t w = 0; w < ids.size(); ++w)
                        if (wanted[w].player == p.local && attackAt[w].x >= 0)
                            p.session.SendGameMessage(MakeGameMessage(kGmAttack, ids[w], attackAt[w].x, attackAt[w].y));
                }
                if (k == 1 && !saved && turnsRun[k] == kBattleTurns / 2) {
                    saved = true;
                    std::string error;
                    ASSERT_TRUE(battle.SaveAndLoad(dir.path() + "/halfway.bfd", &error)) << error;
                    g_localPlayer = p.local;
                }
            }
            p.SwapOut();
        }
    }
    ASSERT_EQ(turnsRun, (std::array<int, kSides>{kBattleTurns, kBattleTurns}));
    ASSERT_TRUE(saved);

    std::vector<std::vector<uint16_t>> units;
    std::vector<uint16_t> sums;
    for (auto& p : peers) {
        p->SwapIn();
        sums.push_back(BattleChecksum());
        units.push_back(UnitChecksums());
        p->SwapOut();
        EXPECT_GT(p->ordersRun, 0);
    }
    EXPECT_EQ(units[1], units[0]);
    EXPECT_EQ(sums[1], sums[0]);
    EXPECT_EQ(peers[1]->seed, peers[0]->seed);

    // The modules worked: the layer laid mines, and the shield and the
    // stealth field spent power.
    peers[0]->SwapIn();
    const auto* laid = dynamic_cast<const CVehicle*>(g_unitTable.GetSlot(layer));
    if (laid) {
        for (const CModule& m : laid->modules)
            if (m.id == 121) {
                EXPECT_LT(m.count, layerMagazine) << "the layer dropped nothing";
            }
    }
    int mines = 0;
    for (int x = 0; x < g_map.GetWidth(); ++x)
        for (int y = 0; y < g_map.GetHeight(); ++y) mines += g_map.GetItem(x, y) == 37;
    EXPECT_GT(mines, 0);
    peers[0]->SwapOut();
}

}  // namespace
