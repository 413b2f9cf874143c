// The zone battles' set-ups on small fixture battlefields, lifting units
// out of a zone and back, the attack strength and the settling of a battle.
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "campaign/campaign_screen.h"
#include "campaign_draws.h"
#include "campaign_fixture.h"
#include "modules/module_catalog.h"
#include "support/ascii_map.h"
#include "support/disk_failure.h"
#include "units/headquarters.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

constexpr int kEnforcer = 1, kDeathCult = 3, kCyborg = 4;
// Module types: a warrior kind, a car with three seats and the two trucks.
constexpr int kWarriorKind = 311, kSedan = 1, kBuildingTruck = 33, kDeliveryTruck = 34;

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

    // A 24 x 16 (or `rows`) open battlefield: player 1 an open place, player
    // 2 a computer player of the Enforcer tribe with its headquarters at cell
    // (16, 8) and three warriors, the first two selected.
    void WriteZoneBattlefield(int zone, int rows = 16)
    {
        g_gameDoc.ResetForNewGame();
        std::string picture;
        for (int y = 0; y < rows; ++y) picture += std::string(24, '.') + "\n";
        LoadAsciiMap(picture);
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
    // Zone 5 under the attack of side 3 (the Cyborgs, from zone 6) at
    // difficulty 5, with their attack designs at hand.
    void CyborgsAttackZoneFive()
    {
        designs = std::make_unique<DesignFolderScope>(dir.path());
        WriteAttackDesigns();
        g_campaign.difficulty = 5;
        g_campaign.zones[5].attacker = 3;
        g_campaign.sides[3].current_unit = 6;
    }
    // The Cyborgs' attack designs "Attack00".."Attack14" and "Scout00"..
    // "Scout14", a warrior each, so that a defence set-up buys a force.
    void WriteAttackDesigns()
    {
        g_moduleCatalog.Fill();
        for (const char* kind : {"Attack", "Scout"})
            for (int n = 0; n <= 14; ++n) {
                CWarrior w;
                ASSERT_NE(w.AddModule(kWarriorKind), 0);
                w.Recalculate();
                char entry[32];
                std::snprintf(entry, sizeof entry, "%s%02d", kind, n);
                ASSERT_EQ(SaveUnitFile(g_factionNames[kCyborg] + "\\" + entry, entry, w), 1);
            }
        g_unitCatalog.Clear();
    }
    // Every unit of the local side on the loaded battlefield that stands on
    // it (not aboard), by kind.
    static int Standing(int player, UnitKind kind)
    {
        int n = 0;
        for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
            if (const CUnit* u = g_unitTable.GetSlot(id);
                u && u->player_id == player && IsUnitOfKind(u, kind) && !u->IsAboard() && u->pos.x >= 0)
                ++n;
        return n;
    }
    int Lifted() const
    {
        int n = 0;
        for (CUnit* u : g_campaign.lifted) n += u != nullptr;
        return n;
    }

    std::unique_ptr<DesignFolderScope> designs;   // the designs of the test's folder, while set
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

// A warrior put down where room was found for it stands in that cell's
// middle, where the room was looked for, not on the cell's corner half in
// the cells beside it (a raider there walks into its own headquarters and
// stops): the raider's force, and the units carried into a zone.
TEST_F(ZoneBattleTest, RaidersAndCarriedWarriorsStandInTheMiddleOfTheirCells)
{
    const auto inTheMiddle = [](const CUnit& u) {
        return u.pos.x % kCellPixels == kCellPixels / 2 && u.pos.y % kCellPixels == kCellPixels / 2;
    };
    CyborgsAttackZoneFive();
    g_campaign.StartZoneBattle(5, 0, 0);
    int force = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == 1 && !u->IsHQ()) {
            ++force;
            EXPECT_TRUE(inTheMiddle(*u)) << "raider " << id << " at " << u->pos.x << "," << u->pos.y;
        }
    EXPECT_GE(force, 5);

    g_campaign.zones[5].attacker = 0;
    g_campaign.LiftSelectedUnits(5);
    g_campaign.StartZoneBattle(9, 0, -1);
    const CPlayer& local = GetPlayer(2);
    int carried = 0;
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id)
        if (const CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == 2 && !u->IsHQ() &&
                                                      std::abs(u->pos.x - local.base_x) <= 4 * kCellPixels &&
                                                      std::abs(u->pos.y - local.base_y) <= 4 * kCellPixels) {
            ++carried;
            EXPECT_TRUE(inTheMiddle(*u)) << "carried " << id << " at " << u->pos.x << "," << u->pos.y;
        }
    EXPECT_EQ(carried, 2);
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

