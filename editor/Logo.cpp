/*
 * Builds the logo's vector paths once from SVG path strings and draws them scaled. construire
 * assembles the bars with barre and parses the wordmark from embedded text, and chemins caches the
 * result. dessiner places the icon with one transform and the wordmark with another, then returns
 * bounds covering both. largeur gives that same width without drawing.
 */
#include "Logo.h"

#include "RessourcesMirelune.h"

#include <algorithm>

namespace logo
{
namespace
{
// A bar 7 units wide with a semicircular cap at each end, as SVG path data: left edge x, the
// centres of its top and bottom caps.
juce::String barre (float x, float haut, float bas)
{
    // Each coordinate is written with one decimal, enough for the half-unit values used here.
    const auto n = [] (float v) { return juce::String (v, 1); };
    // Goes from the top cap's left end over an arc to its right end, down the right edge, then
    // under an arc back to the left. The trailing space lets several bars be joined into one path
    // string.
    return "M" + n (x) + " " + n (haut) + " A3.5 3.5 0 0 1 " + n (x + 7.0f) + " " + n (haut)
         + " L" + n (x + 7.0f) + " " + n (bas) + " A3.5 3.5 0 0 1 " + n (x) + " " + n (bas) + " Z ";
}

// The wordmark's outlines, generated once from DejaVu Sans Bold (resources/generateurs).
juce::String donneesNom()
{
    return juce::String::fromUTF8 (ressources::logonom_txt, ressources::logonom_txtSize);
}

Chemins construire()
{
    // Bars start every 10.5 units from x = 4.5, so the last spans 88.5 to 95.5. Even-indexed bars
    // are short, with their top cap at 81.5 just above the shared bottom at 86.5.
    const float hautsBarres[] = { 81.5f, 27.5f, 81.5f, 13.5f, 81.5f, 31.5f, 81.5f, 43.5f, 81.5f };
    juce::String svgBarres;
    for (int i = 0; i < 9; ++i)
        svgBarres += barre (4.5f + 10.5f * (float) i, hautsBarres[i], 86.5f);

    // A step of 21 puts the pale bars above the five short, even-indexed bars.
    const float hautsPales[] = { 59.5f, 55.5f, 57.5f, 59.5f, 61.5f };
    juce::String svgPales;
    for (int i = 0; i < 5; ++i)
        svgPales += barre (4.5f + 21.0f * (float) i, hautsPales[i], 71.5f);

    Chemins c;
    c.barres = juce::Drawable::parseSVGPath (svgBarres);
    c.barresPales = juce::Drawable::parseSVGPath (svgPales);
    c.nomProduit = juce::Drawable::parseSVGPath (donneesNom());
    return c;
}
}

const Chemins& chemins()
{
    // A function-local static is initialised once, even when threads race on the first call.
    static const Chemins c = construire();
    return c;
}

void dessinerIcone (juce::Graphics& g, const juce::AffineTransform& transformation, float opacite,
                    juce::Colour couleurBas, juce::Colour couleurHaut)
{
    // These are copies, so the transforms leave the cached paths untouched.
    auto barres = chemins().barres;
    auto pales = chemins().barresPales;
    barres.applyTransform (transformation);
    pales.applyTransform (transformation);

    const auto b = barres.getBounds().getUnion (pales.getBounds());
    const juce::ColourGradient degrade (couleurBas, b.getX(), b.getBottom(), couleurHaut, b.getRight(), b.getY(), false);

    juce::Graphics::ScopedSaveState etat (g);
    g.setGradientFill (degrade);
    g.setOpacity (opacite);
    g.fillPath (barres);
    g.setOpacity (0.38f * opacite);
    g.fillPath (pales);
}

juce::Rectangle<float> dessiner (juce::Graphics& g, juce::Point<float> position, float taille,
                                 juce::Colour couleurNom, float opacite,
                                 juce::Colour couleurBas, juce::Colour couleurHaut)
{
    // e maps icon units to pixels: 80 units become 1.5 x taille, so taille 40 gives e = 0.75.
    const float e = taille * 1.5f / 80.0f;
    // Moves icon x = 4.5 (the first bar's left edge) to position.x, and icon y = 50 to position.y.
    const auto icone = juce::AffineTransform::scale (e).translated (position.x - 4.5f * e, position.y - 50.0f * e);
    dessinerIcone (g, icone, opacite, couleurBas, couleurHaut);

    const float h = taille / 750.0f;
    auto nom = chemins().nomProduit;
    // The wordmark's baseline sits 0.5 x taille below the centre. It starts 0.35 x taille after
    // the icon's 91 units, less 73 outline units.
    nom.applyTransform (juce::AffineTransform::scale (h).translated (position.x + 91.0f * e + 0.35f * taille - 73.0f * h,
                                                                     position.y + 0.5f * taille));
    {
        juce::Graphics::ScopedSaveState etat (g);
        g.setColour (couleurNom.withMultipliedAlpha (opacite));
        g.fillPath (nom);
    }

    // The top is the higher of two: the wordmark's top, 816 units above its baseline, and the
    // icon's top, 0.75 x taille above the centre.
    const float y = std::min (position.y + 0.5f * taille - 816.0f * h, position.y - 0.75f * taille);
    const float bas = std::max (position.y + 0.5f * taille + 16.0f * h, position.y + 0.75f * taille);
    return { position.x, y, 91.0f * e + 0.35f * taille + 5247.0f * h, bas - y };
}

float largeur (float taille)
{
    // Same width as dessiner, per unit of taille: 1.70625 + 0.35 + 6.996 = 9.05225.
    return (91.0f * 1.5f / 80.0f + 0.35f + 5247.0f / 750.0f) * taille;
}
}
