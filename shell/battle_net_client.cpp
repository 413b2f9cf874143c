/*
 * Carries the network session's requests through to the battle held in globals: document, players,
 * units, effects, map and main frame. Execute switches on a message's type and hands it to the
 * subsystem whose state it changes; player records take a longer path through ExecutePlayerRecord.
 * ReceiveGameState loads a whole battle, then sends the local player's record and an end of turn.
 * The class has no fields of its own, so what one call changes the next finds in those globals.
 * StateChecksum hashes the result for comparison between peers.
 */
#include "shell/battle_net_client.h"

#include <algorithm>
#include <cstdio>

#include "battlefield/map.h"
#include "effects/effect.h"
#include "engine/game_message.h"
#include "engine/gamemath.h"
#include "engine/messages.h"
#include "engine/sound_manager.h"
#include "platform/msgbox.h"
#include "shell/game_app.h"
#include "shell/game_doc.h"
#include "shell/main_frame.h"
#include "units/headquarters.h"
#include "units/player.h"
#include "units/roster.h"
#include "units/unit.h"
#include "units/unit_orders.h"
#include "units/unit_table.h"

BattleNetClient g_battleNetClient;

namespace {

constexpr int kSoundChat = 132;

// Players are numbered 1 to 8. Any other number, 0 included, gives null, and the callers then do
// nothing or return an empty value.
CPlayer* Record(int p) { return p >= 1 && p <= 8 ? &GetPlayer(p) : nullptr; }

// ReceiveGameState passes 1 on entry and -1 on both ways out; a new early return there needs its
// own -1.
void WaitCursor(int delta)
{
    if (CGameApp* app = GameApp()) app->DoWaitCursor(delta);
}

}  // namespace

// The session sees the turn as a byte, and the masks make it wrap: setting 256 stores 0, setting
// -1 stores 255.
int BattleNetClient::DocumentTurn() const { return g_gameDoc.turn & 0xFF; }
void BattleNetClient::SetDocumentTurn(int turn) { g_gameDoc.turn = static_cast<int16_t>(turn & 0xFF); }
bool BattleNetClient::DocumentHasName() const { return g_gameDoc.IsNamed(); }
int BattleNetClient::LocalPlayer() const { return g_localPlayer; }
void BattleNetClient::SendGameState(uint32_t to) { g_gameDoc.SendGameState(to); }

void BattleNetClient::ReceiveGameState(const uint8_t* msg, size_t size)
{
    WaitCursor(1);
    StartBattleClock(g_netSession.Interval());
    if (!g_gameDoc.ReceiveGameState(msg, size)) {
        Log("network: the game state received cannot be loaded: " + g_gameDoc.LastError());
        WaitCursor(-1);
        return;
    }
    // The record and the end of turn below go out under the previous turn number, and the number
    // is raised again afterwards. A received turn 0 becomes 255 and then 0 again.
    SetDocumentTurn(DocumentTurn() - 1);
    // 0 means that no player of the battle bears the callsign: no record is sent and the view is
    // not scrolled, but the end of turn still goes out.
    const int local = FindPlayerByName(g_callsign);
    g_localPlayer = local;
    if (local != 0) {
        CPlayer& record = GetPlayer(local);
        // The edits below serve the outgoing message alone. This copy is put back after sending,
        // so the loaded battle stays as it was received.
        const CPlayer kept = record;
        record.controller = kControllerHuman;
        // A roster entry, if there is one, overrides colour, name and biography. Its protected
        // flag can be added to the record but never clears one already set.
        if (const int r = g_playerRoster.Find(g_callsign)) {
            const CPlayer& entry = g_playerRoster.Entry(r);
            record.color = entry.color;
            record.SetName(entry.GetName());
            record.biography = entry.biography;
            if (entry.flags & kPlayerProtected) record.flags |= kPlayerProtected;
        }
        record.score = 0;
        // Faction 0 counts as not chosen; player 0's faction stands in for it.
        if (record.faction == 0) record.SetFaction(GetPlayer(0).faction);
        // This has to follow the roster lookup, because the colour taken from there may already
        // belong to another player.
        AssignUniquePlayerColour(local, record);
        record.SendToPeers(0);
        record = kept;
    }
    g_netSession.SendEndOfTurn();
    SetDocumentTurn(DocumentTurn() + 1);
    if (g_mainFrame) g_mainFrame->LoadPanel(1);
    if (local != 0) {
        const CPlayer& p = GetPlayer(local);
        // The base is in pixels and a cell is 32 of them, so the shift gives the cell, and half
        // the view's size puts it in the middle. With base_x 640 and 20 columns the view starts at
        // 20 - 10 = 10. A negative base_x leaves the scroll alone.
        if (p.base_x >= 0) g_map.ScrollTo((p.base_x >> 5) - g_map.m_viewCols / 2, (p.base_y >> 5) - g_map.m_viewRows / 2);
    }
    WaitCursor(-1);
}

