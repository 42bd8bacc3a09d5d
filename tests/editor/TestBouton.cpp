// The rotary knob: what it draws from its parameter, and what the mouse does to it.

#include "Bouton.h"
#include "DebruiteurEditor.h"
#include "DebruiteurProcessor.h"
#include "OutilsControles.h"
#include "OutilsFenetre.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Bouton = DebruiteurEditor::Bouton;
using essais::memeCouleur;

constexpr float pi = juce::MathConstants<float>::pi;
const juce::Colour pointeNeutre (0xFFF2F5F0u);
const juce::Colour pointeAccent (0xFFA6CC8Fu);
const juce::Colour pointeSortie (0xFFD6EAC6u);

std::unique_ptr<Bouton> creerBouton (DebruiteurProcessor& p, const char* id, bool grand, int variante)
{
    auto b = std::make_unique<Bouton> (p.arbreParametres, id, "TITRE", grand, variante,
                                       [] (double v) { return juce::String (v); }, "0", "1", grand ? "sous-titre" : nullptr);
    // The editor's sizes.
    b->setSize (grand ? 226 : 130, grand ? 236 : 128);
    return b;
}

juce::Point<float> centre (const Bouton& b) { return { b.getWidth() * 0.5f, b.grand ? 104.0f : 58.0f }; }
float rayonArc (const Bouton& b) { return b.grand ? 58.0f : 28.0f; }
float rayonCorps (const Bouton& b) { return b.grand ? 44.0f : 20.0f; }

juce::Point<float> polaire (const Bouton& b, float angle, float rayon)
{
    const auto c = centre (b);
    return { c.x + rayon * std::sin (angle), c.y - rayon * std::cos (angle) };
}

// What a probe should find: the colour, and where (angle and radius from the knob's centre).
enum class Ou { arc, pointe, ticMilieu };
struct Sonde
{
    Ou ou;
    float angle;
    juce::Colour attendue;
};

struct CasDessin
{
    const char* id;
    bool grand;
    int variante;
    float valeur;
    bool grise;
    std::vector<Sonde> sondes;
};

juce::Colour palette (int i) { return velmora::theme::clair()[i]; }

class DessinBouton : public ::testing::TestWithParam<CasDessin>
{
};

TEST_P (DessinBouton, MontreLaValeurQueLeHoteADonnee)
{
    const auto& cas = GetParam();
    velmora::theme::choisirClair();
    DebruiteurProcessor processeur;
    auto bouton = creerBouton (processeur, cas.id, cas.grand, cas.variante);
    bouton->grise = cas.grise;

    // No click: the host moves the parameter on the message thread.
    essais::regler (*processeur.arbreParametres.getParameter (cas.id), cas.valeur);
    ASSERT_NEAR (bouton->curseur.getValue(), cas.valeur, 1.0e-4);

    constexpr float echelle = 2.0f;
    const auto image = bouton->createComponentSnapshot (bouton->getLocalBounds(), true, echelle);
    for (const auto& s : cas.sondes)
    {
        juce::Point<float> p;
        switch (s.ou)
        {
            case Ou::arc: p = polaire (*bouton, s.angle, rayonArc (*bouton)); break;
            // Halfway along the pointer: at twice the scale, a pixel on the line lies inside it.
            case Ou::pointe: p = polaire (*bouton, s.angle, 0.58f * rayonCorps (*bouton)); break;
            // Between the outer radius of a minor tick and that of a major one.
            case Ou::ticMilieu: p = polaire (*bouton, 0.0f, rayonArc (*bouton) + 10.0f); break;
        }
        EXPECT_TRUE (memeCouleur (essais::sonde (image, p, echelle), s.attendue))
            << cas.id << " à " << cas.valeur << ", sonde à (" << p.x << ", " << p.y << ")";
    }
}

const float neufHeures = -0.5f * pi, troisHeures = 0.5f * pi;
const juce::Colour vide (0x00000000u);

INSTANTIATE_TEST_SUITE_P (
    Valeurs, DessinBouton,
    ::testing::Values (
        // Default sensitivity (5 of 0..10): the arc up to 12 o'clock, the pointer straight up
        // in its accent colour, a minor middle tick.
        CasDessin { "sensibilite", false, 0, 5.0f, false,
                    { { Ou::arc, neufHeures, palette (26) }, { Ou::arc, troisHeures, palette (24) },
                      { Ou::pointe, 0.0f, essais::melange (pointeAccent, juce::Colours::white, 0.45f) },
                      { Ou::ticMilieu, 0.0f, vide } } },
        // At its minimum: no value arc, the neutral pointer at −135°.
        CasDessin { "sensibilite", false, 0, 0.0f, false,
                    { { Ou::arc, neufHeures, palette (24) }, { Ou::pointe, -0.75f * pi, pointeNeutre } } },
        CasDessin { "sensibilite", false, 0, 10.0f, false, { { Ou::arc, troisHeures, palette (26) } } },
        // OUTPUT straddles zero: at 0 dB no arc, neutral pointer, major middle tick.
        CasDessin { "sortie", false, 1, 0.0f, false,
                    { { Ou::arc, neufHeures, palette (24) }, { Ou::arc, troisHeures, palette (24) },
                      { Ou::pointe, 0.0f, pointeNeutre }, { Ou::ticMilieu, 0.0f, palette (6) } } },
        // From the top clockwise to +6 dB, or from −6 dB to the top, in OUTPUT's arc colour.
        CasDessin { "sortie", false, 1, 6.0f, false,
                    { { Ou::arc, 0.25f * pi, palette (28) }, { Ou::arc, -0.25f * pi, palette (24) } } },
        CasDessin { "sortie", false, 1, -6.0f, false,
                    { { Ou::arc, -0.25f * pi, palette (28) }, { Ou::arc, 0.25f * pi, palette (24) } } },
        // Dimmed: the arc at 35 % of its alpha, over the track.
        CasDessin { "harmoniques", false, 0, 6.0f, true,
                    { { Ou::arc, neufHeures, essais::sur (palette (26).withAlpha (static_cast<juce::uint8> (89)), palette (24)) } } },
        // The large knob: default 12 dB, minimum, maximum.
        CasDessin { "reduction", true, 0, 12.0f, false,
                    { { Ou::arc, neufHeures, palette (26) }, { Ou::arc, troisHeures, palette (24) } } },
        CasDessin { "reduction", true, 0, 0.0f, false,
                    { { Ou::arc, neufHeures, palette (24) }, { Ou::pointe, -0.75f * pi, pointeNeutre } } },
        CasDessin { "reduction", true, 0, 40.0f, false,
                    { { Ou::arc, troisHeures, palette (26) },
                      { Ou::pointe, 0.75f * pi, essais::melange (pointeAccent, juce::Colours::white, 0.45f) } } }));

