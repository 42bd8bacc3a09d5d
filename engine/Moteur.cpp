#include "Moteur.h"
#include "NoyauxAvx2.h"

#if MIRELUNE_NOYAUX_AVX2
 #include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr double pi = 3.14159265358979323846;

double fini (double v, double parDefaut) noexcept { return std::isfinite (v) ? v : parDefaut; }
double borne (double v, double lo, double hi) noexcept { return std::min (std::max (v, lo), hi); }

// Per-sample one-pole glide with a snap once close enough, so that the smoothing ends.
void glisser (double& valeur, double cible, double coef) noexcept
{
    valeur += (cible - valeur) * coef;
    if (std::abs (valeur - cible) < 1e-7)
        valeur = cible;
}

double coefficient (double constante, double frequence) noexcept
{
    return constante > 0.0 ? 1.0 - std::exp (-1.0 / (constante * frequence)) : 1.0;
}

template <typename T>
void remplir (std::vector<T>& v, size_t n, T valeur) { v.assign (n, valeur); }

namespace base
{
#include "NoyauxMoteur.inc"
}

#if MIRELUNE_NOYAUX_AVX2
 #pragma GCC push_options
 #pragma GCC target("avx2")
namespace avx2
{
#include "NoyauxMoteur.inc"
}
 #pragma GCC pop_options

// With AVX-512's 32 vector registers, the wavefront of two channels holds every stage's state
// and input in registers from step to step, on 256-bit vectors or, where they cost no clock
// speed, 512-bit ones.
 #pragma GCC push_options
 #pragma GCC target("avx512f,avx512vl,avx512dq")
namespace avx512
{
const bool present = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq");
}();

// AMD's processors run 512-bit arithmetic at full clock; Intel's may slow the whole core down
// for a while after a run of it, which would cost the host's other threads more than we gain.
const bool vecteurs512 = present && __builtin_cpu_is ("amd");

// The lanes of the real stages copied into aligned storage of N lanes, zeros after them: the
// stages past the real ones pass their input through unchanged (all coefficients 0).
template <int N>
struct Voies
{
    alignas (64) double A1[N], A2[N], A3[N], G[N], S0[N], S1[N];

    Voies (const double* a1, const double* a2, const double* a3, const double* gn, const double* e0,
           const double* e1, int voies) noexcept
    {
        for (int v = 0; v < N; ++v)
        {
            const bool reel = v < voies;
            A1[v] = reel ? a1[v] : 0.0;
            A2[v] = reel ? a2[v] : 0.0;
            A3[v] = reel ? a3[v] : 0.0;
            G[v] = reel ? gn[v] : 0.0;
            S0[v] = reel ? e0[v] : 0.0;
            S1[v] = reel ? e1[v] : 0.0;
        }
    }

    // The real stages' states back to the caller.
    void rendre (double* e0, double* e1, int voies) const noexcept
    {
        for (int v = 0; v < voies; ++v)
        {
            e0[v] = S0[v];
            e1[v] = S1[v];
        }
    }
};

// V vectors of two stages of both channels; passing a sample on to the next stage is a shift by
// half a vector. The arithmetic is cascade's, lane for lane.
template <int V>
void cascadeStereo (const double* a1, const double* a2, const double* a3, const double* gn, double* e0,
                    double* e1, double* w0, double* w1, int n, int etages) noexcept
{
    constexpr int E = 2 * V;
    Voies<4 * V> voies (a1, a2, a3, gn, e0, e1, 2 * etages);
    __m256d x[V], s0[V], s1[V];
#pragma GCC unroll 8
    for (int j = 0; j < V; ++j)
    {
        x[j] = _mm256_setzero_pd();
        s0[j] = _mm256_load_pd (voies.S0 + 4 * j);
        s1[j] = _mm256_load_pd (voies.S1 + 4 * j);
    }
    x[0] = _mm256_set_pd (0.0, 0.0, w1[0], w0[0]); // sample 0 meets stage 0 at step 0
    const __m256d deux = _mm256_set1_pd (2.0);

    for (int pas = 0; pas < n + E - 1; ++pas)
    {
        // Stage s holds sample pas - s; outside the run of samples its state must not move.
        const bool partiel = pas < E - 1 || pas >= n;
        const __m256d haut = _mm256_set1_pd (static_cast<double> (pas));
        const __m256d bas = _mm256_set1_pd (static_cast<double> (pas - n));
        // The upper half goes on to stage 0 at the next step: the next sample.
        __m256d precedent = pas + 1 < n ? _mm256_set_pd (w1[pas + 1], w0[pas + 1], 0.0, 0.0) : _mm256_setzero_pd();
#pragma GCC unroll 8
        for (int j = 0; j < V; ++j)
        {
            const __m256d c2 = _mm256_load_pd (voies.A2 + 4 * j);
            const __m256d t = _mm256_sub_pd (x[j], s1[j]);
            const __m256d bp = _mm256_add_pd (_mm256_mul_pd (_mm256_load_pd (voies.A1 + 4 * j), s0[j]), _mm256_mul_pd (c2, t));
            const __m256d lp = _mm256_add_pd (_mm256_add_pd (s1[j], _mm256_mul_pd (c2, s0[j])),
                                              _mm256_mul_pd (_mm256_load_pd (voies.A3 + 4 * j), t));
            __m256d n0 = _mm256_sub_pd (_mm256_mul_pd (deux, bp), s0[j]);
            __m256d n1 = _mm256_sub_pd (_mm256_mul_pd (deux, lp), s1[j]);
            const __m256d y = _mm256_sub_pd (x[j], _mm256_mul_pd (_mm256_load_pd (voies.G + 4 * j), bp));
            if (partiel)
            {
                const __m256d etage = _mm256_set_pd (2.0 * j + 1, 2.0 * j + 1, 2.0 * j, 2.0 * j);
                const __m256d vivant = _mm256_and_pd (_mm256_cmp_pd (etage, haut, _CMP_LE_OQ),
                                                      _mm256_cmp_pd (etage, bas, _CMP_GT_OQ));
                n0 = _mm256_blendv_pd (s0[j], n0, vivant);
                n1 = _mm256_blendv_pd (s1[j], n1, vivant);
            }
            s0[j] = n0;
            s1[j] = n1;
            x[j] = _mm256_permute2f128_pd (precedent, y, 0x21); // upper half of the previous, lower of this
            precedent = y;
        }
        if (pas >= E - 1)
        {
            alignas (32) double sortie[4];
            _mm256_store_pd (sortie, precedent);
            w0[pas - E + 1] = sortie[2];
            w1[pas - E + 1] = sortie[3];
        }
    }
#pragma GCC unroll 8
    for (int j = 0; j < V; ++j)
    {
        _mm256_store_pd (voies.S0 + 4 * j, s0[j]);
        _mm256_store_pd (voies.S1 + 4 * j, s1[j]);
    }
    voies.rendre (e0, e1, 2 * etages);
}

