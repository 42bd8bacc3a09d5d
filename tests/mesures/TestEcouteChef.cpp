// The leader's measurement requests on their own: the status a leader reads at each step, the
// failure texts, restarts. The timers are never waited for: their callbacks are called
// directly, the clocks are the test's, and the measurement is scripted.
#include "DebruiteurProcessor.h"
#include "EcouteChef.h"
#include "OutilsObjets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using velmora::autoreglage::Auto;
using velmora::autoreglage::EcouteChef;

namespace
{
const std::string pasPret = "le plugin n'est pas encore pr\xc3\xaat : relance la lecture";
const std::string rienEntendu =
    "je n'ai rien entendu : lance la lecture d'un passage o\xc3\xb9 ta piste joue, puis clique sur Auto";
const std::string mesureEchouee = "la mesure a \xc3\xa9" "chou\xc3\xa9";

juce::var demande (int n)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", "ecoute-chef");
    o->setProperty ("n", n);
    return juce::var (o);
}

juce::AudioBuffer<float> son (int n)
{
    juce::AudioBuffer<float> b (1, n);
    for (int i = 0; i < n; ++i)
        b.setSample (0, i, i % 2 == 0 ? 0.1f : -0.1f);
    return b;
}

// A request under test: the clocks of the service and of its controller both read `ms`;
// the measurement waits for `liberer` and returns {"bruit": number of measurements so far}.
struct Banc : ::testing::Test
{
    Banc()
    {
        ec.horloge = [this] { return ms.load(); };
        ec.reglageAuto.horloge = [this] { return ms.load(); };
        ec.mesure = [this] (const juce::AudioBuffer<float>& enr, double f, const juce::var&) {
            while (! liberer.load())
                juce::Thread::sleep (1);
            longueurMesuree = enr.getNumSamples();
            frequenceMesuree = f;
            auto* o = new juce::DynamicObject();
            o->setProperty ("bruit", (double) ++mesures);
            return juce::var (o);
        };
    }
    void TearDown() override { liberer = true; }

    void ecouter (int echantillons)
    {
        const auto b = son (4800);
        for (int fait = 0; fait < echantillons; fait += 4800)
            ec.reglageAuto.capturer (b);
    }

    // Ends the listening with a full capture and lets the inner controller start computing.
    void calculer()
    {
        ecouter (6 * 48000);
        ec.reglageAuto.timerCallback();
        ASSERT_EQ (ec.reglageAuto.lireEtat(), Auto::Etat::calcul);
    }

    // Waits for the worker's measurement to be filed, then lets the controller take it.
    void finirCalcul()
    {
        liberer = true;
        for (int i = 0; i < 20000 && ! ec.reglageAuto.resultatPret.load(); ++i)
            juce::Thread::sleep (1);
        ASSERT_TRUE (ec.reglageAuto.resultatPret.load());
    }

    std::atomic<double> ms { 1.0e6 };
    std::atomic<bool> liberer { false };
    std::atomic<int> mesures { 0 };
    int longueurMesuree = 0;
    double frequenceMesuree = 0.0;
    DebruiteurProcessor processeur;   // its parameter tree
    EcouteChef ec;
};
} // namespace

TEST_F (Banc, ParcoursEcouteCalculFini)
{
    ec.reglageAuto.preparer (48000.0, 1);
    EXPECT_TRUE (ec.statut().isVoid());
    EXPECT_FALSE (ec.demandeRecente());

    auto autre = demande (3);
    autre.getDynamicObject()->setProperty ("type", "regler");
    EXPECT_FALSE (ec.recevoir (autre, &processeur.arbreParametres));
    EXPECT_TRUE (ec.statut().isVoid());

    ASSERT_TRUE (ec.recevoir (demande (3), &processeur.arbreParametres));
    auto s = ec.statut();
    EXPECT_EQ (cles (s), (std::vector<std::string> { "n", "fini", "phase", "progression" }));
    EXPECT_TRUE (s["n"].isInt());
    EXPECT_EQ ((int) s["n"], 3);
    EXPECT_FALSE ((bool) s["fini"]);
    EXPECT_EQ (s["phase"].toString(), "ecoute");
    EXPECT_TRUE (s["progression"].isDouble());
    EXPECT_EQ ((double) s["progression"], 0.0);

    ecouter (3 * 48000);
    EXPECT_EQ ((double) ec.statut()["progression"], 0.5);
    ecouter (3 * 48000);
    EXPECT_EQ ((double) ec.statut()["progression"], 1.0);

    ec.reglageAuto.timerCallback();
    s = ec.statut();
    EXPECT_EQ (s["phase"].toString(), "calcul");
    EXPECT_FALSE ((bool) s["fini"]);

    finirCalcul();
    s = ec.statut();
    EXPECT_EQ (cles (s), (std::vector<std::string> { "n", "fini", "resultat" }));
    EXPECT_TRUE ((bool) s["fini"]);
    EXPECT_EQ ((double) s["resultat"]["bruit"], 1.0);
    EXPECT_EQ (longueurMesuree, 6 * 48000);
    EXPECT_EQ (frequenceMesuree, 48000.0);

    // The inner controller takes the result without changing a parameter.
    const auto avant = processeur.lireReglages().reduction;
    ec.reglageAuto.timerCallback();
    EXPECT_EQ (ec.reglageAuto.lireEtat(), Auto::Etat::applique);
    EXPECT_EQ (processeur.lireReglages().reduction, avant);

    // The answer stays; the request stops counting as recent after two minutes.
    ms = ms + 119999.0;
    EXPECT_TRUE (ec.demandeRecente());
    ms = ms + 1.0;
    EXPECT_FALSE (ec.demandeRecente());
    EXPECT_EQ (juce::JSON::toString (ec.statut(), true), juce::JSON::toString (s, true));
}

