# cmake -DMODULE=<Mirelune.vst3 DLL> -DOBJDUMP=<mingw objdump> -P ExportsEtImports.cmake
#
# Reads the module's PE export and import tables (objdump -p) and fails unless
#  - the export table holds exactly GetPluginFactory, InitDll and ExitDll, by name, and no
#    other entry (not even one exported by ordinal only);
#  - every imported DLL is one of Windows' own system libraries.
cmake_minimum_required(VERSION 3.22)

if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "Module not found: ${MODULE}")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}"
    OUTPUT_VARIABLE entetes RESULT_VARIABLE rc ERROR_VARIABLE erreurs)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p failed: ${erreurs}")
endif()
string(REPLACE "\r" "" entetes "${entetes}")
string(REPLACE ";" "," entetes "${entetes}")
string(REPLACE "\n" ";" lignes "${entetes}")

set(echecs 0)
macro(constat vrai texte)
    if(${vrai})
        message(STATUS "ok     ${texte}")
    else()
        message(STATUS "ECHEC  ${texte}")
        math(EXPR echecs "${echecs} + 1")
    endif()
endmacro()

# --- Exports -------------------------------------------------------------------------------
set(dans_noms FALSE)
set(noms)
set(entrees_adresses 0)
foreach(ligne IN LISTS lignes)
    if(ligne MATCHES "^\\[Ordinal/Name Pointer\\] Table")
        set(dans_noms TRUE)
    elseif(dans_noms AND ligne MATCHES "^[ \t]*\\[ *[0-9]+\\] ([A-Za-z0-9_@?$]+)[ \t]*$")
        list(APPEND noms "${CMAKE_MATCH_1}")
    elseif(dans_noms)
        set(dans_noms FALSE)
    endif()
    # Every entry of the export address table, named or exported by ordinal only.
    if(ligne MATCHES "^[ \t]*\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+ (Export|Forwarder) RVA")
        math(EXPR entrees_adresses "${entrees_adresses} + 1")
    endif()
endforeach()
list(SORT noms)
string(REPLACE ";" ", " texte_noms "${noms}")
set(attendus ExitDll GetPluginFactory InitDll)
if("${noms}" STREQUAL "${attendus}")
    set(noms_ok TRUE)
else()
    set(noms_ok FALSE)
endif()
constat(noms_ok "exports by name: ${texte_noms} (expected ExitDll, GetPluginFactory, InitDll)")
if(entrees_adresses EQUAL 3)
    set(adresses_ok TRUE)
else()
    set(adresses_ok FALSE)
endif()
constat(adresses_ok "export address table entries: ${entrees_adresses} (expected 3)")

# --- Imports -------------------------------------------------------------------------------
set(systeme
    advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll dcomp.dll
    dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll msvcrt.dll
    netapi32.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll rpcrt4.dll setupapi.dll
    shell32.dll shlwapi.dll ucrtbase.dll user32.dll uxtheme.dll version.dll winhttp.dll
    wininet.dll winmm.dll ws2_32.dll wsock32.dll)
set(dlls)
foreach(ligne IN LISTS lignes)
    if(ligne MATCHES "^[ \t]*DLL Name: (.+)$")
        string(STRIP "${CMAKE_MATCH_1}" dll)
        list(APPEND dlls "${dll}")
    endif()
endforeach()
list(LENGTH dlls nombre)
if(nombre GREATER 0)
    set(a_des_imports TRUE)
else()
    set(a_des_imports FALSE)
endif()
constat(a_des_imports "import table read (${nombre} DLLs)")
foreach(dll IN LISTS dlls)
    string(TOLOWER "${dll}" minuscule)
    if(minuscule IN_LIST systeme OR minuscule MATCHES "^api-ms-win-[a-z0-9-]+\\.dll$")
        set(dll_ok TRUE)
    else()
        set(dll_ok FALSE)
    endif()
    constat(dll_ok "imports ${dll}: a Windows system library")
endforeach()

if(echecs GREATER 0)
    message(FATAL_ERROR "${echecs} check(s) of the module's PE tables failed")
endif()
