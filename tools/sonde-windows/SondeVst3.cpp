// A small Windows VST3 host that loads the Mirelune module the way a host does and checks what
// a host sees: the module's entry points, the factory and its two classes, the component and
// the controller connected to each other, the parameters, the buses, the latency, and an
// impulse through the audio processor. Built with mingw against the VST3 SDK's interface
// headers only (no JUCE), so that it shares nothing with the module it checks.
//
//     sonde-vst3.exe <bundle folder> <expected vendor web address>
//
// Prints one line per check and returns 0 only if every check passed.
#include <windows.h>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
//==================================================================================================
// The ledger: one line per check, failures counted.
int echecs = 0;
// Both counters are global; main reads them after sonder returns to print the summary and to
// choose the exit code.
int reussites = 0;

// Increments exactly one of the two counters and prints one indented line, with "ok   " padded to
// the width of "ECHEC" so the labels line up. The bracketed detail appears only when it is
// non-empty, and it prints on success too. The condition is returned so callers can write if
// (verifier (...)) and skip checks that depend on this one.
bool verifier (bool vrai, const std::string& quoi, const std::string& detail = {})
{
    (vrai ? reussites : echecs)++;
    // The temporary built from the detail lives until the end of the full expression, so its
    // c_str() stays valid while printf reads it.
    std::printf ("  %s  %s%s\n", vrai ? "ok   " : "ECHEC", quoi.c_str(),
                 detail.empty() ? "" : ("  [" + detail + "]").c_str());
    // Flushing after every line keeps the report complete up to the last check, even if the module
    // later takes the process down.
    std::fflush (stdout);
    return vrai;
}

bool egal (const std::string& obtenu, const std::string& attendu, const std::string& quoi)
{
    // The detail quotes both strings, so a difference that is only an empty value or trailing
    // spaces is still visible.
    return verifier (obtenu == attendu, quoi, "obtenu \"" + obtenu + "\", attendu \"" + attendu + "\"");
}

bool egal (long long obtenu, long long attendu, const std::string& quoi)
{
    // Taking long long lets int32 counts, uint32 flags and enum constants all compare through one
    // overload without narrowing.
    return verifier (obtenu == attendu, quoi,
                     "obtenu " + std::to_string (obtenu) + ", attendu " + std::to_string (attendu));
}

void section (const char* titre)
{
    // Headings print unindented, while check lines carry two leading spaces.
    std::printf ("%s\n", titre);
    std::fflush (stdout);
}

// A fixed-size 8-bit text field of the SDK, up to its terminator.
template <size_t N>
std::string texte8 (const char8 (&champ)[N])
{
    // strnlen stops at N, so a field filled to its last byte with no terminator yields N
    // characters and is never read past its end.
    return std::string (champ, strnlen (champ, N));
}

// A UTF-16 text field, for comparison with an ASCII expectation: every code unit outside
// ASCII shows as '?', so a wrong character can never pass as the right one.
template <size_t N>
std::string texte16 (const char16 (&champ)[N])
{
    std::string s;
    // Stops at the first zero code unit or at the field size, whichever comes first.
    for (size_t i = 0; i < N && champ[i] != 0; ++i)
        s += (champ[i] < 0x80) ? static_cast<char> (champ[i]) : '?';
    return s;
}

// Formats the 16 bytes as uppercase hex separated by single spaces, for example bytes 0x01 and
// 0xEF give "01 EF". h holds " XX" plus its terminator. It is used as the detail of identifier
// checks.
std::string octets (const TUID id)
{
    std::string s;
    char h[4];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (h, sizeof h, i ? " %02X" : "%02X", static_cast<unsigned char> (id[i]));
        s += h;
    }
    return s;
}

std::string resultat (tresult r)
{
    char h[16];
    // Going through uint32 prints the raw 32-bit pattern rather than a sign-extended one, so a
    // result of -1 prints as 0xFFFFFFFF.
    std::snprintf (h, sizeof h, "0x%08lX", static_cast<unsigned long> (static_cast<uint32> (r)));
    return h;
}

