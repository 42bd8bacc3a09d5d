// The engine shared between threads: a reader holding the lock, commands and readings from other
// threads while audio runs, and a preparation during an analysis. Run under ThreadSanitizer in CI
// (label "fils").

#include "Signaux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace essais;
using namespace std::chrono_literals;

// The settings of a busy session at sample i: tracking, hum, a learning that ends at 1.5 s.
Reglages reglagesA (size_t i)
{
    Reglages r;
    r.ronflement = 1;
    r.harmoniques = 6;
    r.apprendre = i >= 24000 && i < 72000;
    return r;
}

void traiterSeance (Moteur& m, Canaux& x, size_t debut, size_t fin, size_t bloc)
{
    for (size_t i = debut; i < fin; i += bloc)
        traiter (m, x, i, std::min (bloc, fin - i), reglagesA (i), bloc);
}

// Another thread holding the lock for 500 ms (over the end of a learning and several publications)
// must not change a single output sample: the audio thread only postpones its publications.
TEST (VerrouTenu, LaSortieResteIdentiqueBitPourBit)
{
    const size_t n = 3 * 48000, debutTenu = 60000, finTenu = 90000; // learning ends at 72000
    const Canaux entree { somme (bruitBlanc (n, 0.02, 71), sinus (n, 50.0, 48000.0, 0.1)), bruitBlanc (n, 0.02, 72) };

    Moteur reference;
    Canaux attendu = entree;
    traiterSeance (reference, attendu, 0, n, 64);

    Moteur m;
    Canaux x = entree;
    traiterSeance (m, x, 0, debutTenu, 64);

    // The reader holds the lock for 500 ms, and longer if a slow (sanitized, loaded) machine has
    // not processed the whole segment by then.
    std::atomic<bool> tenu { false }, segmentTraite { false };
    std::thread lecteur ([&] {
        m.verrouiller();
        tenu = true;
        std::this_thread::sleep_for (500ms);
        while (! segmentTraite)
            std::this_thread::sleep_for (1ms);
        m.deverrouiller();
    });
    while (! tenu)
        std::this_thread::yield();
    traiterSeance (m, x, debutTenu, finTenu, 64);
    segmentTraite = true;
    lecteur.join();

    Profil p;
    EXPECT_FALSE (m.lireProfilPublie (p)); // the learned print waits for a free frame...
    EXPECT_TRUE (m.aUnProfil.load());      // ...though it is in use
    traiterSeance (m, x, finTenu, n, 64);

    EXPECT_TRUE (memesBits (x[0], attendu[0]));
    EXPECT_TRUE (memesBits (x[1], attendu[1]));
    Profil q;
    ASSERT_TRUE (m.lireProfilPublie (p));
    ASSERT_TRUE (reference.lireProfilPublie (q));
    EXPECT_EQ (p.dsp, q.dsp);
    EXPECT_EQ (p.secondes, q.secondes);
}

// Commands and readings from another thread while audio runs: nothing torn, nothing lost, and
// the last command wins.
TEST (AutresFils, CommandesEtLecturesPendantLeTraitement)
{
    Moteur m;
    const size_t n = sousSanitiseur ? 2 * 48000 : 3 * 48000; // past the end of the learning either way
    Canaux x { somme (bruitBlanc (n, 0.02, 73), sinus (n, 60.0, 48000.0, 0.1)), bruitBlanc (n, 0.02, 74) };
    const Profil p40 = profilPlat (m, -40.0, 1.0f), p50 = profilPlat (m, -50.0, 2.0f);

    std::atomic<bool> fini { false };
    std::atomic<int> tours { 0 };
    std::thread analyse ([&] {
        Profil lu;
        while (! fini)
        {
            switch (tours++ % 6)
            {
                case 0: m.installerProfil (p40); break;
                case 1: m.amorcerSuivi (p50); break;
                case 2: m.oublierProfil(); break;
                case 3: m.lireProfilPublie (lu); break;
                case 4: m.lireBruitPublie (lu); break;
                default: m.lireBruitAdaptatifPublie (lu); break;
            }
            if (lu.dsp.size() > 0)
            {
                EXPECT_EQ (lu.dsp.size(), static_cast<size_t> (m.nombreRaies));
            }
            std::this_thread::sleep_for (100us);
        }
    });
    // A loaded machine (or Wine) may not run the other thread at all during one pass: the
    // audio goes on, over the same signal again, until it has met a whole round of commands.
    int toursPendant = 0;
    while (toursPendant < 6)
    {
        const int toursAvant = tours.load();
        traiterSeance (m, x, 0, n, 64);
        toursPendant += tours.load() - toursAvant;
    }
    fini = true;
    analyse.join();
    EXPECT_GE (toursPendant, 6) << "every command and reading should have met the running audio";
    EXPECT_TRUE (toutFini (x[0]));
    EXPECT_TRUE (toutFini (x[1]));

    // Quiet again: the last command is the one that holds.
    m.installerProfil (p50);
    Canaux y { bruitBlanc (trames (m, 2), 0.02, 75) };
    traiter (m, y, reglagesNeutres(), 64);
    EXPECT_TRUE (m.profilActif);
    EXPECT_NEAR (m.profil[10] / (1e-5 * m.puissanceFenetre), 1.0, 1e-5);
    Profil lu;
    ASSERT_TRUE (m.lireProfilPublie (lu));
    EXPECT_EQ (lu.secondes, 2.0f);
}

// A preparation (new rate, new grid) while an analysis thread installs, seeds and reads: every
// vector the other thread sees has the grid it reads with it.
TEST (AutresFils, PreparerPendantUneAnalyse)
{
    Moteur m;
    std::atomic<bool> fini { false };
    std::atomic<int> lectures { 0 };
    std::thread analyse ([&] {
        Profil source;
        source.pasHz = 44100.0 / 2048.0;
        source.dsp.assign (1025, 1e-9f);
        source.secondes = 1.0f;
        Profil lu;
        while (! fini)
        {
            m.installerProfil (source);
            m.amorcerSuivi (source);
            if (m.lireProfilPublie (lu))
            {
                // pasHz and size are read together under the lock: they describe the same grid.
                const double fs = lu.pasHz * static_cast<double> ((lu.dsp.size() - 1) * 2);
                EXPECT_TRUE (fs == 44100.0 || fs == 48000.0 || fs == 96000.0) << fs;
                ++lectures;
            }
            m.lireBruitPublie (lu);
        }
    });
    const double frequences[] = { 44100.0, 96000.0, 48000.0 };
    const int preparations = sousSanitiseur ? 30 : 150;
    for (int i = 0; i < preparations; ++i)
    {
        m.preparer (frequences[i % 3], 2);
        Canaux x { bruitBlanc (trames (m, 5), 0.01, 76), bruitBlanc (trames (m, 5), 0.01, 77) };
        traiter (m, x, Reglages(), 256); // the host never processes while it prepares
    }
    fini = true;
    analyse.join();
    EXPECT_GT (lectures.load(), 0);
    EXPECT_EQ (m.frequence, frequences[(preparations - 1) % 3]);
    Profil lu;
    ASSERT_TRUE (m.lireProfilPublie (lu));
    EXPECT_EQ (lu.dsp.size(), static_cast<size_t> (m.nombreRaies));
    EXPECT_DOUBLE_EQ (lu.pasHz, m.frequence / m.tailleFft);
}
} // namespace
