// What the network costs its instance: the member thread's 250 ms poll (the parameter list and
// its JSON text), the encoding of a hello, and how fast the reader cuts frames.
//   bench_reseau --benchmark_counters_tabular=true

#include "DebruiteurProcessor.h"
#include "LecteurTrames.h"
#include "Protocole.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace velmora::reseau;

namespace
{
// A processor whose member never finds a leader (nobody listens on these ports).
DebruiteurProcessor& processeur()
{
    static DebruiteurProcessor* p = []
    {
        setenv ("VELMORA_PORT_ESSAI", "21900", 1);
        return new DebruiteurProcessor();
    }();
    return *p;
}

void BM_SondageListe (benchmark::State& etat)
{
    auto& arbre = processeur().arbreParametres;
    for (auto _ : etat)
    {
        auto texte = texteJson (DebruiteurProcessor::listerParametres (arbre));
        benchmark::DoNotOptimize (texte);
    }
    etat.counters["octets"] = (double) texteJson (DebruiteurProcessor::listerParametres (arbre)).getNumBytesAsUTF8();
}
BENCHMARK (BM_SondageListe)->Unit (benchmark::kMicrosecond);

void BM_Bonjour (benchmark::State& etat)
{
    auto& membre = processeur().membre;
    for (auto _ : etat)
    {
        auto bloc = trame (versBloc (membre.messageBonjour()));
        benchmark::DoNotOptimize (bloc);
    }
}
BENCHMARK (BM_Bonjour)->Unit (benchmark::kMicrosecond);

void BM_LecteurTrames (benchmark::State& etat)
{
    const auto charge = versBloc (DebruiteurProcessor::listerParametres (processeur().arbreParametres));
    std::string flux;
    for (int i = 0; i < 256; ++i)
    {
        const auto t = trame (charge);
        flux.append (static_cast<const char*> (t.getData()), t.getSize());
    }
    std::vector<juce::MemoryBlock> sortie;
    for (auto _ : etat)
    {
        LecteurTrames lecteur;
        for (size_t i = 0; i < flux.size(); i += 65536)
            lecteur.ajouter (flux.data() + i, std::min<size_t> (65536, flux.size() - i), sortie);
        sortie.clear();
    }
    etat.SetBytesProcessed ((int64_t) etat.iterations() * (int64_t) flux.size());
}
BENCHMARK (BM_LecteurTrames)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
