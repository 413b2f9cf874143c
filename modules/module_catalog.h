// The module catalogue: by catalogue id 0..499, the prototype of each module
// class and its entry (display name, description, movie).
//
// Built empty by static construction (every prototype the default module),
// filled once at start-up by Fill, its movies located by LocateAllArt at
// start-up and again after new files arrive.  Look-ups take any int: an id
// outside 0..499, or one without a class, gives the default module and
// entry 0.
//
// A unit adds module id by calling Install(unit, 1) on Prototype(id) itself
// (whatever Install writes into the prototype's fields stays there for the
// next install, until a battle starts: ResetModulePrototypes) and, when
// accepted, copying the prototype into a free slot.
#pragma once

#include <string>

#include "modules/module.h"

class CModuleInfo {
public:
    virtual ~CModuleInfo() = default;

    // From the file system: artFound when the movie exists under
    // "\Units\Art\" of the data directory (then artLocal too) or of the
    // media directory, names matched without regard to case.  Both 0 for
    // an entry without a movie.  Returns artFound.
    int LocateArt();
    // (artLocal ? data : media directory) + "\Units\Art\" + movieName.
    std::string GetArtPath() const;
    std::string GetName() const { return name; }

    int artFound = 0;
    int artLocal = 0;
    std::string name;
    std::string description;
    std::string movieName;
};

class CModuleCatalog {
public:
    CModuleCatalog();

    // Registers every class's prototype under its id and fills each entry's
    // name and description from the string table and its movie name; entry
    // 0 is the empty slot ("EMPTY.AVI", counted as found).  Ids without a
    // class keep the default module and an empty entry.
    void Fill();
    // LocateArt on entries 0 to 444 (ids above hold no module).
    void LocateAllArt();
    // ReleaseArt on every prototype (a new battle).
    void ReleaseAllArt();

    CModule& Prototype(int id);
    CModuleInfo& Entry(int id);

    static constexpr int kLocatedIds = 445;

    CModule* prototypes[kModuleTypeCount];
    CModuleInfo entries[kModuleTypeCount];
};

extern CModuleCatalog g_moduleCatalog;
