#pragma once

#include <juce_core/juce_core.h>

#include <dirent.h>

#include <string>
#include <vector>

// Small readers shared by the tests of the network's messages and of the process's resources.

// The keys of a message object, in their order.
inline std::vector<std::string> cles (const juce::var& objet)
{
    std::vector<std::string> noms;
    if (auto* o = objet.getDynamicObject())
        for (const auto& p : o->getProperties())
            noms.push_back (p.name.toString().toStdString());
    return noms;
}

// The entry of a parameter list whose "id" is `id`, or void.
inline juce::var objetDe (const juce::var& liste, const juce::String& id)
{
    if (auto* tableau = liste.getArray())
        for (const auto& p : *tableau)
            if (p["id"].toString() == id)
                return p;
    return {};
}

// Entries of a folder, "." and ".." included: threads in /proc/self/task, descriptors in
// /proc/self/fd.
inline int compterEntrees (const char* dossier)
{
    int n = 0;
    if (auto* d = opendir (dossier))
    {
        while (readdir (d) != nullptr)
            ++n;
        closedir (d);
    }
    return n;
}
