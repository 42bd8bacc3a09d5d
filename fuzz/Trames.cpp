// What a leader's bytes go through in a member: the frame reader, fed in pieces of changing
// size; the JSON reader of every whole payload; the member's dispatch of the message into the
// processor's own callbacks ("regler" on the real parameter tree, made as the next audio block
// makes it; "ecoute-chef" to the leader's measurement requests). Nothing may crash, and no
// parameter may leave its range or become NaN, whatever the bytes.
//
// The processor is built once. Its own member is stopped at once (it would scan for a leader);
// the harness dispatches through a member of its own, never started, wired to the processor's
// callbacks as the processor wires its own.
#include "DebruiteurProcessor.h"
#include "LecteurTrames.h"
#include "Membre.h"
#include "Protocole.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace velmora::reseau;

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille);

namespace
{
struct Banc
{
    Banc()
    {
        processeur->membre.arreter();
        auto& changements = processeur->changements;
        membre.reglerValeur = [&changements] (const juce::String& id, float v) { DebruiteurProcessor::reglerParametre (changements, id, v); };
        membre.reglerBrut = [&changements] (const juce::String& id, float v) { DebruiteurProcessor::reglerParametreBrut (changements, id, v); };
        membre.autreMessage = [p = processeur.get()] (const juce::var& m) { p->recevoirAutreMessage (m); };
    }

    // Makes the waiting changes as the next audio block would, then checks every parameter.
    void verifierParametres()
    {
        processeur->changements.appliquer();
        for (auto* p : processeur->getParameters())
        {
            const auto v = p->getValue();
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            {
                std::fprintf (stderr, "paramètre %s hors de sa plage : %g\n", p->getName (40).toRawUTF8(), (double) v);
                std::abort();
            }
        }
        for (auto* brut : processeur->valeursBrutes)
            if (! std::isfinite (brut->load()))
            {
                std::fprintf (stderr, "valeur brute non finie\n");
                std::abort();
            }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<DebruiteurProcessor> processeur { std::make_unique<DebruiteurProcessor>() };
    Membre membre { "Mirelune", "plugin", "1.0.0" };
};

Banc* banc = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never the real network's ports, even when run by hand.
    if (std::getenv ("VELMORA_PORT_ESSAI") == nullptr)
        setenv ("VELMORA_PORT_ESSAI", "23200", 1);
    banc = new Banc();
    std::atexit ([] { delete banc; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    LecteurTrames lecteur;
    std::vector<juce::MemoryBlock> charges;

    // Pieces of 1 to 4096 bytes from a generator seeded by the input's length: frames are cut
    // at many places, and the same input is always cut the same way.
    uint32_t germe = (uint32_t) taille * 2654435761u + 1u;
    size_t fait = 0;
    while (fait < taille && lecteur.etat() == LecteurTrames::Etat::enCours)
    {
        germe = germe * 1664525u + 1013904223u;
        const size_t morceau = std::min<size_t> (taille - fait, 1 + ((germe >> 8) % ((germe >> 28) < 8 ? 16 : 4096)));
        lecteur.ajouter (donnees + fait, morceau, charges);
        fait += morceau;

        for (const auto& charge : charges)
        {
            const auto message = depuisBloc (charge);
            if (! message.isVoid() && ! message.isObject() && ! message.isArray())
            {
                std::fprintf (stderr, "ni objet ni tableau\n");
                std::abort();
            }
            banc->membre.traiterMessage (message);
            banc->verifierParametres();
        }
        charges.clear();
    }
    return 0;
}
