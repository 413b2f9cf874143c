#include "units/unit_orders.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/game_message.h"
#include "engine/packed_message.h"
#include "shell/options.h"
#include "unit_fixture.h"
#include "units/vehicle.h"

namespace {

// A unit that records what the orders ask of it.
class OrderProbe : public ProbeUnit {
public:
    explicit OrderProbe(const CRuntimeClass* cls = nullptr) : ProbeUnit(cls) {}
    // The (n, arg) pairs in call order. The item's effect is not carried out, so a test can tell
    // exactly which requests got through.
    std::vector<std::pair<int, int>> panelItems;
    int waypointClears = 0;
    void UsePanelItem(int n, int arg) override { panelItems.emplace_back(n, arg); }
    void ClearWaypoints() override { ++waypointClears; }
};

// IsHQ answering 1 lets FindPlayerHQ pick this unit as the player's headquarters.
class HqProbe : public TestUnit {
public:
    HqProbe() : TestUnit(&kTestBuildingClass) {}
    int IsHQ() const override { return 1; }
};

// The fields are filled by position in the expected lists, so their order must match both those
// lists and the one built in Markers().
struct Marker {
    int kind, art, owner, flags, radius, x, y;
};
bool operator==(const Marker& a, const Marker& b)
{
    // Comparing raw bytes works because the struct is seven ints without padding. A field of
    // another size could add padding bytes and make equal markers differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}
// Google Test finds this operator in the same namespace and uses it to print markers when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Marker& m)
{
    return os << "{kind " << m.kind << " art " << m.art << " owner " << m.owner << " flags " << m.flags << " radius "
              << m.radius << " at " << m.x << "," << m.y << "}";
}

class OrdersTest : public UnitFixture {
protected:
    std::vector<std::pair<int, int>> voices;          // (sound, volume)
    std::vector<std::vector<uint8_t>> sent;
    // The option is global to the test program, so its value is kept here and restored in
    // TearDown.
    int savedVoices = 1;

    void SetUp() override
    {
        // The base goes first: it installs the recording hooks and clock, and resets the
        // alliances.
        UnitFixture::SetUp();
        // 20 x 10 cells of 32 pixels, a field of 640 x 320, which holds all the points ordered
        // below apart from the ones that merely travel in messages.
        LoadAsciiMap(R"(
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
            ....................
        )");
        // Effects outlive a test, and leftovers would show up in Markers().
        g_effectList.Reset();
        // Matches the default player of Place(), so units placed without a player belong to the
        // one whose orders are heard.
        hooks.localPlayer = 1;
        savedVoices = g_options.m_voices;
        g_options.m_voices = 1;
        SetOrderVoicePlayer([this](int sound, int volume) { voices.emplace_back(sound, volume); });
        // Returning true reports the message as sent. The second argument is not recorded.
        SetOrderMessageSender([this](std::vector<uint8_t> m, uint32_t) {
            sent.push_back(std::move(m));
            return true;
        });
    }
    void TearDown() override
    {
        // The voice and message callbacks hold this fixture's address and must be gone before it
        // is destroyed.
        SetOrderVoicePlayer(nullptr);
        SetOrderMessageSender(nullptr);
        RegisterVehicleTransport();   // the vehicles' own handler back
        g_options.m_voices = savedVoices;
        g_effectList.Reset();
        UnitFixture::TearDown();
    }

    OrderProbe* Place(int id, MapPoint cell, int player = 1, const CRuntimeClass* cls = &kTestWarriorClass)
    {
        TestUnitDesc d;
        d.id = id;
        d.cell = cell;
        d.player = player;
        // This size decides how far from the leader a unit may stand and still keep its offset in
        // a group move.
        d.footprint = 16;
        d.cls = cls;
        return PlaceTestUnitOf<OrderProbe>(d);
    }

    // The markers the orders launched, in slot order.
    static std::vector<Marker> Markers()
    {
        std::vector<Marker> out;
        // Slots are walked upwards and empty ones skipped, so the last entry is the one in the
        // highest occupied slot.
        for (int slot = 1; slot < 256; ++slot)
            if (const CEffect* e = g_effectList.Find(slot))
                out.push_back(Marker{e->kind, e->art, e->owner, e->flags, e->radius, e->x, e->y});
        return out;
    }

    // A message as the session would execute it: stamped with the sender.
    static std::vector<uint8_t> Stamped(std::vector<uint8_t> m, int sender)
    {
        // A message too short to hold bytes 1 to 3 is passed on unchanged. One of exactly four
        // bytes, such as the type 17 case, is still stamped.
        if (m.size() > 3) {
            m[1] = 1;
            m[2] = static_cast<uint8_t>(sender);
            m[3] = 1;
        }
        return m;
    }
};

// ---------------------------------------------------------------- move

TEST_F(OrdersTest, GroupMoveKeepsNearOffsetsAndTheLeaderSpeaks)
{
    // Leader at (80, 80); the second 200 pixels to the right, the third 40
    // below: a footprint of 16 keeps offsets up to 2 x 16 + 64 = 96.
    OrderProbe* a = Place(1, {2, 2});
    OrderProbe* b = Place(2, {2, 2});
    OrderProbe* c = Place(3, {2, 2});
    // The positions are set by hand because the offsets need exact pixels, not cell centres. All
    // three units start from the centre of cell (2, 2), which is (80, 80).
    b->pos = MapPoint{280, 80};
    c->pos = MapPoint{80, 120};
    OrderProbe* unselected = Place(4, {8, 8});
    OrderProbe* foreign = Place(5, {9, 9}, 2);
    // The foreign unit is selected too, so its staying put shows that a group order checks the
    // owner as well as the selection.
    for (CUnit* u : {static_cast<CUnit*>(a), static_cast<CUnit*>(b), static_cast<CUnit*>(c),
                     static_cast<CUnit*>(foreign)})
        u->SetSelected(1);
    a->SetFemale(1);

    // Id 0 addresses the player's selected units; another id names a single unit.
    ExecMove(0, 400, 200, 1);

    EXPECT_EQ(a->dest, (MapPoint{400, 200}));
    EXPECT_EQ(b->dest, (MapPoint{400, 200}));   // 200 away: no offset
    EXPECT_EQ(c->dest, (MapPoint{400, 240}));   // 40 below: kept
    EXPECT_EQ(unselected->dest.x, -1);
    EXPECT_EQ(foreign->dest.x, -1);
    for (OrderProbe* u : {a, b, c}) EXPECT_EQ(u->waypointClears, 1);
    EXPECT_EQ(voices, (std::vector<std::pair<int, int>>{{143, -1000}}));   // the female leader, 142 + 1
    // One marker for the whole group, at the ordered point, even though the third unit heads for
    // (400, 240).
    EXPECT_EQ(Markers(), (std::vector<Marker>{{5, 51, 1, 0x2000, 31, 400, 200}}));
}

TEST_F(OrdersTest, AGroupWithoutAnOriginOnTheMapLetsTheNextUnitLead)
{
    OrderProbe* off = Place(1, {2, 2});
    OrderProbe* second = Place(2, {3, 3});
    OrderProbe* third = Place(3, {3, 4});
    for (CUnit* u : {static_cast<CUnit*>(off), static_cast<CUnit*>(second), static_cast<CUnit*>(third)})
        u->SetSelected(1);
    off->pos = MapPoint{-1, 0};   // aboard somewhere: takes the point but gives no origin
    ExecMove(0, 300, 100, 1);
    EXPECT_EQ(off->dest, (MapPoint{300, 100}));
    EXPECT_EQ(second->dest, (MapPoint{300, 100}));
    // The second stands at (112, 112) and the third at (112, 144), so the third keeps (0, 32) and
    // gets 100 + 32 = 132.
    EXPECT_EQ(third->dest, (MapPoint{300, 132}));   // offset from the second
}

TEST_F(OrdersTest, AMoveOntoAVisibleEnemyBecomesAPursuit)
{
    OrderProbe* leader = Place(1, {2, 2});
    OrderProbe* enemy = Place(40, {6, 6}, 2);
    // The pursuit depends on player 1 seeing the enemy, so it is revealed before the order.
    enemy->RevealTo(1);
    leader->SetSelected(1);
    // The centre of cell (6, 6), pixel (208, 208), where the enemy stands.
    ExecMove(0, 6 * 32 + 16, 6 * 32 + 16, 1);
    EXPECT_TRUE(leader->IsAttacking());
    // The weapon range is still 0 here, which gives 142 in a direct attack order. A move that
    // turns into a pursuit answers with 144 regardless.
    EXPECT_EQ(voices, (std::vector<std::pair<int, int>>{{144, -1000}}));
    // Stops the test on a wrong count, since the next line indexes the list.
    ASSERT_EQ(Markers().size(), 1u);
    EXPECT_EQ(Markers()[0].art, 49);
}

TEST_F(OrdersTest, SingleUnitMoveLeavesBuildingsAloneAndSpeaksOnlyForTheLocalPlayer)
{
    OrderProbe* building = Place(1, {2, 2}, 1, &kTestBuildingClass);
    OrderProbe* foreign = Place(40, {4, 4}, 2);
    ExecMove(1, 100, 100, 1);
    EXPECT_EQ(building->dest.x, -1);
    ExecMove(40, 100, 100, 2);
    EXPECT_EQ(foreign->dest, (MapPoint{100, 100}));
    EXPECT_TRUE(voices.empty());
    // The building's refused move leaves a marker as well: two orders to the same point give two
    // markers.
    EXPECT_EQ(Markers().size(), 2u);
}

// ---------------------------------------------------------------- attack, point order

TEST_F(OrdersTest, AttackVoiceFollowsTheWeaponRange)
{
    // The first two rows sit on either side of the limit: 32 pixels, one cell, still counts as
    // melee, and 33 is ranged. The last two have a long range but stay silent, because of the
    // building class and the foreign owner.
    struct Case {
        const char* what;
        int range;
        int player;
        const CRuntimeClass* cls;
        std::vector<std::pair<int, int>> voices;
    } cases[] = {
        {"melee", 32, 1, &kTestWarriorClass, {{142, -1000}}},
        {"ranged", 33, 1, &kTestWarriorClass, {{144, -1000}}},
        {"building", 200, 1, &kTestBuildingClass, {}},
        {"another player's", 200, 2, &kTestWarriorClass, {}},
    };
    for (const Case& c : cases) {
        // Voices and markers pile up across orders, so both are emptied to compare this case
        // alone.
        voices.clear();
        g_effectList.Reset();
        OrderProbe* u = Place(c.player == 1 ? 3 : 40, {2, 2}, c.player, c.cls);
        u->weaponRange = c.range;
        ExecAttack(u->id, 200, 150, c.player);
        EXPECT_TRUE(u->IsAttacking()) << c.what;
        EXPECT_EQ(u->target, (MapPoint{200, 150})) << c.what;
        EXPECT_EQ(voices, c.voices) << c.what;
        EXPECT_EQ(Markers(), (std::vector<Marker>{{5, 49, c.player, 0x2000, 31, 200, 150}})) << c.what;
        // Three of the cases place their unit at id 3, so the table is emptied between them.
        g_unitTable.ClearAll();
    }
}

TEST_F(OrdersTest, GroupAttackAndPointOrderHearOnlyTheFirstOwnUnit)
{
    OrderProbe* building = Place(1, {1, 1}, 1, &kTestBuildingClass);
    OrderProbe* near = Place(2, {2, 2});
    OrderProbe* far = Place(3, {3, 3});
    // Differs from the third unit's range of 0, so the voice tells which of the two answered.
    near->weaponRange = 300;
    for (CUnit* u : {static_cast<CUnit*>(building), static_cast<CUnit*>(near), static_cast<CUnit*>(far)})
        u->SetSelected(1);
    // With this move mode the point order passes the building over, though it still takes part in
    // the attack.
    building->move_mode = MOVE_NONE;

    ExecAttack(0, 200, 150, 1);
    EXPECT_TRUE(building->IsAttacking() && near->IsAttacking() && far->IsAttacking());
    // The building comes first by id but has no voice, so the next unit speaks. Its range of 300
    // gives 144; the third unit would have given 142.
    EXPECT_EQ(voices, (std::vector<std::pair<int, int>>{{144, -1000}}));

    voices.clear();
    ExecPointOrder(0, 96, 64, 1);
    EXPECT_TRUE(building->queued.empty());   // immobile
    EXPECT_EQ(near->queued, (std::vector<MapPoint>{{96, 64}}));
    EXPECT_EQ(far->queued, (std::vector<MapPoint>{{96, 64}}));
    EXPECT_EQ(voices, (std::vector<std::pair<int, int>>{{142, -1000}}));
    // The attack's marker, art 49, is still in the list, so the point order's is read from the
    // end.
    EXPECT_EQ(Markers().back().art, 51);
}

// ---------------------------------------------------------------- reaction, unload

TEST_F(OrdersTest, ReactionAndUnloadTouchOnlyThePlayersUnits)
{
    OrderProbe* own = Place(1, {1, 1});
    OrderProbe* ownVehicle = Place(2, {2, 2}, 1, &kTestVehicleClass);
    OrderProbe* foreignVehicle = Place(40, {3, 3}, 2, &kTestVehicleClass);
    std::vector<std::pair<int, int>> unloads;
    // The handler writes to a local vector, and TearDown replaces it by registering the vehicles'
    // own.
    SetUnloadPassengersHandler([&](CUnit& v, int count) { unloads.emplace_back(v.id, count); });

    // Unit 40 belongs to player 2, so an order given for player 1 must leave it as it was.
    ExecReaction(40, REACT_HOLD, 1);
    EXPECT_EQ(foreignVehicle->reaction_mode, REACT_NORMAL);
    own->SetSelected(1);
    ownVehicle->SetSelected(1);
    ExecReaction(0, REACT_SCOUT, 1);
    EXPECT_EQ(own->reaction_mode, REACT_SCOUT);
    EXPECT_EQ(ownVehicle->reaction_mode, REACT_SCOUT);

    ExecUnload(40, 1, 1);
    ExecUnload(0, 0, 1);   // the warrior has nobody to let out
    ExecUnload(2, 1, 1);
    // The order for unit 40 is missing. The group order reaches the selected vehicle with count 0,
    // and the direct one passes its count of 1 through.
    EXPECT_EQ(unloads, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}}));
}

