/*
 * Opens a VST3 module as a bare library, enters it, and checks what its plug-in factory reports
 * against fixed expectations, with each comparison going to a Constat. The constructor opens the
 * library and calls ModuleEntry, verifierFabrique queries the factory and its optional second and
 * third interfaces, and the destructor calls ModuleExit only after a successful entry, then closes
 * the library. For each class, the three info records are compared with the same expected
 * category, name, cardinality and identifier. Identifiers are compared as four fixed-width hex
 * words, so a mismatch prints both sides readably.
 */
#include "VerificationFabrique.h"

#include "TexteUtf8.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <array>
#include <cstring>

namespace
{
using namespace Steinberg;
using velmora::outils::operator""_u8;

using FonctionModuleEntry = bool (*) (void*);
using FonctionModuleExit = bool (*)();
using FonctionFabrique = IPluginFactory* (PLUGIN_API*) ();

// Packs four characters into one word, the first in the top byte. The uint8 cast keeps a character
// above 127 from sign-extending into the upper bits.
constexpr uint32 motCode (const char (&code)[5])
{
    return (uint32 (uint8 (code[0])) << 24) | (uint32 (uint8 (code[1])) << 16)
         | (uint32 (uint8 (code[2])) << 8) | uint32 (uint8 (code[3]));
}

// One class the factory must list, in the order of its indexes.
struct ClasseAttendue
{
    const char* categorie;
    // The identifier as four words, compared after motsIdentifiant has turned the reported bytes
    // into words.
    std::array<uint32, 4> mots;
};

// The manufacturer code "Vlmo" and the plug-in code "Mrlu" end both identifiers.
const std::array<ClasseAttendue, 2> classesAttendues { {
    { "Audio Module Class", { 0xABCDEF01u, 0x9182FAEBu, motCode ("Vlmo"), motCode ("Mrlu") } },
    { "Component Controller Class", { 0xABCDEF01u, 0x1234ABCDu, motCode ("Vlmo"), motCode ("Mrlu") } },
} };

// The four words of a class identifier as the SDK lays them out: on Windows the COM layout
// (first word little-endian, second word's halves swapped), elsewhere each word big-endian.
std::array<uint32, 4> motsIdentifiant (const TUID cid)
{
    // Reads byte i as unsigned, so a byte of 0x80 or more shifts without sign extension.
    const auto o = [&] (int i) { return uint32 (uint8 (cid[i])); };
    std::array<uint32, 4> mots {};
#if JUCE_WINDOWS
    // Bytes 11 22 33 44 give 0x44332211.
    mots[0] = o (0) | (o (1) << 8) | (o (2) << 16) | (o (3) << 24);
    // Bytes 11 22 33 44 in positions 4 to 7 give 0x22114433: each 16-bit half is little-endian.
    mots[1] = (o (4) << 16) | (o (5) << 24) | o (6) | (o (7) << 8);
    mots[2] = (o (8) << 24) | (o (9) << 16) | (o (10) << 8) | o (11);
    mots[3] = (o (12) << 24) | (o (13) << 16) | (o (14) << 8) | o (15);
#else
    // Each group of four bytes is read most significant first.
    for (int m = 0; m < 4; ++m)
        mots[size_t (m)] = (o (4 * m) << 24) | (o (4 * m + 1) << 16) | (o (4 * m + 2) << 8) | o (4 * m + 3);
#endif
    return mots;
}

// Eight uppercase digits per word, so equal identifiers always give equal strings.
juce::String texteMots (const std::array<uint32, 4>& mots)
{
    juce::String texte;
    for (auto mot : mots)
        texte << "0x" << juce::String::toHexString ((juce::int64) mot).paddedLeft ('0', 8).toUpperCase() << " ";
    return texte.trim();
}

template <size_t N>
juce::String texte8 (const char8 (&champ)[N])
{
    // strnlen stops at N, so a field filled to the end with no terminator is still read within the
    // array.
    return juce::String::fromUTF8 (champ, (int) strnlen (champ, N));
}

template <size_t N>
juce::String texte16 (const char16 (&champ)[N])
{
    std::u16string s;
    // Copies units up to the first zero or the array's end, converting each to char16_t; the
    // u16string then supplies the terminator that CharPointer_UTF16 needs.
    for (size_t i = 0; i < N && champ[i] != 0; ++i)
        s.push_back (static_cast<char16_t> (champ[i]));
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (s.c_str())));
}
} // namespace

ModuleBrut::ModuleBrut (const juce::File& module)
{
    // On failure ModuleEntry is never looked up, and verifierFabrique reports it at its first
    // check.
    if (! bibliotheque.open (module.getFullPathName()))
        return;

    // ModuleEntry receives the native handle, and its result decides whether the destructor calls
    // ModuleExit.
    if (auto entree = reinterpret_cast<FonctionModuleEntry> (bibliotheque.getFunction ("ModuleEntry")))
        entreeFaite = entree (bibliotheque.getNativeHandle());
}

ModuleBrut::~ModuleBrut()
{
    // ModuleExit is called only to balance a ModuleEntry that succeeded.
    if (entreeFaite)
        if (auto sortie = reinterpret_cast<FonctionModuleExit> (bibliotheque.getFunction ("ModuleExit")))
            sortie();

    bibliotheque.close();
}

