/*
 * Builds and drives the plug-in window. The constructor creates the spectrum screen, six knobs,
 * the hum selector, two switches and the LEARN and AUTO buttons, and fills the background cache.
 * Only then does it size the window and start the timer, because resized writes into that cache.
 * resized lays out fixed zones, records the card shadows and clears the cached composite; paint
 * rebuilds the composite when needed, then draws the header, the controls card and the status
 * line. Each timer tick polls the theme, the leader link, the display data and the AUTO message,
 * and repaints only what changed.
 */
#include "DebruiteurEditor.h"

#include "Bouton.h"
#include "BoutonApprendre.h"
#include "BoutonAuto.h"
#include "Ecran.h"
#include "Interrupteur.h"
#include "Logo.h"
#include "Polices.h"
#include "RessourcesMirelune.h"
#include "Selecteur.h"
#include "TexteNombre.h"
#include "TexteStatut.h"

#include <algorithm>
#include <cmath>

namespace
{
using Fonction = std::function<juce::String (double)>;

// Rounds to the nearest integer, for value texts such as 37 % or a harmonic count.
juce::String entier (double v) { return juce::String (juce::roundToInt (v)); }

// The background picture, compiled into the program.
const unsigned char* const donneesFond = reinterpret_cast<const unsigned char*> (ressources::fond_jpg);
// The byte count handed to the image loader together with donneesFond.
constexpr size_t tailleFond = 185996;

// Whether the link to the leader is up, read as an atomic.
bool lienEtabli (const DebruiteurProcessor& p)
{
    return p.membre.connecte.load();
}

juce::RangedAudioParameter& parametre (DebruiteurProcessor& p, const char* id)
{
    // Looks the id up in the processor's parameter tree and returns a reference to it; the
    // assertion flags an unknown id in debug builds.
    auto* trouve = p.arbreParametres.getParameter (id);
    jassert (trouve != nullptr);
    return *trouve;
}
}

