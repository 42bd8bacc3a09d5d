/*
 * Draws the spectrum card: a live plot of input and output spectra with the removed band between
 * them and a dashed noise line, and a history of input and output levels on the right.
 * mettreAJourSpectres reads the processor's sample rings into averaged per-column powers and
 * decibel curves, and mettreAJourBruit copies the engine's published noise into a curve; both
 * return whether anything moved. repeindreDonnees then repaints only the data areas. paint copies
 * a cached picture of the card and grids, then draws the curves, legend, banner and hint over it.
 * resized sizes every curve, frame slot and history column so the later steps reuse their storage.
 */
#include "Ecran.h"

#include "DonneesEcran.h"
#include "Polices.h"
#include "TexteNombre.h"
#include "Theme.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace velmora;
using namespace velmora::ecran;

namespace
{
// Bins of the largest grid the engine publishes at the usual rates (192 kHz), so that the copy of
// the published noise never has to grow in practice.
constexpr int binsReserves = 4097;

juce::Colour couleur (int k)
{
    // The palette is read on every call, so a theme change shows at the next paint without
    // anything else being stored.
    return theme::courant()[k];
}

juce::Colour couleur (int k, int alpha)
{
    // The alpha is expected in 0..255 and is narrowed to a byte.
    return theme::courant().avecAlpha (k, static_cast<juce::uint8> (alpha));
}

juce::String texteMoins (int valeur)
{
    // Takes a positive value and prefixes the typographic minus sign, so the grid loops pass -d:
    // -40 becomes "−40".
    return texteOuVide ("−") + juce::String (valeur);
}
} // namespace

//==============================================================================
DebruiteurEditor::Ecran::Ecran (DebruiteurProcessor& p)
    : processeur (&p),
      fft (ordreFft),
      fenetre (static_cast<size_t> (tailleFft)),
      tamponFft (static_cast<size_t> (2 * tailleFft), 0.0f),
      copieBruit (static_cast<size_t> (binsReserves), 0.0f)
{
    // A periodic Hann window over i / 4096. Its energy, the sum of w squared, comes to 3 x 4096 /
    // 8 = 1536 and is what niveauBruitColonne scales the noise by.
    for (int i = 0; i < tailleFft; ++i)
    {
        const float w = 0.5f - 0.5f * std::cos (static_cast<float> (i) * juce::MathConstants<float>::twoPi
                                                / static_cast<float> (tailleFft));
        fenetre[static_cast<size_t> (i)] = w;
        energieFenetre += static_cast<double> (w) * w;
    }

    setTooltip (texteOuVide ("À gauche, le spectre en direct : en gris le son qui arrive, en vert ce qui en reste, "
                             "et entre les deux, en vert plein, CE QUE MIRELUNE RETIRE. La ligne pointillée claire : "
                             "le bruit de fond (appris avec LEARN, ou suivi tout seul avec ADAPTIVE). À droite, "
                             "les 3 dernières secondes : le niveau avant (gris) et après (vert) — entre les phrases, "
                             "le bruit doit descendre de Reduction."));
}

DebruiteurEditor::Ecran::~Ecran() = default;

