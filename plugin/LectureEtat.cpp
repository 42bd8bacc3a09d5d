#include "LectureEtat.h"
#include "LireNombre.h"
#include "Moteur.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    constexpr uint32_t magie = 0x21324356; // "VC2!"

    uint32_t lireLe32 (const uint8_t* p) noexcept
    {
        return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    }

    bool blanc (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    // ASCII only, and within the framework's own name characters: a name the framework would
    // read further (a letter beyond ASCII) stops here on a character the scan refuses.
    bool caractereDeNom (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool commencePar (std::string_view t, size_t i, std::string_view motif) noexcept
    {
        return t.size() - i >= motif.size() && t.compare (i, motif.size(), motif) == 0;
    }

    // The distinct names met so far, in an open-addressed table of twice as many places as it
    // may hold, so that counting them allocates nothing.
    class NomsDistincts
    {
    public:
        // False when `nom` is new and the table already holds nomsDistinctsMaximumEtat names.
        bool ajouter (std::string_view nom) noexcept
        {
            uint32_t empreinte = 2166136261u; // FNV-1a
            for (const char c : nom)
                empreinte = (empreinte ^ (uint8_t) c) * 16777619u;

            for (size_t k = empreinte % places;; k = (k + 1) % places)
            {
                if (noms[k].empty())
                {
                    if (nombre == nomsDistinctsMaximumEtat)
                        return false;
                    noms[k] = nom;
                    ++nombre;
                    return true;
                }
                if (noms[k] == nom)
                    return true;
            }
        }

    private:
        static constexpr size_t places = 2 * (size_t) nomsDistinctsMaximumEtat;
        std::string_view noms[places];
        int nombre = 0;
    };

    // At the '&' of t[i]: a predefined entity or a character reference of a Unicode scalar
    // value, and i moved past its ';'. The framework expands any other name from a DTD, or keeps
    // it as text that it parses again as markup when it begins with '<', and looks for the ';'
    // beyond a closing quote: none of that may reach it. A reference may carry leading zeros,
    // up to the framework's own limits: 12 decimal characters, 8 hexadecimal digits; beyond
    // them it stops before the ';' and reads the rest as text.
    bool entiteConnue (std::string_view t, size_t& i) noexcept
    {
        for (const std::string_view nom : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (commencePar (t, i, nom))
            {
                i += nom.size();
                return true;
            }

        if (! commencePar (t, i, "&#"))
            return false;

        size_t j = i + 2;
        const bool hexa = j < t.size() && t[j] == 'x';
        if (hexa)
            ++j;

        uint64_t code = 0;
        int chiffres = 0;
        for (; j < t.size() && t[j] != ';'; ++j)
        {
            const int valeur = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) t[j]);
            if (valeur < 0 || (! hexa && valeur > 9) || ++chiffres > (hexa ? 8 : 12))
                return false;
            code = code * (hexa ? 16u : 10u) + (uint64_t) valeur;
        }

        if (j >= t.size() || chiffres == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i = j + 1;
        return true;
    }

    // The framework's base64 decoder trusts the byte count written before the dot: a negative
    // or huge count makes it allocate whatever that count says (or fail to, and write through a
    // null block). A count is only believed when it is a plain decimal number and the characters
    // after the dot can actually carry that many bytes.
    bool decoderBase64 (const juce::String& texte, juce::MemoryBlock& sortie)
    {
        const int point = texte.indexOfChar ('.');
        if (point <= 0 || point > 10)
            return false;

        const auto compte = texte.substring (0, point);
        if (! compte.containsOnly ("0123456789"))
            return false;

        const auto octetsAnnonces = (int64_t) compte.getLargeIntValue();
        const auto octetsPortes = ((int64_t) (texte.length() - point - 1) * 6) / 8;
        if (octetsAnnonces > octetsPortes)
            return false;

        return sortie.fromBase64Encoding (texte);
    }

    Profil lireProfil (const juce::XmlElement& noeud)
    {
        Profil profil;
        juce::MemoryBlock octets;
        if (! decoderBase64 (noeud.getStringAttribute ("dsp"), octets) || octets.getSize() < 8
            || octets.getSize() / sizeof (float) > (size_t) raiesMaximumProfil())
            return profil;

        profil.pasHz = lireNombreFini (noeud.getStringAttribute ("pasHz")).value_or (0.0);
        if (! std::isfinite (profil.pasHz) || profil.pasHz <= 0.0)
        {
            profil.pasHz = 0.0;
            return profil;
        }

        const auto secondes = (float) lireNombreFini (noeud.getStringAttribute ("secondes")).value_or (0.0);
        profil.secondes = (std::isfinite (secondes) && secondes > 0.0f) ? secondes : 0.0f;
        profil.dsp.resize (octets.getSize() / sizeof (float));
        std::memcpy (profil.dsp.data(), octets.getData(), profil.dsp.size() * sizeof (float));
        for (auto& v : profil.dsp)
            if (! std::isfinite (v) || v < 0.0f)
                v = 0.0f;
        return profil;
    }
}

int raiesMaximumProfil() noexcept
{
    // The engine's print has one value per bin of its transform, from 0 Hz to Nyquist.
    return Moteur::tailleFftPour (Moteur::frequenceMaximum) / 2 + 1;
}

RefusEtat texteDeLEtat (const void* donnees, int taille, std::string_view& texte) noexcept
{
    if (donnees == nullptr || taille <= 8)
        return RefusEtat::enveloppe;

    const auto* octets = static_cast<const uint8_t*> (donnees);
    const auto longueur = (int32_t) lireLe32 (octets + 4);
    if (lireLe32 (octets) != magie || longueur <= 0)
        return RefusEtat::enveloppe;

    // The zero is looked for only as far as the size limit: a longer text is refused anyway.
    const auto* debut = reinterpret_cast<const char*> (octets + 8);
    const auto annonce = (size_t) std::min (taille - 8, longueur);
    const auto* zero = static_cast<const char*> (std::memchr (debut, 0, std::min (annonce, tailleMaximumTexteEtat + 1)));
    texte = std::string_view (debut, zero != nullptr ? (size_t) (zero - debut) : annonce);
    return RefusEtat::aucun;
}

RefusEtat verifierTexteEtat (std::string_view t) noexcept
{
    if (t.size() > tailleMaximumTexteEtat)
        return RefusEtat::tropLong;
    if (! juce::CharPointer_UTF8::isValidString (t.data(), (int) t.size()))
        return RefusEtat::pasUtf8;

    const size_t n = t.size();
    size_t i = 0;
    int profondeur = 0;
    NomsDistincts noms;
    int noeuds = 0;
    bool texteEnCours = false; // non-blank text since the last markup other than a comment

    // Moves i past the next `fin`; false when there is none.
    const auto passer = [&] (std::string_view fin)
    {
        const auto position = t.find (fin, i);
        if (position == std::string_view::npos)
            return false;
        i = position + fin.size();
        return true;
    };
    const auto passerBlancs = [&] { while (i < n && blanc (t[i])) ++i; };
    // Moves i past a name and counts it; the reason to refuse when there is none or one too many.
    const auto passerNom = [&]
    {
        const auto debut = i;
        while (i < n && caractereDeNom (t[i]))
            ++i;
        if (i == debut)
            return RefusEtat::malFormee;
        return noms.ajouter (t.substr (debut, i - debut)) ? RefusEtat::aucun : RefusEtat::tropDeNoms;
    };
    // Counts a node, and the text block that markup other than a comment ends.
    const auto compterNoeud = [&] (bool marque)
    {
        noeuds += (marque ? 1 : 0) + (texteEnCours ? 1 : 0);
        texteEnCours = false;
        return noeuds <= noeudsMaximumEtat;
    };

    // The XML declaration, only where the framework reads it as one: first in the text.
    passerBlancs();
    if (commencePar (t, i, "<?xml") && ! passer ("?>"))
        return RefusEtat::malFormee;

    while (i < n)
    {
        if (t[i] == '&')
        {
            if (! entiteConnue (t, i))
                return RefusEtat::entite;
            texteEnCours = true;
            continue;
        }
        if (t[i] != '<')
        {
            texteEnCours = texteEnCours || ! blanc (t[i]);
            ++i;
            continue;
        }

        if (commencePar (t, i, "<!--"))
        {
            i += 4;
            if (! passer ("-->"))
                return RefusEtat::malFormee;
            continue;
        }
        if (commencePar (t, i, "<![CDATA["))
        {
            i += 9;
            if (! passer ("]]>"))
                return RefusEtat::malFormee;
            if (! compterNoeud (true))
                return RefusEtat::tropDeNoeuds;
            continue;
        }
        // Inside an element, the framework's parser loops for ever on a processing
        // instruction followed by text: it skips the instruction, finds text, steps back to
        // read the text from the instruction's '<', stops there, and starts again.
        if (commencePar (t, i, "<!") || commencePar (t, i, "<?"))
            return RefusEtat::declaration;
        if (commencePar (t, i, "</"))
        {
            // The framework closes at the first '>', whatever comes before it.
            i += 2;
            if (! passer (">") || --profondeur < 0)
                return RefusEtat::malFormee;
            if (! compterNoeud (false))
                return RefusEtat::tropDeNoeuds;
            continue;
        }

        // An opening tag: its name right after the '<', then attributes with quoted values,
        // then "/>" or '>'.
        if (! compterNoeud (true))
            return RefusEtat::tropDeNoeuds;
        ++i;
        if (const auto refus = passerNom(); refus != RefusEtat::aucun)
            return refus;
        for (;;)
        {
            passerBlancs();
            if (i >= n)
                return RefusEtat::malFormee;
            if (t[i] == '>')
            {
                ++i;
                if (++profondeur > profondeurMaximumEtat)
                    return RefusEtat::tropProfond;
                break;
            }
            if (t[i] == '/')
            {
                if (i + 1 >= n || t[i + 1] != '>')
                    return RefusEtat::malFormee;
                i += 2;
                break;
            }
            if (const auto refus = passerNom(); refus != RefusEtat::aucun)
                return refus;
            passerBlancs();
            if (i >= n || t[i] != '=')
                return RefusEtat::malFormee;
            ++i;
            passerBlancs();
            if (i >= n || (t[i] != '"' && t[i] != '\''))
                return RefusEtat::malFormee;
            const char guillemet = t[i++];
            int references = 0;
            while (i < n && t[i] != guillemet)
            {
                if (t[i] != '&')
                    ++i;
                else if (! entiteConnue (t, i))
                    return RefusEtat::entite;
                else if (++references > referencesMaximumParValeur)
                    return RefusEtat::tropDeReferences;
            }
            if (i >= n)
                return RefusEtat::malFormee;
            ++i;
        }
    }
    return compterNoeud (false) ? RefusEtat::aucun : RefusEtat::tropDeNoeuds;
}

RefusEtat lireEtat (const void* donnees, int taille, EtatLu& lu)
{
    std::string_view texte;
    if (const auto refus = texteDeLEtat (donnees, taille, texte); refus != RefusEtat::aucun)
        return refus;
    if (const auto refus = verifierTexteEtat (texte); refus != RefusEtat::aucun)
        return refus;

    const auto xml = juce::XmlDocument (juce::String::fromUTF8 (texte.data(), (int) texte.size())).getDocumentElement();
    if (xml == nullptr)
        return RefusEtat::xmlIllisible;
    if (! xml->getTagName().equalsIgnoreCase ("MIRELUNE"))
        return RefusEtat::racine;

    EtatLu resultat;
    bool profilLu = false;
    for (const auto* enfant : xml->getChildIterator())
    {
        if (enfant->getTagName() == "PROFIL")
        {
            if (! profilLu)
                resultat.profil = lireProfil (*enfant);
            profilLu = true;
            continue;
        }
        if (enfant->getTagName() != "PARAM")
            continue;

        const auto id = enfant->getStringAttribute ("id");
        for (int i = 0; i < nombreParametres; ++i)
            if (id == identifiantsParametres[i])
                if (const auto valeur = lireNombreFini (enfant->getStringAttribute ("value")))
                    resultat.valeurs[(size_t) i] = valeur;
    }

    lu = std::move (resultat);
    return RefusEtat::aucun;
}
