#include "units/unit_design.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>

#include "engine/datafile.h"
#include "platform/files.h"
#include "design_fixture.h"

namespace {

class UnitDesignTest : public DesignFixture {
protected:
    // Writes raw entries into "<Units>\<file>" with the Datafile itself.
    void WriteEntries(const std::string& file, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
    {
        plat::CreateDirectory(UnitDesignFolder());
        Datafile df;
        ASSERT_GE(df.Open(UnitDesignFolder() + file, "w+b"), 0);
        for (const auto& [name, bytes] : entries)
            ASSERT_GT(df.AddData(name.c_str(), 1, static_cast<int>(bytes.size()), bytes.data(), 0, 0), 0);
        df.Close(1);
    }
};

// Every class comes back as itself with every stored field, in the file
// its class names, as one packed entry whose bytes start with version 1 and
// the class record.
TEST_F(UnitDesignTest, EachClassRoundTripsUnderItsOwnExtension)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CUnit>()> make;
        const char* extension;
        const char* className;
    };
    const Case cases[] = {
        {"Gun Car", [] { return std::unique_ptr<CUnit>(Vehicle({kSedan, kHvyMGTurret})); }, ".UNV", "CVehicle"},
        {"Grunt", [] { return std::unique_ptr<CUnit>(Warrior({kBikerShotgun, kFragGrenade})); }, ".UNW", "CWarrior"},
        {"Base", [] { return std::unique_ptr<CUnit>(Headquarters()); }, ".UNB", "CBikerHQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CUnit> unit = c.make();
        unit->health_curr = unit->health_max;
        unit->reaction_mode = REACT_HOLD;
        EXPECT_STREQ(UnitDesignExtension(*unit), c.extension);
        ASSERT_EQ(SaveUnitFile(c.name, c.name, *unit), 1);

        ASSERT_TRUE(plat::FileExists(UnitDesignFolder() + c.name + c.extension));
        Datafile df;
        ASSERT_EQ(df.Open(UnitDesignFolder() + c.name + c.extension, "rb"), 1);
        const DatafileEntry* e = df.GetEntry(0);
        EXPECT_STREQ(e->name, c.name);
        EXPECT_EQ(e->compression, 1);
        std::vector<uint8_t> raw(e->unpackedSize);
        ASSERT_EQ(df.GetData(e, raw.data()), static_cast<int>(raw.size()));
        df.CloseNoSort();
        // int32 1; new class tag FFFF, schema 0, the name's length and the name.
        const size_t len = std::strlen(c.className);
        ASSERT_GT(raw.size(), 10 + len);
        const uint8_t head[] = {1, 0, 0, 0, 0xFF, 0xFF, 0, 0, static_cast<uint8_t>(len), 0};
        EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + 10), std::vector<uint8_t>(head, head + 10));
        EXPECT_EQ(std::string(raw.begin() + 10, raw.begin() + 10 + len), c.className);

        std::unique_ptr<CUnit> back(LoadUnitFromFile(c.name));
        ASSERT_NE(back, nullptr);
        // What loading adds: the first weapon armed.
        if (auto* v = dynamic_cast<CVehicle*>(unit.get())) AutoActivateWeaponModule(*v, v->modules);
        if (auto* w = dynamic_cast<CWarrior*>(unit.get())) AutoActivateWeaponModule(*w, w->modules);
        EXPECT_STREQ(back->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(StoreUnitDesign(*back), StoreUnitDesign(*unit));
        EXPECT_EQ(back->GetCost(), unit->GetCost());
    }
}

