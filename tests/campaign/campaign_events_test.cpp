// The campaign's random events on an open battlefield with real designs
// (crates and mines around the base, the offers and their fallbacks, the
// zone saved afterwards), and the technology shop's prices, list and
// purchases over the real module catalogue.
#include <cstdlib>
#include <set>

#include "campaign/campaign.h"
#include "campaign/campaign_events.h"
#include "campaign/tech_shop.h"
#include "engine/gamemath.h"
#include "frontend/screen_skin.h"
#include "platform/files.h"
#include "support/disk_failure.h"
#include "units/design_fixture.h"

namespace {

// A faction number, equal here to the local side's index by coincidence. The two are independent:
// the fallback test sets side 2's faction to 1 while the player stays number 2.
constexpr int kBiker = 2;
constexpr int kBaseX = 16, kBaseY = 16;   // the local player's base cell

// The shared generator's first draw in [0, n) after seeding with `seed`.
int FirstDraw(uint32_t seed, int n)
{
    // Unsigned wrap-around in the product does no harm, since the mask keeps only the low 20 bits.
    // Seed 1 gives 3877 + 29573 = 33450.
    const uint32_t x = (seed * 3877u + 29573u) & 0xFFFFFu;
    // The product is taken in 64 bits because a 20-bit value times n passes 32 bits once n exceeds
    // 4096. A range of 0 gives 0 instead of dividing by zero, which the mines at difficulty 0 rely
    // on.
    return int((uint64_t(x) * uint64_t(n)) >> 20);
}

// Puts the global campaign, player 2 and the generator into one known state, so each test changes
// only what it is about. The tests then call CampaignEvent or the shop functions directly and read
// the results back from those globals, through Items, UnitsOf and Has, and from the recorded
// sounds.
class CampaignEventTest : public DesignFixture {
protected:
    void SetUp() override
    {
        DesignFixture::SetUp();
        // Every test starts the shared generator from the same seed, whatever
        // the tests run before it in this process drew.
        g_randomSeed = 1;
        SetSkinDirectories(dir.path(), dir.path());
        plat::CreateDirectory(dir.path() + "\\Maps\\Campaign\\Save");
        // The callback captures this fixture, so TearDown must replace it before the fixture is
        // destroyed. It records each id in order, and sounds.back() is then the latest sound
        // played.
        SetSkinSoundPlayer([this](int id, int, int, int, int) {
            sounds.push_back(id);
            return 1;
        });
        CCampaign& c = g_campaign;
        c.zoneCount = 16;
        c.columns = c.rows = 4;
        c.tribeCount = 3;
        c.localSide = 2;
        c.difficulty = 4;
        c.currentZone = 5;
        c.prefix = "Camp";
        // All zones are reset before zone 5 is filled in; the other way round would wipe its owner
        // and treasury.
        for (CampaignZone& z : c.zones) z = CampaignZone{};
        c.zones[5].owner = 2;
        // Large enough for the offers made in the tests that leave it alone; the others set their
        // own sum.
        c.zones[5].treasury = 100000;
        for (int s = 0; s < kCampaignSides; ++s) c.sides[s].Init();
        c.sides[2].faction = kBiker;
        g_localPlayer = 2;
        GetPlayer(2).faction = kBiker;
        // Player positions are in pixels, so the cell is scaled here, and tests compare in cells
        // after dividing by kCellPixels.
        GetPlayer(2).base_x = kBaseX * kCellPixels;
        GetPlayer(2).base_y = kBaseY * kCellPixels;
        // Owned technology is held twice, by the player and by the campaign's side. Both start
        // empty, so a bit found later was granted or bought by the test itself.
        for (CPlayer* p : {&GetPlayer(2), &c.sides[2]}) std::fill(std::begin(p->technology), std::end(p->technology), 0);
    }
    void TearDown() override
    {
        g_campaign.pendingEvent = -1;
        SetSkinSoundPlayer(nullptr);
        SetSkinDirectories("", "");
        DesignFixture::TearDown();
    }

