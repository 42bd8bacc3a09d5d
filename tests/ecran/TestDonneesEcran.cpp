// The spectrum display's arithmetic on its own: column bands, decibel curves, decay, screen
// positions, hum markers, the removed-noise figure and the texts.
#include "DonneesEcran.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace velmora::ecran;

namespace
{
const juce::Rectangle<float> zoneSpectre { 44.0f, 54.0f, 548.0f, 156.0f };
const juce::Rectangle<float> zoneHisto { 644.0f, 54.0f, 288.0f, 156.0f };

double db (double puissance) { return 10.0 * std::log10 (puissance); }
} // namespace

TEST (ColonnesEcran, couvrentVingtHertzAVingtKilohertzEnTroisDecades)
{
    struct Cas { int j; float hz; float tolerance; };
    const Cas cas[] = {
        { 0, 20.0f, 1e-4f },
        { 274, 632.456f, 0.01f },      // half way: 20 x sqrt(1000)
        { 310, 995.66f, 0.01f },       // the column of 1 kHz starts here...
        { 311, 1008.29f, 0.01f },      // ...and ends here
        { 548, 20000.0f, 0.5f },
        { 600, 20000.0f, 0.5f },       // past the right edge the band stays at 20 kHz
        { -3, 20.0f, 1e-4f } };
    for (const auto& c : cas)
        EXPECT_NEAR (frequenceBasse (c.j, 548.0f), c.hz, c.tolerance) << "colonne " << c.j;
}

TEST (ColonnesEcran, unKilohertzTombeDansLaColonne310)
{
    int trouvee = -1;
    for (int j = 0; j < nombreColonnes; ++j)
        if (frequenceBasse (j, 548.0f) <= 1000.0f && 1000.0f < frequenceBasse (j + 1, 548.0f))
            trouvee = j;
    EXPECT_EQ (trouvee, 310);
}

TEST (PuissanceColonne, interpoleEntreDeuxRaiesOuMoyenneLesRaiesCouvertes)
{
    // Magnitudes that equal their bin number: a column's power tells which bins it read.
    std::vector<float> m (tailleFft / 2 + 1);
    for (size_t k = 0; k < m.size(); ++k)
        m[k] = static_cast<float> (k);

    // Column 0 at 48 kHz (20 to 20.25 Hz) lies below bin 2 (23.4 Hz), narrower than a bin:
    // centre 20.12 Hz = bin 1.717, so 0.283 x 1 + 0.717 x 4.
    const double x0 = std::sqrt (20.0 * frequenceBasse (1, 548.0f)) * tailleFft / 48000.0;
    EXPECT_NEAR (puissanceColonne (m.data(), 0, 548.0f, 48000.0), (2.0 - x0) * 1.0 + (x0 - 1.0) * 4.0, 1e-3);

    // Column 547 (19.75 to 20 kHz at 48 kHz: bins 1685.6 to 1706.7) averages bins 1686..1706.
    double attendu = 0.0;
    for (int k = 1686; k <= 1706; ++k)
        attendu += static_cast<double> (k) * k;
    EXPECT_NEAR (puissanceColonne (m.data(), 547, 548.0f, 48000.0), attendu / 21.0, 1e-6 * attendu);

    // At 8 kHz the top columns lie above Nyquist: they repeat the top bin instead of reading
    // outside the transform.
    EXPECT_DOUBLE_EQ (puissanceColonne (m.data(), 547, 548.0f, 8000.0), 2047.0 * 2047.0);
}

TEST (CourbeDecibels, echelleLissageEtSilence)
{
    std::vector<double> moyenne (nombreColonnes, 1024.0 * 1024.0);
    std::vector<float> courbe (nombreColonnes, 0.0f);

    versDecibels (moyenne, courbe);
    for (int j : { 0, 1, 310, 547 })
        EXPECT_NEAR (courbe[static_cast<size_t> (j)], 0.0f, 1e-4f) << "colonne " << j;

    // One column alone: half of it at its place, a quarter on each side.
    std::fill (moyenne.begin(), moyenne.end(), 0.0);
    moyenne[310] = 1024.0 * 1024.0;
    versDecibels (moyenne, courbe);
    EXPECT_NEAR (courbe[310], db (0.5), 1e-3);
    EXPECT_NEAR (courbe[309], db (0.25), 1e-3);
    EXPECT_NEAR (courbe[311], db (0.25), 1e-3);
    EXPECT_NEAR (courbe[100], -300.0f, 1e-3f);

    // The edges count themselves as their missing neighbour.
    std::fill (moyenne.begin(), moyenne.end(), 0.0);
    moyenne[0] = 1024.0 * 1024.0;
    versDecibels (moyenne, courbe);
    EXPECT_NEAR (courbe[0], db (0.75), 1e-3);
}

