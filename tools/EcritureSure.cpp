/*
 * Writes a result without touching what it replaces until it is complete. verifierSortie decides
 * which file to replace, FichierTemporaire::creer opens a hidden temporary in the same folder for
 * the caller to fill through its descriptor, and remplacer flushes it, copies the permissions and
 * renames it over the target. After arreterProprementSurSignal, a stop signal removes the
 * temporary that armer registered and ends the process. The path the handler reads changes only
 * while SignauxRetenus holds those signals back, so creation with registration, and renaming with
 * disarming, each look indivisible to the handler.
 */
#include "EcritureSure.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::outils
{

namespace
{
std::string dossierDe (const std::string& chemin)
{
    // Examples: "x/y/z" gives "x/y", "/a" gives "/" and a bare name gives ".".
    const auto barre = chemin.find_last_of ('/');
    if (barre == std::string::npos)
        return ".";
    return barre == 0 ? "/" : chemin.substr (0, barre);
}

std::string nomDe (const std::string& chemin)
{
    const auto barre = chemin.find_last_of ('/');
    return barre == std::string::npos ? chemin : chemin.substr (barre + 1);
}

std::string raison()
{
    // Has to run before any other call can change errno.
    return texteErreurSysteme (errno);
}

// What the signal handler may touch: a fixed buffer and a flag, no allocation, no lock.
// The main thread changes them with the signals blocked, so the handler never sees a path
// half-copied, nor a temporary created but not yet known.
char cheminInterrompu[PATH_MAX] = {};
// volatile sig_atomic_t so the handler reads a whole, current value.
volatile std::sig_atomic_t interruptionArmee = 0;
// Records whose path is in the buffer, so that desarmer clears only its own registration.
const FichierTemporaire* temporaireSurveille = nullptr;
constexpr int signauxDArret[] = { SIGINT, SIGTERM, SIGHUP };

void quandInterrompu (int signal)
{
    static const char interrompu[] = "\nmirelune-traiter : interrompu\n";
    static const char rienRemplace[] = "\nmirelune-traiter : interrompu, rien n'a été remplacé\n";
    // Only async-signal-safe calls follow: unlink, write and _exit, with no allocation or stdio.
    // The exit status is 128 plus the signal, 130 for SIGINT (2).
    const bool arme = interruptionArmee != 0;
    if (arme)
        ::unlink (cheminInterrompu);

    // sizeof counts the terminating NUL, hence the minus one.
    [[maybe_unused]] const auto ignore = arme ? ::write (STDERR_FILENO, rienRemplace, sizeof (rienRemplace) - 1)
                                              : ::write (STDERR_FILENO, interrompu, sizeof (interrompu) - 1);
    ::_exit (128 + signal);
}

// Holds the stop signals back for its lifetime; one that arrives meanwhile is delivered
// when it ends.
struct SignauxRetenus
{
    sigset_t avant {};
    // The previous mask is kept in avant so the destructor restores it exactly, leaving signals
    // that were already blocked still blocked.
    SignauxRetenus()
    {
        sigset_t retenus;
        sigemptyset (&retenus);
        for (const int signal : signauxDArret)
            sigaddset (&retenus, signal);
        ::sigprocmask (SIG_BLOCK, &retenus, &avant);
    }
    ~SignauxRetenus() { ::sigprocmask (SIG_SETMASK, &avant, nullptr); }
};

void armer (const FichierTemporaire* temporaire, const std::string& chemin)
{
    // A path too long for the fixed buffer is not registered at all, and an interruption then
    // leaves that temporary on disk.
    if (chemin.size() >= sizeof (cheminInterrompu))
        return;

    std::memcpy (cheminInterrompu, chemin.c_str(), chemin.size() + 1);
    temporaireSurveille = temporaire;
    // Set last, once the path is complete.
    interruptionArmee = 1;
}

void desarmer (const FichierTemporaire* temporaire)
{
    // A newer temporary replaces an older one in the handler's view; only the object still
    // registered may clear it, so destroying an older temporary leaves the latest armed.
    if (temporaireSurveille == temporaire)
    {
        interruptionArmee = 0;
        temporaireSurveille = nullptr;
    }
}
} // namespace

std::string texteErreurSysteme (int numero)
{
    switch (numero)
    {
        case ENOSPC: return "disque plein";
        case EDQUOT: return "quota de disque atteint";
        case EFBIG:  return "taille de fichier maximale atteinte";
        case EACCES:
        case EPERM:  return "permission refusée";
        case EROFS:  return "disque en lecture seule";
        case ENOENT: return "dossier ou fichier introuvable";
        case EIO:    return "erreur d'entrée-sortie du disque";
        default:     return std::strerror (numero);
    }
}

std::string verifierSortie (const std::string& entree, const std::string& sortie, bool ecraserEntree,
                            std::string& erreur)
{
    struct stat etat {};
    // lstat examines a link itself rather than what it points to, so symbolic links are caught
    // here. A missing output is accepted: it will be created under that name.
    if (::lstat (sortie.c_str(), &etat) != 0)
    {
        if (errno == ENOENT)
            return sortie;

        erreur = "sortie inaccessible : " + sortie + " (" + raison() + ")";
        return {};
    }

    std::string cible = sortie;
    if (S_ISLNK (etat.st_mode))
    {
        char resolu[PATH_MAX];
        // realpath resolves every link in the chain, so the lstat that follows sees the final
        // target.
        if (::realpath (sortie.c_str(), resolu) == nullptr || ::lstat (resolu, &etat) != 0)
        {
            erreur = "la sortie est un lien symbolique sans cible : " + sortie;
            return {};
        }
        cible = resolu;
    }

    if (S_ISDIR (etat.st_mode))
    {
        erreur = "la sortie est un dossier : " + sortie;
        return {};
    }

    if (! S_ISREG (etat.st_mode))
    {
        erreur = "la sortie est un fichier spécial (périphérique, tube ou socket) : " + sortie;
        return {};
    }

    struct stat etatEntree {};
    // Comparing device and inode catches the input under any name, a hard link included; if the
    // input cannot be stat'ed, the check is skipped.
    if (! ecraserEntree && ! entree.empty() && ::stat (entree.c_str(), &etatEntree) == 0
        && etatEntree.st_dev == etat.st_dev && etatEntree.st_ino == etat.st_ino)
    {
        erreur = "la sortie est le fichier d'entrée lui-même : " + sortie
                 + " (--ecraser-entree pour le remplacer par le résultat)";
        return {};
    }

    // The resolved target, so that the rename replaces that file and leaves the link itself in
    // place.
    return cible;
}

FichierTemporaire::~FichierTemporaire()
{
    // Held back so that the handler cannot run between disarming and removal and unlink the same
    // file concurrently.
    const SignauxRetenus retenus;
    desarmer (this);

    if (fd >= 0)
        ::close (fd);

    // Emptied by a successful remplacer, so a renamed result is never removed here.
    if (! cheminTemporaire.empty())
        ::unlink (cheminTemporaire.c_str());
}

bool FichierTemporaire::creer (const std::string& destination, std::string& erreur)
{
    cheminDestination = destination;
    // Example: "out/a.wav" gives "out/.a.wav.XXXXXX". Staying in the destination's folder keeps
    // the rename within one file system.
    std::string modele = dossierDe (destination) + "/." + nomDe (destination) + ".XXXXXX";
    // mkstemp writes its random suffix into the argument, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> nom (modele.begin(), modele.end());
    nom.push_back ('\0');

    // The file comes into existence together with its registration: no signal can arrive after
    // mkstemp and before armer.
    const SignauxRetenus retenus;
    fd = ::mkstemp (nom.data());
    if (fd < 0)
    {
        erreur = "écriture impossible dans " + dossierDe (destination) + " (" + raison() + ")";
        return false;
    }

    cheminTemporaire = nom.data();
    armer (this, cheminTemporaire);
    return true;
}

void arreterProprementSurSignal()
{
    struct sigaction action {};
    // No flags are set, since the handler never returns.
    action.sa_handler = quandInterrompu;
    sigemptyset (&action.sa_mask);
    for (const int signal : signauxDArret)
        ::sigaction (signal, &action, nullptr);
}

bool FichierTemporaire::remplacer (std::string& erreur)
{
    const auto echouer = [&] (const char* quoi)
    {
        erreur = std::string (quoi) + " : " + cheminDestination + " (" + raison() + ")";
        return false;
    };

    if (fd < 0)
        return false;

    // The data must be on disk before the rename makes it the destination, or a crash could leave
    // a renamed file without its contents.
    if (::fsync (fd) != 0)
        return echouer ("écriture incomplète");

    // mkstemp makes the file readable by its owner only; a result gets the permissions the
    // file it replaces had, or the ones any new file would get.
    struct stat etat {};
    mode_t mode = 0;
    // An existing destination passes on all its permission bits, set-id and sticky bits included.
    if (::stat (cheminDestination.c_str(), &etat) == 0)
        mode = etat.st_mode & 07777;
    else
    {
        // umask can only be read by setting it, so it is set to zero and restored at once; with
        // 022 the new file gets 0644.
        const mode_t masque = ::umask (0);
        ::umask (masque);
        mode = 0666 & ~masque;
    }

    if (::fchmod (fd, mode) != 0)
        return echouer ("écriture impossible");

    const int descripteurFerme = fd;
    // Cleared before close so that the destructor never closes the descriptor a second time, even
    // when close fails.
    fd = -1;
    if (::close (descripteurFerme) != 0)
        return echouer ("écriture incomplète");

    {
        const SignauxRetenus retenus;
        // Rename and disarm happen with the signals held, so the handler never prints that nothing
        // was replaced once the destination has changed.
        if (::rename (cheminTemporaire.c_str(), cheminDestination.c_str()) != 0)
            return echouer ("remplacement impossible");
        desarmer (this);
    }

    cheminTemporaire.clear();

    // The rename itself reaches the disk only with its folder.
    const int dossier = ::open (dossierDe (cheminDestination).c_str(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened or flushed is not reported as an error.
    if (dossier >= 0)
    {
        ::fsync (dossier);
        ::close (dossier);
    }

    return true;
}

} // namespace velmora::outils
