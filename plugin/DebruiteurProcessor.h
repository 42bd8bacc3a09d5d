#pragma once

#include "Auto.h"
#include "ChangementsEnAttente.h"
#include "EcouteChef.h"
#include "Membre.h"
#include "Moteur.h"
#include "Parametres.h"
#include "Reglages.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The plug-in's audio processor: owns the parameter tree and the engine, runs the flow of each
// audio block, and publishes what the other threads of the instance read (sample rings, level
// histories, meters).
//
// Threads:
// - Audio thread: processBlock, processBlockBypassed and traiterEtMesurer. They allocate
//   nothing and take no lock of ours; the engine only tries its own spin lock. A block that
//   finds parameter changes waiting in `changements` makes them first, through the framework's
//   parameter listeners (their locks, and a message posted to an open window), as the host's
//   own automation does on this thread.
// - The threads on which the host calls everything else (construction, preparation, state,
//   editor, programs), never while a block is being processed.
// - Any thread: the published fields below, each an atomic read without a lock.
class DebruiteurProcessor : public juce::AudioProcessor
{
public:
    static constexpr int tailleAnneau = 8192;      // twice the largest window a reader takes
    static constexpr int masqueAnneau = tailleAnneau - 1;
    static constexpr int masqueCompteurAnneau = 0x3fffffff;
    static constexpr int tailleHistorique = 1024;
    static constexpr int masqueHistorique = tailleHistorique - 1;
    static constexpr int tailleTranche = 1024;      // the engine never gets more at once
    static constexpr float seuilAudible = 1.0e-4f;  // input peak above which a block counts as heard
    static constexpr float niveauPlancherDb = -150.0f;

    DebruiteurProcessor();
    ~DebruiteurProcessor() override;

    // Single precision only: the double-precision overloads keep the framework's defaults.
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Also reports the latency of the rate the host has just set up (annoncerLatenceAvance).
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // JUCE 7's VST3 wrapper calls it from setupProcessing, just before it takes the host's rate,
    // and again before every block of process, on the audio thread. Either way, from the first
    // call on, getSampleRate is the host's rate, not the wrapper's placeholder: a block comes
    // only after setActive has prepared the plug-in at the rate set up (from a host that set
    // none up, the placeholder itself, whose latency prepareToPlay has then reported).
    // Any thread, the audio thread included: one atomic store, no lock, no allocation.
    void setNonRealtime (bool nonRealtime) noexcept override;

    // Reports the host's track name to the network; a host that gives no name changes nothing.
    // The host's thread; takes the member's mutex.
    void updateTrackProperties (const TrackProperties& properties) override;

    // The settings snapshot of the ten parameters: one atomic load each, then rounding and
    // clamping. Any thread; no allocation, no lock.
    Reglages lireReglages() const noexcept;

    // Runs the engine over the block in chunks of at most tailleTranche samples and publishes
    // rings, histories and meters. Audio thread only (or a thread that owns the processor while
    // nothing else processes); no allocation, no lock.
    void traiterEtMesurer (juce::AudioBuffer<float>& buffer, int canaux, const Reglages& reglages) noexcept;

    // ----------------------------------------------------------------------------------------
    // Message thread for the tree's own structure; the raw values are atomics (any thread).
    juce::AudioProcessorValueTreeState arbreParametres;

    // The changes the plug-in makes on its own (a leader's "regler", AUTO's values and undo):
    // left here by any thread, made by the audio thread at the start of each block, so that
    // the host hears of them in that block's output parameter changes and never from a thread
    // of ours. A change of the parameter by any other path, and a restored state, drops one
    // that waits: the latest change wins. Declared after the tree, whose parameters it listens
    // to, so that it goes first.
    ChangementsEnAttente changements;

    // Audio thread for processing; other threads only through its locked operations.
    Moteur moteur;

    // The network member: its own thread from construction on; stopped, with its callbacks
    // cleared, first thing in the destructor, before anything the callbacks reach goes.
    velmora::reseau::Membre membre;

    // The latency in ms as the window shows it: the engine's frame over the sample rate, 32 ms
    // before any preparation. Written by prepareToPlay; any thread reads it.
    std::atomic<double> latenceMs { 32.0 };

    // Meters: written by the audio thread with read-modify-write operations only, taken by a
    // reader with one exchange each, so no block's contribution is ever lost.
    std::atomic<double> instantDernierSon { 0.0 };  // high-resolution ms of the last audible block (load only)
    std::atomic<float> creteEntree { 0.0f };        // largest linear input peak since taken
    std::atomic<float> reductionCrete { 0.0f };     // largest engine reduction in dB since taken
    std::atomic<double> energieEntree { 0.0 };      // sum of squares of the mono input since taken
    std::atomic<double> energieSortie { 0.0 };      // sum of squares of the mono output since taken
    std::atomic<int64_t> nombreEchantillons { 0 };  // samples processed since taken

    // Rings of the latest mono samples, written element by element by the audio thread;
    // compteurAnneau (stored once per block) counts samples written, sample k is at k & masqueAnneau.
    std::array<std::atomic<float>, tailleAnneau> anneauEntree;
    std::array<std::atomic<float>, tailleAnneau> anneauSortie;
    std::atomic<int> compteurAnneau { 0 };

