// Fuzz harness of the saved-state reader: every input is handed, as a host hands a project's
// state, to one processor built once. After each one, every parameter must be finite and
// inside its range, what the processor saves must give each parameter the value it holds, no
// print may be in the live tree, and what it saves must load back and save again to the same
// bytes. A violation aborts, so libFuzzer keeps the input.
#include "DebruiteurProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
juce::ScopedJuceInitialiser_GUI* initialisation = nullptr;
DebruiteurProcessor* processeur = nullptr;

[[noreturn]] void echec (const char* quoi)
{
    std::fprintf (stderr, "etat : %s\n", quoi);
    std::abort();
}

void verifierParametres (DebruiteurProcessor& p)
{
    const auto sauve = p.arbreParametres.copyState();
    for (int i = 0; i < nombreParametres; ++i)
    {
        const float v = p.valeursBrutes[(size_t) i]->load();
        const auto& plage = p.arbreParametres.getParameter (identifiantsParametres[i])->getNormalisableRange();
        if (! std::isfinite (v) || v < plage.start || v > plage.end)
        {
            std::fprintf (stderr, "%s = %g\n", identifiantsParametres[i], (double) v);
            echec ("paramètre non fini ou hors plage");
        }
        const float ecrite = sauve.getChildWithProperty ("id", identifiantsParametres[i]).getProperty ("value");
        if (ecrite != v)
        {
            std::fprintf (stderr, "%s = %g, sauvé %g\n", identifiantsParametres[i], (double) v, (double) ecrite);
            echec ("l'état sauvé ne dit pas la valeur du paramètre");
        }
    }
    for (const auto& enfant : p.arbreParametres.state)
        if (! enfant.hasType ("PARAM"))
            echec ("un enfant autre que PARAM dans l'arbre vivant");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor's network member looks for a leader: keep it on this program's ports.
    setenv ("VELMORA_PORT_ESSAI", "23400", 0);
    initialisation = new juce::ScopedJuceInitialiser_GUI();
    processeur = new DebruiteurProcessor();
    processeur->setRateAndBufferSizeDetails (48000.0, 512);
    processeur->prepareToPlay (48000.0, 512);
    // Stopped before the framework goes, whatever way the program ends normally.
    std::atexit ([] {
        delete processeur;
        delete initialisation;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    if (taille > (size_t) INT32_MAX)
        return 0;
    auto& p = *processeur;
    p.setStateInformation (donnees, (int) taille);
    verifierParametres (p);

    juce::MemoryBlock premier;
    p.getStateInformation (premier);
    p.setStateInformation (premier.getData(), (int) premier.getSize());
    verifierParametres (p);

    juce::MemoryBlock second;
    p.getStateInformation (second);
    if (premier != second)
        echec ("l'état sauvé ne se recharge pas à l'identique");
    return 0;
}
