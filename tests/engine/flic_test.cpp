#include "engine/flic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "engine/archive.h"
#include "engine/flic_writer.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "platform/clock.h"
#include "sprite_test_util.h"
#include "support/headless.h"
#include "support/le_bytes.h"
#include "support/temp_dir.h"

using namespace sprite_test;

namespace {

using Picture = std::vector<uint8_t>;

void Put16(std::vector<uint8_t>& v, unsigned x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// A FLIC assembled by hand: frames given as lists of (type, body) chunks.
struct RawChunk {
    uint16_t type;
    std::vector<uint8_t> body;
};
std::vector<uint8_t> HandFlic(uint16_t magic, int width, int height, int speed,
                              const std::vector<std::vector<RawChunk>>& frames, int frameCount = -1)
{
    std::vector<uint8_t> out(128, 0);
    for (const auto& chunks : frames) {
        std::vector<uint8_t> frame;
        Put32(frame, 0);
        Put16(frame, FLIC_FRAME_MAGIC);
        Put16(frame, unsigned(chunks.size()));
        frame.resize(16, 0);
        for (const RawChunk& c : chunks) {
            Put32(frame, uint32_t(6 + c.body.size()));
            Put16(frame, c.type);
            frame.insert(frame.end(), c.body.begin(), c.body.end());
        }
        Set32(frame, 0, uint32_t(frame.size()));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    Set32(out, 0, uint32_t(out.size()));
    out[4] = uint8_t(magic);
    out[5] = uint8_t(magic >> 8);
    const int count = frameCount < 0 ? int(frames.size()) : frameCount;
    out[6] = uint8_t(count);
    out[7] = uint8_t(count >> 8);
    out[8] = uint8_t(width);
    out[9] = uint8_t(width >> 8);
    out[10] = uint8_t(height);
    out[11] = uint8_t(height >> 8);
    Set32(out, 16, uint32_t(speed));
    if (magic == FLIC_MAGIC_FLC)
        Set32(out, 80, 128);
    return out;
}

Picture RandomPicture(std::mt19937& rng, int width, int height)
{
    Picture p(size_t(width) * height);
    size_t i = 0;
    while (i < p.size()) {
        const uint8_t v = uint8_t(rng());
        const size_t len = rng() % 2 ? 1 : 1 + rng() % 20;
        for (size_t k = 0; k < len && i < p.size(); ++k)
            p[i++] = rng() % 3 ? v : uint8_t(rng());
    }
    return p;
}

// Changes a few small areas of a picture.
Picture Touch(std::mt19937& rng, Picture p, int width)
{
    for (int k = 0; k < 6; ++k) {
        const size_t at = rng() % p.size();
        const size_t len = 1 + rng() % size_t(width);
        const uint8_t v = uint8_t(rng());
        for (size_t i = at; i < std::min(p.size(), at + len); ++i)
            p[i] = rng() % 4 ? v : uint8_t(rng());
    }
    return p;
}

// The chunk types used in a FLIC file (the ring frame included).
std::set<int> ChunkTypes(const std::vector<uint8_t>& file)
{
    std::set<int> types;
    size_t pos = file[4] == 0x12 ? (file[80] | (file[81] << 8)) : 128;
    while (pos + 16 <= file.size()) {
        const uint32_t size = file[pos] | (file[pos + 1] << 8) | (file[pos + 2] << 16) | (uint32_t(file[pos + 3]) << 24);
        const int chunks = file[pos + 6] | (file[pos + 7] << 8);
        size_t c = pos + 16;
        for (int i = 0; i < chunks; ++i) {
            const uint32_t cs = file[c] | (file[c + 1] << 8) | (file[c + 2] << 16) | (uint32_t(file[c + 3]) << 24);
            types.insert(file[c + 4] | (file[c + 5] << 8));
            c += cs;
        }
        pos += size;
    }
    return types;
}

class FlicTest : public SpriteFixture {};

// Every coding the encoder offers, in both formats, decoded back exactly.
struct Sequence {
    std::vector<Picture> pictures;
    std::vector<std::vector<uint8_t>> palettes;  // the palette in effect at each frame
    std::vector<uint8_t> file;
};

Sequence EncodeEverything(FlicWriter::Format format, int width, int height, uint32_t seed)
{
    std::mt19937 rng(seed);
    using C = FlicWriter::Coding;
    using P = FlicWriter::Colours;
    FlicWriter writer(width, height, format, 50);
    Sequence seq;
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 768; ++i)
        pal[size_t(i)] = uint8_t((i * 13) & 0xFC);
    std::vector<uint8_t> pal2 = pal;
    // Multiples of 4, so that COLOR_64 chunks carry them exactly.
    for (int i = 30; i < 40; ++i)
        pal2[size_t(i) * 3] = uint8_t((255 - i * 4) & 0xFC);
    pal2[255 * 3 + 2] = 4;
    Picture zero(size_t(width) * height, 0);
    Picture a = RandomPicture(rng, width, height);
    Picture b = Touch(rng, a, width);
    Picture c = Touch(rng, b, width);
    Picture d = RandomPicture(rng, width, height);
    Picture e = Touch(rng, d, width);
    Picture f = Touch(rng, e, width);
    struct Step {
        const Picture* pic;
        const std::vector<uint8_t>* palette;
        C coding;
        P colours;
    };
    const Step steps[] = {
        {&a, &pal, C::ByteRun, P::Colour256},
        {&b, nullptr, C::DeltaFlc, P::Auto},
        {&c, nullptr, C::DeltaFli, P::Auto},
        {&d, &pal2, C::Copy, P::Colour64},
        {&zero, nullptr, C::Black, P::Auto},
        {&e, &pal, C::Black, P::Colour256},
        {&e, nullptr, C::Auto, P::Auto},
        {&f, &pal2, C::Auto, P::Auto},
    };
    const std::vector<uint8_t>* inEffect = nullptr;
    for (const Step& s : steps) {
        writer.AddFrame(s.pic->data(), width, s.palette ? s.palette->data() : nullptr, s.coding, s.colours);
        if (s.palette)
            inEffect = s.palette;
        seq.pictures.push_back(*s.pic);
        seq.palettes.push_back(*inEffect);
    }
    writer.AddEmptyFrame();
    seq.pictures.push_back(f);
    seq.palettes.push_back(pal2);
    seq.file = writer.Finish();
    return seq;
}

void ExpectPalette(const CPal& pal, const std::vector<uint8_t>& rgb, const char* where, int frame)
{
    for (int i = 0; i < 256; ++i) {
        const PalEntry& e = pal.Entry(i);
        ASSERT_TRUE(e.red == rgb[size_t(i) * 3] && e.green == rgb[size_t(i) * 3 + 1] && e.blue == rgb[size_t(i) * 3 + 2])
            << where << " frame " << frame << " entry " << i;
    }
}

TEST_F(FlicTest, EncoderToDecoderRoundTripThroughEveryChunkType)
{
    for (auto format : {FlicWriter::Format::Flc, FlicWriter::Format::Fli}) {
        for (int width : {37, 64}) {  // odd widths use the last-pixel word of DELTA_FLC
            const int height = 13;
            const Sequence seq = EncodeEverything(format, width, height, uint32_t(width));
            ASSERT_FALSE(seq.file.empty());
            const std::set<int> types = ChunkTypes(seq.file);
            for (int t : {4, 7, 11, 12, 13, 15, 16})
                EXPECT_TRUE(types.count(t)) << "chunk type " << t << " not exercised";
            CFlic flic;
            ASSERT_TRUE(flic.OpenMemory(seq.file.data(), seq.file.size(), false));
            ASSERT_EQ(flic.FrameCount(), int(seq.pictures.size()));
            EXPECT_EQ(flic.Width(), width);
            EXPECT_EQ(flic.Height(), height);
            // Decode with a pitch wider than the picture: the gap is left alone.
            const int pitch = width + 3;
            std::vector<uint8_t> buffer(size_t(pitch) * height, 0xEE);
            for (size_t i = 0; i < seq.pictures.size(); ++i) {
                ASSERT_EQ(flic.NextFrame(buffer.data(), pitch), 1);
                for (int y = 0; y < height; ++y) {
                    ASSERT_EQ(std::memcmp(buffer.data() + size_t(y) * pitch, seq.pictures[i].data() + size_t(y) * width,
                                          size_t(width)),
                              0)
                        << "frame " << i << " row " << y << " width " << width;
                    ASSERT_EQ(buffer[size_t(y) * pitch + width], 0xEE);
                }
                ExpectPalette(flic.Palette(), seq.palettes[i], "decoder", int(i));
            }
            // The ring frame brings back the first picture.
            ASSERT_EQ(flic.NextFrame(buffer.data(), pitch), 1);
            EXPECT_EQ(flic.CurrentFrame(), 1);
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(std::memcmp(buffer.data() + size_t(y) * pitch, seq.pictures[0].data() + size_t(y) * width,
                                      size_t(width)),
                          0);
        }
    }
}

// The layout other FLIC readers rely on: the header's size and offsets,
// frame records that add up to the file (the ring frame after the counted
// frames), and chunks of even size, at least 10 bytes (some readers look
// for 10 bytes at every chunk start), inside their frame.
TEST_F(FlicTest, WrittenFilesHoldTheStandardLayout)
{
    for (auto format : {FlicWriter::Format::Flc, FlicWriter::Format::Fli}) {
        const Sequence seq = EncodeEverything(format, 37, 13, 5);
        const std::vector<uint8_t>& f = seq.file;
        auto get16 = [&](size_t at) { return unsigned(f[at] | (f[at + 1] << 8)); };
        auto get32 = [&](size_t at) { return uint32_t(get16(at)) | (uint32_t(get16(at + 2)) << 16); };
        const bool flc = format == FlicWriter::Format::Flc;
        EXPECT_EQ(get32(0), f.size());
        EXPECT_EQ(get16(4), flc ? FLIC_MAGIC_FLC : FLIC_MAGIC_FLI);
        EXPECT_EQ(get16(12), 8u);  // bits per pixel
        size_t pos = 128;
        int frames = 0;
        while (pos < f.size()) {
            ASSERT_LE(pos + 16, f.size());
            const uint32_t size = get32(pos);
            ASSERT_GE(size, 16u);
            ASSERT_LE(pos + size, f.size());
            EXPECT_EQ(get16(pos + 4), FLIC_FRAME_MAGIC);
            if (flc && frames < 2) {
                EXPECT_EQ(get32(frames == 0 ? 80 : 84), pos);
            }
            size_t c = pos + 16;
            for (unsigned i = 0; i < get16(pos + 6); ++i) {
                const uint32_t chunk = get32(c);
                EXPECT_GE(chunk, 10u) << "frame " << frames << " chunk type " << get16(c + 4);
                EXPECT_EQ(chunk % 2, 0u);
                ASSERT_LE(c + chunk, pos + size);
                c += chunk;
            }
            EXPECT_EQ(c, pos + size) << "frame " << frames;
            pos += size;
            ++frames;
        }
        EXPECT_EQ(pos, f.size());
        EXPECT_EQ(frames, int(get16(6)) + 1);  // the ring frame
    }
}

TEST_F(FlicTest, HeaderFieldsAndDelays)
{
    struct Case {
        uint16_t magic;
        int speed;
        int delay;
    };
    const Case cases[] = {
        {FLIC_MAGIC_FLI, 5, 71},   // 1/70 s units
        {FLIC_MAGIC_FLI, 0, 1},    // never 0
        {FLIC_MAGIC_FLC, 0, 1},
        {FLIC_MAGIC_FLC, 40, 40},  // milliseconds
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = HandFlic(c.magic, 4, 2, c.speed, {{{FLIC_BLACK, {}}}});
        CFlic flic;
        ASSERT_TRUE(flic.OpenMemory(file.data(), file.size(), false));
        EXPECT_EQ(flic.Delay(), c.delay) << c.magic << " speed " << c.speed;
    }
    // The writer's FLI speed comes back as the delay it stands for.
    std::vector<uint8_t> px(4, 1);
    FlicWriter writer(2, 2, FlicWriter::Format::Fli, 71);
    writer.AddFrame(px.data(), 2, nullptr);
    const std::vector<uint8_t> fli = writer.Finish();
    EXPECT_EQ(fli[16], 5);
}

TEST_F(FlicTest, StreamingRewindsToTheFirstFrameOffset)
{
    TempDir dir;
    std::mt19937 rng(11);
    const int w = 20, h = 6;
    std::vector<Picture> pics = {RandomPicture(rng, w, h)};
    pics.push_back(Touch(rng, pics[0], w));
    pics.push_back(Touch(rng, pics[1], w));
    FlicWriter writer(w, h, FlicWriter::Format::Flc, 10);
    std::vector<uint8_t> pal(768, 40);
    for (const Picture& p : pics)
        writer.AddFrame(p.data(), w, pal.data());
    std::vector<uint8_t> file = writer.Finish();
    // Put 40 bytes of other data between the header and the first frame.
    file.insert(file.begin() + 128, 40, 0x5A);
    Set32(file, 80, 128 + 40);
    Set32(file, 84, (file[84] | (file[85] << 8)) + 40);
    Set32(file, 0, uint32_t(file.size()));
    dir.WriteFile("Anim.FLC", file);

    for (bool preload : {false, true}) {
        CFlic flic;
        ASSERT_TRUE(flic.Open(dir.Join("anim.flc"), preload, false)) << preload;
        EXPECT_EQ(flic.IsPreloaded(), preload);
        Picture buffer(size_t(w) * h);
        for (int pass = 0; pass < 3; ++pass) {
            for (size_t i = 0; i < pics.size(); ++i) {
                ASSERT_EQ(flic.NextFrame(buffer.data(), w), 1) << "pass " << pass << " frame " << i;
                // A preloaded player's later passes start with the ring
                // frame, which brings back the first picture, and carry on
                // with the second frame.
                ASSERT_EQ(buffer, pics[i]) << "preload " << preload << " pass " << pass << " frame " << i;
                EXPECT_EQ(flic.CurrentFrame(), int(i) + 1);
            }
        }
    }
}

TEST_F(FlicTest, UpdateTimingWithTheGameClock)
{
    MemorySurface surf(40, 20);
    const int w = 8, h = 4;
    FlicWriter writer(w, h, FlicWriter::Format::Flc, 100);
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; ++i)
        pal[size_t(i) * 3] = uint8_t(i);
    std::vector<Picture> pics;
    for (int f = 0; f < 6; ++f) {
        pics.emplace_back(size_t(w) * h, uint8_t(10 + f));  // frame f shows index 10 + f
        writer.AddFrame(pics.back().data(), w, pal.data());
    }
    const std::vector<uint8_t> file = writer.Finish();
    CFlic flic;
    ASSERT_TRUE(flic.OpenMemory(file.data(), file.size(), false));
    auto shown = [&]() { return surf.At(5, 5); };
    auto colourOf = [&](int index) { return flic.Palette().Pixel(index); };

    EXPECT_EQ(flic.Update(5, 5, 0), 1);  // the first call shows frame 1
    EXPECT_EQ(flic.CurrentFrame(), 1);
    EXPECT_EQ(shown(), colourOf(10));
    plat::AdvanceManualClock(100);  // not more than the delay: nothing new
    EXPECT_EQ(flic.Update(5, 5, 0), 1);
    EXPECT_EQ(flic.CurrentFrame(), 1);
    plat::AdvanceManualClock(250);  // 3.5 delays since the change: three frames
    EXPECT_EQ(flic.Update(5, 5, 0), 1);
    EXPECT_EQ(flic.CurrentFrame(), 4);
    EXPECT_EQ(shown(), colourOf(13));
    plat::AdvanceManualClock(250);  // reaches the last frame: 0, but drawn
    EXPECT_EQ(flic.Update(5, 5, 0), 0);
    EXPECT_EQ(flic.CurrentFrame(), 6);
    EXPECT_EQ(shown(), colourOf(15));
    surf.Fill(0);
    plat::AdvanceManualClock(1000);
    EXPECT_EQ(flic.Update(5, 5, 0), 0);  // finished: nothing drawn
    EXPECT_EQ(shown(), 0);

}

// After a stall a looping player shows the frame that decoding one frame
// per elapsed delay would reach, however many passes that is: one frame for
// every whole delay while more than a delay is left.
TEST_F(FlicTest, LoopingCatchUpShowsTheFrameTheElapsedTimeReaches)
{
    MemorySurface surf(40, 20);
    const int w = 8, h = 4, frames = 6, delay = 100;
    FlicWriter writer(w, h, FlicWriter::Format::Flc, delay);
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; ++i)
        pal[size_t(i) * 3] = uint8_t(i);
    for (int f = 0; f < frames; ++f) {
        const Picture pic(size_t(w) * h, uint8_t(10 + f));  // frame f + 1 shows index 10 + f
        writer.AddFrame(pic.data(), w, pal.data());
    }
    TempDir dir;
    dir.WriteFile("six.flc", writer.Finish());
    const uint32_t stalls[] = {350, 601, 1000, 99999, 100000000, 0xFFFFFFF0u};
    for (bool preload : {true, false}) {
        for (uint32_t stall : stalls) {
            CFlic flic;
            ASSERT_TRUE(flic.Open(dir.Join("six.flc"), preload, false));
            ASSERT_EQ(flic.Update(5, 5, FLIC_LOOP), 1);  // frame 1
            plat::AdvanceManualClock(stall);
            EXPECT_EQ(flic.Update(5, 5, FLIC_LOOP), 1);
            // Frames advanced: how often a delay can be taken off while more
            // than a delay is left.
            const uint64_t advanced = (uint64_t(stall) + delay - 1) / delay - 1;
            const int expected = int((0 + advanced) % frames);  // 0-based frame shown
            EXPECT_EQ(flic.FrameBuffer()[0], 10 + expected) << "stall " << stall << " preload " << preload;
            EXPECT_EQ(surf.At(5, 5), flic.Palette().Pixel(10 + expected)) << "stall " << stall;
        }
    }
}

