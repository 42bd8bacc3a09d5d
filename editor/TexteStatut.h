#pragma once

#include <juce_core/juce_core.h>

// The texts of the window's status line, as the user reads them. Pure; any thread.
struct TexteStatut
{
    // Without an Auto message: the whole line (noise level, latency, link).
    // With one: the latency and link, drawn at the right end of the line.
    juce::String ligne;
    juce::String prefixe;   // "AUTO  " before the message, empty without a message or in error
    juce::String message;   // the Auto message, empty when none is shown
};

// latenceMs as the processor publishes it; niveauBruitDb the engine's noise floor (shown only
// above -140 dB); relie whether the link to the leader is up; messageAuto the Auto's message;
// enErreur whether the Auto is in its error state.
TexteStatut texteStatut (double latenceMs, float niveauBruitDb, bool relie,
                         const juce::String& messageAuto, bool enErreur);
