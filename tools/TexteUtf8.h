#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace velmora::outils
{

// juce::String reads a bare char literal as ASCII; the hosts' messages are French UTF-8, so
// their literals go through this suffix: "entrée"_u8.
inline juce::String operator""_u8 (const char* texte, std::size_t taille)
{
    return juce::String::fromUTF8 (texte, static_cast<int> (taille));
}

} // namespace velmora::outils
