/*
 * Checks what analyserTampon reports on the shared six-second recordings and on short or
 * degenerate buffers, when a prior profile is taken or refused, and the pieces beneath it: the
 * engine render's alignment and length, the frame size per rate, frame statistics and quantile.
 * Table cases fetch recordings by name through enregistrement, so each recording is analysed once
 * and read by several cases, and some cases compare one recording's analysis against another's.
 * Expected noise levels are derived from the generator levels in Signaux, converted to the band
 * share the analysis measures.
 */
#include "Analyse.h"
#include "Enregistrements.h"
#include "Moteur.h"
#include "RenduMoteur.h"
#include "Signaux.h"
#include "StatsTrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velmora::autoreglage;

namespace
{
// Level of a print between 20 Hz and 20 kHz for white noise of this RMS level: the share of
// the band in the spectrum up to Nyquist.
double niveauProfilBlanc (double niveauDb, double fs)
{
    // The density is spread over 0 .. fs/2, so the band keeps 19980 / 24000 ≈ 0.83 of it at 48 kHz
    // (-0.80 dB) and 19980 / 22050 ≈ 0.91 at 44.1 kHz (-0.43 dB).
    return niveauDb + 10.0 * std::log10 ((20000.0 - 20.0) / (fs / 2.0));
}

// Builds a flat 1025-bin print on the 2048-point grid and scales it by the power ratio between the
// wanted level and the level of the all-ones print, so its 20 Hz .. 20 kHz level lands on
// niveauVise.
Profil profilBlanc (double niveauVise, double fs)
{
    Profil p;
    p.pasHz = fs / 2048.0;
    p.dsp.assign (1025, 1.0f);
    const double echelle = std::pow (10.0, (niveauVise - p.niveau (20.0, 20000.0)) / 10.0);
    for (auto& v : p.dsp)
        v = static_cast<float> (v * echelle);
    return p;
}

// One table case: a label for traces, the name of a shared recording, and the checks to run on
// that recording.
struct CasAnalyse
{
    const char* nom;
    const char* enregistrement;
    std::function<void (const Enregistrement&)> verifier;
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo (const CasAnalyse& c, std::ostream* os) { *os << c.nom; }

class TableAnalyse : public ::testing::TestWithParam<CasAnalyse> {};

// Fetches the shared recording (built on first request) and runs the case's checks; SCOPED_TRACE
// attaches the label to every failure.
TEST_P (TableAnalyse, mesureCeQuUnUtilisateurEntendrait)
{
    const auto& cas = GetParam();
    const auto& e = enregistrement (cas.enregistrement);
    SCOPED_TRACE (cas.nom);
    cas.verifier (e);
}

// Used at both 48 and 44.1 kHz: the expected noise is taken from the bin share of a 2048-point
// frame, which the StatsTrames test shows is the frame size at both rates.
const auto voixEtBruitBlanc = [] (const Enregistrement& e)
{
    const auto& a = e.analyse;
    EXPECT_NEAR (a.bruit, signaux::niveauBandeBruitBlanc (-60.0, e.fs, 2048), 1.0);
    EXPECT_NEAR (a.voix, -20.0, 1.5);
    EXPECT_TRUE (a.silences);
    EXPECT_EQ (a.sourceBruit, 0);
    // Steady white noise gives a variation that is positive but below 1 dB.
    EXPECT_LT (a.variation, 1.0);
    EXPECT_GT (a.variation, 0.0);
    EXPECT_EQ (a.ronflement, 0);
    EXPECT_EQ (a.harmoniques, 0);
    // The print from the pauses: the noise's spectral density, on the analysis grid.
    ASSERT_TRUE (a.profil.estValide());
    EXPECT_DOUBLE_EQ (a.profil.pasHz, e.fs / 2048.0);
    EXPECT_EQ (a.profil.dsp.size(), 1025u);
    EXPECT_EQ (a.profil.secondes, 0.0f);
    // The print's level is held to the continuous band share, not to the bin share used for
    // a.bruit.
    EXPECT_NEAR (a.profil.niveau (20.0, 20000.0), niveauProfilBlanc (-60.0, e.fs), 1.0);
};

// Test names are generated as cas0, cas1 and so on, because gtest accepts only letters, digits and
// underscores and the labels hold spaces and commas.
INSTANTIATE_TEST_SUITE_P (
    Enregistrements6s, TableAnalyse,
    ::testing::Values (
        CasAnalyse { "bruit blanc -60 et voix -20 a 48 kHz", "voix+blanc", voixEtBruitBlanc },
        CasAnalyse { "bruit blanc -60 et voix -20 a 44,1 kHz", "voix+blanc 44k", voixEtBruitBlanc },
        CasAnalyse { "meme chose avec ronflement 50 Hz, harmoniques 1 a 5", "voix+blanc+ronflement",
                     [] (const Enregistrement& e)
                     {
                         const auto& a = e.analyse;
                         // The 50 Hz hum with harmonics 1 to 5 is reported as ronflement 1 and
                         // five harmonics.
                         EXPECT_EQ (a.ronflement, 1);
                         EXPECT_EQ (a.harmoniques, 5);
                         // The hum is filtered out before the noise floor is measured.
                         EXPECT_NEAR (a.bruit, enregistrement ("voix+blanc").analyse.bruit, 1.5);
                         EXPECT_NEAR (a.voix, -20.0, 1.5);
                         EXPECT_TRUE (a.silences);
                         EXPECT_EQ (a.sourceBruit, 0);
                     } },
        CasAnalyse { "bruit alternant de 3 dB d'une pause a l'autre", "voix+alterne",
                     [] (const Enregistrement& e)
                     {
                         const auto& a = e.analyse;
                         EXPECT_TRUE (a.silences);
                         EXPECT_EQ (a.sourceBruit, 0);
                         // Two levels 3 dB apart spread by about 1.5 dB on top of the
                         // noise's own fluctuation.
                         const double stable = enregistrement ("voix+blanc").analyse.variation;
                         // The alternating noise must vary at least 0.7 dB more than the steady
                         // one: if the steady one reads 0.5, this one must exceed 1.2, and it must
                         // stay below 2.5.
                         EXPECT_GT (a.variation, stable + 0.7);
                         EXPECT_LT (a.variation, 2.5);
                     } },
        CasAnalyse { "voix continue sans pause", "voix continue",
                     [] (const Enregistrement& e)
                     {
                         const auto& a = e.analyse;
                         EXPECT_FALSE (a.silences);
                         // Without pauses the source is 2 and the variation is exactly 1.5, the
                         // same fixed value the all-zero recording reports.
                         EXPECT_EQ (a.sourceBruit, 2);
                         EXPECT_EQ (a.variation, 1.5);
                         ASSERT_TRUE (a.profil.estValide());
                         // For this source the noise level is exactly the print's band level.
                         EXPECT_DOUBLE_EQ (a.bruit, a.profil.niveau (20.0, 20000.0));
                         // The percentile estimate finds the noise under the voice; its
                         // sliding minimum reads a little low (about 1.5 dB on white noise).
                         EXPECT_NEAR (a.bruit, niveauProfilBlanc (-60.0, e.fs), 2.0);
                         EXPECT_NEAR (a.voix, -20.0, 1.5);
                     } },
        CasAnalyse { "que des zeros", "zeros",
                     [] (const Enregistrement& e)
                     {
                         const auto& a = e.analyse;
                         // All zeros gives a noise floor of -150 and a voice of -300, yet still a
                         // valid print with every bin zero.
                         EXPECT_EQ (a.bruit, -150.0);
                         EXPECT_EQ (a.voix, -300.0);
                         EXPECT_FALSE (a.silences);
                         EXPECT_EQ (a.sourceBruit, 2);
                         EXPECT_EQ (a.variation, 1.5);
                         EXPECT_EQ (a.ronflement, 0);
                         ASSERT_TRUE (a.profil.estValide());
                         for (const float v : a.profil.dsp)
                             ASSERT_EQ (v, 0.0f);
                     } },
        CasAnalyse { "pauses de silence numerique", "pauses numeriques",
                     [] (const Enregistrement& e)
                     {
                         const auto& a = e.analyse;
                         // Digital silence in the pauses gives a noise of -300 while the voice is
                         // still measured near -20.
                         EXPECT_EQ (a.bruit, -300.0);
                         EXPECT_TRUE (a.silences);
                         EXPECT_EQ (a.sourceBruit, 0);
                         EXPECT_NEAR (a.voix, -20.0, 1.5);
                     } }),
    [] (const ::testing::TestParamInfo<CasAnalyse>& p) { return "cas" + std::to_string (p.index); });

// A prior is taken with pauses only when more than 6 dB quieter than the pauses, and without
// pauses only when quieter than the analysis' own estimate.
struct CasPrior
{
    const char* enregistrement;
    double ecartDb;   // prior level relative to the level the analysis finds without prior
    // Whether the analysis should adopt the prior instead of its own measurement.
    bool pris;
};

class TablePrior : public ::testing::TestWithParam<CasPrior> {};

TEST_P (TablePrior, estPrisSeulementAuDelaDeLaMarge)
{
    const auto& cas = GetParam();
    const auto& e = enregistrement (cas.enregistrement);
    // The prior is placed relative to the result without prior, so the cases sit 0.05 dB either
    // side of each margin: -6.05 and -5.95 with pauses, -0.05 and +0.05 without.
    const Profil prior = profilBlanc (e.analyse.bruit + cas.ecartDb, e.fs);
    const auto a = analyserTampon (e.audio, e.fs, &prior);

    // Pause detection and variation are the same whether or not a prior is given.
    EXPECT_EQ (a.silences, e.analyse.silences);
    EXPECT_EQ (a.variation, e.analyse.variation);
    if (cas.pris)
    {
        EXPECT_EQ (a.sourceBruit, 1);
        // A taken prior sets the noise to its own band level, within float rounding of the scaled
        // bins, and its bins and step are copied unchanged.
        EXPECT_NEAR (a.bruit, e.analyse.bruit + cas.ecartDb, 1e-4);
        EXPECT_EQ (a.profil.dsp, prior.dsp);
        EXPECT_EQ (a.profil.pasHz, prior.pasHz);
    }
    else
    {
        // A refused prior leaves the result identical to the analysis without prior.
        EXPECT_EQ (a.sourceBruit, e.analyse.sourceBruit);
        EXPECT_EQ (a.bruit, e.analyse.bruit);
        EXPECT_EQ (a.profil.dsp, e.analyse.profil.dsp);
    }
}

INSTANTIATE_TEST_SUITE_P (Marges, TablePrior,
                          ::testing::Values (CasPrior { "voix+blanc", -6.05, true },
                                             CasPrior { "voix+blanc", -5.95, false },
                                             CasPrior { "voix continue", -0.05, true },
                                             CasPrior { "voix continue", +0.05, false }));

// A one-bin print is not valid, so the analysis falls back to its own estimate: source 2 and the
// same noise as without prior.
TEST (Analyse, unPriorInvalideEstIgnore)
{
    const auto& e = enregistrement ("voix continue");
    Profil invalide;
    invalide.pasHz = 23.4375;
    invalide.dsp = { 1e-12f }; // one value only
    const auto a = analyserTampon (e.audio, e.fs, &invalide);
    EXPECT_EQ (a.sourceBruit, 2);
    EXPECT_EQ (a.bruit, e.analyse.bruit);
}

// 24000 samples is half a second at 48 kHz, the shortest buffer that is measured; one sample fewer
// gives the -150 floor for both levels and no print.
TEST (Analyse, uneDemiSecondeSuffitMaisPasUnEchantillonDeMoins)
{
    const double fs = 48000.0;
    for (const int n : { 24000, 23999 })
    {
        juce::AudioBuffer<float> b (1, n);
        b.clear();
        signaux::ajouterVoix (b, fs, -20.0, true, 3);
        signaux::ajouterBruitBlanc (b, -60.0, 4);
        const auto a = analyserTampon (b, fs, nullptr);
        SCOPED_TRACE (n);
        if (n == 24000)
        {
            EXPECT_NEAR (a.voix, -20.0, 1.5);
            EXPECT_TRUE (a.profil.estValide());
        }
        else
        {
            EXPECT_EQ (a.bruit, -150.0);
            EXPECT_EQ (a.voix, -150.0);
            EXPECT_FALSE (a.silences);
            EXPECT_FALSE (a.profil.estValide());
        }
    }
}

TEST (Analyse, moinsDeHuitTramesNeMesureNiBruitNiVoix)
{
    // Half a second at 4 kHz: 2000 samples, 1872 after the engine's delay, six 512-point frames.
    const double fs = 4000.0;
    juce::AudioBuffer<float> b (1, 2000);
    b.clear();
    signaux::ajouterVoix (b, fs, -20.0, true, 3);
    signaux::ajouterBruitBlanc (b, -60.0, 4);
    const auto a = analyserTampon (b, fs, nullptr);
    // Assuming a hop of half a frame, as the StatsTrames test shows, (1872 - 512) / 256 + 1 = 6
    // frames, under eight, so both levels stay at -150.
    EXPECT_EQ (a.bruit, -150.0);
    EXPECT_EQ (a.voix, -150.0);
    EXPECT_FALSE (a.silences);
    EXPECT_FALSE (a.profil.estValide());
}

TEST (Analyse, unEnregistrementVideOuUnTauxNulNeMesureRien)
{
    juce::AudioBuffer<float> vide (2, 0);
    juce::AudioBuffer<float> bruit (2, 48000);
    bruit.clear();
    signaux::ajouterBruitBlanc (bruit, -40.0, 6);
    // An empty buffer, a zero rate and a negative rate are each run through the analysis and must
    // all give the floors, no hum and no print.
    for (const auto& [b, fs] : { std::pair<const juce::AudioBuffer<float>*, double> { &vide, 48000.0 },
                                 { &bruit, 0.0 }, { &bruit, -48000.0 } })
    {
        const auto a = analyserTampon (*b, fs, nullptr);
        EXPECT_EQ (a.bruit, -150.0);
        EXPECT_EQ (a.voix, -150.0);
        EXPECT_EQ (a.ronflement, 0);
        EXPECT_FALSE (a.profil.estValide());
    }
}

TEST (Analyse, desEchantillonsNonFinisNeFaussentPasLaMesure)
{
    const auto& e = enregistrement ("voix+blanc");
    // A copy, so the shared recording stays untouched; a NaN goes into one channel and an infinity
    // into the other, far apart in time.
    juce::AudioBuffer<float> b (e.audio);
    b.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 200000, std::numeric_limits<float>::infinity());
    const auto a = analyserTampon (b, e.fs, nullptr);
    EXPECT_TRUE (std::isfinite (a.bruit));
    EXPECT_TRUE (std::isfinite (a.voix));
    EXPECT_TRUE (std::isfinite (a.variation));
    // The bad samples must not spread through the sums: both levels stay within 1 dB of the clean
    // analysis.
    EXPECT_NEAR (a.bruit, e.analyse.bruit, 1.0);
    EXPECT_NEAR (a.voix, e.analyse.voix, 1.0);
}

// The rendered copy lines up with the input: a click comes out where it went in.
TEST (RenduMoteur, leRenduEstAligneSurLEntreeEtPlusCourtDeLaLatence)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const int n = static_cast<int> (fs);
        // The click sits at n/2 + 123, well inside the n - longueurTrame samples the render keeps.
        const int clic = n / 2 + 123;
        juce::AudioBuffer<float> b (1, n);
        b.clear();
        b.setSample (0, clic, 0.5f);

