#pragma once

#include <juce_graphics/juce_graphics.h>

// The three fonts of the window, all on the framework's default typefaces. Each call builds a
// new Font; message thread, from paint routines. taille is the font height in pixels.

// Captions in capitals: default sans-serif, always bold, letter spacing of 0.16 x the height.
juce::Font policeTitre (float taille);

// Labels, subtitles and the status line: default sans-serif.
juce::Font police (float taille, bool gras);

// Numbers that must not jitter while they change: the default monospaced typeface.
juce::Font policeChiffres (float taille, bool gras);
