// mirelune-traiter and scripts/traiter.sh as a user runs them, with the plug-in built here:
// what the result holds, what is refused and said, and that no file is ever lost.
#include "Niveaux.h"
#include "OutilsEssai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace essai;
using velmora::outils::CodageWav;

namespace
{
// An unset variable reads as empty, which is how SetUp tells that ctest did not provide it.
std::string variable (const char* nom)
{
    const char* valeur = std::getenv (nom);
    return valeur != nullptr ? valeur : "";
}

class Traiter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (variable ("MIRELUNE_TRAITER").empty() || variable ("MIRELUNE_MODULE").empty())
            GTEST_SKIP() << "MIRELUNE_TRAITER et MIRELUNE_MODULE nomment l'hôte et le plug-in (ctest les donne)";
    }

    // The host with the plug-in built here; `avant` runs in the same shell first (ulimit...).
    static Execution traiter (const std::vector<std::string>& arguments, const std::string& avant = "")
    {
        // `exec` makes bash replace itself with the host, so the exit code and signals are the
        // host's own. Lines in `avant`, such as ulimit, still take effect on it first.
        std::string commande = avant + "exec " + citer (variable ("MIRELUNE_TRAITER")) + " --plugin "
                               + citer (variable ("MIRELUNE_MODULE"));
        for (const auto& a : arguments)
            commande += " " + citer (a);
        // Every argument is quoted once, and the whole command again for `bash -c`, so spaces and
        // commas pass through intact.
        return lancer ("bash -c " + citer (commande));
    }

    // gtest builds a new fixture for each test, so each test starts in its own empty folder.
    DossierEssai dossier;
};

// Steady low noise, the same on every run.
Voies bruit (int canaux, int trames, float niveau)
{
    Voies voies (static_cast<size_t> (canaux), std::vector<float> (static_cast<size_t> (trames)));
    // A fixed seed makes the noise the same on every run. The state carries on from one channel to
    // the next, so channels differ.
    std::uint32_t etat = 12345;
    for (auto& voie : voies)
        for (auto& x : voie)
        {
            etat = etat * 1664525u + 1013904223u;
            // The top 24 bits of the state, 0 to 16777215, divided by 2^23 and minus 1, fall in
            // [−1, 1), then are scaled by `niveau`. A value of 8388608 gives 0.
            x = niveau * (static_cast<float> (etat >> 8) / 8388608.0f - 1.0f);
        }
    return voies;
}

double pausesDb (const SignalLu& signal)
{
    velmora::outils::MesureNiveaux mesure (signal.entete.frequence);
    std::vector<const float*> voies;
    for (const auto& v : signal.voies)
        voies.push_back (v.data());
    // The whole recording is measured as one block; the frame count is taken from the first
    // channel.
    mesure.ajouter (voies.data(), static_cast<int> (voies.size()), static_cast<int> (signal.voies[0].size()));
    return mesure.pausesDb();
}

bool contient (const std::string& texte, const std::string& morceau)
{
    return texte.find (morceau) != std::string::npos;
}
} // namespace

TEST_F (Traiter, UneValeurRefuseeDonneSaPlageOuSesChoix)
{
    const auto entree = dossier / "voix.wav";
    ecrireWav (entree, bruit (1, 4800, 0.01f), 48000, { 16, false });

    struct Cas { const char* reglage; const char* message; };
    const Cas cas[] = {
        { "ronflement=7", "ronflement=7 refusé : choix 0 = Off, 1 = 50 Hz, 2 = 60 Hz" },
        { "reduction=40,5", "reduction=40,5 refusé : hors plage, de 0,0 à 40,0 dB" },
        { "sortie=-13", "sortie=-13 refusé : hors plage, de -12,0 à +12,0 dB" },
        { "harmoniques=2,5", "harmoniques=2,5 refusé : nombre entier attendu, de 1 à 12" },
        { "adaptatif=peut-etre", "adaptatif=peut-etre refusé : choix 0 = Off, 1 = On" },
        { "mix=beaucoup", "mix=beaucoup refusé : nombre attendu, de 0 à 100 %" },
        { "inconnu=3", "paramètre inconnu : inconnu" },
    };

    for (const auto& c : cas)
    {
        // Each case holds a single refused setting; the host must stop with code 2 and state the
        // accepted range or choices in decimal-comma notation.
        const auto resultat = traiter ({ "--entree", entree.string(), c.reglage });
        EXPECT_EQ (resultat.code, 2) << c.reglage;
        EXPECT_TRUE (contient (resultat.texte, c.message)) << resultat.texte;
    }

    // A refused setting ends the run before any output is created.
    EXPECT_EQ (dossier.noms(), std::vector<std::string> { "voix.wav" }); // nothing written
}

