/*
 * Synthesises the numbered sounds of the game in memory and stores them as WAV records in one
 * datafile. BuildSounds picks a maker by id: Effect for interface and battle sounds, MenuLoop for
 * id 18, and for voice lines espeak-ng, or Babble where that yields nothing, followed by Radio.
 * Signals that are not silent are then brought to the level TargetLoudness gives, which depends on
 * the role found by SoundRole. Noise generators are seeded from the id alone, so one sound's
 * recipe can change without altering another's noise. WriteSoundBank names each record by its
 * position, so the list must stay in id order.
 */
#include "tools/sound_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

#include "engine/datafile.h"
#include "tools/synth.h"

namespace datagen {

namespace {

// ---------------------------------------------------------------- roles --

struct Role {
    // Both ends are inclusive. The ranges in kRoles do not overlap, so the order of the entries
    // does not matter to the lookup.
    int first, last;
    // TargetLoudness compares these names: putting "blast" into one, or renaming "voice", "menu
    // loop" or "energy", changes how loud the sounds of that range are.
    const char* name;
};

// Ids with a fixed use in the game, and the families of the free ranges.
const Role kRoles[] = {
    {0, 0, "confirm"},          {1, 1, "click"},           {2, 2, "tick"},
    {3, 3, "setting"},          {4, 4, "drop item"},       {5, 5, "pick up"},
    {6, 6, "tick"},             {7, 7, "panel open"},      {8, 8, "panel hold"},
    {9, 9, "large panel"},      {10, 10, "tick"},          {11, 11, "small panel"},
    {12, 12, "credits"},        {13, 13, "error"},         {14, 14, "beep"},
    {15, 15, "restored"},       {16, 16, "warning"},       {17, 17, "force field"},
    {18, 18, "menu loop"},      {19, 19, "stealth"},       {20, 20, "mine blast"},
    {21, 21, "small blast"},    {22, 22, "vehicle blast"}, {23, 23, "gas blast"},
    {24, 25, "blast"},          {26, 26, "grenade"},       {27, 27, "rocket blast"},
    {28, 31, "blast"},          {32, 32, "fire"},          {33, 33, "building blast"},
    {34, 34, "blast"},          {35, 35, "big blast"},     {36, 36, "deep blast"},
    {37, 37, "minigun"},        {38, 49, "gun"},           {50, 55, "laser"},
    {56, 61, "rocket"},         {62, 62, "flamer"},        {63, 64, "machine gun"},
    {65, 69, "cannon"},         {70, 75, "energy"},        {76, 76, "heal"},
    {77, 80, "mechanism"},      {81, 82, "sword"},         {83, 87, "melee"},
    {88, 88, "throw"},          {89, 94, "mechanism"},     {95, 95, "install"},
    {96, 96, "reload"},         {97, 97, "heavy reload"},  {98, 98, "repair"},
    {99, 99, "mechanism"},      {100, 105, "engine"},      {106, 107, "teleport"},
    {108, 108, "charge"},       {109, 120, "energy"},      {121, 121, "destroyed"},
    {122, 122, "lost"},         {123, 123, "captured"},    {124, 124, "alert"},
    {125, 125, "refused"},      {126, 128, "alert"},       {129, 129, "left"},
    {130, 130, "host"},         {131, 131, "session lost"}, {132, 132, "chat"},
    {133, 133, "enemy"},        {134, 134, "ally"},        {135, 135, "transfer"},
    {136, 136, "alert"},        {137, 137, "under attack"}, {138, 138, "refused"},
    {139, 139, "alert"},        {140, 265, "voice"},       {266, 299, "silence"},
};

// Offsets within a tribe's voice set.
enum VoiceSlot {
    // Each value is the even slot of a pair: the even slot is the male voice, the odd one after it
    // the female. Slot 5 is therefore the female attack line, since 5 with its lowest bit cleared
    // is kAttack.
    kReady = 0, kMove = 2, kAttack = 4, kTaunt = 6, kQuery = 8, kDeath = 10,
    kBribe = 12, kAffirm = 14, kDetector = 16,
};

// How one voice set speaks; BuildSounds turns each entry into a male and a female job for every
// kind of line.
struct TribeVoice {
    const char* male;      // espeak-ng voice names
    const char* female;
    // BuildSounds adds 25 for the female voice and another 20 for a death cry. Only the death cry
    // is capped at 99, so a value above 74 here would push the female lines out of range.
    int pitch;             // espeak-ng pitch 0..99
    int speed;             // words per minute
    bool robotic;          // ring-modulated
    // The order must match the switch in BuildSounds. The death cry has no entry because its text
    // is the same for all sets, and the detector has none because it beeps.
    const char* lines[7];  // ready, move, attack, taunt, query, bribe, affirm
};

// The position of an entry fixes its ids: set s starts at kFirstVoice + s * kVoiceSetSize, so
// reordering the entries would give the voices to other sets.
const TribeVoice kTribes[kVoiceSets] = {
    {"en+m1", "en+f1", 45, 165, false,
     {"Ready.", "Moving out.", "Engaging.", "Take that!", "Yes sir?", "Acquired.", "Affirmative."}},
    {"en+m3", "en+f2", 30, 150, false,
     {"Standing by.", "Proceeding.", "Enforcing.", "Stay down!", "Orders?", "Confiscated.", "Copy that."}},
    {"en+m7", "en+f3", 38, 175, false,
     {"Yeah.", "Let's ride.", "Smash 'em!", "Eat dust!", "What?", "Mine now.", "Sure thing."}},
    {"en+m2", "en+f4", 20, 135, false,
     {"I listen.", "As you command.", "Death comes.", "Perish!", "Speak.", "Converted.", "It is done."}},
    {"en+m4", "en+f5", 50, 160, true,
     {"Online.", "Relocating.", "Target locked.", "Terminated.", "Awaiting input.", "Assimilated.", "Acknowledged."}},
    {"en+m5", "en+f2", 60, 170, false,
     {"I am here.", "On my way.", "Attack!", "Feel my blade!", "Yes?", "Ours now.", "Understood."}},
    {"en-us+m6", "en-us+f3", 42, 180, false,
     {"Howdy.", "Movin' on.", "Get 'em!", "Sucker!", "Whatcha want?", "Finders keepers.", "Right on."}},
};

// -------------------------------------------------------------- helpers --

Signal Blip(Noise& n, double f0, double f1, double seconds, Wave w = Wave::Square, double gain = 0.6)
{
    Tone t;
    t.wave = w;
    t.f0 = f0;
    t.f1 = f1;
    t.seconds = seconds;
    t.attack = 0.002;
    // Decay and release scale with the length so that the envelope fits even the shortest sounds:
    // for a 0.02 s tick, attack, decay and release add up to 0.002 + 0.01 + 0.006 = 0.018 s.
    t.decay = seconds * 0.5;
    t.sustain = 0.4;
    t.release = seconds * 0.3;
    t.gain = gain;
    return Render(t, n);
}

// Notes in sequence (frequencies), each `step` seconds long.
Signal Arpeggio(Noise& n, std::initializer_list<double> notes, double step, Wave w)
{
    Signal out;
    size_t at = 0;
    for (double f : notes) {
        // A note lasts 1.6 steps but the next starts after one, so neighbours overlap: with a step
        // of 0.05 s each note is 0.08 s long and shares its last 0.03 s with its successor. The
        // result starts empty and relies on Mix to lengthen it.
        Signal b = Blip(n, f, f, step * 1.6, w, 0.5);
        out.Mix(b, at);
        at += static_cast<size_t>(step * kSampleRate);
    }
    return out;
}

Signal Metal(Noise& n, double seconds, double f)
{
    // Inharmonic partials of a struck metal part.
    Signal out = Signal::Seconds(seconds);
    // The ratios are not whole numbers, which is what makes the sound metallic rather than a
    // musical note. For f = 900 the partials lie at 900, 2484, 4860 and 8037 Hz.
    const double ratios[] = {1.0, 2.76, 5.40, 8.93};
    for (double r : ratios) {
        Tone t;
        t.f0 = t.f1 = f * r;
        t.seconds = seconds;
        t.attack = 0.001;
        t.decay = seconds;
        t.sustain = 0.0;
        t.release = 0.01;
        // Higher partials are weaker in proportion to their ratio: 0.5, 0.18, 0.09 and 0.06.
        t.gain = 0.5 / r;
        out.Mix(Render(t, n));
    }
    DecayEnvelope(out, seconds / 4);
    return out;
}

Signal Silence(double seconds)
{
    return Signal::Seconds(seconds);
}

// Ids with a recipe of their own have a case; the default branch handles whole ranges and varies
// one recipe by the id. An id that matches neither gets a short silence. The generators share n,
// so adding or reordering calls within a recipe can change the noise that later calls in it
// receive.
Signal Effect(int id, Noise& n)
{
    Signal s;
    switch (id) {
    case 0: s = Arpeggio(n, {660, 990}, 0.05, Wave::Square); break;
    case 1: s = Blip(n, 1800, 1200, 0.03, Wave::Square, 0.5); HighPass(s, 600); break;
    // The starting pitch tells the three ticks apart: 2600 Hz for id 2, 3000 for id 6 and 3400 for
    // id 10.
    case 2: case 6: case 10: s = Blip(n, 2400 + 100.0 * id, 2000, 0.02, Wave::Triangle, 0.4); break;
    case 3: s = Blip(n, 880, 880, 0.06, Wave::Triangle); break;
    case 4: s = Gunshot(n, 0.18, 0.35); s.Scale(0.6); break;
    case 5: s = Arpeggio(n, {1047, 1319, 1568}, 0.04, Wave::Triangle); break;
    case 7: case 9: case 11: {
        double len = id == 9 ? 0.7 : id == 7 ? 0.5 : 0.3;
        s = Whoosh(n, len, 300, 3000);
        Signal servo = Engine(n, len, 70 + id * 5, 0.3);
        s.Mix(servo, 0, 0.4);
        // The metal hit starts 0.1 s before the nominal end of the slide and lasts 0.15 s, so it
        // closes the movement: for id 9 it comes at 0.6 s of 0.7.
        s.Mix(Metal(n, 0.15, 900), static_cast<size_t>((len - 0.1) * kSampleRate), 0.5);
        break;
    }
    case 8: s = Engine(n, 0.4, 110, 0.1); break;
    case 12: s = Arpeggio(n, {1568, 2093, 2637}, 0.05, Wave::Square); s.Mix(Metal(n, 0.4, 2200), 0, 0.4); break;
    // Two square waves 7 Hz apart, at 140 and 147 Hz, beat against each other and give a rough
    // buzz.
    case 13: { Tone t; t.wave = Wave::Square; t.f0 = t.f1 = 140; t.seconds = 0.25; t.gain = 0.6; s = Render(t, n);
        Tone t2 = t; t2.f0 = t2.f1 = 147; s.Mix(Render(t2, n)); break; }
    case 14: s = Blip(n, 1200, 1200, 0.08); break;
    case 15: s = Arpeggio(n, {523, 659, 784}, 0.02, Wave::Sine); break;
    case 16: s = Arpeggio(n, {1000, 0.0001, 1000}, 0.09, Wave::Square); break;
    case 17: { Tone t; t.wave = Wave::Saw; t.f0 = 120; t.f1 = 360; t.seconds = 0.8; t.vibratoHz = 30; t.vibratoDepth = 0.05;
        s = Render(t, n); LowPass(s, 1500); s.Mix(Whoosh(n, 0.8, 2000, 6000), 0, 0.3); break; }
    // BuildSounds handles this id before it would call Effect; the empty case keeps it out of the
    // default branch.
    case 18: break;   // menu loop: built by MenuLoop()
    case 19: { Tone t; t.f0 = 2000; t.f1 = 400; t.seconds = 0.7; t.vibratoHz = 40; t.vibratoDepth = 0.1; s = Render(t, n);
        s.Mix(Whoosh(n, 0.7, 4000, 800), 0, 0.4); break; }
    case 20: s = Explosion(n, 1.2, 0.5); break;
    case 21: s = Explosion(n, 0.9, 0.35); break;
    case 22: s = Explosion(n, 1.6, 0.8); break;
    case 23: s = Explosion(n, 1.2, 0.4); s.Mix(Whoosh(n, 1.2, 600, 200), 0, 0.5); break;
    case 26: s = Explosion(n, 0.7, 0.2); break;
    case 27: s = Explosion(n, 1.0, 0.55); break;
    case 32: s = Crackle(n, 1.5, 0.01); { Signal roar = Whoosh(n, 1.5, 400, 900); s.Mix(roar, 0, 0.6); } break;
    case 33: s = Explosion(n, 2.0, 1.0); break;
    case 35: s = Explosion(n, 1.8, 0.9); break;
    case 36: s = Explosion(n, 2.0, 0.95); LowPass(s, 900); break;
    case 37: case 63: case 64: {
        // A short burst of rounds.
        int rounds = id == 37 ? 6 : 4;
        // Rounds start every 0.07 s but last 0.12 s, so they run into each other. The six of id 37
        // start between 0 and 0.35 s.
        for (int r = 0; r < rounds; ++r) s.Mix(Gunshot(n, 0.12, 0.9 + 0.05 * (id % 3)), static_cast<size_t>(r * 0.07 * kSampleRate), 0.8);
        break;
    }
    case 43: s = Gunshot(n, 0.4, 0.6); break;   // shotgun
    case 62: s = Whoosh(n, 0.9, 300, 1200); s.Mix(Crackle(n, 0.9, 0.008), 0, 0.5); break;
    case 76: s = Arpeggio(n, {523, 659, 784, 1047}, 0.07, Wave::Triangle); break;
    // The metal hit lands at 0.2 s, near the end of the 0.25 s swing. Id 82 is the brighter one:
    // its swing starts at 1200 instead of 800 and its hit rings at 1700 Hz instead of 1400.
    case 81: case 82: s = Whoosh(n, 0.25, 800 + 400.0 * (id - 81), 5000); s.Mix(Metal(n, 0.4, 1400 + 300.0 * (id - 81)), static_cast<size_t>(0.2 * kSampleRate), 0.6); break;
    case 88: s = Whoosh(n, 0.4, 500, 2500); break;
    case 95: s = Metal(n, 0.2, 700); s.Mix(Arpeggio(n, {784, 1175}, 0.06, Wave::Triangle), static_cast<size_t>(0.15 * kSampleRate)); break;
    case 96: s = Metal(n, 0.12, 1200); s.Mix(Metal(n, 0.15, 900), static_cast<size_t>(0.18 * kSampleRate)); break;
    case 97: s = Metal(n, 0.2, 500); s.Mix(Metal(n, 0.3, 380), static_cast<size_t>(0.25 * kSampleRate)); break;
    case 98: for (int r = 0; r < 4; ++r) s.Mix(Metal(n, 0.1, 1500 + r * 60), static_cast<size_t>(r * 0.09 * kSampleRate)); break;
    case 106: case 107: { Tone t; t.f0 = 200; t.f1 = 2400; t.seconds = 0.6; t.vibratoHz = 25; t.vibratoDepth = 0.08;
        s = Render(t, n); if (id == 107) LowPass(s, 1200); s.Mix(Whoosh(n, 0.6, 1000, 6000), 0, 0.4); break; }
    case 108: { Tone t; t.wave = Wave::Saw; t.f0 = 80; t.f1 = 1200; t.seconds = 0.5; s = Render(t, n); LowPass(s, 2500); break; }
    case 121: s = Arpeggio(n, {784, 659, 523, 392}, 0.12, Wave::Square); break;
    case 122: s = Arpeggio(n, {440, 0.0001, 440, 330}, 0.12, Wave::Saw); LowPass(s, 2000); break;
    case 123: s = Arpeggio(n, {523, 659, 784, 1047}, 0.1, Wave::Square); break;
    case 125: case 138: s = Arpeggio(n, {330, 262}, 0.1, Wave::Square); break;
    case 129: s = Arpeggio(n, {659, 440}, 0.1, Wave::Triangle); break;
    case 130: s = Arpeggio(n, {523, 784, 1047}, 0.08, Wave::Triangle); break;
    case 131: s = Arpeggio(n, {784, 587, 392}, 0.15, Wave::Triangle); break;
    case 132: s = Arpeggio(n, {1319, 1760}, 0.05, Wave::Sine); break;
    case 133: s = Arpeggio(n, {392, 370}, 0.12, Wave::Saw); LowPass(s, 1500); break;
    case 134: s = Arpeggio(n, {784, 988}, 0.1, Wave::Sine); break;
    case 135: s = Arpeggio(n, {659, 784, 659, 988}, 0.06, Wave::Sine); break;
    // Each blip lasts 0.18 s and the next starts after 0.22 s, leaving a gap of 0.04 s that keeps
    // the three apart.
    case 137: for (int r = 0; r < 3; ++r) s.Mix(Blip(n, 900, 600, 0.18, Wave::Square, 0.5), static_cast<size_t>(r * 0.22 * kSampleRate)); break;
    default:
        // Only 24, 25, 28 to 31 and 34 get here, the other ids of the range having cases above.
        // The remainders by 5 and by 6 repeat together only after 30 ids, so no two of them share
        // both values: id 24 gives 1.0 and 0.3, id 25 gives 0.8 and 0.4.
        if (id >= 24 && id <= 36) s = Explosion(n, 0.8 + 0.05 * (id % 5), 0.3 + 0.1 * (id % 6));
        else if (id >= 38 && id <= 49) s = Gunshot(n, 0.2 + 0.02 * (id % 4), 0.7 + 0.08 * (id % 5));
        else if (id >= 50 && id <= 55) { Tone t; t.wave = Wave::Saw; t.f0 = 2400 - 150.0 * (id - 50); t.f1 = 300; t.seconds = 0.25;
            t.attack = 0.001; t.decay = 0.2; t.sustain = 0.1; s = Render(t, n); LowPass(s, 5000); s.Mix(Render(t, n), 40, 0.5); }
        else if (id >= 56 && id <= 61) { s = Whoosh(n, 0.7, 200, 1500 + 100.0 * (id - 56)); s.Mix(Gunshot(n, 0.15, 0.5), 0, 0.6); }
        else if (id >= 65 && id <= 69) { s = Gunshot(n, 0.6, 0.35 + 0.05 * (id - 65)); s.Mix(Explosion(n, 0.6, 0.2), 0, 0.4); }
        else if ((id >= 70 && id <= 75) || (id >= 109 && id <= 120)) { Tone t; t.wave = Wave::Square; t.duty = 0.25;
            // The remainders spread the start and end pitches over the ids: 70 falls from 720 to
            // 80 Hz, 109 from 360 to 120 Hz.
            t.f0 = 300 + 60.0 * (id % 9); t.f1 = 80 + 10.0 * (id % 5); t.seconds = 0.35; t.vibratoHz = 50; t.vibratoDepth = 0.1;
            s = Render(t, n); LowPass(s, 3500); }
        else if ((id >= 77 && id <= 80) || (id >= 89 && id <= 94) || id == 99) { s = Metal(n, 0.25, 500 + 90.0 * (id % 7)); }
        else if (id >= 83 && id <= 87) { s = Whoosh(n, 0.25, 600, 3000); s.Mix(Gunshot(n, 0.1, 0.3), static_cast<size_t>(0.18 * kSampleRate), 0.7); }
        else if (id >= 100 && id <= 105) s = Engine(n, 1.0, 55.0 + 12.0 * (id - 100), 0.25 + 0.1 * (id % 3));
        else if (id == 124 || id == 126 || id == 127 || id == 128 || id == 136 || id == 139)
            s = Arpeggio(n, {880, 1175, 880}, 0.08, Wave::Triangle);
        else s = Silence(0.05);
        break;
    }
    return s;
}

// The main menu's loop: a slow minor pad with a pulse, cut to whole bars so
// that it loops without a seam.
Signal MenuLoop(Noise& n)
{
    const double bar = 2.0;
    Signal out = Signal::Seconds(bar * 4);
    // One chord per bar, as frequencies in Hz: A minor, F, G and E major. The last pulls back to A
    // minor, so the jump to the start sounds like the next chord change.
    const double chords[4][3] = {{110, 130.8, 164.8}, {87.3, 110, 130.8}, {98, 123.5, 146.8}, {82.4, 103.8, 123.5}};
    for (int c = 0; c < 4; ++c) {
        for (double f : chords[c]) {
            Tone t;
            t.wave = Wave::Saw;
            t.f0 = t.f1 = f;
            t.seconds = bar;
            t.attack = 0.3;
            t.decay = 0.5;
            t.sustain = 0.7;
            t.release = 0.3;
            t.gain = 0.25;
            t.vibratoHz = 5;
            t.vibratoDepth = 0.004;
            out.Mix(Render(t, n), static_cast<size_t>(c * bar * kSampleRate));
        }
        // Four low thumps per bar, each falling from 90 to 40 Hz. Beats are bar / 4 = 0.5 s apart,
        // so beat 2 of bar 1 starts at 2 + 1 = 3 s.
        for (int beat = 0; beat < 4; ++beat) {
            Tone k;
            k.f0 = 90;
            k.f1 = 40;
            k.seconds = 0.25;
            k.attack = 0.001;
            k.decay = 0.2;
            k.sustain = 0;
            k.release = 0.03;
            k.gain = 0.6;
            out.Mix(Render(k, n), static_cast<size_t>((c * bar + beat * bar / 4) * kSampleRate));
        }
    }
    // Anything the mixes added past the fourth bar is cut off; a longer signal would delay the
    // restart and break the beat at the seam.
    out.s.resize(static_cast<size_t>(bar * 4 * kSampleRate));
    // Equal start and end values turn the sweep into a fixed filter, so the tone is the same on
    // both sides of the seam.
    SweepLowPass(out, 1400, 1400);
    out.Normalize(0.8);
    return out;
}

// --------------------------------------------------------------- voices --

// Formant babble standing in for speech when no speech synthesiser exists.
Signal Babble(Noise& n, int syllables, double pitch, bool scream)
{
    // Each row gives the two resonance frequencies of one vowel in Hz; a syllable picks a row at
    // random.
    static const double vowels[5][2] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {300, 870}};
    Signal out;
    size_t at = 0;
    for (int k = 0; k < syllables; ++k) {
        // A spoken syllable lasts 0.14, 0.18 or 0.22 s at random, while a scream is one long 0.9 s
        // cry.
        double len = scream ? 0.9 : 0.14 + 0.04 * n.Below(3);
        Tone src;
        src.wave = Wave::Saw;
        // A scream glides down a full octave, from 1.6 to 0.8 times the pitch. An ordinary
        // syllable starts near the pitch, shifted at random, and ends slightly below it.
        src.f0 = pitch * (scream ? 1.6 : 1.0 + 0.1 * n.Next());
        src.f1 = pitch * (scream ? 0.8 : 0.95);
        src.seconds = len;
        src.attack = 0.02;
        src.decay = 0.05;
        src.sustain = 0.8;
        src.release = 0.04;
        src.vibratoHz = 6;
        src.vibratoDepth = 0.02;
        Signal glottal = Render(src, n);
        const double* v = vowels[n.Below(5)];
        Signal f1 = glottal, f2 = glottal;
        SweepLowPass(f1, v[0], v[0]);
        // The low pass at the second frequency and the high pass at 0.7 times it leave a band
        // around the second resonance, for example 763 to 1090 Hz. Mixed at half level over the
        // first, it gives the vowel its colour.
        SweepLowPass(f2, v[1], v[1]);
        HighPass(f2, v[1] * 0.7);
        Signal syl = f1;
        syl.Mix(f2, 0, 0.5);
        out.Mix(syl, at);
        at += static_cast<size_t>((len + 0.03) * kSampleRate);
    }
    out.Normalize(0.8);
    return out;
}

// The shell looks the program up on the PATH. Finding it does not prove that it can speak, so
// BuildSounds still checks every line for an empty result.
bool HaveSpeech()
{
    return std::system("command -v espeak-ng >/dev/null 2>&1") == 0;
}

// Inside single quotes the shell treats no character as special except the quote itself. Each
// quote therefore closes the string, adds an escaped quote and opens the string again: Let's
// becomes 'Let'\''s'.
std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// Speaks `text` into a WAV file; empty on failure.
std::vector<uint8_t> Speak(const std::string& voice, int pitch, int speed, const std::string& text, const std::string& tmpPath,
                           bool markup)
{
    // With markup, -m makes espeak-ng read the text as SSML, so the caller must have escaped it;
    // without markup the text is passed as it is. Calls that run at the same time need different
    // values of tmpPath.
    std::string cmd = std::string("espeak-ng ") + (markup ? "-m " : "") + "-v " + ShellQuote(voice) + " -p " + std::to_string(pitch) + " -s " +
                      std::to_string(speed) + " -w " + ShellQuote(tmpPath) + " " + ShellQuote(text) +
                      " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(tmpPath, std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(tmpPath.c_str());
    return bytes;
}

// Quotes can stay as they are, because the text is placed between tags and not inside an
// attribute. Working character by character means that the ampersands it adds are not escaped
// again.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Cuts a recording of several lines at pauses of at least 0.7 s (every
// sample below 1% of full scale) and trims each line's silent ends.
std::vector<Signal> SplitAtPauses(const Signal& all)
{
    std::vector<Signal> lines;
    const double quiet = 0.01;
    // This must stay well below the 1.5 s break that BuildSounds puts between lines, yet above the
    // short pauses within a line, or the number of pieces comes out wrong.
    const size_t gap = static_cast<size_t>(0.7 * kSampleRate);
    size_t i = 0;
    while (i < all.size()) {
        while (i < all.size() && std::fabs(all[i]) < quiet) ++i;
        // Silence at the end of the recording makes no piece, so the break after the last line
        // does no harm. An empty or wholly quiet recording gives an empty list.
        if (i >= all.size()) break;
        // silent counts the quiet samples in a row and starts again at each loud one, so a 0.3 s
        // hesitation stays inside its line. The scan stops after a full gap or at the end of the
        // recording, and lastLoud then marks where the line really ended.
        size_t start = i, lastLoud = i, silent = 0;
        for (; i < all.size() && silent < gap; ++i) {
            if (std::fabs(all[i]) < quiet) ++silent;
            else { silent = 0; lastLoud = i; }
        }
        // Both ends belong to the line, hence the + 1: from sample 100 to 250 there are 151.
        Signal line(lastLoud + 1 - start);
        for (size_t k = start; k <= lastLoud; ++k) line[k - start] = all[k];
        lines.push_back(std::move(line));
    }
    return lines;
}

// Radio treatment: band-limited, slightly driven, a squelch click before.
void Radio(Signal& s, bool robotic)
{
    if (robotic) {
        // The factor swings between -0.2 and 1.0 sixty times a second, which gives the voice its
        // metallic flutter while keeping part of the plain signal.
        for (size_t i = 0; i < s.size(); ++i) s[i] *= std::sin(6.283185307179586 * 60.0 * static_cast<double>(i) / kSampleRate) * 0.6 + 0.4;
    }
    HighPass(s, 280);
    LowPass(s, 3600);
    Distort(s, 1.6);
    // This comes after the drive, which changes the peak, and before the click is added, so that
    // voice and click keep a fixed ratio.
    s.Normalize(0.85);
    Signal clicked = Signal::Seconds(0.02);
    clicked[0] = 0.5;
    clicked[1] = -0.4;
    // Mixing at the current length appends the voice after the 0.02 s lead-in that holds the
    // click.
    clicked.Mix(s, clicked.size());
    s = clicked;
    s.Declick(0.002);
}

// One voice sound to be made. A job's position in the list is also its position in the spoken
// results, whereas id is its place among all sounds.
struct VoiceJob {
    int id;
    std::string voice;
    int pitch;
    int speed;
    // An empty text marks a detector slot, which is beeped and never sent to the synthesiser.
    std::string text;
    bool robotic;
};

}  // namespace