// infoBulles is given this editor and a 500 ms value, and suiviTheme calls appliquerTheme whenever
// the timer reports a theme change.
DebruiteurEditor::DebruiteurEditor (DebruiteurProcessor& p)
    : juce::AudioProcessorEditor (p),
      processeur (p),
      infoBulles (this, 500),
      suiviTheme ([this] (bool) { appliquerTheme(); })
{
    // The light palette is selected before any child is created; each appliquerTheme call selects
    // it again.
    velmora::theme::choisirClair();

    ecran = std::make_unique<Ecran> (processeur);
    ecran->setOpaque (true);   // it paints this editor's picture under its rounded corners itself
    addAndMakeVisible (*ecran);

    auto& arbre = processeur.arbreParametres;
    // Only REDUCTION is large and has a subtitle. Each lambda turns the slider value into the
    // knob's value text; this one gives one decimal through texteNombre followed by " dB".
    boutonReduction = std::make_unique<Bouton> (arbre, "reduction", "REDUCTION", true, 0,
                                                Fonction ([] (double v) { return texteNombre (v, 1) + " dB"; }),
                                                "0", "40", "de combien le bruit descend");
    boutonSensibilite = std::make_unique<Bouton> (arbre, "sensibilite", "SENSITIVITY", false, 0,
                                                  Fonction ([] (double v) { return texteNombre (v, 1); }),
                                                  "0", "10", nullptr);
    boutonLissage = std::make_unique<Bouton> (arbre, "lissage", "SMOOTHING", false, 0,
                                              Fonction ([] (double v) { return entier (v) + " %"; }),
                                              "0", "100", nullptr);
    boutonHarmoniques = std::make_unique<Bouton> (arbre, "harmoniques", "HARMONICS", false, 0,
                                                  Fonction ([] (double v) { return entier (v); }),
                                                  "1", "12", nullptr);
    boutonMix = std::make_unique<Bouton> (arbre, "mix", "MIX", false, 0,
                                          Fonction ([] (double v) { return entier (v) + " %"; }),
                                          "DRY", "WET", nullptr);
    // Variant 1 gives OUTPUT its own colours and a neutral value text; the value uses texteSigne,
    // and the left label uses a minus sign rather than a hyphen.
    boutonSortie = std::make_unique<Bouton> (arbre, "sortie", "OUTPUT", false, 1,
                                             Fonction ([] (double v) { return texteSigne (v, 1) + " dB"; }),
                                             "−12", "+12", nullptr);

    boutonReduction->setTooltip (texteOuVide ("Reduction : de combien le bruit de fond descend, au plus (en dB). 12 dB : le bruit est quatre fois plus bas. Le bruit qui reste est le même, en plus discret — jamais de trous ni de gazouillis."));
    boutonSensibilite->setTooltip (texteOuVide ("Sensitivity : où passe la limite entre le bruit et ta voix. Plus haut : plus de bruit enlevé, mais les passages très doux de la voix (fins de notes, souffle) risquent d'être touchés. 5 = le bruit tel qu'il est mesuré."));
    boutonLissage->setTooltip (texteOuVide ("Smoothing : plus haut, le traitement est plus calme dans le temps (aucun gazouillis, fins de phrases plus douces) ; plus bas, il réagit plus vite."));
    boutonHarmoniques->setTooltip (texteOuVide ("Harmonics : combien d'harmoniques du ronflement sont filtrées (50, 100, 150 Hz…). Ne sert que si Hum est sur 50 ou 60 Hz."));
    boutonMix->setTooltip (texteOuVide ("Mix : le mélange avec le son d'origine. DRY = sans Mirelune, WET = tout traité."));
    boutonSortie->setTooltip (texteOuVide ("Output : le volume de sortie."));

    for (auto* b : { boutonReduction.get(), boutonSensibilite.get(), boutonLissage.get(),
                     boutonHarmoniques.get(), boutonMix.get(), boutonSortie.get() })
        addAndMakeVisible (*b);

    // With choice index 0 (Off), actualiserAffichage dims the HARMONICS knob.
    selecteurRonflement = std::make_unique<Selecteur> (parametre (processeur, "ronflement"), "HUM",
                                                       juce::StringArray { "Off", "50 Hz", "60 Hz" },
                                                       "le ronflement électrique");
    selecteurRonflement->setTooltip (texteOuVide ("Hum : enlève le ronflement électrique (le « bzzz » d'un câble ou d'une prise) avec des filtres très étroits sur ses harmoniques. 50 Hz en Europe et en Algérie, 60 Hz en Amérique du Nord. Laisse sur Off s'il n'y en a pas."));
    interrupteurAdaptatif = std::make_unique<Interrupteur> (parametre (processeur, "adaptatif"), "ADAPTIVE",
                                                            "suit le bruit tout seul");
    interrupteurAdaptatif->setTooltip (texteOuVide ("Adaptive : Mirelune trouve et suit le bruit de fond tout seul (il lui faut 1 à 2 secondes au départ). Éteint : il utilise le bruit appris avec LEARN, sans jamais changer."));
    interrupteurEcoute = std::make_unique<Interrupteur> (parametre (processeur, "ecoute"), "LISTEN",
                                                         "écouter ce qui est retiré");
    interrupteurEcoute->setTooltip (texteOuVide ("Listen : tu n'entends plus que ce qui est retiré (le bruit, le ronflement). On ne doit y entendre AUCUN morceau de voix : sinon, baisse Sensitivity ou Reduction. Pense à l'éteindre ensuite !"));
    boutonApprendre = std::make_unique<BoutonApprendre> (processeur);
    boutonApprendre->setTooltip (texteOuVide ("Learn : lance la lecture sur un passage SANS voix (juste le bruit de la pièce), clique, attends 1 ou 2 secondes, puis reclique : Mirelune a appris ce bruit (gardé dans le projet). Avec Adaptive éteint, c'est lui qui sert."));

    addAndMakeVisible (*selecteurRonflement);
    addAndMakeVisible (*interrupteurAdaptatif);
    addAndMakeVisible (*interrupteurEcoute);
    addAndMakeVisible (*boutonApprendre);

    boutonAuto = std::make_unique<BoutonAuto> (processeur);
    boutonAuto->setTooltip (texteOuVide ("Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons d'après le son. Clique encore pour revenir aux réglages d'avant."));
    // A click changes the AUTO message shown in the status line, so only that zone is repainted.
    boutonAuto->surClic = [this] { repaint (zoneStatut); };
    addAndMakeVisible (*boutonAuto);

    // The JPEG is only pointed to here. dessinerArrierePlan decodes it on first use, and resized
    // fills in the shadow list.
    cacheFond = std::make_unique<CacheFond>();
    cacheFond->donneesJpeg = donneesFond;
    cacheFond->tailleJpeg = tailleFond;

    // setSize calls resized, which dereferences cacheFond and the children, so it must come after
    // all of them are made. The timer starts last, so no tick can see a half-built editor.
    setSize (largeurFenetre, hauteurFenetre);
    appliquerTheme();
    startTimer (periodeRafraichissementMs);
}

