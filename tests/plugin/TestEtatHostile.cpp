// Saved states built to break the host (entity bombs, deep nesting, NaN through any child that
// names a parameter, oversized texts, lying length fields) and the near-misses that must still
// load, the states the plug-in wrote before first among them.
#include "EtatsDemesures.h"
#include "LectureEtat.h"
#include "LireNombre.h"
#include "OutilsEtat.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

using namespace outils;

namespace
{

float brute (DebruiteurProcessor& p, const char* id) { return p.arbreParametres.getRawParameterValue (id)->load(); }

std::string repeter (const std::string& motif, int fois)
{
    std::string s;
    s.reserve (motif.size() * (size_t) fois);
    for (int i = 0; i < fois; ++i)
        s += motif;
    return s;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// A state exactly as the plug-in has always written it (taken from a save of this build's
// processor): one line, the ten parameters, then a print of four values at 48 kHz learned
// over 2.5 s.
const std::string etatEcritAvant =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MIRELUNE><PARAM id=\"adaptatif\" value=\"0.0\"/>"
    "<PARAM id=\"apprendre\" value=\"1.0\"/><PARAM id=\"ecoute\" value=\"1.0\"/><PARAM id=\"harmoniques\" value=\"9.0\"/>"
    "<PARAM id=\"lissage\" value=\"35.0\"/><PARAM id=\"mix\" value=\"64.0\"/>"
    "<PARAM id=\"reduction\" value=\"23.70000076293945\"/><PARAM id=\"ronflement\" value=\"2.0\"/>"
    "<PARAM id=\"sensibilite\" value=\"8.199999809265137\"/><PARAM id=\"sortie\" value=\"-4.299999713897705\"/>"
    "<PROFIL pasHz=\"23.4375\" secondes=\"2.5\" dsp=\"16.8dig0z6MFTSu2XHM8diAz.\"/></MIRELUNE>";

struct ValeursAttendues
{
    float reduction, sensibilite, mix;
};

// Values the instance holds before each state (none of them a default), and the defaults that
// a state which gives a parameter no usable value leaves it at.
constexpr ValeursAttendues avant { 20.0f, 3.0f, 70.0f };
constexpr ValeursAttendues defauts { 12.0f, 5.0f, 100.0f };
constexpr ValeursAttendues ecritesAvant { 23.7f, 8.2f, 64.0f };

enum class Empreinte { gardee, installee, oubliee };

struct CasHostile
{
    std::string nom;
    Octets octets;
    bool accepte;
    Empreinte empreinte;
    ValeursAttendues valeurs = avant;
};

std::string parametre (const std::string& balise, const std::string& id, const std::string& valeur)
{
    return "<" + balise + " id=\"" + id + "\" value=\"" + valeur + "\"/>";
}

// A state with only a print of `valeurs` values (all 1e-6), or of as many as fit the size
// limit when `valeurs` is 0.
Octets etatAvecProfil (std::size_t valeurs)
{
    const std::string avant = declaration + "<MIRELUNE><PROFIL pasHz=\"23.4375\" secondes=\"2.5\" dsp=\"";
    const std::string apres = "\"/></MIRELUNE>";
    // The base64 of b bytes takes at most 7 digits, a dot and (8 b + 5) / 6 characters.
    if (valeurs == 0)
        valeurs = ((tailleMaximumTexteEtat - avant.size() - apres.size() - 8) * 6 - 5) / 32;
    const std::vector<float> dsp (valeurs, 1.0e-6f);
    return envelopperTexte (avant + juce::MemoryBlock (dsp.data(), dsp.size() * sizeof (float)).toBase64Encoding().toStdString() + apres);
}

std::vector<CasHostile> casHostiles()
{
    const auto racine = [] (const std::string& interieur) { return envelopperTexte (declaration + "<MIRELUNE>" + interieur + "</MIRELUNE>"); };
    const auto ecritAvant = envelopperTexte (etatEcritAvant);

    std::vector<CasHostile> t = {
        // The hostile cases.
        { "entity that expands itself", envelopperTexte ("<!DOCTYPE M [<!ENTITY a \"&xa;\">]><MIRELUNE v=\"&a;\"/>"), false, Empreinte::gardee },
        { "DOCTYPE before a state that would load",
          envelopperTexte ("<!DOCTYPE MIRELUNE>" + etatEcritAvant.substr (etatEcritAvant.find ("<MIRELUNE>"))), false, Empreinte::gardee },
        { "entity declared in a DTD", envelopperTexte ("<!DOCTYPE M [<!ENTITY r \"33\">]><MIRELUNE>" + parametre ("PARAM", "reduction", "&r;") + "</MIRELUNE>"),
          false, Empreinte::gardee },
        { "35 000 nested elements left open", envelopperTexte ("<MIRELUNE>" + repeter ("<a>", 35000)), false, Empreinte::gardee },
        { "35 000 nested elements closed", racine (repeter ("<a>", 35000) + repeter ("</a>", 35000)), false, Empreinte::gardee },
        { "nine levels", racine (repeter ("<a>", 8) + repeter ("</a>", 8)), false, Empreinte::gardee },
        { "an entity name the parser would read as markup", racine ("&<a><a>;"), false, Empreinte::gardee },
        { "a processing instruction followed by text", racine ("<?pi ?>texte" + parametre ("PARAM", "mix", "50")), false, Empreinte::gardee },
        { "a text above a megabyte", envelopperTexte (declaration + "<MIRELUNE>" + parametre ("PARAM", "reduction", "33")
                                                 + "<!--" + std::string (tailleMaximumTexteEtat, 'x') + "--></MIRELUNE>"),
          false, Empreinte::gardee },
        // A megabyte that costs the framework seconds: each new name moves all that sort after
        // it in its pool, each reference copies the value read so far.
        { "a megabyte of distinct attribute names in decreasing order", envelopperTexte (attributsDistincts ((int) autantQueTient (7, 11))),
          false, Empreinte::gardee },
        { "a megabyte of distinct element names in decreasing order", envelopperTexte (elementsDistincts ((int) autantQueTient (7, 21))),
          false, Empreinte::gardee },
        { "a megabyte of references in one value", envelopperTexte (referencesDansUneValeur (0, (int) autantQueTient (4, 16))),
          false, Empreinte::gardee },
        { "a megabyte of text blocks between elements", envelopperTexte (repetition ("x<a/>", autantQueTient (5, 21))), false, Empreinte::gardee },
        // A print the plug-in cannot have made: installed, it would save a state above the size
        // limit, which the next load would refuse whole.
        { "a print that fills the megabyte", etatAvecProfil (0), true, Empreinte::oubliee, defauts },
        { "a print one value longer than the engine's longest", etatAvecProfil ((std::size_t) raiesMaximumProfil() + 1),
          true, Empreinte::oubliee, defauts },
        { "length field cutting the text", [&] { auto o = ecritAvant; ecrireLe32 (o.data() + 4, 100); return o; }(), false, Empreinte::gardee },
        { "length field of 2^31 - 1 over a short state", [&] { auto o = ecritAvant; ecrireLe32 (o.data() + 4, 0x7fffffff); return o; }(),
          true, Empreinte::installee, ecritesAvant },
        { "length field of 2^31", [&] { auto o = ecritAvant; ecrireLe32 (o.data() + 4, 0x80000000u); return o; }(), false, Empreinte::gardee },

        // NaN, infinities and other children: ignored, never applied.
        { "NaN through another child", racine (parametre ("X", "reduction", "nan")), true, Empreinte::oubliee, defauts },
        { "a finite value through another child", racine (parametre ("X", "mix", "10") + parametre ("param", "mix", "10")),
          true, Empreinte::oubliee, defauts },
        { "values that are no finite number",
          racine (parametre ("PARAM", "reduction", "inf") + parametre ("PARAM", "sensibilite", "-inf")
                  + parametre ("PARAM", "mix", "1e400")),
          true, Empreinte::oubliee, defauts },
        { "values that are no number", racine (parametre ("PARAM", "reduction", "") + parametre ("PARAM", "sensibilite", "12abc")
                                               + parametre ("PARAM", "mix", "-") + "<PARAM id=\"mix\"/>"),
          true, Empreinte::oubliee, defauts },
        { "an exponent beyond an int", racine (parametre ("PARAM", "reduction", "5e20000000000000000000")), true, Empreinte::oubliee, defauts },
        { "a number beyond a float is clamped", racine (parametre ("PARAM", "reduction", "1e39") + parametre ("PARAM", "mix", "-1e39")),
          true, Empreinte::oubliee, { 40.0f, defauts.sensibilite, 0.0f } },
        { "values outside the range are clamped", racine (parametre ("PARAM", "reduction", "-3") + parametre ("PARAM", "sensibilite", "11")),
          true, Empreinte::oubliee, { 0.0f, 10.0f, defauts.mix } },
        { "a number below a double's least reads as 0",
          racine (parametre ("PARAM", "reduction", "1e-400") + parametre ("PARAM", "sensibilite", "-2.5e-99999999999999999999")),
          true, Empreinte::oubliee, { 0.0f, 0.0f, defauts.mix } },
        { "two signs are no number", racine (parametre ("PARAM", "sensibilite", "+-5") + parametre ("PARAM", "mix", "+40")),
          true, Empreinte::oubliee, { defauts.reduction, defauts.sensibilite, 40.0f } },
        { "character references with leading zeros",
          racine (parametre ("PARAM", "mix", "&#00000049;5") + parametre ("PARAM", "reduction", "&#x00000032;&#000000000051;")),
          true, Empreinte::oubliee, { 23.0f, defauts.sensibilite, 15.0f } },
        // The framework snaps each to the value the parameter already holds, and so leaves the
        // tree with the text's value unless the load puts the snapped one there.
        { "values between the parameters' steps", racine (parametre ("PARAM", "mix", "69.56") + parametre ("PARAM", "reduction", "19.96")
                                                         + parametre ("PARAM", "sensibilite", "3.04")),
          true, Empreinte::oubliee, avant },
        { "the last usable entry of an id wins",
          racine (parametre ("PARAM", "mix", "10") + parametre ("PARAM", "mix", "20") + parametre ("PARAM", "mix", "nan")),
          true, Empreinte::oubliee, { defauts.reduction, defauts.sensibilite, 20.0f } },

        // Near-misses that load.
        { "the plug-in's own earlier state", ecritAvant, true, Empreinte::installee, ecritesAvant },
        { "root in lower case, single quotes", envelopperTexte ("<mirelune>" + parametre ("PARAM", "mix", "30") + "<PARAM id='reduction' value='5'/></mirelune>"),
          true, Empreinte::oubliee, { 5.0f, defauts.sensibilite, 30.0f } },
        { "'<' and '>' inside quoted values",
          racine ("<PARAM note=\"<a><a><a><a><a><a><a><a><a>\" id=\"mix\" value=\"40\"/><NOTE t='>>'/>"),
          true, Empreinte::oubliee, { defauts.reduction, defauts.sensibilite, 40.0f } },
        { "comments and CDATA",
          racine ("<!-- <!DOCTYPE x> <?pi?> <a><a><a><a><a><a><a><a><a> -->" + parametre ("PARAM", "mix", "50")
                  + "<N><![CDATA[<!ENTITY x \"y\"> <?pi?> <a><a><a><a><a><a><a><a><a>]]>texte</N>"),
          true, Empreinte::oubliee, { defauts.reduction, defauts.sensibilite, 50.0f } },
        { "predefined entities and character references",
          racine ("<PARAM id=\"mix\" value=\"&#x33;&#48;\" note=\"&amp;&lt;&gt;&quot;&apos;\"/>"),
          true, Empreinte::oubliee, { defauts.reduction, defauts.sensibilite, 30.0f } },
        { "eight levels", racine (repeter ("<a>", 7) + repeter ("</a>", 7) + parametre ("PARAM", "mix", "60")),
          true, Empreinte::oubliee, { defauts.reduction, defauts.sensibilite, 60.0f } },
        { "35 000 empty siblings", racine (repeter ("<a/>", 35000) + parametre ("PARAM", "mix", "80")),
          true, Empreinte::oubliee, { defauts.reduction, defauts.sensibilite, 80.0f } },
        { "as many distinct names and references as allowed",
          racine ([] {
              std::string noms;
              for (int i = 0; i < nomsDistinctsMaximumEtat - 5; ++i) // beside MIRELUNE, PARAM, id, value and note
                  noms += " " + nomDecroissant (i, nomsDistinctsMaximumEtat) + "='&lt;'";
              return "<PARAM" + noms + " id='mix' value='&#x37;0' note='" + repeter ("&amp;", referencesMaximumParValeur) + "'/>";
          }()),
          true, Empreinte::oubliee, { defauts.reduction, defauts.sensibilite, 70.0f } },
        { "bytes after the text's zero", [&] { auto o = ecritAvant; o.insert (o.end(), 20000, '<'); ecrireLe32 (o.data() + 4, (uint32_t) o.size() - 8); return o; }(),
          true, Empreinte::installee, ecritesAvant },
    };

    // Every parameter, one at a time, given NaN as a PARAM and as another child.
    for (auto* id : identifiantsParametres)
        for (const std::string balise : { "PARAM", "X" })
            t.push_back ({ std::string ("NaN for ") + id + " in " + balise, racine (parametre (balise, id, "nan")), true, Empreinte::oubliee, defauts });
    return t;
}

// Every parameter finite, inside its range, and the tree holding exactly the ten entries, each
// with the value its parameter holds, which the next save writes.
void verifierParametres (DebruiteurProcessor& p)
{
    const auto sauve = p.arbreParametres.copyState();
    for (int i = 0; i < nombreParametres; ++i)
    {
        auto* parametre = p.arbreParametres.getParameter (identifiantsParametres[i]);
        const float v = p.valeursBrutes[(size_t) i]->load();
        const auto& plage = parametre->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (v) && v >= plage.start && v <= plage.end) << identifiantsParametres[i] << " = " << v;
        EXPECT_TRUE (std::isfinite (parametre->getValue())) << identifiantsParametres[i];
        const auto entree = sauve.getChildWithProperty ("id", identifiantsParametres[i]);
        EXPECT_EQ ((float) entree.getProperty ("value"), v) << identifiantsParametres[i];
    }
    EXPECT_EQ (p.arbreParametres.state.getNumChildren(), nombreParametres);
    for (const auto& enfant : p.arbreParametres.state)
        EXPECT_TRUE (enfant.hasType ("PARAM") && enfant.hasProperty ("value")) << enfant.getType().toString();
}
} // namespace

