#include "tools/warrior_art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/canvas.h"

namespace datagen {

namespace {

constexpr int kW = 48, kH = 36;          // frame size
constexpr int kFootX = 24, kFootY = 27;  // where the feet stand
constexpr int kDirections = 5;
constexpr int kFrames = 31;
constexpr int kFrameMs = 83;
constexpr double kPi = 3.14159265358979323846;

enum class Body { Man, Woman, Small, Robe, Cyborg, Hover, Bulky, Pig };
enum class Head { Helmet, Bandana, Bald, Hood, Cap, LongHair, Bun, Visor, Mohawk, Hat, Crown, Short };
enum class Gun {
    Pistol, Rifle, Shotgun, Smg, Bazooka, Flamer, Sword, Saw, Chainsaw, Bow, Crossbow, Staff, Guitar,
    ArmGun, Cannon, Minis, Launcher, Laser, LaserRifle, Stun, Missile, Briefcase, None, Sprayer,
    DualSmg, DualPistol, DualFlamer, TwoShotguns, AutoGun
};
// Where the owner's colour goes.
enum class Mark { Chest, Sash, Shoulders, Cap, Belt, Loin, Vest };

struct Look {
    const char* file;
    int tribe;          // 0 civilians, 1..6
    bool female;
    bool hero;
    Body body;
    Head head;
    Gun gun;
    int top;            // ramp of the torso garment
    int legs;           // ramp of the legs
    int hair;           // ramp of hair or headgear
    Mark mark;
    int skin = pal::kFlesh;
};

using namespace pal;

// Every kind's figure, in the kinds' order (civilians, Bikers, Enforcers,
// Trailer Trash, Amazons, Death Cult, Cyborgs, the walking bomb).
const std::vector<Look>& Looks()
{
    static const std::vector<Look> looks = {
        // Civilians: plain clothes, no uniform.
        {"GWMSGUN.flc", 0, false, false, Body::Man, Head::Short, Gun::Shotgun, kBrown, kBlue, kBrown, Mark::Chest},
        {"GWFHGUN.flc", 0, true, false, Body::Woman, Head::LongHair, Gun::Pistol, kOlive, kBrown, kYellow, Mark::Chest},
        {"GWFMGUN.flc", 0, true, false, Body::Woman, Head::LongHair, Gun::Smg, kOlive, kOlive, kRed, Mark::Chest},
        {"GWMCHAIN.flc", 0, false, false, Body::Bulky, Head::Cap, Gun::Chainsaw, kRed, kBlue, kRed, Mark::Vest},
        {"GWMBRIBE.flc", 0, false, false, Body::Man, Head::Short, Gun::Briefcase, kGrey, kGrey, kGrey, Mark::Chest},
        {"GWMHERO1.FLC", 0, false, true, Body::Man, Head::Short, Gun::DualSmg, kBrown, kGrey, kBrown, Mark::Chest},
        {"GWFHERO2.FLC", 0, true, true, Body::Woman, Head::LongHair, Gun::DualFlamer, kOrange, kGrey, kRed, Mark::Chest},
        {"GWMHERO3.FLC", 0, false, true, Body::Man, Head::Hat, Gun::DualPistol, kGrey, kGrey, kBrown, Mark::Chest},
        {"GWMHERO4.FLC", 0, true, true, Body::Woman, Head::Bun, Gun::Missile, kOlive, kBrown, kGrey, Mark::Chest},
        {"genman.flc", 0, false, false, Body::Man, Head::Short, Gun::Pistol, kBlue, kBrown, kBrown, Mark::Chest},
        // Bikers: black leather, blue jeans, bandanas.
        {"BWFHGUN.FLC", 2, true, false, Body::Woman, Head::LongHair, Gun::Pistol, kGrey, kBlue, kYellow, Mark::Vest},
        {"BWMSGUN.FLC", 2, false, false, Body::Bulky, Head::Bandana, Gun::Shotgun, kGrey, kBlue, kGrey, Mark::Vest},
        {"BWFMGUN.FLC", 2, true, false, Body::Woman, Head::Bandana, Gun::Smg, kGrey, kBlue, kRed, Mark::Vest},
        {"BWMFLAM.FLC", 2, false, false, Body::Bulky, Head::Bald, Gun::Flamer, kGrey, kBlue, kGrey, Mark::Vest},
        {"BWFBAZOK.FLC", 2, true, false, Body::Woman, Head::LongHair, Gun::Bazooka, kGrey, kBlue, kRed, Mark::Vest},
        {"BWMHERO.FLC", 2, false, true, Body::Bulky, Head::Bandana, Gun::TwoShotguns, kGrey, kBlue, kGrey, Mark::Vest},
        // Enforcers: blue-steel armour, visored helmets, glowing weapons.
        {"EWFLASER.FLC", 1, true, false, Body::Woman, Head::Visor, Gun::Laser, kSteel, kBlue, kSteel, Mark::Shoulders},
        {"EWMLASER.FLC", 1, false, false, Body::Man, Head::Helmet, Gun::LaserRifle, kSteel, kBlue, kSteel, Mark::Shoulders},
        {"EWFSTUN.FLC", 1, true, false, Body::Woman, Head::Visor, Gun::Stun, kSteel, kBlue, kSteel, Mark::Shoulders},
        {"EWMMISS.FLC", 1, false, false, Body::Man, Head::Helmet, Gun::Missile, kSteel, kBlue, kSteel, Mark::Shoulders},
        {"EWMGRAV.FLC", 1, false, false, Body::Hover, Head::Helmet, Gun::Laser, kSteel, kBlue, kSteel, Mark::Shoulders},
        {"EWHERO.flc", 1, false, true, Body::Man, Head::Helmet, Gun::LaserRifle, kSteel, kBlue, kYellow, Mark::Shoulders},
        // Trailer Trash: denim overalls, caps, hand-me-down guns.
        {"WWMBUBBA.FLC", 6, false, false, Body::Bulky, Head::Cap, Gun::Shotgun, kBlue, kBlue, kRed, Mark::Cap},
        {"WWFRIFLE.FLC", 6, true, false, Body::Small, Head::LongHair, Gun::Rifle, kBlue, kBlue, kYellow, Mark::Cap},
        {"WWMFLAME.FLC", 6, false, false, Body::Man, Head::Cap, Gun::Flamer, kBlue, kBlue, kOlive, Mark::Cap},
        {"WWFBAZOK.FLC", 6, true, false, Body::Woman, Head::Bun, Gun::Bazooka, kBrown, kBlue, kGrey, Mark::Cap},
        {"WWMPRUMO.flc", 6, false, true, Body::Bulky, Head::Mohawk, Gun::Guitar, kBlue, kBlue, kRed, Mark::Cap},
        // Amazons: bare skin, leather, long hair.
        {"AWCROSS.FLC", 5, true, false, Body::Woman, Head::LongHair, Gun::Crossbow, kOlive, kFlesh, kBrown, Mark::Loin},
        {"AWSWORD.FLC", 5, true, false, Body::Woman, Head::LongHair, Gun::Sword, kOlive, kFlesh, kYellow, Mark::Loin},
        {"AWARROW.FLC", 5, true, false, Body::Woman, Head::LongHair, Gun::Bow, kOlive, kFlesh, kRed, Mark::Loin},
        {"AWSTAFF.FLC", 5, true, false, Body::Woman, Head::LongHair, Gun::Staff, kOlive, kFlesh, kGrey, Mark::Loin},
        {"AWHERO.FLC", 5, true, true, Body::Woman, Head::Crown, Gun::Bow, kGreen, kFlesh, kYellow, Mark::Loin},
        // Death Cult: hooded robes and skull faces.
        {"DWUSAW.FLC", 3, false, false, Body::Robe, Head::Hood, Gun::Saw, kRed, kRed, kRed, Mark::Sash},
        {"DWUMGUN.FLC", 3, false, false, Body::Robe, Head::Hood, Gun::Smg, kRed, kRed, kRed, Mark::Sash},
        {"DWUFLAME.FLC", 3, false, false, Body::Robe, Head::Hood, Gun::Flamer, kRed, kRed, kRed, Mark::Sash},
        {"DWUAGUN.FLC", 3, false, false, Body::Robe, Head::Hood, Gun::AutoGun, kRed, kRed, kRed, Mark::Sash},
        {"DWUMISSI.FLC", 3, false, false, Body::Robe, Head::Hood, Gun::Missile, kRed, kRed, kRed, Mark::Sash},
        {"DWUHERO.FLC", 3, false, true, Body::Robe, Head::Hood, Gun::Launcher, kGrey, kGrey, kGrey, Mark::Sash},
        // Cyborgs: metal bodies, red eyes, weapons built in.
        {"CWFSWORD.FLC", 4, true, false, Body::Cyborg, Head::Visor, Gun::Sword, kSteel, kSteel, kCyan, Mark::Chest, kSteel},
        {"CWMSPY.FLC", 4, false, false, Body::Cyborg, Head::Bald, Gun::ArmGun, kSteel, kSteel, kSteel, Mark::Chest, kSteel},
        {"CWMAGUN.FLC", 4, false, false, Body::Cyborg, Head::Helmet, Gun::AutoGun, kSteel, kSteel, kGrey, Mark::Chest, kSteel},
        {"CWMCANON.FLC", 4, false, false, Body::Cyborg, Head::Bald, Gun::Cannon, kSteel, kSteel, kSteel, Mark::Chest, kSteel},
        {"CWMHERO.FLC", 4, false, true, Body::Cyborg, Head::Helmet, Gun::Minis, kSteel, kSteel, kYellow, Mark::Chest, kSteel},
        // The walking bomb.
        {"seekrpig.flc", 6, false, false, Body::Pig, Head::Bald, Gun::None, kFlesh, kFlesh, kFlesh, Mark::Sash},
    };
    return looks;
}

// ---------------------------------------------------------------- geometry

struct V {
    double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double k) { return {a.x * k, a.y * k}; }
int R(double v) { return static_cast<int>(std::lround(v)); }

// Facing of each stored direction on the screen (north, north-east, east,
// south-east, south); ground vectors are squashed to 0.6 in y.
V Facing(int d)
{
    static const V f[kDirections] = {{0, -1}, {0.7071, -0.7071}, {1, 0}, {0.7071, 0.7071}, {0, 1}};
    return f[d];
}
V Ground(V v) { return {v.x, v.y * 0.6}; }

uint8_t Shade(int ramp, int level) { return static_cast<uint8_t>(ramp + std::clamp(level, 0, 15)); }

// What a frame shows of the figure.
struct Pose {
    double stride = 0;   // -1..1, the legs' swing
    int bob = 0;         // pixels the body sinks
    int kneel = 0;       // pixels the body sinks kneeling (legs folded)
    int recoil = 0;      // pixels the weapon kicks back
    int flash = 0;       // muzzle flash size
    double swing = 0;    // melee swing, -1..1
    int throwArm = -1;   // throw phase 0..4, -1 none
    double hover = 0;    // the anti-gravity pad's glow phase
};

class Figure {
public:
    Figure(const Look& look, int dir) : m_look(look), m_f(Facing(dir))
    {
        m_right = V{-m_f.y, m_f.x};
        m_scale = look.hero ? 1.12 : (look.body == Body::Small ? 0.85 : 1.0);
    }