DebruiteurEditor::~DebruiteurEditor()
{
    // The timer is stopped first so no tick touches children while they are destroyed. The tooltip
    // window is then detached from apparence, so it holds no pointer to a look-and-feel destroyed
    // with the editor.
    stopTimer();
    infoBulles.setLookAndFeel (nullptr);
}

//==============================================================================
void DebruiteurEditor::resized()
{
    // Only the width varies; for example, a 1000 px wide editor gives a 968 px spectrum zone and a
    // 956 px status zone.
    const int w = getWidth();
    zoneEntete = { 16, 12, w - 32, 36 };
    zoneSpectre = { 16, 56, w - 32, 236 };
    zoneReglages = { 16, 302, w - 32, 252 };
    zoneStatut = { 22, 560, w - 44, 18 };

    // The zones are computed even before the children exist; the children are placed only once
    // ecran has been made.
    if (ecran == nullptr)
        return;

    const auto e = zoneEntete;
    const int rx = zoneReglages.getX(), ry = zoneReglages.getY();

    // The button is 196 × 32 px, right-aligned in the header and vertically centred: 12 + 36 / 2 −
    // 16 gives y 14.
    boutonAuto->setBounds (e.getX() + e.getWidth() - 196, e.getY() + e.getHeight() / 2 - 16, 196, 32);
    ecran->setBounds (zoneSpectre);
    boutonReduction->setBounds (rx + 24, ry + 10, 226, 236);

    // Five small knobs sit in a row 130 px apart, starting 292 px into the card; OUTPUT, at i = 4,
    // lands at rx + 812.
    int i = 0;
    for (auto* b : { boutonSensibilite.get(), boutonLissage.get(), boutonHarmoniques.get(),
                     boutonMix.get(), boutonSortie.get() })
        b->setBounds (rx + 292 + 130 * i++, ry + 14, 130, 128);

    selecteurRonflement->setBounds (rx + 298, ry + 170, 196, 72);
    interrupteurAdaptatif->setBounds (rx + 518, ry + 170, 122, 72);
    boutonApprendre->setBounds (rx + 664, ry + 170, 134, 72);
    interrupteurEcoute->setBounds (rx + 822, ry + 170, 122, 72);

    const auto ombre = [] (juce::Rectangle<int> r, float rayon)
    {
        return Ombre { (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(), rayon };
    };
    // Shadows are kept in editor coordinates; dessinerArrierePlan scales them to device pixels.
    cacheFond->ombres = { ombre (zoneSpectre, 10.0f), ombre (zoneReglages, 10.0f), ombre (boutonAuto->getBounds(), 7.0f) };
    // The composite is emptied even when the size is unchanged, because the shadows may have
    // moved; the next paint rebuilds it.
    cacheFond->composite = juce::Image();
}

//==============================================================================
void DebruiteurEditor::timerCallback()
{
    // The theme is polled only once every ticsParSondageTheme ticks, and the callback fires only
    // when dark or light actually flips.
    if (++tics >= ticsParSondageTheme)
    {
        tics = 0;
        const bool s = velmora::theme::estSombre();
        if (s != suiviTheme.sombre)
        {
            suiviTheme.sombre = s;
            if (suiviTheme.surChangement)
                suiviTheme.surChangement (s);
        }
    }

    // The status line shows the link state, so a change in the link repaints only that zone.
    const bool c = lienEtabli (processeur);
    if (c != relie)
    {
        relie = c;
        repaint (zoneStatut);
    }

    actualiserAffichage();
    boutonAuto->actualiser();

    const auto message = processeur.reglageAuto.lireMessage();
    if (message != messageAuto)
    {
        messageAuto = message;
        repaint (zoneStatut);
    }
}

void DebruiteurEditor::actualiserAffichage()
{
    bool change = false;

    // A new history count marks new data even when no setting changed.
    const int n = processeur.compteurHistorique.load();
    change = n != ecran->dernierCompteurHistorique;
    ecran->dernierCompteurHistorique = n;

    const auto r = processeur.lireReglages();
    const auto& v = ecran->reglages;
    // Only the hum, harmonics, adaptive, learn and listen settings are compared here; any
    // difference, together with new spectra or noise data, triggers a repaint of the screen's
    // data.
    change = change || r.ronflement != v.ronflement || r.harmoniques != v.harmoniques
             || r.adaptatif != v.adaptatif || r.apprendre != v.apprendre || r.ecoute != v.ecoute;
    ecran->reglages = r;

    // Both updates run as separate statements before the test, so neither is skipped when the
    // other already reports a change.
    const bool spectres = ecran->mettreAJourSpectres();
    const bool bruit = ecran->mettreAJourBruit();
    if (change || spectres || bruit)
        ecran->repeindreDonnees();

    // The print's seconds only, under the engine's lock: nothing is copied or allocated there.
    float s = -1.0f;
    // s starts at −1, which the button takes as no print. While learning, the seconds captured so
    // far are read; otherwise the seconds of the published print are read.
    if (boutonApprendre->apprend)
        s = processeur.moteur.secondesApprentissage.load();
    else
        processeur.moteur.lireSecondesProfilPublie (s);

    // While learning, the button repaints every tick; otherwise it repaints only when the seconds
    // move by more than 0.01.
    if (boutonApprendre->apprend || std::abs (s - boutonApprendre->secondes) > 0.01f)
    {
        boutonApprendre->secondes = s;
        boutonApprendre->repaint();
    }

    // Harmonics only matter when hum is not Off, so the HARMONICS knob is dimmed for choice 0.
    const bool grise = selecteurRonflement->choisi == 0;
    if (grise != boutonHarmoniques->grise)
    {
        boutonHarmoniques->grise = grise;
        boutonHarmoniques->repaint();
    }
}

void DebruiteurEditor::appliquerTheme()
{
    // Every call selects the light palette again, so even a detected dark system theme ends with
    // light colours. The tooltip colours come from entries 1, 5 and 3 of that palette.
    velmora::theme::choisirClair();

    const auto& clair = velmora::theme::clair();
    apparence.setColour (juce::TooltipWindow::backgroundColourId, clair[1]);
    apparence.setColour (juce::TooltipWindow::textColourId, clair[5]);
    apparence.setColour (juce::TooltipWindow::outlineColourId, clair[3]);

    // The look-and-feel is attached only when it is not already in use.
    if (&infoBulles.getLookAndFeel() != &apparence)
        infoBulles.setLookAndFeel (&apparence);

    repaint();
}

//==============================================================================
void DebruiteurEditor::paint (juce::Graphics& g)
{
    // The header and status line always use the dark palette, because they sit over the dark
    // picture.
    const auto& sombre = velmora::theme::sombre();

    // 1. The background picture with the shadows of the cards, cached at device pixels.
    dessinerArrierePlan (g, std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()));

    // 2. The header: logo and subtitle, in the dark palette over the dark picture.
    const auto e = zoneEntete;
    // The logo is anchored at the header's left edge, halfway down.
    logo::dessiner (g, { (float) e.getX(), (float) (e.getY() + e.getHeight() / 2) }, 15.0f,
                    sombre[36], 1.0f, sombre[37], sombre[38]);

    g.setColour (sombre[7]);
    g.setFont (police (12.0f, false));
    // The subtitle starts 151 px in, after the logo, and leaves 208 px for the AUTO button; both
    // subtractions are clamped at zero for narrow windows.
    g.drawText (texteOuVide ("enlève le souffle, le bruit de fond et le ronflement — la voix reste intacte"),
                e.getX() + 151, e.getY(), std::max (0, std::max (0, e.getWidth() - 151) - 208), e.getHeight(),
                juce::Justification::centredLeft, true);

    // 3. The controls card.
    dessinerPanneauReglages (g);

    // 4. The status line.
    const auto etatAuto = processeur.reglageAuto.lireEtat();
    // The error state switches the message to entry 14 of the palette and a non-bold font.
    const bool enErreur = etatAuto == velmora::autoreglage::Auto::Etat::erreur;
    const auto t = texteStatut (processeur.latenceMs.load(), processeur.moteur.niveauBruitDb.load(),
                                lienEtabli (processeur), messageAuto, enErreur);
    auto z = zoneStatut;

    g.setColour (sombre[7]);
    g.setFont (police (11.0f, false));
    // With no message, the line alone fills the zone and may be squeezed to 85 % width to fit.
    if (t.message.isEmpty())
    {
        g.drawFittedText (t.ligne, z, juce::Justification::centredLeft, 1, 0.85f);
        return;
    }

    // The line is right-aligned at its measured width plus 4 px, and the message gets what is left
    // minus a 16 px gap. For example, a 956 px zone and a 300 px line give wd 304, a remainder of
    // 652 and a 636 px message area.
    const int wd = std::min (juce::roundToInt (police (11.0f, false).getStringWidthFloat (t.ligne)) + 4, z.getWidth());
    const int reste = z.getWidth() - wd;
    g.drawText (t.ligne, z.getX() + reste, z.getY(), wd, z.getHeight(), juce::Justification::centredRight, false);
    z.setWidth (reste - std::min (reste, 16));

    // The prefix is drawn in the title font at the left, and its width is then removed from the
    // message area.
    if (t.prefixe.isNotEmpty())
    {
        g.setColour (sombre[26]);
        const auto f = policeTitre (10.5f);
        g.setFont (f);
        const int largeurPrefixe = juce::roundToInt (f.getStringWidthFloat (t.prefixe));
        g.drawText (t.prefixe, z.removeFromLeft (std::min (largeurPrefixe + 2, z.getWidth())),
                    juce::Justification::centredLeft, false);
    }

    g.setColour (enErreur ? sombre[14] : sombre[5]);
    g.setFont (police (11.5f, ! enErreur));
    g.drawFittedText (t.message, z, juce::Justification::centredLeft, 1, 0.8f);
}

