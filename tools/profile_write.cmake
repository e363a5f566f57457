add_executable(profile-write ${CMAKE_CURRENT_LIST_DIR}/profile_write.cpp)
target_link_libraries(profile-write PRIVATE platform)
install(TARGETS profile-write RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
