// A campaign played on the generated data set without a window: the stock
// campaign battlefields and campaigns copied into a folder of the test's own
// (the campaign keeps its zones' working copies beside them, so the data set
// stays as it is), the front end's directories pointed there, and a battle
// run headless on the data set's designs and terrain; the player's callsign
// is "Tester" and the roster empty.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/palette.h"
#include "frontend/screen_skin.h"
#include "support/data_files.h"
#include "support/temp_dir.h"
#include "tools/battle_runner.h"
#include "units/roster.h"

inline std::unique_ptr<HeadlessBattle> SetUpCampaignOnDataSet(const TempDir& dir)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir.Join("Maps/Campaign/Save"));
    for (const fs::directory_entry& e : fs::directory_iterator(kDataDir + "/Maps/Campaign"))
        if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir.Join("Maps/Campaign")) / e.path().filename());
    auto battle = std::make_unique<HeadlessBattle>(kDataDir);
    BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
    SetSkinDirectories(dir.path(), dir.path());
    g_callsign = "Tester";
    g_playerRoster.Clear();
    return battle;
}
