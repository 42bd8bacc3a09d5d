// mirelune-traiter: the project's offline host. Streams a WAV file once, in full, through the
// built VST3 bundle the way a host renders a track (learning and adaptive tracking follow the
// whole passage), writes the result as a WAV coded like the input and prints the levels
// before and after. `--help` lists the options and every parameter with its range.
//
// A user's recording is never lost: the result goes to a temporary file beside the output
// and replaces it only once complete and on disk; the input itself, a folder or a special
// file is never written over (the input only with --ecraser-entree).

#include "ChargeurVst3.h"
#include "EcritureSure.h"
#include "EnregistrementEssai.h"
#include "FichierWav.h"
#include "Niveaux.h"
#include "TexteUtf8.h"

#include "Moteur.h"
#include "LireNombre.h"
#include "Parametres.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <csignal>
#include <iostream>

#include <unistd.h>

namespace
{
using namespace velmora::outils;

// Frames per block, used both to prepare the plug-in and as the largest block fed to it. Memory
// use depends on this, not on the file's length.
constexpr int tailleBloc = 512;

// Results go to standard output. Errors and warnings go to standard error with the program's name
// in front, so the summary can be redirected apart from them.
void ecrire (const juce::String& texte) { std::cout << texte.toStdString() << std::endl; }
void signalerErreur (const juce::String& texte) { std::cerr << "mirelune-traiter : " << texte.toStdString() << std::endl; }
void avertir (const juce::String& texte) { signalerErreur ("avertissement : " + texte); }

juce::String depuisUtf8 (const std::string& texte) { return juce::String::fromUTF8 (texte.c_str()); }

// Turns the decimal point of a formatted number into a comma, as the program's French output
// writes numbers.
juce::String virgule (const juce::String& texte) { return texte.replaceCharacter ('.', ','); }

// A number as the user types it or as the plug-in writes it: decimal point or comma, an
// ASCII or a true minus sign.
bool lireNombre (const juce::String& brut, double& valeur)
{
    // The true minus and the comma are normalised first, so "−3,5" becomes "-3.5". Texts with
    // other characters, with no digit or with two points (as "1.2.3") are refused before
    // lireNombreFini decides. On refusal valeur is set to 0.
    const auto t = brut.trim().replace ("\xe2\x88\x92"_u8, "-").replaceCharacter (',', '.');
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE") || ! t.containsAnyOf ("0123456789")
        || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return false;

    const auto lu = lireNombreFini (t);
    valeur = lu.value_or (0.0);
    return lu.has_value();
}

// Checks a typed id against the known ids before any plug-in is loaded, so a misspelt id fails at
// once with the list of valid ones.
bool estIdentifiant (const juce::String& id)
{
    for (const auto* connu : identifiantsParametres)
        if (id == connu)
            return true;
    return false;
}

juce::String listeIdentifiants()
{
    juce::StringArray ids;
    for (const auto* id : identifiantsParametres)
        ids.add (id);
    return ids.joinIntoString (", ");
}

// What the hosted plug-in says about one of its parameters: a list of choices (a switch or
// a menu), or a range of numbers, whole or not, read from the texts it gives at both ends.
struct DescriptionParametre
{
    juce::String id;
    // Borrowed from the plug-in instance; null until decrire finds the parameter.
    juce::AudioProcessorParameter* parametre = nullptr;
    // Holds one text per step. It is non-empty only for a discrete parameter whose end texts are
    // not both numbers, and then the parameter is handled as a list of choices.
    juce::StringArray choix;
    // The numbers read from the texts at normalised 0 and 1, so they are in the parameter's
    // displayed unit.
    double minimum = 0.0, maximum = 0.0;
    bool entier = false;

    bool estChoix() const { return ! choix.isEmpty(); }

    juce::String unite() const { return parametre->getLabel().trim(); }

    // Display text of a normalised value, with a decimal comma and the unit appended; trim drops
    // the trailing space when the unit is empty.
    juce::String texte (float normalisee) const
    {
        return (virgule (parametre->getText (normalisee, 64)) + " " + unite()).trim();
    }

    juce::String plage() const
    {
        if (estChoix())
        {
            juce::StringArray options;
            for (int k = 0; k < choix.size(); ++k)
                options.add (juce::String (k) + " = " + choix[k]);
            return "choix " + options.joinIntoString (", ");
        }

        return "de " + virgule (parametre->getText (0.0f, 64)) + " à "_u8 + texte (1.0f)
               + (entier ? " (entier)" : "");
    }

