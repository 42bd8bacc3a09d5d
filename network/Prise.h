#pragma once

#include <cstddef>

// The few socket calls that the framework's StreamingSocket does not make the way the link
// needs them. Each takes the raw handle of a connected StreamingSocket.
//
// Threads: any; each call is one system call or two, on a handle the caller keeps alive.
namespace velmora::reseau::prise
{
// Bounds every later send on the handle: a send that cannot finish within `millisecondes`
// returns short.
bool limiterEnvoi (int handle, int millisecondes) noexcept;

// Sends the whole buffer in one call, without SIGPIPE when the peer has gone. True only when
// every byte went out; a short or failed send leaves the stream unusable.
bool envoyerTout (int handle, const void* octets, size_t taille) noexcept;

// Blocks until some bytes arrive; the count, 0 when the peer closed, negative on error.
long recevoir (int handle, void* octets, size_t taille) noexcept;

// Ends both directions: a receive or a send blocked on another thread returns at once.
// The handle stays open (its owner closes it).
void couper (int handle) noexcept;

// True when both ends of the connection are the same address and port: a connect to a free
// port of the ephemeral range can meet itself.
bool connecteASoiMeme (int handle) noexcept;
} // namespace velmora::reseau::prise
