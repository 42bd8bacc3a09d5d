// Where a result may be written, and how: never over the input, a folder or a special file,
// and never in place: the previous file stays whole until the new one is complete on disk.
#include "EcritureSure.h"
#include "OutilsEssai.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace essai;
using velmora::outils::FichierTemporaire;
using velmora::outils::verifierSortie;

namespace
{
// Writes the text as raw bytes over any existing file; the temporary stream closes at the end of
// the statement.
void ecrireTexte (const std::filesystem::path& fichier, const std::string& texte)
{
    std::ofstream (fichier, std::ios::binary) << texte;
}
} // namespace

// Builds a folder holding the input, an empty folder, a FIFO, a symlink and a hard link to the
// input, and a dangling symlink. It then checks that verifierSortie, without force, refuses each
// one as an output and gives a message containing the expected words.
TEST (EcritureSure, LesSortiesQuiDetruiraientQuelqueChoseSontRefusees)
{
    DossierEssai dossier;
    const auto entree = dossier / "voix.wav";
    ecrireTexte (entree, "la voix");
    std::filesystem::create_directory (dossier / "dossier-vide");
    ASSERT_EQ (::mkfifo ((dossier / "tube").c_str(), 0600), 0);
    std::filesystem::create_symlink (entree, dossier / "lien-vers-voix.wav");
    std::filesystem::create_hard_link (entree, dossier / "autre-nom.wav");
    std::filesystem::create_symlink (dossier / "absent.wav", dossier / "lien-casse.wav");

    struct Cas { std::filesystem::path sortie; const char* message; };
    // The input is refused whether it is named directly, through a path with ".", through a
    // symlink or through a hard link, so the check compares the file itself and not how its path
    // is spelled.
    const Cas cas[] = {
        { dossier / "dossier-vide", "la sortie est un dossier" },
        { dossier / "tube", "la sortie est un fichier spécial" },
        { "/dev/null", "la sortie est un fichier spécial" },
        { entree, "la sortie est le fichier d'entrée lui-même" },
        { dossier.chemin / "." / "voix.wav", "la sortie est le fichier d'entrée lui-même" },
        { dossier / "lien-vers-voix.wav", "la sortie est le fichier d'entrée lui-même" },
        { dossier / "autre-nom.wav", "la sortie est le fichier d'entrée lui-même" },
        { dossier / "lien-casse.wav", "lien symbolique sans cible" },
    };

    for (const auto& c : cas)
    {
        std::string erreur;
        // An empty returned path means a refusal; erreur holds the reason.
        EXPECT_EQ (verifierSortie (entree.string(), c.sortie.string(), false, erreur), "") << c.sortie;
        EXPECT_NE (erreur.find (c.message), std::string::npos) << c.sortie << " : " << erreur;
    }

    // Forced, the input may be replaced, under any of its names; a link leads to its target.
    std::string erreur;
    // When forced, the input's own path is returned, and a link is resolved to its target.
    EXPECT_EQ (verifierSortie (entree.string(), entree.string(), true, erreur), entree.string());
    EXPECT_EQ (verifierSortie (entree.string(), (dossier / "lien-vers-voix.wav").string(), true, erreur), entree.string());
    // A name that does not exist yet is accepted without force and returned as given.
    EXPECT_EQ (verifierSortie (entree.string(), (dossier / "nouveau.wav").string(), false, erreur), (dossier / "nouveau.wav").string());
    // The refusals left the FIFO and the folder in place.
    EXPECT_TRUE (std::filesystem::is_fifo (dossier / "tube"));
    EXPECT_TRUE (std::filesystem::is_directory (dossier / "dossier-vide"));
}

