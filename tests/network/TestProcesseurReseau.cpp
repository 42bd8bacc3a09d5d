#include "ChefEssai.h"
#include "DebruiteurProcessor.h"
#include "OutilsObjets.h"
#include "Parametres.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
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
            // Nothing moves: no gesture and, at the next polls, no list.
            std::string charge;
            EXPECT_FALSE (chef.lireCharge (charge, 800)) << c.message << " -> " << charge;
            EXPECT_TRUE (espion.evenements.empty()) << c.message;
            continue;
        }

        const auto liste = chef.attendreType ("parametres");
        const int i = indexDe (c.id);
        EXPECT_NEAR ((float) objetDe (liste["parametres"], c.id)["brut"], c.brutAttendu, 1.0e-4f) << c.message;
        EXPECT_NEAR (processeur.valeursBrutes[(size_t) i]->load(), c.brutAttendu, 1.0e-4f) << c.message;
        const std::vector<std::string> geste { "debut " + std::to_string (i), "valeur " + std::to_string (i), "fin " + std::to_string (i) };
        EXPECT_EQ (espion.evenements, geste) << c.message;
    }
    processeur.removeListener (&espion);
}

TEST (ProcesseurReseau, NomDePiste)
{
    ChefEssai chef (portDeBase());
    DebruiteurProcessor processeur;

    // Before the link: kept for the hello.
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = juce::String::fromUTF8 ("Voix é");
    processeur.updateTrackProperties (proprietes);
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
