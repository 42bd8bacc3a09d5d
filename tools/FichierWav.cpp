/*
 * Reads and writes WAV audio as planar floats. LecteurWav::ouvrir checks the file, walks its
 * chunks up to the data chunk to learn the encoding and how many frames are really present, and
 * leaves the stream at the first sample so that lire can convert frames over successive calls.
 * EcrivainWav writes to a descriptor already open: the constructor lays down a header of fixed
 * length, ecrire appends converted frames and counts them, and terminer pads the data and rewrites
 * the header over the first one, switching from RIFF to RF64 when sizes no longer fit in 32 bits.
 * Both directions handle little-endian files only, and a writer's first error sticks.
 */
#include "FichierWav.h"
#include "EcritureSure.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::outils
{

namespace
{
std::uint32_t lireU32 (const unsigned char* p)
{
    // Little-endian, whatever the machine's own byte order.
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
           | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

std::uint16_t lireU16 (const unsigned char* p)
{
    return static_cast<std::uint16_t> (p[0] | (p[1] << 8));
}

std::uint64_t lireU64 (const unsigned char* p)
{
    return lireU32 (p) | (static_cast<std::uint64_t> (lireU32 (p + 4)) << 32);
}

void poserU16 (std::vector<unsigned char>& v, std::uint16_t x)
{
    v.push_back (static_cast<unsigned char> (x & 0xff));
    v.push_back (static_cast<unsigned char> (x >> 8));
}

void poserU32 (std::vector<unsigned char>& v, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back (static_cast<unsigned char> ((x >> (8 * i)) & 0xff));
}

void poserU64 (std::vector<unsigned char>& v, std::uint64_t x)
{
    poserU32 (v, static_cast<std::uint32_t> (x & 0xffffffffu));
    poserU32 (v, static_cast<std::uint32_t> (x >> 32));
}

void poserId (std::vector<unsigned char>& v, const char* id)
{
    v.insert (v.end(), id, id + 4);
}

bool memeId (const unsigned char* p, const char* id)
{
    return std::memcmp (p, id, 4) == 0;
}

// Header of the files we write: RIFF, a 28-byte JUNK chunk that becomes the ds64 chunk when
// the file outgrows 4 GB, fmt, then data.
constexpr std::uint32_t tailleJunk = 28;

// The float layout carries the two-byte extension size field, written as zero, which the 16-byte
// PCM layout leaves out.
std::uint32_t tailleFmt (const CodageWav& codage)
{
    return codage.flottant ? 18u : 16u;
}
} // namespace

std::string CodageWav::texte() const
{
    return std::to_string (bits) + (flottant ? " bits flottants" : " bits entiers");
}

//==============================================================================
LecteurWav::~LecteurWav()
{
    if (fichier != nullptr)
        std::fclose (fichier);
}

bool LecteurWav::ouvrir (const std::string& chemin, std::string& erreur)
{
    struct stat etat {};
    // stat comes first so that a missing file, a folder or a device each gets its own message
    // before fopen is tried.
    if (::stat (chemin.c_str(), &etat) != 0)
    {
        // A path component that is not a folder counts as not found.
        erreur = errno == ENOENT || errno == ENOTDIR ? "fichier introuvable : " + chemin
                                                     : "lecture impossible : " + chemin + " (" + texteErreurSysteme (errno) + ")";
        return false;
    }

    if (S_ISDIR (etat.st_mode))
    {
        erreur = "c'est un dossier, pas un fichier : " + chemin;
        return false;
    }

    if (! S_ISREG (etat.st_mode))
    {
        erreur = "ce n'est pas un fichier ordinaire : " + chemin;
        return false;
    }

    fichier = std::fopen (chemin.c_str(), "rb");
    if (fichier == nullptr)
    {
        erreur = "lecture impossible : " + chemin + " (" + texteErreurSysteme (errno) + ")";
        return false;
    }

    const auto refuser = [&] (const std::string& pourquoi)
    {
        erreur = "format non pris en charge : " + pourquoi + " (" + chemin + ")";
        return false;
    };

    unsigned char tete[12];
    // RIFX passes this test only to be refused with a clearer reason just below.
    if (std::fread (tete, 1, 12, fichier) != 12 || ! memeId (tete + 8, "WAVE")
        || ! (memeId (tete, "RIFF") || memeId (tete, "RF64") || memeId (tete, "RIFX")))
        return refuser ("ce n'est pas un fichier WAV");

    if (memeId (tete, "RIFX"))
        return refuser ("WAV gros-boutiste (RIFX)");

    const bool rf64 = memeId (tete, "RF64");
    const std::int64_t tailleFichier = etat.st_size;
    std::uint64_t tailleDs64 = 0;
    bool fmtLu = false, donneesTrouvees = false;
    std::uint16_t codeFormat = 0, sousFormat = 0, alignement = 0;
    std::uint64_t octetsAnnonces = 0;

    for (;;)
    {
        unsigned char bloc[8];
        if (std::fread (bloc, 1, 8, fichier) != 8)
            break;

        const std::uint32_t taille = lireU32 (bloc + 4);
        // The position just past the 8-byte chunk header, where the body starts.
        const auto debutBloc = static_cast<std::int64_t> (::ftello (fichier));

        // Only the data size at offset 8 of ds64 is kept; it replaces the size of a data chunk
        // that announces 0xffffffff.
        if (memeId (bloc, "ds64") && taille >= 16)
        {
            unsigned char ds64[16];
            if (std::fread (ds64, 1, 16, fichier) != 16)
                break;
            tailleDs64 = lireU64 (ds64 + 8);
        }
        else if (memeId (bloc, "fmt ") && taille >= 16)
        {
            unsigned char fmt[40] = {};
            // At most 40 bytes are read, enough for the extensible layout; the rest of a longer
            // chunk is skipped by the seek below.
            const auto aLire = std::min<std::uint32_t> (taille, 40);
            if (std::fread (fmt, 1, aLire, fichier) != aLire)
                break;
            // Offsets follow the fmt layout: format code at 0, channels at 2, rate at 4, block
            // alignment at 12, bits per sample at 14.
            codeFormat = lireU16 (fmt);
            lu.canaux = lireU16 (fmt + 2);
            lu.frequence = lireU32 (fmt + 4);
            alignement = lireU16 (fmt + 12);
            lu.codage.bits = lireU16 (fmt + 14);
            // For WAVE_FORMAT_EXTENSIBLE the real code is in the first two bytes of the sub-format
            // GUID at offset 24.
            if (codeFormat == 0xfffe && aLire >= 26)
                sousFormat = lireU16 (fmt + 24);
            fmtLu = true;
        }
        else if (memeId (bloc, "data"))
        {
            lu.debutDonnees = debutBloc;
            octetsAnnonces = rf64 && taille == 0xffffffffu ? tailleDs64 : taille;
            donneesTrouvees = true;
            // Chunks that follow the data are never read.
            break;
        }

        // A body of odd size is followed by a pad byte, so a 5-byte chunk moves the read point 6
        // bytes on. A failed seek ends the walk, which then reports what it is missing.
        if (::fseeko (fichier, static_cast<off_t> (debutBloc + taille + (taille & 1u)), SEEK_SET) != 0)
            break;
    }

    if (! fmtLu || ! donneesTrouvees)
        return refuser (! fmtLu ? "WAV sans bloc « fmt » avant ses données" : "WAV sans bloc de données");

    const auto code = codeFormat == 0xfffe ? sousFormat : codeFormat;
    // 1 is integer PCM and 3 is IEEE float.
    if (code != 1 && code != 3)
        return refuser ("WAV compressé ou codé (code de format " + std::to_string (code) + ")");

    lu.codage.flottant = code == 3;
    const int bits = lu.codage.bits;
    if (lu.codage.flottant ? (bits != 32 && bits != 64) : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return refuser (std::string (lu.codage.flottant ? "flottant " : "PCM ") + std::to_string (bits) + " bits");

    if (lu.canaux < 1 || lu.canaux > 2)
        return refuser (std::to_string (lu.canaux) + " voies (le plug-in traite du mono ou de la stéréo)");

    if (lu.frequence == 0)
        return refuser ("fréquence d'échantillonnage nulle");

    // A block alignment that disagrees with what octetsParTrame computes would misplace every
    // frame after the first.
    if (alignement != lu.octetsParTrame())
        return refuser ("trames de " + std::to_string (alignement) + " octets pour " + std::to_string (lu.canaux)
                        + " voie(s) de " + std::to_string (bits) + " bits");

    const auto parTrame = static_cast<std::uint64_t> (lu.octetsParTrame());
    // A data start beyond the file's end counts as zero bytes available.
    const auto disponibles = static_cast<std::uint64_t> (std::max<std::int64_t> (0, tailleFichier - lu.debutDonnees));
    lu.tramesAnnoncees = static_cast<std::int64_t> (octetsAnnonces / parTrame);
    // A truncated file keeps its announced count but reads only what is there: 192000 announced
    // bytes of 4-byte frames with 96000 bytes after debutDonnees give 48000 announced and 24000
    // present frames; a trailing partial frame is dropped.
    lu.tramesPresentes = static_cast<std::int64_t> (std::min (octetsAnnonces, disponibles) / parTrame);

    if (lu.tramesPresentes == 0)
    {
        // Also reached when the data holds less than one whole frame.
        erreur = "fichier vide, aucun échantillon : " + chemin;
        return false;
    }

    if (::fseeko (fichier, static_cast<off_t> (lu.debutDonnees), SEEK_SET) != 0)
    {
        erreur = "lecture impossible : " + chemin + " (" + texteErreurSysteme (errno) + ")";
        return false;
    }

    return true;
}

int LecteurWav::lire (float* const* canaux, int n)
{
    // Never asks for more than tramesPresentes allows, so bytes beyond a truncated announcement,
    // and any trailing chunk, are never converted.
    const auto voulues = static_cast<int> (std::min<std::int64_t> (n, lu.tramesPresentes - position));
    if (fichier == nullptr || voulues <= 0)
        return 0;

    const int parTrame = lu.octetsParTrame();
    octets.resize (static_cast<std::size_t> (voulues) * static_cast<std::size_t> (parTrame));
    const auto luesOctets = std::fread (octets.data(), 1, octets.size(), fichier);
    // A short read converts only the whole frames it received.
    const int trames = static_cast<int> (luesOctets / static_cast<std::size_t> (parTrame));
    const int taille = lu.codage.octets();

    for (int i = 0; i < trames; ++i)
        for (int c = 0; c < lu.canaux; ++c)
        {
            const unsigned char* p = octets.data() + static_cast<std::size_t> (i * parTrame + c * taille);
            float x = 0.0f;

            // Float samples are reinterpreted bit for bit from their little-endian bytes; 64-bit
            // ones are then narrowed to float.
            if (lu.codage.flottant && taille == 4)
            {
                const std::uint32_t brut = lireU32 (p);
                std::memcpy (&x, &brut, 4);
            }
            else if (lu.codage.flottant)
            {
                const std::uint64_t brut = lireU64 (p);
                double d = 0.0;
                std::memcpy (&d, &brut, 8);
                x = static_cast<float> (d);
            }
            else if (taille == 1)
                x = static_cast<float> (static_cast<int> (p[0]) - 128) / 128.0f;
            else
            {
                // Left-justify into 32 bits so that the sign comes for free.
                std::uint32_t brut = 0;
                // Example at 24 bits: the three bytes land at shifts 8, 16 and 24, so the most
                // negative sample 0x800000 becomes 0x80000000 and reads as -1.0.
                for (int k = 0; k < taille; ++k)
                    brut |= static_cast<std::uint32_t> (p[k]) << (8 * (4 - taille + k));
                x = static_cast<float> (static_cast<double> (static_cast<std::int32_t> (brut)) / 2147483648.0);
            }

            canaux[c][i] = x;
        }

    // position counts the frames delivered and bounds the next call.
    position += trames;
    return trames;
}

//==============================================================================
EcrivainWav::EcrivainWav (int descripteur, int canaux, std::uint32_t frequence, CodageWav codage)
    : fd (descripteur), nombreCanaux (canaux), frequenceEchantillons (frequence), codageSortie (codage)
{
    // A provisional header with zero frames goes first so that the samples follow it; terminer
    // overwrites it in place, which works because both layouts have the same length, 80 bytes for
    // PCM and 82 for float.
    ecrireEntete (false);
}

bool EcrivainWav::ecrireOctets (const void* donnees, std::size_t taille)
{
    // After the first failure every later write is refused, so the caller can check once at the
    // end.
    if (! texteErreur.empty())
        return false;

    const auto* p = static_cast<const unsigned char*> (donnees);
    while (taille > 0)
    {
        const auto ecrit = ::write (fd, p, taille);
        // Interrupted writes are retried, and a partial write continues from where it stopped.
        if (ecrit < 0 && errno == EINTR)
            continue;

        if (ecrit <= 0)
        {
            texteErreur = ecrit < 0 ? texteErreurSysteme (errno) : "écriture refusée par le système";
            return false;
        }

        p += ecrit;
        taille -= static_cast<std::size_t> (ecrit);
    }

    return true;
}

bool EcrivainWav::ecrireEntete (bool rf64)
{
    const auto parTrame = static_cast<std::uint64_t> (nombreCanaux * codageSortie.octets());
    const std::uint64_t donnees = static_cast<std::uint64_t> (nombreTrames) * parTrame;
    // The RIFF size counts everything after its own field: "WAVE", the JUNK or ds64 chunk, the fmt
    // chunk, the data chunk's header, the samples and their pad byte.
    const std::uint64_t riff = 4 + (8 + tailleJunk) + (8 + tailleFmt (codageSortie)) + 8 + donnees + (donnees & 1u);

    std::vector<unsigned char> entete;
    poserId (entete, rf64 ? "RF64" : "RIFF");
    // In RF64 the 32-bit size fields are all ones and the real sizes go into ds64.
    poserU32 (entete, rf64 ? 0xffffffffu : static_cast<std::uint32_t> (riff));
    poserId (entete, "WAVE");

    poserId (entete, rf64 ? "ds64" : "JUNK");
    // 28 bytes hold the ds64 body: RIFF size, data size and frame count as 64-bit values, then a
    // 32-bit table count of zero, so switching the id keeps every offset.
    poserU32 (entete, tailleJunk);
    poserU64 (entete, rf64 ? riff : 0);
    poserU64 (entete, rf64 ? donnees : 0);
    poserU64 (entete, rf64 ? static_cast<std::uint64_t> (nombreTrames) : 0);
    poserU32 (entete, 0);

    poserId (entete, "fmt ");
    poserU32 (entete, tailleFmt (codageSortie));
    poserU16 (entete, codageSortie.flottant ? 3 : 1);
    poserU16 (entete, static_cast<std::uint16_t> (nombreCanaux));
    poserU32 (entete, frequenceEchantillons);
    poserU32 (entete, static_cast<std::uint32_t> (frequenceEchantillons * parTrame));
    poserU16 (entete, static_cast<std::uint16_t> (parTrame));
    poserU16 (entete, static_cast<std::uint16_t> (codageSortie.bits));
    if (codageSortie.flottant)
        poserU16 (entete, 0);

    poserId (entete, "data");
    poserU32 (entete, rf64 ? 0xffffffffu : static_cast<std::uint32_t> (donnees));

    // The seek must land exactly at offset 0; an earlier error message is kept rather than
    // replaced.
    if (::lseek (fd, 0, SEEK_SET) != 0)
    {
        if (texteErreur.empty())
            texteErreur = texteErreurSysteme (errno);
        return false;
    }

    return ecrireOctets (entete.data(), entete.size());
}

bool EcrivainWav::ecrire (const float* const* canaux, int n)
{
    if (! texteErreur.empty())
        return false;

    const int taille = codageSortie.octets();
    octets.resize (static_cast<std::size_t> (n) * static_cast<std::size_t> (nombreCanaux * taille));
    // 2^(bits-1), for instance 32768 at 16 bits.
    const double echelle = std::ldexp (1.0, codageSortie.bits - 1);
    unsigned char* p = octets.data();

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < nombreCanaux; ++c, p += taille)
        {
            const float x = canaux[c][i];
            // A NaN or an infinity stops the whole file with a sticky error.
            if (! std::isfinite (x))
            {
                texteErreur = "valeur non finie";
                return false;
            }

            if (codageSortie.flottant && taille == 4)
            {
                std::uint32_t brut = 0;
                std::memcpy (&brut, &x, 4);
                for (int k = 0; k < 4; ++k)
                    p[k] = static_cast<unsigned char> ((brut >> (8 * k)) & 0xff);
                continue;
            }

            if (codageSortie.flottant)
            {
                const double d = x;
                std::uint64_t brut = 0;
                std::memcpy (&brut, &d, 8);
                for (int k = 0; k < 8; ++k)
                    p[k] = static_cast<unsigned char> ((brut >> (8 * k)) & 0xff);
                continue;
            }

            // nearbyint rounds in the current rounding mode, to nearest even by default.
            double r = std::nearbyint (static_cast<double> (x) * echelle);
            // Positive full scale is one step short: at 16 bits, 1.0 rounds to 32768 and is
            // clipped to 32767 and counted, while -1.0 gives -32768 untouched.
            if (r > echelle - 1.0 || r < -echelle)
            {
                r = r > 0.0 ? echelle - 1.0 : -echelle;
                ++ecretes;
            }

            auto entier = static_cast<std::int64_t> (r);
            if (taille == 1)
                entier += 128; // 8-bit WAV samples are unsigned

            // The low bytes of the two's-complement value are stored least significant first.
            const auto brut = static_cast<std::uint32_t> (entier);
            for (int k = 0; k < taille; ++k)
                p[k] = static_cast<unsigned char> ((brut >> (8 * k)) & 0xff);
        }

    if (! ecrireOctets (octets.data(), octets.size()))
        return false;

    // Frames are counted only once their bytes are written, so the final header matches what
    // reached the file.
    nombreTrames += n;
    return true;
}

bool EcrivainWav::terminer()
{
    const std::uint64_t donnees = static_cast<std::uint64_t> (nombreTrames)
                                  * static_cast<std::uint64_t> (nombreCanaux * codageSortie.octets());
    // An odd data size needs a pad byte, for instance mono 24-bit with an odd frame count; a
    // failure there is caught by the check on texteErreur below.
    if ((donnees & 1u) != 0)
    {
        const unsigned char bourrage = 0;
        ecrireOctets (&bourrage, 1);
    }

    // The 200-byte margin covers the header bytes the RIFF size adds to the data (at most 74, plus
    // the pad), so RF64 is chosen before that field could overflow.
    const bool rf64 = donnees + 200 > std::numeric_limits<std::uint32_t>::max();
    return ecrireEntete (rf64) && texteErreur.empty();
}

} // namespace velmora::outils
