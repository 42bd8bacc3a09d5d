#pragma once

#include "Chef.h"
#include "ChefEssai.h"
#include "OutilsObjets.h"
#include "Prise.h"

#include <juce_events/juce_events.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own count of live heap bytes (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <winsock2.h>
 #include <ws2tcpip.h>
 #include <windows.h>
 #include <iphlpapi.h>
 #include <malloc.h>
 #include <tlhelp32.h>
#else
 #include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>

// A member played by the test with plain sockets: it connects to 127.0.0.1, writes whatever
// bytes the test gives, and reads frames with its own framing. Every wait pumps the message
// queue (the leader's callbacks run there) and gives up after its bound.
class ClientBrut
{
public:
    explicit ClientBrut (int port)
    {
        if (! prise.connect ("127.0.0.1", port, 20000))
            fermer();
    }

    bool connecte() const noexcept { return prise.isConnected(); }

    void fermer() { prise.close(); }

    bool envoyer (const std::string& octets)
    {
        return connecte() && velmora::reseau::prise::envoyerTout (prise.getRawSocketHandle(), octets.data(), octets.size());
    }

    bool envoyerMessage (const std::string& json)
    {
        return envoyer (ChefEssai::enTete (0x56454C4Du, (uint32_t) json.size()) + json);
    }

    // One whole frame as it came on the wire, header included.
    bool lireTrame (std::string& trame, int delaiMs = 20000)
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
        trame.clear();
        if (! lire (trame, 8, fin))
            return false;
        const auto* t = reinterpret_cast<const uint8_t*> (trame.data());
        const uint32_t longueur = t[4] | (t[5] << 8) | (t[6] << 16) | ((uint32_t) t[7] << 24);
        return longueur <= (1u << 20) && lire (trame, longueur, fin);
    }

    // True when the leader closed its end (what was pending is read and dropped).
    bool attendreFermeture (int delaiMs = 20000)
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
        char tampon[4096];
        while (connecte() && ::attendreLisible (prise, fin))
        {
            const auto n = velmora::reseau::prise::recevoir (prise.getRawSocketHandle(), tampon, sizeof (tampon));
            if (n <= 0)
                return true;
        }
        return false;
    }

private:
    bool lire (std::string& destination, size_t taille, double fin)
    {
        while (taille > 0)
        {
            if (! connecte() || ! ::attendreLisible (prise, fin))
                return false;
            char tampon[4096];
            const auto n = velmora::reseau::prise::recevoir (prise.getRawSocketHandle(), tampon, std::min (taille, sizeof (tampon)));
            if (n <= 0)
                return false;
            destination.append (tampon, (size_t) n);
            taille -= (size_t) n;
        }
        return true;
    }

    juce::StreamingSocket prise;
};

// The framework's threads are detached: one just stopped may still be listed for a moment, so
// a baseline can be one high and counts are compared with <=, waiting for the stragglers.
// On Windows: the process's threads in a system snapshot, and its open handles (sockets
// included).
#ifdef _WIN32
inline int nombreFils()
{
    int n = 0;
    const auto instantane = CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 fil {};
    fil.dwSize = sizeof (fil);
    for (auto encore = Thread32First (instantane, &fil); encore; encore = Thread32Next (instantane, &fil))
        n += fil.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle (instantane);
    return n;
}

inline int nombreDescripteurs()
{
    DWORD n = 0;
    GetProcessHandleCount (GetCurrentProcess(), &n);
    return (int) n;
}
#else
inline int nombreFils() { return compterEntrees ("/proc/self/task"); }
inline int nombreDescripteurs() { return compterEntrees ("/proc/self/fd"); }
#endif

// Bytes the process holds on its heap (every arena; on Windows the C runtime's heap), or the
// sanitizer's own count.
inline size_t octetsAlloues()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    size_t n = 0;
    _HEAPINFO bloc {};
    while (_heapwalk (&bloc) == _HEAPOK)
        n += bloc._useflag == _USEDENTRY ? bloc._size : 0;
    return n;
#else
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The record of the client whose member announced `id`; null when none did.
inline const velmora::reseau::Chef::InfosClient* ficheDe (const velmora::reseau::Chef& chef, const juce::String& id)
{
    for (const auto& [client, fiche] : chef.infos)
        if (fiche.id == id)
            return &fiche;
    return nullptr;
}

inline velmora::reseau::Chef::Client* clientDe (const velmora::reseau::Chef& chef, const juce::String& id)
{
    for (const auto& [client, fiche] : chef.infos)
        if (fiche.id == id)
            return client;
    return nullptr;
}

inline size_t nombreClients (velmora::reseau::Chef& chef)
{
    const std::lock_guard<std::mutex> verrou (chef.mutex);
    return chef.clients.size();
}
