/*
 * Google Tests drive a Membre against a ChefEssai test leader over localhost. The fixture builds a
 * Membre whose callbacks record each "regler" call and each other message, then starts its thread,
 * while the leader listens, accepts the link and reads the "bonjour" hello. Tests then send frames
 * and use a sentinel "regler" on parameter "fin" to know that every earlier frame has been
 * handled. They cover the hello's contents, the port scan, list updates, dispatch of "regler",
 * hostile frames, large bursts, a leader that never reads, teardown and concurrent senders. The
 * last three tests call the prise socket helpers directly.
 */
#include "AttenteMessages.h"
#include "ChefEssai.h"
#include "Membre.h"
#include "Prise.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <winsock2.h>
 #include <ws2tcpip.h>
 #include <windows.h>
 #include <psapi.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <sys/resource.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace velmora::reseau;

namespace
{
// One recorded callback: whether reglerBrut (true) or reglerValeur (false) fired, with which id
// and value, and whether it ran on the JUCE message thread.
struct Appel
{
    bool brut;
    juce::String id;
    float valeur;
    bool surFilMessages;
};

// Parses UTF-8 JSON text; malformed text yields a void var, as juce::JSON::parse does.
juce::var json (const char* texte) { return juce::JSON::parse (juce::String::fromUTF8 (texte)); }

// Property names in the object's insertion order, which lets a test check the exact key order of a
// payload; a non-object gives an empty vector.
std::vector<juce::String> nomsDesMembres (const juce::var& objet)
{
    std::vector<juce::String> noms;
    if (auto* o = objet.getDynamicObject())
        for (const auto& p : o->getProperties())
            noms.push_back (p.name.toString());
    return noms;
}

// Peak memory of the process in kilobytes: PeakWorkingSetSize is in bytes and is divided by 1024,
// while ru_maxrss is already in kilobytes on Linux.
long picMemoireKo()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS compteurs {};
    GetProcessMemoryInfo (GetCurrentProcess(), &compteurs, sizeof (compteurs));
    return (long) (compteurs.PeakWorkingSetSize / 1024);
#else
    rusage r {};
    getrusage (RUSAGE_SELF, &r);
    return r.ru_maxrss;
#endif
}

#ifdef _WIN32
using SocketBrut = SOCKET;
using LongueurAdresse = int;
void fermerBrut (SocketBrut s) { ::closesocket (s); }
#else
using SocketBrut = int;
using LongueurAdresse = socklen_t;
void fermerBrut (SocketBrut s) { ::close (s); }
#endif

// The sentinel sets parameter "fin", which jusquALaSentinelle looks for as the id of the last
// recorded call.
const std::string sentinelle = "{\"type\": \"regler\", \"parametre\": \"fin\", \"valeur\": 0.5}";

