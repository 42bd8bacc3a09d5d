#pragma once

#include "Constat.h"

#include <juce_core/juce_core.h>

#include <memory>

// The module opened the way a Linux VST3 host opens it before it knows anything about the
// plug-in: dlopen, ModuleEntry, GetPluginFactory. The factory is then read through the raw
// SDK interfaces, since JUCE's hosting keeps the class records to itself.
class ModuleBrut
{
public:
    explicit ModuleBrut (const juce::File& module);
    ~ModuleBrut(); // ModuleExit, then close

    bool estOuvert() const { return entreeFaite; }

    // Factory information and both class records, in their 8-bit, extended and Unicode
    // forms, against the plug-in's identity.
    void verifierFabrique (Constat& constat);

private:
    juce::DynamicLibrary bibliotheque;
    bool entreeFaite = false;
};