// The text's own checks, without a processor: the reason given is the fault put in.
TEST (EtatHostile, TheTextCheckNamesWhatItRefuses)
{
    const std::pair<std::string, RefusEtat> cas[] = {
        { "<!DOCTYPE M [<!ENTITY a \"&xa;\">]><MIRELUNE v=\"&a;\"/>", RefusEtat::declaration },
        { "<MIRELUNE><!ENTITY a \"b\"></MIRELUNE>", RefusEtat::declaration },
        { "<MIRELUNE><!doctype></MIRELUNE>", RefusEtat::declaration },
        { "<MIRELUNE><?pi ?>x</MIRELUNE>", RefusEtat::declaration },
        { "<?xml version=\"1.0\"?><?autre?><MIRELUNE/>", RefusEtat::declaration },
        { "<MIRELUNE><?xml version=\"1.0\"?></MIRELUNE>", RefusEtat::declaration },
        { " \n<?xml version=\"1.0\"?>\n<MIRELUNE/>", RefusEtat::aucun },
        { "<MIRELUNE v=\"&a;\"/>", RefusEtat::entite },
        { "<MIRELUNE>&a;</MIRELUNE>", RefusEtat::entite },
        { "<MIRELUNE v=\"&amp\"/>", RefusEtat::entite },
        { "<MIRELUNE v=\"&#0;\"/>", RefusEtat::entite },
        { "<MIRELUNE v=\"&#xd800;\"/>", RefusEtat::entite },
        { "<MIRELUNE v=\"&#x110000;\"/>", RefusEtat::entite },
        { "<MIRELUNE v=\"&#12345678;\"/>", RefusEtat::entite },
        { "<MIRELUNE v=\"&#1a;\"/>", RefusEtat::entite },
        { "<MIRELUNE v=\"&#000000000049;&#x0010FFFF;\"/>", RefusEtat::aucun }, // the framework's limits: 12 characters, 8 digits
        { "<MIRELUNE v=\"&#0000000000049;\"/>", RefusEtat::entite },
        { "<MIRELUNE v=\"&#x000000041;\"/>", RefusEtat::entite },
        { "<MIRELUNE>" + repeter ("<a>", 8), RefusEtat::tropProfond },
        { "<MIRELUNE>" + repeter ("<a>", 7), RefusEtat::aucun }, // unclosed, but no deeper than allowed: the parser refuses it
        { "<MIRELUNE>" + std::string (tailleMaximumTexteEtat, ' '), RefusEtat::tropLong },
        { "<MIRELUNE>" + std::string (tailleMaximumTexteEtat - 22, ' ') + "</MIRELUNE>", RefusEtat::aucun },
        { attributsDistincts (nomsDistinctsMaximumEtat - 1), RefusEtat::aucun }, // and the root's name
        { attributsDistincts (nomsDistinctsMaximumEtat), RefusEtat::tropDeNoms },
        { elementsDistincts (nomsDistinctsMaximumEtat - 1), RefusEtat::aucun },
        { elementsDistincts (nomsDistinctsMaximumEtat), RefusEtat::tropDeNoms },
        { referencesDansUneValeur (100, referencesMaximumParValeur), RefusEtat::aucun },
        { referencesDansUneValeur (100, referencesMaximumParValeur + 1), RefusEtat::tropDeReferences },
        { repetition ("&lt;", 20 * referencesMaximumParValeur), RefusEtat::aucun }, // one text block
        { repetition ("<a/>", noeudsMaximumEtat - 1), RefusEtat::aucun }, // and the root
        { repetition ("<a/>", noeudsMaximumEtat), RefusEtat::tropDeNoeuds },
        { repetition (" <a/> <!-- -->", noeudsMaximumEtat - 1), RefusEtat::aucun }, // blanks make no text
        { repetition ("x<a/>", noeudsMaximumEtat / 2), RefusEtat::tropDeNoeuds },
        { repetition ("x<!-- -->x<a/>", noeudsMaximumEtat / 2 - 1), RefusEtat::aucun }, // a comment does not end text
        { repetition ("<a>x</a>", noeudsMaximumEtat / 2), RefusEtat::tropDeNoeuds },
        { repetition ("<![CDATA[]]>", noeudsMaximumEtat), RefusEtat::tropDeNoeuds },
        { "<MIRELUNE>\xc3</MIRELUNE>", RefusEtat::pasUtf8 },
        { "<MIRELUNE>\xf0\x9f", RefusEtat::pasUtf8 },
        { "< MIRELUNE/>", RefusEtat::malFormee },
        { "<MIRELUNE v=1/>", RefusEtat::malFormee },
        { "<MIRELUNE v=\"1/>", RefusEtat::malFormee },
        { "<MIRELUNE v/>", RefusEtat::malFormee },
        { "<MIRELUNE / >", RefusEtat::malFormee },
        { "<MIRELUNE <!-- x --> v=\"1\"/>", RefusEtat::malFormee },
        { "<MIRELUNE>\xc3\xa9<a\xc3\xa9/></MIRELUNE>", RefusEtat::malFormee },
        { "<MIRELUNE><!-- open", RefusEtat::malFormee },
        { "<MIRELUNE><![CDATA[ open", RefusEtat::malFormee },
        { "<?xml version=\"1.0\"", RefusEtat::malFormee },
        { "<MIRELUNE></a></b>", RefusEtat::malFormee },
        { "<MIRELUNE></", RefusEtat::malFormee },
        { "", RefusEtat::aucun },
        { etatEcritAvant, RefusEtat::aucun },
        { "<MIRELUNE a='\"<>' b=\"'<>\">\xc3\xa9 > ]]> \"</MIRELUNE>", RefusEtat::aucun },
    };
    for (const auto& [texte, attendu] : cas)
        EXPECT_EQ (verifierTexteEtat (texte), attendu) << texte.substr (0, 120);
}

