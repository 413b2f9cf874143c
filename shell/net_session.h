// The network session of a battle and its lockstep turn protocol.
//
// No peer applies an order when it is given.  Every order, selection,
// purchase, player change and chat line is sent as a game message stamped
// with the next turn; every peer keeps the messages of all players in a
// 9 x 64 slot table and, when a turn is due, executes the messages of that
// turn for every human player in player order and sequence order, then
// announces with an end-of-turn message (type 10) how many messages it sent
// for the following turn.  Numbered messages travel guaranteed (in order per
// sender); missing ones are still asked for again, and a peer that stays
// silent is waited for, with the trouble flag set, until the transport
// drops it.  Because every peer executes the same messages in the same order
// at the same turn, the order of the steps below is part of the protocol:
// changing it makes peers disagree.
//
// Keeping peers in step:
//   - Every kChecksumSpacing turns each peer sends the checksum of the whole
//     battle at the start of that turn (type 22, numbered, with the battle
//     turn: the turn counted without wrapping); every peer compares them all
//     with its own when the turn they travel in executes, so all find a
//     difference at the same turn, from the same checksums, and name the
//     same players: those whose checksum differs from the one most share
//     (every player when no checksum is shared by more than any other).  A
//     difference ends the battle: two machines never go on as two games.
//   - A machine that ends it so tells the others its own checksum (type 24),
//     for a peer that cannot reach that turn (its messages lost on the way);
//     a peer compares that checksum with its own and ends the battle only
//     when they differ: a claim alone ends nothing.
//   - A player whose machine leaves is dropped at a turn the host names
//     (type 23): everything it sent for the turns before is executed, nothing
//     after, on every machine.  A machine that finds it cannot do that
//     (it has already executed that turn, or lacks the leaver's messages for
//     an earlier one) ends the battle as out of step.  A decision from a peer
//     that is not yet the host here (its host's loss not yet seen) waits
//     until the loss is seen and the peer is the host.
//   - A machine whose links broke off to so many others that it would no
//     longer be with more than half of the players stops with "connection
//     lost" instead of playing on as a second game.  The host's side needs
//     only half: the host and every machine still linked to it.  Which
//     player is the host is decided in the turns (HostPlayer), so every
//     machine agrees on it.
//   - A sender's numbered messages are stored only in order (sequence one
//     more than what is stored for that turn), at most kMaxPerTurn of them
//     per turn and for the turns T..T+2 of this peer's turn T, so no
//     malformed, oversized, early or flooding message takes a turn's slot or
//     fills a row.  A message about a player (its record, a reset) is acted
//     on only when its sender is that player or the host; the battlefield
//     and effects only from the host.  Others still count in their
//     sender's turn, executed nowhere.
//   - A chat line to some players only (type 25) goes to them alone,
//     outside the turns.
//   - Once the battle runs, newcomers are refused.
//
// The session runs over a plat::NetTransport (ENet or the in-process
// loopback) and reaches the rest of the game through NetSessionClient.
// Everything is polled from the game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_message.h"
#include "platform/net_transport.h"

// What the session needs of the battle around it.  Player numbers are 1..8.
class NetSessionClient {
public:
    virtual ~NetSessionClient() = default;

    // ---- Document ----
    virtual int DocumentTurn() const = 0;          // 0..255
    virtual void SetDocumentTurn(int turn) = 0;
    // A battle has been received or loaded.
    virtual bool DocumentHasName() const = 0;
    virtual int LocalPlayer() const = 0;           // 0 before the game state
    // Sends the battle as a game-state message (type 1) to a transport id
    // (0 = all), through NetSession::SendGameMessage.
    virtual void SendGameState(uint32_t to) = 0;
    // A game state arrived and the session has reset its tables: restart the
    // clock, load the battle, find the local player, send its record and the
    // end-of-turn message (NetSession::SendEndOfTurn), load the panel.
    virtual void ReceiveGameState(const uint8_t* msg, size_t size) = 0;
    // Executes one numbered message of the turn (types 3..21).
    virtual void Execute(const uint8_t* msg, size_t size) = 0;
    // The pointer's position in map pixels, sent with the end of a turn.
    virtual void PointerMapPosition(int* x, int* y) const = 0;
    // A checksum of the whole simulated battle (what the battle file keeps,
    // with the shared generator's state): equal on peers in step.
    virtual uint32_t StateChecksum() = 0;
    // True once the battle runs (past the waiting room).  Before, players
    // come and go at once; while it runs, newcomers are refused and a
    // departure takes effect at the turn the host names.
    virtual bool BattleRunning() const = 0;

