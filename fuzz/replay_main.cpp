// Runs the fuzz target named first on the command line over every file of
// its corpus directory (or over the files named after it), so that CTest
// replays the corpus with whatever compiler and sanitizers the test build
// uses.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/replay_table.h"

static int (*s_target)(const uint8_t* data, size_t size) = nullptr;

static int RunOne(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s_target(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    return 0;
}

int main(int argc, char** argv)
{
    for (size_t t = 0; argc > 1 && t < kReplayTargetCount; ++t)
        if (std::strcmp(argv[1], kReplayTargets[t].name) == 0) s_target = kReplayTargets[t].run;
    if (!s_target) {
        std::fprintf(stderr, "usage: %s TARGET [CORPUS-DIR | FILE]...\ntargets:", argv[0]);
        for (size_t t = 0; t < kReplayTargetCount; ++t) std::fprintf(stderr, " %s", kReplayTargets[t].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int failures = 0;
    int runs = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                failures += RunOne(f);
                ++runs;
            }
        } else {
            failures += RunOne(p);
            ++runs;
        }
    }
    // The empty input is always part of the corpus.
    s_target(nullptr, 0);
    std::printf("replayed %d inputs\n", runs + 1);
    return failures ? 1 : 0;
}
