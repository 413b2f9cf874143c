// Shared set-up of the warrior tests: warrior kinds made for the tests and
// bound to kind classes, module services that record effects and sounds
// and read a unit's real weapon range, a clock shared by the units and the
// modules, and warriors put on the battlefield.
#pragma once

#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "effects/effect.h"
#include "engine/gamemath.h"
#include "engine/palette.h"
#include "modules/module_catalog.h"
#include "families/warrior/warrior_kind.h"
#include "shell/options.h"
#include "support/ascii_map.h"
#include "support/module_fakes.h"
#include "units/player.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/warrior.h"

// Whether two map points are the same point.
inline bool SamePoint(MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }

// Recording services whose weapon test is the unit's own (the warriors
// arm and disarm through their weapon range).
class WarriorServices : public FakeModuleServices {
public:
    bool UnitHasWeapon(const CUnit& unit) override { return unit.HasWeapon() != 0; }
};

// Type ids of the test kinds.
enum : int {
    kTestShotgun = 311,   // a magazine kind (the shotgun's effect values)
    kTestLaser = 317,     // an energy kind
    kTestHandgun = 310,   // a female kind
    kTestBikerHero = 315,
    kTestCivHero1 = 305,
    kTestCivHero2 = 306,
    kTestCivHero3 = 307,
    kTestCivHero4 = 308,
};

inline WarriorKindTraits ShotgunTraits()
{
    WarriorKindTraits s;
    s.className = "CModBikerShotgun";
    s.artName = "BWMSGUN.FLC";
    s.clan = 2;
    s.maxHealth = 40;
    s.capacity = 30;
    s.weight = 20;
    s.powerCapacity = 1000;
    s.speed = 28;
    s.viewRange = 6;
    s.range = 96;
    s.fireInterval = 1000;
    s.resist[0] = 10;
    s.resist[1] = 5;
    s.magazine = 24;
    s.reloadCost = 2;
    s.price = 150;
    // Hit: kind 5, art 8, follow 0, owner, flags 16, mode 0, sound -1,
    // colours 0, 0, length 0, radius 15, speed 0, life 1500, delay 5000.
    s.hit.kind = 5;
    s.hit.art = 8;
    s.hit.flags = 16;
    s.hit.sound = -1;
    s.hit.radius = 15;
    s.hit.life = 1500;
    s.hit.delay = 5000;
    // Shot: offset 24, kind 2, art 0, flags 0, mode 0, sound 41, length 3,
    // radius 1, speed 400, life 5000, delay 100, accuracy 6, impact 9.
    s.shot.offset = 24;
    s.shot.kind = 2;
    s.shot.sound = 41;
    s.shot.length = 3;
    s.shot.radius = 1;
    s.shot.speed = 400;
    s.shot.life = 5000;
    s.shot.delay = 100;
    s.shot.accuracy = 6;
    s.shot.damage[0] = 9;
    s.shot.heading = -1;
    s.headRgb[0] = 250, s.headRgb[1] = 250, s.headRgb[2] = 0;
    s.trailRgb[0] = 200, s.trailRgb[1] = 0, s.trailRgb[2] = 0;
    return s;
}

inline WarriorKindTraits LaserTraits()
{
    WarriorKindTraits s = ShotgunTraits();
    s.className = "CModEnforcerLasRifle";
    s.artName = "EWMLASER.FLC";
    s.clan = 1;
    s.energy = true;
    s.magazine = -1;
    s.powerCapacity = 3000;
    s.powerPerShot = 500;
    s.range = 160;
    return s;
}

inline WarriorKindTraits HandgunTraits()
{
    WarriorKindTraits s = ShotgunTraits();
    s.className = "CModBikerHandgun";
    s.female = true;
    s.maxHealth = 30;
    return s;
}

inline WarriorKindTraits HeroTraits(const char* className, int clan, bool female)
{
    WarriorKindTraits s = ShotgunTraits();
    s.className = className;
    s.clan = clan;
    s.female = female;
    s.hero = true;
    s.maxHealth = 100;
    s.price = -500;
    return s;
}

struct TestKind {
    WarriorKindTraits traits;
    CAnimPix art;
    WarriorKindBehaviour behaviour{traits, art};
    explicit TestKind(const WarriorKindTraits& s) : traits(s) {}
};

