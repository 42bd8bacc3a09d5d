/*
 * Tests the settings proposal: proposerAvecEssais on hand-built analyses with a trial callback the
 * test controls, then proposerReglages and analyserEtProposer on the shared recordings with real
 * trial renders. The table cases pin the exact error texts and summaries, and the first two
 * settings, for noise levels, voice gaps, variations, hum and reduction ceilings; other tests pin
 * the order of the settings list, the Reglages handed to trials, the back-off when the voice loses
 * level, and that two proposals on separate threads give what each gives alone. On success the
 * analysis's print is copied to the output Profil; on an error the output is left as it was.
 */
#include "Enregistrements.h"
#include "Proposition.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace velmora::autoreglage;

namespace
{
// Texts as UTF-8 bytes: U+2212 minus, U+2192 arrow, e acute, a grave, e grave.
const std::string moins = "\xe2\x88\x92";
const std::string fleche = "\xe2\x86\x92";

// Compares texts as UTF-8 bytes, so the special minus and the arrow are checked byte for byte.
std::string octets (const juce::String& s) { return s.toStdString(); }

// Fills every analysis field from its arguments and gives it a flat 1025-bin print at 23.4375 Hz,
// the step of a 2048-point frame at 48 kHz, so the tests can check the print is copied out.
Analyse analyseFaite (double bruit, double voix, bool silences, int source, double variation,
                      int ronflement = 0, int harmoniques = 0)
{
    Analyse a;
    a.bruit = bruit;
    a.voix = voix;
    a.silences = silences;
    a.sourceBruit = source;
    a.variation = variation;
    a.ronflement = ronflement;
    a.harmoniques = harmoniques;
    a.profil.pasHz = 23.4375;
    a.profil.dsp.assign (1025, 1e-12f);
    return a;
}

// A trial render that reports no loss of voice: the proposal keeps its first settings.
double sansPerte (const Reglages&) { return 0.0; }

struct CasProposition
{
    const char* nom;
    Analyse analyse;
    double reductionMax;
    float reduction, sensibilite;  // ignored when an error is expected
    std::string texte;             // the summary, or the error text
    // Whether the case ends in an error text rather than settings.
    bool erreur;
};

void PrintTo (const CasProposition& c, std::ostream* os) { *os << c.nom; }

class TableProposition : public ::testing::TestWithParam<CasProposition> {};

TEST_P (TableProposition, donneLesReglagesEtLeTexteExacts)
{
    const auto& c = GetParam();
    // The output print is preset to two values of 7, so both a copy and the absence of one can be
    // seen.
    Profil sortie;
    sortie.pasHz = 1.0;
    sortie.dsp = { 7.0f, 7.0f };
    // sansPerte never reports a loss, so no back-off happens and the first computed settings are
    // the ones checked.
    const auto r = proposerAvecEssais (c.analyse, &sortie, c.reductionMax, sansPerte);

    if (c.erreur)
    {
        EXPECT_EQ (octets (r.erreur), c.texte);
        EXPECT_TRUE (r.reglages.empty());
        EXPECT_TRUE (r.resume.isEmpty());
        EXPECT_EQ (sortie.dsp, (std::vector<float> { 7.0f, 7.0f })); // untouched on an error
        return;
    }

    EXPECT_TRUE (r.erreur.isEmpty());
    EXPECT_EQ (octets (r.resume), c.texte);
    ASSERT_GE (r.reglages.size(), 2u);
    EXPECT_EQ (r.reglages[0].first, "reduction");
    EXPECT_EQ (r.reglages[0].second, c.reduction);
    EXPECT_EQ (r.reglages[1].first, "sensibilite");
    EXPECT_EQ (r.reglages[1].second, c.sensibilite);
    // On success the output print is the analysis's print, bins and step alike.
    EXPECT_EQ (sortie.dsp, c.analyse.profil.dsp);
    EXPECT_EQ (sortie.pasHz, c.analyse.profil.pasHz);
}

// The middle of every summary without hum, shared across the cases.
const std::string sansRonflement = ", pas de ronflement " + fleche + " Reduction ";

// Noise at or below -299 gives the not-enough-heard error, and noise up to at least -96.2 without
// hum gives the already-clean error; with hum, even -298.9 gets settings. The noise in the text is
// rounded to whole dB (-52.75 gives 53), and the reduction to half decibels with a decimal comma.
// The reduction is held between 6 and the smaller of 24 and reductionMax, and the floor wins when
// reductionMax is 3. An estimated source without pauses is capped at 10, while a prior is not.
// With pauses, sensitivity rises above 5 with variation and stops at 8.
INSTANTIATE_TEST_SUITE_P (
    Analyses, TableProposition,
    ::testing::Values (
        CasProposition { "bruit -299: rien entendu", analyseFaite (-299.0, -20.0, true, 0, 1.0), 24.0, 0, 0,
                         "je n'ai pas assez entendu : lance la lecture d'un passage de ta piste", true },
        CasProposition { "bruit -298,9 sans ronflement: deja propre", analyseFaite (-298.9, -20.0, true, 0, 1.0), 24.0, 0, 0,
                         "ta piste est d\xc3\xa9j\xc3\xa0 tr\xc3\xa8s propre (bruit de fond " + moins
                             + "299 dB, pas de ronflement) : rien \xc3\xa0 enlever", true },
        CasProposition { "bruit -96,2 sans ronflement", analyseFaite (-96.2, -20.0, true, 0, 1.0), 24.0, 0, 0,
                         "ta piste est d\xc3\xa9j\xc3\xa0 tr\xc3\xa8s propre (bruit de fond " + moins
                             + "96 dB, pas de ronflement) : rien \xc3\xa0 enlever", true },
        CasProposition { "bruit -90 tout juste: des reglages", analyseFaite (-90.0, -40.0, true, 0, 1.0), 24.0, 6.0f, 5.0f,
                         "Bruit de fond " + moins + "90 dB" + sansRonflement + "6 dB, Sensitivity 5,0", false },
        CasProposition { "bruit -298,9 avec ronflement: des reglages", analyseFaite (-298.9, -20.0, true, 0, 0.5, 1, 3), 24.0, 6.0f, 5.0f,
                         "Bruit de fond " + moins + "299 dB, ronflement 50 Hz trouv\xc3\xa9 " + fleche
                             + " Reduction 6 dB, Sensitivity 5,0", false },
        CasProposition { "bruit -60, voix -20: regle du bruit", analyseFaite (-60.0, -20.0, true, 0, 1.2), 24.0, 6.0f, 5.5f,
                         "Bruit de fond " + moins + "60 dB" + sansRonflement + "6 dB, Sensitivity 5,5", false },
        CasProposition { "bruit -50, voix -20, variation 3", analyseFaite (-50.0, -20.0, true, 0, 3.0), 24.0, 14.0f, 8.0f,
                         "Bruit de fond " + moins + "50 dB" + sansRonflement + "14 dB, Sensitivity 8,0", false },
        CasProposition { "variation 4: sensibilite plafonnee a 8", analyseFaite (-50.0, -20.0, true, 0, 4.0), 24.0, 14.0f, 8.0f,
                         "Bruit de fond " + moins + "50 dB" + sansRonflement + "14 dB, Sensitivity 8,0", false },
        CasProposition { "variation 0,3: sensibilite 5", analyseFaite (-50.0, -20.0, true, 0, 0.3), 24.0, 14.0f, 5.0f,
                         "Bruit de fond " + moins + "50 dB" + sansRonflement + "14 dB, Sensitivity 5,0", false },
        CasProposition { "sans pause, estimation: 10 dB au plus", analyseFaite (-50.0, -20.0, false, 2, 1.5), 24.0, 10.0f, 4.5f,
                         "Pas de vrai silence : bruit estim\xc3\xa9 \xc3\xa0 " + moins + "50 dB" + sansRonflement
                             + "10 dB, Sensitivity 4,5", false },
        CasProposition { "sans pause, prior: pas de limite a 10", analyseFaite (-50.0, -20.0, false, 1, 1.5), 24.0, 14.0f, 4.5f,
                         "Bruit de fond " + moins + "50 dB" + sansRonflement + "14 dB, Sensitivity 4,5", false },
        CasProposition { "demi-decibel: 10,5 avec virgule, 60 Hz", analyseFaite (-53.3, -20.0, true, 0, 0.8, 2, 8), 24.0, 10.5f, 5.0f,
                         "Bruit de fond " + moins + "53 dB, ronflement 60 Hz trouv\xc3\xa9 " + fleche
                             + " Reduction 10,5 dB, Sensitivity 5,0", false },
        CasProposition { "moitie arrondie loin de zero: 11,5", analyseFaite (-52.75, -20.0, true, 0, 1.0), 24.0, 11.5f, 5.0f,
                         "Bruit de fond " + moins + "53 dB" + sansRonflement + "11,5 dB, Sensitivity 5,0", false },
        CasProposition { "maximum 3: plafond a 6", analyseFaite (-30.0, -10.0, true, 0, 1.0), 3.0, 6.0f, 5.0f,
                         "Bruit de fond " + moins + "30 dB" + sansRonflement + "6 dB, Sensitivity 5,0", false },
        CasProposition { "maximum 30: plafond a 24", analyseFaite (-30.0, 0.0, true, 0, 1.0), 30.0, 24.0f, 5.0f,
                         "Bruit de fond " + moins + "30 dB" + sansRonflement + "24 dB, Sensitivity 5,0", false },
        CasProposition { "maximum 12 du chef: plafond a 12", analyseFaite (-30.0, 0.0, true, 0, 1.0), 12.0, 12.0f, 5.0f,
                         "Bruit de fond " + moins + "30 dB" + sansRonflement + "12 dB, Sensitivity 5,0", false },
        CasProposition { "voix a 15 dB du bruit: 11", analyseFaite (-40.0, -25.0, true, 0, 1.0), 24.0, 11.0f, 5.0f,
                         "Bruit de fond " + moins + "40 dB" + sansRonflement + "11 dB, Sensitivity 5,0", false },
        CasProposition { "exemple -62,4 dB, ronflement 50 Hz", analyseFaite (-62.4, -20.0, true, 0, 1.2, 1, 4), 24.0, 6.0f, 5.5f,
                         "Bruit de fond " + moins + "62 dB, ronflement 50 Hz trouv\xc3\xa9 " + fleche
                             + " Reduction 6 dB, Sensitivity 5,5", false }),
    [] (const ::testing::TestParamInfo<CasProposition>& p) { return "cas" + std::to_string (p.index); });

TEST (TexteDb, arronditAuDecibelLoinDeZeroAvecLeVraiSigneMoins)
{
    // Halves round away from zero (-0.5 gives a minus 1, 2.5 gives 3), and -0.4 prints as 0 dB
    // with no minus sign.
    const std::vector<std::pair<double, std::string>> cas {
        { -62.4, moins + "62 dB" }, { -0.4, "0 dB" }, { -0.5, moins + "1 dB" }, { 3.6, "4 dB" },
        { 2.5, "3 dB" }, { 0.0, "0 dB" }, { -150.0, moins + "150 dB" }, { -299.4, moins + "299 dB" } };
    for (const auto& [niveau, texte] : cas)
        EXPECT_EQ (octets (texteDb (niveau)), texte) << niveau;
}

TEST (ListeDeReglages, dansLOrdreAvecHarmoniquesEnDernierSeulementSiRonflement)
{
    const std::vector<std::string> ids { "reduction", "sensibilite", "lissage", "ronflement", "adaptatif",
                                         "apprendre", "ecoute", "mix", "sortie" };
    // The list always holds the same nine ids in order; the hum code itself is the value of
    // ronflement, and harmoniques is appended tenth only when a hum was found.
    for (const int ronflement : { 0, 1, 2 })
    {
        const auto r = proposerAvecEssais (analyseFaite (-50.0, -20.0, true, 0, 1.0, ronflement, ronflement == 0 ? 0 : 7),
                                           nullptr, 24.0, sansPerte);
        SCOPED_TRACE (ronflement);
        ASSERT_EQ (r.reglages.size(), ronflement == 0 ? 9u : 10u);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ (r.reglages[i].first.toStdString(), ids[i]);
        // For noise -50, voice -20 and variation 1.0: reduction 14, sensitivity 5, then the fixed
        // values of the other settings.
        const std::vector<float> valeurs { 14.0f, 5.0f, 50.0f, static_cast<float> (ronflement), 1.0f, 0.0f, 0.0f, 100.0f, 0.0f };
        for (size_t i = 0; i < valeurs.size(); ++i)
            EXPECT_EQ (r.reglages[i].second, valeurs[i]) << ids[i];
        if (ronflement != 0)
        {
            EXPECT_EQ (r.reglages[9].first, "harmoniques");
            EXPECT_EQ (r.reglages[9].second, 7.0f);
        }
    }
}

TEST (ReglagesDEssai, sontCeuxQueLaListePropose)
{
    std::vector<Reglages> vus;
    // Records the full Reglages of every trial; with no loss reported, each proposal makes exactly
    // one trial.
    const auto essai = [&] (const Reglages& r) { vus.push_back (r); return 0.0; };

    proposerAvecEssais (analyseFaite (-50.0, -20.0, true, 0, 1.0), nullptr, 24.0, essai);
    proposerAvecEssais (analyseFaite (-50.0, -20.0, true, 0, 1.0, 2, 0), nullptr, 24.0, essai);
    ASSERT_EQ (vus.size(), 2u);
    Reglages attendu;
    attendu.reduction = 14.0f;
    attendu.sensibilite = 5.0f;
    attendu.lissage = 50.0f;
    attendu.ronflement = 0;
    attendu.harmoniques = 6; // no hum: the parameter's default, and not in the list
    attendu.adaptatif = true;
    attendu.apprendre = false;
    attendu.ecoute = false;
    attendu.mix = 100.0f;
    attendu.sortie = 0.0f;
    // Relies on Reglages' operator==, so the fields absent from the list (harmoniques here) are
    // checked too.
    EXPECT_TRUE (vus[0] == attendu);
    attendu.ronflement = 2;
    attendu.harmoniques = 1; // hum found with no harmonic counted still filters the fundamental
    EXPECT_TRUE (vus[1] == attendu);
}

// The back-off: while the voice loses more than 0.5 dB, first the sensitivity goes down by
// 1.5 (while above 2.5), then the reduction by 3 (never under 6); at most four retries.
struct CasRecul
{
    const char* nom;
    Analyse analyse;
    std::vector<double> changements;  // what the successive trials report; the last repeats
    std::vector<std::pair<float, float>> essais; // (reduction, sensitivity) of every trial, in order
};

void PrintTo (const CasRecul& c, std::ostream* os) { *os << c.nom; }

class Recul : public ::testing::TestWithParam<CasRecul> {};

TEST_P (Recul, resteDansSesLimites)
{
    const auto& c = GetParam();
    std::vector<std::pair<float, float>> vus;
    const auto essai = [&] (const Reglages& r)
    {
        // Once the list runs out, the last reported change repeats for every later trial.
        const auto i = std::min (vus.size(), c.changements.size() - 1);
        vus.emplace_back (r.reduction, r.sensibilite);
        return c.changements[i];
    };
    const auto r = proposerAvecEssais (c.analyse, nullptr, 24.0, essai);

    EXPECT_EQ (vus, c.essais);
    // At most five trials: the first one plus four retries.
    EXPECT_LE (vus.size(), 5u);
    for (const auto& [reduction, sensibilite] : vus)
    {
        EXPECT_GE (reduction, 6.0f);
        EXPECT_GE (sensibilite, 0.0f);
    }
    // The settings of the last trial stand, whatever it reported.
    EXPECT_EQ (r.reglages[0].second, vus.back().first);
    EXPECT_EQ (r.reglages[1].second, vus.back().second);
}

// A change of exactly -0.5 is accepted; only a larger loss backs off. In the case that stops at
// 2.5, sensitivity goes 5.5, 4.0, 2.5 and then the reduction goes 14, 11, 8. With the reduction
// already at 6, sensitivity goes 4.5, 3.0, 1.5 and stops below 2.5, so the last two trials repeat
// the same settings.
INSTANTIATE_TEST_SUITE_P (
    Essais, Recul,
    ::testing::Values (
        CasRecul { "perte de 0,5 dB tout juste: acceptee", analyseFaite (-50.0, -20.0, true, 0, 3.0), { -0.5 }, { { 14.0f, 8.0f } } },
        CasRecul { "un recul puis acceptee", analyseFaite (-50.0, -20.0, true, 0, 3.0), { -0.6, -0.4 },
                   { { 14.0f, 8.0f }, { 14.0f, 6.5f } } },
        CasRecul { "quatre reculs de sensibilite", analyseFaite (-50.0, -20.0, true, 0, 3.0), { -3.0 },
                   { { 14.0f, 8.0f }, { 14.0f, 6.5f }, { 14.0f, 5.0f }, { 14.0f, 3.5f }, { 14.0f, 2.0f } } },
        CasRecul { "2,5 ne baisse plus: la reduction baisse", analyseFaite (-50.0, -20.0, true, 0, 1.2), { -3.0 },
                   { { 14.0f, 5.5f }, { 14.0f, 4.0f }, { 14.0f, 2.5f }, { 11.0f, 2.5f }, { 8.0f, 2.5f } } },
        CasRecul { "la reduction ne passe pas sous 6", analyseFaite (-50.0, -20.0, false, 2, 1.5), { -3.0 },
                   { { 10.0f, 4.5f }, { 10.0f, 3.0f }, { 10.0f, 1.5f }, { 7.0f, 1.5f }, { 6.0f, 1.5f } } },
        CasRecul { "deja a 6: reste a 6", analyseFaite (-60.0, -20.0, false, 2, 1.5), { -3.0 },
                   { { 6.0f, 4.5f }, { 6.0f, 3.0f }, { 6.0f, 1.5f }, { 6.0f, 1.5f }, { 6.0f, 1.5f } } },
        CasRecul { "la quatrieme reprise est la derniere meme si elle suffit", analyseFaite (-50.0, -20.0, true, 0, 3.0),
                   { -1.0, -1.0, -1.0, -1.0, 0.0 },
                   { { 14.0f, 8.0f }, { 14.0f, 6.5f }, { 14.0f, 5.0f }, { 14.0f, 3.5f }, { 14.0f, 2.0f } } }),
    [] (const ::testing::TestParamInfo<CasRecul>& p) { return "cas" + std::to_string (p.index); });

// --- trial renders on real recordings ---------------------------------------------------

TEST (EssaiReglages, unEnregistrementTropCourtPourHuitTramesNeChangeRien)
{
    // 0.1 s at 48 kHz: 4800 samples, 3264 after the delay, two frames.
    juce::AudioBuffer<float> b (2, 4800);
    b.clear();
    signaux::ajouterVoix (b, 48000.0, -20.0, true, 41);
    Reglages fort;
    fort.reduction = 40.0f;
    // Too few frames to measure, so the trial reports no change even at 40 dB of reduction and
    // with an empty print.
    EXPECT_EQ (essayerReglages (b, 48000.0, fort, Profil {}), 0.0);

    // ...so the proposal on it takes its first settings, through the real trial render.
    const auto r = proposerReglages (analyseFaite (-50.0, -20.0, true, 0, 3.0), b, 48000.0, nullptr, 24.0);
    ASSERT_TRUE (r.erreur.isEmpty());
    EXPECT_EQ (r.reglages[0].second, 14.0f);
    EXPECT_EQ (r.reglages[1].second, 8.0f);
}

TEST (EssaiReglages, mesureLaPerteDeVoix)
{
    Reglages propose;
    propose.reduction = 6.0f;
    propose.sensibilite = 5.0f;

    // Noise 40 dB under the voice: removing it leaves the voice's level as it was.
    const auto& propre = enregistrement ("voix+blanc");
    // A 0.5 dB tolerance around no change at all.
    EXPECT_NEAR (essayerReglages (propre.audio, propre.fs, propose, propre.analyse.profil), 0.0, 0.5);

    // Noise 3 dB under the voice: the loudest moments lose the noise they carried, about
    // 1 dB at 6 dB of reduction and more at 24.
    const auto& bruyant = enregistrement ("voix+bruit fort");
    // Both trials must lose more than 0.5 dB, and 24 dB of reduction must lose at least 0.5 dB
    // more than 6 dB does.
    const double a6 = essayerReglages (bruyant.audio, bruyant.fs, propose, bruyant.analyse.profil);
    EXPECT_LT (a6, -0.5);
    propose.reduction = 24.0f;
    EXPECT_LT (essayerReglages (bruyant.audio, bruyant.fs, propose, bruyant.analyse.profil), a6 - 0.5);
}

TEST (Proposition, surUnVraiEnregistrementRedigeLeResume)
{
    const auto& e = enregistrement ("voix+blanc");
    Profil sortie;
    // A real trial render on the recording with pauses: it must succeed, write the summary and
    // copy the print out.
    const auto r = proposerReglages (e.analyse, e.audio, e.fs, &sortie, 24.0);
    ASSERT_TRUE (r.erreur.isEmpty()) << r.erreur;
    // Noise near -61 dB in the band, voice 40 dB above, steady noise: 6 dB at sensitivity 5.
    EXPECT_EQ (octets (r.resume), "Bruit de fond " + moins + "61 dB" + sansRonflement + "6 dB, Sensitivity 5,0");
    EXPECT_EQ (sortie.dsp, e.analyse.profil.dsp);
}

TEST (Proposition, unBruitQuiVarieRendPlusSensible)
{
    const auto& stable = enregistrement ("voix+blanc");
    const auto& alterne = enregistrement ("voix+alterne");
    // Both are proposed with real trial renders; the steady noise stays at sensitivity 5 and the
    // alternating one must rise above it.
    const auto rs = proposerReglages (stable.analyse, stable.audio, stable.fs, nullptr, 24.0);
    const auto ra = proposerReglages (alterne.analyse, alterne.audio, alterne.fs, nullptr, 24.0);
    ASSERT_TRUE (rs.erreur.isEmpty());
    ASSERT_TRUE (ra.erreur.isEmpty());
    EXPECT_EQ (rs.reglages[1].second, 5.0f);
    EXPECT_GT (ra.reglages[1].second, rs.reglages[1].second);
    // Half steps of 1.5 x (variation - 1) above 5.
    const double a = std::clamp ((alterne.analyse.variation - 1.0) * 1.5, 0.0, 3.0);
    // For example, a variation of 1.8 gives a = 1.2, and round(2 × 6.2) / 2 = 6.0.
    EXPECT_EQ (ra.reglages[1].second, static_cast<float> (std::round (2.0 * (a + 5.0)) / 2.0));
}

TEST (Proposition, quatreReprisesAuPlusSurUnVraiRendu)
{
    // Noise 3 dB under the voice: every trial takes noise out of the loudest moments, so the
    // voice check keeps failing; the proposal backs off four times and keeps the last settings.
    const auto& e = enregistrement ("voix+bruit fort");
    // Asserts that this recording has no pauses, so the proposal starts from the no-pause values
    // checked below.
    ASSERT_FALSE (e.analyse.silences);
    std::vector<double> changements;
    const auto r = proposerAvecEssais (e.analyse, nullptr, 24.0, [&] (const Reglages& reglages)
                                       {
                                           changements.push_back (essayerReglages (e.audio, e.fs, reglages, e.analyse.profil));
                                           return changements.back();
                                       });
    // Every trial lost more than 0.5 dB, so all five trials ran: the first plus four retries.
    ASSERT_EQ (changements.size(), 5u);
    for (const double c : changements)
        EXPECT_LT (c, -0.5);
    // No pauses: 6 dB (the voice is only a few dB above the noise) at sensitivity 4.5, then
    // 3.0, 1.5, and the reduction stays at its floor of 6.
    EXPECT_EQ (r.reglages[0].second, 6.0f);
    EXPECT_EQ (r.reglages[1].second, 1.5f);

    // The same through proposerReglages.
    const auto directe = proposerReglages (e.analyse, e.audio, e.fs, nullptr, 24.0);
    // proposerReglages uses the same real trial render, so it must reach the same settings and
    // summary.
    EXPECT_EQ (directe.reglages, r.reglages);
    EXPECT_EQ (directe.resume, r.resume);
}

TEST (Proposition, lesEnregistrementsSansMatiereFinissentEnErreur)
{
    const auto& zeros = enregistrement ("zeros");
    const auto r0 = proposerReglages (zeros.analyse, zeros.audio, zeros.fs, nullptr, 24.0);
    // Zeros give a noise of -150, which is reported as an already-clean error.
    EXPECT_EQ (octets (r0.erreur), "ta piste est d\xc3\xa9j\xc3\xa0 tr\xc3\xa8s propre (bruit de fond " + moins
                                       + "150 dB, pas de ronflement) : rien \xc3\xa0 enlever");

    const auto& numerique = enregistrement ("pauses numeriques");
    const auto r1 = proposerReglages (numerique.analyse, numerique.audio, numerique.fs, nullptr, 24.0);
    // Digital pauses give a noise of -300, at or below -299, which gives the not-enough-heard
    // error with no settings.
    EXPECT_EQ (octets (r1.erreur), "je n'ai pas assez entendu : lance la lecture d'un passage de ta piste");
    EXPECT_TRUE (r1.reglages.empty());
}

TEST (Proposition, analyserEtProposerEnchaineLesDeux)
{
    const auto& e = enregistrement ("voix+blanc+ronflement");
    Profil sortie;
    // Analyses and proposes in one call, so it must match proposerReglages run on the shared
    // analysis; the hum's five harmonics come last in the list.
    const auto r = analyserEtProposer (e.audio, e.fs, &sortie, nullptr, 24.0);
    ASSERT_TRUE (r.erreur.isEmpty());
    const auto attendu = proposerReglages (e.analyse, e.audio, e.fs, nullptr, 24.0);
    EXPECT_EQ (r.resume, attendu.resume);
    EXPECT_EQ (r.reglages, attendu.reglages);
    EXPECT_EQ (r.reglages.back().first, "harmoniques");
    EXPECT_EQ (r.reglages.back().second, 5.0f);
    EXPECT_EQ (sortie.dsp, e.analyse.profil.dsp);
}
} // namespace

