/*
 * Carries a warrior through its life by way of the kind module it wears. Install adds the kind's
 * stats and art, Activate arms it, Update runs walking and the timed animations, Fire launches a
 * hit and then the shot that follows it, and OnDestroyed starts the dying. All of them share
 * m.time: an action sets it ahead of the clock, and until it has passed Update keeps the warrior
 * standing and Fire refuses. Energy kinds live on the warrior's power, the others on m.count,
 * where any value but 0 means loaded.
 */
#include "modules/warrior/warrior_kind.h"

#include <algorithm>
#include <cstdio>

#include "engine/palette.h"
#include "modules/module_catalog.h"
#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

constexpr float kSpeedScale = 0.02f;
constexpr float kWalkClockScale = 25.0f;
constexpr int kMinTargetSize = 16;
const char* const kArtFolder = "\\Units\\Art\\";

uint8_t AddClamped(uint8_t field, int delta)
{
    // The sum is made as int and then clamped, since a uint8_t would wrap: 250 plus 20 stops at
    // 255 instead of becoming 14. Subtracting the same delta restores the old value only if no
    // limit was hit.
    return static_cast<uint8_t>(std::clamp(static_cast<int>(field) + delta, 0, 255));
}

// Speed bonus of the rank bits 0, 0x800, 0x1000, 0x1800.
int RankSpeedBonus(uint32_t flags)
{
    static constexpr int kBonus[4] = {0, 4, 6, 8};
    // The shift turns the two rank bits into an index from 0 to 3: 0x1000 becomes 2, a bonus of 6.
    return kBonus[(flags & UNIT_RANK_MASK) >> 11];
}

bool IsKindModule(const CModule& m) { return m.id != 0 && m.IsKindOf("CModuleWarriorGeneric"); }