void DebruiteurEditor::Ecran::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // The live plot is 548 pixels wide, the same as nombreColonnes, so each curve column is drawn
    // at exactly one pixel. The history takes what lies right of x 644, less a 16-pixel margin.
    zoneCourbes = { 44.0f, 54.0f, 548.0f, h - 80.0f };
    zoneHistorique = { 644.0f, 54.0f, w - 660.0f, h - 80.0f };

    const auto n = static_cast<size_t> (nombreColonnes);
    // New entries start at -300 dB, the level versDecibels gives a zero power. Existing entries
    // keep their values across a resize.
    courbeAvant.resize (n, -300.0f);
    courbeApres.resize (n, -300.0f);
    courbeBruit.resize (n, -300.0f);
    moyenneAvant.resize (n, 0.0);
    moyenneApres.resize (n, 0.0);

    // Each frame slot gets its full storage now, so that emptying and refilling it later (the
    // decay, then new sound) never allocates.
    for (int s = 0; s < nombreTrames; ++s)
    {
        tramesAvant[static_cast<size_t> (s)].reserve (n);
        tramesApres[static_cast<size_t> (s)].reserve (n);
    }

    // One history column per pixel of the history plot. A width of zero or less gives no columns.
    const auto colonnes = static_cast<size_t> (std::max (0, static_cast<int> (zoneHistorique.getWidth())));
    colonnesEntree.resize (colonnes);
    colonnesSortie.resize (colonnes);
    colonnesBruit.resize (colonnes);
}

