// Replays a fuzz harness over files, without libFuzzer: every regular file under each argument
// (a file or a folder, searched recursively, in name order) is handed once to
// LLVMFuzzerTestOneInput. A crash or a sanitizer report ends the program; otherwise it prints
// how many inputs it replayed and exits 0. An argument that does not exist, or no input at
// all, is a failure: a replay that replays nothing would hide a lost corpus.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv) __attribute__ ((weak));

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    namespace fs = std::filesystem;
    std::vector<fs::path> fichiers;
    for (int i = 1; i < argc; ++i)
    {
        const fs::path chemin (argv[i]);
        std::error_code erreur;
        if (fs::is_regular_file (chemin, erreur))
        {
            fichiers.push_back (chemin);
        }
        else if (fs::is_directory (chemin, erreur))
        {
            for (const auto& entree : fs::recursive_directory_iterator (chemin))
                if (entree.is_regular_file())
                    fichiers.push_back (entree.path());
        }
        else
        {
            std::fprintf (stderr, "introuvable : %s\n", argv[i]);
            return 1;
        }
    }
    std::sort (fichiers.begin(), fichiers.end());
    if (fichiers.empty())
    {
        std::fprintf (stderr, "aucune entrée à rejouer\n");
        return 1;
    }

    for (const auto& chemin : fichiers)
    {
        std::ifstream flux (chemin, std::ios::binary);
        const std::vector<char> octets ((std::istreambuf_iterator<char> (flux)), std::istreambuf_iterator<char>());
        if (! flux.good() && ! flux.eof())
        {
            std::fprintf (stderr, "illisible : %s\n", chemin.c_str());
            return 1;
        }
        // An empty vector's data() may be null; libFuzzer never passes null.
        static const uint8_t vide = 0;
        const auto* debut = octets.empty() ? &vide : reinterpret_cast<const uint8_t*> (octets.data());
        LLVMFuzzerTestOneInput (debut, octets.size());
    }
    std::printf ("%zu entrées rejouées\n", fichiers.size());
    return 0;
}
