# Tests of the Windows programs (mingw-w64 builds), run under Wine.
lzrw_add_test(platform_win32_tests ${CMAKE_CURRENT_LIST_DIR}/unit/platform_win32_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit/platform_win32_console_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit/platform_temporaries_test.cpp)
target_link_libraries(platform_win32_tests PRIVATE platform_vcl platform_crypto)
target_include_directories(platform_win32_tests PRIVATE ${PROJECT_SOURCE_DIR})

# These cases look at a file while this process holds it, or at symbolic
# links and character devices, which Windows does not offer that way; the
# Windows behaviour they stand for is in platform_win32_tests.
if(TEST platform_win32_tests)
  set_tests_properties(platform_win32_tests PROPERTIES ENVIRONMENT
    "GTEST_FILTER=-Win32ConsoleTest.*")
endif()
if(TEST codec_file_test)
  set_tests_properties(codec_file_test PROPERTIES ENVIRONMENT
    "GTEST_FILTER=-FileTest.ExclusiveOpenRefusesEverySpellingAndHardLink:ReplacingFileTest.TargetChangesOnlyAtCommit:ReplacingFileTest.OpenFailsWithoutLeavingAnything:ReplacingFileTest.SymbolicLinkIsReplacedNotWrittenThrough:ReplacingFileTest.SymbolicLinkToDeviceIsWrittenThrough:ReplacingFileTest.NullDeviceIsWrittenDirectly")
endif()

# On Windows the input is held with share mode 0 while it is compressed, so
# nothing can change its size meanwhile: the case cannot arise.
if(TEST codec_test)
  set_tests_properties(codec_test PROPERTIES ENVIRONMENT
    "GTEST_FILTER=-CompressTest.InputChangingSizeWhileReadFails")
endif()

# The manifests and version information, read back from the programs.
add_test(NAME windows.resources
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/windows_resources.sh ${CMAKE_RC_COMPILER} ${PROJECT_VERSION}
          $<TARGET_FILE:Setup> $<TARGET_FILE:lzrw1> $<TARGET_FILE:profile-write>)

# Script tests that put the Windows programs beside their Linux builds (from
# the release tree) or on an Xvfb screen. They skip (77) when the Linux build
# is missing; scripts/test_windows.sh builds it first.
set(LZRW_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build/release CACHE PATH
    "Linux build tree whose lzrw1 and profile-write the Windows programs are compared with")
set(wine_run ${PROJECT_SOURCE_DIR}/scripts/wine_run.sh)

add_test(NAME wine.lzrw1_matches_linux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_lzrw1_diff.sh ${LZRW_LINUX_BUILD}/tools/lzrw1
          $<TARGET_FILE:lzrw1> ${wine_run} ${LZRW_WINEPREFIX})
if(TARGET lzrw1-legacy-codepage)
  add_test(NAME wine.lzrw1_without_utf8_codepage
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_lzrw1_codepage.sh $<TARGET_FILE:lzrw1-legacy-codepage>
            ${wine_run} ${LZRW_WINEPREFIX})
  set_tests_properties(wine.lzrw1_without_utf8_codepage PROPERTIES TIMEOUT 300 LABELS wine)
endif()
add_test(NAME wine.profile_write_matches_linux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_profile_diff.sh
          ${LZRW_LINUX_BUILD}/tools/profile-write $<TARGET_FILE:profile-write> ${wine_run}
          ${LZRW_WINEPREFIX})
add_executable(profile_race_writer ${CMAKE_CURRENT_LIST_DIR}/helpers/profile_race_writer.cpp)
target_link_libraries(profile_race_writer PRIVATE platform)
target_include_directories(profile_race_writer PRIVATE ${PROJECT_SOURCE_DIR})
add_test(NAME wine.profile_writers_share_the_lock
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_profile_race.sh $<TARGET_FILE:profile_race_writer>
          ${wine_run} ${LZRW_WINEPREFIX})
set_tests_properties(wine.profile_writers_share_the_lock PROPERTIES TIMEOUT 300 LABELS wine)

# The wrapper's server outlives idle gaps and is one per folder. It runs in
# the Setup tests' folder, whose tests take turns, so no other test ends the
# server during its wait.
add_test(NAME wine.run_keeps_one_server
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_run_server.sh ${wine_run} ${CMAKE_BINARY_DIR}/wineprefix-setup)
set_tests_properties(wine.run_keeps_one_server PROPERTIES
  RESOURCE_LOCK wineprefix-setup TIMEOUT 300 LABELS wine)