    juce::String defaut() const
    {
        const float d = parametre->getDefaultValue();
        if (estChoix())
        {
            // A choice's index is its normalised default scaled by the number of steps: with three
            // choices, 0.5 gives index 1.
            const int k = juce::roundToInt (d * static_cast<float> (choix.size() - 1));
            return juce::String (k) + " (" + choix[k] + ")";
        }
        return texte (d);
    }

    // The normalised value for a typed value, or a French refusal that gives the range.
    bool normaliser (const juce::String& brut, float& normalisee, juce::String& erreur) const
    {
        const auto refus = id + "=" + brut + " refusé : "_u8;

        if (estChoix())
        {
            const auto t = brut.trim();
            int k = -1;
            double nombre = 0.0;
            // A choice may be given by its index, by oui or non when there are exactly two, or by
            // its text ignoring case. With choices {"Off","On"}, "1", "oui" and "on" all give
            // index 1. An index must be whole and below the number of choices.
            if (lireNombre (t, nombre) && nombre == std::floor (nombre) && nombre >= 0.0 && nombre < choix.size())
                k = static_cast<int> (nombre);
            else if (choix.size() == 2 && (t.equalsIgnoreCase ("non") || t.equalsIgnoreCase ("oui")))
                k = t.equalsIgnoreCase ("oui") ? 1 : 0;
            else
                k = choix.indexOf (t, true);

            if (k < 0)
            {
                erreur = refus + plage();
                return false;
            }

            // Indices map evenly onto 0..1: with three choices, index 1 becomes 0.5.
            normalisee = static_cast<float> (k) / static_cast<float> (choix.size() - 1);
            return true;
        }

        double valeur = 0.0;
        if (! lireNombre (brut, valeur))
        {
            erreur = refus + "nombre attendu, " + plage();
            return false;
        }

        // A tolerance of a billionth of the range, and at least 1e-9, lets a value equal to a
        // bound pass despite rounding: for 0 to 100 it is 1e-7.
        const double marge = 1e-9 * juce::jmax (1.0, std::abs (maximum - minimum));
        if (valeur < minimum - marge || valeur > maximum + marge || (entier && valeur != std::floor (valeur)))
        {
            erreur = refus + (entier && valeur != std::floor (valeur) ? "nombre entier attendu, " : "hors plage, ") + plage();
            return false;
        }

        // The plug-in converts the value's text itself, so its own scaling applies. The clamp
        // keeps the result in 0..1 when the value sits just outside a bound, within the tolerance.
        normalisee = juce::jlimit (0.0f, 1.0f, parametre->getValueForText (juce::String (valeur, 6)));
        return true;
    }
};

// Fills a description from the plug-in alone. A discrete parameter whose end texts both read as
// numbers is kept as a numeric range. Any other discrete one becomes a list of at least two texts,
// one per step, at evenly spaced normalised values. A continuous parameter whose ends don't read
// as numbers is refused.
bool decrire (juce::AudioPluginInstance& plugin, const juce::String& id, DescriptionParametre& description)
{
    description.id = id;
    description.parametre = trouverParametre (plugin, id);
    if (description.parametre == nullptr)
        return false;

    auto& p = *description.parametre;
    double bas = 0.0, haut = 0.0;
    const auto texteBas = p.getText (0.0f, 64), texteHaut = p.getText (1.0f, 64);

    if (p.isDiscrete() && ! (lireNombre (texteBas, bas) && lireNombre (texteHaut, haut)))
    {
        const int pas = juce::jmax (2, p.getNumSteps());
        for (int k = 0; k < pas; ++k)
            description.choix.add (p.getText (static_cast<float> (k) / static_cast<float> (pas - 1), 64));
        return true;
    }

    if (! (lireNombre (texteBas, bas) && lireNombre (texteHaut, haut)))
        return false;

    description.minimum = bas;
    description.maximum = haut;
    // Whole when neither end text shows a decimal separator: "0" to "20" is whole, "-12,0" to "0"
    // is not.
    description.entier = ! texteBas.containsAnyOf (".,") && ! texteHaut.containsAnyOf (".,");
    return true;
}

struct Options
{
    juce::File bundle = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".vst3/Mirelune.vst3");
    juce::File entree, sortie;
    bool ecraserEntree = false, aide = false;
    // −1 means no learning; lireOptions refuses any typed value not above 0.
    double apprendreJusqua = -1.0;
    // Raw texts by id; a repeated id keeps its last value.
    juce::StringPairArray reglages;
    juce::StringArray ordre; // the order the user gave
};

