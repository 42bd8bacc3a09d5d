/*
 * Sine for x and negated cosine for y put angle 0 straight up; angle π/2 gives centre.x + rayon.
 */
#include "PointSurCercle.h"

#include <cmath>

juce::Point<float> pointSurCercle (juce::Point<float> centre, float angle, float rayon)
{
    return { centre.x + rayon * std::sin (angle), centre.y - rayon * std::cos (angle) };
}
