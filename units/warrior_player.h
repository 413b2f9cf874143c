// What warriors (and the kill scoring vehicles share) read and change of the
// players' records: the colour their art takes, the technology a design
// needs, the rank that weights the kill roll, score, kill points and the
// battle statistics.  Players outside 0..8 act as player 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class CPal;

// The player's colour in the screen's format.
uint16_t OwnerColour(int player);
// The player may build module type `type` (its technology bit is set).
bool OwnerHasTechnology(int player, int type);
// The player's rank title index 0..9.
int OwnerRankIndex(int player);
// Adds points (negative: takes them) to both score and kill points; neither
// falls below 0.
void AddPlayerPoints(int player, int points);
// Adds 1 to statistic `index` (0..5) of the player.
void CountPlayerStatistic(int player, int index);
// The 16-bit colour table of `palette` with every entry within 40 of
// magenta in hue moved to the player's colour.
std::unique_ptr<std::array<uint16_t, 256>> OwnerColourTable(const CPal& palette, int player);
