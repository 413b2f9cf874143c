// The campaign's stock battlefields under <data>/Maps/Campaign: for every
// battlefield number 01..25 a random battlefield of the generator (its own
// terrain set, size, features and seed), written once per tribe as
// "<faction name><NN>.BFD" ("General" for zones owned by nobody, faction
// names with their spaces).  The copies of one number share the ground and
// differ in who holds it: player 2, a computer player of that tribe, has its
// headquarters in the middle with ore and a few of its tribe's defenders;
// player 1 is an open place for the side that enters the zone, which
// arrives 256 pixels from one of the four edges.  Every arrival point is
// reachable on foot from the headquarters, and a side arriving there, its
// headquarters raised at the point and its force put down around them,
// finds its way to the holder's headquarters with warriors and vehicles of
// every move mode in one route search; a number whose ground falls short
// tries the next seed of a fixed series.
//
// Needs the terrain sets and the stock designs written first.  The same
// program writes the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace datagen {

constexpr int kCampaignBattlefieldNumbers = 25;

struct CampaignBattlefieldPlan {
    int number;              // 1..25
    const char* set;         // terrain set
    int size;                // cells, square
    uint32_t seed;
    int rivers, mesas, roads, goodies, craters, hazards, ore, plants, rocks;
};

const CampaignBattlefieldPlan& CampaignBattlefieldPlanOf(int number);

// Writes every campaign battlefield to dataDir/Maps/Campaign; with a
// non-empty sheetDir also a contact sheet of their minimaps
// (campaign_battlefields.png, a row per number, a column per tribe).
bool WriteCampaignBattlefields(const std::string& dataDir, const std::string& sheetDir = "");

}  // namespace datagen
