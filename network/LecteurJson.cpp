#include "LecteurJson.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace velmora::reseau
{
namespace
{
    void ajouterUtf8 (std::string& sortie, uint32_t c)
    {
        if (c < 0x80)
        {
            sortie += (char) c;
        }
        else if (c < 0x800)
        {
            sortie += (char) (0xc0 | (c >> 6));
            sortie += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            sortie += (char) (0xe0 | (c >> 12));
            sortie += (char) (0x80 | ((c >> 6) & 0x3f));
            sortie += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            sortie += (char) (0xf0 | (c >> 18));
            sortie += (char) (0x80 | ((c >> 12) & 0x3f));
            sortie += (char) (0x80 | ((c >> 6) & 0x3f));
            sortie += (char) (0x80 | (c & 0x3f));
        }
    }

    bool chiffre (char c) noexcept { return c >= '0' && c <= '9'; }

    // Four hexadecimal digits at `p` (four bytes there at least).
    bool lireHexa4 (const char* p, uint32_t& unite) noexcept
    {
        unite = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto valeurChiffre = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) p[i]);
            if (valeurChiffre < 0)
                return false;
            unite = (unite << 4) | (uint32_t) valeurChiffre;
        }
        return true;
    }

    // Whether a number that std::from_chars found beyond a double's range is below 1 in
    // magnitude, so too small for a double rather than too large. Its integer digits run from
    // `entiers` to `finEntiers` (no leading zero but a lone "0"), its fraction's to
    // `finMantisse`; `exposant` is the text of its exponent up to `fin`, null when it has none.
    bool sousLUnite (const char* entiers, const char* finEntiers, const char* finMantisse,
                     const char* exposant, const char* fin) noexcept
    {
        // The number is 0.d1d2... times ten to the power ordre + e, with d1 its first digit
        // that is not 0 (there is one: zero is never out of range).
        int64_t ordre = finEntiers - entiers;
        if (*entiers == '0')
        {
            ordre = 0;
            if (finMantisse != finEntiers)
                for (const char* c = finEntiers + 1; c != finMantisse && *c == '0'; ++c)
                    --ordre;
        }

        int64_t e = 0;
        if (exposant != nullptr)
        {
            const bool negatif = (*exposant == '-');
            if (*exposant == '-' || *exposant == '+')
                ++exposant;
            // Capped far beyond the 2^20 digits a payload can hold, so it never overflows.
            for (; exposant != fin; ++exposant)
                e = std::min<int64_t> (e * 10 + (*exposant - '0'), 100000000);
            if (negatif)
                e = -e;
        }
        return ordre + e <= 0;
    }

    // Member names interned by every reader since the framework's name pool last dropped the
    // names nothing uses any more.
    std::atomic<int> nomsDepuisCollecte { 0 };
} // namespace

juce::var LecteurJson::lire (const char* octets, size_t taille, juce::String* erreur)
{
    if (erreur != nullptr)
        erreur->clear();
    if (octets == nullptr || taille == 0)
        return {};

    LecteurJson lecteur (octets, taille);

    // Every member name becomes an Identifier, interned for good in the framework's global pool,
    // which inserts each new name in a sorted array and drops unused ones only every 30 s. A
    // peer that sends new names in every frame would grow it (and the time each insertion
    // takes, under the pool's lock) without bound in between: the readers have it collected
    // once they have interned enough names, after the value that holds them is gone.
    struct Collecte
    {
        ~Collecte()
        {
            if (nomsDepuisCollecte.fetch_add (noms) + noms >= nomsEntreCollectes)
            {
                nomsDepuisCollecte.store (0);
                juce::StringPool::getGlobalPool().garbageCollect();
            }
        }
        int noms = 0;
    } collecte;
    lecteur.noms = &collecte.noms;
    lecteur.blancs();
    if (lecteur.position == lecteur.fin)
        return {};

    juce::var resultat;
    bool bon = false;
    if (*lecteur.position == '{')
        bon = lecteur.objet (resultat, 0);
    else if (*lecteur.position == '[')
        bon = lecteur.tableau (resultat, 0);
    else
        lecteur.echec ("un message commence par « { » ou « [ »");

    if (bon)
    {
        lecteur.blancs();
        if (lecteur.position != lecteur.fin)
            bon = lecteur.echec ("du texte suit la fin du message");
    }

    if (bon)
        return resultat;
    if (erreur != nullptr)
        *erreur = juce::String::fromUTF8 (lecteur.raison) + " (octet "
                + juce::String ((juce::int64) (lecteur.position - octets)) + ")";
    return {};
}

