// Buildings: the stationary units.  A building stands on the grid with a
// square footprint, never moves, may be under construction, takes damage
// through its armour and holds up to twelve other units as occupants.  A unit
// of another player that enters an empty building captures it (points,
// credits, goal flags, the old owner's defeat when it has nothing left).  The
// owner orders occupants out with a move or attack order on the building or
// a panel click.  The art is one animation per class whose magenta parts are
// recoloured for the owner.
//
// Lockstep: TakeDamage draws random(warrior capacity) then random(100) while
// the building stands; the headquarters' service step draws random(10) for
// the self-repair; their destruction draws random(3) and two per wandering
// blast.  These draws and their order are shared by every peer.
//
// The stored record is the unit record, then the mineral reserve (int32),
// the twelve occupant ids (int16 each) and the four armour bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/vehicle_fields.h"
#include "units/unit.h"

class CAnimPix;

constexpr int kBuildingPlaces = 12;
constexpr uint32_t BUILDING_UNDER_CONSTRUCTION = UNIT_FEMALE;   // the voice bit of other units
constexpr int kBuildingFootprintLarge = 63;   // four by four cells around a cell corner
constexpr int kBuildingFootprintSmall = 47;   // three by three cells around a cell centre

// Sound-bank ids the buildings play.
enum : int {
    kSoundCannotEject = 13,
    kSoundHQRecharge = 17,
    kSoundBuildingDestroyed = 121,
    kSoundBuildingLost = 122,
    kSoundBuildingCaptured = 123,
    kSoundEnterDamaged = 125,
    kSoundUnderAttack = 137,
    kSoundEnterOccupied = 138,
    kSoundHQRearm = 97,
};

class CBuilding : public CUnit, public BuildingSite {
    DECLARE_SERIAL(CBuilding)
public:
    CBuilding();
    ~CBuilding() override;

    // ---- Appended fields ----
    CAnimPix* art = nullptr;       // the class's shared animation (not owned); null: none
    uint8_t armour[4] = {};        // percent per damage kind: impact, explosive, energy or fire, toxin
    int16_t occupants[kBuildingPlaces] = {};   // unit ids, 0 = empty place
    int32_t last_frame = -1;       // frame drawn last
    int32_t reserve = 0;           // mineral reserve (stored for every building)

    // The owner-coloured colour table of the art; null when there is none.
    const uint16_t* ColourTable() const { return m_colours ? m_colours->data() : nullptr; }

    // ---- Storage and copies ----
    // The unit record, then reserve, occupants and armour.  Loading reads the
    // building's own fields only at archive version 1, drops occupant ids
    // outside 1..255 and then loads the art.
    void Serialize(CArchive& ar) override;
    // Copies every unit and building field and the colour table of src.
    void CopyFrom(const CBuilding& src);
    // CopyFrom when src is a building; nothing otherwise.
    void Assign(const CUnit& src) override;

    // ---- Construction ----
    int IsUnderConstruction() const { return (flags & BUILDING_UNDER_CONSTRUCTION) != 0; }
    // on: under construction with health 1; off: finished.
    void SetUnderConstruction(int on) override;

    // ---- Art ----
    // The art file under "Units/Art/" (empty for the bare building).
    virtual std::string GetArtName() const { return std::string(); }
    // Loads the shared art when it is not loaded yet (through the module
    // services' LoadAnimation) and rebuilds the owner-coloured table.  1 when
    // the building has a colour table afterwards.
    virtual int LoadArt();

    // ---- Occupants ----
    // Takes the unit in; 1 when it entered.  The classes wrap it with their
    // capacity test.  Refused (0): health below half of the maximum, a unit
    // of another player while anyone is inside, no empty place.
    virtual int Enter(int unitId);
    // Lets occupant unitId out (0 = the first that can be placed).  The
    // occupant's id when one came out; 0 when nobody could be placed (sound
    // 13 for the local owner).
    virtual int Eject(int unitId);
    // Ejects until nobody is left or nobody can leave.
    void EjectAll();
    virtual int GetWarriorCapacity() const { return 0; }
    virtual int GetVehicleCapacity() const { return 0; }
    virtual int GetIncome() const { return 0; }
    int CountOccupants() const;
    int CountVehicles() const;
    int CountWarriors() const;
    // The occupant in place i (0..11): null for an empty place or a stale id
    // (the place is then cleared).
    CUnit* Occupant(int i);

