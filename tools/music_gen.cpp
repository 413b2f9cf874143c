/*
 * Composes looping music tracks from a table of styles and writes each as a WAV file. Compose
 * works bar by bar, rendering pad, bass, drums and lead as separate notes and adding them into one
 * loop buffer, where tails that pass the end wrap to the start. Random choices and noise come from
 * a single generator seeded by the style, so a track is repeatable, but adding, removing or
 * reordering draws changes what follows them.
 */
#include "tools/music_gen.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/synth.h"

namespace datagen {

namespace {

// The recipe for one track. The three drum patterns are indexed from 0 to 15, so each string needs
// 16 characters. `name` is both the key for ComposeTrack and the file's name.
struct Style {
    const char* name;
    double bpm;
    int root;                 // MIDI note of the key's root (bass octave)
    int scale[7];             // semitones of the mode
    int progression[8];       // scale degrees (0-based), one per bar, repeated
    Wave lead;
    Wave bass;
    const char* kick;         // 16 steps per bar: 'x' hit, '.' rest
    const char* snare;
    const char* hat;
    // Values up to 1.01 leave the lead undistorted.
    double drive;             // distortion of the lead
    double leadGain;
    double padGain;
    int density;              // 0..4: how busy the melody is
    uint32_t seed;
};

constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kDorian[7] = {0, 2, 3, 5, 7, 9, 10};
constexpr int kPhrygian[7] = {0, 1, 3, 5, 7, 8, 10};
constexpr int kMixolydian[7] = {0, 2, 4, 5, 7, 9, 10};

Style MakeStyle(const char* name, double bpm, int root, const int* scale, std::initializer_list<int> prog, Wave lead,
                Wave bass, const char* kick, const char* snare, const char* hat, double drive, double leadGain,
                double padGain, int density, uint32_t seed)
{
    Style s{};
    s.name = name;
    s.bpm = bpm;
    s.root = root;
    for (int i = 0; i < 7; ++i) s.scale[i] = scale[i];
    int i = 0;
    // At most eight degrees fit. A list of four is repeated by the next loop: 0, 3, 4, 0 becomes
    // 0, 3, 4, 0, 0, 3, 4, 0.
    for (int d : prog) s.progression[i++] = d;
    for (; i < 8; ++i) s.progression[i] = s.progression[i - 4 < 0 ? 0 : i - 4];
    s.lead = lead;
    s.bass = bass;
    s.kick = kick;
    s.snare = snare;
    s.hat = hat;
    s.drive = drive;
    s.leadGain = leadGain;
    s.padGain = padGain;
    s.density = density;
    s.seed = seed;
    return s;
}

const std::vector<Style>& Styles()
{
    static const std::vector<Style> styles = {
        MakeStyle("General", 112, 38, kDorian, {0, 5, 3, 4, 0, 5, 6, 4}, Wave::Square, Wave::Saw,
                  "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", 1.0, 0.22, 0.12, 2, 11),
        MakeStyle("Enforcer", 100, 36, kMinor, {0, 0, 5, 4, 0, 0, 3, 4}, Wave::Saw, Wave::Square,
                  "x...x...x...x...", "....x.......x..x", "..x...x...x...x.", 1.4, 0.18, 0.14, 1, 23),
        MakeStyle("Biker", 140, 40, kMixolydian, {0, 6, 3, 0, 0, 6, 4, 3}, Wave::Saw, Wave::Saw,
                  "x.x...x.x.x...x.", "....x.......x...", "xxxxxxxxxxxxxxxx", 3.0, 0.2, 0.08, 3, 37),
        MakeStyle("Death Cult", 84, 33, kPhrygian, {0, 1, 0, 6, 0, 1, 5, 4}, Wave::Triangle, Wave::Saw,
                  "x.........x.....", "........x.......", "....x.......x...", 1.0, 0.24, 0.2, 1, 41),
        MakeStyle("Cyborg", 128, 37, kMinor, {0, 3, 5, 4, 0, 3, 6, 4}, Wave::Square, Wave::Square,
                  "x...x...x...x...", "....x.......x...", ".x.x.x.x.x.x.x.x", 1.2, 0.2, 0.1, 4, 53),
        MakeStyle("Amazon", 118, 41, kDorian, {0, 3, 4, 3, 0, 6, 5, 4}, Wave::Triangle, Wave::Sine,
                  "x..x..x...x..x..", "....x..x....x...", "x.x.x.x.x.x.x.x.", 1.0, 0.26, 0.12, 3, 67),
        MakeStyle("Trailer Trash", 132, 43, kMajor, {0, 3, 4, 0, 0, 3, 4, 4}, Wave::Square, Wave::Triangle,
                  "x.......x.......", "....x.......x...", "x.xxx.xxx.xxx.xx", 1.6, 0.2, 0.06, 3, 79),
        MakeStyle("Ambient", 70, 38, kDorian, {0, 5, 3, 6, 0, 5, 2, 4}, Wave::Sine, Wave::Sine,
                  "................", "................", "................", 1.0, 0.22, 0.3, 0, 97),
        MakeStyle("victory", 108, 41, kMajor, {0, 3, 4, 0, 5, 3, 4, 4}, Wave::Square, Wave::Saw,
                  "x.......x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", 1.0, 0.26, 0.16, 2, 101),
        MakeStyle("defeat", 66, 36, kMinor, {0, 5, 3, 4, 0, 5, 6, 4}, Wave::Triangle, Wave::Saw,
                  "x...............", "........x.......", "................", 1.0, 0.24, 0.22, 1, 113),
    };
    return styles;
}

double MidiHz(int note)
{
    // Equal temperament around note 69 at 440 Hz; note 38 gives about 73.4 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A note of the mode: degree counted from the root, any octave.
int DegreeNote(const Style& st, int octaveBase, int degree)
{
    // Rounds the octave down for negative degrees too, so that `d` stays within 0 to 6. Degree -1
    // gives octave -1 and d = 6, the seventh step below the base; degree 9 gives octave 1 and d =
    // 2.
    int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int d = degree - oct * 7;
    return octaveBase + 12 * oct + st.scale[d];
}

// Adds `note` into the loop at `at`, wrapping the tail to the start so the
// track loops without a seam.
void MixWrapped(Signal& loop, const Signal& note, size_t at, double gain)
{
    // The loop must not be empty. With 1000 samples, a 100-sample note at 950 puts its last 50
    // samples at 0 to 49.
    const size_t n = loop.size();
    for (size_t i = 0; i < note.size(); ++i) loop[(at + i) % n] += note[i] * gain;
}

Signal Kick(Noise& n)
{
    Tone t;
    t.f0 = 130;
    t.f1 = 42;
    t.seconds = 0.3;
    t.attack = 0.001;
    t.decay = 0.25;
    t.sustain = 0.0;
    t.release = 0.04;
    return Render(t, n);
}

// High-passed noise dying away with time constant `tau`.
Signal NoiseBurst(Noise& n, double seconds, double highPassHz, double tau)
{
    Signal s = WhiteNoise(n, seconds);
    HighPass(s, highPassHz);
    DecayEnvelope(s, tau);
    return s;
}

// A noise burst for the rattle, with a short tone falling from 200 to 160 Hz mixed in at half
// strength for the drum's body.
Signal Snare(Noise& n)
{
    Signal s = NoiseBurst(n, 0.2, 1200, 0.05);
    Tone body;
    body.f0 = 200;
    body.f1 = 160;
    body.seconds = 0.12;
    body.attack = 0.001;
    body.decay = 0.1;
    body.sustain = 0;
    body.release = 0.01;
    s.Mix(Render(body, n), 0, 0.5);
    return s;
}

Signal Hat(Noise& n) { return NoiseBurst(n, 0.05, 6000, 0.012); }

Signal Instrument(Noise& n, Wave w, double hz, double seconds, double attack, double drive)
{
    Tone t;
    t.wave = w;
    t.f0 = t.f1 = hz;
    t.seconds = seconds;
    t.attack = attack;
    t.decay = seconds * 0.3;
    t.sustain = 0.6;
    t.release = std::min(0.08, seconds * 0.3);
    t.vibratoHz = 5.5;
    t.vibratoDepth = 0.003;
    t.duty = 0.35;
    Signal s = Render(t, n);
    if (drive > 1.01) Distort(s, drive);
    return s;
}

Signal Compose(const Style& st)
{
    // The unsigned product wraps, which spreads the small style seeds over the whole 32-bit range.
    Noise n(st.seed * 2654435761u);
    const double beat = 60.0 / st.bpm;
    const double barSec = 4 * beat;
    // Aims at 42 seconds in whole groups of eight bars, so the progression always ends where it
    // can start again. At 112 bpm a bar lasts 2.14 s: 20 bars round down to 16, or 34.3 s. At 70
    // bpm the 8 bars would last only 27.4 s, so they become 16, or 54.9 s.
    int bars = static_cast<int>(std::lround(42.0 / barSec));
    bars = std::max(8, (bars / 8) * 8);
    while (bars * barSec > 60.0) bars -= 8;
    while (bars * barSec < 30.0) bars += 8;
    const size_t barSamples = static_cast<size_t>(std::lround(barSec * kSampleRate));
    // Rounded down, so steps may run up to 15 samples early within a bar; the next bar starts
    // exactly again because barStart counts whole bars.
    const size_t step16 = barSamples / 16;
    Signal loop(barSamples * static_cast<size_t>(bars));

    // The drums are rendered once and reused for every hit.
    Signal kick = Kick(n), snare = Snare(n), hat = Hat(n);

    // A two-bar motif of eighth notes (scale degrees, or -100 for a rest),
    // varied in the second half of every eight bars.
    int motif[16];
    auto newMotif = [&] {
        for (int i = 0; i < 16; ++i) {
            int busy = n.Below(5);
            // The first step of each group of four is always a note; others sound when the draw is
            // below the density, so at density 2 a draw of 1 plays and 2 rests. A rest uses one
            // random draw and a note two.
            motif[i] = busy < st.density || i % 4 == 0 ? n.Below(8) - 1 : -100;
        }
    };
    newMotif();

    for (int bar = 0; bar < bars; ++bar) {
        const size_t barStart = barSamples * static_cast<size_t>(bar);
        const int degree = st.progression[bar % 8];
        // A 16-bar track has only sections 0 and 1. Section 2, with its new motif, begins at bar
        // 16 and needs a longer loop, such as the 24 bars at 140 bpm.
        const int section = (bar / 8) % 4;    // A A' B A

        // Pad: the chord's triad, held for the bar.
        for (int k = 0; k < 3; ++k) {
            // Stacks every second degree of the mode, so the chord's quality follows the scale.
            // With root 38 in Dorian, degree 5 takes degrees 5, 7 and 9: notes 71, 74 and 77.
            int note = DegreeNote(st, st.root + 24, degree + 2 * k);
            Signal pad = Instrument(n, Wave::Saw, MidiHz(note), barSec, barSec * 0.3, 1.0);
            LowPass(pad, 900);
            MixWrapped(loop, pad, barStart, st.padGain);
        }
        // Bass: root on the beats, the fifth on the off-beat of beat 3.
        for (int b = 0; b < 4; ++b) {
            if (st.kick[0] == '.' && b % 2) continue;    // sparse tracks keep a sparse bass
            // Four degrees up is the fifth; it falls on the bar's third beat, and tracks of
            // density 0 or 1 stay on the root.
            int note = DegreeNote(st, st.root, degree + (b == 2 && st.density > 1 ? 4 : 0));
            Signal bs = Instrument(n, st.bass, MidiHz(note), beat * 0.9, 0.005, 1.0);
            LowPass(bs, 600);
            MixWrapped(loop, bs, barStart + static_cast<size_t>(b) * 4 * step16, 0.35);
        }
        // Drums.
        for (int s = 0; s < 16; ++s) {
            size_t at = barStart + static_cast<size_t>(s) * step16;
            if (st.kick[s] == 'x') MixWrapped(loop, kick, at, 0.7);
            if (st.snare[s] == 'x') MixWrapped(loop, snare, at, 0.35);
            if (st.hat[s] == 'x') MixWrapped(loop, hat, at, 0.18);
        }
        // Lead melody.
        if (section == 2 && bar % 8 == 0) newMotif();
        for (int e = 0; e < 8; ++e) {
            // Even bars play the first half of the motif and odd bars the second. `m` is a copy,
            // so the raised ending below does not alter the motif.
            int m = motif[(bar % 2) * 8 + e];
            if (m == -100) continue;
            if (section == 1 && e == 7) m += 2;    // the answer phrase rises at its end
            // The motif is relative to the bar's chord, so the same figure moves along with the
            // progression.
            int note = DegreeNote(st, st.root + 36, degree + m);
            // The last eighth lasts 1.8 steps and rings over the bar line; the others stop just
            // short of the next step.
            double len = beat * 0.5 * (e == 7 ? 1.8 : 0.95);
            Signal lead = Instrument(n, st.lead, MidiHz(note), len, 0.01, st.drive);
            LowPass(lead, 4000);
            MixWrapped(loop, lead, barStart + static_cast<size_t>(e) * 2 * step16, st.leadGain);
        }
        // Ambient tracks get bell tones instead of a busy lead.
        if (st.density == 0 && bar % 2 == 0) {
            int note = DegreeNote(st, st.root + 48, degree + 2 * n.Below(4));
            // A bell outlasts its bar. Begun on the last beat of bar 14 in a 16-bar loop, it ends
            // a quarter bar past the end, and that part lands at the start.
            Signal bell = Instrument(n, Wave::Sine, MidiHz(note), barSec * 1.5, 0.005, 1.0);
            DecayEnvelope(bell, barSec * 0.4);
            MixWrapped(loop, bell, barStart + static_cast<size_t>(n.Below(4)) * 4 * step16, 0.25);
        }
    }
    // Needs the finished mix, wrapped tails included. The offset goes first so that the level is
    // set on the signal that is actually stored.
    RemoveLoopDc(loop);
    loop.Normalize(0.85);
    return loop;
}

}  // namespace

const std::vector<std::string>& MusicTrackNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Style& s : Styles()) v.push_back(s.name);
        return v;
    }();
    return names;
}

// Composes the track anew on each call. The name must match exactly, including case; an unknown
// one gives an empty vector.
std::vector<uint8_t> ComposeTrack(const std::string& name)
{
    for (const Style& s : Styles())
        if (name == s.name) return MakeWav(Compose(s));
    return {};
}

bool WriteMusic(const std::string& dataDir)
{
    const std::string dir = dataDir + "/Music";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const std::string& name : MusicTrackNames()) {
        std::vector<uint8_t> wav = ComposeTrack(name);
        const std::string path = dir + "/" + name + ".WAV";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        // Also catches a file that could not be opened, which is how a folder that could not be
        // created shows up. The first failure ends the run, and tracks already written stay.
        if (!out) {
            std::fprintf(stderr, "gvdatagen: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace datagen
