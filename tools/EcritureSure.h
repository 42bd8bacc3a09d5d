#pragma once

#include <string>

namespace velmora::outils
{

// A system error in French for the common cases a user can act on (disk full, no
// permission...), else the system's own text.
std::string texteErreurSysteme (int numero);

// Where a result may be written. Refuses a folder, any special file (device, pipe, socket)
// and, unless `ecraserEntree`, the input itself under any name (same path, hard or symbolic
// link). A symbolic link to a regular file is followed: the result replaces its target.
// Returns the path to replace (empty and a French message in `erreur` when refused).
std::string verifierSortie (const std::string& entree, const std::string& sortie, bool ecraserEntree,
                            std::string& erreur);

// From now on, Ctrl-C, a closed terminal or a kill ends the process with status 128 + the
// signal's number and first removes the temporary being written, if any (a long file would
// otherwise leave hundreds of megabytes of hidden half-result behind). Main thread, once.
void arreterProprementSurSignal();

// A temporary file beside the destination, renamed over it only once everything is written
// and flushed to disk. Until `remplacer` succeeds the destination is untouched; a temporary
// that was not renamed is removed when this object goes, or by the signal handlers above.
// One thread; one temporary at a time is known to the signal handlers (the latest).
class FichierTemporaire
{
public:
    FichierTemporaire() = default;
    ~FichierTemporaire();
    FichierTemporaire (const FichierTemporaire&) = delete;
    FichierTemporaire& operator= (const FichierTemporaire&) = delete;

    bool creer (const std::string& destination, std::string& erreur);

    int descripteur() const { return fd; }
    const std::string& chemin() const { return cheminTemporaire; }

    // Flushes to disk, gives the file the destination's permissions (or the usual ones for
    // a new file), renames it over the destination and flushes the folder.
    bool remplacer (std::string& erreur);

private:
    int fd = -1;
    std::string cheminTemporaire, cheminDestination;
};

} // namespace velmora::outils
