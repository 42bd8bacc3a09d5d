#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace velmora::theme
{
// The window's colours by role: entry i of `couleurs` is an ARGB word 0xAARRGGBB. Entries 0,
// 12 and 13 have no role. A widget asks the current palette for every colour it paints, so no
// widget holds a literal colour of its own.
struct Palette
{
    static constexpr int taille = 39;
    std::array<juce::uint32, taille> couleurs {};

    // Entry i as a colour; entry i with its alpha byte replaced by `alpha`.
    juce::Colour operator[] (int i) const noexcept { return juce::Colour (couleurs[(size_t) i]); }
    juce::Colour avecAlpha (int i, juce::uint8 alpha) const noexcept { return (*this)[i].withAlpha (alpha); }
};

// The two palettes, filled before any editor exists. Process-wide; message thread only.
const Palette& clair();
const Palette& sombre();

// The palette that widgets, the controls card and the spectrum display paint with. It points
// to the dark palette at load; every editor makes it the light one (choisirClair), so while
// an editor exists it is always light. Message thread only; every writer stores the same value.
const Palette& courant();
void choisirClair();

// Whether the system is in dark mode. Message thread.
bool estSombre();

// Follows the system's dark-mode setting through the desktop's listener; the editor's timer
// also polls `sombre` against estSombre, as the desktop does not report every change.
// Message thread: built, notified and destroyed there.
class Suivi : public juce::DarkModeSettingListener
{
public:
    explicit Suivi (std::function<void (bool)> rappel);
    ~Suivi() override;

    void darkModeSettingChanged() override;

    std::function<void (bool)> surChangement; // called with the new state on a change; may be empty
    bool sombre = false;                      // the last state seen

private:
    JUCE_DECLARE_NON_COPYABLE (Suivi)
};
}
