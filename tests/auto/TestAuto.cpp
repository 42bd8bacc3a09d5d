// The AUTO controller on its own: the click table, the capture, the time-outs, applying and
// undoing values, failures. The timer is never waited for: its callback is called directly,
// and where a time-out matters the test drives the controller's clock itself.
#include "Auto.h"
#include "BlocSuivant.h"
#include "CompteurTempsReel.h"
#include "DebruiteurProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <thread>

#if ! defined (_WIN32)
 #include <dlfcn.h>
 #include <pthread.h>
 // Set only where pthread and dlsym exist. Elsewhere it is undefined, so the #if tests below read
 // it as 0 and the thread-refusal test is left out.
 #define MIRELUNE_REFUS_DE_FILS 1
#endif

using velmora::autoreglage::Auto;
using velmora::autoreglage::Resultat;
using Etat = Auto::Etat;

#if MIRELUNE_REFUS_DE_FILS
// pthread_create fails with EAGAIN while this is set: what a process out of threads sees.
static std::atomic<bool> refuserFils { false };

// Defined in the test executable, this takes the place of the library's pthread_create for calls
// made in this process. It forwards each call unless refuserFils is set.
extern "C" int pthread_create (pthread_t* fil, const pthread_attr_t* attributs, void* (*debut) (void*), void* argument)
{
    using Fonction = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    // Looked up once, on the first call. RTLD_NEXT skips this definition and finds the next one in
    // link order; the static local keeps that pointer for every later call.
    static auto reelle = reinterpret_cast<Fonction> (dlsym (RTLD_NEXT, "pthread_create"));
    // Checked before forwarding, so a refused start creates no thread at all. The error is
    // returned rather than set in errno, as pthread_create reports failures.
    if (refuserFils.load())
        return EAGAIN;
    return reelle (fil, attributs, debut, argument);
}
#endif

namespace
{
// Expected status texts, compared verbatim. fromUTF8 is needed because they hold non-ASCII
// characters, which the plain const char* constructor does not decode.
const juce::String pasPret = juce::String::fromUTF8 ("Auto : le plugin n'est pas encore prêt : relance la lecture.");
const juce::String rienEntendu = juce::String::fromUTF8 (
    "Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto.");
const juce::String calculEchoue = juce::String::fromUTF8 ("Auto : le calcul a échoué.");

// Analysis that returns a default Resultat with no settings and no error. The tests expect it to
// end in Etat::applique, so only the controller's states are exercised.
Resultat resultatVide (const juce::AudioBuffer<float>&, double) { return {}; }

// Each sample's magnitude is niveau on channel 0 and half of it on later channels, with the sign
// alternating. For example, bloc (2, 4, 0.5f) gives 0.5, -0.5, 0.5, -0.5 and 0.25, -0.25, 0.25,
// -0.25, so the block's peak is exactly niveau.
juce::AudioBuffer<float> bloc (int canaux, int n, float niveau)
{
    juce::AudioBuffer<float> b (canaux, n);
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (i % 2 == 0 ? niveau : -niveau) * (c == 0 ? 1.0f : 0.5f));
    return b;
}

// Runs the timer until the worker's result is applied or an error shows, without sleeping long;
// gives up after about 20 s, far beyond what the worker needs even on a loaded machine.
void attendreFinCalcul (Auto& a)
{
    // 10000 rounds of a 2 ms sleep give the bound of about 20 s. The loop ends at the first state
    // other than calcul, and returns at once if the controller was not calculating.
    for (int i = 0; i < 10000 && a.lireEtat() == Etat::calcul; ++i)
    {
        // Called by hand because the tests never let the timer fire. Each call is the controller's
        // chance to pick up the worker's result.
        a.timerCallback();
        juce::Thread::sleep (2);
    }
}

// Reads the parameter's atomic straight from the tree, in the parameter's own units (9 harmonics,
// not a 0..1 fraction).
float valeurBrute (DebruiteurProcessor& p, const char* id) { return p.arbreParametres.getRawParameterValue (id)->load(); }

