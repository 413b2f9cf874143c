/*
 * Notes draws, effect launches, animation loads and sounds in lists that a test reads afterwards,
 * and gives simple answers back. The scope class makes one such recorder the current module
 * services.
 */
#include "module_fakes.h"

#include "engine/anim_pix.h"
#include "engine/gamemath.h"
#include "units/unit.h"

int FakeModuleServices::Random(int n)
{
    draws.push_back(n);
    return RandomInt(n);
}

int FakeModuleServices::LaunchEffect(const EffectLaunch& e)
{
    launches.push_back(e);
    // Both launch methods take their ids from this counter, so the numbering runs on across the
    // two lists.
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
    if (it == weaponRange.end())
        return unit.HasWeapon() != 0;
    // A listed range of 0 means unarmed, whatever the unit itself would say.
    return it->second != 0;
}

bool FakeModuleServices::LoadAnimation(CAnimPix& anim, const std::string& gamePath, int directions,
                                       int framesPerDirection, int flags)
{
    animationLoads.push_back({gamePath, directions, framesPerDirection, flags});
    if (artFrames <= 0)
        return false;
    anim.Frames().resize(static_cast<size_t>(artFrames));
    anim.SetLayout(flags, directions, directions, framesPerDirection, 100);
    return true;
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
    // Ownership moves away here, so the raw pointer has to be taken first.
    SetModuleServices(std::move(fake));
}

ScopedModuleServices::~ScopedModuleServices() { SetModuleServices(nullptr); }
