/*
 * Keeps a registry of module classes and carries out the operations on module values: behaviour
 * dispatch, archiving, status drawing and slot changes. A class holds its initial state, a
 * prototype and an optional behaviour; a module is a plain value pointing at its class, and its
 * calls pass through that class to the behaviour. The registry fills itself on the first
 * registration, binding or lookup, so the families' registrar must be installed before then. Slot
 * routines copy prototypes into a unit's slot array and let the behaviour accept or refuse each
 * change. Archives wrap a module in a temporary record, so the stream carries the module's own
 * class.
 */
#include "modules/module.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <unordered_map>

#include "engine/draw16.h"
#include "engine/palette.h"
#include "modules/module_catalog.h"
#include "modules/module_list.h"
#include "modules/module_services.h"

namespace {

// Installed when a program starts, called when the registry is first built.
ModuleFamiliesRegistrar g_familiesRegistrar = nullptr;

// The archive form of one module: a record that carries a module value and
// answers with the value's class record.
class ModuleRecord : public CObject {
public:
    // The record works on a copy, so loading fills `value` and the caller has to copy it out, as
    // ReadModule does.
    explicit ModuleRecord(const CModule& m) : value(m) {}
    const CRuntimeClass* GetRuntimeClass() const override { return value.GetRuntimeClass(); }
    void Serialize(CArchive& ar) override { value.Serialize(ar); }
    CModule value;
};

// Declared ahead because the root class below needs its address, while its body needs the registry
// lookup defined later.
CObject* CreateModuleRecord(const CRuntimeClass* cls);

}  // namespace

// The root has no base, which ends the walk in IsKindOf, and no behaviour, which selects the plain
// one. It lives outside the registry's tables.
const ModuleClass g_rootModuleClass = {
    "CModule", nullptr, 0, nullptr, CModule{}, CModule{},
    CRuntimeClass{"CModule", static_cast<int>(sizeof(CModule)), 0, nullptr, &CObject::classCObject,
                  &CreateModuleRecord}};

// Copied over a slot when its module is removed; ResetModulePrototypes restores it to a fresh
// value.
CModule g_defaultModule;
int g_skipModuleArt = 0;

const ModuleBehaviour& PlainModuleBehaviour()
{
    static const ModuleBehaviour plain;
    return plain;
}

// ---------------------------------------------------------------------------
// Registry

