#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::reseau
{
// Reads the JSON text of one payload into the values the framework's own parser builds:
// objects as DynamicObject in the order of their members (a name given twice keeps its first
// place and takes the later value), arrays, strings, int for integers whose magnitude is below
// 2^31, int64 for the other integers that fit 64 bits, double for the rest; true and false as
// bool, null as a void value.
//
// It takes only standard JSON, and less of it than the framework would: a peer is hostile
// until checked, and the framework's parser recurses once per level, accepts single quotes,
// lets a long integer overflow and inserts each member with a linear search. So:
// - double-quoted strings of valid UTF-8, without raw control characters; the escapes of
//   standard JSON plus \a, which the framework's writer produces; \u escapes (a surrogate
//   pair is one character; \u0000 is refused). A lone half of a UTF-16 pair, escaped or as
//   its three bytes (ED A0..BF xx), reads as U+FFFD: a host gives a track name as UTF-16 cut
//   at a fixed length, so a name cut inside a pair ends with a lone half, which the
//   framework's strings carry and its writer escapes. Any other byte that is not UTF-8
//   (overlong forms, bytes never used, cut sequences) refuses the text;
// - numbers as standard JSON writes them, each one finite once read as a double; one too
//   small for a double (1e-400) reads as zero of its sign, as the nearest double is;
// - at most profondeurMax nested objects and arrays, membresMaxObjet members per object,
//   membresMax members in all, names of at most octetsMaxNom bytes and valeursMax values in
//   the whole text, counted before anything is built for them (each member's name is interned
//   in the framework's name pool, which compares names character by character and whose
//   insertions cost more as it grows);
// - an object or an array at the top, with nothing but white space around it.
// Anything else gives a void value and the reason in French.
//
// Any thread; no state is shared between calls. Allocates what it builds; recursion is bounded
// by profondeurMax.
class LecteurJson
{
public:
    static constexpr int profondeurMax = 32;     // real messages nest at most five deep
    static constexpr int membresMaxObjet = 256;  // the largest real object has eight members
    static constexpr int membresMax = 1024;      // members of all objects: a hello has 68
    static constexpr int octetsMaxNom = 64;      // the longest real name has 14 bytes
    static constexpr int valeursMax = 4096;      // a real hello holds about eighty values
    static constexpr int nomsEntreCollectes = 4096;

    // The value of the text, or void with `erreur` (when given) saying why. An empty text, or
    // one of white space alone, is void without an error.
    static juce::var lire (const char* octets, size_t taille, juce::String* erreur = nullptr);

    // What the `reste` bytes at `octets` (at least one) begin with, as UTF-8 (RFC 3629): a
    // whole character; a lone half of a UTF-16 pair in three bytes; or neither, and then
    // `longueur` counts the bytes that began a character and could still have ended one (at
    // least one). The writer and the reader share it, so the writer never writes a byte that
    // the reader refuses. Any thread.
    enum class SorteUtf8 { caractere, moitieIsolee, invalide };
    struct SequenceUtf8
    {
        SorteUtf8 sorte;
        size_t longueur;
    };
    static SequenceUtf8 sequenceUtf8 (const uint8_t* octets, size_t reste) noexcept;

    static constexpr const char* remplacement = "\xef\xbf\xbd";   // U+FFFD in UTF-8

private:
    LecteurJson (const char* octets, size_t taille) noexcept : position (octets), fin (octets + taille) {}

    bool valeur (juce::var& sortie, int profondeur);
    bool objet (juce::var& sortie, int profondeur);
    bool tableau (juce::var& sortie, int profondeur);
    bool chaine (juce::String& sortie);
    bool nombre (juce::var& sortie);
    bool mot (const char* attendu, size_t longueur);
    bool echappement (std::string& sortie);
    bool hexa4 (uint32_t& unite);
    void blancs() noexcept;
    bool echec (const char* raison);

    const char* position;
    const char* const fin;
    int valeurs = 0;
    const char* raison = nullptr;
    int* noms = nullptr;   // member names read, for the collection of the framework's name pool
    std::string tampon;   // a string with escapes, rebuilt byte by byte
};
} // namespace velmora::reseau