    // ---- Unit operations ----
    CBuilding* BuildingSide() override { return this; }
    MapPoint SnapPoint(int x, int y) const override;
    int SetPos(int x, int y) override;
    int IsMoving() const override { return 0; }
    // Pending exit orders, carried out by Update.
    int SetDest(int x, int y, int flag) override;
    int SetTarget(int x, int y) override;
    void TakeDamage(uint32_t damage, int attacker) override;
    int Update(int now) override;
    void OnDestroyed() override;
    // ---- Drawing and the info panel (units/unit_draw.cpp, units/info_panel.cpp) ----
    // Selection frame (white on the owner's base), art (stopped at half
    // health), health bar and occupant places, labels.  1 when drawn.
    int Draw(int mode) override;
    // The art frame of `time` at a screen point.
    MapRect DrawSprite(int x, int y, int heading, int time) override;
    // Re-registers the footprint; marks the old and the new area unless the
    // picture and its area stay as they were.
    void Invalidate() override;
    // Health gauge, a full second gauge, the description, warriors and
    // vehicles aboard.
    void DrawInfoPanel() override;
    // A click on one of the six boxes lets an occupant out (a turn message
    // in a network battle).  1 on a hit.
    int OnPanelClick(int x, int y) override;
    void UsePanelItem(int /*n*/, int /*arg*/) override { Eject(0); }
    void SetPlayer(int p) override;
    int IsBuildable() const override { return art != nullptr; }
    void GetResistances(uint32_t* out) const override;
    int GetCost() const override { return 10000; }

protected:
    // The steps every update of every class starts with: removal at health
    // 0, a carried building, the catch-up limit (now at most `catchUpMs`
    // after last_time, counted in game time: at speeds below the default the
    // limit spans proportionally more milliseconds, so every timed step comes
    // at every speed), the pending exit orders.  False when the update ends
    // with `result`.
    bool BeginUpdate(int* now, int* result, int catchUpMs = 1000);
    // The elapsed game time since last_time in seconds.
    float ElapsedSeconds(int now) const;
    // Smoke or fire above a damaged building, unless an effect is there.
    // `heavyLife`: the life of the fire below a quarter health.
    void LaunchDamageEffect(int heavyLife);
    // The capture bookkeeping when `newOwner` takes the building.
    void Capture(int newOwner);

    // ---- Services the service steps share (paid from the owner's credits,
    // kept in 0..999999) ----
    // One draw of random(10); on 1, with health below the maximum and the
    // owner above 5 credits: +1 health for 5 credits.
    void TrySelfRepair();
    // +`health` (at most 255) for `price` when the occupant is damaged and
    // the owner has more than `threshold`; true when done.
    bool Mend(CUnit& u, int health, int price, int threshold);
    // +`gain` to the power field of a warrior or vehicle below its maximum
    // power for `price`, when the owner has more than `threshold`.
    bool Recharge(CUnit& u, int threshold, int gain, int price);
    // Ammunition for the occupant's modules in slot order, each unit at its
    // module's reload price while that is below the owner's credits; a
    // price above 25 gives one unit a step.  `firstOnly`: ends after the
    // first module refilled.  True when anything was refilled.
    bool Rearm(CUnit& u, bool firstOnly);
    // The module slots of a warrior or vehicle; null for any other unit.
    static CModule* OccupantModules(CUnit& u);
    // One step of construction: +`gain` health, finished at the maximum.
    // True when the building has just been finished.
    bool BuildStep(int gain);
    // Plays a service sound for the local owner, its volume and pan by the
    // building's place on the screen.
    void PlayServiceSound(int sound);
    // The blast of a service building or business when it goes: one effect
    // at the building (kind 5, flags 16, sound 33, life 2500, damage 5, 5, 5,
    // 0) of the art and radius given.
    void LaunchDestructionBlast(int art, int radius);
    bool IsBusiness() const { return GetCost() < 0; }

private:
    std::unique_ptr<std::array<uint16_t, 256>> m_colours;
    uint32_t m_drawKey = ~0u;   // what the picture showed at the last Invalidate
};

// A registered building class over one row of a behaviour's table, so that
// its class name travels in saved battles, designs and unit messages.
#define GV_BUILDING_CLASS(cls, behaviour, row)                               \
    class cls : public behaviour {                                           \
        DECLARE_SERIAL(cls)                                                  \
    public:                                                                  \
        cls() : behaviour(row) {}                                            \
        void Serialize(CArchive& ar) override { CBuilding::Serialize(ar); }  \
    };                                                                       \
    IMPLEMENT_SERIAL(cls, CBuilding, 0)

// The building side of a unit (null for any other unit).
CBuilding* AsBuilding(CUnit* unit);

// Adds credits (negative: takes them) to the player's account, kept in
// 0..999999.
void AddPlayerCredits(int player, int amount);
