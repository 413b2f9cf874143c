// The effect list: slot rules, placement in the effect planes, the saved form
// with times relative to the game clock, the battle file's effect section and
// the network effect message.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effect_fixture.h"
#include "battlefield/move_cost.h"
#include "engine/lz.h"
#include "support/archive_bytes.h"

namespace {

class EffectListTest : public EffectTest {
protected:
    // The effect section of the current list.
    static std::vector<uint8_t> SaveSection()
    {
        CMemFile file(1024);
        {
            CArchive ar(&file, CArchive::store);
            g_effectList.SerializeSection(ar);
        }
        return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    }
    // Loads a section; true when the archive came through without a fault.
    static bool LoadSection(std::vector<uint8_t> bytes)
    {
        CMemFile file(1024);
        file.Attach(bytes.data(), bytes.size());
        bool ok;
        {
            CArchive ar(&file, CArchive::load);
            g_effectList.SerializeSection(ar);
            ok = !ar.Failed();
        }
        file.Detach();
        return ok;
    }
    // A type 6 message carrying the effect (archive version first).
    static std::vector<uint8_t> EffectMessage(const CEffect& e, int slot, bool pack, int32_t version = 1)
    {
        CMemFile file(1024);
        {
            CArchive ar(&file, CArchive::store);
            ar << version;
            ar.WriteObject(&e);
        }
        std::vector<uint8_t> body(file.GetBuffer(), file.GetBuffer() + file.GetLength());
        std::vector<uint8_t> data = body;
        if (pack) {
            data.resize(body.size() + kLzCompressSlack);
            size_t n = LzCompress(body.data(), data.data(), body.size());
            if (n == 0) data = body;
            else data.resize(n);
        }
        std::vector<uint8_t> msg(14, 0);
        msg[0] = 6;
        msg[4] = static_cast<uint8_t>(slot);
        msg[5] = static_cast<uint8_t>(slot >> 8);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) msg[at + k] = static_cast<uint8_t>(v >> (8 * k));
        };
        put32(6, static_cast<uint32_t>(data.size()));
        put32(10, static_cast<uint32_t>(body.size()));
        msg.insert(msg.end(), data.begin(), data.end());
        return msg;
    }
};

TEST_F(EffectListTest, LowAndHighRangesFillSeparately)
{
    for (int i = 1; i <= 255; ++i) ASSERT_EQ(g_effectList.AddLow(new CEffect), i);
    // High slots are all free, yet the low range is full: the effect is
    // deleted (the leak checker would see it otherwise) and 0 returned.
    EXPECT_EQ(g_effectList.AddLow(new CEffect), 0);
    for (int i = 257; i <= 511; ++i) ASSERT_EQ(g_effectList.AddHigh(new CEffect), i);
    EXPECT_EQ(g_effectList.AddHigh(new CEffect), 0);
    EXPECT_EQ(g_effectList.Get(17)->id, 17);
    EXPECT_EQ(g_effectList.Get(300)->id, 300);

    // A freed slot is handed out again first.
    EXPECT_EQ(g_effectList.Remove(40), 1);
    EXPECT_EQ(g_effectList.Remove(40), 0);
    EXPECT_EQ(g_effectList.AddLow(new CEffect), 40);
}

TEST_F(EffectListTest, LookupsOfEmptyOrOutOfRangeSlotsGiveThePlaceholder)
{
    CEffect* placeholder = g_effectList.Get(0);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->id, 0);
    EXPECT_EQ(placeholder->x, -1);
    const int slots[] = {-1, -100000, 1, 255, 257, 511, 512, 70000};
    for (int s : slots) EXPECT_EQ(g_effectList.Get(s), placeholder) << s;
    EXPECT_EQ(g_effectList.Find(512), nullptr);
    EXPECT_EQ(g_effectList.Find(-1), nullptr);
    // Above 511 reads slot 511.
    g_effectList.Put(511, new CEffect);
    EXPECT_EQ(g_effectList.Get(9999)->id, 511);

    // The placeholders never go missing.
    EXPECT_EQ(g_effectList.Remove(0), 1);
    EXPECT_EQ(g_effectList.Remove(256), 1);
    ASSERT_NE(g_effectList.Find(0), nullptr);
    ASSERT_NE(g_effectList.Find(256), nullptr);
    EXPECT_EQ(g_effectList.Get(3)->id, 0);
}

