#include "families/warrior/kinds_cyborg_amazon_cult_civilian.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "families/warrior/kind_table.h"
#include "families/warrior/warrior_kind.h"
#include "units/warrior.h"

namespace {

// How a kind's weapon differs from the plain fire routine.
enum Special : int {
    Plain,
    CyborgSword,    // melee from the power pack, explodes on death
    CyborgCannon,   // shoots from the power pack, explodes on death
    CyborgGun,      // magazine, explodes on death
    Lieutenant,     // two bullets, the second re-aimed; explodes on death
    AmazonSword,    // melee, one of two sounds
    Melee,          // melee, never runs out
    Chainsaw,       // melee that still asks for shots left
    Queen,          // the damage is the hit's, owned by nobody
    Bow,            // arrows start 200 + Random(100) ms late
    CultFlamer,
    Gasser,         // sprays start 100 + Random(100) ms late; a gas cloud on death
    HellSender,     // two missiles
    Luther,
    Valeria,
    Curtis,
    Umma,           // one missile
    Lobbyist,
};

// Placeholders in the effect lists for what each shot fills in: the
// warrior's id, the range limit, the hit's id, the colours and the values
// chosen per shot.
constexpr int U = 0, R = 0, H = 0, C = 0, D = 0, F = 0, G = 0, V = 0;

// clang-format off
constexpr KindRow kTribeKinds[] = {
    // ---- Cyborg
    {"CModCyborgSword", 339, "CWFSWORD.FLC", 4, false, true, 0,
     50, 130, 80, 2000, 30, 5, 32, 1000, {35, 35, 30, 30}, 2000, -1, 0, false, CyborgSword, 5,
     {0, 0, 0, U, 2048, 0, 118, 0, 0, 0, 2, 0, 50, 200, 0, 0, 15, 0},
     {},
     {0, 0, 0}, {0, 0, 0}},
    {"CModCyborgArmGun", 340, "CWMSPY.FLC", 4, false, false, 0,
     50, 130, 80, 2000, 26, 5, 288, 600, {30, 30, 25, 30}, 2500, 50, 2, true, CyborgGun, 0,
     {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1100, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 64, C, C, 3, 1, 400, 5000, 100, 8, 5, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    {"CModCyborgAutoGun", 341, "CWMAGUN.FLC", 4, false, false, 0,
     50, 130, 90, 2000, 26, 5, 288, 1500, {30, 30, 25, 30}, 3000, 40, 6, true, CyborgGun, 0,
     {5, 2, 0, U, 0, 0, -1, 0, 0, 0, 16, 0, 2000, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 46, C, C, 4, 2, 440, 5000, 100, 8, 18, 0, 0, 0, -1},
     {250, 250, 180}, {180, 120, 0}},
    {"CModCyborgCannon", 342, "CWMCANON.FLC", 4, false, false, 0,
     50, 130, 90, 2000, 26, 6, 384, 2000, {30, 30, 25, 30}, 3500, -1, 0, true, CyborgCannon, 100,
     {5, 10, 0, U, 16, 12, 22, 0, 0, 0, 15, 0, 2000, 6000, 0, 0, 10, 0},
     {24, R, 3, 0, H, U, 0, 0, 79, C, C, 16, 1, 500, 6000, 0, 8, 0, 10, 0, 0, -1},
     {180, 255, 128}, {60, 128, 0}},
    {"CModCyborgDualMinis", 343, "CWMHERO.FLC", 4, true, false, 0,
     110, 160, 100, 5000, 30, 7, 288, 500, {65, 60, 55, 65}, -12000, 50, 4, true, Lieutenant, 0,
     {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C, C, 2, 2, 450, 5000, D, 6, 5, 0, 0, 0, -1},
     {250, 250, 0}, {255, 200, 0}},
    // ---- Amazon
    {"CModAmazonCrossbow", 327, "AWCROSS.FLC", 5, false, true, 0,
     36, 100, 70, 1000, 28, 6, 384, 2500, {20, 15, 0, 0}, 1500, 20, 4, true, Plain, 0,
     {5, 8, 0, U, 0, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {16, R, 5, 57, H, U, 0, 0, 114, 0, 0, 0, 10, 270, 5000, 0, 10, 12, 0, 0, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModAmazonSword", 328, "AWSWORD.FLC", 5, false, true, 0,
     36, 100, 70, 1000, 28, 5, 32, 1000, {20, 15, 0, 0}, 1250, -1, 0, false, AmazonSword, 0,
     {0, 0, 0, U, 2048, 0, 81, 0, 0, 0, 2, 0, 50, 500, 15, 0, 0, 0},
     {},
     {0, 0, 0}, {0, 0, 0}},
    {"CModAmazonArrow", 329, "AWARROW.FLC", 5, false, true, 0,
     36, 100, 70, 1000, 28, 6, 352, 2000, {20, 15, 0, 0}, 2000, 25, 5, true, Bow, 0,
     {5, 14, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 1500, 8000, 0, 0, 1, 0},
     {24, R, 5, 58, H, U, 2, 0, 114, 0, 0, 0, 10, 260, 8000, F, 10, 0, 0, 9, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModAmazonStaff", 330, "AWSTAFF.FLC", 5, false, true, 0,
     36, 100, 70, 1000, 28, 5, 192, 3000, {20, 15, 0, 0}, 2500, 30, 10, true, Plain, 0,
     {5, 8, 0, U, 16, 12, -1, 0, 0, 0, 15, 0, 2000, 6000, 0, 0, 20, 0},
     {16, R, 4, 0, H, U, 0, 0, 119, C, C, 3, 1, 300, 6000, 200, 12, 0, 0, 10, 0, -1},
     {0, 200, 255}, {0, 100, 120}},
    {"CModAmazonHero", 331, "AWHERO.FLC", 5, true, true, 0,
     100, 120, 70, 1000, 30, 7, 384, 2000, {60, 60, 50, 50}, -10000, 30, 12, true, Queen, 0,
     {5, 21, 0, 0, 16, 0, 29, 0, 0, 0, 31, 0, 1500, 12000, 0, 10, 15, 0},
     {24, R, 5, 58, H, U, 10, 0, 101, 0, 0, 0, 12, 270, 12000, 250, 10, 0, 0, 0, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    // ---- Death Cult
    {"CModDeathCPowerSaw", 332, "DWUSAW.FLC", 3, false, false, 0,
     28, 100, 70, 1000, 26, 5, 32, 1000, {20, 10, 30, 100}, 1000, -1, 0, false, Melee, 0,
     {0, 0, 0, U, 2048, 0, 111, 0, 0, 0, 2, 0, 50, 200, 18, 0, 0, 0},
     {},
     {0, 0, 0}, {0, 0, 0}},
    {"CModDeathCMGun", 333, "DWUMGUN.FLC", 3, false, false, 0,
     28, 100, 70, 1000, 24, 5, 288, 600, {10, 10, 30, 100}, 1250, 50, 2, true, Plain, 0,
     {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 58, C, C, 3, 1, 400, 5000, 100, 6, 4, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    {"CModDeathCFlamer", 334, "DWUFLAME.FLC", 3, false, false, 0,
     28, 100, 75, 1000, 22, 5, 160, 2500, {10, 10, 30, 100}, 2200, 18, 7, true, CultFlamer, 0,
     {5, 15, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 3000, 6000, 0, 0, 2, 0},
     {48, R, 7, 35, H, U, 0, 8, 70, 0, 0, 10, 4, 250, 6000, F, 8, 0, 0, 20, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModDeathCGasser", 337, "DWUFLAME.FLC", 3, false, false, 0,
     28, 100, 75, 1000, 22, 5, 160, 3000, {10, 10, 30, 100}, 3000, 25, 10, true, Gasser, 0,
     {5, 26, 0, U, 32, 12, -1, 0, 0, 0, 31, 0, 5000, 8000, 0, 0, 0, 3},
     {48, R, 7, 65, H, U, 0, 12, 73, 0, 0, 8, 5, 250, 8000, G, 8, 0, 0, 0, 20, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModDeathCAutoGun", 335, "DWUAGUN.FLC", 3, false, false, 0,
     28, 100, 80, 1000, 22, 6, 288, 1500, {10, 10, 30, 100}, 2500, 40, 6, true, Plain, 0,
     {5, 2, 0, U, 0, 0, -1, 0, 0, 0, 16, 0, 2000, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 46, C, C, 3, 2, 440, 5000, 100, 8, 18, 0, 0, 0, -1},
     {250, 250, 180}, {180, 120, 0}},
    {"CModDeathCMissile", 336, "DWUMISSI.FLC", 3, false, false, 0,
     28, 100, 80, 1000, 22, 6, 448, 5000, {10, 10, 30, 100}, 2500, 4, 200, true, HellSender, 0,
     {5, 20, 0, U, 16, 0, 34, 0, 0, 0, 15, 0, 2100, 8000, 0, 10, 0, 0},
     {60, R, 6, 29, H, U, 0, 0, 91, 0, 0, 6, 10, 300, 8000, D, V, 20, 10, 0, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModDeathCHero", 338, "DWUHERO.FLC", 3, true, false, 0,
     100, 120, 70, 5000, 26, 7, 192, 1500, {65, 60, 60, 100}, -10000, 30, 10, true, Plain, 0,
     {5, 21, 0, U, 2064, 0, 20, 0, 0, 0, 31, 0, 2100, 10000, 15, 15, 0, 0},
     {24, R, 5, 38, H, U, 130, 0, 56, 0, 0, 0, 5, 200, 10000, 200, 8, 0, 0, 0, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
};

constexpr KindRow kCivilianKinds[] = {
    {"CModCivilianShotgunner", 300, "GWMSGUN.flc", 0, false, false, 0,
     25, 110, 80, 500, 24, 5, 224, 1500, {0, 0, 0, 0}, -750, 24, 4, true, Plain, 0,
     {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 4, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 41, C, C, 3, 1, 400, 5000, 100, 6, 9, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    {"CModCivilianHandgun", 301, "GWFHGUN.flc", 0, false, true, 0,
     22, 80, 60, 500, 26, 5, 224, 1000, {0, 0, 0, 0}, -650, 20, 2, true, Plain, 0,
     {5, 0, 0, U, 0, 0, -1, 0, 0, 0, 8, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 53, C, C, 3, 1, 450, 5000, 250, 10, 5, 0, 0, 0, -1},
     {255, 255, 0}, {255, 0, 0}},
    {"CModCivilianMachinegun", 302, "GWFMGUN.flc", 0, false, true, 0,
     22, 80, 60, 500, 26, 5, 288, 600, {0, 0, 0, 0}, -850, 50, 2, true, Plain, 0,
     {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C, C, 3, 1, 400, 5000, 100, 6, 4, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    {"CModCivilianChainsaw", 303, "GWMCHAIN.flc", 0, false, false, 0,
     25, 110, 80, 500, 24, 5, 32, 1000, {0, 0, 0, 0}, -500, -1, 0, false, Chainsaw, 0,
     {0, 0, 0, U, 2048, 0, 108, 0, 0, 0, 2, 0, 50, 500, 12, 0, 0, 0},
     {},
     {0, 0, 0}, {0, 0, 0}},
    // The Lobbyist's reload cost is worked out from his magazine.
    {"CModCivilianLobbyist", 304, "GWMBRIBE.flc", 0, false, false, 0,
     25, 110, 80, 500, 24, 5, 32, 1000, {0, 0, 0, 0}, -1500, 2, 0, false, Lobbyist, 0,
     {},
     {},
     {0, 0, 0}, {0, 0, 0}},
    {"CModCivilianHero1", 305, "GWMHERO1.FLC", 0, true, false, 0,
     100, 150, 95, 2500, 26, 7, 288, 750, {50, 50, 40, 40}, -10000, 50, 6, true, Luther, 0,
     {5, 0, 0, U, 64, 0, -1, 0, 0, 2, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 66, C, C, 3, 1, 400, 5000, D, 6, 5, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
    {"CModCivilianHero2", 306, "GWFHERO2.FLC", 0, true, true, 0,
     100, 140, 95, 2500, 26, 7, 160, 2500, {50, 50, 40, 40}, -15000, 20, 15, true, Valeria, 0,
     {5, 15, 0, U, 2080, 8, -1, 0, 0, 0, 15, 0, 3000, 6000, 0, 0, 2, 0},
     {48, R, 7, 35, H, U, 0, 8, 70, 0, 0, 10, 4, 250, 6000, D, 8, 0, 0, 25, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModCivilianHero3", 307, "GWMHERO3.FLC", 0, true, false, 0,
     100, 150, 95, 2500, 26, 7, 224, 1000, {50, 50, 40, 40}, -7500, 30, 4, true, Curtis, 0,
     {5, 0, 0, U, 0, 0, -1, 0, 0, 0, 8, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 1, 0, H, U, 0, 0, 39, C, C, 3, 1, 450, 5000, D, 12, 7, 0, 0, 0, -1},
     {255, 255, 0}, {255, 0, 0}},
    {"CModCivilianHero4", 308, "GWMHERO4.FLC", 0, true, true, 0,
     100, 140, 95, 2500, 26, 7, 480, 2500, {50, 50, 40, 40}, -10000, 10, 100, true, Umma, 0,
     {5, 20, 0, U, 16, 0, 34, 0, 0, 0, 31, 0, 2100, 8000, 0, 25, 0, 0},
     {60, R, 6, 29, H, U, 10, 0, 91, 0, 0, 6, 10, 350, 8000, 200, V, 25, 10, 0, 0, -1},
     {0, 0, 0}, {0, 0, 0}},
    {"CModGenericCivilian", 309, "genman.flc", 0, false, false, 0,
     25, 120, 80, 500, 22, 5, 224, 1000, {0, 0, 0, 0}, -500, 24, 4, true, Plain, 0,
     {5, 8, 0, U, 16, 0, -1, 0, 0, 0, 15, 0, 1500, 5000, 0, 0, 0, 0},
     {24, R, 2, 0, H, U, 0, 0, 43, C, C, 3, 1, 400, 5000, 100, 6, 9, 0, 0, 0, -1},
     {250, 250, 0}, {200, 0, 0}},
};
// clang-format on

// A Cyborg body's explosion when it dies (owner 0, explosive 5), and the
// Lieutenant's, which differs in art and sound.
constexpr EffectLaunch kCyborgBlast = [] {
    EffectLaunch e;
    e.kind = 5, e.art = 3, e.flags = 2064, e.sound = 38, e.radius = 15, e.life = 2100, e.delay = 1000;
    e.damage[1] = 5;
    return e;
}();
constexpr EffectLaunch kLieutenantBlast = [] {
    EffectLaunch e = kCyborgBlast;
    e.art = 21, e.sound = 37;
    return e;
}();
// The gasser's cloud where it dies (owned by the dying warrior, toxin 3).
constexpr EffectLaunch kGasCloud = [] {
    EffectLaunch e;
    e.kind = 5, e.art = 26, e.flags = 32, e.drawMode = 12, e.sound = -1, e.radius = 15, e.life = 5000, e.delay = 1500;
    e.damage[3] = 3;
    return e;
}();

// Start delays of the random-delay shots: base + Random(spread) ms.
constexpr int kArrowDelayBase = 200, kArrowDelaySpread = 100;
constexpr int kSprayDelayBase = 100, kSprayDelaySpread = 100;
// The Amazon sword sounds 81 or 82.
constexpr int kSwordSoundSpread = 2;
// The Lieutenant's second bullet: an offset of Random(5) - 2 is drawn in
// x and in y.
constexpr int kJitterSpread = 5;
// The Lobbyist's reload cost: this much for the whole magazine.
constexpr int kBribeMagazineCost = 1000;

LobbyistBribe g_lobbyistBribe = nullptr;

// ---------------------------------------------------------------- kinds without ammunition

// Melee kinds and the Cyborg energy weapons take no ammunition; an energy
// kind's pack running dry only zeroes its shots left, it stays armed and
// is refused at the next Fire instead.
class NoAmmoKind : public WarriorKindBehaviour {
public:
    using WarriorKindBehaviour::WarriorKindBehaviour;
    int AddCount(CModule& m) const override
    {
        if (Traits().energy) m.count = Traits().magazine;
        return 0;
    }

protected:
    void SettlePower(CModule& m, CWarrior& w) const override { m.count = w.power > 0 ? Traits().magazine : 0; }
    // An energy kind's readiness: armed, power left, time passed; nothing
    // is disarmed when it is not.
    static bool Charged(const CModule& m, const CWarrior& w, int now)
    {
        return m.active && w.power > 0 && m.time < now;
    }
};

// Strikes the target cell: one effect there, no shot.  Shots left are
// never spent; the Cyborg sword pays its stroke from the power pack.
class MeleeKind : public NoAmmoKind {
public:
    MeleeKind(const WarriorKindTraits& traits, CAnimPix& art, int soundSpread, bool needsShots)
        : NoAmmoKind(traits, art), m_soundSpread(soundSpread), m_needsShots(needsShots)
    {
    }
    int Fire(CModule& m, CUnit& unit, int /*mode*/, int now) const override
    {
        CWarrior* w = AsWarrior(unit);
        if (!w) return 0;
        const bool ready = Traits().energy ? Charged(m, *w, now) : m.active && m.time < now;
        if (!ready || (m_needsShots && m.count == 0)) return 0;
        const MapPoint target = w->ResolvePoint(w->GetTarget().x, w->GetTarget().y);
        if (target.x == -1) return 0;
        EffectLaunch e = HitArgs(*w, target);
        if (m_soundSpread > 0) e.sound += GetModuleServices().Random(m_soundSpread);
        GetModuleServices().LaunchEffect(e);
        if (Traits().energy) {
            AfterShot(m, *w, now);
        } else {
            w->animation_counter = 1;
            SetAnimState8(*w);
            m.time = now + Traits().fireInterval;
        }
        return 1;
    }

private:
    int m_soundSpread;
    bool m_needsShots;
};

// The fusion cannon: the plain routine, ready only with power.
class EnergyGunKind : public NoAmmoKind {
public:
    using NoAmmoKind::NoAmmoKind;
    int Fire(CModule& m, CUnit& unit, int /*mode*/, int now) const override
    {
        CWarrior* w = AsWarrior(unit);
        if (!w || !Charged(m, *w, now)) return 0;
        const MapPoint target = w->ResolvePoint(w->GetTarget().x, w->GetTarget().y);
        if (target.x == -1) return 0;
        LaunchShot(*w, LaunchHit(*w, target));
        AfterShot(m, *w, now);
        return 1;
    }
};

// ---------------------------------------------------------------- two shots for one round

struct Volley {
    int delay[2];      // each shot's start delay
    int delaySpread;   // plus Random(spread), drawn after that shot's hit
    bool reaim;        // the second shot resolves the target again and draws an offset
    int accuracyAtWarrior, accuracyAtOther;   // 0: the row's accuracy
};

constexpr Volley kLieutenantVolley{{100, 300}, 0, true, 0, 0};
constexpr Volley kHellSenderVolley{{700, 200}, 0, false, 4, 10};
constexpr Volley kLutherVolley{{100, 300}, 0, false, 0, 0};
constexpr Volley kValeriaVolley{{100, 300}, 100, false, 0, 0};
constexpr Volley kCurtisVolley{{250, 450}, 0, false, 0, 0};
// Umma's single missile aims like this.
constexpr int kUmmaAccuracyAtWarrior = 6, kUmmaAccuracyAtOther = 11;

// Shot accuracy by what the target pair names.
int AccuracyFor(const CWarrior& w, int atWarrior, int atOther)
{
    return AimsAtNonWarriorUnit(w) ? atOther : atWarrior;
}

class VolleyKind : public WarriorKindBehaviour {
public:
    VolleyKind(const WarriorKindTraits& traits, CAnimPix& art, const Volley& volley)
        : WarriorKindBehaviour(traits, art), m_volley(volley)
    {
    }
    // Both shots from the firing point, each with its own hit; one round.
    int Fire(CModule& m, CUnit& unit, int /*mode*/, int now) const override
    {
        CWarrior* w = AsWarrior(unit);
        if (!w || !ReadyToFire(m, *w, now)) return 0;
        MapPoint target = w->ResolvePoint(w->GetTarget().x, w->GetTarget().y);
        if (target.x == -1) return 0;
        ModuleServices& services = GetModuleServices();
        const int range = RangeLimit(*w);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && m_volley.reaim) target = w->ResolvePoint(w->GetTarget().x, w->GetTarget().y);
            EffectLaunchEx e = ShotArgs(*w, LaunchHit(*w, target));
            e.range = range;
            if (pass == 1 && m_volley.reaim) {
                // The spread offset is drawn and the bullet still leaves
                // the muzzle: the draws keep every peer's sequence.
                services.Random(kJitterSpread);
                services.Random(kJitterSpread);
            }
            e.delay = m_volley.delay[pass];
            if (m_volley.delaySpread > 0) e.delay += services.Random(m_volley.delaySpread);
            if (m_volley.accuracyAtWarrior > 0)
                e.accuracy = AccuracyFor(*w, m_volley.accuracyAtWarrior, m_volley.accuracyAtOther);
            services.LaunchEffectEx(e);
        }
        AfterShot(m, *w, now);
        return 1;
    }

private:
    Volley m_volley;
};

// ---------------------------------------------------------------- single-shot variations

class UmmaKind : public WarriorKindBehaviour {
public:
    using WarriorKindBehaviour::WarriorKindBehaviour;

protected:
    int LaunchShot(CWarrior& w, int hitId) const override
    {
        EffectLaunchEx e = ShotArgs(w, hitId);
        e.accuracy = AccuracyFor(w, kUmmaAccuracyAtWarrior, kUmmaAccuracyAtOther);
        return GetModuleServices().LaunchEffectEx(e);
    }
};

// The seeker arrow carries no damage; its hit, owned by nobody, does.
class QueenKind : public WarriorKindBehaviour {
public:
    using WarriorKindBehaviour::WarriorKindBehaviour;

protected:
    int LaunchHit(CWarrior& w, MapPoint target) const override
    {
        EffectLaunch e = HitArgs(w, target);
        e.owner = 0;
        return GetModuleServices().LaunchEffect(e);
    }
};

class GasserKind : public RandomDelayKind {
public:
    GasserKind(const WarriorKindTraits& traits, CAnimPix& art)
        : RandomDelayKind(traits, art, kSprayDelayBase, kSprayDelaySpread)
    {
    }
    // Leaves a cloud of its gas where it dies.
    void OnDestroyed(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = AsWarrior(unit);
        if (!w) return;
        StartDying(m, *w, kShortDeathHoldMs);
        EffectLaunch e = kGasCloud;
        const MapPoint at = WarriorPlace(*w);
        e.sourceX = e.targetX = at.x;
        e.sourceY = e.targetY = at.y;
        e.owner = w->id;
        GetModuleServices().LaunchEffect(e);
        DeathCry(*w);
    }
};

class LobbyistKind : public WarriorKindBehaviour {
public:
    using WarriorKindBehaviour::WarriorKindBehaviour;
    int Fire(CModule& m, CUnit& unit, int /*mode*/, int now) const override
    {
        CWarrior* w = AsWarrior(unit);
        return w && g_lobbyistBribe ? g_lobbyistBribe(m, *w, now) : 0;
    }
    int GetReloadCost(const CModule&) const override { return kBribeMagazineCost / Traits().magazine; }
};

// Every Cyborg body explodes where it stands when it dies.
template <class Base>
class CyborgBody : public Base {
public:
    template <class... Args>
    CyborgBody(const EffectLaunch& blast, Args&&... args) : Base(std::forward<Args>(args)...), m_blast(blast)
    {
    }
    void OnDestroyed(CModule& m, CUnit& unit) const override
    {
        CWarrior* w = AsWarrior(unit);
        if (!w) return;
        Base::StartDying(m, *w, kShortDeathHoldMs);
        EffectLaunch e = m_blast;
        e.sourceX = e.targetX = w->pos.x;
        e.sourceY = e.targetY = w->pos.y;
        GetModuleServices().LaunchEffect(e);
        Base::DeathCry(*w);
    }

private:
    EffectLaunch m_blast;
};

// ---------------------------------------------------------------- binding

std::unique_ptr<WarriorKindBehaviour> MakeBehaviour(const KindRow& row, const WarriorKindTraits& traits, CAnimPix& art)
{
    switch (static_cast<Special>(row.special)) {
    case CyborgSword: return std::make_unique<CyborgBody<MeleeKind>>(kCyborgBlast, traits, art, 0, false);
    case CyborgCannon: return std::make_unique<CyborgBody<EnergyGunKind>>(kCyborgBlast, traits, art);
    case CyborgGun: return std::make_unique<CyborgBody<WarriorKindBehaviour>>(kCyborgBlast, traits, art);
    case Lieutenant: return std::make_unique<CyborgBody<VolleyKind>>(kLieutenantBlast, traits, art, kLieutenantVolley);
    case AmazonSword: return std::make_unique<MeleeKind>(traits, art, kSwordSoundSpread, false);
    case Melee: return std::make_unique<MeleeKind>(traits, art, 0, false);
    case Chainsaw: return std::make_unique<MeleeKind>(traits, art, 0, true);
    case Queen: return std::make_unique<QueenKind>(traits, art);
    case Bow: return std::make_unique<RandomDelayKind>(traits, art, kArrowDelayBase, kArrowDelaySpread);
    case CultFlamer: return std::make_unique<FlamerKind>(traits, art);
    case Gasser: return std::make_unique<GasserKind>(traits, art);
    case HellSender: return std::make_unique<VolleyKind>(traits, art, kHellSenderVolley);
    case Luther: return std::make_unique<VolleyKind>(traits, art, kLutherVolley);
    case Valeria: return std::make_unique<VolleyKind>(traits, art, kValeriaVolley);
    case Curtis: return std::make_unique<VolleyKind>(traits, art, kCurtisVolley);
    case Umma: return std::make_unique<UmmaKind>(traits, art);
    case Lobbyist: return std::make_unique<LobbyistKind>(traits, art);
    case Plain: break;
    }
    return std::make_unique<WarriorKindBehaviour>(traits, art);
}

std::unique_ptr<KindSlot[]> g_tribeKinds;
std::unique_ptr<KindSlot[]> g_civilianKinds;

}  // namespace

void RegisterCyborgAmazonCultKinds() { BindKindTable(kTribeKinds, g_tribeKinds, MakeBehaviour); }

void RegisterCivilianKinds() { BindKindTable(kCivilianKinds, g_civilianKinds, MakeBehaviour); }

void SetLobbyistBribe(LobbyistBribe bribe) { g_lobbyistBribe = bribe; }
