#include "Polices.h"

#include <gtest/gtest.h>

namespace
{
TEST (Polices, sontLesPolicesParDefautAuxTaillesEtStylesDemandes)
{
    const auto titre = policeTitre (13.0f);
    EXPECT_EQ (titre.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (titre.getHeight(), 13.0f);
    EXPECT_TRUE (titre.isBold());
    EXPECT_FLOAT_EQ (titre.getExtraKerningFactor(), 0.16f);

    for (const bool gras : { false, true })
    {
        const auto texte = police (11.5f, gras);
        EXPECT_EQ (texte.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_FLOAT_EQ (texte.getHeight(), 11.5f);
        EXPECT_EQ (texte.isBold(), gras);
        EXPECT_FLOAT_EQ (texte.getExtraKerningFactor(), 0.0f);

        const auto chiffres = policeChiffres (12.0f, gras);
        EXPECT_EQ (chiffres.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
        EXPECT_FLOAT_EQ (chiffres.getHeight(), 12.0f);
        EXPECT_EQ (chiffres.isBold(), gras);
    }
}

// The fault these fonts guard against: a typeface that resolves to nothing draws no text.
TEST (Polices, dessinentDuTexte)
{
    EXPECT_GT (police (14.0f, false).getStringWidthFloat ("Bruit de fond"), 20.0f);
    EXPECT_GT (policeTitre (14.0f).getStringWidthFloat ("REDUCTION"), 20.0f);

    // Figures keep their width as they change.
    const auto chiffres = policeChiffres (14.0f, false);
    const float un = chiffres.getStringWidthFloat ("11,1");
    EXPECT_GT (un, 10.0f);
    EXPECT_NEAR (chiffres.getStringWidthFloat ("88,8"), un, 0.01f);

    // The caption's extra spacing widens the text by 0.16 of the height per letter.
    auto sansEspacement = policeTitre (14.0f);
    sansEspacement.setExtraKerningFactor (0.0f);
    EXPECT_NEAR (policeTitre (14.0f).getStringWidthFloat ("AUTO") - sansEspacement.getStringWidthFloat ("AUTO"),
                 4 * 0.16f * 14.0f, 1.0f);
}
} // namespace