// ---------------------------------------------------------------- network

TEST_F(OrdersTest, InANetworkBattleOrdersOnlyTravel)
{
    OrderProbe* u = Place(1, {2, 2});
    u->SetSelected(1);
    // Switched on after the selection was made, so that the orders below have a selected unit they
    // could wrongly act on.
    hooks.network = true;
    // The values expose byte order and sign: 0x01020304 must travel as 04 03 02 01, and -2 as FE
    // FF FF FF.
    OrderMove(0, 0x01020304, -2, 1);
    OrderAttack(0, 300, 200, 1);
    OrderPointOrder(0, 64, 96, 1);
    OrderReaction(0, REACT_PATROL);
    OrderUnload(7, 2);
    OrderPanelItem(1, 5, 1);
    u->Select(0);
    // One row per order, in call order. Byte 0 is the type, bytes 1 to 3 stay zero until the
    // message is stamped, bytes 4 and 5 hold the id, and 32-bit arguments follow, low byte first:
    // 300 is 0x12C, so 2C 01 00 00. The ordering player is not written anywhere; the receiver
    // takes it from the stamp.
    const std::vector<std::vector<uint8_t>> expected = {
        {14, 0, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF},
        {13, 0, 0, 0, 0, 0, 0x2C, 0x01, 0, 0, 0xC8, 0, 0, 0},
        {15, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x60, 0, 0, 0},
        {18, 0, 0, 0, 0, 0, 4, 0, 0, 0},
        {19, 0, 0, 0, 7, 0, 2, 0, 0, 0},
        {16, 0, 0, 0, 1, 0, 5, 0, 0, 0, 1, 0, 0, 0},
    };
    EXPECT_EQ(sent, expected);
    // From here on the unit must be untouched: sending an order does not also carry it out
    // locally.
    EXPECT_EQ(u->dest.x, -1);
    EXPECT_FALSE(u->IsAttacking());
    EXPECT_TRUE(u->queued.empty());
    EXPECT_EQ(u->reaction_mode, REACT_NORMAL);
    EXPECT_TRUE(u->panelItems.empty());
    EXPECT_TRUE(Markers().empty());
    EXPECT_TRUE(voices.empty());
    // The selection goes through the unit hooks (the fixture records it).
    EXPECT_EQ(hooks.selectsSent, (std::vector<std::pair<int, int>>{{1, 0}}));

    // The default hooks send it as a select message.
    SetUnitHooks(nullptr);
    // Goes through the same diverted sender, so the message lands after the six above. No unit
    // with id 9 is needed to send it.
    ASSERT_TRUE(GetUnitHooks().SendSelect(9, 1));
    EXPECT_EQ(sent.back(), (std::vector<uint8_t>{12, 0, 0, 0, 9, 0, 1, 0, 0, 0}));
    SetUnitHooks(&hooks);
}

