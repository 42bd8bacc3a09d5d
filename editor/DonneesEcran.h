#pragma once

#include "Reglages.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The arithmetic of the spectrum display, apart from its component: which band a display column
// covers, how the magnitudes of a transform become the power of a column, the decay while the
// host is stopped, the decibel curves, the noise curve, where a frequency or a level sits on
// screen, and the texts the display writes. Pure functions without state: any thread, no lock;
// only the text functions allocate.
namespace velmora::ecran
{
constexpr int nombreColonnes = 548;            // 20 Hz to 20 kHz, three decades
constexpr int ordreFft = 12;
constexpr int tailleFft = 1 << ordreFft;       // 4096 points, the latest samples of a ring
constexpr int nombreTrames = 4;                // frames averaged into a shown spectrum
constexpr int ticsAvantDeclin = 3;             // refreshes without samples before the decay
constexpr double facteurDeclin = 0.82;         // per refresh, in power (-0.86 dB)
constexpr double planchePuissance = 1.0e-30;
constexpr double echelleDb = 1.0 / 1048576.0;  // 2^-20: a sine of amplitude 1 on a bin reads 0 dB
constexpr float seuilSonVisible = -117.0f;     // dB: a column above it counts as sound
constexpr int colonnesPhrases = 150;           // history columns of the removed-noise figure

// The rate the display computes with: fs, or 48000 when it is not above 0.
double frequenceUtile (double fs) noexcept;

// Lower edge in Hz of column j on a plot `largeur` pixels wide (20 x 1000^(j / largeur), in
// single precision as the painting uses it); the upper edge of column j is frequenceBasse(j + 1).
float frequenceBasse (int j, float largeur) noexcept;

// The power of column j of `largeur` from the magnitudes m[0..tailleFft / 2] of one transform at
// rate fs: interpolated between two bins when the column is narrower than a bin, otherwise the
// mean power of the bins it covers.
double puissanceColonne (const float* magnitudes, int j, float largeur, double fs) noexcept;

// The decibel curve of averaged powers, smoothed over three neighbouring columns. Both vectors
// have the same size; nothing is allocated.
void versDecibels (const std::vector<double>& moyenne, std::vector<float>& courbe) noexcept;

// One refresh of decay: every power above planchePuissance shrinks by facteurDeclin. True when
// one did.
bool decliner (std::vector<double>& moyenne) noexcept;

// The noise curve value of column j of `largeur` from a power spectral density `dsp` (taille >= 2
// values, pasHz > 0), at the level that noise reaches in a display column at rate fs through a
// window of energy energieFenetre.
float niveauBruitColonne (const float* dsp, int taille, double pasHz, int j, float largeur,
                          double fs, double energieFenetre) noexcept;

// Screen positions: x of a frequency in the live plot (20 Hz left edge, 20 kHz right edge), y of
// a level in the live plot (-120 dB bottom, -20 dB top) and in the history plot (-96 to 0 dB).
float xFrequence (double f, juce::Rectangle<float> zone) noexcept;
float ySpectre (float db, juce::Rectangle<float> zone) noexcept;
float yHistorique (float db, juce::Rectangle<float> zone) noexcept;

// The x of each hum marker for these settings in `zone`, in order, into xs (room for 12); returns
// how many there are: none with HUM off, and none past the plot's right edge.
int marqueursRonflement (const Reglages& r, juce::Rectangle<float> zone, float* xs) noexcept;

// The mean reduction in dB between phrases, from the n history columns shown (input and output
// levels in dB, oldest first; columns before `premiere` hold no entry yet): over the last
// colonnesPhrases columns, the moments whose input lies within 6 dB of the quietest one. 0 when
// fewer than ten such moments exist.
double bruitRetireEntrePhrases (const float* entree, const float* sortie, int n, int premiere) noexcept;

// The removed-noise figure as shown: "−12,4 dB", or "—" when there is no figure.
juce::String texteBruitRetire (double reduction);

// The banner over the live plot, or an empty text when there is none.
juce::String texteBandeau (const Reglages& r, bool aUnProfil, float secondesApprentissage);

// The legend's label for the noise curve.
juce::String texteLegendeBruit (bool profilEnUsage, bool adaptatif);
} // namespace velmora::ecran
