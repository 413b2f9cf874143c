// Fuzz target for the roster file: the bytes are "recent.dta".  Whatever it
// holds, the roster comes out packed from entry 1, with distinct names of
// 1 to 16 characters and the callsign among them, and what Save writes
// reads back as the same players.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "engine/archive.h"
#include "engine/palette.h"
#include "engine/strings.h"
#include "fuzz/fuzz_files.h"
#include "platform/msgbox.h"
#include "units/roster.h"

namespace {

struct Scratch {
    std::filesystem::path dir;
    Scratch()
    {
        dir = std::filesystem::temp_directory_path() / ("gv_fuzz_roster_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "players");
        plat::UseHeadlessMessageBoxes(true);
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The names of the roster; aborts unless they are packed from entry 1,
// distinct (ignoring case) and 1 to 16 characters long.
std::set<std::string> CheckedNames()
{
    std::set<std::string> names;
    bool free = false;
    for (int i = 1; i <= kRosterSize; ++i) {
        const std::string& name = g_playerRoster.Entry(i).GetName();
        if (name.empty()) {
            free = true;
            continue;
        }
        if (free || name.size() > 16 || !names.insert(ToUpperAscii(name)).second)
            std::abort();
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::UseClockBeforeAnyBattle();
    static Scratch scratch;
    plat::ClearMessageBoxLog();
    g_archiveVersion = 1;
    {
        std::ofstream out(scratch.dir / "players" / "recent.dta", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    g_playerRoster.Load(scratch.dir.string(), "Fuzzer");
    if (!g_playerRoster.IsLoaded() || g_archiveVersion != 1)
        std::abort();
    const std::set<std::string> names = CheckedNames();
    // The callsign has an entry unless every entry is protected.
    if (!names.count("FUZZER") && names.size() < static_cast<size_t>(kRosterSize))
        std::abort();

    if (!g_playerRoster.Save())
        std::abort();
    g_playerRoster.Load(scratch.dir.string(), "Fuzzer");
    if (CheckedNames() != names)
        std::abort();
    g_playerRoster.Clear();
    return 0;
}
