#pragma once

#include <cstdint>

// Counts what a real-time thread must never do: heap allocations and frees through the global
// operator new / delete, and blocking or lock calls (pthread mutex, rwlock, spin lock, condition
// wait, sched_yield). Only threads inside a `Surveillance` scope are counted, so gtest itself and
// the other threads of a test run as usual.
//
// How: a test binary that compiles CompteurTempsReel.cpp gets replaced global operator new /
// delete and interposed pthread functions (forwarded to the real ones through dlsym(RTLD_NEXT)).
// Link it into an executable (not a shared library) and add ${CMAKE_DL_LIBS}.
//
// Sanitizers: ThreadSanitizer owns operator new and intercepts the pthread calls itself, so in a
// TSan build nothing is replaced and disponible() is false; tests then still run their scenario
// (TSan checks it) and skip only the count. AddressSanitizer and UBSan (GCC's shared runtime)
// coexist with the replacement: the counter stays on there.
namespace compteur_temps_reel
{
struct Comptes
{
    std::uint64_t allocations = 0;  // operator new / new[] (every form)
    std::uint64_t liberations = 0;  // operator delete / delete[] of a non-null pointer
    std::uint64_t verrous = 0;      // lock, try-lock, condition wait and yield calls

    std::uint64_t total() const noexcept { return allocations + liberations + verrous; }
};

// True when this binary really counts.
bool disponible() noexcept;

// Counts on the calling thread from construction to destruction. Not nestable.
class Surveillance
{
public:
    Surveillance() noexcept;
    ~Surveillance() noexcept;
    Surveillance (const Surveillance&) = delete;
    Surveillance& operator= (const Surveillance&) = delete;

    // What this thread did since construction (or the last pause()).
    Comptes comptes() const noexcept;

    // Stop and resume counting inside the scope, e.g. around a test's own bookkeeping.
    void pause() noexcept;
    void reprendre() noexcept;
};
// Refuses the calling thread's allocations from construction to destruction: the first
// `reussites` ones succeed, every later one throws std::bad_alloc (the nothrow forms return
// null). Does nothing where disponible() is false. Not nestable.
class RefusAllocations
{
public:
    explicit RefusAllocations (std::uint64_t reussites) noexcept;
    ~RefusAllocations() noexcept;
    RefusAllocations (const RefusAllocations&) = delete;
    RefusAllocations& operator= (const RefusAllocations&) = delete;

    // Whether an allocation has been refused in this scope.
    bool aRefuse() const noexcept;
};
} // namespace compteur_temps_reel
