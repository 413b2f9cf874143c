// gvdatagen: writes the game's default data set.
//   gvdatagen --out DIR [--sheets DIR] [--no-speech] [--jobs N]
// Same input, same bytes: every asset is made from fixed seeds, and the
// independent parts are made side by side in processes of their own
// (tools/parallel.h), which gives the same bytes as making them one after
// the other.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "battlefield/battle_clock.h"
#include "platform/files.h"
#include "tools/booster_pack.h"
#include "tools/building_art.h"
#include "tools/chassis_art.h"
#include "tools/turret_art.h"
#include "tools/effect_art.h"
#include "tools/music_gen.h"
#include "tools/parallel.h"
#include "tools/sound_bank.h"
#include "tools/campaign_battlefields.h"
#include "tools/campaign_media.h"
#include "tools/campaign_map_art.h"
#include "tools/data_set_claim.h"
#include "tools/stock_battlefields.h"
#include "tools/stock_campaigns.h"
#include "tools/stock_designs.h"
#include "tools/terrain_gen.h"
#include "tools/ui_art.h"
#include "tools/ui_screens.h"
#include "tools/warrior_art.h"

namespace {

constexpr const char* kUsage =
    "usage: gvdatagen --out DIR [--sheets DIR] [--no-speech] [--jobs N]\n"
    "  --out DIR     where the data set is written (default: data)\n"
    "  --sheets DIR  also write contact sheets of the generated art there\n"
    "  --no-speech   voice lines from formant babble instead of the speech synthesiser\n"
    "  --jobs N      parts made at once (default: the processor count; 1: one after the other)\n";

// The largest parts are split into jobs: the screen media into six, the
// building and chassis art into three each.
constexpr int kScreenParts = 6;
constexpr int kArtParts = 3;

// The data is made outside any battle: its units and battles are made and
// stored on the battle clock at game time 0 and the default speed.
EffectClock GeneratorClock() { return EffectClock{}; }

}  // namespace

int main(int argc, char** argv)
{
    std::string out = "data";
    std::string sheets;
    bool speech = true;
    int jobs = datagen::DefaultJobCount();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "--sheets") == 0 && i + 1 < argc) sheets = argv[++i];
        else if (std::strcmp(argv[i], "--no-speech") == 0) speech = false;
        else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 256) {
                std::fprintf(stderr, "gvdatagen: --jobs takes a number from 1 to 256\n%s", kUsage);
                return 2;
            }
            jobs = static_cast<int>(n);
        }
        else {
            std::fprintf(stderr, "gvdatagen: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "gvdatagen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    // What lies in the player-file folders and is not the generator's own
    // goes to the player's folder (tools/data_set_claim.h).
    if (!datagen::ClaimDataSet(out, plat::PlayerDirectory())) return 1;
    SetEffectClockProvider(&GeneratorClock);
    // Every part but the battlefields stands alone; the longest go first,
    // so that the short ones fill the gaps at the end.
    std::vector<std::function<bool()>> parts;
    for (int part = 0; part < kArtParts; ++part) {
        parts.push_back([&, part] { return datagen::WriteBuildingArtPart(out, sheets, part, kArtParts); });
        parts.push_back([&, part] { return datagen::WriteChassisArtPart(out, sheets, part, kArtParts); });
    }
    parts.push_back([&] { return datagen::WriteSoundBank(out, datagen::BuildSounds(speech)); });
    parts.push_back([&] { return datagen::WriteMusic(out); });
    for (int part = 0; part < kScreenParts; ++part)
        parts.push_back([&, part] { return datagen::WriteScreenMedia(out, sheets, datagen::CatalogueMovies(), part, kScreenParts); });
    parts.push_back([&] { return datagen::WriteTurretArt(out, sheets); });
    parts.push_back([&] { return datagen::WriteEffectArt(out, sheets); });
    parts.push_back([&] { return datagen::GenerateTerrainSets(out, sheets); });
    parts.push_back([&] { return datagen::WriteWarriorArt(out, sheets); });
    parts.push_back([&] { return datagen::WriteStockDesigns(out); });
    parts.push_back([&] { return datagen::WriteShellArt(out, sheets); });
    parts.push_back([&] { return datagen::WriteCampaignMedia(out, sheets); });
    parts.push_back([&] { return datagen::WriteCampaignMapArt(out, sheets); });
    bool ok = datagen::RunJobs(parts, jobs);
    // The battlefields stand on the terrain sets and start with stock
    // designs; each of the three writes files of its own.
    ok = datagen::RunJobs({[&] { return datagen::WriteCampaignBattlefields(out, sheets); },
                           [&] { return datagen::WriteStockBattlefields(out, sheets); },
                           [&] { return datagen::WriteBoosterPack(out); }},
                          jobs) &&
         ok;
    // The stock campaigns are made of the campaign battlefields.
    ok = datagen::RunJobs({[&] { return datagen::WriteStockCampaigns(out); }}, jobs) && ok;
    ok = datagen::FinishDataSet(ok) && ok;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("gvdatagen: data written to %s in %.1f s\n", out.c_str(), seconds);
    return ok ? 0 : 1;
}
