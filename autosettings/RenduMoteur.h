#pragma once

#include "Moteur.h"
#include "Reglages.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::autoreglage
{
// Renders a recording offline through an engine that the caller has built and prepared (a
// private one: this runs on the analysis worker, never on the audio thread). The engine
// hears the recording twice, its state carried over, so that its noise tracking has settled
// when the kept second pass plays; the result is aligned with the input and shorter by the
// engine's latency. canaux is 1 or 2; a mono input feeds both channels. Allocates.
juce::AudioBuffer<float> rendreParMoteur (Moteur& moteur, const juce::AudioBuffer<float>& entree,
                                          const Reglages& reglages, int canaux);
} // namespace velmora::autoreglage
