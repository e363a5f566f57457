# What a build for Windows (mingw-w64) needs besides the toolchain file:
# GoogleTest built from source, the header-only CLI11 without the host's
# include folder, Wine to run the programs, and the ZIP package.

# The same programs from any folder at any time: no link time stamp in the PE
# header (the linker's default), no build path in the code (__FILE__), and
# the ZIP's member times from SOURCE_DATE_EPOCH (CPack takes it as it is).
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)

# GoogleTest from the source Debian ships; find_package(GTest) is redirected
# to these targets.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(LZRW_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(BUILD_TESTING)
  add_subdirectory(${LZRW_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake "set(GTest_FOUND TRUE)\n")
endif()

# CLI11 is headers only, but its package would put the host's /usr/include,
# with glibc's headers, on the Windows compiler's path. Offer just its folder.
set(LZRW_CLI11_INCLUDE /usr/include/CLI CACHE PATH "CLI11 header folder")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11-include)
file(CREATE_LINK ${LZRW_CLI11_INCLUDE} ${CMAKE_BINARY_DIR}/cli11-include/CLI SYMBOLIC)
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/cli11-config.cmake "\
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/cli11-include)
endif()
set(CLI11_FOUND TRUE)
")

# The programs run under Wine, in a private Wine folder in the build tree: the
# 64-bit ones in a 64-bit folder, the 32-bit ones in a 32-bit folder (Debian's
# wine32), as on 32-bit Windows; tests/windows_tests.cmake adds a 64-bit
# folder for the 32-bit Setup, as on 64-bit Windows.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(LZRW_WINEARCH win64)
else()
  set(LZRW_WINEARCH win32)
endif()
set(LZRW_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEARCH=${LZRW_WINEARCH} bash
    ${PROJECT_SOURCE_DIR}/scripts/wine_run.sh ${LZRW_WINEPREFIX})

# No DLL may come from a program's own folder, where anyone can plant one
# beside an installer that runs elevated. Programs import only kernel32 and
# msvcrt, which Windows always takes from System32 (they are KnownDLLs, and so
# are their own imports, under Wine too). user32 and gdi32 are loaded on first
# use instead, after dll_search_win32.cpp has restricted the search to
# System32: Wine's user32 imports version.dll, which is no KnownDLL. The
# delay-load import libraries are made here from mingw-w64's own ones.
find_program(LZRW_DLLTOOL ${LZRW_MINGW_TRIPLE}-dlltool REQUIRED)
function(lzrw_delay_import dll)
  set(def ${CMAKE_BINARY_DIR}/delayimp/${dll}.def)
  set(lib ${CMAKE_BINARY_DIR}/delayimp/lib${dll}-delay.a)
  execute_process(COMMAND ${CMAKE_NM} ${CMAKE_FIND_ROOT_PATH}/lib/lib${dll}.a
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # "I __imp_Name" (x86_64) or "I __imp__Name@N" (i686, stdcall).
  string(REGEX MATCHALL " I __imp__?[A-Za-z0-9_@]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE "^ I __imp_" "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    list(TRANSFORM imports REPLACE "^_" "")
  endif()
  list(REMOVE_DUPLICATES imports)
  list(JOIN imports "\n" exports)
  file(WRITE ${def}.new "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
  file(COPY_FILE ${def}.new ${def} ONLY_IF_DIFFERENT)
  if(${def} IS_NEWER_THAN ${lib})
    # dlltool names the library's members and symbols after the output path:
    # given without its folder, no build path reaches the programs.
    execute_process(COMMAND ${LZRW_DLLTOOL} --kill-at --input-def ${dll}.def --dllname ${dll}.dll
                            --output-delaylib lib${dll}-delay.a
                    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/delayimp COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(lzrw::${dll} STATIC IMPORTED GLOBAL)
  set_target_properties(lzrw::${dll} PROPERTIES IMPORTED_LOCATION ${lib})
endfunction()
foreach(dll user32 gdi32 advapi32 shell32)
  lzrw_delay_import(${dll})
endforeach()
# A delay-import slot starts out pointing at the stub that loads its DLL. i686
# GNU ld drops the stubs that no symbol names, as it drops the jump stubs of
# ordinary import libraries, and code that calls through __imp_ (the
# dllimport declarations of windows.h) names none: every slot would start at
# 0. Without those declarations the calls name the stubs, which are then kept.
# These are the macros under which the headers declare the DLLs' own
# functions; nothing else in the headers depends on them.
add_compile_definitions(_USER32_ _GDI32_ _ADVAPI32_ _SHELL32_)

# Each program carries a manifest and version information (program.rc.in).
# Setup asks for an administrator, since it writes into the Windows folders,
# and draws itself at the screen's DPI. The console programs take their
# arguments in UTF-8, as on Linux, whatever the system code page (Windows 10
# 1903 and later, and Wine), and take paths beyond MAX_PATH where the system
# allows them; asInvoker keeps a 32-bit tool's writes out of the file
# system's virtualisation.
set(LZRW_RC_COMPANY "lzrw1 maintainers")
set(LZRW_RC_COPYRIGHT "Copyright (C) 2026 lzrw1 maintainers")
function(lzrw_program_resources)
  foreach(entry "Setup|setup|KORVEX Soft MIDI Setup"
                "lzrw1|tool|lzrw1 file codec tool"
                "profile-write|tool|INI file entry writer")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 LZRW_RC_NAME)
    list(GET entry 1 manifest)
    list(GET entry 2 LZRW_RC_DESCRIPTION)
    if(NOT TARGET ${LZRW_RC_NAME})
      continue()
    endif()
    set(LZRW_RC_MANIFEST ${PROJECT_SOURCE_DIR}/cmake/${manifest}.manifest)
    set(rc ${CMAKE_BINARY_DIR}/resources/${LZRW_RC_NAME}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} TARGET_DIRECTORY ${LZRW_RC_NAME} PROPERTIES OBJECT_DEPENDS
                                ${LZRW_RC_MANIFEST})
    target_sources(${LZRW_RC_NAME} PRIVATE ${rc}
                                         ${PROJECT_SOURCE_DIR}/platform/windows/dll_search_win32.cpp)
    # After every library, so that nothing of theirs imports these DLLs.
    target_link_libraries(${LZRW_RC_NAME} PRIVATE lzrw::user32 lzrw::gdi32 lzrw::advapi32
                                                  lzrw::shell32)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lzrw_program_resources)

# The README for Windows users, which the ZIP (packaging.cmake) carries; it
# names the package it lies in.
math(EXPR LZRW_WINDOWS_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
               ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
