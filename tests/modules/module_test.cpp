#include "modules/module.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/draw16.h"
#include "engine/palette.h"
#include "modules/module_catalog.h"
#include "platform/display.h"
#include "support/module_fakes.h"
#include "units/unit.h"

namespace {

FakeModuleServices& Fake() { return static_cast<FakeModuleServices&>(GetModuleServices()); }

// A weapon that gives its unit a weapon range while armed, as the weapon
// families do; `dud` arms without giving a range.
class TestWeapon : public ModuleBehaviour {
public:
    explicit TestWeapon(bool dud = false) : m_dud(dud) {}
    int IsWeapon(const CModule&) const override { return 1; }
    int Activate(CModule& m, CUnit& unit) const override
    {
        const int armed = ModuleBehaviour::Activate(m, unit);
        if (armed && !m_dud)
            Fake().weaponRange[&unit] = 160;
        return armed;
    }
    int Deactivate(CModule& m, CUnit& unit) const override
    {
        const int off = ModuleBehaviour::Deactivate(m, unit);
        if (off)
            Fake().weaponRange[&unit] = 0;
        return off;
    }

private:
    bool m_dud;
};

// A usable item that is no weapon (a dropper switched on).
class TestItem : public ModuleBehaviour {
public:
    int IsUsableItem(const CModule&) const override { return 1; }
};

class TestMagazine : public ModuleBehaviour {
public:
    int GetMaxCount(const CModule&) const override { return 3; }
};

const TestWeapon kWeapon;
const TestWeapon kDud(true);
const TestItem kItem;

ModuleClass MakeClass(const char* name, const ModuleBehaviour* behaviour)
{
    ModuleClass mc;
    mc.name = name;
    mc.base = &g_rootModuleClass;
    mc.behaviour = behaviour;
    return mc;
}

const ModuleClass kWeaponClass = MakeClass("CTestWeapon", &kWeapon);
const ModuleClass kDudClass = MakeClass("CTestDud", &kDud);
const ModuleClass kItemClass = MakeClass("CTestItem", &kItem);

CModule Module(const ModuleClass* cls, int id, int count, int active = 0, int time = 0)
{
    CModule m;
    m.cls = cls;
    m.id = id;
    m.count = count;
    m.active = active;
    m.time = time;
    return m;
}

class ModuleTest : public ::testing::Test {
protected:
    ScopedModuleServices services;
    CUnit unit;
};

TEST_F(ModuleTest, PlainActivateNeedsACountAndAStrictlyPastTime)
{
    struct Case {
        int time, count, active;
        int result, activeAfter;
    };
    const int now = 1000;
    const Case cases[] = {
        {999, 5, 0, 1, 1},    // ready
        {1000, 5, 0, 0, 0},   // time == now is not ready
        {1001, 5, 0, 0, 0},
        {0, -1, 0, 1, 1},     // unlimited passes the count test
        {0, 0, 0, 0, 0},      // empty
        {0, 5, 1, 0, 1},      // already active: 0, unchanged
    };
    services->clock = now;
    for (const Case& c : cases) {
        CModule m = Module(&kItemClass, 7, c.count, c.active, c.time);
        EXPECT_EQ(m.Activate(unit), c.result) << "time " << c.time << " count " << c.count;
        EXPECT_EQ(m.active, c.activeAfter) << "time " << c.time << " count " << c.count;
        EXPECT_EQ(m.time, c.time);
    }
}

TEST_F(ModuleTest, ReadinessIsStrictForModulesAndInclusiveForFiring)
{
    CModule m = Module(&kItemClass, 7, 1, 1, 500);
    EXPECT_FALSE(m.Update(unit, 500, 0.02f));
    EXPECT_TRUE(m.Update(unit, 501, 0.02f));
    m.active = 0;
    EXPECT_FALSE(m.Update(unit, 501, 0.02f));

    EXPECT_FALSE(ModuleReady(m, 500));
    EXPECT_TRUE(ModuleReady(m, 501));
    EXPECT_TRUE(ModuleReadyToFire(m, 500));
    EXPECT_FALSE(ModuleReadyToFire(m, 499));
}

TEST_F(ModuleTest, PlainInstallStampsAnUnsetTimeAndRefuses)
{
    services->clock = 4242;
    for (int time : {0, -7}) {
        CModule m = Module(&kItemClass, 7, 1, 0, time);
        EXPECT_EQ(m.Install(unit, 1), 0);
        EXPECT_EQ(m.time, 4242);
    }
    CModule set = Module(&kItemClass, 7, 1, 0, 99);
    EXPECT_EQ(set.Install(unit, 0), 0);
    EXPECT_EQ(set.time, 99);

    // The default module refuses too, so it can never be fitted.
    CModule empty = g_defaultModule;
    EXPECT_EQ(empty.Install(unit, 1), 0);
}

TEST_F(ModuleTest, DeactivateAndAddCount)
{
    CModule m = Module(&kItemClass, 7, 2, 1);
    EXPECT_EQ(m.Deactivate(unit), 1);
    EXPECT_EQ(m.Deactivate(unit), 0);
    EXPECT_EQ(m.active, 0);

    // The plain module has no magazine: nothing is added.
    EXPECT_EQ(m.AddCount(), 0);
    EXPECT_EQ(m.count, 2);

    const TestMagazine magazine;
    const ModuleClass magClass = MakeClass("CTestMagazine", &magazine);
    CModule mag = Module(&magClass, 8, 2);
    EXPECT_EQ(mag.AddCount(), 1);
    EXPECT_EQ(mag.count, 3);
    EXPECT_EQ(mag.AddCount(), 0);
    EXPECT_EQ(mag.count, 3);
}

TEST_F(ModuleTest, CopiesKeepClassAndFields)
{
    CModule slots[kModuleSlots];
    slots[2] = Module(&kWeaponClass, 110, 12, 1, 345);
    CModule copy = slots[2];
    EXPECT_EQ(copy.cls, &kWeaponClass);
    EXPECT_EQ(copy.IsWeapon(), 1);
    EXPECT_STREQ(copy.ClassName(), "CTestWeapon");
    EXPECT_EQ(copy.id, 110);
    EXPECT_EQ(copy.count, 12);
    EXPECT_EQ(copy.active, 1);
    EXPECT_EQ(copy.time, 345);
    slots[2] = g_defaultModule;
    EXPECT_EQ(slots[2].id, 0);
    EXPECT_STREQ(slots[2].ClassName(), "CModule");
    EXPECT_EQ(slots[2].IsWeapon(), 0);
}

// Which slot ends up armed, from six slots described by letters:
// '.' empty, 'w' weapon, 'W' armed weapon, '0' weapon with count 0,
// 'd' weapon that arms without giving a range, 'i' usable item, 'I' item on,
// 'b' weapon not ready yet.
struct AutoCase {
    const char* slots;
    int armedRangeBefore;   // the unit starts with a weapon range
    int result;
    int armedSlot;          // -1: none
};

TEST_F(ModuleTest, AutoActivateArmsTheLowestArmableWeapon)
{
    const AutoCase cases[] = {
        {".ww...", 0, 1, 1},
        {"0w....", 0, 1, 1},     // count 0 skipped
        {"w....W", 1, 1, 0},     // the armed one is disarmed first
        {"iw....", 0, 1, 1},     // items are no weapons
        {"dw....", 0, 1, 1},     // no range from the first: switched off again
        {"bw....", 0, 1, 1},     // not ready
        {"0.d.i.", 0, 0, -1},
        {"......", 0, 0, -1},
    };
    services->clock = 1000;
    for (const AutoCase& c : cases) {
        CModule slots[kModuleSlots];
        for (int i = 0; i < kModuleSlots; ++i) {
            switch (c.slots[i]) {
            case 'w': slots[i] = Module(&kWeaponClass, 110, 5); break;
            case 'W': slots[i] = Module(&kWeaponClass, 110, 5, 1); break;
            case '0': slots[i] = Module(&kWeaponClass, 110, 0); break;
            case 'd': slots[i] = Module(&kDudClass, 111, 5); break;
            case 'i': slots[i] = Module(&kItemClass, 123, 5); break;
            case 'b': slots[i] = Module(&kWeaponClass, 110, 5, 0, 1000); break;
            default: break;
            }
        }
        services->weaponRange[&unit] = c.armedRangeBefore ? 160 : 0;
        EXPECT_EQ(AutoActivateWeaponModule(unit, slots), c.result) << c.slots;
        for (int i = 0; i < kModuleSlots; ++i)
            EXPECT_EQ(slots[i].active, i == c.armedSlot ? 1 : 0) << c.slots << " slot " << i;
        EXPECT_EQ(services->UnitHasWeapon(unit), c.armedSlot >= 0) << c.slots;
    }
}

TEST_F(ModuleTest, DeactivateWeaponModulesNeedsAnArmedUnit)
{
    CModule slots[kModuleSlots];
    slots[0] = Module(&kWeaponClass, 110, 5, 1);
    slots[1] = Module(&kItemClass, 123, 5, 1);
    slots[2] = Module(&g_rootModuleClass, 7, 5, 1);   // active, but neither

    // An unarmed unit: nothing is touched.
    services->weaponRange[&unit] = 0;
    EXPECT_EQ(DeactivateWeaponModules(unit, slots), 0);
    EXPECT_EQ(slots[0].active, 1);

    services->weaponRange[&unit] = 160;
    EXPECT_EQ(DeactivateWeaponModules(unit, slots), 1);
    EXPECT_EQ(slots[0].active, 0);
    EXPECT_EQ(slots[1].active, 0);
    EXPECT_EQ(slots[2].active, 1);
}

TEST_F(ModuleTest, StatusColoursByState)
{
    struct Case {
        int active, count, time;
        uint32_t colour;
    };
    const Case cases[] = {
        {1, 5, 1001, 0x00FFFF},   // busy: yellow
        {1, 5, 1000, 0x00FF00},   // ready at time == now: green
        {0, -1, 0, 0xD2C0C0},     // idle: light grey
        {0, 0, 0, 0x0000FF},      // used up: red
    };
    for (const Case& c : cases) {
        const CModule m = Module(&kItemClass, 7, c.count, c.active, c.time);
        EXPECT_EQ(GetStatusColor(m, 1000), c.colour) << c.active << " " << c.count << " " << c.time;
    }
}

TEST_F(ModuleTest, TechnologyBitsAreBounded)
{
    uint32_t bits[16] = {};
    bits[0] = 1u << 12;
    bits[15] = 1u << 31;   // type 511
    EXPECT_TRUE(HasTechnologyBit(bits, 12));
    EXPECT_TRUE(HasTechnologyBit(bits, 511));
    for (int id : {0, 13, -1, 512, 100000, -100000})
        EXPECT_FALSE(HasTechnologyBit(bits, id)) << id;
}

TEST_F(ModuleTest, RegistryRefusesClashesAndRecordsBases)
{
    const ModuleClass* sedan = FindModuleClass("CModSedan");
    ASSERT_NE(sedan, nullptr);
    CModule m = sedan->prototype;
    EXPECT_TRUE(m.IsKindOf("CModSedan"));
    EXPECT_TRUE(m.IsKindOf("CModuleChassis"));
    EXPECT_TRUE(m.IsKindOf("CModule"));
    EXPECT_FALSE(m.IsKindOf("CModuleTurret"));
    EXPECT_TRUE(m.GetRuntimeClass()->IsDerivedFrom(ModuleRuntimeClass()));

    EXPECT_EQ(RegisterModuleClass("CModSedan", "CModuleChassis", 19), nullptr);   // name taken
    EXPECT_EQ(RegisterModuleClass("CTestNew", "CNoSuchBase", 19), nullptr);
    EXPECT_EQ(RegisterModuleClass("CTestNew", "CModule", 1), nullptr);     // id taken
    EXPECT_EQ(RegisterModuleClass("CTestNew", "CModule", 500), nullptr);
    EXPECT_EQ(RegisterModuleClass("CTestNew", "CModule", 0), nullptr);
    EXPECT_FALSE(BindModuleBehaviour("CNoSuchClass", &kWeapon, 1));
}

TEST_F(ModuleTest, BindingGivesTheClassItsBehaviourAndFirstValues)
{
    ModuleClass* mc = RegisterModuleClass("CTestLauncher", "CModuleWeapon", 499);
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->prototype.id, 499);
    EXPECT_EQ(ModuleClassOfType(499), mc);
    ASSERT_TRUE(BindModuleBehaviour("CTestLauncher", &kWeapon, 8, 0));
    EXPECT_EQ(mc->prototype.count, 8);
    EXPECT_EQ(mc->prototype.IsWeapon(), 1);
    EXPECT_EQ(mc->initial.count, 8);
    EXPECT_EQ(FindModuleClass("CTestLauncher"), mc);
}

