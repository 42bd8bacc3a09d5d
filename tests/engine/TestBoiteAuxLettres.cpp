// Noise prints between threads: the command mailbox, publication under a busy lock, the print
// and the estimate across a change of rate, and the Profil operations they rely on. Everything
// here runs on one thread; the threaded cases are in TestFils.cpp.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
using namespace essais;

// A tilted spectrum on the engine's grid, for seeding.
Profil spectrePenche (const Moteur& m)
{
    Profil p;
    p.pasHz = m.frequence / m.tailleFft;
    for (int k = 0; k < m.nombreRaies; ++k)
        p.dsp.push_back (static_cast<float> (1e-9 * (1.0 + 3.0 * k / m.nombreRaies)));
    return p;
}

// ---------------------------------------------------------------------------------------------
enum class Op
{
    installer,
    installerPasHzNul,
    installerUneValeur,
    installerPasHzNaN,
    amorcer,
    amorcerInvalide,
    oublier
};

struct CasCommande
{
    const char* nom;
    bool profilAvant;          // print A installed and in use before
    std::vector<Op> ops;       // posted before the next frame
    bool profilB;              // afterwards print B is published and in use
    bool profilA;              // afterwards print A still is
    bool amorce;               // afterwards the tracker is seeded
};

void appliquer (Moteur& m, Op op)
{
    Profil p;
    switch (op)
    {
        case Op::installer: m.installerProfil (profilPlat (m, -50.0, 1.5f)); break;
        case Op::installerPasHzNul: p = profilPlat (m, -50.0, 1.5f); p.pasHz = 0.0; m.installerProfil (p); break;
        case Op::installerUneValeur: p = profilPlat (m, -50.0, 1.5f); p.dsp.resize (1); m.installerProfil (p); break;
        case Op::installerPasHzNaN:
            p = profilPlat (m, -50.0, 1.5f);
            p.pasHz = std::numeric_limits<double>::quiet_NaN();
            m.installerProfil (p);
            break;
        case Op::amorcer: m.amorcerSuivi (spectrePenche (m)); break;
        case Op::amorcerInvalide: p = spectrePenche (m); p.pasHz = -1.0; m.amorcerSuivi (p); break;
        case Op::oublier: m.oublierProfil(); break;
    }
}

class Commandes : public ::testing::TestWithParam<CasCommande>
{
};

TEST_P (Commandes, LaTrameSuivanteExecuteCeQuiResteDansLaBoite)
{
    const auto& cas = GetParam();
    Moteur m;
    // Digital silence: the tracker never starts by itself, so only a seed can end its start-up.
    Canaux x { Signal (trames (m, 20), 0.0f) };
    const Reglages r = reglagesNeutres();
    const auto saut = static_cast<size_t> (m.saut);
    if (cas.profilAvant)
    {
        m.installerProfil (profilPlat (m, -40.0, 0.7f));
        traiter (m, x, 0, saut, r, saut);
        ASSERT_TRUE (m.profilActif);
    }
    for (Op op : cas.ops)
        appliquer (m, op);

    // Publication and forgetting are visible at once; the print in use changes only at the frame.
    Profil p;
    const bool publie = m.lireProfilPublie (p);
    EXPECT_EQ (publie, cas.profilA || cas.profilB);
    EXPECT_EQ (m.aUnProfil.load(), cas.profilA || cas.profilB);
    if (publie)
    {
        EXPECT_FLOAT_EQ (p.secondes, cas.profilB ? 1.5f : 0.7f);
    }
    EXPECT_EQ (m.profilActif, cas.profilAvant);

    traiter (m, x, saut, saut, r, saut);

    EXPECT_EQ (m.profilActif, cas.profilA || cas.profilB);
    if (m.profilActif)
    {
        const double attendu = std::pow (10.0, (cas.profilB ? -50.0 : -40.0) / 10.0) * m.puissanceFenetre;
        EXPECT_NEAR (m.profil[100] / attendu, 1.0, 1e-5);
    }
    EXPECT_EQ (m.demarrage, ! cas.amorce);
    if (cas.amorce)
    {
        const auto graine = spectrePenche (m);
        for (size_t k : { size_t { 0 }, size_t { 500 }, size_t { 1024 } })
            EXPECT_NEAR (m.bruitAdaptatif[k] / (graine.dsp[k] * m.puissanceFenetre * m.frequence), 1.0, 1e-5);
    }
    // Nothing changes on later frames.
    traiter (m, x, 2 * saut, 6 * saut, r, saut);
    EXPECT_EQ (m.profilActif, cas.profilA || cas.profilB);
    EXPECT_EQ (m.lireProfilPublie (p), cas.profilA || cas.profilB);
    EXPECT_EQ (m.lireBruitAdaptatifPublie (p), cas.amorce);
}

