// The 33 ms refresh: what it reads from the processor and what it repaints, driven tick by
// tick; and the editor opened and closed while another thread processes audio.

#include "Bouton.h"
#include "BoutonApprendre.h"
#include "DebruiteurEditor.h"
#include "Ecran.h"
#include "OutilsFenetre.h"
#include "Selecteur.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using R = juce::Rectangle<int>;

// The editor with a spy in place of its image cache: every repaint of the editor or of one of
// its children reaches the spy as an area of the editor. Its own timer is stopped, so the
// ticks are the test's.
struct EditeurEspion : public DebruiteurEditor
{
    // Records each invalidated area instead of caching an image. invalidateAll stands for the
    // whole 980 × 624 editor, the size the last test checks. paint draws nothing, so what the
    // tests see is only which areas were asked for.
    struct Espion : public juce::CachedComponentImage
    {
        juce::Array<R> zones;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { zones.add ({ 0, 0, 980, 624 }); return true; }
        bool invalidate (const R& zone) override { zones.add (zone); return true; }
        void releaseResources() override {}
    };

    // stopTimer leaves timerCallback to tic alone. setVisible is needed because JUCE drops repaint
    // requests from a component that is not visible.
    explicit EditeurEspion (DebruiteurProcessor& p) : DebruiteurEditor (p)
    {
        stopTimer();
        setVisible (true);
        espion = new Espion();
        // espion stays a plain pointer for reading the areas, valid for as long as the editor
        // lives.
        setCachedComponentImage (espion);   // the editor owns it
    }

    // The union of the areas repainted since the last call.
    R vider()
    {
        // The first area is taken as it is, so the default empty rectangle at the origin never
        // enters the union. For example, {10,10,5,5} then {30,10,5,5} gives {10,10,25,5}.
        R tout;
        for (auto& z : espion->zones)
            tout = tout.isEmpty() ? z : tout.getUnion (z);
        // Clearing makes each call report only what was repainted since the previous call.
        espion->zones.clear();
        return tout;
    }

    // One timer tick, then the union of what that tick repainted. An empty result means the tick
    // repainted nothing.
    R tic()
    {
        timerCallback();
        return vider();
    }

    Espion* espion = nullptr;
};

// The raw value is mapped through the parameter's own range to 0..1 and set with host
// notification, as host automation would. id must name a parameter of the tree.
void regler (DebruiteurProcessor& p, const char* id, float valeurBrute)
{
    auto* parametre = p.arbreParametres.getParameter (id);
    parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeurBrute));
}

TEST (Rafraichissement, RienNeChangeRienNEstRepeint)
{
    DebruiteurProcessor processeur;
    EditeurEspion editeur (processeur);
    // The first ticks read the processor's starting state and draw it. Only after that is a quiet
    // tick expected.
    for (int i = 0; i < 5; ++i)
        editeur.tic();

    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE (editeur.tic().isEmpty()) << "tic " << i;
}

TEST (Rafraichissement, HumSurOffGriseHarmonicsAuTicSuivant)
{
    DebruiteurProcessor processeur;
    EditeurEspion editeur (processeur);
    for (int i = 0; i < 5; ++i)
        editeur.tic();
    EXPECT_TRUE (editeur.boutonHarmoniques->grise);   // HUM starts on "Off"

    // Each step gives a raw HUM value, whether HARMONICS must be greyed after the tick, and
    // whether its bounds must be repainted. Going 1 then 2 keeps it enabled, so the second step
    // repaints nothing there; 0 greys it and 2 enables it again.
    const struct
    {
        float ronflement;
        bool grise, bascule;
    } etapes[] = { { 1.0f, false, true }, { 2.0f, false, false }, { 0.0f, true, true }, { 2.0f, false, true } };

    for (const auto& e : etapes)
    {
        SCOPED_TRACE (e.ronflement);
        regler (processeur, "ronflement", e.ronflement);
        // Repaints caused by the parameter change itself are dropped, so the area checked is the
        // tick's alone.
        editeur.vider();

        const auto zone = editeur.tic();
        EXPECT_EQ (editeur.boutonHarmoniques->grise, e.grise);
        EXPECT_EQ (zone.intersects (editeur.boutonHarmoniques->getBounds()), e.bascule);

        // The same state again repaints nothing.
        EXPECT_TRUE (editeur.tic().isEmpty());
    }
}

