// Vehicle chassis pictures, drawn from above.
//
// Each picture is a model: a list of parts (rounded boxes, ovals and thick
// segments) in the vehicle's own coordinates, u forward and v to the right,
// in pixels from its centre, where the turret sits.  Parts listed later lie
// on top.  A part may move with the frame: tyres and tracks roll, legs
// swing, rotors spin, wings beat, a muzzle flashes.  Every direction is
// rendered by turning the model, with four samples a pixel, lit from the
// upper left and outlined in near-black so that it reads on any ground.
#include "tools/chassis_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/canvas.h"
#include "tools/parallel.h"
#include "tools/vehicle_model.h"

namespace datagen {

namespace {

// ---------------------------------------------------------------- shapes --

struct Sample {
    double d;        // signed distance, negative inside
    double gu, gv;   // outward direction
};

Sample BoxDistance(double u, double v, double hu, double hv, double r)
{
    r = std::min({r, hu, hv});
    const double qu = std::fabs(u) - (hu - r), qv = std::fabs(v) - (hv - r);
    const double su = u < 0 ? -1 : 1, sv = v < 0 ? -1 : 1;
    if (qu > 0 && qv > 0) {
        const double len = std::hypot(qu, qv);
        return {len - r, su * qu / len, sv * qv / len};
    }
    if (qu > qv) return {qu - r, su, 0};
    return {qv - r, 0, sv};
}

// True when (u, v) lies surely outside the part in every frame.
bool FarFrom(const Part& part, double u, double v)
{
    double cu = part.a, cv = part.b, reach = 0;
    switch (part.shape) {
    case Shape::Box: reach = std::hypot(part.c, part.d); break;
    case Shape::Oval: reach = std::max(part.c, part.d); break;
    case Shape::Seg:
        cu = (part.a + part.c) / 2;
        cv = (part.b + part.d) / 2;
        reach = std::hypot(part.c - part.a, part.d - part.b) / 2 + part.r;
        break;
    }
    if (part.anim == Anim::Flap) return false;   // moves towards the body
    reach += std::fabs(part.anim == Anim::Swing ? part.amp : 0) + 1;
    return std::hypot(u - cu, v - cv) > reach;
}

bool Evaluate(const Part& part, double u, double v, int k, int n, Sample* out)
{
    if (FarFrom(part, u, v)) return false;
    const double t = n > 0 ? 2 * kPi * k / n : 0;
    double a = part.a, b = part.b, c = part.c, d = part.d;
    switch (part.anim) {
    case Anim::Swing:
        if (part.shape == Shape::Seg) c += part.amp * std::sin(t + part.phase);
        else a += part.amp * std::sin(t + part.phase);
        break;
    case Anim::Flap: {
        const double f = 0.35 + 0.65 * (0.5 + 0.5 * std::cos(t));
        if (part.shape == Shape::Seg) {
            d = b + (d - b) * f;
        } else {
            b *= f;   // a wing folds in towards the body
            d *= f;
        }
        break;
    }
    case Anim::Spin:
        if (part.shape == Shape::Seg) {
            const double mu = (a + c) / 2, mv = (b + d) / 2, ang = kPi * k / std::max(n, 1);
            const double ca = std::cos(ang), sa = std::sin(ang);
            auto turn = [&](double& pu, double& pv) {
                const double du = pu - mu, dv = pv - mv;
                pu = mu + du * ca - dv * sa;
                pv = mv + du * sa + dv * ca;
            };
            turn(a, b);
            turn(c, d);
        }
        break;
    case Anim::Flash:
        if (k == 0) return false;
        break;
    default: break;
    }
    Sample s{};
    switch (part.shape) {
    case Shape::Box: s = BoxDistance(u - a, v - b, c, d, part.r); break;
    case Shape::Oval: {
        const double pu = (u - a) / c, pv = (v - b) / d;
        const double len = std::hypot(pu, pv);
        s.d = (len - 1) * std::min(c, d);
        const double gu = pu / c, gv = pv / d, gl = std::hypot(gu, gv);
        s.gu = gl > 0 ? gu / gl : 0;
        s.gv = gl > 0 ? gv / gl : 0;
        break;
    }
    case Shape::Seg: {
        const double du = c - a, dv = d - b, len2 = du * du + dv * dv;
        const double h = len2 > 0 ? std::clamp(((u - a) * du + (v - b) * dv) / len2, 0.0, 1.0) : 0;
        const double pu = u - (a + h * du), pv = v - (b + h * dv), len = std::hypot(pu, pv);
        s.d = len - part.r;
        s.gu = len > 0 ? pu / len : 0;
        s.gv = len > 0 ? pv / len : 0;
        break;
    }
    }
    if (s.d > 0) return false;
    *out = s;
    return true;
}

// The colour of the model at (u, v) of frame k; 0 outside.  `fu`, `fv` are
// the screen directions of forward and right, for the lighting.
int ColourAt(const Model& m, double u, double v, int k, double fu[2], double fv[2])
{
    const int n = m.file.framesPerDirection;
    for (auto it = m.parts.rbegin(); it != m.parts.rend(); ++it) {
        Sample s;
        if (!Evaluate(*it, u, v, k, n, &s)) continue;
        int level = it->level;
        if (s.d > -1.6) {
            // A bevel lit from the upper left.
            const double sx = s.gu * fu[0] + s.gv * fv[0], sy = s.gu * fu[1] + s.gv * fv[1];
            level += static_cast<int>(std::lround(2.4 * (-sx - sy) * 0.7071));
        }
        if (it->anim == Anim::Roll && it->amp > 0) {
            const double phase = u + it->amp * k / std::max(n, 1);
            if (static_cast<long>(std::floor(phase / (it->amp / 2))) % 2 != 0) level -= 3;
        }
        return it->ramp + std::clamp(level, 0, 15);
    }
    return 0;
}

}  // namespace

Canvas RenderFrame(const Model& m, int direction, int k)
{
    const int size = m.file.size;
    Canvas c(size, size);
    const double heading = direction * 15.0 * kPi / 180.0;
    double fu[2] = {std::sin(heading), -std::cos(heading)};   // forward on screen
    double fv[2] = {std::cos(heading), std::sin(heading)};    // right on screen
    static const double kSub[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    const double centre = size / 2.0;
    for (int y = 1; y < size - 1; ++y)
        for (int x = 1; x < size - 1; ++x) {
            int colours[4];
            int covered = 0;
            for (const auto& s : kSub) {
                const double dx = x + s[0] - centre, dy = y + s[1] - centre;
                const double u = dx * fu[0] + dy * fu[1], v = dx * fv[0] + dy * fv[1];
                const int col = ColourAt(m, u, v, k, fu, fv);
                if (col > 0) colours[covered++] = col;
            }
            if (covered < 2) continue;
            c.Put(x, y, static_cast<uint8_t>(MostCommonColour(colours, covered)));
        }
    // Outline around the silhouette, inside the frame's clear border.
    Canvas out = c;
    for (int y = 1; y < size - 1; ++y)
        for (int x = 1; x < size - 1; ++x)
            if (c.At(x, y) == 0 && (c.At(x - 1, y) || c.At(x + 1, y) || c.At(x, y - 1) || c.At(x, y + 1)))
                out.Put(x, y, kOutline);
    return out;
}

namespace {

// ------------------------------------------------------------ assemblies --

using namespace pal;

// Tyres at each axle position, both sides.
void Wheels(Model& m, std::initializer_list<double> axles, double side, double halfLength, double halfWidth)
{
    for (double u : axles) {
        m << Box(u, -side, halfLength, halfWidth, 1.2, kGrey, 3).Roll(2.5);
        m << Box(u, side, halfLength, halfWidth, 1.2, kGrey, 3).Roll(2.5);
    }
}

void Tracks(Model& m, double halfLength, double side, double halfWidth)
{
    m << Box(0, -side, halfLength, halfWidth, 2, kGrey, 4).Roll(3);
    m << Box(0, side, halfLength, halfWidth, 2, kGrey, 4).Roll(3);
}

// A car's glass: windscreen in front of the roof, rear window behind.
void Glass(Model& m, double front, double back, double halfWidth)
{
    m << Box(front, 0, 1.6, halfWidth, 1, kCyan, 9);
    m << Box(back, 0, 1.1, halfWidth - 0.5, 1, kCyan, 6);
}

void Headlights(Model& m, double u, double side)
{
    m << Oval(u, -side, 1.1, 1.4, kYellow, 13);
    m << Oval(u, side, 1.1, 1.4, kYellow, 13);
}

// A person seen from above: shoulders in their clothes, head on top.
void Rider(Model& m, double u, double v, int cloth, int hair)
{
    m << Oval(u, v, 2.6, 4.2, cloth, 7);
    m << Oval(u + 0.3, v, 2.2, 2.2, hair, 6);
}

// A rider's gun along the right arm with its flash in the firing frames.
void RiderGun(Model& m, double u, double v, double length)
{
    m << Seg(u, v, u + length, v, 0.9, kGrey, 7);
    m << Oval(u + length + 2.5, v, 2.6, 1.8, kYellow, 12).Flash();
    m << Oval(u + length + 1.6, v, 1.2, 1.0, kYellow, 15).Flash();
}

// A leg from the hip, its foot swinging along u.
void Leg(Model& m, double hu, double hv, double fu, double fv, double width, int ramp, int level, double phase,
         double swing)
{
    m << Seg(hu, hv, fu, fv, width, ramp, level).Swing(swing, phase);
}

// ------------------------------------------------------------------ models --

}  // namespace

std::vector<Model> ChassisModels()
{
    std::vector<Model> models;
    auto add = [&](const char* file, int size, int frames, int delay) -> Model& {
        models.push_back(Model{{file, size, frames, delay}, {}});
        return models.back();
    };

    {   // Sedan: a plain four-door car.
        Model& m = add("GCSEDAN.FLC", 44, 4, 80);
        Wheels(m, {9, -9}, 7.5, 3.2, 1.8);
        m << Box(0, 0, 15, 7.5, 3.5, kMagenta, 7);
        m << Box(-1, 0, 7, 6.2, 2.5, kMagenta, 11);
        Glass(m, 6.8, -8.3, 5.5);
        Headlights(m, 14.2, 5);
    }
    {   // Van: a boxy panel van.
        Model& m = add("GCVANT.FLC", 48, 4, 80);
        Wheels(m, {10, -11}, 8.5, 3.4, 1.9);
        m << Box(0, 0, 17, 8.5, 2.5, kMagenta, 8);
        m << Box(-2, 0, 12.5, 7.5, 1.5, kMagenta, 11);
        m << Box(13.2, 0, 1.8, 7, 1, kCyan, 9);
        m << Seg(-12, -6, -12, 6, 0.6, kSteel, 9);
        m << Seg(-6, -6, -6, 6, 0.6, kSteel, 9);
        Headlights(m, 16.3, 6);
    }
    {   // Rally pickup: cab in front, open bed behind, roll bar.
        Model& m = add("GCPICKUP.FLC", 46, 4, 80);
        Wheels(m, {9.5, -9.5}, 8.5, 3.8, 2.2);
        m << Box(0, 0, 16, 7.8, 3, kMagenta, 8);
        m << Box(-8, 0, 7, 6.3, 1, kBrown, 4);
        m << Box(5, 0, 5, 6.5, 2, kMagenta, 10);
        m << Box(10.5, 0, 1.5, 6, 1, kCyan, 9);
        m << Seg(-1.5, -6.5, -1.5, 6.5, 1, kSteel, 11);
        Headlights(m, 15.3, 5.5);
        m << Oval(13, -5.5, 1.2, 1.2, kOrange, 12);
    }
    {   // Hardpoint: a squat concrete gun pit.
        Model& m = add("GCHMOUNT.FLC", 40, 1, 100);
        m << Box(0, 0, 15, 15, 3, kGrey, 8);
        m << Box(0, 0, 12, 12, 2, kGrey, 10);
        for (int i = 0; i < 4; ++i) {
            const double su = i & 1 ? 1 : -1, sv = i & 2 ? 1 : -1;
            m << Box(11 * su, 11 * sv, 2.5, 2.5, 1, kMagenta, 8);
        }
        m << Oval(0, 0, 8, 8, kSteel, 6);
        m << Oval(0, 0, 5.5, 5.5, kSteel, 9);
    }
    {   // Tripod: three splayed legs under a small turntable.
        Model& m = add("GCSMOUNT.FLC", 40, 1, 100);
        for (int i = 0; i < 3; ++i) {
            const double ang = i * 2 * kPi / 3;
            m << Seg(0, 0, 14 * std::cos(ang), 14 * std::sin(ang), 1.3, kSteel, 7);
            m << Oval(14 * std::cos(ang), 14 * std::sin(ang), 1.8, 1.8, kGrey, 5);
        }
        m << Oval(0, 0, 6.5, 6.5, kMagenta, 8);
        m << Oval(0, 0, 4, 4, kSteel, 10);
    }
    {   // Wolf Bike: the bike and its rider with a gun.
        Model& m = add("BCHOG.FLC", 40, 3, 80);
        m << Box(10, 0, 3.5, 1.4, 1.2, kGrey, 3);
        m << Box(-10, 0, 4, 1.8, 1.2, kGrey, 3);
        m << Seg(-10, 0, 10, 0, 1.5, kSteel, 9);
        m << Oval(4, 0, 3.5, 2.6, kMagenta, 9);
        m << Seg(7.5, -5, 7.5, 5, 0.7, kSteel, 12);
        m << Box(-6, 0, 3, 2.2, 1, kBrown, 4);
        Rider(m, -2, 0, kBrown, kGrey);
        m << Seg(-1.5, -3, 7, -4.5, 0.8, kBrown, 6);
        RiderGun(m, -1, 3.2, 11);
    }
    {   // Sidecar: bike on the left, the gunner's pod on the right.
        Model& m = add("BCSIDE.FLC", 44, 3, 80);
        m << Box(10, -4, 3.5, 1.4, 1.2, kGrey, 3);
        m << Box(-10, -4, 4, 1.8, 1.2, kGrey, 3);
        m << Box(-4, 7, 3, 1.4, 1.2, kGrey, 3);
        m << Seg(-10, -4, 10, -4, 1.5, kSteel, 9);
        m << Seg(-4, -3, -4, 6, 1.0, kSteel, 8);
        m << Oval(4, -4, 3.5, 2.4, kMagenta, 9);
        m << Seg(7.5, -8.5, 7.5, 0.5, 0.7, kSteel, 12);
        m << Oval(-1, 6.5, 9, 4.2, kMagenta, 8);
        m << Oval(-2, 6.5, 5.5, 3, kMagenta, 5);
        Rider(m, -2, -4, kBrown, kBrown);
        m << Seg(-1.5, -7, 7, -8, 0.8, kBrown, 6);
        Rider(m, -2.5, 6.5, kOlive, kBrown);
        RiderGun(m, 0, 7.5, 10);
    }
    {   // Gyro: a small autogyro with a two-bladed rotor.
        Model& m = add("BCGYRO.FLC", 48, 4, 60);
        m << Seg(-4, 0, -16, 0, 1.4, kSteel, 8);
        m << Seg(-16, -4, -16, 4, 0.8, kMagenta, 8);
        m << Oval(2, 0, 10, 5.5, kMagenta, 8);
        m << Oval(6, 0, 4, 3.5, kCyan, 9);
        m << Seg(-15, 0, -13, 0, 0.6, kGrey, 10);
        m << Seg(0, -21, 0, 21, 1.1, kGrey, 11).Spin();
        m << Oval(0, 0, 1.8, 1.8, kSteel, 12);
    }
    {   // Trike: single front wheel, two rear wheels, engine block.
        Model& m = add("BCTRIKE.FLC", 44, 4, 80);
        m << Box(12, 0, 3.5, 1.6, 1.2, kGrey, 3).Roll(2.5);
        Wheels(m, {-9}, 7.5, 4, 2.5);
        m << Seg(-8, 0, 12, 0, 1.8, kSteel, 9);
        m << Box(-8, 0, 4, 6, 1.5, kMagenta, 8);
        m << Oval(3, 0, 5, 3.5, kMagenta, 10);
        m << Seg(9, -5, 9, 5, 0.8, kSteel, 12);
        m << Seg(-12, -3, -15, -3, 0.8, kSteel, 12);
        m << Seg(-12, 3, -15, 3, 0.8, kSteel, 12);
    }
    {   // Triker Boss: a chromed, flame-painted trike.
        Model& m = add("BCHERO.FLC", 46, 4, 80);
        m << Box(13, 0, 3.8, 1.8, 1.2, kGrey, 3).Roll(2.5);
        Wheels(m, {-9}, 8.5, 4.5, 2.8);
        m << Seg(-8, 0, 13, 0, 2, kSteel, 12);
        m << Box(-8, 0, 4.5, 7, 1.5, kMagenta, 8);
        m << Oval(3, 0, 6, 4, kMagenta, 9);
        m << Seg(-1, -2, 6, -1, 0.8, kOrange, 11);
        m << Seg(-1, 2, 6, 1, 0.8, kOrange, 11);
        m << Seg(10, -6, 10, 6, 0.8, kSteel, 14);
        m << Oval(-8, 0, 2, 4, kYellow, 11);
    }
    {   // Sonic-9 Cycle: a sleek, faired racing bike.
        Model& m = add("ECRSBIKE.FLC", 40, 4, 60);
        m << Box(10, 0, 3.5, 1.3, 1.2, kGrey, 3).Roll(2.5);
        m << Box(-10, 0, 3.8, 1.6, 1.2, kGrey, 3).Roll(2.5);
        m << Oval(1, 0, 12, 3.4, kMagenta, 8);
        m << Oval(6, 0, 3, 2.4, kCyan, 10);
        m << Oval(-4, 0, 4, 2.2, kSteel, 10);
        m << Seg(-12, -1.5, -14, -1.5, 0.6, kOrange, 12);
    }
    {   // Squad Car: a patrol car with a light bar.
        Model& m = add("ECSQUAD.FLC", 44, 4, 80);
        Wheels(m, {9, -9}, 7.5, 3.2, 1.8);
        m << Box(0, 0, 15, 7.5, 3.5, kMagenta, 8);
        m << Box(-1, 0, 7, 6.2, 2.5, kGrey, 13);
        Glass(m, 6.8, -8.3, 5.5);
        m << Box(-5.5, -3, 0.9, 2.5, 0.5, kRed, 11);
        m << Box(-5.5, 3, 0.9, 2.5, 0.5, kBlue, 11);
        Headlights(m, 14.2, 5);
    }
    {   // Assault Van: an armoured van on six wheels.
        Model& m = add("ECAAVAN.FLC", 48, 4, 80);
        Wheels(m, {11, 0, -11}, 9, 3.4, 2.2);
        m << Box(0, 0, 17, 8.5, 2, kSteel, 7);
        m << Box(-2, 0, 12.5, 7, 1, kMagenta, 8);
        m << Box(13, 0, 1.2, 6.5, 0.5, kCyan, 6);
        m << Seg(-14, -8.7, 14, -8.7, 0.5, kSteel, 11);
        m << Seg(-14, 8.7, 14, 8.7, 0.5, kSteel, 11);
        Headlights(m, 16.2, 6);
    }
    {   // AntiMine: a tracked hull pushing a studded roller.
        Model& m = add("ECAMINE.FLC", 48, 4, 80);
        Tracks(m, 13, 8, 3);
        m << Seg(14, -9, 14, 9, 2.6, kSteel, 6).Roll(2);
        m << Seg(11, -6, 14, -6, 0.8, kSteel, 9);
        m << Seg(11, 6, 14, 6, 0.8, kSteel, 9);
        m << Box(-1, 0, 11, 5.5, 2, kMagenta, 8);
        m << Box(-10, 0, 2, 4, 1, kGrey, 6);
        m << Box(7, 0, 2, 4.5, 1, kCyan, 7);
    }
    {   // Hero Assault Van: gold-trimmed command van.
        Model& m = add("ECHERO.flc", 50, 4, 80);
        Wheels(m, {12, 0, -12}, 9.5, 3.6, 2.4);
        m << Box(0, 0, 18, 9, 2, kSteel, 9);
        m << Box(-2, 0, 13.5, 7.5, 1, kMagenta, 9);
        m << Box(14, 0, 1.4, 7, 0.5, kCyan, 8);
        m << Seg(-15, -9.2, 15, -9.2, 0.7, kYellow, 11);
        m << Seg(-15, 9.2, 15, 9.2, 0.7, kYellow, 11);
        m << Seg(-13, 0, -13, 0, 1.6, kYellow, 12);
        Headlights(m, 17.2, 6.5);
    }
    {   // Pacer: a round little car with a glass bubble.
        Model& m = add("WCPACER.flc", 42, 4, 80);
        Wheels(m, {8, -8}, 7.5, 3, 1.8);
        m << Oval(0, 0, 14, 8, kMagenta, 8);
        m << Oval(-1, 0, 8, 6.5, kCyan, 8);
        m << Oval(-1, 0, 5, 4, kMagenta, 10);
        m << Oval(-9, 4, 2, 1.6, kBrown, 6);
        Headlights(m, 12.5, 4.5);
    }
    {   // Motorhome: long and square, roof box and stripe.
        Model& m = add("WCRV.flc", 56, 4, 80);
        Wheels(m, {14, -10, -14}, 9.5, 3.2, 2.1);
        m << Box(0, 0, 22, 9.5, 2.5, kGrey, 12);
        m << Seg(-20, -9.5, 18, -9.5, 1.2, kMagenta, 8);
        m << Seg(-20, 9.5, 18, 9.5, 1.2, kMagenta, 8);
        m << Box(18, 0, 3, 8.5, 2, kMagenta, 9);
        m << Box(19.8, 0, 1.4, 7, 1, kCyan, 9);
        m << Box(-12, 0, 3.5, 4, 1, kSteel, 9);
        m << Box(-4, 0, 2, 3, 0.5, kGrey, 8);
        Headlights(m, 21.3, 7);
    }
    {   // Bulldozer: tracks, cab and a broad blade.
        Model& m = add("WCAMINE.FLC", 48, 4, 80);
        Tracks(m, 12, 8, 3.2);
        m << Seg(11, -6, 15, -6, 1, kSteel, 8);
        m << Seg(11, 6, 15, 6, 1, kSteel, 8);
        m << Box(16, 0, 1.6, 12, 1, kSteel, 10);
        m << Box(-2, 0, 10, 5.5, 1.5, kYellow, 9);
        m << Box(-3, 0, 5, 5, 1.5, kMagenta, 8);
        m << Box(1.5, 0, 1, 4.5, 0.5, kCyan, 8);
        m << Seg(-8, -3, -8, -3, 1.2, kGrey, 5);
    }
    {   // Monster Truck: a small body on huge tyres.
        Model& m = add("WCMTRUCK.flc", 50, 4, 80);
        Wheels(m, {11, -11}, 10.5, 6, 4);
        m << Box(0, 0, 14, 6.5, 3, kMagenta, 8);
        m << Box(-1, 0, 6, 5.5, 2, kMagenta, 10);
        m << Box(5.5, 0, 1.4, 5, 1, kCyan, 9);
        m << Seg(8, -3, 13, -2, 0.8, kOrange, 11);
        m << Seg(8, 3, 13, 2, 0.8, kOrange, 11);
        Headlights(m, 13.3, 4);
    }
    {   // Raptor Rider: a running two-legged dinosaur with an armed rider.
        Model& m = add("AC2DINO.FLC", 48, 4, 70);
        Leg(m, 0, -4, 4, -6, 1.6, kOlive, 5, 0, 4);
        Leg(m, 0, 4, 4, 6, 1.6, kOlive, 5, kPi, 4);
        m << Seg(-3, 0, -19, 0, 2.2, kOlive, 7).Swing(1.5, kPi / 2);
        m << Oval(0, 0, 7.5, 4.5, kOlive, 8);
        m << Seg(4, 0, 12, 0, 2, kOlive, 8);
        m << Oval(14, 0, 3.5, 2.2, kOlive, 9);
        m << Oval(16.5, -1.2, 0.7, 0.7, kYellow, 12);
        m << Oval(16.5, 1.2, 0.7, 0.7, kYellow, 12);
        m << Oval(-1, 0, 4, 4.8, kMagenta, 8);
        Rider(m, -1, 0, kMagenta, kBrown);
        m << Seg(0, 3, 8, 3.5, 0.9, kBrown, 5);
    }
    {   // Trikos: a horned four-legged dinosaur carrying a platform.
        Model& m = add("AC4DINO.FLC", 52, 4, 90);
        Leg(m, 7, -6, 10, -9, 2.2, kBrown, 5, 0, 2.5);
        Leg(m, 7, 6, 10, 9, 2.2, kBrown, 5, kPi, 2.5);
        Leg(m, -7, -6, -5, -9, 2.2, kBrown, 5, kPi, 2.5);
        Leg(m, -7, 6, -5, 9, 2.2, kBrown, 5, 0, 2.5);
        m << Seg(-10, 0, -21, 0, 2.4, kBrown, 7);
        m << Oval(0, 0, 12, 8, kBrown, 8);
        m << Oval(13, 0, 3, 7.5, kBrown, 10);
        m << Oval(16, 0, 3.5, 3, kBrown, 8);
        m << Seg(14, -3, 21, -3.5, 0.8, kGrey, 14);
        m << Seg(14, 3, 21, 3.5, 0.8, kGrey, 14);
        m << Seg(18, 0, 21, 0, 0.6, kGrey, 13);
        m << Box(-1, 0, 7, 6, 1.5, kMagenta, 8);
        m << Box(-1, 0, 5, 4, 1, kMagenta, 11);
    }
    {   // Dactyl Rider: a flying reptile beating its wings, rider on its back.
        Model& m = add("ACFDINO.FLC", 56, 4, 90);
        m << Oval(-3, -11, 4.5, 10, kMagenta, 6).Flap();
        m << Oval(-3, 11, 4.5, 10, kMagenta, 6).Flap();
        m << Seg(2, -2, 0, -23, 1.4, kBrown, 9).Flap();
        m << Seg(2, 2, 0, 23, 1.4, kBrown, 9).Flap();
        m << Seg(-4, 0, -14, 0, 1.2, kBrown, 7);
        m << Oval(0, 0, 6.5, 3.2, kBrown, 8);
        m << Seg(5, 0, 11, 0, 1.4, kBrown, 8);
        m << Oval(12.5, 0, 2.8, 1.8, kBrown, 10);
        m << Seg(14, 0, 19, 0, 0.8, kOrange, 11);
        m << Seg(11, 0, 8, 0, 0.9, kRed, 9);
        Rider(m, -1, 0, kMagenta, kBrown);
    }
    {   // Dino Queen: a great four-legged dinosaur under an armoured howdah.
        Model& m = add("ACLDINO.FLC", 64, 4, 100);
        Leg(m, 8, -8, 11, -12, 3, kOlive, 5, 0, 2.5);
        Leg(m, 8, 8, 11, 12, 3, kOlive, 5, kPi, 2.5);
        Leg(m, -8, -8, -6, -12, 3.2, kOlive, 5, kPi, 2.5);
        Leg(m, -8, 8, -6, 12, 3.2, kOlive, 5, 0, 2.5);
        m << Seg(-12, 0, -25, 0, 3, kOlive, 7).Swing(1.5, kPi / 2);
        m << Oval(0, 0, 15, 10, kOlive, 8);
        m << Seg(12, 0, 21, 0, 3, kOlive, 8);
        m << Oval(23, 0, 3.6, 3, kOlive, 9);
        m << Oval(25, -1.5, 0.8, 0.8, kRed, 12);
        m << Oval(25, 1.5, 0.8, 0.8, kRed, 12);
        m << Box(0, 0, 9, 7.5, 2, kMagenta, 8);
        m << Box(0, 0, 6.5, 5.5, 1.5, kMagenta, 11);
        m << Seg(-9, -7.5, 9, -7.5, 0.7, kYellow, 11);
        m << Seg(-9, 7.5, 9, 7.5, 0.7, kYellow, 11);
    }
    {   // Bug Car: a rounded beetle of a car with a skull on the hood.
        Model& m = add("DCBUGCAR.FLC", 44, 4, 80);
        Wheels(m, {8.5, -8.5}, 7.5, 3.2, 1.9);
        m << Oval(0, 0, 14.5, 7.5, kMagenta, 7);
        m << Oval(-2, 0, 7, 6, kMagenta, 9);
        m << Box(4.5, 0, 1.4, 4.5, 1, kCyan, 6);
        m << Oval(10, 0, 2, 2, kGrey, 14);
        m << Oval(10.4, -0.8, 0.5, 0.5, kGrey, 2);
        m << Oval(10.4, 0.8, 0.5, 0.5, kGrey, 2);
        m << Seg(-13, -3, -15, -3, 0.7, kRed, 9);
    }
    {   // Semi Cab: a tractor unit with tall exhaust stacks.
        Model& m = add("DCSEMI.FLC", 52, 4, 80);
        Wheels(m, {13, -6, -14}, 8.5, 3.3, 2.1);
        m << Box(-4, 0, 14, 6.5, 1, kGrey, 6);
        m << Oval(-10, 0, 4, 4, kSteel, 9);
        m << Box(10, 0, 8, 8.5, 2.5, kMagenta, 8);
        m << Box(9, 0, 4, 7.5, 1.5, kMagenta, 10);
        m << Box(14.5, 0, 1.5, 7, 1, kCyan, 8);
        m << Oval(3, -8.5, 1.4, 1.4, kSteel, 13);
        m << Oval(3, 8.5, 1.4, 1.4, kSteel, 13);
        Headlights(m, 17.5, 6);
    }
    {   // Luxury Car: a long, low limousine.
        Model& m = add("DCLXCAR.FLC", 50, 4, 80);
        Wheels(m, {12, -12}, 7.5, 3.2, 1.8);
        m << Box(0, 0, 19, 7.5, 3, kMagenta, 7);
        m << Box(-2, 0, 10, 6.3, 2, kGrey, 4);
        m << Box(8.8, 0, 1.4, 5.5, 1, kCyan, 8);
        m << Seg(-18, -7.6, 18, -7.6, 0.5, kSteel, 13);
        m << Seg(-18, 7.6, 18, 7.6, 0.5, kSteel, 13);
        m << Oval(17, 0, 1, 1, kSteel, 14);
        Headlights(m, 18.3, 5);
    }
    {   // Hearse: long, dark, with a curtained rear.
        Model& m = add("DCHEARS.FLC", 50, 4, 80);
        Wheels(m, {12, -11}, 7.8, 3.3, 1.9);
        m << Box(0, 0, 19, 7.8, 3, kGrey, 4);
        m << Box(-4, 0, 12, 6.8, 2, kMagenta, 6);
        m << Box(-4, 0, 9, 4.5, 1, kGrey, 7);
        m << Box(10, 0, 1.5, 6, 1, kCyan, 7);
        m << Seg(-15, -7.9, 15, -7.9, 0.6, kMagenta, 10);
        m << Seg(-15, 7.9, 15, 7.9, 0.6, kMagenta, 10);
        Headlights(m, 18.3, 5.2);
    }
    {   // Bipedal Walker: two stomping legs under an armoured hip.
        Model& m = add("CC2WALK.FLC", 46, 4, 90);
        m << Box(0, -8, 4, 2.5, 1, kSteel, 6).Swing(5, 0);
        m << Box(0, 8, 4, 2.5, 1, kSteel, 6).Swing(5, kPi);
        m << Seg(0, -5, 0, -8, 1.6, kSteel, 8);
        m << Seg(0, 5, 0, 8, 1.6, kSteel, 8);
        m << Box(0, 0, 7, 7, 2, kSteel, 9);
        m << Box(0, 0, 5.5, 5.5, 1.5, kMagenta, 8);
        m << Box(6.5, 0, 1, 4, 0.5, kRed, 11);
    }
    {   // Armored Car: an angular hull on six wheels.
        Model& m = add("CCARMCAR.FLC", 48, 4, 80);
        Wheels(m, {11, 0, -11}, 8, 3.3, 2.2);
        m << Box(0, 0, 16, 7.5, 1, kSteel, 7);
        m << Box(1, 0, 13, 6, 1, kMagenta, 8);
        m << Seg(15, -6, 17.5, 0, 1.2, kSteel, 9);
        m << Seg(15, 6, 17.5, 0, 1.2, kSteel, 9);
        m << Box(10.5, 0, 0.8, 5, 0.3, kCyan, 6);
        m << Box(-12, 0, 2, 5, 0.5, kGrey, 6);
    }
    {   // Tank: tracks and a long hull with an engine deck.
        Model& m = add("CCTANK.FLC", 52, 4, 80);
        Tracks(m, 17, 9.5, 3.5);
        m << Box(0, 0, 16, 7, 2, kSteel, 8);
        m << Box(2, 0, 11, 6, 1.5, kMagenta, 8);
        for (int i = 0; i < 4; ++i) m << Seg(-15 + i * 1.6, -4, -15 + i * 1.6, 4, 0.4, kGrey, 5);
        m << Box(14.5, 0, 1, 5, 0.5, kGrey, 11);
    }
    {   // Ant Walker: head, thorax and abdomen on six striding legs.
        Model& m = add("CC6WALK.FLC", 56, 4, 80);
        for (int i = 0; i < 3; ++i) {
            const double hip = 5 - i * 5, foot = 9 - i * 7, ph = i % 2 ? kPi : 0;
            Leg(m, hip, -3, foot, -15, 1.2, kSteel, 7, ph, 3);
            Leg(m, hip, 3, foot, 15, 1.2, kSteel, 7, ph + kPi, 3);
        }
        m << Oval(-13, 0, 8, 6.5, kMagenta, 8);
        m << Oval(0, 0, 7, 5.5, kSteel, 9);
        m << Oval(11, 0, 4.5, 4, kSteel, 8);
        m << Oval(13.5, -2, 1.2, 1.2, kRed, 12);
        m << Oval(13.5, 2, 1.2, 1.2, kRed, 12);
        m << Seg(15, -1.5, 19, -4, 0.5, kSteel, 12);
        m << Seg(15, 1.5, 19, 4, 0.5, kSteel, 12);
    }
    {   // Building truck: cab and a flatbed of building material.
        Model& m = add("GCCTRUCK.FLC", 56, 4, 80);
        Wheels(m, {15, -8, -16}, 9, 3.4, 2.2);
        m << Box(-5, 0, 16, 8.5, 1, kGrey, 7);
        for (int i = 0; i < 3; ++i) m << Box(-12 + i * 7, 0, 3, 6.5, 0.5, kBrown, 8 + (i % 2) * 2);
        m << Seg(-19, -8.5, 9, -8.5, 0.7, kYellow, 11);
        m << Seg(-19, 8.5, 9, 8.5, 0.7, kYellow, 11);
        m << Box(16, 0, 5.5, 8.5, 2, kMagenta, 8);
        m << Box(19.5, 0, 1.5, 7, 1, kCyan, 8);
        Headlights(m, 21.2, 6);
    }
    {   // Delivery truck: cab and a closed cargo box.
        Model& m = add("GCDTRUCK.FLC", 56, 4, 80);
        Wheels(m, {15, -8, -16}, 9, 3.4, 2.2);
        m << Box(-5, 0, 16, 9, 1.5, kGrey, 11);
        m << Box(-5, 0, 14, 7, 1, kGrey, 13);
        m << Seg(-19, 0, 9, 0, 0.8, kMagenta, 8);
        m << Box(16, 0, 5.5, 8.5, 2, kMagenta, 8);
        m << Box(19.5, 0, 1.5, 7, 1, kCyan, 8);
        Headlights(m, 21.2, 6);
    }
    return models;
}

Palette OwnerPalette(int ramp)
{
    Palette p = GamePalette();
    for (int i = 0; i < kRamp; ++i) p.Set(kMagenta + i, GamePalette().Get(ramp + i));
    return p;
}

std::vector<ChassisArtFile> ChassisArtFiles()
{
    std::vector<ChassisArtFile> files;
    for (const Model& m : ChassisModels()) files.push_back(m.file);
    return files;
}

bool WriteChassisArt(const std::string& dataDir, const std::string& sheetDir)
{
    return WriteChassisArtPart(dataDir, sheetDir, 0, 1);
}

bool WriteChassisArtPart(const std::string& dataDir, const std::string& sheetDir, int part, int parts)
{
    const std::string dir = dataDir + "/Units/Art";
    if (!MakeDataFolder(dir)) return false;
    bool ok = true;
    std::vector<Canvas> sheet;
    constexpr int kColumns = kDirections + 3;
    const std::vector<Model>& models = ChassisModels();
    for (size_t i = 0; i < models.size(); ++i) {
        if (!OwnsPart(i, part, parts, sheetDir)) continue;
        const Model& m = models[i];
        std::vector<Canvas> frames;
        for (int d = 0; d < kDirections; ++d)
            for (int k = 0; k < m.file.framesPerDirection; ++k) frames.push_back(RenderFrame(m, d, k));
        ok = WriteFlcFile(dir + "/" + m.file.file, frames, m.file.delayMs) && ok;
        if (!sheetDir.empty()) AddDirectionalRow(sheet, frames, kDirections, m.file.framesPerDirection, kColumns);
    }
    if (!sheetDir.empty() && part == 0) {
        std::error_code ec;
        std::filesystem::create_directories(sheetDir, ec);
        const Palette owners[] = {GamePalette(), OwnerPalette(kBlue), OwnerPalette(kOrange)};
        const char* names[] = {"chassis.png", "chassis-blue.png", "chassis-orange.png"};
        for (int i = 0; i < 3; ++i) {
            std::vector<SheetItem> items;
            for (const Canvas& c : sheet) items.push_back({&c, &owners[i]});
            WriteContactSheet(sheetDir + "/" + names[i], items, kColumns);
        }
    }
    return ok;
}

}  // namespace datagen
