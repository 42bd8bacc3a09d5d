#include "BlocSuivant.h"
#include "DebruiteurProcessor.h"
#include "OutilsChef.h"

#include <gtest/gtest.h>

#include <array>

using namespace velmora::reseau;

namespace
{
juce::RangedAudioParameter* parametre (DebruiteurProcessor& processeur, const juce::String& id)
{
    for (auto* p : processeur.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->paramID == id)
            return r;
    return nullptr;
}

} // namespace

// Three plug-ins and one leader in one process: the leader sees each with its ten parameters,
// sets "mix" on the second one only, and then reads the new value in that one's next list.
TEST (ChefProcesseurs, TroisProcesseursEtUnChef)
{
    Chef chef;
    ASSERT_TRUE (chef.ecouter (portDeBase()));

    std::array<std::unique_ptr<DebruiteurProcessor>, 3> processeurs;
    for (auto& p : processeurs)
        p = std::make_unique<DebruiteurProcessor>();

    const auto tousVus = [&] {
        for (auto& p : processeurs)
            if (auto* fiche = ficheDe (chef, p->membre.id); fiche == nullptr || fiche->parametres.size() != 10)
                return false;
        return true;
    };
    ASSERT_TRUE (attendreQue (tousVus));
    EXPECT_EQ (chef.infos.size(), 3u);
    for (auto& p : processeurs)
    {
        const auto* fiche = ficheDe (chef, p->membre.id);
        EXPECT_EQ (fiche->plugin, "Mirelune");
        EXPECT_EQ ((double) objetDe (fiche->parametres, "mix")["valeur"], (double) parametre (*p, "mix")->getValue());
    }

    std::array<float, 3> avant {};
    for (size_t i = 0; i < 3; ++i)
        avant[i] = parametre (*processeurs[i], "mix")->getValue();
    ASSERT_NE (avant[1], 0.25f);

    clientDe (chef, processeurs[1]->membre.id)->envoyer (creerObjet ({ { "type", "regler" }, { "parametre", "mix" }, { "valeur", 0.25 } }));
    // Each host keeps processing: the change is made by the block that follows its arrival.
    ASSERT_TRUE (attendreQue ([&] {
        for (auto& p : processeurs)
            blocSuivant (*p);
        return parametre (*processeurs[1], "mix")->getValue() == 0.25f;
    }));
    EXPECT_EQ (parametre (*processeurs[0], "mix")->getValue(), avant[0]);
    EXPECT_EQ (parametre (*processeurs[2], "mix")->getValue(), avant[2]);

    ASSERT_TRUE (attendreQue ([&] {
        return (double) objetDe (ficheDe (chef, processeurs[1]->membre.id)->parametres, "mix")["valeur"] == 0.25;
    }));
    EXPECT_EQ (objetDe (ficheDe (chef, processeurs[1]->membre.id)->parametres, "mix")["texte"].toString(), "25 %");
    EXPECT_EQ ((double) objetDe (ficheDe (chef, processeurs[0]->membre.id)->parametres, "mix")["valeur"], (double) avant[0]);
}
