/*
 * Tests how a module slot goes into the engine's archive and comes back, byte by byte where the
 * format matters. The tests write slots with WriteModule into a byte vector, or build a record by
 * hand, and load the bytes into CModule slots with ReadModule. Times are stored relative to the
 * services clock, so its value at the write and at the read decides the loaded time. The archive
 * version is a global that decides whether the fields are read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive.h"
#include "modules/module.h"
#include "support/archive_bytes.h"
#include "support/module_fakes.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
void AppendText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Copies the class's prototype, so id and class come from there and only the three given fields
// are set. ASSERT_NE cannot be used in a function that returns a value, and EXPECT_NE lets the
// test go on, hence the default module for an unknown name instead of a null dereference.
CModule Make(const char* className, int active, int count, int time)
{
    const ModuleClass* mc = FindModuleClass(className);
    EXPECT_NE(mc, nullptr) << className;
    CModule m = mc ? mc->prototype : g_defaultModule;
    m.active = active;
    m.count = count;
    m.time = time;
    return m;
}

// Reads up to `n` slots in order; returns how many ReadModule accepted.
int ReadSlots(Bytes bytes, CModule* slots, int n, bool* failed = nullptr)
{
    CMemFile file;
    // The file works on this function's own copy of the bytes, which the vector keeps owning;
    // Detach lets go of the buffer before the vector is destroyed.
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    int read = 0;
    for (int i = 0; i < n; ++i)
        read += ReadModule(ar, slots[i]) ? 1 : 0;
    if (failed)
        *failed = ar.Failed();
    file.Detach();
    return read;
}

// Sets version 1 before each test and again after it, since one test switches the global to 0 and
// later tests in the same program would see that.
class ModuleArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { g_archiveVersion = 1; }
    void TearDown() override { g_archiveVersion = 1; }
    ScopedModuleServices services;
};

TEST_F(ModuleArchiveTest, RecordBytesWithClassReference)
{
    services->clock = 30000;
    // The two cars are separate objects of one class, so the second shortens only the class part
    // and still has all its fields. Writing one object twice would give a back reference instead.
    const CModule car = Make("CModSportyCar", 1, -1, 30500);
    const CModule car2 = Make("CModSportyCar", 0, -1, 0);
    const CModule gun = Make("CModHvyMG", 0, 100, 29000);
    const Bytes bytes = ArchiveBytes([&](CArchive& ar) {
        WriteModule(ar, car);
        WriteModule(ar, car2);
        WriteModule(ar, gun);
    });

    Bytes expected;
    // New class: tag, schema 0, name; then id 12, active 1, count -1, time +500.
    Append(expected, {0xFF, 0xFF, 0x00, 0x00, 0x0D, 0x00});
    AppendText(expected, "CModSportyCar");
    Append(expected, {0x0C, 0, 0, 0, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0x01, 0, 0});
    // The same class again: a reference to class index 1; time 0 - 30000.
    Append(expected, {0x01, 0x80});
    Append(expected, {0x0C, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xD0, 0x8A, 0xFF, 0xFF});
    // Another class: new tag again; id 102, count 100, time -1000.
    Append(expected, {0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00});
    AppendText(expected, "CModHvyMG");
    Append(expected, {0x66, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0x18, 0xFC, 0xFF, 0xFF});
    EXPECT_EQ(bytes, expected);

    services->clock = 30000;
    CModule slots[3];
    ASSERT_EQ(ReadSlots(bytes, slots, 3), 3);
    EXPECT_STREQ(slots[0].ClassName(), "CModSportyCar");
    EXPECT_STREQ(slots[1].ClassName(), "CModSportyCar");
    EXPECT_STREQ(slots[2].ClassName(), "CModHvyMG");
    EXPECT_EQ(slots[0].time, 30500);
    EXPECT_EQ(slots[2].count, 100);
    EXPECT_EQ(slots[2].cls, FindModuleClass("CModHvyMG"));
}

TEST_F(ModuleArchiveTest, LoadingLaterKeepsTheRemainingDelay)
{
    struct Case {
        int time, loadedTime;
    };
    const Case cases[] = {
        {30750, 50750},   // 750 ms left
        {30000, 50000},   // ready now
        {29000, 49000},   // long ready
        {0, 20000},       // never set: stays in the past
    };
    for (const Case& c : cases) {
        services->clock = 30000;
        // In the first case 30750 - 30000 stores 750, and loading at 50000 gives 50750. A time of
        // 0 stores -30000 and loads as 20000, which is still past.
        const Bytes bytes = ArchiveBytes([&](CArchive& ar) { WriteModule(ar, Make("CModMissile", 1, 4, c.time)); });
        services->clock = 50000;
        CModule slot;
        ASSERT_EQ(ReadSlots(bytes, &slot, 1), 1);
        EXPECT_EQ(slot.time, c.loadedTime) << c.time;
        EXPECT_EQ(slot.time - 50000, c.time - 30000);
        EXPECT_EQ(slot.count, 4);
        EXPECT_EQ(slot.active, 1);
        EXPECT_EQ(slot.id, 113);
    }
}

TEST_F(ModuleArchiveTest, AnotherArchiveVersionReadsNoFields)
{
    services->clock = 100;
    const Bytes bytes = ArchiveBytes([&](CArchive& ar) { WriteModule(ar, Make("CModSedan", 1, 7, 900)); });
    // Changed only after the write, so the record still holds its 16 field bytes. Active 1, count
    // 7 and time 900 all differ from the creation values, so a field read by mistake would show
    // below.
    g_archiveVersion = 0;
    CMemFile file;
    Bytes copy = bytes;
    file.Attach(copy.data(), copy.size());
    CArchive ar(&file, CArchive::load);
    CModule slot;
    ASSERT_TRUE(ReadModule(ar, slot));
    // The creation values: the class's id, the chassis count -1, off, no time.
    EXPECT_STREQ(slot.ClassName(), "CModSedan");
    EXPECT_EQ(slot.id, 1);
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(slot.count, -1);
    EXPECT_EQ(slot.time, 0);
    // Only the tag, schema and name were consumed.
    EXPECT_EQ(file.GetPosition(), 6u + 9u);
    file.Detach();
}

TEST_F(ModuleArchiveTest, RecordsThatAreNoModulesLeaveTheSlot)
{
    const CModule kept = Make("CModAmmo", 0, 3, 0);
    struct Case {
        const char* what;
        Bytes bytes;
        bool archiveFails;
    };
    // Builds a well-formed record for a name: new-class tag, schema 0, name length, name, then id
    // 1 and zeros for the other fields. The high byte of the length is fixed at 0, so names must
    // stay under 256 characters.
    auto record = [](const std::string& name) {
        Bytes b = {0xFF, 0xFF, 0x00, 0x00, static_cast<uint8_t>(name.size()), 0x00};
        AppendText(b, name);
        Append(b, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return b;
    };
    // A null record is a valid way to store no object, so it is refused without failing the
    // archive; the other records fail it. Either way the slot keeps its class and count.
    const Case cases[] = {
        {"null record", {0x00, 0x00}, false},
        {"unregistered class", record("CModNoSuchThing"), true},
        {"class that is no module", record("CEffect"), true},
        {"family spelling changed", record("CModCybLaserTurretHvy"), true},
        {"truncated", {0xFF, 0xFF, 0x00}, true},
    };
    for (const Case& c : cases) {
        CModule slot = kept;
        bool failed = false;
        EXPECT_EQ(ReadSlots(c.bytes, &slot, 1, &failed), 0) << c.what;
        EXPECT_EQ(failed, c.archiveFails) << c.what;
        EXPECT_EQ(slot.cls, kept.cls) << c.what;
        EXPECT_EQ(slot.count, 3) << c.what;
    }
    // The stored spelling is the one that reads.
    CModule slot;
    EXPECT_EQ(ReadSlots(record("CCModCybLaserTurretHvy"), &slot, 1), 1);
    // The record holds id 1 although this class's catalogue id is 148: an id inside the catalogue
    // is kept as stored, even when it belongs to another class.
    EXPECT_EQ(slot.id, 1);
    EXPECT_STREQ(slot.ClassName(), "CCModCybLaserTurretHvy");
}

TEST_F(ModuleArchiveTest, ABackReferenceToAModuleReadsAsNothing)
{
    // One slot written twice: the second record refers back to the first.
    const CModule gun = Make("CModMinigun", 1, 50, 0);
    const Bytes bytes = ArchiveBytes([&](CArchive& ar) {
        WriteModule(ar, gun);
        WriteModule(ar, gun);
    });
    // The class takes index 1 and the object index 2, so the second record is only the bytes 02
    // 00, and the total is 35.
    ASSERT_EQ(bytes.size(), 6u + 11u + 16u + 2u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0x02);
    EXPECT_EQ(bytes[bytes.size() - 1], 0x00);

    CModule slots[2];
    slots[1] = Make("CModAmmo", 0, 3, 0);
    // Starts as true so that the check below proves ReadSlots stored the archive's state.
    bool failed = true;
    EXPECT_EQ(ReadSlots(bytes, slots, 2, &failed), 1);
    EXPECT_FALSE(failed);
    EXPECT_STREQ(slots[0].ClassName(), "CModMinigun");
    EXPECT_STREQ(slots[1].ClassName(), "CModAmmo");
}

TEST_F(ModuleArchiveTest, AModuleTakenByAnotherReaderStaysItsOwn)
{
    // The first record is read as a plain object (its reader owns it); the
    // slot's record refers back to it and must neither take nor free it.
    const CModule gun = Make("CModMinigun", 1, 50, 0);
    Bytes bytes = ArchiveBytes([&](CArchive& ar) {
        WriteModule(ar, gun);
        WriteModule(ar, gun);
    });
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> held(ar.ReadObject(ModuleRuntimeClass()));
    ASSERT_NE(held, nullptr);
    CModule slot = Make("CModAmmo", 0, 3, 0);
    EXPECT_FALSE(ReadModule(ar, slot));
    EXPECT_FALSE(ar.Failed());
    EXPECT_STREQ(slot.ClassName(), "CModAmmo");
    EXPECT_EQ(slot.count, 3);
    // Still the object that was read, and still written as the module.
    EXPECT_STREQ(held->GetRuntimeClass()->m_lpszClassName, "CModMinigun");
    // Nothing changes the clock in this test, so the relative time comes out the same and the
    // object yields the first 33 of the 35 bytes.
    const Bytes again = ArchiveBytes([&](CArchive& wr) { wr.WriteObject(held.get()); });
    EXPECT_EQ(again, Bytes(bytes.begin(), bytes.end() - 2));
    file.Detach();
}

TEST_F(ModuleArchiveTest, IdsOutsideTheCatalogueTakeTheClassId)
{
    for (int32_t stored : {500, 7000, -1, INT32_MIN}) {
        Bytes b = {0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00};
        AppendText(b, "CModPlasmetArmor");
        // Low byte first: 500 is 0x1F4 and gives F4 01 00 00. The unsigned cast keeps the shift
        // well defined for the negative ids.
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(stored) >> (8 * i)));
        Append(b, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
        CModule slot;
        ASSERT_EQ(ReadSlots(b, &slot, 1), 1) << stored;
        EXPECT_EQ(slot.id, 200) << stored;
    }
}

TEST_F(ModuleArchiveTest, ThePlainModuleRecordReadsAsTheDefaultModule)
{
    const Bytes bytes = ArchiveBytes([&](CArchive& ar) { WriteModule(ar, g_defaultModule); });
    Bytes expected = {0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00};
    AppendText(expected, "CModule");
    // Guards the iterator arithmetic below, which reaches 6 + 7 = 13 bytes into the record.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + expected.size()), expected);
    CModule slot = Make("CModAmmo", 0, 3, 0);
    ASSERT_EQ(ReadSlots(bytes, &slot, 1), 1);
    EXPECT_EQ(slot.cls, &g_rootModuleClass);
    EXPECT_EQ(slot.id, 0);
}

}  // namespace
