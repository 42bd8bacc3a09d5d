// What the editor paints itself, from component snapshots of the window: the
// background picture with the cards' shadows, its fallback, the controls card, and the logo.

#include "Bouton.h"
#include "DebruiteurEditor.h"
#include "Logo.h"
#include "RessourcesMirelune.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace theme = velmora::theme;

juce::Image photo (DebruiteurEditor& editeur, float echelle)
{
    return editeur.createComponentSnapshot (editeur.getLocalBounds(), false, echelle);
}

juce::Image imageDuFond()
{
    return juce::ImageFileFormat::loadFrom (ressources::fond_jpg, (size_t) ressources::fond_jpgSize);
}

float luminosite (juce::Colour c) { return (float) c.getRed() + (float) c.getGreen() + (float) c.getBlue(); }

// Within `tolerance` on each of red, green and blue.
::testing::AssertionResult proche (juce::Colour vu, juce::Colour attendu, int tolerance = 3)
{
    const int ecarts[] = { vu.getRed() - attendu.getRed(), vu.getGreen() - attendu.getGreen(), vu.getBlue() - attendu.getBlue() };
    for (int e : ecarts)
        if (std::abs (e) > tolerance)
            return ::testing::AssertionFailure() << "vu " << vu.toDisplayString (false) << ", attendu "
                                                 << attendu.toDisplayString (false);
    return ::testing::AssertionSuccess();
}

TEST (Peinture, LImageDuFondEstUnJpegDeBaseDe1960Sur1248)
{
    ASSERT_EQ (ressources::fond_jpgSize, 185996);
    const auto* o = reinterpret_cast<const unsigned char*> (ressources::fond_jpg);

    // The frame header: baseline (SOF0), 8 bits, 1248 lines of 1960 samples, 3 components.
    bool trouve = false;
    for (int i = 2; i + 9 < ressources::fond_jpgSize && ! trouve; )
    {
        ASSERT_EQ (o[i], 0xFF);
        const int marque = o[i + 1];
        const int longueur = (o[i + 2] << 8) | o[i + 3];
        ASSERT_NE (marque, 0xC2) << "progressif";
        if (marque == 0xC0)
        {
            EXPECT_EQ (o[i + 4], 8);
            EXPECT_EQ ((o[i + 5] << 8) | o[i + 6], 1248);
            EXPECT_EQ ((o[i + 7] << 8) | o[i + 8], 1960);
            EXPECT_EQ (o[i + 9], 3);
            trouve = true;
        }
        i += 2 + longueur;
    }
    EXPECT_TRUE (trouve);

    const auto image = imageDuFond();
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 1960);
    ASSERT_EQ (image.getHeight(), 1248);

    double somme[3] = {};
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            somme[0] += c.getRed();
            somme[1] += c.getGreen();
            somme[2] += c.getBlue();
        }
    const double n = 1960.0 * 1248.0;
    EXPECT_NEAR (somme[0] / n, 46.0, 6.0);
    EXPECT_NEAR (somme[1] / n, 71.0, 6.0);
    EXPECT_NEAR (somme[2] / n, 53.0, 6.0);
}

TEST (Peinture, AEchelleDeuxLeFondEstLImagePixelPourPixel)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);
    const auto image = imageDuFond();
    const auto vue = photo (editeur, 2.0f);

    ASSERT_EQ (vue.getWidth(), 1960);
    ASSERT_EQ (vue.getHeight(), 1248);
    EXPECT_EQ (editeur.cacheFond->composite.getWidth(), 1960);
    EXPECT_EQ (editeur.cacheFond->composite.getHeight(), 1248);

    // The strip under the status line, beyond the reach of the shadows, shows only the picture.
    int differents = 0;
    for (int y = 1180; y < 1248; ++y)
        for (int x = 0; x < 1960; ++x)
            differents += vue.getPixelAt (x, y).getARGB() != image.getPixelAt (x, y).getARGB() ? 1 : 0;
    EXPECT_EQ (differents, 0);

    // Around the cards the shadows darken it: between the two cards, below the controls card,
    // under the AUTO button.
    for (auto p : { juce::Point<int> (500, 297), juce::Point<int> (300, 565), juce::Point<int> (866, 52) })
    {
        SCOPED_TRACE (p.toString());
        const auto q = p * 2;
        EXPECT_LT (luminosite (vue.getPixelAt (q.x, q.y)), luminosite (image.getPixelAt (q.x, q.y)) - 6.0f);
    }
}

