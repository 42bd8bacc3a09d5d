// Learning a noise print: its spectrum and level for a known white noise, and the shortest
// learning that is kept.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
using namespace essais;

TEST (Apprentissage, BruitBlancAMoins40DbFsDonneSaDensite)
{
    Moteur m;
    const double fs = m.frequence;
    const size_t avant = secondes (m, 0.1), duree = secondes (m, 2.0), n = avant + duree + trames (m, 1);
    const double rms = 0.01; // -40 dBFS
    Canaux x { bruitBlanc (n, rms, 11), bruitBlanc (n, rms, 12) };
    const double s2 = 0.5 * (puissance (x[0].data() + avant, duree) + puissance (x[1].data() + avant, duree));

    Reglages r = reglagesNeutres();
    traiter (m, x, 0, avant, r, 256);
    r.apprendre = true;
    traiter (m, x, avant, duree, r, 256);
    EXPECT_TRUE (m.enApprentissage.load());
    EXPECT_NEAR (m.secondesApprentissage.load(), 2.0, 1e-5);
    Profil p;
    EXPECT_FALSE (m.lireProfilPublie (p)); // nothing until learning ends
    r.apprendre = false;
    traiter (m, x, avant + duree, trames (m, 1), r, 256);

    EXPECT_FALSE (m.enApprentissage.load());
    EXPECT_EQ (m.secondesApprentissage.load(), 0.0f);
    EXPECT_TRUE (m.aUnProfil.load());
    ASSERT_TRUE (m.lireProfilPublie (p));
    EXPECT_DOUBLE_EQ (p.pasHz, fs / m.tailleFft);
    EXPECT_NEAR (p.secondes, 2.0, 1e-5);
    ASSERT_EQ (p.dsp.size(), static_cast<size_t> (m.nombreRaies));

    const double attendu = s2 / fs; // white noise: s2 / fs in every bin
    double moyenne = 0.0;
    for (size_t k = 0; k < p.dsp.size(); ++k)
    {
        const double ecart = enDb (p.dsp[k] / attendu);
        EXPECT_LE (std::abs (ecart), 1.5) << "bin " << k;
        moyenne += p.dsp[k];
    }
    moyenne /= static_cast<double> (p.dsp.size());
    EXPECT_NEAR (enDb (moyenne / attendu), 0.0, 0.1);
    EXPECT_NEAR (p.niveau (0.0, fs / 2.0), -40.0, 0.1);
}

// The shortest learning kept is 0.25 s: 31 hops of 8 ms are dropped, 32 are kept. A dropped
// learning leaves the previous print in use.
struct CasDuree
{
    int trames;
    bool profilAvant;     // a 40-hop print exists before
    float secondesAttendues; // of the print in use afterwards, 0 for none
};

class DureeApprentissage : public ::testing::TestWithParam<CasDuree>
{
};

TEST_P (DureeApprentissage, GardeSeulementUnQuartDeSeconde)
{
    const auto cas = GetParam();
    Moteur m;
    Canaux x { bruitBlanc (trames (m, 200), 0.01, 13) };
    Reglages r = reglagesNeutres();
    size_t t = 0;
    auto avancer = [&] (int nb, bool apprendre) {
        r.apprendre = apprendre;
        traiter (m, x, t, trames (m, nb), r, static_cast<size_t> (m.saut));
        t += trames (m, nb);
    };

    avancer (10, false);
    if (cas.profilAvant)
    {
        avancer (40, true);
        avancer (2, false);
    }
    avancer (cas.trames, true);
    avancer (1, false);

    Profil p;
    if (cas.secondesAttendues == 0.0f)
    {
        EXPECT_FALSE (m.lireProfilPublie (p));
        EXPECT_FALSE (m.aUnProfil.load());
        EXPECT_FALSE (m.profilActif);
    }
    else
    {
        ASSERT_TRUE (m.lireProfilPublie (p));
        EXPECT_FLOAT_EQ (p.secondes, cas.secondesAttendues);
        EXPECT_TRUE (m.aUnProfil.load());
        EXPECT_TRUE (m.profilActif);
        EXPECT_NEAR (p.niveau (0.0, m.frequence / 2.0), -40.0, 0.5);
    }
    EXPECT_EQ (m.secondesApprentissage.load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Trames, DureeApprentissage,
                          ::testing::Values (CasDuree { 31, false, 0.0f }, CasDuree { 32, false, 0.256f },
                                             CasDuree { 31, true, 0.32f }, CasDuree { 32, true, 0.256f }));

// A print learned while adaptive tracking is on also seeds the tracker: its estimate jumps to
// the print instead of climbing from 30 dB below at 20 dB/s.
TEST (Apprentissage, AvecLeSuiviLeProfilAmorceLEstimation)
{
    Moteur m;
    Canaux x { bruitBlanc (trames (m, 60), 0.01, 14) };
    Reglages r; // adaptive on
    r.apprendre = true;
    traiter (m, x, 0, trames (m, 40), r, 512);
    Profil e;
    r.apprendre = false;
    traiter (m, x, trames (m, 40), trames (m, 20), r, 512);
    Profil p;
    ASSERT_TRUE (m.lireProfilPublie (p));
    ASSERT_TRUE (m.lireBruitAdaptatifPublie (e));
    EXPECT_NEAR (e.niveau (0.0, 24000.0), p.niveau (0.0, 24000.0), 0.5);
}
} // namespace
