// The zone battles' set-ups on small fixture battlefields, lifting units
// out of a zone and back, the attack strength and the settling of a battle.
#include <memory>

#include "campaign_fixture.h"
#include "support/ascii_map.h"
#include "units/headquarters.h"
#include "units/warrior.h"

namespace {

constexpr int kEnforcer = 1, kDeathCult = 3, kCyborg = 4;

class ZoneBattleTest : public CampaignFixture {
protected:
    ZoneBattleTest()
    {
        CCampaign& c = g_campaign;
        FillByHand(c, 16);
        c.tribeCount = 3;
        c.localSide = 2;
        for (CampaignZone& z : c.zones) z = CampaignZone{};
        for (int s = 0; s <= 3; ++s) {
            c.sides[s].Init();
            c.sides[s].SetName("Side " + std::to_string(s));
        }
        c.sides[0].controller = 4;
        c.sides[2].faction = kDeathCult;
        c.sides[2].controller = kControllerHuman;
        c.sides[2].score = 777;
        c.sides[2].technology[40] = 0x3C;
        c.sides[3].faction = kCyborg;
        c.sides[3].controller = 3;
        c.zones[5].owner = 2;
        c.zones[5].treasury = 1500000;
        c.zones[6].owner = 3;
        c.zones[6].treasury = 70000;
        c.zones[9].owner = 2;
        c.zones[9].treasury = 50000;
        c.zones[10].owner = 3;
        c.zones[10].treasury = 50000;
        c.currentZone = 5;
        for (int z = 0; z < 16; ++z) WriteZoneBattlefield(z);
    }

    // A 24 x 16 open battlefield: player 1 an open place, player 2 a
    // computer player of the Enforcer tribe with its headquarters at cell
    // (16, 8) and three warriors, the first two selected.
    void WriteZoneBattlefield(int zone)
    {
        g_gameDoc.ResetForNewGame();
        LoadAsciiMap(R"(
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
            ........................
        )");
        g_gameDoc.players = 2;
        SetBattlePlayerCount(2);
        for (int p = 1; p <= 2; ++p) ResetPlayer(p);
        GetPlayer(1).controller = kControllerHuman;
        GetPlayer(1).base_x = 4 * kCellPixels;
        GetPlayer(1).base_y = 4 * kCellPixels;
        GetPlayer(2).SetAIType(kControllerAiFirst);
        GetPlayer(2).faction = kEnforcer;
        CBuilding* hq = CreateHQForTribe(kEnforcer).release();
        hq->player_id = 2;
        g_unitTable.PutUnitAt(1, hq);
        hq->SetPos(16 * kCellPixels, 8 * kCellPixels);
        GetPlayer(2).base_x = hq->pos.x;
        GetPlayer(2).base_y = hq->pos.y;
        for (int i = 0; i < 3; ++i) {
            auto* w = new CWarrior;
            w->player_id = 2;
            w->move_mode = MOVE_FOOT;
            w->health_curr = 30;
            g_unitTable.PutUnitAt(2 + i, w);
            w->SetPos((4 + 2 * i) * kCellPixels + 16, 12 * kCellPixels + 16);
            w->SetSelected(i < 2);
        }
        ASSERT_EQ(g_gameDoc.SaveBattlefield(g_campaign.ZoneFilePath(zone), "Stock"), 1) << g_gameDoc.LastError();
        g_gameDoc.ResetForNewGame();
    }

    static int CountUnits(int player, bool hqs)
    {
        int n = 0;
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == player && (u->IsHQ() != 0) == hqs) ++n;
        return n;
    }
    static const CHeadquarters* HQOf(int player)
    {
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == player && u->IsHQ())
                return dynamic_cast<const CHeadquarters*>(u);
        return nullptr;
    }
    // Loads a zone's saved file without setting anything up; it holds one
    // battle, whatever it came from.
    static void LoadZoneFile(int zone)
    {
        ASSERT_EQ(g_gameDoc.LoadBattlefield(g_campaign.ZoneFilePath(zone), "Nothing"), 1);
    }
};

