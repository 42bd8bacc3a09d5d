// The window's layout at its fixed size: the four zones, every child's rectangle and the
// rectangles that cast shadows on the background.

#include "Bouton.h"
#include "BoutonApprendre.h"
#include "BoutonAuto.h"
#include "DebruiteurEditor.h"
#include "Ecran.h"
#include "Interrupteur.h"
#include "Selecteur.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// The editor has a fixed size of 980 by 624 and cannot be resized.
TEST (Fenetre, LaFenetreFait980Sur624EtChaqueEnfantASaPlace)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);

    EXPECT_EQ (editeur.getWidth(), 980);
    EXPECT_EQ (editeur.getHeight(), 624);
    EXPECT_FALSE (editeur.isResizable());

    // The spectrum zone equals the screen's bounds; the five small knobs start at x = 308 and are
    // 130 wide each, so they end at 958.
    EXPECT_EQ (editeur.zoneEntete, R (16, 12, 948, 36));
    EXPECT_EQ (editeur.zoneSpectre, R (16, 56, 948, 236));
    EXPECT_EQ (editeur.zoneReglages, R (16, 302, 948, 252));
    EXPECT_EQ (editeur.zoneStatut, R (22, 560, 936, 18));

    const struct
    {
        const char* nom;
        juce::Component* enfant;
        R attendu;
    } cas[] = {
        { "AUTO", editeur.boutonAuto.get(), { 768, 14, 196, 32 } },
        { "spectre", editeur.ecran.get(), { 16, 56, 948, 236 } },
        { "REDUCTION", editeur.boutonReduction.get(), { 40, 312, 226, 236 } },
        { "SENSITIVITY", editeur.boutonSensibilite.get(), { 308, 316, 130, 128 } },
        { "SMOOTHING", editeur.boutonLissage.get(), { 438, 316, 130, 128 } },
        { "HARMONICS", editeur.boutonHarmoniques.get(), { 568, 316, 130, 128 } },
        { "MIX", editeur.boutonMix.get(), { 698, 316, 130, 128 } },
        { "OUTPUT", editeur.boutonSortie.get(), { 828, 316, 130, 128 } },
        { "HUM", editeur.selecteurRonflement.get(), { 314, 472, 196, 72 } },
        { "ADAPTIVE", editeur.interrupteurAdaptatif.get(), { 534, 472, 122, 72 } },
        { "LEARN", editeur.boutonApprendre.get(), { 680, 472, 134, 72 } },
        { "LISTEN", editeur.interrupteurEcoute.get(), { 838, 472, 122, 72 } },
    };

    // Each child must exist, sit at its rectangle, be visible and have the editor as its parent;
    // SCOPED_TRACE names the failing one.
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        ASSERT_NE (c.enfant, nullptr);
        EXPECT_EQ (c.enfant->getBounds(), c.attendu);
        EXPECT_TRUE (c.enfant->isVisible());
        EXPECT_EQ (c.enfant->getParentComponent(), &editeur);
    }

    // Exactly three rectangles cast shadows: the spectrum card and the settings card, both with
    // radius 10, and the AUTO button with radius 7, each matching its zone or bounds.
    const auto& ombres = editeur.cacheFond->ombres;
    ASSERT_EQ (ombres.size(), 3u);
    // Per row: x, y, width, height, corner radius.
    const float attendues[3][5] = { { 16, 56, 948, 236, 10 }, { 16, 302, 948, 252, 10 }, { 768, 14, 196, 32, 7 } };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (ombres[i].x, attendues[i][0]);
        EXPECT_EQ (ombres[i].y, attendues[i][1]);
        EXPECT_EQ (ombres[i].largeur, attendues[i][2]);
        EXPECT_EQ (ombres[i].hauteur, attendues[i][3]);
        EXPECT_EQ (ombres[i].rayon, attendues[i][4]);
    }
}

// The status line takes the latency from what the processor publishes for other threads, never
// from the engine's plain frame length: 32 ms before any preparation or at a rate of 0.
TEST (Fenetre, LaLatenceAfficheeEstCelleQueLeProcesseurAnnonce)
{
    for (double frequence : { 0.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (frequence);
        DebruiteurProcessor processeur;
        EXPECT_EQ (processeur.latenceMs.load(), 32.0);
        // A rate of 0 is never prepared; only the 32 ms value set at construction is checked.
        if (frequence <= 0.0)
            continue;

        // Channels and rate are set on the processor before prepareToPlay.
        processeur.setPlayConfigDetails (2, 2, frequence, 512);
        processeur.prepareToPlay (frequence, 512);
        EXPECT_GT (processeur.getLatencySamples(), 0);
        // The published value is the reported latency in samples turned into milliseconds: samples
        // × 1000 / rate.
        EXPECT_DOUBLE_EQ (processeur.latenceMs.load(), processeur.getLatencySamples() * 1000.0 / frequence);
    }
}
}
