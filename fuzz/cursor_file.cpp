// Fuzz target: the ".cur" and ".ani" cursor reader.  Whatever it accepts must
// hold pictures of the sizes it declares, hot spots inside them, and an
// animation whose every step names an existing frame.
#include <cstdint>

#include "shell/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CursorFile file;
    std::string error;
    if (!ParseCursorFile(data, size, file, &error))
        return 0;
    if (file.frames.empty() || file.frames.size() > size_t(kCursorMaxFrames))
        __builtin_trap();
    for (const CursorImage& img : file.frames) {
        if (img.width < 1 || img.height < 1 || img.width > kCursorMaxSide || img.height > kCursorMaxSide ||
            img.pixels.size() != size_t(img.width) * size_t(img.height))
            __builtin_trap();
        if (img.hotX < 0 || img.hotX >= img.width || img.hotY < 0 || img.hotY >= img.height)
            __builtin_trap();
    }
    if (file.sequence.empty() || file.sequence.size() != file.rates.size() ||
        file.sequence.size() > size_t(kCursorMaxSteps))
        __builtin_trap();
    for (int f : file.sequence)
        if (f < 0 || size_t(f) >= file.frames.size())
            __builtin_trap();
    const uint32_t loop = file.LoopMs();
    for (uint32_t ms : {0u, 1u, loop / 2, loop, loop + 17, 0xFFFFFFFFu}) {
        const int f = file.FrameAt(ms);
        if (f < 0 || size_t(f) >= file.frames.size())
            __builtin_trap();
    }
    return 0;
}
