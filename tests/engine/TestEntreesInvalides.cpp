// Bad input: non-finite and huge samples, null pointers, empty blocks, channel counts out of
// range and non-finite or out-of-range settings. No crash, no NaN out, and where nothing should
// change, nothing does.

#include "Signaux.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace
{
using namespace essais;

// Quiet NaN and infinity as floats, so they can be written into sample buffers and into the float
// fields of Reglages alike; the sample cases and the settings cases below share them.
const float nan_ = std::numeric_limits<float>::quiet_NaN();
const float inf_ = std::numeric_limits<float>::infinity();

// Everything on: adaptive denoising, 12 hum notches at 50 Hz.
Reglages reglagesComplets()
{
    // Starts from Reglages' defaults, then turns on the 50 Hz hum notches with twelve harmonics,
    // so that every stage of the engine runs on the bad input.
    Reglages r;
    r.ronflement = 1;
    r.harmoniques = 12;
    return r;
}

// Channel 0 is noise plus a 50 Hz tone at 48 kHz, which the notches of reglagesComplets target;
// channel 1 is noise alone, seeded one higher. A given seed always gives the same pair, so twin
// copies can be compared bit for bit.
Canaux entreeStereo (size_t n, std::uint32_t graine)
{
    return { somme (bruitBlanc (n, 0.05, graine), sinus (n, 50.0, 48000.0, 0.2)), bruitBlanc (n, 0.05, graine + 1) };
}

// ---------------------------------------------------------------------------------------------
struct CasEchantillon
{
    const char* nom;
    // Written into the bad copy; equivalent goes at the same positions of the good copy.
    float valeur;
    float equivalent; // what the engine must see instead
};

class EchantillonsInvalides : public ::testing::TestWithParam<CasEchantillon>
{
};

// Puts the bad value on a 100-sample run of channel 0 and on one sample of channel 1, and the
// replacement at the same places in a twin input. Two fresh engines with full settings must give
// identical bits. They must also give finite samples, finite meters and a finite published noise
// spectrum. So the bad value may act only as its replacement would, including in the adaptive
// noise estimate.
TEST_P (EchantillonsInvalides, CommeLeurRemplacant)
{
    const auto cas = GetParam();
    const size_t n = 48000;
    Canaux mauvais = entreeStereo (n, 51), bon = mauvais;
    // Samples 20000 to 20099, about 0.42 s into the 48 kHz input, so the run lands after the
    // engine has already processed a stretch of valid signal.
    for (size_t i = 20000; i < 20100; ++i)
    {
        mauvais[0][i] = cas.valeur;
        bon[0][i] = cas.equivalent;
    }
    mauvais[1][30000] = cas.valeur;
    bon[1][30000] = cas.equivalent;

    Moteur a, b;
    traiter (a, mauvais, reglagesComplets(), 480);
    traiter (b, bon, reglagesComplets(), 480);
    EXPECT_TRUE (toutFini (mauvais[0]));
    EXPECT_TRUE (toutFini (mauvais[1]));
    EXPECT_TRUE (memesBits (mauvais[0], bon[0]));
    EXPECT_TRUE (memesBits (mauvais[1], bon[1]));
    EXPECT_TRUE (std::isfinite (a.niveauBruitDb.load()));
    EXPECT_TRUE (std::isfinite (a.reductionDb.load()));
    Profil p;
    // ASSERT rather than EXPECT, since the loop below reads p.dsp, which only holds a spectrum if
    // one was published.
    ASSERT_TRUE (a.lireBruitPublie (p));
    for (float v : p.dsp)
        ASSERT_TRUE (std::isfinite (v));
}

// With neutral settings the path is a pure delay of L, so the replacement must come out exactly L
// samples later and the next sample must be the untouched 0.25. For example, 1e6 at index 10 must
// come out as 1000 at index 10 + L.
TEST_P (EchantillonsInvalides, SurLeCheminSecSortentRemplacesLPlusTard)
{
    const auto cas = GetParam();
    Moteur m;
    const auto L = static_cast<size_t> (m.longueurTrame);
    // Three frames of a constant 0.25 on one channel, so the bad sample's delayed copy at 10 + L
    // lies well inside the buffer.
    Canaux x { Signal (3 * L, 0.25f) };
    x[0][10] = cas.valeur;
    traiter (m, x, reglagesNeutres(), 64);
    EXPECT_EQ (x[0][10 + L], cas.equivalent);
    EXPECT_EQ (x[0][11 + L], 0.25f);
}

// Non-finite samples count as 0, and ±1e6 as ±1000, so huge finite samples are clamped rather than
// zeroed.
INSTANTIATE_TEST_SUITE_P (Valeurs, EchantillonsInvalides,
                          ::testing::Values (CasEchantillon { "NaN", nan_, 0.0f }, CasEchantillon { "plusInf", inf_, 0.0f },
                                             CasEchantillon { "moinsInf", -inf_, 0.0f },
                                             CasEchantillon { "unMillion", 1e6f, 1000.0f },
                                             CasEchantillon { "moinsUnMillion", -1e6f, -1000.0f }),
                          [] (const auto& i) { return std::string (i.param.nom); });

// ---------------------------------------------------------------------------------------------
// Calls that must change nothing at all: the engine then continues exactly as one that never
// saw them, and the buffers passed are left alone.
struct CasAppelVide
{
    const char* nom;
    // Takes the engine, two channel buffers and both mono buffers, each 256 samples; each case
    // makes one call that must leave the engine's state and every buffer as they were.
    std::function<void (Moteur&, float* c0, float* c1, float* monoE, float* monoS)> appel;
};

class AppelsSansEffet : public ::testing::TestWithParam<CasAppelVide>
{
};

// Two engines process the same first 10007 samples in 500-sample blocks; 10007 is not a multiple
// of 500, so the split falls mid-block. Only mb receives the empty call, and the rest of the input
// must then come out bit-identical from both.
TEST_P (AppelsSansEffet, NeChangentRien)
{
    const size_t n = 24000, milieu = 10007;
    const Canaux entree = entreeStereo (n, 52);
    Canaux a = entree, b = entree;
    Moteur ma, mb;
    traiter (ma, a, 0, milieu, reglagesComplets(), 500);
    traiter (mb, b, 0, milieu, reglagesComplets(), 500);

    // The distinct fill values mean any write by the call changes the bits. monoS is checked
    // against monoAvant because both mono buffers were filled with the same 7.
    Signal c0 (256, 0.5f), c1 (256, -0.5f), monoE (256, 7.0f), monoS (256, 7.0f);
    const Signal c0Avant = c0, c1Avant = c1, monoAvant = monoE;
    GetParam().appel (mb, c0.data(), c1.data(), monoE.data(), monoS.data());
    EXPECT_TRUE (memesBits (c0, c0Avant));
    EXPECT_TRUE (memesBits (c1, c1Avant));
    EXPECT_TRUE (memesBits (monoE, monoAvant));
    EXPECT_TRUE (memesBits (monoS, monoAvant));

    traiter (ma, a, milieu, n - milieu, reglagesComplets(), 500);
    traiter (mb, b, milieu, n - milieu, reglagesComplets(), 500);
    EXPECT_TRUE (memesBits (a[0], b[0]));
    EXPECT_TRUE (memesBits (a[1], b[1]));
}

// The five calls: zero samples, a negative count, a null channel array, a null second channel with
// two declared, and zero channels with a null pointer.
INSTANTIATE_TEST_SUITE_P (
    Appels, AppelsSansEffet,
    ::testing::Values (
        CasAppelVide { "zeroEchantillon",
                       [] (Moteur& m, float* c0, float* c1, float* e, float* s) {
                           float* p[2] = { c0, c1 };
                           m.traiterBloc (p, 2, 0, reglagesComplets(), e, s);
                       } },
        CasAppelVide { "echantillonsNegatifs",
                       [] (Moteur& m, float* c0, float* c1, float* e, float* s) {
                           float* p[2] = { c0, c1 };
                           m.traiterBloc (p, 2, -64, reglagesComplets(), e, s);
                       } },
        CasAppelVide { "tableauNul",
                       [] (Moteur& m, float*, float*, float* e, float* s) {
                           m.traiterBloc (nullptr, 2, 256, reglagesComplets(), e, s);
                       } },
        CasAppelVide { "secondCanalNul",
                       [] (Moteur& m, float* c0, float*, float* e, float* s) {
                           float* p[2] = { c0, nullptr };
                           m.traiterBloc (p, 2, 256, reglagesComplets(), e, s);
                       } },
        CasAppelVide { "zeroCanalEtCanalNul",
                       [] (Moteur& m, float*, float*, float* e, float* s) {
                           float* p[1] = { nullptr };
                           m.traiterBloc (p, 0, 256, reglagesComplets(), e, s);
                       } }),
    [] (const auto& i) { return std::string (i.param.nom); });

// ---------------------------------------------------------------------------------------------
TEST (NombreDeCanaux, ZeroTraiteLePremier)
{
    const size_t n = 24000;
    Signal x = entreeStereo (n, 53)[0], y = x;
    Moteur ma, mb;
    float* px[1] = { x.data() };
    float* py[1] = { y.data() };
    // ma is told there are zero channels and mb one, and the results must match bit for bit. So
    // with a count of zero the first channel is still processed, as a single channel would be.
    // Both mono feeds are null here, and the engine must cope without them.
    for (size_t i = 0; i < n; i += 400)
    {
        px[0] = x.data() + i;
        py[0] = y.data() + i;
        ma.traiterBloc (px, 0, 400, reglagesComplets(), nullptr, nullptr);
        mb.traiterBloc (py, 1, 400, reglagesComplets(), nullptr, nullptr);
    }
    EXPECT_TRUE (memesBits (x, y));
}

// Six channels with neutral settings: the first four must come out delayed by L with zeros before,
// and channels 4 and 5 must come back untouched. So only four channels are processed and the rest
// are never written.
TEST (NombreDeCanaux, SixNeTraitentQueLesQuatrePremiers)
{
    const size_t n = 12000;
    Moteur m;
    const auto L = static_cast<size_t> (m.longueurTrame);
    Canaux entree;
    for (std::uint32_t c = 0; c < 6; ++c)
        entree.push_back (bruitBlanc (n, 0.1, 60 + c));
    Canaux x = entree;
    traiter (m, x, reglagesNeutres(), 300);
    for (size_t c = 0; c < 6; ++c)
    {
        Signal attendu = entree[c];
        if (c < 4)
        {
            std::fill (attendu.begin(), attendu.end(), 0.0f);
            std::copy (entree[c].begin(), entree[c].end() - static_cast<long> (L), attendu.begin() + static_cast<long> (L));
        }
        EXPECT_TRUE (memesBits (x[c], attendu)) << "channel " << c;
    }

    // The channels beyond four may even be null.
    Canaux y { Signal (512, 0.1f), Signal (512, 0.1f), Signal (512, 0.1f), Signal (512, 0.1f) };
    // The fifth and sixth pointers are null in a full-settings call; since only four channels are
    // read, nothing touches them, and channel 3 must stay finite.
    float* p[6] = { y[0].data(), y[1].data(), y[2].data(), y[3].data(), nullptr, nullptr };
    m.traiterBloc (p, 6, 512, reglagesComplets(), nullptr, nullptr);
    EXPECT_TRUE (toutFini (y[3]));
}

// ---------------------------------------------------------------------------------------------
// Settings: a non-finite value counts as its default, an out-of-range one as the nearest bound.
struct CasReglage
{
    const char* nom;
    // mauvais writes an invalid value into one field; equivalent writes the value the engine must
    // treat it as.
    std::function<void (Reglages&)> mauvais, equivalent;
};

class ReglagesInvalides : public ::testing::TestWithParam<CasReglage>
{
};

// Both engines run the first quarter of the input on settings that differ in every continuous
// control, then switch to the bad and the equivalent settings. Since those controls glide from the
// starting values, the bad value must behave like its equivalent all along the glide, not just at
// its end.
TEST_P (ReglagesInvalides, CommeLeurEquivalent)
{
    const auto& cas = GetParam();
    const size_t n = 48000;
    Canaux a = entreeStereo (n, 54), b = a;
    Reglages ra = reglagesComplets(), rb = reglagesComplets();
    // Start from other values so that the change glides (and could drift) rather than snaps.
    Reglages depart = reglagesComplets();
    depart.reduction = 20.0f;
    depart.sensibilite = 2.0f;
    depart.lissage = 10.0f;
    depart.mix = 60.0f;
    depart.sortie = 3.0f;
    cas.mauvais (ra);
    cas.equivalent (rb);
    Moteur ma, mb;
    traiter (ma, a, 0, n / 4, depart, 512);
    traiter (mb, b, 0, n / 4, depart, 512);
    traiter (ma, a, n / 4, n - n / 4, ra, 512);
    traiter (mb, b, n / 4, n - n / 4, rb, 512);
    EXPECT_TRUE (toutFini (a[0]));
    EXPECT_TRUE (memesBits (a[0], b[0]));
    EXPECT_TRUE (memesBits (a[1], b[1]));
}

// Names a case after the field and the bad token; for example, REGLAGE(mix, -20.0f, 0.0f) gives
// "mix_-20.0f", which the name generator turns into "mix__20_0f".
#define REGLAGE(champ, mauvaise, bonne)                                                          \
    CasReglage { #champ "_" #mauvaise, [] (Reglages& r) { r.champ = mauvaise; }, [] (Reglages& r) { r.champ = bonne; } }

// Non-finite values map to defaults: reduction 12, sensitivity 5, smoothing 50, mix 100, output 0.
// Out-of-range values map to the nearest bound: reduction 0..40, sensitivity 0..10, smoothing at
// most 100, mix 0..100, output -12..12. The hum selector 7 maps to 0, and harmonics are held to
// 1..12.
INSTANTIATE_TEST_SUITE_P (
    Champs, ReglagesInvalides,
    ::testing::Values (REGLAGE (reduction, nan_, 12.0f), REGLAGE (reduction, inf_, 12.0f), REGLAGE (reduction, -inf_, 12.0f),
                       REGLAGE (reduction, 100.0f, 40.0f), REGLAGE (reduction, -3.0f, 0.0f),
                       REGLAGE (sensibilite, nan_, 5.0f), REGLAGE (sensibilite, inf_, 5.0f), REGLAGE (sensibilite, 15.0f, 10.0f),
                       REGLAGE (sensibilite, -1.0f, 0.0f),
                       REGLAGE (lissage, nan_, 50.0f), REGLAGE (lissage, -inf_, 50.0f), REGLAGE (lissage, 250.0f, 100.0f),
                       REGLAGE (mix, nan_, 100.0f), REGLAGE (mix, -inf_, 100.0f), REGLAGE (mix, -20.0f, 0.0f),
                       REGLAGE (mix, 120.0f, 100.0f),
                       REGLAGE (sortie, nan_, 0.0f), REGLAGE (sortie, inf_, 0.0f), REGLAGE (sortie, 30.0f, 12.0f),
                       REGLAGE (sortie, -30.0f, -12.0f),
                       REGLAGE (ronflement, 7, 0), REGLAGE (harmoniques, 40, 12), REGLAGE (harmoniques, -2, 1)),
    [] (const auto& i) {
        // gtest allows only letters, digits and underscores in test names, so the minus sign and
        // the dot become underscores.
        std::string s = i.param.nom;
        for (auto& ch : s)
            if (! std::isalnum (static_cast<unsigned char> (ch)))
                ch = '_';
        return s;
    });
#undef REGLAGE
} // namespace

namespace
{
using namespace essais;

// A print or a seed with infinite values (a corrupt saved state, an overflowing estimate) must not
// poison what the engine publishes, nor its meter, nor the tracker for good.
class SpectresInfinis : public ::testing::TestWithParam<bool>
{
};

// A flat spectrum with bins 100 to 109 set to infinity goes in as a tracker seed or as an
// installed print, depending on the parameter. Then eight seconds of noise run with adaptive
// tracking on. The output, the meter and each published spectrum must all be finite, and the meter
// must stay above -100 dB.
TEST_P (SpectresInfinis, RienDeNonFiniNeSortDuMoteur)
{
    const bool amorcer = GetParam();
    Moteur m;
    Profil p;
    // Bin spacing fs/N matches the engine's own FFT, so the profile's bins line up with its
    // analysis.
    p.pasHz = m.frequence / m.tailleFft;
    p.dsp.assign (static_cast<size_t> (m.nombreRaies), static_cast<float> (1e-4 / m.frequence));
    for (size_t k = 100; k < 110; ++k)
        p.dsp[k] = std::numeric_limits<float>::infinity();
    p.secondes = 1.0f;
    if (amorcer)
        m.amorcerSuivi (p);
    else
        m.installerProfil (p);

    Canaux x { bruitBlanc (secondes (m, 8.0), 0.01, 55) };
    traiter (m, x, Reglages(), 512); // adaptive on: print and estimate both take part

    EXPECT_TRUE (toutFini (x[0]));
    EXPECT_TRUE (std::isfinite (m.niveauBruitDb.load()));
    EXPECT_GT (m.niveauBruitDb.load(), -100.0f);
    Profil lu;
    // Reads the general, adaptive and print spectra in turn; a reader that returns false has
    // nothing published and is skipped.
    for (int lecture = 0; lecture < 3; ++lecture)
    {
        SCOPED_TRACE (lecture);
        const bool ok = lecture == 0 ? m.lireBruitPublie (lu)
                                     : (lecture == 1 ? m.lireBruitAdaptatifPublie (lu) : m.lireProfilPublie (lu));
        if (! ok)
            continue;
        for (size_t k = 0; k < lu.dsp.size(); ++k)
            ASSERT_TRUE (std::isfinite (lu.dsp[k])) << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Commandes, SpectresInfinis, ::testing::Values (false, true),
                          [] (const auto& i) { return i.param ? "amorcer" : "installer"; });
} // namespace
