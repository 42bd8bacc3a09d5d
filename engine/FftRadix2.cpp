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

    etagesRe.clear();
    etagesIm.clear();
    for (int a = 2; a <= m; a <<= 1)
        for (int j = 0; j < a / 2; ++j)
        {
            const Complexe w = facteurs[static_cast<size_t> (j * (m / a))];
            etagesRe.push_back (w.real());
            etagesIm.push_back (w.imag());
        }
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

    // Split-radix-free, but laid out for the compiler: the twiddles of a stage are contiguous
    // and the data is addressed as plain floats, so each butterfly loop vectorises. The
    // arithmetic is the textbook one, operation for operation.
    float* __restrict f = reinterpret_cast<float*> (d);
    const float* wRe = etagesRe.data();
    const float* wIm = etagesIm.data();
    const float signe = inverse ? -1.0f : 1.0f;

    // The two first stages have one and two twiddles: unrolled, with the same arithmetic,
    // since a loop of one or two turns is all overhead.
    int a = 2;
    if (m >= 4)
    {
        const float w1r = wRe[2], w1i = wIm[2] * signe; // stage 4, j = 1 (after stage 2's one entry)
        const float w0r = wRe[0], w0i = wIm[0] * signe;
        for (int p = 0; p < m; p += 4)
        {
            float* q = f + 2 * p;
            // span 2, pairs (0,1) and (2,3), twiddle facteurs[0]
            for (int b = 0; b < 4; b += 2)
            {
                const float br = q[2 * b + 2], bi = q[2 * b + 3];
                const float tr = w0r * br - w0i * bi, ti = w0r * bi + w0i * br;
                const float ur = q[2 * b], ui = q[2 * b + 1];
                q[2 * b + 2] = ur - tr; q[2 * b + 3] = ui - ti;
                q[2 * b] = ur + tr;     q[2 * b + 1] = ui + ti;
            }
            // span 4, pairs (0,2) with the stage's j = 0 twiddle and (1,3) with j = 1
            const float v0r = wRe[1], v0i = wIm[1] * signe;
            {
                const float br = q[4], bi = q[5];
                const float tr = v0r * br - v0i * bi, ti = v0r * bi + v0i * br;
                const float ur = q[0], ui = q[1];
                q[4] = ur - tr; q[5] = ui - ti;
                q[0] = ur + tr; q[1] = ui + ti;
            }
            {
                const float br = q[6], bi = q[7];
                const float tr = w1r * br - w1i * bi, ti = w1r * bi + w1i * br;
                const float ur = q[2], ui = q[3];
                q[6] = ur - tr; q[7] = ui - ti;
                q[2] = ur + tr; q[3] = ui + ti;
            }
        }
        wRe += 3;
        wIm += 3;
        a = 8;
    }

    for (; a <= m; a <<= 1)
    {
        const int demi = a / 2;
        for (int p = 0; p < m; p += a)
        {
            float* __restrict haut = f + 2 * p;
            float* __restrict bas = f + 2 * (p + demi);
            for (int j = 0; j < demi; ++j)
            {
                const float wr = wRe[j], wi = wIm[j] * signe;
                const float br = bas[2 * j], bi = bas[2 * j + 1];
                const float tr = wr * br - wi * bi;
                const float ti = wr * bi + wi * br;
                const float ur = haut[2 * j], ui = haut[2 * j + 1];
                bas[2 * j] = ur - tr;
                bas[2 * j + 1] = ui - ti;
                haut[2 * j] = ur + tr;
                haut[2 * j + 1] = ui + ti;
            }
        }
        wRe += demi;
        wIm += demi;
    }
}

void FftRadix2::directReel (const float* x, Complexe* X) noexcept
{
    const int m = moitie;
    if (m <= 0)
        return;

    // Packing two real samples per complex point is a plain copy of the interleaved floats.
    float* z = reinterpret_cast<float*> (travail.data());
    std::copy (x, x + 2 * m, z);

    transformer (false);

    float* __restrict sortie = reinterpret_cast<float*> (X);
    const float* w = reinterpret_cast<const float*> (facteursReels.data());
    sortie[0] = z[0] + z[1];
    sortie[1] = 0.0f;
    sortie[2 * m] = z[0] - z[1];
    sortie[2 * m + 1] = 0.0f;

    for (int j = 1; j < m; ++j)
    {
        const float ar = z[2 * j], ai = z[2 * j + 1];
        const float br = z[2 * (m - j)], bi = z[2 * (m - j) + 1];
        const float wr = w[2 * j], wi = w[2 * j + 1];
        const float E = (ai + bi) * 0.5f;
        const float F = -(ar - br) * 0.5f;
        sortie[2 * j] = (ar + br) * 0.5f + (E * wr - F * wi);
        sortie[2 * j + 1] = (ai - bi) * 0.5f + (F * wr + E * wi);
    }
}

void FftRadix2::inverseReel (const Complexe* X, float* x) noexcept
{
    const int m = moitie;
    if (m <= 0)
        return;

    const float* __restrict entree = reinterpret_cast<const float*> (X);
    const float* w = reinterpret_cast<const float*> (facteursReels.data());
    float* z = reinterpret_cast<float*> (travail.data());
    for (int j = 0; j < m; ++j)
    {
        const float ar = entree[2 * j], ai = entree[2 * j + 1];
        const float br = entree[2 * (m - j)], bi = entree[2 * (m - j) + 1];
        const float wr = w[2 * j], wi = w[2 * j + 1];
        const float D = (ai + bi) * 0.5f;
        const float E = (ar - br) * 0.5f;
        z[2 * j] = (ar + br) * 0.5f - (wr * D - E * wi);
        z[2 * j + 1] = (ai - bi) * 0.5f + (E * wr + D * wi);
    }

    transformer (true);

    const float echelle = 1.0f / static_cast<float> (m);
    for (int j = 0; j < 2 * m; ++j)
        x[j] = z[j] * echelle;
}
