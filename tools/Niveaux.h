#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace velmora::outils
{

// RMS level in dBFS over all channels of a range of samples (a full-scale sine reads
// −3 dB); −150 stands for no measurable level.
double niveauRmsDb (const juce::AudioBuffer<float>& signal, int debut, int nombre);
double niveauRmsDb (const juce::AudioBuffer<float>& signal);

// Level of the quiet passages: the 10th percentile of the RMS levels of 20 ms windows,
// which is where a recording's steady noise shows between words.
double niveauPausesDb (const juce::AudioBuffer<float>& signal, double frequence);

// The same two levels over a signal that arrives block after block, in constant memory
// however long it is: the levels of the 20 ms windows go into a histogram of 0.01 dB steps.
// One thread.
class MesureNiveaux
{
public:
    explicit MesureNiveaux (double frequence);

    void ajouter (const float* const* canaux, int nombreCanaux, int nombre);

    double rmsDb() const;
    double pausesDb() const;

private:
    int fenetre;
    double sommeTotale = 0.0, sommeFenetre = 0.0;
    std::int64_t valeursTotales = 0, fenetresComptees = 0;
    int remplissage = 0, canauxFenetre = 1;
    std::vector<std::int64_t> histogramme;
};

// "−23,4 dB": decimal comma and the true minus sign, as the plug-in writes its numbers.
juce::String texteDb (double niveau);

} // namespace velmora::outils
