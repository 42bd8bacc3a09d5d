// Host check: loads the built VST3 bundle from disk as a host does and compares what a host
// sees with the plug-in's identity, parameters, bus layouts, latency, delay and saved state.
// Every mismatch is printed; the exit code is the number of mismatches (0 = all good).
//
//   mirelune-verification-hote <Mirelune.vst3 | its module file>
//
// It is a JUCEApplication run under xvfb-run: the checks run synchronously in initialise,
// on the message thread, which the VST3 calls expect.

#include "ChargeurVst3.h"
#include "Constat.h"
#include "EnregistrementEssai.h"
#include "Niveaux.h"
#include "PortEssai.h"
#include "TexteUtf8.h"
#include "VerificationFabrique.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <array>
#include <memory>
#include <cmath>
#include <vector>

namespace
{
using namespace velmora::outils;

struct TexteAttendu
{
    float normalisee;
    const char* texte;
};

struct ParametreAttendu
{
    const char* id;
    const char* nom;
    const char* unite;
    float defaut;   // normalised
    int crans;      // steps a host offers; 0 when the host gets a continuous parameter
    std::vector<TexteAttendu> textes;
};

// What a host must list, in this order, with the value texts it must show.
const std::vector<ParametreAttendu> parametresAttendus {
    { "reduction", "Reduction", "dB", 12.0f / 40.0f, 0,
      { { 12.0f / 40.0f, "12.0" }, { 0.0f, "0.0" }, { 1.0f, "40.0" }, { 0.45f, "18.0" } } },
    { "sensibilite", "Sensitivity", "", 0.5f, 0, { { 0.5f, "5.0" }, { 1.0f, "10.0" }, { 0.75f, "7.5" } } },
    { "lissage", "Smoothing", "%", 0.5f, 0, { { 0.5f, "50" }, { 0.0f, "0" }, { 1.0f, "100" } } },
    { "ronflement", "Hum", "", 0.0f, 3, { { 0.0f, "Off" }, { 0.5f, "50 Hz" }, { 1.0f, "60 Hz" } } },
    // JUCE's int parameter does not call itself discrete, so a VST3 host gets it without steps
    // and reads its integer values through the texts.
    { "harmoniques", "Harmonics", "", 5.0f / 11.0f, 0,
      { { 5.0f / 11.0f, "6" }, { 0.0f, "1" }, { 1.0f, "12" }, { 2.0f / 11.0f, "3" } } },
    { "adaptatif", "Adaptive", "", 1.0f, 2, { { 1.0f, "On" }, { 0.0f, "Off" } } },
    { "apprendre", "Learn", "", 0.0f, 2, { { 0.0f, "Off" }, { 1.0f, "On" } } },
    { "ecoute", "Listen", "", 0.0f, 2, { { 0.0f, "Off" }, { 1.0f, "On" } } },
    { "mix", "Mix", "%", 1.0f, 0, { { 1.0f, "100" }, { 0.0f, "0" }, { 0.8f, "80" } } },
    { "sortie", "Output", "dB", 0.5f, 0,
      { { 0.5f, "0.0" }, { 1.0f, "+12.0" }, { 0.0f, "-12.0" }, { 0.375f, "-3.0" }, { 0.75f, "+6.0" } } },
};

// Latency the host must see after preparing, in samples.
struct Latence
{
    double frequence;
    int echantillons;
};
const std::array<Latence, 2> latences { { { 44100.0, 1412 }, { 48000.0, 1536 } } };

// Block sizes a host may use, in turn, within one run; the largest is announced in prepare.
const std::vector<int> taillesBlocs { 1, 64, 512, 2500, 4096 };
constexpr int blocMaximum = 4096;

juce::AudioProcessor::BusesLayout disposition (const juce::AudioChannelSet& entree, const juce::AudioChannelSet& sortie)
{
    juce::AudioProcessor::BusesLayout d;
    d.inputBuses.add (entree);
    d.outputBuses.add (sortie);
    return d;
}

void verifierDescription (const juce::PluginDescription& d, Constat& constat)
{
    constat.section ("Description lue par l'hôte JUCE"_u8);
    constat.egal (d.name, "Mirelune", "nom");
    constat.egal (d.manufacturerName, "Velmora", "éditeur"_u8);
    constat.egal (d.version, "1.0.0", "version");
    constat.egal (d.category, "Fx|Restoration", "catégorie"_u8);
    constat.verifier (! d.isInstrument, "ce n'est pas un instrument");
    constat.egal (d.numInputChannels, 2, "voies d'entrée par défaut"_u8);
    constat.egal (d.numOutputChannels, 2, "voies de sortie par défaut"_u8);
}

void verifierParametres (juce::AudioPluginInstance& plugin, Constat& constat)
{
    constat.section ("Paramètres"_u8);
    const auto& parametres = plugin.getParameters();

    if (! constat.egal (parametres.size(), (juce::int64) parametresAttendus.size() + 1, "dix paramètres et le contournement"_u8))
        return;

    for (size_t i = 0; i < parametresAttendus.size(); ++i)
    {
        const auto& attendu = parametresAttendus[i];
        auto* p = parametres[(int) i];
        const auto quoi = juce::String ("paramètre "_u8) + juce::String ((int) i) + " \"" + attendu.id + "\" : ";

        if (auto* avecId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            constat.egal (avecId->getParameterID(), identifiantVst3 (attendu.id), quoi + "identifiant VST3 tiré de l'id"_u8);

        constat.egal (p->getName (128), attendu.nom, quoi + "nom");
        constat.egal (p->getLabel(), attendu.unite, quoi + "unité"_u8);
        constat.proche (p->getDefaultValue(), attendu.defaut, 1e-6, quoi + "valeur par défaut (normalisée)"_u8);
        constat.proche (p->getValue(), attendu.defaut, 1e-6, quoi + "valeur initiale (normalisée)"_u8);
        constat.verifier (p->isAutomatable(), quoi + "automatisable");

        if (attendu.crans > 0)
            constat.egal (p->getNumSteps(), attendu.crans, quoi + "nombre de crans");
        else
            constat.verifier (! p->isDiscrete(), quoi + "continu pour l'hôte"_u8);

        for (const auto& t : attendu.textes)
            constat.egal (p->getText (t.normalisee, 128), t.texte,
                          quoi + "texte à "_u8 + juce::String (t.normalisee, 4));
    }

    auto* contournement = parametres.getLast();
    constat.egal (contournement->getName (128), "Bypass", "dernier paramètre : contournement du wrapper"_u8);
    constat.verifier (plugin.getBypassParameter() == contournement, "l'hôte le reconnaît comme contournement"_u8);
    constat.egal (contournement->getNumSteps(), 2, "contournement : deux crans");
}

void verifierDispositions (juce::AudioPluginInstance& plugin, Constat& constat)
{
    constat.section ("Dispositions des bus");
    using Set = juce::AudioChannelSet;
    plugin.releaseResources();

    struct Cas
    {
        juce::String nom;
        Set entree, sortie;
        bool acceptee;
    };
    const Cas cas[] = {
        { "mono / mono", Set::mono(), Set::mono(), true },
        { "stéréo / stéréo"_u8, Set::stereo(), Set::stereo(), true },
        { "mono / stéréo"_u8, Set::mono(), Set::stereo(), false },
        { "stéréo / mono"_u8, Set::stereo(), Set::mono(), false },
        { "LCR / LCR", Set::createLCR(), Set::createLCR(), false },
        { "quadriphonie", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1 / 5.1", Set::create5point1(), Set::create5point1(), false },
    };

    // Only speaker arrangements are asked here: a VST3 host switches buses off with
    // activateBus, which JUCE's wrapper accepts in any combination by design.
    for (const auto& c : cas)
        constat.verifier (plugin.checkBusesLayoutSupported (disposition (c.entree, c.sortie)) == c.acceptee,
                          c.nom + (c.acceptee ? " acceptée"_u8 : " refusée"_u8));
}

// An impulse in each channel (at different places, so that a swap or a mix shows) must
// come out exactly L samples later, at the same height, with nothing else around it.
void verifierImpulsion (juce::AudioPluginInstance& plugin, int canaux, int latence, bool contourne,
                        const juce::String& cas, Constat& constat)
{
    constexpr int position = 3000;
    constexpr float hauteur = 0.5f;
    const int longueur = position + 200 + latence + 4096;
    juce::AudioBuffer<float> signal (canaux, longueur);
    signal.clear();
    for (int c = 0; c < canaux; ++c)
        signal.setSample (c, position + 150 * c, hauteur);

    plugin.reset();
    traiterParBlocs (plugin, signal, taillesBlocs, contourne);

    for (int c = 0; c < canaux; ++c)
    {
        const float* y = signal.getReadPointer (c);
        int pic = 0;
        float reste = 0.0f;

        for (int i = 1; i < longueur; ++i)
            if (std::abs (y[i]) > std::abs (y[pic]))
                pic = i;

        for (int i = 0; i < longueur; ++i)
            if (i != pic)
                reste = std::max (reste, std::abs (y[i]));

        const auto voie = cas + ", voie " + juce::String (c) + " : ";
        const double niveauPic = 20.0 * std::log10 (std::max (1e-12, (double) std::abs (y[pic]) / hauteur));
        const double niveauReste = 20.0 * std::log10 (std::max (1e-12, (double) reste / hauteur));

        constat.egal (pic - (position + 150 * c), latence, voie + "retard de l'impulsion (échantillons)"_u8);
        constat.proche (niveauPic, 0.0, 0.1, voie + "hauteur de l'impulsion", " dB");
        constat.verifier (niveauReste < -60.0, voie + "rien d'autre au-dessus de -60 dB",
                          "plus grand reste " + juce::String (niveauReste, 1) + " dB");
    }
}

void regler (juce::AudioPluginInstance& plugin, const char* id, float normalisee)
{
    if (auto* p = trouverParametre (plugin, id))
        p->setValueNotifyingHost (normalisee);
}

// Hosts that render offline may ask for the latency before they activate the plug-in: they
// must get that of 48 kHz, not 0. JUCE's hosting asks only when it prepares, so the question
// goes straight to the module's audio processor, on an instance never prepared.
void verifierLatenceAvantPreparation (juce::AudioPluginInstance& plugin, Constat& constat)
{
    using namespace Steinberg;
    constat.section ("Latence avant la préparation"_u8);

    auto* processeur = processeurDuModule (plugin);
    if (! constat.verifier (processeur != nullptr, "le composant donne son processeur audio"_u8))
        return;

    constat.egal ((int) processeur->getLatencySamples(), 1536, "latence lue avant toute préparation"_u8);
    processeur->release();
}

// Hosts built on JUCE 7 (offline renderers among them) read the latency after setupProcessing
// and setBusArrangements, before activating, so before the plug-in prepares at the new rate:
// the latency they read must already be that of the new rate. The calls go straight to the
// module's audio processor, in that order, and the plug-in is never activated here.
void verifierLatenceAvantActivation (juce::AudioPluginInstance& plugin, Constat& constat)
{
    using namespace Steinberg;
    constat.section ("Latence lue avant l'activation"_u8);

    plugin.releaseResources();
    auto* processeur = processeurDuModule (plugin);
    if (! constat.verifier (processeur != nullptr, "le composant donne son processeur audio"_u8))
        return;

    struct Cas
    {
        double frequence;
        int echantillons;   // 0: a rate the plug-in passes through undelayed
    };
    for (const auto& c : { Cas { 96000.0, 3072 }, Cas { 44100.0, 1412 }, Cas { 500.0, 0 }, Cas { 48000.0, 1536 } })
    {
        Vst::ProcessSetup configuration {};
        configuration.processMode = Vst::kOffline;
        configuration.symbolicSampleSize = Vst::kSample32;
        configuration.maxSamplesPerBlock = blocMaximum;
        configuration.sampleRate = c.frequence;
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;

        const auto cas = juce::String (c.frequence, 0) + " Hz";
        constat.verifier (processeur->setupProcessing (configuration) == kResultTrue, cas + " : configuration acceptée"_u8);
        constat.verifier (processeur->setBusArrangements (&stereo, 1, &stereo, 1) == kResultTrue, cas + " : disposition stéréo acceptée"_u8);
        constat.egal ((int) processeur->getLatencySamples(), c.echantillons, cas + " : latence lue avant l'activation"_u8);
    }
    processeur->release();
}

void verifierLatenceEtRetard (juce::AudioPluginInstance& plugin, Constat& constat)
{
    using Set = juce::AudioChannelSet;

    for (const auto& [nomDisposition, set] : { std::pair<juce::String, Set> { "mono", Set::mono() },
                                                std::pair<juce::String, Set> { "stéréo"_u8, Set::stereo() } })
    {
        plugin.releaseResources();
        if (! constat.verifier (plugin.setBusesLayout (disposition (set, set)), "l'hôte passe en "_u8 + nomDisposition))
            continue;

        for (const auto& l : latences)
        {
            const auto cas = nomDisposition + " à "_u8 + juce::String (juce::roundToInt (l.frequence)) + " Hz";
            constat.section ("Latence et retard, " + cas);

            plugin.releaseResources();
            plugin.prepareToPlay (l.frequence, blocMaximum);
            pomperMessages (300);
            constat.egal (plugin.getLatencySamples(), l.echantillons, cas + " : latence vue par l'hôte"_u8);

            // Active with no reduction, the processing must be transparent apart from its delay.
            regler (plugin, "reduction", 0.0f);
            verifierImpulsion (plugin, set.size(), l.echantillons, false, cas + ", actif", constat);

            // Bypassed, even with the default reduction set, it is the input delayed by L.
            regler (plugin, "reduction", 12.0f / 40.0f);
            verifierImpulsion (plugin, set.size(), l.echantillons, true, cas + ", contourné"_u8, constat);
        }
    }

    plugin.releaseResources();
}

// The plug-in's own part of the component state: "VC2!", the XML length, one-line XML,
// a zero byte; JUCE's wrapper appends its private trailer after it.
void verifierOctetsEtat (const juce::MemoryBlock& etatHote, Constat& constat)
{
    auto enveloppe = juce::AudioProcessor::getXmlFromBinary (etatHote.getData(), (int) etatHote.getSize());
    if (! constat.verifier (enveloppe != nullptr && enveloppe->getChildByName ("IComponent") != nullptr,
                            "l'état de l'hôte contient l'état du composant"_u8))
        return;

    juce::MemoryBlock octets;
    constat.verifier (octets.fromBase64Encoding (enveloppe->getChildByName ("IComponent")->getAllSubText()),
                      "état du composant lisible"_u8);

    if (! constat.verifier (octets.getSize() > 9, "état du composant non vide"_u8))
        return;

    const auto* o = static_cast<const juce::uint8*> (octets.getData());
    constat.egal (juce::String::fromUTF8 ((const char*) o, 4), "VC2!", "état : les quatre premiers octets"_u8);
    const auto longueurXml = (juce::int64) juce::ByteOrder::littleEndianInt (o + 4);

    if (! constat.verifier (longueurXml > 0 && 8 + longueurXml < (juce::int64) octets.getSize(), "état : longueur plausible"_u8,
                            juce::String (longueurXml)))
        return;

    constat.egal (o[8 + longueurXml], 0, "état : un zéro suit le XML"_u8);
    const auto xml = juce::String::fromUTF8 ((const char*) o + 8, (int) longueurXml);
    constat.verifier (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), "état : déclaration XML"_u8);
    constat.verifier (! xml.containsAnyOf ("\r\n"), "état : XML sur une ligne"_u8);

    auto racine = juce::parseXML (xml);
    if (! constat.verifier (racine != nullptr, "état : XML lisible"_u8))
        return;

    constat.egal (racine->getTagName(), "MIRELUNE", "état : racine"_u8);

    const std::pair<const char*, double> valeurs[] = { { "reduction", 18.0 }, { "ronflement", 1.0 }, { "harmoniques", 3.0 },
                                                      { "adaptatif", 0.0 }, { "apprendre", 1.0 }, { "mix", 80.0 },
                                                      { "sortie", -3.0 } };
    for (const auto& [id, valeur] : valeurs)
    {
        auto* param = racine->getChildByAttribute ("id", id);
        if (constat.verifier (param != nullptr && param->getTagName() == "PARAM", juce::String ("état : PARAM "_u8) + id))
            constat.proche (param->getDoubleAttribute ("value"), valeur, 1e-4, juce::String ("état : valeur de "_u8) + id);
    }
}

// What the README's first command shows, checked: the test recording once through the
// hosted plug-in with reduction=18 ronflement=1 loses its hum and hiss between words and
// keeps its voice level.
void verifierDebruitage (juce::AudioPluginInstance& plugin, Constat& constat)
{
    constat.section ("Débruitage de l'enregistrement d'essai"_u8);

    EnregistrementEssai essai;
    const auto entree = essai.generer();
    const int longueur = entree.getNumSamples();

    plugin.releaseResources();
    const auto mono = juce::AudioChannelSet::mono();
    if (! constat.verifier (plugin.setBusesLayout (disposition (mono, mono)), "l'hôte passe en mono"_u8))
        return;

    for (size_t i = 0; i < parametresAttendus.size(); ++i)
        regler (plugin, parametresAttendus[i].id, parametresAttendus[i].defaut);
    regler (plugin, "reduction", 18.0f / 40.0f);
    regler (plugin, "ronflement", 0.5f);

    plugin.prepareToPlay (essai.frequence, 512);
    pomperMessages (300);
    const int latence = plugin.getLatencySamples();

    juce::AudioBuffer<float> travail (1, longueur + latence);
    travail.clear();
    travail.copyFrom (0, 0, entree, 0, 0, longueur);
    traiterParBlocs (plugin, travail, { 512 }, false);
    plugin.releaseResources();

    juce::AudioBuffer<float> sortie (1, longueur);
    sortie.copyFrom (0, 0, travail, 0, latence, longueur);

    const double pausesAvant = niveauPausesDb (entree, essai.frequence);
    const double pausesApres = niveauPausesDb (sortie, essai.frequence);
    const double rmsAvant = niveauRmsDb (entree);
    const double rmsApres = niveauRmsDb (sortie);

    constat.verifier (pausesAvant - pausesApres >= 18.0, "les pauses baissent d'au moins 18 dB"_u8,
                      juce::String (pausesAvant, 1) + " dB -> " + juce::String (pausesApres, 1) + " dB");
    constat.proche (rmsApres, rmsAvant, 1.5, "le niveau de la voix reste à 1,5 dB près"_u8, " dB");
}

void verifierEtat (juce::AudioPluginInstance& source, const juce::File& bundle, Constat& constat)
{
    constat.section ("État enregistré et restauré par l'hôte"_u8);

    const std::pair<const char*, float> reglages[] = {
        { "reduction", 0.45f },    { "sensibilite", 0.75f }, { "lissage", 0.3f }, { "ronflement", 0.5f },
        { "harmoniques", 2.0f / 11.0f }, { "adaptatif", 0.0f }, { "apprendre", 1.0f }, { "ecoute", 1.0f },
        { "mix", 0.8f },           { "sortie", 0.375f },
    };

    for (const auto& [id, valeur] : reglages)
        regler (source, id, valeur);

    // One block lets the changes reach the processor the way a host delivers them.
    source.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (source.getTotalNumInputChannels(), 512);
    silence.clear();
    traiterParBlocs (source, silence, { 512 }, false);
    pomperMessages (100);

    juce::MemoryBlock etat;
    source.getStateInformation (etat);
    verifierOctetsEtat (etat, constat);
    source.releaseResources();

    auto chargement = chargerVst3 (bundle, 48000.0, 512);
    if (! constat.verifier (chargement.instance != nullptr, "une seconde instance se crée"_u8, chargement.erreur))
        return;

    auto& cible = *chargement.instance;
    cible.setStateInformation (etat.getData(), (int) etat.getSize());
    pomperMessages (200);

    for (const auto& [id, valeur] : reglages)
    {
        auto* p = trouverParametre (cible, id);
        if (! constat.verifier (p != nullptr, juce::String ("restauré : paramètre "_u8) + id))
            continue;

        // A restored instance never starts by learning.
        const float attendue = juce::String (id) == "apprendre" ? 0.0f : valeur;
        constat.proche (p->getValue(), attendue, 1e-6, juce::String ("restauré : "_u8) + id + " (normalisé)"_u8);
        constat.egal (p->getText (p->getValue(), 128), p->getText (attendue, 128), juce::String ("restauré : texte de "_u8) + id);
    }
}

// The window as a host opens it: on the desktop at its fixed size, then closed.
void verifierFenetre (juce::AudioPluginInstance& plugin, Constat& constat)
{
    constat.section ("Fenêtre ouverte par l'hôte"_u8);
    if (! constat.verifier (plugin.hasEditor(), "le plug-in a une fenêtre"_u8))
        return;

    std::unique_ptr<juce::AudioProcessorEditor> fenetre (plugin.createEditorIfNeeded());
    if (! constat.verifier (fenetre != nullptr, "la fenêtre se crée"_u8))
        return;

    fenetre->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    fenetre->setVisible (true);
    pomperMessages (500);

    constat.egal (fenetre->getWidth(), 980, "largeur de la fenêtre"_u8);
    constat.egal (fenetre->getHeight(), 624, "hauteur de la fenêtre"_u8);
    constat.verifier (fenetre->isShowing(), "la fenêtre est affichée"_u8);

    fenetre.reset();
    pomperMessages (100);
    constat.verifier (plugin.getActiveEditor() == nullptr, "la fenêtre fermée est oubliée"_u8);
}

int lancerVerifications (const juce::String& chemin)
{
    Constat constat;
    const auto bundle = dossierBundle (juce::File::getCurrentWorkingDirectory().getChildFile (chemin));
    std::cout << "Bundle : " << bundle.getFullPathName().toStdString() << std::endl;

    ModuleBrut module (moduleDuBundle (bundle));
    module.verifierFabrique (constat);

    {
        auto chargement = chargerVst3 (bundle, 44100.0, blocMaximum);
        constat.section ("Chargement par l'hôte VST3 de JUCE"_u8);

        if (constat.verifier (chargement.instance != nullptr, "le bundle se charge", chargement.erreur))
        {
            auto& plugin = *chargement.instance;
            verifierLatenceAvantPreparation (plugin, constat);
            verifierDescription (chargement.description, constat);
            constat.egal (plugin.getName(), "Mirelune", "nom de l'instance");
            verifierParametres (plugin, constat);
            verifierFenetre (plugin, constat);
            verifierDispositions (plugin, constat);
            verifierLatenceAvantActivation (plugin, constat);
            verifierLatenceEtRetard (plugin, constat);
            verifierDebruitage (plugin, constat);
            verifierEtat (plugin, bundle, constat);
        }
    }

    pomperMessages (100);
    std::cout << (constat.nombreEchecs() == 0 ? juce::String ("Tout concorde.")
                                              : juce::String (constat.nombreEchecs()) + " écart(s)."_u8)
                     .toStdString()
              << std::endl;
    return constat.nombreEchecs();
}

class VerificationHote : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "mirelune-verification-hote"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        fixerPortEssai ("20700");
        const auto arguments = getCommandLineParameterArray();

        if (arguments.size() != 1)
        {
            std::cerr << "usage : mirelune-verification-hote <Mirelune.vst3>" << std::endl;
            setApplicationReturnValue (2);
        }
        else
        {
            setApplicationReturnValue (juce::jmin (lancerVerifications (arguments[0]), 100));
        }

        quit();
    }

    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
};
} // namespace

START_JUCE_APPLICATION (VerificationHote)
