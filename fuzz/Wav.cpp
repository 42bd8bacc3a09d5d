// Fuzz harness of the offline host's WAV reader: every input is a file's bytes, opened by path
// (through an in-memory file) and read to its end in blocks. The header must be one the reader
// promises to accept, it may never hand out more frames than it says the file holds, and
// integer samples stay within full scale. A violation aborts, so libFuzzer keeps the input.
#include "FichierWav.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace velmora::outils;

namespace
{
[[noreturn]] void echec (const char* quoi)
{
    std::fprintf (stderr, "wav : %s\n", quoi);
    std::abort();
}

int fichierEnMemoire()
{
    static const int fd = memfd_create ("mirelune-wav", 0);
    if (fd < 0)
        echec ("memfd_create");
    return fd;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    const int fd = fichierEnMemoire();
    if (::ftruncate (fd, 0) != 0 || ::pwrite (fd, donnees, taille, 0) != (ssize_t) taille)
        echec ("écriture du fichier en mémoire");

    LecteurWav lecteur;
    std::string erreur;
    if (! lecteur.ouvrir ("/proc/self/fd/" + std::to_string (fd), erreur))
    {
        if (erreur.empty())
            echec ("refus sans message");
        return 0;
    }

    const auto& e = lecteur.entete();
    const bool flottant = e.codage.flottant;
    if (e.canaux < 1 || e.canaux > 2 || e.frequence == 0 || e.tramesPresentes <= 0
        || e.tramesPresentes > e.tramesAnnoncees || e.debutDonnees < 12
        || e.debutDonnees + e.tramesPresentes * e.octetsParTrame() > (std::int64_t) taille
        || (flottant ? (e.codage.bits != 32 && e.codage.bits != 64)
                     : (e.codage.bits != 8 && e.codage.bits != 16 && e.codage.bits != 24 && e.codage.bits != 32)))
        echec ("en-tête accepté hors de ce que le lecteur promet");

    constexpr int bloc = 1024;
    std::vector<float> voies[2] = { std::vector<float> (bloc), std::vector<float> (bloc) };
    float* pointeurs[2] = { voies[0].data(), voies[1].data() };
    std::int64_t total = 0;
    for (;;)
    {
        const int n = lecteur.lire (pointeurs, bloc);
        if (n < 0 || n > bloc)
            echec ("bloc de taille impossible");
        if (n == 0)
            break;
        total += n;
        if (! flottant)
            for (int c = 0; c < e.canaux; ++c)
                for (int i = 0; i < n; ++i)
                    if (! (std::abs (voies[c][(size_t) i]) <= 1.0f))
                        echec ("échantillon entier hors de la pleine échelle");
    }
    if (total != e.tramesPresentes)
        echec ("trames lues différentes des trames présentes");
    return 0;
}