TEST_F (Banc, NouvelleDemandePendantLEcouteRepartDeZero)
{
    ec.reglageAuto.preparer (48000.0, 1);
    ASSERT_TRUE (ec.recevoir (demande (1), &processeur.arbreParametres));
    ecouter (3 * 48000);
    ASSERT_EQ ((double) ec.statut()["progression"], 0.5);

    ASSERT_TRUE (ec.recevoir (demande (2), &processeur.arbreParametres));
    const auto s = ec.statut();
    EXPECT_EQ ((int) s["n"], 2);
    EXPECT_EQ (s["phase"].toString(), "ecoute");
    EXPECT_EQ ((double) s["progression"], 0.0);
    EXPECT_EQ (ec.reglageAuto.lireEtat(), Auto::Etat::ecoute);
}

// Asked again, with the same number, while the first measurement is running: the first
// report is never published, the restart waits for the computation, then listens again.
TEST_F (Banc, NouvelleDemandePendantLeCalculNePublieJamaisLAncienRapport)
{
    ec.reglageAuto.preparer (48000.0, 1);
    ASSERT_TRUE (ec.recevoir (demande (5), &processeur.arbreParametres));
    calculer();

    ASSERT_TRUE (ec.recevoir (demande (5), &processeur.arbreParametres));
    EXPECT_EQ (ec.statut()["phase"].toString(), "calcul");

    finirCalcul();
    auto s = ec.statut();
    EXPECT_EQ (cles (s), (std::vector<std::string> { "n", "fini", "phase", "progression" }));
    EXPECT_EQ (s["phase"].toString(), "calcul");

    ec.timerCallback(); // the controller still computes: the restart keeps waiting
    EXPECT_EQ (ec.statut()["phase"].toString(), "calcul");

    ec.reglageAuto.timerCallback(); // takes the dropped measurement
    EXPECT_EQ (ec.statut()["phase"].toString(), "calcul");
    ec.timerCallback();
    s = ec.statut();
    EXPECT_EQ (s["phase"].toString(), "ecoute");
    EXPECT_EQ ((double) s["progression"], 0.0);
    EXPECT_EQ (ec.reglageAuto.lireEtat(), Auto::Etat::ecoute);

    calculer();
    finirCalcul();
    s = ec.statut();
    EXPECT_TRUE ((bool) s["fini"]);
    EXPECT_EQ ((double) s["resultat"]["bruit"], 2.0) << "the second measurement's report";
}

TEST_F (Banc, UneDemandeApresLaReponseEfface)
{
    ec.reglageAuto.preparer (48000.0, 1);
    liberer = true;
    ASSERT_TRUE (ec.recevoir (demande (8), &processeur.arbreParametres));
    calculer();
    finirCalcul();
    ec.reglageAuto.timerCallback();
    ASSERT_TRUE ((bool) ec.statut()["fini"]);

    ASSERT_TRUE (ec.recevoir (demande (8), &processeur.arbreParametres));
    const auto s = ec.statut();
    EXPECT_FALSE ((bool) s["fini"]);
    EXPECT_EQ (s["phase"].toString(), "ecoute");
    EXPECT_EQ (ec.reglageAuto.lireEtat(), Auto::Etat::ecoute);
}

//==============================================================================
struct CasEchec
{
    const char* nom;
    bool preparer;
    bool entendre;
    std::function<juce::var (const juce::AudioBuffer<float>&, double, const juce::var&)> mesure;
    std::string erreur;
};

class Echecs : public ::testing::TestWithParam<CasEchec> {};

