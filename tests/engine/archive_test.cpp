#include "engine/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class CTestItem : public CObject {
    DECLARE_SERIAL(CTestItem)
public:
    int32_t m_value = 0;
    std::string m_name;

    void Serialize(CArchive& ar) override
    {
        if (g_archiveVersion != 1)
            return;
        if (ar.IsStoring())
            ar << m_value << m_name;
        else
            ar >> m_value >> m_name;
    }
};
IMPLEMENT_SERIAL(CTestItem, CObject, 1)

// Refers to another object (not owned), archived as an object reference.
class CTestLink : public CObject {
    DECLARE_SERIAL(CTestLink)
public:
    CObject* m_link = nullptr;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar.WriteObject(m_link);
        else
            m_link = ar.ReadObject();
    }
};
IMPLEMENT_SERIAL(CTestLink, CObject, 0)

class CTestOther : public CObject {
    DECLARE_SERIAL(CTestOther)
public:
    uint8_t m_byte = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_byte;
        else
            ar >> m_byte;
    }
};
IMPLEMENT_SERIAL(CTestOther, CObject, 0)

// A kind of item that holds its own child item, to nest records.
class CTestNest : public CTestItem {
    DECLARE_SERIAL(CTestNest)
public:
    CObject* m_child = nullptr;
    ~CTestNest() override { delete m_child; }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar.WriteObject(m_child);
        else
            m_child = ar.ReadObject();
    }
};
IMPLEMENT_SERIAL(CTestNest, CTestItem, 0)

using Bytes = std::vector<uint8_t>;

void Append(Bytes& b, std::initializer_list<int> values)
{
    for (int v : values)
        b.push_back(static_cast<uint8_t>(v));
}
void AppendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

Bytes Contents(const CMemFile& f) { return Bytes(f.GetBuffer(), f.GetBuffer() + f.GetLength()); }

// What the class library's writer produces for the sequence written by
// WriteSample: two items of one class, a null object, back references and
// the three string forms.
Bytes HandBuiltSample()
{
    Bytes b;
    // New class (index 1), then its first object (index 2).
    Append(b, {0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00});
    AppendText(b, "CTestItem");
    Append(b, {0x04, 0x03, 0x02, 0x01, 0x05});
    AppendText(b, "first");
    // Second object of the known class: 0x8000 | 1, object index 3.
    Append(b, {0x01, 0x80, 0xFE, 0xFF, 0xFF, 0xFF, 0x00});
    // Null object.
    Append(b, {0x00, 0x00});
    // Back references to objects 3 and 2.
    Append(b, {0x03, 0x00, 0x02, 0x00});
    // Strings: 254 bytes (one-byte length), 255 bytes (0xFF + 16 bits),
    // 0xFFFE bytes (0xFF, 0xFFFF + 32 bits).
    Append(b, {0xFE});
    AppendText(b, std::string(254, 'a'));
    Append(b, {0xFF, 0xFF, 0x00});
    AppendText(b, std::string(255, 'b'));
    Append(b, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00});
    AppendText(b, std::string(0xFFFE, 'c'));
    // Scalars: 8, 16, 32 bits, float, double.
    Append(b, {0x81, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
    Append(b, {0x00, 0x00, 0xC0, 0x3F});                               // 1.5f
    Append(b, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0});       // -2.5
    return b;
}

void WriteSample(CArchive& ar, CTestItem& a, CTestItem& b)
{
    ar.WriteObject(&a);
    ar.WriteObject(&b);
    ar.WriteObject(nullptr);
    ar.WriteObject(&b);
    ar.WriteObject(&a);
    ar << std::string(254, 'a') << std::string(255, 'b') << std::string(0xFFFE, 'c');
    ar << static_cast<uint8_t>(0x81) << static_cast<int16_t>(0x1234) << static_cast<int32_t>(0x12345678);
    ar << 1.5f << -2.5;
}

struct Sample {
    std::unique_ptr<CObject> first, second;
    CObject* nullObject = reinterpret_cast<CObject*>(1);
    CObject* backSecond = nullptr;
    CObject* backFirst = nullptr;
    std::string s1, s2, s3;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    float f = 0;
    double d = 0;
};

