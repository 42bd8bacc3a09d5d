#include "LecteurTrames.h"
#include "Protocole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace velmora::reseau;

namespace
{
std::string octets (const juce::MemoryBlock& bloc)
{
    return std::string (static_cast<const char*> (bloc.getData()), bloc.getSize());
}

juce::MemoryBlock bloc (const std::string& texte)
{
    return juce::MemoryBlock (texte.data(), texte.size());
}

std::string enTete (uint32_t magieLue, uint32_t longueur)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s += (char) (uint8_t) (magieLue >> (8 * i));
    for (int i = 0; i < 4; ++i) s += (char) (uint8_t) (longueur >> (8 * i));
    return s;
}

juce::String utf8 (const char* texte) { return juce::String::fromUTF8 (texte); }
} // namespace

TEST (Protocole, BienvenueOctetParOctet)
{
    const auto t = octets (trame (versBloc (creerObjet ({ { "type", "bienvenue" } }))));
    const std::string attendu = std::string ("\x4D\x4C\x45\x56\x15\x00\x00\x00", 8) + "{\"type\": \"bienvenue\"}";
    EXPECT_EQ (t, attendu);
}

TEST (Protocole, PisteAccentueeEnUtf8Brut)
{
    const auto charge = versBloc (creerObjet ({ { "type", "piste" }, { "piste", utf8 ("Voix \xc3\xa9t\xc3\xa9") } }));
    const std::string texte = "{\"type\": \"piste\", \"piste\": \"Voix \xc3\xa9t\xc3\xa9\"}";
    EXPECT_EQ (octets (charge), texte);

    // Two bytes per accented letter: the length counts bytes, not characters.
    EXPECT_EQ (texte.size(), (size_t) utf8 (texte.c_str()).length() + 2);
    const auto t = octets (trame (charge));
    EXPECT_EQ (t.size(), 8 + texte.size());
    EXPECT_EQ ((uint8_t) t[4], (uint8_t) texte.size());
    EXPECT_EQ (t.substr (5, 3), std::string (3, '\0'));
}

TEST (Protocole, ChainesEchappeesCommeLeCadre)
{
    struct Cas { const char* entree; const char* attendu; };
    const Cas table[] = {
        { "a\"b", "\"a\\\"b\"" },
        { "a\\b", "\"a\\\\b\"" },
        { "l1\nl2\tfin\r", "\"l1\\nl2\\tfin\\r\"" },
        { "\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\"" },
        { "\xc2\xb0" "C", "\"\xc2\xb0" "C\"" },
        { "\xf0\x9f\x8e\xa4", "\"\xf0\x9f\x8e\xa4\"" },   // outside the BMP: still raw bytes
    };
    for (const auto& c : table)
        EXPECT_EQ (octets (versBloc (juce::var (utf8 (c.entree)))), std::string (c.attendu)) << c.entree;
}

// A string's bytes need not be UTF-8: the framework keeps a lone half of a UTF-16 pair (from a
// host's UTF-16 track name cut inside a pair) as three bytes, and a code point above U+10FFFF
// (from UTF-32) as four. Each such sequence goes out as U+FFFD, never as bytes that the
// reader refuses; whole characters, outside the BMP too, are kept.
TEST (Protocole, ChaineQuiNEstPasDeLUtf8EcriteAvecUFFFD)
{
    const auto depuisUtf16 = [] (std::u16string unites)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (unites.c_str())));
    };
    const auto depuisUtf32 = [] (std::u32string unites)
    {
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (unites.c_str())));
    };

    struct Cas { const char* nom; juce::String texte; const char* attendu; };
    const Cas table[] = {
        { "haute à la fin", depuisUtf16 (u"Voix \xd83d"), "\"Voix \xef\xbf\xbd\"" },
        { "haute au milieu", depuisUtf16 (u"\xd83dx"), "\"\xef\xbf\xbdx\"" },
        { "basse à la fin", depuisUtf16 (u"a\xdfa4"), "\"a\xef\xbf\xbd\"" },
        { "basse au milieu", depuisUtf16 (u"a\xdc00z"), "\"a\xef\xbf\xbdz\"" },
        { "paire", depuisUtf16 (u"\xd83c\xdfa4"), "\"\xf0\x9f\x8e\xa4\"" },
        // F4 90 80 80: no byte of it begins a character, so four U+FFFD, as Unicode advises.
        { "au-delà de U+10FFFF", depuisUtf32 (U"a\x110000"), "\"a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"" },
        { "moitié puis échappement", depuisUtf16 (u"\xdbff\n"), "\"\xef\xbf\xbd\\n\"" },
    };
    for (const auto& c : table)
    {
        const auto charge = versBloc (juce::var (c.texte));
        EXPECT_EQ (octets (charge), std::string (c.attendu)) << c.nom;

        // What the writer writes, the reader reads, to a string written the same again.
        const auto relu = depuisBloc (bloc ("[" + octets (charge) + "]"));
        ASSERT_TRUE (relu.isArray()) << c.nom;
        EXPECT_EQ (octets (versBloc (relu[0])), octets (charge)) << c.nom;
    }
}

