// Orders: what a player tells units to do (select, attack a point, move,
// go to a point or queue a waypoint, change reaction, unload passengers,
// use a panel item), and the unit message that carries a whole unit from
// one peer to the others.
//
// Every order has two halves.  The issuing half (Order...) decides where the
// order runs: in a network battle it only sends a small turn message,
// because every peer, the sender included, executes that message when its
// turn runs; otherwise it runs the executing half (Exec...) at once.  The
// executing half applies the order to one unit or to all selected units of
// the ordering player, plays the acknowledgement voice of the local
// player's unit and launches the marker effect.
//
// The Exec operations run in the lockstep: they draw nothing from the shared
// random generator and walk the units in ascending id order, so that every
// peer applies a group order to the same units in the same order.  Only the
// voice depends on this machine (it is heard by the local player alone).
//
// Order messages (little-endian; bytes 1..3 are stamped by the session):
//   0 u8 type, 1..3 turn, sender, sequence, 4 u16 unit id (0 = the sender's
//   selected units), 6 i32 x or the value, 10 i32 y (14-byte types only).
//   12 select (10 bytes: id, flag)       13 attack (14: 0, x, y)
//   14 move (14: 0, x, y)                15 point order (14: 0, x, y)
//   16 panel item (14: id, slot, value)  18 reaction (10: id or 0, value)
//   19 unload (10: id or 0, count)
// The unit message (type 5): 4 u16 unit id, 6 u32 stored size, 10 u32 raw
// size, 14 the archive bytes (LZ blocks when the sizes differ): int32
// version 1 and the unit as an object with its class name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CUnit;

// Voice bases and marker art of the acknowledgements.
enum : int {
    kVoiceAckMove = 142,     // move, point order, short-range attack
    kVoiceAckAttack = 144,   // long-range attack, a move that became a pursuit
    kVoiceSelected = 140,    // a unit picked by the player
    kMarkerArtAttack = 49,
    kMarkerArtMove = 51,
};
constexpr int kAckVoiceVolume = -1000;
constexpr int kShortWeaponRange = 32;   // an attack by this range or less speaks as a move
constexpr int kMaxUnitMessageRaw = 65536;   // largest unpacked unit accepted from the network

// A network battle: game mode 1 or 2 and not the battlefield editor.
bool IsNetworkBattle();

// The selection message (type 12) of one unit; true when handed to the
// session.  What CUnit::Select sends in a network battle.
bool SendSelectMessage(int unitId, int on);

// ---- Issuing half: the message in a network battle, else the Exec now ----
// Unit id 0 addresses the selected units of the player.
void OrderAttack(int unitId, int x, int y, int player);
void OrderMove(int unitId, int x, int y, int player);
// A waypoint: the unit queues the point after its current route.
void OrderPointOrder(int unitId, int x, int y, int player);
// For the local player.
void OrderReaction(int unitId, int value);
void OrderUnload(int unitId, int count);
// A panel item of a unit (slot 0..5 and the item's value): the message in a
// network battle, else UsePanelItem at once.  What the units' panel clicks
// call.
void OrderPanelItem(int unitId, int slot, int value);

// ---- Executing half ----
void ExecAttack(int unitId, int x, int y, int player);
void ExecMove(int unitId, int x, int y, int player);
void ExecPointOrder(int unitId, int x, int y, int player);
void ExecReaction(int unitId, int value, int player);
void ExecUnload(int unitId, int count, int player);

// Runs an order message of turn (types 12..19; 17 does nothing) for its
// sender.  A message naming a unit the sender does not own, a panel slot
// outside 0..5, a reaction outside 0..4, a sender outside 1..8 or a
// length short of its type is refused.  1 when executed, 0 when refused.
int ExecuteUnitOrderMessage(const uint8_t* msg, size_t size);

// ---- The unit message (type 5) ----
// The message for the unit at id (empty when the slot is empty).
std::vector<uint8_t> BuildUnitMessage(int unitId);
// Sends the unit at id to network player `to` (0 = all): 1 when sent, 0
// outside a network battle, for an empty slot or when the session did not
// send it.
int SendUnit(int unitId, uint32_t to);
// Recreates the unit a unit message carries and stores it at `unitId`
// (replacing any unit there) with its drawn and hovered bits cleared.  False,
// nothing changed, for an id outside 1..255, sizes that disagree with the
// message, a body that does not unpack to its raw size or does not read
// whole as one unit.
bool ReceiveUnit(int unitId, const uint8_t* msg, size_t size);
// The executor's entry for a type-5 message: ReceiveUnit at the message's
// own unit id.  1 when the unit was stored, 0 when the message was refused.
// A stored unit of the local player sets the catalogue's purchase-ready
// flag again (units/unit_catalog.h).
int ReceiveUnitMessage(const uint8_t* msg, size_t size);
// ReceiveUnitMessage for a message of a network turn, which speaks for its
// sender (byte 2) only: a unit of another player, or one that would
// replace another player's unit, is refused (0) unless the sender is `host`,
// the player the session takes for the battle's host.
int ReceiveUnitMessageOfTurn(const uint8_t* msg, size_t size, int host);

// ---- Outside services ----
// How order and unit messages leave this machine: true when handed to the
// network session (which may hold an order past its turn's cap for the next
// turn).  The session's SendGameMessage unless replaced (tests); null
// restores it.
using OrderMessageSender = std::function<bool(std::vector<uint8_t> msg, uint32_t to)>;
void SetOrderMessageSender(OrderMessageSender sender);
// How an acknowledgement voice is heard: the sound manager at `volume` with
// the other values at their defaults, unless replaced (tests); null
// restores it.
using OrderVoicePlayer = std::function<void(int sound, int volume)>;
void SetOrderVoicePlayer(OrderVoicePlayer player);
// A vehicle lets `count` passengers out (0 = all); the vehicle class
// installs it.  Without it an unload order does nothing.
using UnloadPassengersFn = std::function<void(CUnit& vehicle, int count)>;
void SetUnloadPassengersHandler(UnloadPassengersFn fn);
