#include "ChangementsEnAttente.h"

#include <cmath>

ChangementsEnAttente::ChangementsEnAttente (juce::AudioProcessorValueTreeState& arbre)
{
    for (int i = 0; i < nombreParametres; ++i)
    {
        parametres[(size_t) i] = arbre.getParameter (identifiantsParametres[i]);
        jassert (parametres[(size_t) i] != nullptr);
        valeurs[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }
}

int ChangementsEnAttente::indice (const juce::String& id) noexcept
{
    for (int i = 0; i < nombreParametres; ++i)
        if (id == identifiantsParametres[i])
            return i;
    return -1;
}

juce::RangedAudioParameter* ChangementsEnAttente::parametre (int i) const noexcept
{
    return i >= 0 && i < nombreParametres ? parametres[(size_t) i] : nullptr;
}

void ChangementsEnAttente::deposer (int i, float normalisee) noexcept
{
    auto* p = parametre (i);
    if (p == nullptr || ! std::isfinite (normalisee))
        return;
    // The value the parameter will hold (on its steps), so that what the host hears is exactly
    // what the parameter holds and what the leader's next list says.
    valeurs[(size_t) i].store (p->convertTo0to1 (p->convertFrom0to1 (normalisee)), std::memory_order_relaxed);
    enAttente.fetch_or (1u << i, std::memory_order_release);
}

void ChangementsEnAttente::appliquer()
{
    if (! attend())
        return;

    // A value left after the exchange is made again at the next block: the same value twice,
    // never a value lost.
    auto bits = enAttente.exchange (0, std::memory_order_acquire);
    for (int i = 0; bits != 0; ++i, bits >>= 1)
    {
        if ((bits & 1u) == 0)
            continue;
        auto* p = parametres[(size_t) i];
        p->beginChangeGesture();
        p->setValueNotifyingHost (valeurs[(size_t) i].load (std::memory_order_relaxed));
        p->endChangeGesture();
    }
}
