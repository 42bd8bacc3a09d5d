/*
 * Tests the plugin's saved state: a binary wrapper (a four-byte magic, a little-endian text
 * length, the XML text and a trailing zero), the parameter and print elements inside it, round
 * trips between instances and sample rates, and how loading handles damaged input. The local
 * helpers build expected bytes independently: base64 and envelopper write the dsp attribute and
 * the wrapper by hand, and xmlEtat and elementProfil write the XML. The processor is prepared,
 * saved, loaded and set through processeurPrepare, etatDe, charger and regler from the shared
 * header. The case table and the fuzz loop push many inputs through one shared checking path each.
 */
#include "OutilsEtat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>

using namespace outils;

namespace
{
// Indexed by a 6-bit value from 0 to 63; the string holds exactly 64 characters, so every index
// lands on one.
const char* const alphabetBase64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// The framework's base64 form, written from its description: the byte count, a dot, then one
// character per 6 bits, taken from the lowest bit of the first byte upward.
std::string base64 (const void* donnees, size_t taille)
{
    const auto* o = static_cast<const uint8_t*> (donnees);
    // The prefix is the byte count in decimal: 8 bytes give "8." followed by 11 characters, since
    // 64 bits need ceil(64 / 6) groups.
    std::string s = std::to_string (taille) + ".";
    const size_t bits = taille * 8;
    for (size_t debut = 0; debut < bits; debut += 6)
    {
        int valeur = 0;
        // The last group may be short: for 8 bytes it starts at bit 60 and takes only 4 bits,
        // leaving the upper two at zero.
        for (size_t b = 0; b < 6 && debut + b < bits; ++b)
            if ((o[(debut + b) / 8] >> ((debut + b) % 8)) & 1)
                valeur |= 1 << b;
        s += alphabetBase64[valeur];
    }
    return s;
}

// Encodes the floats' bytes in memory order, four per value, so two floats give "8." plus 11
// characters.
std::string base64 (const std::vector<float>& v) { return base64 (v.data(), v.size() * sizeof (float)); }

// Reads a little-endian 32-bit value; the top byte is widened to uint32_t first so that shifting
// it by 24 cannot land in the sign bit of an int.
uint32_t lireLe32 (const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }

// The binary wrapper around an XML text, built by hand: "VC2!", the length, the text, a zero.
Octets envelopper (const std::string& xml)
{
    // Zero-filled, so the final byte is already the terminator; a 100-character text gives 109
    // bytes with 100 in the length field, which excludes both the 8-byte header and the zero.
    Octets o (8 + xml.size() + 1, 0);
    std::memcpy (o.data(), "VC2!", 4);
    ecrireLe32 (o.data() + 4, (uint32_t) xml.size());
    std::memcpy (o.data() + 8, xml.data(), xml.size());
    return o;
}


// Drops the 8-byte header and the final byte, so the state needs at least 9 bytes.
std::string texteXml (const Octets& etat) { return std::string (etat.begin() + 8, etat.end() - 1); }

Profil profilDe (DebruiteurProcessor& p)
{
    Profil r;
    // When the engine reports no published print, dsp is emptied so callers see no bins.
    if (! p.moteur.lireProfilPublie (r))
        r.dsp.clear();
    return r;
}

// A print shaped like real noise (falling with frequency) on the engine's grid at fs.
Profil profilEssai (double fs, float secondes)
{
    Profil r;
    // 48000 / 2048 = 23.4375 Hz per bin, the width that the expected XML and the hand-written
    // cases spell out.
    r.pasHz = fs / 2048.0;
    r.secondes = secondes;
    // 1025 bins, 2048 / 2 + 1, with power 1e-6 at bin 0 falling to 5e-7 at bin 20.
    for (int k = 0; k < 1025; ++k)
        r.dsp.push_back ((float) (1.0e-6 / (1.0 + k * 0.05)));
    return r;
}

bool profilAbsentDeLArbre (DebruiteurProcessor& p)
{
    // Only the direct children of the tree's root are checked, and the match on the type name
    // ignores case.
    for (const auto& enfant : p.arbreParametres.state)
        if (enfant.getType().toString().equalsIgnoreCase ("PROFIL"))
            return false;
    return true;
}

// Reads a parameter's current raw value by id; the id must exist, since the returned pointer is
// dereferenced.
float brute (DebruiteurProcessor& p, const char* id) { return p.arbreParametres.getRawParameterValue (id)->load(); }

// A saved state written by hand: the ten parameters and an optional print element.
std::string xmlEtat (const std::string& racine, float reduction, const std::string& profil)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + racine + ">";
    // Nine fixed values, which make ten parameters with reduction. Learning is written as on,
    // while the accepted-state test expects it off after a load.
    const std::pair<const char*, const char*> valeurs[] = {
        { "sensibilite", "5.0" }, { "lissage", "50.0" }, { "ronflement", "0.0" }, { "harmoniques", "6.0" },
        { "adaptatif", "1.0" },   { "apprendre", "1.0" }, { "ecoute", "0.0" },     { "mix", "100.0" },
        { "sortie", "0.0" },
    };
    // std::to_string prints six decimals, so 30.0f becomes "30.000000", the exact text that the
    // non-number case searches for and replaces.
    s += "<PARAM id=\"reduction\" value=\"" + std::to_string (reduction) + "\"/>";
    for (const auto& [id, v] : valeurs)
        s += std::string ("<PARAM id=\"") + id + "\" value=\"" + v + "\"/>";
    // The print, if any, follows every PARAM element; an empty string leaves the root holding only
    // parameters.
    return s + profil + "</" + racine + ">";
}