# The console cases need a display, and so a Wine folder whose server
# starts on one: the Setup tests' folder.
add_test(NAME wine.console_shows_unicode
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_console.sh $<TARGET_FILE:platform_win32_tests>
          ${wine_run} ${CMAKE_BINARY_DIR}/wineprefix-setup)
set_tests_properties(wine.console_shows_unicode PROPERTIES
  RESOURCE_LOCK wineprefix-setup TIMEOUT 300 LABELS wine)
# replaced: a data file written over during the installation; fixed-*:
# where an administrator's Setup.exe takes its data set from. Each set of
# scenarios has a Wine folder of its own, one installation at a time: the
# program's own kind of folder and, for the 32-bit Setup, a 64-bit one
# (WoW64), where its system directory is SysWOW64.
set(setup_scenarios success missing failure damaged unlisted endsession replaced fixed-c
    fixed-cdrom fixed-locked silent verysilent)
function(lzrw_setup_scenarios name_prefix folder arch)
  foreach(scenario ${setup_scenarios})
    add_test(NAME ${name_prefix}${scenario}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_setup_gui.sh ${scenario})
    set_tests_properties(${name_prefix}${scenario} PROPERTIES
      RESOURCE_LOCK ${folder}
      TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS wine
      ENVIRONMENT "WINEARCH=${arch};SETUP=$<TARGET_FILE:Setup>;LZRW1=${LZRW_LINUX_BUILD}/tools/lzrw1;MAKE_DEMO=${PROJECT_SOURCE_DIR}/scripts/make_demo.sh;WINE_RUN=${wine_run};PREFIX=${CMAKE_BINARY_DIR}/${folder};ARTIFACTS=${CMAKE_BINARY_DIR}/wine-artifacts/${folder}")
  endforeach()
endfunction()
lzrw_setup_scenarios(wine.setup_ wineprefix-setup ${LZRW_WINEARCH})
if(LZRW_WINEARCH STREQUAL "win32")
  lzrw_setup_scenarios(wine.wow64.setup_ wineprefix-wow64 win64)
endif()
# A screen at 144 DPI, in a Wine folder of its own.
add_test(NAME wine.setup_dpi COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_setup_gui.sh dpi)
set_tests_properties(wine.setup_dpi PROPERTIES
  ENVIRONMENT "SETUP=$<TARGET_FILE:Setup>;LZRW1=${LZRW_LINUX_BUILD}/tools/lzrw1;MAKE_DEMO=${PROJECT_SOURCE_DIR}/scripts/make_demo.sh;WINE_RUN=${wine_run};PREFIX=${CMAKE_BINARY_DIR}/wineprefix-dpi;ARTIFACTS=${CMAKE_BINARY_DIR}/wine-artifacts")

# Our own DLL, planted beside each program under system DLLs' names.
add_library(planted_dll MODULE ${CMAKE_CURRENT_LIST_DIR}/helpers/planted_dll.c)
set_target_properties(planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted)
add_test(NAME wine.no_planted_dll COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine/wine_planted_dll.sh)
set_tests_properties(wine.no_planted_dll PROPERTIES
  RESOURCE_LOCK wineprefix-setup
  ENVIRONMENT "LZRW1=$<TARGET_FILE:lzrw1>;PROFILE_WRITE=$<TARGET_FILE:profile-write>;SETUP=$<TARGET_FILE:Setup>;PLANT=$<TARGET_FILE:planted_dll>;WINE_RUN=${wine_run};PREFIX=${CMAKE_BINARY_DIR}/wineprefix-setup;ARTIFACTS=${CMAKE_BINARY_DIR}/wine-artifacts")

set_tests_properties(wine.lzrw1_matches_linux wine.profile_write_matches_linux wine.setup_dpi
  wine.no_planted_dll PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS wine)

# Every other Wine folder is of the programs' own kind.
get_property(wine_tests DIRECTORY PROPERTY TESTS)
foreach(test ${wine_tests})
  get_test_property(${test} ENVIRONMENT environment)
  if(NOT environment MATCHES "WINEARCH=")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT WINEARCH=${LZRW_WINEARCH})
  endif()
endforeach()

# The C API as a Windows C program uses it: built as C against lzrw1.h,
# linked with the import library and run beside lzrw1.dll.
add_executable(c_api_dll_test ${CMAKE_CURRENT_LIST_DIR}/installed/codec_c_api_test.c)
target_link_libraries(c_api_dll_test PRIVATE lzrw1_shared)
add_custom_command(TARGET c_api_dll_test POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:lzrw1_shared> $<TARGET_FILE_DIR:c_api_dll_test>)
add_test(NAME wine.c_api_dll COMMAND c_api_dll_test)
set_tests_properties(wine.c_api_dll PROPERTIES TIMEOUT 300 LABELS wine)
