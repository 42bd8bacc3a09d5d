// The controls inside the editor: the knobs' value texts, their tooltips as the tooltip
// window would find them, and host automation from other threads while the window is open.

#include "Bouton.h"
#include "BoutonApprendre.h"
#include "BoutonAuto.h"
#include "DebruiteurEditor.h"
#include "DebruiteurProcessor.h"
#include "Interrupteur.h"
#include "OutilsControles.h"
#include "OutilsFenetre.h"
#include "Selecteur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using Bouton = DebruiteurEditor::Bouton;

Bouton& bouton (DebruiteurEditor& e, const juce::String& id)
{
    if (id == "reduction")   return *e.boutonReduction;
    if (id == "sensibilite") return *e.boutonSensibilite;
    if (id == "lissage")     return *e.boutonLissage;
    if (id == "harmoniques") return *e.boutonHarmoniques;
    if (id == "mix")         return *e.boutonMix;
    return *e.boutonSortie;
}

const char* const idsBoutons[] = { "reduction", "sensibilite", "lissage", "harmoniques", "mix", "sortie" };

struct CasTexte
{
    const char* id;
    float valeur;
    const char* texte;
};

TEST (FenetreControles, LesBoutonsEcriventLeurValeurCommeOnLaLit)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);
    const CasTexte cas[] = {
        // The defaults.
        { "reduction", 12.0f, "12,0 dB" }, { "sensibilite", 5.0f, "5,0" }, { "lissage", 50.0f, "50 %" },
        { "harmoniques", 6.0f, "6" },      { "mix", 100.0f, "100 %" },     { "sortie", 0.0f, "0,0 dB" },
        // OUTPUT signed, with the true minus sign.
        { "sortie", 6.0f, "+6,0 dB" },     { "sortie", -12.0f, "\xe2\x88\x92" "12,0 dB" },
        { "reduction", 40.0f, "40,0 dB" }, { "mix", 0.0f, "0 %" },
    };
    for (const auto& c : cas)
    {
        essais::regler (*processeur.arbreParametres.getParameter (c.id), c.valeur);
        auto& b = bouton (editeur, c.id);
        EXPECT_EQ (b.texteValeur (b.curseur.getValue()), juce::String::fromUTF8 (c.texte)) << c.id << " à " << c.valeur;
    }
}

TEST (FenetreControles, LaBulleDUnBoutonSAfficheSurSonCurseur)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);
    editeur.addToDesktop (0);
    editeur.setVisible (true);
    // The tooltip window shows tips only while the process is in the foreground: give the
    // window the keyboard focus once X has mapped it.
    ASSERT_TRUE (essais::attendreQue ([&editeur]
    {
        editeur.getPeer()->grabFocus();
        return juce::Process::isForegroundProcess();
    }));
    juce::TooltipWindow bulles;

    for (const char* id : idsBoutons)
    {
        auto& b = bouton (editeur, id);
        ASSERT_TRUE (b.getTooltip().isNotEmpty()) << id;
        // What lies under the mouse at the knob's centre is the framework's slider.
        const auto centre = editeur.getLocalPoint (&b.curseur, b.curseur.getLocalBounds().getCentre());
        auto* sousLaSouris = editeur.getComponentAt (centre);
        ASSERT_EQ (sousLaSouris, &b.curseur) << id;
        EXPECT_EQ (bulles.getTipFor (*sousLaSouris), b.getTooltip()) << id;
    }
    editeur.removeFromDesktop();
}

// The host moves every parameter from its own thread while another thread processes audio
// and the window's timer refreshes; afterwards every control shows the last values.
TEST (FenetreControles, LAutomatisationSeVoitSurChaqueControle)
{
    DebruiteurProcessor processeur;
    processeur.prepareToPlay (48000.0, 512);
    DebruiteurEditor editeur (processeur);
    editeur.addToDesktop (0);
    editeur.setVisible (true);

    auto& arbre = processeur.arbreParametres;
    const auto parametres = processeur.getParameters();
    // Last normalised value of each parameter, in the parameter order: none is its default.
    const float finales[] = { 0.75f, 0.2f, 0.9f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.33f, 0.25f };
    ASSERT_EQ (parametres.size(), static_cast<int> (std::size (finales)));

    std::atomic<bool> fini { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> bloc (2, 512);
        juce::MidiBuffer midi;
        juce::Random aleatoire (7);
        while (! fini.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    bloc.setSample (c, i, 0.1f * (aleatoire.nextFloat() - 0.5f));
            processeur.processBlock (bloc, midi);
        }
    });
    std::thread hote ([&]
    {
        for (int tour = 0; tour < 1000; ++tour)
            for (int i = 0; i < parametres.size(); ++i)
            {
                auto* p = parametres[i];
                p->beginChangeGesture();
                p->setValueNotifyingHost (tour == 999 ? finales[i] : static_cast<float> ((tour * 7 + i * 3) % 11) / 10.0f);
                p->endChangeGesture();
            }
    });

    // Meanwhile the window refreshes as its timer would, on this thread, without pumping the
    // message queue while the other threads post to it.
    std::atomic<bool> hoteFini { false };
    std::thread attente ([&] { hote.join(); hoteFini.store (true); });
    while (! hoteFini.load())
    {
        editeur.timerCallback();
        juce::Thread::sleep (2);
    }
    attente.join();
    fini.store (true);
    audio.join();

    const auto plaine = [&] (const char* id) { return static_cast<double> (arbre.getParameter (id)->convertFrom0to1 (finales[arbre.getParameter (id)->getParameterIndex()])); };
    const auto montreLesFinales = [&]
    {
        for (const char* id : idsBoutons)
            if (std::abs (bouton (editeur, id).curseur.getValue() - plaine (id)) > 1.0e-4)
                return false;
        return editeur.selecteurRonflement->choisi == 2 && ! editeur.interrupteurAdaptatif->allume
               && editeur.interrupteurEcoute->allume && editeur.boutonApprendre->apprend;
    };
    EXPECT_TRUE (essais::attendreQue (montreLesFinales));
    for (const char* id : idsBoutons)
        EXPECT_NEAR (bouton (editeur, id).curseur.getValue(), plaine (id), 1.0e-4) << id;

    // And the window paints them.
    const auto image = editeur.createComponentSnapshot (editeur.getLocalBounds());
    EXPECT_EQ (image.getWidth(), 980);
    editeur.removeFromDesktop();
}

// A leader's "regler" while the window is open: nothing shows until the host's next audio
// block makes the change, on the audio thread; then the knob shows it.
TEST (FenetreControles, UnReglageDuChefSeVoitApresLeBlocSuivant)
{
    DebruiteurProcessor processeur;
    processeur.prepareToPlay (48000.0, 512);
    DebruiteurEditor editeur (processeur);
    editeur.addToDesktop (0);
    editeur.setVisible (true);

    const double avant = editeur.boutonReduction->curseur.getValue();
    DebruiteurProcessor::reglerParametreBrut (processeur.changements, "reduction", 23.4f);
    EXPECT_EQ (editeur.boutonReduction->curseur.getValue(), avant);

    std::thread audio ([&] {
        juce::AudioBuffer<float> bloc (2, 512);
        bloc.clear();
        juce::MidiBuffer midi;
        processeur.processBlock (bloc, midi);
    });
    audio.join();
    EXPECT_TRUE (essais::attendreQue ([&] { return std::abs (editeur.boutonReduction->curseur.getValue() - 23.4) < 1.0e-4; }));
    editeur.removeFromDesktop();
}
}