std::string elementProfil (const std::string& pasHz, const std::string& secondes, const std::string& dsp)
{
    // An empty argument leaves its attribute out, which is how the cases for a missing bin width,
    // seconds or dsp are built.
    std::string s = "<PROFIL";
    if (! pasHz.empty()) s += " pasHz=\"" + pasHz + "\"";
    if (! secondes.empty()) s += " secondes=\"" + secondes + "\"";
    if (! dsp.empty()) s += " dsp=\"" + dsp + "\"";
    return s + "/>";
}
} // namespace

//==============================================================================
TEST (EtatSauve, ByteLayoutOfASavedState)
{
    // Runs the layout checks once without a print and once with a print installed on the engine.
    for (bool avecProfil : { false, true })
    {
        SCOPED_TRACE (avecProfil);
        auto p = processeurPrepare (48000.0);
        const auto profil = profilEssai (48000.0, 2.5f);
        if (avecProfil)
            p->moteur.installerProfil (profil);

        const auto etat = etatDe (*p);
        // More than 9 bytes means the 8-byte header, the zero and at least one character of text.
        ASSERT_GT (etat.size(), 9u);
        EXPECT_EQ (std::string (etat.begin(), etat.begin() + 4), "VC2!");
        // The length field counts only the text: the total less 4 magic bytes, 4 length bytes and
        // 1 terminator.
        EXPECT_EQ (lireLe32 (etat.data() + 4), etat.size() - 9);
        EXPECT_EQ (etat.back(), 0);

        const auto xml = texteXml (etat);
        // The text may hold no zero and no newline, so the saved XML is a single line.
        EXPECT_EQ (xml.find ('\0'), std::string::npos);
        EXPECT_EQ (xml.find ('\n'), std::string::npos);
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        EXPECT_EQ (xml.rfind (declaration, 0), 0u) << xml;
        // The root tag must be the first thing after the declaration, with only spaces allowed
        // between them.
        EXPECT_EQ (xml.find ("<MIRELUNE>"), xml.find_first_not_of (' ', declaration.size())) << xml;
        for (auto* id : identifiantsParametres)
        {
            const auto cle = std::string ("<PARAM id=\"") + id + "\" value=\"";
            EXPECT_NE (xml.find (cle), std::string::npos) << id;
            // A first match and a last match at the same place mean each parameter is written
            // exactly once.
            EXPECT_EQ (xml.find (cle), xml.rfind (cle)) << id;
        }

        const auto debutProfil = xml.find ("<PROFIL ");
        if (! avecProfil)
        {
            EXPECT_EQ (debutProfil, std::string::npos);
            // 11 is the length of "</MIRELUNE>", so the text must end with the root's closing tag.
            EXPECT_EQ (xml.substr (xml.size() - 11), "</MIRELUNE>");
            continue;
        }
        // The print comes last, with its three attributes in order; "dsp" is the print's float
        // bytes in the framework's base64 form.
        ASSERT_NE (debutProfil, std::string::npos);
        const auto element = xml.substr (debutProfil);
        // 23.4375 is 48000 / 2048; the literal text pins the attribute order and the number
        // formatting.
        const auto attendu = "<PROFIL pasHz=\"23.4375\" secondes=\"2.5\" dsp=\"" + base64 (profil.dsp) + "\"/></MIRELUNE>";
        EXPECT_EQ (element, attendu);
    }
}

