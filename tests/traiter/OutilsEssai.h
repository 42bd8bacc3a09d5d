#pragma once

#include "FichierWav.h"

#include <filesystem>
#include <string>
#include <vector>

namespace essai
{

using Voies = std::vector<std::vector<float>>;

// A fresh folder for one test, removed with everything in it at the end.
struct DossierEssai
{
    DossierEssai();
    ~DossierEssai();
    std::filesystem::path operator/ (const std::string& nom) const { return chemin / nom; }
    std::vector<std::string> noms() const; // what the folder holds, sorted
    std::filesystem::path chemin;
};

void ecrireWav (const std::filesystem::path& fichier, const Voies& voies, std::uint32_t frequence,
                velmora::outils::CodageWav codage);

struct SignalLu
{
    velmora::outils::EnteteWav entete;
    Voies voies;
    std::string erreur;
};
SignalLu lireWav (const std::filesystem::path& fichier);

std::string lireOctets (const std::filesystem::path& fichier);

// A shell command's exit status and everything it printed (both streams).
struct Execution
{
    int code = -1;
    std::string texte;
};
Execution lancer (const std::string& commande);

std::string citer (const std::string& texte); // quoted for the shell

} // namespace essai
