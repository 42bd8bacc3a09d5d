#pragma once

#include "Analyse.h"
#include "Reglages.h"
#include "Resultat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace velmora::autoreglage
{
// Settings proposed from an analysis, checked by trial renders of the recording. Everything
// here runs on the analysis worker thread, builds its own engines and allocates freely.
// Failures come back as the Resultat's error text, never as exceptions.

// Turns an analysis into settings and a French summary, or into an error text. The settings
// are rendered through a private engine and backed off (at most four times) while the voice
// loses more than 0.5 dB. On success `sortieProfil` (may be null) receives the analysis'
// noise print; on an error it is left untouched. reductionMax is the deepest reduction the
// caller accepts (never less than 6 dB is proposed, never more than 24).
Resultat proposerReglages (const Analyse& analyse, const juce::AudioBuffer<float>& enregistrement,
                           double frequence, Profil* sortieProfil, double reductionMax);

// Level change of the voice, in dB (negative when it loses level), when the recording is
// played through an engine with these settings, seeded with the print when it is valid.
double essayerReglages (const juce::AudioBuffer<float>& enregistrement, double frequence,
                        const Reglages& reglages, const Profil& profil);

// analyserTampon followed by proposerReglages on the same recording.
Resultat analyserEtProposer (const juce::AudioBuffer<float>& enregistrement, double frequence,
                             Profil* sortieProfil, const Profil* prior, double reductionMax);

// A level rounded to whole dB (halves away from zero), with U+2212 below zero: "−62 dB".
juce::String texteDb (double niveau);

// The proposal with the trial render supplied by the caller: proposerReglages passes
// essayerReglages on its recording; tests and benchmarks pass their own to watch the
// back-off. Lets exceptions through.
using FonctionEssai = std::function<double (const Reglages&)>;
Resultat proposerAvecEssais (const Analyse& analyse, Profil* sortieProfil, double reductionMax,
                             const FonctionEssai& essayer);
} // namespace velmora::autoreglage
