// Recording stand-ins for what modules reach outside their layer, and a
// scope that installs them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/module_services.h"

struct PlayedSound {
    int id, loop, volume, frequency, pan;
    bool operator==(const PlayedSound&) const = default;
};

class FakeModuleServices : public ModuleServices {
public:
    int GameClock() override { return clock; }
    int Random(int n) override;
    int LaunchEffect(const EffectLaunch& e) override;
    int LaunchEffectEx(const EffectLaunchEx& e) override;
    int MapWidth() override { return mapWidth; }
    int MapHeight() override { return mapHeight; }
    MapPoint MapToScreen(int x, int y) override { return {x - scroll.x + origin.x, y - scroll.y + origin.y}; }
    int UnitAtPixel(int, int) override { return 0; }
    int MoveCost(int, int, int, int) override { return 1; }
    bool UnitHasWeapon(const CUnit& unit) override;
    int PlaySound(int id, int loop, int volume, int frequency, int pan) override;
    plat::Surface* PanelSurface() override { return panel; }
    plat::Font* PanelFont() override { return nullptr; }
    void AddMessageLine(const std::string& text) override { messages.push_back(text); }
    std::string DataDir() override { return dataDir; }
    std::string MediaDir() override { return mediaDir; }

    int clock = 0;
    int mapWidth = 64, mapHeight = 64;
    MapPoint scroll{0, 0};
    MapPoint origin{0, 0};
    plat::Surface* panel = nullptr;
    std::string dataDir, mediaDir;
    // The weapon range each unit has now (set by test behaviours).
    std::map<const CUnit*, int> weaponRange;

    std::vector<EffectLaunch> launches;
    std::vector<EffectLaunchEx> launchesEx;
    std::vector<PlayedSound> sounds;
    std::vector<std::string> messages;
    std::vector<int> draws;   // n of every Random(n)
    int nextEffectId = 1;
};

// Installs a FakeModuleServices for the scope; the default comes back after.
class ScopedModuleServices {
public:
    ScopedModuleServices();
    ~ScopedModuleServices();
    ScopedModuleServices(const ScopedModuleServices&) = delete;
    ScopedModuleServices& operator=(const ScopedModuleServices&) = delete;
    FakeModuleServices& operator*() const { return *m_fake; }
    FakeModuleServices* operator->() const { return m_fake; }

private:
    FakeModuleServices* m_fake;
};
