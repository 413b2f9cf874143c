// Player records: the stored layout, the player record message, colours and
// their clashes, computer personalities, open places and the player count.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/gamemath.h"
#include "shell/net_session.h"
#include "units/unit.h"
#include "units/unit_table.h"
#include "player_fixture.h"
#include "support/archive_bytes.h"
#include "support/idle_session_client.h"

namespace {

// The stored bytes of Sample("Mara") at game time 1000, field by field.
std::vector<uint8_t> SampleStoredBytes()
{
    // The order here is the stored format itself, so inserting or moving a field breaks old files
    // as well as this list. Two numbers come first, then the colour at byte offset 8, and the
    // single technology bytes close the record.
    Bytes b;
    b.I32(12345).I32(678);
    b.I32(0xF8A000);   // (0, 160, 255) on a 5-6-5 screen: blue keeps its top 5 bits, 248
    b.I32(0x0A).I32(320).I32(480);
    b.Str("Mara").Str("Keeps the river road.");
    b.I32(5).I32(17).I32(0x107).I32(0x1234).I32(45000).I32(1).I32(-7);
    b.Str("D7E5R5").I32(4).I32(2250);
    b.I32(900 - 1000);   // last think, relative to the game clock
    b.I32(3);
    for (int s : {10, 20, 30, 40, 50, 60})
        b.I32(s);
    // The bytes differ from one another, so a shifted or swapped table would show. From i = 37 the
    // product passes 255 and the cast wraps it: 37 x 7 = 259 is stored as 3.
    std::vector<uint8_t> tech;
    for (int i = 0; i < 64; ++i)
        tech.push_back(static_cast<uint8_t>(i * 7));
    b.Raw(tech);
    return b.get();
}

// A whole type 4 message around `raw`, stored unpacked.
std::vector<uint8_t> RawRecordMessage(uint16_t player, const std::vector<uint8_t>& raw, uint8_t type = 4)
{
    // Offsets that other tests index by hand: type at 0, three header bytes, the player at 4, the
    // stored size at 6, the raw size at 10 and the body from 14. Equal sizes mark the body as
    // unpacked.
    Bytes b;
    b.U8(type).U8(0).U8(0).U8(0).U16(player);
    b.I32(static_cast<int64_t>(raw.size())).I32(static_cast<int64_t>(raw.size()));
    b.Raw(raw);
    return b.get();
}

// A record that packs well: everything allowed, as for most players.
CPlayer Packable()
{
    // Sample's technology table holds 64 different bytes, which leaves a packer little to shorten.
    // Filling it with 255 gives a long run, so tests that need a packed body start from this
    // record.
    CPlayer p = PlayerTest::Sample("Mara");
    std::fill(std::begin(p.technology), std::end(p.technology), 255);
    return p;
}

std::vector<uint8_t> VersionAnd(int32_t version, const std::vector<uint8_t>& body)
{
    // In a message the record is preceded by a four-byte archive version, which a record stored on
    // its own does not have. That is why the raw size of a message body is the record size plus 4.
    return Bytes().I32(version).Raw(body).get();
}

// A transport that only keeps what is sent.
class RecordingTransport : public plat::NetTransport {
public:
    // The list belongs to the test and is held here by bare pointer, so it must outlive the
    // session that owns this transport.
    explicit RecordingTransport(std::vector<std::vector<uint8_t>>* sent) : m_sent(sent) {}
    uint32_t Host(const plat::NetSessionDesc&) override { return plat::kNetOk; }
    uint32_t EnumSessions(const std::string&, int, std::vector<plat::NetSessionDesc>*) override
    {
        return plat::kNetOk;
    }
    uint32_t Join(const plat::NetSessionDesc&) override { return plat::kNetOk; }
    // The comma operator stores the id first and then yields the status, so the caller gets player
    // 1 and success from one expression. GetMessageCount below works the same way.
    uint32_t CreatePlayer(const std::string&, uint32_t* id) override { return *id = 1, plat::kNetOk; }
    uint32_t DestroyPlayer(uint32_t) override { return plat::kNetOk; }
    uint32_t EnumPlayers(std::vector<plat::NetPlayer>*) override { return plat::kNetOk; }
    uint32_t GetSessionDesc(plat::NetSessionDesc*) override { return plat::kNetOk; }
    uint32_t SetSessionDesc(const plat::NetSessionDesc&) override { return plat::kNetOk; }
    uint32_t GetMessageCount(uint32_t, int* count) override { return *count = 0, plat::kNetOk; }
    uint32_t Receive(plat::NetMessage*) override { return plat::kNetNoMessages; }
    uint32_t Send(uint32_t, uint32_t, const void* data, size_t size, bool) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied at once, because the buffer is the sender's and need not last
        // beyond this call.
        m_sent->emplace_back(bytes, bytes + size);
        return plat::kNetOk;
    }
    bool IsHost() const override { return true; }
    uint32_t HostPlayerId() const override { return 1; }
    uint32_t LocalPlayerId() const override { return 1; }
    void Close() override {}

private:
    std::vector<std::vector<uint8_t>>* m_sent;
};