TEST_F(ZoneBattleTest, OwnZoneIsPlayedAsPlayerTwo)
{
    g_campaign.zones[5].attacker = 0;
    g_campaign.StartZoneBattle(5, 0, 0);
    EXPECT_EQ(g_localPlayer, 2);
    const CPlayer& local = GetPlayer(2);
    EXPECT_EQ(local.controller, kControllerHuman);
    EXPECT_EQ(local.GetName(), "Side 2");
    EXPECT_EQ(local.faction, kDeathCult);
    EXPECT_EQ(local.score, 777);
    EXPECT_EQ(local.technology[40], 0x3C);
    EXPECT_EQ(local.alliance_mask, 1u << 2);
    EXPECT_EQ(local.flags & 0x13f, 0x1u);
    EXPECT_EQ(local.credits, 999999);   // the treasury, clamped
    EXPECT_EQ(GetPlayer(1).controller, kControllerNone);
    EXPECT_EQ(GetPlayer(1).GetName(), "");
    EXPECT_EQ(g_gameDoc.timeLimit, 900000);
    // Everything is the local player's; the Enforcer headquarters made way
    // for one of the local tribe where it stood.
    EXPECT_EQ(CountUnits(1, false) + CountUnits(1, true), 0);
    EXPECT_EQ(CountUnits(2, false), 3);
    const CHeadquarters* hq = HQOf(2);
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(hq->Traits().tribe, kDeathCult);
    EXPECT_EQ(CountUnits(2, true), 1);
    EXPECT_LE(std::abs(hq->pos.x - 16 * kCellPixels), 4 * kCellPixels);
    EXPECT_LE(std::abs(hq->pos.y - 8 * kCellPixels), 4 * kCellPixels);
    // The zone is counted for the local side.
    const CampaignZone& z = g_campaign.zones[5];
    EXPECT_EQ(z.warriors, 3);
    EXPECT_EQ(z.selectedWarriors, 2);
    EXPECT_EQ(z.buildings, 1);
}

TEST_F(ZoneBattleTest, ForeignZoneIsAttackedFromTheMoveDirection)
{
    g_campaign.StartZoneBattle(6, 1, 0);
    EXPECT_EQ(g_localPlayer, 1);   // the battlefield's open place
    const CPlayer& local = GetPlayer(1);
    EXPECT_EQ(local.controller, kControllerHuman);
    EXPECT_EQ(local.GetName(), "Side 2");
    EXPECT_EQ(local.faction, kDeathCult);
    EXPECT_EQ(local.flags & 0x13f, 0x7u);
    // The local side's two zones of 50,000 and 1,500,000 give 775,000; each pays 387,500.
    EXPECT_EQ(local.credits, 775000);
    EXPECT_EQ(g_campaign.zones[9].treasury, 50000 - 387500 < 0 ? 0 : 50000 - 387500);
    EXPECT_EQ(g_campaign.zones[5].treasury, 1500000 - 387500);
    // The defender is the owner side on the battlefield's computer player.
    const CPlayer& defender = GetPlayer(2);
    EXPECT_EQ(defender.GetName(), "Side 3");
    EXPECT_EQ(defender.faction, kCyborg);
    EXPECT_EQ(defender.controller, 3);
    EXPECT_EQ(defender.credits, 70000);
    EXPECT_EQ(defender.flags & 0x13e, 0x6u);
    EXPECT_EQ(g_campaign.zones[6].attacker, 3);
    EXPECT_GE(g_gameDoc.timeLimit, 3600000);
    // Arriving from the left neighbour: 256 pixels from the right edge, mid-height.
    const CHeadquarters* hq = HQOf(1);
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(hq->Traits().tribe, kDeathCult);
    EXPECT_LE(std::abs(local.base_x - (768 - 256)), 5 * kCellPixels);
    EXPECT_LE(std::abs(local.base_y - 256), 5 * kCellPixels);
    // The defender keeps its units.
    EXPECT_EQ(CountUnits(2, false), 3);
}

TEST_F(ZoneBattleTest, ForeignZoneWithoutDirectionDrawsOne)
{
    for (int run = 0; run < 6; ++run) {
        now = 1000 + 4567 * run;
        g_campaign.zones[6].attacker = 0;
        g_campaign.StartZoneBattle(6, 0, 0);
        const CPlayer& local = GetPlayer(1);
        const bool edge = std::abs(local.base_x - 512) <= 96 || std::abs(local.base_x - 256) <= 96;
        const bool middle = std::abs(local.base_x - 384) <= 96;
        EXPECT_TRUE(edge || middle) << local.base_x;
    }
}