TEST (Declin, moinsZeroVirguleHuitCentSixDbParRafraichissementJusquAuPlancher)
{
    std::vector<double> moyenne { 1.0, 1e-10, 0.0, 2e-30 };
    std::vector<float> avant (4), apres (4);
    versDecibels (moyenne, avant);

    ASSERT_TRUE (decliner (moyenne));
    EXPECT_NEAR (db (moyenne[0]), -0.8619, 1e-3);
    EXPECT_NEAR (db (moyenne[1] / 1e-10), -0.8619, 1e-3);
    EXPECT_EQ (moyenne[2], 0.0);

    // Until every value is at or below the floor, then nothing moves any more.
    int rafraichissements = 1;
    while (decliner (moyenne))
        ++rafraichissements;
    EXPECT_LE (moyenne[0], planchePuissance);
    EXPECT_GT (moyenne[0], planchePuissance * facteurDeclin);
    EXPECT_EQ (rafraichissements, static_cast<int> (std::ceil (-30.0 / std::log10 (facteurDeclin))));
    EXPECT_FALSE (decliner (moyenne));
}

TEST (CourbeBruit, unBruitBlancDonneLeMemeNiveauDansChaqueColonne)
{
    // Published density of a white noise of mean square 1e-4 at 48 kHz: 1e-4 / 48000 per bin.
    const double pas = 48000.0 / 2048.0;
    std::vector<float> dsp (1025, static_cast<float> (1e-4 / 48000.0));
    const double energie = 1536.0;

    // Expected: the noise's power in a transform bin, 1e-4 x sum of w^2, on the 2^-20 scale.
    const double attendu = db (1e-4 * energie / 1048576.0);
    for (int j = 0; j < nombreColonnes; ++j)
        ASSERT_NEAR (niveauBruitColonne (dsp.data(), 1025, pas, j, 548.0f, 48000.0, energie), attendu, 1e-3)
            << "colonne " << j;

    // A density that stops below 20 kHz repeats its last pair of bins.
    std::vector<float> court { 1e-9f, 1e-9f, 1e-9f };
    EXPECT_NEAR (niveauBruitColonne (court.data(), 3, pas, 547, 548.0f, 48000.0, energie),
                 db (1e-9 * 48000.0 * energie / 1048576.0), 1e-3);
}

TEST (PositionsEcran, frequencesEtNiveauxALEcran)
{
    struct Cas { const char* quoi; float obtenu, attendu; };
    const Cas cas[] = {
        { "20 Hz", xFrequence (20.0, zoneSpectre), 44.0f },
        { "20 kHz", xFrequence (20000.0, zoneSpectre), 592.0f },
        { "1 kHz", xFrequence (1000.0, zoneSpectre), 44.0f + 548.0f * 1.69897f / 3.0f },
        { "-120 dB", ySpectre (-120.0f, zoneSpectre), 210.0f },
        { "-20 dB", ySpectre (-20.0f, zoneSpectre), 54.0f },
        { "-70 dB", ySpectre (-70.0f, zoneSpectre), 132.0f },
        { "-300 dB", ySpectre (-300.0f, zoneSpectre), 210.0f },
        { "+6 dB", ySpectre (6.0f, zoneSpectre), 54.0f },
        { "histo 0 dB", yHistorique (0.0f, zoneHisto), 54.0f },
        { "histo -48 dB", yHistorique (-48.0f, zoneHisto), 132.0f },
        { "histo -150 dB", yHistorique (-150.0f, zoneHisto), 210.0f } };
    for (const auto& c : cas)
        EXPECT_NEAR (c.obtenu, c.attendu, 0.01f) << c.quoi;
}

TEST (MarqueursRonflement, unParHarmoniqueSurLaFrequenceDuSecteur)
{
    struct Cas { int ronflement, harmoniques; double base; int attendus; };
    const Cas cas[] = { { 2, 12, 60.0, 12 }, { 1, 12, 50.0, 12 }, { 1, 3, 50.0, 3 }, { 0, 12, 0.0, 0 } };
    for (const auto& c : cas)
    {
        Reglages r;
        r.ronflement = c.ronflement;
        r.harmoniques = c.harmoniques;
        float xs[12] {};
        const int n = marqueursRonflement (r, zoneSpectre, xs);
        ASSERT_EQ (n, c.attendus) << "HUM " << c.ronflement << ", " << c.harmoniques << " harmoniques";
        for (int h = 1; h <= n; ++h)
        {
            // Independent: the column whose band holds h x base sits at that x.
            const double f = h * c.base;
            EXPECT_NEAR (xs[h - 1], 44.0 + 548.0 * std::log10 (f / 20.0) / 3.0, 0.01) << f << " Hz";
        }
    }

}