class MembreEssai : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so appels, autres, mutexListe and liste would go
    // before membre; resetting it here stops its thread while the callbacks that use them are
    // still valid.
    void TearDown() override { membre.reset(); }

    // Every callback is set before startThread, since the member's thread may call them as soon as
    // it runs; avecParametres false leaves obtenirParametres unset and avecBrut false leaves
    // reglerBrut unset.
    void creer (bool avecParametres = true, bool avecBrut = true)
    {
        membre = std::make_unique<Membre> ("Mirelune", "plugin", "1.0.0");
        membre->logiciel = juce::String::fromUTF8 ("Hôte d'essai");
        if (avecParametres)
            membre->obtenirParametres = [this] { const std::lock_guard<std::mutex> v (mutexListe); return liste; };
        membre->reglerValeur = [this] (const juce::String& id, float v) { noter (false, id, v); };
        if (avecBrut)
            membre->reglerBrut = [this] (const juce::String& id, float v) { noter (true, id, v); };
        membre->autreMessage = [this] (const juce::var& m) { autres.push_back (m); };
        membre->startThread (juce::Thread::Priority::low);
    }

    void changerListe (const juce::var& nouvelle)
    {
        const std::lock_guard<std::mutex> v (mutexListe);
        liste = nouvelle;
    }

    // Sends the sentinel "regler" and waits until it arrives: everything the leader sent
    // before it has been handled by then. Returns the calls that came before it.
    std::vector<Appel> jusquALaSentinelle (ChefEssai& chef)
    {
        // Only calls added after this point count; the wait ends when the newest call is the
        // sentinel's "fin".
        const auto avant = appels.size();
        EXPECT_TRUE (chef.envoyerMessage (sentinelle));
        EXPECT_TRUE (attendreQue ([&] { return appels.size() > avant && appels.back().id == "fin"; }));
        std::vector<Appel> resultat (appels.begin(), appels.end());
        // The last call is the sentinel itself, so it is dropped from the result.
        if (! resultat.empty())
            resultat.pop_back();
        // Emptied so that the next use starts from no calls.
        appels.clear();
        return resultat;
    }

    // The tests treat a void result as "no hello arrived".
    juce::var bonjour (ChefEssai& chef)
    {
        EXPECT_TRUE (chef.accepter());
        return chef.attendreType ("bonjour");
    }

    void noter (bool brut, const juce::String& id, float v)
    {
        appels.push_back ({ brut, id, v, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    // Each fixture starts its leaders from portDeBase(); the scan tests add offsets to it.
    const int port = portDeBase();
    std::unique_ptr<Membre> membre;
    std::vector<Appel> appels;          // message thread
    std::vector<juce::var> autres;      // message thread
    std::mutex mutexListe;
    // The default list has one parameter, "mix" at 1, which the hello test expects verbatim.
    juce::var liste { json ("[{\"id\": \"mix\", \"valeur\": 1}]") };
};
} // namespace

TEST_F (MembreEssai, BonjourAnnonceLInstance)
{
    ChefEssai chef (port);
    ASSERT_TRUE (chef.ecoute());
    creer();
    ASSERT_TRUE (chef.accepter());

    std::string charge;
    ASSERT_TRUE (chef.lireCharge (charge));
    const auto message = juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()));
    // Compares names in order, so a reordered or extra key in the hello fails.
    EXPECT_EQ (nomsDesMembres (message), (std::vector<juce::String> { "type", "id", "plugin", "role", "version", "piste", "logiciel", "parametres" }));
    // rfind with position 0 only matches at the start, making this a prefix check on the raw
    // bytes.
    EXPECT_EQ (charge.rfind ("{\"type\": \"bonjour\", \"id\": \"", 0), 0u);
    EXPECT_NE (charge.find ("\"logiciel\": \"H\xc3\xb4te d'essai\""), std::string::npos);
    EXPECT_NE (charge.find ("\"parametres\": [{\"id\": \"mix\", \"valeur\": 1}]}"), std::string::npos);
    EXPECT_EQ (message["plugin"].toString(), "Mirelune");
    EXPECT_EQ (message["role"].toString(), "plugin");
    EXPECT_EQ (message["version"].toString(), "1.0.0");
    // No track name was given, so "piste" is the empty string.
    EXPECT_EQ (message["piste"].toString(), "");

    // A random version-4 identifier, 32 lowercase hexadecimal digits.
    const auto id = message["id"].toString();
    ASSERT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    // Index 12 holds the version digit and index 16 the variant digit, which for version 4 is one
    // of 8, 9, a or b.
    EXPECT_EQ (id[12], '4');
    EXPECT_TRUE (juce::String ("89ab").containsChar (id[16]));
    EXPECT_TRUE (membre->connecte.load());
}

TEST_F (MembreEssai, SansSourceLaListeEstVide)
{
    ChefEssai chef (port);
    // Without obtirerParametres the member still sends a hello, ending in an empty list.
    creer (false);
    ASSERT_TRUE (chef.accepter());
    std::string charge;
    ASSERT_TRUE (chef.lireCharge (charge));
    const std::string fin = "\"parametres\": []}";
    ASSERT_GE (charge.size(), fin.size());
    EXPECT_EQ (charge.substr (charge.size() - fin.size()), fin);
}

// The leader on port + 3 is within the ports the member scans; port + nombrePorts is one past the
// last, so no connection is expected within a scan, the pause and another scan.
TEST_F (MembreEssai, ChefSurLeQuatriemePortTrouveAuDelaNon)
{
    {
        ChefEssai chef (port + 3);
        creer();
        EXPECT_FALSE (bonjour (chef).isVoid());
        // The first member is destroyed inside the block so that it cannot connect to the second
        // leader.
        membre.reset();
    }
    {
        // A whole scan, the wait between scans and the next scan go by without a connection.
        ChefEssai chef (port + nombrePorts);
        creer();
        EXPECT_FALSE (chef.accepter (Membre::attenteRechercheMs + 600));
        EXPECT_FALSE (membre->connecte.load());
    }
}