bool ok (tresult r, const std::string& quoi, tresult attendu = kResultOk)
{
    // Callers pass the exact result they require in attendu; anything else counts as a failure and
    // is shown in hex.
    return verifier (r == attendu, quoi, "resultat " + resultat (r));
}

//==================================================================================================
// What the module must announce. The class identifiers are written out byte by byte, in the
// order a Windows host stores them: first word little-endian (0xABCDEF01), second word by
// bytes 16-23, 24-31, 0-7, 8-15, then the manufacturer code "Vlmo" and the plug-in code "Mrlu"
// in reading order.
const unsigned char idProcesseur[16] = { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                         'V', 'l', 'm', 'o', 'M', 'r', 'l', 'u' };
// Differs from the processor's identifier only in bytes 4 to 7; the first word and the last eight
// bytes are shared.
const unsigned char idControleur[16] = { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                         'V', 'l', 'm', 'o', 'M', 'r', 'l', 'u' };

// Pairs a category string with its 16-byte identifier; the position of an entry in
// classesAttendues is the index the factory must report that class at.
struct ClasseAttendue
{
    const char* categorie;
    const unsigned char* id;
};

// Entry i is compared with getClassInfo (i), so the processor must come first and the controller
// second.
const ClasseAttendue classesAttendues[2] = {
    { "Audio Module Class", idProcesseur },
    { "Component Controller Class", idControleur },
};

// The titles in the order getParameterInfo must return them; entry i is compared with parameter
// index i.
const char* const parametresAttendus[] = { "Reduction", "Sensitivity", "Smoothing", "Hum",
                                           "Harmonics", "Adaptive",    "Learn",     "Listen",
                                           "Mix",       "Output" };
// Must match the number of entries in parametresAttendus; the controller is expected to report one
// more parameter, the bypass.
constexpr int nombreParametres = 10;

// Used both in the ProcessSetup and in the ProcessContext, so the two agree.
constexpr double frequence = 48000.0;
constexpr int32 tailleBloc = 512;
// Also the exact sample where the impulse peak must land and the length of the leading stretch
// that must stay silent.
constexpr int latenceAttendue = 1536; // the engine's frame length at 48 kHz

bool memeId (const TUID obtenu, const unsigned char* attendu)
{
    // TUID is 16 chars, so the whole identifier is compared byte for byte.
    return std::memcmp (obtenu, attendu, 16) == 0;
}

//==================================================================================================
// The host side of the conversation: an application context and a component handler, as
// every host hands them to the plug-in. Both live on the stack for the whole run.
class Application : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 nom) override
    {
        // The name is plain ASCII, so each char is widened unchanged; its 14 characters plus
        // terminator fit in String128.
        const char* s = "Sonde Mirelune";
        int i = 0;
        for (; s[i] != 0; ++i)
            nom[i] = static_cast<char16> (s[i]);
        nom[i] = 0;
        return kResultOk;
    }

    // Message objects are not offered: the plug-in must connect its two halves without them.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        // obj is cleared first, so a plug-in that ignores the result still finds a null pointer.
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // Hands out this only for FUnknown and IHostApplication; any other interface gets
        // kNoInterface and a null pointer.
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    // Reference counting is a no-op because the object lives on sonder's stack; a release from the
    // plug-in must never free it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class Gestionnaire : public Vst::IComponentHandler
{
public:
    // Accumulated with OR, so repeated restartComponent calls lose no flag that was ever
    // requested.
    int32 redemarrages = 0;

    // Every edit notification is accepted without being recorded.
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 drapeaux) override
    {
        redemarrages |= drapeaux;
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

template <typename Interface>
Interface* demander (FUnknown* objet)
{
    void* p = nullptr;
    // Returns null both for a null object and for a refused query. On success the pointer carries
    // the reference added by queryInterface, which the caller gives back with lacher.
    if (objet == nullptr || objet->queryInterface (Interface::iid, &p) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (p);
}

template <typename Interface>
void lacher (Interface*& p)
{
    // Safe to call on a pointer that is already null, so optional interfaces can be released
    // unconditionally. Taking the pointer by reference clears the caller's variable, so a second
    // call does nothing.
    if (p != nullptr)
        p->release();
    p = nullptr;
}

// Lets the module's message window handle what it posted to itself (the framework sends some
// notifications to the host asynchronously).
void pomperMessages (DWORD millisecondes)
{
    // fin may wrap past 2^32; the loop compares the signed difference, so waiting still ends
    // correctly across a GetTickCount wraparound.
    const DWORD fin = GetTickCount() + millisecondes;
    // A do-while makes at least one pass, so even a zero delay drains what is already queued.
    do
    {
        MSG msg;
        // A null window handle takes every message queued for this thread, including those for the
        // module's own windows.
        while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&msg);
            DispatchMessageW (&msg);
        }
        // Sleeping between passes avoids spinning; a 200 ms wait makes at most about forty passes.
        Sleep (5);
    } while (static_cast<LONG> (fin - GetTickCount()) > 0);
}

