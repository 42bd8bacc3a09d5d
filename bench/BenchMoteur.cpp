// Engine figures: our FFT beside FFTW, the engine's real-time factor in the usual setups,
// and the worst single call with small host blocks.
#include "Moteur.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <time.h>
#include <vector>

#if MIRELUNE_AVEC_FFTW
 #include <fftw3.h>
#endif

namespace
{
std::vector<float> bruitBlanc (size_t n, float ecartType, unsigned graine)
{
    std::mt19937 gen (graine);
    std::normal_distribution<float> loi (0.0f, ecartType);
    std::vector<float> v (n);
    for (auto& x : v)
        x = loi (gen);
    return v;
}

void BM_FftRadix2_AllerRetour (benchmark::State& etat)
{
    const int n = static_cast<int> (etat.range (0));
    FftRadix2 fft;
    fft.configurer (n);
    auto x = bruitBlanc (static_cast<size_t> (n), 0.1f, 1);
    std::vector<FftRadix2::Complexe> X (static_cast<size_t> (n / 2 + 1));
    for (auto _ : etat)
    {
        fft.directReel (x.data(), X.data());
        fft.inverseReel (X.data(), x.data());
        benchmark::DoNotOptimize (x.data());
    }
}
BENCHMARK (BM_FftRadix2_AllerRetour)->Arg (2048);

#if MIRELUNE_AVEC_FFTW
void BM_Fftw_AllerRetour (benchmark::State& etat)
{
    const int n = static_cast<int> (etat.range (0));
    auto* x = fftwf_alloc_real (static_cast<size_t> (n));
    auto* X = fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1));
    auto avant = fftwf_plan_dft_r2c_1d (n, x, X, FFTW_MEASURE);
    auto arriere = fftwf_plan_dft_c2r_1d (n, X, x, FFTW_MEASURE);
    auto source = bruitBlanc (static_cast<size_t> (n), 0.1f, 1);
    std::copy (source.begin(), source.end(), x);
    const float echelle = 1.0f / static_cast<float> (n);
    for (auto _ : etat)
    {
        fftwf_execute (avant);
        fftwf_execute (arriere);
        for (int i = 0; i < n; ++i) // keep the pair a round trip, like ours
            x[i] *= echelle;
        benchmark::DoNotOptimize (x);
    }
    fftwf_destroy_plan (avant);
    fftwf_destroy_plan (arriere);
    fftwf_free (x);
    fftwf_free (X);
}
BENCHMARK (BM_Fftw_AllerRetour)->Arg (2048);
#endif

enum Montage { neutre = 0, debruitage = 1, debruitageEtRonflement = 2 };

Reglages reglagesPour (int montage)
{
    Reglages r;
    r.adaptatif = montage != neutre;
    r.ronflement = montage == debruitageEtRonflement ? 1 : 0;
    r.harmoniques = 12;
    return r;
}

// CPU time of the calling thread: what the engine itself costs, even on a loaded machine.
double secondesCpu()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

double mediane (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

#if MIRELUNE_AVEC_FFTW
// The transforms the engine runs in one second: per frame and channel, one forward and one
// inverse real transform of N points, done here by FFTW.
struct TransformesFftw
{
    int n, nombre;
    float* x;
    fftwf_complex* X;
    fftwf_plan avant, arriere;

    TransformesFftw (int taille, int combien) : n (taille), nombre (combien)
    {
        x = fftwf_alloc_real (static_cast<size_t> (n));
        X = fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1));
        avant = fftwf_plan_dft_r2c_1d (n, x, X, FFTW_MEASURE);
        arriere = fftwf_plan_dft_c2r_1d (n, X, x, FFTW_MEASURE);
        auto source = bruitBlanc (static_cast<size_t> (n), 0.1f, 1);
        std::copy (source.begin(), source.end(), x);
    }
    ~TransformesFftw()
    {
        fftwf_destroy_plan (avant);
        fftwf_destroy_plan (arriere);
        fftwf_free (x);
        fftwf_free (X);
    }
    void executer()
    {
        const float echelle = 1.0f / static_cast<float> (n);
        for (int k = 0; k < nombre; ++k)
        {
            fftwf_execute (avant);
            fftwf_execute (arriere);
            for (int i = 0; i < n; ++i) // keeps the values bounded, like the engine's 1/N
                x[i] *= echelle;
        }
        benchmark::DoNotOptimize (x);
    }
};

// Our round trip and FFTW's at N = 2048 in alternating batches of the same run, medians of
// thread CPU time, so that their ratio holds on a loaded machine.
void BM_FftRadix2_RapportFftw (benchmark::State& etat)
{
    const int n = 2048, lot = 200;
    FftRadix2 fft;
    fft.configurer (n);
    auto x = bruitBlanc (static_cast<size_t> (n), 0.1f, 1);
    std::vector<FftRadix2::Complexe> X (static_cast<size_t> (n / 2 + 1));
    TransformesFftw fftw (n, lot);
    std::vector<double> nous, eux;
    for (auto _ : etat)
    {
        const double t0 = secondesCpu();
        for (int k = 0; k < lot; ++k)
        {
            fft.directReel (x.data(), X.data());
            fft.inverseReel (X.data(), x.data());
        }
        benchmark::DoNotOptimize (x.data());
        const double t1 = secondesCpu();
        fftw.executer();
        const double t2 = secondesCpu();
        nous.push_back ((t1 - t0) / lot);
        eux.push_back ((t2 - t1) / lot);
    }
    etat.counters["fft_us"] = 1e6 * mediane (nous);
    etat.counters["fftw_us"] = 1e6 * mediane (eux);
    etat.counters["rapport_fftw"] = mediane (nous) / mediane (eux);
}
BENCHMARK (BM_FftRadix2_RapportFftw);
#endif

