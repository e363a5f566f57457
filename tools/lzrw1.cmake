# lzrw1: the command-line tool that makes and checks data sets.
find_package(CLI11 REQUIRED)
add_executable(lzrw1 ${CMAKE_CURRENT_LIST_DIR}/lzrw1.cpp ${CMAKE_CURRENT_LIST_DIR}/dataset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_loop.cpp)
target_link_libraries(lzrw1 PRIVATE codec CLI11::CLI11 platform_crypto)
target_compile_definitions(lzrw1 PRIVATE LZRW1_VERSION="${PROJECT_VERSION}")
install(TARGETS lzrw1 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages (roff, compressed as Debian keeps them) and bash completion, for
# lzrw1 and profile-write.
if(NOT WIN32)
  find_program(GZIP_PROGRAM gzip REQUIRED)
  foreach(page lzrw1.1 profile-write.1)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page} @ONLY)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz
      COMMAND ${GZIP_PROGRAM} -9nf -k ${CMAKE_CURRENT_BINARY_DIR}/man/${page}
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}
      COMMENT "Compressing man page ${page}")
    list(APPEND LZRW1_MAN_PAGES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${LZRW1_MAN_PAGES})
  install(FILES ${LZRW1_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/lzrw1 ${CMAKE_CURRENT_LIST_DIR}/completion/profile-write
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
