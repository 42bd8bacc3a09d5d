#pragma once

#include "FftRadix2.h"
#include "Profil.h"
#include "Reglages.h"

#include <atomic>
#include <vector>

// The real-time denoising engine: hum notch bank, dry delay, short-time Fourier analysis and
// resynthesis, learned noise print, adaptive noise tracker, Wiener-like gain rule, mix, output
// and listen. It delays the signal by exactly longueurTrame samples.
//
// Threads:
// - traiterBloc runs on one processing thread (the host's audio thread, or an analysis worker
//   for a private engine). It allocates nothing and never waits: the only lock it touches is
//   `verrou`, tried once per use.
// - preparer / reinitialiser run on the thread that prepares or resets, never at the same time
//   as traiterBloc on the same engine. preparer allocates and takes `verrou` while it changes
//   anything other threads read.
// - Every other thread reaches the engine only through the operations under "Other threads"
//   (each takes `verrou` itself, may allocate, holds it for one copy or one resampling) and the
//   atomics it reads without the lock.
class Moteur
{
public:
    enum Commande : int { aucune = 0, installer = 1, amorcer = 2, oublier = 3 };

    struct FiltreRonflement
    {
        double g = 0.0;       // tan(pi f / fs); 0 when the notch can never be enabled
        double k = 1.0 / 60.0;
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;
        bool actif = false;   // run for every sample
    };

    Moteur();

    // Sample rates the engine works at: above 1 kHz, up to 768 kHz (more than any host offers).
    // NaN and infinities are outside.
    static constexpr double frequenceMinimum = 1000.0;   // excluded
    static constexpr double frequenceMaximum = 768000.0; // included
    static bool frequenceUtilisable (double f) noexcept { return f > frequenceMinimum && f <= frequenceMaximum; }

    // The frame length L, hence the latency in samples, that preparer gives a rate: 0 for a rate
    // the engine refuses (the audio then passes undelayed). Any thread.
    static int longueurTramePour (double frequence) noexcept;

    // The transform size N that preparer gives a rate: the smallest power of two from 64 up
    // that holds 1.25 frames; 64 for a rate the engine refuses. Any thread.
    static int tailleFftPour (double frequence) noexcept;

    // --- configuration (preparing thread) ---------------------------------------------------
    // A usable rate configures the engine; every allocation comes before any change, so a
    // failed one (std::bad_alloc) leaves the engine on its previous configuration and the lock
    // free. An unusable rate sizes nothing and clears `utilisable`: traiterBloc then passes the
    // audio through untouched until a usable rate comes.
    void preparer (double frequence, int canaux);
    void reinitialiser();
    void calculerFiltresRonflement();

    // --- processing thread ------------------------------------------------------------------
    // Processes min(max(nombreCanaux, 1), 4) channels in place. monoEntree / monoSortie, when
    // given, receive per sample the mean dry input and the mean processed signal, both delayed.
    // Without a usable rate nothing is touched, the mono outputs included.
    void traiterBloc (float* const* canaux, int nombreCanaux, int nombreEchantillons,
                      const Reglages& reglages, float* monoEntree, float* monoSortie) noexcept;

    // --- other threads (each takes verrou) ---------------------------------------------------
    // The lock is released on every way out, a failed allocation (std::bad_alloc) included.
    void amorcerSuivi (const Profil& estimation);  // seed the adaptive tracker
    void installerProfil (const Profil& profil);   // use this print as the learned one
    void oublierProfil();                          // stop using the learned print
    bool lireProfilPublie (Profil& sortie);
    // The seconds of the published learned print, without copying the print: allocates
    // nothing, so a timer can call it every tick. False, and `secondes` untouched, when no
    // print is published.
    bool lireSecondesProfilPublie (float& secondes);
    bool lireBruitPublie (Profil& sortie);
    bool lireBruitAdaptatifPublie (Profil& sortie);
    // The print to save: the one given to installerProfil, on its own grid, while it is still the
    // print in use; otherwise the published print. A restored print thus never wears down
    // through the grids of the rates it passes by.
    bool lireProfilPourEtat (Profil& sortie);
    // The published noise in use, copied into storage the caller sized beforehand, so that
    // nothing is allocated while verrou is held (the display reads it 30 times a second): at
    // most `capacite` values go to `destination`. Returns how many values are published (more
    // than capacite: grow the storage and call again), or -1 while nothing is published.
    int copierBruitPublie (float* destination, int capacite, double& pasHz) noexcept;

    // Spin lock for every thread but the processing one: exchange 1 until it was 0, yielding.
    void verrouiller() noexcept;
    void deverrouiller() noexcept;

    // ---------------------------------------------------------------------------------------
    // Configuration. Written by preparer under verrou; read freely by the processing thread and
    // under verrou by the other threads.
    double frequence = 0.0;
    double puissanceFenetre = 0.0;   // W, sum of the squared analysis window
    int longueurTrame = 0;           // L, the latency in samples
    int tailleFft = 0;               // N
    int saut = 0;                    // hop, L / 4
    int nombreRaies = 0;             // N / 2 + 1

    // The last rate given to preparer was usable: written by preparer, read by the processing
    // thread (never at the same time).
    bool utilisable = true;

