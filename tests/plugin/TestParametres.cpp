/*
 * Checks the ten parameters a host sees on a new DebruiteurProcessor against a hand-written table:
 * their kind, identifier, name, unit, range, step and default. It then checks the text shown for
 * sample values, how typed text maps back into each range, and how lireReglages turns the tree's
 * raw atomics into a rounded, clamped Reglages snapshot. A fixture builds one processor per test
 * and fetches parameters by identifier from its arbreParametres. tableAttendue must follow the
 * order in which the processor lists its parameters, because the first test pairs them by index.
 * Tests that write raw values restore each one before the next case, so only one field ever
 * differs from the defaults.
 */
#include "DebruiteurProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The four JUCE parameter classes a parameter may belong to; estDuGenre turns each into a
// dynamic_cast check.
enum class Genre { flottant, choix, entier, interrupteur };

// One row of what the host should show; debut, fin, pas and defaut are plain values, not
// normalised ones, so the test converts with convertFrom0to1 before comparing.
struct ParametreAttendu
{
    const char* id;
    const char* nom;
    Genre genre;
    float debut, fin, pas, defaut;
    // The label shown next to the value; it is empty for parameters without a unit.
    const char* unite;
};

// What a host shows, in the order it lists the parameters.
const ParametreAttendu tableAttendue[] = {
    { "reduction",   "Reduction",   Genre::flottant,     0.0f,  40.0f, 0.1f, 12.0f,  "dB" },
    { "sensibilite", "Sensitivity", Genre::flottant,     0.0f,  10.0f, 0.1f, 5.0f,   ""   },
    { "lissage",     "Smoothing",   Genre::flottant,     0.0f,  100.0f, 1.0f, 50.0f, "%"  },
    { "ronflement",  "Hum",         Genre::choix,        0.0f,  2.0f,  1.0f, 0.0f,   ""   },
    { "harmoniques", "Harmonics",   Genre::entier,       1.0f,  12.0f, 1.0f, 6.0f,   ""   },
    { "adaptatif",   "Adaptive",    Genre::interrupteur, 0.0f,  1.0f,  1.0f, 1.0f,   ""   },
    { "apprendre",   "Learn",       Genre::interrupteur, 0.0f,  1.0f,  1.0f, 0.0f,   ""   },
    { "ecoute",      "Listen",      Genre::interrupteur, 0.0f,  1.0f,  1.0f, 0.0f,   ""   },
    { "mix",         "Mix",         Genre::flottant,     0.0f,  100.0f, 1.0f, 100.0f, "%" },
    { "sortie",      "Output",      Genre::flottant,     -12.0f, 12.0f, 0.1f, 0.0f,  "dB" },
};

// True when p is of the JUCE class named by g; only the cast is checked, so a subclass of that
// class also passes.
bool estDuGenre (juce::AudioProcessorParameter* p, Genre g)
{
    switch (g)
    {
        case Genre::flottant:     return dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr;
        case Genre::choix:        return dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr;
        case Genre::entier:       return dynamic_cast<juce::AudioParameterInt*> (p) != nullptr;
        case Genre::interrupteur: return dynamic_cast<juce::AudioParameterBool*> (p) != nullptr;
    }
    // Reached only if g holds a value outside the four enumerators handled by the switch.
    return false;
}

class Parametres : public ::testing::Test
{
protected:
    // A new processor for each test, so values set in one test never reach another.
    std::unique_ptr<DebruiteurProcessor> processeur = std::make_unique<DebruiteurProcessor>();

    juce::RangedAudioParameter& parametre (const char* id)
    {
        auto* p = processeur->arbreParametres.getParameter (id);
        // The identifier goes into the failure message so a mistyped id in a table is easy to
        // find.
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // The text a host shows for a plain value.
    juce::String texte (const char* id, float valeur)
    {
        auto& p = parametre (id);
        // getText takes a normalised value, so the plain value is converted first; 100 is the
        // maximum length passed to the text function.
        return p.getText (p.convertTo0to1 (valeur), 100);
    }
};
} // namespace