//==================================================================================================
void verifierFabrique (IPluginFactory* fabrique, const std::string& siteAttendu)
{
    // Checks the factory information and class count, then the three forms of class information
    // for each of the two classes. A failing call skips only the field checks of that one form.
    section ("Fabrique");
    PFactoryInfo info;
    ok (fabrique->getFactoryInfo (&info), "getFactoryInfo");
    egal (texte8 (info.vendor), "Velmora", "vendeur");
    egal (texte8 (info.url), siteAttendu, "adresse web du vendeur");
    egal (texte8 (info.email), "", "adresse e-mail vide");
    // Must be exactly kUnicode, with no other flag bit set.
    egal (info.flags, PFactoryInfo::kUnicode, "drapeaux de la fabrique (classes en Unicode)");
    // The loop below queries indices 0 and 1 whatever count is reported here.
    egal (fabrique->countClasses(), 2, "nombre de classes");

    // A missing extended interface skips its form of class information for both classes; both
    // references are released at the end.
    auto* fabrique2 = demander<IPluginFactory2> (fabrique);
    auto* fabrique3 = demander<IPluginFactory3> (fabrique);
    verifier (fabrique2 != nullptr, "IPluginFactory2");
    verifier (fabrique3 != nullptr, "IPluginFactory3");

    for (int32 i = 0; i < 2; ++i)
    {
        const auto& attendu = classesAttendues[i];
        // Every label for this class starts with its index and category, for example "classe 1
        // (Component Controller Class) : ".
        const std::string c = std::string ("classe ") + std::to_string (i) + " (" + attendu.categorie + ") : ";

        PClassInfo info1;
        // The fields are read only after a successful call, since info1 is otherwise left as the
        // factory wrote it, or unset.
        if (ok (fabrique->getClassInfo (i, &info1), c + "getClassInfo"))
        {
            verifier (memeId (info1.cid, attendu.id), c + "identifiant, 16 octets", octets (info1.cid));
            egal (texte8 (info1.category), attendu.categorie, c + "categorie");
            egal (texte8 (info1.name), "Mirelune", c + "nom");
            egal (info1.cardinality, PClassInfo::kManyInstances, c + "cardinalite");
        }

        PClassInfo2 info2;
        // Short-circuit evaluation means getClassInfo2 is never called through a null fabrique2.
        if (fabrique2 != nullptr && ok (fabrique2->getClassInfo2 (i, &info2), c + "getClassInfo2"))
        {
            verifier (memeId (info2.cid, attendu.id), c + "identifiant (8 bits)", octets (info2.cid));
            egal (texte8 (info2.category), attendu.categorie, c + "categorie (8 bits)");
            egal (texte8 (info2.name), "Mirelune", c + "nom (8 bits)");
            egal (info2.cardinality, PClassInfo::kManyInstances, c + "cardinalite (8 bits)");
            egal (info2.classFlags, 0, c + "drapeaux de classe (8 bits)");
            egal (texte8 (info2.subCategories), "Fx|Restoration", c + "sous-categories (8 bits)");
            egal (texte8 (info2.vendor), "Velmora", c + "vendeur (8 bits)");
            egal (texte8 (info2.version), "1.0.0", c + "version (8 bits)");
            egal (texte8 (info2.sdkVersion), "VST 3.8.0", c + "version du SDK (8 bits)");
        }

        PClassInfoW infoW;
        // In PClassInfoW the category and sub-categories remain 8-bit while name, vendor and
        // versions are UTF-16, hence texte8 for some fields and texte16 for others.
        if (fabrique3 != nullptr && ok (fabrique3->getClassInfoUnicode (i, &infoW), c + "getClassInfoUnicode"))
        {
            verifier (memeId (infoW.cid, attendu.id), c + "identifiant (Unicode)", octets (infoW.cid));
            egal (texte8 (infoW.category), attendu.categorie, c + "categorie (Unicode)");
            egal (texte16 (infoW.name), "Mirelune", c + "nom (Unicode)");
            egal (infoW.cardinality, PClassInfo::kManyInstances, c + "cardinalite (Unicode)");
            egal (infoW.classFlags, 0, c + "drapeaux de classe (Unicode)");
            egal (texte8 (infoW.subCategories), "Fx|Restoration", c + "sous-categories (Unicode)");
            egal (texte16 (infoW.vendor), "Velmora", c + "vendeur (Unicode)");
            egal (texte16 (infoW.version), "1.0.0", c + "version (Unicode)");
            egal (texte16 (infoW.sdkVersion), "VST 3.8.0", c + "version du SDK (Unicode)");
        }
    }

    // Gives back the references taken by demander at the start of this function.
    lacher (fabrique2);
    lacher (fabrique3);
}

