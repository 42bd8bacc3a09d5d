/*
 * Formats numbers with a decimal comma. texteSigne rounds first and adds its own sign, so its
 * digits always come from the magnitude.
 */
#include "TexteNombre.h"

#include <cmath>

juce::String texteNombre (double valeur, int decimales)
{
    return juce::String (valeur, decimales).replaceCharacter ('.', ',');
}

juce::String texteSigne (double valeur, int decimales)
{
    // A negative decimals count is treated as 0.
    const double echelle = std::pow (10.0, static_cast<double> (std::max (decimales, 0)));
    // With 0 decimals, -0.4 rounds to -0.0, which equals zero and so gets no sign.
    const double arrondi = std::round (valeur * echelle) / echelle; // halves away from zero

    juce::String prefixe;
    if (arrondi > 0.0)
        prefixe = "+";
    else if (arrondi < 0.0)
        prefixe = texteOuVide ("\xe2\x88\x92");

    // Formatting the absolute value keeps a hyphen-minus out of the text.
    return prefixe + texteNombre (std::abs (arrondi), decimales);
}

juce::String texteOuVide (const char* texte)
{
    return texte == nullptr ? juce::String() : juce::String::fromUTF8 (texte);
}