    void Draw(Canvas& c, const Pose& p) const
    {
        if (m_look.body == Body::Pig) {
            DrawPig(c, p);
            return;
        }
        const bool gunBehind = m_f.y < -0.1;
        const int lift = m_look.body == Body::Hover ? 3 : 0;
        const V feet{double(kFootX), double(kFootY - lift)};
        const double hip = (m_look.body == Body::Small ? 6.5 : 7.5) * m_scale - p.kneel;
        const double shoulder = hip + 7 * m_scale;
        const V hipP = feet + V{0, -hip + p.bob};
        const V shoulderP = feet + V{0, -shoulder + p.bob};
        const V headP = shoulderP + V{0, -3.0 * m_scale};

        if (m_look.body == Body::Hover) DrawPad(c, V{double(kFootX), double(kFootY)}, p.hover);
        if (m_look.hero) DrawCape(c, shoulderP, hipP);
        if (m_look.female && (m_look.head == Head::LongHair || m_look.head == Head::Crown) && m_f.y >= -0.1)
            DrawLongHair(c, headP, true);
        if (gunBehind) DrawArmsAndGun(c, shoulderP, p);
        DrawLegs(c, feet, hipP, p);
        DrawTorso(c, hipP, shoulderP);
        DrawHead(c, headP);
        if (!gunBehind) DrawArmsAndGun(c, shoulderP, p);
    }

private:
    // ---- parts ----
    void DrawPad(Canvas& c, V at, double phase) const
    {
        const int glow = 6 + R(4 * std::sin(phase));
        for (int dx = -5; dx <= 5; ++dx) {
            const int half = dx * dx > 16 ? 0 : 1;
            for (int dy = -half; dy <= half; ++dy) c.Put(R(at.x) + dx, R(at.y) + dy, Shade(kCyan, glow + 4 - std::abs(dx)));
        }
        c.Put(R(at.x), R(at.y) - 2, Shade(kCyan, 14));
    }

