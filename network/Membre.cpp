#include "Membre.h"

#include "AttenteMessages.h"
#include "LecteurTrames.h"
#include "LireNombre.h"
#include "Prise.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <vector>

namespace velmora::reseau
{
//==============================================================================
// One connection to the leader: the socket and its reader thread. The reader cuts frames with
// a capped LecteurTrames and posts each message through a shared link that the destructor
// cuts, so a message still queued for the message thread never reaches a destroyed member.
// Each posted message holds a place in the member's AttenteMessages until it has run; a frame
// that finds no place ends the connection.
class Membre::Connexion : private juce::Thread
{
public:
    Connexion (Membre& m, std::shared_ptr<AttenteMessages> a)
        : juce::Thread ("Reseau Velmora lecture"), proprietaire (m), lien (std::make_shared<Lien>()), attente (std::move (a))
    {
        lien->membre = &m;
    }

    // Ends both directions first, so that a blocked receive returns, then joins the reader and
    // cuts the link (waiting for a callback that is running). Never under the member's mutex.
    ~Connexion() override
    {
        signalThreadShouldExit();
        couper();
        // Where ending the stream does not wake a blocked receive, closing the socket does.
        if (! waitForThreadToExit (1000))
            prise.close();
        stopThread (attenteArretMs);
        {
            const std::lock_guard<std::mutex> verrou (lien->mutex);
            lien->membre = nullptr;
        }
        prise.close();
    }

    // Connects to 127.0.0.1 on `port`; refuses a connection to itself.
    bool connecter (int port)
    {
        if (! prise.connect ("127.0.0.1", port, delaiConnexionMs))
            return false;
        if (prise::connecteASoiMeme (prise.getRawSocketHandle()) || ! prise::limiterEnvoi (prise.getRawSocketHandle(), delaiEnvoiMs))
        {
            prise.close();
            return false;
        }
        return true;
    }

    void demarrerLecture() { startThread (juce::Thread::Priority::low); }

    // Under the member's mutex. One send call per frame, so frames never interleave.
    bool envoyerCharge (const juce::MemoryBlock& charge)
    {
        const auto t = trame (charge);
        if (prise::envoyerTout (prise.getRawSocketHandle(), t.getData(), t.getSize()))
            return true;
        perdre();
        return false;
    }

    void couper() noexcept
    {
        if (prise.isConnected())
            prise::couper (prise.getRawSocketHandle());
    }

private:
    struct Lien
    {
        std::mutex mutex;
        Membre* membre = nullptr;
    };

    void perdre() noexcept
    {
        proprietaire.connecte.store (false);
        couper();
    }

    static void livrer (const std::shared_ptr<Lien>& lien, const juce::var& message)
    {
        const std::lock_guard<std::mutex> verrou (lien->mutex);
        if (lien->membre != nullptr)
            lien->membre->traiterMessage (message);
    }

    // Takes a place for the message, then posts it; false when the backlog is full.
    bool poster (const juce::MemoryBlock& charge)
    {
        return attente->poster (attente, charge.getSize(), [l = lien, message = depuisBloc (charge)] { livrer (l, message); });
    }

    // Every way out of this loop is a lost connection: the peer closed, the socket failed, the
    // stream broke the framing, or the message thread left too many messages waiting.
    void run() override
    {
        LecteurTrames lecteur;
        std::vector<juce::MemoryBlock> charges;
        std::vector<char> tampon (65536);

        while (! threadShouldExit())
        {
            const auto recus = prise::recevoir (prise.getRawSocketHandle(), tampon.data(), tampon.size());
            if (recus <= 0)
                break;

            const auto etat = lecteur.ajouter (tampon.data(), (size_t) recus, charges);
            bool plein = false;
            for (const auto& charge : charges)
            {
                if (! proprietaire.rappelsSurFilMessages)
                    livrer (lien, depuisBloc (charge));
                else if (! poster (charge))
                {
                    plein = true;
                    break;
                }
            }
            charges.clear();

            if (plein || etat != LecteurTrames::Etat::enCours)
                break;
        }

        perdre();
    }