TEST (Peinture, AEchelleUneLeCompositeFaitLaTailleDeLaFenetre)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);

    for (float echelle : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (echelle);
        photo (editeur, echelle);
        EXPECT_EQ (editeur.cacheFond->composite.getWidth(), juce::roundToInt (980 * echelle));
        EXPECT_EQ (editeur.cacheFond->composite.getHeight(), juce::roundToInt (624 * echelle));
    }

    // A new layout drops the composite; the next paint rebuilds it.
    editeur.resized();
    EXPECT_FALSE (editeur.cacheFond->composite.isValid());
    photo (editeur, 1.0f);
    EXPECT_TRUE (editeur.cacheFond->composite.isValid());
}

TEST (Peinture, UneImageIlliblePeintLeFondDeSecoursEtSesOmbres)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);
    static const unsigned char pasUneImage[] = "ceci n'est pas un JPEG";
    editeur.cacheFond->donneesJpeg = pasUneImage;
    editeur.cacheFond->tailleJpeg = sizeof (pasUneImage);
    editeur.cacheFond->image = {};
    editeur.resized();

    const auto vue = photo (editeur, 1.0f);
    const juce::Colour secours (0xFF1A1A22);
    EXPECT_EQ (vue.getPixelAt (5, 610), secours);
    EXPECT_EQ (vue.getPixelAt (900, 620), secours);
    EXPECT_FALSE (editeur.cacheFond->image.isValid());

    for (auto p : { juce::Point<int> (500, 297), juce::Point<int> (300, 565) })
    {
        SCOPED_TRACE (p.toString());
        const auto c = vue.getPixelAt (p.x, p.y);
        EXPECT_LT (luminosite (c), luminosite (secours) - 6.0f);
    }
}

TEST (Peinture, LaCarteDesReglagesSesBordsEtSesSeparations)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);
    const auto& p = theme::clair();
    const auto vue = photo (editeur, 1.0f);

    // The card's vertical gradient, at the pixel's centre.
    const auto carte = [&] (int y) { return p[15].interpolatedWith (p[16], ((float) y + 0.5f - 302.0f) / 252.0f); };
    const auto sur = [&] (int y, int indice, juce::uint8 alpha) { return carte (y).overlaidWith (p.avecAlpha (indice, alpha)); };

    const struct
    {
        const char* quoi;
        int x, y;
        juce::Colour attendu;
    } cas[] = {
        { "carte, en haut à gauche", 30, 330, carte (330) },
        { "carte, en bas à droite", 930, 540, carte (540) },
        { "carte, entre les rangées", 600, 470, carte (470) },
        { "bord gauche", 16, 420, p[2] },
        { "bord droit", 963, 420, p[2] },
        { "séparation verticale", 288, 400, sur (400, 17, 0x8C) },
        { "à droite de la séparation verticale", 289, 400, sur (400, 18, 0x0D) },
        { "séparation horizontale", 600, 458, sur (458, 17, 0x73) },
        { "sous la séparation horizontale", 600, 459, sur (459, 18, 0x0D) },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.quoi);
        EXPECT_TRUE (proche (vue.getPixelAt (c.x, c.y), c.attendu));
    }

    // The glow behind REDUCTION is the window's own painting, under the knob: seen with the
    // knob out of the way, at its centre.
    editeur.boutonReduction->setVisible (false);
    const auto sansBouton = photo (editeur, 1.0f);
    EXPECT_TRUE (proche (sansBouton.getPixelAt (153, 408), carte (408).overlaidWith (p.avecAlpha (26, 0x12))));

    // The dividers stop 20 pixels short of the card's edges.
    EXPECT_TRUE (proche (vue.getPixelAt (288, 318), carte (318)));
    EXPECT_TRUE (proche (vue.getPixelAt (945, 458), carte (458)));
}