TEST_F(EffectListTest, PutBoundsTheSlotAndReplaces)
{
    EXPECT_EQ(g_effectList.Put(-1, new CEffect), -1);
    EXPECT_EQ(g_effectList.Put(512, new CEffect), -1);
    EXPECT_EQ(g_effectList.Put(5, nullptr), -1);

    CEffect* a = PlacedEffect(100, 100, 4);
    EXPECT_EQ(g_effectList.Put(7, a), 7);
    EXPECT_EQ(a->id, 7);
    EXPECT_EQ(g_map.GetLowEffect(3, 3), 7);
    CEffect* b = PlacedEffect(300, 300, 4);
    EXPECT_EQ(g_effectList.Put(7, b), 7);  // a is removed with its square
    EXPECT_EQ(g_map.GetLowEffect(3, 3), 0);
    EXPECT_EQ(g_map.GetLowEffect(9, 9), 7);
    EXPECT_EQ(CheckPlanes(), "");
}

TEST_F(EffectListTest, EffectAtPixelPrefersLowAndClampsToTheField)
{
    g_effectList.Put(9, PlacedEffect(100, 100));
    g_effectList.Put(300, PlacedEffect(100, 100));
    g_effectList.Put(301, PlacedEffect(1270, 950));
    EXPECT_EQ(EffectAtPixel(100, 100), 9);
    EXPECT_EQ(EffectAtPixel(1270, 950), 301);
    EXPECT_EQ(EffectAtPixel(5000, 99999), 301);  // clamped to the last cell
    EXPECT_EQ(EffectAtPixel(-50, -50), 0);
    g_effectList.Remove(9);
    EXPECT_EQ(EffectAtPixel(100, 100), 300);
}

TEST_F(EffectListTest, PositionOutsideTheFieldIsRefused)
{
    CEffect* e = PlacedEffect(100, 100);
    g_effectList.Put(3, e);
    // (A negative y is a soft point and reads as positive.)
    const MapPoint bad[] = {{-5, 10}, {10, -960}, {1280, 10}, {10, 960}, {-1, 0}, {-2, 99}};
    for (const MapPoint& p : bad) {
        EXPECT_EQ(e->SetPosition(p.x, p.y), 0);
        EXPECT_EQ(e->x, 100);
        EXPECT_EQ(e->SetTarget(p.x, p.y), 0);
        EXPECT_EQ(e->target_x, -1);
    }
    EXPECT_EQ(e->SetPosition(1279, 959), 1);
    EXPECT_EQ(g_map.GetLowEffect(3, 3), 0);
    EXPECT_EQ(g_map.GetLowEffect(39, 29), 3);
}

TEST_F(EffectListTest, NotStartedEffectStaysOutOfThePlanes)
{
    auto* e = new CEffect;
    e->start_time = 1500;  // after the clock
    g_effectList.Put(4, e);
    EXPECT_EQ(e->SetPosition(200, 200), 1);
    EXPECT_EQ(g_map.GetLowEffect(6, 6), 0);
    SetNow(2000);
    EXPECT_EQ(e->SetPosition(200, 200), 1);
    EXPECT_EQ(g_map.GetLowEffect(6, 6), 4);
}

// A bound effect sits on a unit; when the unit has moved, removing the effect
// must still clear the cells where it was entered.
TEST_F(EffectListTest, BoundEffectLeavesNoStaleCellsWhenRemoved)
{
    CUnit* u = AddUnit(3, 200, 200);
    CEffect* e = PlacedEffect(100, 100, 8);
    e->flags = EFFECT_BOUND;
    g_effectList.Put(12, e);
    ASSERT_EQ(e->SetPosition(-2, 3), 1);
    EXPECT_EQ(e->x, -2);
    EXPECT_EQ(g_map.GetLowEffect(3, 3), 0);
    EXPECT_EQ(g_map.GetLowEffect(6, 6), 12);
    EXPECT_EQ(e->GetWorldPos().x, 200);
    u->SetPos(600, 600);
    EXPECT_EQ(e->GetWorldPos().x, 600);
    g_effectList.Remove(12);
    EXPECT_EQ(g_map.GetLowEffect(6, 6), 0);
    EXPECT_EQ(CheckPlanes(), "");
}

