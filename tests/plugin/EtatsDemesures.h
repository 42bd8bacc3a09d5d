#pragma once

// Saved-state texts as large as the reader lets through, built to make the framework's parser
// work more than linearly: many distinct names (the framework keeps every element and
// attribute name in one sorted pool, and inserts a new one by moving every name after it),
// references in one attribute value (each one reallocates and copies the value so far), and
// the shapes that merely make many small objects. The hostile-state tests check what the
// reader does with them; mirelune-mesure-etat times their loading.
#include "LectureEtat.h"

#include <cstddef>
#include <string>

namespace outils
{
// How many copies of a motif of `motif` characters fit the size limit beside `fixe` others.
inline std::size_t autantQueTient (std::size_t motif, std::size_t fixe)
{
    return (tailleMaximumTexteEtat - fixe) / motif;
}

// The text of a state with a root "MIRELUNE" and nothing else.
inline std::string racineSeule (const std::string& attributs, const std::string& interieur)
{
    return "<MIRELUNE" + attributs + (interieur.empty() ? "/>" : ">" + interieur + "</MIRELUNE>");
}

// `nombre` distinct names of the same length, in decreasing order, so that each one goes in
// first in the pool and moves all the others: digits and ASCII letters, which sort as bytes
// (the framework takes a name that begins with a digit).
inline std::string nomDecroissant (int rang, int nombre)
{
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr int base = (int) sizeof (alphabet) - 1;
    int largeur = 1;
    for (long long capacite = base; capacite < nombre; capacite *= base)
        ++largeur;

    std::string nom ((size_t) largeur, alphabet[0]);
    for (int k = nombre - 1 - rang, i = largeur - 1; i >= 0; --i, k /= base)
        nom[(size_t) i] = alphabet[k % base];
    return nom;
}

// The root carrying `nombre` attributes of distinct names, the later ones first in the pool.
inline std::string attributsDistincts (int nombre)
{
    std::string attributs;
    for (int i = 0; i < nombre; ++i)
        attributs += " " + nomDecroissant (i, nombre) + "=''";
    return racineSeule (attributs, {});
}

// `nombre` empty children of distinct names, the later ones first in the pool, none of them
// an attribute name of attributsDistincts.
inline std::string elementsDistincts (int nombre)
{
    std::string enfants;
    for (int i = 0; i < nombre; ++i)
        enfants += "<e" + nomDecroissant (i, nombre) + "/>";
    return racineSeule ({}, enfants);
}

// One attribute value of `texte` characters followed by `references` references, each of
// which copies all that comes before it.
inline std::string referencesDansUneValeur (std::size_t texte, int references)
{
    std::string valeur (texte, 'x');
    for (int i = 0; i < references; ++i)
        valeur += "&lt;";
    return racineSeule (" v=\"" + valeur + "\"", {});
}

// `fois` copies of `motif` inside the root, or in its start tag when `dansLaBalise`.
inline std::string repetition (const std::string& motif, std::size_t fois, bool dansLaBalise = false)
{
    std::string suite;
    suite.reserve (motif.size() * fois);
    for (std::size_t i = 0; i < fois; ++i)
        suite += motif;
    return dansLaBalise ? racineSeule (suite, {}) : racineSeule ({}, suite);
}
} // namespace outils
