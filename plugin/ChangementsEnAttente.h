#pragma once

#include "Parametres.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

// The parameter changes that the plug-in decides on its own (a leader's "regler", AUTO's values
// and their undo) wait here, and the audio thread makes them at the start of its next block.
//
// Why not where they are decided: a change made there tells the host through the wrapper, and
// on the framework's message thread the VST3 wrapper calls the host's performEdit at once. On
// Linux that thread is one of the wrapper's own until an editor attaches the host's run loop,
// so the host would be called from a thread it does not know, at any moment of its set-up
// (its parameter cache may not exist yet). Made on the audio thread, the change goes into the
// wrapper's output parameter changes of that same process call, which is where VST3 expects a
// plug-in to report what it changed itself; and the host processes only once it has finished
// setting the plug-in up and before it takes it down.
//
// One slot per parameter: a later change of a parameter replaces the one still waiting, so a
// flood of changes costs the audio thread at most one change per parameter and block, and the
// host, which hears one value per parameter and block anyway, sees the latest in the order the
// changes were made.
//
// Threads:
// - Any thread: deposer, indice, parametre. Atomics only: no lock, no allocation.
// - Audio thread (or a thread that owns the processor while nothing else processes): appliquer.
class ChangementsEnAttente
{
public:
    explicit ChangementsEnAttente (juce::AudioProcessorValueTreeState& arbre);

    // The parameter order's index of an id, or -1 when no parameter has it.
    static int indice (const juce::String& id) noexcept;

    // The parameter at an index of indice; null for -1.
    juce::RangedAudioParameter* parametre (int i) const noexcept;

    // Leaves a normalised value for the parameter at index i, clamped to 0..1 and put on the
    // parameter's steps, replacing one that waits; nothing for an index that names no parameter
    // or a value that is not finite.
    void deposer (int i, float normalisee) noexcept;

    // Makes every waiting change, each as one gesture (begin, the value, end), in the parameter
    // order. Reports to the host whatever thread it runs on, so only the audio thread calls it.
    // Only when a change waits does it go through the framework's parameter listeners (their
    // locks, and a message posted to an open window), as the wrapper does for the host's own
    // automation on this thread.
    void appliquer();

    bool attend() const noexcept { return enAttente.load (std::memory_order_relaxed) != 0; }

private:
    std::array<juce::RangedAudioParameter*, nombreParametres> parametres {};
    std::array<std::atomic<float>, nombreParametres> valeurs {};
    std::atomic<uint32_t> enAttente { 0 };   // bit i: valeurs[i] waits; set after the value

    JUCE_DECLARE_NON_COPYABLE (ChangementsEnAttente)
};
