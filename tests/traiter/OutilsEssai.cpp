/*
 * Implements the test helpers for the offline tool's tests: a throwaway temporary folder, WAV
 * writing and reading through EcrivainWav and LecteurWav, raw byte reading, running a shell
 * command with its output captured, and shell quoting. It also provides main, which sets the test
 * port variable before Google Test runs the tests.
 */
#include "OutilsEssai.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace essai
{

DossierEssai::DossierEssai()
{
    std::string modele = (std::filesystem::temp_directory_path() / "mirelune-traiter-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the buffer in place and creates the folder, so modele must be
    // a writable string.
    chemin = ::mkdtemp (modele.data());
}

DossierEssai::~DossierEssai()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignoree;
    std::filesystem::remove_all (chemin, ignoree);
}

std::vector<std::string> DossierEssai::noms() const
{
    std::vector<std::string> resultat;
    for (const auto& entree : std::filesystem::directory_iterator (chemin))
        resultat.push_back (entree.path().filename().string());
    // The names are sorted so tests can compare them with a fixed list whatever order the
    // directory gives.
    std::sort (resultat.begin(), resultat.end());
    return resultat;
}

void ecrireWav (const std::filesystem::path& fichier, const Voies& voies, std::uint32_t frequence,
                velmora::outils::CodageWav codage)
{
    const int fd = ::open (fichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The ASSERT returns from this function only, and the write is skipped.
    ASSERT_GE (fd, 0) << fichier;
    velmora::outils::EcrivainWav ecrivain (fd, static_cast<int> (voies.size()), frequence, codage);
    std::vector<const float*> pointeurs;
    for (const auto& v : voies)
        pointeurs.push_back (v.data());
    // Every channel is taken to be as long as the first, whose length gives the frame count.
    EXPECT_TRUE (ecrivain.ecrire (pointeurs.data(), static_cast<int> (voies[0].size())));
    EXPECT_TRUE (ecrivain.terminer()) << ecrivain.erreur();
    ::close (fd);
}

SignalLu lireWav (const std::filesystem::path& fichier)
{
    SignalLu lu;
    velmora::outils::LecteurWav lecteur;
    if (! lecteur.ouvrir (fichier.string(), lu.erreur))
        return lu;

    lu.entete = lecteur.entete();
    lu.voies.assign (static_cast<size_t> (lu.entete.canaux),
                     std::vector<float> (static_cast<size_t> (lu.entete.tramesPresentes)));
    std::vector<float*> pointeurs;
    for (auto& v : lu.voies)
        pointeurs.push_back (v.data());
    // All present frames are read in one call into buffers sized from the header.
    const auto lues = lecteur.lire (pointeurs.data(), static_cast<int> (lu.entete.tramesPresentes));
    EXPECT_EQ (lues, lu.entete.tramesPresentes);
    return lu;
}

std::string lireOctets (const std::filesystem::path& fichier)
{
    std::ifstream flux (fichier, std::ios::binary);
    std::ostringstream texte;
    texte << flux.rdbuf();
    return texte.str();
}

Execution lancer (const std::string& commande)
{
    Execution resultat;
    // 2>&1 merges standard error into the captured text.
    std::FILE* tube = ::popen ((commande + " 2>&1").c_str(), "r");
    if (tube == nullptr)
        return resultat;

    std::array<char, 4096> morceau {};
    size_t lus = 0;
    while ((lus = std::fread (morceau.data(), 1, morceau.size(), tube)) > 0)
        resultat.texte.append (morceau.data(), lus);

    const int etat = ::pclose (tube);
    // A process ended by a signal reports 128 plus the signal number, as shells do; signal 9 gives
    // 137.
    resultat.code = WIFEXITED (etat) ? WEXITSTATUS (etat) : 128 + WTERMSIG (etat);
    return resultat;
}

std::string citer (const std::string& texte)
{
    std::string resultat = "'";
    for (const char c : texte)
        resultat += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return resultat + "'";
}

} // namespace essai

int main (int argc, char** argv)
{
    // The offline host's processes take their test ports from here (inherited by every
    // plug-in instance they create): the offline host's range, above the ports of
    // hote_traiter_essai (20800), which may run at the same time.
    ::setenv ("VELMORA_PORT_ESSAI", "20850", 1);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