        Moteur moteur;
        moteur.preparer (fs, 2);
        Reglages sec; // the dry path only
        // With mix at 0 only the dry path is heard, so the output peak must equal the input click.
        sec.mix = 0.0f;
        const auto rendu = rendreParMoteur (moteur, b, sec, 2);

        SCOPED_TRACE (fs);
        ASSERT_EQ (rendu.getNumChannels(), 2);
        // The render drops the engine's latency: it is longueurTrame samples shorter than the
        // input.
        ASSERT_EQ (rendu.getNumSamples(), n - moteur.longueurTrame);
        for (int c = 0; c < 2; ++c) // a mono input feeds both channels
        {
            const float* y = rendu.getReadPointer (c);
            // Index of the largest absolute sample; equal to clic means the render has no shift.
            const auto pic = std::max_element (y, y + rendu.getNumSamples(),
                                               [] (float a, float x) { return std::abs (a) < std::abs (x); }) - y;
            EXPECT_EQ (pic, clic);
            EXPECT_NEAR (y[pic], 0.5f, 1e-3f);
        }
    }
}

TEST (RenduMoteur, unEnregistrementPlusCourtQueLaLatenceDonneUnRenduVide)
{
    Moteur moteur;
    moteur.preparer (48000.0, 1);
    // One sample shorter than the latency must give a render of zero length, not a negative size.
    juce::AudioBuffer<float> b (1, moteur.longueurTrame - 1);
    b.clear();
    const auto rendu = rendreParMoteur (moteur, b, Reglages {}, 1);
    EXPECT_EQ (rendu.getNumSamples(), 0);
}
} // namespace

