#pragma once

#include "Profil.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::autoreglage
{
// What a short recording of the track says about its noise, voice, pauses and hum.
// Plain data, built on the analysis worker and copied by value.
struct Analyse
{
    int ronflement = 0;        // hum found: 0 none, 1 = 50 Hz, 2 = 60 Hz
    int harmoniques = 0;       // highest harmonic found (1 .. 12), 0 without hum
    double bruit = -150.0;     // background noise level, dB
    double voix = -150.0;      // voice level, dB
    bool silences = false;     // the recording holds real pauses
    int sourceBruit = 0;       // bruit and profil from: 0 the pauses, 1 the prior, 2 an estimate without pauses
    double variation = 0.0;    // spread of the noise level between pauses, dB
    Profil profil;             // the noise print chosen; invalid when nothing could be measured
};

// Measures a recording: hum on the raw signal, then noise, voice, pauses and the noise print
// on a copy rendered through a private engine that removes the hum. `prior` (may be null) is
// a noise estimate the caller already has; it is taken when clearly quieter than what the
// recording shows. Worker thread; builds its own engine, shares nothing, allocates freely.
// Reports no error: a recording with too little in it gives the initial values.
Analyse analyserTampon (const juce::AudioBuffer<float>& enregistrement, double frequence,
                        const Profil* prior);
} // namespace velmora::autoreglage
