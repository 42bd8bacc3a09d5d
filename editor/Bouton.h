#pragma once

#include "DebruiteurEditor.h"

#include <functional>
#include <memory>

// The look of every knob's slider: the framework's version 4 look, but a rotary slider draws
// nothing, as the knob paints itself. One instance shared by the knobs that exist
// (juce::SharedResourcePointer), so that it is made after the framework's statics and gone
// before the module unloads. Message thread.
class SansDessin : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override;
};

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

    // The knob lets the mouse through to its slider, so the tip goes to the slider as well:
    // the tooltip window asks the component under the mouse.
    void setTooltip (const juce::String& texte) override;

    juce::SharedResourcePointer<SansDessin> sansDessin;  // before the slider, which refers to it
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
    // Radians from 12 o'clock, clockwise, of a value in the slider's units (it follows the skew).
    float angle (double valeur);   // not const: the framework's slider reads through a non-const call

    JUCE_DECLARE_NON_COPYABLE (Bouton)
};
