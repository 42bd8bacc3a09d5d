#include "AttenteMessages.h"
#include "Chef.h"
#include "ChefEssai.h"
#include "LecteurJson.h"
#include "Membre.h"
#include "OutilsChef.h"
#include "OutilsObjets.h"
#include "Prise.h"
#include "Protocole.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace velmora::reseau;

namespace
{
juce::var lire (const std::string& texte)
{
    return depuisBloc (juce::MemoryBlock (texte.data(), texte.size()));
}

std::string repete (const std::string& motif, int fois)
{
    std::string s;
    s.reserve (motif.size() * (size_t) fois);
    for (int i = 0; i < fois; ++i)
        s += motif;
    return s;
}

// An object of `n` distinct members "k0", "k1"... whose values are their numbers.
std::string objetDeMembres (int n, const std::string& prefixe = "k")
{
    std::string s = "{";
    for (int i = 0; i < n; ++i)
        s += (i > 0 ? ", \"" : "\"") + prefixe + std::to_string (i) + "\": " + std::to_string (i);
    return s + "}";
}

// The 1 MiB object: as many distinct members as fit.
std::string objetUnMio()
{
    std::string s = "{";
    for (int i = 0; s.size() < tailleMaxCharge - 32; ++i)
        s += (i > 0 ? ", \"" : "\"") + std::to_string (i) + "\": 0";
    return s + "}";
}

// Arrays nested `niveaux` deep around `centre`.
std::string imbrique (int niveaux, const std::string& centre = "")
{
    return std::string ((size_t) niveaux, '[') + centre + std::string ((size_t) niveaux, ']');
}
} // namespace

