// The measurement thread against the leader scripted with plain sockets. Most tests stop the
// thread and run its passes themselves, at times they choose, after setting the meter atomics
// as the audio thread would: what is sent then depends on nothing but those values.
#include "Atomiques.h"
#include "ChefEssai.h"
#include "DebruiteurProcessor.h"
#include "OutilsObjets.h"
#include "Protocole.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

using velmora::autoreglage::Auto;
using velmora::reseau::portDeBase;

namespace
{
// The payload of the next frame of this type, skipping others; empty when none came in time.
std::string chargeDeType (ChefEssai& chef, const juce::String& type, int delaiMs = 20000)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    std::string charge;
    while (juce::Time::getMillisecondCounterHiRes() < fin)
    {
        if (! chef.lireCharge (charge, (int) (fin - juce::Time::getMillisecondCounterHiRes()) + 1))
            return {};
        if (velmora::reseau::typeMessage (juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()))) == type)
            return charge;
    }
    return {};
}

juce::var demande (const char* json) { return juce::JSON::parse (json); }

// A processor connected to the scripted leader, its measurement thread stopped so that the
// test runs the passes; the request clock is the test's.
struct Relie : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (chef.ecoute());
        ASSERT_TRUE (chef.accepter());
        ASSERT_FALSE (chef.attendreType ("bonjour").isVoid());
        ASSERT_TRUE (attendreQue ([this] { return p.membre.connecte.load(); }));
        ASSERT_TRUE (p.filMesures->stopThread (2000));
        p.ecouteChef.horloge = [this] { return ms.load(); };
    }

    // Meters as the audio thread leaves them after an interval.
    void remplir (float crete, float reductionCrete, double entree, double sortie, int64_t n)
    {
        p.creteEntree = crete;
        p.reductionCrete = reductionCrete;
        p.energieEntree = entree;
        p.energieSortie = sortie;
        p.nombreEchantillons = n;
    }

    std::atomic<double> ms { 1.0e6 };
    ChefEssai chef { portDeBase() };
    DebruiteurProcessor p;
};

struct CasNiveaux
{
    const char* nom;
    float crete, reductionCrete;
    double entree, sortie;
    double attenduEntree, attenduReduction;
};

class Niveaux : public Relie, public ::testing::WithParamInterface<CasNiveaux> {};
} // namespace

TEST_P (Niveaux, MesuresDUnIntervalle)
{
    const auto& c = GetParam();
    p.moteur.niveauBruitDb = -72.5f;
    p.instantDernierSon = 5000.0;
    remplir (c.crete, c.reductionCrete, c.entree, c.sortie, 14400);

    const auto envoye = p.filMesures->passe (5999.0);
    const auto charge = chargeDeType (chef, "mesures");
    ASSERT_FALSE (charge.empty());
    EXPECT_EQ (charge, velmora::reseau::texteJson (envoye).toStdString());

    const auto m = juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()));
    EXPECT_EQ (cles (m), (std::vector<std::string> { "type", "entree", "bruit", "reduction", "reductionCrete" }));
    EXPECT_NEAR ((double) m["entree"], c.attenduEntree, 1e-4);
    EXPECT_EQ ((double) m["bruit"], -72.5);
    EXPECT_NEAR ((double) m["reduction"], c.attenduReduction, 1e-9);
    EXPECT_EQ ((double) m["reductionCrete"], (double) c.reductionCrete);

    // Every meter taken: the next interval starts from nothing.
    EXPECT_EQ (p.creteEntree.load(), 0.0f);
    EXPECT_EQ (p.reductionCrete.load(), 0.0f);
    EXPECT_EQ (p.energieEntree.load(), 0.0);
    EXPECT_EQ (p.energieSortie.load(), 0.0);
    EXPECT_EQ (p.nombreEchantillons.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Compteurs, Niveaux,
    ::testing::Values (
        CasNiveaux { "demiEchelle", 0.5f, 9.25f, 2.0, 0.2, 20.0 * std::log10 (0.5), 10.0 },
        CasNiveaux { "creteNulle", 0.0f, 0.0f, 2.0, 2.0, -150.0, 0.0 },
        CasNiveaux { "creteSousPlancher", 1.0e-9f, 0.0f, 2.0, 1.0, -150.0, 10.0 * std::log10 (2.0) },
        CasNiveaux { "sortieNulle", 0.25f, 3.0f, 2.0, 0.0, 20.0 * std::log10 (0.25), 0.0 },
        CasNiveaux { "sortiePlusForte", 0.25f, 0.0f, 1.0, 4.0, 20.0 * std::log10 (0.25), 0.0 },
        CasNiveaux { "entreeInaudible", 0.25f, 0.0f, 1.0e-21, 1.0e-25, 20.0 * std::log10 (0.25), 0.0 }),
    [] (const auto& info) { return std::string (info.param.nom); });