// The one reader of numbers from outside text: a size beyond a double is none when it is too
// large and 0 when it is too small, whatever mix of digits and exponent gives it.
TEST (EtatHostile, ANumberTooSmallForADoubleReadsAsZeroAndOneTooLargeAsNone)
{
    const std::string zeros (400, '0');
    const std::pair<std::string, std::optional<double>> cas[] = {
        { "1e-400", 0.0 },
        { "-1e-400", 0.0 },
        { "0." + zeros + "1", 0.0 },
        { "0." + zeros + "1e500", 1.0e99 },
        { "1" + zeros + "e-500", 1.0e-100 },
        { "1" + zeros + "e-50", std::nullopt },
        { "1e-99999999999999999999999", 0.0 },
        { "1e99999999999999999999999", std::nullopt },
        { "1e400", std::nullopt },
        { "4.9406564584124654e-324", std::numeric_limits<double>::denorm_min() },
        { " +12.5 ", 12.5 },
        { "+-5", std::nullopt },
        { "+", std::nullopt },
        { "12abc", std::nullopt },
        { "nan", std::nullopt },
    };
    for (const auto& [texte, attendu] : cas)
        EXPECT_EQ (lireNombreFini (juce::String (texte)), attendu) << texte.substr (0, 40);
}

// What each state does to an instance with its own print and settings: refused states change
// nothing; accepted ones apply only finite PARAM values, brought into range; the print is
// installed whole or not at all; and whatever the instance holds afterwards saves and loads
// into a fresh instance.
TEST (EtatHostile, HostileStatesNeverLeaveANonFiniteOrHalfAppliedState)
{
    Profil profilPropre;
    profilPropre.pasHz = 48000.0 / 2048.0;
    profilPropre.secondes = 9.0f;
    for (int k = 0; k < 1025; ++k)
        profilPropre.dsp.push_back ((float) (1.0e-6 / (1.0 + k * 0.05)));

    auto p = processeurPrepare (48000.0);
    for (const auto& cas : casHostiles())
    {
        SCOPED_TRACE (cas.nom);
        p->moteur.installerProfil (profilPropre);
        regler (*p, "reduction", avant.reduction);
        regler (*p, "sensibilite", avant.sensibilite);
        regler (*p, "mix", avant.mix);
        regler (*p, "apprendre", 1.0f);
        // In the tree too, as the framework's timer puts them there within half a second.
        p->arbreParametres.copyState();

        charger (*p, cas.octets);

        verifierParametres (*p);
        EXPECT_FLOAT_EQ (brute (*p, "reduction"), cas.valeurs.reduction);
        EXPECT_FLOAT_EQ (brute (*p, "sensibilite"), cas.valeurs.sensibilite);
        EXPECT_FLOAT_EQ (brute (*p, "mix"), cas.valeurs.mix);
        EXPECT_EQ (brute (*p, "apprendre"), cas.accepte ? 0.0f : 1.0f);

        Profil profil;
        const bool publie = p->moteur.lireProfilPublie (profil);
        switch (cas.empreinte)
        {
            case Empreinte::gardee:
                EXPECT_TRUE (publie);
                EXPECT_EQ (profil.secondes, 9.0f);
                EXPECT_FLOAT_EQ (profil.dsp.at (1), profilPropre.dsp[1]);
                break;
            case Empreinte::oubliee:
                EXPECT_FALSE (publie);
                break;
            case Empreinte::installee:
                EXPECT_TRUE (publie);
                EXPECT_EQ (profil.secondes, 2.5f);
                break;
        }

        const auto sauve = etatDe (*p);
        auto copie = processeurPrepare (48000.0);
        charger (*copie, sauve);
        for (int i = 0; i < nombreParametres; ++i)
        {
            if (i != 6) // learning is off after any load
            {
                EXPECT_EQ (copie->valeursBrutes[(size_t) i]->load(), p->valeursBrutes[(size_t) i]->load()) << identifiantsParametres[i];
            }
        }
        if (cas.accepte) // a refused state left learning on, which a load turns off
        {
            EXPECT_EQ (etatDe (*copie), sauve);
        }
    }
}