// A battle at turn 41 in which player 3 sits at this machine.
struct SessionClient : IdleSessionClient {
    // These values end up in the header of a sent message: turn 41 is stamped as 42, the turn
    // being prepared, and local 3 becomes the sender byte.
    SessionClient() : IdleSessionClient(kModeJoin)
    {
        turn = 41;
        named = true;
        local = 3;
        controller = 1;
    }
};

}  // namespace

TEST_F(PlayerTest, NewPlayerHasTheStartingValues)
{
    CPlayer p;
    EXPECT_EQ(p.score, 0);
    EXPECT_EQ(p.color, MakePixel16(128, 128, 128));
    EXPECT_EQ(p.base_x, -1);
    EXPECT_EQ(p.base_y, 0);
    EXPECT_EQ(p.flags, 6u);
    EXPECT_EQ(p.controller, 0);
    EXPECT_EQ(p.script, "A5D5S2E5R3");
    EXPECT_EQ(p.think_interval, 3000);
    EXPECT_EQ(p.technology[0], 255);
    EXPECT_EQ(p.technology[63], 255);
    EXPECT_TRUE(p.GetName().empty());
}

TEST_F(PlayerTest, StoredLayoutFieldByField)
{
    const CPlayer p = Sample("Mara");
    EXPECT_EQ(StoreBytes(p), SampleStoredBytes());

    CPlayer back;
    ASSERT_TRUE(LoadBytes(SampleStoredBytes(), back));
    ExpectSameRecord(back, p);
}

TEST_F(PlayerTest, LastThinkIsKeptRelativeToTheGameClock)
{
    // Sample's last think is 900 at game time 1000, so -100 is stored. Loading with the clock at
    // 61000 gives 61000 - 100 = 60900, and the time since the last think survives a change of
    // clock.
    CPlayer p = Sample("Mara");
    const std::vector<uint8_t> stored = StoreBytes(p);
    SetNow(61000);
    CPlayer back;
    ASSERT_TRUE(LoadBytes(stored, back));
    EXPECT_EQ(back.last_think, 60900);
}

TEST_F(PlayerTest, OtherArchiveVersionLoadsNothing)
{
    // A version other than 1 is not an error for a stored record: the load reports success and
    // leaves the player at its starting values. A record message with version 2 is refused
    // instead, as RefusedRecordMessagesChangeNothing shows.
    g_archiveVersion = 2;
    CPlayer back;
    ASSERT_TRUE(LoadBytes(SampleStoredBytes(), back));
    EXPECT_EQ(back.score, 0);
    EXPECT_TRUE(back.GetName().empty());
}

