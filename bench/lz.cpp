// Pack and unpack throughput of the LZ block coder on 16 MB of game-like data
// (8-bit pictures decoded from the default data set's FLIC and PCX files,
// made-up pictures, PCM sounds, archived records), beside zlib at level 1,
// LZ4 and memcpy, all measured in the same run and the same way.
//
// Counter "ratio" = packed / raw size.  After the run a table gives each
// coder's speed against zlib doing the same direction (level 1 for packing)
// and against memcpy, every side timed alike (the median repetition of
// Google Benchmark's mean, or its median when only aggregates are reported).
// Goals: LZ packing at least zlib's speed, unpacking at least twice.
//
// The pictures come from GRIMVAST_BENCH_DATA (a data directory written by
// gvdatagen) when it is set, else from a data set generated into a temporary
// directory at start-up.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_util.h"
#include "engine/flic.h"
#include "engine/lz.h"
#include "engine/pix.h"
#include "tools/effect_art.h"
#include "tools/terrain_gen.h"
#include "tools/ui_art.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kCorpusSize = 16u << 20;

using bench::Rng;

// 8-bit pictures: sprites on a transparent (0) background, dithered terrain
// tiles and shaded gradients, 256 x 256 each.
void AddPicture(Bytes& out, Rng& rng, int kind)
{
    const int w = 256, h = 256;
    const int base = rng.Below(200) + 16;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t v;
            if (kind == 0) {   // sprite: filled blobs with outlines, much background
                int cx = x % 64 - 32, cy = y % 64 - 32;
                int d = cx * cx + cy * cy;
                v = d > 600 ? 0 : d > 520 ? 1 : (uint8_t)(base + (cx + cy) / 8);
            } else if (kind == 1) {   // terrain: a few colours with dither noise
                v = (uint8_t)(base + ((x / 4 + y / 4) & 3) + (rng.Below(8) == 0 ? rng.Below(4) : 0));
            } else {   // gradient with ordered dither
                v = (uint8_t)(base + (x + y) / 32 + (((x ^ y) & 1)));
            }
            out.push_back(v);
        }
    }
}

// 16-bit mono PCM: tones with decay, noise bursts and silence.
void AddSound(Bytes& out, Rng& rng)
{
    const int samples = 22050 + rng.Below(22050);
    const int period = 20 + rng.Below(200);
    int amp = 8000 + rng.Below(16000);
    const bool noisy = rng.Below(3) == 0;
    for (int i = 0; i < samples; ++i) {
        int phase = i % period;
        int s = (phase < period / 2 ? amp : -amp) * (period / 2 - std::abs(phase - period / 2)) / (period / 2 + 1);
        if (noisy)
            s += rng.Below(2048) - 1024;
        if (i % 64 == 0 && amp > 0)
            amp = amp * 63 / 64;
        int16_t v = (int16_t)std::clamp(s, -32768, 32767);
        out.push_back((uint8_t)v);
        out.push_back((uint8_t)(v >> 8));
    }
    out.insert(out.end(), (size_t)(2000 + rng.Below(8000)), 0);   // silence
}

// Archived records: class tags, names, small integers and positions.
void AddRecords(Bytes& out, Rng& rng)
{
    static const char* names[] = {"CWarrior", "CVehicle", "CBuilding", "CModuleArmour", "CModuleWeapon"};
    const int count = 50 + rng.Below(200);
    for (int i = 0; i < count; ++i) {
        const char* n = names[rng.Below(5)];
        const size_t len = std::strlen(n);
        out.push_back(0xFF);
        out.push_back(0xFF);
        out.push_back(1);
        out.push_back(0);
        out.push_back((uint8_t)len);
        out.push_back(0);
        out.insert(out.end(), n, n + len);
        for (int f = 0; f < 24; ++f) {
            uint32_t v = f < 4 ? (uint32_t)rng.Below(4096) : f < 12 ? (uint32_t)rng.Below(100) : (uint32_t)(f * 10);
            for (int b = 0; b < 4; ++b)
                out.push_back((uint8_t)(v >> (8 * b)));
        }
    }
}

size_t& GamePictureBytes()
{
    static size_t bytes = 0;
    return bytes;
}