TEST (EtatSauve, RoundTripIntoAFreshInstanceRestoresParametersAndPrintWithLearningOff)
{
    auto a = processeurPrepare (48000.0);
    // Values set on every parameter, learning included, before the state is saved.
    const std::pair<const char*, float> reglages[] = {
        { "reduction", 23.7f }, { "sensibilite", 8.2f }, { "lissage", 35.0f }, { "ronflement", 2.0f },
        { "harmoniques", 9.0f }, { "adaptatif", 0.0f }, { "apprendre", 1.0f }, { "ecoute", 1.0f },
        { "mix", 64.0f }, { "sortie", -4.3f },
    };
    for (const auto& [id, v] : reglages)
        regler (*a, id, v);
    a->moteur.installerProfil (profilEssai (48000.0, 3.25f));
    const auto profilA = profilDe (*a);
    ASSERT_TRUE (profilA.estValide());

    auto b = processeurPrepare (48000.0);
    charger (*b, etatDe (*a));

    for (const auto& [id, v] : reglages)
    {
        // Learning comes back off whatever was saved; every other value must match the source
        // within a relative 1e-6, and never tighter than 1e-6 absolute.
        const float attendu = std::string (id) == "apprendre" ? 0.0f : brute (*a, id);
        EXPECT_NEAR (brute (*b, id), attendu, 1e-6f * std::max (1.0f, std::abs (attendu))) << id;
    }
    EXPECT_FALSE (b->lireReglages().apprendre);

    const auto profilB = profilDe (*b);
    ASSERT_EQ (profilB.dsp.size(), profilA.dsp.size());
    EXPECT_EQ (profilB.pasHz, profilA.pasHz);
    EXPECT_EQ (profilB.secondes, 3.25f);
    for (size_t k = 0; k < profilA.dsp.size(); ++k)
        ASSERT_NEAR (profilB.dsp[k], profilA.dsp[k], 1e-6 * profilA.dsp[k]) << k;
    EXPECT_TRUE (b->moteur.aUnProfil.load());
    // The loaded print ends up in the engine, not among the tree's children.
    EXPECT_TRUE (profilAbsentDeLArbre (*b));
}

