/*
 * Implements the default unit hooks, which answer questions about players, buildings and orders
 * from the player table, the unit table and the order functions, and forward the rest to a second
 * hooks object. Two pointers carry the arrangement: one selects the object callers get from
 * GetUnitHooks, the other the object the default methods forward to. A forwarded call therefore
 * passes through two virtual calls, and the second object has to be installed before the first of
 * them.
 */
#include "units/unit_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "units/building.h"
#include "units/player.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

namespace {
UnitHooks g_defaultHooks;
// Never null: SetUnitHooks turns a null argument back into the default object, so GetUnitHooks can
// dereference it unchecked.
UnitHooks* g_hooks = &g_defaultHooks;
UnitHooks* g_gameHooks = nullptr;

// What only the shell knows; a program that never installed the game's
// hooks has a wiring fault.
UnitHooks& GameHooks()
{
    // Checked on each forwarded call rather than at start-up, so a program that uses only the
    // table-backed hooks runs without an installed object.
    if (!g_gameHooks) {
        std::fprintf(stderr, "units: the shell never installed the game's unit hooks (InstallGameUnitHooks)\n");
        std::abort();
    }
    return *g_gameHooks;
}

// Player records are changed only for the table's entries 0..8.
bool IsPlayerNumber(int p) { return p >= 0 && p < kPlayerCount; }
}  // namespace

int UnitHooks::PlayerCount() const { return BattlePlayerCount(); }
int UnitHooks::DocumentFlags() const { return GameHooks().DocumentFlags(); }
void UnitHooks::EndBattleAfter(int now, int ms) { GameHooks().EndBattleAfter(now, ms); }
// The battlefield editor runs every order at once, whatever the mode.
bool UnitHooks::IsNetworkGame() const { return InNetworkMode() && !InEditor(); }
float UnitHooks::SpeedFactor() const { return GameHooks().SpeedFactor(); }
int UnitHooks::BattleStartTime() const { return GameHooks().BattleStartTime(); }
int UnitHooks::LastEvaluation() const { return GameHooks().LastEvaluation(); }
int UnitHooks::Income() const { return GameHooks().Income(); }
// IsNetworkGame calls this and InEditor virtually, so overriding either one also changes its
// answer, and with it the path MoveBase takes.
bool UnitHooks::InNetworkMode() const { return GameHooks().InNetworkMode(); }
bool UnitHooks::InEditor() const { return GameHooks().InEditor(); }
bool UnitHooks::VoicesOn() const { return GameHooks().VoicesOn(); }
void UnitHooks::FillDrawContext(UnitDrawContext& context) const { GameHooks().FillDrawContext(context); }
int UnitHooks::LaunchEffect(const EffectLaunch& e) { return GameHooks().LaunchEffect(e); }

bool UnitHooks::SendOrderMessage(std::vector<uint8_t> message, uint32_t to)
{
    return GameHooks().SendOrderMessage(std::move(message), to);
}

bool UnitHooks::SendRecordMessage(std::vector<uint8_t> message, uint32_t to)
{
    return GameHooks().SendRecordMessage(std::move(message), to);
}
bool UnitHooks::SendSelect(int unitId, int on) { return SendSelectMessage(unitId, on); }
// The leading :: picks the global function; without it the name would find this one-argument
// member and the call would not compile.
bool UnitHooks::SendUnit(int unitId) { return ::SendUnit(unitId, 0) != 0; }
int UnitHooks::LocalPlayer() const { return g_localPlayer; }
int UnitHooks::Controller(int player) const { return GetPlayer(player).controller; }

void UnitHooks::SetController(int player, int type)
{
    if (IsPlayerNumber(player)) GetPlayer(player).SetAIType(type);
}

int UnitHooks::Faction(int player) const { return GetPlayer(player).faction; }
uint32_t UnitHooks::GoalFlags(int player) const { return GetPlayer(player).flags; }

void UnitHooks::SetGoalFlags(int player, uint32_t flags)
{
    if (IsPlayerNumber(player)) GetPlayer(player).flags = flags;
}

int UnitHooks::CurrentUnit(int player) const { return GetPlayer(player).current_unit; }

void UnitHooks::SetCurrentUnit(int player, int unitId)
{
    if (IsPlayerNumber(player)) GetPlayer(player).current_unit = unitId;
}

MapPoint UnitHooks::BasePosition(int player) const
{
    const CPlayer& p = GetPlayer(player);
    return MapPoint{p.base_x, p.base_y};
}

bool UnitHooks::MoveBase(int player, MapPoint base, int faction)
{
    if (!IsPlayerNumber(player)) return false;
    CPlayer& record = GetPlayer(player);
    // In a network battle the change reaches every machine, this one
    // included, through the player record message.
    const CPlayer kept = record;
    // The record is edited in place first because SendToPeers is called on the record itself and
    // takes no new values as arguments.
    record.base_x = base.x;
    record.base_y = base.y;
    record.SetFaction(faction);
    if (!IsNetworkGame()) return true;
    const bool sent = record.SendToPeers(0) != 0;
    // Restored whether or not the send succeeded. Moving a base from (10, 20) to (30, 40) leaves
    // (10, 20) here until the message executes.
    record = kept;
    return sent;
}

int UnitHooks::BuildingIncome(int unitId) const
{
    const CBuilding* b = AsBuilding(g_unitTable.GetSlot(unitId));
    return b ? b->GetIncome() : 0;
}

int UnitHooks::WarriorCapacity(int unitId) const
{
    const CBuilding* b = AsBuilding(g_unitTable.GetSlot(unitId));
    return b ? b->GetWarriorCapacity() : 0;
}

int UnitHooks::OccupantCount(int unitId) const
{
    const CBuilding* b = AsBuilding(g_unitTable.GetSlot(unitId));
    return b ? b->CountOccupants() : 0;
}

int UnitHooks::VehicleCapacity(int unitId) const
{
    const CBuilding* b = AsBuilding(g_unitTable.GetSlot(unitId));
    return b ? b->GetVehicleCapacity() : 0;
}

int UnitHooks::VehicleCount(int unitId) const
{
    const CBuilding* b = AsBuilding(g_unitTable.GetSlot(unitId));
    return b ? b->CountVehicles() : 0;
}

void SetUnitHooks(UnitHooks* hooks) { g_hooks = hooks ? hooks : &g_defaultHooks; }
UnitHooks& GetUnitHooks() { return *g_hooks; }
// The object must override every method that forwards through GameHooks; an inherited one would
// call itself without end. Null is accepted, but the next forwarded call then aborts.
void InstallGameUnitHooks(UnitHooks* hooks) { g_gameHooks = hooks; }

void UnitHooks::RefreshPanel() { GameHooks().RefreshPanel(); }