//==============================================================================
// Every frame here was refused by nothing before, or crashed, hung or misread the member. Each
// must give a void value (the type "") without taking the process down.
TEST (TramesHostiles, RefuseesCommeMalFormees)
{
    struct Cas { const char* nom; std::string texte; };
    const Cas table[] = {
        // Single quotes hid the brackets from the old depth check: 100 000 levels overflowed
        // the framework's recursive parser (the host died); 3 000 passed a limit of 32.
        { "guillemets simples, 100 000 niveaux", "['\"', " + imbrique (100000) + ", '\"']" },
        { "guillemets simples, 3 000 niveaux", "['\"', " + imbrique (3000) + ", '\"']" },
        { "33 niveaux", imbrique (33) },
        { "33 niveaux d'objets", repete ("{\"a\": ", 33) + "1" + std::string (33, '}') },
        { "200 000 niveaux", imbrique (200000) },
        // Numbers that are not finite doubles (the framework read them as infinities).
        { "exposant 999", "[1e999]" },
        { "exposant -999", "[-1e999]" },
        { "exposant 400", "{\"type\": \"regler\", \"valeur\": 1e400}" },
        { "entier de 400 chiffres", "[" + std::string (400, '9') + "]" },
        { "400 chiffres puis un exposant négatif", "[1" + std::string (400, '0') + "e-5]" },
        // DBL_MAX at 16 significant digits, as the framework writes it: above DBL_MAX.
        { "DBL_MAX à 16 chiffres", "[1.797693134862316e308]" },
        // More members or values than any real message comes near (the 1 MiB object took
        // 2.6 s to read, one linear insertion per member).
        { "objet de 1 Mio", objetUnMio() },
        { "257 membres", objetDeMembres (257) },
        { "nom de 65 octets", "{\"" + std::string (65, 'n') + "\": 1}" },
        { "4 096 éléments et le tableau", "[" + repete ("0, ", 4095) + "0]" },
        { "1 025 membres en tout", "[" + objetDeMembres (256, "a") + ", " + objetDeMembres (256, "b") + ", "
                                       + objetDeMembres (256, "c") + ", " + objetDeMembres (257, "d") + "]" },
        // What the framework took that standard JSON does not have.
        { "guillemets simples", "{'type': 'regler'}" },
        { "valeur entre guillemets simples", "{\"type\": 'regler'}" },
        { "commentaire bloc", "{\"type\": \"x\" /* c */}" },
        { "commentaire ligne", "{\"type\": \"x\"} // c" },
        { "virgule finale de tableau", "[1, ]" },
        { "virgule finale d'objet", "{\"a\": 1, }" },
        { "zéro en tête", "[01]" },
        { "signe plus", "[+1]" },
        { "point en tête", "[.5]" },
        { "point final", "[1.]" },
        { "exposant vide", "[1e]" },
        { "espace après le moins", "[- 1]" },
        { "NaN", "[NaN]" },
        { "nan", "{\"type\": \"regler\", \"valeur\": nan}" },
        { "Infinity", "[Infinity]" },
        { "hexadécimal", "[0x10]" },
        { "échappement inconnu", "[\"\\x41\"]" },
        { "apostrophe échappée", "[\"\\'\"]" },
        { "\\u incomplet", "[\"\\u12\"]" },
        { "\\u0000", "[\"a\\u0000b\"]" },
        { "moitié haute puis \\u invalide", "[\"\\ud83c\\u12x4\"]" },
        { "contrôle brut", "[\"a\x01" "b\"]" },
        { "tabulation brute", "[\"a\tb\"]" },
        { "UTF-8 coupé", "{\"type\": \"\xc3\"}" },
        { "UTF-8 trop long", "[\"\xc0\xaf\"]" },
        { "UTF-8 trop long sur trois octets", "[\"\xe0\x80\xaf\"]" },
        { "UTF-8 trop long sur quatre octets", "[\"\xf0\x80\x80\xaf\"]" },
        { "octet jamais UTF-8", "[\"\xff\"]" },
        { "moitié de paire coupée", "[\"\xed\xa0\"]" },
        { "moitié de paire puis ASCII", "[\"\xed\xa0x\"]" },
        { "au-delà de U+10FFFF", "[\"\xf4\x90\x80\x80\"]" },
        { "octet de suite isolé", "[\"\x80\"]" },
        { "UTF-8 hors chaîne", "[\xc3\xa9]" },
        { "nul après l'objet", std::string ("{}\0", 3) },
        { "nul puis UTF-8 invalide", std::string ("[\"a\0\xff\"]", 7) },
        { "texte après l'objet", "{} x" },
        { "deux objets", "{}{}" },
        { "nom vide", "{\"\": 1}" },
        { "nom sans guillemets", "{type: 1}" },
        { "deux-points manquant", "{\"a\" 1}" },
        { "valeur manquante", "{\"a\": }" },
        { "virgule manquante", "[1 2]" },
        { "chaîne non terminée", "[\"abc" },
        { "tableau non terminé", "[1, 2" },
        { "objet non terminé", "{\"type\": " },
        { "tabulation verticale", "[\v1]" },
        { "marque d'ordre", "\xef\xbb\xbf{}" },
        { "true tronqué", "[tru]" },
        { "True", "[True]" },
        { "nombre seul", "42" },
        { "chaîne seule", "\"regler\"" },
        { "null seul", "null" },
    };

    for (const auto& c : table)
    {
        const auto v = lire (c.texte);
        EXPECT_TRUE (v.isVoid()) << c.nom;
        EXPECT_EQ (typeMessage (v), "") << c.nom;

        juce::String erreur;
        EXPECT_TRUE (LecteurJson::lire (c.texte.data(), c.texte.size(), &erreur).isVoid()) << c.nom;
        EXPECT_TRUE (erreur.isNotEmpty()) << c.nom;
    }
}

