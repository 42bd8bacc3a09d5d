// How long setStateInformation takes on the largest states of each costly shape, refused or
// let through, and on the largest state the plug-in writes. Run by hand (never by CTest): the
// figures it prints are for a Release build.
//
//   build/bench/mirelune-mesure-etat
#include "EtatsDemesures.h"
#include "LectureEtat.h"
#include "OutilsEtat.h"
#include "PortEssai.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace outils;

namespace
{
const char* raison (RefusEtat r)
{
    switch (r)
    {
        case RefusEtat::aucun:            return "lu";
        case RefusEtat::enveloppe:        return "enveloppe";
        case RefusEtat::tropLong:         return "trop long";
        case RefusEtat::pasUtf8:          return "pas UTF-8";
        case RefusEtat::declaration:      return "declaration";
        case RefusEtat::entite:           return "entite";
        case RefusEtat::tropProfond:      return "trop profond";
        case RefusEtat::malFormee:        return "mal formee";
        case RefusEtat::tropDeNoms:       return "trop de noms";
        case RefusEtat::tropDeNoeuds:     return "trop de noeuds";
        case RefusEtat::tropDeReferences: return "trop de references";
        case RefusEtat::xmlIllisible:     return "illisible";
        case RefusEtat::racine:           return "racine";
    }
    return "?";
}

// Milliseconds of wall time of the first load into one prepared processor (the names it
// brings are new to the framework's pool), then the median and the worst of the next ones.
void mesurer (DebruiteurProcessor& p, const char* nom, const Octets& octets, int fois = 5)
{
    std::vector<double> durees;
    for (int i = 0; i < fois; ++i)
    {
        const auto debut = std::chrono::steady_clock::now();
        charger (p, octets);
        durees.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - debut).count());
    }
    const double premier = durees.front();
    std::sort (durees.begin() + 1, durees.end());

    EtatLu lu;
    const auto refus = lireEtat (octets.data(), (int) octets.size(), lu);
    std::printf ("%-62s %8zu octets  %-18s premier %8.2f ms, ensuite %7.2f ms (pire %.2f)\n", nom, octets.size(),
                 raison (refus), premier, durees[(durees.size() + 1) / 2], durees.back());
}

// Each of the names the cap allows, 1000 characters long and alike up to their last ones, so
// that the pool compares them far, on attributes of the root until the megabyte is full.
std::string nomsLongs()
{
    std::vector<std::string> noms;
    for (int i = 0; i < nomsDistinctsMaximumEtat - 1; ++i)
        noms.push_back (std::string (997, 'p') + nomDecroissant (i, 1000));
    std::string attributs;
    for (std::size_t i = 0; attributs.size() + 1004 <= tailleMaximumTexteEtat - 11; ++i)
        attributs += " " + noms[i % noms.size()] + "=''";
    return racineSeule (attributs, {});
}
} // namespace

int main()
{
    fixerPortEssai ("23500");
    juce::ScopedJuceInitialiser_GUI initialisation;
    auto p = processeurPrepare (48000.0);

    std::printf ("Les etats d'un megaoctet qui coutaient plus de 100 ms :\n");
    mesurer (*p, "attributs de noms distincts, decroissants", envelopperTexte (attributsDistincts ((int) autantQueTient (7, 11))), 2);
    mesurer (*p, "elements de noms distincts, decroissants", envelopperTexte (elementsDistincts ((int) autantQueTient (7, 21))), 2);
    mesurer (*p, "references dans une valeur", envelopperTexte (referencesDansUneValeur (0, (int) autantQueTient (4, 16))), 2);
    mesurer (*p, "texte et elements en alternance", envelopperTexte (repetition ("x<a/>", autantQueTient (5, 21))));

    std::printf ("\nLes pires de chaque forme que la lecture laisse passer :\n");
    mesurer (*p, "les noms permis, longs et d'un meme debut, repetes", envelopperTexte (nomsLongs()));
    mesurer (*p, "les references permises au bout d'une valeur d'un megaoctet",
             envelopperTexte (referencesDansUneValeur (tailleMaximumTexteEtat - 16 - 4 * referencesMaximumParValeur, referencesMaximumParValeur)));
    const auto paires = (std::size_t) noeudsMaximumEtat / 2 - 1;
    mesurer (*p, "les noeuds permis : blocs de texte entre des elements",
             envelopperTexte (repetition (std::string ((tailleMaximumTexteEtat - 21) / paires - 4, 'x') + "<a/>", paires)));
    mesurer (*p, "les noeuds permis : texte dans et entre des elements", envelopperTexte (repetition ("<a>x</a>x", (std::size_t) noeudsMaximumEtat / 3 - 1)));
    mesurer (*p, "les noeuds permis : PARAM d'un id connu", envelopperTexte (repetition ("<PARAM id='mix' value='5'/>", autantQueTient (27, 21))));
    mesurer (*p, "attributs minuscules d'un meme nom", envelopperTexte (repetition (" a=''", autantQueTient (5, 11), true)));
    mesurer (*p, "references dans le texte", envelopperTexte (repetition ("&lt;", autantQueTient (4, 21))));
    mesurer (*p, "references de caracteres dans le texte", envelopperTexte (repetition ("&#0000000060;", autantQueTient (13, 21))));
    mesurer (*p, "commentaires vides", envelopperTexte (repetition ("<!---->", autantQueTient (7, 21))));

    // The largest state the plug-in writes: a print learned at its highest rate.
    auto grand = processeurPrepare (Moteur::frequenceMaximum);
    Profil profil;
    profil.pasHz = Moteur::frequenceMaximum / grand->moteur.tailleFft;
    profil.secondes = 1.0f;
    profil.dsp.assign ((size_t) grand->moteur.nombreRaies, 1.0e-9f);
    grand->moteur.installerProfil (profil);
    std::printf ("\n");
    mesurer (*grand, "le plus grand etat qu'ecrit le plug-in", etatDe (*grand));
    return 0;
}
