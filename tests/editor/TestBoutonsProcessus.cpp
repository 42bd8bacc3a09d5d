// The LEARN and AUTO buttons: their texts, what they draw in each state, and what a click
// does to the parameter or to the AUTO controller.

#include "BoutonApprendre.h"
#include "BoutonAuto.h"
#include "DebruiteurEditor.h"
#include "DebruiteurProcessor.h"
#include "OutilsControles.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using BoutonApprendre = DebruiteurEditor::BoutonApprendre;
using BoutonAuto = DebruiteurEditor::BoutonAuto;
using Etat = velmora::autoreglage::Auto::Etat;
using essais::memeCouleur;

// Returns colour i of the light theme; every expected colour taken from it only matches because
// SetUp selects that theme first.
juce::Colour palette (int i) { return velmora::theme::clair()[i]; }
// Expected texts hold non-ASCII characters (the ellipsis, É, ê), so they are built from UTF-8
// before being compared with the buttons' juce::String texts.
juce::String utf8 (const char* texte) { return juce::String::fromUTF8 (texte); }

class Boutons : public ::testing::Test
{
protected:
    void SetUp() override { velmora::theme::choisirClair(); }

    // The size matches the LEARN button's rectangle in the window, so the pixel coordinates probed
    // below line up with its real layout.
    std::unique_ptr<BoutonApprendre> creerApprendre()
    {
        auto b = std::make_unique<BoutonApprendre> (processeur);
        b->setSize (134, 72);
        return b;
    }

    std::unique_ptr<BoutonAuto> creerAuto()
    {
        auto b = std::make_unique<BoutonAuto> (processeur);
        // The same 196 by 32 size the window gives the AUTO button.
        b->setSize (196, 32);
        return b;
    }

    // The "apprendre" parameter of the shared tree; tests set it, read its value and count its
    // gestures.
    juce::RangedAudioParameter& apprendre() { return *processeur.arbreParametres.getParameter ("apprendre"); }

    // Audible input for the controller's capture: k samples, stereo.
    void capturer (int k)
    {
        // The buffer keeps at least one sample so k of 0 still builds one, and the fill writes
        // only k samples of 0.25 per channel.
        juce::AudioBuffer<float> bloc (2, std::max (k, 1));
        bloc.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (bloc.getWritePointer (c), 0.25f, k);
        // With k of 0 nothing reaches the controller, so it stays at the start of listening.
        if (k > 0)
            processeur.reglageAuto.capturer (bloc);
    }

    // One processor per test; every button made by the fixture holds a reference to it.
    DebruiteurProcessor processeur;
};

//==============================================================================
// LEARN.

struct CasTextesApprendre
{
    bool apprend;
    // Written straight into the button; -1 and 0 both mean no learned noise, giving the hint
    // subtitle while idle, and -1 still shows "0,0 s" while learning.
    float secondes;
    const char* etiquette;
    const char* sousTitre;
};

class TextesApprendre : public Boutons, public ::testing::WithParamInterface<CasTextesApprendre>
{
};

// The parameter is set first, then the seconds, and only the texts are compared, with a comma as
// decimal mark.
TEST_P (TextesApprendre, CommeLUtilisateurLesLit)
{
    const auto& cas = GetParam();
    auto bouton = creerApprendre();
    essais::regler (apprendre(), cas.apprend ? 1.0f : 0.0f);
    bouton->secondes = cas.secondes;
    EXPECT_EQ (bouton->texteEtiquette(), utf8 (cas.etiquette));
    EXPECT_EQ (bouton->texteSousTitre(), utf8 (cas.sousTitre));
}

INSTANTIATE_TEST_SUITE_P (
    Situations, TextesApprendre,
    ::testing::Values (CasTextesApprendre { true, -1.0f, "Apprend… 0,0 s", "reclique pour garder ce bruit" },
                       CasTextesApprendre { true, 1.5f, "Apprend… 1,5 s", "reclique pour garder ce bruit" },
                       CasTextesApprendre { false, 3.5f, "Apprendre", "bruit appris : 3,5 s" },
                       CasTextesApprendre { false, 0.0f, "Apprendre", "sur un passage sans voix" },
                       CasTextesApprendre { false, -1.0f, "Apprendre", "sur un passage sans voix" }));