    // The terrain items on the battlefield: (x, y, item).
    static std::vector<std::array<int, 3>> Items()
    {
        // Scans row by row and skips cells whose item is 0. A cell yields at most one entry, so
        // this counts occupied cells, not placements.
        std::vector<std::array<int, 3>> items;
        for (int y = 0; y < g_map.GetHeight(); ++y)
            for (int x = 0; x < g_map.GetWidth(); ++x)
                if (g_map.GetItem(x, y)) items.push_back({x, y, g_map.GetItem(x, y)});
        return items;
    }
    static int UnitsOf(int p)
    {
        int n = 0;
        // Slots are walked from 1, and empty ones return null and are skipped.
        for (int id = 1; id < UnitTable::kSlots; ++id)
            if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == p) ++n;
        return n;
    }
    // One bit per technology, lowest bit first: number 37 is byte 37 >> 3 = 4, bit 37 & 7 = 5. The
    // shift binds tighter than the &, so the byte is shifted before the single bit is masked out.
    static bool Has(const CPlayer& p, int n) { return (p.technology[n >> 3] >> (n & 7) & 1) != 0; }

    std::vector<int> sounds;
};

TEST_F(CampaignEventTest, CratesAndMinesByDifficultyAroundTheBase)
{
    struct Case {
        int event, difficulty, fewest, most, item;   // item 0: a mine
    };
    // fewest and most are the exact ends of the count at that difficulty, both of which must turn
    // up over the 300 seeds. Harder settings narrow the range for crates and widen it for mines.
    const Case cases[] = {
        {kEventAmmo, 9, 2, 4, '7'},    {kEventAmmo, 0, 2, 13, '7'},  {kEventDevices, 9, 3, 3, '6'},
        {kEventDevices, 0, 3, 12, '6'}, {kEventGold, 9, 4, 6, '3'},   {kEventMines, 0, 4, 4, 0},
        {kEventMines, 9, 4, 30, 0},     {kEventFirstAid, 9, 2, 2, '2'}, {kEventRepairKits, 0, 2, 11, '4'},
    };
    for (const Case& c : cases) {
        g_campaign.difficulty = c.difficulty;
        std::set<int> counts, kinds;
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            // A fresh map for each seed, or items from earlier rounds would pile up and spoil the
            // count. The seed is set after loading, so that the first draw after it is the one
            // that decides the number placed.
            LoadAsciiMap(OpenField(32, 32));
            g_randomSeed = seed;
            CampaignEvent event;
            event.Apply(g_campaign, c.event);
            // Crates start at the case's lowest count, mines at 4 whatever the difficulty.
            const int base = c.event == kEventMines ? 4 : c.fewest;
            // The number of possible counts, not the highest one. Mines at difficulty 9 have 27,
            // giving 4 + 0..26 = 4..30; at difficulty 0 the range is empty, the draw is 0 and
            // there are exactly 4. Ammunition at difficulty 9 has 4 - 2 + 1 = 3, giving 2..4.
            const int span = c.event == kEventMines ? 3 * c.difficulty : c.most - c.fewest + 1;
            ASSERT_EQ(event.placed, base + FirstDraw(seed, span)) << c.event << " seed " << seed;
            counts.insert(event.placed);
            const auto items = Items();
            // Placements may share a cell, so fewer items than event.placed can remain, but at
            // least one must.
            EXPECT_LE(int(items.size()), event.placed);
            EXPECT_GE(int(items.size()), 1);
            for (const auto& [x, y, item] : items) {
                // Eight cells either way makes a square of 17 by 17 cells centred on the base.
                EXPECT_LE(std::abs(x - kBaseX), 8) << c.event;
                EXPECT_LE(std::abs(y - kBaseY), 8) << c.event;
                if (c.item) {
                    EXPECT_EQ(item, c.item);
                } else {
                    EXPECT_GE(item, 37);
                    // Integer division: difficulty 9 allows 37 + 4 = 41, which makes five kinds,
                    // and difficulty 0 leaves only 37. The two checks on kinds after the loop rest
                    // on this.
                    EXPECT_LE(item, 37 + c.difficulty / 2);
                    kinds.insert(item);
                }
            }
        }
        EXPECT_EQ(*counts.begin(), c.fewest) << c.event << " at " << c.difficulty;
        EXPECT_EQ(*counts.rbegin(), c.most) << c.event << " at " << c.difficulty;
        if (c.event == kEventMines && c.difficulty == 0) {
            EXPECT_EQ(kinds, std::set<int>{37});
        }
        if (c.event == kEventMines && c.difficulty == 9) {
            EXPECT_EQ(kinds.size(), 5u);
        }
    }
}

