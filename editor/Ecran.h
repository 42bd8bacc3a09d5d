#pragma once

#include "DebruiteurEditor.h"
#include "DebruiteurProcessor.h"
#include "Reglages.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// The spectrum card: the live spectrum before and after denoising with the noise in use, and the
// last three seconds of levels before and after.
//
// Threads: message thread only (constructor, refreshes, paint). It reads the processor's rings
// and histories without a lock (each counter once, elements as relaxed atomics: a sample or an
// entry rewritten meanwhile may show its new value), the engine's atomics without a lock, and the
// engine's published noise only through Moteur::copierBruitPublie, which holds the engine's spin
// lock for one copy into storage sized beforehand. The audio thread never waits for it.
class DebruiteurEditor::Ecran : public juce::Component,
                                public juce::SettableTooltipClient
{
public:
    static constexpr int ordreFft = 12;
    static constexpr int tailleFft = 1 << ordreFft;

    explicit Ecran (DebruiteurProcessor& processeur);
    ~Ecran() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Takes a new frame from the rings, or lets the averages decay once the host has been
    // stopped for more than three refreshes; recomputes both curves. True when the averages
    // changed. Allocates nothing once resized.
    bool mettreAJourSpectres();

    // Maps the engine's published noise in use onto the columns. True when a column moved by
    // more than 0.05 dB, or when the noise curve went away. Allocates only when the engine
    // publishes more bins than ever before (outside the lock).
    bool mettreAJourBruit();

    // What a refresh can change, in the display's coordinates: the live plot with the hum dots
    // that overhang it, the history plot with the reach of its dashed line (its mitred corners
    // may stick out three line widths past a point), and the legend's row. The rest of the card
    // comes from the cached picture and changes only with the size, the scale or the palette,
    // which repaint the whole display.
    juce::RectangleList<int> zonesDonnees() const;
    void repeindreDonnees();

    // How many times the cached picture of the card has been built since the display was made;
    // the tests and the benchmark check that a refresh never rebuilds it.
    int reconstructionsFond() const noexcept { return nombreReconstructionsFond; }

    void dessinerSpectre (juce::Graphics& g, const Reglages& r);
    float dessinerLegende (juce::Graphics& g, juce::Rectangle<float>& ligne, juce::Colour couleur,
                           const juce::String& texte, bool pointille);

    // -------------------------------------------------------------------------------------------
    DebruiteurProcessor* processeur;
    juce::dsp::FFT fft;
    std::vector<float> fenetre;            // periodic Hann, 4096 values
    std::vector<float> tamponFft;          // 8192 values
    std::vector<float> courbeAvant;        // dB per column; empty until resized
    std::vector<float> courbeApres;
    std::vector<float> courbeBruit;
    std::vector<double> moyenneAvant;      // averaged power per column
    std::vector<double> moyenneApres;
    std::array<std::vector<double>, 4> tramesAvant;   // the last four frames; emptied by the decay
    std::array<std::vector<double>, 4> tramesApres;
    int indiceTrame = 0;                   // slot the next frame fills
    double energieFenetre = 0.0;           // sum of fenetre squared
    int dernierCompteurAnneau = -1;
    int ticsSansSon = 0;
    int dernierCompteurHistorique = -1;    // kept by the editor's refresh
    bool sonVisible = false;               // set by paint: some input column above -117 dB
    bool bruitAffiche = false;             // courbeBruit holds a mapped noise spectrum
    bool profilEnUsage = false;            // Moteur::aUnProfil at the last mettreAJourBruit
    Reglages reglages;                     // settings last seen by the editor's refresh
    juce::Rectangle<float> zoneCourbes;    // live plot
    juce::Rectangle<float> zoneHistorique; // history plot

private:
    void prendreTrame (const std::array<std::atomic<float>, DebruiteurProcessor::tailleAnneau>& anneau,
                       std::array<std::vector<double>, 4>& trames, std::vector<double>& moyenne,
                       int compteur, double fs);
    void dessinerHistorique (juce::Graphics& g, double& reduction);
    void dessinerFond (juce::Graphics& g);

    // Storage kept from one refresh or paint to the next, so that the steady state allocates
    // nothing: the copy of the published noise, the history columns shown, the paths drawn.
    std::vector<float> copieBruit;
    std::vector<float> colonnesEntree, colonnesSortie, colonnesBruit;
    juce::Path aireAvant, traitAvant, traitApres, aireRetiree, ligneBruit, tirets, contour;

    // The unchanging part of the card at the device's pixels, and the palette it was drawn with.
    // Inside the editor it also holds the editor's own picture under the card's rounded corners,
    // so that the display covers its whole area and the editor needs no repaint under it; it
    // then keeps the editor's background picture it was drawn over and the display's position.
    juce::Image fond;
    const void* paletteFond = nullptr;
    juce::Image fondEditeur;
    juce::Point<int> positionFond;
    int nombreReconstructionsFond = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ecran)
};
