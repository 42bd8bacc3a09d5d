#include "PortEssai.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Hostile frames and the bound on messages waiting for the message thread. This program's
// thread is the message thread: a test pumps it only when it says so. Its network lives on
// 23000-23010 (under Wine 24600-24610), apart from every other test program.
int main (int argc, char** argv)
{
#ifdef _WIN32
    fixerPortEssai ("24600");
#else
    fixerPortEssai ("23000");
#endif
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
