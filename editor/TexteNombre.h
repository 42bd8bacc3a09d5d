#pragma once

#include <juce_core/juce_core.h>

// Numbers as the user reads them: a decimal comma, and the true minus sign U+2212 where a
// sign is shown. No fonts here, so the worker-thread analysis can write its summaries
// without pulling in graphics. Pure functions: any thread, no lock, they allocate.

// The value with that many decimals and a decimal comma. With 0 decimals the general form
// (12.5 stays "12,5"). No rounding beforehand and no sign of its own: a negative value keeps
// the hyphen-minus, so signed quantities go through texteSigne.
juce::String texteNombre (double valeur, int decimales);

// The value rounded to that many decimals (halves away from zero), with "+" above zero,
// U+2212 below zero and no sign when it rounds to zero.
juce::String texteSigne (double valeur, int decimales);

// UTF-8 bytes as a string; a null pointer gives an empty string.
juce::String texteOuVide (const char* texte);
