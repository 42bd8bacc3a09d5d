/*
 * Makes the AUTO button. It keeps the processor without owning it, shows a pointing hand and calls
 * actualiser once from the constructor, before the editor's first timer tick.
 */
#include "BoutonAuto.h"

DebruiteurEditor::BoutonAuto::BoutonAuto (DebruiteurProcessor& p)
    : processeur (&p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    actualiser();
}

DebruiteurEditor::BoutonAuto::~BoutonAuto() = default;

bool DebruiteurEditor::BoutonAuto::actualiser()
{
    return false;
}

void DebruiteurEditor::BoutonAuto::mouseEnter (const juce::MouseEvent&) {}
void DebruiteurEditor::BoutonAuto::mouseExit (const juce::MouseEvent&) {}
void DebruiteurEditor::BoutonAuto::mouseUp (const juce::MouseEvent&) {}
void DebruiteurEditor::BoutonAuto::paint (juce::Graphics&) {}