namespace
{
struct CasFigure
{
    const char* quoi;
    int colonnes, premiere, calmes;
    float voix, calmeEntree, calmeSortie;
    std::string texte;
};

void PrintTo (const CasFigure& c, std::ostream* os) { *os << c.quoi; }

// History columns: speech everywhere but `calmes` quiet moments spread over the recent ones.
std::string figurePour (const CasFigure& c)
{
    std::vector<float> entree (static_cast<size_t> (c.colonnes), c.voix);
    std::vector<float> sortie (static_cast<size_t> (c.colonnes), c.voix - 1.0f);
    for (int i = 0; i < c.calmes; ++i)
    {
        const auto j = static_cast<size_t> (c.colonnes - 1 - 3 * i);
        entree[j] = c.calmeEntree + (i % 3) * 2.0f;     // floor and up to 4 dB above it
        sortie[j] = c.calmeSortie + (i % 3) * 2.0f;
    }
    // Columns before the first entry hold leftovers that must not count.
    for (int j = 0; j < c.premiere; ++j)
        entree[static_cast<size_t> (j)] = -100.0f;
    return texteBruitRetire (bruitRetireEntrePhrases (entree.data(), sortie.data(), c.colonnes, c.premiere)).toStdString();
}

class FigureBruitRetire : public ::testing::TestWithParam<CasFigure> {};

TEST_P (FigureBruitRetire, texteCommeAffiche)
{
    EXPECT_EQ (figurePour (GetParam()), GetParam().texte);
}

INSTANTIATE_TEST_SUITE_P (
    Table, FigureBruitRetire,
    ::testing::Values (
        CasFigure { "12,4 dB de moins entre les phrases", 288, 0, 20, -20.0f, -60.0f, -72.4f, "\xe2\x88\x92" "12,4 dB" },
        CasFigure { "dix moments calmes suffisent", 288, 0, 10, -20.0f, -60.0f, -66.0f, "\xe2\x88\x92" "6,0 dB" },
        CasFigure { "neuf ne suffisent pas", 288, 0, 9, -20.0f, -60.0f, -72.0f, "\xe2\x80\x94" },
        CasFigure { "0,05 dB ou moins ne compte pas", 288, 0, 20, -20.0f, -60.0f, -60.03f, "\xe2\x80\x94" },
        CasFigure { "un historique de 100 colonnes les prend toutes", 100, 0, 30, -20.0f, -50.0f, -58.0f, "\xe2\x88\x92" "8,0 dB" },
        CasFigure { "les colonnes sans entrée ne comptent pas", 288, 250, 12, -20.0f, -60.0f, -70.0f, "\xe2\x88\x92" "10,0 dB" },
        CasFigure { "silence numérique partout", 288, 0, 0, -150.0f, -150.0f, -150.0f, "\xe2\x80\x94" }));
} // namespace

TEST (FigureBruitRetire, lesPhrasesAnciennesNeComptentPas)
{
    // Quiet moments older than the last 150 columns are out of the figure.
    std::vector<float> entree (288, -20.0f), sortie (288, -21.0f);
    for (int j = 0; j < 100; ++j)
    {
        entree[static_cast<size_t> (j)] = -60.0f;
        sortie[static_cast<size_t> (j)] = -80.0f;
    }
    EXPECT_EQ (bruitRetireEntrePhrases (entree.data(), sortie.data(), 288, 0), 1.0); // the speech floor itself
}

TEST (TextesEcran, bandeauSelonLesReglages)
{
    struct Cas { const char* quoi; bool apprendre, ecoute, adaptatif, profil; float secondes; std::string texte; };
    const Cas cas[] = {
        { "apprentissage", true, true, true, true, 3.4f,
          "LEARN : joue un passage SANS voix\xe2\x80\xa6 3,4 s \xe2\x80\x94 reclique pour garder ce bruit" },
        { "écoute", false, true, false, false, 0.0f,
          "LISTEN : tu n'entends que ce qui est retir\xc3\xa9 (le bruit, le ronflement)" },
        { "adaptatif", false, false, true, false, 0.0f, "" },
        { "empreinte apprise", false, false, false, true, 0.0f, "" },
        { "rien", false, false, false, false, 0.0f,
          "Aucun bruit appris : clique sur LEARN pendant un passage sans voix (ou allume ADAPTIVE)" } };
    for (const auto& c : cas)
    {
        Reglages r;
        r.apprendre = c.apprendre;
        r.ecoute = c.ecoute;
        r.adaptatif = c.adaptatif;
        EXPECT_EQ (texteBandeau (r, c.profil, c.secondes).toStdString(), c.texte) << c.quoi;
    }
}

TEST (TextesEcran, legendeDuBruit)
{
    EXPECT_EQ (texteLegendeBruit (false, false).toStdString(), "le bruit suivi");
    EXPECT_EQ (texteLegendeBruit (true, true).toStdString(), "le bruit suivi");
    EXPECT_EQ (texteLegendeBruit (true, false).toStdString(), "le bruit appris");
}
