#include "Bouton.h"

#include "PointSurCercle.h"
#include "Polices.h"
#include "TexteNombre.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float angleMin = -2.356194f;   // -0.75 pi, from 12 o'clock, clockwise
constexpr float etendue = 4.712389f;     // 1.5 pi

// Everything that differs between the large and the small knob, in the knob's own pixels.
struct Geometrie
{
    float cy, R, r;
    int D;
    float bandeTitre, hauteurTitre, epaisseurArc;
    int N;
    float ticInterieur, ticMajeur, ticMineur;   // added to R
    float hauteurEtiquette, F;                  // F added to R
    int G;
    float epaisseurPointe, epaisseurOmbre;
    float hauteurValeur, H, decalageValeur;
    int glisser;
    bool lueur;
};

constexpr Geometrie grande { 104.0f, 58.0f, 44.0f, 126, 20.0f, 15.0f, 7.0f, 20, 9.0f, 16.0f, 13.0f,
                             11.0f, 20.0f, 72, 3.2f, 3.6f, 21.0f, 24.0f, 28.0f, 320, true };
constexpr Geometrie petite { 58.0f, 28.0f, 20.0f, 66, 16.0f, 11.5f, 4.5f, 10, 6.0f, 11.0f, 9.0f,
                             9.5f, 13.0f, 40, 2.4f, 2.6f, 12.5f, 15.0f, 18.0f, 240, false };

juce::Colour couleur (int index) { return velmora::theme::courant()[index]; }

juce::Colour multiplierAlpha (juce::Colour c, float m)
{
    return c.withAlpha (static_cast<juce::uint8> (std::min (255, juce::roundToInt (c.getAlpha() * m))));
}

juce::Path arc (float cx, float cy, float rayon, float de, float a)
{
    juce::Path p;
    p.addCentredArc (cx, cy, rayon, rayon, 0.0f, de, a, true);
    return p;
}
} // namespace

void SansDessin::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}

DebruiteurEditor::Bouton::Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& id, const char* titreBouton,
                                  bool grandBouton, int varianteBouton, std::function<juce::String (double)> texte,
                                  const char* min, const char* max, const char* sousTitreBouton)
    : titre (texteOuVide (titreBouton)), etiquetteMin (texteOuVide (min)), etiquetteMax (texteOuVide (max)),
      sousTitre (texteOuVide (sousTitreBouton)), grand (grandBouton), variante (varianteBouton),
      texteValeur (std::move (texte))
{
    const auto& geo = grand ? grande : petite;
    curseur.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    curseur.setRotaryParameters (3.9269915f, 8.6393795f, true);
    curseur.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    if (auto* parametre = arbre.getParameter (id))
        curseur.setDoubleClickReturnValue (true, parametre->convertFrom0to1 (parametre->getDefaultValue()),
                                           juce::ModifierKeys::altModifier);

    curseur.setLookAndFeel (&sansDessin.get());
    curseur.setMouseDragSensitivity (geo.glisser);
    curseur.onValueChange = [this] { repaint(); };
    addAndMakeVisible (curseur);
    attache = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (arbre, id, curseur);
    setInterceptsMouseClicks (false, true);
}

DebruiteurEditor::Bouton::~Bouton()
{
    curseur.setLookAndFeel (nullptr);
}

void DebruiteurEditor::Bouton::setTooltip (const juce::String& texte)
{
    juce::SettableTooltipClient::setTooltip (texte);
    curseur.setTooltip (texte);
}

float DebruiteurEditor::Bouton::angle (double valeur)
{
    return static_cast<float> (curseur.valueToProportionOfLength (valeur)) * etendue + angleMin;
}

void DebruiteurEditor::Bouton::resized()
{
    const auto& geo = grand ? grande : petite;
    const float cx = getWidth() * 0.5f;
    curseur.setBounds (juce::roundToInt (cx - geo.D * 0.5f), juce::roundToInt (geo.cy - geo.D * 0.5f), geo.D, geo.D);
}

