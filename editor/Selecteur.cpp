#include "Selecteur.h"

#include "Polices.h"
#include "TexteNombre.h"
#include "Theme.h"

#include <algorithm>

namespace
{
juce::Colour couleur (int index) { return velmora::theme::courant()[index]; }
}

DebruiteurEditor::Selecteur::Selecteur (juce::RangedAudioParameter& parametre, const char* titreSelecteur,
                                        juce::StringArray choixSelecteur, const char* sousTitreSelecteur)
    : attache (parametre,
               [this] (float valeur)
               {
                   choisi = juce::jlimit (0, std::max (choix.size() - 1, 0), juce::roundToInt (valeur));
                   repaint();
               },
               nullptr),
      titre (texteOuVide (titreSelecteur)),
      choix (std::move (choixSelecteur)),
      sousTitre (texteOuVide (sousTitreSelecteur))
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DebruiteurEditor::Selecteur::~Selecteur() = default;

int DebruiteurEditor::Selecteur::segmentEn (juce::Point<float> position) const
{
    // Half-open bounds; the last segment containing the point wins.
    const float b = static_cast<float> (getWidth() - 8);
    const int n = choix.size();
    if (n <= 0 || position.y < 22.0f || position.y >= 54.0f)
        return -1;
    const float largeurSegment = b / static_cast<float> (n);
    int trouve = -1;
    for (int i = 0; i < n; ++i)
    {
        const float x = 4.0f + static_cast<float> (i) * largeurSegment;
        if (position.x >= x && position.x < x + largeurSegment)
            trouve = i;
    }
    return trouve;
}

void DebruiteurEditor::Selecteur::mouseMove (const juce::MouseEvent& e)
{
    const int segment = segmentEn (e.position);
    if (segment != survole)
    {
        survole = segment;
        repaint();
    }
}

void DebruiteurEditor::Selecteur::mouseExit (const juce::MouseEvent&)
{
    survole = -1;
    repaint();
}

void DebruiteurEditor::Selecteur::mouseDown (const juce::MouseEvent& e)
{
    // The framework opens a gesture only when the value really changes, so a press on the
    // segment already selected tells the host nothing.
    const int segment = segmentEn (e.position);
    if (segment >= 0)
        attache.setValueAsCompleteGesture (static_cast<float> (segment));
}

void DebruiteurEditor::Selecteur::paint (juce::Graphics& g)
{
    const float largeur = static_cast<float> (getWidth());
    const float b = largeur - 8.0f;
    const int n = choix.size();

    g.setColour (couleur (5));
    g.setFont (policeTitre (11.5f));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, largeur, std::min (static_cast<float> (getHeight()), 16.0f)),
                juce::Justification::centred, true);

    g.setColour (couleur (1));
    g.fillRoundedRectangle (4.0f, 22.0f, b, 32.0f, 7.0f);

    if (n > 0)
    {
        const float largeurSegment = b / static_cast<float> (n);
        for (int i = 0; i < n; ++i)
        {
            const float x = 4.0f + static_cast<float> (i) * largeurSegment;
            const juce::Rectangle<float> fond (x + 2.0f, 24.0f, std::max (largeurSegment - 4.0f, 0.0f), 28.0f);
            juce::Colour couleurTexte = couleur (6);
            if (i == choisi)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFD6EAC6u), x, 22.0f,
                                                         juce::Colour (0xFF74A05Fu), x + largeurSegment, 54.0f, false));
                g.fillRoundedRectangle (fond, 5.5f);
                couleurTexte = juce::Colour (0xFF0D140Bu);
            }
            else if (i == survole)
            {
                g.setColour (couleur (4).withAlpha (static_cast<juce::uint8> (0xB2)));
                g.fillRoundedRectangle (fond, 5.5f);
                couleurTexte = couleur (5);
            }
            g.setColour (couleurTexte);
            g.setFont (policeTitre (11.0f));
            g.drawText (choix[i], juce::Rectangle<float> (x, 22.0f, largeurSegment, 32.0f), juce::Justification::centred, true);
        }
    }

    g.setColour (couleur (3));
    g.drawRoundedRectangle (4.5f, 22.5f, std::max (b - 1.0f, 0.0f), 31.0f, 7.0f, 1.0f);

    g.setColour (couleur (choisi > 0 ? 29 : 7));
    g.setFont (police (10.5f, false));
    g.drawText (sousTitre, juce::Rectangle<float> (-2.0f, 58.0f, b + 12.0f, 13.0f), juce::Justification::centred, true);
}