TEST_F (MembreEssai, ChefDemarreApresLeMembre)
{
    creer();
    // A predicate that never holds makes this a 300 ms wait.
    attendreQue ([] { return false; }, 300);   // the first scan finds nobody
    EXPECT_FALSE (membre->connecte.load());

    ChefEssai chef (port);
    EXPECT_FALSE (bonjour (chef).isVoid());
    EXPECT_TRUE (membre->connecte.load());
}

TEST_F (MembreEssai, ListeEnvoyeeQuandElleChangeEtJamaisInchangee)
{
    ChefEssai chef (port);
    creer();
    ASSERT_FALSE (bonjour (chef).isVoid());

    std::string charge;
    // One second with no frame shows that the unchanged list was not resent after the hello.
    EXPECT_FALSE (chef.lireCharge (charge, 1000)) << "unchanged list sent: " << charge;

    const auto nouvelle = json ("[{\"id\": \"mix\", \"valeur\": 0.25}]");
    // Only "valeur" changes, from 1 to 0.25, and that alone triggers a "parametres" frame.
    changerListe (nouvelle);
    ASSERT_TRUE (chef.lireCharge (charge));
    EXPECT_EQ (charge, "{\"type\": \"parametres\", \"parametres\": [{\"id\": \"mix\", \"valeur\": 0.25}]}");
    EXPECT_FALSE (chef.lireCharge (charge, 1000)) << "list sent twice: " << charge;
}

TEST_F (MembreEssai, ReglerEtAutresMessages)
{
    struct Cas
    {
        const char* message;
        int appels;   // 0 or 1
        bool brut;
        const char* id;
        float valeur;
        int autres;
    };
    // Expected routing: "brut" wins over "valeur" when both are given; a missing value gives 0 and
    // a missing parameter gives ""; a numeric string is converted, while an array or object gives
    // 0; overflowing literals and bare nan make the payload unparsable and go to autreMessage
    // once; "Regler" differs in case and also goes there; "bienvenue" reaches no callback.
    const Cas table[] = {
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 0.25}", 1, false, "mix", 0.25f, 0 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"brut\": 42.5}", 1, true, "mix", 42.5f, 0 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 0.5, \"brut\": 3}", 1, true, "mix", 3.0f, 0 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\"}", 1, false, "mix", 0.0f, 0 },
        { "{\"type\": \"regler\", \"brut\": null}", 1, true, "", 0.0f, 0 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": \"0.75\"}", 1, false, "mix", 0.75f, 0 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": [0.5]}", 1, false, "mix", 0.0f, 0 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": {\"v\": 0.5}}", 1, false, "mix", 0.0f, 0 },
        // Numbers beyond a double make the payload malformed: the empty type, for autreMessage.
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 1e999}", 0, false, "", 0.0f, 1 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": -1e999}", 0, false, "", 0.0f, 1 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"brut\": 1e300}", 0, false, "", 0.0f, 0 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": \"nan\"}", 0, false, "", 0.0f, 0 },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": nan}", 0, false, "", 0.0f, 1 },
        { "{\"type\": \"Regler\", \"parametre\": \"mix\", \"valeur\": 0.5}", 0, false, "", 0.0f, 1 },
        { "{\"type\": \"bienvenue\"}", 0, false, "", 0.0f, 0 },
        { "{\"type\": \"ecoute-chef\", \"n\": 3}", 0, false, "", 0.0f, 1 },
        { "{\"parametre\": \"mix\", \"valeur\": 0.5}", 0, false, "", 0.0f, 1 },
    };

    ChefEssai chef (port);
    creer();
    ASSERT_FALSE (bonjour (chef).isVoid());

    for (const auto& c : table)
    {
        // Cleared per case so that the count of other messages is that case's alone.
        autres.clear();
        ASSERT_TRUE (chef.envoyerMessage (c.message));
        const auto vus = jusquALaSentinelle (chef);
        ASSERT_EQ ((int) vus.size(), c.appels) << c.message;
        if (c.appels == 1)
        {
            EXPECT_EQ (vus[0].brut, c.brut) << c.message;
            EXPECT_EQ (vus[0].id, c.id) << c.message;
            EXPECT_FLOAT_EQ (vus[0].valeur, c.valeur) << c.message;
            // Callbacks must be delivered on the message thread, not on the member's reading
            // thread.
            EXPECT_TRUE (vus[0].surFilMessages);
        }
        EXPECT_EQ ((int) autres.size(), c.autres) << c.message;
        EXPECT_TRUE (membre->connecte.load());
    }
}

