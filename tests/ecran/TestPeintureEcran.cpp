// What the spectrum display's paint puts on screen, read back from the pixels of a 948 x 236
// picture: the hint over silence, the hum markers, the banner; and, inside the editor, what the
// display shows under its rounded corners and what a refresh repaints.
#include "BoutonApprendre.h"
#include "DonneesEcran.h"
#include "Ecran.h"
#include "OutilsProcesseur.h"
#include "Polices.h"
#include "TexteNombre.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

using Ecran = DebruiteurEditor::Ecran;
using namespace velmora::ecran;

namespace
{
const juce::Rectangle<float> P { 44.0f, 54.0f, 548.0f, 156.0f };

struct Fixture : ::testing::Test
{
    DebruiteurProcessor p;
    std::unique_ptr<Ecran> e;

    void SetUp() override
    {
        velmora::theme::choisirClair();
        e = std::make_unique<Ecran> (p);
        e->setSize (948, 236);
    }

    juce::Image peindre()
    {
        juce::Image image (juce::Image::ARGB, 948, 236, true);
        juce::Graphics g (image);
        e->paint (g);
        return image;
    }

    void sinus (double hz)
    {
        int c = p.compteurAnneau.load();
        for (int i = 0; i < 4096; ++i, ++c)
        {
            const auto x = (float) (0.5 * std::sin (2.0 * M_PI * hz * i / 48000.0));
            p.anneauEntree[(size_t) (c & DebruiteurProcessor::masqueAnneau)].store (x);
            p.anneauSortie[(size_t) (c & DebruiteurProcessor::masqueAnneau)].store (0.1f * x);
        }
        p.compteurAnneau.store (c);
        e->mettreAJourSpectres();
    }
};

// The accent green of the markers over the white card: green well above red and blue.
bool vert (juce::Colour c)
{
    return c.getGreen() > c.getRed() + 25 && c.getGreen() > c.getBlue() + 25;
}

// Darkest pixel of a small square, as a brightness 0..255.
int plusSombre (const juce::Image& image, int x, int y, int rayon)
{
    int minimum = 255;
    for (int dy = -rayon; dy <= rayon; ++dy)
        for (int dx = -rayon; dx <= rayon; ++dx)
        {
            const auto c = image.getPixelAt (x + dx, y + dy);
            minimum = std::min (minimum, (c.getRed() + c.getGreen() + c.getBlue()) / 3);
        }
    return minimum;
}
} // namespace

TEST_F (Fixture, lIndiceSAfficheSurLeSilenceEtDisparaitAvecLeSon)
{
    // The hint's outline crosses the middle of the plot at its left end.
    const auto texte = texteOuVide ("Joue ta piste : ce qui est retiré apparaît ici, en vert.");
    const float hw = police (13.0f, false).getStringWidthFloat (texte) + 36.0f;
    const int xBord = (int) std::floor (P.getCentreX() - hw / 2.0f);
    const int yMilieu = (int) (P.getCentreY());

    e->mettreAJourSpectres();   // the rings still hold zeros: -300 dB everywhere
    const auto silence = peindre();
    EXPECT_FALSE (e->sonVisible);
    EXPECT_LE (plusSombre (silence, xBord, yMilieu, 1), 0xE8);

    sinus (1000.0);
    const auto son = peindre();
    EXPECT_TRUE (e->sonVisible);
    EXPECT_GE (plusSombre (son, xBord, yMilieu, 1), 0xF5);
}

TEST_F (Fixture, lesMarqueursDuRonflementSontSurSesHarmoniques)
{
    struct Cas { float ronflement; float harmoniques; double base; int marques; };
    for (const auto& c : { Cas { 2.0f, 12.0f, 60.0, 12 }, Cas { 1.0f, 3.0f, 50.0, 3 }, Cas { 0.0f, 12.0f, 50.0, 0 } })
    {
        SCOPED_TRACE (juce::String ("HUM ") + juce::String (c.ronflement) + ", " + juce::String (c.harmoniques));
        outils::regler (p, "ronflement", c.ronflement);
        outils::regler (p, "harmoniques", c.harmoniques);
        const auto image = peindre();

        // A dot of diameter 5 centred 4 pixels above the plot's bottom at each harmonic, up to the
        // count, and none at the next one.
        for (int h = 1; h <= std::max (c.marques + 1, 4); ++h)
        {
            const double f = h * c.base;
            const int x = (int) std::floor (44.0 + 548.0 * std::log10 (f / 20.0) / 3.0);
            EXPECT_EQ (vert (image.getPixelAt (x, 205)), h <= c.marques) << f << " Hz";
        }
    }
}

