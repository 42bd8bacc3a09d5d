// The sample path: exact delay under neutral settings, perfect reconstruction of the frame
// processing, and the mix, output and listen controls.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace
{
using namespace essais;

// ---------------------------------------------------------------------------------------------
// Neutral settings: the output is the input delayed by L, bit for bit, whatever the mix and the
// host's chunk size.
class CheminNeutre : public ::testing::TestWithParam<std::tuple<float, size_t>>
{
};

TEST_P (CheminNeutre, SortieEgaleEntreeRetardeeDeL)
{
    const auto [mix, bloc] = GetParam();
    Moteur m;
    const auto L = static_cast<size_t> (m.longueurTrame);
    const size_t n = 7 * L + 123;
    const Canaux entree { somme (bruitBlanc (n, 0.1, 1), sinus (n, 440.0, 48000.0, 0.3)), bruitBlanc (n, 0.2, 2) };
    Canaux x = entree;
    std::vector<float> monoE (n), monoS (n);

    Reglages r = reglagesNeutres();
    r.mix = mix;
    traiter (m, x, 0, n, r, bloc, monoE.data(), monoS.data());

    for (size_t c = 0; c < 2; ++c)
    {
        Signal attendu (n, 0.0f);
        std::copy (entree[c].begin(), entree[c].end() - static_cast<long> (L), attendu.begin() + static_cast<long> (L));
        EXPECT_TRUE (memesBits (x[c], attendu)) << "channel " << c;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const double a = i >= L ? (static_cast<double> (entree[0][i - L]) + entree[1][i - L]) / 2.0 : 0.0;
        ASSERT_EQ (monoE[i], static_cast<float> (a)) << "sample " << i;
        ASSERT_EQ (monoS[i], monoE[i]) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (MixEtBlocs, CheminNeutre,
                          ::testing::Combine (::testing::Values (0.0f, 37.0f, 100.0f),
                                              ::testing::Values (size_t { 1 }, size_t { 64 }, size_t { 1024 },
                                                                 size_t { 2500 })),
                          [] (const auto& i) {
                              return "mix" + std::to_string (static_cast<int> (std::get<0> (i.param))) + "_bloc"
                                     + std::to_string (std::get<1> (i.param));
                          });

// ---------------------------------------------------------------------------------------------
// With every gain at 1 the frame processing must give back exactly what it analysed: the
// hum-filtered signal, delayed by L. The notches are checked against their own reference
// (direct-form biquads in double precision), so the figure measures the analysis/resynthesis alone.
struct CasReconstruction
{
    double frequence;
    int ronflement;
    int harmoniques;
};

class Reconstruction : public ::testing::TestWithParam<CasReconstruction>
{
};

TEST_P (Reconstruction, ErreurSousMoins100Db)
{
    const auto cas = GetParam();
    Moteur m;
    m.preparer (cas.frequence, 2);
    const auto L = static_cast<size_t> (m.longueurTrame);
    const size_t n = secondes (m, 1.0);
    const double f0 = cas.ronflement == 1 ? 50.0 : 60.0;

    // A tone well away from every notch, over a little noise that does reach them.
    const Canaux entree { somme (sinus (n, 1234.5, cas.frequence, 0.25), bruitBlanc (n, 0.01, 3)),
                          somme (sinus (n, 2345.6, cas.frequence, 0.2), bruitBlanc (n, 0.01, 4)) };
    Canaux x = entree;
    Reglages r = reglagesNeutres();
    r.ronflement = cas.ronflement;
    r.harmoniques = cas.harmoniques;
    r.reduction = 0.0f;
    traiter (m, x, r, 480);

    for (size_t c = 0; c < 2; ++c)
    {
        const auto filtre = bancReference (entree[c], f0, cas.harmoniques, cas.frequence);
        double erreur = 0.0, reference = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double attendu = i >= L ? filtre[i - L] : 0.0;
            erreur += (x[c][i] - attendu) * (x[c][i] - attendu);
            if (i >= L)
                reference += static_cast<double> (entree[c][i - L]) * entree[c][i - L];
        }
        EXPECT_LE (enDb (erreur / reference), -100.0) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (Frequences, Reconstruction,
                          ::testing::Values (CasReconstruction { 48000, 1, 6 }, CasReconstruction { 44100, 2, 12 },
                                             CasReconstruction { 96000, 1, 1 }, CasReconstruction { 8000, 2, 12 }),
                          [] (const auto& i) {
                              return "Hz" + std::to_string (static_cast<int> (i.param.frequence)) + "_ronflement"
                                     + std::to_string (i.param.ronflement);
                          });

// ---------------------------------------------------------------------------------------------
// Mix, output and listen, once the controls have settled after a change: engines fed the same
// input with the same denoising differ only by those controls.
struct Commandes
{
    float mix;
    float sortie;
    bool ecoute;
};

Signal sortieApresChangement (const Signal& entree, Commandes cmd)
{
    Moteur m;
    Canaux x { entree };
    Reglages r; // adaptive denoising at 12 dB, no hum
    const size_t bascule = secondes (m, 1.0);
    traiter (m, x, 0, bascule, r, 256);
    r.mix = cmd.mix;
    r.sortie = cmd.sortie;
    r.ecoute = cmd.ecoute;
    traiter (m, x, bascule, entree.size() - bascule, r, 256);
    return x[0];
}

TEST (CommandesDeSortie, EcouteMixSortieApresStabilisation)
{
    const size_t n = 96000; // 2 s at 48 kHz
    const Signal entree = somme (bruitBlanc (n, 0.03, 5), sinus (n, 700.0, 48000.0, 0.2));
    Moteur reference;
    const auto L = static_cast<size_t> (reference.longueurTrame);

    const auto sec = sortieApresChangement (entree, { 0.0f, 0.0f, false });
    const auto traite = sortieApresChangement (entree, { 100.0f, 0.0f, false });
    const auto moitie = sortieApresChangement (entree, { 50.0f, 0.0f, false });
    const auto plus6 = sortieApresChangement (entree, { 100.0f, 6.0f, false });
    // Listen ignores mix and output: A - U even at mix 0 and +12 dB.
    const auto ecoute = sortieApresChangement (entree, { 0.0f, 12.0f, true });

    // The denoiser must really be removing something, or the identities prove nothing.
    double retire = 0.0;
    const size_t debut = 96000 / 2 + 4800; // 100 ms after the change
    for (size_t i = debut; i < n; ++i)
        retire = std::max (retire, std::abs (static_cast<double> (ecoute[i])));
    ASSERT_GT (retire, 0.01);

    const double gain6 = std::pow (10.0, 6.0 / 20.0); // 1.99526
    for (size_t i = debut; i < n; ++i)
    {
        ASSERT_EQ (sec[i], entree[i - L]) << "sample " << i;
        ASSERT_NEAR (ecoute[i] + traite[i], entree[i - L], 1e-6) << "sample " << i;
        ASSERT_NEAR (plus6[i], gain6 * traite[i], 1e-6) << "sample " << i;
        ASSERT_NEAR (moitie[i], 0.5 * (sec[i] + traite[i]), 1e-6) << "sample " << i;
    }
}

// A control change glides: no step in the output larger than the input's own.
TEST (CommandesDeSortie, UnChangementDeSortieNeClaquePas)
{
    const size_t n = 48000;
    const Signal entree = sinus (n, 200.0, 48000.0, 0.5);
    Moteur m;
    Canaux x { entree };
    Reglages r = reglagesNeutres();
    traiter (m, x, 0, n / 2, r, 64);
    r.sortie = -12.0f;
    r.mix = 0.0f;
    traiter (m, x, n / 2, n / 2, r, 64);
    EXPECT_LE (plusGrandPas (x[0], 1, n), plusGrandPas (entree, 1, n) + 1e-7);
    // ... and it arrives: -12 dB on the dry path a quarter of a second later.
    const size_t fin = n - 4800;
    EXPECT_NEAR (enDb (puissance (x[0].data() + fin, 4800) / puissance (entree.data() + fin, 4800)), -12.0, 0.01);
}
} // namespace
