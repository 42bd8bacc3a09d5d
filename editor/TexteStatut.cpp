/*
 * Assembles the status line's texts. Without an Auto message, everything goes in one line: noise
 * level, latency and link. With a message, ligne holds only the latency and link, and the message
 * and its prefix are returned apart.
 */
#include "TexteStatut.h"

#include "TexteNombre.h"

TexteStatut texteStatut (double latenceMs, float niveauBruitDb, bool relie,
                         const juce::String& messageAuto, bool enErreur)
{
    const juce::String lien = relie ? texteOuVide (" · relié à Elvarine") : juce::String();
    const juce::String latence = "latence " + texteNombre (latenceMs, 1) + " ms";

    TexteStatut t;
    if (messageAuto.isEmpty())
    {
        // At -140 dB or below, the noise part is left out. At -23.6 it reads "bruit de fond −24
        // dBFS · ".
        const juce::String bruit = niveauBruitDb > -140.0f
                                       ? "bruit de fond " + texteSigne (niveauBruitDb, 0) + texteOuVide (" dBFS · ")
                                       : juce::String();
        t.ligne = bruit + latence + texteOuVide (" (compensée par le logiciel)") + lien;
        return t;
    }

    t.ligne = latence + lien;
    // In the error state, the message is shown without the AUTO prefix.
    t.prefixe = enErreur ? juce::String() : juce::String ("AUTO  ");
    t.message = messageAuto;
    return t;
}
