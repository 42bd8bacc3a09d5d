#include "OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace outils;

namespace
{
struct Instantane
{
    int compteurAnneau, compteurHistorique;
    double instantDernierSon;
    float creteEntree, reductionCrete;
    double energieEntree, energieSortie;
    int64_t nombreEchantillons;
    int position, compteurSaut;

    explicit Instantane (const DebruiteurProcessor& p)
        : compteurAnneau (p.compteurAnneau.load()), compteurHistorique (p.compteurHistorique.load()),
          instantDernierSon (p.instantDernierSon.load()), creteEntree (p.creteEntree.load()),
          reductionCrete (p.reductionCrete.load()), energieEntree (p.energieEntree.load()),
          energieSortie (p.energieSortie.load()), nombreEchantillons (p.nombreEchantillons.load()),
          position (p.moteur.position), compteurSaut (p.moteur.compteurSaut)
    {
    }

    bool operator== (const Instantane& o) const
    {
        return compteurAnneau == o.compteurAnneau && compteurHistorique == o.compteurHistorique
            && instantDernierSon == o.instantDernierSon && creteEntree == o.creteEntree
            && reductionCrete == o.reductionCrete && energieEntree == o.energieEntree
            && energieSortie == o.energieSortie && nombreEchantillons == o.nombreEchantillons
            && position == o.position && compteurSaut == o.compteurSaut;
    }
};

bool memesBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

// Whatever block size the host picks, the listener hears the same thing, bit for bit, and the
// published rings and histories end up the same.
TEST (FluxDesBlocs, HostBlockSizesGiveBitIdenticalOutput)
{
    const double fs = 48000.0;
    const auto entree = voixEtSouffle (2, 96000, fs);

    Signal reference;
    std::vector<float> anneauReference, historiqueReference;
    for (int bloc : { 4096, 1, 64, 512, 2500 })
    {
        SCOPED_TRACE (bloc);
        auto p = processeurPrepare (fs);
        const auto sortie = traiter (*p, entree, bloc);

        std::vector<float> anneau, historique;
        for (auto& x : p->anneauSortie) anneau.push_back (x.load());
        for (auto& x : p->historiqueSortie) historique.push_back (x.load());
        EXPECT_EQ (p->compteurAnneau.load(), 96000);
        EXPECT_EQ (p->compteurHistorique.load(), 200);

        if (reference.empty())
        {
            reference = sortie;
            anneauReference = anneau;
            historiqueReference = historique;
            // The engine really worked on it: the output is neither silent nor the input.
            EXPECT_FALSE (memesBits (sortie[0], entree[0]));
            EXPECT_GT (*std::max_element (sortie[0].begin(), sortie[0].end()), 0.05f);
            continue;
        }
        EXPECT_TRUE (memesBits (sortie[0], reference[0]));
        EXPECT_TRUE (memesBits (sortie[1], reference[1]));
        EXPECT_TRUE (memesBits (anneau, anneauReference));
        EXPECT_TRUE (memesBits (historique, historiqueReference));
    }
}

// A host block of 2500 samples reaches the engine as 1024 + 1024 + 452 samples, all with the
// snapshot taken at the block's start. A private engine driven exactly that way is the
// reference: same output, same mono samples in the rings, and the block's peak reduction is the
// largest one the engine reported after each of those three chunks. The processor's chunk
// buffers, left as the last chunk wrote them, show the chunk boundaries themselves.
TEST (FluxDesBlocs, ABlockOf2500ReachesTheEngineAs1024Plus1024Plus452WithOneSnapshot)
{
    const double fs = 48000.0;
    auto p = processeurPrepare (fs);
    arreterFilMesures (*p);
    Moteur moteurReference;
    moteurReference.preparer (fs, 2);
    const auto reglages = p->lireReglages();

    // A second of hiss with a tone coming in, so that the engine's reduction moves from chunk to
    // chunk during the block under test.
    const int avant = 48000;
    auto entree = voixEtSouffle (2, avant + 2500, fs, 7);
    for (int i = avant + 1200; i < avant + 2500; ++i)
        for (auto& voie : entree)
            voie[(size_t) i] += 0.5f * (float) std::sin (0.05 * i);

    // Warm-up in blocks of 1000, which reach the engine whole.
    Signal debut (2);
    for (int c = 0; c < 2; ++c)
        debut[(size_t) c].assign (entree[(size_t) c].begin(), entree[(size_t) c].begin() + avant);
    traiter (*p, debut, 1000);
    std::vector<float> tranche[2], mono (1024), monoS (1024);
    for (int d = 0; d < avant; d += 1000)
    {
        float* voies[2] = { entree[0].data() + d, entree[1].data() + d };
        std::vector<float> copie0 (voies[0], voies[0] + 1000), copie1 (voies[1], voies[1] + 1000);
        float* copies[2] = { copie0.data(), copie1.data() };
        moteurReference.traiterBloc (copies, 2, 1000, reglages, nullptr, nullptr);
    }

    // The block under test.
    p->reductionCrete.store (0.0f);
    const int compteurAvant = p->compteurAnneau.load();
    juce::AudioBuffer<float> tampon (2, 2500);
    for (int c = 0; c < 2; ++c)
        tampon.copyFrom (c, 0, entree[(size_t) c].data() + avant, 2500);
    juce::MidiBuffer midi;
    p->processBlock (tampon, midi);

    Signal attendu (2, std::vector<float> (2500));
    std::vector<float> monoEntreeAttendue, monoSortieAttendue, reductions;
    for (int c = 0; c < 2; ++c)
        std::copy (entree[(size_t) c].begin() + avant, entree[(size_t) c].end(), attendu[(size_t) c].begin());
    for (int d : { 0, 1024, 2048 })
    {
        const int n = std::min (1024, 2500 - d);
        float* voies[2] = { attendu[0].data() + d, attendu[1].data() + d };
        moteurReference.traiterBloc (voies, 2, n, reglages, mono.data(), monoS.data());
        monoEntreeAttendue.insert (monoEntreeAttendue.end(), mono.begin(), mono.begin() + n);
        monoSortieAttendue.insert (monoSortieAttendue.end(), monoS.begin(), monoS.begin() + n);
        reductions.push_back (-moteurReference.reductionDb.load());
    }

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (std::equal (attendu[(size_t) c].begin(), attendu[(size_t) c].end(), tampon.getReadPointer (c)));
    for (int k = 0; k < 2500; ++k)
    {
        const auto i = (size_t) ((compteurAvant + k) & DebruiteurProcessor::masqueAnneau);
        ASSERT_EQ (p->anneauEntree[i].load(), monoEntreeAttendue[(size_t) k]) << k;
        ASSERT_EQ (p->anneauSortie[i].load(), monoSortieAttendue[(size_t) k]) << k;
    }

    EXPECT_EQ (p->reductionCrete.load(), std::max ({ 0.0f, reductions[0], reductions[1], reductions[2] }));

    // The chunk buffer shows where the chunks fell: the last chunk (452 samples from 2048)
    // overwrote its start, and its tail still holds the end of the chunk before, which must
    // therefore have started at 1024 and run to 2047.
    for (int k = 0; k < 1024; ++k)
    {
        const int echantillon = k < 452 ? 2048 + k : 1024 + k;
        ASSERT_EQ (p->monoEntree[k], monoEntreeAttendue[(size_t) echantillon]) << k;
        ASSERT_EQ (p->monoSortie[k], monoSortieAttendue[(size_t) echantillon]) << k;
    }
}

TEST (FluxDesBlocs, AStereoBufferOnAMonoBusHasChannelOneClearedAndChannelZeroProcessed)
{
    const double fs = 48000.0;
    auto p = processeurPrepare (fs, 1);
    Moteur moteurReference;
    moteurReference.preparer (fs, 1);
    const auto reglages = p->lireReglages();

    const auto entree = voixEtSouffle (2, 8192, fs);
    const auto sortie = traiter (*p, entree, 512);

    auto attendu = entree[0];
    for (int d = 0; d < 8192; d += 512)
    {
        float* voie[1] = { attendu.data() + d };
        moteurReference.traiterBloc (voie, 1, 512, reglages, nullptr, nullptr);
    }
    EXPECT_TRUE (memesBits (sortie[0], attendu));
    EXPECT_TRUE (std::all_of (sortie[1].begin(), sortie[1].end(), [] (float x) { return x == 0.0f; }));
}

// A block the processor cannot use passes untouched and leaves every published value and the
// engine where they were: no samples at all, or a mono buffer while the bus is stereo.
TEST (FluxDesBlocs, ABlockWithoutSamplesOrWithTooFewChannelsChangesAndMeasuresNothing)
{
    struct Cas { int canauxTampon, echantillons; bool contourne; };
    for (const auto& cas : { Cas { 2, 0, false }, Cas { 2, 0, true }, Cas { 1, 64, false }, Cas { 1, 64, true } })
    {
        SCOPED_TRACE (juce::String (cas.canauxTampon) + " x " + juce::String (cas.echantillons));
        auto p = processeurPrepare (48000.0);
        arreterFilMesures (*p);
        traiter (*p, voixEtSouffle (2, 3000, 48000.0), 1000);
        const Instantane avant (*p);

        juce::AudioBuffer<float> tampon (cas.canauxTampon, cas.echantillons);
        for (int c = 0; c < cas.canauxTampon; ++c)
            for (int i = 0; i < cas.echantillons; ++i)
                tampon.setSample (c, i, 0.5f);
        juce::MidiBuffer midi;
        if (cas.contourne)
            p->processBlockBypassed (tampon, midi);
        else
            p->processBlock (tampon, midi);

        EXPECT_TRUE (Instantane (*p) == avant);
        for (int c = 0; c < cas.canauxTampon; ++c)
            for (int i = 0; i < cas.echantillons; ++i)
                ASSERT_EQ (tampon.getSample (c, i), 0.5f);
    }
}

// Bypassed, the plug-in plays its input delayed by exactly its latency, whatever the settings,
// and keeps publishing rings, histories and energies, but never reports the track as playing.
TEST (FluxDesBlocs, ABypassedBlockIsTheInputDelayedByTheLatency)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (fs);
        auto p = processeurPrepare (fs);
        arreterFilMesures (*p);
        const int L = p->getLatencySamples();
        EXPECT_EQ (L, fs == 44100.0 ? 1412 : 1536);

