// AUTO through the processor, as a host and a user drive it: blocks through processBlock,
// a click, the timer, the proposal applied, the engine's tracker seeded, and the undo.
#include "DebruiteurProcessor.h"
#include "OutilsProcesseur.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <cmath>

using velmora::autoreglage::Auto;
using velmora::autoreglage::Resultat;
using Etat = Auto::Etat;

namespace
{
// Voice at -20 dBFS over white hiss at -60 dBFS and 50 Hz hum (harmonics 1 to 5), stereo.
juce::AudioBuffer<float> voixSouffleEtRonflement (double fs, double secondes)
{
    juce::AudioBuffer<float> b (2, (int) (fs * secondes));
    b.clear();
    signaux::ajouterVoix (b, fs, -20.0, true, 21);
    signaux::ajouterBruitBlanc (b, -60.0, 22);
    signaux::ajouterRonflement (b, fs, 50.0, { 1, 2, 3, 4, 5 }, -45.0);
    return b;
}

// Plays the recording through processBlock in 512-sample host blocks, from `debut` on.
void jouer (DebruiteurProcessor& p, const juce::AudioBuffer<float>& source, int debut, int fin)
{
    juce::AudioBuffer<float> bloc (2, 512);
    juce::MidiBuffer midi;
    for (int i = debut; i < fin; i += 512)
    {
        const int n = std::min (512, fin - i);
        bloc.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            bloc.copyFrom (c, 0, source, c, i, n);
        p.processBlock (bloc, midi);
    }
}

void attendreFinCalcul (Auto& a)
{
    for (int i = 0; i < 30000 && a.lireEtat() == Etat::calcul; ++i)
    {
        a.timerCallback();
        juce::Thread::sleep (2);
    }
}

float brute (DebruiteurProcessor& p, const juce::String& id) { return p.arbreParametres.getRawParameterValue (id)->load(); }
} // namespace

TEST (AutoProcesseur, AvantLaPremierePreparationLeClicDitQueLePluginNEstPasPret)
{
    DebruiteurProcessor p;
    p.reglageAuto.basculer (&p.arbreParametres);
    EXPECT_EQ (p.reglageAuto.lireEtat(), Etat::erreur);
    EXPECT_EQ (p.reglageAuto.lireMessage(),
               juce::String::fromUTF8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));
}

TEST (AutoProcesseur, SixSecondesEcouteesDonnentLaPropositionPuisLAnnulation)
{
    const double fs = 48000.0;
    auto p = outils::processeurPrepare (fs, 2, 512);
    const auto enregistrement = voixSouffleEtRonflement (fs, 10.0);
    auto& a = p->reglageAuto;

    std::map<juce::String, float> avant;
    for (auto* id : { "reduction", "sensibilite", "ronflement", "harmoniques" })
        avant[id] = brute (*p, id);

    // Two seconds of playing first, as a user would before clicking.
    jouer (*p, enregistrement, 0, (int) (2 * fs));
    a.basculer (&p->arbreParametres);
    ASSERT_EQ (a.lireEtat(), Etat::ecoute);
    jouer (*p, enregistrement, (int) (2 * fs), (int) (8 * fs));
    EXPECT_FALSE (a.enCapture.load());
    EXPECT_EQ (a.positionEcriture.load(), (int) (6 * fs));

    a.timerCallback();
    ASSERT_EQ (a.lireEtat(), Etat::calcul);
    attendreFinCalcul (a);
    ASSERT_EQ (a.lireEtat(), Etat::applique) << a.lireMessage();

    // The engine's tracker was handed the analysed noise; it takes the seed at its next frame.
    EXPECT_TRUE (p->moteur.amorcageEnAttente.load());

    // The proposal is in the parameters from the host's next block on, and the summary in the
    // status line.
    jouer (*p, enregistrement, (int) (8 * fs), (int) (8 * fs) + 512);
    const auto& proposition = a.resultat;
    ASSERT_FALSE (proposition.reglages.empty());
    for (const auto& [id, valeur] : proposition.reglages)
        EXPECT_NEAR (brute (*p, id), valeur, 0.051f) << id;
    EXPECT_EQ (brute (*p, "ronflement"), 1.0f);  // the hum is at 50 Hz
    EXPECT_GE (brute (*p, "harmoniques"), 5.0f);  // up to its fifth harmonic at least
    EXPECT_GE (brute (*p, "reduction"), 6.0f);
    EXPECT_LE (brute (*p, "reduction"), 24.0f);
    EXPECT_EQ (a.lireMessage(), proposition.resume);
    EXPECT_TRUE (a.lireMessage().contains (juce::String::fromUTF8 ("→ Reduction ")));

    // Once the seed is taken and published, the adaptive estimate sits at the hiss's level.
    jouer (*p, enregistrement, (int) (8 * fs) + 512, (int) (8 * fs) + 512 + 5 * p->moteur.saut);
    EXPECT_FALSE (p->moteur.amorcageEnAttente.load());
    Profil estimation;
    ASSERT_TRUE (p->moteur.lireBruitAdaptatifPublie (estimation));
    EXPECT_NEAR (estimation.niveau (1000.0, 20000.0), 10.0 * std::log10 (19000.0 / 24000.0) - 60.0, 2.0);

    // Undo: every value back exactly as it was, from the next block on.
    a.basculer (&p->arbreParametres);
    jouer (*p, enregistrement, (int) (9 * fs), (int) (9 * fs) + 512);
    EXPECT_EQ (a.lireEtat(), Etat::repos);
    EXPECT_EQ (a.lireMessage(), juce::String::fromUTF8 ("Réglages d'avant l'Auto remis."));
    for (const auto& [id, valeur] : avant)
        EXPECT_EQ (brute (*p, id), valeur) << id;
}

TEST (AutoProcesseur, UneAnalyseEnEchecLaisseLeSuiviDuMoteurIntact)
{
    const double fs = 48000.0;
    auto p = outils::processeurPrepare (fs, 2, 512);

    // Two seconds of digital silence: nothing to remove, an error, and no seed for the engine.
    juce::AudioBuffer<float> silence (2, (int) (2 * fs));
    silence.clear();
    const auto r = p->analyserPourAuto (silence, fs);
    EXPECT_TRUE (r.erreur.startsWith (juce::String::fromUTF8 ("ta piste est déjà très propre"))) << r.erreur;
    EXPECT_TRUE (r.reglages.empty());
    EXPECT_FALSE (p->moteur.amorcageEnAttente.load());
}

TEST (AutoProcesseur, DetruireLeProcesseurPendantLAnalyseAttendLeCalcul)
{
    const double fs = 48000.0;
    auto p = outils::processeurPrepare (fs, 2, 512);
    const auto enregistrement = voixSouffleEtRonflement (fs, 6.5);
    p->reglageAuto.basculer (&p->arbreParametres);
    jouer (*p, enregistrement, 0, enregistrement.getNumSamples());
    p->reglageAuto.timerCallback();
    ASSERT_EQ (p->reglageAuto.lireEtat(), Etat::calcul);
    p.reset(); // joins the worker, which still reads the engine, before the engine goes
    SUCCEED();
}