TEST_F(ModuleTest, PositionalSoundPansAndAttenuatesFromTheScreenPoint)
{
    struct Case {
        int x, y, quieter;
        PlayedSound played;
    };
    services->scroll = {100, 50};
    services->origin = {0, 0};
    const Case cases[] = {
        // screen (320, 240): centre
        {420, 290, 0, {5, -32000, 0, -32000, 0}},
        // screen (640, 480): pan 250, v 250
        {740, 530, 0, {5, -32000, -500, -32000, 1250}},
        // screen (0, 0): pan -250, v -250; a voice is 1000 quieter
        {100, 50, 1000, {5, -32000, -1500, -32000, -1250}},
        // screen (321, 241): 500 / 640 and 500 / 480 truncate to 0 and 1
        {421, 291, 0, {5, -32000, -1, -32000, 0}},
    };
    for (const Case& c : cases) {
        services->sounds.clear();
        PlayPositionalSound(5, c.x, c.y, c.quieter);
        ASSERT_EQ(services->sounds.size(), 1u);
        EXPECT_EQ(services->sounds[0], c.played) << c.x << "," << c.y;
    }
}

// ---- Slots ------------------------------------------------------------------

// Fits unless its unit is marked full; removal is refused while `stuck`.
class TestFitting : public ModuleBehaviour {
public:
    explicit TestFitting(int price = 0, bool stuck = false) : m_price(price), m_stuck(stuck) {}
    int Install(CModule& m, CUnit& unit, int on) const override
    {
        ModuleBehaviour::Install(m, unit, on);
        if (on)
            return unit.health_max == 0 ? 2 : 0;   // health_max 1 marks "no room"
        return m_stuck ? 0 : 1;
    }
    int GetPrice(const CModule&) const override { return m_price; }

private:
    int m_price;
    bool m_stuck;
};

