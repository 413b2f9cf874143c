#include "engine/anim_pix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/archive.h"
#include "engine/flic_writer.h"
#include "engine/palette.h"
#include "engine/pix.h"
#include "platform/msgbox.h"
#include "sprite_test_util.h"
#include "support/headless.h"
#include "support/temp_dir.h"

using namespace sprite_test;

namespace {

class AnimPixTest : public SpriteFixture {};

// An animation laid out by hand with `count` empty frames: SelectFrame only
// looks at the layout and the number of frames.
void Layout(CAnimPix& anim, int flags, int directions, int stored, int perDirection, int delay, int count)
{
    anim.Empty();
    anim.SetLayout(flags, directions, stored, perDirection, delay);
    anim.Frames().resize(size_t(count));
}

struct SelectCase {
    const char* what;
    int flags;
    int directions;
    int stored;
    int perDirection;
    int delay;
    int count;  // frames in the array
    int angle;
    uint32_t time;
    int speed;
    int index;      // expected frame index
    int drawFlags;  // expected draw flags (started from 0x5: a blend mode that must stay)
};

constexpr int L = ANIM_LOOP, O = ANIM_ONCE, P = ANIM_PINGPONG, R = ANIM_REST_FRAME;
constexpr int MX = ANIM_MIRROR_X, MY = ANIM_MIRROR_Y;
constexpr int F = 0x5;  // blend mode bits of the caller

const SelectCase kSelectCases[] = {
    // Frame within the direction (no directions: the index is the frame).
    {"time 0 shows frame 0", L | R, 0, 0, 8, 100, 8, 0, 0, 100, 0, F},
    {"loop", L, 0, 0, 8, 100, 8, 0, 250, 100, 2, F},
    {"loop wraps", L, 0, 0, 8, 100, 8, 0, 1050, 100, 2, F},
    {"loop at double speed", L, 0, 0, 8, 100, 8, 0, 250, 200, 5, F},
    {"loop with rest frame starts at 1", L | R, 0, 0, 8, 100, 8, 0, 50, 100, 1, F},
    {"loop with rest frame reaches 7", L | R, 0, 0, 8, 100, 8, 0, 600, 100, 7, F},
    {"loop with rest frame skips 0", L | R, 0, 0, 8, 100, 8, 0, 700, 100, 1, F},
    {"loop of one frame with rest flag", L | R, 0, 0, 1, 100, 1, 0, 700, 100, 0, F},
    {"once before its end", O, 0, 0, 8, 100, 8, 0, 500, 100, 5, F},
    {"once holds the last frame", O, 0, 0, 8, 100, 8, 0, 800, 100, 7, F},
    {"once holds long after", O, 0, 0, 8, 100, 8, 0, 1000000, 100, 7, F},
    {"once with rest frame ends on it", O | R, 0, 0, 8, 100, 8, 0, 900, 100, 0, F},
    {"ping-pong forward", P, 0, 0, 4, 100, 4, 0, 300, 100, 3, F},
    {"ping-pong back", P, 0, 0, 4, 100, 4, 0, 500, 100, 1, F},
    {"ping-pong turn", P, 0, 0, 4, 100, 4, 0, 700, 100, 0, F},
    {"ping-pong rest forward", P | R, 0, 0, 4, 100, 4, 0, 200, 100, 3, F},
    {"ping-pong rest turns before the next direction", P | R, 0, 0, 4, 100, 4, 0, 300, 100, 2, F},
    {"ping-pong rest back", P | R, 0, 0, 4, 100, 4, 0, 400, 100, 1, F},
    {"ping-pong rest of two frames", P | R, 0, 0, 2, 100, 2, 0, 900, 100, 1, F},
    {"ping-pong rest of one frame", P | R, 0, 0, 1, 100, 1, 0, 900, 100, 0, F},
    {"no cycle flag holds the direction's last frame", 0, 8, 8, 4, 100, 32, 0, 900, 100, 2 * 4 + 3, F},
    {"speed 0", L | R, 0, 0, 8, 100, 8, 0, 900, 0, 1, F},
    {"negative speed", L, 0, 0, 8, 100, 8, 0, 900, -100, 0, F},

    // Directions mirrored left-right: 16 around the circle, 9 stored.
    {"angle 0 is direction 4", MX, 16, 9, 1, 100, 9, 0, 0, 100, 4, F},
    {"angle 64 is direction 8", MX, 16, 9, 1, 100, 9, 64, 0, 100, 8, F},
    {"angle 128 mirrors direction 4", MX, 16, 9, 1, 100, 9, 128, 0, 100, 4, F | PIX_MIRROR_X},
    {"angle 160 mirrors direction 2", MX, 16, 9, 1, 100, 9, 160, 0, 100, 2, F | PIX_MIRROR_X},
    {"direction 16 is direction 0 unmirrored", MX, 16, 9, 1, 100, 9, 188, 0, 100, 0, F},
    {"angle 192 is direction 0", MX, 16, 9, 1, 100, 9, 192, 0, 100, 0, F},
    {"angles wrap at 256", MX, 16, 9, 1, 100, 9, 256 + 64, 0, 100, 8, F},
    {"frame and direction combine", MX | L, 16, 9, 3, 100, 27, 128, 200, 100, 4 * 3 + 2, F | PIX_MIRROR_X},
    {"both mirror flags use the left-right rule", MX | MY, 16, 9, 1, 100, 9, 128, 0, 100, 4, F | PIX_MIRROR_X},

    // Mirrored top-bottom: 16 around, 9 stored, counted from angle 0.
    {"top-bottom angle 0", MY, 16, 9, 1, 100, 9, 0, 0, 100, 0, F},
    {"top-bottom angle 128 is the last stored", MY, 16, 9, 1, 100, 9, 128, 0, 100, 8, F},
    {"top-bottom angle 160 mirrors direction 6", MY, 16, 9, 1, 100, 9, 160, 0, 100, 6, F | PIX_MIRROR_Y},
    {"top-bottom direction 16 is direction 0", MY, 16, 9, 1, 100, 9, 252, 0, 100, 0, F},

    // Every direction stored.
    {"angle 0 is direction 2 of 8", L, 8, 8, 2, 100, 16, 0, 100, 100, 2 * 2 + 1, F},
    {"direction 8 is direction 0", 0, 8, 8, 1, 100, 8, 188, 0, 100, 0, F},

    // Indexes outside the array.
    {"past the array gives the last frame", 0, 8, 8, 4, 100, 10, 64, 0, 100, 9, F},
    {"directions from bad data give frame 0", MX, 16, 2, 1, 100, 2, 128, 0, 100, 0, F | PIX_MIRROR_X},

    // Mended: a delay of 0 counts as 1 ms; time x speed does not wrap.
    {"delay 0", L, 0, 0, 8, 0, 8, 0, 5, 100, 5, F},
    {"time x speed beyond 32 bits", L, 0, 0, 7, 100, 7, 0, 4000000000u, 100, 40000000 % 7, F},
    {"fast speed beyond 32 bits", L, 0, 0, 7, 1, 7, 0, 50000000u, 1000, 500000000 % 7, F},
};

TEST_F(AnimPixTest, SelectFrameCases)
{
    for (const SelectCase& c : kSelectCases) {
        CAnimPix anim;
        Layout(anim, c.flags, c.directions, c.stored, c.perDirection, c.delay, c.count);
        int flags = F;
        EXPECT_EQ(anim.SelectFrame(&flags, c.angle, c.time, c.speed), c.index) << c.what;
        EXPECT_EQ(flags, c.drawFlags) << c.what;
        // GetFrame is the frame at that index.
        EXPECT_EQ(anim.GetFrame(nullptr, c.angle, c.time, c.speed), &anim.Frames()[size_t(c.index)]) << c.what;
    }
}

TEST_F(AnimPixTest, CyclesStayInsideTheirDirection)
{
    // For every cycle kind and every facing, every time picks a frame of
    // that facing's direction; rest frames are only shown when allowed.
    const int n = 6, stored = 5, directions = 8;
    for (int cycle : {L, L | R, P, P | R, O, O | R}) {
        CAnimPix anim;
        Layout(anim, cycle | MX, directions, stored, n, 40, stored * n);
        for (int angle = 0; angle < 256; angle += 7) {
            int flags = 0;
            const int direction = anim.SelectFrame(&flags, angle, 0, 100) / n;
            bool reachedLast = false;
            for (uint32_t time = 1; time < 40u * 5 * n; time += 13) {
                flags = 0;
                const int index = anim.SelectFrame(&flags, angle, time, 100);
                ASSERT_EQ(index / n, direction) << "cycle " << cycle << " angle " << angle << " time " << time;
                const int frame = index % n;
                reachedLast |= frame == n - 1;
                if ((cycle & R) && !(cycle & O)) {
                    ASSERT_NE(frame, 0) << "cycle " << cycle << " time " << time;
                }
            }
            EXPECT_TRUE(reachedLast) << "cycle " << cycle;
        }
    }
}

TEST_F(AnimPixTest, EmptyAnimationsAndFrameLookup)
{
    CAnimPix anim;
    int flags = 0;
    EXPECT_EQ(anim.SelectFrame(&flags, 100, 5000, 100), 0);
    EXPECT_EQ(anim.GetFrame(&flags, 100, 5000, 100), nullptr);
    EXPECT_EQ(anim.GetFrameAt(3, 1), nullptr);
    Layout(anim, MX | L, 16, 9, 4, 0, 0);  // a layout but no frames
    EXPECT_EQ(anim.SelectFrame(&flags, 100, 5000, 100), 0);
    EXPECT_EQ(anim.GetFrame(&flags, 100, 5000, 100), nullptr);
    anim.OffsetHotSpots(1, 1);

    Layout(anim, 0, 4, 4, 3, 100, 12);
    EXPECT_EQ(anim.GetFrameAt(2, 1), &anim.Frames()[5]);
    EXPECT_EQ(anim.GetFrameAt(99, 3), &anim.Frames()[11]);  // past the end: the last frame
    EXPECT_EQ(anim.GetFrameAt(-5, 0), &anim.Frames()[0]);
    EXPECT_EQ(anim.GetFrameAt(0x7FFFFFFF, 0x7FFFFFFF), &anim.Frames()[11]);
    anim.OffsetHotSpots(3, -2);
    EXPECT_EQ(anim.Frames()[7].m_hotX, 3);
    EXPECT_EQ(anim.Frames()[7].m_hotY, -2);
}

// ---------------------------------------------------------------------------
// Animations loaded from a FLIC whose every frame shows its own direction
// and number: a 3 x 2 block of index 1 + direction x frames + frame, at
// (2 + frame, 1 + direction), on a background of index 0.

constexpr int kW = 16, kH = 12;

std::vector<uint8_t> CodedFrame(int direction, int frame, int perDirection)
{
    std::vector<uint8_t> px(size_t(kW) * kH, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            px[size_t(1 + direction + y) * kW + size_t(2 + frame + x)] = uint8_t(1 + direction * perDirection + frame);
    return px;
}

std::string WriteCodedFlic(const TempDir& dir, const char* name, int stored, int perDirection, int delay,
                           FlicWriter::Format format = FlicWriter::Format::Flc)
{
    uint8_t pal[768];
    CPal unused;
    FillPalette(unused, pal);
    FlicWriter writer(kW, kH, format, delay);
    for (int d = 0; d < stored; ++d)
        for (int f = 0; f < perDirection; ++f) {
            const std::vector<uint8_t> px = CodedFrame(d, f, perDirection);
            writer.AddFrame(px.data(), kW, d == 0 && f == 0 ? pal : nullptr);
        }
    EXPECT_TRUE(writer.WriteFile(dir.Join(name)));
    return dir.Join(name);
}

// The direction and frame a picture shows, read from its pixels.
struct Shown {
    int direction = -1;
    int frame = -1;
};
Shown Read(const CPix& pix, int perDirection)
{
    std::vector<uint8_t> px;
    pix.Decode(px, 0);
    if (pix.Width() != 3 || pix.Height() != 2 || px.empty() || px[0] == 0)
        return {};
    return {(px[0] - 1) / perDirection, (px[0] - 1) % perDirection};
}

// The facing of an angle, in 1/256 turns from direction 0.
int Facing(int angle) { return (angle + 64) & 255; }
int CircularDistance(int a, int b)
{
    const int d = std::abs(a - b) & 255;
    return std::min(d, 256 - d);
}

TEST_F(AnimPixTest, LoadedFramesFollowAngleAndTime)
{
    TempDir dir;
    const int stored = 5, n = 4, delay = 50;  // 8 directions around, mirrored left-right
    const std::string path = WriteCodedFlic(dir, "walk.flc", stored, n, delay);
    CAnimPix anim;
    ASSERT_TRUE(anim.LoadFlc(path, stored, n, MX | L, true, true));
    EXPECT_EQ(anim.Directions(), 8);
    EXPECT_EQ(anim.StoredDirections(), stored);
    EXPECT_EQ(anim.FramesPerDirection(), n);
    EXPECT_EQ(anim.FrameCount(), stored * n);
    EXPECT_EQ(anim.FrameDelay(), delay);
    ASSERT_NE(anim.Palette(), nullptr);
    EXPECT_TRUE(anim.Flags() & ANIM_OWNS_PALETTE);
    EXPECT_TRUE(anim.Palette()->Entry(0).flags & PAL_TRANSPARENT);

    const int step = 256 / anim.Directions();
    for (int angle = 0; angle < 256; ++angle) {
        for (int speed : {100, 50, 300}) {
            for (uint32_t time : {0u, 1u, 49u, 120u, 260u, 1234567u}) {
                int flags = 0;
                const CPix* pix = anim.GetFrame(&flags, angle, time, speed);
                ASSERT_NE(pix, nullptr);
                const Shown s = Read(*pix, n);
                ASSERT_GE(s.direction, 0) << "angle " << angle;
                // The stored art, mirrored when flagged, faces the angle
                // to within half a direction.
                const bool mirrored = (flags & PIX_MIRROR_X) != 0;
                const int facing = mirrored ? (256 - s.direction * step) & 255 : s.direction * step;
                EXPECT_LE(CircularDistance(facing, Facing(angle)), step / 2) << "angle " << angle;
                // Directions on the axis of symmetry are never mirrored.
                if (s.direction == 0 || s.direction == stored - 1) {
                    EXPECT_FALSE(mirrored) << "angle " << angle;
                }
                EXPECT_EQ(flags & ~PIX_MIRROR_X, 0);
                const uint64_t t = uint64_t(time) * uint64_t(speed) / (delay * 100u);
                EXPECT_EQ(s.frame, int(t % n)) << "angle " << angle << " time " << time << " speed " << speed;
                // Cropped to the block, the hot spot is the FLIC frame's
                // centre.
                EXPECT_EQ(pix->m_hotX, kW / 2 - (2 + s.frame));
                EXPECT_EQ(pix->m_hotY, kH / 2 - (1 + s.direction));
            }
        }
    }
}

TEST_F(AnimPixTest, LoadedPingPongWithRestFrameKeepsItsDirection)
{
    TempDir dir;
    const int stored = 3, n = 5;
    const std::string path = WriteCodedFlic(dir, "idle.fli", stored, n, 100, FlicWriter::Format::Fli);
    CAnimPix anim;
    // The frames per direction come from the file's frame count.
    ASSERT_TRUE(anim.LoadFlc(path, stored, 0, MY | P | R, true, false));
    EXPECT_EQ(anim.Directions(), 4);
    EXPECT_EQ(anim.FramesPerDirection(), n);
    ASSERT_EQ(anim.FrameCount(), stored * n);
    std::vector<int> seen;
    for (uint32_t time = 1; time < 100u * 10; time += 100) {
        int flags = 0;
        const Shown s = Read(*anim.GetFrame(&flags, 64, time, 100), n);
        EXPECT_EQ(s.direction, 1) << time;
        seen.push_back(s.frame);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 3, 2, 1, 1, 2, 3}));
    // Without the centre flag the hot spot is the FLIC frame's corner.
    EXPECT_EQ(anim.GetFrameAt(2, 1)->m_hotX, -(2 + 2));
    EXPECT_EQ(anim.GetFrameAt(2, 1)->m_hotY, -(1 + 1));
}