// Every finite double the writer writes reads back as a finite double. The framework's text
// (16 significant digits) is kept wherever it reads back finite, byte for byte: members compare
// their parameter lists as text, and peers parse them. It rounds ±DBL_MAX and the double below
// it up to 1.797693134862316e308, above DBL_MAX: those two magnitudes, and only those, go out
// with the fewest digits that give the same double back.
TEST (Protocole, ReelsAuxLimitesRelusFinis)
{
    constexpr double max = std::numeric_limits<double>::max();
    const double sousMax = std::nextafter (max, 0.0);
    struct Cas { const char* nom; double valeur; const char* reecrit; };   // reecrit: null when the framework's text stays
    const Cas table[] = {
        { "DBL_MAX", max, "1.7976931348623157e308" },
        { "-DBL_MAX", -max, "-1.7976931348623157e308" },
        { "le double sous DBL_MAX", sousMax, "1.7976931348623155e308" },
        { "son opposé", -sousMax, "-1.7976931348623155e308" },
        { "deux doubles sous DBL_MAX", std::nextafter (sousMax, 0.0), nullptr },
        { "1e308", 1e308, nullptr },
        { "-1e308", -1e308, nullptr },
        { "DBL_MIN", std::numeric_limits<double>::min(), nullptr },
        { "-DBL_MIN", -std::numeric_limits<double>::min(), nullptr },
        { "le plus grand dénormal", std::nextafter (std::numeric_limits<double>::min(), 0.0), nullptr },
        { "un dénormal", 1e-310, nullptr },
        { "4.9e-324", std::numeric_limits<double>::denorm_min(), nullptr },
        { "-4.9e-324", -std::numeric_limits<double>::denorm_min(), nullptr },
        { "1e6", 1e6, nullptr },
        { "0.1", 0.1, nullptr },
        { "-61.25", -61.25, nullptr },
    };
    for (const auto& c : table)
    {
        const auto texte = octets (versBloc (juce::var (c.valeur)));
        if (c.reecrit != nullptr)
            EXPECT_EQ (texte, c.reecrit) << c.nom;
        else
            EXPECT_EQ (juce::String (texte), juce::JSON::toString (c.valeur, true, 15)) << c.nom;

        const auto relu = depuisBloc (bloc ("[" + texte + "]"));
        ASSERT_TRUE (relu.isArray()) << c.nom << " : " << texte;
        ASSERT_TRUE (relu[0].isDouble()) << c.nom;
        const auto d = (double) relu[0];
        EXPECT_TRUE (std::isfinite (d)) << c.nom;
        // The rewritten texts give the same double back. The framework's 16 significant digits
        // are within half a unit of their last digit (at most 5e-16 of the value), then read as
        // the nearest double: "2.225073858507201e-308" is the denormal below DBL_MIN, and
        // "1.797693134862315e308" two doubles below the value it was written for.
        if (c.reecrit != nullptr)
            EXPECT_EQ (d, c.valeur) << c.nom;
        else
            EXPECT_LE (std::abs (d - c.valeur), 5e-16 * std::abs (c.valeur) + std::abs (c.valeur - std::nextafter (c.valeur, 0.0)))
                << c.nom;
    }
}