// Tests by role come before those by id range, because the roles cut across the ranges: blasts and
// part of the energy sounds lie within 20 to 75, and the rest of the energy sounds within 76 to
// 120.
double TargetLoudness(int id)
{
    const std::string role = SoundRole(id);
    // Blasts and shots carry the battle; interface sounds sit below them so
    // a click never drowns a fight; voices sit between, clear over the din.
    if (role.find("blast") != std::string::npos) return id == 33 || id == 35 || id == 36 ? 0.36 : 0.3;
    if (role == "voice") return 0.2;
    if (role == "menu loop") return 0.16;
    // Energy weapons hum at one level for their whole length: held a little
    // lower, they sound as loud as a shot that cracks and dies away.
    if (role == "energy") return 0.2;
    // What is left here are guns, lasers, rockets, cannons and the like, and also fire and
    // grenade, whose role names do not contain "blast".
    if (id >= 20 && id <= 75) return 0.26;
    if (id >= 76 && id <= 120) return 0.18;
    // Reached by the interface sounds below 20, apart from the menu loop, and by the messages from
    // 121 up.
    return 0.14;
}

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed. Ids outside the table, negative ones included, give "unused".
const char* SoundRole(int id)
{
    for (const Role& r : kRoles)
        if (id >= r.first && id <= r.last) return r.name;
    return "unused";
}