TEST_F (Boutons, ApprendreMontreLApprentissageLEmpreinteOuRien)
{
    auto bouton = creerApprendre();
    const juce::Point<float> pointBoite (97.5f, 26.5f);   // inside the box, clear of texts
    // Expected box colour while learning: the gradient from (0, 22) to (134, 54) read at
    // pointBoite.
    const auto degradeApprentissage = essais::degrade (juce::Colour (0xFF587F45u), { 0.0f, 22.0f }, juce::Colour (0xFF1C2A17u),
                                                       { 134.0f, 54.0f }, pointBoite);
    struct Cas
    {
        bool apprend;
        float secondes;
        juce::Colour led, boite;
    };
    // Idle with nothing learned, idle with 3.5 s learned (the LED colour at alpha 0xB2 over the
    // background), and learning.
    const Cas situations[] = {
        { false, -1.0f, palette (35), palette (1) },
        { false, 3.5f, essais::sur (palette (33).withAlpha (static_cast<juce::uint8> (0xB2)), palette (1)), palette (1) },
        // The host turns learning on: no click.
        { true, 0.0f, juce::Colour (0xFFD6EAC6u), degradeApprentissage },
    };
    for (const auto& cas : situations)
    {
        essais::regler (apprendre(), cas.apprend ? 1.0f : 0.0f);
        bouton->secondes = cas.secondes;
        // The button follows the parameter without being clicked.
        EXPECT_EQ (bouton->apprend, cas.apprend);
        // Snapshot at scale 1, so image pixels match component coordinates.
        const auto image = bouton->createComponentSnapshot (bouton->getLocalBounds());
        EXPECT_TRUE (memeCouleur (image.getPixelAt (18, 38), cas.led)) << cas.apprend << " " << cas.secondes;
        EXPECT_TRUE (memeCouleur (essais::sonde (image, pointBoite, 1.0f), cas.boite)) << cas.apprend << " " << cas.secondes;
    }
}

// Gestes counts gesture starts, ends and value changes made outside a gesture.
TEST_F (Boutons, ApprendreBasculeAuRelachementDansLaBoite)
{
    auto bouton = creerApprendre();
    essais::Scene scene (*bouton);
    essais::Gestes gestes (apprendre());

    scene.cliquer ({ 67.0f, 38.0f });
    EXPECT_TRUE (bouton->apprend);
    EXPECT_EQ (gestes.debuts, 1);

    // Dragged off the box before the release, or pressed on the subtitle: nothing.
    scene.presser ({ 67.0f, 38.0f });
    // Pressed in the box but released at y = 60, outside it; then a full click at y = 64 on the
    // subtitle.
    scene.glisser ({ 67.0f, 60.0f });
    scene.relacher ({ 67.0f, 60.0f });
    scene.cliquer ({ 67.0f, 64.0f });
    EXPECT_TRUE (bouton->apprend);
    EXPECT_EQ (gestes.debuts, 1);

    // Each toggle is one begin/end gesture: two clicks give two starts, two ends and no change
    // outside a gesture.
    scene.cliquer ({ 67.0f, 38.0f });
    EXPECT_FALSE (bouton->apprend);
    EXPECT_EQ (apprendre().getValue(), 0.0f);
    EXPECT_EQ (gestes.debuts, 2);
    EXPECT_EQ (gestes.fins, 2);
    EXPECT_EQ (gestes.changementsHors, 0);
}

//==============================================================================
// AUTO.

struct CasEcoute
{
    double frequence;
    double secondesEntendues;
    const char* libelle;
};

class LibellesEcoute : public Boutons, public ::testing::WithParamInterface<CasEcoute>
{
};

TEST_P (LibellesEcoute, CompteLesSecondesQuiRestent)
{
    const auto& cas = GetParam();
    processeur.prepareToPlay (cas.frequence, 512);
    auto bouton = creerAuto();
    processeur.reglageAuto.basculer (&processeur.arbreParametres);
    ASSERT_EQ (processeur.reglageAuto.lireEtat(), Etat::ecoute);

    // Capture length taken as six seconds rounded up: 264600 samples at 44100 Hz, 288000 at 48000
    // Hz.
    const int longueur = static_cast<int> (std::ceil (cas.frequence * 6.0));
    // Samples heard, rounded: 5.94 s at 48000 Hz gives 285120, leaving 0.06 s, which the label
    // rounds up to "1 s"; 0.001 s leaves 5.999 s, shown as "6 s".
    const int k = static_cast<int> (std::lround (cas.secondesEntendues * cas.frequence));
    capturer (k);
    // After the capture has moved, actualiser is expected to report true.
    EXPECT_TRUE (bouton->actualiser());
    EXPECT_EQ (bouton->libelle, utf8 (cas.libelle));
    EXPECT_NEAR (bouton->progression, static_cast<float> (k) / static_cast<float> (longueur), 1.0e-6f);
}

