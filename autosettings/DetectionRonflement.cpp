/*
 * Detects mains hum. The first one or two channels are mixed to mono and cut into FFT-long
 * segments at a quarter-length hop. The quietest segments are Hann-windowed and transformed, and
 * the per-bin median of their power spectra forms one MesureRonflement. choisirFamilleRonflement
 * then probes that spectrum at each harmonic of 50 and 60 Hz through mesurerPicRonflement, and
 * writes the winning family and its highest detected harmonic into the Analyse.
 */
#include "DetectionRonflement.h"

#include "StatsTrames.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace velmora::autoreglage
{
namespace
{
int ordreFftRonflement (double frequence, int nombreEchantillons) noexcept
{
    // N is the power of two at or above half the rate, clamped to 2^12..2^16, then halved while
    // two segments would not fit. At 48 kHz, ceil(log2 24000) = 15 gives N = 32768 and 1.46 Hz
    // bins, kept for any recording of 65536 samples or more. Order 12 is returned whatever the
    // length, and the caller checks that it fits.
    int ordre = static_cast<int> (std::ceil (std::log2 (frequence * 0.5)));
    if (ordre < 12)
        return 12;
    ordre = std::min (ordre, 16);
    while (ordre > 12 && 2.0 * static_cast<double> (1 << ordre) > static_cast<double> (nombreEchantillons))
        --ordre;
    return ordre;
}
} // namespace

void detecterRonflement (const juce::AudioBuffer<float>& enregistrement, double frequence,
                         Analyse& analyse)
{
    if (! (frequence > 0.0))
        return;

    const int nombre = enregistrement.getNumSamples();
    const int ordre = ordreFftRonflement (frequence, nombre);
    const int n = 1 << ordre;
    if (nombre < n)
        return;

    // Mono mix of the first one or two channels; non-finite samples count as silence.
    const int canauxPresents = enregistrement.getNumChannels();
    const int canaux = std::clamp (canauxPresents, 1, 2);
    const float parCanal = 1.0f / static_cast<float> (canaux);
    std::vector<float> mono (static_cast<size_t> (nombre), 0.0f);
    // A buffer flagged as cleared is left as zeros.
    if (canauxPresents > 0 && ! enregistrement.hasBeenCleared())
    {
        for (int c = 0; c < std::min (canaux, canauxPresents); ++c)
        {
            const float* x = enregistrement.getReadPointer (c);
            for (int i = 0; i < nombre; ++i)
                if (std::isfinite (x[i]))
                    mono[static_cast<size_t> (i)] += x[i] * parCanal;
        }
    }

    // Segments at a hop of N/4; the hum is measured on the quietest 60 %, where the voice
    // hides it least.
    struct Segment { double energie; int debut; };
    std::vector<Segment> segments;
    // With N = 32768 and 288000 samples this gives 32 segments.
    for (int debut = 0; debut + n <= nombre; debut += n / 4)
    {
        double e = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double x = mono[static_cast<size_t> (debut + i)];
            e += x * x;
        }
        segments.push_back ({ e, debut });
    }
    std::sort (segments.begin(), segments.end(), [] (const Segment& a, const Segment& b)
               { return a.energie < b.energie || (a.energie == b.energie && a.debut < b.debut); });
    const auto nombreSegments = static_cast<long> (segments.size());
    // About 60 % rounded, and at least three unless fewer exist: 32 segments keep 19.
    const auto gardes = static_cast<size_t> (std::min (nombreSegments,
                                                       std::max (3L, std::lround (0.6 * static_cast<double> (nombreSegments)))));

    MesureRonflement mesure;
    mesure.tailleFft = n;
    mesure.pasHz = frequence / n;
    std::vector<float> fenetre (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        // Periodic Hann window; its sum calibrates the peak level in mesurerPicRonflement.
        fenetre[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));
        mesure.sommeFenetre += static_cast<double> (fenetre[static_cast<size_t> (i)]);
    }

    const auto raies = static_cast<size_t> (n / 2 + 1);
    juce::dsp::FFT fft (ordre);
    // JUCE's frequency-only transform works in place on 2N floats and leaves magnitudes in the
    // first N/2 + 1, which are squared into powers. The buffer is zeroed for each segment because
    // the transform overwrites it.
    std::vector<float> travail (static_cast<size_t> (2 * n));
    std::vector<float> puissances (gardes * raies); // segment-major
    for (size_t s = 0; s < gardes; ++s)
    {
        std::fill (travail.begin(), travail.end(), 0.0f);
        const float* x = mono.data() + segments[s].debut;
        for (int i = 0; i < n; ++i)
            travail[static_cast<size_t> (i)] = x[i] * fenetre[static_cast<size_t> (i)];
        fft.performFrequencyOnlyForwardTransform (travail.data(), true);
        float* p = puissances.data() + s * raies;
        for (size_t k = 0; k < raies; ++k)
            p[k] = travail[k] * travail[k];
    }

    // Per-bin median by selection; for an even count the upper middle value.
    mesure.mediane.resize (raies);
    std::vector<float> colonne (gardes);
    // Index gardes/2 picks the 10th of 19 values, the true median, or the 11th of 20.
    const auto milieu = static_cast<std::ptrdiff_t> (gardes / 2);
    for (size_t k = 0; k < raies; ++k)
    {
        for (size_t s = 0; s < gardes; ++s)
            colonne[s] = puissances[s * raies + k];
        // NaN powers sort after every number, so they reach the middle only when they fill the
        // upper half.
        std::nth_element (colonne.begin(), colonne.begin() + milieu, colonne.end(), [] (float a, float b)
                          { return a < b || (! std::isnan (a) && std::isnan (b)); });
        mesure.mediane[k] = static_cast<double> (colonne[static_cast<size_t> (milieu)]);
    }

    choisirFamilleRonflement (mesure, frequence, analyse);
}

