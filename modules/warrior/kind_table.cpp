/*
 * Expands compact rows of numbers into launch records and warrior traits, builds one behaviour per
 * row and registers it with the module system. BindKindTable drives this: TraitsFromRow unpacks a
 * row through HitFromList and ShotFromList, and the factory then makes the behaviour from the
 * result. Two behaviours add to the common one: RandomDelayKind varies when a shot starts, and
 * FlamerKind, built on it, may scatter fires when its warrior dies.
 */
#include "modules/warrior/kind_table.h"

#include <cstdint>
#include <string_view>

#include "units/unit_table.h"
#include "units/warrior.h"

namespace {

// A spilled fire: one chance in kSpillOdds per shot left, within
// kSpillSpread / 2 pixels of the body; its life and delay follow one raw
// draw v as base + (v x spread) >> 20.
constexpr int kSpillOdds = 10;
constexpr int kSpillSpread = 48;
constexpr int kRawDraw = 1 << 20;   // Random of this returns the generator's raw value
constexpr int kSpillLifeBase = 1300, kSpillLifeSpread = 1000;
constexpr int kSpillDelayBase = 250, kSpillDelaySpread = 500;
// The parts common to each spilled fire; OnDestroyed copies this and fills in place, life and
// delay.
constexpr EffectLaunch kSpilledFire = [] {
    EffectLaunch e;
    e.kind = 5, e.art = 14, e.flags = 2064, e.drawMode = 8, e.sound = -1, e.radius = 15;
    e.damage[2] = 2;
    return e;
}();

// The flame's start delay: base + Random(spread) ms.
constexpr int kFlameDelayBase = 200;
constexpr int kFlameDelaySpread = 100;

}  // namespace

// Position alone gives a number its meaning, so the order here must match the tables. The
// fragmentation grenade's burst, for example, reads as kind 5, art 20, life 2100, delay 5000 and
// impact damage 20. Source and target are not in the list; the launcher sets them.
EffectLaunch HitFromList(const int (&v)[18])
{
    EffectLaunch e;
    e.kind = v[0], e.art = v[1], e.followId = v[2], e.owner = v[3], e.flags = v[4], e.drawMode = v[5];
    e.sound = v[6], e.colour = v[7], e.trailColour = v[8], e.length = v[9], e.radius = v[10];
    e.speed = v[11], e.life = v[12], e.delay = v[13];
    for (int i = 0; i < 4; ++i) e.damage[i] = v[14 + i];
    return e;
}

EffectLaunchEx ShotFromList(const int (&v)[22])
{
    EffectLaunchEx e;
    // Offset and range come before the kind, so indices run two ahead of HitFromList's up to the
    // delay; accuracy at 16 then pushes the damages to 17..20.
    e.offset = v[0], e.range = v[1], e.kind = v[2], e.art = v[3], e.followId = v[4], e.owner = v[5];
    e.flags = v[6], e.drawMode = v[7], e.sound = v[8], e.colour = v[9], e.trailColour = v[10];
    e.length = v[11], e.radius = v[12], e.speed = v[13], e.life = v[14], e.delay = v[15], e.accuracy = v[16];
    for (int i = 0; i < 4; ++i) e.damage[i] = v[17 + i];
    e.heading = v[21];
    return e;
}

WarriorKindTraits TraitsFromRow(const KindRow& r)
{
    WarriorKindTraits s;
    s.className = r.className;
    s.artName = r.art;
    s.clan = r.clan;
    s.female = r.female;
    s.hero = r.hero;
    s.moveMode = r.moveMode;
    s.maxHealth = r.maxHealth;
    s.capacity = r.capacity;
    s.weight = r.weight;
    s.powerCapacity = r.powerCapacity;
    s.speed = r.speed;
    s.viewRange = r.viewRange;
    s.range = r.range;
    s.fireInterval = r.fireInterval;
    for (int i = 0; i < 4; ++i) s.resist[i] = r.resist[i];
    s.magazine = r.magazine;
    s.reloadCost = r.reloadCost;
    s.price = r.price;
    s.ranged = r.ranged;
    s.energy = r.powerPerShot > 0;
    s.powerPerShot = r.powerPerShot;
    s.hit = HitFromList(r.hit);
    s.shot = ShotFromList(r.shot);
    for (int i = 0; i < 3; ++i) {
        s.headRgb[i] = r.head[i];
        s.trailRgb[i] = r.trail[i];
    }
    return s;
}

