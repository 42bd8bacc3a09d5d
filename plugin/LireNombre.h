#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

// Whether a number that std::from_chars read whole but could not hold is below 1 in size (it
// underflowed) rather than above (it overflowed): the power of ten of its first significant
// digit plus its exponent. A double holds every size from 5e-324 to 1.8e308, so that sum is
// far from 0 either way; an exponent stops counting beyond 15 digits. Any thread.
inline bool sousLUnite (const char* p, const char* fin) noexcept
{
    if (p != fin && *p == '-')
        ++p;

    long long puissance = -1;
    bool significatif = false, apresLePoint = false;
    for (; p != fin && *p != 'e' && *p != 'E'; ++p)
    {
        if (*p == '.')
        {
            apresLePoint = true;
        }
        else if (! apresLePoint)
        {
            // Each digit before the point, from the first significant one, raises the power.
            if (significatif || *p != '0')
            {
                significatif = true;
                ++puissance;
            }
        }
        else if (! significatif)
        {
            // Each zero after the point before the first significant digit lowers it.
            if (*p == '0')
                --puissance;
            else
                significatif = true;
        }
    }

    long long exposant = 0;
    bool negatif = false;
    if (p != fin)
    {
        ++p;
        negatif = p != fin && *p == '-';
        if (p != fin && (*p == '-' || *p == '+'))
            ++p;
        for (; p != fin && exposant < 1'000'000'000'000'000; ++p)
            exposant = exposant * 10 + (*p - '0');
    }
    return puissance + (negatif ? -exposant : exposant) < 0;
}

// A decimal number read from text that comes from outside (a saved state, a leader's message,
// a command line): the number and nothing else around it but blanks, with an optional leading
// "+" (one sign only: "+-5" is no number); none when the text holds anything else or a value
// too large for a double ("nan", "inf", 1e400). A value too small for a double (1e-400) reads
// as 0, as it would in any arithmetic. Read with std::from_chars: the framework's reader
// overflows an int on a long exponent, and strtod follows the host's locale. Any thread;
// allocates a copy of the text.
inline std::optional<double> lireNombreFini (const juce::String& texte)
{
    const auto utf8 = texte.trim().toStdString();
    const char* debut = utf8.data();
    const char* const fin = debut + utf8.size();
    if (debut != fin && *debut == '+' && ++debut != fin && *debut == '-')
        return std::nullopt;
    double valeur = 0.0;
    const auto [arret, erreur] = std::from_chars (debut, fin, valeur);
    if (arret != fin)
        return std::nullopt;
    if (erreur == std::errc::result_out_of_range && sousLUnite (debut, fin))
        return 0.0;
    if (erreur != std::errc() || ! std::isfinite (valeur))
        return std::nullopt;
    return valeur;
}

// What the framework's reader finds at the start of a text: blanks, one optional sign, then the
// longest decimal number. `aucun` when no digit follows the sign (the framework's 0: "+-5" has
// none), `nonFini` for "nan" or "inf" after the sign (the framework's NaN and infinities),
// `tropGrand` for a number too large for a double, with `valeur` the zero of its sign; one too
// small reads as the zero of its sign.
// Unlike the framework's reader it never overflows an int on a long exponent or digit string.
// Any thread; allocates a copy of the text.
enum class NombreEnTete { lu, aucun, nonFini, tropGrand };

inline NombreEnTete lireEnTete (const juce::String& texte, double& valeur)
{
    valeur = 0.0;
    const auto utf8 = texte.trimStart().toStdString();
    const char* debut = utf8.data();
    const char* const fin = debut + utf8.size();
    const bool negatif = debut != fin && *debut == '-';
    const char* chiffre = debut != fin && (*debut == '+' || negatif) ? debut + 1 : debut;

    if (chiffre != fin && (*chiffre == 'n' || *chiffre == 'N' || *chiffre == 'i' || *chiffre == 'I'))
    {
        const auto mot = juce::String (chiffre, (size_t) std::min<std::ptrdiff_t> (3, fin - chiffre)).toLowerCase();
        return mot == "nan" || mot == "inf" ? NombreEnTete::nonFini : NombreEnTete::aucun;
    }
    // Only digits or a point after the sign: from_chars would also take "inf" and "nan".
    if (chiffre == fin || ! ((*chiffre >= '0' && *chiffre <= '9') || *chiffre == '.'))
        return NombreEnTete::aucun;

    const char* const nombre = negatif ? debut : chiffre;   // from_chars takes a minus, never a plus
    const auto [arret, erreur] = std::from_chars (nombre, fin, valeur);
    if (erreur == std::errc::result_out_of_range)
    {
        valeur = negatif ? -0.0 : 0.0;
        return sousLUnite (nombre, arret) ? NombreEnTete::lu : NombreEnTete::tropGrand;
    }
    if (erreur != std::errc())   // a point with no digit: ".", "-."
    {
        valeur = 0.0;
        return NombreEnTete::aucun;
    }
    return NombreEnTete::lu;
}

// The number at the start of a text a host passes on from its user ("-12 dB", "6.7", " +3"),
// as the framework's reader takes it (lireEnTete), but never NaN or an infinity: no number,
// "nan" and "inf" give 0, and a number too large for a double the largest double of its sign.
// Any thread; allocates a copy of the text.
inline double lireNombreEnTete (const juce::String& texte)
{
    double valeur = 0.0;
    switch (lireEnTete (texte, valeur))
    {
        case NombreEnTete::lu:
            return valeur;
        case NombreEnTete::tropGrand:
            return std::copysign (std::numeric_limits<double>::max(), valeur);   // the zero of its sign
        case NombreEnTete::aucun:
        case NombreEnTete::nonFini:
            break;
    }
    return 0.0;
}
