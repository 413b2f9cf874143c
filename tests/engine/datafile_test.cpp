// Datafile archive: exact bytes of new archives, replacing and removing
// entries, lookups in sorted and unsorted indexes, memory-file transfer, and
// a table of hostile archives that must fail cleanly.
#include "engine/datafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/archive.h"
#include "engine/lz.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "support/le_bytes.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A path that can't be opened gives an empty vector, not a failure, so a comparison with non-empty
// bytes also catches a file that was never written.
Bytes ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const Bytes& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

// Reads four bytes, lowest first, with no bounds check: at + 3 must lie inside b.
uint32_t Get32(const Bytes& b, size_t at)
{
    return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

// Builds compressible data: each value fills seven bytes, then rises by 3 modulo 256. Pattern(n,
// 1) starts with seven 1s, then seven 4s, and repeats after 256 * 7 = 1792 bytes.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t)((i / 7) * 3 + seed);
    return b;
}

// Looks the entry up and unpacks it into a buffer of exactly its unpacked size. A missing entry
// gives an empty result without a failure of its own, so a caller expecting an entry of size 0 has
// to check Find as well.
Bytes ReadEntry(Datafile& df, const char* name)
{
    const DatafileEntry* e = df.Find(name);
    if (!e)
        return {};
    Bytes out(e->unpackedSize);
    EXPECT_EQ(df.GetData(e, out.data()), (int)e->unpackedSize) << name;
    return out;
}

class DatafileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Errors then land in a log the tests can read. The log outlives a single test, so it is
        // cleared here to let Messages() count from zero.
        plat::UseHeadlessMessageBoxes(true);
        plat::ClearMessageBoxLog();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id together with suite and test name keeps tests that run at the same time,
        // in one process or several, out of each other's directories.
        m_dir = fs::temp_directory_path() /
                ("gv_datafile_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        // Process ids are reused, so a run that died before TearDown may have left this directory
        // behind. Several tests count the files in it and need it empty.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    size_t Messages() const { return plat::MessageBoxLog().size(); }
    // Gives an empty string when nothing was reported, so a comparison with an expected text fails
    // normally instead of calling back() on an empty log.
    std::string LastMessage() const
    {
        const auto& log = plat::MessageBoxLog();
        return log.empty() ? std::string() : log.back();
    }

    fs::path m_dir;
};