TEST (Protocole, SeparateursEtOrdreDesMembres)
{
    juce::Array<juce::var> liste { 1, 2.5, true, juce::var(), "x" };
    const auto message = creerObjet ({ { "type", "essai" },
                                       { "liste", liste },
                                       { "vide", juce::Array<juce::var>() },
                                       { "objet", creerObjet ({ { "b", 1 }, { "a", -0.25 } }) } });
    EXPECT_EQ (octets (versBloc (message)),
               "{\"type\": \"essai\", \"liste\": [1, 2.5, true, null, \"x\"], \"vide\": [], \"objet\": {\"b\": 1, \"a\": -0.25}}");
}

TEST (Protocole, NomRepeteGardeSaPlaceEtPrendLaDerniereValeur)
{
    const auto message = creerObjet ({ { "type", "a" }, { "n", 1 }, { "type", "b" } });
    EXPECT_EQ (octets (versBloc (message)), "{\"type\": \"b\", \"n\": 1}");
}

TEST (Protocole, MemeMessageMemesOctets)
{
    juce::Array<juce::var> parametres;
    for (int i = 0; i < 10; ++i)
        parametres.add (creerObjet ({ { "id", "p" + juce::String (i) }, { "nom", utf8 ("R\xc3\xa9" "duction") },
                                      { "valeur", i / 9.0 }, { "brut", i * 1.1 }, { "texte", juce::String (i * 1.1, 1) + " dB" },
                                      { "pas", 0x7fffffff } }));
    const juce::var liste (parametres);
    const auto premier = octets (versBloc (liste));
    EXPECT_EQ (premier, octets (versBloc (liste)));

    // What goes through the wire and back encodes to the same bytes again.
    EXPECT_EQ (octets (versBloc (depuisBloc (bloc (premier)))), premier);
}

TEST (Protocole, CeQuiNEstNiObjetNiTableauNaPasDeType)
{
    std::string profond (200000, '[');
    profond += std::string (200000, ']');
    const std::string table[] = {
        "", "42", "\"regler\"", "true", "null", "{\"type\": ", "{type: 1}", "nan",
        "{\"type\": \"regler\", \"valeur\": nan}",
        std::string ("{\"type\": \"\xc3\"}"),           // cut inside a UTF-8 sequence
        profond,
    };
    for (const auto& texte : table)
    {
        const auto v = depuisBloc (bloc (texte));
        EXPECT_TRUE (v.isVoid()) << texte.substr (0, 40);
        EXPECT_EQ (typeMessage (v), "") << texte.substr (0, 40);
    }

    EXPECT_EQ (typeMessage (depuisBloc (bloc ("[{\"type\": \"regler\"}]"))), "");
    EXPECT_EQ (typeMessage (depuisBloc (bloc ("{\"parametre\": \"mix\"}"))), "");
    EXPECT_EQ (typeMessage (depuisBloc (bloc ("{\"type\": \"regler\", \"x\": [1]}"))), "regler");
    EXPECT_EQ (typeMessage (depuisBloc (juce::MemoryBlock())), "");
}

TEST (Protocole, ProfondeurLimiteeAvantAnalyse)
{
    const auto imbrique = [] (int niveaux) {
        std::string s = "{\"type\": \"x\", \"v\": ";
        for (int i = 1; i < niveaux; ++i) s += "[";
        s += "\"[{\"";   // brackets inside a string do not count
        for (int i = 1; i < niveaux; ++i) s += "]";
        return s + "}";
    };
    EXPECT_EQ (typeMessage (depuisBloc (bloc (imbrique (profondeurMaxJson)))), "x");
    EXPECT_TRUE (depuisBloc (bloc (imbrique (profondeurMaxJson + 1))).isVoid());
}