// The controller's clock in the test's hands: time passes only when the test says so, however
// slow the machine.
struct Horloge
{
    // Milliseconds the fake clock reports. Tests move time forward only by adding to this, for
    // example 25000 for the time-out.
    double ms = 1.0e6;
    // The lambda captures this, so the Horloge must stay alive while the controller may still read
    // its clock.
    explicit Horloge (Auto& a) { a.horloge = [this] { return ms; }; }
};
} // namespace

//==============================================================================
struct CasBascule
{
    // Also the suffix of the test's name, through the instantiation's name generator, so it holds
    // only letters, digits and underscores.
    const char* nom;
    // State written straight into the controller before the click.
    Etat avant;
    // Whether preparer is called first; without it the controller has no capture size.
    bool prepare;
    Etat apres;
    const char* message; // nullptr: unchanged
    // Whether the timer should be running after the click.
    bool minuterie;
};

class Bascule : public ::testing::TestWithParam<CasBascule> {};

TEST_P (Bascule, ChaqueEtatReagitAuClic)
{
    const auto& cas = GetParam();
    // Supplies a real parameter tree. The test checks only that the click records the tree's
    // address.
    DebruiteurProcessor processeur;
    Auto a;
    // Without an analysis function the click is refused as not ready, as a later test shows.
    a.fonctionAnalyse = resultatVide;
    if (cas.prepare)
        a.preparer (48000.0, 2);
    // A known message set first tells an untouched message apart from a changed one.
    a.ecrireMessage ("avant");
    // Stored directly into the atomic, bypassing the transitions, so each starting state can be
    // tried without driving the controller there.
    a.etat.store (static_cast<int> (cas.avant));

    a.basculer (&processeur.arbreParametres);

    EXPECT_EQ (a.lireEtat(), cas.apres);
    EXPECT_EQ (a.lireMessage(), cas.message == nullptr ? juce::String ("avant") : juce::String::fromUTF8 (cas.message));
    EXPECT_EQ (a.isTimerRunning(), cas.minuterie);
    // Capture is on exactly when the click lands in ecoute.
    EXPECT_EQ (a.enCapture.load(), cas.apres == Etat::ecoute);
    // The tree pointer is recorded in every case, refused clicks included.
    EXPECT_EQ (a.arbreParametres, &processeur.arbreParametres);
    // Stops any timer a listening case started, before the controller goes out of scope.
    a.stopTimer();
}

// A prepared controller in repos or erreur starts listening with an empty message. An unprepared
// one reports not ready. A click while listening stops the listening, a click during calcul is
// ignored, and a click in applique restores the earlier values and returns to repos.
INSTANTIATE_TEST_SUITE_P (Auto, Bascule, ::testing::Values (
    CasBascule { "repos_prepare", Etat::repos, true, Etat::ecoute, "", true },
    CasBascule { "erreur_prepare", Etat::erreur, true, Etat::ecoute, "", true },
    CasBascule { "repos_non_prepare", Etat::repos, false, Etat::erreur, "Auto : le plugin n'est pas encore prêt : relance la lecture.", false },
    CasBascule { "erreur_non_prepare", Etat::erreur, false, Etat::erreur, "Auto : le plugin n'est pas encore prêt : relance la lecture.", false },
    CasBascule { "ecoute", Etat::ecoute, true, Etat::repos, "Auto arrêté.", false },
    CasBascule { "calcul", Etat::calcul, true, Etat::calcul, nullptr, false },
    CasBascule { "applique", Etat::applique, true, Etat::repos, "Réglages d'avant l'Auto remis.", false }),
    [] (const auto& parametre) { return std::string (parametre.param.nom); });

// Even a prepared controller refuses the click with the not-ready message when no fonctionAnalyse
// is set; the null tree itself is accepted.
TEST (Auto, SansFonctionDAnalyseLeClicEchoue)
{
    Auto a;
    a.preparer (48000.0, 2);
    a.basculer (nullptr);
    EXPECT_EQ (a.lireEtat(), Etat::erreur);
    EXPECT_EQ (a.lireMessage(), pasPret);
}

//==============================================================================
struct CasCapture
{
    const char* nom;
    // Channels given to preparer, channels in the block, and the block's length.
    int canauxCapture, canauxBloc, taille;
    // The block's peak, which is the level on its first channel.
    float crete;
    // positionEcriture expected after a single capturer call.
    int positionAttendue;
};