// One second of stereo audio per iteration; the real-time factor is 1 s / time per iteration.
// Each iteration also times FFTW on that second's transforms, so that the ratio between the
// two holds on a loaded machine: both are medians of thread CPU time over the same iterations.
void BM_Moteur_UneSeconde (benchmark::State& etat)
{
    const int montage = static_cast<int> (etat.range (0));
    const double frequence = static_cast<double> (etat.range (1));
    const int n = static_cast<int> (frequence);
    Moteur moteur;
    moteur.preparer (frequence, 2);
    const Reglages r = reglagesPour (montage);
    auto gauche = bruitBlanc (static_cast<size_t> (n), 0.01f, 2);
    auto droite = bruitBlanc (static_cast<size_t> (n), 0.01f, 3);
    std::vector<float> g (512), d (512), mono1 (512), mono2 (512);
#if MIRELUNE_AVEC_FFTW
    TransformesFftw fftw (moteur.tailleFft, 2 * (n / moteur.saut));
#endif
    std::vector<double> tempsMoteur, tempsFftw;

    for (auto _ : etat)
    {
        const double t0 = secondesCpu();
        for (int debut = 0; debut < n; debut += 512)
        {
            const int taille = std::min (512, n - debut);
            std::copy_n (gauche.begin() + debut, taille, g.begin());
            std::copy_n (droite.begin() + debut, taille, d.begin());
            float* canaux[] = { g.data(), d.data() };
            moteur.traiterBloc (canaux, 2, taille, r, mono1.data(), mono2.data());
        }
        benchmark::DoNotOptimize (g.data());
        tempsMoteur.push_back (secondesCpu() - t0);
#if MIRELUNE_AVEC_FFTW
        etat.PauseTiming();
        const double t1 = secondesCpu();
        fftw.executer();
        tempsFftw.push_back (secondesCpu() - t1);
        etat.ResumeTiming();
#endif
    }
    const double moteurS = mediane (tempsMoteur);
    etat.counters["temps_reel_x"] = 1.0 / moteurS;
    etat.counters["moteur_ms"] = 1e3 * moteurS;
#if MIRELUNE_AVEC_FFTW
    const double fftwS = mediane (tempsFftw);
    etat.counters["fftw_ms"] = 1e3 * fftwS;
    etat.counters["rapport_fftw"] = moteurS / fftwS;
#endif
}
BENCHMARK (BM_Moteur_UneSeconde)
    ->ArgsProduct ({ { neutre, debruitage, debruitageEtRonflement }, { 48000 } })
    ->Args ({ debruitageEtRonflement, 96000 })
    ->Unit (benchmark::kMillisecond);

// The worst single call with 64-sample blocks: a block that ends a hop pays for a whole frame.
// Each repetition runs two seconds of audio and keeps its slowest call, by the wall clock (what a
// host waits for, preemptions included) and by the thread's CPU time (what the engine costs);
// the median and the maximum over the repetitions are printed, as a share of the block's
// duration (64 / 48000 s) too.
void BM_Moteur_PireBloc64 (benchmark::State& etat)
{
    Moteur moteur;
    const Reglages r = reglagesPour (debruitageEtRonflement);
    auto source = bruitBlanc (48000 * 2, 0.01f, 4);
    std::vector<float> g (64), d (64);
    std::vector<double> pires, piresCpu;
    for (auto _ : etat)
    {
        double pire = 0.0, pireCpu = 0.0;
        for (size_t debut = 0; debut + 64 <= source.size(); debut += 64)
        {
            std::copy_n (source.begin() + static_cast<long> (debut), 64, g.begin());
            std::copy_n (source.begin() + static_cast<long> (debut), 64, d.begin());
            float* canaux[] = { g.data(), d.data() };
            const double c0 = secondesCpu();
            const auto t0 = std::chrono::steady_clock::now();
            moteur.traiterBloc (canaux, 2, 64, r, nullptr, nullptr);
            const auto t1 = std::chrono::steady_clock::now();
            const double c1 = secondesCpu();
            pire = std::max (pire, std::chrono::duration<double, std::micro> (t1 - t0).count());
            pireCpu = std::max (pireCpu, 1e6 * (c1 - c0));
        }
        pires.push_back (pire);
        piresCpu.push_back (pireCpu);
    }
    const double bloc = 64.0 / 48000.0 * 1e6;
    const double med = mediane (pires);
    const double max = *std::max_element (pires.begin(), pires.end());
    etat.counters["repetitions"] = static_cast<double> (pires.size());
    etat.counters["pire_median_us"] = med;
    etat.counters["pire_max_us"] = max;
    etat.counters["median_pct_bloc"] = 100.0 * med / bloc;
    etat.counters["max_pct_bloc"] = 100.0 * max / bloc;
    const double medCpu = mediane (piresCpu);
    const double maxCpu = *std::max_element (piresCpu.begin(), piresCpu.end());
    etat.counters["cpu_median_us"] = medCpu;
    etat.counters["cpu_max_us"] = maxCpu;
    etat.counters["cpu_max_pct_bloc"] = 100.0 * maxCpu / bloc;
}
BENCHMARK (BM_Moteur_PireBloc64)->Iterations (100)->Unit (benchmark::kMillisecond);
}

BENCHMARK_MAIN();
