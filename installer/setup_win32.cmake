# Setup.exe: a GUI program (no console) on the GDI widget set, carrying the
# application icon MAINICON as a resource made from the same picture as the
# X11 icon.
find_program(LZRW_CONVERT convert REQUIRED)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/MAINICON.ico
  COMMAND ${LZRW_CONVERT} ${CMAKE_CURRENT_SOURCE_DIR}/MAINICON.xpm
          -define icon:auto-resize=32,16 ${CMAKE_CURRENT_BINARY_DIR}/MAINICON.ico
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/MAINICON.xpm VERBATIM)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/Setup.rc.in "MAINICON ICON \"MAINICON.ico\"\n")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/Setup.rc.in ${CMAKE_CURRENT_BINARY_DIR}/Setup.rc COPYONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/Setup.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/MAINICON.ico)
target_sources(Setup PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/Setup.rc)
set_target_properties(Setup PROPERTIES WIN32_EXECUTABLE ON)
target_link_libraries(Setup PRIVATE mainfrm platform_win32gui)