        // Settings that would change the sound a lot if they were applied.
        regler (*p, "reduction", 40.0f);
        regler (*p, "ronflement", 1.0f);
        regler (*p, "mix", 50.0f);
        regler (*p, "sortie", 12.0f);
        regler (*p, "ecoute", 1.0f);

        auto entree = voixEtSouffle (2, 6000, fs, 3);
        entree[0][100] = 0.9f;
        entree[1][100] = -0.8f;
        const auto sortie = traiter (*p, entree, 512, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 6000; ++i)
                ASSERT_EQ (sortie[(size_t) c][(size_t) i], i < L ? 0.0f : entree[(size_t) c][(size_t) (i - L)])
                    << "channel " << c << " sample " << i;

        EXPECT_EQ (p->instantDernierSon.load(), 0.0);
        EXPECT_EQ (p->creteEntree.load(), 0.0f);
        EXPECT_EQ (p->compteurAnneau.load(), 6000);
        EXPECT_GT (p->compteurHistorique.load(), 0);
        EXPECT_GT (p->energieEntree.load(), 0.0);
        EXPECT_GT (p->energieSortie.load(), 0.0);
        EXPECT_EQ (p->nombreEchantillons.load(), 6000);
        EXPECT_GT (p->historiqueEntree[(size_t) p->compteurHistorique.load() - 1].load(), -60.0f);
    }
}