// Nothing heard asks for playback; the full six seconds shows "CALCUL…".
INSTANTIATE_TEST_SUITE_P (
    Positions, LibellesEcoute,
    ::testing::Values (CasEcoute { 44100.0, 0.0, "LANCE LA LECTURE…" }, CasEcoute { 48000.0, 0.0, "LANCE LA LECTURE…" },
                       CasEcoute { 44100.0, 0.001, "ÉCOUTE… 6 s" }, CasEcoute { 48000.0, 0.001, "ÉCOUTE… 6 s" },
                       CasEcoute { 44100.0, 3.0, "ÉCOUTE… 3 s" }, CasEcoute { 48000.0, 3.0, "ÉCOUTE… 3 s" },
                       CasEcoute { 44100.0, 5.94, "ÉCOUTE… 1 s" }, CasEcoute { 48000.0, 5.94, "ÉCOUTE… 1 s" },
                       CasEcoute { 44100.0, 6.0, "CALCUL…" }, CasEcoute { 48000.0, 6.0, "CALCUL…" }));

TEST_F (Boutons, LaProgressionEstBorneeEtNulleAvantLaPreparation)
{
    auto& reglage = processeur.reglageAuto;
    // Before prepareToPlay there is no capture length and progress is 0.
    EXPECT_EQ (reglage.progressionCapture(), 0.0f);

    processeur.prepareToPlay (48000.0, 512);
    auto bouton = creerAuto();
    reglage.basculer (&processeur.arbreParametres);
    // Once the capture is full the position may run past its length.
    reglage.positionEcriture.store (reglage.longueurCapture() + 4096);
    EXPECT_EQ (reglage.progressionCapture(), 1.0f);
    bouton->actualiser();
    EXPECT_EQ (bouton->libelle, utf8 ("CALCUL…"));
    EXPECT_EQ (bouton->progression, 1.0f);
}

TEST_F (Boutons, AutoSuitLesEtatsDuControleur)
{
    // Without prepareToPlay the toggle ends in the error state.
    auto bouton = creerAuto();
    // Not prepared: the click ends in the error state, which shows "AUTO".
    processeur.reglageAuto.basculer (&processeur.arbreParametres);
    ASSERT_EQ (processeur.reglageAuto.lireEtat(), Etat::erreur);
    bouton->actualiser();
    EXPECT_EQ (bouton->libelle, "AUTO");

    const std::pair<Etat, const char*> etats[] = {
        { Etat::calcul, "CALCUL…" }, { Etat::applique, "ANNULER L'AUTO" }, { Etat::repos, "AUTO" }
    };
    for (const auto& [etat, libelle] : etats)
    {
        // The state is stored directly so each label is checked without driving the controller.
        processeur.reglageAuto.etat.store (static_cast<int> (etat));
        bouton->actualiser();
        EXPECT_EQ (bouton->libelle, utf8 (libelle));
    }
}

