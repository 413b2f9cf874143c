// Shared by the fuzz targets: for readers that take a file name, a scratch
// directory of this process (removed at exit), the input written there as a
// file, and headless message boxes, so that a refused file only logs its
// message; for readers of archives, a load through an archive over a copy of
// the input; the 5-6-5 screen format the drawing code needs; and the battle
// clock for the targets that load and run units with no main frame.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include <vector>

#include "battlefield/battle_clock.h"
#include "engine/archive.h"
#include "engine/palette.h"
#include "platform/files.h"
#include "platform/msgbox.h"

namespace fuzz {

class ScratchDir {
public:
    explicit ScratchDir(const char* name)
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("gv_fuzz_" + std::string(name) + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        plat::UseHeadlessMessageBoxes(true);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string Path() const { return m_dir.string(); }
    std::string Join(const std::string& relative) const { return (m_dir / relative).string(); }
    // Writes the input as `relative` (directories created); aborts when it
    // cannot, since every later step would test nothing.
    std::string Write(const std::string& relative, const uint8_t* data, size_t size) const
    {
        const std::string path = Join(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!plat::WriteFileAtomic(path, data, size))
            std::abort();
        plat::ClearMessageBoxLog();
        return path;
    }

private:
    std::filesystem::path m_dir;
};

// Runs `load` on a loading archive over a copy of the bytes; its answer.
template <class Load>
bool LoadThroughArchive(const uint8_t* data, size_t size, Load&& load)
{
    std::vector<uint8_t> copy(data, data + size);
    CMemFile file;
    file.Attach(copy.data(), copy.size());
    bool ok;
    {
        CArchive ar(&file, CArchive::load);
        ok = load(ar);
    }
    file.Detach();
    return ok;
}

// The 5-6-5 screen format, built once.
inline void UseScreenFormat565()
{
    static const bool ready = [] {
        BuildPixelTables(nullptr, 0xF800, 0x07E0, 0x001F);
        return true;
    }();
    (void)ready;
}

// The battle clock before any battle: game time 0 at the default speed.
inline EffectClock ClockBeforeAnyBattle() { return EffectClock{0, 0.001f}; }
inline void UseClockBeforeAnyBattle() { SetEffectClockProvider(&ClockBeforeAnyBattle); }

}  // namespace fuzz
