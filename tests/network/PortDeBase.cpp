#include "Protocole.h"

#include "PortEssai.h"

#include <iostream>

// Reads the first port of the network in a fresh process, as a plug-in does, and compares it
// with the expected port given as argument; ctest runs one process per value of
// VELMORA_PORT_ESSAI. A change of the variable after the first read has no effect.
int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    const int attendu = std::atoi (argv[1]);
    const int lu = velmora::reseau::portDeBase();
    fixerPortEssai ("30000");
    const int relu = velmora::reseau::portDeBase();

    if (lu != attendu || relu != lu)
    {
        std::cerr << "port " << lu << " puis " << relu << ", attendu " << attendu << std::endl;
        return 1;
    }
    return 0;
}
