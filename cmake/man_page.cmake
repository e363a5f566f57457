# lzrw1_man_page(PAGE COMPONENT): tools/man/PAGE (roff, @PROJECT_VERSION@
# filled in), compressed as Debian keeps man pages and installed in section 1
# with the package of COMPONENT.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(lzrw1_man_page page component)
  set(source ${PROJECT_SOURCE_DIR}/tools/man/${page})
  set(page_out ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${source} ${page_out} @ONLY)
  add_custom_command(OUTPUT ${page_out}.gz
    COMMAND ${GZIP_PROGRAM} -9nf -k ${page_out}
    DEPENDS ${page_out}
    COMMENT "Compressing man page ${page}")
  string(MAKE_C_IDENTIFIER "man_${page}" target)
  add_custom_target(${target} ALL DEPENDS ${page_out}.gz)
  install(FILES ${page_out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