TEST_F(PlayerTest, SetNameKeepsSixteenCharacters)
{
    CPlayer p;
    p.SetName("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(p.GetName(), "ABCDEFGHIJKLMNOP");
}

// A pixel comes back exactly; the stored channels show what the 16-bit
// format cannot hold.
TEST_F(PlayerTest, ColourRoundTripLosesOnlyTheLowBitsTheFormatLacks)
{
    struct Case {
        const char* what;
        Masks format;
        int r, g, b;
        int32_t stored;   // red + green x 256 + blue x 65536
    };
    // The wanted values follow from cutting low bits. With 5-6-5, 201 and 203 drop three bits and
    // 202 drops two, and each becomes 200. Green 7 keeps 4 in six bits but falls to 0 in five,
    // which tells the two formats apart.
    const Case cases[] = {
        {"5-6-5 white", k565, 255, 255, 255, 248 + 252 * 256 + 248 * 65536},
        {"5-5-5 white", k555, 255, 255, 255, 248 + 248 * 256 + 248 * 65536},
        {"5-6-5 odd grey", k565, 201, 202, 203, 200 + 200 * 256 + 200 * 65536},
        {"5-5-5 odd grey", k555, 201, 206, 203, 200 + 200 * 256 + 200 * 65536},
        {"5-6-5 green low bits", k565, 0, 7, 0, 4 * 256},
        {"5-5-5 green low bits", k555, 0, 7, 0, 0},
        {"exact in both", k565, 160, 0, 248, 160 + 248 * 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseFormat(c.format);
        CPlayer p;
        p.color = MakePixel16(c.r, c.g, c.b);
        const std::vector<uint8_t> stored = StoreBytes(p);
        ASSERT_GE(stored.size(), 12u);
        // The colour follows two four-byte numbers, so it fills bytes 8 to 11. The size check
        // above must stop the test first, or these iterators would run past a short record.
        EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 8, stored.begin() + 12), Bytes().I32(c.stored).get());
        CPlayer back;
        back.color = 0;
        ASSERT_TRUE(LoadBytes(stored, back));
        EXPECT_EQ(back.color, p.color);
    }
}

TEST_F(PlayerTest, LoadedFieldsAreBroughtWithinBounds)
{
    struct Case {
        const char* what;
        std::string name;
        int32_t faction;
        std::string script;
        int32_t scriptPos;
        std::string wantName;
        int32_t wantFaction;
        std::string wantScript;
        int32_t wantScriptPos;
    };
    const std::string longScript(100, 'A');
    // Text is cut before the position is judged: 70 lies inside the 100 stored letters but past
    // the 64 kept, so it becomes 0. A position equal to the length, 4 in \"A5D5\", is already out
    // of range. Factions run from 0 to 6, and the name with a NUL needs its explicit length 5, or
    // the string would end at the NUL before being stored.
    const Case cases[] = {
        {"as stored", "Mara", 6, "D4E3R6", 4, "Mara", 6, "D4E3R6", 4},
        {"long name", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, "A5", 0, "ABCDEFGHIJKLMNOP", 1, "A5", 0},
        {"name with a NUL", std::string("Ma\0ra", 5), 1, "A5", 0, "Ma", 1, "A5", 0},
        {"faction 7", "Mara", 7, "A5", 0, "Mara", 0, "A5", 0},
        {"negative faction", "Mara", -1, "A5", 0, "Mara", 0, "A5", 0},
        {"long script", "Mara", 2, longScript, 70, "Mara", 2, longScript.substr(0, 64), 0},
        {"position past the script", "Mara", 2, "A5D5", 4, "Mara", 2, "A5D5", 0},
        {"negative position", "Mara", 2, "A5D5", -2, "Mara", 2, "A5D5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b;
        // The record is written by hand because a player object might already have trimmed the
        // values. The fields must follow the order of SampleStoredBytes, with the case's own
        // values in the name, faction, script and position.
        b.I32(0).I32(0).I32(0).I32(0).I32(-1).I32(0).Str(c.name).Str("");
        b.I32(c.faction).I32(0).I32(6).I32(0).I32(0).I32(1).I32(0);
        b.Str(c.script).I32(c.scriptPos).I32(3000).I32(0).I32(0);
        for (int i = 0; i < 6; ++i)
            b.I32(0);
        b.Raw(std::vector<uint8_t>(64, 255));
        CPlayer p;
        ASSERT_TRUE(LoadBytes(b.get(), p));
        EXPECT_EQ(p.GetName(), c.wantName);
        EXPECT_EQ(p.faction, c.wantFaction);
        EXPECT_EQ(p.script, c.wantScript);
        EXPECT_EQ(p.script_pos, c.wantScriptPos);
    }
}

TEST_F(PlayerTest, RecordTravelsThroughThePlayerRecordMessage)
{
    // The record must sit in the table, since SendToPeers takes no player number and the message
    // is expected to carry 3, its place there.
    g_playerTable[3] = Packable();
    std::vector<uint8_t> sent;
    int sentTo = -1;
    // The message is copied inside the callback, as the pointer is good for the length of the
    // call. The 1 returned here is what SendToPeers hands back.
    SetPlayerMessageSender([&](const uint8_t* m, size_t n, int to) {
        sent.assign(m, m + n);
        sentTo = to;
        return 1;
    });
    g_gameMode = kModeHost;
    ASSERT_EQ(g_playerTable[3].SendToPeers(7), 1);
    EXPECT_EQ(sentTo, 7);

    // Type 4, header bytes left to the session, player 3, packed and raw sizes.
    const size_t rawSize = 4 + SampleStoredBytes().size();
    // The checks below cut the message at fixed offsets up to 14, so a shorter one has to end the
    // test here.
    ASSERT_GE(sent.size(), 14u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 6), (std::vector<uint8_t>{4, 0, 0, 0, 3, 0}));
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 6, sent.begin() + 10),
              Bytes().I32(static_cast<int64_t>(sent.size() - 14)).get());
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 10, sent.begin() + 14),
              Bytes().I32(static_cast<int64_t>(rawSize)).get());
    EXPECT_LT(sent.size() - 14, rawSize) << "the record is packed when that makes it smaller";

    CPlayer received;
    // Reading back what was sent covers packing and unpacking together. The byte checks above are
    // still needed, since a matching mistake on both sides would pass this comparison.
    ASSERT_TRUE(received.LoadFromMessage(sent.data(), sent.size()));
    ExpectSameRecord(received, g_playerTable[3]);

    // A body stored as it is (packing did not shrink it) reads the same way.
    CPlayer fromRaw;
    const std::vector<uint8_t> plain = RawRecordMessage(3, VersionAnd(1, SampleStoredBytes()));
    ASSERT_TRUE(fromRaw.LoadFromMessage(plain.data(), plain.size()));
    ExpectSameRecord(fromRaw, Sample("Mara"));
}