INSTANTIATE_TEST_SUITE_P (
    Boite, Commandes,
    ::testing::Values (
        CasCommande { "installer", false, { Op::installer }, true, false, false },
        CasCommande { "amorcer", false, { Op::amorcer }, false, false, true },
        CasCommande { "oublier", true, { Op::oublier }, false, false, false },
        CasCommande { "installerPasHzNul", true, { Op::installerPasHzNul }, false, false, false },
        CasCommande { "installerUneValeur", true, { Op::installerUneValeur }, false, false, false },
        CasCommande { "installerPasHzNaN", true, { Op::installerPasHzNaN }, false, false, false },
        CasCommande { "amorcerInvalide", true, { Op::amorcerInvalide }, false, true, false },
        CasCommande { "amorcerPuisInstaller", false, { Op::amorcer, Op::installer }, true, false, false },
        CasCommande { "installerPuisAmorcer", false, { Op::installer, Op::amorcer }, true, false, true },
        CasCommande { "oublierPuisAmorcer", true, { Op::oublier, Op::amorcer }, false, false, true },
        CasCommande { "amorcerPuisOublier", true, { Op::amorcer, Op::oublier }, false, false, false },
        CasCommande { "installerPuisOublier", false, { Op::installer, Op::oublier }, false, false, false },
        CasCommande { "oublierPuisInstaller", true, { Op::oublier, Op::installer }, true, false, false },
        CasCommande { "installerRemplaceA", true, { Op::installer }, true, false, false }),
    [] (const auto& i) { return std::string (i.param.nom); });

// ---------------------------------------------------------------------------------------------
// A busy lock delays the audio thread's work by whole frames and loses nothing.
class VerrouOccupe : public ::testing::Test
{
protected:
    Moteur m;
    Canaux x { bruitBlanc (secondes (m, 3.0), 0.01, 41) };
    size_t t = 0;

    void avancer (int nb, bool apprendre)
    {
        Reglages r = reglagesNeutres();
        r.apprendre = apprendre;
        traiter (m, x, t, trames (m, nb), r, static_cast<size_t> (m.saut));
        t += trames (m, nb);
    }

    // Learns 40 hops; the frame that ends the learning finds the lock taken by "another thread".
    void apprendreSousVerrou()
    {
        avancer (5, false);
        avancer (40, true);
        m.verrouiller();
        avancer (3, false);
        EXPECT_TRUE (m.profilActif);          // the print acts at once...
        EXPECT_FALSE (m.profilPublieValide);  // ...but waits to be published
        m.deverrouiller();
    }
};

TEST_F (VerrouOccupe, LaCommandeAttendUneTrameLibre)
{
    m.installerProfil (profilPlat (m, -40.0, 1.0f));
    m.verrouiller();
    avancer (3, false);
    EXPECT_FALSE (m.profilActif);
    m.deverrouiller();
    avancer (1, false);
    EXPECT_TRUE (m.profilActif);
}

TEST_F (VerrouOccupe, LeProfilApprisEstPublieALaTrameLibreSuivante)
{
    apprendreSousVerrou();
    avancer (1, false);
    Profil p;
    ASSERT_TRUE (m.lireProfilPublie (p));
    EXPECT_FLOAT_EQ (p.secondes, 40 * 0.008f);
    EXPECT_NEAR (p.niveau (0.0, 24000.0), -40.0, 0.5);
}