TEST_F (Boutons, AutoDessineSonEtat)
{
    processeur.prepareToPlay (48000.0, 512);
    auto bouton = creerAuto();
    auto& reglage = processeur.reglageAuto;
    // point lies on the status dot, fond on the background near the top edge.
    const juce::Point<float> point (18.5f, 15.5f), fond (100.5f, 4.5f);

    // The second argument clips the snapshot to the button; echelle sets the pixels per unit.
    const auto image = [&bouton] (float echelle) { return bouton->createComponentSnapshot (bouton->getLocalBounds(), true, echelle); };

    // Idle.
    bouton->actualiser();
    auto img = image (1.0f);
    EXPECT_TRUE (memeCouleur (essais::sonde (img, point, 1.0f), palette (35)));
    EXPECT_TRUE (memeCouleur (essais::sonde (img, fond, 1.0f), palette (1)));

    // Listening, halfway: the pulsing dot between its two colours, half the bar filled.
    reglage.basculer (&processeur.arbreParametres);
    // Half the capture length, so half the bar should be filled.
    capturer (reglage.longueurCapture() / 2);
    bouton->actualiser();
    img = image (1.0f);
    // The dot pulses over time, so only its red and green are checked, each within 3 of the range
    // between its two colours.
    const auto d = essais::sonde (img, point, 1.0f);
    const auto a = palette (33), b = palette (34);
    EXPECT_GE (d.getGreen(), std::min (a.getGreen(), b.getGreen()) - 3);
    EXPECT_LE (d.getGreen(), std::max (a.getGreen(), b.getGreen()) + 3);
    EXPECT_GE (d.getRed(), std::min (a.getRed(), b.getRed()) - 3);
    EXPECT_LE (d.getRed(), std::max (a.getRed(), b.getRed()) + 3);
    // x = 60 lies in the filled part of the bar, x = 180 beyond it.
    EXPECT_TRUE (memeCouleur (essais::sonde (img, { 60.5f, 26.5f }, 1.0f), palette (26)));
    EXPECT_TRUE (memeCouleur (essais::sonde (img, { 180.5f, 26.5f }, 1.0f), palette (3)));

    // Values applied: the green gradient, the dark dot; lighter under the mouse.
    reglage.etat.store (static_cast<int> (Etat::applique));
    bouton->actualiser();
    // The applied gradient runs corner to corner of the 196 by 32 button and is read at fond.
    const auto vert = essais::degrade (juce::Colour (0xFFD6EAC6u), { 0.5f, 0.5f }, juce::Colour (0xFF74A05Fu), { 195.5f, 31.5f }, fond);
    img = image (1.0f);
    EXPECT_TRUE (memeCouleur (essais::sonde (img, point, 1.0f), juce::Colour (0xFF0D140Bu)));
    EXPECT_TRUE (memeCouleur (essais::sonde (img, fond, 1.0f), vert));
    // survole is set directly; hovering lays white at alpha 0xCC... rather 0x26 over the gradient.
    bouton->survole = true;
    img = image (1.0f);
    EXPECT_TRUE (memeCouleur (essais::sonde (img, fond, 1.0f), essais::sur (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x26)), vert)));
    bouton->survole = false;

    // Error: the amber border (its left edge, which at twice the scale has a pixel of its own).
    reglage.etat.store (static_cast<int> (Etat::erreur));
    bouton->actualiser();
    // At scale 2, pixel (0, 32) is the button's left edge at y = 16, where the border has a pixel
    // of its own.
    img = image (2.0f);
    EXPECT_TRUE (memeCouleur (img.getPixelAt (0, 32), palette (14).withAlpha (static_cast<juce::uint8> (0xCC))));
    EXPECT_TRUE (memeCouleur (essais::sonde (img, point, 2.0f), palette (35)));
}

TEST_F (Boutons, UnClicSurAutoPasseAuControleur)
{
    processeur.prepareToPlay (48000.0, 512);
    auto bouton = creerAuto();
    int clics = 0;
    // surClic counts every click the button accepts.
    bouton->surClic = [&clics] { ++clics; };
    essais::Scene scene (*bouton);
    auto& reglage = processeur.reglageAuto;

    // The label already reads the listening text right after the click, with no actualiser call.
    scene.cliquer ({ 100.0f, 16.0f });
    EXPECT_EQ (reglage.lireEtat(), Etat::ecoute);
    EXPECT_EQ (bouton->libelle, utf8 ("LANCE LA LECTURE…"));
    EXPECT_EQ (clics, 1);

    // Released off the button: no click.
    scene.presser ({ 100.0f, 16.0f });
    // y = 40 is below the 32-pixel-high button.
    scene.glisser ({ 100.0f, 40.0f });
    scene.relacher ({ 100.0f, 40.0f });
    EXPECT_EQ (reglage.lireEtat(), Etat::ecoute);
    EXPECT_EQ (clics, 1);

    // A second click while listening returns the controller to rest and sets its message.
    scene.cliquer ({ 100.0f, 16.0f });
    EXPECT_EQ (reglage.lireEtat(), Etat::repos);
    EXPECT_EQ (reglage.lireMessage(), utf8 ("Auto arrêté."));
    EXPECT_EQ (bouton->libelle, "AUTO");
    EXPECT_EQ (clics, 2);
}
}
