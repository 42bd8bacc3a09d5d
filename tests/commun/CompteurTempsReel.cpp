/*
 * Replaces the global operator new and delete and interposes the pthread lock calls, so that each
 * call made on a thread inside a Surveillance scope bumps that thread's counters before the real
 * work runs. The scope classes and the replacement functions share only the thread_local flags
 * below: the classes set and clear them, and the detail helpers read them. RefusAllocations adds
 * an allocation budget, checked by refuser() on each allocation. When MIRELUNE_COMPTEUR_ACTIF is 0
 * the classes still build, but nothing calls the helpers, so counts stay at zero and no allocation
 * is ever refused.
 */
#include "CompteurTempsReel.h"

#if defined(__SANITIZE_THREAD__)
 #define MIRELUNE_COMPTEUR_ACTIF 0
#elif defined(_WIN32)
 // The Windows cross build has no dlsym(RTLD_NEXT) to reach the real lock calls: count nothing.
 #define MIRELUNE_COMPTEUR_ACTIF 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  // Clang reports ThreadSanitizer through __has_feature, GCC through __SANITIZE_THREAD__.
  #define MIRELUNE_COMPTEUR_ACTIF 0
 #endif
#endif
#ifndef MIRELUNE_COMPTEUR_ACTIF
 // Any build not excluded above counts.
 #define MIRELUNE_COMPTEUR_ACTIF 1
#endif

namespace compteur_temps_reel
{
namespace
{
// Plain thread_locals in the executable: initial-exec TLS, no allocation on first use.
thread_local bool surveille = false;
// Reset by each Surveillance construction and left as it is by pause() and the destructor.
thread_local Comptes courants;
// Set only while a RefusAllocations scope is alive on this thread.
thread_local bool refus = false;
// Records that at least one allocation was refused in the current scope.
thread_local bool refusee = false;
// Allocations still allowed to succeed before refuser() starts failing them.
thread_local std::uint64_t permises = 0;
}

bool disponible() noexcept { return MIRELUNE_COMPTEUR_ACTIF != 0; }

Surveillance::Surveillance() noexcept
{
    // Reset before turning counting on, so nothing from an earlier scope on this thread carries
    // over.
    courants = Comptes();
    surveille = true;
}

Surveillance::~Surveillance() noexcept { surveille = false; }

Comptes Surveillance::comptes() const noexcept { return courants; }

void Surveillance::pause() noexcept { surveille = false; }

void Surveillance::reprendre() noexcept { surveille = true; }

RefusAllocations::RefusAllocations (std::uint64_t reussites) noexcept
{
    permises = reussites;
    refusee = false;
    refus = true;
}

RefusAllocations::~RefusAllocations() noexcept { refus = false; }

bool RefusAllocations::aRefuse() const noexcept { return refusee; }

namespace detail
{
// True when this allocation is to fail.
inline bool refuser() noexcept
{
    if (! refus)
        return false;
    // With reussites 2, the first two calls take permises from 2 to 1 to 0 and succeed; the third
    // and every later one fail, since permises stays at 0.
    if (permises == 0)
        return refusee = true;
    --permises;
    return false;
}

// Called before refuser(), so a refused allocation is still counted.
inline void compterAllocation() noexcept { if (surveille) ++courants.allocations; }
inline void compterLiberation (void* p) noexcept { if (surveille && p != nullptr) ++courants.liberations; }
inline void compterVerrou() noexcept { if (surveille) ++courants.verrous; }
}
} // namespace compteur_temps_reel

#if MIRELUNE_COMPTEUR_ACTIF

 #include <atomic>
 #include <cstdlib>
 #include <new>

 #include <dlfcn.h>
 #include <pthread.h>
 #include <sched.h>

