// A leader's changes seen from a host: the built bundle, loaded by JUCE's VST3 hosting, and a
// leader scripted here that floods the new member with "regler" frames while the host is still
// setting the plug-in up (created, not yet prepared). The host must hear of no change from a
// thread of the plug-in's, and must find the values the plug-in holds in the output parameter
// changes of the first audio block.
//
//   mirelune-verification-chef <Mirelune.vst3 | its module file> [GoogleTest options]
//
// The checks run on the main thread, which is the host's message thread; the plug-in's own
// framework services its messages on a thread of its own, as in a host with no editor open.
//
// Then what the host does after a leader's change has reached the member (a restored state,
// its own edit of the same parameter) must win over that change still waiting for a block.

#include "ChargeurVst3.h"
#include "ChefEssai.h"
#include "PortEssai.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace velmora::outils;

juce::File bundleAVerifier;
constexpr int premierPort = 20750;

// What the host hears of the plug-in's parameters, and from which threads.
struct EcouteHote : juce::AudioProcessorListener
{
    void noter()
    {
        const std::lock_guard<std::mutex> verrou (mutex);
        ++(std::this_thread::get_id() == filHote ? surSonFil : ailleurs);
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { noter(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { noter(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { noter(); }

    const std::thread::id filHote = std::this_thread::get_id();
    std::mutex mutex;
    int surSonFil = 0;
    int ailleurs = 0;
};

// What a host hands a process call to hear of the changes the plug-in made itself: the last
// point of each parameter's queue, by VST3 parameter id. Filled by the test instead, it is the
// host's own changes for that call (its input parameter changes).
class ChangementsSortants : public Steinberg::Vst::IParameterChanges
{
public:
    class File : public Steinberg::Vst::IParamValueQueue
    {
    public:
        explicit File (Steinberg::Vst::ParamID i) : id (i) {}
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 i, Steinberg::int32& decalage, Steinberg::Vst::ParamValue& valeur) override
        {
            if (i < 0 || i >= getPointCount())
                return Steinberg::kResultFalse;
            decalage = points[(size_t) i].first;
            valeur = points[(size_t) i].second;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 decalage, Steinberg::Vst::ParamValue valeur, Steinberg::int32& indice) override
        {
            indice = (Steinberg::int32) points.size();
            points.emplace_back (decalage, valeur);
            return Steinberg::kResultOk;
        }

        const Steinberg::Vst::ParamID id;
        std::vector<std::pair<Steinberg::int32, double>> points;
    };

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) files.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 i) override
    {
        return i >= 0 && i < getParameterCount() ? files[(size_t) i].get() : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& indice) override
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i]->id == id)
                return indice = (Steinberg::int32) i, files[i].get();
        indice = (Steinberg::int32) files.size();
        files.push_back (std::make_unique<File> (id));
        return files.back().get();
    }

    // The last value reported for a parameter's text id; -1 when none was.
    double derniere (const juce::String& idParametre) const
    {
        for (const auto& f : files)
            if (juce::String (f->id) == identifiantVst3 (idParametre) && ! f->points.empty())
                return f->points.back().second;
        return -1.0;
    }

    // Every value reported for a parameter's text id, in order.
    std::vector<double> valeurs (const juce::String& idParametre) const
    {
        std::vector<double> resultat;
        for (const auto& f : files)
            if (juce::String (f->id) == identifiantVst3 (idParametre))
                for (const auto& point : f->points)
                    resultat.push_back (point.second);
        return resultat;
    }

    // A change from the host at the start of the block.
    void ajouter (const juce::String& idParametre, double valeur)
    {
        Steinberg::int32 indice = 0;
        const auto id = (Steinberg::Vst::ParamID) identifiantVst3 (idParametre).getLargeIntValue();
        addParameterData (id, indice)->addPoint (0, valeur, indice);
    }

    std::vector<std::unique_ptr<File>> files;
};

// One audio block through the module's own VST3 processor, with the host's changes when it
// has any and a place for what the plug-in reports; the host's thread, the plug-in prepared
// and processing.
bool traiterUnBloc (juce::AudioPluginInstance& plugin, ChangementsSortants& sortants,
                   ChangementsSortants* entrants = nullptr)
{
    using namespace Steinberg;
    auto* processeur = processeurDuModule (plugin);
    if (processeur == nullptr)
        return false;

    constexpr int n = 512;
    std::vector<float> gauche (n, 0.0f), droite (n, 0.0f), sortieGauche (n), sortieDroite (n);
    float* entrees[] = { gauche.data(), droite.data() };
    float* sorties[] = { sortieGauche.data(), sortieDroite.data() };
    Vst::AudioBusBuffers busEntree {}, busSortie {};
    busEntree.numChannels = busSortie.numChannels = 2;
    busEntree.channelBuffers32 = entrees;
    busSortie.channelBuffers32 = sorties;

    Vst::ProcessData donnees {};
    donnees.processMode = Vst::kRealtime;
    donnees.symbolicSampleSize = Vst::kSample32;
    donnees.numSamples = n;
    donnees.numInputs = 1;
    donnees.numOutputs = 1;
    donnees.inputs = &busEntree;
    donnees.outputs = &busSortie;
    donnees.inputParameterChanges = entrants;
    donnees.outputParameterChanges = &sortants;
    const bool ok = processeur->process (donnees) == kResultTrue;
    processeur->release();
    return ok;
}

