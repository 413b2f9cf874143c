// gvdatagen: writes the game's default data set.
//   gvdatagen --out DIR [--sheets DIR] [--no-speech]
// Same input, same bytes: every asset is made from fixed seeds.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/building_art.h"
#include "tools/chassis_art.h"
#include "tools/turret_art.h"
#include "tools/effect_art.h"
#include "tools/music_gen.h"
#include "tools/sound_bank.h"
#include "tools/campaign_battlefields.h"
#include "tools/stock_battlefields.h"
#include "tools/stock_designs.h"
#include "tools/terrain_gen.h"
#include "tools/ui_art.h"
#include "tools/ui_screens.h"
#include "tools/warrior_art.h"

namespace {

constexpr const char* kUsage =
    "usage: gvdatagen --out DIR [--sheets DIR] [--no-speech]\n"
    "  --out DIR     where the data set is written (default: data)\n"
    "  --sheets DIR  also write contact sheets of the generated art there\n"
    "  --no-speech   voice lines from formant babble instead of the speech synthesiser\n";

}  // namespace

int main(int argc, char** argv)
{
    std::string out = "data";
    std::string sheets;
    bool speech = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "--sheets") == 0 && i + 1 < argc) sheets = argv[++i];
        else if (std::strcmp(argv[i], "--no-speech") == 0) speech = false;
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
    bool ok = datagen::WriteShellArt(out, sheets);
    ok = datagen::WriteEffectArt(out, sheets) && ok;
    ok = datagen::WriteChassisArt(out, sheets) && ok;
    ok = datagen::WriteTurretArt(out, sheets) && ok;
    ok = datagen::WriteWarriorArt(out, sheets) && ok;
    ok = datagen::WriteBuildingArt(out, sheets) && ok;
    ok = datagen::WriteSoundBank(out, datagen::BuildSounds(speech)) && ok;
    ok = datagen::WriteMusic(out) && ok;
    ok = datagen::GenerateTerrainSets(out, sheets) && ok;
    ok = datagen::WriteScreenMedia(out, sheets, datagen::CatalogueMovies()) && ok;
    ok = datagen::WriteStockDesigns(out) && ok;
    // Battlefields stand on the terrain sets and start with stock designs.
    ok = datagen::WriteStockBattlefields(out, sheets) && ok;
    ok = datagen::WriteCampaignBattlefields(out, sheets) && ok;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("gvdatagen: data written to %s in %.1f s\n", out.c_str(), seconds);
    return ok ? 0 : 1;
}