TEST_F(OrdersTest, ExecutedMessagesActForTheirSenderAndAreBounded)
{
    OrderProbe* own = Place(1, {2, 2});
    OrderProbe* theirs = Place(40, {5, 5}, 2);
    // Selected so that a wrongly accepted deselect would show, and so that player 2's group order
    // at the end has a unit to move.
    theirs->SetSelected(1);

    // The result is 1 for an accepted message and 0 for a refused one. Id 0 means the whole
    // selection for a move but is refused for a select. Of the panel slots tried, 5 is accepted
    // while -1 and 6 are not, which guards both ends of the range. Type 17 is accepted with
    // nothing after its four header bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> msg;
        int sender;
        int result;
    } cases[] = {
        {"select own", MakeGameMessage(kGmSelect, 1, 1), 1, 1},
        {"select another's", MakeGameMessage(kGmSelect, 40, 0), 1, 0},
        {"select an empty id", MakeGameMessage(kGmSelect, 77, 1), 1, 0},
        {"select all (id 0)", MakeGameMessage(kGmSelect, 0, 1), 1, 0},
        {"panel item of another's", MakeGameMessage(kGmPanelItem, 40, 0, 1), 1, 0},
        {"panel slot 6", MakeGameMessage(kGmPanelItem, 1, 6, 1), 1, 0},
        {"panel slot -1", MakeGameMessage(kGmPanelItem, 1, -1, 1), 1, 0},
        {"panel slot 5", MakeGameMessage(kGmPanelItem, 1, 5, 1), 1, 1},
        {"reaction 5", MakeGameMessage(kGmReaction, 0, 5), 1, 0},
        {"reaction of another's unit", MakeGameMessage(kGmReaction, 40, 1), 1, 0},
        {"move of another's unit", MakeGameMessage(kGmMove, 40, 10, 10), 1, 0},
        {"sender 0", MakeGameMessage(kGmMove, 0, 10, 10), 0, 0},
        {"sender 9", MakeGameMessage(kGmMove, 0, 10, 10), 9, 0},
        {"type 17", {17, 0, 0, 0}, 1, 1},
        {"type 20", MakeGameMessage(kGmReject), 1, 0},
    };
    for (const Case& c : cases) {
        const auto m = Stamped(c.msg, c.sender);
        EXPECT_EQ(ExecuteUnitOrderMessage(m.data(), m.size()), c.result) << c.what;
    }
    auto shortMove = Stamped(MakeGameMessage(kGmMove, 0, 10, 10), 1);
    // A move takes 6 bytes of header and id plus two 32-bit values, 14 in all, so this cuts the
    // last byte of y.
    shortMove.resize(13);
    EXPECT_EQ(ExecuteUnitOrderMessage(shortMove.data(), shortMove.size()), 0);
    EXPECT_EQ(ExecuteUnitOrderMessage(nullptr, 0), 0);

    EXPECT_TRUE(own->IsSelected());
    EXPECT_TRUE(theirs->IsSelected());
    // The refused slots and the request for another player's unit left no entry.
    EXPECT_EQ(own->panelItems, (std::vector<std::pair<int, int>>{{5, 1}}));
    EXPECT_TRUE(theirs->panelItems.empty());
    EXPECT_EQ(theirs->reaction_mode, REACT_NORMAL);
    EXPECT_EQ(theirs->dest.x, -1);

    // A group order of player 2 moves player 2's selection only.
    const auto move = Stamped(MakeGameMessage(kGmMove, 0, 300, 100), 2);
    EXPECT_EQ(ExecuteUnitOrderMessage(move.data(), move.size()), 1);
    EXPECT_EQ(theirs->dest, (MapPoint{300, 100}));
    // This unit is selected too, by the first message, so the sender alone keeps it out of player
    // 2's order.
    EXPECT_EQ(own->dest.x, -1);
    EXPECT_TRUE(voices.empty());   // not the local player's
}