// With reglerBrut unset, a frame with "brut" calls nothing, even though it also carries "valeur".
TEST_F (MembreEssai, BrutSansRappelNeRetombePasSurValeur)
{
    ChefEssai chef (port);
    creer (true, false);
    ASSERT_FALSE (bonjour (chef).isVoid());
    ASSERT_TRUE (chef.envoyerMessage ("{\"type\": \"regler\", \"parametre\": \"mix\", \"brut\": 3, \"valeur\": 0.5}"));
    EXPECT_TRUE (jusquALaSentinelle (chef).empty());
}

TEST_F (MembreEssai, ChefQuiFermeReconnexionAvecLeMemeId)
{
    auto chef = std::make_unique<ChefEssai> (port);
    creer();
    const auto premier = bonjour (*chef);
    ASSERT_FALSE (premier.isVoid());

    // Destroying the leader closes the link; the member must notice and clear connecte before the
    // next leader appears.
    chef.reset();   // stops listening and closes the link
    ASSERT_TRUE (attendreQue ([&] { return ! membre->connecte.load(); }));

    chef = std::make_unique<ChefEssai> (port);
    const auto second = bonjour (*chef);
    ASSERT_FALSE (second.isVoid());
    // The id is kept for the member's lifetime, so a reconnection announces the same instance.
    EXPECT_EQ (second["id"].toString(), premier["id"].toString());
    // Reconnecting replays no earlier "regler".
    EXPECT_TRUE (jusquALaSentinelle (*chef).empty());
}

TEST_F (MembreEssai, ChefHostile)
{
    struct Cas
    {
        const char* nom;
        std::string octets;
        bool chefFerme;    // the leader closes after sending
        bool perte;        // the member must drop the link
    };
    // 200000 opening and 200000 closing brackets: a 400000-byte payload of deep nesting.
    const std::string profond = std::string (200000, '[') + std::string (200000, ']');
    // Cases with perte must make the member close the link and reconnect with its id; an empty
    // payload, invalid JSON and deep nesting must leave it connected and only yield no call.
    const Cas table[] = {
        { "magie", ChefEssai::enTete (0x12345678u, 2) + "{}", false, true },
        { "longueur 0", ChefEssai::enTete (magie, 0), false, false },
        { "100 Mo", ChefEssai::enTete (magie, 100u * 1000 * 1000), false, true },
        { "2^31-1", ChefEssai::enTete (magie, 0x7fffffffu), false, true },
        { "2^31", ChefEssai::enTete (magie, 0x80000000u), false, true },
        { "charge tronquee", ChefEssai::enTete (magie, 100) + std::string (50, ' '), true, true },
        { "en-tete tronque", ChefEssai::enTete (magie, 100).substr (0, 5), true, true },
        { "JSON invalide", ChefEssai::enTete (magie, 9) + "{\"type\": ", false, false },
        { "imbrication", ChefEssai::enTete (magie, (uint32_t) profond.size()) + profond, false, false },
    };

    ChefEssai chef (port);
    creer();
    const auto premier = bonjour (chef);
    ASSERT_FALSE (premier.isVoid());
    // Taken after the hello, so that later growth comes from handling the hostile frames.
    const auto picAvant = picMemoireKo();

    for (const auto& c : table)
    {
        ASSERT_TRUE (chef.envoyerOctets (c.octets)) << c.nom;
        if (c.chefFerme)
        {
            // A truncated frame can only end when the leader closes; the member must then drop
            // what it had read.
            chef.fermerClient();
        }
        else if (c.perte)
        {
            EXPECT_TRUE (chef.attendreFermeture()) << c.nom;
        }

        if (c.perte)
        {
            // After a loss the leader accepts the member's next connection and reads its new
            // hello.
            const auto encore = bonjour (chef);
            ASSERT_FALSE (encore.isVoid()) << c.nom;
            EXPECT_EQ (encore["id"].toString(), premier["id"].toString());
        }
        // Garbage must never reach the callbacks, even after a reconnection.
        EXPECT_TRUE (jusquALaSentinelle (chef).empty()) << c.nom;
    }

    // No declared length was ever allocated.
    EXPECT_LT (picMemoireKo() - picAvant, 50 * 1024);
}

