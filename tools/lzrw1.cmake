# lzrw1: the command-line tool that makes and checks data sets.
find_package(CLI11 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_executable(lzrw1 ${CMAKE_CURRENT_LIST_DIR}/lzrw1.cpp ${CMAKE_CURRENT_LIST_DIR}/dataset.cpp)
target_link_libraries(lzrw1 PRIVATE codec CLI11::CLI11 OpenSSL::Crypto)
target_compile_definitions(lzrw1 PRIVATE LZRW1_VERSION="${PROJECT_VERSION}")
install(TARGETS lzrw1 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
