/*
 * Measures a recording in two passes. Hum is found on the raw signal first, because its family and
 * harmonic count set up the private engine that renders a hum-free copy. Frame statistics of that
 * copy then sort frames into quiet noise frames and loud voice frames, whose mean energies give
 * the two levels. Those levels and the total pause length decide whether real pauses exist. The
 * noise print is then the averaged noise-frame spectrum or a percentile estimate, and either may
 * give way to a quieter prior.
 */
#include "Analyse.h"

#include "DetectionRonflement.h"
#include "Moteur.h"
#include "RenduMoteur.h"
#include "StatsTrames.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora::autoreglage
{
namespace
{
// Mean spread, in dB, of the noise frames' levels in the octave bands at 1, 2, 4 and 8 kHz
// that lie well below Nyquist: how much the noise moves from pause to pause.
double variationEntrePauses (const StatsTrames& stats, const std::vector<size_t>& tramesBruit)
{
    const double fs = stats.frequence;
    const int n = stats.tailleFft;
    double sommeEcarts = 0.0;
    int bandes = 0;
    for (const double centre : { 1000.0, 2000.0, 4000.0, 8000.0 })
    {
        // Bands run from centre/√2 to centre·√2, and the loop stops at the first band whose top
        // passes 0.45 fs. At 16 kHz the 8 kHz band (top 11314 Hz, above 7200 Hz) is dropped,
        // leaving three bands.
        const double haut = centre * 1.4142;
        if (haut > 0.45 * fs)
            break;
        // Band edges become bins rounded inward: with n = 4096 at 48 kHz the 1 kHz band covers
        // bins 61 to 120.
        const int lo = static_cast<int> (std::ceil (centre / 1.4142 * n / fs));
        const int hi = static_cast<int> (std::floor (n * haut / fs));

        std::vector<double> niveaux;
        niveaux.reserve (tramesBruit.size());
        for (const auto t : tramesBruit)
        {
            double s = 0.0;
            for (int k = lo; k <= hi; ++k)
                s += static_cast<double> (stats.spectres[t][static_cast<size_t> (k)]);
            niveaux.push_back (10.0 * std::log10 (s + 1e-30));
        }

        double moyenne = 0.0;
        for (const double l : niveaux)
            moyenne += l;
        moyenne /= static_cast<double> (std::max<size_t> (niveaux.size(), 1));
        double carres = 0.0;
        for (const double l : niveaux)
            carres += (l - moyenne) * (l - moyenne);
        // This is the sample standard deviation, with divisor count − 1 and at least 1. With no
        // noise frames every band contributes 0.
        sommeEcarts += std::sqrt (carres / static_cast<double> (std::max<long> (static_cast<long> (niveaux.size()) - 1, 1)));
        ++bandes;
    }
    return bandes > 0 ? sommeEcarts / bandes : 0.0;
}
} // namespace

Analyse analyserTampon (const juce::AudioBuffer<float>& enregistrement, double frequence,
                        const Profil* prior)
{
    Analyse analyse;
    const int canaux = std::clamp (enregistrement.getNumChannels(), 1, 2);
    // The negated comparison also rejects a NaN rate. Recordings shorter than half a second return
    // the initial values.
    if (! (frequence > 0.0) || enregistrement.getNumSamples() < static_cast<int> (frequence * 0.5))
        return analyse;

    detecterRonflement (enregistrement, frequence, analyse);

    // A copy without the hum, so that neither the noise floor nor the pauses carry it.
    Reglages sansRonflement;
    sansRonflement.reduction = 0.0f;
    sansRonflement.sensibilite = 5.0f;
    sansRonflement.lissage = 50.0f;
    sansRonflement.ronflement = analyse.ronflement;
    sansRonflement.harmoniques = std::max (1, analyse.harmoniques);
    sansRonflement.adaptatif = true;
    sansRonflement.apprendre = false;
    sansRonflement.ecoute = false;
    sansRonflement.mix = 100.0f;
    sansRonflement.sortie = 0.0f;

    juce::AudioBuffer<float> rendu;
    {
        // The engine lives only inside this block, so it is released before the statistics are
        // computed.
        auto moteur = std::make_unique<Moteur>();
        moteur->preparer (frequence, canaux);
        rendu = rendreParMoteur (*moteur, enregistrement, sansRonflement, canaux);
    }

    const auto stats = calculerStatsTrames (rendu, rendu.getNumSamples(), frequence, ordreFftAnalyse (frequence));
    const auto trames = stats.energies.size();
    if (trames < 8)
        return analyse;

    // Noise frames lie within 4 dB above the 5 % quantile level, and voice frames within 6 dB
    // below the 90 % one. Quantiles at −70 and −20 dB give thresholds of −66 and −26 dB. When the
    // two quantiles are less than 10 dB apart, a frame can count as both.
    const double seuilBruit = niveauDb (quantile (stats.energies, 0.05)) + 4.0;
    const double seuilVoix = niveauDb (quantile (stats.energies, 0.9)) - 6.0;

    const int n = stats.tailleFft;
    const auto raies = static_cast<size_t> (n / 2 + 1);
    std::vector<size_t> tramesBruit;
    std::vector<double> sommeSpectresBruit (raies, 0.0);
    double energieBruit = 0.0, energieVoix = 0.0;
    long voixComptees = 0;
    for (size_t t = 0; t < trames; ++t)
    {
        const double e = stats.energies[t];
        const double niveau = niveauDb (e);
        if (niveau <= seuilBruit)
        {
            tramesBruit.push_back (t);
            energieBruit += e;
            for (size_t k = 0; k < raies; ++k)
                sommeSpectresBruit[k] += static_cast<double> (stats.spectres[t][k]);
        }
        if (niveau >= seuilVoix)
        {
            ++voixComptees;
            energieVoix += e;
        }
    }
    const auto u = static_cast<long> (tramesBruit.size());
    analyse.bruit = niveauDb (energieBruit / static_cast<double> (std::max (u, 1L)));
    analyse.voix = niveauDb (energieVoix / static_cast<double> (std::max (voixComptees, 1L)));

    // Each noise frame counts for n/2 samples. At n = 4096 and 48 kHz that is about 43 ms, so 0.2
    // s needs five noise frames.
    const auto dureePauses = static_cast<double> (static_cast<long long> (u) * (n / 2)) / frequence;
    analyse.silences = analyse.voix - analyse.bruit >= 15.0 && dureePauses >= 0.2;

    const bool priorUtilisable = prior != nullptr && prior->estValide();
    const double niveauPrior = priorUtilisable ? prior->niveau (20.0, 20000.0) : 0.0;

    if (analyse.silences)
    {
        // Pauses need 0.2 s, so u is at least 1 here and the division by u is defined. Dividing by
        // window power times the rate turns mean frame power into a density per Hz.
        analyse.profil.pasHz = frequence / n;
        analyse.profil.secondes = 0.0f;
        analyse.profil.dsp.resize (raies);
        const double echelle = stats.puissanceFenetre * frequence;
        for (size_t k = 0; k < raies; ++k)
            analyse.profil.dsp[k] = static_cast<float> (sommeSpectresBruit[k] / static_cast<double> (u) / echelle);
        analyse.variation = variationEntrePauses (stats, tramesBruit);

        // With pauses, the prior must be more than 6 dB quieter than them to be taken. Both levels
        // span 20 Hz–20 kHz, so they compare.
        if (priorUtilisable && niveauPrior < analyse.bruit - 6.0)
        {
            analyse.profil = *prior;
            analyse.bruit = niveauPrior;
            analyse.sourceBruit = 1;
        }
    }
    else
    {
        const Profil estimation = estimerBruitPercentiles (stats);
        const double niveauEstimation = estimation.niveau (20.0, 20000.0);
        // Without pauses, any prior quieter than the estimate wins.
        if (priorUtilisable && niveauPrior < niveauEstimation)
        {
            analyse.profil = *prior;
            analyse.bruit = niveauPrior;
            analyse.sourceBruit = 1;
        }
        else
        {
            analyse.profil = estimation;
            analyse.bruit = niveauEstimation;
            analyse.sourceBruit = 2;
        }
        analyse.variation = 1.5;
    }
    return analyse;
}
} // namespace velmora::autoreglage