// The frames right at the limits, and what standard JSON allows that a careless reader might
// refuse: each must still parse, to the values the framework's own parser would build.
TEST (TramesHostiles, PresqueHostilesAcceptees)
{
    const auto profond = lire (imbrique (profondeurMaxJson, "1"));
    const juce::var* v = &profond;
    for (int i = 0; i < profondeurMaxJson; ++i)
    {
        ASSERT_TRUE (v->isArray()) << "niveau " << i;
        ASSERT_EQ (v->size(), 1);
        v = &v->getArray()->getReference (0);
    }
    EXPECT_TRUE (v->isInt());

    const auto objet = lire (objetDeMembres (LecteurJson::membresMaxObjet));
    ASSERT_TRUE (objet.isObject());
    EXPECT_EQ (objet.getDynamicObject()->getProperties().size(), LecteurJson::membresMaxObjet);
    EXPECT_EQ ((int) objet["k255"], 255);

    const auto membres = lire ("[" + objetDeMembres (256, "a") + ", " + objetDeMembres (256, "b") + ", "
                               + objetDeMembres (256, "c") + ", " + objetDeMembres (256, "d") + "]");
    ASSERT_TRUE (membres.isArray());
    EXPECT_EQ ((int) membres[3]["d255"], 255);

    const auto nomLong = std::string (62, 'n') + "\xc3\xa9";   // 64 bytes
    EXPECT_EQ ((int) lire ("{\"" + nomLong + "\": 1}")[juce::Identifier (juce::String::fromUTF8 (nomLong.c_str()))], 1);

    const auto elements = lire ("[" + repete ("0, ", LecteurJson::valeursMax - 2) + "0]");
    ASSERT_TRUE (elements.isArray());
    EXPECT_EQ (elements.size(), LecteurJson::valeursMax - 1);

    // A long string, white space everywhere standard JSON allows it, every escape.
    const std::string longue (tailleMaxCharge - 64, 'x');
    EXPECT_EQ (lire ("[\"" + longue + "\"]")[0].toString().length(), (int) longue.size());
    const auto blancs = lire (" \t\r\n{ \"type\" \n:\t\"x\" , \"v\" : [ 1 , 2 ] }\r\n ");
    EXPECT_EQ (typeMessage (blancs), "x");
    EXPECT_EQ (cles (blancs), (std::vector<std::string> { "type", "v" }));

    struct Chaine { const char* texte; const char* attendu; };
    const Chaine chaines[] = {
        { "[\"\\u00e9t\\u00E9\"]", "\xc3\xa9t\xc3\xa9" },
        { "[\"\\ud83c\\udfa4\"]", "\xf0\x9f\x8e\xa4" },   // a surrogate pair is one character
        { "[\"\xf0\x9f\x8e\xa4\"]", "\xf0\x9f\x8e\xa4" },
        { "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\a\"]", "\"\\/\b\f\n\r\t\a" },
        { "[\"\\u001f\\u007f\x7f\"]", "\x1f\x7f\x7f" },
        { "[\"\"]", "" },
        { "[\"\xe2\x88\x92" "150\"]", "\xe2\x88\x92" "150" },
        { "[\"\xef\xbf\xbd\"]", "\xef\xbf\xbd" },
        // A lone half of a UTF-16 pair is U+FFFD, whether escaped as the framework's writer
        // escapes it or as the three bytes that a string made from UTF-16 holds: hosts cut
        // track names inside pairs. UTF-8 has no pairs, so two raw halves are two U+FFFD.
        { "[\"Voix \\ud83d\"]", "Voix \xef\xbf\xbd" },
        { "[\"\\ud83cx\"]", "\xef\xbf\xbdx" },
        { "[\"\\udfa4\"]", "\xef\xbf\xbd" },
        { "[\"a\\udc00b\"]", "a\xef\xbf\xbd" "b" },
        { "[\"\\ud83c\\ud83c\"]", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "[\"\\udfa4\\ud83c\\udfa4\"]", "\xef\xbf\xbd\xf0\x9f\x8e\xa4" },
        { "[\"\\ud83c\\ud83c\\udfa4\"]", "\xef\xbf\xbd\xf0\x9f\x8e\xa4" },
        { "[\"\\ud83c\\u00e9\"]", "\xef\xbf\xbd\xc3\xa9" },
        { "[\"Voix \xed\xa0\xbd\"]", "Voix \xef\xbf\xbd" },
        { "[\"\xed\xa0\x80x\"]", "\xef\xbf\xbdx" },
        { "[\"a\xed\xbf\xbf\"]", "a\xef\xbf\xbd" },
        { "[\"\xed\xb0\x80z\"]", "\xef\xbf\xbdz" },
        { "[\"\xed\xa0\xbd\xed\xb8\x80\"]", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "[\"\\n\xed\xa0\xbd\xc3\xa9\"]", "\n\xef\xbf\xbd\xc3\xa9" },
        { "[\"\xed\x9f\xbf\"]", "\xed\x9f\xbf" },   // U+D7FF, just below the halves
    };
    for (const auto& c : chaines)
    {
        const auto lu = lire (c.texte);
        ASSERT_TRUE (lu.isArray()) << c.texte;
        EXPECT_TRUE (lu[0].isString()) << c.texte;
        EXPECT_EQ (lu[0].toString(), juce::String::fromUTF8 (c.attendu)) << c.texte;
    }

    // In a member's name too.
    EXPECT_EQ ((int) lire ("{\"n\xed\xa0\xbd\": 1}")[juce::Identifier (juce::String::fromUTF8 ("n\xef\xbf\xbd"))], 1);

    // A name given twice keeps its first place and takes the later value.
    const auto double_ = lire ("{\"type\": \"a\", \"n\": 1, \"type\": \"b\"}");
    EXPECT_EQ (cles (double_), (std::vector<std::string> { "type", "n" }));
    EXPECT_EQ (typeMessage (double_), "b");
}

