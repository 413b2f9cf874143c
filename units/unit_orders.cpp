/*
 * Turns player orders into unit actions by two routes that meet in the Exec functions. Outside a
 * network battle an Order function calls its Exec counterpart at once. In one it sends a message,
 * and ExecuteUnitOrderMessage checks that message and calls the same counterpart when it runs. The
 * sender, the voice player and the unload handler are replaceable function objects that these
 * paths share. Whole units travel separately: BuildUnitMessage packs one through an archive, and
 * the receiving functions unpack it, test its owner and hand it to the unit table.
 */
#include "units/unit_orders.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/archive.h"
#include "engine/game_message.h"
#include "engine/packed_message.h"
#include "engine/sound_manager.h"
#include "modules/module_services.h"
#include "units/unit.h"
#include "units/unit_catalog.h"
#include "units/unit_hooks.h"
#include "units/unit_table.h"

namespace {

constexpr int kMarkerKind = 5;
// Needed because every peer of a network battle runs the Exec functions and so launches the
// marker, also for other players' orders.
constexpr int kMarkerFlags = 0x2000;   // drawn only for its owner (the effects' owner-only bit)
constexpr int kMarkerRadius = 31;
constexpr int kMarkerLife = 1000;
constexpr int kFormationSlack = 64;   // pixels beyond twice the footprint
constexpr int kPanelSlots = 6;
constexpr int kReactionLast = REACT_PATROL;

bool SendThroughSession(std::vector<uint8_t> msg, uint32_t to)
{
    return GetUnitHooks().SendOrderMessage(std::move(msg), to);
}

// The static inside the function is built on first use, so a replacement may be installed during
// start-up whatever order the source files initialise in. VoicePlayer and UnloadHandler rely on
// the same pattern.
OrderMessageSender& Sender()
{
    static OrderMessageSender sender = &SendThroughSession;
    return sender;
}

void PlayThroughSoundManager(int sound, int volume)
{
    g_soundManager.Play(sound, CSoundManager::kDefault, volume, CSoundManager::kDefault, CSoundManager::kDefault);
}

OrderVoicePlayer& VoicePlayer()
{
    static OrderVoicePlayer player = &PlayThroughSoundManager;
    return player;
}

UnloadPassengersFn& UnloadHandler()
{
    static UnloadPassengersFn handler;
    return handler;
}

// Destination 0 addresses all peers. The issuing player is not a parameter because the session
// stamps the sender into the message.
bool SendOrder(int type, int arg1, int32_t arg2, int32_t arg3 = 0)
{
    return Sender()(MakeGameMessage(type, arg1, arg2, arg3), 0);
}

bool IsBuilding(const CUnit* u) { return IsUnitOfKind(u, UnitKind::Building); }
bool IsImmobile(const CUnit* u) { return u->GetMoveMode() == MOVE_NONE; }

// The units a group order of `player` addresses: owned by the player and
// selected, in ascending id order.
template <typename Fn>
void ForSelected(int player, Fn fn)
{
    // Starts at 1 because slot 0 holds the table's default unit, which must not take orders. The
    // upper bound and the slot are read afresh at each step, so the walk copes with units that
    // vanish while fn runs.
    for (int id = 1; id <= g_unitTable.GetHighestId(); ++id) {
        CUnit* u = g_unitTable.GetSlot(id);
        if (u && u->player_id == player && u->IsSelected()) fn(u);
    }
}

// The unit an order names; null for an empty slot (the order is dropped
// rather than given to the default unit).
CUnit* Named(int unitId) { return g_unitTable.GetSlot(unitId); }

// A negative result from VoiceSound means the unit has nothing to say for this base, and nothing
// is played.
void Speak(const CUnit* u, int base)
{
    const int voice = u->VoiceSound(base);
    if (voice >= 0) VoicePlayer()(voice, kAckVoiceVolume);
}

// Tests this machine's player, so the result differs between peers. It may decide voices only;
// using it to change a unit would break the lockstep.
bool SpeaksForLocal(const CUnit* u)
{
    return u->player_id == GetUnitHooks().LocalPlayer() && !IsBuilding(u);
}

// The limit belongs to the short side: range 32 answers with the move voice, 33 with the attack
// voice.
int AttackVoice(const CUnit* u)
{
    return u->GetWeaponRange() <= kShortWeaponRange ? kVoiceAckMove : kVoiceAckAttack;
}

// Source and target are the same point, so the effect stays where the order was given.
void LaunchMarker(int x, int y, int art, int player)
{
    EffectLaunch e;
    e.sourceX = e.targetX = x;
    e.sourceY = e.targetY = y;
    e.kind = kMarkerKind;
    e.art = art;
    e.owner = player;
    e.flags = kMarkerFlags;
    e.radius = kMarkerRadius;
    e.life = kMarkerLife;
    GetUnitHooks().LaunchEffect(e);
}

// A formation offset: kept while it lies within twice the footprint plus
// the slack, else the unit goes to the point itself.
int FormationOffset(int d, int footprint)
{
    return std::abs(d) > 2 * footprint + kFormationSlack ? 0 : d;
}

}  // namespace

