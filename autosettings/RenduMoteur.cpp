/*
 * Plays the input through the engine twice, chunk by chunk, into a working buffer. The first pass
 * only warms the engine's state. The second copies each chunk's output, shifted back by the
 * latency, into a buffer trimmed at the end by that latency.
 */
#include "RenduMoteur.h"

#include <algorithm>

namespace velmora::autoreglage
{
juce::AudioBuffer<float> rendreParMoteur (Moteur& moteur, const juce::AudioBuffer<float>& entree,
                                          const Reglages& reglages, int canaux)
{
    constexpr int tailleBloc = 4096;
    canaux = std::clamp (canaux, 1, 2);
    const int n = entree.getNumSamples();
    // The engine's frame length is taken as its latency.
    const int latence = moteur.longueurTrame;
    // With 10000 samples and latency 1024, the output holds 8976 samples; input shorter than the
    // latency gives an empty buffer.
    const int longueur = std::max (n - latence, 0);

    juce::AudioBuffer<float> sortie (canaux, longueur);
    sortie.clear();
    juce::AudioBuffer<float> travail (canaux, tailleBloc);

    const int canauxEntree = entree.getNumChannels();
    // Cleared or channelless input is fed as zeros, without reading it.
    const bool silence = canauxEntree == 0 || entree.hasBeenCleared();

    for (int passe = 0; passe < 2; ++passe)
    {
        for (int debut = 0; debut < n; debut += tailleBloc)
        {
            const int taille = std::min (tailleBloc, n - debut);
            for (int j = 0; j < canaux; ++j)
            {
                if (silence)
                    juce::FloatVectorOperations::clear (travail.getWritePointer (j), taille);
                else
                    juce::FloatVectorOperations::copy (travail.getWritePointer (j),
                                                       entree.getReadPointer (std::min (j, canauxEntree - 1), debut),
                                                       taille);
            }

            // For mono, the second channel pointer is null.
            float* pistes[2] = { travail.getWritePointer (0), canaux > 1 ? travail.getWritePointer (1) : nullptr };
            moteur.traiterBloc (pistes, canaux, taille, reglages, nullptr, nullptr);

            if (passe == 0)
                continue;

            // Sample k of the chunk left the engine `latence` samples late.
            const int premier = std::max (0, latence - debut);
            // With latency 1024 and 4096-sample chunks, chunk 0 copies samples 1024..4095 to
            // output 0..3071. The chunk at 8192 (1808 samples) copies all 1808 to output
            // 7168..8975.
            const int fin = std::min (taille, longueur + latence - debut);
            // A chunk falling entirely within the latency contributes nothing.
            if (fin <= premier)
                continue;
            for (int j = 0; j < canaux; ++j)
                juce::FloatVectorOperations::copy (sortie.getWritePointer (j, debut + premier - latence),
                                                   travail.getReadPointer (j, premier), fin - premier);
        }
    }
    return sortie;
}
} // namespace velmora::autoreglage
