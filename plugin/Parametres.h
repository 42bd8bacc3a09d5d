#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The ten host-automatable parameters. Their order is fixed: it is the order in which hosts
// list them, the order of DebruiteurProcessor::valeursBrutes and the order of the Reglages
// fields. Changing an id or the order breaks every saved project and automation lane.
inline constexpr int nombreParametres = 10;

inline constexpr const char* identifiantsParametres[nombreParametres] = {
    "reduction", "sensibilite", "lissage", "ronflement", "harmoniques",
    "adaptatif", "apprendre", "ecoute", "mix", "sortie"
};

// Builds the ten parameters, in the order above, for the processor's parameter tree.
// Message thread (processor construction); allocates.
juce::AudioProcessorValueTreeState::ParameterLayout creerParametres();

// Value texts of the float parameters. Any thread; they allocate (a juce::String) and ignore
// the maximum length the host offers.
juce::String texteUneDecimale (float valeur, int longueurMaximale); // 12 -> "12.0"
juce::String texteEntier (float valeur, int longueurMaximale);      // 49.6 -> "50", ties to even
juce::String texteSortie (float valeur, int longueurMaximale);      // 3 -> "+3.0", -3 -> "-3.0"
