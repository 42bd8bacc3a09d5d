// Renders the whole window at scale 1 into a PNG, with the processor fed four seconds of a
// voice-like signal (a sung vowel with syllables and pauses, room hiss and 50 Hz hum), the way
// the README shows it:
//
//   xvfb-run -a mirelune-capture-fenetre docs/fenetre.png
//
// A JUCEApplication, as every program that opens windows under X.

#include "DebruiteurEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double frequence = 48000.0;
constexpr int bloc = 512;

// The signal, sample by sample.
struct Voix
{
    juce::Random hasard { 2026 };
    double phase = 0.0;     // of the fundamental, in radians
    int64_t n = 0;

    float suivant()
    {
        const double t = (double) n++ / frequence;
        const double pi2 = juce::MathConstants<double>::twoPi;

        // Syllables of about 0.22 s in phrases of 1.6 s, then a pause of 0.6 s.
        const double dansPhrase = std::fmod (t, 2.2);
        const double syllabe = 0.5 - 0.5 * std::cos (pi2 * dansPhrase / 0.44);
        const double enveloppe = dansPhrase < 1.6 ? 0.25 + 0.75 * syllabe : 0.0;

        // A voice at about 150 Hz with a slow vibrato; its harmonics shaped by three formants.
        const double f0 = 150.0 + 6.0 * std::sin (pi2 * 5.0 * t);
        phase = std::fmod (phase + pi2 * f0 / frequence, pi2);
        double s = 0.0;
        for (int h = 1; h <= 30; ++h)
        {
            const double f = f0 * h;
            const double formants = std::exp (-std::pow ((f - 700.0) / 260.0, 2.0))
                                  + 0.6 * std::exp (-std::pow ((f - 1200.0) / 300.0, 2.0))
                                  + 0.2 * std::exp (-std::pow ((f - 2600.0) / 500.0, 2.0));
            s += (0.02 + formants) / h * std::sin (phase * h + h);
        }

        const double bruit = 0.004 * (hasard.nextFloat() * 2.0 - 1.0);
        const double ronflement = 0.003 * (std::sin (pi2 * 50.0 * t) + 0.5 * std::sin (pi2 * 150.0 * t));
        return (float) (0.18 * enveloppe * s + bruit + ronflement);
    }
};

bool capturer (const juce::File& sortie)
{
    DebruiteurProcessor processeur;
    processeur.setPlayConfigDetails (2, 2, frequence, bloc);
    processeur.prepareToPlay (frequence, bloc);
    if (auto* p = processeur.arbreParametres.getParameter ("ronflement"))
        p->setValueNotifyingHost (p->convertTo0to1 (1.0f));
    if (auto* p = processeur.arbreParametres.getParameter ("reduction"))
        p->setValueNotifyingHost (p->convertTo0to1 (18.0f));

    DebruiteurEditor editeur (processeur);
    editeur.stopTimer();

    juce::AudioBuffer<float> tampon (2, bloc);
    juce::MidiBuffer midi;
    Voix voix;
    int depuisTic = 0;
    const int parTic = (int) (frequence * DebruiteurEditor::periodeRafraichissementMs / 1000.0);

    // Ends inside a phrase, so the spectrum shows a voice.
    while ((double) voix.n < frequence * 5.3)
    {
        for (int i = 0; i < bloc; ++i)
        {
            const float v = voix.suivant();
            tampon.setSample (0, i, v);
            tampon.setSample (1, i, v);
        }
        processeur.processBlock (tampon, midi);
        depuisTic += bloc;
        if (depuisTic >= parTic)
        {
            depuisTic -= parTic;
            editeur.timerCallback();
        }
    }
    editeur.timerCallback();

    const auto image = editeur.createComponentSnapshot (editeur.getLocalBounds(), true, 1.0f);
    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return false;

    // Written beside the target, then renamed over it.
    juce::TemporaryFile temporaire (sortie);
    return temporaire.getFile().replaceWithData (png.getData(), png.getDataSize())
        && temporaire.overwriteTargetFileWithTemporary();
}

class Capture : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "mirelune-capture-fenetre"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();
        if (arguments.size() != 1)
        {
            std::cerr << "usage : mirelune-capture-fenetre <image.png>" << std::endl;
            setApplicationReturnValue (2);
        }
        else
        {
            const auto fichier = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
            const bool ok = capturer (fichier);
            if (! ok)
                std::cerr << "impossible d'écrire " << fichier.getFullPathName() << std::endl;
            setApplicationReturnValue (ok ? 0 : 1);
        }
        quit();
    }

    void shutdown() override {}
};
}

START_JUCE_APPLICATION (Capture)