// Another kind is already worn: in an earlier slot than m, or, for a module
// outside the slots (a catalogue prototype), in any slot.
bool WearsAnotherKind(const CWarrior& w, const CModule& m)
{
    // Slots are told apart by address, so m must be the slot itself, not a copy. With kinds in
    // slots 0 and 2, the answer is false for slot 0 and true for slot 2.
    for (const CModule& slot : w.modules) {
        if (&slot == &m) return false;
        if (IsKindModule(slot)) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- install

void WarriorKindBehaviour::Common(CWarrior& w, int sign) const
{
    // Install calls this with +1 and removal with -1, so a stat added to this list is also taken
    // back.
    SetAnimState8(w);
    w.health_max = AddClamped(w.health_max, sign * m_traits.maxHealth);
    w.capacity_kg = AddClamped(w.capacity_kg, sign * m_traits.capacity);
    w.load_kg = AddClamped(w.load_kg, sign * m_traits.weight);
    w.view_range = AddClamped(w.view_range, sign * m_traits.viewRange);
    for (int i = 0; i < 4; ++i) w.resist[i] = AddClamped(w.resist[i], sign * m_traits.resist[i]);
}

int WarriorKindBehaviour::Install(CModule& m, CUnit& unit, int on) const
{
    if (!IsUnitOfKind(&unit, UnitKind::Warrior)) return 0;
    CWarrior& w = static_cast<CWarrior&>(unit);
    ModuleServices& services = GetModuleServices();
    if (!on) {
        // A second kind the warrior never wore (refused when its slots were
        // installed again) leaves without taking anything of the first.
        if (WearsAnotherKind(w, m)) return 1;
        // Mirrors the install, which gives a clan only to a warrior without one; a warrior of a
        // different clan keeps it.
        if (m_traits.clan != 0 && m_traits.clan == w.clan_id) w.clan_id = 0;
        // The art must go, because Install refuses a warrior that still has some.
        w.SetArt(nullptr);
        w.move_mode = MOVE_NONE;
        w.animation_counter = 0;
        w.SetWeaponRange(0);
        m.active = 0;
        Common(w, -1);
        return 1;
    }
    // One kind a warrior: the art says so once it is loaded, the slots
    // always (art may be skipped or missing).
    if (w.art || WearsAnotherKind(w, m)) return 0;
    if (w.clan_id == 0) w.clan_id = static_cast<uint8_t>(std::clamp(m_traits.clan, 0, kMaxClan));
    w.SetFemale(m_traits.female);
    // The art belongs to the kind and is loaded by the first warrior that needs it. If loading
    // fails the frame count stays 0, the warrior goes without art and the next install tries
    // again.
    w.SetHero(m_traits.hero);
    if (m_art.FrameCount() == 0 && !g_skipModuleArt)
        services.LoadAnimation(m_art, services.DataDir() + kArtFolder + m_traits.artName, kWarriorArtDirections, 0,
                               kWarriorArtFlags);
    if (m_art.FrameCount() > 0) w.SetArt(&m_art);
    if (m.time <= 0 || w.last_time <= 0) m.time = services.GameClock();
    w.move_mode = static_cast<uint8_t>(m_traits.moveMode);
    w.power_max = m_traits.powerCapacity;
    if (m.count != 0 && m.active) w.SetWeaponRange(m_traits.range);
    // Cuts a surplus, 30 rounds to a magazine of 24. With a magazine of -1 it also turns a count
    // of 0 into -1, which reads as loaded.
    if (m_traits.magazine < m.count) m.count = m_traits.magazine;
    if (w.power > w.power_max) w.power = w.power_max;
    Common(w, +1);
    return 1;
}

// ---------------------------------------------------------------- arming

int WarriorKindBehaviour::Activate(CModule& m, CUnit& unit) const
{
    if (!IsUnitOfKind(&unit, UnitKind::Warrior)) return 0;
    CWarrior& w = static_cast<CWarrior&>(unit);
    const int now = GetModuleServices().GameClock();
    if (m_traits.energy) {
        if (m.active && m.count != 0 && w.power > 0) return 1;
        if (m.time <= now) {
            if (w.power > 0) {
                // The other weapons are disarmed before the range is set, because a Deactivate
                // sets the range to 0 and would wipe the new one.
                DeactivateWeaponModules(w, w.modules);
                w.SetWeaponRange(m_traits.range);
                m.active = 1;
                m.count = m_traits.magazine;
            } else {
                w.animation_counter = 0;
                SetAnimState8(w);
                m.active = 0;
            }
        }
        return m.active == 1;
    }
    // An ammunition kind that is already armed answers 0, whereas an armed energy kind with power
    // answers 1 above.
    if (m.active) return 0;
    if (now < m.time) return 0;
    if (m.count != 0) {
        DeactivateWeaponModules(w, w.modules);
        w.SetWeaponRange(m_traits.range);
        m.active = 1;
    } else {
        w.animation_counter = 0;
        SetAnimState8(w);
        m.active = 0;
    }
    return m.active == 1;
}

int WarriorKindBehaviour::Deactivate(CModule& m, CUnit& unit) const
{
    // Leaves m.count alone, so a weapon put away keeps its rounds; callers that ran out of power
    // set the count to 0 themselves.
    if (!m.active || !IsUnitOfKind(&unit, UnitKind::Warrior)) return 0;
    CWarrior& w = static_cast<CWarrior&>(unit);
    w.SetWeaponRange(0);
    w.animation_counter = 0;
    SetAnimState8(w);
    m.active = 0;
    return 1;
}

// ---------------------------------------------------------------- animation clock

void WarriorKindBehaviour::SettlePower(CModule& m, CWarrior& w) const
{
    // Shots left follow the power pack; an empty pack disarms.
    if (w.power > 0) {
        // Power coming back reloads the count but does not arm the module; that takes an Activate.
        m.count = -1;
    } else if (m.active) {
        Deactivate(m, w);
        m.count = 0;
    }
}

int WarriorKindBehaviour::Update(CModule& m, CUnit& unit, int now, float dt) const
{
    if (!IsUnitOfKind(&unit, UnitKind::Warrior)) return 1;
    CWarrior& w = static_cast<CWarrior&>(unit);
    if (m_traits.energy) SettlePower(m, w);
    if (m.time < now) {
        if (w.IsMoving()) {
            // A speed below 1 is worked out anew on each call, so a new rank takes effect at once:
            // 24 with a bonus of 6 gives 0.6.
            if (w.speed < 1.0f) w.speed = static_cast<float>(m_traits.speed + RankSpeedBonus(w.flags)) * kSpeedScale;
            if (w.animation_counter == 0) {
                w.animation_counter = 1;
            } else {
                w.animation_state = WARRIOR_ANIM_WALK;
                // The fraction is dropped: dt 0.0625, move_rate 16 and speed 0.5 give 12.5, so the
                // counter moves by 12. It wraps to 1, since 0 means standing.
                w.animation_counter += static_cast<int>(dt * static_cast<float>(w.move_rate) * w.speed * kWalkClockScale);
                if (w.animation_counter >= kWalkCycleEnd) w.animation_counter = 1;
            }
        } else {
            SetAnimState8(w);
            w.animation_counter = 0;
        }
        return 1;
    }
    // A timed action: the warrior stands until it ends.
    w.speed = 0.0f;
    // Counter 0 during a hold means the animation is over but the time is not.
    if (w.animation_counter == 0) {
        SetAnimState8(w);
        return 1;
    }
    bool ended = false;
    // The factors set the pace: for a dt of 0.5 the counter gains 500 when firing, 375 when
    // throwing and 250 when kneeling.
    switch (w.animation_state) {
    case WARRIOR_ANIM_FIRE:
        w.animation_counter += static_cast<int>(dt * 1000.0f);
        ended = w.animation_counter >= kFireAnimEnd;
        break;
    case WARRIOR_ANIM_THROW:
        w.animation_counter += static_cast<int>(dt * 750.0f);
        ended = w.animation_counter >= kThrowAnimEnd;
        break;
    case WARRIOR_ANIM_KNEEL:
        w.animation_counter += static_cast<int>(dt * 500.0f);
        ended = w.animation_counter >= kKneelAnimEnd;
        break;
    case WARRIOR_ANIM_DYING:
        w.animation_counter += static_cast<int>(dt * 1000.0f);
        // Does not set ended, as the reset below would overwrite the dead state.
        if (w.animation_counter > kDyingAnimEnd) {
            w.health_curr = 0;
            w.animation_state = WARRIOR_ANIM_DEAD;
            w.animation_counter = 0;
        }
        break;
    default:
        break;
    }
    if (ended) {
        w.animation_counter = 0;
        SetAnimState8(w);
    }
    return 1;
}

// This state with the counter at 0 is the standing pose; AfterShot sets the counter to 1 to play
// the firing.
void WarriorKindBehaviour::SetAnimState8(CWarrior& w) { w.animation_state = WARRIOR_ANIM_FIRE; }
void WarriorKindBehaviour::SetAnimState13(CWarrior& w) { w.animation_state = WARRIOR_ANIM_THROW; }
void WarriorKindBehaviour::SetAnimState18(CWarrior& w) { w.animation_state = WARRIOR_ANIM_KNEEL; }

// ---------------------------------------------------------------- death

void WarriorKindBehaviour::StartDying(CModule& m, CWarrior& w, int holdMs)
{
    // Starts at 1 because Update takes 0 for a finished action. The hold must outlast the
    // animation, or Update returns to standing or walking before the health is set to 0.
    w.animation_counter = 1;
    w.animation_state = WARRIOR_ANIM_DYING;
    m.time = GetModuleServices().GameClock() + holdMs;
}

void WarriorKindBehaviour::DeathCry(CWarrior& w)
{
    const int voice = w.VoiceSound(kDeathCryVoice);
    const MapPoint at = w.ResolvePoint(w.pos.x, w.pos.y);
    if (voice >= 0 && at.x >= 0) PlayPositionalSound(voice, at.x, at.y, kDeathCryQuieter);
}

void WarriorKindBehaviour::OnDestroyed(CModule& m, CUnit& unit) const
{
    if (!IsUnitOfKind(&unit, UnitKind::Warrior)) return;
    CWarrior& w = static_cast<CWarrior&>(unit);
    StartDying(m, w, kDeathHoldMs);
    DeathCry(w);
}

// ---------------------------------------------------------------- status line

std::string WarriorKindBehaviour::StatusText(const CModule& m, const CWarrior& w) const
{
    std::string name = g_moduleCatalog.Entry(m.id).GetName();
    const size_t br = name.find("\r\n");
    // Of a name with a line break only the part after the first break is shown.
    if (br != std::string::npos) name = name.substr(br + 2);
    char text[160];
    if (m_traits.energy)
        std::snprintf(text, sizeof text, "%s %01.1fkW", name.c_str(), static_cast<double>(w.power) / 1000.0);
    else if (m.count >= 1)
        std::snprintf(text, sizeof text, "%s  [%d]", name.c_str(), m.count);
    else
        return name;
    return text;
}

int WarriorKindBehaviour::DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const
{
    if (!IsUnitOfKind(&unit, UnitKind::Warrior)) return 0;
    DrawModuleStatusBox(m, box);
    return DrawModuleStatusText(m, box, StatusText(m, static_cast<const CWarrior&>(unit)));
}

// ---------------------------------------------------------------- fire

bool WarriorKindBehaviour::ReadyToFire(CModule& m, CWarrior& w, int now) const
{
    // Catches power used up since the last Update, so this test can itself disarm the module.
    if (m_traits.energy && m.active && w.power < 1) {
        Deactivate(m, w);
        m.count = 0;
        return false;
    }
    const bool loaded = m_traits.energy ? w.power > 0 : m.count != 0;
    return m.active && loaded && m.time < now;
}

EffectLaunch WarriorKindBehaviour::HitArgs(const CWarrior& w, MapPoint target) const
{
    EffectLaunch e = m_traits.hit;
    e.sourceX = e.targetX = target.x;
    e.sourceY = e.targetY = target.y;
    e.owner = w.id;
    return e;
}

int WarriorKindBehaviour::LaunchHit(CWarrior& w, MapPoint target) const
{
    return GetModuleServices().LaunchEffect(HitArgs(w, target));
}

int WarriorKindBehaviour::RangeLimit(const CWarrior& w)
{
    int bonus = 0;
    const MapPoint t = w.GetTarget();
    // For a live unit t.y is its slot number. The unit's footprint, at least 16, extends the
    // reach: range 224 becomes 240 for a footprint of 8 and 288 for one of 64.
    if (IsLiveUnit(t.x, t.y)) bonus = std::max<int>(g_unitTable.GetSlot(t.y)->footprint, kMinTargetSize);
    return w.GetWeaponRange() + bonus;
}

EffectLaunchEx WarriorKindBehaviour::ShotArgs(const CWarrior& w, int hitId) const
{
    EffectLaunchEx e = m_traits.shot;
    const MapPoint muzzle = w.ResolvePoint(w.pos.x, w.pos.y);
    const MapPoint target = w.GetTarget();
    e.sourceX = muzzle.x;
    e.sourceY = muzzle.y - w.GetHeight();
    // The target goes in as GetTarget gives it, unresolved, unlike the hit, which is placed at the
    // resolved point.
    e.targetX = target.x;
    e.targetY = target.y;
    e.range = RangeLimit(w);
    e.followId = hitId;
    e.owner = w.id;
    e.colour = MakePixel16(m_traits.headRgb[0], m_traits.headRgb[1], m_traits.headRgb[2]);
    e.trailColour = MakePixel16(m_traits.trailRgb[0], m_traits.trailRgb[1], m_traits.trailRgb[2]);
    return e;
}

int WarriorKindBehaviour::LaunchShot(CWarrior& w, int hitId) const
{
    return GetModuleServices().LaunchEffectEx(ShotArgs(w, hitId));
}

void WarriorKindBehaviour::AfterShot(CModule& m, CWarrior& w, int now) const
{
    if (m_traits.energy) {
        // Any power above 0 is enough for a shot: with 30 left and a cost of 50 it still fires,
        // and the clamp leaves 0.
        w.power = std::clamp(w.power - m_traits.powerPerShot, 0, 999999999);
        if (w.power < 1) {
            Deactivate(m, w);
            m.count = 0;
        }
    } else {
        m.count = std::clamp(m.count - 1, 0, 255);
        if (m.count < 1) Deactivate(m, w);
    }
    // Comes after Deactivate, which clears the counter; in this order the last shot still shows
    // its animation.
    w.animation_counter = 1;
    SetAnimState8(w);
    m.time = now + m_traits.fireInterval;
}

int WarriorKindBehaviour::Fire(CModule& m, CUnit& unit, int /*mode*/, int now) const
{
    if (!IsUnitOfKind(&unit, UnitKind::Warrior)) return 0;
    CWarrior& w = static_cast<CWarrior&>(unit);
    if (!ReadyToFire(m, w, now)) return 0;
    const MapPoint target = w.ResolvePoint(w.GetTarget().x, w.GetTarget().y);
    if (target.x == -1) return 0;
    // The hit is launched first because the shot needs its id to follow.
    const int hitId = LaunchHit(w, target);
    LaunchShot(w, hitId);
    AfterShot(m, w, now);
    return 1;
}

bool RegisterWarriorKind(const WarriorKindBehaviour& behaviour)
{
    const WarriorKindTraits& traits = behaviour.Traits();
    // A kind without a class name is not bound and gives false. The behaviour is passed by address
    // and must outlive the binding.
    return traits.className && BindModuleBehaviour(traits.className, &behaviour, traits.magazine);
}
