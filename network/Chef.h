#pragma once

#include "AttenteMessages.h"
#include "Protocole.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::reseau
{
// The leader's side of the plug-in network: it accepts members on the loopback, greets each
// with "bienvenue", keeps one record per member from what the member sends, and forgets the
// record when the member goes. The plug-in holds this class but never creates one: the leader
// of a real network is another program. The tests run it against the plug-in's own members.
//
// Every socket is read through a capped LecteurTrames: a client whose stream breaks the framing
// (another magic, a length above tailleMaxCharge), that sends no whole frame within
// delaiPremierMessageMs of its connection, or whose messages waiting for the message thread
// would pass the caps of AttenteMessages, is dropped, and its record removed like any other
// (once the messages it had posted have been handled).
//
// Threads:
// - Listening thread ("Chef Velmora"): run, hence createConnectionObject for every socket.
// - One reader thread per client: frames in; every callback is posted to the message thread.
// - Message thread: the Client callbacks, traiterMessage, retirerClient, supprimerClient,
//   surChangement, every access to infos and prochainNumero, and the destructor.
// - mutex guards clients (appended by the listening thread, removed on the message thread).
class Chef : private juce::Thread
{
public:
    static constexpr int delaiEnvoiMs = 500;    // a send that takes longer drops the client
    static constexpr int attenteArretMs = 3000;

    class Client;

    struct InfosClient
    {
        int numeroMembre = 0;   // from the member's first message; 0 until then
        juce::String id, plugin, role, version, piste, logiciel;
        juce::var parametres;
        juce::var dernierMessage;   // the last message of any other type
        uint32_t vuA = 0;           // juce::Time::getMillisecondCounter at the last message
    };

    // Does not listen.
    Chef();

    // Stops listening, then deletes every client (joining its reader); queued removals do
    // nothing afterwards. Message thread, never from inside one of the Chef's callbacks.
    ~Chef() override;

    // Listens on 127.0.0.1 only, port `port`; false when the port cannot be had. Not on the
    // listening thread.
    bool ecouter (int port);

    // Closes the listening socket and stops the listening thread; the clients stay.
    void arreterEcoute();

    // A new client, owned by clients from then on. Listening thread.
    Client* createConnectionObject();

    // One message from `client`. Message thread.
    void traiterMessage (Client* client, const juce::var& message);

    // Forgets the client's record and posts its deletion. Message thread.
    void retirerClient (Client* client);

    // The posted deletion: does nothing once `vie` (a weak jetonVie) has expired.
    static void supprimerClient (Chef* chef, Client* client, const std::weak_ptr<int>& vie);

    std::function<void()> surChangement;   // after every change of infos; message thread
    int prochainNumero = 1;
    std::mutex mutex;
    std::vector<std::unique_ptr<Client>> clients;   // guarded by mutex
    std::shared_ptr<int> jetonVie;
    std::map<Client*, InfosClient> infos;

    std::atomic<int> delaiPremierMessageMs { 10000 };   // read by the listening thread at each accept

private:
    void run() override;

    std::unique_ptr<juce::StreamingSocket> ecoute;   // written only while run is not running

    JUCE_DECLARE_NON_COPYABLE (Chef)
};

//==============================================================================
// One member's connection: its socket and its reader thread. Callbacks reach the message thread
// through a link that the destructor cuts, so nothing queued for a deleted client is delivered.
class Chef::Client : private juce::Thread
{
public:
    explicit Client (Chef& chef);

    // Ends the connection and joins the reader. Never from inside one of its own callbacks.
    ~Client() override;

    // Listening thread, once: takes the accepted socket, posts connectionMade, starts reading.
    void demarrer (std::unique_ptr<juce::StreamingSocket> socket, int delaiPremierMessageMs);

    // How many of this client's messages wait for the message thread. Any thread.
    int messagesEnAttente() const noexcept { return lien->attente.nombre(); }

    // Message thread.
    void connectionMade();
    void connectionLost();
    void messageReceived (const juce::MemoryBlock& charge);

    // One frame, sent whole within Chef::delaiEnvoiMs or not at all (the client is then
    // dropped). Any thread.
    void envoyer (const juce::var& message);

    Chef* proprietaire;

private:
    struct Lien
    {
        std::mutex mutex;
        Client* client = nullptr;
        AttenteMessages attente;   // the received messages posted and not yet run
    };

    void run() override;
    void couper() noexcept;
    static void poster (const std::shared_ptr<Lien>& lien, std::function<void (Client&)> appel);

    // Posts one received payload when the backlog has room for it; false otherwise.
    static bool posterCharge (const std::shared_ptr<Lien>& lien, juce::MemoryBlock charge);

    std::mutex mutexEnvoi;                        // guards prise against sends from two threads
    std::unique_ptr<juce::StreamingSocket> prise; // set by demarrer, before the reader starts
    std::shared_ptr<Lien> lien;
    int delaiSilenceMs = 0;

    JUCE_DECLARE_NON_COPYABLE (Client)
};
} // namespace velmora::reseau