TEST (EtatSauve, AStateSavedAt44kLoadsAt48k)
{
    auto a = processeurPrepare (44100.0);
    a->moteur.installerProfil (profilEssai (44100.0, 1.5f));
    const auto source = profilDe (*a);

    auto b = processeurPrepare (48000.0);
    charger (*b, etatDe (*a));
    const auto charge = profilDe (*b);

    ASSERT_EQ (charge.dsp.size(), 1025u);
    // The loaded print sits on the 48 kHz grid, 23.4375 Hz per bin, not on the source's 44100 /
    // 2048, about 21.53.
    EXPECT_DOUBLE_EQ (charge.pasHz, 48000.0 / 2048.0);
    EXPECT_EQ (charge.secondes, 1.5f);
    // Linear interpolation in dB between the two neighbouring source bins, the last one
    // repeating beyond the source's top.
    for (size_t k = 0; k < charge.dsp.size(); ++k)
    {
        // Source position of bin k is k × 48000 / 44100, about 1.0884 k; k = 1 maps to 1.0884, so
        // i = 1 and t ≈ 0.088.
        const double position = k * charge.pasHz / source.pasHz;
        const auto i = (size_t) position;
        double attenduDb;
        // From k = 941 on, the position passes 1024 and i + 1 reaches the end of the 1025 bins, so
        // the top source bin is repeated.
        if (i + 1 >= source.dsp.size())
            attenduDb = 10.0 * std::log10 (source.dsp.back());
        else
        {
            const double t = position - (double) i;
            attenduDb = (1.0 - t) * 10.0 * std::log10 (source.dsp[i]) + t * 10.0 * std::log10 (source.dsp[i + 1]);
        }
        // Compared in dB within 0.001, so the interpolation is checked on the log scale rather
        // than on raw power.
        ASSERT_NEAR (10.0 * std::log10 (charge.dsp[k]), attenduDb, 0.001) << k;
    }
}

// Hosts restore a project's state before they prepare at the project's rate. A print saved at
// 44.1 or 96 kHz (narrow lines 20 dB above its floor, up to the top of the band) comes back
// from three reopenings bit for bit, whether the host prepares before saving again or not, and
// once prepared the engine works with exactly that print.
TEST (EtatSauve, APrintSurvivesReopeningsAtItsOwnRate)
{
    for (const double fs : { 44100.0, 96000.0 })
        for (const bool prepareAvant : { true, false })
        {
            SCOPED_TRACE (std::to_string (fs) + (prepareAvant ? " prepared" : " not prepared"));
            // 96 kHz uses a 4096-point grid, giving 96000 / 4096 = 23.4375 Hz per bin; 44.1 kHz
            // keeps 2048 points and about 21.53 Hz.
            const int N = fs > 48000.0 ? 4096 : 2048;
            Profil source;
            source.pasHz = fs / N;
            source.secondes = 2.0f;
            for (int k = 0; k <= N / 2; ++k)
                source.dsp.push_back ((float) (1.0e-9 / (1.0 + k * 0.01) * (k % 41 == 7 ? 100.0 : 1.0)));

            auto a = processeurPrepare (fs);
            a->moteur.installerProfil (source);
            auto etat = etatDe (*a);
            // The first save must carry the source floats byte for byte.
            ASSERT_NE (texteXml (etat).find ("dsp=\"" + base64 (source.dsp) + "\""), std::string::npos);

            for (int fois = 1; fois <= 3; ++fois)
            {
                // A new, unprepared instance loads before any prepare, as a host does when it
                // reopens a project.
                auto b = std::make_unique<DebruiteurProcessor>();
                charger (*b, etat);
                if (prepareAvant)
                {
                    b->prepareToPlay (fs, 512);
                    const auto enUsage = profilDe (*b);
                    EXPECT_EQ (enUsage.pasHz, source.pasHz);
                    // Once it is prepared at the saving rate, the engine must hold exactly the
                    // saved print, with no resampling.
                    EXPECT_EQ (enUsage.dsp, source.dsp);
                }
                const auto suivant = etatDe (*b);
                EXPECT_EQ (suivant, etat) << "reopening " << fois;
                // Each reopening loads the previous reopening's save, so any drift would build up
                // and show in a later round.
                etat = suivant;
            }
        }
}

