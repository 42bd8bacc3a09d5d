/*
 * Checks the number-text helpers byte by byte, then where pointSurCercle places a point.
 * texteNombre writes a decimal comma; with 0 decimals, 12.5 still shows "12,5" while 12.0 shows
 * "12". texteSigne puts "+" or U+2212 before the value, halves round away from zero, and a value
 * that rounds to zero carries no sign. texteOuVide turns null into an empty text and reads other
 * input as UTF-8.
 */
#include "PointSurCercle.h"
#include "TexteNombre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Expected texts as UTF-8 bytes; U+2212 is E2 88 92.
const std::string moins = "\xe2\x88\x92";

struct CasTexte
{
    const char* appel;
    juce::String texte;
    std::string octets;
};

// Failure messages then show the call text of the case that failed.
void PrintTo (const CasTexte& c, std::ostream* os) { *os << c.appel; }

class TexteNombres : public ::testing::TestWithParam<CasTexte> {};

TEST_P (TexteNombres, donneExactementCesOctets)
{
    const auto& c = GetParam();
    EXPECT_EQ (c.texte.toStdString(), c.octets);
}

// Cases are named cas0, cas1 and so on, since the call texts hold characters a test name cannot.
INSTANTIATE_TEST_SUITE_P (
    Table, TexteNombres,
    ::testing::Values (
        CasTexte { "texteNombre(40.0, 1)", texteNombre (40.0, 1), "40,0" },
        CasTexte { "texteNombre(12.34, 1)", texteNombre (12.34, 1), "12,3" },
        CasTexte { "texteNombre(0.0, 1)", texteNombre (0.0, 1), "0,0" },
        CasTexte { "texteNombre(12.5, 0)", texteNombre (12.5, 0), "12,5" },
        CasTexte { "texteNombre(12.0, 0)", texteNombre (12.0, 0), "12" },
        CasTexte { "texteNombre(-3.25, 2)", texteNombre (-3.25, 2), "-3,25" },
        CasTexte { "texteSigne(12.0, 1)", texteSigne (12.0, 1), "+12,0" },
        CasTexte { "texteSigne(-12.0, 1)", texteSigne (-12.0, 1), moins + "12,0" },
        CasTexte { "texteSigne(0.0, 1)", texteSigne (0.0, 1), "0,0" },
        CasTexte { "texteSigne(-0.04, 1)", texteSigne (-0.04, 1), "0,0" },
        CasTexte { "texteSigne(-62.4, 0)", texteSigne (-62.4, 0), moins + "62" },
        CasTexte { "texteSigne(2.5, 0)", texteSigne (2.5, 0), "+3" },
        CasTexte { "texteSigne(-2.5, 0)", texteSigne (-2.5, 0), moins + "3" },
        CasTexte { "texteSigne(-0.05, 1)", texteSigne (-0.05, 1), moins + "0,1" },
        CasTexte { "texteOuVide(nullptr)", texteOuVide (nullptr), "" },
        CasTexte { "texteOuVide(\"r\xc3\xa9" "duction\")", texteOuVide ("r\xc3\xa9" "duction"), "r\xc3\xa9" "duction" }),
    [] (const ::testing::TestParamInfo<CasTexte>& p) { return "cas" + std::to_string (p.index); });

// Three bytes must give one character, which shows the input is decoded as UTF-8 rather than one
// byte per character.
TEST (TexteOuVide, leSigneMoinsEstUnSeulCaractere)
{
    const auto s = texteOuVide ("\xe2\x88\x92");
    EXPECT_EQ (s.length(), 1);
    EXPECT_EQ (static_cast<juce::juce_wchar> (s[0]), static_cast<juce::juce_wchar> (0x2212));
}

// Angle 0 points up and angles grow clockwise: x = cx + r·sin a, y = cy − r·cos a. At pi around
// (100, 50) with r = 20, that gives (100, 70).
TEST (PointSurCercle, partDeMidiEtTourneDansLeSensDesAiguilles)
{
    const juce::Point<float> origine (0.0f, 0.0f);
    const float pi = juce::MathConstants<float>::pi;

    const auto haut = pointSurCercle (origine, 0.0f, 10.0f);
    EXPECT_NEAR (haut.x, 0.0f, 1e-5f);
    EXPECT_NEAR (haut.y, -10.0f, 1e-5f); // straight up: y grows downwards on screen

    const auto droite = pointSurCercle (origine, pi / 2.0f, 10.0f);
    EXPECT_NEAR (droite.x, 10.0f, 1e-5f);
    EXPECT_NEAR (droite.y, 0.0f, 1e-5f);

    const auto basGauche = pointSurCercle (origine, -0.75f * pi, 10.0f);
    EXPECT_LT (basGauche.x, 0.0f);
    EXPECT_GT (basGauche.y, 0.0f);
    EXPECT_NEAR (basGauche.getDistanceFromOrigin(), 10.0f, 1e-4f);

    const auto decale = pointSurCercle ({ 100.0f, 50.0f }, pi, 20.0f);
    EXPECT_NEAR (decale.x, 100.0f, 1e-4f);
    EXPECT_NEAR (decale.y, 70.0f, 1e-4f);
}
} // namespace