bool IsNetworkBattle() { return GetUnitHooks().IsNetworkGame() && !GetUnitHooks().InEditor(); }

void SetOrderMessageSender(OrderMessageSender sender)
{
    Sender() = sender ? std::move(sender) : OrderMessageSender(&SendThroughSession);
}

void SetOrderVoicePlayer(OrderVoicePlayer player)
{
    VoicePlayer() = player ? std::move(player) : OrderVoicePlayer(&PlayThroughSoundManager);
}

void SetUnloadPassengersHandler(UnloadPassengersFn fn) { UnloadHandler() = std::move(fn); }

// ---------------------------------------------------------------- issuing

bool SendSelectMessage(int unitId, int on) { return SendOrder(kGmSelect, unitId, on); }

// The player is used only on the direct path. A message leaves him out, and the executing side
// takes the stamped sender in his place.
void OrderAttack(int unitId, int x, int y, int player)
{
    if (IsNetworkBattle())
        SendOrder(kGmAttack, unitId, x, y);
    else
        ExecAttack(unitId, x, y, player);
}

void OrderMove(int unitId, int x, int y, int player)
{
    if (IsNetworkBattle())
        SendOrder(kGmMove, unitId, x, y);
    else
        ExecMove(unitId, x, y, player);
}

void OrderPointOrder(int unitId, int x, int y, int player)
{
    if (IsNetworkBattle())
        SendOrder(kGmPointOrder, unitId, x, y);
    else
        ExecPointOrder(unitId, x, y, player);
}

// Takes no player because the direct path acts for the local one, whom ExecReaction then compares
// with the unit's owner.
void OrderReaction(int unitId, int value)
{
    if (IsNetworkBattle())
        SendOrder(kGmReaction, unitId, value);
    else
        ExecReaction(unitId, value, GetUnitHooks().LocalPlayer());
}

void OrderUnload(int unitId, int count)
{
    if (IsNetworkBattle())
        SendOrder(kGmUnload, unitId, count);
    else
        ExecUnload(unitId, count, GetUnitHooks().LocalPlayer());
}

void OrderPanelItem(int unitId, int slot, int value)
{
    if (IsNetworkBattle()) {
        SendOrder(kGmPanelItem, unitId, slot, value);
        return;
    }
    // The slot range is the one ExecuteUnitOrderMessage applies to the message, so both routes
    // accept the same slots.
    if (CUnit* u = Named(unitId); u && slot >= 0 && slot < kPanelSlots) u->UsePanelItem(slot, value);
}

// ---------------------------------------------------------------- executing

void ExecAttack(int unitId, int x, int y, int player)
{
    const auto attack = [x, y](CUnit* u) {
        u->SetAttacking(1);
        u->SetTarget(x, y);
    };
    if (unitId != 0) {
        if (CUnit* u = Named(unitId)) {
            attack(u);
            if (SpeaksForLocal(u)) Speak(u, AttackVoice(u));
        }
    } else {
        // One voice answers for the whole group: the lowest id that may speak, with the voice
        // chosen by that unit's own range.
        bool spoken = false;
        ForSelected(player, [&](CUnit* u) {
            attack(u);
            if (!spoken && SpeaksForLocal(u)) {
                Speak(u, AttackVoice(u));
                spoken = true;
            }
        });
    }
    LaunchMarker(x, y, kMarkerArtAttack, player);
}

