// The engine's FFT against a naive discrete Fourier transform computed in double precision.

#include "FftRadix2.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <functional>
#include <string>

namespace
{
using Cd = std::complex<double>;
using essais::pi;

// X[k] = sum x[n] e^(-2 pi i kn / N) for k = 0..N/2, with an exact twiddle table.
std::vector<Cd> tfdReelle (const std::vector<float>& x)
{
    // Naive O(N²) real DFT. Each twiddle comes from a table of N roots at index (k·t) mod N
    // instead of a fresh cos/sin of a growing angle; for example, N = 16, k = 3, t = 7 uses tw[21
    // mod 16] = tw[5].
    const size_t n = x.size();
    std::vector<Cd> tw (n);
    for (size_t j = 0; j < n; ++j)
        tw[j] = std::polar (1.0, -2.0 * pi * static_cast<double> (j) / static_cast<double> (n));
    std::vector<Cd> X (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        Cd s = 0.0;
        for (size_t t = 0; t < n; ++t)
            s += static_cast<double> (x[t]) * tw[(k * t) % n];
        X[k] = s;
    }
    return X;
}

// The N real samples of the bins X[0..N/2] (Hermitian extension), with the 1/N of the inverse DFT.
std::vector<double> tfdReelleInverse (const std::vector<Cd>& X, size_t n)
{
    std::vector<Cd> tw (n);
    for (size_t j = 0; j < n; ++j)
        tw[j] = std::polar (1.0, 2.0 * pi * static_cast<double> (j) / static_cast<double> (n));
    std::vector<double> x (n);
    for (size_t t = 0; t < n; ++t)
    {
        // For real input, bins 0 and N/2 are real and appear once; the N/2 term alternates as
        // (-1)^t. Each bin 1..N/2-1 also stands for its conjugate, hence twice its real part.
        double s = X[0].real() + X[n / 2].real() * ((t % 2 == 0) ? 1.0 : -1.0);
        for (size_t k = 1; k < n / 2; ++k)
            s += 2.0 * (X[k] * tw[(k * t) % n]).real();
        x[t] = s / static_cast<double> (n);
    }
    return x;
}

// Complex DFT of M points, forward (e^-) or unscaled inverse (e^+).
std::vector<Cd> tfdComplexe (const std::vector<FftRadix2::Complexe>& z, bool inverse)
{
    // Same table scheme as tfdReelle; signe picks e^- for forward and e^+ for inverse, with no
    // 1/M, so it matches an unscaled inverse.
    const size_t m = z.size();
    const double signe = inverse ? 1.0 : -1.0;
    std::vector<Cd> tw (m);
    for (size_t j = 0; j < m; ++j)
        tw[j] = std::polar (1.0, signe * 2.0 * pi * static_cast<double> (j) / static_cast<double> (m));
    std::vector<Cd> Z (m);
    for (size_t k = 0; k < m; ++k)
    {
        Cd s = 0.0;
        for (size_t t = 0; t < m; ++t)
            s += Cd (z[t].real(), z[t].imag()) * tw[(k * t) % m];
        Z[k] = s;
    }
    return Z;
}

// sqrt(sum |a - b|^2 / sum |b|^2): the error relative to the reference's energy.
template <typename A>
double erreurRelative (const A& a, const std::vector<Cd>& b)
{
    // Loops over b.size() entries only, so a may be longer; A needs only real() and imag().
    double e = 0.0, r = 0.0;
    for (size_t k = 0; k < b.size(); ++k)
    {
        e += std::norm (Cd (a[k].real(), a[k].imag()) - b[k]);
        r += std::norm (b[k]);
    }
    return std::sqrt (e / r);
}

struct Entree
{
    const char* nom;
    std::function<float (size_t t, size_t n)> valeur;
};

// Impulse, constant and a five-cycle cosine have known spectra; "aleatoire" has no function, and
// remplir then draws uniform noise.
const Entree entrees[] = {
    { "impulsion", [] (size_t t, size_t) { return t == 0 ? 1.0f : 0.0f; } },
    { "constante", [] (size_t, size_t) { return 1.0f; } },
    { "cosinus", [] (size_t t, size_t n) {
          return static_cast<float> (std::cos (2.0 * pi * 5.0 * static_cast<double> (t) / static_cast<double> (n))); } },
    { "aleatoire", nullptr },
};

std::vector<float> remplir (const Entree& e, size_t n)
{
    if (! e.valeur)
    {
        // Seeding with n gives each size its own noise, the same on every run.
        std::mt19937 gen (static_cast<unsigned> (n));
        std::uniform_real_distribution<float> loi (-1.0f, 1.0f);
        std::vector<float> x (n);
        for (auto& v : x)
            v = loi (gen);
        return x;
    }
    std::vector<float> x (n);
    for (size_t t = 0; t < n; ++t)
        x[t] = e.valeur (t, n);
    return x;
}

class Fft : public ::testing::TestWithParam<int>
{
};

TEST_P (Fft, LaTransformeeReelleEgaleLaTfdNaive)
{
    // Checks that configurer sets taille to N and moitie to N/2. Then, for each input, directReel
    // is compared with the naive DFT. Separately, inverseReel fed the exact spectrum is compared
    // with the naive inverse, so each direction is measured on its own.
    const auto n = static_cast<size_t> (GetParam());
    FftRadix2 fft;
    fft.configurer (GetParam());
    ASSERT_EQ (fft.taille, GetParam());
    ASSERT_EQ (fft.moitie, GetParam() / 2);

    for (const auto& e : entrees)
    {
        SCOPED_TRACE (e.nom);
        const auto x = remplir (e, n);
        std::vector<FftRadix2::Complexe> X (n / 2 + 1);
        fft.directReel (x.data(), X.data());
        const auto ref = tfdReelle (x);
        // Single precision through log2(N) stages: a few 1e-7 of the spectrum's energy.
        EXPECT_LT (erreurRelative (X, ref), 2e-6);

        // The inverse of the exact spectrum gives back the samples.
        std::vector<FftRadix2::Complexe> Xexact (n / 2 + 1);
        for (size_t k = 0; k <= n / 2; ++k)
            Xexact[k] = FftRadix2::Complexe (static_cast<float> (ref[k].real()), static_cast<float> (ref[k].imag()));
        std::vector<float> y (n);
        fft.inverseReel (Xexact.data(), y.data());
        const auto yRef = tfdReelleInverse (ref, n);
        double e2 = 0.0;
        for (size_t t = 0; t < n; ++t)
            e2 += (y[t] - yRef[t]) * (y[t] - yRef[t]);
        EXPECT_LT (std::sqrt (e2 / static_cast<double> (n)), 1e-6);
    }
}

TEST_P (Fft, LesCasConnusDonnentLeursSpectres)
{
    const auto n = static_cast<size_t> (GetParam());
    FftRadix2 fft;
    fft.configurer (GetParam());
    std::vector<FftRadix2::Complexe> X (n / 2 + 1);
    // The tolerance grows with N, since bin 0 of the constant reaches N; at N = 8192 it is about
    // 0.082.
    const double tol = 1e-5 * static_cast<double> (n);

    const auto impulsion = remplir (entrees[0], n);
    fft.directReel (impulsion.data(), X.data());
    for (size_t k = 0; k <= n / 2; ++k)
    {
        // A unit impulse at t = 0 has X[k] = 1 + 0i in every bin.
        EXPECT_NEAR (X[k].real(), 1.0, 1e-6) << "bin " << k;
        EXPECT_NEAR (X[k].imag(), 0.0, 1e-6) << "bin " << k;
    }

    const auto constante = remplir (entrees[1], n);
    fft.directReel (constante.data(), X.data());
    EXPECT_NEAR (X[0].real(), static_cast<double> (n), tol);
    for (size_t k = 1; k <= n / 2; ++k)
        EXPECT_LT (std::abs (X[k]), tol) << "bin " << k;

    const auto cosinus = remplir (entrees[2], n);
    fft.directReel (cosinus.data(), X.data());
    for (size_t k = 0; k <= n / 2; ++k)
    {
        // cos(2π·5t/N) puts N/2 into bin 5 alone, real; for example, 8 for N = 16.
        const double attendu = (k == 5) ? static_cast<double> (n) / 2.0 : 0.0;
        EXPECT_NEAR (X[k].real(), attendu, tol) << "bin " << k;
        EXPECT_NEAR (X[k].imag(), 0.0, tol) << "bin " << k;
    }
}

TEST_P (Fft, AllerRetourRendLesEchantillons)
{
    // x is compared directly with its round trip, so inverseReel must apply the 1/N itself.
    const auto n = static_cast<size_t> (GetParam());
    FftRadix2 fft;
    fft.configurer (GetParam());
    const auto x = remplir (entrees[3], n);
    std::vector<FftRadix2::Complexe> X (n / 2 + 1);
    std::vector<float> y (n);
    fft.directReel (x.data(), X.data());
    fft.inverseReel (X.data(), y.data());
    double e2 = 0.0;
    for (size_t t = 0; t < n; ++t)
        e2 += (static_cast<double> (y[t]) - x[t]) * (static_cast<double> (y[t]) - x[t]);
    EXPECT_LT (std::sqrt (e2 / static_cast<double> (n)), 1e-6);
}

TEST_P (Fft, LaTransformeeComplexeEgaleLaTfdNaive)
{
    // transformer works in place on travail, moitie = N/2 complex points, and is compared with the
    // naive complex DFT in both directions, the inverse unscaled.
    FftRadix2 fft;
    fft.configurer (GetParam());
    const auto m = static_cast<size_t> (fft.moitie);
    std::mt19937 gen (7u + static_cast<unsigned> (m));
    std::uniform_real_distribution<float> loi (-1.0f, 1.0f);
    std::vector<FftRadix2::Complexe> z (m);
    for (auto& v : z)
        v = FftRadix2::Complexe (loi (gen), loi (gen));

    for (bool inverse : { false, true })
    {
        SCOPED_TRACE (inverse ? "inverse" : "direct");
        // Reloaded before each direction, because transformer overwrote travail.
        fft.travail = z;
        fft.transformer (inverse);
        EXPECT_LT (erreurRelative (fft.travail, tfdComplexe (z, inverse)), 2e-6);
    }
}

// Both sets of inner loops, the baseline one and the AVX2 one where the processor has it, give
// the same bits in every transform.
TEST_P (Fft, LesDeuxJeuxDeBouclesDonnentLesMemesBits)
{
    // One transform has noyauxLarges turned off. memcmp means the results must match bit for bit,
    // not just within a tolerance.
    const auto n = static_cast<size_t> (GetParam());
    FftRadix2 large, base;
    large.configurer (GetParam());
    base.configurer (GetParam());
    base.noyauxLarges = false;
    const auto x = remplir (entrees[3], n);

    std::vector<FftRadix2::Complexe> Xl (n / 2 + 1), Xb (n / 2 + 1);
    large.directReel (x.data(), Xl.data());
    base.directReel (x.data(), Xb.data());
    EXPECT_EQ (std::memcmp (Xl.data(), Xb.data(), Xl.size() * sizeof (Xl[0])), 0) << "direct";

    std::vector<float> yl (n), yb (n);
    large.inverseReel (Xl.data(), yl.data());
    // Both inverses read the same spectrum Xl, so any difference comes from the inverse alone.
    base.inverseReel (Xl.data(), yb.data());
    EXPECT_EQ (std::memcmp (yl.data(), yb.data(), n * sizeof (float)), 0) << "inverse";

    for (bool inverse : { false, true })
    {
        // Drops the last of the N/2 + 1 bins, so travail holds exactly moitie points.
        large.travail.assign (Xl.begin(), Xl.end() - 1);
        base.travail = large.travail;
        large.transformer (inverse);
        base.transformer (inverse);
        EXPECT_EQ (std::memcmp (large.travail.data(), base.travail.data(), large.travail.size() * sizeof (Xl[0])), 0)
            << (inverse ? "complex inverse" : "complex direct");
    }
}

INSTANTIATE_TEST_SUITE_P (Tailles, Fft, ::testing::Values (16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192),
                          [] (const ::testing::TestParamInfo<int>& i) { return "N" + std::to_string (i.param); });

// At N = 64: 32 bit-reversal entries and 32 work points for the 32-point complex transform, 16
// twiddles, and 33 real-split factors, one per bin from 0 to N/2.
TEST (FftTables, LaPlusPetiteTailleASesTables)
{
    FftRadix2 fft;
    fft.configurer (64);
    EXPECT_EQ (fft.inversionBits.size(), 32u);
    EXPECT_EQ (fft.facteurs.size(), 16u);
    EXPECT_EQ (fft.facteursReels.size(), 33u);
    EXPECT_EQ (fft.travail.size(), 32u);
    // Five reversal bits: 1 = 00001 -> 10000.
    EXPECT_EQ (fft.inversionBits[1], 16);
    // 6 = 00110, reversed over five bits, is 01100 = 12.
    EXPECT_EQ (fft.inversionBits[6], 12);
}
} // namespace