const char* const usage =
    "usage : mirelune-traiter [--entree ENTREE.wav] [--sortie SORTIE.wav] [--plugin BUNDLE]\n"
    "                         [--apprendre-jusqua S] [--ecraser-entree] [id=valeur ...]\n"
    "        mirelune-traiter --help";

// Returns an empty string on success, otherwise the message to print. Paths are taken relative to
// the current folder. Only the form of the arguments is checked here; setting values are checked
// once the plug-in can describe them.
juce::String lireOptions (const juce::StringArray& arguments, Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& a = arguments[i];
        const bool avecValeur = a == "--plugin" || a == "--entree" || a == "--sortie" || a == "--apprendre-jusqua";

        // An option that needs a value but ends the list is refused before arguments[++i] would
        // read past the end.
        if (avecValeur && i + 1 >= arguments.size())
            return a + " attend une valeur\n" + juce::String::fromUTF8 (usage);

        if (a == "--help" || a == "-h" || a == "--aide")
            options.aide = true;
        else if (a == "--plugin")
            options.bundle = cwd.getChildFile (arguments[++i]);
        else if (a == "--entree")
            options.entree = cwd.getChildFile (arguments[++i]);
        else if (a == "--sortie")
            options.sortie = cwd.getChildFile (arguments[++i]);
        else if (a == "--ecraser-entree")
            options.ecraserEntree = true;
        else if (a == "--apprendre-jusqua")
        {
            const auto texte = arguments[++i];
            if (! lireNombre (texte, options.apprendreJusqua) || options.apprendreJusqua <= 0.0)
                return "--apprendre-jusqua " + texte + " refusé : durée en secondes attendue, plus grande que 0"_u8;
        }
        else if (a.containsChar ('=') && ! a.startsWith ("-"))
        {
            const auto id = a.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! estIdentifiant (id))
                return "paramètre inconnu : "_u8 + id + " (paramètres : " + listeIdentifiants() + ")";
            options.reglages.set (id, a.fromFirstOccurrenceOf ("=", false, false).trim());
            // Settings are later applied in this order; a repeated id keeps its first place.
            options.ordre.addIfNotAlreadyThere (id);
        }
        else
            return "argument inconnu : " + a + "\n" + juce::String::fromUTF8 (usage);
    }

    // Both would drive the apprendre parameter, so giving both is refused.
    if (options.apprendreJusqua > 0.0 && options.ordre.contains ("apprendre"))
        return "apprendre=… et --apprendre-jusqua s'excluent : choisissez l'un des deux"_u8;

    return {};
}

int afficherAide (const Options& options)
{
    ecrire (juce::String::fromUTF8 (usage));
    ecrire (R"(
Passe un fichier WAV mono ou stéréo une fois, en entier, dans le plug-in, comme un hôte
rend une piste, et écrit le résultat codé comme l'entrée (entiers 16 ou 24 bits, flottants
32 bits...). Le fichier d'entrée n'est jamais modifié.

  --entree FICHIER.wav   le fichier à traiter ; sans lui, l'enregistrement d'essai est
                         généré (mirelune-essai.wav, à côté de la sortie)
  --sortie FICHIER.wav   le résultat ; par défaut NOM-mirelune.wav à côté de l'entrée.
                         Il remplace un fichier de ce nom, jamais l'entrée, un dossier
                         ni un fichier spécial
  --plugin BUNDLE        le bundle VST3 (par défaut ~/.vst3/Mirelune.vst3)
  --apprendre-jusqua S   apprend l'empreinte du bruit sur les S premières secondes
                         (un passage sans voix), puis l'utilise pour tout le fichier
  --ecraser-entree       autorise le résultat à remplacer le fichier d'entrée
  --help                 cette aide

Paramètres, id=valeur dans l'unité du paramètre (point ou virgule décimale) :)"_u8);

    // The help loads the plug-in at 48 kHz only to ask it for each parameter's range and default,
    // so the list matches the built bundle. Without the bundle the help fails with status 1.
    auto chargement = chargerVst3 (dossierBundle (options.bundle), 48000.0, tailleBloc);
    if (chargement.instance == nullptr)
    {
        signalerErreur ("liste des paramètres indisponible : "_u8 + chargement.erreur);
        return 1;
    }

    for (const auto* id : identifiantsParametres)
    {
        DescriptionParametre d;
        if (! decrire (*chargement.instance, id, d))
        {
            signalerErreur ("le plug-in ne décrit pas le paramètre "_u8 + id);
            return 1;
        }

        // Columns: the id padded to 12 characters, the plug-in's name to 13, then the range and
        // the default.
        ecrire ("  " + juce::String (id).paddedRight (' ', 12) + d.parametre->getName (64).paddedRight (' ', 13)
                + d.plage() + " ; défaut "_u8 + d.defaut());
    }

    return 0;
}

