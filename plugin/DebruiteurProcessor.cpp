#include "DebruiteurProcessor.h"

#include "Atomiques.h"
#include "DebruiteurEditor.h"
#include "LectureEtat.h"
#include "Proposition.h"
#include "RapportChef.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace
{
    const juce::Identifier typeArbre { "MIRELUNE" };
    const juce::Identifier typeProfil { "PROFIL" };
    const juce::Identifier typeParametre { "PARAM" };
    const juce::Identifier attributPasHz { "pasHz" };
    const juce::Identifier attributSecondes { "secondes" };
    const juce::Identifier attributDsp { "dsp" };
    const juce::Identifier attributId { "id" };
    const juce::Identifier attributValeur { "value" };

    // 10 log10 of a mean square; -150 stands for no measurable level.
    float niveauDb (double moyenneCarres) noexcept
    {
        return moyenneCarres > 1.0e-15 ? (float) (10.0 * std::log10 (moyenneCarres))
                                       : DebruiteurProcessor::niveauPlancherDb;
    }

    float finiOuZero (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }
}

//==============================================================================
DebruiteurProcessor::DebruiteurProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true)),
      arbreParametres (*this, nullptr, typeArbre, creerParametres()),
      changements (arbreParametres),
      membre ("Mirelune", "plugin", "1.0.0")
{
    // Hosts that read the latency before preparing (offline renderers do) get that of the
    // engine's first rate, 48 kHz, rather than 0; prepareToPlay reports the true one.
    setLatencySamples (moteur.longueurTrame);

    valeursBrutes.reserve (nombreParametres);
    for (auto* id : identifiantsParametres)
    {
        valeursBrutes.push_back (arbreParametres.getRawParameterValue (id));
        jassert (valeursBrutes.back() != nullptr);
    }

    for (auto& x : anneauEntree) x.store (0.0f, std::memory_order_relaxed);
    for (auto& x : anneauSortie) x.store (0.0f, std::memory_order_relaxed);
    for (auto& x : historiqueEntree) x.store (niveauPlancherDb, std::memory_order_relaxed);
    for (auto& x : historiqueSortie) x.store (niveauPlancherDb, std::memory_order_relaxed);
    for (auto& x : historiqueBruit) x.store (niveauPlancherDb, std::memory_order_relaxed);

    // Every handler in place before any thread starts: a message can arrive at once, and the
    // measurement thread reads the controllers from its first pass.
    reglageAuto.fonctionAnalyse = [this] (const juce::AudioBuffer<float>& enregistrement, double frequence) {
        return analyserPourAuto (enregistrement, frequence);
    };
    reglageAuto.fonctionReglage = [this] (const juce::String& id, float brut) { reglerParametreBrut (changements, id, brut); };
    reglageAuto.fonctionValeur = [this] (const juce::String& id) {
        return changements.valeurPrevue (ChangementsEnAttente::indice (id));
    };
    ecouteChef.mesure = [this] (const juce::AudioBuffer<float>& enregistrement, double frequence, const juce::var& demande) {
        return mesurerPourChef (enregistrement, frequence, demande);
    };
    membre.autreMessage = [this] (const juce::var& message) { recevoirAutreMessage (message); };

    // Last, once the whole instance is built: the measurement thread, then the member.
    filMesures = std::make_unique<FilMesures> (*this);
    filMesures->startThread (juce::Thread::Priority::low);
    configurerMembre (membre, arbreParametres, changements);
}

DebruiteurProcessor::~DebruiteurProcessor()
{
    // First the measurement thread, which reads the meters, the controllers and the member;
    // then the member, whose callbacks reach the tree and the controllers declared after it.
    if (filMesures != nullptr)
        filMesures->stopThread (2000);
    membre.arreter();
}

//==============================================================================
const juce::String DebruiteurProcessor::getName() const { return "Mirelune"; }

double DebruiteurProcessor::getTailLengthSeconds() const { return 0.0; }
bool DebruiteurProcessor::acceptsMidi() const { return false; }
bool DebruiteurProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* DebruiteurProcessor::createEditor()
{
    return new DebruiteurEditor (*this);
}

bool DebruiteurProcessor::hasEditor() const { return true; }

// One program, named: VST3 validators reject a program list whose program has no name.
int DebruiteurProcessor::getNumPrograms() { return 1; }
int DebruiteurProcessor::getCurrentProgram() { return 0; }
void DebruiteurProcessor::setCurrentProgram (int) {}
const juce::String DebruiteurProcessor::getProgramName (int) { return juce::CharPointer_UTF8 ("D\xc3\xa9" "faut"); }
void DebruiteurProcessor::changeProgramName (int, const juce::String&) {}

