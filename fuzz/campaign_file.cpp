// Fuzz target: the campaign entry of a .CMP file (version, zone table,
// sides, times, sizes, prefix), packed into a campaign file beside stand-in
// zone battlefields "Camp00.BFD".."Camp24.BFD".  Whatever the bytes, a load
// either succeeds or changes nothing of the campaign it was read into.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "campaign/campaign.h"
#include "engine/datafile.h"
#include "frontend/screen_skin.h"
#include "fuzz/fuzz_files.h"
#include "platform/clock.h"
#include "shell/game_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    static fuzz::ScratchDir scratch("campaign_file");
    static const bool ready = [] {
        fuzz::UseScreenFormat565();
        SetSkinDirectories(scratch.Path(), scratch.Path());
        CCampaign::SetClock([] { return int32_t{0x20000}; });
        return true;
    }();
    (void)ready;
    plat::UseManualClock(0x10000);

    const std::string path = scratch.Join("Fuzz.CMP");
    {
        Datafile df;
        if (df.Open(path, "w+b") < 0) std::abort();
        if (size > 0) df.AddData("Camp", 1, static_cast<int>(size), data, 0, 0);
        for (int z = 0; z < kCampaignZones; ++z) {
            char name[32];
            std::snprintf(name, sizeof name, "Camp%02d.BFD", z);
            df.AddData(name, 0, 4, "zone", 0, 0);
        }
        df.Close(1);
    }
    plat::ClearMessageBoxLog();

    auto campaign = std::make_unique<CCampaign>();
    const std::vector<uint8_t> before = campaign->StoreImage();
    if (!campaign->Load(path, "Camp")) {
        if (campaign->StoreImage() != before) __builtin_trap();
    } else if (!campaign->CheckContent().empty()) {
        __builtin_trap();
    }
    g_gameDoc.ResetForNewGame();
    return 0;
}
