// Shared by the carried equipment tests: services with the real
// unit-at-pixel query, a fixture whose warriors carry items at game time
// 5000, and the check of an item class's numbers against values typed in
// the test.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "modules/module_catalog.h"
#include "families/warrior/kinds_enforcer_biker_trash.h"
#include "support/kind_fire.h"
#include "units/unit_at_pixel.h"

// What an item class is, as the catalogue and a warrior see it.
struct EquipValues {
    int id;
    const char* className;
    const char* name;
    int clan, price, weight, range, pack, start, armed;
    int weapon, usable, ranged;
    int reloadCost;
};

// The fixture's services with the real unit-at-pixel query.
class EquipServices : public WarriorServices {
public:
    int UnitAtPixel(int x, int y) override { return ::UnitAtPixel(x, y); }
};

class EquipFixture : public WarriorFixture {
protected:
    static constexpr int kEquipNow = 5000;
    static constexpr int kUser = 5;   // the unit id of the warrior who uses the items

    void SetUp() override
    {
        WarriorFixture::SetUp();
        RegisterEnforcerBikerTrashKinds();   // over the fixture's own test kinds
        auto fake = std::make_unique<EquipServices>();
        services = fake.get();
        services->clock = s_clock;
        SetModuleServices(std::move(fake));
        SetClock(kEquipNow);
    }
    // The warrior takes `item`, ready at once and armed when `arm`; the
    // item's slot, -1 when refused.
    static int Carry(CWarrior* w, int item, bool arm = true)
    {
        if (!w->AddModule(item)) return -1;
        for (int i = kModuleSlots - 1; i >= 1; --i) {
            if (w->modules[i].id != item) continue;
            w->modules[i].time = 0;
            if (arm) {
                EXPECT_EQ(w->modules[i].Activate(*w), 1);
            }
            return i;
        }
        return -1;
    }
    static MapPoint CellCentre(int cx, int cy) { return {cx * kCellPixels + 16, cy * kCellPixels + 16}; }

    // The class of k.id is registered with k's numbers.
    static void ExpectEquipClass(const EquipValues& k)
    {
        const ModuleClass* mc = ModuleClassOfType(k.id);
        ASSERT_NE(mc, nullptr);
        EXPECT_STREQ(mc->name, k.className);
        EXPECT_TRUE(mc->prototype.IsKindOf("CModuleWarriorEquip"));
        EXPECT_EQ(mc->prototype.count, k.start);
        EXPECT_EQ(mc->prototype.active, k.armed);
        const CModule& proto = g_moduleCatalog.Prototype(k.id);
        EXPECT_EQ(g_moduleCatalog.Entry(k.id).GetName(), k.name);
        EXPECT_EQ(proto.GetPrice(), k.price);
        EXPECT_EQ(proto.GetClan(), k.clan);
        EXPECT_EQ(proto.GetMaxCount(), k.pack);
        EXPECT_EQ(proto.GetReloadCost(), k.reloadCost);
        EXPECT_EQ(proto.IsWeapon(), k.weapon);
        EXPECT_EQ(proto.IsUsableItem(), k.usable);
        EXPECT_EQ(proto.IsRanged(), k.ranged);
    }
};