Sample ReadSample(CArchive& ar)
{
    Sample s;
    s.first.reset(ar.ReadObject(RUNTIME_CLASS(CTestItem)));
    s.second.reset(ar.ReadObject(RUNTIME_CLASS(CTestItem)));
    s.nullObject = ar.ReadObject();
    s.backSecond = ar.ReadObject();
    s.backFirst = ar.ReadObject(RUNTIME_CLASS(CObject));
    ar >> s.s1 >> s.s2 >> s.s3 >> s.u8 >> s.i16 >> s.i32 >> s.f >> s.d;
    return s;
}

TEST(Archive, WritesTheClassLibraryByteLayout)
{
    CTestItem a, b;
    a.m_value = 0x01020304;
    a.m_name = "first";
    b.m_value = -2;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    WriteSample(ar, a, b);
    EXPECT_FALSE(ar.Failed());
    EXPECT_EQ(Contents(file), HandBuiltSample());
}

TEST(Archive, ReadsTheHandBuiltBytesBack)
{
    Bytes bytes = HandBuiltSample();
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    Sample s = ReadSample(ar);
    ASSERT_FALSE(ar.Failed());
    auto* first = dynamic_cast<CTestItem*>(s.first.get());
    auto* second = dynamic_cast<CTestItem*>(s.second.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_value, 0x01020304);
    EXPECT_EQ(first->m_name, "first");
    EXPECT_EQ(second->m_value, -2);
    EXPECT_EQ(second->m_name, "");
    EXPECT_EQ(s.nullObject, nullptr);
    EXPECT_EQ(s.backSecond, second);
    EXPECT_EQ(s.backFirst, first);
    EXPECT_EQ(s.s1, std::string(254, 'a'));
    EXPECT_EQ(s.s2, std::string(255, 'b'));
    EXPECT_EQ(s.s3, std::string(0xFFFE, 'c'));
    EXPECT_EQ(s.u8, 0x81);
    EXPECT_EQ(s.i16, 0x1234);
    EXPECT_EQ(s.i32, 0x12345678);
    EXPECT_EQ(s.f, 1.5f);
    EXPECT_EQ(s.d, -2.5);
    EXPECT_EQ(file.GetPosition(), bytes.size());
    EXPECT_EQ(file.Detach(), bytes.data());
}

TEST(Archive, EveryTruncatedCopyFailsCleanly)
{
    const Bytes full = HandBuiltSample();
    // Every cut inside the records, and a spread of cuts through the long strings.
    std::vector<size_t> cuts;
    for (size_t n = 0; n < 80; ++n)
        cuts.push_back(n);
    for (size_t n = 80; n < full.size(); n += 997)
        cuts.push_back(n);
    cuts.push_back(full.size() - 1);
    for (size_t cut : cuts) {
        Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        CMemFile file;
        file.Attach(part.data(), part.size());
        CArchive ar(&file, CArchive::load);
        Sample s = ReadSample(ar);
        EXPECT_TRUE(ar.Failed()) << "cut at " << cut;
        EXPECT_LE(file.GetPosition(), cut);
        // Once failed, reads give zeros.
        EXPECT_EQ(s.d, 0.0) << "cut at " << cut;
    }
}

