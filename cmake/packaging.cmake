# The Windows ZIPs. Debian packages come from the source package in debian/
# (dpkg-buildpackage), not from CPack: on Linux no package is offered here.
if(WIN32)
  # `cmake --build --preset win64 --target package` makes the ZIP for Windows
  # users: the three programs, their README and the C API in c-api/. The
  # name says 32 or 64 bits, which is what a user chooses by (the README
  # tells which one to take).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME lzrw1)
  set(CPACK_SYSTEM_NAME windows-${LZRW_WINDOWS_BITS}bit)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The programs and the C API's DLL; the C++ library is for building on
  # Linux.
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};tool;/"
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};setup;/"
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};c_api;/"
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
  # Members in name order with fixed times and modes (zip_normalize.cmake).
  # The time is SOURCE_DATE_EPOCH where the build is given one, else that of
  # the commit built.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zip_normalize.cmake)
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE CPACK_LZRW_COMMIT_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
  include(CPack)
endif()
