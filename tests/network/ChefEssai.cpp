#include "ChefEssai.h"
#include "Prise.h"

#include <juce_events/juce_events.h>

#include <algorithm>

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

bool attendreLisible (juce::StreamingSocket& prise, double fin)
{
    for (;;)
    {
        pomperMessages();
        if (prise.waitUntilReady (true, 5) != 0)
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > fin)
            return false;
    }
}

ChefEssai::ChefEssai (int port) : priseEcoute (std::make_unique<juce::StreamingSocket>())
{
    if (! priseEcoute->createListener (port, "127.0.0.1"))
        priseEcoute.reset();
}

ChefEssai::~ChefEssai()
{
    fermerClient();
    fermerEcoute();
}

void ChefEssai::fermerEcoute()
{
    priseEcoute.reset();
}

void ChefEssai::fermerClient()
{
    priseClient.reset();
}

bool ChefEssai::accepter (int delaiMs)
{
    fermerClient();
    if (priseEcoute == nullptr || ! attendreLisible (*priseEcoute, juce::Time::getMillisecondCounterHiRes() + delaiMs))
        return false;
    priseClient.reset (priseEcoute->waitForNextConnection());
    return priseClient != nullptr;
}

bool ChefEssai::lireExactement (void* octets, size_t taille, int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    auto* p = static_cast<char*> (octets);
    while (taille > 0)
    {
        if (priseClient == nullptr || ! attendreLisible (*priseClient, fin))
            return false;
        const auto n = velmora::reseau::prise::recevoir (priseClient->getRawSocketHandle(), p, taille);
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

bool ChefEssai::attendreQueToutSoitTraite (int n)
{
    if (! envoyerMessage ("{\"type\": \"ecoute-chef\", \"n\": " + std::to_string (n) + "}"))
        return false;
    for (;;)
    {
        const auto rapport = attendreType ("ecoute-chef");
        if (rapport.isVoid())
            return false;
        if ((int) rapport["ecouteChef"]["n"] == n)
            return true;
    }
}

bool ChefEssai::attendreFermeture (int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    char tampon[4096];
    while (priseClient != nullptr && attendreLisible (*priseClient, fin))
    {
        const auto n = velmora::reseau::prise::recevoir (priseClient->getRawSocketHandle(), tampon, sizeof (tampon));
        if (n <= 0)
            return true;
    }
    return false;
}

bool ChefEssai::envoyerOctets (const std::string& octets)
{
    return priseClient != nullptr && velmora::reseau::prise::envoyerTout (priseClient->getRawSocketHandle(), octets.data(), octets.size());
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
