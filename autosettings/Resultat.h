#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace velmora::autoreglage
{
// What an analysis hands back to the controller that started it: built on the worker thread,
// moved out once, then read on the message thread. Plain data.
struct Resultat
{
    // Parameter ids with the plain values to set, in the order they are to be applied.
    std::vector<std::pair<juce::String, float>> reglages;
    // One-line summary; becomes the controller's message when the values are applied.
    juce::String resume;
    // Empty on success; otherwise the text of the failure, shown as "Auto : " + text + ".".
    juce::String erreur;
};
} // namespace velmora::autoreglage