// ---------------------------------------------------------------- the unit message

CUnit* NewStoredUnit(int id)
{
    // A plain CUnit rather than a probe, because the message names the unit's class and the reader
    // has to create it from that name.
    auto* u = new CUnit;
    u->player_id = 3;
    u->health_max = 90;
    u->health_curr = 77;
    u->move_mode = MOVE_FOOT;
    u->view_range = 6;
    u->reaction_mode = REACT_SCOUT;
    // Two flags that must survive the trip, selected and female, and two that must be cleared on
    // arrival, drawn and hovered.
    u->flags = UNIT_DRAWN | UNIT_HOVERED | UNIT_SELECTED | UNIT_FEMALE;
    u->pos = MapPoint{-1, 0};
    g_unitTable.PutUnitAt(id, u);
    return u;
}

// The same message with the body stored raw.
std::vector<uint8_t> RawForm(const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> raw;
    // An ASSERT cannot be used in a function that returns a value, so a failed unpacking is noted
    // and the helper carries on.
    EXPECT_TRUE(UnpackMessageBody(packed.data(), packed.size(), kMaxUnitMessageRaw, raw));
    // The 14-byte header is kept for its type and id; its two sizes are overwritten next.
    std::vector<uint8_t> m(packed.begin(), packed.begin() + 14);
    // Both the stored size at 6 and the unpacked size at 10 become the raw length, low byte first.
    // A body of 300 bytes gives 2C 01 00 00 twice.
    for (int i = 0; i < 4; ++i) m[6 + i] = m[10 + i] = static_cast<uint8_t>(raw.size() >> (8 * i));
    m.insert(m.end(), raw.begin(), raw.end());
    return m;
}