    // ---- Players ----
    virtual std::string PlayerName(int player) const = 0;
    // 0 nobody, 1 human, 2 computer.
    virtual int PlayerController(int player) const = 0;
    virtual uint32_t PlayerNetworkId(int player) const = 0;
    // An open slot for a newcomer (1..8), 0 when there is none.
    virtual int PickOpenSlot() = 0;
    // Seats a newcomer: score and the value before it 0, name, network id,
    // controller 1 (human).
    virtual void AdmitPlayer(int player, const std::string& name, uint32_t networkId) = 0;
    virtual void SetPlayerController(int player, int controller) = 0;
    // Controller 2, " AI" appended to the name, flags bit 0 cleared.
    virtual void MakeComputerPlayer(int player) = 0;
    // Sends the player's record (type 4) as it would be with `controller`,
    // keeping the local record as it is.
    virtual void SendPlayerRecordAs(int player, int controller) = 0;

    // ---- Clock, application and screen ----
    virtual int GameMode() const = 0;              // 0 single, 1 join, 2 host, 3 campaign
    virtual void SetGameMode(int mode) = 0;
    virtual void SetAppState(int state) = 0;
    // Stops the game clock; returns whether it was running.
    virtual bool StopGameClock() = 0;
    virtual void RestoreGameClock(bool running) = 0;
    virtual void AddMessageLine(const std::string& text) = 0;
    virtual void PlaySound(int id) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // A line for the log (standard error in the program).
    virtual void Log(const std::string& text) = 0;
    // A chat line from a player to this one.
    virtual void ShowChat(int /*player*/, const std::string& text) { AddMessageLine(text); }
};

// A client whose screen answers nothing: no message lines, sounds, boxes
// or questions (every question is answered no), the clock untouched, the
// game mode fixed.  Headless programs derive from it for the battle side.
class QuietNetSessionClient : public NetSessionClient {
public:
    explicit QuietNetSessionClient(int mode = 1) : m_mode(mode) {}
    bool BattleRunning() const override { return true; }
    int GameMode() const override { return m_mode; }
    void SetGameMode(int mode) override { m_mode = mode; }
    void SetAppState(int) override {}
    bool StopGameClock() override { return true; }
    void RestoreGameClock(bool) override {}
    void AddMessageLine(const std::string&) override {}
    void PlaySound(int) override {}
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
    void Log(const std::string&) override {}

private:
    int m_mode;
};

// A quiet client whose battle document is only its turn counter and its
// local player: the document has a name, no battle goes out or comes in as
// a game state, and no player record is sent.  The headless machines of the
// network peer tool, the benchmarks and the tests derive from it.
class HeadlessNetSessionClient : public QuietNetSessionClient {
public:
    explicit HeadlessNetSessionClient(int mode, int localPlayer = 0) : QuietNetSessionClient(mode), local(localPlayer) {}
    int turn = 0;   // the document's turn, 0..255
    int local;      // this machine's player, 1..8 (0 before it is seated)

    int DocumentTurn() const override { return turn; }
    void SetDocumentTurn(int t) override { turn = t; }
    bool DocumentHasName() const override { return true; }
    int LocalPlayer() const override { return local; }
    void SendGameState(uint32_t) override {}
    void ReceiveGameState(const uint8_t*, size_t) override {}
    void SendPlayerRecordAs(int, int) override {}
};

class NetSession {
public:
    // The version of the messages and their rules, in every session's
    // description (its first user value): a machine joins only a session of
    // its own version.
    static constexpr uint32_t kProtocolVersion = 11;
    static constexpr int kRows = 9;
    static constexpr int kSlots = 64;
    static constexpr int kDefaultInterval = 100;
    // The turn lengths a session may announce (the host's is carried in its
    // description's second user value).
    static constexpr uint32_t kMinInterval = 20;
    static constexpr uint32_t kMaxInterval = 1000;
    // The host answers one sender's state requests at most this often (ms).
    static constexpr uint32_t kStateAnswerSpacing = 1000;
    // Numbered messages a sender stores per turn, its end-of-turn message
    // included.  A row holds three turns of them (T..T+2 of the messages of
    // others, T-1..T+1 of its own), so no row can fill up.
    static constexpr int kMaxPerTurn = kSlots / 3;
    // Numbered messages of one turn besides its end-of-turn message and its
    // checksum; more wait for the next turn.
    static constexpr int kMaxOrdersPerTurn = kMaxPerTurn - 2;
    // Messages waiting for a later turn (past the turn's cap); orders beyond
    // are dropped, with a line to the player.
    static constexpr size_t kMaxHeld = 8 * kMaxOrdersPerTurn;
    // Messages one ReceiveAll takes from the transport; the rest wait for
    // the next call, so that a flood cannot hold the game thread.
    static constexpr int kMaxReceivedPerCall = 4096;
    // The largest numbered message a peer stores (a unit with its modules,
    // a player record); longer ones are dropped.
    static constexpr size_t kMaxNumberedSize = 16 * 1024;
    // Turns between two comparisons of the battle's checksum (a divisor of
    // 256, so the turn counter's wrap keeps the spacing).
    static constexpr int kChecksumSpacing = 8;
    // Leave decisions from peers not (yet) the host here that are kept.
    static constexpr size_t kMaxHeldDecisions = 16;
    // How long a peer waits for the host to say at which turn a player who
    // left is dropped before it gives up on the host (ms).
    static constexpr uint32_t kLeaveDecisionWait = 20000;
    // The host drops a player whose turn stays incomplete this long while
    // its machine is still connected (ms): what it sent has all arrived, so
    // it holds everybody up on purpose or is stuck.
    static constexpr uint32_t kStallDrop = 15000;
    // Messages one peer may have re-sent to it per turn length.
    static constexpr int kResendAnswersPerInterval = 2 * kSlots;

