#include "Atomiques.h"
#include "OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

using namespace outils;

namespace
{
float dB (double moyenneCarres) { return (float) (10.0 * std::log10 (moyenneCarres)); }
}

TEST (Mesures, BeforeTheFirstBlockReadersSeeEmptyRingsAndNoHistory)
{
    auto p = std::make_unique<DebruiteurProcessor>();
    EXPECT_EQ (p->compteurAnneau.load(), 0);
    EXPECT_EQ (p->compteurHistorique.load(), 0);
    for (int i = 0; i < DebruiteurProcessor::tailleAnneau; ++i)
    {
        ASSERT_EQ (p->anneauEntree[(size_t) i].load(), 0.0f);
        ASSERT_EQ (p->anneauSortie[(size_t) i].load(), 0.0f);
    }
    for (int i = 0; i < DebruiteurProcessor::tailleHistorique; ++i)
    {
        ASSERT_EQ (p->historiqueEntree[(size_t) i].load(), -150.0f);
        ASSERT_EQ (p->historiqueSortie[(size_t) i].load(), -150.0f);
        ASSERT_EQ (p->historiqueBruit[(size_t) i].load(), -150.0f);
    }
    EXPECT_EQ (p->creteEntree.load(), 0.0f);
    EXPECT_EQ (p->nombreEchantillons.load(), 0);
}

// A steady tone gives its mean-square level in every history entry, once the latency has
// passed; with neutral settings the output history reads the same. Silence reads -150.
TEST (Mesures, ConstantLevelGivesTheExpectedDecibelsPerHistoryEntry)
{
    for (double amplitude : { 1.0, 0.1, 0.001, 0.0 })
    {
        SCOPED_TRACE (amplitude);
        auto p = processeurPrepare (48000.0);
        reglerNeutre (*p);
        // 1 kHz at 48 kHz: a 480-sample window holds exactly ten periods.
        traiter (*p, sinus (2, 48000, 48000.0, 1000.0, amplitude), 512);

        const float attendu = amplitude > 0.0 ? dB (amplitude * amplitude / 2.0) : -150.0f;
        const int entrees = p->compteurHistorique.load();
        ASSERT_EQ (entrees, 100);
        const int premiereComplete = (1536 + 479) / 480; // windows entirely after the latency
        for (int e = premiereComplete; e < entrees; ++e)
        {
            ASSERT_NEAR (p->historiqueEntree[(size_t) e].load(), attendu, 0.01f) << e;
            ASSERT_NEAR (p->historiqueSortie[(size_t) e].load(), attendu, 0.01f) << e;
        }
        // The first windows lie inside the latency: the engine's dry delay still holds silence.
        EXPECT_EQ (p->historiqueEntree[0].load(), -150.0f);
    }
}

TEST (Mesures, TheNoiseHistoryRecordsTheEnginesNoiseLevelAtEachWindowEnd)
{
    auto p = processeurPrepare (48000.0);
    traiter (*p, voixEtSouffle (2, 48000, 48000.0), 480);
    const int e = p->compteurHistorique.load();
    ASSERT_EQ (e, 100);
    EXPECT_EQ (p->historiqueBruit[(size_t) (e - 1)].load(), p->moteur.niveauBruitDb.load());
    EXPECT_GT (p->moteur.niveauBruitDb.load(), -150.0f);
}

TEST (Mesures, AThousandSamplesAt48kAddTwoEntriesAndLeaveFortyInTheWindow)
{
    auto p = processeurPrepare (48000.0);
    traiter (*p, sinus (2, 1000, 48000.0, 300.0, 0.3), 1000);
    EXPECT_EQ (p->compteurHistorique.load(), 2);
    traiter (*p, sinus (2, 439, 48000.0, 300.0, 0.3), 439);
    EXPECT_EQ (p->compteurHistorique.load(), 2);
    traiter (*p, sinus (2, 1, 48000.0, 300.0, 0.3), 1);
    EXPECT_EQ (p->compteurHistorique.load(), 3);
}

// The rings hold the engine's mono input (the mean of the channels, delayed by the latency)
// and its mono output, sample k at k & 8191, and their contents survive the counter's wrap.
TEST (Mesures, RingsHoldTheMonoSamplesAcrossTheCounterWrap)
{
    auto p = processeurPrepare (48000.0);
    reglerNeutre (*p);
    const int L = p->getLatencySamples();
    const int depart = DebruiteurProcessor::masqueCompteurAnneau - 999; // 1000 samples before the wrap
    p->compteurAnneau.store (depart);

    const int longueur = 6000;
    Signal entree (2, std::vector<float> ((size_t) longueur));
    for (int i = 0; i < longueur; ++i)
    {
        entree[0][(size_t) i] = (float) ((i % 1000) * 1.0e-3);
        entree[1][(size_t) i] = -0.5f * entree[0][(size_t) i];
    }
    traiter (*p, entree, 700);

    EXPECT_EQ (p->compteurAnneau.load(), longueur - 1000);
    for (int k = 0; k < longueur; ++k)
    {
        const auto i = (size_t) ((depart + k) & DebruiteurProcessor::masqueAnneau);
        const float attendu = k < L ? 0.0f : (entree[0][(size_t) (k - L)] + entree[1][(size_t) (k - L)]) / 2.0f;
        ASSERT_NEAR (p->anneauEntree[i].load(), attendu, 1e-7f) << k;
        ASSERT_NEAR (p->anneauSortie[i].load(), attendu, 1e-7f) << k;
    }
}