uint32_t Le32At(const std::vector<uint8_t>& m, size_t at)
{
    // The top byte is widened to unsigned before the shift, since a value of 128 or more moved up
    // 24 bits would not fit a signed int.
    return m[at] | m[at + 1] << 8 | m[at + 2] << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
}

TEST_F(OrdersTest, UnitMessageRoundTripPackedAndRaw)
{
    NewStoredUnit(201);
    const std::vector<uint8_t> packed = BuildUnitMessage(201);
    // The checks below index into the header, so a shorter message must end the test here.
    ASSERT_GE(packed.size(), 14u);
    EXPECT_EQ(packed[0], 5);
    EXPECT_EQ(packed[4] | packed[5] << 8, 201);
    // The stored size counts the body alone, without the 14 header bytes.
    EXPECT_EQ(Le32At(packed, 6) + 14, packed.size());
    const std::vector<uint8_t> raw = RawForm(packed);
    // The body: the int32 archive version 1, then the unit by class name.
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 14, raw.begin() + 18), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_NE(std::string(raw.begin() + 18, raw.end()).find("CUnit"), std::string::npos);

    for (const auto* form : {&packed, &raw}) {
        // Emptied so that the unit found afterwards can only have come from the message.
        g_unitTable.ClearAll();
        // A wrong value on purpose: reading 1 afterwards proves that the version was taken from
        // the message body.
        g_archiveVersion = 0;
        ASSERT_EQ(ReceiveUnitMessage(form->data(), form->size()), 1);
        EXPECT_EQ(g_archiveVersion, 1);
        const CUnit* u = g_unitTable.GetSlot(201);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->id, 201);
        EXPECT_EQ(u->player_id, 3);
        EXPECT_EQ(u->health_curr, 77);
        EXPECT_EQ(u->reaction_mode, REACT_SCOUT);
        EXPECT_EQ(u->flags, static_cast<uint32_t>(UNIT_SELECTED | UNIT_FEMALE));   // drawn, hovered cleared
    }
    // ReceiveUnit stores at the id it is given, replacing what is there.
    ASSERT_TRUE(ReceiveUnit(9, packed.data(), packed.size()));
    // The header still says 201, so the id passed in decides the slot, not the one in the message.
    EXPECT_EQ(g_unitTable.GetSlot(9)->health_curr, 77);
}