// The same wavefront with 512-bit vectors: V vectors of four stages of both channels, a sample
// passed on to the next stage by a shift of two lanes across the vector boundary.
// One step of cascadeStereo512: every stage takes its input sample, and the states of the
// stages whose lanes are in vivants move (all of them once the wavefront is full).
template <int V, bool partiel>
inline void pas512 (__m512d* x, __m512d* s0, __m512d* s1, const __m512d* c1, const __m512d* c2, const __m512d* c3,
                    const __m512d* g, __m512d deux, __m512i decalage, __m512d& precedent,
                    unsigned long long vivants) noexcept
{
#pragma GCC unroll 8
    for (int j = 0; j < V; ++j)
    {
        const __m512d t = _mm512_sub_pd (x[j], s1[j]);
        const __m512d bp = _mm512_add_pd (_mm512_mul_pd (c1[j], s0[j]), _mm512_mul_pd (c2[j], t));
        const __m512d lp = _mm512_add_pd (_mm512_add_pd (s1[j], _mm512_mul_pd (c2[j], s0[j])),
                                          _mm512_mul_pd (c3[j], t));
        const __m512d n0 = _mm512_sub_pd (_mm512_mul_pd (deux, bp), s0[j]);
        const __m512d n1 = _mm512_sub_pd (_mm512_mul_pd (deux, lp), s1[j]);
        const __m512d y = _mm512_sub_pd (x[j], _mm512_mul_pd (g[j], bp));
        if (partiel)
        {
            const auto masque = static_cast<__mmask8> (vivants >> (8 * j));
            s0[j] = _mm512_mask_mov_pd (s0[j], masque, n0);
            s1[j] = _mm512_mask_mov_pd (s1[j], masque, n1);
        }
        else
        {
            s0[j] = n0;
            s1[j] = n1;
        }
        x[j] = _mm512_permutex2var_pd (precedent, decalage, y); // lanes 6, 7 of the previous, 0..5 of this
        precedent = y;
    }
}

// The same wavefront with 512-bit vectors: V vectors of four stages of both channels, a sample
// passed on to the next stage by a shift of two lanes across the vector boundary.
template <int V>
void cascadeStereo512 (const double* a1, const double* a2, const double* a3, const double* gn, double* e0,
                       double* e1, double* w0, double* w1, int n, int etages) noexcept
{
    constexpr int E = 4 * V;
    static_assert (2 * E < 64, "one bit per lane of the live stages");
    Voies<8 * V> voies (a1, a2, a3, gn, e0, e1, 2 * etages);
    __m512d x[V], s0[V], s1[V], c1[V], c2[V], c3[V], g[V];
#pragma GCC unroll 8
    for (int j = 0; j < V; ++j)
    {
        x[j] = _mm512_setzero_pd();
        s0[j] = _mm512_load_pd (voies.S0 + 8 * j);
        s1[j] = _mm512_load_pd (voies.S1 + 8 * j);
        c1[j] = _mm512_load_pd (voies.A1 + 8 * j);
        c2[j] = _mm512_load_pd (voies.A2 + 8 * j);
        c3[j] = _mm512_load_pd (voies.A3 + 8 * j);
        g[j] = _mm512_load_pd (voies.G + 8 * j);
    }
    x[0] = _mm512_castpd128_pd512 (_mm_set_pd (w1[0], w0[0])); // sample 0 meets stage 0 at step 0
    const __m512d deux = _mm512_set1_pd (2.0);
    const __m512i decalage = _mm512_set_epi64 (13, 12, 11, 10, 9, 8, 7, 6);

    for (int pas = 0; pas < n + E - 1; ++pas)
    {
        // Lanes 6 and 7 go on to stage 0 at the next step: the next sample.
        __m512d precedent = pas + 1 < n ? _mm512_insertf64x2 (_mm512_setzero_pd(), _mm_set_pd (w1[pas + 1], w0[pas + 1]), 3)
                                        : _mm512_setzero_pd();
        if (pas < E - 1 || pas >= n)
        {
            // Stage s holds sample pas - s; outside the run of samples its state must not move.
            const int premier = std::max (0, pas - n + 1), dernier = std::min (pas, E - 1);
            const unsigned long long vivants = ((1ull << (2 * dernier + 2)) - 1) & ~((1ull << (2 * premier)) - 1);
            pas512<V, true> (x, s0, s1, c1, c2, c3, g, deux, decalage, precedent, vivants);
        }
        else
            pas512<V, false> (x, s0, s1, c1, c2, c3, g, deux, decalage, precedent, 0);
        if (pas >= E - 1)
        {
            // Samples leave behind those still to come in, so the run is filtered in place.
            const __m128d sortie = _mm512_extractf64x2_pd (precedent, 3);
            _mm_storel_pd (w0 + pas - E + 1, sortie);
            _mm_storeh_pd (w1 + pas - E + 1, sortie);
        }
    }
#pragma GCC unroll 8
    for (int j = 0; j < V; ++j)
    {
        _mm512_store_pd (voies.S0 + 8 * j, s0[j]);
        _mm512_store_pd (voies.S1 + 8 * j, s1[j]);
    }
    voies.rendre (e0, e1, 2 * etages);
}

// False when it does not take this many stages.
bool cascadeStereo (const double* a1, const double* a2, const double* a3, const double* gn, double* e0, double* e1,
                    double* w0, double* w1, int n, int etages, bool larges512) noexcept
{
    if (larges512)
        switch ((etages + 3) / 4)
        {
            case 1: cascadeStereo512<1> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
            case 2: cascadeStereo512<2> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
            case 3: cascadeStereo512<3> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
            default: return false;
        }
    switch ((etages + 1) / 2)
    {
        case 1: cascadeStereo<1> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
        case 2: cascadeStereo<2> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
        case 3: cascadeStereo<3> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
        case 4: cascadeStereo<4> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
        case 5: cascadeStereo<5> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
        case 6: cascadeStereo<6> (a1, a2, a3, gn, e0, e1, w0, w1, n, etages); return true;
        default: return false;
    }
}
}
 #pragma GCC pop_options
 #define NOYAU(avecAvx2, appel) ((avecAvx2) ? avx2::appel : base::appel)
#else
 #define NOYAU(avecAvx2, appel) base::appel
#endif
}

Moteur::Moteur()
{
#if MIRELUNE_NOYAUX_AVX2
    vecteurs512 = avx512::vecteurs512;
#endif
    preparer (48000.0, 2);
}

