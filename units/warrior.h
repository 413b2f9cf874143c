// The warrior: an infantry unit that carries six modules by value.  Slot 0
// holds its kind (body and built-in weapon, families/warrior/warrior_kind.h),
// slots 1 to 5 carried equipment and personal armour.  Nearly every number
// of a warrior (health, sight, capacity, load, power, weapon range,
// resistances, art) is not kept in a design but rebuilt from the modules by
// Recalculate whenever the warrior is loaded, copied, given to another
// player or promoted.
//
// Behaviour runs in slices of 100 ms of game time (at most one second per
// Update call), walking the warrior along its destination and waypoints,
// re-planning blocked routes, entering buildings and vehicles, firing
// through its modules; TakeDamage reacts, kills score and promote.  All of
// it is lockstep simulation: the order of the random draws (waits, the idle
// look-around, the kill roll, the hero choice), the order of the slots and
// the stored field order must not change.
//
// Waypoints: ten 16-bit entries in the packed cell form of PackCellPoint,
// low byte x, high byte y, stored as 20 bytes.  x byte 0xFF is an empty
// entry.  An x byte with bit 7 set is a unit reference whose y byte is the
// whole unit id (0..255); otherwise x is the cell column 0..127 and the y
// byte holds the row in its low 7 bits with bit 7 marking a soft point (a
// turn the path finder added, dropped when movement is blocked).  A soft
// point in row 0 keeps its mark.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/module.h"
#include "units/unit.h"
#include "units/modular_unit.h"

class CAnimPix;

// The empty waypoint entry (x byte 255).
constexpr uint16_t kWaypointEmpty = 0x00FF;
constexpr int kWarriorWaypoints = kWaypointCount;
// Reach of a melee weapon in pixels.
constexpr int kMeleeRange = 32;
// Animation states (animation_state), written by the kind module.
enum : uint8_t {
    WARRIOR_ANIM_WALK = 0,
    WARRIOR_ANIM_FIRE = 8,     // with counter 0: standing
    WARRIOR_ANIM_THROW = 13,
    WARRIOR_ANIM_KNEEL = 18,
    WARRIOR_ANIM_DYING = 21,
    WARRIOR_ANIM_DEAD = 30,
};
// Flag bits of the warrior's behaviour.
enum : uint32_t {
    WARRIOR_NO_ROUTE = UNIT_MOVE_BIT9,      // the path finder found nothing; move postponed
    WARRIOR_FIRED = UNIT_KEPT_VISIBLE,      // fired this slice: damage brings no reaction
};

class CWarrior : public CUnit {
    DECLARE_SERIAL(CWarrior)
public:
    CWarrior();
    ~CWarrior() override;
    CWarrior(const CWarrior&) = delete;
    CWarrior& operator=(const CWarrior&) = delete;

    // ---- The warrior's fields (stored after the unit record) ----
    CModule modules[kModuleSlots];
    CAnimPix* art = nullptr;                 // the kind's animation, not owned; run time only
    uint8_t animation_state = 0;             // WARRIOR_ANIM_*
    uint8_t heading = 0;                     // 256 steps a turn
    uint8_t capacity_kg = 0;
    uint8_t load_kg = 0;
    int32_t animation_counter = 0;           // clock of the current state; 0 idle
    int32_t power = 0;
    int32_t power_max = 0;
    int32_t weapon_range = 0;                // pixels; 0 unarmed, 1..32 melee
    float speed = 0.0f;                      // walking speed factor
    uint8_t resist[4] = {};                  // impact, explosive, energy or fire, toxin (percent)
    uint16_t waypoints[kWarriorWaypoints];   // packed cell points

    // The owner-coloured copy of the art's 16-bit colour table; null without art.
    const uint16_t* ColourTable() const { return m_colours ? m_colours->data() : nullptr; }

    // ---- Record ----
    // The unit part, the six modules as object records, the state bytes,
    // the four ints, speed, the resistances and the 20 waypoint bytes.
    // Loading (archive version 1 only) copies each module read into its
    // slot (a slot whose record yields nothing keeps its module) and ends
    // in Recalculate for the art, after which every stored value (the unit
    // part's flags and bytes, animation row, power, capacity, load, weapon
    // range, resistances and each kept module) is put back as it was stored.
    void Serialize(CArchive& ar) override;
    // CopyFrom when src is a warrior, else nothing.
    void Assign(const CUnit& src) override;
    void Reset() override;
    // Copies the unit and warrior state (the colour table as its own copy);
    // the animation state is not copied.
    void CopyFrom(const CWarrior& src);

    // ---- Modules ----
    // Installs the catalogue's prototype for `type` into the first empty
    // slot; Install's result (0: nothing changed; also with no empty slot).
    int AddModule(int type);
    // Uninstalls the module of slot n and empties it when allowed.
    int RemoveModule(int n);
    // Rebuilds everything the modules add: zeroes it, re-installs the slots
    // in order (removing a module that refuses), adds the rank bonus (health,
    // each resistance +5/+10/+15, view +0/+1/+2, capped at 255); a health of
    // 0 becomes the maximum and a power of 0 the capacity.
    void Recalculate() override;
    // The warrior wears this animation (null: none); its colour table is
    // the animation's with the magenta range moved to the owner's colour.
    void SetArt(CAnimPix* anim);
    // Arms the first ranged weapon of slots 1 to 5 that reaches beyond
    // melee range: 1 when one was armed, else 0.
    int ArmRangedEquipment();