TEST_F (Traiter, LAideListeChaqueParametreAvecSonUniteSaPlageEtSonDefaut)
{
    const auto aide = traiter ({ "--help" });
    ASSERT_EQ (aide.code, 0) << aide.texte;
    EXPECT_TRUE (contient (aide.texte, "--apprendre-jusqua S")) << aide.texte;
    EXPECT_TRUE (contient (aide.texte, "--ecraser-entree")) << aide.texte;

    const char* const attendus[][2] = {
        { "reduction", "de 0,0 à 40,0 dB ; défaut 12,0 dB" },
        { "sensibilite", "de 0,0 à 10,0 ; défaut 5,0" },
        { "lissage", "de 0 à 100 % (entier) ; défaut 50 %" },
        { "ronflement", "choix 0 = Off, 1 = 50 Hz, 2 = 60 Hz ; défaut 0 (Off)" },
        { "harmoniques", "de 1 à 12 (entier) ; défaut 6" },
        { "adaptatif", "choix 0 = Off, 1 = On ; défaut 1 (On)" },
        { "apprendre", "choix 0 = Off, 1 = On ; défaut 0 (Off)" },
        { "ecoute", "choix 0 = Off, 1 = On ; défaut 0 (Off)" },
        { "mix", "de 0 à 100 % (entier) ; défaut 100 %" },
        { "sortie", "de -12,0 à +12,0 dB ; défaut 0,0 dB" },
    };

    for (const auto& a : attendus)
    {
        // A parameter's line starts with a newline and two spaces, and ends with a space after the
        // name, so that one name cannot match as the prefix of another.
        const auto debut = aide.texte.find ("\n  " + std::string (a[0]) + " ");
        ASSERT_NE (debut, std::string::npos) << a[0] << "\n" << aide.texte;
        // Cuts out that one line. On the last line find returns npos, and substr then runs to the
        // end of the text.
        const auto ligne = aide.texte.substr (debut + 1, aide.texte.find ('\n', debut + 1) - debut - 1);
        EXPECT_TRUE (contient (ligne, a[1])) << ligne;
    }
}