// A zone that cannot be saved after its battle (a full disk, a read-only
// folder) stays as its file holds it, and so does its record: a Trooper
// bought there is not in it, so the credits paid for it come back; owner
// and counts are the file's; one message names the file and says why.
// With the disk in order the purchase stays, paid.
TEST_F(ZoneBattleTest, AZoneThatCannotBeSavedAfterItsBattleGivesBackWhatWasSpent)
{
    designs = std::make_unique<DesignFolderScope>(dir.path());
    g_moduleCatalog.Fill();
    {
        CWarrior trooper;
        ASSERT_NE(trooper.AddModule(kWarriorKind), 0);
        trooper.Recalculate();
        ASSERT_EQ(SaveUnitFile("Trooper", "Trooper", trooper), 1);
    }
    for (const Disk disk : {Disk::Full, Disk::ReadOnly, Disk::Fine}) {
        SCOPED_TRACE(DiskName(disk));
        CCampaign& c = g_campaign;
        const std::string file = dir.ReadFile("Maps/Campaign/Save/Camp05.BFD");
        c.StartZoneBattle(5, 0, 0);
        const CampaignZone atStart = c.zones[5];
        g_unitCatalog.Build();
        g_unitCatalog.SetPurchaseReady(1);
        const int credits = GetPlayer(g_localPlayer).credits;
        ASSERT_NE(BuyUnit("Trooper", g_localPlayer), 0);
        const int paid = credits - GetPlayer(g_localPlayer).credits;
        ASSERT_GT(paid, 0);
        // The player quits the visit: a quiet own zone stays his.
        g_gameDoc.winner = 0;
        plat::ClearMessageBoxLog();
        {
            DiskScope scope(disk);
            c.SettleBattle();
        }
        const CampaignZone& z = c.zones[5];
        EXPECT_EQ(z.owner, 2);
        if (disk == Disk::Fine) {
            EXPECT_EQ(z.treasury, credits - paid);
            EXPECT_EQ(z.warriors, atStart.warriors + 1);
            EXPECT_TRUE(plat::MessageBoxLog().empty());
            LoadZoneFile(5);
            EXPECT_EQ(CountUnits(2, false), 4) << "the Trooper is in the zone";
            continue;
        }
        EXPECT_EQ(z.treasury, atStart.treasury) << "the Trooper's price came back";
        EXPECT_EQ(z.warriors, atStart.warriors);
        EXPECT_EQ(z.selectedWarriors, atStart.selectedWarriors);
        EXPECT_EQ(dir.ReadFile("Maps/Campaign/Save/Camp05.BFD"), file);
        EXPECT_EQ(plat::MessageBoxLog(),
                  std::vector<std::string>{plat::WritePath(c.ZoneFilePath(5)) + ": the zone was not saved (" +
                                           DiskReason(disk) + "), so it stays as it was."});
    }
}

