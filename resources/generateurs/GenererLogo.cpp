// Writes the wordmark "Mirelune" of the logo as SVG path data, from DejaVu Sans Bold:
//
//   generer-logo <DejaVuSans-Bold.ttf> <logonom.txt>
//
// The outlines are placed with their baseline at y = 0 (y downward) and scaled into the box
// that the logo's geometry expects: x from 73 to 5320, y from -816 to 16. Run once; the output
// is committed, so the window does not depend on the fonts installed where it runs.

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
constexpr float gauche = 73.0f, droite = 5320.0f, haut = -816.0f;

juce::String nombre (float v)
{
    auto t = juce::String (v, 1);
    return t.endsWith (".0") ? t.dropLastCharacters (2) : t;
}

juce::String versSvg (const juce::Path& chemin)
{
    juce::String svg;
    for (juce::Path::Iterator i (chemin); i.next();)
    {
        const auto p = [] (float x, float y) { return nombre (x) + " " + nombre (y) + " "; };
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: svg << "M" << p (i.x1, i.y1); break;
            case juce::Path::Iterator::lineTo:          svg << "L" << p (i.x1, i.y1); break;
            case juce::Path::Iterator::quadraticTo:     svg << "Q" << p (i.x1, i.y1) << p (i.x2, i.y2); break;
            case juce::Path::Iterator::cubicTo:         svg << "C" << p (i.x1, i.y1) << p (i.x2, i.y2) << p (i.x3, i.y3); break;
            case juce::Path::Iterator::closePath:       svg << "Z "; break;
            default: break;
        }
    }
    return svg.trimEnd();
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage : generer-logo <DejaVuSans-Bold.ttf> <logonom.txt>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::MemoryBlock donnees;
    if (! juce::File (argv[1]).loadFileAsData (donnees))
    {
        std::fprintf (stderr, "police illisible : %s\n", argv[1]);
        return 1;
    }

    auto typeface = juce::Typeface::createSystemTypefaceFor (donnees.getData(), donnees.getSize());
    if (typeface == nullptr)
    {
        std::fprintf (stderr, "police non reconnue : %s\n", argv[1]);
        return 1;
    }

    juce::GlyphArrangement glyphes;
    glyphes.addLineOfText (juce::Font (typeface).withHeight (1000.0f), "Mirelune", 0.0f, 0.0f);
    juce::Path nom;
    glyphes.createPath (nom);

    // The baseline stays at y = 0: the top of the letters goes to the box's top, the width
    // to the box's width (a stretch of about one per cent); the overshoot of the round letters
    // below the baseline lands near the box's bottom.
    const auto b = nom.getBounds();
    const float echelleY = haut / b.getY();
    const float echelleX = (droite - gauche) / b.getWidth();
    nom.applyTransform (juce::AffineTransform::translation (-b.getX(), 0.0f)
                            .scaled (echelleX, echelleY)
                            .translated (gauche, 0.0f));

    const auto n = nom.getBounds();
    std::printf ("boîte : x %.1f à %.1f, y %.1f à %.1f (échelles %.4f, %.4f)\n",
                 n.getX(), n.getRight(), n.getY(), n.getBottom(), echelleX, echelleY);

    if (! juce::File (argv[2]).replaceWithText (versSvg (nom) + "\n"))
    {
        std::fprintf (stderr, "impossible d'écrire %s\n", argv[2]);
        return 1;
    }
    return 0;
}
