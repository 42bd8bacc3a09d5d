/*
 * Turns an analysis into ordered parameter values and a summary. proposerAvecEssais refuses
 * unusable or already clean recordings. Otherwise it derives depth and sensitivity from the noise
 * and voice levels, then calls the supplied trial up to five times, backing off while the voice
 * loses level. proposerReglages and analyserEtProposer supply essayerReglages as that trial and
 * turn exceptions into an error Resultat. essayerReglages renders through a fresh Moteur and
 * compares loud-frame energy before and after.
 */
#include "Proposition.h"

#include "Moteur.h"
#include "RenduMoteur.h"
#include "StatsTrames.h"
#include "TexteNombre.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora::autoreglage
{
namespace
{
// At most four back-offs, so at most five trial renders.
constexpr int retraitsMax = 4;

Resultat echec (const char* texteUtf8)
{
    Resultat r;
    r.erreur = texteOuVide (texteUtf8);
    return r;
}

float demiPas (double x) noexcept
{
    // 7.3 gives round(14.6)/2 = 7.5; -1.25 gives round(-2.5)/2 = -1.5.
    return static_cast<float> (std::round (2.0 * x) / 2.0); // halves away from zero
}
} // namespace

juce::String texteDb (double niveau)
{
    double r = std::round (niveau);
    // NaN shows as 0 and infinities as ±1e15, so the int64 conversion stays defined.
    if (! std::isfinite (r))
        r = std::isnan (r) ? 0.0 : std::copysign (1e15, r);
    r = std::clamp (r, -1e15, 1e15);
    // The sign needs a level below -0.01, so -0.4, rounded to -0, prints as "0 dB" without a sign.
    const juce::String signe = r < -0.01 ? texteOuVide ("\xe2\x88\x92") : juce::String();
    return signe + juce::String (static_cast<juce::int64> (std::abs (r))) + " dB";
}

Resultat proposerAvecEssais (const Analyse& analyse, Profil* sortieProfil, double reductionMax,
                             const FonctionEssai& essayer)
{
    // -300 is the analysis' value for a power it could not measure.
    if (analyse.bruit <= -299.0)
        return echec ("je n'ai pas assez entendu : lance la lecture d'un passage de ta piste");

    if (analyse.ronflement == 0 && analyse.bruit < -90.0)
    {
        Resultat r;
        r.erreur = texteOuVide ("ta piste est d\xc3\xa9j\xc3\xa0 tr\xc3\xa8s propre (bruit de fond ")
                 + texteDb (analyse.bruit)
                 + texteOuVide (", pas de ronflement) : rien \xc3\xa0 enlever");
        return r;
    }

    // reductionMax is held within [6, 24].
    const double plafond = reductionMax < 6.0 ? 6.0 : std::min (24.0, reductionMax);

    // Deeper reduction for louder noise, never deeper than the voice stands above it.
    float reduction = demiPas (analyse.bruit + 64.0);
    // For noise at -50: -50+64 = 14, capped at 12 when plafond is 12. Noise at -62 gives 2, raised
    // to 6.
    reduction = reduction < 6.0f ? 6.0f : std::min (static_cast<float> (plafond), reduction);
    // With voice at -20 and noise at -50, the margin is 26, so 12 stays; a margin below 6 still
    // leaves 6.
    reduction = std::max (6.0f, std::min (demiPas (analyse.voix - analyse.bruit - 4.0), reduction));

    float sensibilite;
    if (analyse.silences)
    {
        // Noise that moves between pauses needs a tracker that follows it.
        const double a = std::clamp ((analyse.variation - 1.0) * 1.5, 0.0, 3.0);
        // For variation 2, a = 1.5 and the sensitivity is 6.5. Variation at or under 1 gives 5,
        // and at or over 3 gives 8.
        sensibilite = demiPas (a + 5.0);
    }
    else
    {
        // Without pauses the print is only an estimate: stay gentle unless it is the prior.
        if (analyse.sourceBruit != 1)
            reduction = std::min (10.0f, reduction);
        sensibilite = 4.5f;
    }

    Reglages essai;
    essai.reduction = reduction;
    essai.sensibilite = sensibilite;
    essai.lissage = 50.0f;
    essai.ronflement = analyse.ronflement;
    // With hum, at least one harmonic; without it the 6 is never reported, since "harmoniques" is
    // only added when hum is set.
    essai.harmoniques = analyse.ronflement != 0 ? std::max (1, analyse.harmoniques) : 6;
    essai.adaptatif = true;
    essai.apprendre = false;
    essai.ecoute = false;
    essai.mix = 100.0f;
    essai.sortie = 0.0f;

    // Back off while the voice loses level: first the sensitivity, then the depth.
    double changement = essayer (essai);
    // From sensitivity 6.5, the steps are 5, 3.5, 2, then depth minus 3. After four back-offs the
    // last settings stand, even if the voice still drops.
    for (int retraits = 0; changement < -0.5 && retraits < retraitsMax; ++retraits)
    {
        if (essai.sensibilite > 2.5f)
            essai.sensibilite = std::max (essai.sensibilite - 1.5f, 0.0f);
        else
            essai.reduction = std::max (essai.reduction - 3.0f, 6.0f);
        changement = essayer (essai);
    }

    // sortieProfil is written only as the last step, so early returns and exceptions from essayer
    // leave it unchanged.
    Profil copie = analyse.profil;

    Resultat r;
    // List order is application order.
    r.reglages = { { "reduction", essai.reduction },
                   { "sensibilite", essai.sensibilite },
                   { "lissage", 50.0f },
                   { "ronflement", static_cast<float> (essai.ronflement) },
                   { "adaptatif", 1.0f },
                   { "apprendre", 0.0f },
                   { "ecoute", 0.0f },
                   { "mix", 100.0f },
                   { "sortie", 0.0f } };
    if (essai.ronflement != 0)
        r.reglages.emplace_back ("harmoniques", static_cast<float> (essai.harmoniques));

    const juce::String debut = analyse.silences || analyse.sourceBruit == 1
                                   ? juce::String ("Bruit de fond ")
                                   : texteOuVide ("Pas de vrai silence : bruit estim\xc3\xa9 \xc3\xa0 ");
    const juce::String ronflement = essai.ronflement == 0
                                        ? juce::String ("pas de ronflement")
                                        : "ronflement " + juce::String (essai.ronflement == 1 ? "50" : "60")
                                              + texteOuVide (" Hz trouv\xc3\xa9");
    const float entier = std::round (essai.reduction);
    // A depth of 7.5 prints as "7.5", and 12 as "12".
    const int decimalesReduction = std::abs (essai.reduction - entier) > 0.01f ? 1 : 0;
    r.resume = debut + texteDb (analyse.bruit) + ", " + ronflement
             + texteOuVide (" \xe2\x86\x92 Reduction ") + texteNombre (essai.reduction, decimalesReduction)
             + " dB, Sensitivity " + texteNombre (essai.sensibilite, 1);

    if (sortieProfil != nullptr)
        *sortieProfil = std::move (copie);
    return r;
}

double essayerReglages (const juce::AudioBuffer<float>& enregistrement, double frequence,
                        const Reglages& reglages, const Profil& profil)
{
    // An input with no channels renders as one silent channel.
    const int canaux = std::clamp (enregistrement.getNumChannels(), 1, 2);
    juce::AudioBuffer<float> rendu;
    {
        // The engine is freed before the frame statistics allocate their own buffers.
        auto moteur = std::make_unique<Moteur>();
        moteur->preparer (frequence, canaux);
        if (profil.estValide())
            moteur->amorcerSuivi (profil);
        rendu = rendreParMoteur (*moteur, enregistrement, reglages, canaux);
    }

    // Both measured over the rendered length, so frame i of each covers the same sound.
    const int longueur = rendu.getNumSamples();
    const int ordre = ordreFftAnalyse (frequence);
    const auto avant = calculerStatsTrames (enregistrement, longueur, frequence, ordre);
    const auto apres = calculerStatsTrames (rendu, longueur, frequence, ordre);
    // Under 8 frames, 0 is returned, which causes no back-off.
    if (avant.energies.size() < 8 || apres.energies.size() != avant.energies.size())
        return 0.0;

    // Voice frames are those within 6 dB of the 90th-percentile frame energy before rendering.
    const double seuilVoix = niveauDb (quantile (avant.energies, 0.9)) - 6.0;
    double sommeAvant = 0.0, sommeApres = 0.0;
    for (size_t t = 0; t < avant.energies.size(); ++t)
    {
        if (niveauDb (avant.energies[t]) >= seuilVoix)
        {
            sommeAvant += avant.energies[t];
            sommeApres += apres.energies[t];
        }
    }
    // If the rendered energy is half the original, the result is -3.01 dB, which triggers a
    // back-off.
    return sommeAvant > 0.0 ? niveauDb (sommeApres) - niveauDb (sommeAvant) : 0.0;
}

Resultat proposerReglages (const Analyse& analyse, const juce::AudioBuffer<float>& enregistrement,
                           double frequence, Profil* sortieProfil, double reductionMax)
{
    try
    {
        // The lambda captures by reference and is only used within this call.
        return proposerAvecEssais (analyse, sortieProfil, reductionMax, [&] (const Reglages& reglages)
                                   { return essayerReglages (enregistrement, frequence, reglages, analyse.profil); });
    }
    catch (...)
    {
        // The literal is split so that the next letter is not read as part of the preceding hex
        // escape.
        return echec ("le calcul a \xc3\xa9" "chou\xc3\xa9");
    }
}

Resultat analyserEtProposer (const juce::AudioBuffer<float>& enregistrement, double frequence,
                             Profil* sortieProfil, const Profil* prior, double reductionMax)
{
    try
    {
        // prior may be null; exceptions from the analysis are caught here too.
        const auto analyse = analyserTampon (enregistrement, frequence, prior);
        return proposerReglages (analyse, enregistrement, frequence, sortieProfil, reductionMax);
    }
    catch (...)
    {
        return echec ("le calcul a \xc3\xa9" "chou\xc3\xa9");
    }
}
} // namespace velmora::autoreglage
