// The adaptive noise tracker, on white noise: when it becomes ready, how steady it is, how it
// follows a drop and how slowly it follows a rise, digital silence, and seeding.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace essais;

// The published adaptive estimate's level over the whole band after every hop (NaN until ready).
struct Trace
{
    std::vector<double> temps, niveau;

    double a (double t) const // the last reading at or before t
    {
        double v = std::nan ("");
        for (size_t i = 0; i < temps.size() && temps[i] <= t + 1e-9; ++i)
            v = niveau[i];
        return v;
    }
};

void suivre (Moteur& m, Signal& x, const Reglages& r, Trace& trace)
{
    Canaux c { std::move (x) };
    const auto saut = static_cast<size_t> (m.saut);
    Profil e;
    for (size_t i = 0; i + saut <= c[0].size(); i += saut)
    {
        traiter (m, c, i, saut, r, saut);
        trace.temps.push_back (static_cast<double> (i + saut) / m.frequence);
        trace.niveau.push_back (m.lireBruitAdaptatifPublie (e) ? e.niveau (0.0, m.frequence / 2.0) : std::nan (""));
    }
    x = std::move (c[0]);
}

// White noise whose level changes once: rms1 before `bascule` seconds, rms2 after.
Signal bruitEnMarche (const Moteur& m, double duree, double bascule, double rms1, double rms2)
{
    const size_t n = secondes (m, duree), b = secondes (m, bascule);
    Signal x = bruitBlanc (n, 1.0, 31);
    for (size_t i = 0; i < n; ++i)
        x[i] *= static_cast<float> (i < b ? rms1 : rms2);
    return x;
}

Reglages suiviSeul()
{
    Reglages r = reglagesNeutres();
    r.adaptatif = true;
    return r;
}

// Ready after 4 skipped frames, ceil(2 / (1 - alpha)) start-up frames, and the next publication
// (every fourth frame since construction).
class SuiviPret : public ::testing::TestWithParam<double>
{
};

TEST_P (SuiviPret, PretApresLeNombreDeTramesPrevu)
{
    Moteur m;
    m.preparer (GetParam(), 1);
    const double u = m.saut / m.frequence;
    const int demarrage = static_cast<int> (std::ceil (2.0 / (1.0 - std::exp (-u / 0.08))));
    const int premiereEstimation = 4 + demarrage;
    const int attendue = (premiereEstimation + 3) / 4 * 4;

    Canaux x { bruitBlanc (trames (m, attendue + 8), 0.01, 32) };
    int premiereNeuve = -1, premierePrete = -1;
    Profil p;
    for (int t = 1; t <= attendue + 8; ++t)
    {
        traiter (m, x, trames (m, t - 1), trames (m, 1), suiviSeul(), static_cast<size_t> (m.saut));
        if (premiereNeuve < 0 && m.lireBruitPublie (p))
            premiereNeuve = t;
        if (premierePrete < 0 && m.lireBruitAdaptatifPublie (p))
            premierePrete = t;
    }
    EXPECT_EQ (premiereNeuve, 4);
    EXPECT_EQ (premierePrete, attendue);
}

INSTANTIATE_TEST_SUITE_P (Frequences, SuiviPret, ::testing::Values (48000.0, 44100.0, 22050.0, 1001.0),
                          [] (const auto& i) { return "Hz" + std::to_string (static_cast<int> (i.param)); });

TEST (Suivi, LeSilenceNumeriqueNeDonneJamaisDEstimation)
{
    Moteur m;
    Signal x (secondes (m, 5.0), 0.0f);
    Trace trace;
    suivre (m, x, suiviSeul(), trace);
    Profil p;
    EXPECT_FALSE (m.lireBruitAdaptatifPublie (p));
    EXPECT_TRUE (m.lireBruitPublie (p)); // the spectra themselves are published
    EXPECT_EQ (m.niveauBruitDb.load(), -150.0f);
    EXPECT_EQ (m.reductionDb.load(), 0.0f);
}

TEST (Suivi, StableSurUnBruitConstant)
{
    Moteur m;
    Signal x = bruitEnMarche (m, 10.0, 10.0, 0.01, 0.01);
    Trace trace;
    suivre (m, x, suiviSeul(), trace);
    const double final = trace.a (10.0);
    ASSERT_TRUE (std::isfinite (final));
    EXPECT_NEAR (trace.a (6.0), final, 1.0);
    // Bias-corrected minima land near the noise's own level.
    EXPECT_NEAR (final, -40.0, 3.0);

    // Start-up: the first estimate is 30 dB below the bias-corrected smoothed power (whose minima,
    // later, lie a few dB lower), and climbs at most 20 dB/s.
    size_t i0 = 0;
    while (! std::isfinite (trace.niveau[i0]))
        ++i0;
    EXPECT_LE (trace.niveau[i0] - final, -25.0);
    EXPECT_GE (trace.niveau[i0] - final, -31.0);
    const double u = m.saut / m.frequence;
    for (size_t i = i0; i + 25 < trace.niveau.size(); ++i)
        ASSERT_LE (trace.niveau[i + 25] - trace.niveau[i], 20.0 * (25 + 4) * u) << "at " << trace.temps[i] << " s";
}

