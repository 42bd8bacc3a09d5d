/*
 * Test helpers that work in logical coordinates. The colour helpers compute expected snapshot
 * colours, and sonde reads the pixel that a logical point lands on. Scene feeds synthesised mouse
 * events through its peer, stamped by its own clock, which advances on every event. The button
 * held down is kept in touchesPressees between calls, so presser must come before glisser and
 * relacher. Gestes tallies the begin and end of each gesture and sorts value changes by whether a
 * gesture was open.
 */
#include "OutilsControles.h"

#include <cmath>
#include <cstdlib>

namespace essais
{
juce::Colour sonde (const juce::Image& image, juce::Point<float> p, float echelle)
{
    // Floor rather than rounding, so at scale 2 the logical point (10.3, 4.7) reads pixel (20, 9).
    return image.getPixelAt (static_cast<int> (std::floor (p.x * echelle)), static_cast<int> (std::floor (p.y * echelle)));
}

::testing::AssertionResult memeCouleur (juce::Colour obtenue, juce::Colour attendue, int tolerance)
{
    // Alpha is compared too, so a transparent pixel fails against an opaque expected colour.
    const int ecarts[] = { obtenue.getAlpha() - attendue.getAlpha(), obtenue.getRed() - attendue.getRed(),
                           obtenue.getGreen() - attendue.getGreen(), obtenue.getBlue() - attendue.getBlue() };
    for (int e : ecarts)
        if (std::abs (e) > tolerance)
            return ::testing::AssertionFailure() << "0x" << obtenue.toDisplayString (true) << " au lieu de 0x"
                                                 << attendue.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

juce::Colour sur (juce::Colour haut, juce::Colour bas)
{
    const float a = haut.getFloatAlpha();
    // With alpha 89 (about 0.349), channels 200 over 100 give round(69.8 + 65.1) = 135. The result
    // takes the alpha of bas.
    const auto canal = [a] (int h, int b) { return static_cast<juce::uint8> (juce::roundToInt (h * a + b * (1.0f - a))); };
    return juce::Colour (canal (haut.getRed(), bas.getRed()), canal (haut.getGreen(), bas.getGreen()),
                         canal (haut.getBlue(), bas.getBlue()), bas.getAlpha());
}

juce::Colour melange (juce::Colour a, juce::Colour b, float t)
{
    const auto canal = [t] (int x, int y) { return static_cast<juce::uint8> (juce::roundToInt (x + (y - x) * t)); };
    return juce::Colour (canal (a.getRed(), b.getRed()), canal (a.getGreen(), b.getGreen()),
                         canal (a.getBlue(), b.getBlue()), canal (a.getAlpha(), b.getAlpha()));
}

juce::Colour degrade (juce::Colour c1, juce::Point<float> p1, juce::Colour c2, juce::Point<float> p2, juce::Point<float> p)
{
    const auto d = p2 - p1;
    // Projects p onto the segment from p1 to p2 as a fraction of its length. Points before p1 or
    // past p2 are clamped to the end colours.
    const float t = ((p - p1).x * d.x + (p - p1).y * d.y) / (d.x * d.x + d.y * d.y);
    return melange (c1, c2, juce::jlimit (0.0f, 1.0f, t));
}

void regler (juce::RangedAudioParameter& parametre, float valeurPlaine)
{
    parametre.setValueNotifyingHost (parametre.convertTo0to1 (valeurPlaine));
}

//==============================================================================
Scene::Scene (juce::Component& c, int m)
    : controle (c), marge (m), horloge (juce::Time::currentTimeMillis())
{
    addAndMakeVisible (controle);
    controle.setTopLeftPosition (marge, marge);
    setSize (controle.getWidth() + 2 * marge, controle.getHeight() + 2 * marge);
    addToDesktop (0);
    setVisible (true);
}

Scene::~Scene()
{
    // currentModifiers is global, so a button still held at the end of a test would otherwise leak
    // into the next one.
    juce::ModifierKeys::currentModifiers = {};
    removeChildComponent (&controle);
    removeFromDesktop();
}

void Scene::envoyer (juce::Point<float> p, juce::ModifierKeys touches)
{
    // Each event comes 20 ms after the previous one. The peer uses these timestamps, not the wall
    // clock, to detect double-clicks.
    horloge += 20;
    juce::ModifierKeys::currentModifiers = touches;
    // The peer exists because the constructor called addToDesktop. The margin turns control
    // coordinates into window coordinates.
    getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                 p + juce::Point<float> (static_cast<float> (marge), static_cast<float> (marge)), touches,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, horloge);
}

void Scene::deplacer (juce::Point<float> p) { envoyer (p, {}); }

void Scene::presser (juce::Point<float> p, juce::ModifierKeys touches)
{
    horloge += 2000; // far from the last press: a single click
    touchesPressees = touches.withFlags (juce::ModifierKeys::leftButtonModifier);
    // A move with no button comes first, so the peer sees the mouse enter at p before the button
    // goes down.
    envoyer (p, {});
    envoyer (p, touchesPressees);
}

void Scene::glisser (juce::Point<float> p) { envoyer (p, touchesPressees); }

void Scene::relacher (juce::Point<float> p)
{
    // A last drag event at p with the button still down, then the release itself.
    envoyer (p, touchesPressees);
    envoyer (p, touchesPressees.withoutMouseButtons());
    touchesPressees = {};
}

void Scene::cliquer (juce::Point<float> p, juce::ModifierKeys touches)
{
    presser (p, touches);
    relacher (p);
}

void Scene::doubleCliquer (juce::Point<float> p)
{
    cliquer (p);
    // The second press reuses the clock, so it lands 20 ms after the first release.
    touchesPressees = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    envoyer (p, touchesPressees); // 20 ms after the first release: a double-click
    relacher (p);
}

//==============================================================================
Gestes::Gestes (juce::AudioProcessorParameter& p) : parametre (p) { parametre.addListener (this); }
Gestes::~Gestes() { parametre.removeListener (this); }

void Gestes::parameterValueChanged (int, float)
{
    ++changements;
    if (dansGeste)
        modifieDansGeste = true;
    else
        ++changementsHors;
}

void Gestes::parameterGestureChanged (int, bool debut)
{
    if (debut)
    {
        ++debuts;
        dansGeste = true;
        // Reset for each gesture, so gestesModifiants counts a gesture only if a change arrived
        // between its begin and its end.
        modifieDansGeste = false;
    }
    else
    {
        ++fins;
        // An end with no open gesture still counts in fins, but never as a modifying gesture.
        if (dansGeste && modifieDansGeste)
            ++gestesModifiants;
        dansGeste = false;
    }
}
}
