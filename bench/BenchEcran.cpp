// The spectrum display refreshes every 33 ms on the host's message thread: these figures say
// what one refresh costs on one core. `donnees` is its data (two 4096-point transforms,
// 2 x 548 column powers, the noise curve). `peinture` is what the window pays to put a refresh
// on screen at display scales 1 and 2, done the way a Linux host's window does it: the parts a
// refresh repaints are cleared in a picture of the display's area at the device's pixels, then
// the whole editor is painted into it clipped to those parts, so the editor's own paint under
// the display would count if it were not skipped. `peintureSeule` is the display's whole paint
// alone, for comparison. `rafraichissement` is data then window paint. The goal is well under
// 2 ms at scale 1, so that the window never loads the host's message thread; it measures about
// 1.2 ms (scale 1) and 2.9 ms (scale 2) on a quiet machine. `rafraichissementApprendre` is the
// refresh while LEARN pulses, which also repaints the editor under the LEARN button, at whole
// and fractional scales (the argument in hundredths), with the counts of the background
// pictures' rebuilds per 100 refreshes (`fonds` for the editor's, `cartes` for the display's).
//   bench_ecran --benchmark_counters_tabular=true
//   bench_ecran --images=<folder>   writes the scene's pictures as PNG files instead (the
//                                   display alone, within the editor, and a refresh's parts
//                                   painted over the picture before; scales 1 and 2), to
//                                   compare two builds pixel by pixel
#include "BoutonApprendre.h"
#include "DebruiteurEditor.h"
#include "Ecran.h"
#include "Signaux.h"
#include "Theme.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

namespace
{
// A processor that has processed two seconds of voice, hiss and 50 Hz hum, so that its rings,
// histories and published noise are those of a session in progress, and its editor.
struct Scene
{
    DebruiteurProcessor processeur;
    std::unique_ptr<DebruiteurEditor> editeur;
    DebruiteurEditor::Ecran* ecran = nullptr;

    Scene()
    {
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
    }

    // The editor makes the light palette current; before it, the current one is the dark one.
    void ouvrir()
    {
        editeur = std::make_unique<DebruiteurEditor> (processeur);
        editeur->stopTimer();
        ecran = editeur->ecran.get();
        ecran->mettreAJourSpectres();
        ecran->mettreAJourBruit();
    }

    // 33 ms of new samples since the last refresh (the ring's content is what it is).
    void avancer()
    {
        processeur.compteurAnneau.store ((processeur.compteurAnneau.load() + 1600) & DebruiteurProcessor::masqueCompteurAnneau);
    }

    void regler (const char* id, float valeur)
    {
        auto* p = processeur.arbreParametres.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (valeur));
    }

    // The window at `echelle` painted as its peer does it: each part to repaint (`parties`, in
    // the editor's coordinates, rounded out to whole device pixels) is cleared in `image`, whose
    // top-left corner is at `origine` in the device's pixels, then the whole editor is painted
    // into it, clipped to those parts.
    void peindreFenetre (juce::Image& image, juce::Point<int> origine, float echelle, const juce::RectangleList<int>& parties)
    {
        juce::RectangleList<int> pixels;
        for (const auto& r : parties)
            pixels.addWithoutMerging ((r.toFloat() * echelle).getSmallestIntegerContainer() - origine);
        for (const auto& r : pixels)
            image.clear (r);
        juce::LowLevelGraphicsSoftwareRenderer contexte (image, -origine, pixels);
        contexte.addTransform (juce::AffineTransform::scale (echelle));
        juce::Graphics g (contexte);
        editeur->paintEntireComponent (g, true);
    }

    // The display's area in the window at `echelle`, painted as the window does it after a
    // refresh (or, with `tout`, after a repaint of the whole display).
    void peindreFenetre (juce::Image& image, int echelle, bool tout = false)
    {
        juce::RectangleList<int> parties (ecran->getBounds());
        if (! tout)
        {
            parties = ecran->zonesDonnees();
            parties.offsetAll (ecran->getPosition());
        }
        peindreFenetre (image, ecran->getPosition() * echelle, static_cast<float> (echelle), parties);
    }

    void peindreSeul (juce::Image& image, int echelle)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (echelle)));
        ecran->paint (g);
    }
};

Scene& scene()
{
    static Scene s;
    if (s.editeur == nullptr)
        s.ouvrir();
    return s;
}

