#pragma once

#include "DebruiteurEditor.h"
#include "Reglages.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The spectrum card: the live spectrum before and after denoising with the noise in use, and
// a three-second history of the levels before and after. The editor's refresh calls the two
// update operations and repaints the display when they report a change.
// Message thread only; the processor's rings and histories are read as atomics without a lock,
// the engine's published noise under the engine's spin lock.
class DebruiteurEditor::Ecran : public juce::Component,
                                public juce::SettableTooltipClient
{
public:
    static constexpr int ordreFft = 12;
    static constexpr int tailleFft = 1 << ordreFft;

    explicit Ecran (DebruiteurProcessor&);
    ~Ecran() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // A new frame from the rings, or the decay while no samples come; true when the averaged
    // spectra changed.
    bool mettreAJourSpectres();

    // The engine's published noise mapped onto the columns; true when a value moved by more
    // than 0.05 dB or the noise curve disappeared.
    bool mettreAJourBruit();

    DebruiteurProcessor* processeur;    // not owned; outlives the display
    juce::dsp::FFT fft;
    std::vector<float> fenetre;
    std::vector<float> tamponFft;
    std::vector<float> courbeAvant, courbeApres, courbeBruit;   // dB per column
    std::vector<double> moyenneAvant, moyenneApres;            // averaged power per column
    std::array<std::vector<double>, 4> tramesAvant, tramesApres;
    int indiceTrame = 0;
    double energieFenetre = 0.0;
    int dernierCompteurAnneau = -1;
    int ticsSansSon = 0;
    int dernierCompteurHistorique = -1; // written by the editor's refresh
    bool sonVisible = false;
    bool bruitAffiche = false;
    bool profilEnUsage = false;
    Reglages reglages;                  // written by the editor's refresh
    juce::Rectangle<float> zoneCourbes, zoneHistorique;

private:
    JUCE_DECLARE_NON_COPYABLE (Ecran)
};
