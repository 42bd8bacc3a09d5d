// mirelune-traiter: the project's offline host. Runs a WAV file once, in full, through the
// built VST3 bundle the way a host renders a track (learning and adaptive tracking need the
// whole passage), writes the result as a WAV and prints the levels before and after.
//
//   mirelune-traiter [--plugin BUNDLE] [--entree IN.wav] [--sortie OUT.wav] [id=valeur ...]
//
// Without --entree it generates the project's test recording and writes it next to the
// output, so both can be heard. Values are in the parameter's own units: reduction=18
// (dB), ronflement=1 (0 off, 1 = 50 Hz, 2 = 60 Hz), adaptatif=0, mix=80, sortie=-3 ...

#include "ChargeurVst3.h"
#include "TexteUtf8.h"
#include "EnregistrementEssai.h"
#include "Niveaux.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace
{
using namespace velmora::outils;

struct Plage
{
    const char* id;
    float minimum, maximum;
};

// Plain-unit ranges of the plug-in's parameters, to turn a value typed by the user into
// the normalised value a VST3 host sends.
const Plage plages[] = {
    { "reduction", 0.0f, 40.0f }, { "sensibilite", 0.0f, 10.0f }, { "lissage", 0.0f, 100.0f },
    { "ronflement", 0.0f, 2.0f }, { "harmoniques", 1.0f, 12.0f }, { "adaptatif", 0.0f, 1.0f },
    { "apprendre", 0.0f, 1.0f },  { "ecoute", 0.0f, 1.0f },       { "mix", 0.0f, 100.0f },
    { "sortie", -12.0f, 12.0f },
};

const Plage* trouverPlage (const juce::String& id)
{
    for (const auto& plage : plages)
        if (id == plage.id)
            return &plage;

    return nullptr;
}

void ecrire (const juce::String& texte) { std::cout << texte.toStdString() << std::endl; }
void signalerErreur (const juce::String& texte) { std::cerr << "mirelune-traiter : " << texte.toStdString() << std::endl; }

struct Options
{
    juce::File bundle = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".vst3/Mirelune.vst3");
    juce::File entree, sortie;
    juce::StringPairArray reglages; // keeps the order the user gave
    juce::StringArray ordre;
};

juce::String lireOptions (const juce::StringArray& arguments, Options& options)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& a = arguments[i];
        const auto suivant = [&]() { return i + 1 < arguments.size() ? arguments[++i] : juce::String(); };
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        if (a == "--plugin")
            options.bundle = cwd.getChildFile (suivant());
        else if (a == "--entree")
            options.entree = cwd.getChildFile (suivant());
        else if (a == "--sortie")
            options.sortie = cwd.getChildFile (suivant());
        else if (a.containsChar ('=') && ! a.startsWith ("-"))
        {
            const auto id = a.upToFirstOccurrenceOf ("=", false, false).trim();
            if (trouverPlage (id) == nullptr)
                return "paramètre inconnu : "_u8 + id;
            options.reglages.set (id, a.fromFirstOccurrenceOf ("=", false, false).trim());
            options.ordre.addIfNotAlreadyThere (id);
        }
        else
            return "argument inconnu : " + a
                   + "\nusage : mirelune-traiter [--plugin BUNDLE] [--entree IN.wav] [--sortie OUT.wav] [id=valeur ...]";
    }

    return {};
}

bool lireValeur (const juce::String& texte, float& valeur)
{
    const auto t = texte.toLowerCase();
    if (t == "on" || t == "oui") { valeur = 1.0f; return true; }
    if (t == "off" || t == "non") { valeur = 0.0f; return true; }
    if (! t.containsOnly ("0123456789.-+eE") || t.isEmpty())
        return false;
    valeur = t.getFloatValue();
    return true;
}

bool lireWav (const juce::File& fichier, juce::AudioBuffer<float>& signal, double& frequence, juce::String& erreur)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> lecteur (formats.createReaderFor (fichier));

    if (lecteur == nullptr)
    {
        erreur = "lecture impossible : " + fichier.getFullPathName();
        return false;
    }

    if (lecteur->numChannels < 1 || lecteur->numChannels > 2 || lecteur->lengthInSamples <= 0
        || lecteur->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        erreur = "le plug-in traite un fichier mono ou stéréo non vide : "_u8 + fichier.getFullPathName();
        return false;
    }

    signal.setSize (static_cast<int> (lecteur->numChannels), static_cast<int> (lecteur->lengthInSamples));
    lecteur->read (&signal, 0, signal.getNumSamples(), 0, true, true);
    frequence = lecteur->sampleRate;
    return true;
}

bool ecrireWav (const juce::File& fichier, const juce::AudioBuffer<float>& signal, double frequence, juce::String& erreur)
{
    fichier.getParentDirectory().createDirectory();
    fichier.deleteFile();
    std::unique_ptr<juce::OutputStream> flux (fichier.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> ecrivain;

    if (flux != nullptr)
        ecrivain.reset (wav.createWriterFor (flux.get(), frequence, static_cast<unsigned> (signal.getNumChannels()), 24, {}, 0));

    if (ecrivain == nullptr)
    {
        erreur = "écriture impossible : "_u8 + fichier.getFullPathName();
        return false;
    }

    flux.release(); // the writer owns the stream now
    if (! ecrivain->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()))
    {
        erreur = "écriture incomplète : "_u8 + fichier.getFullPathName();
        return false;
    }

    return true;
}

