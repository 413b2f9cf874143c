// Unit designs: a whole unit (a warrior with its equipment, a vehicle with
// its modules, a building) kept in a Datafile under the data directory's
// "\Units\" folder, from which the catalogue offers units for purchase and
// the design screens load and save.  The extension tells the kind: ".UNV" a
// vehicle, ".UNB" a building, ".UNW" a warrior or any other unit.  Design
// names may hold a folder and spaces ("Biker\Attack03", "Field Hospital").
//
// A file normally holds one entry, packed, named after the design.  The
// entry's bytes are an archive: int32 version 1, then the unit as an object
// with its class name (the class decides what comes back), whose Serialize
// stores the modules in turn as objects with their own class names.
//
// Design files come from boosters and downloads as well as from this
// program, so the reader trusts nothing: an entry above kMaxUnitDesignBytes
// unpacked, another archive version, a record that does not read as one
// unit: nothing comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CUnit;

// Largest unpacked design entry accepted.
constexpr size_t kMaxUnitDesignBytes = 65536;

// The folder designs live in: the data directory and "\Units\" (with the
// trailing separator).
std::string UnitDesignFolder();

// ".UNV" for a vehicle (or a class derived from it), ".UNB" for a building
// (or derived), ".UNW" for anything else.
const char* UnitDesignExtension(const CUnit& unit);

// The design `file` (name without folder and extension) found by the
// directory search for "<file>.UN?" (the first match when several
// extensions exist).  With several entries the one named `entry` is read,
// with exactly one that entry whatever its name.  The new unit (owned by
// the caller) has its drawn and hovered bits and its visibility cleared, and
// a warrior or vehicle without a weapon ready has its first usable weapon
// armed.  Null when there is no such file, entry or unit.
CUnit* LoadUnitFile(const std::string& file, const std::string& entry);
// The game path of the design file LoadUnitFile reads for `file`; "" when
// there is none.
std::string FindUnitDesignFile(const std::string& file);
// The entry bytes of the design file at `path` that LoadUnitFile would read:
// the one named `entry` when the file holds several, else its only one.
// False when the file does not open, there is no such entry or it unpacks
// to more than kMaxUnitDesignBytes.
bool ReadUnitDesignEntry(const std::string& path, const std::string& entry, std::vector<uint8_t>& bytes);
// LoadUnitFile(name, name).
CUnit* LoadUnitFromFile(const std::string& name);
// Stores the unit as the packed entry `entry` of "<file><extension>", the
// extension chosen by the unit's class; the file is created when missing (and
// its folder with it), an entry of the same name is replaced, and the index
// is written back sorted.  A file that is no readable archive is replaced
// whole.  1 when stored, else 0.
int SaveUnitFile(const std::string& file, const std::string& entry, const CUnit& unit);

// The entry bytes of a design: int32 1 and the unit object.  Sets the
// global archive version to 1.
std::vector<uint8_t> StoreUnitDesign(const CUnit& unit);
// The unit of an entry's bytes, prepared as LoadUnitFile prepares it; null
// for more than kMaxUnitDesignBytes, another version than 1 or a record that
// does not read whole as one unit (the global archive version is then left
// as it was).
CUnit* ReadUnitDesign(const uint8_t* data, size_t size);

// For programs that handle designs outside the game (the data generator,
// fuzz targets, benchmarks): while it lives, the module services are ones
// whose data directory is `dataDir` and that load no art; the default
// services come back when it ends.
class DesignFolderScope {
public:
    explicit DesignFolderScope(const std::string& dataDir);
    ~DesignFolderScope();
    DesignFolderScope(const DesignFolderScope&) = delete;
    DesignFolderScope& operator=(const DesignFolderScope&) = delete;
};