    void DrawCape(Canvas& c, V shoulderP, V hipP) const
    {
        // Behind the body, on the side away from the facing; gold-edged.
        const V back = Ground(m_f) * -2.0;
        const V s1 = shoulderP + m_right * 3 + back, s2 = shoulderP - m_right * 3 + back;
        const V h1 = hipP + V{0, 5} + m_right * 4.5 + back * 1.5, h2 = hipP + V{0, 5} - m_right * 4.5 + back * 1.5;
        const int ramp = m_look.tribe == 3 ? kGrey : kRed;
        std::vector<std::array<int, 2>> pts = {{R(s1.x), R(s1.y)}, {R(s2.x), R(s2.y)}, {R(h2.x), R(h2.y)}, {R(h1.x), R(h1.y)}};
        c.Polygon(pts, Shade(ramp, m_look.tribe == 3 ? 2 : 5));
        if (std::fabs(m_right.x) > 0.5) c.Line(R(h1.x), R(h1.y), R(h2.x), R(h2.y), Shade(kYellow, 11));
    }

    void DrawLongHair(Canvas& c, V headP, bool) const
    {
        const V back = Ground(m_f) * -1.5;
        const uint8_t hair = Shade(m_look.hair, 7);
        c.ThickLine(R(headP.x + back.x), R(headP.y), R(headP.x + back.x), R(headP.y + 5), 3, hair);
    }

    void DrawLegs(Canvas& c, V feet, V hipP, const Pose& p) const
    {
        if (m_look.body == Body::Robe) {
            // The robe's hem sways instead.
            const double sway = p.stride * 1.5;
            const V h1 = feet + m_right * 4 + Ground(m_f) * sway, h2 = feet - m_right * 4 - Ground(m_f) * sway;
            std::vector<std::array<int, 2>> pts = {{R(hipP.x + m_right.x * 3), R(hipP.y)},
                                                   {R(hipP.x - m_right.x * 3), R(hipP.y)},
                                                   {R(h2.x - 1), R(h2.y)},
                                                   {R(h1.x + 1), R(h1.y)}};
            if (std::fabs(m_right.x) < 0.5) pts = {{R(hipP.x - 3), R(hipP.y)}, {R(hipP.x + 3), R(hipP.y)}, {R(feet.x + 4), R(feet.y)}, {R(feet.x - 4), R(feet.y)}};
            c.Polygon(pts, Shade(m_look.top, 4));
            c.Line(R(feet.x - 3), R(feet.y), R(feet.x + 3), R(feet.y), Shade(m_look.top, 2));
            return;
        }
        const double step = m_look.body == Body::Hover ? 0 : p.stride * 3.0 * m_scale;
        const int width = m_look.body == Body::Bulky ? 3 : 2;
        for (int side = -1; side <= 1; side += 2) {
            V foot = feet + Ground(m_f) * (step * side) + m_right * (1.4 * side);
            V knee = hipP + (foot - hipP) * 0.5 + Ground(m_f) * 1.0;
            if (p.kneel > 0 && side == 1) {
                // One knee down on the ground, the foot behind.
                knee = feet + Ground(m_f) * 2.5 + m_right * 1.4 + V{0, -1};
                foot = feet - Ground(m_f) * 2.5 + m_right * 1.4;
            }
            const int legRamp = m_look.legs;
            const int level = side == 1 ? 6 : 8;
            c.ThickLine(R(hipP.x + m_right.x * side * 1.4), R(hipP.y), R(knee.x), R(knee.y), width, Shade(legRamp, level));
            c.ThickLine(R(knee.x), R(knee.y), R(foot.x), R(foot.y), width, Shade(legRamp, level - 1));
            const int boot = m_look.tribe == 5 ? kBrown : (m_look.body == Body::Cyborg ? kSteel : kGrey);
            c.Put(R(foot.x), R(foot.y), Shade(boot, 3));
            c.Put(R(foot.x + m_f.x), R(foot.y), Shade(boot, 3));
        }
    }