void verifierParametres (Vst::IEditController* controleur)
{
    section ("Parametres");
    const int32 n = controleur->getParameterCount();
    // Ten named parameters plus the bypass make eleven.
    egal (n, nombreParametres + 1, "nombre de parametres (dix et Bypass)");

    // Examines at most indices 0 to 10: fewer parameters stop the loop at n, and extra ones beyond
    // eleven are not inspected.
    for (int32 i = 0; i < n && i <= nombreParametres; ++i)
    {
        Vst::ParameterInfo info {};
        if (! ok (controleur->getParameterInfo (i, info), "getParameterInfo " + std::to_string (i)))
            continue;

        const std::string titre = texte16 (info.title);
        // The first ten must be automatable and must not carry the bypass flag. Index 10 must be
        // titled Bypass with the bypass flag set; its automation flag is not checked.
        if (i < nombreParametres)
        {
            egal (titre, parametresAttendus[i], "parametre " + std::to_string (i));
            verifier ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0
                          && (info.flags & Vst::ParameterInfo::kIsBypass) == 0,
                      "parametre " + std::to_string (i) + " automatisable, pas de contournement");
        }
        else
        {
            egal (titre, "Bypass", "parametre " + std::to_string (i));
            verifier ((info.flags & Vst::ParameterInfo::kIsBypass) != 0,
                      "le dernier parametre est le contournement de l'hote");
        }
    }
}

void verifierBus (Vst::IComponent* composant)
{
    section ("Bus");
    // One stereo-capable audio bus each way and no event buses; preparer relies on this layout
    // when it passes one arrangement per side.
    egal (composant->getBusCount (Vst::kAudio, Vst::kInput), 1, "un bus audio d'entree");
    egal (composant->getBusCount (Vst::kAudio, Vst::kOutput), 1, "un bus audio de sortie");
    egal (composant->getBusCount (Vst::kEvent, Vst::kInput), 0, "pas d'entree MIDI");
    egal (composant->getBusCount (Vst::kEvent, Vst::kOutput), 0, "pas de sortie MIDI");

    Vst::BusInfo entree {}, sortie {};
    // Only bus index 0 is named; each name is checked only if its getBusInfo call succeeded.
    if (ok (composant->getBusInfo (Vst::kAudio, Vst::kInput, 0, entree), "getBusInfo entree"))
        egal (texte16 (entree.name), "Entree", "nom du bus d'entree");
    if (ok (composant->getBusInfo (Vst::kAudio, Vst::kOutput, 0, sortie), "getBusInfo sortie"))
        egal (texte16 (sortie.name), "Sortie", "nom du bus de sortie");
}

