// The main of every test program that opens windows. Under X, JUCE wants a JUCEApplication
// (a bare initialiser dies on the first X error), so the tests run inside one, on the message
// thread, once its loop is running. Each program is built with its own first network port
// (MIRELUNE_PORT_ESSAI), set before any processor exists, so parallel programs never meet.
// ctest runs each program as one test under xvfb-run -a.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef MIRELUNE_PORT_ESSAI
 #error "MIRELUNE_PORT_ESSAI: the first network port of this test program"
#endif

namespace
{
class ApplicationEssais : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "mirelune-essais-fenetre"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::MessageManager::callAsync ([this]
        {
            setApplicationReturnValue (RUN_ALL_TESTS());
            quit();
        });
    }

    void shutdown() override {}
    void systemRequestedQuit() override {}
};
}

int main (int argc, char** argv)
{
    setenv ("VELMORA_PORT_ESSAI", JUCE_STRINGIFY (MIRELUNE_PORT_ESSAI), 1);
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new ApplicationEssais(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