TEST_F (Traiter, LeResultatGardeLeCodageLaLongueurEtLAlignementDeLEntree)
{
    // The rates move the plug-in's latency away from the 48 kHz one it reports before preparing.
    struct Cas { int bits; bool flottant; int canaux; float clic; int frequence; };
    // Integer files get a click of 0.5. Float files get 1.5, beyond full scale, to check that
    // float output is not clipped.
    const Cas cas[] = { { 16, false, 1, 0.5f, 44100 }, { 24, false, 2, 0.5f, 48000 }, { 32, true, 1, 1.5f, 96000 },
                        { 64, true, 2, 1.5f, 48000 } };
    // 48777 frames with the click at frame 20000, away from both ends.
    constexpr int trames = 48000 + 777, instantClic = 20000; // not a whole number of blocks

    for (const auto& c : cas)
    {
        SCOPED_TRACE ((CodageWav { c.bits, c.flottant }.texte() + ", " + std::to_string (c.canaux) + " voie(s), "
                       + std::to_string (c.frequence) + " Hz"));
        auto voies = bruit (c.canaux, trames, 0.001f);
        for (auto& v : voies)
            v[instantClic] = c.clic;

        const auto entree = dossier / "clic.wav", sortie = dossier / "clic-mirelune.wav";
        ecrireWav (entree, voies, c.frequence, { c.bits, c.flottant });
        // No reduction and adaptatif off leave the noise in, so the click must come out where it
        // went in, with its level.
        const auto resultat = traiter ({ "--entree", entree.string(), "reduction=0,0", "adaptatif=0" });
        ASSERT_EQ (resultat.code, 0) << resultat.texte;
        EXPECT_TRUE (contient (resultat.texte, "ce réglage n'enlève aucun bruit de fond")) << resultat.texte;

        const auto lu = lireWav (sortie);
        ASSERT_EQ (lu.erreur, "");
        EXPECT_EQ (lu.entete.codage.bits, c.bits);
        EXPECT_EQ (lu.entete.codage.flottant, c.flottant);
        EXPECT_EQ (lu.entete.canaux, c.canaux);
        EXPECT_EQ (lu.entete.tramesPresentes, trames);

        for (const auto& v : lu.voies)
        {
            const auto crete = std::max_element (v.begin(), v.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
            // The loudest output sample must be at the input's click position: any uncompensated
            // latency would shift it.
            EXPECT_EQ (crete - v.begin(), instantClic) << "décalage en échantillons";
            EXPECT_NEAR (*crete, c.clic, 0.05f * c.clic); // a float file keeps its level above full scale
        }

        // From the second case on, clic-mirelune.wav already exists. Only the two names remaining
        // shows it was replaced, with no copy or temporary left.
        EXPECT_EQ (dossier.noms(), (std::vector<std::string> { "clic-mirelune.wav", "clic.wav" }));
    }
}

TEST_F (Traiter, ApprendreJusquaRendLEmpreinteUtilisableHorsLigne)
{
    const auto sortie = dossier / "traite.wav", essai = dossier / "mirelune-essai.wav";

    // Without --entree the host works on mirelune-essai.wav. Without a learnt fingerprint and with
    // adaptatif off, the pauses must stay within 1 dB of the input's.
    const auto sansEmpreinte = traiter ({ "--sortie", sortie.string(), "adaptatif=0" });
    ASSERT_EQ (sansEmpreinte.code, 0) << sansEmpreinte.texte;
    EXPECT_TRUE (contient (sansEmpreinte.texte, "ce réglage n'enlève aucun bruit de fond")) << sansEmpreinte.texte;
    const double avant = pausesDb (lireWav (essai));
    EXPECT_NEAR (pausesDb (lireWav (sortie)), avant, 1.0);

    // Learns the fingerprint on the first 1.5 s, then reduces by 18.5 dB. The pauses must drop by
    // more than 6 dB, and the banner reports the setting and the span.
    const auto avecEmpreinte = traiter ({ "--sortie", sortie.string(), "--apprendre-jusqua", "1,5", "adaptatif=0", "reduction=18,5" });
    ASSERT_EQ (avecEmpreinte.code, 0) << avecEmpreinte.texte;
    EXPECT_TRUE (contient (avecEmpreinte.texte, "reduction = 18,5 dB")) << avecEmpreinte.texte;
    EXPECT_TRUE (contient (avecEmpreinte.texte, "empreinte apprise de 0 à 1,5 s")) << avecEmpreinte.texte;
    EXPECT_FALSE (contient (avecEmpreinte.texte, "n'enlève aucun bruit")) << avecEmpreinte.texte;
    EXPECT_LT (pausesDb (lireWav (sortie)), avant - 6.0);

    // Asking to learn for 13 s from a 12 s input is a refused value (code 2), not a processing
    // failure.
    const auto tropLong = traiter ({ "--sortie", sortie.string(), "--apprendre-jusqua", "13" });
    EXPECT_EQ (tropLong.code, 2);
    EXPECT_TRUE (contient (tropLong.texte, "--apprendre-jusqua 13 : trop long, l'entrée dure 12,0 s")) << tropLong.texte;
}

TEST_F (Traiter, LEntreeNEstRemplaceeQueSurDemande)
{
    const auto entree = dossier / "voix.wav";
    ecrireWav (entree, bruit (1, 24000, 0.1f), 48000, { 16, false });
    const auto original = lireOctets (entree);
    // A symbolic link and a hard link reach the input under other names; both must be recognised
    // as the input itself.
    std::filesystem::create_symlink (entree, dossier / "lien.wav");
    std::filesystem::create_hard_link (entree, dossier / "meme-fichier.wav");

    for (const char* nom : { "voix.wav", "lien.wav", "meme-fichier.wav" })
    {
        const auto resultat = traiter ({ "--entree", entree.string(), "--sortie", (dossier / nom).string() });
        EXPECT_EQ (resultat.code, 1) << nom;
        EXPECT_TRUE (contient (resultat.texte, "la sortie est le fichier d'entrée lui-même")) << resultat.texte;
        // Each refusal, with code 1, must leave the input's bytes unchanged.
        EXPECT_TRUE (lireOctets (entree) == original) << entree << " a changé";
    }

    // Only --ecraser-entree allows replacing the input. The result keeps all 24000 frames, and
    // both links still exist afterwards.
    const auto force = traiter ({ "--entree", entree.string(), "--sortie", entree.string(), "--ecraser-entree" });
    ASSERT_EQ (force.code, 0) << force.texte;
    EXPECT_TRUE (lireOctets (entree) != original);
    const auto lu = lireWav (entree);
    EXPECT_EQ (lu.erreur, "");
    EXPECT_EQ (lu.entete.tramesPresentes, 24000);
    EXPECT_EQ (dossier.noms(), (std::vector<std::string> { "lien.wav", "meme-fichier.wav", "voix.wav" }));
}

TEST_F (Traiter, UnDossierOuUnFichierSpecialNEstJamaisRemplace)
{
    const auto entree = dossier / "voix.wav";
    ecrireWav (entree, bruit (1, 4800, 0.1f), 48000, { 16, false });
    std::filesystem::create_directory (dossier / "vide");
    // A named pipe: opening it for writing would block, and replacing it would destroy it.
    ASSERT_EQ (::mkfifo ((dossier / "tube").c_str(), 0600), 0);

    const auto versDossier = traiter ({ "--entree", entree.string(), "--sortie", (dossier / "vide").string() });
    EXPECT_EQ (versDossier.code, 1);
    EXPECT_TRUE (contient (versDossier.texte, "la sortie est un dossier")) << versDossier.texte;
    // Refused as output: nothing may be written inside the folder either.
    EXPECT_TRUE (std::filesystem::is_empty (dossier / "vide"));

    for (const std::string& special : { (dossier / "tube").string(), std::string ("/dev/null") })
    {
        const auto resultat = traiter ({ "--entree", entree.string(), "--sortie", special });
        EXPECT_EQ (resultat.code, 1);
        EXPECT_TRUE (contient (resultat.texte, "la sortie est un fichier spécial")) << resultat.texte;
    }
    // Neither the pipe nor /dev/null was replaced by a regular file.
    EXPECT_TRUE (std::filesystem::is_fifo (dossier / "tube"));
    EXPECT_TRUE (std::filesystem::is_character_file ("/dev/null"));
}

// A full disk, played by a file size limit: the write fails half-way, and neither the input
// (even when asked to replace it) nor an earlier result loses a byte.
TEST_F (Traiter, UnDisquePleinNeDetruitNiLEntreeNiLAncienResultat)
{
    const auto entree = dossier / "voix.wav", ancien = dossier / "voix-mirelune.wav";
    // 3 s × 48000 frames × 2 channels × 3 bytes = 864000 bytes.
    ecrireWav (entree, bruit (2, 3 * 48000, 0.1f), 48000, { 24, false }); // 864 kB
    const auto octetsEntree = lireOctets (entree);

    struct Cas { std::vector<std::string> arguments; std::filesystem::path preserve; };
    const Cas cas[] = {
        { { "--entree", entree.string() }, ancien },
        { { "--entree", entree.string(), "--sortie", entree.string(), "--ecraser-entree" }, entree },
    };

    for (const auto& c : cas)
    {
        // A small earlier result is written again before each case, so each case checks that it
        // survives.
        essai::ecrireWav (ancien, bruit (1, 10, 0.5f), 48000, { 16, false });
        const auto octetsAncien = lireOctets (ancien);
        // bash counts `ulimit -f` in 1024-byte blocks: 256 allows 262144 bytes, so writing the
        // 864000-byte output fails about a third of the way in.
        const auto resultat = traiter (c.arguments, "ulimit -f 256; ");
        EXPECT_EQ (resultat.code, 1);
        EXPECT_TRUE (contient (resultat.texte, "écriture impossible")) << resultat.texte;
        EXPECT_TRUE (contient (resultat.texte, "(taille de fichier maximale atteinte) ; rien n'a été remplacé")) << resultat.texte;
        EXPECT_TRUE (lireOctets (entree) == octetsEntree) << entree << " a changé";
        EXPECT_TRUE (lireOctets (ancien) == octetsAncien) << ancien << " a changé";
        // No partial temporary is left behind after the failure.
        EXPECT_EQ (dossier.noms(), (std::vector<std::string> { "voix-mirelune.wav", "voix.wav" }));
    }
}

// Ctrl-C half-way through a long file: the process ends, the earlier result is whole and no
// hidden half-result is left beside it. The test waits for the temporary to appear (the
// host is then writing) and interrupts it at once. The wait has no bound of its own: the host
// either writes or ends, however slowly a loaded machine starts it (CTest's time-out stays).
TEST_F (Traiter, UneInterruptionNeLaisseNiDemiResultatNiTemporaire)
{
    const auto entree = dossier / "long.wav", ancien = dossier / "long-mirelune.wav";
    // 30 min at 8 kHz, 14.4 million frames, so processing is still running when the temporary
    // appears.
    ecrireWav (entree, bruit (1, 30 * 60 * 8000, 0.01f), 8000, { 16, false });
    ecrireWav (ancien, bruit (1, 10, 0.5f), 8000, { 16, false });
    const auto octetsAncien = lireOctets (ancien);

    const auto hote = variable ("MIRELUNE_TRAITER"), module = variable ("MIRELUNE_MODULE");
    // The host is started directly, without a shell, so the SIGINT sent below reaches the host and
    // no intermediate process.
    const pid_t processus = ::fork();
    ASSERT_GE (processus, 0);
    if (processus == 0)
    {
        // Output goes to /dev/null so that the child writes nothing into the test's output.
        const int nul = ::open ("/dev/null", O_WRONLY);
        ::dup2 (nul, STDOUT_FILENO);
        ::dup2 (nul, STDERR_FILENO);
        ::execl (hote.c_str(), hote.c_str(), "--plugin", module.c_str(), "--entree", entree.c_str(), nullptr);
        ::_exit (127);
    }

    // Polls the folder every 2 ms for a name starting ".long-mirelune.wav.", the hidden temporary,
    // and interrupts as soon as it appears. If the host ends first, the loop stops without
    // interrupting.
    bool temporaireVu = false;
    int etat = 0;
    while (! temporaireVu)
    {
        for (const auto& nom : dossier.noms())
            temporaireVu = temporaireVu || nom.rfind (".long-mirelune.wav.", 0) == 0;

        if (temporaireVu)
            ::kill (processus, SIGINT);
        else if (::waitpid (processus, &etat, WNOHANG) == processus)
            break;
        else
            ::usleep (2000);
    }

    if (temporaireVu)
    {
        // Blocks until the interrupted host is reaped, so its exit status and the folder's final
        // state are known before checking them.
        ASSERT_EQ (::waitpid (processus, &etat, 0), processus);
    }
    ASSERT_TRUE (temporaireVu) << "le traitement a fini avant d'être interrompu";
    // An interrupted host must exit normally with 128 + SIGINT, not be killed by the signal.
    EXPECT_TRUE (WIFEXITED (etat) && WEXITSTATUS (etat) == 128 + SIGINT) << etat;
    EXPECT_TRUE (lireOctets (ancien) == octetsAncien) << ancien << " a changé";
    // Only the input and the intact earlier result remain: the temporary has been removed.
    EXPECT_EQ (dossier.noms(), (std::vector<std::string> { "long-mirelune.wav", "long.wav" }));
}

TEST_F (Traiter, UnFichierTronqueEstTraiteJusquaSaVraieFinAvecUnAvertissement)
{
    const auto entree = dossier / "coupe.wav";
    ecrireWav (entree, bruit (1, 48000, 0.1f), 48000, { 16, false });
    // Removes 18000 16-bit mono frames from the end, so the header still announces 48000 frames
    // while 30000 are present.
    std::filesystem::resize_file (entree, std::filesystem::file_size (entree) - 18000 * 2);

    const auto resultat = traiter ({ "--entree", entree.string() });
    ASSERT_EQ (resultat.code, 0) << resultat.texte;
    EXPECT_TRUE (contient (resultat.texte, "annonce 48000 échantillons par voie, le fichier n'en contient que 30000"))
        << resultat.texte;
    EXPECT_EQ (lireWav (dossier / "coupe-mirelune.wav").entete.tramesPresentes, 30000);
}

TEST_F (Traiter, LesEchantillonsEcretesSontComptesEtLeFlottantNEcreteRien)
{
    Voies sinus (1, std::vector<float> (48000));
    for (size_t i = 0; i < sinus[0].size(); ++i)
        sinus[0][i] = 0.9f * static_cast<float> (std::sin (2.0 * M_PI * 1000.0 * static_cast<double> (i) / 48000.0));

    for (const bool flottant : { false, true })
    {
        const auto entree = dossier / "fort.wav", sortie = dossier / "fort-mirelune.wav";
        ecrireWav (entree, sinus, 48000, { flottant ? 32 : 16, flottant });
        // +12 dB multiplies the 0.9 peak by about 3.98, so the peak reaches about 3.6.
        const auto resultat = traiter ({ "--entree", entree.string(), "sortie=12", "reduction=0", "adaptatif=0" });
        ASSERT_EQ (resultat.code, 0) << resultat.texte;
        const auto lu = lireWav (sortie);
        // Counts output samples whose code would be at or beyond the 16-bit extremes.
        const auto pleineEchelle = std::count_if (lu.voies[0].begin(), lu.voies[0].end(),
                                                  [] (float x) { return std::abs (x) * 32768.0f >= 32767.0f; });

        const auto avertissement = resultat.texte.find ("avertissement : ");
        if (flottant)
        {
            EXPECT_EQ (avertissement, std::string::npos) << resultat.texte;
            // A 32-bit float output keeps values above 1.0, so the boosted peak stays above 3.
            EXPECT_GT (*std::max_element (lu.voies[0].begin(), lu.voies[0].end()), 3.0f); // +12 dB over 0.9
            continue;
        }

        ASSERT_NE (avertissement, std::string::npos) << resultat.texte;
        // The count follows "avertissement : ", which is 16 characters long; stoll reads the
        // leading digits.
        const auto compte = std::stoll (resultat.texte.substr (avertissement + 16));
        EXPECT_TRUE (contient (resultat.texte, "écrêté(s) à la pleine échelle du codage 16 bits entiers")) << resultat.texte;
        EXPECT_GT (compte, 10000);
        // Every clipped sample sits at full scale, so there are at least as many full-scale
        // samples as reported clips.
        EXPECT_GE (pleineEchelle, compte);
    }
}

TEST_F (Traiter, UneEntreeIllisibleEstNommee)
{
    const auto absent = traiter ({ "--entree", (dossier / "absent.wav").string() });
    EXPECT_EQ (absent.code, 1);
    // The message includes the missing file's full path.
    EXPECT_TRUE (contient (absent.texte, "fichier introuvable : " + (dossier / "absent.wav").string())) << absent.texte;

    std::ofstream (dossier / "notes.wav") << "pas du son";
    const auto texte = traiter ({ "--entree", (dossier / "notes.wav").string() });
    EXPECT_EQ (texte.code, 1);
    EXPECT_TRUE (contient (texte.texte, "format non pris en charge : ce n'est pas un fichier WAV")) << texte.texte;
}

TEST_F (Traiter, LaProgressionSAfficheSurUnTerminalPourUnFichierDePlusDUneMinute)
{
    const auto entree = dossier / "long.wav";
    // 61 s at 8 kHz, just over the one-minute limit for showing progress.
    ecrireWav (entree, bruit (1, 61 * 8000, 0.01f), 8000, { 16, false });
    const std::vector<std::string> arguments = { "--entree", entree.string() };

    // lancer captures the output through a pipe, not a terminal, so no progress must be printed.
    const auto sansTerminal = traiter (arguments);
    ASSERT_EQ (sansTerminal.code, 0) << sansTerminal.texte;
    EXPECT_FALSE (contient (sansTerminal.texte, "100 %")) << sansTerminal.texte;

    std::string commande = citer (variable ("MIRELUNE_TRAITER")) + " --plugin " + citer (variable ("MIRELUNE_MODULE"));
    for (const auto& a : arguments)
        commande += " " + citer (a);
    // `script -qec` runs the host under a pseudo-terminal, with its typescript discarded to
    // /dev/null and the host's exit code passed through.
    const auto surTerminal = lancer ("script -qec " + citer (commande) + " /dev/null");
    ASSERT_EQ (surTerminal.code, 0) << surTerminal.texte;
    EXPECT_TRUE (contient (surTerminal.texte, "traitement        100 %")) << surTerminal.texte;
}

// scripts/traiter.sh: its help, a recording in another folder (with a space in its path),
// and a second run that keeps the first result.
TEST_F (Traiter, LeScriptGardeUnResultatPrecedentDuMemeNom)
{
    const auto script = variable ("MIRELUNE_SCRIPT_TRAITER"), arbre = variable ("MIRELUNE_BUILD");
    ASSERT_FALSE (script.empty() || arbre.empty());
    // HOME points to the test folder. The results go under MIRELUNE_BUILD/traitement, which lies
    // outside it.
    const std::string environnement = "HOME=" + citer (dossier.chemin.string()) + " MIRELUNE_BUILD=" + citer (arbre) + " ";

    const auto aide = lancer (environnement + "bash " + citer (script) + " --help");
    EXPECT_EQ (aide.code, 0) << aide.texte;
    EXPECT_TRUE (contient (aide.texte, "usage : bash scripts/traiter.sh")) << aide.texte;
    EXPECT_TRUE (contient (aide.texte, "  ronflement ")) << aide.texte;

    std::filesystem::create_directory (dossier / "mes prises");
    // The name includes this test folder's own name, so that runs sharing the build tree do not
    // collide there.
    const auto nom = "prise-" + dossier.chemin.filename().string();
    const auto entree = dossier / "mes prises" / (nom + ".wav");
    ecrireWav (entree, bruit (1, 9600, 0.1f), 48000, { 16, false });
    const auto premier = std::filesystem::path (arbre) / "traitement" / (nom + "-mirelune.wav");
    // The second run must not overwrite the first result; it writes a name with "-2".
    const auto second = std::filesystem::path (arbre) / "traitement" / (nom + "-mirelune-2.wav");

    const auto un = lancer (environnement + "bash " + citer (script) + " " + citer (entree.string()) + " reduction=18");
    ASSERT_EQ (un.code, 0) << un.texte;
    const auto octetsPremier = lireOctets (premier);
    ASSERT_FALSE (octetsPremier.empty()) << un.texte;

    const auto deux = lancer (environnement + "bash " + citer (script) + " " + citer (entree.string()) + " reduction=6");
    EXPECT_EQ (deux.code, 0) << deux.texte;
    EXPECT_TRUE (contient (deux.texte, second.string())) << deux.texte;
    EXPECT_TRUE (lireOctets (premier) == octetsPremier) << premier << " a changé";
    EXPECT_EQ (lireWav (second).entete.tramesPresentes, 9600);

    // These results sit in the build tree, outside the test folder, so they are removed by hand.
    std::filesystem::remove (premier);
    std::filesystem::remove (second);
}

// The engine works above 1000 Hz up to 768 kHz, and a WAV's rate is a whole number of Hz. At
// any other rate the plug-in would pass the audio through untouched: the host refuses the
// file by its rate, with the usable range, and writes nothing, not even the output's folder.
TEST_F (Traiter, UneFrequenceInutilisableEstRefuseeSansRienEcrire)
{
    const struct
    {
        std::uint32_t frequence;
        bool acceptee;
    } cas[] = { { 1, false }, { 1000, false }, { 768001, false }, { 4294967295u, false },
                { 1001, true }, { 44100, true }, { 768000, true } };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.frequence);
        // A fresh folder for each case, so the names check sees only this case's files.
        DossierEssai ici;
        const auto entree = ici / "prise.wav";
        ecrireWav (entree, bruit (1, 4000, 0.1f), c.frequence, { 16, false });
        // The output goes in a folder that does not exist yet. An accepted rate creates it; a
        // refused rate must not.
        const auto sortie = ici / "resultats" / "prise.wav";
        const auto resultat = traiter ({ "--entree", entree.string(), "--sortie", sortie.string() });

        if (! c.acceptee)
        {
            EXPECT_EQ (resultat.code, 1) << resultat.texte;
            EXPECT_TRUE (contient (resultat.texte, "fréquence d'échantillonnage de " + std::to_string (c.frequence)
                                                       + " Hz refusée : de 1001 à 768000 Hz (" + entree.string() + ")"))
                << resultat.texte;
            EXPECT_EQ (ici.noms(), (std::vector<std::string> { "prise.wav" }));
            continue;
        }

        ASSERT_EQ (resultat.code, 0) << resultat.texte;
        const auto lu = lireWav (sortie);
        EXPECT_EQ (lu.erreur, "");
        EXPECT_EQ (lu.entete.frequence, c.frequence);
        EXPECT_EQ (lu.entete.tramesPresentes, 4000);
    }
}