// The audible-time threshold is strict, and the peak skips samples that are not numbers.
TEST (FluxDesBlocs, InputPeakAndAudibleTime)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Cas { float echantillon, autre; bool audible; float crete; };
    const Cas table[] = {
        { 1.0e-4f, 0.0f, false, 1.0e-4f },
        { std::nextafter (1.0e-4f, 1.0f), 0.0f, true, std::nextafter (1.0e-4f, 1.0f) },
        { -0.25f, 0.0f, true, 0.25f },
        { inf, 0.125f, true, 0.125f },
        { -inf, 0.0f, false, 0.0f },
        { nan, 0.5f, true, 0.5f },
    };
    for (const auto& cas : table)
    {
        SCOPED_TRACE (cas.echantillon);
        auto p = processeurPrepare (48000.0);
        arreterFilMesures (*p);
        juce::AudioBuffer<float> tampon (2, 256);
        tampon.clear();
        tampon.setSample (1, 17, cas.echantillon);
        tampon.setSample (0, 200, cas.autre);
        juce::MidiBuffer midi;
        const double avant = juce::Time::getMillisecondCounterHiRes();
        p->processBlock (tampon, midi);

        EXPECT_EQ (p->creteEntree.load(), cas.crete);
        if (cas.audible)
            EXPECT_GE (p->instantDernierSon.load(), avant);
        else
            EXPECT_EQ (p->instantDernierSon.load(), 0.0);
    }
}

// 10 ms of audio per history entry, whatever the rate: the number of entries after a given
// number of samples shows the window length.
TEST (FluxDesBlocs, HistoryWindowIsTenMillisecondsAtEveryRate)
{
    struct Cas { double fs; int fenetre; };
    for (const auto& cas : { Cas { 44100.0, 441 }, Cas { 48000.0, 480 }, Cas { 22050.0, 220 }, Cas { 1000.01, 10 },
                             Cas { 768000.0, 7680 } })
    {
        SCOPED_TRACE (cas.fs);
        auto p = processeurPrepare (cas.fs);
        const auto entree = sinus (2, 3 * cas.fenetre - 1, 48000.0, 10.0, 0.1);
        traiter (*p, entree, 64);
        EXPECT_EQ (p->compteurHistorique.load(), 2);
        traiter (*p, sinus (2, 1, 48000.0, 10.0, 0.1), 64);
        EXPECT_EQ (p->compteurHistorique.load(), 3);
    }

    // Before the first preparation the window is 480 samples.
    auto p = std::make_unique<DebruiteurProcessor>();
    traiter (*p, sinus (2, 959, 48000.0, 10.0, 0.1), 512);
    EXPECT_EQ (p->compteurHistorique.load(), 1);
}

