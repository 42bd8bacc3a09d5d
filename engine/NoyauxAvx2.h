#pragma once

// The engine's inner loops are built twice, for the baseline instruction set and for AVX2, and
// chosen at run time (FftRadix2::noyauxLarges). Both are plain IEEE arithmetic without
// contraction, so they give the same bits; only the vector width differs. x86-64 with GCC only,
// and not on Windows, whose ABI leaves the stack too loosely aligned for 32-byte spills.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(_WIN32)
 #define MIRELUNE_NOYAUX_AVX2 1
#else
 #define MIRELUNE_NOYAUX_AVX2 0
#endif
