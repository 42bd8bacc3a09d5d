#include "FftRadix2.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif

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

// Two successive stages (spans 2n and 4n) over one group of 4n points, each point loaded and
// stored once: the quarters q0..q3 meet their first-stage partner and then their second-stage
// one in registers. Every butterfly is groupe's, in the same order per point.
void deuxEtages (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                 float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
                 const float* __restrict ar, const float* __restrict ai,   // first stage, n twiddles
                 const float* __restrict br, const float* __restrict bi,   // second stage, 2n twiddles
                 int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float wr = ar[j], wi = ai[j];
        // first stage: (q0, q1) and (q2, q3)
        const float t1r = wr * r1[j] - wi * i1[j], t1i = wr * i1[j] + wi * r1[j];
        const float t3r = wr * r3[j] - wi * i3[j], t3i = wr * i3[j] + wi * r3[j];
        const float x0r = r0[j] + t1r, x0i = i0[j] + t1i, x1r = r0[j] - t1r, x1i = i0[j] - t1i;
        const float x2r = r2[j] + t3r, x2i = i2[j] + t3i, x3r = r2[j] - t3r, x3i = i2[j] - t3i;
        // second stage: (q0, q2) with twiddle j, (q1, q3) with twiddle j + n
        const float vr = br[j], vi = bi[j], ur = br[j + n], ui = bi[j + n];
        const float s2r = vr * x2r - vi * x2i, s2i = vr * x2i + vi * x2r;
        const float s3r = ur * x3r - ui * x3i, s3i = ur * x3i + ui * x3r;
        r2[j] = x0r - s2r; i2[j] = x0i - s2i; r0[j] = x0r + s2r; i0[j] = x0i + s2i;
        r3[j] = x1r - s3r; i3[j] = x1i - s3i; r1[j] = x1r + s3r; i1[j] = x1i + s3i;
    }
}

#if defined(__SSE2__)
// A butterfly on four lanes, twiddle broadcast: the same operations as groupe's.
inline void papillon4 (__m128& hr, __m128& hi, __m128& br, __m128& bi, __m128 wr, __m128 wi) noexcept
{
    const __m128 tr = _mm_sub_ps (_mm_mul_ps (wr, br), _mm_mul_ps (wi, bi));
    const __m128 ti = _mm_add_ps (_mm_mul_ps (wr, bi), _mm_mul_ps (wi, br));
    br = _mm_sub_ps (hr, tr);
    bi = _mm_sub_ps (hi, ti);
    hr = _mm_add_ps (hr, tr);
    hi = _mm_add_ps (hi, ti);
}
#endif

// Spans 2 and 4, where a group is too short for a loop: four groups at a time, transposed so
// that each lane holds one group. w holds the three twiddles of the two stages.
// Returns how many points were done (a multiple of 16); the caller finishes the rest.
int deuxPremiersEtages (float* r, float* i, int m, const float* wRe, const float* wIm) noexcept
{
#if defined(__SSE2__)
    const __m128 w0r = _mm_set1_ps (wRe[0]), w0i = _mm_set1_ps (wIm[0]);
    const __m128 v0r = _mm_set1_ps (wRe[1]), v0i = _mm_set1_ps (wIm[1]);
    const __m128 v1r = _mm_set1_ps (wRe[2]), v1i = _mm_set1_ps (wIm[2]);
    int p = 0;
    for (; p + 16 <= m; p += 16)
    {
        __m128 a = _mm_loadu_ps (r + p), b = _mm_loadu_ps (r + p + 4), c = _mm_loadu_ps (r + p + 8),
               d = _mm_loadu_ps (r + p + 12);
        __m128 e = _mm_loadu_ps (i + p), f = _mm_loadu_ps (i + p + 4), g = _mm_loadu_ps (i + p + 8),
               h = _mm_loadu_ps (i + p + 12);
        _MM_TRANSPOSE4_PS (a, b, c, d); // a = point 0 of the four groups, b = point 1, ...
        _MM_TRANSPOSE4_PS (e, f, g, h);
        papillon4 (a, e, b, f, w0r, w0i);
        papillon4 (c, g, d, h, w0r, w0i);
        papillon4 (a, e, c, g, v0r, v0i);
        papillon4 (b, f, d, h, v1r, v1i);
        _MM_TRANSPOSE4_PS (a, b, c, d);
        _MM_TRANSPOSE4_PS (e, f, g, h);
        _mm_storeu_ps (r + p, a); _mm_storeu_ps (r + p + 4, b);
        _mm_storeu_ps (r + p + 8, c); _mm_storeu_ps (r + p + 12, d);
        _mm_storeu_ps (i + p, e); _mm_storeu_ps (i + p + 4, f);
        _mm_storeu_ps (i + p + 8, g); _mm_storeu_ps (i + p + 12, h);
    }
    return p;
#else
    (void) r; (void) i; (void) m; (void) wRe; (void) wIm;
    return 0;
#endif
}
}

void FftRadix2::papillons (bool inverse) noexcept
{
    const int m = moitie;
    float* r = re.data();
    float* i = im.data();
    const float* wRe = etagesRe.data();
    const float* wIm = inverse ? etagesImInverse.data() : etagesIm.data();

    int a = 2;
    if (m >= 4)
    {
        const int fait = deuxPremiersEtages (r, i, m, wRe, wIm);
        const float w0r = wRe[0], w0i = wIm[0], v0r = wRe[1], v0i = wIm[1], v1r = wRe[2], v1i = wIm[2];
        for (int p = fait; p < m; p += 4)
        {
            float* hr = r + p;
            float* hi = i + p;
            for (int q = 0; q < 4; q += 2)
            {
                const float br = hr[q + 1], bi = hi[q + 1];
                const float tr = w0r * br - w0i * bi, ti = w0r * bi + w0i * br;
                const float ur = hr[q], ui = hi[q];
                hr[q + 1] = ur - tr; hi[q + 1] = ui - ti;
                hr[q] = ur + tr;     hi[q] = ui + ti;
            }
            const float t0r = v0r * hr[2] - v0i * hi[2], t0i = v0r * hi[2] + v0i * hr[2];
            const float t1r = v1r * hr[3] - v1i * hi[3], t1i = v1r * hi[3] + v1i * hr[3];
            const float u0r = hr[0], u0i = hi[0], u1r = hr[1], u1i = hi[1];
            hr[2] = u0r - t0r; hi[2] = u0i - t0i; hr[0] = u0r + t0r; hi[0] = u0i + t0i;
            hr[3] = u1r - t1r; hi[3] = u1i - t1i; hr[1] = u1r + t1r; hi[1] = u1i + t1i;
        }
        wRe += 3;
        wIm += 3;
        a = 8;
    }

    // The remaining stages two at a time, the last one alone when their number is odd.
    for (; a <= m; a <<= 1)
    {
        const int demi = a / 2;
        if (demi == 1)
        {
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
        else if (2 * a <= m)
        {
            const int q = demi;
            for (int p = 0; p < m; p += 2 * a)
                deuxEtages (r + p, i + p, r + p + q, i + p + q, r + p + 2 * q, i + p + 2 * q,
                            r + p + 3 * q, i + p + 3 * q, wRe, wIm, wRe + demi, wIm + demi, q);
            wRe += demi;
            wIm += demi;
            a <<= 1;
        }
        else
        {
            for (int p = 0; p < m; p += a)
                groupe (r + p, i + p, r + p + demi, i + p + demi, wRe, wIm, demi);
        }
        wRe += a / 2;
        wIm += a / 2;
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
