#include "FftRadix2.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif

#include "NoyauxAvx2.h"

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
    spectreRe.assign (static_cast<size_t> (m + 1), 0.0f);
    spectreIm.assign (static_cast<size_t> (m + 1), 0.0f);
    fusionRe.assign (static_cast<size_t> (m), 0.0f);
    fusionIm.assign (static_cast<size_t> (m), 0.0f);
#if MIRELUNE_NOYAUX_AVX2
    __builtin_cpu_init();
    noyauxLarges = __builtin_cpu_supports ("avx2") != 0;
#endif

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
namespace base
{
#include "NoyauxFft.inc"
}

#if MIRELUNE_NOYAUX_AVX2
 #pragma GCC push_options
 #pragma GCC target("avx2")
namespace avx2
{
#include "NoyauxFft.inc"
}
 #pragma GCC pop_options
#endif
}

void FftRadix2::papillons (bool inverse) noexcept
{
    const float* wIm = inverse ? etagesImInverse.data() : etagesIm.data();
#if MIRELUNE_NOYAUX_AVX2
    if (noyauxLarges)
    {
        avx2::etages (re.data(), im.data(), moitie, etagesRe.data(), wIm);
        return;
    }
#endif
    base::etages (re.data(), im.data(), moitie, etagesRe.data(), wIm);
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

    const int* inv = inversionBits.data();
    const float* w = reinterpret_cast<const float*> (facteursReels.data());
    auto* sortie = reinterpret_cast<float*> (X);
#if MIRELUNE_NOYAUX_AVX2
    if (noyauxLarges)
    {
        avx2::rassembler (inv, x, m, re.data(), im.data());
        papillons (false);
        avx2::separer (re.data(), im.data(), m, w, sortie);
        return;
    }
#endif
    base::rassembler (inv, x, m, re.data(), im.data());
    papillons (false);
    base::separer (re.data(), im.data(), m, w, sortie);
}

void FftRadix2::inverseReel (const Complexe* X, float* x) noexcept
{
    const int m = moitie;
    if (m <= 0)
        return;

    // Bins split into real and imaginary arrays, merged in natural order, then permuted into
    // bit-reversed order: three loops that vectorise, where one merging straight into the
    // permuted order does not.
    const auto* entree = reinterpret_cast<const float*> (X);
    const float* w = reinterpret_cast<const float*> (facteursReels.data());
    const int* inv = inversionBits.data();
    float* xr = spectreRe.data();
    float* xi = spectreIm.data();
    float* fr = fusionRe.data();
    float* fi = fusionIm.data();
    const float echelle = 1.0f / static_cast<float> (m);
#if MIRELUNE_NOYAUX_AVX2
    if (noyauxLarges)
    {
        avx2::desentrelacer (entree, m + 1, xr, xi);
        avx2::fusionner (xr, xi, m, w, fr, fi);
        avx2::permuter (inv, fr, fi, m, re.data(), im.data());
        papillons (true);
        avx2::entrelacer (re.data(), im.data(), m, echelle, x);
        return;
    }
#endif
    base::desentrelacer (entree, m + 1, xr, xi);
    base::fusionner (xr, xi, m, w, fr, fi);
    base::permuter (inv, fr, fi, m, re.data(), im.data());
    papillons (true);
    base::entrelacer (re.data(), im.data(), m, echelle, x);
}
