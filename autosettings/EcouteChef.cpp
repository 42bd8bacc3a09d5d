/*
 * Carries out a leader's measurement requests for this track. recevoir files each request under a
 * fresh internal number and calls demarrer, which toggles the inner controller into listening. If
 * that controller is still computing, demarrer arms a 100 ms timer that retries once the
 * computation ends. The constructor makes analyser the controller's analysis step, so each capture
 * reaches `mesure` and its report is stored only if no newer request came meanwhile. statut
 * combines those stored fields with the controller's live state.
 */
#include "EcouteChef.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace velmora::autoreglage
{
namespace
{
const juce::String mesureEchouee = juce::String::fromUTF8 ("la mesure a échoué");
const juce::String resumeMesure = juce::String::fromUTF8 ("Mesuré pour le mix auto d'Elvarine.");

// "Auto : text." gives "text": what follows the first "Auto : ", cut before its last ".".
juce::String texteErreur (const juce::String& message)
{
    // indexOf gives -1 when the marker is absent, so any message without it yields an empty text.
    const int debut = message.indexOf ("Auto : ");
    if (debut < 0)
        return {};
    // 7 is the length of "Auto : ".
    auto texte = message.substring (debut + 7);
    const int point = texte.lastIndexOfChar ('.');
    // Only the last '.' cuts, so "Auto : 2.5 s." gives "2.5 s"; with no '.' the whole rest is
    // kept.
    return point >= 0 ? texte.substring (0, point) : texte;
}
} // namespace

EcouteChef::EcouteChef()
{
    // Every recording the controller captures now goes through analyser, whose Resultat carries no
    // values to apply.
    reglageAuto.fonctionAnalyse = [this] (const juce::AudioBuffer<float>& enregistrement, double frequence) {
        return analyser (enregistrement, frequence);
    };
}

EcouteChef::~EcouteChef()
{
    // Stopping the timer here, before members are destroyed, keeps timerCallback from running on a
    // half-destroyed object.
    stopTimer();
}

int EcouteChef::numeroDepuis (const juce::var& n)
{
    // Int is tested first, so plain integers skip every conversion below.
    if (n.isInt())
        return static_cast<int> (n);
    if (n.isBool())
        return static_cast<bool> (n) ? 1 : 0;
    // A 64-bit value is clamped before narrowing: 5000000000 gives INT_MAX.
    if (n.isInt64())
        return static_cast<int> (std::clamp<juce::int64> (static_cast<juce::int64> (n), INT_MIN, INT_MAX));

    double d = 0.0;
    if (n.isDouble())
        d = static_cast<double> (n);
    else if (n.isString())
    {
        // The leading number, as the framework's reader takes it ("12 pistes" gives 12), but
        // through std::from_chars: the framework's reader overflows an int on a long exponent.
        // A number a double cannot hold gives 0, like no number.
        const auto texte = n.toString().trimStart().toStdString();
        const char* debut = texte.data();
        const char* const fin = debut + texte.size();
        // std::from_chars rejects a leading '+', so it is skipped: "+7" gives 7.
        if (debut != fin && *debut == '+')
            ++debut;
        // Both no number ("abc") and out of range ("1e999") end here as 0.
        if (std::from_chars (debut, fin, d).ec != std::errc())
            d = 0.0;
    }
    else
        return 0;
    // NaN, from a double or from the text "nan", gives 0.
    if (std::isnan (d))
        return 0;
    // Infinity clamps to the int limits; in-range values truncate toward zero: 3.9 gives 3, -3.9
    // gives -3.
    return static_cast<int> (std::clamp (d, static_cast<double> (INT_MIN), static_cast<double> (INT_MAX)));
}

bool EcouteChef::recevoir (const juce::var& message, juce::AudioProcessorValueTreeState* arbre)
{
    // A missing "type" reads as an empty string and is refused like any other type.
    if (message.getProperty ("type", {}).toString() != "ecoute-chef")
        return false;

    const int numero = numeroDepuis (message.getProperty ("n", {}));
    const double maintenant = horloge();
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        demande = message;
        numeroDemande = numero;
        // Incremented even when "n" repeats, so a report still in flight for the older request
        // fails analyser's number check.
        ++demandeInterne;
        // The old report is cleared so that statut shows the new request as unfinished.
        resultat = juce::var();
        numeroRepondu = 0;
        instantDemande = maintenant;
    }
    // With a null tree, demarrer does nothing; the request stays recorded and statut reports it as
    // listening.
    arbreParametres = arbre;
    demarrer();
    return true;
}