TEST_F(EffectListTest, TargetBindsToTheUnitStandingThere)
{
    AddUnit(5, 400, 400);
    CEffect* e = PlacedEffect(100, 100);
    g_effectList.Put(20, e);
    EXPECT_EQ(e->SetTarget(400, 400), 1);
    EXPECT_EQ(e->target_x, 400);  // not bound: a plain point
    e->flags |= EFFECT_BOUND;
    EXPECT_EQ(e->SetTarget(400, 400), 1);
    EXPECT_EQ(e->target_x, -2);
    EXPECT_EQ(e->target_y, 5);
    EXPECT_EQ(e->SetTarget(-2, 77), 1);  // kept as given
    EXPECT_EQ(e->target_y, 77);
}

TEST_F(EffectListTest, ResetEmptiesSlotsPlanesAndArt)
{
    g_effectList.Put(9, PlacedEffect(100, 100));
    g_effectList.Put(400, PlacedEffect(100, 100));
    g_effectList.GetArt(3);
    g_effectList.Reset();
    EXPECT_EQ(g_effectList.Find(9), nullptr);
    EXPECT_EQ(g_effectList.Find(400), nullptr);
    EXPECT_EQ(g_effectList.art[3], nullptr);
    EXPECT_EQ(g_map.GetLowEffect(3, 3), 0);
    EXPECT_EQ(g_map.GetHighEffect(3, 3), 0);
    ASSERT_NE(g_effectList.Find(0), nullptr);
    ASSERT_NE(g_effectList.Find(256), nullptr);
}

TEST_F(EffectListTest, UpdateAllRemovesEndedEffects)
{
    CEffect* e = PlacedEffect(100, 100);
    e->end_time = 1200;
    g_effectList.Put(2, e);
    CEffect* keep = PlacedEffect(500, 500);
    g_effectList.Put(260, keep);
    g_effectList.UpdateAll(1100);
    EXPECT_NE(g_effectList.Find(2), nullptr);
    g_effectList.UpdateAll(1300);
    EXPECT_EQ(g_effectList.Find(2), nullptr);
    EXPECT_EQ(g_map.GetLowEffect(3, 3), 0);
    EXPECT_NE(g_effectList.Find(260), nullptr);
    EXPECT_NE(g_effectList.Find(256), nullptr);
}

TEST_F(EffectListTest, ClearDrawnFlagsKeepsTheOtherFlags)
{
    CEffect* e = PlacedEffect(100, 100);
    e->flags = EFFECT_DRAWN | EFFECT_LOB;
    g_effectList.Put(2, e);
    g_effectList.Get(0)->flags = EFFECT_DRAWN;
    g_effectList.ClearDrawnFlags();
    EXPECT_EQ(e->flags, EFFECT_LOB);
    EXPECT_EQ(g_effectList.Get(0)->flags, 0);
}

// The movement cost and sight queries read the flags of a cell's low effect
// from the list.
TEST_F(EffectListTest, CellQueriesSeeTheLowEffectFlags)
{
    CEffect* wall = PlacedEffect(100, 100, 4);
    wall->flags = EFFECT_BLOCKS | EFFECT_CONCEALS;
    g_effectList.Put(6, wall);
    EXPECT_EQ(CellLowEffectFlags(3, 3), EFFECT_BLOCKS | EFFECT_CONCEALS);
    EXPECT_EQ(g_map.GetMoveCost(3, 3, MOVE_FOOT, 0), 0);
    EXPECT_EQ(CellLowEffectFlags(4, 4), 0);
    g_effectList.Remove(6);
    EXPECT_EQ(CellLowEffectFlags(3, 3), 0);
}

// ---------------------------------------------------------------- saved form

