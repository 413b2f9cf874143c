// Fuzz target for installing a booster pack.  The input is written as a
// pack on a scratch medium and installed into a scratch data folder: a
// hostile pack may fail in any way, but nothing may be written outside the
// data folder's "Maps", "Units" and "Units/Art", every clip put on the play
// list must exist there, and the battle document (which reads the pack's
// battlefields before they are installed) is left empty as it was.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "battlefield/map.h"
#include "frontend/booster.h"
#include "fuzz_files.h"
#include "platform/clock.h"
#include "units/unit_design.h"
#include "units/unit_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    fuzz::UseClockBeforeAnyBattle();
    plat::UseManualClock(0x10000);
    static fuzz::ScratchDir scratch("booster_pack");
    const BoosterPack pack{scratch.Join("medium"), "boost01.dta"};
    scratch.Write("medium/boost01.dta", data, size);
    const std::string dataDir = scratch.Join("data");
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    fs::create_directories(dataDir, ec);

    std::vector<std::string> clips;
    {
        DesignFolderScope services(dataDir);
        InstallBoosterPack(pack, dataDir, [](const std::string&) {}, clips);
    }
    for (const std::string& clip : clips)
        if (!plat::FileExists(clip)) std::abort();
    if (g_map.GetWidth() != 0 || g_unitTable.GetHighestId() != 0) std::abort();
    for (auto it = fs::recursive_directory_iterator(scratch.Path(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        const fs::path rel = fs::relative(it->path(), scratch.Path());
        const std::string top = rel.begin()->string();
        if (top == "medium") continue;
        if (top != "data") std::abort();
        std::vector<std::string> parts;
        for (const fs::path& p : rel) parts.push_back(p.string());
        if (parts.size() >= 2 && parts[1] != "Maps" && parts[1] != "Units") std::abort();
        if (parts.size() > 3 && !(parts.size() == 4 && parts[1] == "Units" && parts[2] == "Art")) std::abort();
        if (it->is_regular_file(ec)) plat::SetReadOnly(it->path().string(), false);
    }
    return 0;
}
