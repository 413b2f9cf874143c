// Fuzz target: palettes and pictures loaded from a PCX file on disk (the
// palette alone, and sprites with and without the key colour, raw and
// run-length).  A picture that loads fits the PCX size limits; one that
// does not leaves the sprite empty.
#include <cstdint>
#include <cstdlib>

#include "engine/palette.h"
#include "engine/pix.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchDir scratch("pcx_file");
    fuzz::UseScreenFormat565();
    const std::string path = scratch.Write("PICTURE.PCX", data, size);
    CPal palette;
    palette.LoadFromPcx(path);
    for (bool key : {false, true})
        for (int mode : {PIX_RAW, PIX_RLE}) {
            CPal own = palette;
            CPix pix;
            const bool loaded = pix.LoadPcx(path, &own, key, mode);
            if (!loaded && !pix.IsEmpty())
                std::abort();
            if (pix.Width() > kMaxImageSide || pix.Height() > kMaxImageSide)
                std::abort();
        }
    return 0;
}