TEST_F(ZoneBattleTest, DefenceBringsTheAttackerWithItsStrength)
{
    g_campaign.zones[5].attacker = 3;
    g_campaign.difficulty = 0;
    g_campaign.StartZoneBattle(5, 0, 0);
    EXPECT_EQ(g_localPlayer, 2);
    EXPECT_EQ(GetPlayer(2).GetName(), "Side 2");
    const CPlayer& raider = GetPlayer(1);
    EXPECT_EQ(raider.GetName(), "Side 3");
    EXPECT_EQ(raider.faction, kCyborg);
    EXPECT_GE(raider.controller, kControllerAiFirst);
    // Side 3 owns zones 6 (70,000) and 10 (50,000): strength 60,000, each pays 30,000.
    EXPECT_EQ(raider.credits, 60000);
    EXPECT_EQ(g_campaign.zones[6].treasury, 40000);
    EXPECT_EQ(g_campaign.zones[10].treasury, 20000);
    EXPECT_EQ(raider.flags & 0x13e, 0x6u);
    EXPECT_GE(g_gameDoc.timeLimit, 3600000);
    EXPECT_EQ(g_campaign.zones[5].attacker, 3);   // pending until the battle is settled
    const CHeadquarters* hq = HQOf(1);
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(hq->Traits().tribe, kCyborg);
    ASSERT_NE(HQOf(2), nullptr);
    EXPECT_EQ(HQOf(2)->Traits().tribe, kDeathCult);
}

TEST_F(ZoneBattleTest, LiftedUnitsLeaveTheZoneAndArriveInTheNext)
{
    g_campaign.LiftSelectedUnits(5);
    int lifted = 0;
    for (CUnit* u : g_campaign.lifted) lifted += u != nullptr;
    EXPECT_EQ(lifted, 2);
    EXPECT_EQ(g_campaign.zones[5].warriors, 1);
    EXPECT_EQ(g_campaign.zones[5].selectedWarriors, 0);
    // The zone's file was saved without them.
    LoadZoneFile(5);
    EXPECT_EQ(CountUnits(2, false), 1);

    g_campaign.StartZoneBattle(9, 0, -1);
    for (CUnit* u : g_campaign.lifted) EXPECT_EQ(u, nullptr);
    EXPECT_EQ(CountUnits(2, false), 5);
    EXPECT_EQ(g_campaign.zones[9].warriors, 5);
    const CPlayer& local = GetPlayer(2);
    int nearBase = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        const CUnit* u = g_unitTable.GetSlot(id);
        if (u && !u->IsHQ() && std::abs(u->pos.x - local.base_x) <= 4 * kCellPixels &&
            std::abs(u->pos.y - local.base_y) <= 4 * kCellPixels)
            ++nearBase;
    }
    EXPECT_EQ(nearBase, 2);
}

TEST_F(ZoneBattleTest, SaveZoneBattleCountsAndCopiesTheSidesOut)
{
    g_campaign.StartZoneBattle(5, 0, 0);
    GetPlayer(2).credits = 4;
    g_playerTable[3].SetName("Scribbled");
    EXPECT_EQ(g_campaign.SaveZoneBattle(5), 1);
    EXPECT_EQ(g_playerTable[3].GetName(), "Side 3");
    EXPECT_EQ(g_localPlayer, 2);
    EXPECT_EQ(g_map.GetWidth(), 20);
    EXPECT_EQ(g_map.GetHeight(), 15);
    LoadZoneFile(5);
    EXPECT_EQ(GetPlayer(2).credits, 4);
}

TEST_F(ZoneBattleTest, AttackStrengthTable)
{
    const struct {
        std::vector<int32_t> treasuries;   // of the side's zones
        int strength;
        std::vector<int32_t> kept;
    } cases[] = {
        {{50000}, 25000, {37500}},
        {{}, 0, {}},
        {{40000, 20000}, 30000, {25000, 5000}},
        {{10000, 0}, 5000, {7500, 0}},
        {{30000, 30000, 30000}, 30000, {20000, 20000, 20000}},
    };
    for (const auto& c : cases) {
        for (CampaignZone& z : g_campaign.zones) z = CampaignZone{};
        g_campaign.zones[0].owner = 1;
        g_campaign.zones[0].treasury = 99999;   // another side's, never levied
        for (size_t i = 0; i < c.treasuries.size(); ++i) {
            g_campaign.zones[3 + i].owner = 2;
            g_campaign.zones[3 + i].treasury = c.treasuries[i];
        }
        EXPECT_EQ(g_campaign.GatherAttackStrength(2), c.strength);
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(g_campaign.zones[3 + i].treasury, c.kept[i]);
        EXPECT_EQ(g_campaign.zones[0].treasury, 99999);
    }
}

TEST_F(ZoneBattleTest, SettlingAWonAttackTakesTheZone)
{
    g_campaign.currentZone = 6;
    g_campaign.StartZoneBattle(6, 1, 0);
    g_campaign.lifted[0] = new CWarrior;
    g_gameDoc.winner = 1;
    GetPlayer(1).credits = 12345;
    now += 9000;
    g_campaign.SettleBattle();
    const CampaignZone& z = g_campaign.zones[6];
    EXPECT_EQ(z.owner, 2);
    EXPECT_EQ(z.treasury, 12345);
    EXPECT_EQ(z.attacker, 0);
    EXPECT_EQ(g_campaign.lifted[0], nullptr);
    EXPECT_EQ(g_campaign.lastTick, now);
    LoadZoneFile(6);
    EXPECT_EQ(CountUnits(2, false) + CountUnits(2, true), 0);   // the defender's units are gone
    EXPECT_EQ(CountUnits(1, true), 1);
    EXPECT_NE(g_gameDoc.flags & kDocSettingsStored, 0);
}

