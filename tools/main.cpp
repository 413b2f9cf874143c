// gvdatagen: writes the game's default data set.
//   gvdatagen --out DIR [--sheets DIR]
// Same input, same bytes: every asset is made from fixed seeds.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string out = "data";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "gvdatagen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