TEST (Suivi, SuitUneBaisseDe20DbEnMoinsDe300ms)
{
    Moteur m;
    Signal x = bruitEnMarche (m, 9.0, 7.0, 0.01, 0.001);
    Trace trace;
    suivre (m, x, suiviSeul(), trace);
    const double avant = trace.a (7.0), apres = trace.a (9.0);
    EXPECT_NEAR (avant - apres, 20.0, 1.0);
    // The smoothed power it takes its minima from falls with an 80 ms time constant: after 0.3 s
    // it is still 10 log10(1 + 99 exp(-0.3 / 0.08)) = 5.2 dB above the new floor. Allow 2 dB for
    // the minima, which settle lower as they gather more frames.
    EXPECT_GE (avant - trace.a (7.3), 20.0 - 5.2 - 2.0);
    EXPECT_LE (trace.a (8.0) - apres, 1.5);
}

TEST (Suivi, MonteAuPlusDe3DbParSecondeApresLaPhaseRapide)
{
    Moteur m;
    Signal x = bruitEnMarche (m, 20.0, 7.0, 0.001, 0.01);
    Trace trace;
    suivre (m, x, suiviSeul(), trace);
    const double u = m.saut / m.frequence;
    const size_t debut = secondes (m, 7.0) / static_cast<size_t> (m.saut);
    for (size_t i = debut; i + 25 < trace.niveau.size(); ++i)
        ASSERT_LE (trace.niveau[i + 25] - trace.niveau[i], 3.0 * (25 + 4) * u) << "at " << trace.temps[i] << " s";
    // ... but it does get there: the minima forget the quiet part within 5 s, then 20 dB take 6.7 s.
    EXPECT_NEAR (trace.a (20.0) - trace.a (7.0), 20.0, 1.5);
}

// Seeding with a coloured spectrum, then feeding a real noise of that spectrum: the estimate
// stays on the seed.
TEST (Suivi, UnAmorcageSurLeBonSpectreTient)
{
    Moteur m;
    const double fs = m.frequence;
    // y[n] = x[n] + 0.5 x[n-1]: |H|^2 = 1.25 + cos(w), 9.5 dB from bottom to top; -40 dBFS.
    const double rmsX = 0.01 / std::sqrt (1.25);
    const size_t n = secondes (m, 5.0);
    const Signal blanc = bruitBlanc (n + 1, rmsX, 33);
    Signal x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = blanc[i + 1] + 0.5f * blanc[i];

    Profil graine;
    graine.pasHz = fs / m.tailleFft;
    for (int k = 0; k < m.nombreRaies; ++k)
        graine.dsp.push_back (static_cast<float> (rmsX * rmsX * (1.25 + std::cos (pi * k / (m.nombreRaies - 1))) / fs));
    m.amorcerSuivi (graine);

    Trace trace;
    suivre (m, x, suiviSeul(), trace);
    const double cible = graine.niveau (0.0, fs / 2.0);
    EXPECT_NEAR (cible, -40.0, 0.05);
    EXPECT_NEAR (trace.a (4.0 * m.saut / fs), cible, 0.01); // ready at the first publication, on the seed
    for (size_t i = 3; i < trace.niveau.size(); ++i)
        ASSERT_NEAR (trace.niveau[i], cible, 0.5) << "at " << trace.temps[i] << " s";

    // Per bin too, not only as a level: the shape is kept.
    Profil e;
    ASSERT_TRUE (m.lireBruitAdaptatifPublie (e));
    int loin = 0;
    for (int k = 2; k < m.nombreRaies - 2; ++k)
        if (std::abs (enDb (e.dsp[static_cast<size_t> (k)] / graine.dsp[static_cast<size_t> (k)])) > 1.5)
            ++loin;
    EXPECT_LT (loin, m.nombreRaies / 20);
}
} // namespace

namespace
{
using namespace essais;

// A reset (the host's reset) skips four frames of tracking and keeps the estimate: no new start-up.
TEST (Suivi, UneRemiseAZeroGardeLEstimationEtSauteQuatreTrames)
{
    Moteur m;
    Reglages r = reglagesNeutres();
    r.adaptatif = true;
    Canaux x { bruitBlanc (secondes (m, 3.0), 0.01, 34) };
    traiter (m, x, 0, secondes (m, 2.0), r, 512);
    Profil avant;
    ASSERT_TRUE (m.lireBruitAdaptatifPublie (avant));

    m.reinitialiser();
    const auto lissee = m.puissanceLissee, estimation = m.bruitAdaptatif;
    const int sousFenetre = m.compteurSousFenetre;
    const size_t debut = secondes (m, 2.0);
    traiter (m, x, debut, trames (m, 4), r, static_cast<size_t> (m.saut));
    EXPECT_EQ (m.puissanceLissee, lissee);
    EXPECT_EQ (m.bruitAdaptatif, estimation);
    EXPECT_EQ (m.compteurSousFenetre, sousFenetre);
    traiter (m, x, debut + trames (m, 4), trames (m, 1), r, static_cast<size_t> (m.saut));
    EXPECT_NE (m.puissanceLissee, lissee);
    EXPECT_EQ (m.compteurSousFenetre, sousFenetre + 1);

    Profil apres;
    ASSERT_TRUE (m.lireBruitAdaptatifPublie (apres));
    EXPECT_NEAR (apres.niveau (0.0, 24000.0), avant.niveau (0.0, 24000.0), 0.5);
}
} // namespace
