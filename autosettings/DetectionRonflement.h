#pragma once

#include "Analyse.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace velmora::autoreglage
{
// One candidate hum harmonic measured in the median spectrum.
struct PicRonflement
{
    double emergence = 0.0;   // dB above the median of its +-15 Hz surroundings
    double niveau = -150.0;   // dB full scale of the peak
    bool detecte = false;     // counts as present
    bool etroit = false;      // narrow like a mains line, not like a voice harmonic
};

// The median power spectrum of the quietest long segments of a recording, measured once and
// read for every candidate harmonic.
struct MesureRonflement
{
    double pasHz = 0.0;               // bin width, Hz
    int tailleFft = 0;                // N
    std::vector<double> mediane;      // N/2 + 1 powers, bins 0 .. N/2
    double sommeFenetre = 0.0;        // sum of the Hann window values
};

// Finds mains hum in a raw recording and writes the family (0, 1 = 50 Hz, 2 = 60 Hz) and the
// highest harmonic found into `analyse`. Leaves both at 0 when nothing can be measured
// (recordings shorter than the long FFT, silence). Worker thread; allocates.
void detecterRonflement (const juce::AudioBuffer<float>& enregistrement, double frequence,
                         Analyse& analyse);

// Measures the peak nearest to `frequenceHarmonique` in the median spectrum.
PicRonflement mesurerPicRonflement (const MesureRonflement& mesure, double frequenceHarmonique);

// Decides between the 50 Hz and 60 Hz families from a measured median spectrum: a family needs
// two of its first six harmonics with one of the first two, or a narrow fundamental standing
// 20 dB out; the one with the larger sum of emergences wins, 50 Hz on a tie.
void choisirFamilleRonflement (const MesureRonflement& mesure, double frequence, Analyse& analyse);
} // namespace velmora::autoreglage