// Decoded pictures of the default data set: every frame of every FLIC under
// UI and Effects, every PCX under Maps, as 8-bit indices, at most `limit`
// bytes.
Bytes GamePictures(size_t limit)
{
    namespace fs = std::filesystem;
    std::string dir;
    if (const char* given = std::getenv("GRIMVAST_BENCH_DATA")) dir = given;
    fs::path scratch;
    if (dir.empty()) {
        scratch = fs::temp_directory_path() / ("gv_bench_lz_" + std::to_string(::getpid()));
        fs::create_directories(scratch);
        dir = scratch.string();
        if (!datagen::WriteShellArt(dir, "") || !datagen::WriteEffectArt(dir, "") ||
            !datagen::GenerateTerrainSets(dir, ""))
            std::fprintf(stderr, "bench_lz: the data set was not written completely\n");
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (const char* sub : {"UI", "Effects", "Maps"})
        for (const auto& e : fs::directory_iterator(fs::path(dir) / sub, ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    Bytes out;
    for (const fs::path& f : files) {
        if (out.size() >= limit) break;
        std::string ext = f.extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".flc" || ext == ".fli") {
            CFlic flic;
            if (!flic.Open(f.string(), true, false) || flic.Width() <= 0 || flic.Height() <= 0) continue;
            Bytes frame(size_t(flic.Width()) * size_t(flic.Height()));
            for (int i = 0; i < flic.FrameCount(); ++i) {
                if (flic.NextFrame(frame.data(), flic.Width()) < 0) break;
                out.insert(out.end(), frame.begin(), frame.end());
            }
        } else if (ext == ".pcx") {
            int w = 0, h = 0;
            Bytes pixels;
            uint8_t pal[768];
            if (ReadPcxFile(f.string(), &w, &h, &pixels, pal) == 0) out.insert(out.end(), pixels.begin(), pixels.end());
        }
    }
    if (!scratch.empty()) fs::remove_all(scratch, ec);
    if (out.size() > limit) out.resize(limit);
    if (out.empty()) std::fprintf(stderr, "bench_lz: no game pictures found in %s\n", dir.c_str());
    return out;
}

const Bytes& Corpus()
{
    static const Bytes corpus = [] {
        // A quarter decoded game pictures, the rest made up.
        Bytes b = GamePictures(kCorpusSize / 4);
        GamePictureBytes() = b.size();
        b.reserve(kCorpusSize + (1u << 20));
        Rng rng{12345};
        int round = 0;
        while (b.size() < kCorpusSize) {
            switch (round++ % 3) {
            case 0: AddPicture(b, rng, rng.Below(3)); break;
            case 1: AddSound(b, rng); break;
            default: AddRecords(b, rng); break;
            }
        }
        b.resize(kCorpusSize);
        return b;
    }();
    return corpus;
}

struct Packed {
    Bytes lz, zlib, lz4;
};

const Packed& PackedCorpus()
{
    static const Packed packed = [] {
        const Bytes& in = Corpus();
        Packed p;
        p.lz.resize(in.size() + kLzCompressSlack);
        p.lz.resize(LzCompress(in.data(), p.lz.data(), in.size()));
        uLongf zlen = compressBound((uLong)in.size());
        p.zlib.resize(zlen);
        compress2(p.zlib.data(), &zlen, in.data(), (uLong)in.size(), 1);
        p.zlib.resize(zlen);
        p.lz4.resize((size_t)LZ4_compressBound((int)in.size()));
        p.lz4.resize((size_t)LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                                   reinterpret_cast<char*>(p.lz4.data()), (int)in.size(),
                                                   (int)p.lz4.size()));
        return p;
    }();
    return packed;
}

void ZlibPack(Bytes& out)
{
    const Bytes& in = Corpus();
    uLongf zlen = (uLongf)out.size();
    if (compress2(out.data(), &zlen, in.data(), (uLong)in.size(), 1) != Z_OK)
        std::abort();
}

void ZlibUnpack(Bytes& out)
{
    const Bytes& z = PackedCorpus().zlib;
    uLongf len = (uLongf)out.size();
    if (uncompress(out.data(), &len, z.data(), (uLong)z.size()) != Z_OK || len != kCorpusSize)
        std::abort();
}

// Runs `fn` per iteration and sets the throughput and the size ratio.
template <typename Fn>
void Measure(benchmark::State& state, size_t packedSize, Fn fn)
{
    for (auto _ : state) fn();
    state.SetBytesProcessed(state.iterations() * (int64_t)kCorpusSize);
    state.counters["ratio"] = (double)packedSize / (double)kCorpusSize;
}

void BM_Memcpy(benchmark::State& state)
{
    const Bytes& in = Corpus();
    Bytes out(in.size());
    Measure(state, in.size(), [&] {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    });
}

void BM_LzPack(benchmark::State& state)
{
    const Bytes& in = Corpus();
    Bytes out(in.size() + kLzCompressSlack);
    Measure(state, PackedCorpus().lz.size(), [&] {
        benchmark::DoNotOptimize(LzCompress(in.data(), out.data(), in.size()));
    });
}

void BM_LzUnpack(benchmark::State& state)
{
    const Bytes& p = PackedCorpus().lz;
    Bytes out(kCorpusSize);
    Measure(state, p.size(), [&] {
        if (LzDecompress(p.data(), out.data(), p.size(), out.size()) != (int64_t)kCorpusSize)
            std::abort();
    });
}

void BM_Zlib1Pack(benchmark::State& state)
{
    Bytes out(compressBound((uLong)kCorpusSize));
    Measure(state, PackedCorpus().zlib.size(), [&] { ZlibPack(out); });
}

void BM_ZlibUnpack(benchmark::State& state)
{
    Bytes out(kCorpusSize);
    Measure(state, PackedCorpus().zlib.size(), [&] { ZlibUnpack(out); });
}

void BM_Lz4Pack(benchmark::State& state)
{
    const Bytes& in = Corpus();
    Bytes out((size_t)LZ4_compressBound((int)in.size()));
    Measure(state, PackedCorpus().lz4.size(), [&] {
        benchmark::DoNotOptimize(LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                                      reinterpret_cast<char*>(out.data()), (int)in.size(),
                                                      (int)out.size()));
    });
}