bool LecteurJson::echec (const char* texte)
{
    if (raison == nullptr)
        raison = texte;
    return false;
}

void LecteurJson::blancs() noexcept
{
    while (position != fin && (*position == ' ' || *position == '\n' || *position == '\r' || *position == '\t'))
        ++position;
}

bool LecteurJson::valeur (juce::var& sortie, int profondeur)
{
    if (position == fin)
        return echec ("le message s'arrête avant une valeur");

    switch (*position)
    {
        case '{': return objet (sortie, profondeur);
        case '[': return tableau (sortie, profondeur);
        case '"':
        {
            if (++valeurs > valeursMax)
                return echec ("plus de 4096 valeurs dans le message");
            juce::String texte;
            if (! chaine (texte))
                return false;
            sortie = std::move (texte);
            return true;
        }
        case 't':
            if (! mot ("true", 4))
                return false;
            sortie = true;
            return true;
        case 'f':
            if (! mot ("false", 5))
                return false;
            sortie = false;
            return true;
        case 'n':
            if (! mot ("null", 4))
                return false;
            sortie = juce::var();
            return true;
        default:
            if (*position == '-' || chiffre (*position))
                return nombre (sortie);
            return echec ("valeur inattendue (seul le JSON standard est lu)");
    }
}

bool LecteurJson::mot (const char* attendu, size_t longueur)
{
    if (++valeurs > valeursMax)
        return echec ("plus de 4096 valeurs dans le message");
    if ((size_t) (fin - position) < longueur || std::memcmp (position, attendu, longueur) != 0)
        return echec ("valeur inattendue (seul le JSON standard est lu)");
    position += longueur;
    return true;
}

bool LecteurJson::objet (juce::var& sortie, int profondeur)
{
    if (++profondeur > profondeurMax)
        return echec ("plus de 32 niveaux d'imbrication");
    if (++valeurs > valeursMax)
        return echec ("plus de 4096 valeurs dans le message");
    ++position;   // '{'

    auto* o = new juce::DynamicObject();
    sortie = juce::var (o);
    blancs();
    if (position != fin && *position == '}')
    {
        ++position;
        return true;
    }

    for (int membres = 1;; ++membres)
    {
        // Counted before the member is built: a name is interned for good by the framework.
        if (membres > membresMaxObjet)
            return echec ("plus de 256 membres dans un objet");
        if (position == fin || *position != '"')
            return echec ("un nom de membre entre guillemets doubles est attendu");

        juce::String nom;
        if (! chaine (nom))
            return false;
        if (nom.isEmpty())
            return echec ("un nom de membre est vide");
        if (nom.getNumBytesAsUTF8() > (size_t) octetsMaxNom)
            return echec ("un nom de membre dépasse 64 octets");

        blancs();
        if (position == fin || *position != ':')
            return echec ("« : » est attendu après un nom de membre");
        ++position;
        blancs();

        if (++*noms > membresMax)
            return echec ("plus de 1024 membres dans le message");
        juce::var v;
        if (! valeur (v, profondeur))
            return false;
        o->setProperty (juce::Identifier (nom), std::move (v));

        blancs();
        if (position == fin)
            return echec ("le message s'arrête dans un objet");
        if (*position == '}')
        {
            ++position;
            return true;
        }
        if (*position != ',')
            return echec ("« , » ou « } » est attendu dans un objet");
        ++position;
        blancs();
    }
}

bool LecteurJson::tableau (juce::var& sortie, int profondeur)
{
    if (++profondeur > profondeurMax)
        return echec ("plus de 32 niveaux d'imbrication");
    if (++valeurs > valeursMax)
        return echec ("plus de 4096 valeurs dans le message");
    ++position;   // '['

    sortie = juce::var (juce::Array<juce::var>());
    auto* elements = sortie.getArray();
    blancs();
    if (position != fin && *position == ']')
    {
        ++position;
        return true;
    }

    for (;;)
    {
        juce::var v;
        if (! valeur (v, profondeur))
            return false;
        elements->add (std::move (v));

        blancs();
        if (position == fin)
            return echec ("le message s'arrête dans un tableau");
        if (*position == ']')
        {
            ++position;
            return true;
        }
        if (*position != ',')
            return echec ("« , » ou « ] » est attendu dans un tableau");
        ++position;
        blancs();
    }
}