// Numbers: int below 2^31 in magnitude, int64 while 64 bits hold them, double beyond, the
// framework's own split; the 19-digit integer that overflowed inside the framework is a double.
// A number too small for a double is the zero of its sign, the nearest double to it.
TEST (TramesHostiles, NombresAuxLimites)
{
    enum Sorte { entier, entier64, reel };
    struct Cas { std::string texte; Sorte sorte; double valeur; };
    const Cas table[] = {
        { "0", entier, 0 },
        { "-0", entier, 0 },
        { "2147483647", entier, 2147483647.0 },
        { "-2147483647", entier, -2147483647.0 },
        { "2147483648", entier64, 2147483648.0 },
        { "-2147483648", entier64, -2147483648.0 },
        { "9223372036854775807", entier64, 9223372036854775807.0 },
        { "-9223372036854775808", entier64, -9223372036854775808.0 },
        { "9223372036854775808", reel, 9223372036854775808.0 },
        { "9999999999999999999", reel, 1e19 },
        { "-9999999999999999999", reel, -1e19 },
        { "18446744073709551616", reel, 18446744073709551616.0 },
        { "1.0", reel, 1.0 },
        { "1E2", reel, 100.0 },
        { "-0.5e-3", reel, -0.0005 },
        { "1.7976931348623157e308", reel, std::numeric_limits<double>::max() },
        { "4.9e-324", reel, std::numeric_limits<double>::denorm_min() },
        { "-150", entier, -150 },
        { "-1.7976931348623157e308", reel, -std::numeric_limits<double>::max() },
        { "2.2250738585072014e-308", reel, std::numeric_limits<double>::min() },
        { "1e-400", reel, 0.0 },
        { "-1e-400", reel, -0.0 },
        { "123e-400", reel, 0.0 },
        { "0." + std::string (400, '0') + "1e5", reel, 0.0 },
        { "1e-99999999999", reel, 0.0 },
        { "-0.5e-99999999999", reel, -0.0 },
        // Half the smallest denormal, and just above it: the first is nearer to 0.
        { "2.4703282292062327e-324", reel, 0.0 },
        { "2.4703282292062328e-324", reel, std::numeric_limits<double>::denorm_min() },
    };
    for (const auto& c : table)
    {
        const auto lu = lire (std::string ("[") + c.texte + "]");
        ASSERT_TRUE (lu.isArray()) << c.texte;
        const auto& n = lu[0];
        EXPECT_EQ (n.isInt(), c.sorte == entier) << c.texte;
        EXPECT_EQ (n.isInt64(), c.sorte == entier64) << c.texte;
        EXPECT_EQ (n.isDouble(), c.sorte == reel) << c.texte;
        EXPECT_EQ ((double) n, c.valeur) << c.texte;
        EXPECT_EQ (std::signbit ((double) n), std::signbit (c.valeur)) << c.texte;
    }

    // In a whole frame, as the issue had it: the frame was refused.
    EXPECT_EQ ((double) lire ("{\"a\": 1e-400}")["a"], 0.0);
    EXPECT_EQ ((juce::int64) lire ("[-9223372036854775808]")[0], std::numeric_limits<juce::int64>::min());
    EXPECT_EQ ((juce::int64) lire ("[9223372036854775807]")[0], std::numeric_limits<juce::int64>::max());
}

