#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The gentle pulse of the LEARN and AUTO buttons while something is in progress: 0..1, about
// once a second (period 2π/6 s), from the high-resolution clock at the moment of painting.
// Message thread, from paint routines.
inline double pulsationMaintenant()
{
    return 0.5 + 0.5 * std::sin (6.0 * juce::Time::getMillisecondCounterHiRes() / 1000.0);
}