TEST_F(EffectListTest, SavedTimesAreRelativeToTheClock)
{
    SetNow(10000);
    CEffect* a = PlacedEffect(100, 120);
    a->start_time = 10500;
    a->step_time = 10500;
    a->end_time = -1;
    a->heading = 77;
    a->radius = 9;
    a->kind = 5;
    a->length = 3;
    a->draw_mode = 12;
    a->climb = -20;
    a->altitude = 300;
    a->art = 14;
    a->follow_id = 260;
    a->owner = 6;
    a->sound = 63;
    a->speed = 0.45f;
    a->flags = EFFECT_LOB | EFFECT_PERIODIC;
    a->colour = MakePixel16(255, 200, 0);
    a->trail_colour = MakePixel16(8, 16, 248);
    const uint8_t dmg[4] = {5, 6, 7, 8};
    std::memcpy(a->damage, dmg, 4);
    a->target_x = 700;
    a->target_y = 800;
    g_effectList.Put(30, a);
    CEffect* b = PlacedEffect(400, 400);
    b->start_time = 9000;
    b->step_time = 9980;
    b->end_time = 10900;
    b->sound = -1;
    g_effectList.Put(300, b);

    const std::vector<uint8_t> bytes = SaveSection();
    SetNow(50000);
    ASSERT_TRUE(LoadSection(bytes));

    const CEffect* la = g_effectList.Find(30);
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->start_time, 50500);
    EXPECT_EQ(la->step_time, 50500);
    EXPECT_EQ(la->tick_time, 50500);
    EXPECT_EQ(la->end_time, -1);
    EXPECT_EQ(la->x, 100);
    EXPECT_EQ(la->y, 120);
    EXPECT_EQ(la->heading, 77);
    EXPECT_EQ(la->radius, 9);
    EXPECT_EQ(la->kind, 5);
    EXPECT_EQ(la->length, 3);
    EXPECT_EQ(la->draw_mode, 12);
    EXPECT_EQ(la->climb, -20);
    EXPECT_EQ(la->altitude, 300);
    EXPECT_EQ(la->art, 14);
    EXPECT_EQ(la->follow_id, 260);
    EXPECT_EQ(la->owner, 6);
    EXPECT_EQ(la->sound, 63);
    EXPECT_FLOAT_EQ(la->speed, 0.45f);
    EXPECT_EQ(la->flags, EFFECT_LOB | EFFECT_PERIODIC);
    EXPECT_EQ(la->colour, MakePixel16(255, 200, 0));
    EXPECT_EQ(la->trail_colour, MakePixel16(8, 16, 248));
    EXPECT_EQ(std::memcmp(la->damage, dmg, 4), 0);
    EXPECT_EQ(la->target_x, 700);
    EXPECT_EQ(la->target_y, 800);
    EXPECT_EQ(la->dirty_rect.right, 0);

    const CEffect* lb = g_effectList.Find(300);
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->start_time, 49000);
    EXPECT_EQ(lb->step_time, 49980);
    EXPECT_EQ(lb->end_time, 50900);
    EXPECT_EQ(lb->sound, -1);
    // The started effect is entered in the plane again.
    EXPECT_EQ(g_map.GetHighEffect(12, 12), 300);
    EXPECT_EQ(CheckPlanes(), "");
    ASSERT_NE(g_effectList.Find(0), nullptr);
    ASSERT_NE(g_effectList.Find(256), nullptr);
}