TEST(Archive, CorruptObjectRecordsFailWithoutAnObject)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    auto newClass = [](const std::string& name, int schema) {
        Bytes b{0xFF, 0xFF, static_cast<uint8_t>(schema), 0x00, static_cast<uint8_t>(name.size()), 0x00};
        AppendText(b, name);
        return b;
    };
    Bytes unknown = newClass("CNoSuchClass", 0);
    Bytes wrongSchema = newClass("CTestItem", 7);
    Bytes nameTooLong{0xFF, 0xFF, 0x01, 0x00, 0x40, 0x00};
    AppendText(nameTooLong, std::string(64, 'C'));
    Bytes embeddedZero = newClass("CTestItem", 1);
    embeddedZero[6 + 4] = 0;
    Bytes notDerived = newClass("CTestOther", 0);
    notDerived.push_back(0x07);
    Bytes noFactory = newClass("CObject", 0xFF);
    const std::vector<Case> cases = {
        {"unknown class name", unknown},
        {"schema differs from the class's", wrongSchema},
        {"class name longer than the record allows", nameTooLong},
        {"zero byte inside the name", embeddedZero},
        {"class not derived from the expected one", notDerived},
        {"class without a factory", noFactory},
        {"reference to an object not yet read", {0x05, 0x00}},
        {"class index 0", {0x00, 0x80}},
        {"unknown class index", {0x03, 0x80}},
        {"large index escape past the table", {0xFF, 0x7F, 0x10, 0x00, 0x00, 0x00}},
        {"large class index past the table", {0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80}},
        {"empty data", {}},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        CMemFile file;
        file.Attach(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        CObject* obj = ar.ReadObject(RUNTIME_CLASS(CTestItem));
        EXPECT_EQ(obj, nullptr) << c.what;
        EXPECT_TRUE(ar.Failed()) << c.what;
        delete obj;
    }
}

TEST(Archive, ClassIndexReferringToAnObjectIsRejected)
{
    CTestItem a;
    Bytes bytes = StoreObjectToBytes(&a);
    // Object 2 is an item; 0x8002 would use it as a class.
    Append(bytes, {0x02, 0x80});
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> first(ar.ReadObject());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ar.ReadObject(), nullptr);
    EXPECT_TRUE(ar.Failed());
    // ...and a reference to index 1, which is the class, is no object either.
    Bytes ref = StoreObjectToBytes(&a);
    Append(ref, {0x01, 0x00});
    CMemFile file2;
    file2.Attach(ref.data(), ref.size());
    CArchive ar2(&file2, CArchive::load);
    std::unique_ptr<CObject> again(ar2.ReadObject());
    EXPECT_EQ(ar2.ReadObject(), nullptr);
    EXPECT_TRUE(ar2.Failed());
}

TEST(Archive, LargeIndexesUseTheEscape)
{
    // 0x3FFF objects of one class take indexes 2..0x4000; a second class then
    // takes 0x4001 and so on until the indexes pass 0x7FFF.
    constexpr int kCount = 0x4000;
    std::vector<CTestItem> items(kCount);
    std::vector<CTestOther> others(kCount);
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    for (auto& it : items)
        ar.WriteObject(&it);
    for (auto& o : others)
        ar.WriteObject(&o);
    const size_t tail = file.GetLength();
    ar.WriteObject(&others.back());   // index 1 + 0x4000 + 1 + 0x4000 = 0x8002
    ar.WriteObject(&items.front());   // index 2
    ASSERT_FALSE(ar.Failed());
    const Bytes all = Contents(file);
    EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(tail), all.end()),
              (Bytes{0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00, 0x02, 0x00}));

    // A further object of the first class after the escape: class index 1 still fits.
    Bytes copy = all;
    CMemFile in;
    in.Attach(copy.data(), copy.size());
    CArchive rd(&in, CArchive::load);
    std::vector<std::unique_ptr<CObject>> owned;
    for (int i = 0; i < 2 * kCount; ++i)
        owned.emplace_back(rd.ReadObject());
    EXPECT_EQ(rd.ReadObject(), owned.back().get());
    EXPECT_EQ(rd.ReadObject(), owned.front().get());
    EXPECT_FALSE(rd.Failed());
}

