// The HUM selector and the ADAPTIVE / LISTEN switches: what they draw from their parameter,
// and what a press or a release does.

#include "DebruiteurEditor.h"
#include "DebruiteurProcessor.h"
#include "Interrupteur.h"
#include "OutilsControles.h"
#include "Selecteur.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Selecteur = DebruiteurEditor::Selecteur;
using Interrupteur = DebruiteurEditor::Interrupteur;
using essais::memeCouleur;

// Colour i of the light palette, the one SetUp selects for every test here.
juce::Colour palette (int i) { return velmora::theme::clair()[i]; }

class Controles : public ::testing::Test
{
protected:
    // Every pixel comparison below assumes the light palette.
    void SetUp() override { velmora::theme::choisirClair(); }

    juce::RangedAudioParameter& parametre (const char* id) { return *processeur.arbreParametres.getParameter (id); }

    // Bound to "ronflement" with three labels, at the 196 × 72 size the segment geometry below
    // assumes.
    std::unique_ptr<Selecteur> creerSelecteur()
    {
        auto s = std::make_unique<Selecteur> (parametre ("ronflement"), "HUM", juce::StringArray { "Off", "50 Hz", "60 Hz" },
                                              "le ronflement");
        s->setSize (196, 72);
        return s;
    }

    // The caption is always ADAPTIVE whatever id is given. The 122 × 72 size fixes the pixel
    // probes used below.
    std::unique_ptr<Interrupteur> creerInterrupteur (const char* id)
    {
        auto i = std::make_unique<Interrupteur> (parametre (id), "ADAPTIVE", "suit le bruit");
        i->setSize (122, 72);
        return i;
    }

    DebruiteurProcessor processeur;
};

// Segment i of the 196-pixel selector spans 4 + i × 188/3 to 4 + (i + 1) × 188/3; the probe
// sits above its label, the press at its middle.
float milieuSegment (int i) { return 4.0f + (static_cast<float> (i) + 0.5f) * 188.0f / 3.0f; }
constexpr float ySondeSegment = 27.0f;

// Expected colour of a lit segment at its probe: a gradient between two fixed colours along the
// diagonal from (x, 22) to (x + 188/3, 54), read at the probe pixel's centre. For segment 1, x ≈
// 66.67 and the probe sits at (98.5, 27.5).
juce::Colour segmentAllume (int i)
{
    const float x = 4.0f + static_cast<float> (i) * 188.0f / 3.0f;
    return essais::degrade (juce::Colour (0xFFD6EAC6u), { x, 22.0f }, juce::Colour (0xFF74A05Fu), { x + 188.0f / 3.0f, 54.0f },
                            { static_cast<float> (juce::roundToInt (milieuSegment (i))) + 0.5f, ySondeSegment + 0.5f });
}

TEST_F (Controles, LeSelecteurAllumeLeSegmentChoisiParLeHote)
{
    auto selecteur = creerSelecteur();
    // Ending back on 0 shows that a segment left unlit returns to the background colour palette
    // (1).
    for (int choix : { 0, 1, 2, 0 })
    {
        // Set from the host side: choisi follows with no click.
        essais::regler (parametre ("ronflement"), static_cast<float> (choix));
        EXPECT_EQ (selecteur->choisi, choix);
        const auto image = selecteur->createComponentSnapshot (selecteur->getLocalBounds());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (memeCouleur (image.getPixelAt (juce::roundToInt (milieuSegment (i)), static_cast<int> (ySondeSegment)),
                                      i == choix ? segmentAllume (i) : palette (1)))
                << "segment " << i << ", choix " << choix;
    }
}

TEST_F (Controles, UnePressionChoisitEnUnGesteEtLeSegmentChoisiNOuvreAucunGeste)
{
    auto selecteur = creerSelecteur();
    essais::Scene scene (*selecteur);
    essais::Gestes gestes (parametre ("ronflement"));

    // A click at y = 38 falls inside the segment band. It must open and close exactly one gesture,
    // with no change outside it.
    scene.cliquer ({ milieuSegment (1), 38.0f });
    EXPECT_EQ (parametre ("ronflement").getCurrentValueAsText(), "50 Hz");
    EXPECT_EQ (selecteur->choisi, 1);
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_EQ (gestes.fins, 1);
    EXPECT_EQ (gestes.changementsHors, 0);

    // Again on the lit segment, then on the caption and on the subtitle: nothing.
    scene.cliquer ({ milieuSegment (1), 38.0f });
    scene.cliquer ({ milieuSegment (2), 8.0f });
    scene.cliquer ({ milieuSegment (2), 64.0f });
    EXPECT_EQ (selecteur->choisi, 1);
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_EQ (gestes.changements, 1);

    // The segment under the mouse is lit as hovered until the mouse leaves.
    scene.deplacer ({ milieuSegment (2), 40.0f });
    EXPECT_EQ (selecteur->survole, 2);
    auto image = selecteur->createComponentSnapshot (selecteur->getLocalBounds());
    // Hovered colour: palette (4) at alpha 0xB2 over the background.
    EXPECT_TRUE (memeCouleur (image.getPixelAt (juce::roundToInt (milieuSegment (2)), static_cast<int> (ySondeSegment)),
                              essais::sur (palette (4).withAlpha (static_cast<juce::uint8> (0xB2)), palette (1))));
    // y = 100 lies below the 72-pixel control, which counts as the mouse leaving.
    scene.deplacer ({ milieuSegment (2), 100.0f });
    EXPECT_EQ (selecteur->survole, -1);
}

