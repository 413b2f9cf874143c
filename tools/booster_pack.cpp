/*
 * Builds the sample booster pack by making every piece as an ordinary file and then copying those
 * files into one Datafile. The tables of battlefields, designs and clips at the top drive both
 * halves: WriteBoosterPack makes a file from each row, and BoosterPackEntries turns the same rows
 * into the entry names by which the files are found again. A row's name is therefore also its file
 * name. Battlefields are read back from the scratch folder itself, designs and clips from its
 * Units subfolder.
 */
#include "tools/booster_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/datafile.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "platform/files.h"
#include "tools/canvas.h"
#include "tools/movies.h"
#include "tools/stock_battlefields.h"
#include "tools/stock_designs.h"
#include "units/roster.h"
#include "units/unit.h"
#include "units/unit_design.h"
#include "units/player.h"

namespace datagen {
namespace {

constexpr const char* kPackFile = "boost01.dta";

// Module types of the designs: vehicles of no tribe, which every tribe's
// build list offers.
enum : int { Sedan = 1, Van = 2, Pickup = 3, Mg = 102, HdMinigunTurret = 106, GrenadeTurret = 108 };

struct PackDesign {
    const char* name;
    std::vector<int> modules;
};
const PackDesign kDesigns[] = {
    {"Road Warden", {Van, GrenadeTurret, Mg}},
    {"Scrap Hauler", {Pickup, HdMinigunTurret}},
    {"Street Sweeper", {Sedan, GrenadeTurret}},
};

struct PackClip {
    const char* file;    // the catalogue movie it stands for
    const char* label;
    // Frames by which the sweep is advanced at the start, so the clips don't begin alike.
    uint32_t seed;
};
const PackClip kClips[] = {{"GCVANT.AVI", "VAN", 3}, {"GCPICKUP.AVI", "RALLY PICKUP", 5}};

const std::vector<StockBattlefieldPlan>& PackBattlefields()
{
    static const std::vector<StockBattlefieldPlan> plans = {
        {"Scrap Yard", "URBN", 64, 64, 2, 3101, 0, 0, 2, 10, 12, 6, 6, 8, 10, 30, 35000, 40,
         kPlayerGoalUnits | kPlayerGoalBuildings, true,
         "Two crews fight over the wrecks of a junk yard. Salvage the ore and drive the others out."},
        {"Red Mesa", "SAND", 72, 64, 2, 3202, 0, 8, 1, 12, 14, 8, 8, 6, 14, 35, 35000, 40,
         kPlayerGoalUnits | kPlayerGoalBuildings, true,
         "A red table mountain splits the desert. Hold the passes and wipe out the other side."},
    };
    return plans;
}

// An amber sweep over a grid, the module's name under it; 24 frames.
std::vector<Canvas> ClipFrames(const PackClip& clip)
{
    constexpr double kPi = 3.14159265358979;
    const int w = 168, h = 108, n = 24;
    std::vector<Canvas> frames;
    for (int f = 0; f < n; ++f) {
        Canvas c(w, h, 0);
        for (int x = 8; x < w - 8; x += 12) c.Line(x, 8, x, 78, uint8_t(pal::kOrange + 3));
        for (int y = 8; y <= 78; y += 10) c.Line(8, y, w - 9, y, uint8_t(pal::kOrange + 3));
        // One full turn over the n frames, so the last frame leads back into the first. Seed 3
        // starts at 3/24 of a turn (45 degrees), seed 5 at 75 degrees.
        const double a = 2 * kPi * (f + clip.seed) / n;
        const int cx = w / 2, cy = 48, r = 27;
        c.Circle(cx, cy, r, uint8_t(pal::kYellow + 10));
        c.ThickLine(cx, cy, cx + int(std::lround(r * std::cos(a))), cy + int(std::lround(r * std::sin(a))), 2,
                    uint8_t(pal::kYellow + 14));
        c.Text("BOOSTER", w / 2, 17, 9, uint8_t(pal::kOrange + 12));
        c.Text(clip.label, w / 2, 100, 11, uint8_t(pal::kYellow + 13));
        frames.push_back(std::move(c));
    }
    return frames;
}

// Copies one finished file into the pack as a single entry. A missing or empty file counts as a
// failure, as does a result of zero or less from AddData.
bool AddPiece(Datafile& pack, const std::string& entry, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes) || bytes.empty()) {
        std::fprintf(stderr, "gvdatagen: booster pack: %s was not written\n", path.c_str());
        return false;
    }
    if (pack.AddData(entry.c_str(), 1, int(bytes.size()), bytes.data(), 0, 0) <= 0) {
        std::fprintf(stderr, "gvdatagen: booster pack: cannot add %s\n", entry.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Built on the first call and kept, so the returned reference stays valid. The order here is the
// order in which WriteBoosterPack adds the entries.
const std::vector<std::string>& BoosterPackEntries()
{
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> names;
        for (const StockBattlefieldPlan& p : PackBattlefields()) names.push_back(std::string(p.name) + ".BFD");
        for (const PackDesign& d : kDesigns) names.push_back(std::string(d.name) + ".UNV");
        for (const PackClip& c : kClips) names.push_back(c.file);
        return names;
    }();
    return entries;
}

bool WriteBoosterPack(const std::string& dataDir)
{
    const std::filesystem::path folder = std::filesystem::path(dataDir) / "Booster";
    const std::filesystem::path scratch = folder / "pieces";
    std::error_code ec;
    // Clears what an interrupted run may have left. An error here is not examined, because the
    // next call sets ec afresh.
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch / "Units", ec);
    if (ec) {
        std::fprintf(stderr, "gvdatagen: cannot create %s: %s\n", scratch.c_str(), ec.message().c_str());
        return false;
    }
    bool ok = WriteStockBattlefields(dataDir, "", &PackBattlefields(), scratch.string());
    {
        // The block ends this scope object's life once the designs are saved, before the clips are
        // written.
        DesignFolderScope designs(scratch.string());
        LoadFactionNames();
        g_moduleCatalog.Fill();
        const int savedSkip = g_skipModuleArt;
        g_skipModuleArt = 1;
        for (const PackDesign& d : kDesigns) {
            std::unique_ptr<CUnit> unit = MakeUnit(d.modules, d.name);
            // The null test comes before the dereference, and ok comes last so that later designs
            // are still tried after one has failed.
            ok = unit && SaveUnitFile(d.name, d.name, *unit) && ok;
        }
        g_skipModuleArt = savedSkip;
    }
    for (const PackClip& c : kClips)
        ok = WriteAviClip((scratch / "Units" / c.file).string(), ClipFrames(c), GamePalette(), 12) && ok;

    const std::string packPath = (folder / kPackFile).string();
    Datafile pack;
    // The pack is opened only when every piece was made, so an earlier failure leaves an existing
    // pack file untouched.
    if (ok && pack.Open(packPath, "w+b") < 0) ok = false;
    if (ok) {
        for (const std::string& entry : BoosterPackEntries()) {
            // For "Red Mesa.BFD", 12 characters long, the comparison starts at 8 and matches;
            // "GCVANT.AVI" does not, and is looked up under Units.
            const bool map = entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".BFD") == 0;
            ok = AddPiece(pack, entry, ((map ? scratch : scratch / "Units") / entry).string()) && ok;
        }
        pack.Close(0);
    }
    // Runs on success and failure alike; its error is ignored and does not change the result.
    std::filesystem::remove_all(scratch, ec);
    if (!ok) std::fprintf(stderr, "gvdatagen: the sample booster pack %s was not written whole\n", packPath.c_str());
    return ok;
}

}  // namespace datagen
