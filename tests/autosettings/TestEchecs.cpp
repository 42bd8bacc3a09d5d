#include "Proposition.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Memory running out in the middle of an analysis must come back as an error text, never as
// an exception through the worker thread. The k-th allocation on the test's thread can be made
// to fail (once, as a large request fails while small ones still succeed).
namespace
{
thread_local long allocationsAvantEchec = -1; // negative: never fail

void* allouer (std::size_t taille)
{
    if (allocationsAvantEchec == 0)
    {
        allocationsAvantEchec = -1;
        throw std::bad_alloc();
    }
    if (allocationsAvantEchec > 0)
        --allocationsAvantEchec;
    if (void* p = std::malloc (taille == 0 ? 1 : taille))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t taille) { return allouer (taille); }
void* operator new[] (std::size_t taille) { return allouer (taille); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace velmora::autoreglage;

namespace
{
TEST (Echecs, unManqueDeMemoireDevientLErreurLeCalculAEchoue)
{
    const double fs = 48000.0;
    juce::AudioBuffer<float> b (2, 36000);
    b.clear();
    signaux::ajouterVoix (b, fs, -20.0, true, 51);
    signaux::ajouterBruitBlanc (b, -60.0, 52);

    const std::string texte = "le calcul a \xc3\xa9" "chou\xc3\xa9";
    int echecs = 0;
    bool reussite = false;
    // Fail at points spread over the whole computation, from the first allocation on; past
    // the last one the analysis succeeds.
    for (long k = 0; ! reussite && k < 1000000; k = k < 8 ? k + 1 : k * 2)
    {
        Profil sortie;
        sortie.pasHz = 1.0;
        sortie.dsp = { 3.0f, 3.0f };
        allocationsAvantEchec = k;
        Resultat r;
        EXPECT_NO_THROW (r = analyserEtProposer (b, fs, &sortie, nullptr, 24.0)) << k;
        allocationsAvantEchec = -1;

        if (r.erreur.isEmpty())
        {
            reussite = true;
            EXPECT_FALSE (r.reglages.empty());
            continue;
        }
        ++echecs;
        EXPECT_EQ (r.erreur.toStdString(), texte) << k;
        EXPECT_TRUE (r.reglages.empty());
        EXPECT_TRUE (r.resume.isEmpty());
        EXPECT_EQ (sortie.dsp, (std::vector<float> { 3.0f, 3.0f })) << k;
    }
    EXPECT_TRUE (reussite);
    EXPECT_GT (echecs, 10);
}
} // namespace