TEST_F(PlayerTest, RecordGoesOutThroughTheNetworkSession)
{
    g_playerTable[3] = Packable();
    g_gameMode = kModeJoin;
    // With no sender set and no session made, the result is 0. This has to run before Create
    // below, which gives the same call a way out.
    EXPECT_EQ(g_playerTable[3].SendToPeers(0), 0) << "no session";

    std::vector<std::vector<uint8_t>> sent;
    SessionClient client;
    // The session takes ownership of the transport, while the list and the client stay with the
    // test. Both are declared earlier so that they live until the session is closed.
    g_netSession.Create(std::make_unique<RecordingTransport>(&sent));
    g_netSession.SetClient(&client);
    const int result = g_playerTable[3].SendToPeers(0);
    // The session is closed and the client detached before the assertions. A failing ASSERT leaves
    // the test at once, and the global session would otherwise keep a pointer to a local client.
    g_netSession.Close();
    g_netSession.SetClient(nullptr);

    EXPECT_EQ(result, 1);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& m = sent[0];
    ASSERT_GE(m.size(), 14u);
    // Type 4 stamped with turn 42, sender 3, the turn's first sequence number.
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 6), (std::vector<uint8_t>{4, 42, 3, 1, 3, 0}));
    CPlayer received;
    ASSERT_TRUE(received.LoadFromMessage(m.data(), m.size()));
    ExpectSameRecord(received, g_playerTable[3]);
}