// The earlier state in full: every parameter as saved (learning off), the print's four values.
TEST (EtatHostile, AStateThePluginWroteBeforeLoadsWhole)
{
    auto p = processeurPrepare (48000.0);
    charger (*p, envelopperTexte (etatEcritAvant));
    const std::pair<const char*, float> attendus[] = {
        { "reduction", 23.7f }, { "sensibilite", 8.2f }, { "lissage", 35.0f }, { "ronflement", 2.0f },
        { "harmoniques", 9.0f }, { "adaptatif", 0.0f }, { "apprendre", 0.0f }, { "ecoute", 1.0f },
        { "mix", 64.0f }, { "sortie", -4.3f },
    };
    for (const auto& [id, v] : attendus)
        EXPECT_FLOAT_EQ (brute (*p, id), v) << id;

    Profil enregistre;
    ASSERT_TRUE (p->moteur.lireProfilPourEtat (enregistre));
    EXPECT_EQ (enregistre.pasHz, 23.4375);
    EXPECT_EQ (enregistre.dsp, (std::vector<float> { 1.0e-6f, 5.0e-7f, 2.5e-7f, 1.25e-7f }));
}

// A parameter the state does not mention, or gives no finite number, takes its default, as
// the framework gives a parameter missing from its tree; the next save carries that default.
TEST (EtatHostile, AParameterWithoutAUsableValueTakesItsDefault)
{
    auto p = processeurPrepare (48000.0);
    regler (*p, "lissage", 20.0f);
    regler (*p, "sortie", 6.0f);
    charger (*p, envelopperTexte (declaration + "<MIRELUNE>" + parametre ("PARAM", "mix", "30") + parametre ("PARAM", "sortie", "nan")
                             + "</MIRELUNE>"));
    EXPECT_EQ (brute (*p, "lissage"), 50.0f);
    EXPECT_EQ (brute (*p, "sortie"), 0.0f);
    EXPECT_EQ (brute (*p, "mix"), 30.0f);

    auto copie = processeurPrepare (48000.0);
    regler (*copie, "lissage", 90.0f);
    charger (*copie, etatDe (*p));
    EXPECT_EQ (brute (*copie, "lissage"), 50.0f);
    EXPECT_EQ (brute (*copie, "mix"), 30.0f);
}