    void DrawTorso(Canvas& c, V hipP, V shoulderP) const
    {
        const bool sideways = std::fabs(m_f.x) > 0.9;
        double half = (m_look.body == Body::Bulky ? 3.5 : m_look.female ? 2.5 : 3.0) * m_scale;
        if (sideways) half -= 1.0;
        const int top = R(shoulderP.y), bottom = R(hipP.y);
        for (int y = top; y <= bottom; ++y) {
            const double t = bottom > top ? double(y - top) / (bottom - top) : 0;
            double w = half;
            if (m_look.female) w = half - (t > 0.3 && t < 0.8 ? 0.6 : 0) + (t >= 0.8 ? 0.5 : 0);
            if (m_look.body == Body::Robe) w = half + t * 1.0;
            const int x0 = R(shoulderP.x - w), x1 = R(shoulderP.x + w);
            for (int x = x0; x <= x1; ++x) {
                // Grey garments are leather and suits: dark.
                const int level = (m_look.top == kGrey ? 5 : 9) - (x - x0) * 4 / std::max(1, x1 - x0) + (y == top ? 2 : 0);
                c.Put(x, y, Shade(m_look.top, level));
            }
        }
        // Tribe details and the owner's colour.
        const int cx = R(shoulderP.x), mid = (top + bottom) / 2;
        const bool front = m_f.y > 0.1 || sideways;
        switch (m_look.mark) {
        case Mark::Chest:
            // A coloured shirt: across the shoulders and down the chest.
            c.Line(R(shoulderP.x - half), top, R(shoulderP.x + half), top, Shade(kMagenta, 9));
            c.Rect(cx - 1, top + 1, cx + 1, mid + 1, Shade(kMagenta, 8));
            break;
        case Mark::Vest:
            // A coloured shirt under an open leather vest.
            if (front) c.Rect(cx - 1, top + 1, cx + (sideways ? 0 : 1), bottom - 1, Shade(kMagenta, 8));
            else c.Rect(cx - 1, top + 2, cx + 1, top + 4, Shade(kMagenta, 6));
            break;
        case Mark::Shoulders:
            c.Rect(R(shoulderP.x - half - 1), top, R(shoulderP.x - half + 1), top + 1, Shade(kMagenta, 8));
            c.Rect(R(shoulderP.x + half - 1), top, R(shoulderP.x + half + 1), top + 1, Shade(kMagenta, 8));
            c.Line(cx, top + 2, cx, bottom - 1, Shade(kSteel, 12));
            break;
        case Mark::Sash:
            c.Line(R(shoulderP.x - half), top + 1, R(shoulderP.x + half), bottom - 1, Shade(kMagenta, 8));
            c.Line(R(shoulderP.x - half), top + 2, R(shoulderP.x + half), bottom, Shade(kMagenta, 6));
            break;
        case Mark::Belt:
            c.Line(R(shoulderP.x - half), bottom - 1, R(shoulderP.x + half), bottom - 1, Shade(kMagenta, 8));
            break;
        case Mark::Loin:
            // Bare midriff, a leather top, a coloured loincloth.
            c.Rect(R(shoulderP.x - half), mid, R(shoulderP.x + half), bottom - 1, Shade(kFlesh, 9));
            c.Rect(R(shoulderP.x - half), bottom, R(shoulderP.x + half), bottom + 2, Shade(kMagenta, 8));
            break;
        case Mark::Cap:
            // Overall straps over a white vest; without a cap the owner's
            // colour is a neckerchief.
            if (m_look.head != Head::Cap)
                c.Rect(R(shoulderP.x - half), top, R(shoulderP.x + half), top + 1, Shade(kMagenta, 8));
            if (front) {
                c.Rect(R(shoulderP.x - half + 1), top, R(shoulderP.x + half - 1), top + 2, Shade(kGrey, 14));
                c.Put(R(shoulderP.x - half + 1), top, Shade(m_look.top, 5));
                c.Put(R(shoulderP.x + half - 1), top, Shade(m_look.top, 5));
            }
            break;
        }
        if (m_look.body == Body::Cyborg) {
            c.Put(cx, mid + 2, Shade(kCyan, 13));
            c.Line(R(shoulderP.x - half), bottom, R(shoulderP.x + half), bottom, Shade(kGrey, 4));
        }
        if (m_look.hero) {
            // Gold on the chest: a hero is seen at a glance.
            c.Put(cx, top + 1, Shade(kYellow, 13));
            c.Put(cx - 1, top + 2, Shade(kYellow, 11));
            c.Put(cx + 1, top + 2, Shade(kYellow, 11));
        }
    }

