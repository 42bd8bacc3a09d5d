#pragma once

// Saved states as bytes, for the tests that save, damage and load them.
#include "OutilsProcesseur.h"

#include <cstdint>
#include <vector>

namespace outils
{
using Octets = std::vector<uint8_t>;

inline void ecrireLe32 (uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t) (v >> (8 * i));
}

inline Octets etatDe (DebruiteurProcessor& p)
{
    juce::MemoryBlock bloc;
    p.getStateInformation (bloc);
    const auto* d = static_cast<const uint8_t*> (bloc.getData());
    return Octets (d, d + bloc.getSize());
}

inline void charger (DebruiteurProcessor& p, const Octets& o)
{
    p.setStateInformation (o.empty() ? nullptr : o.data(), (int) o.size());
}
} // namespace outils