// Units moved out of a zone that cannot be saved without them stay in it;
// units moved into a zone that cannot be saved with them go back into the
// zone they came from.  None is lost, none is doubled.
TEST_F(ZoneBattleTest, UnitsMovedBetweenZonesThatCannotBeSavedStayWhereTheyWere)
{
    CCampaign& c = g_campaign;
    const std::string source = dir.ReadFile("Maps/Campaign/Save/Camp05.BFD");
    {
        DiskScope full(Disk::Full);
        EXPECT_FALSE(c.LiftSelectedUnits(5));
        EXPECT_FALSE(c.MoveSelectedUnits(5, 9));
    }
    EXPECT_EQ(Lifted(), 0);
    EXPECT_EQ(c.zones[5].warriors, 3);
    EXPECT_EQ(c.zones[5].selectedWarriors, 2);
    EXPECT_EQ(dir.ReadFile("Maps/Campaign/Save/Camp05.BFD"), source);

    // Zone 9's file cannot be replaced (a folder stands in its way): the
    // two selected warriors leave zone 5 and come back to it.
    const std::string nine = dir.Join("Maps/Campaign/Save/Camp09.BFD");
    std::filesystem::remove(nine);
    std::filesystem::create_directories(nine + "/in the way");
    plat::ClearPathCache();
    plat::ClearMessageBoxLog();
    EXPECT_FALSE(c.MoveSelectedUnits(5, 9));
    EXPECT_EQ(Lifted(), 0);
    LoadZoneFile(5);
    EXPECT_EQ(CountUnits(2, false), 3);
    EXPECT_EQ(c.zones[5].warriors, 3);
    std::filesystem::remove_all(nine);
    WriteZoneBattlefield(9);
    EXPECT_TRUE(c.MoveSelectedUnits(5, 9));
    LoadZoneFile(5);
    EXPECT_EQ(CountUnits(2, false), 1);
    LoadZoneFile(9);
    EXPECT_EQ(CountUnits(2, false), 5);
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

// An attack on a zone of the civilians or of a computer side, won, lost or
// quit before it is decided, with a warrior carried in: a won attack takes
// the zone and keeps only the attacker's units; a lost or quit one leaves
// the zone to its owner with the owner's three warriors and none of the
// attacker's units, headquarters or the warrior carried in.
TEST_F(ZoneBattleTest, SettlingAnAttackLeavesOnlyTheWinnersUnits)
{
    const struct {
        const char* outcome;
        int owner;    // of zone 6 before the attack
        int winner;   // battle player: 1 the attacker, 2 the owner, 0 nobody (quit)
    } cases[] = {{"civilians, won", 0, 1},  {"civilians, lost", 0, 2},  {"civilians, quit", 0, 0},
                 {"computer, won", 3, 1},   {"computer, lost", 3, 2},   {"computer, quit", 3, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.outcome);
        // A fresh file: the settled battle of the case before is an entry
        // of the zone's own name, which a load would take first.
        plat::DeleteFile(g_campaign.ZoneFilePath(6));
        WriteZoneBattlefield(6);
        g_campaign.zones[6].owner = k.owner;
        g_campaign.zones[6].attacker = 0;
        g_campaign.currentZone = 6;
        auto* carried = new CWarrior;
        carried->move_mode = MOVE_FOOT;
        carried->health_curr = 30;
        g_campaign.lifted[0] = carried;
        g_campaign.StartZoneBattle(6, 1, 0);
        ASSERT_EQ(g_localPlayer, 1);
        ASSERT_EQ(CountUnits(1, false), 1);
        ASSERT_EQ(CountUnits(1, true), 1);
        g_gameDoc.winner = k.winner;
        g_campaign.SettleBattle();
        const bool won = k.winner == 1;
        EXPECT_EQ(g_campaign.zones[6].owner, won ? 2 : k.owner);
        EXPECT_EQ(g_campaign.zones[6].attacker, 0);
        EXPECT_EQ(g_campaign.lifted[0], nullptr);
        LoadZoneFile(6);
        EXPECT_EQ(CountUnits(1, false), won ? 1 : 0);
        EXPECT_EQ(CountUnits(1, true), won ? 1 : 0);
        EXPECT_EQ(CountUnits(2, false) + CountUnits(2, true), won ? 0 : 4);
        g_gameDoc.ResetForNewGame();
    }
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

// A campaign saved and loaded again with a foreign zone, an own zone under
// attack or a quiet own zone selected: every zone record and every side is
// as it was (nothing levied, no zone marked, no attack met), and the
// selected zone's battlefield is in the battle document.
TEST_F(ZoneBattleTest, LoadingKeepsEveryZoneWhicheverZoneIsSelected)
{
    CyborgsAttackZoneFive();
    CCampaign& c = g_campaign;
    struct Case {
        int zone;
        int hqTribe;   // of player 2's headquarters: the holder's, or the local tribe's in an own zone
    };
    const Case cases[] = {{6, kEnforcer}, {5, kDeathCult}, {9, kDeathCult}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zone);
        c.currentZone = k.zone;
        ASSERT_EQ(c.Save(Game("Maps\\Campaign\\Save\\Kept"), "Camp"), 1);
        CampaignZone before[kCampaignZones];
        std::memcpy(before, c.zones, sizeof before);
        std::vector<std::pair<int32_t, int32_t>> sides;
        for (const CPlayer& side : c.sides) sides.emplace_back(side.credits, side.current_unit);
        g_unitTable.ClearAll();

        ASSERT_EQ(c.Load(Game("Maps\\Campaign\\Save\\Kept.CMP"), "Camp"), 1);
        for (int z = 0; z < kCampaignZones; ++z) EXPECT_EQ(std::memcmp(&before[z], &c.zones[z], sizeof before[z]), 0) << "zone " << z;
        for (int s = 0; s < kCampaignSides; ++s) {
            EXPECT_EQ(c.sides[s].credits, sides[s].first) << "side " << s;
            EXPECT_EQ(c.sides[s].current_unit, sides[s].second) << "side " << s;
        }
        EXPECT_EQ(CountUnits(2, false), 3);
        ASSERT_NE(HQOf(2), nullptr);
        EXPECT_EQ(HQOf(2)->Traits().tribe, k.hqTribe);
        EXPECT_EQ(CountUnits(1, false) + CountUnits(1, true), 0) << "no force of the attacker";
        EXPECT_EQ(g_localPlayer, 2);
    }
}

// Units lifted three times out of an own zone under attack (the first time
// through the map screen, moving two warriors into the own zone below,
// which is under attack too): no attacker's force is bought into either
// zone, nothing is levied, and the local side's units are as many as
// before.
TEST_F(ZoneBattleTest, LiftingFromAnAttackedZoneBuysAndHandsOverNothing)
{
    CyborgsAttackZoneFive();
    CCampaign& c = g_campaign;
    c.zones[9].attacker = 3;
    c.currentZone = 5;
    c.zones[5].warriors = 3;          // as counted when the zone was last saved
    c.zones[5].selectedWarriors = 2;
    CampaignMapScreen screen{c};
    screen.EnterScreen();
    screen.OnLButtonDown(240, 240);   // zone 5's arrow down, into own zone 9
    screen.OnLButtonUp(240, 240);
    ASSERT_EQ(c.currentZone, 9);
    EXPECT_EQ(c.zones[9].warriors, 5);
    c.LiftSelectedUnits(5);
    c.LiftSelectedUnits(5);
    EXPECT_EQ(Lifted(), 0);

    LoadZoneFile(5);
    EXPECT_EQ(CountUnits(2, false), 1);
    EXPECT_EQ(CountUnits(1, false) + CountUnits(1, true), 0);
    LoadZoneFile(9);
    EXPECT_EQ(CountUnits(2, false), 5);
    EXPECT_EQ(CountUnits(1, false) + CountUnits(1, true), 0);
    EXPECT_EQ(c.zones[5].warriors, 1);
    EXPECT_EQ(c.zones[5].attacker, 3) << "the attack waits for its battle";
    EXPECT_EQ(c.zones[9].attacker, 3);
    EXPECT_EQ(c.sides[3].current_unit, 6);
    EXPECT_EQ(c.zones[6].treasury, 70000);
    EXPECT_EQ(c.zones[10].treasury, 50000);
    screen.ReleaseObjects();
}

// The attack on an own zone is met when the zone's battle is entered: the
// defence buys the attacker's force, from difficulty to difficulty + 2
// units (one more while difficulty + rand(3) is above the count).
TEST_F(ZoneBattleTest, DefenceBuysDifficultyToDifficultyPlusTwoUnits)
{
    CyborgsAttackZoneFive();
    for (const int difficulty : {0, 3, 7}) {
        std::set<int> counts;
        for (int run = 0; run < 40; ++run) {
            now = 7000 + 1237 * run;
            g_campaign.difficulty = difficulty;
            g_campaign.zones[5].attacker = 3;
            g_campaign.StartZoneBattle(5, 0, 0);
            counts.insert(CountUnits(1, false));
        }
        EXPECT_EQ(*counts.begin(), difficulty) << difficulty;
        EXPECT_EQ(*counts.rbegin(), difficulty + 2) << difficulty;
    }
}

// The local side's defence is lost when the battle's winner is another
// player and the local player carries any of the outcome flags 0x13e; the
// attack is over either way, and its side may attack again.
TEST_F(ZoneBattleTest, ADefenceIsLostWithTheOutcomeFlags)
{
    struct Case {
        int winner;
        uint32_t flags;
        bool lost;
    };
    const Case cases[] = {
        {1, 0x002, true},  {1, 0x004, true},  {1, 0x008, true},  {1, 0x010, true}, {1, 0x020, true},
        {1, 0x100, true},  {1, 0x001, false}, {1, 0x0c0, false}, {2, 0x13e, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.winner) + " " + std::to_string(k.flags));
        CCampaign& c = g_campaign;
        c.zones[5].owner = 2;
        c.zones[5].attacker = 3;
        c.sides[3].current_unit = 6;
        c.StartZoneBattle(5, 0, 0);
        g_gameDoc.winner = k.winner;
        GetPlayer(2).flags = (GetPlayer(2).flags & ~0x1ffu) | k.flags;
        c.SettleBattle();
        EXPECT_EQ(c.zones[5].owner, k.lost ? 3 : 2);
        EXPECT_EQ(c.zones[5].attacker, 0);
        EXPECT_EQ(c.sides[3].current_unit, 0);
        WriteZoneBattlefield(5);
    }
}

