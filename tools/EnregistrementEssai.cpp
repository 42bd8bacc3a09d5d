/*
 * Synthesizes the test recording deterministically from its fields. placerSyllabes lays phrases of
 * syllables out on a timeline, ajouterVoix adds each one as a sum of harmonics shaped by a vowel's
 * formants, and generer scales the voice to its target RMS, measured over syllables only, before
 * adding hum and Gaussian hiss sample by sample. Every random value comes from one Tirage consumed
 * in a fixed order, so the same fields always give the same samples.
 */
#include "EnregistrementEssai.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace velmora::outils
{

namespace
{
constexpr double deuxPi = 6.283185307179586;

// std::mt19937 is the same everywhere; the standard distributions are not, so the draws
// are made here.
struct Tirage
{
    explicit Tirage (std::uint32_t graine) : generateur (graine) {}

    // The top 24 bits scaled by 2^-24 give a value in [0, 1); 1.0 itself never comes out.
    double uniforme() { return (generateur() >> 8) * (1.0 / 16777216.0); }
    double entre (double a, double b) { return a + (b - a) * uniforme(); }

    double gaussien()
    {
        const double u1 = 1.0 - uniforme(); // in (0, 1]
        const double u2 = uniforme();
        // Box-Muller transform; u1 is kept off zero so that the logarithm stays finite. The result
        // has unit variance, so multiplying by a level gives that RMS.
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (deuxPi * u2);
    }

    std::mt19937 generateur;
};

struct Voyelle
{
    std::array<double, 3> formants;
    std::array<double, 3> largeurs;
};

const std::array<Voyelle, 5> voyelles { {
    { { 730.0, 1090.0, 2440.0 }, { 90.0, 110.0, 170.0 } }, // a
    { { 530.0, 1840.0, 2480.0 }, { 70.0, 110.0, 160.0 } }, // e
    { { 270.0, 2290.0, 3010.0 }, { 60.0, 120.0, 180.0 } }, // i
    { { 570.0, 840.0, 2410.0 }, { 70.0, 90.0, 160.0 } },   // o
    { { 300.0, 870.0, 2240.0 }, { 60.0, 90.0, 150.0 } },   // ou
} };

struct Syllabe
{
    int debut = 0, longueur = 0;
    double f0Debut = 0.0, f0Fin = 0.0, amplitude = 1.0;
    const Voyelle* voyelle = nullptr;
};

std::vector<Syllabe> placerSyllabes (Tirage& tirage, double frequence, double secondes)
{
    std::vector<Syllabe> syllabes;
    // The first 1.5 s stay voiceless, and nothing starts less than 0.8 s before the end.
    double t = 1.5;
    const double fin = secondes - 0.8;

    while (t < fin)
    {
        // Because uniforme stays below 1, the count runs from 3 to 6.
        const int nombre = 3 + static_cast<int> (tirage.uniforme() * 4.0); // 3 to 6 per phrase
        double f0 = tirage.entre (105.0, 165.0);

        for (int s = 0; s < nombre && t < fin; ++s)
        {
            Syllabe syllabe;
            const double duree = tirage.entre (0.14, 0.32);
            syllabe.debut = static_cast<int> (t * frequence);
            // The last syllable is shortened so that it ends by fin.
            syllabe.longueur = static_cast<int> (std::min (duree, fin - t) * frequence);
            syllabe.f0Debut = f0;
            syllabe.f0Fin = f0 * tirage.entre (0.82, 1.22);
            syllabe.amplitude = tirage.entre (0.6, 1.0);
            // Index 0 to 4, since uniforme never reaches 1.
            syllabe.voyelle = &voyelles[static_cast<size_t> (tirage.uniforme() * voyelles.size())];
            syllabes.push_back (syllabe);

            // Each syllable starts its glide where the previous one ended, kept within 90 to 190
            // Hz.
            f0 = std::clamp (syllabe.f0Fin, 90.0, 190.0);
            t += duree + tirage.entre (0.03, 0.09);
        }

        t += tirage.entre (0.45, 1.0);
    }

    return syllabes;
}

// Harmonic amplitude: a falling source spectrum shaped by three formant bumps.
double amplitudeHarmonique (double f, int rang, const Voyelle& voyelle)
{
    double forme = 0.25;

    for (size_t k = 0; k < 3; ++k)
    {
        const double ecart = (f - voyelle.formants[k]) / voyelle.largeurs[k];
        // The first formant weighs 3 and the others 2, each a Gaussian bump as wide as its listed
        // bandwidth. Example: a harmonic right on the first formant and far from the other two
        // gets about 3.25 before the division by its rank.
        forme += (k == 0 ? 3.0 : 2.0) * std::exp (-0.5 * ecart * ecart);
    }

    return forme / rang;
}

void ajouterVoix (std::vector<double>& voix, const Syllabe& syllabe, double frequence)
{
    // At 48 kHz the fade-in lasts 1200 samples and the fade-out 1920.
    const int attaque = static_cast<int> (0.025 * frequence);
    const int chute = static_cast<int> (0.04 * frequence);
    // 0.45 of the rate keeps every harmonic below Nyquist when the rate is low.
    const double plafond = std::min (5000.0, 0.45 * frequence);
    double phase = 0.0;

    for (int i = 0; i < syllabe.longueur; ++i)
    {
        const double avance = static_cast<double> (i) / syllabe.longueur;
        const double vibrato = 1.0 + 0.008 * std::sin (deuxPi * 5.0 * i / frequence);
        // The pitch glides geometrically from f0Debut to f0Fin, with a 5 Hz vibrato of plus or
        // minus 0.8%.
        const double f0 = syllabe.f0Debut * std::pow (syllabe.f0Fin / syllabe.f0Debut, avance) * vibrato;
        // The phase is accumulated rather than computed from the current f0, so the waveform stays
        // continuous while the pitch moves.
        phase += deuxPi * f0 / frequence;

        double enveloppe = syllabe.amplitude;
        if (i < attaque)
            enveloppe *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / attaque);
        if (syllabe.longueur - i < chute)
            enveloppe *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (syllabe.longueur - i) / chute);

        double x = 0.0;
        for (int rang = 1; rang * f0 < plafond; ++rang)
            x += amplitudeHarmonique (rang * f0, rang, *syllabe.voyelle) * std::sin (rang * phase);

        const auto j = static_cast<size_t> (syllabe.debut + i);
        // Samples past the buffer's end are dropped.
        if (j < voix.size())
            voix[j] += enveloppe * x;
    }
}
} // namespace