TEST_F(EffectListTest, SavedRecordFieldOrder)
{
    SetNow(1000);
    CEffect e;
    e.id = 42;
    e.start_time = 1500;
    e.step_time = 1200;
    e.end_time = 4000;
    e.fx = 10.5f;
    e.fy = 20.0f;
    e.target_x = 300;
    e.target_y = 7;
    e.speed = 0.25f;
    e.flags = 0x1234;
    e.heading = 0x56;
    e.radius = 9;
    e.kind = 3;
    e.length = 4;
    e.draw_mode = 12;
    e.colour = MakePixel16(255, 0, 0);
    e.trail_colour = MakePixel16(0, 0, 255);
    e.sound = -1;
    e.altitude = 800;
    e.climb = -3;
    const uint8_t dmg[4] = {1, 2, 3, 4};
    std::memcpy(e.damage, dmg, 4);
    e.art = 0x0102;
    e.follow_id = 300;
    e.owner = 7;
    const std::vector<uint8_t> want = {
        42, 0, 0, 0,                 // id
        0xF4, 0x01, 0, 0,            // start 500 after now
        0xC8, 0, 0, 0,               // step 200 after now
        0xB8, 0x0B, 0, 0,            // end 3000 after now
        0, 0, 0x28, 0x41,            // fx 10.5
        0, 0, 0xA0, 0x41,            // fy 20.0
        0x2C, 0x01, 0, 0,            // target x 300
        7, 0, 0, 0,                  // target y
        0, 0, 0x80, 0x3E,            // speed 0.25
        0x34, 0x12,                  // flags
        0x56, 9, 3, 4, 12,           // heading, radius, kind, length, draw mode
        0xF8, 0, 0, 0,               // colour: red in the low byte
        0, 0, 0xF8, 0,               // trail colour: blue in bits 16..23
        0xFF, 0xFF,                  // sound -1
        0x20, 0x03,                  // altitude 800
        0xFD, 0xFF, 0xFF, 0xFF,      // climb -3, sign-extended
        1, 2, 3, 4,                  // damage
        0x02, 0x01,                  // art
        0x2C, 0x01,                  // follow-up 300
        7, 0, 0, 0,                  // owner
    };
    EXPECT_EQ(StoreBytes(e), want);
    // An end of -1 stays -1 whatever the clock.
    e.end_time = -1;
    const std::vector<uint8_t> open = StoreBytes(e);
    EXPECT_EQ(std::vector<uint8_t>(open.begin() + 12, open.begin() + 16), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(EffectListTest, ColourIsStoredAsRedGreenBlue)
{
    auto* e = new CEffect;
    e->colour = MakePixel16(255, 0, 0);
    e->trail_colour = MakePixel16(0, 0, 255);
    const std::vector<uint8_t> bytes = StoreObjectToBytes(e);
    delete e;
    // Object record: tag, schema, name length, "CEffect", then the fields;
    // the colour follows 4 x 4 + 2 x 4 + 2 x 4 + 4 + 2 + 5 bytes of fields.
    const size_t fields = 2 + 2 + 2 + 7;
    const size_t colourAt = fields + 16 + 8 + 8 + 4 + 2 + 5;
    ASSERT_GE(bytes.size(), colourAt + 8);
    EXPECT_EQ(bytes[colourAt], 0xF8);  // red in the low byte, widened from 5 bits
    EXPECT_EQ(bytes[colourAt + 1], 0);
    EXPECT_EQ(bytes[colourAt + 6], 0xF8);  // blue in bits 16..23
}

TEST_F(EffectListTest, LoadingBindsToTheUnitThereAndPuttingPlacesItWhereTheUnitStands)
{
    CUnit* u = AddUnit(4, 300, 300);
    CEffect* e = PlacedEffect(100, 100, 6);
    e->flags = EFFECT_BOUND;
    g_effectList.Put(50, e);
    ASSERT_EQ(e->SetPosition(-2, 4), 1);
    const std::vector<uint8_t> bytes = SaveSection();
    {
        // The record alone comes back bound to the unit on its cell.
        const std::vector<uint8_t> record = StoreObjectToBytes(e);
        std::unique_ptr<CObject> obj(LoadObjectFromBytes(record.data(), record.size(), RUNTIME_CLASS(CEffect)));
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(static_cast<CEffect*>(obj.get())->x, -2);
        EXPECT_EQ(static_cast<CEffect*>(obj.get())->y, 4);
    }

    // Put re-places it at the point it resolves to: where the unit stands,
    // no longer bound, so it stays there when the unit walks on.
    ASSERT_TRUE(LoadSection(bytes));
    const CEffect* on = g_effectList.Find(50);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->x, 300);
    EXPECT_EQ(on->y, 300);
    u->SetPos(600, 600);
    EXPECT_EQ(on->GetWorldPos().x, 300);

    // With nobody standing there it keeps its plain position.
    g_unitTable.ClearAll();
    ASSERT_TRUE(LoadSection(bytes));
    const CEffect* off = g_effectList.Find(50);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->x, 300);
    EXPECT_EQ(off->y, 300);
    EXPECT_EQ(CheckPlanes(), "");
}

