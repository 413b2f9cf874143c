// A stealth field in lockstep: two peers of one loopback session run a
// skirmish of two computer sides, one of whose warriors walks stealthed
// with little power.  Only the first peer shows the field's status line
// (as if its panel showed that warrior).  The field runs dry and switches
// off, the warrior is recharged, the field can be armed again and the
// computer side switches it on again, each on every peer in the same turn; midway both peers save the battle to a file and load
// it back.  After every turn the two peers agree on the field, the
// warrior and the battle checksum.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gamemath.h"
#include "platform/clock.h"
#include "platform/net_loopback.h"
#include "shell/game_doc.h"
#include "support/battle_peer.h"
#include "support/data_files.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/info_panel.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStealthPeers = 2;
constexpr int kStealthTurns = 40;
constexpr int kStealthStepsPerTurn = 5;
constexpr int kRechargeTurn = 7;   // the warrior gets its power back, as a service building gives it
constexpr int kRearmTurn = 12;     // the computer side switches the field on again
constexpr int kSaveTurn = 20;      // both peers save and load the battle
constexpr int kCultGunner = 333;
constexpr int kStealthField = 437;
constexpr int kFieldSlot = 1;

// What one peer sees of the field's warrior after a turn.
struct Seen {
    int turn, active, count, power, stealthed;
    uint16_t checksum;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << "turn " << s.turn << " active " << s.active << " count " << s.count << " power " << s.power
              << " stealthed " << s.stealthed << " checksum " << s.checksum;
}

CWarrior* FieldWarrior(int id) { return dynamic_cast<CWarrior*>(g_unitTable.GetSlot(id)); }

TEST(StealthLockstep, TwoPeersAgreeWhileAComputerWarriorsFieldRunsDryAndIsSwitchedOnAgain)
{
    if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "no generated data set at " << kDataDir;
    TempDir dir;
    HeadlessBattle battle(kDataDir);
    ASSERT_TRUE(LoadSkirmish(battle, dir.path() + "/stealth.bfd", 20, kStealthPeers, 2));
    battle.GiveSidesToComputerPlayers(2);

    // Side 2's stealthed gunner: the field on, 5 power (the field pays 10
    // a second, so its first payment drains it).
    auto* w = new CWarrior;
    w->player_id = 2;
    ASSERT_EQ(w->AddModule(kCultGunner), 1);
    ASSERT_EQ(w->AddModule(kStealthField), 1);
    w->Recalculate();
    ASSERT_EQ(w->modules[kFieldSlot].id, kStealthField);
    MapPoint at{};
    ASSERT_TRUE(FindFreeCellNear(*w, GetPlayer(2).base_x, GetPlayer(2).base_y, &at));
    const int id = g_unitTable.AddUnit(w);
    ASSERT_GT(id, 0);
    w->SetPos(at.x + kCellPixels / 2, at.y + kCellPixels / 2);
    w->modules[0].Activate(*w);
    ASSERT_EQ(w->modules[kFieldSlot].Activate(*w), 1);
    w->power = 5;
    const std::vector<uint8_t> start = g_gameDoc.StoreImage();
    const int startClock = battle.GameClock();

    plat::LoopbackNetwork net(5);
    std::vector<std::unique_ptr<BattlePeer>> peers;
    ConnectBattlePeers(net, kStealthPeers, start, startClock, &peers);
    ASSERT_EQ(peers.size(), size_t{kStealthPeers});

    std::vector<std::vector<Seen>> seen(kStealthPeers);
    std::vector<int> turnsRun(kStealthPeers, 0);
    for (int tick = 0; tick < 100000 && *std::min_element(turnsRun.begin(), turnsRun.end()) < kStealthTurns; ++tick) {
        plat::AdvanceManualClock(5);
        for (size_t k = 0; k < peers.size(); ++k) {
            BattlePeer& p = *peers[k];
            p.session.ReceiveAll();
            if (turnsRun[k] >= kStealthTurns || !p.session.ExecuteTurn(p.turn)) {
                p.SwapOut();
                continue;
            }
            p.SwapIn();
            const int turn = turnsRun[k]++;
            g_randomSeed = static_cast<uint32_t>(p.turn + 1);
            for (int s = 0; s < kStealthStepsPerTurn; ++s) g_mainFrame->StepHeadless();
            CWarrior* f = FieldWarrior(id);
            ASSERT_NE(f, nullptr) << "turn " << turn;
            if (turn == kRechargeTurn) f->power = f->power_max;
            if (turn == kRearmTurn) f->UsePanelItem(kFieldSlot, 1);
            // Only this machine shows the field's line.
            if (k == 0) f->modules[kFieldSlot].DrawStatus(*f, InfoPanelBox(kFieldSlot));
            if (turn == kSaveTurn) {
                const std::string file = dir.path() + "/peer" + std::to_string(k) + ".bfd";
                const uint32_t seed = g_randomSeed;
                ASSERT_TRUE(g_gameDoc.SaveBattlefield(file, "MIDWAY")) << g_gameDoc.LastError();
                ASSERT_TRUE(g_gameDoc.LoadBattlefield(file, "MIDWAY")) << g_gameDoc.LastError();
                g_localPlayer = p.local;
                g_randomSeed = seed;
                f = FieldWarrior(id);
                ASSERT_NE(f, nullptr);
            }
            const CModule& field = f->modules[kFieldSlot];
            seen[k].push_back({turn, field.active, field.count, f->power, f->IsStealthed(), BattleChecksum()});
            p.SwapOut();
        }
    }
    ASSERT_EQ(turnsRun, std::vector<int>(kStealthPeers, kStealthTurns));
    for (size_t k = 1; k < peers.size(); ++k) EXPECT_EQ(seen[k], seen[0]) << "peer " << k;

    // The field ran dry and switched off, came back armable once the
    // warrior had power again, and was on again after the re-arming turn.
    const std::vector<Seen>& s = seen[0];
    bool ranDry = false, armable = false;
    for (int t = 0; t < kRearmTurn; ++t) {
        ranDry = ranDry || (s[t].active == 0 && s[t].count == 0);
        armable = armable || (ranDry && s[t].count == -1 && s[t].power > 0);
    }
    EXPECT_TRUE(ranDry);
    EXPECT_TRUE(armable);
    EXPECT_EQ(s[kRearmTurn - 1].active, 0);
    int stealthedTurns = 0;
    for (int t = kRearmTurn; t < kStealthTurns; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(s[t].active, 1);
        stealthedTurns += s[t].stealthed;
    }
    EXPECT_GT(stealthedTurns, 0);
    EXPECT_LT(s[kStealthTurns - 1].power, s[kRearmTurn].power);
}

}  // namespace
