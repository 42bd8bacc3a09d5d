#include "ChefEssai.h"

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void pomperMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

bool attendreQue (const std::function<bool()>& condition, int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    for (;;)
    {
        pomperMessages();
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > fin)
            return false;
        juce::Thread::sleep (2);
    }
}

bool attendreLisible (int fd, double fin)
{
    for (;;)
    {
        pomperMessages();
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, 5) > 0)
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > fin)
            return false;
    }
}

ChefEssai::ChefEssai (int port)
{
    ecouteFd = ::socket (AF_INET, SOCK_STREAM, 0);
    const int oui = 1;
    ::setsockopt (ecouteFd, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof (oui));
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons ((uint16_t) port);
    adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (::bind (ecouteFd, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)) != 0
        || ::listen (ecouteFd, 128) != 0)
        fermerEcoute();
}

ChefEssai::~ChefEssai()
{
    fermerClient();
    fermerEcoute();
}

void ChefEssai::fermerEcoute()
{
    if (ecouteFd >= 0)
        ::close (ecouteFd);
    ecouteFd = -1;
}

void ChefEssai::fermerClient()
{
    if (clientFd >= 0)
        ::close (clientFd);
    clientFd = -1;
}

bool ChefEssai::accepter (int delaiMs)
{
    fermerClient();
    if (ecouteFd < 0 || ! attendreLisible (ecouteFd, juce::Time::getMillisecondCounterHiRes() + delaiMs))
        return false;
    clientFd = ::accept (ecouteFd, nullptr, nullptr);
    return clientFd >= 0;
}

bool ChefEssai::lireExactement (void* octets, size_t taille, int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    auto* p = static_cast<char*> (octets);
    while (taille > 0)
    {
        if (clientFd < 0 || ! attendreLisible (clientFd, fin))
            return false;
        const auto n = ::recv (clientFd, p, taille, 0);
        if (n <= 0)
            return false;
        p += n;
        taille -= (size_t) n;
    }
    return true;
}

bool ChefEssai::lireCharge (std::string& charge, int delaiMs)
{
    uint8_t t[8];
    if (! lireExactement (t, 8, delaiMs))
        return false;
    const uint32_t magie = t[0] | (t[1] << 8) | (t[2] << 16) | ((uint32_t) t[3] << 24);
    const uint32_t longueur = t[4] | (t[5] << 8) | (t[6] << 16) | ((uint32_t) t[7] << 24);
    if (magie != 0x56454C4Du || longueur > 16u * 1024 * 1024)
        return false;
    charge.assign (longueur, '\0');
    return longueur == 0 || lireExactement (charge.data(), longueur, delaiMs);
}

juce::var ChefEssai::attendreType (const juce::String& type, int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    std::string charge;
    while (juce::Time::getMillisecondCounterHiRes() < fin)
    {
        if (! lireCharge (charge, (int) (fin - juce::Time::getMillisecondCounterHiRes()) + 1))
            return {};
        const auto message = juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()));
        if (message.getProperty ("type", {}).toString() == type)
            return message;
    }
    return {};
}

bool ChefEssai::attendreFermeture (int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    char tampon[4096];
    while (clientFd >= 0 && attendreLisible (clientFd, fin))
    {
        const auto n = ::recv (clientFd, tampon, sizeof (tampon), 0);
        if (n <= 0)
            return true;
    }
    return false;
}

bool ChefEssai::envoyerOctets (const std::string& octets)
{
    size_t envoyes = 0;
    while (clientFd >= 0 && envoyes < octets.size())
    {
        const auto n = ::send (clientFd, octets.data() + envoyes, octets.size() - envoyes, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        envoyes += (size_t) n;
    }
    return clientFd >= 0;
}

bool ChefEssai::envoyerMessage (const std::string& json)
{
    return envoyerOctets (enTete (0x56454C4Du, (uint32_t) json.size()) + json);
}

std::string ChefEssai::enTete (uint32_t magie, uint32_t longueur)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s += (char) (uint8_t) (magie >> (8 * i));
    for (int i = 0; i < 4; ++i) s += (char) (uint8_t) (longueur >> (8 * i));
    return s;
}
