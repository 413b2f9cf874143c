#include "module_fakes.h"

#include "engine/gamemath.h"

int FakeModuleServices::Random(int n)
{
    draws.push_back(n);
    return RandomInt(n);
}

int FakeModuleServices::LaunchEffect(const EffectLaunch& e)
{
    launches.push_back(e);
    return nextEffectId++;
}

int FakeModuleServices::LaunchEffectEx(const EffectLaunchEx& e)
{
    launchesEx.push_back(e);
    return nextEffectId++;
}

bool FakeModuleServices::UnitHasWeapon(const CUnit& unit)
{
    auto it = weaponRange.find(&unit);
    return it != weaponRange.end() && it->second != 0;
}

int FakeModuleServices::PlaySound(int id, int loop, int volume, int frequency, int pan)
{
    sounds.push_back({id, loop, volume, frequency, pan});
    return 1;
}

ScopedModuleServices::ScopedModuleServices()
{
    auto fake = std::make_unique<FakeModuleServices>();
    m_fake = fake.get();
    SetModuleServices(std::move(fake));
}

ScopedModuleServices::~ScopedModuleServices() { SetModuleServices(nullptr); }
