// Fuzz target: the movie pane's clip reader (AVI through FFmpeg) over a file
// of the input's bytes; a clip that opens must hold frames of its stated
// size and whole stereo samples.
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
    if (clip->Frame(clip->Length()) || clip->Sound().size() % 2) __builtin_trap();
    return 0;
}