class Capture : public ::testing::TestWithParam<CasCapture> {};

TEST_P (Capture, GardeLeSonEtSauteLeSilence)
{
    const auto& cas = GetParam();
    Auto a;
    a.fonctionAnalyse = resultatVide;
    a.preparer (48000.0, cas.canauxCapture);
    // The click starts listening, and stopping the timer leaves capturer as the only thing moving
    // the state.
    a.basculer (nullptr);
    a.stopTimer();

    const auto b = bloc (cas.canauxBloc, cas.taille, cas.crete);
    // Called directly, as the audio thread would call it.
    a.capturer (b);

    // An ASSERT here keeps the copy check from reading past what was written.
    ASSERT_EQ (a.positionEcriture.load(), cas.positionAttendue);
    for (int c = 0; c < cas.canauxCapture; ++c)
        for (int i = 0; i < cas.positionAttendue; ++i)
            ASSERT_EQ (a.capture.getSample (c, i), b.getSample (std::min (c, cas.canauxBloc - 1), i)) << "channel " << c << " sample " << i;
}

// A block peaking at exactly 0.001 is kept, while one peaking at 0.00099 is skipped whole and the
// position stays 0. A 300000-sample block at 48 kHz fills only the 6 s × 48000 = 288000-sample
// capture.
INSTANTIATE_TEST_SUITE_P (Auto, Capture, ::testing::Values (
    CasCapture { "crete_0_001_gardee", 2, 2, 512, 0.001f, 512 },
    CasCapture { "crete_0_00099_sautee", 2, 2, 512, 0.00099f, 0 },
    CasCapture { "bloc_mono_dans_capture_stereo", 2, 1, 256, 0.5f, 256 },
    CasCapture { "bloc_stereo_dans_capture_mono", 1, 2, 256, 0.5f, 256 },
    CasCapture { "bloc_plus_long_que_la_capture", 2, 2, 300000, 0.5f, 288000 }),
    [] (const auto& parametre) { return std::string (parametre.param.nom); });

TEST (Auto, UnBlocTropLongRemplitExactementEtArreteLaCapture)
{
    Auto a;
    a.fonctionAnalyse = resultatVide;
    a.preparer (48000.0, 2);
    a.basculer (nullptr);
    a.stopTimer();
    // This leaves 1000 samples free. The next 4096-sample block writes only those 1000, reaching
    // 288000 and turning capture off, and the third block writes nothing.
    a.capturer (bloc (2, 287000, 0.5f));
    EXPECT_TRUE (a.enCapture.load());
    a.capturer (bloc (2, 4096, 0.5f));
    EXPECT_EQ (a.positionEcriture.load(), 288000);
    EXPECT_FALSE (a.enCapture.load());
    a.capturer (bloc (2, 4096, 0.5f));
    EXPECT_EQ (a.positionEcriture.load(), 288000);
}

// Rate, expected capture length (6 s) and the shortest capture accepted (2 s). For example, 44100
// Hz gives 264600 and 88200.
struct CasLongueur { double frequence; int longueur, minimum; };
class Longueurs : public ::testing::TestWithParam<CasLongueur> {};

TEST_P (Longueurs, SixSecondesEtDeuxAuMoins)
{
    const auto& cas = GetParam();
    Auto a;
    Horloge horloge (a);
    a.fonctionAnalyse = resultatVide;
    a.preparer (cas.frequence, 2);
    EXPECT_EQ (a.longueurCapture(), cas.longueur);

    // One sample short of the minimum fails after 25 s; the minimum itself is analysed.
    for (int ecart : { -1, 0 })
    {
        // Reset to repos so that the second pass's click starts a fresh listening.
        a.etat.store (static_cast<int> (Etat::repos));
        // Each click restarts the capture at position 0, which the second pass's exact
        // tamponAnalyse size relies on.
        a.basculer (nullptr);
        // At 48 kHz this is 95999 samples on the first pass and 96000 on the second.
        a.capturer (bloc (2, cas.minimum + ecart, 0.5f));
        // 25 s of fake time reach the time-out, so the controller stops waiting for a full
        // capture.
        horloge.ms += 25000.0;
        a.timerCallback();
        if (ecart < 0)
        {
            EXPECT_EQ (a.lireEtat(), Etat::erreur);
            EXPECT_EQ (a.lireMessage(), rienEntendu);
        }
        else
        {
            // The analysed buffer holds only the recorded samples, not the full 6 s length.
            EXPECT_EQ (a.tamponAnalyse.getNumSamples(), cas.minimum);
            attendreFinCalcul (a);
            EXPECT_EQ (a.lireEtat(), Etat::applique);
        }
        a.stopTimer();
    }
}

