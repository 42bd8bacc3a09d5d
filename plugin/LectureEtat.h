#pragma once

#include "Parametres.h"
#include "Profil.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// Reading a saved state (the framework's binary XML wrapper around the parameter tree and the
// noise print) as hostile input: the text is checked before any framework parser sees it, and
// only what the plug-in itself writes is taken from it. Pure functions of the bytes, without a
// processor: any thread; they allocate.

// Why a state was refused, or `aucun` when it was read.
enum class RefusEtat
{
    aucun,
    enveloppe,     // no "VC2!" magic, 8 bytes or fewer, or a length field of 0 or above 2^31
    tropLong,      // a text above tailleMaximumTexteEtat
    pasUtf8,       // a text that is not UTF-8 (the framework's parser reads past a cut sequence)
    declaration,   // a "<!" other than a comment or CDATA (DOCTYPE, ENTITY...), or a "<?"
                   // other than the XML declaration at the start
    entite,        // an entity other than the five predefined ones and a character reference
    tropProfond,   // elements nested deeper than profondeurMaximumEtat
    malFormee,     // markup outside the plain XML the plug-in writes
    tropDeNoms,    // more than nomsDistinctsMaximumEtat distinct element and attribute names
    tropDeNoeuds,  // more than noeudsMaximumEtat elements, CDATA sections and text blocks
    tropDeReferences, // more than referencesMaximumParValeur references in one attribute
                      // value
    xmlIllisible,  // the framework's parser gave no element
    racine         // a root other than "MIRELUNE" (in any case)
};

// The plug-in's own states nest two levels (the root, then PARAM and PROFIL), on one line.
// The largest it writes carries the engine's print at its highest rate (raiesMaximumProfil:
// 16 385 values, 65 540 bytes, about 87 400 characters of base64) beside under a thousand
// characters for the parameters. A megabyte leaves more than ten times that, and keeps the
// framework's parser (which recurses once per level) far from any stack's end.
inline constexpr int profondeurMaximumEtat = 8;
inline constexpr std::size_t tailleMaximumTexteEtat = std::size_t { 1 } << 20;

// Within that megabyte, what makes the framework's parser and its name pool work more than a
// few times per character, capped far above what the plug-in writes (12 elements, 8 names, no
// reference in a value), so that any state let through loads in well under 100 ms:
// - distinct names: the framework keeps every element and attribute name in one sorted array
//   for the whole process, and makes room for a new one by moving every name after it;
// - references in one attribute value: each appends to the value read so far by copying it;
// - elements, CDATA sections and text blocks: each costs the parser allocations, so that a
//   megabyte of tiny ones takes it over 100 ms.
inline constexpr int nomsDistinctsMaximumEtat = 64;
inline constexpr int referencesMaximumParValeur = 16;
inline constexpr int noeudsMaximumEtat = 40000;

// The most values a print the plug-in writes can hold: the engine's bins at its highest rate.
// A state's print with more cannot come from the plug-in; installed, it would make the next
// save longer than tailleMaximumTexteEtat, a state the plug-in itself would then refuse.
// Any thread.
int raiesMaximumProfil() noexcept;

// The XML text of a state, as the framework's reader takes it: from offset 8, for the length
// field or the remaining size, whichever is smaller, up to the first zero byte. The view points
// into `donnees`. Refuses only the wrapper (RefusEtat::enveloppe).
RefusEtat texteDeLEtat (const void* donnees, int taille, std::string_view& texte) noexcept;

// Checks a state's text before it is parsed: its size, UTF-8, then one pass over the markup
// (the XML declaration, comments, CDATA, quoted attribute values, the predefined entities)
// that refuses whatever it cannot read as the framework's parser would, and counts what the
// caps above bound. What passes parses in the framework without a DTD, nests at most
// profondeurMaximumEtat and stays within those caps. Allocates nothing.
RefusEtat verifierTexteEtat (std::string_view texte) noexcept;

// What a state holds that the plug-in applies.
struct EtatLu
{
    // The value of each parameter, in the parameter order, from the root's last PARAM child of
    // that id whose "value" is a finite number and nothing else; empty when there is none.
    // Not yet brought into the parameter's range.
    std::array<std::optional<double>, nombreParametres> valeurs;

    // The print of the root's first PROFIL child, its damaged values (NaN, infinite, negative)
    // made 0; invalid (Profil::estValide false, or a bin width that is not finite) when there
    // is no usable one, or when it holds more than raiesMaximumProfil values.
    Profil profil;
};

// Reads a state's bytes: the wrapper, the text's checks, the framework's parser, the root's
// name, then the PARAM children of known ids and the print. Any other child is ignored.
// `lu` is written only when the result is RefusEtat::aucun.
RefusEtat lireEtat (const void* donnees, int taille, EtatLu& lu);