//==============================================================================
namespace
{
struct Flux
{
    std::string octets;
    std::vector<std::string> charges;   // what a reader must give back, in order
};

Flux fluxEssai()
{
    Flux f;
    const std::string charges[] = { "{\"type\": \"bienvenue\"}", "", "{\"type\": \"piste\", \"piste\": \"\xc3\xa9\"}", "[]" };
    for (const auto& c : charges)
    {
        f.octets += enTete (magie, (uint32_t) c.size()) + c;
        if (! c.empty())
            f.charges.push_back (c);   // a frame of length 0 delivers nothing
    }
    return f;
}

std::vector<std::string> lire (LecteurTrames& lecteur, const std::string& octetsFlux, size_t coupe, LecteurTrames::Etat& etat)
{
    std::vector<juce::MemoryBlock> sortie;
    etat = lecteur.ajouter (octetsFlux.data(), coupe, sortie);
    if (etat == LecteurTrames::Etat::enCours)
        etat = lecteur.ajouter (octetsFlux.data() + coupe, octetsFlux.size() - coupe, sortie);
    std::vector<std::string> textes;
    for (const auto& b : sortie)
        textes.push_back (octets (b));
    return textes;
}
} // namespace

TEST (LecteurTrames, CoupeAChaqueOctet)
{
    const auto f = fluxEssai();
    for (size_t coupe = 0; coupe <= f.octets.size(); ++coupe)
    {
        LecteurTrames lecteur;
        LecteurTrames::Etat etat;
        EXPECT_EQ (lire (lecteur, f.octets, coupe, etat), f.charges) << "coupe " << coupe;
        EXPECT_EQ (etat, LecteurTrames::Etat::enCours);
    }

    LecteurTrames unParUn;
    std::vector<juce::MemoryBlock> sortie;
    for (char c : f.octets)
        unParUn.ajouter (&c, 1, sortie);
    ASSERT_EQ (sortie.size(), f.charges.size());
    EXPECT_EQ (octets (sortie.back()), f.charges.back());
}

TEST (LecteurTrames, EnTeteRefuseAvantToutOctetDeCharge)
{
    struct Cas { uint32_t magieLue; uint32_t longueur; LecteurTrames::Etat attendu; };
    const Cas table[] = {
        { 0x4D4C4556u, 5, LecteurTrames::Etat::mauvaiseMagie },   // the magic's bytes reversed
        { 0, 0, LecteurTrames::Etat::mauvaiseMagie },
        { magie, tailleMaxCharge + 1, LecteurTrames::Etat::tropLongue },
        { magie, 100u * 1000 * 1000, LecteurTrames::Etat::tropLongue },
        { magie, 0x7fffffffu, LecteurTrames::Etat::tropLongue },
        { magie, 0x80000000u, LecteurTrames::Etat::tropLongue },
        { magie, 0xffffffffu, LecteurTrames::Etat::tropLongue },
        { magie, tailleMaxCharge, LecteurTrames::Etat::enCours },  // the cap itself is allowed
    };
    for (const auto& c : table)
    {
        LecteurTrames lecteur;
        std::vector<juce::MemoryBlock> sortie;
        const auto t = enTete (c.magieLue, c.longueur);
        EXPECT_EQ (lecteur.ajouter (t.data(), t.size(), sortie), c.attendu) << c.longueur;

        // Once in error, a valid frame that follows is not read.
        if (c.attendu != LecteurTrames::Etat::enCours)
        {
            const auto valide = enTete (magie, 2) + "{}";
            EXPECT_EQ (lecteur.ajouter (valide.data(), valide.size(), sortie), c.attendu);
            EXPECT_TRUE (sortie.empty());
        }
    }
}

TEST (LecteurTrames, ChargeAuPlafond)
{
    std::string charge (tailleMaxCharge, ' ');
    charge.front() = '{';
    charge.back() = '}';
    const auto f = enTete (magie, tailleMaxCharge) + charge;
    LecteurTrames lecteur;
    std::vector<juce::MemoryBlock> sortie;
    EXPECT_EQ (lecteur.ajouter (f.data(), f.size(), sortie), LecteurTrames::Etat::enCours);
    ASSERT_EQ (sortie.size(), 1u);
    EXPECT_TRUE (depuisBloc (sortie[0]).isObject());
}
