# Headless tests of the object model and of the installation. The installation
# tests look for data sets in global places (the program's folder, the fixed
# folder at the root of the drive) and check their absence, so they never
# overlap each other or the GUI tests; their binary sits in a folder of its own.
add_executable(installer_tests ${CMAKE_CURRENT_LIST_DIR}/unit/installer_mainfrm_test.cpp)
target_link_libraries(installer_tests PRIVATE mainfrm platform_crypto GTest::gtest_main GTest::gmock)
set_target_properties(installer_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/installer_bin)
gtest_discover_tests(installer_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 RESOURCE_LOCK installer_data_locations)

lzrw_add_test(vcl_forms_tests ${CMAKE_CURRENT_LIST_DIR}/unit/platform_vcl_forms_test.cpp)
target_link_libraries(vcl_forms_tests PRIVATE platform_vcl)

lzrw_add_test(installer_switches_tests ${CMAKE_CURRENT_LIST_DIR}/unit/installer_switches_test.cpp)
target_link_libraries(installer_switches_tests PRIVATE setup_unattended)