void ExecMove(int unitId, int x, int y, int player)
{
    const int local = GetUnitHooks().LocalPlayer();
    int art = kMarkerArtMove;
    if (unitId != 0) {
        CUnit* u = Named(unitId);
        if (u && !IsBuilding(u)) {
            u->ClearWaypoints();
            u->SetDest(x, y, 1);
            // Asked after SetDest, since giving the destination can turn the move into a pursuit.
            // The marker and the voice then follow the attack.
            if (u->IsAttacking()) {
                art = kMarkerArtAttack;
                if (u->player_id == local) Speak(u, kVoiceAckAttack);
            } else if (!IsImmobile(u) && u->player_id == local) {
                Speak(u, kVoiceAckMove);
            }
        }
    } else {
        // The first suitable unit in id order leads and goes to the point itself; later units keep
        // their offset from it. With the leader at (100,100), a follower at (150,80) of footprint
        // 32 and an order to (400,300), the follower goes to (450,280).
        bool haveOrigin = false;
        MapPoint origin{};
        bool voiceDecided = false;
        ForSelected(player, [&](CUnit* u) {
            u->ClearWaypoints();
            if (haveOrigin) {
                const int dx = FormationOffset(u->pos.x - origin.x, u->footprint);
                const int dy = FormationOffset(u->pos.y - origin.y, u->footprint);
                u->SetDest(x + dx, y + dy, 0);
                return;
            }
            // The leader; while no origin is taken the next unit leads.
            u->SetDest(x, y, 0);
            // A leader that is attacking, stands off the map or has no destination after SetDest
            // gives no origin, so the next unit is sent to the point itself and tried as leader.
            // The attack art, once set, stays for the whole order.
            if (u->IsAttacking())
                art = kMarkerArtAttack;
            else if (u->pos.x >= 0 && u->dest.x != -1) {
                origin = u->pos;
                haveOrigin = true;
            }
            // Followers have returned above, so only units tried as leader can speak. The first
            // that qualifies settles the matter even when it is immobile and says nothing.
            if (!voiceDecided && SpeaksForLocal(u)) {
                voiceDecided = true;
                if (art == kMarkerArtAttack)
                    Speak(u, kVoiceAckAttack);
                else if (!IsImmobile(u))
                    Speak(u, kVoiceAckMove);
            }
        });
    }
    LaunchMarker(x, y, art, player);
}

// Unlike ExecMove this leaves existing waypoints alone, because QueueMove adds to the route.
// Immobile units are passed over and do not use up the group's one voice.
void ExecPointOrder(int unitId, int x, int y, int player)
{
    const int local = GetUnitHooks().LocalPlayer();
    if (unitId != 0) {
        CUnit* u = Named(unitId);
        if (u && !IsImmobile(u)) {
            u->QueueMove(x, y);
            if (u->player_id == local) Speak(u, kVoiceAckMove);
        }
    } else {
        bool spoken = false;
        ForSelected(player, [&](CUnit* u) {
            if (IsImmobile(u)) return;
            u->QueueMove(x, y);
            if (!spoken && u->player_id == local) {
                Speak(u, kVoiceAckMove);
                spoken = true;
            }
        });
    }
    LaunchMarker(x, y, kMarkerArtMove, player);
}

// The owner is checked here for a named unit as well, since the direct path has no earlier check.
// There is no voice and no marker.
void ExecReaction(int unitId, int value, int player)
{
    const auto set = [value](CUnit* u) {
        u->SetReaction(value);
        u->Invalidate();
    };
    if (unitId != 0) {
        if (CUnit* u = Named(unitId); u && u->player_id == player) set(u);
    } else {
        ForSelected(player, set);
    }
}

// Units other than vehicles are skipped without an error, so a mixed selection can be given the
// order.
void ExecUnload(int unitId, int count, int player)
{
    const UnloadPassengersFn& unload = UnloadHandler();
    const auto let_out = [&](CUnit* u) {
        if (unload && IsUnitOfKind(u, UnitKind::Vehicle)) unload(*u, count);
    };
    if (unitId != 0) {
        if (CUnit* u = Named(unitId); u && u->player_id == player) let_out(u);
    } else {
        ForSelected(player, let_out);
    }
}

