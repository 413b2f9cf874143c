/*
 * Builds sounds as mono buffers of doubles and converts them to WAV bytes and back. Render,
 * WhiteNoise and Crackle supply raw material; filters, envelopes and Distort then work on a buffer
 * in place, and Mix lays layers over each other before a final level is set. The Noise generator
 * is the shared state: it is passed by reference and advances with each draw, so an extra draw or
 * a changed order of layers alters the samples that follow. ToPcm16 clips at the very end, so
 * levels in between may exceed 1.
 */
#include "tools/synth.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace datagen {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

void Signal::Mix(const Signal& other, size_t at, double gain)
{
    if (at + other.size() > s.size()) s.resize(at + other.size(), 0.0);
    for (size_t i = 0; i < other.size(); ++i) s[at + i] += other.s[i] * gain;
}

void Signal::Scale(double gain)
{
    for (double& v : s) v *= gain;
}

void Signal::Normalize(double peak)
{
    double m = 0.0;
    for (double v : s) m = std::max(m, std::fabs(v));
    // An empty or practically silent buffer is left alone, which avoids dividing by zero. A peak
    // of 0.5 with a target of 0.9 gives a gain of 1.8.
    if (m > 1e-9) Scale(peak / m);
}

void Signal::Declick(double seconds)
{
    // The cap at half the length keeps the two fades from overlapping in very short sounds. The
    // default 0.004 s gives 88 samples, and the outermost sample at each end is multiplied by
    // zero.
    size_t n = std::min(s.size() / 2, static_cast<size_t>(seconds * kSampleRate));
    for (size_t i = 0; i < n; ++i) {
        double g = static_cast<double>(i) / static_cast<double>(n);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

uint32_t Noise::NextU32()
{
    // A xorshift state of zero would stay zero for good, which is why the constructor replaces a
    // zero seed; a non-zero state never becomes zero.
    uint32_t x = m_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_state = x;
    return x;
}

double Noise::Next()
{
    // Dividing by 2^31 maps the 32 bits to 0..2, and the subtraction centres that on zero:
    // 0x80000000 gives exactly 0.
    return static_cast<double>(NextU32()) / 2147483648.0 - 1.0;
}

double Noise::Uniform(double lo, double hi)
{
    return lo + (hi - lo) * (static_cast<double>(NextU32()) / 4294967296.0);
}

int Noise::Below(int n)
{
    // A count of zero or less returns 0 without a draw, so the generator does not advance.
    return n <= 0 ? 0 : static_cast<int>(NextU32() % static_cast<uint32_t>(n));
}

Signal Render(const Tone& t, Noise& noise)
{
    Signal out = Signal::Seconds(t.seconds);
    const size_t n = out.size();
    double phase = 0.0;
    // The logarithm makes the slide even in pitch: from 440 to 880 Hz, halfway gives 440 *
    // exp(0.693 * 0.5), about 622 Hz. If either frequency is not positive, the tone stays at f0.
    const double ratio = (t.f0 > 0 && t.f1 > 0) ? std::log(t.f1 / t.f0) : 0.0;
    double held = 0.0;
    double heldPhase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double x = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        double time = static_cast<double>(i) / kSampleRate;
        double f = t.f0 * std::exp(ratio * x);
        if (t.vibratoHz > 0) f *= 1.0 + t.vibratoDepth * std::sin(kTwoPi * t.vibratoHz * time);
        // Phase is summed in periods and not computed from time, so a changing frequency bends the
        // wave without a jump.
        phase += f / kSampleRate;
        phase -= std::floor(phase);
        double v = 0.0;
        switch (t.wave) {
        case Wave::Sine: v = std::sin(kTwoPi * phase); break;
        // A pulse without offset: the two levels balance over a period.
        case Wave::Square: v = phase < t.duty ? 1.6 * (1.0 - t.duty) : -1.6 * t.duty; break;
        case Wave::Saw: v = 2.0 * phase - 1.0; break;
        // Starts at -1, passes 0 at a quarter, reaches 1 at the half period and falls back the
        // same way.
        case Wave::Triangle: v = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
        case Wave::Noise:
            // Sample-and-hold noise at the oscillator's frequency: pitched noise.
            heldPhase += f / kSampleRate;
            // The first sample has to draw, or the wave would start with a stretch of zeros. Later
            // draws come once per period, so pitch decides how far the shared generator advances.
            if (heldPhase >= 1.0 || i == 0) {
                heldPhase -= std::floor(heldPhase);
                held = noise.Next();
            }
            v = held;
            break;
        }
        // Envelope.
        double env;
        // The release is counted back from the end and multiplies whatever the other stages give,
        // so it may overlap the decay. With the default tone it starts at 0.15 s of 0.2 s.
        double rel0 = t.seconds - t.release;
        // With zero attack or decay its branch cannot be taken, because time is already past it;
        // the division by the decay is therefore reached only when the decay is positive.
        if (time < t.attack) env = t.attack > 0 ? time / t.attack : 1.0;
        else if (time < t.attack + t.decay) env = 1.0 - (1.0 - t.sustain) * (time - t.attack) / t.decay;
        else env = t.sustain;
        if (time > rel0 && t.release > 0) env *= std::max(0.0, (t.seconds - time) / t.release);
        out[i] = v * env * t.gain;
    }
    return out;
}

Signal WhiteNoise(Noise& noise, double seconds)
{
    Signal out = Signal::Seconds(seconds);
    for (double& v : out.s) v = noise.Next();
    return out;
}

void LowPass(Signal& sig, double cutoffHz)
{
    double rc = 1.0 / (kTwoPi * cutoffHz);
    double dt = 1.0 / kSampleRate;
    // Share of the distance to the input covered per sample: a cutoff of 1000 Hz gives about 0.22.
    // The filter starts from silence.
    double a = dt / (rc + dt);
    double y = 0.0;
    for (double& v : sig.s) {
        y += a * (v - y);
        v = y;
    }
}

void HighPass(Signal& sig, double cutoffHz)
{
    double rc = 1.0 / (kTwoPi * cutoffHz);
    double dt = 1.0 / kSampleRate;
    double a = rc / (rc + dt);
    // Both memories start at zero, so a sound that begins away from zero is treated as a step from
    // silence.
    double y = 0.0, prev = 0.0;
    for (double& v : sig.s) {
        double x = v;
        y = a * (y + x - prev);
        prev = x;
        v = y;
    }
}

void SweepLowPass(Signal& sig, double c0, double c1)
{
    double y1 = 0.0, y2 = 0.0;
    const size_t n = sig.size();
    // Both cutoffs must be positive for the logarithm; the cutoff then moves by equal ratios in
    // equal times.
    const double ratio = std::log(c1 / c0);
    for (size_t i = 0; i < n; ++i) {
        double x = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        double c = c0 * std::exp(ratio * x);
        // This form stays below 1 however high the cutoff is, so the poles cannot overshoot. At
        // 2500 Hz it is about 0.51.
        double a = 1.0 - std::exp(-kTwoPi * c / kSampleRate);
        // Two poles for a steeper slope.
        y1 += a * (sig.s[i] - y1);
        y2 += a * (y1 - y2);
        sig.s[i] = y2;
    }
}

void Distort(Signal& sig, double drive)
{
    // Dividing by tanh(drive) keeps an input of 1 at 1, so drive must not be zero. With a drive of
    // 1.8 an input of 0.5 comes out near 0.76.
    double norm = std::tanh(drive);
    for (double& v : sig.s) v = std::tanh(v * drive) / norm;
}

void Echo(Signal& sig, double delaySeconds, double feedback, int repeats)
{
    size_t d = static_cast<size_t>(delaySeconds * kSampleRate);
    if (d == 0) return;
    // The copy is needed because Mix changes and lengthens sig: each repeat must add the dry
    // sound, not earlier echoes. A feedback of 0.5 gives gains of 0.5, 0.25, 0.125.
    Signal dry = sig;
    double g = feedback;
    for (int r = 1; r <= repeats; ++r) {
        sig.Mix(dry, d * static_cast<size_t>(r), g);
        g *= feedback;
    }
}

void DecayEnvelope(Signal& sig, double tau)
{
    for (size_t i = 0; i < sig.size(); ++i) sig.s[i] *= std::exp(-static_cast<double>(i) / kSampleRate / tau);
}

double Loudness(const Signal& sig)
{
    const size_t n = sig.size();
    if (n == 0) return 0.0;
    const size_t win = std::min(n, static_cast<size_t>(0.05 * kSampleRate));
    const size_t hop = std::max<size_t>(1, win / 4);
    double best = 0.0;
    for (size_t at = 0;; at += hop) {
        // Windows of 1102 samples advance by 275; the last one is pulled back to end on the final
        // sample, so a loud tail is measured in full.
        const size_t start = std::min(at, n - win);
        double sum = 0.0;
        for (size_t i = start; i < start + win; ++i) sum += sig.s[i] * sig.s[i];
        best = std::max(best, sum / static_cast<double>(win));
        if (start + win >= n) break;
    }
    return std::sqrt(best);
}

double Peak(const Signal& sig)
{
    double m = 0.0;
    for (double v : sig.s) m = std::max(m, std::fabs(v));
    return m;
}

double Mean(const Signal& sig)
{
    if (sig.size() == 0) return 0.0;
    double sum = 0.0;
    for (double v : sig.s) sum += v;
    return sum / static_cast<double>(sig.size());
}

void RemoveDc(Signal& sig)
{
    HighPass(sig, 15.0);
}

void RemoveLoopDc(Signal& sig)
{
    const double mean = Mean(sig);
    for (double& v : sig.s) v -= mean;
}

void Limit(Signal& sig, double ceiling)
{
    const size_t n = sig.size();
    // Needed before the backward pass too, where n - 1 would wrap round for an empty signal.
    if (n == 0) return;
    std::vector<double> gain(n);
    for (size_t i = 0; i < n; ++i) {
        const double a = std::fabs(sig.s[i]);
        gain[i] = a > ceiling ? ceiling / a : 1.0;
    }
    // Each sample takes the lowest gain needed within 1 ms either side, so a
    // run of loud samples is turned down as one and keeps its shape: only
    // its highest sample reaches the ceiling, the others stay below (no
    // flattened tops).
    std::vector<double> held(n);
    const size_t hold = static_cast<size_t>(0.001 * kSampleRate);
    std::deque<size_t> window;   // indices of rising gains: the front is the window's lowest
    for (size_t i = 0, next = 0; i < n; ++i) {
        // Looks 22 samples ahead. An index whose gain is not below the newcomer's can no longer be
        // the minimum and is dropped, so each index enters and leaves once and the work stays
        // linear.
        for (; next < n && next <= i + hold; ++next) {
            while (!window.empty() && gain[window.back()] >= gain[next]) window.pop_back();
            window.push_back(next);
        }
        while (window.front() + hold < i) window.pop_front();
        held[i] = gain[window.front()];
    }
    gain.swap(held);
    // Backwards: the gain starts to fall about 1 ms before a peak; forwards:
    // it recovers over about 40 ms.  Each pass only ever lowers the gain, so
    // no sample ends above the ceiling.
    const double in = 1.0 - std::exp(-1.0 / (0.001 * kSampleRate));
    const double out = 1.0 - std::exp(-1.0 / (0.04 * kSampleRate));
    // From one sample back to the one before, the gain may rise by at most about 4.4 % of its
    // distance to 1: next to 0.5 it is held to 0.522.
    for (size_t i = n - 1; i-- > 0;) gain[i] = std::min(gain[i], gain[i + 1] + (1.0 - gain[i + 1]) * in);
    for (size_t i = 1; i < n; ++i) gain[i] = std::min(gain[i], gain[i - 1] + (1.0 - gain[i - 1]) * out);
    for (size_t i = 0; i < n; ++i) sig.s[i] *= gain[i];
}

void Master(Signal& sig, double loudness, double ceiling)
{
    const double now = Loudness(sig);
    // Scaling comes first, so the limiter sees the final peaks; what it takes away can leave the
    // result below the requested loudness.
    if (now > 1e-9) sig.Scale(loudness / now);
    Limit(sig, ceiling);
}

Signal Explosion(Noise& noise, double seconds, double size)
{
    Signal boom = WhiteNoise(noise, seconds);
    // Bigger blasts are darker and longer.
    SweepLowPass(boom, 2500.0 - 1600.0 * size, 120.0 + 60.0 * (1.0 - size));
    DecayEnvelope(boom, 0.12 + 0.35 * size);
    // The low thump.
    Tone thump;
    thump.f0 = 90.0 - 40.0 * size;
    thump.f1 = 30.0;
    thump.seconds = std::min(seconds, 0.5 + 0.5 * size);
    thump.attack = 0.002;
    thump.decay = thump.seconds * 0.8;
    thump.sustain = 0.0;
    thump.release = 0.01;
    Signal low = Render(thump, noise);
    // Brought to a peak of 1 before mixing, so that the weights 0.9 and 0.25 below have a fixed
    // meaning.
    boom.Normalize(1.0);
    boom.Mix(low, 0, 0.9);
    // Debris crackles on to the very end, thinning out as the blast fades.
    const size_t crackAt = static_cast<size_t>(0.05 * kSampleRate);
    Signal crack = Crackle(noise, std::max(0.0, seconds - 0.05), 0.004 + 0.01 * size);
    for (size_t i = 0; i < crack.size(); ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(crack.size());
        crack[i] *= 1.0 - 0.85 * x;
    }
    boom.Mix(crack, crackAt, 0.25);
    Distort(boom, 1.8);
    boom.Normalize(0.95);
    // Comes last, since Distort and Normalize are done by then and the faded ends stay as they
    // are.
    boom.Declick();
    return boom;
}

Signal Gunshot(Noise& noise, double seconds, double pitch)
{
    Signal shot = WhiteNoise(noise, seconds);
    SweepLowPass(shot, 6000.0 * pitch, 400.0 * pitch);
    DecayEnvelope(shot, seconds / 5.0);
    Tone body;
    body.f0 = 180.0 * pitch;
    body.f1 = 60.0 * pitch;
    body.seconds = seconds * 0.5;
    body.attack = 0.001;
    body.decay = body.seconds * 0.9;
    body.sustain = 0.0;
    body.release = 0.005;
    shot.Normalize(1.0);
    shot.Mix(Render(body, noise), 0, 0.7);
    Distort(shot, 2.5);
    shot.Normalize(0.95);
    shot.Declick(0.002);
    return shot;
}

Signal Crackle(Noise& noise, double seconds, double density)
{
    Signal out = Signal::Seconds(seconds);
    for (size_t i = 0; i < out.size(); ++i) {
        // Density is a chance per sample: 0.004 starts about 88 bursts a second. Bursts of 20 to
        // 99 samples may overlap and add up.
        if (noise.Uniform(0.0, 1.0) < density) {
            double amp = noise.Uniform(0.3, 1.0);
            size_t len = 20 + static_cast<size_t>(noise.Below(80));
            for (size_t k = 0; k < len && i + k < out.size(); ++k)
                out[i + k] += amp * noise.Next() * std::exp(-static_cast<double>(k) / 12.0);
        }
    }
    HighPass(out, 800.0);
    return out;
}

Signal Whoosh(Noise& noise, double seconds, double c0, double c1)
{
    Signal out = WhiteNoise(noise, seconds);
    SweepLowPass(out, c0, c1);
    // Swell in the middle.
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(n);
        // Half a sine period: silent at the start, loudest at the middle.
        out[i] *= std::sin(3.14159265358979 * x);
    }
    out.Normalize(0.8);
    return out;
}

