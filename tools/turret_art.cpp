// Turret pictures: a housing in the owner's colour on a steel ring, and the
// weapon pointing forward (u).  Frame 0 is the turret at rest; in the
// firing frames the barrels recoil and the muzzle flashes.
#include "tools/turret_art.h"

#include <filesystem>

#include "tools/canvas.h"
#include "tools/vehicle_model.h"

namespace datagen {

namespace {

using namespace pal;

constexpr int kTurretSize = 36;
constexpr int kTurretFrames = 4;
constexpr int kTurretDelayMs = 70;

// A dark turret ring and a steel housing with the owner's mark on it, so
// that the turret stands out from the chassis below.
void Housing(Model& m, double radius)
{
    m << Oval(0, 0, radius + 1.2, radius + 1.2, kGrey, 3);
    m << Oval(-0.5, 0, radius, radius, kSteel, 9);
    m << Oval(-1.5, 0, radius * 0.5, radius * 0.5, kMagenta, 12);
}

// A barrel from the housing to `tip`; it kicks back in the firing frames.
void Barrel(Model& m, double v, double from, double tip, double width, int ramp, int level)
{
    m << Seg(from, v, tip, v, width, ramp, level).Swing(-1.2, 0);
}

// A muzzle flash of the given colour ramp just ahead of the tip.
void Flash(Model& m, double v, double tip, double size, int ramp)
{
    m << Oval(tip + size, v, size * 1.4, size, ramp, 11).Flash();
    m << Oval(tip + size * 0.6, v, size * 0.7, size * 0.5, ramp, 15).Flash();
}

}  // namespace

std::vector<Model> TurretModels()
{
    std::vector<Model> models;
    auto add = [&](const char* file) -> Model& {
        models.push_back(Model{{file, kTurretSize, kTurretFrames, kTurretDelayMs}, {}});
        return models.back();
    };
    {   // Heavy machine gun: one long thin barrel.
        Model& m = add("GTHVYMG.FLC");
        Housing(m, 5);
        Barrel(m, 0, 2, 15, 0.9, kGrey, 6);
        Flash(m, 0, 15, 1.6, kYellow);
    }
    {   // Dual machine gun: two barrels side by side.
        Model& m = add("GTHVYMGE.FLC");
        Housing(m, 5.5);
        Barrel(m, -2.2, 2, 15, 0.8, kGrey, 6);
        Barrel(m, 2.2, 2, 15, 0.8, kGrey, 6);
        Flash(m, -2.2, 15, 1.4, kYellow);
        Flash(m, 2.2, 15, 1.4, kYellow);
    }
    {   // Minigun: a bundle of barrels with a drum behind.
        Model& m = add("GTMINIG.FLC");
        Housing(m, 5);
        m << Box(3, 0, 3, 2.4, 1, kSteel, 9);
        for (double v : {-1.2, 0.0, 1.2}) Barrel(m, v, 4, 15, 0.45, kGrey, 7);
        Flash(m, 0, 15, 1.8, kYellow);
    }
    {   // Heavy-duty minigun: a bigger bundle and an ammunition box.
        Model& m = add("GTMINIGH.FLC");
        Housing(m, 5.5);
        m << Box(-3, 4.5, 2.5, 2, 0.5, kOlive, 7);
        m << Box(3, 0, 3.5, 3, 1, kSteel, 9);
        for (double v : {-1.8, -0.6, 0.6, 1.8}) Barrel(m, v, 4, 15.5, 0.45, kGrey, 7);
        Flash(m, 0, 15.5, 2.2, kYellow);
    }
    {   // Shotgun: a short wide barrel with a wide flash.
        Model& m = add("GTSHOTGN.FLC");
        Housing(m, 5);
        Barrel(m, 0, 2, 12, 1.6, kGrey, 5);
        m << Oval(14.5, 0, 2.4, 4, kOrange, 12).Flash();
        m << Oval(13.5, 0, 1.2, 2, kYellow, 15).Flash();
    }
    {   // Grenade launcher: a stubby tube on a boxy mount.
        Model& m = add("GTGREND.FLC");
        m << Oval(0, 0, 6.2, 6.2, kSteel, 5);
        m << Box(-0.5, 0, 5, 5, 1.5, kMagenta, 8);
        Barrel(m, 0, 3, 11, 2, kOlive, 6);
        m << Oval(11.5, 0, 2.2, 2.2, kGrey, 3).Flash();
    }
    {   // Missile launcher: a box of four tubes.
        Model& m = add("GTMISSL.FLC");
        m << Oval(0, 0, 6, 6, kSteel, 5);
        m << Box(1, 0, 7, 5.5, 1, kMagenta, 8);
        for (double v : {-2.7, 2.7})
            for (double u : {-2.0, 4.0}) m << Oval(u, v, 1.6, 1.6, kGrey, 3);
        m << Oval(10, -2.7, 2, 1.5, kOrange, 12).Flash();
    }
    {   // 50mm gun: a medium barrel with a muzzle brake.
        Model& m = add("GTCANN50.FLC");
        Housing(m, 6);
        Barrel(m, 0, 3, 15, 1.2, kSteel, 8);
        m << Box(14.5, 0, 0.8, 1.8, 0.3, kSteel, 6).Swing(-1.2, 0);
        Flash(m, 0, 15.5, 2, kYellow);
    }
    {   // 75mm gun: a longer, thicker barrel.
        Model& m = add("GTCANN75.FLC");
        Housing(m, 6.5);
        Barrel(m, 0, 3, 16, 1.5, kSteel, 8);
        m << Box(15.5, 0, 0.9, 2.1, 0.3, kSteel, 6).Swing(-1.2, 0);
        Flash(m, 0, 16.5, 2.3, kYellow);
    }
    {   // 125mm howitzer: a broad shield and a heavy barrel.
        Model& m = add("GTART125.FLC");
        m << Oval(0, 0, 7.5, 7.5, kSteel, 5);
        m << Box(0, 0, 5.5, 7, 2, kMagenta, 8);
        Barrel(m, 0, 3, 16.5, 2, kSteel, 7);
        Flash(m, 0, 16.5, 2.8, kOrange);
    }
    {   // Zerrifax: a ring of coils round a glowing emitter.
        Model& m = add("GTZERFAX.FLC");
        Housing(m, 6);
        m << Seg(1, -3.5, 9, -2, 0.8, kSteel, 10);
        m << Seg(1, 3.5, 9, 2, 0.8, kSteel, 10);
        m << Oval(9.5, 0, 2, 2, kGreen, 9);
        m << Oval(12.5, 0, 3.2, 2.6, kGreen, 14).Flash();
    }
    {   // Flamethrower: a nozzle fed from a tank.
        Model& m = add("WTFLAME.flc");
        Housing(m, 5);
        m << Oval(-2.5, 3.8, 2.4, 1.8, kRed, 7);
        Barrel(m, 0, 2, 12, 1.1, kGrey, 6);
        m << Oval(15, 0, 3.2, 2.2, kOrange, 11).Flash();
        m << Oval(13.5, 0, 1.6, 1.2, kYellow, 15).Flash();
    }
    {   // Flame drum launcher: a mortar tube with a drum in it.
        Model& m = add("WE55DRUM.flc");
        m << Oval(0, 0, 6.2, 6.2, kSteel, 5);
        m << Box(-1, 0, 5, 5.5, 1.5, kMagenta, 8);
        m << Oval(3, 0, 4, 4, kGrey, 4);
        m << Oval(3, 0, 2.8, 2.8, kRed, 9);
        m << Oval(3, 0, 3.2, 3.2, kOrange, 12).Flash();
    }
    {   // Laser: a slim emitter with a cyan lens.
        Model& m = add("ETLASER.FLC");
        Housing(m, 5);
        Barrel(m, 0, 2, 13, 1, kSteel, 10);
        m << Oval(13.5, 0, 1.2, 1.2, kCyan, 12);
        Flash(m, 0, 14, 1.6, kCyan);
    }
    {   // Heavy laser: twin emitters on a bigger housing.
        Model& m = add("ETLASERH.FLC");
        Housing(m, 6);
        Barrel(m, -1.8, 2, 14, 0.9, kSteel, 10);
        Barrel(m, 1.8, 2, 14, 0.9, kSteel, 10);
        m << Oval(14.5, 0, 1.6, 3, kCyan, 12).Flash();
    }
    {   // Cyborg laser: an angular housing and a green lens.
        Model& m = add("CTLASER.FLC");
        m << Oval(0, 0, 6, 6, kSteel, 5);
        m << Box(0, 0, 5, 4.5, 0.5, kMagenta, 8);
        Barrel(m, 0, 3, 14, 1, kSteel, 10);
        m << Oval(14.5, 0, 1.2, 1.2, kGreen, 12);
        Flash(m, 0, 15, 1.6, kGreen);
    }
    {   // Heavy cyborg laser: a longer emitter with cooling fins.
        Model& m = add("CTHLASER.FLC");
        m << Oval(0, 0, 6.5, 6.5, kSteel, 5);
        m << Box(0, 0, 5.5, 5, 0.5, kMagenta, 8);
        for (double u : {4.0, 7.0, 10.0}) m << Seg(u, -2.5, u, 2.5, 0.5, kSteel, 7);
        Barrel(m, 0, 3, 15.5, 1.3, kSteel, 10);
        Flash(m, 0, 16, 2, kGreen);
    }
    {   // Crossbow: a wooden stock with a bow across it.
        Model& m = add("ATCROSS.FLC");
        m << Oval(0, 0, 5.5, 5.5, kBrown, 5);
        m << Oval(-1, 0, 4, 4, kMagenta, 8);
        m << Seg(-3, 0, 13, 0, 1, kBrown, 9).Swing(-1, 0);
        m << Seg(9, -7, 11.5, 0, 0.7, kBrown, 6);
        m << Seg(9, 7, 11.5, 0, 0.7, kBrown, 6);
        m << Seg(9, -7, 5, 0, 0.25, kGrey, 12);
        m << Seg(9, 7, 5, 0, 0.25, kGrey, 12);
    }
    {   // Catapult: a throwing arm that swings forward with its fire pot.
        Model& m = add("AECAT.FLC");
        m << Box(0, 0, 7, 6, 1, kBrown, 6);
        m << Box(0, 0, 5.5, 4.5, 1, kMagenta, 8);
        m << Seg(-8, 0, 4, 0, 1, kBrown, 10).Swing(6, 0);
        m << Oval(-8, 0, 2.2, 2.2, kOrange, 11).Swing(6, 0);
    }
    {   // Seeker rack: three tubes in a row, their caps glowing.
        Model& m = add("ETSMISS.FLC");
        m << Oval(0, 0, 6.5, 6.5, kSteel, 5);
        m << Box(1, 0, 6.5, 6.5, 1, kMagenta, 8);
        for (double v : {-4.0, 0.0, 4.0}) {
            m << Seg(-4, v, 7, v, 1.6, kGrey, 4);
            m << Oval(8, v, 1.6, 1.6, kRed, 10);
        }
        m << Oval(10, -4, 2.2, 1.6, kOrange, 12).Flash();
    }
    {   // Toxic gas: a bulbous tank and a wide nozzle, green fumes.
        Model& m = add("DTTOXIC.flc");
        Housing(m, 5);
        m << Oval(-2.5, -4, 2.6, 2, kOlive, 9);
        Barrel(m, 0, 2, 12, 1.4, kGrey, 6);
        m << Oval(15, 0, 3.5, 3, kGreen, 10).Flash();
    }
    {   // Sensor turret: a mast and a wide dish facing forward, a feed horn
        // at its focus; it never fires, so the run only blinks the horn.
        Model& m = add("GTRADAR.FLC");
        Housing(m, 4.5);
        m << Seg(0, 0, 3, 0, 1.2, kGrey, 6);
        m << Oval(4, 0, 2.2, 8.5, kSteel, 11);
        m << Oval(4.6, 0, 1.2, 6.5, kSteel, 7);
        m << Seg(4, 0, 9, 0, 0.5, kGrey, 9);
        m << Oval(9.5, 0, 1.1, 1.1, kRed, 12).Flash();
    }
    return models;
}

namespace {

// The chassis each turret is shown on in the mounted sheet, in turn.
const char* const kMountChassis[] = {"GCSEDAN.FLC", "GCPICKUP.FLC", "CCARMCAR.FLC", "CCTANK.FLC", "GCVANT.FLC"};

}  // namespace

std::vector<ChassisArtFile> TurretArtFiles()
{
    std::vector<ChassisArtFile> files;
    for (const Model& m : TurretModels()) files.push_back(m.file);
    return files;
}

bool WriteTurretArt(const std::string& dataDir, const std::string& sheetDir)
{
    const std::string dir = dataDir + "/Units/Art";
    if (!MakeDataFolder(dir)) return false;
    bool ok = true;
    constexpr int kColumns = kDirections + kTurretFrames - 1;
    std::vector<Canvas> alone, mounted;
    const std::vector<Model> chassis = sheetDir.empty() ? std::vector<Model>{} : ChassisModels();
    int turn = 0;
    for (const Model& m : TurretModels()) {
        std::vector<Canvas> frames;
        for (int d = 0; d < kDirections; ++d)
            for (int k = 0; k < kTurretFrames; ++k) frames.push_back(RenderFrame(m, d, k));
        ok = WriteFlcFile(dir + "/" + m.file.file, frames, m.file.delayMs) && ok;
        if (sheetDir.empty()) continue;
        AddDirectionalRow(alone, frames, kDirections, kTurretFrames, kColumns);
        // The turret on the centre of a chassis: chassis parts below,
        // the turret's on top.
        const char* base = kMountChassis[turn++ % (sizeof kMountChassis / sizeof kMountChassis[0])];
        for (const Model& c : chassis) {
            if (std::string(c.file.file) != base) continue;
            Model both = c;
            both.file.framesPerDirection = kTurretFrames;
            for (const Part& p : m.parts) both << p;
            std::vector<Canvas> combined;
            for (int d = 0; d < kDirections; ++d)
                for (int k = 0; k < kTurretFrames; ++k) combined.push_back(RenderFrame(both, d, k));
            AddDirectionalRow(mounted, combined, kDirections, kTurretFrames, kColumns);
        }
    }
    if (!sheetDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(sheetDir, ec);
        const Palette owner = OwnerPalette(kBlue);
        std::vector<SheetItem> items;
        for (const Canvas& c : alone) items.push_back({&c, &owner});
        WriteContactSheet(sheetDir + "/turrets.png", items, kColumns);
        items.clear();
        for (const Canvas& c : mounted) items.push_back({&c, &owner});
        WriteContactSheet(sheetDir + "/turrets-mounted.png", items, kColumns);
    }
    return ok;
}

}  // namespace datagen
