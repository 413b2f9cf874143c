/*
 * Gives warrior code its access to player records by player number, and builds recoloured palettes
 * for their art. Changes to points stop at zero, and an out-of-range technology type or statistic
 * index is ignored before it can index an array. Recolouring works on a private copy, so art
 * shared between owners keeps its own palette.
 */
#include "units/warrior_player.h"

#include <algorithm>

#include "engine/palette.h"
#include "units/player.h"

uint16_t OwnerColour(int player) { return GetPlayer(player).color; }

bool OwnerHasTechnology(int player, int type)
{
    if (type < 0 || type >= kTechnologyBytes * 8) return false;
    // One bit per type, low bit first: type 19 is bit 3 of byte 2.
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

std::unique_ptr<std::array<uint16_t, 256>> OwnerColourTable(const CPal& palette, int player)
{
    constexpr int kMagentaTolerance = 40;
    CPal pal;
    std::copy(std::begin(palette.m_entries), std::end(palette.m_entries), std::begin(pal.m_entries));
    std::copy(std::begin(palette.m_pixels), std::end(palette.m_pixels), std::begin(pal.m_pixels));
    const uint16_t c = OwnerColour(player);
    const PixelFormat& f = g_pixelFormat;
    const auto expand = [c](const PixelChannel& ch) {
        // Scales the channel up for ShiftMatchingColours: with precision 3, a value of 31 becomes
        // 248.
        return static_cast<int>(((c & ch.mask) >> ch.shift) << ch.precision);
    };
    pal.ShiftMatchingColours(expand(f.red), expand(f.green), expand(f.blue), 255, 0, 255, kMagentaTolerance);
    auto table = std::make_unique<std::array<uint16_t, 256>>();
    std::copy(std::begin(pal.m_pixels), std::end(pal.m_pixels), table->begin());
    return table;
}
