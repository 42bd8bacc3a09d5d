#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The logo of the header: a row of bars like level meters, then the wordmark "Mirelune".
// Vector art, drawn at any size from a point at the icon's left edge and vertical centre.
namespace logo
{
struct Chemins
{
    juce::Path barres;       // the icon's nine bars, icon units (80 high, centred on y = 50)
    juce::Path barresPales;  // the five pale bars above the short ones
    juce::Path nomProduit;   // the wordmark's outlines, baseline at y = 0, 750 units per size unit
};

// The three paths, built once on the first call (thread-safe), the same objects afterwards.
const Chemins& chemins();

// The icon mapped by `transformation`, filled with a gradient from couleurBas at the lower
// left to couleurHaut at the upper right; the pale bars at 0.38 of `opacite`.
void dessinerIcone (juce::Graphics& g, const juce::AffineTransform& transformation, float opacite,
                    juce::Colour couleurBas, juce::Colour couleurHaut);

// The logo at size `taille` (the icon is 1.5 x taille high) with `position` at the icon's left
// edge and vertical centre; returns the rectangle the logo occupies. Message thread.
juce::Rectangle<float> dessiner (juce::Graphics& g, juce::Point<float> position, float taille,
                                 juce::Colour couleurNom, float opacite,
                                 juce::Colour couleurBas, juce::Colour couleurHaut);

// The width of that rectangle: 9.05225 x taille.
float largeur (float taille);
}
