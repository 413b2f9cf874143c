#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "campaign_fixture.h"
#include "engine/datafile.h"
#include "engine/lz.h"
#include "support/disk_failure.h"

namespace {

class CampaignFileTest : public CampaignFixture {
protected:
    // The campaign entry of a .CMP file, unpacked; empty when missing.
    std::vector<uint8_t> Entry(const std::string& path, const char* name)
    {
        Datafile df;
        std::vector<uint8_t> data;
        if (df.Open(path, "rb") < 1) return data;
        if (const DatafileEntry* e = df.Find(name)) {
            data.resize(e->unpackedSize);
            df.GetData(e, data.data());
        }
        df.CloseNoSort();
        return data;
    }
    std::vector<std::string> EntryNames(const std::string& path)
    {
        Datafile df;
        std::vector<std::string> names;
        const int n = df.Open(path, "rb");
        for (int i = 0; i < n; ++i) names.push_back(df.GetEntry(i)->name);
        df.CloseNoSort();
        return names;
    }
    // A .CMP file holding `image` as its "Camp" entry and the zone entries
    // of a 16-zone campaign.
    void WriteCampaignFile(const std::string& path, const std::vector<uint8_t>& image, int zones = 16)
    {
        Datafile df;
        ASSERT_GE(df.Open(path, "w+b"), 0);
        ASSERT_GT(df.AddData("Camp", 1, static_cast<int>(image.size()), image.data(), 0, 0), 0);
        for (int z = 0; z < zones; ++z) {
            char name[32];
            std::snprintf(name, sizeof name, "Camp%02d.BFD", z);
            const std::string body = "hostile" + std::to_string(z);
            df.AddData(name, 1, static_cast<int>(body.size()), body.data(), 0, 0);
        }
        df.Close(1);
    }
    // The campaign's observable state as bytes (its stored image at a fixed
    // clock), to show that something changed nothing.
    std::vector<uint8_t> Snapshot(CCampaign& c)
    {
        const int32_t saved = now;
        now = 0;
        std::vector<uint8_t> image = c.StoreImage();
        now = saved;
        return image;
    }
};

TEST_F(CampaignFileTest, RoundTripIntoAFreshCampaign)
{
    auto saved = std::make_unique<CCampaign>();
    FillByHand(*saved, 20);
    saved->sides[3].technology[5] = 0x5A;
    saved->clockOrigin = now - 123456;
    WriteZoneFiles(*saved);
    ASSERT_EQ(saved->Save(Game("Maps\\Campaign\\Save\\Save1"), "Camp"), 1);
    EXPECT_TRUE(plat::FileExists(Game("Maps\\Campaign\\Save\\Save1.CMP")));

    // The working copies are overwritten from the file.
    WriteZoneFiles(*saved, "changed");
    now += 60000;
    auto loaded = std::make_unique<CCampaign>();
    loaded->lifted[3] = new CUnit;   // carried when the file was read: deleted, not dropped
    ASSERT_EQ(loaded->Load(Game("Maps\\Campaign\\Save\\Save1.CMP"), "Camp"), 1);
    for (int z = 0; z < kCampaignZones; ++z) {
        const CampaignZone& a = saved->zones[z];
        const CampaignZone& b = loaded->zones[z];
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "zone " << z;
    }
    for (int s = 0; s < kCampaignSides; ++s) {
        EXPECT_EQ(loaded->sides[s].GetName(), saved->sides[s].GetName());
        EXPECT_EQ(loaded->sides[s].credits, saved->sides[s].credits);
    }
    EXPECT_EQ(loaded->sides[3].technology[5], 0x5A);
    EXPECT_EQ(loaded->zoneCount, 20);
    EXPECT_EQ(loaded->columns, 5);
    EXPECT_EQ(loaded->rows, 4);
    EXPECT_EQ(loaded->localSide, 2);
    EXPECT_EQ(loaded->difficulty, 3);
    EXPECT_EQ(loaded->timeValue, kCampaignTimeValue);
    EXPECT_EQ(loaded->clockOrigin, now - 123456);   // relative to the clock
    for (CUnit* u : loaded->lifted) EXPECT_EQ(u, nullptr);
    for (int z = 0; z < 20; ++z) EXPECT_EQ(ZoneFile(*loaded, z), "zone" + std::to_string(z));
    // The sides went out to the player table, the local player is the local side.
    EXPECT_EQ(g_localPlayer, 2);
    EXPECT_EQ(g_playerTable[4].GetName(), "Side 4");
}

TEST_F(CampaignFileTest, PathGetsItsExtensionOnlyWhenMissing)
{
    EXPECT_EQ(CCampaign::FilePath("Save1"), "Save1.CMP");
    EXPECT_EQ(CCampaign::FilePath("Maps\\Save1.CMP"), "Maps\\Save1.CMP");
    EXPECT_EQ(CCampaign::FilePath("Maps\\Save1.cmp"), "Maps\\Save1.cmp");
}

TEST_F(CampaignFileTest, SixteenZonesStoreAllRecordsButSixteenBattlefields)
{
    FillByHand(g_campaign, 16);
    WriteZoneFiles(g_campaign);
    // A zone file beyond the campaign is not packed.
    dir.WriteFile("Maps/Campaign/Save/Camp16.BFD", "not mine");
    ASSERT_EQ(g_campaign.Save(Game("Small"), "Camp"), 1);
    std::vector<std::string> expected = {"Camp"};
    for (int z = 0; z < 16; ++z) {
        char name[32];
        std::snprintf(name, sizeof name, "Camp%02d.BFD", z);
        expected.push_back(name);
    }
    EXPECT_EQ(EntryNames(Game("Small.CMP")), expected);
    const std::vector<uint8_t> image = Entry(Game("Small.CMP"), "Camp");
    ASSERT_GT(image.size(), 4u + 1500u);
    // Zone 24's record is there though the campaign has 16 zones.
    int32_t treasury24 = 0;
    std::memcpy(&treasury24, image.data() + 4 + 24 * 60, 4);
    EXPECT_EQ(treasury24, 24007);
}

TEST_F(CampaignFileTest, MainEntryIsTheLayoutByteForByte)
{
    FillByHand(g_campaign, 25);
    g_campaign.clockOrigin = now - 70000;
    g_campaign.lastTick = now - 3000;
    g_campaign.currentZone = 7;
    WriteZoneFiles(g_campaign);
    ASSERT_EQ(g_campaign.Save(Game("Layout"), "Camp"), 1);

    CMemFile mf;
    {
        CArchive ar(&mf, CArchive::store);
        ar << int32_t{1};
        for (int z = 0; z < 25; ++z) {
            const int32_t fields[15] = {1000 * z + 7, z, z % 5, 0, 0, 0, 0, 0, z + 1, 0, z & 0x1f, 0, 0, -z, 0};
            for (int32_t f : fields) ar << f;
        }
        for (CPlayer& side : g_campaign.sides) side.Serialize(ar);
        ar << int32_t{-70000} << int32_t{36000000} << int32_t{-3000};
        for (int32_t v : {4, 2, 25, 5, 5, 3, 7}) ar << v;
    }
    std::vector<uint8_t> expected(mf.GetBuffer(), mf.GetBuffer() + mf.GetLength());
    // The prefix as an archived string: length byte, then the characters.
    for (int b : {4, int('C'), int('a'), int('m'), int('p')}) expected.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(Entry(Game("Layout.CMP"), "Camp"), expected);
}

TEST_F(CampaignFileTest, StoredTimesAreRelativeToTheClock)
{
    FillByHand(g_campaign, 16);
    g_campaign.lastTick = now - 3000;   // saved 3 s after a step
    WriteZoneFiles(g_campaign);
    ASSERT_EQ(g_campaign.Save(Game("Later"), "Camp"), 1);
    now = 9000000;
    auto loaded = std::make_unique<CCampaign>();
    ASSERT_EQ(loaded->Load(Game("Later.CMP"), "Camp"), 1);
    // Steps are 5 s apart: the next one comes 2 s after loading.
    EXPECT_EQ(loaded->lastTick + 5000 - now, 2000);
}

TEST_F(CampaignFileTest, ASideSavedWithoutANameTakesTheCallsign)
{
    for (const char* stored : {"", "Old Hand"}) {
        FillByHand(g_campaign, 16);
        g_campaign.sides[2].SetName(stored);
        WriteZoneFiles(g_campaign);
        ASSERT_EQ(g_campaign.Save(Game("Named"), "Camp"), 1);
        auto loaded = std::make_unique<CCampaign>();
        ASSERT_EQ(loaded->Load(Game("Named.CMP"), "Camp"), 1);
        EXPECT_EQ(loaded->sides[2].GetName(), *stored ? stored : "Tester");
        EXPECT_EQ(loaded->sides[3].GetName(), "Side 3");
    }
}

TEST_F(CampaignFileTest, MissingEntryFailsAndChangesNothing)
{
    FillByHand(g_campaign, 16);
    WriteZoneFiles(g_campaign);
    ASSERT_EQ(g_campaign.Save(Game("Kept"), "Camp"), 1);
    WriteZoneFiles(g_campaign, "working");
    g_campaign.zones[3].treasury = 4242;
    const std::vector<uint8_t> before = Snapshot(g_campaign);
    plat::ClearMessageBoxLog();

    EXPECT_EQ(g_campaign.Load(Game("Kept.CMP"), "Other"), 0);
    EXPECT_EQ(g_campaign.Load(Game("Nowhere.CMP"), "Camp"), 0);
    EXPECT_EQ(Snapshot(g_campaign), before);
    EXPECT_EQ(ZoneFile(g_campaign, 0), "working0");
    EXPECT_EQ(plat::MessageBoxLog().size(), 2u);
}

TEST_F(CampaignFileTest, HostileFilesAreRefusedAndChangeNothing)
{
    FillByHand(g_campaign, 16);
    WriteZoneFiles(g_campaign);
    auto source = std::make_unique<CCampaign>();
    FillByHand(*source, 16);
    const std::vector<uint8_t> good = source->StoreImage();
    // Offsets from the end: the prefix "Camp" (5 bytes), before it tribe
    // count, local side, zone count, columns, rows, difficulty, current zone.
    const size_t ints = good.size() - 5 - 28;
    auto withInt = [&](size_t index, int32_t v) {
        std::vector<uint8_t> image = good;
        std::memcpy(image.data() + ints + 4 * index, &v, 4);
        return image;
    };
    auto withPrefix = [&](const std::string& prefix) {
        std::vector<uint8_t> image(good.begin(), good.end() - 5);
        image.push_back(static_cast<uint8_t>(prefix.size()));
        image.insert(image.end(), prefix.begin(), prefix.end());
        return image;
    };
    std::vector<uint8_t> otherVersion = good;
    otherVersion[0] = 2;
    std::vector<uint8_t> foreignOwner = good;
    const int32_t nine = 9;
    std::memcpy(foreignOwner.data() + 4 + 5 * 60 + 8, &nine, 4);

    const struct {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 900)},
        {"cut in the sides", std::vector<uint8_t>(good.begin(), good.begin() + 1600)},
        {"other version", otherVersion},
        {"twelve tribes", withInt(0, 12)},
        {"local side beyond the tribes", withInt(1, 5)},
        {"thirty zones", withInt(2, 30)},
        {"grid not matching the zones", withInt(3, 7)},
        {"difficulty 10", withInt(5, 10)},
        {"current zone beyond the zones", withInt(6, 16)},
        {"zone owned by side 9", foreignOwner},
        {"prefix climbing out", withPrefix("..\\..\\x")},
        {"prefix with a separator", withPrefix("a/b")},
        {"empty prefix", withPrefix("")},
        {"prefix too long", withPrefix(std::string(40, 'c'))},
        {"prefix naming missing zones", withPrefix("Other")},
    };
    const std::vector<uint8_t> before = Snapshot(g_campaign);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCampaignFile(Game("Hostile.CMP"), c.image);
        plat::ClearMessageBoxLog();
        EXPECT_EQ(g_campaign.Load(Game("Hostile.CMP"), "Camp"), 0);
        EXPECT_FALSE(plat::MessageBoxLog().empty());
        EXPECT_EQ(Snapshot(g_campaign), before);
        EXPECT_EQ(ZoneFile(g_campaign, 0), "zone0");
    }
    // The same file whole is taken.
    WriteCampaignFile(Game("Hostile.CMP"), good);
    EXPECT_EQ(g_campaign.Load(Game("Hostile.CMP"), "Camp"), 1);
    EXPECT_EQ(ZoneFile(g_campaign, 0), "hostile0");
}