//==============================================================================
void DebruiteurEditor::Ecran::prendreTrame (const std::array<std::atomic<float>, DebruiteurProcessor::tailleAnneau>& anneau,
                                            std::array<std::vector<double>, 4>& trames,
                                            std::vector<double>& moyenne, int compteur, double fs)
{
    // The latest 4096 samples, oldest first; a sample the audio thread rewrites meanwhile may
    // show its new value, which the display tolerates.
    for (int i = 0; i < tailleFft; ++i)
    {
        // compteur counts the samples written, so this reads compteur - 4096 through compteur - 1,
        // with the mask folding each index back into the ring.
        const auto indice = static_cast<size_t> ((compteur - tailleFft + i) & DebruiteurProcessor::masqueAnneau);
        tamponFft[static_cast<size_t> (i)] = anneau[indice].load (std::memory_order_relaxed) * fenetre[static_cast<size_t> (i)];
    }
    // The transform works in place on the whole 2 x 4096 buffer, so the upper half is cleared of
    // the previous result before each call.
    std::fill (tamponFft.begin() + tailleFft, tamponFft.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (tamponFft.data(), false);

    const auto n = courbeAvant.size();
    const float largeur = zoneCourbes.getWidth();
    // The same slot index serves both the input and the output frames, and mettreAJourSpectres
    // advances it only after both have been taken. The two averages therefore always cover
    // matching frames.
    auto& trame = trames[static_cast<size_t> (indiceTrame)];
    // The slot's capacity was reserved in resized, so refilling a slot that the decay cleared does
    // not allocate.
    trame.resize (n, 0.0);
    for (size_t j = 0; j < n; ++j)
        trame[j] = puissanceColonne (tamponFft.data(), static_cast<int> (j), largeur, fs);

    for (size_t j = 0; j < moyenne.size(); ++j)
    {
        double somme = 0.0;
        int compte = 0;
        for (int s = 0; s < nombreTrames; ++s)
        {
            // Slots cleared by the decay are skipped, so just after sound resumes the average
            // covers only the frames taken since. With no filled slot, the max with 1 yields 0
            // instead of dividing by zero.
            if (trames[static_cast<size_t> (s)].size() == n)
            {
                somme += trames[static_cast<size_t> (s)][j];
                ++compte;
            }
        }
        moyenne[j] = somme / std::max (compte, 1);
    }
}

bool DebruiteurEditor::Ecran::mettreAJourSpectres()
{
    const int compteur = processeur->compteurAnneau.load (std::memory_order_relaxed);
    bool change = false;

    // An unchanged counter means no samples arrived since the last refresh, for example while the
    // host is stopped.
    if (compteur == dernierCompteurAnneau)
    {
        // The count saturates instead of overflowing during a long pause.
        if (ticsSansSon < INT_MAX)
            ++ticsSansSon;
        // Decay starts on the fourth silent refresh, about 130 ms at the 33 ms refresh period.
        // Clearing the slots keeps stale frames out of the average once sound returns.
        if (ticsSansSon > ticsAvantDeclin)
        {
            const bool avant = decliner (moyenneAvant);
            const bool apres = decliner (moyenneApres);
            change = avant || apres;
            for (int s = 0; s < nombreTrames; ++s)
            {
                tramesAvant[static_cast<size_t> (s)].clear();
                tramesApres[static_cast<size_t> (s)].clear();
            }
        }
    }
    else
    {
        dernierCompteurAnneau = compteur;
        ticsSansSon = 0;
        // The rate is read again on each new frame, with 48 kHz standing in when the host reports
        // none.
        const double fs = frequenceUtile (processeur->getSampleRate());
        prendreTrame (processeur->anneauEntree, tramesAvant, moyenneAvant, compteur, fs);
        prendreTrame (processeur->anneauSortie, tramesApres, moyenneApres, compteur, fs);
        indiceTrame = (indiceTrame + 1) % nombreTrames;
        change = true;
    }

    // The curves are rebuilt on every call, whether or not the powers moved.
    versDecibels (moyenneAvant, courbeAvant);
    versDecibels (moyenneApres, courbeApres);
    return change;
}

bool DebruiteurEditor::Ecran::mettreAJourBruit()
{
    double pasHz = 0.0;
    // The call returns the size the published grid needs. When that exceeds the buffer, the loop
    // grows it and copies again, repeating in case the grid grew once more in between.
    int taille = processeur->moteur.copierBruitPublie (copieBruit.data(), static_cast<int> (copieBruit.size()), pasHz);
    while (taille > static_cast<int> (copieBruit.size()))
    {
        // A grid larger than any seen so far: grow outside the lock and copy again.
        copieBruit.resize (static_cast<size_t> (taille));
        taille = processeur->moteur.copierBruitPublie (copieBruit.data(), static_cast<int> (copieBruit.size()), pasHz);
    }
    profilEnUsage = processeur->moteur.aUnProfil.load();

    // The negated test also rejects a NaN step. When the curve is hidden this returns true only if
    // it was showing, so its area is repainted once to erase it.
    if (taille < 2 || ! (pasHz > 0.0))
    {
        const bool etaitAffiche = bruitAffiche;
        bruitAffiche = false;
        return etaitAffiche;
    }

    bruitAffiche = true;
    const double fs = frequenceUtile (processeur->getSampleRate());
    const float largeur = zoneCourbes.getWidth();
    bool change = false;
    for (size_t j = 0; j < courbeBruit.size(); ++j)
    {
        const float d = niveauBruitColonne (copieBruit.data(), taille, pasHz, static_cast<int> (j), largeur, fs, energieFenetre);
        // Changes of 0.05 dB or less do not count, so a steady noise estimate does not trigger
        // repaints.
        if (std::abs (d - courbeBruit[j]) > 0.05f)
            change = true;
        courbeBruit[j] = d;
    }
    return change;
}

juce::RectangleList<int> DebruiteurEditor::Ecran::zonesDonnees() const
{
    juce::RectangleList<int> zones;
    // The live plot is widened 3 pixels sideways for the strokes at its edges. The history is
    // widened 6 pixels all round, and the third rectangle covers the top legend row with the
    // removed-noise figure.
    zones.addWithoutMerging (zoneCourbes.expanded (3.0f, 0.0f).getSmallestIntegerContainer());
    zones.addWithoutMerging (zoneHistorique.expanded (6.0f).getSmallestIntegerContainer());
    zones.addWithoutMerging (juce::Rectangle<float> (14.0f, 8.0f, static_cast<float> (getWidth()) - 28.0f, 20.0f)
                                 .getSmallestIntegerContainer());
    return zones;
}

void DebruiteurEditor::Ecran::repeindreDonnees()
{
    for (const auto& zone : zonesDonnees())
        repaint (zone);
}

//==============================================================================
void DebruiteurEditor::Ecran::paint (juce::Graphics& g)
{
    const auto W = static_cast<float> (getWidth());
    const auto H = static_cast<float> (getHeight());

    // What never changes between two paints (the card, both grids with their labels, the
    // titles) comes from a picture at the device's pixels, rebuilt when the size, the display
    // scale or the palette changes: the card's gradient alone would cost more than the rest.
    // Inside the editor, the picture starts with what the editor paints under the display (its
    // background picture and the cards' shadows, which change only with the editor's size), so
    // that it is opaque: it is then copied rather than blended, and the editor is not repainted
    // under the display on every refresh. That background comes from the editor's composite for
    // this paint's own scale, the window's: the picture's transform, stretched to whole pixels
    // on each axis, would ask at most scales for a composite a pixel larger or smaller than the
    // editor's own paint wants, and the two paints would then rebuild it in turn.
    const float echelle = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pw = juce::roundToInt (W * echelle), ph = juce::roundToInt (H * echelle);
    if (pw >= 1 && ph >= 1)
    {
        // Without the editor as parent, the picture is transparent (ARGB) and holds only the card.
        auto* editeur = dynamic_cast<DebruiteurEditor*> (getParentComponent());
        // Images compare by the pixel data they share, so a rebuild of the editor's composite or a
        // move of the display forces a rebuild here.
        const bool dessousChange = editeur != nullptr
                                   && (fondEditeur != editeur->cacheFond->composite || positionFond != getPosition());
        if (fond.getWidth() != pw || fond.getHeight() != ph || paletteFond != &theme::courant() || dessousChange)
        {
            fond = juce::Image (editeur != nullptr ? juce::Image::RGB : juce::Image::ARGB, pw, ph, true);
            paletteFond = &theme::courant();
            ++nombreReconstructionsFond;
            juce::Graphics gf (fond);
            // The transform stretches logical coordinates to the whole-pixel picture size on each
            // axis.
            gf.addTransform (juce::AffineTransform::scale (static_cast<float> (pw) / W, static_cast<float> (ph) / H));
            if (editeur != nullptr)
            {
                juce::Graphics::ScopedSaveState etat (gf);
                // The editor draws in window coordinates, so shifting the origin by the display's
                // position puts the right part of the background under the card.
                gf.setOrigin (-getPosition());
                editeur->dessinerArrierePlan (gf, echelle);
                // The composite is recorded only after dessinerArrierePlan, which may have just
                // rebuilt it. This keeps the next comparison from seeing a change.
                fondEditeur = editeur->cacheFond->composite;
                positionFond = getPosition();
            }
            dessinerFond (gf);
        }
        g.drawImage (fond, juce::Rectangle<float> (0.0f, 0.0f, W, H));
    }

    // The settings are read once, so the markers, the removed area's strength, the legend and the
    // banner all follow the same snapshot.
    const Reglages r = processeur->lireReglages();
    dessinerSpectre (g, r);

    double reduction = 0.0;
    // The history is drawn before the figure because it computes the reduction the figure shows.
    dessinerHistorique (g, reduction);

    // Legend, left to right along the top row.
    const juce::Rectangle<float> rangee { 16.0f, 10.0f, W - 32.0f, 16.0f };
    auto ligne = rangee;
    // Each call moves ligne past the entry it drew, so the three entries follow one another from
    // the left.
    dessinerLegende (g, ligne, couleur (23), texteOuVide ("le son"), false);
    dessinerLegende (g, ligne, couleur (26), texteOuVide ("ce qui est retiré"), false);
    dessinerLegende (g, ligne, couleur (25), texteLegendeBruit (profilEnUsage, r.adaptatif), true);

    // The removed-noise figure at the right end of the same row, its label just left of it.
    const auto figure = texteBruitRetire (reduction);
    g.setColour (reduction > 0.05 ? couleur (26) : couleur (7));
    const auto fonteFigure = policeChiffres (12.0f, true);
    g.setFont (fonteFigure);
    g.drawText (figure, rangee, juce::Justification::centredRight, true);
    const float largeurFigure = fonteFigure.getStringWidthFloat (figure);
    g.setColour (couleur (7));
    g.setFont (police (11.0f, false));
    // The label's box ends 10 pixels short of the figure's measured width, so its right-aligned
    // text stops just left of the figure. The min keeps the width from going negative.
    g.drawText (texteOuVide ("bruit retiré entre les phrases"),
                juce::Rectangle<float> (16.0f, 10.0f, rangee.getWidth() - std::min (rangee.getWidth(), largeurFigure + 10.0f), 16.0f),
                juce::Justification::centredRight, true);

    // Banner: what the plug-in is doing, or what it lacks.
    const auto& P = zoneCourbes;
    const auto bandeau = texteBandeau (r, processeur->moteur.aUnProfil.load(), processeur->moteur.secondesApprentissage.load());
    if (bandeau.isNotEmpty())
    {
        const auto fonte = police (12.0f, true);
        g.setFont (fonte);
        // The banner is the text's width plus 28 pixels of padding, capped 8 pixels short of the
        // plot, and centred over it. drawFittedText may shrink the text down to 0.8 of its size to
        // fit one line.
        const float bw = std::min (fonte.getStringWidthFloat (bandeau) + 28.0f, P.getWidth() - 8.0f);
        const float bx = P.getX() + P.getWidth() / 2.0f - bw / 2.0f;
        const float by = P.getY() + 10.0f;
        g.setColour (couleur (31));
        g.fillRoundedRectangle (bx, by, bw, 24.0f, 12.0f);
        g.setColour (r.apprendre ? couleur (27) : couleur (26));
        g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, std::max (0.0f, bw - 1.0f), 23.0f, 12.0f, 1.0f);
        g.setColour (couleur (5));
        g.drawFittedText (bandeau, juce::Rectangle<int> (juce::roundToInt (bx) + 10, juce::roundToInt (by),
                                                         std::max (0, juce::roundToInt (bw) - 20), 24),
                          juce::Justification::centred, 1, 0.8f);
    }

    // The hint, while nothing audible has reached the input.
    if (! sonVisible)
    {
        const auto texte = texteOuVide ("Joue ta piste : ce qui est retiré apparaît ici, en vert.");
        const auto fonte = police (13.0f, false);
        g.setFont (fonte);
        const float hw = fonte.getStringWidthFloat (texte) + 36.0f;
        const float hx = P.getX() + P.getWidth() / 2.0f - hw / 2.0f;
        const float hy = P.getY() + P.getHeight() / 2.0f - 15.0f;
        g.setColour (couleur (19));
        g.fillRoundedRectangle (hx, hy, hw, 30.0f, 15.0f);
        g.setColour (couleur (3));
        g.drawRoundedRectangle (hx + 0.5f, hy + 0.5f, std::max (0.0f, hw - 1.0f), 29.0f, 15.0f, 1.0f);
        g.setColour (couleur (6));
        g.drawText (texte, juce::Rectangle<float> (hx, hy, hw, 30.0f), juce::Justification::centred, true);
    }
}