//==============================================================================
namespace
{
// What the print should be after a load: the instance's own print kept, the state's print
// installed, or no print at all.
enum class Empreinte { gardee, installee, oubliee };

// One table row: the bytes to load, whether the instance should accept them, and the print and
// values it should show afterwards.
struct CasEtat
{
    std::string nom;
    Octets octets;
    bool accepte;
    Empreinte empreinte;
    // These defaults match the 30 written by xmlEtat and the "2" in the cases' print; a row
    // overrides them when a load should leave something else.
    float reductionAttendue = 30.0f;
    float secondesAttendues = 2.0f;
};

std::vector<CasEtat> casDEtat()
{
    // Two floats make 8 bytes; the 7-byte case below cuts one byte off the same data.
    const std::vector<float> deux { 3.0e-7f, 3.0e-7f };
    const auto profilValide = elementProfil ("23.4375", "2", base64 (deux));
    const auto etatValide = envelopper (xmlEtat ("MIRELUNE", 30.0f, profilValide));
    const auto avecProfil = [] (const std::string& element) { return envelopper (xmlEtat ("MIRELUNE", 30.0f, element)); };
    // Each use copies the valid state before changing it, so the rows stay independent of one
    // another.
    const auto modifie = [&] (auto f) { auto o = etatValide; f (o); return o; };

    // NaN, a negative, an infinity and one valid value; the row expects the print installed with
    // every bin finite, non-negative and at most 3e-7.
    std::vector<float> abimees { std::numeric_limits<float>::quiet_NaN(), -1.0f,
                                 std::numeric_limits<float>::infinity(), 3.0e-7f };
    // 56 bits, so "7." plus 10 characters, one byte short of two floats.
    const auto sept = base64 (deux.data(), 7);

    // Rejected rows keep everything. Among accepted rows, a length field that overshoots the data
    // still loads and a lower-case root is taken. A flaw in the print makes the print forgotten
    // rather than the state refused, except for damaged values, missing or NaN seconds (which load
    // as 0) and a duplicated print.
    std::vector<CasEtat> t = {
        { "valid", etatValide, true, Empreinte::installee },
        { "other magic", modifie ([] (Octets& o) { o[3] = '?'; }), false, Empreinte::gardee },
        { "eight bytes", Octets (etatValide.begin(), etatValide.begin() + 8), false, Empreinte::gardee },
        { "empty", Octets(), false, Empreinte::gardee },
        { "length field 0", modifie ([] (Octets& o) { ecrireLe32 (o.data() + 4, 0); }), false, Empreinte::gardee },
        { "length field with its top bit set", modifie ([] (Octets& o) { o[7] |= 0x80; }), false, Empreinte::gardee },
        { "length field beyond the data", modifie ([] (Octets& o) { ecrireLe32 (o.data() + 4, (uint32_t) o.size() + 1000); }),
          true, Empreinte::installee },
        { "XML cut short", envelopper (xmlEtat ("MIRELUNE", 30.0f, profilValide).substr (0, 200)), false, Empreinte::gardee },
        { "text ending inside a UTF-8 sequence", envelopper (xmlEtat ("MIRELUNE", 30.0f, profilValide).substr (0, 150) + "\xf0\x9f"),
          false, Empreinte::gardee },
        { "text that is not UTF-8", [&] { auto x = xmlEtat ("MIRELUNE", 30.0f, profilValide); x[x.find ("5.0")] = '\xc3'; return envelopper (x); }(),
          false, Empreinte::gardee },
        { "another root", envelopper (xmlEtat ("AUTRE", 30.0f, profilValide)), false, Empreinte::gardee },
        { "root in lower case", envelopper (xmlEtat ("mirelune", 30.0f, profilValide)), true, Empreinte::installee },
        { "no print", envelopper (xmlEtat ("MIRELUNE", 30.0f, "")), true, Empreinte::oubliee },
        { "print of 7 bytes", avecProfil (elementProfil ("23.4375", "2", sept)), true, Empreinte::oubliee },
        { "print of 8 bytes", avecProfil (profilValide), true, Empreinte::installee },
        { "print without dsp", avecProfil (elementProfil ("23.4375", "2", "")), true, Empreinte::oubliee },
        { "print with bad base64", avecProfil (elementProfil ("23.4375", "2", "abc")), true, Empreinte::oubliee },
        { "print with a negative byte count", avecProfil (elementProfil ("23.4375", "2", "-8.AAAAAAAAAAAA")), true, Empreinte::oubliee },
        { "print with a byte count its text cannot carry", avecProfil (elementProfil ("23.4375", "2", "4000000000.AAAAAAAAAAAA")),
          true, Empreinte::oubliee },
        { "print with bin width 0", avecProfil (elementProfil ("0", "2", base64 (deux))), true, Empreinte::oubliee },
        { "print with a negative bin width", avecProfil (elementProfil ("-5", "2", base64 (deux))), true, Empreinte::oubliee },
        { "print without bin width", avecProfil (elementProfil ("", "2", base64 (deux))), true, Empreinte::oubliee },
        { "print with a NaN bin width", avecProfil (elementProfil ("nan", "2", base64 (deux))), true, Empreinte::oubliee },
        { "print with an infinite bin width", avecProfil (elementProfil ("inf", "2", base64 (deux))), true, Empreinte::oubliee },
        { "print with damaged values", avecProfil (elementProfil ("23.4375", "2", base64 (abimees))), true, Empreinte::installee },
        { "print without seconds", avecProfil (elementProfil ("23.4375", "", base64 (deux))), true, Empreinte::installee, 30.0f, 0.0f },
        { "print with NaN seconds", avecProfil (elementProfil ("23.4375", "nan", base64 (deux))), true, Empreinte::installee, 30.0f, 0.0f },
        { "two prints", avecProfil (profilValide + profilValide), true, Empreinte::installee },
        { "a parameter value that is not a number",
          [&] { auto x = xmlEtat ("MIRELUNE", 30.0f, profilValide); return envelopper (x.replace (x.find ("30.000000"), 9, "nan")); }(),
          true, Empreinte::installee, 12.0f },
    };
    return t;
}
} // namespace

