# One package set per platform, and so one include(CPack).
#
# Debian: four packages, split as Debian ships a tool and its library, each
# with its copyright file and changelog; dependencies from dpkg-shlibdeps.
#   lzrw1         (component tool)   the tool, its man page and completion
#   liblzrw1-1    (component lib)    liblzrw1.so.1, the C API
#   liblzrw1-dev  (component dev)    headers, static libraries, the link name
#                                    of liblzrw1, CMake package, .pc files
#   tkm50-setup   (component setup)  Setup and profile-write
# Only where the libraries go under the multiarch folder (LZRW1_DEB_PACKAGES,
# set at the top).
if(NOT WIN32 AND NOT LZRW1_DEB_PACKAGES)
  message(STATUS "No Debian packages from CPack: configure with the prefix /usr (preset release)")
elseif(NOT WIN32)
  set(LZRW1_MAINTAINER "lzrw1 maintainers <maintainers@users.noreply.c-seed-3d1884dd.example>"
      CACHE STRING "Maintainer of the Debian packages, \"Name <address>\"")
  set(LZRW1_DEB_RELEASE 1)
  set(LZRW1_DEB_VERSION ${PROJECT_VERSION}-${LZRW1_DEB_RELEASE})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL tool lib dev setup)
  set(CPACK_PACKAGE_NAME lzrw1)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "${LZRW1_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${LZRW1_DEB_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_SOURCE lzrw1)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME lzrw1)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TOOL_DESCRIPTION
      "make and check files in the LZRW1/KH and LZH container
lzrw1 compresses and restores files in the container the T-KM50 driver-set
installer reads, with either method: LZRW1/KH, a fast LZ77 block coder, or
LZH, an LZSS coder with an adaptive Huffman back end. It also makes data sets
for the installer, with their SHA256SUMS and MANIFEST, and checks and
extracts them.")

  set(CPACK_DEBIAN_LIB_PACKAGE_NAME liblzrw1-1)
  set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
  # The shlibs file and the ldconfig trigger.
  set(CPACK_DEBIAN_LIB_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_LIB_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_LIB_DESCRIPTION
      "LZRW1/KH and LZH file codec library - shared library
The codec library of the lzrw1 container, with a C API for programs in any
language: whole containers between memory buffers, the header read from
memory, and a decompressing stream fed in pieces of any size. Files are
coded with LZRW1/KH, a fast LZ77 block coder, or LZH, an LZSS coder with an
adaptive Huffman back end.")

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME liblzrw1-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "liblzrw1-1 (= ${LZRW1_DEB_VERSION})")
  set(CPACK_DEBIAN_DEV_DESCRIPTION
      "LZRW1/KH and LZH file codec library - development files
The codec library of the lzrw1 container: files, streams and memory coded
with LZRW1/KH or LZH, on several threads, with the advisor that picks the
method. This package holds the headers (lzrw1.h for C, the C++ headers),
the static libraries of the C++ API, the CMake package (find_package(lzrw1),
targets lzrw1::codec and lzrw1::lzrw1), lzrw1.pc and liblzrw1.pc.")

  set(CPACK_DEBIAN_SETUP_PACKAGE_NAME tkm50-setup)
  set(CPACK_DEBIAN_SETUP_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_SETUP_PACKAGE_SUGGESTS "lzrw1, wine")
  # Setup's text is Korean: without a Hangul font it is drawn as boxes.
  set(CPACK_DEBIAN_SETUP_PACKAGE_DEPENDS "fonts-nanum | fonts-noto-cjk")
  set(CPACK_DEBIAN_SETUP_DESCRIPTION
      "T-KM50 MIDI synthesizer driver-set installer for Wine folders
Setup is the full-screen installer of the T-KM50 software MIDI synthesizer
driver set: it checks a data set against its SHA256SUMS, decompresses its
five files into the system folder of a Wine folder and registers the driver
in System.ini. profile-write edits INI files as the installer does.")

  # Each package's /usr/share/doc/<package>: the copyright file and the
  # source's changelog, compressed as Debian keeps it; and its lintian
  # overrides, each with its reason.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
                 ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
                  ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides.in
                   ${PROJECT_BINARY_DIR}/packaging/overrides/${package} @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/overrides/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
  endforeach()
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
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};tool;/"
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};setup;/"
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
endif()
if(WIN32 OR LZRW1_DEB_PACKAGES)
  include(CPack)
endif()
