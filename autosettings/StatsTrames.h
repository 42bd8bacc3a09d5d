#pragma once

#include "Profil.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace velmora::autoreglage
{
// Short-time measurements shared by the analysis of a recording and the trial renders of a
// proposal. Worker thread only; everything here allocates freely.

// Per-frame power spectra and band energies of a recording: Hann frames of tailleFft samples
// at a hop of tailleFft / 2.
struct StatsTrames
{
    int tailleFft = 0;                         // N
    double puissanceFenetre = 0.0;             // sum of the squared window
    double frequence = 0.0;                    // Hz
    std::vector<std::vector<float>> spectres;  // per frame, |X[k]|^2 for k = 0 .. N/2
    std::vector<double> energies;              // per frame, mean square in 20 Hz .. 20 kHz
};

// 10 log10(x), or -300 for anything not above 1e-30 (silence inside the analysis).
double niveauDb (double puissance) noexcept;

// The FFT order that gives frames of about 43 ms: 2048 points at 44.1 and 48 kHz, clamped to
// 512 .. 8192 points.
int ordreFftAnalyse (double frequence) noexcept;

// Frames over the first `nombre` samples of the first one or two channels, averaged over the
// channels. Non-finite samples count as silence.
StatsTrames calculerStatsTrames (const juce::AudioBuffer<float>& enregistrement, int nombre,
                                 double frequence, int ordreFft);

// The value at rank lround((count - 1) * q) in ascending order; 0 for no values.
double quantile (std::vector<double> valeurs, double q);

// A noise print from the quiet moments of each bin (10th percentile, corrected to the mean of
// an exponentially distributed power), smoothed by a sliding minimum that removes the voice's
// harmonics. Invalid with fewer than 8 frames.
Profil estimerBruitPercentiles (const StatsTrames& stats);
} // namespace velmora::autoreglage
