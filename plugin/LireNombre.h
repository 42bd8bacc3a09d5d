#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

// A decimal number read from text that comes from outside (a saved state, a leader's message,
// a command line): the number and nothing else around it but blanks, with an optional leading
// "+"; none when the text holds anything else or a value a double cannot hold finitely ("nan",
// "inf", 1e400). Read with std::from_chars: the framework's reader overflows an int on a long
// exponent, and strtod follows the host's locale. Any thread; allocates a copy of the text.
inline std::optional<double> lireNombreFini (const juce::String& texte)
{
    const auto utf8 = texte.trim().toStdString();
    const char* debut = utf8.data();
    const char* const fin = debut + utf8.size();
    if (debut != fin && *debut == '+')
        ++debut;
    double valeur = 0.0;
    const auto [arret, erreur] = std::from_chars (debut, fin, valeur);
    if (erreur != std::errc() || arret != fin || ! std::isfinite (valeur))
        return std::nullopt;
    return valeur;
}