INSTANTIATE_TEST_SUITE_P (Auto, Longueurs, ::testing::Values (CasLongueur { 44100.0, 264600, 88200 },
                                                              CasLongueur { 48000.0, 288000, 96000 }));

TEST (Auto, LaCaptureNAlloueRienEtNeVerrouillePas)
{
    if (! compteur_temps_reel::disponible())
        GTEST_SKIP() << compteur_temps_reel::raisonSansComptage();
    Auto a;
    a.fonctionAnalyse = resultatVide;
    a.preparer (48000.0, 2);
    a.basculer (nullptr);
    a.stopTimer();
    const auto fort = bloc (2, 1024, 0.5f);
    // A peak of 0.0001 is below the 0.001 kept in the Capture cases, so these blocks are skipped.
    const auto faible = bloc (1, 1024, 0.0001f);

    compteur_temps_reel::Surveillance surveillance;
    // 150 of the calls pass faible and 300 pass fort. 300 × 1024 = 307200 exceeds 288000, so the
    // capture fills and later calls write nothing.
    for (int i = 0; i < 450; ++i) // past the end: captures, skips, then a full capture
        a.capturer (i % 3 == 0 ? faible : fort);
    const auto comptes = surveillance.comptes();
    // total() covers both counts, allocations and lock calls.
    EXPECT_EQ (comptes.total(), 0u) << comptes.allocations << " allocations, " << comptes.verrous << " lock calls";
    EXPECT_EQ (a.positionEcriture.load(), 288000);
}

//==============================================================================
TEST (Auto, UneCapturePleineLanceLAnalyseSansAttendre)
{
    std::atomic<int> appels { 0 };
    Auto a;
    // The analysis runs on the worker thread, hence the atomic call counter.
    a.fonctionAnalyse = [&] (const juce::AudioBuffer<float>& b, double f) {
        ++appels;
        EXPECT_EQ (b.getNumSamples(), 288000);
        EXPECT_EQ (f, 48000.0);
        Resultat r;
        r.resume = "fini";
        return r;
    };
    a.preparer (48000.0, 2);
    a.basculer (nullptr);
    // A single block of exactly the capture's length fills it in one call.
    a.capturer (bloc (2, 288000, 0.5f));
    // A full capture starts the worker on this first tick, without waiting for the time-out, and
    // the state is already calcul when the call returns.
    a.timerCallback();
    EXPECT_EQ (a.lireEtat(), Etat::calcul);
    attendreFinCalcul (a);
    EXPECT_EQ (a.lireEtat(), Etat::applique);
    // The result's resume becomes the status message.
    EXPECT_EQ (a.lireMessage(), "fini");
    EXPECT_EQ (appels.load(), 1);
    EXPECT_FALSE (a.isTimerRunning());
}

TEST (Auto, AvantVingtCinqSecondesUneCaptureIncompleteAttend)
{
    Auto a;
    Horloge horloge (a);
    a.fonctionAnalyse = resultatVide;
    a.preparer (48000.0, 2);
    a.basculer (nullptr);
    // 200000 samples, above the 96000 minimum but short of the full 288000.
    a.capturer (bloc (2, 200000, 0.5f));
    // The time-out is inclusive: at 24999 ms the controller keeps listening, and at 25000 ms it
    // analyses the partial capture.
    horloge.ms += 24999.0;
    a.timerCallback();
    EXPECT_EQ (a.lireEtat(), Etat::ecoute);
    horloge.ms += 1.0; // 25 s exactly
    a.timerCallback();
    EXPECT_EQ (a.lireEtat(), Etat::calcul);
    // Lets the worker finish before the test ends.
    attendreFinCalcul (a);
}