// A defence won through the map screen (enter zone, the battle, back to
// the map): the attacking side's pending attack is over, and the next step
// whose draw for zone 5 is 0 has the same side attack it again.
TEST_F(ZoneBattleTest, AfterAWonDefenceTheAttackerAttacksAgain)
{
    CCampaign& c = g_campaign;
    c.zones[5].attacker = 3;
    c.sides[3].current_unit = 6;
    c.currentZone = 5;
    CampaignMapScreen screen{c};
    screen.EnterScreen();
    screen.RunButton(campmap::kBtnEnterZone);
    ASSERT_TRUE(screen.BattlePending());
    EXPECT_EQ(GetPlayer(1).GetName(), "Side 3");
    g_gameDoc.winner = 2;
    screen.EnterScreen();
    EXPECT_EQ(c.zones[5].owner, 2);
    EXPECT_EQ(c.zones[5].attacker, 0);
    EXPECT_EQ(c.sides[3].current_unit, 0);

    c.zones[5].flags |= kZoneEventDrawn;
    const int g = 14 - c.difficulty / 2;
    g_randomSeed = SeedWhere([g](Draws& d) { return ZoneDraws(d, 16, 5, {}, g); });
    now += 5001;
    screen.Tick(now);
    EXPECT_EQ(c.zones[5].attacker, 3);
    EXPECT_EQ(c.sides[3].current_unit, 6);
    screen.ReleaseObjects();
}

