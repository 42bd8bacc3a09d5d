#pragma once

#include "Auto.h"
#include "Resultat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace velmora::autoreglage
{
// Answers the leader plug-in's requests to measure this track: a request makes the inner
// controller listen exactly as the AUTO button does, the measurement function turns the
// recording into a report, and statut() tells the leader how far the latest request is.
// Nothing here changes a parameter: the inner controller receives a result without values.
//
// Threads:
// - Message thread: recevoir, demarrer, timerCallback (100 ms, only while a restart waits for
//   the inner controller to finish computing).
// - The inner controller's worker thread: analyser, which calls `mesure` with no lock held.
// - Measurement thread: statut and demandeRecente.
// - `mutex` guards demande, resultat, the request numbers and instantDemande; it is held only
//   to copy or replace them, never while measuring or calling into the inner controller.
class EcouteChef : public juce::Timer
{
public:
    using FonctionMesure = std::function<juce::var (const juce::AudioBuffer<float>&, double, const juce::var&)>;

    EcouteChef();
    ~EcouteChef() override;

    // Records an "ecoute-chef" request and starts it; false, with nothing changed, for any
    // other message. Every request supersedes the previous one, whatever its "n".
    bool recevoir (const juce::var& message, juce::AudioProcessorValueTreeState* arbre);
    // (Re)starts the inner controller for the current request; while it computes, the restart
    // waits for the end of the computation.
    void demarrer();
    void timerCallback() override;

    // The inner controller's analysis: measures, then files the report under the request it
    // was made for, unless a newer request has arrived meanwhile.
    Resultat analyser (const juce::AudioBuffer<float>& enregistrement, double frequence);

    // The status object of the latest request ("n", "fini", then "resultat", "erreur" or
    // "phase" and "progression"); void when there is no numbered request. Takes `mutex`,
    // then the inner controller's own mutex; allocates.
    juce::var statut() const;
    // Whether the latest request is less than two minutes old. Takes `mutex`.
    bool demandeRecente() const;

    // A request's "n" as an integer: it comes from the network, so NaN, infinities and values
    // beyond the int range are settled before any conversion (those would be undefined).
    static int numeroDepuis (const juce::var& n);

    static constexpr int periodeRelanceMs = 100;
    static constexpr double dureeDemandeRecenteMs = 120000.0;

    // Installed by the processor before its threads start; empty before.
    FonctionMesure mesure;

    mutable std::mutex mutex;
    juce::var demande;                 // the latest request, whole
    juce::var resultat;                // the report of the answered request; void until then
    int numeroDemande = 0;             // its "n" (0: none)
    int numeroRepondu = 0;             // the "n" whose report is in resultat (0: none)
    // Every request received gets its own number: a leader may send the same "n" again, and
    // the report of the computation that was running then must not pass for the new one's.
    // A recording belongs to the request for which its listening started (demandeEcoutee),
    // not to whichever is latest when the worker gets round to it.
    uint64_t demandeInterne = 0;
    uint64_t demandeEcoutee = 0;
    uint64_t reponduInterne = 0;
    double instantDemande = 0.0;       // horloge() when the latest request came (0: never)

    std::atomic<bool> relanceEnAttente { false };
    juce::AudioProcessorValueTreeState* arbreParametres = nullptr; // not owned; message thread

    // The clock of the request's age, in high-resolution ms: the framework's counter; tests
    // drive their own. Set before any request.
    std::function<double()> horloge { [] { return juce::Time::getMillisecondCounterHiRes(); } };

    // Declared last, destroyed first: it joins a running measurement, which uses the above.
    Auto reglageAuto;

private:
    JUCE_DECLARE_NON_COPYABLE (EcouteChef)
};
} // namespace velmora::autoreglage