namespace {

// Classes are only appended. A deque keeps its elements in place when it grows at the end, which
// the class pointers in both tables, in modules and in derived classes depend on.
struct Registry {
    std::deque<ModuleClass> classes;   // stable addresses
    std::unordered_map<std::string_view, ModuleClass*> byName;
    ModuleClass* byType[kModuleTypeCount] = {};
    bool built = false;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Looks up without triggering the build, so it can be used while the registry is being filled. The
// root is compared first because `byName` does not hold it.
const ModuleClass* FindClassUnbuilt(std::string_view name)
{
    if (name == g_rootModuleClass.name)
        return &g_rootModuleClass;
    Registry& r = TheRegistry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

// The family bases the module list refers to, with the count their
// creation sets (the plain module's 0 unless stated).
struct FamilyBase {
    const char* name;
    const char* base;
    int count;
};
// These counts must be bound before the listed modules are registered, since a derived class
// copies its base's initial state. A module listed under CModuleChassis thus starts with count -1.
constexpr FamilyBase kFamilyBases[] = {
    {"CModuleChassis", "CModule", -1},
    {"CModuleTurret", "CModule", 0},
    {"CModuleWeapon", "CModule", 0},
    {"CModuleVehArmor", "CModule", -1},
    {"CModuleWarriorGeneric", "CModule", 0},
    {"CModuleWarriorEquip", "CModule", 0},
    {"CModulePerArmor", "CModule", -1},
};

// Archive factory shared by all module classes: the runtime class's name leads back to the
// registered class, whose initial state seeds the record. An unknown name gives null.
CObject* CreateModuleRecord(const CRuntimeClass* cls)
{
    const ModuleClass* mc = FindClassUnbuilt(cls->m_lpszClassName);
    return mc ? new ModuleRecord(mc->initial) : nullptr;
}

}  // namespace

// Returns null for a missing or duplicate name, an unregistered base, or a type that is out of
// range or taken. Type -1 means a class without a type; 0 is refused. The name pointer is kept
// rather than copied, so the string must outlive the registry.
ModuleClass* RegisterModuleClass(const char* name, const char* baseName, int typeId)
{
    EnsureModuleClasses();
    Registry& r = TheRegistry();
    if (!name || !baseName || FindClassUnbuilt(name))
        return nullptr;
    const ModuleClass* base = FindClassUnbuilt(baseName);
    if (!base)
        return nullptr;
    if (typeId != -1 && (typeId < 1 || typeId >= kModuleTypeCount || r.byType[typeId]))
        return nullptr;

    // Nothing is added until every check has passed, so a refusal leaves the registry unchanged.
    ModuleClass& mc = r.classes.emplace_back();
    mc.name = name;
    mc.base = base;
    mc.typeId = typeId;
    // Behaviour and initial state are copied from the base as they are now. Binding the base later
    // does not reach classes already derived from it.
    mc.behaviour = base->behaviour;
    mc.initial = base->initial;
    mc.initial.cls = &mc;
    mc.initial.id = typeId > 0 ? typeId : 0;
    // A zero time makes the plain Install stamp the module with the current clock.
    mc.initial.time = 0;
    mc.prototype = mc.initial;
    mc.runtime = CRuntimeClass{name, static_cast<int>(sizeof(CModule)), 0, nullptr, &base->runtime,
                               &CreateModuleRecord};
    CRuntimeClass::Register(&mc.runtime);
    r.byName.emplace(std::string_view(mc.name), &mc);
    if (typeId > 0)
        r.byType[typeId] = &mc;
    return &mc;
}

// Affects only the named class and returns false if it is not registered, which includes the root.
// A null behaviour selects the plain one. The prototype is overwritten too, so changes made to it
// since the last reset are lost.
bool BindModuleBehaviour(std::string_view name, const ModuleBehaviour* behaviour, int count, int active)
{
    EnsureModuleClasses();
    Registry& r = TheRegistry();
    auto it = r.byName.find(name);
    if (it == r.byName.end())
        return false;
    ModuleClass& mc = *it->second;
    mc.behaviour = behaviour;
    mc.initial.count = count;
    mc.initial.active = active;
    mc.prototype = mc.initial;
    return true;
}

void EnsureModuleClasses()
{
    Registry& r = TheRegistry();
    if (r.built)
        return;
    // Set before filling, because the registration and binding calls below enter this function
    // again and would otherwise recurse without end.
    r.built = true;
    CRuntimeClass::Register(&g_rootModuleClass.runtime);
    for (const FamilyBase& f : kFamilyBases) {
        RegisterModuleClass(f.name, f.base, -1);
        BindModuleBehaviour(f.name, nullptr, f.count);
    }
    // A row is refused when its base is not yet known, so the family bases come first and a listed
    // base must precede its derived rows.
    for (const ModuleListRow& row : ModuleList())
        RegisterModuleClass(row.className, row.baseName, row.id);
    // The families lie above the modules; a program that never installed
    // them has a wiring fault.
    if (!g_familiesRegistrar) {
        std::fprintf(stderr, "modules: the module families were never installed (InstallModuleFamilies)\n");
        std::abort();
    }
    // Runs last, when every listed class can be found by name and bound.
    g_familiesRegistrar();
}

// Undoes changes that play made to the prototypes, such as the time an Install stamps on them. It
// does not build the registry; with no classes yet, only the default module is reset.
void ResetModulePrototypes()
{
    for (ModuleClass& mc : TheRegistry().classes)
        mc.prototype = mc.initial;
    g_defaultModule = CModule{};
}

// Has no effect once the registry is built, since the registrar is called only during the build.
void InstallModuleFamilies(ModuleFamiliesRegistrar registrar) { g_familiesRegistrar = registrar; }

const ModuleClass* FindModuleClass(std::string_view name)
{
    EnsureModuleClasses();
    return FindClassUnbuilt(name);
}

// Type 0 passes the range test but yields null, because registration never fills that entry.
ModuleClass* ModuleClassOfType(int typeId)
{
    EnsureModuleClasses();
    if (typeId < 0 || typeId >= kModuleTypeCount)
        return nullptr;
    return TheRegistry().byType[typeId];
}

const CRuntimeClass* ModuleRuntimeClass() { return &g_rootModuleClass.runtime; }

// ---------------------------------------------------------------------------
// The module value

const ModuleBehaviour& CModule::Behaviour() const
{
    // A module without a class, or whose class has no behaviour bound, acts as a plain module.
    return cls && cls->behaviour ? *cls->behaviour : PlainModuleBehaviour();
}

const CRuntimeClass* CModule::GetRuntimeClass() const
{
    return cls ? &cls->runtime : &g_rootModuleClass.runtime;
}

const char* CModule::ClassName() const { return (cls ? cls : &g_rootModuleClass)->name; }

// A class counts as a kind of itself, and a module without a class as the root.
bool CModule::IsKindOf(std::string_view className) const
{
    for (const ModuleClass* c = cls ? cls : &g_rootModuleClass; c; c = c->base)
        if (className == c->name)
            return true;
    return false;
}

int CModule::Install(CUnit& unit, int on) { return Behaviour().Install(*this, unit, on); }
int CModule::Activate(CUnit& unit) { return Behaviour().Activate(*this, unit); }
int CModule::Deactivate(CUnit& unit) { return Behaviour().Deactivate(*this, unit); }
int CModule::Update(CUnit& unit, int now, float dt) { return Behaviour().Update(*this, unit, now, dt); }
int CModule::Fire(CUnit& unit, int mode, int now) { return Behaviour().Fire(*this, unit, mode, now); }
int CModule::DrawStatus(CUnit& unit, const plat::Rect& box) { return Behaviour().DrawStatus(*this, unit, box); }
int CModule::GetCount() const { return Behaviour().GetCount(*this); }
int CModule::GetMaxCount() const { return Behaviour().GetMaxCount(*this); }
int CModule::AddCount() { return Behaviour().AddCount(*this); }
int CModule::GetReloadCost() const { return Behaviour().GetReloadCost(*this); }
int CModule::GetPrice() const { return Behaviour().GetPrice(*this); }
void CModule::OnDestroyed(CUnit& unit) { Behaviour().OnDestroyed(*this, unit); }
int CModule::GetClan() const { return Behaviour().GetClan(*this); }
void CModule::ReleaseArt() const { Behaviour().ReleaseArt(*this); }
int CModule::GetPassengers() const { return Behaviour().GetPassengers(*this); }
int CModule::IsWeapon() const { return Behaviour().IsWeapon(*this); }
int CModule::IsUsableItem() const { return Behaviour().IsUsableItem(*this); }
int CModule::IsRanged() const { return Behaviour().IsRanged(*this); }
int CModule::IsFemale() const { return Behaviour().IsFemale(*this); }

void CModule::Serialize(CArchive& ar)
{
    // Time is stored relative to the game clock so that waits survive a clock change: time 5000 at
    // clock 3000 is stored as 2000, and loading at clock 10000 gives 12000. The unsigned
    // arithmetic wraps where signed arithmetic would overflow.
    const uint32_t clock = static_cast<uint32_t>(GetModuleServices().GameClock());
    if (ar.IsStoring()) {
        ar << id << active << count << static_cast<int32_t>(static_cast<uint32_t>(time) - clock);
        return;
    }
    // Under another archive version nothing is read: the module keeps its values and the stream
    // does not advance.
    if (g_archiveVersion != 1)
        return;
    // Read into locals first, so a failed archive leaves the module untouched.
    int32_t storedId, storedActive, storedCount, storedTime;
    ar >> storedId >> storedActive >> storedCount >> storedTime;
    if (ar.Failed())
        return;
    // The id indexes the catalogue and the technology bits: one from outside
    // the catalogue cannot be this class's, so the class's own is taken.
    id = (storedId >= 0 && storedId < kModuleTypeCount) ? storedId : (cls ? cls->initial.id : 0);
    active = storedActive;
    count = storedCount;
    time = static_cast<int32_t>(static_cast<uint32_t>(storedTime) + clock);
}

// ---------------------------------------------------------------------------
// The plain module's behaviour

int ModuleBehaviour::Install(CModule& m, CUnit&, int) const
{
    // Returns 0, which AddModuleToSlots takes as a refusal; a behaviour whose modules can be
    // fitted has to override this.
    if (m.time <= 0)
        m.time = GetModuleServices().GameClock();
    return 0;
}

int ModuleBehaviour::Activate(CModule& m, CUnit&) const
{
    if (m.active)
        return 0;
    // Only a zero count blocks activation; a negative one such as -1 passes. Activating an already
    // active module returns 0, so the result tells whether this call switched it on.
    if (m.count != 0 && ModuleReady(m, GetModuleServices().GameClock()))
        m.active = 1;
    return m.active == 1;
}

int ModuleBehaviour::Deactivate(CModule& m, CUnit&) const
{
    if (!m.active)
        return 0;
    m.active = 0;
    return 1;
}

int ModuleBehaviour::Update(CModule& m, CUnit&, int now, float) const
{
    return m.active == 1 && ModuleReady(m, now);
}

int ModuleBehaviour::Fire(CModule&, CUnit&, int, int) const { return 0; }

int ModuleBehaviour::DrawStatus(const CModule& m, CUnit&, const plat::Rect& box) const
{
    return DrawModuleStatusBox(m, box);
}

int ModuleBehaviour::AddCount(CModule& m) const
{
    if (m.count >= GetMaxCount(m))
        return 0;
    ++m.count;
    return 1;
}

// ---------------------------------------------------------------------------
// Shared routines

int DeactivateWeaponModules(CUnit& unit, CModule* slots)
{
    // Returns 1 only if the unit had a weapon on entry and lost it here. A unit that was already
    // unarmed gives 0, and its slots are left alone.
    ModuleServices& services = GetModuleServices();
    if (!services.UnitHasWeapon(unit))
        return 0;
    int disarmed = 0;
    for (int i = 0; i < kModuleSlots; ++i) {
        CModule& m = slots[i];
        if (m.active == 1 && (m.IsWeapon() || m.IsUsableItem())) {
            m.Deactivate(unit);
            if (!services.UnitHasWeapon(unit))
                disarmed = 1;
        }
    }
    return disarmed;
}

int AutoActivateWeaponModule(CUnit& unit, CModule* slots)
{
    // Tries weapons in slot order after switching off the current ones. The test is whether the
    // unit then has a weapon, not what Activate returned; a module that fails it is switched off
    // again before the next is tried.
    ModuleServices& services = GetModuleServices();
    DeactivateWeaponModules(unit, slots);
    for (int i = 0; i < kModuleSlots; ++i) {
        CModule& m = slots[i];
        if (m.active || m.count == 0 || !m.IsWeapon())
            continue;
        m.Activate(unit);
        if (services.UnitHasWeapon(unit))
            return 1;
        m.Deactivate(unit);
    }
    return 0;
}

namespace {

// The order must match the rows of `kGradients`, which is indexed by this value.
enum class StatusState { Busy, Ready, Idle, Empty };

StatusState StateOf(const CModule& m, int now)
{
    // With time 1500, an active module is busy at clock 1499 and ready from 1500 on.
    if (m.active)
        return m.time > now ? StatusState::Busy : StatusState::Ready;
    return m.count != 0 ? StatusState::Idle : StatusState::Empty;
}

}  // namespace

uint32_t GetStatusColor(const CModule& m, int now)
{
    switch (StateOf(m, now)) {
    case StatusState::Busy: return kStatusBusy;
    case StatusState::Ready: return kStatusReady;
    case StatusState::Idle: return kStatusIdle;
    case StatusState::Empty: break;
    }
    return kStatusEmpty;
}

int DrawModuleStatusBox(const CModule& m, const plat::Rect& box)
{
    // Id 0 marks a free slot, for which nothing is drawn.
    if (m.id == 0)
        return 0;
    ModuleServices& services = GetModuleServices();
    plat::Surface* panel = services.PanelSurface();
    if (!panel || !CDraw16::Lock(panel))
        return 0;
    // Centre and edge of the box's gradient by state (0x00BBGGRR).
    static constexpr uint32_t kGradients[4][2] = {
        {0x007878, 0x001414},   // busy: yellow
        {0x007800, 0x001400},   // ready: green
        {0x6E785A, 0x0A0A0A},   // idle: grey
        {0x000078, 0x000014},   // empty: red
    };
    const auto& colours = kGradients[static_cast<int>(StateOf(m, services.GameClock()))];
    DrawGradientRect(box.left, box.top, box.right - box.left, box.bottom - box.top, colours[0],
                     colours[1]);
    CDraw16::Unlock(panel);
    return 1;
}

int DrawModuleStatusText(const CModule& m, const plat::Rect& box, const std::string& text)
{
    ModuleServices& services = GetModuleServices();
    plat::Surface* panel = services.PanelSurface();
    plat::DC* dc = nullptr;
    if (!panel || panel->GetDC(&dc) != plat::DD_OK || !dc)
        return 0;
    CDraw16::DrawText(dc, services.PanelFont(), box.left + 4, box.top + 3, text,
                      GetStatusColor(m, services.GameClock()), 1, 0, plat::TA_LEFT);
    panel->ReleaseDC(dc);
    return 1;
}

// Draws vertical lines outwards from the middle column in mirrored pairs, each pair one step
// nearer the edge colour.
void DrawGradientRect(int x, int y, int width, int height, uint32_t centre, uint32_t edge)
{
    if (width < 1 || height < 1 || !g_drawState.surface)
        return;
    const int half = width / 2;
    int value[3], step[3];
    for (int c = 0; c < 3; ++c) {
        const int from = static_cast<int>(centre >> (8 * c) & 0xFF);
        const int to = static_cast<int>(edge >> (8 * c) & 0xFF);
        // Channels are kept in 1/256 steps so that slow gradients don't lose their fractions. From
        // 120 to 20 at width 21, `half` is 10 and the step is -2560, ten levels a column: 30720
        // falls to 5120, which is 20. Width 1 has no half, hence the guard against dividing by
        // zero.
        value[c] = from << 8;
        step[c] = half > 0 ? ((to - from) * 256) / half : 0;
    }
    const int bottom = y + height - 1;
    for (int i = 0; i <= half; ++i) {
        const uint16_t colour = MakePixel16(value[0] >> 8, value[1] >> 8, value[2] >> 8);
        CDraw16::DrawClippedLine(x + half - i, y, x + half - i, bottom, colour);
        if (i > 0)
            CDraw16::DrawClippedLine(x + half + i, y, x + half + i, bottom, colour);
        for (int c = 0; c < 3; ++c)
            value[c] += step[c];
    }
}

// ---------------------------------------------------------------------------
// Slots

int AddModuleToSlots(CUnit& unit, CModule* slots, int id)
{
    // The free slot is found before Install is called, so a full unit causes no side effects.
    int free = -1;
    for (int i = 0; i < kModuleSlots && free < 0; ++i)
        if (slots[i].id == 0)
            free = i;
    if (free < 0)
        return 0;
    // Install runs on the shared prototype itself, so what it changes there reaches the slot's
    // copy and also stays for later additions, until the prototypes are reset.
    CModule& prototype = g_moduleCatalog.Prototype(id);
    const int accepted = prototype.Install(unit, 1);
    if (accepted)
        slots[free] = prototype;
    return accepted;
}

int RemoveModuleFromSlot(CUnit& unit, CModule* slots, int n)
{
    if (n < 0 || n >= kModuleSlots)
        return 0;
    // The module may refuse removal by returning 0, and then keeps its slot.
    const int allowed = slots[n].Install(unit, 0);
    if (allowed)
        slots[n] = g_defaultModule;
    return allowed;
}

// A module that refuses the refit is removed, but only if it also allows removal; otherwise it
// stays and is not counted. Returns the number of slots emptied.
int ReinstallModules(CUnit& unit, CModule* slots)
{
    int emptied = 0;
    for (int i = 0; i < kModuleSlots; ++i)
        if (!slots[i].Install(unit, kModuleRefit) && RemoveModuleFromSlot(unit, slots, i))
            ++emptied;
    return emptied;
}

// A negative price marks a unique module. One such price makes the whole sum negative while its
// size still adds up: 100 and -250 give -350.
int ModulesCost(const CModule* slots)
{
    int sum = 0;
    bool unique = false;
    for (int i = 0; i < kModuleSlots; ++i) {
        const int price = slots[i].GetPrice();
        unique = unique || price < 0;
        sum += price < 0 ? -price : price;
    }
    return unique ? -sum : sum;
}

// ---------------------------------------------------------------------------
// Archives

void WriteModule(CArchive& ar, const CModule& slot)
{
    // The record lives only for this call, so its address may recur for the next module, while the
    // slot's address passed beside it differs from slot to slot.
    ModuleRecord record(slot);
    ar.WriteObject(&record, &slot);
}

bool ReadModule(CArchive& ar, CModule& slot)
{
    // The classes must be registered before the archive looks up the stored class name.
    EnsureModuleClasses();
    CObject* obj = ar.ReadObject(ModuleRuntimeClass());
    if (!obj)
        return false;
    // Every class derived from "CModule" is created as a ModuleRecord.
    auto* record = static_cast<ModuleRecord*>(obj);
    slot = record->value;
    // The archive must drop its reference before the record is deleted, or it would keep a
    // dangling pointer. The slot already has its own copy.
    ar.ForgetLoadedObject(obj);
    delete obj;
    return true;
}

bool HasTechnologyBit(const uint32_t* bits16, int typeId)
{
    if (!bits16 || typeId < 0 || typeId >= kTechnologyBits)
        return false;
    // The bits lie in 32-bit words, lowest bit first: type 311 is bit 23 of word 9, as 9 * 32 + 23
    // = 311.
    return (bits16[typeId >> 5] >> (typeId & 31) & 1u) != 0;
}
