#pragma once

// Helpers of the window test programs (PrincipalFenetre.cpp): the tests run on the message
// thread inside the application's loop and pump it by hand.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace essais
{
// Dispatches pending messages (timers, async updates, repaints) for about that many ms.
void pomperMessages (int millisecondes);

// Pumps until the condition holds; gives up after `limiteMs` (an upper bound for what
// normally happens at once, never a timing expectation). True when the condition held.
bool attendreQue (const std::function<bool()>& condition, int limiteMs = 20000);
}
