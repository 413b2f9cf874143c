// The generator's own files in the data set it writes, and what becomes of
// the others there.
//
// The folders of a data set where the game keeps a player's files too
// ("Maps", "Units" but its art, "players": shell/player_files.h) may hold
// files the generator did not write: those an earlier version of the game
// saved there for the player (edited stock battlefields, designs under stock
// names or in the tribe folders, saves, campaigns, the roster) and those a
// player copied in.  The generator never destroys one:
//
// - Before a run (ClaimDataSet) each file of those folders is looked at.  One
//   that the stock list of the last run, or the record of a run that did not
//   finish, names with its bytes is the generator's own and is deleted (the
//   run writes it again while it is stock).  Every other file is moved, at
//   its place, into the data set's "set-aside" folder, and the stock list is
//   removed: until the run finishes the data set has none, and the game
//   copies nothing from it.
// - While the run writes, each file it writes into those folders is noted
//   with the hash of its bytes in the run's record ("stock-files.partial",
//   laid out as the stock list; a line appended at a time, so that jobs in
//   processes of their own note theirs side by side).
// - After the run (FinishDataSet) the stock list is made from the record: it
//   names exactly what the run wrote.  Once a run has written everything,
//   each file set aside whose bytes are not what it wrote at the file's place
//   goes to the player's folder, at that place: never over a file there (one with the same bytes makes the move
//   needless; beside one that differs it takes the name
//   "<name> (earlier).<ext>", "<name> (earlier 2).<ext>" and so on).  A line
//   on standard output names every file moved.
//
// What cannot be done is said in one line on standard error and the run
// fails; what was set aside then stays there, and the next run takes it up.
#pragma once

#include <string>

namespace datagen {

constexpr const char* kRunRecordName = "stock-files.partial";
constexpr const char* kSetAsideFolder = "set-aside";

// Makes `dataSet` ready for a run whose files not its own go to
// `playerFolder` (the game's player folder, plat::PlayerDirectory).  False
// when it refuses: a file that is not the generator's cannot be set aside,
// or the player's folder is the data set or lies in its player-file folders.
bool ClaimDataSet(const std::string& dataSet, const std::string& playerFolder);

// Notes a file the run has just written (a game or host path) when it lies
// in a player-file folder of the claimed data set; anything else, and any
// file written while no data set is claimed, is passed over.  False when the
// note cannot be written.
bool RecordWrittenFile(const std::string& path);

// Writes the stock list from the record and, after a run that wrote
// everything it should (`runWhole`), moves what was set aside; after one
// that did not, what was set aside stays for the next run.  The data set is
// no longer claimed.  False when something was not done.
bool FinishDataSet(bool runWhole);

}  // namespace datagen