// Lifting takes the selected warriors and vehicles; the building and the
// delivery truck stay, and a vehicle's passengers are put out into the zone.
TEST_F(ZoneBattleTest, LiftingLeavesTheTrucksAndPutsPassengersOut)
{
    g_moduleCatalog.Fill();
    CCampaign& c = g_campaign;
    c.StartZoneBattle(5, 0, 0);
    auto addVehicle = [](int chassis, int cellX) {
        auto* v = new CVehicle;
        EXPECT_NE(v->AddModule(chassis), 0);
        v->Recalculate();
        v->player_id = 2;
        const int id = g_unitTable.AddUnit(v);
        v->SetPos(cellX * kCellPixels + 16, 2 * kCellPixels + 16);
        v->SetSelected(true);
        return id;
    };
    addVehicle(kBuildingTruck, 2);
    addVehicle(kDeliveryTruck, 6);
    const int car = addVehicle(kSedan, 10);
    for (int i = 0; i < 2; ++i) {
        auto* w = new CWarrior;
        w->player_id = 2;
        w->move_mode = MOVE_FOOT;
        w->health_curr = 30;
        const int id = g_unitTable.AddUnit(w);
        w->SetPos((14 + i) * kCellPixels + 16, 2 * kCellPixels + 16);
        ASSERT_EQ(static_cast<CVehicle*>(g_unitTable.GetSlot(car))->LoadPassenger(id), 1);
    }
    ASSERT_EQ(c.SaveZoneBattle(5), 1);

    c.LiftSelectedUnits(5);
    int warriors = 0, vehicles = 0;
    for (CUnit* u : c.lifted) {
        if (!u) continue;
        if (IsUnitOfKind(u, UnitKind::Vehicle)) {
            ++vehicles;
            EXPECT_EQ(static_cast<CVehicle*>(u)->modules[0].id, kSedan);
            EXPECT_EQ(u->GetCarryCount(), 0);
        } else {
            ++warriors;
        }
    }
    EXPECT_EQ(warriors, 2);   // the two selected of the battlefield
    EXPECT_EQ(vehicles, 1);
    LoadZoneFile(5);
    EXPECT_EQ(Standing(2, UnitKind::Vehicle), 2) << "both trucks";
    EXPECT_EQ(Standing(2, UnitKind::Warrior), 3) << "the unselected one and the two passengers";
}