bool DebruiteurProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    annoncerLatenceAvance();

    const auto entree = layouts.getMainInputChannelSet();
    return entree == layouts.getMainOutputChannelSet()
        && (entree == juce::AudioChannelSet::mono() || entree == juce::AudioChannelSet::stereo());
}

void DebruiteurProcessor::setNonRealtime (bool nonRealtime) noexcept
{
    frequenceDeLHote.store (true);
    juce::AudioProcessor::setNonRealtime (nonRealtime);
}

void DebruiteurProcessor::annoncerLatenceAvance() const
{
    // Before the host's first setup the rate is the wrapper's own 44.1 kHz guess, and the
    // latency stays that of 48 kHz reported at construction.
    const double frequence = getSampleRate();
    if (! frequenceDeLHote.load() || ! (frequence > 0.0))
        return;

    // A question, hence const for the framework; reporting the answer is what a host waits for.
    auto& processeur = const_cast<DebruiteurProcessor&> (*this);
    const int latence = Moteur::longueurTramePour (frequence);
    if (latence != processeur.getLatencySamples())
        processeur.setLatencySamples (latence);
}

int DebruiteurProcessor::canauxDeTraitement() const noexcept
{
    return juce::jlimit (1, 2, getMainBusNumInputChannels());
}

//==============================================================================
void DebruiteurProcessor::prepareToPlay (double sampleRate, int)
{
    moteur.preparer (sampleRate, canauxDeTraitement());

    // setLatencySamples notifies the host; a host told of an unchanged latency may still
    // restart its graph, so it is told only of real changes. At a rate the engine refuses the
    // audio passes undelayed.
    const int latence = moteur.utilisable ? moteur.longueurTrame : 0;
    if (latence != getLatencySamples())
        setLatencySamples (latence);
    latenceMs.store (latence > 0 ? latence * 1000.0 / sampleRate : 0.0);

    // 10 ms of audio per history entry; nothing is measured at a rate the engine refuses.
    if (moteur.utilisable)
        longueurFenetre = std::max (1, juce::roundToInt (sampleRate * 0.01));
    echantillonsFenetre = 0;
    sommeFenetreEntree = 0.0;
    sommeFenetreSortie = 0.0;

    reglageAuto.preparer (sampleRate, canauxDeTraitement());
    ecouteChef.reglageAuto.preparer (sampleRate, canauxDeTraitement());
}

void DebruiteurProcessor::releaseResources() {}

void DebruiteurProcessor::reset()
{
    moteur.reinitialiser();
}

//==============================================================================
Reglages DebruiteurProcessor::lireReglages() const noexcept
{
    const auto brute = [this] (int index) { return valeursBrutes[(size_t) index]->load (std::memory_order_relaxed); };
    const auto dixiemes = [] (float v) { return std::round (v / 0.1f) * 0.1f; };

    Reglages r;
    r.reduction = dixiemes (brute (0));
    r.sensibilite = dixiemes (brute (1));
    r.lissage = std::round (brute (2));
    r.ronflement = juce::jlimit (0, 2, juce::roundToInt (brute (3)));
    r.harmoniques = juce::jlimit (1, 12, juce::roundToInt (brute (4)));
    r.adaptatif = brute (5) > 0.5f;
    r.apprendre = brute (6) > 0.5f;
    r.ecoute = brute (7) > 0.5f;
    r.mix = std::round (brute (8));
    r.sortie = dixiemes (brute (9));
    return r;
}

//==============================================================================
bool DebruiteurProcessor::entrerBloc (juce::AudioBuffer<float>& buffer, int canaux) noexcept
{
    const int n = buffer.getNumSamples();
    for (int voie = canaux; voie < buffer.getNumChannels(); ++voie)
        buffer.clear (voie, 0, n);

    if (n <= 0 || buffer.getNumChannels() < canaux || ! moteur.utilisable)
        return false;

    // Both copy only while listening, lock-free.
    reglageAuto.capturer (buffer);
    ecouteChef.reglageAuto.capturer (buffer);
    return true;
}

void DebruiteurProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;
    changements.appliquer();

    const int canaux = canauxDeTraitement();
    if (! entrerBloc (buffer, canaux))
        return;
    const int n = buffer.getNumSamples();

    // The input peak, before the engine changes the buffer. A non-finite sample is skipped:
    // one infinite sample must not leave the peak meter at infinity.
    float crete = 0.0f;
    if (! buffer.hasBeenCleared())
    {
        for (int voie = 0; voie < canaux; ++voie)
        {
            const float* x = buffer.getReadPointer (voie);
            for (int i = 0; i < n; ++i)
            {
                const float a = std::abs (x[i]);
                if (a > crete && a <= std::numeric_limits<float>::max())
                    crete = a;
            }
        }
    }

    if (crete > seuilAudible)
        instantDernierSon.store (juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
    maximumAtomique (creteEntree, crete);

    traiterEtMesurer (buffer, canaux, lireReglages());
}

void DebruiteurProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;
    changements.appliquer();

    const int canaux = canauxDeTraitement();
    if (! entrerBloc (buffer, canaux))
        return;

    // The engine keeps running on neutral settings, so its latency, delay lines and noise
    // estimates stay continuous across bypass; learning stops. No peak, no audible time: a
    // bypassed track is not reported as playing.
    auto reglages = lireReglages();
    reglages.reduction = 0.0f;
    reglages.ronflement = 0;
    reglages.apprendre = false;
    reglages.ecoute = false;
    reglages.mix = 100.0f;
    reglages.sortie = 0.0f;

    traiterEtMesurer (buffer, canaux, reglages);
}

void DebruiteurProcessor::traiterEtMesurer (juce::AudioBuffer<float>& buffer, int canaux, const Reglages& reglages) noexcept
{
    canaux = juce::jlimit (1, 2, canaux);
    const int total = buffer.getNumSamples();
    if (total <= 0 || buffer.getNumChannels() < canaux)
        return;

    float* const voies[2] = { buffer.getWritePointer (0), canaux == 2 ? buffer.getWritePointer (1) : nullptr };

    int compteur = compteurAnneau.load (std::memory_order_relaxed);
    double sommeEntree = 0.0, sommeSortie = 0.0;
    float reductionBloc = 0.0f;

    for (int debut = 0; debut < total; debut += tailleTranche)
    {
        const int n = std::min (tailleTranche, total - debut);
        float* const tranche[2] = { voies[0] + debut, voies[1] != nullptr ? voies[1] + debut : nullptr };

        moteur.traiterBloc (tranche, canaux, n, reglages, monoEntree, monoSortie);
        reductionBloc = std::max (reductionBloc, -moteur.reductionDb.load (std::memory_order_relaxed));

        for (int k = 0; k < n; ++k)
        {
            const float x = monoEntree[k];
            const float y = monoSortie[k];
            const int i = compteur & masqueAnneau;
            anneauEntree[(size_t) i].store (finiOuZero (x), std::memory_order_relaxed);
            anneauSortie[(size_t) i].store (finiOuZero (y), std::memory_order_relaxed);

            const double x2 = (double) x * (double) x;
            const double y2 = (double) y * (double) y;
            sommeFenetreEntree += x2;
            sommeFenetreSortie += y2;
            sommeEntree += x2;
            sommeSortie += y2;

            if (++echantillonsFenetre >= longueurFenetre)
            {
                const int e = compteurHistorique.load (std::memory_order_relaxed);
                const auto j = (size_t) (e & masqueHistorique);
                historiqueEntree[j].store (niveauDb (sommeFenetreEntree / longueurFenetre), std::memory_order_relaxed);
                historiqueSortie[j].store (niveauDb (sommeFenetreSortie / longueurFenetre), std::memory_order_relaxed);
                historiqueBruit[j].store (moteur.niveauBruitDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
                // From the largest int back to 1024, not to a negative count: readers keep the
                // latest 1024 entries valid across the jump.
                compteurHistorique.store (e == INT_MAX ? tailleHistorique : e + 1, std::memory_order_release);
                echantillonsFenetre = 0;
                sommeFenetreEntree = 0.0;
                sommeFenetreSortie = 0.0;
            }

            compteur = (compteur + 1) & masqueCompteurAnneau;
        }
    }

    compteurAnneau.store (compteur, std::memory_order_release);

    if (std::isfinite (sommeEntree) && std::isfinite (sommeSortie))
    {
        ajoutAtomique (energieEntree, sommeEntree);
        ajoutAtomique (energieSortie, sommeSortie);
        maximumAtomique (reductionCrete, reductionBloc);
        nombreEchantillons.fetch_add (total, std::memory_order_relaxed);
    }
}

//==============================================================================
void DebruiteurProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto etat = arbreParametres.copyState();

    Profil profil;
    if (moteur.lireProfilPourEtat (profil) && profil.estValide())
    {
        juce::ValueTree noeud (typeProfil);
        noeud.setProperty (attributPasHz, profil.pasHz, nullptr);
        noeud.setProperty (attributSecondes, (double) profil.secondes, nullptr);
        const juce::MemoryBlock octets (profil.dsp.data(), profil.dsp.size() * sizeof (float));
        noeud.setProperty (attributDsp, octets.toBase64Encoding(), nullptr);
        etat.appendChild (noeud, nullptr);
    }

    if (auto xml = etat.createXml())
        copyXmlToBinary (*xml, destination);
}

void DebruiteurProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A refused state changes nothing: parameters, print and learning stay as they are.
    EtatLu lu;
    if (lireEtat (data, sizeInBytes, lu) != RefusEtat::aucun)
        return;

    // The restored values are the latest: no change decided before them is made after them.
    const ChangementsEnAttente::Restauration restauration (changements);

    // The live tree gets exactly one entry per parameter, with a finite value inside the
    // parameter's range, on the parameter's steps; the state's other children and attributes
    // go no further. A parameter the state gives no usable value takes its default, as the
    // framework gives a parameter missing from the tree. The entries come in the framework's own
    // order (sorted by id), so that a state saves to the bytes it came from.
    std::array<int, nombreParametres> ordre;
    std::iota (ordre.begin(), ordre.end(), 0);
    std::sort (ordre.begin(), ordre.end(), [] (int a, int b) {
        return std::strcmp (identifiantsParametres[a], identifiantsParametres[b]) < 0;
    });

    juce::ValueTree arbre (typeArbre);
    for (const int i : ordre)
    {
        const auto* parametre = arbreParametres.getParameter (identifiantsParametres[i]);
        float valeur = parametre->convertFrom0to1 (parametre->getDefaultValue());
        if (const auto& lue = lu.valeurs[(size_t) i])
        {
            const auto& plage = parametre->getNormalisableRange();
            valeur = (float) juce::jlimit ((double) plage.start, (double) plage.end, *lue);
        }
        // The value the parameter will hold, as the framework brings it there: a value between
        // steps left in the tree would be saved next while the parameter holds its step (the
        // framework writes the parameter's value back only when the parameter changes).
        valeur = parametre->convertFrom0to1 (parametre->convertTo0to1 (valeur));
        juce::ValueTree entree (typeParametre);
        entree.setProperty (attributId, identifiantsParametres[i], nullptr);
        entree.setProperty (attributValeur, valeur, nullptr);
        arbre.appendChild (entree, nullptr);
    }

    if (lu.profil.estValide())
        moteur.installerProfil (lu.profil);
    else
        moteur.oublierProfil();

    arbreParametres.replaceState (arbre);

    // A restored instance never starts by learning over whatever plays first.
    if (auto* apprendre = arbreParametres.getParameter (identifiantsParametres[6]))
        apprendre->setValueNotifyingHost (0.0f);
}

//==============================================================================
void DebruiteurProcessor::updateTrackProperties (const TrackProperties& properties)
{
    if (properties.name.isNotEmpty())
        membre.changerPiste (properties.name);
}

void DebruiteurProcessor::configurerMembre (velmora::reseau::Membre& membre, juce::AudioProcessorValueTreeState& arbre,
                                            ChangementsEnAttente& changements)
{
    membre.logiciel = juce::PluginHostType().getHostDescription();
    membre.obtenirParametres = [&arbre] { return listerParametres (arbre); };
    membre.reglerValeur = [&changements] (const juce::String& id, float valeur) { reglerParametre (changements, id, valeur); };
    membre.reglerBrut = [&changements] (const juce::String& id, float brut) { reglerParametreBrut (changements, id, brut); };
    membre.startThread (juce::Thread::Priority::low);
}

juce::var DebruiteurProcessor::listerParametres (juce::AudioProcessorValueTreeState& arbre)
{
    juce::Array<juce::var> liste;
    for (auto* p : arbre.processor.getParameters())
    {
        auto* parametre = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parametre == nullptr)
            continue;

        const float valeur = parametre->getValue();
        auto texte = parametre->getCurrentValueAsText();
        const auto etiquette = parametre->getLabel();
        if (etiquette.isNotEmpty() && ! texte.endsWith (etiquette))
            texte << " " << etiquette;

        liste.add (velmora::reseau::creerObjet ({ { "id", parametre->getParameterID() },
                                                  { "nom", parametre->getName (40) },
                                                  { "valeur", (double) valeur },
                                                  { "brut", (double) parametre->convertFrom0to1 (valeur) },
                                                  { "texte", texte },
                                                  { "pas", parametre->getNumSteps() } }));
    }
    return liste;
}