// The largest state the plug-in writes (a print learned at its highest rate, as long as a
// print it loads may be) stays far inside the size limit and loads whole.
TEST (EtatHostile, TheLargestStateThePluginWritesLoads)
{
    auto a = processeurPrepare (Moteur::frequenceMaximum);
    ASSERT_EQ (a->moteur.nombreRaies, 16385); // a transform of 32 768 for frames of 24 576 samples
    ASSERT_EQ (a->moteur.nombreRaies, raiesMaximumProfil());
    Profil grand;
    grand.pasHz = Moteur::frequenceMaximum / a->moteur.tailleFft;
    grand.secondes = 1.0f;
    for (int k = 0; k < a->moteur.nombreRaies; ++k)
        grand.dsp.push_back ((float) (1.0e-9 * (1.0 + (k % 7))));
    a->moteur.installerProfil (grand);
    regler (*a, "mix", 55.0f);

    const auto etat = etatDe (*a);
    EXPECT_GT (etat.size(), 87000u);
    EXPECT_LT (etat.size() * 10, tailleMaximumTexteEtat);

    auto b = processeurPrepare (Moteur::frequenceMaximum);
    charger (*b, etat);
    EXPECT_EQ (brute (*b, "mix"), 55.0f);
    Profil charge;
    ASSERT_TRUE (b->moteur.lireProfilPourEtat (charge));
    EXPECT_EQ (charge.dsp, grand.dsp);
}

