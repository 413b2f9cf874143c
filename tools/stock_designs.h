// The stock unit designs of the default data set, made from the game's own
// unit classes and stored with SaveUnitFile under <data>/Units/:
//
// - for every tribe folder (General and the six tribes, named as the
//   faction names) the computer players' sets "Attack00".."Attack14",
//   "Defend00".."Defend09" and "Scout00".."Scout14", each set ascending in
//   price: attackers armed and mobile, defenders sturdy or set down as gun
//   places, scouts quick and light.  A zone battle's raider buys attackers
//   and scouts by numbers up to 14, so both sets reach 14; their designs
//   past Attack11 and Scout05 cost more than those before, so the earlier
//   numbers name the designs they always named;
// - at the top level the buildings the computer players and battlefields
//   use ("Mine", "Supply Building", "Field Hospital", the bunker, cabin,
//   sensor array, uplink and the businesses) for each building class the
//   program has, and the human build list: warriors and vehicles of every
//   tribe and vehicles of no tribe.
//
// Only modules whose family acts are fitted (chassis, turrets, fixed
// weapons, droppers, vehicle armour and add-ons, warrior kinds,
// consumables, mines and bombs, personal armour, devices and drugs); the
// computer players' stealth fields come switched on.  The same program
// writes the same
// bytes: every design file is written afresh, and design files left from
// an earlier run are removed first.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CUnit;

namespace datagen {

struct StockDesign {
    std::string name;              // as LoadUnitFromFile takes it: "Biker\Attack03", "Field Hospital"
    std::unique_ptr<CUnit> unit;   // owner 0
};

// Every stock design, in writing order.  A design whose modules do not all
// install, that is not buildable or whose name is taken is left out with a
// line on stderr and counted in *failures (when given).
std::vector<StockDesign> BuildStockDesigns(int* failures = nullptr);

// The building designs and the class each is made of.
struct StockBuilding {
    const char* name;
    const char* className;
};
const std::vector<StockBuilding>& StockBuildings();

// A design of the module types in slot order (the first decides: a warrior
// kind makes a warrior, a chassis a vehicle), or null (with a line on
// stderr naming `name`) when a module does not fit or the unit cannot be
// built.
std::unique_ptr<CUnit> MakeUnit(const std::vector<int>& modules, const std::string& name, bool armDevices = false);

// Writes BuildStockDesigns() under dataDir/Units.  False (with a line on
// stderr) when a design cannot be made or stored.
bool WriteStockDesigns(const std::string& dataDir);

}  // namespace datagen