// Text of a duration in seconds with a decimal comma.
juce::String texteSecondes (double secondes)
{
    return virgule (juce::String (secondes, 1)) + " s";
}

// Writes the generated test recording as 24-bit integer WAV. The target is checked with no input
// to protect and written into a temporary file beside it. That file is moved over the target only
// after terminer succeeds. Any failure leaves a French message in erreur and returns false.
bool ecrireEssai (const juce::File& fichier, juce::String& erreur)
{
    EnregistrementEssai essai;
    const auto signal = essai.generer();
    FichierTemporaire temporaire;
    std::string message;
    const auto cible = verifierSortie ({}, fichier.getFullPathName().toStdString(), false, message);

    if (cible.empty() || ! temporaire.creer (cible, message))
    {
        erreur = depuisUtf8 (message);
        return false;
    }

    EcrivainWav ecrivain (temporaire.descripteur(), signal.getNumChannels(),
                          static_cast<std::uint32_t> (essai.frequence), CodageWav { 24, false });
    if (! ecrivain.ecrire (signal.getArrayOfReadPointers(), signal.getNumSamples()) || ! ecrivain.terminer())
    {
        erreur = "écriture impossible : "_u8 + fichier.getFullPathName() + " (" + depuisUtf8 (ecrivain.erreur()) + ")";
        return false;
    }

    if (! temporaire.remplacer (message))
    {
        erreur = depuisUtf8 (message);
        return false;
    }

    return true;
}

