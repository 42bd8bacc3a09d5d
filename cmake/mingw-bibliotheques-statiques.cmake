# Read after CMake's Windows platform rules (see mingw-w64-x86_64.cmake): the cross build
# links everything statically, so only archives are searched for.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
