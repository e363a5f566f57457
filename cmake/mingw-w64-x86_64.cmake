# 64-bit Windows programs (x86_64), built with Debian's mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LZRW_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