TEST_F (VerrouOccupe, OublierAnnuleLaPublicationEnAttente)
{
    apprendreSousVerrou();
    m.oublierProfil();
    avancer (10, false);
    Profil p;
    EXPECT_FALSE (m.lireProfilPublie (p));
    EXPECT_FALSE (m.aUnProfil.load());
    EXPECT_FALSE (m.profilActif);
}

TEST_F (VerrouOccupe, UneReconfigurationPublieLeProfilEnAttente)
{
    apprendreSousVerrou();
    m.preparer (44100.0, 1);
    Profil p;
    ASSERT_TRUE (m.lireProfilPublie (p));
    EXPECT_DOUBLE_EQ (p.pasHz, 44100.0 / 2048.0);
    EXPECT_FLOAT_EQ (p.secondes, 40 * 0.008f);
    EXPECT_NEAR (p.niveau (0.0, 22050.0), -40.0, 0.5);
    EXPECT_TRUE (m.profilActif);

    // Later frames leave it as it is: no zeros published over it.
    avancer (10, false);
    ASSERT_TRUE (m.lireProfilPublie (p));
    EXPECT_NEAR (p.niveau (0.0, 22050.0), -40.0, 0.5);
}

// ---------------------------------------------------------------------------------------------
// A change of rate keeps the print and the adaptive estimate, converted to the new grid.
struct Changement
{
    double de, vers;
};

class ChangementDeFrequence : public ::testing::TestWithParam<Changement>
{
};

TEST_P (ChangementDeFrequence, GardeLeProfilEtLEstimation)
{
    const auto cas = GetParam();
    Moteur m;
    m.preparer (cas.de, 2);
    const double haut = std::min (cas.de, cas.vers) / 2.0; // top of the band both grids cover

    Canaux x { bruitBlanc (secondes (m, 6.0), 0.01, 42), bruitBlanc (secondes (m, 6.0), 0.01, 43) };
    Reglages r = reglagesNeutres();
    r.reduction = 12.0f;
    r.apprendre = true;
    traiter (m, x, 0, secondes (m, 1.0), r, 512); // learns a print (adaptive off)
    r.apprendre = false;
    r.adaptatif = true;
    traiter (m, x, secondes (m, 1.0), secondes (m, 5.0), r, 512); // and tracks 5 s

    Profil ancienProfil, ancienneEstimation;
    ASSERT_TRUE (m.lireProfilPublie (ancienProfil));
    ASSERT_TRUE (m.lireBruitAdaptatifPublie (ancienneEstimation));

    m.preparer (cas.vers, 2);
    EXPECT_EQ (m.frequence, cas.vers);

    Profil p;
    ASSERT_TRUE (m.lireProfilPublie (p));
    EXPECT_DOUBLE_EQ (p.pasHz, cas.vers / m.tailleFft);
    ASSERT_EQ (p.dsp.size(), static_cast<size_t> (m.nombreRaies));
    EXPECT_FLOAT_EQ (p.secondes, ancienProfil.secondes);
    EXPECT_NEAR (p.niveau (0.0, haut), ancienProfil.niveau (0.0, haut), 0.1);
    EXPECT_TRUE (m.profilActif);
    EXPECT_FALSE (m.lireBruitPublie (p));          // nothing published yet on the new grid
    EXPECT_FALSE (m.lireBruitAdaptatifPublie (p));

    Canaux y { bruitBlanc (trames (m, 4), 0.01, 44), bruitBlanc (trames (m, 4), 0.01, 45) };
    traiter (m, y, 0, trames (m, 4), r, 512);
    Profil e;
    ASSERT_TRUE (m.lireBruitAdaptatifPublie (e)); // no start-up: it was seeded
    EXPECT_DOUBLE_EQ (e.pasHz, cas.vers / m.tailleFft);
    EXPECT_NEAR (e.niveau (0.0, haut), ancienneEstimation.niveau (0.0, haut), 0.5);
    EXPECT_TRUE (m.lireBruitPublie (p));
}