TEST (Auto, UneNouvellePreparationPendantLEcouteFinitSurRienEntendu)
{
    Auto a;
    Horloge horloge (a);
    a.fonctionAnalyse = resultatVide;
    a.preparer (48000.0, 2);
    a.basculer (nullptr);
    a.capturer (bloc (2, 150000, 0.5f));

    // Re-preparing with the same rate and channel count keeps both the position and the capture.
    a.preparer (48000.0, 2); // same configuration: the capture goes on
    EXPECT_EQ (a.positionEcriture.load(), 150000);
    EXPECT_TRUE (a.enCapture.load());

    // A new rate resets the position to 0 and turns capture off, so the blocks that follow are
    // dropped.
    a.preparer (44100.0, 2); // new rate: the capture restarts and stops
    EXPECT_EQ (a.positionEcriture.load(), 0);
    EXPECT_FALSE (a.enCapture.load());
    a.capturer (bloc (2, 150000, 0.5f));
    EXPECT_EQ (a.positionEcriture.load(), 0);

    // At the time-out with nothing recorded, listening ends on the nothing-heard error and the
    // timer stops.
    horloge.ms += 25000.0;
    a.timerCallback();
    EXPECT_EQ (a.lireEtat(), Etat::erreur);
    EXPECT_EQ (a.lireMessage(), rienEntendu);
    EXPECT_FALSE (a.isTimerRunning());
}

// Rates the engine refuses size nothing, and AUTO says it is not ready; both limits are
// usable. A preparation at such a rate while listening ends the listening the same way.
TEST (Auto, UneFrequenceHorsLimitesNeDimensionneRienEtAutoNEstPasPret)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 1000 Hz is refused while 1000.01 Hz is accepted below, so the bottom limit is exclusive. The
    // other values are just above 768000, zero, negative, huge, NaN and infinity.
    for (double f : { 1000.0, 768000.01, 0.0, -48000.0, 1e9, std::numeric_limits<double>::quiet_NaN(), inf })
    {
        SCOPED_TRACE (f);
        Auto a;
        Horloge horloge (a);
        a.fonctionAnalyse = resultatVide;
        a.preparer (f, 2);
        EXPECT_EQ (a.longueurCapture(), 0);
        EXPECT_EQ (a.capture.getNumSamples(), 0);
        a.basculer (nullptr);
        EXPECT_EQ (a.lireEtat(), Etat::erreur);
        EXPECT_EQ (a.lireMessage(), pasPret);

        // Listening at 48 kHz when the host prepares at that rate: nothing recorded, not ready.
        a.preparer (48000.0, 2);
        a.basculer (nullptr);
        a.capturer (bloc (2, 150000, 0.5f));
        // Re-preparing at a refused rate while listening empties the capture buffer.
        a.preparer (f, 2);
        EXPECT_EQ (a.capture.getNumSamples(), 0);
        a.capturer (bloc (2, 150000, 0.5f));
        EXPECT_EQ (a.positionEcriture.load(), 0);
        // The next tick reports not ready rather than nothing heard.
        a.timerCallback();
        EXPECT_EQ (a.lireEtat(), Etat::erreur);
        EXPECT_EQ (a.lireMessage(), pasPret);
        EXPECT_FALSE (a.isTimerRunning());
    }

    struct Limite { double frequence; int longueur; };
    // 1000.01 × 6 = 6000.06 gives 6001 samples, so the length is rounded up; 768000 × 6 = 4608000.
    for (const auto& limite : { Limite { 1000.01, 6001 }, Limite { 768000.0, 4608000 } })
    {
        SCOPED_TRACE (limite.frequence);
        Auto a;
        a.fonctionAnalyse = resultatVide;
        a.preparer (limite.frequence, 1);
        EXPECT_EQ (a.longueurCapture(), limite.longueur);
        a.basculer (nullptr);
        EXPECT_EQ (a.lireEtat(), Etat::ecoute);
        a.capturer (bloc (1, limite.longueur, 0.5f));
        a.timerCallback();
        EXPECT_EQ (a.lireEtat(), Etat::calcul);
        attendreFinCalcul (a);
        EXPECT_EQ (a.lireEtat(), Etat::applique);
    }
}

