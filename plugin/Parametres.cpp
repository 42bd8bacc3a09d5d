/*
 * Builds the plug-in's ten host parameters and the text conversions they use in both directions.
 * Float parameters go through flottant, which gives each a linear stepped range, a unit label, one
 * of the three value-text functions and flottantDepuisTexte to read a host's typed text back. The
 * int and bool parameters get their own readers. Each reader turns outside text into a finite
 * number within its C++ type, and the parameter then brings it into its own range.
 */
#include "Parametres.h"

#include "LireNombre.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

juce::String texteUneDecimale (float valeur, int)
{
    return juce::String (valeur, 1);
}

juce::String texteEntier (float valeur, int)
{
    return juce::String (juce::roundToInt (valeur));
}

juce::String texteSortie (float valeur, int longueurMaximale)
{
    // Below +0.05 the one-decimal text reads 0.0: a "+" there would be a sign on nothing.
    if (valeur > 0.04f)
        return "+" + texteUneDecimale (valeur, longueurMaximale);
    return texteUneDecimale (valeur, longueurMaximale);
}

namespace
{
    juce::ParameterID identifiant (int index)
    {
        return { identifiantsParametres[index], 1 };
    }

    // A host passes its user's text on to these (getValueForText): read as the framework reads
    // it, through the one reader of numbers from outside text, which never overflows and never
    // gives NaN. The parameter then brings the value into its range.
    float flottantDepuisTexte (const juce::String& texte)
    {
        // The clamp comes before the cast because lireNombreEnTete can return up to the largest
        // double, far beyond a float: "1e300" gives FLT_MAX, which the parameter then brings down
        // to its top.
        return (float) std::clamp (lireNombreEnTete (texte), (double) -FLT_MAX, (double) FLT_MAX);
    }

    // Truncates toward zero, then clamps before the cast: "-7.9" gives -7, and "1e20" gives
    // INT_MAX.
    int entierDepuisTexte (const juce::String& texte)
    {
        // The integer part, as the framework's reader stops at the point ("6.7" gives 6).
        return (int) std::clamp (std::trunc (lireNombreEnTete (texte)), (double) INT_MIN, (double) INT_MAX);
    }

    bool interrupteurDepuisTexte (const juce::String& texte)
    {
        // Words are compared in lower case but untrimmed: " on" falls through to the number
        // reader, finds no digit and reads as false.
        const auto t = texte.toLowerCase();
        if (t == "on" || t == "yes" || t == "true")
            return true;
        if (t == "off" || t == "no" || t == "false")
            return false;
        // Any other text counts by its integer part: "2" is on, "0.5" truncates to 0 and is off.
        return entierDepuisTexte (texte) != 0;
    }

    std::unique_ptr<juce::AudioParameterFloat> flottant (int index, const char* nom,
                                                        float debut, float fin, float pas, float defaut,
                                                        const char* unite,
                                                        juce::String (*texte) (float, int))
    {
        return std::make_unique<juce::AudioParameterFloat> (
            identifiant (index), nom, juce::NormalisableRange<float> (debut, fin, pas, 1.0f), defaut,
            juce::AudioParameterFloatAttributes().withLabel (unite).withStringFromValueFunction (texte)
                                                 .withValueFromStringFunction (flottantDepuisTexte));
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout creerParametres()
{
    juce::AudioProcessorValueTreeState::ParameterLayout disposition;

    disposition.add (flottant (0, "Reduction", 0.0f, 40.0f, 0.1f, 12.0f, "dB", texteUneDecimale));
    disposition.add (flottant (1, "Sensitivity", 0.0f, 10.0f, 0.1f, 5.0f, "", texteUneDecimale));
    disposition.add (flottant (2, "Smoothing", 0.0f, 100.0f, 1.0f, 50.0f, "%", texteEntier));
    // No text reader is given, so typed text is read as the framework's choice parameter reads it.
    disposition.add (std::make_unique<juce::AudioParameterChoice> (
        identifiant (3), "Hum", juce::StringArray { "Off", "50 Hz", "60 Hz" }, 0));
    disposition.add (std::make_unique<juce::AudioParameterInt> (
        identifiant (4), "Harmonics", 1, 12, 6, juce::AudioParameterIntAttributes().withValueFromStringFunction (entierDepuisTexte)));
    // One attributes object serves all three switches, so each reads words and numbers alike.
    const auto interrupteur = juce::AudioParameterBoolAttributes().withValueFromStringFunction (interrupteurDepuisTexte);
    disposition.add (std::make_unique<juce::AudioParameterBool> (identifiant (5), "Adaptive", true, interrupteur));
    disposition.add (std::make_unique<juce::AudioParameterBool> (identifiant (6), "Learn", false, interrupteur));
    disposition.add (std::make_unique<juce::AudioParameterBool> (identifiant (7), "Listen", false, interrupteur));
    disposition.add (flottant (8, "Mix", 0.0f, 100.0f, 1.0f, 100.0f, "%", texteEntier));
    disposition.add (flottant (9, "Output", -12.0f, 12.0f, 0.1f, 0.0f, "dB", texteSortie));

    return disposition;
}
