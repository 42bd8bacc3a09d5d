// Paints the window's background picture and writes it as a baseline JPEG of exactly the
// length the editor expects, padded with comment segments:
//
//   generer-fond <fond.jpg>
//
// Dark green, a little lighter towards the middle right; fine light specks, dense along the
// left edge and thinning to the right; one thin light-green line from the middle of the left
// edge that splits into three slow waves across the right half; darker bands at the top and
// bottom. Deterministic: a fixed seed and no clock, so the same libjpeg gives the same bytes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>   // after <cstdio>: it uses size_t and FILE without including them

namespace
{
constexpr int largeur = 1960;
constexpr int hauteur = 1248;
constexpr size_t longueurVoulue = 185996;
constexpr double pi = 3.14159265358979323846;

struct Image
{
    std::vector<float> rgb = std::vector<float> ((size_t) largeur * hauteur * 3, 0.0f);
    float* px (int x, int y) { return &rgb[((size_t) y * largeur + (size_t) x) * 3]; }
};

// xorshift64*: the same sequence on every machine.
struct Hasard
{
    uint64_t etat = 0x9E3779B97F4A7C15ull;
    double suivant()
    {
        etat ^= etat >> 12;
        etat ^= etat << 25;
        etat ^= etat >> 27;
        return (double) ((etat * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
    }
};

double lisse (double a, double b, double x)
{
    const double t = std::clamp ((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void fond (Image& im)
{
    for (int y = 0; y < hauteur; ++y)
    {
        const double v = (double) y / hauteur;
        // Darker bands along the top and bottom edges.
        const double bandes = 0.55 + 0.45 * lisse (0.0, 0.16, v) * lisse (1.0, 0.84, v);
        for (int x = 0; x < largeur; ++x)
        {
            const double u = (double) x / largeur;
            const double dx = (u - 0.68) / 0.55, dy = (v - 0.5) / 0.6;
            const double lueur = std::exp (-(dx * dx + dy * dy));
            const double k = bandes * (0.78 + 0.42 * lueur);
            float* p = im.px (x, y);
            p[0] = (float) (44.0 * k);
            p[1] = (float) (72.0 * k);
            p[2] = (float) (53.0 * k);
        }
    }
}

// Adds a soft round dot of colour c and strength a (0..1) centred on (cx, cy).
void point (Image& im, double cx, double cy, double rayon, const float c[3], double a)
{
    const int x0 = std::max (0, (int) std::floor (cx - rayon - 1)), x1 = std::min (largeur - 1, (int) std::ceil (cx + rayon + 1));
    const int y0 = std::max (0, (int) std::floor (cy - rayon - 1)), y1 = std::min (hauteur - 1, (int) std::ceil (cy + rayon + 1));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const double d = std::hypot (x + 0.5 - cx, y + 0.5 - cy);
            const double couverture = std::clamp (rayon + 0.5 - d, 0.0, 1.0) * a;
            if (couverture <= 0.0)
                continue;
            float* p = im.px (x, y);
            for (int i = 0; i < 3; ++i)
                p[i] += (float) ((c[i] - p[i]) * couverture);
        }
}

void poussieres (Image& im)
{
    Hasard h;
    const float clair[3] = { 214.0f, 236.0f, 206.0f };
    for (int n = 0; n < 26000; ++n)
    {
        // Dense along the left edge, thinning towards the right.
        const double u = -std::log (1.0 - h.suivant() * 0.995) * 0.16;
        if (u >= 1.0)
            continue;
        const double x = u * largeur, y = h.suivant() * hauteur;
        const double rayon = 0.5 + 1.3 * h.suivant() * h.suivant();
        const double a = (0.18 + 0.6 * h.suivant()) * (1.0 - 0.6 * u);
        point (im, x, y, rayon, clair, a);
    }
}

// The line: flat from the middle of the left edge, splitting past the middle into three slow
// waves of different amplitude and phase.
double hauteurOnde (int k, double u)
{
    const double ecart = lisse (0.46, 0.78, u);
    const double amplitudes[3] = { 0.085, -0.06, 0.13 };
    const double frequences[3] = { 1.7, 2.3, 1.25 };
    const double phases[3] = { 0.0, 1.1, 2.2 };
    const double w = std::sin (2.0 * pi * frequences[k] * (u - 0.46) + phases[k]) - std::sin (phases[k]);
    return 0.5 + ecart * (amplitudes[k] * w + (k - 1) * 0.035);
}

void ligne (Image& im)
{
    const float vert[3] = { 190.0f, 230.0f, 160.0f };
    for (int k = 0; k < 3; ++k)
    {
        // A third of the brightness each while the three run together, full once apart.
        for (int x = 0; x < largeur; ++x)
        {
            const double u = (x + 0.5) / largeur;
            const double yc = hauteurOnde (k, u) * hauteur;
            const double pente = (hauteurOnde (k, u + 1.0 / largeur) - hauteurOnde (k, u)) * hauteur;
            const double echelle = 1.0 / std::sqrt (1.0 + pente * pente);
            const double force = 0.4 + 0.6 * lisse (0.46, 0.62, u);
            for (int y = std::max (0, (int) yc - 22); y <= std::min (hauteur - 1, (int) yc + 22); ++y)
            {
                const double d = std::abs (y + 0.5 - yc) * echelle;
                const double coeur = std::exp (-d * d / (2.0 * 1.1 * 1.1));
                const double halo = 0.22 * std::exp (-d * d / (2.0 * 7.0 * 7.0));
                const double a = std::min (1.0, (coeur + halo) * force);
                float* p = im.px (x, y);
                for (int i = 0; i < 3; ++i)
                    p[i] += (float) ((vert[i] - p[i]) * a);
            }
        }
    }
}

std::vector<unsigned char> encoder (const Image& im, int qualite)
{
    std::vector<unsigned char> lignes ((size_t) largeur * 3);
    jpeg_compress_struct c {};
    jpeg_error_mgr erreurs {};
    c.err = jpeg_std_error (&erreurs);
    jpeg_create_compress (&c);
    unsigned char* sortie = nullptr;
    unsigned long taille = 0;
    jpeg_mem_dest (&c, &sortie, &taille);
    c.image_width = largeur;
    c.image_height = hauteur;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults (&c);
    jpeg_set_quality (&c, qualite, TRUE);
    c.dct_method = JDCT_ISLOW;
    c.optimize_coding = TRUE;
    jpeg_start_compress (&c, TRUE);

    // A fixed ordered dither, so the gradients do not band.
    const float seuils[4] = { -0.375f, 0.125f, 0.375f, -0.125f };
    while (c.next_scanline < c.image_height)
    {
        const int y = (int) c.next_scanline;
        for (int x = 0; x < largeur; ++x)
            for (int i = 0; i < 3; ++i)
            {
                const float v = im.rgb[((size_t) y * largeur + (size_t) x) * 3 + (size_t) i] + seuils[(x & 1) + 2 * (y & 1)];
                lignes[(size_t) x * 3 + (size_t) i] = (unsigned char) std::clamp ((int) std::lround (v), 0, 255);
            }
        JSAMPROW rangee = lignes.data();
        jpeg_write_scanlines (&c, &rangee, 1);
    }
    jpeg_finish_compress (&c);
    jpeg_destroy_compress (&c);
    std::vector<unsigned char> octets (sortie, sortie + taille);
    std::free (sortie);
    return octets;
}

// Comment segments of `total` bytes in all (4 at least), inserted after the JFIF header.
bool completer (std::vector<unsigned char>& jpeg, size_t total)
{
    if (total < 4 || jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    size_t position = 2;
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0)
        position += 2 + (size_t) ((jpeg[4] << 8) | jpeg[5]);

    const char texte[] = "Mirelune : fond de la fenetre, peint par generer-fond. ";
    std::vector<unsigned char> segments;
    while (total > 0)
    {
        size_t t = std::min<size_t> (total, 65537);
        if (total - t > 0 && total - t < 4)
            t = total - 4;
        const size_t charge = t - 4;
        segments.push_back (0xFF);
        segments.push_back (0xFE);
        segments.push_back ((unsigned char) ((charge + 2) >> 8));
        segments.push_back ((unsigned char) ((charge + 2) & 0xFF));
        for (size_t i = 0; i < charge; ++i)
            segments.push_back ((unsigned char) texte[i % (sizeof (texte) - 1)]);
        total -= t;
    }
    jpeg.insert (jpeg.begin() + (long) position, segments.begin(), segments.end());
    return true;
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage : generer-fond <fond.jpg>\n");
        return 2;
    }

    Image im;
    fond (im);
    poussieres (im);
    ligne (im);

    double somme[3] = {};
    for (size_t i = 0; i < im.rgb.size(); ++i)
        somme[i % 3] += im.rgb[i];
    const double n = (double) largeur * hauteur;
    std::printf ("couleur moyenne : %.1f %.1f %.1f\n", somme[0] / n, somme[1] / n, somme[2] / n);

    for (int qualite = 95; qualite >= 40; --qualite)
    {
        auto jpeg = encoder (im, qualite);
        if (jpeg.size() + 4 > longueurVoulue)
            continue;
        if (! completer (jpeg, longueurVoulue - jpeg.size()))
            break;
        // Written beside the target, then renamed over it: never a half-written picture.
        const std::string temporaire = std::string (argv[1]) + ".tmp";
        std::FILE* f = std::fopen (temporaire.c_str(), "wb");
        const bool ecrit = f != nullptr && std::fwrite (jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
        if (f == nullptr || std::fclose (f) != 0 || ! ecrit || std::rename (temporaire.c_str(), argv[1]) != 0)
        {
            std::remove (temporaire.c_str());
            std::fprintf (stderr, "impossible d'écrire %s\n", argv[1]);
            return 1;
        }
        std::printf ("qualité %d, %zu octets\n", qualite, jpeg.size());
        return 0;
    }
    std::fprintf (stderr, "aucune qualité ne tient dans %zu octets\n", longueurVoulue);
    return 1;
}