    void DrawHead(Canvas& c, V headP) const
    {
        const int hx = R(headP.x), hy = R(headP.y);
        const int r = m_look.hero ? 3 : 2;
        const bool faceVisible = m_f.y > -0.1;
        const bool back = m_f.y < -0.1;
        const int skinLevel = m_look.skin == kSteel ? 10 : 9;
        c.Disc(hx, hy, r, Shade(m_look.skin, skinLevel));
        const uint8_t hair = Shade(m_look.hair, 7), hairDark = Shade(m_look.hair, 4);
        const V fwd = Ground(m_f);
        switch (m_look.head) {
        case Head::Helmet:
            c.Disc(hx, hy - 1, r, Shade(m_look.hair, 9));
            if (faceVisible) c.Line(R(hx + fwd.x * 1.5 - 1), hy, R(hx + fwd.x * 1.5 + 1), hy, Shade(kCyan, 12));
            break;
        case Head::Visor:
            c.Disc(hx, hy - 1, r, Shade(m_look.hair, 8));
            if (faceVisible) c.Line(R(hx + fwd.x * 1.5 - 1), hy, R(hx + fwd.x * 1.5 + 1), hy, Shade(kCyan, 13));
            break;
        case Head::Bandana:
            c.Line(hx - r, hy - 1, hx + r, hy - 1, Shade(kRed, 8));
            c.Line(hx - r + 1, hy - 2, hx + r - 1, hy - 2, Shade(kRed, 9));
            if (!m_look.female && faceVisible) c.Line(hx - 1, hy + r, hx + 1, hy + r, Shade(kBrown, 5));   // beard
            break;
        case Head::Bald:
            c.Put(hx - 1, hy - 1, Shade(m_look.skin, 13));
            break;
        case Head::Hood: {
            c.Disc(hx, hy, r + 1, Shade(m_look.top, 3));
            if (faceVisible) {
                c.Disc(R(hx + fwd.x), hy + 1, 1, Shade(kGrey, 14));   // a skull in the hood
                c.Put(R(hx + fwd.x), hy + 1, Shade(kGrey, 2));
            }
            break;
        }
        case Head::Cap:
            c.Line(hx - r, hy - 1, hx + r, hy - 1, m_look.mark == Mark::Cap ? Shade(kMagenta, 8) : hair);
            c.Line(hx - r + 1, hy - 2, hx + r - 1, hy - 2, m_look.mark == Mark::Cap ? Shade(kMagenta, 9) : hair);
            c.Line(R(hx + fwd.x * 3), hy - 1, R(hx + fwd.x * 2), hy - 1, m_look.mark == Mark::Cap ? Shade(kMagenta, 6) : hairDark);
            break;
        case Head::LongHair:
        case Head::Crown:
            c.Line(hx - r, hy - 1, hx + r, hy - 1, hair);
            c.Line(hx - r + 1, hy - 2, hx + r - 1, hy - 2, hair);
            if (back) c.Disc(hx, hy, r, hair);
            if (m_look.head == Head::Crown) {
                c.Line(hx - 2, hy - 3, hx + 2, hy - 3, Shade(kYellow, 12));
                c.Put(hx - 2, hy - 4, Shade(kYellow, 13));
                c.Put(hx, hy - 4, Shade(kYellow, 14));
                c.Put(hx + 2, hy - 4, Shade(kYellow, 13));
            }
            break;
        case Head::Bun:
            c.Line(hx - r, hy - 1, hx + r, hy - 1, hair);
            c.Disc(R(hx - fwd.x * 2), hy - 2, 1, hair);
            break;
        case Head::Mohawk:
            c.Line(R(hx - fwd.x * 2), hy - r - 1, R(hx + fwd.x * 2), hy - r - 1, Shade(kRed, 9));
            c.Line(R(hx - fwd.x * 1), hy - r - 2, R(hx + fwd.x * 1), hy - r - 2, Shade(kRed, 11));
            break;
        case Head::Hat:
            c.Line(hx - r - 1, hy - 1, hx + r + 1, hy - 1, Shade(kGrey, 3));
            c.Rect(hx - r + 1, hy - 3, hx + r - 1, hy - 2, Shade(kGrey, 4));
            break;
        case Head::Short:
            c.Line(hx - r + 1, hy - r, hx + r - 1, hy - r, hair);
            if (back) c.Disc(hx, hy, r - 1, hair);
            break;
        }
        if (m_look.body == Body::Cyborg && faceVisible) c.Put(R(hx + fwd.x * 1.5), hy, Shade(kRed, 14));   // the red eye
        else if (faceVisible && m_look.head != Head::Hood && m_look.head != Head::Helmet && m_look.head != Head::Visor)
            c.Put(R(hx + fwd.x * 1.5), hy, Shade(kGrey, 2));
    }