Signal Engine(Noise& noise, double seconds, double hz, double roughness)
{
    Tone base;
    base.wave = Wave::Saw;
    base.f0 = base.f1 = hz;
    base.seconds = seconds;
    base.attack = 0.0;
    base.decay = 0.0;
    base.sustain = 1.0;
    base.release = 0.0;
    base.vibratoHz = 7.0;
    base.vibratoDepth = 0.02;
    Signal out = Render(base, noise);
    // The copy keeps the vibrato and flat envelope, so both layers waver together.
    Tone rumble = base;
    rumble.wave = Wave::Noise;
    rumble.f0 = rumble.f1 = hz * 4;
    out.Mix(Render(rumble, noise), 0, roughness);
    LowPass(out, hz * 6);
    out.Normalize(0.7);
    return out;
}

std::vector<int16_t> ToPcm16(const Signal& sig)
{
    std::vector<int16_t> pcm(sig.size());
    for (size_t i = 0; i < sig.size(); ++i) {
        // Clamping first keeps the conversion within 16 bits; -1 becomes -32767.
        double v = std::clamp(sig.s[i], -1.0, 1.0) * 32767.0;
        pcm[i] = static_cast<int16_t>(std::lrint(v));
    }
    return pcm;
}

}  // namespace datagen

#include "engine/wave.h"