// Runs only when paint rebuilds the cached picture, so everything here is drawn once per size,
// scale or palette change.
void DebruiteurEditor::Ecran::dessinerFond (juce::Graphics& g)
{
    const auto W = static_cast<float> (getWidth());
    const auto H = static_cast<float> (getHeight());
    g.setGradientFill (juce::ColourGradient (couleur (19), 0.0f, 0.0f, couleur (20), 0.0f, H, false));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 10.0f);
    g.setColour (couleur (2));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, W - 1.0f), std::max (0.0f, H - 1.0f), 10.0f, 1.0f);

    // The live view's grids and title.
    {
        const auto& P = zoneCourbes;
        g.setFont (police (10.0f, false));

        for (const int f : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
        {
            const float x = xFrequence (f, P);
            g.setColour (couleur (21));
            // The 1-pixel lines sit at rounded x so they fall on whole pixels rather than blurring
            // over two.
            g.fillRect (juce::Rectangle<float> (static_cast<float> (juce::roundToInt (x)), P.getY(), 1.0f, P.getHeight()));
            g.setColour (couleur (9));
            // Frequencies from 1000 Hz up are labelled in thousands: 2000 becomes "2k" and 10000
            // becomes "10k".
            const auto etiquette = f < 1000 ? juce::String (f) : juce::String (f / 1000) + "k";
            g.drawText (etiquette, juce::Rectangle<float> (x - 20.0f, P.getBottom() + 4.0f, 40.0f, 13.0f),
                        juce::Justification::centred, true);
    }

    for (const int d : { -40, -60, -80, -100 })
    {
            const float y = ySpectre (static_cast<float> (d), P);
            g.setColour (couleur (21));
            g.fillRect (juce::Rectangle<float> (P.getX(), static_cast<float> (juce::roundToInt (y)), P.getWidth(), 1.0f));
            g.setColour (couleur (8));
            g.drawText (texteMoins (-d), juce::Rectangle<float> (P.getX() - 40.0f, y - 7.0f, 34.0f, 13.0f),
                        juce::Justification::centredRight, true);
    }

    g.setColour (couleur (10));
    g.setFont (policeTitre (9.0f));
    g.drawText ("SPECTRE EN DIRECT", juce::Rectangle<float> (P.getX(), P.getY() - 16.0f, 200.0f, 12.0f),
                juce::Justification::centredLeft, true);
    }

    // The history view's grid and title.
    {
        const auto& Q = zoneHistorique;
        g.setFont (police (10.0f, false));
        for (const int d : { 0, -24, -48, -72, -96 })
        {
            const float y = yHistorique (static_cast<float> (d), Q);
            // The history plot can have zero width, in which case only its level labels are drawn.
            if (Q.getWidth() > 0.0f)
            {
                g.setColour (couleur (d == 0 ? 22 : 21));
                g.fillRect (juce::Rectangle<float> (Q.getX(), static_cast<float> (juce::roundToInt (y)), Q.getWidth(), 1.0f));
            }
            g.setColour (couleur (8));
            g.drawText (d == 0 ? juce::String ("0") : texteMoins (-d),
                        juce::Rectangle<float> (Q.getX() - 40.0f, y - 7.0f, 34.0f, 13.0f),
                        juce::Justification::centredRight, true);
    }

    g.setColour (couleur (10));
    g.setFont (policeTitre (9.0f));
    g.drawText (texteOuVide ("AVANT / APRÈS — 3 S"), juce::Rectangle<float> (Q.getX(), Q.getY() - 16.0f, Q.getWidth(), 12.0f),
                juce::Justification::centredLeft, true);
    }
}