// Designs from elsewhere whose carried items or weapons hold more than their
// packs or magazines: each comes back with a full one, and one below keeps
// what it has.
TEST_F(UnitDesignTest, ItemsAndWeaponsReadWithMoreThanAPackComeBackWithAFullOne)
{
    struct Slot {
        const char* name;
        int id, stored, loaded;
    };
    const Slot items[] = {
        {"Frag Grenade", 400, 9, 6},
        {"Ammo", 403, 250, 200},
        {"Medical Kit", 434, 255, 6},
        {"HE Grenade", 401, 2, 2},
    };
    const Slot turret = {"Hvy MG Turret", kHvyMGTurret, 255, 250};
    std::unique_ptr<CUnit> grunt = Warrior({kBikerShotgun, items[0].id, items[1].id, items[2].id, items[3].id});
    std::unique_ptr<CUnit> car = Vehicle({kSedan, kHvyMGTurret});
    CModule* gruntSlots = static_cast<CWarrior*>(grunt.get())->modules;
    CModule* carSlots = static_cast<CVehicle*>(car.get())->modules;
    for (size_t i = 0; i < std::size(items); ++i) {
        ASSERT_EQ(gruntSlots[i + 1].id, items[i].id);
        gruntSlots[i + 1].count = items[i].stored;
    }
    ASSERT_EQ(carSlots[1].id, turret.id);
    carSlots[1].count = turret.stored;
    // A design as the design screen saves it (full health), and one with
    // none.
    for (const int health : {-1, 0}) {
        SCOPED_TRACE(health < 0 ? "full health" : "no health");
        for (CUnit* u : {grunt.get(), car.get()}) u->health_curr = static_cast<uint8_t>(health < 0 ? u->health_max : 0);
        ASSERT_EQ(SaveUnitFile("Overfull", "Overfull", *grunt), 1);
        ASSERT_EQ(SaveUnitFile("Overfull Car", "Overfull Car", *car), 1);
        std::unique_ptr<CUnit> back(LoadUnitFromFile("Overfull"));
        auto* w = dynamic_cast<CWarrior*>(back.get());
        ASSERT_NE(w, nullptr);
        for (size_t i = 0; i < std::size(items); ++i) {
            SCOPED_TRACE(items[i].name);
            EXPECT_EQ(w->modules[i + 1].id, items[i].id);
            EXPECT_EQ(w->modules[i + 1].count, items[i].loaded);
        }
        back.reset(LoadUnitFromFile("Overfull Car"));
        auto* v = dynamic_cast<CVehicle*>(back.get());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->modules[1].count, turret.loaded) << turret.name;
    }
}

