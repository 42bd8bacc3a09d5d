#pragma once

#include "DebruiteurEditor.h"

#include <functional>
#include <memory>

// A rotary knob on one numeric parameter. The owned slider is the interaction surface (drags,
// double-click to default, wheel, host gestures through its attachment) and draws nothing;
// the knob paints everything itself over it. Message thread only.
class DebruiteurEditor::Bouton : public juce::Component,
                                 public juce::SettableTooltipClient
{
public:
    // The id must name a parameter of the tree; null texts give empty ones.
    Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& id, const char* titre,
            bool grand, int variante, std::function<juce::String (double)> texteValeur,
            const char* etiquetteMin, const char* etiquetteMax, const char* sousTitre);
    ~Bouton() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider curseur;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attache;
    juce::String titre;
    juce::String etiquetteMin;
    juce::String etiquetteMax;
    juce::String sousTitre;
    bool grand = false;
    bool grise = false;     // dimmed; written by the editor, which repaints on a change
    int variante = 0;       // 0: accent colours; 1: OUTPUT colours and a neutral value text
    std::function<juce::String (double)> texteValeur;

private:
    JUCE_DECLARE_NON_COPYABLE (Bouton)
};
