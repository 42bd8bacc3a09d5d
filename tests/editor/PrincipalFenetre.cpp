// The main of every test program that opens windows. Under X, JUCE wants a JUCEApplication
// (a bare initialiser dies on the first X error), so the tests run inside one, on the message
// thread, from initialise. Each program is built with its own first network port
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

    // The tests run here, before the application's dispatch loop, and never inside a message
    // callback: JUCE 7's Linux run loop keeps the callbacks it is calling in one shared list,
    // which a test pumping messages from inside a callback would refill under the outer loop's
    // feet (seen as a program that passes every test and then never takes its quit message).
    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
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
