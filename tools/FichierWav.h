#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora::outils
{

// How the samples of a WAV file are coded: integer PCM of 8 to 32 bits, or IEEE float of
// 32 or 64 bits.
struct CodageWav
{
    int bits = 24;
    bool flottant = false;

    int octets() const { return bits / 8; }
    std::string texte() const; // "24 bits entiers", "32 bits flottants"
};

// What a WAV header says, and how much of it the file really holds.
struct EnteteWav
{
    int canaux = 0;
    std::uint32_t frequence = 0;
    CodageWav codage;
    std::int64_t debutDonnees = 0;      // byte offset of the first sample
    std::int64_t tramesAnnoncees = 0;   // frames the header promises
    std::int64_t tramesPresentes = 0;   // whole frames actually in the file

    int octetsParTrame() const { return canaux * codage.octets(); }
};

// Reads a mono or stereo WAV file (RIFF or RF64, PCM 8/16/24/32 bits, float 32/64 bits) in
// blocks, as float samples, up to the frames the file really holds. Any thread; one user.
class LecteurWav
{
public:
    LecteurWav() = default;
    ~LecteurWav();
    LecteurWav (const LecteurWav&) = delete;
    LecteurWav& operator= (const LecteurWav&) = delete;

    // Opens the file and reads its header; on failure returns false and a French message
    // that names what went wrong ("introuvable", "format non pris en charge : ...").
    bool ouvrir (const std::string& chemin, std::string& erreur);

    const EnteteWav& entete() const { return lu; }

    // Reads up to n frames into one float array per channel; returns the frames read
    // (fewer only at the end of the present frames, or on a read error).
    int lire (float* const* canaux, int n);

private:
    std::FILE* fichier = nullptr;
    EnteteWav lu;
    std::int64_t position = 0;
    std::vector<unsigned char> octets;
};

// Writes a WAV file into a descriptor the caller owns, block after block: a header first,
// the samples, then the true sizes once the end is known (RF64 past 4 GB). Integer samples
// are rounded to nearest; the ones beyond full scale are clipped and counted. Any thread;
// one user. Every failure is sticky: once a write fails, `ecrire` and `terminer` say so.
class EcrivainWav
{
public:
    EcrivainWav (int descripteur, int canaux, std::uint32_t frequence, CodageWav codage);

    bool ecrire (const float* const* canaux, int n);
    bool terminer();

    std::int64_t echantillonsEcretes() const { return ecretes; }
    std::int64_t trames() const { return nombreTrames; }
    const std::string& erreur() const { return texteErreur; } // empty while all is well

private:
    bool ecrireOctets (const void* donnees, std::size_t taille);
    bool ecrireEntete (bool rf64);

    int fd;
    int nombreCanaux;
    std::uint32_t frequenceEchantillons;
    CodageWav codageSortie;
    std::int64_t nombreTrames = 0;
    std::int64_t ecretes = 0;
    std::string texteErreur;
    std::vector<unsigned char> octets;
};

} // namespace velmora::outils
