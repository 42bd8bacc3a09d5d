/*
 * Measures loudness in dBFS in two ways: whole buffers through the free functions, and a signal
 * fed block by block through MesureNiveaux. Both reduce to a mean of squared samples over every
 * channel, turned into decibels by versDb, with −150 as the floor for silence. The pause level is
 * the 10th percentile of 20 ms window levels. The buffer version partially sorts a vector of every
 * window's level. MesureNiveaux bins each window into a fixed histogram and walks it cumulatively,
 * so its memory stays constant. A partial window at the end counts towards rmsDb but never towards
 * pausesDb.
 */
#include "Niveaux.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::outils
{

namespace
{
// Converts a mean square to dB. Below 1e-15, which is −150 dB, the floor is returned so that zero
// never reaches log10. A full-scale sine has mean square 0.5, giving 10·log10(0.5) ≈ −3.01.
double versDb (double moyenneCarres)
{
    return moyenneCarres > 1e-15 ? 10.0 * std::log10 (moyenneCarres) : -150.0;
}
} // namespace

// Squares are summed in double over all channels and divided by nombre × channels; debut + nombre
// must lie within the buffer.
double niveauRmsDb (const juce::AudioBuffer<float>& signal, int debut, int nombre)
{
    const int canaux = signal.getNumChannels();

    if (nombre <= 0 || canaux == 0)
        return -150.0;

    double somme = 0.0;

    for (int c = 0; c < canaux; ++c)
    {
        const float* x = signal.getReadPointer (c, debut);

        for (int i = 0; i < nombre; ++i)
            somme += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    }

    return versDb (somme / (static_cast<double> (nombre) * canaux));
}

double niveauRmsDb (const juce::AudioBuffer<float>& signal)
{
    return niveauRmsDb (signal, 0, signal.getNumSamples());
}

double niveauPausesDb (const juce::AudioBuffer<float>& signal, double frequence)
{
    // A 20 ms window is 960 samples at 48 kHz, and at least 1 sample. A trailing partial window is
    // ignored.
    const int fenetre = juce::jmax (1, juce::roundToInt (frequence * 0.02));
    std::vector<double> niveaux;

    for (int debut = 0; debut + fenetre <= signal.getNumSamples(); debut += fenetre)
        niveaux.push_back (niveauRmsDb (signal, debut, fenetre));

    if (niveaux.empty())
        return niveauRmsDb (signal);

    // Index size/10 picks the 10th percentile: with 25 windows, rank 2 is the third quietest.
    const auto rang = niveaux.size() / 10;
    std::nth_element (niveaux.begin(), niveaux.begin() + static_cast<std::ptrdiff_t> (rang), niveaux.end());
    return niveaux[rang];
}

namespace
{
constexpr double plancherDb = -150.0, pasHistogramme = 0.01;
constexpr int casesHistogramme = 16001; // −150 to +10 dB
} // namespace

MesureNiveaux::MesureNiveaux (double frequence)
    : fenetre (juce::jmax (1, juce::roundToInt (frequence * 0.02))),
      histogramme (static_cast<size_t> (casesHistogramme), 0)
{
}

void MesureNiveaux::ajouter (const float* const* canaux, int nombreCanaux, int nombre)
{
    // The channel count of the latest block is kept so that rmsDb can weigh the unfinished window.
    canauxFenetre = nombreCanaux;

    for (int i = 0; i < nombre; ++i)
    {
        for (int c = 0; c < nombreCanaux; ++c)
        {
            const double x = canaux[c][i];
            sommeFenetre += x * x;
        }

        if (++remplissage == fenetre)
        {
            const double niveau = versDb (sommeFenetre / (static_cast<double> (fenetre) * nombreCanaux));
            // The case is round((level + 150) / 0.01), clamped, so −23.4 dB lands in case 12660
            // and anything above +10 dB shares the last case.
            const int indice = juce::jlimit (0, casesHistogramme - 1,
                                             juce::roundToInt ((niveau - plancherDb) / pasHistogramme));
            ++histogramme[static_cast<size_t> (indice)];
            ++fenetresComptees;
            sommeTotale += sommeFenetre;
            valeursTotales += static_cast<std::int64_t> (fenetre) * nombreCanaux;
            sommeFenetre = 0.0;
            remplissage = 0;
        }
    }
}

double MesureNiveaux::rmsDb() const
{
    const auto valeurs = valeursTotales + static_cast<std::int64_t> (remplissage) * canauxFenetre;
    return valeurs > 0 ? versDb ((sommeTotale + sommeFenetre) / static_cast<double> (valeurs)) : -150.0;
}

double MesureNiveaux::pausesDb() const
{
    if (fenetresComptees == 0)
        return rmsDb();

    const auto rang = fenetresComptees / 10;
    std::int64_t cumul = 0;

    for (int k = 0; k < casesHistogramme; ++k)
    {
        cumul += histogramme[static_cast<size_t> (k)];
        // Returns the first case where the running count passes the rank. That is the same
        // (rank+1)-th quietest window that niveauPausesDb selects, to within 0.01 dB.
        if (cumul > rang)
            return plancherDb + k * pasHistogramme;
    }

    return rmsDb();
}

juce::String texteDb (double niveau)
{
    auto texte = juce::String (std::abs (niveau), 1).replaceCharacter ('.', ',');
    // The sign is dropped when rounding gives 0,0, so −0.04 prints as 0,0 dB with no minus.
    const bool negatif = niveau < 0.0 && texte != "0,0";
    return (negatif ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) : juce::String())
           + texte + " dB";
}

} // namespace velmora::outils
