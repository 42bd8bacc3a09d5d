// WAV files as the offline host reads and writes them: every coding it keeps, rounding and
// clipping of integer samples, headers that promise more than the file holds, and the files
// it refuses, each by name.
#include "OutilsEssai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

using namespace essai;
using velmora::outils::CodageWav;

namespace
{
// Appends x as two bytes, low byte first, as every WAV field is little-endian; bits above the 16th
// are dropped.
void poser16 (std::string& s, unsigned x) { s += static_cast<char> (x & 0xff); s += static_cast<char> ((x >> 8) & 0xff); }
// Appends the low four bytes of x, least significant first, so 40 becomes the bytes 40, 0, 0, 0.
void poser32 (std::string& s, unsigned long x) { for (int i = 0; i < 4; ++i) s += static_cast<char> ((x >> (8 * i)) & 0xff); }
// Writes the low 32 bits, then the high ones, which gives the 8-byte little-endian field that ds64
// uses.
void poser64 (std::string& s, unsigned long long x) { poser32 (s, x & 0xffffffffu); poser32 (s, x >> 32); }

// A WAV header written by hand, followed by `donnees` bytes of samples.
std::string fichierBrut (unsigned code, unsigned canaux, unsigned bits, const std::string& donnees,
                         const char* riff = "RIFF", unsigned sousFormat = 0)
{
    std::string fmt;
    // A non-zero sub-format switches the tag to the extensible one (0xfffe), and `code` is then
    // ignored; the real coding moves into the extension below.
    poser16 (fmt, sousFormat != 0 ? 0xfffe : code);
    poser16 (fmt, canaux);
    poser32 (fmt, 48000);
    // Bytes per second, rate × channels × bytes per sample: stereo 16-bit gives 48000 × 2 × 16 / 8
    // = 192000.
    poser32 (fmt, 48000ul * canaux * bits / 8);
    // Block alignment, one frame's size: 6 channels of 16 bits give 12, so the 12-byte data of the
    // six-voice case is exactly one frame.
    poser16 (fmt, canaux * bits / 8);
    poser16 (fmt, bits);
    if (sousFormat != 0)
    {
        // Extension size 22: valid bits (2), channel mask (4) and the 16-byte sub-format field.
        poser16 (fmt, 22);
        poser16 (fmt, bits);
        // A channel mask of 0 assigns no speaker positions.
        poser32 (fmt, 0);
        poser16 (fmt, sousFormat);
        // The fixed remaining 14 bytes of the sub-format field, whose first two bytes are the code
        // just written.
        fmt += std::string ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    }

    std::string s = riff;
    // The RIFF size counts everything after its own field: "WAVE" (4), the fmt chunk header (8),
    // its body, the data header (8) and the data. A 16-byte fmt with 4 data bytes gives 40.
    poser32 (s, 4 + 8 + fmt.size() + 8 + donnees.size());
    s += "WAVE";
    s += "fmt ";
    poser32 (s, fmt.size());
    s += fmt;
    s += "data";
    poser32 (s, donnees.size());
    return s + donnees;
}

void ecrireOctets (const std::filesystem::path& fichier, const std::string& octets)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any reader opens it.
    std::ofstream (fichier, std::ios::binary) << octets;
}
} // namespace

TEST (FichierWav, ChaqueCodageRelitSesEchantillonsAUnDemiPasPres)
{
    struct Cas { int bits; bool flottant; int canaux; };
    // Every integer width with mono or stereo, plus both float widths; 64-bit float is also read
    // back into float.
    const Cas cas[] = { { 8, false, 1 }, { 16, false, 2 }, { 24, false, 1 }, { 32, false, 2 }, { 32, true, 1 }, { 64, true, 2 } };
    DossierEssai dossier;

    for (const auto& c : cas)
    {
        SCOPED_TRACE (std::to_string (c.bits) + (c.flottant ? " bits flottants" : " bits entiers"));
        // An odd length: 8-bit mono and 24-bit mono data then end on a pad byte.
        Voies voies (static_cast<size_t> (c.canaux), std::vector<float> (1001));
        // Each channel gets its own frequency (scaled by v + 1) so that swapped channels would
        // show. The amplitude of 0.99 keeps integer codings from clipping.
        for (size_t v = 0; v < voies.size(); ++v)
            for (size_t i = 0; i < 1001; ++i)
                voies[v][i] = 0.99f * static_cast<float> (std::sin (0.013 * static_cast<double> (i * (v + 1)) + 0.3));

        const auto fichier = dossier / "aller-retour.wav";
        ecrireWav (fichier, voies, 44100, CodageWav { c.bits, c.flottant });
        const auto lu = lireWav (fichier);

        ASSERT_EQ (lu.erreur, "");
        EXPECT_EQ (lu.entete.codage.bits, c.bits);
        EXPECT_EQ (lu.entete.codage.flottant, c.flottant);
        EXPECT_EQ (lu.entete.canaux, c.canaux);
        EXPECT_EQ (lu.entete.frequence, 44100u);
        EXPECT_EQ (lu.entete.tramesAnnoncees, 1001);
        EXPECT_EQ (lu.entete.tramesPresentes, 1001);

        // Tolerance of half a quantisation step: 8 bits give 0.5 / 128 ≈ 0.0039 and 16 bits give
        // 0.5 / 32768 ≈ 1.5e-5. For 32 bits the 1e-7 dominates. Float files must read back
        // exactly.
        const double demiPas = c.flottant ? 0.0 : 0.5 / std::ldexp (1.0, c.bits - 1) + 1e-7; // plus float rounding
        for (size_t v = 0; v < voies.size(); ++v)
            for (size_t i = 0; i < 1001; ++i)
                ASSERT_NEAR (lu.voies[v][i], voies[v][i], demiPas) << "voie " << v << ", échantillon " << i;
    }
}