int traiter (const juce::StringArray& arguments)
{
    Options options;
    auto erreur = lireOptions (arguments, options);
    if (erreur.isNotEmpty())
    {
        signalerErreur (erreur);
        return 2;
    }

    juce::AudioBuffer<float> entree;
    double frequence = 48000.0;

    if (options.entree == juce::File())
    {
        if (options.sortie == juce::File())
            options.sortie = juce::File::getCurrentWorkingDirectory().getChildFile ("mirelune-essai-traite.wav");

        EnregistrementEssai essai;
        entree = essai.generer();
        frequence = essai.frequence;
        options.entree = options.sortie.getSiblingFile ("mirelune-essai.wav");

        if (! ecrireWav (options.entree, entree, frequence, erreur))
        {
            signalerErreur (erreur);
            return 1;
        }
    }
    else
    {
        if (! lireWav (options.entree, entree, frequence, erreur))
        {
            signalerErreur (erreur);
            return 1;
        }

        if (options.sortie == juce::File())
            options.sortie = options.entree.getSiblingFile (options.entree.getFileNameWithoutExtension() + "-mirelune.wav");
    }

    const int canaux = entree.getNumChannels();
    const int tailleBloc = 512;
    auto chargement = chargerVst3 (dossierBundle (options.bundle), frequence, tailleBloc);
    if (chargement.instance == nullptr)
    {
        signalerErreur (chargement.erreur);
        return 1;
    }

    auto& plugin = *chargement.instance;
    const auto disposition = canaux == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout voulue;
    voulue.inputBuses.add (disposition);
    voulue.outputBuses.add (disposition);

    if (! plugin.setBusesLayout (voulue))
    {
        signalerErreur ("le plug-in refuse " + juce::String (canaux) + " voie(s)");
        return 1;
    }

    juce::StringArray textesReglages;
    for (const auto& id : options.ordre)
    {
        const auto* plage = trouverPlage (id);
        auto* parametre = trouverParametre (plugin, id);
        float valeur = 0.0f;

        if (parametre == nullptr || ! lireValeur (options.reglages[id], valeur))
        {
            signalerErreur ("valeur ou paramètre invalide : "_u8 + id + "=" + options.reglages[id]);
            return 2;
        }

        const float normalisee = juce::jlimit (0.0f, 1.0f, (valeur - plage->minimum) / (plage->maximum - plage->minimum));
        parametre->setValueNotifyingHost (normalisee);
        textesReglages.add (id + " = " + (parametre->getText (normalisee, 64) + " " + parametre->getLabel()).trim());
    }

    plugin.setNonRealtime (true);
    plugin.prepareToPlay (frequence, tailleBloc);
    pomperMessages (300);
    const int latence = plugin.getLatencySamples();

    // The tail of zeros lets the last L samples out; the first L output samples are the
    // delay and are dropped, so the output lines up with the input.
    const int longueur = entree.getNumSamples();
    juce::AudioBuffer<float> travail (canaux, longueur + latence);
    travail.clear();
    for (int c = 0; c < canaux; ++c)
        travail.copyFrom (c, 0, entree, c, 0, longueur);

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    traiterParBlocs (plugin, travail, { tailleBloc }, false);
    const auto duree = (juce::Time::getMillisecondCounterHiRes() - debut) / 1000.0;
    plugin.releaseResources();

    juce::AudioBuffer<float> sortie (canaux, longueur);
    for (int c = 0; c < canaux; ++c)
        sortie.copyFrom (c, 0, travail, c, latence, longueur);

    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < longueur; ++i)
            if (! std::isfinite (sortie.getSample (c, i)))
            {
                signalerErreur ("la sortie contient des valeurs non finies");
                return 1;
            }

    if (! ecrireWav (options.sortie, sortie, frequence, erreur))
    {
        signalerErreur (erreur);
        return 1;
    }

    const auto secondes = juce::String (longueur / frequence, 1).replaceCharacter ('.', ',');
    ecrire ("Mirelune : traitement hors ligne");
    ecrire ("  plug-in           " + dossierBundle (options.bundle).getFullPathName() + " (latence "
            + juce::String (latence) + " échantillons)"_u8);
    ecrire ("  entrée            "_u8 + options.entree.getFullPathName() + " (" + secondes + " s, "
            + juce::String (canaux) + " voie(s), " + juce::String (juce::roundToInt (frequence)) + " Hz)");
    ecrire ("  réglages          "_u8 + (textesReglages.isEmpty() ? juce::String ("par défaut"_u8) : textesReglages.joinIntoString (", ")));
    ecrire ("  niveau RMS        avant " + texteDb (niveauRmsDb (entree)) + "   après "_u8 + texteDb (niveauRmsDb (sortie)));
    ecrire ("  niveau des pauses avant " + texteDb (niveauPausesDb (entree, frequence)) + "   après "_u8
            + texteDb (niveauPausesDb (sortie, frequence)));
    ecrire ("  durée du calcul   "_u8 + juce::String (duree, 2).replaceCharacter ('.', ',') + " s");
    ecrire ("  sortie            " + options.sortie.getFullPathName());
    return 0;
}

class TraiterApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "mirelune-traiter"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (traiter (getCommandLineParameterArray()));
        quit();
    }

    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
};
} // namespace

START_JUCE_APPLICATION (TraiterApp)
