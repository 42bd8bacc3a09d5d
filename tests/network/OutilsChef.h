#pragma once

#include "Chef.h"
#include "ChefEssai.h"
#include "OutilsObjets.h"

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own count of live heap bytes (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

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
        fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in adresse {};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons ((uint16_t) port);
        adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (::connect (fd, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)) != 0)
            fermer();
    }

    ~ClientBrut() { fermer(); }

    bool connecte() const noexcept { return fd >= 0; }

    void fermer()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    bool envoyer (const std::string& octets)
    {
        return fd >= 0 && ::send (fd, octets.data(), octets.size(), MSG_NOSIGNAL) == (ssize_t) octets.size();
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
        while (fd >= 0 && ::attendreLisible (fd, fin))
        {
            const auto n = ::recv (fd, tampon, sizeof (tampon), 0);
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
            if (fd < 0 || ! ::attendreLisible (fd, fin))
                return false;
            char tampon[4096];
            const auto n = ::recv (fd, tampon, std::min (taille, sizeof (tampon)), 0);
            if (n <= 0)
                return false;
            destination.append (tampon, (size_t) n);
            taille -= (size_t) n;
        }
        return true;
    }

    int fd = -1;
};

// The framework's threads are detached: one just stopped may still be listed for a moment, so
// a baseline can be one high and counts are compared with <=, waiting for the stragglers.
inline int nombreFils() { return compterEntrees ("/proc/self/task"); }
inline int nombreDescripteurs() { return compterEntrees ("/proc/self/fd"); }

// Bytes the process holds on its heap (every arena), or the sanitizer's own count.
inline size_t octetsAlloues()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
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
