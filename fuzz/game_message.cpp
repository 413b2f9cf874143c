// Fuzz target: game messages as a peer receives them.  The input is split
// into messages (a length byte, then that many bytes); each is handed to the
// session as if it came from the other player, and a turn is tried after
// every message, so stored messages are executed too.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/net_loopback.h"
#include "shell/net_session.h"

namespace {

struct Client : QuietNetSessionClient {
    Client() : QuietNetSessionClient(2) {}
    NetSession* session = nullptr;
    int turn = 0;
    uint32_t ids[9] = {};
    int DocumentTurn() const override { return turn; }
    void SetDocumentTurn(int t) override { turn = t; }
    bool DocumentHasName() const override { return true; }
    int LocalPlayer() const override { return 1; }
    void SendGameState(uint32_t) override {}
    void ReceiveGameState(const uint8_t*, size_t) override {}
    void Execute(const uint8_t* msg, size_t size) override
    {
        // Whatever is executed passed the session's checks: a message about
        // a player comes from that player or the host (player 1).
        const GameMessageView v{msg, size};
        if (!v.IsWellFormed() || v.Sender() < 1 || v.Sender() > 8) __builtin_trap();
        if ((v.Type() == kGmPlayerRecord || v.Type() == kGmResetPlayer) && v.Arg1() != v.Sender() && v.Sender() != 1)
            __builtin_trap();
        if ((v.Type() == kGmBattlefield || v.Type() == kGmEffect || v.Type() == kGmRemoveEffect) && v.Sender() != 1)
            __builtin_trap();
    }
    void PointerMapPosition(int* x, int* y) const override { *x = *y = 0; }
    uint32_t StateChecksum() override { return 0; }
    std::string PlayerName(int p) const override { return p <= 2 ? "P" + std::to_string(p) : ""; }
    int PlayerController(int p) const override { return p <= 2 ? 1 : 0; }
    uint32_t PlayerNetworkId(int p) const override { return p >= 1 && p <= 8 ? ids[p] : 0; }
    int PickOpenSlot() override { return 3; }
    void AdmitPlayer(int, const std::string&, uint32_t) override {}
    void SetPlayerController(int, int) override {}
    void MakeComputerPlayer(int) override {}
    void SendPlayerRecordAs(int, int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::UseManualClock(0x10000);
    plat::LoopbackNetwork net(1);
    auto host = net.CreateTransport();
    auto peer = net.CreateTransport();
    plat::NetSessionDesc d;
    d.maxPlayers = 8;
    host->Host(d);
    std::vector<plat::NetSessionDesc> found;
    peer->EnumSessions("", 0, &found);
    peer->Join(found.at(0));
    uint32_t peerId = 0;
    peer->CreatePlayer("P2", &peerId);

    Client client;
    NetSession session;
    client.session = &session;
    session.SetClient(&client);
    session.Create(std::move(host));
    uint32_t id = 0;
    session.CreatePlayer(&id, "P1");
    client.ids[1] = id;
    client.ids[2] = peerId;

    size_t at = 0;
    while (at < size) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        // Alternate between the peer and the host as the sender.
        const uint32_t from = (at & 1) ? peerId : id;
        session.HandleGameMessage(from, data + at, take);
        at += take;
        session.ExecuteTurn(client.turn);
        plat::AdvanceManualClock(50);
    }
    session.Close();
    return 0;
}