// For real messages and ordinary standard JSON, the values are those of the framework's parser:
// same kinds, same order, same text once written again.
TEST (TramesHostiles, MemesValeursQueLeCadre)
{
    juce::Array<juce::var> parametres;
    for (int i = 0; i < 10; ++i)
        parametres.add (creerObjet ({ { "id", "p" + juce::String (i) }, { "nom", juce::String::fromUTF8 ("R\xc3\xa9" "duction") },
                                      { "valeur", i / 9.0 }, { "brut", i * -1.1 }, { "texte", juce::String (i * 1.1, 1) + " dB" },
                                      { "pas", 0x7fffffff } }));
    const auto bonjour = creerObjet ({ { "type", "bonjour" }, { "id", "0123456789abcdef0123456789abcdef" }, { "plugin", "Mirelune" },
                                       { "role", "plugin" }, { "version", "1.0.0" }, { "piste", juce::String::fromUTF8 ("Voix \xc3\xa9t\xc3\xa9") },
                                       { "logiciel", "H\xc3\xb4te" }, { "parametres", parametres } });
    const auto rapport = creerObjet ({ { "bruit", -61.25 }, { "reglages", creerObjet ({ { "reduction", 12.0 }, { "mix", 100.0 } }) },
                                       { "resume", "ok" }, { "voix", -18.5 }, { "ronflement", 50 }, { "harmoniques", 4 }, { "silences", true } });
    const auto mesures = creerObjet ({ { "type", "mesures" }, { "entree", -150.0 }, { "bruit", -80.0 }, { "reduction", 0.0 },
                                       { "reductionCrete", 3.5 },
                                       { "ecouteChef", creerObjet ({ { "n", 2 }, { "fini", true }, { "resultat", rapport } }) } });

    std::vector<std::string> textes;
    for (const auto& m : { bonjour, mesures })
    {
        const auto b = versBloc (m);
        textes.emplace_back (static_cast<const char*> (b.getData()), b.getSize());
    }
    textes.push_back ("{\"a\": [1, -2, 3.25, 1e10, 12345678901234, -12345678901234, true, false, null, \"\", {}, []], "
                      "\"b\": {\"c\": {\"d\": [[[\"\\u00e9\\n\\t\\\"\"]]]}}, \"e\": 0.1, \"f\": -0.0, \"a\": 7}");
    textes.push_back ("[{\"type\": \"regler\", \"parametre\": \"mix\", \"brut\": 42.5}, 2147483647, 2147483648, -2147483648]");

    for (const auto& t : textes)
    {
        const auto nous = lire (t);
        const auto cadre = juce::JSON::parse (juce::String::fromUTF8 (t.data(), (int) t.size()));
        ASSERT_FALSE (nous.isVoid()) << t.substr (0, 60);
        EXPECT_EQ (texteJson (nous), texteJson (cadre)) << t.substr (0, 60);

        // Kinds too: the texts above would hide an int read as a double.
        std::function<void (const juce::var&, const juce::var&)> comparer = [&] (const juce::var& a, const juce::var& b)
        {
            EXPECT_EQ (a.isInt(), b.isInt());
            EXPECT_EQ (a.isInt64(), b.isInt64());
            EXPECT_EQ (a.isDouble(), b.isDouble());
            EXPECT_EQ (a.isBool(), b.isBool());
            EXPECT_EQ (a.isString(), b.isString());
            EXPECT_EQ (a.isVoid(), b.isVoid());
            EXPECT_EQ (a.isArray(), b.isArray());
            EXPECT_EQ (a.isObject(), b.isObject());
            if (auto* ta = a.getArray())
                for (int i = 0; i < ta->size() && i < b.size(); ++i)
                    comparer (ta->getReference (i), b[i]);
            if (auto* oa = a.getDynamicObject())
                for (const auto& p : oa->getProperties())
                    comparer (p.value, b[p.name]);
        };
        comparer (nous, cadre);
    }
}