PicRonflement mesurerPicRonflement (const MesureRonflement& mesure, double f)
{
    PicRonflement pic;
    const double b = mesure.pasHz;
    const int moitie = mesure.tailleFft / 2;
    const auto& m = mesure.mediane;
    if (! (b > 0.0) || static_cast<int> (m.size()) < moitie + 1 || moitie < 2)
        return pic;

    // Takes the line's nearest bin, then the highest median bin within ±1.5 Hz of it (h = 2 bins
    // at 1.46 Hz). The search is kept off bin 0 and off Nyquist.
    const long c = std::lround (f / b);
    if (c < 0 || c > moitie)
        return pic;
    const int h = std::max (1, static_cast<int> (std::ceil (1.5 / b)));
    const int lo = std::max (1, static_cast<int> (c) - h);
    const int hi = std::min (static_cast<int> (c) + h, moitie - 1);

    int crete = static_cast<int> (c);
    for (int i = lo; i <= hi; ++i)
        if (m[static_cast<size_t> (i)] > m[static_cast<size_t> (crete)])
            crete = i;
    const double v = m[static_cast<size_t> (crete)];

    // Background: the median of the +-15 Hz surroundings, leaving out +-6 Hz around the line.
    std::vector<double> fond;
    const int debutFond = static_cast<int> (std::floor ((f - 15.0) / b));
    const int finFond = static_cast<int> (std::ceil ((f + 15.0) / b));
    for (int j = debutFond; j <= finFond; ++j)
        if (j >= 1 && j < moitie && std::abs (j * b - f) >= 6.0)
            fond.push_back (m[static_cast<size_t> (j)]);
    const double arrierePlan = quantile (std::move (fond), 0.5);

    pic.emergence = 10.0 * std::log10 (std::max (v, 1e-30) / std::max (arrierePlan, 1e-30));
    // A sine's peak amplitude is 2·|X| over the window sum; dividing by √2 gives its RMS, floored
    // at −300 dB.
    pic.niveau = 20.0 * std::log10 (std::max (2.0 * std::sqrt (v) / mesure.sommeFenetre / std::sqrt (2.0), 1e-15));

    // A mains line is narrower than 4 Hz; a voice harmonic smeared by its glide is not.
    const int w = static_cast<int> (std::ceil (4.0 / b));
    const double droite = crete + w < moitie ? m[static_cast<size_t> (crete + w)] : 0.0;
    const double gauche = crete - w >= 1 ? m[static_cast<size_t> (crete - w)] : 0.0;
    pic.etroit = v >= 7.94 * std::max (gauche, droite);
    pic.detecte = pic.emergence >= 10.0 && pic.etroit && pic.niveau > -110.0;
    return pic;
}

void choisirFamilleRonflement (const MesureRonflement& mesure, double frequence, Analyse& analyse)
{
    constexpr double familles[2] = { 50.0, 60.0 };
    double meilleureSomme = 0.0;
    for (int famille = 0; famille < 2; ++famille)
    {
        const double f0 = familles[famille];
        double fondamentale = 0.0; // emergence of a narrow fundamental
        double somme = 0.0;
        int parmiSix = 0, plusHaute = 0;
        bool basse = false;
        for (int j = 1; j <= 12; ++j)
        {
            const double f = j * f0;
            // Harmonics stop above 0.45 fs or within 16 Hz of Nyquist; at 44.1 kHz and above, all
            // twelve are tried.
            if (f > 0.45 * frequence || f + 16.0 > frequence / 2.0)
                break;
            const auto pic = mesurerPicRonflement (mesure, f);
            // The fundamental's emergence counts whenever it is narrow, even when it is not
            // detected.
            if (j == 1)
                fondamentale = pic.etroit ? pic.emergence : 0.0;
            if (pic.detecte)
            {
                basse = basse || j <= 2;
                parmiSix += j <= 6 ? 1 : 0;
                plusHaute = j;
                somme += pic.emergence;
            }
        }
        const bool acceptable = (parmiSix >= 2 && basse) || fondamentale >= 20.0;
        // The sum must strictly beat the best so far, which starts at 0. An acceptable family with
        // no detected harmonic is therefore never chosen.
        if (acceptable && somme > meilleureSomme)
        {
            meilleureSomme = somme;
            analyse.ronflement = famille + 1;
            analyse.harmoniques = std::max (1, plusHaute);
        }
    }
}
} // namespace velmora::autoreglage
