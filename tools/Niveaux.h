#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::outils
{

// RMS level in dBFS over all channels of a range of samples (a full-scale sine reads
// −3 dB); −150 stands for no measurable level.
double niveauRmsDb (const juce::AudioBuffer<float>& signal, int debut, int nombre);
double niveauRmsDb (const juce::AudioBuffer<float>& signal);

// Level of the quiet passages: the 10th percentile of the RMS levels of 20 ms windows,
// which is where a recording's steady noise shows between words.
double niveauPausesDb (const juce::AudioBuffer<float>& signal, double frequence);

// "−23,4 dB": decimal comma and the true minus sign, as the plug-in writes its numbers.
juce::String texteDb (double niveau);

} // namespace velmora::outils
