#include "FftRadix2.h"

#include <algorithm>
#include <cmath>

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
    re.assign (static_cast<size_t> (m), 0.0f);
    im.assign (static_cast<size_t> (m), 0.0f);

    etagesRe.clear();
    etagesIm.clear();
    etagesImInverse.clear();
    for (int a = 2; a <= m; a <<= 1)
        for (int j = 0; j < a / 2; ++j)
        {
            const Complexe w = facteurs[static_cast<size_t> (j * (m / a))];
            etagesRe.push_back (w.real());
            etagesIm.push_back (w.imag());
            etagesImInverse.push_back (-w.imag());
        }
}

namespace
{
// One group of butterflies of a stage: n pairs (h[j], b[j]) with twiddles (wr[j], wi[j]).
void groupe (float* __restrict hr, float* __restrict hi, float* __restrict br, float* __restrict bi,
             const float* __restrict wr, const float* __restrict wi, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float tr = wr[j] * br[j] - wi[j] * bi[j];
        const float ti = wr[j] * bi[j] + wi[j] * br[j];
        const float ur = hr[j], ui = hi[j];
        br[j] = ur - tr;
        bi[j] = ui - ti;
        hr[j] = ur + tr;
        hi[j] = ui + ti;
    }
}
}

void FftRadix2::papillons (bool inverse) noexcept
{
    const int m = moitie;
    float* r = re.data();
    float* i = im.data();
    const float* wRe = etagesRe.data();
    const float* wIm = inverse ? etagesImInverse.data() : etagesIm.data();

    for (int a = 2; a <= m; a <<= 1)
    {
        const int demi = a / 2;
        if (demi == 1)
        {
            // Loops of one or two turns per group are all overhead: spans 2 and 4 as single passes.
            const float wr = wRe[0], wi = wIm[0];
            for (int p = 0; p < m; p += 2)
            {
                const float br = r[p + 1], bi = i[p + 1];
                const float tr = wr * br - wi * bi, ti = wr * bi + wi * br;
                const float ur = r[p], ui = i[p];
                r[p + 1] = ur - tr; i[p + 1] = ui - ti;
                r[p] = ur + tr;     i[p] = ui + ti;
            }
        }
        else if (demi == 2)
        {
            const float w0r = wRe[0], w0i = wIm[0], w1r = wRe[1], w1i = wIm[1];
            for (int p = 0; p < m; p += 4)
            {
                float* hr = r + p;
                float* hi = i + p;
                const float t0r = w0r * hr[2] - w0i * hi[2], t0i = w0r * hi[2] + w0i * hr[2];
                const float t1r = w1r * hr[3] - w1i * hi[3], t1i = w1r * hi[3] + w1i * hr[3];
                const float u0r = hr[0], u0i = hi[0], u1r = hr[1], u1i = hi[1];
                hr[2] = u0r - t0r; hi[2] = u0i - t0i; hr[0] = u0r + t0r; hi[0] = u0i + t0i;
                hr[3] = u1r - t1r; hi[3] = u1i - t1i; hr[1] = u1r + t1r; hi[1] = u1i + t1i;
            }
        }
        else
        {
            for (int p = 0; p < m; p += a)
                groupe (r + p, i + p, r + p + demi, i + p + demi, wRe, wIm, demi);
        }
        wRe += demi;
        wIm += demi;
    }
}

void FftRadix2::transformer (bool inverse) noexcept
{
    const int m = moitie;
    if (m <= 0)
        return;

    // The bit-reversal permutation is an involution: gathering through it equals the swaps.
    for (int j = 0; j < m; ++j)
    {
        const auto& z = travail[static_cast<size_t> (inversionBits[static_cast<size_t> (j)])];
        re[static_cast<size_t> (j)] = z.real();
        im[static_cast<size_t> (j)] = z.imag();
    }
    papillons (inverse);
    for (int j = 0; j < m; ++j)
        travail[static_cast<size_t> (j)] = Complexe (re[static_cast<size_t> (j)], im[static_cast<size_t> (j)]);
}

void FftRadix2::directReel (const float* x, Complexe* X) noexcept
{
    const int m = moitie;
    if (m <= 0)
        return;

    // Pack two real samples per complex point, straight into bit-reversed order.
    const int* inv = inversionBits.data();
    float* __restrict r = re.data();
    float* __restrict i = im.data();
    for (int j = 0; j < m; ++j)
    {
        r[j] = x[2 * inv[j]];
        i[j] = x[2 * inv[j] + 1];
    }

    papillons (false);

    float* __restrict sortie = reinterpret_cast<float*> (X);
    const float* w = reinterpret_cast<const float*> (facteursReels.data());
    sortie[0] = r[0] + i[0];
    sortie[1] = 0.0f;
    sortie[2 * m] = r[0] - i[0];
    sortie[2 * m + 1] = 0.0f;

    for (int j = 1; j < m; ++j)
    {
        const float ar = r[j], ai = i[j];
        const float br = r[m - j], bi = i[m - j];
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

    // Merge into bit-reversed order directly: point j lands where the permutation sends it.
    const float* __restrict entree = reinterpret_cast<const float*> (X);
    const float* w = reinterpret_cast<const float*> (facteursReels.data());
    const int* inv = inversionBits.data();
    float* __restrict r = re.data();
    float* __restrict i = im.data();
    for (int j = 0; j < m; ++j)
    {
        const float ar = entree[2 * j], ai = entree[2 * j + 1];
        const float br = entree[2 * (m - j)], bi = entree[2 * (m - j) + 1];
        const float wr = w[2 * j], wi = w[2 * j + 1];
        const float D = (ai + bi) * 0.5f;
        const float E = (ar - br) * 0.5f;
        const int k = inv[j];
        r[k] = (ar + br) * 0.5f - (wr * D - E * wi);
        i[k] = (ai - bi) * 0.5f + (E * wr + D * wi);
    }

    papillons (true);

    const float echelle = 1.0f / static_cast<float> (m);
    for (int j = 0; j < m; ++j)
    {
        x[2 * j] = r[j] * echelle;
        x[2 * j + 1] = i[j] * echelle;
    }
}