// Sets up stereo processing at 48 kHz and activates the component, as a host does before its
// audio thread starts. `qui` names the instance in the report.
Vst::IAudioProcessor* preparer (Vst::IComponent* composant, const std::string& qui)
{
    // Returns null only when the component offers no IAudioProcessor. Other failing steps are
    // reported but do not stop preparation. The returned pointer holds a reference the caller
    // gives back with lacher.
    auto* processeur = demander<Vst::IAudioProcessor> (composant);
    if (! verifier (processeur != nullptr, qui + "IAudioProcessor"))
        return nullptr;

    Vst::SpeakerArrangement stereoEntree = Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement stereoSortie = Vst::SpeakerArr::kStereo;
    ok (processeur->setBusArrangements (&stereoEntree, 1, &stereoSortie, 1), qui + "setBusArrangements stereo",
        kResultTrue);
    ok (composant->activateBus (Vst::kAudio, Vst::kInput, 0, true), qui + "activateBus entree");
    ok (composant->activateBus (Vst::kAudio, Vst::kOutput, 0, true), qui + "activateBus sortie");
    ok (processeur->canProcessSampleSize (Vst::kSample32), qui + "canProcessSampleSize 32 bits", kResultTrue);

    // The aggregate fills processMode, symbolicSampleSize, maxSamplesPerBlock and sampleRate in
    // that order.
    Vst::ProcessSetup reglage { Vst::kRealtime, Vst::kSample32, tailleBloc, frequence };
    ok (processeur->setupProcessing (reglage), qui + "setupProcessing 48 kHz, blocs de 512");
    // The order setupProcessing, then setActive (true), then setProcessing (true) is the one a
    // host follows before its first process call.
    ok (composant->setActive (true), qui + "setActive");
    ok (processeur->setProcessing (true), qui + "setProcessing");
    return processeur;
}

// One instance's audio: stereo input and output for the whole run, cut into host blocks.
struct Piste
{
    // One vector per channel, each long enough for every block of the run. Outputs start at zero,
    // so any sample the plug-in never writes reads as silence.
    std::vector<float> entree[2], sortie[2];

    explicit Piste (size_t n)
    {
        for (int c = 0; c < 2; ++c)
        {
            entree[c].assign (n, 0.0f);
            sortie[c].assign (n, 0.0f);
        }
    }

    // Points each channel at offset debut inside the run's buffers, so the plug-in reads and
    // writes the audio in place. The caller must keep debut + tailleBloc within the vectors'
    // length.
    tresult traiterBloc (Vst::IAudioProcessor* processeur, size_t debut, Vst::ProcessContext& contexte)
    {
        Vst::Sample32* canauxEntree[2] = { entree[0].data() + debut, entree[1].data() + debut };
        Vst::Sample32* canauxSortie[2] = { sortie[0].data() + debut, sortie[1].data() + debut };

        Vst::AudioBusBuffers busEntree {}, busSortie {};
        busEntree.numChannels = 2;
        busEntree.channelBuffers32 = canauxEntree;
        busSortie.numChannels = 2;
        busSortie.channelBuffers32 = canauxSortie;

        // The transport advances by one block per call; the fourth block, with debut 1536, reports
        // sample 1536.
        contexte.projectTimeSamples = static_cast<int64> (debut);

        // No parameter changes or events are passed: only the fields set below are filled in.
        Vst::ProcessData donnees;
        donnees.processMode = Vst::kRealtime;
        donnees.symbolicSampleSize = Vst::kSample32;
        donnees.numSamples = tailleBloc;
        donnees.numInputs = 1;
        donnees.numOutputs = 1;
        donnees.inputs = &busEntree;
        donnees.outputs = &busSortie;
        donnees.processContext = &contexte;
        return processeur->process (donnees);
    }
};

double decibels (float v, float reference)
{
    // The floor keeps silence finite: a zero sample against 0.5 gives 20 * log10 (2e-12), about
    // -234 dB, instead of minus infinity.
    return 20.0 * std::log10 (std::max (v, 1.0e-12f) / reference);
}