juce::AudioBuffer<float> EnregistrementEssai::generer() const
{
    const int longueur = static_cast<int> (secondes * frequence);
    Tirage tirage (graine);

    std::vector<double> voix (static_cast<size_t> (longueur), 0.0);
    std::vector<bool> active (voix.size(), false);

    for (const auto& syllabe : placerSyllabes (tirage, frequence, secondes))
    {
        ajouterVoix (voix, syllabe, frequence);
        for (int i = 0; i < syllabe.longueur && syllabe.debut + i < longueur; ++i)
            active[static_cast<size_t> (syllabe.debut + i)] = true;
    }

    double somme = 0.0;
    size_t actifs = 0;
    for (size_t i = 0; i < voix.size(); ++i)
        if (active[i])
        {
            somme += voix[i] * voix[i];
            ++actifs;
        }

    // RMS over syllable samples only, so the pauses do not lower the measure; with no syllable at
    // all the voice stays silent and the gain finite. Example: at -20 dB and a measured RMS of 0.5
    // the gain is 0.2.
    const double rmsVoix = actifs > 0 ? std::sqrt (somme / actifs) : 1.0;
    const double gainVoix = std::pow (10.0, niveauVoixDb / 20.0) / rmsVoix;
    const double souffle = std::pow (10.0, niveauSouffleDb / 20.0);

    // Mains hum: the fundamental and the odd harmonics a rectifier leaves, each lower.
    const double ronflement = std::pow (10.0, niveauRonflementDb / 20.0) * std::sqrt (2.0);
    // The hum level is multiplied by the square root of 2 because a sine's RMS is its peak divided
    // by it: -40 dB gives a peak of about 0.0141 and an RMS of 0.01. Each pair holds a harmonic
    // rank and its relative weight.
    const std::array<std::pair<int, double>, 4> harmoniques { { { 1, 1.0 }, { 2, 0.25 }, { 3, 0.5 }, { 5, 0.2 } } };

    juce::AudioBuffer<float> signal (canaux, longueur);

    for (int c = 0; c < canaux; ++c)
    {
        float* sortie = signal.getWritePointer (c);

        for (int i = 0; i < longueur; ++i)
        {
            double bourdon = 0.0;
            for (const auto& [rang, poids] : harmoniques)
                bourdon += poids * std::sin (deuxPi * 50.0 * rang * i / frequence + 0.3 * rang);

            // Voice and hum are identical on every channel, while each channel consumes fresh
            // Gaussian draws from the one generator, so channels get independent hiss and the
            // first channel's samples do not depend on canaux.
            const double x = gainVoix * voix[static_cast<size_t> (i)] + ronflement * bourdon
                             + souffle * tirage.gaussien();
            sortie[i] = static_cast<float> (x);
        }
    }

    return signal;
}

} // namespace velmora::outils