TEST_F(DatafileTest, NewEmptyArchiveIsSixteenBytes)
{
    // SetUp clears the message log but not the beep counter, so beeps are compared with a starting
    // value.
    const int beeps = plat::BeepCount();
    Datafile df;
    EXPECT_EQ(df.Open(Path("none"), "rb"), -1);   // missing, read only: silent
    EXPECT_EQ(Messages(), 0u);
    EXPECT_EQ(plat::BeepCount(), beeps);
    EXPECT_FALSE(fs::exists(Path("none.DTA")));

    ASSERT_EQ(df.Open(Path("fresh"), "r+b"), 0);   // created, with ".DTA" appended
    EXPECT_EQ(df.GetPath(), Path("fresh.DTA"));
    // Only the header is on disk so far: four bytes of magic and the index position. The count and
    // the sorted flag follow when the archive is closed, which makes sixteen bytes.
    EXPECT_EQ(ReadBytes(Path("fresh.DTA")).size(), 8u);
    // The argument asks for a sorted index. Even with no entries it shows on disk: the last word
    // is 1 here and 0 after CloseNoSort below. In both cases the index position is 8, straight
    // after the header.
    df.Close(1);
    EXPECT_EQ(ReadBytes(Path("fresh.DTA")),
              (Bytes{0x2E, 0x44, 0x54, 0x41, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

    ASSERT_EQ(df.Open(Path("plain.dta"), "w+b"), 0);
    df.CloseNoSort();
    EXPECT_EQ(ReadBytes(Path("plain.dta")),
              (Bytes{0x2E, 0x44, 0x54, 0x41, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    df.Close(1);   // harmless on a closed archive
    EXPECT_EQ(Messages(), 0u);
}

TEST_F(DatafileTest, ExtensionIsAppendedOnlyToFileNamesWithoutDot)
{
    fs::create_directories(m_dir / "set.v2");
    struct Case {
        std::string given, used;
    };
    // The first case has a dot only in its directory, so a search for a dot over the whole path
    // would wrongly leave ROSTER without an extension.
    const Case cases[] = {
        {Path("set.v2/ROSTER"), Path("set.v2/ROSTER.DTA")},
        {Path("set.v2/roster.bfd"), Path("set.v2/roster.bfd")},
        {Path("name"), Path("name.DTA")},
        {Path("name.ter"), Path("name.ter")},
    };
    for (const Case& c : cases) {
        Datafile df;
        EXPECT_EQ(df.Open(c.given, "w+b"), 0) << c.given;
        EXPECT_EQ(df.GetPath(), c.used);
        df.Close(1);
        EXPECT_TRUE(fs::exists(c.used)) << c.used;
    }
}

TEST_F(DatafileTest, StoredKindFollowsWhatPackingGains)
{
    const Bytes packable = Pattern(5000, 1);
    const Bytes noise = Noise(3000, 9);
    Datafile df;
    ASSERT_EQ(df.Open(Path("kinds"), "w+b"), 0);
    // AddData returns the number of bytes stored, not the number passed in, so the exact packed
    // size is kept for the offset checks below.
    int packedSize = df.AddData("packed", 1, (int)packable.size(), packable.data(), 0, 0);
    EXPECT_GT(packedSize, 0);
    EXPECT_LT(packedSize, 5000);
    // Packing is asked for, but the noise doesn't shrink. It is stored as it stands and its entry
    // says type 0, so the type in the index can differ from the one requested.
    EXPECT_EQ(df.AddData("noise", 1, (int)noise.size(), noise.data(), 0, 0), 3000);
    EXPECT_EQ(df.AddData("raw", 0, (int)packable.size(), packable.data(), 0, 0), 5000);
    const uint8_t nothing = 0;
    // Here 0 is the stored size of a successful add, although a failed add returns 0 too. The
    // lookup in the loop below tells the two apart.
    EXPECT_EQ(df.AddData("empty", 1, 0, &nothing, 0, 0), 0);

    struct Want {
        const char* name;
        int type;
        uint32_t stored, unpacked;
    };
    const Want wants[] = {{"packed", 1, (uint32_t)packedSize, 5000},
                          {"noise", 0, 3000, 3000},
                          {"raw", 0, 5000, 5000},
                          {"empty", 0, 0, 0}};
    // Data starts after the 8-byte header and entries follow without gaps in the order they were
    // added. So "noise" sits at 8 + packedSize and "raw" 3000 bytes further on.
    uint32_t offset = 8;
    for (const Want& w : wants) {
        const DatafileEntry* e = df.Find(w.name);
        ASSERT_NE(e, nullptr) << w.name;
        EXPECT_EQ(e->compression, w.type) << w.name;
        EXPECT_EQ(e->storedSize, w.stored) << w.name;
        EXPECT_EQ(e->unpackedSize, w.unpacked) << w.name;
        EXPECT_EQ(e->offset, offset) << w.name;
        offset += w.stored;
    }
    // The index begins where the last entry's data ends.
    EXPECT_EQ(df.GetIndexPosition(), offset);
    df.Close(1);

    // The index on disk: count, sorted flag, then entries field by field.
    Bytes file = ReadBytes(Path("kinds.DTA"));
    ASSERT_EQ(Get32(file, 4), offset);
    // After the data come 8 bytes for count and sorted flag, then 88 bytes for each of the four
    // entries: a 64-byte name and six 32-bit fields.
    ASSERT_EQ(file.size(), offset + 8 + 4 * 88u);
    EXPECT_EQ(Get32(file, offset), 4u);
    EXPECT_EQ(Get32(file, offset + 4), 1u);
    const size_t first = offset + 8;   // sorted: "empty" comes first
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[first])), "empty");
    EXPECT_EQ(Get32(file, first + 64), 0u);
    // Sorting reorders the index only. "empty" is now the first entry, yet its offset still points
    // behind the data of the three entries added before it.
    EXPECT_EQ(Get32(file, first + 76), 8u + (uint32_t)packedSize + 3000 + 5000);

    ASSERT_EQ(df.Open(Path("kinds"), "rb"), 4);
    EXPECT_EQ(ReadEntry(df, "packed"), packable);
    EXPECT_EQ(ReadEntry(df, "noise"), noise);
    EXPECT_EQ(ReadEntry(df, "raw"), packable);
    // ReadEntry would return an empty vector for a missing entry as well, so this one is checked
    // through Find.
    ASSERT_NE(df.Find("empty"), nullptr);
    // Valid positions run from 0 to count - 1, here 0 to 3. Both neighbours of that range give
    // null.
    EXPECT_EQ(df.GetEntry(-1), nullptr);
    EXPECT_EQ(df.GetEntry(4), nullptr);
    EXPECT_NE(df.GetEntry(3), nullptr);
    EXPECT_EQ(Messages(), 0u);
}

TEST_F(DatafileTest, ReplacingWithLargerEntryMovesLaterEntries)
{
    // The size of a matters below: it is noise, so it stays at 1000 bytes although packing is
    // requested for it, and B moves by exactly that much.
    const Bytes a = Noise(1000, 1), b = Pattern(20000, 2), c = Noise(700, 3), a2 = Noise(4000, 4);
    {
        Datafile df;
        ASSERT_EQ(df.Open(Path("grow"), "r+b"), 0);
        df.AddData("A", 1, (int)a.size(), a.data(), 0, 0);
        df.AddData("B", 1, (int)b.size(), b.data(), 0, 0);
        df.AddData("C", 0, (int)c.size(), c.data(), 0, 0);
        df.Close(1);
    }
    Datafile df;
    ASSERT_EQ(df.Open(Path("grow"), "r+b"), 3);
    // The offset is copied as a number before the replacement, because the index changes under it.
    const uint32_t bOffset = df.Find("B")->offset;
    EXPECT_EQ(df.AddData("a", 0, (int)a2.size(), a2.data(), 0, 0), 4000);   // same name, other case
    EXPECT_EQ(df.GetCount(), 3);
    // Replacing cuts out the old bytes and appends the new ones at the end. A took bytes 8 to
    // 1007, so B moves from 1008 to 8, and the new A fills the last 4000 bytes before the index.
    EXPECT_EQ(df.Find("B")->offset, bOffset - 1000);
    EXPECT_EQ(df.Find("A")->offset, df.GetIndexPosition() - 4000);
    // The replacement is appended to the index too, so the order by name is lost until a close
    // that sorts. Close(0) leaves it that way, and the flag read back below is still false.
    EXPECT_FALSE(df.IsSorted());
    df.Close(0);
    EXPECT_FALSE(fs::exists(Path("DATA.TMP")));

    ASSERT_EQ(df.Open(Path("grow"), "rb"), 3);
    EXPECT_FALSE(df.IsSorted());
    EXPECT_EQ(ReadEntry(df, "A"), a2);
    EXPECT_EQ(ReadEntry(df, "B"), b);
    EXPECT_EQ(ReadEntry(df, "C"), c);
    // The file ends right behind the index, so the gap left by the old A was closed and no stale
    // bytes remain.
    EXPECT_EQ(ReadBytes(Path("grow.DTA")).size(), df.GetIndexPosition() + 8 + 3 * 88u);
    EXPECT_EQ(Messages(), 0u);
}

TEST_F(DatafileTest, RemovingLeavesAWholeArchiveOnDiskAtOnce)
{
    const Bytes a = Noise(300, 1), b = Pattern(9000, 2), c = Noise(500, 3);
    Datafile df;
    ASSERT_EQ(df.Open(Path("cut"), "w+b"), 0);
    df.AddData("first", 0, (int)a.size(), a.data(), 0, 0);
    df.AddData("second", 1, (int)b.size(), b.data(), 0, 0);
    df.AddData("third", 0, (int)c.size(), c.data(), 0, 0);
    df.Close(1);

    ASSERT_EQ(df.Open(Path("cut"), "r+b"), 3);
    ASSERT_TRUE(df.IsSorted());
    // RemoveData takes an entry pointer from this archive's own index. Null, or an entry that
    // belongs to no index, is refused below with 0 and no message.
    EXPECT_EQ(df.RemoveData(df.Find("second")), 1);
    EXPECT_EQ(df.GetCount(), 2);
    EXPECT_TRUE(df.IsSorted());   // order kept
    // "third" moves down by the packed size of "second" and now follows the 300 bytes of "first".
    EXPECT_EQ(df.Find("third")->offset, 8u + 300);
    EXPECT_EQ(df.RemoveData(nullptr), 0);
    DatafileEntry foreign;
    EXPECT_EQ(df.RemoveData(&foreign), 0);

    // Before Close, another reader already sees a consistent archive.
    {
        // A second object reads the file from disk while df is still open. It finds two entries,
        // so the removal has already written both the moved data and the new index.
        Datafile other;
        ASSERT_EQ(other.Open(Path("cut"), "rb"), 2);
        EXPECT_EQ(ReadEntry(other, "first"), a);
        EXPECT_EQ(ReadEntry(other, "third"), c);
        EXPECT_EQ(other.Find("second"), nullptr);
    }
    // The handle df holds must also follow the file as it is after the removal, not only the one
    // opened afterwards.
    EXPECT_EQ(ReadEntry(df, "third"), c);
    df.CloseNoSort();
    // The archive is the only file left: building the shortened version leaves nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
    ASSERT_EQ(df.Open(Path("cut"), "rb"), 2);
    EXPECT_EQ(ReadEntry(df, "first"), a);
    EXPECT_EQ(ReadEntry(df, "third"), c);
    EXPECT_EQ(Messages(), 0u);
}

TEST_F(DatafileTest, LookupsIgnoreCaseAndCutNamesInSortedAndUnsortedIndexes)
{
    // The name field is 64 bytes including its NUL, so 63 characters is the longest name that
    // fits. Anything longer is cut to that.
    const std::string longName = std::string(63, 'L');
    const std::string longer = longName + "-tail-that-is-cut";
    // The names are added out of order and in mixed case, so the close has to sort them. Two share
    // the prefix "bravo", which is no entry itself.
    const char* names[] = {"Zulu", "alpha", "Mike", "bravo_1", "bravo-2", "x"};
    Datafile df;
    ASSERT_EQ(df.Open(Path("names"), "w+b"), 0);
    for (const char* n : names)
        df.AddData(n, 0, (int)std::strlen(n), n, 0, 0);
    df.AddData(longer.c_str(), 0, 4, "long", 0, 0);

    // Runs the same lookups against the index in three states: being written, sorted, and
    // unsorted. A fatal assertion in here leaves only the lambda, not the test.
    auto check = [&](const char* state) {
        for (const char* n : names) {
            std::string upper = n, lower = n;
            for (auto& ch : upper)
                ch = (char)std::toupper((unsigned char)ch);
            for (auto& ch : lower)
                ch = (char)std::tolower((unsigned char)ch);
            const DatafileEntry* e = df.Find(upper.c_str());
            ASSERT_NE(e, nullptr) << n << " " << state;
            // The index keeps the spelling an entry was added with; only the comparison ignores
            // case.
            EXPECT_STREQ(e->name, n) << state;
            EXPECT_EQ(df.Find(lower.c_str()), e) << state;
        }
        // The name searched for is cut in the same way as the stored one, so a different tail
        // after 63 characters still finds the entry.
        const DatafileEntry* e = df.Find((longName + "anything else").c_str());
        ASSERT_NE(e, nullptr) << state;
        EXPECT_EQ(std::string(e->name), longName);
        EXPECT_EQ(df.Find(longName.c_str()), e);
        // Cutting must not turn into prefix matching: 62 characters are a different name, and so
        // is "bravo". "zz" sorts behind the last entry and the empty name before the first, which
        // tries both ends of a binary search.
        EXPECT_EQ(df.Find(std::string(62, 'L').c_str()), nullptr) << state;
        EXPECT_EQ(df.Find("bravo"), nullptr) << state;
        EXPECT_EQ(df.Find("zz"), nullptr) << state;
        EXPECT_EQ(df.Find(""), nullptr) << state;
    };
    check("while writing");
    df.Close(1);

    ASSERT_EQ(df.Open(Path("names"), "r+b"), 7);
    ASSERT_TRUE(df.IsSorted());
    // Neighbours must be strictly smaller, which rules out duplicate names as well as wrong order.
    for (int i = 1; i < df.GetCount(); ++i)
        EXPECT_LT(DatafileCompareNames(df.GetEntry(i - 1)->name, df.GetEntry(i)->name), 0);
    check("sorted");
    df.AddData("MIKE", 0, 3, "new", 0, 0);   // replaces "Mike"
    EXPECT_FALSE(df.IsSorted());
    df.Close(0);

    ASSERT_EQ(df.Open(Path("names"), "rb"), 7);
    EXPECT_FALSE(df.IsSorted());
    EXPECT_EQ(ReadEntry(df, "mike"), (Bytes{'n', 'e', 'w'}));
    // The replacement brought its own spelling, and check compares the stored name exactly, so the
    // expected list has to change first.
    names[2] = "MIKE";
    check("unsorted");
}

TEST_F(DatafileTest, MemoryFilesTravelBothWays)
{
    Datafile df;
    ASSERT_EQ(df.Open(Path("mem"), "w+b"), 0);
    {
        CMemFile mf;
        CArchive ar(&mf, CArchive::store);
        ar << (int32_t)-123456 << std::string(3000, 'q');
        ASSERT_TRUE(df.AddFromMemFile("record", &mf, 1, 0, 0));
        // The integer takes 4 bytes and the string 3 more than its 3000 characters. All 3007 are
        // in the memory file although the archive object on top of it still exists.
        EXPECT_EQ(mf.GetLength(), 4u + 3u + 3000u);   // left as it was
        EXPECT_LT(df.Find("record")->storedSize, 200u);
    }
    df.Close(1);

    ASSERT_EQ(df.Open(Path("mem"), "rb"), 1);
    CMemFile mf;
    ASSERT_EQ(df.ReadToMemFile(df.Find("RECORD"), &mf), 1);
    // Reading back leaves the memory file two bytes longer than the entry. The load below takes
    // only what it needs and doesn't touch them.
    EXPECT_EQ(mf.GetLength(), 4u + 3u + 3000u + 2u);
    {
        // Loading starts at the first byte without a seek, so ReadToMemFile has to leave the
        // position at the beginning.
        CArchive ar(&mf, CArchive::load);
        int32_t n = 0;
        std::string s;
        ar >> n >> s;
        EXPECT_FALSE(ar.Failed());
        EXPECT_EQ(n, -123456);
        EXPECT_EQ(s, std::string(3000, 'q'));
    }
    // Detach hands the buffer over to the caller, who frees it. The loading archive has gone out
    // of scope by then, so nothing uses the memory file any more.
    delete[] mf.Detach();
    EXPECT_EQ(df.ReadToMemFile(nullptr, &mf), 0);
    // Find gives null for an unknown name, so a lookup can be passed on unchecked: the result is
    // 0, with no message.
    EXPECT_EQ(df.ReadToMemFile(df.Find("missing"), &mf), 0);
    EXPECT_EQ(Messages(), 0u);
}

TEST_F(DatafileTest, AddsFilesByWildcardAndExtractsThem)
{
    fs::create_directories(m_dir / "src");
    const Bytes one = Pattern(4000, 5), two = Noise(100, 6);
    WriteBytes(m_dir / "src" / "One.PCX", one);
    WriteBytes(m_dir / "src" / "two.pcx", two);
    WriteBytes(m_dir / "src" / "empty.pcx", {});
    WriteBytes(m_dir / "src" / "other.txt", {1, 2, 3});

    Datafile df;
    ASSERT_EQ(df.Open(Path("files"), "w+b"), 0);
    EXPECT_EQ(df.AddFile(Path("src/*.pcx"), 1), 100);   // the last one added: two.pcx, stored
    // The pattern matches "One.PCX" despite its case. "empty.pcx" matches too but is skipped
    // because it has no bytes, which leaves two entries.
    EXPECT_EQ(df.GetCount(), 2);
    // A pattern without a match gives 0 and isn't treated as an error, as the message count
    // further down confirms.
    EXPECT_EQ(df.AddFile(Path("src/*.none"), 1), 0);
    df.Close(1);

    ASSERT_EQ(df.Open(Path("files"), "rb"), 2);
    // Only the last part of the path is looked up, whether backslashes or slashes separate it, and
    // case is ignored.
    EXPECT_EQ(df.ExtractFile("C:\\anywhere\\ONE.pcx", Path("out1.bin")), 4000);
    EXPECT_EQ(ReadBytes(Path("out1.bin")), one);
    EXPECT_EQ(df.ExtractFile(Path("src/two.pcx"), Path("out2.bin")), 100);
    EXPECT_EQ(ReadBytes(Path("out2.bin")), two);
    EXPECT_EQ(Messages(), 0u);
    EXPECT_EQ(df.ExtractFile("other.txt", Path("out3.bin")), 0);
    EXPECT_EQ(LastMessage(), "Datafile ExtractFile: file name not in index\n");
    // The name is looked up before the output is created, so a failed lookup leaves no empty file
    // behind.
    EXPECT_FALSE(fs::exists(Path("out3.bin")));
}

TEST_F(DatafileTest, ExtractingReplacesTheOutputWhole)
{
    const Bytes data = Pattern(300, 8);
    Datafile df;
    ASSERT_EQ(df.Open(Path("ex"), "w+b"), 0);
    ASSERT_GT(df.AddData("PIC.PCX", 1, (int)data.size(), data.data(), 0, 0), 0);
    df.Close(1);
    ASSERT_EQ(df.Open(Path("ex"), "rb"), 1);

    fs::create_directories(m_dir / "out");
    WriteBytes(m_dir / "out" / "pic.pcx", Noise(5000, 1));   // longer: no old tail may remain
    // The return value is the unpacked size, although the entry was added with packing requested.
    EXPECT_EQ(df.ExtractFile("PIC.PCX", Path("out/pic.pcx")), 300);
    EXPECT_EQ(ReadBytes(m_dir / "out" / "pic.pcx"), data);
    // The count includes temporary files, so none may remain in the output directory after a
    // successful extraction.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator()), 1);
    EXPECT_EQ(Messages(), 0u);

    EXPECT_EQ(df.ExtractFile("PIC.PCX", Path("missing/dir/pic.pcx")), 0);
    EXPECT_EQ(LastMessage(), "Datafile ExtractFile: write file failed.\n");
}

// Hostile archives.  The base is a valid archive of two entries, one packed,
// which each case damages in one place.
struct RawEntry {
    // These fields go into the file exactly as given, so an entry can contradict itself or the
    // data. Offsets count from the start of the file, so the first data byte is 8.
    std::string name;
    uint32_t type, stored, unpacked, offset;
};

// Lays out header, data and index by hand, without Datafile, so that the result can break rules
// its writer keeps. The count is written as passed and is not derived from the entries.
Bytes BuildArchive(const Bytes& data, const std::vector<RawEntry>& entries, uint32_t count)
{
    Bytes b = {'.', 'D', 'T', 'A'};
    Put32(b, 8 + (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    Put32(b, count);
    // The sorted flag is 0, so the entries may come in any order.
    Put32(b, 0);
    for (const RawEntry& e : entries) {
        Bytes name(64, 0);
        // At most 64 characters are copied. Shorter names are padded with zeros, while one of
        // exactly 64 would fill the field and leave no NUL.
        std::memcpy(name.data(), e.name.data(), std::min<size_t>(e.name.size(), 64));
        b.insert(b.end(), name.begin(), name.end());
        for (uint32_t v : {e.type, e.stored, e.unpacked, e.offset, 0u, 0u})
            Put32(b, v);
    }
    return b;
}

TEST_F(DatafileTest, HostileArchivesFailCleanly)
{
    const Bytes raw = {'r', 'a', 'w', '!'};
    const Bytes plain = Pattern(600, 3);
    Bytes packed(plain.size() + kLzCompressSlack);
    packed.resize(LzCompress(plain.data(), packed.data(), plain.size()));
    // A result of 0 from LzCompress would leave no packed entry to damage, and the cases below
    // would test nothing.
    ASSERT_FALSE(packed.empty());
    Bytes data = raw;
    data.insert(data.end(), packed.begin(), packed.end());
    const uint32_t p = (uint32_t)packed.size();
    // "RAW" takes bytes 8 to 11 and "PACKED" starts at 12 and ends at the index. Within an entry
    // the type is at 64, the stored size at 68, the unpacked size at 72 and the offset at 76.
    const std::vector<RawEntry> good = {{"RAW", 0, 4, 4, 8}, {"PACKED", 1, p, 600, 12}};
    const Bytes base = BuildArchive(data, good, 2);
    const size_t indexPos = 8 + data.size();
    const size_t entry0 = indexPos + 8, entry1 = entry0 + 88;

    // Returns a copy of the base with the four bytes at the given position overwritten, lowest
    // byte first. The base itself stays intact for the next case.
    auto with = [&](size_t at, uint32_t v) {
        Bytes b = base;
        for (int i = 0; i < 4; ++i)
            b[at + i] = (uint8_t)(v >> (8 * i));
        return b;
    };
    auto entries = [&](std::vector<RawEntry> list) { return BuildArchive(data, list, (uint32_t)list.size()); };
    Bytes unterminated = base;
    std::memset(&unterminated[entry1], 'N', 64);
    Bytes truncated = base;
    truncated.resize(base.size() - 1);

    struct Case {
        const char* what;
        Bytes file;
        const char* text;
    };
    // Two cases aim at 32-bit arithmetic. 0x2E8BA2E9 entries of 88 bytes need 68719476760 bytes,
    // which wraps to 24 and would seem to fit. An offset of 12 plus a size of 0xFFFFFFF8 wraps to
    // 4, below the end of the data. Both must be compared in wider numbers or without adding. The
    // size p + 1 is the tightest bound: it ends one byte inside the index.
    const Case openFails[] = {
        {"empty file", {}, "Datafile Open: Bad read reading ID"},
        {"short magic", {'.', 'D'}, "Datafile Open: Bad read reading ID"},
        {"bad magic", with(0, 0x41544445), "Datafile Open: Bad ID"},
        {"no index position", {'.', 'D', 'T', 'A', 8}, "Datafile Open: Bad read index position"},
        {"index beyond the end", with(4, (uint32_t)base.size() + 1), "Datafile Open: Bad seek"},
        {"index far beyond the end", with(4, 0xFFFFFFF0u), "Datafile Open: Bad seek"},
        {"index inside the header", with(4, 3), "Datafile Open: Bad seek"},
        {"index at the very end", with(4, (uint32_t)base.size()), "Datafile Open: Bad read index count"},
        {"no sort flag", with(4, (uint32_t)base.size() - 4), "Datafile Open: Bad read index sort flag"},
        {"huge count", with(indexPos, 0xFFFFFFFFu), "Datafile Open: Bad read index"},
        {"count whose size overflows 32 bits", with(indexPos, 0x2E8BA2E9u), "Datafile Open: Bad read index"},
        {"count one too many", with(indexPos, 3), "Datafile Open: Bad read index"},
        {"last entry cut short", truncated, "Datafile Open: Bad read index"},
        {"offset beyond the data", with(entry1 + 76, 5000), "Datafile Open: Bad read index"},
        {"offset inside the header", with(entry0 + 76, 4), "Datafile Open: Bad read index"},
        {"size beyond the data", with(entry1 + 68, p + 1), "Datafile Open: Bad read index"},
        {"offset plus size wraps", entries({{"A", 0, 0xFFFFFFF8u, 0xFFFFFFF8u, 12}}), "Datafile Open: Bad read index"},
        {"name without its NUL", unterminated, "Datafile Open: Bad read index"},
        {"stored entry whose sizes differ", with(entry0 + 72, 400000), "Datafile Open: Bad read index"},
        {"packed entry claiming a huge size", with(entry1 + 72, 0x7FFFFFFF), "Datafile Open: Bad read index"},
    };
    for (const Case& c : openFails) {
        WriteBytes(Path("bad.dta"), c.file);
        plat::ClearMessageBoxLog();
        const int beeps = plat::BeepCount();
        Datafile df;
        // Opened for writing on purpose: only then does the Close below show that a failed Open
        // leaves nothing to be written back.
        EXPECT_EQ(df.Open(Path("bad.dta"), "r+b"), -1) << c.what;
        // The message names the file as the system writes its path.
        EXPECT_EQ(LastMessage(), std::string(c.text) + " in " + Path("bad.dta") + "\n") << c.what;
        // A failure beeps exactly once, however far the reading got.
        EXPECT_EQ(plat::BeepCount(), beeps + 1) << c.what;
        EXPECT_FALSE(df.IsOpen()) << c.what;
        df.Close(1);   // must not write into the foreign file
        EXPECT_EQ(ReadBytes(Path("bad.dta")), c.file) << c.what;
    }

    // Damage only reading the entry can find: Open works, the read fails.
    Bytes badStream = base;
    badStream[12 + 2] = 0x80;   // the first block's kind byte turns "stored"
    Bytes shortStream = base;
    shortStream[12] = 0xFF;      // first block length past the entry
    // Open compares sizes and offsets with the file but doesn't unpack. The claims of 601 and 599
    // are one off the true 600 in either direction, so unpacking must end exactly at the stated
    // size. An unknown type also passes Open and is refused when the entry is read.
    const Case readFails[] = {
        {"packed data corrupt", badStream, "Datafile GetData: COMPRESSED data corrupt"},
        {"packed block length beyond the entry", shortStream, "Datafile GetData: COMPRESSED data corrupt"},
        {"packed entry claiming more than it holds", with(entry1 + 72, 601), "Datafile GetData: COMPRESSED data corrupt"},
        {"packed entry claiming less than it holds", with(entry1 + 72, 599), "Datafile GetData: COMPRESSED data corrupt"},
        {"unknown compression type", with(entry1 + 64, 7), "Datafile GetData: unknown compression type 7"},
    };
    for (const Case& c : readFails) {
        WriteBytes(Path("bad.dta"), c.file);
        plat::ClearMessageBoxLog();
        Datafile df;
        ASSERT_EQ(df.Open(Path("bad.dta"), "rb"), 2) << c.what;
        const DatafileEntry* e = df.Find("PACKED");
        ASSERT_NE(e, nullptr) << c.what;
        // The buffer follows the size the entry claims, not the true one. With a claim of 599 the
        // unpacker must stop before it writes a 600th byte.
        Bytes out(e->unpackedSize);
        EXPECT_EQ(df.GetData(e, out.data()), 0) << c.what;
        // The message names the entry and the file as the system writes its path.
        EXPECT_EQ(LastMessage(), std::string(c.text) + " in entry PACKED of " + Path("bad.dta") + "\n") << c.what;
        CMemFile mf;
        EXPECT_EQ(df.ReadToMemFile(e, &mf), 0) << c.what;
        // A failed read leaves the memory file empty, with no partly unpacked data in it.
        EXPECT_EQ(mf.GetLength(), 0u) << c.what;
        // Damage to one entry doesn't spoil the others, nor does the failed read before it.
        EXPECT_EQ(ReadEntry(df, "RAW"), raw) << c.what;
    }

    // The undamaged base reads back whole.
    WriteBytes(Path("bad.dta"), base);
    Datafile df;
    ASSERT_EQ(df.Open(Path("bad.dta"), "rb"), 2);
    EXPECT_EQ(ReadEntry(df, "PACKED"), plain);
    df.Close(0);

    // A "sorted" flag over names out of order ("RAW" before "PACKED") is not
    // believed: binary search would miss "PACKED".
    WriteBytes(Path("bad.dta"), with(indexPos + 4, 1));
    ASSERT_EQ(df.Open(Path("bad.dta"), "rb"), 2);
    EXPECT_FALSE(df.IsSorted());
    EXPECT_EQ(ReadEntry(df, "packed"), plain);
    EXPECT_EQ(ReadEntry(df, "raw"), raw);
}

TEST_F(DatafileTest, EntriesSharingBytesAreNotCutApart)
{
    // "INNER" lies inside "OUTER"'s bytes, "EMPTY" points into them, "AFTER"
    // follows; only a damaged or foreign file looks like this.
    const Bytes data = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'X', 'Y'};
    // Bytes 8 to 15 belong to "OUTER" and 10 to 12 to "INNER". "EMPTY" points at 12 with no bytes
    // of its own, and "AFTER" takes 16 and 17.
    const Bytes file = BuildArchive(data,
                                    {{"OUTER", 0, 8, 8, 8}, {"INNER", 0, 3, 3, 10}, {"EMPTY", 0, 0, 0, 12},
                                     {"AFTER", 0, 2, 2, 16}},
                                    4);
    WriteBytes(Path("shared.dta"), file);
    Datafile df;
    ASSERT_EQ(df.Open(Path("shared.dta"), "r+b"), 4);
    EXPECT_EQ(ReadEntry(df, "INNER"), (Bytes{'c', 'd', 'e'}));

    // Cutting either of the two that share bytes would corrupt the other.
    EXPECT_EQ(df.RemoveData(df.Find("OUTER")), 0);
    EXPECT_EQ(LastMessage(), "Datafile RemoveData: entries overlap.\n");
    // Replacing has to cut the old entry out first, so it is refused for the same reason as
    // removing. Index and file stay byte for byte as they were.
    EXPECT_EQ(df.AddData("inner", 0, 1, "z", 0, 0), 0);
    EXPECT_EQ(df.GetCount(), 4);
    EXPECT_EQ(ReadBytes(Path("shared.dta")), file);
    EXPECT_EQ(ReadEntry(df, "OUTER"), Bytes(data.begin(), data.begin() + 8));

    // Entries that share nothing with another still go, and so does an
    // empty one pointing into another's bytes.
    plat::ClearMessageBoxLog();
    ASSERT_EQ(df.RemoveData(df.Find("AFTER")), 1);
    // An entry of size 0 has no bytes to share, so its position inside "OUTER" doesn't count as an
    // overlap.
    ASSERT_EQ(df.RemoveData(df.Find("EMPTY")), 1);
    df.Close(1);
    ASSERT_EQ(df.Open(Path("shared.dta"), "rb"), 2);
    EXPECT_EQ(ReadEntry(df, "INNER"), (Bytes{'c', 'd', 'e'}));
    EXPECT_EQ(Messages(), 0u);

    // A stored entry of size 0 inside a removed entry's bytes.
    WriteBytes(Path("inside.dta"), BuildArchive(data, {{"BIG", 0, 10, 10, 8}, {"NOTHING", 0, 0, 0, 12}}, 2));
    ASSERT_EQ(df.Open(Path("inside.dta"), "r+b"), 2);
    ASSERT_EQ(df.RemoveData(df.Find("BIG")), 1);
    // The cut takes bytes 8 to 17 and "NOTHING" pointed at 12. Moving it down by the full 10 would
    // give 2, inside the header, which Open rejects. It goes to the start of the cut instead.
    EXPECT_EQ(df.Find("NOTHING")->offset, 8u);
    df.Close(0);
    ASSERT_EQ(df.Open(Path("inside.dta"), "rb"), 1);
    EXPECT_EQ(df.GetIndexPosition(), 8u);
    EXPECT_EQ(Messages(), 0u);
}

TEST_F(DatafileTest, WritesThatCannotHappenAreReported)
{
    const Bytes d = Pattern(100, 1);
    Datafile closed;
    // An archive that was never opened refuses the add at its first file operation and gains no
    // entry.
    EXPECT_EQ(closed.AddData("x", 1, 100, d.data(), 0, 0), 0);
    EXPECT_EQ(LastMessage(), "Datafile AddData: seek failure\n");
    EXPECT_EQ(closed.GetCount(), 0);

    Datafile df;
    ASSERT_EQ(df.Open(Path("kinds"), "w+b"), 0);
    EXPECT_EQ(df.AddData("x", 5, 100, d.data(), 0, 0), 0);
    EXPECT_EQ(LastMessage(), "Datafile AddData: unknown compression type 5.\n");
    EXPECT_EQ(df.GetCount(), 0);   // a failed add leaves the index as it was
    // The index position stays at 8 as well, so the next add starts where the failed one would
    // have.
    EXPECT_EQ(df.GetIndexPosition(), 8u);
    EXPECT_EQ(df.AddData("x", 0, 100, d.data(), 0, 0), 100);
    df.Close(1);

    // Opened read-only: the write fails and the index is unchanged.
    ASSERT_EQ(df.Open(Path("kinds"), "rb"), 1);
    EXPECT_EQ(df.AddData("y", 0, 100, d.data(), 0, 0), 0);
    EXPECT_EQ(LastMessage(), "Datafile AddData: comp none write failure\n");
    EXPECT_EQ(df.GetCount(), 1);
    df.Close(0);
    ASSERT_EQ(df.Open(Path("kinds"), "rb"), 1);
    EXPECT_EQ(ReadEntry(df, "x"), d);
}

// Files of the user's that share a name with the archive's temporary files
// survive every write: the temporary names are unique.
TEST_F(DatafileTest, TemporaryFilesNeverReplaceTheUsersFiles)
{
    WriteBytes(Path("DATA.TMP"), Bytes{1, 2, 3});
    WriteBytes(Path("keep.DTA.new"), Bytes{4, 5});
    const Bytes a = Noise(200, 7), b = Noise(300, 8);
    Datafile df;
    // With false the replacement starts empty and Open's count is 0. With true, used further down,
    // it starts with the entries of the existing archive. The file under the real name changes at
    // Commit.
    ASSERT_EQ(df.OpenReplacement(Path("keep"), false), 0);
    df.AddData("a", 0, (int)a.size(), a.data(), 0, 0);
    df.AddData("b", 0, (int)b.size(), b.data(), 0, 0);
    ASSERT_TRUE(df.Commit(1));
    ASSERT_EQ(df.Open(Path("keep"), "r+b"), 2);
    EXPECT_EQ(df.RemoveData(df.Find("a")), 1);
    EXPECT_TRUE(df.Close(0));
    // One entry, because "a" was removed above and the copy holds only "b".
    ASSERT_EQ(df.OpenReplacement(Path("keep"), true), 1);   // a copy to add to
    df.AddData("c", 0, (int)a.size(), a.data(), 0, 0);
    ASSERT_TRUE(df.Commit(1));

    EXPECT_EQ(ReadBytes(Path("DATA.TMP")), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadBytes(Path("keep.DTA.new")), (Bytes{4, 5}));
    // The user's two files and the archive itself; no temporary file is left from the two commits
    // or the removal.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 3);
    ASSERT_EQ(df.Open(Path("keep"), "rb"), 2);
    EXPECT_EQ(ReadEntry(df, "b"), b);
    EXPECT_EQ(ReadEntry(df, "c"), a);
    EXPECT_EQ(Messages(), 0u);
}

// A full disk: every write goes to /dev/full.  Writing fails, is reported,
// and the archive on disk is the old one, with nothing left beside it.
TEST_F(DatafileTest, AFullDiskFailsTheWriteAndKeepsTheOldArchive)
{
    const Bytes a = Noise(5000, 3);
    Datafile df;
    ASSERT_EQ(df.OpenReplacement(Path("old"), false), 0);
    df.AddData("a", 1, (int)a.size(), a.data(), 0, 0);
    ASSERT_TRUE(df.Commit(1));
    // A copy of the bytes on disk, against which each failed write is compared.
    const Bytes before = ReadBytes(Path("old.DTA"));

    // Written straight into the device: the header cannot be flushed.
    fs::create_symlink("/dev/full", m_dir / "full.DTA");
    EXPECT_EQ(df.Open(Path("full.DTA"), "w+b"), -1);
    EXPECT_FALSE(df.IsOpen());
    // This removes the link, not the device behind it. It has to go because the checks below
    // expect the old archive to be the only file.
    fs::remove(m_dir / "full.DTA");

    // The redirection is global to the process and stays in force until it is reset with nullptr
    // further down.
    plat::RedirectFilesBesideForTests("/dev/full");
    for (bool keep : {false, true}) {
        plat::ClearMessageBoxLog();
        // The failure may surface when the replacement is opened, when data is added or at Commit.
        // The test only demands that one of these steps reports it.
        bool written = df.OpenReplacement(Path("old"), keep) >= 0;
        if (written) {
            const Bytes b = Noise(70000, 9);
            written = df.AddData("b", 0, (int)b.size(), b.data(), 0, 0) > 0;
            // Commit stands on the left so that it runs even when the add has failed. It must then
            // still leave the old archive in place.
            written = df.Commit(1) && written;
            df.CloseNoSort();
        }
        EXPECT_FALSE(written) << keep;
        EXPECT_GE(Messages(), 1u) << keep;
        EXPECT_EQ(ReadBytes(Path("old.DTA")), before) << keep;
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1) << keep;
    }
    // Cutting an entry out builds the shortened archive beside it too.
    ASSERT_EQ(df.Open(Path("old"), "r+b"), 1);
    // Opening the old archive works, since that creates nothing beside it. The removal fails
    // before the original is touched, so the bytes still match.
    EXPECT_EQ(df.RemoveData(df.Find("a")), 0);
    df.CloseNoSort();
    plat::RedirectFilesBesideForTests(nullptr);
    EXPECT_EQ(ReadBytes(Path("old.DTA")), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

}  // namespace
