// The art one writer of the data generator makes, written once per test
// program into a temporary folder that goes at the end: data under
// s_base / "a", contact sheets under s_base / "sheets".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/palette.h"

// What a picture frame shows: pixels set, set on the border, in the owner's
// ramp (hues near magenta with red equal to blue) and near that hue off the
// ramp (which the owner's recolouring would catch by mistake).
struct FramePixels {
    int shown = 0, edge = 0, owner = 0, nearOwner = 0;
};
inline FramePixels CountFramePixels(const CPal& pal, const std::vector<uint8_t>& frame, int width, int height)
{
    FramePixels n;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t p = frame[static_cast<size_t>(y * width + x)];
            if (p == 0) continue;
            ++n.shown;
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) ++n.edge;
            const PalEntry& e = pal.Entry(p);
            int h, s, v;
            RgbToHsv(e.red, e.green, e.blue, &h, &s, &v);
            if (h >= 0 && std::abs(h - 300) <= 40) e.red == e.blue ? ++n.owner : ++n.nearOwner;
        }
    return n;
}

template <bool (*Write)(const std::string& dataDir, const std::string& sheetDir)>
class WrittenArt : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_base = std::filesystem::temp_directory_path() / ("gv-art-" + std::to_string(::getpid()));
        s_written = Write((s_base / "a").string(), (s_base / "sheets").string());
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_base); }
    // A unit picture the writer made.
    static std::filesystem::path Path(const std::string& file) { return s_base / "a" / "Units" / "Art" / file; }

    // Writes the art again under s_base / "b" and expects every file of
    // `folder` (under the data folder) to be the same bytes; the number of
    // files compared.
    static int ExpectSameBytesWrittenAgain(const std::string& folder)
    {
        namespace fs = std::filesystem;
        if (!Write((s_base / "b").string(), "")) {
            ADD_FAILURE() << "the second write failed";
            return 0;
        }
        const auto read = [](const fs::path& path) {
            std::ifstream in(path, std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        int files = 0;
        for (const auto& entry : fs::directory_iterator(s_base / "a" / folder)) {
            ++files;
            EXPECT_EQ(read(entry.path()), read(s_base / "b" / folder / entry.path().filename())) << entry.path().filename();
        }
        return files;
    }
    // True when the writer reports that it cannot make its folder (a file
    // stands where the folder should go).
    static bool RefusesBlockedFolder()
    {
        namespace fs = std::filesystem;
        const fs::path base = s_base / "blocked";
        fs::create_directories(base);
        std::ofstream(base / "Units") << "x";
        std::ofstream(base / "Effects") << "x";
        return !Write(base.string(), "");
    }

    static inline std::filesystem::path s_base;
    static inline bool s_written = false;
};
