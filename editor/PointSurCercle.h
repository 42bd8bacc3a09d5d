#pragma once

#include <juce_graphics/juce_graphics.h>

// The point at `rayon` from `centre` in the direction `angle` (radians, 0 at 12 o'clock,
// growing clockwise on screen where y grows downwards). The rotary knob places its arcs,
// ticks, labels and pointer with it. Pure; any thread.
juce::Point<float> pointSurCercle (juce::Point<float> centre, float angle, float rayon);