    // The weapon from the chest along the facing (ground plane), with the
    // arms that hold it.
    void DrawArmsAndGun(Canvas& c, V shoulderP, const Pose& p) const
    {
        const V fwd = Ground(m_f);
        const uint8_t sleeve = m_look.tribe == 5 ? Shade(kFlesh, 9) : Shade(m_look.top, 7);
        const V grip = shoulderP + V{0, 2.5} + fwd * (1.5 - p.recoil) + m_right * 1.0;
        const V shR = shoulderP + m_right * 2.5, shL = shoulderP - m_right * 2.5;
        // Throwing: the off arm swings a grenade over the shoulder.
        if (p.throwArm >= 0) {
            static const double kArc[5] = {-0.8, -0.3, 0.4, 1.0, 0.5};
            const double a = kArc[p.throwArm];
            const V hand = shL + V{0, -4.0 + 2.0 * std::fabs(a)} + fwd * (a * 4.0);
            c.Line(R(shL.x), R(shL.y), R(hand.x), R(hand.y), sleeve);
            if (p.throwArm < 3) c.Put(R(hand.x), R(hand.y) - 1, Shade(kOlive, 6));
        }
        const Gun g = m_look.gun;
        auto barrel = [&](V from, double len, int width, int ramp, int level) {
            const V to = from + fwd * len;
            c.ThickLine(R(from.x), R(from.y), R(to.x), R(to.y), width, Shade(ramp, level));
            return to;
        };
        V tip = grip;
        switch (g) {
        case Gun::None:
            return;
        case Gun::Pistol:
        case Gun::Laser:
            tip = barrel(grip, 3, 1, g == Gun::Laser ? kSteel : kGrey, g == Gun::Laser ? 11 : 5);
            if (g == Gun::Laser) c.Put(R(tip.x), R(tip.y), Shade(kCyan, 12));
            break;
        case Gun::DualPistol:
        case Gun::DualSmg:
            tip = barrel(grip, g == Gun::DualSmg ? 4 : 3, 1, kGrey, 4);
            barrel(grip - m_right * 2.0, g == Gun::DualSmg ? 4 : 3, 1, kGrey, 4);
            break;
        case Gun::Rifle:
        case Gun::Shotgun:
        case Gun::Smg:
        case Gun::AutoGun:
            barrel(grip - fwd * 2.0, 2, 2, kBrown, 5);
            tip = barrel(grip, g == Gun::Smg ? 4 : 6, 1, kGrey, g == Gun::AutoGun ? 8 : 4);
            break;
        case Gun::TwoShotguns:
            tip = barrel(grip, 6, 1, kGrey, 4);
            barrel(grip - m_right * 2.5, 6, 1, kGrey, 5);
            break;
        case Gun::LaserRifle:
        case Gun::Stun:
            tip = barrel(grip - fwd * 1.0, 7, 2, kSteel, 10);
            c.Put(R(tip.x), R(tip.y), Shade(g == Gun::Stun ? kYellow : kCyan, 13));
            break;
        case Gun::Bazooka:
        case Gun::Missile:
        case Gun::Launcher: {
            // On the shoulder.
            const V from = shoulderP + m_right * 1.5 - fwd * 3.0 + V{0, 0.5};
            tip = barrel(from, g == Gun::Launcher ? 7 : 9, 2, g == Gun::Bazooka ? kOlive : kSteel, 6);
            break;
        }
        case Gun::Flamer:
        case Gun::Sprayer:
        case Gun::DualFlamer: {
            const V tank = shoulderP - fwd * 2.5 + V{0, 2};
            c.Disc(R(tank.x), R(tank.y), 1, Shade(kRed, 7));
            tip = barrel(grip, 5, 1, kGrey, 6);
            if (g == Gun::DualFlamer) barrel(grip - m_right * 2.0, 5, 1, kGrey, 6);
            c.Put(R(tip.x), R(tip.y), Shade(kOrange, 10));
            break;
        }
        case Gun::Cannon:
            tip = barrel(grip - fwd * 1.0, 7, 3, kGreen, 7);
            c.Put(R(tip.x), R(tip.y), Shade(kGreen, 14));
            break;
        case Gun::Minis:
            tip = barrel(grip, 6, 2, kGrey, 7);
            barrel(grip - m_right * 3.0, 6, 2, kGrey, 7);
            break;
        case Gun::ArmGun:
            tip = barrel(shR + V{0, 2}, 6, 2, kGrey, 8);
            break;
        case Gun::Guitar: {
            const V body = grip - fwd * 1.0 + V{0, 1};
            c.Disc(R(body.x), R(body.y), 2, Shade(kRed, 8));
            tip = barrel(body, 7, 1, kBrown, 4);
            break;
        }
        case Gun::Briefcase: {
            const V hand = shR + V{0, 5};
            c.Rect(R(hand.x) - 1, R(hand.y), R(hand.x) + 2, R(hand.y) + 2, Shade(kBrown, 4));
            c.Line(R(shR.x), R(shR.y), R(hand.x), R(hand.y), sleeve);
            tip = hand;
            break;
        }
        case Gun::Sword:
        case Gun::Staff:
        case Gun::Saw:
        case Gun::Chainsaw: {
            // Melee: the blade swings through the facing.
            const double a = std::atan2(fwd.y, fwd.x) + p.swing * 1.2;
            const V dir{std::cos(a), std::sin(a) * 0.8};
            const V from = grip;
            const int len = g == Gun::Staff ? 9 : g == Gun::Sword ? 7 : 6;
            const int ramp = g == Gun::Sword ? (m_look.body == Body::Cyborg ? kCyan : kSteel) : g == Gun::Staff ? kBrown : kOrange;
            const V to = from + dir * len;
            c.ThickLine(R(from.x), R(from.y), R(to.x), R(to.y), g == Gun::Saw || g == Gun::Chainsaw ? 2 : 1,
                        Shade(ramp, g == Gun::Sword ? 13 : 8));
            if (g == Gun::Staff) c.Disc(R(to.x), R(to.y), 1, Shade(kCyan, 13));
            tip = to;
            break;
        }
        case Gun::Bow:
        case Gun::Crossbow: {
            const V mid = grip + fwd * (g == Gun::Crossbow ? 3.0 : 1.5);
            const V a = mid + m_right * 3.0 - fwd * (g == Gun::Bow ? 1.0 : 0.0);
            const V b = mid - m_right * 3.0 - fwd * (g == Gun::Bow ? 1.0 : 0.0);
            c.Line(R(a.x), R(a.y), R(mid.x + fwd.x), R(mid.y + fwd.y), Shade(kBrown, 5));
            c.Line(R(b.x), R(b.y), R(mid.x + fwd.x), R(mid.y + fwd.y), Shade(kBrown, 5));
            c.Line(R(a.x), R(a.y), R(b.x), R(b.y), Shade(kGrey, 12));
            if (g == Gun::Crossbow) barrel(grip - fwd * 1.0, 4, 1, kBrown, 4);
            tip = mid + fwd;
            break;
        }
        }
        if (g != Gun::ArmGun && g != Gun::Briefcase) {
            c.Line(R(shR.x), R(shR.y), R(grip.x), R(grip.y), sleeve);
            if (p.throwArm < 0) c.Line(R(shL.x), R(shL.y), R(grip.x + fwd.x * 2), R(grip.y + fwd.y * 2), sleeve);
        }
        if (p.flash > 0) {
            const V f = tip + fwd * 1.0;
            const bool energy = g == Gun::Laser || g == Gun::LaserRifle || g == Gun::Stun || g == Gun::Cannon ||
                                g == Gun::Staff;
            const int ramp = energy ? (g == Gun::Cannon ? kGreen : kCyan) : (g == Gun::Flamer || g == Gun::DualFlamer || g == Gun::Sprayer ? kOrange : kYellow);
            c.Disc(R(f.x), R(f.y), p.flash - 1, Shade(ramp, 12));
            c.Put(R(f.x), R(f.y), Shade(ramp, 15));
        }
    }

