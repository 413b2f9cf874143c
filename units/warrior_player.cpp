#include "units/warrior_player.h"

#include <algorithm>

#include "units/player.h"

uint16_t OwnerColour(int player) { return GetPlayer(player).color; }

bool OwnerHasTechnology(int player, int type)
{
    if (type < 0 || type >= kTechnologyBytes * 8) return false;
    return (GetPlayer(player).technology[type >> 3] >> (type & 7) & 1) != 0;
}

int OwnerRankIndex(int player) { return GetPlayer(player).GetRankIndex(); }

void AddPlayerPoints(int player, int points)
{
    CPlayer& p = GetPlayer(player);
    p.score = std::max(p.score + points, 0);
    p.kill_points = std::max(p.kill_points + points, 0);
}

void CountPlayerStatistic(int player, int index)
{
    if (index >= 0 && index < kPlayerStatistics) ++GetPlayer(player).stats[index];
}