void DebruiteurProcessor::reglerParametre (ChangementsEnAttente& changements, const juce::String& id, float valeur)
{
    changements.deposer (ChangementsEnAttente::indice (id), juce::jlimit (0.0f, 1.0f, valeur));
}

void DebruiteurProcessor::reglerParametreBrut (ChangementsEnAttente& changements, const juce::String& id, float brut)
{
    const int i = ChangementsEnAttente::indice (id);
    auto* parametre = changements.parametre (i);
    if (parametre == nullptr)
        return;
    const auto& plage = parametre->getNormalisableRange();
    const auto borne = juce::jlimit (plage.start, plage.end, brut);
    changements.deposer (i, plage.convertTo0to1 (plage.snapToLegalValue (borne)));
}

void DebruiteurProcessor::recevoirAutreMessage (const juce::var& message)
{
    if (velmora::reseau::typeMessage (message) == "ecoute-chef")
        ecouteChef.recevoir (message, &arbreParametres);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DebruiteurProcessor();
}

//==============================================================================
velmora::autoreglage::Resultat DebruiteurProcessor::analyserPourAuto (const juce::AudioBuffer<float>& enregistrement,
                                                                    double frequence)
{
    Profil prior;
    const bool aUnPrior = moteur.lireBruitAdaptatifPublie (prior);
    const auto analyse = velmora::autoreglage::analyserTampon (enregistrement, frequence, aUnPrior ? &prior : nullptr);

    Profil choisi;
    auto resultat = velmora::autoreglage::proposerReglages (analyse, enregistrement, frequence, &choisi, 24.0);
    if (resultat.erreur.isEmpty())
        moteur.amorcerSuivi (choisi); // an invalid print is ignored there
    return resultat;
}

juce::var DebruiteurProcessor::mesurerPourChef (const juce::AudioBuffer<float>& enregistrement, double frequence,
                                                const juce::var&)
{
    Profil prior;
    const bool aUnPrior = moteur.lireBruitAdaptatifPublie (prior);

    Profil choisi;
    auto rapport = velmora::autoreglage::construireRapportChef (enregistrement, frequence, &choisi,
                                                               aUnPrior ? &prior : nullptr);
    if (! rapport.hasProperty ("erreur"))
        moteur.amorcerSuivi (choisi); // an invalid print is ignored there
    return rapport;
}

//==============================================================================
DebruiteurProcessor::FilMesures::FilMesures (DebruiteurProcessor& p)
    : juce::Thread ("Mirelune mesures"), processeur (p)
{
}

void DebruiteurProcessor::FilMesures::run()
{
    while (! threadShouldExit())
    {
        wait (periodeMs); // stopThread ends it at once
        if (threadShouldExit())
            break;
        passe (juce::Time::getMillisecondCounterHiRes());
    }
}

juce::var DebruiteurProcessor::FilMesures::passe (double maintenant)
{
    auto& p = processeur;

    // Taken on every pass, connected or not: an interval never spans more than one pass.
    const float crete = p.creteEntree.exchange (0.0f);
    const float reductionCreteDb = p.reductionCrete.exchange (0.0f);
    const double entree = p.energieEntree.exchange (0.0);
    const double sortie = p.energieSortie.exchange (0.0);
    const int64_t echantillons = p.nombreEchantillons.exchange (0);

    if (p.membre.connecte.load() && maintenant - p.instantDernierSon.load() < silenceMs && echantillons > 0)
    {
        double reduction = 0.0;
        if (entree > 1.0e-20 && sortie > 1.0e-30)
            reduction = std::max (0.0, 10.0 * std::log10 (entree / sortie));

        float niveauEntree = niveauPlancherDb;
        if (crete > 0.0f)
            niveauEntree = std::max (niveauPlancherDb, 20.0f * std::log10 (crete));

        const float bruit = p.moteur.niveauBruitDb.load();
        auto message = velmora::reseau::creerObjet ({ { "type", "mesures" },
                                                      { "entree", static_cast<double> (niveauEntree) },
                                                      { "bruit", static_cast<double> (bruit) },
                                                      { "reduction", reduction },
                                                      { "reductionCrete", static_cast<double> (reductionCreteDb) } });
        if (p.ecouteChef.demandeRecente())
            message.getDynamicObject()->setProperty ("ecouteChef", p.ecouteChef.statut());
        p.membre.envoyer (message);
        return message;
    }

    if (p.membre.connecte.load() && p.ecouteChef.demandeRecente())
    {
        auto message = velmora::reseau::creerObjet ({ { "type", "ecoute-chef" },
                                                      { "ecouteChef", p.ecouteChef.statut() } });
        p.membre.envoyer (message);
        return message;
    }
    return {};
}