TEST_F (MembreEssai, RafaleDeCentMilleTrames)
{
    ChefEssai chef (port);
    creer();
    ASSERT_FALSE (bonjour (chef).isVoid());

    // In bursts that the messages waiting for the message thread never exceed: past that
    // bound the member drops the link.
    constexpr int n = 100000, parRafale = AttenteMessages::messagesMax / 2;
    // Each burst covers frames debut to min(n, debut + parRafale) - 1, and the next burst is sent
    // only once every call of this one has been recorded.
    for (int debut = 0; debut < n; debut += parRafale)
    {
        std::string rafale;
        for (int i = debut; i < std::min (n, debut + parRafale); ++i)
        {
            const auto texte = "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": " + std::to_string (i) + "}";
            // Each frame is a header for the text's byte length, followed by the text.
            rafale += ChefEssai::enTete (magie, (uint32_t) texte.size()) + texte;
        }
        ASSERT_TRUE (chef.envoyerOctets (rafale));
        ASSERT_TRUE (attendreQue ([&] { return appels.size() >= (size_t) std::min (n, debut + parRafale); }));
    }
    ASSERT_EQ (appels.size(), (size_t) n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (appels[(size_t) i].valeur, (float) i);
    EXPECT_TRUE (membre->connecte.load());
}

TEST_F (MembreEssai, ChefQuiNeLitJamais)
{
    ChefEssai chef (port);
    creer();
    ASSERT_FALSE (bonjour (chef).isVoid());

    // Frames pile up until a send cannot finish in time; then the link is lost.
    const auto gros = creerObjet ({ { "type", "essai" }, { "bourrage", juce::String::repeatedString ("x", 64 * 1024) } });
    // At most 1000 sends of a 64 KiB frame, stopping as soon as the member reports the link lost.
    int envois = 0;
    while (membre->connecte.load() && envois < 1000)
    {
        const auto debut = juce::Time::getMillisecondCounterHiRes();
        membre->envoyer (gros);
        // Sending must give up within a bounded time and never block on a full socket.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 10.0 * Membre::delaiEnvoiMs);
        ++envois;
    }
    EXPECT_FALSE (membre->connecte.load());

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    // Destruction after a lost link must also finish within attenteArretMs.
    membre.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, (double) Membre::attenteArretMs);
}

// The usual end of a session: the link is up and idle, its reader waiting in a receive.
TEST_F (MembreEssai, DestructionPendantQueLeLecteurAttend)
{
    ChefEssai chef (port);
    creer();
    ASSERT_FALSE (bonjour (chef).isVoid());
    // A 100 ms wait during which the reader sits blocked in a receive.
    attendreQue ([] { return false; }, 100);   // nothing to read: the reader waits

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    membre.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, (double) Membre::attenteArretMs);
    // Destroying the member closes its side, which the leader sees.
    EXPECT_TRUE (chef.attendreFermeture());
}

TEST_F (MembreEssai, TroisFilsEnvoientSansMelangerLesTrames)
{
    ChefEssai chef (port);
    creer();
    ASSERT_FALSE (bonjour (chef).isVoid());

    constexpr int fils = 3, parFil = 300;
    std::vector<std::thread> envoyeurs;
    for (int f = 0; f < fils; ++f)
        envoyeurs.emplace_back ([this, f] {
            for (int i = 0; i < parFil; ++i)
                membre->envoyer (creerObjet ({ { "type", "essai" }, { "fil", f }, { "n", i },
                                               { "bourrage", juce::String::repeatedString ("\xc3\xa9", (i * 37) % 3000) } }));
        });

    // The next n expected from each thread; the order must hold per thread, not across threads.
    int suivant[fils] = {};
    int recus = 0;
    std::string charge;
    while (recus < fils * parFil && chef.lireCharge (charge))
    {
        const auto message = juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()));
        // Frames of other types, such as "parametres", are skipped.
        if (message["type"].toString() != "essai")
            continue;
        const int f = message["fil"], i = message["n"];
        ASSERT_TRUE (f >= 0 && f < fils) << charge.substr (0, 80);
        EXPECT_EQ (i, suivant[f]);
        suivant[f] = i + 1;
        ++recus;
    }
    // Joined only after reading, since the threads may block in envoyer until the leader reads.
    for (auto& t : envoyeurs)
        t.join();
    EXPECT_EQ (recus, fils * parFil);
}