void BattleNetClient::ExecutePlayerRecord(const uint8_t* msg, size_t size)
{
    const GameMessageView v{msg, size};
    CPlayer* record = Record(v.Arg1());
    if (!record) return;
    const int n = v.Arg1();
    // LoadFromMessage overwrites the record in place, so the old colour and name must be taken
    // before it for the comparisons below.
    const uint16_t oldColour = record->color;
    const std::string oldName = record->GetName();
    // Which machine speaks for a player is this machine's own knowledge,
    // from the host's battle: no record changes it.
    const int32_t networkId = record->network_id;
    if (!record->LoadFromMessage(msg, size)) return;
    record->network_id = networkId;
    if (!record->GetName().empty() && record->GetName() != oldName) AddMessageLine("[" + record->GetName() + "]");
    // The host marks a headquarters still to be placed by a negative base y
    // (x = -1 means no base at all).  Every peer takes the base as the host
    // gave it, the placing one too: the headquarters it places comes back
    // through the turn, but the cell it found is known to it alone.
    const bool placeHQ = record->base_y < 0;
    // A base_y of -320 asks for a headquarters and is stored as 320, so a record sent on from here
    // does not ask again.
    if (placeHQ) record->base_y = -record->base_y;
    if (n == g_localPlayer) {
        if (placeHQ) {
            const MapPoint base{record->base_x, record->base_y};
            PlacePlayerHQ(n, 0);
            record->base_x = base.x;
            record->base_y = base.y;
        }
    } else {
        // The protected flag is kept for the local player alone; a record of anyone else loses it
        // on arrival.
        record->flags &= ~kPlayerProtected;
    }
    if (record->color != oldColour) {
        // The order of the two conditions matters: each peer settles the colour for itself, and
        // only then does the host, if the call returned true, send the record out.
        if (AssignUniquePlayerColour(n, *record) && g_netSession.IsHost()) record->SendToPeers(0);
        // Units are given to the same player again so that they take on the new colour. The count
        // spares the walk through the slots when the player has no live unit.
        if (g_unitTable.CountLiveUnits(n) > 0)
            for (int id = 1; id < UnitTable::kSlots; ++id)
                if (CUnit* u = g_unitTable.GetSlot(id); u && u->player_id == n) u->SetPlayer(n);
    }
}

void BattleNetClient::Execute(const uint8_t* msg, size_t size)
{
    const GameMessageView v{msg, size};
    // A message no longer than its header has no body. The test also keeps the unsigned
    // subtraction from wrapping to a huge size.
    const uint8_t* body = size > kGameMessageHeader ? msg + kGameMessageHeader : nullptr;
    const size_t bodySize = size > kGameMessageHeader ? size - kGameMessageHeader : 0;
    switch (v.Type()) {
    case kGmBattlefield:
        if (body) g_map.LoadFromPacket(body, bodySize);
        break;
    case kGmPlayerRecord:
        ExecutePlayerRecord(msg, size);
        break;
    case kGmEffect:
        g_effectList.ReceiveEffect(v.Arg1(), msg, size);
        break;
    case kGmResetPlayer:
        // The argument comes from another machine, so its range is checked here before it serves
        // as a player number; the unit and effect removals below do the same.
        if (v.Arg1() >= 1 && v.Arg1() <= 8) ResetPlayer(v.Arg1());
        break;
    case kGmRemoveUnit:
        // A player removes its own units; the host any.
        if (const CUnit* u = v.Arg1() >= 1 && v.Arg1() < UnitTable::kSlots ? g_unitTable.GetSlot(v.Arg1()) : nullptr) {
            // A request from anyone but the owner or the host is logged and changes nothing. An
            // empty slot is passed over without a log line.
            if (u->player_id == v.Sender() || v.Sender() == g_netSession.HostPlayer())
                g_unitTable.RemoveUnit(v.Arg1());
            else
                Log("network: player " + std::to_string(v.Sender()) + " may not remove unit " +
                    std::to_string(v.Arg1()));
        }
        break;
    case kGmRemoveEffect:
        if (v.Arg1() >= 1 && v.Arg1() < kEffectSlots) g_effectList.Remove(v.Arg1());
        break;
    case kGmEndOfTurn:
        // The sender's pointer is its selected units' aim.
        for (int id = 1; id < UnitTable::kSlots; ++id) {
            CUnit* u = g_unitTable.GetSlot(id);
            // Empty slots, other players' units and buildings keep what they have; of the rest,
            // units already attacking keep their target too.
            if (!u || u->player_id != v.Sender() || IsUnitOfKind(u, UnitKind::Building)) continue;
            if ((u->flags & UNIT_SELECTED) && !u->IsAttacking()) u->SetTarget(v.Arg2(), v.Arg3());
        }
        break;
    case kGmChat:
        // The local player's own chat message is skipped here.
        if (v.Sender() != g_localPlayer) ShowChat(v.Sender(), ChatMessageText(msg, size));
        break;
    case kGmNothing:
        break;
    case kGmUnit:
        // A player sends its own units; the host any.
        if (!ReceiveUnitMessageOfTurn(msg, size, g_netSession.HostPlayer()))
            Log("network: unit message of player " + std::to_string(v.Sender()) + " refused");
        break;
    case kGmSelect:
    case kGmAttack:
    case kGmMove:
    case kGmPointOrder:
    case kGmPanelItem:
    case kGmReaction:
    case kGmUnload:
        if (!ExecuteUnitOrderMessage(msg, size))
            Log("network: order type " + std::to_string(v.Type()) + " of player " + std::to_string(v.Sender()) +
                " refused");
        break;
    default:
        Log("network: message type " + std::to_string(v.Type()) + " has nothing to carry it out yet");
        break;
    }
}