class ModuleSlotTest : public ModuleTest {
protected:
    void SetUp() override
    {
        g_moduleCatalog.Fill();
        m_class = ModuleClassOfType(kId);
        if (!m_class)
            m_class = RegisterModuleClass("CTestFitting", "CModule", kId);
        ASSERT_NE(m_class, nullptr);
        ASSERT_TRUE(BindModuleBehaviour("CTestFitting", &m_fitting, 4));
        g_moduleCatalog.prototypes[kId] = &m_class->prototype;
        ResetModulePrototypes();
    }
    void TearDown() override
    {
        g_moduleCatalog.Fill();
        ResetModulePrototypes();
    }
    static constexpr int kId = 498;
    const TestFitting m_fitting;
    ModuleClass* m_class = nullptr;
};

TEST_F(ModuleSlotTest, AddTakesTheFirstFreeSlotAndCopiesThePrototype)
{
    services->clock = 700;
    CModule slots[kModuleSlots];
    slots[0] = Module(&kItemClass, 7, 1);
    EXPECT_EQ(AddModuleToSlots(unit, slots, kId), 2);
    EXPECT_EQ(slots[1].cls, m_class);
    EXPECT_EQ(slots[1].id, kId);
    EXPECT_EQ(slots[1].count, 4);
    // Install ran on the prototype: its stamp stays there for the next copy.
    EXPECT_EQ(m_class->prototype.time, 700);
    EXPECT_EQ(slots[1].time, 700);
    services->clock = 900;
    EXPECT_EQ(AddModuleToSlots(unit, slots, kId), 2);
    EXPECT_EQ(slots[2].time, 700);

    // Refused installs and ids without a class leave the slot empty.
    unit.health_max = 1;
    EXPECT_EQ(AddModuleToSlots(unit, slots, kId), 0);
    unit.health_max = 0;
    for (int id : {0, 19, -1, 500, 100000})
        EXPECT_EQ(AddModuleToSlots(unit, slots, id), 0) << id;
    EXPECT_EQ(slots[3].id, 0);

    // A seventh module finds no slot.
    for (int i = 3; i < kModuleSlots; ++i)
        ASSERT_EQ(AddModuleToSlots(unit, slots, kId), 2);
    EXPECT_EQ(AddModuleToSlots(unit, slots, kId), 0);
}

