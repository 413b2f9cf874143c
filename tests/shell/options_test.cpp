// COptions: loading with its clamps and defaults, saving, the volume calls,
// the cursor files chosen, and what a battle takes from the options.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_services.h"
#include "shell/options.h"
#include "support/headless.h"
#include "support/temp_dir.h"

namespace {

// Runs COptions against a temporary program folder and a recording service object, so that a test
// can check both the fields and the calls made on the way. Settings go in as ini text or as plain
// field writes, pass through Load, Save or the setters, and are then compared with the fields, the
// ini or the shared log. The cursor test works on the global g_options instead of a local object.
// The last test needs no fixture, since ApplyOptionsTo only turns options into battle fields.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<RecordingServices>(&log);
        app.SetServices(std::move(owned));
        app.SetProgramDir(dir.Join("prog"));
        // Asked for only after the services and the program folder are set, so the path belongs to
        // the set-up application.
        ini = app.GetIniPath();
    }
    TempDir dir;
    HeadlessPlatform platform;
    CGameApp app;
    std::vector<std::string> log;
    std::string ini;
};

TEST_F(OptionsTest, LoadClampsAndDefaults)
{
    struct Case {
        const char* key;
        const char* value;   // null: key missing
        // A member pointer lets one table check different int fields with the same loop body.
        int COptions::*field;
        int expected;
    };
    const Case cases[] = {
        {"SoundVol", nullptr, &COptions::m_soundVolume, 10},
        {"SoundVol", "15", &COptions::m_soundVolume, 10},
        {"SoundVol", "-3", &COptions::m_soundVolume, 0},
        {"SoundVol", "4", &COptions::m_soundVolume, 4},
        {"Music", nullptr, &COptions::m_musicVolume, 10},
        {"Music", "11", &COptions::m_musicVolume, 10},
        {"Music", "-1", &COptions::m_musicVolume, 0},
        {"GameSpeed", nullptr, &COptions::m_gameSpeed, 4},
        {"GameSpeed", "0", &COptions::m_gameSpeed, 2},
        {"GameSpeed", "1", &COptions::m_gameSpeed, 2},
        {"GameSpeed", "-7", &COptions::m_gameSpeed, 2},
        {"GameSpeed", "7", &COptions::m_gameSpeed, 6},
        {"GameSpeed", "99", &COptions::m_gameSpeed, 6},
        {"GameSpeed", "5", &COptions::m_gameSpeed, 5},
        {"Shroud", nullptr, &COptions::m_shroud, 1},
        {"Shroud", "0", &COptions::m_shroud, 0},
        {"Fog", nullptr, &COptions::m_fog, 1},
        {"AIPlayers", nullptr, &COptions::m_aiPlayers, 1},
        {"AlliedVictory", "0", &COptions::m_alliedVictory, 0},
        {"FastUI", nullptr, &COptions::m_fastUI, 0},
        {"FastUI", "1", &COptions::m_fastUI, 1},
        {"Voices", nullptr, &COptions::m_voices, 1},
        {"AnimCursors", nullptr, &COptions::m_animCursors, 1},
        {"AnimCursors", "0", &COptions::m_animCursors, 0},
        {"Shroud", "5", &COptions::m_shroud, 5},   // flags are stored as read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(missing)"));
        // Each row replaces the whole ini, so no key from the row before can stand in for a
        // missing one.
        dir.WriteFile("config/Grimvast.ini", c.value ? std::string("[Options]\n") + c.key + "=" + c.value + "\n" : "");
        COptions options;
        // -99 lies outside each expected range, so a volume or speed that Load left alone would
        // fail instead of passing on an old value.
        options.m_soundVolume = options.m_musicVolume = options.m_gameSpeed = -99;
        options.Load();
        EXPECT_EQ(options.*c.field, c.expected);
    }
}

TEST_F(OptionsTest, SaveWritesVolumesClampedAndOthersAsTheyAre)
{
    COptions options;
    // Written straight to the field, past the clamping setter, so the 10 read back from the ini is
    // the work of Save.
    options.m_soundVolume = 15;
    options.m_musicVolume = -2;
    options.m_gameSpeed = 9;
    options.m_fog = 0;
    options.Save();
    EXPECT_EQ(ProfileInt(ini, "Options", "SoundVol", -1), 10);
    EXPECT_EQ(ProfileInt(ini, "Options", "Music", -1), 0);
    EXPECT_EQ(ProfileInt(ini, "Options", "GameSpeed", -1), 9);
    EXPECT_EQ(ProfileInt(ini, "Options", "Fog", -1), 0);

    COptions back;
    back.Load();
    EXPECT_EQ(back.m_soundVolume, 10);
    // The 9 went into the ini unclamped; it is Load that brings it down to 6.
    EXPECT_EQ(back.m_gameSpeed, 6);
}

TEST_F(OptionsTest, VolumeSettersClampAndReachTheSoundManager)
{
    COptions options;
    // Neighbouring rows end at the same volume (-5 and 0 both give 0, 10 and 11 both give 10), so
    // a setter that skipped the call for an unchanged volume would fail here.
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {7, 7}, {10, 10}, {11, 10}};
    for (auto [in, out] : cases) {
        log.clear();
        options.SetSoundVolume(in);
        options.SetMusicVolume(in);
        EXPECT_EQ(options.m_soundVolume, out);
        EXPECT_EQ(options.m_musicVolume, out);
        // The whole log is compared, which fixes the number and order of the calls as well as the
        // clamped value they carry.
        EXPECT_EQ(log, (std::vector<std::string>{"SetMasterVolume(" + std::to_string(out) + ")",
                                                 "SetStreamVolume(" + std::to_string(out) + ")"}));
    }
    // Loading sets both volumes through the same calls.
    dir.WriteFile("config/Grimvast.ini", "[Options]\nSoundVol=3\nMusic=12\n");
    log.clear();
    options.Load();
    EXPECT_EQ(log, (std::vector<std::string>{"SetMasterVolume(3)", "SetStreamVolume(10)"}));
}