// At the largest int the history counter goes on from 1024: entries keep their places
// (index & 1023) and the latest 1024 stay valid.
TEST (Mesures, HistoryCounterJumpsFromTheLargestIntTo1024)
{
    auto p = processeurPrepare (48000.0);
    reglerNeutre (*p);
    const int L = p->getLatencySamples();

    // Four windows of warm-up, then seven windows of changing level.
    std::vector<float> signal;
    for (double a : { 0.5, 0.5, 0.5, 0.5, 0.5, 0.25, 0.125, 0.0625, 0.5, 0.25, 0.125 })
    {
        const auto morceau = sinus (1, 480, 48000.0, 1000.0, a);
        signal.insert (signal.end(), morceau[0].begin(), morceau[0].end());
    }
    const auto morceau = [&] (int debut, int n)
    {
        return Signal (2, std::vector<float> (signal.begin() + debut, signal.begin() + debut + n));
    };

    traiter (*p, morceau (0, 1920), 480);
    ASSERT_EQ (p->compteurHistorique.load(), 4);
    p->compteurHistorique.store (INT_MAX - 1);
    traiter (*p, morceau (1920, 7 * 480), 480);

    EXPECT_EQ (p->compteurHistorique.load(), 1024 + 5);
    // Level of the w-th window of the whole run: its mono input is the signal of L samples earlier.
    const auto niveauFenetre = [&] (int w)
    {
        double somme = 0.0;
        for (int k = 0; k < 480; ++k)
        {
            const int n = 480 * w + k - L;
            const double x = n < 0 ? 0.0 : signal[(size_t) n];
            somme += x * x;
        }
        return dB (somme / 480.0);
    };
    const int places[] = { INT_MAX - 1, INT_MAX, 1024, 1025, 1026, 1027, 1028 };
    for (int w = 0; w < 7; ++w)
        EXPECT_NEAR (p->historiqueEntree[(size_t) (places[w] & 1023)].load(), niveauFenetre (4 + w), 0.01f) << w;
    // Places never written keep their start value.
    EXPECT_EQ (p->historiqueEntree[5].load(), -150.0f);
}

// A reader that takes the meters while blocks are being processed loses nothing: what it took,
// plus what is left, is what the blocks put in.
TEST (Mesures, AConcurrentTakerOfTheMetersLosesNothing)
{
    auto p = processeurPrepare (48000.0);
    reglerNeutre (*p);
    const int L = p->getLatencySamples();

    // The processor's own measurement thread takes the meters every 300 ms too: stopped, so that
    // this reader is the only one and its sums can be checked against what the blocks put in.
    ASSERT_TRUE (p->filMesures->stopThread (2000));

    std::atomic<bool> fini { false };
    double energiePrise = 0.0;
    int64_t echantillonsPris = 0;
    float cretePrise = 0.0f;
    int prises = 0;
    std::thread preneur ([&]
    {
        while (! fini.load())
        {
            cretePrise = std::max (cretePrise, p->creteEntree.exchange (0.0f));
            p->reductionCrete.exchange (0.0f);
            energiePrise += p->energieEntree.exchange (0.0);
            p->energieSortie.exchange (0.0);
            echantillonsPris += p->nombreEchantillons.exchange (0);
            ++prises;
        }
    });

    // A constant 0.5 on both channels: every squared mono sample is exactly 0.25, so any
    // grouping of the sums is exact.
    const int bloc = 64, blocs = 20000;
    juce::AudioBuffer<float> tampon (2, bloc);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocs; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (tampon.getWritePointer (c), 0.5f, bloc);
        p->processBlock (tampon, midi);
    }
    fini.store (true);
    preneur.join();

    energiePrise += p->energieEntree.exchange (0.0);
    echantillonsPris += p->nombreEchantillons.exchange (0);
    cretePrise = std::max (cretePrise, p->creteEntree.exchange (0.0f));

    EXPECT_GT (prises, 10);
    EXPECT_EQ (echantillonsPris, (int64_t) bloc * blocs);
    EXPECT_EQ (energiePrise, 0.25 * ((double) bloc * blocs - L));
    EXPECT_EQ (cretePrise, 0.5f);
}

TEST (Mesures, AtomicMaximumOnlyRaisesAndAtomicAddSums)
{
    std::atomic<float> m { 3.0f };
    maximumAtomique (m, 2.0f);
    EXPECT_EQ (m.load(), 3.0f);
    maximumAtomique (m, 7.0f);
    EXPECT_EQ (m.load(), 7.0f);
    maximumAtomique (m, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (m.load(), 7.0f);

    std::atomic<double> s { 0.0 };
    std::thread a ([&] { for (int i = 0; i < 100000; ++i) ajoutAtomique (s, 1.0); });
    std::thread b ([&] { for (int i = 0; i < 100000; ++i) ajoutAtomique (s, 2.0); });
    a.join();
    b.join();
    EXPECT_EQ (s.load(), 300000.0);
}
