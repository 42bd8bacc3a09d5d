#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace Steinberg::Vst
{
class IAudioProcessor;
}

namespace velmora::outils
{

// What a VST3 host gets when it opens one bundle: the single plug-in it describes, created
// as an instance, or the reason it could not.
struct Chargement
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String erreur; // empty on success
};

// Accepts the bundle folder itself or the module file inside it (Contents/<arch>/X.so),
// which is what a build system knows, and returns the bundle folder.
juce::File dossierBundle (const juce::File& chemin);

// The module file a Linux host opens inside a bundle.
juce::File moduleDuBundle (const juce::File& bundle);

// Scans the bundle with JUCE's VST3 hosting and creates an instance of the plug-in it
// describes, exactly as a host does. Message thread only.
Chargement chargerVst3 (const juce::File& bundle, double frequence, int tailleBloc);

// Lets the message loop run for a while: the wrapper reports latency changes through an
// asynchronous restart, which the host only sees when its loop turns.
void pomperMessages (int millisecondes);

// The latency the module's audio processor reports now, asked through its VST3 interface: JUCE's
// hosting reads it before it activates the plug-in, and hears of the change that the activation
// makes only when its message loop turns. The hosted value when the interface is missing.
int latenceDuModule (juce::AudioPluginInstance& instance);

// The module's own VST3 audio processor behind a JUCE-hosted instance, referenced (the caller
// releases it); null when the instance has none.
Steinberg::Vst::IAudioProcessor* processeurDuModule (juce::AudioPluginInstance& instance);

// The VST3 parameter id that JUCE's wrapper derives from a parameter's text id (the text's
// hash with the sign bit cleared), as a host lists it.
juce::String identifiantVst3 (const juce::String& idParametre);

// The hosted parameter whose VST3 id comes from this text id, or null.
juce::AudioProcessorParameter* trouverParametre (juce::AudioPluginInstance& instance,
                                                 const juce::String& idParametre);

// Runs the whole signal through the instance in place, block after block, taking the block
// sizes from the list in turn; bypassed blocks go through the host's bypass call.
void traiterParBlocs (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& signal,
                      const std::vector<int>& tailles, bool contourne);

} // namespace velmora::outils
