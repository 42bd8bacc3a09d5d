/*
 * Cuts a recording into Hann-windowed frames at 50% overlap. For each frame it keeps the power
 * spectrum, averaged over up to two channels, and the energy between 20 Hz and 20 kHz. quantile
 * and estimerBruitPercentiles work on those results to give voice thresholds and a noise print.
 * niveauDb converts powers to dB, with -300 marking a power too small to measure.
 */
#include "StatsTrames.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace velmora::autoreglage
{
namespace
{
// Orders NaN after every number so that sorting and selecting stay well defined even if a
// non-finite value slipped through.
bool avant (double a, double b) noexcept
{
    // A NaN is never "before" a number, while every number is before a NaN.
    return a < b || (! std::isnan (a) && std::isnan (b));
}

float echantillonSain (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

double niveauDb (double puissance) noexcept
{
    // Powers at or below 1e-30, including zero and negatives, give the -300 marker.
    return puissance > 1e-30 ? 10.0 * std::log10 (puissance) : -300.0;
}

int ordreFftAnalyse (double frequence) noexcept
{
    // Zero, negative or NaN rates take the smallest order.
    if (! (frequence > 0.0))
        return 9;
    // At 48000 Hz: 2049.6, log2 about 11.0, so order 11 (2048 points). At 8000 Hz: 8.4 rounds to
    // 8, clamped up to 9.
    const double ordre = static_cast<double> (std::lround (std::log2 (frequence * 0.0427)));
    return static_cast<int> (std::clamp (ordre, 9.0, 13.0));
}

StatsTrames calculerStatsTrames (const juce::AudioBuffer<float>& enregistrement, int nombre,
                                 double frequence, int ordreFft)
{
    StatsTrames stats;
    const int n = 1 << ordreFft;
    stats.tailleFft = n;
    stats.frequence = frequence;

    std::vector<float> fenetre (static_cast<size_t> (n));
    double puissance = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Periodic Hann, dividing by n, not n-1.
        const auto w = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));
        fenetre[static_cast<size_t> (i)] = w;
        puissance += static_cast<double> (w) * static_cast<double> (w);
    }
    stats.puissanceFenetre = puissance;

    nombre = std::min (nombre, enregistrement.getNumSamples());
    // Too short a recording returns frame size and window power with no frames.
    if (nombre < n || ! (frequence > 0.0))
        return stats;

    const int canauxPresents = enregistrement.getNumChannels();
    const int canaux = std::clamp (canauxPresents, 1, 2);
    // Stereo halves each channel's power; channels beyond two are ignored.
    const auto parCanal = 1.0f / static_cast<float> (canaux);
    const int moitie = n / 2;
    const int raies = moitie + 1;
    const int lo = std::max (1, static_cast<int> (std::ceil (n * 20.0 / frequence)));
    // At 48000 Hz with 2048 points, the band covers bins 1 to 853.
    const int hi = std::min (static_cast<int> (std::floor (n * 20000.0 / frequence)), moitie);

    juce::dsp::FFT fft (ordreFft);
    // JUCE's frequency-only transform needs a buffer twice the FFT size.
    std::vector<float> travail (static_cast<size_t> (2 * n));

    // 10000 samples with n 2048 give (7952)/1024+1 = 8 frames.
    const int nombreTrames = (nombre - n) / moitie + 1;
    stats.spectres.reserve (static_cast<size_t> (nombreTrames));
    stats.energies.reserve (static_cast<size_t> (nombreTrames));

    for (int debut = 0; debut + n <= nombre; debut += moitie)
    {
        std::vector<float> p (static_cast<size_t> (raies), 0.0f);
        for (int c = 0; c < canaux; ++c)
        {
            std::fill (travail.begin(), travail.end(), 0.0f);
            // A buffer with no channel at all reads as silence.
            if (c < canauxPresents)
            {
                const float* x = enregistrement.getReadPointer (c, debut);
                for (int i = 0; i < n; ++i)
                    travail[static_cast<size_t> (i)] = echantillonSain (x[i]) * fenetre[static_cast<size_t> (i)];
            }
            // Only bins 0..n/2 are kept, so negative frequencies are skipped.
            fft.performFrequencyOnlyForwardTransform (travail.data(), true);
            for (int k = 0; k < raies; ++k)
            {
                const float m = travail[static_cast<size_t> (k)];
                p[static_cast<size_t> (k)] += m * m * parCanal;
            }
        }

        double somme = 0.0;
        for (int k = lo; k <= hi; ++k)
            somme += static_cast<double> (p[static_cast<size_t> (k)]);

        // Doubling covers the one-sided spectrum; dividing by n and the window power normalizes
        // the sum.
        stats.energies.push_back (2.0 * somme / (static_cast<double> (n) * puissance));
        stats.spectres.push_back (std::move (p));
    }
    return stats;
}

// Taken by value, so the caller's vector is not reordered.
double quantile (std::vector<double> valeurs, double q)
{
    if (valeurs.empty())
        return 0.0;
    const auto dernier = static_cast<long> (valeurs.size()) - 1;
    // For 10 values at q 0.9, the rank is lround(8.1) = 8.
    const long rang = std::clamp (std::lround (static_cast<double> (dernier) * q), 0L, dernier);
    std::nth_element (valeurs.begin(), valeurs.begin() + rang, valeurs.end(), avant);
    return valeurs[static_cast<size_t> (rang)];
}

Profil estimerBruitPercentiles (const StatsTrames& stats)
{
    const auto trames = stats.spectres.size();
    // Fewer than 8 frames give an empty print.
    if (trames < 8 || stats.tailleFft < 2)
        return {};

    const int moitie = stats.tailleFft / 2;
    const auto raies = static_cast<size_t> (moitie + 1);
    // 25 frames give rank 2, the third smallest power in each bin.
    const auto rang = static_cast<std::ptrdiff_t> (trames / 10);

    // The 10th percentile of an exponentially distributed power is -ln(0.9) = 0.1054 times
    // its mean.
    std::vector<double> b (raies);
    std::vector<double> colonne (trames);
    for (size_t i = 0; i < raies; ++i)
    {
        for (size_t t = 0; t < trames; ++t)
            colonne[t] = static_cast<double> (stats.spectres[t][i]);
        std::nth_element (colonne.begin(), colonne.begin() + rang, colonne.end(), avant);
        b[i] = colonne[static_cast<size_t> (rang)] / 0.1054;
    }

    Profil profil;
    profil.pasHz = stats.frequence / stats.tailleFft;
    profil.secondes = 0.0f;
    profil.dsp.resize (raies);
    const double echelle = stats.frequence * stats.puissanceFenetre;
    for (int j = 0; j <= moitie; ++j)
    {
        // The half-width is at least 6 bins and grows with frequency: bin 100 gives 9, bin 200
        // gives 18.
        const int h = std::max (6, static_cast<int> (std::lround (0.09 * j)));
        // Bin 0 is excluded from every minimum, including its own.
        double minimum = b[static_cast<size_t> (std::max (1, j - h))];
        for (int k = std::max (1, j - h) + 1; k <= std::min (j + h, moitie); ++k)
            minimum = std::min (minimum, b[static_cast<size_t> (k)]);
        // Dividing by sample rate times window power turns the minimum into a per-Hz level.
        profil.dsp[static_cast<size_t> (j)] = static_cast<float> (minimum / echelle);
    }
    return profil;
}
} // namespace velmora::autoreglage