void BM_Lz4Unpack(benchmark::State& state)
{
    const Bytes& p = PackedCorpus().lz4;
    Bytes out(kCorpusSize);
    Measure(state, p.size(), [&] {
        if (LZ4_decompress_safe(reinterpret_cast<const char*>(p.data()), reinterpret_cast<char*>(out.data()),
                                (int)p.size(), (int)out.size()) != (int)kCorpusSize)
            std::abort();
    });
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib1Pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Pack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Unpack)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    Corpus();  // built before any timing
    PackedCorpus();
    return bench::RunWithRatios(argc, argv, [](const bench::TimesReporter& times) {
        const double memcpyTime = times.Time("BM_Memcpy");
        const double zlibPack = times.Time("BM_Zlib1Pack"), zlibUnpack = times.Time("BM_ZlibUnpack");
        std::printf("\n%-10s %10s %10s %10s %10s\n", "coder", "pack (ms)", "unpack", "vs zlib", "vs zlib");
        std::printf("%-10s %10s %10s %10s %10s\n", "", "", "", "pack", "unpack");
        struct Row {
            const char* name;
            const char* pack;
            const char* unpack;
        } rows[] = {{"lz", "BM_LzPack", "BM_LzUnpack"},
                    {"zlib-1", "BM_Zlib1Pack", "BM_ZlibUnpack"},
                    {"lz4", "BM_Lz4Pack", "BM_Lz4Unpack"}};
        for (const Row& r : rows) {
            const double pack = times.Time(r.pack), unpack = times.Time(r.unpack);
            std::printf("%-10s %10.1f %10.1f %10.2f %10.2f\n", r.name, pack, unpack,
                        pack > 0 ? zlibPack / pack : 0.0, unpack > 0 ? zlibUnpack / unpack : 0.0);
        }
        std::printf("memcpy %.2f ms; game pictures in the corpus: %.1f MB\n", memcpyTime,
                    double(GamePictureBytes()) / (1 << 20));
        std::printf("goals: lz pack vs zlib at least 1.00, unpack at least 2.00\n");
    });
}
