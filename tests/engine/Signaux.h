#pragma once

// Signals, measurements and small drivers shared by the engine tests.

#include "Moteur.h"

#include <algorithm>
#include <complex>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace essais
{
constexpr double pi = 3.14159265358979323846;

// Sanitizer builds run several times slower; the tests that need long signals for their
// statistics keep them, the others may shorten what is only there for margin.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sousSanitiseur = true;
#else
constexpr bool sousSanitiseur = false;
#endif

using Signal = std::vector<float>;
using Canaux = std::vector<Signal>;

// Gaussian white noise of the given RMS, the same for the same seed.
inline Signal bruitBlanc (size_t n, double rms, std::uint32_t graine)
{
    std::mt19937 gen (graine);
    std::normal_distribution<double> loi (0.0, rms);
    Signal v (n);
    for (auto& x : v)
        x = static_cast<float> (loi (gen));
    return v;
}

inline Signal sinus (size_t n, double f, double fs, double amplitude, double phase = 0.0)
{
    Signal v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float> (amplitude * std::sin (2.0 * pi * f * static_cast<double> (i) / fs + phase));
    return v;
}

inline Signal somme (const Signal& a, const Signal& b)
{
    Signal r (a);
    for (size_t i = 0; i < r.size() && i < b.size(); ++i)
        r[i] += b[i];
    return r;
}

// Mean square of x[debut, debut + n).
inline double puissance (const float* x, size_t n)
{
    double s = 0.0;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    return n > 0 ? s / static_cast<double> (n) : 0.0;
}

inline double enDb (double p) { return 10.0 * std::log10 (std::max (p, 1e-300)); }

// Amplitude of the sinusoid at f in x[0, n), by correlation; exact when n spans whole cycles of
// every component present.
inline double amplitudeA (const float* x, size_t n, double f, double fs)
{
    double c = 0.0, s = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double ph = 2.0 * pi * f * static_cast<double> (i) / fs;
        c += x[i] * std::cos (ph);
        s += x[i] * std::sin (ph);
    }
    return 2.0 * std::sqrt (c * c + s * s) / static_cast<double> (n);
}

// Largest |x[i] - x[i-1]| over [debut, fin).
inline double plusGrandPas (const Signal& x, size_t debut, size_t fin)
{
    double m = 0.0;
    for (size_t i = std::max<size_t> (debut, 1); i < fin && i < x.size(); ++i)
        m = std::max (m, std::abs (static_cast<double> (x[i]) - static_cast<double> (x[i - 1])));
    return m;
}

inline bool toutFini (const Signal& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

inline bool memesBits (const Signal& a, const Signal& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// The settings under which the engine must not touch the signal.
inline Reglages reglagesNeutres()
{
    Reglages r;
    r.ronflement = 0;
    r.adaptatif = false;
    r.apprendre = false;
    r.ecoute = false;
    r.sortie = 0.0f;
    return r;
}

// Runs samples [debut, debut + n) of every channel through the engine in place, in host
// chunks of `bloc` samples. monoEntree / monoSortie, when given, are indexed like the channels.
inline void traiter (Moteur& m, Canaux& canaux, size_t debut, size_t n, const Reglages& r, size_t bloc,
                     float* monoEntree = nullptr, float* monoSortie = nullptr)
{
    float* p[8] {};
    const size_t nc = std::min<size_t> (canaux.size(), 8);
    for (size_t i = 0; i < n; i += bloc)
    {
        const size_t k = std::min (bloc, n - i);
        for (size_t c = 0; c < nc; ++c)
            p[c] = canaux[c].data() + debut + i;
        m.traiterBloc (p, static_cast<int> (nc), static_cast<int> (k), r,
                       monoEntree ? monoEntree + debut + i : nullptr,
                       monoSortie ? monoSortie + debut + i : nullptr);
    }
}

inline void traiter (Moteur& m, Canaux& canaux, const Reglages& r, size_t bloc = 512)
{
    traiter (m, canaux, 0, canaux.empty() ? 0 : canaux[0].size(), r, bloc);
}

// Number of samples of `trames` hops.
// A flat print on the engine's grid, at `niveauDb` over the whole band.
inline Profil profilPlat (const Moteur& m, double niveauDb, float secondesProfil)
{
    Profil p;
    p.pasHz = m.frequence / m.tailleFft;
    p.dsp.assign (static_cast<size_t> (m.nombreRaies), static_cast<float> (std::pow (10.0, niveauDb / 10.0) / m.frequence));
    p.secondes = secondesProfil;
    return p;
}

inline size_t trames (const Moteur& m, int n) { return static_cast<size_t> (n) * static_cast<size_t> (m.saut); }

// A second's worth of samples, rounded to whole hops so that frame boundaries stay aligned.
inline size_t secondes (const Moteur& m, double s)
{
    const auto nb = static_cast<size_t> (std::lround (s * m.frequence / m.saut));
    return nb * static_cast<size_t> (m.saut);
}

// One hum notch (bilinear transform of (s^2 + w0^2) / (s^2 + k w0 s + w0^2), prewarped at f)
// in direct form I, double precision: an independent reference for the engine's notch bank.
struct EncocheReference
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    EncocheReference (double f, double fs, double k = 1.0 / 60.0)
    {
        const double g = std::tan (pi * f / fs);
        const double a0 = 1.0 + k * g + g * g;
        b0 = (1.0 + g * g) / a0;
        b1 = (2.0 * g * g - 2.0) / a0;
        b2 = b0;
        a1 = b1;
        a2 = (1.0 - k * g + g * g) / a0;
    }

    // |H| at frequency f.
    double module (double f, double fs) const
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / fs), z2 = z1 * z1;
        return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }

    double traiter (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// Steady-state gain in dB of the first `harmoniques` notches of f0 below 0.45 fs, at f.
inline double reponseBancDb (double f, double f0, int harmoniques, double fs)
{
    double db = 0.0;
    for (int h = 1; h <= harmoniques; ++h)
        if (h * f0 < 0.45 * fs)
            db += 20.0 * std::log10 (EncocheReference (h * f0, fs).module (f, fs));
    return db;
}

// The cascade of the first `harmoniques` notches of f0 that lie below 0.45 fs, applied to x.
inline std::vector<double> bancReference (const Signal& x, double f0, int harmoniques, double fs)
{
    std::vector<EncocheReference> banc;
    for (int h = 1; h <= harmoniques; ++h)
        if (h * f0 < 0.45 * fs)
            banc.emplace_back (h * f0, fs);
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double w = x[i];
        for (auto& e : banc)
            w = e.traiter (w);
        y[i] = w;
    }
    return y;
}
} // namespace essais