TEST_F(ZoneBattleTest, SettlingALostDefenceGivesTheZoneToTheAttacker)
{
    g_campaign.zones[5].attacker = 3;
    g_campaign.StartZoneBattle(5, 0, 0);
    g_gameDoc.winner = 1;
    GetPlayer(2).flags |= kPlayerGoalUnits;
    g_campaign.SettleBattle();
    EXPECT_EQ(g_campaign.zones[5].owner, 3);
    EXPECT_EQ(g_campaign.zones[5].attacker, 0);
    LoadZoneFile(5);
    EXPECT_EQ(CountUnits(2, false) + CountUnits(2, true), 0);
    EXPECT_EQ(CountUnits(1, true), 1);
}

TEST_F(ZoneBattleTest, DefenceIsWonOnlyByBeatingTheRaiderOff)
{
    // Set up as the map screen does, nothing set by hand: how the battle
    // ended decides the zone.  Leaving before it is decided (quitting at
    // once) leaves the zone to the raider, as a lost battle does.
    const struct {
        const char* outcome;
        int winner;
        int owner;   // of zone 5 afterwards
    } cases[] = {{"beaten off", 2, 2}, {"left undecided", 0, 3}, {"lost", 1, 3}};
    for (const auto& k : cases) {
        g_campaign.zones[5].owner = 2;
        g_campaign.zones[5].attacker = 3;
        g_campaign.currentZone = 5;
        g_campaign.StartZoneBattle(5, 0, 0);
        ASSERT_EQ(g_localPlayer, 2);
        const CPlayer& local = GetPlayer(2);
        EXPECT_EQ(local.flags & (kPlayerGoalUnits | kPlayerGoalBuildings), kPlayerGoalUnits | kPlayerGoalBuildings)
            << k.outcome;
        // The raider knows where the zone's headquarters stand.
        ASSERT_NE(HQOf(2), nullptr);
        EXPECT_TRUE(HQOf(2)->IsVisibleTo(1)) << k.outcome;
        g_gameDoc.winner = k.winner;
        g_campaign.SettleBattle();
        EXPECT_EQ(g_campaign.zones[5].owner, k.owner) << k.outcome;
        EXPECT_EQ(g_campaign.zones[5].attacker, 0) << k.outcome;
        LoadZoneFile(5);
        EXPECT_EQ(CountUnits(2, false) + CountUnits(2, true) > 0, k.owner == 2) << k.outcome;
        EXPECT_EQ(CountUnits(1, true) > 0, k.owner == 3) << k.outcome;
        WriteZoneBattlefield(5);
    }
}

TEST_F(ZoneBattleTest, CiviliansDefendWithTheirOwnTribeWhateverTheFileHolds)
{
    // An older campaign file gave the civilians the tribe the player chose.
    g_campaign.sides[0].faction = kDeathCult;
    g_campaign.sides[0].SetName("Civilian");
    g_campaign.zones[6].owner = 0;
    g_campaign.StartZoneBattle(6, 1, 0);
    EXPECT_EQ(GetPlayer(2).GetName(), "Civilian");
    EXPECT_EQ(GetPlayer(2).faction, 0);
    EXPECT_EQ(GetPlayer(2).controller, 4);
}

TEST_F(ZoneBattleTest, SettlingALossWithoutAttackerKeepsTheOwner)
{
    g_campaign.StartZoneBattle(5, 0, 0);
    g_gameDoc.winner = 1;
    GetPlayer(2).flags |= kPlayerGoalUnits;
    g_campaign.SettleBattle();
    EXPECT_EQ(g_campaign.zones[5].owner, 2);
    LoadZoneFile(5);
    EXPECT_EQ(CountUnits(2, false), 3);
}

TEST_F(ZoneBattleTest, MissingZoneFileIsReportedAndTheSetUpGoesOn)
{
    plat::DeleteFile(g_campaign.ZoneFilePath(9));
    plat::ClearMessageBoxLog();
    g_campaign.StartZoneBattle(9, 0, 0);
    ASSERT_FALSE(plat::MessageBoxLog().empty());
    EXPECT_NE(plat::MessageBoxLog()[0].find("Camp09.BFD"), std::string::npos);
    EXPECT_EQ(g_localPlayer, 2);
}

}  // namespace
