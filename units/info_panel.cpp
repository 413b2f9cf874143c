// The info panel of warriors, vehicles and buildings (see units/info_panel.h).

#include "units/info_panel.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "engine/anim_pix.h"
#include "engine/draw16.h"
#include "modules/module.h"
#include "modules/module_services.h"
#include "platform/text.h"
#include "units/building.h"
#include "units/unit_draw.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"
#include "units/vehicle.h"
#include "units/warrior.h"

namespace {

// The highest gauge level; with level 0 a gauge has 22 states.
constexpr int kGaugeLevels = 21;
constexpr int kSoundModuleClick = 1;
constexpr int kSoundBuildingClick = 0;
constexpr uint32_t kBuildingText = 0xDCC8C8;
constexpr uint32_t kBuildingBoxCentre = 0x6E5A5A;
constexpr uint32_t kBuildingBoxEdge = 0x0A0A0A;

// Takes panel coordinates and shifts them down by kInfoPanelTop into view coordinates before
// marking the area for redraw.
void MarkPanel(int left, int top, int right, int bottom)
{
    g_map.InvalidateViewRect(MapRect{left, top + kInfoPanelTop, right, bottom + kInfoPanelTop}, CELL_REDRAW_BOTH);
}

void PlayClick(int id) { GetModuleServices().PlaySound(id, 0, -32000, -32000, -32000); }

// The panel's surface when the unit's part may be drawn now.
plat::Surface* PanelForDrawing()
{
    // Two conditions must hold: the panel is shown and a surface exists. Callers treat null as
    // nothing to draw.
    if (!GetUnitDrawContext().panelShown) return nullptr;
    return GetModuleServices().PanelSurface();
}

void DrawGauges(int healthLevel, int powerLevel)
{
    plat::Surface* panel = GetModuleServices().PanelSurface();
    const UnitDrawContext ctx = GetUnitDrawContext();
    // If the lock fails, nothing is drawn and nothing is marked, so the old gauges stay on screen.
    if (!panel || !CDraw16::Lock(panel)) return;
    DrawInfoGauge(ctx.healthGauge, healthLevel, 35, 1);
    DrawInfoGauge(ctx.powerGauge, powerLevel, 295, 1);
    CDraw16::Unlock(panel);
    MarkPanel(35, 1, 245, 11);
    MarkPanel(295, 1, 505, 11);
}

}  // namespace

plat::Rect InfoPanelBox(int i)
{
    // Boxes run down a column of three before moving right. Box 4 is column 1, row 1: left 188,
    // top 39, right 367, bottom 59.
    const int col = i / 3, row = i % 3;
    const int left = 7 + 181 * col, top = 17 + 22 * row;
    return plat::Rect{left, top, left + 179, top + 20};
}

int InfoPanelBoxAt(int x, int y)
{
    // The outer bounds reject most misses before the loop. Between boxes one pixel belongs to
    // neither: in the first column x 7 to 186 hits, 187 misses and 188 starts the next. Point
    // (190, 40) gives box 4.
    if (!(x > 6 && x < 552 && y > 16 && y < 83)) return -1;
    for (int i = 0; i < kInfoPanelBoxes; ++i) {
        const plat::Rect b = InfoPanelBox(i);
        if (x >= b.left && x < b.left + 180 && y >= b.top && y < b.top + 21) return i;
    }
    return -1;
}

void DrawInfoGauge(CAnimPix* gauge, int level, int x, int y)
{
    if (!gauge || gauge->FrameCount() <= 0 || !gauge->ColourTable()) return;
    const int frames = gauge->FrameCount();
    level = std::clamp(level, 0, kGaugeLevels);
    // With 22 frames each level has its own. Otherwise the level is scaled down to the frames
    // there are: with 11 frames, level 10 shows frame 4 and level 21 the last, frame 10.
    const int frame = frames == kGaugeLevels + 1 ? level : level * (frames - 1) / kGaugeLevels;
    CPix* pix = gauge->GetFrameAt(frame, 0);
    if (pix && !pix->IsEmpty()) pix->Draw(x + pix->m_hotX, y + pix->m_hotY, gauge->ColourTable(), 0);
}

void DrawModulePanel(CUnit& unit, CModule* slots, int powerLevel)
{
    if (!PanelForDrawing()) return;
    // The qualified call bypasses virtual dispatch. A plain call would reach the warrior's or
    // vehicle's override, which calls this function again without end.
    unit.CUnit::DrawInfoPanel();
    DrawGauges(std::min(ScaledFill(unit.health_curr, unit.health_max, kGaugeLevels), kGaugeLevels), powerLevel);
    for (int i = 0; i < kInfoPanelBoxes; ++i) {
        if (slots[i].id == 0) continue;
        const plat::Rect box = InfoPanelBox(i);
        // Only boxes whose module drew something are marked for redraw. The box index is also the
        // slot index, so slots must hold at least kInfoPanelBoxes modules.
        if (slots[i].DrawStatus(unit, box)) MarkPanel(box.left, box.top, box.right, box.bottom);
    }
}

