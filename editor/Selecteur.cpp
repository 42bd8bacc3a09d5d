/*
 * Builds the segmented selector: the attachment's callback turns the parameter's value into a
 * segment index and repaints. The constructor asks for a first update so that choisi matches the
 * parameter from the start.
 */
#include "Selecteur.h"

#include "TexteNombre.h"

DebruiteurEditor::Selecteur::Selecteur (juce::RangedAudioParameter& parametre, const char* titreSelecteur,
                                        juce::StringArray lesChoix, const char* sousTitreSelecteur)
    : attache (parametre,
               [this] (float valeur)
               {
                   // Rounds to the nearest index, then clamps it into the choices. With three
                   // choices, 2.6 rounds to 3 and is clamped to 2. With no choices, the index
                   // stays 0.
                   choisi = juce::jlimit (0, juce::jmax (0, choix.size() - 1), juce::roundToInt (valeur));
                   repaint();
               }),
      titre (texteOuVide (titreSelecteur)),
      choix (std::move (lesChoix)),
      sousTitre (texteOuVide (sousTitreSelecteur))
{
    // This is sent in the body, after choix is set, because the callback reads its size.
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DebruiteurEditor::Selecteur::~Selecteur() = default;

void DebruiteurEditor::Selecteur::mouseMove (const juce::MouseEvent&) {}
void DebruiteurEditor::Selecteur::mouseExit (const juce::MouseEvent&) {}
void DebruiteurEditor::Selecteur::mouseDown (const juce::MouseEvent&) {}
void DebruiteurEditor::Selecteur::paint (juce::Graphics&) {}