TEST_F(PlayerTest, RecordIsSentOnlyInANetworkBattleWithASession)
{
    // Counting calls as well as checking the result tells a record that was held back from one
    // that was sent and then reported wrongly. The count restarts for each case.
    int calls = 0;
    const auto sender = [&](const uint8_t*, size_t, int) { return ++calls, 1; };
    struct Case {
        int mode;
        bool session;
        int want;
    };
    const Case cases[] = {
        {kModeSingle, true, 0}, {kModeCampaign, true, 0}, {kModeJoin, true, 1},
        {kModeHost, true, 1},   {kModeHost, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        calls = 0;
        g_gameMode = c.mode;
        // The lambda is wrapped by hand because a lambda and nullptr have no common type, so the
        // conditional would not compile without it.
        SetPlayerMessageSender(c.session ? PlayerMessageSender(sender) : nullptr);
        EXPECT_EQ(g_playerTable[2].SendToPeers(0), c.want);
        EXPECT_EQ(calls, c.want);
    }
    g_gameMode = kModeHost;
    SetPlayerMessageSender([](const uint8_t*, size_t, int) { return 0; });
    EXPECT_EQ(g_playerTable[2].SendToPeers(0), 0) << "a send that failed is not reported as sent";
}

TEST_F(PlayerTest, RefusedRecordMessagesChangeNothing)
{
    const std::vector<uint8_t> raw = VersionAnd(1, SampleStoredBytes());
    const std::vector<uint8_t> good = RawRecordMessage(3, raw);
    std::vector<uint8_t> lengthLies = good;
    // Byte 6 is the low byte of the stored size, so the message now claims one more body byte than
    // it carries.
    lengthLies[6] = static_cast<uint8_t>(lengthLies[6] + 1);
    std::vector<uint8_t> packedShort = Packable().BuildRecordMessage(3);
    packedShort[10] = static_cast<uint8_t>(packedShort[10] + 1);   // raw size one more than it unpacks to
    std::vector<uint8_t> packedCorrupt = Packable().BuildRecordMessage(3);
    // The packed body starts at byte 14. Spoiling its first two bytes leaves the header and both
    // sizes believable, so the refusal has to come from unpacking.
    packedCorrupt[14] = 0xFF;
    packedCorrupt[15] = 0xFF;
    // Ten bytes are taken from the technology table at the end. RawRecordMessage then writes sizes
    // that match the shorter body, so the header checks pass and the record reader must notice the
    // shortage.
    const std::vector<uint8_t> cut(raw.begin(), raw.end() - 10);

    struct Case {
        const char* what;
        std::vector<uint8_t> message;
    };
    // The empty case may pass a null pointer with size 0. Player numbers 0, 9 and 0xFFFF lie
    // outside the valid 1 to 8, the last being the largest the two-byte field can hold.
    const Case cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
        {"type 5", RawRecordMessage(3, raw, 5)},
        {"player 0", RawRecordMessage(0, raw)},
        {"player 9", RawRecordMessage(9, raw)},
        {"player 0xFFFF", RawRecordMessage(0xFFFF, raw)},
        {"stored size beyond the message", lengthLies},
        {"one byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"raw size larger than unpacked", packedShort},
        {"corrupt packed body", packedCorrupt},
        {"version 2", RawRecordMessage(3, VersionAnd(2, SampleStoredBytes()))},
        {"record cut short", RawRecordMessage(3, cut)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target has another name than the record in the messages, so a load that failed
        // halfway after copying the name would be seen.
        CPlayer p = Sample("Keep");
        EXPECT_FALSE(p.LoadFromMessage(c.message.data(), c.message.size()));
        ExpectSameRecord(p, Sample("Keep"));
        // A message brings its own version number. Whatever it says, the global used for other
        // archives must read 1 again after a refusal too.
        EXPECT_EQ(g_archiveVersion, 1);
    }
}

TEST_F(PlayerTest, ComputerPersonalitiesAndThinkInterval)
{
    struct Case {
        int type;
        int32_t score;
        const char* script;
        int32_t interval;
    };
    // The intervals fit 3000 - 150 x rank, with the rank taken from the score. Score 1000 is rank
    // 0 and gives 3000, 1001 is rank 1 and gives 2850, and 500001 is rank 9 and gives 3000 - 1350
    // = 1650. A higher score adds nothing after that.
    const Case cases[] = {
        {0, 0, " ", 3000},
        {1, 1000, " ", 3000},
        {2, 1001, "A5D5S2E5R3", 2850},
        {3, 2001, "A7S3R1E3D3", 2700},
        {4, 500000, "D4E3R6", 1800},
        {5, 500001, "D5S2E7R5", 1650},
        {6, 2000000000, "D7E5R5", 1650},
        {7, 0, "X1Y2", 3000},   // a custom type keeps the player's script
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CPlayer p;
        // A new player has controller 0, and asking for the type it already has does nothing. Type
        // 0 therefore starts from 1, so that the change really takes place.
        p.controller = c.type == 0 ? 1 : 0;
        p.script = "X1Y2";
        p.think_interval = 1;
        p.score = c.score;
        p.SetAIType(c.type);
        EXPECT_EQ(p.controller, c.type);
        EXPECT_EQ(p.script, c.script);
        EXPECT_EQ(p.think_interval, c.interval);
    }

    // Script and interval are altered by hand after the first call. If the second call with type 2
    // applied the personality again, both would be overwritten.
    CPlayer same;
    same.SetAIType(2);
    same.script = "A1";
    same.think_interval = 7;
    same.SetAIType(2);
    EXPECT_EQ(same.script, "A1") << "the current type changes nothing";
    EXPECT_EQ(same.think_interval, 7);
}

TEST_F(PlayerTest, DefaultColoursOnA565Screen)
{
    SetDefaultPlayerColours();
    // Worked for player 2: 0xFD00 splits into red 31, green 40 and blue 0, which is (255, 160, 0)
    // with green 40 x 4 = 160. Entry 0 belongs to no battle player and is a light grey.
    const uint16_t want[kPlayerCount] = {0xCE59, 0xF800, 0xFD00, 0xFFE0, 0x07E0,
                                         0x07FF, 0x001F, 0xA01F, 0xF814};
    for (int p = 0; p < kPlayerCount; ++p)
        EXPECT_EQ(g_playerTable[p].color, want[p]) << "player " << p;
}

TEST_F(PlayerTest, ColoursClashWhenEveryChannelAgreesAt32Levels)
{
    struct Case {
        int r1, g1, b1, r2, g2, b2;
        bool clash;
    };
    // The rows fit a level of channel / 32 rounded up. Red 248 gives 7.75 and 232 gives 7.25, both
    // level 8, while 224 is exactly 7. Blue 8 is already level 1, so it differs from black. One
    // differing channel is enough to avoid a clash.
    const Case cases[] = {
        {255, 0, 0, 255, 0, 0, true},
        {255, 0, 0, 232, 0, 0, true},     // red 248 and 232 share level 8
        {255, 0, 0, 224, 0, 0, false},    // 224 is level 7
        {90, 90, 90, 80, 80, 80, true},   // all three at level 3
        {0, 0, 0, 0, 0, 8, false},        // any blue leaves level 0
        {0, 255, 0, 0, 255, 160, false},
        {200, 200, 200, 128, 128, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r1 << "," << c.g1 << "," << c.b1 << " / " << c.r2 << ","
                                        << c.g2 << "," << c.b2);
        const uint16_t a = MakePixel16(c.r1, c.g1, c.b1);
        const uint16_t b = MakePixel16(c.r2, c.g2, c.b2);
        EXPECT_EQ(ColoursClash(a, b), c.clash);
        // The answer must not depend on the order of the two colours, since either player may be
        // the one being entered.
        EXPECT_EQ(ColoursClash(b, a), c.clash);
    }
}

// Player 3's record (n = 3) against player 1 in red and player 2, a
// computer player, in orange, three players in the battle.
TEST_F(PlayerTest, ClashingColourGoesToTheComputerOrUnnamedSide)
{
    struct Rgb {
        int r, g, b;
    };
    struct Case {
        const char* what;
        int p1Controller;
        const char* p1Name;
        Rgb record;
        int count;
        int result;
        Rgb wantRecord;
        Rgb wantP1;
        int retinted;   // player whose units took the new colour, 0 none
    };
    // Near red shares a level with red, so the two clash, yet their pixels differ and the test can
    // tell who kept what. Yellow is the replacement because red is disputed and orange is held by
    // player 2, which leaves it first among the default player colours.
    const Rgb red{255, 0, 0}, near{240, 0, 0}, yellow{255, 255, 0}, blue{0, 0, 255};
    const Case cases[] = {
        {"named human keeps his colour", 1, "Ann", near, 3, 1, yellow, red, 0},
        {"computer player gives way", 3, "Bot", near, 3, 1, near, yellow, 1},
        {"open place gives way", 1, "", near, 3, 1, near, yellow, 1},
        {"no clash", 1, "Ann", blue, 3, 0, blue, red, 0},
        {"player without controller", 0, "Ann", near, 3, 0, near, red, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have recoloured player 1 or the record, so the whole table is set
        // up afresh before the places are filled.
        for (CPlayer& p : g_playerTable)
            p.Init();
        SetBattlePlayerCount(c.count);
        g_playerTable[1].controller = c.p1Controller;
        g_playerTable[1].SetName(c.p1Name);
        g_playerTable[1].color = MakePixel16(red.r, red.g, red.b);
        g_playerTable[2].controller = 2;
        g_playerTable[2].color = MakePixel16(255, 160, 0);
        CPlayer& record = g_playerTable[3];
        record.controller = 1;
        record.SetName("Cy");
        record.color = MakePixel16(c.record.r, c.record.g, c.record.b);
        // 0 stands for no callback. It stays 0 when the record itself takes the new colour, so the
        // retint concerns the units of a table player who gives way.
        int retinted = 0;
        SetPlayerUnitRetint([&](int p) { retinted = p; });

        EXPECT_EQ(AssignUniquePlayerColour(3, record), c.result);
        EXPECT_EQ(record.color, MakePixel16(c.wantRecord.r, c.wantRecord.g, c.wantRecord.b));
        EXPECT_EQ(g_playerTable[1].color, MakePixel16(c.wantP1.r, c.wantP1.g, c.wantP1.b));
        EXPECT_EQ(retinted, c.retinted);
    }
}

// A unit that notes every time it is given to a player.
struct OwnerProbe : CUnit {
    // Must be set before the unit is handed to a player, because SetPlayer follows it without a
    // null check.
    std::vector<int>* given = nullptr;
    void SetPlayer(int p) override
    {
        given->push_back(p);
        CUnit::SetPlayer(p);
    }
};

TEST_F(PlayerTest, PlayerGivingWayGivesItsUnitsTheNewColour)
{
    std::vector<int> given;
    for (int id : {5, 9, 12}) {
        auto* unit = new OwnerProbe;
        unit->given = &given;
        // The owner is written straight into the field, so this step adds nothing to the list.
        unit->player_id = static_cast<uint8_t>(id == 9 ? 2 : 1);
        g_unitTable.PutUnitAt(id, unit);
    }
    // Whatever was noted while the table was being filled is dropped, so the list holds just the
    // calls caused by the colour change.
    given.clear();
    g_playerTable[1].controller = 2;
    g_playerTable[1].color = MakePixel16(255, 0, 0);
    CPlayer& record = g_playerTable[3];
    record.controller = 1;
    record.color = MakePixel16(255, 0, 0);
    EXPECT_EQ(AssignUniquePlayerColour(3, record), 1);
    // The probes hold a pointer to the local list, so the table is emptied while that list still
    // exists.
    g_unitTable.ClearAll();
    EXPECT_EQ(given, (std::vector<int>{1, 1})) << "units 5 and 12 of player 1, not unit 9 of player 2";
}

TEST_F(PlayerTest, ColourClashesLookOnlyAtThePlayersOfTheBattle)
{
    // The count limits the search to players 1 and 2. Player 3 has the same red and a controller,
    // so the limit alone prevents a clash.
    SetBattlePlayerCount(2);
    g_playerTable[3].controller = 2;
    g_playerTable[3].color = MakePixel16(255, 0, 0);
    CPlayer record;
    record.color = MakePixel16(255, 0, 0);
    EXPECT_EQ(AssignUniquePlayerColour(1, record), 0) << "player 3 is not in a two-player battle";

    // Player 1 now matches the record exactly, but 1 is also the number passed in, and that place
    // is skipped.
    g_playerTable[1].controller = 2;
    g_playerTable[1].color = MakePixel16(255, 0, 0);
    EXPECT_EQ(AssignUniquePlayerColour(1, record), 0) << "a player does not clash with itself";
}

TEST_F(PlayerTest, PlayerCountIsBoundedToOneToEight)
{
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {3, 3}, {8, 8}, {9, 8}, {1000, 8}};
    for (const auto& [given, kept] : cases) {
        SetBattlePlayerCount(given);
        EXPECT_EQ(BattlePlayerCount(), kept) << given;
    }
}

TEST_F(PlayerTest, OpenPlaceSearchStartsFromTheGameClock)
{
    // Game time 1000: (1000 x 3877 + 29573) >> 17 = 29, & 7 = 5: the search
    // starts at player 6.  Game time 123456: 3651 & 7 = 3, player 4.  Game
    // time 0 starts at player 1.
    struct Case {
        int now;
        std::vector<int> open;
        int want;
    };
    // The search moves up one place at a time, wraps from 8 to 1 and stops after eight tries. At
    // time 1000 with place 5 open it visits 6, 7, 8, 1, 2, 3, 4 and then 5. With no open place the
    // answer is 0, which is not a player.
    const Case cases[] = {
        {1000, {2, 7}, 7},
        {1000, {4, 7}, 7},
        {1000, {1}, 1},   // 8 wraps to 1
        {1000, {5}, 5},   // eight tries, round through 8 and 1
        {123456, {3, 5}, 5},
        {123456, {4, 5}, 4},
        {1000, {2}, 2},   // 6, 7, 8, then round to 1 and 2
        {1000, {6}, 6},
        {0, {2, 7}, 2},
        {1000, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.now << ", want " << c.want);
        for (CPlayer& p : g_playerTable)
            p.Init();
        for (int p = 1; p < kPlayerCount; ++p) {
            // An open place is one with controller 1 and an empty name. Every place starts taken
            // here, and clearing the name alone opens those the case lists.
            g_playerTable[p].controller = 1;
            g_playerTable[p].SetName("Taken");
        }
        for (int p : c.open)
            g_playerTable[p].SetName("");
        SetNow(c.now);
        // The pick must leave the shared random sequence untouched, so the seed has to read 77
        // afterwards. The choice depends on the clock and the open places instead.
        g_randomSeed = 77;
        EXPECT_EQ(PickOpenSlot(), c.want);
        EXPECT_EQ(g_randomSeed, 77u);
    }
}

TEST_F(PlayerTest, TableLookups)
{
    // A reset player is allied with itself: bit 4 of the mask is set, which is 16.
    ResetPlayer(4);
    EXPECT_EQ(g_playerTable[4].alliance_mask, 1u << 4);
    EXPECT_TRUE(g_playerTable[4].IsAlliedWith(4));
    ResetPlayer(9);   // no such player: nothing happens

    g_playerTable[2].SetName("Mara");
    g_playerTable[2].controller = 1;
    // Player 5 has controller 1 and no name, so it is the one open place. Named player 2 is the
    // one who joined, and player 6 counts as neither because a computer runs it.
    g_playerTable[5].controller = 1;
    g_playerTable[6].controller = 2;
    g_playerTable[6].SetName("Bot");
    EXPECT_EQ(FindPlayerByName("mARA"), 2);
    EXPECT_EQ(FindPlayerByName("Nobody"), 0);
    EXPECT_EQ(FindPlayerByName(""), 0) << "an empty name is nobody, not the first open place";
    EXPECT_EQ(CountOpenSlots(), 1);
    EXPECT_EQ(CountJoinedPlayers(), 1);

    // The index comes from the address, not the contents, so an equal copy outside the table gives
    // 0. That is also the answer for entry 0, so 0 cannot tell the two apart. GetPlayer likewise
    // falls back to entry 0 for a number out of range.
    CPlayer copy = g_playerTable[2];
    EXPECT_EQ(PlayerIndexOf(&g_playerTable[2]), 2);
    EXPECT_EQ(PlayerIndexOf(&g_playerTable[0]), 0);
    EXPECT_EQ(PlayerIndexOf(&copy), 0);
    EXPECT_EQ(&GetPlayer(12), &g_playerTable[0]);
}
