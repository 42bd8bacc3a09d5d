#include "FftRadix2.h"

#include <algorithm>
#include <cmath>
#include <utility>

void FftRadix2::configurer (int n)
{
    taille = n;
    moitie = n / 2;
    const int m = moitie;

    int bits = 0;
    while ((1 << bits) < m)
        ++bits;

    inversionBits.assign (static_cast<size_t> (m), 0);
    for (int j = 0; j < m; ++j)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (j & (1 << b))
                r |= 1 << (bits - 1 - b);
        inversionBits[static_cast<size_t> (j)] = r;
    }

    const double deuxPi = 2.0 * 3.14159265358979323846;
    facteurs.assign (static_cast<size_t> (std::max (1, m / 2)), Complexe (1.0f, 0.0f));
    for (int j = 0; j < m / 2; ++j)
        facteurs[static_cast<size_t> (j)] = Complexe (static_cast<float> (std::cos (deuxPi * j / m)),
                                                      static_cast<float> (-std::sin (deuxPi * j / m)));

    facteursReels.assign (static_cast<size_t> (m + 1), Complexe());
    for (int j = 0; j <= m; ++j)
        facteursReels[static_cast<size_t> (j)] = Complexe (static_cast<float> (std::cos (deuxPi * j / n)),
                                                           static_cast<float> (-std::sin (deuxPi * j / n)));

    travail.assign (static_cast<size_t> (m), Complexe());
}

void FftRadix2::transformer (bool inverse) noexcept
{
    const int m = moitie;
    if (m <= 0)
        return;

    Complexe* d = travail.data();
    for (int i = 0; i < m; ++i)
    {
        const int r = inversionBits[static_cast<size_t> (i)];
        if (r > i)
            std::swap (d[i], d[r]);
    }

    // Plain float arithmetic: std::complex's operator* carries NaN recovery code we do not want here.
    const float signe = inverse ? -1.0f : 1.0f;
    for (int a = 2; a <= m; a <<= 1)
    {
        const int s = m / a;
        const int demi = a / 2;
        for (int p = 0; p < m; p += a)
        {
            for (int j = 0; j < demi; ++j)
            {
                const Complexe w = facteurs[static_cast<size_t> (j * s)];
                const float wr = w.real(), wi = w.imag() * signe;
                const Complexe b = d[p + j + demi];
                const float tr = wr * b.real() - wi * b.imag();
                const float ti = wr * b.imag() + wi * b.real();
                const Complexe u = d[p + j];
                d[p + j + demi] = Complexe (u.real() - tr, u.imag() - ti);
                d[p + j] = Complexe (u.real() + tr, u.imag() + ti);
            }
        }
    }
}

void FftRadix2::directReel (const float* x, Complexe* X) noexcept
{
    const int m = moitie;
    if (m <= 0)
        return;

    for (int j = 0; j < m; ++j)
        travail[static_cast<size_t> (j)] = Complexe (x[2 * j], x[2 * j + 1]);

    transformer (false);

    const Complexe* z = travail.data();
    X[0] = Complexe (z[0].real() + z[0].imag(), 0.0f);
    X[m] = Complexe (z[0].real() - z[0].imag(), 0.0f);

    for (int j = 1; j < m; ++j)
    {
        const Complexe A = z[j], B = z[m - j], W = facteursReels[static_cast<size_t> (j)];
        const float E = (A.imag() + B.imag()) * 0.5f;
        const float F = -(A.real() - B.real()) * 0.5f;
        X[j] = Complexe ((A.real() + B.real()) * 0.5f + (E * W.real() - F * W.imag()),
                         (A.imag() - B.imag()) * 0.5f + (F * W.real() + E * W.imag()));
    }
}

void FftRadix2::inverseReel (const Complexe* X, float* x) noexcept
{
    const int m = moitie;
    if (m <= 0)
        return;

    for (int j = 0; j < m; ++j)
    {
        const Complexe A = X[j], B = X[m - j], W = facteursReels[static_cast<size_t> (j)];
        const float D = (A.imag() + B.imag()) * 0.5f;
        const float E = (A.real() - B.real()) * 0.5f;
        travail[static_cast<size_t> (j)] = Complexe ((A.real() + B.real()) * 0.5f - (W.real() * D - E * W.imag()),
                                                     (A.imag() - B.imag()) * 0.5f + (E * W.real() + D * W.imag()));
    }

    transformer (true);

    const float echelle = 1.0f / static_cast<float> (m);
    for (int j = 0; j < m; ++j)
    {
        x[2 * j] = travail[static_cast<size_t> (j)].real() * echelle;
        x[2 * j + 1] = travail[static_cast<size_t> (j)].imag() * echelle;
    }
}
