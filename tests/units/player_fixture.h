// Shared set-up of the player and roster tests: a 5-6-5 screen, a game clock
// the test sets, fresh player records, no network sender, an empty roster.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effects/effect.h"
#include "engine/archive.h"
#include "engine/palette.h"
#include "shell/game_app.h"
#include "units/player.h"
#include "units/roster.h"

// Puts the global player state into a known condition around each test and supplies the data that
// record tests compare. SetUp installs a pixel format, a clock and freshly initialised players,
// and TearDown resets the players, roster and hooks again because those globals outlive the
// fixture. Sample builds a filled record, ExpectSameRecord checks two records field by field, and
// Bytes spells out an expected byte sequence by chained calls. The clock is a global because its
// provider is a plain function, which cannot reach a fixture member.
inline EffectClock g_playerTestClock;
inline EffectClock PlayerTestClock() { return g_playerTestClock; }

// Screen formats: the display's red, green and blue masks.
struct Masks {
    uint32_t red, green, blue;
};
// Green has six bits here and five in k555, which moves red down one bit and leaves the top bit
// unused.
constexpr Masks k565{0xF800, 0x07E0, 0x001F};
constexpr Masks k555{0x7C00, 0x03E0, 0x001F};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFormat(k565);
        g_archiveVersion = 1;
        g_gameMode = kModeSingle;
        SetNow(1000);
        SetEffectClockProvider(&PlayerTestClock);
        for (CPlayer& p : g_playerTable)
            p.Init();
        SetBattlePlayerCount(8);
        SetPlayerMessageSender(nullptr);
        SetPlayerUnitRetint(nullptr);
        g_playerRoster.Clear();
        LoadRankTitles();
        LoadFactionNames();
    }
    void TearDown() override
    {
        // Only the provider is removed; the clock keeps its last time until the next SetUp sets it
        // to 1000.
        SetEffectClockProvider(nullptr);
        SetPlayerMessageSender(nullptr);
        SetPlayerUnitRetint(nullptr);
        for (CPlayer& p : g_playerTable)
            p.Init();
        SetBattlePlayerCount(8);
        g_playerRoster.Clear();
        g_gameMode = kModeSingle;
        g_archiveVersion = 1;
    }

    // TearDown does not restore the pixel tables, so a test that switches to k555 relies on the
    // next SetUp to bring 5-6-5 back.
    static void UseFormat(const Masks& m) { BuildPixelTables(nullptr, m.red, m.green, m.blue); }
    static void SetNow(int t) { g_playerTestClock.gameTime = t; }

public:

    // A human player with every field set apart from its default.
    static CPlayer Sample(const std::string& name)
    {
        CPlayer p;
        p.score = 12345;
        p.kill_points = 678;
        p.color = MakePixel16(0, 160, 255);
        p.alliance_mask = 0x0A;
        p.base_x = 320;
        p.base_y = 480;
        p.SetName(name);
        p.biography = "Keeps the river road.";
        p.faction = 5;
        p.current_unit = 17;
        // Needs more than eight bits, so a copy narrowed to one byte would lose 0x100 and show up
        // as 7.
        p.flags = 0x107;
        // The two bytes differ, so a swapped byte order is noticed.
        p.network_id = 0x1234;
        p.credits = 45000;
        p.controller = kControllerHuman;
        p.spare = -7;
        p.script = "D7E5R5";
        p.script_pos = 4;
        p.think_interval = 2250;
        p.last_think = 900;
        p.committed = 3;
        for (int i = 0; i < kPlayerStatistics; ++i)
            p.stats[i] = 10 * (i + 1);
        for (int i = 0; i < kTechnologyBytes; ++i)
            p.technology[i] = static_cast<uint8_t>(i * 7);
        return p;
    }

    // Uses EXPECT rather than ASSERT, so one run reports all the differing fields. A field added
    // to the record must be added here too, or its loss goes unnoticed.
    static void ExpectSameRecord(const CPlayer& a, const CPlayer& b)
    {
        EXPECT_EQ(a.score, b.score);
        EXPECT_EQ(a.kill_points, b.kill_points);
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(a.alliance_mask, b.alliance_mask);
        EXPECT_EQ(a.base_x, b.base_x);
        EXPECT_EQ(a.base_y, b.base_y);
        EXPECT_EQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.biography, b.biography);
        EXPECT_EQ(a.faction, b.faction);
        EXPECT_EQ(a.current_unit, b.current_unit);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.network_id, b.network_id);
        EXPECT_EQ(a.credits, b.credits);
        EXPECT_EQ(a.controller, b.controller);
        EXPECT_EQ(a.spare, b.spare);
        EXPECT_EQ(a.script, b.script);
        EXPECT_EQ(a.script_pos, b.script_pos);
        EXPECT_EQ(a.think_interval, b.think_interval);
        EXPECT_EQ(a.last_think, b.last_think);
        EXPECT_EQ(a.committed, b.committed);
        for (int i = 0; i < kPlayerStatistics; ++i)
            EXPECT_EQ(a.stats[i], b.stats[i]) << "statistic " << i;
        // Copied into vectors because comparing the arrays directly would compare their addresses.
        EXPECT_EQ(std::vector<uint8_t>(a.technology, a.technology + kTechnologyBytes),
                  std::vector<uint8_t>(b.technology, b.technology + kTechnologyBytes));
    }
};

// Little-endian bytes typed field by field.
class Bytes {
public:
    // The 64-bit parameter takes both negative values and unsigned 32-bit ones; only the low 32
    // bits are written. For example, -7 gives F9 FF FF FF.
    Bytes& I32(int64_t v)
    {
        for (int k = 0; k < 4; ++k)
            m_bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k)));
        return *this;
    }
    Bytes& U16(uint16_t v)
    {
        // Low byte first: 0x1234 becomes 34 12.
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& U8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    // A short archive string: one length byte, then the characters.
    Bytes& Str(const std::string& s)
    {
        // The length has a single byte, so s must not exceed 255 characters.
        m_bytes.push_back(static_cast<uint8_t>(s.size()));
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Appends the bytes as they are, with no length in front.
    Bytes& Raw(const std::vector<uint8_t>& b)
    {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    // The reference is valid only while this object lives, so copy the result when the chain
    // starts from a temporary.
    const std::vector<uint8_t>& get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
