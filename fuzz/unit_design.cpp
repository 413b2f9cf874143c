// Fuzz target for unit design files, which come from boosters and downloads
// as well as from the design screens.  The input is tried twice: as a whole
// design file under "\Units\" (looked up by its own name and by another
// entry name, then scanned by the catalogue) and as the bytes of one design
// entry.  Whatever unit comes back must have its owner and tribe bounded,
// no drawn or hovered bit, and store and read back to the same bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/archive.h"
#include "fuzz/fuzz_files.h"
#include "modules/module.h"
#include "modules/module_catalog.h"
#include "units/unit.h"
#include "units/unit_catalog.h"
#include "units/unit_design.h"

namespace {

const fuzz::ScratchDir& Scratch()
{
    static const fuzz::ScratchDir dir("unit_design");
    static const bool ready = [] {
        fuzz::UseScreenFormat565();
        static const DesignFolderScope folder(dir.Path());
        g_moduleCatalog.Fill();
        g_skipModuleArt = 1;
        return true;
    }();
    (void)ready;
    return dir;
}

void Check(CUnit* loaded)
{
    std::unique_ptr<CUnit> unit(loaded);
    if (!unit) return;
    if (unit->player_id > 8 || unit->clan_id > 6 || unit->footprint > kMaxLoadedFootprint) __builtin_trap();
    if (unit->flags & (UNIT_DRAWN | UNIT_HOVERED)) __builtin_trap();
    const std::vector<uint8_t> stored = StoreUnitDesign(*unit);
    std::unique_ptr<CUnit> again(ReadUnitDesign(stored.data(), stored.size()));
    if (!again) __builtin_trap();
    // The second reading may only arm a weapon the first left unarmed;
    // from then on the record is stable.
    const std::vector<uint8_t> second = StoreUnitDesign(*again);
    std::unique_ptr<CUnit> third(ReadUnitDesign(second.data(), second.size()));
    if (!third || StoreUnitDesign(*third) != second) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    const fuzz::ScratchDir& dir = Scratch();
    g_archiveVersion = 1;
    dir.Write("Units/Fuzz.UNW", data, size);
    Check(LoadUnitFromFile("Fuzz"));
    Check(LoadUnitFile("Fuzz", "Other"));
    g_unitCatalog.Build();
    for (const UnitCatalogEntry& e : g_unitCatalog.Entries())
        if (e.name != "Fuzz" || e.extension != ".UNW") __builtin_trap();
    g_unitCatalog.Clear();
    g_archiveVersion = 1;
    Check(ReadUnitDesign(data, size));
    g_archiveVersion = 1;
    return 0;
}