// A load whose zone battlefields cannot all be put in place (a folder
// stands where one goes, the disk is full, the folder may not be written)
// fails with one message naming the file and the reason, and leaves every
// zone file of the running campaign and the campaign itself as they were:
// those replaced before the failure are put back, and nothing is left
// beside them.
TEST_F(CampaignFileTest, ALoadThatCannotWriteEveryZoneChangesNoZone)
{
    FillByHand(g_campaign, 16);
    WriteZoneFiles(g_campaign, "saved");
    ASSERT_EQ(g_campaign.Save(Game("Kept"), "Camp"), 1);
    WriteZoneFiles(g_campaign, "working");
    g_campaign.zones[3].treasury = 4242;
    const std::vector<uint8_t> before = Snapshot(g_campaign);
    const std::string folder = dir.Join("Maps/Campaign/Save");
    const auto listing = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            files[e.path().filename().string()] =
                e.is_directory() ? "<folder>" : dir.ReadFile("Maps/Campaign/Save/" + e.path().filename().string());
        return files;
    };
    std::filesystem::remove(folder + "/Camp07.BFD");
    std::filesystem::create_directories(folder + "/Camp07.BFD/in the way");
    const auto working = listing();
    // On a disk in order the folder where a zone goes fails the load.
    for (const Disk disk : {Disk::Fine, Disk::Full, Disk::ReadOnly}) {
        SCOPED_TRACE(DiskName(disk));
        plat::ClearMessageBoxLog();
        int loaded = -1;
        {
            DiskScope scope(disk);
            loaded = g_campaign.Load(Game("Kept.CMP"), "Camp");
        }
        EXPECT_EQ(loaded, 0);
        const std::string why = disk == Disk::Fine ? std::strerror(EISDIR) : DiskReason(disk);
        EXPECT_EQ(plat::MessageBoxLog(), std::vector<std::string>{plat::ResolvePath(Game("Kept.CMP")) +
                                                                  ": the zones' battlefields cannot be written (" +
                                                                  why + ")."});
        EXPECT_EQ(listing(), working);
        EXPECT_EQ(Snapshot(g_campaign), before);
    }
    std::filesystem::remove_all(folder + "/Camp07.BFD");
    ASSERT_EQ(g_campaign.Load(Game("Kept.CMP"), "Camp"), 1);
    EXPECT_EQ(ZoneFile(g_campaign, 7), "saved7");
}

