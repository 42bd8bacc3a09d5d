/*
 * Computes the spectrum display's numbers. Display columns map to log-spaced bands, and transform
 * magnitudes or a noise density become per-column power and then decibels. Averaged powers decay
 * while no sound arrives, frequencies and levels are placed on screen, and the display's texts are
 * built. Each function works only on what it is given: the caller owns the averages, curves and
 * history columns and passes them in and out.
 */
#include "DonneesEcran.h"

#include "TexteNombre.h"

#include <algorithm>
#include <cmath>

namespace velmora::ecran
{
double frequenceUtile (double fs) noexcept
{
    return fs > 0.0 ? fs : 48000.0;
}

// A zero or negative width pins u to 0, so every column then reads 20 Hz. With largeur 548, j 274
// gives u 0.5 and 20 x sqrt(1000), about 632 Hz, and j 548 gives 20 kHz.
float frequenceBasse (int j, float largeur) noexcept
{
    const float u = largeur > 0.0f ? std::clamp (static_cast<float> (j) / largeur, 0.0f, 1.0f) : 0.0f;
    return 20.0f * std::pow (1000.0f, u);
}

double puissanceColonne (const float* m, int j, float largeur, double fs) noexcept
{
    const double fBas = frequenceBasse (j, largeur);
    const double fHaut = frequenceBasse (j + 1, largeur);
    // At 48 kHz a bin is about 11.7 Hz wide, while column j is about 1.27% of its lower edge wide
    // when largeur is 548. Columns below roughly 924 Hz therefore take the interpolation branch,
    // and those above take the mean over bins.
    const double binsParHz = tailleFft / fs;
    const double bBas = fBas * binsParHz;
    const double bHaut = fHaut * binsParHz;

    if (bHaut - bBas < 1.0)
    {
        // Narrower than a bin: read between the two bins around the column's centre. The
        // clamps keep a column above a low rate's Nyquist frequency on the top bins.
        double x = std::sqrt (fBas * fHaut) * binsParHz;
        // The lower clamp skips the DC bin, and the upper one keeps k + 1 at most 2047. At 16 kHz,
        // for example, every column above 8 kHz reads the same top pair.
        x = x < 1.0 ? 1.0 : std::min (x, static_cast<double> (tailleFft / 2 - 2));
        const int k = static_cast<int> (x);
        const double t = x - k;
        const double a = m[k], b = m[k + 1];
        // The blend is of powers, not magnitudes, so a column halfway between bins of magnitude 2
        // and 4 gets 0.5 x 4 + 0.5 x 16 = 10.
        return (1.0 - t) * a * a + t * b * b;
    }

    // Only bins whose centre falls inside the band are counted, clamped to 1..2047. A band with no
    // bin centre inside it gets zero power.
    const int premier = std::clamp (static_cast<int> (std::ceil (bBas)), 1, tailleFft / 2 - 1);
    const int dernier = std::clamp (static_cast<int> (std::floor (bHaut)), 1, tailleFft / 2 - 1);
    if (dernier < premier)
        return 0.0;

    double somme = 0.0;
    for (int k = premier; k <= dernier; ++k)
        somme += static_cast<double> (m[k]) * m[k];
    return somme / (dernier - premier + 1);
}

void versDecibels (const std::vector<double>& a, std::vector<float>& courbe) noexcept
{
    // An empty vector skips the loop, so n - 1 is never taken at zero. The edge columns reuse
    // their own value for the missing neighbour.
    const auto n = std::min (a.size(), courbe.size());
    for (size_t j = 0; j < n; ++j)
    {
        const double gauche = a[j == 0 ? 0 : j - 1];
        const double droite = a[j + 1 < n ? j + 1 : n - 1];
        const double p = 0.25 * gauche + 0.5 * a[j] + 0.25 * droite;
        // A zero power gives 10 x log10(1e-30) = -300 dB. A full-scale sine puts about 1024 on its
        // bin with the Hann window, and 1024 squared times 2^-20 gives 0 dB.
        courbe[j] = static_cast<float> (10.0 * std::log10 (p * echelleDb + planchePuissance));
    }
}

bool decliner (std::vector<double>& moyenne) noexcept
{
    bool change = false;
    for (auto& v : moyenne)
    {
        if (v > planchePuissance)
        {
            v *= facteurDeclin;
            change = true;
        }
    }
    return change;
}

float niveauBruitColonne (const float* dsp, int taille, double pasHz, int j, float largeur,
                          double fs, double energieFenetre) noexcept
{
    // The density is read at the column's geometric centre, interpolated linearly between its two
    // nearest points, with i kept at most taille - 2 so i + 1 stays in range.
    const float centre = std::sqrt (frequenceBasse (j, largeur) * frequenceBasse (j + 1, largeur));
    const double x = centre / pasHz;
    int i = static_cast<int> (x);
    i = i < 0 ? 0 : std::min (i, taille - 2);
    const double t = std::clamp (x - i, 0.0, 1.0);
    const double v = dsp[i] * (1.0 - t) + dsp[i + 1] * t;
    // Multiplying by fs and the window's energy puts the density on the scale of a squared
    // magnitude from the display's windowed transform. The same 2^-20 scale and floor as
    // versDecibels then apply, so the noise curve lines up with the spectra.
    return static_cast<float> (10.0 * std::log10 (v * fs * energieFenetre * echelleDb + planchePuissance));
}

float xFrequence (double f, juce::Rectangle<float> zone) noexcept
{
    // 20 Hz maps to the left edge, 200 Hz to one third and 20 kHz to the right edge. Frequencies
    // below 20 Hz land left of the zone.
    return zone.getX() + zone.getWidth() * static_cast<float> (std::log10 (f / 20.0) / 3.0);
}

float ySpectre (float db, juce::Rectangle<float> zone) noexcept
{
    // Clamped to the plot: -120 dB or less sits on the bottom, -20 dB or more on the top, and -70
    // dB halfway.
    return zone.getBottom() - zone.getHeight() * std::clamp ((db + 120.0f) / 100.0f, 0.0f, 1.0f);
}

float yHistorique (float db, juce::Rectangle<float> zone) noexcept
{
    // -96 dB or less sits on the bottom, 0 dB or more on the top, and -48 dB halfway.
    return zone.getBottom() - zone.getHeight() * std::clamp ((db + 96.0f) / 96.0f, 0.0f, 1.0f);
}

int marqueursRonflement (const Reglages& r, juce::Rectangle<float> zone, float* xs) noexcept
{
    if (r.ronflement == 0)
        return 0;

    // ronflement 1 means a 50 Hz base and any other non-zero value means 60 Hz. With 60 Hz and 12
    // harmonics the markers run from 60 Hz to 720 Hz.
    const double base = r.ronflement == 1 ? 50.0 : 60.0;
    int n = 0;
    // The count is capped at 12 to match the room in xs. A zero or negative harmoniques gives no
    // markers.
    for (int h = 1; h <= std::min (r.harmoniques, 12); ++h)
    {
        const float x = xFrequence (h * base, zone);
        if (x > zone.getRight())
            break;
        xs[n++] = x;
    }
    return n;
}

double bruitRetireEntrePhrases (const float* entree, const float* sortie, int n, int premiere) noexcept
{
    // The window starts at the later of the last 150 columns and the first column that holds an
    // entry.
    const int debut = std::max ({ 0, n - colonnesPhrases, premiere });

    // The quietest input of the recent columns stands for the floor between phrases.
    float plancher = 0.0f;
    // plancher starts at 0 dB, so only negative levels lower it, and columns at -140 dB or below
    // are ignored as empty.
    for (int j = debut; j < n; ++j)
        if (entree[j] > -140.0f)
            plancher = std::min (plancher, entree[j]);

    double somme = 0.0;
    int compte = 0;
    for (int j = debut; j < n; ++j)
    {
        // With a floor of -60 dB, only columns whose input lies between -60 and -54 dB contribute
        // their input minus output.
        if (entree[j] > -140.0f && entree[j] < plancher + 6.0f)
        {
            somme += entree[j] - sortie[j];
            ++compte;
        }
    }
    return compte >= 10 ? somme / compte : 0.0;
}

juce::String texteBruitRetire (double reduction)
{
    // Reductions of 0.05 dB or less show the dash rather than a near-zero figure.
    if (reduction > 0.05)
        return texteOuVide ("−") + texteNombre (reduction, 1) + " dB";
    return texteOuVide ("—");
}

juce::String texteBandeau (const Reglages& r, bool aUnProfil, float secondesApprentissage)
{
    // LEARN takes precedence over LISTEN, and both take precedence over the no-profile hint.
    if (r.apprendre)
        return texteOuVide ("LEARN : joue un passage SANS voix… ") + texteNombre (secondesApprentissage, 1)
             + texteOuVide (" s — reclique pour garder ce bruit");
    if (r.ecoute)
        return texteOuVide ("LISTEN : tu n'entends que ce qui est retiré (le bruit, le ronflement)");
    if (r.adaptatif || aUnProfil)
        return {};
    return texteOuVide ("Aucun bruit appris : clique sur LEARN pendant un passage sans voix (ou allume ADAPTIVE)");
}

juce::String texteLegendeBruit (bool profilEnUsage, bool adaptatif)
{
    // The learned label appears only when a profile is in use and ADAPTIVE is off.
    return texteOuVide (! profilEnUsage || adaptatif ? "le bruit suivi" : "le bruit appris");
}
} // namespace velmora::ecran