// What "regler" hands to a parameter when its value is a string or a number at the edge of a
// double. A string was read by the framework's number reader, whose exponent overflows an int:
// "1e99999999999" was undefined behaviour, and "1e4294967297" read as 1e1.
TEST (TramesHostiles, ValeursDeReglerLues)
{
    struct Cas
    {
        std::string valeur;   // the JSON text of "valeur", or of "brut" when brut
        bool brut;
        int appels;
        float attendu;
    };
    const Cas table[] = {
        { "\"1e99999999999\"", false, 0, 0.0f },
        { "\"1e4294967297\"", false, 0, 0.0f },
        { "\"-1e400\"", false, 0, 0.0f },
        { "\"inf\"", false, 0, 0.0f },
        { "\"1e99999999999\"", true, 0, 0.0f },
        { "\"0.5\"", false, 1, 0.5f },
        { "\" 0.25 \"", false, 1, 0.25f },
        { "\"+0.75\"", false, 1, 0.75f },
        { "\"-12.5\"", true, 1, -12.5f },
        // No number in the text: 0, as the framework read it and as an absent value is.
        { "\"abc\"", false, 1, 0.0f },
        { "\"\"", false, 1, 0.0f },
        { "\"+\"", false, 1, 0.0f },
        // Text after the number: its leading number, as the framework read it.
        { "\"0.5 dB\"", false, 1, 0.5f },
        { "\" -3.5dB\"", true, 1, -3.5f },
        { "\"12abc\"", true, 1, 12.0f },
        { "\"1e-400 dB\"", false, 1, 0.0f },
        // Two signs spell no number (the framework's 0); a non-finite start is ignored.
        { "\"+-5\"", true, 1, 0.0f },
        { "\"nan dB\"", false, 0, 0.0f },
        { "\"-Infinity\"", true, 0, 0.0f },
        { "\"1e400 dB\"", false, 0, 0.0f },
        // Numbers too small for a double (the frame was refused) set the zero of their sign.
        { "1e-400", false, 1, 0.0f },
        { "-1e-400", true, 1, -0.0f },
        { "0.5", false, 1, 0.5f },
        { "1.7976931348623157e308", true, 0, 0.0f },
    };

    Membre membre ("Mirelune", "plugin", "1.0.0");
    std::vector<std::pair<bool, float>> vus;
    membre.reglerValeur = [&] (const juce::String& id, float v) { EXPECT_EQ (id, "mix"); vus.emplace_back (false, v); };
    membre.reglerBrut = [&] (const juce::String& id, float v) { EXPECT_EQ (id, "mix"); vus.emplace_back (true, v); };

    for (const auto& c : table)
    {
        vus.clear();
        const auto texte = "{\"type\": \"regler\", \"parametre\": \"mix\", \"" + std::string (c.brut ? "brut" : "valeur")
                         + "\": " + c.valeur + "}";
        const auto message = lire (texte);
        ASSERT_EQ (typeMessage (message), "regler") << texte;
        membre.traiterMessage (message);
        ASSERT_EQ ((int) vus.size(), c.appels) << texte;
        if (c.appels == 1)
        {
            EXPECT_EQ (vus[0].first, c.brut) << texte;
            EXPECT_EQ (vus[0].second, c.attendu) << texte;
            EXPECT_EQ (std::signbit (vus[0].second), std::signbit (c.attendu)) << texte;
        }
    }
}

//==============================================================================
TEST (AttenteMessages, PlafondsDeMessagesEtDOctets)
{
    AttenteMessages attente;
    for (int i = 0; i < AttenteMessages::messagesMax; ++i)
        ASSERT_TRUE (attente.reserver (10)) << i;
    EXPECT_FALSE (attente.reserver (10));
    EXPECT_EQ (attente.nombre(), AttenteMessages::messagesMax);   // a refusal takes nothing
    attente.liberer (10);
    EXPECT_TRUE (attente.reserver (10));
    for (int i = 0; i < AttenteMessages::messagesMax; ++i)
        attente.liberer (10);
    EXPECT_EQ (attente.nombre(), 0);

    // Four frames at the cap fill the bytes; one byte more is refused.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (attente.reserver (tailleMaxCharge));
    EXPECT_FALSE (attente.reserver (1));
    attente.liberer (tailleMaxCharge);
    EXPECT_TRUE (attente.reserver (tailleMaxCharge));
}