bool LecteurJson::chaine (juce::String& sortie)
{
    ++position;   // '"'

    // Most strings hold no escape and no lone half of a pair: they are taken as they stand
    // once their bytes are checked. The others are rebuilt in tampon from the first one on.
    const char* debut = position;
    bool reecrite = false;
    tampon.clear();
    const auto reecrire = [&]
    {
        if (! reecrite)
        {
            tampon.assign (debut, (size_t) (position - debut));
            reecrite = true;
        }
    };

    for (;;)
    {
        if (position == fin)
            return echec ("le message s'arrête dans une chaîne");

        const auto c = (uint8_t) *position;
        if (c == '"')
            break;
        if (c < 0x20)
            return echec ("caractère de contrôle brut dans une chaîne");

        if (c == '\\')
        {
            reecrire();
            if (! echappement (tampon))
                return false;
        }
        else if (c < 0x80)
        {
            if (reecrite)
                tampon += (char) c;
            ++position;
        }
        else
        {
            const auto s = sequenceUtf8 (reinterpret_cast<const uint8_t*> (position), (size_t) (fin - position));
            if (s.sorte == SorteUtf8::invalide)
                return echec ("UTF-8 invalide dans une chaîne");
            if (s.sorte == SorteUtf8::moitieIsolee)
            {
                reecrire();
                tampon += remplacement;
            }
            else if (reecrite)
                tampon.append (position, s.longueur);
            position += (std::ptrdiff_t) s.longueur;
        }
    }

    if (reecrite)
        sortie = juce::String::fromUTF8 (tampon.data(), (int) tampon.size());
    else
        sortie = juce::String::fromUTF8 (debut, (int) (position - debut));
    ++position;   // '"'
    return true;
}

LecteurJson::SequenceUtf8 LecteurJson::sequenceUtf8 (const uint8_t* o, size_t reste) noexcept
{
    const auto premier = o[0];
    if (premier < 0x80)
        return { SorteUtf8::caractere, 1 };

    // No overlong form, nothing above U+10FFFF: the second byte's range says it.
    size_t longueur = 0;
    uint8_t minSecond = 0x80, maxSecond = 0xbf;
    if (premier >= 0xc2 && premier <= 0xdf)
        longueur = 2;
    else if (premier >= 0xe0 && premier <= 0xef)
    {
        longueur = 3;
        if (premier == 0xe0) minSecond = 0xa0;        // overlong
    }
    else if (premier >= 0xf0 && premier <= 0xf4)
    {
        longueur = 4;
        if (premier == 0xf0) minSecond = 0x90;        // overlong
        if (premier == 0xf4) maxSecond = 0x8f;        // above U+10FFFF
    }
    else
        return { SorteUtf8::invalide, 1 };

    size_t lus = 1;
    if (reste > 1 && o[1] >= minSecond && o[1] <= maxSecond)
    {
        lus = 2;
        while (lus < longueur && lus < reste && (o[lus] & 0xc0) == 0x80)
            ++lus;
    }
    if (lus < longueur)
        return { SorteUtf8::invalide, lus };

    // ED A0..BF: U+D800 to U+DFFF, which UTF-8 does not have.
    if (premier == 0xed && o[1] >= 0xa0)
        return { SorteUtf8::moitieIsolee, 3 };
    return { SorteUtf8::caractere, longueur };
}

bool LecteurJson::hexa4 (uint32_t& unite)
{
    if (fin - position < 4)
        return echec ("échappement \\u incomplet");
    if (! lireHexa4 (position, unite))
        return echec ("échappement \\u invalide");
    position += 4;
    return true;
}

