// Modules: the equipment of warriors and vehicles.
//
// A module is a plain value of five fields, {class, id, active, count, time},
// held in one of a unit's six slots.  `cls` names the module's class: its
// row in the class registry, which carries the class name that archives
// store, the recorded base class, the catalogue id and the behaviour.  No
// module class adds data, so units copy modules whole with ordinary
// assignment: a prototype into a slot, the default module over a slot to
// empty it, a loaded record into a slot.
//
// Behaviour lives in ModuleBehaviour objects: stateless, one per class (or
// one per family), with virtual operations that take the module they act
// on.  ModuleBehaviour itself is the behaviour of the plain module (the
// default module, and every class whose family is not built yet).  A family
// whose members differ only by numbers is one behaviour type over a
// constant table: one row per class, one behaviour object per row.
//
// Registering a family of module classes:
//   1. Every class name, recorded base class and catalogue id is already in
//      the registry (from the module list, modules/module_list.cpp).
//   2. Write the family's behaviour (derive from ModuleBehaviour or from
//      another family's behaviour) over its constant table.
//   3. Add one line to RegisterModuleFamilies (families/module_families.cpp)
//      that calls your family's registration function; in it, call
//      BindModuleBehaviour(className, &behaviour, count, active) for every
//      class of the family.  A new class that the list lacks is added with
//      RegisterModuleClass first.
// The registry is built on first use (any look-up, ReadModule, the
// catalogue's Fill), never by static construction, so registration order
// does not depend on link order.
//
// "now" is the game clock in ms (module_services.h).  A module is ready when
// time < now; the shot routines of turrets and fixed weapons fire when
// time <= now (ModuleReadyToFire).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/archive.h"
#include "platform/display.h"

class CUnit;
class CWarrior;
class CVehicle;
class ModuleBehaviour;
struct ModuleClass;

// The plain module class "CModule" (module.cpp).
extern const ModuleClass g_rootModuleClass;

// The catalogue's id range: ids 0 to 499 (0 is the empty slot).
constexpr int kModuleTypeCount = 500;
// Technology bits: one per module type id 0 to 511, in 16 dwords.
constexpr int kTechnologyBits = 512;
constexpr int kModuleSlots = 6;

// 0x00BBGGRR text colours of the status line (GetStatusColor).
enum : uint32_t {
    kStatusBusy = 0x00FFFF,     // active, not ready (yellow)
    kStatusReady = 0x00FF00,    // active and ready (green)
    kStatusIdle = 0xD2C0C0,     // inactive, count left (light grey)
    kStatusEmpty = 0x0000FF,    // inactive, count 0 (red)
};

// The module value.
struct CModule {
    const ModuleClass* cls = &g_rootModuleClass;   // never null
    int32_t id = 0;           // catalogue id; 0 = empty slot
    int32_t active = 0;       // 1 = switched on
    int32_t count = 0;        // rounds, charges or uses left; -1 = unlimited
    int32_t time = 0;         // game ms at which it is next ready; 0 or less = not set

    const ModuleBehaviour& Behaviour() const;
    // The class record archives store ("CModSportyCar").
    const CRuntimeClass* GetRuntimeClass() const;
    const char* ClassName() const;
    // This class or one of its recorded bases has that name.
    bool IsKindOf(std::string_view className) const;

    // ---- The operations (each forwards to the class's behaviour) ----
    int Install(CUnit& unit, int on);
    int Activate(CUnit& unit);
    int Deactivate(CUnit& unit);
    int Update(CUnit& unit, int now, float dt);
    int Fire(CUnit& unit, int mode, int now);
    int DrawStatus(CUnit& unit, const plat::Rect& box);
    int GetCount() const;
    int GetMaxCount() const;
    int AddCount();
    int GetReloadCost() const;
    int GetPrice() const;
    void OnDestroyed(CUnit& unit);
    int GetClan() const;
    void ReleaseArt() const;
    int GetPassengers() const;
    int IsWeapon() const;
    int IsUsableItem() const;
    int IsRanged() const;
    int IsFemale() const;

    // The four fields of the module's archive record: id, active, count and
    // time minus the game clock; loading reads them only at archive version
    // 1 and adds the game clock back.  An id outside 0..499 in the record
    // is replaced by the class's own id.
    void Serialize(CArchive& ar);
};
static_assert(std::is_trivially_copyable_v<CModule>, "modules are copied as plain values");