void DebruiteurEditor::Ecran::dessinerSpectre (juce::Graphics& g, const Reglages& r)
{
    const auto& P = zoneCourbes;
    float xs[12];
    // The hum markers are drawn before the clip below is set.
    const int marqueurs = marqueursRonflement (r, P, xs);
    for (int h = 0; h < marqueurs; ++h)
    {
        const float x = xs[h];
        g.setColour (couleur (26, 0x38));
        g.fillRect (juce::Rectangle<float> (static_cast<float> (juce::roundToInt (x)), P.getY() + 34.0f,
                                            1.0f, P.getHeight() - 34.0f));
        g.setColour (couleur (26, 0xD9));
        g.fillEllipse (x - 2.5f, P.getBottom() - 6.5f, 5.0f, 5.0f);
    }

    sonVisible = false;
    // Before the first resized the curves are empty, nothing is drawn, and the hint stays up.
    if (courbeAvant.empty())
        return;

    const auto n = courbeAvant.size();
    aireAvant.clear();
    traitAvant.clear();
    traitApres.clear();
    aireRetiree.clear();

    aireAvant.startNewSubPath (P.getX(), P.getBottom());
    for (size_t j = 0; j < n; ++j)
    {
        const float x = P.getX() + static_cast<float> (j);
        const float a = ySpectre (courbeAvant[j], P);
        const float b = ySpectre (courbeApres[j], P);
        aireAvant.lineTo (x, a);
        if (j == 0)
        {
            traitAvant.startNewSubPath (x, a);
            traitApres.startNewSubPath (x, b);
            // The removed area runs forward along the input curve.
            aireRetiree.startNewSubPath (x, a);
        }
        else
        {
            traitAvant.lineTo (x, a);
            traitApres.lineTo (x, b);
            aireRetiree.lineTo (x, a);
        }
        if (courbeAvant[j] > seuilSonVisible)
            sonVisible = true;
    }
    aireAvant.lineTo (P.getRight(), P.getBottom());
    aireAvant.closeSubPath();
    // It then comes back along whichever of the two curves is lower on screen, so where the output
    // is louder than the input the area has zero height.
    for (size_t j = n; j-- > 0;)
        aireRetiree.lineTo (P.getX() + static_cast<float> (j),
                            std::max (ySpectre (courbeAvant[j], P), ySpectre (courbeApres[j], P)));
    aireRetiree.closeSubPath();

    juce::Graphics::ScopedSaveState etat (g);
    g.reduceClipRegion (P.toNearestInt());

    g.setGradientFill (juce::ColourGradient (couleur (23, 0x42), 0.0f, P.getY(), couleur (23, 0x0D), 0.0f, P.getBottom(), false));
    g.fillPath (aireAvant);
    // The strokes are made as the context would make them, into storage kept between paints.
    const float precision = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.setColour (couleur (23, 0xB2));
    juce::PathStrokeType (1.1f).createStrokedPath (contour, traitAvant, {}, precision);
    g.fillPath (contour);
    // The removed area is drawn more opaque in LISTEN mode, when what is removed is what the user
    // hears.
    g.setColour (couleur (26, r.ecoute ? 191 : 128));
    g.fillPath (aireRetiree);
    g.setColour (couleur (27));
    juce::PathStrokeType (1.5f).createStrokedPath (contour, traitApres, {}, precision);
    g.fillPath (contour);

    if (bruitAffiche)
    {
        ligneBruit.clear();
        bool dansMorceau = false;
        // Every second column is enough for a dashed line. Values below -140 dB, such as the -300
        // dB floor, break the line into separate pieces.
        for (size_t j = 0; j < courbeBruit.size(); j += 2)
        {
            if (courbeBruit[j] < -140.0f)
            {
                dansMorceau = false;
                continue;
            }
            const float x = P.getX() + static_cast<float> (j);
            const float y = ySpectre (courbeBruit[j], P);
            if (dansMorceau)
                ligneBruit.lineTo (x, y);
            else
                ligneBruit.startNewSubPath (x, y);
            dansMorceau = true;
        }
        const float tirets5[] = { 5.0f, 3.5f };
        tirets.clear();
        juce::PathStrokeType (1.4f).createDashedStroke (tirets, ligneBruit, tirets5, 2);
        g.setColour (couleur (25, 0xD9));
        g.fillPath (tirets);
    }
}