TEST_F(OrdersTest, UnitMessagesThatDisagreeWithThemselvesChangeNothing)
{
    NewStoredUnit(20);
    // The raw form lets the cases below alter body bytes directly, such as the archive version at
    // byte 14. In a packed body the same edit would hit compressed data.
    const std::vector<uint8_t> good = RawForm(BuildUnitMessage(20));
    // Works on a copy, so the cases do not build on one another's changes.
    const auto with = [&](auto change) {
        std::vector<uint8_t> m = good;
        change(m);
        return m;
    };
    const auto put32 = [](std::vector<uint8_t>& m, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Each message is the good one with a single disagreement. Id 256 is bytes 00 01, which shows
    // that both id bytes are read. The last case is 13 bytes, one short of a full header.
    struct Case {
        const char* what;
        std::vector<uint8_t> msg;
    } cases[] = {
        {"id 0", with([](auto& m) { m[4] = m[5] = 0; })},
        {"id 256", with([](auto& m) { m[4] = 0, m[5] = 1; })},
        {"stored size past the end", with([&](auto& m) { put32(m, 6, Le32At(m, 6) + 1); })},
        {"stored size short of the end", with([&](auto& m) { m.push_back(0); })},
        {"raw size not what it unpacks to",
         with([&](auto& m) { put32(m, 10, Le32At(m, 10) + 7); })},
        {"another type", with([](auto& m) { m[0] = 4; })},
        {"archive version 2", with([](auto& m) { m[14] = 2; })},
        {"cut in the record", with([&](auto& m) {
             // Both sizes are rewritten after the cut so that they agree with the shortened
             // message. The refusal then has to come from reading the record itself, not from the
             // size checks.
             m.resize(m.size() - 3);
             put32(m, 6, static_cast<uint32_t>(m.size() - 14));
             put32(m, 10, static_cast<uint32_t>(m.size() - 14));
         })},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 13)},
    };
    // The good message was built beforehand, so the table can be refilled with a unit at the very
    // id that message carries.
    g_unitTable.ClearAll();
    CUnit* keeper = NewStoredUnit(20);
    keeper->health_curr = 5;
    for (const Case& c : cases) {
        EXPECT_EQ(ReceiveUnitMessage(c.msg.data(), c.msg.size()), 0) << c.what;
        // Comparing the pointer shows that the old unit was not replaced, not even by an equal
        // one.
        EXPECT_EQ(g_unitTable.GetSlot(20), keeper) << c.what;
        // The highest id staying at 20 shows that no partly read unit was left in a higher slot.
        EXPECT_EQ(g_unitTable.GetHighestId(), 20) << c.what;
    }
    // The body is valid in both calls, so the id alone is the cause of the refusal.
    EXPECT_FALSE(ReceiveUnit(0, good.data(), good.size()));
    EXPECT_FALSE(ReceiveUnit(256, good.data(), good.size()));
}

