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
// The latest change of a parameter wins, whatever its path. A change that waits is dropped when
// the parameter is changed any other way after it was left (the host's automation or its edit
// controller, a control of the window, a restored state): every such path goes through the
// parameter's listeners, which this object is one of. A restore drops every change waiting
// when it ends, and keeps the audio thread from making one while it runs (`Restauration`).
// What the parameter can never tell: a host that sets the value a parameter already holds is not
// heard (JUCE 7.0.5's wrapper passes on only values that differ), so a change waiting then stays.
//
// Threads:
// - Any thread: deposer, indice, parametre, valeurPrevue, attend. Atomics only: no lock, no
//   allocation.
// - Audio thread (or a thread that owns the processor while nothing else processes): appliquer.
// - The host's thread of a restore: Restauration (it waits, without a lock of the audio
//   thread's, for a block that is making changes to finish).
// - Whatever thread changes a parameter: parameterValueChanged, one atomic operation.
class ChangementsEnAttente : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ChangementsEnAttente (juce::AudioProcessorValueTreeState& arbre);
    ~ChangementsEnAttente() override;

    // The parameter order's index of an id, or -1 when no parameter has it.
    static int indice (const juce::String& id) noexcept;

    // The parameter at an index of indice; null for -1.
    juce::RangedAudioParameter* parametre (int i) const noexcept;

    // Leaves a normalised value for the parameter at index i, clamped to 0..1 and put on the
    // parameter's steps, replacing one that waits; nothing for an index that names no parameter
    // or a value that is not finite.
    void deposer (int i, float normalisee) noexcept;

    // The normalised value the parameter at index i will hold once what waits is made: the
    // waiting value, or the parameter's own when nothing waits for it. 0 for an unknown index.
    float valeurPrevue (int i) const noexcept;

    // Makes every waiting change, each as one gesture (begin, the value, end), in the parameter
    // order. Reports to the host whatever thread it runs on, so only the audio thread calls it.
    // Only when a change waits does it go through the framework's parameter listeners (their
    // locks, and a message posted to an open window), as the wrapper does for the host's own
    // automation on this thread. While a restore runs it makes nothing: the changes wait for
    // the next block, which will find them dropped.
    void appliquer();

    bool attend() const noexcept { return enAttente.load (std::memory_order_relaxed) != 0; }

    // Held by setStateInformation from its first step to its last: it waits for a block that is
    // making changes to finish, keeps the next blocks from making any, and drops on its way out
    // every change waiting then, so that nothing decided before the restore lands over it.
    class Restauration
    {
    public:
        explicit Restauration (ChangementsEnAttente& c) noexcept;
        ~Restauration();

    private:
        ChangementsEnAttente& changements;
        JUCE_DECLARE_NON_COPYABLE (Restauration)
    };

private:
    void parameterValueChanged (int indiceParametre, float) override;
    void parameterGestureChanged (int, bool) override {}

    std::array<juce::RangedAudioParameter*, nombreParametres> parametres {};
    std::array<std::atomic<float>, nombreParametres> valeurs {};
    std::atomic<uint32_t> enAttente { 0 };   // bit i: valeurs[i] waits; set after the value
    // Taken by appliquer with one exchange, never waited for there; a restore takes it until
    // it ends (yielding while a block holds it).
    std::atomic<bool> occupe { false };

    JUCE_DECLARE_NON_COPYABLE (ChangementsEnAttente)
};
