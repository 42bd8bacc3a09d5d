/*
 * Builds the switch on its parameter: the attachment's callback turns each value into allume and
 * repaints. The constructor asks for a first update so that allume matches the parameter from the
 * start.
 */
#include "Interrupteur.h"

#include "TexteNombre.h"

DebruiteurEditor::Interrupteur::Interrupteur (juce::RangedAudioParameter& parametre, const char* titreInterrupteur,
                                              const char* sousTitreInterrupteur)
    : attache (parametre,
               [this] (float valeur)
               {
                   // Any value above 0.5 counts as on, so 1.0 gives on and 0.0 gives off.
                   allume = valeur > 0.5f;
                   repaint();
               }),
      titre (texteOuVide (titreInterrupteur)),
      sousTitre (texteOuVide (sousTitreInterrupteur))
{
    // Without this first callback, allume would stay false until the parameter next changed,
    // whatever its stored value.
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DebruiteurEditor::Interrupteur::~Interrupteur() = default;

void DebruiteurEditor::Interrupteur::mouseEnter (const juce::MouseEvent&) {}
void DebruiteurEditor::Interrupteur::mouseExit (const juce::MouseEvent&) {}
void DebruiteurEditor::Interrupteur::mouseUp (const juce::MouseEvent&) {}
void DebruiteurEditor::Interrupteur::paint (juce::Graphics&) {}