    void DrawPig(Canvas& c, const Pose& p) const
    {
        const V fwd = Ground(m_f);
        const V centre{double(kFootX), double(kFootY - 4)};
        // Four legs.
        for (int i = 0; i < 4; ++i) {
            const double along = (i < 2 ? 3.5 : -3.5) + (i % 2 ? 1 : -1) * p.stride * 1.5;
            const double side = (i % 2 ? 2.0 : -2.0);
            const V top = centre + fwd * along + m_right * side;
            c.Line(R(top.x), R(top.y), R(top.x), R(top.y) + 4, Shade(kFlesh, 6));
        }
        // Body: an ellipse along the facing.
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -8; dx <= 8; ++dx) {
                const V q{double(dx), double(dy)};
                const double a = q.x * m_f.x + q.y / 0.6 * m_f.y;      // along
                const double b = q.x * m_right.x + q.y / 0.6 * m_right.y;   // across
                if ((a * a) / 42.0 + (b * b) / 14.0 <= 1.0)
                    c.Put(R(centre.x) + dx, R(centre.y) + dy, Shade(kFlesh, b < 0 ? 12 : 10));
            }
        // Snout, ear, the magenta saddle cloth and the bomb with its fuse.
        const V snout = centre + fwd * 6.5;
        c.Put(R(snout.x), R(snout.y), Shade(kRed, 12));
        c.Put(R(snout.x + m_right.x), R(snout.y + m_right.y), Shade(kRed, 12));
        c.Rect(R(centre.x) - 2, R(centre.y) - 1, R(centre.x) + 2, R(centre.y) + 1, Shade(kMagenta, 8));
        c.Disc(R(centre.x - fwd.x), R(centre.y) - 3, 2, Shade(kGrey, 4));
        c.Put(R(centre.x - fwd.x) + 1, R(centre.y) - 6, Shade(kOrange, 12 + (p.flash ? 3 : 0)));
        c.Put(R(centre.x - fwd.x), R(centre.y) - 5, Shade(kGrey, 10));
    }

    const Look& m_look;
    V m_f;
    V m_right{0, 0};
    double m_scale = 1;
};

// A dark rim around the figure so that it reads on any ground.
void Outline(Canvas& c)
{
    Canvas copy = c;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            if (copy.At(x, y) != kKey) continue;
            const bool edge = copy.At(x - 1, y) || copy.At(x + 1, y) || copy.At(x, y - 1) || copy.At(x, y + 1);
            if (edge && !(x == 0 && y == 0)) c.Put(x, y, Shade(kGrey, 0));
        }
}

// The figure turned by `angle` (radians, positive falls to the left) about
// its feet, nearest pixel.
Canvas Rotated(const Canvas& src, double angle)
{
    Canvas out(kW, kH);
    const double cs = std::cos(angle), sn = std::sin(angle);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double dx = x - kFootX, dy = y - kFootY;
            // Lying figures are seen from above: their length is squashed a little.
            const double sx = kFootX + cs * dx - sn * dy / (1.0 - 0.25 * std::fabs(sn));
            const double sy = kFootY + sn * dx + cs * dy;
            const uint8_t v = src.At(R(sx), R(sy));
            if (v) out.Put(x, y, v);
        }
    return out;
}