void DebruiteurEditor::Ecran::dessinerHistorique (juce::Graphics& g, double& reduction)
{
    const auto& Q = zoneHistorique;
    const int n = static_cast<int> (colonnesEntree.size());
    const int k = processeur->compteurHistorique.load (std::memory_order_relaxed);

    // Column j shows entry k - n + j, the newest at the right edge; the counter is read once, an
    // entry rewritten meanwhile may show its new value.
    const int premiere = std::clamp (n - k, 0, n);
    for (int j = premiere; j < n; ++j)
    {
        const auto e = static_cast<size_t> ((k - n + j) & DebruiteurProcessor::masqueHistorique);
        colonnesEntree[static_cast<size_t> (j)] = processeur->historiqueEntree[e].load (std::memory_order_relaxed);
        colonnesSortie[static_cast<size_t> (j)] = processeur->historiqueSortie[e].load (std::memory_order_relaxed);
        colonnesBruit[static_cast<size_t> (j)] = processeur->historiqueBruit[e].load (std::memory_order_relaxed);
    }

    // The bars go one by one as single-pixel columns: the renderer fills each straight into the
    // picture, where a list of them would first be merged into one shape, row by row.
    const auto barres = [&] (const std::vector<float>& colonnes, juce::Colour c)
    {
        g.setColour (c);
        for (int j = premiere; j < n; ++j)
        {
            const float v = colonnes[static_cast<size_t> (j)];
            // Levels at or below -96 dB would have no height on the plot, so no bar is drawn for
            // them.
            if (v > -96.0f)
            {
                const float y = yHistorique (v, Q);
                if (Q.getBottom() - y > 0.0f)
                    g.fillRect (juce::Rectangle<float> (Q.getX() + static_cast<float> (j), y, 1.0f, Q.getBottom() - y));
            }
        }
    };
    barres (colonnesEntree, couleur (23, 89));
    // The output bars are drawn over the input bars, so the part of the input bar that shows above
    // an output bar is the reduction.
    barres (colonnesSortie, couleur (26, 217));

    ligneBruit.clear();
    bool premierPoint = true;
    for (int j = premiere; j < n; ++j)
    {
        const float B = colonnesBruit[static_cast<size_t> (j)];
        if (B > -96.0f)
        {
            const float x = Q.getX() + static_cast<float> (j);
            if (premierPoint)
                ligneBruit.startNewSubPath (x, yHistorique (B, Q));
            else
                ligneBruit.lineTo (x, yHistorique (B, Q));
            premierPoint = false;
        }
    }

    if (! premierPoint)
    {
        const float tirets4[] = { 4.0f, 3.0f };
        tirets.clear();
        juce::PathStrokeType (1.2f).createDashedStroke (tirets, ligneBruit, tirets4, 2);
        g.setColour (couleur (25, 191));
        g.fillPath (tirets);
    }

    // The figure is computed from the columns just copied, so it matches the bars on screen.
    reduction = bruitRetireEntrePhrases (colonnesEntree.data(), colonnesSortie.data(), n, premiere);
}