// What a state does to an instance that has its own print, "reduction" at 12 and learning on.
TEST (EtatSauve, StatesThatAreRejectedOrAccepted)
{
    // The nine seconds mark the instance's own print, so a kept print can be told apart from a
    // loaded one with 2 seconds.
    const auto profilPropre = profilEssai (48000.0, 9.0f);
    for (const auto& cas : casDEtat())
    {
        SCOPED_TRACE (cas.nom);
        auto p = processeurPrepare (48000.0);
        p->moteur.installerProfil (profilPropre);
        // With learning on beforehand, an accepted state must turn it off and a rejected one must
        // leave it on.
        regler (*p, "apprendre", 1.0f);
        const auto avant = profilDe (*p);

        charger (*p, cas.octets);

        // A rejected state leaves reduction at 12, the instance's value before the load.
        EXPECT_FLOAT_EQ (brute (*p, "reduction"), cas.accepte ? cas.reductionAttendue : 12.0f);
        EXPECT_EQ (brute (*p, "apprendre"), cas.accepte ? 0.0f : 1.0f);
        EXPECT_TRUE (profilAbsentDeLArbre (*p));
        // The live tree's root stays MIRELUNE even after an "AUTRE" or lower-case root is offered.
        EXPECT_EQ (p->arbreParametres.state.getType().toString(), "MIRELUNE");

        const auto apres = profilDe (*p);
        switch (cas.empreinte)
        {
            case Empreinte::gardee:
                EXPECT_EQ (apres.dsp, avant.dsp);
                EXPECT_EQ (apres.secondes, 9.0f);
                break;
            case Empreinte::oubliee:
                EXPECT_FALSE (apres.estValide());
                EXPECT_FALSE (p->moteur.aUnProfil.load());
                break;
            case Empreinte::installee:
                ASSERT_TRUE (apres.estValide());
                EXPECT_EQ (apres.secondes, cas.secondesAttendues);
                // Every installed bin must lie between 0 and 3e-7 with 0.01% slack; 3e-7 is the
                // largest value any row stores.
                for (float v : apres.dsp)
                    ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 3.0e-7f * 1.0001f) << v;
                // The top bin must equal the last stored value, 3e-7, within 1e-12.
                EXPECT_NEAR (apres.dsp.back(), 3.0e-7f, 1e-12f);
                break;
        }

        // The engine runs on with whatever it was given.
        juce::AudioBuffer<float> tampon (2, 4096);
        tampon.clear();
        // A single 0.5 impulse on channel 0 in an otherwise silent block.
        tampon.setSample (0, 10, 0.5f);
        juce::MidiBuffer midi;
        p->processBlock (tampon, midi);
        // Only channel 0 is checked.
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE (std::isfinite (tampon.getSample (0, i)));
    }
}

