// Models for the catalogue clips of armour, add-ons and droppers.
#include "tools/module_art.h"

namespace datagen {

namespace {

using namespace pal;

constexpr int kClipSize = 40;

// An armour plate: bevelled, with a rivet at each corner and a darker
// core; `ramp` is the material.
void Plate(Model& m, int ramp, double half)
{
    m << Box(0, 0, half, half * 0.8, 2, ramp, 6);
    m << Box(0, 0, half - 2, half * 0.8 - 2, 1.5, ramp, 10);
    for (double u : {-half + 2, half - 2})
        for (double v : {-half * 0.8 + 2, half * 0.8 - 2}) m << Oval(u, v, 0.9, 0.9, kGrey, 12);
}

// A rear hopper with a chute: what droppers and mine layers are.
void Hopper(Model& m, int ramp)
{
    m << Box(2, 0, 6, 7, 1.5, kSteel, 7);
    m << Box(2, 0, 4.5, 5.5, 1, ramp, 10);
    m << Seg(-4, 0, -9, 0, 2, kGrey, 6);
}

}  // namespace

std::vector<Model> ModuleClipModels()
{
    std::vector<Model> models;
    auto add = [&](const char* file) -> Model& {
        models.push_back(Model{{file, kClipSize, 1, 100}, {}});
        return models.back();
    };
    // Armour.
    Plate(add("GMARMPLS.AVI"), kSteel, 11);
    Plate(add("GMARMREF.AVI"), kCyan, 11);
    Plate(add("GMARMCRY.AVI"), kBlue, 12);
    Plate(add("GMARMDIA.AVI"), kPurple, 12);
    {   // Strip armour: a thin plate with holes cut in it.
        Model& m = add("GMARMSTR.AVI");
        m << Box(0, 0, 11, 9, 1, kGrey, 8);
        for (double u : {-6.0, 0.0, 6.0}) m << Oval(u, 0, 2, 4, kGrey, 2);
    }
    {   // Backup systems: a tool chest with a spanner on top.
        Model& m = add("GMMECHAN.AVI");
        m << Box(0, 0, 9, 6, 1, kRed, 8);
        m << Box(0, 0, 9, 1, 0.5, kRed, 5);
        m << Seg(-6, -3, 6, 3, 1, kSteel, 12);
        m << Oval(-6, -3, 1.8, 1.8, kSteel, 12);
    }
    for (const char* file : {"GMSUSLHT.AVI", "GMSUSHVY.AVI"}) {
        // Suspension: a coil spring between two plates (the heavy one wider).
        Model& m = add(file);
        const bool heavy = file[5] == 'H';
        const double w = heavy ? 2.2 : 1.4;
        m << Box(-10, 0, 1.5, 6, 0.5, kGrey, 7);
        m << Box(10, 0, 1.5, 6, 0.5, kGrey, 7);
        for (int k = 0; k < 6; ++k) {
            const double u0 = -8 + k * 16.0 / 6, u1 = -8 + (k + 1) * 16.0 / 6;
            m << Seg(u0, k % 2 ? 5 : -5, u1, k % 2 ? -5 : 5, w, heavy ? kOrange : kYellow, 9);
        }
    }
    {   // Supercharger: a blower with a spinning fan.
        Model& m = add("GMSPOWER.AVI");
        m << Box(0, 0, 9, 7, 2, kSteel, 7);
        m << Oval(0, 0, 5.5, 5.5, kGrey, 4);
        m << Seg(-5, 0, 5, 0, 1, kYellow, 11).Spin();
        m << Seg(0, -5, 0, 5, 1, kYellow, 11).Spin();
    }
    for (const char* file : {"GMCPOWER.AVI", "GMEPOWER.AVI"}) {
        // Power caps (two cells) and power cells (four).
        Model& m = add(file);
        const int n = file[2] == 'C' ? 2 : 4;
        for (int k = 0; k < n; ++k) {
            const double v = (k - (n - 1) / 2.0) * 5.5;
            m << Box(0, v, 9, 2.3, 1, kGreen, 8);
            m << Box(9.5, v, 1, 1, 0.5, kYellow, 12);
        }
    }
    {   // Sensors: a small dish on a mast with a blinking tip.
        Model& m = add("GMSENSOR.AVI");
        m << Box(-4, 0, 3, 3, 1, kGrey, 6);
        m << Seg(-4, 0, 2, 0, 1, kSteel, 8);
        m << Oval(3, 0, 2, 8, kSteel, 11);
        m << Oval(7, 0, 1.2, 1.2, kRed, 13);
    }
    {   // Force shield: a generator inside a glowing ring.
        Model& m = add("EMSHIELD.AVI");
        m << Oval(0, 0, 13, 13, kCyan, 13);
        m << Oval(0, 0, 11, 11, kBlue, 5);
        m << Box(0, 0, 4, 4, 1, kSteel, 9);
    }
    {   // Stealth field: a projector casting a faint veil.
        Model& m = add("DEINVIS.AVI");
        m << Oval(0, 0, 12, 12, kPurple, 4);
        m << Oval(0, 0, 9, 9, kPurple, 2);
        m << Box(0, 0, 4, 3, 1, kGrey, 10);
        m << Oval(4, 0, 1.5, 1.5, kPurple, 14);
    }
    {   // Ammunition: two crates with shells on top.
        Model& m = add("GEAMMO1.AVI");
        m << Box(-4, 0, 5, 8, 1, kOlive, 8);
        m << Box(6, 0, 4, 6, 1, kOlive, 10);
        for (double v : {-4.0, 0.0, 4.0}) m << Seg(-7, v, -1, v, 1, kYellow, 13);
    }
    struct DropperClip {
        const char* file;
        int ramp;
        int dropRamp;
    };
    const DropperClip droppers[] = {
        {"GEMINEAP.AVI", kOlive, kGrey},  {"GEMINEAV.AVI", kOlive, kRed},     {"GEDRPBAR.AVI", kBrown, kSteel},
        {"GEDRPGLU.AVI", kYellow, kYellow}, {"GEDRPFLM.AVI", kRed, kOrange}, {"GEDRPSMK.AVI", kGrey, kGrey},
        {"GEDRPOIL.AVI", kBrown, kGrey},  {"DETOXIC.AVI", kGreen, kGreen},
    };
    for (const DropperClip& d : droppers) {
        Model& m = add(d.file);
        Hopper(m, d.ramp);
        // What it leaves: a mine disc, a barrier block, a puddle or a cloud.
        m << Oval(-13, 0, 3.5, 3.5, d.dropRamp, 10);
        m << Oval(-13, 0, 1.5, 1.5, d.dropRamp, 14);
    }
    return models;
}

}  // namespace datagen