// The host may prepare again, at another rate, on its own thread just as listening ends: the
// analysis gets the rate its recording was made at, never the new one.
TEST (Auto, LAnalyseRecoitLaFrequenceDeSaCapture)
{
    std::atomic<int> fausses { 0 }, analyses { 0 };
    Auto a;
    a.fonctionAnalyse = [&] (const juce::AudioBuffer<float>& b, double f) {
        ++analyses;
        // Any call with the new rate, or with a buffer other than the full 48 kHz capture, counts
        // as wrong.
        if (f != 48000.0 || b.getNumSamples() != 288000)
            ++fausses;
        return Resultat {};
    };
    const auto plein = bloc (2, 288000, 0.5f);
    // Thirty rounds give the race between the two threads room to show.
    for (int i = 0; i < 30; ++i)
    {
        // Re-prepared at 48 kHz each round, since the previous round's thread left the controller
        // at 44100.
        a.preparer (48000.0, 2);
        // Forced back to repos, since a round may end in applique, where a click would undo
        // instead of listening.
        a.etat.store (static_cast<int> (Etat::repos));
        a.basculer (nullptr);
        a.capturer (plein);
        // The second thread re-prepares while this thread's tick takes the capture and its rate to
        // start the worker.
        std::thread preparation ([&] { a.preparer (44100.0, 2); });
        a.timerCallback();
        preparation.join();
        attendreFinCalcul (a);
        a.stopTimer();
    }
    EXPECT_EQ (fausses.load(), 0) << "of " << analyses.load() << " analyses";
}

//==============================================================================
namespace
{
// Records, in order, the index of each parameter whose change gesture begins or ends; the other
// notifications are ignored.
struct CompteurGestes : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int indice) override { debuts.add (indice); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int indice) override { fins.add (indice); }
    juce::Array<int> debuts, fins;
};
}

TEST (Auto, AppliqueChaqueValeurDansSonGesteEtLAnnulationRemetLesAnciennes)
{
    DebruiteurProcessor processeur;
    Auto a;
    // Values are applied through the processor's own path, so they wait for a block as they would
    // in use.
    a.fonctionReglage = processeur.reglageAuto.fonctionReglage;
    a.fonctionAnalyse = [] (const juce::AudioBuffer<float>&, double) {
        Resultat r;
        // "inconnu" is not a parameter of the tree.
        r.reglages = { { "ronflement", 2.0f }, { "inconnu", 3.0f }, { "harmoniques", 9.0f } };
        r.resume = juce::String::fromUTF8 ("Réglé : ronflement 60 Hz.");
        return r;
    };
    a.preparer (48000.0, 2);

    auto& arbre = processeur.arbreParametres;
    // harmoniques is set to 4 first, so the applied 9 and the restored value differ.
    // setValueNotifyingHost takes a 0..1 value, hence convertTo0to1.
    arbre.getParameter ("harmoniques")->setValueNotifyingHost (arbre.getParameter ("harmoniques")->convertTo0to1 (4.0f));
    const float ronflementAvant = valeurBrute (processeur, "ronflement");
    const float harmoniquesAvant = valeurBrute (processeur, "harmoniques");

    CompteurGestes gestes;
    processeur.addListener (&gestes);

    a.basculer (&arbre);
    a.capturer (bloc (2, 288000, 0.5f));
    a.timerCallback();
    attendreFinCalcul (a);

    // The values wait for the host's next audio block: the timer's thread never tells the host.
    ASSERT_EQ (a.lireEtat(), Etat::applique);
    EXPECT_EQ (a.lireMessage(), juce::String::fromUTF8 ("Réglé : ronflement 60 Hz."));
    EXPECT_EQ (valeurBrute (processeur, "ronflement"), ronflementAvant);
    EXPECT_TRUE (gestes.debuts.isEmpty());
    // Runs the processor's next block, where the queued values land.
    blocSuivant (processeur);
    EXPECT_EQ (valeurBrute (processeur, "ronflement"), 2.0f);
    EXPECT_EQ (valeurBrute (processeur, "harmoniques"), 9.0f);
    const int iRonflement = arbre.getParameter ("ronflement")->getParameterIndex();
    const int iHarmoniques = arbre.getParameter ("harmoniques")->getParameterIndex();
    // One gesture per applied parameter, in the order of reglages, and none for the unknown id.
    EXPECT_EQ (gestes.debuts, juce::Array<int> ({ iRonflement, iHarmoniques }));
    EXPECT_EQ (gestes.fins, gestes.debuts);
    ASSERT_EQ (a.valeursAvant.size(), 2u); // the unknown id is neither saved nor applied
    EXPECT_EQ (a.valeursAvant[0].first, "ronflement");

    // A click in applique undoes the proposal.
    a.basculer (&arbre);
    EXPECT_EQ (a.lireEtat(), Etat::repos);
    EXPECT_EQ (a.lireMessage(), juce::String::fromUTF8 ("Réglages d'avant l'Auto remis."));
    blocSuivant (processeur);
    EXPECT_EQ (valeurBrute (processeur, "ronflement"), ronflementAvant);
    EXPECT_EQ (valeurBrute (processeur, "harmoniques"), harmoniquesAvant);
    // The undo adds two more gestures, one per restored parameter, making four in total.
    EXPECT_EQ (gestes.debuts.size(), 4);
    EXPECT_EQ (gestes.fins, gestes.debuts);
    // Cleared after the undo, so a later undo has nothing left to restore.
    EXPECT_TRUE (a.valeursAvant.empty());
    processeur.removeListener (&gestes);
}

