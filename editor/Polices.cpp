#include "Polices.h"

namespace
{
// The one place that makes fonts. The typeface is always named: on Linux an empty name
// resolves to no typeface at all and the text draws nothing, so the framework's placeholder
// names for its default sans-serif and monospaced faces are passed instead.
juce::Font creerPolice (const juce::String& typeface, float taille, bool gras)
{
    return juce::Font (typeface, taille, gras ? juce::Font::bold : juce::Font::plain);
}
}

juce::Font policeTitre (float taille)
{
    auto f = creerPolice (juce::Font::getDefaultSansSerifFontName(), taille, true);
    f.setExtraKerningFactor (0.16f);
    return f;
}

juce::Font police (float taille, bool gras)
{
    return creerPolice (juce::Font::getDefaultSansSerifFontName(), taille, gras);
}

juce::Font policeChiffres (float taille, bool gras)
{
    return creerPolice (juce::Font::getDefaultMonospacedFontName(), taille, gras);
}