// What a module class does.  Every operation gets the module it acts on;
// the defaults are the plain module's.
class ModuleBehaviour {
public:
    constexpr ModuleBehaviour() = default;
    virtual ~ModuleBehaviour() = default;

    // on = 1: check that the module fits the unit and add its contribution
    // (non-zero accepts); on = kModuleRefit: the same when the unit rebuilds
    // its values (see below); on = 0: take it off again (non-zero allows the
    // removal).  Plain: sets time = now when time <= 0, refuses (0).
    virtual int Install(CModule& m, CUnit& unit, int on) const;
    // Plain: 0 when already active; otherwise arms when count != 0 and
    // time < now; returns whether it is active.
    virtual int Activate(CModule& m, CUnit& unit) const;
    // Plain: when active, clears it and returns 1; else 0.
    virtual int Deactivate(CModule& m, CUnit& unit) const;
    // Every simulation step.  Plain: active and time < now.
    virtual int Update(CModule& m, CUnit& unit, int now, float dt) const;
    // Plain: 0 (did not act).
    virtual int Fire(CModule& m, CUnit& unit, int mode, int now) const;
    // Plain: DrawModuleStatusBox.
    virtual int DrawStatus(const CModule& m, CUnit& unit, const plat::Rect& box) const;
    virtual int GetCount(const CModule& m) const { return m.count; }
    virtual int GetMaxCount(const CModule&) const { return -1; }
    // Plain: count + 1 while below GetMaxCount (1), else 0.
    virtual int AddCount(CModule& m) const;
    virtual int GetReloadCost(const CModule&) const { return 0; }
    // Negative for a unique (hero) module.
    virtual int GetPrice(const CModule&) const { return 0; }
    virtual void OnDestroyed(CModule&, CUnit&) const {}
    // Tribe 0..6 (0 any).
    virtual int GetClan(const CModule&) const { return 0; }
    // Frees the class's pictures (loaded again at the next Install).
    virtual void ReleaseArt(const CModule&) const {}
    virtual int GetPassengers(const CModule&) const { return 0; }
    virtual int IsWeapon(const CModule&) const { return 0; }
    virtual int IsUsableItem(const CModule&) const { return 0; }
    virtual int IsRanged(const CModule&) const { return 0; }
    virtual int IsFemale(const CModule&) const { return 0; }
};

// The plain module's behaviour.
const ModuleBehaviour& PlainModuleBehaviour();

// A registry row: one per module class.
struct ModuleClass {
    const char* name = nullptr;           // as archives store it; static storage
    const ModuleClass* base = nullptr;    // recorded base class (null for "CModule")
    int typeId = -1;                      // catalogue id; -1 for a family base
    const ModuleBehaviour* behaviour = nullptr;   // null: the plain module's
    CModule initial;      // what the class's creation gives (id, family count, active)
    CModule prototype;    // the catalogue's prototype: installed on, then copied
    CRuntimeClass runtime{};   // the archive record
};

// The default module (the empty slot: copied over a slot to empty it; its
// Install refuses), of the plain class g_rootModuleClass.
extern CModule g_defaultModule;

// ---- Registry ----
// Adds a class.  name and baseName must have static storage; the base must
// be registered; typeId is 1..499 for a leaf (unique) or -1 for a family
// base.  The new class starts with the base's behaviour and first values
// (id = typeId).  Null when the name is taken, the base unknown or the id
// out of range or taken.
ModuleClass* RegisterModuleClass(const char* name, const char* baseName, int typeId);
// Gives a registered class (leaf or base) its behaviour and the count and
// active flag its creation sets; resets its prototype to them.  False when
// no class has that name.
bool BindModuleBehaviour(std::string_view name, const ModuleBehaviour* behaviour, int count,
                         int active = 0);
// By exact class name, or null.
const ModuleClass* FindModuleClass(std::string_view name);
// By catalogue id, or null for ids without a class (and outside 0..499).
ModuleClass* ModuleClassOfType(int typeId);
// Builds the registry if it is not built yet (the look-ups do this).
void EnsureModuleClasses();
// Every class's prototype, and the default module, back to what the class's
// creation gives.  An install writes into the prototype it runs on (a stamp,
// a count, the armed flag), and the copies made later take that over: a
// battle starts from the prototypes as they were before any battle, so that
// what an earlier battle installed changes nothing in it.
void ResetModulePrototypes();
// The module families lie above the module value: they bind their behaviours
// when the registry is built, through the registrar a program installs when
// it starts (RegisterModuleFamilies, families/module_families.h).  Building
// the registry without it stops the program with a message.
using ModuleFamiliesRegistrar = void (*)();
void InstallModuleFamilies(ModuleFamiliesRegistrar registrar);

