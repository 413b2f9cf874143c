/*
 * Runs the screen on which a vehicle or warrior is put together from catalogue modules, then
 * named, saved, loaded or deleted. Free functions match typed names to design files and work out
 * the figures shown, while CDesignDialog holds the one unit being built and calls them. A command
 * passes through OnSkinCommand to an action, and actions that change the unit refill the lists and
 * end in UpdateSaveButton. A timer does the rest: it waits for the skin to finish opening, makes
 * the first selection, then restarts the module's clip and redraws the turning preview. The lists
 * filter by the local player's faction, so a change of faction must come before the refill.
 */
#include "frontend/design_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "engine/datafile.h"
#include "engine/draw16.h"
#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "frontend/save_load.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "shell/screens.h"
#include "units/building.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"
#include "units/vehicle.h"
#include "units/warrior.h"
#include "units/warrior_player.h"

namespace {

// UnitStatistics adds a unit's move_mode to kStrMoveFirst to get its text, so the ten movement
// names must stay in move_mode order: mode 4 gives "hover".
const StringTableEntries kStrings{
    {kStrMoveFirst + 0, "foot"},
    {kStrMoveFirst + 1, "tracked"},
    {kStrMoveFirst + 2, "two-wheel drive"},
    {kStrMoveFirst + 3, "walker"},
    {kStrMoveFirst + 4, "hover"},
    {kStrMoveFirst + 5, "flight"},
    {kStrMoveFirst + 6, "all-wheel drive"},
    {kStrMoveFirst + 7, "marine"},
    {kStrMoveFirst + 8, "submarine"},
    {kStrMoveFirst + 9, "teleport"},
    {kStrMoveNone, "none"},
    {kStrStructure, "structure:"},
    {kStrPower, "power:"},
    {kStrCapacity, "capacity:"},
    {kStrMass, "mass:"},
    {kStrMovement, "movement:"},
    {kStrSight, "sight:"},
    {kStrArmor, "armor:"},
    {kStrTotalCost, "total cost:"},
    {kStrClassChassis, "chassis"},
    {kStrClassWeapon, "weapon"},
    {kStrClassEquipment, "equipment"},
    {kStrHealth, "health:"},
    {kStrClassWarrior, "warrior"},
    {kStrModuleCost, "cost"},
};

// Count of the movement names above. A move_mode of 10 or more is shown as "none" instead of
// running into other string ids, so a name added to the table needs this raised too.
constexpr int kMoveNames = 10;
// Player 0 is offered factions 0 to 6 in the tribe combo, and ChooseTribe clamps to the same
// range.
constexpr int kFactionLines = 7;
constexpr int kMaxDefaultNumber = 10000;
constexpr int kListItemHeight = 13;
constexpr int kErrorSound = 13;
// Used twice and meant to agree: as the typing limit of the name field and as the longest name
// DesignNameFromText accepts, so a name of exactly 64 characters passes.
constexpr size_t kMaxDesignName = 64;

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    // The length test comes first because the subtraction on the next line would point before the
    // text when it is shorter than the suffix.
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The catalogue name up to its first line break (a warrior kind's person).
std::string FirstLine(const std::string& name)
{
    // Cuts at whichever of the two break characters comes first, so "Scout\r\nAnn" and
    // "Scout\nAnn" both give "Scout".
    const size_t cut = name.find_first_of("\r\n");
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// Both lines of a warrior kind's name, as the statics show lines.
std::string Lines(std::string name)
{
    // Removes carriage returns only and keeps the line feeds: "Scout\r\nAnn" becomes "Scout\nAnn",
    // still two lines.
    for (size_t at; (at = name.find('\r')) != std::string::npos;) name.erase(at, 1);
    return name;
}

// The module slots of a vehicle or warrior, or null for another type of unit. The pointer belongs
// to the unit, so it must be fetched again after m_unit is replaced. Add and Remove use it without
// a null test because m_unit is only ever made by NewUnit or by LoadDesign, which checks the kind.
CModule* SlotsOf(CUnit& unit)
{
    if (auto* v = dynamic_cast<CVehicle*>(&unit)) return v->modules;
    if (auto* w = dynamic_cast<CWarrior*>(&unit)) return w->modules;
    return nullptr;
}

// Every kind but Vehicle is tested as a warrior, so a third DesignKind would need a case here, in
// NewUnit and in DesignExtension.
bool OfKind(const CUnit& unit, DesignKind kind)
{
    return IsUnitOfKind(&unit, kind == DesignKind::Vehicle ? UnitKind::Vehicle : UnitKind::Warrior);
}

// An empty unit owned by player 0, whose colour OnInitDialog sets for the preview.
std::unique_ptr<CUnit> NewUnit(DesignKind kind)
{
    std::unique_ptr<CUnit> unit;
    if (kind == DesignKind::Vehicle)
        unit = std::make_unique<CVehicle>();
    else
        unit = std::make_unique<CWarrior>();
    unit->SetPlayer(0);
    return unit;
}

// The design file of that kind named `name`, read whole (the file of the
// other kind of the same name plays no part); null when it does not load
// as a unit of that kind.
std::unique_ptr<CUnit> LoadDesign(DesignKind kind, const std::string& name)
{
    std::vector<uint8_t> bytes;
    if (!ReadUnitDesignEntry(UnitDesignFolder() + name + DesignExtension(kind), name, bytes)) return nullptr;
    // The unique_ptr takes over the unit that was read, so one of the wrong kind is freed by the
    // reset on the next line.
    std::unique_ptr<CUnit> unit(ReadUnitDesign(bytes.data(), bytes.size()));
    if (unit && !OfKind(*unit, kind)) unit.reset();
    return unit;
}

// Read afresh at each call, because ChooseTribe and OnInitDialog can change the local player's
// faction while the screen is open.
int LocalTribe() { return GetPlayer(g_localPlayer).faction; }

// An index outside the name table gives an empty text, which leaves the control blank.
std::string FactionName(int faction)
{
    return faction >= 0 && faction < kFactionCount ? g_factionNames[faction] : std::string();
}

}  // namespace

// ---- names and files ------------------------------------------------------------

const char* DesignExtension(DesignKind kind) { return kind == DesignKind::Vehicle ? ".UNV" : ".UNW"; }

// Turns typed text into a design name, or into an empty string when it cannot be one. Callers take
// empty to mean "no usable name".
std::string DesignNameFromText(const std::string& text)
{
    std::string name = text;
    // Only one extension is taken off, in any case: "Tank.unv" becomes "Tank", while
    // "Tank.UNV.unv" becomes "Tank.UNV". The length and validity tests then see the bare name.
    for (const char* ext : {".UNV", ".UNW", ".UNB"})
        if (EndsWithNoCase(name, ext)) {
            name.resize(name.size() - 4);
            break;
        }
    if (name.size() > kMaxDesignName || !IsValidSaveName(name)) return {};
    return name;
}

// Names of the files of one kind, without extension and with their case as on disk. Damaged files
// and designs of other tribes are included, which is why the name checks use this list and not the
// combo's.
std::vector<std::string> DesignFileNames(DesignKind kind)
{
    std::vector<std::string> names;
    plat::FindFile find;
    plat::FindData data;
    const std::string pattern = UnitDesignFolder() + "*" + DesignExtension(kind);
    for (bool more = find.FindFirst(pattern, data); more; more = find.FindNext(data)) {
        // The suffix is tested again after the pattern because the next step cuts four characters
        // blindly, and that is right only for a name that really ends in the extension.
        if (data.isDirectory || !EndsWithNoCase(data.name, DesignExtension(kind))) continue;
        names.push_back(data.name.substr(0, data.name.size() - 4));
    }
    return names;
}

// Matches without regard to case but returns the spelling from the list, so that callers address
// the file that exists. Empty means no match.
std::string FindDesignName(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return n;
    return {};
}

// Appends the lowest free number to the base. With "scout1" and "SCOUT3" taken, "Scout" gives
// "Scout2": the comparison is in lower case, while the result keeps the case of the base.
std::string DefaultDesignName(const std::string& base, const std::vector<std::string>& names)
{
    std::set<std::string> taken;
    for (std::string n : names) {
        for (char& c : n)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        taken.insert(std::move(n));
    }
    std::string lower = base;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    int n = 1;
    for (; n < kMaxDefaultNumber; ++n)
        if (!taken.count(lower + std::to_string(n))) break;
    return base + std::to_string(n);
}

// Deletes the design the text names, whatever case was typed. False when the text is no valid
// name, no file matches or the file cannot be deleted.
bool DeleteDesign(DesignKind kind, const std::string& text)
{
    const std::string name = FindDesignName(DesignFileNames(kind), DesignNameFromText(text));
    if (name.empty()) return false;
    if (!plat::DeleteFile(UnitDesignFolder() + name + DesignExtension(kind))) return false;
    // Refreshed only after the file has gone, so that the catalogue looks at the folder as it now
    // stands.
    g_unitCatalog.RefreshDesign(name);
    return true;
}

// Names of the designs the local player may use. A file that does not load goes to `damaged` when
// the caller passes a list; one that loads but fails the tests below appears in neither.
std::vector<std::string> ListedDesigns(DesignKind kind, std::vector<std::string>* damaged)
{
    std::vector<std::string> listed;
    const int tribe = LocalTribe();
    // The flag is global, so its former value is put back at the end. A return added in between
    // would have to restore it as well.
    const int saved = g_skipModuleArt;
    g_skipModuleArt = 1;
    // A damaged file is the caller's to tell about, once, not the archive's
    // at every refill.
    DatafileErrorScope quiet;
    for (const std::string& name : DesignFileNames(kind)) {
        std::unique_ptr<CUnit> unit = LoadDesign(kind, name);
        if (!unit) {
            if (damaged) damaged->push_back(name);
            continue;
        }
        // The owner is set before the tests, so they judge the unit as the local player's. Clan 0
        // fits every tribe, and any other clan must equal the player's own.
        unit->SetPlayer(g_localPlayer);
        if (unit->IsBuildable() && (unit->clan_id == 0 || unit->clan_id == tribe) && unit->GetCost() > 0)
            listed.push_back(name);
    }
    g_skipModuleArt = saved;
    return listed;
}

// ---- statistics, gates, angles --------------------------------------------------------

DesignStatistics UnitStatistics(const CUnit& unit)
{
    // Vehicles keep capacity and load in tens of kilos and warriors in kilos, so the vehicle
    // figures are multiplied by 10 to share one format. A vehicle with capacity 50 and load 32
    // shows "180 kilo" of free capacity and "320 kilo" of mass.
    DesignStatistics s;
    const auto* vehicle = dynamic_cast<const CVehicle*>(&unit);
    const auto* warrior = dynamic_cast<const CWarrior*>(&unit);
    const int capacity = vehicle ? vehicle->capacity * 10 : warrior ? warrior->capacity_kg : 0;
    const int load = vehicle ? vehicle->load * 10 : warrior ? warrior->load_kg : 0;
    const uint8_t* resist = vehicle ? vehicle->resist : warrior ? warrior->resist : nullptr;
    // The order here fixes the rows: values[0] to values[6] below must follow it. Only the first
    // label differs between a vehicle and other units.
    const unsigned labels[kDsStatRows] = {vehicle ? kStrStructure : kStrHealth, kStrPower, kStrCapacity, kStrMass,
                                          kStrMovement, kStrSight, kStrArmor};
    for (int i = 0; i < kDsStatRows; ++i) s.labels[i] = ResourceString(labels[i]);
    char text[96];
    std::snprintf(text, sizeof text, "%d", int(unit.health_max));
    s.values[0] = text;
    // Divides by 1000 for display, so a maximum of 12500 reads "12.5 Kw".
    std::snprintf(text, sizeof text, "%2.1f Kw", unit.GetPowerMax() / 1000.0);
    s.values[1] = text;
    std::snprintf(text, sizeof text, "%d kilo", capacity - load);
    s.values[2] = text;
    std::snprintf(text, sizeof text, "%d kilo", load);
    s.values[3] = text;
    s.values[4] = unit.move_mode < kMoveNames ? ResourceString(kStrMoveFirst + unit.move_mode) : ResourceString(kStrMoveNone);
    // One step of view range counts as 16 meters, so a range of 12 shows "192 meters".
    std::snprintf(text, sizeof text, "%d meters", unit.view_range * 16);
    s.values[5] = text;
    if (resist) {
        std::snprintf(text, sizeof text, "%dI, %dE, %dH, %dR", resist[0], resist[1], resist[2], resist[3]);
        s.values[6] = text;
    }
    s.costLabel = ResourceString(kStrTotalCost);
    // The amount is shown without its sign and in tenths, rounded down: 1234 shows "123".
    // ShowModule treats a module's price the same way, so part and total can be compared.
    s.cost = std::to_string(std::abs(unit.GetCost()) / 10);
    return s;
}

// Saving needs all four at once: a change since the last load or save, a unit that can be built, a
// usable name and a skin that has finished opening.
bool SaveButtonOpens(bool changed, bool buildable, bool named, bool opened)
{
    return changed && buildable && named && opened;
}

// Steps by 4 and wraps before 256: 248 gives 252, and 252 would give 256, so it returns to 0. From
// 0 that makes 64 positions in a full turn.
int NextPreviewAngle(int angle)
{
    angle += 4;
    return angle > 254 ? 0 : angle;
}

ModuleIdRange ModuleClassRange(DesignKind kind, int moduleClass)
{
    if (kind == DesignKind::Vehicle) {
        switch (moduleClass) {
        case 0: return {1, 32};
        case 1: return {100, 149};
        case 2: return {200, 215};
        // First above last makes an empty range, so the loop in FillAvailableList does not run.
        default: return {1, 0};
        }
    }
    switch (moduleClass) {
    case 0: return {300, 344};
    case 1: return {400, 444};
    default: return {1, 0};
    }
}

// ---- template -------------------------------------------------------------------------

ui::DialogTemplate DesignTemplate(DesignKind kind)
{
    const bool vehicle = kind == DesignKind::Vehicle;
    ui::DialogTemplate t;
    t.id = vehicle ? kVehicleDesignTemplate : kWarriorDesignTemplate;
    t.caption = vehicle ? "Vehicle design" : "Warrior design";
    // The panels first: they lie under the controls.
    t.controls = {
        {kDsPanelLeftTop, "Static", "", 4, 4, 154, 108, 0},
        {kDsPanelRightTop, "Static", "", 162, 4, 154, 108, 0},
        {kDsPanelLeftBottom, "Static", "", 4, 116, 154, 108, 0},
        {kDsPanelRightBottom, "Static", "", 162, 116, 154, 108, 0},
        {kDsPanelSave, "Static", "", 200, 227, 52, 12, 0},
        {kDsPanelAbort, "Static", "", 258, 227, 52, 12, 0},
        // The design: name, preview, modules.
        {kDsNameLabel, "Static", vehicle ? "vehicle name" : "warrior name", 11, 9, 141, 9, 0},
        {kDsPreview, "Static", "", 11, 34, 70, 70, ui::kFrame},
        {kDsFirstModule, "Static", "", 85, 34, 68, 17, 0},
        {kDsModulesLabel, "Static", "modules", 85, 52, 68, 9, 0},
        {kDsUnitModules, "ListBox", "", 85, 62, 68, 35, ui::kTabStop},
        ui::FancyButtonTemplate(kDsRemove, "^remove mod", 85, 99, 60),
        // The statistics, and the buttons that start afresh.
        {kDsTotalCostLabel, "Static", "", 11, 198, 64, 9, 0},
        {kDsTotalCost, "Static", "", 78, 198, 74, 9, 0},
        ui::FancyButtonTemplate(kDsClear, "^clear", 11, 211, 40),
        ui::FancyButtonTemplate(kDsDelete, "^delete", 56, 211, 40),
        // The modules on offer.
        {0, "Static", "available modules", 169, 9, 140, 9, 0},
        {kDsAvailable, "ListBox", "", 169, 34, 140, 62, ui::kTabStop},
        ui::FancyButtonTemplate(kDsAdd, "^add mod", 169, 99, 60),
        {kDsMovie, "Static", "place movie here", 169, 121, 86, 56, 0},
        {kDsModuleCost, "Static", "cost", 258, 122, 54, 9, 0},
        {kDsModuleTribe, "Static", "tribe", 258, 134, 54, 18, 0},
        {kDsDescription, "Edit", "", 169, 180, 140, 40, ui::kMultiLine | ui::kReadOnly},
        ui::FancyButtonTemplate(kDsSave, "^save", 206, 228, 40),
        ui::FancyButtonTemplate(kDsAbort, "@abort", 264, 228, 40),
    };
    // Seven rows 11 units apart: the first lies at 120 and the last at 186, just above the total
    // cost at 198. The digits and letters are overwritten when OnInitDialog empties the
    // statistics.
    for (int i = 0; i < kDsStatRows; ++i) {
        t.controls.push_back({kDsStatLabel0 + i, "Static", std::to_string(i + 1), 11, 120 + 11 * i, 64, 9, 0});
        t.controls.push_back({kDsStatValue0 + i, "Static", std::string(1, char('a' + i)), 78, 120 + 11 * i, 74, 9, 0});
    }
    // The combos come last so that they lie over the controls declared before them.
    t.controls.push_back({kDsClassCombo, "ComboBox", "", 169, 20, 66, 12, ui::kTabStop});
    t.controls.push_back({kDsTribeCombo, "ComboBox", "", 239, 20, 70, 12, ui::kTabStop});
    t.controls.push_back({kDsDesignCombo, "ComboBox", "", 11, 20, 141, 12, ui::kTabStop | ui::kEditable});
    return t;
}

// ---- preview -----------------------------------------------------------------------------

int DesignPreview::s_angle = 0;
// Counts up by 50 at each Draw and is handed to a building's sprite in place of a turning angle.
int DesignPreview::s_frameCounter = 0;

DesignPreview::DesignPreview() = default;

DesignPreview::~DesignPreview() { Detach(); }

// Ties the preview to a control and makes a drawing surface of that control's size. Any earlier
// attachment is dropped first, so calling it again does not leak a surface; null only detaches.
void DesignPreview::Attach(ui::Window* control)
{
    Detach();
    m_control = control;
    if (!control) return;
    control->SetOverlay(this);
    const plat::Rect r = control->WindowRect();
    m_width = r.Width();
    m_height = r.Height();
    if (plat::Display* display = plat::Display::Current()) {
        // Without a surface the preview stays blank: Draw tests for it, and the rest of the screen
        // works on.
        if (display->CreateSurface(m_width, m_height, &m_surface) != plat::DD_OK) m_surface = nullptr;
    }
}

void DesignPreview::Detach()
{
    // The overlay is cleared only while it is still this object, so that another overlay set since
    // then is left alone.
    if (m_control && m_control->GetOverlay() == this) m_control->SetOverlay(nullptr);
    m_control = nullptr;
    if (m_surface)
        if (plat::Display* display = plat::Display::Current()) display->ReleaseSurface(m_surface);
    m_surface = nullptr;
    m_rgb.clear();
}

void DesignPreview::Draw(CUnit* unit)
{
    // Guards against Draw being entered again before it has finished, which would touch a surface
    // already locked and advance the angle twice.
    if (m_drawing) return;
    m_drawing = true;
    if (unit && m_surface && m_control && CDraw16::Lock(m_surface)) {
        const int cx = m_width / 2, cy = m_height / 2;
        CDraw16::FillRect(0, 0, m_width, m_height, 0);
        // The grid picture centred, its colours in the surface's format.
        if (auto grid = ui::LoadPicture(SkinDataDir() + "\\UI\\grid140.pcx")) {
            const plat::SurfacePixelFormat& format = m_surface->Format();
            // Negative when the picture is larger than the surface; the loops then clip it. On a
            // surface 70 wide a picture of 140 has left = 35 - 70 = -35, so x runs from 0 to 69
            // and reads columns 35 to 104.
            const int left = cx - grid->width / 2, top = cy - grid->height / 2;
            for (int y = std::max(0, top); y < std::min(m_height, top + grid->height); ++y)
                for (int x = std::max(0, left); x < std::min(m_width, left + grid->width); ++x) {
                    const uint8_t* p = &grid->rgb[size_t(((y - top) * grid->width + (x - left)) * 3)];
                    // The first byte goes lowest, as a COLORREF has it: bytes 255, 128, 0 give
                    // 0x0080FF. PixelRgb further down has the opposite order, with the first byte
                    // highest.
                    const uint32_t colorRef = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                    g_drawState.surface[g_drawState.rowOffsets[y] + x] =
                        uint16_t(plat::ColorRefToPixel(colorRef, format));
                }
        }
        if (IsUnitOfKind(unit, UnitKind::Building))
            unit->DrawSprite(cx, cy, 0, s_frameCounter);
        else
            unit->DrawSprite(cx, cy, s_angle, 0);
        // The surface is unlocked before it is read back into m_rgb, a copy with three bytes per
        // pixel. PaintOverlay paints from that copy and so never needs the surface itself.
        CDraw16::Unlock(m_surface);
        m_rgb.resize(size_t(m_width * m_height * 3));
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const uint32_t rgb = m_surface->PixelRgb(x, y);
                uint8_t* out = &m_rgb[size_t((y * m_width + x) * 3)];
                out[0] = uint8_t(rgb >> 16);
                out[1] = uint8_t(rgb >> 8);
                out[2] = uint8_t(rgb);
            }
        m_control->Invalidate();
    }
    // Advances even when nothing could be drawn, so the angle follows the timer ticks and not the
    // pictures made.
    s_angle = NextPreviewAngle(s_angle);
    s_frameCounter += 50;
    m_drawing = false;
}

void DesignPreview::PaintOverlay(ui::Painter& painter, const plat::Rect& windowRect)
{
    // Empty until the first successful Draw and again after Detach, so a repaint at those times
    // draws nothing.
    if (m_rgb.empty()) return;
    painter.Image(windowRect.left, windowRect.top, m_width, m_height, m_rgb.data(), m_width * 3);
}

// ---- the screen ------------------------------------------------------------------------------

CDesignDialog::CDesignDialog(DesignKind kind) : CSkinDialog(DesignTemplate(kind)), m_kind(kind), m_unit(NewUnit(kind))
{
}

CDesignDialog::~CDesignDialog() { m_movie.Close(); }

ui::ComboBoxControl* CDesignDialog::Combo(int id) const { return dynamic_cast<ui::ComboBoxControl*>(Item(id)); }

ui::ListBoxControl* CDesignDialog::List(int id) const { return dynamic_cast<ui::ListBoxControl*>(Item(id)); }

void CDesignDialog::SetItemText(int id, const std::string& text)
{
    if (ui::Window* w = Item(id)) w->SetText(text);
}

bool CDesignDialog::OfScreenClass() const { return m_unit && OfKind(*m_unit, m_kind); }

void CDesignDialog::ErrorSound()
{
    PlaySkinSound(kErrorSound, 0, CSoundManager::kDefault, CSoundManager::kDefault, CSoundManager::kDefault);
}

void CDesignDialog::DeclareItems()
{
    // AddButton returns the index by which the skin knows an item. Only the save panel's is kept,
    // because only that panel is opened and closed later.
    m_skin.AddButton(Item(kDsPanelLeftTop), "pd25ltb", 9, 9);
    m_skin.AddButton(Item(kDsPanelLeftBottom), "pd25ltb", 9, 9);
    m_skin.AddButton(Item(kDsPanelRightTop), "pd25rtb", 9, 9);
    m_skin.AddButton(Item(kDsPanelRightBottom), "pd25rtb", 9, 9);
    m_saveItem = m_skin.AddButton(Item(kDsPanelSave), "pd11bsb", 11, 11);
    // Starts the save panel held back; UpdateSaveButton releases it once SaveButtonOpens agrees.
    m_skin.m_held[m_saveItem] = 1;
    m_skin.AddButton(Item(kDsPanelAbort), "pd11bsb", 11, 11);
}

bool CDesignDialog::OnInitDialog()
{
    // The callsign is asked for first because the roster lookup further down uses it to find the
    // player's colour.
    if (g_callsign.empty()) Screens().Run(screen::kCallsignDialog);
    m_shownModule = 0;
    m_firstTimer = 0;
    m_changed = 0;
    m_damaged.clear();
    m_damagedUntold.clear();
    CSkinDialog::OnInitDialog();
    for (int id : {kDsAvailable, kDsUnitModules})
        if (ui::ListBoxControl* list = List(id)) list->SetItemHeight(kListItemHeight);
    if (ui::ComboBoxControl* names = Combo(kDsDesignCombo)) names->SetLimit(kMaxDesignName);
    // A warrior screen does not start with faction 0. This comes before the fills below because
    // they filter by the faction.
    if (m_kind == DesignKind::Warrior && LocalTribe() == 0) GetPlayer(g_localPlayer).SetFaction(1);
    EmptyStatistics();
    FillDesignCombo();
    FillUnitModules();
    FillAvailableList();
    FillClassCombo();
    FillTribeCombo();
    // The preview shows the unit in the player's colour.
    const int entry = g_playerRoster.Find(g_callsign);
    // Find gives 0 when the callsign has no roster entry, and a fixed colour is used then. Player
    // 0 gets the colour because the units on this screen belong to player 0.
    GetPlayer(0).color = entry ? g_playerRoster.Entry(entry).color : PackColour16(0x0000FF);
    m_unit->SetPlayer(0);
    m_preview.Attach(Item(kDsPreview));
    // The movie pane's place holds no text of its own.
    SetItemText(kDsMovie, {});
    return true;
}

void CDesignDialog::OnFirstPaint()
{
    CSkinDialog::OnFirstPaint();
    SetTimer(kDsTimer, kDsTimerMs);
}

void CDesignDialog::OnTimer(int id)
{
    // Nothing happens until the skin has finished opening. PlayModuleMovie and the save button
    // both refuse before that, which is why the first selection waits for this timer and is not
    // made in OnInitDialog.
    if (id != kDsTimer || !m_skin.m_finished) return;
    if (!m_firstTimer) {
        m_firstTimer = 1;
        if (ui::ListBoxControl* list = List(kDsAvailable)) list->SetCurSel(0);
        SelectAvailable();
        UpdateSaveButton();
    }
    TellDamaged();
    // Starts the clip again after OnClipDone has closed it, and starts the new one when
    // FillAvailableList changed the shown module and only closed the old clip.
    if (!m_movie.IsOpen() && m_shownModule) PlayModuleMovie(m_shownModule);
    m_preview.Draw(m_unit.get());
}

void CDesignDialog::OnClipDone(int code, int device)
{
    // Notices from this screen's own clip stop here. A successful end closes it, so that the next
    // tick plays it again; any other code leaves it as it is. Notices from other devices go to the
    // base class.
    if (m_movie.IsOpen() && device == m_movie.Device()) {
        if (code == kClipSuccessful) m_movie.Close();
        return;
    }
    CSkinDialog::OnClipDone(code, device);
}

void CDesignDialog::OnDestroy()
{
    // Abort has already closed the clip and stopped the timer when it ended the screen. They are
    // repeated here, and the preview gives back its surface as well.
    m_movie.Close();
    KillTimer(kDsTimer);
    m_preview.Detach();
    CSkinDialog::OnDestroy();
}

void CDesignDialog::OnSkinCommand(int id, int code)
{
    switch (id) {
    case kDsAdd: Add(); break;
    case kDsRemove: Remove(); break;
    case kDsClear: Clear(); break;
    case kDsDelete: DeleteNamed(); break;
    case kDsSave: Save(); break;
    case kDsAbort: Abort(); break;
    case kDsAvailable:
        if (code == ui::kLbnSelChange) SelectAvailable();
        break;
    case kDsDesignCombo:
        if (code == ui::kCbnSelChange)
            LoadChosen();
        else if (code == ui::kCbnEditChange)
            UpdateSaveButton();
        else if (code == ui::kCbnDropDown)
            EmptyStatistics();   // the open list lies over the panel
        else if (code == ui::kCbnCloseUp)
            ShowStatistics();
        break;
    case kDsClassCombo:
        if (code == ui::kCbnSelChange) {
            ui::ComboBoxControl* classes = Combo(kDsClassCombo);
            ChooseClass(classes ? classes->GetCurSel() : 0);
        } else if ((code == ui::kCbnDropDown || code == ui::kCbnCloseUp) && Item(kDsAvailable)) {
            // The open class list drops over the list of available modules just below it, so that
            // one is hidden until the combo closes.
            Item(kDsAvailable)->Show(code == ui::kCbnCloseUp);
        }
        break;
    case kDsTribeCombo:
        if (code == ui::kCbnSelChange) ChooseTribe();
        break;
    default: break;
    }
}

// ---- lists -----------------------------------------------------------------------------------

void CDesignDialog::FillDesignCombo()
{
    ui::ComboBoxControl* combo = Combo(kDsDesignCombo);
    if (!combo) return;
    // ResetContent comes next, so the typed name is kept and put back at the end; a refill does
    // not lose what the player wrote.
    const std::string remembered = combo->Text();
    combo->ResetContent();
    std::vector<std::string> damaged;
    for (const std::string& name : ListedDesigns(m_kind, &damaged)) combo->AddString(name);
    // A damaged file is listed too, so that its name can be chosen to
    // delete it or to save a design over it.
    for (const std::string& name : damaged) {
        combo->AddString(name);
        // The insert succeeds only the first time a name is seen, so a damaged file is queued for
        // telling once however often the combo is refilled. OnInitDialog empties both lists.
        if (m_damaged.insert(name).second) m_damagedUntold.push_back(name);
    }
    combo->SetText(remembered);
}

void CDesignDialog::TellDamaged()
{
    if (m_damagedUntold.empty() || !m_skin.m_finished) return;
    const bool one = m_damagedUntold.size() == 1;
    std::string text = one ? "This design file is damaged and cannot be loaded:"
                           : "These design files are damaged and cannot be loaded:";
    for (const std::string& name : m_damagedUntold)
        text += "\n" + plat::ResolvePath(UnitDesignFolder() + name + DesignExtension(m_kind));
    text += one ? "\nA design saved under its name replaces it." : "\nA design saved under one of these names replaces the file.";
    // Emptied before the box opens, so a timer tick that arrives while it is up finds nothing left
    // to tell.
    m_damagedUntold.clear();
    ui::SkinMessageBox(text);
}

void CDesignDialog::FillAvailableList()
{
    ui::ListBoxControl* list = List(kDsAvailable);
    if (!list) return;
    // A line number, not a module id: after a change of class or tribe the same line can hold
    // another module, which is why the shown module is compared by id at the end.
    const int remembered = list->GetCurSel();
    list->ResetContent();
    const ModuleIdRange range = ModuleClassRange(m_kind, m_moduleClass);
    const int tribe = LocalTribe();
    for (int id = range.first; id <= range.last; ++id) {
        CModuleInfo& entry = g_moduleCatalog.Entry(id);
        // A module is offered only if its art was found, the player has its technology, its clan
        // is 0 or the player's, and its price is at least 1.
        if (!entry.artFound || !OwnerHasTechnology(g_localPlayer, id)) continue;
        const CModule& prototype = g_moduleCatalog.Prototype(id);
        const int clan = prototype.GetClan();
        if ((clan != 0 && clan != tribe) || prototype.GetPrice() < 1) continue;
        list->AddString(FirstLine(entry.name), uint32_t(id));
    }
    list->SetCurSel(remembered);
    // What the panel shows follows the selection: the description and the
    // movie of one module, never of two.
    const int sel = list->GetCurSel();
    const int id = sel >= 0 ? int(list->GetItemData(sel)) : 0;
    // Compared first, so that a refill leaving the same module selected does not stop its clip.
    // With no selection the id is 0.
    if (id != m_shownModule) {
        m_shownModule = id;
        ShowModule(id);
        m_movie.Close();
    }
}

void CDesignDialog::FillUnitModules()
{
    ui::ListBoxControl* list = List(kDsUnitModules);
    if (!list) return;
    const int remembered = list->GetCurSel();
    SetItemText(kDsFirstModule, {});
    list->ResetContent();
    if (OfScreenClass()) {
        const CModule* slots = SlotsOf(*m_unit);
        // Slot 0 goes to the text above the list and the other filled slots become lines. Empty
        // slots are skipped, so a line number is not a slot number; the id kept with each line is
        // what Remove searches by.
        for (int slot = 0; slot < kModuleSlots; ++slot) {
            const int id = slots[slot].id;
            if (id == 0) continue;
            const std::string name = g_moduleCatalog.Entry(id).name;
            if (slot == 0)
                SetItemText(kDsFirstModule, Lines(name));
            else
                list->AddString(FirstLine(name), uint32_t(id));
        }
    }
    list->SetCurSel(remembered);
}

void CDesignDialog::FillClassCombo()
{
    ui::ComboBoxControl* classes = Combo(kDsClassCombo);
    if (!classes) return;
    classes->ResetContent();
    if (m_kind == DesignKind::Vehicle) {
        for (unsigned id : {kStrClassChassis, kStrClassWeapon, kStrClassEquipment}) classes->AddString(ResourceString(id));
    } else {
        for (unsigned id : {kStrClassWarrior, kStrClassEquipment}) classes->AddString(ResourceString(id));
    }
    classes->SetCurSel(m_moduleClass);
}

void CDesignDialog::FillTribeCombo()
{
    ui::ComboBoxControl* tribes = Combo(kDsTribeCombo);
    if (!tribes) return;
    tribes->ResetContent();
    // A local player other than 0 sees only their own tribe, as a single line, and ChooseTribe
    // will not change it.
    if (g_localPlayer != 0) {
        tribes->AddString(FactionName(LocalTribe()), uint32_t(LocalTribe()));
        tribes->SetCurSel(0);
        return;
    }
    for (int f = 0; f < kFactionLines; ++f) tribes->AddString(FactionName(f), uint32_t(f));
    // Works because the lines are added from faction 0 upward, so line and faction are the same
    // number.
    tribes->SetCurSel(std::clamp(LocalTribe(), 0, kFactionLines - 1));
}

void CDesignDialog::ChooseTribe()
{
    ui::ComboBoxControl* tribes = Combo(kDsTribeCombo);
    if (g_localPlayer == 0 && tribes) {
        PlayClickSound();
        const int sel = tribes->GetCurSel();
        // The faction changes before Clear, because Clear refills the available modules for
        // whatever tribe is current. The design combo is refilled last, when its text is already
        // empty.
        GetPlayer(g_localPlayer).SetFaction(std::clamp(int(tribes->GetItemData(sel)), 0, kFactionLines - 1));
        Clear();
    }
    FillDesignCombo();
}

void CDesignDialog::ChooseClass(int line)
{
    // No selection, -1, counts as the first class.
    m_moduleClass = std::max(0, line);
    SelectClass(m_moduleClass);
    FillAvailableList();
}

void CDesignDialog::SelectClass(int line)
{
    if (ui::ComboBoxControl* classes = Combo(kDsClassCombo)) classes->SetCurSel(line);
}

void CDesignDialog::SelectAvailable()
{
    PlayClickSound();
    ui::ListBoxControl* list = List(kDsAvailable);
    const int sel = list ? list->GetCurSel() : -1;
    m_shownModule = sel >= 0 ? int(list->GetItemData(sel)) : 0;
    ShowModule(m_shownModule);
    // The old clip is closed before the new one is started in the same pane. If the new one does
    // not play, the pane is left without a clip.
    m_movie.Close();
    PlayModuleMovie(m_shownModule);
}

// Id 0 means no module: the description is emptied, while price and clan are still read from the
// catalogue's prototype 0.
void CDesignDialog::ShowModule(int id)
{
    SetItemText(kDsDescription, id ? g_moduleCatalog.Entry(id).description : std::string());
    const CModule& prototype = g_moduleCatalog.Prototype(id);
    char text[64];
    std::snprintf(text, sizeof text, "%s: %d", ResourceString(kStrModuleCost).c_str(), std::abs(prototype.GetPrice()) / 10);
    SetItemText(kDsModuleCost, text);
    SetItemText(kDsModuleTribe, FactionName(prototype.GetClan()));
}

void CDesignDialog::PlayModuleMovie(int id)
{
    if (!m_skin.m_finished || id <= 0 || id >= CModuleCatalog::kLocatedIds) return;
    CModuleInfo& entry = g_moduleCatalog.Entry(id);
    if (!entry.artFound) return;
    const std::string path = entry.GetArtPath();
    // The test for an earlier failure comes first, so Play is not even tried for a module whose
    // clip failed before.
    if (m_failedMovies.count(id) || m_movie.Play(this, Item(kDsMovie), path, kClipRepeat, kClipNotify, -1, -1))
        return;
    // Said once: the timer does not try it again and again.
    m_failedMovies.insert(id);
}

// ---- statistics and the save panel --------------------------------------------------------------

void CDesignDialog::EmptyStatistics()
{
    for (int i = 0; i < kDsStatRows; ++i) {
        SetItemText(kDsStatLabel0 + i, {});
        SetItemText(kDsStatValue0 + i, {});
    }
    SetItemText(kDsTotalCostLabel, {});
    SetItemText(kDsTotalCost, {});
}

void CDesignDialog::ShowStatistics()
{
    // Figures are shown only for a unit that can be built; a half-finished design leaves the panel
    // empty.
    if (!OfScreenClass() || !m_unit->IsBuildable()) {
        EmptyStatistics();
        return;
    }
    const DesignStatistics s = UnitStatistics(*m_unit);
    for (int i = 0; i < kDsStatRows; ++i) {
        SetItemText(kDsStatLabel0 + i, s.labels[i]);
        SetItemText(kDsStatValue0 + i, s.values[i]);
    }
    SetItemText(kDsTotalCostLabel, s.costLabel);
    SetItemText(kDsTotalCost, s.cost);
}

// Called after every change to the unit or the typed name. It opens the save panel and shows the
// statistics when SaveButtonOpens agrees, and hides the panel's controls otherwise.
void CDesignDialog::UpdateSaveButton()
{
    ui::ComboBoxControl* combo = Combo(kDsDesignCombo);
    const bool named = combo && !DesignNameFromText(combo->Text()).empty();
    Invalidate();
    if (SaveButtonOpens(m_changed != 0, m_unit->IsBuildable() != 0, named, m_skin.m_finished != 0)) {
        m_skin.ReleaseButton(m_saveItem);
        ShowStatistics();
    } else {
        m_skin.HideItemControls(m_saveItem);
    }
}

// ---- actions -------------------------------------------------------------------------------------

void CDesignDialog::Add()
{
    m_changed = 1;
    ui::ListBoxControl* list = List(kDsAvailable);
    const int sel = list ? list->GetCurSel() : -1;
    // Read before Clear below can refill the list, so the module to add is settled whatever
    // happens to the selection.
    const int id = sel >= 0 ? int(list->GetItemData(sel)) : 0;
    // The first module added while a loaded design is shown starts a new one.
    if (m_moduleClass == 0 && SlotsOf(*m_unit)[0].id != 0) Clear();
    ui::ComboBoxControl* combo = Combo(kDsDesignCombo);
    if (combo && combo->Text().empty() && id > 0) {
        std::string base = g_moduleCatalog.Entry(id).name;
        if (m_kind == DesignKind::Warrior) base = FirstLine(base);
        // Numbered against all files on disk, not just the listed ones, so the suggestion also
        // avoids the names of damaged designs and other tribes' designs.
        combo->SetText(DefaultDesignName(base, DesignFileNames(m_kind)));
    }
    int added = 0;
    if (auto* v = dynamic_cast<CVehicle*>(m_unit.get()))
        added = v->AddModule(id);
    else if (auto* w = dynamic_cast<CWarrior*>(m_unit.get()))
        added = w->AddModule(id);
    if (added) {
        // A unit that took a module is reset and then recalculated before anything is shown, since
        // the statistics and the save test read its totals.
        m_unit->Reset();
        m_unit->Recalculate();
        if (m_moduleClass == 0) {
            // With the first slot filled, the screen moves on to the next class: weapons for a
            // vehicle, equipment for a warrior. This must precede FillAvailableList, which reads
            // m_moduleClass.
            m_moduleClass = 1;
            SelectClass(1);
        }
        FillUnitModules();
        FillAvailableList();
        ShowStatistics();
    } else {
        ErrorSound();
    }
    UpdateSaveButton();
}

void CDesignDialog::Remove()
{
    m_changed = 1;
    ui::ListBoxControl* list = List(kDsUnitModules);
    const int sel = list ? list->GetCurSel() : -1;
    const int id = sel >= 0 ? int(list->GetItemData(sel)) : 0;
    CModule* slots = SlotsOf(*m_unit);
    // Looks for the first slot holding the chosen id. With slots 5, 100, 100, either line for 100
    // removes slot 1. With nothing chosen the id is 0 and the loop does not run.
    for (int slot = 0; slot < kModuleSlots && id != 0; ++slot) {
        if (slots[slot].id != id) continue;
        if (auto* v = dynamic_cast<CVehicle*>(m_unit.get()))
            v->RemoveModule(slot);
        else if (auto* w = dynamic_cast<CWarrior*>(m_unit.get()))
            w->RemoveModule(slot);
        break;
    }
    m_unit->Recalculate();
    FillUnitModules();
    // With slot 0 empty the design has to start over from its first class, so the class goes back
    // to 0 before the available modules are listed.
    if (slots[0].id == 0) {
        m_moduleClass = 0;
        SelectClass(0);
    }
    FillAvailableList();
    ShowStatistics();
    UpdateSaveButton();
}

// Starts an empty design: name, unit, class and lists in turn. It leaves m_changed alone, because
// Add calls it in the middle of a change; callers that want it cleared do so themselves.
void CDesignDialog::Clear()
{
    SetItemText(kDsDesignCombo, {});
    m_unit = NewUnit(m_kind);
    FillUnitModules();
    m_moduleClass = 0;
    SelectClass(0);
    FillAvailableList();
    Invalidate();
    EmptyStatistics();
    UpdateSaveButton();
}

void CDesignDialog::Save()
{
    ui::ComboBoxControl* combo = Combo(kDsDesignCombo);
    std::string name = DesignNameFromText(combo ? combo->Text() : std::string());
    if (name.empty()) {
        ui::SkinMessageBoxId(kStrInvalidFileName);
    } else {
        // An existing design of that name, in whatever case, is replaced.
        const std::string existing = FindDesignName(DesignFileNames(m_kind), name);
        // Takes the spelling on disk, so saving "tank" over "Tank.UNV" writes to that same file
        // and leaves no second one beside it.
        if (!existing.empty()) name = existing;
        const std::string path = UnitDesignFolder() + name + DesignExtension(m_kind);
        DatafileErrorScope quiet;   // told once, below
        // The error scope has to last past this call, because WriteFailureReason is given it to
        // find out why the write failed.
        if (!SaveUnitFile(name, name, *m_unit)) {
            // The design, its name and its changes stay on the screen:
            // nothing is lost.
            ShowFileWriteError(path, "the design was not saved (" + WriteFailureReason(path, quiet) + ")");
            return;
        }
    }
    FillDesignCombo();
    m_changed = 0;
    Clear();
}

void CDesignDialog::DeleteNamed()
{
    ui::ComboBoxControl* combo = Combo(kDsDesignCombo);
    // DeleteDesign works from the typed text and not from a loaded unit, so a damaged file that
    // will not load can still be deleted.
    if (!combo || !DeleteDesign(m_kind, combo->Text())) {
        ErrorSound();
        return;
    }
    // Cleared before Clear, whose UpdateSaveButton reads it.
    m_changed = 0;
    FillDesignCombo();
    Clear();
}

void CDesignDialog::LoadChosen()
{
    // A design fresh from its file has nothing to save, so the save panel stays shut until Add or
    // Remove changes it.
    m_changed = 0;
    PlayClickSound();
    ui::ComboBoxControl* combo = Combo(kDsDesignCombo);
    const int sel = combo ? combo->GetCurSel() : -1;
    m_designSelection = sel;
    // The name comes from the chosen line and not from the edit field.
    const std::string text = sel >= 0 ? combo->GetText(sel) : std::string();
    if (!text.empty()) {
        std::unique_ptr<CUnit> loaded;
        {
            DatafileErrorScope quiet;   // a damaged design was told about once
            loaded = LoadDesign(m_kind, text);
        }
        if (loaded) {
            // The old unit is replaced only once the new one has loaded; after a failure it stays
            // on the screen and the error sound is played.
            m_unit = std::move(loaded);
            m_unit->SetPlayer(0);
            FillUnitModules();
            FillAvailableList();
            ShowStatistics();
        } else {
            ErrorSound();
        }
    }
    UpdateSaveButton();
}

void CDesignDialog::Abort()
{
    m_movie.Close();
    KillTimer(kDsTimer);
    EndDialog(1);
}
