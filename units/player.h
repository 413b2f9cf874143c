// The players of a battle: entry 0 of the table owns neutral things, entries
// 1..8 are the sides.
#pragma once

#include <cstdint>

class CPlayer {
public:
    // Bit n set: player n counts as an ally of this player.
    uint32_t alliance_mask = 0;

    bool IsAlliedWith(int player) const {
        return player >= 0 && player < 32 && (alliance_mask >> player & 1u) != 0;
    }
};

constexpr int kPlayerCount = 9;
extern CPlayer g_playerTable[kPlayerCount];

// The table entry of player p; numbers outside 0..8 give entry 0.
CPlayer& GetPlayer(int p);
