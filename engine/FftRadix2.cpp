/*
 * Turns N real samples into N/2 + 1 bins and back through an M = N/2 point complex FFT, and also
 * transforms `travail` in place as a plain complex FFT. configurer must run first: it builds the
 * bit-reversal table, the twiddles, the per-stage twiddle runs and every scratch array, so that no
 * transform allocates. The forward path gathers samples into bit-reversed order, runs the
 * butterflies and splits the result into bins. The inverse merges the bins, permutes them, runs
 * the butterflies with conjugate twiddles, then scales and interleaves. The kernels come from
 * NoyauxFft.inc, built once as base and once as avx2, and noyauxLarges picks between them.
 */
#include "FftRadix2.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif
#include "NoyauxAvx2.h"

#if MIRELUNE_NOYAUX_AVX2
 #include <immintrin.h>
#endif

void FftRadix2::configurer (int n)
{
    taille = n;
    moitie = n / 2;
    const int m = moitie;

    // bits ends as log2(m) for a power-of-two m; with N = 16, m = 8 and bits = 3.
    int bits = 0;
    while ((1 << bits) < m)
        ++bits;

    inversionBits.assign (static_cast<size_t> (m), 0);
    // r is j with its low `bits` bits reversed; with bits = 3, j = 1 (001) gives 4 (100) and j = 6
    // (110) gives 3 (011).
    for (int j = 0; j < m; ++j)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (j & (1 << b))
                r |= 1 << (bits - 1 - b);
        inversionBits[static_cast<size_t> (j)] = r;
    }

    const double deuxPi = 2.0 * 3.14159265358979323846;
    // max keeps at least one entry, so that facteurs[0] exists even when m / 2 is 0.
    facteurs.assign (static_cast<size_t> (std::max (1, m / 2)), Complexe (1.0f, 0.0f));
    for (int j = 0; j < m / 2; ++j)
        facteurs[static_cast<size_t> (j)] = Complexe (static_cast<float> (std::cos (deuxPi * j / m)),
                                                      static_cast<float> (-std::sin (deuxPi * j / m)));

    // The bins run from 0 to m, so the split needs m + 1 twiddles, the last one at j = m.
    facteursReels.assign (static_cast<size_t> (m + 1), Complexe());
    for (int j = 0; j <= m; ++j)
        facteursReels[static_cast<size_t> (j)] = Complexe (static_cast<float> (std::cos (deuxPi * j / n)),
                                                           static_cast<float> (-std::sin (deuxPi * j / n)));

    // Every scratch buffer gets its size here, which keeps the transforms allocation-free.
    travail.assign (static_cast<size_t> (m), Complexe());
    re.assign (static_cast<size_t> (m), 0.0f);
    im.assign (static_cast<size_t> (m), 0.0f);
    spectreRe.assign (static_cast<size_t> (m + 1), 0.0f);
    spectreIm.assign (static_cast<size_t> (m + 1), 0.0f);
    fusionRe.assign (static_cast<size_t> (m), 0.0f);
    fusionIm.assign (static_cast<size_t> (m), 0.0f);
#if MIRELUNE_NOYAUX_AVX2
    // __builtin_cpu_init is called before __builtin_cpu_supports so that the CPU feature query can
    // be answered.
    __builtin_cpu_init();
    noyauxLarges = __builtin_cpu_supports ("avx2") != 0;
#endif

    etagesRe.clear();
    etagesIm.clear();
    etagesImInverse.clear();
    // The stages are stored one after another, 1 + 2 + 4 + ... + m/2 = m - 1 entries. With m = 8:
    // span 2 takes facteurs[0], span 4 takes facteurs[0] and [2], span 8 takes facteurs[0..3]. The
    // first seven entries therefore cover spans 2, 4 and 8, which explains the +7 offsets and the
    // wRe[0], wRe[1..2] and wRe[3..6] used below.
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

