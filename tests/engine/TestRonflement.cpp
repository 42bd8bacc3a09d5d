// The hum notch bank: depth at the enabled harmonics, transparency between and above them,
// the usable notches near Nyquist, the choice of harmonics, and a click-free change of family.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace
{
using namespace essais;

Reglages reglagesRonflement (int ronflement, int harmoniques)
{
    Reglages r = reglagesNeutres(); // no denoising: the processed path carries the notches only
    r.ronflement = ronflement;
    r.harmoniques = harmoniques;
    return r;
}

// ---------------------------------------------------------------------------------------------
class Encoches : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (Encoches, CoupeLesHarmoniquesChoisiesEtRienDAutre)
{
    const auto [ronflement, harmoniques] = GetParam();
    const double fs = 48000.0, f0 = ronflement == 1 ? 50.0 : 60.0;
    Moteur m;
    const auto L = static_cast<size_t> (m.longueurTrame);
    const size_t debutMesure = 3 * 48000, longueurMesure = 48000; // one second, after 3 s
    const size_t n = debutMesure + longueurMesure + L;

    // One tone per frequency of interest, all with a whole number of cycles in the measured second.
    struct Ton
    {
        double f;
        bool coupe;
    };
    std::vector<Ton> tons;
    for (int h = 1; h <= 12; ++h)
    {
        tons.push_back ({ h * f0, h <= harmoniques });     // the harmonics, enabled or above the count
        tons.push_back ({ (h + 0.5) * f0, false });         // halfway to the next one
    }
    Signal entree (n, 0.0f);
    for (size_t t = 0; t < tons.size(); ++t)
    {
        const auto s = sinus (n, tons[t].f, fs, 0.02, 0.7 * static_cast<double> (t));
        for (size_t i = 0; i < n; ++i)
            entree[i] += s[i];
    }
    Canaux x { entree };
    traiter (m, x, reglagesRonflement (ronflement, harmoniques), 512);

    for (const auto& ton : tons)
    {
        const double avant = amplitudeA (entree.data() + debutMesure, longueurMesure, ton.f, fs);
        const double apres = amplitudeA (x[0].data() + debutMesure + L, longueurMesure, ton.f, fs);
        const double ecartDb = 20.0 * std::log10 (apres / avant);
        if (ton.coupe)
        {
            EXPECT_LE (ecartDb, -50.0) << ton.f << " Hz";
            continue;
        }
        // Within 0.3 dB, and on the response of Q = 60 notches. Halfway between the 11th and the
        // 12th harmonic that response itself costs 0.34 dB (the notches widen with frequency):
        // there the bound is the design's own loss.
        const double conception = reponseBancDb (ton.f, f0, harmoniques, fs);
        EXPECT_NEAR (ecartDb, conception, 0.05) << ton.f << " Hz";
        EXPECT_LE (std::abs (ecartDb), std::max (0.3, std::abs (conception) + 0.05)) << ton.f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (FamillesEtHarmoniques, Encoches,
                          ::testing::Combine (::testing::Values (1, 2), ::testing::Values (1, 6, 12)),
                          [] (const auto& i) {
                              return std::string (std::get<0> (i.param) == 1 ? "50Hz" : "60Hz") + "_"
                                     + std::to_string (std::get<1> (i.param)) + "harmoniques";
                          });

// ---------------------------------------------------------------------------------------------
// A notch at or above 0.45 fs can never be enabled.
struct Utilisables
{
    double frequence;
    int famille50, famille60;
};

class EncochesUtilisables : public ::testing::TestWithParam<Utilisables>
{
};

TEST_P (EncochesUtilisables, SeulesLesEncochesSousLaLimiteServent)
{
    const auto cas = GetParam();
    Moteur m;
    m.preparer (cas.frequence, 1);
    for (int k = 0; k < 2; ++k)
    {
        int utilisables = 0;
        for (int h = 0; h < 12; ++h)
            if (m.filtres[k][h].g > 0.0)
                ++utilisables;
        EXPECT_EQ (utilisables, k == 0 ? cas.famille50 : cas.famille60) << "family " << k;

        // Asking for all twelve enables only those.
        Canaux x { Signal (64, 0.0f) };
        traiter (m, x, reglagesRonflement (k + 1, 12), 64);
        int actives = 0;
        for (int h = 0; h < 12; ++h)
            if (m.cibleFiltres[k][h] == 1.0)
                ++actives;
        EXPECT_EQ (actives, utilisables) << "family " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Frequences, EncochesUtilisables,
                          ::testing::Values (Utilisables { 1001, 9, 7 }, Utilisables { 8000, 12, 12 },
                                             Utilisables { 48000, 12, 12 }),
                          [] (const auto& i) { return "Hz" + std::to_string (static_cast<int> (i.param.frequence)); });

// ---------------------------------------------------------------------------------------------
// How the settings map to enabled notches, including out-of-range values.
struct Selection
{
    int ronflement, harmoniques;
    int actives50, actives60;
};

class SelectionDesEncoches : public ::testing::TestWithParam<Selection>
{
};

TEST_P (SelectionDesEncoches, LesReglagesChoisissentLesEncoches)
{
    const auto cas = GetParam();
    Moteur m;
    Canaux x { Signal (64, 0.0f) };
    traiter (m, x, reglagesRonflement (cas.ronflement, cas.harmoniques), 64);
    int actives[2] = { 0, 0 };
    for (int k = 0; k < 2; ++k)
        for (int h = 0; h < 12; ++h)
            if (m.cibleFiltres[k][h] == 1.0)
            {
                ++actives[k];
                EXPECT_LT (h, cas.harmoniques < 2 ? 1 : cas.harmoniques); // always the lowest ones
            }
    EXPECT_EQ (actives[0], cas.actives50);
    EXPECT_EQ (actives[1], cas.actives60);
}

INSTANTIATE_TEST_SUITE_P (Reglages, SelectionDesEncoches,
                          ::testing::Values (Selection { 0, 6, 0, 0 }, Selection { 1, 0, 1, 0 }, Selection { 1, -5, 1, 0 },
                                             Selection { 1, 6, 6, 0 }, Selection { 2, 20, 0, 12 },
                                             Selection { 3, 6, 0, 0 }, Selection { -1, 6, 0, 0 }));

// ---------------------------------------------------------------------------------------------
// Switching from 50 to 60 Hz crossfades the banks: the output never steps by more than the input
// does, whereas swapping the banks at once would (checked on the reference notches).
TEST (ChangementDeFamille, De50A60HzSansClic)
{
    const double fs = 48000.0;
    const size_t bascule = 48000, n = 2 * 48000;
    const Signal entree = somme (somme (sinus (n, 50.0, fs, 0.4), sinus (n, 60.0, fs, 0.4, 1.0)),
                                 sinus (n, 150.0, fs, 0.1, 2.0));

    Moteur m;
    const auto L = static_cast<size_t> (m.longueurTrame);
    Canaux x { entree };
    traiter (m, x, 0, bascule, reglagesRonflement (1, 6), 64);
    traiter (m, x, bascule, n - bascule, reglagesRonflement (2, 6), 64);

    const double pasEntree = plusGrandPas (entree, 1, n);
    EXPECT_LE (plusGrandPas (x[0], L + 1, n), pasEntree);

    // The test has teeth: a hard swap of fresh banks at the same instant does click.
    const auto avant = bancReference (entree, 50.0, 6, fs);
    Signal apres (entree.begin() + static_cast<long> (bascule), entree.end());
    const auto suite = bancReference (apres, 60.0, 6, fs);
    Signal dur (n);
    for (size_t i = 0; i < n; ++i)
        dur[i] = static_cast<float> (i < bascule ? avant[i] : suite[i - bascule]);
    ASSERT_GT (plusGrandPas (dur, bascule - 1, bascule + 2), 10.0 * pasEntree);

    // And the change really happens: half a second later the 50 Hz tone is back and the 60 Hz one
    // on its way out (a Q = 60 notch at 60 Hz settles with a time constant of about 0.3 s).
    const size_t fin = n - 24000;
    EXPECT_NEAR (20.0 * std::log10 (amplitudeA (x[0].data() + fin, 24000, 50.0, fs) / 0.4), 0.0, 0.3);
    EXPECT_LT (20.0 * std::log10 (amplitudeA (x[0].data() + fin, 24000, 60.0, fs) / 0.4), -10.0);
}
} // namespace
