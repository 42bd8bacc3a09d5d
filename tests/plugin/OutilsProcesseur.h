#pragma once

#include "DebruiteurProcessor.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

// Helpers shared by the plug-in tests: a processor prepared the way a host prepares it, test
// signals, and a driver that feeds a long signal to the processor in host blocks.
namespace outils
{
using Signal = std::vector<std::vector<float>>; // [channel][sample]

inline std::unique_ptr<DebruiteurProcessor> processeurPrepare (double frequence, int canaux = 2, int blocMaximum = 4096)
{
    auto p = std::make_unique<DebruiteurProcessor>();
    const auto disposition = canaux == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (disposition);
    l.outputBuses.add (disposition);
    p->setBusesLayout (l);
    p->setRateAndBufferSizeDetails (frequence, blocMaximum);
    p->prepareToPlay (frequence, blocMaximum);
    return p;
}

// The processor's measurement thread takes the meters (reads and resets them) every 300 ms: a
// test that checks what its blocks put in the meters stops it first, or a tick falling between
// the block and the check would empty them.
inline void arreterFilMesures (DebruiteurProcessor& p)
{
    p.filMesures->stopThread (2000);
}

inline void regler (DebruiteurProcessor& p, const char* id, float valeur)
{
    auto* parametre = p.arbreParametres.getParameter (id);
    parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeur));
}

// Settings under which the engine changes nothing but the delay: no reduction, no hum, full
// mix, 0 dB, listen off.
inline void reglerNeutre (DebruiteurProcessor& p)
{
    regler (p, "reduction", 0.0f);
    regler (p, "ronflement", 0.0f);
    regler (p, "mix", 100.0f);
    regler (p, "sortie", 0.0f);
    regler (p, "ecoute", 0.0f);
    regler (p, "apprendre", 0.0f);
}

// A voice-like test signal: a harmonic tone that comes and goes over a hiss, different on each
// channel, so that the engine's gain, tracker and frames all have work to do.
inline Signal voixEtSouffle (int canaux, int longueur, double frequence, uint32_t graine = 1)
{
    std::mt19937 alea (graine);
    std::normal_distribution<float> bruit (0.0f, 0.01f);
    Signal s ((size_t) canaux, std::vector<float> ((size_t) longueur));
    for (int i = 0; i < longueur; ++i)
    {
        const double t = i / frequence;
        const double enveloppe = std::sin (2.0 * M_PI * 1.5 * t) > 0.2 ? 1.0 : 0.0;
        double voix = 0.0;
        for (int h = 1; h <= 6; ++h)
            voix += std::sin (2.0 * M_PI * 180.0 * h * t) / h;
        for (int c = 0; c < canaux; ++c)
            s[(size_t) c][(size_t) i] = (float) (0.2 * enveloppe * voix * (c == 0 ? 1.0 : 0.7)) + bruit (alea);
    }
    return s;
}

inline Signal sinus (int canaux, int longueur, double frequence, double hz, double amplitude)
{
    Signal s ((size_t) canaux, std::vector<float> ((size_t) longueur));
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < longueur; ++i)
            s[(size_t) c][(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * hz * i / frequence));
    return s;
}

// Feeds `entree` to the processor in host blocks of `bloc` samples (the last one shorter) in a
// buffer of `canauxTampon` channels, and returns what the processor left in the buffer.
inline Signal traiter (DebruiteurProcessor& p, const Signal& entree, int bloc, bool contourne = false,
                       const std::function<void (int debut)>& apresBloc = {})
{
    const int canaux = (int) entree.size();
    const int longueur = (int) entree[0].size();
    Signal sortie ((size_t) canaux, std::vector<float> ((size_t) longueur));
    juce::AudioBuffer<float> tampon (canaux, bloc);
    juce::MidiBuffer midi;
    for (int debut = 0; debut < longueur; debut += bloc)
    {
        const int n = std::min (bloc, longueur - debut);
        tampon.setSize (canaux, n, false, false, true);
        for (int c = 0; c < canaux; ++c)
            tampon.copyFrom (c, 0, entree[(size_t) c].data() + debut, n);
        if (contourne)
            p.processBlockBypassed (tampon, midi);
        else
            p.processBlock (tampon, midi);
        for (int c = 0; c < canaux; ++c)
            std::copy (tampon.getReadPointer (c), tampon.getReadPointer (c) + n, sortie[(size_t) c].data() + debut);
        if (apresBloc)
            apresBloc (debut);
    }
    return sortie;
}
} // namespace outils
