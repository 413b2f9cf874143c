// Small deterministic synthesiser for the default sounds and music.
//
// Everything is computed in double precision from integer seeds with our own
// noise generator, so the same build writes the same samples on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

constexpr int kSampleRate = 22050;

// A mono buffer of samples in -1..1 before conversion to 16 bits.
struct Signal {
    std::vector<double> s;

    explicit Signal(size_t n = 0) : s(n, 0.0) {}
    size_t size() const { return s.size(); }
    double& operator[](size_t i) { return s[i]; }
    double operator[](size_t i) const { return s[i]; }

    static Signal Seconds(double seconds) { return Signal(static_cast<size_t>(seconds * kSampleRate)); }
    double Duration() const { return static_cast<double>(s.size()) / kSampleRate; }

    // Adds `other` scaled by gain starting at sample `at` (grows as needed).
    void Mix(const Signal& other, size_t at = 0, double gain = 1.0);
    void Scale(double gain);
    // Scales so that the largest magnitude becomes `peak`.
    void Normalize(double peak = 0.9);
    // Short linear fades at both ends, so a sound never starts or ends with a click.
    void Declick(double seconds = 0.004);
};

// Deterministic noise: a 32-bit xorshift generator.
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
    uint32_t NextU32();
    double Next();              // -1..1
    double Uniform(double lo, double hi);
    int Below(int n);           // 0..n-1
private:
    uint32_t m_state;
};

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// Oscillator whose frequency moves exponentially from f0 to f1 over the
// signal's length; amplitude from an attack-decay-sustain-release envelope.
struct Tone {
    Wave wave = Wave::Sine;
    double f0 = 440.0, f1 = 440.0;
    double seconds = 0.2;
    double attack = 0.005, decay = 0.05, sustain = 0.7, release = 0.05;
    double gain = 1.0;
    double vibratoHz = 0.0, vibratoDepth = 0.0;   // depth as a fraction of the frequency
    double duty = 0.5;                            // for square waves
};
Signal Render(const Tone& t, Noise& noise);
// `seconds` of white noise, samples in -1..1.
Signal WhiteNoise(Noise& noise, double seconds);

// Filters and shapers (in place).
void LowPass(Signal& sig, double cutoffHz);
void HighPass(Signal& sig, double cutoffHz);
// Low-pass whose cutoff slides from c0 to c1 over the signal.
void SweepLowPass(Signal& sig, double c0, double c1);
void Distort(Signal& sig, double drive);
void Echo(Signal& sig, double delaySeconds, double feedback, int repeats);
// Multiplies by an exponential decay exp(-t / tau).
void DecayEnvelope(Signal& sig, double tau);

// Levels.  Loudness is the RMS of the loudest 50 ms (the whole signal when
// shorter), full scale 1; what a listener hears as how loud a sound is.
double Loudness(const Signal& sig);
double Peak(const Signal& sig);
double Mean(const Signal& sig);
// Takes out any constant offset: a 15 Hz high-pass that starts from the
// first sample, so a one-shot still begins and ends at zero.
void RemoveDc(Signal& sig);
// For a loop: subtracts the mean, which keeps the seam where it was.
void RemoveLoopDc(Signal& sig);
// Scales to `loudness`, then pulls every peak above `ceiling` down with a
// smooth gain curve (1 ms in, 40 ms out) instead of clipping it.
void Master(Signal& sig, double loudness, double ceiling = 0.89);
// Peak limiting alone (no change of loudness below the ceiling).
void Limit(Signal& sig, double ceiling);

// Ready-made sound pieces.
Signal Explosion(Noise& noise, double seconds, double size);   // size 0..1
Signal Gunshot(Noise& noise, double seconds, double pitch);
Signal Crackle(Noise& noise, double seconds, double density);
Signal Whoosh(Noise& noise, double seconds, double c0, double c1);
Signal Engine(Noise& noise, double seconds, double hz, double roughness);

// 16-bit PCM of the signal (clipped).
std::vector<int16_t> ToPcm16(const Signal& sig);
// A RIFF/WAVE file of 16-bit mono PCM at kSampleRate.
std::vector<uint8_t> MakeWav(const Signal& sig);
// Mono 16-bit samples of a WAV file's data chunk (resampled to kSampleRate
// when needed); empty when the file is not 16-bit PCM.
Signal WavToSignal(const std::vector<uint8_t>& wav);

}  // namespace datagen
