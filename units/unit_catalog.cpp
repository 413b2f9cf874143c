#include "units/unit_catalog.h"

#include <algorithm>
#include <cstdlib>

#include "modules/module.h"
#include "platform/files.h"
#include "shell/game_app.h"
#include "units/player.h"
#include "units/unit.h"
#include "units/unit_design.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"
#include "units/vehicle.h"

UnitCatalog g_unitCatalog;

namespace {

// Module types of the delivery trucks' chassis.
constexpr int kTruckForBuilding = 33;
constexpr int kTruckForVehicle = 34;
constexpr int kMaxCredits = 999999;

bool SameTextNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool InEditor() { return g_appState == kStateEditor; }

// Sets the unit down on the first free cell near the point.
void PlaceNear(CUnit& unit, MapPoint from)
{
    MapPoint at{0, 0};
    FindFreeCellNear(unit, from.x, from.y, &at);
    unit.SetPos(at.x, at.y);
}

}  // namespace

UnitCatalog::UnitCatalog() = default;
UnitCatalog::~UnitCatalog() = default;

void UnitCatalog::Clear() { m_entries.clear(); }

void UnitCatalog::SetPreviewUnit(CUnit* unit) { m_preview.reset(unit); }

void UnitCatalog::Build()
{
    Clear();
    const int savedSkip = g_skipModuleArt;
    g_skipModuleArt = 1;
    const int local = GetUnitHooks().LocalPlayer();
    plat::FindFile search;
    plat::FindData found;
    for (bool more = search.FindFirst(UnitDesignFolder() + "*.UN?", found); more; more = search.FindNext(found)) {
        if (found.isDirectory) continue;
        const size_t dot = found.name.rfind('.');
        if (dot == std::string::npos) continue;
        UnitCatalogEntry entry;
        entry.name = found.name.substr(0, dot);
        entry.extension = found.name.substr(dot);
        std::unique_ptr<CUnit> unit(LoadUnitFromFile(entry.name));
        if (!unit) continue;
        unit->SetPlayer(local);
        if (!unit->IsBuildable()) continue;
        entry.tribe = unit->clan_id;
        entry.cost = unit->GetCost();
        m_entries.push_back(std::move(entry));
    }
    g_skipModuleArt = savedSkip;
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const UnitCatalogEntry& a, const UnitCatalogEntry& b) {
        return std::abs(a.cost) < std::abs(b.cost);
    });
    m_purchaseReady = 1;
}

int UnitCatalog::FillBuildList(const std::string& extension, int skip, BuildListLines& lines)
{
    m_preview.reset();
    for (std::string& line : lines)
        line.clear();
    UnitHooks& hooks = GetUnitHooks();
    const int faction = hooks.Faction(hooks.LocalPlayer());
    const bool warriors = SameTextNoCase(extension, ".UNW");
    const bool editor = InEditor();
    int filled = 0;
    for (const UnitCatalogEntry& e : m_entries) {
        if (filled == kBuildListLines) break;
        if (!SameTextNoCase(e.extension, extension)) continue;
        if (warriors ? e.tribe != faction : (e.tribe != 0 && e.tribe != faction)) continue;
        if (e.cost <= 0 && !editor) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        lines[filled++] = e.name + "\t" + std::to_string(std::abs(e.cost) / 10);
    }
    return skip == 0 ? 1 : 0;
}

namespace {
// `order`: a player's purchase (a human's waits for the one in flight and
// travels as messages in a network battle); else one made in step on every
// peer.
int Purchase(const std::string& name, int player, bool order)
{
    UnitHooks& hooks = GetUnitHooks();
    const bool editor = InEditor();
    const bool human = order && hooks.Controller(player) < kControllerAiFirst;
    // Only the local human's purchases wait for the one in flight: computer
    // players buy on every peer, and a flag of this machine must not decide
    // for them.
    if (human && !g_unitCatalog.PurchaseReady()) return 0;
    if (!editor && !g_unitTable.FindPlayerHQ(player)) return 0;

    CUnit* unit = LoadUnitFromFile(name);
    if (!unit) return 0;
    unit->SetPlayer(player);
    const int cost = std::abs(unit->GetCost());
    CPlayer& record = GetPlayer(player);
    if (cost > record.credits) {
        delete unit;
        return 0;
    }
    const int unitId = g_unitTable.AddUnit(unit);
    if (unitId == 0) return 0;

    const MapPoint base = hooks.BasePosition(player);
    const bool building = IsUnitOfClass(unit, "CBuilding");
    const bool immobileVehicle = IsUnitOfClass(unit, "CVehicle") && unit->GetMoveMode() == MOVE_NONE;
    int truckId = 0;
    if (!editor && (building || immobileVehicle)) {
        auto* truck = new CVehicle;
        truck->AddModule(building ? kTruckForBuilding : kTruckForVehicle);
        truck->SetPlayer(player);
        truckId = g_unitTable.AddUnit(truck);
        if (truckId == 0) {
            // Nothing is charged for a unit that cannot be delivered.
            g_unitTable.RemoveUnit(unitId);
            return 0;
        }
        PlaceNear(*truck, base);
        if (immobileVehicle) unit->HideFromAll();
        unit->SetAboard(1);
        unit->pos = MapPoint{-2, truckId};
        if (immobileVehicle) unit->SetReaction(REACT_REACT);
        truck->SetCarryCount(unitId);
    } else {
        PlaceNear(*unit, base);
    }

    const CPlayer kept = record;
    record.credits = std::clamp(record.credits - cost, 0, kMaxCredits);

    if (hooks.IsNetworkGame() && human) {
        // The credits and the units change on every peer, this one included,
        // when their messages execute.
        record.SendToPeers(0);
        record = kept;
        hooks.SendUnit(unitId);
        g_unitTable.KillUnit(unitId);
        if (truckId != 0) {
            hooks.SendUnit(truckId);
            g_unitTable.KillUnit(truckId);
        }
        g_unitCatalog.SetPurchaseReady(0);
    }
    return truckId != 0 ? truckId : unitId;
}
}  // namespace

int BuyUnit(const std::string& name, int player) { return Purchase(name, player, true); }

int BuyUnitInStep(const std::string& name, int player) { return Purchase(name, player, false); }