TEST_F(ModuleSlotTest, ANewBattleStartsFromThePrototypesAsTheirClassesMakeThem)
{
    // A battle installs: the prototype keeps the stamp, and so does the
    // default module when an id without a class is added.
    services->clock = 700;
    CModule slots[kModuleSlots];
    ASSERT_EQ(AddModuleToSlots(unit, slots, kId), 2);
    m_class->prototype.count = 1;
    m_class->prototype.active = 1;
    EXPECT_EQ(AddModuleToSlots(unit, slots, 0), 0);
    ASSERT_EQ(g_defaultModule.time, 700);

    ResetModulePrototypes();
    const CModule& fresh = g_moduleCatalog.Prototype(kId);
    EXPECT_EQ(fresh.cls, m_class);
    EXPECT_EQ(fresh.id, kId);
    EXPECT_EQ(fresh.count, 4);   // as bound
    EXPECT_EQ(fresh.active, 0);
    EXPECT_EQ(fresh.time, 0);
    EXPECT_EQ(g_defaultModule.time, 0);
    EXPECT_STREQ(g_defaultModule.ClassName(), "CModule");
    // The next battle's first install stamps afresh.
    services->clock = 900;
    ASSERT_EQ(AddModuleToSlots(unit, slots, kId), 2);
    EXPECT_EQ(slots[1].time, 900);
    EXPECT_EQ(slots[1].count, 4);
}

