// The order of a parameter's changes when one of them waits for the next audio block: a
// leader's "regler" (and AUTO's values) wait; the host's automation, its edit controller, a
// control of the window and a restored state are made at once. Whatever the paths, the change
// made last is the one the parameter holds, and the host never hears an older one after it.

#include "BlocSuivant.h"
#include "DebruiteurProcessor.h"
#include "OutilsProcesseur.h"
#include "Parametres.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The values the host hears from the plug-in's audio blocks, by parameter index, in order.
struct OreilleDeLHote : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float valeur) override
    {
        if (dansUnBloc)
            entendu[index].push_back (valeur);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override {}
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}

    bool dansUnBloc = false;
    std::map<int, std::vector<float>> entendu;
};

enum class Chemin { chef, hote, fenetre, restaurer, bloc };

struct Etape
{
    Chemin chemin;
    const char* id = nullptr;
    float brut = 0.0f;
};

Etape chef (const char* id, float brut) { return { Chemin::chef, id, brut }; }
Etape hote (const char* id, float brut) { return { Chemin::hote, id, brut }; }
Etape fenetre (const char* id, float brut) { return { Chemin::fenetre, id, brut }; }
const Etape restaurer { Chemin::restaurer };
const Etape bloc { Chemin::bloc };

float brutDe (DebruiteurProcessor& p, const char* id)
{
    auto* parametre = p.arbreParametres.getParameter (id);
    return parametre->convertFrom0to1 (parametre->getValue());
}

struct Cas
{
    const char* nom;
    std::vector<Etape> etapes;
    std::map<std::string, float> attendu;   // plain values once a last block has run
    std::map<std::string, float> perdu;     // a dropped change, which no block may report
};
} // namespace

TEST (ChangementsEnAttente, LeDernierChangementDUnParametreGagne)
{
    // The saved state of every case: the defaults but "reduction" at 20 dB and "mix" at 60 %.
    const Cas table[] = {
        { "a restore drops the leader's changes waiting for a block, and Learn stays off",
          { chef ("apprendre", 1.0f), chef ("reduction", 30.0f), restaurer, bloc },
          { { "apprendre", 0.0f }, { "reduction", 20.0f } },
          { { "apprendre", 1.0f }, { "reduction", 30.0f } } },
        { "a restore drops a change even for a parameter it leaves as it was",
          { hote ("mix", 60.0f), chef ("mix", 10.0f), restaurer, bloc },
          { { "mix", 60.0f } },
          { { "mix", 10.0f } } },
        { "the host's automation or edit controller after a leader's change",
          { chef ("sortie", -6.0f), hote ("sortie", 3.0f), bloc },
          { { "sortie", 3.0f } },
          { { "sortie", -6.0f } } },
        { "a control of the window after a leader's change",
          { chef ("sortie", -6.0f), fenetre ("sortie", 3.0f), bloc },
          { { "sortie", 3.0f } },
          { { "sortie", -6.0f } } },
        { "another path's change drops only its own parameter's",
          { chef ("sortie", -6.0f), chef ("lissage", 80.0f), hote ("sortie", 3.0f), bloc },
          { { "sortie", 3.0f }, { "lissage", 80.0f } },
          { { "sortie", -6.0f } } },
        { "a leader's change after the host's is made by the next block",
          { hote ("sortie", 3.0f), chef ("sortie", -6.0f), bloc },
          { { "sortie", -6.0f } },
          {} },
        { "a leader's change after a restore is made by the next block",
          { chef ("reduction", 30.0f), restaurer, chef ("reduction", 35.0f), bloc },
          { { "reduction", 35.0f } },
          { { "reduction", 30.0f } } },
        { "the host's change after a block made the leader's",
          { chef ("sortie", -6.0f), bloc, hote ("sortie", 3.0f), bloc },
          { { "sortie", 3.0f } },
          {} },
        { "many blocks after the host's change, nothing older comes back",
          { chef ("harmoniques", 9.0f), hote ("harmoniques", 2.0f), bloc, bloc, bloc },
          { { "harmoniques", 2.0f } },
          { { "harmoniques", 9.0f } } },
    };

    for (const auto& c : table)
    {
        DebruiteurProcessor processeur;
        outils::regler (processeur, "reduction", 20.0f);
        outils::regler (processeur, "mix", 60.0f);
        juce::MemoryBlock etat;
        processeur.getStateInformation (etat);

        OreilleDeLHote oreille;
        processeur.addListener (&oreille);
        for (const auto& e : c.etapes)
        {
            auto* parametre = e.id != nullptr ? processeur.arbreParametres.getParameter (e.id) : nullptr;
            switch (e.chemin)
            {
                case Chemin::chef:
                    DebruiteurProcessor::reglerParametreBrut (processeur.changements, e.id, e.brut);
                    break;
                case Chemin::hote:
                    // What JUCE's VST3 wrapper does with the host's value, on whichever thread.
                    parametre->setValueNotifyingHost (parametre->convertTo0to1 (e.brut));
                    break;
                case Chemin::fenetre:
                    parametre->beginChangeGesture();
                    parametre->setValueNotifyingHost (parametre->convertTo0to1 (e.brut));
                    parametre->endChangeGesture();
                    break;
                case Chemin::restaurer:
                    processeur.setStateInformation (etat.getData(), (int) etat.getSize());
                    break;
                case Chemin::bloc:
                    oreille.dansUnBloc = true;
                    blocSuivant (processeur);
                    oreille.dansUnBloc = false;
                    break;
            }
        }
        oreille.dansUnBloc = true;
        blocSuivant (processeur);
        processeur.removeListener (&oreille);

        EXPECT_FALSE (processeur.changements.attend()) << c.nom;
        for (const auto& [id, brut] : c.attendu)
        {
            EXPECT_NEAR (brutDe (processeur, id.c_str()), brut, 1.0e-4f) << c.nom << ": " << id;
            // What the engine reads, and what the next save writes, is the same value.
            const int i = ChangementsEnAttente::indice (id);
            EXPECT_NEAR (processeur.valeursBrutes[(size_t) i]->load(), brut, 1.0e-4f) << c.nom << ": " << id;
        }

        // The host never heard a dropped change as an edit of the plug-in's own.
        for (const auto& [id, brut] : c.perdu)
        {
            auto* parametre = processeur.arbreParametres.getParameter (id);
            for (const float entendu : oreille.entendu[parametre->getParameterIndex()])
                EXPECT_NE (entendu, parametre->convertTo0to1 (brut)) << c.nom << ": " << id;
        }
    }
}

