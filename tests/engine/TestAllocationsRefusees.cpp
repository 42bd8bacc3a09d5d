// A thread other than the audio one may run out of memory while it holds the engine's lock
// (preparing, installing, seeding, reading). Each allocation of each such operation is refused
// in turn: the operation fails with std::bad_alloc, the lock is free afterwards, the engine keeps
// its configuration, and the audio thread still runs the commands posted after the failure.

#include "CompteurTempsReel.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>

namespace
{
using namespace essais;

struct CasRefus
{
    const char* nom;
    std::function<void (Moteur&)> operation;
};

void PrintTo (const CasRefus& cas, std::ostream* sortie) { *sortie << cas.nom; }

// A print on the 44.1 kHz grid, so that installing it regrids it.
Profil profilA44100()
{
    Profil p;
    p.pasHz = 44100.0 / 2048.0;
    p.dsp.assign (1025, 1e-9f);
    p.secondes = 2.0f;
    return p;
}

class AllocationRefusee : public ::testing::TestWithParam<CasRefus>
{
protected:
    // Neutral settings but adaptive, so that the tracker publishes a real estimate.
    static Reglages reglages()
    {
        Reglages r = reglagesNeutres();
        r.adaptatif = true;
        return r;
    }

    void avancer (Moteur& m, int nombreTrames)
    {
        Canaux x { bruitBlanc (trames (m, nombreTrames), 0.01, 7) };
        traiter (m, x, reglages(), static_cast<size_t> (m.saut));
    }
};

TEST_P (AllocationRefusee, LeVerrouEstLibreEtLesCommandesPassentEncore)
{
    if (! compteur_temps_reel::disponible())
        GTEST_SKIP() << "allocations cannot be refused in a ThreadSanitizer build";

    Moteur m;
    m.installerProfil (profilPlat (m, -50.0, 1.0f));
    avancer (m, 250); // two seconds: the print is in use, the spectra and the estimate published
    Profil lu;
    ASSERT_TRUE (m.lireBruitAdaptatifPublie (lu));

    int refus = 0;
    for (std::uint64_t reussites = 0;; ++reussites)
    {
        ASSERT_LT (reussites, 10000u) << "the operation never completed";
        bool refusee = false, refusVu = false;
        {
            compteur_temps_reel::RefusAllocations refusAllocations (reussites);
            try
            {
                GetParam().operation (m);
            }
            catch (const std::bad_alloc&)
            {
                refusee = true;
            }
            refusVu = refusAllocations.aRefuse();
        }
        EXPECT_EQ (refusee, refusVu);
        ASSERT_EQ (m.verrou.load(), 0) << "after " << reussites << " allocations";
        if (! refusee)
            break;
        ++refus;

        // Still whole on its old configuration, and the audio thread takes the next command.
        EXPECT_EQ (m.frequence, 48000.0);
        EXPECT_EQ (m.longueurTrame, 1536);
        m.oublierProfil();
        avancer (m, 1);
        EXPECT_EQ (m.commande.load(), Moteur::aucune);
        EXPECT_FALSE (m.profilActif);
        m.installerProfil (profilPlat (m, -50.0, 1.0f));
        avancer (m, 1);
        EXPECT_EQ (m.commande.load(), Moteur::aucune);
        EXPECT_TRUE (m.profilActif);
        EXPECT_TRUE (m.lireProfilPublie (lu));
    }
    EXPECT_GT (refus, 0) << "no allocation was refused: the case tests nothing";

    avancer (m, 8);
    EXPECT_EQ (m.verrou.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Operations, AllocationRefusee,
    ::testing::Values (
        CasRefus { "preparer", [] (Moteur& m) { m.preparer (96000.0, 2); } },
        CasRefus { "amorcerSuivi", [] (Moteur& m) { m.amorcerSuivi (profilA44100()); } },
        CasRefus { "installerProfil", [] (Moteur& m) { m.installerProfil (profilA44100()); } },
        CasRefus { "lireProfilPublie", [] (Moteur& m) { Profil p; m.lireProfilPublie (p); } },
        CasRefus { "lireProfilPourEtat", [] (Moteur& m) { Profil p; m.lireProfilPourEtat (p); } },
        CasRefus { "lireBruitPublie", [] (Moteur& m) { Profil p; m.lireBruitPublie (p); } },
        CasRefus { "lireBruitAdaptatifPublie", [] (Moteur& m) { Profil p; m.lireBruitAdaptatifPublie (p); } }),
    [] (const auto& i) { return std::string (i.param.nom); });
} // namespace
