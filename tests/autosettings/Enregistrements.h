#pragma once

#include "Analyse.h"
#include "Signaux.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <map>
#include <string>

// Six-second synthetic recordings, each built and analysed (without prior) once per test run
// and shared by every test that reads it: analyses and trial renders are the slow part.
struct Enregistrement
{
    double fs = 48000.0;
    juce::AudioBuffer<float> audio;
    velmora::autoreglage::Analyse analyse;
};

// Names: "voix+blanc", "voix+blanc 44k", "voix+blanc+ronflement", "voix+alterne",
// "voix continue" (mono), "voix+bruit fort" (noise 3 dB under the voice), "zeros",
// "pauses numeriques".
const Enregistrement& enregistrement (const std::string& nom);
