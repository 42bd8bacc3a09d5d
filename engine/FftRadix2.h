#pragma once

#include <complex>
#include <vector>

// In-place radix-2 complex FFT of M = N/2 points in single precision, with the split and merge
// that turn it into a real transform of N samples into N/2 + 1 bins and back.
// configurer allocates (message or preparing thread); every transform is allocation-free and
// may run on the audio thread.
class FftRadix2
{
public:
    using Complexe = std::complex<float>;

    // N must be a power of two, at least 4.
    void configurer (int n);

    // travail := its DFT (e^-2pi i jk/M) or, with inverse, the unscaled inverse DFT.
    void transformer (bool inverse) noexcept;

    // x: N samples -> X: M + 1 bins, X[k] = sum x[n] e^(-2 pi i kn/N).
    void directReel (const float* x, Complexe* X) noexcept;

    // X: M + 1 bins -> x: N samples; directReel then inverseReel returns the input.
    void inverseReel (const Complexe* X, float* x) noexcept;

    int taille = 0;                        // N
    int moitie = 0;                        // M = N / 2
    std::vector<int> inversionBits;        // M entries
    std::vector<Complexe> facteurs;        // max(1, M/2) twiddles e^(-2 pi i j/M)
    std::vector<Complexe> facteursReels;   // M + 1 split twiddles e^(-2 pi i j/N)
    std::vector<Complexe> travail;         // M points, transformed in place

    // Set by configurer when the processor runs the AVX2 kernels; both kernel sets give the same
    // bits, so clearing it only slows the transforms down.
    bool noyauxLarges = false;

private:
    // The butterflies run on split real and imaginary arrays, with facteurs regrouped stage by
    // stage (the stage of span a holds facteurs[j * M/a], j < a/2): every inner loop is then
    // contiguous and vectorises. The arithmetic is the textbook one, operation for operation.
    void papillons (bool inverse) noexcept;  // on re / im, already in bit-reversed order
    std::vector<float> etagesRe, etagesIm, etagesImInverse; // the inverse uses conjugate twiddles
    std::vector<float> re, im;
    std::vector<float> spectreRe, spectreIm, fusionRe, fusionIm; // the inverse's bins and merge
};