TEST_F(CampaignFileTest, FailedSaveLeavesTheOldFile)
{
    FillByHand(g_campaign, 16);
    WriteZoneFiles(g_campaign);
    ASSERT_EQ(g_campaign.Save(Game("Safe"), "Camp"), 1);
    const std::string before = dir.ReadFile("Safe.CMP");
    plat::DeleteFile(Game("Maps\\Campaign\\Save\\Camp09.BFD"));
    g_campaign.zones[0].treasury = 1;
    EXPECT_EQ(g_campaign.Save(Game("Safe"), "Camp"), 0);
    EXPECT_EQ(dir.ReadFile("Safe.CMP"), before);
    EXPECT_FALSE(plat::FileExists(Game("Safe.CMP.new")));
}

TEST_F(CampaignFileTest, SavingKeepsOtherEntriesOfTheFile)
{
    FillByHand(g_campaign, 16);
    WriteZoneFiles(g_campaign);
    {
        Datafile df;
        ASSERT_GE(df.Open(Game("Shared.CMP"), "w+b"), 0);
        df.AddData("Notes", 0, 5, "hello", 0, 0);
        df.Close(1);
    }
    ASSERT_EQ(g_campaign.Save(Game("Shared"), "Camp"), 1);
    const std::vector<uint8_t> notes = Entry(Game("Shared.CMP"), "Notes");
    EXPECT_EQ(std::string(notes.begin(), notes.end()), "hello");
    EXPECT_EQ(EntryNames(Game("Shared.CMP")).size(), 18u);
}

