// Denoising steady white noise with a learned print: the depth the user asked for, the meter that
// reports it, and a tone above the noise left alone.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace essais;

struct Mesure
{
    double entreeDb, sortieDb;     // noise only, delay-aligned
    double compteurDb;             // mean of reductionDb over the same hops
    double tonEntree, tonSortie;   // 1 kHz amplitude, noise + tone
    bool identique;                // output == input delayed by L, bit for bit
};

// Learns 2 s of white noise at -40 dBFS (adaptive off), then denoises 3 s of the same noise and
// 2 s of that noise plus a 1 kHz tone 30 dB above it.
Mesure mesurer (float reduction)
{
    Moteur m;
    const double fs = m.frequence;
    const auto L = static_cast<size_t> (m.longueurTrame);
    const size_t avant = secondes (m, 0.1), apprentissage = secondes (m, 2.0);
    const size_t debutBruit = avant + apprentissage, dureeBruit = secondes (m, 3.0);
    const size_t debutTon = debutBruit + dureeBruit, dureeTon = secondes (m, 2.0);
    const size_t n = debutTon + dureeTon + L;

    const double rms = 0.01;
    const double amplitudeTon = std::sqrt (2.0 * rms * rms * 1000.0); // +30 dB over the noise
    Signal entree = bruitBlanc (n, rms, 21);
    const auto ton = sinus (n, 1000.0, fs, amplitudeTon);
    for (size_t i = debutTon; i < n; ++i)
        entree[i] += ton[i];
    Canaux x { entree };

    Reglages r = reglagesNeutres();
    r.reduction = reduction;
    traiter (m, x, 0, avant, r, 256);
    r.apprendre = true;
    traiter (m, x, avant, apprentissage, r, 256);
    r.apprendre = false;

    // Noise only: one second to settle, then about two measured, reading the meter every hop.
    // The measure stops 2 L before the tone: frames that reach the tone spread a little of it
    // (a gain that varies with frequency smears in time), and it is 30 dB above the noise.
    const size_t debutMesure = debutBruit + secondes (m, 1.0), finMesure = debutTon - trames (m, 8);
    const size_t dureeMesure = finMesure - debutMesure;
    traiter (m, x, debutBruit, debutMesure - debutBruit, r, 256);
    double compteur = 0.0;
    int lectures = 0;
    for (size_t i = debutMesure; i < debutTon; i += static_cast<size_t> (m.saut))
    {
        if (i >= finMesure)
        {
            traiter (m, x, i, static_cast<size_t> (m.saut), r, static_cast<size_t> (m.saut));
            continue;
        }
        traiter (m, x, i, static_cast<size_t> (m.saut), r, static_cast<size_t> (m.saut));
        compteur += m.reductionDb.load();
        ++lectures;
    }
    traiter (m, x, debutTon, n - debutTon, r, 256);

    Mesure res {};
    res.entreeDb = enDb (puissance (entree.data() + debutMesure, dureeMesure));
    res.sortieDb = enDb (puissance (x[0].data() + debutMesure + L, dureeMesure));
    res.compteurDb = compteur / lectures;
    const size_t debutTonMesure = debutTon + secondes (m, 1.0), dureeTonMesure = 48000; // 1000 cycles
    res.tonEntree = amplitudeA (entree.data() + debutTonMesure, dureeTonMesure, 1000.0, fs);
    res.tonSortie = amplitudeA (x[0].data() + debutTonMesure + L, dureeTonMesure, 1000.0, fs);
    Signal attendu (n, 0.0f);
    std::copy (entree.begin(), entree.end() - static_cast<long> (L), attendu.begin() + static_cast<long> (L));
    res.identique = memesBits (x[0], attendu);
    return res;
}

class Reduction : public ::testing::TestWithParam<float>
{
};

TEST_P (Reduction, LeBruitBaisseDeRDbEtLeTonReste)
{
    const double R = GetParam();
    const auto mes = mesurer (GetParam());
    const double baisse = mes.entreeDb - mes.sortieDb;
    // R dB down, the gain floor; a few bins where the noise peaks above its print keep a little more.
    EXPECT_LE (baisse, R + 0.25);
    EXPECT_GE (baisse, R - 1.0);
    EXPECT_NEAR (mes.compteurDb, -baisse, 0.5);
    EXPECT_NEAR (20.0 * std::log10 (mes.tonSortie / mes.tonEntree), 0.0, 0.5);
    EXPECT_FALSE (mes.identique);
}