// Walks the host's parameter list in order and checks each entry against the tableAttendue row
// with the same index.
TEST_F (Parametres, TheHostListsTheTenParametersWithTheirRangesDefaultsAndUnits)
{
    const auto& liste = processeur->getParameters();
    // The loop below reads rows 0 to 9 of the table, so the count must match before any indexing.
    ASSERT_EQ (liste.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto& a = tableAttendue[i];
        SCOPED_TRACE (a.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (liste[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (estDuGenre (p, a.genre));
        EXPECT_EQ (p->getParameterID(), a.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), a.nom);
        EXPECT_EQ (p->getLabel(), a.unite);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& plage = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (plage.start, a.debut);
        EXPECT_FLOAT_EQ (plage.end, a.fin);
        EXPECT_FLOAT_EQ (plage.interval, a.pas);
        // A skew of 1 means a linear map from plain to normalised values, so the 12 dB default of
        // reduction over 0..40 normalises to 0.3.
        EXPECT_FLOAT_EQ (plage.skew, 1.0f);
        EXPECT_FALSE (plage.symmetricSkew);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), a.defaut);
        // getValue is the current value; a new processor must start at its default.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), a.defaut);
    }
}

TEST_F (Parametres, HumOffersItsThreeChoicesInOrder)
{
    auto* hum = dynamic_cast<juce::AudioParameterChoice*> (&parametre ("ronflement"));
    ASSERT_NE (hum, nullptr);
    // Choice index 0 is Off, 1 is 50 Hz and 2 is 60 Hz, the same numbers the snapshot later stores
    // in ronflement.
    EXPECT_EQ (hum->choices, (juce::StringArray { "Off", "50 Hz", "60 Hz" }));
}

TEST_F (Parametres, ValueTextsAsTheHostShowsThem)
{
    struct Cas { const char* id; float valeur; const char* attendu; };
    // A float with a 0.1 step shows one decimal, and percentages and counts show none. sortie adds
    // + to positive values, so 3 gives +3.0 but 0 gives 0.0 with no sign, and switches read On or
    // Off.
    const Cas table[] = {
        { "reduction", 12.0f, "12.0" },   { "reduction", 0.0f, "0.0" },     { "reduction", 40.0f, "40.0" },
        { "reduction", 12.3f, "12.3" },   { "sensibilite", 5.0f, "5.0" },   { "sensibilite", 0.1f, "0.1" },
        { "lissage", 50.0f, "50" },       { "lissage", 0.0f, "0" },         { "lissage", 100.0f, "100" },
        { "ronflement", 0.0f, "Off" },    { "ronflement", 1.0f, "50 Hz" },  { "ronflement", 2.0f, "60 Hz" },
        { "harmoniques", 1.0f, "1" },     { "harmoniques", 6.0f, "6" },     { "harmoniques", 12.0f, "12" },
        { "adaptatif", 1.0f, "On" },      { "adaptatif", 0.0f, "Off" },     { "apprendre", 0.0f, "Off" },
        { "ecoute", 1.0f, "On" },         { "mix", 100.0f, "100" },         { "mix", 0.0f, "0" },
        { "mix", 37.0f, "37" },           { "sortie", 0.0f, "0.0" },        { "sortie", 3.0f, "+3.0" },
        { "sortie", -3.0f, "-3.0" },      { "sortie", 12.0f, "+12.0" },     { "sortie", -12.0f, "-12.0" },
        { "sortie", 0.1f, "+0.1" },       { "sortie", -0.1f, "-0.1" },
    };
    for (const auto& c : table)
        EXPECT_EQ (texte (c.id, c.valeur), c.attendu) << c.id << " = " << c.valeur;
}

// What a host's user types, passed on through getValueForText: read as the framework reads it
// (the leading number, "on"/"off" for switches), but a long exponent or digit string never
// overflows the reader and no text gives a NaN: each value lands in the parameter's range.
TEST_F (Parametres, LeTexteDUnHoteDonneToujoursUneValeurDeLaPlage)
{
    struct Cas
    {
        const char* id;
        const char* texte;
        float brut;   // the plain value the parameter takes
    };
    // Typed text is snapped to the parameter's step and clamped to its range. "12.34" lands on
    // 12.3, "+7,5" reads only 7 because the comma ends the number, "1e99999999999" clamps to 40,
    // and "nan", "inf" and "abc" give reduction's bottom of 0. For switches, "yes" and "2" mean
    // on, but "0.5" means off.
    const Cas table[] = {
        { "reduction", "12.34", 12.3f },
        { "reduction", " 18 dB", 18.0f },
        { "reduction", "+7,5", 7.0f },
        { "reduction", "1e99999999999", 40.0f },
        { "reduction", "-1e99999999999", 0.0f },
        { "reduction", "1e-400", 0.0f },
        { "reduction", "nan", 0.0f },
        { "reduction", "inf", 0.0f },
        { "reduction", "abc", 0.0f },
        { "sortie", "-12 dB", -12.0f },
        { "sortie", "+-5", 0.0f },
        { "sortie", "-+5", 0.0f },
        { "sortie", "+5 dB", 5.0f },
        { "sortie", "1e-400", 0.0f },
        { "sortie", "-99999999999999999999", -12.0f },
        { "harmoniques", "6.7", 6.0f },
        { "harmoniques", "99999999999", 12.0f },
        { "harmoniques", "-2147483648", 1.0f },
        { "harmoniques", "1e99999999999", 12.0f },
        { "adaptatif", "Off", 0.0f },
        { "adaptatif", "yes", 1.0f },
        { "adaptatif", "2", 1.0f },
        { "adaptatif", "0.5", 0.0f },
        { "adaptatif", "99999999999", 1.0f },
        { "ecoute", "nan", 0.0f },
    };
    for (const auto& c : table)
    {
        auto& p = parametre (c.id);
        const float normalisee = p.getValueForText (c.texte);
        // The normalised value is checked to be finite and within 0..1 before it is converted
        // back, so a NaN is caught here and not hidden by the plain comparison.
        ASSERT_TRUE (std::isfinite (normalisee) && normalisee >= 0.0f && normalisee <= 1.0f) << c.id << " " << c.texte << " -> " << normalisee;
        // The 1e-4 tolerance absorbs the float round trip through the normalised value.
        EXPECT_NEAR (p.convertFrom0to1 (normalisee), c.brut, 1.0e-4f) << c.id << " " << c.texte;
    }
}