// The composite is kept at device-pixel size and rebuilt only when missing or resized. For
// example, a 1000 × 600 editor at scale 2 gives a 2000 × 1200 image.
void DebruiteurEditor::dessinerArrierePlan (juce::Graphics& g, float echelle)
{
    const int w = getWidth(), h = getHeight();
    const int pw = juce::roundToInt ((float) w * echelle), ph = juce::roundToInt ((float) h * echelle);
    // Guards against a zero-sized editor, where no image can be made.
    if (pw < 1 || ph < 1)
        return;

    auto& cache = *cacheFond;
    if (! cache.composite.isValid() || cache.composite.getWidth() != pw || cache.composite.getHeight() != ph)
    {
        // The JPEG is decoded once, through the image cache, and kept in the cache object.
        if (! cache.image.isValid() && cache.donneesJpeg != nullptr)
            cache.image = juce::ImageCache::getFromMemory (cache.donneesJpeg, (int) cache.tailleJpeg);

        // Cleared: the stretched picture does not quite cover the last column, which would
        // otherwise show whatever the new memory held, different from one rebuild to the next.
        cache.composite = juce::Image (juce::Image::RGB, pw, ph, true);
        ++nombreReconstructionsFond;
        juce::Graphics gc (cache.composite);

        // When decoding fails, a flat dark colour stands in for the picture.
        if (cache.image.isValid())
            gc.drawImage (cache.image, juce::Rectangle<float> (0.0f, 0.0f, (float) pw, (float) ph),
                          juce::RectanglePlacement::fillDestination);
        else
            gc.fillAll (juce::Colour (0xFF1A1A22));

        // The shadows are stored in editor coordinates, so they are scaled up to device pixels
        // here.
        gc.addTransform (juce::AffineTransform::scale (echelle));
        // The shadow is black at alpha 107, with a radius of 20 and an offset of 6 px downward.
        const juce::DropShadow ombre (juce::Colours::black.withAlpha ((juce::uint8) 107), 20, { 0, 6 });
        for (const auto& o : cache.ombres)
        {
            juce::Path chemin;
            chemin.addRoundedRectangle (o.x, o.y, o.largeur, o.hauteur, o.rayon);
            ombre.drawForPath (gc, chemin);
        }
    }

    // The saved state keeps the opacity change local; the composite is stretched back to logical
    // size, which on a scale-2 display halves it exactly.
    juce::Graphics::ScopedSaveState etat (g);
    g.setOpacity (1.0f);
    g.drawImage (cache.composite, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h),
                 juce::RectanglePlacement::stretchToFit);
}