// Runs the whole command and returns the exit status: 0 on success, 2 for malformed options, bad
// setting values or a too long learning span, 1 for every other failure. The order keeps the
// output untouched until the end: options, input header, output checks, plug-in and settings, then
// the temporary file, the streaming loop and the final replacement.
int traiter (const juce::StringArray& arguments)
{
    // A file size limit must fail the write (and keep the previous file), not kill us.
    std::signal (SIGXFSZ, SIG_IGN);
    arreterProprementSurSignal();

    // Start of the run; the summary reports loading time as the span from here to the loop's
    // start.
    const auto depart = juce::Time::getMillisecondCounterHiRes();
    Options options;
    auto erreur = lireOptions (arguments, options);
    if (erreur.isNotEmpty())
    {
        signalerErreur (erreur);
        return 2;
    }

    if (options.aide)
        return afficherAide (options);

    // Without an input, the test recording is generated beside the output, whose default is
    // mirelune-essai-traite.wav in the current folder. The folder is created first so the
    // recording can be written.
    if (options.entree == juce::File())
    {
        if (options.sortie == juce::File())
            options.sortie = juce::File::getCurrentWorkingDirectory().getChildFile ("mirelune-essai-traite.wav");

        options.entree = options.sortie.getSiblingFile ("mirelune-essai.wav");
        options.sortie.getParentDirectory().createDirectory();
        if (! ecrireEssai (options.entree, erreur))
        {
            signalerErreur (erreur);
            return 1;
        }
    }
    else if (options.sortie == juce::File())
        options.sortie = options.entree.getSiblingFile (options.entree.getFileNameWithoutExtension() + "-mirelune.wav");

    // Only the header is read here; samples are pulled block by block in the loop.
    LecteurWav lecteur;
    std::string message;
    if (! lecteur.ouvrir (options.entree.getFullPathName().toStdString(), message))
    {
        signalerErreur (depuisUtf8 (message));
        return 1;
    }

    const auto& entete = lecteur.entete();

    // At a rate the engine cannot use, the plug-in passes the audio through untouched: the
    // result would only be a copy that claims to be processed.
    if (! Moteur::frequenceUtilisable (entete.frequence))
    {
        signalerErreur ("fréquence d'échantillonnage de "_u8 + juce::String (entete.frequence) + " Hz refusée : de "_u8
                        + juce::String ((std::int64_t) Moteur::frequenceMinimum + 1) + " à "_u8
                        + juce::String ((std::int64_t) Moteur::frequenceMaximum) + " Hz (" + options.entree.getFullPathName() + ")");
        return 1;
    }

    const double frequence = entete.frequence;
    const int canaux = entete.canaux;
    // The work uses the frames present, not those announced, so a truncated file is processed as
    // far as it goes.
    const std::int64_t total = entete.tramesPresentes;

    if (entete.tramesPresentes < entete.tramesAnnoncees)
        avertir ("l'en-tête de l'entrée annonce "_u8 + juce::String (entete.tramesAnnoncees)
                 + " échantillons par voie, le fichier n'en contient que "_u8 + juce::String (entete.tramesPresentes)
                 + " : seuls ceux-là sont traités, sans rien ajouter (fichier tronqué ?)"_u8);

    // The output folder is created before verifierSortie checks the target. That check returns an
    // empty path and a message when the target is refused.
    options.sortie.getParentDirectory().createDirectory();
    const auto cible = verifierSortie (options.entree.getFullPathName().toStdString(),
                                       options.sortie.getFullPathName().toStdString(), options.ecraserEntree, message);
    if (cible.empty())
    {
        signalerErreur (depuisUtf8 (message));
        return 1;
    }

    // Learning may not last longer than the input: for 480000 frames at 48 kHz the limit is 10
    // seconds.
    if (options.apprendreJusqua > total / frequence)
    {
        signalerErreur ("--apprendre-jusqua " + virgule (juce::String (options.apprendreJusqua)) + " : trop long, l'entrée dure "_u8
                        + texteSecondes (total / frequence));
        return 2;
    }

    // Loaded at the file's own rate, after every check that needs no plug-in, so those fail first.
    auto chargement = chargerVst3 (dossierBundle (options.bundle), frequence, tailleBloc);
    if (chargement.instance == nullptr)
    {
        signalerErreur (chargement.erreur);
        return 1;
    }

    auto& plugin = *chargement.instance;
    // Input and output buses both take the file's layout: mono for one channel, stereo otherwise.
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
    // Settings are applied in the order the user gave. Each is described by the plug-in, converted
    // to a normalised value and set, and its resolved text goes into the summary. A bad value
    // exits with 2; a parameter the plug-in cannot describe exits with 1.
    for (const auto& id : options.ordre)
    {
        DescriptionParametre d;
        float normalisee = 0.0f;
        if (! decrire (plugin, id, d))
        {
            signalerErreur ("le plug-in ne décrit pas le paramètre "_u8 + id);
            return 1;
        }

        if (! d.normaliser (options.reglages[id], normalisee, erreur))
        {
            signalerErreur (erreur);
            return 2;
        }

        d.parametre->setValueNotifyingHost (normalisee);
        textesReglages.add (id + " = " + d.texte (normalisee));
    }

    auto* apprendre = trouverParametre (plugin, "apprendre");
    auto* adaptatif = trouverParametre (plugin, "adaptatif");
    const bool apprentissage = options.apprendreJusqua > 0.0;
    // Learning is switched on before the first block and switched off inside the loop.
    if (apprentissage && apprendre != nullptr)
        apprendre->setValueNotifyingHost (1.0f);

    // Checked after the settings and --apprendre-jusqua are applied: adaptive tracking is off and
    // learning is not on, so the summary adds a remark.
    const bool rienNEstEnleve = adaptatif != nullptr && adaptatif->getValue() < 0.5f
                                && (apprendre == nullptr || apprendre->getValue() < 0.5f);

    // Non-realtime mode is set before prepareToPlay; the latency is read once the plug-in is
    // prepared at the file's rate and block size.
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (frequence, tailleBloc);
    const int latence = latenceDuModule (plugin);

    // The temporary file is created only after every earlier check has passed.
    FichierTemporaire temporaire;
    if (! temporaire.creer (cible, message))
    {
        signalerErreur (depuisUtf8 (message));
        return 1;
    }

    // The output takes the input's channel count, rate and coding.
    EcrivainWav ecrivain (temporaire.descripteur(), canaux, entete.frequence, entete.codage);
    MesureNiveaux mesureEntree (frequence), mesureSortie (frequence);

    // The file goes through in blocks so that memory does not grow with its length. The
    // plug-in delays its output by its latency: L samples of silence after the end let the
    // tail out, and the first L output samples are dropped, so the result lines up with the
    // input. Learning ends on a block boundary at exactly the sample asked for.
    const std::int64_t fin = total + latence;
    // The learning end in frames, or −1 when off. For 2.5 s at 48 kHz it is 120000, and blocks are
    // cut to end there: 234 blocks of 512 make 119808, so the next block is 192 frames.
    const std::int64_t finApprentissage = apprentissage ? std::llround (options.apprendreJusqua * frequence) : -1;
    // A percentage is shown only when standard error is a terminal and the input lasts over a
    // minute.
    const bool progression = ::isatty (STDERR_FILENO) != 0 && total > 60.0 * frequence;
    juce::AudioBuffer<float> bloc (canaux, tailleBloc);
    juce::MidiBuffer midi;
    // fournies counts frames given to the plug-in, ecrites counts frames written, and aJeter
    // counts output frames still to drop for latency.
    std::int64_t fournies = 0, ecrites = 0, aJeter = latence;
    int pourcentAffiche = -1;

    // Where the time goes, for the summary: the file's reading, the plug-in, the writing.
    const auto maintenant = [] { return juce::Time::getMillisecondCounterHiRes(); };
    const auto debut = maintenant();
    double msLecture = 0.0, msCalcul = 0.0, msEcriture = 0.0;
    while (fournies < fin)
    {
        auto n = static_cast<int> (std::min<std::int64_t> (tailleBloc, fin - fournies));
        if (fournies < finApprentissage)
            n = static_cast<int> (std::min<std::int64_t> (n, finApprentissage - fournies));

        // The block is resized without reallocation and cleared, so frames past the file's end,
        // including the whole latency tail, reach the plug-in as silence.
        bloc.setSize (canaux, n, false, false, true);
        bloc.clear();

        if (fournies < total)
        {
            // Only the part of the block inside the file is read, and input levels count only
            // those real frames.
            const auto voulues = static_cast<int> (std::min<std::int64_t> (n, total - fournies));
            const auto avantLecture = maintenant();
            const auto lues = lecteur.lire (bloc.getArrayOfWritePointers(), voulues);
            msLecture += maintenant() - avantLecture;
            // A short read ends the run before the temporary file is moved over the output.
            if (lues != voulues)
            {
                signalerErreur ("lecture interrompue : " + options.entree.getFullPathName());
                return 1;
            }
            mesureEntree.ajouter (bloc.getArrayOfReadPointers(), canaux, voulues);
        }

        midi.clear();
        const auto avantCalcul = maintenant();
        plugin.processBlock (bloc, midi);
        msCalcul += maintenant() - avantCalcul;
        fournies += n;

        // Switched off after the block that ends on the learning end, so learning sees exactly
        // frames 0 to finApprentissage − 1.
        if (fournies == finApprentissage && apprendre != nullptr)
            apprendre->setValueNotifyingHost (0.0f);

        // The first output frames are latency and are skipped; writing is capped at total, so the
        // result has exactly the input's length. With a latency of 1000, block one skips 512 and
        // writes nothing, block two skips 488 and writes 24, and the last blocks, fed silence,
        // bring out the delayed end.
        const auto saut = static_cast<int> (std::min<std::int64_t> (aJeter, n));
        aJeter -= saut;
        const auto utiles = static_cast<int> (std::min<std::int64_t> (n - saut, total - ecrites));

        if (utiles > 0)
        {
            // Two slots cover the mono and stereo layouts set above; each pointer starts after the
            // skipped frames.
            std::array<const float*, 2> pointeurs {};
            for (int c = 0; c < canaux; ++c)
                pointeurs[static_cast<size_t> (c)] = bloc.getReadPointer (c, saut);

            const auto avantEcriture = maintenant();
            const bool ecrit = ecrivain.ecrire (pointeurs.data(), utiles);
            msEcriture += maintenant() - avantEcriture;
            if (! ecrit)
            {
                signalerErreur ("écriture impossible : "_u8 + options.sortie.getFullPathName() + " ("
                                + depuisUtf8 (ecrivain.erreur()) + ") ; rien n'a été remplacé"_u8);
                return 1;
            }

            // The output is measured on what was written, after the latency drop.
            mesureSortie.ajouter (pointeurs.data(), canaux, utiles);
            ecrites += utiles;
        }

        if (progression)
        {
            // Printed only when the whole percentage changes; the carriage return writes over the
            // same terminal row.
            const auto pourcent = static_cast<int> (ecrites * 100 / total);
            if (pourcent != pourcentAffiche)
            {
                std::cerr << "\r  traitement        " << pourcent << " %" << std::flush;
                pourcentAffiche = pourcent;
            }
        }
    }
    plugin.releaseResources();

    if (progression)
        std::cerr << std::endl;

    const auto avantFin = maintenant();
    // remplacer runs only after terminer succeeds, so the output is replaced only by a complete
    // file. An empty message selects the writer's own error text for the report.
    const bool termine = ecrivain.terminer() && temporaire.remplacer (message);
    msEcriture += maintenant() - avantFin;
    if (! termine)
    {
        signalerErreur (message.empty() ? "écriture impossible : "_u8 + options.sortie.getFullPathName() + " ("
                                              + depuisUtf8 (ecrivain.erreur()) + ") ; rien n'a été remplacé"_u8
                                        : depuisUtf8 (message));
        return 1;
    }

    const auto codage = depuisUtf8 (entete.codage.texte());
    ecrire ("Mirelune : traitement hors ligne");
    ecrire ("  plug-in           " + dossierBundle (options.bundle).getFullPathName() + " (latence "
            + juce::String (latence) + " échantillons)"_u8);
    ecrire ("  entrée            "_u8 + options.entree.getFullPathName() + " (" + texteSecondes (total / frequence) + ", "
            + juce::String (canaux) + " voie(s), " + juce::String (entete.frequence) + " Hz, " + codage + ")");
    ecrire ("  réglages          "_u8 + (textesReglages.isEmpty() ? juce::String ("par défaut"_u8) : textesReglages.joinIntoString (", ")));
    if (apprentissage)
        ecrire ("  apprentissage     empreinte apprise de 0 à "_u8 + texteSecondes (options.apprendreJusqua));
    if (rienNEstEnleve)
        ecrire ("  remarque          ce réglage n'enlève aucun bruit de fond : ni suivi adaptatif (adaptatif=0),"
                " ni empreinte apprise (--apprendre-jusqua S sur un passage sans voix)"_u8);
    ecrire ("  niveau RMS        avant " + texteDb (mesureEntree.rmsDb()) + "   après "_u8 + texteDb (mesureSortie.rmsDb()));
    ecrire ("  niveau des pauses avant " + texteDb (mesureEntree.pausesDb()) + "   après "_u8 + texteDb (mesureSortie.pausesDb()));
    const auto secondes = [&] (double ms) { return virgule (juce::String (ms / 1000.0, 2)) + " s"; };
    // What remains of the loop's time after reading, computing and writing, mostly the level
    // measures and block clearing.
    const double msAutres = maintenant() - debut - msLecture - msCalcul - msEcriture;
    ecrire ("  durée             "_u8 + secondes (maintenant() - depart) + " en tout : chargement "
            + secondes (debut - depart) + ", lecture " + secondes (msLecture) + ", calcul " + secondes (msCalcul)
            + ", écriture "_u8 + secondes (msEcriture) + ", mesures " + secondes (msAutres));
    ecrire ("  sortie            " + options.sortie.getFullPathName() + " (" + codage + ")");

    // Integer codings clip beyond full scale, and the writer counts each clipped sample.
    if (ecrivain.echantillonsEcretes() > 0)
        avertir (juce::String (ecrivain.echantillonsEcretes()) + " échantillon(s) écrêté(s) à la pleine échelle du codage "_u8 + codage
                 + " ; baissez le réglage sortie ou traitez une copie en flottants 32 bits"_u8);

    return 0;
}

// A windowless JUCE application: initialise runs the command, stores its exit status and quits at
// once. Several runs may go at the same time.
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

// Provides the program's entry point and starts TraiterApp.
START_JUCE_APPLICATION (TraiterApp)