// Calls the three text functions directly with plain values. texteUneDecimale rounds to one
// decimal. texteEntier rounds ties to even, so 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
// texteSortie adds + only when the rounded value is positive, so 0.04 gives 0.0 but 0.05 gives
// +0.1.
TEST (TextesDeValeur, RoundingAndSignAtTheEdges)
{
    // A pointer to any of the three text functions, each taking the value and a maximum length.
    struct Cas { juce::String (*fonction) (float, int); float valeur; const char* attendu; };
    const Cas table[] = {
        { texteUneDecimale, 12.0f, "12.0" }, { texteUneDecimale, 12.04f, "12.0" }, { texteUneDecimale, 0.06f, "0.1" },
        { texteEntier, 0.0f, "0" },          { texteEntier, 100.0f, "100" },       { texteEntier, 49.6f, "50" },
        { texteEntier, 0.5f, "0" },          { texteEntier, 1.5f, "2" },           { texteEntier, 2.5f, "2" },
        { texteSortie, 0.04f, "0.0" },       { texteSortie, 0.0f, "0.0" },         { texteSortie, 0.05f, "+0.1" },
        { texteSortie, 12.0f, "+12.0" },     { texteSortie, -12.0f, "-12.0" },     { texteSortie, 3.0f, "+3.0" },
    };
    for (const auto& c : table)
    {
        EXPECT_EQ (c.fonction (c.valeur, 100), c.attendu) << c.valeur;
        // With a limit of 2, the full text such as +12.0 still comes back, so the length argument
        // does not shorten the result.
        EXPECT_EQ (c.fonction (c.valeur, 2), c.attendu) << c.valeur << " (the host's length limit is not applied)";
    }
}