TEST(Archive, ObjectsReferToThemselvesAndEachOther)
{
    // a -> b -> a, c -> c: the reference is read while its target is still loading.
    CTestLink a, b, c;
    a.m_link = &b;
    b.m_link = &a;
    c.m_link = &c;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&a);
    ar.WriteObject(&c);
    Bytes expected{0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00};
    AppendText(expected, "CTestLink");   // class 1, a = 2
    Append(expected, {0x01, 0x80});      // b = 3
    Append(expected, {0x02, 0x00});      // b's link: a
    Append(expected, {0x01, 0x80});      // c = 4
    Append(expected, {0x04, 0x00});      // c's link: c
    EXPECT_EQ(Contents(file), expected);

    CMemFile in;
    in.Attach(expected.data(), expected.size());
    CArchive rd(&in, CArchive::load);
    std::unique_ptr<CObject> ra(rd.ReadObject());
    std::unique_ptr<CObject> rc(rd.ReadObject());
    ASSERT_FALSE(rd.Failed());
    auto* la = dynamic_cast<CTestLink*>(ra.get());
    auto* lc = dynamic_cast<CTestLink*>(rc.get());
    ASSERT_TRUE(la && lc);
    std::unique_ptr<CObject> rb(la->m_link);
    auto* lb = dynamic_cast<CTestLink*>(rb.get());
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->m_link, la);
    EXPECT_EQ(lc->m_link, lc);
}

// Objects the reader deleted and forgot read back as null when referred to
// later; the others are still found, also among many.
TEST(Archive, ForgottenObjectsReadAsNullAndTheOthersStay)
{
    constexpr int kItems = 300;
    std::vector<CTestItem> items(kItems);
    for (int i = 0; i < kItems; ++i) items[i].m_value = i;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        for (const CTestItem& item : items) ar.WriteObject(&item);
        for (const CTestItem& item : items) ar.WriteObject(&item);   // back references
    }
    Bytes bytes = Contents(file);
    CMemFile in;
    in.Attach(bytes.data(), bytes.size());
    CArchive rd(&in, CArchive::load);
    std::vector<std::unique_ptr<CObject>> read;
    for (int i = 0; i < kItems; ++i) {
        read.emplace_back(rd.ReadObject());
        ASSERT_NE(read.back(), nullptr);
        // Every third one is dropped at once, as a reader that owns it would.
        if (i % 3 == 0) {
            rd.ForgetLoadedObject(read.back().get());
            read.back().reset();
        }
    }
    rd.ForgetLoadedObject(nullptr);
    for (int i = 0; i < kItems; ++i) {
        SCOPED_TRACE(i);
        CObject* again = rd.ReadObject();
        ASSERT_FALSE(rd.Failed());
        if (i % 3 == 0) {
            EXPECT_EQ(again, nullptr);
        } else {
            EXPECT_EQ(again, read[i].get());
            EXPECT_EQ(static_cast<CTestItem*>(again)->m_value, i);
        }
    }
    in.Detach();
}

// Whether the next record starts an object its reader then owns: a new
// class or a reference to a class read before does; a reference to an
// object, the null tag or a cut tag does not.
TEST(Archive, TheNextRecordTellsWhetherItStartsANewObject)
{
    struct Case {
        Bytes bytes;
        bool fresh;
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 'C'}, true},   // new class
        {{0x01, 0x80}, true},                                // class 1 again
        {{0x02, 0x00}, false},                               // object 2
        {{0x00, 0x00}, false},                               // null
        {{0xFF, 0x7F, 0x05, 0x00, 0x00, 0x80}, true},        // escaped class index
        {{0xFF, 0x7F, 0x05, 0x00, 0x00, 0x00}, false},       // escaped object index
        {{0xFF, 0x7F, 0x05, 0x00}, false},                   // escape cut short
        {{0xFF}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
        Bytes bytes = c.bytes;
        CMemFile in;
        in.Attach(bytes.data(), bytes.size());
        CArchive rd(&in, CArchive::load);
        EXPECT_EQ(rd.NextObjectIsNew(), c.fresh);
        in.Detach();
    }
}

TEST(Archive, DeeplyNestedRecordsAreRefusedNotOverflowed)
{
    // CTestNest records nest one another: the first a new class, the rest 0x8001.
    Bytes bytes{0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00};
    AppendText(bytes, "CTestNest");
    for (int i = 0; i < 100000; ++i)
        Append(bytes, {0x01, 0x80});
    Append(bytes, {0x00, 0x00});
    EXPECT_EQ(LoadObjectFromBytes(bytes.data(), bytes.size()), nullptr);
    // A modest nesting reads.
    Bytes small{0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00};
    AppendText(small, "CTestNest");
    for (int i = 0; i < 10; ++i)
        Append(small, {0x01, 0x80});
    Append(small, {0x00, 0x00});
    std::unique_ptr<CObject> ok(LoadObjectFromBytes(small.data(), small.size()));
    EXPECT_NE(ok, nullptr);
}

