#pragma once

#include "Analyse.h"
#include "Resultat.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::autoreglage
{
// What the leader plug-in is told about a recording: the same analysis and proposal as the
// AUTO button, with reductions capped at reductionChef, returned as an object whose keys keep
// their insertion order (the network writes them in that order). Nothing is applied.
//
// Worker thread only: runs the whole analysis and the trial renders, allocates freely.
// `profilSortie` (may be null) receives the print the proposal settled on when it succeeds and
// is left untouched otherwise; `bruitAdaptatif` (may be null) is the analysis' prior. Refusals
// come back as "erreur" in the object; what the analysis throws passes to the caller.
inline constexpr double reductionChef = 12.0;

juce::var construireRapportChef (const juce::AudioBuffer<float>& enregistrement, double frequence,
                                 Profil* profilSortie, const Profil* bruitAdaptatif);

// The object for an analysis and the proposal made from it: "bruit" when the analysis measured
// one, then either "erreur" alone or "reglages", "resume", "voix", "ronflement",
// "harmoniques", "silences". Any thread.
juce::var rapportChef (const Analyse& analyse, const Resultat& resultat);
} // namespace velmora::autoreglage
