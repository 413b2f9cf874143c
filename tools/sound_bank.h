// The default sound bank "MAIN.SND": a Datafile whose entry i is the WAVE
// file of sound id i (0 to 299), every one synthesised here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

constexpr int kSoundCount = 300;
// The first voice id and the size of one tribe's voice set.
constexpr int kFirstVoice = 140;
constexpr int kVoiceSetSize = 18;
constexpr int kVoiceSets = 7;

// What a sound id is for (used to pick its recipe and for the contact sheet).
const char* SoundRole(int id);
// How loud sound id is made (see Loudness in tools/synth.h): by what it is for.
double TargetLoudness(int id);

// The WAVE bytes of every sound id, in id order.  Voices are spoken with
// espeak-ng when `useSpeech` and the program is installed, else synthesised
// as formant babble.
std::vector<std::vector<uint8_t>> BuildSounds(bool useSpeech);

// Writes <dataDir>/MAIN.SND.  Returns false (with a line on stderr) on failure.
bool WriteSoundBank(const std::string& dataDir, const std::vector<std::vector<uint8_t>>& sounds);

}  // namespace datagen
