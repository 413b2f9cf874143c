// The stock campaigns under <data>/Maps/Campaign, which the campaign set-up
// lists after the saved ones: "Small" (16 zones), "Medium" (20) and "Large"
// (25), each a new campaign as the game generates it (from a fixed clock,
// for a fixed tribe of the player, number of tribes and difficulty) and
// stored with the campaign's own writer, its zones' battlefields the stock
// campaign battlefields.
//
// The stored local side is the seat the player takes: its tribe, start
// zone, treasury and technology are the file's; its name is empty, and the
// set-up gives it the player's callsign when the campaign starts.  The
// clock of each campaign is the first of a fixed series whose sides are all
// of different tribes.
//
// Needs the terrain sets, the stock designs and the campaign battlefields
// written first.  The same program writes the same bytes.
#pragma once

#include <string>

namespace datagen {

struct StockCampaignPlan {
    const char* name;   // file name without ".CMP"
    int zones;          // 16, 20 or 25
    int tribes;         // 3..8
    int difficulty;     // 0..9
    int playerTribe;    // 1..6
};

constexpr int kStockCampaigns = 3;
const StockCampaignPlan& StockCampaignPlanOf(int index);

// Writes the stock campaigns to dataDir/Maps/Campaign; the zones' working
// copies made on the way are removed again.  False (with a line on stderr)
// when one cannot be made or written.
bool WriteStockCampaigns(const std::string& dataDir);

}  // namespace datagen