TEST_F (Fixture, leBandeauDemandeUnBruitQuandRienNeLeSuit)
{
    // The banner's fill shows near its left end, inside its rounded end and clear of its text.
    const auto texte = texteBandeau ([] { Reglages r; r.adaptatif = false; return r; }(), false, 0.0f);
    const float bw = std::min (police (12.0f, true).getStringWidthFloat (texte) + 28.0f, P.getWidth() - 8.0f);
    const int x = (int) (P.getCentreX() - bw / 2.0f + 6.0f);
    const int y = (int) P.getY() + 10 + 12;
    const auto fond = juce::Colour (0xF0E8F2E1u);   // the banner fill at its own alpha

    struct Cas { float adaptatif; bool bandeau; };
    for (const auto& c : { Cas { 0.0f, true }, Cas { 1.0f, false } })
    {
        outils::regler (p, "adaptatif", c.adaptatif);
        const auto pixel = peindre().getPixelAt (x, y);
        const bool commeLeBandeau = std::abs (pixel.getRed() - 0xE9) <= 6 && std::abs (pixel.getGreen() - 0xF2) <= 6
                                    && std::abs (pixel.getBlue() - 0xE2) <= 6;
        EXPECT_EQ (commeLeBandeau, c.bandeau) << "ADAPTIVE " << c.adaptatif << ": " << pixel.toDisplayString (true)
                                              << " (bandeau " << fond.toDisplayString (true) << ")";
    }
}

namespace
{
// The editor's picture of the display's area at `echelle`, painted as the window paints it, only
// in `parties` (the display's coordinates), over what `image` already holds.
void peindreDansLEditeur (DebruiteurEditor& editeur, juce::Image& image, float echelle,
                          const juce::RectangleList<int>& parties)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (echelle));
    g.reduceClipRegion (parties);
    g.setOrigin (-editeur.ecran->getPosition());
    editeur.paintEntireComponent (g, true);
}

int ecartMaximal (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}
} // namespace

// Inside the editor the display covers its whole area: under the card's rounded corners it shows
// the editor's own background, as the editor paints it there when the display is hidden.
TEST (PeintureDansLEditeur, lesCoinsDeLaCarteMontrentLeFondDeLEditeur)
{
    velmora::theme::choisirClair();
    DebruiteurProcessor p;
    DebruiteurEditor editeur (p);
    editeur.stopTimer();
    auto& e = *editeur.ecran;
    EXPECT_TRUE (e.isOpaque());

    for (const float echelle : { 1.0f, 2.0f })
    {
        const auto avec = editeur.createComponentSnapshot (e.getBounds(), false, echelle);
        e.setVisible (false);
        const auto sans = editeur.createComponentSnapshot (e.getBounds(), false, echelle);
        e.setVisible (true);

        const int w = avec.getWidth(), h = avec.getHeight();
        for (const auto& [x, y] : { std::pair { 1, 1 }, std::pair { w - 2, 1 }, std::pair { 1, h - 2 }, std::pair { w - 2, h - 2 } })
            EXPECT_LE (ecartMaximal (avec.getPixelAt (x, y), sans.getPixelAt (x, y)), 1)
                << "échelle " << echelle << ", (" << x << ", " << y << ") : " << avec.getPixelAt (x, y).toDisplayString (true)
                << " au lieu de " << sans.getPixelAt (x, y).toDisplayString (true);

        // The card itself still covers the middle.
        EXPECT_GT (ecartMaximal (avec.getPixelAt (w / 2, 4), sans.getPixelAt (w / 2, 4)), 8);
    }
}

// A refresh repaints only some parts of the display, so everything a refresh can change must lie
// inside them: after sound, new settings and three seconds of history, repainting those parts
// over the old picture gives exactly the picture of a whole repaint.
TEST (PeintureDansLEditeur, unRafraichissementRepeintToutCeQuiChange)
{
    velmora::theme::choisirClair();
    auto p = outils::processeurPrepare (48000.0, 2, 512);
    DebruiteurEditor editeur (*p);
    editeur.stopTimer();
    auto& e = *editeur.ecran;
    const juce::RectangleList<int> tout (e.getLocalBounds());

    for (const float echelle : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (juce::String ("échelle ") + juce::String (echelle));
        const int w = juce::roundToInt ((float) e.getWidth() * echelle), h = juce::roundToInt ((float) e.getHeight() * echelle);
        juce::Image partielle (juce::Image::ARGB, w, h, true);
        peindreDansLEditeur (editeur, partielle, echelle, tout);

        outils::regler (*p, "ronflement", echelle == 1.0f ? 2.0f : 1.0f);
        outils::regler (*p, "harmoniques", echelle == 1.0f ? 5.0f : 9.0f);
        outils::regler (*p, "ecoute", echelle == 1.0f ? 1.0f : 0.0f);
        outils::regler (*p, "adaptatif", echelle == 1.0f ? 0.0f : 1.0f);
        outils::traiter (*p, outils::voixEtSouffle (2, 3 * 48000, 48000.0, echelle == 1.0f ? 1u : 2u), 512);
        editeur.actualiserAffichage();

        peindreDansLEditeur (editeur, partielle, echelle, e.zonesDonnees());
        juce::Image entiere (juce::Image::ARGB, w, h, true);
        peindreDansLEditeur (editeur, entiere, echelle, tout);

        int differents = 0;
        juce::Point<int> premier;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (partielle.getPixelAt (x, y) != entiere.getPixelAt (x, y) && differents++ == 0)
                    premier = { x, y };
        EXPECT_EQ (differents, 0) << "premier pixel différent : " << premier.toString();
        EXPECT_TRUE (e.sonVisible);
    }
}