TEST_F(CampaignEventTest, CratesNeverLandOnBlockedGroundWhenOpenGroundIsDrawn)
{
    // Water everywhere but the base's row: a cell that cannot be walked on
    // is drawn again.
    std::string picture;
    // One walkable row out of 32. It is the base's row, so it always lies within the 17 rows in
    // which crates are drawn.
    for (int y = 0; y < 32; ++y) picture += std::string(32, y == kBaseY ? '.' : '~') + "\n";
    int onWater = 0, crates = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        LoadAsciiMap(picture);
        g_randomSeed = seed;
        CampaignEvent event;
        event.Apply(g_campaign, kEventGold);
        for (const auto& [x, y, item] : Items()) {
            ++crates;
            onWater += y != kBaseY;
        }
    }
    // Eleven draws with a chance of 1 in 17 each find the row about half the
    // time (one draw alone: 1 in 17); the rest stay on the last cell drawn.
    const int onLand = crates - onWater;
    // The share on land must lie between one third and two thirds, tested in integers. Eleven
    // draws give 1 - (16/17)^11, about 0.49. A single draw would give about 0.06 and fail the
    // lower bound, while redrawing without limit would approach 1 and fail the upper one.
    EXPECT_GT(onLand * 3, crates);
    EXPECT_LT(onLand * 3, crates * 2);
}

TEST_F(CampaignEventTest, MercenariesAreOfferedPaidAndSetDown)
{
    // Three designs are saved but only this one qualifies, so every offer must name it. The other
    // two show that immobile units and buildings are passed over.
    ASSERT_EQ(SaveUnitFile("Rider", "Rider", *Warrior({kBikerShotgun})), 1);
    ASSERT_EQ(SaveUnitFile("Gun Post", "Gun Post", *Vehicle({kTripodGunPlace, kHvyMGTurret})), 1);   // immobile
    ASSERT_EQ(SaveUnitFile("Base", "Base", *Headquarters()), 1);                                       // a building
    std::unique_ptr<CUnit> rider(LoadUnitFromFile("Rider"));
    ASSERT_TRUE(rider);
    // The cost may carry a sign, so its absolute value is what is compared and paid.
    const int price = std::abs(rider->GetCost());
    ASSERT_GT(price, 0);
    // Pays for twelve riders with 5 left over; the remainder shows later that exactly count times
    // price is taken.
    g_campaign.zones[5].treasury = 12 * price + 5;
    std::set<int> offered;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        g_randomSeed = seed;
        CampaignEvent event;
        event.Apply(g_campaign, kEventMercenaries);
        ASSERT_TRUE(event.offered);
        EXPECT_EQ(event.event, kEventMercenaries);
        EXPECT_EQ(event.name, "Rider");
        EXPECT_EQ(event.price, price);
        offered.insert(event.count);
    }
    EXPECT_EQ(*offered.begin(), 1);
    EXPECT_LE(*offered.rbegin(), 12);
    // Two hundred seeds must produce at least eight different counts, which rules out a fixed or
    // barely varying offer.
    EXPECT_GE(offered.size(), 8u);

    g_randomSeed = 7;
    CampaignEvent event;
    event.Apply(g_campaign, kEventMercenaries);
    // Applying the event only makes an offer. Units are counted before Accept so that the
    // difference is what Accept set down.
    const int before = UnitsOf(2);
    ASSERT_TRUE(event.Accept(g_campaign));
    EXPECT_EQ(g_campaign.zones[5].treasury, 12 * price + 5 - event.count * price);
    EXPECT_EQ(UnitsOf(2), before + event.count);
    // Checks every unit in the table, whoever owns it, with pixel positions turned back into
    // cells.
    for (int id = 1; id < UnitTable::kSlots; ++id)
        if (CUnit* u = g_unitTable.GetSlot(id)) {
            EXPECT_LE(std::abs(u->pos.x / kCellPixels - kBaseX), 4);
            EXPECT_LE(std::abs(u->pos.y / kCellPixels - kBaseY), 4);
        }
}