// Runs one impulse through the first instance in blocks, as a host's audio thread does, and
// checks where it comes out. The second instance, fed silence block for block in between,
// must stay silent: two instances in one process share no audio state.
void verifierImpulsion (Vst::IAudioProcessor* processeur, Vst::IAudioProcessor* autre)
{
    section ("Impulsion");
    constexpr float amplitude = 0.5f;
    // With L = 1536 and blocks of 512: total = 1536 + 2048 = 3584, blocs = ceil (3584 / 512) = 7,
    // n = 3584.
    const int total = latenceAttendue + 4 * tailleBloc;
    const int blocs = (total + tailleBloc - 1) / tailleBloc;
    const size_t n = static_cast<size_t> (blocs * tailleBloc);

    Piste impulsion (n), silence (n);
    // A single sample of 0.5 at time zero on both channels; the rest of the input stays zero.
    impulsion.entree[0][0] = amplitude;
    impulsion.entree[1][0] = amplitude;

    Vst::ProcessContext contexte {};
    contexte.sampleRate = frequence;
    contexte.tempo = 120.0;
    contexte.timeSigNumerator = 4;
    contexte.timeSigDenominator = 4;
    // The context is shared by both instances; traiterBloc rewrites projectTimeSamples before
    // every call, so both see the same position.
    contexte.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                   | Vst::ProcessContext::kTimeSigValid;

    bool tousTraites = true;
    for (int b = 0; b < blocs; ++b)
    {
        const size_t debut = static_cast<size_t> (b * tailleBloc);
        // The process call comes before && tousTraites, so every block is still processed after a
        // failure.
        tousTraites = (impulsion.traiterBloc (processeur, debut, contexte) == kResultOk) && tousTraites;
        // The second instance runs the same block right after the first, interleaved as two
        // plug-ins in one host.
        if (autre != nullptr)
            tousTraites = (silence.traiterBloc (autre, debut, contexte) == kResultOk) && tousTraites;
    }
    verifier (tousTraites, "process accepte chaque bloc");

    for (int c = 0; c < 2; ++c)
    {
        const std::string canal = c == 0 ? "gauche" : "droite";
        const auto& sortie = impulsion.sortie[c];
        int position = 0;
        float crete = 0.0f, avant = 0.0f;
        // Strict > keeps the earliest index among equal peaks. avant holds the largest magnitude
        // among the samples before L.
        for (int i = 0; i < static_cast<int> (sortie.size()); ++i)
        {
            const float v = std::fabs (sortie[static_cast<size_t> (i)]);
            if (v > crete)
            {
                crete = v;
                position = i;
            }
            if (i < latenceAttendue)
                avant = std::max (avant, v);
        }
        // The peak must fall exactly at sample 1536; a peak one sample earlier or later fails.
        egal (position, latenceAttendue, "canal " + canal + " : l'impulsion ressort L echantillons plus tard");
        // Above -20 dB relative to 0.5 means a peak greater than 0.05.
        verifier (decibels (crete, amplitude) > -20.0, "canal " + canal + " : l'impulsion ressort audible",
                  "crete " + std::to_string (decibels (crete, amplitude)) + " dB par rapport a l'entree");
        // Below -100 dB relative to 0.5 means every sample before L stays under 5e-6.
        verifier (decibels (avant, amplitude) < -100.0, "canal " + canal + " : rien ne sort avant L",
                  "crete avant L " + std::to_string (decibels (avant, amplitude)) + " dB par rapport a l'impulsion");

        if (autre != nullptr)
        {
            float creteAutre = 0.0f;
            for (float v : silence.sortie[c])
                creteAutre = std::max (creteAutre, std::fabs (v));
            // Below -120 dB means every output sample of the second instance stays under 5e-7.
            verifier (decibels (creteAutre, amplitude) < -120.0,
                      "canal " + canal + " : la seconde instance, nourrie de silence, reste muette",
                      "crete " + std::to_string (decibels (creteAutre, amplitude)) + " dB par rapport a l'impulsion");
        }
    }
}

