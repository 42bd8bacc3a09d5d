#include "BoutonApprendre.h"

#include "DebruiteurProcessor.h"
#include "Pulsation.h"
#include "Polices.h"
#include "TexteNombre.h"
#include "Theme.h"

#include <algorithm>

namespace
{
juce::Colour couleur (int index) { return velmora::theme::courant()[index]; }
const juce::Colour vertClair (0xFFD6EAC6u);
}

DebruiteurEditor::BoutonApprendre::BoutonApprendre (DebruiteurProcessor& p)
    : processeur (&p),
      attache (*p.arbreParametres.getParameter ("apprendre"),
               [this] (float valeur)
               {
                   apprend = valeur > 0.5f;
                   repaint();
               },
               nullptr)
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DebruiteurEditor::BoutonApprendre::~BoutonApprendre() = default;

void DebruiteurEditor::BoutonApprendre::mouseEnter (const juce::MouseEvent&)
{
    survole = true;
    repaint();
}

void DebruiteurEditor::BoutonApprendre::mouseExit (const juce::MouseEvent&)
{
    survole = false;
    repaint();
}

void DebruiteurEditor::BoutonApprendre::mouseUp (const juce::MouseEvent& e)
{
    if (e.position.x >= 0.0f && e.position.x < static_cast<float> (getWidth()) && e.position.y >= 22.0f && e.position.y < 54.0f)
        attache.setValueAsCompleteGesture (apprend ? 0.0f : 1.0f);
}

void DebruiteurEditor::BoutonApprendre::paint (juce::Graphics& g)
{
    const float largeur = static_cast<float> (getWidth());
    const float pulsation = apprend ? static_cast<float> (pulsationMaintenant()) : 0.0f;

    g.setColour (couleur (5));
    g.setFont (policeTitre (11.5f));
    g.drawText ("LEARN", juce::Rectangle<float> (0.0f, 0.0f, largeur, std::min (static_cast<float> (getHeight()), 16.0f)),
                juce::Justification::centred, true);

    if (apprend)
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF587F45u), 0.0f, 22.0f, juce::Colour (0xFF1C2A17u), largeur, 54.0f, false));
    else
        g.setColour (couleur (survole ? 4 : 1));
    g.fillRoundedRectangle (0.0f, 22.0f, largeur, 32.0f, 7.0f);

    const juce::Rectangle<float> bord (0.5f, 22.5f, std::max (largeur - 1.0f, 0.0f), 31.0f);
    if (apprend)
    {
        g.setColour (vertClair.withAlpha (0.5f + 0.4f * pulsation));
        g.drawRoundedRectangle (bord, 7.0f, 1.2f);
        g.setColour (vertClair.withAlpha (0.2f + 0.3f * pulsation));
        g.fillEllipse (9.0f, 29.0f, 18.0f, 18.0f);
        g.setColour (vertClair);
    }
    else
    {
        g.setColour (couleur (3));
        g.drawRoundedRectangle (bord, 7.0f, 1.0f);
        g.setColour (secondes > 0.0f ? couleur (33).withAlpha (static_cast<juce::uint8> (0xB2)) : couleur (35));
    }
    g.fillEllipse (13.5f, 33.5f, 9.0f, 9.0f);

    g.setColour (couleur (apprend ? 32 : 5));
    g.setFont (police (12.0f, true));
    g.drawText (texteEtiquette(), juce::Rectangle<float> (31.0f, 22.0f, std::max (largeur - 31.0f, 0.0f), 32.0f),
                juce::Justification::centredLeft, true);

    g.setColour (couleur (apprend ? 29 : (secondes > 0.0f ? 30 : 7)));
    g.setFont (police (10.5f, false));
    g.drawText (texteSousTitre(), juce::Rectangle<float> (-14.0f, 58.0f, largeur + 28.0f, 13.0f), juce::Justification::centred, true);
}

juce::String DebruiteurEditor::BoutonApprendre::texteEtiquette() const
{
    if (apprend)
        return texteOuVide ("Apprend… ") + texteNombre (std::max (secondes, 0.0f), 1) + " s";
    return "Apprendre";
}

juce::String DebruiteurEditor::BoutonApprendre::texteSousTitre() const
{
    if (apprend)
        return "reclique pour garder ce bruit";
    if (secondes > 0.0f)
        return "bruit appris : " + texteNombre (secondes, 1) + " s";
    return "sur un passage sans voix";
}