TEST_F(OptionsTest, CursorFilesFollowAnimCursors)
{
    COptions options;
    const std::string data = app.GetBaseDir();
    options.m_animCursors = 1;
    EXPECT_EQ(options.ArrowCursorPath(data), data + "\\UI\\arrow.ani");
    EXPECT_EQ(options.WaitCursorPath(data), data + "\\UI\\wait.ani");
    // The same object gives other names at once: the flag is read at each call, not kept from an
    // earlier one.
    options.m_animCursors = 0;
    EXPECT_EQ(options.ArrowCursorPath(data), data + "\\UI\\arrow.cur");
    EXPECT_EQ(options.WaitCursorPath(data), data + "\\UI\\wait.cur");
}

// A 2 by 2 cursor, 32-bit colour with alpha, hot spot (1, 0).
std::string TinyCur()
{
    std::string f;
    // Low byte first, as the cursor format wants it; u32 builds on this with the low half first,
    // so 0xFF00FF00 is stored as 00 FF 00 FF.
    auto u16 = [&](int v) { f += char(v & 255); f += char((v >> 8) & 255); };
    auto u32 = [&](uint32_t v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); };
    u16(0); u16(2); u16(1);
    f += char(2); f += char(2); f += char(0); f += char(0);
    u16(1); u16(0);
    // The image takes 64 bytes: a 40-byte header, four pixels of 4 bytes and two mask rows padded
    // to 4 bytes each. It starts at 22, after the 6-byte file header and one 16-byte directory
    // entry.
    u32(40 + 16 + 8); u32(22);
    // The height is given as 4 for a 2-row picture because the format counts the colour rows and
    // the mask rows together.
    u32(40); u32(2); u32(4); u16(1); u16(32); u32(0); u32(0); u32(0); u32(0); u32(0); u32(0);
    for (int i = 0; i < 4; ++i) u32(0xFF00FF00u);
    u32(0); u32(0);   // AND mask rows
    return f;
}

TEST_F(OptionsTest, LoadCursorsReadsTheChosenFiles)
{
    g_options.m_animCursors = 0;
    EXPECT_FALSE(g_options.LoadCursors());   // nothing there yet
    EXPECT_FALSE(app.g_arrowCursor.IsLoaded());
    dir.WriteFile("prog/data/UI/arrow.cur", TinyCur());
    dir.WriteFile("prog/data/UI/wait.cur", TinyCur());
    EXPECT_TRUE(g_options.LoadCursors());
    ASSERT_TRUE(app.g_arrowCursor.IsLoaded());
    // The 1 comes from the hot spot in TinyCur, so the file was really parsed and not just found.
    EXPECT_EQ(app.g_arrowCursor.File().frames[0].hotX, 1);
    // Switching to animated cursors takes effect at the next load.
    g_options.m_animCursors = 1;
    // Only .cur files exist, so the .ani load fails, and the arrow loaded before is dropped rather
    // than kept.
    EXPECT_FALSE(g_options.LoadCursors());
    EXPECT_FALSE(app.g_arrowCursor.IsLoaded());
}

TEST(ApplyOptionsTest, SpeedAndFlags)
{
    COptions options;
    options.m_gameSpeed = 2;
    options.m_shroud = 1;
    options.m_fog = 0;
    options.m_aiPlayers = 0;
    options.m_alliedVictory = 1;

    BattleOptionFields doc;
    // 0x02 and 0x20 start set to show that options at 0 clear them; 0x01 belongs to no option here
    // and must come through untouched.
    doc.flags = 0x02 | 0x20 | 0x01;
    ApplyOptionsTo(options, doc);
    EXPECT_EQ(doc.speed, 2);
    EXPECT_FLOAT_EQ(doc.speedFactor, 0.0005f);
    // Shroud adds 0x10 and allied victory 0x40, while AI players and fog, both 0, take away 0x02
    // and 0x20.
    EXPECT_EQ(doc.flags, 0x01 | 0x10 | 0x40);

    // A locked scenario keeps its shroud and fog.
    doc.flags = 0x80 | 0x20;
    options.m_gameSpeed = 6;
    options.m_aiPlayers = 1;
    ApplyOptionsTo(options, doc);
    // With 0x80 set, 0x20 stays although fog is 0, and 0x10 is not added although shroud is 1. The
    // AI and allied flags still follow the options, and so does the speed.
    EXPECT_EQ(doc.flags, 0x80 | 0x20 | 0x02 | 0x40);
    // Both factors checked fit speed times 0.00025: 2 gives 0.0005 and 6 gives 0.0015.
    EXPECT_FLOAT_EQ(doc.speedFactor, 0.0015f);

    // The speed is clamped to 2 to 6 here too, since a field set directly has not been through
    // Load.
    for (auto [in, out] : {std::pair{0, 2}, {-4, 2}, {9, 6}, {4, 4}}) {
        options.m_gameSpeed = in;
        ApplyOptionsTo(options, doc);
        EXPECT_EQ(doc.speed, out);
    }
}

}  // namespace