TEST_F(EffectListTest, OtherArchiveVersionReadsNoEffectFields)
{
    CEffect* e = PlacedEffect(100, 100);
    e->kind = 3;
    const std::vector<uint8_t> bytes = StoreObjectToBytes(e);
    delete e;
    g_archiveVersion = 2;
    std::unique_ptr<CObject> obj(LoadObjectFromBytes(bytes.data(), bytes.size(), RUNTIME_CLASS(CEffect)));
    g_archiveVersion = 1;
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(static_cast<CEffect*>(obj.get())->kind, 0);
    EXPECT_EQ(static_cast<CEffect*>(obj.get())->x, -1);
}

// Malformed sections fail the archive and leave a usable list.
TEST_F(EffectListTest, MalformedSectionsAreRejected)
{
    g_effectList.Put(3, PlacedEffect(100, 100));
    const std::vector<uint8_t> good = SaveSection();
    // good: count (3), then slot 0, placeholder, slot 3, effect, slot 256, placeholder.
    ASSERT_TRUE(LoadSection(good));

    auto withInt = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> nullObject = {1, 0, 0, 0, 5, 0, 0, 0, 0, 0};
    std::vector<uint8_t> foreignClass = {1, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0, 0, 4, 0, 'C', 'M', 'a', 'p'};
    const Case cases[] = {
        {"negative count", withInt(0, -1)},
        {"count beyond the slots", withInt(0, 513)},
        {"count beyond the data", withInt(0, 7)},
        {"slot out of range", withInt(4, 512)},
        {"negative slot", withInt(4, -3)},
        {"truncated", truncated},
        {"null object", nullObject},
        {"object of another class", foreignClass},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(LoadSection(c.bytes)) << c.what;
        ASSERT_NE(g_effectList.Find(0), nullptr) << c.what;
        ASSERT_NE(g_effectList.Find(256), nullptr) << c.what;
        EXPECT_EQ(CheckPlanes(), "") << c.what;
    }
}

// Positions and targets read from a file or message that no effect can
// have: a placed effect off the battlefield is refused like a bad slot (it
// could never act nor end), a target left of the unit references is none.
TEST_F(EffectListTest, JunkPositionsAndTargetsAreNotTaken)
{
    EXPECT_EQ(g_effectList.Put(9, PlacedEffect(40 * 32, 100)), -1);
    EXPECT_EQ(g_effectList.Put(300, PlacedEffect(100, 5000)), -1);
    EXPECT_EQ(g_effectList.Find(9), nullptr);
    EXPECT_EQ(g_effectList.Find(300), nullptr);
    EXPECT_EQ(g_effectList.Put(10, PlacedEffect(40 * 32 - 1, 30 * 32 - 1)), 10);  // the last pixel is on it

    const struct {
        int x, y, wantX, wantY;
    } targets[] = {
        {-7, 3, -1, 0}, {1728053248, 100, -1, 0}, {100, 960, -1, 0}, {100, -959, 100, -959},
        {1279, 959, 1279, 959}, {-2, 44, -2, 44}, {-1, 0, -1, 0},
    };
    for (const auto& t : targets) {
        CEffect* e = PlacedEffect(100, 100);
        e->target_x = t.x;
        e->target_y = t.y;
        g_effectList.Put(3, e);
        ASSERT_TRUE(LoadSection(SaveSection()));
        EXPECT_EQ(g_effectList.Find(3)->target_x, t.wantX) << t.x << "," << t.y;
        EXPECT_EQ(g_effectList.Find(3)->target_y, t.wantY) << t.x << "," << t.y;
    }

    // A section holding an effect off the battlefield fails.
    g_effectList.Find(3)->fx = 5000.0f;
    EXPECT_FALSE(LoadSection(SaveSection()));
    EXPECT_EQ(g_effectList.Find(3), nullptr);
    ASSERT_NE(g_effectList.Find(256), nullptr);
    EXPECT_EQ(CheckPlanes(), "");
}