TEST_F(AnimPixTest, LoadLayoutsAndFailures)
{
    TempDir dir;
    const std::string path = WriteCodedFlic(dir, "anim.flc", 2, 3, 20);
    struct Case {
        int stored, perDirection, flags;
        int directions, framesPerDirection, frameCount;
    };
    const Case cases[] = {
        {2, 3, MX, 2, 3, 6},
        {2, 3, MX | MY, 4, 3, 6},
        {2, 3, MY, 2, 3, 6},
        {0, 0, L, 0, 6, 6},         // not directional: all the file's frames
        {3, 0, L, 3, 2, 6},         // frames shared among the directions
        {2, 5, L, 2, 5, 10},        // more than the file holds: the rest stay empty
    };
    for (const Case& c : cases) {
        CAnimPix anim;
        ASSERT_TRUE(anim.LoadFlc(path, c.stored, c.perDirection, c.flags, false, false));
        EXPECT_EQ(anim.Directions(), c.directions) << c.flags;
        EXPECT_EQ(anim.FramesPerDirection(), c.framesPerDirection) << c.stored;
        EXPECT_EQ(anim.FrameCount(), c.frameCount);
        // Without the key flag nothing is transparent: whole frames.
        EXPECT_EQ(anim.Frames()[0].Width(), kW);
    }
    CAnimPix anim;
    ASSERT_TRUE(anim.LoadFlc(path, 2, 5, L, true, false));
    EXPECT_FALSE(anim.Frames()[5].IsEmpty());
    EXPECT_TRUE(anim.Frames()[6].IsEmpty());
    // Loading again replaces the frames and keeps a working palette.
    ASSERT_TRUE(anim.LoadFlc(path, 1, 2, L, true, false));
    EXPECT_EQ(anim.FrameCount(), 2);
    EXPECT_NE(anim.ColourTable(), nullptr);

    EXPECT_FALSE(anim.LoadFlc(dir.Join("missing.flc"), 1, 1, 0, false, false));
    dir.WriteFile("text.flc", std::string(300, 'x'));
    EXPECT_FALSE(anim.LoadFlc(dir.Join("text.flc"), 1, 1, 0, false, false));
}

