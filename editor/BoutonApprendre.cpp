/*
 * Ties the LEARN button to the "apprendre" parameter. Any value above 0.5 counts as on, and each
 * change updates apprend and repaints the button.
 */
#include "BoutonApprendre.h"

DebruiteurEditor::BoutonApprendre::BoutonApprendre (DebruiteurProcessor& p)
    : processeur (&p),
      attache (*p.arbreParametres.getParameter ("apprendre"),
               [this] (float valeur)
               {
                   apprend = valeur > 0.5f;
                   repaint();
               })
{
    // Runs the callback once now, so apprend starts from the parameter's current value instead of
    // its default false.
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DebruiteurEditor::BoutonApprendre::~BoutonApprendre() = default;

void DebruiteurEditor::BoutonApprendre::mouseEnter (const juce::MouseEvent&) {}
void DebruiteurEditor::BoutonApprendre::mouseExit (const juce::MouseEvent&) {}
void DebruiteurEditor::BoutonApprendre::mouseUp (const juce::MouseEvent&) {}
void DebruiteurEditor::BoutonApprendre::paint (juce::Graphics&) {}