// Thousands of damaged states, from flipped bytes to nonsense attribute values: the instance
// never crashes, never holds a parameter that is not a number or out of its range, never lets
// a print into its live tree, and keeps producing finite audio.
TEST (EtatSauve, FuzzedStatesNeverBreakTheInstance)
{
    // A fixed seed, so every run sees the same 6000 states and a failing round can be replayed.
    std::mt19937 alea (20261217);
    // Returns 0 to n - 1; an n of 0 or less is treated as 1, which returns 0.
    const auto entier = [&] (int n) { return (int) (alea() % (uint32_t) std::max (1, n)); };

    auto source = processeurPrepare (48000.0);
    source->moteur.installerProfil (profilEssai (48000.0, 4.0f));
    regler (*source, "reduction", 33.3f);
    const auto baseBinaire = etatDe (*source);
    const auto baseXml = texteXml (baseBinaire);

    // Non-numbers, values past the float range, a denormal, and hexadecimal, comma-decimal and
    // non-ASCII text for ordinary attributes.
    const char* valeursEtranges[] = { "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "", "abc", "1e-45",
                                      "0x10", "99999999999999999999999", "-0", " 7", "1,5", "\xc3\xa9" };
    // Odd dsp values: empty, counts with no data, negative or huge counts, too few or too many
    // characters, and bytes outside the alphabet.
    const char* dspEtranges[] = { "", ".", "0.", "8.", "-1.AAAA", "2147483647.AA", "99999999999.A",
                                  "8.AAAAAAAAAAA", "8.zzzzzzzzzzz", "12.++++++++++++++++", "3.\xff\xfe", "1e3.AAAA" };

    auto p = processeurPrepare (48000.0);
    // Runs after every load; valeursBrutes is read by the same index as identifiantsParametres.
    const auto verifier = [&] (int tour)
    {
        for (int i = 0; i < nombreParametres; ++i)
        {
            auto* parametre = p->arbreParametres.getParameter (identifiantsParametres[i]);
            const float v = p->valeursBrutes[(size_t) i]->load();
            const auto& plage = parametre->getNormalisableRange();
            // Each raw value must be finite and within its parameter's range.
            ASSERT_TRUE (std::isfinite (v) && v >= plage.start && v <= plage.end)
                << identifiantsParametres[i] << " = " << v << " after state " << tour;
            ASSERT_TRUE (std::isfinite (parametre->getValue()));
        }
        ASSERT_TRUE (profilAbsentDeLArbre (*p)) << tour;
    };

    const int tours = 6000;
    for (int tour = 0; tour < tours; ++tour)
    {
        Octets o;
        // The four families take turns, 1500 rounds each.
        switch (tour % 4)
        {
            case 0: // bytes of a real state, damaged
            {
                o = baseBinaire;
                // One to eight mutations, applied one after another to the same copy.
                for (int m = 1 + entier (8); --m >= 0;)
                {
                    switch (entier (5))
                    {
                        case 0: o[(size_t) entier ((int) o.size())] ^= (uint8_t) (1 << entier (8)); break;
                        case 1: o[(size_t) entier ((int) o.size())] = (uint8_t) alea(); break;
                        // Truncates to any length from empty to the full size.
                        case 2: o.resize ((size_t) entier ((int) o.size() + 1)); break;
                        // Inserts up to 15 copies of one random byte at any position, the end
                        // included.
                        case 3: o.insert (o.begin() + entier ((int) o.size() + 1), (size_t) entier (16), (uint8_t) alea()); break;
                        // Overwrites the length field with a random value, leaving the magic and
                        // the text as they are.
                        default: if (o.size() >= 8) ecrireLe32 (o.data() + 4, (uint32_t) alea()); break;
                    }
                }
                break;
            }
            case 1: // a well-formed wrapper around a damaged XML text
            {
                auto xml = baseXml;
                for (int m = 1 + entier (6); --m >= 0;)
                {
                    // The quote found may close a value; in that case the next quote opens one,
                    // and the text between two attributes is replaced instead.
                    const auto guillemet = xml.find ('"', (size_t) entier ((int) xml.size()));
                    if (guillemet == std::string::npos)
                        continue;
                    const auto fin = xml.find ('"', guillemet + 1);
                    if (fin == std::string::npos)
                        continue;
                    // A value right after "dsp=" gets one of the odd dsp strings; any other value
                    // gets an odd number.
                    const bool dsp = guillemet >= 4 && xml.compare (guillemet - 4, 4, "dsp=") == 0;
                    std::string nouveau = dsp ? dspEtranges[entier (std::size (dspEtranges))]
                                              : valeursEtranges[entier (std::size (valeursEtranges))];
                    xml.replace (guillemet + 1, fin - guillemet - 1, nouveau);
                }
                o = envelopper (xml);
                break;
            }
            case 2: // a state of the right shape written by hand, with random values
            {
                // 2 to 3001 floats from random bit patterns, so NaNs, infinities, negatives and
                // denormals can all occur.
                std::vector<float> dsp ((size_t) (2 + entier (3000)));
                for (auto& v : dsp)
                {
                    uint32_t bits = alea();
                    std::memcpy (&v, &bits, sizeof v);
                }
                // A fraction in [0, 1) scaled by 2 to a power from -20 to 19, with a random sign:
                // 0.5 with power 3 gives 4.
                const auto pas = std::to_string (std::ldexp ((double) alea() / 4294967296.0, entier (40) - 20) * (entier (2) ? 1 : -1));
                // Half the states use a mixed-case root; reduction ranges from -50 to 149, and
                // seconds is any 32-bit integer.
                o = envelopper (xmlEtat (entier (2) ? "MIRELUNE" : "Mirelune", (float) entier (200) - 50.0f,
                                         elementProfil (pas, std::to_string ((int) alea()), base64 (dsp))));
                break;
            }
            default: // noise behind the right magic
            {
                o.resize ((size_t) entier (300));
                for (auto& b : o)
                    b = entier (4) == 0 ? (uint8_t) alea() : (uint8_t) " <>=\"/?PARAMid.value01"[entier (22)];
                // Rounds with at least 8 bytes get the magic and a length field of the size less
                // 9, the count envelopper would write.
                if (o.size() >= 8)
                {
                    std::memcpy (o.data(), "VC2!", 4);
                    ecrireLe32 (o.data() + 4, (uint32_t) (o.size() - 9));
                }
                break;
            }
        }

        charger (*p, o);
        verifier (tour);

        // Every 50th round also runs audio and a save-and-load, 120 times in all.
        if (tour % 50 == 0)
        {
            juce::AudioBuffer<float> tampon (2, 2048);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 2048; ++i)
                    tampon.setSample (c, i, 0.1f * (float) std::sin (0.01 * i));
            juce::MidiBuffer midi;
            p->processBlock (tampon, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 2048; ++i)
                    ASSERT_TRUE (std::isfinite (tampon.getSample (c, i))) << tour;

            // What it holds now saves and loads again.
            auto copie = processeurPrepare (48000.0);
            // A fresh instance loads what p saves, and each of its raw values must equal p's
            // exactly, so every saved value must read back as the same float.
            charger (*copie, etatDe (*p));
            for (int i = 0; i < nombreParametres; ++i)
            {
                if (i == 6)
                    continue; // learning is always off after a load
                ASSERT_EQ (copie->valeursBrutes[(size_t) i]->load(), p->valeursBrutes[(size_t) i]->load()) << tour;
            }
        }
    }
}