INSTANTIATE_TEST_SUITE_P (Profondeurs, Reduction, ::testing::Values (6.0f, 12.0f, 24.0f),
                          [] (const auto& i) { return "R" + std::to_string (static_cast<int> (i.param)); });

TEST (Reduction, ZeroNeChangeRien)
{
    const auto mes = mesurer (0.0f);
    EXPECT_TRUE (mes.identique);
    EXPECT_EQ (mes.compteurDb, 0.0);
}
} // namespace

namespace
{
using namespace essais;

// Learns 1 s of white noise at -40 dBFS (adaptive off), then plays `suite` through the engine at
// 24 dB of reduction with the given sensitivity and smoothing. Returns the output, delay-aligned
// with the input (sample i of the result answers sample i of the input).
Signal debruiter (const Signal& suite, float sensibilite, float lissage)
{
    Moteur m;
    const auto L = static_cast<size_t> (m.longueurTrame);
    const size_t apprentissage = secondes (m, 1.0);
    Signal entree = bruitBlanc (apprentissage, 0.01, 91);
    entree.insert (entree.end(), suite.begin(), suite.end());
    entree.resize (entree.size() + L, 0.0f);
    Canaux x { entree };
    Reglages r = reglagesNeutres();
    r.reduction = 24.0f;
    r.sensibilite = sensibilite;
    r.lissage = lissage;
    r.apprendre = true;
    traiter (m, x, 0, apprentissage, r, 256);
    r.apprendre = false;
    traiter (m, x, apprentissage, x[0].size() - apprentissage, r, 256);
    return Signal (x[0].begin() + static_cast<long> (apprentissage + L), x[0].end());
}

double baisseDb (const Signal& entree, const Signal& sortie, double debut, double duree)
{
    const auto d = static_cast<size_t> (debut * 48000.0), n = static_cast<size_t> (duree * 48000.0);
    return enDb (puissance (entree.data() + d, n)) - enDb (puissance (sortie.data() + d, n));
}

// Sensitivity scales the noise the gains compare against: at 0 (noise x 10^-0.9) steady noise
// reads as signal and is mostly kept; at 5 and 10 it goes down to the floor.
TEST (Sensibilite, ABasseSensibiliteLeBruitResteEnPartie)
{
    const Signal bruit = bruitBlanc (2 * 48000, 0.01, 92);
    const double bas = baisseDb (bruit, debruiter (bruit, 0.0f, 50.0f), 1.0, 1.0);
    const double moyen = baisseDb (bruit, debruiter (bruit, 5.0f, 50.0f), 1.0, 1.0);
    const double haut = baisseDb (bruit, debruiter (bruit, 10.0f, 50.0f), 1.0, 1.0);
    EXPECT_NEAR (moyen, 24.0, 1.0);
    EXPECT_NEAR (haut, 24.0, 0.5);
    EXPECT_LT (bas, moyen - 6.0);
}

// After a loud burst the gains fall back at most 300 dB/s at smoothing 0 and 60 dB/s at 100, and
// do reach the floor.
struct CasRetombee
{
    float lissage;
    double dbParSeconde;
};

class Retombee : public ::testing::TestWithParam<CasRetombee>
{
};

TEST_P (Retombee, LesGainsRetombentALaVitesseDuLissage)
{
    const auto cas = GetParam();
    const size_t finSalve = 24000, n = 2 * 48000;
    Signal suite = bruitBlanc (n, 0.01, 93);
    for (size_t i = 0; i < finSalve; ++i)
        suite[i] *= 30.0f; // +29.5 dB
    const Signal sortie = debruiter (suite, 5.0f, cas.lissage);

    const double fenetre = 0.01, debut = static_cast<double> (finSalve) / 48000.0;
    for (double t = 0.0; t < 0.5; t += fenetre)
    {
        // Never faster than the limit (counted from the end of the burst, which is generous).
        EXPECT_LE (baisseDb (suite, sortie, debut + t, fenetre), cas.dbParSeconde * (t + fenetre) + 1.5)
            << "at " << t << " s";
    }
    const double atteint = 24.0 / cas.dbParSeconde + 0.1; // the fall, plus a frame length and margin
    EXPECT_NEAR (baisseDb (suite, sortie, debut + atteint, 0.2), 24.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Lissages, Retombee,
                          ::testing::Values (CasRetombee { 0.0f, 300.0 }, CasRetombee { 100.0f, 60.0 }),
                          [] (const auto& i) { return "lissage" + std::to_string (static_cast<int> (i.param.lissage)); });
} // namespace
