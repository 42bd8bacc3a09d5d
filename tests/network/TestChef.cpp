#include "Membre.h"
#include "OutilsChef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

using namespace velmora::reseau;

namespace
{
const std::string bienvenue = ChefEssai::enTete (0x56454C4Du, 21) + "{\"type\": \"bienvenue\"}";

// A member of this project with a parameter list of its own and a log of what it was set to.
struct MembreEssai
{
    explicit MembreEssai (int n) : membre ("Mirelune", "plugin", "1.0.0")
    {
        liste = juce::Array<juce::var> { creerObjet ({ { "id", "gain" }, { "valeur", n / 64.0 } }) };
        membre.obtenirParametres = [this] { return liste; };
        membre.reglerValeur = [this] (const juce::String& id, float v) { regle = id + " " + juce::String (v); };
        membre.startThread();
    }

    juce::var liste;
    juce::String regle;   // message thread
    Membre membre;
};
} // namespace

// Each client is greeted at once, byte for byte; it gets a record with its number from its first
// message, in the order of first messages, and each type of message fills its own fields.
TEST (Chef, AccueilNumerosEtFiches)
{
    Chef chef;
    std::vector<size_t> journal;   // the number of records at every change
    chef.surChangement = [&] { journal.push_back (chef.infos.size()); };
    chef.delaiPremierMessageMs = 60000;   // c speaks last, however slow the machine
    ASSERT_TRUE (chef.ecouter (portDeBase()));

    ClientBrut a (portDeBase()), b (portDeBase()), c (portDeBase());
    for (auto* client : { &a, &b, &c })
    {
        std::string trame;
        ASSERT_TRUE (client->lireTrame (trame));
        EXPECT_EQ (trame, bienvenue);
    }
    ASSERT_TRUE (attendreQue ([&] { return nombreClients (chef) == 3; }));
    EXPECT_TRUE (chef.infos.empty());

    const auto avant = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (b.envoyerMessage ("{\"type\": \"bonjour\", \"id\": \"0123456789abcdef0123456789abcdef\", \"plugin\": \"Mirelune\", "
                                   "\"role\": \"plugin\", \"version\": \"1.0.0\", \"piste\": \"Voix \xc3\xa9t\xc3\xa9\", \"logiciel\": \"Ardour\", "
                                   "\"parametres\": [{\"id\": \"mix\", \"valeur\": 1}]}"));
    ASSERT_TRUE (attendreQue ([&] { return chef.infos.size() == 1; }));
    ASSERT_TRUE (a.envoyerMessage ("{\"type\": \"piste\", \"piste\": \"Chant\"}"));
    ASSERT_TRUE (attendreQue ([&] { return chef.infos.size() == 2; }));
    ASSERT_TRUE (c.envoyerMessage ("{\"type\": "));   // does not parse
    ASSERT_TRUE (attendreQue ([&] { return chef.infos.size() == 3; }));
    ASSERT_TRUE (b.envoyerMessage ("{\"type\": \"parametres\", \"parametres\": [{\"id\": \"mix\", \"valeur\": 0.5}]}"));
    ASSERT_TRUE (b.envoyerMessage ("{\"type\": \"mesures\", \"entree\": -20, \"bruit\": -60}"));
    ASSERT_TRUE (attendreQue ([&] { return journal.size() == 5; }));
    const auto apres = juce::Time::getMillisecondCounter();

    EXPECT_EQ (journal, (std::vector<size_t> { 1, 2, 3, 3, 3 }));

    const auto* fb = ficheDe (chef, "0123456789abcdef0123456789abcdef");
    ASSERT_NE (fb, nullptr);
    EXPECT_EQ (fb->numeroMembre, 1);
    EXPECT_EQ (fb->plugin, "Mirelune");
    EXPECT_EQ (fb->role, "plugin");
    EXPECT_EQ (fb->version, "1.0.0");
    EXPECT_EQ (fb->piste, juce::String::fromUTF8 ("Voix \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ (fb->logiciel, "Ardour");
    EXPECT_EQ (texteJson (fb->parametres), "[{\"id\": \"mix\", \"valeur\": 0.5}]");
    EXPECT_EQ (texteJson (fb->dernierMessage), "{\"type\": \"mesures\", \"entree\": -20, \"bruit\": -60}");
    EXPECT_LE (fb->vuA - avant, apres - avant);

    std::set<int> numeros;
    for (const auto& [client, fiche] : chef.infos)
    {
        numeros.insert (fiche.numeroMembre);
        if (fiche.numeroMembre == 2)
        {
            EXPECT_EQ (fiche.piste, "Chant");
            EXPECT_EQ (fiche.id, "");
            EXPECT_TRUE (fiche.parametres.isVoid());
        }
        if (fiche.numeroMembre == 3)
        {
            EXPECT_EQ (fiche.piste, "");
            EXPECT_TRUE (fiche.dernierMessage.isVoid());
        }
    }
    EXPECT_EQ (numeros, (std::set<int> { 1, 2, 3 }));
}

// A member that goes takes its record with it; numbers are never handed out twice; a client
// that leaves without a word never had a record.
TEST (Chef, RetraitQuandLeMembrePart)
{
    Chef chef;
    int changements = 0;
    chef.surChangement = [&] { ++changements; };
    ASSERT_TRUE (chef.ecouter (portDeBase()));

    ClientBrut a (portDeBase());
    auto b = std::make_unique<ClientBrut> (portDeBase());
    ASSERT_TRUE (a.envoyerMessage ("{\"type\": \"piste\", \"piste\": \"A\"}"));
    ASSERT_TRUE (attendreQue ([&] { return chef.infos.size() == 1; }));
    ASSERT_TRUE (b->envoyerMessage ("{\"type\": \"piste\", \"piste\": \"B\"}"));
    ASSERT_TRUE (attendreQue ([&] { return chef.infos.size() == 2; }));
    {
        ClientBrut muet (portDeBase());
        ASSERT_TRUE (attendreQue ([&] { return nombreClients (chef) == 3; }));
    }
    ASSERT_TRUE (attendreQue ([&] { return nombreClients (chef) == 2; }));
    EXPECT_EQ (chef.infos.size(), 2u);

    changements = 0;
    b.reset();
    ASSERT_TRUE (attendreQue ([&] { return chef.infos.size() == 1 && nombreClients (chef) == 1; }));
    EXPECT_EQ (changements, 1);
    EXPECT_EQ (chef.infos.begin()->second.piste, "A");
    EXPECT_EQ (chef.infos.begin()->second.numeroMembre, 1);

    ClientBrut d (portDeBase());
    ASSERT_TRUE (d.envoyerMessage ("{\"type\": \"piste\", \"piste\": \"D\"}"));
    ASSERT_TRUE (attendreQue ([&] { return chef.infos.size() == 2; }));
    for (const auto& [client, fiche] : chef.infos)
        EXPECT_EQ (fiche.numeroMembre, fiche.piste == "D" ? 3 : 1);
}

// A client that breaks the framing or stays silent is cut off and forgotten; the leader goes on
// greeting the next one.
TEST (Chef, MauvaisClientsCoupes)
{
    const auto valide = ChefEssai::enTete (0x56454C4Du, 17) + "{\"type\": \"piste\"}";
    struct Cas
    {
        const char* nom;
        std::string octets;
        int delaiPremierMessageMs;
        std::vector<size_t> journal;
    };
    const Cas table[] = {
        { "autre magie", ChefEssai::enTete (0x564C454Du, 2) + "{}", 60000, { 0 } },
        { "longueur au-dessus du plafond", ChefEssai::enTete (0x56454C4Du, tailleMaxCharge + 1), 60000, { 0 } },
        { "longueur de 4 Gio", ChefEssai::enTete (0x56454C4Du, 0xFFFFFFFFu), 60000, { 0 } },
        { "autre magie apres un message", valide + ChefEssai::enTete (0x12345678u, 0), 60000, { 1, 0 } },
        { "silencieux", "", 200, { 0 } },
        { "en-tete sans charge", ChefEssai::enTete (0x56454C4Du, 40), 200, { 0 } },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.nom);
        Chef chef;
        std::vector<size_t> journal;
        chef.surChangement = [&] { journal.push_back (chef.infos.size()); };
        chef.delaiPremierMessageMs = c.delaiPremierMessageMs;
        ASSERT_TRUE (chef.ecouter (portDeBase()));

        ClientBrut client (portDeBase());
        ASSERT_TRUE (client.envoyer (c.octets));
        EXPECT_TRUE (client.attendreFermeture());
        EXPECT_TRUE (attendreQue ([&] { return nombreClients (chef) == 0; }));
        EXPECT_EQ (journal, c.journal);
        EXPECT_TRUE (chef.infos.empty());

        chef.delaiPremierMessageMs = 60000;
        ClientBrut suivant (portDeBase());
        std::string trame;
        ASSERT_TRUE (suivant.lireTrame (trame));
        EXPECT_EQ (trame, bienvenue);
    }
}

// Nothing but this machine can reach the leader: its only listening socket is on 127.0.0.1.
// The listeners as the system lists them, each as "<address>:<port>" in the hexadecimal of
// Linux's /proc/net/tcp (the address as its four bytes read as a little-endian word).
TEST (Chef, EcouteSeulementSurLaBoucleLocale)
{
    Chef chef;
    ASSERT_TRUE (chef.ecouter (portDeBase()));

    char port[8];
    std::snprintf (port, sizeof (port), ":%04X", portDeBase());
    std::vector<std::string> adresses;
#ifdef _WIN32
    ULONG taille = 0;
    GetTcpTable (nullptr, &taille, FALSE);
    std::vector<char> tampon (taille);
    auto* table = reinterpret_cast<MIB_TCPTABLE*> (tampon.data());
    ASSERT_EQ (GetTcpTable (table, &taille, FALSE), (ULONG) NO_ERROR);
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
    {
        const auto& ligne = table->table[i];
        if (ligne.dwState == MIB_TCP_STATE_LISTEN && ntohs ((u_short) ligne.dwLocalPort) == portDeBase())
        {
            char adresse[9];
            std::snprintf (adresse, sizeof (adresse), "%08lX", (unsigned long) ligne.dwLocalAddr);
            adresses.push_back (adresse + std::string (port));
        }
    }
    taille = 0;
    GetTcp6Table (nullptr, &taille, FALSE);
    std::vector<char> tampon6 (taille);
    auto* table6 = reinterpret_cast<MIB_TCP6TABLE*> (tampon6.data());
    ASSERT_EQ (GetTcp6Table (table6, &taille, FALSE), (ULONG) NO_ERROR);
    for (DWORD i = 0; i < table6->dwNumEntries; ++i)
        if (table6->table[i].State == MIB_TCP_STATE_LISTEN && ntohs ((u_short) table6->table[i].dwLocalPort) == portDeBase())
            adresses.push_back ("IPv6" + std::string (port));
#else
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" })
    {
        std::ifstream f (table);
        std::string ligne;
        std::getline (f, ligne);
        while (std::getline (f, ligne))
        {
            std::istringstream champs (ligne);
            std::string rang, local, distant, etat;
            champs >> rang >> local >> distant >> etat;
            if (etat == "0A" && local.size() > 5 && local.compare (local.size() - 5, 5, port) == 0)
                adresses.push_back (local);
        }
    }
#endif
    EXPECT_EQ (adresses, (std::vector<std::string> { "0100007F" + std::string (port) }));
}

// The project's own members: each is greeted, announces itself and gets a record; a "regler"
// reaches only the member it is sent to; a member that stops takes its record with it.
TEST (Chef, AvecLesMembresDuProjet)
{
    Chef chef;
    ASSERT_TRUE (chef.ecouter (portDeBase()));

    std::vector<std::unique_ptr<MembreEssai>> membres;
    for (int i = 0; i < 3; ++i)
        membres.push_back (std::make_unique<MembreEssai> (i + 1));

    const auto tousAnnonces = [&] {
        for (const auto& m : membres)
            if (ficheDe (chef, m->membre.id) == nullptr)
                return false;
        return true;
    };
    ASSERT_TRUE (attendreQue (tousAnnonces));
    EXPECT_EQ (chef.infos.size(), 3u);

    std::set<int> numeros;
    for (int i = 0; i < 3; ++i)
    {
        const auto* fiche = ficheDe (chef, membres[(size_t) i]->membre.id);
        numeros.insert (fiche->numeroMembre);
        EXPECT_EQ (fiche->plugin, "Mirelune");
        EXPECT_EQ (fiche->version, "1.0.0");
        EXPECT_EQ (fiche->parametres[0]["id"].toString(), "gain");
        EXPECT_EQ ((double) fiche->parametres[0]["valeur"], (i + 1) / 64.0);
    }
    EXPECT_EQ (numeros, (std::set<int> { 1, 2, 3 }));

    clientDe (chef, membres[1]->membre.id)->envoyer (creerObjet ({ { "type", "regler" }, { "parametre", "gain" }, { "valeur", 0.25 } }));
    ASSERT_TRUE (attendreQue ([&] { return membres[1]->regle.isNotEmpty(); }));
    EXPECT_EQ (membres[1]->regle, "gain 0.25");
    EXPECT_EQ (membres[0]->regle, "");
    EXPECT_EQ (membres[2]->regle, "");

    const auto numeroDuPremier = ficheDe (chef, membres[0]->membre.id)->numeroMembre;
    const auto idDuDernier = membres[2]->membre.id;
    membres.pop_back();
    ASSERT_TRUE (attendreQue ([&] { return chef.infos.size() == 2 && nombreClients (chef) == 2; }));
    EXPECT_EQ (ficheDe (chef, idDuDernier), nullptr);
    EXPECT_EQ (ficheDe (chef, membres[0]->membre.id)->numeroMembre, numeroDuPremier);
}

// The leader may go while members are connected, mid-frame, or with a removal still queued:
// every peer sees the end, the queued removal does nothing, and every thread and socket is gone.
TEST (Chef, DestructionAvecDesClientsConnectes)
{
    const auto fils = nombreFils();
    const auto descripteurs = nombreDescripteurs();
    {
        auto chef = std::make_unique<Chef>();
        chef->delaiPremierMessageMs = 60000;   // the silent ones stay until the end
        ASSERT_TRUE (chef->ecouter (portDeBase()));

        std::vector<std::unique_ptr<MembreEssai>> membres;
        for (int i = 0; i < 2; ++i)
            membres.push_back (std::make_unique<MembreEssai> (i));
        ClientBrut aMiChemin (portDeBase()), muet (portDeBase()), retire (portDeBase());
        ASSERT_TRUE (aMiChemin.envoyer (ChefEssai::enTete (0x56454C4Du, 100) + "{\"type\""));
        ASSERT_TRUE (retire.envoyerMessage ("{\"type\": \"piste\", \"piste\": \"R\"}"));
        ASSERT_TRUE (attendreQue ([&] {
            return chef->infos.size() == 3 && membres[0]->membre.connecte.load() && membres[1]->membre.connecte.load();
        }));
        ASSERT_EQ (nombreClients (*chef), 5u);

        // A removal posted and not yet run when the leader goes.
        Chef::Client* client = nullptr;
        for (const auto& [c, fiche] : chef->infos)
            if (fiche.piste == "R")
                client = c;
        ASSERT_NE (client, nullptr);
        chef->retirerClient (client);
        chef.reset();
        pomperMessages();

        EXPECT_TRUE (aMiChemin.attendreFermeture());
        EXPECT_TRUE (muet.attendreFermeture());
        EXPECT_TRUE (retire.attendreFermeture());
        for (const auto& m : membres)
            EXPECT_TRUE (attendreQue ([&] { return ! m->membre.connecte.load(); }));
    }
    EXPECT_TRUE (attendreQue ([&] { return nombreFils() <= fils && nombreDescripteurs() <= descripteurs; }))
        << nombreFils() << " fils pour " << fils << ", " << nombreDescripteurs() << " descripteurs pour " << descripteurs;
}

// Thirty-two members connect, are set, and leave, ten times over: threads, sockets and heap
// come back to where they were.
TEST (Chef, TrenteDeuxMembresDixFois)
{
    Chef chef;
    ASSERT_TRUE (chef.ecouter (portDeBase()));
    const auto fils = nombreFils();
    const auto descripteurs = nombreDescripteurs();
    size_t tas = 0;

    for (int tour = 0; tour < 10; ++tour)
    {
        SCOPED_TRACE (tour);
        {
            std::vector<std::unique_ptr<MembreEssai>> membres;
            for (int i = 0; i < 32; ++i)
                membres.push_back (std::make_unique<MembreEssai> (i));
            ASSERT_TRUE (attendreQue ([&] {
                for (const auto& m : membres)
                    if (ficheDe (chef, m->membre.id) == nullptr)
                        return false;
                return true;
            }));

            for (int i = 0; i < 32; ++i)
                clientDe (chef, membres[(size_t) i]->membre.id)
                    ->envoyer (creerObjet ({ { "type", "regler" }, { "parametre", "gain" }, { "valeur", i / 32.0 } }));
            ASSERT_TRUE (attendreQue ([&] {
                for (const auto& m : membres)
                    if (m->regle.isEmpty())
                        return false;
                return true;
            }));
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ (membres[(size_t) i]->regle, "gain " + juce::String ((float) (i / 32.0)));

            for (auto& m : membres)
                m->membre.arreter();
        }
        ASSERT_TRUE (attendreQue ([&] {
            return chef.infos.empty() && nombreClients (chef) == 0 && nombreFils() <= fils && nombreDescripteurs() <= descripteurs;
        })) << nombreFils() << " fils pour " << fils << ", " << nombreDescripteurs() << " descripteurs pour " << descripteurs;

        // The first round warms up what is made once per process (queues, pools).
        if (tour == 0)
            tas = octetsAlloues();
    }
    const auto croissance = (long long) octetsAlloues() - (long long) tas;
    EXPECT_LT (croissance, 64 * 1024) << croissance << " octets de plus en neuf tours";
}