    // Processing thread only from here to `prepare`.
    FftRadix2 fft;
    // The notches of two channels may run on 512-bit vectors (set at construction where that is
    // fast); both widths give the same bits, so clearing it only changes the speed.
    bool vecteurs512 = false;
    std::vector<float> fenetre;
    std::vector<float> trame;
    std::vector<FftRadix2::Complexe> spectres[4];
    std::vector<float> anneauAnalyse[4];
    std::vector<float> anneauSynthese[4];
    std::vector<float> anneauDirect[4];
    int position = 0;
    int compteurSaut = 0;

    FiltreRonflement filtres[2][12];           // family 0 = 50 Hz, 1 = 60 Hz; h = harmonic h+1
    double etatsFiltres[2][12][4][2] {};       // ic1eq, ic2eq per filter and channel
    double activationFiltres[2][12] {};
    double cibleFiltres[2][12] {};
    double coefFondu = 1.0;
    bool fonduEnCours = false;

    std::vector<double> puissance, puissanceLissee, puissanceRapide, minimumCourant, minimumHistorique;
    std::vector<double> historiqueMinima;      // 8 slots of nombreRaies values
    std::vector<double> bruitAdaptatif;
    std::vector<double> profil;
    std::vector<double> accumulateur;
    std::vector<double> bruitUtilise, gainPrecedent, snrPrecedent, snr, gains;
    std::vector<double> logMinima;
    std::vector<double> minimaCalcules, sommesCalculees, estimationsCalculees; // arguments and results of the last log / exp per bin
    std::vector<double> sommesLog;             // sums of logMinima over each bin's neighbourhood
    int compteurSousFenetre = 0, indexHistorique = 0, nombreMinima = 0, compteurMonteeRapide = 0;
    int compteurApprentissage = 0;
    int tramesAIgnorer = 0, compteurDemarrage = 0;
    double coefLent = 0.0, coefRapide = 0.0, montee = 1.0, monteeRapide = 1.0, biais = 1.0;
    bool monteeRapideActive = true, demarrage = true;
    bool apprentissageEnCours = false, profilActif = false;
    double reductionLissee = 12.0, sensibiliteLissee = 0.0, poidsAdaptatif = 1.0, coefTrame = 1.0;
    bool figerTrame = true;

    double mixCourant = 1.0, gainCourant = 1.0, ecouteCourante = 0.0, actifCourant = 0.0;
    double mixCible = 1.0, gainCible = 1.0, ecouteCible = 0.0, actifCible = 0.0;
    const double constanteLissage = 0.005;     // seconds
    double coefCommandes = 1.0, coefActif = 1.0;
    bool lissageEnCours = false;
    bool figerEchantillon = true;
    bool prepare = false;
    int compteurPublication = 0;

    // Shared with other threads.
    std::atomic<int> verrou { 0 };             // spin lock; the processing thread only tries it
    std::atomic<int> commande { aucune };      // print mailbox (installer / oublier), posted under verrou
    std::atomic<bool> amorcageEnAttente { false }; // seed mailbox, posted under verrou; a print
                                                   // command posted after it cancels it
    // Guarded by verrou:
    std::vector<double> spectreEnAttente;      // print waiting for `installer`, engine units
    std::vector<double> spectreAmorcage;       // spectrum waiting for the seed, engine units
    float secondesEnAttente = 0.0f;
    std::vector<float> profilPublie, bruitPublie, bruitAdaptatifPublie;
    double pasHzPublie = 0.0, pasHzProfilPublie = 0.0;
    float secondesProfilPublie = 0.0f;
    float secondesProfil = 0.0f;               // processing thread only
    // Guarded by verrou: the print installerProfil received, as received, while it is the print in use: a change
    // of rate regrids it from this copy, never from a copy already regridded.
    Profil profilInstalle;
    bool profilInstalleValide = false;
    bool profilPublieValide = false, spectresNeufs = false, adaptatifPret = false;
    // Set by the processing thread when a learned print waits for publication; cleared under
    // verrou by whoever settles it (publication, forgetting, installing, a reconfiguration).
    std::atomic<bool> profilAPublier { false };

    // Read without the lock by any thread; one frame old at most.
    std::atomic<bool> aUnProfil { false };
    std::atomic<bool> enApprentissage { false };
    std::atomic<float> secondesApprentissage { 0.0f };
    std::atomic<float> niveauBruitDb { -150.0f };
    std::atomic<float> reductionDb { 0.0f };

private:
    // Holds verrou for one scope and releases it on every way out.
    class Verrouillage
    {
    public:
        explicit Verrouillage (Moteur& m) noexcept : moteur (m) { moteur.verrouiller(); }
        ~Verrouillage() { moteur.deverrouiller(); }
        Verrouillage (const Verrouillage&) = delete;
        Verrouillage& operator= (const Verrouillage&) = delete;

    private:
        Moteur& moteur;
    };

    static constexpr int tailleFront = 256;                 // samples per run of filtrerEnFront
    void filtrerEnFront (double (*w)[tailleFront], int canaux, int n) noexcept;
    void sortirBloc (const double (*x)[tailleFront], const double (*w)[tailleFront], float* const* canaux, int c,
                     int debut, int n, float* monoEntree, float* monoSortie) noexcept;
    void traiterTrame (int canaux, const Reglages& reglages) noexcept;
    void suivreBruit() noexcept;
    void amorcerDepuis (const double* spectre) noexcept;
    void appliquerCommande() noexcept;
    void publierProfil() noexcept;
    void publierSpectres() noexcept;
    bool essayerVerrou() noexcept;
    Profil versGrille (const Profil& source) const; // caller holds verrou
};