    NetSession();
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    void SetClient(NetSessionClient* client) { m_client = client; }
    NetSessionClient* Client() const { return m_client; }

    // ---- Session set-up ----
    // A transport for the provider (port: where to host; 0 the default).
    uint32_t Create(plat::NetProvider provider, uint16_t port = 0);
    // Takes a transport made elsewhere (tests).
    uint32_t Create(std::unique_ptr<plat::NetTransport> transport);
    bool HasSession() const { return m_transport != nullptr; }
    // Opens a session as its host: flags 0xc4, user field 10.
    uint32_t HostSession(const std::string& name, int maxPlayers);
    // Host: rewrites the description (name when not empty, max players when
    // above 0, joining closed when `closed`).
    uint32_t UpdateSessionDesc(const std::string& name, int maxPlayers, bool closed = false);
    // kNetWrongVersion for a session of another protocol version.
    uint32_t JoinSession(const plat::NetSessionDesc& session);
    uint32_t EnumSessions(const std::string& address, int timeoutMs,
                          std::vector<plat::NetSessionDesc>* out);
    uint32_t EnumPlayers(std::vector<plat::NetPlayer>* out);
    uint32_t GetSessionDesc();
    const plat::NetSessionDesc& SessionDesc() const { return m_sessionDesc; }
    // Creates the local player (the name is cut to 16 characters); the state
    // request deadline becomes now + 90 intervals.
    uint32_t CreatePlayer(uint32_t* id, const std::string& name);
    // A launch by the command line's lobby switches, standing in for a
    // lobby: a session of `provider` is hosted under `name` (8 players) or
    // the first open session at `address` is joined.  1 with a session, 0
    // with a message saying why (nothing is left open).
    int StartFromLobby(bool host, const std::string& address, const std::string& name,
                       plat::NetProvider provider = plat::NetProvider::Internet);
    // Waiting messages, -1 on error or without a session.
    int GetMessageCount(uint32_t player = 0);
    // Drains the receive queue: system messages here, game messages to
    // HandleGameMessage.  Returns the transport's last answer.
    uint32_t ReceiveAll();
    // Forgets the turn state: slots, counters, deadlines, host flag.
    void Reset();
    // Leaves the session and drops the transport.
    void Close();

    // ---- Turn protocol ----
    // Stamps (turn, sender, sequence) into msg and sends it to a transport id
    // (0 = all).  0 when it did nothing; numbered messages past the turn's
    // cap are held and sent, stamped anew, after the next end of turn.
    uint32_t SendGameMessage(std::vector<uint8_t> msg, uint32_t to = 0);
    // Executes turn `turn` when every human player's messages are in: 1 when
    // it ran, 0 to try again later.
    int ExecuteTurn(int turn);
    // The end-of-turn message with the pointer position.
    void SendEndOfTurn();
    // One game message from a transport id.
    void HandleGameMessage(uint32_t from, const uint8_t* data, size_t size);