// However many the treasury could pay, at most twelve mercenaries are
// offered.
TEST_F(CampaignEventTest, MercenariesAreAtMostTwelve)
{
    ASSERT_EQ(SaveUnitFile("Rider", "Rider", *Warrior({kBikerShotgun})), 1);
    std::unique_ptr<CUnit> rider(LoadUnitFromFile("Rider"));
    ASSERT_TRUE(rider);
    g_campaign.zones[5].treasury = 100 * std::abs(rider->GetCost());
    std::set<int> offered;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        // Neighbouring seeds move the first raw value by only 3877, so seeds 1 to 200 would stop
        // at 804973 of 1048576 and never reach the top of the range. Steps of 5003 reach both
        // ends, as the exact limits 1 and 12 require.
        g_randomSeed = seed * 5003u;
        CampaignEvent event;
        event.Apply(g_campaign, kEventMercenaries);
        ASSERT_TRUE(event.offered);
        offered.insert(event.count);
    }
    EXPECT_EQ(*offered.begin(), 1);
    EXPECT_EQ(*offered.rbegin(), 12);
}

TEST_F(CampaignEventTest, AnOfferTheTreasuryCannotPayBuysNothing)
{
    ASSERT_EQ(SaveUnitFile("Rider", "Rider", *Warrior({kBikerShotgun})), 1);
    g_randomSeed = 3;
    CampaignEvent event;
    event.Apply(g_campaign, kEventMercenaries);
    ASSERT_TRUE(event.offered);
    // Lowered after the offer is made, to one short of a single unit. Accept must therefore look
    // at the treasury as it is now, and refuse without taking money or placing units.
    g_campaign.zones[5].treasury = event.price - 1;
    EXPECT_FALSE(event.Accept(g_campaign));
    EXPECT_EQ(g_campaign.zones[5].treasury, event.price - 1);
    EXPECT_EQ(UnitsOf(2), 0);
}

TEST_F(CampaignEventTest, OffersFallBackFromHeroToMercenariesToTechnology)
{
    ASSERT_EQ(SaveUnitFile("Rider", "Rider", *Warrior({kBikerShotgun})), 1);
    ASSERT_EQ(SaveUnitFile("Boss Trike", "Boss Trike", *Vehicle({kBikerHeroChassis})), 1);
    std::unique_ptr<CUnit> boss(LoadUnitFromFile("Boss Trike"));
    // Without a design that loads as a hero, the fallback would start at once and the hero checks
    // would mean nothing.
    ASSERT_TRUE(boss && boss->IsHero());
    const int heroPrice = std::abs(boss->GetCost());

    // The hero, paid by the absolute value of its cost.
    g_campaign.zones[5].treasury = heroPrice;
    CampaignEvent hero;
    hero.Apply(g_campaign, kEventHero);
    EXPECT_EQ(hero.event, kEventHero);
    EXPECT_EQ(hero.name, "Boss Trike");
    EXPECT_EQ(hero.price, heroPrice);
    EXPECT_EQ(hero.count, 1);
    ASSERT_TRUE(hero.Accept(g_campaign));
    EXPECT_EQ(g_campaign.zones[5].treasury, 0);

    // A hero of another tribe is no hero here: the mercenaries come.  The
    // hero's design is a mobile unit the treasury can pay, so the mercenary
    // scan takes it first ("Boss Trike" is listed before "Rider") and keeps
    // it when the draw before the next file is 0; the failed hero scan held
    // no candidate and drew nothing.
    g_campaign.zones[5].treasury = heroPrice;
    // Only the campaign side changes tribe; the player's own faction is left alone, and the clan
    // check at the end reads that one.
    g_campaign.sides[2].faction = 1;
    std::set<std::string> names;
    for (uint32_t n = 1; n <= 100; ++n) {
        const uint32_t seed = n * 7919u;
        g_randomSeed = seed;
        CampaignEvent mercenaries;
        mercenaries.Apply(g_campaign, kEventHero);
        EXPECT_EQ(mercenaries.event, kEventMercenaries) << seed;
        // The draw is 0 when the raw value is at most 209715, about one seed in five. For n = 1
        // the seed 7919 gives 322832, and 322832 * 5 >> 20 = 1, so the later "Rider" is taken.
        EXPECT_EQ(mercenaries.name, FirstDraw(seed, 5) == 0 ? "Boss Trike" : "Rider") << seed;
        if (mercenaries.name == "Boss Trike") {
            EXPECT_EQ(mercenaries.count, 1) << "the treasury pays one";
        }
        names.insert(mercenaries.name);
    }
    EXPECT_EQ(names.size(), 2u);

    // Nothing affordable: a technology instead, kept by the campaign's side.
    g_campaign.zones[5].treasury = 0;
    CampaignEvent technology;
    technology.Apply(g_campaign, kEventHero);
    EXPECT_EQ(technology.event, kEventTechnology);
    EXPECT_FALSE(technology.offered);
    int granted = 0;
    // Looks through every technology number from 1 to 444, since the event reports its choice only
    // in its text. The grant must appear in both the player's and the side's bits, and exactly
    // once.
    for (int n = 1; n < 445; ++n)
        if (Has(GetPlayer(2), n)) {
            ++granted;
            EXPECT_TRUE(Has(g_campaign.sides[2], n)) << n;
            EXPECT_NE(technology.text.find(g_moduleCatalog.Entry(n).name), std::string::npos);
            // Clan 0 marks a module open to every tribe.
            const int clan = g_moduleCatalog.Prototype(n).GetClan();
            EXPECT_TRUE(clan == 0 || clan == GetPlayer(2).faction) << n;
        }
    EXPECT_EQ(granted, 1);
}