// 200 valid "regler" frames on random parameters (never "apprendre"), normalised values in
// 0..1; `regles` gets the ids set.
std::string rafale (uint32_t graine, std::map<juce::String, bool>& regles)
{
    static const char* const ids[] = { "reduction", "sensibilite", "lissage", "ronflement", "harmoniques",
                                       "adaptatif", "ecoute", "mix", "sortie" };
    std::mt19937 alea (graine);
    std::string octets;
    for (int k = 0; k < 200; ++k)
    {
        const juce::String id = ids[alea() % 9u];
        const auto charge = ("{\"type\": \"regler\", \"parametre\": \"" + id + "\", \"valeur\": "
                             + juce::String ((float) (alea() % 1001u) / 1000.0f) + "}").toStdString();
        octets += ChefEssai::enTete (0x56454C4Du, (uint32_t) charge.size()) + charge;
        regles[id] = true;
    }
    return octets;
}

// The normalised value of a parameter in a message's "parametres" list; -2 when it is missing.
double valeurDansLaListe (const juce::var& message, const juce::String& id)
{
    if (const auto* liste = message["parametres"].getArray())
        for (const auto& p : *liste)
            if (p["id"].toString() == id)
                return (double) p["valeur"];
    return -2.0;
}

TEST (ChefPendantLaPreparation, LesChangementsArriventParLePremierBloc)
{
    // The leader listens only once the instance exists: the hosting's scan of the bundle makes
    // an instance of its own for a moment, whose member would otherwise be the one accepted.
    auto chargement = chargerVst3 (bundleAVerifier, 48000.0, 512);
    ASSERT_NE (chargement.instance, nullptr) << chargement.erreur;
    auto& plugin = *chargement.instance;
    EcouteHote hote;
    plugin.addListener (&hote);

    ChefEssai chef (premierPort);
    ASSERT_TRUE (chef.ecoute());
    ASSERT_TRUE (chef.accepter());
    ASSERT_FALSE (chef.attendreType ("bonjour").isVoid());

    // Held in its set-up until the member has handled every frame: it handles the leader's
    // messages in order, and reports the "ecoute-chef" request sent last once it has it.
    std::map<juce::String, bool> regles;
    ASSERT_TRUE (chef.envoyerOctets (rafale (7, regles)));
    ASSERT_TRUE (chef.envoyerMessage ("{\"type\": \"ecoute-chef\", \"n\": 1}"));
    ASSERT_FALSE (chef.attendreType ("ecoute-chef").isVoid());
    EXPECT_EQ (hote.ailleurs, 0) << "the host was called from a thread of the plug-in's";

    // The host prepares, then runs one block: the changes are in that block's output parameter
    // changes, with the values the plug-in holds (its next list says which).
    plugin.setRateAndBufferSizeDetails (48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    ChangementsSortants sortants;
    ASSERT_TRUE (traiterUnBloc (plugin, sortants));
    const auto liste = chef.attendreType ("parametres");
    ASSERT_FALSE (liste.isVoid());
    for (const auto& [id, oui] : regles)
    {
        double valeurDansLaListe = -2.0;
        for (const auto& p : *liste["parametres"].getArray())
            if (p["id"].toString() == id)
                valeurDansLaListe = (double) p["valeur"];
        EXPECT_NEAR (sortants.derniere (id), valeurDansLaListe, 1.0e-6) << id;
    }
    EXPECT_EQ (hote.ailleurs, 0) << "the host was called from a thread of the plug-in's";

    plugin.releaseResources();
    plugin.removeListener (&hote);
}

// A leader's changes that the member has handled but no block has made yet, then what the host
// does: normalised values, as a host and the leader both speak them.
struct CasHote
{
    const char* nom;
    std::vector<std::pair<const char*, double>> reglagesDuChef;
    bool restaurerEtat;   // the state saved before the leader's frames, restored after them
    // Set the way a generic editor does: the edit controller's value, then the next block's
    // input parameter changes.
    std::vector<std::pair<const char*, double>> reglagesDeLHote;
};

const CasHote casHote[] = {
    // Learning on, and a reduction the user never chose, must not survive the project's reload.
    { "etatRestaure", { { "apprendre", 1.0 }, { "reduction", 1.0 } }, true, {} },
    // -6 dB from the leader, then the user's +3 dB on the host's own control.
    { "sortieDeLHote", { { "sortie", 0.25 } }, false, { { "sortie", 0.625 } } },
};

// Named in GoogleTest's messages rather than dumped as bytes.
void PrintTo (const CasHote& cas, std::ostream* flux)
{
    *flux << cas.nom;
}

class ChefPuisHote : public ::testing::TestWithParam<CasHote> {};

TEST_P (ChefPuisHote, CeQueFaitLHoteEnsuiteLEmporte)
{
    const auto& cas = GetParam();
    auto chargement = chargerVst3 (bundleAVerifier, 48000.0, 512);
    ASSERT_NE (chargement.instance, nullptr) << chargement.erreur;
    auto& plugin = *chargement.instance;

    ChefEssai chef (premierPort);
    ASSERT_TRUE (chef.ecoute());
    ASSERT_TRUE (chef.accepter());
    const auto bonjour = chef.attendreType ("bonjour");
    ASSERT_FALSE (bonjour.isVoid());

    plugin.setRateAndBufferSizeDetails (48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    juce::MemoryBlock etat;
    plugin.getStateInformation (etat);

    std::string trames;
    for (const auto& [id, valeur] : cas.reglagesDuChef)
    {
        const auto charge = ("{\"type\": \"regler\", \"parametre\": \"" + juce::String (id)
                             + "\", \"valeur\": " + juce::String (valeur) + "}").toStdString();
        trames += ChefEssai::enTete (0x56454C4Du, (uint32_t) charge.size()) + charge;
    }
    ASSERT_TRUE (chef.envoyerOctets (trames));
    ASSERT_TRUE (chef.attendreQueToutSoitTraite (1));

    if (cas.restaurerEtat)
        plugin.setStateInformation (etat.getData(), (int) etat.getSize());

    // The hosted parameter's value goes straight to the edit controller on this thread, which
    // passes it on to the processor while the host is not playing.
    ChangementsSortants entrants, sortants;
    for (const auto& [id, valeur] : cas.reglagesDeLHote)
    {
        auto* parametre = trouverParametre (plugin, id);
        ASSERT_NE (parametre, nullptr) << id;
        parametre->setValueNotifyingHost ((float) valeur);
        entrants.ajouter (id, valeur);
    }
    ASSERT_TRUE (traiterUnBloc (plugin, sortants, &entrants));

    // What the plug-in holds, from its own list: the hosted parameters only hear of the output
    // changes through the hosting's processBlock, which this block bypasses. The member sends a
    // list only when it differs from the last, and may send one from before the block, so the
    // host moves another control after the block and the first list showing it is the one read.
    auto* repere = trouverParametre (plugin, "lissage");
    ASSERT_NE (repere, nullptr);
    constexpr double valeurRepere = 0.37;
    repere->setValueNotifyingHost ((float) valeurRepere);
    juce::var liste;
    do
    {
        liste = chef.attendreType ("parametres");
        ASSERT_FALSE (liste.isVoid()) << "no list once the host moved lissage";
    } while (std::abs (valeurDansLaListe (liste, "lissage") - valeurRepere) > 1.0e-6);

    for (const auto& [id, valeurDuChef] : cas.reglagesDuChef)
    {
        // The host's value when it set one, or else the one the saved state holds: the greeting's
        // list shows it, nothing having changed between the greeting and the save.
        double attendu = valeurDansLaListe (bonjour, id);
        for (const auto& [idHote, valeurHote] : cas.reglagesDeLHote)
            if (juce::String (idHote) == id)
                attendu = valeurHote;
        EXPECT_NE (attendu, valeurDuChef) << id << ": the leader's value would pass unnoticed";

        for (const auto valeur : sortants.valeurs (id))
            EXPECT_NEAR (valeur, attendu, 1.0e-6) << id << " reported to the host in the block";
        EXPECT_NEAR (valeurDansLaListe (liste, id), attendu, 1.0e-6) << id << " held by the plug-in";
    }

    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Cas, ChefPuisHote, ::testing::ValuesIn (casHote),
                          [] (const auto& essai) { return std::string (essai.param.nom); });
} // namespace

int main (int argc, char** argv)
{
    fixerPortEssai ("20750");
    ::testing::InitGoogleTest (&argc, argv);
    if (argc != 2)
    {
        std::cerr << "usage : mirelune-verification-chef <Mirelune.vst3>" << std::endl;
        return 2;
    }
    bundleAVerifier = dossierBundle (juce::File (juce::String::fromUTF8 (argv[1])));
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