// The switch's LED, its halo and the top edge of its border, by state.
struct AspectInterrupteur
{
    juce::Colour led, halo, bord;
};

// Lit: LED palette (33), halo at alpha 0x40 and border palette (26) at alpha 0xCC, both over the
// background. Off: LED palette (35), no halo (background shows) and border palette (3).
AspectInterrupteur aspectAttendu (bool allume)
{
    const auto fond = palette (1);
    if (allume)
        return { palette (33), essais::sur (palette (33).withAlpha (static_cast<juce::uint8> (0x40)), fond),
                 essais::sur (palette (26).withAlpha (static_cast<juce::uint8> (0xCC)), fond) };
    return { palette (35), fond, palette (3) };
}

TEST_F (Controles, LInterrupteurMontreLEtatQueLeHoteADonne)
{
    for (const char* id : { "adaptatif", "ecoute" })
    {
        auto interrupteur = creerInterrupteur (id);
        // True, false, true checks both transitions, each driven by the host.
        for (bool allume : { true, false, true })
        {
            essais::regler (parametre (id), allume ? 1.0f : 0.0f);
            EXPECT_EQ (interrupteur->allume, allume);
            const auto image = interrupteur->createComponentSnapshot (interrupteur->getLocalBounds());
            const auto attendu = aspectAttendu (allume);
            // The probes are the LED at (18, 38), its halo just left at (11, 38) and the border's
            // top edge at (61, 22).
            EXPECT_TRUE (memeCouleur (image.getPixelAt (18, 38), attendu.led)) << id << (allume ? " allumé" : " éteint");
            EXPECT_TRUE (memeCouleur (image.getPixelAt (11, 38), attendu.halo)) << id;
            EXPECT_TRUE (memeCouleur (image.getPixelAt (61, 22), attendu.bord)) << id;
        }
    }
}

// Where the press and the release happen, and whether the switch must toggle.
struct CasRelachement
{
    const char* nom;
    juce::Point<float> pression, relachement;
    bool bascule;
};

class RelachementInterrupteur : public Controles, public ::testing::WithParamInterface<CasRelachement>
{
};

TEST_P (RelachementInterrupteur, BasculeAuRelachementDansLaBoiteSeulement)
{
    const auto& cas = GetParam();
    auto& adaptatif = parametre ("adaptatif");
    auto interrupteur = creerInterrupteur ("adaptatif");
    essais::Scene scene (*interrupteur);

    // Each case runs from both starting values, so a toggle is checked in both directions. A new
    // Gestes per start counts each press alone.
    for (bool depart : { true, false })
    {
        essais::regler (adaptatif, depart ? 1.0f : 0.0f);
        essais::Gestes gestes (adaptatif);
        scene.presser (cas.pression);
        scene.glisser (cas.relachement);
        scene.relacher (cas.relachement);

        const bool attendu = cas.bascule ? ! depart : depart;
        EXPECT_EQ (adaptatif.getValue() > 0.5f, attendu) << cas.nom;
        EXPECT_EQ (interrupteur->allume, attendu) << cas.nom;
        // A gesture is opened only when the switch toggles, and it is always closed again.
        EXPECT_EQ (gestes.debuts, cas.bascule ? 1 : 0) << cas.nom;
        EXPECT_EQ (gestes.fins, gestes.debuts) << cas.nom;
        EXPECT_EQ (gestes.changementsHors, 0) << cas.nom;
    }
}

// The release decides. At y = 64 (the subtitle) or at x = 140 (past the 122-pixel control) nothing
// happens, while a press on the title at y = 8 released at y = 30 in the box toggles.
INSTANTIATE_TEST_SUITE_P (
    Cas, RelachementInterrupteur,
    ::testing::Values (CasRelachement { "dans la boîte", { 61.0f, 38.0f }, { 61.0f, 38.0f }, true },
                       CasRelachement { "tiré hors de la boîte", { 61.0f, 38.0f }, { 61.0f, 64.0f }, false },
                       CasRelachement { "tiré hors du contrôle", { 61.0f, 38.0f }, { 140.0f, 38.0f }, false },
                       CasRelachement { "pressé sur le titre", { 61.0f, 8.0f }, { 61.0f, 30.0f }, true },
                       CasRelachement { "sur le sous-titre", { 61.0f, 64.0f }, { 61.0f, 64.0f }, false }));
}
