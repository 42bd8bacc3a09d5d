/*
 * Builds named six-second test recordings from synthetic signals, each stored with its analysis.
 * enregistrement builds each name at most once per process under a mutex and returns a reference
 * into a std::map, whose elements never move, so the reference stays valid. Unknown names throw
 * std::invalid_argument.
 */
#include "Enregistrements.h"

#include <mutex>
#include <stdexcept>

using namespace velmora::autoreglage;

namespace
{
Enregistrement fabriquer (const std::string& nom)
{
    Enregistrement e;
    if (nom == "voix+blanc 44k")
        e.fs = 44100.0;
    // Mono for the continuous voice: the percentile estimate assumes a single channel's
    // exponentially distributed bin powers.
    e.audio.setSize (nom == "voix continue" ? 1 : 2, static_cast<int> (6.0 * e.fs));
    // setSize does not clear new memory, so the buffer is cleared before signals are added to it.
    e.audio.clear();

    if (nom == "voix+blanc" || nom == "voix+blanc 44k")
    {
        // Fixed seeds make every build of a recording identical.
        signaux::ajouterVoix (e.audio, e.fs, -20.0, true, 11);
        signaux::ajouterBruitBlanc (e.audio, -60.0, 12);
    }
    else if (nom == "voix+blanc+ronflement")
    {
        signaux::ajouterVoix (e.audio, e.fs, -20.0, true, 11);
        signaux::ajouterBruitBlanc (e.audio, -60.0, 12);
        signaux::ajouterRonflement (e.audio, e.fs, 50.0, { 1, 2, 3, 4, 5 }, -45.0);
    }
    else if (nom == "voix+alterne")
    {
        signaux::ajouterVoix (e.audio, e.fs, -20.0, true, 11);
        signaux::ajouterBruitAlterne (e.audio, e.fs, -60.0, 3.0, 12);
    }
    else if (nom == "voix continue")
    {
        signaux::ajouterVoix (e.audio, e.fs, -20.0, false, 11);
        signaux::ajouterBruitBlanc (e.audio, -60.0, 12);
    }
    else if (nom == "voix+bruit fort")
    {
        signaux::ajouterVoix (e.audio, e.fs, -20.0, true, 11);
        signaux::ajouterBruitBlanc (e.audio, -23.0, 12);
    }
    else if (nom == "pauses numeriques")
    {
        signaux::ajouterVoix (e.audio, e.fs, -20.0, true, 11);
        signaux::ajouterBruitBlanc (e.audio, -60.0, 12);
        signaux::silencerPauses (e.audio, e.fs);
    }
    else if (nom != "zeros")
    {
        throw std::invalid_argument (nom);
    }

    e.analyse = analyserTampon (e.audio, e.fs, nullptr);
    return e;
}
} // namespace

const Enregistrement& enregistrement (const std::string& nom)
{
    static std::mutex mutex;
    static std::map<std::string, Enregistrement> cache;
    // Held across fabriquer too, so two threads asking for the same name never both build it.
    std::lock_guard<std::mutex> verrou (mutex);
    auto it = cache.find (nom);
    if (it == cache.end())
        it = cache.emplace (nom, fabriquer (nom)).first;
    return it->second;
}
