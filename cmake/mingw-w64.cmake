# Shared part of the mingw-w64 toolchain files: Debian's cross compilers with
# the posix thread model (std::thread and std::mutex need it), a sysroot that
# holds only Windows headers and libraries, and static linking, so a program
# needs nothing beyond the DLLs that ship with Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${LZRW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LZRW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LZRW_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LZRW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