    // Level histories in dB, one entry per window of longueurFenetre samples; compteurHistorique
    // counts entries written (it jumps from the largest int back to 1024, never negative), entry
    // e is at e & masqueHistorique.
    std::array<std::atomic<float>, tailleHistorique> historiqueEntree;
    std::array<std::atomic<float>, tailleHistorique> historiqueSortie;
    std::array<std::atomic<float>, tailleHistorique> historiqueBruit;
    std::atomic<int> compteurHistorique { 0 };

    // The tree's raw (plain-unit) value of each parameter, in the parameter order; the pointers
    // belong to the tree and live as long as it does.
    std::vector<std::atomic<float>*> valeursBrutes;

    // The measurement thread: every 300 ms it takes the meters above (one exchange each) and,
    // while the member is connected, reports them, or the leader's request alone, to the
    // leader. Started last in the constructor, stopped first in the destructor; the object is
    // deleted after the controllers and before the member.
    class FilMesures : public juce::Thread
    {
    public:
        static constexpr int periodeMs = 300;
        static constexpr double silenceMs = 1000.0;  // audio older than this counts as stopped

        explicit FilMesures (DebruiteurProcessor& p);
        void run() override;

        // One pass at time `maintenant` (high-resolution ms, the clock of instantDernierSon):
        // takes the meters, sends what is due and returns it (void when nothing was sent).
        // The measurement thread; tests call it themselves once the thread is stopped.
        juce::var passe (double maintenant);

        DebruiteurProcessor& processeur;
    };
    std::unique_ptr<FilMesures> filMesures;

    // Audio thread only: the mono input and output of the current chunk, written by the engine.
    float monoEntree[tailleTranche] {};
    float monoSortie[tailleTranche] {};

    // The current history window: audio thread, and prepareToPlay outside processing.
    int longueurFenetre = 480;
    int echantillonsFenetre = 0;
    double sommeFenetreEntree = 0.0;
    double sommeFenetreSortie = 0.0;

    // The AUTO button's controller. Declared after the engine and the tree, so that it is
    // destroyed first: its destructor joins a running analysis, which reads the engine.
    velmora::autoreglage::Auto reglageAuto;

    // The leader's measurement requests, with their own inner controller; declared after
    // reglageAuto so that it goes first. Its controller is prepared and fed like reglageAuto.
    velmora::autoreglage::EcouteChef ecouteChef;

    // The analysis function of reglageAuto: starts from the engine's published adaptive
    // estimate when there is one, proposes settings, and seeds the engine's tracker with the
    // print it settled on. Runs on the controller's worker thread; touches the engine only
    // through its locked operations.
    velmora::autoreglage::Resultat analyserPourAuto (const juce::AudioBuffer<float>& enregistrement, double frequence);

    // The leader's measurement (ecouteChef's measurement function): the same start from the
    // engine's adaptive estimate, a report capped at 12 dB of reduction, and the engine's
    // tracker seeded with the print it settled on unless the report carries "erreur". Runs on
    // ecouteChef's worker thread; touches the engine only through its locked operations.
    juce::var mesurerPourChef (const juce::AudioBuffer<float>& enregistrement, double frequence, const juce::var& demande);

    // What the member needs from the processor: the host's description, the parameter list
    // over the tree and the two "regler" callbacks, which leave their change in `changements`;
    // then its thread is started at low priority. Once, on the constructing thread, before the
    // member's thread runs.
    static void configurerMembre (velmora::reseau::Membre& membre, juce::AudioProcessorValueTreeState& arbre,
                                  ChangementsEnAttente& changements);

    // The parameter list that "bonjour" and "parametres" carry. Member thread; reads values,
    // names and texts only; allocates.
    static juce::var listerParametres (juce::AudioProcessorValueTreeState& arbre);

    // The leader's "regler" (and AUTO's values, as plain values): the change waits in
    // `changements` and the next audio block makes it, as one gesture (begin, one value, end).
    // An unknown id does nothing; a value out of range is clamped (normalised to 0..1, plain to
    // the range, then snapped). Any thread; no lock, no allocation, no call into the host.
    static void reglerParametre (ChangementsEnAttente& changements, const juce::String& id, float valeur);
    static void reglerParametreBrut (ChangementsEnAttente& changements, const juce::String& id, float brut);

    // The leader's messages other than "regler" and "bienvenue" (unparsable ones included):
    // "ecoute-chef" goes to ecouteChef, everything else is ignored. Message thread.
    void recevoirAutreMessage (const juce::var& message);

private:
    int canauxDeTraitement() const noexcept;

    // Reports the latency of the rate the host gave last (getSampleRate), before prepareToPlay
    // has run at it. JUCE 7's VST3 wrapper takes a new rate in setupProcessing without calling
    // the plug-in, and JUCE 7 hosts read the latency after asking for the bus layout but before
    // activating, hence before prepareToPlay: the layout question is the only call in between.
    // Reports nothing before the host has set a rate up, and nothing when the latency is unchanged, so
    // prepareToPlay at the same rate tells the host nothing more. The host's thread (message
    // thread); the audio thread never reads the reported latency.
    void annoncerLatenceAvance() const;
    std::atomic<bool> frequenceDeLHote { false };   // set by setNonRealtime, never cleared

    // What both block flows do first: clear the channels above the processing count and hand
    // the block to AUTO's capture. False when the block passes unchanged (no sample, fewer
    // channels than the processing count, or a rate the engine refuses). Audio thread.
    bool entrerBloc (juce::AudioBuffer<float>& buffer, int canaux) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebruiteurProcessor)
};
