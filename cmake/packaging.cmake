# One package per platform, and so one include(CPack).
#
# The Debian package: lzrw1_<version>_amd64.deb with the tool, Setup,
# profile-write, their man pages and bash completion; the dependencies come
# from dpkg-shlibdeps.
if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME lzrw1)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "lzrw1 maintainers <lzrw1@localhost>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "file codec (LZRW1/KH, LZH) tool and the T-KM50 driver-set installer")
  set(CPACK_PACKAGE_DESCRIPTION
      "lzrw1 makes and checks files and data sets in the container the T-KM50 installer reads;\nSetup installs a data set into a Wine prefix; profile-write edits INI files as the installer does.")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  # `cmake --build --preset win64 --target package` makes the ZIP for Windows
  # users: the three programs and their README. The name says 32 or 64 bits,
  # which is what a user chooses by (the README tells which one to take).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME lzrw1)
  set(CPACK_SYSTEM_NAME windows-${LZRW_WINDOWS_BITS}bit)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The programs only: the codec library's headers and archives (component
  # "dev") are for building on Linux.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
endif()
include(CPack)