float DebruiteurEditor::Ecran::dessinerLegende (juce::Graphics& g, juce::Rectangle<float>& ligne, juce::Colour c,
                                                const juce::String& texte, bool pointille)
{
    const float milieu = ligne.getY() + ligne.getHeight() / 2.0f;
    g.setColour (c);
    if (pointille)
    {
        const float tirets3[] = { 3.0f, 2.0f };
        g.drawDashedLine ({ ligne.getX(), milieu, ligne.getX() + 10.0f, milieu }, tirets3, 2, 1.6f);
    }
    else
    {
        g.fillRoundedRectangle (ligne.getX(), milieu - 4.0f, 8.0f, 8.0f, 2.0f);
    }

    g.setColour (couleur (6));
    const auto fonte = police (11.5f, false);
    g.setFont (fonte);
    g.drawText (texte, juce::Rectangle<float> (ligne.getX() + 15.0f, ligne.getY(), std::max (0.0f, ligne.getWidth() - 15.0f), ligne.getHeight()),
                juce::Justification::centredLeft, true);

    // The entry advances by its text's width, plus 15 pixels for the swatch and an 18-pixel gap,
    // capped by what is left of the row.
    const float avance = std::min (ligne.getWidth(), fonte.getStringWidthFloat (texte) + 15.0f + 18.0f);
    ligne.removeFromLeft (avance);
    return ligne.getX();
}