// Works in passes: effects first, then a list of voice jobs, their speech, the treatment of each
// voice, and last the levels and the conversion to WAV. The result has kSoundCount entries,
// indexed by id. When useSpeech is false or espeak-ng is not found, every spoken line becomes
// babble.
std::vector<std::vector<uint8_t>> BuildSounds(bool useSpeech)
{
    std::vector<Signal> signals(kSoundCount);
    for (int id = 0; id < kSoundCount; ++id) {
        Noise n(0xC0FFEEu + static_cast<uint32_t>(id) * 7919u);
        // Voice ids are skipped here and keep an empty signal until the voice pass fills them; ids
        // after the last voice set get a short silence.
        if (id == 18) signals[id] = MenuLoop(n);
        else if (id >= kFirstVoice && id < kFirstVoice + kVoiceSets * kVoiceSetSize) continue;
        else if (id > kFirstVoice + kVoiceSets * kVoiceSetSize - 1) signals[id] = Silence(0.05);
        else signals[id] = Effect(id, n);
    }

    // Voices: one job per id.
    std::vector<VoiceJob> jobs;
    for (int set = 0; set < kVoiceSets; ++set) {
        const TribeVoice& tv = kTribes[set];
        for (int slot = 0; slot < kVoiceSetSize; ++slot) {
            int id = kFirstVoice + set * kVoiceSetSize + slot;
            bool female = slot & 1;
            int base = slot & ~1;
            VoiceJob job{id, female ? tv.female : tv.male, tv.pitch + (female ? 25 : 0), tv.speed, "", tv.robotic};
            switch (base) {
            case kReady: job.text = tv.lines[0]; break;
            case kMove: job.text = tv.lines[1]; break;
            case kAttack: job.text = tv.lines[2]; break;
            case kTaunt: job.text = tv.lines[3]; break;
            case kQuery: job.text = tv.lines[4]; break;
            // The different pitch and speed also put the cry in a group of its own below, apart
            // from the seven ordinary lines of the same voice.
            case kDeath: job.text = female ? "Aaaah!" : "Aaaargh!"; job.pitch = std::min(99, job.pitch + 20); job.speed = 90; break;
            case kBribe: job.text = tv.lines[5]; break;
            case kAffirm: job.text = tv.lines[6]; break;
            default: job.text.clear(); break;   // the mine detector's beeps
            }
            jobs.push_back(job);
        }
    }
    const bool speech = useSpeech && HaveSpeech();
    std::vector<Signal> spoken(jobs.size());
    if (speech) {
        // One espeak-ng run per voice speaks all of its lines with long
        // pauses between them; the recording is cut at those pauses.  A
        // voice whose recording does not cut into the expected number of
        // lines is spoken line by line instead.
        std::vector<std::vector<size_t>> groups;
        for (size_t j = 0; j < jobs.size(); ++j) {
            if (jobs[j].text.empty()) continue;
            auto same = [&](const std::vector<size_t>& g) {
                const VoiceJob& a = jobs[g.front()];
                return a.voice == jobs[j].voice && a.pitch == jobs[j].pitch && a.speed == jobs[j].speed;
            };
            // Jobs join a group in list order, and that order must be kept: the pieces of the
            // recording are matched to jobs by position alone.
            auto it = std::find_if(groups.begin(), groups.end(), same);
            if (it == groups.end()) groups.push_back({j});
            else it->push_back(j);
        }
        // The process id keeps concurrent runs of the program apart, and the group number added
        // later keeps the threads of this run apart.
        const std::string tmp = std::filesystem::temp_directory_path().string() + "/gvdatagen-" + std::to_string(getpid()) + "-";
        // hardware_concurrency may return 0 when the count is unknown, so at least one worker is
        // forced.
        const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < workers; ++w) {
            pool.emplace_back([&, w] {
                // Each worker takes every workers-th group: with 8 workers, number 3 takes groups
                // 3, 11, 19 and so on. No job is in two groups, so the threads write to different
                // elements of spoken and need no lock.
                for (size_t g = w; g < groups.size(); g += workers) {
                    const std::vector<size_t>& group = groups[g];
                    const VoiceJob& first = jobs[group.front()];
                    const std::string file = tmp + std::to_string(g) + ".wav";
                    std::string text;
                    for (size_t j : group) text += XmlEscape(jobs[j].text) + "<break time=\"1500ms\"/>";
                    std::vector<Signal> lines =
                        SplitAtPauses(WavToSignal(Speak(first.voice, first.pitch, first.speed, "<speak>" + text + "</speak>", file, true)));
                    // With a wrong count there is no telling which piece belongs to which job, and
                    // lines would end up under the wrong ids.
                    if (lines.size() == group.size()) {
                        for (size_t k = 0; k < group.size(); ++k) spoken[group[k]] = std::move(lines[k]);
                        continue;
                    }
                    // The text goes without XML escapes here because markup is off. The calls run
                    // one after the other, so they can share the group's file name.
                    for (size_t j : group) spoken[j] = WavToSignal(Speak(jobs[j].voice, jobs[j].pitch, jobs[j].speed, jobs[j].text, file, false));
                }
            });
        }
        // The threads use local variables by reference, so they must all end before this block
        // does and before spoken is read.
        for (std::thread& t : pool) t.join();
    }
    for (size_t j = 0; j < jobs.size(); ++j) {
        const VoiceJob& job = jobs[j];
        Noise n(0xBEEF00u + static_cast<uint32_t>(job.id) * 104729u);
        Signal s;
        if (job.text.empty()) {
            // Two beeps of 0.07 s with 0.03 s between them: 1800 Hz for an even id or 2200 Hz for
            // an odd one, then 2600 Hz for both. They skip Radio, which is for speech only.
            s = Blip(n, job.id & 1 ? 2200 : 1800, job.id & 1 ? 2200 : 1800, 0.07, Wave::Sine, 0.7);
            s.Mix(Blip(n, 2600, 2600, 0.07, Wave::Sine, 0.7), static_cast<size_t>(0.1 * kSampleRate));
        } else {
            s = std::move(spoken[j]);
            // True for every line when there is no speech, and also for a single line that
            // espeak-ng failed to speak, so recorded and babbled lines can mix within one set.
            if (s.size() == 0) {
                // Clearing the lowest bit maps the male and female slots to the same value, so
                // slots 10 and 11 both count as the death cry.
                bool death = ((job.id - kFirstVoice) % kVoiceSetSize & ~1) == kDeath;
                double pitch = 90.0 + job.pitch * 1.5;
                // Longer texts get more syllables: "Moving out." has 11 characters and gives 2 + 1
                // = 3. The death cry is a single scream.
                s = Babble(n, death ? 1 : 2 + static_cast<int>(job.text.size() / 6), pitch, death);
            }
            Radio(s, job.robotic);
        }
        signals[job.id] = std::move(s);
    }

    std::vector<std::vector<uint8_t>> out(kSoundCount);
    for (int id = 0; id < kSoundCount; ++id) {
        Signal& s = signals[id];
        // A signal that is still empty gets a short silence, so that its WAV holds samples.
        if (s.size() == 0) s = Silence(0.05);
        // The loop is not declicked like the others, since softened ends would be heard as a dip
        // at each restart.
        if (id == 18) {
            RemoveLoopDc(s);
            Master(s, TargetLoudness(id));
        } else if (Peak(s) > 0.0) {
            RemoveDc(s);
            Master(s, TargetLoudness(id));
            s.Declick();
        }
        out[id] = MakeWav(s);
    }
    return out;
}

bool WriteSoundBank(const std::string& dataDir, const std::vector<std::vector<uint8_t>>& sounds)
{
    const std::string path = dataDir + "/MAIN.SND";
    // The old file goes first, so that a failed run does not leave an earlier bank behind that
    // could pass for the new one.
    std::remove(path.c_str());
    Datafile df;
    if (df.Open(path, "w+b") < 0) {
        std::fprintf(stderr, "gvdatagen: cannot create %s\n", path.c_str());
        return false;
    }
    for (size_t id = 0; id < sounds.size(); ++id) {
        char name[32];
        // The number is the position padded to three digits, so entry 7 is stored as SND007.WAV.
        std::snprintf(name, sizeof name, "SND%03zu.WAV", id);
        if (df.AddData(name, 0, static_cast<int>(sounds[id].size()), sounds[id].data(), 0, 0) < 1) {
            std::fprintf(stderr, "gvdatagen: cannot add %s to %s\n", name, path.c_str());
            df.Close(0);
            return false;
        }
    }
    // Closing is part of writing and can fail too, so the bank counts as written only after this
    // succeeds.
    if (!df.Close(1)) {
        std::fprintf(stderr, "gvdatagen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace datagen
