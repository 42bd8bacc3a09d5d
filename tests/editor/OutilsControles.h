#pragma once

// Helpers of the controls' tests: pixel probes on component snapshots, colour arithmetic for
// expected values, a top-level window that receives synthesised mouse events through its peer
// (hit testing, enter and exit, double-click timing: all as the framework does them), and a
// parameter listener that counts host gestures. Message thread.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace essais
{
// The pixel under the logical point `p` of a snapshot taken at `echelle` (its top-left corner
// is the logical (0, 0)).
juce::Colour sonde (const juce::Image& image, juce::Point<float> p, float echelle);

// Each channel (alpha included) within `tolerance` of the expected colour.
::testing::AssertionResult memeCouleur (juce::Colour obtenue, juce::Colour attendue, int tolerance = 3);

// `haut` painted over the opaque `bas` (source-over).
juce::Colour sur (juce::Colour haut, juce::Colour bas);

// a + (b − a) × t on each channel.
juce::Colour melange (juce::Colour a, juce::Colour b, float t);

// The colour of a linear gradient from c1 at p1 to c2 at p2, at the point p.
juce::Colour degrade (juce::Colour c1, juce::Point<float> p1, juce::Colour c2, juce::Point<float> p2, juce::Point<float> p);

// The host moving a parameter, as a host does it on the message thread.
void regler (juce::RangedAudioParameter& parametre, float valeurPlaine);

// A top-level window holding one control at its top-left corner (with a margin of empty
// window around it), and the mouse as its peer sees it. Positions are in the control's
// own coordinates. Each press comes long enough after the last one not to make a
// double-click, unless `doubleClic` asks for one.
class Scene : public juce::Component
{
public:
    explicit Scene (juce::Component& controle, int marge = 40);
    ~Scene() override;

    void deplacer (juce::Point<float> p);
    void presser (juce::Point<float> p, juce::ModifierKeys touches = {});
    void glisser (juce::Point<float> p);
    void relacher (juce::Point<float> p);
    void cliquer (juce::Point<float> p, juce::ModifierKeys touches = {});
    void doubleCliquer (juce::Point<float> p);

private:
    void envoyer (juce::Point<float> p, juce::ModifierKeys touches);

    juce::Component& controle;
    int marge;
    juce::int64 horloge;
    juce::ModifierKeys touchesPressees;
};

// Counts the host gestures on one parameter and the value changes inside and outside them.
class Gestes : private juce::AudioProcessorParameter::Listener
{
public:
    explicit Gestes (juce::AudioProcessorParameter& parametre);
    ~Gestes() override;

    int debuts = 0;
    int fins = 0;
    int gestesModifiants = 0;   // gestures in which the value changed
    int changementsHors = 0;    // changes outside any gesture
    int changements = 0;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool debut) override;

    juce::AudioProcessorParameter& parametre;
    bool dansGeste = false;
    bool modifieDansGeste = false;
};
}