// Hostile files are refused, each with a message that names the file as the
// system writes its path and says why.
TEST_F(AnimPixTest, HostileFilesAreRefusedWithTheirNameAndReason)
{
    TempDir dir;
    auto put16 = [](std::vector<uint8_t>& v, size_t at, unsigned x) {
        v[at] = uint8_t(x);
        v[at + 1] = uint8_t(x >> 8);
    };
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + size_t(i)] = uint8_t(x >> (8 * i));
    };
    // Header of an FLC, then `frames` frame records of 16 bytes and no chunks.
    auto emptyFrames = [&](int claimed, int width, int height, int frames) {
        std::vector<uint8_t> f(128 + size_t(frames) * 16, 0);
        put32(f, 0, uint32_t(f.size()));
        put16(f, 4, 0xAF12);
        put16(f, 6, unsigned(claimed));
        put16(f, 8, unsigned(width));
        put16(f, 10, unsigned(height));
        put32(f, 16, 50);
        put32(f, 80, 128);
        for (int i = 0; i < frames; ++i) {
            put32(f, 128 + size_t(i) * 16, 16);
            put16(f, 128 + size_t(i) * 16 + 4, 0xF1FA);
        }
        return f;
    };
    // A 1 KB file claiming 65535 frames of 8192 x 2048 pixels.
    std::vector<uint8_t> huge = emptyFrames(65535, 8192, 2048, 56);
    // A frame whose one chunk claims 4 GB.
    std::vector<uint8_t> chunk4g = emptyFrames(1, 4, 4, 1);
    chunk4g.resize(chunk4g.size() + 6, 0);
    put32(chunk4g, 128, 22);
    put16(chunk4g, 128 + 6, 1);
    put32(chunk4g, 128 + 16, 0xFFFFFFFFu);
    put16(chunk4g, 128 + 20, 13);
    // Three frames claimed, one present.
    const std::vector<uint8_t> shortFile = emptyFrames(3, 4, 4, 1);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
        const char* reason;
    };
    // One full-size frame claimed by a file of a few hundred bytes.
    const std::vector<uint8_t> fullSize = emptyFrames(1, 8192, 2048, 1);
    const Case cases[] = {
        {"huge.flc", huge, "65535 frames of 8192 x 2048 pixels are more than a file of 1024 bytes can hold"},
        {"fullsize.flc", fullSize, "1 frame of 8192 x 2048 pixels is more than a file of 144 bytes can hold"},
        {"chunk4g.flc", chunk4g, "frame 1 of 1 is damaged"},
        {"short.flc", shortFile, "frame 2 of 3 is damaged or missing"},
    };
    for (const Case& c : cases) {
        dir.WriteFile(std::string("UI/") + c.name, c.bytes);
        plat::ClearMessageBoxLog();
        CAnimPix anim;
        // A game path with the game's separators and another case.
        EXPECT_FALSE(anim.LoadFlc(dir.path() + "\\ui\\" + c.name, 1, 0, L, true, false)) << c.name;
        EXPECT_EQ(anim.FrameCount(), 0) << c.name;
        ASSERT_EQ(plat::MessageBoxLog().size(), 1u) << c.name;
        const std::string& text = plat::MessageBoxLog()[0];
        EXPECT_EQ(text.rfind(dir.path() + "/UI/" + c.name + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

// ---------------------------------------------------------------------------
// Archiving.

TEST_F(AnimPixTest, SerializeRoundTrip)
{
    TempDir dir;
    const std::string path = WriteCodedFlic(dir, "anim.flc", 3, 2, 30);
    CAnimPix anim;
    ASSERT_TRUE(anim.LoadFlc(path, 3, 2, MX | L | R, true, true));
    const std::vector<uint8_t> bytes = StoreBytes(anim);

    CAnimPix back;
    ASSERT_TRUE(LoadBytes(bytes, back));
    EXPECT_EQ(back.Flags(), anim.Flags());  // the palette read with it is owned
    EXPECT_EQ(back.Directions(), anim.Directions());
    EXPECT_EQ(back.StoredDirections(), anim.StoredDirections());
    EXPECT_EQ(back.FramesPerDirection(), anim.FramesPerDirection());
    EXPECT_EQ(back.FrameDelay(), anim.FrameDelay());
    ASSERT_EQ(back.FrameCount(), anim.FrameCount());
    ASSERT_NE(back.Palette(), nullptr);
    EXPECT_NE(back.Palette(), anim.Palette());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(back.Palette()->Pixel(i), anim.Palette()->Pixel(i));
    for (int i = 0; i < anim.FrameCount(); ++i) {
        std::vector<uint8_t> a, b;
        anim.Frames()[size_t(i)].Decode(a, 0);
        back.Frames()[size_t(i)].Decode(b, 0);
        EXPECT_EQ(a, b) << i;
        EXPECT_EQ(back.Frames()[size_t(i)].m_hotX, anim.Frames()[size_t(i)].m_hotX);
    }
    EXPECT_EQ(StoreBytes(back), bytes);

    // An animation without a palette stores a null object.
    CAnimPix bare;
    Layout(bare, L, 0, 0, 2, 10, 2);
    CAnimPix bareBack;
    ASSERT_TRUE(LoadBytes(StoreBytes(bare), bareBack));
    EXPECT_EQ(bareBack.Palette(), nullptr);
    EXPECT_EQ(bareBack.FrameCount(), 2);

    // Another archive version loads nothing.
    g_archiveVersion = 2;
    CAnimPix other;
    LoadBytes(bytes, other);
    EXPECT_EQ(other.FrameCount(), 0);
}

TEST_F(AnimPixTest, SerializeRejectsDamagedRecords)
{
    TempDir dir;
    CAnimPix anim;
    ASSERT_TRUE(anim.LoadFlc(WriteCodedFlic(dir, "anim.flc", 2, 2, 30), 2, 2, L, true, false));
    const std::vector<uint8_t> bytes = StoreBytes(anim);
    auto withCount = [&](int32_t count) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < 4; ++i)
            b[16 + size_t(i)] = uint8_t(uint32_t(count) >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"cut in the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)},
        {"cut in the palette", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)},
        {"cut in the last frame", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)},
        {"negative frame count", withCount(-1)},
        {"frame count beyond the data", withCount(0x7FFFFFFF)},
        {"one frame more than stored", withCount(5)},
    };
    for (const Case& c : cases) {
        CAnimPix damaged;
        EXPECT_FALSE(LoadBytes(c.bytes, damaged)) << c.what;
        EXPECT_EQ(damaged.FrameCount(), 0) << c.what;
        EXPECT_EQ(damaged.Palette(), nullptr) << c.what;
        int flags = 0;
        EXPECT_EQ(damaged.GetFrame(&flags, 10, 100, 100), nullptr) << c.what;
    }
}

}  // namespace
