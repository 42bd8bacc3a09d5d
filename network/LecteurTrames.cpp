/*
 * Cuts incoming bytes into payloads with one loop that alternates between filling a header and
 * filling a payload. The partial header, the payload being filled and both fill counts persist
 * between calls, so a header or payload split across socket reads resumes where it stopped. The
 * magic and the length are checked only once the whole header is in.
 */
#include "LecteurTrames.h"

#include <algorithm>
#include <cstring>

namespace velmora::reseau
{
namespace
{
    // Little-endian: bytes 01 00 00 00 read as 1.
    uint32_t lireEntier32 (const uint8_t* octets) noexcept
    {
        return (uint32_t) octets[0] | ((uint32_t) octets[1] << 8) | ((uint32_t) octets[2] << 16)
             | ((uint32_t) octets[3] << 24);
    }
}

LecteurTrames::Etat LecteurTrames::ajouter (const void* donnees, size_t taille, std::vector<juce::MemoryBlock>& charges)
{
    const auto* octets = static_cast<const uint8_t*> (donnees);

    while (taille > 0 && etatCourant == Etat::enCours)
    {
        if (! dansCharge)
        {
            const auto n = std::min (taille, tailleEnTete - octetsEnTete);
            std::memcpy (enTete + octetsEnTete, octets, n);
            octetsEnTete += n;
            octets += n;
            taille -= n;
            // The piece ended inside the header; what was copied waits for the next call.
            if (octetsEnTete < tailleEnTete)
                break;

            octetsEnTete = 0;
            const auto longueur = lireEntier32 (enTete + 4);
            if (lireEntier32 (enTete) != magie)
                etatCourant = Etat::mauvaiseMagie;
            else if (longueur > tailleMaxCharge)
                etatCourant = Etat::tropLongue;
            else if (longueur > 0)
            {
                charge.setSize (longueur, false);
                octetsCharge = 0;
                dansCharge = true;
            }
            // A length of 0 leaves dansCharge false, so the next bytes start a new header; an
            // error state ends the loop.
            continue;
        }

        const auto n = std::min (taille, charge.getSize() - octetsCharge);
        std::memcpy (static_cast<uint8_t*> (charge.getData()) + octetsCharge, octets, n);
        octetsCharge += n;
        octets += n;
        taille -= n;
        if (octetsCharge == charge.getSize())
        {
            charges.push_back (std::move (charge));
            // Resets the moved-from block so the next payload starts from an empty one.
            charge = {};
            dansCharge = false;
        }
    }

    return etatCourant;
}
} // namespace velmora::reseau