INSTANTIATE_TEST_SUITE_P (Frequences, ChangementDeFrequence,
                          ::testing::Values (Changement { 44100, 48000 }, Changement { 48000, 44100 },
                                             Changement { 48000, 96000 }),
                          [] (const auto& i) {
                              return "de" + std::to_string (static_cast<int> (i.param.de)) + "vers"
                                     + std::to_string (static_cast<int> (i.param.vers));
                          });

TEST (ChangementDeFrequence, LaMemeConfigurationNeChangeQueLEtatDuSignal)
{
    Moteur m;
    m.installerProfil (profilPlat (m, -40.0, 1.0f));
    Canaux x { bruitBlanc (trames (m, 40), 0.01, 46) };
    traiter (m, x, reglagesNeutres(), 512);
    ASSERT_TRUE (m.profilActif);
    m.preparer (48000.0, 1);
    EXPECT_TRUE (m.profilActif);
    Profil p;
    EXPECT_TRUE (m.lireBruitPublie (p)); // the published spectra survive a plain reset
    for (const auto& anneau : m.anneauDirect)
        for (float v : anneau)
            ASSERT_EQ (v, 0.0f);
}

// ---------------------------------------------------------------------------------------------
TEST (Lectures, UneLectureRefuseeLaisseLeProfilIntact)
{
    Moteur m;
    Profil p;
    p.pasHz = 12.5;
    p.dsp = { 1.0f, 2.0f, 3.0f };
    p.secondes = 9.0f;
    const Profil copie = p;
    EXPECT_FALSE (m.lireProfilPublie (p));
    EXPECT_FALSE (m.lireBruitPublie (p));
    EXPECT_FALSE (m.lireBruitAdaptatifPublie (p));
    EXPECT_EQ (p.pasHz, copie.pasHz);
    EXPECT_EQ (p.dsp, copie.dsp);
    EXPECT_EQ (p.secondes, copie.secondes);
}

// A print saved at 44.1 kHz restored at 48 kHz: linear interpolation in dB, the last value
// repeated above the old top. A print that is linear in dB makes the interpolation exact.
TEST (ProfilEntreGrilles, UnProfilA44100InstalleA48000)
{
    Profil source;
    source.pasHz = 44100.0 / 2048.0;
    for (int k = 0; k < 1025; ++k)
        source.dsp.push_back (static_cast<float> (std::pow (10.0, (-80.0 + 0.01 * k) / 10.0)));
    source.secondes = 3.0f;

    Moteur m;
    m.installerProfil (source);
    Profil p;
    ASSERT_TRUE (m.lireProfilPublie (p));
    EXPECT_DOUBLE_EQ (p.pasHz, 48000.0 / 2048.0);
    EXPECT_EQ (p.secondes, 3.0f);
    ASSERT_EQ (p.dsp.size(), 1025u);
    for (int i = 0; i < 1025; ++i)
    {
        const double a = i * (48000.0 / 2048.0) / source.pasHz;
        const double attenduDb = -80.0 + 0.01 * std::min (a, 1024.0);
        ASSERT_NEAR (enDb (p.dsp[static_cast<size_t> (i)]), attenduDb, 1e-4) << "bin " << i;
    }
}

