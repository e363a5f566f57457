# What a build for Windows (mingw-w64) needs besides the toolchain file:
# GoogleTest built from source, the header-only CLI11 without the host's
# include folder, Wine to run the programs, and the ZIP package.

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

# This machine runs 64-bit Windows programs under Wine, never 32-bit ones; the
# wrapper keeps a private Wine folder in the build tree.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(LZRW_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${PROJECT_SOURCE_DIR}/scripts/wine_run.sh
      ${LZRW_WINEPREFIX})
  set(LZRW_CAN_RUN_WINDOWS_PROGRAMS TRUE)
else()
  set(LZRW_CAN_RUN_WINDOWS_PROGRAMS FALSE)
endif()

# The console programs take their arguments in UTF-8, as on Linux, whatever
# the system code page: their manifest sets the process code page (Windows 10
# 1903 and later, and Wine; older systems keep the ANSI code page).
file(WRITE ${CMAKE_BINARY_DIR}/utf8-manifest.rc
  "1 24 \"${PROJECT_SOURCE_DIR}/cmake/utf8.manifest\"\n")
function(lzrw_utf8_manifests)
  foreach(program lzrw1 profile-write)
    if(TARGET ${program})
      target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/utf8-manifest.rc)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL lzrw_utf8_manifests)

# The README for Windows users, which the ZIP (packaging.cmake) carries.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)