    Membre& proprietaire;
    juce::StreamingSocket prise;
    std::shared_ptr<Lien> lien;
    std::shared_ptr<AttenteMessages> attente;
};

//==============================================================================
Membre::Membre (const juce::String& p, const juce::String& r, const juce::String& v)
    : juce::Thread ("Reseau Velmora"), plugin (p), role (r), version (v),
      id (juce::Uuid().toString().toLowerCase()), attente (std::make_shared<AttenteMessages>())
{
}

Membre::~Membre()
{
    arreter();
}

void Membre::arreter()
{
    if (arrete.exchange (true))
        return;

    signalThreadShouldExit();
    notify();
    {
        // Unblocks a send in progress on the member thread; cheap, never waits long.
        const std::lock_guard<std::mutex> verrou (mutex);
        if (connexion != nullptr)
            connexion->couper();
    }
    const bool arreteSeul = stopThread (attenteArretMs);

    // A thread stopped by force may have died holding the mutex: then the connection is left
    // behind rather than waited for.
    std::unique_ptr<Connexion> ancienne;
    {
        std::unique_lock<std::mutex> verrou (mutex, std::defer_lock);
        if (arreteSeul)
            verrou.lock();
        else
            verrou.try_lock();
        if (verrou.owns_lock())
            ancienne = std::move (connexion);
    }
    ancienne.reset();
    connecte.store (false);

    obtenirParametres = nullptr;
    reglerValeur = nullptr;
    reglerBrut = nullptr;
    autreMessage = nullptr;
}

int Membre::messagesEnAttente() const noexcept
{
    return attente->nombre();
}

void Membre::fermerConnexion()
{
    std::unique_ptr<Connexion> ancienne;
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        ancienne = std::move (connexion);
    }
}

//==============================================================================
void Membre::run()
{
    while (! threadShouldExit())
    {
        if (connecte.load())
        {
            if (obtenirParametres)
            {
                const auto liste = obtenirParametres();
                auto texte = texteJson (liste);
                if (texte != derniersParametres)
                {
                    derniersParametres = std::move (texte);
                    envoyer (creerObjet ({ { "type", "parametres" }, { "parametres", liste } }));
                }
            }
            wait (attenteConnecteMs);
        }
        else
        {
            chercherChef();
            wait (connecte.load() ? attenteConnecteMs : attenteRechercheMs);
        }
    }
}

void Membre::chercherChef()
{
    // The lost connection goes first, reader and all, so that only one reader can ever mark
    // the member disconnected.
    fermerConnexion();

    const int premier = portDeBase();
    for (int port = premier; port < premier + nombrePorts; ++port)
    {
        if (threadShouldExit())
            return;

        auto candidate = std::make_unique<Connexion> (*this, attente);
        if (! candidate->connecter (port))
            continue;

        const std::lock_guard<std::mutex> verrou (mutex);
        connexion = std::move (candidate);
        connecte.store (true);
        connexion->demarrerLecture();
        break;
    }

    if (! connecte.load())
        return;

    const auto bonjour = messageBonjour();
    derniersParametres = texteJson (bonjour.getProperty ("parametres", {}));
    envoyer (bonjour);
}

juce::var Membre::messageBonjour()
{
    juce::String copiePiste;
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        copiePiste = piste;
    }
    return creerObjet ({ { "type", "bonjour" },
                         { "id", id },
                         { "plugin", plugin },
                         { "role", role },
                         { "version", version },
                         { "piste", copiePiste },
                         { "logiciel", logiciel },
                         { "parametres", obtenirParametres ? obtenirParametres() : juce::var (juce::Array<juce::var>()) } });
}

void Membre::envoyer (const juce::var& message)
{
    const std::lock_guard<std::mutex> verrou (mutex);
    if (connexion != nullptr && connecte.load())
        connexion->envoyerCharge (versBloc (message));
}

void Membre::changerPiste (const juce::String& nom)
{
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        if (nom == piste)
            return;
        piste = nom;
    }
    envoyer (creerObjet ({ { "type", "piste" }, { "piste", nom } }));
}

//==============================================================================
void Membre::traiterMessage (const juce::var& message)
{
    const auto type = typeMessage (message);

    if (type == "regler")
    {
        const auto parametre = message.getProperty ("parametre", {}).toString();
        const bool brut = message.getDynamicObject()->hasProperty ("brut");
        const auto& rappel = brut ? reglerBrut : reglerValeur;
        if (! rappel)
            return;

        // A string was read by the framework's conversion, its leading number: it is read as
        // the framework read it ("0.5 dB" is 0.5, text that spells no number 0, as an absent
        // value is), with lireEnTete, whose exponent never overflows an int. NaN, an infinity
        // or a number beyond a double ("1e400") is ignored, as the framework's non-finite
        // reading was. Anything else converts as before (true 1, null 0). A value that is not a
        // finite float (a double beyond float range) never reaches a parameter.
        const auto lue = message.getProperty (brut ? "brut" : "valeur", {});
        double nombre = 0.0;
        if (! lue.isString())
            nombre = (double) lue;
        else if (const auto lecture = lireEnTete (lue.toString(), nombre);
                 lecture == NombreEnTete::nonFini || lecture == NombreEnTete::tropGrand)
            return;
        const auto valeur = (float) nombre;
        if (std::isfinite (valeur))
            rappel (parametre, valeur);
        return;
    }

    if (type == "bienvenue")
        return;

    if (autreMessage)
        autreMessage (message);
}
} // namespace velmora::reseau
