// The levels the offline host prints are measured on the fly, block after block: they must
// read as the same levels measured over the whole recording at once.
#include "EnregistrementEssai.h"
#include "Niveaux.h"

#include <gtest/gtest.h>

using namespace velmora::outils;

TEST (MesureNiveaux, MesureeParBlocsLaMemeQueSurToutLEnregistrement)
{
    for (const int canaux : { 1, 2 })
    {
        EnregistrementEssai essai;
        essai.canaux = canaux;
        const auto signal = essai.generer();
        const double rms = niveauRmsDb (signal), pauses = niveauPausesDb (signal, essai.frequence);
        ASSERT_LT (pauses, rms - 10.0) << "rms " << rms; // the recording has real pauses to find

        for (const int bloc : { 1, 511, 4096 })
        {
            SCOPED_TRACE (std::to_string (canaux) + " voie(s), blocs de " + std::to_string (bloc));
            MesureNiveaux mesure (essai.frequence);
            for (int debut = 0; debut < signal.getNumSamples(); debut += bloc)
            {
                const float* voies[] = { signal.getReadPointer (0, debut), signal.getReadPointer (canaux - 1, debut) };
                mesure.ajouter (voies, canaux, juce::jmin (bloc, signal.getNumSamples() - debut));
            }

            EXPECT_NEAR (mesure.rmsDb(), rms, 1e-6);
            EXPECT_NEAR (mesure.pausesDb(), pauses, 0.006); // histogram steps of 0.01 dB
        }
    }
}
