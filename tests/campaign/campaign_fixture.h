// What the campaign tests share: a headless platform over a temporary data
// directory, a clock the test sets, the faction names, an empty roster and
// player table, and campaigns whose zone battlefields are small stand-ins.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "campaign/campaign.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "frontend/screen_skin.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "support/ground_providers.h"
#include "support/headless.h"
#include "support/temp_dir.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_table.h"

class CampaignFixture : public ::testing::Test {
protected:
    CampaignFixture()
    {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        g_archiveVersion = 1;
        SetSkinDirectories(dir.path(), dir.path());
        const std::string tmp = dir.Join("tmp");
        plat::CreateDirectory(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
        LoadFactionNames();
        g_playerRoster.Clear();
        g_gameDoc.ResetForNewGame();
        for (int p = 0; p < kPlayerCount; ++p) g_playerTable[p].Init();
        g_callsign = "Tester";
        CCampaign::SetClock([this] { return now; });
        plat::ClearMessageBoxLog();
    }
    ~CampaignFixture() override
    {
        CCampaign::SetClock(nullptr);
        g_campaign.DeleteLiftedUnits();
        g_gameDoc.ResetForNewGame();
        g_playerRoster.Clear();
        g_callsign.clear();
        unsetenv("TMPDIR");
    }

    // A small campaign of `zones` zones filled by hand (no generation).
    static void FillByHand(CCampaign& c, int zones)
    {
        c.zoneCount = zones;
        c.columns = zones == 16 ? 4 : 5;
        c.rows = zones == 25 ? 5 : 4;
        c.tribeCount = 4;
        c.localSide = 2;
        c.difficulty = 3;
        c.currentZone = -1;   // no zone battle is set up on loading
        c.prefix = "Camp";
        for (int z = 0; z < kCampaignZones; ++z) {
            CampaignZone& zone = c.zones[z];
            zone = CampaignZone{};
            zone.treasury = 1000 * z + 7;
            zone.income = z;
            zone.owner = z % 5;
            zone.battlefield = z + 1;
            zone.flags = z & 0x1f;
            zone.reserved[0] = -z;
        }
        for (int s = 0; s < kCampaignSides; ++s) {
            c.sides[s].Init();
            c.sides[s].SetName("Side " + std::to_string(s));
            c.sides[s].faction = s % 7;
            c.sides[s].credits = 100 * s;
        }
        c.timeValue = kCampaignTimeValue;
    }

    // Stand-in battlefield files for the campaign's zones: distinct bytes,
    // not battle files (nothing here loads them).
    void WriteZoneFiles(const CCampaign& c, const std::string& tag = "zone")
    {
        for (int z = 0; z < c.zoneCount; ++z)
            dir.WriteFile("Maps/Campaign/Save/" + c.ZoneEntryName(z), tag + std::to_string(z));
    }
    std::string ZoneFile(const CCampaign& c, int z) const
    {
        return dir.ReadFile("Maps/Campaign/Save/" + c.ZoneEntryName(z));
    }
    std::string Game(const std::string& relative) const { return dir.path() + "\\" + relative; }

    TestBattleClock clock;   // campaigns and zones are loaded and saved with no main frame
    HeadlessPlatform platform;
    TempDir dir;
    CGameApp app;
    int32_t now = 500000;
};