TEST(Archive, HugeStringLengthFailsWithoutAllocating)
{
    Bytes bytes{0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'x'};
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::string s = "old";
    ar >> s;
    EXPECT_TRUE(ar.Failed());
    EXPECT_TRUE(s.empty());
}

TEST(Archive, WideStringsConvertToTheGameCodePage)
{
    // 0xFF, 0xFFFE marks 16-bit characters; then the length forms again.
    Bytes bytes{0xFF, 0xFE, 0xFF, 0x03, 'A', 0x00, 0xAC, 0x20, 0x3A, 0x04};
    CMemFile file;
    file.Attach(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::string s;
    ar >> s;
    EXPECT_FALSE(ar.Failed());
    EXPECT_EQ(s, "A\x80?");
}

TEST(Archive, WrongDirectionFails)
{
    CMemFile file;
    CArchive rd(&file, CArchive::load);
    rd << static_cast<uint8_t>(1);
    EXPECT_TRUE(rd.Failed());
    CArchive wr(&file, CArchive::store);
    uint8_t v = 5;
    wr >> v;
    EXPECT_TRUE(wr.Failed());
    EXPECT_EQ(v, 0);
}

TEST(Archive, RuntimeClassRegistry)
{
    EXPECT_EQ(CRuntimeClass::FromName("CTestItem"), RUNTIME_CLASS(CTestItem));
    EXPECT_EQ(CRuntimeClass::FromName("ctestitem"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    EXPECT_TRUE(RUNTIME_CLASS(CTestNest)->IsDerivedFrom(RUNTIME_CLASS(CTestItem)));
    EXPECT_TRUE(RUNTIME_CLASS(CTestNest)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(RUNTIME_CLASS(CTestItem)->IsDerivedFrom(RUNTIME_CLASS(CTestNest)));
    std::unique_ptr<CObject> o(RUNTIME_CLASS(CTestOther)->CreateObject());
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CTestOther)));
    EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CTestItem)));
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
    EXPECT_EQ(g_archiveVersion, 1);
}

TEST(MemFile, GrowsSeeksAndKeepsAttachedBuffersFixed)
{
    CMemFile f(4);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(f.Write(&i, 1));
    EXPECT_EQ(f.GetLength(), 100u);
    EXPECT_EQ(f.Seek(1000), 100u);
    EXPECT_EQ(f.Seek(10), 10u);
    uint8_t buf[8];
    EXPECT_EQ(f.Read(buf, 8), 8u);
    EXPECT_EQ(buf[0], 10);
    f.SetLength(5);
    EXPECT_EQ(f.GetPosition(), 5u);
    EXPECT_EQ(f.Read(buf, 8), 0u);
    f.SetLength(7);
    f.Seek(5);
    EXPECT_EQ(f.Read(buf, 8), 2u);
    EXPECT_EQ(buf[0], 0);
    uint8_t* owned = f.Detach();
    EXPECT_EQ(f.GetLength(), 0u);
    std::free(owned);

    uint8_t fixed[4] = {1, 2, 3, 4};
    CMemFile g;
    g.Attach(fixed, sizeof fixed);
    EXPECT_EQ(g.GetLength(), 4u);
    g.Seek(2);
    EXPECT_TRUE(g.Write("\x09", 1));
    EXPECT_FALSE(g.Write("abc", 3));   // no room, no growth
    EXPECT_EQ(fixed[2], 9);

    // Growing attached buffer: starts empty, moves to its own block when full.
    uint8_t room[2] = {0, 0};
    CMemFile h;
    h.Attach(room, sizeof room, 16);
    EXPECT_EQ(h.GetLength(), 0u);
    EXPECT_TRUE(h.Write("xyz", 3));
    EXPECT_EQ(room[0], 0);
    EXPECT_EQ(std::memcmp(h.GetBuffer(), "xyz", 3), 0);
}

}  // namespace
