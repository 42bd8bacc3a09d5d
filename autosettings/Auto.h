#pragma once

#include "Resultat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::autoreglage
{
// The AUTO controller: records up to six seconds of audible input from the audio thread, runs
// an analysis on a worker thread of its own, applies the values it returns as host-visible
// parameter changes (through fonctionReglage), and keeps the values from before so that a
// further click restores them.
//
// Threads:
// - Audio thread: capturer only. No lock, no allocation; it appends samples, then publishes the
//   new position with one fetch_add.
// - Preparing thread: preparer, under `mutex` (the host processes nothing meanwhile).
// - Message thread: basculer, timerCallback, appliquer, signalerErreur. The timer runs (100 ms)
//   while listening or computing.
// - Worker thread: calculer, reading tamponAnalyse and writing resultat, then resultatPret.
// - Any thread: lireMessage / ecrireMessage (under `mutex`), etat, positionEcriture and
//   longueurCapture (atomics).
class Auto : public juce::Timer
{
public:
    enum class Etat : int { repos = 0, ecoute = 1, calcul = 2, applique = 3, erreur = 4 };

    using FonctionAnalyse = std::function<Resultat (const juce::AudioBuffer<float>&, double)>;
    using Valeurs = std::vector<std::pair<juce::String, float>>;

    Auto() = default;
    ~Auto() override;

    // Sizes the capture for six seconds at a rate the engine accepts (Moteur::frequenceUtilisable);
    // any other rate sizes nothing and leaves AUTO not ready until a usable one comes.
    void preparer (double frequence, int canaux);
    void capturer (const juce::AudioBuffer<float>& bloc) noexcept;
    void basculer (juce::AudioProcessorValueTreeState* arbre);
    juce::String lireMessage() const;
    void ecrireMessage (const juce::String& texte);
    void signalerErreur (const juce::String& texte);
    void appliquer (const Valeurs& valeurs);
    void calculer (double frequenceAnalyse);
    void timerCallback() override;

    // Samples wanted (six seconds); 0 before the first preparation and after an unusable rate.
    int longueurCapture() const noexcept { return echantillonsVoulus.load(); }

    // How far the capture has come, 0..1: samples captured over samples wanted, both read under
    // `mutex` so that a preparation cannot resize the capture in between; 0 before the first
    // preparation. The position may pass the length once the capture is full, hence the clamp.
    // Any thread but the audio thread (it takes the mutex).
    float progressionCapture() const;
    Etat lireEtat() const noexcept { return static_cast<Etat> (etat.load()); }

    FonctionAnalyse fonctionAnalyse;
    // How appliquer sets one parameter from a plain value, which the receiver clamps to the
    // parameter's range and snaps; an id that names no parameter changes nothing. The processor
    // installs its own before any click: the change waits for its next audio block, so that the
    // host hears of it there, never from the thread on which the timer runs. Without it,
    // appliquer changes nothing.
    using FonctionReglage = std::function<void (const juce::String& id, float brut)>;
    FonctionReglage fonctionReglage;
    // The normalised value a parameter will hold once the change that waits for it is made (the
    // parameter's own when none waits): what the undo list keeps, so that undoing AUTO goes back
    // to a leader's change made just before it. Without it, the parameter's value is kept.
    // Message thread, like appliquer.
    using FonctionValeur = std::function<float (const juce::String& id)>;
    FonctionValeur fonctionValeur;
    mutable std::mutex mutex;                 // guards message, and the capture against resizing
    juce::AudioBuffer<float> capture;         // resized by preparer only, under mutex
    // The capture's channels as raw pointers and its size, set by preparer under mutex: the
    // audio thread writes through them and never touches the buffer object, whose flags other
    // threads read.
    float* canauxCapture[2] {};
    std::atomic<int> echantillonsVoulus { 0 };
    std::atomic<int> canauxVoulus { 0 };
    juce::AudioBuffer<float> tamponAnalyse;   // message thread, then the worker it starts
    double frequence = 0.0;                   // under mutex
    // The clock of the time-outs, in high-resolution ms: the framework's counter; tests drive
    // their own. Message thread.
    std::function<double()> horloge { [] { return juce::Time::getMillisecondCounterHiRes(); } };
    double debut = 0.0;                       // horloge() at the start of listening
    std::atomic<int> positionEcriture { 0 };  // samples captured; may pass the length, read it clamped
    std::atomic<bool> enCapture { false };
    std::atomic<bool> resultatPret { false };
    std::atomic<int> etat { static_cast<int> (Etat::repos) };
    juce::AudioProcessorValueTreeState* arbreParametres = nullptr;
    std::thread filCalcul;
    Resultat resultat;
    Valeurs valeursAvant;
    juce::String message;

    static constexpr double secondesCapture = 6.0;
    static constexpr double secondesMaximum = 25.0;
    static constexpr float seuilAudible = 0.001f;

private:
    void changerEtat (Etat e) noexcept { etat.exchange (static_cast<int> (e)); }
    int capturesValides() const noexcept;     // caller holds mutex

    JUCE_DECLARE_NON_COPYABLE (Auto)
};
} // namespace velmora::autoreglage