// Eight butterflies at once: t = w·b in complex arithmetic, then b becomes h − t and h becomes h +
// t.
inline void papillon8 (__m256& hr, __m256& hi, __m256& br, __m256& bi, __m256 wr, __m256 wi) noexcept
{
    const __m256 tr = _mm256_sub_ps (_mm256_mul_ps (wr, br), _mm256_mul_ps (wi, bi));
    const __m256 ti = _mm256_add_ps (_mm256_mul_ps (wr, bi), _mm256_mul_ps (wi, br));
    br = _mm256_sub_ps (hr, tr);
    bi = _mm256_sub_ps (hi, ti);
    hr = _mm256_add_ps (hr, tr);
    hi = _mm256_add_ps (hi, ti);
}

// Transposes an 8×8 block of floats held in eight vectors, so that lane d of v[k] ends up in lane
// k of v[d]. Unpack pairs the rows, shuffle builds 2×2 blocks, and permute2f128 swaps the 128-bit
// halves.
inline void transposer8 (__m256* v) noexcept
{
    __m256 t[8], u[8];
    for (int k = 0; k < 8; k += 2)
    {
        t[k] = _mm256_unpacklo_ps (v[k], v[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps (v[k], v[k + 1]);
    }
    for (int k = 0; k < 8; k += 4)
    {
        u[k] = _mm256_shuffle_ps (t[k], t[k + 2], _MM_SHUFFLE (1, 0, 1, 0));
        u[k + 1] = _mm256_shuffle_ps (t[k], t[k + 2], _MM_SHUFFLE (3, 2, 3, 2));
        u[k + 2] = _mm256_shuffle_ps (t[k + 1], t[k + 3], _MM_SHUFFLE (1, 0, 1, 0));
        u[k + 3] = _mm256_shuffle_ps (t[k + 1], t[k + 3], _MM_SHUFFLE (3, 2, 3, 2));
    }
    for (int k = 0; k < 4; ++k)
    {
        v[k] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x20);
        v[k + 4] = _mm256_permute2f128_ps (u[k], u[k + 4], 0x31);
    }
}

// The bit-reversal permutation and the first three stages (spans 2, 4 and 8) in one pass,
// eight groups of eight points at a time. With m = 8 * h points, the point at position
// 8 g + k comes from source rev3(k) * h + rev(g), so the k-th points of eight groups whose
// reversed numbers follow each other are eight contiguous sources: one load per k, the three
// stages with a lane per group, a transpose, and one store per group at inv[h + d]. Every
// butterfly is groupe's. Sources are complex points, interleaved in x (the forward transform's
// packed samples) or split in sr / si (the inverse's merged bins). m must be a multiple of 64.
void troisPremiersEtages (const float* __restrict x, const float* __restrict sr, const float* __restrict si,
                          const int* __restrict inv, int m, const float* wRe, const float* wIm,
                          float* __restrict r, float* __restrict i) noexcept
{
    // Holds the 3-bit reversal of k; for example, k = 1 maps to 4 and k = 3 maps to 6.
    static constexpr int inverse3[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
    const int h = m / 8;
    const __m256 w0r = _mm256_set1_ps (wRe[0]), w0i = _mm256_set1_ps (wIm[0]);
    __m256 vr[2], vi[2], ur[4], ui[4];
    for (int k = 0; k < 2; ++k)
    {
        vr[k] = _mm256_set1_ps (wRe[1 + k]);
        vi[k] = _mm256_set1_ps (wIm[1 + k]);
    }
    for (int k = 0; k < 4; ++k)
    {
        ur[k] = _mm256_set1_ps (wRe[3 + k]);
        ui[k] = _mm256_set1_ps (wIm[3 + k]);
    }
    for (int g = 0; g < h; g += 8)
    {
        __m256 pr[8], pi[8];
        for (int k = 0; k < 8; ++k)
        {
            const int source = inverse3[k] * h + g;
            if (x != nullptr)
            {
                // Two loads bring in eight interleaved complex points. The shuffle picks the real
                // (or imaginary) floats within each 128-bit half, and the 64-bit permute (0, 2, 1,
                // 3) puts them back in point order.
                const __m256 a = _mm256_loadu_ps (x + 2 * source), b = _mm256_loadu_ps (x + 2 * source + 8);
                pr[k] = _mm256_castpd_ps (_mm256_permute4x64_pd (
                    _mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0))), _MM_SHUFFLE (3, 1, 2, 0)));
                pi[k] = _mm256_castpd_ps (_mm256_permute4x64_pd (
                    _mm256_castps_pd (_mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1))), _MM_SHUFFLE (3, 1, 2, 0)));
            }
            else
            {
                pr[k] = _mm256_loadu_ps (sr + source);
                pi[k] = _mm256_loadu_ps (si + source);
            }
        }
        // Span 2, then span 4 below, then span 8. Each stage pairs rows that are 1, 2 and 4 apart.
        for (int k = 0; k < 8; k += 2)
            papillon8 (pr[k], pi[k], pr[k + 1], pi[k + 1], w0r, w0i);
        for (int k = 0; k < 8; k += 4)
            for (int j = 0; j < 2; ++j)
                papillon8 (pr[k + j], pi[k + j], pr[k + j + 2], pi[k + j + 2], vr[j], vi[j]);
        for (int j = 0; j < 4; ++j)
            papillon8 (pr[j], pi[j], pr[j + 4], pi[j + 4], ur[j], ui[j]);
        transposer8 (pr);
        transposer8 (pi);
        for (int d = 0; d < 8; ++d)
        {
            // For g + d < h the top three bits of g + d are zero, so inv[g + d] is a multiple of
            // 8. The eight points of that group are stored as one contiguous block there.
            const int position = inv[g + d];
            _mm256_storeu_ps (r + position, pr[d]);
            _mm256_storeu_ps (i + position, pi[d]);
        }
    }
}
}
 #pragma GCC pop_options
