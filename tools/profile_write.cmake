# profile-write: the installer's INI writer on any file; packaged with Setup.
add_executable(profile-write ${CMAKE_CURRENT_LIST_DIR}/profile_write.cpp)
target_link_libraries(profile-write PRIVATE platform)
install(TARGETS profile-write RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT setup)
if(NOT WIN32)
  lzrw1_man_page(profile-write.1 setup)
  add_dependencies(profile-write man_profile_write_1)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/profile-write
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT setup)
endif()
