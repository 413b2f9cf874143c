// Shared set-up of the design and catalogue tests: the real module families
// with their art skipped, module services whose data directory is a
// temporary folder, recording unit hooks, fresh players on an open field,
// and designs made from real modules.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/archive.h"
#include "engine/palette.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "shell/game_app.h"
#include "support/ascii_map.h"
#include "support/ground_providers.h"
#include "support/module_fakes.h"
#include "support/temp_dir.h"
#include "units/building.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/unit_hooks.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"
#include "unit_fixture.h"

// Module types the designs are made of.
enum : int {
    kSedan = 1,              // price 6000, tribe 0
    kTripodGunPlace = 5,     // immobile, price 2500
    kTrike = 9,              // Biker, 9000
    kBikerHeroChassis = 10,  // Biker, -20000
    kHvyMGTurret = 100,
    kBikerShotgun = 311,
    kEnforcerLasRifle = 317,
    kFragGrenade = 400,
};

// Services whose weapon test is the unit's own.
class DesignServices : public FakeModuleServices {
public:
    bool UnitHasWeapon(const CUnit& unit) override { return unit.HasWeapon() != 0; }
};

// Recording hooks that also keep the unit messages sent.
struct DesignHooks : RecordingHooks {
    std::vector<std::vector<uint8_t>> unitMessages;
    bool SendUnit(int unitId) override
    {
        unitMessages.push_back(BuildUnitMessage(unitId));
        return true;
    }
};

class DesignFixture : public ::testing::Test {
protected:
    TestBattleClock clock;   // designs are read and units bought with no main frame
    TempDir dir;
    DesignHooks hooks;
    DesignServices* services = nullptr;

    void SetUp() override
    {
        auto fake = std::make_unique<DesignServices>();
        services = fake.get();
        services->dataDir = dir.path();
        SetModuleServices(std::move(fake));
        g_moduleCatalog.Fill();
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        g_playerTable[0].Init();
        for (int p = 1; p < kPlayerCount; ++p) ResetPlayer(p);
        SetDefaultPlayerColours();
        SetBattlePlayerCount(8);
        hooks.playerCount = 8;
        SetUnitHooks(&hooks);
        g_skipModuleArt = 1;
        g_archiveVersion = 1;
        g_appState = kStateBattle;
        g_unitCatalog.Clear();
        g_unitCatalog.SetPurchaseReady(1);
        LoadAsciiMap(OpenField(32, 32));
    }
    void TearDown() override
    {
        g_unitTable.ClearAll();
        g_unitCatalog.Clear();
        g_unitCatalog.SetPurchaseReady(0);
        g_unitCatalog.SetPreviewUnit(nullptr);
        SetUnitHooks(nullptr);
        SetModuleServices(nullptr);
        g_skipModuleArt = 0;
        g_archiveVersion = 1;
        g_appState = kStateDisplay;
        g_gameMode = kModeSingle;
        SetPlayerMessageSender(nullptr);
    }
    static std::string OpenField(int width, int height)
    {
        std::string picture;
        for (int y = 0; y < height; ++y) picture += std::string(width, '.') + "\n";
        return picture;
    }

    static std::unique_ptr<CVehicle> Vehicle(std::initializer_list<int> types)
    {
        auto v = std::make_unique<CVehicle>();
        for (int t : types) EXPECT_NE(v->AddModule(t), 0) << "module " << t;
        v->Recalculate();
        return v;
    }
    static std::unique_ptr<CWarrior> Warrior(std::initializer_list<int> types)
    {
        auto w = std::make_unique<CWarrior>();
        for (int t : types) EXPECT_NE(w->AddModule(t), 0) << "module " << t;
        w->Recalculate();
        return w;
    }
    // The Biker headquarters (cost 50000): a building with art, so buildable.
    static std::unique_ptr<CBuilding> Headquarters() { return CreateHQForTribe(2); }


    // Player p gets a headquarters standing at cell (cx, cy) as its base.
    CBuilding* PutHeadquarters(int id, int p, int cx, int cy)
    {
        std::unique_ptr<CBuilding> hq = Headquarters();
        CBuilding* raw = hq.release();
        raw->player_id = static_cast<uint8_t>(p);
        g_unitTable.PutUnitAt(id, raw);
        raw->SetPos(cx * kCellPixels, cy * kCellPixels);
        GetPlayer(p).base_x = raw->pos.x;
        GetPlayer(p).base_y = raw->pos.y;
        return raw;
    }
};
