#pragma once

#include "DebruiteurEditor.h"

// A segmented choice on one choice parameter: one segment per choice, the selected one lit; a
// press on a segment selects it. What it shows changes only through the attachment's callback.
// Message thread only.
class DebruiteurEditor::Selecteur : public juce::Component,
                                    public juce::SettableTooltipClient
{
public:
    // Null texts give empty ones; segment i stands for the plain value i.
    Selecteur (juce::RangedAudioParameter& parametre, const char* titre, juce::StringArray choix, const char* sousTitre);
    ~Selecteur() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::ParameterAttachment attache;
    juce::String titre;
    juce::StringArray choix;
    juce::String sousTitre;
    int choisi = 0;     // the selected index
    int survole = -1;   // the segment under the mouse, -1 for none

private:
    JUCE_DECLARE_NON_COPYABLE (Selecteur)
};