// A rate outside 1 kHz (excluded) to 768 kHz is a host's fault: the audio passes as it came,
// undelayed (latency 0), nothing is measured, and AUTO is not ready, until a usable rate.
TEST (FluxDesBlocs, AnUnusableRatePassesTheAudioThrough)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double fs : { 1000.0, 768000.01, 0.0, -44100.0, 1e9, std::numeric_limits<double>::quiet_NaN(), inf })
    {
        SCOPED_TRACE (fs);
        auto p = processeurPrepare (fs);
        arreterFilMesures (*p);
        EXPECT_EQ (p->getLatencySamples(), 0);
        EXPECT_EQ (p->reglageAuto.longueurCapture(), 0);

        const auto entree = voixEtSouffle (2, 6000, 48000.0);
        for (bool contourne : { false, true })
            EXPECT_EQ (traiter (*p, entree, 512, contourne), entree);
        EXPECT_EQ (p->compteurAnneau.load(), 0);
        EXPECT_EQ (p->compteurHistorique.load(), 0);
        EXPECT_EQ (p->creteEntree.load(), 0.0f);

        p->prepareToPlay (48000.0, 512);
        EXPECT_EQ (p->getLatencySamples(), 1536);
        EXPECT_EQ (p->reglageAuto.longueurCapture(), 288000);
        traiter (*p, entree, 512);
        EXPECT_EQ (p->compteurAnneau.load(), 6000);
    }
}

// The latency is known from construction (that of 48 kHz), for hosts that read it before
// preparing; the host hears of it again only when a preparation changes it.
TEST (FluxDesBlocs, TheLatencyIsReportedFromConstructionThenOnlyWhenItChanges)
{
    struct Auditeur : juce::AudioProcessorListener
    {
        int latences = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            if (d.latencyChanged)
                ++latences;
        }
    } auditeur;

    auto p = std::make_unique<DebruiteurProcessor>();
    EXPECT_EQ (p->getLatencySamples(), 1536);
    p->addListener (&auditeur);
    p->prepareToPlay (48000.0, 512);
    p->prepareToPlay (48000.0, 1024);
    EXPECT_EQ (auditeur.latences, 0);
    EXPECT_EQ (p->getLatencySamples(), 1536);

    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (auditeur.latences, 1);
    EXPECT_EQ (p->getLatencySamples(), 1412);
    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (auditeur.latences, 1);
    p->removeListener (&auditeur);
}

TEST (FluxDesBlocs, OnlyMatchingMonoOrStereoLayoutsAreAccepted)
{
    using Set = juce::AudioChannelSet;
    struct Cas { Set entree, sortie; bool accepte; };
    const Cas table[] = {
        { Set::mono(), Set::mono(), true },        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },     { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    auto p = std::make_unique<DebruiteurProcessor>();
    for (const auto& c : table)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (c.entree);
        l.outputBuses.add (c.sortie);
        EXPECT_EQ (p->checkBusesLayoutSupported (l), c.accepte) << c.entree.getDescription() << " -> " << c.sortie.getDescription();
    }
}

TEST (Identite, NameProgramsAndBuses)
{
    auto p = std::make_unique<DebruiteurProcessor>();
    EXPECT_EQ (p->getName(), "Mirelune");
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0).toStdString(), "D\xc3\xa9" "faut");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->hasEditor());
    ASSERT_EQ (p->getBusCount (true), 1);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Entree");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Sortie");
    EXPECT_EQ (p->getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p->getBus (true, 0)->isEnabledByDefault());

    // Each call of the creation hook makes an independent instance.
    std::unique_ptr<juce::AudioProcessor> a (createPluginFilter()), b (createPluginFilter());
    ASSERT_NE (dynamic_cast<DebruiteurProcessor*> (a.get()), nullptr);
    regler (*dynamic_cast<DebruiteurProcessor*> (a.get()), "reduction", 30.0f);
    EXPECT_FLOAT_EQ (dynamic_cast<DebruiteurProcessor*> (b.get())->lireReglages().reduction, 12.0f);
}
