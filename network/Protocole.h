#pragma once

#include "LecteurJson.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

// What both ends of the loopback link agree on: ports, frames and messages. Every message is a
// JSON object whose first member is "type"; on the wire it is one frame: the magic, the payload
// length (both unsigned 32-bit little-endian), then the payload as UTF-8 JSON text on one line.
//
// Threads: every function here may be called from any thread; none keeps state but the port.
namespace velmora::reseau
{
inline constexpr uint32_t magie = 0x56454C4Du;         // on the wire: 4D 4C 45 56
inline constexpr size_t tailleEnTete = 8;
inline constexpr uint32_t tailleMaxCharge = 1u << 20;  // the largest real message is a few KB
inline constexpr int profondeurMaxJson = LecteurJson::profondeurMax;
inline constexpr int portParDefaut = 47860;
inline constexpr int nombrePorts = 6;

// The first port P of the network (P to P + 5). Read once per process from VELMORA_PORT_ESSAI,
// so that tests and side-by-side installs can move the whole network.
int portDeBase();

// The port that a text of VELMORA_PORT_ESSAI gives: leading white space, an optional sign, then
// decimal digits up to the first other character. Anything not above 1024, or whose last port
// would pass 65535, gives portParDefaut. Null reads as the empty text.
int lirePortEssai (const char* texte) noexcept;

// A new object whose members are set in list order; a name given twice keeps its first place
// and takes the later value.
juce::var creerObjet (std::initializer_list<std::pair<juce::Identifier, juce::var>> membres);

// The JSON text of a value on one line: ", " between members and elements, ": " after a name,
// characters outside ASCII as raw UTF-8 (bytes of a string that are not a whole character as
// U+FFFD), numbers as the framework writes a double (but ±DBL_MAX and the double below it,
// whose framework text reads back as infinite, in the fewest digits that give them back).
juce::String texteJson (const juce::var& valeur);

// The payload of a message: exactly the UTF-8 bytes of texteJson, no terminating zero.
juce::MemoryBlock versBloc (const juce::var& message);

// The message a payload carries: a void value unless the bytes are standard JSON that
// LecteurJson accepts (UTF-8, where a lone half of a UTF-16 pair reads as U+FFFD; an object
// or an array at the top, bounded nesting, members and values).
juce::var depuisBloc (const juce::MemoryBlock& charge);

// A whole frame around a payload: header, then the payload bytes.
juce::MemoryBlock trame (const juce::MemoryBlock& charge);

// The "type" of a message as text; "" for anything that is not an object carrying one.
juce::String typeMessage (const juce::var& message);
} // namespace velmora::reseau
