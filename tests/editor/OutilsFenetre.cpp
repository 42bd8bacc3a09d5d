#include "OutilsFenetre.h"

namespace juce
{
// The message queue's own step, the one JUCE's dispatch loops call. Modal loops are not
// compiled into the plug-in's JUCE, so the tests take the step directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace essais
{
void pomperMessages (int millisecondes)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + millisecondes;
    while (juce::Time::getMillisecondCounterHiRes() < fin)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool attendreQue (const std::function<bool()>& condition, int limiteMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + limiteMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= fin)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}
}