// Draws the controls card in the current palette. This means a vertical gradient, a glow behind
// the large knob clipped to the card, an outline, a highlight line along the top, and two
// dividers.
void DebruiteurEditor::dessinerPanneauReglages (juce::Graphics& g)
{
    const auto& p = velmora::theme::courant();
    const auto zone = zoneReglages.toFloat();
    const float x = zone.getX(), y = zone.getY(), w = zone.getWidth(), h = zone.getHeight();

    // The gradient runs from top to bottom of the card between palette entries 15 and 16.
    g.setGradientFill (juce::ColourGradient (p[15], 0.0f, y, p[16], 0.0f, y + h, false));
    g.fillRoundedRectangle (x, y, w, h, 10.0f);

    {
        juce::Graphics::ScopedSaveState etat (g);
        g.reduceClipRegion (zoneReglages);
        const auto b = boutonReduction->getBounds().toFloat();
        // The glow is centred 96 px below the top of the REDUCTION knob, has a radius of 130 px
        // and fades to full transparency at its edge.
        const float cx = b.getX() + b.getWidth() * 0.5f, cy = b.getY() + 96.0f;
        g.setGradientFill (juce::ColourGradient (p.avecAlpha (26, 0x12), cx, cy, p.avecAlpha (26, 0), cx + 130.0f, cy, true));
        g.fillEllipse (cx - 130.0f, cy - 130.0f, 260.0f, 260.0f);
    }

    g.setColour (p[2]);
    // The outline is inset by half a pixel so its 1 px stroke covers whole pixels; the clamp keeps
    // the size from going negative.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 10.0f, 1.0f);

    g.setColour (p.avecAlpha (18, 0x0F));
    // The highlight is skipped when the card is 20 px wide or less, where it would have a negative
    // width.
    if (x + w - 10.0f > x + 10.0f)
        g.fillRect (x + 10.0f, y + 1.0f, w - 20.0f, 1.0f);

    // The vertical divider sits 272 px into the card, between REDUCTION and the small knobs, 20 px
    // from each end, and is paired with a lighter line one pixel to its right.
    const float xd = x + 272.0f, y0 = y + 20.0f, y1 = y + h - 20.0f;
    if (y1 > y0)
    {
        g.setColour (p.avecAlpha (17, 0x8C));
        g.fillRect (xd, y0, 1.0f, y1 - y0);
        g.setColour (p.avecAlpha (18, 0x0D));
        g.fillRect (xd + 1.0f, y0, 1.0f, y1 - y0);
    }

    // The horizontal divider at 156 px separates the knob row from the lower row of controls; it
    // is skipped when the card is too narrow.
    const float yd = y + 156.0f, x0 = x + 296.0f, x1 = x + w - 24.0f;
    if (x1 > x0)
    {
        g.setColour (p.avecAlpha (17, 0x73));
        g.fillRect (x0, yd, x1 - x0, 1.0f);
        g.setColour (p.avecAlpha (18, 0x0D));
        g.fillRect (x0, yd + 1.0f, x1 - x0, 1.0f);
    }
}
