// Fuzz target for the network session's receive loop: a transport hands
// NetSession::ReceiveAll the messages of the input, system messages (players
// joining and leaving, the host moving, the session lost) and game messages
// alike.  The input is split into messages: a sender byte (0 = the system,
// else the transport id 1..4) and a length byte, then that many bytes.  The
// session hosts (first byte even) or joins; a turn is tried after every
// receive.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/net_transport.h"
#include "shell/net_session.h"

namespace {

// Hands out the input's messages; sends go nowhere.  When the host's
// player leaves, the lowest id not gone becomes the host, as a transport
// makes it.
class InputTransport final : public plat::NetTransport {
public:
    std::deque<plat::NetMessage> inbox;
    bool host = true;
    uint32_t hostId = 1;
    // Indexed by transport id, so entry 0 stays false. Receive sets entries and nothing clears
    // them.
    bool gone[5] = {};

    uint32_t Host(const plat::NetSessionDesc&) override { return plat::kNetOk; }
    uint32_t EnumSessions(const std::string&, int, std::vector<plat::NetSessionDesc>* out) override
    {
        out->assign(1, plat::NetSessionDesc{});
        return plat::kNetOk;
    }
    uint32_t Join(const plat::NetSessionDesc&) override { return plat::kNetOk; }
    uint32_t CreatePlayer(const std::string&, uint32_t* id) override
    {
        *id = host ? 1 : 2;
        return plat::kNetOk;
    }
    uint32_t DestroyPlayer(uint32_t) override { return plat::kNetOk; }
    uint32_t EnumPlayers(std::vector<plat::NetPlayer>* out) override
    {
        out->clear();
        return plat::kNetOk;
    }
    uint32_t GetSessionDesc(plat::NetSessionDesc* out) override
    {
        *out = plat::NetSessionDesc{};
        out->maxPlayers = 8;
        return plat::kNetOk;
    }
    uint32_t SetSessionDesc(const plat::NetSessionDesc&) override { return plat::kNetOk; }
    uint32_t GetMessageCount(uint32_t, int* count) override
    {
        *count = static_cast<int>(inbox.size());
        return plat::kNetOk;
    }
    uint32_t Receive(plat::NetMessage* out) override
    {
        if (inbox.empty()) return plat::kNetNoMessages;
        *out = std::move(inbox.front());
        inbox.pop_front();
        const auto& d = out->data;
        // A departure is read as two little-endian 32-bit values, the type and the player id: for
        // id 3 the second is 3, 0, 0, 0. The size test must come before the byte reads, and the 1
        // to 4 test keeps the index into gone in bounds.
        if (out->from == 0 && d.size() >= 8 && d[0] == plat::kNetSysDestroyPlayer && d[1] == 0 && d[2] == 0 &&
            d[3] == 0 && d[4] >= 1 && d[4] <= 4 && d[5] == 0 && d[6] == 0 && d[7] == 0) {
            gone[d[4]] = true;
            // hostId is the lowest id still present, so it stays 1 when player 3 leaves and
            // becomes 2 when player 1 does. Once all four are gone, no id is found and it keeps
            // its last value.
            for (uint32_t id = 1; id <= 4; ++id)
                if (!gone[id]) {
                    hostId = id;
                    break;
                }
        }
        return plat::kNetOk;
    }
    uint32_t Send(uint32_t, uint32_t, const void*, size_t, bool) override { return plat::kNetOk; }
    // Worked out on each call: a joiner (id 2) becomes host as soon as Receive hands out the
    // departure of player 1.
    bool IsHost() const override { return hostId == LocalPlayerId(); }
    uint32_t HostPlayerId() const override { return hostId; }
    uint32_t LocalPlayerId() const override { return host ? 1 : 2; }
    void Close() override {}
};

struct Client : QuietNetSessionClient {
    explicit Client(int mode) : QuietNetSessionClient(mode) {}
    int turn = 0;
    std::string names[9];
    int controllers[9] = {};
    uint32_t ids[9] = {};
    int DocumentTurn() const override { return turn; }
    // Turns wrap within one byte: 256 becomes 0.
    void SetDocumentTurn(int t) override { turn = t & 0xFF; }
    bool DocumentHasName() const override { return true; }
    int LocalPlayer() const override { return ids[1] == 1 ? 1 : 2; }
    void SendGameState(uint32_t) override {}
    void ReceiveGameState(const uint8_t*, size_t) override {}
    void Execute(const uint8_t* msg, size_t size) override
    {
        // Whatever is executed passed the session's checks.
        const GameMessageView v{msg, size};
        // The order matters: a malformed message traps before Sender() is asked.
        if (!v.IsWellFormed() || v.Sender() < 1 || v.Sender() > 8) __builtin_trap();
    }
    void PointerMapPosition(int* x, int* y) const override { *x = *y = 0; }
    uint32_t StateChecksum() override { return 0; }
    // The three getters answer an out-of-range player with an empty or zero value, while the
    // setters below trap on one.
    std::string PlayerName(int p) const override { return p >= 0 && p <= 8 ? names[p] : ""; }
    int PlayerController(int p) const override { return p >= 0 && p <= 8 ? controllers[p] : 0; }
    uint32_t PlayerNetworkId(int p) const override { return p >= 1 && p <= 8 ? ids[p] : 0; }
    // A slot is open while its name is empty. Players 1 to 3 are named at the start, so the first
    // pick is 4; with all eight named the answer is 0.
    int PickOpenSlot() override
    {
        for (int p = 1; p <= 8; ++p)
            if (names[p].empty()) return p;
        return 0;
    }
    void AdmitPlayer(int p, const std::string& name, uint32_t id) override
    {
        if (p < 1 || p > 8) __builtin_trap();
        names[p] = name;
        ids[p] = id;
        controllers[p] = 1;
    }
    void SetPlayerController(int p, int c) override
    {
        if (p < 1 || p > 8) __builtin_trap();
        controllers[p] = c;
    }
    void MakeComputerPlayer(int p) override
    {
        if (p < 1 || p > 8) __builtin_trap();
        controllers[p] = 2;
    }
    void SendPlayerRecordAs(int, int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    plat::UseManualClock(0x10000);
    const bool host = (data[0] & 1) == 0;
    auto transport = std::make_unique<InputTransport>();
    // The session takes ownership of the transport below; this pointer lets the loop go on filling
    // the inbox, and is not used after Close.
    InputTransport* wire = transport.get();
    wire->host = host;
    Client client(host ? 2 : 1);
    client.names[1] = "P1";
    client.names[2] = "P2";
    client.names[3] = "P3";
    client.controllers[1] = client.controllers[2] = client.controllers[3] = 1;
    client.ids[1] = 1;
    client.ids[2] = 2;
    client.ids[3] = 3;
    // Declared after client, so it is destroyed first and the pointer given to SetClient outlives
    // it.
    NetSession session;
    session.SetClient(&client);
    session.Create(std::move(transport));
    if (host) {
        session.HostSession("fuzz", 8);
    } else {
        plat::NetSessionDesc ours;
        ours.user1 = NetSession::kProtocolVersion;
        session.JoinSession(ours);
        client.ids[1] = 2;   // seen from the joiner, player 1 is itself
        client.ids[2] = 1;
    }
    uint32_t id = 0;
    session.CreatePlayer(&id, "P1");

    size_t at = 1;
    while (at + 2 <= size) {
        plat::NetMessage m;
        // The remainder picks the sender and the top bit separately asks for batching: 0x03 and
        // 0x80 both mean sender 3, but 0x80 also holds back the receive.
        m.from = data[at] % 5;
        m.to = id;
        // A length byte that runs past the input is cut to what is left: with size 10, at 1 and
        // length 200, n is 7. The loop condition keeps the subtraction from wrapping.
        const size_t n = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        m.data.assign(data + at + 2, data + at + 2 + n);
        at += 2 + n;
        wire->inbox.push_back(std::move(m));
        // at has already moved on, so this steps back to the sender byte. The message stays queued
        // until one without the bit arrives or the loop ends.
        if (data[at - 2 - n] & 0x80) continue;   // several at once
        session.ReceiveAll();
        session.ExecuteTurn(client.turn);
        plat::AdvanceManualClock(40);
    }
    // Drains what a batch at the end of the input left queued.
    session.ReceiveAll();
    session.ExecuteTurn(client.turn);
    session.Close();
    return 0;
}
