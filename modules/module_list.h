// The module classes of the game: every catalogue id with its class name
// (as stored designs and battles name it, spelling included), the recorded
// base class, the movie under "\Units\Art\" and the string-table ids of its
// display name and description.  The registry and the catalogue are built
// from this list; the texts are registered in the string table with it.
#pragma once

#include <span>

struct ModuleListRow {
    int id;
    const char* className;
    const char* baseName;
    const char* movie;
    unsigned nameId;
    unsigned descriptionId;
};

// In catalogue id order.
std::span<const ModuleListRow> ModuleList();
