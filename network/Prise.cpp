#include "Prise.h"

#ifdef _WIN32
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <cerrno>
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <sys/time.h>
#endif

#include <climits>
#include <cstring>

namespace velmora::reseau::prise
{
#ifdef _WIN32
using Handle = SOCKET;
using Longueur = int;
using Taille = int;
constexpr int drapeauxEnvoi = 0;   // no SIGPIPE on Windows
#else
using Handle = int;
using Longueur = socklen_t;
using Taille = size_t;
constexpr int drapeauxEnvoi = MSG_NOSIGNAL;
#endif

bool limiterEnvoi (int handle, int millisecondes) noexcept
{
#ifdef _WIN32
    const DWORD delai = (DWORD) millisecondes;
#else
    timeval delai {};
    delai.tv_sec = millisecondes / 1000;
    delai.tv_usec = (millisecondes % 1000) * 1000;
#endif
    return setsockopt ((Handle) handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*> (&delai), sizeof (delai)) == 0;
}

bool envoyerTout (int handle, const void* octets, size_t taille) noexcept
{
    if (taille > (size_t) INT_MAX)
        return false;
    for (;;)
    {
        const auto envoyes = ::send ((Handle) handle, static_cast<const char*> (octets), (Taille) taille, drapeauxEnvoi);
#ifndef _WIN32
        if (envoyes < 0 && errno == EINTR)
            continue;
#endif
        return envoyes >= 0 && (size_t) envoyes == taille;
    }
}

long recevoir (int handle, void* octets, size_t taille) noexcept
{
    for (;;)
    {
        const auto recus = ::recv ((Handle) handle, static_cast<char*> (octets), (Taille) taille, 0);
#ifndef _WIN32
        if (recus < 0 && errno == EINTR)
            continue;
#endif
        return (long) recus;
    }
}

void couper (int handle) noexcept
{
#ifdef _WIN32
    // Winsock ends the stream but completes no receive already waiting on it (nor a select):
    // cancelling the handle's pending calls does, and the handle stays valid, so a reader that
    // comes back to it fails at once instead of meeting a reused handle.
    ::shutdown ((Handle) handle, SD_BOTH);
    ::CancelIoEx (reinterpret_cast<HANDLE> ((Handle) handle), nullptr);
#else
    ::shutdown ((Handle) handle, SHUT_RDWR);
#endif
}

bool connecteASoiMeme (int handle) noexcept
{
    sockaddr_storage local {}, distant {};
    Longueur tailleLocal = sizeof (local), tailleDistant = sizeof (distant);
    if (getsockname ((Handle) handle, reinterpret_cast<sockaddr*> (&local), &tailleLocal) != 0
        || getpeername ((Handle) handle, reinterpret_cast<sockaddr*> (&distant), &tailleDistant) != 0)
        return false;
    return tailleLocal == tailleDistant && std::memcmp (&local, &distant, (size_t) tailleLocal) == 0;
}
} // namespace velmora::reseau::prise