void BindKindTable(std::span<const KindRow> rows, std::unique_ptr<KindSlot[]>& slots, KindFactory make)
{
    // Built on the first call only; later calls register the same behaviours again, so they must
    // pass the same rows. The traits are filled before the factory runs because it receives them,
    // together with the slot's art.
    if (!slots) {
        slots = std::make_unique<KindSlot[]>(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            slots[i].traits = TraitsFromRow(rows[i]);
            slots[i].behaviour = make(rows[i], slots[i].traits, slots[i].art);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row whose name and id disagree with the module list is not bound.
        const ModuleClass* mc = ModuleClassOfType(rows[i].id);
        if (!mc || std::string_view(mc->name) != rows[i].className) continue;
        RegisterWarriorKind(*slots[i].behaviour);
    }
}

CWarrior* AsWarrior(CUnit& unit)
{
    return IsUnitOfKind(&unit, UnitKind::Warrior) ? static_cast<CWarrior*>(&unit) : nullptr;
}

MapPoint WarriorPlace(const CWarrior& w) { return w.ResolvePoint(w.pos.x, w.pos.y); }

bool AimsAtNonWarriorUnit(const CWarrior& w)
{
    const MapPoint t = w.GetTarget();
    // An x of -2 marks a pair that names a unit by its id in y: (-2, 37) looks up unit 37, while
    // (300, 37) is false without a lookup.
    return t.x == -2 && !IsUnitOfKind(g_unitTable.GetUnit(t.y), UnitKind::Warrior);
}

int RandomDelayKind::LaunchShot(CWarrior& w, int hitId) const
{
    EffectLaunchEx e = ShotArgs(w, hitId);
    // Replaces the delay from the row: base 200 with a draw of 40 starts the shot after 240 ms.
    e.delay = m_delayBase + GetModuleServices().Random(m_delaySpread);
    return GetModuleServices().LaunchEffectEx(e);
}

FlamerKind::FlamerKind(const WarriorKindTraits& traits, CAnimPix& art)
    : RandomDelayKind(traits, art, kFlameDelayBase, kFlameDelaySpread)
{
}

void FlamerKind::OnDestroyed(CModule& m, CUnit& unit) const
{
    CWarrior* w = AsWarrior(unit);
    if (!w) return;
    ModuleServices& services = GetModuleServices();
    StartDying(m, *w, kShortDeathHoldMs);
    const MapPoint at = WarriorPlace(*w);
    for (int i = 0; i < m.count; ++i) {
        if (services.Random(kSpillOdds) != 1) continue;
        EffectLaunch e = kSpilledFire;
        const int x = at.x + services.Random(kSpillSpread) - kSpillSpread / 2;
        const int y = at.y + services.Random(kSpillSpread) - kSpillSpread / 2;
        // The result is dropped, but the call still advances the generator; removing it would
        // shift the draws that follow.
        services.Random(kRawDraw);   // a draw the fire's order of draws keeps
        const int64_t v = services.Random(kRawDraw);
        e.sourceX = e.targetX = x;
        e.sourceY = e.targetY = y;
        // Life and delay share one draw, so a fire that starts later also burns longer: v =
        // 524288, half of 1 << 20, gives life 1300 + 500 = 1800 and delay 250 + 250 = 500.
        e.life = kSpillLifeBase + static_cast<int>((v * kSpillLifeSpread) >> 20);
        e.delay = kSpillDelayBase + static_cast<int>((v * kSpillDelaySpread) >> 20);
        services.LaunchEffect(e);
    }
    DeathCry(*w);
}