// A disk that fills up while the save is written, down to its last bytes
// and index: the save fails, and the campaign saved before is whole.
TEST_F(CampaignFileTest, ASaveOnAFullDiskFailsAndKeepsTheOldFile)
{
    FillByHand(g_campaign, 16);
    WriteZoneFiles(g_campaign);
    ASSERT_EQ(g_campaign.Save(Game("Full"), "Camp"), 1);
    const std::string before = dir.ReadFile("Full.CMP");
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> listed = files();
    g_campaign.zones[0].treasury = 1;
    plat::ClearMessageBoxLog();
    plat::RedirectFilesBesideForTests("/dev/full");
    const int saved = g_campaign.Save(Game("Full"), "Camp");
    plat::RedirectFilesBesideForTests(nullptr);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(plat::MessageBoxLog(),
              std::vector<std::string>{plat::WritePath(Game("Full.CMP")) +
                                       ": the campaign was not saved (No space left on device)."});
    EXPECT_EQ(dir.ReadFile("Full.CMP"), before);
    EXPECT_EQ(files(), listed) << "nothing left beside it";
    auto loaded = std::make_unique<CCampaign>();
    EXPECT_EQ(loaded->Load(Game("Full.CMP"), "Camp"), 1);
    EXPECT_EQ(loaded->zones[0].treasury, 7);

    // A limit on the file's size swept over the whole file, in 64-byte
    // steps up to its index and last bytes: every save either is whole or
    // fails and leaves the old campaign whole.
    const int64_t size = static_cast<int64_t>(before.size());
    struct rlimit kept {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    int failures = 0;
    for (int64_t limit = 64; limit <= size + 128; limit += 64) {
        SCOPED_TRACE(limit);
        g_campaign.zones[0].treasury = static_cast<int32_t>(limit);
        struct rlimit cut = kept;
        cut.rlim_cur = static_cast<rlim_t>(limit);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
        const int result = g_campaign.Save(Game("Full"), "Camp");
        setrlimit(RLIMIT_FSIZE, &kept);
        auto reread = std::make_unique<CCampaign>();
        ASSERT_EQ(reread->Load(Game("Full.CMP"), "Camp"), 1);
        if (result == 1) {
            EXPECT_EQ(reread->zones[0].treasury, limit);
        } else {
            ++failures;
            EXPECT_EQ(dir.ReadFile("Full.CMP"), before);
        }
        EXPECT_EQ(files(), listed);
        if (result == 1) break;
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_GE(failures, static_cast<int>(size / 64) - 1);
}

// The campaign's copies of a side carry every field but the units a
// computer player has committed to an attack, which the copy keeps; the
// pending-attack field (the current unit) goes with the side.
TEST(CampaignSides, CopiesKeepTheCommittedUnitsAndCarryTheRest)
{
    CPlayer from;
    from.Init();
    from.score = 11;
    from.kill_points = 12;
    from.color = 13;
    from.alliance_mask = 14;
    from.base_x = 15;
    from.base_y = 16;
    from.biography = "bio";
    from.faction = 3;
    from.current_unit = 17;
    from.flags = 0x1f;
    from.credits = 19;
    from.controller = 3;
    from.script = "A1";
    from.think_interval = 22;
    from.last_think = 23;
    from.committed = 24;
    from.technology[3] = 0x55;
    from.stats[5] = 25;
    from.SetName("From");
    CPlayer to;
    to.Init();
    to.committed = 77;
    CopyCampaignPlayer(to, from);
    EXPECT_EQ(to.committed, 77);
    EXPECT_EQ(to.current_unit, 17);
    EXPECT_EQ(to.GetName(), "From");
    EXPECT_EQ(to.score, 11);
    EXPECT_EQ(to.kill_points, 12);
    EXPECT_EQ(to.color, 13);
    EXPECT_EQ(to.alliance_mask, 14u);
    EXPECT_EQ(to.base_x, 15);
    EXPECT_EQ(to.base_y, 16);
    EXPECT_EQ(to.biography, "bio");
    EXPECT_EQ(to.faction, 3);
    EXPECT_EQ(to.flags, 0x1fu);
    EXPECT_EQ(to.credits, 19);
    EXPECT_EQ(to.controller, 3);
    EXPECT_EQ(to.script, "A1");
    EXPECT_EQ(to.think_interval, 22);
    EXPECT_EQ(to.last_think, 23);
    EXPECT_EQ(to.technology[3], 0x55);
    EXPECT_EQ(to.stats[5], 25);

    // Out to the player table and back: each side keeps its own count.
    CCampaign c;
    c.tribeCount = 3;
    c.localSide = 2;
    for (int s = 0; s <= 3; ++s) {
        c.sides[s].Init();
        c.sides[s].committed = 100 + s;
        c.sides[s].current_unit = s;
        g_playerTable[s].committed = 200 + s;
    }
    c.CopySidesOut();
    for (int s = 0; s <= 3; ++s) {
        EXPECT_EQ(g_playerTable[s].committed, 200 + s);
        EXPECT_EQ(g_playerTable[s].current_unit, s);
        g_playerTable[s].current_unit = 10 + s;
    }
    c.CopySidesBack();
    for (int s = 0; s <= 3; ++s) {
        EXPECT_EQ(c.sides[s].committed, 100 + s);
        EXPECT_EQ(c.sides[s].current_unit, 10 + s);
    }
}

TEST(CampaignPrefix, OnlyNamesThatStayInTheFolder)
{
    for (const char* good : {"Camp", "My Campaign 2", "a.b", "Z-113"}) EXPECT_TRUE(IsValidCampaignPrefix(good)) << good;
    for (const char* bad : {"", "..", "a..b", "a/b", "a\\b", "c:x", "x*", "tab\there", "\xe9t\xe9",
                            "123456789012345678901234567890123"})
        EXPECT_FALSE(IsValidCampaignPrefix(bad)) << bad;
}

}  // namespace