juce::Image imageEcran (int echelle)
{
    return juce::Image (juce::Image::ARGB, 948 * echelle, 236 * echelle, true);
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

void peinture (benchmark::State& etat)
{
    auto& s = scene();
    const int echelle = static_cast<int> (etat.range (0));
    auto image = imageEcran (echelle);
    for (auto _ : etat)
        s.peindreFenetre (image, echelle);
}

void peintureSeule (benchmark::State& etat)
{
    auto& s = scene();
    const int echelle = static_cast<int> (etat.range (0));
    auto image = imageEcran (echelle);
    for (auto _ : etat)
        s.peindreSeul (image, echelle);
}

// One whole refresh of the window's timer while sound flows: data, then the window's paint.
void rafraichissement (benchmark::State& etat)
{
    auto& s = scene();
    const int echelle = static_cast<int> (etat.range (0));
    auto image = imageEcran (echelle);
    for (auto _ : etat)
    {
        s.avancer();
        s.ecran->mettreAJourSpectres();
        s.ecran->mettreAJourBruit();
        s.peindreFenetre (image, echelle);
    }
}

// One whole refresh while LEARN pulses, at a display scale given in hundredths: the window
// repaints the display's data and the LEARN button, and the editor paints its background under
// the button. `fonds` and `cartes` count the rebuilds, per 100 refreshes, of the editor's
// background composite and of the display's picture of its card; only a new size, scale or
// palette should rebuild them, so both should be 0.
void rafraichissementApprendre (benchmark::State& etat)
{
    auto& s = scene();
    const float echelle = static_cast<float> (etat.range (0)) / 100.0f;
    s.regler ("apprendre", 1.0f);

    // The whole window at this scale first, as a change of scale repaints it.
    const auto fenetre = s.editeur->getLocalBounds();
    const auto taille = (fenetre.toFloat() * echelle).getSmallestIntegerContainer();
    juce::Image image (juce::Image::RGB, taille.getWidth(), taille.getHeight(), true);
    s.peindreFenetre (image, {}, echelle, fenetre);

    auto parties = s.ecran->zonesDonnees();
    parties.offsetAll (s.ecran->getPosition());
    parties.addWithoutMerging (s.editeur->boutonApprendre->getBounds());
    const int fonds = s.editeur->reconstructionsFond(), cartes = s.ecran->reconstructionsFond();
    for (auto _ : etat)
    {
        s.avancer();
        s.editeur->actualiserAffichage();
        s.peindreFenetre (image, {}, echelle, parties);
    }
    const auto parCent = [&etat] (int n) { return benchmark::Counter (100.0 * n / static_cast<double> (etat.iterations())); };
    etat.counters["fonds"] = parCent (s.editeur->reconstructionsFond() - fonds);
    etat.counters["cartes"] = parCent (s.ecran->reconstructionsFond() - cartes);
    s.regler ("apprendre", 0.0f);
}

// The scene's pictures at scales 1 and 2: the display alone in the dark palette (before any
// editor exists); then, with the settings as they are and with HUM at 50 Hz (4 harmonics) and
// LISTEN on, the display alone and within the window in the light palette.
int ecrireImages (const juce::File& dossier)
{
    dossier.createDirectory();
    Scene s;
    const auto ecrire = [&dossier] (const juce::Image& image, const juce::String& nom)
    {
        auto fichier = dossier.getChildFile (nom + ".png");
        fichier.deleteFile();
        juce::FileOutputStream sortie (fichier);
        juce::PNGImageFormat png;
        return sortie.openedOk() && png.writeImageToStream (image, sortie);
    };

    bool ok = true;
    {
        DebruiteurEditor::Ecran sombre (s.processeur);
        sombre.setSize (948, 236);
        sombre.mettreAJourSpectres();
        sombre.mettreAJourBruit();
        for (const int echelle : { 1, 2 })
        {
            auto image = imageEcran (echelle);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (echelle)));
            sombre.paint (g);
            ok = ecrire (image, "sombre-x" + juce::String (echelle)) && ok;
        }
    }

    // Each variant is painted whole, and also as a refresh paints it: only the parts a refresh
    // repaints, over the whole picture of the variant before; both must be the same.
    s.ouvrir();
    std::array<juce::Image, 2> avant { imageEcran (1), imageEcran (2) };
    for (int e = 0; e < 2; ++e)
        s.peindreFenetre (avant[(size_t) e], e + 1, true);
    for (const int variante : { 0, 1, 2 })
    {
        if (variante == 1)
        {
            for (const auto& [id, v] : { std::pair<const char*, float> { "ronflement", 1.0f }, { "harmoniques", 4.0f }, { "ecoute", 1.0f } })
                s.regler (id, v);
        }
        if (variante == 2)
        {
            s.avancer();
            s.ecran->mettreAJourSpectres();
            s.ecran->mettreAJourBruit();
        }
        for (const int echelle : { 1, 2 })
        {
            const auto suffixe = juce::String (variante) + "-x" + juce::String (echelle);
            auto seule = imageEcran (echelle);
            s.peindreSeul (seule, echelle);
            ok = ecrire (seule, "seule-" + suffixe) && ok;
            auto fenetre = imageEcran (echelle);
            s.peindreFenetre (fenetre, echelle, true);
            ok = ecrire (fenetre, "fenetre-" + suffixe) && ok;
            auto& partielle = avant[(size_t) echelle - 1];
            s.peindreFenetre (partielle, echelle);
            ok = ecrire (partielle, "partielle-" + suffixe) && ok;
        }
    }
    return ok ? 0 : 1;
}
} // namespace

BENCHMARK (donnees)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (peinture)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (peintureSeule)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (rafraichissement)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (rafraichissementApprendre)->Arg (100)->Arg (110)->Arg (130)->Arg (133)->Arg (150)->Arg (170)->Arg (200)
    ->Unit (benchmark::kMicrosecond)->MinTime (1.0);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--images=", 9) == 0)
            return ecrireImages (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i] + 9));

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
