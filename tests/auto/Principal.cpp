#include "PortEssai.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The parameter tree runs a timer and the processor posts host notifications, so the tests run
// with JUCE's message manager in place, as a host would. Nothing here opens a window.
int main (int argc, char** argv)
{
    fixerPortEssai ("20100");
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