// Playing, then stopped for a second, then with a leader request, then with an old one.
TEST_F (Relie, MesuresPuisDemandeSeule)
{
    p.instantDernierSon = 5000.0;

    // Silence from 1000 ms on, or an interval without samples: nothing to report.
    remplir (0.5f, 1.0f, 1.0, 0.5, 480);
    EXPECT_TRUE (p.filMesures->passe (6000.0).isVoid());
    EXPECT_EQ (p.nombreEchantillons.load(), 0) << "taken even when nothing is sent";
    remplir (0.5f, 1.0f, 1.0, 0.5, 0);
    EXPECT_TRUE (p.filMesures->passe (5500.0).isVoid());

    // A leader request (the processor is not prepared: it fails at once, a fixed status).
    ASSERT_TRUE (p.ecouteChef.recevoir (demande ("{\"type\": \"ecoute-chef\", \"n\": 4}"), &p.arbreParametres));
    const std::string statut = "{\"n\": 4, \"fini\": true, \"erreur\": \"le plugin n'est pas encore pr\xc3\xaat : relance la lecture\"}";

    remplir (0.5f, 1.0f, 1.0, 0.5, 480);
    p.filMesures->passe (5500.0);
    const auto mesures = chargeDeType (chef, "mesures");
    EXPECT_EQ (mesures.substr (0, 20), "{\"type\": \"mesures\", ");
    const std::string fin = ", \"ecouteChef\": " + statut + "}";
    ASSERT_GT (mesures.size(), fin.size());
    EXPECT_EQ (mesures.substr (mesures.size() - fin.size()), fin);

    remplir (0.5f, 1.0f, 1.0, 0.5, 480);
    p.filMesures->passe (6000.0);
    EXPECT_EQ (chargeDeType (chef, "ecoute-chef"), "{\"type\": \"ecoute-chef\", \"ecouteChef\": " + statut + "}");

    // Two minutes later the request is no longer reported, with or without audio.
    ms = ms + 120000.0;
    EXPECT_TRUE (p.filMesures->passe (6000.0).isVoid());
    remplir (0.5f, 1.0f, 1.0, 0.5, 480);
    const auto sansDemande = p.filMesures->passe (5500.0);
    EXPECT_EQ (cles (sansDemande), (std::vector<std::string> { "type", "entree", "bruit", "reduction", "reductionCrete" }));
    // The next frame the leader gets is that one: nothing was sent in between.
    std::string charge;
    ASSERT_TRUE (chef.lireCharge (charge));
    EXPECT_EQ (charge, velmora::reseau::texteJson (sansDemande).toStdString());
}

TEST_F (Relie, StatutVideEcritNull)
{
    ASSERT_TRUE (p.ecouteChef.recevoir (demande ("{\"type\": \"ecoute-chef\"}"), &p.arbreParametres));
    p.filMesures->passe (1.0e7);
    EXPECT_EQ (chargeDeType (chef, "ecoute-chef"), "{\"type\": \"ecoute-chef\", \"ecouteChef\": null}");
}

// The member hands the processor every message it does not handle itself.
TEST_F (Relie, SeulEcouteChefDemarreUneMesure)
{
    for (const char* json : { "{\"type\": \"regler\", \"n\": 4}", "{\"type\": \"inconnu\", \"n\": 4}", "[1, 2]", "{\"n\": 4}" })
        p.recevoirAutreMessage (demande (json));
    EXPECT_FALSE (p.ecouteChef.demandeRecente());
    EXPECT_TRUE (p.ecouteChef.statut().isVoid());

    p.recevoirAutreMessage (demande ("{\"type\": \"ecoute-chef\", \"n\": 4}"));
    EXPECT_TRUE (p.ecouteChef.demandeRecente());
    EXPECT_EQ ((int) p.ecouteChef.statut()["n"], 4);
}

//==============================================================================
// The thread itself: meters reset while nobody listens, reports while audio plays.
TEST (FilMesures, SansChefLesCompteursSontRepris)
{
    DebruiteurProcessor p;
    p.creteEntree = 0.5f;
    p.nombreEchantillons = 480;
    EXPECT_TRUE (attendreQue ([&] { return p.nombreEchantillons.load() == 0 && p.creteEntree.load() == 0.0f; }));
}

