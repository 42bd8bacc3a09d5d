#pragma once

#include "DebruiteurProcessor.h"

// The host's next audio callback, as a short block of silence: it is what makes the parameter
// changes that the plug-in leaves for the audio thread (a leader's "regler", AUTO's values).
inline void blocSuivant (DebruiteurProcessor& processeur)
{
    juce::AudioBuffer<float> bloc (2, 32);
    bloc.clear();
    juce::MidiBuffer midi;
    processeur.processBlock (bloc, midi);
}
