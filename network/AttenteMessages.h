#pragma once

#include "Protocole.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <memory>

namespace velmora::reseau
{
// The messages that a connection's reader has posted to the message thread and that have not
// run yet, counted with their payload bytes. A peer may send small valid frames faster than
// the message thread handles them, or the message thread may stall: the reader takes a place
// here before it posts each message, and a reader refused a place ends its connection (the
// member then reconnects as after any loss; the leader drops the client), so what waits for
// the message thread stays bounded.
//
// The caps leave room for far more than real traffic: a leader sends a "regler" per parameter
// it moves (ten for all of them) and an "ecoute-chef" per request; a member sends at most a
// parameter list every 250 ms and a report every 300 ms, so 256 messages are half a minute of
// a stalled message thread. Real payloads are a few KB; four at the frame cap fill the bytes.
//
// Shared through a shared_ptr by the reader and the posted calls, which may outlive their
// connection. Any thread; atomics only, no lock, no allocation.
class AttenteMessages
{
public:
    static constexpr int messagesMax = 256;
    static constexpr size_t octetsMax = 4 * (size_t) tailleMaxCharge;

    // A place for one message of `octets` payload bytes; false, taking nothing, when the
    // message would pass either cap. The reader thread, before posting.
    bool reserver (size_t octets) noexcept
    {
        const auto n = messages.fetch_add (1) + 1;
        const auto total = octetsEnAttente.fetch_add (octets) + octets;
        if (n <= messagesMax && total <= octetsMax)
            return true;
        liberer (octets);
        return false;
    }

    // The posted call has run, whether it delivered its message or found its connection gone.
    void liberer (size_t octets) noexcept
    {
        messages.fetch_sub (1);
        octetsEnAttente.fetch_sub (octets);
    }

    // Posts `appel` to the message thread with a place held for it until it has run; false,
    // posting nothing, when the caps are reached. `gardien` is the shared owner of this counter,
    // kept alive by the posted call. With no message thread any more nothing waits, and the
    // place is given back at once. The reader thread.
    template <typename Gardien, typename Appel>
    bool poster (std::shared_ptr<Gardien> gardien, size_t octets, Appel appel)
    {
        if (! reserver (octets))
            return false;
        auto* attente = this;
        if (! juce::MessageManager::callAsync ([gardien = std::move (gardien), attente, octets, appel = std::move (appel)]
                                               {
                                                   appel();
                                                   attente->liberer (octets);
                                               }))
            liberer (octets);
        return true;
    }

    int nombre() const noexcept { return messages.load(); }

private:
    std::atomic<int> messages { 0 };
    std::atomic<size_t> octetsEnAttente { 0 };
};
} // namespace velmora::reseau
