// The part models vehicle pictures are drawn from, shared by the chassis
// and the turret pictures.
//
// A model is a list of parts (rounded boxes, ovals and thick segments) in
// the vehicle's own coordinates, u forward and v to the right, in pixels
// from its centre, where the turret sits.  Parts listed later lie on top.
// A part may move with the frame (Roll, Swing, Spin, Flap) or show only in
// frames after the first (Flash: a muzzle flash).
#pragma once

#include <vector>

#include "tools/canvas.h"
#include "tools/chassis_art.h"

namespace datagen {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDirections = 13;
constexpr int kOutline = pal::kGrey + 1;

enum class Shape { Box, Oval, Seg };
enum class Anim { None, Roll, Swing, Spin, Flap, Flash };

struct Part {
    Shape shape;
    double a, b, c, d, r;   // Box: centre u, v, half length, half width, corner; Oval: centre, radii;
                            // Seg: from (u, v) to (u, v), half width
    int ramp, level;
    Anim anim = Anim::None;
    double amp = 0, phase = 0;

    Part Roll(double period) const { Part p = *this; p.anim = Anim::Roll; p.amp = period; return p; }
    Part Swing(double amount, double ph) const
    {
        Part p = *this;
        p.anim = Anim::Swing;
        p.amp = amount;
        p.phase = ph;
        return p;
    }
    Part Spin() const { Part p = *this; p.anim = Anim::Spin; return p; }
    Part Flap() const { Part p = *this; p.anim = Anim::Flap; return p; }
    Part Flash() const { Part p = *this; p.anim = Anim::Flash; return p; }
};

inline Part Box(double cu, double cv, double hu, double hv, double r, int ramp, int level)
{
    return Part{Shape::Box, cu, cv, hu, hv, r, ramp, level};
}
inline Part Oval(double cu, double cv, double ru, double rv, int ramp, int level)
{
    return Part{Shape::Oval, cu, cv, ru, rv, 0, ramp, level};
}
inline Part Seg(double u0, double v0, double u1, double v1, double w, int ramp, int level)
{
    return Part{Shape::Seg, u0, v0, u1, v1, w, ramp, level};
}

struct Model {
    ChassisArtFile file;
    std::vector<Part> parts;
    Model& operator<<(const Part& p)
    {
        parts.push_back(p);
        return *this;
    }
};

// Frame k of the model seen in stored direction `direction` (north
// clockwise in steps of 15 degrees), four samples a pixel, lit from the
// upper left and outlined.
Canvas RenderFrame(const Model& m, int direction, int k);
// Every chassis model, in the order of ChassisArtFiles.
std::vector<Model> ChassisModels();
// Every turret model, in the order of TurretArtFiles.
std::vector<Model> TurretModels();
// The game palette with the owner's ramp replaced by `ramp`, for the sheets.
Palette OwnerPalette(int ramp);

}  // namespace datagen