TEST_F(CampaignEventTest, LeavingSavesTheZoneAndClearsThePendingEvent)
{
    // Set by hand because the event is applied directly here; Finish has to clear it.
    g_campaign.pendingEvent = kEventGold;
    g_randomSeed = 5;
    CampaignEvent event;
    event.Apply(g_campaign, kEventGold);
    event.Finish(g_campaign);
    EXPECT_EQ(g_campaign.pendingEvent, -1);
    EXPECT_TRUE(plat::FileExists(g_campaign.ZoneFilePath(5)));
    EXPECT_EQ(g_map.GetWidth(), 20) << "the grid back to one screen";
}

// Mercenaries bought in a zone that cannot then be saved are not in it:
// what was paid for them comes back, and one message names the zone's
// file and says why.
TEST_F(CampaignEventTest, MercenariesOfAZoneThatCannotBeSavedCostNothing)
{
    ASSERT_EQ(SaveUnitFile("Rider", "Rider", *Warrior({kBikerShotgun})), 1);
    g_randomSeed = 7;
    CampaignEvent event;
    event.Apply(g_campaign, kEventMercenaries);
    ASSERT_TRUE(event.Accept(g_campaign));
    // Proves that money was really paid. Otherwise the full treasury checked after Finish would
    // also pass if nothing had been bought.
    ASSERT_LT(g_campaign.zones[5].treasury, 100000);
    plat::ClearMessageBoxLog();
    {
        // The disk is full only inside this block, so the purchase comes before the failure and
        // the checks run after it.
        DiskScope full(Disk::Full);
        event.Finish(g_campaign);
    }
    EXPECT_EQ(g_campaign.zones[5].treasury, 100000);
    EXPECT_EQ(g_campaign.pendingEvent, -1);
    // Comparing the whole log also proves that there was just one message, as the log was emptied
    // before Finish.
    EXPECT_EQ(plat::MessageBoxLog(), std::vector<std::string>{plat::WritePath(g_campaign.ZoneFilePath(5)) +
                                                              ": the zone was not saved (No space left on device), so "
                                                              "it stays as it was."});
    EXPECT_FALSE(plat::FileExists(g_campaign.ZoneFilePath(5)));
}

TEST_F(CampaignEventTest, WithoutACurrentZoneNothingHappens)
{
    g_campaign.currentZone = -1;
    for (int e = 0; e < kCampaignEventCount; ++e) {
        CampaignEvent event;
        event.Apply(g_campaign, e);
        EXPECT_EQ(event.placed, 0) << e;
        EXPECT_FALSE(event.offered) << e;
    }
    EXPECT_TRUE(Items().empty());
    for (int n = 0; n < 445; ++n) EXPECT_FALSE(Has(GetPlayer(2), n)) << n;
}

// ---- the technology shop ---------------------------------------------------------------

