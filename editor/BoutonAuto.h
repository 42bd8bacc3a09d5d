#pragma once

#include "DebruiteurEditor.h"

#include <functional>

// The AUTO button of the header: a click starts listening, stops it or undoes an applied
// proposal of the processor's AUTO controller; the label follows the controller's state.
// Message thread only; the controller's state is read without its lock.
class DebruiteurEditor::BoutonAuto : public juce::Component,
                                     public juce::SettableTooltipClient
{
public:
    explicit BoutonAuto (DebruiteurProcessor&);
    ~BoutonAuto() override;

    // Brings the label and progress up to date with the controller; repaints and returns true
    // when anything visible changed.
    bool actualiser();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> surClic;      // called after each click; set by the editor
    DebruiteurProcessor* processeur;    // not owned; outlives the button
    juce::String libelle;
    int etat = 0;                       // the controller's state at the last refresh
    float progression = 0.0f;           // capture progress 0..1 at the last refresh
    bool survole = false;

private:
    JUCE_DECLARE_NON_COPYABLE (BoutonAuto)
};
