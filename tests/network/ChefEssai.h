#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A leader scripted by the tests with plain sockets: it listens on 127.0.0.1, accepts one
// member at a time, reads and writes frames byte by byte with its own framing, and can
// misbehave at will. It shares no framing code with the member; its sockets are the framework's
// and the project's portable socket calls, so the same test runs on Linux and on Windows.
//
// Every wait pumps the JUCE message queue (the member delivers the leader's messages there) and
// gives up after its bound; the bounds are generous, for things that normally happen at once.
class ChefEssai
{
public:
    explicit ChefEssai (int port);
    ~ChefEssai();

    bool ecoute() const noexcept { return priseEcoute != nullptr; }
    void fermerEcoute();

    // Waits for a member to connect; true when one did. A member already connected is dropped.
    bool accepter (int delaiMs = 20000);
    bool client() const noexcept { return priseClient != nullptr; }
    void fermerClient();

    // The next frame's payload as text; false when the member closed, the frame is not ours,
    // or nothing came in time.
    bool lireCharge (std::string& charge, int delaiMs = 20000);

    // The next message whose "type" is `type`, skipping others; void when none came in time.
    juce::var attendreType (const juce::String& type, int delaiMs = 20000);

    // Sends an "ecoute-chef" request numbered n and waits for the member's report of it: the
    // member handles the leader's messages in order, so every frame sent before it has been
    // handled. (An earlier request is reported every 300 ms too: only this one's report counts.)
    bool attendreQueToutSoitTraite (int n);

    // True when the member closed its end (what was pending is read and dropped).
    bool attendreFermeture (int delaiMs = 20000);

    bool envoyerOctets (const std::string& octets);
    bool envoyerMessage (const std::string& json);   // header + payload, built by hand

    static std::string enTete (uint32_t magie, uint32_t longueur);

private:
    bool lireExactement (void* octets, size_t taille, int delaiMs);

    std::unique_ptr<juce::StreamingSocket> priseEcoute;
    std::unique_ptr<juce::StreamingSocket> priseClient;
};

// Runs the JUCE message queue until it is empty.
void pomperMessages();

// Pumps the message queue until `condition` holds; false when it still does not after delaiMs.
bool attendreQue (const std::function<bool()>& condition, int delaiMs = 20000);

// Pumps the message queue until the socket is readable, or has failed (a read then says so);
// false once the millisecond counter passes fin.
bool attendreLisible (juce::StreamingSocket& prise, double fin);