TEST_F(ModuleSlotTest, RemoveAndReinstall)
{
    CModule slots[kModuleSlots];
    ASSERT_EQ(AddModuleToSlots(unit, slots, kId), 2);
    const TestFitting stuck(0, true);
    const ModuleClass stuckClass = MakeClass("CTestStuck", &stuck);
    slots[1] = Module(&stuckClass, 9, 1);

    EXPECT_EQ(RemoveModuleFromSlot(unit, slots, 2), 0);   // empty: the default refuses
    EXPECT_EQ(slots[2].id, 0);
    EXPECT_EQ(RemoveModuleFromSlot(unit, slots, 1), 0);   // removal refused
    EXPECT_EQ(slots[1].id, 9);
    EXPECT_EQ(RemoveModuleFromSlot(unit, slots, 6), 0);
    EXPECT_EQ(RemoveModuleFromSlot(unit, slots, 0), 1);
    EXPECT_EQ(slots[0].id, 0);
    EXPECT_STREQ(slots[0].ClassName(), "CModule");

    // Re-installing: a module that no longer fits is taken out.
    class NoLongerFits : public ModuleBehaviour {
        int Install(CModule&, CUnit&, int on) const override { return on ? 0 : 1; }
    };
    const NoLongerFits noLonger;
    const ModuleClass noLongerClass = MakeClass("CTestNoLonger", &noLonger);
    ASSERT_EQ(AddModuleToSlots(unit, slots, kId), 2);
    slots[3] = Module(&noLongerClass, 8, 1);
    slots[4] = Module(&kItemClass, 7, 1);   // the plain module refuses both ways: kept
    EXPECT_EQ(ReinstallModules(unit, slots), 1);   // the slots it emptied
    EXPECT_EQ(slots[0].id, kId);
    EXPECT_EQ(slots[1].id, 9);              // fits (its removal is what is refused)
    EXPECT_EQ(slots[3].id, 0);
    EXPECT_EQ(slots[4].id, 7);
}