int ExecuteUnitOrderMessage(const uint8_t* msg, size_t size)
{
    if (!msg) return 0;
    const GameMessageView m{msg, size};
    const int type = m.Type();
    if (type < kGmSelect || type > kGmUnload) return 0;
    // Has to precede the reads of sender and arguments, which lie further into the message than
    // the type.
    if (size < GameMessageLength(type)) return 0;
    // Accepted before the sender is looked at, as it touches no unit.
    if (type == kGmNothing) return 1;
    const int sender = m.Sender();
    if (sender < 1 || sender > 8) return 0;
    const int unitId = m.Arg1();
    // A message may only order the sender's own units.
    CUnit* named = nullptr;
    // Id 0 passes with named left null; the group orders then reach only the sender's units
    // through ForSelected. Player 3 naming a unit of player 2 is refused here, before anything has
    // changed.
    if (unitId != 0) {
        named = Named(unitId);
        if (!named || named->player_id != sender) return 0;
    }
    switch (type) {
    case kGmSelect:
        // Selection and panel items concern a single unit, so id 0 is refused for both.
        if (!named) return 0;
        // SetSelected rather than Select, because Select sends a selection message in a network
        // battle and would answer each message with another.
        named->SetSelected(m.Arg2() != 0);
        return 1;
    case kGmAttack:
        ExecAttack(unitId, m.Arg2(), m.Arg3(), sender);
        return 1;
    case kGmMove:
        ExecMove(unitId, m.Arg2(), m.Arg3(), sender);
        return 1;
    case kGmPointOrder:
        ExecPointOrder(unitId, m.Arg2(), m.Arg3(), sender);
        return 1;
    case kGmPanelItem:
        if (!named || m.Arg2() < 0 || m.Arg2() >= kPanelSlots) return 0;
        named->UsePanelItem(m.Arg2(), m.Arg3());
        return 1;
    case kGmReaction:
        if (m.Arg2() < REACT_NORMAL || m.Arg2() > kReactionLast) return 0;
        ExecReaction(unitId, m.Arg2(), sender);
        return 1;
    case kGmUnload:
        ExecUnload(unitId, m.Arg2(), sender);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- unit message

std::vector<uint8_t> BuildUnitMessage(int unitId)
{
    CUnit* u = g_unitTable.GetSlot(unitId);
    if (!u) return {};
    CMemFile file;
    {
        // The inner block ends the archive's life before the buffer and length are taken, so
        // whatever its destructor still writes is included.
        CArchive ar(&file, CArchive::store);
        // A global shared by all archive code; it is set to match the version number written next.
        g_archiveVersion = 1;
        ar << static_cast<int32_t>(1);
        ar.WriteObject(u);
    }
    return BuildPackedMessage(kGmUnit, static_cast<uint16_t>(unitId), file.GetBuffer(), file.GetLength());
}

int SendUnit(int unitId, uint32_t to)
{
    if (!IsNetworkBattle()) return 0;
    std::vector<uint8_t> msg = BuildUnitMessage(unitId);
    if (msg.empty()) return 0;
    return Sender()(std::move(msg), to) ? 1 : 0;
}

namespace {

// ReceiveUnit; with an owner (1..8), only a unit of that owner that takes an
// empty slot or one of the owner's units.
bool ReceiveUnitOf(int owner, int unitId, const uint8_t* msg, size_t size)
{
    if (!msg || unitId < 1 || unitId >= UnitTable::kSlots) return false;
    if (size < kPackedMessageHeader || msg[0] != kGmUnit) return false;
    // Owns the unit until the table takes it, so every early return below deletes it, also when a
    // unit was read but the message did not load whole.
    std::unique_ptr<CUnit> unit;
    const bool whole = LoadPackedMessage(msg, size, kMaxUnitMessageRaw, [&unit](CArchive& ar) {
        unit.reset(ReadUnit(ar));
    });
    if (!whole || !unit) return false;
    // Both the arriving unit and the one it would replace must belong to the owner. This comes
    // before PutUnitAt, which deletes the unit in the slot. Owner 0 skips both tests.
    if (owner != 0) {
        if (unit->player_id != owner) return false;
        if (const CUnit* there = g_unitTable.GetSlot(unitId); there && there->player_id != owner) return false;
    }
    // Ownership passes to PutUnitAt, which deletes the unit if it refuses it, so the smart pointer
    // must let go first. On success it returns the highest id in use, at least 1, so 0 can only
    // mean refusal.
    CUnit* stored = unit.release();
    if (g_unitTable.PutUnitAt(unitId, stored) == 0) return false;   // refused and deleted
    stored->flags &= ~static_cast<uint32_t>(UNIT_DRAWN | UNIT_HOVERED);
    return true;
}

int ReceiveUnitMessageOf(int owner, const uint8_t* msg, size_t size)
{
    if (!msg || size < kPackedMessageHeader) return 0;
    const int id = PackedMessageArgument(msg, size);
    // Once this succeeds the slot is filled, which is why the lookup below needs no null test.
    if (!ReceiveUnitOf(owner, id, msg, size)) return 0;
    // A unit of the local player coming back ends his purchase in flight.
    if (g_unitTable.GetSlot(id)->player_id == GetUnitHooks().LocalPlayer()) g_unitCatalog.SetPurchaseReady(1);
    return 1;
}

}  // namespace

bool ReceiveUnit(int unitId, const uint8_t* msg, size_t size) { return ReceiveUnitOf(0, unitId, msg, size); }

int ReceiveUnitMessage(const uint8_t* msg, size_t size) { return ReceiveUnitMessageOf(0, msg, size); }

int ReceiveUnitMessageOfTurn(const uint8_t* msg, size_t size, int host)
{
    if (!msg || size < kPackedMessageHeader) return 0;
    const int sender = msg[2];
    if (sender < 1 || sender > 8) return 0;
    // The host is passed on as owner 0 and may deliver units of any player. With host 1, a message
    // from player 1 is unrestricted, while one from player 3 may carry and replace only units of
    // player 3.
    return ReceiveUnitMessageOf(sender == host ? 0 : sender, msg, size);
}
