// Fuzz target: a FLIC file streamed from disk frame by frame (two passes and
// the rewind between them) and played through Update on the game clock,
// looping, with the frame buffer drawn into a small surface.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/draw16.h"
#include "engine/flic.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "fuzz_files.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchDir scratch("flic_stream");
    static const bool ready = [] {
        fuzz::UseScreenFormat565();
        plat::UseManualClock(1000);
        return true;
    }();
    (void)ready;
    const std::string path = scratch.Write("stream.flc", data, size);
    CFlic flic;
    if (!flic.Open(path, false, (size & 1) != 0))
        return 0;
    const int w = flic.Width(), h = flic.Height();
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide || flic.FrameCount() < 1 || flic.IsPreloaded())
        std::abort();
    // Small pictures only: the point is the stream, not the pixel count.
    if (int64_t(w) * h > (1 << 16))
        return 0;
    std::vector<uint8_t> buffer(size_t(w) * size_t(h));
    const int passes = 2 * flic.FrameCount() + 1;
    for (int i = 0; i < passes && i < 300; ++i) {
        if (!flic.NextFrame(buffer.data(), w))
            break;
        if (flic.CurrentFrame() < 0 || flic.CurrentFrame() > flic.FrameCount())
            std::abort();
    }
    static std::vector<uint16_t> surface(size_t(32) * 24);
    g_drawState.surface = surface.data();
    if (CDraw16::SetSurface(32, 24, 32)) {
        CFlic player;
        if (player.Open(path, false, true)) {
            for (int step = 0; step < 6; ++step) {
                player.Update(-3, 2, FLIC_LOOP | (step & 1 ? PIX_MIRROR_X : 0));
                plat::AdvanceManualClock(uint32_t(flic.Delay()) * uint32_t(step * 7 + 1));
            }
        }
    }
    g_drawState.surface = nullptr;
    return 0;
}