TEST (FichierWav, LesEntiersSontArrondisAuPlusProcheEtLesEcretagesComptes)
{
    // In 16 bits one step is 1/32768: the expected codes are worked out by hand.
    const std::vector<float> valeurs = { 100.4f / 32768, 100.6f / 32768, -100.6f / 32768, 0.0f,
                                         1.0f, 1.5f, -1.0f, -1.2f, 32766.7f / 32768 };
    // 100.4 and 100.6 round to the nearest code. +1.0 has no code (the top is 32767) and is
    // clipped. −1.0 is exactly −32768 and is not clipped. 32766.7 rounds to 32767 without being
    // counted.
    const std::vector<int> codes = { 100, 101, -101, 0, 32767, 32767, -32768, -32768, 32767 };
    DossierEssai dossier;
    const auto fichier = dossier / "ecretage.wav";

    // EcrivainWav writes through a raw descriptor that the test owns, so it is opened here and
    // closed only after terminer.
    const int fd = ::open (fichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    velmora::outils::EcrivainWav ecrivain (fd, 1, 48000, CodageWav { 16, false });
    // ecrire takes an array of per-channel pointers; a single mono channel is a pointer to this
    // one pointer.
    const float* voie = valeurs.data();
    ASSERT_TRUE (ecrivain.ecrire (&voie, static_cast<int> (valeurs.size())));
    ASSERT_TRUE (ecrivain.terminer());
    ::close (fd);

    EXPECT_EQ (ecrivain.echantillonsEcretes(), 3); // 1.0, 1.5 and −1.2 lie beyond the codes
    const auto lu = lireWav (fichier);
    ASSERT_EQ (lu.erreur, "");
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ (std::lround (lu.voies[0][i] * 32768.0f), codes[i]) << "valeur " << valeurs[i];
}

TEST (FichierWav, UnEnTeteQuiPrometTropDEchantillonsEstDitEtRienNEstInvente)
{
    DossierEssai dossier;
    const auto fichier = dossier / "tronque.wav";
    ecrireWav (fichier, Voies (2, std::vector<float> (1000, 0.25f)), 48000, CodageWav { 16, false });

    // Cut the file 600 frames and half a frame into its data, as an interrupted copy does.
    const auto complet = lireOctets (fichier);
    // The data chunk ends the file and holds 1000 frames of 2 channels × 2 bytes, so this is its
    // start offset.
    const auto debut = complet.size() - 1000 * 4;
    // Keeps 600 whole frames plus 2 bytes, which is the left sample of frame 600 without its right
    // sample.
    std::filesystem::resize_file (fichier, debut + 600 * 4 + 2);

    velmora::outils::LecteurWav lecteur;
    std::string erreur;
    ASSERT_TRUE (lecteur.ouvrir (fichier.string(), erreur)) << erreur;
    EXPECT_EQ (lecteur.entete().tramesAnnoncees, 1000);
    // Only whole frames count: the lone half frame is not reported as present.
    EXPECT_EQ (lecteur.entete().tramesPresentes, 600);

    // Filled with −1 so that any write beyond the frames really read would show.
    std::vector<float> g (1000, -1.0f), d (1000, -1.0f);
    float* voies[] = { g.data(), d.data() };
    EXPECT_EQ (lecteur.lire (voies, 1000), 600);
    EXPECT_FLOAT_EQ (g[599], 0.25f);
    EXPECT_FLOAT_EQ (g[600], -1.0f); // untouched: nothing was padded in
    // Once the present frames are used up, further reads return 0 instead of zeros or the half
    // frame.
    EXPECT_EQ (lecteur.lire (voies, 1000), 0);
}

TEST (FichierWav, LesFormatsRF64EtExtensibleSontLus)
{
    DossierEssai dossier;
    std::string donnees;
    // Ten float samples 0.0, 0.1 … 0.9 stored as their 32-bit patterns, which is the data of a
    // 32-bit float file.
    for (int i = 0; i < 10; ++i)
    {
        const float x = 0.1f * static_cast<float> (i);
        unsigned long brut = 0;
        std::memcpy (&brut, &x, 4);
        poser32 (donnees, brut);
    }

    // Extensible header, float sub-format.
    ecrireOctets (dossier / "extensible.wav", fichierBrut (3, 1, 32, donnees, "RIFF", 3));
    const auto extensible = lireWav (dossier / "extensible.wav");
    ASSERT_EQ (extensible.erreur, "");
    EXPECT_TRUE (extensible.entete.codage.flottant);
    EXPECT_FLOAT_EQ (extensible.voies[0][7], 0.7f);

    // RF64: the sizes live in the ds64 chunk, the data chunk says 0xffffffff.
    std::string rf64 = "RF64";
    // The RIFF size is 0xffffffff, so the real sizes must come from ds64.
    poser32 (rf64, 0xffffffffu);
    rf64 += "WAVEds64";
    // ds64 body: three 64-bit fields (RIFF size, data size, sample count) plus a 4-byte table
    // count, 3 × 8 + 4 = 28.
    poser32 (rf64, 28);
    poser64 (rf64, 0);
    poser64 (rf64, donnees.size());
    poser64 (rf64, 10);
    // No extra entries in the size table.
    poser32 (rf64, 0);
    const auto classique = fichierBrut (3, 1, 32, donnees);
    // Skips "RIFF", its size and "WAVE" (12 bytes), then takes the fmt chunk header (8) and its
    // 16-byte plain float body.
    rf64 += classique.substr (12, 8 + 16); // the fmt chunk
    rf64 += "data";
    poser32 (rf64, 0xffffffffu);
    rf64 += donnees;
    ecrireOctets (dossier / "rf64.wav", rf64);
    const auto lu = lireWav (dossier / "rf64.wav");
    ASSERT_EQ (lu.erreur, "");
    EXPECT_EQ (lu.entete.tramesPresentes, 10);
    EXPECT_FLOAT_EQ (lu.voies[0][9], 0.9f);
}

TEST (FichierWav, ChaqueFichierRefuseDitPourquoi)
{
    DossierEssai dossier;
    // One 16-bit mono frame of silence, enough data for the header itself to be what gets refused.
    const std::string quatreOctets (4, '\0');
    struct Cas { const char* nom; std::string octets; const char* message; };
    const Cas cas[] = {
        { "texte.wav", "bonjour, ceci n'est pas du son", "format non pris en charge : ce n'est pas un fichier WAV" },
        { "douze-bits.wav", fichierBrut (1, 1, 12, quatreOctets), "format non pris en charge : PCM 12 bits" },
        { "adpcm.wav", fichierBrut (2, 1, 16, quatreOctets), "format non pris en charge : WAV compressé ou codé (code de format 2)" },
        { "flottant16.wav", fichierBrut (3, 1, 16, quatreOctets), "format non pris en charge : flottant 16 bits" },
        { "six-voies.wav", fichierBrut (1, 6, 16, std::string (12, '\0')), "format non pris en charge : 6 voies" },
        { "rifx.wav", fichierBrut (1, 1, 16, quatreOctets, "RIFX"), "format non pris en charge : WAV gros-boutiste (RIFX)" },
        { "vide.wav", fichierBrut (1, 1, 16, ""), "fichier vide, aucun échantillon" },
    };

    for (const auto& c : cas)
    {
        ecrireOctets (dossier / c.nom, c.octets);
        const auto lu = lireWav (dossier / c.nom);
        // The reason must appear, and (checked next) the file's own name, so the user knows which
        // file was refused.
        EXPECT_NE (lu.erreur.find (c.message), std::string::npos) << c.nom << " : " << lu.erreur;
        EXPECT_NE (lu.erreur.find (c.nom), std::string::npos) << "le message nomme le fichier : " << lu.erreur;
    }

    EXPECT_NE (lireWav (dossier / "absent.wav").erreur.find ("fichier introuvable : "), std::string::npos);
    // The folder exists but is not a file.
    EXPECT_NE (lireWav (dossier.chemin).erreur.find ("c'est un dossier"), std::string::npos);
    // /dev/null exists and opens, but is a character device.
    EXPECT_NE (lireWav ("/dev/null").erreur.find ("pas un fichier ordinaire"), std::string::npos);
}
