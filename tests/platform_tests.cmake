lzrw_add_test(platform_tests
  ${CMAKE_CURRENT_LIST_DIR}/unit/platform_paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit/platform_profile_test.cpp
)
target_link_libraries(platform_tests PRIVATE platform_vcl)
add_dependencies(platform_tests profile-write)
target_compile_definitions(platform_tests PRIVATE
  PROFILE_WRITE_PATH="$<TARGET_FILE:profile-write>")

# The file layer's guards and the component on top of them.
lzrw_add_test(platform_files_tests ${CMAKE_CURRENT_LIST_DIR}/unit/platform_file_guards_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit/platform_temporaries_test.cpp)
target_link_libraries(platform_files_tests PRIVATE tlzrw1)
if(TARGET lzrw1)
  add_test(NAME tools.files COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_files.sh
           $<TARGET_FILE:lzrw1> $<TARGET_FILE:profile-write>)
endif()

# The installation stopped by a write-protected target. It looks for data sets
# in the same global places as the installer's own tests, so it shares their
# lock and keeps its binary in a folder of its own.
add_executable(installer_write_protected_tests
  ${CMAKE_CURRENT_LIST_DIR}/unit/installer_write_protected_test.cpp)
target_link_libraries(installer_write_protected_tests PRIVATE mainfrm GTest::gtest_main)
target_include_directories(installer_write_protected_tests PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(installer_write_protected_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/installer_write_protected_bin)
gtest_discover_tests(installer_write_protected_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 RESOURCE_LOCK installer_data_locations)
