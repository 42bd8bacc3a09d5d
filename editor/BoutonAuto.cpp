#include "BoutonAuto.h"

#include "DebruiteurProcessor.h"
#include "Polices.h"
#include "Pulsation.h"
#include "TexteNombre.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
using velmora::autoreglage::Auto;

juce::Colour couleur (int index) { return velmora::theme::courant()[index]; }
const juce::Colour sombre (0xFF0D140Bu);

bool enCours (int etat) { return etat == (int) Auto::Etat::ecoute || etat == (int) Auto::Etat::calcul; }

// The label of the controller's state; while listening, the seconds still wanted, rounded up.
juce::String libellePour (int etat, float progression)
{
    switch (etat)
    {
        case (int) Auto::Etat::ecoute:
        {
            const int n = static_cast<int> (std::ceil ((1.0 - static_cast<double> (progression)) * 6.0));
            if (n <= 0)
                return texteOuVide ("CALCUL…");
            if (progression <= 0.0f)
                return texteOuVide ("LANCE LA LECTURE…");
            return texteOuVide ("ÉCOUTE… ") + juce::String (n) + " s";
        }
        case (int) Auto::Etat::calcul:   return texteOuVide ("CALCUL…");
        case (int) Auto::Etat::applique: return "ANNULER L'AUTO";
        default:                         return "AUTO";
    }
}
}

DebruiteurEditor::BoutonAuto::BoutonAuto (DebruiteurProcessor& p) : processeur (&p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    actualiser();
}

DebruiteurEditor::BoutonAuto::~BoutonAuto() = default;

bool DebruiteurEditor::BoutonAuto::actualiser()
{
    const auto& reglage = processeur->reglageAuto;
    const int e = reglage.etat.load();
    const float p = reglage.progressionCapture();
    const auto texte = libellePour (e, p);

    const bool change = texte != libelle || e != etat || std::abs (p - progression) > 0.004f || enCours (e);
    libelle = texte;
    etat = e;
    progression = p;
    if (change)
        repaint();
    return change;
}

void DebruiteurEditor::BoutonAuto::mouseEnter (const juce::MouseEvent&)
{
    survole = true;
    repaint();
}

void DebruiteurEditor::BoutonAuto::mouseExit (const juce::MouseEvent&)
{
    survole = false;
    repaint();
}

void DebruiteurEditor::BoutonAuto::mouseUp (const juce::MouseEvent& e)
{
    // The controller decides what a click means in each state; a release off the button
    // (after dragging away) is no click.
    if (e.x < 0 || e.x >= getWidth() || e.y < 0 || e.y >= getHeight())
        return;
    processeur->reglageAuto.basculer (&processeur->arbreParametres);
    actualiser();
    if (surClic)
        surClic();
}

void DebruiteurEditor::BoutonAuto::paint (juce::Graphics& g)
{
    const float w = static_cast<float> (std::max (getWidth() - 1, 0));
    const float h = static_cast<float> (std::max (getHeight() - 1, 0));
    const float yc = h / 2.0f + 0.5f;
    const bool anime = enCours (etat);
    const float pulsation = anime ? static_cast<float> (pulsationMaintenant()) : 0.0f;
    const juce::Rectangle<float> fond (0.5f, 0.5f, w, h);

    if (etat == (int) Auto::Etat::applique)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFD6EAC6u), 0.5f, 0.5f, juce::Colour (0xFF74A05Fu), w + 0.5f, h + 0.5f, false));
        g.fillRoundedRectangle (fond, 7.0f);
        if (survole)
        {
            g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x26)));
            g.fillRoundedRectangle (fond, 7.0f);
        }
    }
    else
    {
        g.setColour (couleur (survole ? 4 : 1));
        g.fillRoundedRectangle (fond, 7.0f);
        if (etat == (int) Auto::Etat::erreur)
            g.setColour (couleur (14).withAlpha (static_cast<juce::uint8> (0xCC)));
        else
            g.setColour (couleur (26).withAlpha (anime ? 0.55f + 0.4f * pulsation : 0.7f));
        g.drawRoundedRectangle (fond, 7.0f, 1.0f);
    }

    if (anime)
    {
        g.setColour (couleur (33).withAlpha (0.15f + 0.25f * pulsation));
        g.fillEllipse (9.5f, yc - 9.0f, 18.0f, 18.0f);
    }

    if (etat == (int) Auto::Etat::applique)
        g.setColour (sombre);
    else if (anime)
        g.setColour (couleur (33).interpolatedWith (couleur (34), pulsation));
    else
        g.setColour (couleur (35));
    g.fillEllipse (14.0f, yc - 4.5f, 9.0f, 9.0f);

    g.setColour (etat == (int) Auto::Etat::applique ? sombre : couleur (5));
    g.setFont (policeTitre (11.5f));
    g.drawFittedText (libelle, juce::Rectangle<int> (34, 0, juce::roundToInt (std::max (std::max (w - 34.0f, 0.0f) - 8.0f, 0.0f)), juce::roundToInt (h)),
                      juce::Justification::centred, 1, 0.8f);

    if (etat == (int) Auto::Etat::ecoute)
    {
        g.setColour (couleur (3));
        g.fillRoundedRectangle (34.5f, h - 5.5f, w - 44.0f, 2.5f, 1.2f);
        g.setColour (couleur (26));
        g.fillRoundedRectangle (34.5f, h - 5.5f, std::max ((w - 44.0f) * juce::jlimit (0.0f, 1.0f, progression), 0.0f), 2.5f, 1.2f);
    }
}