namespace
{
// Stands in for the editor's image cache: every repaint of the editor or of one of its children
// reaches it as an area of the editor, which the window would paint next.
struct ZonesARepeindre : juce::CachedComponentImage
{
    juce::RectangleList<int> zones;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { zones.add ({ 0, 0, DebruiteurEditor::largeurFenetre, DebruiteurEditor::hauteurFenetre }); return true; }
    bool invalidate (const juce::Rectangle<int>& zone) override { zones.add (zone); return true; }
    void releaseResources() override {}
};

// The whole window at `echelle`, painted as its peer paints it: into a picture at the device's
// pixels, clipped to `parties` (the editor's coordinates) rounded out to whole pixels.
void peindreFenetre (DebruiteurEditor& editeur, juce::Image& image, float echelle, const juce::RectangleList<int>& parties)
{
    juce::RectangleList<int> pixels;
    for (const auto& r : parties)
        pixels.add ((r.toFloat() * echelle).getSmallestIntegerContainer());
    juce::LowLevelGraphicsSoftwareRenderer contexte (image, {}, pixels);
    contexte.addTransform (juce::AffineTransform::scale (echelle));
    juce::Graphics g (contexte);
    editeur.paintEntireComponent (g, true);
}
} // namespace

// While LEARN pulses with sound playing, every refresh repaints the display's data and the LEARN
// button, under which the editor paints its background from its composite. At any display scale,
// only the first paint at that scale may build the editor's composite and the display's picture
// of its card: no refresh rebuilds either. The scales: some at which the display's picture,
// stretched to whole pixels on each axis, is not quite at the window's scale (1.01, 1.1, 1.33,
// 1.67, 2.01, 2.99), and some at which it is (1.3, 1.5, 1.7). Each costs a build of both
// pictures (tens of milliseconds, most of it the shadows' blur), so there are few of them, with
// a long run of refreshes at 1.1 only.
TEST (PeintureDansLEditeur, unRafraichissementNeReconstruitPasLeFond)
{
    velmora::theme::choisirClair();
    auto p = outils::processeurPrepare (48000.0, 2, 512);
    const int parTic = 48000 * DebruiteurEditor::periodeRafraichissementMs / 1000;
    const auto son = outils::voixEtSouffle (2, parTic, 48000.0, 3u);
    outils::traiter (*p, outils::voixEtSouffle (2, 48000, 48000.0, 4u), 512);
    outils::regler (*p, "apprendre", 1.0f);

    DebruiteurEditor editeur (*p);
    editeur.stopTimer();
    editeur.setVisible (true);
    auto* aRepeindre = new ZonesARepeindre();
    editeur.setCachedComponentImage (aRepeindre);   // the editor owns it
    const auto& e = *editeur.ecran;
    const auto boutonApprendre = editeur.boutonApprendre->getBounds();
    ASSERT_TRUE (editeur.boutonApprendre->apprend);

    for (const int centiemes : { 101, 110, 130, 133, 150, 167, 170, 201, 299 })
    {
        const float echelle = (float) centiemes / 100.0f;
        SCOPED_TRACE (juce::String ("échelle ") + juce::String (echelle, 2));
        const int tics = centiemes == 110 ? 100 : 3;

        // A change of scale repaints the whole window, which builds both pictures at this scale;
        // the display and the LEARN button are all of it that matters here.
        const auto taille = (editeur.getLocalBounds().toFloat() * echelle).getSmallestIntegerContainer();
        juce::Image image (juce::Image::RGB, taille.getWidth(), taille.getHeight(), false);
        juce::RectangleList<int> premierePeinture (e.getBounds());
        premierePeinture.add (boutonApprendre);
        peindreFenetre (editeur, image, echelle, premierePeinture);
        aRepeindre->zones.clear();
        const int composites = editeur.reconstructionsFond(), cartes = e.reconstructionsFond();

        bool toutRepeint = true;
        for (int tic = 0; tic < tics; ++tic)
        {
            outils::traiter (*p, son, 512);
            editeur.actualiserAffichage();
            toutRepeint = toutRepeint && aRepeindre->zones.containsRectangle (boutonApprendre)
                          && aRepeindre->zones.intersects (e.getBounds());
            peindreFenetre (editeur, image, echelle, aRepeindre->zones);
            aRepeindre->zones.clear();
        }
        EXPECT_TRUE (toutRepeint) << "chaque rafraîchissement repeint LEARN et l'écran";
        EXPECT_EQ (editeur.reconstructionsFond() - composites, 0) << "fonds de l'éditeur reconstruits en " << tics << " rafraîchissements";
        EXPECT_EQ (e.reconstructionsFond() - cartes, 0) << "cartes de l'écran reconstruites en " << tics << " rafraîchissements";
    }
}
