// The player's own folder beside the data set.
//
// The game reads its data directory as two layers (plat::SetPlayerLayer):
// the data set the build generates, which it never writes, and the
// player's folder (plat::PlayerDirectory), which gets every file the game
// writes there: saved battles, designs, battlefields, campaigns and their
// working copies, the roster and booster installations.
//
// Earlier versions of the game wrote those files into the data set itself.
// So that a player keeps them, the data generator moves every file of the
// data set's player-file folders that it did not write to the player's
// folder before it writes (tools/data_set_claim.h) and leaves a list of the
// files it wrote there (the stock list).  The first start of the game with a
// player's folder copies every file of those folders that the list does not
// hold with the same bytes (one put there after the generator ran) into the
// player's folder, once per data set; nothing is deleted.
//
// Stock list ("stock-files.txt" in the data set): the line
// "grimvast stock files 1", then one line per file, in byte order of the
// paths: 16 lower-case hex digits of the 64-bit FNV-1a hash of its bytes, a
// blank, its path inside the data set with '/' separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr const char* kStockListName = "stock-files.txt";
constexpr const char* kStockListHeader = "grimvast stock files 1";
// In the player's folder: the data sets already looked through, one a line.
constexpr const char* kCopiedListName = "copied-from-data-sets.txt";

// 64-bit FNV-1a.
uint64_t StockFileHash(const uint8_t* data, size_t size);

// The files of the folders of `dataSet` where a player's files lie too
// ("Maps", "Units" but for its art folder, "players"), by their paths inside
// it with '/' separators, in byte order.
std::vector<std::string> PlayerFileFolderContents(const std::string& dataSet);
// Whether a path inside a data set ('/' separators) lies in those folders.
bool IsInPlayerFileFolder(const std::string& relative);

// The stock list of these files (path -> hash).
std::string FormatStockList(const std::map<std::string, uint64_t>& files);
// Path -> hash; false (and `out` empty) for text that is no stock list.
bool ParseStockList(const std::string& text, std::map<std::string, uint64_t>& out);

// What the copying of an earlier version's files did.
struct OlderFilesCopy {
    bool lookedThrough = false;   // the data set was looked through now
    int copied = 0;
    int failed = 0;
    // "" when nothing was copied, else the line that says so.
    std::string line;
};
// Copies, unless done before for this data set, the files with the
// extensions of saves, designs, battlefields, terrain sets, campaigns and
// the roster that lie in the data set's player-file folders and are not on
// its stock list with the same bytes into `playerFolder`, at the same place,
// never over a file the player already has.  A data set without a stock list
// is left for a later start.  Host paths, with no layering installed.
OlderFilesCopy CopyOlderPlayerFiles(const std::string& dataSet, const std::string& playerFolder);

// Start-up: the copy above, then the two layers of `dataSet` with the
// player's folder installed.  The line of the copy, if any, is printed.
void InstallPlayerFolder(const std::string& dataSet, const std::string& playerFolder);
