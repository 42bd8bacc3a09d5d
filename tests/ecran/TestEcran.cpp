// The spectrum display on a processor: what its curves show for signals written into the
// processor's rings and for noise spectra published by the engine, the decay while the host is
// stopped, and what its paint puts on screen.
#include "CompteurTempsReel.h"
#include "DonneesEcran.h"
#include "Ecran.h"
#include "OutilsProcesseur.h"
#include "Polices.h"
#include "TexteNombre.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

using Ecran = DebruiteurEditor::Ecran;
using namespace velmora::ecran;
namespace crt = compteur_temps_reel;

namespace
{
constexpr int colonnes = 548;

// Writes `compte` samples after the ring's counter, as the audio thread does, then the counter.
template <typename Generateur>
void ecrireAnneaux (DebruiteurProcessor& p, int compte, Generateur echantillon)
{
    int c = p.compteurAnneau.load();
    for (int i = 0; i < compte; ++i)
    {
        const float x = echantillon (i);
        p.anneauEntree[(size_t) (c & DebruiteurProcessor::masqueAnneau)].store (x);
        p.anneauSortie[(size_t) (c & DebruiteurProcessor::masqueAnneau)].store (0.25f * x);
        c = (c + 1) & DebruiteurProcessor::masqueCompteurAnneau;
    }
    p.compteurAnneau.store (c);
}

void ecrireSinus (DebruiteurProcessor& p, double hz, double amplitude, double fs)
{
    ecrireAnneaux (p, 4096, [&] (int i) { return (float) (amplitude * std::sin (2.0 * M_PI * hz * i / fs)); });
}

std::unique_ptr<Ecran> ecranSur (DebruiteurProcessor& p)
{
    auto e = std::make_unique<Ecran> (p);
    e->setSize (948, 236);
    return e;
}

// The reference curve of the latest 4096 samples of x, computed without the display's code:
// a direct DFT in double precision of the Hann-windowed samples gives the bin magnitudes; a
// column's power is the mean power of the bins inside its band (20 x 1000^(j/548) Hz to the
// next edge), or, for a band narrower than one bin, the power interpolated linearly between
// the two bins around the band's geometric centre; the curve is 10 log10 of the column
// powers smoothed 1/4, 1/2, 1/4 over the neighbours, over 2^20.
std::vector<double> courbeReference (const std::vector<double>& x, double fs)
{
    const int N = 4096;
    std::vector<double> m (N / 2 + 1);
    for (int k = 0; k <= N / 2; ++k)
    {
        if (k * fs / N > 1500.0)
            break;   // the columns compared lie below 1.1 kHz; higher bins stay 0
        std::complex<double> s;
        for (int i = 0; i < N; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / N);
            s += x[(size_t) i] * w * std::polar (1.0, -2.0 * M_PI * k * i / N);
        }
        m[(size_t) k] = std::abs (s);
    }

    std::vector<double> P (colonnes);
    for (int j = 0; j < colonnes; ++j)
    {
        const double bas = 20.0 * std::pow (1000.0, j / 548.0) * N / fs;
        const double haut = 20.0 * std::pow (1000.0, (j + 1) / 548.0) * N / fs;
        if (haut - bas < 1.0)
        {
            const double c = std::clamp (std::sqrt (bas * haut), 1.0, N / 2.0 - 2.0);
            const int k = (int) c;
            P[(size_t) j] = (k + 1 - c) * m[(size_t) k] * m[(size_t) k] + (c - k) * m[(size_t) k + 1] * m[(size_t) k + 1];
        }
        else
        {
            const int k0 = std::clamp ((int) std::ceil (bas), 1, N / 2 - 1);
            const int k1 = std::clamp ((int) std::floor (haut), 1, N / 2 - 1);
            double s = 0.0;
            for (int k = k0; k <= k1; ++k)
                s += m[(size_t) k] * m[(size_t) k];
            P[(size_t) j] = k1 >= k0 ? s / (k1 - k0 + 1) : 0.0;
        }
    }

    std::vector<double> courbe (colonnes);
    for (int j = 0; j < colonnes; ++j)
    {
        const double p = 0.25 * P[(size_t) std::max (j - 1, 0)] + 0.5 * P[(size_t) j] + 0.25 * P[(size_t) std::min (j + 1, colonnes - 1)];
        courbe[(size_t) j] = 10.0 * std::log10 (p / 1048576.0 + 1e-30);
    }
    return courbe;
}

