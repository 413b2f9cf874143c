// The art one writer of the data generator makes, written once per test
// program into a temporary folder that goes at the end: data under
// s_base / "a", contact sheets under s_base / "sheets".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

    static inline std::filesystem::path s_base;
    static inline bool s_written = false;
};