Canvas MakeFrame(const Look& look, int dir, int frame)
{
    Canvas c(kW, kH);
    Figure fig(look, dir);
    Pose p;
    if (frame <= 7) {
        p.stride = std::sin(2 * kPi * frame / 8.0);
        p.bob = std::fabs(p.stride) > 0.9 ? 1 : 0;
        p.hover = frame * kPi / 4;
        fig.Draw(c, p);
    } else if (frame <= 12) {
        const int k = frame - 9;   // -1 stands
        const bool melee = look.gun == Gun::Sword || look.gun == Gun::Staff || look.gun == Gun::Saw ||
                           look.gun == Gun::Chainsaw || look.gun == Gun::None;
        if (k >= 0) {
            if (melee) {
                static const double kSwing[4] = {-1.0, -0.3, 0.5, 1.0};
                p.swing = kSwing[k];
                if (look.gun == Gun::None) p.flash = k == 1 ? 2 : 0;
            } else {
                p.recoil = k < 2 ? 1 : 0;
                p.flash = k == 0 ? 3 : k == 1 ? 2 : 0;
            }
        }
        fig.Draw(c, p);
    } else if (frame <= 17) {
        p.throwArm = frame - 13;
        fig.Draw(c, p);
    } else if (frame <= 20) {
        p.kneel = frame == 18 ? 2 : 3;
        fig.Draw(c, p);
    } else {
        // Dying: hit, then falling backwards, then lying in a growing pool.
        const int k = frame - 21;   // 0..9 (9 = the corpse)
        Canvas upright(kW, kH);
        p.recoil = k == 0 ? 1 : 0;
        p.bob = k == 0 ? 1 : 0;
        fig.Draw(upright, p);
        const double fall = std::min(1.0, k / 5.0) * kPi / 2;
        const double sign = Facing(dir).x > 0.3 ? -1 : 1;   // away from the facing; sideways when facing north or south
        if (k >= 4) {
            const int pool = std::min(k - 3, 4);
            for (int y = -pool; y <= pool; ++y)
                for (int x = -2 * pool - 1; x <= 2 * pool + 1; ++x)
                    if (x * x + 4 * y * y <= (2 * pool + 1) * (2 * pool + 1) * 2 / 3)
                        c.Put(kFootX + R(sign * -8) + x, kFootY - 1 + y, Shade(kRed, k == 9 ? 3 : 4));
        }
        c.Blit(Rotated(upright, sign * fall), 0, 0);
    }
    Outline(c);
    c.Put(0, 0, kKey);
    return c;
}

// Three times the size, for looking at.
Canvas Enlarged(const Canvas& src)
{
    Canvas c(src.width() * 3, src.height() * 3);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) c.Put(x, y, src.At(x / 3, y / 3));
    return c;
}

}  // namespace

std::vector<std::string> WarriorArtFileNames()
{
    std::vector<std::string> names;
    for (const Look& l : Looks()) names.push_back(l.file);
    return names;
}

std::vector<Canvas> WarriorTurnViews(const std::string& file, int count)
{
    auto lower = [](std::string t) {
        for (char& ch : t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return t;
    };
    auto stem = [&](const std::string& t) {
        const std::string l = lower(t);
        return l.substr(0, l.find('.'));
    };
    std::vector<Canvas> views;
    for (const Look& look : Looks()) {
        if (stem(look.file) != stem(file)) continue;
        for (int i = 0; i < count; ++i) {
            // Eight headings: the five stored ones, then the west half
            // mirrored from south-east, east and north-east.
            const int heading = i * 8 / count;
            const int dir = heading <= 4 ? heading : 8 - heading;
            Canvas frame = MakeFrame(look, dir, i % 8);
            if (heading > 4) {
                Canvas mirrored(kW, kH);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) mirrored.Put(kW - 1 - x, y, frame.At(x, y));
                frame = mirrored;
            }
            views.push_back(std::move(frame));
        }
        break;
    }
    return views;
}

bool WriteWarriorArt(const std::string& dataDir, const std::string& sheetDir)
{
    const std::string dir = dataDir + "/Units/Art";
    if (!MakeDataFolder(dir)) return false;
    std::error_code ec;
    bool ok = true;
    // One sheet per tribe, two rows a kind at three times the size: east
    // frames of every action, then the standing pose in the five stored
    // directions.
    std::vector<std::vector<Canvas>> sheets(7);
    for (const Look& look : Looks()) {
        std::vector<Canvas> frames;
        for (int d = 0; d < kDirections; ++d)
            for (int f = 0; f < kFrames; ++f) frames.push_back(MakeFrame(look, d, f));
        ok = WriteFlcFile(dir + "/" + look.file, frames, kFrameMs) && ok;
        if (sheetDir.empty()) continue;
        std::vector<Canvas>& sheet = sheets[static_cast<size_t>(look.tribe)];
        for (int f : {0, 2, 4, 6, 8, 9, 10, 14, 15, 19, 21, 23, 25, 27, 30})
            sheet.push_back(Enlarged(OnGround(frames[static_cast<size_t>(2 * kFrames + f)])));
        for (int d = 0; d < kDirections; ++d) sheet.push_back(Enlarged(OnGround(frames[static_cast<size_t>(d * kFrames + 8)])));
    }
    if (!sheetDir.empty()) {
        std::filesystem::create_directories(sheetDir, ec);
        static const char* const kTribeNames[7] = {"civilians", "enforcer", "biker", "death-cult", "cyborg", "amazon", "trailer-trash"};
        for (size_t t = 0; t < sheets.size(); ++t) {
            std::vector<SheetItem> items;
            for (const Canvas& c : sheets[t]) items.push_back({&c, &GamePalette()});
            if (!items.empty()) WriteContactSheet(sheetDir + "/warriors-" + kTribeNames[t] + ".png", items, 10);
        }
    }
    return ok;
}

}  // namespace datagen