int colonneMax (const std::vector<float>& courbe)
{
    return (int) (std::max_element (courbe.begin(), courbe.end()) - courbe.begin());
}

// Publishes a noise density the way the engine's audio thread does, under its lock.
void publierBruit (Moteur& m, double pasHz, std::vector<float> dsp)
{
    m.verrouiller();
    m.pasHzPublie = pasHz;
    m.bruitPublie = std::move (dsp);
    m.spectresNeufs = true;
    m.deverrouiller();
}

void retirerBruit (Moteur& m)
{
    m.verrouiller();
    m.spectresNeufs = false;
    m.deverrouiller();
}
} // namespace

//==============================================================================
TEST (EcranDonnees, unSinusDUnKilohertzTombeSurSaColonneAuNiveauDeLaReference)
{
    // A rate of 0 (never prepared) is taken as 48 kHz.
    for (const double fs : { 0.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        DebruiteurProcessor p;
        if (fs > 0.0)
            p.setRateAndBufferSizeDetails (fs, 512);
        const double taux = fs > 0.0 ? fs : 48000.0;
        auto e = ecranSur (p);

        ecrireSinus (p, 1000.0, 1.0, taux);
        ASSERT_TRUE (e->mettreAJourSpectres());

        std::vector<double> x (4096);
        for (int i = 0; i < 4096; ++i)
            x[(size_t) i] = (double) (float) std::sin (2.0 * M_PI * 1000.0 * i / taux);
        const auto reference = courbeReference (x, taux);

        EXPECT_EQ (colonneMax (e->courbeAvant), 310);
        for (int j = 300; j <= 320; ++j)
            EXPECT_NEAR (e->courbeAvant[(size_t) j], reference[(size_t) j], 0.2) << "colonne " << j;
        // The output ring carries the same sine 12.04 dB lower.
        EXPECT_NEAR (e->courbeApres[310], e->courbeAvant[310] - 12.041, 0.01);
    }
}

TEST (EcranDonnees, diviserLAmplitudeParDeuxBaisseLePicDe6Db)
{
    DebruiteurProcessor p1, p2;
    auto e1 = ecranSur (p1);
    auto e2 = ecranSur (p2);
    ecrireSinus (p1, 1000.0, 1.0, 48000.0);
    ecrireSinus (p2, 1000.0, 0.5, 48000.0);
    e1->mettreAJourSpectres();
    e2->mettreAJourSpectres();
    EXPECT_NEAR (e1->courbeAvant[310] - e2->courbeAvant[310], 6.0206, 0.01);
}

TEST (EcranDonnees, unSinusSurUneRaieMontreLaPerteDeLaFenetre)
{
    // A sine of amplitude 1 exactly on bin 86 at 48 kHz: through a Hann window its bin reads
    // 4096/4 = 1024 (half the 2048 of a rectangular window) and both neighbours 512, nothing
    // else. Column 310 (bins 85, 86) averages 512^2 and 1024^2, column 311 (bin 87) holds
    // 512^2, column 309 (bin 84) nothing.
    DebruiteurProcessor p;
    auto e = ecranSur (p);
    ecrireSinus (p, 86.0 * 48000.0 / 4096.0, 1.0, 48000.0);
    e->mettreAJourSpectres();

    const double c309 = 0.0, c310 = (0.25 + 1.0) / 2.0, c311 = 0.25;
    EXPECT_NEAR (e->courbeAvant[310], 10.0 * std::log10 (0.25 * c309 + 0.5 * c310 + 0.25 * c311), 0.01); // -4.26 dB
    EXPECT_NEAR (e->courbeAvant[311], 10.0 * std::log10 (0.25 * c310 + 0.5 * c311), 0.01);                // -6.02 dB
    EXPECT_NEAR (e->courbeAvant[309], 10.0 * std::log10 (0.25 * c310), 0.01);                             // -8.06 dB
    EXPECT_LT (e->courbeAvant[300], -60.0f);
}

TEST (EcranDonnees, sansNouveauxEchantillonsRienNeBougePuisLeSpectreDecline)
{
    DebruiteurProcessor p;
    auto e = ecranSur (p);
    ecrireSinus (p, 1000.0, 1.0, 48000.0);
    ASSERT_TRUE (e->mettreAJourSpectres());
    const auto depart = e->courbeAvant;

    for (int tic = 1; tic <= 3; ++tic)
    {
        EXPECT_FALSE (e->mettreAJourSpectres()) << "rafraîchissement " << tic;
        EXPECT_EQ (e->courbeAvant, depart);
    }

    auto precedente = depart;
    for (int tic = 4; tic <= 8; ++tic)
    {
        ASSERT_TRUE (e->mettreAJourSpectres()) << "rafraîchissement " << tic;
        for (int j : { 0, 200, 309, 310, 311, 547 })
            EXPECT_NEAR (e->courbeAvant[(size_t) j] - precedente[(size_t) j], 10.0 * std::log10 (0.82), 1e-3)
                << "colonne " << j << ", rafraîchissement " << tic;
        precedente = e->courbeAvant;
    }

    // Sound again: the first frame replaces the decayed averages at once.
    ecrireSinus (p, 1000.0, 1.0, 48000.0);
    ASSERT_TRUE (e->mettreAJourSpectres());
    EXPECT_NEAR (e->courbeAvant[310], depart[310], 0.01);

    // Silence that lasts decays down to the floor, then nothing changes any more.
    int tics = 0;
    while (e->mettreAJourSpectres() || tics < 4)
        ASSERT_LT (++tics, 1000);
    EXPECT_NEAR (e->courbeAvant[310], -300.0f, 0.01f);
}

TEST (EcranDonnees, lesQuatreDernieresTramesFontLaMoyenne)
{
    // Frames of amplitude 1, then four of amplitude 0.5: the average mixes the first one in
    // until the fourth new frame has pushed it out.
    DebruiteurProcessor p;
    auto e = ecranSur (p);
    ecrireSinus (p, 1000.0, 1.0, 48000.0);
    e->mettreAJourSpectres();
    const float fort = e->courbeAvant[310];
    const double moitie = fort - 6.0206;

    const double attendus[] = { 10.0 * std::log10 ((1.0 + 0.25) / 2.0), 10.0 * std::log10 ((1.0 + 0.5) / 3.0),
                                10.0 * std::log10 ((1.0 + 0.75) / 4.0), 10.0 * std::log10 (0.25) };
    for (const double attendu : attendus)
    {
        ecrireSinus (p, 1000.0, 0.5, 48000.0);
        e->mettreAJourSpectres();
        EXPECT_NEAR (e->courbeAvant[310] - fort, attendu, 0.01);
    }
    EXPECT_NEAR (e->courbeAvant[310], moitie, 0.01);
}

TEST (EcranDonnees, leSilenceDonneMoins300Db)
{
    DebruiteurProcessor p;
    auto e = ecranSur (p);
    ecrireAnneaux (p, 4096, [] (int) { return 0.0f; });
    e->mettreAJourSpectres();
    for (const float v : e->courbeAvant)
        ASSERT_NEAR (v, -300.0f, 0.01f);
}

//==============================================================================
TEST (EcranBruit, unBruitBlancPublieDonneLeMemeNiveauPartoutEtCeluiDuSpectreDuBruit)
{
    DebruiteurProcessor p;
    auto e = ecranSur (p);

    // White noise of mean square 1e-4 in the rings, and the engine's density of that noise
    // (1e-4 / rate per bin) published.
    std::mt19937 alea (7);
    std::normal_distribution<float> bruit (0.0f, 0.01f);
    for (int trame = 0; trame < 4; ++trame)
    {
        ecrireAnneaux (p, 4096, [&] (int) { return bruit (alea); });
        e->mettreAJourSpectres();
    }
    publierBruit (p.moteur, 48000.0 / 2048.0, std::vector<float> (1025, (float) (1e-4 / 48000.0)));

    ASSERT_TRUE (e->mettreAJourBruit());
    EXPECT_TRUE (e->bruitAffiche);
    const float niveau = e->courbeBruit[0];
    for (int j = 0; j < colonnes; ++j)
        ASSERT_NEAR (e->courbeBruit[(size_t) j], niveau, 0.001f) << "colonne " << j;

    // The line sits where the noise's own spectrum shows: mean power of the upper columns,
    // which average many bins, within 0.5 dB.
    double somme = 0.0;
    for (int j = 400; j < colonnes; ++j)
        somme += std::pow (10.0, e->courbeAvant[(size_t) j] / 10.0);
    EXPECT_NEAR (10.0 * std::log10 (somme / (colonnes - 400)), niveau, 0.5);
}

TEST (EcranBruit, uneMemePublicationNeRedessineRien)
{
    DebruiteurProcessor p;
    auto e = ecranSur (p);
    const double pas = 48000.0 / 2048.0;
    const float densite = 1e-9f;

    EXPECT_FALSE (e->mettreAJourBruit());                     // nothing published yet
    publierBruit (p.moteur, pas, std::vector<float> (1025, densite));
    EXPECT_TRUE (e->mettreAJourBruit());                      // appears: the curve starts at -300 dB
    EXPECT_FALSE (e->mettreAJourBruit());                     // the same publication again

    struct Cas { double db; bool change; };
    for (const auto& c : { Cas { 0.04, false }, Cas { -0.04, false }, Cas { 0.1, true }, Cas { -0.1, true } })
    {
        publierBruit (p.moteur, pas, std::vector<float> (1025, densite));
        e->mettreAJourBruit();
        const float base = e->courbeBruit[100];
        publierBruit (p.moteur, pas, std::vector<float> (1025, (float) (densite * std::pow (10.0, c.db / 10.0))));
        EXPECT_EQ (e->mettreAJourBruit(), c.change) << c.db << " dB";
        EXPECT_NEAR (e->courbeBruit[100] - base, c.db, 0.005) << c.db << " dB";
    }

    // The engine prepared again publishes nothing: the curve goes away, reported once.
    retirerBruit (p.moteur);
    EXPECT_TRUE (e->mettreAJourBruit());
    EXPECT_FALSE (e->bruitAffiche);
    EXPECT_FALSE (e->mettreAJourBruit());
}

TEST (EcranBruit, uneGrilleDePlusDeRaiesQueJamaisEstLueEnEntier)
{
    // 8193 bins (a 16384-point grid, far beyond the usual rates): the display grows its copy
    // outside the engine's lock and still reads the top of the grid.
    DebruiteurProcessor p;
    auto e = ecranSur (p);
    std::vector<float> dsp (8193, 1e-12f);
    std::fill (dsp.begin() + 6770, dsp.begin() + 6800, 1e-8f);   // 19.83 to 19.92 kHz: column 547's centre
    publierBruit (p.moteur, 48000.0 / 16384.0, dsp);

    ASSERT_TRUE (e->mettreAJourBruit());
    EXPECT_NEAR (e->courbeBruit[547] - e->courbeBruit[100], 40.0f, 0.01f);
}

TEST (EcranBruit, lesRafraichissementsNAllouentRienUneFoisEnPlace)
{
    auto p = outils::processeurPrepare (48000.0, 2, 512);
    auto e = ecranSur (*p);
    const auto signal = outils::voixEtSouffle (2, 48000, 48000.0);
    juce::AudioBuffer<float> tampon (2, 512);
    juce::MidiBuffer midi;

    crt::Comptes total;
    for (int b = 0; b < 90; ++b)
    {
        for (int c = 0; c < 2; ++c)
            tampon.copyFrom (c, 0, signal[(size_t) c].data() + b * 512, 512);
        p->processBlock (tampon, midi);

        crt::Surveillance s;
        e->mettreAJourSpectres();
        e->mettreAJourBruit();
        const auto c = s.comptes();
        total.allocations += c.allocations;
        total.liberations += c.liberations;
    }
    // Silence: the decay and its emptied frames, then sound again.
    for (int t = 0; t < 10; ++t)
    {
        crt::Surveillance s;
        e->mettreAJourSpectres();
        total.allocations += s.comptes().allocations;
    }
    p->processBlock (tampon, midi);
    {
        crt::Surveillance s;
        e->mettreAJourSpectres();
        total.allocations += s.comptes().allocations;
    }

    EXPECT_TRUE (e->bruitAffiche);
    if (! crt::disponible())
        GTEST_SKIP() << "this build cannot count (ThreadSanitizer): the scenario ran under its checks";
    EXPECT_EQ (total.allocations, 0u);
    EXPECT_EQ (total.liberations, 0u);
}