namespace datagen {

std::vector<uint8_t> MakeWav(const Signal& sig)
{
    std::vector<int16_t> pcm = ToPcm16(sig);
    std::vector<uint8_t> bytes(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        uint16_t v = static_cast<uint16_t>(pcm[i]);
        // Low byte first, as WAV requires: -2 is 0xFFFE and is stored as FE FF.
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return MakeWave(plat::WaveFormat::Pcm(kSampleRate, 1, 16), bytes);
}

Signal WavToSignal(const std::vector<uint8_t>& wav)
{
    WaveInfo info;
    if (ParseWave(wav.data(), wav.size(), info) != WaveError::None) return Signal();
    const plat::WaveFormat& f = info.format;
    if (f.formatTag != 1 || f.bitsPerSample != 16 || f.channels == 0 || f.samplesPerSec == 0) return Signal();
    // Whole frames only; trailing bytes that do not fill a frame are dropped.
    const size_t frames = info.dataSize / f.blockAlign;
    const uint8_t* p = wav.data() + info.dataOffset;
    Signal in(frames);
    for (size_t i = 0; i < frames; ++i) {
        // Reads the first two bytes of a frame, so a file with several channels yields its first
        // one.
        const uint8_t* q = p + i * f.blockAlign;
        in[i] = static_cast<int16_t>(static_cast<uint16_t>(q[0] | (q[1] << 8))) / 32768.0;
    }
    if (f.samplesPerSec == static_cast<uint32_t>(kSampleRate)) return in;
    // Linear resampling to our rate.
    const double step = static_cast<double>(f.samplesPerSec) / kSampleRate;
    Signal out(static_cast<size_t>(static_cast<double>(frames) / step));
    for (size_t i = 0; i < out.size(); ++i) {
        double pos = static_cast<double>(i) * step;
        size_t k = static_cast<size_t>(pos);
        double frac = pos - static_cast<double>(k);
        // Both neighbours are clamped to the last frame, which is repeated when a position falls
        // beyond it. A file without frames gives an empty output and does not get here.
        double a = in[std::min(k, frames - 1)], b = in[std::min(k + 1, frames - 1)];
        out[i] = a + (b - a) * frac;
    }
    return out;
}

}  // namespace datagen
