/*
 * Runs one AUTO cycle as a state machine driven by clicks and a 100 ms timer. A click starts
 * listening, and the audio thread copies audible blocks into a preallocated capture through raw
 * pointers. Once the capture is full or time runs out, the timer copies it under the mutex into a
 * separate buffer and starts a worker thread on that copy. The worker stores its result and raises
 * a flag. The next tick joins it, remembers the current values of the parameters concerned and
 * applies the new ones; a further click puts the remembered values back.
 */
#include "Auto.h"

#include "Moteur.h"

#include <algorithm>
#include <cmath>

namespace velmora::autoreglage
{
namespace
{
// These are user-facing texts; signalerErreur prefixes them with "Auto : " and ends them with a
// period.
const juce::String pasPret = juce::String::fromUTF8 ("le plugin n'est pas encore prêt : relance la lecture");
const juce::String rienEntendu = juce::String::fromUTF8 (
    "je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto");
const juce::String calculEchoue = juce::String::fromUTF8 ("le calcul a échoué");
}

Auto::~Auto()
{
    // The timer is stopped first so that no tick can start a new worker while this one is joined.
    stopTimer();
    if (filCalcul.joinable())
        filCalcul.join(); // a running analysis is waited for
}

void Auto::preparer (double nouvelleFrequence, int canaux)
{
    const std::lock_guard<std::mutex> verrou (mutex);
    // At a refused rate the length drops to 0, which basculer reports as not ready. A frequence of
    // 0 makes a tick that is already listening report the same.
    if (! Moteur::frequenceUtilisable (nouvelleFrequence))
    {
        // Nothing to record at a rate the engine refuses: no capture, so a click says not ready.
        enCapture.store (false);
        capture = juce::AudioBuffer<float>();
        canauxCapture[0] = canauxCapture[1] = nullptr;
        echantillonsVoulus.store (0);
        canauxVoulus.store (0);
        frequence = 0.0;
        positionEcriture.store (0);
        return;
    }

    const int nombreCanaux = std::clamp (canaux, 1, 2);
    // Six seconds rounded up: 264600 samples at 44.1 kHz, 288000 at 48 kHz.
    const int longueur = static_cast<int> (std::ceil (nouvelleFrequence * secondesCapture));

    // A change of rate beyond 0.5 Hz, of channel count or of length stops the capture and restarts
    // it at 0. The buffer is reallocated only when its size changes, and its raw pointers are
    // refreshed with it, the second one null for mono.
    if (std::abs (nouvelleFrequence - frequence) > 0.5 || nombreCanaux != canauxVoulus.load()
        || longueur != echantillonsVoulus.load())
    {
        enCapture.store (false);
        if (longueur != echantillonsVoulus.load() || nombreCanaux != canauxVoulus.load())
        {
            capture = juce::AudioBuffer<float> (nombreCanaux, longueur);
            capture.clear();
            auto* const* pointeurs = capture.getArrayOfWritePointers();
            for (int c = 0; c < 2; ++c)
                canauxCapture[c] = c < nombreCanaux ? pointeurs[c] : nullptr;
            echantillonsVoulus.store (longueur);
            canauxVoulus.store (nombreCanaux);
        }
        frequence = nouvelleFrequence;
        positionEcriture.store (0);
    }
}

void Auto::capturer (const juce::AudioBuffer<float>& bloc) noexcept
{
    if (! enCapture.load (std::memory_order_acquire))
        return;
    const int n = bloc.getNumSamples();
    const int canauxBloc = bloc.getNumChannels();
    const int longueur = echantillonsVoulus.load (std::memory_order_relaxed);
    const int canaux = canauxVoulus.load (std::memory_order_relaxed);
    if (n <= 0 || canauxBloc <= 0)
        return;

    const int position = positionEcriture.load (std::memory_order_acquire);
    if (position >= longueur)
        return;
    // Whole blocks below 0.001 (−60 dBFS) are skipped, so six seconds of audible input can take
    // longer than six seconds of playback. The timer's 25 s limit bounds the wait.
    if (bloc.getMagnitude (0, n) < seuilAudible)
        return; // silence counts for nothing

    // The copy is clipped to the room left: with 288000 wanted, 287500 written and a 512-sample
    // block, 500 are copied. A mono block fills both channels of a stereo capture.
    const int k = std::min (longueur - position, n);
    for (int i = 0; i < canaux; ++i)
        juce::FloatVectorOperations::copy (canauxCapture[i] + position,
                                           bloc.getReadPointer (std::min (i, canauxBloc - 1)), k);

    // Published after the samples. One fetch_add, so that a capture restarted meanwhile is
    // advanced rather than overwritten with this block's old position; readers clamp.
    const int avant = positionEcriture.fetch_add (k, std::memory_order_acq_rel);
    if (avant + k >= longueur)
        enCapture.store (false, std::memory_order_release);
}

int Auto::capturesValides() const noexcept
{
    return std::min (positionEcriture.load(), echantillonsVoulus.load());
}

float Auto::progressionCapture() const
{
    const std::lock_guard<std::mutex> verrou (mutex);
    const int longueur = echantillonsVoulus.load();
    if (longueur <= 0)
        return 0.0f;
    return std::clamp (static_cast<float> (positionEcriture.load()) / static_cast<float> (longueur), 0.0f, 1.0f);
}

void Auto::basculer (juce::AudioProcessorValueTreeState* arbre)
{
    arbreParametres = arbre;

    switch (lireEtat())
    {
        case Etat::repos:
        case Etat::erreur:
        {
            // Listening starts only with a sized capture and an analysis function installed. The
            // position is reset before enCapture is raised, so the audio thread starts writing at
            // 0.
            if (longueurCapture() > 0 && fonctionAnalyse)
            {
                positionEcriture.store (0);
                ecrireMessage ({});
                debut = horloge();
                changerEtat (Etat::ecoute);
                enCapture.store (true);
                startTimer (100);
            }
            else
            {
                signalerErreur (pasPret);
            }
            break;
        }
        case Etat::ecoute:
            enCapture.store (false);
            changerEtat (Etat::repos);
            stopTimer();
            ecrireMessage (juce::String::fromUTF8 ("Auto arrêté."));
            break;
        case Etat::calcul:
            break;
        case Etat::applique:
            appliquer (valeursAvant);
            valeursAvant.clear();
            changerEtat (Etat::repos);
            ecrireMessage (juce::String::fromUTF8 ("Réglages d'avant l'Auto remis."));
            break;
    }
}

juce::String Auto::lireMessage() const
{
    const std::lock_guard<std::mutex> verrou (mutex);
    return message;
}

void Auto::ecrireMessage (const juce::String& texte)
{
    const std::lock_guard<std::mutex> verrou (mutex);
    message = texte;
}

void Auto::signalerErreur (const juce::String& texte)
{
    enCapture.store (false);
    ecrireMessage ("Auto : " + texte + ".");
    changerEtat (Etat::erreur);
    stopTimer();
}

void Auto::appliquer (const Valeurs& valeurs)
{
    // Without the tree pointer from basculer or a fonctionReglage, nothing is applied and no error
    // is raised.
    if (arbreParametres == nullptr || ! fonctionReglage)
        return;

    for (const auto& [id, valeur] : valeurs)
        fonctionReglage (id, valeur);
}

void Auto::calculer (double frequenceAnalyse)
{
    Resultat r;
    try
    {
        r = fonctionAnalyse (tamponAnalyse, frequenceAnalyse); // an empty function throws too
    }
    catch (...)
    {
        r = Resultat {};
        r.erreur = calculEchoue;
    }
    // The result is written before resultatPret is released, so the timer's acquire load sees it
    // complete.
    resultat = std::move (r);
    resultatPret.store (true, std::memory_order_release);
}

void Auto::timerCallback()
{
    switch (lireEtat())
    {
        case Etat::ecoute:
        {
            const double ecoule = (horloge() - debut) / 1000.0;
            int captures = 0, canaux = 0;
            double frequenceCapture = 0.0;
            {
                // Held while reading and copying the capture: a preparation on another thread
                // may resize it, or change the rate it was made at.
                const std::lock_guard<std::mutex> verrou (mutex);
                const bool plein = positionEcriture.load() >= echantillonsVoulus.load();
                // Listening continues until the capture is full or 25 s have passed since the
                // click.
                if (! plein && ecoule < secondesMaximum)
                    return;

                enCapture.store (false);
                frequenceCapture = frequence;
                captures = capturesValides();
                canaux = canauxVoulus.load();
                // At least two seconds of captured samples are needed (96000 at 48 kHz). Only then
                // is the capture copied, so the worker never reads the buffer the audio thread
                // writes.
                if (frequenceCapture > 0.0 && captures >= static_cast<int> (2.0 * frequenceCapture))
                {
                    tamponAnalyse.setSize (canaux, captures, false, false, true);
                    for (int c = 0; c < canaux; ++c)
                        tamponAnalyse.copyFrom (c, 0, canauxCapture[c], captures);
                }
            }

            if (frequenceCapture <= 0.0)
            {
                signalerErreur (pasPret); // prepared at an unusable rate while listening
                return;
            }
            if (captures < static_cast<int> (2.0 * frequenceCapture))
            {
                signalerErreur (rienEntendu);
                return;
            }

            changerEtat (Etat::calcul);
            // A previous worker is joined before its std::thread is replaced, since assigning over
            // a joinable thread terminates the program.
            if (filCalcul.joinable())
                filCalcul.join();
            try
            {
                // The rate is passed by value because frequence may change under the mutex while
                // the worker runs.
                filCalcul = std::thread ([this, f = frequenceCapture] { calculer (f); });
            }
            catch (...)
            {
                // No thread: fail like a failed computation instead of staying in `calcul`.
                signalerErreur (calculEchoue);
            }
            break;
        }
        case Etat::calcul:
        {
            if (! resultatPret.load (std::memory_order_acquire))
                return;
            // The flag is raised only at the end of calculer, so this join waits for little.
            if (filCalcul.joinable())
                filCalcul.join();
            resultatPret.store (false);

            if (resultat.erreur.isNotEmpty())
            {
                signalerErreur (resultat.erreur);
                return;
            }

            // A before-value is kept for each entry that names a ranged parameter: the normalised
            // value clamped to 0..1, converted to a plain value and snapped, the form
            // fonctionReglage expects. Other ids are not remembered, so a restore leaves them as
            // applied.
            valeursAvant.clear();
            if (arbreParametres != nullptr)
                for (const auto& entree : resultat.reglages)
                    if (auto* parametre = dynamic_cast<juce::RangedAudioParameter*> (arbreParametres->getParameter (entree.first)))
                    {
                        const auto& plage = parametre->getNormalisableRange();
                        const float actuelle = fonctionValeur ? fonctionValeur (entree.first) : parametre->getValue();
                        const float normalisee = juce::jlimit (0.0f, 1.0f, actuelle);
                        valeursAvant.emplace_back (entree.first, plage.snapToLegalValue (plage.convertFrom0to1 (normalisee)));
                    }

            appliquer (resultat.reglages);
            ecrireMessage (resultat.resume);
            changerEtat (Etat::applique);
            stopTimer();
            break;
        }
        case Etat::repos:
        case Etat::applique:
        case Etat::erreur:
            // In any other state the timer has nothing to poll and stops itself.
            stopTimer();
            break;
    }
}
} // namespace velmora::autoreglage