// Two entries naming one slot, or one archived object twice, must not leave
// an effect owned twice or deleted while the archive still refers to it.
TEST_F(EffectListTest, SectionCannotHandOneEffectToTwoSlots)
{
    g_effectList.Put(3, PlacedEffect(100, 100));
    g_effectList.Put(4, PlacedEffect(200, 200));
    std::vector<uint8_t> bytes = SaveSection();
    // Layout: count, then (slot, object) x 4; the third entry's slot follows
    // the second object.  Rewrite the slot of entry 3 (effect in slot 4) to 3.
    // The first object carries the class record (13 bytes), later ones a
    // two-byte class tag.
    const std::vector<uint8_t> one = StoreObjectToBytes(g_effectList.Get(3));
    const size_t fields = one.size() - 13;
    const size_t third = 4 + (4 + 13 + fields) + (4 + 2 + fields);
    ASSERT_EQ(bytes[third], 4);
    std::vector<uint8_t> dup = bytes;
    dup[third] = 3;
    EXPECT_FALSE(LoadSection(dup));

    // An object record that refers back to the effect read before (the class
    // record takes index 1, the effect index 2).
    std::vector<uint8_t> backRef = {2, 0, 0, 0};
    auto append = [&](const std::vector<uint8_t>& v) { backRef.insert(backRef.end(), v.begin(), v.end()); };
    append({5, 0, 0, 0});
    append(one);
    append({6, 0, 0, 0});
    append({2, 0});  // back reference to object index 2
    EXPECT_FALSE(LoadSection(backRef));
    EXPECT_EQ(CheckPlanes(), "");
}

// ---------------------------------------------------------------- effect message

TEST_F(EffectListTest, EffectMessageStoresTheEffect)
{
    CEffect e;
    e.x = 64;
    e.fx = 64.0f;
    e.fy = 96.0f;
    e.kind = 2;
    e.start_time = 900;
    for (bool pack : {false, true}) {
        const std::vector<uint8_t> msg = EffectMessage(e, 42, pack);
        EXPECT_EQ(g_effectList.ReceiveEffect(42, msg.data(), msg.size()), 1) << pack;
        const CEffect* got = g_effectList.Find(42);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->id, 42);
        EXPECT_EQ(got->kind, 2);
        EXPECT_EQ(got->x, 64);
        EXPECT_EQ(got->y, 96);
        EXPECT_EQ(g_map.GetLowEffect(2, 3), 42);
    }
    EXPECT_EQ(CheckPlanes(), "");
}

TEST_F(EffectListTest, MalformedEffectMessagesStoreNothing)
{
    CEffect e;
    e.kind = 2;
    const std::vector<uint8_t> raw = EffectMessage(e, 42, false);
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> m = raw;
        for (int k = 0; k < 4; ++k) m[at + k] = static_cast<uint8_t>(v >> (8 * k));
        return m;
    };
    const uint32_t body = static_cast<uint32_t>(raw.size() - 14);
    struct Case {
        const char* what;
        std::vector<uint8_t> msg;
        int slot;
    };
    const Case cases[] = {
        {"slot beyond the list", raw, 512},
        {"slot 0xFFFF", raw, 0xFFFF},
        {"negative slot", raw, -1},
        {"placeholder slot 0", raw, 0},
        {"placeholder slot 256", raw, 256},
        {"header only", std::vector<uint8_t>(raw.begin(), raw.begin() + 14), 42},
        {"shorter than a header", std::vector<uint8_t>(raw.begin(), raw.begin() + 9), 42},
        {"packed size beyond the message", patched(6, body + 1), 42},
        {"huge unpacked size", patched(10, 0xFFFFFFF0u), 42},
        {"unpacked size that does not match", patched(10, body + 3), 42},
        {"zero sizes", patched(10, 0), 42},
        {"other archive version", EffectMessage(e, 42, false, 2), 42},
        {"body cut short", patched(6, body - 5), 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g_effectList.ReceiveEffect(c.slot, c.msg.data(), c.msg.size()), 0) << c.what;
        EXPECT_EQ(g_effectList.Find(42), nullptr) << c.what;
        EXPECT_EQ(g_effectList.Get(0)->kind, 0) << c.what;
        EXPECT_EQ(g_effectList.Find(256)->kind, 0) << c.what;
        g_archiveVersion = 1;
    }
    EXPECT_EQ(g_effectList.ReceiveEffect(42, nullptr, 100), 0);
}

}  // namespace
