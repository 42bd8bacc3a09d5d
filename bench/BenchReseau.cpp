// What the network costs its instance: the member thread's 250 ms poll (the parameter list and
// its JSON text), the encoding of a hello, how fast the reader cuts frames, and how long the
// reader thread takes to decode the worst payloads a peer can send (1 MiB each; "pire_ms" is
// the slowest single decode of the run in thread CPU time, the goal is under 20 ms).
//   bench_reseau --benchmark_counters_tabular=true

#include "DebruiteurProcessor.h"
#include "LecteurJson.h"
#include "LecteurTrames.h"
#include "Protocole.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <functional>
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

// ---------------------------------------------------------------------------------------------
// Decoding 1 MiB payloads built to cost the most, each as the reader thread meets it.

std::string remplir (std::string debut, const std::string& fin)
{
    // White space up to the cap: the reader still has to walk it.
    if (debut.size() + fin.size() < tailleMaxCharge)
        debut.append (tailleMaxCharge - debut.size() - fin.size(), ' ');
    return debut + fin;
}

// As many members as a payload may hold (four objects of 256), with names as long as allowed
// that share all but their last bytes, so that every comparison in the framework's name pool
// reads them whole; `graine` makes every name new to the pool. White space fills the rest.
std::string objetsDeNomsLongs (int graine)
{
    const int objets = LecteurJson::membresMax / LecteurJson::membresMaxObjet;
    std::string s = "[";
    for (int o = 0; o < objets; ++o)
    {
        s += o > 0 ? ", {" : "{";
        for (int m = 0; m < LecteurJson::membresMaxObjet; ++m)
        {
            const auto fin = std::to_string (graine) + "_" + std::to_string (o) + "_" + std::to_string (m);
            const auto nom = std::string ((size_t) LecteurJson::octetsMaxNom - fin.size(), 'n') + fin;
            s += (m > 0 ? ", \"" : "\"") + nom + "\": 0";
        }
        s += "}";
    }
    return remplir (s, "]");
}

std::string charge (const char* sorte)
{
    const std::string quoi (sorte);
    if (quoi == "issue_81514_cles")
    {
        std::string s = "{";
        for (int i = 0; s.size() < tailleMaxCharge - 32; ++i)
            s += (i > 0 ? ", \"" : "\"") + std::to_string (i) + "\": 0";
        return s + "}";
    }
    if (quoi == "issue_guillemets_simples")
        return "['\"', " + std::string (100000, '[') + std::string (100000, ']') + ", '\"']";
    if (quoi == "profondeur_32_et_chaine")
        return std::string (31, '[') + "[\"" + std::string (tailleMaxCharge - 80, 'x') + "\"]" + std::string (31, ']');
    if (quoi == "imbrications_32_repetees")
    {
        std::string s = "[";
        const auto motif = std::string (31, '[') + "0" + std::string (31, ']');
        for (int i = 0; i < (LecteurJson::valeursMax - 1) / 32; ++i)
            s += (i > 0 ? ", " : "") + motif;
        return remplir (s, "]");
    }
    if (quoi == "chaine_echappements")
    {
        std::string s = "[\"";
        while (s.size() < tailleMaxCharge - 16)
            s += "\\ud83c\\udfa4\\u00e9\\n";
        return s + "\"]";
    }
    if (quoi == "chaine_utf8")
    {
        std::string s = "[\"";
        while (s.size() < tailleMaxCharge - 16)
            s += "\xc3\xa9\xe2\x88\x92\xf0\x9f\x8e\xa4";
        return s + "\"]";
    }
    if (quoi == "nombres_longs")
    {
        // As many numbers as the value cap allows, each of about 250 digits.
        std::string s = "[";
        for (int i = 0; i < LecteurJson::valeursMax - 1; ++i)
            s += (i > 0 ? ", 0." : "0.") + std::string (200, '0') + "12345678901234567890123456789012345678901234567" + std::to_string (i);
        return remplir (s, "]");
    }
    if (quoi == "entiers_longs")
    {
        std::string s = "[";
        for (int i = 0; i < LecteurJson::valeursMax - 1; ++i)
            s += (i > 0 ? ", " : "") + std::string (250, '9');
        return remplir (s, "]");
    }
    if (quoi == "petits_nombres")
    {
        std::string s = "[";
        for (int i = 0; i < LecteurJson::valeursMax - 1; ++i)
            s += (i > 0 ? ", -" : "-") + std::to_string (i) + ".25e-3";
        return remplir (s, "]");
    }
    if (quoi == "un_nombre_de_1_Mio")
        return "[1." + std::string (tailleMaxCharge - 8, '0') + "1]";
    return remplir ("[", "]");
}

// This thread's CPU time in ms: other jobs on the machine do not count in a decode's cost.
double tempsDuFil()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

void mesurer (benchmark::State& etat, const std::function<juce::MemoryBlock()>& suivante)
{
    double pire = 0.0;
    bool accepte = false;
    for (auto _ : etat)
    {
        etat.PauseTiming();
        const auto bloc = suivante();
        etat.ResumeTiming();
        const auto debut = tempsDuFil();
        auto message = depuisBloc (bloc);
        pire = std::max (pire, tempsDuFil() - debut);
        accepte = ! message.isVoid();
        benchmark::DoNotOptimize (message);
        etat.PauseTiming();
        message = juce::var();   // freeing the value is the message thread's cost, not the reader's
        etat.ResumeTiming();
    }
    etat.counters["pire_ms"] = pire;
    etat.counters["accepte"] = accepte ? 1 : 0;
    etat.counters["octets"] = (double) suivante().getSize();
}

void BM_DecoderPire (benchmark::State& etat, const char* sorte)
{
    const auto texte = charge (sorte);
    const juce::MemoryBlock bloc (texte.data(), texte.size());
    mesurer (etat, [&] { return bloc; });
}
BENCHMARK_CAPTURE (BM_DecoderPire, issue_81514_cles, "issue_81514_cles")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, issue_guillemets_simples, "issue_guillemets_simples")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, profondeur_32_et_chaine, "profondeur_32_et_chaine")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, imbrications_32_repetees, "imbrications_32_repetees")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, chaine_echappements, "chaine_echappements")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, chaine_utf8, "chaine_utf8")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, nombres_longs, "nombres_longs")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, entiers_longs, "entiers_longs")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, petits_nombres, "petits_nombres")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, un_nombre_de_1_Mio, "un_nombre_de_1_Mio")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DecoderPire, blancs, "blancs")->Unit (benchmark::kMillisecond);

// The same long names every time (already in the framework's name pool), then new ones at
// every frame: the pool grows until its collection, and each new name is inserted in order.
void BM_DecoderNomsConnus (benchmark::State& etat)
{
    const auto texte = objetsDeNomsLongs (0);
    const juce::MemoryBlock bloc (texte.data(), texte.size());
    mesurer (etat, [&] { return bloc; });
}
BENCHMARK (BM_DecoderNomsConnus)->Unit (benchmark::kMillisecond);

void BM_DecoderNomsNouveaux (benchmark::State& etat)
{
    int graine = 1;
    mesurer (etat, [&]
             {
                 const auto texte = objetsDeNomsLongs (graine++);
                 return juce::MemoryBlock (texte.data(), texte.size());
             });
}
BENCHMARK (BM_DecoderNomsNouveaux)->Unit (benchmark::kMillisecond)->Iterations (200);
} // namespace

BENCHMARK_MAIN();
