# lzrw1: the command-line tool that makes and checks data sets.
find_package(CLI11 REQUIRED)
add_executable(lzrw1 ${CMAKE_CURRENT_LIST_DIR}/lzrw1.cpp ${CMAKE_CURRENT_LIST_DIR}/tool_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/info_survey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dataset_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/dataset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attributes.cpp ${CMAKE_CURRENT_LIST_DIR}/container_stream.cpp)
target_link_libraries(lzrw1 PRIVATE codec CLI11::CLI11 platform_crypto)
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
endif()
