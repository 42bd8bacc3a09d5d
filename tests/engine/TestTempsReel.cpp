// The audio path allocates nothing and takes no lock (its one try-lock is an atomic exchange):
// counted inside traiterBloc while it learns, tracks, switches hum banks, and while another
// thread posts installs, seeds and forgets and reads what is published.

#include "CompteurTempsReel.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
using namespace essais;
using compteur_temps_reel::Comptes;
using compteur_temps_reel::Surveillance;

// The counter must see what it is meant to see, or a zero below proves nothing.
TEST (CompteurTempsReel, VoitUneAllocationEtUnVerrou)
{
    if (! compteur_temps_reel::disponible())
        GTEST_SKIP() << compteur_temps_reel::raisonSansComptage();
    std::mutex verrou;
    std::vector<int>* v = nullptr;
    Comptes c;
    {
        Surveillance s;
        v = new std::vector<int> (100);
        std::lock_guard<std::mutex> garde (verrou);
        c = s.comptes();
    }
    delete v;
    EXPECT_GE (c.allocations, 2u);
    EXPECT_EQ (c.verrous, 1u);
}

TEST (TempsReel, TraiterBlocNAlloueRienEtNeVerrouillePas)
{
    Moteur m;
    const size_t n = sousSanitiseur ? 3 * 48000 : 6 * 48000;
    Canaux x { somme (bruitBlanc (n, 0.02, 81), sinus (n, 50.0, 48000.0, 0.1)), bruitBlanc (n, 0.02, 82) };
    std::vector<float> monoE (n), monoS (n);
    const size_t tailles[] = { 64, 1, 1024, 480, 2500, 333 };

    // A session that visits every branch of the audio path.
    auto reglagesA = [n] (size_t i) {
        const double t = static_cast<double> (i) / static_cast<double> (n); // 0..1
        Reglages r;
        r.ronflement = t < 0.3 ? 1 : (t < 0.5 ? 2 : (t < 0.7 ? 0 : 1));
        r.harmoniques = t < 0.4 ? 12 : 3;
        r.apprendre = t > 0.1 && t < 0.25;
        r.adaptatif = t < 0.6 || t > 0.8;
        r.ecoute = t > 0.45 && t < 0.55;
        r.mix = t > 0.65 ? 40.0f : 100.0f;
        r.sortie = t > 0.75 ? -6.0f : 0.0f;
        r.reduction = t > 0.85 ? 30.0f : 12.0f;
        return r;
    };

    const Profil p40 = [&] {
        Profil p;
        p.pasHz = m.frequence / m.tailleFft;
        p.dsp.assign (static_cast<size_t> (m.nombreRaies), 1e-9f);
        p.secondes = 1.0f;
        return p;
    }();

    std::atomic<bool> fini { false };
    std::atomic<int> tours { 0 };
    std::thread analyse ([&] {
        Profil lu;
        while (! fini)
        {
            switch (tours++ % 5)
            {
                case 0: m.installerProfil (p40); break;
                case 1: m.amorcerSuivi (p40); break;
                case 2: m.oublierProfil(); break;
                case 3: m.lireBruitAdaptatifPublie (lu); break;
                default: m.lireProfilPublie (lu); break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // A loaded machine may not run the other thread at all during one pass: the audio goes on,
    // over the same signal again, until it has met the commands and readings.
    Comptes c;
    int toursPendant = 0;
    {
        float* p[2] {};
        size_t k = 0;
        Surveillance s;
        while (toursPendant < 5)
        {
            const int toursAvant = tours.load();
            for (size_t i = 0; i < n;)
            {
                const size_t bloc = std::min (tailles[k++ % 6], n - i);
                p[0] = x[0].data() + i;
                p[1] = x[1].data() + i;
                const Reglages r = reglagesA (i);
                m.traiterBloc (p, 2, static_cast<int> (bloc), r, monoE.data() + i, monoS.data() + i);
                i += bloc;
            }
            toursPendant += tours.load() - toursAvant;
        }
        c = s.comptes();
    }
    fini = true;
    analyse.join();

    EXPECT_GE (toursPendant, 5) << "every command and reading should have met the running audio";
    EXPECT_TRUE (toutFini (x[0]));
    if (! compteur_temps_reel::disponible())
        GTEST_SKIP() << "scenario run; " << compteur_temps_reel::raisonSansComptage();
    EXPECT_EQ (c.allocations, 0u);
    EXPECT_EQ (c.liberations, 0u);
    EXPECT_EQ (c.verrous, 0u);
}

// The window reads the stored print's seconds every 33 ms under the lock: it copies nothing and
// allocates nothing there, with or without a print.
TEST (TempsReel, LireLesSecondesDuProfilNAlloueRien)
{
    Moteur m;
    m.preparer (48000.0, 1);
    float secondes = -1.0f;
    bool lu = true;
    Comptes sans, avec;
    {
        Surveillance s;
        lu = m.lireSecondesProfilPublie (secondes);
        sans = s.comptes();
    }
    EXPECT_FALSE (lu);
    EXPECT_EQ (secondes, -1.0f);

    Profil p;
    p.pasHz = 48000.0 / 4096.0;
    p.dsp.assign (2049, 1.0e-8f);
    p.secondes = 2.4f;
    m.installerProfil (p);
    {
        Surveillance s;
        lu = m.lireSecondesProfilPublie (secondes);
        avec = s.comptes();
    }
    EXPECT_TRUE (lu);
    EXPECT_FLOAT_EQ (secondes, 2.4f);

    if (! compteur_temps_reel::disponible())
        GTEST_SKIP() << "no counting in a ThreadSanitizer build";
    EXPECT_EQ (sans.allocations + sans.liberations, 0u);
    EXPECT_EQ (avec.allocations + avec.liberations, 0u);
}
} // namespace
