#pragma once

#include "Protocole.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora::reseau
{
class AttenteMessages;

// The member side of the plug-in network: a thread that finds the leader on the loopback ports
// P to P + 5, keeps one connection to it, announces the instance with "bonjour", sends the
// parameter list whenever its text changes, and hands the leader's messages to the callbacks.
//
// Threads:
// - Member thread ("Reseau Velmora"): run, hence the scan, the hello, the 250 ms polls and the
//   calls of obtenirParametres.
// - The connection's reader thread receives frames and posts each message to the message
//   thread (or, with rappelsSurFilMessages false, calls traiterMessage itself); it marks the
//   connection lost however its reading ends. At most AttenteMessages::messagesMax messages
//   (and AttenteMessages::octetsMax payload bytes) of this member, over all its connections,
//   wait for the message thread: a frame past either cap ends the connection, which the member
//   thread closes and re-establishes at its next pass. What the lost connection had posted and
//   the message thread had not handled by then is dropped, as after any loss.
// - Message thread: traiterMessage and through it reglerValeur, reglerBrut and autreMessage.
// - Any thread: envoyer, changerPiste, and reading connecte.
// - mutex guards connexion, piste and every send (encoding included). It is never held while a
//   callback runs or while the parameter list is read, and it is not recursive. Each send is
//   bounded by delaiEnvoiMs, so nothing waits on it for long.
//
// The four callbacks, logiciel and rappelsSurFilMessages are set before the thread starts and
// only read afterwards; arreter clears the callbacks once nothing can call them any more.
class Membre : public juce::Thread
{
public:
    static constexpr int delaiConnexionMs = 250;   // per port and scan attempt
    static constexpr int attenteConnecteMs = 250;  // between two polls of the parameter list
    static constexpr int attenteRechercheMs = 2000; // between two scans when no leader answered
    static constexpr int delaiEnvoiMs = 500;       // a send that takes longer loses the connection
    static constexpr int attenteArretMs = 3000;

    // Does not start the thread.
    Membre (const juce::String& plugin, const juce::String& role, const juce::String& version);
    ~Membre() override;

    void run() override;

    // Stops the thread, ends the connection and clears the callbacks: once it returns, no
    // callback runs and none will. The owner calls it before destroying anything the callbacks
    // reach; the destructor calls it again (a second call does nothing more). Not on the member
    // thread nor from inside a callback.
    void arreter();

    // One message from the leader. Message thread (or the reader thread, see above).
    void traiterMessage (const juce::var& message);

    juce::var messageBonjour();

    // Sends when connected, drops the message otherwise. A send that fails or stays short marks
    // the connection lost. Any thread; takes mutex.
    void envoyer (const juce::var& message);

    // Stores the host's track name and sends it when it changed. Any thread; takes mutex.
    void changerPiste (const juce::String& nom);

    // How many messages from the leader wait for the message thread. Any thread.
    int messagesEnAttente() const noexcept;

    std::function<juce::var()> obtenirParametres;
    std::function<void (const juce::String& id, float valeur)> reglerValeur;
    std::function<void (const juce::String& id, float brut)> reglerBrut;
    std::function<void (const juce::var& message)> autreMessage;
    juce::String logiciel;
    juce::String plugin;
    juce::String role;
    juce::String version;
    bool rappelsSurFilMessages = true;
    juce::String id;

    class Connexion;
    std::unique_ptr<Connexion> connexion;   // guarded by mutex
    std::mutex mutex;
    juce::String piste;                     // guarded by mutex
    juce::String derniersParametres;        // member thread only
    std::atomic<bool> connecte { false };   // true from a connection until its loss

private:
    void chercherChef();
    void fermerConnexion();   // takes connexion out under mutex, destroys it outside
    std::atomic<bool> arrete { false };
    std::shared_ptr<AttenteMessages> attente;   // shared with the connections and their posted calls

    JUCE_DECLARE_NON_COPYABLE (Membre)
};
} // namespace velmora::reseau