// A temporary created next to the destination and dropped without remplacer disappears with its
// scope, and the old file stays untouched.
TEST (EcritureSure, UnTemporaireAbandonneDisparaitSansToucherLaDestination)
{
    DossierEssai dossier;
    const auto destination = dossier / "resultat.wav";
    ecrireTexte (destination, "ancien résultat");
    {
        FichierTemporaire temporaire;
        std::string erreur;
        ASSERT_TRUE (temporaire.creer (destination.string(), erreur)) << erreur;
        // Seven bytes, because é takes two in UTF-8.
        ASSERT_EQ (::write (temporaire.descripteur(), "moitié", 7), 7);
        EXPECT_EQ (std::filesystem::path (temporaire.chemin()).parent_path(), dossier.chemin);
    }

    EXPECT_EQ (dossier.noms(), std::vector<std::string> { "resultat.wav" });
    EXPECT_EQ (lireOctets (destination), "ancien résultat");
}

TEST (EcritureSure, LeRemplacementGardeLesDroitsDuFichierRemplace)
{
    DossierEssai dossier;
    const auto destination = dossier / "resultat.wav";
    ecrireTexte (destination, "ancien");
    ASSERT_EQ (::chmod (destination.c_str(), 0640), 0);

    FichierTemporaire temporaire;
    std::string erreur;
    ASSERT_TRUE (temporaire.creer (destination.string(), erreur)) << erreur;
    ASSERT_EQ (::write (temporaire.descripteur(), "nouveau", 7), 7);
    // remplacer puts the temporary's content under the destination's name.
    ASSERT_TRUE (temporaire.remplacer (erreur)) << erreur;

    struct stat etat {};
    ASSERT_EQ (::stat (destination.c_str(), &etat), 0);
    // The replaced file keeps its 0640 mode.
    EXPECT_EQ (etat.st_mode & 07777, 0640u);
    EXPECT_EQ (lireOctets (destination), "nouveau");
    EXPECT_EQ (dossier.noms(), std::vector<std::string> { "resultat.wav" });
}

// A full disk, as a file size limit: the write fails, the previous result is whole and no
// temporary is left behind.
TEST (EcritureSure, UnDisquePleinLaisseLAncienResultatIntact)
{
    DossierEssai dossier;
    const auto destination = dossier / "resultat.wav";
    const std::string ancien (10000, 'a');
    ecrireTexte (destination, ancien);

    // Lowers the file size limit to 64 KiB for its scope and restores it afterwards. SIGXFSZ is
    // ignored, so going over the limit makes the write fail and does not kill the process.
    struct Limite
    {
        rlimit avant {};
        Limite()
        {
            std::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &avant);
            rlimit petite = avant;
            // Twenty writes of 4096 stereo frames at 24 bits come to 20 × 4096 × 2 × 3 = 491 520
            // bytes, far over the 65 536 allowed, while the old 10 000-byte file is under the
            // limit.
            petite.rlim_cur = 64 * 1024;
            ::setrlimit (RLIMIT_FSIZE, &petite);
        }
        ~Limite() { ::setrlimit (RLIMIT_FSIZE, &avant); }
    };

    bool ecrit = true;
    std::string erreurEcriture;
    {
        const Limite limite;
        FichierTemporaire temporaire;
        std::string erreur;
        ASSERT_TRUE (temporaire.creer (destination.string(), erreur)) << erreur;
        velmora::outils::EcrivainWav ecrivain (temporaire.descripteur(), 2, 48000, { 24, false });
        const std::vector<float> voie (4096, 0.5f);
        const float* voies[] = { voie.data(), voie.data() };
        // The loop stops at the first failed write, and terminer is not tried after a failure.
        for (int i = 0; i < 20 && ecrit; ++i)
            ecrit = ecrivain.ecrire (voies, 4096);
        ecrit = ecrit && ecrivain.terminer();
        erreurEcriture = ecrivain.erreur();
    }

    EXPECT_FALSE (ecrit);
    EXPECT_EQ (erreurEcriture, "taille de fichier maximale atteinte");
    // == is used inside EXPECT_TRUE, so a failure prints the short message and not two 10 000-byte
    // strings.
    EXPECT_TRUE (lireOctets (destination) == ancien) << "l'ancien résultat a changé";
    // Only the destination is left: the abandoned temporary was removed.
    EXPECT_EQ (dossier.noms(), std::vector<std::string> { "resultat.wav" });
}
