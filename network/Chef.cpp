/*
 * Runs the leader's accept loop and one reader thread per member, and turns every socket event
 * into a call on the message thread. The listening thread's run accepts sockets, creates a Client
 * through createConnectionObject and hands it the socket with demarrer. Each Client's reader
 * splits frames and posts each payload through its shared Lien, whose client pointer the Client
 * destructor clears. On the message thread, traiterMessage updates infos and retirerClient posts
 * supprimerClient, which takes the Client out of clients under mutex and destroys it. jetonVie,
 * reset first in the destructor, lets those posted deletions tell whether the Chef still exists.
 */
#include "Chef.h"

#include "LecteurTrames.h"
#include "Prise.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace velmora::reseau
{
//==============================================================================
Chef::Chef() : juce::Thread ("Chef Velmora"), jetonVie (std::make_shared<int> (0))
{
}

Chef::~Chef()
{
    // Reset first, so a supprimerClient still queued sees its weak copy expired and returns
    // without touching the freed Chef.
    jetonVie.reset();
    surChangement = nullptr;
    arreterEcoute();

    std::vector<std::unique_ptr<Client>> anciens;
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        anciens.swap (clients);
    }
    anciens.clear();   // each joins its reader, outside the lock
}

bool Chef::ecouter (int port)
{
    // Any earlier listener is stopped first, so ecoute is only replaced while run is not running.
    arreterEcoute();

    // The framework listens on every interface when no address is given: members are on this
    // machine, so nothing else may reach the leader.
    auto socket = std::make_unique<juce::StreamingSocket>();
    if (! socket->createListener (port, "127.0.0.1"))
        return false;

    ecoute = std::move (socket);
    startThread (juce::Thread::Priority::low);
    return true;
}

void Chef::arreterEcoute()
{
    // The exit flag is set before the socket is shut, so run sees it however the accept wakes.
    signalThreadShouldExit();
    if (ecoute != nullptr)
        prise::couper (ecoute->getRawSocketHandle());   // wakes the accept at once
    // ecoute is freed only after stopThread returns, since run reads it.
    stopThread (attenteArretMs);
    ecoute.reset();
}

void Chef::run()
{
    while (! threadShouldExit())
    {
        // Bounded, so a stop is seen even where closing the socket does not wake the accept.
        const auto pret = ecoute->waitUntilReady (true, 100);
        // A negative result means the listener failed or closed, so the loop ends and no new
        // members are accepted.
        if (pret < 0)
            break;
        if (pret == 0)
            continue;

        std::unique_ptr<juce::StreamingSocket> socket (ecoute->waitForNextConnection());
        // A connection accepted while stopping is not handed to a Client and goes when the
        // unique_ptr leaves scope.
        if (socket != nullptr && ! threadShouldExit())
            createConnectionObject()->demarrer (std::move (socket), delaiPremierMessageMs.load());
    }
}

Chef::Client* Chef::createConnectionObject()
{
    auto client = std::make_unique<Client> (*this);
    auto* brut = client.get();
    // The Client is built outside the lock and appended under it, since supprimerClient erases
    // from the same vector on the message thread.
    const std::lock_guard<std::mutex> verrou (mutex);
    clients.push_back (std::move (client));
    return brut;
}

void Chef::traiterMessage (Client* client, const juce::var& message)
{
    // operator[] creates the record at a client's first message, so numbers follow the order of
    // first messages: the first member to speak gets 1, the next 2.
    auto& infosClient = infos[client];
    if (infosClient.numeroMembre == 0)
        infosClient.numeroMembre = prochainNumero++;
    infosClient.vuA = juce::Time::getMillisecondCounter();

    const auto type = typeMessage (message);
    if (type == "bonjour")
    {
        infosClient.id = message["id"].toString();
        infosClient.plugin = message["plugin"].toString();
        infosClient.role = message["role"].toString();
        infosClient.version = message["version"].toString();
        infosClient.piste = message["piste"].toString();
        infosClient.logiciel = message["logiciel"].toString();
        infosClient.parametres = message["parametres"];
    }
    else if (type == "parametres")
        infosClient.parametres = message["parametres"];
    else if (type == "piste")
        infosClient.piste = message["piste"].toString();
    else
        infosClient.dernierMessage = message;

    if (surChangement)
        surChangement();
}

void Chef::retirerClient (Client* client)
{
    // The record goes before the deletion is posted, so surChangement already sees the member
    // gone.
    infos.erase (client);
    if (surChangement)
        surChangement();

    // The client is inside its own callback here: it is deleted later, and not at all once the
    // leader itself has gone.
    juce::MessageManager::callAsync ([this, client, vie = std::weak_ptr<int> (jetonVie)]
                                     { supprimerClient (this, client, vie); });
}

void Chef::supprimerClient (Chef* chef, Client* client, const std::weak_ptr<int>& vie)
{
    if (vie.expired())
        return;

    std::unique_ptr<Client> ancien;
    {
        const std::lock_guard<std::mutex> verrou (chef->mutex);
        auto& liste = chef->clients;
        const auto it = std::find_if (liste.begin(), liste.end(), [client] (const auto& c) { return c.get() == client; });
        // Not found when the Client is no longer in the list, so a second posted deletion does
        // nothing.
        if (it == liste.end())
            return;
        // The Client is destroyed when ancien leaves scope, after the lock is released, because
        // its destructor joins the reader thread.
        ancien = std::move (*it);
        liste.erase (it);
    }
}

//==============================================================================
Chef::Client::Client (Chef& chef)
    : juce::Thread ("Chef Velmora client"), proprietaire (&chef), lien (std::make_shared<Lien>())
{
    // The Lien outlives the Client inside posted callbacks, and this pointer is how those
    // callbacks reach it.
    lien->client = this;
}