//==============================================================================
namespace
{
// Waits without pumping the message queue, which these tests run only when they say so.
bool lisible (juce::StreamingSocket& prise, int delaiMs = 20000)
{
    return prise.waitUntilReady (true, delaiMs) == 1;
}

// A leader played with the framework's sockets that never pumps the message queue: nothing the
// member posts runs until the test pumps it itself.
class ChefMuet
{
public:
    explicit ChefMuet (int port) : pret (ecoute.createListener (port, "127.0.0.1")) {}

    bool accepter()
    {
        client.reset();
        if (! pret || ! lisible (ecoute))
            return false;
        client.reset (ecoute.waitForNextConnection());
        return client != nullptr;
    }

    // The type of the next frame's message.
    juce::String lireType()
    {
        std::string enTete, charge;
        if (! lire (enTete, 8))
            return {};
        const auto* t = reinterpret_cast<const uint8_t*> (enTete.data());
        const uint32_t longueur = t[4] | (t[5] << 8) | (t[6] << 16) | ((uint32_t) t[7] << 24);
        if (longueur > tailleMaxCharge || ! lire (charge, longueur))
            return {};
        return typeMessage (juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size())));
    }

    bool envoyer (const std::string& octets)
    {
        return client != nullptr && prise::envoyerTout (client->getRawSocketHandle(), octets.data(), octets.size());
    }

    // True once the member has closed its end; what it sent before is read and dropped.
    bool attendreFermeture()
    {
        char tampon[4096];
        while (client != nullptr && lisible (*client))
            if (prise::recevoir (client->getRawSocketHandle(), tampon, sizeof (tampon)) <= 0)
                return true;
        return false;
    }

private:
    bool lire (std::string& destination, size_t taille)
    {
        while (taille > 0)
        {
            char tampon[4096];
            if (client == nullptr || ! lisible (*client))
                return false;
            const auto n = prise::recevoir (client->getRawSocketHandle(), tampon, std::min (taille, sizeof (tampon)));
            if (n <= 0)
                return false;
            destination.append (tampon, (size_t) n);
            taille -= (size_t) n;
        }
        return true;
    }

    juce::StreamingSocket ecoute;
    const bool pret;
    std::unique_ptr<juce::StreamingSocket> client;
};

std::string rafaleDeReglages (int n)
{
    std::string octets;
    for (int i = 0; i < n; ++i)
    {
        const auto texte = "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": " + std::to_string (i) + "}";
        octets += ChefEssai::enTete (magie, (uint32_t) texte.size()) + texte;
    }
    return octets;
}
} // namespace

// A leader that sends small valid frames while the message thread does not run: the member
// posts exactly the cap, loses the connection at the next frame, comes back with a new hello,
// and once the message thread runs again it drops what the lost connection had posted and
// obeys the new one.
TEST (AttenteMessages, MembreSubmergePerdPuisRetablitLaConnexion)
{
    ChefMuet chef (portDeBase());
    std::vector<float> valeurs;   // message thread
    Membre membre ("Mirelune", "plugin", "1.0.0");
    membre.reglerValeur = [&] (const juce::String&, float v) { valeurs.push_back (v); };
    membre.startThread (juce::Thread::Priority::low);

    ASSERT_TRUE (chef.accepter());
    ASSERT_EQ (chef.lireType(), "bonjour");
    ASSERT_TRUE (chef.envoyer (rafaleDeReglages (4 * AttenteMessages::messagesMax)));

    ASSERT_TRUE (chef.attendreFermeture());
    EXPECT_EQ (membre.messagesEnAttente(), AttenteMessages::messagesMax);

    // The member thread closes the lost connection, cutting its link, before it reconnects.
    ASSERT_TRUE (chef.accepter());
    ASSERT_EQ (chef.lireType(), "bonjour");
    EXPECT_TRUE (valeurs.empty());

    pomperMessages();
    EXPECT_EQ (membre.messagesEnAttente(), 0);
    EXPECT_TRUE (valeurs.empty());

    ASSERT_TRUE (chef.envoyer (rafaleDeReglages (3)));
    ASSERT_TRUE (attendreQue ([&] { return valeurs.size() == 3; }));
    EXPECT_EQ (valeurs, (std::vector<float> { 0.0f, 1.0f, 2.0f }));
    EXPECT_TRUE (membre.connecte.load());
    membre.arreter();
}

