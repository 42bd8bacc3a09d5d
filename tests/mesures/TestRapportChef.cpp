#include "OutilsObjets.h"
#include "Proposition.h"
#include "Protocole.h"
#include "RapportChef.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora::autoreglage;

namespace
{
std::string octets (const juce::var& v) { return v.toString().toStdString(); }

// Six seconds at 48 kHz, stereo: a voice with pauses at -20 dB over white noise, plus hum.
juce::AudioBuffer<float> piste (double bruitDb, double ronflementDb, bool pausesNumeriques = false)
{
    juce::AudioBuffer<float> b (2, 6 * 48000);
    b.clear();
    signaux::ajouterVoix (b, 48000.0, -20.0, true, 11);
    if (bruitDb > -200.0)
        signaux::ajouterBruitBlanc (b, bruitDb, 12);
    if (ronflementDb > -200.0)
        signaux::ajouterRonflement (b, 48000.0, 50.0, { 1, 2, 3, 4, 5 }, ronflementDb);
    if (pausesNumeriques)
        signaux::silencerPauses (b, 48000.0);
    return b;
}

const std::string pasAssez = "je n'ai pas assez entendu : lance la lecture d'un passage de ta piste";
const std::string propre = "ta piste est d\xc3\xa9j\xc3\xa0 tr\xc3\xa8s propre (bruit de fond ";

struct CasRapport
{
    const char* nom;
    double bruitDb, ronflementDb;
    bool pausesNumeriques;     // nothing at all between the syllables: no noise to measure
    std::vector<std::string> cles;
    std::string debutErreur;   // empty: a successful report
    int ronflement;            // Hz, on success
};

class TableRapport : public ::testing::TestWithParam<CasRapport> {};
} // namespace