void ModuleBrut::verifierFabrique (Constat& constat)
{
    constat.section ("Fabrique du module");

    // Without a successful entry the factory is not queried at all, so the remaining checks are
    // skipped rather than failed.
    if (! constat.verifier (entreeFaite, "le module s'ouvre et ModuleEntry réussit"_u8))
        return;

    constat.verifier (bibliotheque.getFunction ("ModuleExit") != nullptr, "le module exporte ModuleExit");
    auto fabriquer = reinterpret_cast<FonctionFabrique> (bibliotheque.getFunction ("GetPluginFactory"));

    if (! constat.verifier (fabriquer != nullptr, "le module exporte GetPluginFactory"))
        return;

    IPluginFactory* fabrique = fabriquer();
    if (! constat.verifier (fabrique != nullptr, "GetPluginFactory rend une fabrique"))
        return;

    PFactoryInfo infoFabrique {};
    constat.verifier (fabrique->getFactoryInfo (&infoFabrique) == kResultOk, "getFactoryInfo");
    constat.egal (texte8 (infoFabrique.vendor), "Velmora", "fabrique : éditeur"_u8);
    constat.egal (texte8 (infoFabrique.email), "", "fabrique : e-mail vide");
    // The flags must be exactly kUnicode, with no other bit set.
    constat.egal (infoFabrique.flags, PFactoryInfo::kUnicode, "fabrique : drapeau des classes Unicode (16)");
    // The URL is shown for reading but not compared.
    std::cout << "         adresse web : " << texte8 (infoFabrique.url).toStdString() << std::endl;

    constat.egal (fabrique->countClasses(), (juce::int64) classesAttendues.size(), "fabrique : nombre de classes");

    IPluginFactory2* fabrique2 = nullptr;
    IPluginFactory3* fabrique3 = nullptr;
    // A factory without these interfaces leaves the pointer null; the matching per-class blocks
    // below are then skipped, and their absence is counted once as a failure.
    fabrique->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&fabrique2));
    fabrique->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&fabrique3));
    constat.verifier (fabrique2 != nullptr, "la fabrique offre IPluginFactory2");
    constat.verifier (fabrique3 != nullptr, "la fabrique offre IPluginFactory3");

    // Only indexes both the factory and the table have are checked; a count mismatch has already
    // been reported above.
    for (int i = 0; i < juce::jmin (fabrique->countClasses(), (int32) classesAttendues.size()); ++i)
    {
        const auto& attendue = classesAttendues[size_t (i)];
        const auto classe = "classe " + juce::String (i) + " (" + attendue.categorie + ") : ";

        PClassInfo info {};
        constat.verifier (fabrique->getClassInfo (i, &info) == kResultOk, classe + "getClassInfo");
        constat.egal (texte8 (info.category), attendue.categorie, classe + "catégorie"_u8);
        constat.egal (texte8 (info.name), "Mirelune", classe + "nom");
        constat.egal (info.cardinality, 0x7FFFFFFF, classe + "nombre d'instances illimité"_u8);
        constat.egal (texteMots (motsIdentifiant (info.cid)), texteMots (attendue.mots), classe + "identifiant de classe");

        if (fabrique2 != nullptr)
        {
            PClassInfo2 info2 {};
            constat.verifier (fabrique2->getClassInfo2 (i, &info2) == kResultOk, classe + "getClassInfo2");
            constat.egal (texte8 (info2.category), attendue.categorie, classe + "catégorie (fiche 2)"_u8);
            constat.egal (texte8 (info2.name), "Mirelune", classe + "nom (fiche 2)");
            constat.egal (info2.cardinality, 0x7FFFFFFF, classe + "nombre d'instances (fiche 2)");
            constat.egal (info2.classFlags, 0, classe + "drapeaux de classe");
            constat.egal (texte8 (info2.subCategories), "Fx|Restoration", classe + "sous-catégories"_u8);
            constat.egal (texte8 (info2.vendor), "Velmora", classe + "éditeur"_u8);
            constat.egal (texte8 (info2.version), "1.0.0", classe + "version");
            constat.egal (texte8 (info2.sdkVersion), "VST 3.8.0", classe + "version du SDK");
            constat.egal (texteMots (motsIdentifiant (info2.cid)), texteMots (attendue.mots), classe + "identifiant (fiche 2)");
        }

        if (fabrique3 != nullptr)
        {
            PClassInfoW infoW {};
            constat.verifier (fabrique3->getClassInfoUnicode (i, &infoW) == kResultOk, classe + "getClassInfoUnicode");
            constat.egal (texte8 (infoW.category), attendue.categorie, classe + "catégorie (Unicode)"_u8);
            constat.egal (texte16 (infoW.name), "Mirelune", classe + "nom (Unicode)");
            constat.egal (infoW.cardinality, 0x7FFFFFFF, classe + "nombre d'instances (Unicode)");
            constat.egal (infoW.classFlags, 0, classe + "drapeaux de classe (Unicode)");
            constat.egal (texte8 (infoW.subCategories), "Fx|Restoration", classe + "sous-catégories (Unicode)"_u8);
            constat.egal (texte16 (infoW.vendor), "Velmora", classe + "éditeur (Unicode)"_u8);
            constat.egal (texte16 (infoW.version), "1.0.0", classe + "version (Unicode)");
            constat.egal (texte16 (infoW.sdkVersion), "VST 3.8.0", classe + "version du SDK (Unicode)");
            constat.egal (texteMots (motsIdentifiant (infoW.cid)), texteMots (attendue.mots), classe + "identifiant (Unicode)");
        }
    }

    // Each successful queryInterface returned its own reference, and each one is released along
    // with the factory.
    if (fabrique3 != nullptr)
        fabrique3->release();
    if (fabrique2 != nullptr)
        fabrique2->release();
    fabrique->release();
}
