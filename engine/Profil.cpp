/*
 * Measures a noise print's level over a frequency band and moves a print onto another bin grid by
 * interpolating in dB. Both treat zero, negative, NaN or infinite values as a floor, so bad values
 * never reach the output as NaN.
 */
#include "Profil.h"

#include <algorithm>
#include <cmath>

namespace
{
double enDb (float x) noexcept
{
    // NaN, infinity, zero and negative values all count as the floor: an infinite value would
    // otherwise reach the noise in use and the tracker, and come out as NaN.
    const double v = (x > 1e-30f && std::isfinite (x)) ? static_cast<double> (x) : 1e-30;
    return 10.0 * std::log10 (std::max (v, 1e-30));
}
}

double Profil::niveau (double fmin, double fmax) const noexcept
{
    if (! (pasHz > 0.0) || dsp.size() < 2)
        return -150.0;

    const auto n = dsp.size();
    double somme = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double f = static_cast<double> (i) * pasHz;
        if (f < fmin || f > fmax)
            continue;
        const float v = dsp[i];
        const double p = (v > 0.0f) ? static_cast<double> (v) : 0.0; // NaN counts as 0
        // Inner bins count twice because each also stands for its negative frequency; 0 Hz and the
        // last bin count once. For white noise over N/2+1 bins of width fs/N, the sum is s2/fs ·
        // fs/N · N = s2.
        const double poids = (i == 0 || i == n - 1) ? 1.0 : 2.0;
        somme += p * poids * pasHz;
    }
    return somme > 1e-30 ? 10.0 * std::log10 (somme) : -150.0;
}

Profil reechantillonnerProfil (const Profil& source, double pasHz, int count)
{
    Profil r;
    r.pasHz = pasHz;
    r.secondes = source.secondes;
    r.dsp.assign (static_cast<size_t> (std::max (count, 0)), 0.0f);

    if (! source.estValide() || ! (pasHz > 0.0) || count <= 0)
        return r;

    const auto taille = static_cast<long> (source.dsp.size());
    const double dernier = enDb (source.dsp.back());
    for (int i = 0; i < count; ++i)
    {
        // Position on the source grid. Example: pasHz 10 on a 20 Hz source at i = 3 gives a = 1.5,
        // the dB mean of bins 1 and 2.
        const double a = i * pasHz / source.pasHz;
        const double j = std::floor (a);
        double v;
        // This keeps jj + 1 inside the source.
        if (j < static_cast<double> (taille - 1))
        {
            const auto jj = static_cast<size_t> (j);
            const double t = a - j;
            v = enDb (source.dsp[jj]) * (1.0 - t) + enDb (source.dsp[jj + 1]) * t;
        }
        else
        {
            v = dernier;
        }
        r.dsp[static_cast<size_t> (i)] = static_cast<float> (std::pow (10.0, v / 10.0));
    }
    return r;
}
