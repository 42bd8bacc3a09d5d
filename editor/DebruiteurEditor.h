#pragma once

#include "DebruiteurProcessor.h"
#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>
#include <vector>

// The plug-in's window, 980 x 624 and not resizable: a header (logo, subtitle, AUTO button),
// the spectrum card, the controls card and a one-line status line. The processor that made it
// always outlives it.
//
// Message thread only: construction, destruction, layout, painting and the 33 ms refresh. The
// refresh reads the processor's rings, histories and flags as atomics, and copies the engine's
// published data under the engine's spin lock and the Auto message under the Auto's mutex.
class DebruiteurEditor : public juce::AudioProcessorEditor,
                         public juce::Timer
{
public:
    class Ecran;
    class Bouton;
    class Selecteur;
    class Interrupteur;
    class BoutonApprendre;
    class BoutonAuto;

    static constexpr int largeurFenetre = 980;
    static constexpr int hauteurFenetre = 624;
    static constexpr int periodeRafraichissementMs = 33;
    static constexpr int ticsParSondageTheme = 30;

    // A rectangle that casts a soft shadow on the background, in window coordinates.
    struct Ombre
    {
        float x = 0, y = 0, largeur = 0, hauteur = 0, rayon = 0;
    };

    // The background picture and what is built from it. `image` is decoded once; `composite`
    // (device pixels, shadows painted in) is dropped by every layout and rebuilt by the next
    // paint; a null image means "rebuild".
    struct CacheFond
    {
        const unsigned char* donneesJpeg = nullptr;
        size_t tailleJpeg = 0;
        juce::Image image;
        juce::Image composite;
        std::vector<Ombre> ombres;
    };

    explicit DebruiteurEditor (DebruiteurProcessor&);
    ~DebruiteurEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The display-data step of the refresh: spectrum display, LEARN seconds, HARMONICS dimming.
    void actualiserAffichage();

    // Makes the light palette current, gives the tooltip window its colours and repaints.
    void appliquerTheme();

    // The controls card behind the knobs; called by paint only.
    void dessinerPanneauReglages (juce::Graphics&);

    // The background picture with the cards' shadows over the whole window, from the composite
    // at the device's pixels of a paint at `echelle` (at least 1), which it rebuilds first when
    // it is missing or has another size. The spectrum display, which draws this under its
    // corners into its own picture, passes the scale the window paints it at rather than the one
    // its picture's transform gives, so that both paints want the same composite.
    void dessinerArrierePlan (juce::Graphics&, float echelle);

    // How many times the background composite has been built since the editor was made; the
    // tests and the benchmark check that a refresh never rebuilds it.
    int reconstructionsFond() const noexcept { return nombreReconstructionsFond; }

    DebruiteurProcessor& processeur;

    std::unique_ptr<Ecran> ecran;
    std::unique_ptr<Bouton> boutonReduction, boutonSensibilite, boutonLissage,
                            boutonHarmoniques, boutonMix, boutonSortie;
    std::unique_ptr<Selecteur> selecteurRonflement;
    std::unique_ptr<Interrupteur> interrupteurAdaptatif, interrupteurEcoute;
    std::unique_ptr<BoutonApprendre> boutonApprendre;
    std::unique_ptr<BoutonAuto> boutonAuto;

    juce::String messageAuto;           // the Auto message last shown in the status line
    juce::LookAndFeel_V4 apparence;     // the tooltip window's only
    juce::TooltipWindow infoBulles;
    bool relie = false;                 // last seen state of the link to the leader

    juce::Rectangle<int> zoneEntete, zoneSpectre, zoneReglages, zoneStatut;

    velmora::theme::Suivi suiviTheme;
    int tics = 0;                       // 0..29, the dark-mode poll's counter
    std::unique_ptr<CacheFond> cacheFond;

private:
    int nombreReconstructionsFond = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebruiteurEditor)
};