void EcouteChef::demarrer()
{
    if (arbreParametres == nullptr)
        return;

    const auto etat = reglageAuto.lireEtat();
    // During a computation the number is left alone: the running job keeps its old request number,
    // so its report is dropped.
    if (etat != Auto::Etat::calcul)
    {
        // The listening about to start records for the latest request.
        const std::lock_guard<std::mutex> verrou (mutex);
        demandeEcoutee = demandeInterne;
    }

    switch (etat)
    {
        case Auto::Etat::calcul:
            // The running computation is not interrupted; its report will be dropped.
            relanceEnAttente.store (true);
            // Restarting an already running timer only resets its period.
            startTimer (periodeRelanceMs);
            break;
        case Auto::Etat::ecoute:
        case Auto::Etat::applique:
            // Stop (or put back the empty list of values), then listen again from zero.
            reglageAuto.basculer (arbreParametres);
            reglageAuto.basculer (arbreParametres);
            break;
        case Auto::Etat::repos:
        case Auto::Etat::erreur:
            // One toggle from rest or error starts listening.
            reglageAuto.basculer (arbreParametres);
            break;
    }
}

void EcouteChef::timerCallback()
{
    // The flag is cleared only in this callback, so an unset flag means nothing is pending.
    if (! relanceEnAttente.load())
    {
        stopTimer();
        return;
    }
    // The timer keeps firing every 100 ms until the computation ends.
    if (reglageAuto.lireEtat() == Auto::Etat::calcul)
        return;

    // Cleared before demarrer so that, if the controller is computing again, demarrer can re-arm
    // it.
    relanceEnAttente.store (false);
    stopTimer();
    demarrer();
}

Resultat EcouteChef::analyser (const juce::AudioBuffer<float>& enregistrement, double frequence)
{
    juce::var requete;
    uint64_t numero = 0;
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        // Copied under the lock so that `mesure` runs unlocked on a private copy.
        requete = demande;
        numero = demandeEcoutee;
    }

    juce::var rapport;
    if (mesure)
    {
        try
        {
            // Any exception becomes a void report, which is filed as a failure below.
            rapport = mesure (enregistrement, frequence, requete);
        }
        catch (...)
        {
            rapport = juce::var();
        }
    }

    Resultat r;
    r.resume = resumeMesure;
    // A void report, whether `mesure` is empty or threw, gives mesureEchouee.
    if (auto* objet = rapport.getDynamicObject())
    {
        if (objet->hasProperty ("erreur"))
            r.erreur = objet->getProperty ("erreur").toString();
    }
    else
    {
        r.erreur = mesureEchouee;
    }

    {
        const std::lock_guard<std::mutex> verrou (mutex);
        // Filed only if this listening's request is still the latest.
        if (demandeInterne == numero)
        {
            resultat = rapport;
            // The numbers matched, so numeroDemande is still the "n" of the request measured here.
            numeroRepondu = numeroDemande;
            reponduInterne = numero;
        }
    }
    return r;
}

juce::var EcouteChef::statut() const
{
    juce::var rapport;
    int numero = 0;
    double instant = 0.0;
    bool repondu = false;
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        rapport = resultat;
        numero = numeroDemande;
        instant = instantDemande;
        // Both numbers must match: the internal one tells apart repeated "n" values.
        repondu = reponduInterne == demandeInterne && numeroRepondu == numeroDemande;
    }

    // A request whose "n" is missing or 0 produces no status.
    if (numero == 0 || ! (instant > 0.0))
        return {};

    auto* objet = new juce::DynamicObject();
    juce::var statut (objet);
    objet->setProperty ("n", numero);

    const auto etat = reglageAuto.lireEtat();
    // While a restart is pending, the controller's state and any report belong to the superseded
    // request.
    const bool relance = relanceEnAttente.load();

    if (! relance && repondu && rapport.isObject())
    {
        objet->setProperty ("fini", true);
        // A report carrying "erreur" is passed on as that error alone.
        if (rapport.hasProperty ("erreur"))
            objet->setProperty ("erreur", rapport["erreur"]);
        else
            objet->setProperty ("resultat", rapport);
    }
    else if (! relance && etat == Auto::Etat::erreur)
    {
        objet->setProperty ("fini", true);
        // The controller's own message is cut down to its bare text.
        objet->setProperty ("erreur", texteErreur (reglageAuto.lireMessage()));
    }
    else
    {
        objet->setProperty ("fini", false);
        // A pending restart also reads as "calcul", because listening has not yet begun again.
        objet->setProperty ("phase", etat == Auto::Etat::calcul || relance ? "calcul" : "ecoute");
        objet->setProperty ("progression", static_cast<double> (reglageAuto.progressionCapture()));
    }
    return statut;
}

bool EcouteChef::demandeRecente() const
{
    double instant = 0.0;
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        instant = instantDemande;
    }
    // instantDemande 0 means no request has come; the age is in ms against 120000.
    return instant > 0.0 && horloge() - instant < dureeDemandeRecenteMs;
}
} // namespace velmora::autoreglage