TEST (Peinture, LeLogoATailleQuinze)
{
    juce::Image image (juce::Image::ARGB, 300, 60, true);
    juce::Graphics g (image);
    const auto r = logo::dessiner (g, { 10.0f, 30.0f }, 15.0f, juce::Colours::white, 1.0f,
                                   juce::Colours::red, juce::Colours::blue);

    EXPECT_FLOAT_EQ (r.getX(), 10.0f);
    EXPECT_FLOAT_EQ (r.getY(), 30.0f - 11.25f);
    EXPECT_NEAR (r.getWidth(), 9.05225f * 15.0f, 1e-3);
    EXPECT_FLOAT_EQ (r.getHeight(), 22.5f);
    EXPECT_NEAR (logo::largeur (15.0f), 9.05225f * 15.0f, 1e-3);

    // What is drawn lies in the rectangle and spans its width.
    int gauche = 300, droite = -1, haut = 60, bas = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                gauche = std::min (gauche, x);
                droite = std::max (droite, x);
                haut = std::min (haut, y);
                bas = std::max (bas, y);
            }
    EXPECT_GE (gauche, (int) std::floor (r.getX()));
    EXPECT_LE (droite, (int) std::ceil (r.getRight()));
    EXPECT_GE (haut, (int) std::floor (r.getY()));
    EXPECT_LE (bas, (int) std::ceil (r.getBottom()));
    EXPECT_NEAR (droite + 1 - gauche, r.getWidth(), 2.0);
}

TEST (Peinture, LeLogoATailleCentCinquante)
{
    juce::Image image (juce::Image::ARGB, 1500, 300, true);
    {
        juce::Graphics g (image);
        logo::dessiner (g, { 10.0f, 150.0f }, 150.0f, juce::Colours::white, 1.0f,
                        juce::Colour (0xFFFF0000), juce::Colour (0xFF0000FF));
    }
    const float e = 150.0f * 1.5f / 80.0f;   // pixels per icon unit
    const auto icone = [&] (float x, float y) { return image.getPixelAt (juce::roundToInt (10.0f + (x - 4.5f) * e),
                                                                          juce::roundToInt (150.0f + (y - 50.0f) * e)); };
    const float h = 150.0f / 750.0f;         // pixels per wordmark unit
    const float origineNom = 10.0f + 91.0f * e + 0.35f * 150.0f - 73.0f * h;
    const auto nom = [&] (float x, float y) { return image.getPixelAt (juce::roundToInt (origineNom + x * h),
                                                                        juce::roundToInt (225.0f + y * h)); };

    // The tallest bar, bar 3, opaque; the gradient runs from red at the lower left to blue at
    // the upper right.
    const auto barre3 = icone (39.5f, 50.0f);
    EXPECT_EQ (barre3.getAlpha(), 255);
    EXPECT_GT (barre3.getRed(), 0);
    EXPECT_GT (barre3.getBlue(), 0);
    EXPECT_GT (icone (4.5f + 3.5f, 84.0f).getRed(), icone (88.5f + 3.5f, 84.0f).getRed());

    // A pale bar at 0.38 of the opacity, nothing between the bars nor above a short bar's pale one.
    EXPECT_NEAR (icone (8.0f, 65.0f).getAlpha(), 0.38 * 255, 3);
    EXPECT_EQ (icone (13.25f, 30.0f).getAlpha(), 0);
    EXPECT_EQ (icone (8.0f, 40.0f).getAlpha(), 0);

    // The wordmark: the left stem of the M, white and opaque; nothing under the baseline.
    EXPECT_EQ (nom (160.0f, -400.0f), juce::Colours::white);
    EXPECT_EQ (nom (160.0f, 120.0f).getAlpha(), 0);
    EXPECT_EQ (nom (5400.0f, -400.0f).getAlpha(), 0);
}
}