// A leader's change still waiting for its block when AUTO applies: undoing AUTO goes back to
// the leader's value, which was the parameter's latest before AUTO, not to the one before it.
TEST (Auto, LAnnulationRemetUnChangementDuChefQuiAttendait)
{
    DebruiteurProcessor processeur;
    Auto a;
    a.fonctionReglage = processeur.reglageAuto.fonctionReglage;
    // With fonctionValeur set, the value saved before applying is read through the processor, so
    // the change still waiting for its block is the one saved.
    a.fonctionValeur = processeur.reglageAuto.fonctionValeur;
    a.fonctionAnalyse = [] (const juce::AudioBuffer<float>&, double) {
        Resultat r;
        r.reglages = { { "reduction", 30.0f }, { "lissage", 70.0f } };
        return r;
    };
    a.preparer (48000.0, 2);

    const float lissageAvant = valeurBrute (processeur, "lissage");
    // Queues reduction = 20 without a block to apply it.
    DebruiteurProcessor::reglerParametreBrut (processeur.changements, "reduction", 20.0f);
    a.basculer (&processeur.arbreParametres);
    a.capturer (bloc (2, 288000, 0.5f));
    a.timerCallback();
    attendreFinCalcul (a);
    ASSERT_EQ (a.lireEtat(), Etat::applique);
    blocSuivant (processeur);
    EXPECT_EQ (valeurBrute (processeur, "reduction"), 30.0f);

    a.basculer (&processeur.arbreParametres);
    blocSuivant (processeur);
    // Back to the queued 20, not to the value the tree held before it.
    EXPECT_NEAR (valeurBrute (processeur, "reduction"), 20.0f, 1.0e-4f);
    // lissage had nothing queued, so it returns to its tree value.
    EXPECT_EQ (valeurBrute (processeur, "lissage"), lissageAvant);
}

TEST (Auto, UneErreurDeLAnalyseNeToucheAucunParametre)
{
    DebruiteurProcessor processeur;
    Auto a;
    a.fonctionAnalyse = [] (const juce::AudioBuffer<float>&, double) {
        Resultat r;
        r.reglages = { { "reduction", 30.0f } };
        // The result carries both settings and an error, and the error decides the outcome.
        r.erreur = juce::String::fromUTF8 ("pas assez entendu");
        return r;
    };
    a.fonctionReglage = processeur.reglageAuto.fonctionReglage;
    a.preparer (48000.0, 2);
    const float avant = valeurBrute (processeur, "reduction");
    a.basculer (&processeur.arbreParametres);
    a.capturer (bloc (2, 288000, 0.5f));
    a.timerCallback();
    attendreFinCalcul (a);
    // A block is run so that any queued value would have landed.
    blocSuivant (processeur);
    EXPECT_EQ (a.lireEtat(), Etat::erreur);
    // The error is framed as "Auto : " + error + ".", so "pas assez entendu" becomes "Auto : pas
    // assez entendu.".
    EXPECT_EQ (a.lireMessage(), juce::String::fromUTF8 ("Auto : pas assez entendu."));
    EXPECT_EQ (valeurBrute (processeur, "reduction"), avant);
}