TEST_P (TableRapport, ClesDansLOrdreEtTypes)
{
    const auto& c = GetParam();
    const auto audio = piste (c.bruitDb, c.ronflementDb, c.pausesNumeriques);

    Profil profil;
    profil.dsp = { 7.0f, 7.0f };
    const auto rapport = construireRapportChef (audio, 48000.0, &profil, nullptr);

    ASSERT_TRUE (rapport.isObject());
    EXPECT_EQ (cles (rapport), c.cles);
    if (rapport.hasProperty ("bruit"))
    {
        EXPECT_TRUE (rapport["bruit"].isDouble());
    }

    if (! c.debutErreur.empty())
    {
        EXPECT_EQ (octets (rapport["erreur"]).substr (0, c.debutErreur.size()), c.debutErreur);
        EXPECT_EQ (profil.dsp, (std::vector<float> { 7.0f, 7.0f })) << "a refusal hands no print back";
        return;
    }

    EXPECT_TRUE (rapport["resume"].isString());
    EXPECT_TRUE (rapport["voix"].isDouble());
    EXPECT_NEAR ((double) rapport["voix"], -20.0, 3.0);
    EXPECT_TRUE (rapport["ronflement"].isInt());
    EXPECT_TRUE (rapport["harmoniques"].isInt());
    EXPECT_TRUE (rapport["silences"].isBool());
    EXPECT_TRUE ((bool) rapport["silences"]);
    EXPECT_EQ ((int) rapport["ronflement"], c.ronflement);
    EXPECT_GT (profil.dsp.size(), 2u) << "the print the proposal settled on";

    const auto reglages = rapport["reglages"];
    ASSERT_TRUE (reglages.isObject());
    const auto noms = cles (reglages);
    ASSERT_GE (noms.size(), 9u);
    EXPECT_EQ (noms[0], "reduction");
    EXPECT_EQ (noms[1], "sensibilite");
    for (const auto& n : noms)
        EXPECT_TRUE (reglages[juce::Identifier (n)].isDouble()) << n;
    EXPECT_LE ((double) reglages["reduction"], 12.0);

    if (c.ronflement == 0)
    {
        EXPECT_EQ ((int) rapport["harmoniques"], 0);
        EXPECT_FALSE (reglages.hasProperty ("harmoniques"));
    }
    else
    {
        const int h = rapport["harmoniques"];
        EXPECT_GE (h, 1);
        EXPECT_LE (h, 12);
        EXPECT_EQ ((double) reglages["harmoniques"], (double) h);
        EXPECT_EQ ((double) reglages["ronflement"], 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Pistes, TableRapport,
    ::testing::Values (
        CasRapport { "rienEntendu", -300.0, -300.0, true, { "erreur" }, pasAssez, 0 },
        CasRapport { "propre", -110.0, -300.0, false, { "bruit", "erreur" }, propre, 0 },
        CasRapport { "bruit", -60.0, -300.0, false,
                     { "bruit", "reglages", "resume", "voix", "ronflement", "harmoniques", "silences" }, {}, 0 },
        CasRapport { "bruit et ronflement", -60.0, -45.0, false,
                     { "bruit", "reglages", "resume", "voix", "ronflement", "harmoniques", "silences" }, {}, 50 }),
    [] (const auto& info) {
        std::string n = info.param.nom;
        for (auto& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

// Noise 20 dB under the voice: the AUTO button would take 16 dB, the leader is offered 12.
TEST (RapportChef, ReductionPlafonneeA12Db)
{
    const auto audio = piste (-40.0, -300.0);
    const auto analyse = analyserTampon (audio, 48000.0, nullptr);
    const auto pourAuto = proposerReglages (analyse, audio, 48000.0, nullptr, 24.0);
    ASSERT_TRUE (pourAuto.erreur.isEmpty()) << pourAuto.erreur;
    ASSERT_GT (pourAuto.reglages[0].second, 12.0f) << "the case must be one the ceiling changes";

    const auto rapport = construireRapportChef (audio, 48000.0, nullptr, nullptr);
    ASSERT_FALSE (rapport.hasProperty ("erreur")) << octets (rapport["erreur"]);
    EXPECT_EQ ((double) rapport["reglages"]["reduction"], 12.0);
}

// What the wire carries: one line, keys in order, the hum as an integer of Hz.
TEST (RapportChef, TexteJsonDuRapport)
{
    struct Cas { int ronflement; double bruit; std::string attendu; };
    const Cas cas[] = {
        { 2, -299.0, "{\"reglages\": {\"reduction\": 9.5}, \"resume\": \"ok\", \"voix\": -21.5, \"ronflement\": 60, "
                     "\"harmoniques\": 3, \"silences\": true}" },
        { 1, -298.5, "{\"bruit\": -298.5, \"reglages\": {\"reduction\": 9.5}, \"resume\": \"ok\", \"voix\": -21.5, "
                     "\"ronflement\": 50, \"harmoniques\": 3, \"silences\": true}" },
        { 7, -50.0, "{\"bruit\": -50.0, \"reglages\": {\"reduction\": 9.5}, \"resume\": \"ok\", \"voix\": -21.5, "
                    "\"ronflement\": 0, \"harmoniques\": 3, \"silences\": true}" },
    };
    for (const auto& c : cas)
    {
        Analyse a;
        a.bruit = c.bruit;
        a.voix = -21.5;
        a.ronflement = c.ronflement;
        a.harmoniques = 3;
        a.silences = true;
        Resultat r;
        r.reglages = { { "reduction", 9.5f } };
        r.resume = "ok";
        EXPECT_EQ (velmora::reseau::texteJson (rapportChef (a, r)).toStdString(), c.attendu) << c.ronflement;
    }

    Analyse a;
    a.bruit = -80.0;
    Resultat r;
    r.erreur = "non";
    r.reglages = { { "reduction", 9.5f } };
    EXPECT_EQ (velmora::reseau::texteJson (rapportChef (a, r)).toStdString(), "{\"bruit\": -80.0, \"erreur\": \"non\"}");
}
