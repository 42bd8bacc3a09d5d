// The spectrum display refreshes every 33 ms on the host's message thread: these figures say
// what one refresh costs on one core, its data (two 4096-point transforms, 2 x 548 column
// powers, the noise curve) and its paint at display scales 1 and 2. The goal is well under
// 2 ms at scale 1, so that the window never loads the host's message thread.
//   bench_ecran --benchmark_counters_tabular=true

#include "Ecran.h"
#include "Signaux.h"
#include "Theme.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A processor that has processed two seconds of voice, hiss and 50 Hz hum, so that its rings,
// histories and published noise are those of a session in progress.
struct Scene
{
    DebruiteurProcessor processeur;
    std::unique_ptr<DebruiteurEditor::Ecran> ecran;

    Scene()
    {
        velmora::theme::choisirClair();
        processeur.setRateAndBufferSizeDetails (48000.0, 512);
        processeur.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> son (2, 2 * 48000);
        son.clear();
        signaux::ajouterVoix (son, 48000.0, -20.0, true, 3);
        signaux::ajouterBruitRose (son, -50.0, 4);
        signaux::ajouterRonflement (son, 48000.0, 50.0, { 1, 2, 3 }, -40.0);
        juce::MidiBuffer midi;
        for (int debut = 0; debut + 512 <= son.getNumSamples(); debut += 512)
        {
            juce::AudioBuffer<float> bloc (son.getArrayOfWritePointers(), 2, debut, 512);
            processeur.processBlock (bloc, midi);
        }
        ecran = std::make_unique<DebruiteurEditor::Ecran> (processeur);
        ecran->setSize (948, 236);
        ecran->mettreAJourSpectres();
        ecran->mettreAJourBruit();
    }

    // 33 ms of new samples since the last refresh (the ring's content is what it is).
    void avancer()
    {
        processeur.compteurAnneau.store ((processeur.compteurAnneau.load() + 1600) & DebruiteurProcessor::masqueCompteurAnneau);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void donnees (benchmark::State& etat)
{
    auto& s = scene();
    for (auto _ : etat)
    {
        s.avancer();
        benchmark::DoNotOptimize (s.ecran->mettreAJourSpectres());
        benchmark::DoNotOptimize (s.ecran->mettreAJourBruit());
    }
}

// Paint at a display scale: the picture has the device's pixels, the paint works in the
// display's own coordinates.
void peinture (benchmark::State& etat)
{
    auto& s = scene();
    const int echelle = static_cast<int> (etat.range (0));
    juce::Image image (juce::Image::ARGB, 948 * echelle, 236 * echelle, true);
    for (auto _ : etat)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (echelle)));
        s.ecran->paint (g);
    }
}

// One whole refresh of the window's timer while sound flows: data, then paint.
void rafraichissement (benchmark::State& etat)
{
    auto& s = scene();
    const int echelle = static_cast<int> (etat.range (0));
    juce::Image image (juce::Image::ARGB, 948 * echelle, 236 * echelle, true);
    for (auto _ : etat)
    {
        s.avancer();
        s.ecran->mettreAJourSpectres();
        s.ecran->mettreAJourBruit();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (echelle)));
        s.ecran->paint (g);
    }
}
} // namespace

BENCHMARK (donnees)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (peinture)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (rafraichissement)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
