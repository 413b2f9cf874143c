// Levels of the shipped sound bank and music, measured on the generated files
// as a player hears them: nothing clips, nothing sits off centre, every sound
// is about as loud as others of its kind, and blasts fade out instead of
// stopping short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/datafile.h"
#include "engine/wave.h"
#include "support/data_files.h"
#include "tools/music_gen.h"

namespace {

namespace fs = std::filesystem;

std::vector<double> Samples(const std::vector<uint8_t>& wav)
{
    WaveInfo info;
    if (ParseWave(wav.data(), wav.size(), info) != WaveError::None) return {};
    if (info.format.bitsPerSample != 16 || info.format.channels != 1) return {};
    std::vector<double> s(info.dataSize / 2);
    const uint8_t* p = wav.data() + info.dataOffset;
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8))) / 32768.0;
    return s;
}

double Db(double v) { return 20.0 * std::log10(std::max(v, 1e-9)); }

double Rms(const std::vector<double>& s, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(count, 1)));
}

struct Levels {
    double peak = 0.0;       // largest magnitude, full scale 1
    double mean = 0.0;       // the offset from centre
    double loudest = 0.0;    // RMS of the loudest 50 ms, in dB of full scale
    double rms = 0.0;        // RMS of the whole, in dB
    size_t flat = 0;         // longest run of equal samples above half scale (a clipped top)
};

Levels Measure(const std::vector<double>& s)
{
    Levels l;
    double sum = 0.0;
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        l.peak = std::max(l.peak, std::fabs(s[i]));
        sum += s[i];
        run = i > 0 && std::fabs(s[i]) > 0.5 && s[i] == s[i - 1] ? run + 1 : 0;
        l.flat = std::max(l.flat, run);
    }
    l.mean = s.empty() ? 0.0 : sum / static_cast<double>(s.size());
    const size_t win = std::min<size_t>(s.size(), 1102);
    double best = 0.0;
    for (size_t at = 0; win > 0 && at + win <= s.size(); at += win / 4) best = std::max(best, Rms(s, at, win));
    l.loudest = Db(best);
    l.rms = Db(Rms(s, 0, s.size()));
    return l;
}

// How loud each kind of sound should be: the loudest 50 ms, in dB of full
// scale.  Fights are loudest, voices must carry over them, the interface
// stays below both.
struct Band {
    int first, last;
    const char* kind;
    double low, high;
};
const Band kBands[] = {
    {0, 19, "interface", -22, -13},
    {20, 69, "blasts and weapons", -14, -7},
    {70, 75, "energy weapons", -18, -10},
    {76, 108, "mechanisms and engines", -20, -11},
    {109, 120, "energy weapons", -18, -10},
    {121, 139, "alerts", -22, -13},
    {140, 265, "voices", -18, -10},
};

class GeneratedSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kDataDir + "/.generated")) GTEST_SKIP() << "the data set was not generated in this build";
    }
    static std::vector<double> BankSound(Datafile& bank, int id)
    {
        const DatafileEntry* e = bank.GetEntry(id);
        if (!e) return {};
        std::vector<uint8_t> bytes(e->unpackedSize);
        if (bank.GetData(e, bytes.data()) <= 0) return {};
        return Samples(bytes);
    }
};

TEST_F(GeneratedSound, EverySoundIsCleanAndLevelledByKind)
{
    Datafile bank;
    ASSERT_GE(bank.Open(kDataDir + "/MAIN.SND", "rb"), 1);
    for (int id = 0; id < 300; ++id) {
        const std::vector<double> s = BankSound(bank, id);
        ASSERT_FALSE(s.empty()) << id;
        const Levels l = Measure(s);
        SCOPED_TRACE("sound " + std::to_string(id) + ": peak " + std::to_string(l.peak) + ", mean " + std::to_string(l.mean) +
                     ", loudest " + std::to_string(l.loudest) + " dB");
        EXPECT_LE(l.peak, 0.95) << "too close to full scale";
        EXPECT_LT(l.flat, 3u) << "clipped";
        EXPECT_LE(std::fabs(l.mean), 0.004) << "off centre";
        const Band* band = nullptr;
        for (const Band& b : kBands)
            if (id >= b.first && id <= b.last) band = &b;
        if (!band) {
            EXPECT_EQ(l.peak, 0.0) << "unused ids are silent";
            continue;
        }
        EXPECT_GE(l.loudest, band->low) << band->kind;
        EXPECT_LE(l.loudest, band->high) << band->kind;
    }
    bank.CloseNoSort();
}

TEST_F(GeneratedSound, BlastsFadeToTheirEnd)
{
    // The crackle of debris dies away with the blast: in the sound's high
    // end (its first difference, which weighs crackle over rumble) no 50 ms
    // stretch is more than 15 dB below the one before it until the last tenth.
    Datafile bank;
    ASSERT_GE(bank.Open(kDataDir + "/MAIN.SND", "rb"), 1);
    for (int id : {20, 21, 22, 23, 27, 33, 35}) {
        const std::vector<double> sound = BankSound(bank, id);
        ASSERT_GT(sound.size(), 11025u) << id;
        std::vector<double> s(sound.size(), 0.0);
        for (size_t i = 1; i < s.size(); ++i) s[i] = sound[i] - sound[i - 1];
        const size_t win = 1102;
        double before = Rms(s, 0, win);
        for (size_t at = win; at + win <= s.size() * 9 / 10; at += win) {
            const double now = Rms(s, at, win);
            EXPECT_GT(Db(now), Db(before) - 15.0) << "sound " << id << " drops off at " << at * 1000 / 22050 << " ms";
            before = now;
        }
    }
    bank.CloseNoSort();
}

TEST_F(GeneratedSound, MusicLoopsAreCentredAndUnclipped)
{
    for (const std::string& name : datagen::MusicTrackNames()) {
        std::ifstream in(kDataDir + "/Music/" + name + ".WAV", std::ios::binary);
        const std::vector<uint8_t> wav{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::vector<double> s = Samples(wav);
        ASSERT_FALSE(s.empty()) << name;
        const Levels l = Measure(s);
        SCOPED_TRACE(name + ": peak " + std::to_string(l.peak) + ", mean " + std::to_string(l.mean) + ", rms " + std::to_string(l.rms) + " dB");
        EXPECT_LE(l.peak, 0.95);
        EXPECT_LT(l.flat, 3u);
        EXPECT_LE(std::fabs(l.mean), 0.002);
        EXPECT_GE(l.rms, -26.0);
        EXPECT_LE(l.rms, -12.0);
    }
}

}  // namespace
