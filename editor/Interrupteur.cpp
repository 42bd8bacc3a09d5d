#include "Interrupteur.h"

#include "Polices.h"
#include "TexteNombre.h"
#include "Theme.h"

#include <algorithm>

namespace
{
juce::Colour couleur (int index) { return velmora::theme::courant()[index]; }
}

DebruiteurEditor::Interrupteur::Interrupteur (juce::RangedAudioParameter& parametre, const char* titreInterrupteur,
                                              const char* sousTitreInterrupteur)
    : attache (parametre,
               [this] (float valeur)
               {
                   allume = valeur > 0.5f;
                   repaint();
               },
               nullptr),
      titre (texteOuVide (titreInterrupteur)),
      sousTitre (texteOuVide (sousTitreInterrupteur))
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DebruiteurEditor::Interrupteur::~Interrupteur() = default;

void DebruiteurEditor::Interrupteur::mouseEnter (const juce::MouseEvent&)
{
    survole = true;
    repaint();
}

void DebruiteurEditor::Interrupteur::mouseExit (const juce::MouseEvent&)
{
    survole = false;
    repaint();
}

void DebruiteurEditor::Interrupteur::mouseUp (const juce::MouseEvent& e)
{
    // On release, and only inside the box: dragging off after the press cancels the click.
    if (e.position.x >= 0.0f && e.position.x < static_cast<float> (getWidth()) && e.position.y >= 22.0f && e.position.y < 54.0f)
        attache.setValueAsCompleteGesture (allume ? 0.0f : 1.0f);
}

void DebruiteurEditor::Interrupteur::paint (juce::Graphics& g)
{
    const float largeur = static_cast<float> (getWidth());

    g.setColour (couleur (5));
    g.setFont (policeTitre (11.5f));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, largeur, std::min (static_cast<float> (getHeight()), 16.0f)),
                juce::Justification::centred, true);

    g.setColour (couleur (survole ? 4 : 1));
    g.fillRoundedRectangle (0.0f, 22.0f, largeur, 32.0f, 7.0f);

    g.setColour (allume ? couleur (26).withAlpha (static_cast<juce::uint8> (0xCC)) : couleur (3));
    g.drawRoundedRectangle (0.5f, 22.5f, std::max (largeur - 1.0f, 0.0f), 31.0f, 7.0f, 1.0f);

    if (allume)
    {
        g.setColour (couleur (33).withAlpha (static_cast<juce::uint8> (0x40)));
        g.fillEllipse (9.0f, 29.0f, 18.0f, 18.0f);
    }
    g.setColour (couleur (allume ? 33 : 35));
    g.fillEllipse (13.5f, 33.5f, 9.0f, 9.0f);

    g.setColour (couleur (allume ? 5 : 6));
    g.setFont (police (12.0f, true));
    g.drawText (allume ? juce::String ("En service") : texteOuVide ("Éteint"),
                juce::Rectangle<float> (31.0f, 22.0f, std::max (largeur - 31.0f, 0.0f), 32.0f), juce::Justification::centredLeft, true);

    g.setColour (couleur (allume ? 29 : 7));
    g.setFont (police (10.5f, false));
    g.drawText (sousTitre, juce::Rectangle<float> (-14.0f, 58.0f, largeur + 28.0f, 13.0f), juce::Justification::centred, true);
}
