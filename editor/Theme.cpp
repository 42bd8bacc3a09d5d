/*
 * Holds the two fixed palettes and a process-wide pointer to the one in use, which starts on the
 * dark one; only choisirClair moves it, to the light one. Suivi listens to the desktop's dark-mode
 * setting while it exists. It calls its callback only when that setting differs from the last
 * state it saw.
 */
#include "Theme.h"

namespace velmora::theme
{
namespace
{
// Light entry 38 is 0xFF587F45 darkened by 0.4, as Colour::darker gives it.
const Palette paletteClaire { {
    0xFF000000, 0xFFFFFFFF, 0xFFDDDBE6, 0xFFCBC8D8, 0xFFF3F1F7, 0xFF17151F, 0xFF4B485E, 0xFF6D6A80,
    0xFF6D6A80, 0xFF6D6A80, 0xFF5C596F, 0xFFB3AFC2, 0xFF000000, 0xFF000000, 0xFF9A5A08, 0xFFFFFFFF,
    0xFFFAF9FC, 0xFFB9B6C6, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFAF9FC, 0x1F17151F, 0x4D437332, 0xFF747D71,
    0xFFE6E4EE, 0xFF5A5040, 0xFF437332, 0xFF2F5F22, 0xFF4B485E, 0xFF437332, 0xFF437332, 0xF0E8F2E1,
    0xFFFFFFFF, 0xFF74A05F, 0xFFA6CC8F, 0xFFCFCCD9, 0xFF17151F, 0xFF74A05F,
    juce::Colour (0xFF587F45).darker (0.4f).getARGB() } };

const Palette paletteSombre { {
    0xFF000000, 0xFF101410, 0xFF1D241C, 0xFF2C362B, 0xFF2C362B, 0xFFE9EEE6, 0xFFC3CDBF, 0x8CE9EEE6,
    0x73E9EEE6, 0x80E9EEE6, 0x99E9EEE6, 0x80E9EEE6, 0xFF000000, 0xFF000000, 0xFFF59E0B, 0xFF141914,
    0xFF0A0D0A, 0xFF000000, 0xFFFFFFFF, 0xFF0C100C, 0xFF040504, 0x17A6CC8F, 0x30A6CC8F, 0xFF9AA597,
    0xFF1C231B, 0xFFF3EEDB, 0xFFA6CC8F, 0xFFD6EAC6, 0xFFD6EAC6, 0xE6D6EAC6, 0xBFD6EAC6, 0xF01C2A17,
    0xFFE9EEE6, 0xFFA6CC8F, 0xFFD6EAC6, 0xFF253023, 0xFFFFFFFF, 0xFFD6EAC6, 0xFF74A05F } };

// Starts on the dark palette; nothing here points it back once choisirClair has run.
const Palette* paletteCourante = &paletteSombre;
}

const Palette& clair() { return paletteClaire; }
const Palette& sombre() { return paletteSombre; }
const Palette& courant() { return *paletteCourante; }
void choisirClair() { paletteCourante = &paletteClaire; }

bool estSombre()
{
    return juce::Desktop::getInstance().isDarkModeActive();
}

Suivi::Suivi (std::function<void (bool)> rappel)
    : surChangement (std::move (rappel)), sombre (estSombre())
{
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
}

Suivi::~Suivi()
{
    // Unregistering here keeps the desktop from calling into a destroyed object.
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
}

void Suivi::darkModeSettingChanged()
{
    const bool s = estSombre();
    // Notifications that bring no change are ignored.
    if (s == sombre)
        return;

    sombre = s;
    // An empty callback is allowed; the state is still tracked.
    if (surChangement)
        surChangement (s);
}
}
