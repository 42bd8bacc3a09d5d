#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// Seeded synthetic recordings for the analysis tests and benchmark. Levels are RMS in dBFS.
namespace signaux
{
// A voice-like harmonic complex: syllables of 250 ms whose fundamental glides by 40 Hz/s
// inside 365 .. 385 Hz, never a multiple of 50 or 60 Hz and at least 65 Hz above the hum
// harmonics the tests and the benchmark put in (up to 300 Hz): a voice close to a hum line
// hides it from the detector, and the engine's narrow notches ring for a while after a
// syllable that passes close to them. Harmonics 1..10 at 1/h, 30 ms fades as a
// spoken syllable has (sharper edges would splash the voice over the hum lines).
// With pauses, each syllable is followed by 150 ms of nothing; without, syllables follow each
// other. niveauDb is the RMS while a syllable sounds. Same signal in every channel.
void ajouterVoix (juce::AudioBuffer<float>& b, double fs, double niveauDb, bool pauses, std::uint32_t graine);

// Independent Gaussian white noise in each channel.
void ajouterBruitBlanc (juce::AudioBuffer<float>& b, double niveauDb, std::uint32_t graine);

// White noise whose level steps between niveauDb and niveauDb + ecartDb at every syllable
// start (every 400 ms), so that consecutive pauses alternate.
void ajouterBruitAlterne (juce::AudioBuffer<float>& b, double fs, double niveauDb, double ecartDb,
                          std::uint32_t graine);

// Independent pink noise (-3 dB per octave) in each channel.
void ajouterBruitRose (juce::AudioBuffer<float>& b, double niveauDb, std::uint32_t graine);

// Sines at rang x f0 (same in every channel), each at niveauDb.
void ajouterRonflement (juce::AudioBuffer<float>& b, double fs, double f0, const std::vector<int>& rangs,
                        double niveauDb);

// Digital silence in the 150 ms gaps between syllables (the voice's own pauses).
void silencerPauses (juce::AudioBuffer<float>& b, double fs);

// The mean square of a white noise of this RMS level that falls between 20 Hz and 20 kHz as
// the analysis measures it: the band's share of the bins of an N-point frame.
double niveauBandeBruitBlanc (double niveauDb, double fs, int n);

constexpr double periodeSyllabe = 0.4;
constexpr double dureeSyllabe = 0.25;
} // namespace signaux