// The test kinds, made once per test program.
inline std::array<TestKind*, 8> TestKinds()
{
    static TestKind shotgun(ShotgunTraits()), laser(LaserTraits()), handgun(HandgunTraits()),
        bikerHero(HeroTraits("CModBiker2Shotguns", 2, false)), civ1(HeroTraits("CModCivilianHero1", 0, false)),
        civ2(HeroTraits("CModCivilianHero2", 0, true)), civ3(HeroTraits("CModCivilianHero3", 0, false)),
        civ4(HeroTraits("CModCivilianHero4", 0, true));
    return {&shotgun, &laser, &handgun, &bikerHero, &civ1, &civ2, &civ3, &civ4};
}

// For as long as it lives, the test kinds are bound to their classes (over
// the game's kinds of those names); then what was bound before comes back,
// so that a later test of this program finds the game's kinds.
class TestKindBinding {
public:
    TestKindBinding()
    {
        for (size_t i = 0; i < m_saved.size(); ++i) {
            const TestKind& k = *TestKinds()[i];
            const ModuleClass* mc = FindModuleClass(k.traits.className);
            if (mc) m_saved[i] = Saved{mc, mc->behaviour, mc->initial.count, mc->initial.active};
            RegisterWarriorKind(k.behaviour);
        }
        g_moduleCatalog.Fill();
    }
    ~TestKindBinding()
    {
        for (const Saved& s : m_saved)
            if (s.cls) BindModuleBehaviour(s.cls->name, s.behaviour, s.count, s.active);
    }
    TestKindBinding(const TestKindBinding&) = delete;
    TestKindBinding& operator=(const TestKindBinding&) = delete;

private:
    struct Saved {
        const ModuleClass* cls = nullptr;
        const ModuleBehaviour* behaviour = nullptr;
        int count = 0;
        int active = 0;
    };
    std::array<Saved, 8> m_saved{};
};

// A test kind by its type id (the shotgun for any other).
inline TestKind& Kind(int type)
{
    const std::array<TestKind*, 8> kinds = TestKinds();
    TestKind &shotgun = *kinds[0], &laser = *kinds[1], &handgun = *kinds[2], &bikerHero = *kinds[3],
             &civ1 = *kinds[4], &civ2 = *kinds[5], &civ3 = *kinds[6], &civ4 = *kinds[7];
    switch (type) {
    case kTestLaser: return laser;
    case kTestHandgun: return handgun;
    case kTestBikerHero: return bikerHero;
    case kTestCivHero1: return civ1;
    case kTestCivHero2: return civ2;
    case kTestCivHero3: return civ3;
    case kTestCivHero4: return civ4;
    default: return shotgun;
    }
}

class WarriorFixture : public ::testing::Test {
protected:
    static inline int s_clock = 1000;
    UnitHooks defaultHooks;
    WarriorServices* services = nullptr;

    std::unique_ptr<TestKindBinding> kinds;

    void SetUp() override
    {
        kinds = std::make_unique<TestKindBinding>();
        ResetModulePrototypes();
        s_clock = 1000;
        SetEffectClockProvider([] { return EffectClock{s_clock, 0.001f}; });
        auto fake = std::make_unique<WarriorServices>();
        services = fake.get();
        services->clock = s_clock;
        SetModuleServices(std::move(fake));
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        g_playerTable[0].Init();
        for (int p = 1; p < kPlayerCount; ++p) ResetPlayer(p);
        SetDefaultPlayerColours();
        g_archiveVersion = 1;
        g_randomSeed = 21;
        g_options.m_voices = 1;
        LoadAsciiMap(OpenField(24, 24));
    }
    static std::string OpenField(int width, int height)
    {
        std::string picture;
        for (int y = 0; y < height; ++y) picture += std::string(width, '.') + "\n";
        return picture;
    }
    void TearDown() override
    {
        g_unitTable.ClearAll();
        kinds.reset();
        ResetModulePrototypes();
        SetModuleServices(nullptr);
        SetEffectClockProvider(nullptr);
        SetUnitHooks(nullptr);
        g_archiveVersion = 1;
    }
    void SetClock(int now)
    {
        s_clock = now;
        services->clock = now;
    }
    // A warrior of `kind` owned by `player` at cell (cx, cy), entered into
    // the table at id; its weapon armed when `armed`.
    static CWarrior* PutWarrior(int id, int player, int kind, int cx, int cy, bool armed = true)
    {
        auto* w = new CWarrior;
        w->player_id = static_cast<uint8_t>(player);
        w->AddModule(kind);
        w->Recalculate();
        g_unitTable.PutUnitAt(id, w);
        w->SetPos(cx * kCellPixels + 16, cy * kCellPixels + 16);
        w->last_time = s_clock;
        w->modules[0].time = 0;
        if (armed) w->modules[0].Activate(*w);
        return w;
    }
};