TEST_P (Echecs, StatutFiniAvecLeTexte)
{
    const auto& c = GetParam();
    DebruiteurProcessor processeur;
    EcouteChef ec;
    std::atomic<double> ms { 1.0e6 };
    ec.horloge = [&] { return ms.load(); };
    ec.reglageAuto.horloge = [&] { return ms.load(); };
    ec.mesure = c.mesure;
    if (c.preparer)
        ec.reglageAuto.preparer (48000.0, 1);

    ASSERT_TRUE (ec.recevoir (demande (9), &processeur.arbreParametres));
    if (c.entendre)
    {
        const auto b = son (4800);
        for (int i = 0; i < 60; ++i)
            ec.reglageAuto.capturer (b);
    }
    else
    {
        ms = ms + 25000.0;
    }
    ec.reglageAuto.timerCallback();
    for (int i = 0; i < 20000 && ec.reglageAuto.lireEtat() == Auto::Etat::calcul; ++i)
    {
        ec.reglageAuto.timerCallback();
        juce::Thread::sleep (1);
    }

    const auto s = ec.statut();
    EXPECT_EQ (cles (s), (std::vector<std::string> { "n", "fini", "erreur" }));
    EXPECT_EQ ((int) s["n"], 9);
    EXPECT_TRUE ((bool) s["fini"]);
    EXPECT_EQ (s["erreur"].toString().toStdString(), c.erreur);
}

namespace
{
juce::var rapportErreur (const juce::AudioBuffer<float>&, double, const juce::var&)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("bruit", -40.0);
    o->setProperty ("erreur", "ta piste. est bizarre");
    return juce::var (o);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Demandes, Echecs,
    ::testing::Values (
        CasEchec { "pasPrepare", false, true, rapportErreur, pasPret },
        CasEchec { "rienEntendu", true, false, rapportErreur, rienEntendu },
        CasEchec { "sansMesure", true, true, nullptr, mesureEchouee },
        CasEchec { "mesureQuiLance", true, true,
                   [] (const juce::AudioBuffer<float>&, double, const juce::var&) -> juce::var { throw std::runtime_error ("x"); },
                   mesureEchouee },
        CasEchec { "pasUnObjet", true, true,
                   [] (const juce::AudioBuffer<float>&, double, const juce::var&) { return juce::var (3); }, mesureEchouee },
        CasEchec { "rapportRefuse", true, true, rapportErreur, "ta piste. est bizarre" }),
    [] (const auto& info) { return std::string (info.param.nom); });

//==============================================================================
// "n" comes from the network: whatever number it carries, converting it is defined.
TEST (NumeroDemande, ToujoursUnEntierDefini)
{
    struct Cas { const char* json; int attendu; };
    const Cas cas[] = {
        { "{\"type\": \"ecoute-chef\", \"n\": 7}", 7 },
        { "{\"type\": \"ecoute-chef\", \"n\": 7.9}", 7 },
        { "{\"type\": \"ecoute-chef\", \"n\": -3}", -3 },
        { "{\"type\": \"ecoute-chef\", \"n\": 1e300}", INT_MAX },
        { "{\"type\": \"ecoute-chef\", \"n\": -1e300}", INT_MIN },
        { "{\"type\": \"ecoute-chef\", \"n\": 99999999999}", INT_MAX },
        { "{\"type\": \"ecoute-chef\", \"n\": \"12\"}", 12 },
        { "{\"type\": \"ecoute-chef\", \"n\": true}", 1 },
        { "{\"type\": \"ecoute-chef\", \"n\": [1]}", 0 },
        { "{\"type\": \"ecoute-chef\"}", 0 },
    };
    for (const auto& c : cas)
        EXPECT_EQ (EcouteChef::numeroDepuis (juce::JSON::parse (c.json)["n"]), c.attendu) << c.json;

    const double nonNombres[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity() };
    const int attendus[] = { 0, INT_MAX, INT_MIN };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (EcouteChef::numeroDepuis (juce::var (nonNombres[i])), attendus[i]) << nonNombres[i];
}

TEST (NumeroDemande, SansNumeroLeStatutResteVide)
{
    DebruiteurProcessor processeur;
    EcouteChef ec;
    ec.reglageAuto.preparer (48000.0, 1);
    ASSERT_TRUE (ec.recevoir (juce::JSON::parse ("{\"type\": \"ecoute-chef\"}"), &processeur.arbreParametres));
    EXPECT_EQ (ec.reglageAuto.lireEtat(), Auto::Etat::ecoute) << "the measurement still runs";
    EXPECT_TRUE (ec.statut().isVoid());

    ASSERT_TRUE (ec.recevoir (juce::JSON::parse ("{\"type\": \"ecoute-chef\", \"n\": 1e300}"), &processeur.arbreParametres));
    EXPECT_EQ ((int) ec.statut()["n"], INT_MAX);
}
