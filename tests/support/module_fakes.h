// Recording stand-ins for what modules reach outside their layer, and a
// scope that installs them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/module_services.h"
#include "support/played_sound.h"

struct UnitRectCall {
    bool place;   // false: removed
    MapRect rect;
    int unitId;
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
    void PlaceUnitRect(const MapRect& rect, int unitId) override { rectCalls.push_back({true, rect, unitId}); }
    void RemoveUnitRect(const MapRect& rect, int unitId) override { rectCalls.push_back({false, rect, unitId}); }
    // A unit listed in weaponRange answers from there, any other unit itself.
    bool UnitHasWeapon(const CUnit& unit) override;
    int LocalPlayer() override { return localPlayer; }
    int PlaySound(int id, int loop, int volume, int frequency, int pan) override;
    plat::Surface* PanelSurface() override { return panel; }
    plat::Font* PanelFont() override { return nullptr; }
    void AddMessageLine(const std::string& text) override { messages.push_back(text); }
    std::string DataDir() override { return dataDir; }
    std::string MediaDir() override { return mediaDir; }
    // Records the request; with artFrames > 0 the animation gets that many
    // empty frames in the asked layout (and true), else it stays empty.
    bool LoadAnimation(CAnimPix& anim, const std::string& gamePath, int directions, int framesPerDirection,
                       int flags) override;

    int clock = 0;
    int mapWidth = 64, mapHeight = 64;
    MapPoint scroll{0, 0};
    MapPoint origin{0, 0};
    plat::Surface* panel = nullptr;
    std::string dataDir, mediaDir;
    int localPlayer = 0;
    int artFrames = 0;
    // The weapon range each unit has now (set by test behaviours).
    std::map<const CUnit*, int> weaponRange;

    std::vector<EffectLaunch> launches;
    std::vector<EffectLaunchEx> launchesEx;
    std::vector<PlayedSound> sounds;
    std::vector<std::string> messages;
    std::vector<UnitRectCall> rectCalls;
    struct AnimationLoad {
        std::string path;
        int directions, framesPerDirection, flags;
    };
    std::vector<AnimationLoad> animationLoads;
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
