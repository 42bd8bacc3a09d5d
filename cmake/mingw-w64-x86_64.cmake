# Cross toolchain for the Windows x86-64 module: Debian's mingw-w64 with posix threads
# (std::thread and std::mutex need them); CTest runs the Windows programs under Wine.
#
# Extra cache settings the build reads:
#   MIRELUNE_PREFIXE_MINGW  folder where the static libraries cross-built for mingw are
#                           installed (libjpeg-turbo, libpng); scripts/windows.sh sets it.
#   WINEPREFIX              the private Wine prefix that CTest runs the Windows programs in
#                           (default: wine/ in the build tree).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIRELUNE_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${MIRELUNE_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRELUNE_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${MIRELUNE_TRIPLET}-windres)
set(CMAKE_AR           ${MIRELUNE_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${MIRELUNE_TRIPLET}-ranlib CACHE FILEPATH "")

# try_compile projects read this file again: hand them the settings it depends on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRELUNE_PREFIXE_MINGW WINEPREFIX)

# Libraries and headers come only from the mingw tree and the project's cross-built prefix;
# programs (juceaide, pkg-config, Wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MIRELUNE_TRIPLET})
if(MIRELUNE_PREFIXE_MINGW)
    list(APPEND CMAKE_FIND_ROOT_PATH ${MIRELUNE_PREFIXE_MINGW})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must describe the Windows libraries, never the build machine's.
set(_pc /usr/${MIRELUNE_TRIPLET}/lib/pkgconfig)
if(MIRELUNE_PREFIXE_MINGW)
    set(_pc ${MIRELUNE_PREFIXE_MINGW}/lib/pkgconfig:${_pc})
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${_pc})
unset(ENV{PKG_CONFIG_PATH})
unset(_pc)

# M_PI and the other math constants, which glibc's math.h gives g++ on Linux: mingw's gives
# them only on request.
set(CMAKE_C_FLAGS_INIT   "-D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")

# Every binary links the compiler's runtime and winpthread statically, so that the module and
# the test programs need no DLL beside Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
# The module ships stripped: the debug sections of the static libraries and the symbol table
# would double its size.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s")

# Static linking: find_library must pick the archives, not the DLL import libraries that the
# Windows platform files list first.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/mingw-bibliotheques-statiques.cmake)

# CTest and gtest_discover_tests run the Windows programs through Wine (lancer-wine.sh), in a
# prefix of the build's own.
if(NOT WINEPREFIX)
    set(WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${WINEPREFIX} /bin/bash ${CMAKE_CURRENT_LIST_DIR}/lancer-wine.sh)
