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

// The key of a kept design: its name in lower case with '\' before a
// folder's design.
std::string DesignKey(const std::string& name)
{
    std::string key = name;
    for (char& c : key) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

UnitCatalog::UnitCatalog() = default;
UnitCatalog::~UnitCatalog() = default;

void UnitCatalog::Clear()
{
    m_entries.clear();
    m_designs.clear();
    m_designsRead = false;
}

void UnitCatalog::SetPreviewUnit(CUnit* unit) { m_preview.reset(unit); }

void UnitCatalog::ReadFolder(const std::string& folder, bool list)
{
    const int local = list ? GetUnitHooks().LocalPlayer() : 0;
    const std::string path = UnitDesignFolder() + folder;
    plat::FindFile search;
    plat::FindData found;
    std::vector<uint8_t> bytes;
    for (bool more = search.FindFirst(path + "*.UN?", found); more; more = search.FindNext(found)) {
        if (found.isDirectory) continue;
        const size_t dot = found.name.rfind('.');
        if (dot == std::string::npos) continue;
        UnitCatalogEntry entry;
        entry.name = found.name.substr(0, dot);
        entry.extension = found.name.substr(dot);
        if (!ReadUnitDesignEntry(path + found.name, folder + entry.name, bytes)) continue;
        std::unique_ptr<CUnit> unit(ReadUnitDesign(bytes.data(), bytes.size()));
        if (!unit) continue;
        // The first file of a name is the one a load by name finds.
        m_designs.try_emplace(DesignKey(folder + entry.name), StoredDesign{bytes, std::abs(unit->GetCost())});
        if (!list) continue;
        unit->SetPlayer(local);
        if (!unit->IsBuildable()) continue;
        entry.tribe = unit->clan_id;
        entry.cost = unit->GetCost();
        m_entries.push_back(std::move(entry));
    }
}

void UnitCatalog::ReadAll(bool list)
{
    m_designs.clear();
    const int savedSkip = g_skipModuleArt;
    g_skipModuleArt = 1;
    ReadFolder(std::string(), list);
    plat::FindFile search;
    plat::FindData found;
    for (bool more = search.FindFirst(UnitDesignFolder() + "*", found); more; more = search.FindNext(found))
        if (found.isDirectory) ReadFolder(found.name + "\\", false);
    g_skipModuleArt = savedSkip;
    m_designsFolder = UnitDesignFolder();
    m_designsRead = true;
}

void UnitCatalog::LoadDesigns() { ReadAll(false); }

void UnitCatalog::Build()
{
    m_entries.clear();
    ReadAll(true);
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const UnitCatalogEntry& a, const UnitCatalogEntry& b) {
        return std::abs(a.cost) < std::abs(b.cost);
    });
    m_purchaseReady = 1;
}

void UnitCatalog::RefreshDesign(const std::string& name)
{
    if (!m_designsRead || m_designsFolder != UnitDesignFolder()) return;
    const std::string key = DesignKey(name);
    m_designs.erase(key);
    const std::string path = FindUnitDesignFile(name);
    std::vector<uint8_t> bytes;
    if (path.empty() || !ReadUnitDesignEntry(path, name, bytes)) return;
    const int savedSkip = g_skipModuleArt;
    g_skipModuleArt = 1;
    std::unique_ptr<CUnit> unit(ReadUnitDesign(bytes.data(), bytes.size()));
    g_skipModuleArt = savedSkip;
    if (unit) m_designs[key] = StoredDesign{std::move(bytes), std::abs(unit->GetCost())};
}

const StoredDesign* UnitCatalog::FindDesign(const std::string& name)
{
    // Designs of another data folder are read afresh.
    if (!m_designsRead || m_designsFolder != UnitDesignFolder()) LoadDesigns();
    auto it = m_designs.find(DesignKey(name));
    return it == m_designs.end() ? nullptr : &it->second;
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

    // The cost is known before the design is decoded: a purchase beyond the
    // credits costs a look-up.
    const StoredDesign* design = g_unitCatalog.FindDesign(name);
    CPlayer& record = GetPlayer(player);
    if (!design || design->cost > record.credits) return 0;
    CUnit* unit = ReadUnitDesign(design->bytes.data(), design->bytes.size());
    if (!unit) return 0;
    unit->SetPlayer(player);
    const int cost = std::abs(unit->GetCost());
    const int unitId = g_unitTable.AddUnit(unit);
    if (unitId == 0) return 0;

    const MapPoint base = hooks.BasePosition(player);
    const bool building = IsUnitOfKind(unit, UnitKind::Building);
    const bool immobileVehicle = IsUnitOfKind(unit, UnitKind::Vehicle) && unit->GetMoveMode() == MOVE_NONE;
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
