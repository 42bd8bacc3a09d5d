/*
 * Sets up a rotary knob. The texts are stored with null giving empty, then a slider with no text
 * box is tied to the parameter through an attachment, and resized centres the slider in a fixed
 * square.
 */
#include "Bouton.h"

#include "TexteNombre.h"

DebruiteurEditor::Bouton::Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& id,
                                  const char* titreKnob, bool estGrand, int varianteCouleurs,
                                  std::function<juce::String (double)> formatValeur,
                                  const char* debut, const char* fin, const char* sousTitreKnob)
    : titre (texteOuVide (titreKnob)),
      etiquetteMin (texteOuVide (debut)),
      etiquetteMax (texteOuVide (fin)),
      sousTitre (texteOuVide (sousTitreKnob)),
      grand (estGrand),
      variante (varianteCouleurs),
      texteValeur (std::move (formatValeur))
{
    curseur.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    curseur.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Repaints the knob on every value change, including changes from the host, because the knob
    // paints its own look rather than relying on the slider.
    curseur.onValueChange = [this] { repaint(); };
    addAndMakeVisible (curseur);
    attache = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (arbre, id, curseur);
    // Clicks pass through the knob itself but still reach its slider child.
    setInterceptsMouseClicks (false, true);
}

DebruiteurEditor::Bouton::~Bouton() = default;

void DebruiteurEditor::Bouton::paint (juce::Graphics&) {}

void DebruiteurEditor::Bouton::resized()
{
    // The square is 126 px and centred at y 104 when large, or 66 px at y 58 otherwise; a 130 px
    // wide small knob puts it at x 65 − 33 = 32.
    const int cote = grand ? 126 : 66;
    const float cx = (float) getWidth() * 0.5f;
    const float cy = grand ? 104.0f : 58.0f;
    curseur.setBounds (juce::roundToInt (cx - (float) cote * 0.5f), juce::roundToInt (cy - (float) cote * 0.5f), cote, cote);
}
