# lzrw1: the command-line tool that makes and checks data sets.
find_package(CLI11 REQUIRED)
add_executable(lzrw1 ${CMAKE_CURRENT_LIST_DIR}/lzrw1.cpp ${CMAKE_CURRENT_LIST_DIR}/tool_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/info_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dataset_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/dataset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_loop.cpp ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages.cpp)
target_link_libraries(lzrw1 PRIVATE lzrw1codec platform CLI11::CLI11 platform_crypto)
target_compile_definitions(lzrw1 PRIVATE LZRW1_VERSION="${PROJECT_VERSION}")
install(TARGETS lzrw1 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)

# Its man page and bash completion.
if(NOT WIN32)
  lzrw1_man_page(lzrw1.1 tool)
  # "--target lzrw1" then "cmake --install --component tool" must find the
  # page the component installs.
  add_dependencies(lzrw1 man_lzrw1_1)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/lzrw1
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)
  # lzrw1cat (lzrw1 -dc) and unlzrw1 (lzrw1 -d): the program under other
  # names, as zcat and gunzip, with the page and the completion of lzrw1.
  foreach(name lzrw1cat unlzrw1)
    install(CODE "
      set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      set(man \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
      set(completions \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/bash-completion/completions\")
      message(STATUS \"Installing: \${bin}/${name} -> lzrw1\")
      file(CREATE_LINK lzrw1 \"\${bin}/${name}\" SYMBOLIC)
      file(CREATE_LINK lzrw1.1.gz \"\${man}/${name}.1.gz\" SYMBOLIC)
      file(CREATE_LINK lzrw1 \"\${completions}/${name}\" SYMBOLIC)"
      COMPONENT tool)
  endforeach()
endif()

# For the Wine tests: lzrw1.exe without the manifest's UTF-8 code page, as
# Windows before 10 1903 runs it, to show that its arguments do not depend on
# it.
if(WIN32 AND BUILD_TESTING)
  get_target_property(lzrw1_sources lzrw1 SOURCES)
  add_executable(lzrw1-legacy-codepage ${lzrw1_sources})
  target_link_libraries(lzrw1-legacy-codepage PRIVATE lzrw1codec platform CLI11::CLI11 platform_crypto
                                                      lzrw::user32 lzrw::gdi32 lzrw::advapi32 lzrw::shell32)
  target_compile_definitions(lzrw1-legacy-codepage PRIVATE LZRW1_VERSION="${PROJECT_VERSION}")
  file(READ ${PROJECT_SOURCE_DIR}/cmake/tool.manifest manifest)
  string(REGEX REPLACE "[ ]*<activeCodePage[^\n]*\n" "" manifest "${manifest}")
  set(LZRW_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/legacy-codepage.manifest)
  file(WRITE ${LZRW_RC_MANIFEST} "${manifest}")
  set(LZRW_RC_NAME lzrw1-legacy-codepage)
  set(LZRW_RC_DESCRIPTION "lzrw1 without the UTF-8 code page (tests)")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/legacy-codepage.rc @ONLY)
  target_sources(lzrw1-legacy-codepage PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/legacy-codepage.rc
                                               ${PROJECT_SOURCE_DIR}/platform/windows/dll_search_win32.cpp)
endif()
