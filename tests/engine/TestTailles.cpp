// Frame sizes for every supported rate up to both limits, unusable rates passed through, the
// window, and the latency measured with an impulse.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct Taille
{
    double frequence;
    int L, N, saut, raies;
};

// Worked out by hand from L = max(4 round(0.008 fs), 64), N = next power of two >= 1.25 L.
const Taille tableau[] = {
    { 8000, 256, 512, 64, 257 },      { 16000, 512, 1024, 128, 513 },   { 22050, 704, 1024, 176, 513 },
    { 32000, 1024, 2048, 256, 1025 }, { 44100, 1412, 2048, 353, 1025 }, { 48000, 1536, 2048, 384, 1025 },
    { 88200, 2824, 4096, 706, 2049 }, { 96000, 3072, 4096, 768, 2049 }, { 192000, 6144, 8192, 1536, 4097 },
    { 1001, 64, 128, 16, 65 },
    // The limits: just above 1 kHz, and 768 kHz itself.
    { 1000.01, 64, 128, 16, 65 },     { 768000, 24576, 32768, 6144, 16385 },
};

class Tailles : public ::testing::TestWithParam<Taille>
{
};

TEST_P (Tailles, LaConfigurationSuitLeTableau)
{
    const auto t = GetParam();
    Moteur m;
    m.preparer (t.frequence, 2);
    EXPECT_EQ (m.frequence, t.frequence);
    EXPECT_EQ (m.longueurTrame, t.L);
    EXPECT_EQ (m.tailleFft, t.N);
    EXPECT_EQ (m.saut, t.saut);
    EXPECT_EQ (m.nombreRaies, t.raies);
    EXPECT_EQ (m.fft.taille, t.N);
    ASSERT_EQ (m.fenetre.size(), static_cast<size_t> (t.L));

    // Square root of a periodic Hann window: its squares sum to L / 2, and four of them shifted
    // by a hop, times the 0.5 of the synthesis, sum to 1 at every sample.
    EXPECT_EQ (m.fenetre[0], 0.0f);
    EXPECT_NEAR (m.puissanceFenetre, t.L / 2.0, 1e-9 * t.L);
    for (int j = 0; j < t.saut; ++j)
    {
        double s = 0.0;
        for (int q = 0; q < 4; ++q)
        {
            const double w = m.fenetre[static_cast<size_t> (j + q * t.saut)];
            s += 0.5 * w * w;
        }
        ASSERT_NEAR (s, 1.0, 1e-6) << "sample " << j;
    }
}

TEST_P (Tailles, UneImpulsionSortAvecLeRetardAnnonce)
{
    const auto t = GetParam();
    Moteur m;
    m.preparer (t.frequence, 1);
    essais::Canaux x { essais::Signal (static_cast<size_t> (3 * t.L), 0.0f) };
    x[0][7] = 1.0f;
    essais::traiter (m, x, essais::reglagesNeutres(), 256);
    for (size_t i = 0; i < x[0].size(); ++i)
        ASSERT_EQ (x[0][i], i == static_cast<size_t> (7 + t.L) ? 1.0f : 0.0f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Frequences, Tailles, ::testing::ValuesIn (tableau),
                          [] (const ::testing::TestParamInfo<Taille>& i) {
                              return "Hz" + std::to_string (static_cast<int> (i.param.frequence));
                          });

TEST (TaillesInvalides, UneFrequenceHorsLimitesLaisseLeSonIntactEtNeDimensionneRien)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double f : { 1000.0, 768000.01, 0.0, -44100.0, 1e9, std::numeric_limits<double>::quiet_NaN(), inf, -inf })
    {
        SCOPED_TRACE (f);
        Moteur m;
        m.preparer (44100.0, 2);
        m.preparer (f, 2);
        EXPECT_FALSE (m.utilisable);
        EXPECT_EQ (m.frequence, 44100.0); // the previous configuration, untouched
        EXPECT_EQ (m.longueurTrame, 1412);
        EXPECT_EQ (m.nombreRaies, 1025);
        EXPECT_EQ (m.anneauDirect[0].size(), 1412u);

        // The audio passes as it came, with no delay, and the mono outputs are left alone.
        const essais::Canaux entree { essais::bruitBlanc (4000, 0.1, 3), essais::bruitBlanc (4000, 0.1, 4) };
        auto x = entree;
        Reglages r = essais::reglagesNeutres();
        r.reduction = 20.0f;
        r.adaptatif = true;
        std::vector<float> monoEntree (4000, 7.0f), monoSortie (4000, 7.0f);
        essais::traiter (m, x, 0, 4000, r, 512, monoEntree.data(), monoSortie.data());
        EXPECT_TRUE (essais::memesBits (x[0], entree[0]));
        EXPECT_TRUE (essais::memesBits (x[1], entree[1]));
        EXPECT_TRUE (std::all_of (monoEntree.begin(), monoEntree.end(), [] (float v) { return v == 7.0f; }));
        EXPECT_TRUE (std::all_of (monoSortie.begin(), monoSortie.end(), [] (float v) { return v == 7.0f; }));

        // A usable rate brings the processing back.
        m.preparer (44100.0, 2);
        EXPECT_TRUE (m.utilisable);
        essais::Canaux impulsion { essais::Signal (3000, 0.0f) };
        impulsion[0][5] = 1.0f;
        essais::traiter (m, impulsion, essais::reglagesNeutres(), 256);
        EXPECT_EQ (impulsion[0][5 + 1412], 1.0f);
    }
}

TEST (TaillesInvalides, UnMoteurNeufEstPretA48000)
{
    Moteur m;
    EXPECT_EQ (m.frequence, 48000.0);
    EXPECT_EQ (m.longueurTrame, 1536);
    EXPECT_EQ (m.niveauBruitDb.load(), -150.0f);
    EXPECT_EQ (m.reductionDb.load(), 0.0f);
}
} // namespace
