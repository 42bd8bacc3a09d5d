#pragma once

#include "Protocole.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::reseau
{
// Cuts a byte stream into frame payloads. Bytes go in as they come off the socket, in pieces of
// any size; whole payloads come out. A header with another magic, or a declared length above
// tailleMaxCharge, is an error that ends the stream: the length is checked before anything is
// reserved for the payload. Frames of length 0 carry nothing and are skipped.
//
// One thread at a time (the connection's reader); allocates.
class LecteurTrames
{
public:
    enum class Etat
    {
        enCours,       // more bytes welcome
        mauvaiseMagie, // the stream is not ours (or lost its place)
        tropLongue     // a frame above the cap
    };

    // Takes `taille` bytes and appends every payload they complete to `charges`. Once in error,
    // takes nothing more and keeps reporting the error.
    Etat ajouter (const void* octets, size_t taille, std::vector<juce::MemoryBlock>& charges);

    Etat etat() const noexcept { return etatCourant; }

private:
    uint8_t enTete[tailleEnTete] {};
    size_t octetsEnTete = 0;
    juce::MemoryBlock charge;   // the payload being filled, sized once its header is checked
    size_t octetsCharge = 0;
    bool dansCharge = false;
    Etat etatCourant = Etat::enCours;
};
} // namespace velmora::reseau
