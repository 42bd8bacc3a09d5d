#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace velmora::outils
{

// A recording to try the plug-in on without bringing one: a voice-like harmonic signal
// speaking in syllables whose pitch glides, grouped in phrases with pauses, over steady
// white hiss and 50 Hz mains hum with its harmonics. It opens with a second and a half of
// noise alone, so that a noise print can be learned and the tracker can settle.
// The same seed gives the same samples on every machine (own generator and Gaussian draw).
struct EnregistrementEssai
{
    double frequence = 48000.0;
    double secondes = 12.0;
    int canaux = 1;
    std::uint32_t graine = 20261217;

    double niveauVoixDb = -20.0;   // RMS of the voice over its syllables, dBFS
    double niveauSouffleDb = -52.0; // RMS of the hiss, dBFS
    double niveauRonflementDb = -40.0; // RMS of the 50 Hz fundamental, dBFS

    juce::AudioBuffer<float> generer() const;
};

} // namespace velmora::outils