// The block's own setting of a value is no change of another path: a leader's change that
// arrives while the block tells the listeners of the one before waits for the next block.
TEST (ChangementsEnAttente, UnChangementLaissePendantLeBlocAttendLeSuivant)
{
    DebruiteurProcessor processeur;
    auto* sortie = processeur.arbreParametres.getParameter ("sortie");

    struct Arrivee : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (std::exchange (premier, false))
                DebruiteurProcessor::reglerParametreBrut (processeur->changements, "sortie", 3.0f);
        }
        void parameterGestureChanged (int, bool) override {}
        DebruiteurProcessor* processeur = nullptr;
        bool premier = true;
    } arrivee;
    arrivee.processeur = &processeur;

    DebruiteurProcessor::reglerParametreBrut (processeur.changements, "sortie", -6.0f);
    sortie->addListener (&arrivee);
    blocSuivant (processeur);
    EXPECT_NEAR (brutDe (processeur, "sortie"), -6.0f, 1.0e-4f);
    EXPECT_TRUE (processeur.changements.attend());
    blocSuivant (processeur);
    sortie->removeListener (&arrivee);
    EXPECT_NEAR (brutDe (processeur, "sortie"), 3.0f, 1.0e-4f);
    EXPECT_FALSE (processeur.changements.attend());
}

// A host may restore a state while its audio thread processes. Changes left before the restore
// are never made after it, whatever the block was doing when the restore came.
TEST (ChangementsEnAttente, UneRestaurationPendantLesBlocsNeLaissePasseRienDAvant)
{
    auto processeur = outils::processeurPrepare (48000.0, 2, 64);
    outils::arreterFilMesures (*processeur);
    juce::MemoryBlock etat;
    processeur->getStateInformation (etat);   // the defaults

    std::atomic<bool> fin { false };
    std::atomic<int> blocs { 0 };
    std::thread audio ([&] {
        while (! fin.load())
        {
            blocSuivant (*processeur);
            blocs.fetch_add (1);
        }
    });
    const auto attendreDeuxBlocs = [&] {
        const int depart = blocs.load();
        while (blocs.load() < depart + 2)
            std::this_thread::yield();
    };

    int ecarts = 0;
    for (int tour = 0; tour < 300; ++tour)
    {
        for (int i = 0; i < nombreParametres; ++i)
            processeur->changements.deposer (i, tour % 2 == 0 ? 1.0f : 0.9f);
        if (tour % 3 == 0)
            attendreDeuxBlocs();   // sometimes made before the restore, sometimes not
        processeur->setStateInformation (etat.getData(), (int) etat.getSize());
        attendreDeuxBlocs();
        for (auto* p : processeur->getParameters())
            if (p->getValue() != p->getDefaultValue())
                ++ecarts;
    }
    fin.store (true);
    audio.join();
    EXPECT_EQ (ecarts, 0);
}