// The raw values are written straight into the tree's atomics, as an automation write would
// leave them, and the snapshot rounds and clamps each field on its own.
TEST_F (Parametres, SnapshotRoundsAndClampsEachRawValue)
{
    const Reglages parDefaut;
    // The snapshot of a new processor equals a default Reglages, which lets each case below expect
    // the defaults with one field changed.
    EXPECT_EQ (processeur->lireReglages(), parDefaut);

    struct Cas { int index; float brute; Reglages attendu; };
    // Copies the defaults and lets a lambda change one field, giving the expected snapshot after a
    // single raw write.
    const auto avec = [&] (auto modifier) { auto r = parDefaut; modifier (r); return r; };
    // The index is the position in valeursBrutes, in the order of tableAttendue (0 is reduction, 3
    // ronflement, 9 sortie). The cases show one-decimal rounding (12.04 gives 12.0), clamping to
    // the range (13 harmonics give 12, -1 for ronflement gives 0), and switches that turn on only
    // above 0.5.
    const Cas table[] = {
        { 0, 12.04f, avec ([] (Reglages& r) { r.reduction = 12.0f; }) },
        { 0, 0.14f,  avec ([] (Reglages& r) { r.reduction = 0.1f; }) },
        { 0, 39.96f, avec ([] (Reglages& r) { r.reduction = 40.0f; }) },
        { 1, 4.96f,  avec ([] (Reglages& r) { r.sensibilite = 5.0f; }) },
        { 1, 0.0f,   avec ([] (Reglages& r) { r.sensibilite = 0.0f; }) },
        { 2, 49.5f,  avec ([] (Reglages& r) { r.lissage = 50.0f; }) },  // halves away from zero
        { 2, 50.4f,  avec ([] (Reglages& r) { r.lissage = 50.0f; }) },
        { 3, 2.6f,   avec ([] (Reglages& r) { r.ronflement = 2; }) },
        { 3, 0.5f,   avec ([] (Reglages& r) { r.ronflement = 0; }) },   // tie to even
        { 3, 1.5f,   avec ([] (Reglages& r) { r.ronflement = 2; }) },   // tie to even
        { 3, -1.0f,  avec ([] (Reglages& r) { r.ronflement = 0; }) },
        { 3, 7.0f,   avec ([] (Reglages& r) { r.ronflement = 2; }) },
        { 4, 0.0f,   avec ([] (Reglages& r) { r.harmoniques = 1; }) },
        { 4, 13.0f,  avec ([] (Reglages& r) { r.harmoniques = 12; }) },
        { 4, 6.5f,   avec ([] (Reglages& r) { r.harmoniques = 6; }) },
        { 4, 7.5f,   avec ([] (Reglages& r) { r.harmoniques = 8; }) },
        { 5, 0.5f,   avec ([] (Reglages& r) { r.adaptatif = false; }) },
        { 5, 0.51f,  avec ([] (Reglages& r) { r.adaptatif = true; }) },
        { 6, 0.5f,   avec ([] (Reglages& r) { r.apprendre = false; }) },
        { 6, 1.0f,   avec ([] (Reglages& r) { r.apprendre = true; }) },
        { 7, 0.6f,   avec ([] (Reglages& r) { r.ecoute = true; }) },
        { 8, 99.5f,  avec ([] (Reglages& r) { r.mix = 100.0f; }) },
        { 8, 0.4f,   avec ([] (Reglages& r) { r.mix = 0.0f; }) },
        { 9, -3.04f, avec ([] (Reglages& r) { r.sortie = -3.0f; }) },
        { 9, 11.96f, avec ([] (Reglages& r) { r.sortie = 12.0f; }) },
    };

    for (const auto& c : table)
    {
        auto& brute = *processeur->valeursBrutes[(size_t) c.index];
        // The previous raw value is saved and stored back after the read, so every case starts
        // from the defaults.
        const float avant = brute.load();
        brute.store (c.brute);
        const auto r = processeur->lireReglages();
        brute.store (avant);

        // identifiantsParametres names the raw field that was written, for the failure output.
        SCOPED_TRACE (juce::String (identifiantsParametres[c.index]) + " = " + juce::String (c.brute));
        // reduction, sensibilite and sortie are compared with a tolerance, because a one-decimal
        // result such as 0.1 is not exact in float.
        EXPECT_NEAR (r.reduction, c.attendu.reduction, 1e-5f);
        EXPECT_NEAR (r.sensibilite, c.attendu.sensibilite, 1e-5f);
        EXPECT_EQ (r.lissage, c.attendu.lissage);
        EXPECT_EQ (r.ronflement, c.attendu.ronflement);
        EXPECT_EQ (r.harmoniques, c.attendu.harmoniques);
        EXPECT_EQ (r.adaptatif, c.attendu.adaptatif);
        EXPECT_EQ (r.apprendre, c.attendu.apprendre);
        EXPECT_EQ (r.ecoute, c.attendu.ecoute);
        EXPECT_EQ (r.mix, c.attendu.mix);
        EXPECT_NEAR (r.sortie, c.attendu.sortie, 1e-5f);
    }
}

// Sets values through setValueNotifyingHost, the path a host takes, and checks that lireReglages
// sees them without any block being processed.
TEST_F (Parametres, SnapshotFollowsTheParametersAsTheHostSetsThem)
{
    const auto regler = [&] (const char* id, float valeur)
    {
        auto& p = parametre (id);
        // The plain value is normalised first, because setValueNotifyingHost takes a value in
        // 0..1.
        p.setValueNotifyingHost (p.convertTo0to1 (valeur));
    };
    regler ("reduction", 25.3f);
    regler ("ronflement", 2.0f);
    regler ("harmoniques", 9.0f);
    regler ("adaptatif", 0.0f);
    regler ("sortie", -6.5f);

    const auto r = processeur->lireReglages();
    EXPECT_NEAR (r.reduction, 25.3f, 1e-5f);
    EXPECT_EQ (r.ronflement, 2);
    EXPECT_EQ (r.harmoniques, 9);
    EXPECT_FALSE (r.adaptatif);
    EXPECT_NEAR (r.sortie, -6.5f, 1e-5f);
}