std::wstring large (const std::string& s)
{
    // The first call returns the length including the terminator, or 0 on invalid input; both 0
    // and an empty input yield an empty string.
    const int n = MultiByteToWideChar (CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w (static_cast<size_t> (n > 0 ? n - 1 : 0), L'\0');
    if (n > 1)
        MultiByteToWideChar (CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    return w;
}

//==================================================================================================
int sonder (const std::string& bundle, const std::string& siteAttendu)
{
    // A host opens <bundle>\Contents\x86_64-win\<bundle name>.
    std::wstring dossier = large (bundle);
    // Trailing separators are stripped so "plugins\Mirelune.vst3\" gives the name "Mirelune.vst3"
    // and the path "plugins\Mirelune.vst3\Contents\x86_64-win\Mirelune.vst3".
    while (! dossier.empty() && (dossier.back() == L'\\' || dossier.back() == L'/'))
        dossier.pop_back();
    const size_t separateur = dossier.find_last_of (L"\\/");
    const std::wstring nom = separateur == std::wstring::npos ? dossier : dossier.substr (separateur + 1);
    const std::wstring relatif = dossier + L"\\Contents\\x86_64-win\\" + nom;
    wchar_t absolu[MAX_PATH * 4];
    // GetFullPathNameW returns 0 on failure or the needed size when the buffer is too small;
    // either case falls back to the relative path.
    const DWORD longueur = GetFullPathNameW (relatif.c_str(), MAX_PATH * 4, absolu, nullptr);
    const std::wstring chemin = (longueur > 0 && longueur < MAX_PATH * 4) ? std::wstring (absolu) : relatif;

    section ("Module");
    HMODULE module = LoadLibraryW (chemin.c_str());
    if (! verifier (module != nullptr, "LoadLibrary du module du bundle", "erreur " + std::to_string (GetLastError())))
        return 1;

    using FonctionBool = bool (*)();
    using FonctionFabrique = IPluginFactory* (PLUGIN_API*) ();
    // FARPROC is cast through void* to reach the exact function pointer type.
    auto initDll = reinterpret_cast<FonctionBool> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
    auto exitDll = reinterpret_cast<FonctionBool> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
    auto getFactory = reinterpret_cast<FonctionFabrique> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));
    verifier (initDll != nullptr && exitDll != nullptr && getFactory != nullptr,
              "exports InitDll, ExitDll et GetPluginFactory");
    if (initDll == nullptr || exitDll == nullptr || getFactory == nullptr)
        return 1;

    // A false result is reported but the run continues.
    verifier (initDll(), "InitDll rend vrai");

    IPluginFactory* fabrique = getFactory();
    if (! verifier (fabrique != nullptr, "GetPluginFactory rend une fabrique"))
        return 1;

    Application application;
    Gestionnaire gestionnaire;

    verifierFabrique (fabrique, siteAttendu);

    // The host context can be handed over only through IPluginFactory3; without that interface,
    // setHostContext is never called.
    if (auto* fabrique3 = demander<IPluginFactory3> (fabrique))
    {
        ok (fabrique3->setHostContext (&application), "setHostContext");
        lacher (fabrique3);
    }

    section ("Composant et controleur");
    Vst::IComponent* composant = nullptr;
    Vst::IEditController* controleur = nullptr;
    // The class identifier is passed as an FIDString pointing at its 16 bytes.
    ok (fabrique->createInstance (reinterpret_cast<FIDString> (idProcesseur), Vst::IComponent::iid,
                                  reinterpret_cast<void**> (&composant)),
        "createInstance du composant");
    // An early return still leaves main returning 1, because sonder's result is nonzero.
    if (composant == nullptr)
        return 1;
    ok (composant->initialize (&application), "initialize du composant");

    TUID idDuControleur {};
    // idDuControleur is zeroed, so a failing call leaves no stale bytes to compare.
    if (ok (composant->getControllerClassId (idDuControleur), "getControllerClassId"))
        verifier (memeId (idDuControleur, idControleur), "le composant designe la classe du controleur",
                  octets (idDuControleur));

    ok (fabrique->createInstance (reinterpret_cast<FIDString> (idControleur), Vst::IEditController::iid,
                                  reinterpret_cast<void**> (&controleur)),
        "createInstance du controleur");
    if (controleur == nullptr)
        return 1;
    ok (controleur->initialize (&application), "initialize du controleur");
    ok (controleur->setComponentHandler (&gestionnaire), "setComponentHandler");

    // Each side is connected to the other, in both directions, so the two halves can talk without
    // any help from the host.
    auto* pointComposant = demander<Vst::IConnectionPoint> (composant);
    auto* pointControleur = demander<Vst::IConnectionPoint> (controleur);
    verifier (pointComposant != nullptr && pointControleur != nullptr, "points de connexion");
    if (pointComposant != nullptr && pointControleur != nullptr)
    {
        ok (pointComposant->connect (pointControleur), "connexion composant -> controleur");
        ok (pointControleur->connect (pointComposant), "connexion controleur -> composant");
    }

    verifierParametres (controleur);
    verifierBus (composant);

    section ("Traitement");
    // An empty prefix keeps the first instance's labels short; the second instance is prefixed.
    auto* processeur = preparer (composant, "");
    if (processeur == nullptr)
        return 1;
    // Messages the module posted to its window during setup and activation are handled before the
    // latency is read.
    pomperMessages (200);
    egal (processeur->getLatencySamples(), latenceAttendue, "latence annoncee a 48 kHz");

    section ("Seconde instance");
    Vst::IComponent* second = nullptr;
    Vst::IAudioProcessor* secondProcesseur = nullptr;
    ok (fabrique->createInstance (reinterpret_cast<FIDString> (idProcesseur), Vst::IComponent::iid,
                                  reinterpret_cast<void**> (&second)),
        "createInstance d'un second composant");
    if (second != nullptr)
    {
        // A factory that returned the same object twice would make the isolation check below
        // meaningless.
        verifier (second != composant, "un objet distinct du premier");
        ok (second->initialize (&application), "initialize du second composant");
        secondProcesseur = preparer (second, "seconde instance : ");
    }

    verifierImpulsion (processeur, secondProcesseur);

    if (second != nullptr)
    {
        // Teardown runs in reverse of preparer: stop processing, deactivate, release the processor
        // interface, terminate, release the component.
        if (secondProcesseur != nullptr)
            secondProcesseur->setProcessing (false);
        second->setActive (false);
        lacher (secondProcesseur);
        ok (second->terminate(), "terminate du second composant");
        lacher (second);
    }

    section ("Fermeture");
    // Shutdown mirrors setup in reverse: stop, deactivate, disconnect, release the extra
    // interfaces, detach the handler, terminate the controller then the component, and release
    // everything before the factory.
    processeur->setProcessing (false);
    ok (composant->setActive (false), "setActive(false)");
    if (pointComposant != nullptr && pointControleur != nullptr)
    {
        pointComposant->disconnect (pointControleur);
        pointControleur->disconnect (pointComposant);
    }
    lacher (pointComposant);
    lacher (pointControleur);
    lacher (processeur);
    // Detached before terminate, so the controller keeps no pointer to the stack object
    // gestionnaire.
    controleur->setComponentHandler (nullptr);
    ok (controleur->terminate(), "terminate du controleur");
    ok (composant->terminate(), "terminate du composant");
    lacher (controleur);
    lacher (composant);
    lacher (fabrique);
    // Posted messages are handled while the module's code is still loaded, before ExitDll and
    // FreeLibrary.
    pomperMessages (50);

    verifier (exitDll(), "ExitDll rend vrai");
    verifier (FreeLibrary (module) != 0, "FreeLibrary");
    // Returns 0 even when checks failed; main decides the exit code from echecs.
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Only the bundle is required; without a vendor address the expected address is empty, so the
    // factory's address must be empty to pass.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <bundle .vst3> [vendor web address]\n", argv[0]);
        return 2;
    }

    const int arret = sonder (argv[1], argc > 2 ? argv[2] : "");
    std::printf ("sonde : %d verifications reussies, %d echecs\n", reussites, echecs);
    // Exit 1 if sonder stopped early or any check failed, 0 otherwise; 2 is kept for a usage
    // error.
    return (arret != 0 || echecs != 0) ? 1 : 0;
}