    int Interval() const { return m_interval; }
    void SetInterval(int ms) { m_interval = ms > 0 ? ms : kDefaultInterval; }
    bool IsHost() const { return m_host; }
    bool Trouble() const { return m_trouble; }
    // The battle was ended for being out of step or for a lost connection:
    // no more turns run.  StopReason says why, in the player's words.
    bool Stopped() const { return m_stopped; }
    const std::string& StopReason() const { return m_stopReason; }
    // The turn a departing player is (or was) dropped at, -1 when none is set.
    int LeaveTurn(int player) const { return player >= 1 && player < kRows ? m_leaveAt[player] : -1; }
    // The player the turns take for the host: the host's player when the
    // first turn ran, and when it departs, the remaining human with the
    // lowest network id (whom the transport makes the host).  The same on
    // every machine at every turn.
    int HostPlayer() const;
    // The battle turn of document turn T: T counted without wrapping.
    uint32_t BattleTurn(int turn) const { return m_wraps * 256u + static_cast<uint32_t>(turn & 0xFF); }
    bool Waiting() const { return m_waiting; }
    uint32_t LocalId() const { return m_localId; }
    int HighestSlot(int row) const { return row >= 0 && row < kRows ? m_highest[row] : 0; }
    int Retries(int row) const { return row >= 0 && row < kRows ? m_retries[row] : 0; }
    // Stored messages of a row (for tests and the log).
    int StoredCount(int row) const;
    size_t HeldCount() const { return m_held.size(); }

private:
    uint32_t Now() const;
    void FreeRow(int row);
    void FreeSlot(int row, int slot);
    void LowerHighest(int row);
    bool Store(int row, const std::vector<uint8_t>& msg);
    uint32_t Transmit(const std::vector<uint8_t>& msg, uint32_t to, bool guaranteed);
    void HandleSystemMessage(const std::vector<uint8_t>& msg);
    bool StampInWindow(int stamp) const;
    void RequestAll(int player, int turn);
    bool Guaranteed() const { return true; }
    void StoreReceived(const GameMessageView& v, const std::vector<uint8_t>& msg);
    bool TurnComplete(int row, int turn) const;
    int PlayerOfNetworkId(uint32_t id) const;
    void PlayerGone(uint32_t id, uint32_t how);
    void DecideLeaves();
    void ApplyLeaveDecision(int player, int turn);
    void Depart(int player);
    bool KeepsMajority() const;
    // Ends the battle here; with a battle turn whose checksums differ, the
    // others are told this machine's checksum of it (type 24).
    void Stop(const std::string& reason, int64_t checksumTurn = -1);
    // The checksum kept of a battle turn; false when none is.
    bool OwnChecksum(uint32_t battleTurn, uint32_t* sum) const;
    // Compares the checksums of one battle turn (player, checksum) with this
    // machine's own; stops naming the players whose battle differs.
    void CompareChecksums(uint32_t battleTurn, const std::vector<std::pair<int, uint32_t>>& sums);
    void HandleOutOfStepClaim(int player, const GameMessageView& v);
    const char* Refusal(const GameMessageView& v) const;
    void ApplyHeldDecisions();

    NetSessionClient* m_client = nullptr;
    std::unique_ptr<plat::NetTransport> m_transport;
    bool m_host = false;
    plat::NetSessionDesc m_sessionDesc;
    bool m_received[8][kSlots] = {};
    int m_endCount[8] = {};
    std::vector<uint8_t> m_slots[kRows][kSlots];
    bool m_executed[kRows][kSlots] = {};
    int m_sequence = 0;
    bool m_waiting = false;
    uint32_t m_waitUntil = 0;     // waiting ends at this tick at the latest
    int m_highest[kRows] = {};
    int m_interval = kDefaultInterval;
    int m_retries[kRows] = {};
    uint32_t m_deadline[kRows] = {};
    uint32_t m_localId = 0;
    bool m_trouble = false;
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> m_held;   // over the turn's cap
    std::map<uint32_t, uint32_t> m_stateAnswered;   // sender: no game state for it before this tick
    std::map<uint32_t, std::pair<uint32_t, int>> m_resendAnswered;   // requester: window start, messages
    bool m_stopped = false;
    std::string m_stopReason;
    struct Checksum {
        bool kept = false;
        uint32_t turn = 0;   // battle turn
        uint32_t sum = 0;
    };
    Checksum m_checksums[256];        // own checksums, by battle turn mod 256
    uint32_t m_wraps = 0;             // wraps of the document turn since the battle came
    int m_hostPlayer = 0;             // see HostPlayer; 0 before the first turn
    struct HeldDecision {
        uint32_t from = 0;
        int player = 0;
        int turn = 0;
        uint32_t came = 0;   // tick count; kept kLeaveDecisionWait at most
    };
    std::vector<HeldDecision> m_heldDecisions;   // type 23 from a peer not the host here
    bool m_toldHeldFull = false;      // the player was told orders were dropped this turn
    int m_leaveAt[kRows] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};   // first turn without the player
    bool m_gone[kRows] = {};          // its machine left; no turn decided yet
    bool m_lost[kRows] = {};          // ... and its link broke off
    uint32_t m_goneSince[kRows] = {};
    uint32_t m_incompleteSince[kRows] = {};   // 0: its turn is not awaited
    uint32_t m_hostId = 0;            // the host's transport id as this peer knows it
};

extern NetSession g_netSession;

// What a player is told of a session of another protocol version.
std::string SessionVersionText(const plat::NetSessionDesc& session);