TEST_F(CampaignEventTest, ShopPrices)
{
    // The factor depends on the size of the price without its sign: 15 below 1000, 5 below 10000,
    // and 3 from there on. The pairs sit on both sides of each limit, where the shop price drops:
    // 999 * 15 = 14985 but 1000 * 5 = 5000.
    const std::pair<int, int> prices[] = {{999, 14985}, {1000, 5000},     {9999, 49995}, {10000, 30000},
                                          {1, 15},      {-999, 14985},    {-10000, 30000}, {0, 0}};
    for (const auto& [price, shop] : prices) EXPECT_EQ(ShopPrice(price), shop) << price;
}

// The shop's four categories are bands of module types; the equipment
// runs from the first vehicle armour (200) to the vehicles' ammunition (215).
TEST_F(CampaignEventTest, ShopCategoriesAreBandsOfModuleTypes)
{
    // Both ends of each band are included.
    const TechBand bands[kTechCategories] = {{1, 32}, {100, 149}, {200, 215}, {400, 444}};
    for (int category = 0; category < kTechCategories; ++category) {
        EXPECT_EQ(TechnologyBand(category).first, bands[category].first) << category;
        EXPECT_EQ(TechnologyBand(category).last, bands[category].last) << category;
        for (int n : OfferedTechnologies(GetPlayer(2), category, kBiker)) {
            EXPECT_GE(n, bands[category].first);
            EXPECT_LE(n, bands[category].last);
        }
    }
    const std::vector<int> equipment = OfferedTechnologies(GetPlayer(2), 2, kBiker);
    // Must stop the test when the list is empty, because front() and back() are undefined on an
    // empty vector. The range loop above would pass on an empty list without checking anything.
    ASSERT_FALSE(equipment.empty());
    EXPECT_EQ(equipment.front(), 200);
    EXPECT_EQ(equipment.back(), 215);
}

TEST_F(CampaignEventTest, ShopListsWhatTheTribeMayBuyAndBuyingTakesItOff)
{
    CPlayer& me = GetPlayer(2);
    // A copy taken before any purchase; the list is asked for again after buying to see the module
    // gone.
    const std::vector<int> chassis = OfferedTechnologies(me, 0, kBiker);
    auto has = [](const std::vector<int>& v, int n) { return std::find(v.begin(), v.end(), n) != v.end(); };
    EXPECT_TRUE(has(chassis, kSedan)) << "no tribe";
    EXPECT_TRUE(has(chassis, kTrike)) << "the Biker's own";
    EXPECT_FALSE(has(chassis, kBikerHeroChassis)) << "a hero's: priced below 1";
    for (int n : chassis) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 32);
        const int clan = g_moduleCatalog.Prototype(n).GetClan();
        EXPECT_TRUE(clan == 0 || clan == kBiker) << n;
    }
    // The tribe is passed as an argument, so another tribe's list can be asked for without
    // changing the player.
    EXPECT_FALSE(has(OfferedTechnologies(me, 0, 1), kTrike)) << "not for another tribe";

    const int price = TechnologyPrice(kSedan);
    EXPECT_EQ(price, ShopPrice(g_moduleCatalog.Prototype(kSedan).GetPrice()));
    // Ten credits more than needed, so the remainder shows that exactly the shop price was taken.
    me.credits = price + 10;
    ASSERT_TRUE(BuyTechnology(me, kSedan));
    EXPECT_EQ(me.credits, 10);
    EXPECT_TRUE(Has(me, kSedan));
    EXPECT_FALSE(has(OfferedTechnologies(me, 0, kBiker), kSedan));
    EXPECT_EQ(sounds.back(), 0);

    // Too few credits, or nothing chosen: sound 13 and nothing changes.
    me.credits = TechnologyPrice(kTrike) - 1;
    EXPECT_FALSE(BuyTechnology(me, kTrike));
    EXPECT_EQ(sounds.back(), 13);
    EXPECT_FALSE(Has(me, kTrike));
    EXPECT_EQ(me.credits, TechnologyPrice(kTrike) - 1);
    // Number 0 stands for no choice. It must be refused as well, without setting bit 0 of the
    // technology bits.
    EXPECT_FALSE(BuyTechnology(me, 0));
    EXPECT_EQ(sounds.back(), 13);
    EXPECT_FALSE(Has(me, 0));
}

}  // namespace