//==============================================================================
TEST (Auto, UneAnalyseQuiLanceUneExceptionDevientUneErreur)
{
    Auto a;
    // The exception is thrown on the worker thread.
    a.fonctionAnalyse = [] (const juce::AudioBuffer<float>&, double) -> Resultat { throw std::runtime_error ("boum"); };
    a.preparer (48000.0, 1);
    a.basculer (nullptr);
    a.capturer (bloc (1, 288000, 0.5f));
    a.timerCallback();
    attendreFinCalcul (a);
    EXPECT_EQ (a.lireEtat(), Etat::erreur);
    EXPECT_EQ (a.lireMessage(), calculEchoue);
    EXPECT_FALSE (a.isTimerRunning());
}

#if MIRELUNE_REFUS_DE_FILS
TEST (Auto, UnFilQuiNePeutDemarrerDevientUneErreur)
{
    Auto a;
    a.fonctionAnalyse = resultatVide;
    a.preparer (48000.0, 2);
    a.basculer (nullptr);
    a.capturer (bloc (2, 288000, 0.5f));
    // Refusal is on only for the tick that starts the worker, so threads started afterwards are
    // unaffected.
    refuserFils.store (true);
    a.timerCallback();
    refuserFils.store (false);
    EXPECT_EQ (a.lireEtat(), Etat::erreur);
    EXPECT_EQ (a.lireMessage(), calculEchoue);
    EXPECT_FALSE (a.isTimerRunning());

    // and the next click starts again
    a.basculer (nullptr);
    EXPECT_EQ (a.lireEtat(), Etat::ecoute);
    a.stopTimer();
}
#endif

//==============================================================================
TEST (Auto, DetruirePendantUneAnalyseAttendSaFin)
{
    std::atomic<bool> fini { false };
    {
        Auto a;
        a.fonctionAnalyse = [&] (const juce::AudioBuffer<float>& b, double) {
            // The 200 ms sleep keeps the analysis running when the controller is destroyed.
            juce::Thread::sleep (200);
            // True only if the analysis ran to its end with the whole capture.
            fini.store (b.getNumSamples() == 288000);
            return Resultat {};
        };
        a.preparer (48000.0, 2);
        a.basculer (nullptr);
        a.capturer (bloc (2, 288000, 0.5f));
        a.timerCallback();
        ASSERT_EQ (a.lireEtat(), Etat::calcul);
    }
    // This holds only if the destructor waited for the worker to finish.
    EXPECT_TRUE (fini.load());
}

TEST (Auto, LeFilAudioCaptePendantQueLeFilDesMessagesBascule)
{
    Auto a;
    Horloge horloge (a); // still: only a full capture ends the listening
    a.fonctionAnalyse = resultatVide;
    a.preparer (48000.0, 2);
    std::atomic<bool> arreter { false };
    // While this thread clicks, the audio thread keeps calling capturer with 512-sample blocks.
    std::thread audio ([&] {
        const auto b = bloc (2, 512, 0.5f);
        while (! arreter.load())
            a.capturer (b);
    });

    for (int i = 0; i < 200; ++i)
    {
        a.basculer (nullptr);   // start, stop, start…
        a.timerCallback();      // and, when the capture is full, analyse
        attendreFinCalcul (a);
        // A click in applique undoes and returns to repos, so the next round's click starts
        // listening again.
        if (a.lireEtat() == Etat::applique)
            a.basculer (nullptr);
        EXPECT_LE (std::min (a.positionEcriture.load(), a.longueurCapture()), 288000);
    }
    arreter.store (true);
    // Joined before stopTimer and before the controller goes out of scope, since the thread still
    // calls capturer.
    audio.join();
    a.stopTimer();
}
