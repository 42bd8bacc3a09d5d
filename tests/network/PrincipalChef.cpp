#include "PortEssai.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

// The leader's tests. CTest runs each case in a process of its own with its own first port
// (22000 and up, ten apart; under Wine 24100 and up): the members of a case scan only their
// leader's ports. Run by hand, the whole program takes 22000 (24100 under Wine).
int main (int argc, char** argv)
{
    if (std::getenv ("VELMORA_PORT_ESSAI") == nullptr)
    {
#ifdef _WIN32
        fixerPortEssai ("24100");
#else
        fixerPortEssai ("22000");
#endif
    }
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto resultat = RUN_ALL_TESTS();
    // A case renamed in the source but not in CMake would otherwise pass without running.
    return ::testing::UnitTest::GetInstance()->test_to_run_count() == 0 ? 1 : resultat;
}
