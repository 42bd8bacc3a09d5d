#include "Protocole.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace velmora::reseau
{
namespace
{
    void ecrireEntier32 (uint8_t* sortie, uint32_t valeur) noexcept
    {
        for (int i = 0; i < 4; ++i)
            sortie[i] = (uint8_t) (valeur >> (8 * i));
    }

    // Escapes as the framework's JSON writer does for ASCII, but leaves every other character
    // as its UTF-8 bytes: the framework would write them as \u escapes. A string's bytes need
    // not be UTF-8: one made from UTF-16 with a lone half of a pair (a host's track name cut
    // inside an emoji) holds that half as three bytes, and one made from bytes keeps them as
    // they came. Whatever is not a whole character goes out as U+FFFD, as the reader reads a
    // lone half: a peer would refuse the whole message.
    void ecrireChaine (juce::MemoryOutputStream& sortie, const juce::String& texte)
    {
        sortie << '"';
        const auto* octets = reinterpret_cast<const uint8_t*> (texte.toRawUTF8());
        const auto* const fin = octets + texte.getNumBytesAsUTF8();
        while (octets != fin)
        {
            const auto c = *octets;
            if (c >= 0x80)
            {
                const auto s = LecteurJson::sequenceUtf8 (octets, (size_t) (fin - octets));
                if (s.sorte == LecteurJson::SorteUtf8::caractere)
                    sortie.write (octets, s.longueur);
                else
                    sortie << LecteurJson::remplacement;
                octets += s.longueur;
                continue;
            }

            ++octets;
            switch (c)
            {
                case '"':  sortie << "\\\""; break;
                case '\\': sortie << "\\\\"; break;
                case '\a': sortie << "\\a"; break;
                case '\b': sortie << "\\b"; break;
                case '\f': sortie << "\\f"; break;
                case '\t': sortie << "\\t"; break;
                case '\r': sortie << "\\r"; break;
                case '\n': sortie << "\\n"; break;
                default:
                    if (c < 32 || c == 127)
                        sortie << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                    else
                        sortie.writeByte ((char) c);
                    break;
            }
        }
        sortie << '"';
    }

    // A finite double in the framework's own digits, which peers parse and the member compares
    // as text, unless they do not read back as a finite double: the framework rounds large
    // numbers to 16 significant digits, which takes ±DBL_MAX and the double below it past
    // DBL_MAX (1.797693134862316e308). Those are written with the fewest digits that read
    // back as the same double (17 at most), in the framework's form (no '+' in the exponent).
    void ecrireReel (juce::MemoryOutputStream& sortie, double d)
    {
        const auto texte = juce::JSON::toString (d, true, 15);
        const auto* debut = texte.toRawUTF8();
        const auto* const fin = debut + texte.getNumBytesAsUTF8();
        double relu = 0.0;
        const auto [arret, erreur] = std::from_chars (debut, fin, relu);
        if (erreur == std::errc() && arret == fin && std::isfinite (relu))
        {
            sortie << texte;
            return;
        }

        char chiffres[32];
        const auto ecrit = std::to_chars (chiffres, chiffres + sizeof (chiffres), d, std::chars_format::scientific);
        for (const char* c = chiffres; c != ecrit.ptr; ++c)
            if (*c != '+')
                sortie.writeByte (*c);
    }

    void ecrireValeur (juce::MemoryOutputStream& sortie, const juce::var& v)
    {
        if (v.isString())
        {
            ecrireChaine (sortie, v.toString());
        }
        else if (const auto* tableau = v.getArray())
        {
            sortie << '[';
            for (int i = 0; i < tableau->size(); ++i)
            {
                if (i > 0)
                    sortie << ", ";
                ecrireValeur (sortie, tableau->getReference (i));
            }
            sortie << ']';
        }
        else if (auto* objet = v.getDynamicObject())
        {
            sortie << '{';
            const auto& proprietes = objet->getProperties();
            for (int i = 0; i < proprietes.size(); ++i)
            {
                if (i > 0)
                    sortie << ", ";
                ecrireChaine (sortie, proprietes.getName (i).toString());
                sortie << ": ";
                ecrireValeur (sortie, proprietes.getValueAt (i));
            }
            sortie << '}';
        }
        else if (v.isDouble() && std::isfinite ((double) v))
        {
            ecrireReel (sortie, (double) v);
        }
        else
        {
            // Integers, booleans and null (and non-finite numbers, which become null there):
            // the framework's own text.
            sortie << juce::JSON::toString (v, true, 15);
        }
    }
} // namespace

int lirePortEssai (const char* texte) noexcept
{
    if (texte == nullptr)
        return portParDefaut;

    const char* c = texte;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;

    bool negatif = false;
    if (*c == '+' || *c == '-')
        negatif = (*c++ == '-');

    // Anything above 65535 is refused anyway: stop accumulating there, so no digit count
    // can overflow.
    long valeur = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        valeur = std::min (100000L, valeur * 10 + (*c - '0'));

    if (negatif || valeur <= 1024 || valeur + (nombrePorts - 1) > 65535)
        return portParDefaut;
    return (int) valeur;
}

int portDeBase()
{
    static const int port = lirePortEssai (std::getenv ("VELMORA_PORT_ESSAI"));
    return port;
}

juce::var creerObjet (std::initializer_list<std::pair<juce::Identifier, juce::var>> membres)
{
    auto* objet = new juce::DynamicObject();
    juce::var resultat (objet);
    for (const auto& [nom, valeur] : membres)
        objet->setProperty (nom, valeur);
    return resultat;
}

juce::String texteJson (const juce::var& valeur)
{
    juce::MemoryOutputStream sortie (256);
    ecrireValeur (sortie, valeur);
    return juce::String::fromUTF8 (static_cast<const char*> (sortie.getData()), (int) sortie.getDataSize());
}

juce::MemoryBlock versBloc (const juce::var& message)
{
    const auto texte = texteJson (message);
    return juce::MemoryBlock (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
}

juce::var depuisBloc (const juce::MemoryBlock& charge)
{
    const auto* octets = static_cast<const char*> (charge.getData());
    const auto taille = charge.getSize();
    if (octets == nullptr || taille == 0 || taille > (size_t) tailleMaxCharge)
        return {};
    return LecteurJson::lire (octets, taille);
}

juce::MemoryBlock trame (const juce::MemoryBlock& charge)
{
    juce::MemoryBlock bloc (tailleEnTete + charge.getSize());
    auto* octets = static_cast<uint8_t*> (bloc.getData());
    ecrireEntier32 (octets, magie);
    ecrireEntier32 (octets + 4, (uint32_t) charge.getSize());
    if (charge.getSize() > 0)
        std::memcpy (octets + tailleEnTete, charge.getData(), charge.getSize());
    return bloc;
}

juce::String typeMessage (const juce::var& message)
{
    if (! message.isObject())
        return {};
    return message.getProperty ("type", {}).toString();
}
} // namespace velmora::reseau