// A restored print arrives before the host prepares: installed in an engine still at 48 kHz,
// then prepared at the print's own rate. It is regridded from the print as installed, so it
// comes back bit for bit, however many times the rate goes and returns; the print to save is
// that original until a learned print or a forget replaces it.
TEST (ProfilEntreGrilles, UnProfilInstalleRevientIntactASaFrequence)
{
    for (const double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        const int N = fs > 48000.0 ? 4096 : 2048;
        Profil source; // narrow lines 20 dB above a falling floor, up to the top of the band
        source.pasHz = fs / N;
        for (int k = 0; k <= N / 2; ++k)
            source.dsp.push_back (static_cast<float> (std::pow (10.0, (-100.0 - 0.01 * k + (k % 37 == 5 ? 20.0 : 0.0)) / 10.0)));
        source.secondes = 4.0f;

        Moteur m;
        m.installerProfil (source);
        Profil etat;
        ASSERT_TRUE (m.lireProfilPourEtat (etat));
        EXPECT_EQ (etat.pasHz, source.pasHz);
        EXPECT_EQ (etat.dsp, source.dsp);

        for (const double passage : { fs, 48000.0, 22050.0, fs })
        {
            m.preparer (passage, 2);
            Profil p;
            ASSERT_TRUE (m.lireProfilPublie (p));
            ASSERT_EQ (p.dsp.size(), static_cast<size_t> (m.nombreRaies));
            ASSERT_TRUE (m.lireProfilPourEtat (etat));
            EXPECT_EQ (etat.dsp, source.dsp);
            EXPECT_EQ (etat.secondes, 4.0f);
        }
        Profil p;
        ASSERT_TRUE (m.lireProfilPublie (p));
        EXPECT_EQ (p.pasHz, source.pasHz);
        EXPECT_EQ (p.dsp, source.dsp);
        EXPECT_TRUE (m.profilActif);

        // A learned print replaces it, for saving too.
        const size_t demi = secondes (m, 0.5);
        Canaux x { bruitBlanc (2 * demi, 0.01, 5) };
        Reglages r = reglagesNeutres();
        r.apprendre = true;
        traiter (m, x, 0, demi, r, 512);
        r.apprendre = false;
        traiter (m, x, demi, demi, r, 512);
        ASSERT_TRUE (m.lireProfilPourEtat (etat));
        EXPECT_EQ (etat.pasHz, fs / N);
        EXPECT_NEAR (etat.niveau (0.0, fs / 2.0), -40.0, 0.5);

        m.oublierProfil();
        EXPECT_FALSE (m.lireProfilPourEtat (etat));
    }
}

struct CasNiveau
{
    const char* nom;
    double pasHz;
    size_t valeurs;
    double fmin, fmax;
    double attenduDb;
};

class NiveauDuProfil : public ::testing::TestWithParam<CasNiveau>
{
};

// A white print of mean square 1e-4 at 48 kHz: s2 / fs in every bin.
TEST_P (NiveauDuProfil, NiveauEnDb)
{
    const auto cas = GetParam();
    Profil p;
    p.pasHz = cas.pasHz;
    p.dsp.assign (cas.valeurs, static_cast<float> (1e-4 / 48000.0));
    EXPECT_NEAR (p.niveau (cas.fmin, cas.fmax), cas.attenduDb, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (
    Cas, NiveauDuProfil,
    ::testing::Values (CasNiveau { "toutLeSpectre", 48000.0 / 2048.0, 1025, 0.0, 24000.0, -40.0 },
                       // bins 0..511: 1 + 2 x 511 of the 2048 weight units of the whole band
                       CasNiveau { "moitieBasse", 48000.0 / 2048.0, 1025, 0.0, 12000.0 - 1.0,
                                   -40.0 + 10.0 * std::log10 (1023.0 / 2048.0) },
                       CasNiveau { "audessus", 48000.0 / 2048.0, 1025, 30000.0, 40000.0, -150.0 },
                       CasNiveau { "pasHzNul", 0.0, 1025, 0.0, 24000.0, -150.0 },
                       CasNiveau { "uneValeur", 23.4375, 1, 0.0, 24000.0, -150.0 }),
    [] (const auto& i) { return std::string (i.param.nom); });

TEST (ProfilEntreGrilles, UnReechantillonnageSansValeurEstInvalide)
{
    Profil source;
    source.pasHz = 10.0;
    source.dsp = { 1e-6f, 2e-6f };
    EXPECT_FALSE (reechantillonnerProfil (source, 5.0, 0).estValide());
    const auto nul = reechantillonnerProfil (Profil(), 5.0, 4);
    ASSERT_EQ (nul.dsp.size(), 4u);
    for (float v : nul.dsp)
        EXPECT_EQ (v, 0.0f);
}
} // namespace