    // ---- Waypoints ----
    int QueueMove(int x, int y) override;
    void ClearWaypoints() override;
    int AddWaypoint(int x, int y) override;
    MapPoint NextWaypoint() override;
    MapPoint PeekWaypoint() const override;
    const uint16_t* GetWaypoints() const override { return waypoints; }
    using CUnit::SetWaypointPattern;
    // Entry i = (x / 32 + pattern[2i], y / 32 + pattern[2i + 1]), the cells
    // kept on the battlefield; a null pattern changes nothing.
    void SetWaypointPattern(const int8_t* pattern, int x, int y);

    // ---- Position ----
    // The centre of the pixel's cell (a negative y stays negative); x < 0 unchanged.
    MapPoint SnapPoint(int x, int y) const override;
    int GetHeight() const override { return 4; }

    // ---- Orders and behaviour ----
    int Update(int now) override;
    int SetDest(int x, int y, int plan) override;
    int SetTarget(int x, int y) override;
    int IsEnemyAt(int x, int y) const override;
    void TakeDamage(uint32_t damage, int attacker) override;
    // Fire(mode 1) on slots 0 to 5 until one acts.
    int UseModules() override { return FireModules(1); }
    int FireModules(int mode);
    void OnDestroyed() override;
    void Stop() override;
    // Stop, (clear the route,) and head for the centre of the own cell; the
    // attack order stays.
    void StopHere() override;
    void StopAndClearRoute() override;
    int CanEnter(int unitId) const override;
    void SetPlayer(int p) override;
    // Activates (on) or deactivates slot n, then the same slot of every other
    // selected warrior of the owner whose kind has the same type.
    void UsePanelItem(int n, int on) override;

    // ---- Values ----
    float GetSpeed() const override { return speed; }
    int GetPower() const override { return power; }
    int GetPowerMax() const override { return power_max; }
    int GetLoad() const override { return load_kg; }
    int GetHeading() const override { return heading; }
    void SetHeading(int h) override { heading = static_cast<uint8_t>(h); }
    int IsBuildable() const override;
    // The view range, half as far again (8-bit sum) on high ground.
    int GetViewRange() const override;
    int GetWeaponRange() const override { return weapon_range; }
    void SetWeaponRange(int r) override { weapon_range = r; }
    void GetResistances(uint32_t* out) const override;
    int GetCost() const override;
    std::string GetDescription() const override;

    // ---- Drawing and the info panel (units/unit_draw.cpp, units/info_panel.cpp) ----
    // Once a frame when a cell under the last drawn area is marked for
    // redraw: selection circle, sprite (a flyer with its shadow), health
    // bar, armed box, rank chevrons, labels.  1 when drawn.
    int Draw(int mode) override;
    // The frame of time + 664 at a screen point (previews); what it covered.
    MapRect DrawSprite(int x, int y, int heading, int time) override;
    // The waypoint and destination markers.
    void DrawPath() override;
    // Marks the area drawn last and the area the warrior covers now.
    void Invalidate() override;
    // Health and power gauges and the six module boxes on the panel.
    void DrawInfoPanel() override;
    // A click at panel point (x, y): a module box toggles its module (a turn
    // message in a network battle).  1 on a box with a module.
    int OnPanelClick(int x, int y) override;

    // Promotes this warrior to the hero of its tribe: rank bits cleared,
    // its kind replaced by the tribe's hero kind, Recalculate.  When the hero
    // kind cannot be fitted the old kind is put back and 0 returned.
    int BecomeHero();

private:
    // The slice's movement part; false ends the slice loop.
    bool MoveSlice(float dt, bool* changed);
    // The slice's attack part; false ends the slice loop.
    bool AttackSlice(int now, bool* changed);
    // Re-plans the route to `goal` (terrain blocks and arrivals); clears the
    // waypoint list on failure when clearOnFailure.
    void Replan(MapPoint goal, bool clearOnFailure, int waitRange);
    void StopAttack();

    std::unique_ptr<std::array<uint16_t, 256>> m_colours;
};

// Points and counters a kill gives (warriors and vehicles differ).
struct KillScoring {
    int victimPoints;        // lost by the victim's owner (hero victims: x 100)
    int killerPoints;        // won by the killer's owner
    int heroFactor;          // multiplies both for a hero victim
    int lostStatistic;       // statistic index (0-based) of the victim's owner
    int killedStatistic;     // of the killer's owner
    int promotionPoints[3];  // to 0x800, 0x1000, 0x1800
    bool killerMustMove;     // promotion only for a mobile killer
};
// The warrior's scoring.
extern const KillScoring kWarriorKillScoring;

// The death bookkeeping shared by warriors and vehicles: the kill roll
// (rand(owner's rank index + 26), doubled for a hero victim of a player), the
// owner's loss, the killer's gain and statistics, and the killer's promotion
// on a roll of 25 or more, up to hero for a top-rank warrior.
void ScoreKill(CUnit& victim, int attacker, const KillScoring& scoring);

// The hero kind for a tribe and sex; draws rand(2) where the tribe has two.
int HeroKindFor(int clan, bool female);