bool LecteurJson::echappement (std::string& sortie)
{
    ++position;   // '\'
    if (position == fin)
        return echec ("le message s'arrête dans une chaîne");

    const char c = *position++;
    switch (c)
    {
        case '"':  sortie += '"'; return true;
        case '\\': sortie += '\\'; return true;
        case '/':  sortie += '/'; return true;
        case 'b':  sortie += '\b'; return true;
        case 'f':  sortie += '\f'; return true;
        case 'n':  sortie += '\n'; return true;
        case 'r':  sortie += '\r'; return true;
        case 't':  sortie += '\t'; return true;
        case 'a':  sortie += '\a'; return true;   // not standard, but the framework writes it
        case 'u':
        {
            uint32_t unite = 0;
            if (! hexa4 (unite))
                return false;
            if (unite == 0)
                return echec ("\\u0000 dans une chaîne");

            // A high half takes the low half that the next escape holds. Any other next
            // escape is left for the loop, so "\ud83c\ud83c\udfa4" is U+FFFD then one character.
            uint32_t basse = 0;
            if (unite >= 0xd800 && unite <= 0xdbff && fin - position >= 6 && position[0] == '\\'
                && position[1] == 'u' && lireHexa4 (position + 2, basse) && basse >= 0xdc00 && basse <= 0xdfff)
            {
                position += 6;
                unite = 0x10000 + ((unite - 0xd800) << 10) + (basse - 0xdc00);
            }
            if (unite >= 0xd800 && unite <= 0xdfff)
                sortie += remplacement;
            else
                ajouterUtf8 (sortie, unite);
            return true;
        }
        default:
            return echec ("échappement inconnu dans une chaîne");
    }
}

bool LecteurJson::nombre (juce::var& sortie)
{
    if (++valeurs > valeursMax)
        return echec ("plus de 4096 valeurs dans le message");

    const char* debut = position;
    const bool negatif = (*position == '-');
    if (negatif)
        ++position;

    // The grammar of standard JSON: no leading zero, no '+', digits on both sides of a point.
    const char* debutChiffres = position;
    if (position == fin || ! chiffre (*position))
        return echec ("nombre mal formé");
    if (*position == '0')
        ++position;
    else
        while (position != fin && chiffre (*position))
            ++position;
    const char* finChiffres = position;

    bool entier = true;
    if (position != fin && *position == '.')
    {
        entier = false;
        ++position;
        if (position == fin || ! chiffre (*position))
            return echec ("nombre mal formé");
        while (position != fin && chiffre (*position))
            ++position;
    }
    const char* finMantisse = position;
    const char* exposant = nullptr;
    if (position != fin && (*position == 'e' || *position == 'E'))
    {
        entier = false;
        exposant = ++position;
        if (position != fin && (*position == '+' || *position == '-'))
            ++position;
        if (position == fin || ! chiffre (*position))
            return echec ("nombre mal formé");
        while (position != fin && chiffre (*position))
            ++position;
    }

    if (entier)
    {
        // The magnitude, as long as it fits 64 bits (never past it: no overflow).
        uint64_t magnitude = 0;
        bool tient = (finChiffres - debutChiffres) <= 20;
        for (const char* c = debutChiffres; tient && c != finChiffres; ++c)
        {
            const auto d = (uint64_t) (*c - '0');
            if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10)
                tient = false;
            else
                magnitude = magnitude * 10 + d;
        }

        const uint64_t limite = negatif ? (uint64_t) 1 << 63 : ((uint64_t) 1 << 63) - 1;
        if (tient && magnitude <= limite)
        {
            if (magnitude < ((uint64_t) 1 << 31))
                sortie = negatif ? -(int) magnitude : (int) magnitude;
            else
                sortie = negatif ? (juce::int64) (0 - magnitude) : (juce::int64) magnitude;
            return true;
        }
        // Too long for 64 bits: read as a double, as below.
    }

    // std::from_chars reports a number too small for a double as out of range, like one too
    // large, and leaves d alone: the nearest double to it is a zero of its sign.
    double d = 0.0;
    const auto [fini, code] = std::from_chars (debut, position, d, std::chars_format::general);
    if (code == std::errc::result_out_of_range && fini == position
        && sousLUnite (debutChiffres, finChiffres, finMantisse, exposant, position))
        d = negatif ? -0.0 : 0.0;
    else if (code != std::errc() || fini != position || ! std::isfinite (d))
        return echec ("nombre hors de la plage d'un double");
    sortie = d;
    return true;
}
} // namespace velmora::reseau
