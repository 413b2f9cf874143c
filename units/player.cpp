#include "units/player.h"

CPlayer g_playerTable[kPlayerCount];

CPlayer& GetPlayer(int p)
{
    return g_playerTable[p >= 0 && p < kPlayerCount ? p : 0];
}
