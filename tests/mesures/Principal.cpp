#include "PortEssai.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The member posts the leader's messages to the message thread: the tests run with JUCE's
// message manager in place and pump it while they wait. The network of this program lives on
// 22500-22505, apart from every other test program (the Windows build, under Wine, on 24500-24505).
int main (int argc, char** argv)
{
#ifdef _WIN32
    fixerPortEssai ("24500");
#else
    fixerPortEssai ("22500");
#endif
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