// A socket bound to a port and connected to that same port is connected to itself (a
// simultaneous open with itself): what a member meets when it tries a free ephemeral port.
TEST (Prise, ConnexionASoiMemeReconnue)
{
    // A port the system picks, so that no earlier run's closed connection is in the way.
    juce::StreamingSocket demarrage;   // starts the system's sockets where they need it
    const auto fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which getsockname then reads back into adresse.
    adresse.sin_port = 0;
    adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)), 0);
    LongueurAdresse taille = sizeof (adresse);
    ASSERT_EQ (::getsockname (fd, reinterpret_cast<sockaddr*> (&adresse), &taille), 0);
    // Connecting to its own bound address makes the socket connected to itself.
    ASSERT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)), 0);
    EXPECT_TRUE (prise::connecteASoiMeme ((int) fd));
    fermerBrut (fd);

    const int port = portDeBase() + 10;
    ChefEssai chef (port);
    ASSERT_TRUE (chef.ecoute());
    juce::StreamingSocket s;
    ASSERT_TRUE (s.connect ("127.0.0.1", port, 1000));
    // A normal connection to a listening leader must not be taken for a self-connection.
    EXPECT_FALSE (prise::connecteASoiMeme (s.getRawSocketHandle()));
}

// Writing to a peer that has gone fails as a value: no SIGPIPE takes the host down with it.
TEST (Prise, EnvoiVersUnPairPartiSansSignal)
{
    const int port = portDeBase() + 10;
    ChefEssai chef (port);
    ASSERT_TRUE (chef.ecoute());
    juce::StreamingSocket s;
    ASSERT_TRUE (s.connect ("127.0.0.1", port, 1000));
    ASSERT_TRUE (chef.accepter());
    // Closing the leader's side makes the next writes fail once the peer has reset the link.
    chef.fermerClient();

    const std::vector<char> octets (1024, 'x');
    bool echec = false;
    // The first writes may still fit in the socket buffers, so up to 2000 sends of 1 KiB are
    // tried, 1 ms apart, until one fails.
    for (int i = 0; i < 2000 && ! echec; ++i)
    {
        echec = ! prise::envoyerTout (s.getRawSocketHandle(), octets.data(), octets.size());
        juce::Thread::sleep (1);
    }
    EXPECT_TRUE (echec);
}

// Ending the link wakes a receive that another thread is blocked in: what stopping a
// connection relies on to join its reader at once.
TEST (Prise, CouperReveilleUneReceptionBloquee)
{
    const int port = portDeBase() + 10;
    ChefEssai chef (port);
    ASSERT_TRUE (chef.ecoute());
    juce::StreamingSocket s;
    ASSERT_TRUE (s.connect ("127.0.0.1", port, 1000));
    ASSERT_TRUE (chef.accepter());

    const auto handle = s.getRawSocketHandle();
    // Blocks in a one-byte receive on another thread, since nothing is ever sent.
    auto lecture = std::async (std::launch::async, [handle] {
        char octet;
        return prise::recevoir (handle, &octet, 1);
    });
    // Still pending after 100 ms, which shows that the receive really blocks.
    ASSERT_EQ (lecture.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout) << "nothing was sent";

    prise::couper (handle);
    // Up to 20 s for couper to wake the receive; otherwise the socket is closed, because the
    // std::async future's destructor would wait for the blocked thread.
    const bool reveillee = lecture.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    if (! reveillee)
        s.close();   // so that the test ends
    EXPECT_TRUE (reveillee);
    // A woken receive reports 0 or a negative value, not a byte.
    EXPECT_LE (lecture.get(), 0);
}