TEST_F(ModuleTest, CostSumsAbsolutePricesNegatedForUniqueModules)
{
    struct Case {
        int prices[kModuleSlots];
        int cost;
    };
    const Case cases[] = {
        {{100, 200, 0, 0, 0, 0}, 300},
        {{100, -50, 25, 0, 0, 0}, -175},
        {{-10, -20, 0, 0, 0, 0}, -30},
        {{0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<TestFitting>> behaviours;
        std::vector<std::unique_ptr<ModuleClass>> classes;
        CModule slots[kModuleSlots];
        for (int i = 0; i < kModuleSlots; ++i) {
            behaviours.push_back(std::make_unique<TestFitting>(c.prices[i]));
            classes.push_back(std::make_unique<ModuleClass>(MakeClass("CTestPriced", behaviours.back().get())));
            slots[i] = Module(classes.back().get(), 7, 1);
        }
        EXPECT_EQ(ModulesCost(slots), c.cost) << c.prices[0] << " " << c.prices[1];
    }
}

// ---- Gradient fill --------------------------------------------------------

constexpr uint16_t kUntouched = 0xDEAD;

class GradientTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 40, kHeight = 12;
    void SetUp() override
    {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        m_pixels.assign(kWidth * kHeight, kUntouched);
        g_drawState.surface = m_pixels.data();
        ASSERT_EQ(CDraw16::SetSurface(kWidth, kHeight, kWidth), 1);
    }
    void TearDown() override
    {
        g_drawState.surface = nullptr;
        CDraw16::FreeRowTable();
    }
    uint16_t At(int x, int y) const { return m_pixels[y * kWidth + x]; }
    std::vector<uint16_t> m_pixels;
};

TEST_F(GradientTest, GreenFadesFromTheCentreColumnToBothEdges)
{
    // Green 0x78 at the centre, 0x14 at the edges: half 5, 20 per column.
    DrawGradientRect(10, 2, 10, 6, 0x007800, 0x001400);
    // 5-6-5: green 8-bit g becomes (g >> 2) << 5.
    const uint16_t expected[6] = {0x03C0, 0x0320, 0x0280, 0x01E0, 0x0140, 0x00A0};
    for (int i = 0; i <= 5; ++i) {
        for (int y : {2, 7}) {
            EXPECT_EQ(At(15 - i, y), expected[i]) << "left column " << i;
            EXPECT_EQ(At(15 + i, y), expected[i]) << "right column " << i;
        }
    }
    // Rows above and below and the columns beyond are not touched.
    EXPECT_EQ(At(15, 1), kUntouched);
    EXPECT_EQ(At(15, 8), kUntouched);
    EXPECT_EQ(At(9, 4), kUntouched);
    EXPECT_EQ(At(21, 4), kUntouched);
}

TEST_F(GradientTest, ColoursAreReadRedLowestAndTheFillIsSymmetric)
{
    // 0x0000FF is red in this order: the centre pixel is pure 5-6-5 red.
    DrawGradientRect(0, 0, 13, 3, 0x0000FF, 0xFF0000);
    EXPECT_EQ(At(6, 1), 0xF800);
    // 255 x 256 / 6 steps exactly: the outer columns are pure blue.
    EXPECT_EQ(At(0, 1), 0x001F);
    EXPECT_EQ(At(12, 1), 0x001F);
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(At(6 - i, 0), At(6 + i, 0)) << i;
    EXPECT_EQ(At(13, 1), kUntouched);
}

TEST_F(GradientTest, ClippedAndDegenerateBoxes)
{
    g_drawState.clipLeft = 5;
    g_drawState.clipRight = 20;
    DrawGradientRect(0, 0, 30, 4, 0x007800, 0x001400);
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(At(x, 0) != kUntouched, x >= 5 && x <= 20) << x;

    m_pixels.assign(kWidth * kHeight, kUntouched);
    g_drawState.clipLeft = 0;
    g_drawState.clipRight = kWidth - 1;
    DrawGradientRect(3, 3, 0, 4, 0x007800, 0x001400);
    DrawGradientRect(3, 3, 4, 0, 0x007800, 0x001400);
    for (uint16_t p : m_pixels)
        ASSERT_EQ(p, kUntouched);
    // Width 1 is the centre column alone.
    DrawGradientRect(3, 3, 1, 2, 0x007800, 0x001400);
    EXPECT_EQ(At(3, 3), 0x03C0);
    EXPECT_EQ(At(3, 4), 0x03C0);
    EXPECT_EQ(At(4, 3), kUntouched);
    EXPECT_EQ(At(2, 3), kUntouched);
}

// ---- Status box ------------------------------------------------------------

TEST(ModuleStatusBox, DrawsTheStateGradientIntoThePanel)
{
    ScopedModuleServices services;
    plat::DisplayOptions options;
    options.backend = plat::DisplayBackend::Headless;
    auto display = plat::Display::Create(options);
    ASSERT_TRUE(display);
    plat::Surface* panel = nullptr;
    ASSERT_EQ(display->CreateSurface(640, 96, &panel), plat::DD_OK);
    const plat::SurfacePixelFormat& f = panel->Format();
    BuildPixelTables(nullptr, f.redMask, f.greenMask, f.blueMask);

    CUnit unit;
    const plat::Rect box{10, 20, 189, 40};
    CModule m = g_defaultModule;
    m.cls = FindModuleClass("CModSedan");
    m.id = 1;
    m.count = 0;

    // No panel: nothing drawn.
    EXPECT_EQ(m.DrawStatus(unit, box), 0);

    services->panel = panel;
    CModule empty = g_defaultModule;
    EXPECT_EQ(empty.DrawStatus(unit, box), 0);
    EXPECT_EQ(panel->PixelRgb(99, 30), 0u);

    struct Case {
        int active, count, time;
        uint32_t centreRgb;   // 0x00RRGGBB as the surface reports it
    };
    services->clock = 1000;
    const Case cases[] = {
        {1, 5, 2000, 0x787800},   // busy: red 0x78, green 0x78
        {1, 5, 0, 0x007800},                   // ready: green
        {0, 5, 0, 0x5A786E},                   // idle: grey (R 0x5A, G 0x78, B 0x6E)
        {0, 0, 0, 0x780000},                   // used up: red
    };
    for (const Case& c : cases) {
        m.active = c.active;
        m.count = c.count;
        m.time = c.time;
        EXPECT_EQ(m.DrawStatus(unit, box), 1);
        // The surface keeps 5 or 6 bits per channel: compare the high bits.
        EXPECT_EQ(panel->PixelRgb(99, 30) & 0xF8F8F8, c.centreRgb & 0xF8F8F8) << c.active << c.count;
        EXPECT_EQ(panel->PixelRgb(99, 20), panel->PixelRgb(99, 39));
    }
    EXPECT_FALSE(panel->IsLockedNow());

    // The text goes through a device context, not a lock.
    EXPECT_EQ(DrawModuleStatusText(m, box, "Sedan"), 1);
    services->panel = nullptr;
    EXPECT_EQ(DrawModuleStatusText(m, box, "Sedan"), 0);
}

}  // namespace
