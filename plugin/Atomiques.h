#pragma once

#include <atomic>

// Read-modify-write operations for the meters that the audio thread accumulates and another
// thread takes with an exchange: built on compare-and-exchange so that a concurrent exchange
// never loses a contribution (it lands either in the value taken or in the next one).
// Lock-free, no allocation: safe on the audio thread.

inline void ajoutAtomique (std::atomic<double>& cible, double x) noexcept
{
    auto courant = cible.load (std::memory_order_relaxed);
    while (! cible.compare_exchange_weak (courant, courant + x, std::memory_order_relaxed))
    {
    }
}

// Only ever raises the stored value.
inline void maximumAtomique (std::atomic<float>& cible, float x) noexcept
{
    auto courant = cible.load (std::memory_order_relaxed);
    while (x > courant && ! cible.compare_exchange_weak (courant, x, std::memory_order_relaxed))
    {
    }
}
