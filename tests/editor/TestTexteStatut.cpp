// The status line as the user reads it: noise floor, latency, link to the leader and the
// AUTO message, built by texteStatut.

#include "TexteStatut.h"

#include <gtest/gtest.h>

namespace
{
// Expected texts are decoded from UTF-8, since they hold accented letters and the minus sign
// U+2212.
juce::String u8 (const char* texte) { return juce::String::fromUTF8 (texte); }

TEST (TexteStatut, SansMessageAutoUneSeuleLigne)
{
    // Noise shows only above -140 dB. Exactly -140 is left out, while -139.6 shows, rounded to
    // −140. 1412 samples at 44.1 kHz are about 32.02 ms, written "32,0".
    const struct
    {
        const char* quoi;
        double latenceMs;
        float bruitDb;
        bool relie;
        const char* attendu;
    } cas[] = {
        { "rien de préparé", 32.0, -150.0f, false, "latence 32,0 ms (compensée par le logiciel)" },
        { "un niveau de bruit", 32.0, -63.4f, false,
          "bruit de fond −63 dBFS · latence 32,0 ms (compensée par le logiciel)" },
        { "pile au seuil : pas de bruit", 32.0, -140.0f, false, "latence 32,0 ms (compensée par le logiciel)" },
        { "juste au-dessus du seuil", 32.0, -139.6f, false,
          "bruit de fond −140 dBFS · latence 32,0 ms (compensée par le logiciel)" },
        { "44,1 kHz", 1412.0 * 1000.0 / 44100.0, -150.0f, false, "latence 32,0 ms (compensée par le logiciel)" },
        { "relié", 32.0, -48.0f, true,
          "bruit de fond −48 dBFS · latence 32,0 ms (compensée par le logiciel) · relié à Elvarine" },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.quoi);
        // Without an AUTO message, everything goes into ligne, while prefixe and message stay
        // empty.
        const auto t = texteStatut (c.latenceMs, c.bruitDb, c.relie, {}, false);
        EXPECT_EQ (t.ligne, u8 (c.attendu));
        EXPECT_TRUE (t.prefixe.isEmpty());
        EXPECT_TRUE (t.message.isEmpty());
    }
}

TEST (TexteStatut, AvecMessageAutoLeBruitSeTaitEtLaLatenceVaADroite)
{
    const auto message = u8 ("Auto : rien à écouter.");
    // With a message, the noise floor is left out even at -55 dB, and the latency loses its note.
    // The "AUTO  " prefix appears only when not in error.
    const struct
    {
        const char* quoi;
        bool relie, enErreur;
        const char* ligne;
        const char* prefixe;
    } cas[] = {
        { "en cours", false, false, "latence 32,0 ms", "AUTO  " },
        { "en cours, relié", true, false, "latence 32,0 ms · relié à Elvarine", "AUTO  " },
        { "en erreur : pas de préfixe", false, true, "latence 32,0 ms", "" },
        { "en erreur, relié", true, true, "latence 32,0 ms · relié à Elvarine", "" },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.quoi);
        const auto t = texteStatut (32.0, -55.0f, c.relie, message, c.enErreur);
        EXPECT_EQ (t.ligne, u8 (c.ligne));
        EXPECT_EQ (t.prefixe, u8 (c.prefixe));
        EXPECT_EQ (t.message, message);
    }
}
}
