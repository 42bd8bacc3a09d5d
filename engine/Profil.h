#pragma once

#include <vector>

// A noise spectrum on a bin grid: value k is the power spectral density at k * pasHz.
// A white noise of mean square s2 at rate fs gives s2 / fs in every bin.
// Plain data, copied between threads only under the engine's lock or by value.
struct Profil
{
    double pasHz = 0.0;        // width of one bin in Hz
    std::vector<float> dsp;    // power spectral density per bin, from 0 Hz up
    float secondes = 0.0f;     // seconds of audio a learned print came from; 0 for an estimate

    bool estValide() const noexcept { return pasHz > 0.0 && dsp.size() >= 2; }

    // Level in dB of the part of the print between fmin and fmax (both included);
    // -150 when invalid or when nothing lies in the range. White noise of mean square s2
    // over the whole band gives 10 log10(s2).
    double niveau (double fmin, double fmax) const noexcept;
};

// The source brought onto the grid pasHz x count by linear interpolation in dB; beyond the
// source's last bin the last value repeats. An invalid source gives count zeros.
// Allocates: never call it on the audio thread.
Profil reechantillonnerProfil (const Profil& source, double pasHz, int count);
