// The two palettes, the current palette while editors exist, the tooltip window's colours and
// the editor's following of the system's dark mode.

#include "DebruiteurEditor.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
namespace theme = velmora::theme;

// Both variants, entry by entry; entries 0, 12 and 13 have no role and are not compared.
const juce::uint32 attendues[39][2] = {
    { 0, 0 },                           { 0xFFFFFFFF, 0xFF101410 }, { 0xFFDDDBE6, 0xFF1D241C },
    { 0xFFCBC8D8, 0xFF2C362B },         { 0xFFF3F1F7, 0xFF2C362B }, { 0xFF17151F, 0xFFE9EEE6 },
    { 0xFF4B485E, 0xFFC3CDBF },         { 0xFF6D6A80, 0x8CE9EEE6 }, { 0xFF6D6A80, 0x73E9EEE6 },
    { 0xFF6D6A80, 0x80E9EEE6 },         { 0xFF5C596F, 0x99E9EEE6 }, { 0xFFB3AFC2, 0x80E9EEE6 },
    { 0, 0 },                           { 0, 0 },                   { 0xFF9A5A08, 0xFFF59E0B },
    { 0xFFFFFFFF, 0xFF141914 },         { 0xFFFAF9FC, 0xFF0A0D0A }, { 0xFFB9B6C6, 0xFF000000 },
    { 0xFFFFFFFF, 0xFFFFFFFF },         { 0xFFFFFFFF, 0xFF0C100C }, { 0xFFFAF9FC, 0xFF040504 },
    { 0x1F17151F, 0x17A6CC8F },         { 0x4D437332, 0x30A6CC8F }, { 0xFF747D71, 0xFF9AA597 },
    { 0xFFE6E4EE, 0xFF1C231B },         { 0xFF5A5040, 0xFFF3EEDB }, { 0xFF437332, 0xFFA6CC8F },
    { 0xFF2F5F22, 0xFFD6EAC6 },         { 0xFF4B485E, 0xFFD6EAC6 }, { 0xFF437332, 0xE6D6EAC6 },
    { 0xFF437332, 0xBFD6EAC6 },         { 0xF0E8F2E1, 0xF01C2A17 }, { 0xFFFFFFFF, 0xFFE9EEE6 },
    { 0xFF74A05F, 0xFFA6CC8F },         { 0xFFA6CC8F, 0xFFD6EAC6 }, { 0xFFCFCCD9, 0xFF253023 },
    { 0xFF17151F, 0xFFFFFFFF },         { 0xFF74A05F, 0xFFD6EAC6 }, { 0xFF3E5A31, 0xFF74A05F },
};

TEST (Theme, LesDeuxPalettesEntreeParEntree)
{
    // attendues has 39 rows, so Palette::taille must not exceed 39.
    for (int i = 0; i < theme::Palette::taille; ++i)
    {
        if (i == 0 || i == 12 || i == 13)
            continue;
        SCOPED_TRACE (i);
        EXPECT_EQ (theme::clair().couleurs[(size_t) i], attendues[i][0]);
        EXPECT_EQ (theme::sombre().couleurs[(size_t) i], attendues[i][1]);
    }
}

TEST (Theme, LeVertFonceDuLogoEstLeVertDuBoutonAssombri)
{
    // Colour::darker(0.4): each of red, green and blue divided by 1.4 and truncated.
    EXPECT_EQ (juce::Colour (0xFF587F45).darker (0.4f).getARGB(), theme::clair().couleurs[38]);
    // 0x58 / 1.4 = 62.86 → 0x3E, 0x7F / 1.4 = 90.7 → 0x5A and 0x45 / 1.4 = 49.3 → 0x31, giving
    // 0xFF3E5A31: entry 38 of the light palette.
    EXPECT_EQ (theme::clair()[38], juce::Colour ((juce::uint8) (0x58 / 1.4), (juce::uint8) (0x7F / 1.4),
                                                 (juce::uint8) (0x45 / 1.4), (juce::uint8) 0xFF));
}

// Nested editors, a new appliquerTheme and the end of every editor all leave the light palette
// current.
TEST (Theme, TantQuUnEditeurExisteLaPaletteCouranteEstLaClaire)
{
    DebruiteurProcessor processeur, autre;
    {
        DebruiteurEditor premier (processeur);
        EXPECT_EQ (&theme::courant(), &theme::clair());
        {
            DebruiteurEditor second (autre);
            EXPECT_EQ (&theme::courant(), &theme::clair());
        }
        EXPECT_EQ (&theme::courant(), &theme::clair());
        premier.appliquerTheme();
        EXPECT_EQ (&theme::courant(), &theme::clair());
    }
    EXPECT_EQ (&theme::courant(), &theme::clair());
}

TEST (Theme, LesBullesDAideSontBlanchesAuTexteSombre)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);

    // The tooltip window uses the editor's apparence and is a child of the editor. Its three
    // colours equal light palette entries 1, 5 and 3.
    EXPECT_EQ (&editeur.infoBulles.getLookAndFeel(), &editeur.apparence);
    EXPECT_EQ (editeur.infoBulles.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (editeur.infoBulles.findColour (juce::TooltipWindow::textColourId).getARGB(), 0xFF17151Fu);
    EXPECT_EQ (editeur.infoBulles.findColour (juce::TooltipWindow::outlineColourId).getARGB(), 0xFFCBC8D8u);
    EXPECT_EQ (editeur.infoBulles.getParentComponent(), &editeur);
}

TEST (Theme, UnChangementDuModeSombreNonSignaleEstVuEnTrenteTics)
{
    DebruiteurProcessor processeur;
    DebruiteurEditor editeur (processeur);
    // The timer is stopped so that only the ticks below count.
    editeur.stopTimer();

    int appels = 0;
    // Counts how many times a change is reported and applies the theme as the editor would.
    editeur.suiviTheme.surChangement = [&] (bool) { ++appels; editeur.appliquerTheme(); };

    // The system's setting as the editor last saw it is made stale, as after a change the
    // desktop did not report.
    editeur.suiviTheme.sombre = ! theme::estSombre();
    // The loop stops at the first report. The poll must therefore catch the stale value within
    // ticsParSondageTheme ticks.
    for (int i = 0; i < DebruiteurEditor::ticsParSondageTheme && appels == 0; ++i)
        editeur.timerCallback();

    EXPECT_EQ (appels, 1);
    // After the report, the stored setting matches the system again, yet the palette stays light.
    EXPECT_EQ (editeur.suiviTheme.sombre, theme::estSombre());
    EXPECT_EQ (&theme::courant(), &theme::clair());
    EXPECT_EQ (editeur.infoBulles.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xFFFFFFFFu);

    // A notification for an unchanged state calls nothing, nor do thirty more ticks.
    editeur.suiviTheme.darkModeSettingChanged();
    for (int i = 0; i < DebruiteurEditor::ticsParSondageTheme; ++i)
        editeur.timerCallback();
    EXPECT_EQ (appels, 1);
}
}
