// RIFF/WAVE parsing: the writer's files read back, other chunks are
// skipped, and damaged files give clear errors or safely cut sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/wave.h"
#include "support/le_bytes.h"

namespace {

using plat::WaveFormat;

// Builds one chunk: a four-character id, a 32-bit size, the body and any padding. The default for
// declared stands for the real body size; another value is written as given, so a test can make
// the header disagree with the bytes that follow.
std::vector<uint8_t> Chunk(const char* id, std::vector<uint8_t> body, uint32_t declared = UINT32_MAX)
{
    std::vector<uint8_t> out(id, id + 4);
    out.resize(8);
    Set32(out, 4, declared == UINT32_MAX ? static_cast<uint32_t>(body.size()) : declared);
    out.insert(out.end(), body.begin(), body.end());
    // RIFF chunks start on even offsets. The pad byte is not counted in the size field: a 3-byte
    // body declares 3 but takes up 12 bytes with its header.
    if (body.size() & 1)
        out.push_back(0);
    return out;
}

// Joins finished chunks behind the 12-byte RIFF header. riffSize is 64 bits wide so that -1 can
// mean "work it out" while 0xFFFFFFFF remains a value that can be written.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks, int64_t riffSize = -1)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    // The RIFF size leaves out its own 8-byte header but counts the WAVE tag, so a file without
    // chunks declares 4.
    Set32(out, 4, riffSize < 0 ? static_cast<uint32_t>(out.size() - 8) : static_cast<uint32_t>(riffSize));
    return out;
}

// The "fmt " body of a PCM format (16 bytes).
std::vector<uint8_t> FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, size_t cut = 16)
{
    // Borrows the body from the real writer. It starts at byte 20, after the 12-byte RIFF header
    // and the 8-byte chunk header. A cut of 14 drops the sample size, and a cut of 12 drops the
    // block size as well.
    const std::vector<uint8_t> wav = MakeWave(WaveFormat::Pcm(rate, channels, bits), nullptr, 0);
    return std::vector<uint8_t>(wav.begin() + 20, wav.begin() + 20 + cut);
}