TEST_F(FlicTest, LoopingPlaybackThroughTheRingFrame)
{
    // Two frames and a ring frame that, to tell it apart, paints black
    // instead of the first picture.
    const int w = 4, h = 2;
    std::vector<uint8_t> colours = {1, 0, 0, 0};
    for (int i = 0; i < 256; ++i)
        colours.insert(colours.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    const std::vector<uint8_t> file =
        HandFlic(FLIC_MAGIC_FLC, w, h, 100,
                 {{{FLIC_COLOR_256, colours}, {FLIC_COPY, std::vector<uint8_t>(size_t(w) * h, 10)}},
                  {{FLIC_COPY, std::vector<uint8_t>(size_t(w) * h, 11)}},
                  {{FLIC_BLACK, {}}}},
                 2);
    TempDir dir;
    dir.WriteFile("loop.flc", file);
    struct Case {
        bool preload;
        std::vector<int> pictures;  // the index shown after each step
        std::vector<int> frames;    // CurrentFrame after each step
    };
    const Case cases[] = {
        // Frames 1 and 2, the ring frame (counted as frame 1), then frame 2.
        {true, {10, 11, 0, 11, 0, 11}, {1, 2, 1, 2, 1, 2}},
        // Streaming rewinds to the first frame and never reads the ring frame.
        {false, {10, 11, 10, 11, 10, 11}, {1, 2, 1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        MemorySurface surf(8, 8);
        CFlic flic;
        ASSERT_TRUE(flic.Open(dir.Join("loop.flc"), c.preload, false));
        for (size_t step = 0; step < c.pictures.size(); ++step) {
            if (step)
                plat::AdvanceManualClock(101);
            EXPECT_EQ(flic.Update(1, 1, FLIC_LOOP), 1);
            EXPECT_EQ(flic.FrameBuffer()[0], c.pictures[step]) << "preload " << c.preload << " step " << step;
            EXPECT_EQ(surf.At(1, 1), flic.Palette().Pixel(c.pictures[step]));
            EXPECT_EQ(flic.CurrentFrame(), c.frames[step]) << "preload " << c.preload << " step " << step;
        }
    }
}

TEST_F(FlicTest, ZeroSpeedLoopDoesNotSpin)
{
    const std::vector<uint8_t> file = HandFlic(FLIC_MAGIC_FLI, 2, 2, 0, {{{FLIC_BLACK, {}}}, {{FLIC_BLACK, {}}}});
    CFlic flic;
    ASSERT_TRUE(flic.OpenMemory(file.data(), file.size(), false));
    EXPECT_EQ(flic.Update(0, 0, FLIC_LOOP), 1);
    plat::AdvanceManualClock(0x7FFFFFFF);
    // Returns at once; the file has no ring frame, so the loop restarts
    // from the first frame.
    EXPECT_EQ(flic.Update(0, 0, FLIC_LOOP), 1);
}

TEST_F(FlicTest, DrawingMirrorsAndLeavesOutTheKeyColour)
{
    MemorySurface surf(16, 8);
    const int w = 3, h = 2;
    // Index 7 in the top-left corner is the key colour.
    const Picture pic = {7, 1, 2, 3, 7, 4};
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; ++i) {
        pal[size_t(i) * 3] = uint8_t(i * 8);
        pal[size_t(i) * 3 + 1] = uint8_t(255 - i);
    }
    FlicWriter writer(w, h, FlicWriter::Format::Flc, 10);
    writer.AddFrame(pic.data(), w, pal.data());
    const std::vector<uint8_t> file = writer.Finish();
    CFlic flic;
    ASSERT_TRUE(flic.OpenMemory(file.data(), file.size(), true));
    surf.Fill(0x1234);
    flic.Update(2, 1, PIX_MIRROR_X);
    const CPal& p = flic.Palette();
    EXPECT_TRUE(p.Entry(7).flags & PAL_TRANSPARENT);
    // Mirrored within the same rectangle: (2..4, 1..2).
    EXPECT_EQ(surf.At(4, 1), 0x1234);  // key colour, left out
    EXPECT_EQ(surf.At(3, 1), p.Pixel(1));
    EXPECT_EQ(surf.At(2, 1), p.Pixel(2));
    EXPECT_EQ(surf.At(4, 2), p.Pixel(3));
    EXPECT_EQ(surf.At(3, 2), 0x1234);
    EXPECT_EQ(surf.At(2, 2), p.Pixel(4));
    EXPECT_EQ(surf.At(5, 1), 0x1234);
}

TEST_F(FlicTest, RemapRecoloursTheKeyHue)
{
    std::vector<uint8_t> pal(768, 0);
    pal[3 * 3] = 255;  // entry 3: magenta
    pal[3 * 3 + 2] = 255;
    pal[4 * 3 + 1] = 200;  // entry 4: green, left alone
    const std::vector<uint8_t> file = HandFlic(FLIC_MAGIC_FLC, 2, 2, 10,
                                               {{{FLIC_COLOR_256, [&] {
                                                     std::vector<uint8_t> b = {1, 0, 0, 0};
                                                     b.insert(b.end(), pal.begin(), pal.end());
                                                     return b;
                                                 }()}}});
    CFlic flic;
    ASSERT_TRUE(flic.OpenMemory(file.data(), file.size(), false));
    flic.SetRemap(0x0000FF /* red */, 0xFF00FF /* magenta */);
    std::vector<uint8_t> buffer(4);
    ASSERT_EQ(flic.NextFrame(buffer.data(), 2), 1);
    EXPECT_EQ(flic.Palette().Entry(3).red, 255);
    EXPECT_EQ(flic.Palette().Entry(3).blue, 0);
    EXPECT_EQ(flic.Palette().Entry(4).green, 200);

    // The next file opened starts without that recolouring, from memory
    // or from disk.
    TempDir dir;
    dir.WriteFile("magenta.flc", file);
    for (bool fromDisk : {false, true}) {
        flic.SetRemap(0x0000FF, 0xFF00FF);
        ASSERT_TRUE(fromDisk ? flic.Open(dir.Join("magenta.flc"), false, false)
                             : flic.OpenMemory(file.data(), file.size(), false));
        ASSERT_EQ(flic.NextFrame(buffer.data(), 2), 1);
        EXPECT_EQ(flic.Palette().Entry(3).blue, 255) << "from disk " << fromDisk;
    }
}

// Damaged files: nothing is written outside the frame buffer (the
// sanitizer watches), and what the chunk coded up to the damage stays.
TEST_F(FlicTest, DamagedChunksStopAtTheDamage)
{
    const int w = 6, h = 3;
    struct Case {
        const char* what;
        std::vector<RawChunk> chunks;
        Picture expected;  // from a buffer of 0xEE
    };
    auto fill = [&](uint8_t v) { return Picture(size_t(w) * h, v); };
    Picture brunCut = fill(0xEE);
    std::fill(brunCut.begin(), brunCut.begin() + 6, 9);  // the run of 20 is cut at the line's end
    std::fill(brunCut.begin() + 6, brunCut.begin() + 12, 8);
    Picture fliDelta = fill(0xEE);
    fliDelta[6 + 4] = 1;
    fliDelta[6 + 5] = 2;
    Picture flcDelta = fill(0xEE);
    flcDelta[5] = 0x33;  // last-pixel word
    const Case cases[] = {
        {"byte run crossing the line", {{FLIC_BYTE_RUN, {1, 20, 9, 1, 6, 8}}}, brunCut},
        {"FLI delta copy past the line", {{FLIC_DELTA_FLI, {1, 0, 2, 0, 1, 4, 2, 1, 2, 1, 4, 3, 7, 7, 7}}}, fliDelta},
        {"FLI delta first line past the bottom", {{FLIC_DELTA_FLI, {9, 0, 1, 0, 1, 0, 1, 5}}}, fill(0xEE)},
        {"FLI delta repeat past the line", {{FLIC_DELTA_FLI, {0, 0, 1, 0, 1, 3, 0xFB, 5}}}, fill(0xEE)},
        {"FLC delta pairs past the line", {{FLIC_DELTA_FLC, {1, 0, 0x33, 0x80, 1, 0, 2, 0, 4, 1, 2, 3, 4}}}, flcDelta},
        {"FLC delta line skip past the bottom", {{FLIC_DELTA_FLC, {2, 0, 0xF0, 0xFF, 1, 0, 0, 1, 1, 2}}}, fill(0xEE)},
        {"FLC delta packets beyond the data", {{FLIC_DELTA_FLC, {1, 0, 0xFF, 0x3F, 0, 1}}}, fill(0xEE)},
        {"copy shorter than the picture", {{FLIC_COPY, {1, 2, 3}}}, [&] {
             Picture p = fill(0xEE);
             p[0] = 1, p[1] = 2, p[2] = 3;
             return p;
         }()},
        {"black", {{FLIC_BLACK, {}}}, fill(0)},
        {"unknown chunk", {{99, {1, 2, 3}}}, fill(0xEE)},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = HandFlic(FLIC_MAGIC_FLC, w, h, 10, {c.chunks});
        CFlic flic;
        ASSERT_TRUE(flic.OpenMemory(file.data(), file.size(), false)) << c.what;
        Picture buffer = fill(0xEE);
        EXPECT_EQ(flic.NextFrame(buffer.data(), w), 1) << c.what;
        EXPECT_EQ(buffer, c.expected) << c.what;
    }
}

TEST_F(FlicTest, MalformedFilesAreRefusedOrStopped)
{
    const std::vector<uint8_t> good = HandFlic(FLIC_MAGIC_FLC, 4, 4, 10, {{{FLIC_BLACK, {}}}});
    struct HeaderCase {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const HeaderCase refused[] = {
        {"bad magic", 4, {0x34, 0x12}},
        {"no frames", 6, {0, 0}},
        {"zero width", 8, {0, 0}},
        {"zero height", 10, {0, 0}},
        {"too wide", 8, {0xFF, 0xFF}},
        {"first frame past the end", 80, {0, 0, 1, 0}},
        {"first frame inside the header", 80, {20, 0, 0, 0}},
    };
    for (const HeaderCase& c : refused) {
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        CFlic flic;
        EXPECT_FALSE(flic.OpenMemory(bad.data(), bad.size(), false)) << c.what;
        EXPECT_EQ(flic.Update(0, 0, FLIC_LOOP), 0) << c.what;
    }
    CFlic flic;
    EXPECT_FALSE(flic.OpenMemory(good.data(), 100, false));  // shorter than the header
    EXPECT_FALSE(flic.Open("/nonexistent/file.flc", true, false));

    // Frame sizes that lie: the frame cannot be decoded.
    for (uint32_t size : {0u, 15u, 4000u}) {
        std::vector<uint8_t> bad = good;
        Set32(bad, 128, size);
        ASSERT_TRUE(flic.OpenMemory(bad.data(), bad.size(), false));
        std::vector<uint8_t> buffer(16);
        EXPECT_EQ(flic.NextFrame(buffer.data(), 4), 0) << size;
        EXPECT_EQ(flic.NextFrame(buffer.data(), 3), 0);  // pitch below width
    }
    // Frame and chunk sizes that run past their data make the frame fail,
    // preloaded and streamed, whatever else the frame holds.
    TempDir dir;
    struct SizeCase {
        const char* what;
        size_t at;       // offset of the size field in the file
        uint32_t size;
    };
    const SizeCase lies[] = {
        {"frame of 4 GB", 128, 0xFFFFFFFFu},
        {"chunk of 4 GB", 128 + 16, 0xFFFFFFFFu},
        {"chunk past its frame", 128 + 16, 9999},
        {"chunk shorter than its header", 128 + 16, 5},
    };
    for (const SizeCase& c : lies) {
        std::vector<uint8_t> bad =
            HandFlic(FLIC_MAGIC_FLC, 4, 4, 10, {{{FLIC_BLACK, {}}, {FLIC_COPY, std::vector<uint8_t>(16, 3)}}});
        Set32(bad, c.at, c.size);
        dir.WriteFile("lies.flc", bad);
        for (bool preload : {true, false}) {
            ASSERT_TRUE(flic.Open(dir.Join("lies.flc"), preload, false)) << c.what;
            std::vector<uint8_t> buffer(16, 0xEE);
            EXPECT_EQ(flic.NextFrame(buffer.data(), 4), 0) << c.what << " preload " << preload;
        }
    }
    std::vector<uint8_t> buffer(16, 0xEE);
    std::vector<uint8_t> bad;

    // Colour packets past entry 255 are dropped.
    std::vector<uint8_t> colours = {2, 0, 250, 10};
    for (int i = 0; i < 10; ++i)
        colours.insert(colours.end(), {uint8_t(i * 20), 1, 2});
    colours.insert(colours.end(), {0, 1, 9, 9, 9});
    bad = HandFlic(FLIC_MAGIC_FLC, 4, 4, 10, {{{FLIC_COLOR_256, colours}}});
    ASSERT_TRUE(flic.OpenMemory(bad.data(), bad.size(), false));
    EXPECT_EQ(flic.NextFrame(buffer.data(), 4), 1);
    EXPECT_EQ(flic.Palette().Entry(255).red, 100);
    EXPECT_EQ(flic.Palette().Entry(0).red, 0);
}

// ---------------------------------------------------------------------------

TEST_F(FlicTest, SerializeKeepsAPreloadedPlayer)
{
    const Sequence seq = EncodeEverything(FlicWriter::Format::Flc, 21, 7, 3);
    CFlic flic;
    ASSERT_TRUE(flic.OpenMemory(seq.file.data(), seq.file.size(), true));
    Picture buffer(21 * 7);
    ASSERT_EQ(flic.NextFrame(buffer.data(), 21), 1);
    ASSERT_EQ(flic.NextFrame(buffer.data(), 21), 1);
    flic.SetRemap(0x102030, 0x405060, 9);
    const std::vector<uint8_t> bytes = StoreBytes(flic);

    CFlic back;
    ASSERT_TRUE(LoadBytes(bytes, back));
    EXPECT_EQ(back.FrameCount(), flic.FrameCount());
    EXPECT_EQ(back.CurrentFrame(), 2);
    EXPECT_TRUE(back.TransparentKey());
    EXPECT_EQ(StoreBytes(back), bytes);
    // It carries on from the third frame (a delta on the picture so far:
    // the frame buffer itself is not stored).
    Picture next = buffer;
    ASSERT_EQ(back.NextFrame(next.data(), 21), 1);
    ASSERT_EQ(flic.NextFrame(buffer.data(), 21), 1);
    EXPECT_EQ(next, buffer);

    // Damaged records fail the archive and leave nothing to play.
    for (size_t cut : {size_t(10), bytes.size() - 5}) {
        CFlic damaged;
        EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), damaged)) << cut;
        EXPECT_EQ(damaged.Update(0, 0, FLIC_LOOP), 0);
    }
    std::vector<uint8_t> huge = bytes;
    huge[0] = 0xFF;  // frame count 255 with width 0
    huge[4] = 0;
    huge[5] = 0;
    CFlic damaged;
    EXPECT_FALSE(LoadBytes(huge, damaged));
}

}  // namespace
