/*
 * construireRapportChef runs the same analysis and proposal as AUTO with reductions capped at
 * reductionChef, and rapportChef turns both into a var object whose keys follow the order of the
 * setProperty calls.
 */
#include "RapportChef.h"

#include "Proposition.h"

namespace velmora::autoreglage
{
juce::var rapportChef (const Analyse& analyse, const Resultat& resultat)
{
    // The var takes a reference to the new object and frees it with the last one.
    auto* objet = new juce::DynamicObject();
    juce::var rapport (objet);

    // The analysis writes -300 dB for a power it could not tell from nothing.
    if (analyse.bruit > -299.0)
        objet->setProperty ("bruit", analyse.bruit);

    if (resultat.erreur.isNotEmpty())
    {
        // An error ends the object here, so at most "bruit" comes with it.
        objet->setProperty ("erreur", resultat.erreur);
        return rapport;
    }

    auto* reglages = new juce::DynamicObject();
    for (const auto& [id, valeur] : resultat.reglages)
        reglages->setProperty (juce::Identifier (id), static_cast<double> (valeur));

    objet->setProperty ("reglages", juce::var (reglages));
    objet->setProperty ("resume", resultat.resume);
    objet->setProperty ("voix", analyse.voix);
    // Hum codes 1 and 2 become 50 and 60 Hz; any other code gives 0.
    objet->setProperty ("ronflement", analyse.ronflement == 1 ? 50 : analyse.ronflement == 2 ? 60 : 0);
    objet->setProperty ("harmoniques", analyse.harmoniques);
    objet->setProperty ("silences", analyse.silences);
    return rapport;
}

juce::var construireRapportChef (const juce::AudioBuffer<float>& enregistrement, double frequence,
                                 Profil* profilSortie, const Profil* bruitAdaptatif)
{
    const auto analyse = analyserTampon (enregistrement, frequence, bruitAdaptatif);
    const auto resultat = proposerReglages (analyse, enregistrement, frequence, profilSortie, reductionChef);
    return rapportChef (analyse, resultat);
}
} // namespace velmora::autoreglage