void DebruiteurEditor::Bouton::paint (juce::Graphics& g)
{
    const auto& geo = grand ? grande : petite;
    const float largeur = static_cast<float> (getWidth());
    const float cx = largeur * 0.5f;
    const float cy = geo.cy;
    const float R = geo.R;
    const float r = geo.r;
    const juce::Point<float> centre (cx, cy);

    const double v = curseur.getValue();
    const float a = angle (v);
    const auto plage = curseur.getRange();
    const bool bipolaire = plage.getStart() < 0.0 && plage.getEnd() > 0.0;
    const float s = bipolaire ? angle (0.0) : angleMin;
    const bool auDepart = std::abs (a - s) < 0.01f;

    const float m = grise ? 0.35f : 1.0f;
    const auto couleurArc = multiplierAlpha (couleur (variante != 0 ? 28 : 26), m);
    const auto couleurPointe = multiplierAlpha (juce::Colour (variante != 0 ? 0xFFD6EAC6u : 0xFFA6CC8Fu), m);
    const juce::PathStrokeType traitArc (geo.epaisseurArc, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Caption.
    g.setColour (couleur (grise ? 7 : 5));
    g.setFont (policeTitre (geo.hauteurTitre));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, largeur, std::min (static_cast<float> (getHeight()), geo.bandeTitre)),
                juce::Justification::centred, true);

    // Track, then the value arc with its glow.
    g.setColour (couleur (24));
    g.strokePath (arc (cx, cy, R, angleMin, -angleMin), traitArc);

    if (! auDepart)
    {
        const auto chemin = arc (cx, cy, R, std::min (a, s), std::max (a, s));
        if (geo.lueur)
        {
            g.setColour (couleurArc.withAlpha (static_cast<juce::uint8> (0x1A)));
            g.strokePath (chemin, { 22.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
            g.setColour (couleurArc.withAlpha (static_cast<juce::uint8> (0x2E)));
            g.strokePath (chemin, { 13.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
        }
        g.setColour (couleurArc);
        g.strokePath (chemin, traitArc);
    }

    // Ticks: the ends are major, and the middle on a knob that straddles zero.
    for (int i = 0; i <= geo.N; ++i)
    {
        const bool majeur = i == 0 || i == geo.N || (bipolaire && i * 2 == geo.N);
        const float t = static_cast<float> (i) * etendue / static_cast<float> (geo.N) + angleMin;
        g.setColour (couleur (majeur ? 6 : 11));
        g.drawLine ({ pointSurCercle (centre, t, R + geo.ticInterieur),
                      pointSurCercle (centre, t, R + (majeur ? geo.ticMajeur : geo.ticMineur)) },
                    majeur ? 1.6f : 1.0f);
    }

    // End labels, in 60 x 14 boxes that may reach past the knob's edges.
    g.setColour (couleur (7));
    g.setFont (police (geo.hauteurEtiquette, true));
    const float F = R + geo.F;
    const float yEtiquettes = cy - F * std::cos (angleMin) + 8.0f;
    g.drawText (etiquetteMin, juce::Rectangle<float> (60.0f, 14.0f).withCentre ({ cx + F * std::sin (angleMin) - 14.0f, yEtiquettes }),
                juce::Justification::centred, false);
    g.drawText (etiquetteMax, juce::Rectangle<float> (60.0f, 14.0f).withCentre ({ cx + F * std::sin (-angleMin) + 14.0f, yEtiquettes }),
                juce::Justification::centred, false);

    // Shadow, body and grip lines.
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x73)));
    g.fillEllipse (juce::Rectangle<float> (2.15f * r, 2.15f * r).withCentre ({ cx, cy + 0.14f * r }));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF343A33u), cx - r, cy - r, juce::Colour (0xFF050605u), cx + r, cy + r, false));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    for (int j = 0; j < geo.G; ++j)
    {
        const float t = static_cast<float> (j) * juce::MathConstants<float>::twoPi / static_cast<float> (geo.G);
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (j % 2 == 0 ? 28 : 8)));
        g.drawLine ({ pointSurCercle (centre, t, 0.84f * r), pointSurCercle (centre, t, 0.985f * r) }, 1.0f);
    }

    // Cap: outline, then the fill over its inner half, then the highlight.
    const float q = 0.78f * r;
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0xB2)));
    g.drawEllipse (cx - q, cy - q, 2.0f * q, 2.0f * q, 1.2f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3D443Bu), cx - 0.35f * q, cy - 0.45f * q,
                                             juce::Colour (0xFF0B0E0Bu), cx + 0.6f * q, cy + 0.7f * q, true));
    g.fillEllipse (cx - q, cy - q, 2.0f * q, 2.0f * q);
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x14)));
    g.fillEllipse (juce::Rectangle<float> (0.9f * q, 0.5f * q).withCentre ({ cx - 0.3f * q, cy - 0.45f * q }));

    // Pointer.
    const juce::Line<float> pointe (pointSurCercle (centre, a, 0.24f * r), pointSurCercle (centre, a, 0.92f * r));
    if (geo.lueur && ! auDepart)
    {
        g.setColour (couleurPointe.withAlpha (static_cast<juce::uint8> (0x59)));
        g.drawLine (pointe, 7.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x80)));
    g.drawLine ({ pointe.getStart() + juce::Point<float> (0.8f, 0.8f), pointe.getEnd() + juce::Point<float> (0.8f, 0.8f) },
                geo.epaisseurOmbre);
    g.setColour (auDepart ? juce::Colour (0xFFF2F5F0u) : couleurPointe.interpolatedWith (juce::Colours::white, 0.45f));
    g.drawLine (pointe, geo.epaisseurPointe);

    // Value text, then the subtitle.
    const float yv = cy + R + geo.decalageValeur;
    g.setColour (variante == 1 ? couleur (grise ? 7 : 5) : couleurArc);
    g.setFont (policeChiffres (geo.hauteurValeur, true));
    g.drawText (texteValeur ? texteValeur (v) : juce::String(),
                juce::Rectangle<float> (cx - largeur * 0.5f, yv - geo.H * 0.5f, largeur, geo.H), juce::Justification::centred, true);

    if (sousTitre.isNotEmpty())
    {
        g.setColour (couleur (7));
        g.setFont (police (11.5f, false));
        g.drawText (sousTitre, juce::Rectangle<float> (cx - largeur * 0.5f, yv + 14.0f, largeur, 14.0f), juce::Justification::centred, true);
    }
}