Chef::Client::~Client()
{
    signalThreadShouldExit();
    // The socket is shut before joining so that a reader blocked in a receive returns instead of
    // making stopThread wait.
    couper();
    stopThread (attenteArretMs);
    {
        // Cleared under the Lien's mutex, so a posted callback has either finished or sees null
        // and does nothing.
        const std::lock_guard<std::mutex> verrou (lien->mutex);
        lien->client = nullptr;
    }
    // prise is freed only under mutexEnvoi, so an envoyer on another thread never uses a freed
    // socket.
    const std::lock_guard<std::mutex> verrou (mutexEnvoi);
    prise.reset();
}

void Chef::Client::demarrer (std::unique_ptr<juce::StreamingSocket> socket, int delaiPremierMessage)
{
    prise::limiterEnvoi (socket->getRawSocketHandle(), delaiEnvoiMs);
    {
        const std::lock_guard<std::mutex> verrou (mutexEnvoi);
        prise = std::move (socket);
    }
    // Written before startThread, so the reader sees it when it computes its first-message
    // deadline.
    delaiSilenceMs = delaiPremierMessage;

    // Posted before the reader starts, so the greeting goes out before any message is handled.
    poster (lien, [] (Client& c) { c.connectionMade(); });
    startThread (juce::Thread::Priority::low);
}

void Chef::Client::connectionMade()
{
    envoyer (creerObjet ({ { "type", "bienvenue" } }));
}

void Chef::Client::connectionLost()
{
    proprietaire->retirerClient (this);
}

void Chef::Client::messageReceived (const juce::MemoryBlock& charge)
{
    proprietaire->traiterMessage (this, depuisBloc (charge));
}

void Chef::Client::envoyer (const juce::var& message)
{
    // The frame is built before the lock is taken, so only the send itself is serialised.
    const auto octets = trame (versBloc (message));
    const std::lock_guard<std::mutex> verrou (mutexEnvoi);
    if (prise != nullptr && ! prise::envoyerTout (prise->getRawSocketHandle(), octets.getData(), octets.getSize()))
        prise::couper (prise->getRawSocketHandle());   // the reader sees the end and reports the loss
}

void Chef::Client::couper() noexcept
{
    const std::lock_guard<std::mutex> verrou (mutexEnvoi);
    if (prise != nullptr)
        prise::couper (prise->getRawSocketHandle());
}

void Chef::Client::poster (const std::shared_ptr<Lien>& l, std::function<void (Client&)> appel)
{
    // Holding the Lien's mutex while appel runs keeps the Client destructor from finishing during
    // the call.
    juce::MessageManager::callAsync ([l, appel = std::move (appel)]
                                     {
                                         const std::lock_guard<std::mutex> verrou (l->mutex);
                                         if (l->client != nullptr)
                                             appel (*l->client);
                                     });
}

bool Chef::Client::posterCharge (const std::shared_ptr<Lien>& l, juce::MemoryBlock charge)
{
    const auto octets = charge.getSize();
    // A false return means the backlog has no room for this payload, and nothing is posted.
    return l->attente.poster (l, octets, [l, charge = std::move (charge)]
                              {
                                  const std::lock_guard<std::mutex> verrou (l->mutex);
                                  if (l->client != nullptr)
                                      l->client->messageReceived (charge);
                              });
}

// Every way out of this loop is a lost connection: the member closed, the socket failed, the
// stream broke the framing, no whole frame came in time, or too many messages wait for the
// message thread.
void Chef::Client::run()
{
    LecteurTrames lecteur;
    std::vector<juce::MemoryBlock> charges;
    std::vector<char> tampon (65536);
    const auto handle = prise->getRawSocketHandle();
    // Unsigned arithmetic keeps the deadline right across a wrap of the millisecond counter: a
    // start of 4294967000 plus 10000 wraps to 9704, and 9704 minus 4294967000 read as int32 is
    // 10000.
    const auto limite = juce::Time::getMillisecondCounter() + (uint32_t) delaiSilenceMs;
    bool aParle = false;

    while (! threadShouldExit())
    {
        // After the first whole frame the wait is skipped and the receive blocks until data, the
        // peer's close or couper.
        if (! aParle)
        {
            const auto reste = (int32_t) (limite - juce::Time::getMillisecondCounter());
            if (reste <= 0)
                break;
            // Each wait lasts at most 100 ms, so a stop request is seen without waiting out the
            // whole silence delay.
            const auto pret = prise->waitUntilReady (true, std::min (reste, 100));
            if (pret < 0)
                break;
            if (pret == 0)
                continue;
        }

        const auto recus = prise::recevoir (handle, tampon.data(), tampon.size());
        if (recus <= 0)
            break;

        const auto etat = lecteur.ajouter (tampon.data(), (size_t) recus, charges);
        bool plein = false;
        for (auto& charge : charges)
        {
            // Only a complete frame sets aParle, so a member that sends only partial frames is
            // dropped at the deadline.
            aParle = true;
            if (! posterCharge (lien, std::move (charge)))
            {
                plein = true;
                break;
            }
        }
        charges.clear();

        // Any reader state other than enCours, such as broken framing, ends the connection.
        if (plein || etat != LecteurTrames::Etat::enCours)
            break;
    }

    couper();   // a dropped client learns it at once
    // Posted after every payload already queued, so the record is removed only after those
    // messages are handled.
    poster (lien, [] (Client& c) { c.connectionLost(); });
}
} // namespace velmora::reseau
