// The engine's renders must not move by a single bit when its inner loops are reorganised for
// speed: every output sample, both mono feeds, the published meters and the published adaptive
// noise curve of a table of setups are folded into one 64-bit fingerprint each, compared with
// the fingerprint the straightforward loops gave when this test was written. Both sets of inner
// loops, the baseline one and the AVX2 one (where the processor has it), must give it.
//
// The fingerprints hold for the x86-64 glibc toolchain of CI, whose libm rounds log, exp and pow
// the same way from build to build; another C library may round a last bit differently, so
// elsewhere the test is skipped rather than weakened.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <tuple>

namespace
{
using namespace essais;

struct Empreinte
{
    std::uint64_t h = 1469598103934665603ull; // FNV-1a

    void octets (const void* p, size_t n)
    {
        const auto* o = static_cast<const unsigned char*> (p);
        for (size_t i = 0; i < n; ++i)
        {
            h ^= o[i];
            h *= 1099511628211ull;
        }
    }
    void flottants (const float* x, size_t n) { octets (x, n * sizeof (float)); }
};

// Voice-like test material without the standard library's distributions (their algorithms
// differ between libraries): a pitched buzz with syllable-rate bursts over a noise floor, hum
// at the mains frequency and its harmonics, a different mix per channel.
Canaux materiau (double fs, size_t n, int canaux, double secteur)
{
    Canaux x (static_cast<size_t> (canaux), Signal (n));
    std::uint32_t etat = 12345u;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / fs;
        const double enveloppe = std::max (0.0, std::sin (2.0 * pi * 3.1 * t));
        double voix = 0.0;
        for (int h = 1; h <= 8; ++h)
            voix += std::sin (2.0 * pi * 140.0 * h * t + 0.3 * h) / h;
        double ronflement = 0.0;
        for (int h = 1; h <= 5 && secteur > 0.0; ++h)
            ronflement += 0.02 * std::sin (2.0 * pi * secteur * h * t + h);
        for (int c = 0; c < canaux; ++c)
        {
            etat = etat * 1664525u + 1013904223u;
            const double bruit = (static_cast<double> (etat >> 8) / 16777216.0 - 0.5) * 0.02;
            x[static_cast<size_t> (c)][i] =
                static_cast<float> ((0.2 + 0.05 * c) * enveloppe * voix + bruit + ronflement * (1.0 - 0.2 * c));
        }
    }
    return x;
}

struct Cas
{
    const char* nom;
    double fs;
    int canaux;
    size_t bloc;
    double secondes;
    double secteur;              // hum in the material, 0 for none
    std::uint64_t attendue;
    void (*regler) (Reglages& r, double t, Moteur& m); // settings for the block starting at t s
};

void neutre (Reglages& r, double, Moteur&) { r = reglagesNeutres(); }
void debruitage (Reglages& r, double, Moteur&) { r = Reglages(); r.ronflement = 0; }
void douzeEncoches (Reglages& r, double, Moteur&)
{
    r = Reglages();
    r.ronflement = 1;
    r.harmoniques = 12;
}
void commandesQuiBougent (Reglages& r, double t, Moteur&)
{
    // Notches fading in and out, the mix, the output gain, listen and the reduction moving.
    r = Reglages();
    r.ronflement = t < 0.7 ? 2 : (t < 1.6 ? 0 : 2);
    r.harmoniques = t < 1.2 ? 6 : 9;
    r.mix = t < 1.0 ? 100.0f : 70.0f;
    r.sortie = t < 0.5 ? 0.0f : 3.5f;
    r.ecoute = t > 1.8 && t < 2.2;
    r.reduction = t < 1.4 ? 12.0f : 30.0f;
    r.sensibilite = t < 0.9 ? 5.0f : 7.5f;
    r.lissage = t < 1.1 ? 50.0f : 10.0f;
}
void empreinteApprise (Reglages& r, double t, Moteur&)
{
    // A print learned over the first second, then used alone.
    r = Reglages();
    r.adaptatif = false;
    r.apprendre = t < 1.0;
    r.ronflement = 1;
    r.harmoniques = 3;
}
void empreinteInstallee (Reglages& r, double t, Moteur& m)
{
    // An installed print and a seed, through the mailbox, with the tracker mixing in.
    r = Reglages();
    if (t == 0.0)
        m.installerProfil (profilPlat (m, -70.0, 2.0f));
    r.adaptatif = t > 0.8;
    if (t > 1.5 && t < 1.52)
        m.amorcerSuivi (profilPlat (m, -60.0, 0.0f));
}

