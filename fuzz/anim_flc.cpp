// Fuzz target: animations loaded from a FLIC file on disk.  The last input
// byte picks the layout (stored directions, frames per direction, mirror
// flags, key and centre).  A load either fails with the animation empty or
// gives frames no larger than the FLIC, all of which can be selected.
#include <cstdint>
#include <cstdlib>

#include "engine/anim_pix.h"
#include "engine/palette.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchDir scratch("anim_flc");
    fuzz::UseScreenFormat565();
    if (size == 0)
        return 0;
    const uint8_t layout = data[size - 1];
    const std::string path = scratch.Write("anim.flc", data, size - 1);
    const int stored = layout & 3;
    const int perDirection = (layout >> 2) & 3;
    const int flags = (layout & 0x10 ? ANIM_MIRROR_X : 0) | (layout & 0x20 ? ANIM_LOOP : ANIM_PINGPONG);
    CAnimPix anim;
    if (!anim.LoadFlc(path, stored, perDirection, flags, (layout & 0x40) != 0, (layout & 0x80) != 0)) {
        if (anim.FrameCount() != 0)
            std::abort();
        return 0;
    }
    for (int angle = 0; angle < 256; angle += 37)
        for (uint32_t time : {0u, 1u, 999u, 123456u}) {
            int drawFlags = 0;
            const int index = anim.SelectFrame(&drawFlags, angle, time, 100);
            if (index < 0 || (anim.FrameCount() > 0 && index >= anim.FrameCount()))
                std::abort();
        }
    for (const CPix& pix : anim.Frames())
        if (pix.Width() > kMaxImageSide || pix.Height() > kMaxImageSide)
            std::abort();
    return 0;
}
