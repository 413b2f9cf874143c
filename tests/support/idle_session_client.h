// A network session client for tests that only need a session to run: no
// battle behind it, every answer fixed by the fields below, nothing done
// with what arrives.  Tests override what they want to see.
#pragma once

#include <string>

#include "shell/net_session.h"

struct IdleSessionClient : QuietNetSessionClient {
    explicit IdleSessionClient(int mode = 1) : QuietNetSessionClient(mode) {}
    int turn = 0;
    bool named = false;
    int local = 0;
    int controller = 0;
    int DocumentTurn() const override { return turn; }
    void SetDocumentTurn(int) override {}
    bool DocumentHasName() const override { return named; }
    int LocalPlayer() const override { return local; }
    void SendGameState(uint32_t) override {}
    void ReceiveGameState(const uint8_t*, size_t) override {}
    void Execute(const uint8_t*, size_t) override {}
    void PointerMapPosition(int* x, int* y) const override { *x = *y = 0; }
    uint32_t StateChecksum() override { return 0; }
    std::string PlayerName(int) const override { return {}; }
    int PlayerController(int) const override { return controller; }
    uint32_t PlayerNetworkId(int) const override { return 0; }
    int PickOpenSlot() override { return 0; }
    void AdmitPlayer(int, const std::string&, uint32_t) override {}
    void SetPlayerController(int, int) override {}
    void MakeComputerPlayer(int) override {}
    void SendPlayerRecordAs(int, int) override {}
};
