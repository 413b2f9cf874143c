// The battle behind the network session: how the turn protocol reaches the
// battle document, the players, the units, the effects, the main frame and
// the screen.  Installed as g_netSession's client at start-up.
//
// Execute runs the numbered messages of a turn on every peer alike; nothing
// it does may depend on this machine's view (what only the local player sees,
// such as message lines and sounds, is decided from the message alone).
#pragma once

#include "shell/net_session.h"

class BattleNetClient : public NetSessionClient {
public:
    int DocumentTurn() const override;
    void SetDocumentTurn(int turn) override;
    bool DocumentHasName() const override;
    int LocalPlayer() const override;
    void SendGameState(uint32_t to) override;
    void ReceiveGameState(const uint8_t* msg, size_t size) override;
    void Execute(const uint8_t* msg, size_t size) override;
    void PointerMapPosition(int* x, int* y) const override;
    uint32_t StateChecksum() override;
    bool BattleRunning() const override;

    std::string PlayerName(int player) const override;
    int PlayerController(int player) const override;
    uint32_t PlayerNetworkId(int player) const override;
    int PickOpenSlot() override;
    void AdmitPlayer(int player, const std::string& name, uint32_t networkId) override;
    void SetPlayerController(int player, int controller) override;
    void MakeComputerPlayer(int player) override;
    void SendPlayerRecordAs(int player, int controller) override;

    int GameMode() const override;
    void SetGameMode(int mode) override;
    void SetAppState(int state) override;
    bool StopGameClock() override;
    void RestoreGameClock(bool running) override;
    void AddMessageLine(const std::string& text) override;
    // A chat line: a message line with the chat sound.
    void ShowChat(int player, const std::string& text) override;
    void PlaySound(int id) override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void Log(const std::string& text) override;

    // A player record (type 4) executed: the record replaced (its network
    // id kept: it is this machine's own, from the host's battle), its new name
    // announced, the local player's headquarters placed when its base is
    // still to be set, a colour change kept apart from the others' colours
    // (and sent again by the host) and shown on the player's units.
    void ExecutePlayerRecord(const uint8_t* msg, size_t size);
};

extern BattleNetClient g_battleNetClient;

// The checksum peers compare: the battle as a battle file keeps it (without
// what only this machine sees) and the shared generator.
uint32_t BattleStateChecksum();
