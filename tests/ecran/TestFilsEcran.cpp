// The display refreshing and painting on this thread while another thread processes: run under
// ThreadSanitizer by CI, where any unguarded read of what the audio thread writes is reported.
#include "Ecran.h"
#include "OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using Ecran = DebruiteurEditor::Ecran;

TEST (EcranFils, centRafraichissementsPendantQuUnAutreFilTraite)
{
    auto p = outils::processeurPrepare (48000.0, 2, 512);
    outils::regler (*p, "ronflement", 1.0f);
    Ecran e (*p);
    e.setSize (948, 236);

    std::atomic<bool> arret { false };
    std::atomic<int> blocs { 0 };
    std::thread audio ([&] {
        const auto signal = outils::voixEtSouffle (2, 48000, 48000.0);
        juce::AudioBuffer<float> tampon (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; ! arret.load(); ++b)
        {
            for (int c = 0; c < 2; ++c)
                tampon.copyFrom (c, 0, signal[(size_t) c].data() + (b * 512) % (48000 - 512), 512);
            p->processBlock (tampon, midi);
            blocs.fetch_add (1);
        }
    });

    // A hundred refreshes as the window's timer makes them, each with a paint; then more until
    // the audio thread has surely published (an upper bound, never a pace).
    juce::Image image (juce::Image::ARGB, 948, 236, true);
    int rafraichissements = 0;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (rafraichissements < 100 || (blocs.load() < 40 && std::chrono::steady_clock::now() < limite))
    {
        e.mettreAJourSpectres();
        e.mettreAJourBruit();
        juce::Graphics g (image);
        e.paint (g);
        ++rafraichissements;
    }
    arret.store (true);
    audio.join();

    // What the last refreshes saw of the audio thread's work.
    e.mettreAJourSpectres();
    e.mettreAJourBruit();
    juce::Graphics g (image);
    e.paint (g);
    EXPECT_GE (blocs.load(), 40);
    EXPECT_TRUE (e.sonVisible);
    EXPECT_TRUE (e.bruitAffiche);
}