// Folders and spaces in names; saving over a design replaces its entry.
TEST_F(UnitDesignTest, NamesHoldFoldersAndSpacesAndSavingAgainReplaces)
{
    auto first = Vehicle({kTrike, kHvyMGTurret});
    ASSERT_EQ(SaveUnitFile("Biker\\Road Hog", "Road Hog", *first), 1);
    auto second = Vehicle({kSedan});
    ASSERT_EQ(SaveUnitFile("Biker\\Road Hog", "Road Hog", *second), 1);
    Datafile df;
    EXPECT_EQ(df.Open(UnitDesignFolder() + "Biker\\Road Hog.UNV", "rb"), 1);
    df.CloseNoSort();
    std::unique_ptr<CUnit> back(LoadUnitFromFile("biker\\road hog"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(StoreUnitDesign(*back), StoreUnitDesign(*second));
}

// With several entries the named one is read (none: nothing); a single
// entry is read whatever its name.
TEST_F(UnitDesignTest, EntriesAreFoundByNameUnlessThereIsOnlyOne)
{
    auto car = Vehicle({kSedan, kHvyMGTurret});
    auto grunt = Warrior({kBikerShotgun});
    WriteEntries("Pair.UNV", {{"Car", StoreUnitDesign(*car)}, {"Grunt", StoreUnitDesign(*grunt)}});
    std::unique_ptr<CUnit> u(LoadUnitFile("Pair", "grunt"));
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(IsUnitOfClass(u.get(), "CWarrior"));
    u.reset(LoadUnitFile("Pair", "Car"));
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(IsUnitOfClass(u.get(), "CVehicle"));
    EXPECT_EQ(LoadUnitFile("Pair", "Tank"), nullptr);
    EXPECT_EQ(LoadUnitFromFile("Pair"), nullptr);

    ASSERT_EQ(SaveUnitFile("Solo", "Another Name", *grunt), 1);
    u.reset(LoadUnitFromFile("Solo"));
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(IsUnitOfClass(u.get(), "CWarrior"));
}

// Of two designs that differ only by extension the directory search's
// first match is read.
TEST_F(UnitDesignTest, TwoKindsOfOneNameGiveTheFirstFound)
{
    auto car = Vehicle({kSedan});
    auto grunt = Warrior({kBikerShotgun});
    ASSERT_EQ(SaveUnitFile("Twin", "Twin", *grunt), 1);
    ASSERT_EQ(SaveUnitFile("Twin", "Twin", *car), 1);
    std::unique_ptr<CUnit> u(LoadUnitFromFile("Twin"));
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(IsUnitOfClass(u.get(), "CVehicle"));   // .UNV sorts before .UNW
}

// A loaded design is not drawn, hovered or seen by anyone, and its first
// usable weapon is armed.
TEST_F(UnitDesignTest, LoadingClearsMarksAndArmsTheFirstWeapon)
{
    auto car = Vehicle({kSedan, kHvyMGTurret});
    car->flags |= UNIT_DRAWN | UNIT_HOVERED | UNIT_SELECTED;
    car->vis_flags = 0xFF;
    ASSERT_EQ(car->GetWeaponRange(), 0);
    ASSERT_EQ(SaveUnitFile("Armed", "Armed", *car), 1);
    std::unique_ptr<CUnit> u(LoadUnitFromFile("Armed"));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->flags & (UNIT_DRAWN | UNIT_HOVERED), 0u);
    EXPECT_NE(u->flags & UNIT_SELECTED, 0u);
    EXPECT_EQ(u->vis_flags, 0);
    EXPECT_GT(u->GetWeaponRange(), 0);
    EXPECT_EQ(static_cast<CVehicle*>(u.get())->modules[1].active, 1);
}

// Files from elsewhere: anything that is not one whole version-1 unit gives
// nothing, and the archive version later loads go by stays as it was.
TEST_F(UnitDesignTest, BadFilesGiveNothing)
{
    auto car = Vehicle({kSedan, kHvyMGTurret});
    const std::vector<uint8_t> good = StoreUnitDesign(*car);
    std::vector<uint8_t> version2 = good;
    version2[0] = 2;
    std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> notUnit = StoreObjectToBytes(&GetPlayer(1));
    notUnit.insert(notUnit.begin(), {1, 0, 0, 0});
    std::vector<uint8_t> tooLarge = good;
    tooLarge.resize(kMaxUnitDesignBytes + 1);
    std::vector<uint8_t> unknownClass = good;
    unknownClass[10] = 'X';   // "XVehicle"
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"another version", version2}, {"cut short", cut},           {"not a unit", notUnit},
        {"too large", tooLarge},       {"unknown class", unknownClass}, {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_archiveVersion = 7;
        WriteEntries("Bad.UNW", {{"Bad", c.bytes.empty() ? std::vector<uint8_t>{0} : c.bytes}});
        EXPECT_EQ(LoadUnitFromFile("Bad"), nullptr);
        EXPECT_EQ(ReadUnitDesign(c.bytes.data(), c.bytes.size()), nullptr);
        EXPECT_EQ(g_archiveVersion, 7);
    }
    g_archiveVersion = 1;
    dir.WriteFile("Units/Junk.UNW", std::string("not a datafile at all"));
    EXPECT_EQ(LoadUnitFromFile("Junk"), nullptr);
    EXPECT_EQ(LoadUnitFromFile("Missing"), nullptr);
    WriteEntries("Empty.UNV", {});
    EXPECT_EQ(LoadUnitFromFile("Empty"), nullptr);
}

}  // namespace
