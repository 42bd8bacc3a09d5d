// AUTO answers after its six seconds of listening with one analysis and one proposal on the
// worker thread; these figures say how long that takes on one core.
//   bench_analyse --benchmark_counters_tabular=true

#include "Analyse.h"
#include "Proposition.h"
#include "Signaux.h"

#include <benchmark/benchmark.h>

using namespace velmora::autoreglage;

namespace
{
// Six seconds of stereo at 48 kHz: voice at -20 dBFS with pauses, pink noise at -55 dBFS and
// 50 Hz hum with harmonics 1 to 6 at -45 dBFS each.
const juce::AudioBuffer<float>& enregistrement()
{
    static const juce::AudioBuffer<float> b = []
    {
        juce::AudioBuffer<float> x (2, 6 * 48000);
        x.clear();
        signaux::ajouterVoix (x, 48000.0, -20.0, true, 7);
        signaux::ajouterBruitRose (x, -55.0, 8);
        signaux::ajouterRonflement (x, 48000.0, 50.0, { 1, 2, 3, 4, 5, 6 }, -45.0);
        return x;
    }();
    return b;
}

void analyseSeule (benchmark::State& etat)
{
    const auto& b = enregistrement();
    for (auto _ : etat)
        benchmark::DoNotOptimize (analyserTampon (b, 48000.0, nullptr));
}

// What the AUTO button runs: analysis, then the proposal with its trial renders.
void analyseEtProposition (benchmark::State& etat)
{
    const auto& b = enregistrement();
    int essais = 0;
    Resultat r;
    for (auto _ : etat)
    {
        essais = 0;
        const auto a = analyserTampon (b, 48000.0, nullptr);
        r = proposerAvecEssais (a, nullptr, 24.0, [&] (const Reglages& reglages)
                                { ++essais; return essayerReglages (b, 48000.0, reglages, a.profil); });
        benchmark::DoNotOptimize (r);
    }
    etat.counters["essais"] = essais;
    etat.counters["ronflement"] = r.reglages.size() > 9 ? r.reglages[3].second : 0.0f;
    etat.SetLabel (r.erreur.isEmpty() ? r.resume.toStdString() : r.erreur.toStdString());
}

// The worst case: every trial reports a loss of voice, so the proposal renders five times
// (one trial and four retries). The renders are the real ones; only their verdict is forced.
void pireCasQuatreReprises (benchmark::State& etat)
{
    const auto& b = enregistrement();
    int essais = 0;
    for (auto _ : etat)
    {
        essais = 0;
        const auto a = analyserTampon (b, 48000.0, nullptr);
        auto r = proposerAvecEssais (a, nullptr, 24.0, [&] (const Reglages& reglages)
                                     {
                                         ++essais;
                                         return std::min (essayerReglages (b, 48000.0, reglages, a.profil), -1.0);
                                     });
        benchmark::DoNotOptimize (r);
    }
    etat.counters["essais"] = essais;
}

void unEssai (benchmark::State& etat)
{
    const auto& b = enregistrement();
    const auto a = analyserTampon (b, 48000.0, nullptr);
    Reglages r;
    r.reduction = 12.0f;
    r.ronflement = 1;
    for (auto _ : etat)
        benchmark::DoNotOptimize (essayerReglages (b, 48000.0, r, a.profil));
}
} // namespace

BENCHMARK (analyseSeule)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (unEssai)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (analyseEtProposition)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (pireCasQuatreReprises)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK_MAIN();
