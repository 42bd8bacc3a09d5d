#include "DetectionRonflement.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora::autoreglage;

namespace
{
// A median spectrum on a 1 Hz grid with a flat background of power 1, and lines put in by hand.
MesureRonflement spectreMain (double sommeFenetre = 2048.0)
{
    MesureRonflement m;
    m.tailleFft = 8192;
    m.pasHz = 1.0; // as at 8192 Hz
    m.mediane.assign (4097, 1.0);
    m.sommeFenetre = sommeFenetre;
    return m;
}

// Background 1, so the emergence of a line of power p is 10 log10(p) dB.
double puissancePourEmergence (double db) { return std::pow (10.0, db / 10.0); }

// The window sum that puts a line of power p at this level in dB full scale.
double sommePourNiveau (double p, double niveauDb) { return std::sqrt (2.0 * p) / std::pow (10.0, niveauDb / 20.0); }

struct CasPic
{
    const char* nom;
    double puissance;     // of the line at 100 Hz
    double references;    // of the bins 4 Hz either side (the narrowness references)
    double sommeFenetre;
    bool etroit, detecte;
};

void PrintTo (const CasPic& c, std::ostream* os) { *os << c.nom; }

class SeuilsPic : public ::testing::TestWithParam<CasPic> {};

TEST_P (SeuilsPic, tranchentAuxLimitesExactes)
{
    const auto& c = GetParam();
    auto m = spectreMain (c.sommeFenetre);
    m.mediane[100] = c.puissance;
    m.mediane[96] = m.mediane[104] = c.references;
    const auto pic = mesurerPicRonflement (m, 100.0);
    EXPECT_EQ (pic.etroit, c.etroit);
    EXPECT_EQ (pic.detecte, c.detecte);
}

INSTANTIATE_TEST_SUITE_P (
    SpectresFaitsMain, SeuilsPic,
    ::testing::Values (
        CasPic { "emergence de 10 dB tout juste", 10.0, 1.0, 2048.0, true, true },
        CasPic { "emergence de 9,99 dB", puissancePourEmergence (9.99), 1.0, 2048.0, true, false },
        CasPic { "7,94 fois sa reference: etroit", 7.94 * 3.0, 3.0, 2048.0, true, true },
        CasPic { "un peu moins de 7,94 fois: large", std::nextafter (7.94 * 3.0, 0.0), 3.0, 2048.0, false, false },
        CasPic { "niveau -109,999 dB", 100.0, 1.0, sommePourNiveau (100.0, -109.999), true, true },
        CasPic { "niveau -110,001 dB", 100.0, 1.0, sommePourNiveau (100.0, -110.001), true, false }),
    [] (const ::testing::TestParamInfo<CasPic>& p) { return "cas" + std::to_string (p.index); });

TEST (MesurePic, emergenceEtNiveauEnDecibels)
{
    auto m = spectreMain();
    m.mediane[100] = 1000.0;
    m.mediane[101] = 5000.0; // the search finds the strongest bin within 1.5 Hz
    const auto pic = mesurerPicRonflement (m, 100.0);
    EXPECT_NEAR (pic.emergence, 10.0 * std::log10 (5000.0), 1e-9);
    // A sine of RMS r in a Hann frame with window sum S peaks at (r sqrt(2) S / 2)^2.
    EXPECT_NEAR (pic.niveau, 20.0 * std::log10 (std::sqrt (2.0 * 5000.0) / 2048.0), 1e-9);
}

struct CasFamille
{
    const char* nom;
    std::vector<std::pair<int, double>> raies; // (frequency in Hz, emergence in dB)
    double sommeFenetre;
    int ronflement, harmoniques;
};

void PrintTo (const CasFamille& c, std::ostream* os) { *os << c.nom; }

class ChoixFamille : public ::testing::TestWithParam<CasFamille> {};

TEST_P (ChoixFamille, suitLesReglesDAcceptation)
{
    const auto& c = GetParam();
    auto m = spectreMain (c.sommeFenetre);
    for (const auto& [f, db] : c.raies)
        m.mediane[static_cast<size_t> (f)] = puissancePourEmergence (db);
    Analyse a;
    choisirFamilleRonflement (m, 8192.0, a);
    EXPECT_EQ (a.ronflement, c.ronflement);
    EXPECT_EQ (a.harmoniques, c.harmoniques);
}

// Window sum at which a line emerging by 30 dB sits at -115 dB: below the detection level.
const double sommeBasse = sommePourNiveau (1000.0, -115.0);

INSTANTIATE_TEST_SUITE_P (
    SpectresFaitsMain, ChoixFamille,
    ::testing::Values (
        CasFamille { "fondamentale seule, etroite, 20 dB: acceptee", { { 50, 20.0 } }, 2048.0, 1, 1 },
        CasFamille { "fondamentale seule a 19,9 dB: refusee", { { 50, 19.9 } }, 2048.0, 0, 0 },
        CasFamille { "harmoniques 2 et 3", { { 100, 15.0 }, { 150, 15.0 } }, 2048.0, 1, 3 },
        CasFamille { "harmoniques 3 et 4 seules: refusees", { { 150, 15.0 }, { 200, 15.0 } }, 2048.0, 0, 0 },
        CasFamille { "7 a 12 ne comptent pas parmi les six premieres",
                     { { 50, 15.0 }, { 350, 15.0 }, { 400, 15.0 }, { 450, 15.0 }, { 500, 15.0 }, { 550, 15.0 }, { 600, 15.0 } },
                     2048.0, 0, 0 },
        CasFamille { "mais elles montent la plus haute harmonique",
                     { { 50, 15.0 }, { 100, 15.0 }, { 350, 15.0 }, { 600, 15.0 } }, 2048.0, 1, 12 },
        CasFamille { "60 Hz plus fort que 50 Hz", { { 100, 15.0 }, { 150, 15.0 }, { 120, 15.0 }, { 180, 16.0 } }, 2048.0, 2, 3 },
        CasFamille { "sommes egales: 50 Hz", { { 100, 15.0 }, { 150, 15.0 }, { 120, 15.0 }, { 180, 15.0 } }, 2048.0, 1, 3 },
        CasFamille { "fondamentales sous -110 dB: acceptees sans compter",
                     { { 50, 30.0 }, { 60, 30.0 } }, sommeBasse, 0, 0 }),
    [] (const ::testing::TestParamInfo<CasFamille>& p) { return "cas" + std::to_string (p.index); });

// Six seconds at 48 kHz of hum lines at -50 dBFS over white noise at -90 dBFS.
struct CasAudio
{
    const char* nom;
    int echantillons;
    std::vector<std::pair<double, std::vector<int>>> familles; // (f0, harmonics)
    double niveauRaies;
    double bruit;   // dBFS, or below -200 for none
    std::vector<std::pair<double, double>> tresBas; // extra lines (Hz, dBFS)
    int ronflement, harmoniques;
};

void PrintTo (const CasAudio& c, std::ostream* os) { *os << c.nom; }

class RonflementAudio : public ::testing::TestWithParam<CasAudio> {};

TEST_P (RonflementAudio, trouveLaFamilleEtLaPlusHauteHarmonique)
{
    const auto& c = GetParam();
    const double fs = 48000.0;
    juce::AudioBuffer<float> b (2, c.echantillons);
    b.clear();
    for (const auto& [f0, rangs] : c.familles)
        signaux::ajouterRonflement (b, fs, f0, rangs, c.niveauRaies);
    for (const auto& [f, db] : c.tresBas)
        signaux::ajouterRonflement (b, fs, f, { 1 }, db);
    if (c.bruit > -200.0)
        signaux::ajouterBruitBlanc (b, c.bruit, 21);

    Analyse a;
    detecterRonflement (b, fs, a);
    EXPECT_EQ (a.ronflement, c.ronflement);
    EXPECT_EQ (a.harmoniques, c.harmoniques);
}

INSTANTIATE_TEST_SUITE_P (
    Enregistrements, RonflementAudio,
    ::testing::Values (
        CasAudio { "50 Hz, harmoniques 2 et 3", 288000, { { 50.0, { 2, 3 } } }, -50.0, -90.0, {}, 1, 3 },
        CasAudio { "50 Hz, harmoniques 3 et 4 seules", 288000, { { 50.0, { 3, 4 } } }, -50.0, -90.0, {}, 0, 0 },
        CasAudio { "60 Hz, harmoniques 1 a 8", 288000, { { 60.0, { 1, 2, 3, 4, 5, 6, 7, 8 } } }, -50.0, -90.0, {}, 2, 8 },
        // 300 and 600 Hz belong to both families, and the fundamentals, narrow but under
        // -110 dB, make both acceptable without adding to either sum: equal sums.
        CasAudio { "sommes egales", 288000, { { 300.0, { 1, 2 } } }, -50.0, -150.0,
                   { { 50.0, -125.0 }, { 60.0, -125.0 } }, 1, 12 },
        CasAudio { "que des zeros", 288000, {}, -50.0, -300.0, {}, 0, 0 },
        CasAudio { "moins de 4096 echantillons", 4095, { { 50.0, { 1, 2, 3 } } }, -30.0, -90.0, {}, 0, 0 }),
    [] (const ::testing::TestParamInfo<CasAudio>& p) { return "cas" + std::to_string (p.index); });

TEST (RonflementAudio, laVoixNeMasquePasLeRonflementEtNEnFabriquePas)
{
    const double fs = 48000.0;
    juce::AudioBuffer<float> b (2, 288000);
    b.clear();
    signaux::ajouterVoix (b, fs, -20.0, true, 31);
    signaux::ajouterBruitBlanc (b, -60.0, 32);
    Analyse sans;
    detecterRonflement (b, fs, sans);
    EXPECT_EQ (sans.ronflement, 0);

    signaux::ajouterRonflement (b, fs, 60.0, { 1, 2, 3 }, -50.0);
    Analyse avec;
    detecterRonflement (b, fs, avec);
    EXPECT_EQ (avec.ronflement, 2);
    EXPECT_EQ (avec.harmoniques, 3);
}
} // namespace