int ClickModulePanel(CUnit& unit, const CModule* slots, int x, int y)
{
    if (!GetUnitDrawContext().panelShown) return 0;
    const int i = InfoPanelBoxAt(x, y);
    // A click on a gap or an empty slot returns 0, unhandled and without a sound.
    if (i < 0 || slots[i].id == 0) return 0;
    PlayClick(kSoundModuleClick);
    // The module is not switched here; the order carries the wanted state, the opposite of the
    // present one.
    OrderPanelItem(unit.id, i, slots[i].active ? 0 : 1);
    return 1;
}

// Switches slot n of the unit, then of the owner's other selected units of the same class whose
// first slot holds the same module type. The given state is applied to them all rather than
// toggled, so a mixed group ends up alike.
void UsePanelSlotForKind(CUnit& unit, int n, int on)
{
    if (n < 0 || n >= kModuleSlots) return;
    const auto slotsOf = [](CUnit& u) -> CModule* {
        if (auto* w = dynamic_cast<CWarrior*>(&u)) return w->modules;
        if (auto* v = dynamic_cast<CVehicle*>(&u)) return v->modules;
        return nullptr;
    };
    CModule* own = slotsOf(unit);
    if (!own) return;
    const auto use = [n, on](CUnit& u, CModule* slots) {
        if (on)
            slots[n].Activate(u);
        else
            slots[n].Deactivate(u);
    };
    // Read before anything is switched, so the comparison below holds even if switching alters the
    // first slot.
    const int kind = own[0].id;
    use(unit, own);
    for (int i = 1; i <= g_unitTable.GetHighestId(); ++i) {
        CUnit* u = g_unitTable.GetSlot(i);
        if (!u || u == &unit || !u->IsSelected() || u->player_id != unit.player_id) continue;
        // Exact class match: a unit of a derived or sibling class is passed over even with the
        // same first module.
        if (typeid(*u) != typeid(unit)) continue;
        CModule* slots = slotsOf(*u);
        if (slots && slots[0].id == kind) use(*u, slots);
    }
}

// ---------------------------------------------------------------- warrior and vehicle

void CWarrior::DrawInfoPanel() { DrawModulePanel(*this, modules, ScaledFill(power, power_max + 1, kGaugeLevels)); }

int CWarrior::OnPanelClick(int x, int y) { return ClickModulePanel(*this, modules, x, y); }

void CWarrior::UsePanelItem(int n, int on) { UsePanelSlotForKind(*this, n, on); }

void CVehicle::DrawInfoPanel()
{
    // An empty gauge without a power capacity.
    DrawModulePanel(*this, modules, power_max > 0 ? ScaledFill(power, power_max, kGaugeLevels) : 0);
}

int CVehicle::OnPanelClick(int x, int y) { return ClickModulePanel(*this, modules, x, y); }

void CVehicle::UsePanelItem(int n, int on) { UsePanelSlotForKind(*this, n, on); }

// ---------------------------------------------------------------- building

void CBuilding::DrawInfoPanel()
{
    plat::Surface* panel = PanelForDrawing();
    if (!panel) return;
    // Buildings show a full second gauge at all times. The health level needs no limit here
    // because DrawInfoGauge clamps it.
    DrawGauges(ScaledFill(health_curr, health_max, kGaugeLevels), kGaugeLevels);
    // Follows the present capacity, not the building's type: a Biker HQ below half health has
    // capacity 0 and loses its vehicle row.
    const bool vehicles = GetVehicleCapacity() > 0;
    if (CDraw16::Lock(panel)) {
        for (int row = 0; row < (vehicles ? 3 : 2); ++row)
            DrawGradientRect(8, 17 + 22 * row, 181, 20, kBuildingBoxCentre, kBuildingBoxEdge);
        // The surface is unlocked before GetDC, since boxes are drawn into locked memory and text
        // through a device context.
        CDraw16::Unlock(panel);
    }
    plat::DC* dc = nullptr;
    if (panel->GetDC(&dc) == plat::DD_OK && dc) {
        plat::Font* font = GetUnitDrawContext().panelFont;
        char line[64];
        // Only the first line of the description fits the box, such as "Biker HQ". Each text
        // starts 3 pixels below the top of its box.
        CDraw16::DrawText(dc, font, 12, 20, FirstLine(GetDescription()), kBuildingText, 1, 0, plat::TA_LEFT);
        std::snprintf(line, sizeof line, "%s: %d", "warriors", CountWarriors());
        CDraw16::DrawText(dc, font, 12, 42, line, kBuildingText, 1, 0, plat::TA_LEFT);
        if (vehicles) {
            std::snprintf(line, sizeof line, "%s: %d", "vehicles", CountVehicles());
            CDraw16::DrawText(dc, font, 12, 64, line, kBuildingText, 1, 0, plat::TA_LEFT);
        }
        panel->ReleaseDC(dc);
    }
    // The bottom edge matches the last box drawn: 61 + 20 = 81 with vehicles, 39 + 20 = 59
    // without.
    MarkPanel(8, 17, 189, vehicles ? 81 : 59);
}

int CBuilding::OnPanelClick(int x, int y)
{
    if (!GetUnitDrawContext().panelShown) return 0;
    const int i = InfoPanelBoxAt(x, y);
    if (i < 0) return 0;
    PlayClick(kSoundBuildingClick);
    // Any box position counts, drawn or not, and its number goes out with state 0, as these boxes
    // have no on or off.
    OrderPanelItem(id, i, 0);
    return 1;
}