void PrintTo (const Cas& cas, std::ostream* os) { *os << cas.nom; }

// Kernels: the widest the machine runs, the same without 512-bit vectors, the baseline ones.
enum Noyaux { lesPlusLarges, sans512, deBase };

class Empreintes : public ::testing::TestWithParam<std::tuple<Cas, Noyaux>>
{
};

std::string nomDuCas (const ::testing::TestParamInfo<std::tuple<Cas, Noyaux>>& i)
{
    static const char* const suffixes[] = { "", "_sans512", "_noyauxDeBase" };
    return std::string (std::get<0> (i.param).nom) + suffixes[std::get<1> (i.param)];
}

TEST_P (Empreintes, RenduIdentiqueAuBitPres)
{
#if ! (defined(__GLIBC__) && defined(__x86_64__))
    GTEST_SKIP() << "fingerprints are for the x86-64 glibc toolchain";
#endif
    const auto& [cas, noyaux] = GetParam();
    Moteur m;
    m.preparer (cas.fs, cas.canaux);
    if (noyaux == deBase)
        m.fft.noyauxLarges = false;
    if (noyaux != lesPlusLarges)
        m.vecteurs512 = false;
    const auto n = static_cast<size_t> (cas.secondes * cas.fs);
    Canaux x = materiau (cas.fs, n, cas.canaux, cas.secteur);
    Signal monoE (n), monoS (n);

    Empreinte e;
    Reglages r;
    float* p[4] {};
    for (size_t debut = 0; debut < n; debut += cas.bloc)
    {
        const size_t k = std::min (cas.bloc, n - debut);
        cas.regler (r, static_cast<double> (debut) / cas.fs, m);
        for (int c = 0; c < cas.canaux; ++c)
            p[c] = x[static_cast<size_t> (c)].data() + debut;
        m.traiterBloc (p, cas.canaux, static_cast<int> (k), r, monoE.data() + debut, monoS.data() + debut);
        const float compteurs[] = { m.reductionDb.load(), m.niveauBruitDb.load() };
        e.flottants (compteurs, 2);
    }
    for (const auto& canal : x)
        e.flottants (canal.data(), n);
    e.flottants (monoE.data(), n);
    e.flottants (monoS.data(), n);
    Profil publie;
    if (m.lireBruitAdaptatifPublie (publie))
        e.flottants (publie.dsp.data(), publie.dsp.size());
    if (m.lireProfilPublie (publie))
        e.flottants (publie.dsp.data(), publie.dsp.size());

    EXPECT_EQ (e.h, cas.attendue) << cas.nom << ": got 0x" << std::hex << e.h;
}

INSTANTIATE_TEST_SUITE_P (
    Montages, Empreintes,
    ::testing::Combine (::testing::Values (
        Cas { "neutre", 48000.0, 2, 512, 2.5, 0.0, 0xf447a9ba48f9f4eeull, neutre },
        Cas { "debruitage", 48000.0, 2, 512, 3.0, 0.0, 0x12f76b02657205e6ull, debruitage },
        Cas { "douzeEncoches", 48000.0, 2, 480, 3.0, 50.0, 0x2be2e7282ad66e48ull, douzeEncoches },
        Cas { "douzeEncochesMono96k", 96000.0, 1, 1000, 2.0, 50.0, 0x4b260ca772b3bddbull, douzeEncoches },
        Cas { "commandesQuiBougent", 44100.0, 4, 37, 2.5, 60.0, 0x7c74ba61fd5e4888ull, commandesQuiBougent },
        Cas { "empreinteApprise", 48000.0, 3, 64, 2.0, 50.0, 0xd09f880e4fb0f2fdull, empreinteApprise },
        Cas { "empreinteInstallee", 32000.0, 2, 256, 2.5, 0.0, 0x8b6458607ab60825ull, empreinteInstallee }),
                        ::testing::Values (lesPlusLarges, sans512, deBase)),
    nomDuCas);
} // namespace