// ---- Readiness ----
// The plain module's rule: ready when time < now.
inline bool ModuleReady(const CModule& m, int now) { return m.time < now; }
// Turrets and fixed weapons fire when time <= now.
inline bool ModuleReadyToFire(const CModule& m, int now) { return m.time <= now; }

// ---- Shared routines ----
// Set while unit designs are read only for their statistics: Install loads
// no art and hands none to the unit.
extern int g_skipModuleArt;

// Switches off every active weapon or usable item of the six slots when the
// unit has a weapon range; 1 when the unit ends up without one.
int DeactivateWeaponModules(CUnit& unit, CModule* slots);
// Disarms, then arms the first inactive weapon in slot order with a count
// other than 0 after which the unit has a weapon range; one that does not
// give it a range is switched off again.  1 when one was armed.
int AutoActivateWeaponModule(CUnit& unit, CModule* slots);

// The status-line colour (0x00BBGGRR) of the module at `now`.
uint32_t GetStatusColor(const CModule& m, int now);
// The base status box: nothing for an empty slot (false); else the panel
// surface is locked, the box filled with the state's gradient and unlocked
// (false when it cannot be locked).
int DrawModuleStatusBox(const CModule& m, const plat::Rect& box);

// The status line's text: written 4 pixels right of and 3 below the box's
// corner in the module's status colour, with the game's text font, through a
// device context of the panel surface (transparent, left-aligned).  Family
// DrawStatus overrides call it after DrawModuleStatusBox.  False when the
// panel gives no device context.
int DrawModuleStatusText(const CModule& m, const plat::Rect& box, const std::string& text);

// Fills the box on the locked surface (g_drawState) column by column from
// the centre outwards: half = width / 2; columns x + half - i and
// x + half + i for i = 0..half take each 0x00BBGGRR channel stepped in 8.8
// fixed point from `centre` towards `edge` by ((edge - centre) << 8) / half.
// Columns are clipped to the clip rectangle.  Nothing for a width or height
// below 1; a width of 1 is the centre column alone.
void DrawGradientRect(int x, int y, int width, int height, uint32_t centre, uint32_t edge);

// ---- Slots: what a warrior's or a vehicle's module operations do ----
// AddModule: the first slot whose id is 0 (none: 0); Install(unit, 1) runs
// on the catalogue's prototype itself, and when it accepts, the prototype
// is copied into the slot.  Returns Install's result (0 leaves the slot
// empty).  Ids outside 0..499 count as 0.
int AddModuleToSlots(CUnit& unit, CModule* slots, int id);
// RemoveModule: Install(unit, 0) on slot n; when it allows, the default
// module is copied over the slot.  Install's result; 0 for n outside 0..5.
int RemoveModuleFromSlot(CUnit& unit, CModule* slots, int n);
// Install's `on` when a unit rebuilds its values: the module is fitted
// again as with 1, but it was accepted when it was first fitted, so a rule
// that only asks what was fitted before it no longer refuses it (the strip
// armour, which no regular armour may precede but any may follow).
constexpr int kModuleRefit = 2;
// The module part of Recalculate (after the unit zeroed what modules add):
// Install(unit, kModuleRefit) on each slot's own copy in order, removing a
// slot whose install refuses.  Returns how many slots were emptied: such a removal
// runs on a module that added nothing and may take off what another slot
// added (a second chassis the first one's move mode and health), so the
// unit then zeroes and installs again, without it.
int ReinstallModules(CUnit& unit, CModule* slots);
// The unit's cost: the sum of the absolute prices, negated when any price
// is negative (a unique design).
int ModulesCost(const CModule* slots);

// ---- Archives ----
// Writes the slot as an object record (new-class tag, schema 0 and class
// name the first time a class occurs, a class reference after).
void WriteModule(CArchive& ar, const CModule& slot);
// Reads one object record that must be a module class; on success copies
// it into `slot` and returns true.  False (slot unchanged) for the null
// record, a reference, or a record the archive refuses (unknown or
// non-module class: the archive fails).
bool ReadModule(CArchive& ar, CModule& slot);
// The archive record of "CModule" (the base every module record derives from).
const CRuntimeClass* ModuleRuntimeClass();

// ---- Technology ----
// Bit typeId of a player's 16-dword technology table; false for ids outside
// 0..511.
bool HasTechnologyBit(const uint32_t* bits16, int typeId);
