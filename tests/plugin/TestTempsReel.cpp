#include "CompteurTempsReel.h"
#include "OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace outils;
namespace crt = compteur_temps_reel;

// The audio path allocates nothing and takes no lock, whatever the block size, the layout, the
// settings or the bypass state. Everything a host does between blocks (automation, a state
// load that hands the engine a print) happens outside the counted scope, as on a real host's
// other threads; what the audio thread then does with it is counted.
TEST (TempsReel, ProcessingAndBypassedProcessingNeitherAllocateNorLock)
{
    struct Cas { int canaux; bool contourne; };
    for (const auto& cas : { Cas { 2, false }, Cas { 1, false }, Cas { 2, true }, Cas { 1, true } })
    {
        for (int bloc : { 1, 64, 512, 2500, 4096 })
        {
            SCOPED_TRACE (juce::String (cas.canaux) + (cas.contourne ? " bypassed, " : " active, ") + juce::String (bloc));
            auto p = processeurPrepare (48000.0, cas.canaux, bloc);
            // Both captures listening: the AUTO button's and the one for a leader's request.
            p->reglageAuto.basculer (&p->arbreParametres);
            ASSERT_TRUE (p->ecouteChef.recevoir (juce::JSON::parse ("{\"type\": \"ecoute-chef\", \"n\": 1}"), &p->arbreParametres));
            const auto entree = voixEtSouffle (2, 48000, 48000.0, (uint32_t) bloc);

            juce::AudioBuffer<float> tampon (2, bloc);
            juce::MidiBuffer midi;
            crt::Comptes total;
            const int blocs = std::max (8, 24000 / bloc);
            for (int b = 0; b < blocs; ++b)
            {
                // Between blocks: what the host's other threads would do.
                if (b == blocs / 4)
                {
                    regler (*p, "ronflement", 1.0f);
                    regler (*p, "apprendre", 1.0f);
                }
                if (b == blocs / 2)
                {
                    regler (*p, "apprendre", 0.0f);
                    regler (*p, "ecoute", 1.0f);
                    juce::MemoryBlock etat;
                    p->getStateInformation (etat);
                    p->setStateInformation (etat.getData(), (int) etat.getSize());
                }
                for (int c = 0; c < 2; ++c)
                    tampon.copyFrom (c, 0, entree[(size_t) c].data() + (b * bloc) % (48000 - bloc), bloc);

                crt::Surveillance surveillance;
                p->setNonRealtime (false); // as the VST3 wrapper does before every block
                if (cas.contourne)
                    p->processBlockBypassed (tampon, midi);
                else
                    p->processBlock (tampon, midi);
                const auto c = surveillance.comptes();
                total.allocations += c.allocations;
                total.liberations += c.liberations;
                total.verrous += c.verrous;
            }

            if (! crt::disponible())
                GTEST_SKIP() << "scenario run; " << crt::raisonSansComptage();
            EXPECT_EQ (total.allocations, 0u);
            EXPECT_EQ (total.liberations, 0u);
            EXPECT_EQ (total.verrous, 0u);
            EXPECT_GT (p->compteurAnneau.load(), 0);
            EXPECT_GT (p->reglageAuto.positionEcriture.load(), 0);
            EXPECT_GT (p->ecouteChef.reglageAuto.positionEcriture.load(), 0);
        }
    }
}

// The counter itself sees what it must catch, so a zero above means something.
TEST (TempsReel, TheCounterSeesAnAllocationAndALock)
{
    if (! crt::disponible())
        GTEST_SKIP() << crt::raisonSansComptage();
    crt::Surveillance surveillance;
    auto* x = new std::vector<float> (100);
    delete x;
    std::mutex m;
    m.lock();
    m.unlock();
    const auto c = surveillance.comptes();
    EXPECT_GE (c.allocations, 2u);
    EXPECT_GE (c.verrous, 1u);
}
