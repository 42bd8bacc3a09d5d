#pragma once

#include <cstdlib>

// Moves the plug-in network of this test program to ports of its own, so that parallel test
// programs never meet each other nor a leader running on the machine. Call first in main,
// before any processor exists: the first port is read once per process.
inline void fixerPortEssai (const char* premierPort)
{
#ifdef _WIN32
    _putenv_s ("VELMORA_PORT_ESSAI", premierPort);
#else
    setenv ("VELMORA_PORT_ESSAI", premierPort, 1);
#endif
}