TEST (Rafraichissement, UnMessageAutoNeRepeintQueLaLigneDeStatut)
{
    DebruiteurProcessor processeur;
    EditeurEspion editeur (processeur);
    for (int i = 0; i < 5; ++i)
        editeur.tic();

    // The same message twice repaints once. An empty message after a non-empty one repaints once
    // more, to clear the line.
    const struct
    {
        const char* message;
        bool repeint;
    } etapes[] = {
        { "Auto : rien entendu.", true },
        { "Auto : rien entendu.", false },
        { "Auto : r\xc3\xa9glages appliqu\xc3\xa9s.", true },
        { "", true },
        { "", false },
    };

    for (const auto& e : etapes)
    {
        SCOPED_TRACE (e.message);
        processeur.reglageAuto.ecrireMessage (juce::String::fromUTF8 (e.message));
        const auto zone = editeur.tic();
        EXPECT_EQ (editeur.messageAuto, juce::String::fromUTF8 (e.message));
        // The repainted area must be exactly zoneStatut: no other part of the editor.
        EXPECT_EQ (zone, e.repeint ? editeur.zoneStatut : R());
    }
}

TEST (Rafraichissement, LesSecondesDeLearnSuiventLEmpreintePubliee)
{
    DebruiteurProcessor processeur;
    processeur.setPlayConfigDetails (2, 2, 48000.0, 512);
    processeur.prepareToPlay (48000.0, 512);
    EditeurEspion editeur (processeur);
    editeur.tic();
    // -1 before any profile has been published.
    EXPECT_EQ (editeur.boutonApprendre->secondes, -1.0f);

    // Publishes a profile as learning would: 2049 bins (4096 / 2 + 1), each 48000 / 4096 ≈ 11.72
    // Hz wide, all at 1e-9, with the given duration.
    const auto publier = [&] (float secondes)
    {
        Profil p;
        p.pasHz = 48000.0 / 4096.0;
        p.dsp.assign (2049, 1.0e-9f);
        p.secondes = secondes;
        processeur.moteur.installerProfil (p);
    };

    publier (2.4f);
    auto zone = editeur.tic();
    EXPECT_FLOAT_EQ (editeur.boutonApprendre->secondes, 2.4f);
    EXPECT_TRUE (zone.contains (editeur.boutonApprendre->getBounds()));

    // A difference of 0.005 s neither updates nor repaints.
    publier (2.405f);
    // 2.405 against the shown 2.4 is too small a change, so the button keeps 2.4 and is not
    // repainted.
    zone = editeur.tic();
    EXPECT_FLOAT_EQ (editeur.boutonApprendre->secondes, 2.4f);
    EXPECT_FALSE (zone.intersects (editeur.boutonApprendre->getBounds()));

    publier (3.5f);
    editeur.tic();
    EXPECT_FLOAT_EQ (editeur.boutonApprendre->secondes, 3.5f);
}

TEST (Rafraichissement, OuvrirEtFermerDixFoisPendantLeTraitement)
{
    DebruiteurProcessor processeur;
    processeur.setPlayConfigDetails (2, 2, 48000.0, 256);
    processeur.prepareToPlay (48000.0, 256);

    // arret ends the audio loop. blocs counts processed blocks, so the message thread can wait
    // until audio has really flowed.
    std::atomic<bool> arret { false };
    std::atomic<int> blocs { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> bloc (2, 256);
        juce::MidiBuffer midi;
        juce::Random hasard (7);
        double phase = 0.0;
        while (! arret.load())
        {
            for (int i = 0; i < 256; ++i)
            {
                // A 220 Hz sine of amplitude 0.2 plus noise of at most ±0.005, from a fixed seed
                // so every run feeds the same samples.
                const float v = 0.2f * (float) std::sin (phase) + 0.01f * (hasard.nextFloat() - 0.5f);
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
                bloc.setSample (0, i, v);
                bloc.setSample (1, i, v);
            }
            processeur.processBlock (bloc, midi);
            blocs.fetch_add (1);
            std::this_thread::yield();
        }
    });

    for (int fois = 0; fois < 10; ++fois)
    {
        SCOPED_TRACE (fois);
        // Each editor is created and then destroyed by reset while processBlock keeps running on
        // the other thread.
        std::unique_ptr<juce::AudioProcessorEditor> editeur (processeur.createEditorIfNeeded());
        ASSERT_NE (editeur, nullptr);
        EXPECT_EQ (editeur->getWidth(), 980);
        EXPECT_EQ (editeur->getHeight(), 624);
        editeur->addToDesktop (0);
        editeur->setVisible (true);

        // Let its own timer run a few ticks while audio flows.
        const int depart = blocs.load();
        // 20 more blocks are 5120 samples, about 107 ms at 48 kHz. Pumping messages afterwards
        // lets the editor's own timer fire.
        EXPECT_TRUE (essais::attendreQue ([&] { return blocs.load() > depart + 20; }));
        essais::pomperMessages (120);
        EXPECT_EQ (&velmora::theme::courant(), &velmora::theme::clair());

        editeur.reset();
    }

    // The thread is stopped and joined before processeur leaves scope, since the thread holds it
    // by reference.
    arret.store (true);
    audio.join();
    // Once every editor is gone, the processor must no longer point at one.
    EXPECT_EQ (processeur.getActiveEditor(), nullptr);
}
}
