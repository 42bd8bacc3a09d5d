#pragma once

#include "DebruiteurEditor.h"

// The LEARN button: toggles "apprendre" and shows whether the engine is learning, the seconds
// captured so far, or the seconds the stored print holds. The parameter, not the button, is
// the truth: a click only sets it, and the attachment's callback updates `apprend`.
// Message thread only.
class DebruiteurEditor::BoutonApprendre : public juce::Component,
                                          public juce::SettableTooltipClient
{
public:
    explicit BoutonApprendre (DebruiteurProcessor&);
    ~BoutonApprendre() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    DebruiteurProcessor* processeur;    // not owned; outlives the button
    juce::ParameterAttachment attache;
    bool apprend = false;               // the parameter is on
    bool survole = false;
    float secondes = -1.0f;             // seconds learned or being learned, -1 for no print;
                                        // written by the editor's refresh

private:
    JUCE_DECLARE_NON_COPYABLE (BoutonApprendre)
};
