#include "BlocSuivant.h"
#include "ChefEssai.h"
#include "DebruiteurProcessor.h"
#include "OutilsObjets.h"
#include "Parametres.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace velmora::reseau;

namespace
{
// What a host sees of each parameter: gestures and value changes, in order.
struct Espion : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { evenements.push_back ("valeur " + std::to_string (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { evenements.push_back ("debut " + std::to_string (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { evenements.push_back ("fin " + std::to_string (index)); }
    std::vector<std::string> evenements;
};

std::string nomsDesFils()
{
    std::string noms;
    if (auto* d = opendir ("/proc/self/task"))
    {
        while (auto* e = readdir (d))
            if (e->d_name[0] != '.')
                noms += juce::File ("/proc/self/task/" + juce::String (e->d_name) + "/comm").loadFileAsString().trim().toStdString() + " ";
        closedir (d);
    }
    return noms;
}

int indexDe (const char* id)
{
    for (int i = 0; i < nombreParametres; ++i)
        if (juce::String (identifiantsParametres[i]) == id)
            return i;
    return -1;
}
} // namespace

TEST (ProcesseurReseau, BonjourPorteLesDixParametres)
{
    ChefEssai chef (portDeBase());
    DebruiteurProcessor processeur;
    ASSERT_TRUE (chef.accepter());
    const auto bonjour = chef.attendreType ("bonjour");
    ASSERT_FALSE (bonjour.isVoid());
    EXPECT_EQ (bonjour["plugin"].toString(), "Mirelune");
    EXPECT_EQ (bonjour["id"].toString(), processeur.membre.id);

    const auto* liste = bonjour["parametres"].getArray();
    ASSERT_NE (liste, nullptr);
    ASSERT_EQ (liste->size(), nombreParametres);
    for (int i = 0; i < nombreParametres; ++i)
    {
        const auto& p = liste->getReference (i);
        EXPECT_EQ (p["id"].toString(), identifiantsParametres[i]);
        auto* o = p.getDynamicObject();
        ASSERT_NE (o, nullptr);
        const auto& proprietes = o->getProperties();
        const char* cles[] = { "id", "nom", "valeur", "brut", "texte", "pas" };
        ASSERT_EQ (proprietes.size(), 6);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (proprietes.getName (k).toString(), cles[k]);
        EXPECT_FLOAT_EQ ((float) p["brut"], processeur.valeursBrutes[(size_t) i]->load());
    }

    // Texts as the host shows them, with the label once.
    EXPECT_EQ (objetDe (bonjour["parametres"], "reduction")["texte"].toString(), "12.0 dB");
    EXPECT_EQ (objetDe (bonjour["parametres"], "lissage")["texte"].toString(), "50 %");
    EXPECT_EQ (objetDe (bonjour["parametres"], "sensibilite")["texte"].toString(), "5.0");
    EXPECT_EQ (objetDe (bonjour["parametres"], "ronflement")["texte"].toString(), "Off");
}

TEST (ProcesseurReseau, ReglerUnGesteEtLaListeSuivante)
{
    struct Cas
    {
        const char* message;
        const char* id;
        float brutAttendu;
    };
    const Cas table[] = {
        { "{\"type\": \"regler\", \"parametre\": \"reduction\", \"brut\": 12.34}", "reduction", 12.3f },
        { "{\"type\": \"regler\", \"parametre\": \"reduction\", \"brut\": 99}", "reduction", 40.0f },
        { "{\"type\": \"regler\", \"parametre\": \"reduction\", \"brut\": -5}", "reduction", 0.0f },
        { "{\"type\": \"regler\", \"parametre\": \"ronflement\", \"brut\": 1.4}", "ronflement", 1.0f },
        { "{\"type\": \"regler\", \"parametre\": \"harmoniques\", \"brut\": 6.6}", "harmoniques", 7.0f },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": -0.5}", "mix", 0.0f },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 1.7}", "mix", 100.0f },
        { "{\"type\": \"regler\", \"parametre\": \"sortie\", \"valeur\": 0.75, \"brut\": -3}", "sortie", -3.0f },
        { "{\"type\": \"regler\", \"parametre\": \"sortie\", \"valeur\": 1e999}", nullptr, 0.0f },
        { "{\"type\": \"regler\", \"parametre\": \"inconnu\", \"valeur\": 0.5}", nullptr, 0.0f },
    };

    ChefEssai chef (portDeBase());
    DebruiteurProcessor processeur;
    Espion espion;
    processeur.addListener (&espion);
    ASSERT_TRUE (chef.accepter());
    ASSERT_FALSE (chef.attendreType ("bonjour").isVoid());

    for (const auto& c : table)
    {
        espion.evenements.clear();
        ASSERT_TRUE (chef.envoyerMessage (c.message));

        if (c.id == nullptr)
        {
            // Nothing waits and nothing moves: no gesture and, at the next polls, no list.
            std::string charge;
            EXPECT_FALSE (chef.lireCharge (charge, 800)) << c.message << " -> " << charge;
            EXPECT_FALSE (processeur.changements.attend()) << c.message;
            blocSuivant (processeur);
            EXPECT_TRUE (espion.evenements.empty()) << c.message;
            continue;
        }

        // The change waits for the host's next audio block, which makes it as one gesture.
        ASSERT_TRUE (attendreQue ([&] { return processeur.changements.attend(); })) << c.message;
        EXPECT_TRUE (espion.evenements.empty()) << c.message;
        blocSuivant (processeur);
        const auto liste = chef.attendreType ("parametres");
        const int i = indexDe (c.id);
        EXPECT_NEAR ((float) objetDe (liste["parametres"], c.id)["brut"], c.brutAttendu, 1.0e-4f) << c.message;
        EXPECT_NEAR (processeur.valeursBrutes[(size_t) i]->load(), c.brutAttendu, 1.0e-4f) << c.message;
        const std::vector<std::string> geste { "debut " + std::to_string (i), "valeur " + std::to_string (i), "fin " + std::to_string (i) };
        EXPECT_EQ (espion.evenements, geste) << c.message;
    }
    processeur.removeListener (&espion);
}

namespace
{
// The host's side of the processor: which parameter changes and gestures it hears, and whether
// each came inside one of its own calls (preparation, audio block) on the thread that made it.
// A change heard anywhere else reached the host from a thread of the plug-in's own.
thread_local bool dansUnAppelDeLHote = false;

struct Hote : juce::AudioProcessorListener
{
    void noter (int index)
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        ++(dansUnAppelDeLHote ? pendantSesAppels : horsDeSesAppels);
        indices.insert (index);
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { noter (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { noter (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { noter (index); }

    template <typename Appel>
    static void appeler (Appel&& appel)
    {
        dansUnAppelDeLHote = true;
        appel();
        dansUnAppelDeLHote = false;
    }

    std::mutex mutex;
    int pendantSesAppels = 0;
    int horsDeSesAppels = 0;
    std::set<int> indices;
};

// 200 valid "regler" frames, as a leader may send at any moment: random parameters (never
// "apprendre"), values in 0..1, half of them normalised, half plain. `derniers` gets the last
// value sent for each parameter, as a plain value.
std::string rafaleRegler (uint32_t graine, std::map<juce::String, float>& derniers, DebruiteurProcessor& processeur)
{
    std::mt19937 alea (graine);
    std::string octets;
    for (int k = 0; k < 200; ++k)
    {
        int i = (int) (alea() % (uint32_t) nombreParametres);
        if (juce::String (identifiantsParametres[i]) == "apprendre")
            i = 0;
        const auto id = juce::String (identifiantsParametres[i]);
        const float v = (float) (alea() % 1001u) / 1000.0f;
        auto* p = processeur.arbreParametres.getParameter (id);
        juce::String json;
        if (k % 2 == 0)
        {
            json = "{\"type\": \"regler\", \"parametre\": \"" + id + "\", \"valeur\": " + juce::String (v) + "}";
            derniers[id] = p->convertFrom0to1 (v);
        }
        else
        {
            const float brut = p->convertFrom0to1 (v);
            json = "{\"type\": \"regler\", \"parametre\": \"" + id + "\", \"brut\": " + juce::String (brut, 6) + "}";
            derniers[id] = p->convertFrom0to1 (p->convertTo0to1 (brut));
        }
        const auto charge = json.toStdString();
        octets += ChefEssai::enTete (0x56454C4Du, (uint32_t) charge.size()) + charge;
    }
    return octets;
}

} // namespace

// A leader that floods a new member while the host is still setting the plug-in up: the changes
// reach the host only inside its own calls (the audio blocks), never from the thread that
// handles the network, and none is lost: each parameter ends on the last value sent, which the
// next list carries. Then the same while another thread processes blocks meanwhile.
TEST (ProcesseurReseau, UnChefNeParleALHoteQuePendantSesBlocs)
{
    ChefEssai chef (portDeBase());
    DebruiteurProcessor processeur;
    Hote hote;
    processeur.addListener (&hote);
    ASSERT_TRUE (chef.accepter());
    ASSERT_FALSE (chef.attendreType ("bonjour").isVoid());

    std::vector<float> avant;
    for (auto* p : processeur.getParameters())
        avant.push_back (p->getValue());

    // The host is held in its set-up (nothing prepared, no block) until every frame has been
    // handled.
    std::map<juce::String, float> derniers;
    ASSERT_TRUE (chef.envoyerOctets (rafaleRegler (25, derniers, processeur)));
    ASSERT_TRUE (chef.attendreQueToutSoitTraite (1));
    EXPECT_EQ (hote.horsDeSesAppels, 0);
    EXPECT_EQ (hote.pendantSesAppels, 0);
    for (size_t i = 0; i < avant.size(); ++i)
        EXPECT_EQ (processeur.getParameters()[(int) i]->getValue(), avant[i]) << i;

    Hote::appeler ([&] {
        processeur.setRateAndBufferSizeDetails (48000.0, 512);
        processeur.prepareToPlay (48000.0, 512);
    });
    Hote::appeler ([&] { blocSuivant (processeur); });
    EXPECT_EQ (hote.horsDeSesAppels, 0);
    EXPECT_EQ (hote.indices.size(), derniers.size());
    for (const auto& [id, valeur] : derniers)
        EXPECT_NEAR (processeur.arbreParametres.getRawParameterValue (id)->load(), valeur, 1.0e-5f) << id;

    const auto liste = chef.attendreType ("parametres");
    for (const auto& [id, valeur] : derniers)
        EXPECT_NEAR ((float) objetDe (liste["parametres"], id)["brut"], valeur, 1.0e-5f) << id;

    // Frames while the host's audio thread runs: the same, and the last value of each wins.
    std::atomic<bool> fin { false };
    std::thread audio ([&] {
        while (! fin.load())
            Hote::appeler ([&] { blocSuivant (processeur); });
    });
    derniers.clear();
    const bool envoye = chef.envoyerOctets (rafaleRegler (26, derniers, processeur));
    const bool traite = envoye && chef.attendreQueToutSoitTraite (2);
    fin.store (true);
    audio.join();
    ASSERT_TRUE (traite);
    Hote::appeler ([&] { blocSuivant (processeur); });
    EXPECT_EQ (hote.horsDeSesAppels, 0);
    for (const auto& [id, valeur] : derniers)
        EXPECT_NEAR (processeur.arbreParametres.getRawParameterValue (id)->load(), valeur, 1.0e-5f) << id;
    processeur.removeListener (&hote);
}

TEST (ProcesseurReseau, NomDePiste)
{
    DebruiteurProcessor processeur;

    // Before the link (the leader listens only afterwards): kept for the hello.
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = juce::String::fromUTF8 ("Voix é");
    processeur.updateTrackProperties (proprietes);
    ChefEssai chef (portDeBase());
    ASSERT_TRUE (chef.accepter());
    EXPECT_EQ (chef.attendreType ("bonjour")["piste"].toString(), proprietes.name);

    // No name, or the same name, sends nothing; a new name goes out once.
    processeur.updateTrackProperties ({});
    processeur.updateTrackProperties (proprietes);
    proprietes.name = "Guitare";
    processeur.updateTrackProperties (proprietes);
    processeur.updateTrackProperties (proprietes);
    std::string charge;
    ASSERT_TRUE (chef.lireCharge (charge));
    EXPECT_EQ (charge, "{\"type\": \"piste\", \"piste\": \"Guitare\"}");
    EXPECT_FALSE (chef.lireCharge (charge, 800)) << charge;
}

TEST (ProcesseurReseau, CentProcesseursNeLaissentRienDerriereEux)
{
    // The first processor has the framework start its shared timer thread (from the message
    // queue), which stays.
    std::make_unique<DebruiteurProcessor>().reset();
    pomperMessages();

    for (const bool avecChef : { false, true })
    {
        std::unique_ptr<ChefEssai> chef;
        if (avecChef)
            chef = std::make_unique<ChefEssai> (portDeBase());
        const int filsAvant = compterEntrees ("/proc/self/task");
        const int descripteursAvant = compterEntrees ("/proc/self/fd");

        for (int i = 0; i < 100; ++i)
        {
            DebruiteurProcessor processeur;
            if (avecChef)
            {
                ASSERT_TRUE (attendreQue ([&] { return processeur.membre.connecte.load(); })) << i;
                ASSERT_TRUE (chef->accepter());
            }
        }
        if (chef != nullptr)
            chef->fermerClient();

        // The framework's threads are detached: give them time to be gone.
        EXPECT_TRUE (attendreQue ([&] { return compterEntrees ("/proc/self/task") <= filsAvant; }))
            << compterEntrees ("/proc/self/task") << " threads, " << filsAvant << " before, " << (avecChef ? "with" : "without") << " a leader: " << nomsDesFils();
        EXPECT_EQ (compterEntrees ("/proc/self/fd"), descripteursAvant) << (avecChef ? "with" : "without") << " a leader";
    }
}