//==============================================================================
void Moteur::verrouiller() noexcept
{
    while (verrou.exchange (1, std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

void Moteur::deverrouiller() noexcept
{
    verrou.store (0, std::memory_order_release);
}

bool Moteur::essayerVerrou() noexcept
{
    // One attempt only: a busy lock must never make the processing thread wait.
    return verrou.exchange (1, std::memory_order_acquire) == 0;
}

Profil Moteur::versGrille (const Profil& source) const
{
    return reechantillonnerProfil (source, frequence / tailleFft, nombreRaies);
}

//==============================================================================
int Moteur::longueurTramePour (double f) noexcept
{
    if (! frequenceUtilisable (f))
        return 0;
    return std::max (4 * static_cast<int> (std::lround (f * 0.032 * 0.25)), 64);
}

int Moteur::tailleFftPour (double f) noexcept
{
    const int minimumN = static_cast<int> (std::ceil (1.25 * longueurTramePour (f)));
    int N = 64;
    while (N < minimumN)
        N <<= 1;
    return N;
}

void Moteur::preparer (double nouvelleFrequence, int /*canaux: each block brings its own*/)
{
    if (! frequenceUtilisable (nouvelleFrequence))
    {
        utilisable = false;
        return;
    }
    const double f = nouvelleFrequence;

    const int L = longueurTramePour (f);
    const int N = tailleFftPour (f);

    const bool reconfiguration = ! prepare || L != longueurTrame || N != tailleFft
                                 || std::abs (f - frequence) > 1e-6;

    if (reconfiguration)
    {
        // A usable adaptive estimate survives the change of grid as a seed.
        Profil estimation;
        if (prepare && ! demarrage)
        {
            estimation.pasHz = frequence / tailleFft;
            estimation.dsp.resize (bruitAdaptatif.size());
            const double vers = 1.0 / (puissanceFenetre * frequence);
            for (size_t i = 0; i < bruitAdaptatif.size(); ++i)
                estimation.dsp[i] = static_cast<float> (bruitAdaptatif[i] * vers);
        }

        // Every allocation comes before the first change, so that a failed one leaves the engine
        // whole on its old configuration. The processing thread's buffers get their capacity
        // here; the shared ones under the lock below.
        const int nouvellesRaies = N / 2 + 1;
        const auto raies = static_cast<size_t> (nouvellesRaies);
        FftRadix2 nouvelleFft;
        nouvelleFft.configurer (N);
        const Profil amorce = estimation.estValide() ? reechantillonnerProfil (estimation, f / N, nouvellesRaies) : Profil();
        fenetre.reserve (static_cast<size_t> (L));
        trame.reserve (static_cast<size_t> (N));
        for (int ch = 0; ch < 4; ++ch)
        {
            spectres[ch].reserve (raies);
            for (auto* anneau : { &anneauAnalyse[ch], &anneauSynthese[ch], &anneauDirect[ch] })
                anneau->reserve (static_cast<size_t> (L));
        }
        for (auto* v : { &puissance, &puissanceLissee, &puissanceRapide, &minimumCourant, &minimumHistorique,
                         &bruitAdaptatif, &profil, &accumulateur, &bruitUtilise, &snrPrecedent, &snr, &logMinima,
                         &gainPrecedent, &gains, &minimaCalcules, &sommesCalculees, &estimationsCalculees, &sommesLog })
            v->reserve (raies);
        historiqueMinima.reserve (8 * raies);

        // Other threads read the grid and the shared vectors under the lock: change them under it.
        const Verrouillage garde (*this);
        for (auto* v : { &spectreEnAttente, &spectreAmorcage })
            v->reserve (raies);
        for (auto* v : { &profilPublie, &bruitPublie, &bruitAdaptatifPublie })
            v->reserve (raies);

        // A learned print still waiting for publication is published on the old grid first,
        // so that it is carried over like any other print instead of being lost or replaced by zeros.
        if (prepare && profilAPublier.load() && profilActif)
        {
            const double vers = 1.0 / (puissanceFenetre * frequence);
            for (size_t k = 0; k < profil.size(); ++k)
                profilPublie[k] = static_cast<float> (profil[k] * vers);
            pasHzProfilPublie = frequence / tailleFft;
            secondesProfilPublie = secondesProfil;
            profilPublieValide = true;
            profilInstalleValide = false;
        }
        profilAPublier.store (false);

        // The print carried over, regridded from the installed original while it is in use.
        Profil porte;
        if (profilPublieValide && profilInstalleValide)
            porte = reechantillonnerProfil (profilInstalle, f / N, nouvellesRaies);
        else if (profilPublieValide)
            porte = reechantillonnerProfil (Profil { pasHzProfilPublie, profilPublie, secondesProfilPublie }, f / N, nouvellesRaies);

        // From here on nothing allocates: every size fits the capacity reserved above.
        frequence = f;
        longueurTrame = L;
        tailleFft = N;
        saut = L / 4;
        nombreRaies = nouvellesRaies;
        fft = std::move (nouvelleFft);

        fenetre.resize (static_cast<size_t> (L));
        double somme = 0.0;
        for (int j = 0; j < L; ++j)
        {
            const double w = std::sqrt (0.5 - 0.5 * std::cos (2.0 * pi * j / L));
            fenetre[static_cast<size_t> (j)] = static_cast<float> (w);
            somme += w * w;
        }
        puissanceFenetre = somme;

        remplir (trame, static_cast<size_t> (N), 0.0f);
        for (int ch = 0; ch < 4; ++ch)
        {
            remplir (spectres[ch], raies, FftRadix2::Complexe());
            remplir (anneauAnalyse[ch], static_cast<size_t> (L), 0.0f);
            remplir (anneauSynthese[ch], static_cast<size_t> (L), 0.0f);
            remplir (anneauDirect[ch], static_cast<size_t> (L), 0.0f);
        }
        for (auto* v : { &puissance, &puissanceLissee, &puissanceRapide, &minimumCourant, &minimumHistorique,
                         &bruitAdaptatif, &profil, &accumulateur, &bruitUtilise, &snrPrecedent, &snr, &logMinima,
                         &spectreEnAttente, &spectreAmorcage })
            remplir (*v, raies, 0.0);
        remplir (gainPrecedent, raies, 1.0);
        remplir (gains, raies, 1.0);
        remplir (historiqueMinima, 8 * raies, 0.0);
        remplir (minimaCalcules, raies, std::numeric_limits<double>::quiet_NaN()); // nothing computed yet
        remplir (sommesCalculees, raies, std::numeric_limits<double>::quiet_NaN());
        remplir (estimationsCalculees, raies, 0.0);
        remplir (sommesLog, raies, 0.0);

        const double u = saut / frequence;
        coefLent = std::exp (-u / 0.08);
        coefRapide = std::exp (-u / 0.02);
        montee = std::pow (10.0, 3.0 * u / 10.0);
        monteeRapide = std::pow (10.0, 20.0 * u / 10.0);
        biais = std::pow (10.0, 0.32);
        coefTrame = 1.0 - std::exp (-u / 0.04);

        calculerFiltresRonflement();

        monteeRapideActive = true;
        demarrage = true;
        compteurDemarrage = nombreMinima = compteurMonteeRapide = compteurSousFenetre = indexHistorique = 0;
        compteurApprentissage = 0;
        apprentissageEnCours = false;
        enApprentissage.store (false);
        secondesApprentissage.store (0.0f);

        pasHzPublie = frequence / N;
        remplir (bruitPublie, raies, 0.0f);
        remplir (bruitAdaptatifPublie, raies, 0.0f);
        spectresNeufs = false;
        adaptatifPret = false;
        profilActif = false;

        const double W = puissanceFenetre;
        if (profilPublieValide)
        {
            profilPublie.assign (porte.dsp.begin(), porte.dsp.end());
            pasHzProfilPublie = frequence / N;
            for (size_t k = 0; k < raies; ++k)
                profil[k] = static_cast<double> (profilPublie[k]) * W * frequence;
            secondesProfil = secondesProfilPublie;
            profilActif = true;
        }
        else
        {
            remplir (profilPublie, raies, 0.0f);
        }

        commande.store (aucune);
        amorcageEnAttente.store (false);
        if (amorce.estValide())
        {
            for (size_t k = 0; k < raies; ++k)
                spectreAmorcage[k] = static_cast<double> (amorce.dsp[k]) * W * frequence;
            amorcageEnAttente.store (true);
        }
    }

    prepare = true;
    utilisable = true;
    reinitialiser();
}

void Moteur::calculerFiltresRonflement()
{
    for (int famille = 0; famille < 2; ++famille)
    {
        const double f0 = famille == 0 ? 50.0 : 60.0;
        for (int h = 0; h < 12; ++h)
        {
            auto& filtre = filtres[famille][h];
            const double f = (h + 1) * f0;
            filtre = FiltreRonflement();
            if (f >= 0.45 * frequence)
                continue; // g stays 0: never enabled
            filtre.g = std::tan (pi * f / frequence);
            filtre.a1 = 1.0 / (1.0 + filtre.g * (filtre.g + filtre.k));
            filtre.a2 = filtre.g * filtre.a1;
            filtre.a3 = filtre.g * filtre.a2;
        }
    }
}

void Moteur::reinitialiser()
{
    for (int ch = 0; ch < 4; ++ch)
    {
        std::fill (anneauAnalyse[ch].begin(), anneauAnalyse[ch].end(), 0.0f);
        std::fill (anneauSynthese[ch].begin(), anneauSynthese[ch].end(), 0.0f);
        std::fill (anneauDirect[ch].begin(), anneauDirect[ch].end(), 0.0f);
    }
    std::fill (&etatsFiltres[0][0][0][0], &etatsFiltres[0][0][0][0] + 2 * 12 * 4 * 2, 0.0);
    position = 0;
    compteurSaut = 0;

    tramesAIgnorer = 4;

    std::fill (gainPrecedent.begin(), gainPrecedent.end(), 1.0);
    std::fill (gains.begin(), gains.end(), 1.0);
    std::fill (snrPrecedent.begin(), snrPrecedent.end(), 0.0);

    coefCommandes = coefficient (constanteLissage, frequence);
    coefActif = coefficient (2.0 * constanteLissage, frequence);
    coefFondu = coefficient (3.0 * constanteLissage, frequence);

    lissageEnCours = false;
    figerEchantillon = true;
    figerTrame = true;
    fonduEnCours = false;
    reductionDb.store (0.0f);
}

//==============================================================================
void Moteur::traiterBloc (float* const* canaux, int nombreCanaux, int nombreEchantillons,
                          const Reglages& reglages, float* monoEntree, float* monoSortie) noexcept
{
    if (nombreEchantillons < 1 || canaux == nullptr || ! utilisable)
        return;
    const int c = std::min (std::max (nombreCanaux, 1), 4);
    for (int ch = 0; ch < c; ++ch)
        if (canaux[ch] == nullptr)
            return;

    // Hum targets.
    const int famille = reglages.ronflement == 1 ? 0 : (reglages.ronflement == 2 ? 1 : -1);
    const int harmoniques = std::min (reglages.harmoniques < 2 ? 1 : reglages.harmoniques, 12);
    bool ronflementVise = false;
    for (int k = 0; k < 2; ++k)
        for (int h = 0; h < 12; ++h)
        {
            const double cible = (k == famille && h < harmoniques && filtres[k][h].g > 0.0) ? 1.0 : 0.0;
            cibleFiltres[k][h] = cible;
            if (cible == 1.0)
            {
                filtres[k][h].actif = true;
                ronflementVise = true;
            }
            if (cible != activationFiltres[k][h])
                fonduEnCours = true;
        }

    const double reduction = fini (reglages.reduction, 12.0);
    const bool debruitage = (reglages.adaptatif || profilActif) && reduction > 0.0;

    mixCible = borne (fini (reglages.mix, 100.0), 0.0, 100.0) / 100.0;
    gainCible = std::pow (10.0, borne (fini (reglages.sortie, 0.0), -12.0, 12.0) / 20.0);
    ecouteCible = reglages.ecoute ? 1.0 : 0.0;
    actifCible = (debruitage || ronflementVise) ? 1.0 : 0.0;

    if (figerEchantillon)
    {
        mixCourant = mixCible;
        gainCourant = gainCible;
        ecouteCourante = ecouteCible;
        actifCourant = actifCible;
        for (int k = 0; k < 2; ++k)
            for (int h = 0; h < 12; ++h)
            {
                activationFiltres[k][h] = cibleFiltres[k][h];
                if (activationFiltres[k][h] == 0.0)
                    filtres[k][h].actif = false;
            }
        fonduEnCours = false;
        figerEchantillon = false;
    }

    auto commandesBougent = [this] {
        return mixCourant != mixCible || gainCourant != gainCible || ecouteCourante != ecouteCible
            || actifCourant != actifCible;
    };
    lissageEnCours = commandesBougent() || fonduEnCours;

    const int L = longueurTrame;
    // Per sample, before the filters: the command and notch glides.
    auto glisserCommandes = [&] {
        if (! lissageEnCours)
            return;
        glisser (mixCourant, mixCible, coefCommandes);
        glisser (gainCourant, gainCible, coefCommandes);
        glisser (ecouteCourante, ecouteCible, coefCommandes);
        glisser (actifCourant, actifCible, coefActif);

        if (fonduEnCours)
        {
            bool encore = false;
            for (int k = 0; k < 2; ++k)
                for (int h = 0; h < 12; ++h)
                {
                    double& activation = activationFiltres[k][h];
                    const double cible = cibleFiltres[k][h];
                    if (activation == cible)
                        continue;
                    glisser (activation, cible, coefFondu);
                    if (activation == 0.0 && cible == 0.0 && filtres[k][h].actif)
                    {
                        // Off again: clear its state so that a later fade-in starts clean.
                        filtres[k][h].actif = false;
                        for (auto& etat : etatsFiltres[k][h])
                            etat[0] = etat[1] = 0.0;
                    }
                    encore = encore || activation != cible;
                }
            fonduEnCours = encore;
        }
        lissageEnCours = commandesBougent() || fonduEnCours;
    };

    auto entree = [] (float brut) noexcept {
        return std::isfinite (brut) ? borne (brut, -1000.0, 1000.0) : 0.0;
    };

    // Per sample, after the filters: delay lines, rings, mix, output and the frame at each hop.
    auto sortir = [&] (int i, const double* x, const double* w) {
        const auto pos = static_cast<size_t> (position);
        double sommeA = 0.0, sommeU = 0.0;
        for (int ch = 0; ch < c; ++ch)
        {
            const double A = anneauDirect[ch][pos];
            anneauDirect[ch][pos] = static_cast<float> (x[ch]);

            const double B = anneauSynthese[ch][pos];
            anneauSynthese[ch][pos] = 0.0f;
            anneauAnalyse[ch][pos] = static_cast<float> (w[ch]);

            const double U = A + (B - A) * actifCourant;
            const double V = (A + (U - A) * mixCourant) * gainCourant;
            const double sortie = ecouteCourante > 0.0 ? V + (A - U - V) * ecouteCourante : V;
            canaux[ch][i] = static_cast<float> (sortie);

            sommeA += A;
            sommeU += U;
        }

        if (monoEntree != nullptr)
            monoEntree[i] = static_cast<float> (sommeA / c);
        if (monoSortie != nullptr)
            monoSortie[i] = static_cast<float> (sommeU / c);

        if (++position >= L)
            position = 0;
        if (++compteurSaut >= saut)
        {
            compteurSaut = 0;
            traiterTrame (c, reglages);
        }
    };

    int i = 0;
    while (i < nombreEchantillons)
    {
        if (! lissageEnCours)
        {
            // Steady controls: a run of samples up to the next frame or the end of the rings
            // goes through the notches (as a wavefront, see filtrerEnFront), then out channel
            // by channel in loops that vectorise. Same operations per sample as sortir.
            const int n = std::min ({ nombreEchantillons - i, saut - compteurSaut, L - position, tailleFront });
            double x[4][tailleFront], w[4][tailleFront];
            for (int ch = 0; ch < c; ++ch)
                for (int j = 0; j < n; ++j)
                    w[ch][j] = x[ch][j] = entree (canaux[ch][i + j]);
            if (ronflementVise)
                filtrerEnFront (w, c, n);
            sortirBloc (x, w, canaux, c, i, n, monoEntree, monoSortie);
            i += n;
            if ((position += n) >= L)
                position = 0;
            if ((compteurSaut += n) >= saut)
            {
                compteurSaut = 0;
                traiterTrame (c, reglages);
            }
            continue;
        }

        if (ronflementVise && ! fonduEnCours)
        {
            // Steady notches under moving controls: the wavefront, then out sample by sample.
            const int n = std::min ({ nombreEchantillons - i, saut - compteurSaut, tailleFront });
            double x[4][tailleFront], w[4][tailleFront];
            for (int ch = 0; ch < c; ++ch)
                for (int j = 0; j < n; ++j)
                    w[ch][j] = x[ch][j] = entree (canaux[ch][i + j]);
            filtrerEnFront (w, c, n);
            for (int j = 0; j < n; ++j)
            {
                glisserCommandes();
                double xs[4], ws[4];
                for (int ch = 0; ch < c; ++ch)
                {
                    xs[ch] = x[ch][j];
                    ws[ch] = w[ch][j];
                }
                sortir (i + j, xs, ws);
            }
            i += n;
            continue;
        }

        glisserCommandes();

        double x[4], w[4];
        for (int ch = 0; ch < c; ++ch)
            w[ch] = x[ch] = entree (canaux[ch][i]);

        if (ronflementVise || fonduEnCours)
        {
            // Channels innermost: each filter's channels are independent, which hides the
            // latency of the filter's own recursion.
            for (int k = 0; k < 2; ++k)
                for (int h = 0; h < 12; ++h)
                {
                    const auto& f = filtres[k][h];
                    if (! f.actif)
                        continue;
                    const double gainNotch = activationFiltres[k][h] * f.k;
                    for (int ch = 0; ch < c; ++ch)
                    {
                        double* etat = etatsFiltres[k][h][ch];
                        const double t = w[ch] - etat[1];
                        const double bp = f.a1 * etat[0] + f.a2 * t;
                        const double lp = etat[1] + f.a2 * etat[0] + f.a3 * t;
                        etat[0] = 2.0 * bp - etat[0];
                        etat[1] = 2.0 * lp - etat[1];
                        w[ch] -= gainNotch * bp;
                    }
                }
        }

        sortir (i, x, w);
        ++i;
    }
}

// sortir for n samples at once, controls steady, no ring wrap and no frame inside the run.
void Moteur::sortirBloc (const double (*x)[tailleFront], const double (*w)[tailleFront], float* const* canaux, int c,
                         int debut, int n, float* monoEntree, float* monoSortie) noexcept
{
    double sommeA[tailleFront], sommeU[tailleFront];
    for (int j = 0; j < n; ++j)
        sommeA[j] = sommeU[j] = 0.0;
    const auto pos = static_cast<size_t> (position);
    NOYAU (fft.noyauxLarges, sortirCanaux (&x[0][0], &w[0][0], tailleFront, canaux, anneauDirect, anneauSynthese, anneauAnalyse, c, pos,
                                           debut, n, actifCourant, mixCourant, gainCourant, ecouteCourante,
                                           sommeA, sommeU));
    if (monoEntree != nullptr)
        for (int j = 0; j < n; ++j)
            monoEntree[debut + j] = static_cast<float> (sommeA[j] / c);
    if (monoSortie != nullptr)
        for (int j = 0; j < n; ++j)
            monoSortie[debut + j] = static_cast<float> (sommeU[j] / c);
}

// The cascade of active notches over n samples of c channels, in place. Sample j meets stage s
// at step j + s, so every step runs all stages at once on different samples: the recursions of
// the stages overlap instead of each sample waiting for the whole chain. Each stage still sees
// its samples in order, with the same operations as the per-sample loop, so the result is the
// same to the bit. Lanes are (stage, channel) pairs, stage-major, so a step's live stages form
// one contiguous run of lanes and the step is a single loop the compiler vectorises.
void Moteur::filtrerEnFront (double (*w)[tailleFront], int c, int n) noexcept
{
    constexpr int maxVoies = 24 * 4; // both families at most
    double a1[maxVoies], a2[maxVoies], a3[maxVoies], gn[maxVoies], e0[maxVoies], e1[maxVoies];
    double tampons[2][maxVoies + 4];
    int etages = 0;
    for (int k = 0; k < 2; ++k)
        for (int h = 0; h < 12; ++h)
        {
            const auto& f = filtres[k][h];
            if (! f.actif)
                continue;
            const double gainNotch = activationFiltres[k][h] * f.k;
            for (int ch = 0; ch < c; ++ch)
            {
                const int v = etages * c + ch;
                a1[v] = f.a1;
                a2[v] = f.a2;
                a3[v] = f.a3;
                gn[v] = gainNotch;
                e0[v] = etatsFiltres[k][h][ch][0];
                e1[v] = etatsFiltres[k][h][ch][1];
            }
            ++etages;
        }
    if (etages == 0)
        return;

#if MIRELUNE_NOYAUX_AVX2
    if (! (fft.noyauxLarges && avx512::present && c == 2
           && avx512::cascadeStereo (a1, a2, a3, gn, e0, e1, w[0], w[1], n, etages, vecteurs512)))
#endif
        NOYAU (fft.noyauxLarges, cascade (a1, a2, a3, gn, e0, e1, tampons[0], tampons[1], &w[0][0], tailleFront, c, n, etages));

    etages = 0;
    for (int k = 0; k < 2; ++k)
        for (int h = 0; h < 12; ++h)
        {
            if (! filtres[k][h].actif)
                continue;
            for (int ch = 0; ch < c; ++ch)
            {
                etatsFiltres[k][h][ch][0] = e0[etages * c + ch];
                etatsFiltres[k][h][ch][1] = e1[etages * c + ch];
            }
            ++etages;
        }
}

//==============================================================================
void Moteur::traiterTrame (int c, const Reglages& reglages) noexcept
{
    appliquerCommande();

    const int raies = nombreRaies;
    const int L = longueurTrame;
    const double W = puissanceFenetre;
    const double u = saut / frequence;

    // Per-frame targets; a non-finite setting counts as its default.
    const double cl = borne (fini (reglages.lissage, 50.0), 0.0, 100.0) / 100.0;
    const double R = (reglages.adaptatif || profilActif) ? borne (fini (reglages.reduction, 12.0), 0.0, 40.0) : 0.0;
    const double S = (borne (fini (reglages.sensibilite, 5.0), 0.0, 10.0) - 5.0) * 1.8;
    const double P = (reglages.adaptatif || ! profilActif) ? 1.0 : 0.0;

    if (figerTrame)
    {
        reductionLissee = R;
        sensibiliteLissee = S;
        poidsAdaptatif = P;
        figerTrame = false;
    }
    else
    {
        reductionLissee += (R - reductionLissee) * coefTrame;
        sensibiliteLissee += (S - sensibiliteLissee) * coefTrame;
        poidsAdaptatif += (P - poidsAdaptatif) * coefTrame;
        if (std::abs (reductionLissee - R) < 1e-4)
            reductionLissee = R;
        if (std::abs (poidsAdaptatif - P) < 1e-4)
            poidsAdaptatif = P;
    }

    // Frame constants: pow and log once per frame, never per bin.
    const double F = std::pow (10.0, sensibiliteLissee / 10.0);
    const double plancher = std::pow (10.0, -reductionLissee / 20.0);
    const double r = plancher / std::max (1.0 - plancher, 1e-6);
    const double K = 9.0 + 6.0 * cl;
    const double D = std::max (1.0 - std::min (std::sqrt (r / K) / (K - 1.0), r / (K - 1.0)), 0.9);
    const double Dm = std::min (D, 0.9995);
    const double decroissance = std::pow (10.0, -(300.0 - 240.0 * cl) * u / 20.0);

    // Analysis of the last L samples of each channel, oldest first.
    float* t = trame.data();
    for (int ch = 0; ch < c; ++ch)
    {
        const float* anneau = anneauAnalyse[ch].data();
        const int premier = L - position; // samples before the ring wraps
        for (int j = 0; j < premier; ++j)
            t[j] = fenetre[static_cast<size_t> (j)] * anneau[position + j];
        for (int j = premier; j < L; ++j)
            t[j] = fenetre[static_cast<size_t> (j)] * anneau[j - premier];
        std::fill (t + L, t + tailleFft, 0.0f);
        fft.directReel (t, spectres[ch].data());
    }

    const double inverseC = 1.0 / c;
    const float* spectresBruts[4] {};
    for (int ch = 0; ch < c; ++ch)
        spectresBruts[ch] = reinterpret_cast<const float*> (spectres[ch].data());
    NOYAU (fft.noyauxLarges, puissanceMoyenne (spectresBruts, c, raies, inverseC, puissance.data()));

    // Learning: the print being learned acts only once learning ends.
    if (reglages.apprendre)
    {
        if (! apprentissageEnCours)
        {
            std::fill (accumulateur.begin(), accumulateur.end(), 0.0);
            compteurApprentissage = 0;
            apprentissageEnCours = true;
            enApprentissage.store (true);
        }
        for (int k = 0; k < raies; ++k)
            accumulateur[static_cast<size_t> (k)] += puissance[static_cast<size_t> (k)];
        ++compteurApprentissage;
        secondesApprentissage.store (static_cast<float> (compteurApprentissage * u));
    }
    else if (apprentissageEnCours)
    {
        apprentissageEnCours = false;
        enApprentissage.store (false);
        const double secondes = compteurApprentissage * u;
        if (secondes >= 0.25)
        {
            const double* acc = accumulateur.data();
            const double n = compteurApprentissage;
            for (int k = 0; k < raies; ++k)
            {
                const double avant = acc[k == 0 ? 1 : k - 1];
                const double apres = acc[k == raies - 1 ? raies - 2 : k + 1];
                profil[static_cast<size_t> (k)] = (0.5 * acc[k] + 0.25 * avant + 0.25 * apres) / n;
            }
            profilActif = true;
            secondesProfil = static_cast<float> (secondes);
            profilAPublier.store (true);
            aUnProfil.store (true);
            if (reglages.adaptatif)
                amorcerDepuis (profil.data());
        }
        secondesApprentissage.store (0.0f);
    }

    publierProfil();
    suivreBruit();

    const double pa = poidsAdaptatif;
    for (int k = 0; k < raies; ++k)
    {
        const auto i = static_cast<size_t> (k);
        bruitUtilise[i] = profilActif ? (1.0 - pa) * profil[i] + pa * bruitAdaptatif[i] : bruitAdaptatif[i];
    }

    // A posteriori SNR and Wiener gain of every bin.
    const double seuil = W * 1e-20;
    NOYAU (fft.noyauxLarges, rapportsSignalBruit (bruitUtilise.data(), puissance.data(), snr.data(), raies, F, seuil));
    NOYAU (fft.noyauxLarges, gainsWiener (snr.data(), gainPrecedent.data(), snrPrecedent.data(), gains.data(), raies,
                                          Dm, plancher, decroissance));

    // Three sums in one loop: each is a chain of additions in bin order, and the three chains
    // overlap instead of following one another.
    double sommeEntree = 0.0, sommeSortie = 0.0, total = 0.0;
    for (int k = 0; k < raies; ++k)
    {
        const auto i = static_cast<size_t> (k);
        const double g = gains[i];
        const double poids = (k == 0 || k == raies - 1) ? 1.0 : 2.0;
        sommeEntree += poids * puissance[i];
        sommeSortie += poids * g * g * puissance[i];
        total += poids * bruitUtilise[i];
    }

    // Resynthesis by overlap-add; the synthesis window is half the analysis window.
    for (int ch = 0; ch < c; ++ch)
    {
        auto* X = spectres[ch].data();
        for (int k = 0; k < raies; ++k)
            X[k] *= static_cast<float> (gains[static_cast<size_t> (k)]);
        fft.inverseReel (X, t);

        float* anneau = anneauSynthese[ch].data();
        const int premier = L - position;
        for (int j = 0; j < premier; ++j)
            anneau[position + j] += t[j] * 0.5f * fenetre[static_cast<size_t> (j)];
        for (int j = premier; j < L; ++j)
            anneau[j - premier] += t[j] * 0.5f * fenetre[static_cast<size_t> (j)];
    }

    reductionDb.store (sommeEntree > seuil
                           ? static_cast<float> (std::min (10.0 * std::log10 (std::max (sommeSortie, 1e-300) / sommeEntree), 0.0))
                           : 0.0f);

    const double T = total / (tailleFft * W);
    niveauBruitDb.store (T > 1e-30 ? static_cast<float> (10.0 * std::log10 (T)) : -150.0f);

    publierSpectres();
}

//==============================================================================
// Minimum statistics: smoothed power, minima over 0.625 s sub-windows kept for 5 s,
// bias-corrected, averaged over neighbouring bins in the log domain, rising at a bounded rate.
void Moteur::suivreBruit() noexcept
{
    if (tramesAIgnorer > 0)
    {
        --tramesAIgnorer;
        return;
    }

    const int raies = nombreRaies;
    const double W = puissanceFenetre;
    const double* P = puissance.data();

    double energie = 0.0;
    for (int k = 1; k < raies - 1; ++k)
        energie += P[k];
    if (energie < raies * W * 1e-14)
        return; // digital silence must not drag the minima to zero

    const double alpha = coefLent, beta = coefRapide;
    double d = alpha;
    if (demarrage)
        d = std::min (1.0 - 1.0 / (compteurDemarrage + 1), alpha);
    const bool premiere = demarrage && compteurDemarrage == 0;

    double* Sl = puissanceLissee.data();
    NOYAU (fft.noyauxLarges, lisserPuissances (P, Sl, puissanceRapide.data(), raies, d, beta, premiere));

    if (demarrage)
    {
        ++compteurDemarrage;
        if (compteurDemarrage < static_cast<int> (std::ceil (2.0 / (1.0 - alpha))))
            return;
    }

    const int Ls = std::max (static_cast<int> (std::lround (frequence * 0.625 / saut)), 1);
    double* M = minimumCourant.data();
    double* H = minimumHistorique.data();
    if (compteurSousFenetre == 0)
        std::copy (Sl, Sl + raies, M);
    else
        for (int k = 0; k < raies; ++k)
            M[k] = std::min (M[k], Sl[k]);

    if (++compteurSousFenetre >= Ls)
    {
        std::copy (M, M + raies, historiqueMinima.data() + static_cast<size_t> (indexHistorique) * raies);
        indexHistorique = (indexHistorique + 1) % 8;
        nombreMinima = std::min (nombreMinima + 1, 8);
        for (int k = 0; k < raies; ++k)
        {
            double m = historiqueMinima[static_cast<size_t> (k)];
            for (int s = 1; s < nombreMinima; ++s)
                m = std::min (m, historiqueMinima[static_cast<size_t> (s) * raies + k]);
            H[k] = m;
        }
        compteurSousFenetre = 0;
    }

    // The minima move in few bins from one frame to the next: the logarithm and the exponential
    // are taken again only where their argument changed, the rest comes from the last frame.
    const double rho = monteeRapideActive ? monteeRapide : montee;
    double* lm = logMinima.data();
    double* mDernier = minimaCalcules.data();
    for (int k = 0; k < raies; ++k)
    {
        const double m = nombreMinima > 0 ? std::min (M[k], H[k]) : M[k];
        if (m != mDernier[k])
        {
            mDernier[k] = m;
            lm[k] = std::log (std::max (m, 1e-300));
        }
    }

    double* estimation = bruitAdaptatif.data();
    double* sDerniere = sommesCalculees.data();
    double* estDerniere = estimationsCalculees.data();
    const double plancher = W * 1e-14;
    double* sommes = sommesLog.data();
    NOYAU (fft.noyauxLarges, sommesVoisines (lm, raies, sommes));
    for (int j = 0; j < raies; ++j)
    {
        const int lo = std::max (j - 2, 0), hi = std::min (j + 2, raies - 1);
        const double somme = sommes[j];
        if (somme != sDerniere[j])
        {
            sDerniere[j] = somme;
            estDerniere[j] = std::exp (somme / (hi - lo + 1)) * biais;
        }
        const double est = estDerniere[j];
        estimation[j] = demarrage ? 1e-3 * est : std::min (std::max (estimation[j], plancher) * rho, est);
    }

    demarrage = false;

    if (monteeRapideActive)
    {
        ++compteurMonteeRapide;
        if (static_cast<double> (saut) * compteurMonteeRapide / frequence >= 5.0)
            monteeRapideActive = false;
    }
}

void Moteur::amorcerDepuis (const double* E) noexcept
{
    const auto raies = static_cast<size_t> (nombreRaies);
    for (size_t k = 0; k < raies; ++k)
    {
        puissanceLissee[k] = puissanceRapide[k] = bruitAdaptatif[k] = E[k];
        const double m = E[k] / biais;
        minimumCourant[k] = minimumHistorique[k] = m;
        for (size_t s = 0; s < 8; ++s)
            historiqueMinima[s * raies + k] = m;
    }
    nombreMinima = 8;
    compteurSousFenetre = 0;
    monteeRapideActive = false;
    demarrage = false;
}

//==============================================================================
void Moteur::appliquerCommande() noexcept
{
    if (commande.load (std::memory_order_relaxed) == aucune && ! amorcageEnAttente.load (std::memory_order_relaxed))
        return;
    if (! essayerVerrou())
        return; // the command waits for a frame with a free lock

    const int c = commande.load (std::memory_order_relaxed);
    const auto raies = static_cast<size_t> (nombreRaies);
    if (c == installer)
    {
        std::copy (spectreEnAttente.begin(), spectreEnAttente.end(), profil.begin());
        secondesProfil = secondesEnAttente;
        profilActif = true;
        // Published again here: a print learned between the post and now may have been
        // published over the installed one.
        const double vers = 1.0 / (puissanceFenetre * frequence);
        for (size_t k = 0; k < raies; ++k)
            profilPublie[k] = static_cast<float> (spectreEnAttente[k] * vers);
        pasHzProfilPublie = frequence / tailleFft;
        secondesProfilPublie = secondesEnAttente;
        profilPublieValide = true;
        profilAPublier.store (false);
    }
    else if (c == oublier)
    {
        profilActif = false;
        profilAPublier.store (false);
        profilPublieValide = false;
        aUnProfil.store (false);
    }
    if (amorcageEnAttente.load (std::memory_order_relaxed))
        amorcerDepuis (spectreAmorcage.data());

    commande.store (aucune, std::memory_order_relaxed);
    amorcageEnAttente.store (false, std::memory_order_relaxed);
    deverrouiller();
}

void Moteur::publierProfil() noexcept
{
    if (! profilAPublier.load() || ! essayerVerrou())
        return; // retried at the next frame

    if (profilAPublier.load())
    {
        const double vers = 1.0 / (puissanceFenetre * frequence);
        for (size_t k = 0; k < profil.size(); ++k)
            profilPublie[k] = static_cast<float> (profil[k] * vers);
        secondesProfilPublie = secondesProfil;
        profilPublieValide = true;
        profilInstalleValide = false; // a learned print replaces an installed one
        pasHzProfilPublie = frequence / tailleFft;
        profilAPublier.store (false);
    }
    deverrouiller();
}

void Moteur::publierSpectres() noexcept
{
    if (++compteurPublication < 4 || ! essayerVerrou())
        return;

    const double vers = 1.0 / (puissanceFenetre * frequence);
    for (size_t k = 0; k < bruitUtilise.size(); ++k)
    {
        bruitPublie[k] = static_cast<float> (bruitUtilise[k] * vers);
        bruitAdaptatifPublie[k] = static_cast<float> (bruitAdaptatif[k] * vers);
    }
    spectresNeufs = true;
    adaptatifPret = ! demarrage;
    pasHzPublie = frequence / tailleFft;
    deverrouiller();
    compteurPublication = 0;
}

//==============================================================================
void Moteur::amorcerSuivi (const Profil& estimation)
{
    if (! estimation.estValide())
        return;
    const Verrouillage garde (*this);
    const Profil r = versGrille (estimation);
    const double versMoteur = puissanceFenetre * frequence;
    for (size_t k = 0; k < spectreAmorcage.size(); ++k)
        spectreAmorcage[k] = static_cast<double> (r.dsp[k]) * versMoteur;
    amorcageEnAttente.store (true, std::memory_order_relaxed);
}

void Moteur::installerProfil (const Profil& p)
{
    if (! p.estValide())
    {
        oublierProfil();
        return;
    }
    Profil original = p;
    const Verrouillage garde (*this);
    const Profil r = versGrille (p);
    const double versMoteur = puissanceFenetre * frequence;
    for (size_t k = 0; k < spectreEnAttente.size(); ++k)
        spectreEnAttente[k] = static_cast<double> (r.dsp[k]) * versMoteur;
    secondesEnAttente = p.secondes;
    profilPublie.assign (r.dsp.begin(), r.dsp.end());
    pasHzProfilPublie = frequence / tailleFft;
    secondesProfilPublie = p.secondes;
    profilPublieValide = true;
    std::swap (profilInstalle, original); // the one it replaces is freed after the lock
    profilInstalleValide = true;
    aUnProfil.store (true);
    profilAPublier.store (false);
    commande.store (installer, std::memory_order_relaxed);
    amorcageEnAttente.store (false, std::memory_order_relaxed); // the print replaces a pending seed
}

void Moteur::oublierProfil()
{
    const Verrouillage garde (*this);
    profilPublieValide = false;
    profilInstalleValide = false;
    aUnProfil.store (false);
    profilAPublier.store (false); // or a forgotten print would be published (and saved) again
    commande.store (oublier, std::memory_order_relaxed);
    amorcageEnAttente.store (false, std::memory_order_relaxed);
}

namespace
{
// A published spectrum copied out, caller holding the lock; untouched when not published.
bool copierPublie (bool publie, double pasHz, const std::vector<float>& dsp, float secondes, Profil& sortie)
{
    if (publie)
    {
        sortie.dsp = dsp; // first: a failed copy leaves the rest untouched
        sortie.pasHz = pasHz;
        sortie.secondes = secondes;
    }
    return publie;
}
}

bool Moteur::lireProfilPublie (Profil& sortie)
{
    const Verrouillage garde (*this);
    return copierPublie (profilPublieValide, pasHzProfilPublie, profilPublie, secondesProfilPublie, sortie);
}

bool Moteur::lireProfilPourEtat (Profil& sortie)
{
    const Verrouillage garde (*this);
    if (profilPublieValide && profilInstalleValide)
        return copierPublie (true, profilInstalle.pasHz, profilInstalle.dsp, profilInstalle.secondes, sortie);
    return copierPublie (profilPublieValide, pasHzProfilPublie, profilPublie, secondesProfilPublie, sortie);
}

bool Moteur::lireSecondesProfilPublie (float& secondes)
{
    verrouiller();
    const bool lu = profilPublieValide;
    if (lu)
        secondes = secondesProfilPublie;
    deverrouiller();
    return lu;
}

bool Moteur::lireBruitPublie (Profil& sortie)
{
    const Verrouillage garde (*this);
    return copierPublie (spectresNeufs, pasHzPublie, bruitPublie, 0.0f, sortie);
}

bool Moteur::lireBruitAdaptatifPublie (Profil& sortie)
{
    const Verrouillage garde (*this);
    return copierPublie (adaptatifPret, pasHzPublie, bruitAdaptatifPublie, 0.0f, sortie);
}

int Moteur::copierBruitPublie (float* destination, int capacite, double& pasHz) noexcept
{
    verrouiller();
    int taille = -1;
    if (spectresNeufs)
    {
        taille = static_cast<int> (bruitPublie.size());
        pasHz = pasHzPublie;
        std::copy_n (bruitPublie.data(), std::min (taille, std::max (capacite, 0)), destination);
    }
    deverrouiller();
    return taille;
}
