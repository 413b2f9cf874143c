// Fuzz target for opening and reading a Datafile.  The input is written to a
// file and opened; every entry is read, looked up and transferred to a memory
// file.  Then the archive is changed (one entry removed, one added, closed
// sorted), and what that wrote must open again with the expected count.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/archive.h"
#include "engine/datafile.h"
#include "platform/msgbox.h"

namespace {

struct Scratch {
    std::filesystem::path dir;
    Scratch()
    {
        dir = std::filesystem::temp_directory_path() / ("gv_fuzz_datafile_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        plat::UseHeadlessMessageBoxes(true);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch scratch;
    plat::ClearMessageBoxLog();
    const std::string path = (scratch.dir / "FUZZ.DTA").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
    }

    Datafile df;
    const int count = df.Open(path, "rb");
    if (count < 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        const DatafileEntry* e = df.GetEntry(i);
        if (!e)
            std::abort();
        if (df.Find(e->name) == nullptr)
            std::abort();   // an index whose order is wrong is searched linearly
        std::vector<uint8_t> buf(e->unpackedSize);
        df.GetData(e, buf.data());
        CMemFile mf;
        if (df.ReadToMemFile(e, &mf))
            delete[] mf.Detach();
    }
    df.CloseNoSort();

    if (df.Open(path, "r+b") != count)
        std::abort();
    if (count > 0)
        df.RemoveData(df.GetEntry(0));
    const size_t addSize = size < 4096 ? size : 4096;
    const bool added = df.AddData("fuzz entry", 1, (int)addSize, data, 0, 0) > 0;
    const int expected = df.GetCount();
    df.Close(1);
    if (df.Open(path, "rb") != expected)
        std::abort();
    // What this program wrote reads back (a hostile index may hold the same
    // name more than once: one of them is the new entry).
    if (added) {
        if (!df.Find("FUZZ ENTRY"))
            std::abort();
        const std::vector<uint8_t> want(data, data + addSize);
        bool found = false;
        for (int i = 0; i < expected && !found; ++i) {
            const DatafileEntry* e = df.GetEntry(i);
            if (DatafileCompareNames(e->name, "fuzz entry") != 0)
                continue;
            std::vector<uint8_t> buf(e->unpackedSize);
            found = df.GetData(e, buf.data()) == (int)addSize && buf == want;
        }
        if (!found)
            std::abort();
    }
    return 0;
}