TEST (FilMesures, RapportsPendantLaLecture)
{
    ChefEssai chef (portDeBase());
    DebruiteurProcessor p;
    ASSERT_TRUE (chef.accepter());
    ASSERT_TRUE (attendreQue ([&] { return p.membre.connecte.load(); }));

    std::atomic<bool> fin { false };
    std::thread audio ([&] {
        while (! fin.load())
        {
            p.instantDernierSon = juce::Time::getMillisecondCounterHiRes();
            p.nombreEchantillons += 480;
            maximumAtomique (p.creteEntree, 0.5f);
            juce::Thread::sleep (10);
        }
    });
    int recus = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto m = chef.attendreType ("mesures");
        if (m.isVoid())
            break;
        ++recus;
        EXPECT_NEAR ((double) m["entree"], 20.0 * std::log10 (0.5), 1e-4);
    }
    fin = true;
    audio.join();
    EXPECT_EQ (recus, 3);
}

TEST (FilMesures, ArretPendantLAttente)
{
    DebruiteurProcessor p;
    ASSERT_TRUE (attendreQue ([&] { return p.filMesures->isThreadRunning(); }));
    juce::Thread::sleep (20); // inside its 300 ms wait
    EXPECT_TRUE (p.filMesures->stopThread (2000)) << "the wait ends on the stop request";
}

//==============================================================================
// From the leader's request to its report, through the member, the processor's blocks and
// the measurement thread, as in a session.
TEST (MesureChef, DemandeJusquAuRapport)
{
    ChefEssai chef (portDeBase());
    DebruiteurProcessor p;
    p.prepareToPlay (48000.0, 480);
    ASSERT_TRUE (chef.accepter());
    ASSERT_FALSE (chef.attendreType ("bonjour").isVoid());

    const float reductionAvant = p.lireReglages().reduction;
    ASSERT_TRUE (chef.envoyerMessage ("{\"type\": \"ecoute-chef\", \"n\": 7}"));
    ASSERT_TRUE (attendreQue ([&] { return p.ecouteChef.reglageAuto.lireEtat() == Auto::Etat::ecoute; }));

    juce::AudioBuffer<float> piste (2, 6 * 48000);
    piste.clear();
    signaux::ajouterVoix (piste, 48000.0, -20.0, true, 11);
    signaux::ajouterBruitBlanc (piste, -60.0, 12);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> bloc (2, 480);
    for (int debut = 0; debut < piste.getNumSamples(); debut += 480)
    {
        for (int c = 0; c < 2; ++c)
            bloc.copyFrom (c, 0, piste, c, debut, 480);
        p.processBlock (bloc, midi);
    }
    EXPECT_EQ (p.ecouteChef.reglageAuto.progressionCapture(), 1.0f);

    juce::var statut;
    const auto limite = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    while (juce::Time::getMillisecondCounterHiRes() < limite)
    {
        std::string charge;
        ASSERT_TRUE (chef.lireCharge (charge, 60000));
        const auto m = juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()));
        const auto type = velmora::reseau::typeMessage (m);
        if ((type == "ecoute-chef" || type == "mesures") && (bool) m["ecouteChef"]["fini"])
        {
            statut = m["ecouteChef"];
            break;
        }
    }
    ASSERT_TRUE (statut.isObject());
    EXPECT_EQ (cles (statut), (std::vector<std::string> { "n", "fini", "resultat" }));
    EXPECT_EQ ((int) statut["n"], 7);
    const auto rapport = statut["resultat"];
    EXPECT_EQ (cles (rapport), (std::vector<std::string> { "bruit", "reglages", "resume", "voix", "ronflement", "harmoniques", "silences" }));
    EXPECT_LE ((double) rapport["reglages"]["reduction"], 12.0);
    EXPECT_EQ (p.lireReglages().reduction, reductionAvant) << "the leader's measurement changes no parameter";
}

// Only a report without "erreur" seeds the engine's tracker.
TEST (MesureChef, UnRapportEnErreurNAmorcePasLeSuivi)
{
    DebruiteurProcessor p;
    p.prepareToPlay (48000.0, 480);

    juce::AudioBuffer<float> piste (2, 6 * 48000);
    piste.clear();
    auto rapport = p.mesurerPourChef (piste, 48000.0, {});
    ASSERT_TRUE (rapport.hasProperty ("erreur"));
    EXPECT_FALSE (p.moteur.amorcageEnAttente.load());

    signaux::ajouterVoix (piste, 48000.0, -20.0, true, 11);
    signaux::ajouterBruitBlanc (piste, -60.0, 12);
    rapport = p.mesurerPourChef (piste, 48000.0, {});
    ASSERT_FALSE (rapport.hasProperty ("erreur")) << rapport["erreur"].toString();
    EXPECT_TRUE (p.moteur.amorcageEnAttente.load());
}
