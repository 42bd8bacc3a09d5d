#pragma once

// Saved states as bytes, for the tests that save, damage and load them.
#include "OutilsProcesseur.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace outils
{
using Octets = std::vector<uint8_t>;

inline void ecrireLe32 (uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t) (v >> (8 * i));
}

// The wrapper a host hands over: "VC2!", the length of the text with its final zero, the
// text and a zero.
inline Octets envelopperTexte (const std::string& xml)
{
    Octets o (8 + xml.size() + 1, 0);
    std::memcpy (o.data(), "VC2!", 4);
    ecrireLe32 (o.data() + 4, (uint32_t) xml.size() + 1);
    std::memcpy (o.data() + 8, xml.data(), xml.size());
    return o;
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