namespace
{
// The AUTO button's analysis and the leader's measurement may run at the same time on two
// workers: they share nothing, so each gives what it gives alone.
TEST (Proposition, deuxAnalysesEnMemeTempsDonnentLeursResultatsSeules)
{
    // Both recordings are built here, before any thread starts, so the threads only read them.
    const auto& a = enregistrement ("voix+blanc+ronflement");
    const auto& b = enregistrement ("voix+alterne");
    // Results of each proposal run alone, with different ceilings (24 and 12), to compare against
    // the concurrent runs.
    const auto seuleA = analyserEtProposer (a.audio, a.fs, nullptr, nullptr, 24.0);
    const auto seuleB = analyserEtProposer (b.audio, b.fs, nullptr, nullptr, 12.0);

    Resultat ra, rb;
    Profil pa, pb;
    // Each thread writes only its own result and its own print, so the two share no output.
    std::thread fa ([&] { ra = analyserEtProposer (a.audio, a.fs, &pa, nullptr, 24.0); });
    std::thread fb ([&] { rb = analyserEtProposer (b.audio, b.fs, &pb, nullptr, 12.0); });
    fa.join();
    fb.join();

    EXPECT_EQ (ra.reglages, seuleA.reglages);
    EXPECT_EQ (ra.resume, seuleA.resume);
    EXPECT_EQ (rb.reglages, seuleB.reglages);
    EXPECT_EQ (rb.resume, seuleB.resume);
    // Each thread's output print equals the shared analysis's print for its recording.
    EXPECT_EQ (pa.dsp, a.analyse.profil.dsp);
    EXPECT_EQ (pb.dsp, b.analyse.profil.dsp);
}
} // namespace