TEST_F(OrdersTest, SendUnitOnlyInANetworkBattle)
{
    NewStoredUnit(12);
    // The unit exists, so the missing network game is the sole reason for the 0.
    EXPECT_EQ(SendUnit(12, 0), 0);
    hooks.network = true;
    EXPECT_EQ(SendUnit(13, 0), 0);   // empty slot
    ASSERT_EQ(SendUnit(12, 0), 1);
    // A count of one also shows that the two refused calls sent nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], BuildUnitMessage(12));
}

// ---------------------------------------------------------------- headquarters

TEST_F(OrdersTest, AHeadquartersTribeBecomesAFactionOnlyWithinRange)
{
    // Tribes 0, 3 and 6 carry over unchanged, while 9 and 255 both end up as 6.
    struct Case {
        int tribe;
        int faction;
    } cases[] = {{3, 3}, {6, 6}, {9, 6}, {255, 6}, {0, 0}};
    for (const Case& c : cases) {
        SetUnitHooks(nullptr);   // the player table's own records
        GetPlayer(1).base_x = 16;
        GetPlayer(1).base_y = 16;
        // A starting value that no case expects, so a match proves the faction was written. The
        // base at 16 serves the same purpose against 208.
        GetPlayer(1).faction = 2;
        auto* hq = new HqProbe;
        hq->player_id = 1;
        hq->health_curr = 10;
        hq->pos = MapPoint{208, 208};
        // The field is one byte wide, which makes 255 the largest tribe a unit can carry.
        hq->clan_id = static_cast<uint8_t>(c.tribe);
        g_unitTable.PutUnitAt(3, hq);
        // The search does more than answer: it also writes the headquarters' position and faction
        // into the player's record, which the next checks read.
        EXPECT_EQ(g_unitTable.FindPlayerHQ(1), 1);
        EXPECT_EQ(GetPlayer(1).faction, c.faction) << c.tribe;
        EXPECT_EQ(GetPlayer(1).base_x, 208);
        g_unitTable.ClearAll();
        SetUnitHooks(&hooks);
    }
    // The player table outlives the test, and TearDown resets just the alliances, so the base and
    // faction written here are cleared by hand.
    GetPlayer(1).Init();
}

}  // namespace