// The leader's side: a client that floods a stalled message thread is dropped once the cap is
// reached; every message posted before the cap is still handled, in order, then the record
// goes.
TEST (AttenteMessages, ChefCoupeLeClientQuiSubmerge)
{
    const int port = portDeBase() + 10;
    Chef chef;
    ASSERT_TRUE (chef.ecouter (port));

    std::vector<int> numeros;   // message thread
    int changements = 0;
    chef.surChangement = [&]
    {
        ++changements;
        for (const auto& [client, fiche] : chef.infos)
            if (fiche.dernierMessage.isObject())
                numeros.push_back ((int) fiche.dernierMessage["n"]);
    };

    juce::StreamingSocket membre;
    ASSERT_TRUE (membre.connect ("127.0.0.1", port, 20000));

    std::string rafale;
    for (int i = 0; i < 4 * AttenteMessages::messagesMax; ++i)
    {
        const auto texte = "{\"type\": \"mesures\", \"n\": " + std::to_string (i) + "}";
        rafale += ChefEssai::enTete (magie, (uint32_t) texte.size()) + texte;
    }
    ASSERT_TRUE (prise::envoyerTout (membre.getRawSocketHandle(), rafale.data(), rafale.size()));

    // Closed by the leader without the message thread having run once.
    bool ferme = false;
    char tampon[4096];
    while (! ferme && lisible (membre))
        ferme = prise::recevoir (membre.getRawSocketHandle(), tampon, sizeof (tampon)) <= 0;
    EXPECT_TRUE (ferme);
    EXPECT_EQ (changements, 0);

    ASSERT_TRUE (attendreQue ([&] { const std::lock_guard<std::mutex> v (chef.mutex); return chef.clients.empty(); }));
    ASSERT_EQ ((int) numeros.size(), AttenteMessages::messagesMax);
    for (int i = 0; i < AttenteMessages::messagesMax; ++i)
        ASSERT_EQ (numeros[(size_t) i], i);
    EXPECT_EQ (changements, AttenteMessages::messagesMax + 1);   // the last one is the removal
    EXPECT_TRUE (chef.infos.empty());
    membre.close();
}

// A host gives the track name as 128 UTF-16 units; one cut inside an emoji ends with the high
// half of its pair, which the framework's string keeps as three bytes that are not UTF-8. The
// hello carrying it was refused by the leader's reader, whose record stayed empty while the
// member believed itself connected, at every reconnection. The leader now records the member,
// with U+FFFD in place of the half, and so for a later "piste".
TEST (TramesHostiles, PisteCoupeeDansUnePaireAnnonceeAuChef)
{
    // As the VST3 wrapper builds the name: a juce::String from a zero-terminated UTF-16 buffer.
    const auto depuisUtf16 = [] (std::u16string unites)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (unites.c_str())));
    };
    const auto pisteCoupee = depuisUtf16 (u"Voix \xd83d");
    ASSERT_EQ (pisteCoupee.getNumBytesAsUTF8(), 8u);   // "Voix " and the half's three bytes

    Chef chef;
    ASSERT_TRUE (chef.ecouter (portDeBase()));

    Membre membre ("Mirelune", "plugin", "1.0.0");
    membre.changerPiste (pisteCoupee);
    membre.startThread (juce::Thread::Priority::low);

    ASSERT_TRUE (attendreQue ([&] { return ficheDe (chef, membre.id) != nullptr; }));
    EXPECT_EQ (chef.infos.size(), 1u);
    EXPECT_EQ (ficheDe (chef, membre.id)->piste, juce::String::fromUTF8 ("Voix \xef\xbf\xbd"));
    EXPECT_EQ (ficheDe (chef, membre.id)->plugin, "Mirelune");

    // A lone low half in the middle, sent as "piste" while connected.
    membre.changerPiste (depuisUtf16 (u"A\xdc00" "B"));
    const auto attendue = juce::String::fromUTF8 ("A\xef\xbf\xbd" "B");
    ASSERT_TRUE (attendreQue ([&] { const auto* f = ficheDe (chef, membre.id); return f != nullptr && f->piste == attendue; }));
    EXPECT_TRUE (membre.connecte.load());
    membre.arreter();
}
