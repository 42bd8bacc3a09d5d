/*
 * Loads a VST3 bundle through JUCE's hosting and drives the instance the way a host would. A path
 * from a build is turned into its bundle folder, and chargerVst3 scans it and creates its plug-in
 * only when the scan finds exactly one. The other functions act on that instance: they reach the
 * module's own VST3 audio processor for a current latency, map text parameter ids to the hashed
 * ids the wrapper exposes, and push a buffer through in blocks of varying size, with
 * pomperMessages letting asynchronous notifications reach the host between steps.
 */
#include "ChargeurVst3.h"
#include "TexteUtf8.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>

namespace velmora::outils
{

juce::File dossierBundle (const juce::File& chemin)
{
    // A module file lies three levels below its bundle, so X.vst3/Contents/x86_64-linux/X.so
    // climbs to X.vst3; anything else, including a path that does not exist, is returned as it is.
    if (chemin.existsAsFile())
        return chemin.getParentDirectory().getParentDirectory().getParentDirectory();

    return chemin;
}

juce::File moduleDuBundle (const juce::File& bundle)
{
    // Only the Linux x86-64 layout is built, and the module takes the bundle's name without its
    // extension.
    return bundle.getChildFile ("Contents")
                 .getChildFile ("x86_64-linux")
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

Chargement chargerVst3 (const juce::File& bundle, double frequence, int tailleBloc)
{
    Chargement resultat;

    if (! bundle.isDirectory())
    {
        resultat.erreur = "bundle introuvable : " + bundle.getFullPathName();
        return resultat;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    // Zero means the scan found nothing usable; more than one would leave the choice of plug-in
    // open.
    if (types.size() != 1)
    {
        resultat.erreur = "le bundle décrit "_u8 + juce::String (types.size())
                          + " plug-in(s) au lieu d'un : " + bundle.getFullPathName();
        return resultat;
    }

    resultat.description = *types[0];
    juce::String erreur;
    // On failure the instance stays null and erreur carries JUCE's own text.
    resultat.instance = format.createInstanceFromDescription (resultat.description, frequence,
                                                              tailleBloc, erreur);

    if (resultat.instance == nullptr)
        resultat.erreur = "création de l'instance impossible : "_u8 + erreur;

    return resultat;
}

void pomperMessages (int millisecondes)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (millisecondes);
}

Steinberg::Vst::IAudioProcessor* processeurDuModule (juce::AudioPluginInstance& instance)
{
    using namespace Steinberg;
    auto* composant = static_cast<Vst::IComponent*> (instance.getPlatformSpecificData());
    Vst::IAudioProcessor* processeur = nullptr;
    // A successful queryInterface hands back a counted reference, which latenceDuModule releases
    // after reading.
    if (composant == nullptr
        || composant->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processeur)) != kResultOk)
        return nullptr;
    return processeur;
}

int latenceDuModule (juce::AudioPluginInstance& instance)
{
    auto* processeur = processeurDuModule (instance);
    if (processeur == nullptr)
        return instance.getLatencySamples();

    const auto latence = static_cast<int> (processeur->getLatencySamples());
    processeur->release();
    // A negative report is clamped to zero.
    return std::max (0, latence);
}

juce::String identifiantVst3 (const juce::String& idParametre)
{
    // Example: a hash of -5 becomes 0xFFFFFFFB as unsigned, and clearing the top bit gives
    // 2147483643.
    return juce::String (static_cast<juce::uint32> (idParametre.hashCode()) & 0x7fffffffu);
}

juce::AudioProcessorParameter* trouverParametre (juce::AudioPluginInstance& instance,
                                                 const juce::String& idParametre)
{
    const auto voulu = identifiantVst3 (idParametre);

    for (auto* parametre : instance.getParameters())
        if (auto* avecId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parametre))
            if (avecId->getParameterID() == voulu)
                return parametre;

    return nullptr;
}

void traiterParBlocs (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& signal,
                      const std::vector<int>& tailles, bool contourne)
{
    juce::MidiBuffer midi;
    const int total = signal.getNumSamples();
    size_t tour = 0;

    for (int debut = 0; debut < total;)
    {
        // Sizes are taken in turn and the last block is cut to what is left: 1000 samples with
        // {256, 100} go as 256, 100, 256, 100, 256, then 32.
        const int n = juce::jmin (tailles[tour++ % tailles.size()], total - debut);
        // This buffer refers to the signal's own memory from debut onward, so the plug-in's output
        // lands in place.
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), signal.getNumChannels(),
                                       debut, n);
        // Cleared on each block so that events a plug-in leaves in the buffer are not fed back to
        // it with the next block.
        midi.clear();

        if (contourne)
            instance.processBlockBypassed (bloc, midi);
        else
            instance.processBlock (bloc, midi);

        debut += n;
    }
}

} // namespace velmora::outils
