// The sample booster pack of the default data set: <data>/Booster/boost01.dta,
// a Datafile whose entries are, in this order, two battlefields, three unit
// designs and two unit clips, each entry the whole file the game would have
// written:
//
//   "Scrap Yard.BFD", "Red Mesa.BFD"               battlefields of the random
//                                                  generator, as the stock ones
//   "Road Warden.UNV", "Scrap Hauler.UNV",         vehicle designs of no tribe,
//   "Street Sweeper.UNV"                           stored by SaveUnitFile
//   "GCVANT.AVI", "GCPICKUP.AVI"                   clips of the van and rally
//                                                  pickup chassis
//
// Made after the terrain sets and stock designs (the battlefields stand on
// them); the same program writes the same bytes.  The pieces are written
// into a scratch folder beside the pack first, which is removed afterwards.
#pragma once

#include <string>
#include <vector>

namespace datagen {

// The entry names of the sample pack, in pack order.
const std::vector<std::string>& BoosterPackEntries();

// Writes dataDir/Booster/boost01.dta.  False (with a line on stderr) when a
// piece cannot be made or the pack cannot be written.
bool WriteBoosterPack(const std::string& dataDir);

}  // namespace datagen
