#include <set>
#include <vector>

#include "campaign_fixture.h"

namespace {

class CampaignGenerationTest : public CampaignFixture {
protected:
    // Stand-ins for every stock battlefield, each holding its own name.
    void WriteStockStandIns()
    {
        for (int f = 0; f < kFactionCount; ++f)
            for (int n = 1; n <= 25; ++n) {
                char name[64];
                std::snprintf(name, sizeof name, "%s%02d.BFD", g_factionNames[f].c_str(), n);
                dir.WriteFile(std::string("Maps/Campaign/") + name, name);
            }
    }
    void New(int tribes, int zones, int difficulty, int tribe = 2)
    {
        g_campaign.tribeCount = tribes;
        g_campaign.zoneCount = zones;
        g_campaign.difficulty = difficulty;
        g_playerTable[0].faction = tribe;   // the set-up's tribe choice
        g_localPlayer = 0;
        g_campaign.NewCampaign();
    }
    static bool Tech(const CPlayer& p, int bit) { return (p.technology[bit >> 3] >> (bit & 7) & 1) != 0; }
    static int ZoneAt(int column, int row) { return column + g_campaign.columns * row; }
};

TEST_F(CampaignGenerationTest, SidesStartOnTheEdgesAndCorners)
{
    New(4, 16, 4);
    EXPECT_EQ(g_campaign.columns, 4);
    EXPECT_EQ(g_campaign.rows, 4);
    const int four[] = {ZoneAt(0, 2), ZoneAt(3, 2), ZoneAt(2, 0), ZoneAt(2, 3)};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(g_campaign.zones[four[i - 1]].owner, i) << "side " << i;
    int owned = 0;
    for (const CampaignZone& z : g_campaign.zones) owned += z.owner != 0;
    EXPECT_EQ(owned, 4);

    New(8, 16, 4);
    const int eight[] = {ZoneAt(0, 2), ZoneAt(3, 2), ZoneAt(2, 0), ZoneAt(2, 3),
                         ZoneAt(3, 3), ZoneAt(0, 0), ZoneAt(3, 0), ZoneAt(0, 3)};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(g_campaign.zones[eight[i - 1]].owner, i) << "side " << i;

    New(3, 25, 4);
    EXPECT_EQ(g_campaign.zones[ZoneAt(0, 2)].owner, 1);
    EXPECT_EQ(g_campaign.zones[ZoneAt(4, 2)].owner, 2);
    EXPECT_EQ(g_campaign.zones[ZoneAt(2, 0)].owner, 3);
    EXPECT_EQ(g_campaign.currentZone, g_campaign.localSide == 1 ? ZoneAt(0, 2)
                                      : g_campaign.localSide == 2 ? ZoneAt(4, 2)
                                                                  : ZoneAt(2, 0));
}

TEST_F(CampaignGenerationTest, TreasuriesFollowTheDifficulty)
{
    const struct {
        int difficulty, low, high, start;
    } cases[] = {{0, 20000, 210000, 150000}, {9, 20000, 120000, 60000}};
    for (const auto& c : cases) {
        std::set<int> seen;
        for (int run = 0; run < 12; ++run) {
            now = 100000 + 7777 * run;
            New(4, 25, c.difficulty);
            for (const CampaignZone& z : g_campaign.zones) {
                if (z.owner != 0) {
                    EXPECT_EQ(z.treasury, c.start);
                    continue;
                }
                EXPECT_EQ(z.treasury % 10000, 0);
                EXPECT_GE(z.treasury, c.low);
                EXPECT_LE(z.treasury, c.high);
                seen.insert(z.treasury);
            }
        }
        EXPECT_EQ(*seen.begin(), c.low) << "difficulty " << c.difficulty;
        EXPECT_EQ(*seen.rbegin(), c.high) << "difficulty " << c.difficulty;
    }
}

TEST_F(CampaignGenerationTest, SameClockSameCampaign)
{
    New(5, 20, 6);
    const std::vector<uint8_t> first = g_campaign.StoreImage();
    New(5, 20, 6);
    EXPECT_EQ(g_campaign.StoreImage(), first);
    now += 1;
    New(5, 20, 6);
    EXPECT_NE(g_campaign.StoreImage(), first);
}

TEST_F(CampaignGenerationTest, BattlefieldNumbersAreUniqueAndInTheirRanges)
{
    // Zone kinds of the 20-zone grid: A (1..5), B (6..13), C (14..22).
    const char* kinds = "AACCCCCBBBBBBBCCBBBC";
    for (int run = 0; run < 5; ++run) {
        now = 1000 + 31337 * run;
        New(4, 20, 2);
        std::set<int> numbers;
        for (int z = 0; z < 20; ++z) {
            const CampaignZone& zone = g_campaign.zones[z];
            const int low = kinds[z] == 'A' ? 1 : kinds[z] == 'B' ? 6 : 14;
            const int high = kinds[z] == 'A' ? 5 : kinds[z] == 'B' ? 13 : 22;
            EXPECT_EQ(zone.battlefieldMin, low);
            EXPECT_EQ(zone.battlefieldMax, high);
            const bool special = zone.battlefield >= 23 && zone.battlefield <= 25;
            EXPECT_TRUE(special || (zone.battlefield >= low && zone.battlefield <= high)) << "zone " << z;
            numbers.insert(zone.battlefield);
        }
        // Ranges of five A zones are just wide enough: every zone has its own.
        EXPECT_EQ(numbers.size(), 20u);
    }
}

TEST_F(CampaignGenerationTest, SidesAreComputerTribesAroundTheLocalSide)
{
    g_playerRoster.Clear();
    New(6, 25, 9, 5);
    const int local = g_campaign.localSide;
    EXPECT_GE(local, 1);
    EXPECT_LE(local, 6);
    EXPECT_EQ(g_localPlayer, local);
    std::set<int> factions;
    for (int i = 1; i <= 6; ++i) {
        const CPlayer& side = g_campaign.sides[i];
        if (i == local) {
            EXPECT_EQ(side.controller, kControllerHuman);
            EXPECT_EQ(side.GetName(), "Tester");
            EXPECT_EQ(side.faction, 5);
            continue;
        }
        EXPECT_EQ(side.controller, kControllerAiFirst);
        EXPECT_GE(side.score, 1000000 - 50);
        EXPECT_LT(side.score, 1000000 + 50);
        EXPECT_TRUE(factions.insert(side.faction).second) << "computer sides share a tribe";
        EXPECT_FALSE(side.GetName().empty());
    }
    // The civilians: their own name and controller, copied out to the table.
    EXPECT_EQ(g_campaign.sides[0].controller, 4);
    EXPECT_EQ(g_campaign.sides[0].GetName(), "Civilian");
    EXPECT_EQ(g_playerTable[0].controller, 4);
    EXPECT_EQ(g_campaign.timeValue, 36000000);
    EXPECT_EQ(g_campaign.clockOrigin, now);
    EXPECT_EQ(g_campaign.lastTick, now);
}

TEST_F(CampaignGenerationTest, EverySideHasItsOwnColourAndNameAndTheCiviliansNoTribe)
{
    // Up to eight tribes share six tribes' names and ten colours; the
    // player's colour (the first of the list, or the roster's) is one of
    // them.  Many clocks, so that draws that would repeat come up.  The
    // civilians start from what the set-up left in player-table entry 0
    // (orange, a colour of the list) while the battle last played had two
    // players: making them distinct must not hand a side the player's red.
    const struct {
        int tribes;
        uint16_t rosterColour;   // 0: the callsign is not in the roster
        uint16_t setupColour;    // player-table entry 0 before the generation
    } cases[] = {{3, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}, {8, 0xF800, 0}, {5, 0x07E0, 0}, {8, 0xF800, 0xFD00}};
    for (const auto& k : cases) {
        g_playerRoster.Clear();
        if (k.rosterColour) {
            CPlayer known;
            known.Init();
            known.SetName("Tester");
            known.color = k.rosterColour;
            g_playerRoster.Add(known);
        }
        for (int clock = 1; clock <= 40; ++clock) {
            now = 7919 * clock;
            g_playerTable[0].color = k.setupColour;
            SetBattlePlayerCount(2);
            New(k.tribes, 16, 4, 1 + clock % 6);
            const CCampaign& c = g_campaign;
            EXPECT_EQ(c.sides[0].faction, 0) << "civilians of a tribe, clock " << clock;
            EXPECT_EQ(g_playerTable[0].faction, 0);
            EXPECT_EQ(c.sides[c.localSide].GetName(), "Tester");
            for (int i = 1; i <= k.tribes; ++i)
                for (int j = i + 1; j <= k.tribes; ++j) {
                    EXPECT_FALSE(ColoursClash(c.sides[i].color, c.sides[j].color))
                        << k.tribes << " tribes, clock " << clock << ": sides " << i << " and " << j;
                    EXPECT_NE(c.sides[i].GetName(), c.sides[j].GetName())
                        << k.tribes << " tribes, clock " << clock << ": sides " << i << " and " << j;
                }
        }
    }
}

TEST_F(CampaignGenerationTest, LocalTechnologyByTribe)
{
    // The tribe's own bits, and one bit just outside them that only the
    // tribe's own draw could set.
    const struct {
        int tribe, first, last, extra, never;
    } cases[] = {
        {1, 316, 321, -1, 322}, {2, 310, 315, -1, 316}, {3, 332, 336, 338, 337},
        {4, 339, 343, -1, 344}, {5, 327, 331, -1, 326}, {6, 322, 326, -1, 321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tribe);
        New(4, 16, 0, c.tribe);
        const CPlayer& local = g_campaign.sides[g_campaign.localSide];
        for (int b = c.first; b <= c.last; ++b) EXPECT_TRUE(Tech(local, b)) << b;
        if (c.extra >= 0) {
            EXPECT_TRUE(Tech(local, c.extra));
        }
        EXPECT_FALSE(Tech(local, c.never));
        // Everything else below 445 comes from the random kinds' ranges.
        for (int b = 0; b < 445; ++b) {
            if (!Tech(local, b)) continue;
            const bool random = (b >= 1 && b <= 32) || (b >= 100 && b <= 149) || (b >= 200 && b <= 203) ||
                                (b >= 400 && b <= 444);
            const bool own = (b >= c.first && b <= c.last) || b == c.extra;
            EXPECT_TRUE(random || own) << "bit " << b;
        }
        // Bits above 444 keep their value.
        EXPECT_TRUE(Tech(local, 445));
        EXPECT_TRUE(Tech(local, 511));
        // Difficulty 0: fifteen draws of each many-bit kind.
        int high = 0;
        for (int b = 400; b <= 444; ++b) high += Tech(local, b);
        EXPECT_GE(high, 5);
        EXPECT_LE(high, 15);
    }
}

TEST_F(CampaignGenerationTest, LocalSideFromTheRoster)
{
    CPlayer known;
    known.SetName("Tester");
    known.score = 31000;
    known.color = 0x1234;
    g_playerRoster.Add(known);
    New(3, 16, 4, 1);
    const CPlayer& local = g_campaign.sides[g_campaign.localSide];
    EXPECT_EQ(local.score, 31000);
    EXPECT_EQ(local.color, 0x1234);
    EXPECT_EQ(local.kill_points, 0);
}

TEST_F(CampaignGenerationTest, ZonesStartFromTheOwnersStockBattlefields)
{
    WriteStockStandIns();
    New(4, 16, 4);
    for (int z = 0; z < 16; ++z) {
        const CampaignZone& zone = g_campaign.zones[z];
        const int faction = zone.owner ? g_campaign.sides[zone.owner].faction : 0;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%s%02d.BFD", g_factionNames[faction].c_str(), zone.battlefield);
        EXPECT_EQ(ZoneFile(g_campaign, z), expected) << "zone " << z;
    }
    EXPECT_EQ(ZoneFile(g_campaign, 16), "");
}

}  // namespace