namespace
{
// Frames of 43 to 46 ms whatever the rate.
TEST (StatsTrames, laTailleDesTramesSuitLaFrequence)
{
    // Rates outside the table clamp to its ends: 8 kHz still gets 512 points and 384 kHz gets
    // 8192.
    const std::vector<std::pair<double, int>> cas { { 16000.0, 512 },   { 22050.0, 1024 }, { 32000.0, 1024 },
                                                    { 44100.0, 2048 },  { 48000.0, 2048 }, { 88200.0, 4096 },
                                                    { 96000.0, 4096 },  { 176400.0, 8192 }, { 192000.0, 8192 },
                                                    { 8000.0, 512 },    { 384000.0, 8192 } };
    for (const auto& [fs, n] : cas)
        EXPECT_EQ (1 << ordreFftAnalyse (fs), n) << fs;
}

TEST (StatsTrames, unSinusMesureSonNiveauEtLeBruitBlancSaPartDeBande)
{
    const double fs = 48000.0;
    juce::AudioBuffer<float> sinus (1, 48000);
    for (int i = 0; i < 48000; ++i)
        sinus.setSample (0, i, static_cast<float> (0.1 * std::sin (2.0 * 3.14159265358979323846 * 1000.0 * i / fs)));
    // Order 11 gives 2048-point frames with a hop of 1024: (48000 - 2048) / 1024 + 1 = 45 frames,
    // each at the sine's RMS of 0.1/√2, about -23.01 dB.
    const auto s = calculerStatsTrames (sinus, 48000, fs, 11);
    ASSERT_EQ (s.energies.size(), static_cast<size_t> ((48000 - 2048) / 1024 + 1));
    for (const double e : s.energies)
        ASSERT_NEAR (niveauDb (e), 20.0 * std::log10 (0.1 / std::sqrt (2.0)), 0.05);

    juce::AudioBuffer<float> blanc (2, 96000);
    blanc.clear();
    signaux::ajouterBruitBlanc (blanc, -30.0, 9);
    const auto b = calculerStatsTrames (blanc, 96000, fs, 11);
    double somme = 0.0;
    for (const double e : b.energies)
        somme += e;
    // The frame energies averaged over both channels match the bin share of a 2048-point frame:
    // about -30.79 dB at 48 kHz.
    EXPECT_NEAR (niveauDb (somme / b.energies.size()), signaux::niveauBandeBruitBlanc (-30.0, fs, 2048), 0.1);
}

TEST (Quantile, prendLeRangArrondiSansToucherAuxValeurs)
{
    // An empty input gives 0; otherwise the result is the element at rank lround(q·(n - 1)) in
    // sorted order, and the argument keeps its original order.
    EXPECT_EQ (quantile ({}, 0.5), 0.0);
    const std::vector<double> v { 5.0, 1.0, 4.0, 2.0, 3.0 };
    EXPECT_EQ (quantile (v, 0.0), 1.0);
    EXPECT_EQ (quantile (v, 0.5), 3.0);
    EXPECT_EQ (quantile (v, 0.6), 3.0);  // rank lround(2.4) = 2
    EXPECT_EQ (quantile (v, 0.625), 4.0); // rank lround(2.5) = 3, halves away from zero
    EXPECT_EQ (quantile (v, 1.0), 5.0);
    EXPECT_EQ (v, (std::vector<double> { 5.0, 1.0, 4.0, 2.0, 3.0 }));
}
} // namespace