//==============================================================================
// The mouse, through the window's peer.

class SourisBouton : public ::testing::Test
{
protected:
    DebruiteurProcessor processeur;
};

struct CasGlisser
{
    const char* id;
    bool grand;
    float depart;
    float pixelsVersLeHaut;
    float attendu;   // the full range over 320 px (large) or 240 px (small)
};

class GlisserBouton : public ::testing::TestWithParam<CasGlisser>
{
};

TEST_P (GlisserBouton, UnGlissementVerticalEstUnGesteAuRapportDuBouton)
{
    const auto& cas = GetParam();
    DebruiteurProcessor processeur;
    auto& parametre = *processeur.arbreParametres.getParameter (cas.id);
    essais::regler (parametre, cas.depart);
    auto bouton = creerBouton (processeur, cas.id, cas.grand, 0);
    essais::Scene scene (*bouton);
    essais::Gestes gestes (parametre);

    const auto c = centre (*bouton);
    scene.presser (c);
    for (int pas = 1; pas <= 4; ++pas)
        scene.glisser (c - juce::Point<float> (0.0f, cas.pixelsVersLeHaut * static_cast<float> (pas) / 4.0f));
    scene.relacher (c - juce::Point<float> (0.0f, cas.pixelsVersLeHaut));

    EXPECT_NEAR (parametre.convertFrom0to1 (parametre.getValue()), cas.attendu, 1.0e-3);
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_EQ (gestes.fins, 1);
    EXPECT_EQ (gestes.changementsHors, 0);
}

INSTANTIATE_TEST_SUITE_P (Rapports, GlisserBouton,
                          ::testing::Values (CasGlisser { "sensibilite", false, 5.0f, 24.0f, 6.0f },   // 240 px: 10 / 240 per px
                                             CasGlisser { "sortie", false, 0.0f, -30.0f, -3.0f },      // 24 dB / 240 px
                                             CasGlisser { "reduction", true, 12.0f, 32.0f, 16.0f }));  // 40 dB / 320 px

TEST_F (SourisBouton, DoubleClicEtAltClicRendentLeDefautEnUnSeulGeste)
{
    auto& parametre = *processeur.arbreParametres.getParameter ("lissage");
    auto bouton = creerBouton (processeur, "lissage", false, 0);
    essais::Scene scene (*bouton);
    const auto c = centre (*bouton);

    for (bool alt : { false, true })
    {
        essais::regler (parametre, 80.0f);
        essais::Gestes gestes (parametre);
        if (alt)
            scene.cliquer (c, juce::ModifierKeys (juce::ModifierKeys::altModifier));
        else
            scene.doubleCliquer (c);

        EXPECT_FLOAT_EQ (parametre.convertFrom0to1 (parametre.getValue()), 50.0f) << (alt ? "Alt-clic" : "double-clic");
        EXPECT_EQ (gestes.gestesModifiants, 1);
        EXPECT_EQ (gestes.changementsHors, 0);
        EXPECT_EQ (gestes.debuts, gestes.fins);
    }
}

TEST_F (SourisBouton, UnClicHorsDuCarreCentralNeFaitRien)
{
    auto& parametre = *processeur.arbreParametres.getParameter ("reduction");
    essais::regler (parametre, 20.0f);
    auto bouton = creerBouton (processeur, "reduction", true, 0);
    essais::Scene scene (*bouton);
    essais::Gestes gestes (parametre);

    // The caption, an end label and the value text lie outside the slider's square.
    for (auto p : { juce::Point<float> (113.0f, 8.0f), juce::Point<float> (30.0f, 175.0f), juce::Point<float> (113.0f, 190.0f) })
    {
        scene.doubleCliquer (p);
        scene.presser (p);
        scene.glisser (p - juce::Point<float> (0.0f, 40.0f));
        scene.relacher (p - juce::Point<float> (0.0f, 40.0f));
    }
    EXPECT_FLOAT_EQ (parametre.convertFrom0to1 (parametre.getValue()), 20.0f);
    EXPECT_EQ (gestes.debuts, 0);
    EXPECT_EQ (gestes.changements, 0);
}
}
