lzrw_add_test(platform_tests
  ${CMAKE_CURRENT_LIST_DIR}/platform_paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_profile_test.cpp
)
target_link_libraries(platform_tests PRIVATE platform)
add_dependencies(platform_tests profile-write)
target_compile_definitions(platform_tests PRIVATE
  PROFILE_WRITE_PATH="$<TARGET_FILE:profile-write>")
