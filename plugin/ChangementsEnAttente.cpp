#include "ChangementsEnAttente.h"

#include <cmath>
#include <thread>

namespace
{
    // True on the thread of a block while it tells the listeners of a change it makes: that
    // change is the one that waited, not another path's, and must not drop one left meanwhile.
    thread_local bool enApplication = false;
}

ChangementsEnAttente::ChangementsEnAttente (juce::AudioProcessorValueTreeState& arbre)
{
    for (int i = 0; i < nombreParametres; ++i)
    {
        parametres[(size_t) i] = arbre.getParameter (identifiantsParametres[i]);
        jassert (parametres[(size_t) i] != nullptr);
        valeurs[(size_t) i].store (0.0f, std::memory_order_relaxed);
        if (parametres[(size_t) i] != nullptr)
            parametres[(size_t) i]->addListener (this);
    }
}

ChangementsEnAttente::~ChangementsEnAttente()
{
    for (auto* p : parametres)
        if (p != nullptr)
            p->removeListener (this);
}

int ChangementsEnAttente::indice (const juce::String& id) noexcept
{
    for (int i = 0; i < nombreParametres; ++i)
        if (id == identifiantsParametres[i])
            return i;
    return -1;
}

juce::RangedAudioParameter* ChangementsEnAttente::parametre (int i) const noexcept
{
    return i >= 0 && i < nombreParametres ? parametres[(size_t) i] : nullptr;
}

void ChangementsEnAttente::deposer (int i, float normalisee) noexcept
{
    auto* p = parametre (i);
    if (p == nullptr || ! std::isfinite (normalisee))
        return;
    // The value the parameter will hold (on its steps), so that what the host hears is exactly
    // what the parameter holds and what the leader's next list says.
    valeurs[(size_t) i].store (p->convertTo0to1 (p->convertFrom0to1 (normalisee)), std::memory_order_relaxed);
    enAttente.fetch_or (1u << i, std::memory_order_release);
}

float ChangementsEnAttente::valeurPrevue (int i) const noexcept
{
    auto* p = parametre (i);
    if (p == nullptr)
        return 0.0f;
    if ((enAttente.load (std::memory_order_acquire) & (1u << i)) != 0)
        return valeurs[(size_t) i].load (std::memory_order_relaxed);
    return p->getValue();
}

void ChangementsEnAttente::appliquer()
{
    if (! attend())
        return;
    if (occupe.exchange (true, std::memory_order_acquire))
        return;   // a restore runs; what waits now will be dropped when it ends

    const auto bits = enAttente.load (std::memory_order_acquire);
    for (int i = 0; i < nombreParametres; ++i)
    {
        const auto bit = 1u << i;
        if ((bits & bit) == 0)
            continue;

        // Taken just before the value is set, so that another path's change of this parameter
        // has as little room as possible to fall in between. A value left after the bit was
        // taken is the one read here or waits for the next block: made twice, never lost.
        if ((enAttente.fetch_and (~bit, std::memory_order_acq_rel) & bit) == 0)
            continue;   // dropped meanwhile by another path's change
        auto* p = parametres[(size_t) i];
        const float valeur = valeurs[(size_t) i].load (std::memory_order_relaxed);
        p->setValue (valeur);

        // What setValueNotifyingHost does, in two steps: the value first, then the gesture
        // around the notification that the host and the window hear.
        p->beginChangeGesture();
        enApplication = true;
        p->sendValueChangedMessageToListeners (valeur);
        enApplication = false;
        p->endChangeGesture();
    }

    occupe.store (false, std::memory_order_release);
}

void ChangementsEnAttente::parameterValueChanged (int indiceParametre, float)
{
    if (enApplication)
        return;
    for (int i = 0; i < nombreParametres; ++i)
        if (parametres[(size_t) i] != nullptr && parametres[(size_t) i]->getParameterIndex() == indiceParametre)
            enAttente.fetch_and (~(1u << i), std::memory_order_acq_rel);
}

//==============================================================================
ChangementsEnAttente::Restauration::Restauration (ChangementsEnAttente& c) noexcept
    : changements (c)
{
    // A block holds it only while it makes the changes that wait, a few gestures at most.
    while (changements.occupe.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();
}

ChangementsEnAttente::Restauration::~Restauration()
{
    changements.enAttente.store (0, std::memory_order_release);
    changements.occupe.store (false, std::memory_order_release);
}
