// Fuzz target: the movie pane's clip reader (AVI through FFmpeg) over a file
// of the input's bytes; a clip that opens must hold frames of its stated
// size, and its sound reads to its end and again from its start.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/avi_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/gv_fuzz_avi_" + std::to_string(getpid()) + ".avi";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string error;
    auto clip = ui::OpenAviClip(path, &error);
    std::remove(path.c_str());
    if (!clip) return 0;
    if (clip->Width() < 1 || clip->Height() < 1 || clip->FrameMs() < 1) __builtin_trap();
    for (int i = 0; i < clip->Length(); ++i) {
        const uint8_t* frame = clip->Frame(i);
        if (!frame) __builtin_trap();
        volatile uint8_t last = frame[size_t(clip->Width()) * clip->Height() * 3 - 1];
        (void)last;
    }
    if (clip->Frame(clip->Length())) __builtin_trap();
    // The sound as the movie pane reads it, in pieces, up to ten minutes.
    int16_t piece[2 * 4096];
    int64_t at = 0;
    while (at < int64_t(22050) * 600) {
        const size_t got = clip->ReadSound(at, piece, 4096);
        if (got > 4096) __builtin_trap();
        at += int64_t(got);
        if (got < 4096) break;
    }
    if (clip->ReadSound(0, piece, 1) > 1 || (!clip->HasSound() && at != 0)) __builtin_trap();
    return 0;
}
