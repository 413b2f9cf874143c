// Fuzz target: a WAV file on disk read sequentially (with a rewind half-way)
// and played as a stream on the headless audio device: the buffer is
// prefilled, refilled as the mixer moves on, and stops by itself.  Whatever
// the header claims, the reader never hands out more than the data size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/music.h"
#include "fuzz_files.h"
#include "platform/audio.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScratchDir scratch("wav_stream");
    static const bool ready = [] {
        plat::SetAudioBackend(plat::AudioBackend::Headless);
        plat::UseManualClock(1000);
        return true;
    }();
    (void)ready;
    const std::string path = scratch.Write("TRACK.WAV", data, size);
    {
        CWavReader reader;
        if (reader.Open(path)) {
            std::vector<uint8_t> chunk(4096);
            uint64_t total = 0;
            for (int i = 0; i < 64; ++i) {
                const size_t n = reader.Read(chunk.data(), chunk.size());
                total += n;
                if (n == 0)
                    break;
                if (i == 2 && !reader.Rewind())
                    break;
                if (i == 2)
                    total = 0;
            }
            if (total > reader.GetDataSize())
                std::abort();
        }
    }
    static std::unique_ptr<plat::SoundDevice> device = plat::SoundDevice::Create();
    if (!device)
        return 0;
    CWavStream stream(device.get());
    if (!stream.Open(path)) {
        if (stream.HasBuffer())
            std::abort();
        return 0;
    }
    stream.Start(-500);
    for (int i = 0; i < 6; ++i) {
        device->MixHeadless(2048);
        plat::AdvanceManualClock(250);
        stream.Refill();
    }
    stream.Stop();
    // The device lives across inputs: what it mixed is dropped, or it grows
    // with every input.
    device->TakeCapture();
    return 0;
}