// A click on each arrow of zone 5 attacks its neighbour, and the local
// side's units arrive 256 pixels from the edge they come in by: from below
// when moving up, from above moving down, from the left moving right...
// An attack whose selected units cannot leave their zone (it cannot be
// saved without them) is called off: no battle, the units stay, and the
// player is told once why.
TEST_F(ZoneBattleTest, AnAttackWhoseUnitsCannotLeaveTheirZoneIsCalledOff)
{
    CCampaign& c = g_campaign;
    c.currentZone = 5;
    g_appState = kStateCampaign;
    CampaignMapScreen screen{c};
    screen.EnterScreen();
    WriteZoneBattlefield(5);
    c.VisitZone(5);
    ASSERT_EQ(c.SaveZoneBattle(5), 1);
    ASSERT_EQ(c.zones[5].selectedWarriors, 2);
    const std::string before = dir.ReadFile("Maps/Campaign/Save/Camp05.BFD");
    plat::ClearMessageBoxLog();
    {
        DiskScope full(Disk::Full);
        screen.OnLButtonDown(320, 180);   // the arrow into zone 6, another side's
    }
    EXPECT_EQ(g_appState, kStateCampaign) << "no battle";
    EXPECT_EQ(Lifted(), 0);
    EXPECT_EQ(c.zones[5].selectedWarriors, 2);
    EXPECT_EQ(c.zones[6].attacker, 0);
    EXPECT_EQ(dir.ReadFile("Maps/Campaign/Save/Camp05.BFD"), before);
    ASSERT_EQ(plat::MessageBoxLog().size(), 1u);
    EXPECT_NE(plat::MessageBoxLog()[0].find("Camp05.BFD: the zone was not saved (No space left on device)"),
              std::string::npos)
        << plat::MessageBoxLog()[0];
    screen.ReleaseObjects();
    g_appState = kStateIdle;
}

TEST_F(ZoneBattleTest, EachArrowEntersItsNeighbourFromTheSideItLeads)
{
    struct Case {
        int x, y;     // the arrow of zone 5 (160..319 x 120..239 on the screen)
        int zone;
        int baseX, baseY;   // on the 24 x 24 battlefield (768 pixels square)
    };
    const Case cases[] = {
        {240, 120, 1, 384, 512},   // up: in from the bottom edge
        {240, 240, 9, 384, 256},   // down: from the top
        {160, 180, 4, 512, 384},   // left: from the right
        {320, 180, 6, 256, 384},   // right: from the left
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zone);
        CCampaign& c = g_campaign;
        for (const int z : {1, 4, 6, 9}) {
            c.zones[z].owner = 3;
            c.zones[z].attacker = 0;
            WriteZoneBattlefield(z, 24);
        }
        c.currentZone = 5;
        g_appState = kStateCampaign;
        CampaignMapScreen screen{c};
        screen.EnterScreen();
        screen.OnLButtonDown(k.x, k.y);
        EXPECT_EQ(g_appState, kStateLeaveCampaign);
        EXPECT_EQ(c.currentZone, k.zone);
        EXPECT_EQ(g_localPlayer, 1);
        const CPlayer& local = GetPlayer(1);
        EXPECT_LE(std::abs(local.base_x - k.baseX), 2 * kCellPixels) << local.base_x;
        EXPECT_LE(std::abs(local.base_y - k.baseY), 2 * kCellPixels) << local.base_y;
        screen.ReleaseObjects();
        WriteZoneBattlefield(5);
    }
    g_appState = kStateIdle;
}

}  // namespace