namespace
{
using compteur_temps_reel::detail::compterAllocation;
using compteur_temps_reel::detail::compterLiberation;
using compteur_temps_reel::detail::compterVerrou;
using compteur_temps_reel::detail::refuser;

// A zero size becomes 1, so new of zero bytes still gets a distinct non-null pointer. On malloc
// failure the installed new_handler is called and malloc is retried; with no handler it throws.
void* allouer (std::size_t taille)
{
    compterAllocation();
    if (refuser())
        throw std::bad_alloc();
    if (taille == 0)
        taille = 1;
    for (;;)
    {
        if (void* p = std::malloc (taille))
            return p;
        std::new_handler h = std::get_new_handler();
        if (h == nullptr)
            throw std::bad_alloc();
        h();
    }
}

void* allouerAligne (std::size_t taille, std::align_val_t alignement)
{
    compterAllocation();
    if (refuser())
        throw std::bad_alloc();
    const auto a = static_cast<std::size_t> (alignement);
    // aligned_alloc wants a size that is a multiple of the alignment: 10 bytes at alignment 16
    // gives (10 + 15) / 16 * 16 = 16.
    const std::size_t arrondie = ((taille == 0 ? 1 : taille) + a - 1) / a * a;
    for (;;)
    {
        if (void* p = std::aligned_alloc (a, arrondie))
            return p;
        std::new_handler h = std::get_new_handler();
        if (h == nullptr)
            throw std::bad_alloc();
        h();
    }
}

void liberer (void* p) noexcept
{
    compterLiberation (p);
    std::free (p);
}

// The real function behind an interposed one, looked up once. An atomic rather than a function
// static: a static's guard could itself take a lock.
template <typename Fonction>
Fonction reelle (std::atomic<void*>& cache, const char* nom) noexcept
{
    // Two threads can both miss the cache and call dlsym, but both store the same result.
    void* f = cache.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = dlsym (RTLD_NEXT, nom);
        cache.store (f, std::memory_order_release);
    }
    return reinterpret_cast<Fonction> (f);
}
} // namespace

void* operator new (std::size_t n) { return allouer (n); }
void* operator new[] (std::size_t n) { return allouer (n); }
// The nothrow forms turn a refusal or a failure into a null return.
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    try { return allouer (n); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    try { return allouer (n); } catch (...) { return nullptr; }
}
void* operator new (std::size_t n, std::align_val_t a) { return allouerAligne (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allouerAligne (n, a); }
void* operator new (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allouerAligne (n, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allouerAligne (n, a); } catch (...) { return nullptr; }
}

// Every form ends in std::free, since each operator new here allocates with malloc or
// aligned_alloc.
void operator delete (void* p) noexcept { liberer (p); }
void operator delete[] (void* p) noexcept { liberer (p); }
void operator delete (void* p, std::size_t) noexcept { liberer (p); }
void operator delete[] (void* p, std::size_t) noexcept { liberer (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { liberer (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { liberer (p); }
void operator delete (void* p, std::align_val_t) noexcept { liberer (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { liberer (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { liberer (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { liberer (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { liberer (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { liberer (p); }

 // Each interposed function gets its own cache and counts the call before forwarding; extern "C"
 // gives it the same symbol name as the libc function it hides.
 #define MIRELUNE_INTERPOSER(nom, specif, params, args)                                 \
     extern "C" int nom params specif                                                   \
     {                                                                                  \
         static std::atomic<void*> cache { nullptr };                                   \
         compterVerrou();                                                               \
         return reelle<int (*) params> (cache, #nom) args;                              \
     }

MIRELUNE_INTERPOSER (pthread_mutex_lock, noexcept, (pthread_mutex_t* m), (m))
MIRELUNE_INTERPOSER (pthread_mutex_trylock, noexcept, (pthread_mutex_t* m), (m))
MIRELUNE_INTERPOSER (pthread_rwlock_rdlock, noexcept, (pthread_rwlock_t* v), (v))
MIRELUNE_INTERPOSER (pthread_rwlock_wrlock, noexcept, (pthread_rwlock_t* v), (v))
MIRELUNE_INTERPOSER (pthread_rwlock_tryrdlock, noexcept, (pthread_rwlock_t* v), (v))
MIRELUNE_INTERPOSER (pthread_rwlock_trywrlock, noexcept, (pthread_rwlock_t* v), (v))
MIRELUNE_INTERPOSER (pthread_spin_lock, noexcept, (pthread_spinlock_t* v), (v))
MIRELUNE_INTERPOSER (pthread_spin_trylock, noexcept, (pthread_spinlock_t* v), (v))
MIRELUNE_INTERPOSER (pthread_cond_wait, , (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
MIRELUNE_INTERPOSER (sched_yield, noexcept, (void), ())

 #undef MIRELUNE_INTERPOSER

#endif // MIRELUNE_COMPTEUR_ACTIF