// Turns the cursor's screen position into map pixels: cursor 100, scroll 320 and view left 0 give
// 420. Without a main frame both results are 0.
void BattleNetClient::PointerMapPosition(int* x, int* y) const
{
    *x = 0;
    *y = 0;
    if (!g_mainFrame) return;
    *x = g_mainFrame->m_cursorX + g_map.m_scrollXPx - g_map.m_viewLeft;
    *y = g_mainFrame->m_cursorY + g_map.m_scrollYPx - g_map.m_viewTop;
}

uint32_t BattleNetClient::StateChecksum() { return BattleStateChecksum(); }

uint32_t BattleStateChecksum()
{
    // FNV-1a over the battle as a battle file keeps it, then the shared
    // generator.
    uint32_t h = 2166136261u;
    // Unsigned 32-bit arithmetic wraps the same way on every machine, and the xor must come before
    // the multiplication.
    const auto feed = [&h](uint8_t b) { h = (h ^ b) * 16777619u; };
    for (const uint8_t b : g_gameDoc.StoreComparisonImage()) feed(b);
    // Shifting feeds the seed's lowest byte first whatever the machine's byte order: 0x01020304
    // goes in as 04, 03, 02, 01.
    for (int i = 0; i < 4; ++i) feed(static_cast<uint8_t>(g_randomSeed >> (8 * i)));
    return h;
}

bool BattleNetClient::BattleRunning() const { return g_appState == kStateBattle; }

std::string BattleNetClient::PlayerName(int p) const
{
    const CPlayer* r = Record(p);
    return r ? r->GetName() : std::string();
}

int BattleNetClient::PlayerController(int p) const
{
    const CPlayer* r = Record(p);
    return r ? r->controller : 0;
}

uint32_t BattleNetClient::PlayerNetworkId(int p) const
{
    const CPlayer* r = Record(p);
    return r ? static_cast<uint32_t>(r->network_id) : 0;
}

// The leading :: picks the free function; without it the method would call itself without end.
int BattleNetClient::PickOpenSlot() { return ::PickOpenSlot(); }

// Only score, kill points, name, network id and controller are set; the slot's colour, faction and
// credits stay as they were.
void BattleNetClient::AdmitPlayer(int p, const std::string& name, uint32_t networkId)
{
    CPlayer* r = Record(p);
    if (!r) return;
    r->score = 0;
    r->kill_points = 0;
    r->SetName(name);
    r->network_id = static_cast<int32_t>(networkId);
    r->controller = kControllerHuman;
}

void BattleNetClient::SetPlayerController(int p, int controller)
{
    if (CPlayer* r = Record(p)) r->controller = controller;
}

void BattleNetClient::MakeComputerPlayer(int p)
{
    CPlayer* r = Record(p);
    if (!r) return;
    r->controller = kControllerAiFirst;
    r->SetName(r->GetName() + " AI");
    r->flags &= ~kPlayerProtected;
}

// Peers receive the record with the given controller while this machine keeps its own: the copy is
// restored right after sending.
void BattleNetClient::SendPlayerRecordAs(int p, int controller)
{
    CPlayer* r = Record(p);
    if (!r) return;
    const CPlayer kept = *r;
    r->controller = controller;
    r->SendToPeers(0);
    *r = kept;
}

int BattleNetClient::GameMode() const { return g_gameMode; }
void BattleNetClient::SetGameMode(int mode) { g_gameMode = mode; }
void BattleNetClient::SetAppState(int state) { g_appState = state; }

// The result is the clock's earlier state, meant to be handed to RestoreGameClock, so that a clock
// already stopped stays stopped.
bool BattleNetClient::StopGameClock()
{
    if (!g_mainFrame) return false;
    const bool running = g_mainFrame->m_running != 0;
    g_mainFrame->SetGameRunning(0);
    return running;
}

void BattleNetClient::RestoreGameClock(bool running)
{
    if (g_mainFrame) g_mainFrame->SetGameRunning(running ? 1 : 0);
}

void BattleNetClient::AddMessageLine(const std::string& text)
{
    if (g_mainFrame) g_mainFrame->AddMessageLine(text);
}

void BattleNetClient::ShowChat(int, const std::string& text)
{
    AddMessageLine(text);
    PlaySound(kSoundChat);
}

void BattleNetClient::PlaySound(int id) { g_soundManager.Play(id, 0, -32000, -32000, -32000); }
// The text goes through "%s" so that a percent sign in it is not read as a format.
void BattleNetClient::ShowMessage(const std::string& text) { MessageBoxPrintf("%s", text.c_str()); }

bool BattleNetClient::AskYesNo(const std::string& text)
{
    return plat::MessageBox(text, kMessageCaption, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
}

void BattleNetClient::Log(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
