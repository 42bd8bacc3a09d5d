#pragma once

#include "DebruiteurEditor.h"

// An on/off switch on one bool parameter, with a LED and the words "En service" or "Éteint";
// a click toggles it. What it shows changes only through the attachment's callback.
// Message thread only.
class DebruiteurEditor::Interrupteur : public juce::Component,
                                       public juce::SettableTooltipClient
{
public:
    // Null texts give empty ones.
    Interrupteur (juce::RangedAudioParameter& parametre, const char* titre, const char* sousTitre);
    ~Interrupteur() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::ParameterAttachment attache;
    juce::String titre;
    juce::String sousTitre;
    bool allume = false;    // the parameter is on
    bool survole = false;   // the mouse is over the control

private:
    JUCE_DECLARE_NON_COPYABLE (Interrupteur)
};
