/*
 * Runs every test once the test port is fixed and JUCE's GUI is initialised.
 */
#include "PortEssai.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    fixerPortEssai ("20300");
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
