# GoogleTest for the mingw cross build. Debian ships GoogleTest's sources (package googletest)
# but no Windows build of it, so find_package(GTest) builds them as part of the tree instead
# (scripts/windows.sh points GTest_DIR here). Same targets as the installed package.
if(NOT TARGET GTest::gtest)
    set(MIRELUNE_SOURCES_GOOGLETEST /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(${MIRELUNE_SOURCES_GOOGLETEST} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
set(GTest_FOUND TRUE)