#endif
}

void FftRadix2::papillons (bool inverse) noexcept
{
    // The inverse differs only in its conjugate twiddles, so the real parts are shared.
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
    // If configurer has not been called, moitie is 0 and every transform does nothing.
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
    // The fused first stages handle eight groups of eight, so h = m / 8 must be a multiple of 8,
    // that is, m must be a multiple of 64.
    if (noyauxLarges && m % 64 == 0)
    {
        avx2::troisPremiersEtages (x, nullptr, nullptr, inv, m, etagesRe.data(), etagesIm.data(), re.data(), im.data());
        // Continues from span 16, skipping the 1 + 2 + 4 = 7 twiddles used by spans 2, 4 and 8.
        avx2::etagesDepuis (re.data(), im.data(), m, etagesRe.data() + 7, etagesIm.data() + 7, 16);
        avx2::separer (re.data(), im.data(), m, w, sortie);
        return;
    }
    // Sizes that are not multiples of 64 use the separate gather and the full butterfly run.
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
    // The butterflies return the unscaled inverse, so this factor restores the input; with N = 8,
    // m = 4 and the scale is 0.25.
    const float echelle = 1.0f / static_cast<float> (m);
#if MIRELUNE_NOYAUX_AVX2
    if (noyauxLarges && m % 64 == 0)
    {
        // Bins 0 through m, which is m + 1 complex values.
        avx2::desentrelacer (entree, m + 1, xr, xi);
        avx2::fusionner (xr, xi, m, w, fr, fi);
        // The conjugate twiddles make the same fused kernel compute the inverse transform.
        avx2::troisPremiersEtages (nullptr, fr, fi, inv, m, etagesRe.data(), etagesImInverse.data(), re.data(), im.data());
        avx2::etagesDepuis (re.data(), im.data(), m, etagesRe.data() + 7, etagesImInverse.data() + 7, 16);
        avx2::entrelacer (re.data(), im.data(), m, echelle, x);
        return;
    }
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