TEST(Wave, WriterAndParserRoundTrip)
{
    const WaveFormat f = WaveFormat::Pcm(22050, 2, 16);
    std::vector<uint8_t> samples(4000);
    // Since 7 is odd, any 256 neighbouring bytes all differ, so data read from a slightly wrong
    // offset would fail the comparison below.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> wav = MakeWave(f, samples);
    // 44 is 12 for the RIFF header, 8 + 16 for the format chunk and 8 for the data chunk's header.
    ASSERT_EQ(wav.size(), 44u + 4000u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    WaveInfo info;
    ASSERT_EQ(ParseWave(wav.data(), wav.size(), info), WaveError::None);
    EXPECT_EQ(info.format.channels, 2);
    EXPECT_EQ(info.format.samplesPerSec, 22050u);
    EXPECT_EQ(info.format.bitsPerSample, 16);
    EXPECT_EQ(info.format.blockAlign, 4);
    EXPECT_EQ(info.dataOffset, 44u);
    EXPECT_EQ(info.dataSize, 4000u);
    EXPECT_EQ(info.BytesPerSecond(), 88200u);
    // The division comes before the last multiplication: 4000 x 100 / 88200 is 4 in whole numbers,
    // and 4 x 10 gives 40.
    EXPECT_EQ(info.DurationMs(), 40u);   // 45.3 ms, to 10 ms
    EXPECT_EQ(std::memcmp(wav.data() + info.dataOffset, samples.data(), samples.size()), 0);

    // A non-PCM format carries its extra bytes.
    WaveFormat adpcm = f;
    adpcm.formatTag = 2;
    adpcm.extra = {1, 2, 3};
    // The copied format still has a block size of 4, so one of the five bytes written here does
    // not make a whole frame.
    const std::vector<uint8_t> wav2 = MakeWave(adpcm, samples.data(), 5);
    ASSERT_EQ(ParseWave(wav2.data(), wav2.size(), info), WaveError::None);
    EXPECT_EQ(info.format.formatTag, 2);
    EXPECT_EQ(info.format.extra, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(info.format.IsPlayablePcm());
    EXPECT_EQ(info.dataSize, 4u);   // whole 4-byte frames
}

TEST(Wave, SkipsOtherChunksAndPadding)
{
    // A parser that ignored the pad byte would look for the next id one byte early and miss the
    // format chunk.
    const auto wav = Riff({Chunk("LIST", {1, 2, 3}),   // odd: padded
                           Chunk("fmt ", FmtBody(1, 11025, 8)),
                           Chunk("fact", {0, 0, 0, 0}),
                           Chunk("data", {10, 20, 30, 40, 50})});
    WaveInfo info;
    ASSERT_EQ(ParseWave(wav.data(), wav.size(), info), WaveError::None);
    EXPECT_EQ(info.format.samplesPerSec, 11025u);
    // An odd size stays as it is here, because a mono 8-bit frame is one byte.
    EXPECT_EQ(info.dataSize, 5u);
    EXPECT_EQ(wav[info.dataOffset], 10);

    // The 14-byte format has no sample size; it follows from the block.
    const auto short_fmt = Riff({Chunk("fmt ", FmtBody(2, 22050, 16, 14)), Chunk("data", {0, 0, 0, 0})});
    ASSERT_EQ(ParseWave(short_fmt.data(), short_fmt.size(), info), WaveError::None);
    // A block of 4 bytes over 2 channels leaves 2 bytes, or 16 bits, per sample.
    EXPECT_EQ(info.format.bitsPerSample, 16);
    EXPECT_TRUE(info.format.IsPlayablePcm());
}

TEST(Wave, UntrustedSizesAreCut)
{
    WaveInfo info;
    // A data chunk claiming more than the file holds is cut to what is there.
    const auto longData = Riff({Chunk("fmt ", FmtBody(1, 22050, 16)), Chunk("data", {1, 2, 3, 4, 5, 6}, 1000000)});
    ASSERT_EQ(ParseWave(longData.data(), longData.size(), info), WaveError::None);
    // The size from the header is kept beside the usable one, so a caller can still tell that the
    // data was cut.
    EXPECT_EQ(info.declaredDataSize, 1000000u);
    EXPECT_EQ(info.dataSize, 6u);
    // Also when the RIFF size claims the maximum.
    const auto hugeRiff = Riff({Chunk("fmt ", FmtBody(1, 22050, 16)), Chunk("data", {1, 2, 3, 4}, 0xFFFFFFFFu)},
                               0xFFFFFFFFu);
    ASSERT_EQ(ParseWave(hugeRiff.data(), hugeRiff.size(), info), WaveError::None);
    EXPECT_EQ(info.dataSize, 4u);
    // A RIFF size shorter than the file hides the chunks behind it.
    const auto shortRiff = Riff({Chunk("fmt ", FmtBody(1, 22050, 16)), Chunk("data", {1, 2})}, 4 + 24);
    // The declared 28 bytes cover the WAVE tag (4) and the format chunk (8 + 16). The data chunk
    // is in the buffer but lies beyond that end.
    EXPECT_EQ(ParseWave(shortRiff.data(), shortRiff.size(), info), WaveError::NoData);
    // A data size that is not whole frames is rounded down.
    const auto ragged = Riff({Chunk("fmt ", FmtBody(2, 22050, 16)), Chunk("data", {1, 2, 3, 4, 5, 6, 7})});
    ASSERT_EQ(ParseWave(ragged.data(), ragged.size(), info), WaveError::None);
    // Stereo 16-bit frames take 4 bytes, so 7 bytes hold one whole frame and the other 3 are left
    // out.
    EXPECT_EQ(info.dataSize, 4u);
}

TEST(Wave, MalformedInputs)
{
    const auto fmt = Chunk("fmt ", FmtBody(1, 22050, 16));
    const auto data = Chunk("data", {0, 0});
    // A format chunk that runs past the end is rejected, unlike a data chunk, which is cut. The
    // size 0xFFFFFFF0 checks the step to the next chunk: added to offset 20 in 32 bits, it would
    // wrap to 4 and send the parser backwards.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        WaveError expected;
    } cases[] = {
        {"empty", {}, WaveError::Truncated},
        {"header only", {'R', 'I', 'F', 'F', 4, 0, 0}, WaveError::Truncated},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, WaveError::NotRiff},
        {"not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, WaveError::NotRiff},
        {"no chunks", Riff({}), WaveError::NoFormat},
        {"no fmt", Riff({data}), WaveError::NoFormat},
        {"no data", Riff({fmt}), WaveError::NoData},
        {"fmt of 12 bytes", Riff({Chunk("fmt ", FmtBody(1, 22050, 16, 12)), data}), WaveError::NoFormat},
        {"fmt past the end", Riff({Chunk("fmt ", FmtBody(1, 22050, 16), 400)}), WaveError::NoFormat},
        {"zero channels", Riff({Chunk("fmt ", FmtBody(0, 22050, 16)), data}), WaveError::BadFormat},
        {"zero rate", Riff({Chunk("fmt ", FmtBody(1, 0, 16)), data}), WaveError::BadFormat},
        {"skipped chunk past the end", Riff({Chunk("LIST", {1, 2}, 0xFFFFFFF0u), fmt, data}), WaveError::NoFormat},
        {"truncated chunk header", Riff({fmt, {'d', 'a', 't'}}), WaveError::NoData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveInfo info;
        // For the empty case data() may be null, so the length has to be checked before a byte is
        // read.
        EXPECT_EQ(ParseWave(c.bytes.data(), c.bytes.size(), info), c.expected);
        EXPECT_NE(std::string(WaveErrorText(c.expected)), "");
    }
}

TEST(Wave, DurationOfLongTracksDoesNotOverflow)
{
    WaveInfo info;
    info.format = WaveFormat::Pcm(22050, 2, 16);   // 88200 bytes per second
    info.dataSize = 0xF0000000u;                    // data size x 100 needs more than 32 bits
    // The 64-bit suffix makes the expected value itself immune to the overflow under test; it
    // comes to 45652280 ms, more than twelve hours.
    EXPECT_EQ(info.DurationMs(), (0xF0000000ull * 100 / 88200) * 10);
    info.dataSize = 88200u * 3;
    EXPECT_EQ(info.DurationMs(), 3000u);
    info.format.samplesPerSec = 0;
    EXPECT_EQ(info.DurationMs(), 0u);   // no division by zero
}

}  // namespace
